// The working folder of a fuzz target whose code works in the current directory: a fresh
// temporary folder, made the current directory before libFuzzer reads anything, and gone when
// the run ends. The corpus folders named on the command line are made absolute first, so that
// names given relative to where the target was started still find them.
#ifndef KV_FUZZ_WORKFOLDER_H
#define KV_FUZZ_WORKFOLDER_H

#include "support/tempdir.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

inline void EnterWorkFolder(int* argc, char*** argv)
{
    bool jobs = false;
    for (int i = 1; argc && argv && i < *argc; ++i) {
        char* arg = (*argv)[i];
        if (arg && strncmp(arg, "-jobs=", 6) == 0) jobs = true;
        if (!arg || arg[0] == '-' || arg[0] == '/') continue;
        char* absolute = realpath(arg, nullptr);  // kept for the process's life, as argv is
        if (absolute) (*argv)[i] = absolute;
    }
    if (jobs) {
        // libFuzzer's -jobs parent writes each job's log (fuzz-<n>.log) into its current
        // directory: that folder stays, and says where it is.
        static const TEMPDIR* kept = new TEMPDIR();  // never deleted: the folder stays
        fprintf(stderr, "The jobs' logs are in %s\n", kept->Path().c_str());
        return;
    }
    // The current directory from here on; removed with everything in it when libFuzzer ends
    // the run with exit() (a crashing input's run keeps it, for a look at what was left).
    static TEMPDIR folder;
}

#endif
