// Render on the real wizard with its real fonts: the widgets each page puts in its slots,
// the background, the heading, repaints, and pages drawn while graphics are not ready.
#include "gfx/bfio.h"
#include "gfx/input.h"
#include "base/memory.h"
#include "wizard/wizard.h"
#include "gfx/font.h"
#include "gfx/screen.h"
#include "platform/headless/headless.h"
#include "support/gfxtest.h"
#include "support/tempdir.h"
#include "wizard/catalogue.h"
#include "wizard/pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A raised widget shows RAISED_CORNER at its top-left pixel and SUNKEN_CORNER at its bottom-right
// one. A sunken widget shows SUNKEN_CORNER at its top-left, as the checks below rely on.
const uint16_t RAISED_CORNER = 0x7FFF;
const uint16_t SUNKEN_CORNER = 0x2108;

// Refuses the n-th widget allocation (counted from 0); -1 refuses none.
int g_buttonsMade = 0;
// Set together with g_buttonsMade before each refused render, since neither is reset between
// cases.
int g_refuseButton = -1;
// Counts only "button" allocations. The post-increment compares before counting, so g_refuseButton
// 0 refuses the first widget made in a render, and every other allocation is allowed.
bool RefuseOneButton(const char* what)
{
    if (strcmp(what, "button") != 0) return false;
    return g_buttonsMade++ == g_refuseButton;
}

// Page geometry worked out from the screen and font heights the same way Layout does.
struct LAYOUT {
    int W, Ht, H, BW, BH, BX, BY, RY, TX, LeftX, RightX;
};

// The expected content of one widget slot, field by field, as ExpectSlot compares it.
struct SLOT {
    int slot;
    int32_t kind;
    int32_t id;
    std::string text;
    int x, y, width, height;
    uint8_t pressed;
    uint16_t colour;
};

// Paragraphs wrapped into the slots from 5 up.
struct WRAP {
    int x, top, limit;
    const char* first;
    const char* second;  // null: one paragraph
};

std::string Describe(const BUTTON* b)
{
    // An empty slot prints as "(empty)", so messages stay readable.
    if (!b) return "(empty)";
    return "kind " + std::to_string(b->kind) + " id " + std::to_string(b->id) + " \"" + b->text + "\" at " +
           std::to_string(b->x) + "," + std::to_string(b->y) + " size " + std::to_string(b->width) + "x" +
           std::to_string(b->height) + " pressed " + std::to_string(b->pressed) + " colour " +
           std::to_string(b->colour);
}

std::string Describe(const SLOT& s)
{
    // Same format as the BUTTON overload, so the "holds" and "wanted" lines of a failure line up.
    return "kind " + std::to_string(s.kind) + " id " + std::to_string(s.id) + " \"" + s.text + "\" at " +
           std::to_string(s.x) + "," + std::to_string(s.y) + " size " + std::to_string(s.width) + "x" +
           std::to_string(s.height) + " pressed " + std::to_string(s.pressed) + " colour " +
           std::to_string(s.colour);
}

