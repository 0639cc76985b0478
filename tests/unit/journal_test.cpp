// Journals this program did not write, and two runs at once. Each case is run the way an
// administrator's script runs it (-silent) and the way a player does (the wizard), and ends
// with nothing outside the installation touched: a neighbouring folder holding files with the
// installation's names and the names a run gives its own, which settling a journal there
// would put back, delete or move, is byte for byte, mode for mode and link for link as it was.
#include "app/admin.h"
#include "engine/update.h"
#include "support/tree.h"
#include "wizard/pages.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

typedef std::vector<int> PAGES;
const char* const OldVersion = "Version 3.72 (ENG)";

// ---- What is on the disk ----------------------------------------------------------------


// The neighbouring folder. Its kv9900.exe has a kept copy beside it that an undoing would put
// back, data/euro.cfg one that a journal saying "0" would delete, eng.lng a kept and a
// temporary copy; secret.txt is what a step out of the installation would reach.
bool MakeVictim(const std::string& victim)
{
    if (mkdir(victim.c_str(), 0755) != 0 || mkdir((victim + "/data").c_str(), 0700) != 0) return false;
    const struct {
        const char* name;
        mode_t mode;
    } files[] = {
        {"kv9900.exe", 0755},          {"kv9900.exe.kvold", 0644}, {"secret.txt", 0400},
        {"changes.txt", 0444},         {"data/euro.cfg", 0600},    {"data/eng.lng", 0640},
        {"data/eng.lng.kvold", 0640},  {"data/eng.lng.kvnew", 0600},
    };
    for (const auto& file : files) {
        const std::string path = victim + "/" + file.name;
        if (!WriteFileBytes(path, std::string("the victim's own ") + file.name) || chmod(path.c_str(), file.mode) != 0)
            return false;
    }
    // Links inside the temporary folder only: it is removed without following them.
    return symlink("secret.txt", (victim + "/link").c_str()) == 0 &&
           symlink("..", (victim + "/data/up").c_str()) == 0;
}

// ---- Starts of the program ----------------------------------------------------------------

// The program started again on the same machine: a new process, the registry kept.
void NextStart()
{
    const std::pair<const char*, const char*> values[] = {
        {KV_RECORD_KEY, "Version"}, {KV_RECORD_KEY, "Location"}, {UPDATER_KEY_PATH, "Journal"}};
    std::map<std::pair<std::string, std::string>, std::string> kept;
    for (const auto& value : values) {
        std::string bytes;
        if (HeadlessRegGet(value.first, value.second, &bytes)) kept[value] = bytes;
    }
    ResetProcess();
    for (const auto& value : kept) HeadlessRegPut(value.first.first.c_str(), value.first.second.c_str(), value.second);
}


enum ENDING { COMPLETED, REFUSED, NOT_FOUND };

// One start of the program the way given, played to the end it is expected to reach and
// checked against it: the exit status of a silent run, the pages of the wizard (whose script
// follows that end's pages, so that another end shows as pages not met). atVersions is called
// on the wizard's versions page. Returns the report lines of a silent run.
std::vector<std::string> Play(const WAY& way, ENDING ending, std::function<void(WIZARD&)> atVersions = nullptr)
{
    if (way.silent) {
        static const int Status[] = {EXIT_DONE, EXIT_WRITE_FAILED, EXIT_NOT_FOUND};
        EXPECT_EQ(RunProgram(nullptr, "-silent"), Status[ending]) << Joined(HeadlessReportLines());
        return HeadlessReportLines();
    }
    PLAYER player;
    player.Click(PAGE_LANGUAGE, 1);
    PAGES pages;
    switch (ending) {
    case COMPLETED:
        if (atVersions) player.When(PLAYER::OnPage(PAGE_VERSIONS), atVersions);
        player.Enter(PAGE_VERSIONS).Click(PAGE_COMPLETED, 4);  // Finish
        pages = {PAGE_LANGUAGE, PAGE_VERSIONS, PAGE_INSTALLING, PAGE_COMPLETED};
        break;
    case REFUSED:
        player.Click(PAGE_WRITE_FAILED, 4);  // Exit
        pages = {PAGE_LANGUAGE, PAGE_WRITE_FAILED};
        break;
    case NOT_FOUND:
        player.Enter(PAGE_NOT_FOUND);  // Exit
        pages = {PAGE_LANGUAGE, PAGE_NOT_FOUND};
        break;
    }
    EXPECT_EQ(player.Run(), 0);
    EXPECT_TRUE(player.Finished()) << "script stopped at step " << player.done;
    EXPECT_EQ(player.pages, pages);
    return {};
}

