// File-system operations on POSIX, shared by the desktop and the headless backends.
#include "platform/platform.h"
#include "platform/posix/posix_fs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <new>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

const char PLAT_PATH_SEP = '/';

bool PosixGetCurrentDirectory(char* buffer, size_t capacity)
{
    if (!buffer || capacity == 0) return false;
    return getcwd(buffer, capacity) != nullptr;
}

namespace {

// Gives the file at path the mode, through a handle on the file itself: never through a link
// at the name, and never to a file with another name elsewhere (a hard link), whose mode
// would change there too.
bool SetOwnMode(const char* path, mode_t mode)
{
    if (!path) return false;
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    const bool set = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && fchmod(fd, mode) == 0;
    close(fd);
    return set;
}

}  // namespace

bool PosixMakeWritable(const char* path)
{
    // Owner read and write, as the Windows program asks for (0x180).
    return SetOwnMode(path, S_IRUSR | S_IWUSR);
}

bool PosixDeleteFile(const char* path)
{
    return unlink(path) == 0;
}

namespace {

// The folder part of path ("." for a bare name, "/" for the root), or false when it does not fit.
bool FolderOf(const char* path, char* folder, size_t capacity)
{
    const char* slash = strrchr(path, '/');
    if (!slash) {
        if (capacity < 2) return false;
        memcpy(folder, ".", 2);
        return true;
    }
    size_t length = static_cast<size_t>(slash - path);
    if (length == 0) length = 1;  // the root
    if (length + 1 > capacity) return false;
    memcpy(folder, path, length);
    folder[length] = '\0';
    return true;
}

}  // namespace