// Builds the real wizard with the built fonts on a 640x480 headless screen. LanguageEnabled is
// saved and restored, since some tests change it.
class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // LanguageEnabled is saved before anything else, so TearDown can restore it even after a
        // test clears it.
        memcpy(savedEnabled, LanguageEnabled, sizeof savedEnabled);
        ResetProgramState();
        ASSERT_TRUE(CopyBuiltFonts());
        wizard = CreateApplication();
        ASSERT_NE(wizard, nullptr);
        ASSERT_TRUE(wizard->GraphicsReady());
        ASSERT_EQ(wizard->ScreenWidth(), 640);
        ASSERT_EQ(wizard->ScreenHeight(), 480);
        // -1 means nothing has been shown yet, so the first Render builds the page from scratch.
        ASSERT_EQ(wizard->shownPage, -1);
    }
    void TearDown() override
    {
        // The fault hook, the refused widget and the opening flag are cleared before the wizard is
        // destroyed, so DestroyApplication runs without them.
        g_allocFault = nullptr;
        g_refuseButton = -1;
        g_gfx.opening = 0;
        DestroyApplication(wizard);
        wizard = nullptr;
        memcpy(LanguageEnabled, savedEnabled, sizeof savedEnabled);
        HeadlessReset();
    }

    uint16_t Px(int x, int y) const
    {
        // pitch counts bytes per row, so the row start is found on a byte pointer and then indexed
        // as 16-bit pixels. With a pitch of 1280, pixel (3,2) sits at byte 2566.
        return reinterpret_cast<const uint16_t*>(reinterpret_cast<const unsigned char*>(g_gfx.pixels) +
                                                 y * g_gfx.pitch)[x];
    }
    std::vector<uint16_t> Frame() const
    {
        // Copies pixel by pixel up to width, so bytes past the width in each row do not take part
        // in comparisons.
        std::vector<uint16_t> pixels;
        for (int y = 0; y < g_gfx.height; ++y)
            for (int x = 0; x < g_gfx.width; ++x) pixels.push_back(Px(x, y));
        return pixels;
    }
    int Count(int x1, int y1, int x2, int y2, uint16_t colour) const
    {
        // Both corners are inclusive, so (0,0,639,479) covers the whole screen.
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += Px(x, y) == colour;
        return n;
    }
    // The background colour of row y, using integer division: y=0 gives 31, y=21 gives 30, y=240
    // gives 20 and y=479 gives 9.
    static uint16_t Blue(int y) { return static_cast<uint16_t>(31 - (23 * y) / 480); }

    LAYOUT Layout() const
    {
        // On 640x480: BW = 426, BX = 107, TX = 124, LeftX = 353 and RightX = 443. BH, BY and RY
        // depend on the heights of fonts 5 and 2, which together make H.
        LAYOUT L;
        L.W = wizard->ScreenWidth();
        L.Ht = wizard->ScreenHeight();
        L.H = wizard->FontHeight(5) + wizard->FontHeight(2);
        L.BW = (2 * L.W) / 3;
        L.BH = (2 * (L.Ht - L.H)) / 3;
        L.BX = (L.W - L.BW) / 2;
        L.BY = (L.Ht - L.BH) / 2;
        L.RY = L.BY + L.BH - 20;
        L.TX = L.BX + 17;
        L.LeftX = L.BX + L.BW - 180;
        L.RightX = L.BX + L.BW - 90;
        return L;
    }
    void RenderPage(int page, int language)
    {
        // Language and page are set directly, bypassing any input handling, and Render must then
        // record the page as shown.
        wizard->language = language;
        wizard->page = static_cast<int16_t>(page);
        wizard->Render();
        EXPECT_EQ(wizard->shownPage, page);
    }
    void ExpectSlot(const SLOT& s)
    {
        // ASSERT returns only from this helper. An empty slot fails here, and the test then moves
        // on to its next check.
        const BUTTON* b = wizard->buttons[s.slot];
        ASSERT_NE(b, nullptr) << "slot " << s.slot << " should hold " << Describe(s);
        const bool same = b->kind == s.kind && b->id == s.id && s.text == b->text && b->x == s.x && b->y == s.y &&
                          b->width == s.width && b->height == s.height && b->pressed == s.pressed &&
                          b->colour == s.colour;
        EXPECT_TRUE(same) << "slot " << s.slot << "\n  holds  " << Describe(b) << "\n  wanted " << Describe(s);
    }
    // The labels from slot 5 up: the first paragraph's lines one under the other from the
    // line top, then one blank line, then the second paragraph's; returns the slot after them.
    int ExpectWrapped(const WRAP& w)
    {
        std::vector<const BUTTON*> labels;
        // Stops at the first empty slot, so the wrapped lines must be contiguous.
        for (int i = 5; i < BUTTON_SLOTS && wizard->buttons[i]; ++i) labels.push_back(wizard->buttons[i]);
        std::string joined;
        size_t firstLines = 0;
        const std::string first = w.first;
        // Stops once the joined lines equal the whole paragraph, or when the labels run out, and
        // then fails below.
        while (joined != first && firstLines < labels.size()) {
            joined += (firstLines ? " " : "") + std::string(labels[firstLines]->text);
            ++firstLines;
        }
        EXPECT_EQ(joined, first) << "the first paragraph's lines";
        std::string second;
        for (size_t i = firstLines; i < labels.size(); ++i)
            second += (i > firstLines ? " " : "") + std::string(labels[i]->text);
        EXPECT_EQ(second, w.second ? w.second : "") << "the second paragraph's lines";
        for (size_t i = 0; i < labels.size(); ++i) {
            // The blank line adds one 17-pixel step to every line of the second paragraph.
            const int blank = (w.second && i >= firstLines) ? 1 : 0;
            ExpectSlot({static_cast<int>(5 + i), KIND_LABEL, 0, labels[i]->text, w.x,
                        w.top + 17 * static_cast<int>(i + blank), w.limit, 0, 0, 0});
        }
        return static_cast<int>(5 + labels.size());
    }

    unsigned char savedEnabled[LANGUAGE_COUNT];
    TEMPDIR dir;
    WIZARD* wizard = nullptr;
};

