// Signed packages.
//
// The signature block as read and written; a program built with keys takes only a package one
// of its keys signed for its own version, and refuses every other before anything is touched
// (unsigned, another key's, a byte changed anywhere, a trailer rewritten to match changed
// files, another version's); a program without keys takes any whole package. Then the maker's
// and the checker's runs: -pack -sign, -verify with and without -key, -keygen.
#include "app/admin.h"
#include "support/tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// The folder the test keys lie in, fixed when the tests are built; every key name below is joined
// to it with a slash, so the cases can name a key by its file name alone.
const std::string KeyDir = KV_TEST_KEYS_DIR;

// Holds one loaded private key for the length of a scope, so the PackUpdate call that uses held
// must come inside that scope, before the destructor releases it.
struct SIGNER {
    PLATSIGNER held{};
    // A key that fails to load is recorded as a test failure, but the object is still built and
    // the case goes on.
    explicit SIGNER(const char* name) { EXPECT_EQ(PlatLoadSigner((KeyDir + "/" + name).c_str(), &held), PLAT_KEY_DONE); }
    ~SIGNER() { PlatReleaseSigner(&held); }
};

// Reads each named public key into the next entry and raises count for each, so the order of the
// names is the order of the program's keys; an empty list leaves count at zero, as for a program
// without keys.
PACKAGEKEYS Keys(std::initializer_list<const char*> names)
{
    PACKAGEKEYS keys{};
    for (const char* name : names)
        EXPECT_EQ(PlatReadPublicKey((KeyDir + "/" + name).c_str(), &keys.keys[keys.count++]), PLAT_KEY_DONE) << name;
    return keys;
}

// The buffer is sized for two characters for every digest byte plus the terminator, which
// FingerprintText fills.
std::string Hex(const unsigned char* fingerprint)
{
    char text[2 * DIGEST_SIZE + 1];
    FingerprintText(fingerprint, text);
    return text;
}

// Gives the fingerprint of a public key file as text, so the expected report lines can name a
// signer the way the program does.
std::string FingerprintOf(const char* name)
{
    PLATPUBLICKEY key{};
    unsigned char fingerprint[DIGEST_SIZE];
    EXPECT_EQ(PlatReadPublicKey((KeyDir + "/" + name).c_str(), &key), PLAT_KEY_DONE);
    EXPECT_TRUE(KeyFingerprint(key, fingerprint));
    return Hex(fingerprint);
}

// ---- The block ------------------------------------------------------------------------------

TEST(SignatureBlockTest, ReadsOnlyAWholeBlock)
{
    // A block made by hand with a fingerprint of 1, 2, 3 and so on and signature bytes counting up
    // from 0x30, so a round trip can be checked byte for byte.
    PACKAGESIGNATURE made{};
    made.present = 1;
    // Seventy lies inside the range the parser accepts: the damaged cases below show 7 and 73
    // refused, so 8 to 72 are taken.
    made.length = 70;
    for (int i = 0; i < DIGEST_SIZE; ++i) made.fingerprint[i] = static_cast<unsigned char>(i + 1);
    for (uint32_t i = 0; i < made.length; ++i) made.bytes[i] = static_cast<unsigned char>(0x30 + i);
    unsigned char block[SIGNATURE_BLOCK_SIZE];
    ASSERT_TRUE(MakeSignatureBlock(made, block));
    PACKAGESIGNATURE read{};
    ASSERT_TRUE(ParseSignatureBlock(block, &read));
    // The whole structure is compared, so the parse must also reproduce the zero bytes past
    // length, not just the used ones.
    EXPECT_EQ(memcmp(&read, &made, sizeof read), 0);

    struct CASE {
        const char* name;
        int at;
        unsigned char value;
    };
    // Each case changes one byte of a good block; the offsets the cases use put the length at 36,
    // the signature bytes from 40 on, and the block's own length in its last four bytes.
    const CASE damaged[] = {
        {"its signature", 0, 'X'},
        {"a signature length below 8", 36, 7},
        {"a signature length above 72", 36, 73},
        {"a zero byte after the signature that is not zero", 40 + 71, 1},
        {"the block's length", SIGNATURE_BLOCK_SIZE - 4, 117},
    };
    for (const CASE& c : damaged) {
        unsigned char bytes[SIGNATURE_BLOCK_SIZE];
        memcpy(bytes, block, sizeof bytes);
        bytes[c.at] = c.value;
        EXPECT_FALSE(ParseSignatureBlock(bytes, &read)) << c.name;
        // The block at hand parsed well just before, so this shows that a failed parse also clears
        // present and never leaves a damaged block marked as read.
        EXPECT_FALSE(read.present) << c.name;
    }
    // One byte more than the 72 the field holds: making the block must refuse instead of writing
    // past the field.
    made.length = 73;
    EXPECT_FALSE(MakeSignatureBlock(made, block)) << "a signature longer than the field";
}

