/*
 * Each helper formats with snprintf and checks through Fits that the whole text fit. A cut-off
 * result is still zero-terminated when size is not 0, but the call returns false.
 */
#include "base/text.h"
#include "platform/platform.h"

#include <cstdio>

namespace {

// What snprintf wrote fits when it is shorter than the buffer (the zero takes the last byte).
bool Fits(int written, size_t size) { return written >= 0 && static_cast<size_t>(written) < size; }

// Only A to Z are lowered; every other byte compares as it is.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool JoinText(char* out, size_t size, const char* a, const char* b, const char* c, const char* d)
{
    // With size 8, "C:\KV" and "abc" make 8 characters: written is 8, not below 8, so the result
    // is false and out holds "C:\KVab".
    return Fits(snprintf(out, size, "%s%s%s%s", a, b, c, d), size);
}

bool CopyText(char* out, size_t size, const char* text) { return Fits(snprintf(out, size, "%s", text), size); }

bool JoinPath(char* out, size_t size, const char* folder, const char* name)
{
    return Fits(snprintf(out, size, "%s%c%s", folder, PLAT_PATH_SEP, name), size);
}

bool JoinPath(char* out, size_t size, const char* folder, const char* subfolder, const char* name)
{
    return Fits(snprintf(out, size, "%s%c%s%c%s", folder, PLAT_PATH_SEP, subfolder, PLAT_PATH_SEP, name), size);
}

bool SameIgnoringCase(const char* a, const char* b)
{
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (LowerAscii(*a) != LowerAscii(*b)) return false;
    // Equal only when both end together: "abc" against "ab" stops with 'c' facing the zero and
    // fails.
    return *a == *b;
}
