// The entry, run loop, window-procedure dispatch and paint handling, driven by an
// application of the tests' own that is reached through CreateApplication and
// DestroyApplication exactly as the real one is.
#include "gfx/bfio.h"
#include "wizard/application.h"
#include "gfx/input.h"
#include "gfx/draw.h"
#include "gfx/screen.h"
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// What the test application does, set by each test before RunProgram.
struct SCRIPT {
    bool failAllocation = false;             // CreateApplication returns null
    int updatesBeforeFalse = 1000;           // Update returns false on this call (1-based)
    std::function<void(int)> onUpdate;       // called with the call number
    std::function<void()> onRender;
    std::function<void()> duringConstruction;
    std::function<bool(int)> idle;           // Idle after the Update of this number; idle when unset
    std::vector<std::string> events;         // "update@<pump>", "render@<pump>"
    std::vector<int> keysSeen;               // last key latch at each Update
    int renders = 0;
};
// Points at the running test's SCRIPT from SetUp to TearDown; every WIZARD method and Note
// dereference it, so it must be set before any WIZARD is made.
SCRIPT* g_script = nullptr;

void Note(const char* what)
{
    // Tags the event with the pump count at that moment: an Update before any Poll is "update@0",
    // the one after the first Poll "update@1".
    g_script->events.push_back(std::string(what) + "@" + std::to_string(HeadlessPumpCount()));
}

// The loop test calls this again for each case, because SetUp runs once for the whole table.
void ResetProcessState()
{
    HeadlessReset();
    g_shell = SHELLSTATE{};
    g_input = INPUTLATCHES{};
}

}  // namespace

// The application RunProgram gets from CreateApplication in these tests. Each override counts its
// call, notes it in g_script and runs that test's hook.
class WIZARD final : public BFIO {
public:
    WIZARD() : mouse(new MOUSE()), keyboard(new KEYBOARD())
    {
        // By the time this hook runs, g_shell.bfio already refers to this object, which the loop
        // test's AllocateScreen call relies on.
        if (g_script->duringConstruction) g_script->duringConstruction();
    }
    ~WIZARD()
    {
        // Deleted in reverse order of their making.
        delete keyboard;
        delete mouse;
    }
    void Render() override
    {
        ++g_script->renders;
        Note("render");
        if (g_script->onRender) g_script->onRender();
    }
    bool Update() override
    {
        calls++;
        Note("update");
        // Recorded before onUpdate runs, so keysSeen[n-1] is the latch the loop left for Update n.
        g_script->keysSeen.push_back(g_input.lastKey);
        if (g_script->onUpdate) g_script->onUpdate(calls);
        // calls counts from 1, so updatesBeforeFalse = 3 gives true, true, false: three Updates in
        // all.
        return calls < g_script->updatesBeforeFalse;
    }
    // Asked with the number of the last Update; with no idle hook the application always counts as
    // idle.
    bool Idle() const override { return g_script->idle ? g_script->idle(calls) : true; }
    int calls = 0;
    MOUSE* mouse;
    KEYBOARD* keyboard;
};

WIZARD* CreateApplication()
{
    // A null here takes RunProgram down its path with no application, which must still return 0
    // without polling.
    if (g_script->failAllocation) return nullptr;
    return new WIZARD();
}

void DestroyApplication(WIZARD* application)
{
    delete application;
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset comes first so nothing an earlier test left is seen once g_script points at this
        // test's script.
        ResetProcessState();
        g_script = &script;
    }
    void TearDown() override
    {
        // Cleared so a later test's run does not call this test's hook.
        HeadlessSetPumpHook(nullptr, nullptr);
        g_script = nullptr;
    }
    int Run(const char* commandLine = "") { return RunProgram(nullptr, commandLine); }
    SCRIPT script;
};

TEST_F(ShellTest, FirstUpdateComesBeforeFirstPollAndLoopAlternates)
{
    // Update 1 runs before Poll 1 (pump count 0), then Poll 1, Update 2, Poll 2, and Update 3,
    // whose false ends the run.
    script.updatesBeforeFalse = 3;
    EXPECT_EQ(Run(), 0);
    std::vector<std::string> expected = {"update@0", "update@1", "update@2"};
    EXPECT_EQ(script.events, expected);
    EXPECT_EQ(g_shell.bfio, nullptr) << "the application is unregistered at the end";
    EXPECT_EQ(g_shell.running, 0);
}

