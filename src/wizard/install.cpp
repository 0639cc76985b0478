// The install run on page 3: one step per pass of the run loop (the checks, one file, or
// the finish) under a growing progress bar. The file work is the engine's; here its codes
// become pages.
#include "app/wizard.h"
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
    default:
        return PAGE_WRITE_FAILED;
    }
}

}  // namespace

void WIZARD::InstallStep()
{
    // A run resumed at another location (typed on page 8, or read again from the record)
    // first puts back what it replaced at the old one, then starts over with the checks.
    if (UpdateBegun(&run) && strcmp(run.location, location) != 0) {
        if (!RollBackUpdate(&run)) {
            SetPage(PAGE_WRITE_FAILED);
            return;
        }
        installIndex = 0;
    }

    // Nothing begun to resume (a failed finish put everything back): start over.
    if (installIndex > 0 && !UpdateBegun(&run)) installIndex = 0;

    UPDATECODE code = UPDATE_DONE;
    if (installIndex == 0) {
        code = CheckUpdate(location, installedVersion, language, fileTable);
        if (code == UPDATE_DONE) code = BeginUpdate(&run, location, installedVersion, language, fileTable);
    } else if (installIndex <= FILE_COUNT) {
        code = ReplaceEntry(&run, installIndex - 1);
    } else {
        // The record is the commit point; when it cannot be written, everything was put back.
        if (CommitUpdate(&run) != UPDATE_DONE) {
            installIndex = 0;
            SetPage(PAGE_WRITE_FAILED);
            return;
        }
        // Old quick-start files are offered for deletion before the completed page.
        SetPage(DeleteQuickStarts(false) ? PAGE_QUICKSTART : PAGE_COMPLETED);
        return;
    }
    if (code != UPDATE_DONE && code != UPDATE_SKIPPED) {
        SetPage(FailurePage(code));
        return;
    }
    // The progress fill over the sunken bar, from its left edge.
    const int32_t right = boxX + 10 + (installIndex * (boxWidth - 20)) / FILE_COUNT;
    Box(static_cast<int16_t>(boxX + 10), static_cast<int16_t>(boxY + 10), static_cast<int16_t>(right),
        static_cast<int16_t>(boxY + 30), BOX_FILL, 31, COLOUR_BEHIND);
    ++installIndex;
}

bool WIZARD::DeleteQuickStarts(bool deleteFiles)
{
    return QuickStartFiles(location, deleteFiles);
}
