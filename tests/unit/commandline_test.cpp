// The command line: splitting as Windows does, reading the switches, and the runs of makers
// and administrators as a script sees them (report lines, log, exit status) on the headless
// backend with a sample installation.
#include "app/admin.h"
#include "app/commandline.h"
#include "support/wizardrun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(const char* text)
{
    char storage[1024];
    const char* argv[64];
    const int n = SplitCommandLine(text, storage, sizeof storage, argv, 64);
    if (n < 0) return {"(refused)"};
    return std::vector<std::string>(argv, argv + n);
}

TEST(CommandLineSplit, AsWindowsSplitsIt)
{
    struct CASE {
        const char* text;
        std::vector<std::string> arguments;
    };
    const CASE cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"-silent -lang=FRA", {"-silent", "-lang=FRA"}},
        {"  -silent\t\t-verify  ", {"-silent", "-verify"}},
        {"-location=\"C:\\Program Files\\Kickvale 99-00\" -silent", {"-location=C:\\Program Files\\Kickvale 99-00", "-silent"}},
        {"\"-log=C:\\my logs\\kv.log\"", {"-log=C:\\my logs\\kv.log"}},
        {"a\\\\b c\\d", {"a\\\\b", "c\\d"}},                  // backslashes not before a quote stay
        {"\"a\\\\\" b", {"a\\", "b"}},                         // 2n backslashes, quote: n, and the quote groups
        {"a\\\"b", {"a\"b"}},                                  // 2n+1: n and a literal quote
        {"\"a \"\"b\"\" c\"", {"a \"b\" c"}},                  // a doubled quote inside quotes
        {"\"\"", {""}},                                        // an empty argument
        {"\"unterminated text", {"unterminated text"}},
    };
    for (const CASE& c : cases) EXPECT_EQ(Split(c.text), c.arguments) << c.text;

    char tiny[8];
    const char* argv[2];
    EXPECT_EQ(SplitCommandLine("abcdefghij", tiny, sizeof tiny, argv, 2), -1) << "never cut";
    EXPECT_EQ(SplitCommandLine("a b c", tiny, sizeof tiny, argv, 2), -1) << "more arguments than room";
}

struct READ {
    const char* text;
    bool understood;
    bool switches, pack, silent, verify, help;
    int language;
    const char* location;
    const char* log;
};

