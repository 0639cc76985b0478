// libFuzzer target: an update package checked, each entry extracted, and the whole update
// tried on an installation.
//
// The input's first byte chooses: odd, the rest is a header and data that get the trailer
// their digests call for (so that whole packages are met as often as damaged ones); even,
// the rest is the package as it is. What must hold:
// - the check of the file agrees with a check of the same bytes in memory (the header's
//   slots, the trailer, every digest);
// - an entry that extracts is exactly its bytes in the package, and of a whole package
//   every entry extracts;
// - a whole package installs: every file replaced with its entry, the new version recorded;
//   anything else is refused before anything is touched.
#include "engine/package.h"
#include "engine/record.h"
#include "engine/update.h"
#include "platform/headless/headless.h"
#include "support/tempdir.h"
#include "wizard/catalogue.h"
#include "workfolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const OldVersion = "Version 3.72 (ENG)";
#define RECORD_KEY INSTALL_KEY_PARENT INSTALL_KEY

void Check(bool holds, const char* what)
{
    if (holds) return;
    fprintf(stderr, "package_fuzz: %s\n", what);
    abort();
}

std::string Target(const std::string& game, int i)
{
    return game + FileTable[i].subfolder + FileTable[i].name;
}

std::string Read(const std::string& path)
{
    std::string bytes;
    return ReadFileBytes(path, &bytes) ? bytes : std::string("(missing)");
}

// The installation's files as they were before any run.
const std::vector<std::string>& OldFiles()
{
    static std::vector<std::string> files = [] {
        std::vector<std::string> made;
        for (int i = 0; i < FILE_COUNT; ++i) made.push_back(std::string("old ") + FileTable[i].name);
        return made;
    }();
    return files;
}

void Restore(const std::string& game)
{
    for (int i = 0; i < FILE_COUNT; ++i) Check(WriteFileBytes(Target(game, i), OldFiles()[i]), "installation restored");
    HeadlessRegPut(RECORD_KEY, "Version", std::string(OldVersion) + '\0');
    HeadlessRegPut(RECORD_KEY, "Location", game + '\0');
}

// The installation "game" in the working folder, and its record, made once.
const std::string& Game()
{
    static std::string game = [] {
        HeadlessReset();
        char folder[PATH_MAX];
        Check(getcwd(folder, sizeof folder) != nullptr, "working folder");
        const std::string made = std::string(folder) + "/game";
        Check(system(("mkdir -p '" + made + "/data'").c_str()) == 0, "installation made");
        Restore(made);
        return made;
    }();
    return game;
}


// Where each entry's data starts and how long it is, from the header's slots.
struct LAYOUT {
    int32_t slots[FILE_COUNT];
    int64_t offsets[FILE_COUNT];
    int64_t dataEnd;
};

bool Layout(const std::vector<unsigned char>& bytes, LAYOUT* layout)
{
    if (bytes.size() < static_cast<size_t>(PACKAGE_HEADER_SIZE)) return false;
    ReadPackageSlots(bytes.data(), layout->slots);
    layout->dataEnd = PackageDataEnd(layout->slots);
    int64_t at = PACKAGE_HEADER_SIZE;
    for (int i = 0; i < FILE_COUNT; ++i) {
        layout->offsets[i] = at;
        if (!IsReadmeEntry(FileTable[i]) && layout->slots[i] > 0) at += layout->slots[i];
    }
    return layout->dataEnd >= 0;
}

bool Within(const std::vector<unsigned char>& bytes, int64_t offset, int64_t length)
{
    return offset >= 0 && length >= 0 && static_cast<uint64_t>(offset + length) <= bytes.size();
}

// The trailer the header and data call for; digests of entries that run past the end are zero.
void Seal(std::vector<unsigned char>* bytes)
{
    LAYOUT layout;
    PACKAGETRAILER trailer;
    memset(&trailer, 0, sizeof trailer);
    if (Layout(*bytes, &layout)) {
        for (int i = 0; i < FILE_COUNT; ++i)
            if (!IsReadmeEntry(FileTable[i]) && Within(*bytes, layout.offsets[i], layout.slots[i]))
                DigestOf(bytes->data() + layout.offsets[i], static_cast<size_t>(layout.slots[i]), trailer.entries[i]);
    }
    if (bytes->size() >= static_cast<size_t>(PACKAGE_HEADER_SIZE))
        DigestOf(bytes->data(), PACKAGE_HEADER_SIZE, trailer.header);
    unsigned char tail[PACKAGE_TRAILER_SIZE];
    Check(MakePackageTrailer(trailer, tail), "trailer made");
    bytes->insert(bytes->end(), tail, tail + PACKAGE_TRAILER_SIZE);
}

