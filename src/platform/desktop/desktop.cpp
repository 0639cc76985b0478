// The Linux desktop backend: registry, files and process.
//
// The window, events, cursors, message boxes and shell are in sdl_window.cpp. The registry is
// the file-backed store of posix_registry.cpp.
#include "platform/platform.h"
#include "platform/posix/posix_fs.h"
#include "platform/posix/posix_registry.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

// ---- Process ----

void PlatExitProcess(int status)
{
    // _exit skips the C runtime's exit handlers and stdio flushing, so both streams are flushed
    // first. Only the low 8 bits of the status reach a parent on Linux, so the mask makes that
    // explicit: a status of 257 exits as 1.
    fflush(stdout);
    fflush(stderr);
    _exit(status & 0xFF);
}

// ---- Rights: a Linux user runs the program with the rights the installation's files give ----

bool PlatIsElevated() { return true; }

// Always reports failure and ignores its arguments. No elevated copy is needed, because
// PlatIsElevated always answers true.
PLATRELAUNCH PlatRelaunchElevated(const char*, int*, PLATREPORTLINE, void*) { return PLAT_RELAUNCH_FAILED; }

bool PlatHandBackReady() { return true; }

// PlatShellOpen returns false when the file does not exist.
bool PlatHandBackOpen(const char* path) { return PlatShellOpen("open", path, SW_SHOWNORMAL); }

bool PlatHandBackLine(const char* line)
{
    // Hand-back lines share standard output with the report. Writing cannot fail as far as the
    // caller sees, so this always returns true.
    PlatReportLine(line);
    return true;
}

// ---- Report and interrupts ----

bool PlatReportAvailable() { return true; }

void PlatReportLine(const char* line)
{
    // A null line prints as an empty line. Flushing after each line lets a reading script see
    // every line as soon as it is written.
    printf("%s\n", line ? line : "");
    fflush(stdout);
}

namespace {
// The only state the handler touches: a flag that is set once and never cleared.
volatile sig_atomic_t g_interrupted = 0;
void OnInterrupt(int) { g_interrupted = 1; }
}  // namespace

void PlatWatchInterrupts()
{
    // The flags stay 0, so SA_RESTART is not set. A blocking call that one of these signals
    // interrupts returns with EINTR instead of resuming.
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Polled by the caller after PlatWatchInterrupts has installed the handler. It stays true for the
// rest of the run.
bool PlatInterrupted() { return g_interrupted != 0; }

// A Linux session's end reaches the program as SIGTERM (PlatWatchInterrupts).
bool PlatBlockShutdown(PLATWINDOW, const char*) { return false; }
// There is nothing to undo, because PlatBlockShutdown never blocks.
void PlatAllowShutdown(PLATWINDOW) {}

// ---- Registry: the file-backed store (posix_registry.cpp) ----

bool PlatRegOpenKey(const char* path, uint32_t access, PLATKEY* key) { return PosixRegOpenKey(path, access, key); }
// Registry calls pass their arguments and results straight through to the file-backed store.
bool PlatRegQueryValue(PLATKEY key, const char* name, char* buffer, uint32_t* size)
{
    return PosixRegQueryValue(key, name, buffer, size);
}
bool PlatRegCreateKey(const char* path, uint32_t access, PLATKEY* key) { return PosixRegCreateKey(path, access, key); }
bool PlatRegSetValue(PLATKEY key, const char* name, const char* text) { return PosixRegSetValue(key, name, text); }
bool PlatRegFlushKey(PLATKEY key) { return PosixRegFlushKey(key); }
void PlatRegCloseKey(PLATKEY key) { PosixRegCloseKey(key); }
bool PlatRegTrusted(const char* path) { return PosixRegTrusted(path); }

// ---- One update at a time: the lock in the store ----

PLATLOCK PlatLockUpdates() { return PosixLockUpdates(); }
// The update lock belongs to the same store, so these calls forward to it as well.
void PlatUnlockUpdates() { PosixUnlockUpdates(); }
bool PlatUpdatesLocked() { return PosixUpdatesLocked(); }
// The Linux wizard's windows are not looked for: the second one says nothing and ends.
bool PlatShowOtherWizard() { return false; }

// ---- File system ----

bool PlatRefuseAllocation(const char*) { return false; }
bool PlatUtcNow(PLATTIME* now) { return PosixUtcNow(now); }

bool PlatGetCurrentDirectory(char* buffer, size_t capacity) { return PosixGetCurrentDirectory(buffer, capacity); }
FILE* PlatOpenFile(const char* path, const char* mode) { return PosixOpenFile(path, mode); }
bool PlatSameFolder(const char* a, const char* b) { return PosixSameFolder(a, b); }
bool PlatCloseFile(FILE* file) { return PosixCloseFile(file); }
PLATFOUND PlatFindPath(const char* path) { return PosixFindPath(path); }
bool PlatSyncFile(FILE* file) { return PosixSyncFile(file); }
bool PlatFreeSpace(const char* path, uint64_t* bytes) { return PosixFreeSpace(path, bytes); }
PLATFOUND PlatFindIn(const char* folder, const char* name) { return PosixFindIn(folder, name); }
bool PlatLinkIn(const char* folder, const char* name) { return PosixLinkIn(folder, name); }
bool PlatOtherNamesIn(const char* folder, const char* name) { return PosixOtherNamesIn(folder, name); }
FILE* PlatOpenIn(const char* folder, const char* name, const char* mode) { return PosixOpenIn(folder, name, mode); }
bool PlatMoveIn(const char* fromFolder, const char* from, const char* toFolder, const char* to, bool replace)
{
    return PosixMoveIn(fromFolder, from, toFolder, to, replace);
}
bool PlatDeleteIn(const char* folder, const char* name) { return PosixDeleteIn(folder, name); }
// Nothing on Linux reports a file as busy, so this is always false.
bool PlatFileBusy() { return false; }
void PlatSleep(uint32_t ms)
{
    // The wait is split into whole seconds and nanoseconds: 1500 ms becomes 1 s and 500,000,000
    // ns. After a signal, nanosleep writes the unslept time back into wait, so the loop sleeps
    // only for what is left. Any error other than EINTR ends the wait early.
    struct timespec wait = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}
bool PlatMakeWritableIn(const char* folder, const char* name) { return PosixMakeWritableIn(folder, name); }
bool PlatCopyPermissionsIn(const char* folder, const char* from, const char* to)
{
    return PosixCopyPermissionsIn(folder, from, to);
}
PLATFILEUSE PlatCheckReplaceableIn(const char* folder, const char* name) { return PosixCheckReplaceableIn(folder, name); }
PLATFIND PlatFindFirst(const char* pattern, char* name, size_t capacity) { return PosixFindFirst(pattern, name, capacity); }
bool PlatFindNext(PLATFIND search, char* name, size_t capacity) { return PosixFindNext(search, name, capacity); }
void PlatFindClose(PLATFIND search) { PosixFindClose(search); }
