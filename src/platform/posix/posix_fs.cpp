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
#include <ctime>
#include <unistd.h>

const char PLAT_PATH_SEP = '/';

bool PosixGetCurrentDirectory(char* buffer, size_t capacity)
{
    if (!buffer || capacity == 0) return false;
    return getcwd(buffer, capacity) != nullptr;
}

bool PosixSyncFile(FILE* file)
{
    if (!file) return false;
    return fflush(file) == 0 && fsync(fileno(file)) == 0;
}

bool PosixFreeSpace(const char* path, uint64_t* bytes)
{
    struct statvfs fs;
    if (!path || !bytes || statvfs(path, &fs) != 0) return false;
    *bytes = static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
    return true;
}

PLATFOUND PosixFindPath(const char* path)
{
    struct stat st;
    if (!path) return PLAT_FOUND_UNKNOWN;
    if (lstat(path, &st) == 0) return PLAT_FOUND_YES;
    return (errno == ENOENT || errno == ENOTDIR) ? PLAT_FOUND_NO : PLAT_FOUND_UNKNOWN;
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
    return fopen(path, mode);
}

bool PosixSameFolder(const char* a, const char* b)
{
    struct stat x, y;
    return a && b && stat(a, &x) == 0 && stat(b, &y) == 0 && S_ISDIR(x.st_mode) && S_ISDIR(y.st_mode) &&
           x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}


// ---- Names inside a folder, reached without links ----

