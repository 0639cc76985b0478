// The update as a whole: every way of leaving an unfinished run gives the installation back
// byte for byte, a run cut short by a crash is settled at the next start, and what the run
// could not finish is refused before anything is touched.
#include "engine/update.h"
#include "support/wizardrun.h"
#include "wizard/pages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class AllOrNothingTest : public WholeProgramTest {};

typedef std::vector<int> PAGES;

bool DuringTheRun(WIZARD& w, int step)
{
    return w.page == PAGE_INSTALLING && w.installIndex == step;
}

TEST_F(AllOrNothingTest, LeavingAnUnfinishedRunPutsEveryFileBack)
{
    struct CASE {
        const char* name;
        std::function<void(PLAYER&)> script;
        PAGES pages;
    };
    const int entry = 9;  // data/eng.lng fails; entries 0 to 8 were replaced by then
    auto failEntry = [](PLAYER& p) {
        p.When([](WIZARD& w) { return DuringTheRun(w, entry + 1); },
               [](WIZARD&) { HeadlessFailOpen("eng.lng.kvnew"); });
    };
    const CASE cases[] = {
        {"Exit on page 9",
         [&](PLAYER& p) {
             failEntry(p);
             p.Click(PAGE_WRITE_FAILED, 4);
         },
         {PAGE_LANGUAGE, PAGE_VERSIONS, PAGE_INSTALLING, PAGE_WRITE_FAILED}},
        {"Escape on page 8 after a failure",
         [&](PLAYER& p) {
             failEntry(p);
             p.Click(PAGE_WRITE_FAILED, 3).Key(PAGE_LOCATION, VK_ESCAPE, 27);
         },
         {PAGE_LANGUAGE, PAGE_VERSIONS, PAGE_INSTALLING, PAGE_WRITE_FAILED, PAGE_LOCATION}},
        {"Back to page 0 after a failure, then the close box",
         [&](PLAYER& p) {
             failEntry(p);
             p.Click(PAGE_WRITE_FAILED, 3).Click(PAGE_LOCATION, 3).When(PLAYER::OnPage(PAGE_LANGUAGE), [](WIZARD&) {
                 HeadlessPost(WM_CLOSE);
             });
         },
         {PAGE_LANGUAGE, PAGE_VERSIONS, PAGE_INSTALLING, PAGE_WRITE_FAILED, PAGE_LOCATION, PAGE_LANGUAGE}},
        {"Escape on page 3",
         [](PLAYER& p) {
             p.When([](WIZARD& w) { return DuringTheRun(w, 7); }, [](WIZARD&) { HeadlessKey(VK_ESCAPE, 27); });
         },
         {PAGE_LANGUAGE, PAGE_VERSIONS, PAGE_INSTALLING}},
        {"the close box on page 3",
         [](PLAYER& p) {
             p.When([](WIZARD& w) { return DuringTheRun(w, 12); }, [](WIZARD&) { HeadlessPost(WM_CLOSE); });
         },
         {PAGE_LANGUAGE, PAGE_VERSIONS, PAGE_INSTALLING}},
        {"the close box right after the checks",
         [](PLAYER& p) {
             p.When([](WIZARD& w) { return DuringTheRun(w, 1); }, [](WIZARD&) { HeadlessPost(WM_CLOSE); });
         },
         {PAGE_LANGUAGE, PAGE_VERSIONS, PAGE_INSTALLING}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProcess();
        SAMPLEFOLDER sample;
        ASSERT_TRUE(sample.Standard());
        const FILESET before = Snapshot(sample.At("game"));
        PLAYER player;
        player.Click(PAGE_LANGUAGE, 1).Enter(PAGE_VERSIONS);
        c.script(player);
        EXPECT_EQ(player.Run(), 0);
        EXPECT_TRUE(player.Finished()) << "script stopped at step " << player.done;
        EXPECT_EQ(player.pages, c.pages);
        ExpectGameAsBefore(sample, before);
    }
}

// A crash is simulated with the engine alone: a run begun and never finished or undone.
struct CRASH {
    const char* name;
    int replaced;             // entries replaced before the crash
    bool betweenMoves;        // the last one's new file not yet moved in: no executable there
    bool recorded;            // the new version reached the record
    bool committed;           // ... and the journal said so
    bool typed;               // the run was at a location typed on page 8, not the record's
};

TEST_F(AllOrNothingTest, ARunCutShortIsSettledAtTheNextStart)
{
    const CRASH cases[] = {
        {"uncommitted, 6 files replaced", 6, false, false, false, false},
        {"uncommitted, no executable left between two moves", 1, true, false, false, false},
        {"uncommitted, at a typed location", 6, false, false, false, true},
        {"uncommitted, nothing replaced yet", 0, false, false, false, false},
        {"committed", FILE_COUNT, false, true, true, false},
        {"the record written, the journal not yet committed", FILE_COUNT, false, true, false, false},
    };
    for (const CRASH& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProcess();
        SAMPLEFOLDER sample;
        ASSERT_TRUE(sample.Standard());
        const std::string folder = c.typed ? "typed" : "game";
        if (c.typed) {
            ASSERT_TRUE(sample.MakeInstallation("typed"));
        }
        const FILESET before = Snapshot(sample.At(folder)), recordBefore = Snapshot(sample.At("game"));

        UPDATE update{};
        ASSERT_EQ(StartUpdate(&update, sample.At(folder).c_str(), "Version 3.72 (ENG)", 0, true), UPDATE_DONE);
        ASSERT_EQ(StepUpdate(&update), UPDATE_DONE) << "the checks";
        for (int i = 0; i < c.replaced; ++i) ASSERT_EQ(StepUpdate(&update), UPDATE_DONE) << i;
        if (c.betweenMoves) {
            // The new executable back in its temporary name: the old one is kept aside.
            const std::string exe = sample.At(folder) + "/kv9900.exe";
            ASSERT_EQ(std::rename(exe.c_str(), (exe + ".kvnew").c_str()), 0);
        }
        // As the run records the new version: the journal says so first.
        auto note = [&update](const char* line) {
            FILE* journal = fopen(UpdateJournal(&update), "ab");
            ASSERT_NE(journal, nullptr);
            fputs(line, journal);
            fclose(journal);
        };
        if (c.recorded) {
            note("recording\n");
            ASSERT_TRUE(WriteSetting(INSTALL_KEY, "Version", UPDATE_VERSION));
        }
        if (c.committed) note("committed\n");
        PlatCloseFile(update.run.file);  // the process is gone, and its handles with it
        ReleasePackage(&update.run.package);
        update = UPDATE{};

        // The next start: a language, then the versions page, then Exit.
        FILESET atVersions;
        std::string shownVersion;
        PLAYER player;
        player.Click(PAGE_LANGUAGE, 1)
            .When(PLAYER::OnPage(PAGE_VERSIONS),
                  [&](WIZARD& w) {
                      atVersions = Snapshot(sample.At(folder));
                      shownVersion = w.installedVersion;
                  })
            .Click(PAGE_VERSIONS, 0);
        EXPECT_EQ(player.Run(), 0);
        EXPECT_TRUE(player.Finished()) << "script stopped at step " << player.done;
        EXPECT_EQ(player.pages, (PAGES{PAGE_LANGUAGE, PAGE_VERSIONS}));
        const FILESET expected = c.recorded ? sample.update : before;
        EXPECT_EQ(atVersions, expected) << "settled before the versions page";
        EXPECT_EQ(Snapshot(sample.At(folder)), expected);
        if (c.typed) {
            EXPECT_EQ(Snapshot(sample.At("game")), recordBefore) << "the record's installation is not touched";
        }
        EXPECT_EQ(shownVersion, c.recorded ? UPDATE_VERSION : "Version 3.72 (ENG)");
        EXPECT_EQ(JournalPointer(), "");
    }
}

// A settled run can be run again: the update then goes through.
TEST_F(AllOrNothingTest, AfterASettledCrashTheUpdateRunsAgain)
{
    SAMPLEFOLDER sample;
    ASSERT_TRUE(sample.Standard());
    UPDATE update{};
    ASSERT_EQ(StartUpdate(&update, sample.At("game").c_str(), "Version 3.72 (ENG)", 0, true), UPDATE_DONE);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(StepUpdate(&update), UPDATE_DONE);  // the checks and four files
    PlatCloseFile(update.run.file);  // the process is gone, and its handles with it
    ReleasePackage(&update.run.package);
    update = UPDATE{};

    PLAYER player;
    player.Click(PAGE_LANGUAGE, 1).Enter(PAGE_VERSIONS).Enter(PAGE_COMPLETED);
    EXPECT_EQ(player.Run(), 0);
    EXPECT_TRUE(player.Finished()) << "script stopped at step " << player.done;
    EXPECT_EQ(Snapshot(sample.At("game")), sample.update);
    EXPECT_EQ(RecordValue("Version"), RegText(UPDATE_VERSION));
    EXPECT_EQ(JournalPointer(), "");
}

// What the run could not finish is refused by the checks, with nothing touched.
TEST_F(AllOrNothingTest, ARunThatCannotFinishIsRefusedBeforeAnythingIsTouched)
{
    struct CASE {
        const char* name;
        size_t locationLength;   // 0: the sample's own folder
        long long freeSpace;     // -1: the real file system's
    };
    const CASE cases[] = {
        // "/data/events_eng.cfg.kvold" is 26 characters: a 174-character location leaves the
        // longest kept file one character too long, though every target itself fits.
        {"a location whose kept files' names do not fit", 174, -1},
        {"a drive without room for the new files", 0, 1000},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProcess();
        SAMPLEFOLDER sample;
        ASSERT_TRUE(sample.CopyFonts() && sample.PackUpdate() && sample.WriteReadmes());
        std::string location = sample.At("game");
        if (c.locationLength) {
            location = sample.DeepFolder(c.locationLength);
            ASSERT_FALSE(location.empty());
        }
        ASSERT_TRUE(sample.MakeInstallation(location));
        SAMPLEFOLDER::Record("Version 3.72 (ENG)", location);
        HeadlessSetFreeSpace(c.freeSpace);
        const FILESET before = Snapshot(location);

        int installIndex = -1;
        PLAYER player;
        player.Click(PAGE_LANGUAGE, 1)
            .Enter(PAGE_VERSIONS)
            .When(PLAYER::OnPage(PAGE_WRITE_FAILED), [&](WIZARD& w) { installIndex = w.installIndex; })
            .Click(PAGE_WRITE_FAILED, 4);
        EXPECT_EQ(player.Run(), 0);
        EXPECT_TRUE(player.Finished()) << "script stopped at step " << player.done;
        EXPECT_EQ(installIndex, 0);
        EXPECT_EQ(Snapshot(location), before);
        EXPECT_EQ(JournalPointer(), "");
    }
}

}  // namespace

