// Update package: file table, packer and extractor. See package.h for the layout.

// 64-bit file positions for fseeko/ftello on 32-bit POSIX systems; must come before any
// system header.
#if !defined(_WIN32) && !defined(_FILE_OFFSET_BITS)
#define _FILE_OFFSET_BITS 64
#endif

#include "engine/package.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/bytecopy.h"
#include "base/bytes.h"
#include "base/memory.h"
#include "base/text.h"
#include "platform/platform.h"

#ifndef _WIN32
#include <sys/types.h>
#endif

// The installation sub-folders, written with the platform's separator.
#ifdef _WIN32
#define SUB_TOP "\\"
#define SUB_DATA "\\data\\"
#else
#define SUB_TOP "/"
#define SUB_DATA "/data/"
#endif

// The order is the package format: header slots and data blocks follow it.
const FILEENTRY FileTable[FILE_COUNT] = {
    {"kv9900.exe", SUB_TOP},      {"euro.cfg", SUB_DATA},      {"events_eng.cfg", SUB_DATA},
    {"events_fra.cfg", SUB_DATA}, {"events_ita.cfg", SUB_DATA}, {"events_por.cfg", SUB_DATA},
    {"events_nor.cfg", SUB_DATA}, {"events_spa.cfg", SUB_DATA}, {"events_swe.cfg", SUB_DATA},
    {"eng.lng", SUB_DATA},        {"esp.lng", SUB_DATA},        {"fra.lng", SUB_DATA},
    {"ita.lng", SUB_DATA},        {"nor.lng", SUB_DATA},        {"por.lng", SUB_DATA},
    {"swe.lng", SUB_DATA},        {"language.ldb", SUB_DATA},   {"changes.txt", SUB_TOP},
};

const char* const ReadmeFiles[README_FILE_COUNT] = {
    "readme_eng.txt", "readme_esp.txt", "readme_fra.txt", "readme_ita.txt",
    "readme_nor.txt", "readme_por.txt", "readme_sve.txt",
};

