// The headless backend (see headless.h).
#include "platform/headless/headless.h"
#include "platform/posix/posix_fs.h"
#include "platform/posix/posix_registry.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <png.h>
#include <map>
#include <set>
#include <unistd.h>

namespace {

// The handle behind each in-memory registry key that PlatRegOpenKey or PlatRegCreateKey hands out.
// path holds the name as KeyName returns it, and access is the mask that the query and set calls
// test. PlatRegCloseKey deletes the object.
struct REGKEY {
    std::string path;
    uint32_t access;
};

// One set of file failure switches, matched against a path by substring. FindFailure returns the
// first entry whose pathPart occurs in the path, so an earlier, shorter part can hide a later one.
// MoveFails, however, checks every entry.
struct FILEFAIL {
    std::string pathPart;
    long long writeBudget;  // -1: unlimited
    bool failOpen;
    bool failClose;
    bool failMove;  // a move of the file from this path
};

struct COOKIE;

// All the headless backend's state. S() creates it on first use, and HeadlessReset replaces it
// with a fresh one, so every test starts from these defaults.
struct STATE {
    // This value is returned by PlatRegTrusted only while registryStore is false.
    bool registryTrusted = true;
    bool otherUpdateRunning = false;
    bool lockHeld = false;
    std::deque<HEADLESSEVENT> queue;
    bool paintPending = false;
    HEADLESSPUMPHOOK pumpHook = nullptr;
    void* pumpUser = nullptr;
    HEADLESSBOXHOOK boxHook = nullptr;
    void* boxUser = nullptr;
    // The number of PlatPumpEvents calls so far. It is also passed to the pump hook and recorded
    // with each wait.
    int pumps = 0;
    // This is set while a message box's hook runs, so that a box opened from inside that hook
    // leaves draining to the outermost box.
    bool inBox = false;
    std::vector<int> deliveries;  // events each pump handed over, pump 1 first
    std::vector<HEADLESSWAIT> waits;

    std::vector<HEADLESSBOX> boxes;
    std::vector<HEADLESSSHELL> shell;
    // Each entry is one Log line, truncated to 255 characters. HeadlessCount matches these lines
    // by prefix.
    std::vector<std::string> calls;
    HEADLESSWINDOW window{};
    // These values override the built-in defaults that PlatGetSystemMetrics returns for the same
    // index.
    std::map<int, int> metrics;
    PLATRECT workArea{0, 0, 1024, 768};

    bool failCreateWindow = false;
    std::set<int> failCursors;
    bool failCurrentDirectory = false;
    bool failReplace = false;
    std::vector<FILEFAIL> fileFailures;
    std::vector<std::string> heldFiles;
    std::vector<std::pair<std::string, int>> busyFiles;  // a path part, and how many more calls fail busy
    bool fileBusy = false;                               // what PlatFileBusy says
    std::vector<uint32_t> sleeps;
    bool failSync = false;
    long long freeSpace = -1;  // -1: the real file system's

    unsigned faultKinds = 0;  // counted kinds; 0: nothing is counted
    long faultNth = 0;
    bool faultPersistent = false;
    // The number of counted operations since the last HeadlessFailNth. It numbers each counted
    // operation starting from 1.
    long faultSites = 0;
    // The number of counted operations that were made to fail.
    long faultsFired = 0;
    HEADLESSFAULTHOOK faultHook = nullptr;
    void* faultUser = nullptr;
    std::map<FILE*, COOKIE*> streams;  // wrapped streams open now

    // The current cursor handle as an integer. It starts at 0, which PlatGetCursor returns as a
    // null cursor.
    intptr_t cursor = 0;
    // A display counter, like the Windows one. PlatShowCursor(true) adds one and
    // PlatShowCursor(false) subtracts one, so it can go negative.
    int cursorCount = 0;

    // The in-memory registry. The outer key is the name after KeyName, and the inner map takes a
    // value name to its raw bytes.
    std::map<std::string, std::map<std::string, std::string>> registry;
    HEADLESSREGFAIL regFail{};
    // Keys opened or created and not yet closed, in either store. Tests read it to find leaked
    // keys.
    int openKeys = 0;
    // When this is true, registry calls and the update lock go to the POSIX backend instead of the
    // in-memory map.
    bool registryStore = false;

    bool elevated = true;
    bool handBackReady = true;
    bool clockSet = false;
    PLATTIME clock{};
    PLATRELAUNCH relaunchResult = PLAT_RELAUNCH_DONE;
    int relaunchStatus = 0;
    std::vector<HEADLESSRELAUNCH> relaunches;
    std::vector<std::string> handBacks;
    std::vector<std::string> relaunchReport;
    std::vector<std::string> handedBackLines;
    std::vector<std::string> reportLines;
    bool reportAvailable = true;
    // If this is positive, PlatInterrupted starts returning true on this numbered check and keeps
    // returning true after it.
    int interruptAt = 0;
    int interruptChecks = 0;
};

STATE* g_state = nullptr;

// The state is created lazily, so any backend or test call works before HeadlessReset.
// PlatRefuseAllocation deliberately tests g_state instead, so that it never creates the state
// itself.
STATE& S()
{
    if (!g_state) g_state = new STATE();
    return *g_state;
}

void Log(const char* format, ...)
{
    // Log lines longer than 255 characters are cut off by vsnprintf and not rejected.
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    S().calls.push_back(line);
}

// A non-null window handle for the one headless window.
PLATWINDOW TheWindow()
{
    // The handle is a fixed non-null constant while the window exists, and null otherwise. Callers
    // compare it with null and never dereference it.
    return S().window.exists ? reinterpret_cast<PLATWINDOW>(static_cast<intptr_t>(0x57)) : nullptr;
}

// Derives the client area from the outer size. For example, WS_THICKFRAME with the caption bits
// set, at 640 by 480 with the default metrics, gives 640-2*4 = 632 by 480-19-2*4 = 453.
void UpdateClientSize()
{
    HEADLESSWINDOW& w = S().window;
    bool thick = (w.style & WS_THICKFRAME) != 0;
    int fx = PlatGetSystemMetrics(thick ? SM_CXFRAME : SM_CXDLGFRAME);
    int fy = PlatGetSystemMetrics(thick ? SM_CYFRAME : SM_CYDLGFRAME);
    // The caption height counts only when every bit of WS_CAPTION is set, not just one of them.
    int cap = (w.style & WS_CAPTION) == WS_CAPTION ? PlatGetSystemMetrics(SM_CYCAPTION) : 0;
    w.clientWidth = w.width - 2 * fx;
    w.clientHeight = w.height - cap - 2 * fy;
    if (w.clientWidth < 0) w.clientWidth = 0;
    if (w.clientHeight < 0) w.clientHeight = 0;
    // The screen buffer is reallocated and cleared to zero on every resize, so earlier presented
    // pixels are lost.
    w.screen.assign(static_cast<size_t>(w.clientWidth) * static_cast<size_t>(w.clientHeight), 0);
}

// As the window manager does while a window is sized: ask for the limits, then report the
// new client size.
void SendSizeMessages()
{
    PLATMINMAXINFO info{};
    WindowProcedure(TheWindow(), WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&info));
    const HEADLESSWINDOW& w = S().window;
    // The size is packed as Windows packs it, with the height in the high 16 bits and the width in
    // the low 16 bits. For example, 632 by 453 gives (453 << 16) | 632.
    intptr_t size = static_cast<intptr_t>((static_cast<uint32_t>(w.clientHeight) << 16) |
                                          (static_cast<uint32_t>(w.clientWidth) & 0xFFFF));
    WindowProcedure(TheWindow(), WM_SIZE, SIZE_RESTORED, size);
}