namespace {

// Files of ours that an older run left without a journal go at the next start; the packer's
// temporary package goes at the next pack.
TEST_F(AllOrNothingTest, LeftoversWithoutAJournalAreRemoved)
{
    SAMPLEFOLDER sample;
    ASSERT_TRUE(sample.Standard());
    const FILESET before = Snapshot(sample.At("game"));
    ASSERT_TRUE(WriteFileBytes(sample.At("game") + "/data/eng.lng.kvnew", "half a file"));
    PLAYER player;
    player.Click(PAGE_LANGUAGE, 1).Click(PAGE_VERSIONS, 0);
    EXPECT_EQ(player.Run(), 0);
    EXPECT_TRUE(player.Finished());
    EXPECT_EQ(Snapshot(sample.At("game")), before);

    for (int i = 0; i < FILE_COUNT; ++i) ASSERT_TRUE(WriteFileBytes(FileTable[i].name, "source"));
    ASSERT_TRUE(WriteFileBytes(PACKAGE_TEMP_NAME, std::string(100000, 'x')));
    std::remove("changes.txt");  // a failed pack: the leftover still goes
    EXPECT_FALSE(PackFiles());
    EXPECT_FALSE(FileExists(PACKAGE_TEMP_NAME));
}

}  // namespace

namespace {

// Faults the counting sweeps (faults_test.cpp) met, each in the smallest run that shows it;
// after the run and a start with no faults, the installation is whole at one version.
TEST_F(AllOrNothingTest, FaultsOnTheWayLeaveOneWholeVersion)
{
    struct CASE {
        const char* name;
        std::function<void()> fault;  // switched on after the run has begun
        bool recorded;                // the new version is in at the end
    };
    const CASE cases[] = {
        // Taken for absent, the executable was deleted by the rollback of its step.
        {"the executable cannot be opened for a moment", [] { HeadlessFailOpen("/kv9900.exe"); }, false},
        // Set but not flushed, the record held the new version while the files went back.
        {"the record is set but not flushed, and then cannot be read",
         [] {
             HeadlessRegFailures().flush = true;
             HeadlessRegFailures().query = true;
         },
         true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProcess();
        SAMPLEFOLDER sample;
        ASSERT_TRUE(sample.Standard());
        const FILESET before = Snapshot(sample.At("game"));
        UPDATE update{};
        ASSERT_EQ(StartUpdate(&update, sample.At("game").c_str(), "Version 3.72 (ENG)", 0, true), UPDATE_DONE);
        ASSERT_EQ(StepUpdate(&update), UPDATE_DONE) << "the checks";
        c.fault();
        while (!UpdateStepsDone(&update) && StepUpdate(&update) == UPDATE_DONE) {
        }
        if (!UpdateStepsDone(&update) || FinishUpdate(&update) != UPDATE_DONE) AbandonUpdate(&update);
        CloseUpdate(&update);
        HeadlessClearFileFailures();
        HeadlessRegFailures() = HEADLESSREGFAIL{};
        EXPECT_EQ(SettleJournals(), UPDATE_DONE);
        EXPECT_EQ(Snapshot(sample.At("game")), c.recorded ? sample.update : before);
        EXPECT_EQ(RecordValue("Version"), RegText(c.recorded ? UPDATE_VERSION : "Version 3.72 (ENG)"));
        EXPECT_EQ(JournalPointer(), "");
    }
}

// The registry naming a journal's folder that is gone, or one left with no journal in it (a
// run cut short between naming it and creating the journal): the name goes at the next start.
TEST_F(AllOrNothingTest, AJournalNameWithNothingBehindItIsDropped)
{
    SAMPLEFOLDER sample;
    ASSERT_TRUE(sample.Standard());
    for (const std::string& folder : {sample.At("gone"), sample.At("game")}) {
        SCOPED_TRACE(folder);
        HeadlessRegPut(UPDATER_KEY_PATH, "Journal", RegText(folder));
        EXPECT_EQ(SettleJournals(), UPDATE_DONE);
        EXPECT_EQ(JournalPointer(), "");
    }
}
}  // namespace
