// Faults by counting, as a disk, a registry or the memory may fail at any moment: a whole
// run of the program is repeated with its first, second, third ... allocation, file open,
// read, write, flush, close, move, delete or registry operation failing, once or from then
// on, until a run meets no fault. After each run, and after a second start with no faults,
// the installation holds either all of its old files or all of the new ones, the record
// says which, nothing of the run is left beside them, and every block is released again.
// The install run is swept twice: as the player's wizard and as an administrator's -silent,
// whose report must say truly whether the installation was put back.
//
// Each sweep prints its figures: runs, faults fired, files found wrong, and for -silent the
// report's claims found untrue.
#include "app/admin.h"
#include "base/memory.h"
#include "engine/update.h"
#include "support/wizardrun.h"
#include "wizard/pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct FAULTKIND {
    const char* name;
    unsigned kinds;
};

const FAULTKIND FaultKinds[] = {
    {"allocation", HEADLESS_ALLOCATION},
    {"open", HEADLESS_OPEN},
    {"read", HEADLESS_READ},
    {"write", HEADLESS_WRITE},
    {"flush", HEADLESS_FLUSH},
    {"close", HEADLESS_CLOSE},
    {"move", HEADLESS_MOVE},
    {"delete", HEADLESS_DELETE},
    {"registry", HEADLESS_REGISTRY},
    // Every file operation in one count: from the nth on, as a drive that goes away.
    {"any file operation", HEADLESS_FILE_OPERATIONS},
};

// No run of the program comes near this many operations of one kind.
const long SWEEP_LIMIT = 100000;

struct TALLY {
    long runs = 0;
    long fired = 0;
    long wrong = 0;
    long untrue = 0;  // claims of a report that the files or the record belie
};

// The sweep's figures; a run that reports line by line has its untrue claims counted too.
void Report(const char* run, const FAULTKIND& kind, bool persistent, const TALLY& tally, bool reported = false)
{
    printf("[  faults  ] %s, %s %s: %ld runs, %ld faults fired, %ld files found wrong", run, kind.name,
           persistent ? "from the nth on" : "once", tally.runs, tally.fired, tally.wrong);
    if (reported) printf(", %ld report claims untrue", tally.untrue);
    printf("\n");
    fflush(stdout);
}

class FaultsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProcess(); }
    void TearDown() override { HeadlessReset(); }
};

// ---- The install run -------------------------------------------------------------------

const char* const OldVersion = "Version 3.72 (ENG)";

// The player of every install run here: a language, Enter on the versions page, Finish on
// the last page; any other page, a failure's, is left by the close box.
PLAYER InstallPlayer()
{
    PLAYER player;
    player.cap = 300;
    player.Click(PAGE_LANGUAGE, 1)
        .When([](WIZARD& w) { return w.page != PAGE_LANGUAGE; },
              [](WIZARD& w) {
                  if (w.page == PAGE_VERSIONS)
                      HeadlessKey(VK_RETURN, '\r');
                  else
                      HeadlessPost(WM_CLOSE);
              })
        .When([](WIZARD& w) { return w.page != PAGE_VERSIONS && w.page != PAGE_INSTALLING; },
              [](WIZARD& w) {
                  if (w.page == PAGE_COMPLETED)
                      HeadlessKey(VK_RETURN, '\r');
                  else
                      HeadlessPost(WM_CLOSE);
              });
    return player;
}

// A new process on the same machine: the program's state starts afresh, the files and the
// record stay.
void NewProcess()
{
    std::string version, location;
    const bool hasVersion = HeadlessRegGet(KV_RECORD_KEY, "Version", &version);
    const bool hasLocation = HeadlessRegGet(KV_RECORD_KEY, "Location", &location);
    ResetProcess();
    if (hasVersion) HeadlessRegPut(KV_RECORD_KEY, "Version", version);
    if (hasLocation) HeadlessRegPut(KV_RECORD_KEY, "Location", location);
}

