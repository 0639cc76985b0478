// kv_peres: reads the resources of a built Windows program (PE32 or PE32+), for the test of
// what the program declares about itself.
//
//   kv_peres manifest <program.exe>    the manifest (RT_MANIFEST) as stored, on standard output
//   kv_peres version <program.exe>     the version resource (RT_VERSION), one fact a line:
//                                          fixed-file 3.73.0.0
//                                          fixed-product 3.73.0.0
//                                          string 040904b0 CompanyName=Brightfold Ltd
//                                          translation 0409 04b0
//
// The first resource of the type is taken (first name, first language). Exit status 0 when
// it was found and read, 1 when the program has no such resource, 2 when the file is not a
// PE program or its resource data is malformed (the reason on standard error).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const uint32_t kTypeVersion = 16;
const uint32_t kTypeManifest = 24;
const uint32_t kFixedSignature = 0xFEEF04BD;

struct PEFILE {
    std::vector<unsigned char> bytes;
    struct SECTION {
        uint32_t rva, size, offset, rawSize;
    };
    std::vector<SECTION> sections;
    uint32_t resourceRva = 0, resourceSize = 0;
};

[[noreturn]] void Malformed(const char* what)
{
    fprintf(stderr, "kv_peres: %s\n", what);
    exit(2);
}

uint16_t Get16(const std::vector<unsigned char>& b, size_t at)
{
    if (at + 2 > b.size() || at + 2 < at) Malformed("a field lies beyond the end of the data");
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

uint32_t Get32(const std::vector<unsigned char>& b, size_t at)
{
    if (at + 4 > b.size() || at + 4 < at) Malformed("a field lies beyond the end of the data");
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

PEFILE Load(const char* path)
{
    PEFILE pe;
    FILE* f = fopen(path, "rb");
    if (!f) Malformed("cannot open the program");
    unsigned char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) pe.bytes.insert(pe.bytes.end(), chunk, chunk + got);
    fclose(f);
    const auto& b = pe.bytes;
    if (b.size() < 64 || b[0] != 'M' || b[1] != 'Z') Malformed("no MZ header");
    const uint32_t header = Get32(b, 0x3c);
    if (Get32(b, header) != 0x00004550) Malformed("no PE signature");
    const uint16_t sectionCount = Get16(b, header + 6);
    const uint16_t optionalSize = Get16(b, header + 20);
    const size_t optional = header + 24;
    const uint16_t magic = Get16(b, optional);
    size_t directories;
    if (magic == 0x10b)
        directories = optional + 96;  // PE32
    else if (magic == 0x20b)
        directories = optional + 112;  // PE32+
    else
        Malformed("unknown optional header");
    const uint32_t directoryCount = Get32(b, directories - 4);
    if (directoryCount > 2) {
        pe.resourceRva = Get32(b, directories + 2 * 8);
        pe.resourceSize = Get32(b, directories + 2 * 8 + 4);
    }
    const size_t table = optional + optionalSize;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const size_t s = table + i * 40u;
        PEFILE::SECTION section;
        section.size = Get32(b, s + 8);
        section.rva = Get32(b, s + 12);
        section.rawSize = Get32(b, s + 16);
        section.offset = Get32(b, s + 20);
        pe.sections.push_back(section);
    }
    return pe;
}

// The file offset of SIZE bytes at RVA, which must lie within one section's stored bytes.
size_t Offset(const PEFILE& pe, uint32_t rva, uint32_t size)
{
    for (const auto& s : pe.sections) {
        const uint64_t end = static_cast<uint64_t>(rva) + size;
        if (rva >= s.rva && end <= static_cast<uint64_t>(s.rva) + s.rawSize) {
            const uint64_t at = static_cast<uint64_t>(s.offset) + (rva - s.rva);
            if (at + size > pe.bytes.size()) break;
            return static_cast<size_t>(at);
        }
    }
    Malformed("an address lies outside the program's sections");
}

// The first subdirectory or leaf of the resource directory at DIR (an offset into the
// resource section); with WANT_ID, the entry with that numeric id. Returns false when there
// is none.
bool Entry(const PEFILE& pe, size_t root, uint32_t dir, bool byId, uint32_t wantId, uint32_t* target)
{
    const size_t at = root + dir;
    const uint16_t named = Get16(pe.bytes, at + 12), ids = Get16(pe.bytes, at + 14);
    for (uint32_t i = 0; i < static_cast<uint32_t>(named) + ids; ++i) {
        const size_t e = at + 16 + i * 8u;
        const uint32_t name = Get32(pe.bytes, e);
        if (byId && (i < named || name != wantId)) continue;
        *target = Get32(pe.bytes, e + 4);
        return true;
    }
    return false;
}

