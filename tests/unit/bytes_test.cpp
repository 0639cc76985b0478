// 32-bit integers in the stored files' byte orders, and runs of bytes copied through a buffer.
#include "base/bytecopy.h"
#include "base/bytes.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Each case gives four bytes and their value read little-endian and big-endian, then as signed
// 32-bit numbers. The rows put the 0x80 bit in the first or last byte, so the sign shows in only
// one reading: {0x00,0x00,0x00,0x80} is 0x80000000 (INT32_MIN) little-endian, but 0x80 (128)
// big-endian.
TEST(Bytes, ThirtyTwoBitsInBothOrdersWithTheSignBit)
{
    struct CASE {
        unsigned char bytes[4];
        uint32_t little, big;
        int32_t littleSigned, bigSigned;
    };
    const CASE cases[] = {
        {{0x01, 0x02, 0x03, 0x04}, 0x04030201u, 0x01020304u, 0x04030201, 0x01020304},
        {{0x00, 0x00, 0x00, 0x00}, 0u, 0u, 0, 0},
        {{0x00, 0x00, 0x00, 0x80}, 0x80000000u, 0x00000080u, INT32_MIN, 0x80},
        {{0x80, 0x00, 0x00, 0x00}, 0x00000080u, 0x80000000u, 0x80, INT32_MIN},
        {{0x01, 0x00, 0x00, 0x80}, 0x80000001u, 0x01000080u, INT32_MIN + 1, 0x01000080},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 0x7FFFFFFFu, 0xFFFFFF7Fu, INT32_MAX, -129},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu, 0xFFFFFFFFu, -1, -1},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(ReadLE32(c.bytes), c.little);
        EXPECT_EQ(ReadBE32(c.bytes), c.big);
        EXPECT_EQ(SignedFromBits(c.little), c.littleSigned);
        // SignedFromBits keeps the bit pattern and reinterprets it, so 0xFFFFFF7F from the
        // last-but-one row comes back as -129.
        EXPECT_EQ(SignedFromBits(c.big), c.bigSigned);
        // Written back from the signed value, as a package slot is.
        unsigned char written[4];
        // Only the little-endian order is written back, and from the signed value. Casting to
        // uint32_t and writing must rebuild the original four bytes, so negative values are
        // covered by the round trip too.
        WriteLE32(written, static_cast<uint32_t>(c.littleSigned));
        EXPECT_EQ(memcmp(written, c.bytes, 4), 0) << c.little;
    }
}

// Hashes the whole string in one Add call, as the reference that CopyBytes' piecewise digest must
// equal. If any step fails, it returns the text "no digest" instead of a digest.
std::string DigestBytes(const std::string& bytes)
{
    PLATDIGEST digest;
    unsigned char out[PLAT_DIGEST_SIZE];
    if (!PlatDigestBegin(&digest) || !PlatDigestAdd(&digest, bytes.data(), bytes.size()) ||
        !PlatDigestFinish(&digest, out))
        return "no digest";
    return std::string(reinterpret_cast<char*>(out), sizeof out);
}

std::string Contents(FILE* file)
{
    std::string bytes;
    // After writing, the file position sits at the end, so the file is rewound before its bytes
    // are read back one by one until EOF.
    rewind(file);
    for (int c; (c = fgetc(file)) != EOF;) bytes += static_cast<char>(c);
    return bytes;
}

TEST(Bytes, CopiedThroughTheBufferOrFaulted)
{
    const std::string source = "0123456789";
    struct CASE {
        int64_t size;
        size_t bufferSize;
        bool copied;
        unsigned char fault;  // 9: left as it was
    };
    // Pieces that end on and across the buffer's end; a source shorter than asked (its fault);
    // no room to read into (nothing copied, and no endless loop).
    const CASE cases[] = {
        {0, 3, true, 9},   {1, 3, true, 9},   {3, 3, true, 9},   {4, 3, true, 9},  {10, 3, true, 9},
        {10, 10, true, 9}, {10, 64, true, 9}, {11, 3, false, 1}, {4, 0, false, 0}, {0, 0, true, 9},
    };
    for (const CASE& c : cases) {
        FILE* from = tmpfile();
        FILE* to = tmpfile();
        ASSERT_TRUE(from && to);
        ASSERT_EQ(fwrite(source.data(), 1, source.size(), from), source.size());
        rewind(from);
        unsigned char buffer[64];
        PLATDIGEST digest;
        ASSERT_TRUE(PlatDigestBegin(&digest));
        // The value 9 is set before each call so the case table can tell an untouched fault from
        // one CopyBytes set. Asking for 11 of 10 bytes gives 1; asking for 4 bytes with a
        // zero-sized buffer gives 0.
        unsigned char fault = 9;
        const bool copied = CopyBytes(from, c.size, buffer, c.bufferSize, to, &digest, &fault);
        EXPECT_EQ(copied, c.copied) << c.size << " through " << c.bufferSize;
        EXPECT_EQ(fault, c.fault) << c.size << " through " << c.bufferSize;
        if (copied) {
            // A successful copy must leave exactly the first size bytes in the destination. The
            // digest fed during the copy must match the one-shot digest of those same bytes.
            const std::string expected = source.substr(0, static_cast<size_t>(c.size));
            EXPECT_EQ(Contents(to), expected) << c.size << " through " << c.bufferSize;
            unsigned char got[PLAT_DIGEST_SIZE];
            ASSERT_TRUE(PlatDigestFinish(&digest, got));
            EXPECT_EQ(std::string(reinterpret_cast<char*>(got), sizeof got), DigestBytes(expected));
        } else {
            // A failed copy leaves its digest unfinished, so it is closed with PlatDigestEnd
            // instead of PlatDigestFinish.
            PlatDigestEnd(&digest);
        }
        fclose(from);
        fclose(to);
    }
}

}  // namespace