// One start of the program the way given, played to whatever end it reaches: the wizard gets
// a language and Enter on the versions page, and is closed on the first page after those.
void PlayToAnyEnd(const WAY& way)
{
    if (way.silent) {
        RunProgram(nullptr, "-silent");
        return;
    }
    bool entered = false, closed = false;
    PLAYER player;
    player.Click(PAGE_LANGUAGE, 1);
    player.watch = [&](WIZARD& w) {
        if (w.shownPage < 0 || closed || w.page == PAGE_LANGUAGE || w.page == PAGE_INSTALLING) return;
        if (w.page != PAGE_VERSIONS) {
            closed = true;
            HeadlessPost(WM_CLOSE);
        } else if (!entered) {
            entered = true;
            HeadlessKey(VK_RETURN, '\r');
        }
    };
    EXPECT_EQ(player.Run(), 0);
    EXPECT_FALSE(player.capped);
}

// A journal's text from its lines, "{G}" standing for the installation and "{V}" for the
// neighbouring folder; every line ends with '\n'.
std::string Fill(std::string text, const std::string& game, const std::string& victim)
{
    for (const auto& place : {std::make_pair(std::string("{G}"), game), std::make_pair(std::string("{V}"), victim)})
        for (size_t at; (at = text.find(place.first)) != std::string::npos;)
            text.replace(at, place.first.size(), place.second);
    return text;
}

std::string JournalText(const std::vector<std::string>& lines, const std::string& game, const std::string& victim)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return Fill(text, game, victim);
}

const std::string Header = "kvupdate journal", AtGame = "location\t{G}", AtVictim = "location\t{V}",
                  OldVersionLine = std::string("version\t") + OldVersion;

// A journal planted where a run would look for one, and what its refusal says.
struct PLANTED {
    const char* name;
    std::vector<std::string> lines;
    int line;               // the line refused; 0: any
    const char* shown;      // that line as the report shows it
    bool inVictim = false;  // planted in the neighbouring folder, which the program's key names
};

class JournalTest : public NeighbourTest {
protected:
    void Prepare(SAMPLEFOLDER& sample)
    {
        NeighbourTest::Prepare(sample);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(MakeVictim(victim));
    }

    void ExpectRefused(const WAY& way, const PLANTED& planted);
};

// ---- Journals that are not this program's -------------------------------------------------

// The journal's old name, "update.kvpending" beside the package, is read by no run: one
// planted there, naming a journal in the neighbouring folder, is never followed.
TEST_F(JournalTest, APointerBesideThePackageIsNeverFollowed)
{
    struct CASE {
        const char* name;
        bool absolute;                   // the pointer names the journal by its absolute path
        std::vector<std::string> lines;  // the planted journal in the neighbouring folder
    };
    const CASE cases[] = {
        {"by a relative name, to undo a run there", false,
         {Header, AtVictim, OldVersionLine, "step\t/kv9900.exe\t1", "step\t/data/euro.cfg\t0",
          "step\t/data/eng.lng\t1"}},
        {"by an absolute name, to undo a run there", true,
         {Header, AtVictim, OldVersionLine, "step\t/kv9900.exe\t1", "step\t/data/euro.cfg\t0",
          "step\t/data/eng.lng\t1"}},
        {"to finish a run there that was committed", true,
         {Header, AtVictim, OldVersionLine, "step\t/kv9900.exe\t1", "step\t/data/eng.lng\t1", "recording",
          "committed"}},
        {"to undo a run in the installation that never was", true,
         {Header, AtGame, OldVersionLine, "step\t/kv9900.exe\t0", "step\t/data/euro.cfg\t0"}},
    };
    for (const WAY& way : Ways) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ", a pointer " + c.name);
            ResetProcess();
            SAMPLEFOLDER sample;
            Prepare(sample);
            const std::string journal = victim + "/" JOURNAL_NAME;
            ASSERT_TRUE(WriteFileBytes(journal, JournalText(c.lines, game, victim)));
            ASSERT_TRUE(WriteFileBytes("update.kvpending", c.absolute ? journal : "victim/" JOURNAL_NAME));
            const FILESET outside = Tree(sample.Path(), "game");

            Play(way, COMPLETED);
            ExpectUpdated(sample);
            EXPECT_EQ(Differences(Tree(sample.Path(), "game"), outside), None)
                << "the neighbouring folder, the planted journal and the pointer as they were";
        }
    }
}

