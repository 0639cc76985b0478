// kv_peres: reads the resources of a built Windows program (PE32 or PE32+), for the test of
// what the program declares about itself.
//
//   kv_peres manifest <program.exe>    the manifest (RT_MANIFEST) as stored, on standard output
//   kv_peres settings <program.exe>    the manifest's elements as Windows reads them, one a line:
//                                      the path from the root, each step {namespace}name, then
//                                      "=" and the element's own text when it has any (the
//                                      spaces around it removed). The line of
//                                          <assembly xmlns="urn:A"><a:x xmlns:a="urn:B">on</a:x>
//                                      is /{urn:A}assembly/{urn:B}x=on. A manifest that is not
//                                      well-formed XML (a tag not closed, an undeclared prefix)
//                                      is malformed.
//   kv_peres version <program.exe>     the version resource (RT_VERSION), one fact a line:
//                                          fixed-file 3.73.0.0
//                                          fixed-product 3.73.0.0
//                                          string 040904b0 CompanyName=Brightfold Ltd
//                                          translation 0409 04b0
//   kv_peres icons <program.exe> <id>  the icon group (RT_GROUP_ICON) with that id, one image a
//                                      line, each checked against the icon (RT_ICON) it names:
//                                          image 256x256 bits 32 bytes 270376 icon 4 bmp
//                                      (a directory width or height of 0 means 256; "bmp" or
//                                      "png" is how the image is stored). An image whose icon is
//                                      missing, has another size than the group says, or whose
//                                      bitmap or PNG header gives other dimensions is malformed.
//
// Otherwise the first resource of the type is taken (first name); always its first language.
// Exit status 0 when it was found and read, 1 when the program has no such resource, 2 when
// the file is not a PE program or its resource data is malformed (the reason on standard error).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

const uint32_t kTypeIcon = 3;
const uint32_t kTypeGroupIcon = 14;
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