// Hands every queued event to the window procedure; returns how many there were.
int Drain()
{
    STATE& s = S();
    int delivered = 0;
    // The queue is checked again on every pass, so an event that the window procedure posts while
    // handling another one is delivered in the same drain.
    while (!s.queue.empty()) {
        HEADLESSEVENT e = s.queue.front();
        s.queue.pop_front();
        WindowProcedure(TheWindow(), e.message, e.wParam, e.lParam);
        ++delivered;
    }
    // Like Windows, a paint is generated only when nothing else is waiting.
    if (s.paintPending) {
        s.paintPending = false;
        WindowProcedure(TheWindow(), WM_PAINT, 0, 0);
        ++delivered;
    }
    return delivered;
}

// Returns the first switch entry whose part occurs in path, or null. A null path matches nothing.
FILEFAIL* FindFailure(const char* path)
{
    for (FILEFAIL& f : S().fileFailures)
        if (path && strstr(path, f.pathPart.c_str())) return &f;
    return nullptr;
}

// Finds the entry with exactly this part, or appends one with nothing switched on. Repeated
// HeadlessFail* calls on the same part therefore combine into one entry.
FILEFAIL& FailureFor(const char* pathPart)
{
    for (FILEFAIL& f : S().fileFailures)
        if (f.pathPart == pathPart) return f;
    S().fileFailures.push_back(FILEFAIL{pathPart, -1, false, false, false});
    return S().fileFailures.back();
}

// Counts one operation of kind when that kind is counted; true when it is to fail.
bool Fault(unsigned kind)
{
    STATE& s = S();
    if (!(s.faultKinds & kind)) return false;
    const long number = ++s.faultSites;
    // The hook sees every counted operation, including ones that will not fail, before the
    // decision is made.
    if (s.faultHook) s.faultHook(kind, number, s.faultUser);
    const bool fail = s.faultNth > 0 && (number == s.faultNth || (s.faultPersistent && number > s.faultNth));
    if (fail) ++s.faultsFired;
    return fail;
}

// Whether a move of the file at path is switched to fail.
bool MoveFails(const char* path)
{
    for (const FILEFAIL& f : S().fileFailures)
        if (f.failMove && path && strstr(path, f.pathPart.c_str())) return true;
    return false;
}

// Reports whether any file operation kind is being counted. If so, PlatOpenFile and PlatOpenIn
// must wrap their streams so that reads and writes are counted.
bool CountingFiles()
{
    return (S().faultKinds & HEADLESS_FILE_OPERATIONS) != 0;
}

// A stream that forwards to a real file but fails writes past a budget or fails its close,
// and counts its reads and writes while file operations are counted.
struct COOKIE {
    FILE* real;
    // This is copied from the switch entry when the file is opened. A later HeadlessFailWrites
    // call therefore leaves streams that are already open unchanged.
    long long writeBudget;
    bool failClose;
    bool broken;  // its close failed: nothing more reaches the file
};

ssize_t CookieRead(void* c, char* buffer, size_t size)
{
    COOKIE* k = static_cast<COOKIE*>(c);
    // A broken stream refuses every read, and so does a stream whose counted read is the one
    // chosen to fail.
    if (k->broken || Fault(HEADLESS_READ)) return -1;
    size_t n = fread(buffer, 1, size, k->real);
    if (n == 0 && ferror(k->real)) return -1;
    return static_cast<ssize_t>(n);
}

ssize_t CookieWrite(void* c, const char* buffer, size_t size)
{
    COOKIE* k = static_cast<COOKIE*>(c);
    if (k->broken || Fault(HEADLESS_WRITE)) return -1;
    size_t allowed = size;
    // The write budget allows only as many bytes as remain. For example, with a budget of 10, a
    // write of 25 bytes writes 10, leaves a budget of 0 and returns 10. The next write then writes
    // nothing and returns -1.
    if (k->writeBudget >= 0 && static_cast<long long>(size) > k->writeBudget)
        allowed = static_cast<size_t>(k->writeBudget);
    size_t n = allowed ? fwrite(buffer, 1, allowed, k->real) : 0;
    if (k->writeBudget >= 0) k->writeBudget -= static_cast<long long>(n);
    if (n == 0 && size > 0) return -1;  // glibc treats a short count as a failed write
    return static_cast<ssize_t>(n);
}

