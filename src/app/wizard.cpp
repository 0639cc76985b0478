/*
 * Builds and tears down the setup wizard's application object. The constructor handles a packing
 * request from the command line, creates the mouse and keyboard, and opens a 640 by 480 window.
 * Each failure only sets quit and the constructor carries on, so later steps still run and the
 * destructor must cope with whichever parts exist. CreateApplication pairs a by-name allocation,
 * which can be refused, with DestroyApplication's release.
 */
#include "app/wizard.h"
#include "app/folder.h"
#include "app/memory.h"
#include "engine/package.h"
#include "wizard/catalogue.h"

#include <cstring>

namespace {
const char* const DefaultLocation = "c:\\do99zere";
}

WIZARD::WIZARD()
    : BFIO(), page(0), shownPage(-1), installIndex(0), boxX(0), boxY(0), boxWidth(0), installedVersion(),
      location(), mouse(nullptr), keyboard(nullptr), quit(0), language(0), buttons(), droppedLines(0),
      fileTable(FileTable)
{
    // The allocation can be refused; the null then goes on to OpenGraphics, and deleting it at the
    // end is harmless.
    FOLDER* folder = NewObject<FOLDER>("folder object");

    // The maker's packing run: reported in a box before any window exists.
    const char* commandLine = CommandLine();
    if (commandLine && strstr(commandLine, "-pack")) {
        bool packed = PackFiles();
        ShowMessage("Setup", packed ? "Packed files successfully !" : "Unable to pack files");
        // Only quit is set: construction goes on, and the window is still opened after a packing
        // run.
        quit = 1;
    }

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

    if (OpenGraphics(640, 480, Message(TXT_TITLE, language), false, folder, -1, -1, -1, -1) != 0) {
        ShowMessage("Error", "Unable to open graphics");
        quit = 1;
    }

    memcpy(location, DefaultLocation, strlen(DefaultLocation) + 1);
    delete folder;
}

WIZARD::~WIZARD()
{
    // Each slot is nulled after its delete, so no button is deleted twice.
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
    // Null when the allocation named "application" is refused or the nothrow new fails.
    return NewObject<WIZARD>("application");
}

void DestroyApplication(WIZARD* application)
{
    delete application;
}