// A journal in the installation that this program did not write is refused whole: the run
// stops before anything is touched and the journal stays. Once an administrator removed it,
// a run goes through.
void JournalTest::ExpectRefused(const WAY& way, const PLANTED& c)
{
    SCOPED_TRACE(std::string(way.name) + ", " + c.name);
    ResetProcess();
    SAMPLEFOLDER sample;
    Prepare(sample);
    const std::string folder = c.inVictim ? victim : game, journal = folder + "/" JOURNAL_NAME;
    ASSERT_TRUE(WriteFileBytes(journal, JournalText(c.lines, game, victim)));
    if (c.inVictim) HeadlessRegPut(UPDATER_KEY_PATH, "Journal", RegText(victim));
    const FILESET before = Tree(sample.Path());

    const std::vector<std::string> report = Play(way, REFUSED);
    EXPECT_EQ(Differences(Tree(sample.Path()), before), None) << "nothing touched, the journal kept";
    EXPECT_EQ(RecordValue("Version"), RegText(OldVersion));
    EXPECT_EQ(JournalPointer(), c.inVictim ? RegText(victim) : "");
    EXPECT_TRUE(HeadlessShellRequests().empty());
    if (way.silent) {
        const std::string refused = "refused before anything was touched: the journal " + journal +
                                    " is not one this program wrote (line " +
                                    (c.line ? std::to_string(c.line) + ": \"" + Fill(c.shown, game, victim) + "\")"
                                            : "");
        bool named = false;
        for (const std::string& line : report)
            named = named || (c.line ? line == refused : line.rfind(refused, 0) == 0);
        EXPECT_TRUE(named) << refused << "\nin:\n" << Joined(report);
        const std::string remedy =
            "nothing was changed; an administrator who has looked at it removes " + journal + " to go on";
        EXPECT_TRUE(Reported(report, remedy)) << remedy << "\nin:\n" << Joined(report);
    }

    ASSERT_EQ(std::remove(journal.c_str()), 0);
    const FILESET outside = Tree(sample.Path(), "game");
    NextStart();
    Play(way, COMPLETED);
    ExpectUpdated(sample);
    EXPECT_EQ(Differences(Tree(sample.Path(), "game"), outside), None);
}

