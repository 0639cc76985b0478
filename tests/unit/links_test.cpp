// Links, and a package that changes under the run.
//
// Nothing is reached through a link: a symbolic link at the data folder, at an installed file
// or at the journal's name, or an installed file with a second name elsewhere, stops the run
// before anything is touched; a link at the name of a kept or new copy that no journal
// accounts for is removed as a name and the run goes on. Beside the installation stands a
// neighbouring folder holding files of the game's names (read-only ones among them, so that a
// mode changed through a link shows), their kept and new copies, a journal naming the
// installation and links of its own; whatever the run does, it ends byte for byte, mode for
// mode and link for link as it was.
//
// The package is read from the one file the checks opened and held: bytes changed in that file
// under the run end it with the installation put back, while a new file put at its name, its
// name removed or its trailer rewritten change nothing of what is installed.
//
// Every case is run the way an administrator's script runs it (-silent) and the way a player
// does (the wizard).
#include "app/admin.h"
#include "engine/update.h"
#include "support/tree.h"
#include "wizard/pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

typedef std::vector<int> PAGES;
const char* const OldVersion = "Version 3.72 (ENG)";

// ---- What is on the disk ----------------------------------------------------------------


bool NameThere(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The neighbouring folder: a file of every name the installation has, each with the
// neighbour's own bytes and a mode of its own (read-only ones among them); kept and new copies
// of two of them; a whole package; a journal naming the installation, which, settled, would
// delete its data/euro.cfg; links of its own.
bool MakeNeighbour(const std::string& victim, const std::string& game)
{
    if (mkdir(victim.c_str(), 0755) != 0 || mkdir((victim + "/data").c_str(), 0700) != 0) return false;
    static const mode_t Modes[] = {0444, 0400, 0640, 0600, 0604, 0555};
    std::vector<std::pair<std::string, mode_t>> files;
    for (int i = 0; i < FILE_COUNT; ++i) files.push_back({RelativeTarget(FileTable[i]), Modes[i % 6]});
    files.push_back({"kv9900.exe.kvold", 0444});
    files.push_back({"data/euro.cfg.kvold", 0444});
    files.push_back({"data/euro.cfg.kvnew", 0400});
    files.push_back({"secret.txt", 0400});
    for (const auto& file : files) {
        const std::string path = victim + "/" + file.first;
        if (!WriteFileBytes(path, "the neighbour's own " + file.first) || chmod(path.c_str(), file.second) != 0)
            return false;
    }
    std::string package;
    const std::string journal = "kvupdate journal\nlocation\t" + game + "\nversion\t" + OldVersion +
                                "\nstep\t/data/euro.cfg\t0\n";
    return ReadFileBytes(PACKAGE_NAME, &package) && WriteFileBytes(victim + "/" PACKAGE_NAME, package) &&
           WriteFileBytes(victim + "/" JOURNAL_NAME, journal) &&
           symlink("secret.txt", (victim + "/link").c_str()) == 0 &&
           symlink("..", (victim + "/data/up").c_str()) == 0;
}

// ---- Starts of the program ----------------------------------------------------------------


enum ENDING {
    COMPLETED,      // the update is in
    REFUSED,        // refused as the program starts, before the versions page: page 9, status 9
    STOPPED,        // stopped by the checks before anything is touched: page 9, status 9
    PACKAGE_FAULT   // the package failed the checks or a copy: page 5, status 5
};

// What a silent run does between its first step (the checks and the journal's start) and its
// second: once the journal holds the version line, before the next file operation.
struct BETWEEN {
    std::string journal;
    std::function<void()> act;
    bool done = false;
};

void AtFileOperation(unsigned, long, void* user)
{
    BETWEEN& between = *static_cast<BETWEEN*>(user);
    if (between.done) return;
    std::string text;
    if (!NameThere(between.journal) || !ReadFileBytes(between.journal, &text) ||
        text.find("\nversion\t") == std::string::npos || text.back() != '\n')
        return;
    between.done = true;
    between.act();
}

// One start of the program the way given, played to the end it is expected to reach and
// checked against it: the exit status of a silent run, the pages of the wizard (whose script
// follows that end's pages, so that another end shows as pages not met). `between` is done
// once, after the first step and before the second. Returns the report lines of a silent run.
std::vector<std::string> Play(const WAY& way, ENDING ending, const std::string& game,
                              std::function<void()> between = nullptr)
{
    if (way.silent) {
        static const int Status[] = {EXIT_DONE, EXIT_WRITE_FAILED, EXIT_WRITE_FAILED, EXIT_PACKAGE};
        BETWEEN hook{game + "/" JOURNAL_NAME, between};
        if (between) {
            HeadlessFailNth(HEADLESS_FILE_OPERATIONS, 0, false);  // counted, none failed
            HeadlessSetFaultHook(AtFileOperation, &hook);
        }
        EXPECT_EQ(RunProgram(nullptr, "-silent"), Status[ending]) << Joined(HeadlessReportLines());
        HeadlessSetFaultHook(nullptr, nullptr);
        if (between) {
            EXPECT_TRUE(hook.done) << "the run never came past its first step";
        }
        return HeadlessReportLines();
    }
    PLAYER player;
    player.Click(PAGE_LANGUAGE, 1);
    if (ending != REFUSED) player.Enter(PAGE_VERSIONS);
    if (between)
        player.When([](WIZARD& w) { return w.page == PAGE_INSTALLING && w.installIndex == 1; },
                    [between](WIZARD&) { between(); });
    PAGES pages;
    switch (ending) {
    case COMPLETED:
        player.Click(PAGE_COMPLETED, 4);  // Finish
        pages = {PAGE_LANGUAGE, PAGE_VERSIONS, PAGE_INSTALLING, PAGE_COMPLETED};
        break;
    case REFUSED:
        player.Click(PAGE_WRITE_FAILED, 4);  // Exit
        pages = {PAGE_LANGUAGE, PAGE_WRITE_FAILED};
        break;
    case STOPPED:
        player.Click(PAGE_WRITE_FAILED, 4);  // Exit
        pages = {PAGE_LANGUAGE, PAGE_VERSIONS, PAGE_INSTALLING, PAGE_WRITE_FAILED};
        break;
    case PACKAGE_FAULT:
        player.Click(PAGE_SOURCE_MISSING, 4);  // Exit
        pages = {PAGE_LANGUAGE, PAGE_VERSIONS, PAGE_INSTALLING, PAGE_SOURCE_MISSING};
        break;
    }
    EXPECT_EQ(player.Run(), 0);
    EXPECT_TRUE(player.Finished()) << "script stopped at step " << player.done;
    EXPECT_EQ(player.pages, pages);
    return {};
}

class LinksTest : public NeighbourTest {
protected:
    void Prepare(SAMPLEFOLDER& sample)
    {
        NeighbourTest::Prepare(sample);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(MakeNeighbour(victim, game));
    }

    // The installation is the old one, with nothing of a run left, and the record says so.
    void ExpectOld(const FILESET& before)
    {
        EXPECT_EQ(Differences(Snapshot(game), before), None);
        EXPECT_EQ(RecordValue("Version"), RegText(OldVersion));
        EXPECT_EQ(JournalPointer(), "");
    }
};

// ---- Links in the installation --------------------------------------------------------------

TEST_F(LinksTest, NothingIsReachedThroughALink)
{
    const std::string refusedLink =
        "refused before anything was touched: {G}/{AT} is a link or has another name elsewhere, and the update "
        "reaches nothing through one";
    struct CASE {
        const char* name;
        const char* at;  // the link's name, in the installation ("" : beside the package)
        const char* to;  // what it names, in the neighbouring folder
        bool hard;       // a second name of that file; else a symbolic link to it
        ENDING ending;
        std::string reported;  // a line of the silent run's report; {G} the installation, {AT} `at`
        // The run's first removal of a file fails, which is the link's: the name is then made
        // writable and removed again, and what it names keeps its mode.
        bool firstRemovalFails = false;
    };
    const CASE cases[] = {
        {"a link at the data folder", "data", "data", false, STOPPED, refusedLink},
        {"a link at an installed file", "data/euro.cfg", "data/euro.cfg", false, STOPPED, refusedLink},
        {"a link to a folder at an installed file", "data/eng.lng", "data", false, STOPPED, refusedLink},
        {"a link at the executable", "kv9900.exe", "kv9900.exe", false, STOPPED, refusedLink},
        {"an installed file with a second name in the neighbouring folder", "data/eng.lng", "data/eng.lng", true,
         STOPPED, refusedLink},
        {"a link at a new copy's name", "data/euro.cfg.kvnew", "data/euro.cfg.kvnew", false, COMPLETED,
         "update completed"},
        {"a link to nothing at a new copy's name", "data/eng.lng.kvnew", "nothing-here", false, COMPLETED,
         "update completed"},
        {"a link at a kept copy's name", "data/euro.cfg.kvold", "data/euro.cfg.kvold", false, COMPLETED,
         "update completed"},
        {"a second name of a file in the neighbouring folder at a kept copy's name", "kv9900.exe.kvold",
         "kv9900.exe.kvold", true, COMPLETED, "update completed"},
        {"a link at a kept copy's name, its first removal failing", "data/euro.cfg.kvold", "data/euro.cfg.kvold",
         false, COMPLETED, "update completed", true},
        {"a second name of a file in the neighbouring folder at a kept copy's name, its first removal failing",
         "kv9900.exe.kvold", "kv9900.exe.kvold", true, COMPLETED, "update completed", true},
        {"a link at the journal's name", JOURNAL_NAME, JOURNAL_NAME, false, REFUSED,
         "refused before anything was touched: the journal {G}/" JOURNAL_NAME
         " cannot be settled: a link stands at its name"},
        {"a link at the package's name, to a whole package", "", PACKAGE_NAME, false, PACKAGE_FAULT,
         "refused before anything was touched: update.dat or a file of the update is missing or damaged"},
    };
    for (const WAY& way : Ways) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ", " + c.name);
            ResetProcess();
            SAMPLEFOLDER sample;
            Prepare(sample);
            const std::string at = c.at[0] ? game + "/" + c.at : sample.At(PACKAGE_NAME), to = victim + "/" + c.to;
            std::error_code ec;
            std::filesystem::remove_all(at, ec);
            ASSERT_EQ(c.hard ? link(to.c_str(), at.c_str()) : symlink(to.c_str(), at.c_str()), 0) << at;
            const FILESET before = Tree(sample.Path()), neighbour = Tree(victim), installed = Snapshot(game);
            if (c.firstRemovalFails) HeadlessFailNth(HEADLESS_DELETE, 1, false);

            const std::vector<std::string> report = Play(way, c.ending, game);
            if (c.firstRemovalFails) {
                EXPECT_EQ(HeadlessFaultsFired(), 1);
                HeadlessFailNth(0, 0, false);
            }
            EXPECT_EQ(Differences(Tree(victim), neighbour), None) << Joined(report);
            if (c.ending == COMPLETED) {
                ExpectUpdated(sample);
                EXPECT_FALSE(NameThere(at)) << "the link is removed as a name";
            } else {
                EXPECT_EQ(Differences(Tree(sample.Path()), before), None) << "nothing touched, the link kept";
                ExpectOld(installed);
                EXPECT_TRUE(HeadlessShellRequests().empty());
            }
            if (way.silent) {
                std::string line = c.reported;
                const std::pair<std::string, std::string> places[] = {{"{G}", game}, {"{AT}", c.at}};
                for (const auto& place : places)
                    for (size_t found; (found = line.find(place.first)) != std::string::npos;)
                        line.replace(found, place.first.size(), place.second);
                EXPECT_TRUE(Reported(report, line)) << line << "\nin:\n" << Joined(report);
                // No earlier run left anything: the link is the one cause the report gives.
                for (const std::string& reported : report) EXPECT_EQ(reported.rfind("warning:", 0), std::string::npos) << reported;
            }
        }
    }
}