int CookieSeek(void* c, off64_t* offset, int whence)
{
    COOKIE* k = static_cast<COOKIE*>(c);
    // The seek goes straight to the real stream, and the resulting position is reported back to
    // the cookie layer through offset.
    if (fseeko(k->real, *offset, whence) != 0) return -1;
    *offset = ftello(k->real);
    return 0;
}

int CookieClose(void* c)
{
    COOKIE* k = static_cast<COOKIE*>(c);
    int r = fclose(k->real);
    // A close that is switched to fail still closes the real file and frees the cookie. Only the
    // result reports the failure.
    bool fail = k->failClose;
    // However the stream was closed, it is no longer one of the open ones.
    std::map<FILE*, COOKIE*>& streams = S().streams;
    // The entry is searched for by cookie rather than by stream. PlatCloseFile may already have
    // removed it, and a stream closed some other way still has to be removed here.
    for (auto it = streams.begin(); it != streams.end(); ++it)
        if (it->second == k) {
            streams.erase(it);
            break;
        }
    delete k;
    return (r != 0 || fail) ? -1 : 0;
}

// Normalises a key path for the in-memory map. For example, "Software\X\" becomes "software\x".
// Only ASCII A to Z is lowered, and a null path becomes the empty name.
std::string KeyName(const char* path)
{
    // Registry key names are not case-sensitive.
    std::string s(path ? path : "");
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    while (!s.empty() && s.back() == '\\') s.pop_back();
    return s;
}

}  // namespace

// ---- Test API ----

void HeadlessReset()
{
    // The lock is released before the state that records it is destroyed, so a lock taken by a
    // test does not outlive the reset.
    if (g_state && g_state->lockHeld) PosixUnlockUpdates();
    delete g_state;
    g_state = nullptr;
    // Creates the fresh state right away.
    S();
}

void HeadlessPost(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    S().queue.push_back(HEADLESSEVENT{message, wParam, lParam});
}

void HeadlessKey(int virtualKey, char ch)
{
    // A key press is queued as a key down and, when ch is not zero, a character. No key up is
    // queued.
    HeadlessPost(WM_KEYDOWN, static_cast<uintptr_t>(virtualKey), 1);
    if (ch) HeadlessPost(WM_CHAR, static_cast<unsigned char>(ch), 1);
}

void HeadlessMouseMove(int x, int y)
{
    // Each coordinate is cut to 16 bits, with y in the high half and x in the low half. A negative
    // value therefore keeps its two's-complement low bits, as on Windows.
    intptr_t lp = static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
    HeadlessPost(WM_MOUSEMOVE, 0, lp);
}

void HeadlessMouseButton(bool down)
{
    HeadlessPost(down ? WM_LBUTTONDOWN : WM_LBUTTONUP, down ? 1 : 0, 0);
}

// This only marks a paint as pending. The WM_PAINT is sent by the next drain, after every queued
// event.
void HeadlessInvalidate() { S().paintPending = true; }
bool HeadlessPaintPending() { return S().paintPending; }

void HeadlessSetPumpHook(HEADLESSPUMPHOOK hook, void* user)
{
    S().pumpHook = hook;
    S().pumpUser = user;
}

int HeadlessPumpCount() { return S().pumps; }

const std::vector<int>& HeadlessDeliveries() { return S().deliveries; }

const std::vector<HEADLESSWAIT>& HeadlessWaits() { return S().waits; }

void HeadlessSetBoxHook(HEADLESSBOXHOOK hook, void* user)
{
    S().boxHook = hook;
    S().boxUser = user;
}

const std::vector<HEADLESSBOX>& HeadlessBoxes() { return S().boxes; }
const std::vector<HEADLESSSHELL>& HeadlessShellRequests() { return S().shell; }
const HEADLESSWINDOW& HeadlessWindow() { return S().window; }
const std::vector<std::string>& HeadlessCalls() { return S().calls; }
void HeadlessClearCalls() { S().calls.clear(); }

// Counts the logged calls that begin with callPrefix. For example, "ShowWindow" matches
// "ShowWindow(5)". An empty prefix counts every call.
int HeadlessCount(const char* callPrefix)
{
    int n = 0;
    size_t len = strlen(callPrefix);
    for (const std::string& c : S().calls)
        if (c.compare(0, len, callPrefix) == 0) ++n;
    return n;
}

// pitch is in bytes, so rows can be padded. Each 5-bit channel of a 1-5-5-5 pixel is widened to 8
// bits by repeating its top bits: 31 becomes 248|7 = 255, 16 becomes 128|4 = 132, and 0 stays 0.
// The top bit of each pixel is ignored.
bool HeadlessSavePng(const char* path, const uint16_t* pixels, int width, int height, int pitch)
{
    if (!path || !pixels || width <= 0 || height <= 0) return false;
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const uint16_t* row = reinterpret_cast<const uint16_t*>(reinterpret_cast<const char*>(pixels) +
                                                                static_cast<size_t>(y) * pitch);
        for (int x = 0; x < width; ++x) {
            unsigned char* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            const int channels[3] = {(row[x] >> 10) & 31, (row[x] >> 5) & 31, row[x] & 31};
            for (int k = 0; k < 3; ++k) out[k] = static_cast<unsigned char>((channels[k] << 3) | (channels[k] >> 2));
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path, 0, rgb.data(), width * 3, nullptr) != 0;
}

bool HeadlessSaveFrame(const char* path)
{
    const HEADLESSWINDOW& w = S().window;
    if (!w.exists || w.screen.empty()) return false;
    // The screen rows hold exactly clientWidth pixels, so the pitch is twice the width in bytes.
    return HeadlessSavePng(path, w.screen.data(), w.clientWidth, w.clientHeight, w.clientWidth * 2);
}

void HeadlessSetSystemMetric(int index, int value) { S().metrics[index] = value; }
void HeadlessSetWorkArea(const PLATRECT& rect) { S().workArea = rect; }
void HeadlessFailCreateWindow(bool fail) { S().failCreateWindow = fail; }