TEST_F(RenderTest, EveryPageFillsItsSlots)
{
    // Copies the terminator too, so the versions page shows exactly this string.
    memcpy(wizard->installedVersion, "Version 3.72 (ENG)", sizeof "Version 3.72 (ENG)");
    const LAYOUT L = Layout();
    // PY centres a box in the space left below the heading. The installing and location pages
    // place their box from it.
    const int PY = (L.Ht - L.H) / 2;
    for (int lang = 0; lang < LANGUAGE_COUNT; ++lang) {
        auto M = [&](int message) { return std::string(Message(message, lang)); };
        // Exit sits at (540,440), 80x20, on every page.
        const SLOT exitButton = {0, KIND_EXIT, 0, M(TXT_EXIT), 540, 440, 80, 20, 0, 0};
        // The outer panel is 10 pixels taller than BH, and the inner one is inset by 10 and
        // pressed, so it is drawn sunken.
        const SLOT outer = {1, KIND_INERT, 0, "", L.BX, L.BY, L.BW, L.BH + 10, 0, 0};
        const SLOT inner = {2, KIND_INERT, 0, "", L.BX + 10, L.BY + 10, L.BW - 20, L.BH - 40, 1, 0};
        // A left row button sits at LeftX and a right one at RightX, both on RY with size 80x20.
        auto row = [&](int slot, bool left, int message, int32_t kind, int32_t id) {
            return SLOT{slot, kind, id, M(message), left ? L.LeftX : L.RightX, L.RY, 80, 20, 0, 0};
        };
        auto label = [&](int slot, int x, int y, const std::string& text, uint16_t colour) {
            return SLOT{slot, KIND_LABEL, 0, text, x, y, L.BW, 0, 0, colour};
        };
        // The strings are kept alive for this iteration, so the c_str pointers stored in each WRAP
        // stay valid.
        const std::string quickOld = M(TXT_QUICKSTART_OLD), quickDelete = M(TXT_QUICKSTART_DELETE);
        const std::string prompt = M(TXT_LOCATION_PROMPT), clickContinue = M(TXT_CLICK_CONTINUE);
        const std::string writeFailed = M(TXT_WRITE_FAILED), incompatible = M(TXT_INCOMPATIBLE);
        struct PAGE {
            int page;
            std::vector<SLOT> slots;
            bool wraps;
            WRAP wrap;
        };
        const std::vector<PAGE> pages = {
            {PAGE_NOT_FOUND,
             {exitButton, outer, inner, row(3, true, TXT_BACK, KIND_INERT, 0), row(4, false, TXT_EXIT, KIND_EXIT, 0),
              label(5, L.TX, L.BY + 15, M(TXT_NOT_FOUND), 0), label(6, L.TX, L.BY + 32, M(TXT_REINSTALL), 0)},
             false, {}},
            {PAGE_VERSIONS,
             {exitButton, outer, inner, row(3, true, TXT_BACK, KIND_GOTO, 0), row(4, false, TXT_NEXT, KIND_GOTO, 3),
              label(5, L.TX, L.BY + 15, M(TXT_CURRENT_VERSION), 0),
              label(6, L.BX + 30, L.BY + 32, "Version 3.72 (ENG)", 0x001F),
              label(7, L.TX, L.BY + 66, M(TXT_NEW_VERSION), 0),
              label(8, L.BX + 30, L.BY + 83, UPDATE_VERSION, 0x001F),
              label(9, L.TX, L.BY + 117, M(TXT_CLICK_UPDATE), 0)},
             false, {}},
            {PAGE_INSTALLING,
             {exitButton, {1, KIND_INERT, 0, "", L.BX, PY, L.BW, 40, 0, 0},
              {2, KIND_INERT, 0, "", L.BX + 10, PY + 10, L.BW - 20, 20, 1, 0}},
             false, {}},
            {PAGE_COMPLETED,
             {exitButton, outer, inner, row(3, true, TXT_BACK, KIND_INERT, 0), row(4, false, TXT_FINISH, KIND_EXIT, 0),
              label(5, L.TX, L.BY + 15, M(TXT_COMPLETED), 0)},
             false, {}},
            {PAGE_SOURCE_MISSING,
             {exitButton, outer, inner, row(3, true, TXT_BACK, KIND_INERT, 0), row(4, false, TXT_EXIT, KIND_EXIT, 0),
              label(5, L.TX, L.BY + 15, M(TXT_SOURCE_MISSING), 0),
              label(6, L.TX, L.BY + 32, M(TXT_UPDATE_CORRUPT), 0)},
             false, {}},
            {PAGE_INSTALL_CORRUPT,
             {exitButton, outer, inner, row(3, true, TXT_BACK, KIND_INERT, 0), row(4, false, TXT_EXIT, KIND_EXIT, 0),
              label(5, L.TX, L.BY + 15, M(TXT_INSTALL_CORRUPT), 0), label(6, L.TX, L.BY + 32, M(TXT_REINSTALL), 0)},
             false, {}},
            {PAGE_QUICKSTART,
             {exitButton, outer, inner, row(3, false, TXT_NO, KIND_NO, 0), row(4, true, TXT_YES, KIND_YES, 0)},
             true, {L.TX, L.BY + 15, L.BW - 34, quickOld.c_str(), quickDelete.c_str()}},
            {PAGE_LOCATION,
             {exitButton, outer,
              {2, KIND_FIELD, 0, std::string(wizard->location) + "|", L.BX + 10, PY + 40, L.BW - 20, 25, 1, 0},
              row(3, true, TXT_BACK, KIND_GOTO, 0), row(4, false, TXT_NEXT, KIND_GOTO, 2)},
             true, {L.BX + 10, L.BY + 10, L.BW - 20, prompt.c_str(), clickContinue.c_str()}},
            {PAGE_WRITE_FAILED,
             {exitButton, outer, inner, row(3, true, TXT_BACK, KIND_GOTO, 8), row(4, false, TXT_EXIT, KIND_EXIT, 0)},
             true, {L.TX, L.BY + 15, L.BW - 34, writeFailed.c_str(), nullptr}},
            {PAGE_INCOMPATIBLE,
             {exitButton, outer, inner, row(3, true, TXT_BACK, KIND_INERT, 0), row(4, false, TXT_EXIT, KIND_EXIT, 0)},
             true, {L.TX, L.BY + 15, L.BW - 34, incompatible.c_str(), nullptr}},
        };
        for (const PAGE& p : pages) {
            SCOPED_TRACE("page " + std::to_string(p.page) + " language " + std::to_string(lang));
            // Any value left from before must be reset by Render to count only its own dropped
            // lines.
            wizard->droppedLines = 3;  // left from before: each Render counts its own
            RenderPage(p.page, lang);
            EXPECT_EQ(wizard->droppedLines, 0) << "every paragraph line has a slot";
            // Marks the slots a page fills. Every other slot must be empty, so a stale widget from
            // an earlier page is caught.
            std::vector<bool> used(BUTTON_SLOTS, false);
            for (const SLOT& s : p.slots) {
                ExpectSlot(s);
                used[s.slot] = true;
            }
            int after = 5;
            if (p.wraps) {
                after = ExpectWrapped(p.wrap);
                for (int i = 5; i < after; ++i) used[i] = true;
            }
            for (int i = 0; i < BUTTON_SLOTS; ++i) {
                if (!used[i]) {
                    EXPECT_EQ(wizard->buttons[i], nullptr) << "slot " << i << ": " << Describe(wizard->buttons[i]);
                }
            }
            if (p.page == PAGE_INSTALLING) {
                // On the installing page WorkingBox is the outer bar panel at PY.
                const WIZARD::BOX bar = wizard->WorkingBox();
                EXPECT_EQ(bar.x, L.BX);
                EXPECT_EQ(bar.y, PY);
                EXPECT_EQ(bar.width, L.BW);
                // The caption above the bar, drawn in yellow in font 2.
                const int tw = wizard->TextWidth(2, Message(TXT_UPDATING, lang));
                // The caption's box starts 40 pixels above the bar and is one font-2 line high.
                EXPECT_GT(Count(L.BX, PY - 40, L.BX + tw, PY - 40 + wizard->FontHeight(2) - 1, COLOUR_HEADING), 0);
            }
            if (p.page == PAGE_LOCATION) {
                // On the location page WorkingBox is the text field, 40 pixels below PY.
                const WIZARD::BOX field = wizard->WorkingBox();
                EXPECT_EQ(field.x, L.BX + 10);
                EXPECT_EQ(field.y, PY + 40);
                EXPECT_EQ(field.width, L.BW - 20);
            }
        }
    }
}