// The quick-start files the wizard offers to delete after the update (-silent leaves them):
// each is made writable before it goes, which never reaches what a link names nor a file with
// a name elsewhere. A link at one is removed as a name; a link at the folder holds none of
// the installation's, and the wizard does not ask.
// The report names a link's whole path, however long the location: a location of 180
// characters and a link at one of its data files.
TEST_F(LinksTest, ALinkIsNamedWholeInTheLongestLocation)
{
    SAMPLEFOLDER sample;
    ASSERT_TRUE(sample.CopyFonts() && sample.PackUpdate() && sample.WriteReadmes());
    const std::string deep = sample.DeepFolder(180);
    ASSERT_FALSE(deep.empty());
    ASSERT_TRUE(sample.MakeInstallation(deep));
    SAMPLEFOLDER::Record(OldVersion, deep);
    const std::string at = deep + "/data/events_eng.cfg";
    ASSERT_EQ(std::remove(at.c_str()), 0);
    ASSERT_TRUE(WriteFileBytes(sample.At("outside.cfg"), "outside"));
    ASSERT_EQ(symlink(sample.At("outside.cfg").c_str(), at.c_str()), 0);
    EXPECT_EQ(RunProgram(nullptr, "-silent"), EXIT_WRITE_FAILED);
    EXPECT_TRUE(Reported(HeadlessReportLines(), "refused before anything was touched: " + at +
                                                    " is a link or has another name elsewhere, and the update "
                                                    "reaches nothing through one"))
        << Joined(HeadlessReportLines());
}

