// Texts joined into fixed buffers: whole, or refused without writing past the buffer.
#include "base/text.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// The platform's separator as a one-character string, so the expected paths hold on any platform.
const std::string Sep(1, PLAT_PATH_SEP);

TEST(Text, JoinedWholeOrRefused)
{
    // TEXT_SIZE - 1 characters and the terminator fill a buffer of TEXT_SIZE exactly; one
    // character more cannot fit.
    const std::string longest(TEXT_SIZE - 1, 'x');
    struct CASE {
        const char* what;
        size_t size;
        std::function<bool(char*, size_t)> join;
        bool fits;
        std::string whole;
    };
    // Each size counts the terminator: "abcdef" needs 7, "folder", the separator and "name" need
    // 12, and "loc", "qstart" and "*.qst" with two separators need 17, so one byte less is
    // refused.
    const CASE cases[] = {
        {"four parts, exactly", 7, [](char* o, size_t s) { return JoinText(o, s, "ab", "cd", "e", "f"); }, true,
         "abcdef"},
        {"four parts, a byte short", 6, [](char* o, size_t s) { return JoinText(o, s, "ab", "cd", "e", "f"); }, false,
         ""},
        {"two parts", 9, [](char* o, size_t s) { return JoinText(o, s, "name", ".pub"); }, true, "name.pub"},
        {"nothing in one byte", 1, [](char* o, size_t s) { return JoinText(o, s, "", ""); }, true, ""},
        {"folder and name, exactly", 12, [](char* o, size_t s) { return JoinPath(o, s, "folder", "name"); }, true,
         "folder" + Sep + "name"},
        {"folder and name, a byte short", 11, [](char* o, size_t s) { return JoinPath(o, s, "folder", "name"); }, false,
         ""},
        {"root and name", 6, [](char* o, size_t s) { return JoinPath(o, s, "", "name"); }, true, Sep + "name"},
        {"sub-folder between, exactly", 17, [](char* o, size_t s) { return JoinPath(o, s, "loc", "qstart", "*.qst"); },
         true, "loc" + Sep + "qstart" + Sep + "*.qst"},
        {"sub-folder between, a byte short", 16,
         [](char* o, size_t s) { return JoinPath(o, s, "loc", "qstart", "*.qst"); }, false, ""},
        {"the longest text", TEXT_SIZE, [&](char* o, size_t s) { return CopyText(o, s, longest.c_str()); }, true,
         longest},
        {"one more than the longest", TEXT_SIZE,
         [&](char* o, size_t s) { return CopyText(o, s, (longest + "y").c_str()); }, false, ""},
        {"no room at all", 0, [](char* o, size_t s) { return CopyText(o, s, "a"); }, false, ""},
    };
    for (const CASE& c : cases) {
        // The buffer given, then bytes that must stay as they were.
        char buffer[TEXT_SIZE + 16];
        // The whole buffer is filled with '#' so any byte written past the size given shows.
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(c.join(buffer, c.size), c.fits) << c.what;
        // Checked even for a refused join: bytes at or beyond the size must stay '#'.
        for (size_t i = c.size; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << c.what << ": written at " << i;
        // With no room at all nothing may be written, not even a terminator.
        if (c.size == 0) continue;
        // Refused or not, a terminator must lie within the size given, so the buffer is always a
        // valid string.
        ASSERT_NE(memchr(buffer, '\0', c.size), nullptr) << c.what << ": not terminated";
        if (c.fits) {
            EXPECT_EQ(std::string(buffer), c.whole) << c.what;
        }
    }
}

}  // namespace