TEST_F(ShellTest, UpdateFalseOnFirstCallSkipsTheLoop)
{
    script.updatesBeforeFalse = 1;
    EXPECT_EQ(Run(), 0);
    // A false first Update ends the run before any Poll.
    EXPECT_EQ(HeadlessPumpCount(), 0);
}

TEST_F(ShellTest, NoApplicationMeansNoLoopAndStatusZero)
{
    script.failAllocation = true;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(HeadlessPumpCount(), 0);
    EXPECT_TRUE(script.events.empty());
}

TEST_F(ShellTest, CloseEndsTheLoopAfterTheCurrentPass)
{
    HeadlessSetPumpHook(
        [](int pump, void*) {
            // Posted as pump 2 begins, so Poll 2 handles the close; Update 3 still follows, and no
            // pump 3 comes.
            if (pump == 2) HeadlessPost(WM_CLOSE);
        },
        nullptr);
    EXPECT_EQ(Run(), 0);
    // The Update of the pass that handled WM_CLOSE still runs; no further Poll follows.
    std::vector<std::string> expected = {"update@0", "update@1", "update@2"};
    EXPECT_EQ(script.events, expected);
    EXPECT_EQ(HeadlessPumpCount(), 2);
    EXPECT_EQ(HeadlessCount("DefWindowProc"), 0) << "WM_CLOSE is handled, the window is not destroyed by it";
}

// The loop sleeps until the next event only after a pass in which nothing happened: no
// message handled, nothing shown and nothing left to show, and the application idle. Seven
// Updates, six Polls; Update n is followed by Poll n, and a wait comes at the start of a Poll.
// The application has a frame buffer (which Poll 1 shows) unless the case says not; in each
// case one thing happens in the third or fourth pass.
TEST_F(ShellTest, LoopWaitsForAnEventOnlyAfterAPassInWhichNothingHappened)
{
    enum WHAT {
        NOTHING,
        NO_FRAME_BUFFER,
        KEY_AT_POLL_3,
        PAINT_AT_POLL_3,
        DRAWING_PAINT_AT_POLL_3,
        BUSY_AFTER_UPDATE_4,
        DRAWING_UPDATE_4,
        MESSAGE_DURING_UPDATE_4
    };
    struct CASE {
        const char* name;
        WHAT what;
        std::vector<int> waitsBeforePoll;
    };
    // A busy pass cancels only the next wait: a key in Poll 3 removes the wait before Poll 4.
    // Update 4's drawing leaves something to show, so Poll 4 does not wait, and showing it keeps
    // Poll 5 from waiting too.
    const CASE cases[] = {
        {"nothing happens: every Poll after the one that showed the first frame waits", NOTHING, {3, 4, 5, 6}},
        {"no frame buffer: only the first Poll does not wait", NO_FRAME_BUFFER, {2, 3, 4, 5, 6}},
        {"a key handled by Poll 3", KEY_AT_POLL_3, {3, 5, 6}},
        {"a repaint by Poll 3 that draws nothing", PAINT_AT_POLL_3, {3, 5, 6}},
        {"a repaint by Poll 3 that draws", DRAWING_PAINT_AT_POLL_3, {3, 5, 6}},
        {"the application is not idle after Update 4", BUSY_AFTER_UPDATE_4, {3, 5, 6}},
        {"Update 4 draws: Poll 4 shows it, so Poll 5 does not wait either", DRAWING_UPDATE_4, {3, 6}},
        {"a message reaches the window procedure during Update 4", MESSAGE_DURING_UPDATE_4, {3, 5, 6}},
    };
    // Static so that the capture-free pump-hook lambdas and the script's hooks can read the
    // current case.
    static WHAT what;
    auto draw = [] { g_shell.bfio->Box(1, 1, 3, 3, BOX_FILL, 0x7FFF, COLOUR_BEHIND); };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProcessState();
        // Drops the previous case's hooks and recorded events.
        script = SCRIPT{};
        what = c.what;
        script.updatesBeforeFalse = 7;
        script.duringConstruction = [] {
            // Allocated during construction so Poll 1 has a first frame to show; without one the
            // first pass has nothing to show and Poll 2 already waits.
            if (what != NO_FRAME_BUFFER) g_shell.bfio->AllocateScreen(8, 8);
        };
        script.onRender = [draw] {
            if (what == DRAWING_PAINT_AT_POLL_3) draw();
        };
        script.onUpdate = [draw](int update) {
            if (update != 4) return;
            if (what == DRAWING_UPDATE_4) draw();
            // Called directly rather than posted, so it reaches the window procedure during Update
            // 4, outside any Poll.
            if (what == MESSAGE_DURING_UPDATE_4) WindowProcedure(nullptr, WM_MOUSEMOVE, 0, 0x00050005);
        };
        script.idle = [](int update) { return !(what == BUSY_AFTER_UPDATE_4 && update == 4); };
        HeadlessSetPumpHook(
            [](int pump, void*) {
                if (pump != 3) return;
                if (what == KEY_AT_POLL_3) HeadlessKey(VK_RETURN, '\r');
                if (what == PAINT_AT_POLL_3 || what == DRAWING_PAINT_AT_POLL_3) HeadlessInvalidate();
            },
            nullptr);

        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(HeadlessPumpCount(), 6);
        std::vector<int> waitsBeforePoll;
        for (const HEADLESSWAIT& wait : HeadlessWaits()) {
            // A wait records the pump count before it; afterPump + 1 is the Poll it precedes, so a
            // wait after pump 2 is listed as 3.
            waitsBeforePoll.push_back(wait.afterPump + 1);
            EXPECT_GT(wait.timeoutMs, 0u) << "a wait ends by itself should no event come";
            EXPECT_LE(wait.timeoutMs, 1000u);
            EXPECT_FALSE(wait.eventWaiting);
        }
        EXPECT_EQ(waitsBeforePoll, c.waitsBeforePoll);
        // Cleared per case so the last case's hook does not outlive the test.
        HeadlessSetPumpHook(nullptr, nullptr);
    }
}