namespace {

const int64_t MAX_ENTRY_SIZE = INT32_MAX;  // largest length a signed 32-bit slot can hold

// 64-bit seek and tell: packages and sources may pass 2 GiB.
bool Seek64(FILE* file, int64_t offset, int whence) {
#ifdef _WIN32
    return _fseeki64(file, offset, whence) == 0;
#else
    static_assert(sizeof(off_t) >= 8, "64-bit file offsets required");
    return fseeko(file, static_cast<off_t>(offset), whence) == 0;
#endif
}

int64_t Tell64(FILE* file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return static_cast<int64_t>(ftello(file));
#endif
}

void PutSlot(unsigned char* header, int index, int32_t value) {
    WriteLE32(header + index * 4, static_cast<uint32_t>(value));
}

int32_t GetSlot(const unsigned char* header, int index) {
    return SignedFromBits(ReadLE32(header + index * 4));
}

// Ends a digest: finished into out when everything was added to it (added), else dropped.
// True only when finished.
bool FinishDigest(PLATDIGEST* digest, bool added, unsigned char* out) {
    if (!added) {
        PlatDigestEnd(digest);
        return false;
    }
    return PlatDigestFinish(digest, out);
}

// Length of the file name, or -1 when it cannot be opened, measured or described by a slot.
int64_t MeasureSource(const char* name) {
    FILE* file = PlatOpenFile(name, "rb");
    if (file == nullptr) return -1;
    int64_t size = -1;
    if (Seek64(file, 0, SEEK_END)) size = Tell64(file);
    PlatCloseFile(file);  // read-only: nothing to lose on close
    if (size < 0 || size > MAX_ENTRY_SIZE) return -1;
    return size;
}

// Appends exactly size bytes of the file name to out through buffer and writes their
// digest. A source shorter than size fails; bytes past size (a file that grew since it was
// measured) are not copied.
bool CopySource(const char* name, int64_t size, FILE* out, unsigned char* buffer, unsigned char* digestOut) {
    FILE* source = PlatOpenFile(name, "rb");
    if (source == nullptr) return false;
    PLATDIGEST digest;
    const bool ok = PlatDigestBegin(&digest) && CopyBytes(source, size, buffer, COPY_CHUNK, out, &digest, nullptr);
    PlatCloseFile(source);
    return FinishDigest(&digest, ok, digestOut);
}

// Writes header, blocks and trailer into the open temporary package, digesting each block
// as it is copied; then, with a signer, the signature block. Does not close it.
bool WritePackage(const FILEENTRY* table, const int64_t* sizes, const unsigned char* header, FILE* out,
                  const PLATSIGNER* signer, const char* version) {
    if (fwrite(header, 1, PACKAGE_HEADER_SIZE, out) != static_cast<size_t>(PACKAGE_HEADER_SIZE)) {
        return false;
    }
    unsigned char* buffer = static_cast<unsigned char*>(AllocBlock(COPY_CHUNK, "copy buffer"));
    if (buffer == nullptr) return false;
    PACKAGETRAILER trailer;
    memset(&trailer, 0, sizeof trailer);
    bool ok = true;
    for (int i = 0; ok && i < FILE_COUNT; ++i) {
        if (IsReadmeEntry(table[i])) continue;
        ok = CopySource(table[i].name, sizes[i], out, buffer, trailer.entries[i]);
    }
    FreeBlock(buffer);
    unsigned char bytes[PACKAGE_TRAILER_SIZE];
    if (!ok || !DigestOf(header, PACKAGE_HEADER_SIZE, trailer.header) || !MakePackageTrailer(trailer, bytes) ||
        fwrite(bytes, 1, PACKAGE_TRAILER_SIZE, out) != static_cast<size_t>(PACKAGE_TRAILER_SIZE))
        return false;
    if (signer == nullptr) return true;
    PACKAGESIGNATURE signature;
    memset(&signature, 0, sizeof signature);
    unsigned char digest[DIGEST_SIZE], block[SIGNATURE_BLOCK_SIZE];
    size_t length = 0;
    if (!SignedDigest(bytes, version, digest) || !PlatSignDigest(signer, digest, signature.bytes, &length) ||
        !KeyFingerprint(signer->publicKey, signature.fingerprint))
        return false;
    signature.present = 1;
    signature.length = static_cast<uint32_t>(length);
    return MakeSignatureBlock(signature, block) &&
           fwrite(block, 1, SIGNATURE_BLOCK_SIZE, out) == static_cast<size_t>(SIGNATURE_BLOCK_SIZE);
}

// How the end of an open package looks.
enum ENDING {
    ENDING_PLAIN,    // it ends at its last block: an older packer's, with no digests
    ENDING_TRAILER,  // a trailer follows that checks out, and the header matches it (and
                     // after it, perhaps, a signature block)
    ENDING_DAMAGED   // cut short, or something else follows the last block
};

struct LAYOUT {
    int32_t slots[FILE_COUNT];
    int64_t dataEnd;  // 72 plus the data entries' slots
    int64_t fileSize;
    ENDING ending;
    bool headerMatches;
    PACKAGETRAILER trailer;  // read when one checks out
    unsigned char trailerBytes[PACKAGE_TRAILER_SIZE];
    PACKAGESIGNATURE signature;
};

// Reads the header and the ending of the open package. False when the header cannot be
// read or holds a negative size for a data entry.
bool ReadLayout(FILE* package, const FILEENTRY* table, LAYOUT* layout) {
    unsigned char header[PACKAGE_HEADER_SIZE];
    if (!Seek64(package, 0, SEEK_SET) ||
        fread(header, 1, PACKAGE_HEADER_SIZE, package) != static_cast<size_t>(PACKAGE_HEADER_SIZE)) {
        return false;
    }
    ReadPackageSlots(header, layout->slots);
    layout->dataEnd = PackageDataEnd(layout->slots, table);
    if (layout->dataEnd < 0 || !Seek64(package, 0, SEEK_END)) return false;
    layout->fileSize = Tell64(package);
    layout->ending = layout->fileSize == layout->dataEnd ? ENDING_PLAIN : ENDING_DAMAGED;
    layout->headerMatches = false;
    // A trailer, or a trailer and a signature block: nothing else may follow the data.
    const int64_t past = layout->fileSize - layout->dataEnd;
    const bool signedEnding = past == PACKAGE_TRAILER_SIZE + SIGNATURE_BLOCK_SIZE;
    if (past == PACKAGE_TRAILER_SIZE || signedEnding) {
        unsigned char* bytes = layout->trailerBytes;
        unsigned char block[SIGNATURE_BLOCK_SIZE];
        unsigned char headerDigest[DIGEST_SIZE];
        if (Seek64(package, layout->dataEnd, SEEK_SET) &&
            fread(bytes, 1, PACKAGE_TRAILER_SIZE, package) == static_cast<size_t>(PACKAGE_TRAILER_SIZE) &&
            ParsePackageTrailer(bytes, &layout->trailer) && DigestOf(header, PACKAGE_HEADER_SIZE, headerDigest)) {
            layout->headerMatches = memcmp(headerDigest, layout->trailer.header, DIGEST_SIZE) == 0;
            const bool blockReads =
                !signedEnding ||
                (fread(block, 1, SIGNATURE_BLOCK_SIZE, package) == static_cast<size_t>(SIGNATURE_BLOCK_SIZE) &&
                 ParseSignatureBlock(block, &layout->signature));
            if (layout->headerMatches && blockReads) layout->ending = ENDING_TRAILER;
        }
    }
    return true;
}

// Where entry index's data starts.
int64_t EntryOffset(const LAYOUT& layout, const FILEENTRY* table, int index) {
    int64_t offset = PACKAGE_HEADER_SIZE;
    for (int i = 0; i < index; ++i)
        if (!IsReadmeEntry(table[i])) offset += layout.slots[i];
    return offset;
}

// Copies size bytes from the package's position to out through one COPY_CHUNK buffer,
// adding them to digest when one is given. On false *fault says whose fault it was: 1 the
// package ended early, 0 out, memory or the digest.
bool CopyEntry(FILE* package, FILE* out, int64_t size, PLATDIGEST* digest, unsigned char* fault) {
    unsigned char* buffer = static_cast<unsigned char*>(AllocBlock(COPY_CHUNK, "copy buffer"));
    if (buffer == nullptr) {
        *fault = 0;
        return false;
    }
    const bool ok = CopyBytes(package, size, buffer, COPY_CHUNK, out, digest, fault);
    FreeBlock(buffer);
    return ok;
}

bool ExtractFrom(FILE* package, int index, const char* destination, const FILEENTRY* table,
                 unsigned char* fault) {
    *fault = 1;
    LAYOUT layout;
    memset(&layout, 0, sizeof layout);
    if (!ReadLayout(package, table, &layout)) return false;
    // Bytes past the last block that are no trailer: the package is damaged.
    if (layout.ending == ENDING_DAMAGED && layout.fileSize > layout.dataEnd) return false;
    const int64_t size = layout.slots[index];
    if (size < 0 || !Seek64(package, EntryOffset(layout, table, index), SEEK_SET)) return false;
    *fault = 0;
    FILE* out = PlatOpenFile(destination, "wb");
    if (out == nullptr) return false;
    // The bytes installed are the bytes checked: what is copied is digested on the way.
    const bool digested = layout.ending == ENDING_TRAILER;
    PLATDIGEST digest;
    bool copied = !digested || PlatDigestBegin(&digest);
    copied = copied && CopyEntry(package, out, size, digested ? &digest : nullptr, fault);
    if (digested) {
        unsigned char got[DIGEST_SIZE];
        if (!FinishDigest(&digest, copied, got)) {
            copied = false;
        } else if (memcmp(got, layout.trailer.entries[index], DIGEST_SIZE) != 0) {
            copied = false;
            *fault = 1;
        }
    }
    // The data is on the disk before anyone moves the file into place; a destination that
    // did not close cleanly was not fully written.
    if (copied && !PlatSyncFile(out)) {
        copied = false;
        *fault = 0;
    }
    bool closed = PlatCloseFile(out);
    if (copied && !closed) *fault = 0;
    return copied && closed;
}

// Digests size bytes from the package's position through buffer into out; false when they
// cannot all be read.
bool DigestRange(FILE* package, int64_t size, unsigned char* buffer, unsigned char* out) {
    PLATDIGEST digest;
    if (!PlatDigestBegin(&digest)) return false;
    return FinishDigest(&digest, CopyBytes(package, size, buffer, COPY_CHUNK, nullptr, &digest, nullptr), out);
}

const unsigned char TrailerSignature[4] = {'K', 'V', 'S', 'H'};

// The trailer's checksum: the first 4 bytes of the digest of all that precedes it.
bool TrailerChecksum(const unsigned char* bytes, uint32_t* checksum) {
    unsigned char digest[DIGEST_SIZE];
    if (!DigestOf(bytes, PACKAGE_TRAILER_SIZE - 4, digest)) return false;
    *checksum = ReadLE32(digest);
    return true;
}

}  // namespace

