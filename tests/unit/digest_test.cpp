// The platform's SHA-256 against the standard's own examples, whole and in pieces.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Turns each byte into two lowercase hex digits, high half first, so 0xBA becomes "ba".
std::string Hex(const unsigned char* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < count; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

// The digest of `count` copies of text, added `piece` bytes at a time.
std::string DigestOfRepeated(const std::string& text, size_t count, size_t piece)
{
    // The whole input is built first so that every piece size hashes exactly the same bytes.
    std::string all;
    for (size_t i = 0; i < count; ++i) all += text;
    PLATDIGEST digest;
    // Failures come back as text that cannot equal any expected digest, so the test output names
    // the step that failed.
    if (!PlatDigestBegin(&digest)) return "begin failed";
    for (size_t at = 0; at < all.size(); at += piece) {
        // The last piece is cut to what remains: three bytes in pieces of 63 make a single call of
        // three.
        const size_t n = all.size() - at < piece ? all.size() - at : piece;
        if (!PlatDigestAdd(&digest, all.data() + at, n)) return "add failed";
    }
    unsigned char out[PLAT_DIGEST_SIZE];
    if (!PlatDigestFinish(&digest, out)) return "finish failed";
    return Hex(out, sizeof out);
}

TEST(Digest, StandardVectors)
{
    struct CASE {
        const char* text;
        size_t count;
        const char* expected;
    };
    const CASE cases[] = {
        {"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a", 1000000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const CASE& c : cases) {
        // Pieces of 63 cross the 64-byte SHA-256 block boundary at shifting offsets, and pieces of
        // 2000000 exceed even the million-byte input, so that input goes in whole.
        for (size_t piece : {size_t{1}, size_t{63}, size_t{65536}, size_t{2000000}}) {
            if (piece == 1 && c.count > 1) continue;  // a million one-byte calls add nothing
            EXPECT_EQ(DigestOfRepeated(c.text, c.count, piece), c.expected) << c.text << " in pieces of " << piece;
        }
    }
}

TEST(Digest, ARecordIsUsedOnlyBetweenBeginAndFinish)
{
    // A zeroed record that was never begun must refuse additions.
    PLATDIGEST digest{};
    unsigned char out[PLAT_DIGEST_SIZE];
    EXPECT_FALSE(PlatDigestAdd(&digest, "x", 1)) << "never begun";
    ASSERT_TRUE(PlatDigestBegin(&digest));
    // Null data is refused when a length is given but accepted with length zero, and the expected
    // result is still the digest of empty input.
    EXPECT_FALSE(PlatDigestAdd(&digest, nullptr, 3));
    EXPECT_TRUE(PlatDigestAdd(&digest, nullptr, 0));
    ASSERT_TRUE(PlatDigestFinish(&digest, out));
    EXPECT_EQ(Hex(out, sizeof out), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_FALSE(PlatDigestFinish(&digest, out)) << "finished already";
    ASSERT_TRUE(PlatDigestBegin(&digest));
    // Ending twice is tolerated, and an ended record refuses further additions until it is begun
    // again.
    PlatDigestEnd(&digest);
    PlatDigestEnd(&digest);
    EXPECT_FALSE(PlatDigestAdd(&digest, "x", 1)) << "ended";
}

}  // namespace
