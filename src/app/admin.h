// The runs of makers and administrators, without a window: the silent update, the package
// check and the usage. Each returns the program's exit status.
#ifndef KV_ADMIN_H
#define KV_ADMIN_H

#include "app/commandline.h"

enum {
    EXIT_DONE = 0,
    EXIT_NOT_FOUND = 1,
    EXIT_COMMAND_LINE = 2,
    EXIT_RIGHTS_DECLINED = 3,
    EXIT_INTERRUPTED = 4,
    EXIT_PACKAGE = 5,
    EXIT_BUSY = 6,
    EXIT_WRITE_FAILED = 9,
    EXIT_INCOMPATIBLE = 10
};

// Carries out a command line that holds a switch of the makers' and administrators'
// (command->switches); understood is what ReadCommandLine returned.
int RunCommand(const COMMANDLINE& command, bool understood);

#endif
