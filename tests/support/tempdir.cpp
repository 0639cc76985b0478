/*
 * Makes a fresh folder under TMPDIR (or /tmp when that is unset or empty) and makes it the current
 * directory for the object's life. On destruction it returns to the previous directory and deletes
 * the whole tree. Small whole-file write, read and existence helpers follow.
 */
#include "support/tempdir.h"

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    // Owner permissions are restored first so entries inside a read-only folder can still be
    // removed; FTW_DEPTH hands over children before their folder.
    chmod(path, 0700);
    return remove(path);
}
}  // namespace

TEMPDIR::TEMPDIR()
{
    char cwd[4096];
    // If getcwd fails, previous stays empty and the destructor does not change directory.
    if (getcwd(cwd, sizeof cwd)) previous = cwd;
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kvtest-XXXXXX";
    if (mkdtemp(&pattern[0])) {
        path = pattern;
        // When chdir fails, path is cleared, so Path() is empty and the destructor removes
        // nothing.
        if (chdir(path.c_str()) != 0) path.clear();
    }
}

TEMPDIR::~TEMPDIR()
{
    // The folder is left before it is removed, so the process does not sit in a deleted directory.
    if (!previous.empty() && chdir(previous.c_str()) != 0) {
        // Nothing more can be done; the folder is still removed below.
    }
    if (!path.empty()) nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool WriteFileBytes(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is checked as well, since buffered bytes can still fail to reach the file when it
    // closes.
    return (fclose(f) == 0) && ok;
}

bool ReadFileBytes(const std::string& path, std::string* bytes)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string data;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
    bool ok = !ferror(f);
    fclose(f);
    // On a read error *bytes is left untouched; a null bytes only tests that the file reads.
    if (ok && bytes) *bytes = data;
    return ok;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