// A start that only looks: a language, the versions page, the close box. The page it reached
// and the version it showed.
struct LOOK {
    int page = -1;
    std::string shownVersion;
};

LOOK SecondStart()
{
    NewProcess();
    LOOK look;
    PLAYER player;
    player.cap = 300;
    player.Click(PAGE_LANGUAGE, 1).When([](WIZARD& w) { return w.page != PAGE_LANGUAGE; },
                                        [&look](WIZARD& w) {
                                            look.page = w.page;
                                            look.shownVersion = w.installedVersion;
                                            HeadlessPost(WM_CLOSE);
                                        });
    player.Run();
    return look;
}

// The update folder's files, without the installation's.
FILESET BesideThePackage(const SAMPLEFOLDER& sample)
{
    FILESET folder = Snapshot(sample.Path());
    for (auto it = folder.begin(); it != folder.end();) it = it->first.compare(0, 5, "game/") == 0 ? folder.erase(it) : ++it;
    return folder;
}

// What the update folder and the installation must hold. Returns the number of files found
// wrong, each one reported. `settled`: the run is over, nothing may be left of it; otherwise
// a file of the installation may be missing or aside while a journal names it.
long CheckInstallation(const SAMPLEFOLDER& sample, const FILESET& oldGame, const FILESET& oldFolder, bool settled,
                       const char* when)
{
    long wrong = 0;
    auto fault = [&](const std::string& what) {
        ++wrong;
        ADD_FAILURE() << when << ": " << what;
    };
    const FILESET game = Snapshot(sample.At("game"));
    const std::string record = RecordValue("Version");
    const bool journal = game.count(JOURNAL_NAME) != 0;
    const bool committed = record == RegText(UPDATE_VERSION);
    if (!committed && record != RegText(OldVersion)) fault("the record holds " + record);
    if (RecordValue("Location") != RegText(sample.At("game"))) fault("the record's location changed");

    // Each file holds its old bytes or its new ones, never a part of either.
    for (const auto& file : oldGame) {
        const auto found = game.find(file.first);
        const std::string& newBytes = sample.update.at(file.first);
        if (found == game.end()) {
            if (settled || !journal) fault(file.first + " is missing");
        } else if (found->second != file.second && found->second != newBytes) {
            fault(file.first + " holds " + std::to_string(found->second.size()) + " bytes of neither version");
        } else if ((settled || !journal) && found->second != (committed ? newBytes : file.second)) {
            fault(file.first + (committed ? " is old, the record new" : " is new, the record old"));
        }
    }
    for (const auto& file : game) {
        if (oldGame.count(file.first)) continue;
        if (settled || !journal || !OfTheRun(file.first)) fault("left in the installation: " + file.first);
    }
    // Beside the package: the package, the fonts and the readmes as they were, and no name of
    // a journal once the run is over.
    FILESET folder = BesideThePackage(sample);
    for (const auto& file : oldFolder) {
        const auto found = folder.find(file.first);
        if (found == folder.end() || found->second != file.second) fault(file.first + " beside the package changed");
    }
    for (const auto& file : folder)
        if (!oldFolder.count(file.first)) fault("left beside the package: " + file.first);
    return wrong;
}

// Puts the folder back as it was before the first run: the update folder's files and the
// installation's, nothing else.
bool RestoreFolder(const SAMPLEFOLDER& sample, const FILESET& oldGame, const FILESET& oldFolder)
{
    FILESET expected = oldFolder;
    for (const auto& file : oldGame) expected["game/" + file.first] = file.second;
    const FILESET now = Snapshot(sample.Path());
    for (const auto& file : now)
        if (!expected.count(file.first) && unlink(sample.At(file.first).c_str()) != 0) return false;
    for (const auto& file : expected) {
        const auto found = now.find(file.first);
        if ((found == now.end() || found->second != file.second) && !WriteFileBytes(sample.At(file.first), file.second))
            return false;
    }
    return true;
}

// The two ways an install run is started: the player's wizard under InstallPlayer, and an
// administrator's unattended run, which shows no page and reports line by line.
struct RUNNER {
    const char* name;
    const char* commandLine;
};

