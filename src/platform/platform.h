// The one seam between the program and the operating system.
//
// Every operation the program needs from the platform is declared here and implemented
// once per backend:
//   win32/     the real Windows API (the shipping program)
//   desktop/   Linux: an SDL2 window, message boxes on stderr
//   posix/     Linux files, the file-backed registry store, the lock, OpenSSL's crypto;
//              shared by desktop and headless
//   headless/  the tests' double: window, events, boxes and registry in memory, real files
//              in the tests' folders, counted faults; frames saved as PNG
//
// This is the bottom layer: the layers above (base, gfx and engine, wizard, app) include it
// and nothing of theirs is included here. No file outside src/platform/ includes <windows.h>
// or SDL (the build checks). Where the core needs a Windows constant
// (message numbers, show commands, metrics, virtual keys) it uses the Windows name with the
// Windows value, defined below only when <windows.h> has not already defined it. The win32
// backend includes <windows.h> first and checks that every value agrees.
#ifndef KV_PLATFORM_H
#define KV_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

typedef void* PLATINSTANCE;  // module handle handed to the entry
typedef void* PLATWINDOW;    // the top-level window
typedef void* PLATCURSOR;    // a loaded cursor picture
typedef void* PLATKEY;       // an open registry key
typedef void* PLATFIND;      // an open directory search

// ---- Window messages the core's window procedure handles -------------------------------
#ifndef WM_SIZE
#define WM_SIZE 0x0005
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
#define WM_ENDSESSION 0x0016
#define WM_GETMINMAXINFO 0x0024
#define WM_KEYDOWN 0x0100
#define WM_CHAR 0x0102
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MOUSEWHEEL 0x020A
#endif

// WM_SIZE size types
#ifndef SIZE_RESTORED
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#endif

// Show commands
#ifndef SW_HIDE
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMAXIMIZED 3
#define SW_SHOW 5
#endif

// Window styles
#ifndef WS_OVERLAPPEDWINDOW
#define WS_CAPTION 0x00C00000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW 0x00CF0000u
#endif

// System metrics
#ifndef SM_CYCAPTION
#define SM_CYCAPTION 4
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#endif

// Virtual-key codes the key table knows
#ifndef VK_BACK
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_F1 0x70
#define VK_F9 0x78
#define VK_F10 0x79
#endif

// System cursors
#define PLAT_IDC_ARROW 32512
#define PLAT_IDC_WAIT 32514

struct PLATPOINT {
    int32_t x;
    int32_t y;
};

// Same layout as the Win32 MINMAXINFO that WM_GETMINMAXINFO's lParam points to.
struct PLATMINMAXINFO {
    PLATPOINT ptReserved;
    PLATPOINT ptMaxSize;
    PLATPOINT ptMaxPosition;
    PLATPOINT ptMinTrackSize;
    PLATPOINT ptMaxTrackSize;
};

struct PLATRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// ---- Implemented by the core, called by the backends ---------------------------------------