// The verdict on the bytes in memory: a header, data entries that end where the file ends
// (an older package) or where a trailer begins whose checksum, header digest and entry
// digests all hold, followed by nothing or by a signature block.
bool WholeInMemory(const std::vector<unsigned char>& bytes, const LAYOUT& layout, bool laidOut)
{
    if (!laidOut) return false;
    const uint64_t end = static_cast<uint64_t>(layout.dataEnd);
    if (end == bytes.size()) return true;
    // A trailer, or a trailer and a signature block (whose signature a build without keys
    // does not ask about).
    const bool signedEnding = end + PACKAGE_TRAILER_SIZE + SIGNATURE_BLOCK_SIZE == bytes.size();
    if (end + PACKAGE_TRAILER_SIZE != bytes.size() && !signedEnding) return false;
    PACKAGESIGNATURE signature;
    if (signedEnding && !ParseSignatureBlock(bytes.data() + end + PACKAGE_TRAILER_SIZE, &signature)) return false;
    PACKAGETRAILER trailer;
    unsigned char digest[DIGEST_SIZE];
    if (!ParsePackageTrailer(bytes.data() + end, &trailer)) return false;
    if (!DigestOf(bytes.data(), PACKAGE_HEADER_SIZE, digest) || memcmp(digest, trailer.header, DIGEST_SIZE) != 0)
        return false;
    for (int i = 0; i < FILE_COUNT; ++i) {
        if (IsReadmeEntry(FileTable[i])) continue;
        if (!DigestOf(bytes.data() + layout.offsets[i], static_cast<size_t>(layout.slots[i]), digest) ||
            memcmp(digest, trailer.entries[i], DIGEST_SIZE) != 0)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    EnterWorkFolder(argc, argv);
    Game();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& game = Game();
    HeadlessClearCalls();  // the backend's record of calls would otherwise grow run after run
    std::vector<unsigned char> bytes(data + (size > 0), data + size);
    if (size > 0 && (data[0] & 1)) Seal(&bytes);
    Check(WriteFileBytes(PACKAGE_NAME, std::string(bytes.begin(), bytes.end())), "package written");

    LAYOUT layout;
    const bool laidOut = Layout(bytes, &layout);
    const bool whole = WholeInMemory(bytes, layout, laidOut);
    PACKAGEREPORT report;
    Check(VerifyPackage(FileTable, &report) == whole, "the check of the file and the check in memory disagree");
    Check(report.whole == (whole ? 1 : 0), "the report's verdict");

    for (int i = 0; i < FILE_COUNT; ++i) {
        if (IsReadmeEntry(FileTable[i])) continue;
        unsigned char fault = 7;
        const bool extracted = ExtractFile(i, "entry.out", &fault, FileTable);
        if (whole) Check(extracted, "an entry of a whole package was not extracted");
        if (extracted) {
            Check(fault == 7, "a fault reported for an extracted entry");
            // (An empty entry has no bytes to be missing, wherever the package ends.)
            Check(laidOut && (layout.slots[i] == 0 || Within(bytes, layout.offsets[i], layout.slots[i])),
                  "an entry past the end extracted");
            const std::string out = Read("entry.out");
            Check(out.size() == static_cast<size_t>(layout.slots[i]) &&
                      (out.empty() || memcmp(out.data(), bytes.data() + layout.offsets[i], out.size()) == 0),
                  "an extracted entry differs from its bytes in the package");
        } else {
            Check(fault == 0 || fault == 1, "no fault named");
        }
    }
    remove("entry.out");

    UPDATE update{};
    Check(StartUpdate(&update, game.c_str(), OldVersion, 0, true) == UPDATE_DONE, "set up");
    const UPDATECODE checked = StepUpdate(&update);
    if (!whole) {
        Check(checked == UPDATE_PACKAGE_FAULT, "a package that is not whole was not refused as damaged");
        for (int i = 0; i < FILE_COUNT; ++i) Check(Read(Target(game, i)) == OldFiles()[i], "a refused run touched a file");
        Check(!FileExists(game + "/" JOURNAL_NAME), "a refused run left a journal");
        return 0;
    }
    Check(checked == UPDATE_DONE, "a whole package was refused");
    for (int i = 0; i < FILE_COUNT; ++i) Check(StepUpdate(&update) == UPDATE_DONE, "an entry of a whole package");
    Check(UpdateStepsDone(&update) && FinishUpdate(&update) == UPDATE_DONE, "committed");
    for (int i = 0; i < FILE_COUNT; ++i) {
        const std::string installed = Read(Target(game, i));
        Check(installed.size() == static_cast<size_t>(layout.slots[i]) &&
                  memcmp(installed.data(), bytes.data() + layout.offsets[i], installed.size()) == 0,
              "an installed file differs from its entry");
    }
    std::string recorded;
    Check(HeadlessRegGet(RECORD_KEY, "Version", &recorded) && recorded == std::string(UPDATE_VERSION) + '\0',
          "the new version recorded");
    Check(!FileExists(game + "/" JOURNAL_NAME), "a finished run left its journal");
    Restore(game);
    return 0;
}
