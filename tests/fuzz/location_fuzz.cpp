// libFuzzer target: the location typed on page 8, key by key, with the real fonts.
//
// The input's first byte chooses where the typing starts (an empty field or the default
// location); then each pair of bytes is one key: the first says whether it is Backspace,
// the second is the character that came with it. After every key: the location is a
// terminated text of at most 199 characters, each from 32 to 127; Backspace took exactly
// the last character off; any other key added exactly its character or changed nothing, and
// a location that fitted its field still fits. (The page is drawn once, when the application
// opens on it: drawing it for every input would take a hundred times as long as the typing.)
#include "gfx/bfio.h"
#include "wizard/wizard.h"
#include "gfx/screen.h"
#include "platform/headless/headless.h"
#include "support/gfxtest.h"
#include "support/tempdir.h"
#include "wizard/pages.h"
#include "workfolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool holds, const char* what)
{
    if (holds) return;
    fprintf(stderr, "location_fuzz: %s\n", what);
    abort();
}

// The whole application on the headless backend, its fonts beside it, on page 8.
WIZARD& Wizard()
{
    static WIZARD* wizard = [] {
        ResetProgramState();
        Check(CopyBuiltFonts(), "fonts copied");
        WIZARD* made = CreateApplication();
        Check(made != nullptr && made->GraphicsReady(), "the application opened");
        made->SetPage(PAGE_LOCATION);
        return made;
    }();
    return *wizard;
}

bool Printable(const std::string& text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 127) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    EnterWorkFolder(argc, argv);
    Wizard();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WIZARD& w = Wizard();
    const char* start = size > 0 && (data[0] & 1) ? "c:\\do99zere" : "";
    memcpy(w.location, start, strlen(start) + 1);
    bool fits = w.TextWidth(FONT_WIDGET, w.location) <= w.WorkingBox().width;
    for (size_t i = 1; i + 1 < size; i += 2) {
        const bool backspace = (data[i] & 3) == 0;
        const char character = static_cast<char>(data[i + 1]);
        const std::string before = w.location;
        w.EditLocation(character, backspace ? KEY_BACKSPACE : KEY_NONE);

        const void* end = memchr(w.location, '\0', sizeof w.location);
        Check(end != nullptr, "the location is not terminated");
        const std::string after = w.location;
        Check(after.size() <= 199, "more than 199 characters");
        Check(Printable(after), "a character outside 32 to 127");
        if (backspace) {
            Check(after == (before.empty() ? before : before.substr(0, before.size() - 1)), "Backspace");
        } else {
            Check(after == before || after == before + character, "a key did more than add its character");
        }
        if (fits) Check(w.TextWidth(FONT_WIDGET, w.location) <= w.WorkingBox().width, "the location grew wider than its field");
        fits = w.TextWidth(FONT_WIDGET, w.location) <= w.WorkingBox().width;
    }
    return 0;
}