TEST(CommandLineRead, SwitchesAndTheirRules)
{
    const READ cases[] = {
        // The wizard's own rule without the new switches: "-pack" anywhere, other words ignored.
        {"", true, false, false, false, false, false, -1, "", ""},
        {"x-packed /s", true, false, true, false, false, false, -1, "", ""},
        {"-PACK", true, false, false, false, false, false, -1, "", ""},
        {"-whatever", true, false, false, false, false, false, -1, "", ""},
        {"-kvelevated=\"C:\\Users\\x-pack\\kvu1.tmp\"", true, false, false, false, false, false, -1, "", ""},
        // With them: whole arguments only.
        {"-silent", true, true, false, true, false, false, -1, "", ""},
        {"-silent -lang=SVE -location=\"D:\\Games\\KV 99\" -log=kv.log", true, true, false, true, false, false, 6,
         "D:\\Games\\KV 99", "kv.log"},
        {"-verify -log=nightly-pack.log", true, true, false, false, true, false, -1, "", "nightly-pack.log"},
        {"-help", true, true, false, false, false, true, -1, "", ""},
        {"-? -silent", true, true, false, true, false, true, -1, "", ""},
        {"-silent ignored words", true, true, false, true, false, false, -1, "", ""},
        {"-kvelevated=C:\\t\\kvu1.tmp -silent", true, true, false, true, false, false, -1, "", ""},
        // The marker counts only first: elsewhere it is an unknown switch.
        {"-silent -kvelevated=C:\\t\\kvu1.tmp", false, true, false, true, false, false, -1, "", ""},
        // Not understood.
        {"-silent -lang=fra", false, true, false, true, false, false, -1, "", ""},
        {"-silent -lang=DEU", false, true, false, true, false, false, -1, "", ""},
        {"-silent -lang", false, true, false, true, false, false, -1, "", ""},
        {"-silent -lang=", false, true, false, true, false, false, -1, "", ""},
        {"-silent -Silent", false, true, false, true, false, false, -1, "", ""},
        {"-silent -packed", false, true, false, true, false, false, -1, "", ""},
        {"-silent -verify", false, true, false, true, true, false, -1, "", ""},
        {"-lang=FRA", false, true, false, false, false, false, 0, "", ""},
        {"-log=kv.log", false, true, false, false, false, false, -1, "", "kv.log"},
    };
    for (const READ& c : cases) {
        SCOPED_TRACE(c.text);
        char storage[1024];
        const char* argv[64];
        const int argc = SplitCommandLine(c.text, storage, sizeof storage, argv, 64);
        COMMANDLINE command;
        EXPECT_EQ(ReadCommandLine(c.text, argc, argv, &command), c.understood);
        EXPECT_EQ(command.error[0] == '\0', c.understood) << command.error;
        EXPECT_EQ(command.switches != 0, c.switches);
        if (!c.understood) continue;
        EXPECT_EQ(command.pack != 0, c.pack);
        EXPECT_EQ(command.silent != 0, c.silent);
        EXPECT_EQ(command.verify != 0, c.verify);
        EXPECT_EQ(command.help != 0, c.help);
        EXPECT_EQ(command.language, c.language);
        EXPECT_STREQ(command.location, c.location);
        EXPECT_STREQ(command.log, c.log);
    }
    // A location longer than the record's field is refused, not cut.
    const std::string longLocation = "-location=" + std::string(200, 'x');
    const char* argv[] = {"-silent", longLocation.c_str()};
    COMMANDLINE command;
    EXPECT_FALSE(ReadCommandLine("", 2, argv, &command));
    EXPECT_FALSE(ReadCommandLine("", -1, nullptr, &command)) << "more arguments than taken";
}

