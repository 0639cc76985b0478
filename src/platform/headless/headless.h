// The headless backend: the whole platform in memory, for tests.
//
// A test scripts events (directly, or from a hook run at the start of every pump), sets the
// screen metrics, fills the in-memory registry and switches failures on; afterwards it reads
// back the message boxes, shell requests, window state, the pixels shown by Present and a
// log of platform calls. Files are real files (tests run in temporary folders); the failure
// switches sit in front of them.
#ifndef KV_HEADLESS_H
#define KV_HEADLESS_H

#include "platform/platform.h"

#include <string>
#include <vector>

struct HEADLESSEVENT {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// A wait for events the program asked for; it returns at once.
struct HEADLESSWAIT {
    int afterPump;       // the number of pumps before it: it came before pump afterPump + 1
    uint32_t timeoutMs;  // how long the program would have slept at most
    bool eventWaiting;   // an event or a paint was waiting already
};

struct HEADLESSBOX {
    std::string caption;
    std::string text;
    PLATBOX weight;
};

struct HEADLESSSHELL {
    std::string verb;
    std::string path;
    int showCommand;
};

struct HEADLESSWINDOW {
    bool exists;
    bool visible;
    int lastShowCommand;
    std::string title;
    uint32_t style;
    int x, y, width, height;       // outer rectangle
    int clientWidth, clientHeight; // follows the outer size and the frame metrics
    std::vector<uint16_t> screen;  // what Present has shown, clientWidth x clientHeight
};

// Everything back to its start: no window, empty queue and registry, default metrics
// (caption 19, dialog frame 3, sizing frame 4, work area 0,0 to 1024,768), no failures.
void HeadlessReset();

// ---- Events ----
void HeadlessPost(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
// A key press as the keyboard delivers it: WM_KEYDOWN, then WM_CHAR when ch is not 0.
void HeadlessKey(int virtualKey, char ch = 0);
void HeadlessMouseMove(int x, int y);
void HeadlessMouseButton(bool down);  // left button
// Marks the window as needing paint: WM_PAINT follows once the queue is empty.
void HeadlessInvalidate();
bool HeadlessPaintPending();
// Called at the start of every PlatPumpEvents, with the number of that pump (1, 2, ...).
typedef void (*HEADLESSPUMPHOOK)(int pump, void* user);
void HeadlessSetPumpHook(HEADLESSPUMPHOOK hook, void* user);
int HeadlessPumpCount();
// The events each pump handed to the window procedure (a paint counts), pump 1 first.
const std::vector<int>& HeadlessDeliveries();
// Every PlatWaitForEvents the program asked for, in order. Each returns at once: the pump
// hook, which plays the part of the user, runs at the pump that follows.
const std::vector<HEADLESSWAIT>& HeadlessWaits();
// Called while a message box is open, before its modal loop drains the queue.
typedef void (*HEADLESSBOXHOOK)(const HEADLESSBOX& box, void* user);
void HeadlessSetBoxHook(HEADLESSBOXHOOK hook, void* user);

// ---- What the program did ----
const std::vector<HEADLESSBOX>& HeadlessBoxes();
const std::vector<HEADLESSSHELL>& HeadlessShellRequests();
const HEADLESSWINDOW& HeadlessWindow();
// Platform calls in order, e.g. "ShowCursor(0)", "SetCursor(102)", "BeginPaint", "Present(0,0,640,480,0,0)".
const std::vector<std::string>& HeadlessCalls();
void HeadlessClearCalls();
int HeadlessCount(const char* callPrefix);

// ---- Pictures ----
// Writes RGB555 pixels as an 8-bit RGB PNG, each 5-bit channel widened as displays do
// (the top bits repeated: 31 becomes 255). False when the file cannot be written.
bool HeadlessSavePng(const char* path, const uint16_t* pixels, int width, int height, int pitch);
// The window's client area as Present has shown it.
bool HeadlessSaveFrame(const char* path);

// ---- Screen metrics ----
void HeadlessSetSystemMetric(int index, int value);
void HeadlessSetWorkArea(const PLATRECT& rect);

// ---- Failure switches ----
void HeadlessFailCreateWindow(bool fail);
void HeadlessFailCursorResource(int resourceId, bool fail);
void HeadlessFailCurrentDirectory(bool fail);
// File operations on paths containing `pathPart`: the open fails; writes fail once
// `writeBudget` bytes were accepted (-1: never); the close reports failure.
void HeadlessFailOpen(const char* pathPart);
void HeadlessFailWrites(const char* pathPart, long long writeBudget);
void HeadlessFailClose(const char* pathPart);
// Every move of a file (PlatMoveIn) fails.
void HeadlessFailReplace(bool fail);
// Moves of a file from a path containing pathPart fail.
void HeadlessFailMove(const char* pathPart);
// Files on paths containing pathPart are held open by another program (a running game):
// PlatCheckReplaceableIn reports them in use until released.
void HeadlessHoldFile(const char* pathPart, bool held);
// The next `calls` moves, deletes and checks of paths containing pathPart meet the file held
// for a moment by another program (a virus scanner): they fail, and PlatFileBusy says why.
void HeadlessBusyFile(const char* pathPart, int calls);
// Every PlatSleep asked for, in milliseconds, in order (none is slept).
const std::vector<uint32_t>& HeadlessSleeps();
// PlatSyncFile fails for every file.
void HeadlessFailSync(bool fail);
// What PlatFreeSpace reports for every drive (-1: the real file system's free space).
void HeadlessSetFreeSpace(long long bytes);
void HeadlessClearFileFailures();

// ---- Faults by counting ----
// The operations counted, one bit a kind. An allocation is every one the program asks for
// (AllocBlock, NewObject); the file operations are those of the platform's file functions,
// a read or a write each time a stream's buffer is filled from or emptied to the file; a
// registry operation is any but closing a key.
enum : unsigned {
    HEADLESS_ALLOCATION = 1u << 0,
    HEADLESS_OPEN = 1u << 1,
    HEADLESS_READ = 1u << 2,
    HEADLESS_WRITE = 1u << 3,
    HEADLESS_FLUSH = 1u << 4,  // PlatSyncFile
    HEADLESS_CLOSE = 1u << 5,  // the stream is closed all the same; what it still held is lost
    HEADLESS_MOVE = 1u << 6,   // PlatMoveIn
    HEADLESS_DELETE = 1u << 7,
    HEADLESS_REGISTRY = 1u << 8,
    HEADLESS_FILE_OPERATIONS = HEADLESS_OPEN | HEADLESS_READ | HEADLESS_WRITE | HEADLESS_FLUSH | HEADLESS_CLOSE |
                               HEADLESS_MOVE | HEADLESS_DELETE
};
// From now on counts the operations of the kinds in `kinds` and fails the nth of them (1 is
// the first): that one alone, or with `persistent` every one after it as well. A count of 0
// fails none and only counts. HeadlessReset switches counting off.
void HeadlessFailNth(unsigned kinds, long nth, bool persistent);
// Operations of the chosen kinds met since HeadlessFailNth, and how many of them failed.
long HeadlessFaultSites();
long HeadlessFaultsFired();
// Called before each counted operation with its kind and its number; for a test that stops
// the process at a chosen operation. Null: none.
typedef void (*HEADLESSFAULTHOOK)(unsigned kind, long number, void* user);
void HeadlessSetFaultHook(HEADLESSFAULTHOOK hook, void* user);

// ---- Registry ----
struct HEADLESSREGFAIL {
    bool open, query, create, set, flush;
    const char* setOnly = nullptr;  // with set: only the value of this name fails; null: every value
};
HEADLESSREGFAIL& HeadlessRegFailures();
// Stores raw bytes (a text value normally includes its terminating zero).
void HeadlessRegPut(const char* keyPath, const char* name, const std::string& bytes);
bool HeadlessRegGet(const char* keyPath, const char* name, std::string* bytes);
void HeadlessRegDeleteKey(const char* keyPath);
int HeadlessRegOpenKeys();  // keys opened and not yet closed
// The registry functions use the Linux program's store in the file system (under
// $KVUPDATE_REGISTRY) instead of the registry in memory, behind the same failure switches
// and counts; HeadlessRegPut and HeadlessRegGet still see the one in memory.
void HeadlessUseRegistryStore(bool store);

// Whether the registry counts as written only by administrators (PlatRegTrusted) while the
// registry in memory is used; default yes.
void HeadlessSetRegistryTrusted(bool trusted);

// ---- One update at a time ----
// Another process holds the lock of the updates (or not): PlatLockUpdates finds it busy. With
// the Linux store in use, the real lock in the store is taken instead, so processes a test
// forks see each other's.
void HeadlessSetOtherUpdateRunning(bool running);
bool HeadlessUpdatesLockHeld();  // this process holds the lock

// ---- Rights ----
// The process starts elevated (as under Wine, and as every other platform reports); a test
// may take the rights away, and choose what a relaunch returns (default: done, status 0).
struct HEADLESSRELAUNCH {
    std::string commandLine;  // the command line handed to the relaunch
    bool hadCommandLine;
};
void HeadlessSetElevated(bool elevated);
// Whether a copy started for administrator rights finds its way back open (true unless set).
void HeadlessSetHandBackReady(bool ready);
// The clock PlatUtcNow reads from now on; null: the system's.
void HeadlessSetClock(const PLATTIME* now);
void HeadlessSetRelaunchResult(PLATRELAUNCH result, int exitStatus);
const std::vector<HEADLESSRELAUNCH>& HeadlessRelaunches();
// Paths handed back by PlatHandBackOpen, in order (never opened here).
const std::vector<std::string>& HeadlessHandBacks();
// The report lines a relaunched copy hands back to its starter.
void HeadlessSetRelaunchReport(const std::vector<std::string>& lines);
// Report lines this process handed back (as an elevated copy), and wrote out (PlatReportLine).
const std::vector<std::string>& HeadlessHandedBackLines();
const std::vector<std::string>& HeadlessReportLines();
// Whether report lines reach anyone (a console); default yes.
void HeadlessSetReportAvailable(bool available);
// PlatInterrupted reports Ctrl+C from its check-th call on (0: never).
void HeadlessInterruptAt(int check);

// ---- Process ----
// PlatExitProcess flushes standard streams and ends the process with the status (tests use
// death tests for it).

#endif