// The program's window procedure: every window event reaches the core through it.
// Unhandled messages are passed on to PlatDefWindowProc and its result returned.
intptr_t WindowProcedure(PLATWINDOW window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The whole program: construction, run loop, teardown. Returns the exit status.
// commandLine is the text after the program's name; RunProgram splits it into arguments by
// the Windows rules, RunProgramWithArguments is given them as the platform split them. Neither
// limits the number or the length of the arguments. unheld, when not null, marks each argument
// the platform could not give in the program's text (on Windows: characters the ANSI code page
// lacks, in a name with no short form); such an argument is given only up to its first '=' or
// first such character, so that the switch it belongs to can be named when it is refused.
int RunProgram(PLATINSTANCE instance, const char* commandLine);
int RunProgramWithArguments(PLATINSTANCE instance, const char* commandLine, int argc, const char* const* argv,
                            const uint8_t* unheld = nullptr);

// ---- Window ------------------------------------------------------------------------------

// Registers the window class "className" with the program's window procedure and icon 100,
// redraw on horizontal and vertical resizing, no cursor, no background, no menu.
bool PlatRegisterClass(PLATINSTANCE instance, const char* className);
// Creates a top-level window of the registered class; null on failure.
PLATWINDOW PlatCreateWindow(PLATINSTANCE instance, const char* className, const char* title,
                            uint32_t style, int x, int y, int width, int height);
void PlatShowWindow(PLATWINDOW window, int showCommand);
void PlatSetWindowStyle(PLATWINDOW window, uint32_t style);
void PlatMoveWindow(PLATWINDOW window, int x, int y, int width, int height, bool repaint);
void PlatDestroyWindow(PLATWINDOW window);
void PlatSetWindowText(PLATWINDOW window, const char* text);
// The client rectangle: left and top are 0, right and bottom the client size.
bool PlatGetClientRect(PLATWINDOW window, PLATRECT* rect);
void PlatInvalidateRect(PLATWINDOW window, const PLATRECT* rect, bool erase);
int PlatGetSystemMetrics(int index);
// The desktop's work area in screen coordinates.
bool PlatGetWorkArea(PLATRECT* rect);
intptr_t PlatDefWindowProc(PLATWINDOW window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// ---- Events ------------------------------------------------------------------------------

// Hands every event waiting now, in arrival order, to WindowProcedure and returns without
// waiting when none is left. Key presses also produce their character events.
void PlatPumpEvents();

// Sleeps until an event is waiting or timeoutMs milliseconds have passed, whichever comes
// first, and returns at once when one is waiting already (a window that needs painting
// counts). Takes nothing off the queue: the next PlatPumpEvents hands it over.
void PlatWaitForEvents(uint32_t timeoutMs);

// Brackets the handling of WM_PAINT; EndPaint marks the window as painted.
void PlatBeginPaint(PLATWINDOW window);
void PlatEndPaint(PLATWINDOW window);

// ---- Showing the frame buffer -------------------------------------------------------------

// Copies a width x height rectangle 1:1 from a top-down RGB555 frame buffer of
// surfaceWidth x surfaceHeight pixels (rows of pitch bytes) to the client area at
// (destX, destY). sourceY counts from the frame buffer's bottom row, as the Windows
// bitmap copy addresses a top-down bitmap.
void PlatPresent(PLATWINDOW window, const uint16_t* pixels, int surfaceWidth, int surfaceHeight,
                 int pitch, int destX, int destY, int width, int height, int sourceX, int sourceY);

// ---- Cursors -----------------------------------------------------------------------------

// One of the program's cursor pictures (101 arrow, 102 busy, 103 hand); null when missing.
PLATCURSOR PlatLoadCursor(PLATINSTANCE instance, int resourceId);
// A system cursor (PLAT_IDC_ARROW, PLAT_IDC_WAIT).
PLATCURSOR PlatLoadSystemCursor(int systemId);
PLATCURSOR PlatGetCursor();
PLATCURSOR PlatSetCursor(PLATCURSOR cursor);
int PlatShowCursor(bool show);
void PlatDestroyCursor(PLATCURSOR cursor);

// ---- Message box, shell, process ------------------------------------------------------------

// The weight of a message box, which chooses its icon.
enum PLATBOX { PLAT_BOX_ERROR = 0, PLAT_BOX_INFORMATION = 1 };
// Modal box with the caption, the text, one OK button and the icon of its weight, owned by the
// program's window while there is one (so that it never opens behind it), else by none. Where
// no display can show it, the message is written to standard error as "Caption: text".
void PlatMessageBox(const char* caption, const char* text, PLATBOX weight);
// Opens a file with its associated program ("open" verb); false when it could not.
bool PlatShellOpen(const char* verb, const char* path, int showCommand);
[[noreturn]] void PlatExitProcess(int status);

// ---- Administrator rights --------------------------------------------------------------------

// The switch a copy started for administrator rights finds on its command line, so that it
// never starts another. The backend may give it a value of its own ("-kvelevated=...").
#define PLAT_ELEVATED_SWITCH "-kvelevated"

// True when the process may change the installation: on Windows an elevated token (or a
// Windows without UAC); on other platforms there is nothing to elevate and it is always true.
bool PlatIsElevated();

enum PLATRELAUNCH {
    PLAT_RELAUNCH_DONE = 0,      // the copy ran and ended; *exitStatus holds its status
    PLAT_RELAUNCH_DECLINED = 1,  // the user answered No to the system's prompt
    PLAT_RELAUNCH_FAILED = 2,    // the copy could not be started
    PLAT_RELAUNCH_FOLDER = 3     // the current folder cannot be named so that the copy reaches it
};
// Starts the program again with administrator rights: its own file, this process's own
// arguments (Windows takes them from its wide-character command line, which keeps names
// outside the ANSI code page; commandLine is the text the entry received) after
// PLAT_ELEVATED_SWITCH, which comes first, and the same current folder, named by its final
// path (a drive letter made with SUBST or mapped for this logon alone is not seen by the
// copy). Waits for the copy to end and stores its exit status. Report lines the copy hands back
// (PlatHandBackLine) reach reportLine, in order, as they come; reportLine may be null. A file
// the copy handed back (PlatHandBackOpen) is opened with the shell by this process, with this
// process's rights, once the copy has ended. While it waits, this thread's messages are
// handed on.
typedef void (*PLATREPORTLINE)(const char* line, void* user);
PLATRELAUNCH PlatRelaunchElevated(const char* commandLine, int* exitStatus, PLATREPORTLINE reportLine, void* user);
// In a copy started by PlatRelaunchElevated: whether its way back to the process that started
// it is open. Windows opens the file that process made, named by the marker, once, and only
// when it is that very file (its volume and file index): a link or another file at its name
// leaves the copy without a way back, and the copy then changes nothing. True in any other
// process.
bool PlatHandBackReady();
// In such a copy: gives the path to the process that started it, which opens it ("open")
// after this copy has ended, so a document opens as the user and not as the administrator.
// Where there was no such start, opens it now. False when it cannot.
bool PlatHandBackOpen(const char* path);
// In such a copy: hands one line of its report to the process that started it.
bool PlatHandBackLine(const char* line);

// ---- The report of a run without a window ------------------------------------------------------

// True when report lines reach someone: standard output, or on Windows (a program without a
// console of its own) the console of the program that started it, when there is one.
bool PlatReportAvailable();
// Writes one line (given without its end) there.
void PlatReportLine(const char* line);
// From this call on, the events that would end a run without a window no longer end the
// process at once; PlatInterrupted tells whether one came, and the run then ends its current
// step and puts the installation back (or, once the new version is recorded, finishes). POSIX:
// SIGINT and SIGTERM. Windows: Ctrl+C and Ctrl+Break; the console window closing, logoff and
// shutdown, for which Windows ends the process as soon as the handler returns, so the handler
// does not return: the process ends itself when the run has ended, within the time Windows
// gives (undoing moves names and copies no data); and a hidden top-level window that asks a
// logoff or shutdown to wait (WM_QUERYENDSESSION, with the reason "Updating Kickvale 99/00")
// and, when it comes all the same (WM_ENDSESSION), stops the run in the same way. In the copy
// started for administrator rights, the process that started it passes on its own Ctrl+C and
// Ctrl+Break (a named event the copy looks at beside its work).
void PlatWatchInterrupts();
bool PlatInterrupted();
// Asks a logoff or shutdown to wait, showing reason in the system's list of programs that
// block it, for as long as the window lives or until PlatAllowShutdown. Windows before Vista
// (and Wine) lack the list: then nothing is shown and false is returned, and the session
// still waits for the window's answer.
bool PlatBlockShutdown(PLATWINDOW window, const char* reason);
void PlatAllowShutdown(PLATWINDOW window);

// ---- One update at a time ---------------------------------------------------------------------

enum PLATLOCK {
    PLAT_LOCK_HELD = 0,    // this process holds the lock
    PLAT_LOCK_BUSY = 1,    // another process holds it
    PLAT_LOCK_FAILED = 2   // it could not be taken or asked for
};
// Takes the machine-wide lock of the processes that change an installation: a named mutex in
// the Global\ namespace on Windows, flock on a file in the registry store on Linux. Held until
// PlatUnlockUpdates or the end of the process, however it ends. Taking it again while held
// returns PLAT_LOCK_HELD.
PLATLOCK PlatLockUpdates();
void PlatUnlockUpdates();
// Whether another process holds the lock, without taking it: a process without administrator
// rights may ask (on Windows it can open the mutex, never create it).
bool PlatUpdatesLocked();
// Brings the window of the wizard that another process shows to the front. False when there
// is none to be found.
bool PlatShowOtherWizard();

// ---- Registry (HKEY_LOCAL_MACHINE) -----------------------------------------------------------

// Access rights a key is opened with (the Windows values). A key opened for reading can only
// be read, one opened for writing only written: nothing asks for more than it uses.
#ifndef KEY_QUERY_VALUE
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#endif

// Opens an existing key with the access rights asked for; false when it does not exist or
// the rights are refused. On 64-bit Windows the key is looked up in the 32-bit view, where the
// game's 32-bit installer wrote it.
bool PlatRegOpenKey(const char* path, uint32_t access, PLATKEY* key);
// Reads a value into buffer; *size is the capacity in, the byte count stored out.
// False when the value is missing or does not fit.
bool PlatRegQueryValue(PLATKEY key, const char* name, char* buffer, uint32_t* size);
// Creates a key or opens it when it exists, with the access rights asked for (same view).
bool PlatRegCreateKey(const char* path, uint32_t access, PLATKEY* key);
// Stores a text value with its terminating zero.
bool PlatRegSetValue(PLATKEY key, const char* name, const char* text);
// Puts what was set on the key on the disk (RegFlushKey); false when it could not.
bool PlatRegFlushKey(PLATKEY key);
void PlatRegCloseKey(PLATKEY key);
// Whether the keys this program keeps for itself can be written only by those with this
// process's rights. HKEY_LOCAL_MACHINE on Windows always; the Linux store, for a process
// running as root, only when root owns the store's folders and files and neither group nor
// others may write them (for any other user the store is that user's own).
bool PlatRegTrusted(const char* path);

// ---- Time -----------------------------------------------------------------------------------

// The time now in UTC, as the calendar has it: from the system's own 64-bit clock calls
// (GetSystemTime; clock_gettime and gmtime_r), so that no build stops at 2038.
struct PLATTIME {
    int32_t year;
    int32_t month, day, hour, minute, second;
};
bool PlatUtcNow(PLATTIME* now);

// ---- Memory ---------------------------------------------------------------------------------

// Whether the allocation named `what` is to be refused: never on a real system; the tests'
// double refuses the ones its counted faults choose, so that every failure path is walked.
bool PlatRefuseAllocation(const char* what);

// ---- File system ---------------------------------------------------------------------------

extern const char PLAT_PATH_SEP;  // '\\' on Windows, '/' on POSIX

// The process's current directory; false when it cannot be read or does not fit.
bool PlatGetCurrentDirectory(char* buffer, size_t capacity);
// Opens a file as the C library's fopen does (modes "r", "w", "rb", "wb", "a+b"): the fonts,
// the report, the maker's sources. What the run writes or must not be steered through a link
// is opened with PlatOpenIn.
FILE* PlatOpenFile(const char* path, const char* mode);
// Closes a stream; true only when everything buffered was written and the close succeeded.
bool PlatCloseFile(FILE* file);
// Writes the stream's buffered data and asks the system to put the file's data on the disk
// (FlushFileBuffers, fsync) before it is moved into place. False when either fails.
bool PlatSyncFile(FILE* file);
// Free bytes for the user on the drive or file system that holds path. False when unknown.
bool PlatFreeSpace(const char* path, uint64_t* bytes);
enum PLATFILEUSE {
    PLAT_FILE_FREE = 0,    // the file exists and may be replaced now
    PLAT_FILE_ABSENT = 1,  // there is no such file
    PLAT_FILE_IN_USE = 2   // another program holds it open, or it cannot be written
};
enum PLATFOUND {
    PLAT_FOUND_NO = 0,      // nothing stands at the path
    PLAT_FOUND_YES = 1,     // something does
    PLAT_FOUND_UNKNOWN = 2  // its folder could not be read
};
// Whether anything stands at path, from its folder entry alone (GetFileAttributes, lstat): a
// file that is held open or cannot be opened is found all the same.
PLATFOUND PlatFindPath(const char* path);

// ---- Files reached inside a folder, never through a link ---------------------------------
// An installation is changed only through these. `folder` is taken as it is given (the
// record's location, an administrator's setting; "." for the folder beside the package);
// `name` below it may pass through sub-folders ("/data/euro.cfg"; separators '/' or
// PLAT_PATH_SEP, empty parts skipped). The backend holds each folder on the way open from
// its parent without following a link (openat with O_NOFOLLOW; on Windows each folder opened
// as itself, checked for a reparse point and held without delete sharing so that it cannot be
// swapped while the call runs), and takes the name itself as the entry it is: a symbolic
// link, junction or other reparse point on the way makes every call fail (PlatLinkIn says so)
// and one at the name is never followed.

// Whether anything stands at the name (a link counts); PLAT_FOUND_UNKNOWN also when a link
// stands at a folder on the way.
PLATFOUND PlatFindIn(const char* folder, const char* name);
// Whether a link (or junction) stands at the name or at any folder on the way to it.
bool PlatLinkIn(const char* folder, const char* name);
// Whether the plain file at the name has more than one name (a hard link), so that a change of
// its mode or attributes would show under a name elsewhere too.
bool PlatOtherNamesIn(const char* folder, const char* name);
// Opens the name with the mode "w+x" (a new file for writing and reading; it fails when
// anything, a link to anything or to nothing included, stands at the name) or "rx" (an
// existing plain file for reading; fails on a link).
FILE* PlatOpenIn(const char* folder, const char* name, const char* mode);
// Moves the plain file at `from` to the name `to` (in the same folder or another, on one
// drive), replacing what stands there only when `replace` is set. A link at `from` is never
// moved. What the move carries is on the disk before it is made: a new file's data is synced by
// its writer (PlatSyncFile). The move itself: on POSIX the folders are synced, so it is on the
// disk when the call returns; on Windows it is a rename in the file system's own journal, which
// NTFS writes out within seconds but does not wait for (MOVEFILE_WRITE_THROUGH, which the call
// passes, only makes a move across volumes flush the copied data before it returns; forcing the
// rename itself out would take FlushFileBuffers on the volume, which needs the volume's handle).
// A crash before it is out leaves the file at one name or the other, which the run's journal
// settles either way.
bool PlatMoveIn(const char* fromFolder, const char* from, const char* toFolder, const char* to, bool replace);
// Removes the name: a link itself, never what it names; a file whose read-only attribute
// stands in the way fails (PlatMakeWritableIn first).
bool PlatDeleteIn(const char* folder, const char* name);
// Whether the last PlatMoveIn, PlatDeleteIn or PlatCheckReplaceableIn that failed (or found
// the file in use) met a file another program holds open for a moment: on Windows a sharing
// or lock violation or access denied (a virus scanner, the search indexer, a backup). The
// engine then waits and tries again. Never on POSIX, where files are not locked.
bool PlatFileBusy();
// Sleeps for about ms milliseconds.
void PlatSleep(uint32_t ms);
// Gives the owner read and write permission (clears a read-only attribute), through a handle
// on the file itself; refused for a link and for a file with more than one name.
bool PlatMakeWritableIn(const char* folder, const char* name);
// Gives the file `to` the permissions of the file `from` (POSIX mode bits; nothing to do on
// Windows, where a new file takes the folder's rights), under the same rules as
// PlatMakeWritableIn. False when they cannot be read or set.
bool PlatCopyPermissionsIn(const char* folder, const char* from, const char* to);
// Whether an installed file may be replaced now, without changing anything: it is opened for
// writing and deleting with no sharing and closed again at once; a file another program
// holds open (the running game; a virus scanner for a moment) is in use, and PlatFileBusy says
// so. A read-only attribute does not count: the run clears it. On POSIX,
// where files are not locked, a file whose folder or file system cannot be written counts as
// in use; so does a link.
PLATFILEUSE PlatCheckReplaceableIn(const char* folder, const char* name);

// Whether a and b name the same existing folder, as the system resolves them (links followed;
// on Windows, case and short names): the same device and file identity. False when either
// cannot be found.
bool PlatSameFolder(const char* a, const char* b);
// Wildcard search of one folder ("dir/x/*.qst"): the first match's name without folder, or
// null when nothing matches. Regular files only.
PLATFIND PlatFindFirst(const char* pattern, char* name, size_t capacity);
bool PlatFindNext(PLATFIND search, char* name, size_t capacity);
void PlatFindClose(PLATFIND search);

// ---- SHA-256 ------------------------------------------------------------------------------

// The digest comes from the system's own library (CNG on Windows, OpenSSL's libcrypto on Linux), never
// from code of ours. A PLATDIGEST is a plain record: begin, add bytes, finish. The record
// holds no memory of the program's; one that is never finished is released by Finish or
// PlatDigestEnd.
enum { PLAT_DIGEST_SIZE = 32 };
struct PLATDIGEST {
    alignas(16) unsigned char state[256];
};
bool PlatDigestBegin(PLATDIGEST* digest);
bool PlatDigestAdd(PLATDIGEST* digest, const void* bytes, size_t count);
// Writes the 32-byte digest of everything added and ends the record.
bool PlatDigestFinish(PLATDIGEST* digest, unsigned char* out);
// Ends a record without a digest (a copy that failed half-way); an ended record may be ended again.
void PlatDigestEnd(PLATDIGEST* digest);

// ---- Signatures: ECDSA on the curve P-256 with SHA-256 --------------------------------------

// Keys and signatures come from the system's library too (OpenSSL's libcrypto on Linux, CNG
// and CryptoAPI on Windows). A signature is made and checked over a SHA-256 digest of the
// signed bytes, as `openssl dgst -sha256 -sign` makes it, and kept in its DER form
// (ECDSA-Sig-Value), at most PLAT_SIGNATURE_LIMIT bytes.
enum { PLAT_POINT_SIZE = 64, PLAT_SIGNATURE_LIMIT = 72 };
// A P-256 public key as its point: X then Y, 32 bytes each, most significant byte first. All
// zero: no key.
struct PLATPUBLICKEY {
    unsigned char point[PLAT_POINT_SIZE];
};
enum PLATKEYRESULT {
    PLAT_KEY_DONE = 0,
    PLAT_KEY_UNREADABLE = 1,   // the file is missing or cannot be read, or (a new key) not written
    PLAT_KEY_WRONG = 2,        // not a P-256 key of the kind asked for
    PLAT_KEY_EXISTS = 3,       // a new key's file would replace something that is there
    PLAT_KEY_UNSUPPORTED = 4   // this system's library cannot do it here (Windows: no private keys)
};
// Reads a public key file: PEM "PUBLIC KEY" (SubjectPublicKeyInfo) of a P-256 key.
PLATKEYRESULT PlatReadPublicKey(const char* path, PLATPUBLICKEY* key);
// Whether signature (DER, length bytes) is key's over the 32-byte digest.
bool PlatVerifyDigest(const PLATPUBLICKEY* key, const unsigned char* digest, const unsigned char* signature,
                      size_t length);
// A private key held for signing, and its public key. All zero: none held.
struct PLATSIGNER {
    void* key;
    PLATPUBLICKEY publicKey;
};
// Reads a private key file (PEM, PKCS#8 or an EC key) of a P-256 key, never through a link.
PLATKEYRESULT PlatLoadSigner(const char* path, PLATSIGNER* signer);
// Signs the 32-byte digest: the DER signature into signature (PLAT_SIGNATURE_LIMIT bytes of
// room), its length into *length.
bool PlatSignDigest(const PLATSIGNER* signer, const unsigned char* digest, unsigned char* signature, size_t* length);
void PlatReleaseSigner(PLATSIGNER* signer);
// Makes a new key: the private key into the new file privatePath (PKCS#8 PEM, readable and
// writable by its owner only), its public key into the new file publicPath (PEM "PUBLIC KEY").
// Neither file may exist (PLAT_KEY_EXISTS, nothing written); on any failure neither is left.
PLATKEYRESULT PlatMakeKeyPair(const char* privatePath, const char* publicPath, PLATPUBLICKEY* key);

#endif