void HeadlessFailCursorResource(int resourceId, bool fail)
{
    if (fail)
        S().failCursors.insert(resourceId);
    else
        S().failCursors.erase(resourceId);
}

void HeadlessFailCurrentDirectory(bool fail) { S().failCurrentDirectory = fail; }
void HeadlessFailOpen(const char* pathPart) { FailureFor(pathPart).failOpen = true; }
void HeadlessFailWrites(const char* pathPart, long long writeBudget) { FailureFor(pathPart).writeBudget = writeBudget; }
void HeadlessFailClose(const char* pathPart) { FailureFor(pathPart).failClose = true; }
void HeadlessFailMove(const char* pathPart) { FailureFor(pathPart).failMove = true; }
void HeadlessFailReplace(bool fail) { S().failReplace = fail; }
void HeadlessFailSync(bool fail) { S().failSync = fail; }
void HeadlessSetFreeSpace(long long bytes) { S().freeSpace = bytes; }

void HeadlessBusyFile(const char* pathPart, int calls) { S().busyFiles.emplace_back(pathPart, calls); }

const std::vector<uint32_t>& HeadlessSleeps() { return S().sleeps; }

// Removes every copy of pathPart first, so holding the same part twice and then releasing it once
// leaves it fully released.
void HeadlessHoldFile(const char* pathPart, bool held)
{
    std::vector<std::string>& files = S().heldFiles;
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i] == pathPart) files.erase(files.begin() + static_cast<long>(i--));
    if (held) files.push_back(pathPart);
}

// This leaves held files, busy counts, sync failure and free space as they are. Only the path
// switches and the replace failure are cleared.
void HeadlessClearFileFailures()
{
    S().fileFailures.clear();
    S().failReplace = false;
}

// Also restarts the numbering and the fired count, so nth always counts from this call. A kinds
// value of 0 turns counting off.
void HeadlessFailNth(unsigned kinds, long nth, bool persistent)
{
    STATE& s = S();
    s.faultKinds = kinds;
    s.faultNth = nth;
    s.faultPersistent = persistent;
    s.faultSites = 0;
    s.faultsFired = 0;
}

// Allocations are counted, and refused, only while the allocation kind is.
bool PlatRefuseAllocation(const char*)
{
    // Before any state exists, allocations are neither counted nor refused, and the state is not
    // created here.
    return g_state && Fault(HEADLESS_ALLOCATION);
}

long HeadlessFaultSites() { return S().faultSites; }
long HeadlessFaultsFired() { return S().faultsFired; }

void HeadlessSetFaultHook(HEADLESSFAULTHOOK hook, void* user)
{
    S().faultHook = hook;
    S().faultUser = user;
}

HEADLESSREGFAIL& HeadlessRegFailures() { return S().regFail; }

void HeadlessSetElevated(bool elevated) { S().elevated = elevated; }
void HeadlessSetHandBackReady(bool ready) { S().handBackReady = ready; }

// A null pointer goes back to the real clock. Otherwise PlatUtcNow returns a copy of *now until it
// is changed again.
void HeadlessSetClock(const PLATTIME* now)
{
    S().clockSet = now != nullptr;
    if (now) S().clock = *now;
}

bool PlatUtcNow(PLATTIME* now)
{
    if (!now) return false;
    if (!S().clockSet) return PosixUtcNow(now);
    *now = S().clock;
    return true;
}
void HeadlessSetRelaunchResult(PLATRELAUNCH result, int exitStatus)
{
    S().relaunchResult = result;
    S().relaunchStatus = exitStatus;
}
const std::vector<HEADLESSRELAUNCH>& HeadlessRelaunches() { return S().relaunches; }
void HeadlessSetRelaunchReport(const std::vector<std::string>& lines) { S().relaunchReport = lines; }
const std::vector<std::string>& HeadlessHandedBackLines() { return S().handedBackLines; }
const std::vector<std::string>& HeadlessReportLines() { return S().reportLines; }
void HeadlessSetReportAvailable(bool available) { S().reportAvailable = available; }
void HeadlessInterruptAt(int check) { S().interruptAt = check; }
const std::vector<std::string>& HeadlessHandBacks() { return S().handBacks; }

void HeadlessRegPut(const char* keyPath, const char* name, const std::string& bytes)
{
    // The key is created when it is missing, and an existing value of that name is overwritten.
    S().registry[KeyName(keyPath)][name] = bytes;
}

// Returns false when the key or the value is missing. bytes may be null when only existence
// matters.
bool HeadlessRegGet(const char* keyPath, const char* name, std::string* bytes)
{
    auto key = S().registry.find(KeyName(keyPath));
    if (key == S().registry.end()) return false;
    auto value = key->second.find(name);
    if (value == key->second.end()) return false;
    if (bytes) *bytes = value->second;
    return true;
}

void HeadlessRegDeleteKey(const char* keyPath) { S().registry.erase(KeyName(keyPath)); }
int HeadlessRegOpenKeys() { return S().openKeys; }
void HeadlessUseRegistryStore(bool store) { S().registryStore = store; }
void HeadlessSetRegistryTrusted(bool trusted) { S().registryTrusted = trusted; }
void HeadlessSetOtherUpdateRunning(bool running) { S().otherUpdateRunning = running; }
bool HeadlessUpdatesLockHeld() { return S().lockHeld; }

bool PlatRegTrusted(const char* path)
{
    Log("RegTrusted");
    return S().registryStore ? PosixRegTrusted(path) : S().registryTrusted;
}

// Taking the lock again while it is held reports PLAT_LOCK_HELD. Another running update reports
// busy before the POSIX lock is even tried.
PLATLOCK PlatLockUpdates()
{
    Log("LockUpdates");
    STATE& s = S();
    if (s.lockHeld) return PLAT_LOCK_HELD;
    if (s.otherUpdateRunning) return PLAT_LOCK_BUSY;
    if (s.registryStore) {
        const PLATLOCK lock = PosixLockUpdates();
        // lockHeld records only a real acquisition, so a busy POSIX lock leaves nothing for
        // PlatUnlockUpdates to release.
        s.lockHeld = lock == PLAT_LOCK_HELD;
        return lock;
    }
    s.lockHeld = true;
    return PLAT_LOCK_HELD;
}

