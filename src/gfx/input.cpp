/*
 * Records window input messages in the g_input latches, which keep only the latest value except
 * for the wheel, which keeps a running total. MOUSE and KEYBOARD each allow one live instance,
 * held in file-level pointers, and constructing a second shows an error and exits the process.
 * MOUSE saves the cursor showing when it is made, loads its three pictures into g_cursors, and on
 * destruction restores the saved cursor and destroys the pictures. Each pointer move calls
 * RefreshCursor on the live MOUSE so its mode's picture stays shown. KEYBOARD hands out the key
 * latches and clears them.
 */
#include "gfx/input.h"
#include "gfx/bfio.h"

INPUTLATCHES g_input = {0, 0, 0, 0, 0, 0, 0, 0};

namespace {

struct CURSORSTATE {
    MOUSE* instance;
    PLATCURSOR saved;  // what was showing when the first MOUSE was made
    PLATCURSOR arrow;
    PLATCURSOR busy;
    PLATCURSOR hand;
};
CURSORSTATE g_cursors = {nullptr, nullptr, nullptr, nullptr, nullptr};

KEYBOARD* g_keyboard = nullptr;

// The halves are read as signed 16-bit values, so a pointer left of or above the client area gives
// negative coordinates.
int16_t LowWord(intptr_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)); }
int16_t HighWord(intptr_t value) { return static_cast<int16_t>(static_cast<uint16_t>((value >> 16) & 0xFFFF)); }

// total + step as 32-bit two's complement: past the largest value it goes on from the
// smallest, as the sum always has, without a signed overflow.
int32_t WrappingSum(int32_t total, int32_t step)
{
    const uint32_t bits = static_cast<uint32_t>(total) + static_cast<uint32_t>(step);
    // For example, INT32_MAX + 1 gives bits 0x80000000, which becomes 0 + INT32_MIN.
    return bits <= 0x7FFFFFFFu ? static_cast<int32_t>(bits) : static_cast<int32_t>(bits - 0x80000000u) + INT32_MIN;
}

}  // namespace

bool HandleInputMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_KEYDOWN:
        g_input.lastKey = static_cast<int32_t>(wParam);
        return true;
    case WM_CHAR:
        // Only the low byte of the character code is kept.
        g_input.lastCharacter = static_cast<char>(wParam & 0xFF);
        return true;
    case WM_MOUSEMOVE:
        if (g_cursors.instance) g_cursors.instance->RefreshCursor();
        g_input.pointerX = LowWord(lParam);
        g_input.pointerY = HighWord(lParam);
        return true;
    case WM_LBUTTONDOWN: g_input.leftButton = 1; return true;
    case WM_LBUTTONUP: g_input.leftButton = 0; return true;
    case WM_RBUTTONDOWN: g_input.rightButton = 1; return true;
    case WM_RBUTTONUP: g_input.rightButton = 0; return true;
    case WM_MBUTTONDOWN: g_input.middleButton = 1; return true;
    case WM_MBUTTONUP: g_input.middleButton = 0; return true;
    case WM_MOUSEWHEEL:
        // The signed high word of wParam is the wheel step.
        g_input.wheelTotal = WrappingSum(g_input.wheelTotal, HighWord(static_cast<intptr_t>(wParam)));
        return true;
    default:
        return false;
    }
}

// ---- MOUSE ----

MOUSE::MOUSE() : mode(-1)
{
    if (g_cursors.instance) {
        ShowMessage("Error", "Second MOUSE class declared.");
        PlatExitProcess(-1);
    }
    g_cursors.instance = this;
    // Each picture is loaded only if it is not already held. A missing resource falls back to a
    // system cursor, and the hand falls back to the arrow.
    if (!g_cursors.saved) g_cursors.saved = PlatGetCursor();
    if (!g_cursors.busy) g_cursors.busy = PlatLoadCursor(g_shell.instance, 102);
    if (!g_cursors.arrow) g_cursors.arrow = PlatLoadCursor(g_shell.instance, 101);
    if (!g_cursors.hand) g_cursors.hand = PlatLoadCursor(g_shell.instance, 103);
    if (!g_cursors.busy) g_cursors.busy = PlatLoadSystemCursor(PLAT_IDC_WAIT);
    if (!g_cursors.hand) g_cursors.hand = PlatLoadSystemCursor(PLAT_IDC_ARROW);
    if (!g_cursors.arrow) g_cursors.arrow = PlatLoadSystemCursor(PLAT_IDC_ARROW);
    // mode is set to -1 so the following SetCursorMode does not return early as unchanged.
    mode = -1;
    SetCursorMode(CURSOR_BUSY);
}