TEST_F(RenderTest, WriteFailedPageNamesItsButtonsAsLabelled)
{
    // The way back to the location and on to the install: each button's label whole on one
    // line, never torn at the space between "<" and the word.
    for (int lang = 0; lang < LANGUAGE_COUNT; ++lang) {
        SCOPED_TRACE("language " + std::to_string(lang));
        RenderPage(PAGE_WRITE_FAILED, lang);
        // Both the back and next names must appear on a line of the write-failed text.
        for (int message : {TXT_BACK, TXT_NEXT}) {
            const std::string name = Message(message, lang);
            bool whole = false;
            for (int i = 5; i < BUTTON_SLOTS && wizard->buttons[i]; ++i) {
                std::string line = wizard->buttons[i]->text;
                for (char& c : line)
                    if (c == '\xA0') c = ' ';  // the name's no-break space
                whole = whole || line.find(name) != std::string::npos;
            }
            EXPECT_TRUE(whole) << "\"" << name << "\" on no single line";
        }
    }
}

TEST_F(RenderTest, LanguageButtonsAreCentredAndStacked)
{
    RenderPage(PAGE_LANGUAGE, LANGUAGE_NORWEGIAN);
    const LAYOUT L = Layout();
    const int step = wizard->FontHeight(2);
    int widest = 0;
    for (int i = 0; i < LANGUAGE_COUNT; ++i)
        widest = std::max(widest, int(wizard->TextWidth(2, Message(TXT_LANGUAGE, i))));
    // The button width is the widest label in font 2 plus 20, and LX centres it. The stack's top
    // T0 is centred in the space below the heading and then raised by 15.
    const int LW = widest + 20, LX = (L.W - LW) / 2;
    const int T0 = (L.Ht - step * LANGUAGE_COUNT - L.H) / 2 + L.H - 15;
    ExpectSlot({0, KIND_EXIT, 0, "Avslutt", 540, 440, 80, 20, 0, 0});
    for (int k = 0; k < LANGUAGE_COUNT; ++k) {
        SCOPED_TRACE(k);
        // Each button carries its own language's label, whatever the current language.
        ExpectSlot({k + 1, KIND_LANGUAGE, k, Message(TXT_LANGUAGE, k), LX, T0 + k * step, LW, step - 2, 0, 0});
        EXPECT_EQ(wizard->buttons[k + 1]->autoPress, 0);
        EXPECT_EQ(Px(LX, T0 + k * step), RAISED_CORNER);
        EXPECT_EQ(Px(LX + LW, T0 + k * step + step - 2), SUNKEN_CORNER);
    }
    // Slots 8 and 9 stay empty, so the stack fills slots 1 to 7 and nothing follows it.
    EXPECT_EQ(wizard->buttons[8], nullptr);
    EXPECT_EQ(wizard->buttons[9], nullptr);
    // Integer halving can leave the button one pixel off centre, hence the tolerance of 1.
    EXPECT_LE(std::abs(2 * LX + LW - L.W), 1) << "centred across the screen";
    EXPECT_EQ(std::string(wizard->buttons[7]->text), "0Installera p\xE5 svenska");
}