// ---- A program built with keys ---------------------------------------------------------------

class SignedInstallTest : public WholeProgramTest {
protected:
    // The checks and every step of an update of "game" with the keys, as the drivers run them.
    UPDATECODE Install(const SAMPLEFOLDER& sample, const PACKAGEKEYS& keys, UPDATE* update)
    {
        // Zeroing first means signature and every other field start at zero, so a case the checks
        // let through reads back a signature of 0.
        memset(update, 0, sizeof *update);
        update->keys = &keys;
        // StartUpdate runs the checks; the loop then takes the steps one at a time, as the drivers
        // do, until all are done or one fails.
        UPDATECODE code = StartUpdate(update, sample.At("game").c_str(), "Version 3.72 (ENG)", 0, true);
        while (code == UPDATE_DONE && !UpdateStepsDone(update)) code = StepUpdate(update);
        // The run is finished only when every step came through; a failure keeps the code it
        // failed with.
        if (code == UPDATE_DONE) code = FinishUpdate(update);
        // Closed whatever the outcome, so a refused package leaves nothing open for the next case.
        CloseUpdate(update);
        return code;
    }
};

// Where a byte of the package is changed: counted from its start, or from its end when negative.
struct CHANGE {
    // Positive counts from the start of the package, negative from its end, and zero means no
    // change, so the package's very first byte cannot be chosen.
    long at;
    bool none() const { return at == 0; }
};