// The data of the resource of TYPE with the numeric id NAME (0: the first one of the type,
// whatever its name), or false when there is none.
bool Resource(const PEFILE& pe, uint32_t type, uint32_t name, std::vector<unsigned char>* data)
{
    if (!pe.resourceRva || pe.resourceSize < 16) return false;
    const size_t root = Offset(pe, pe.resourceRva, 16);
    uint32_t next = 0;
    if (!Entry(pe, root, 0, true, type, &next)) return false;
    for (int level = 0; level < 2; ++level) {  // name, then language
        if (!(next & 0x80000000u)) Malformed("a resource type without a directory");
        const bool byName = level == 0 && name != 0;
        if (!Entry(pe, root, next & 0x7fffffffu, byName, name, &next)) return false;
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

// ---- The manifest's elements ----

// Reads the manifest as the XML it must be, keeping track of the namespaces in scope, and
// prints every element's path and own text (see the top of the file). Only what a manifest
// holds is understood: the XML declaration, comments, elements, attributes, text and the
// predefined and numeric character references; anything else (a DTD, CDATA) is malformed.
class XMLELEMENTS {
public:
    explicit XMLELEMENTS(const std::vector<unsigned char>& data) : m_text(data.begin(), data.end()) {}

    void Print()
    {
        if (m_text.compare(0, 3, "\xEF\xBB\xBF") == 0) m_at = 3;
        bool root = false;
        while (m_at < m_text.size()) {
            if (m_text[m_at] != '<') {
                const size_t end = m_text.find('<', m_at);
                const std::string text =
                    Decode(m_text.substr(m_at, end == std::string::npos ? std::string::npos : end - m_at));
                if (m_open.empty()) {
                    if (text.find_first_not_of(" \t\r\n") != std::string::npos)
                        Malformed("manifest: text outside the root element");
                } else {
                    m_lines[m_open.back().line].second += text;
                }
                m_at = end == std::string::npos ? m_text.size() : end;
            } else if (Skip("<?", "?>") || Skip("<!--", "-->")) {
            } else if (m_text.compare(m_at, 2, "<!") == 0) {
                Malformed("manifest: a DTD or CDATA section");
            } else if (m_text.compare(m_at, 2, "</") == 0) {
                m_at += 2;
                const std::string name = Name();
                Space();
                if (m_open.empty() || name != m_open.back().name)
                    Malformed("manifest: an end tag that closes no open element");
                Expect('>');
                m_open.pop_back();
            } else {
                if (root && m_open.empty()) Malformed("manifest: a second root element");
                root = true;
                Element();
            }
        }
        if (!root) Malformed("manifest: no root element");
        if (!m_open.empty()) Malformed("manifest: an element is not closed");
        for (const auto& line : m_lines) {
            const size_t first = line.second.find_first_not_of(" \t\r\n");
            const size_t last = line.second.find_last_not_of(" \t\r\n");
            if (first == std::string::npos)
                printf("%s\n", line.first.c_str());
            else
                printf("%s=%s\n", line.first.c_str(), line.second.substr(first, last - first + 1).c_str());
        }
    }

private:
    struct OPEN {
        std::string name;                                         // as written, prefix and all
        std::string path;                                         // {namespace}name steps from the root
        std::vector<std::pair<std::string, std::string>> spaces;  // prefix ("" = default) to namespace
        size_t line;
    };

    std::string m_text;
    size_t m_at = 0;
    std::vector<OPEN> m_open;
    std::vector<std::pair<std::string, std::string>> m_lines;  // path, own text

    bool Skip(const char* start, const char* end)
    {
        if (m_text.compare(m_at, strlen(start), start) != 0) return false;
        const size_t found = m_text.find(end, m_at + strlen(start));
        if (found == std::string::npos) Malformed("manifest: a declaration or comment that does not end");
        m_at = found + strlen(end);
        return true;
    }

    void Space()
    {
        while (m_at < m_text.size() && strchr(" \t\r\n", m_text[m_at]) && m_text[m_at]) ++m_at;
    }

    void Expect(char c)
    {
        if (m_at >= m_text.size() || m_text[m_at] != c) Malformed("manifest: a tag is not well-formed");
        ++m_at;
    }

    std::string Name()
    {
        const size_t start = m_at;
        while (m_at < m_text.size() && !strchr(" \t\r\n/>=\"'<", m_text[m_at])) ++m_at;
        if (m_at == start) Malformed("manifest: a tag or attribute without a name");
        return m_text.substr(start, m_at - start);
    }

    // The namespace of PREFIX ("" for the default) in the innermost scope declaring it.
    std::string Namespace(const std::string& prefix, const OPEN& element) const
    {
        for (const auto& space : element.spaces)
            if (space.first == prefix) return space.second;
        for (size_t i = m_open.size(); i-- > 0;)
            for (const auto& space : m_open[i].spaces)
                if (space.first == prefix) return space.second;
        if (!prefix.empty()) Malformed("manifest: a prefix without a namespace declaration");
        return std::string();
    }

    void Element()
    {
        ++m_at;
        OPEN element;
        element.name = Name();
        std::vector<std::string> seen;
        for (;;) {
            Space();
            if (m_at >= m_text.size()) Malformed("manifest: a tag that does not end");
            if (m_text[m_at] == '>' || m_text[m_at] == '/') break;
            const std::string attribute = Name();
            for (const auto& other : seen)
                if (other == attribute) Malformed("manifest: an attribute given twice");
            seen.push_back(attribute);
            Space();
            Expect('=');
            Space();
            if (m_at >= m_text.size() || (m_text[m_at] != '"' && m_text[m_at] != '\''))
                Malformed("manifest: an attribute value without quotes");
            const char quote = m_text[m_at++];
            const size_t end = m_text.find(quote, m_at);
            if (end == std::string::npos) Malformed("manifest: an attribute value that does not end");
            const std::string value = Decode(m_text.substr(m_at, end - m_at));
            m_at = end + 1;
            if (attribute == "xmlns")
                element.spaces.emplace_back("", value);
            else if (attribute.compare(0, 6, "xmlns:") == 0)
                element.spaces.emplace_back(attribute.substr(6), value);
        }
        const size_t colon = element.name.find(':');
        const std::string prefix = colon == std::string::npos ? std::string() : element.name.substr(0, colon);
        const std::string local = colon == std::string::npos ? element.name : element.name.substr(colon + 1);
        element.path =
            (m_open.empty() ? std::string() : m_open.back().path) + "/{" + Namespace(prefix, element) + "}" + local;
        element.line = m_lines.size();
        m_lines.emplace_back(element.path, std::string());
        if (m_text[m_at] == '/') {
            ++m_at;
            Expect('>');
        } else {
            Expect('>');
            m_open.push_back(element);
        }
    }

    // TEXT with its character references replaced (numeric ones below 128 only, which is all
    // a manifest's values need).
    static std::string Decode(const std::string& text)
    {
        static const char* const kNamed[][2] = {{"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}};
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '&') {
                out += text[i];
                continue;
            }
            const size_t end = text.find(';', i);
            if (end == std::string::npos) Malformed("manifest: an '&' that starts no reference");
            const std::string name = text.substr(i + 1, end - i - 1);
            bool known = false;
            for (const auto& entry : kNamed)
                if (name == entry[0]) {
                    out += entry[1];
                    known = true;
                }
            if (!known && name.size() > 1 && name[0] == '#') {
                char* stop = nullptr;
                const bool hex = name[1] == 'x';
                const long code = strtol(name.c_str() + (hex ? 2 : 1), &stop, hex ? 16 : 10);
                if (*stop || code <= 0 || code >= 128) Malformed("manifest: a character reference beyond ASCII");
                out += static_cast<char>(code);
                known = true;
            }
            if (!known) Malformed("manifest: an unknown entity reference");
            i = end;
        }
        return out;
    }
};

// ---- The icon group ----

// The images of icon group ID, each checked against the RT_ICON resource it names: that one
// exists, is as long as the group says, and its bitmap (height doubled for the mask) or PNG
// header has the group's dimensions.
void Icons(const PEFILE& pe, uint32_t id, const std::vector<unsigned char>& group)
{
    if (group.size() < 6 || Get16(group, 0) != 0 || Get16(group, 2) != 1)
        Malformed("the icon group has no icon directory");
    const uint16_t count = Get16(group, 4);
    if (count == 0 || group.size() < 6 + 14u * count) Malformed("the icon group is shorter than its image count");
    for (uint16_t i = 0; i < count; ++i) {
        const size_t e = 6 + 14u * i;
        const uint32_t width = group[e] ? group[e] : 256, height = group[e + 1] ? group[e + 1] : 256;
        const uint16_t bits = Get16(group, e + 6);
        const uint32_t bytes = Get32(group, e + 8);
        const uint16_t icon = Get16(group, e + 12);
        std::vector<unsigned char> image;
        if (icon == 0 || !Resource(pe, kTypeIcon, icon, &image)) {
            fprintf(stderr, "kv_peres: icon group %u names icon %u, which the program does not have\n", id, icon);
            exit(2);
        }
        if (image.size() != bytes) {
            fprintf(stderr, "kv_peres: icon %u has %zu bytes, its group says %u\n", icon, image.size(), bytes);
            exit(2);
        }
        static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        const bool png = image.size() >= 24 && memcmp(image.data(), kPng, 8) == 0;
        uint32_t storedWidth, storedHeight, storedBits;
        if (png) {
            // The IHDR chunk comes first: width and height big-endian at 16 and 20.
            auto big = [&](size_t at) {
                return static_cast<uint32_t>(image[at]) << 24 | static_cast<uint32_t>(image[at + 1]) << 16 |
                       static_cast<uint32_t>(image[at + 2]) << 8 | image[at + 3];
            };
            if (memcmp(image.data() + 12, "IHDR", 4) != 0) Malformed("a PNG icon without IHDR first");
            storedWidth = big(16);
            storedHeight = big(20);
            storedBits = bits;
        } else {
            if (Get32(image, 0) < 40) Malformed("an icon that is neither a bitmap nor a PNG");
            storedWidth = Get32(image, 4);
            storedHeight = Get32(image, 8) / 2;
            storedBits = Get16(image, 14);
        }
        if (storedWidth != width || storedHeight != height || storedBits != bits) {
            fprintf(stderr, "kv_peres: icon %u is %ux%u at %u bits, its group says %ux%u at %u bits\n", icon,
                    storedWidth, storedHeight, storedBits, width, height, bits);
            exit(2);
        }
        printf("image %ux%u bits %u bytes %u icon %u %s\n", width, height, bits, bytes, icon, png ? "png" : "bmp");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const char* const mode = argc >= 2 ? argv[1] : "";
    const bool icons = strcmp(mode, "icons") == 0;
    const bool known = strcmp(mode, "manifest") == 0 || strcmp(mode, "settings") == 0 || strcmp(mode, "version") == 0;
    char* end = nullptr;
    const unsigned long group = icons && argc == 4 ? strtoul(argv[3], &end, 10) : 0;
    if (icons ? (argc != 4 || *end || group == 0 || group > 0xFFFF) : (!known || argc != 3)) {
        fprintf(stderr,
                "usage: kv_peres manifest|settings|version <program.exe>\n"
                "       kv_peres icons <program.exe> <group id>\n");
        return 2;
    }
    const PEFILE pe = Load(argv[2]);
    const bool manifest = strcmp(mode, "manifest") == 0 || strcmp(mode, "settings") == 0;
    const uint32_t type = icons ? kTypeGroupIcon : manifest ? kTypeManifest : kTypeVersion;
    std::vector<unsigned char> data;
    if (!Resource(pe, type, static_cast<uint32_t>(group), &data)) {
        if (icons)
            fprintf(stderr, "kv_peres: %s has no icon group %lu\n", argv[2], group);
        else
            fprintf(stderr, "kv_peres: %s has no %s resource\n", argv[2], manifest ? "manifest" : "version");
        return 1;
    }
    if (icons)
        Icons(pe, static_cast<uint32_t>(group), data);
    else if (strcmp(mode, "settings") == 0)
        XMLELEMENTS(data).Print();
    else if (manifest)
        fwrite(data.data(), 1, data.size(), stdout);
    else
        Block(data, 0, data.size(), {});
    return 0;
}