void PlatUnlockUpdates()
{
    Log("UnlockUpdates");
    STATE& s = S();
    // The POSIX lock is released only if this process took it through the POSIX store.
    if (s.lockHeld && s.registryStore) PosixUnlockUpdates();
    s.lockHeld = false;
}

// Reports whether another party holds the lock. The lock this process holds does not count as
// being locked out.
bool PlatUpdatesLocked()
{
    Log("UpdatesLocked");
    STATE& s = S();
    if (s.otherUpdateRunning) return true;
    return s.registryStore && !s.lockHeld && PosixUpdatesLocked();
}

bool PlatShowOtherWizard()
{
    Log("ShowOtherWizard");
    return S().otherUpdateRunning;
}

// ---- Window ----

bool PlatRegisterClass(PLATINSTANCE, const char* className)
{
    Log("RegisterClass(%s)", className);
    return true;
}

PLATWINDOW PlatCreateWindow(PLATINSTANCE, const char*, const char* title, uint32_t style, int x, int y,
                            int width, int height)
{
    Log("CreateWindow(%s,%08X,%d,%d,%d,%d)", title, style, x, y, width, height);
    // On failure nothing about the previous window changes and no size messages are sent.
    if (S().failCreateWindow) return nullptr;
    HEADLESSWINDOW& w = S().window;
    // Creating a window replaces the whole previous window state, including its visibility and
    // screen.
    w = HEADLESSWINDOW{};
    w.exists = true;
    w.title = title ? title : "";
    w.style = style;
    w.x = x;
    w.y = y;
    w.width = width;
    w.height = height;
    UpdateClientSize();
    // The window is already marked as existing here, so the window procedure receives a non-null
    // handle during creation, before the caller has one.
    SendSizeMessages();
    return TheWindow();
}

void PlatShowWindow(PLATWINDOW window, int showCommand)
{
    Log("ShowWindow(%d)", showCommand);
    if (!window || !S().window.exists) return;
    HEADLESSWINDOW& w = S().window;
    w.lastShowCommand = showCommand;
    bool wasVisible = w.visible;
    // Only SW_HIDE hides the window, and a paint is queued only when the window goes from hidden
    // to visible.
    w.visible = showCommand != SW_HIDE;
    if (w.visible && !wasVisible) S().paintPending = true;
}

void PlatSetWindowStyle(PLATWINDOW, uint32_t style)
{
    Log("SetWindowStyle(%08X)", style);
    // Only the style is stored. The client size is not recomputed until the next move.
    if (S().window.exists) S().window.style = style;
}

void PlatMoveWindow(PLATWINDOW, int x, int y, int width, int height, bool repaint)
{
    Log("MoveWindow(%d,%d,%d,%d,%d)", x, y, width, height, repaint ? 1 : 0);
    if (!S().window.exists) return;
    HEADLESSWINDOW& w = S().window;
    w.x = x;
    w.y = y;
    w.width = width;
    w.height = height;
    // The size messages are sent whatever repaint says. repaint appears only in the log.
    UpdateClientSize();
    SendSizeMessages();
}

void PlatDestroyWindow(PLATWINDOW)
{
    Log("DestroyWindow");
    S().window = HEADLESSWINDOW{};
    // A pending paint is dropped so that no WM_PAINT reaches a window that no longer exists.
    S().paintPending = false;
}

void PlatSetWindowText(PLATWINDOW, const char* text)
{
    Log("SetWindowText(%s)", text);
    if (S().window.exists) S().window.title = text ? text : "";
}

bool PlatGetClientRect(PLATWINDOW, PLATRECT* rect)
{
    if (!S().window.exists || !rect) return false;
    *rect = PLATRECT{0, 0, S().window.clientWidth, S().window.clientHeight};
    return true;
}

void PlatInvalidateRect(PLATWINDOW, const PLATRECT*, bool erase)
{
    Log("InvalidateRect(%d)", erase ? 1 : 0);
    if (S().window.exists) S().paintPending = true;
}

int PlatGetSystemMetrics(int index)
{
    // A test's override is used first. Otherwise fixed frame and caption sizes are returned, and 0
    // for any metric not listed.
    auto it = S().metrics.find(index);
    if (it != S().metrics.end()) return it->second;
    switch (index) {
    case SM_CYCAPTION: return 19;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    default: return 0;
    }
}

bool PlatGetWorkArea(PLATRECT* rect)
{
    if (!rect) return false;
    *rect = S().workArea;
    return true;
}

intptr_t PlatDefWindowProc(PLATWINDOW, uint32_t message, uintptr_t, intptr_t)
{
    Log("DefWindowProc(%04X)", message);
    return 0;
}

// ---- Events ----

void PlatPumpEvents()
{
    STATE& s = S();
    ++s.pumps;
    // The hook runs before the drain, so events it posts are delivered in this same pump.
    if (s.pumpHook) s.pumpHook(s.pumps, s.pumpUser);
    // Each pump records how many events it delivered, counting the paint.
    s.deliveries.push_back(Drain());
}

void PlatWaitForEvents(uint32_t timeoutMs)
{
    STATE& s = S();
    // Nothing blocks here. The call only records the pump number, the timeout, and whether an
    // event or paint was already waiting, which would have woken a real wait at once.
    s.waits.push_back(HEADLESSWAIT{s.pumps, timeoutMs, !s.queue.empty() || s.paintPending});
}

void PlatBeginPaint(PLATWINDOW)
{
    Log("BeginPaint");
    S().paintPending = false;
}

void PlatEndPaint(PLATWINDOW) { Log("EndPaint"); }