TEST_F(JournalTest, AJournalThisProgramDidNotWriteIsRefusedWithNothingTouched)
{
    const PLANTED cases[] = {
        {"its location names another folder",
         {Header, AtVictim, OldVersionLine, "step\t/kv9900.exe\t1", "step\t/data/euro.cfg\t0"}, 2, "location {V}"},
        {"its location names another folder, its run committed",
         {Header, AtVictim, OldVersionLine, "step\t/kv9900.exe\t1", "step\t/data/eng.lng\t1", "recording",
          "committed"},
         2, "location {V}"},
        {"the key names a folder whose journal names the installation",
         {Header, AtGame, OldVersionLine, "step\t/kv9900.exe\t0", "step\t/data/euro.cfg\t0"}, 2, "location {G}", true},
        {"a step out of the installation",
         {Header, AtGame, OldVersionLine, "step\t/kv9900.exe\t1", "step\t/../victim/secret.txt\t0"}, 5,
         "step /../victim/secret.txt 0"},
        {"a step out through the data folder",
         {Header, AtGame, OldVersionLine, "step\t/data/../../victim/data/euro.cfg\t0"}, 4,
         "step /data/../../victim/data/euro.cfg 0"},
        {"an absolute step", {Header, AtGame, OldVersionLine, "step\t{V}/secret.txt\t0"}, 4, "step {V}/secret.txt 0"},
        {"an absolute step ending in an entry's name", {Header, AtGame, OldVersionLine, "step\t{V}/kv9900.exe\t1"}, 4,
         "step {V}/kv9900.exe 1"},
        {"a step without its leading separator", {Header, AtGame, OldVersionLine, "step\tdata/euro.cfg\t0"}, 4,
         "step data/euro.cfg 0"},
        {"a step with Windows separators", {Header, AtGame, OldVersionLine, "step\t\\data\\euro.cfg\t0"}, 4,
         "step \\data\\euro.cfg 0"},
        {"a step in other letters' case", {Header, AtGame, OldVersionLine, "step\t/DATA/EURO.CFG\t0"}, 4,
         "step /DATA/EURO.CFG 0"},
        {"an entry named twice",
         {Header, AtGame, OldVersionLine, "step\t/kv9900.exe\t1", "step\t/data/euro.cfg\t1", "step\t/kv9900.exe\t0"},
         6, "step /kv9900.exe 0"},
        {"a readme line naming a file outside",
         {Header, AtGame, OldVersionLine, "step\t/changes.txt\t1", "readme\t/changes.txt\t../victim/secret.txt"}, 5,
         "readme /changes.txt ../victim/secret.txt"},
        {"a step after the commit",
         {Header, AtGame, OldVersionLine, "step\t/kv9900.exe\t1", "recording", "committed", "step\t/data/euro.cfg\t0"},
         7, "step /data/euro.cfg 0"},
        {"a flag other than 0 or 1", {Header, AtGame, OldVersionLine, "step\t/kv9900.exe\t2"}, 4, "step /kv9900.exe 2"},
        {"a line no run writes", {Header, AtGame, OldVersionLine, "delete\t{V}/secret.txt"}, 4,
         "delete {V}/secret.txt"},
        {"an empty line", {Header, AtGame, OldVersionLine, "", "step\t/kv9900.exe\t1"}, 4, ""},
        {"a Windows line end", {Header, AtGame, OldVersionLine, "step\t/kv9900.exe\t1\r"}, 4, "step /kv9900.exe 1?"},
        {"another header", {"kvupdate journal 2", AtGame, OldVersionLine}, 1, "kvupdate journal 2"},
        {"a version escaped as no run escapes it", {Header, AtGame, "version\tVersion 3.72 %28ENG)"}, 3,
         "version Version 3.72 %28ENG)"},
    };
    for (const WAY& way : Ways)
        for (const PLANTED& c : cases) ExpectRefused(way, c);
}

// A journal no run could have written as a whole, not only line by line, is refused by name
// too, never taken for one that cannot be read for a moment.
TEST_F(JournalTest, AJournalThatIsNotTextOrTooLargeIsRefusedByName)
{
    const PLANTED cases[] = {
        {"a zero byte inside a step",
         {Header, AtGame, OldVersionLine, std::string("step\t/kv9900.exe") + '\0' + "\t1"}, 0, nullptr},
        {"a line of 70000 bytes", {Header, AtGame, OldVersionLine, std::string(70000, 'x')}, 0, nullptr},
    };
    for (const WAY& way : Ways)
        for (const PLANTED& c : cases) ExpectRefused(way, c);
}

// ---- Journals this program wrote ----------------------------------------------------------

// A run cut short while it wrote a line: that line was never acted on and is dropped, and the
// rest of the journal is settled as usual, the installation whole at its old version before
// anything else is done. Then the update goes through.
TEST_F(JournalTest, ALastLineCutShortIsDroppedAndTheRunSettled)
{
    struct CASE {
        const char* name;
        const char* version;  // the record's, written escaped into the journal
        const char* tail;     // what the crash left of the last line, without its line end
    };
    const CASE cases[] = {
        {"a step cut inside its name", OldVersion, "step\t/data/eng.l"},
        {"a whole step without its line end", OldVersion, "step\t/data/events_ita.cfg\t1"},
        {"a line no run writes, without its line end", OldVersion, "\x01\xff garbage"},
        {"the version holding a tab and a line break", "Version 3.72\t(ENG)\nx", "step\t/data/eng.l"},
        {"the version holding a per cent sign", "Version 3.72 (ENG) 100%", "step\t/data/eng.l"},
    };
    for (const WAY& way : Ways) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ", " + c.name);
            ResetProcess();
            SAMPLEFOLDER sample;
            Prepare(sample);
            SAMPLEFOLDER::Record(c.version, game);
            const FILESET before = Snapshot(game), outside = Tree(sample.Path(), "game");

            UPDATE update{};
            ASSERT_EQ(StartUpdate(&update, game.c_str(), c.version, 0, true), UPDATE_DONE);
            for (int i = 0; i < 5; ++i) ASSERT_EQ(StepUpdate(&update), UPDATE_DONE) << "the checks and four files";
            FILE* journal = fopen(UpdateJournal(&update), "ab");
            ASSERT_NE(journal, nullptr);
            fputs(c.tail, journal);
            fclose(journal);
            PlatCloseFile(update.run.file);  // the process is gone, and its handles with it
            ReleasePackage(&update.run.package);
            update = UPDATE{};
            NextStart();

            if (way.silent) {
                // Stopped right after the checks, the settled installation is seen as it was.
                HeadlessInterruptAt(1);
                EXPECT_EQ(RunProgram(nullptr, "-silent"), EXIT_INTERRUPTED) << Joined(HeadlessReportLines());
                EXPECT_EQ(Differences(Snapshot(game), before), None);
                EXPECT_EQ(JournalPointer(), "");
                NextStart();
                Play(way, COMPLETED);
            } else {
                FILESET atVersions;
                std::string shown;
                Play(way, COMPLETED, [&](WIZARD& w) {
                    atVersions = Snapshot(game);
                    shown = w.installedVersion;
                });
                EXPECT_EQ(Differences(atVersions, before), None) << "settled before the versions page";
                EXPECT_EQ(shown, c.version);
            }
            ExpectUpdated(sample);
            EXPECT_EQ(Differences(Tree(sample.Path(), "game"), outside), None);
        }
    }
}