bool DigestOf(const unsigned char* bytes, size_t count, unsigned char* out) {
    PLATDIGEST digest;
    if (!PlatDigestBegin(&digest)) return false;
    return FinishDigest(&digest, PlatDigestAdd(&digest, bytes, count), out);
}

void ReadPackageSlots(const unsigned char* header, int32_t* slots) {
    for (int i = 0; i < FILE_COUNT; ++i) slots[i] = GetSlot(header, i);
}

int64_t PackageDataEnd(const int32_t* slots, const FILEENTRY* table) {
    if (slots == nullptr || table == nullptr) return -1;
    // At most 18 slots below 2^31 each: the 64-bit sum cannot overflow.
    int64_t end = PACKAGE_HEADER_SIZE;
    for (int i = 0; i < FILE_COUNT; ++i) {
        if (IsReadmeEntry(table[i])) continue;
        if (slots[i] < 0) return -1;
        end += slots[i];
    }
    return end;
}

const unsigned char SignatureBlockSignature[4] = {'K', 'V', 'S', 'G'};
const char SignatureLabel[] = "kvupdate package signature 1\n";
// A P-256 public key as DER SubjectPublicKeyInfo, up to its point: SEQUENCE { SEQUENCE {
// id-ecPublicKey, prime256v1 }, BIT STRING { 0x04 (uncompressed), X, Y } }.
const unsigned char KeyInfoPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02,
                                       0x01, 0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07, 0x03,
                                       0x42, 0x00, 0x04};