const RUNNER Runners[] = {
    {"install", ""},
    {"install -silent", "-silent"},
};

// How a run ended: its exit status and its report lines.
struct OUTCOME {
    int status = -1;
    std::vector<std::string> report;
};

OUTCOME RunInstall(const RUNNER& runner)
{
    PLAYER player = InstallPlayer();
    player.commandLine = runner.commandLine;
    OUTCOME outcome;
    outcome.status = player.Run();
    outcome.report = HeadlessReportLines();
    return outcome;
}

const char* const RestoredLine = "the installation was restored";
const char* const NotRestoredLine = "the installation could not be restored:";

// The report line that starts with start; empty when there is none.
std::string ReportLine(const OUTCOME& outcome, const char* start)
{
    for (const std::string& line : outcome.report)
        if (line.compare(0, strlen(start), start) == 0) return line;
    return std::string();
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines) all += "  " + line + "\n";
    return all;
}

// What the report of a -silent run says about the installation, held against what it left:
// "restored" only when every file is back with its old bytes, nothing of the run is in the
// installation or beside the package and the record holds the old version; "could not be
// restored" only with status 9 and the journal it names left in the installation for the next
// start; status 0 only when the record holds the new version. Returns the number of claims
// found untrue.
long CheckReport(const SAMPLEFOLDER& sample, const FILESET& oldGame, const FILESET& oldFolder, const OUTCOME& outcome)
{
    long untrue = 0;
    auto fault = [&](const std::string& what) {
        ++untrue;
        ADD_FAILURE() << what << "; status " << outcome.status << ", report:\n" << Joined(outcome.report);
    };
    const bool restored = !ReportLine(outcome, RestoredLine).empty();
    const std::string notRestored = ReportLine(outcome, NotRestoredLine);
    const FILESET game = Snapshot(sample.At("game"));
    const std::string record = RecordValue("Version");
    if (restored && !notRestored.empty()) fault("the report says both that it was restored and that it was not");
    if (restored) {
        std::string unlike;
        if (record != RegText(OldVersion)) unlike += " the record holds " + record + ";";
        for (const auto& file : game) {
            const auto old = oldGame.find(file.first);
            if (old == oldGame.end() || old->second != file.second) unlike += " " + file.first;
        }
        for (const auto& file : oldGame)
            if (!game.count(file.first)) unlike += " " + file.first + " (missing)";
        if (BesideThePackage(sample) != oldFolder) unlike += " the files beside the package;";
        if (!unlike.empty()) fault("said to be restored, but not as before:" + unlike);
    }
    if (!notRestored.empty()) {
        const std::string journal = sample.At("game") + "/" + JOURNAL_NAME;
        if (outcome.status != EXIT_WRITE_FAILED) fault("said not to be restored, without status 9");
        if (!game.count(JOURNAL_NAME)) fault("said not to be restored, yet no journal is left");
        if (notRestored.find(journal) == std::string::npos) fault("the report does not name the journal " + journal);
    }
    if (outcome.status == EXIT_DONE && record != RegText(UPDATE_VERSION))
        fault("status 0, but the record holds " + record);
    return untrue;
}

