// Render: the whole current page into the frame buffer, and its widgets into the slots, as the
// page table says.
#include "wizard/wizard.h"
#include "base/text.h"
#include "gfx/draw.h"
#include "wizard/catalogue.h"
#include "wizard/pages.h"

#include <cstdio>

namespace {

int16_t S16(int v) { return static_cast<int16_t>(v); }

}  // namespace

WIZARD::GEOMETRY WIZARD::Geometry() const
{
    GEOMETRY g;
    g.W = ScreenWidth();
    g.Ht = ScreenHeight();
    g.H = FontHeight(FONT_HEADING) + FontHeight(FONT_SUBHEADING);
    g.BW = (2 * g.W) / 3;
    g.BH = (2 * (g.Ht - g.H)) / 3;
    g.BX = (g.W - g.BW) / 2;
    g.BY = (g.Ht - g.BH) / 2;
    g.RY = g.BY + g.BH - 20;
    return g;
}

WIZARD::BOX WIZARD::WorkingBox() const
{
    const GEOMETRY g = Geometry();
    if (page == PAGE_INSTALLING) return {S16(g.BX), S16((g.Ht - g.H) / 2), S16(g.BW)};
    if (page == PAGE_LOCATION) return {S16(g.BX + 10), S16((g.Ht - g.H) / 2 + 40), S16(g.BW - 20)};
    return {S16(g.BX), S16(g.BY), S16(g.BW)};
}

