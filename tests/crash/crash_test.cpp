// The update killed: the whole program on the headless backend, with real files and the
// Linux program's registry store, replaces a large installation in a child process that is
// killed with SIGKILL part-way, at chosen file operations and at random moments. The child
// runs the update as a player does, in the wizard, or as an administrator does, with
// -silent. After each kill no file of the installation is partial; the next start settles
// the run: the wizard's before its versions page, which shows the installation whole at one
// version, its files and record agreeing, and -silent's before it reports the installation it
// found; and a run after that completes.
//
// Prints its figures for each way of running: kills, kills that landed mid-run (a journal was
// there), and where the others landed.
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

// A way of running the update in the child that is killed.
struct RUNNER {
    const char* name;
    const char* commandLine;  // "" for the wizard
    // Every other kill's next start is this runner too instead of the wizard (which always
    // settles at least half of them, so that its versions page checks the settled state).
    bool alsoNextStart;
};
const RUNNER Runners[] = {
    {"wizard", "", false},
    {"silent", "-silent", true},
};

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

class CrashTest : public ::testing::TestWithParam<RUNNER> {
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
        for (int i = 0; i < FILE_COUNT; ++i) std::remove(FileTable[i].name);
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
        std::string pointer;
        EXPECT_TRUE(!ReadFileBytes(store + "/Software/kvupdate/Journal", &pointer) || pointer == std::string(1, '\0'))
            << when << ": the registry still names a journal in " << pointer;
        return fresh ? UPDATE_VERSION : OldVersion;
    }

    // The player's update: a language, Enter on the versions page, Finish.
    static PLAYER Updater()
    {
        PLAYER player;
        player.Click(PAGE_LANGUAGE, 1).Enter(PAGE_VERSIONS).Click(PAGE_COMPLETED, 4);
        return player;
    }

    // The update as runner runs it: the player's clicks in the wizard, or a command line
    // that needs none.
    static PLAYER Update(const RUNNER& runner)
    {
        if (!*runner.commandLine) return Updater();
        PLAYER player;
        player.commandLine = runner.commandLine;
        return player;
    }

    // The version a -silent run reported finding, "" when it reported none.
    static std::string FoundBySilent()
    {
        const std::string found = "installation found: ", version = ", installed version \"";
        for (const std::string& line : HeadlessReportLines()) {
            if (line.rfind(found, 0) != 0) continue;
            const size_t at = line.find(version);
            if (at == std::string::npos || line.back() != '"') return "";
            return line.substr(at + version.size(), line.size() - at - version.size() - 1);
        }
        return "";
    }

    // Runs the update in a child process that is killed: at file operation `operation` (the
    // child stops itself there and is killed stopped), or after `delay`. True when the kill
    // landed before the child ended by itself; a child that ends first is waited for.
    static bool RunAndKill(const RUNNER& runner, long operation, std::chrono::microseconds delay)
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
            Update(runner).Run();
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

TEST_P(CrashTest, AKilledRunIsSettledAtTheNextStartAndTheRunAfterCompletes)
{
    const RUNNER& runner = GetParam();
    // A run without a kill, its file operations counted, and a child's whole life timed,
    // give the ranges the kills are spread over.
    Install();
    NewProcess();
    HeadlessFailNth(HEADLESS_FILE_OPERATIONS, 0, false);
    PLAYER counted = Update(runner);
    ASSERT_EQ(counted.Run(), 0);
    const long operations = HeadlessFaultSites();
    ASSERT_TRUE(counted.Finished());
    ASSERT_EQ(ExpectWhole("a run without a kill"), UPDATE_VERSION);
    ASSERT_GT(operations, SPREAD_KILLS + LAST_KILLS);
    Install();
    const auto began = std::chrono::steady_clock::now();
    ASSERT_FALSE(RunAndKill(runner, 0, std::chrono::seconds(30))) << "a child's whole run takes more than 30 s";
    const auto life = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);

    std::mt19937 random(RANDOM_SEED);
    int kills = 0, midRun = 0, timedKills = 0, timedMidRun = 0, atNewVersion = 0, settledBySelf = 0;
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
        if (!RunAndKill(runner, operation, delay)) continue;  // it ended first: no kill to count
        ++kills;
        timedKills += determined ? 0 : 1;
        if (ExpectNothingPartial(when)) {
            ++midRun;
            timedMidRun += determined ? 0 : 1;
        }

        // Settling goes by the record: a run whose new version was recorded is kept, any other
        // put back. So the next start finds the version the kill left in the record.
        const std::string recorded = Record();
        std::string found;
        if (runner.alsoNextStart && k % 2 == 1) {
            // The next start is the runner's own: it settles the run, says so by reporting the
            // installation at one of the two versions without a warning, and updates it.
            ++settledBySelf;
            NewProcess();
            PLAYER next = Update(runner);
            EXPECT_EQ(next.Run(), 0) << "the next start";
            found = FoundBySilent();
            EXPECT_TRUE(found == OldVersion || found == UPDATE_VERSION) << "the next start found \"" << found << "\"";
            for (const std::string& line : HeadlessReportLines())
                EXPECT_EQ(line.find("warning"), std::string::npos) << "the next start: " << line;
            EXPECT_EQ(ExpectWhole(when + ", after the next start"), UPDATE_VERSION);
        } else {
            // The next start: settled before the versions page, which shows the version it is at.
            NewProcess();
            std::string shown;
            PLAYER next;
            next.Click(PAGE_LANGUAGE, 1)
                .When(PLAYER::OnPage(PAGE_VERSIONS),
                      [&](WIZARD& w) {
                          found = ExpectWhole(when + ", at the next start's versions page");
                          shown = w.installedVersion;
                      })
                .Click(PAGE_VERSIONS, 0);
            EXPECT_EQ(next.Run(), 0);
            EXPECT_TRUE(next.Finished()) << "stopped at step " << next.done;
            EXPECT_EQ(shown, found);
        }
        EXPECT_EQ(RegText(found), recorded) << "the next start went against the record the kill left";
        if (found == UPDATE_VERSION) ++atNewVersion;

        // And a run after that completes.
        NewProcess();
        PLAYER again = Update(runner);
        EXPECT_EQ(again.Run(), 0);
        EXPECT_TRUE(again.Finished()) << "the run after stopped at step " << again.done;
        EXPECT_EQ(ExpectWhole(when + ", after the next run"), UPDATE_VERSION);
        if (HasFailure()) break;
    }
    printf("[  crash   ] %s: %ld file operations in a run, a child's life %lld ms; %d kills (%d at random moments), "
           "%d mid-run (%d of them at random moments), %d found at the new version by the next start; "
           "next starts: %d by the wizard, %d by the runner's command line\n",
           runner.name, operations, static_cast<long long>(life.count() / 1000), kills, timedKills, midRun,
           timedMidRun, atNewVersion, kills - settledBySelf, settledBySelf);
    fflush(stdout);
    EXPECT_GE(midRun, SPREAD_KILLS / 2 + LAST_KILLS) << "too few kills landed while the run was under way";
}

INSTANTIATE_TEST_SUITE_P(Runners, CrashTest, ::testing::ValuesIn(Runners),
                         [](const ::testing::TestParamInfo<RUNNER>& info) { return std::string(info.param.name); });

}  // namespace