bool ParseSignatureBlock(const unsigned char* bytes, PACKAGESIGNATURE* signature) {
    if (bytes == nullptr || signature == nullptr) return false;
    memset(signature, 0, sizeof *signature);
    const uint32_t length = ReadLE32(bytes + 4 + DIGEST_SIZE);
    if (memcmp(bytes, SignatureBlockSignature, 4) != 0 ||
        ReadLE32(bytes + SIGNATURE_BLOCK_SIZE - 4) != SIGNATURE_BLOCK_SIZE || length < 8 ||
        length > PLAT_SIGNATURE_LIMIT)
        return false;
    const unsigned char* field = bytes + 8 + DIGEST_SIZE;
    for (int i = static_cast<int>(length); i < PLAT_SIGNATURE_LIMIT; ++i)
        if (field[i] != 0) return false;
    signature->present = 1;
    memcpy(signature->fingerprint, bytes + 4, DIGEST_SIZE);
    signature->length = length;
    memcpy(signature->bytes, field, length);
    return true;
}

bool MakeSignatureBlock(const PACKAGESIGNATURE& signature, unsigned char* bytes) {
    if (bytes == nullptr || !signature.present || signature.length < 8 || signature.length > PLAT_SIGNATURE_LIMIT)
        return false;
    memset(bytes, 0, SIGNATURE_BLOCK_SIZE);
    memcpy(bytes, SignatureBlockSignature, 4);
    memcpy(bytes + 4, signature.fingerprint, DIGEST_SIZE);
    WriteLE32(bytes + 4 + DIGEST_SIZE, signature.length);
    memcpy(bytes + 8 + DIGEST_SIZE, signature.bytes, signature.length);
    WriteLE32(bytes + SIGNATURE_BLOCK_SIZE - 4, SIGNATURE_BLOCK_SIZE);
    return true;
}