bool PosixSyncFolderOf(const char* path)
{
    char folder[4096];
    if (!path || !FolderOf(path, folder, sizeof folder)) return false;
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

bool PosixSyncFile(FILE* file)
{
    if (!file) return false;
    return fflush(file) == 0 && fsync(fileno(file)) == 0;
}

bool PosixCopyPermissions(const char* from, const char* to)
{
    // The mode of the file itself, never of what a link at its name points to.
    struct stat st;
    if (!from || !to || lstat(from, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return SetOwnMode(to, st.st_mode & 07777);
}

bool PosixFreeSpace(const char* path, uint64_t* bytes)
{
    struct statvfs fs;
    if (!path || !bytes || statvfs(path, &fs) != 0) return false;
    *bytes = static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
    return true;
}

bool PosixRenameFile(const char* from, const char* to, bool syncFolder)
{
    // A move that must not replace an existing file, in one step where the system can
    // (renameat2 with RENAME_NOREPLACE): a process killed half-way through link then unlink
    // would leave the file with two names, which the run then takes for a hard link planted
    // from elsewhere.
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        if (syncFolder) PosixSyncFolderOf(to);
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // Elsewhere link then unlink refuses an existing target atomically; where hard links are
    // not possible either, an existence check.
    if (link(from, to) == 0) {
        if (unlink(from) == 0) {
            if (syncFolder) PosixSyncFolderOf(to);
            return true;
        }
        unlink(to);
        return false;
    }
    if (errno == EEXIST) return false;
    struct stat st;
    if (lstat(to, &st) == 0) return false;
    if (rename(from, to) != 0) return false;
    if (syncFolder) PosixSyncFolderOf(to);
    return true;
}

PLATFILEUSE PosixCheckReplaceable(const char* path)
{
    struct stat st;
    if (!path || stat(path, &st) != 0) return (errno == ENOENT || errno == ENOTDIR) ? PLAT_FILE_ABSENT : PLAT_FILE_IN_USE;
    if (!S_ISREG(st.st_mode)) return PLAT_FILE_IN_USE;
    // The file is replaced by a move within its folder: the folder must take new names.
    char folder[4096];
    const char* slash = strrchr(path, '/');
    if (slash) {
        size_t length = static_cast<size_t>(slash - path);
        if (length + 1 > sizeof folder) return PLAT_FILE_IN_USE;
        memcpy(folder, path, length);
        folder[length > 0 ? length : 1] = '\0';
        if (length == 0) folder[0] = '/';
    } else {
        memcpy(folder, ".", 2);
    }
    if (access(folder, W_OK | X_OK) != 0) return PLAT_FILE_IN_USE;
    // The file itself opens for writing, unless only its permission stands in the way, which
    // the run changes (a read-only file of the user's own).
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return PLAT_FILE_FREE;
    }
    if (errno == EACCES && st.st_uid == geteuid()) return PLAT_FILE_FREE;
    return PLAT_FILE_IN_USE;
}

PLATFOUND PosixFindPath(const char* path)
{
    struct stat st;
    if (!path) return PLAT_FOUND_UNKNOWN;
    if (lstat(path, &st) == 0) return PLAT_FOUND_YES;
    return (errno == ENOENT || errno == ENOTDIR) ? PLAT_FOUND_NO : PLAT_FOUND_UNKNOWN;
}

bool PosixReplaceFile(const char* from, const char* to, bool syncFolder)
{
    if (rename(from, to) != 0) return false;
    if (syncFolder) PosixSyncFolderOf(to);
    return true;
}

namespace {

struct FINDSTATE {
    DIR* dir;
    char pattern[256];
    char folder[1024];
};

bool NextMatch(FINDSTATE* state, char* name, size_t capacity)
{
    for (;;) {
        struct dirent* entry = readdir(state->dir);
        if (!entry) return false;
        if (fnmatch(state->pattern, entry->d_name, FNM_PERIOD) != 0) continue;
        char full[2048];
        int n = snprintf(full, sizeof full, "%s/%s", state->folder, entry->d_name);
        if (n < 0 || static_cast<size_t>(n) >= sizeof full) continue;
        struct stat st;
        if (stat(full, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        size_t len = strlen(entry->d_name);
        if (len + 1 > capacity) continue;  // a name that does not fit is not handed out cut
        memcpy(name, entry->d_name, len + 1);
        return true;
    }
}

}  // namespace

PLATFIND PosixFindFirst(const char* pattern, char* name, size_t capacity)
{
    if (!pattern || !name || capacity == 0) return nullptr;
    const char* slash = strrchr(pattern, '/');
    FINDSTATE* state = new (std::nothrow) FINDSTATE();
    if (!state) return nullptr;
    const char* file = slash ? slash + 1 : pattern;
    size_t folderLen = slash ? static_cast<size_t>(slash - pattern) : 0;
    if (strlen(file) >= sizeof state->pattern || folderLen + 2 > sizeof state->folder) {
        delete state;
        return nullptr;
    }
    memcpy(state->pattern, file, strlen(file) + 1);
    if (slash) {
        memcpy(state->folder, pattern, folderLen);
        state->folder[folderLen] = '\0';
        if (folderLen == 0) memcpy(state->folder, "/", 2);
    } else {
        memcpy(state->folder, ".", 2);
    }
    state->dir = opendir(state->folder);
    if (!state->dir) {
        delete state;
        return nullptr;
    }
    if (!NextMatch(state, name, capacity)) {
        closedir(state->dir);
        delete state;
        return nullptr;
    }
    return state;
}

bool PosixFindNext(PLATFIND search, char* name, size_t capacity)
{
    if (!search || !name || capacity == 0) return false;
    return NextMatch(static_cast<FINDSTATE*>(search), name, capacity);
}

void PosixFindClose(PLATFIND search)
{
    if (!search) return;
    FINDSTATE* state = static_cast<FINDSTATE*>(search);
    closedir(state->dir);
    delete state;
}

bool PosixCloseFile(FILE* file)
{
    if (!file) return false;
    bool flushed = fflush(file) == 0;
    bool failed = ferror(file) != 0;
    return (fclose(file) == 0) && flushed && !failed;
}

FILE* PosixOpenFile(const char* path, const char* mode)
{
    if (!path || !mode) return nullptr;
    const bool create = strcmp(mode, "w+x") == 0, read = strcmp(mode, "rx") == 0;
    if (!create && !read) return fopen(path, mode);
    // O_EXCL with O_CREAT fails on any name that exists, a link to nothing included;
    // O_NOFOLLOW fails on a link at the name.
    const int fd = create ? open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)
                          : open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0) return nullptr;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, create ? "w+" : "r");
    if (!file) close(fd);
    return file;
}

bool PosixSameFolder(const char* a, const char* b)
{
    struct stat x, y;
    return a && b && stat(a, &x) == 0 && stat(b, &y) == 0 && S_ISDIR(x.st_mode) && S_ISDIR(y.st_mode) &&
           x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool PosixIsLink(const char* path)
{
    struct stat st;
    return path && lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

bool PosixHasOtherNames(const char* path)
{
    struct stat st;
    return path && lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
}
