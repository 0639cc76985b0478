// The copy's command line: every argument written so that the Windows rules of splitting a
// line (which SplitCommandLine follows) give back exactly the arguments it was built from.
#include "app/commandline.h"
#include "platform/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> SplitBack(const std::string& line)
{
    static char storage[65536];
    static const char* argv[256];
    const int argc = SplitCommandLine(line.c_str(), storage, sizeof storage, argv, 256);
    EXPECT_GE(argc, 0) << line;
    return std::vector<std::string>(argv, argv + (argc > 0 ? argc : 0));
}

TEST(ArgumentsTest, EveryArgumentComesBackAsItWas)
{
    std::vector<std::string> many;
    for (int i = 0; i < 70; ++i) many.push_back("word" + std::to_string(i));
    const std::vector<std::vector<std::string>> lines = {
        {"-silent", "-lang=FRA"},
        {"C:\\Games\\KV 99\\"},                     // a quoted path with spaces and a trailing backslash
        {"C:\\Games\\", "-silent"},                 // a path ending in a backslash
        {"say \"hello\"", "a\"b", "\""},            // embedded quotes
        {"\\\\server\\share\\", "a\\\\\"b", "\\"},  // backslashes before quotes and at the ends
        {"", "tab\there", "two  spaces", "line\nbreak"},
        {"\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",
         "\xE4\xB8\xAD\xE6\x96\x87 \xE8\xB7\xAF\xE5\xBE\x84"},  // Cyrillic, Greek, Chinese (UTF-8)
        many,
    };
    for (const auto& arguments : lines) {
        std::vector<std::string> withMarker = {"-kvelevated=C:\\Users\\A B\\AppData\\Local\\Temp\\kvu1.tmp"};
        withMarker.insert(withMarker.end(), arguments.begin(), arguments.end());
        char line[8192];
        size_t used = 0;
        line[0] = '\0';
        for (const std::string& a : withMarker) ASSERT_TRUE(AppendArgument(line, sizeof line, &used, a.c_str())) << a;
        EXPECT_EQ(SplitBack(line), withMarker) << line;
    }
}

TEST(ArgumentsTest, AnArgumentThatDoesNotFitLeavesTheLineAsItWas)
{
    char line[16];
    size_t used = 0;
    line[0] = '\0';
    ASSERT_TRUE(AppendArgument(line, sizeof line, &used, "-silent"));
    EXPECT_FALSE(AppendArgument(line, sizeof line, &used, "C:\\Games\\KV 99"));
    EXPECT_EQ(std::string(line), "-silent");
    EXPECT_EQ(used, 7u);
    // Wide text takes the same rules.
    wchar_t wide[32];
    size_t wideUsed = 0;
    wide[0] = L'\0';
    ASSERT_TRUE(AppendArgument(wide, 32, &wideUsed, L"a \"b\"\\"));
    EXPECT_EQ(std::wstring(wide), L"\"a \\\"b\\\"\\\\\"");
}

}  // namespace

namespace {

// The marker names the hand-back file and its identity; the copy reads back exactly what was
// written, and nothing else passes for a marker.
TEST(ArgumentsTest, TheMarkerCarriesTheFileAndItsIdentity)
{
    const HANDBACKID id{0x89abcdefu, 0x0123456789abcdefull};
    wchar_t marker[128];
    ASSERT_TRUE(WriteHandBackMarker(marker, 128, L"-kvelevated", id, L"C:\\Temp\\kv 1\\report.txt"));
    EXPECT_EQ(std::wstring(marker), L"-kvelevated=89abcdef-0123456789abcdef:C:\\Temp\\kv 1\\report.txt");
    HANDBACKID read{};
    const wchar_t* path = nullptr;
    ASSERT_TRUE(ReadHandBackMarker(static_cast<const wchar_t*>(marker), L"-kvelevated", &read, &path));
    EXPECT_EQ(read.volume, id.volume);
    EXPECT_EQ(read.index, id.index);
    EXPECT_EQ(std::wstring(path), L"C:\\Temp\\kv 1\\report.txt");

    char small[40];
    EXPECT_FALSE(WriteHandBackMarker(small, sizeof small, "-kvelevated", id, "C:\\Temp\\report.txt"));
    EXPECT_STREQ(small, "") << "never cut";

    for (const char* notAMarker : {"-kvelevated", "-kvelevated=C:\\t\\kvu1.tmp", "-kvelevated=89abcdef-0123456789abcdef:",
                                   "-kvelevated=89abcdef-0123456789abcdeF:C:\\x", "-kvelevated=89abcde-0123456789abcdef0:C:\\x",
                                   "-kvelevatedX=89abcdef-0123456789abcdef:C:\\x", "-silent"}) {
        const char* p = nullptr;
        EXPECT_FALSE(ReadHandBackMarker(notAMarker, "-kvelevated", &read, &p)) << notAMarker;
    }
}

// The folder the copy starts in: what a final path stands for, where a program's current folder
// can name it.
TEST(ArgumentsTest, AFinalPathAsAFolder)
{
    const struct {
        const char* finalPath;
        const char* folder;  // null: refused
    } cases[] = {
        {"\\\\?\\C:\\Games\\Kickvale 99-00", "C:\\Games\\Kickvale 99-00"},  // a SUBST drive's folder, resolved
        {"\\\\?\\d:\\", "d:\\"},
        {"\\\\?\\UNC\\server\\share\\updates", "\\\\server\\share\\updates"},  // a mapped network drive's
        {"\\\\?\\Volume{0b5a2c4e-1111-2222-3333-444455556666}\\x", nullptr},   // a volume without a letter
        {"\\\\?\\UNC\\", nullptr},
        {"\\\\?\\UNC\\\\x", nullptr},
        {"\\\\?\\C:", nullptr},
        {"C:\\plain", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        char out[64] = "unchanged";
        EXPECT_EQ(FolderFromFinalPath(c.finalPath, out, sizeof out), c.folder != nullptr) << c.finalPath;
        EXPECT_EQ(std::string(out), c.folder ? c.folder : "") << c.finalPath;
    }
    char tight[8];
    EXPECT_TRUE(FolderFromFinalPath("\\\\?\\C:\\abcd", tight, sizeof tight));
    EXPECT_FALSE(FolderFromFinalPath("\\\\?\\C:\\abcde", tight, sizeof tight));
    EXPECT_STREQ(tight, "");
    EXPECT_FALSE(FolderFromFinalPath("\\\\?\\UNC\\s\\abcdef", tight, sizeof tight));
}

}  // namespace