bool SignedDigest(const unsigned char* trailer, const char* version, unsigned char* digest) {
    if (trailer == nullptr || version == nullptr || digest == nullptr) return false;
    PLATDIGEST state;
    if (!PlatDigestBegin(&state)) return false;
    const bool added = PlatDigestAdd(&state, SignatureLabel, sizeof SignatureLabel - 1) &&
                       PlatDigestAdd(&state, version, strlen(version)) && PlatDigestAdd(&state, "\n", 1) &&
                       PlatDigestAdd(&state, trailer, PACKAGE_TRAILER_SIZE);
    return FinishDigest(&state, added, digest);
}

bool KeyFingerprint(const PLATPUBLICKEY& key, unsigned char* fingerprint) {
    unsigned char info[sizeof KeyInfoPrefix + PLAT_POINT_SIZE];
    memcpy(info, KeyInfoPrefix, sizeof KeyInfoPrefix);
    memcpy(info + sizeof KeyInfoPrefix, key.point, PLAT_POINT_SIZE);
    return fingerprint != nullptr && DigestOf(info, sizeof info, fingerprint);
}

void FingerprintText(const unsigned char* fingerprint, char* text) {
    static const char Hex[] = "0123456789abcdef";
    for (int i = 0; i < DIGEST_SIZE; ++i) {
        text[2 * i] = Hex[fingerprint[i] >> 4];
        text[2 * i + 1] = Hex[fingerprint[i] & 15];
    }
    text[2 * DIGEST_SIZE] = '\0';
}

SIGNATURECHECK CheckSignature(const PACKAGESIGNATURE& signature, const unsigned char* trailer, const char* version,
                              const PACKAGEKEYS& keys) {
    if (!signature.present) return SIGNATURE_NONE;
    unsigned char digest[DIGEST_SIZE];
    const bool digested = SignedDigest(trailer, version, digest);
    bool known = false;
    for (int i = 0; i < keys.count && i < PACKAGE_KEY_LIMIT; ++i) {
        unsigned char fingerprint[DIGEST_SIZE];
        if (!KeyFingerprint(keys.keys[i], fingerprint) || memcmp(fingerprint, signature.fingerprint, DIGEST_SIZE) != 0)
            continue;
        known = true;
        if (digested && PlatVerifyDigest(&keys.keys[i], digest, signature.bytes, signature.length))
            return SIGNATURE_ACCEPTED;
    }
    return known ? SIGNATURE_BROKEN : SIGNATURE_OTHER_KEY;
}

bool MakePackageTrailer(const PACKAGETRAILER& trailer, unsigned char* bytes) {
    if (bytes == nullptr) return false;
    unsigned char* at = bytes;
    memcpy(at, TrailerSignature, 4);
    at += 4;
    memcpy(at, trailer.entries, sizeof trailer.entries);
    at += sizeof trailer.entries;
    memcpy(at, trailer.header, DIGEST_SIZE);
    at += DIGEST_SIZE;
    WriteLE32(at, PACKAGE_TRAILER_SIZE);
    uint32_t checksum = 0;
    if (!TrailerChecksum(bytes, &checksum)) return false;
    WriteLE32(at + 4, checksum);
    return true;
}

bool ParsePackageTrailer(const unsigned char* bytes, PACKAGETRAILER* trailer) {
    if (bytes == nullptr || trailer == nullptr) return false;
    uint32_t checksum = 0;
    if (memcmp(bytes, TrailerSignature, 4) != 0 || ReadLE32(bytes + PACKAGE_TRAILER_SIZE - 8) != PACKAGE_TRAILER_SIZE ||
        !TrailerChecksum(bytes, &checksum) || ReadLE32(bytes + PACKAGE_TRAILER_SIZE - 4) != checksum) {
        return false;
    }
    memcpy(trailer->entries, bytes + 4, sizeof trailer->entries);
    memcpy(trailer->header, bytes + 4 + sizeof trailer->entries, DIGEST_SIZE);
    return true;
}

namespace {
}  // namespace

bool IsReadmeEntry(const FILEENTRY& entry) {
    return SameIgnoringCase(entry.name, "readme.txt");
}

