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
#include <new>
#include <sys/stat.h>
#include <unistd.h>

// ---- Process ----

void PlatExitProcess(int status)
{
    fflush(stdout);
    fflush(stderr);
    _exit(status & 0xFF);
}

// ---- Rights: a Linux user runs the program with the rights the installation's files give ----

bool PlatIsElevated() { return true; }

PLATRELAUNCH PlatRelaunchElevated(const char*, int*, PLATREPORTLINE, void*) { return PLAT_RELAUNCH_FAILED; }

bool PlatHandBackOpen(const char* path) { return PlatShellOpen("open", path, SW_SHOWNORMAL); }

bool PlatHandBackLine(const char* line)
{
    PlatReportLine(line);
    return true;
}

// ---- Report and interrupts ----

bool PlatReportAvailable() { return true; }

void PlatReportLine(const char* line)
{
    printf("%s\n", line ? line : "");
    fflush(stdout);
}

namespace {
volatile sig_atomic_t g_interrupted = 0;
void OnInterrupt(int) { g_interrupted = 1; }
}  // namespace

void PlatWatchInterrupts()
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool PlatInterrupted() { return g_interrupted != 0; }

// ---- Registry: the file-backed store (posix_registry.cpp) ----

bool PlatRegOpenKey(const char* path, uint32_t access, PLATKEY* key) { return PosixRegOpenKey(path, access, key); }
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
void PlatUnlockUpdates() { PosixUnlockUpdates(); }
bool PlatUpdatesLocked() { return PosixUpdatesLocked(); }
// The Linux wizard's windows are not looked for: the second one says nothing and ends.
bool PlatShowOtherWizard() { return false; }

// ---- File system ----

bool PlatGetCurrentDirectory(char* buffer, size_t capacity) { return PosixGetCurrentDirectory(buffer, capacity); }
FILE* PlatOpenFile(const char* path, const char* mode) { return PosixOpenFile(path, mode); }
bool PlatSameFolder(const char* a, const char* b) { return PosixSameFolder(a, b); }
bool PlatIsLink(const char* path) { return PosixIsLink(path); }
bool PlatHasOtherNames(const char* path) { return PosixHasOtherNames(path); }
bool PlatCloseFile(FILE* file) { return PosixCloseFile(file); }
bool PlatMakeWritable(const char* path) { return PosixMakeWritable(path); }
bool PlatDeleteFile(const char* path) { return PosixDeleteFile(path); }
bool PlatRenameFile(const char* from, const char* to) { return PosixRenameFile(from, to); }
bool PlatReplaceFile(const char* from, const char* to) { return PosixReplaceFile(from, to); }
PLATFILEUSE PlatCheckReplaceable(const char* path) { return PosixCheckReplaceable(path); }
PLATFOUND PlatFindPath(const char* path) { return PosixFindPath(path); }
bool PlatSyncFile(FILE* file) { return PosixSyncFile(file); }
bool PlatCopyPermissions(const char* from, const char* to) { return PosixCopyPermissions(from, to); }
bool PlatFreeSpace(const char* path, uint64_t* bytes) { return PosixFreeSpace(path, bytes); }
PLATFIND PlatFindFirst(const char* pattern, char* name, size_t capacity) { return PosixFindFirst(pattern, name, capacity); }
bool PlatFindNext(PLATFIND search, char* name, size_t capacity) { return PosixFindNext(search, name, capacity); }
void PlatFindClose(PLATFIND search) { PosixFindClose(search); }
