// A command line built from arguments so that the Windows rules of splitting one
// (CommandLineToArgvW, and the C runtime's) give back exactly those arguments: the relaunch
// builds its copy's line with it. Pure functions over memory, for narrow and wide text.
//
// An argument with no space, tab, line break or quote, and not empty, is written as it is.
// Any other is put in quotes; inside them a quote is written as \" and the backslashes
// before a quote, or before the closing quote, are doubled; other backslashes stay single.
#ifndef KV_ARGUMENTS_H
#define KV_ARGUMENTS_H

#include <cstddef>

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

#endif
