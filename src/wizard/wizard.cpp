#include "wizard/wizard.h"
#include "base/folder.h"
#include "base/memory.h"
#include "engine/package.h"
#include "gfx/font.h"
#include "gfx/screen.h"
#include "wizard/catalogue.h"

#include <cstdio>
#include <cstring>

namespace {
const char* const DefaultLocation = "c:\\do99zere";

// In a process with the rights to change the installation: takes the update lock for the
// whole life of the wizard. True when another process holds it.
bool LockUpdateOfElevated(WIZARD* wizard)
{
    if (!wizard->ElevatedCopy() && !PlatIsElevated()) return false;
    return LockUpdate(&wizard->update) == UPDATE_BUSY;
}
}

WIZARD::WIZARD()
    : BFIO(), page(0), shownPage(-1), installIndex(0), installedVersion(),
      location(), mouse(nullptr), keyboard(nullptr), quit(0), language(0), buttons(), droppedLines(0),
      fileTable(FileTable), update(), elevatedCopy(0), unchanged(0)
{
    memcpy(location, DefaultLocation, strlen(DefaultLocation) + 1);

    const char* commandLine = CommandLine();
    elevatedCopy = g_shell.elevatedCopy;

    // One update at a time: a wizard already at work is brought to the front instead. Asked
    // before the rights, so that a second wizard never shows the system's prompt.
    if (PlatUpdatesLocked() || LockUpdateOfElevated(this)) {
        PlatShowOtherWizard();
        quit = 1;
        return;
    }

    // The player's run replaces the game's files and records its version: it needs
    // administrator rights, asked for before any page is drawn. A process without them starts
    // a copy of itself that has them, and ends with the copy's status.
    if (!ElevatedCopy() && !PlatIsElevated()) {
        int status = 0;
        switch (PlatRelaunchElevated(commandLine, &status, nullptr, nullptr)) {
        case PLAT_RELAUNCH_DONE:
            g_shell.exitStatus = status;
            break;
        case PLAT_RELAUNCH_DECLINED:
            ShowMessage("Error",
                        "This update needs administrator rights to replace the game's files. "
                        "Start kvupdate.exe again and answer Yes.");
            break;
        case PLAT_RELAUNCH_FAILED:
            ShowMessage("Error", "Unable to start kvupdate.exe with administrator rights.");
            break;
        case PLAT_RELAUNCH_FOLDER:
            ShowMessage("Error",
                        "This folder cannot be reached with administrator rights: it is on a drive letter made "
                        "with SUBST or mapped for you alone. Start kvupdate.exe from the folder the drive letter "
                        "stands for.");
            break;
        }
        quit = 1;
        return;
    }

    FOLDER* folder = NewObject<FOLDER>("folder object");

    mouse = NewObject<MOUSE>("mouse");
    if (!mouse) {
        ShowMessage("Error", "Unable to create mouse");
        quit = 1;
    } else {
        mouse->SetCursorMode(CURSOR_ARROW);
    }

    keyboard = NewObject<KEYBOARD>("keyboard");
    if (!keyboard) {
        ShowMessage("Error", "Unable to create keyboard");
        quit = 1;
    }

    const int32_t graphics = OpenGraphics(640, 480, Message(TXT_TITLE, language), false, folder, -1, -1, -1, -1);
    if (graphics == FONT_CANNOT_OPEN && g_gfx.failedFont) {
        // Players often start the program from inside the ZIP it came in, where its other
        // files cannot be opened: say what is missing and what to do.
        char text[400];
        snprintf(text, sizeof text,
                 "Unable to open graphics: the font file %s is missing. "
                 "Extract all files of the update into one folder, then start kvupdate.exe from that folder.",
                 g_gfx.failedFont);
        ShowMessage("Error", text);
        quit = 1;
    } else if (graphics != 0) {
        ShowMessage("Error", "Unable to open graphics");
        quit = 1;
    }

    delete folder;
}

bool WIZARD::ElevatedCopy() const
{
    return elevatedCopy != 0;
}

WIZARD::~WIZARD()
{
    // A run that has not recorded the new version leaves the installation as it found it.
    CloseUpdate(&update);
    for (BUTTON*& slot : buttons) {
        delete slot;
        slot = nullptr;
    }
    CloseGraphics();
    if (mouse) {
        delete mouse;
        mouse = nullptr;
    }
    if (keyboard) {
        delete keyboard;
        keyboard = nullptr;
    }
}

WIZARD* CreateApplication()
{
    return NewObject<WIZARD>("application");
}

void DestroyApplication(WIZARD* application)
{
    delete application;
}
