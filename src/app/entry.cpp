// The program entry: the command line picks the run; the wizard's run builds the application,
// runs the loop and takes everything down.
#include "gfx/bfio.h"
#include "app/admin.h"
#include "app/commandline.h"
#include "base/memory.h"
#include "engine/package.h"
#include "wizard/application.h"

#include <cstring>

int RunProgramWithArguments(PLATINSTANCE instance, const char* commandLine, int argc, const char* const* argv,
                            const uint8_t* unheld)
{
    g_shell.instance = instance;
    g_shell.commandLine = commandLine;
    g_shell.argc = argc;
    g_shell.argv = argv;
    g_shell.exitStatus = 0;
    g_shell.elevatedCopy = 0;

    // The command line picks the run: the makers' and administrators' runs are windowless and
    // end here with their status; only the wizard's run builds the application.
    COMMANDLINE command;
    const bool understood = ReadCommandLine(commandLine, argc, argv, &command, unheld);
    // The copy started for administrator rights goes on only with them, and with its way back
    // to the process that started it: one started by hand with the marker, without rights or
    // naming a file that is not the one made for it, changes nothing.
    if (understood && command.elevatedCopy && (!PlatIsElevated() || !PlatHandBackReady())) {
        const char* const why = PlatIsElevated()
                                    ? "kvupdate was started as the copy with administrator rights, but the file it "
                                      "reports through is not the one made for it: nothing was changed"
                                    : "kvupdate was started as the copy with administrator rights, but has none: "
                                      "nothing was changed";
        if (command.switches && PlatReportAvailable())
            PlatReportLine(why);
        else
            ShowMessage("Error", why);
        return EXIT_RIGHTS_DECLINED;
    }
    if (command.switches) return RunCommand(command, understood);
    if (command.pack) {
        // The maker's old packing run: reported in a box; a build script reads the status.
        const bool packed = PackFiles();
        ShowMessage("Setup", packed ? "Packed files successfully !" : "Unable to pack files",
                    packed ? PLAT_BOX_INFORMATION : PLAT_BOX_ERROR);
        return packed ? EXIT_DONE : EXIT_PACKAGE;
    }
    g_shell.elevatedCopy = command.elevatedCopy;
    WIZARD* application = CreateApplication();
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
    // Split as Windows splits a command line. The arguments with their ends never take more
    // room than the text they come from, and each takes at least a character and a separator.
    const size_t length = commandLine ? strlen(commandLine) : 0;
    char* storage = static_cast<char*>(AllocBlock(length + 1, "arguments"));
    const char** arguments = static_cast<const char**>(AllocBlock((length / 2 + 1) * sizeof(const char*), "arguments"));
    const int argc = storage && arguments ? SplitCommandLine(commandLine, storage, length + 1, arguments,
                                                             static_cast<int>(length / 2 + 1))
                                          : -1;
    // -1: the line could not be split (no memory), which the command line's reader refuses.
    const int status = RunProgramWithArguments(instance, commandLine, argc, arguments);
    FreeBlock(arguments);
    FreeBlock(storage);
    return status;
}