// A kept copy that no run of this journal made, an installed file's "<file>.kvold" left from
// long ago, is not the run's to put back: whatever the run does, the installation ends whole
// at the version the record names.
TEST_F(JournalTest, AKeptCopyTheRunDidNotMakeIsNeverPutBack)
{
    const char* const stale[] = {"data/eng.lng.kvold", "kv9900.exe.kvold", "changes.txt.kvold"};
    for (const WAY& way : Ways) {
        for (const char* name : stale) {
            SCOPED_TRACE(std::string(way.name) + ", " + name);
            ResetProcess();
            SAMPLEFOLDER sample;
            Prepare(sample);
            const FILESET old = Snapshot(game);
            ASSERT_TRUE(WriteFileBytes(game + "/" + name, "a copy from long ago"));

            PlayToAnyEnd(way);
            const bool fresh = RecordValue("Version") == RegText(UPDATE_VERSION);
            EXPECT_EQ(Differences(WithoutRunFiles(Snapshot(game)), fresh ? sample.update : old), None)
                << "the record names the " << (fresh ? "new" : "old") << " version\n"
                << Joined(HeadlessReportLines());
        }
    }
}

// The record's version is the installed game's text, whatever bytes it holds: the journal
// carries it escaped, and the run that wrote it settles it at its commit.
TEST_F(JournalTest, AVersionWithControlBytesGoesThroughTheJournal)
{
    const char* const versions[] = {
        "Version 3.72\t(ENG)\nx",
        "Version 3.72 (ENG)\r\n",
        "Version 3.72 (ENG) 100%",
        "Version 3.72 %0A(ENG)",
        "\x1fVersion 3.72 (ENG)",
    };
    for (const WAY& way : Ways) {
        for (const char* version : versions) {
            SCOPED_TRACE(std::string(way.name) + ", version \"" + version + "\"");
            ResetProcess();
            SAMPLEFOLDER sample;
            Prepare(sample);
            SAMPLEFOLDER::Record(version, game);
            const FILESET outside = Tree(sample.Path(), "game");

            Play(way, COMPLETED);
            ExpectUpdated(sample);
            EXPECT_EQ(Differences(Tree(sample.Path(), "game"), outside), None);
        }
    }
}

// No folder name holds a byte below 32: a record naming one names no installation, even when
// such a folder holds the game and a journal.
TEST_F(JournalTest, ALocationWithAControlByteIsNoInstallation)
{
    struct CASE {
        const char* name;
        const char* folder;
        bool journal;  // one planted there that would delete the game's executable
    };
    const CASE cases[] = {
        {"a tab", "game\tcopy", false},
        {"a line break", "game\ncopy", false},
        {"a byte 1", "game\x01", false},
        {"a byte 31", "\x1fgame", false},
        {"a line break, a journal there", "game\n", true},
    };
    for (const WAY& way : Ways) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ", " + c.name);
            ResetProcess();
            SAMPLEFOLDER sample;
            Prepare(sample);
            const std::string folder = sample.At(c.folder);
            ASSERT_TRUE(sample.MakeInstallation(folder));
            if (c.journal) {
                const std::vector<std::string> lines = {Header, "location\t" + folder, OldVersionLine,
                                                        "step\t/kv9900.exe\t0"};
                ASSERT_TRUE(WriteFileBytes(folder + "/" JOURNAL_NAME, JournalText(lines, game, victim)));
            }
            SAMPLEFOLDER::Record(OldVersion, folder);
            const FILESET before = Tree(sample.Path());

            Play(way, NOT_FOUND);
            EXPECT_EQ(Differences(Tree(sample.Path()), before), None) << "nothing touched";
            EXPECT_EQ(RecordValue("Version"), RegText(OldVersion));
            EXPECT_EQ(JournalPointer(), "");
        }
    }
}