void PlatPresent(PLATWINDOW, const uint16_t* pixels, int surfaceWidth, int surfaceHeight, int pitch, int destX,
                 int destY, int width, int height, int sourceX, int sourceY)
{
    Log("Present(%d,%d,%d,%d,%d,%d)", destX, destY, width, height, sourceX, sourceY);
    HEADLESSWINDOW& w = S().window;
    if (!w.exists || !pixels) return;
    // Source rows are addressed from the bottom of the top-down bitmap.
    int sourceTop = surfaceHeight - sourceY - height;
    for (int row = 0; row < height; ++row) {
        int sy = sourceTop + row, dy = destY + row;
        // Rows and columns that fall outside the surface or the client area are skipped one by
        // one, so a partly outside rectangle copies only its overlap.
        if (sy < 0 || sy >= surfaceHeight || dy < 0 || dy >= w.clientHeight) continue;
        const uint16_t* src = reinterpret_cast<const uint16_t*>(reinterpret_cast<const char*>(pixels) +
                                                                static_cast<size_t>(sy) * pitch);
        for (int col = 0; col < width; ++col) {
            int sx = sourceX + col, dx = destX + col;
            if (sx < 0 || sx >= surfaceWidth || dx < 0 || dx >= w.clientWidth) continue;
            w.screen[static_cast<size_t>(dy) * w.clientWidth + dx] = src[sx];
        }
    }
}

// ---- Cursors: handles are the resource number, or 0x10000 plus the system cursor number ----

PLATCURSOR PlatLoadCursor(PLATINSTANCE, int resourceId)
{
    Log("LoadCursor(%d)", resourceId);
    // A cursor switched to fail returns null. Otherwise the handle is the resource number itself.
    if (S().failCursors.count(resourceId)) return nullptr;
    return reinterpret_cast<PLATCURSOR>(static_cast<intptr_t>(resourceId));
}

PLATCURSOR PlatLoadSystemCursor(int systemId)
{
    Log("LoadSystemCursor(%d)", systemId);
    return reinterpret_cast<PLATCURSOR>(static_cast<intptr_t>(0x10000 + systemId));
}

PLATCURSOR PlatGetCursor() { return reinterpret_cast<PLATCURSOR>(S().cursor); }

PLATCURSOR PlatSetCursor(PLATCURSOR cursor)
{
    Log("SetCursor(%ld)", static_cast<long>(reinterpret_cast<intptr_t>(cursor)));
    // Returns the previous handle, as SetCursor does. Destroying a cursor does not clear it.
    intptr_t old = S().cursor;
    S().cursor = reinterpret_cast<intptr_t>(cursor);
    return reinterpret_cast<PLATCURSOR>(old);
}

int PlatShowCursor(bool show)
{
    Log("ShowCursor(%d)", show ? 1 : 0);
    S().cursorCount += show ? 1 : -1;
    return S().cursorCount;
}

void PlatDestroyCursor(PLATCURSOR cursor)
{
    Log("DestroyCursor(%ld)", static_cast<long>(reinterpret_cast<intptr_t>(cursor)));
}

// ---- Message box, shell, process ----

void PlatMessageBox(const char* caption, const char* text, PLATBOX weight)
{
    STATE& s = S();
    HEADLESSBOX box{caption ? caption : "", text ? text : "", weight};
    Log("MessageBox(%s,%s)", box.caption.c_str(), box.text.c_str());
    s.boxes.push_back(box);
    // The box's own modal loop keeps delivering the thread's window messages.
    bool nested = s.inBox;
    s.inBox = true;
    if (s.boxHook) s.boxHook(box, s.boxUser);
    if (!nested) Drain();
    s.inBox = nested;
}

bool PlatShellOpen(const char* verb, const char* path, int showCommand)
{
    Log("ShellOpen(%s,%s,%d)", verb, path, showCommand);
    S().shell.push_back(HEADLESSSHELL{verb ? verb : "", path ? path : "", showCommand});
    return true;
}

void PlatExitProcess(int status)
{
    // _exit neither runs atexit handlers nor flushes stdio, so both streams are flushed first.
    fflush(stdout);
    fflush(stderr);
    // Only the low 8 bits of the status survive, as in a POSIX exit status. For example, 256
    // becomes 0.
    _exit(status & 0xFF);
}

// ---- Rights ----

bool PlatIsElevated()
{
    Log("IsElevated");
    return S().elevated;
}

PLATRELAUNCH PlatRelaunchElevated(const char* commandLine, int* exitStatus, PLATREPORTLINE reportLine, void* user)
{
    STATE& s = S();
    // The second field records whether a command line was given at all, so a null command line can
    // be told apart from an empty one.
    HEADLESSRELAUNCH relaunch{commandLine ? commandLine : "", commandLine != nullptr};
    Log("RelaunchElevated(%s)", relaunch.commandLine.c_str());
    s.relaunches.push_back(relaunch);
    // A result other than done returns before the exit status is written or any report line is
    // passed on.
    if (s.relaunchResult != PLAT_RELAUNCH_DONE) return s.relaunchResult;
    if (exitStatus) *exitStatus = s.relaunchStatus;
    if (reportLine)
        for (const std::string& line : s.relaunchReport) reportLine(line.c_str(), user);
    return s.relaunchResult;
}

bool PlatHandBackReady() { return S().handBackReady; }

bool PlatHandBackLine(const char* line)
{
    S().handedBackLines.push_back(line ? line : "");
    return true;
}

bool PlatReportAvailable() { return S().reportAvailable; }

void PlatReportLine(const char* line)
{
    S().reportLines.push_back(line ? line : "");
}

void PlatWatchInterrupts() { Log("WatchInterrupts"); }

bool PlatBlockShutdown(PLATWINDOW, const char* reason)
{
    Log("BlockShutdown(%s)", reason ? reason : "");
    return true;
}

void PlatAllowShutdown(PLATWINDOW) { Log("AllowShutdown"); }

// Every call counts as a check. With interruptAt 3, the first two calls return false and every
// call from the third on returns true.
bool PlatInterrupted()
{
    STATE& s = S();
    ++s.interruptChecks;
    return s.interruptAt > 0 && s.interruptChecks >= s.interruptAt;
}

