// The working folder of a fuzz target whose code works in the current directory: a fresh
// temporary folder, made the current directory before libFuzzer reads anything. The
// corpus folders named on the command line are made absolute first, so that names given
// relative to where the target was started still find them.
#ifndef KV_FUZZ_WORKFOLDER_H
#define KV_FUZZ_WORKFOLDER_H

#include "support/tempdir.h"

#include <climits>
#include <cstdlib>
#include <cstring>

inline void EnterWorkFolder(int* argc, char*** argv)
{
    for (int i = 1; argc && argv && i < *argc; ++i) {
        char* arg = (*argv)[i];
        if (!arg || arg[0] == '-' || arg[0] == '/') continue;
        char* absolute = realpath(arg, nullptr);  // kept for the process's life, as argv is
        if (absolute) (*argv)[i] = absolute;
    }
    static TEMPDIR* folder = new TEMPDIR();  // the current directory from here on
    (void)folder;
}

#endif