bool PackFiles(const FILEENTRY* table, const PLATSIGNER* signer, const char* version) {
    if (table == nullptr) return false;
    // A temporary package left by a run that was cut short goes first (a link there, as a
    // name: never what it names).
    PlatDeleteIn(".", PACKAGE_TEMP_NAME);

    // Measuring pass: nothing is written before every source has been measured.
    int64_t sizes[FILE_COUNT];
    unsigned char header[PACKAGE_HEADER_SIZE];
    for (int i = 0; i < FILE_COUNT; ++i) {
        sizes[i] = 0;
        if (!IsReadmeEntry(table[i])) {
            sizes[i] = MeasureSource(table[i].name);
            if (sizes[i] < 0) return false;
        }
        PutSlot(header, i, static_cast<int32_t>(sizes[i]));
    }

    // Created new: a link put at the name is never written through.
    FILE* out = PlatOpenIn(".", PACKAGE_TEMP_NAME, "w+x");
    if (out == nullptr) return false;
    bool written = WritePackage(table, sizes, header, out, signer, version ? version : "") && PlatSyncFile(out);
    bool closed = PlatCloseFile(out);
    if (written && closed && PlatMoveIn(".", PACKAGE_TEMP_NAME, ".", PACKAGE_NAME, true)) return true;
    PlatDeleteIn(".", PACKAGE_TEMP_NAME);
    return false;
}

bool ExtractFile(int index, const char* destination, unsigned char* packageFault,
                 const FILEENTRY* table) {
    unsigned char fault = 1;
    bool ok = false;
    // A caller error (no such entry, or one without data) is reported as the package's.
    if (table != nullptr && destination != nullptr && index >= 0 && index < FILE_COUNT &&
        !IsReadmeEntry(table[index])) {
        FILE* package = PlatOpenFile(PACKAGE_NAME, "rb");
        if (package != nullptr) {
            ok = ExtractFrom(package, index, destination, table, &fault);
            PlatCloseFile(package);
        }
    }
    if (!ok && packageFault != nullptr) *packageFault = fault;
    return ok;
}

int64_t PackageDataBytes(const FILEENTRY* table) {
    if (table == nullptr) return -1;
    FILE* package = PlatOpenFile(PACKAGE_NAME, "rb");
    if (package == nullptr) return -1;
    unsigned char header[PACKAGE_HEADER_SIZE];
    int64_t total = -1;
    if (fread(header, 1, PACKAGE_HEADER_SIZE, package) == static_cast<size_t>(PACKAGE_HEADER_SIZE)) {
        total = 0;
        for (int i = 0; total >= 0 && i < FILE_COUNT; ++i) {
            if (IsReadmeEntry(table[i])) continue;
            int32_t slot = GetSlot(header, i);
            total = slot < 0 ? -1 : total + slot;
        }
    }
    PlatCloseFile(package);
    return total;
}

namespace {

// Checks the open package (see VerifyPackage). With keep, also keeps where each entry is and
// its digest: the trailer's, or one made here for a package without a trailer.
bool VerifyOpen(FILE* package, const FILEENTRY* table, PACKAGEREPORT& r, HELDPACKAGE* keep) {
    LAYOUT layout;
    memset(&layout, 0, sizeof layout);
    unsigned char* buffer = nullptr;
    if (ReadLayout(package, table, &layout)) {
        r.headerRead = 1;
        for (int i = 0; i < FILE_COUNT; ++i) r.sizes[i] = IsReadmeEntry(table[i]) ? 0 : layout.slots[i];
        r.trailer = layout.ending == ENDING_TRAILER || layout.headerMatches ? 1 : 0;
        r.headerMatches = layout.headerMatches ? 1 : 0;
        if (layout.ending == ENDING_TRAILER) {
            r.signature = layout.signature;
            memcpy(r.trailerBytes, layout.trailerBytes, PACKAGE_TRAILER_SIZE);
        }
        buffer = static_cast<unsigned char*>(AllocBlock(COPY_CHUNK, "check buffer"));
    } else {
        // A negative size: the header was read all the same.
        r.headerRead = layout.dataEnd < 0 ? 1 : 0;
    }
    bool whole = buffer != nullptr && layout.ending != ENDING_DAMAGED;
    for (int i = 0; buffer != nullptr && i < FILE_COUNT; ++i) {
        if (IsReadmeEntry(table[i])) continue;
        const int64_t offset = EntryOffset(layout, table, i);
        bool matches = offset + layout.slots[i] <= layout.fileSize;
        const bool digested = layout.ending == ENDING_TRAILER || keep;
        unsigned char digest[DIGEST_SIZE];
        if (matches && digested)
            matches = Seek64(package, offset, SEEK_SET) && DigestRange(package, layout.slots[i], buffer, digest);
        if (matches && layout.ending == ENDING_TRAILER)
            matches = memcmp(digest, layout.trailer.entries[i], DIGEST_SIZE) == 0;
        if (matches && keep) {
            keep->offsets[i] = offset;
            keep->slots[i] = layout.slots[i];
            keep->dataBytes += layout.slots[i];
            memcpy(keep->digests[i], digest, DIGEST_SIZE);
        }
        r.matches[i] = matches ? 1 : 0;
        whole = whole && matches;
    }
    FreeBlock(buffer);
    r.whole = whole ? 1 : 0;
    return whole;
}

}  // namespace

