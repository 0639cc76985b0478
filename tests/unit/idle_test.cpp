// The whole program waits for the player while a page is read, and only then: played on the
// headless backend, whose waits return at once and are recorded. Each flow pauses on the pages
// a player reads before acting, and every run is held to the rules of waiting:
//   - never while page 3 is current (the install run steps on by itself);
//   - never right after a pass whose pump handed over an event;
//   - a wait is never followed by a pass that changes anything without an event (on a real
//     platform that change would have waited for the next event or the timeout): a pass after
//     a wait that handled no event ends waiting again;
//   - on a page nobody touches, the loop settles into waiting within a few passes.
#include "gfx/screen.h"
#include "support/wizardrun.h"
#include "wizard/pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

typedef std::vector<int> PAGES;

// What the player saw at the start of one pump.
struct PASS {
    int pump;
    int page;
    bool waitedBefore;  // the Poll of this pump began with a wait
};

// Passes the loop may take on a new page before it settles into waiting: the page is shown,
// and the widgets catch up with the button latch.
const int SettlingPasses = 3;

class IdleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memcpy(savedEnabled, LanguageEnabled, sizeof savedEnabled);
        ResetProcess();
    }
    void TearDown() override
    {
        memcpy(LanguageEnabled, savedEnabled, sizeof savedEnabled);
        HeadlessReset();
    }

    // The languages the build offers: as before the test, or English alone.
    void OfferLanguages(bool englishOnly)
    {
        memcpy(LanguageEnabled, savedEnabled, sizeof savedEnabled);
        if (!englishOnly) return;
        memset(LanguageEnabled, 0, sizeof LanguageEnabled);
        LanguageEnabled[LANGUAGE_ENGLISH] = 1;
    }

    // Records every pass of the run into passes.
    void Watch(PLAYER& player)
    {
        player.watch = [this](WIZARD& w) {
            const int pump = HeadlessPumpCount();
            const std::vector<HEADLESSWAIT>& waits = HeadlessWaits();
            const bool waited = !waits.empty() && waits.back().afterPump == pump - 1;
            passes.push_back(PASS{pump, w.page, waited});
        };
    }

    // Nothing for this many pumps on the page, as a player reading it; then the script goes on.
    static void Pause(PLAYER& player, int page, int pumps)
    {
        auto seen = std::make_shared<int>(0);
        player.When([page, pumps, seen](WIZARD& w) { return w.page == page && ++*seen > pumps; }, [](WIZARD&) {});
    }

    // The rules of waiting, over the recorded run.
    void ExpectWaitingRules()
    {
        const std::vector<int>& delivered = HeadlessDeliveries();
        const std::vector<HEADLESSWAIT>& waits = HeadlessWaits();
        for (const HEADLESSWAIT& wait : waits) {
            const int before = wait.afterPump + 1;
            ASSERT_GE(wait.afterPump, 1) << "the first Poll never waits";
            EXPECT_EQ(delivered[wait.afterPump - 1], 0) << "a wait before pump " << before
                                                        << " right after a pump that handed over events";
        }
        for (size_t i = 0; i < passes.size(); ++i) {
            const PASS& p = passes[i];
            if (!p.waitedBefore) continue;
            EXPECT_NE(p.page, PAGE_INSTALLING) << "a wait on page 3, pump " << p.pump;
            const bool quiet = delivered[p.pump - 1] == 0;
            if (quiet && i + 1 < passes.size()) {
                EXPECT_TRUE(passes[i + 1].waitedBefore)
                    << "pump " << p.pump << " came after a wait and handled no event, yet its pass changed something";
            }
        }
    }

    // Pumps with a wait before them among those from first to last, both included.
    int WaitsBetween(int first, int last) const
    {
        int n = 0;
        for (const PASS& p : passes)
            if (p.pump >= first && p.pump <= last && p.waitedBefore) ++n;
        return n;
    }

    // Every stretch of at least pauseLength pumps on one page other than page 3 in which the
    // player acted on nothing: after the settling passes, each of its pumps began with a wait.
    // Returns the number of such stretches.
    int ExpectPausesWait(int pauseLength)
    {
        const std::vector<int>& delivered = HeadlessDeliveries();
        int stretches = 0;
        size_t start = 0;
        for (size_t i = 1; i <= passes.size(); ++i) {
            const bool ends =
                i == passes.size() || passes[i].page != passes[start].page || delivered[passes[i].pump - 1] != 0;
            if (!ends) continue;
            const int first = passes[start].pump, last = passes[i - 1].pump;
            if (passes[start].page != PAGE_INSTALLING && last - first + 1 >= pauseLength) {
                ++stretches;
                EXPECT_EQ(WaitsBetween(first + SettlingPasses, last), last - first + 1 - SettlingPasses)
                    << "page " << passes[start].page << ", pumps " << first << " to " << last;
            }
            start = i;
        }
        return stretches;
    }

    std::vector<PASS> passes;
    unsigned char savedEnabled[LANGUAGE_COUNT];
};

