// The update killed: the whole program on the headless backend, with real files and the
// Linux program's registry store, replaces a large installation in a child process that is
// killed with SIGKILL part-way, at chosen file operations and at random moments. After each
// kill no file of the installation is partial; the next start settles the run before the
// versions page and shows the installation whole at one version, its files and record
// agreeing; and a run after that completes.
//
// Prints its figures: kills, kills that landed mid-run (a journal was there), and where the
// others landed.
#include "engine/update.h"
#include "support/wizardrun.h"
#include "wizard/pages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char* const OldVersion = "Version 3.72 (ENG)";
const int SPREAD_KILLS = 30;  // at file operations spread evenly over the run
const int LAST_KILLS = 20;    // at each of its last file operations: the record and the tidying up
const int TIMED_KILLS = 30;   // at random moments of a child's life
const unsigned RANDOM_SEED = 9900;

// An installation whose executable is 24 MiB and every other file 256 KiB, old and new.
std::string Contents(int entry, bool fresh)
{
    const size_t size = entry == 0 ? (24u << 20) : (256u << 10) + static_cast<size_t>(entry) * 101;
    std::string bytes = std::string(fresh ? "new " : "old ") + FileTable[entry].name + "\n";
    bytes.reserve(size);
    uint32_t x = static_cast<uint32_t>(entry * 2654435761u + (fresh ? 17 : 3));
    while (bytes.size() < size) {
        x = x * 1664525u + 1013904223u;
        bytes += static_cast<char>(x >> 24);
    }
    return bytes;
}

std::string StoreValueFile(const std::string& store, const char* name)
{
    return store + "/Software/Brightfold Ltd/Kickvale 99-00/" + name;
}

class CrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProcess();
        store = dir.Path() + "/registry";
        game = dir.Path() + "/game";
        setenv("KVUPDATE_REGISTRY", store.c_str(), 1);
        ASSERT_TRUE(CopyBuiltFonts());
        for (int i = 0; i < FILE_COUNT; ++i) {
            oldFiles.push_back(Contents(i, false));
            newFiles.push_back(Contents(i, true));
            ASSERT_TRUE(WriteFileBytes(FileTable[i].name, newFiles[i]));
        }
        ASSERT_TRUE(PackFiles());
        for (int i = 0; i < FILE_COUNT; ++i) PlatDeleteFile(FileTable[i].name);
        ASSERT_EQ(system(("mkdir -p '" + game + "/data' '" + store + "/Software/Brightfold Ltd/Kickvale 99-00'").c_str()), 0);
    }
    void TearDown() override
    {
        unsetenv("KVUPDATE_REGISTRY");
        HeadlessReset();
    }

    // A new process of the program on this machine: the registry is the store on the disk.
    static void NewProcess()
    {
        ResetProcess();
        HeadlessUseRegistryStore(true);
    }

    // The old installation and its record.
    void Install()
    {
        for (int i = 0; i < FILE_COUNT; ++i) {
            const std::string target = Target(i);
            std::string bytes;
            if (!ReadFileBytes(target, &bytes) || bytes != oldFiles[i]) {
                ASSERT_TRUE(WriteFileBytes(target, oldFiles[i]));
            }
        }
        ASSERT_TRUE(WriteFileBytes(StoreValueFile(store, "Version"), RegText(OldVersion)));
        ASSERT_TRUE(WriteFileBytes(StoreValueFile(store, "Location"), RegText(game)));
    }

    std::string Target(int i) const { return game + FileTable[i].subfolder + FileTable[i].name; }

    std::string Record() const
    {
        std::string bytes;
        return ReadFileBytes(StoreValueFile(store, "Version"), &bytes) ? bytes : "(missing)";
    }

    // What a kill left: no file of the installation is partial, and the record is one of the
    // two versions. True when a run was under way (its journal is there).
    bool ExpectNothingPartial(const std::string& when)
    {
        for (int i = 0; i < FILE_COUNT; ++i) {
            std::string bytes;
            if (!ReadFileBytes(Target(i), &bytes)) continue;  // moved aside: the journal names it
            EXPECT_TRUE(bytes == oldFiles[i] || bytes == newFiles[i])
                << when << ": " << Target(i) << " holds " << bytes.size() << " bytes of neither version";
        }
        const std::string record = Record();
        EXPECT_TRUE(record == RegText(OldVersion) || record == RegText(UPDATE_VERSION)) << when << ": " << record;
        return FileExists(game + "/" JOURNAL_NAME);
    }

    // The installation whole at one version, its record saying which, nothing of a run left.
    // The version it is at.
    std::string ExpectWhole(const std::string& when)
    {
        const bool fresh = Record() == RegText(UPDATE_VERSION);
        for (int i = 0; i < FILE_COUNT; ++i) {
            std::string bytes;
            EXPECT_TRUE(ReadFileBytes(Target(i), &bytes) && bytes == (fresh ? newFiles[i] : oldFiles[i]))
                << when << ": " << Target(i) << (fresh ? " is not new, the record is" : " is not old, the record is");
        }
        for (const auto& file : Snapshot(game)) EXPECT_FALSE(OfTheRun(file.first)) << when << ": left " << file.first;
        EXPECT_FALSE(FileExists(PENDING_NAME)) << when;
        return fresh ? UPDATE_VERSION : OldVersion;
    }

    // The player's update: a language, Enter on the versions page, Finish.
    static PLAYER Updater()
    {
        PLAYER player;
        player.Click(PAGE_LANGUAGE, 1).Enter(PAGE_VERSIONS).Click(PAGE_COMPLETED, 4);
        return player;
    }

    // Runs the update in a child process that is killed: at file operation `operation` (the
    // child stops itself there and is killed stopped), or after `delay`. True when the kill
    // landed before the child ended by itself; a child that ends first is waited for.
    static bool RunAndKill(long operation, std::chrono::microseconds delay)
    {
        const pid_t child = fork();
        if (child < 0) return false;
        if (child == 0) {
            NewProcess();
            if (operation > 0) {
                static long stopAt;
                stopAt = operation;
                HeadlessFailNth(HEADLESS_FILE_OPERATIONS, 0, false);
                HeadlessSetFaultHook([](unsigned, long number, void*) {
                    if (number == stopAt) raise(SIGSTOP);
                }, nullptr);
            }
            Updater().Run();
            _exit(0);
        }
        int status = 0;
        if (operation > 0) {
            if (waitpid(child, &status, WUNTRACED) != child) return false;
            if (!WIFSTOPPED(status)) return false;  // it ended before that operation
        } else {
            // Waits for the delay or the child's end, whichever comes first.
            const auto until = std::chrono::steady_clock::now() + delay;
            while (std::chrono::steady_clock::now() < until) {
                const pid_t ended = waitpid(child, &status, WNOHANG);
                if (ended == child) return false;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        kill(child, SIGKILL);
        if (waitpid(child, &status, 0) != child) return false;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    TEMPDIR dir;
    std::string store, game;
    std::vector<std::string> oldFiles, newFiles;
};

TEST_F(CrashTest, AKilledRunIsSettledAtTheNextStartAndTheRunAfterCompletes)
{
    // A run without a kill, its file operations counted, and a child's whole life timed,
    // give the ranges the kills are spread over.
    Install();
    NewProcess();
    HeadlessFailNth(HEADLESS_FILE_OPERATIONS, 0, false);
    PLAYER counted = Updater();
    ASSERT_EQ(counted.Run(), 0);
    const long operations = HeadlessFaultSites();
    ASSERT_TRUE(counted.Finished());
    ASSERT_EQ(ExpectWhole("a run without a kill"), UPDATE_VERSION);
    ASSERT_GT(operations, SPREAD_KILLS + LAST_KILLS);
    Install();
    const auto began = std::chrono::steady_clock::now();
    ASSERT_FALSE(RunAndKill(0, std::chrono::seconds(30))) << "a child's whole run takes more than 30 s";
    const auto life = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);

    std::mt19937 random(RANDOM_SEED);
    int kills = 0, midRun = 0, timedKills = 0, timedMidRun = 0, atNewVersion = 0;
    for (int k = 0; k < SPREAD_KILLS + LAST_KILLS + TIMED_KILLS; ++k) {
        const bool determined = k < SPREAD_KILLS + LAST_KILLS;
        const long operation = !determined        ? 0
                               : k < SPREAD_KILLS ? 1 + (operations - 1) * k / (SPREAD_KILLS - 1)
                                                  : operations - (k - SPREAD_KILLS);
        const auto delay = std::chrono::microseconds(determined ? 0 : random() % (life.count() + 1));
        const std::string when = determined ? "killed at file operation " + std::to_string(operation) + " of " +
                                                  std::to_string(operations)
                                            : "killed after " + std::to_string(delay.count()) + " us";
        SCOPED_TRACE(when);
        Install();
        if (!RunAndKill(operation, delay)) continue;  // it ended first: no kill to count
        ++kills;
        timedKills += determined ? 0 : 1;
        if (ExpectNothingPartial(when)) {
            ++midRun;
            timedMidRun += determined ? 0 : 1;
        }

        // The next start: settled before the versions page, which shows the version it is at.
        NewProcess();
        std::string atVersions, shown;
        PLAYER next;
        next.Click(PAGE_LANGUAGE, 1)
            .When(PLAYER::OnPage(PAGE_VERSIONS),
                  [&](WIZARD& w) {
                      atVersions = ExpectWhole(when + ", at the next start's versions page");
                      shown = w.installedVersion;
                  })
            .Click(PAGE_VERSIONS, 0);
        EXPECT_EQ(next.Run(), 0);
        EXPECT_TRUE(next.Finished()) << "stopped at step " << next.done;
        EXPECT_EQ(shown, atVersions);
        if (atVersions == UPDATE_VERSION) ++atNewVersion;

        // And a run after that completes.
        NewProcess();
        PLAYER again = Updater();
        EXPECT_EQ(again.Run(), 0);
        EXPECT_TRUE(again.Finished()) << "the run after stopped at step " << again.done;
        EXPECT_EQ(ExpectWhole(when + ", after the next run"), UPDATE_VERSION);
        if (HasFailure()) break;
    }
    printf("[  crash   ] %ld file operations in a run, a child's life %lld ms; %d kills (%d at random moments), "
           "%d mid-run (%d of them at random moments), %d found at the new version by the next start\n",
           operations, static_cast<long long>(life.count() / 1000), kills, timedKills, midRun, timedMidRun,
           atNewVersion);
    fflush(stdout);
    EXPECT_GE(midRun, SPREAD_KILLS / 2 + LAST_KILLS) << "too few kills landed while the run was under way";
}

}  // namespace
