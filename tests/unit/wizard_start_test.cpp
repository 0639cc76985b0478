// The whole program from entry to exit on the headless backend: construction order,
// start-up failures and the packing run.
#include "gfx/bfio.h"
#include "gfx/input.h"
#include "base/memory.h"
#include "engine/package.h"
#include "platform/headless/headless.h"
#include "support/gfxtest.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The box text a wizard run shows when it cannot open graphics for lack of font files, as in every
// test here that does not call CopyBuiltFonts.
const char* const NoFonts =
    "Error: Unable to open graphics: the font file arial_narrow_10.fnt is missing. Extract all files of the update "
    "into one folder, then start kvupdate.exe from that folder.";

// Names of allocations to fail. This points at the fixture's set only between SetUp and TearDown,
// so outside a test RefuseNamed refuses nothing.
std::set<std::string>* g_refused = nullptr;

// Allocation-fault hook: returning true makes the allocation with that name fail. A null set or an
// unlisted name lets it go ahead.
bool RefuseNamed(const char* what)
{
    return g_refused && g_refused->count(what) > 0;
}

// Flattens the recorded message boxes into "caption: text" strings in the order they were shown,
// so a single vector comparison checks count, order and wording at once.
std::vector<std::string> BoxTexts()
{
    std::vector<std::string> texts;
    for (const HEADLESSBOX& box : HeadlessBoxes()) texts.push_back(box.caption + ": " + box.text);
    return texts;
}

class ProgramStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears the recorded calls, boxes and pumps first, so each test counts only its own run.
        HeadlessReset();
        // Fresh shell and input state keeps a graphics pointer or a latch left by an earlier test
        // from reaching this one.
        g_shell = SHELLSTATE{};
        g_input = INPUTLATCHES{};
        g_refused = &refused;
        // The hook is installed only after g_refused points at the fixture's set.
        g_allocFault = RefuseNamed;
    }
    void TearDown() override
    {
        // The hook is removed before the set pointer is cleared, the reverse of SetUp, so it never
        // reads a set that is gone.
        g_allocFault = nullptr;
        g_refused = nullptr;
        HeadlessReset();
    }
    // Writes one file per FileTable entry, each holding its own name followed by " contents", so a
    // packing run has every source it reads.
    void MakeSources()
    {
        for (int i = 0; i < FILE_COUNT; ++i)
            ASSERT_TRUE(WriteFileBytes(FileTable[i].name, std::string(FileTable[i].name) + " contents"));
    }
    std::set<std::string> refused;
    TEMPDIR dir;
};

TEST_F(ProgramStartTest, WithoutGraphicsTheProgramReportsAndEnds)
{
    // Seeds a known cursor handle so the test can check that the run gives it back.
    PlatSetCursor(reinterpret_cast<PLATCURSOR>(intptr_t{55}));
    EXPECT_EQ(RunProgram(nullptr, nullptr), 0);
    std::vector<std::string> expected = {NoFonts};
    EXPECT_EQ(BoxTexts(), expected);
    EXPECT_EQ(HeadlessPumpCount(), 0) << "the loop is not entered";
    // The mouse showed busy, then the arrow, and gave the earlier cursor back at the end.
    EXPECT_EQ(HeadlessCount("SetCursor(102)"), 1);
    EXPECT_EQ(HeadlessCount("SetCursor(101)"), 1);
    EXPECT_EQ(PlatGetCursor(), reinterpret_cast<PLATCURSOR>(intptr_t{55}));
    // After the failed start, graphics and both input singletons have been released.
    EXPECT_EQ(g_shell.bfio, nullptr);
    EXPECT_EQ(MOUSE::Instance(), nullptr);
    EXPECT_EQ(KEYBOARD::Instance(), nullptr);
}

TEST_F(ProgramStartTest, StartUpFailuresEachShowTheirBoxInOrder)
{
    // Refusing both input objects does not stop the run. Each failure gets its own box, mouse
    // before keyboard, before the font error.
    refused = {"mouse", "keyboard"};
    EXPECT_EQ(RunProgram(nullptr, ""), 0);
    std::vector<std::string> expected = {"Error: Unable to create mouse", "Error: Unable to create keyboard",
                                         NoFonts};
    EXPECT_EQ(BoxTexts(), expected);
    EXPECT_EQ(HeadlessCount("SetCursor"), 0) << "no mouse, no cursor change";
    EXPECT_EQ(HeadlessPumpCount(), 0);
}

