// The table of the wizard's pages (see pages.h).
#include "wizard/pages.h"
#include "wizard/button.h"
#include "wizard/catalogue.h"

namespace {

const PAGEBUTTON None = {TEXT_NONE, 0, KIND_INERT, 0};
const PAGEBUTTON BackInert = {TXT_BACK, 1, KIND_INERT, 0};
const PAGEBUTTON ExitRight = {TXT_EXIT, 0, KIND_EXIT, 0};
const PAGETEXT End = {TEXT_NONE, 0, 0, 0};

}  // namespace

const PAGE Pages[PAGE_COUNT] = {
    // PAGE_LANGUAGE: a button per language; one language alone is chosen without a click.
    {FORM_LANGUAGES, 0, None, None, 0, {End}},
    // PAGE_NOT_FOUND
    {FORM_FRAMED, 1, BackInert, ExitRight, 0,
     {{TXT_NOT_FOUND, 17, 15, 0}, {TXT_REINSTALL, 17, 32, 0}, End}},
    // PAGE_VERSIONS
    {FORM_FRAMED, 1, {TXT_BACK, 1, KIND_GOTO, PAGE_LANGUAGE}, {TXT_NEXT, 0, KIND_GOTO, PAGE_INSTALLING}, 0,
     {{TXT_CURRENT_VERSION, 17, 15, 0},
      {TEXT_INSTALLED_VERSION, 30, 32, 1},
      {TXT_NEW_VERSION, 17, 66, 0},
      {TEXT_UPDATE_VERSION, 30, 83, 1},
      {TXT_CLICK_UPDATE, 17, 117, 0}}},
    // PAGE_INSTALLING: the run steps on by itself; only the corner's Exit.
    {FORM_PROGRESS, 0, None, None, 0, {End}},
    // PAGE_COMPLETED
    {FORM_FRAMED, 1, BackInert, {TXT_FINISH, 0, KIND_EXIT, 0}, 0, {{TXT_COMPLETED, 17, 15, 0}, End}},
    // PAGE_SOURCE_MISSING
    {FORM_FRAMED, 1, BackInert, ExitRight, 0,
     {{TXT_SOURCE_MISSING, 17, 15, 0}, {TXT_UPDATE_CORRUPT, 17, 32, 0}, End}},
    // PAGE_INSTALL_CORRUPT
    {FORM_FRAMED, 1, BackInert, ExitRight, 0,
     {{TXT_INSTALL_CORRUPT, 17, 15, 0}, {TXT_REINSTALL, 17, 32, 0}, End}},
    // PAGE_QUICKSTART: No stands on the right and Yes on the left, in the slot Enter presses.
    {FORM_FRAMED, 1, {TXT_NO, 0, KIND_NO, 0}, {TXT_YES, 1, KIND_YES, 0}, 1,
     {{TXT_QUICKSTART_OLD, 17, 15, 0}, {TXT_QUICKSTART_DELETE, 17, 15, 0}, End}},
    // PAGE_LOCATION: the paragraphs stand over the field, as wide as it.
    {FORM_LOCATION, 1, {TXT_BACK, 1, KIND_GOTO, PAGE_LANGUAGE}, {TXT_NEXT, 0, KIND_GOTO, PAGE_VERSIONS}, 1,
     {{TXT_LOCATION_PROMPT, 10, 10, 0}, {TXT_CLICK_CONTINUE, 10, 10, 0}, End}},
    // PAGE_WRITE_FAILED: Back goes to the location's page to try another folder.
    {FORM_FRAMED, 1, {TXT_BACK, 1, KIND_GOTO, PAGE_LOCATION}, ExitRight, 1, {{TEXT_RUN_FAILED, 17, 15, 0}, End}},
    // PAGE_INCOMPATIBLE: Enter does nothing here.
    {FORM_FRAMED, 0, BackInert, ExitRight, 1, {{TXT_INCOMPATIBLE, 17, 15, 0}, End}},
};
