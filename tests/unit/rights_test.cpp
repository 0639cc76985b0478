// Administrator rights: which runs start an elevated copy of the program, what the first
// process does with the copy's outcome, the readme handed back to the player's own process,
// and the registry rights each call asks for.
#include "gfx/screen.h"
#include "support/wizardrun.h"
#include "wizard/pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RightsTest : public WholeProgramTest {};

// Flattens each headless message box into one "caption: text" string, in the order they were
// recorded, so a row's whole list of expected boxes is checked with a single comparison, and an
// empty vector means no box was shown.
std::vector<std::string> BoxTexts()
{
    std::vector<std::string> texts;
    for (const HEADLESSBOX& box : HeadlessBoxes()) texts.push_back(box.caption + ": " + box.text);
    return texts;
}

// Expected after the player answers No: the caption "Error" and this text, joined as BoxTexts
// joins them.
const char* const Declined =
    "Error: This update needs administrator rights to replace the game's files. Start kvupdate.exe again and answer "
    "Yes.";

TEST_F(RightsTest, OnlyAPlayersRunWithoutRightsStartsAnElevatedCopy)
{
    SAMPLEFOLDER sample;
    ASSERT_TRUE(sample.Standard());
    ASSERT_TRUE(WriteFileBytes("language.ldb", "a source for the packing run"));
    // Each row sets whether the process holds rights, its command line and the relaunch outcome,
    // then lists everything that must follow: relaunch or not, boxes, exit status and whether the
    // wizard window opens.
    struct CASE {
        const char* name;
        bool elevated;
        const char* commandLine;
        PLATRELAUNCH result;  // what the relaunch reports, when one is made
        bool relaunches;
        std::vector<std::string> boxes;
        int exitStatus;
        bool windowOpens;
    };
    const CASE cases[] = {
        {"no rights: the copy runs, its status is ours", false, "/x \"C:\\a b\" -y", PLAT_RELAUNCH_DONE, true, {}, 7,
         false},
        {"no rights and no command line", false, "", PLAT_RELAUNCH_DONE, true, {}, 9, false},
        {"the player answers No", false, "", PLAT_RELAUNCH_DECLINED, true, {Declined}, 0, false},
        {"the copy cannot be started", false, "", PLAT_RELAUNCH_FAILED, true,
         {"Error: Unable to start kvupdate.exe with administrator rights."}, 0, false},
        {"the current folder on a drive letter the copy cannot see", false, "", PLAT_RELAUNCH_FOLDER, true,
         {"Error: This folder cannot be reached with administrator rights: it is on a drive letter made with SUBST "
          "or mapped for you alone. Start kvupdate.exe from the folder the drive letter stands for."},
         0, false},
        {"already elevated", true, "", PLAT_RELAUNCH_DONE, false, {}, 0, true},
        {"the elevated copy itself", true, "-kvelevated=C:\\t\\kvu1.tmp", PLAT_RELAUNCH_DONE, false, {}, 0, true},
        {"the copy's marker without rights", false, "-kvelevated=C:\\t\\kvu1.tmp", PLAT_RELAUNCH_DONE, false,
         {"Error: kvupdate was started as the copy with administrator rights, but has none: nothing was changed"}, 3,
         false},
        {"a packing run asks for nothing", false, "-pack", PLAT_RELAUNCH_DONE, false,
         {"Setup: Unable to pack files"}, 5, false},
    };
    // Taken once before the loop, because every row, whatever it does, must leave the game folder
    // byte for byte as installed.
    const FILESET installed = Snapshot(sample.At("game"));
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessReset();
        // Written again after the headless reset so that each row starts from the same record,
        // which the final check expects unchanged.
        SAMPLEFOLDER::Record("Version 3.72 (ENG)", sample.At("game"));
        HeadlessSetElevated(c.elevated);
        // A declined or failed start has no status of its own: the program's is 0.
        HeadlessSetRelaunchResult(c.result, c.result == PLAT_RELAUNCH_DONE ? c.exitStatus : 99);
        int exitStatus = -100;
        if (c.windowOpens) {
            // A run that goes on to the wizard: leave it at its first page.
            PLAYER player;
            player.commandLine = c.commandLine;
            // The run is closed as soon as the language page appears; both elevated rows expect
            // status 0 from this.
            player.When(PLAYER::OnPage(PAGE_LANGUAGE), [](WIZARD&) { HeadlessPost(WM_CLOSE); });
            exitStatus = player.Run();
        } else {
            exitStatus = RunProgram(nullptr, c.commandLine);
        }
        // For "the player answers No" the backend reports 99, but 0 is expected, so passing a
        // declined relaunch's status through would fail here; in the first row the copy's 7 must
        // come back as ours.
        EXPECT_EQ(exitStatus, c.exitStatus);
        // ASSERT rather than EXPECT, so index 0 below is never read from an empty list.
        ASSERT_EQ(HeadlessRelaunches().size(), c.relaunches ? 1u : 0u);
        if (c.relaunches) {
            // The copy gets the command line unchanged, including the quoted path with a space in
            // it.
            EXPECT_EQ(HeadlessRelaunches()[0].commandLine, c.commandLine) << "the same command line";
        }
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(HeadlessCount("CreateWindow"), c.windowOpens ? 1 : 0) << "no page before the rights are settled";
        if (!c.windowOpens) {
            // A run that stops before any page must not read the registry either.
            EXPECT_EQ(HeadlessCount("RegOpenKey"), 0);
        }
        EXPECT_EQ(Snapshot(sample.At("game")), installed) << "nothing touched";
        EXPECT_EQ(RecordValue("Version"), RegText("Version 3.72 (ENG)"));
    }
}