TEST_F(ShellTest, InputBeforeARepaintInTheSamePollIsLost)
{
    script.updatesBeforeFalse = 3;
    HeadlessSetPumpHook(
        [](int pump, void*) {
            HeadlessKey(VK_RETURN, '\r');
            HeadlessMouseButton(true);
            // The key and press come every pump, but only pump 1 also has a paint. So Update 2
            // sees the key cleared, while Update 3, after pump 2 without a paint, sees VK_RETURN.
            if (pump == 1) HeadlessInvalidate();  // the paint is handled after the key and the click
        },
        nullptr);
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(script.keysSeen.size(), 3u);
    EXPECT_EQ(script.keysSeen[1], 0) << "the repaint cleared the key";
    EXPECT_EQ(script.keysSeen[2], VK_RETURN) << "without a repaint the key is seen";
    EXPECT_EQ(script.renders, 1);
}

TEST_F(ShellTest, RepaintClearsKeyAndButtonLatchesOnly)
{
    // running is set by hand, with no RunProgram and no application, so only the paint's effect on
    // the latches is measured.
    g_shell.running = 1;
    g_input.lastKey = VK_F1;
    g_input.lastCharacter = 'a';
    g_input.leftButton = 1;
    g_input.rightButton = 1;
    g_input.middleButton = 1;
    g_input.wheelTotal = 120;
    MOUSE* mouse = new MOUSE();
    KEYBOARD* keyboard = new KEYBOARD();
    WindowProcedure(nullptr, WM_PAINT, 0, 0);
    EXPECT_EQ(g_input.lastKey, 0);
    EXPECT_EQ(g_input.lastCharacter, 0);
    EXPECT_EQ(g_input.leftButton, 0);
    EXPECT_EQ(g_input.rightButton, 0);
    EXPECT_EQ(g_input.middleButton, 1);
    EXPECT_EQ(g_input.wheelTotal, 120);
    delete keyboard;
    delete mouse;
}

