// The Linux program entry.
#include "platform/platform.h"

#include <csignal>
#include <cstdio>
#include <cstring>

// The program is given its arguments as the system split them, and their text joined by
// spaces (what Windows hands the entry), which the packing switch's rule looks at. A command
// line that does not fit is refused with the status of one that cannot be understood.
int main(int argc, char** argv)
{
    // A file-size limit makes a write fail, as a full disk does, instead of killing the
    // program in the middle of a file.
    signal(SIGXFSZ, SIG_IGN);
    // Likewise a reader of the report that goes away (a script's "| head -n 1") must not end
    // a silent run between two files: the lines it no longer takes are lost, the run and its
    // log go on.
    signal(SIGPIPE, SIG_IGN);
    static char commandLine[32768];
    size_t used = 0;
    for (int i = 1; i < argc; ++i) {
        size_t length = strlen(argv[i]);
        if (used + (i > 1) + length + 1 > sizeof commandLine) {
            fprintf(stderr, "kvupdate: the command line is too long\n");
            return 2;
        }
        if (i > 1) commandLine[used++] = ' ';
        memcpy(commandLine + used, argv[i], length);
        used += length;
    }
    commandLine[used] = '\0';
    // The arguments as the system split them: a path with spaces stays one argument.
    return RunProgramWithArguments(nullptr, commandLine, argc - 1, argv + 1);
}