bool VerifyPackage(const FILEENTRY* table, PACKAGEREPORT* report) {
    PACKAGEREPORT local;
    PACKAGEREPORT& r = report ? *report : local;
    memset(&r, 0, sizeof r);
    if (table == nullptr) return false;
    FILE* package = PlatOpenFile(PACKAGE_NAME, "rb");
    if (package == nullptr) return false;
    const bool whole = VerifyOpen(package, table, r, nullptr);
    PlatCloseFile(package);
    return whole;
}

bool HoldPackage(HELDPACKAGE* package, const FILEENTRY* table) {
    if (package == nullptr) return false;
    memset(package, 0, sizeof *package);
    if (table == nullptr) return false;
    FILE* file = PlatOpenIn(".", PACKAGE_NAME, "rx");
    if (file == nullptr) return false;
    PACKAGEREPORT report;
    memset(&report, 0, sizeof report);
    if (!VerifyOpen(file, table, report, package)) {
        PlatCloseFile(file);
        memset(package, 0, sizeof *package);
        return false;
    }
    package->file = file;
    package->table = table;
    package->signature = report.signature;
    memcpy(package->trailerBytes, report.trailerBytes, PACKAGE_TRAILER_SIZE);
    return true;
}

bool ExtractHeld(HELDPACKAGE* package, int index, const char* folder, const char* destination,
                 unsigned char* packageFault) {
    unsigned char fault = 1;
    bool copied = false;
    if (package != nullptr && package->file != nullptr && folder != nullptr && destination != nullptr && index >= 0 &&
        index < FILE_COUNT && !IsReadmeEntry(package->table[index]) &&
        // What the stream still buffers from the check is dropped first: a seek within it
        // would hand the copy those bytes rather than what the file holds now.
        fflush(package->file) == 0 && Seek64(package->file, package->offsets[index], SEEK_SET)) {
        fault = 0;
        FILE* out = PlatOpenIn(folder, destination, "w+x");
        PLATDIGEST digest;
        if (out != nullptr && PlatDigestBegin(&digest)) {
            unsigned char got[DIGEST_SIZE];
            copied = CopyEntry(package->file, out, package->slots[index], &digest, &fault);
            if (!FinishDigest(&digest, copied, got)) {
                copied = false;
            } else if (memcmp(got, package->digests[index], DIGEST_SIZE) != 0) {
                copied = false;  // not the bytes that were checked
                fault = 1;
            }
            // On the disk before anyone moves it into place.
            if (copied && !PlatSyncFile(out)) copied = false;
        }
        if (out != nullptr && !PlatCloseFile(out) && copied) copied = false;
    }
    if (!copied && packageFault != nullptr) *packageFault = fault;
    return copied;
}

void ReleasePackage(HELDPACKAGE* package) {
    if (package == nullptr) return;
    if (package->file != nullptr) PlatCloseFile(package->file);
    memset(package, 0, sizeof *package);
}

bool PackageIsWhole(const FILEENTRY* table) {
    return VerifyPackage(table, nullptr);
}