MOUSE::~MOUSE()
{
    if (g_cursors.saved) {
        PlatSetCursor(g_cursors.saved);
        g_cursors.saved = nullptr;
    }
    // All three pictures are destroyed and set to null, so a later MOUSE loads them again.
    PLATCURSOR* pictures[] = {&g_cursors.busy, &g_cursors.arrow, &g_cursors.hand};
    for (PLATCURSOR* picture : pictures) {
        if (*picture) PlatDestroyCursor(*picture);
        *picture = nullptr;
    }
    if (g_cursors.instance == this) g_cursors.instance = nullptr;
}

MOUSE* MOUSE::Instance() { return g_cursors.instance; }

PLATCURSOR MOUSE::Picture(int32_t m) const
{
    switch (m) {
    case CURSOR_ARROW: return g_cursors.arrow;
    case CURSOR_BUSY: return g_cursors.busy;
    case CURSOR_HAND: return g_cursors.hand;
    default: return nullptr;
    }
}

void MOUSE::SetCursorMode(int32_t newMode)
{
    // A mode outside CURSOR_ARROW to CURSOR_HAND is stored but sets no picture. The cursor is
    // hidden while it changes.
    if (newMode == mode) return;
    mode = newMode;
    PlatShowCursor(false);
    if (newMode >= CURSOR_ARROW && newMode <= CURSOR_HAND) PlatSetCursor(Picture(newMode));
    PlatShowCursor(true);
}

void MOUSE::RefreshCursor()
{
    if (mode < CURSOR_ARROW || mode > CURSOR_HAND) return;
    PLATCURSOR picture = Picture(mode);
    // The picture is set again only when the cursor showing differs from the one for mode.
    if (PlatGetCursor() == picture) return;
    PlatShowCursor(false);
    PlatSetCursor(picture);
    PlatShowCursor(true);
}

void MOUSE::GetPosition(int16_t* x, int16_t* y) const
{
    if (x) *x = g_input.pointerX;
    if (y) *y = g_input.pointerY;
}

void MOUSE::GetLeftButton(uint8_t* state) const
{
    if (state) *state = g_input.leftButton;
}

void MOUSE::ClearButtons()
{
    // The middle button latch is left unchanged.
    g_input.leftButton = 0;
    g_input.rightButton = 0;
}

// ---- KEYBOARD ----

KEYBOARD::KEYBOARD()
{
    if (g_keyboard) {
        ShowMessage("Error", "Second KEYBOARD class declared.");
        PlatExitProcess(-1);
    }
    g_keyboard = this;
}

KEYBOARD::~KEYBOARD()
{
    if (g_keyboard == this) g_keyboard = nullptr;
}

KEYBOARD* KEYBOARD::Instance() { return g_keyboard; }

bool KEYBOARD::ReadKeys(char* character, int32_t* key)
{
    char c = g_input.lastCharacter;
    int32_t k = g_input.lastKey;
    if (character) *character = c;
    if (key) *key = k;
    // Reading consumes both latches. The result is true when either held something.
    ClearKeys();
    return c != 0 || k != 0;
}

void KEYBOARD::ClearKeys()
{
    g_input.lastKey = 0;
    g_input.lastCharacter = 0;
}

int32_t KEYBOARD::TranslateKey(int32_t virtualKey)
{
    switch (virtualKey) {
    case VK_LEFT: return KEY_LEFT;
    case VK_RIGHT: return KEY_RIGHT;
    case VK_BACK: return KEY_BACKSPACE;
    case VK_DELETE: return KEY_DELETE;
    case VK_ESCAPE: return KEY_ESCAPE;
    case VK_RETURN: return KEY_ENTER;
    case VK_TAB: return KEY_TAB;
    case VK_INSERT: return KEY_INSERT;
    case VK_ADD: return KEY_PAD_PLUS;
    case VK_SUBTRACT: return KEY_PAD_MINUS;
    default:
        // F1 to F9 map by offset, so VK_F3 gives KEY_F1 + 2, which is KEY_F3. Other keys give
        // KEY_NONE.
        if (virtualKey >= VK_F1 && virtualKey <= VK_F9) return KEY_F1 + (virtualKey - VK_F1);
        return KEY_NONE;
    }
}