namespace {

// Where a name inside a folder was reached: a handle on the folder that holds its last part,
// and that part. The handle is the walk's own and closed by its end.
struct WALKED {
    int dir = -1;
    char leaf[256] = "";
    bool linkOnWay = false;  // a link stood at a folder on the way
    bool absent = false;     // a folder on the way does not exist (or is not a folder)
    ~WALKED()
    {
        if (dir >= 0) close(dir);
    }
};

// Opens folder as given, then each folder of name below it from its parent with O_NOFOLLOW,
// so that no link on the way is followed; a part "." or ".." is refused (it would leave the
// way down).
bool Walk(const char* folder, const char* name, WALKED* walked)
{
    if (!folder || !name) return false;
    walked->dir = open(folder[0] ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (walked->dir < 0) {
        walked->absent = errno == ENOENT || errno == ENOTDIR;
        return false;
    }
    const char* part = name;
    for (;;) {
        while (*part == '/') ++part;
        const char* end = part;
        while (*end && *end != '/') ++end;
        const size_t length = static_cast<size_t>(end - part);
        if (length == 0 || length >= sizeof walked->leaf) return false;
        memcpy(walked->leaf, part, length);
        walked->leaf[length] = '\0';
        if (strcmp(walked->leaf, ".") == 0 || strcmp(walked->leaf, "..") == 0) return false;
        const char* next = end;
        while (*next == '/') ++next;
        if (!*next) return true;
        const int sub = openat(walked->dir, walked->leaf, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            struct stat st;
            if (fstatat(walked->dir, walked->leaf, &st, AT_SYMLINK_NOFOLLOW) == 0)
                walked->linkOnWay = S_ISLNK(st.st_mode);
            walked->absent = !walked->linkOnWay && (errno == ENOENT || errno == ENOTDIR);
            walked->leaf[0] = '\0';
            return false;
        }
        close(walked->dir);
        walked->dir = sub;
        part = next;
    }
}

// Opens the plain file at the name itself, never through a link and never one with another
// name elsewhere, for a change of its mode.
int OpenOwnFile(const WALKED& walked)
{
    const int fd = openat(walked.dir, walked.leaf, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SetOwnMode(const char* folder, const char* name, mode_t mode)
{
    WALKED walked;
    if (!Walk(folder, name, &walked)) return false;
    const int fd = OpenOwnFile(walked);
    if (fd < 0) return false;
    const bool set = fchmod(fd, mode) == 0;
    close(fd);
    return set;
}

bool PlainFileAt(int dir, const char* leaf)
{
    struct stat st;
    return fstatat(dir, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

PLATFOUND PosixFindIn(const char* folder, const char* name)
{
    WALKED walked;
    if (!Walk(folder, name, &walked)) return walked.absent ? PLAT_FOUND_NO : PLAT_FOUND_UNKNOWN;
    struct stat st;
    if (fstatat(walked.dir, walked.leaf, &st, AT_SYMLINK_NOFOLLOW) == 0) return PLAT_FOUND_YES;
    return (errno == ENOENT || errno == ENOTDIR) ? PLAT_FOUND_NO : PLAT_FOUND_UNKNOWN;
}

bool PosixLinkIn(const char* folder, const char* name)
{
    WALKED walked;
    if (!Walk(folder, name, &walked)) return walked.linkOnWay;
    struct stat st;
    return fstatat(walked.dir, walked.leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

bool PosixOtherNamesIn(const char* folder, const char* name)
{
    WALKED walked;
    struct stat st;
    return Walk(folder, name, &walked) && fstatat(walked.dir, walked.leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode) && st.st_nlink > 1;
}

FILE* PosixOpenIn(const char* folder, const char* name, const char* mode)
{
    if (!mode) return nullptr;
    const bool create = strcmp(mode, "w+x") == 0;
    if (!create && strcmp(mode, "rx") != 0) return nullptr;
    WALKED walked;
    if (!Walk(folder, name, &walked)) return nullptr;
    // O_EXCL with O_CREAT fails on any name that exists, a link to nothing included;
    // O_NOFOLLOW fails on a link at the name.
    const int fd = create ? openat(walked.dir, walked.leaf, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)
                          : openat(walked.dir, walked.leaf, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (!create && fcntl(fd, F_SETFL, 0) != 0)) {
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, create ? "w+" : "r");
    if (!file) close(fd);
    return file;
}

bool PosixMoveIn(const char* fromFolder, const char* from, const char* toFolder, const char* to, bool replace,
                 bool syncFolder)
{
    WALKED source, target;
    if (!Walk(fromFolder, from, &source) || !Walk(toFolder, to, &target)) return false;
    if (!PlainFileAt(source.dir, source.leaf)) return false;
    bool moved = false;
    if (replace) {
        moved = renameat(source.dir, source.leaf, target.dir, target.leaf) == 0;
    } else {
        // One step that refuses an existing target (renameat2 with RENAME_NOREPLACE): a
        // process killed half-way through link then unlink would leave the file with two
        // names, which the run then takes for a hard link planted from elsewhere. Where the
        // file system cannot, link then unlink refuses an existing target all the same.
#ifdef RENAME_NOREPLACE
        moved = renameat2(source.dir, source.leaf, target.dir, target.leaf, RENAME_NOREPLACE) == 0;
        if (!moved && errno != EINVAL && errno != ENOSYS) return false;
#endif
        if (!moved && linkat(source.dir, source.leaf, target.dir, target.leaf, 0) == 0) {
            moved = unlinkat(source.dir, source.leaf, 0) == 0;
            if (!moved) unlinkat(target.dir, target.leaf, 0);
        }
    }
    if (!moved) return false;
    // What stood at the name when it was looked at may have been swapped since for a link, by
    // whoever can write the folder it came from: a link is never left in its place.
    if (!PlainFileAt(target.dir, target.leaf)) {
        renameat(target.dir, target.leaf, source.dir, source.leaf);
        return false;
    }
    if (syncFolder) {
        fsync(target.dir);
        if (fromFolder != toFolder) fsync(source.dir);
    }
    return true;
}

bool PosixDeleteIn(const char* folder, const char* name)
{
    WALKED walked;
    return Walk(folder, name, &walked) && unlinkat(walked.dir, walked.leaf, 0) == 0;
}

bool PosixMakeWritableIn(const char* folder, const char* name)
{
    // Owner read and write, as the Windows program asks for (0x180).
    return SetOwnMode(folder, name, S_IRUSR | S_IWUSR);
}

bool PosixCopyPermissionsIn(const char* folder, const char* from, const char* to)
{
    WALKED walked;
    if (!Walk(folder, from, &walked)) return false;
    const int fd = OpenOwnFile(walked);
    if (fd < 0) return false;
    struct stat st;
    const bool read = fstat(fd, &st) == 0;
    close(fd);
    return read && SetOwnMode(folder, to, st.st_mode & 07777);
}

PLATFILEUSE PosixCheckReplaceableIn(const char* folder, const char* name)
{
    WALKED walked;
    if (!Walk(folder, name, &walked)) return walked.absent ? PLAT_FILE_ABSENT : PLAT_FILE_IN_USE;
    struct stat st;
    if (fstatat(walked.dir, walked.leaf, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return (errno == ENOENT || errno == ENOTDIR) ? PLAT_FILE_ABSENT : PLAT_FILE_IN_USE;
    if (!S_ISREG(st.st_mode)) return PLAT_FILE_IN_USE;
    // The file is replaced by a move within its folder: the folder must take new names.
    if (faccessat(walked.dir, ".", W_OK | X_OK, 0) != 0) return PLAT_FILE_IN_USE;
    // The file itself opens for writing, unless only its permission stands in the way, which
    // the run changes (a read-only file of the user's own).
    const int fd = openat(walked.dir, walked.leaf, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        close(fd);
        return PLAT_FILE_FREE;
    }
    if (errno == EACCES && st.st_uid == geteuid()) return PLAT_FILE_FREE;
    return PLAT_FILE_IN_USE;
}

bool PosixUtcNow(PLATTIME* now)
{
    struct timespec ts;
    struct tm utc;
    if (!now || clock_gettime(CLOCK_REALTIME, &ts) != 0 || !gmtime_r(&ts.tv_sec, &utc)) return false;
    *now = PLATTIME{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
    return true;
}