TEST_F(RightsTest, FinishInTheElevatedCopyHandsTheReadmeBack)
{
    // Two ways of holding rights: as the copy, marked on the command line, or elevated from the
    // start.
    for (bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "elevated copy" : "started elevated");
        ResetProcess();
        SAMPLEFOLDER sample;
        ASSERT_TRUE(sample.Standard());
        const std::string game = sample.At("game");
        PLAYER player;
        player.commandLine = copy ? "-kvelevated=C:\\Temp\\kvu1.tmp" : "";
        // Slot 1 on the language page, Enter on the versions page, then slot 4 (Finish) on the
        // last page.
        player.Click(PAGE_LANGUAGE, 1).Enter(PAGE_VERSIONS).Click(PAGE_COMPLETED, 4);
        EXPECT_EQ(player.Run(), 0);
        // done is the step the script reached, shown when it stops early.
        EXPECT_TRUE(player.Finished()) << "script stopped at step " << player.done;
        EXPECT_EQ(RecordValue("Version"), RegText(UPDATE_VERSION));
        const std::vector<std::string> handedBack = HeadlessHandBacks();
        if (copy) {
            EXPECT_EQ(handedBack, std::vector<std::string>{game + "/readme.txt"});
            EXPECT_TRUE(HeadlessShellRequests().empty()) << "the administrator's copy opens nothing";
        } else {
            EXPECT_TRUE(handedBack.empty());
            ASSERT_EQ(HeadlessShellRequests().size(), 1u);
            EXPECT_EQ(HeadlessShellRequests()[0].path, game + "/readme.txt");
        }
    }
}

TEST_F(RightsTest, RegistryCallsAskOnlyForTheRightsTheyUse)
{
    SAMPLEFOLDER sample;
    ASSERT_TRUE(sample.Standard());
    PLAYER player;
    player.Click(PAGE_LANGUAGE, 1).Enter(PAGE_VERSIONS).Click(PAGE_COMPLETED, 4);
    EXPECT_EQ(player.Run(), 0);
    ASSERT_TRUE(player.Finished());
    // The game's key, and the program's own, where a run names its journal's folder.
    const std::string key = KV_RECORD_KEY, own = UPDATER_KEY_PATH;
    int opens = 0, creates = 0;
    for (const std::string& call : HeadlessCalls()) {
        if (call.rfind("RegOpenKey(", 0) == 0) {
            // Calls on the program's own key are skipped, so only calls on the game's key are
            // checked and counted.
            if (call == "RegOpenKey(" + own + ",0x1)") continue;
            EXPECT_EQ(call, "RegOpenKey(" + key + ",0x1)") << "reading asks for KEY_QUERY_VALUE alone";
            ++opens;
        }
        if (call.rfind("RegCreateKey(", 0) == 0) {
            if (call == "RegCreateKey(" + own + ",0x6)") continue;
            // The value 0x6 comes from KEY_SET_VALUE (0x2) combined with KEY_CREATE_SUB_KEY (0x4).
            EXPECT_EQ(call, "RegCreateKey(" + key + ",0x6)") << "writing asks for KEY_SET_VALUE | KEY_CREATE_SUB_KEY";
            ++creates;
        }
    }
    EXPECT_EQ(opens, 3) << "Location to look for a run cut short, then Version and Location";
    EXPECT_EQ(creates, 1) << "the new Version";
    // The count of keys still open must be zero at the end.
    EXPECT_EQ(HeadlessRegOpenKeys(), 0);
}

// Checks the headless registry itself: a key handle opened for one right must refuse the other.
TEST(HeadlessRegistryRights, AKeyDoesOnlyWhatItWasOpenedFor)
{
    HeadlessReset();
    HeadlessRegPut("K", "V", RegText("x"));
    PLATKEY key = nullptr;
    char buffer[8];
    // In and out size for the query: 8 bytes, enough for "y" and its zero.
    uint32_t size = sizeof buffer;
    ASSERT_TRUE(PlatRegOpenKey("K", KEY_SET_VALUE, &key));
    EXPECT_FALSE(PlatRegQueryValue(key, "V", buffer, &size)) << "no query right";
    EXPECT_TRUE(PlatRegSetValue(key, "V", "y"));
    PlatRegCloseKey(key);
    ASSERT_TRUE(PlatRegOpenKey("K", KEY_QUERY_VALUE, &key));
    EXPECT_FALSE(PlatRegSetValue(key, "V", "z")) << "no set right";
    EXPECT_TRUE(PlatRegQueryValue(key, "V", buffer, &size));
    EXPECT_STREQ(buffer, "y");
    PlatRegCloseKey(key);
    // This test uses no fixture, so it resets the backend itself and does not leave key K behind
    // for later tests.
    HeadlessReset();
}

}  // namespace
