// The end of the session (logoff, restart, shutdown) and the events that stop a run without a
// window: whenever one comes, the installation is left whole at the version its record names.
#include "engine/update.h"
#include "support/wizardrun.h"
#include "wizard/pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SessionTest : public WholeProgramTest {};

// The wizard at work on page 3 asks a logoff to wait, with its reason; when the logoff comes
// all the same, the run is put back before the window answers, at whichever step it came.
TEST_F(SessionTest, ALogoffDuringTheRunLeavesTheGameAsItWas)
{
    for (int step = 0; step <= FILE_COUNT + 1; ++step) {  // 19: every file replaced, not yet recorded
        SCOPED_TRACE("after step " + std::to_string(step));
        ResetProcess();
        SAMPLEFOLDER sample;
        ASSERT_TRUE(sample.Standard());
        const FILESET before = Snapshot(sample.At("game"));
        FILESET atTheAnswer;
        PLAYER player;
        player.Click(PAGE_LANGUAGE, 1).Enter(PAGE_VERSIONS);
        // Sent, as the system sends them: each handled before the call returns.
        player.When([step](WIZARD& w) { return w.page == PAGE_INSTALLING && w.installIndex == step; },
                    [&](WIZARD&) {
                        EXPECT_EQ(WindowProcedure(nullptr, WM_QUERYENDSESSION, 0, 0), 0) << "asked to wait";
                        WindowProcedure(nullptr, WM_ENDSESSION, 1, 0);
                        atTheAnswer = Snapshot(sample.At("game"));
                    });
        EXPECT_EQ(player.Run(), 0);
        EXPECT_TRUE(player.Finished());
        EXPECT_EQ(HeadlessCount("BlockShutdown(Updating Kickvale 99/00)"), 1) << "asked to wait, with the reason";
        EXPECT_EQ(atTheAnswer, before) << "whole when the window had answered";
        EXPECT_EQ(player.pages, (std::vector<int>{PAGE_LANGUAGE, PAGE_VERSIONS, PAGE_INSTALLING}));
        ExpectGameAsBefore(sample, before);
    }
}

// A logoff the player or another program called off: the run goes on and completes. On any
// other page the wizard lets the session end.
TEST_F(SessionTest, ALogoffCalledOffOrAwayFromTheRun)
{
    SAMPLEFOLDER sample;
    ASSERT_TRUE(sample.Standard());
    PLAYER player;
    player.Click(PAGE_LANGUAGE, 1).Enter(PAGE_VERSIONS);
    player.When([](WIZARD& w) { return w.page == PAGE_INSTALLING && w.installIndex == 7; },
                [](WIZARD&) {
                    EXPECT_EQ(WindowProcedure(nullptr, WM_QUERYENDSESSION, 0, 0), 0);
                    WindowProcedure(nullptr, WM_ENDSESSION, 0, 0);
                });
    player.Click(PAGE_COMPLETED, 4);
    EXPECT_EQ(player.Run(), 0);
    EXPECT_TRUE(player.Finished());
    EXPECT_EQ(HeadlessCount("AllowShutdown"), 1);
    EXPECT_EQ(Snapshot(sample.At("game")), sample.update);
    EXPECT_EQ(RecordValue("Version"), RegText(UPDATE_VERSION));

    ResetProcess();
    SAMPLEFOLDER again;
    ASSERT_TRUE(again.Standard());
    const FILESET before = Snapshot(again.At("game"));
    PLAYER idle;
    idle.When(PLAYER::OnPage(PAGE_LANGUAGE), [](WIZARD&) {
        EXPECT_EQ(WindowProcedure(nullptr, WM_QUERYENDSESSION, 0, 0), 1);
        WindowProcedure(nullptr, WM_ENDSESSION, 1, 0);
    });
    EXPECT_EQ(idle.Run(), 0);
    EXPECT_EQ(HeadlessCount("BlockShutdown"), 0) << "nothing to wait for";
    ExpectGameAsBefore(again, before);
}

// A run without a window stopped by any of the events that stop one (Ctrl+C, Ctrl+Break, the
// console closing, logoff, shutdown: each backend turns every one into the same stop) after
// each of its steps: the installation is put back (4); once the new version is recorded,
// nothing stops it (0).
TEST_F(SessionTest, ASilentRunStoppedAtEachStep)
{
    for (int check = 1; check <= FILE_COUNT + 2; ++check) {
        SCOPED_TRACE("stopped at check " + std::to_string(check));
        ResetProcess();
        SAMPLEFOLDER sample;
        ASSERT_TRUE(sample.Standard());
        const FILESET before = Snapshot(sample.At("game"));
        HeadlessInterruptAt(check);
        const bool committed = check > FILE_COUNT + 1;  // the checks and eighteen files come first
        EXPECT_EQ(RunProgram(nullptr, "-silent -log=kv.log"), committed ? 0 : 4);
        EXPECT_EQ(Snapshot(sample.At("game")), committed ? sample.update : before);
        EXPECT_EQ(RecordValue("Version"), RegText(committed ? UPDATE_VERSION : "Version 3.72 (ENG)"));
        EXPECT_EQ(JournalPointer(), "");
    }
}

}  // namespace