bool PlatHandBackOpen(const char* path)
{
    Log("HandBackOpen(%s)", path ? path : "");
    S().handBacks.push_back(path ? path : "");
    return true;
}

// ---- Registry ----

bool PlatRegOpenKey(const char* path, uint32_t access, PLATKEY* key)
{
    Log("RegOpenKey(%s,0x%x)", path, access);
    // The in-memory store opens only keys that exist. A counted fault or a switched failure fails
    // the open before anything is allocated.
    if (S().regFail.open || !key || Fault(HEADLESS_REGISTRY)) return false;
    if (S().registryStore) {
        if (!PosixRegOpenKey(path, access, key)) return false;
        ++S().openKeys;
        return true;
    }
    if (!S().registry.count(KeyName(path))) return false;
    *key = new REGKEY{KeyName(path), access};
    ++S().openKeys;
    return true;
}

bool PlatRegQueryValue(PLATKEY key, const char* name, char* buffer, uint32_t* size)
{
    Log("RegQueryValue(%s,%u)", name, size ? *size : 0);
    if (S().regFail.query || !key || !size || Fault(HEADLESS_REGISTRY)) return false;
    if (S().registryStore) return PosixRegQueryValue(key, name, buffer, size);
    // A key opened without KEY_QUERY_VALUE cannot read values, as on Windows.
    if (!(static_cast<REGKEY*>(key)->access & KEY_QUERY_VALUE)) return false;  // Windows: access denied
    std::string bytes;
    if (!HeadlessRegGet(static_cast<REGKEY*>(key)->path.c_str(), name, &bytes)) return false;
    // A value that does not fit in the buffer fails and leaves *size as it was, so the caller does
    // not learn how much space it needs.
    if (bytes.size() > *size) return false;  // Windows: ERROR_MORE_DATA
    memcpy(buffer, bytes.data(), bytes.size());
    *size = static_cast<uint32_t>(bytes.size());
    return true;
}

bool PlatRegCreateKey(const char* path, uint32_t access, PLATKEY* key)
{
    Log("RegCreateKey(%s,0x%x)", path, access);
    if (S().regFail.create || !key || Fault(HEADLESS_REGISTRY)) return false;
    if (S().registryStore) {
        if (!PosixRegCreateKey(path, access, key)) return false;
        ++S().openKeys;
        return true;
    }
    // The key is created if missing. An existing key keeps its values.
    S().registry[KeyName(path)];
    *key = new REGKEY{KeyName(path), access};
    ++S().openKeys;
    return true;
}

bool PlatRegSetValue(PLATKEY key, const char* name, const char* text)
{
    Log("RegSetValue(%s,%s)", name, text);
    const HEADLESSREGFAIL& fail = S().regFail;
    // With setOnly, only a write of that one value name fails. Without it, every set fails while
    // set is on.
    if ((fail.set && (!fail.setOnly || (name && strcmp(name, fail.setOnly) == 0))) || !key || !text ||
        Fault(HEADLESS_REGISTRY))
        return false;
    if (S().registryStore) return PosixRegSetValue(key, name, text);
    if (!(static_cast<REGKEY*>(key)->access & KEY_SET_VALUE)) return false;  // Windows: access denied
    // The text is stored with its terminating zero, so a query returns strlen plus one bytes.
    S().registry[static_cast<REGKEY*>(key)->path][name] = std::string(text, strlen(text) + 1);
    return true;
}

bool PlatRegFlushKey(PLATKEY key)
{
    Log("RegFlushKey");
    if (!key || S().regFail.flush || Fault(HEADLESS_REGISTRY)) return false;
    // In the in-memory store a flush always succeeds unless it is switched or counted to fail.
    return !S().registryStore || PosixRegFlushKey(key);
}

void PlatRegCloseKey(PLATKEY key)
{
    Log("RegCloseKey");
    if (!key) return;
    if (S().registryStore)
        PosixRegCloseKey(key);
    else
        delete static_cast<REGKEY*>(key);
    // The open count drops only for a non-null key, matching the increments made on opens and
    // creates that succeed.
    --S().openKeys;
}

// ---- File system ----

bool PlatGetCurrentDirectory(char* buffer, size_t capacity)
{
    if (S().failCurrentDirectory) return false;
    return PosixGetCurrentDirectory(buffer, capacity);
}

namespace {

// The whole path of a name inside a folder, as the failure switches match it.
std::string PathIn(const char* folder, const char* name)
{
    // Joins a folder and a name with one slash. For example, "/tmp/x" and "a" give "/tmp/x/a". A
    // name that already starts with '/' is appended as it is, and a null folder gives "/a".
    std::string path = folder ? folder : "";
    if (name && name[0] != '/') path += '/';
    return path + (name ? name : "");
}

// A stream the failure switches or the counted faults may act on: the real one wrapped.
FILE* Wrapped(FILE* real, FILEFAIL* f, const char* mode)
{
    const bool switched = f && (f->writeBudget >= 0 || f->failClose);
    // A stream with no write budget, no close failure and no counting is returned without a
    // wrapper, and a failed open passes its null through unchanged.
    if (!real || (!switched && !CountingFiles())) return real;
    // The wrapping stream buffers; a second buffer under it would keep bytes that a seek
    // finds there after the file has changed, which no real stream of the program does.
    setvbuf(real, nullptr, _IONBF, 0);
    // The cookie copies the budget and close switch from the entry when the file opens, and is
    // freed by CookieClose.
    COOKIE* k = new COOKIE{real, f ? f->writeBudget : -1, f && f->failClose, false};
    cookie_io_functions_t io{CookieRead, CookieWrite, CookieSeek, CookieClose};
    FILE* wrapped = fopencookie(k, mode, io);
    if (!wrapped) {
        // If the wrapper cannot be made, the real file is closed and null is returned, so the
        // caller sees a failed open.
        fclose(real);
        delete k;
        return nullptr;
    }
    S().streams[wrapped] = k;
    return wrapped;
}

}  // namespace