TEST_F(RenderTest, SingleLanguageIsPressedWithoutShowingAnyWidget)
{
    // Only Italian is enabled, so the page has a single language choice.
    memset(LanguageEnabled, 0, sizeof LanguageEnabled);
    LanguageEnabled[LANGUAGE_ITALIAN] = 1;
    RenderPage(PAGE_LANGUAGE, LANGUAGE_ENGLISH);
    const LAYOUT L = Layout();
    const int step = wizard->FontHeight(2);
    const int LW = wizard->TextWidth(2, Message(TXT_LANGUAGE, LANGUAGE_ITALIAN)) + 20;
    // With one row, the stack's top is centred on just one step.
    ExpectSlot({1, KIND_LANGUAGE, LANGUAGE_ITALIAN, Message(TXT_LANGUAGE, LANGUAGE_ITALIAN), (L.W - LW) / 2,
                (L.Ht - step - L.H) / 2 + L.H - 15, LW, step - 2, 0, 0});
    // The lone language button is set to press itself.
    EXPECT_EQ(wizard->buttons[1]->autoPress, 1);
    ASSERT_NE(wizard->buttons[0], nullptr) << "the page still has its Exit button";
    for (int i = 2; i < BUTTON_SLOTS; ++i) EXPECT_EQ(wizard->buttons[i], nullptr) << i;
    // Background and heading only: no face, no edge, not even the Exit button's.
    EXPECT_EQ(Count(0, 0, 639, 479, COLOUR_FACE), 0);
    EXPECT_EQ(Px(540, 440), Blue(440));
    EXPECT_EQ(Px(620, 460), Blue(460));
    EXPECT_GT(Count(0, 0, 639, wizard->FontHeight(5) - 1, COLOUR_HEADING), 0);
}

