// Faults by counting, as a disk, a registry or the memory may fail at any moment: a whole
// run of the program is repeated with its first, second, third ... allocation, file open,
// read, write, flush, close, move, delete or registry operation failing, once or from then
// on, until a run meets no fault. After each run, and after a second start with no faults,
// the installation holds either all of its old files or all of the new ones, the record
// says which, nothing of the run is left beside them, and every block is released again.
//
// Each sweep prints its figures: runs, faults fired, files found wrong.
#include "app/memory.h"
#include "engine/update.h"
#include "support/wizardrun.h"
#include "wizard/pages.h"

#include <gtest/gtest.h>

#include <cstdio>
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
};

void Report(const char* run, const FAULTKIND& kind, bool persistent, const TALLY& tally)
{
    printf("[  faults  ] %s, %s %s: %ld runs, %ld faults fired, %ld files found wrong\n", run, kind.name,
           persistent ? "from the nth on" : "once", tally.runs, tally.fired, tally.wrong);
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
    FILESET folder = Snapshot(sample.Path());
    for (auto it = folder.begin(); it != folder.end();) it = it->first.compare(0, 5, "game/") == 0 ? folder.erase(it) : ++it;
    // The name of a journal may stay until the next start, which settles what it names.
    if (!settled) folder.erase(PENDING_NAME);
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

TEST_F(FaultsTest, EveryFaultOfAnInstallRunLeavesOneWholeVersion)
{
    for (const FAULTKIND& kind : FaultKinds) {
        for (bool persistent : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (persistent ? ", from the nth on" : ", once"));
            TALLY tally;
            ResetProcess();
            SAMPLEFOLDER sample;
            ASSERT_TRUE(sample.Standard());
            const FILESET oldGame = Snapshot(sample.At("game"));
            FILESET oldFolder = Snapshot(sample.Path());
            for (const auto& file : oldGame) oldFolder.erase("game/" + file.first);
            for (long nth = 1; nth <= SWEEP_LIMIT; ++nth) {
                SCOPED_TRACE("fault at operation " + std::to_string(nth));
                // The same folder for every run: the installation and its record as they were.
                NewProcess();
                ASSERT_TRUE(RestoreFolder(sample, oldGame, oldFolder));
                SAMPLEFOLDER::Record(OldVersion, sample.At("game"));
                const long blocks = LiveBlocks();

                HeadlessFailNth(kind.kinds, nth, persistent);
                InstallPlayer().Run();
                const long fired = HeadlessFaultsFired();
                HeadlessFailNth(0, 0, false);
                ++tally.runs;
                tally.fired += fired;
                tally.wrong += CheckInstallation(sample, oldGame, oldFolder, false, "after the run");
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
            Report("install", kind, persistent, tally);
            EXPECT_EQ(tally.wrong, 0);
            EXPECT_GT(tally.fired, 0) << "no fault of this kind was met";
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