// Arguments the platform could not give whole (on Windows: characters the code page lacks, and
// no short name): a switch among them is refused by its name, any other word ignored.
TEST(CommandLineRead, ArgumentsThePlatformCouldNotGive)
{
    const struct {
        const char* text;
        std::vector<const char*> argv;
        std::vector<uint8_t> unheld;
        bool understood, silent, pack, elevatedCopy;
        const char* named;  // in the error
    } cases[] = {
        {"-silent -location=C:\\???", {"-silent", "-location"}, {0, 1}, false, true, false, false, "-location"},
        {"-log=C:\\??\\x.log -silent", {"-log", "-silent"}, {1, 0}, false, true, false, false, "-log"},
        {"-silent -???", {"-silent", "-"}, {0, 1}, false, true, false, false, "-..."},
        {"-silent ???", {"-silent", ""}, {0, 1}, true, true, false, false, ""},
        {"??? -pack", {"", "-pack"}, {1, 0}, true, false, true, false, ""},  // the packing rule reads the text
        {"-??? ???", {"-", ""}, {1, 1}, true, false, false, false, ""},      // the wizard starts
        {"-kvelevated=C:\\??\\f -silent", {"-kvelevated", "-silent"}, {1, 0}, true, true, false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        COMMANDLINE command;
        EXPECT_EQ(ReadCommandLine(c.text, static_cast<int>(c.argv.size()), c.argv.data(), &command, c.unheld.data()),
                  c.understood);
        EXPECT_NE(std::string(command.error).find(c.named), std::string::npos) << command.error;
        if (!c.understood) continue;
        EXPECT_EQ(command.silent != 0, c.silent);
        EXPECT_EQ(command.pack != 0, c.pack);
        EXPECT_EQ(command.elevatedCopy != 0, c.elevatedCopy);
    }
}

// ---- The runs as a script sees them ----------------------------------------------------------

class AdminRunTest : public WholeProgramTest {};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

TEST_F(AdminRunTest, EachOutcomeHasItsStatusAndReport)
{
    struct CASE {
        const char* name;
        const char* commandLine;
        std::function<void(SAMPLEFOLDER&)> arrange;
        int status;
        bool updated;
        std::vector<std::string> reported;  // lines the report must hold, in this order
    };
    auto none = [](SAMPLEFOLDER&) {};
    // Seventy words and one of 40,000 bytes: a command line as long as a script makes it.
    std::string longLine = "-silent";
    for (int i = 1; i <= 70; ++i) longLine += " w" + std::to_string(i);
    longLine += " " + std::string(40000, 'x');
    const std::string longBadLanguage = longLine + " -lang=XYZ";
    const CASE cases[] = {
        {"the update", "-silent", none, 0, true,
         {"installation found: ", "replaced kv9900.exe (1 of 18)", "replaced data/euro.cfg (2 of 18)",
          "replaced changes.txt (18 of 18)", "version recorded: \"Version 3.73 (ENG,ESP,FRA,ITA,NOR,POR,SVE)\"",
          "update completed"}},
        {"in French", "-silent -lang=FRA", none, 0, true, {"update completed"}},
        {"no record", "-silent", [](SAMPLEFOLDER&) { HeadlessRegDeleteKey(KV_RECORD_KEY); }, 1, false,
         {"the game was not found"}},
        {"no package", "-silent", [](SAMPLEFOLDER&) { std::remove(PACKAGE_NAME); }, 5, false,
         {"refused before anything was touched: update.dat"}},
        {"an incompatible version", "-silent",
         [](SAMPLEFOLDER& s) { SAMPLEFOLDER::Record("Version 3.74 (ENG)", s.At("game")); }, 10, false,
         {"installed version cannot take this update"}},
        {"a game file in use", "-silent", [](SAMPLEFOLDER&) { HeadlessHoldFile("/data/fra.lng", true); }, 9, false,
         {"refused before anything was touched: a file of the game could not be written"}},
        {"a failure in the middle", "-silent", [](SAMPLEFOLDER&) { HeadlessFailOpen("eng.lng.kvnew"); }, 9, false,
         {"replaced data/events_swe.cfg (9 of 18)", "failed to replace data/eng.lng", "the installation was restored"}},
        {"interrupted", "-silent", [](SAMPLEFOLDER&) { HeadlessInterruptAt(5); }, 4, false,
         {"replaced data/events_fra.cfg (4 of 18)", "interrupted", "the installation was restored"}},
        {"a bad language", "-silent -lang=XYZ", none, 2, false, {"command line not understood: unknown language"}},
        {"an unknown switch", "-silent -quiet", none, 2, false, {"command line not understood: unknown switch -quiet"}},
        // A file another program holds for a moment (a virus scanner) is waited for, each wait a
        // line; held longer than four waits, the run fails and is undone as any failure.
        {"a new file held for a moment", "-silent", [](SAMPLEFOLDER&) { HeadlessBusyFile("euro.cfg.kvnew", 2); }, 0, true,
         {"data/euro.cfg.kvnew is in use by another program: waiting a second (1 of 4)",
          "data/euro.cfg.kvnew is in use by another program: waiting a second (2 of 4)", "replaced data/euro.cfg (2 of 18)",
          "update completed"}},
        {"an installed file held at the checks", "-silent", [](SAMPLEFOLDER&) { HeadlessBusyFile("/data/fra.lng", 3); }, 0,
         true, {"data/fra.lng is in use by another program: waiting a second (3 of 4)", "replaced kv9900.exe (1 of 18)",
                "update completed"}},
        {"a new file held too long", "-silent", [](SAMPLEFOLDER&) { HeadlessBusyFile("eng.lng.kvnew", 5); }, 9, false,
         {"replaced data/events_swe.cfg (9 of 18)", "data/eng.lng.kvnew is in use by another program: waiting a second (4 of 4)",
          "failed to replace data/eng.lng", "the installation was restored"}},
        {"the undoing waits for a kept file", "-silent",
         [](SAMPLEFOLDER&) {
             HeadlessFailOpen("eng.lng.kvnew");
             HeadlessBusyFile("euro.cfg.kvold", 2);
         },
         9, false,
         {"failed to replace data/eng.lng", "data/euro.cfg.kvold is in use by another program: waiting a second (2 of 4)",
          "the installation was restored"}},
        {"a long command line", longLine.c_str(), none, 0, true, {"update completed"}},
        {"a switch after seventy words", longBadLanguage.c_str(), none, 2, false,
         {"command line not understood: unknown language"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProcess();
        SAMPLEFOLDER sample;
        ASSERT_TRUE(sample.Standard());
        const FILESET before = Snapshot(sample.At("game"));
        c.arrange(sample);
        const std::string recordBefore = RecordValue("Version");

        EXPECT_EQ(RunProgram(nullptr, c.commandLine), c.status);
        EXPECT_EQ(HeadlessCount("CreateWindow"), 0) << "no window";
        EXPECT_TRUE(HeadlessBoxes().empty()) << "no box";
        EXPECT_EQ(Snapshot(sample.At("game")), c.updated ? sample.update : before);
        EXPECT_EQ(RecordValue("Version"), c.updated ? RegText(UPDATE_VERSION) : recordBefore);
        EXPECT_EQ(JournalPointer(), "");
        const std::string report = Joined(HeadlessReportLines());
        size_t at = 0;
        for (const std::string& expected : c.reported) {
            const size_t found = report.find(expected, at);
            EXPECT_NE(found, std::string::npos) << "\"" << expected << "\" in order in:\n" << report;
            if (found != std::string::npos) at = found + expected.size();
        }
        EXPECT_TRUE(HeadlessShellRequests().empty()) << "no readme opened";
    }
}

TEST_F(AdminRunTest, LanguageChoosesTheReadmeOfAReadmeEntryAndQuickStartsStay)
{
    SAMPLEFOLDER sample;
    ASSERT_TRUE(sample.Standard());
    ASSERT_TRUE(sample.AddQuickStarts("game", {"league.qst"}));
    EXPECT_EQ(RunProgram(nullptr, "-silent -lang=POR"), 0);
    EXPECT_TRUE(FileExists(sample.At("game") + "/qstart/league.qst")) << "the quick-start files are kept";
    EXPECT_TRUE(FileExists("readme_por.txt")) << "this update's table has no readme entry: nothing moved";
}

// A new file held for good: waited for four times, then the run is undone at once, without
// waiting for it again in the undoing, and the report ends with what became of the run.
TEST_F(AdminRunTest, AFileHeldForGoodIsWaitedForOnce)
{
    SAMPLEFOLDER sample;
    ASSERT_TRUE(sample.Standard());
    HeadlessBusyFile("kv9900.exe.kvnew", 1000);
    EXPECT_EQ(RunProgram(nullptr, "-silent"), 9);
    EXPECT_EQ(HeadlessSleeps(), std::vector<uint32_t>(4, 1000));
    const std::vector<std::string>& lines = HeadlessReportLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().find("in use by another program"), std::string::npos) << lines.back();
    EXPECT_EQ(RecordValue("Version"), RegText("Version 3.72 (ENG)"));
}

TEST_F(AdminRunTest, AnotherLocationIsUpdatedAndTheRecordLeftAlone)
{
    SAMPLEFOLDER sample;
    ASSERT_TRUE(sample.Standard());
    ASSERT_TRUE(sample.MakeInstallation("copy"));
    const FILESET recorded = Snapshot(sample.At("game"));
    const std::string commandLine = "-silent \"-location=" + sample.At("copy") + "\"";
    EXPECT_EQ(RunProgram(nullptr, commandLine.c_str()), 0);
    EXPECT_EQ(Snapshot(sample.At("copy")), sample.update);
    EXPECT_EQ(Snapshot(sample.At("game")), recorded);
    EXPECT_EQ(RecordValue("Version"), RegText("Version 3.72 (ENG)"));
    EXPECT_NE(Joined(HeadlessReportLines()).find("the record was left alone"), std::string::npos);

    // The record's own location named on the command line, as it is written there or
    // otherwise (a separator at its end): recorded as usual.
    for (const std::string end : {"", "/"}) {
        SCOPED_TRACE("the record's location" + end);
        ResetProcess();
        SAMPLEFOLDER again;
        ASSERT_TRUE(again.Standard());
        const std::string own = "-silent -location=" + again.At("game") + end;
        EXPECT_EQ(RunProgram(nullptr, own.c_str()), 0);
        EXPECT_EQ(RecordValue("Version"), RegText(UPDATE_VERSION));
        EXPECT_NE(Joined(HeadlessReportLines()).find("version recorded"), std::string::npos);
    }
}

TEST_F(AdminRunTest, TheLogHoldsEveryLineWithItsTime)
{
    SAMPLEFOLDER sample;
    ASSERT_TRUE(sample.Standard());
    ASSERT_TRUE(WriteFileBytes("kv.log", "an earlier line\n"));
    EXPECT_EQ(RunProgram(nullptr, "-silent -log=kv.log"), 0);
    std::string log;
    ASSERT_TRUE(ReadFileBytes("kv.log", &log));
    const std::vector<std::string>& lines = HeadlessReportLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(log.rfind("an earlier line\n", 0), 0u) << "appended";
    size_t at = strlen("an earlier line\n");
    for (const std::string& line : lines) {
        // "2026-12-12T15:00:00Z " and the line.
        ASSERT_LT(at + 21, log.size());
        const std::string stamp = log.substr(at, 21);
        EXPECT_TRUE(stamp[4] == '-' && stamp[7] == '-' && stamp[10] == 'T' && stamp[13] == ':' && stamp[19] == 'Z' &&
                    stamp[20] == ' ')
            << stamp;
        EXPECT_EQ(log.compare(at + 21, line.size() + 1, line + "\n"), 0) << line;
        at += 21 + line.size() + 1;
    }
    EXPECT_EQ(at, log.size());

    // A log that cannot be written is a command line that cannot be carried out: nothing is touched.
    ResetProcess();
    SAMPLEFOLDER other;
    ASSERT_TRUE(other.Standard());
    const FILESET before = Snapshot(other.At("game"));
    EXPECT_EQ(RunProgram(nullptr, "-silent -log=no/such/folder/kv.log"), 2);
    EXPECT_EQ(Snapshot(other.At("game")), before);
}

TEST_F(AdminRunTest, VerifyNamesTheDamagedEntry)
{
    SAMPLEFOLDER sample;
    ASSERT_TRUE(sample.Standard());
    EXPECT_EQ(RunProgram(nullptr, "-verify"), 0);
    std::string report = Joined(HeadlessReportLines());
    EXPECT_NE(report.find("fra.lng "), std::string::npos);
    EXPECT_NE(report.find("update.dat is whole"), std::string::npos);

    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(PACKAGE_NAME, &bytes));
    long offset = PACKAGE_HEADER_SIZE;
    for (int i = 0; i < 11; ++i) offset += static_cast<long>(sample.update.at(RelativeTarget(FileTable[i])).size());
    bytes[static_cast<size_t>(offset + 2)] ^= 0x01;  // inside fra.lng
    ASSERT_TRUE(WriteFileBytes(PACKAGE_NAME, bytes));
    ResetProcess();
    EXPECT_EQ(RunProgram(nullptr, "-verify"), 5);
    report = Joined(HeadlessReportLines());
    EXPECT_NE(report.find("fra.lng " + std::to_string(sample.update.at("data/fra.lng").size()) + " DIGEST MISMATCH"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("esp.lng " + std::to_string(sample.update.at("data/esp.lng").size()) + " ok"),
              std::string::npos);
    EXPECT_NE(report.find("update.dat is damaged"), std::string::npos);
    EXPECT_EQ(HeadlessCount("IsElevated"), 0) << "no rights asked for";
}

TEST_F(AdminRunTest, HelpGoesToTheConsoleOrABox)
{
    EXPECT_EQ(RunProgram(nullptr, "-help"), 0);
    EXPECT_NE(Joined(HeadlessReportLines()).find("-silent"), std::string::npos);
    EXPECT_TRUE(HeadlessBoxes().empty());
    ResetProcess();
    HeadlessSetReportAvailable(false);  // a double-click: no console to write to
    EXPECT_EQ(RunProgram(nullptr, "-?"), 0);
    ASSERT_EQ(HeadlessBoxes().size(), 1u);
    EXPECT_EQ(HeadlessBoxes()[0].text, CommandUsage);
    EXPECT_EQ(HeadlessCount("IsElevated"), 0);
}

TEST_F(AdminRunTest, RightsForASilentRun)
{
    SAMPLEFOLDER sample;
    ASSERT_TRUE(sample.Standard());
    const FILESET before = Snapshot(sample.At("game"));
    // No copy ran: no box, the report says why, status 3, nothing touched.
    const struct {
        PLATRELAUNCH result;
        const char* why;
    } refused[] = {
        {PLAT_RELAUNCH_DECLINED, "administrator rights were declined"},
        {PLAT_RELAUNCH_FAILED, "could not be started with administrator rights"},
        {PLAT_RELAUNCH_FOLDER, "the current folder cannot be reached with administrator rights (a drive letter made"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.why);
        ResetProcess();
        HeadlessSetElevated(false);
        HeadlessSetRelaunchResult(r.result, 0);
        EXPECT_EQ(RunProgram(nullptr, "-silent -log=kv.log"), 3);
        EXPECT_TRUE(HeadlessBoxes().empty());
        EXPECT_NE(Joined(HeadlessReportLines()).find(r.why), std::string::npos);
        EXPECT_EQ(Snapshot(sample.At("game")), before);
    }

    // Done: the copy's report is passed on to standard output and the log, its status is ours.
    ResetProcess();
    HeadlessSetElevated(false);
    HeadlessSetRelaunchResult(PLAT_RELAUNCH_DONE, 10);
    HeadlessSetRelaunchReport({"installation found: X", "refused before anything was touched: incompatible"});
    std::remove("kv.log");
    EXPECT_EQ(RunProgram(nullptr, "-silent -log=kv.log"), 10);
    ASSERT_EQ(HeadlessRelaunches().size(), 1u);
    EXPECT_EQ(HeadlessRelaunches()[0].commandLine, "-silent -log=kv.log");
    EXPECT_EQ(HeadlessReportLines(),
              (std::vector<std::string>{"installation found: X", "refused before anything was touched: incompatible"}));
    std::string log;
    ASSERT_TRUE(ReadFileBytes("kv.log", &log));
    EXPECT_NE(log.find("Z refused before anything was touched: incompatible\n"), std::string::npos);

    // The copy itself hands its report back instead of writing it.
    ResetProcess();
    HeadlessSetElevated(true);
    SAMPLEFOLDER::Record("Version 3.72 (ENG)", sample.At("game"));
    std::remove("kv.log");
    EXPECT_EQ(RunProgram(nullptr, "-kvelevated=C:\\t\\kvu1.tmp -silent -log=kv.log"), 0);
    EXPECT_TRUE(HeadlessReportLines().empty());
    EXPECT_NE(Joined(HeadlessHandedBackLines()).find("update completed"), std::string::npos);
    EXPECT_FALSE(FileExists("kv.log")) << "the starting process writes the log";
}

}  // namespace

namespace {

// The copy started for administrator rights takes the marker as a promise it checks: started
// by hand with it and without rights, it changes nothing and ends with status 3.
TEST_F(AdminRunTest, ACopyWithoutRightsOrItsWayBackChangesNothing)
{
    const std::string noRights =
        "kvupdate was started as the copy with administrator rights, but has none: nothing was changed";
    const std::string notItsFile = "kvupdate was started as the copy with administrator rights, but the file it "
                                   "reports through is not the one made for it: nothing was changed";
    const struct {
        const char* commandLine;
        bool elevated, handBackReady;
        bool box;  // the wizard's copy says so in a box; a silent one in its report
        std::string why;
    } cases[] = {
        {"-kvelevated=C:\\t\\kvu1.tmp", false, true, true, noRights},
        {"-kvelevated=C:\\t\\kvu1.tmp -silent", false, true, false, noRights},
        // A link or another file at the hand-back file's name: the copy has rights, and no way back.
        {"-kvelevated=C:\\t\\kvu1.tmp", true, false, true, notItsFile},
        {"-kvelevated=C:\\t\\kvu1.tmp -silent", true, false, false, notItsFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine + (" / " + c.why));
        ResetProcess();
        SAMPLEFOLDER sample;
        ASSERT_TRUE(sample.Standard());
        const FILESET before = Snapshot(sample.At("game"));
        HeadlessSetElevated(c.elevated);
        HeadlessSetHandBackReady(c.handBackReady);
        EXPECT_EQ(RunProgram(nullptr, c.commandLine), 3);
        ASSERT_EQ(HeadlessBoxes().size(), c.box ? 1u : 0u);
        EXPECT_EQ(c.box ? HeadlessBoxes()[0].text : HeadlessReportLines().at(0), c.why);
        EXPECT_TRUE(HeadlessRelaunches().empty()) << "no copy of a copy";
        EXPECT_EQ(HeadlessCount("CreateWindow"), 0);
        EXPECT_EQ(Snapshot(sample.At("game")), before);
        EXPECT_EQ(RecordValue("Version"), RegText("Version 3.72 (ENG)"));
    }
}

// Each line carries the time it happened: the copy hands back its lines with its own times,
// which the starting process logs; a time after 2038 is written as it is.
TEST_F(AdminRunTest, LogLinesCarryTheTimeTheyHappened)
{
    SAMPLEFOLDER sample;
    ASSERT_TRUE(sample.Standard());
    const PLATTIME later = {2040, 2, 29, 23, 59, 58};
    HeadlessSetClock(&later);
    EXPECT_EQ(RunProgram(nullptr, "-kvelevated=C:\\t\\kvu1.tmp -silent"), 0);
    ASSERT_FALSE(HeadlessHandedBackLines().empty());
    for (const std::string& line : HeadlessHandedBackLines())
        EXPECT_EQ(line.rfind("2040-02-29T23:59:58Z\t", 0), 0u) << line;

    // The starting process, a day later by its clock, logs the copy's times.
    ResetProcess();
    const PLATTIME dayAfter = {2040, 3, 1, 0, 0, 1};
    HeadlessSetClock(&dayAfter);
    HeadlessSetElevated(false);
    HeadlessSetRelaunchResult(PLAT_RELAUNCH_DONE, 0);
    HeadlessSetRelaunchReport({"2040-02-29T23:59:58Z\tupdate completed", "a line without its time"});
    std::remove("kv.log");
    EXPECT_EQ(RunProgram(nullptr, "-silent -log=kv.log"), 0);
    EXPECT_EQ(HeadlessReportLines(), (std::vector<std::string>{"update completed", "a line without its time"}));
    std::string log;
    ASSERT_TRUE(ReadFileBytes("kv.log", &log));
    EXPECT_EQ(log, "2040-02-29T23:59:58Z update completed\n2040-03-01T00:00:01Z a line without its time\n");
}

}  // namespace
