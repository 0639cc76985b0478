// Input latches, the key table, and the MOUSE's cursor switching and restoring.
#include "gfx/bfio.h"
#include "gfx/input.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

namespace {

// Packs x into the low 16 bits and y into the high 16 bits, as a pointer message carries them. For
// Point(-5, 479) the low half is 0xFFFB, so the handler has to sign-extend each half to get -5
// back.
intptr_t Point(int x, int y)
{
    return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

// Puts the amount's low 16 bits into the high word of wParam. Wheel(-360) stores 0xFE98 there,
// which reads back as -360 only when taken as signed.
uintptr_t Wheel(int amount)
{
    return static_cast<uintptr_t>(static_cast<uint32_t>(amount & 0xFFFF) << 16);
}

class InputTest : public ::testing::Test {
protected:
    // Clears the headless recordings and zeroes every latch, so each test starts with no buttons,
    // no key, no character and a wheel total of 0.
    void SetUp() override
    {
        HeadlessReset();
        g_input = INPUTLATCHES{};
    }
    // Calls the window procedure directly with a null window, and requires 0 back for every
    // message these tests send.
    void Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0)
    {
        EXPECT_EQ(WindowProcedure(nullptr, message, wParam, lParam), 0);
    }
};

TEST_F(InputTest, MessagesSetTheirLatches)
{
    Send(WM_MOUSEMOVE, 0, Point(-5, 479));
    EXPECT_EQ(g_input.pointerX, -5) << "coordinates are signed 16-bit";
    EXPECT_EQ(g_input.pointerY, 479);

    struct CASE {
        uint32_t message;
        // A pointer to a member, so one loop can check whichever button latch a message should
        // set.
        uint8_t INPUTLATCHES::*latch;
        uint8_t value;
    };
    const CASE cases[] = {
        {WM_LBUTTONDOWN, &INPUTLATCHES::leftButton, 1},   {WM_LBUTTONUP, &INPUTLATCHES::leftButton, 0},
        {WM_RBUTTONDOWN, &INPUTLATCHES::rightButton, 1},  {WM_RBUTTONUP, &INPUTLATCHES::rightButton, 0},
        {WM_MBUTTONDOWN, &INPUTLATCHES::middleButton, 1}, {WM_MBUTTONUP, &INPUTLATCHES::middleButton, 0},
    };
    for (const CASE& c : cases) {
        Send(c.message);
        EXPECT_EQ(g_input.*c.latch, c.value) << std::hex << c.message;
    }

    // The wheel total is the running signed sum; nothing clears it.
    Send(WM_MOUSEWHEEL, Wheel(120));
    // The wheel total goes 0 + 120 = 120, then 120 - 360 = -240.
    Send(WM_MOUSEWHEEL, Wheel(-360));
    EXPECT_EQ(g_input.wheelTotal, -240);

    // Only the latest key and character are kept; a character is the low 8 bits.
    Send(WM_KEYDOWN, VK_LEFT);
    Send(WM_KEYDOWN, 'A');
    // The character 0x1E4 keeps only its low byte 0xE4, and VK_LEFT was overwritten by 'A'.
    Send(WM_CHAR, 0x1E4);
    EXPECT_EQ(g_input.lastKey, 'A');
    EXPECT_EQ(static_cast<unsigned char>(g_input.lastCharacter), 0xE4);
}

// Past the largest 32-bit value the total goes on from the smallest and back: the wrapped
// two's-complement sum, reached without a signed overflow (the sanitizer run checks that).
TEST_F(InputTest, TheWheelTotalWrapsAroundAtThe32BitLimits)
{
    struct CASE {
        int32_t start;
        int step;
        int32_t total;
    };
    // Worked examples: INT32_MAX - 100 + 120 runs 20 past the limit and lands on INT32_MIN + 19.
    // The last two rows use the most negative and the largest 16-bit steps.
    const CASE cases[] = {
        {INT32_MAX - 100, 120, INT32_MIN + 19},
        {INT32_MIN + 100, -120, INT32_MAX - 19},
        {INT32_MAX, -32768, INT32_MAX - 32768},
        {-5, 32767, 32762},
    };
    for (const CASE& c : cases) {
        g_input.wheelTotal = c.start;
        Send(WM_MOUSEWHEEL, Wheel(c.step));
        EXPECT_EQ(g_input.wheelTotal, c.total) << c.start << " + " << c.step;
    }
}

TEST_F(InputTest, ReadKeysHandsOutAndClears)
{
    KEYBOARD keyboard;
    char c = 1;
    int32_t k = 1;
    // With nothing latched, ReadKeys returns false and still writes 0 to both outputs, which is
    // why both start at 1.
    EXPECT_FALSE(keyboard.ReadKeys(&c, &k));
    EXPECT_EQ(c, 0);
    EXPECT_EQ(k, 0);

    Send(WM_KEYDOWN, VK_UP);  // an arrow key alone: a key, no character
    EXPECT_TRUE(keyboard.ReadKeys(&c, &k));
    EXPECT_EQ(k, VK_UP);
    EXPECT_EQ(c, 0);

    Send(WM_KEYDOWN, VK_BACK);  // backspace: the key and the character 8
    Send(WM_CHAR, 8);
    EXPECT_TRUE(keyboard.ReadKeys(&c, &k));
    EXPECT_EQ(KEYBOARD::TranslateKey(k), KEY_BACKSPACE);
    EXPECT_EQ(c, 8);
    // The first read cleared both the key and the character latches.
    EXPECT_FALSE(keyboard.ReadKeys(&c, &k)) << "a second read finds nothing";

    Send(WM_CHAR, 0xE9);  // characters from 0x80 up come back negative
    EXPECT_TRUE(keyboard.ReadKeys(&c, &k));
    EXPECT_LT(c, 0);
}

TEST_F(InputTest, ClearButtonsLeavesMiddleAndWheel)
{
    MOUSE mouse;
    Send(WM_LBUTTONDOWN);
    Send(WM_RBUTTONDOWN);
    Send(WM_MBUTTONDOWN);
    Send(WM_MOUSEWHEEL, Wheel(120));
    // Only the left and right latches are reset; the middle button and the wheel total keep their
    // values.
    mouse.ClearButtons();
    // Starts at 9 to show that GetLeftButton really writes its output.
    uint8_t left = 9;
    mouse.GetLeftButton(&left);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(g_input.rightButton, 0);
    EXPECT_EQ(g_input.middleButton, 1);
    EXPECT_EQ(g_input.wheelTotal, 120);
}

TEST(KeyTable, TranslatesExactlyTheListedKeys)
{
    const struct {
        int32_t vk;
        int32_t key;
    } table[] = {
        {VK_LEFT, KEY_LEFT},   {VK_RIGHT, KEY_RIGHT},       {VK_BACK, KEY_BACKSPACE},      {VK_DELETE, KEY_DELETE},
        {VK_ESCAPE, KEY_ESCAPE}, {VK_RETURN, KEY_ENTER},    {VK_TAB, KEY_TAB},             {VK_INSERT, KEY_INSERT},
        {VK_ADD, KEY_PAD_PLUS}, {VK_SUBTRACT, KEY_PAD_MINUS}, {VK_F1, KEY_F1},             {0x74, KEY_F5},
        {VK_F9, KEY_F9},       {VK_UP, KEY_NONE},           {VK_DOWN, KEY_NONE},           {VK_F10, KEY_NONE},
        {'A', KEY_NONE},       {'0', KEY_NONE},             {0, KEY_NONE},                 {-1, KEY_NONE},
    };
    for (const auto& row : table) EXPECT_EQ(KEYBOARD::TranslateKey(row.vk), row.key) << row.vk;
}

// Cursor handles of the headless backend are the resource number, or 0x10000 plus a system
// cursor number.
TEST_F(InputTest, MouseStartsBusyAndRestoresTheEarlierCursor)
{
    // Handle 77 is the cursor showing before any MOUSE exists, under the headless numbering above.
    PlatSetCursor(reinterpret_cast<PLATCURSOR>(intptr_t{77}));
    HeadlessClearCalls();
    {
        MOUSE mouse;
        EXPECT_EQ(mouse.Mode(), CURSOR_BUSY);
        // The constructor loads all three pictures and then shows the busy picture, 102, between
        // hiding and showing the pointer.
        std::vector<std::string> expected = {"LoadCursor(102)", "LoadCursor(101)", "LoadCursor(103)",
                                             "ShowCursor(0)",   "SetCursor(102)",  "ShowCursor(1)"};
        EXPECT_EQ(HeadlessCalls(), expected);
        HeadlessClearCalls();
    }
    // The destructor puts the earlier cursor back first, and only then destroys the three pictures
    // it loaded.
    std::vector<std::string> expected = {"SetCursor(77)", "DestroyCursor(102)", "DestroyCursor(101)",
                                         "DestroyCursor(103)"};
    EXPECT_EQ(HeadlessCalls(), expected);
    EXPECT_EQ(PlatGetCursor(), reinterpret_cast<PLATCURSOR>(intptr_t{77}));
}

TEST_F(InputTest, MissingCursorPicturesFallBackToSystemCursors)
{
    // Every picture fails to load, so busy falls back to the system wait cursor and hand to the
    // system arrow.
    for (int id : {101, 102, 103}) HeadlessFailCursorResource(id, true);
    MOUSE mouse;
    EXPECT_EQ(PlatGetCursor(), reinterpret_cast<PLATCURSOR>(intptr_t{0x10000 + PLAT_IDC_WAIT}));
    mouse.SetCursorMode(CURSOR_HAND);
    EXPECT_EQ(PlatGetCursor(), reinterpret_cast<PLATCURSOR>(intptr_t{0x10000 + PLAT_IDC_ARROW}));
}

TEST_F(InputTest, CursorModeSwitchAndRefresh)
{
    MOUSE mouse;
    HeadlessClearCalls();
    // Setting the mode that is already current makes no calls.
    mouse.SetCursorMode(CURSOR_BUSY);  // already set: no flicker
    EXPECT_TRUE(HeadlessCalls().empty());

    mouse.SetCursorMode(CURSOR_ARROW);
    std::vector<std::string> expected = {"ShowCursor(0)", "SetCursor(101)", "ShowCursor(1)"};
    EXPECT_EQ(HeadlessCalls(), expected);

    // Pointer moves put the mode's picture back when something else is showing.
    HeadlessClearCalls();
    // While the mode's own picture is showing, a pointer move makes no calls. After the cursor is
    // cleared, the next move repeats the hide, set and show sequence.
    Send(WM_MOUSEMOVE, 0, Point(1, 1));
    EXPECT_TRUE(HeadlessCalls().empty());
    PlatSetCursor(nullptr);
    HeadlessClearCalls();
    Send(WM_MOUSEMOVE, 0, Point(2, 2));
    EXPECT_EQ(HeadlessCalls(), expected);

    // An unknown mode hides and shows the pointer without setting a picture; refresh then does nothing.
    HeadlessClearCalls();
    // Mode 7 has no picture, so SetCursorMode only hides and shows the pointer, and RefreshCursor
    // finds nothing to restore.
    mouse.SetCursorMode(7);
    expected = {"ShowCursor(0)", "ShowCursor(1)"};
    EXPECT_EQ(HeadlessCalls(), expected);
    HeadlessClearCalls();
    PlatSetCursor(nullptr);
    HeadlessClearCalls();
    mouse.RefreshCursor();
    EXPECT_TRUE(HeadlessCalls().empty());
}

TEST(InputSingletons, SecondMouseOrKeyboardEndsTheProcess)
{
    HeadlessReset();
    // The hook prints each message box's text to stderr, so the death-test pattern can match it.
    HeadlessSetBoxHook([](const HEADLESSBOX& box, void*) { fprintf(stderr, "box %s\n", box.text.c_str()); },
                       nullptr);
    // Each EXPECT_EXIT runs in a child process, which must exit with code 255 once a second
    // instance appears.
    EXPECT_EXIT(
        {
            MOUSE first;
            MOUSE second;
        },
        ::testing::ExitedWithCode(255), "box Second MOUSE class declared\\.");
    EXPECT_EXIT(
        {
            KEYBOARD first;
            KEYBOARD second;
        },
        ::testing::ExitedWithCode(255), "box Second KEYBOARD class declared\\.");
    HeadlessReset();
}

TEST(InputSingletons, AMouseMadeAfterTheFirstIsGoneIsAccepted)
{
    HeadlessReset();
    { MOUSE first; }
    MOUSE second;
    EXPECT_EQ(MOUSE::Instance(), &second);
}

}  // namespace
