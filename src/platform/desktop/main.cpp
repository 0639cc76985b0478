// The Linux program entry.
#include "platform/platform.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The program is given its arguments as the system split them, and their text joined by
// spaces (what Windows hands the entry), which the packing switch's rule looks at. Neither has
// a limit of the program's own.
int main(int argc, char** argv)
{
    // A file-size limit makes a write fail, as a full disk does, instead of killing the
    // program in the middle of a file.
    signal(SIGXFSZ, SIG_IGN);
    // Likewise a reader of the report that goes away (a script's "| head -n 1") must not end
    // a silent run between two files: the lines it no longer takes are lost, the run and its
    // log go on.
    signal(SIGPIPE, SIG_IGN);
    size_t size = 1;
    for (int i = 1; i < argc; ++i) size += strlen(argv[i]) + 1;
    char* commandLine = static_cast<char*>(malloc(size));
    if (!commandLine) {
        fprintf(stderr, "kvupdate: no memory for the command line\n");
        return 2;
    }
    size_t used = 0;
    for (int i = 1; i < argc; ++i) {
        const size_t length = strlen(argv[i]);
        if (i > 1) commandLine[used++] = ' ';
        memcpy(commandLine + used, argv[i], length);
        used += length;
    }
    commandLine[used] = '\0';
    // The arguments as the system split them: a path with spaces stays one argument.
    const int status = RunProgramWithArguments(nullptr, commandLine, argc - 1, argv + 1);
    free(commandLine);
    return status;
}