TEST_F(SignedInstallTest, TakesOnlyWhatItsKeysSignedForThisVersion)
{
    // Kept signed so that offsets such as -Block - Trailer + 9 stay negative; the package ends in
    // the trailer and then the signature block, so that offset is byte 9 of the trailer.
    const long Block = SIGNATURE_BLOCK_SIZE, Trailer = PACKAGE_TRAILER_SIZE;
    struct CASE {
        const char* name;
        const char* signer;   // the maker's key ("" : not signed)
        const char* version;  // the version it was signed for
        PACKAGEKEYS keys;     // the program's
        CHANGE change;        // one byte changed afterwards (0: none)
        bool rewritten;       // a file changed and the trailer written anew to match, the block kept
        UPDATECODE code;
        int signature;  // what stopped the checks (0: nothing)
    };
    // Where signature stays 0 but the package is refused (a file, the header, the trailer or the
    // block's length changed), another check stops the run before the signature is weighed; the
    // fingerprint byte gives SIGNATURE_OTHER_KEY because no key of the program then matches it.
    const CASE cases[] = {
        {"signed by the key", "maker_a.pem", UPDATE_VERSION, Keys({"maker_a.pub"}), {0}, false, UPDATE_DONE, 0},
        {"signed by the second of two keys", "maker_b.pem", UPDATE_VERSION, Keys({"maker_a.pub", "maker_b.pub"}),
         {0}, false, UPDATE_DONE, 0},
        {"signed by the first of two keys", "maker_a.pem", UPDATE_VERSION, Keys({"maker_a.pub", "maker_b.pub"}),
         {0}, false, UPDATE_DONE, 0},
        {"not signed", "", UPDATE_VERSION, Keys({"maker_a.pub"}), {0}, false, UPDATE_PACKAGE_FAULT, SIGNATURE_NONE},
        {"signed by another key", "maker_b.pem", UPDATE_VERSION, Keys({"maker_a.pub"}), {0}, false,
         UPDATE_PACKAGE_FAULT, SIGNATURE_OTHER_KEY},
        {"an older version's package signed by the key", "maker_a.pem", "Version 3.72 (ENG,ESP,FRA,ITA,NOR,POR,SVE)",
         Keys({"maker_a.pub"}), {0}, false, UPDATE_PACKAGE_FAULT, SIGNATURE_BROKEN},
        {"a file changed and the trailer rewritten to match", "maker_a.pem", UPDATE_VERSION, Keys({"maker_a.pub"}),
         {0}, true, UPDATE_PACKAGE_FAULT, SIGNATURE_BROKEN},
        {"a byte of a file flipped", "maker_a.pem", UPDATE_VERSION, Keys({"maker_a.pub"}), {100}, false,
         UPDATE_PACKAGE_FAULT, 0},
        {"a byte of the header flipped", "maker_a.pem", UPDATE_VERSION, Keys({"maker_a.pub"}), {3}, false,
         UPDATE_PACKAGE_FAULT, 0},
        {"a byte of the trailer flipped", "maker_a.pem", UPDATE_VERSION, Keys({"maker_a.pub"}), {-Block - Trailer + 9},
         false, UPDATE_PACKAGE_FAULT, 0},
        {"a byte of the signature flipped", "maker_a.pem", UPDATE_VERSION, Keys({"maker_a.pub"}), {-Block + 40 + 20},
         false, UPDATE_PACKAGE_FAULT, SIGNATURE_BROKEN},
        {"a byte of the fingerprint flipped", "maker_a.pem", UPDATE_VERSION, Keys({"maker_a.pub"}), {-Block + 4},
         false, UPDATE_PACKAGE_FAULT, SIGNATURE_OTHER_KEY},
        {"a byte of the block's own length flipped", "maker_a.pem", UPDATE_VERSION, Keys({"maker_a.pub"}), {-4},
         false, UPDATE_PACKAGE_FAULT, 0},
        {"not signed, a program without keys", "", UPDATE_VERSION, PACKAGEKEYS{}, {0}, false, UPDATE_DONE, 0},
        {"signed, a program without keys", "maker_b.pem", UPDATE_VERSION, PACKAGEKEYS{}, {0}, false, UPDATE_DONE, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProcess();
        SAMPLEFOLDER sample;
        // A fresh game installation is built for every case and recorded as 3.72 (ENG), so no case
        // sees what the one before it left.
        ASSERT_TRUE(sample.CopyFonts() && sample.WriteReadmes() && sample.MakeInstallation("game"));
        SAMPLEFOLDER::Record("Version 3.72 (ENG)", sample.At("game"));
        if (c.signer[0]) {
            SIGNER signer(c.signer);
            // The version is passed so a package can be signed for another version than the one it
            // installs; the signer must stay in scope until the package is written.
            ASSERT_TRUE(sample.PackUpdate(FileTable, &signer.held, c.version));
        } else {
            ASSERT_TRUE(sample.PackUpdate());
        }
        std::string package;
        ASSERT_TRUE(ReadFileBytes(PACKAGE_NAME, &package));
        if (c.rewritten) {
            // Anyone can write a trailer: a byte of the first file changed, its digest and the
            // trailer's checksum made anew, the signature block kept.
            const size_t trailerAt = package.size() - SIGNATURE_BLOCK_SIZE - PACKAGE_TRAILER_SIZE;
            // The first file starts right after the header; its size is taken from the files the
            // update installs.
            const size_t first = PACKAGE_HEADER_SIZE, size = sample.update.at(RelativeTarget(FileTable[0])).size();
            package[first + 10] = static_cast<char>(package[first + 10] ^ 0x5A);
            PACKAGETRAILER trailer{};
            unsigned char bytes[PACKAGE_TRAILER_SIZE];
            // The trailer is read back, the first file's digest taken anew over the changed bytes,
            // and the trailer remade; the block after it is kept, so only the signature can still
            // tell the package was changed.
            ASSERT_TRUE(ParsePackageTrailer(reinterpret_cast<const unsigned char*>(package.data() + trailerAt), &trailer));
            ASSERT_TRUE(DigestOf(reinterpret_cast<const unsigned char*>(package.data() + first), size, trailer.entries[0]));
            ASSERT_TRUE(MakePackageTrailer(trailer, bytes));
            package.replace(trailerAt, PACKAGE_TRAILER_SIZE, reinterpret_cast<const char*>(bytes), PACKAGE_TRAILER_SIZE);
        }
        if (!c.change.none()) {
            // A negative offset is added to the size: -4 on a package of n bytes picks byte n - 4,
            // the first byte of the block's own length.
            const size_t at = c.change.at > 0 ? static_cast<size_t>(c.change.at) : package.size() + c.change.at;
            package[at] = static_cast<char>(package[at] ^ 0x5A);
        }
        ASSERT_TRUE(WriteFileBytes(PACKAGE_NAME, package));
        // Taken after the package is written and before the run, so a refused run must leave
        // exactly this tree.
        const FILESET before = Snapshot(sample.At("game"));

        UPDATE update;
        EXPECT_EQ(Install(sample, c.keys, &update), c.code);
        EXPECT_EQ(update.signature, c.signature);
        // Either the whole update is in place or not one file of the installation has changed.
        EXPECT_EQ(Differences(Snapshot(sample.At("game")), c.code == UPDATE_DONE ? sample.update : before), None);
        // Whether taken or refused, the run leaves no journal pointer behind.
        EXPECT_EQ(JournalPointer(), "");
        EXPECT_EQ(RecordValue("Version"), RegText(c.code == UPDATE_DONE ? UPDATE_VERSION : "Version 3.72 (ENG)"));
    }
}

// ---- The maker's and the checker's runs ---------------------------------------------------------

TEST_F(SignedInstallTest, VerifySaysWhoSignedAndWhetherTheKeyTakesIt)
{
    // The fingerprint of maker_a, which the report must give when a package it signed is refused
    // or checked without a key.
    const std::string a = FingerprintOf("maker_a.pub");
    struct CASE {
        const char* name;
        const char* signer;
        const char* command;
        int status;
        std::string reported;
    };
    // These strings must outlive the cases below, which keep only pointers into them from c_str.
    const std::string keyA = "-verify -key=" + KeyDir + "/maker_a.pub", keyB = "-verify -key=" + KeyDir + "/maker_b.pub";
    const CASE cases[] = {
        {"signed, the signer's key given", "maker_a.pem", keyA.c_str(), EXIT_DONE,
         "the signature holds for \"" UPDATE_VERSION "\": the key given takes this package"},
        {"signed, another key given", "maker_a.pem", keyB.c_str(), EXIT_PACKAGE,
         "the key given does not take packages signed by " + a},
        {"not signed, a key given", "", keyA.c_str(), EXIT_PACKAGE, "update.dat is not signed"},
        {"signed, no key given, a program without keys", "maker_a.pem", "-verify", EXIT_DONE,
         "update.dat is signed by " + a},
        {"a file that is no key given", "maker_a.pem", "-verify -key=update.dat", EXIT_PACKAGE,
         "the key update.dat is not a PEM public key on the curve P-256"},
        {"a key file that is not there", "maker_a.pem", "-verify -key=missing.pub", EXIT_PACKAGE,
         "the key missing.pub cannot be read"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProcess();
        SAMPLEFOLDER sample;
        if (c.signer[0]) {
            SIGNER signer(c.signer);
            ASSERT_TRUE(sample.PackUpdate(FileTable, &signer.held));
        } else {
            ASSERT_TRUE(sample.PackUpdate());
        }
        // The report lines are printed with a failure, so the reason for an unexpected status is
        // shown.
        EXPECT_EQ(RunProgram(nullptr, c.command), c.status) << Joined(HeadlessReportLines());
        EXPECT_TRUE(Reported(HeadlessReportLines(), c.reported)) << Joined(HeadlessReportLines());
    }
}

TEST_F(SignedInstallTest, PackingWithAKeyThatCannotSignWritesNothing)
{
    struct CASE {
        const char* name;
        std::string command;
        int status;
        std::string reported;
    };
    const CASE cases[] = {
        {"a key file that is not there", "-pack -sign=missing.pem", EXIT_PACKAGE,
         "the key missing.pem cannot be read: nothing was packed"},
        {"a public key given to sign with", "-pack -sign=" + KeyDir + "/maker_a.pub", EXIT_PACKAGE,
         "the key " + KeyDir + "/maker_a.pub is not a PEM private key on the curve P-256: nothing was packed"},
        {"-sign without -pack", "-sign=" + KeyDir + "/maker_a.pem", EXIT_COMMAND_LINE,
         "command line not understood: -sign goes with -pack"},
        {"-pack inside a word beside -sign", "x-pack -sign=" + KeyDir + "/maker_a.pem", EXIT_COMMAND_LINE,
         "command line not understood: -sign goes with -pack"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProcess();
        SAMPLEFOLDER sample;
        // A good package is made first and kept, so each case can show that a refused -pack leaves
        // it as it was.
        ASSERT_TRUE(sample.PackUpdate());
        std::string old;
        ASSERT_TRUE(ReadFileBytes(PACKAGE_NAME, &old));
        // Loose files under every name of the file table give -pack something to pack, so a
        // refusal comes from the key or the command line and not from missing input.
        for (int i = 0; i < FILE_COUNT; ++i) ASSERT_TRUE(WriteFileBytes(FileTable[i].name, "loose"));
        EXPECT_EQ(RunProgram(nullptr, c.command.c_str()), c.status);
        EXPECT_TRUE(Reported(HeadlessReportLines(), c.reported)) << Joined(HeadlessReportLines());
        std::string now;
        ASSERT_TRUE(ReadFileBytes(PACKAGE_NAME, &now));
        EXPECT_TRUE(now == old) << "the package is left as it was";
        // Nor may a half-written package be left under its temporary name.
        EXPECT_FALSE(Snapshot(sample.Path()).count(PACKAGE_TEMP_NAME));
    }
}

TEST_F(SignedInstallTest, KeygenMakesAPairThatSignsAndNeverOverwrites)
{
    SAMPLEFOLDER sample;
    EXPECT_EQ(RunProgram(nullptr, "-keygen=maker.pem"), EXIT_DONE) << Joined(HeadlessReportLines());
    struct stat st;
    ASSERT_EQ(stat("maker.pem", &st), 0);
    // Only the owner's read and write bits are set on the private key.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "readable by its owner only";
    PLATPUBLICKEY key{};
    unsigned char digest[DIGEST_SIZE];
    // The public key is written beside the private one under the same name with .pub added.
    ASSERT_EQ(PlatReadPublicKey("maker.pem.pub", &key), PLAT_KEY_DONE);
    ASSERT_TRUE(KeyFingerprint(key, digest));
    EXPECT_TRUE(Reported(HeadlessReportLines(), "fingerprint " + Hex(digest))) << Joined(HeadlessReportLines());

    // Its key signs, and its public key takes what it signed.
    for (int i = 0; i < FILE_COUNT; ++i) ASSERT_TRUE(WriteFileBytes(FileTable[i].name, "loose " + std::to_string(i)));
    // A package signed with the new private key must then be taken by -verify with the new public
    // key.
    EXPECT_EQ(RunProgram(nullptr, "-pack -sign=maker.pem"), EXIT_DONE) << Joined(HeadlessReportLines());
    EXPECT_EQ(RunProgram(nullptr, "-verify -key=maker.pem.pub"), EXIT_DONE) << Joined(HeadlessReportLines());

    // A second run finds the files there and leaves them as they are.
    std::string privateKey, publicKey;
    ASSERT_TRUE(ReadFileBytes("maker.pem", &privateKey) && ReadFileBytes("maker.pem.pub", &publicKey));
    // The pair already exists, so a second -keygen under that name fails and writes nothing.
    EXPECT_EQ(RunProgram(nullptr, "-keygen=maker.pem"), EXIT_PACKAGE);
    // Only the public file of another pair is there; -keygen must refuse before it writes the
    // private one.
    ASSERT_TRUE(WriteFileBytes("other.pem.pub", "there"));
    EXPECT_EQ(RunProgram(nullptr, "-keygen=other.pem"), EXIT_PACKAGE);
    EXPECT_FALSE(Snapshot(sample.Path()).count("other.pem")) << "no private key without its public one";
    std::string privateNow, publicNow;
    ASSERT_TRUE(ReadFileBytes("maker.pem", &privateNow) && ReadFileBytes("maker.pem.pub", &publicNow));
    // Both files of the first pair keep their exact bytes.
    EXPECT_TRUE(privateNow == privateKey && publicNow == publicKey);
}

}  // namespace
