// The install run on page 3: one step per pass of the run loop (the checks, one file, or
// the finish) under a growing progress bar. The file work is the engine's; here its codes
// become pages.
#include "wizard/wizard.h"
#include "engine/update.h"
#include "gfx/draw.h"
#include "wizard/pages.h"

#include <cstring>

namespace {

// The page that tells the player about an engine failure.
int16_t FailurePage(UPDATECODE code)
{
    switch (code) {
    case UPDATE_PACKAGE_FAULT:
        return PAGE_SOURCE_MISSING;
    case UPDATE_INCOMPATIBLE:
        return PAGE_INCOMPATIBLE;
    case UPDATE_NOT_FOUND:
        return PAGE_NOT_FOUND;
    case UPDATE_NOT_RESTORED:  // page 9 says that the files could not be put back
        return PAGE_WRITE_FAILED;
    default:
        return PAGE_WRITE_FAILED;
    }
}

}  // namespace

void WIZARD::InstallStep()
{
    // The run is set up for the current location; one under way at another location (typed on
    // page 8, or read again from the record) is put back first, one at this location goes on
    // from the step that failed.
    UPDATECODE code = StartUpdate(&update, location, installedVersion, language, true, fileTable);
    if (code == UPDATE_DONE) code = UpdateStepsDone(&update) ? FinishUpdate(&update) : StepUpdate(&update);
    installIndex = static_cast<int16_t>(UpdateProgress(&update));
    if (code == UPDATE_DONE && UpdateFinished(&update)) {
        // Old quick-start files are offered for deletion before the completed page.
        SetPage(DeleteQuickStarts(false) ? PAGE_QUICKSTART : PAGE_COMPLETED);
        return;
    }
    if (code != UPDATE_DONE && code != UPDATE_SKIPPED) {
        SetPage(FailurePage(code));
        return;
    }
    // The progress fill over the sunken bar, from its left edge.
    const BOX bar = WorkingBox();
    const int32_t right = bar.x + 10 + ((installIndex - 1) * (bar.width - 20)) / FILE_COUNT;
    Box(static_cast<int16_t>(bar.x + 10), static_cast<int16_t>(bar.y + 10), static_cast<int16_t>(right),
        static_cast<int16_t>(bar.y + 30), BOX_FILL, 31, COLOUR_BEHIND);
}

bool WIZARD::MayEndSession(PLATWINDOW window)
{
    if (page != PAGE_INSTALLING) return true;
    PlatBlockShutdown(window, "Updating Kickvale 99/00");
    return false;
}

void WIZARD::EndSession(PLATWINDOW window, bool ending)
{
    if (!ending) {
        PlatAllowShutdown(window);
        return;
    }
    // The process may be ended as soon as this returns: the run is settled now, each file
    // back by a move of its name (or, once recorded, the kept copies removed).
    CloseUpdate(&update);
    quit = 1;
}

bool WIZARD::DeleteQuickStarts(bool deleteFiles)
{
    return QuickStartFiles(location, deleteFiles);
}