// Whether the call on path meets a file another program holds for a moment (HeadlessBusyFile);
// PlatFileBusy then says so.
bool BusyNow(const std::string& path)
{
    STATE& s = S();
    // This is cleared on every call, so PlatFileBusy describes only the latest checked call.
    s.fileBusy = false;
    // Every matching entry with calls left uses one call. For example, HeadlessBusyFile("a.dat",
    // 2) makes the first two checked calls on a path containing a.dat fail busy, and the third go
    // through.
    for (auto& busy : s.busyFiles)
        if (busy.second > 0 && strstr(path.c_str(), busy.first.c_str())) {
            --busy.second;
            s.fileBusy = true;
        }
    return s.fileBusy;
}

PLATFILEUSE PlatCheckReplaceableIn(const char* folder, const char* name)
{
    const std::string path = PathIn(folder, name);
    Log("CheckReplaceable(%s)", path.c_str());
    if (BusyNow(path)) return PLAT_FILE_IN_USE;
    // Held files fail without using up a count, and they stay held until HeadlessHoldFile releases
    // them.
    for (const std::string& part : S().heldFiles)
        if (strstr(path.c_str(), part.c_str())) {
            S().fileBusy = true;  // a running game holds it: a sharing violation on Windows
            return PLAT_FILE_IN_USE;
        }
    return PosixCheckReplaceableIn(folder, name);
}

bool PlatFileBusy() { return S().fileBusy; }

void PlatSleep(uint32_t ms)
{
    Log("Sleep(%u)", ms);
    S().sleeps.push_back(ms);
}

PLATFOUND PlatFindPath(const char* path) { return PosixFindPath(path); }
PLATFOUND PlatFindIn(const char* folder, const char* name) { return PosixFindIn(folder, name); }
bool PlatSameFolder(const char* a, const char* b) { return PosixSameFolder(a, b); }
bool PlatLinkIn(const char* folder, const char* name) { return PosixLinkIn(folder, name); }
bool PlatOtherNamesIn(const char* folder, const char* name) { return PosixOtherNamesIn(folder, name); }

FILE* PlatOpenFile(const char* path, const char* mode)
{
    // A counted open fault fails before the path switches are looked at.
    if (Fault(HEADLESS_OPEN)) return nullptr;
    FILEFAIL* f = FindFailure(path);
    if (f && f->failOpen) return nullptr;
    return Wrapped(PosixOpenFile(path, mode), f, mode);
}

FILE* PlatOpenIn(const char* folder, const char* name, const char* mode)
{
    if (Fault(HEADLESS_OPEN)) return nullptr;
    FILEFAIL* f = FindFailure(PathIn(folder, name).c_str());
    if (f && f->failOpen) return nullptr;
    FILE* real = PosixOpenIn(folder, name, mode);
    // The wrapper's mode depends only on whether the mode is "w+x": that becomes "w+", and every
    // other mode, including a null one, becomes "r".
    return Wrapped(real, f, mode && strcmp(mode, "w+x") == 0 ? "w+" : "r");
}

bool PlatCloseFile(FILE* file)
{
    STATE& s = S();
    COOKIE* k = nullptr;
    // The entry is removed before the close, so CookieClose finds nothing left to erase on this
    // path.
    auto stream = s.streams.find(file);
    if (stream != s.streams.end()) {
        k = stream->second;
        s.streams.erase(stream);
    }
    if (file && Fault(HEADLESS_CLOSE)) {
        // As a close that fails: the stream is gone, and what it had not yet written with it.
        if (k) k->broken = true;
        PosixCloseFile(file);
        return false;
    }
    return PosixCloseFile(file);
}

// The stream's data is written out; the tests' files need not reach the disk itself.
bool PlatSyncFile(FILE* file)
{
    Log("SyncFile");
    // A switched sync failure or a counted flush fault fails before anything is flushed.
    if (S().failSync || Fault(HEADLESS_FLUSH)) return false;
    if (!file || fflush(file) != 0 || ferror(file) != 0) return false;
    // A wrapped stream's data sits in the real stream's buffer until that is flushed too: a
    // process killed after a sync must leave it in the file, as the real backends do.
    const auto stream = S().streams.find(file);
    return stream == S().streams.end() || fflush(stream->second->real) == 0;
}

bool PlatFreeSpace(const char* path, uint64_t* bytes)
{
    if (S().freeSpace >= 0) {
        // While free space is overridden, a null bytes pointer returns false and the path is
        // ignored.
        if (bytes) *bytes = static_cast<uint64_t>(S().freeSpace);
        return bytes != nullptr;
    }
    return PosixFreeSpace(path, bytes);
}
bool PlatCopyPermissionsIn(const char* folder, const char* from, const char* to)
{
    return PosixCopyPermissionsIn(folder, from, to);
}
bool PlatMakeWritableIn(const char* folder, const char* name) { return PosixMakeWritableIn(folder, name); }
bool PlatDeleteIn(const char* folder, const char* name)
{
    // A busy path fails before the delete fault is counted, so a busy attempt does not use up a
    // fault number.
    if (BusyNow(PathIn(folder, name)) || Fault(HEADLESS_DELETE)) return false;
    return PosixDeleteIn(folder, name);
}

// The moves are those of the real file system, without putting the folders on the disk.
bool PlatMoveIn(const char* fromFolder, const char* from, const char* toFolder, const char* to, bool replace)
{
    // Only the source path is checked for busy and move switches. failReplace fails every move,
    // whether or not replace is asked for.
    if (BusyNow(PathIn(fromFolder, from)) || S().failReplace || Fault(HEADLESS_MOVE) ||
        MoveFails(PathIn(fromFolder, from).c_str()))
        return false;
    return PosixMoveIn(fromFolder, from, toFolder, to, replace, false);
}

PLATFIND PlatFindFirst(const char* pattern, char* name, size_t capacity)
{
    return PosixFindFirst(pattern, name, capacity);
}

bool PlatFindNext(PLATFIND search, char* name, size_t capacity) { return PosixFindNext(search, name, capacity); }
void PlatFindClose(PLATFIND search) { PosixFindClose(search); }