TEST_F(FaultsTest, EveryFaultOfAnInstallRunLeavesOneWholeVersion)
{
    for (const RUNNER& runner : Runners) {
        const bool reported = runner.commandLine[0] != '\0';
        for (const FAULTKIND& kind : FaultKinds) {
            for (bool persistent : {false, true}) {
                SCOPED_TRACE(std::string(runner.name) + ", " + kind.name +
                             (persistent ? ", from the nth on" : ", once"));
                TALLY tally;
                ResetProcess();
                SAMPLEFOLDER sample;
                ASSERT_TRUE(sample.Standard());
                const FILESET oldGame = Snapshot(sample.At("game"));
                const FILESET oldFolder = BesideThePackage(sample);
                for (long nth = 1; nth <= SWEEP_LIMIT; ++nth) {
                    SCOPED_TRACE("fault at operation " + std::to_string(nth));
                    // The same folder for every run: the installation and its record as they were.
                    NewProcess();
                    ASSERT_TRUE(RestoreFolder(sample, oldGame, oldFolder));
                    SAMPLEFOLDER::Record(OldVersion, sample.At("game"));
                    const long blocks = LiveBlocks();

                    HeadlessFailNth(kind.kinds, nth, persistent);
                    const OUTCOME outcome = RunInstall(runner);
                    const long fired = HeadlessFaultsFired();
                    HeadlessFailNth(0, 0, false);
                    ++tally.runs;
                    tally.fired += fired;
                    tally.wrong += CheckInstallation(sample, oldGame, oldFolder, false, "after the run");
                    if (reported) tally.untrue += CheckReport(sample, oldGame, oldFolder, outcome);
                    EXPECT_EQ(LiveBlocks(), blocks) << "after the run";

                    // The next start settles whatever the run could not, before the versions page.
                    const LOOK look = SecondStart();
                    tally.wrong += CheckInstallation(sample, oldGame, oldFolder, true, "after a second start");
                    EXPECT_EQ(look.page, PAGE_VERSIONS);
                    EXPECT_TRUE(look.shownVersion == OldVersion || look.shownVersion == UPDATE_VERSION)
                        << look.shownVersion;
                    EXPECT_EQ(LiveBlocks(), blocks) << "after a second start";
                    if (fired == 0) break;
                    ASSERT_LT(nth, SWEEP_LIMIT) << "the sweep did not end";
                }
                Report(runner.name, kind, persistent, tally, reported);
                EXPECT_EQ(tally.wrong, 0);
                EXPECT_EQ(tally.untrue, 0);
                EXPECT_GT(tally.fired, 0) << "no fault of this kind was met";
            }
        }
    }
}

// ---- An undoing that cannot put a kept file back --------------------------------------