// Anyone who can write the installation can put a link where its data folder was: neither a
// journal planted there nor the run itself may reach the folder the link names.
TEST_F(JournalTest, NothingOutsideIsReachedThroughALinkedDataFolder)
{
    struct CASE {
        const char* name;
        bool journal;  // one planted in the installation, undoing a run through the link
    };
    const CASE cases[] = {{"a journal planted beside the link", true}, {"no journal", false}};
    for (const WAY& way : Ways) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ", " + c.name);
            ResetProcess();
            SAMPLEFOLDER sample;
            Prepare(sample);
            ASSERT_EQ(system(("rm -r '" + game + "/data'").c_str()), 0);
            ASSERT_EQ(symlink((victim + "/data").c_str(), (game + "/data").c_str()), 0);
            if (c.journal) {
                ASSERT_TRUE(WriteFileBytes(
                    game + "/" JOURNAL_NAME,
                    JournalText({Header, AtGame, OldVersionLine, "step\t/data/euro.cfg\t0", "step\t/data/eng.lng\t1"},
                                game, victim)));
            }
            const FILESET outside = Tree(sample.Path(), "game");

            PlayToAnyEnd(way);
            EXPECT_EQ(Differences(Tree(sample.Path(), "game"), outside), None) << Joined(HeadlessReportLines());
        }
    }
}

// A link at the journal's name, to a file the user could not read, or to a journal that
// would pass every check: it is refused as it stands, never opened, and what it names is
// neither shown in the report nor touched.
TEST_F(JournalTest, ALinkAtTheJournalsNameIsRefusedUnread)
{
    for (const WAY& way : Ways) {
        SCOPED_TRACE(way.name);
        ResetProcess();
        SAMPLEFOLDER sample;
        Prepare(sample);
        const std::string journal = game + "/" JOURNAL_NAME;
        ASSERT_EQ(symlink((victim + "/secret.txt").c_str(), journal.c_str()), 0);
        std::string secret;
        ASSERT_TRUE(ReadFileBytes(victim + "/secret.txt", &secret));
        const FILESET before = Tree(sample.Path());

        const std::vector<std::string> report = Play(way, REFUSED);
        EXPECT_EQ(Differences(Tree(sample.Path()), before), None);
        const std::string all = Joined(report);
        EXPECT_EQ(all.find(secret.substr(0, 8)), std::string::npos) << all;
        if (way.silent) {
            EXPECT_TRUE(Reported(report, "refused before anything was touched: the journal " + journal +
                                             " cannot be settled: a link stands at its name"))
                << all;
        }
    }
}

// ---- Two runs at once -----------------------------------------------------------------------

std::string StoreValueFile(const std::string& store, const std::string& key, const char* name)
{
    return store + "/" + key + "/" + name;
}
const char* const RecordKeyFolder = "Software/Brightfold Ltd/Kickvale 99-00";
const char* const OwnKeyFolder = "Software/kvupdate";

// The number of step lines in the journal at path.
int StepLines(const std::string& path)
{
    std::string text;
    if (!ReadFileBytes(path, &text)) return 0;
    int steps = 0;
    for (size_t at = 0; (at = text.find("step\t", at)) != std::string::npos; ++at)
        if (at == 0 || text[at - 1] == '\n') ++steps;
    return steps;
}

