// What the relaunch hands its copy, as pure functions over memory for narrow and wide text:
// the copy's command line, the marker naming the file the copy hands its report back through,
// and the folder the copy starts in.
//
// The command line is built so that the Windows rules of splitting one (CommandLineToArgvW,
// and the C runtime's) give back exactly the arguments it was built from.
// An argument with no space, tab, line break or quote, and not empty, is written as it is.
// Any other is put in quotes; inside them a quote is written as \" and the backslashes
// before a quote, or before the closing quote, are doubled; other backslashes stay single.
#ifndef KV_ARGUMENTS_H
#define KV_ARGUMENTS_H

#include <cstddef>
#include <cstdint>

template <class C>
bool ArgumentNeedsQuotes(const C* argument)
{
    if (!argument[0]) return true;
    for (const C* p = argument; *p; ++p)
        if (*p == C(' ') || *p == C('\t') || *p == C('\n') || *p == C('\v') || *p == C('"')) return true;
    return false;
}

// Appends the argument to the line in out (size characters with its zero; *used characters so
// far), after a space when the line is not empty. False, with out as it was, when it does not
// fit.
template <class C>
bool AppendArgument(C* out, size_t size, size_t* used, const C* argument)
{
    if (!out || !used || !argument || *used >= size) return false;
    size_t at = *used;
    auto put = [&](C c) {
        if (at + 1 >= size) return false;
        out[at++] = c;
        return true;
    };
    bool fits = at == 0 || put(C(' '));
    const bool quoted = ArgumentNeedsQuotes(argument);
    if (fits && quoted) fits = put(C('"'));
    for (const C* p = argument; fits && *p; ++p) {
        size_t backslashes = 0;
        while (*p == C('\\')) {
            ++backslashes;
            ++p;
        }
        // Backslashes before a quote, or at the end of a quoted argument, are doubled.
        const bool doubled = quoted && (*p == C('"') || *p == C('\0'));
        for (size_t k = 0; fits && k < backslashes * (doubled ? 2 : 1); ++k) fits = put(C('\\'));
        if (!*p) break;
        if (quoted && *p == C('"')) fits = fits && put(C('\\'));
        fits = fits && put(*p);
    }
    if (fits && quoted) fits = put(C('"'));
    if (!fits) {
        out[*used] = C('\0');
        return false;
    }
    out[at] = C('\0');
    *used = at;
    return true;
}

// The hand-back file's identity: the volume's serial number and the file's index on it, which
// no other file has while it exists.
struct HANDBACKID {
    uint32_t volume;
    uint64_t index;
};

// The marker argument "SWITCH=VVVVVVVV-IIIIIIIIIIIIIIII:PATH": the identity in fixed-width
// hexadecimal, then the file's path. False, with out empty, when it does not fit.
template <class C>
bool WriteHandBackMarker(C* out, size_t size, const C* switchName, HANDBACKID id, const C* path)
{
    if (!out || size == 0) return false;
    size_t at = 0;
    auto put = [&](C c) {
        if (at + 1 >= size) return false;
        out[at++] = c;
        return true;
    };
    auto hex = [&](uint64_t value, int digits) {
        bool fits = true;
        for (int d = digits - 1; fits && d >= 0; --d) fits = put(C("0123456789abcdef"[(value >> (4 * d)) & 15]));
        return fits;
    };
    bool fits = true;
    for (const C* p = switchName; fits && *p; ++p) fits = put(*p);
    fits = fits && put(C('=')) && hex(id.volume, 8) && put(C('-')) && hex(id.index, 16) && put(C(':'));
    for (const C* p = path; fits && *p; ++p) fits = put(*p);
    out[fits ? at : 0] = C('\0');
    return fits;
}

// Reads such a marker: its identity, and *path pointing into argument at the file's path.
// False for anything else, a marker without a path among them.
template <class C>
bool ReadHandBackMarker(const C* argument, const C* switchName, HANDBACKID* id, const C** path)
{
    const C* p = argument;
    for (const C* s = switchName; *s; ++s, ++p)
        if (*p != *s) return false;
    if (*p++ != C('=')) return false;
    auto hex = [&](int digits, uint64_t* value) {
        *value = 0;
        for (int d = 0; d < digits; ++d, ++p) {
            const C c = *p;
            const int v = c >= C('0') && c <= C('9') ? c - C('0') : c >= C('a') && c <= C('f') ? c - C('a') + 10 : -1;
            if (v < 0) return false;
            *value = *value * 16 + static_cast<uint64_t>(v);
        }
        return true;
    };
    uint64_t volume = 0, index = 0;
    if (!hex(8, &volume) || *p++ != C('-') || !hex(16, &index) || *p++ != C(':') || !*p) return false;
    id->volume = static_cast<uint32_t>(volume);
    id->index = index;
    *path = p;
    return true;
}

// The folder a final path (what the system names a folder by once every drive letter made
// with SUBST or mapped to a network share is resolved) stands for, as a program's current
// folder can be given: "\\?\C:\x" is "C:\x", "\\?\UNC\server\share\x" is "\\server\share\x".
// False for any other form (a volume without a drive letter) and when out is too small.
template <class C>
bool FolderFromFinalPath(const C* finalPath, C* out, size_t size)
{
    auto starts = [](const C* text, const char* head) {
        for (; *head; ++head, ++text)
            if (*text != C(*head)) return false;
        return true;
    };
    auto letter = [](C c) { return (c >= C('A') && c <= C('Z')) || (c >= C('a') && c <= C('z')); };
    if (!finalPath || !out || size == 0) return false;
    out[0] = C('\0');
    size_t at = 0;
    auto put = [&](C c) {
        if (at + 1 >= size) return false;
        out[at++] = c;
        return true;
    };
    const C* rest = nullptr;
    bool fits = true;
    if (starts(finalPath, "\\\\?\\UNC\\") && finalPath[8] && finalPath[8] != C('\\')) {
        rest = finalPath + 7;  // "\\server\share\x" from its second backslash
        fits = put(C('\\'));
    } else if (starts(finalPath, "\\\\?\\") && letter(finalPath[4]) && finalPath[5] == C(':') &&
               finalPath[6] == C('\\')) {
        rest = finalPath + 4;
    } else {
        return false;
    }
    for (const C* p = rest; fits && *p; ++p) fits = put(*p);
    out[fits ? at : 0] = C('\0');
    return fits;
}

#endif