TEST_F(RenderTest, BackgroundHeadingAndExitButton)
{
    struct ROW {
        int y;
        uint16_t blue;
    };
    // The rows follow Blue(y): the colour steps down from 31 at row 21 and reaches 9 at the last
    // row.
    const ROW rows[] = {{0, 31}, {20, 31}, {21, 30}, {240, 20}, {479, 9}};
    for (int lang : {LANGUAGE_ENGLISH, LANGUAGE_FRENCH}) {
        SCOPED_TRACE(lang);
        // Forces a full render for each language.
        wizard->shownPage = -1;
        RenderPage(PAGE_LANGUAGE, lang);
        for (const ROW& r : rows) {
            EXPECT_EQ(Px(0, r.y), r.blue) << "row " << r.y;
            EXPECT_EQ(Px(639, r.y), r.blue) << "row " << r.y << ", last column";
        }
        // The heading: the title in font 5 from (10, 0), the version under it in font 2.
        const int h5 = wizard->FontHeight(5), h2 = wizard->FontHeight(2);
        const int titleWidth = wizard->TextWidth(5, Message(TXT_TITLE, lang));
        const int versionWidth = wizard->TextWidth(2, UPDATE_VERSION);
        // Nothing of the heading lies in the first 10 columns.
        EXPECT_EQ(Count(0, 0, 9, h5 + h2, COLOUR_HEADING), 0);
        EXPECT_GT(Count(10, 0, 10 + titleWidth, h5 - 1, COLOUR_HEADING), 0);
        EXPECT_EQ(Count(10 + titleWidth, 0, 639, h5 - 1, COLOUR_HEADING), 0);
        // Some heading pixel lies in the title's last 12 columns, so the title is drawn to its
        // end.
        EXPECT_GT(Count(10 + titleWidth - 12, 0, 10 + titleWidth, h5 - 1, COLOUR_HEADING), 0) << "the whole title";
        EXPECT_GT(Count(10, h5, 10 + versionWidth, h5 + h2 - 1, COLOUR_HEADING), 0);
        EXPECT_EQ(Count(10 + versionWidth, h5, 639, h5 + h2 - 1, COLOUR_HEADING), 0);
        EXPECT_GT(Count(10 + versionWidth - 12, h5, 10 + versionWidth, h5 + h2 - 1, COLOUR_HEADING), 0);

        // The Exit button's face spans (540,440) to (620,460).
        EXPECT_EQ(Px(540, 440), RAISED_CORNER);
        EXPECT_EQ(Px(619, 440), RAISED_CORNER);
        EXPECT_EQ(Px(620, 440), SUNKEN_CORNER);
        EXPECT_EQ(Px(540, 460), SUNKEN_CORNER);
        EXPECT_EQ(Px(620, 460), SUNKEN_CORNER);
        EXPECT_EQ(Px(543, 443), COLOUR_FACE);
        EXPECT_EQ(Px(539, 450), Blue(450));
        EXPECT_EQ(Px(621, 450), Blue(450));
        EXPECT_EQ(Px(580, 439), Blue(439));
        EXPECT_EQ(Px(580, 461), Blue(461));
    }
}

