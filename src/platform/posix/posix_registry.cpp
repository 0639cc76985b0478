// The registry on Linux, in the file system: each key a folder, each value a file holding the
// value's bytes, under $KVUPDATE_REGISTRY, or else $XDG_CONFIG_HOME/kvupdate/registry, or
// ~/.config/kvupdate/registry. Shared by the desktop backend and, when a test asks for it,
// the headless one.
#include "platform/posix/posix_registry.h"
#include "platform/posix/posix_fs.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum { STORE_PATH_SIZE = 4096 };

struct DESKTOPKEY {
    char folder[STORE_PATH_SIZE];
};

// Appends text to the path; false when it does not fit (nothing is ever cut).
bool Append(char* path, const char* text, size_t length)
{
    size_t used = strlen(path);
    if (used + length + 1 > STORE_PATH_SIZE) return false;
    memcpy(path + used, text, length);
    path[used + length] = '\0';
    return true;
}

bool Append(char* path, const char* text)
{
    return Append(path, text, strlen(text));
}

bool StoreRoot(char* root)
{
    root[0] = '\0';
    const char* store = getenv("KVUPDATE_REGISTRY");
    if (store && *store) return Append(root, store);
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && *config) return Append(root, config) && Append(root, "/kvupdate/registry");
    const char* home = getenv("HOME");
    return Append(root, home && *home ? home : ".") && Append(root, "/.config/kvupdate/registry");
}

// "Software\Brightfold Ltd\Kickvale 99-00" becomes <root>/Software/Brightfold Ltd/Kickvale 99-00.
// Parts that could leave the store ("." or "..", or holding '/') are refused.
bool KeyFolder(const char* path, char* folder)
{
    if (!path || !StoreRoot(folder)) return false;
    const char* part = path;
    for (const char* p = path;; ++p) {
        if (*p != '\\' && *p != '\0') {
            if (*p == '/') return false;
            continue;
        }
        size_t length = static_cast<size_t>(p - part);
        if (length > 0) {
            if ((length == 1 && part[0] == '.') || (length == 2 && part[0] == '.' && part[1] == '.')) return false;
            if (!Append(folder, "/") || !Append(folder, part, length)) return false;
        }
        if (*p == '\0') return true;
        part = p + 1;
    }
}

bool ValueFile(PLATKEY key, const char* name, char* file, const char* suffix = "")
{
    if (!key || !name || !*name || strchr(name, '/') || !strcmp(name, ".") || !strcmp(name, "..")) return false;
    file[0] = '\0';
    return Append(file, static_cast<DESKTOPKEY*>(key)->folder) && Append(file, "/") && Append(file, name) &&
           Append(file, suffix);
}

bool IsFolder(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolders(const char* path)
{
    char prefix[STORE_PATH_SIZE];
    size_t length = strlen(path);
    for (size_t i = 1; i <= length; ++i) {
        if (i < length && path[i] != '/') continue;
        memcpy(prefix, path, i);
        prefix[i] = '\0';
        if (mkdir(prefix, 0755) != 0 && errno != EEXIST) return false;
    }
    return IsFolder(path);
}

PLATKEY NewKey(const char* folder)
{
    DESKTOPKEY* key = new (std::nothrow) DESKTOPKEY;
    if (!key) return nullptr;
    memcpy(key->folder, folder, strlen(folder) + 1);
    return key;
}

}  // namespace

bool PosixRegOpenKey(const char* path, uint32_t rights, PLATKEY* key)
{
    char folder[STORE_PATH_SIZE];
    if (!key || !KeyFolder(path, folder) || !IsFolder(folder)) return false;
    // Reading values needs the folder readable; setting them, writable.
    int mode = X_OK;
    if (rights & KEY_QUERY_VALUE) mode |= R_OK;
    if (rights & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) mode |= W_OK;
    if (access(folder, mode) != 0) return false;
    *key = NewKey(folder);
    return *key != nullptr;
}

bool PosixRegQueryValue(PLATKEY key, const char* name, char* buffer, uint32_t* size)
{
    char file[STORE_PATH_SIZE];
    if (!size || !buffer || !ValueFile(key, name, file)) return false;
    FILE* f = fopen(file, "rb");
    if (!f) return false;
    size_t capacity = *size;
    size_t n = fread(buffer, 1, capacity, f);
    bool more = fgetc(f) != EOF;
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed || more) return false;  // does not fit
    *size = static_cast<uint32_t>(n);
    return true;
}

