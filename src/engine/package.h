// The update package "update.dat": the table of the eighteen files it carries, the packer
// that builds it from the loose files and the extractor that copies one entry out of it.
//
// Layout (all integers little-endian):
//   offset 0    18 signed 32-bit slots, slot i = length of entry i's data (FileTable order)
//   offset 72   the data of every data entry, back to back, in table order
//   then        the trailer, 620 bytes, which a reader finds from the end of the file:
//     +0    4    signature "KVSH"
//     +4    576  18 SHA-256 digests: entry i's data (32 zero bytes for a readme entry)
//     +580  32   SHA-256 of the 72-byte header
//     +612  4    the trailer's length, 620
//     +616  4    checksum: the first 4 bytes of the SHA-256 of trailer bytes +0 to +615
//   then, in a signed package, the signature block, 116 bytes, the last of the file:
//     +0    4    signature "KVSG"
//     +4    32   the signer's fingerprint: the SHA-256 of its public key as DER
//                SubjectPublicKeyInfo (what `openssl pkey -pubin -outform DER` writes)
//     +36   4    n, the signature's length, 8 to 72
//     +40   72   the signature, DER ECDSA-Sig-Value (as `openssl dgst -sha256 -sign` writes
//                it), n bytes, then zero bytes to the end of the field
//     +112  4    the block's length, 116
//   The signature is ECDSA on P-256 over the SHA-256 of the signed bytes: the label
//   "kvupdate package signature 1" and a line feed, the new version's text as the program
//   names it and a line feed, then the trailer's 620 bytes (which cover the header and every
//   file). Binding the version: a package signed for another version does not verify.
// A readme entry (name "readme.txt" in any letter case) has no data block; its slot is
// written as 0 and never read. Entry i starts at 72 plus the slots of the data entries
// before it. A reader that goes by the header alone never reads past the last block, so the
// trailer changes nothing for it. A package that ends exactly at its last block comes from
// an older packer and carries no digests; anything else past the last block (or past the
// trailer, other than a signature block) is damage.
//
// Both operations work in the process's current directory and keep no state between calls.
#ifndef KV_ENGINE_PACKAGE_H
#define KV_ENGINE_PACKAGE_H

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct FILEENTRY {
    const char* name;       // file name without folder; the packer reads it from the current directory
    const char* subfolder;  // installation sub-folder with leading and trailing separator
};

const int FILE_COUNT = 18;
const int COPY_CHUNK = 65536;
const int PACKAGE_HEADER_SIZE = FILE_COUNT * 4;
const int README_FILE_COUNT = 7;
const int DIGEST_SIZE = 32;
const int PACKAGE_TRAILER_SIZE = 4 + FILE_COUNT * DIGEST_SIZE + DIGEST_SIZE + 4 + 4;
const int SIGNATURE_BLOCK_SIZE = 4 + DIGEST_SIZE + 4 + PLAT_SIGNATURE_LIMIT + 4;
const int PACKAGE_KEY_LIMIT = 4;

#define PACKAGE_NAME "update.dat"
// The packer writes here first and moves the finished file onto PACKAGE_NAME, so a failed
// run never damages an existing package. Removed again on every failure.
#define PACKAGE_TEMP_NAME "update.dat.tmp"

extern const FILEENTRY FileTable[FILE_COUNT];
// Per-language readme files beside the package, in language order (eng, esp, fra, ita, nor, por, sve).
extern const char* const ReadmeFiles[README_FILE_COUNT];

// True when the entry's name is "readme.txt", compared without regard to letter case.
bool IsReadmeEntry(const FILEENTRY& entry);

// Builds "update.dat" in the current directory from the files of table (FILE_COUNT entries)
// found there, with the trailer of digests computed while the files are copied; with a
// signer, signed for the new version's text `version`. True only
// when the header, every block and the trailer were written, the file put on the disk,
// closed cleanly and moved into place. On false an existing "update.dat" is left as it was.
// Fails on a missing, unmeasurable or shrinking source, a source of 2 GiB or more (it does
// not fit a slot), no memory, or any write, close or rename failure. A source that grew
// since it was measured is packed cut to the measured size.
bool PackFiles(const FILEENTRY* table = FileTable, const PLATSIGNER* signer = nullptr, const char* version = "");

// Copies entry index of "update.dat" (current directory) to the file destination, which is
// created or replaced. True when every byte was read, written, put on the disk and the
// destination closed cleanly; *packageFault is then left untouched. On false *packageFault
// is set to
//   1  the package is at fault: missing, shorter than its header, cut short, holding a
//      negative size for the entry or one before it, carrying bytes past its last block that
//      are no trailer, or the copied data does not match the trailer's digest; also when
//      index is outside 0..FILE_COUNT-1 or names a readme entry (a caller error),
//   0  the destination is at fault: cannot be created, written or closed, or no memory.
// A destination left by a failure is not removed.
bool ExtractFile(int index, const char* destination, unsigned char* packageFault,
                 const FILEENTRY* table = FileTable);

// ---- Checking a package ----

// The digests a trailer carries.
struct PACKAGETRAILER {
    unsigned char entries[FILE_COUNT][DIGEST_SIZE];
    unsigned char header[DIGEST_SIZE];
};