// A child process that is killed when the test leaves before it was waited for.
struct CHILD {
    pid_t pid = -1;
    ~CHILD()
    {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

// A silent run (A) in a child process stops itself once three files are replaced; while it is
// held there, a second silent run and a second wizard (B) in this process find the machine's
// update lock taken and change nothing. Let go, A completes. The registry is the Linux
// program's store on the disk, its lock a real one shared by the two processes.
TEST_F(JournalTest, ASecondRunWhileOneIsAtWorkChangesNothing)
{
    SAMPLEFOLDER sample;
    ASSERT_TRUE(sample.CopyFonts() && sample.PackUpdate() && sample.WriteReadmes() && sample.MakeInstallation("game"));
    const std::string game = sample.At("game"), store = sample.At("registry");
    ASSERT_EQ(system(("mkdir -p '" + store + "/" + RecordKeyFolder + "'").c_str()), 0);
    ASSERT_TRUE(WriteFileBytes(StoreValueFile(store, RecordKeyFolder, "Version"), RegText(OldVersion)));
    ASSERT_TRUE(WriteFileBytes(StoreValueFile(store, RecordKeyFolder, "Location"), RegText(game)));
    setenv("KVUPDATE_REGISTRY", store.c_str(), 1);
    struct UNSET {
        ~UNSET() { unsetenv("KVUPDATE_REGISTRY"); }
    } unset;
    const std::string journal = game + "/" JOURNAL_NAME;

    CHILD a;
    a.pid = fork();
    ASSERT_GE(a.pid, 0);
    if (a.pid == 0) {
        ResetProcess();
        HeadlessUseRegistryStore(true);
        // Stops at the first file operation after the fourth step was announced: three files
        // are replaced, the fourth not yet begun.
        static std::string announced;
        announced = journal;
        HeadlessFailNth(HEADLESS_FILE_OPERATIONS, 0, false);
        HeadlessSetFaultHook(
            [](unsigned, long, void*) {
                static bool stopped = false;
                if (stopped || StepLines(announced) < 4) return;
                stopped = true;
                raise(SIGSTOP);
            },
            nullptr);
        _exit(RunProgram(nullptr, "-silent"));
    }
    int status = 0;
    ASSERT_EQ(waitpid(a.pid, &status, WUNTRACED), a.pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "run A ended before its fourth file, status " << status;

    // A is held with three files replaced.
    ASSERT_EQ(StepLines(journal), 4);
    const FILESET held = Snapshot(game);
    for (int i = 0; i < FILE_COUNT; ++i) {
        const std::string relative = RelativeTarget(FileTable[i]);
        EXPECT_EQ(held.count(relative) ? held.at(relative) : "(missing)",
                  i < 3 ? sample.update.at(relative) : "old " + relative)
            << relative;
    }
    const FILESET atHold = Tree(sample.Path());

    {
        SCOPED_TRACE("a second -silent");
        ResetProcess();
        HeadlessUseRegistryStore(true);
        EXPECT_EQ(RunProgram(nullptr, "-silent"), EXIT_BUSY);
        EXPECT_TRUE(Reported(HeadlessReportLines(), "another update is running: nothing was changed"))
            << Joined(HeadlessReportLines());
        EXPECT_FALSE(HeadlessUpdatesLockHeld());
        EXPECT_EQ(Differences(Tree(sample.Path()), atHold), None) << "nothing touched";
    }
    {
        SCOPED_TRACE("a second wizard");
        ResetProcess();
        HeadlessUseRegistryStore(true);
        PLAYER player;
        EXPECT_EQ(player.Run(), 0);
        EXPECT_EQ(HeadlessCount("ShowOtherWizard"), 1) << "the wizard at work is brought to the front";
        EXPECT_EQ(HeadlessCount("CreateWindow"), 0);
        EXPECT_TRUE(HeadlessRelaunches().empty()) << "no prompt for rights";
        EXPECT_FALSE(HeadlessUpdatesLockHeld());
        EXPECT_EQ(Differences(Tree(sample.Path()), atHold), None) << "nothing touched";
    }

    ASSERT_EQ(kill(a.pid, SIGCONT), 0);
    ASSERT_EQ(waitpid(a.pid, &status, 0), a.pid);
    a.pid = -1;
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), EXIT_DONE);
    EXPECT_EQ(Differences(Snapshot(game), sample.update), None) << "whole at the new version";
    std::string recorded, pointer;
    EXPECT_TRUE(ReadFileBytes(StoreValueFile(store, RecordKeyFolder, "Version"), &recorded));
    EXPECT_EQ(recorded, RegText(UPDATE_VERSION));
    EXPECT_TRUE(!ReadFileBytes(StoreValueFile(store, OwnKeyFolder, "Journal"), &pointer) ||
                pointer == std::string(1, '\0'))
        << "the key still names a journal in " << pointer;
}

}  // namespace