TEST_F(ShellTest, PaintDuringConstructionDrawsNothingButIsStillPainted)
{
    script.updatesBeforeFalse = 1;
    script.duringConstruction = [] {
        HeadlessInvalidate();
        ShowMessage("Error", "Unable to open graphics");  // its modal loop delivers the paint
    };
    EXPECT_EQ(Run(), 0);
    // No Render while the application is still being constructed, yet the paint is begun and ended
    // once and no longer pending.
    EXPECT_EQ(script.renders, 0);
    EXPECT_EQ(HeadlessCount("BeginPaint"), 1);
    EXPECT_EQ(HeadlessCount("EndPaint"), 1);
    EXPECT_FALSE(HeadlessPaintPending());
}

TEST_F(ShellTest, PaintArrivingDuringARenderDoesNotRenderAgain)
{
    script.updatesBeforeFalse = 2;
    // Render sends a nested WM_PAINT; it is begun and ended, making two of each, but Render is not
    // entered again.
    script.onRender = [] { WindowProcedure(nullptr, WM_PAINT, 0, 0); };
    HeadlessSetPumpHook([](int, void*) { HeadlessInvalidate(); }, nullptr);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(script.renders, 1);
    EXPECT_EQ(HeadlessCount("BeginPaint"), 2);
    EXPECT_EQ(HeadlessCount("EndPaint"), 2);
}

TEST_F(ShellTest, DispatchHandlesItsMessagesAndPassesOthersOn)
{
    struct CASE {
        uint32_t message;
        bool handled;
    };
    const CASE cases[] = {
        {WM_SIZE, true},        {WM_PAINT, true},       {WM_CLOSE, true},       {WM_KEYDOWN, true},
        {WM_CHAR, true},        {WM_MOUSEMOVE, true},   {WM_LBUTTONDOWN, true}, {WM_LBUTTONUP, true},
        {WM_RBUTTONDOWN, true}, {WM_RBUTTONUP, true},   {WM_MBUTTONDOWN, true}, {WM_MBUTTONUP, true},
        {WM_MOUSEWHEEL, true},  {0x0203, false} /* left double-click */,        {0x0001, false} /* create */,
    };
    for (const CASE& c : cases) {
        HeadlessClearCalls();
        PLATMINMAXINFO info{};
        // Every message returns 0; a message counts as handled when DefWindowProc was not called
        // for it.
        EXPECT_EQ(WindowProcedure(nullptr, c.message, 0, 0), 0);
        EXPECT_EQ(HeadlessCount("DefWindowProc") == 0, c.handled) << std::hex << c.message;
        (void)info;
    }
    HeadlessClearCalls();
    PLATMINMAXINFO info{};
    // WM_GETMINMAXINFO needs a real structure in lParam, so it is checked apart from the table,
    // whose lParam is 0.
    EXPECT_EQ(WindowProcedure(nullptr, WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&info)), 0);
    EXPECT_EQ(HeadlessCount("DefWindowProc"), 0);
}

TEST_F(ShellTest, CommandLineIsHandedToTheApplication)
{
    std::string seen;
    script.updatesBeforeFalse = 1;
    // Read during Update, while the application is alive and registered.
    script.onUpdate = [&seen](int) { seen = g_shell.bfio->CommandLine(); };
    Run("/q now");
    EXPECT_EQ(seen, "/q now");
}

TEST_F(ShellTest, SecondApplicationObjectEndsTheProcess)
{
    // A second WIZARD made while the first is registered ends the process with status 255, so this
    // runs in a death-test child.
    EXPECT_EXIT(
        {
            script.updatesBeforeFalse = 1;
            script.onUpdate = [](int) { new WIZARD(); };
            Run();
        },
        ::testing::ExitedWithCode(255), "");
}

TEST_F(ShellTest, SecondBfioShowsItsMessageBeforeEnding)
{
    EXPECT_EXIT(
        {
            script.updatesBeforeFalse = 1;
            HeadlessSetBoxHook(
                [](const HEADLESSBOX& box, void*) {
                    // Printed to stderr, where EXPECT_EXIT's pattern can match the caption and
                    // text; the escaped dot matches a literal period.
                    fprintf(stderr, "box %s / %s\n", box.caption.c_str(), box.text.c_str());
                },
                nullptr);
            script.onUpdate = [](int) { new WIZARD(); };
            Run();
        },
        ::testing::ExitedWithCode(255), "box Error / Second BFIO class declared\\.");
}