// The SHA-256 of count bytes in memory, into out (DIGEST_SIZE bytes).
bool DigestOf(const unsigned char* bytes, size_t count, unsigned char* out);
// From memory: the 72-byte header's slots. Where the data ends (72 plus the data entries'
// slots), or -1 when a data entry's slot is negative.
void ReadPackageSlots(const unsigned char* header, int32_t* slots);
int64_t PackageDataEnd(const int32_t* slots, const FILEENTRY* table = FileTable);
// From memory: the trailer's PACKAGE_TRAILER_SIZE bytes. False when its signature, length
// or checksum do not check out (or no digest can be made).
bool ParsePackageTrailer(const unsigned char* bytes, PACKAGETRAILER* trailer);
// Builds the trailer's bytes for the digests.
bool MakePackageTrailer(const PACKAGETRAILER& trailer, unsigned char* bytes);

// ---- Signatures ----

// A signature block's contents. All zero: none.
struct PACKAGESIGNATURE {
    uint8_t present;
    unsigned char fingerprint[DIGEST_SIZE];
    uint32_t length;
    unsigned char bytes[PLAT_SIGNATURE_LIMIT];
};
// The public keys a program takes packages from. All zero: none (any whole package is taken).
struct PACKAGEKEYS {
    int32_t count;
    PLATPUBLICKEY keys[PACKAGE_KEY_LIMIT];
};
// The keys built into this program (KV_PACKAGE_KEYS), made at build time.
extern const PACKAGEKEYS BuildPackageKeys;

// From memory: a signature block's SIGNATURE_BLOCK_SIZE bytes. False when its signature,
// lengths or padding are not those of a block.
bool ParseSignatureBlock(const unsigned char* bytes, PACKAGESIGNATURE* signature);
bool MakeSignatureBlock(const PACKAGESIGNATURE& signature, unsigned char* bytes);
// The SHA-256 of the signed bytes for the trailer's bytes and the version's text.
bool SignedDigest(const unsigned char* trailer, const char* version, unsigned char* digest);
// A key's fingerprint: the SHA-256 of its DER SubjectPublicKeyInfo.
bool KeyFingerprint(const PLATPUBLICKEY& key, unsigned char* fingerprint);
// The fingerprint in lower-case hex (2 * DIGEST_SIZE characters and a zero).
void FingerprintText(const unsigned char* fingerprint, char* text);

enum SIGNATURECHECK {
    SIGNATURE_ACCEPTED = 0,     // signed by one of the keys, and the signature holds
    SIGNATURE_NONE = 1,         // the package carries no signature
    SIGNATURE_OTHER_KEY = 2,    // signed by a key that is not one of them
    SIGNATURE_BROKEN = 3        // signed by one of the keys, but the signature does not hold
                                // for these bytes and this version
};
// Checks a package's signature (and its trailer's bytes) against keys for version.
SIGNATURECHECK CheckSignature(const PACKAGESIGNATURE& signature, const unsigned char* trailer, const char* version,
                              const PACKAGEKEYS& keys);

// What a check of "update.dat" found.
struct PACKAGEREPORT {
    int32_t sizes[FILE_COUNT];    // the header's slots (0 when it could not be read)
    uint8_t matches[FILE_COUNT];  // 1: the entry's data is all there and matches its digest
                                  // (without a trailer: is all there)
    uint8_t headerRead;           // 1: the 72-byte header was read
    uint8_t trailer;              // 1: the package carries a trailer that checks out
    uint8_t headerMatches;        // 1: the header matches the trailer's digest of it
    uint8_t whole;                // the verdict: nothing missing, nothing damaged, nothing extra
    PACKAGESIGNATURE signature;   // the signature block, when the package carries one
    unsigned char trailerBytes[PACKAGE_TRAILER_SIZE];  // the trailer as read, when it checks out
};

// Checks "update.dat" (current directory) for table, reading it in COPY_CHUNK pieces with
// constant memory: the header, every data entry's digest against the trailer (or, for a
// package without one, that it ends exactly at its last block). report may be null.
bool VerifyPackage(const FILEENTRY* table = FileTable, PACKAGEREPORT* report = nullptr);

// True when "update.dat" is whole (VerifyPackage). Lets an install run refuse a missing or
// damaged package before it touches anything.
bool PackageIsWhole(const FILEENTRY* table = FileTable);

// The sum of the data entries' sizes in the header of "update.dat", or -1 when the header
// cannot be read or holds a negative size.
int64_t PackageDataBytes(const FILEENTRY* table = FileTable);

// ---- A package held for an install run ----

// "update.dat" opened once (never through a link; on Windows shared for reading only) and
// checked whole, held open with what the check found until it is released, so that every file
// an install run copies is read from that same open file and checked against the digest read
// (or, for a package without a trailer, made) at the check. All zero: none held.
struct HELDPACKAGE {
    FILE* file;
    const FILEENTRY* table;
    int64_t offsets[FILE_COUNT];
    int32_t slots[FILE_COUNT];
    int64_t dataBytes;  // the sum of the data entries' sizes
    unsigned char digests[FILE_COUNT][DIGEST_SIZE];
    PACKAGESIGNATURE signature;   // as the check read it; present only after a trailer
    unsigned char trailerBytes[PACKAGE_TRAILER_SIZE];  // the trailer, when the package has one
};
// Opens and checks the package; false, with nothing held, when it is missing or not whole.
bool HoldPackage(HELDPACKAGE* package, const FILEENTRY* table = FileTable);
// Copies a data entry of the held package to the name destination inside folder, a new file
// reached without links (it fails when anything, a link included, has that name), checking
// the bytes against the kept digest as they are copied. *packageFault as ExtractFile's: 1 when
// the package no longer gives the bytes that were checked (it changed under the run).
bool ExtractHeld(HELDPACKAGE* package, int index, const char* folder, const char* destination,
                 unsigned char* packageFault);
void ReleasePackage(HELDPACKAGE* package);

#endif