// The data of the first resource of TYPE, or false when there is none.
bool Resource(const PEFILE& pe, uint32_t type, std::vector<unsigned char>* data)
{
    if (!pe.resourceRva || pe.resourceSize < 16) return false;
    const size_t root = Offset(pe, pe.resourceRva, 16);
    uint32_t next = 0;
    if (!Entry(pe, root, 0, true, type, &next)) return false;
    for (int level = 0; level < 2; ++level) {  // name, then language
        if (!(next & 0x80000000u)) Malformed("a resource type without a directory");
        if (!Entry(pe, root, next & 0x7fffffffu, false, 0, &next)) return false;
    }
    if (next & 0x80000000u) Malformed("a resource language entry that is a directory");
    const uint32_t rva = Get32(pe.bytes, root + next), size = Get32(pe.bytes, root + next + 4);
    const size_t at = Offset(pe, rva, size);
    data->assign(pe.bytes.begin() + static_cast<long>(at), pe.bytes.begin() + static_cast<long>(at + size));
    return true;
}

// UTF-16LE from AT up to a zero or END, as UTF-8; AT is left after the zero.
std::string Utf16(const std::vector<unsigned char>& b, size_t* at, size_t end)
{
    std::string out;
    while (*at + 2 <= end) {
        uint32_t c = Get16(b, *at);
        *at += 2;
        if (c == 0) return out;
        if (c >= 0xD800 && c < 0xDC00 && *at + 2 <= end) {
            const uint32_t low = Get16(b, *at);
            if (low >= 0xDC00 && low < 0xE000) {
                *at += 2;
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            }
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    Malformed("a text without its terminating zero");
}

size_t Align4(size_t at)
{
    return (at + 3) & ~static_cast<size_t>(3);
}

// One block of the version resource at AT (its length, value length, type, key, value,
// children), printed as the facts a line each. PATH holds the keys of the enclosing blocks,
// from VS_VERSION_INFO down.
void Block(const std::vector<unsigned char>& b, size_t at, size_t limit, const std::vector<std::string>& path)
{
    const uint16_t length = Get16(b, at), valueLength = Get16(b, at + 2), type = Get16(b, at + 4);
    const size_t end = at + length;
    if (length < 6 || end > limit) Malformed("a version block longer than its container");
    size_t p = at + 6;
    const std::string key = Utf16(b, &p, end);
    p = Align4(p);
    std::vector<std::string> inner = path;
    inner.push_back(key);

    if (path.empty()) {
        if (key != "VS_VERSION_INFO") Malformed("the version resource does not start with VS_VERSION_INFO");
        if (valueLength >= 52) {
            if (Get32(b, p) != kFixedSignature) Malformed("the fixed version information has no signature");
            const uint32_t fileMs = Get32(b, p + 8), fileLs = Get32(b, p + 12);
            const uint32_t productMs = Get32(b, p + 16), productLs = Get32(b, p + 20);
            printf("fixed-file %u.%u.%u.%u\n", fileMs >> 16, fileMs & 0xFFFF, fileLs >> 16, fileLs & 0xFFFF);
            printf("fixed-product %u.%u.%u.%u\n", productMs >> 16, productMs & 0xFFFF, productLs >> 16,
                   productLs & 0xFFFF);
        }
        p = Align4(p + valueLength);
    } else if (path.size() == 3 && path[1] == "StringFileInfo") {
        // A String: its value is text (type 1), up to its zero.
        const std::string value = valueLength && type == 1 && p < end ? Utf16(b, &p, end) : std::string();
        printf("string %s %s=%s\n", path[2].c_str(), key.c_str(), value.c_str());
        return;
    } else if (path.size() == 2 && path[1] == "VarFileInfo" && key == "Translation") {
        for (size_t v = p; v + 4 <= p + valueLength && v + 4 <= end; v += 4)
            printf("translation %04x %04x\n", Get16(b, v), Get16(b, v + 2));
        return;
    } else {
        p = Align4(p + (type == 1 ? valueLength * 2u : valueLength));
    }
    while (p + 6 <= end) {
        const uint16_t childLength = Get16(b, p);
        if (childLength == 0) break;
        Block(b, p, end, inner);
        p = Align4(p + childLength);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (strcmp(argv[1], "manifest") != 0 && strcmp(argv[1], "version") != 0)) {
        fprintf(stderr, "usage: kv_peres manifest|version <program.exe>\n");
        return 2;
    }
    const bool manifest = strcmp(argv[1], "manifest") == 0;
    const PEFILE pe = Load(argv[2]);
    std::vector<unsigned char> data;
    if (!Resource(pe, manifest ? kTypeManifest : kTypeVersion, &data)) {
        fprintf(stderr, "kv_peres: %s has no %s resource\n", argv[2], manifest ? "manifest" : "version");
        return 1;
    }
    if (manifest) {
        fwrite(data.data(), 1, data.size(), stdout);
    } else {
        Block(data, 0, data.size(), {});
    }
    return 0;
}