void WIZARD::Render()
{
    if (!GraphicsReady()) return;
    const GEOMETRY g = Geometry();
    const int W = g.W, Ht = g.Ht;

    // Background: blue from 31 on the top row down to 9 on the bottom row of 480.
    for (int y = 0; y < Ht; ++y)
        Line(0, S16(y), S16(W), S16(y), LINE_SOLID, static_cast<uint16_t>(31 - (23 * y) / Ht));

    // Heading.
    Text(10, 0, FONT_HEADING, COLOUR_HEADING, Message(TXT_TITLE, language));
    Text(10, S16(FontHeight(FONT_HEADING)), FONT_SUBHEADING, COLOUR_HEADING, UPDATE_VERSION);

    droppedLines = 0;
    const bool pageChanged = page != shownPage;
    if (pageChanged) {
        for (int i = 0; i < BUTTON_SLOTS; ++i) SetSlot(i, nullptr);
        SetSlot(SLOT_CORNER_EXIT,
                AddButton(S16(W - 100), S16(Ht - 40), 80, 20, Message(TXT_EXIT, language), KIND_EXIT, 0, 0));
    }
    if (page < 0 || page >= PAGE_COUNT) {
        for (BUTTON* b : buttons) DrawButton(b);
        shownPage = page;
        return;
    }
    const PAGE& p = Pages[page];
    const BOX box = WorkingBox();

    // A text of the table as it is shown now.
    auto shown = [&](int text) -> const char* {
        switch (text) {
        case TEXT_INSTALLED_VERSION: return installedVersion;
        case TEXT_UPDATE_VERSION: return UPDATE_VERSION;
        case TEXT_RUN_FAILED:
            // A run that could not be put back says so: the game's folder is not as it was.
            return Message(UpdateNotRestored(&update) ? TXT_NOT_RESTORED : TXT_WRITE_FAILED, language);
        default: return Message(text, language);
        }
    };
    auto rowButton = [&](int slot, const PAGEBUTTON& b) {
        if (b.message == TEXT_NONE) return;
        SetSlot(slot, AddButton(S16(b.left ? g.LeftX() : g.RightX()), S16(g.RY), 80, 20, Message(b.message, language),
                                b.kind, b.id, 0));
    };
    auto sunken = [&](int slot) {
        if (buttons[slot]) buttons[slot]->pressed = 1;
    };

    bool drawWidgets = true;
    switch (p.form) {
    case FORM_LANGUAGES:
        if (pageChanged) {
            int n = 0, widest = 0;
            for (int i = 0; i < LANGUAGE_COUNT; ++i) {
                if (!LanguageEnabled[i]) continue;
                ++n;
                int w = TextWidth(FONT_SUBHEADING, Message(TXT_LANGUAGE, i));
                if (w > widest) widest = w;
            }
            const int step = FontHeight(FONT_SUBHEADING);
            const int LW = widest + 20, LX = (W - LW) / 2;
            const int T0 = (Ht - step * n - g.H) / 2 + g.H - 15;
            int k = 0;
            for (int i = 0; i < LANGUAGE_COUNT; ++i) {
                if (!LanguageEnabled[i]) continue;
                SetSlot(SLOT_FIRST_LANGUAGE + k, AddButton(S16(LX), S16(T0 + k * step), S16(LW), S16(step - 2),
                                                           Message(TXT_LANGUAGE, i), KIND_LANGUAGE, i, 0));
                ++k;
            }
            // A single language is chosen without a click, on a page that shows no widget.
            if (n == 1) {
                if (buttons[SLOT_FIRST_LANGUAGE]) buttons[SLOT_FIRST_LANGUAGE]->autoPress = 1;
                drawWidgets = false;
            }
        }
        break;
    case FORM_PROGRESS:
        SetSlot(SLOT_FRAME, AddButton(box.x, box.y, box.width, 40, "", KIND_INERT, 0, 0));
        SetSlot(SLOT_PANEL, AddButton(S16(box.x + 10), S16(box.y + 10), S16(box.width - 20), 20, "", KIND_INERT, 0, 0));
        sunken(SLOT_PANEL);
        Text(box.x, S16(box.y - 40), FONT_SUBHEADING, COLOUR_HEADING, Message(TXT_UPDATING, language));
        break;
    case FORM_FRAMED:
    case FORM_LOCATION: {
        SetSlot(SLOT_FRAME, AddButton(S16(g.BX), S16(g.BY), S16(g.BW), S16(g.BH + 10), "", KIND_INERT, 0, 0));
        if (p.form == FORM_FRAMED) {
            SetSlot(SLOT_PANEL,
                    AddButton(S16(g.BX + 10), S16(g.BY + 10), S16(g.BW - 20), S16(g.BH - 40), "", KIND_INERT, 0, 0));
        } else {
            // The bar marks the end of the typed text; a full-length location leaves no room for it.
            char field[sizeof location + 1];
            JoinText(field, sizeof field, location, "|");  // AddButton cuts it to what a widget holds
            SetSlot(SLOT_PANEL, AddButton(box.x, box.y, box.width, 25, field, KIND_FIELD, 0, 0));
        }
        sunken(SLOT_PANEL);
        rowButton(SLOT_OTHER_BUTTON, p.other);
        rowButton(SLOT_ENTER_BUTTON, p.enter);
        if (p.paragraphs) {
            // Paragraphs one under another, a line apart, as wide as the frame leaves.
            int16_t slot = SLOT_FIRST_TEXT, lineTop = S16(g.BY + p.texts[0].y);
            const int x = g.BX + p.texts[0].x, limit = g.BW - 2 * p.texts[0].x;
            for (int i = 0; i < PAGE_TEXTS && p.texts[i].text != TEXT_NONE; ++i) {
                if (i > 0) lineTop = S16(lineTop + WRAP_LINE_STEP);
                WrapText(&slot, S16(x), &lineTop, S16(limit), shown(p.texts[i].text));
            }
        } else {
            for (int i = 0; i < PAGE_TEXTS && p.texts[i].text != TEXT_NONE; ++i) {
                const PAGETEXT& t = p.texts[i];
                SetSlot(SLOT_FIRST_TEXT + i, AddButton(S16(g.BX + t.x), S16(g.BY + t.y), S16(g.BW), 0, shown(t.text),
                                                       KIND_LABEL, 0, t.version ? COLOUR_VERSION : 0));
            }
        }
        break;
    }
    default:
        break;
    }

    if (drawWidgets)
        for (BUTTON* b : buttons) DrawButton(b);
    shownPage = page;
}