const int PauseLength = 10;

TEST_F(IdleTest, FlowsWaitOnlyWhileThePlayerReads)
{
    struct CASE {
        const char* name;
        bool oneLanguage;
        // The player's script; its last act may store the pump it came at.
        std::function<void(PLAYER&, int*)> script;
        int pauses;      // the script's pauses
        PAGES pages;
        bool endsAtAct;  // the program ends in the pass that handled the last act
    };
    const CASE cases[] = {
        {"typical update, reading each page",
         false,
         [](PLAYER& p, int*) {
             Pause(p, PAGE_LANGUAGE, PauseLength);
             p.Click(PAGE_LANGUAGE, 1);
             Pause(p, PAGE_VERSIONS, PauseLength);
             p.Enter(PAGE_VERSIONS);
             Pause(p, PAGE_COMPLETED, PauseLength);
             p.Click(PAGE_COMPLETED, 4);  // Finish
         },
         3,
         {PAGE_LANGUAGE, PAGE_VERSIONS, PAGE_INSTALLING, PAGE_COMPLETED},
         false},
        {"Escape after reading page 2",
         false,
         [](PLAYER& p, int* end) {
             p.Click(PAGE_LANGUAGE, 1);
             Pause(p, PAGE_VERSIONS, PauseLength);
             p.When(PLAYER::OnPage(PAGE_VERSIONS), [end](WIZARD&) {
                 *end = HeadlessPumpCount();
                 HeadlessKey(VK_ESCAPE, 27);
             });
         },
         1,
         {PAGE_LANGUAGE, PAGE_VERSIONS},
         true},
        {"the close box after reading page 0",
         false,
         [](PLAYER& p, int* end) {
             Pause(p, PAGE_LANGUAGE, PauseLength);
             p.When(PLAYER::OnPage(PAGE_LANGUAGE), [end](WIZARD&) {
                 *end = HeadlessPumpCount();
                 HeadlessPost(WM_CLOSE);
             });
         },
         1,
         {PAGE_LANGUAGE},
         true},
        {"Back and a language again, clicked after reading",
         false,
         [](PLAYER& p, int* end) {
             p.Click(PAGE_LANGUAGE, 1);
             Pause(p, PAGE_VERSIONS, PauseLength);
             p.Click(PAGE_VERSIONS, 3);  // Back
             Pause(p, PAGE_LANGUAGE, PauseLength);
             p.Click(PAGE_LANGUAGE, 2);
             Pause(p, PAGE_VERSIONS, PauseLength);
             p.When(PLAYER::OnPage(PAGE_VERSIONS), [end](WIZARD&) {
                 *end = HeadlessPumpCount();
                 HeadlessKey(VK_ESCAPE, 27);
             });
         },
         3,
         {PAGE_LANGUAGE, PAGE_VERSIONS, PAGE_LANGUAGE, PAGE_VERSIONS},
         true},
        {"a single language is chosen without a wait on page 0, at the start and after Back",
         true,
         [](PLAYER& p, int* end) {
             Pause(p, PAGE_VERSIONS, PauseLength);
             p.Click(PAGE_VERSIONS, 3);  // Back
             Pause(p, PAGE_VERSIONS, PauseLength);
             p.When(PLAYER::OnPage(PAGE_VERSIONS), [end](WIZARD&) {
                 *end = HeadlessPumpCount();
                 HeadlessKey(VK_ESCAPE, 27);
             });
         },
         2,
         {PAGE_LANGUAGE, PAGE_VERSIONS, PAGE_LANGUAGE, PAGE_VERSIONS},
         true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProcess();
        passes.clear();
        OfferLanguages(c.oneLanguage);
        SAMPLEFOLDER sample;
        ASSERT_TRUE(sample.Standard());
        PLAYER player;
        Watch(player);
        int endPump = -1;
        c.script(player, &endPump);

        EXPECT_EQ(player.Run(), 0);
        EXPECT_TRUE(player.Finished()) << "script stopped at step " << player.done;
        EXPECT_EQ(player.pages, c.pages);
        if (c.endsAtAct) {
            EXPECT_EQ(HeadlessPumpCount(), endPump) << "the pass that handled it ended the program";
        }

        ExpectWaitingRules();
        EXPECT_EQ(ExpectPausesWait(PauseLength), c.pauses);
        if (c.oneLanguage) {
            for (const PASS& p : passes)
                EXPECT_FALSE(p.waitedBefore && p.page == PAGE_LANGUAGE) << "pump " << p.pump;
        }
    }
}

// The wizard's own part of the decision, one Update at a time on a real wizard: it is idle
// only after an Update that changed nothing and not on page 3. (In the whole program a change
// mostly comes with a drawing or an event, which keep the loop from waiting by themselves.)
TEST_F(IdleTest, WizardIsIdleOnlyAfterAnUpdateThatChangedNothing)
{
    enum ACTION { NOTHING, KEY, POINTER_MOVE, PRESS_ON_SLOT_4, PRESS_OUTSIDE };
    struct CASE {
        const char* name;
        int page;
        bool oneLanguage;
        ACTION action;
        int virtualKey;
        char character;
        bool idle;
    };
    const CASE cases[] = {
        {"nothing happened", PAGE_VERSIONS, false, NOTHING, 0, 0, true},
        {"nothing happened on page 3: the run steps on", PAGE_INSTALLING, false, NOTHING, 0, 0, false},
        {"a key the page does not use is read and its latch cleared", PAGE_VERSIONS, false, KEY, 0x41, 'a', false},
        {"Escape", PAGE_VERSIONS, false, KEY, VK_ESCAPE, 27, false},
        {"Enter starts the run", PAGE_VERSIONS, false, KEY, VK_RETURN, '\r', false},
        {"a character typed into the location", PAGE_LOCATION, false, KEY, 0x58, 'x', false},
        {"the button pressed over Next", PAGE_VERSIONS, false, PRESS_ON_SLOT_4, 0, 0, false},
        {"the button pressed outside every widget: each widget follows it", PAGE_VERSIONS, false, PRESS_OUTSIDE, 0,
         0, false},
        {"a pointer move alone: the pump changed the latch, the Update nothing", PAGE_VERSIONS, false, POINTER_MOVE, 0,
         0, true},
        {"a single language, pressed without a click", PAGE_LANGUAGE, true, NOTHING, 0, 0, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProcess();
        OfferLanguages(c.oneLanguage);
        SAMPLEFOLDER sample;
        ASSERT_TRUE(sample.Standard());
        WIZARD* wizard = CreateApplication();
        ASSERT_NE(wizard, nullptr);
        ASSERT_TRUE(wizard->GraphicsReady());
        strcpy(wizard->location, sample.At("game").c_str());
        strcpy(wizard->installedVersion, "Version 3.72 (ENG)");
        HeadlessMouseMove(2, 2);
        PlatPumpEvents();
        wizard->SetPage(static_cast<int16_t>(c.page));
        if (c.page != PAGE_INSTALLING && !c.oneLanguage) {
            wizard->Update();
            ASSERT_TRUE(wizard->Idle()) << "the page settled";
        }

        const BUTTON* next = wizard->buttons[4];
        switch (c.action) {
        case NOTHING: break;
        case KEY: HeadlessKey(c.virtualKey, c.character); break;
        case POINTER_MOVE: HeadlessMouseMove(3, 3); break;
        case PRESS_ON_SLOT_4:
            ASSERT_NE(next, nullptr);
            HeadlessMouseMove(next->x + next->width / 2, next->y + next->height / 2);
            HeadlessMouseButton(true);
            break;
        case PRESS_OUTSIDE: HeadlessMouseButton(true); break;
        }
        PlatPumpEvents();
        wizard->Update();
        EXPECT_EQ(wizard->Idle(), c.idle);
        DestroyApplication(wizard);
    }
}

}  // namespace
