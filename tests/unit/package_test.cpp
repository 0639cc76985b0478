// Update package: packer layout and failures, extractor failures, round trip.
//
// Every test runs in its own temporary folder, made the current directory, since both the
// packer and the extractor work on "update.dat" there. Write and close failures come from
// the headless backend's switches.
#include "base/memory.h"
#include "engine/package.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/headless/headless.h"

#include <openssl/evp.h>

namespace fs = std::filesystem;

namespace {

// Two GiB is 2^31 bytes, one more than INT32_MAX, the largest size a signed 32-bit header slot (as
// read by SlotAt) can hold. A source resized to this length cannot be described in the header at
// all.
const int64_t TWO_GIB = int64_t(1) << 31;

// Reads in 4096-byte pieces until fread returns 0. A file that cannot be opened gives an empty
// string, the same as an empty file, so tests that must tell the two apart also call Exists.
std::string ReadAll(const char* path) {
    std::string data;
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return data;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
    fclose(f);
    return data;
}

// The ASSERTs return only from this helper, not from the calling test. A failed write still marks
// the test failed, but the caller carries on with whatever is on disk.
void WriteAll(const char* path, const std::string& data) {
    FILE* f = fopen(path, "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(fwrite(data.data(), 1, data.size(), f), data.size());
    ASSERT_EQ(fclose(f), 0);
}

// symlink_status with an error_code never throws. A path that cannot be examined gives a not-found
// status and so false, while a dangling symbolic link still counts as present.
bool Exists(const char* path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Distinct, position-dependent bytes for entry `entry`, so a block taken from the wrong
// offset or entry never compares equal.
std::string Content(int entry, int64_t size) {
    // Byte k of entry e is (e*37 + k*7 + k/251) & 0xFF. For entry 2, bytes 0 and 1 are 74 and 81.
    // The k/251 term moves the pattern by one every 251 bytes, so it does not repeat every 256
    // bytes and a block shifted by a multiple of 256 still differs.
    std::string data(static_cast<size_t>(size), '\0');
    for (int64_t k = 0; k < size; ++k) {
        data[static_cast<size_t>(k)] = static_cast<char>((entry * 37 + k * 7 + k / 251) & 0xFF);
    }
    return data;
}

// Writes the low byte first. For example, 620 (0x26C) becomes 0x6C 0x02 0x00 0x00, and -1 becomes
// four 0xFF bytes through the unsigned cast.
void AppendLittleEndian(std::string* out, int32_t value) {
    uint32_t bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<char>((bits >> shift) & 0xFF));
}

// Reads the four bytes at offset index*4, taking the highest-addressed byte first so each shift
// builds a little-endian value. The result is cast back to signed, so a slot written as -5 reads
// back as -5.
int32_t SlotAt(const std::string& package, int index) {
    uint32_t bits = 0;
    for (int b = 3; b >= 0; --b) {
        bits = (bits << 8) | static_cast<unsigned char>(package[static_cast<size_t>(index * 4 + b)]);
    }
    return static_cast<int32_t>(bits);
}

// A package as the format describes it: the header of `slots`, then for every data entry
// Content(i, slot) (nothing for a readme entry or a slot of 0 or less).
std::string BuildPackage(const int32_t (&slots)[FILE_COUNT], const FILEENTRY* table = FileTable) {
    // The header of FILE_COUNT little-endian slots always comes first, whatever the slot values
    // are, so damaged or negative slots can be written on purpose.
    std::string package;
    for (int i = 0; i < FILE_COUNT; ++i) AppendLittleEndian(&package, slots[i]);
    for (int i = 0; i < FILE_COUNT; ++i) {
        // A readme entry keeps its slot value in the header but gets no data, and a slot of 0 or
        // less adds no bytes. Later entries therefore start right after the previous real block.
        if (!IsReadmeEntry(table[i]) && slots[i] > 0) package += Content(i, slots[i]);
    }
    return package;
}

// Returns the raw 32-byte digest rather than hex text. If EVP_Digest fails it returns an empty
// string, which would make any trailer built from it shorter and its comparison fail.
std::string Sha256(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return std::string();
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// A package without its trailer as this packer writes it: "KVSH", each data entry's digest
// (zeros for a readme entry), the header's digest, the length 620 and the first 4 bytes of
// the digest of all that.
std::string WithTrailer(const std::string& plain, const FILEENTRY* table = FileTable) {
    // The expected bytes are built from the package itself: each block's size is read from plain's
    // own header, so the trailer matches whatever slots plain carries.
    std::string trailer = "KVSH";
    // Block data begins right after the header, and the offset advances only past data entries, in
    // table order.
    size_t at = PACKAGE_HEADER_SIZE;
    for (int i = 0; i < FILE_COUNT; ++i) {
        // A readme entry gets 32 zero bytes in place of a digest and does not move the offset,
        // because it has no block.
        if (IsReadmeEntry(table[i])) {
            trailer += std::string(32, '\0');
            continue;
        }
        const size_t size = static_cast<size_t>(SlotAt(plain, i));
        trailer += Sha256(plain.substr(at, size));
        at += size;
    }
    // The header gets its own digest, taken over exactly PACKAGE_HEADER_SIZE bytes, after all the
    // entry digests.
    trailer += Sha256(plain.substr(0, PACKAGE_HEADER_SIZE));
    AppendLittleEndian(&trailer, 620);
    // The 4-byte check is the first 4 bytes of a digest over everything in the trailer so far: the
    // signature, every digest and the length.
    trailer += Sha256(trailer).substr(0, 4);
    return plain + trailer;
}

// Fixture for the packer and extractor tests. Each test gets a fresh temporary directory as its
// current directory and clean headless switches, and is put back afterwards.
class PackageTest : public ::testing::Test {
protected:
    // The old directory is saved before chdir so TearDown can return to it. mkdtemp fills in the
    // XXXXXX of the pattern in place, which is why pattern is then used as the path. A fatal
    // failure here stops the test body from running.
    void SetUp() override {
        HeadlessReset();
        char* old = getcwd(oldDir_, sizeof oldDir_);
        ASSERT_NE(old, nullptr);
        char pattern[] = "/tmp/kv_package_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_EQ(chdir(pattern), 0);
    }

    // The switches are cleared first so none carries into the next test. The test leaves the
    // directory before deleting it, and a failed removal is ignored through the error code.
    void TearDown() override {
        HeadlessReset();
        EXPECT_EQ(chdir(oldDir_), 0);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Writes the loose files of table with Content(i, sizes[i]); readme entries are skipped.
    static void WriteSources(const int64_t (&sizes)[FILE_COUNT], const FILEENTRY* table = FileTable) {
        // Each source is written under the entry's bare name in the current directory. A readme
        // entry is never written, so a renamed readme slot names a file that does not exist unless
        // the test makes it.
        for (int i = 0; i < FILE_COUNT; ++i) {
            if (!IsReadmeEntry(table[i])) WriteAll(table[i].name, Content(i, sizes[i]));
        }
    }

    char oldDir_[4096] = {};
    std::string dir_;
};

// Sizes around the copy chunk, and the rest small and different from each other.
void TypicalSizes(int64_t (&sizes)[FILE_COUNT]) {
    // Entry i gets 100 + 13*i bytes, for example 321 for entry 17. Entry 0 is three chunks plus 7
    // bytes, entry 5 exactly one chunk and entry 6 one chunk plus one byte.
    for (int i = 0; i < FILE_COUNT; ++i) sizes[i] = 100 + 13 * i;
    sizes[0] = 3 * COPY_CHUNK + 7;
    sizes[5] = COPY_CHUNK;
    sizes[6] = COPY_CHUNK + 1;
}

TEST(PackageNames, ReadmeEntryIgnoresLetterCaseOnly) {
    struct {
        const char* name;
        bool readme;
    } cases[] = {
        {"readme.txt", true},     {"README.TXT", true},  {"ReadMe.Txt", true},
        {"readme.txt.bak", false}, {"readme.tx", false}, {"xreadme.txt", false},
        {"readme_eng.txt", false}, {"", false},          {"changes.txt", false},
    };
    // Only the whole name compared without regard to letter case counts as a readme. A longer or
    // shorter name, a prefix, a suffix or an empty name does not.
    for (const auto& c : cases) {
        EXPECT_EQ(IsReadmeEntry(FILEENTRY{c.name, "/"}), c.readme) << c.name;
    }
    // No entry of the real table is a readme, so tests that pack FileTable expect a data block for
    // every entry.
    for (int i = 0; i < FILE_COUNT; ++i) EXPECT_FALSE(IsReadmeEntry(FileTable[i])) << FileTable[i].name;
}

// ---- Packer: layout ---------------------------------------------------------------------

TEST_F(PackageTest, PackWritesHeaderOfSizesThenBlocksInTableOrder) {
    int64_t sizes[FILE_COUNT];
    TypicalSizes(sizes);
    WriteSources(sizes);
    // The packer reads from the current directory itself, not from a data sub-folder.
    ASSERT_TRUE(fs::create_directory("data"));
    WriteAll("data/euro.cfg", "not this one");

    // PackFiles with no table argument uses FileTable and writes PACKAGE_NAME in the current
    // directory.
    ASSERT_TRUE(PackFiles());

    std::string package = ReadAll(PACKAGE_NAME);
    // The expected length is the header plus every source size plus the trailer. The stray
    // data/euro.cfg must add nothing to it.
    int64_t total = PACKAGE_HEADER_SIZE;
    for (int64_t s : sizes) total += s;
    ASSERT_EQ(static_cast<int64_t>(package.size()), total + PACKAGE_TRAILER_SIZE);
    // The trailer is rebuilt from the package's own data and compared whole. Using == inside
    // EXPECT_TRUE keeps a mismatch from printing the binary package.
    EXPECT_TRUE(package == WithTrailer(package.substr(0, static_cast<size_t>(total)))) << "the trailer of digests";
    size_t at = PACKAGE_HEADER_SIZE;
    for (int i = 0; i < FILE_COUNT; ++i) {
        EXPECT_EQ(SlotAt(package, i), sizes[i]) << FileTable[i].name;
        // Each block must sit at the running offset with exactly its source's bytes, which checks
        // table order as well as content.
        EXPECT_TRUE(package.compare(at, static_cast<size_t>(sizes[i]), Content(i, sizes[i])) == 0)
            << FileTable[i].name;
        at += static_cast<size_t>(sizes[i]);
    }
    // After a successful pack the temporary package name must be gone.
    EXPECT_FALSE(Exists(PACKAGE_TEMP_NAME));
}

TEST_F(PackageTest, PackReplacesAnOlderPackage) {
    // The old package is far longer than the new one, so a package written over the old file in
    // place would keep stray bytes and have the wrong length.
    WriteAll(PACKAGE_NAME, std::string(100000, 'x'));
    int64_t sizes[FILE_COUNT];
    for (int64_t& s : sizes) s = 3;
    WriteSources(sizes);
    ASSERT_TRUE(PackFiles());
    // With 3 bytes per source, the only allowed size is header + 3*FILE_COUNT + trailer.
    EXPECT_EQ(ReadAll(PACKAGE_NAME).size(), size_t(PACKAGE_HEADER_SIZE + 3 * FILE_COUNT + PACKAGE_TRAILER_SIZE));
}

TEST_F(PackageTest, PackStoresAnEmptyFileAsLengthZero) {
    int64_t sizes[FILE_COUNT];
    TypicalSizes(sizes);
    // Two empty sources, one in the middle and the last entry, must each get slot 0 and no bytes.
    sizes[4] = 0;
    sizes[17] = 0;
    WriteSources(sizes);

    ASSERT_TRUE(PackFiles());

    int32_t slots[FILE_COUNT];
    for (int i = 0; i < FILE_COUNT; ++i) slots[i] = static_cast<int32_t>(sizes[i]);
    // BuildPackage adds nothing for a slot of 0, so equality shows the empty entries take no room
    // between their neighbours.
    EXPECT_TRUE(ReadAll(PACKAGE_NAME) == WithTrailer(BuildPackage(slots)));
}

TEST_F(PackageTest, PackNeitherMeasuresNorCopiesReadmeEntries) {
    FILEENTRY table[FILE_COUNT];
    for (int i = 0; i < FILE_COUNT; ++i) table[i] = FileTable[i];
    // PackFiles succeeding even though this file is absent shows a readme entry is never opened or
    // measured.
    table[3].name = "readme.txt";   // no such file: must not be opened
    table[10].name = "README.TXT";  // present, but has no data in the package
    int64_t sizes[FILE_COUNT];
    TypicalSizes(sizes);
    WriteSources(sizes, table);
    // The readme file exists but must not be copied; its slot must read 0 and its bytes must be
    // absent.
    WriteAll("README.TXT", "readme text that is not packed");

    ASSERT_TRUE(PackFiles(table));

    std::string package = ReadAll(PACKAGE_NAME);
    EXPECT_EQ(SlotAt(package, 3), 0);
    EXPECT_EQ(SlotAt(package, 10), 0);
    int32_t slots[FILE_COUNT];
    // The expected header holds 0 for both readme slots, and the expected trailer holds zero
    // digests for them.
    for (int i = 0; i < FILE_COUNT; ++i) slots[i] = IsReadmeEntry(table[i]) ? 0 : static_cast<int32_t>(sizes[i]);
    EXPECT_TRUE(package == WithTrailer(BuildPackage(slots, table), table));
}

// ---- Packer: failures leave an existing package as it was --------------------------------

enum FileSwitch { SWITCH_NONE, SWITCH_FAIL_OPEN, SWITCH_FAIL_WRITES, SWITCH_FAIL_CLOSE, SWITCH_FAIL_REPLACE };

// One packer failure: a missing or oversized source, or a headless switch on a path part, each
// with an older package present.
struct PackFailureCase {
    const char* name;
    int missingEntry;         // entry whose source is deleted, or -1
    int hugeEntry;            // entry whose source is made 2 GiB long (sparse), or -1
    FileSwitch fileSwitch;
    const char* switchPath;   // path part the switch applies to
    // Passed to HeadlessFailWrites. 10 is below the header size, since the header is at least
    // FILE_COUNT four-byte slots, and 2*COPY_CHUNK falls inside entry 0's block of 3*COPY_CHUNK +
    // 7 bytes.
    long long writeBudget;    // for SWITCH_FAIL_WRITES
};

// Every case must make PackFiles return false. The 2 GiB case relies only on the size exceeding
// what a slot can hold, since no switch is set.
const PackFailureCase kPackFailures[] = {
    {"FirstSourceMissing", 0, -1, SWITCH_NONE, nullptr, 0},
    {"LastSourceMissing", 17, -1, SWITCH_NONE, nullptr, 0},
    {"SourceCannotBeOpened", -1, -1, SWITCH_FAIL_OPEN, "language.ldb", 0},
    {"SourceOfTwoGiB", -1, 9, SWITCH_NONE, nullptr, 0},
    {"PackageCannotBeCreated", -1, -1, SWITCH_FAIL_OPEN, PACKAGE_TEMP_NAME, 0},
    {"HeaderWriteFails", -1, -1, SWITCH_FAIL_WRITES, PACKAGE_TEMP_NAME, 10},
    {"BlockWriteFails", -1, -1, SWITCH_FAIL_WRITES, PACKAGE_TEMP_NAME, 2 * COPY_CHUNK},
    {"CloseFails", -1, -1, SWITCH_FAIL_CLOSE, PACKAGE_TEMP_NAME, 0},
    {"ReplaceFails", -1, -1, SWITCH_FAIL_REPLACE, nullptr, 0},
};

class PackFailureTest : public PackageTest, public ::testing::WithParamInterface<PackFailureCase> {};

TEST_P(PackFailureTest, FailsAndKeepsOldPackage) {
    const PackFailureCase& c = GetParam();
    int64_t sizes[FILE_COUNT];
    TypicalSizes(sizes);
    WriteSources(sizes);
    // The old package has a distinct text followed by 5000 content bytes, so any change to it, or
    // its loss, is detected.
    const std::string old = "an older package that must survive\n" + Content(99, 5000);
    WriteAll(PACKAGE_NAME, old);
    if (c.missingEntry >= 0) {
        ASSERT_EQ(remove(FileTable[c.missingEntry].name), 0);
    }
    // Entry 9 becomes exactly 2^31 bytes long, one past the slot range.
    if (c.hugeEntry >= 0) fs::resize_file(FileTable[c.hugeEntry].name, static_cast<uintmax_t>(TWO_GIB));
    // The switch is set after the sources are written, so only PackFiles' own file operations are
    // affected.
    switch (c.fileSwitch) {
        case SWITCH_NONE: break;
        case SWITCH_FAIL_OPEN: HeadlessFailOpen(c.switchPath); break;
        case SWITCH_FAIL_WRITES: HeadlessFailWrites(c.switchPath, c.writeBudget); break;
        case SWITCH_FAIL_CLOSE: HeadlessFailClose(c.switchPath); break;
        case SWITCH_FAIL_REPLACE: HeadlessFailReplace(true); break;
    }

    EXPECT_FALSE(PackFiles());

    // A failed pack must leave the earlier package byte for byte as it was and remove its
    // temporary file.
    EXPECT_TRUE(ReadAll(PACKAGE_NAME) == old);
    EXPECT_FALSE(Exists(PACKAGE_TEMP_NAME));
}

// gtest requires the case name to be unique and made of letters, digits and underscores, since it
// becomes part of the test name.
INSTANTIATE_TEST_SUITE_P(Packer, PackFailureTest, ::testing::ValuesIn(kPackFailures),
                         [](const ::testing::TestParamInfo<PackFailureCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(PackageTest, FailedPackWithoutOldPackageLeavesNoFile) {
    int64_t sizes[FILE_COUNT];
    TypicalSizes(sizes);
    WriteSources(sizes);
    // Writes fail inside entry 0's block, after the header, so a partly written temporary file
    // exists for a while and must be removed.
    HeadlessFailWrites(PACKAGE_TEMP_NAME, COPY_CHUNK);
    EXPECT_FALSE(PackFiles());
    EXPECT_FALSE(Exists(PACKAGE_NAME));
    EXPECT_FALSE(Exists(PACKAGE_TEMP_NAME));
}

// ---- Extractor --------------------------------------------------------------------------

// Slot i of the standard test package: small and different per entry.
int32_t BaseSlot(int i) { return 40 + 3 * i; }

// Overrides one header slot of the standard test package. An index of -1 changes nothing.
struct SlotChange {
    int index;  // -1: none
    int32_t value;
};

// The bytes of the package put on disk. Only WHOLE is written as built, with no trailer, and
// STRAY_BYTES adds 3 bytes after the last block.
enum PackageShape { NO_PACKAGE, HEADER_ONLY_71, WHOLE, CUT_IN_ENTRY, STRAY_BYTES };

// The sentinels are negative so they can never equal a real expected size.
const int64_t DEST_ABSENT = -1;   // the destination must not exist afterwards
const int64_t DEST_ANY = -2;      // the destination is not looked at

// One extractor case. The slot changes apply before the package is built, so header and data stay
// consistent unless a slot is negative.
struct ExtractCase {
    const char* name;
    PackageShape shape;
    SlotChange change1, change2;
    int64_t cutAfter;         // CUT_IN_ENTRY: bytes of entry `index` still in the package
    int index;
    const char* destination;
    FileSwitch fileSwitch;
    const char* switchPath;   // path part the switch applies to
    long long writeBudget;
    bool ok;
    int fault;                // expected *packageFault; 77 (the value before the call) when ok
    int64_t destSize;         // bytes expected in the destination: a prefix of entry `index`
};

const SlotChange NONE = {-1, 0};

// Fault 1 goes with package-side problems and 0 with destination-side ones. In
// PackageCutInsideLastEntry, 2*COPY_CHUNK + 10 bytes of a 3*COPY_CHUNK + 100 block remain, and
// exactly the 2 whole chunks reach the destination. A negative slot on any data entry fails the
// extraction, whether it comes before or after the entry wanted. A WHOLE package has no trailer
// and is accepted, but 3 stray bytes are not.
const ExtractCase kExtractCases[] = {
    {"NoPackage", NO_PACKAGE, NONE, NONE, 0, 0, "out.bin", SWITCH_NONE, nullptr, 0, false, 1, DEST_ABSENT},
    {"PackageShorterThanHeader", HEADER_ONLY_71, NONE, NONE, 0, 0, "out.bin", SWITCH_NONE, nullptr, 0, false, 1,
     DEST_ABSENT},
    {"PackageCutInsideLastEntry", CUT_IN_ENTRY, {17, 3 * COPY_CHUNK + 100}, NONE, 2 * COPY_CHUNK + 10, 17,
     "out.bin", SWITCH_NONE, nullptr, 0, false, 1, 2 * COPY_CHUNK},
    {"PackageEndsBeforeEntry", CUT_IN_ENTRY, NONE, NONE, 0, 17, "out.bin", SWITCH_NONE, nullptr, 0, false, 1, 0},
    {"DestinationFolderMissing", WHOLE, NONE, NONE, 0, 3, "missing/out.bin", SWITCH_NONE, nullptr, 0, false, 0,
     DEST_ABSENT},
    {"FirstEntry", WHOLE, NONE, NONE, 0, 0, "out.bin", SWITCH_NONE, nullptr, 0, true, 77, BaseSlot(0)},
    {"LastEntry", WHOLE, NONE, NONE, 0, 17, "out.bin", SWITCH_NONE, nullptr, 0, true, 77, BaseSlot(17)},
    {"SlotZeroMakesEmptyFile", WHOLE, {5, 0}, NONE, 0, 5, "out.bin", SWITCH_NONE, nullptr, 0, true, 77, 0},
    {"OneWholeChunk", WHOLE, {6, COPY_CHUNK}, NONE, 0, 6, "out.bin", SWITCH_NONE, nullptr, 0, true, 77, COPY_CHUNK},
    {"ChunkAndOneByte", WHOLE, {6, COPY_CHUNK + 1}, {2, COPY_CHUNK + 1}, 0, 6, "out.bin", SWITCH_NONE, nullptr, 0,
     true, 77, COPY_CHUNK + 1},
    {"NegativeSlotBefore", WHOLE, {2, -5}, NONE, 0, 6, "out.bin", SWITCH_NONE, nullptr, 0, false, 1, DEST_ABSENT},
    {"NegativeSlotOfEntry", WHOLE, {6, -1}, NONE, 0, 6, "out.bin", SWITCH_NONE, nullptr, 0, false, 1, DEST_ABSENT},
    {"MostNegativeSlotBefore", WHOLE, {0, INT32_MIN}, NONE, 0, 1, "out.bin", SWITCH_NONE, nullptr, 0, false, 1,
     DEST_ABSENT},
    {"NegativeSlotAfterIsDamageToo", WHOLE, {10, -1}, NONE, 0, 6, "out.bin", SWITCH_NONE, nullptr, 0, false, 1,
     DEST_ABSENT},
    {"BytesAfterTheLastBlockThatAreNoTrailer", STRAY_BYTES, NONE, NONE, 0, 6, "out.bin", SWITCH_NONE, nullptr, 0,
     false, 1, DEST_ABSENT},
    {"IndexBelowRange", WHOLE, NONE, NONE, 0, -1, "out.bin", SWITCH_NONE, nullptr, 0, false, 1, DEST_ABSENT},
    {"IndexAboveRange", WHOLE, NONE, NONE, 0, FILE_COUNT, "out.bin", SWITCH_NONE, nullptr, 0, false, 1, DEST_ABSENT},
    {"PackageCannotBeOpened", WHOLE, NONE, NONE, 0, 0, "out.bin", SWITCH_FAIL_OPEN, PACKAGE_NAME, 0, false, 1, DEST_ABSENT},
    {"DestinationCannotBeCreated", WHOLE, NONE, NONE, 0, 0, "out.bin", SWITCH_FAIL_OPEN, "out.bin", 0, false, 0,
     DEST_ABSENT},
    {"DestinationWriteFailsInSecondChunk", WHOLE, {4, 2 * COPY_CHUNK}, NONE, 0, 4, "out.bin",
     SWITCH_FAIL_WRITES, "out.bin", COPY_CHUNK + 100, false, 0, DEST_ANY},
    {"DestinationWriteFailsWhenFlushed", WHOLE, NONE, NONE, 0, 4, "out.bin", SWITCH_FAIL_WRITES, "out.bin", 0, false, 0,
     DEST_ANY},
    {"DestinationCloseFails", WHOLE, NONE, NONE, 0, 4, "out.bin", SWITCH_FAIL_CLOSE, "out.bin", 0, false, 0, DEST_ANY},
};

class ExtractTest : public PackageTest, public ::testing::WithParamInterface<ExtractCase> {};

TEST_P(ExtractTest, CopiesEntryOrBlamesTheRightSide) {
    const ExtractCase& c = GetParam();
    int32_t slots[FILE_COUNT];
    for (int i = 0; i < FILE_COUNT; ++i) slots[i] = BaseSlot(i);
    // The changes are applied in order, so a second change to the same index wins.
    for (const SlotChange& change : {c.change1, c.change2}) {
        if (change.index >= 0) slots[change.index] = change.value;
    }
    std::string package = BuildPackage(slots);
    switch (c.shape) {
        case NO_PACKAGE: break;
        // One byte short of a full header.
        case HEADER_ONLY_71: WriteAll(PACKAGE_NAME, package.substr(0, PACKAGE_HEADER_SIZE - 1)); break;
        case WHOLE: WriteAll(PACKAGE_NAME, package); break;
        case STRAY_BYTES: WriteAll(PACKAGE_NAME, package + "abc"); break;
        // The cut point is header + the earlier slots + cutAfter. For index 17 with base slots,
        // the earlier slots sum to 17*40 + 3*136 = 1088.
        case CUT_IN_ENTRY: {
            size_t start = PACKAGE_HEADER_SIZE;
            for (int i = 0; i < c.index; ++i) start += static_cast<size_t>(slots[i]);
            WriteAll(PACKAGE_NAME, package.substr(0, start + static_cast<size_t>(c.cutAfter)));
            break;
        }
    }
    // The extractor cases have no replace switch, so that value falls into default along with
    // SWITCH_NONE.
    switch (c.fileSwitch) {
        case SWITCH_FAIL_OPEN: HeadlessFailOpen(c.switchPath); break;
        case SWITCH_FAIL_WRITES: HeadlessFailWrites(c.switchPath, c.writeBudget); break;
        case SWITCH_FAIL_CLOSE: HeadlessFailClose(c.switchPath); break;
        default: break;
    }

    // 77 is never a real verdict, so a fault left untouched by ExtractFile stays visible.
    unsigned char fault = 77;
    EXPECT_EQ(ExtractFile(c.index, c.destination, &fault), c.ok);
    EXPECT_EQ(fault, c.fault);

    // For DEST_ANY nothing is checked. Otherwise the destination must hold exactly the first
    // destSize bytes of the entry's content.
    if (c.destSize == DEST_ABSENT) {
        EXPECT_FALSE(Exists(c.destination));
    } else if (c.destSize >= 0) {
        ASSERT_TRUE(Exists(c.destination));
        std::string out = ReadAll(c.destination);
        EXPECT_EQ(static_cast<int64_t>(out.size()), c.destSize);
        EXPECT_TRUE(out == Content(c.index, slots[c.index]).substr(0, static_cast<size_t>(c.destSize)));
    }
}

INSTANTIATE_TEST_SUITE_P(Extractor, ExtractTest, ::testing::ValuesIn(kExtractCases),
                         [](const ::testing::TestParamInfo<ExtractCase>& info) {
                             return std::string(info.param.name);
                         });

// The readme slots hold values that would shift every later offset, or count as damage, if they
// were read.
TEST_F(PackageTest, ExtractSkipsReadmeSlotsWhenLocatingEntries) {
    FILEENTRY table[FILE_COUNT];
    for (int i = 0; i < FILE_COUNT; ++i) table[i] = FileTable[i];
    table[3].name = "readme.txt";
    table[8].name = "ReadMe.TXT";
    int32_t slots[FILE_COUNT];
    for (int i = 0; i < FILE_COUNT; ++i) slots[i] = BaseSlot(i);
    // Whatever a readme slot holds, it is never read.
    slots[3] = 999999;
    slots[8] = -7;
    WriteAll(PACKAGE_NAME, BuildPackage(slots, table));

    for (int i = 0; i < FILE_COUNT; ++i) {
        if (IsReadmeEntry(table[i])) continue;
        unsigned char fault = 77;
        // ExtractFile takes the same table as the one the package was built for.
        ASSERT_TRUE(ExtractFile(i, "out.bin", &fault, table)) << i;
        EXPECT_TRUE(ReadAll("out.bin") == Content(i, slots[i])) << i;
    }
    // A readme entry has nothing to extract.
    unsigned char fault = 77;
    // A readme index is refused as a package-side fault and creates no file.
    EXPECT_FALSE(ExtractFile(3, "readme_out.bin", &fault, table));
    EXPECT_EQ(fault, 1);
    EXPECT_FALSE(Exists("readme_out.bin"));
}

// Slots 0 and 1 each hold INT32_MAX, so entry 2 starts at header + 4294967294 bytes. That is past
// 2^32, so its offset cannot be held in 32 bits.
TEST_F(PackageTest, ExtractSeeksPastFourGiB) {
    // Two entries of the largest size a slot can hold, then a small one; the file is sparse.
    int32_t slots[FILE_COUNT] = {};
    slots[0] = INT32_MAX;
    slots[1] = INT32_MAX;
    slots[2] = 5;
    std::string header;
    for (int32_t s : slots) AppendLittleEndian(&header, s);
    WriteAll(PACKAGE_NAME, header);
    const uintmax_t entry2 = PACKAGE_HEADER_SIZE + 2 * uintmax_t(INT32_MAX);
    std::error_code ec;
    // The file is grown to entry 2's offset with zeros, and the test is skipped rather than failed
    // when the file system refuses.
    fs::resize_file(PACKAGE_NAME, entry2, ec);
    if (ec) GTEST_SKIP() << "no room for a sparse 4 GiB file: " << ec.message();
    // Appending puts HELLO exactly at entry 2's offset. The remaining slots are 0, so the package
    // ends there.
    FILE* f = fopen(PACKAGE_NAME, "ab");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite("HELLO", 1, 5, f), 5u);
    ASSERT_EQ(fclose(f), 0);

    unsigned char fault = 77;
    ASSERT_TRUE(ExtractFile(2, "out.bin", &fault));
    EXPECT_EQ(ReadAll("out.bin"), "HELLO");
}

// ---- Round trip -------------------------------------------------------------------------

TEST_F(PackageTest, PackThenExtractGivesBackEveryFile) {
    int64_t sizes[FILE_COUNT];
    TypicalSizes(sizes);
    // An empty source must come back as an empty file.
    sizes[11] = 0;
    WriteSources(sizes);
    ASSERT_TRUE(PackFiles());

    ASSERT_TRUE(fs::create_directory("install"));
    for (int i = 0; i < FILE_COUNT; ++i) {
        // The install folder exists, so each destination can be created.
        std::string target = std::string("install/") + FileTable[i].name;
        unsigned char fault = 77;
        ASSERT_TRUE(ExtractFile(i, target.c_str(), &fault)) << FileTable[i].name;
        // On success the extractor leaves the fault value unchanged.
        EXPECT_EQ(fault, 77);
        EXPECT_TRUE(ReadAll(target.c_str()) == ReadAll(FileTable[i].name)) << FileTable[i].name;
    }
}

}  // namespace

// ---- No memory for the copy buffer -------------------------------------------------------

TEST_F(PackageTest, NoMemoryForTheCopyBufferFailsCleanly) {
    int64_t sizes[FILE_COUNT];
    TypicalSizes(sizes);
    WriteSources(sizes);
    ASSERT_TRUE(PackFiles());
    const std::string good = ReadAll(PACKAGE_NAME);

    // Refuses only the allocation named "copy buffer" and allows every other one. The fixture's
    // TearDown does not clear g_allocFault, so it is cleared below before any check.
    g_allocFault = [](const char* what) { return std::strcmp(what, "copy buffer") == 0; };
    EXPECT_FALSE(PackFiles());
    // Starts at 7, so setting it to 0 is visible.
    unsigned char fault = 7;
    EXPECT_FALSE(ExtractFile(3, "out.bin", &fault));
    g_allocFault = nullptr;

    // The refused pack leaves the earlier package unchanged and no temporary file. The refused
    // extraction leaves an empty destination behind.
    EXPECT_EQ(ReadAll(PACKAGE_NAME), good) << "the package is kept";
    EXPECT_FALSE(Exists(PACKAGE_TEMP_NAME));
    EXPECT_EQ(fault, 0) << "no memory is the destination side's fault";
    EXPECT_TRUE(Exists("out.bin"));
    EXPECT_EQ(ReadAll("out.bin").size(), 0u);
}

// ---- Checking a package ------------------------------------------------------------------

namespace {

TEST_F(PackageTest, VerifyReportsEveryEntryAndTheVerdict) {
    int64_t sizes[FILE_COUNT];
    TypicalSizes(sizes);
    WriteSources(sizes);
    ASSERT_TRUE(PackFiles());
    const std::string good = ReadAll(PACKAGE_NAME);
    // Entry 11's block starts after the header and the blocks of entries 0 to 10.
    size_t entry11 = PACKAGE_HEADER_SIZE;
    for (int i = 0; i < 11; ++i) entry11 += static_cast<size_t>(sizes[i]);

    struct CASE {
        const char* name;
        std::string package;
        bool whole, trailer;
        int mismatched;  // the one entry that does not match, -1 none, 99 every one
    };
    std::string flipped = good;
    // Flips one bit of the fourth byte of entry 11's block, so only that entry's digest can
    // differ.
    flipped[entry11 + 3] = static_cast<char>(flipped[entry11 + 3] ^ 0x20);
    std::string badTrailer = good;
    // The last 30 bytes lie inside the trailer, so one changed bit there spoils the trailer while
    // every block stays intact.
    badTrailer[good.size() - 30] ^= 1;
    // The package without its trailer is valid on its own, so it counts as whole without a
    // trailer.
    const std::string plain = good.substr(0, good.size() - PACKAGE_TRAILER_SIZE);
    const CASE cases[] = {
        {"as packed", good, true, true, -1},
        {"a byte of entry 11 flipped", flipped, false, true, 11},
        {"the trailer damaged", badTrailer, false, false, -1},
        {"without a trailer", plain, true, false, -1},
        {"cut inside entry 17", plain.substr(0, plain.size() - 10), false, false, 17},
    };
    // The same package file is overwritten on each pass, so every case is checked alone.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(PACKAGE_NAME, c.package);
        PACKAGEREPORT report;
        EXPECT_EQ(VerifyPackage(FileTable, &report), c.whole);
        EXPECT_EQ(report.whole, c.whole ? 1 : 0);
        EXPECT_EQ(report.headerRead, 1);
        EXPECT_EQ(report.trailer, c.trailer ? 1 : 0);
        for (int i = 0; i < FILE_COUNT; ++i) {
            // The sizes come from the header, which every case leaves intact, even when the
            // trailer is missing or damaged.
            EXPECT_EQ(report.sizes[i], sizes[i]) << i;
            EXPECT_EQ(report.matches[i], i == c.mismatched ? 0 : 1) << i;
        }
        // The extractor agrees: the damaged entry is the package's fault, the rest copy.
        unsigned char fault = 77;
        const bool extracted = ExtractFile(11, "out.bin", &fault);
        // Entry 11 copies only when it is undamaged and either the package is whole or the only
        // damage is the cut in entry 17. A damaged trailer therefore stops extraction even of
        // undamaged entries.
        EXPECT_EQ(extracted, c.mismatched != 11 && (c.whole || c.mismatched == 17)) << "entry 11";
    }
}

TEST(PackageTrailer, ParsedFromMemory) {
    PACKAGETRAILER trailer;
    // Each entry digest is filled with its index + 1, and the header digest with 0xAB, so a field
    // read from the wrong place does not compare equal.
    for (int i = 0; i < FILE_COUNT; ++i) memset(trailer.entries[i], i + 1, DIGEST_SIZE);
    memset(trailer.header, 0xAB, DIGEST_SIZE);
    unsigned char bytes[PACKAGE_TRAILER_SIZE];
    ASSERT_TRUE(MakePackageTrailer(trailer, bytes));
    EXPECT_EQ(memcmp(bytes, "KVSH", 4), 0);
    // The length is stored little-endian 8 bytes before the end, with only the 4-byte check after
    // it.
    EXPECT_EQ(bytes[PACKAGE_TRAILER_SIZE - 8], 620 & 0xFF);
    EXPECT_EQ(bytes[PACKAGE_TRAILER_SIZE - 7], 620 >> 8);
    PACKAGETRAILER read;
    ASSERT_TRUE(ParsePackageTrailer(bytes, &read));
    EXPECT_EQ(memcmp(&read, &trailer, sizeof trailer), 0);
    // Any one byte changed is caught: by the signature, the length or the checksum.
    for (int at : {0, 3, 4, 300, 579, 580, 611, 612, 615, 616, 619}) {
        bytes[at] ^= 0x10;
        EXPECT_FALSE(ParsePackageTrailer(bytes, &read)) << at;
        bytes[at] ^= 0x10;
    }
}

}  // namespace