TEST_F(RenderTest, NorwegianCompletedPageHasTwoExitButtons)
{
    RenderPage(PAGE_COMPLETED, LANGUAGE_NORWEGIAN);
    int avslutt = 0;
    // The finish button and slot 0 are both exit-kind, and in Norwegian they carry the same text.
    for (const BUTTON* b : wizard->buttons) avslutt += b && b->kind == KIND_EXIT && std::string(b->text) == "Avslutt";
    EXPECT_EQ(avslutt, 2);
}

TEST_F(RenderTest, LocationFieldShowsTheBarWhileItFits)
{
    struct CASE {
        std::string location;
        std::string field;
    };
    // A location of 198 characters still gets the bar after it; one of 199 is shown without it.
    const CASE cases[] = {
        {"c:\\do99zere", "c:\\do99zere|"},
        {std::string(198, 'd'), std::string(198, 'd') + "|"},
        {std::string(199, 'd'), std::string(199, 'd')},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.location.size());
        // Copies the terminator, so the location is exactly the case's text.
        memcpy(wizard->location, c.location.c_str(), c.location.size() + 1);
        RenderPage(PAGE_LOCATION, LANGUAGE_ENGLISH);
        const BUTTON* field = wizard->buttons[2];
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->kind, KIND_FIELD);
        EXPECT_EQ(field->pressed, 1);
        EXPECT_EQ(std::string(field->text), c.field);
        EXPECT_EQ(Px(field->x, field->y), SUNKEN_CORNER) << "drawn sunken";
    }
}

TEST_F(RenderTest, RepaintOfTheLanguagePageKeepsItsButtons)
{
    RenderPage(PAGE_LANGUAGE, LANGUAGE_ENGLISH);
    std::vector<BUTTON*> before(wizard->buttons, wizard->buttons + BUTTON_SLOTS);
    // Changes state on widgets of the shown page. A render of the same page must keep the same
    // objects and this state.
    wizard->buttons[0]->lastButton = 1;
    wizard->buttons[1]->autoPress = 1;
    wizard->buttons[3]->pressed = 1;
    wizard->buttons[3]->lastButton = 1;
    RenderPage(PAGE_LANGUAGE, LANGUAGE_ENGLISH);
    EXPECT_EQ(std::vector<BUTTON*>(wizard->buttons, wizard->buttons + BUTTON_SLOTS), before);
    EXPECT_EQ(wizard->buttons[0]->lastButton, 1);
    EXPECT_EQ(wizard->buttons[1]->autoPress, 1) << "a pending automatic press survives";
    EXPECT_EQ(wizard->buttons[3]->pressed, 1);
    EXPECT_EQ(wizard->buttons[3]->lastButton, 1);
    // Button 3, pressed by hand, must be drawn sunken on the repaint.
    EXPECT_EQ(Px(wizard->buttons[3]->x, wizard->buttons[3]->y), SUNKEN_CORNER) << "drawn as it stands";
}

TEST_F(RenderTest, RepaintOfAnotherPageRecreatesItsWidgetsButNotExit)
{
    RenderPage(PAGE_VERSIONS, LANGUAGE_ENGLISH);
    const LAYOUT L = Layout();
    BUTTON* exitButton = wizard->buttons[0];
    // Exit is the one widget that survives a repaint of another page, keeping its state and its
    // sunken drawing.
    exitButton->pressed = 1;
    exitButton->lastButton = 1;
    wizard->buttons[4]->pressed = 1;  // Next held down at the moment of the repaint
    wizard->buttons[4]->lastButton = 1;
    RenderPage(PAGE_VERSIONS, LANGUAGE_ENGLISH);
    EXPECT_EQ(wizard->buttons[0], exitButton);
    EXPECT_EQ(exitButton->pressed, 1);
    EXPECT_EQ(exitButton->lastButton, 1);
    EXPECT_EQ(Px(540, 440), SUNKEN_CORNER);
    // Next is rebuilt fresh: not pressed, lastButton cleared and drawn raised again.
    ExpectSlot({4, KIND_GOTO, PAGE_INSTALLING, "Next >", L.RightX, L.RY, 80, 20, 0, 0});
    EXPECT_EQ(wizard->buttons[4]->lastButton, 0);
    EXPECT_EQ(Px(L.RightX, L.RY), RAISED_CORNER) << "back raised";
    EXPECT_EQ(wizard->buttons[2]->pressed, 1) << "the inner panel is sunken again";
}