// With no memory for the application the wizard's run ends quietly: no box, no window. The
// windowless runs never make the application: they run all the same.
TEST_F(ProgramStartTest, NoMemoryForTheApplicationEndsTheWizardRunAlone)
{
    MakeSources();
    const struct {
        const char* commandLine;
        int status;
        bool packed;
        std::vector<std::string> boxes;
    } cases[] = {
        {"", 0, false, {}},
        {"-pack", 0, true, {"Setup: Packed files successfully !"}},
        {"-verify", 5, false, {}},  // the check ran, and found no package
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        // Deletes any package left by the previous case, so FileExists reflects this run alone.
        std::remove(PACKAGE_NAME);
        refused = {"application"};
        EXPECT_EQ(RunProgram(nullptr, c.commandLine), c.status);
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(HeadlessCount("CreateWindow"), 0);
        EXPECT_EQ(FileExists(PACKAGE_NAME), c.packed);
        // Resets between cases so BoxTexts and the window count cover one run only.
        HeadlessReset();
    }
}

TEST_F(ProgramStartTest, PackingRunIsChosenByACaseSensitiveSubstring)
{
    MakeSources();
    struct CASE {
        const char* commandLine;
        bool packs;
    };
    // "x-packed" packs because "-pack" appears inside it, "-PACK" does not because the match is
    // case-sensitive, and a null command line acts like an empty one.
    const CASE cases[] = {
        {"-pack", true}, {"x-packed", true}, {"/q -pack /s", true}, {"-PACK", false}, {"", false}, {nullptr, false},
    };
    for (const CASE& c : cases) {
        HeadlessReset();
        std::remove(PACKAGE_NAME);
        EXPECT_EQ(RunProgram(nullptr, c.commandLine), 0);
        // A packing run reports in its box and opens no window; a wizard run (here without
        // fonts) tries to.
        std::vector<std::string> expected;
        expected.push_back(c.packs ? "Setup: Packed files successfully !" : NoFonts);
        EXPECT_EQ(BoxTexts(), expected) << (c.commandLine ? c.commandLine : "(none)");
        // Its weight chooses the icon: the packing run's news, the wizard's error.
        ASSERT_EQ(HeadlessBoxes().size(), 1u);
        EXPECT_EQ(HeadlessBoxes()[0].weight, c.packs ? PLAT_BOX_INFORMATION : PLAT_BOX_ERROR);
        EXPECT_EQ(FileExists(PACKAGE_NAME), c.packs);
        EXPECT_EQ(HeadlessCount("CreateWindow"), c.packs ? 0 : 1) << (c.commandLine ? c.commandLine : "(none)");
    }
}

TEST_F(ProgramStartTest, FailedPackingRunIsReportedAndKeepsThePackage)
{
    MakeSources();
    ASSERT_TRUE(WriteFileBytes(PACKAGE_NAME, "old package"));
    // Removing one source makes the packing run fail; the older package on disk must come through
    // unchanged.
    std::remove("language.ldb");
    EXPECT_EQ(RunProgram(nullptr, "-pack"), 5) << "a build script can tell";
    std::vector<std::string> expected = {"Setup: Unable to pack files"};
    EXPECT_EQ(BoxTexts(), expected);
    EXPECT_EQ(HeadlessBoxes()[0].weight, PLAT_BOX_ERROR);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(PACKAGE_NAME, &bytes));
    EXPECT_EQ(bytes, "old package");
}

TEST_F(ProgramStartTest, PackingRunMakesNoInputObjectsAndNoWindow)
{
    MakeSources();
    refused = {"mouse"};
    // The status is ignored here. Although the mouse is refused, no mouse error box appears,
    // because a packing run never tries to create one.
    RunProgram(nullptr, "-pack");
    std::vector<std::string> expected = {"Setup: Packed files successfully !"};
    EXPECT_EQ(BoxTexts(), expected);
    EXPECT_EQ(HeadlessCount("SetCursor"), 0);
    EXPECT_EQ(HeadlessCount("RegisterClass"), 0);
    EXPECT_EQ(HeadlessCount("CreateWindow"), 0);
    EXPECT_EQ(HeadlessPumpCount(), 0);
}

}  // namespace

namespace {

TEST_F(ProgramStartTest, AMissingFontFileIsNamedInTheBox)
{
    // With the built fonts copied and only arial_16.fnt removed, the box names exactly the file
    // that is absent.
    ASSERT_TRUE(CopyBuiltFonts());
    ASSERT_EQ(std::remove("arial_16.fnt"), 0);
    EXPECT_EQ(RunProgram(nullptr, ""), 0);
    std::vector<std::string> expected = {
        "Error: Unable to open graphics: the font file arial_16.fnt is missing. Extract all files of the update into "
        "one folder, then start kvupdate.exe from that folder."};
    EXPECT_EQ(BoxTexts(), expected);
    EXPECT_EQ(HeadlessPumpCount(), 0);
}

}  // namespace
