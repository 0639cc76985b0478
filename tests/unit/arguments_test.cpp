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