TEST_F(RenderTest, NothingHappensWhileGraphicsAreNotReady)
{
    RenderPage(PAGE_LANGUAGE, LANGUAGE_ENGLISH);
    const std::vector<uint16_t> frame = Frame();
    std::vector<BUTTON*> slots(wizard->buttons, wizard->buttons + BUTTON_SLOTS);
    std::vector<std::string> texts;
    for (BUTTON* b : slots) texts.push_back(Describe(b));

    // While opening is set, Render changes nothing at all: not the frame, the slots, any widget or
    // shownPage.
    g_gfx.opening = 1;
    wizard->page = PAGE_VERSIONS;
    wizard->Render();
    EXPECT_EQ(wizard->shownPage, PAGE_LANGUAGE);
    EXPECT_TRUE(Frame() == frame) << "the frame buffer is untouched";
    EXPECT_EQ(std::vector<BUTTON*>(wizard->buttons, wizard->buttons + BUTTON_SLOTS), slots);
    for (int i = 0; i < BUTTON_SLOTS; ++i) EXPECT_EQ(Describe(wizard->buttons[i]), texts[i]) << i;

    // Once opening is cleared, the page requested earlier is rendered.
    g_gfx.opening = 0;
    wizard->Render();
    EXPECT_EQ(wizard->shownPage, PAGE_VERSIONS);
}

TEST_F(RenderTest, WidgetsThatCannotBeMadeAreLeftOut)
{
    struct CASE {
        int page;
        int refused;  // which widget allocation of the render fails, from 0
        int slot;     // the slot it was for
    };
    // On these pages widgets are allocated in slot order, so the refused count matches the slot.
    const CASE cases[] = {
        {PAGE_LANGUAGE, 0, 0},      // Exit
        {PAGE_LANGUAGE, 1, 1},      // the first language button
        {PAGE_VERSIONS, 2, 2},      // the sunken inner panel
        {PAGE_VERSIONS, 3, 3},      // Back
        {PAGE_INSTALLING, 2, 2},    // the progress bar
        {PAGE_QUICKSTART, 5, 5},    // the first wrapped line
        {PAGE_LOCATION, 2, 2},      // the text field
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page) + " slot " + std::to_string(c.slot));
        // The page as it should be, then again with one widget refused.
        wizard->shownPage = -1;
        RenderPage(c.page, LANGUAGE_ENGLISH);
        std::vector<bool> present;
        for (const BUTTON* b : wizard->buttons) present.push_back(b != nullptr);
        ASSERT_TRUE(present[c.slot]);
        // Kept by value, so the widget's place is still known after the next render replaces the
        // slots.
        const BUTTON missing = *wizard->buttons[c.slot];
        const uint16_t corner = Px(missing.x, missing.y);

        g_buttonsMade = 0;
        g_refuseButton = c.refused;
        g_allocFault = RefuseOneButton;
        wizard->shownPage = -1;
        RenderPage(c.page, LANGUAGE_ENGLISH);
        // Cleared right after the render, so the next case's reference render allocates normally.
        g_allocFault = nullptr;
        for (int i = 0; i < BUTTON_SLOTS; ++i)
            EXPECT_EQ(wizard->buttons[i] != nullptr, present[i] && i != c.slot) << "slot " << i;
        // A label's top-left pixel need not be drawn even when it is present, so only boxed
        // widgets are checked for being drawn.
        if (missing.kind != KIND_LABEL) {
            EXPECT_NE(Px(missing.x, missing.y), corner) << "not drawn";
        }
    }

    // A single language whose button cannot be made: nothing to press.
    memset(LanguageEnabled, 0, sizeof LanguageEnabled);
    LanguageEnabled[LANGUAGE_SWEDISH] = 1;
    g_buttonsMade = 0;
    // Allocation 0 is Exit and allocation 1 is the only language button, which is refused, leaving
    // nothing to press automatically.
    g_refuseButton = 1;
    g_allocFault = RefuseOneButton;
    wizard->shownPage = -1;
    RenderPage(PAGE_LANGUAGE, LANGUAGE_ENGLISH);
    EXPECT_EQ(wizard->buttons[1], nullptr);
    EXPECT_NE(wizard->buttons[0], nullptr);
}

}  // namespace
