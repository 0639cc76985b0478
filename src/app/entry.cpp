// The program entry: build the application, run the loop, take everything down.
#include "app/bfio.h"
#include "app/admin.h"
#include "app/commandline.h"

int RunProgramWithArguments(PLATINSTANCE instance, const char* commandLine, int argc, const char* const* argv)
{
    g_shell.instance = instance;
    g_shell.commandLine = commandLine;
    g_shell.argc = argc;
    g_shell.argv = argv;
    g_shell.exitStatus = 0;
    WIZARD* application = CreateApplication();
    if (!application) {
        // Nothing ran: a packing, silent or checking run says so in its status, never
        // that it did its work.
        COMMANDLINE command;
        ReadCommandLine(commandLine, argc, argv, &command);
        if (command.silent)
            g_shell.exitStatus = EXIT_WRITE_FAILED;
        else if (command.pack || command.verify || command.keygen[0])
            g_shell.exitStatus = EXIT_PACKAGE;
        if (command.silent || command.pack || command.verify || command.keygen[0]) PlatReportLine("kvupdate: not enough memory to start");
    }
    g_shell.running = 1;
    // Nothing has been shown yet: the first Poll never waits. Later ones wait for an event
    // only after an idle pass.
    g_shell.activity = 1;
    if (g_shell.bfio && g_shell.bfio->Update()) {
        for (;;) {
            if (g_shell.closeRequested) break;
            g_shell.bfio->Poll();
            if (!g_shell.bfio->Update()) break;
        }
    }
    g_shell.running = 0;
    DestroyApplication(application);
    return g_shell.exitStatus;
}

int RunProgram(PLATINSTANCE instance, const char* commandLine)
{
    // Split as Windows splits a command line.
    static char storage[32768];
    static const char* arguments[COMMAND_MAX_ARGUMENTS];
    int argc = SplitCommandLine(commandLine, storage, sizeof storage, arguments, COMMAND_MAX_ARGUMENTS);
    // -1 arguments: more than fit, which the command line's reader refuses.
    return RunProgramWithArguments(instance, commandLine, argc, arguments);
}
