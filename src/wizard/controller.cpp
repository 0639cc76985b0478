// Update: one step of the wizard. One key, one install step on page 3, then every widget
// asked whether it was clicked, and the clicked widget's action carried out.
#include "wizard/wizard.h"
#include "engine/record.h"
#include "base/text.h"
#include "engine/update.h"
#include "platform/platform.h"
#include "wizard/catalogue.h"
#include "wizard/pages.h"

#include <cstdio>
#include <cstring>

namespace {

// Pages on which Enter presses the button in SLOT_ENTER_BUTTON.
bool EnterPage(int page)
{
    return page >= 0 && page < PAGE_COUNT && Pages[page].enterPresses;
}

// Everything an Update can change that the player sees or that moves the wizard on: the
// page, the run's step, the widgets' states, the input latches, the typed location and quit.
struct MARK {
    int16_t page, shownPage, installIndex;
    uint8_t quit;
    int32_t language;
    INPUTLATCHES input;
    struct {
        bool present;
        int32_t kind, id;
        uint8_t pressed, lastButton, autoPress;
    } slots[BUTTON_SLOTS];
    char location[TEXT_SIZE];
};

void TakeMark(const WIZARD& w, MARK* m)
{
    m->page = w.page;
    m->shownPage = w.shownPage;
    m->installIndex = w.installIndex;
    m->quit = w.quit;
    m->language = w.language;
    m->input = g_input;
    for (int i = 0; i < BUTTON_SLOTS; ++i) {
        const BUTTON* b = w.buttons[i];
        m->slots[i].present = b != nullptr;
        m->slots[i].kind = b ? b->kind : 0;
        m->slots[i].id = b ? b->id : 0;
        m->slots[i].pressed = b ? b->pressed : 0;
        m->slots[i].lastButton = b ? b->lastButton : 0;
        m->slots[i].autoPress = b ? b->autoPress : 0;
    }
    memcpy(m->location, w.location, sizeof m->location);
}

bool SameMark(const MARK& a, const MARK& b)
{
    if (a.page != b.page || a.shownPage != b.shownPage || a.installIndex != b.installIndex || a.quit != b.quit ||
        a.language != b.language)
        return false;
    const INPUTLATCHES &x = a.input, &y = b.input;
    if (x.pointerX != y.pointerX || x.pointerY != y.pointerY || x.leftButton != y.leftButton ||
        x.rightButton != y.rightButton || x.middleButton != y.middleButton || x.wheelTotal != y.wheelTotal ||
        x.lastKey != y.lastKey || x.lastCharacter != y.lastCharacter)
        return false;
    for (int i = 0; i < BUTTON_SLOTS; ++i) {
        const auto &s = a.slots[i], &t = b.slots[i];
        if (s.present != t.present || s.kind != t.kind || s.id != t.id || s.pressed != t.pressed ||
            s.lastButton != t.lastButton || s.autoPress != t.autoPress)
            return false;
    }
    return strncmp(a.location, b.location, sizeof a.location) == 0;
}

}  // namespace

void WIZARD::SetPage(int16_t newPage)
{
    page = newPage;
    Render();
}

int16_t WIZARD::FindInstallation()
{
    GAMEFOUND found;
    const UPDATECODE code = FindGame(&update, nullptr, &found, fileTable);
    static_assert(sizeof found.location == sizeof location && sizeof found.installedVersion == sizeof installedVersion,
                  "the record's texts fit the wizard's fields");
    memcpy(installedVersion, found.installedVersion, sizeof installedVersion);
    if (found.location[0]) memcpy(location, found.location, sizeof location);
    // A journal that is not this program's, or another update at work: nothing is touched.
    if (code == UPDATE_REFUSED || code == UPDATE_BUSY) return PAGE_WRITE_FAILED;
    return code == UPDATE_DONE ? PAGE_VERSIONS : PAGE_NOT_FOUND;
}

bool WIZARD::Update()
{
    if (!GraphicsReady()) return false;
    MARK before;
    TakeMark(*this, &before);

    char character = 0;
    int32_t virtualKey = 0;
    if (keyboard && keyboard->ReadKeys(&character, &virtualKey)) {
        const int32_t key = KEYBOARD::TranslateKey(virtualKey);
        if (key == KEY_ESCAPE) quit = 1;
        if (EnterPage(page) && key == KEY_ENTER) {
            if (buttons[SLOT_ENTER_BUTTON]) buttons[SLOT_ENTER_BUTTON]->autoPress = 1;
        } else if (page == PAGE_LOCATION) {
            EditLocation(character, key);
            Render();
        }
    }

    if (page == PAGE_INSTALLING) InstallStep();

    // Each slot is read afresh: an action that changes the page has rebuilt the widgets.
    for (int slot = 0; slot < BUTTON_SLOTS; ++slot) {
        BUTTON* button = buttons[slot];
        if (!ButtonClicked(button)) continue;
        Act(button->kind, button->id);
    }

    MARK after;
    TakeMark(*this, &after);
    unchanged = SameMark(before, after) ? 1 : 0;
    return !quit;
}

bool WIZARD::Idle() const
{
    // The install run steps on by itself, one file a pass.
    if (page == PAGE_INSTALLING) return false;
    return unchanged != 0;
}

void WIZARD::EditLocation(char character, int32_t key)
{
    size_t length = strlen(location);
    if (key == KEY_BACKSPACE) {
        if (length > 0) location[length - 1] = '\0';
        return;
    }
    // Printable ASCII only (the character is a signed byte), and at most 199 characters.
    if (static_cast<signed char>(character) < 32 || length > sizeof location - 2) return;
    location[length] = character;
    location[length + 1] = '\0';
    if (TextWidth(FONT_WIDGET, location) > WorkingBox().width) location[length] = '\0';
}

void WIZARD::Act(int32_t kind, int32_t id)
{
    switch (static_cast<int16_t>(kind)) {
    case KIND_LANGUAGE:
        language = id;
        SetTitle(Message(TXT_TITLE, language));
        SetPage(FindInstallation());
        break;
    case KIND_GOTO:
        SetPage(static_cast<int16_t>(id));
        break;
    case KIND_EXIT:
        if (page == PAGE_COMPLETED) {
            // A readme path that does not fit opens nothing.
            char readme[SETTING_SIZE];
            // The copy with administrator rights hands the readme to the player's own process,
            // which opens it once this copy has ended: a document never opens as administrator.
            if (JoinPath(readme, sizeof readme, location, "readme.txt")) {
                if (ElevatedCopy())
                    PlatHandBackOpen(readme);
                else
                    PlatShellOpen("open", readme, SW_SHOWNORMAL);
            }
        }
        quit = 1;
        break;
    case KIND_YES:
        DeleteQuickStarts(true);
        SetPage(PAGE_COMPLETED);
        break;
    case KIND_NO:
        SetPage(PAGE_COMPLETED);
        break;
    default:
        break;
    }
}