bool PosixRegCreateKey(const char* path, uint32_t, PLATKEY* key)
{
    char folder[STORE_PATH_SIZE];
    if (!key || !KeyFolder(path, folder) || !MakeFolders(folder)) return false;
    *key = NewKey(folder);
    return *key != nullptr;
}

bool PosixRegSetValue(PLATKEY key, const char* name, const char* text)
{
    char file[STORE_PATH_SIZE], temporary[STORE_PATH_SIZE];
    if (!text || !ValueFile(key, name, file) || !ValueFile(key, name, temporary, ".new")) return false;
    // Written beside the value and moved onto it, so a failed write never leaves half a value.
    // The value's data reaches the disk before the move, and the move itself after it.
    FILE* f = fopen(temporary, "wb");
    if (!f) return false;
    size_t len = strlen(text) + 1;
    bool written = fwrite(text, 1, len, f) == len && PosixSyncFile(f);
    if (!PosixCloseFile(f) || !written || rename(temporary, file) != 0) {
        unlink(temporary);
        return false;
    }
    const int folder = open(static_cast<DESKTOPKEY*>(key)->folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    const bool synced = fsync(folder) == 0;
    close(folder);
    return synced;
}

// Every value was synced as it was set.
bool PosixRegFlushKey(PLATKEY key) { return key != nullptr; }

void PosixRegCloseKey(PLATKEY key)
{
    delete static_cast<DESKTOPKEY*>(key);
}


namespace {

// Owned by root, no link, and written by nobody but its owner.
bool RootsOwn(const char* path)
{
    struct stat st;
    return lstat(path, &st) == 0 && !S_ISLNK(st.st_mode) && st.st_uid == 0 && (st.st_mode & 022) == 0;
}

int g_lockFile = -1;

// Opens (creating when absent) the lock file in the store's folder; -1 when it cannot.
int OpenLockFile()
{
    char root[STORE_PATH_SIZE], file[STORE_PATH_SIZE];
    if (!StoreRoot(root) || !MakeFolders(root)) return -1;
    file[0] = '\0';
    if (!Append(file, root) || !Append(file, "/kvupdate.lock")) return -1;
    return open(file, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
}

}  // namespace

bool PosixRegTrusted(const char* path)
{
    if (geteuid() != 0) return true;
    char root[STORE_PATH_SIZE], folder[STORE_PATH_SIZE];
    if (!StoreRoot(root) || !KeyFolder(path, folder)) return false;
    if (!RootsOwn(root)) return false;
    // Every folder from the store's own down to the key's.
    const size_t rootLength = strlen(root);
    for (size_t i = rootLength + 1; i <= strlen(folder); ++i) {
        if (folder[i] != '/' && folder[i] != '\0') continue;
        char prefix[STORE_PATH_SIZE];
        memcpy(prefix, folder, i);
        prefix[i] = '\0';
        struct stat st;
        if (lstat(prefix, &st) != 0) return errno == ENOENT;  // nothing below: nothing to trust
        if (!RootsOwn(prefix)) return false;
    }
    // And every value in the key.
    DIR* dir = opendir(folder);
    if (!dir) return errno == ENOENT;
    bool trusted = true;
    while (struct dirent* entry = readdir(dir)) {
        if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
        char file[STORE_PATH_SIZE];
        file[0] = '\0';
        if (!Append(file, folder) || !Append(file, "/") || !Append(file, entry->d_name) || !RootsOwn(file)) {
            trusted = false;
            break;
        }
    }
    closedir(dir);
    return trusted;
}

PLATLOCK PosixLockUpdates()
{
    if (g_lockFile >= 0) return PLAT_LOCK_HELD;
    const int file = OpenLockFile();
    if (file < 0) return PLAT_LOCK_FAILED;
    if (flock(file, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        close(file);
        return busy ? PLAT_LOCK_BUSY : PLAT_LOCK_FAILED;
    }
    g_lockFile = file;
    return PLAT_LOCK_HELD;
}

void PosixUnlockUpdates()
{
    if (g_lockFile < 0) return;
    close(g_lockFile);  // closing the last descriptor drops the lock
    g_lockFile = -1;
}

bool PosixUpdatesLocked()
{
    if (g_lockFile >= 0) return false;  // this process holds it
    const int file = OpenLockFile();
    if (file < 0) return false;
    const bool locked = flock(file, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(file);
    return locked;
}