TEST_F(LinksTest, QuickStartFilesThatAreLinksGoAsNames)
{
    struct CASE {
        const char* name;
        bool folderLinked;  // qstart is a link to the neighbour's folder; else links inside it
    };
    const CASE cases[] = {{"links at quick-start files", false}, {"a link at the quick-start folder", true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProcess();
        SAMPLEFOLDER sample;
        Prepare(sample);
        const std::string qstart = game + "/qstart", theirs = victim + "/qstart";
        ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
        for (const char* name : {"league.qst", "cup.qst"}) {
            const std::string path = theirs + "/" + name;
            ASSERT_TRUE(WriteFileBytes(path, std::string("the neighbour's own ") + name));
            ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        }
        if (c.folderLinked) {
            ASSERT_EQ(symlink(theirs.c_str(), qstart.c_str()), 0);
        } else {
            ASSERT_TRUE(sample.AddQuickStarts("game", {"own.qst"}));
            ASSERT_EQ(symlink((theirs + "/league.qst").c_str(), (qstart + "/league.qst").c_str()), 0);
            ASSERT_EQ(link((theirs + "/cup.qst").c_str(), (qstart + "/cup.qst").c_str()), 0);
        }
        const FILESET neighbour = Tree(victim);

        PLAYER player;
        player.Click(PAGE_LANGUAGE, 1).Enter(PAGE_VERSIONS);
        PAGES pages = {PAGE_LANGUAGE, PAGE_VERSIONS, PAGE_INSTALLING, PAGE_COMPLETED};
        if (!c.folderLinked) {
            player.Enter(PAGE_QUICKSTART);  // Yes
            pages.insert(pages.end() - 1, PAGE_QUICKSTART);
        }
        player.Click(PAGE_COMPLETED, 4);
        EXPECT_EQ(player.Run(), 0);
        EXPECT_TRUE(player.Finished()) << "script stopped at step " << player.done;
        EXPECT_EQ(player.pages, pages);

        EXPECT_EQ(Differences(Tree(victim), neighbour), None);
        EXPECT_EQ(RecordValue("Version"), RegText(UPDATE_VERSION));
        if (c.folderLinked)
            EXPECT_EQ(Tree(game).at("qstart"), "link to " + theirs);
        else
            EXPECT_EQ(Tree(qstart), FILESET()) << "every quick-start name gone";
    }
}

// ---- The package held from the checks to the end ---------------------------------------------

// The offset of a data entry in the package at path: after the header, the sizes before it.
int64_t EntryOffset(const std::string& path, int index)
{
    std::string bytes;
    if (!ReadFileBytes(path, &bytes) || bytes.size() < 72) return -1;
    int64_t offset = 72;
    for (int i = 0; i < index; ++i) {
        const unsigned char* slot = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i;
        offset += static_cast<int32_t>(slot[0] | slot[1] << 8 | slot[2] << 16 | static_cast<uint32_t>(slot[3]) << 24);
    }
    return offset;
}

int64_t SizeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Inverts the byte at offset in the file itself: the same file, its bytes changed in place.
void FlipInPlace(const std::string& path, int64_t offset)
{
    FILE* file = fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(fseeko(file, static_cast<off_t>(offset), SEEK_SET), 0);
    const int byte = fgetc(file);
    ASSERT_NE(byte, EOF) << "no byte " << offset << " in " << path;
    ASSERT_EQ(fseeko(file, static_cast<off_t>(offset), SEEK_SET), 0);
    ASSERT_EQ(fputc(byte ^ 0xFF, file), byte ^ 0xFF);
    ASSERT_EQ(fclose(file), 0);
}

// A whole package of other contents for the same table, packed in the folder `folder`.
bool PackOther(const std::string& folder)
{
    char previous[4096];
    if (!getcwd(previous, sizeof previous) || mkdir(folder.c_str(), 0755) != 0 || chdir(folder.c_str()) != 0)
        return false;
    bool written = true;
    for (int i = 0; i < FILE_COUNT; ++i)
        if (!IsReadmeEntry(FileTable[i]))
            written = WriteFileBytes(FileTable[i].name, std::string("another update's ") + FileTable[i].name) &&
                      written;
    const bool packed = written && PackFiles(FileTable);
    return chdir(previous) == 0 && packed;
}

// The package is opened by the checks and every file is copied from that open file and checked
// against the digest the checks kept. After the first step, through -silent (between its first
// step and its second) and the wizard (with the progress at 1):
// - bytes changed in place in an entry not yet copied, or the file cut short before one, end
//   the run at that entry with the installation put back: status 5, page 5;
// - the trailer changed in place, another whole package moved over the name, or the name
//   removed: the run installs the bytes that were checked.
TEST_F(LinksTest, ThePackageIsReadFromTheFileTheChecksOpened)
{
    const int FirstEntry = 0, LaterEntry = 9, CutEntry = 12;
    const int TrailerSize = 620;
    struct CASE {
        const char* name;
        std::function<void(const std::string& package)> change;
        ENDING ending;
        int entry;  // the entry whose copy meets the change, for PACKAGE_FAULT
    };
    const CASE cases[] = {
        {"a byte in the middle of a later entry inverted in place",
         [](const std::string& p) {
             const int64_t start = EntryOffset(p, LaterEntry), end = EntryOffset(p, LaterEntry + 1);
             FlipInPlace(p, start + (end - start) / 2);
         },
         PACKAGE_FAULT, LaterEntry},
        {"a byte of the first entry inverted in place, in its second copy chunk",
         [](const std::string& p) { FlipInPlace(p, EntryOffset(p, FirstEntry) + COPY_CHUNK + 100); }, PACKAGE_FAULT,
         FirstEntry},
        {"the file cut short in place inside a later entry",
         [](const std::string& p) {
             ASSERT_EQ(truncate(p.c_str(), static_cast<off_t>(EntryOffset(p, CutEntry) + 5)), 0);
         },
         PACKAGE_FAULT, CutEntry},
        {"a later entry's digest in the trailer changed in place",
         [](const std::string& p) { FlipInPlace(p, SizeOf(p) - TrailerSize + 4 + 32 * LaterEntry + 7); }, COMPLETED,
         -1},
        {"the trailer's checksum changed in place", [](const std::string& p) { FlipInPlace(p, SizeOf(p) - 1); },
         COMPLETED, -1},
        {"another whole package moved over its name",
         [](const std::string& p) { ASSERT_EQ(rename("other/" PACKAGE_NAME, p.c_str()), 0); }, COMPLETED, -1},
        {"its name removed", [](const std::string& p) { ASSERT_EQ(unlink(p.c_str()), 0); }, COMPLETED, -1},
    };
    for (const WAY& way : Ways) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ", " + c.name);
            ResetProcess();
            SAMPLEFOLDER sample;
            Prepare(sample);
            ASSERT_TRUE(PackOther(sample.At("other")));
            const std::string package = sample.At(PACKAGE_NAME);
            const FILESET before = Snapshot(game), neighbour = Tree(victim);

            const std::vector<std::string> report = Play(way, c.ending, game, [&] { c.change(package); });
            EXPECT_EQ(Differences(Tree(victim), neighbour), None);
            if (c.ending == COMPLETED) {
                ExpectUpdated(sample);
            } else {
                ExpectOld(before);
                EXPECT_TRUE(HeadlessShellRequests().empty());
            }
            if (!way.silent) continue;
            if (c.ending == COMPLETED) {
                EXPECT_TRUE(Reported(report, "update completed")) << Joined(report);
                continue;
            }
            const std::string failed = "failed to replace " + RelativeTarget(FileTable[c.entry]) +
                                       ": update.dat or a file of the update is missing or damaged";
            EXPECT_TRUE(Reported(report, failed)) << failed << "\nin:\n" << Joined(report);
            EXPECT_TRUE(Reported(report, "the installation was restored")) << Joined(report);
            if (c.entry > 0) {
                // Files were replaced before the change was met: the restoring put them back.
                const std::string replaced = "replaced " + RelativeTarget(FileTable[c.entry - 1]) + " (" +
                                             std::to_string(c.entry) + " of " + std::to_string(FILE_COUNT) + ")";
                EXPECT_TRUE(Reported(report, replaced)) << replaced << "\nin:\n" << Joined(report);
            }
        }
    }
}

}  // namespace