std::string WithoutSpaces(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// What the wizard showed on page 9: whether its run is to be undone and could not be, whether
// it is held for a retry, and which paragraph its lines spell (-1: neither).
struct FAILUREPAGE {
    bool shown = false;
    bool notRestored = false;
    bool underWay = false;
    int message = -1;
};

FAILUREPAGE SeeFailurePage(const WIZARD& w)
{
    FAILUREPAGE seen;
    seen.shown = true;
    seen.notRestored = UpdateNotRestored(&w.update);
    seen.underWay = UpdateUnderWay(&w.update);
    // The paragraph's wrapped lines, joined again; a line break stands where a space was.
    std::string shown;
    for (int slot = 5; slot < BUTTON_SLOTS; ++slot)
        if (w.buttons[slot] && w.buttons[slot]->kind == KIND_LABEL) shown += w.buttons[slot]->text;
    shown = WithoutSpaces(shown);
    for (int message : {TXT_WRITE_FAILED, TXT_NOT_RESTORED})
        if (!shown.empty() && WithoutSpaces(Message(message, w.language)).compare(0, shown.size(), shown) == 0)
            seen.message = message;
    return seen;
}

// A run stopped where it must be undone, with the installed executable kept aside as
// "kv9900.exe.kvold" and that file unable to move back: at each file's step after the first
// (its new copy cannot be made; the first step keeps nothing yet), and at the commit (the
// record cannot be written). The wizard holds a failed step for a retry and undoes it when
// another location is asked for; the undoing of either run fails, says so (page 9's own
// paragraph, or status 9 and the report's line naming the journal) and leaves the journal,
// which the next start settles: the old version, whole.
TEST_F(FaultsTest, AKeptFileThatCannotMoveBackIsSaidAndPutBackByTheNextStart)
{
    struct STOP {
        std::string name;
        int entry;  // the table entry whose step fails; -1: the commit
    };
    std::vector<STOP> stops;
    for (int entry = 1; entry < FILE_COUNT; ++entry) stops.push_back({RelativeTarget(FileTable[entry]), entry});
    stops.push_back({"the record", -1});
    const std::string kept = "/" + RelativeTarget(FileTable[0]) + BACKUP_SUFFIX;

    for (const RUNNER& runner : Runners) {
        const bool silent = runner.commandLine[0] != '\0';
        for (const STOP& stop : stops) {
            SCOPED_TRACE(std::string(runner.name) + ", stopped at " + stop.name);
            ResetProcess();
            SAMPLEFOLDER sample;
            ASSERT_TRUE(sample.Standard());
            const FILESET oldGame = Snapshot(sample.At("game"));
            const FILESET oldFolder = BesideThePackage(sample);
            const long blocks = LiveBlocks();

            if (stop.entry >= 0)
                HeadlessFailOpen(("/" + RelativeTarget(FileTable[stop.entry]) + TEMPORARY_SUFFIX).c_str());
            else
                HeadlessRegFailures() = HEADLESSREGFAIL{false, false, false, true, false, "Version"};
            HeadlessFailMove(kept.c_str());

            // The wizard: a language, Enter on the versions page; at a failed step, page 9,
            // Back, a location with a letter added, Next and Enter; then the close box.
            FAILUREPAGE failedStep, undone;
            PLAYER player;
            player.cap = 300;
            player.commandLine = runner.commandLine;
            player.Click(PAGE_LANGUAGE, 1).Enter(PAGE_VERSIONS);
            if (stop.entry >= 0) {
                player.When(PLAYER::OnPage(PAGE_WRITE_FAILED), [&](WIZARD& w) { failedStep = SeeFailurePage(w); })
                    .Click(PAGE_WRITE_FAILED, 3)
                    .Type(PAGE_LOCATION, "x")
                    .Enter(PAGE_LOCATION)
                    .Enter(PAGE_VERSIONS);
            }
            player.When(PLAYER::OnPage(PAGE_WRITE_FAILED), [&](WIZARD& w) {
                undone = SeeFailurePage(w);
                HeadlessPost(WM_CLOSE);
            });
            OUTCOME outcome;
            outcome.status = player.Run();
            outcome.report = HeadlessReportLines();

            if (silent) {
                EXPECT_EQ(outcome.status, EXIT_WRITE_FAILED);
                const std::string notRestored = ReportLine(outcome, NotRestoredLine);
                EXPECT_NE(notRestored.find(" left in " + sample.At("game") + ","), std::string::npos)
                    << Joined(outcome.report);
                EXPECT_NE(notRestored.find(sample.At("game") + "/" + JOURNAL_NAME), std::string::npos)
                    << Joined(outcome.report);
                EXPECT_EQ(ReportLine(outcome, RestoredLine), "");
            } else {
                EXPECT_TRUE(player.Finished()) << "pages: " << ::testing::PrintToString(player.pages);
                if (stop.entry >= 0) {
                    EXPECT_TRUE(failedStep.underWay) << "a failed step is held for a retry";
                    EXPECT_FALSE(failedStep.notRestored);
                    EXPECT_EQ(failedStep.message, TXT_WRITE_FAILED);
                }
                EXPECT_TRUE(undone.shown);
                EXPECT_TRUE(undone.notRestored);
                EXPECT_EQ(undone.message, TXT_NOT_RESTORED);
            }
            // Left as the undoing found it: the executable aside, the journal naming it.
            const FILESET left = Snapshot(sample.At("game"));
            EXPECT_TRUE(left.count(kept.substr(1))) << "the kept file that could not move back";
            EXPECT_TRUE(left.count(JOURNAL_NAME)) << "the journal";
            EXPECT_EQ(CheckInstallation(sample, oldGame, oldFolder, false, "after the run"), 0);
            EXPECT_EQ(LiveBlocks(), blocks) << "after the run";

            const LOOK look = SecondStart();
            EXPECT_EQ(look.page, PAGE_VERSIONS);
            EXPECT_EQ(look.shownVersion, OldVersion);
            EXPECT_EQ(CheckInstallation(sample, oldGame, oldFolder, true, "after a second start"), 0);
            EXPECT_EQ(Snapshot(sample.At("game")), oldGame);
            EXPECT_EQ(RecordValue("Version"), RegText(OldVersion));
        }
    }
}

// ---- The packing run -------------------------------------------------------------------

TEST_F(FaultsTest, EveryFaultOfAPackingRunKeepsTheOldPackageOrMakesTheWholeNewOne)
{
    // The loose files, the package they make, and an older package standing in its place.
    std::vector<std::string> loose;
    std::string packed;
    {
        TEMPDIR dir;
        for (int i = 0; i < FILE_COUNT; ++i) {
            std::string bytes = "loose " + std::string(FileTable[i].name) + "\n";
            bytes.resize(i == 0 ? 140000 : 90 + 53 * static_cast<size_t>(i), static_cast<char>('a' + i));
            loose.push_back(bytes);
            ASSERT_TRUE(WriteFileBytes(FileTable[i].name, bytes));
        }
        ASSERT_TRUE(PackFiles());
        ASSERT_TRUE(ReadFileBytes(PACKAGE_NAME, &packed));
    }
    const std::string older = "an older update.dat";

    for (const FAULTKIND& kind : FaultKinds) {
        for (bool persistent : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (persistent ? ", from the nth on" : ", once"));
            TALLY tally;
            for (long nth = 1; nth <= SWEEP_LIMIT; ++nth) {
                SCOPED_TRACE("fault at operation " + std::to_string(nth));
                ResetProcess();
                TEMPDIR dir;
                for (int i = 0; i < FILE_COUNT; ++i) ASSERT_TRUE(WriteFileBytes(FileTable[i].name, loose[i]));
                ASSERT_TRUE(WriteFileBytes(PACKAGE_NAME, older));
                const FILESET before = Snapshot(dir.Path());
                const long blocks = LiveBlocks();

                HeadlessFailNth(kind.kinds, nth, persistent);
                PLAYER first;
                first.commandLine = "-pack";
                first.Run();
                const long fired = HeadlessFaultsFired();
                HeadlessFailNth(0, 0, false);
                ++tally.runs;
                tally.fired += fired;

                // The package is the older one unless the run says it packed.
                const bool packedNow = HeadlessCount("MessageBox(Setup,Packed files successfully !)") == 1;
                FILESET after = Snapshot(dir.Path());
                after.erase(PACKAGE_TEMP_NAME);  // may stay where it could not be deleted: the next run removes it
                FILESET expected = before;
                if (packedNow) expected[PACKAGE_NAME] = packed;
                for (const auto& file : expected)
                    if (!after.count(file.first) || after.at(file.first) != file.second) {
                        ++tally.wrong;
                        ADD_FAILURE() << file.first << (packedNow ? " is not the new package" : " changed");
                    }
                EXPECT_EQ(after.size(), expected.size()) << "files left by the run";
                EXPECT_EQ(LiveBlocks(), blocks) << "after the run";

                // A second run with no faults packs, and leaves nothing else.
                ResetProcess();
                PLAYER second;
                second.commandLine = "-pack";
                second.Run();
                EXPECT_EQ(HeadlessCount("MessageBox(Setup,Packed files successfully !)"), 1);
                expected[PACKAGE_NAME] = packed;
                const FILESET settled = Snapshot(dir.Path());
                for (const auto& file : expected)
                    if (!settled.count(file.first) || settled.at(file.first) != file.second) {
                        ++tally.wrong;
                        ADD_FAILURE() << file.first << " after a second run";
                    }
                EXPECT_EQ(settled.size(), expected.size()) << "files left after a second run";
                EXPECT_EQ(LiveBlocks(), blocks) << "after a second run";
                if (fired == 0) break;
                ASSERT_LT(nth, SWEEP_LIMIT) << "the sweep did not end";
            }
            Report("pack", kind, persistent, tally);
            EXPECT_EQ(tally.wrong, 0);
        }
    }
}

}  // namespace
