// mkfont: renders one outline font at one pixel size into the program's .fnt bitmap font file.
// It runs on the build machine, also when the program is cross-compiled, and needs FreeType.
//
// Usage
//   mkfont <font.ttf> <pixel-size> <out.fnt>
//       Renders the character codes 32 to 255 (Windows-1252) of the font at the given pixel size
//       (FT_Set_Pixel_Sizes(face, 0, size), 4 to 255) and writes <out.fnt>. The file is written
//       under a temporary name and renamed at the end, so a failed run leaves no output behind.
//       Errors are reported on stderr and give exit status 1 (2 for bad arguments).
//
// Output (all integers signed 32-bit little-endian)
//   glyphHeight, then 224 records for the codes 32 to 255 in order:
//     advance      the glyph box's width in pixels
//     bytesPerRow  (advance + 1) / 2, or 0 for a glyph without ink (no bitmap follows)
//     leftMargin   spacing values: the program puts three quarters of the space's advance less
//     rightMargin  the facing margins between two glyphs (never less than 0)
//     bitmap       glyphHeight rows of bytesPerRow bytes, top row first, two pixels per byte,
//                  the left one in the high nibble; each nibble a coverage 0 (none) to 15 (full)
//
// Layout of a glyph box
//   Every box is glyphHeight rows high. Its top row is the highest ink row of any glyph of the
//   code page or the size's ascender line, whichever is higher, and its bottom row likewise the
//   lowest ink row or the descender line; for most sizes that is exactly ascender - descender.
//
//   Horizontally a box starts at the glyph's first ink column and reaches to its advance, or to
//   its last ink column where the ink reaches further; no ink is cut.
//
// Spacing
//   Text is set as the outline sets it (hinted advances, no kerning): from one glyph's box to
//   the next the program moves the first box's width plus the gap, and the margins are chosen
//   so that the gap is the room the outline leaves between the two boxes, the second glyph's
//   blank columns left of its ink plus what is left of the first glyph's advance after its box
//   (negative where its ink reaches past the advance). The gap cannot go below 0 and glyphs
//   cannot overlap as the outline lets them, so where two inks would share a column the second
//   glyph stands that much further right.
//
//   Two adjustments keep lines at the outline's length, each moving a glyph by one pixel at most
//   and only ever to the left:
//   - Ink that fits in its advance but reaches past its right end, with blank columns on its
//     left, stands one column further left, so that it pushes the next glyph less often.
//   - Ink wider than its advance pushes the glyph after it unless that one has blank columns on
//     its left; to make up for it, it stands one pixel into a word space before it.
//
//   A glyph without ink has no bitmap. A space (and the no-break space) keeps the outline's
//   advance as the distance it adds to a text, but its box is two columns narrower and a blank
//   column of it stands on either side, so an overhanging neighbour reaches into the space as
//   in the outline. Codes with no character (the five holes of Windows-1252 at 0x81, 0x8D, 0x8F,
//   0x90, 0x9D, and 0x7F) and characters the font has no glyph for have advance 0 and add
//   nothing; other characters without ink are spaced like the space.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

const int kFirstCode = 32;
const int kLastCode = 255;
const int kCodeCount = kLastCode - kFirstCode + 1;
const int kMinPixels = 4;
const int kMaxPixels = 255;

// Windows-1252 codes 0x80 to 0x9F as Unicode; 0 marks the five codes that have no character.
// The other codes from 32 up are the same as their Unicode code points (ASCII and Latin-1).
const unsigned kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

// The Unicode character of a Windows-1252 code, 0 when the code has none (or is a control code).
unsigned CodeToUnicode(int code) {
    if (code < 32 || code == 0x7F) return 0;
    if (code >= 0x80 && code <= 0x9F) return kCp1252High[code - 0x80];
    return static_cast<unsigned>(code);
}

void Fail(const char* what, const char* name, const char* why) {
    std::fprintf(stderr, "mkfont: %s '%s': %s\n", what, name, why);
}

// Parses a whole decimal number within [lo, hi]; false for anything else.
bool ParseInt(const char* text, int lo, int hi, int* out) {
    if (text == nullptr || *text == '\0') return false;
    long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        if (value > hi) return false;
    }
    if (value < lo) return false;
    *out = static_cast<int>(value);
    return true;
}

// One rendered glyph: the slot's 8-bit coverage bitmap and its placement against the pen and the
// baseline. Valid until the next load into the face's slot.
struct Rendered {
    bool present;       // the font has a glyph for the character
    int advance;        // whole pixels
    int left;           // column of the bitmap's first pixel, relative to the pen
    int top;            // rows from the baseline up to the bitmap's first row
    int width;
    int rows;
    const unsigned char* gray;  // row r starts at gray + r * pitch
    int pitch;
};

// Loads and renders the character of a code; false (with a message) when FreeType fails.
bool RenderCode(FT_Face face, int code, const char* fontName, Rendered* out) {
    std::memset(out, 0, sizeof *out);
    unsigned ch = CodeToUnicode(code);
    if (ch == 0) return true;
    FT_UInt index = FT_Get_Char_Index(face, ch);
    if (index == 0) return true;
    char why[96];
    FT_Error err = FT_Load_Glyph(face, index, FT_LOAD_DEFAULT);
    if (err == 0) err = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
    if (err != 0) {
        std::snprintf(why, sizeof why, "FreeType error 0x%02X rendering U+%04X", err, ch);
        Fail("cannot render", fontName, why);
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.rows > 0 && bm.width > 0 && bm.pixel_mode != FT_PIXEL_MODE_GRAY) {
        std::snprintf(why, sizeof why, "U+%04X did not render to 8-bit gray", ch);
        Fail("cannot render", fontName, why);
        return false;
    }
    out->present = true;
    out->advance = static_cast<int>((slot->advance.x + 32) >> 6);
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    out->width = static_cast<int>(bm.width);
    out->rows = static_cast<int>(bm.rows);
    out->pitch = bm.pitch;
    // With a negative pitch the rows are stored bottom-up and the buffer points at the last one.
    out->gray = bm.pitch >= 0 ? bm.buffer : bm.buffer + static_cast<long>(bm.rows - 1) * -bm.pitch;
    if (out->width == 0 || out->rows == 0) out->gray = nullptr;
    return true;
}

int Coverage(unsigned char gray) { return (gray * 15 + 127) / 255; }

// The glyph's ink rows relative to the baseline (top row up, bottom row down as negative);
// false when no pixel is dark enough to show as a coverage above 0.
bool InkRows(const Rendered& g, int* top, int* bottom) {
    bool any = false;
    for (int r = 0; r < g.rows; ++r) {
        const unsigned char* row = g.gray + static_cast<long>(r) * g.pitch;
        for (int x = 0; x < g.width; ++x) {
            if (Coverage(row[x]) == 0) continue;
            int y = g.top - r;  // the row's height above the baseline (its top edge)
            if (!any || y > *top) *top = y;
            if (!any || y - 1 < *bottom) *bottom = y - 1;
            any = true;
        }
    }
    return any;
}

class Output {
public:
    explicit Output(FILE* f) : f_(f) {}
    void Long(int value) {
        unsigned u = static_cast<unsigned>(value);
        for (int i = 0; i < 4; ++i) Byte(static_cast<unsigned char>((u >> (8 * i)) & 0xFFu));
    }
    void Byte(unsigned char b) {
        if (std::fputc(b, f_) == EOF) failed_ = true;
    }
    bool failed() const { return failed_; }

private:
    FILE* f_;
    bool failed_ = false;
};

// The columns of a glyph's ink (coverage above 0), relative to the pen: [*first, *end).
// False when no pixel shows.
bool InkColumns(const Rendered& g, int* first, int* end) {
    int lo = g.width, hi = -1;
    for (int r = 0; r < g.rows; ++r) {
        const unsigned char* row = g.gray + static_cast<long>(r) * g.pitch;
        for (int x = 0; x < g.width; ++x) {
            if (Coverage(row[x]) == 0) continue;
            if (x < lo) lo = x;
            if (x > hi) hi = x;
        }
    }
    if (hi < 0) return false;
    *first = g.left + lo;
    *end = g.left + hi + 1;
    return true;
}

// Where a glyph's box stands in its outline cell (the pen position to the advance) and how much
// room the outline leaves on either side of it; see "Spacing" above.
struct Placement {
    bool ink;
    int inkFirst;   // the outline's first ink column, relative to the pen
    int inkAt;      // where the box (and its first ink column) stands, relative to the pen
    int width;      // the box's width
    int roomLeft;   // the room before the box: blank columns from the pen, negative where the
                    // box starts left of the pen or takes a pixel of the room before the glyph
    int roomRight;  // the advance left after the box (negative: the box reaches past it)
};

Placement Place(const Rendered& g) {
    Placement p{};
    int advance = g.present ? g.advance : 0;
    int first = 0, end = 0;
    p.ink = g.present && g.gray != nullptr && InkColumns(g, &first, &end);
    if (!p.ink) {
        // A blank column of the advance on either side of an empty box, where there are two.
        int side = advance >= 2 ? 1 : 0;
        p.inkAt = side;
        p.width = advance - 2 * side;
        p.roomLeft = side;
        p.roomRight = side;
        return p;
    }
    int ink = end - first;
    p.inkFirst = first;
    p.inkAt = first;
    // Ink that fits in the advance but reaches past its right end, with blank columns on the
    // left, stands one of them further left.
    if (ink <= advance && first > 0 && end > advance) p.inkAt = first - 1;
    int right = p.inkAt + ink > advance ? p.inkAt + ink : advance;
    p.width = right - p.inkAt;
    // Ink wider than the advance takes a pixel of the room before it (a word space has one).
    p.roomLeft = p.inkAt - (ink > advance ? 1 : 0);
    p.roomRight = advance - right;
    return p;
}

// Writes one code's record: box width, bytes per row, margins and the packed bitmap.
// The box has `ascent` rows above the baseline and `height` rows in all; `gap` is the program's
// three quarters of the space's advance, which the margins share. Returns false (with a
// message) on a memory failure.
bool WriteGlyph(const Rendered& g, int gap, int ascent, int height, const char* outName, Output* out) {
    Placement p = Place(g);
    // The program's gap between two glyphs, gap - rightMargin - leftMargin, is then the first
    // one's roomRight plus the second one's roomLeft.
    int rightMargin = gap / 2 - p.roomRight;
    int leftMargin = gap - gap / 2 - p.roomLeft;
    if (!p.ink) {
        out->Long(p.width);
        out->Long(0);
        out->Long(leftMargin);
        out->Long(rightMargin);
        return true;
    }
    int width = p.width;
    int bytesPerRow = (width + 1) / 2;
    size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    unsigned char* box = static_cast<unsigned char*>(std::calloc(cells, 1));
    if (box == nullptr) {
        Fail("cannot write", outName, "out of memory");
        return false;
    }
    for (int r = 0; r < g.rows; ++r) {
        int boxRow = ascent - g.top + r;
        const unsigned char* row = g.gray + static_cast<long>(r) * g.pitch;
        for (int x = 0; x < g.width; ++x) {
            int c = Coverage(row[x]);
            if (c == 0) continue;
            // Bitmap column x lies at g.left + x from the pen; the box's first column holds the
            // ink's first.
            int col = g.left + x - p.inkFirst;
            // The box height covers the ink of every code and its width the ink's columns.
            if (boxRow < 0 || boxRow >= height || col < 0 || col >= width) continue;
            box[static_cast<size_t>(boxRow) * width + col] = static_cast<unsigned char>(c);
        }
    }
    out->Long(width);
    out->Long(bytesPerRow);
    out->Long(leftMargin);
    out->Long(rightMargin);
    for (int r = 0; r < height; ++r) {
        const unsigned char* row = box + static_cast<size_t>(r) * width;
        for (int b = 0; b < bytesPerRow; ++b) {
            int hi = row[2 * b];
            int lo = 2 * b + 1 < width ? row[2 * b + 1] : 0;
            out->Byte(static_cast<unsigned char>((hi << 4) | lo));
        }
    }
    std::free(box);
    return true;
}

// Renders every code and writes the file; false after a message.
bool MakeFont(FT_Face face, const char* fontName, const char* outName, FILE* f) {
    // First pass: the rows the box must hold, the size's ascender and descender lines widened to
    // any ink beyond them, and the space's advance and box, which set the program's gap.
    const FT_Size_Metrics& m = face->size->metrics;
    int top = static_cast<int>((m.ascender + 63) >> 6);
    int bottom = static_cast<int>(m.descender >> 6);  // floor; the descender is negative
    int spaceAdvance = 0, spaceBox = 0;
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        Rendered g;
        if (!RenderCode(face, code, fontName, &g)) return false;
        if (code == 32) {
            spaceAdvance = g.advance;
            spaceBox = Place(g).width;
        }
        int inkTop = 0, inkBottom = 0;
        if (g.gray != nullptr && InkRows(g, &inkTop, &inkBottom)) {
            if (inkTop > top) top = inkTop;
            if (inkBottom < bottom) bottom = inkBottom;
        }
    }
    int height = top - bottom;
    if (height <= 0 || spaceAdvance <= 0) {
        Fail("cannot use", fontName, "no line height or no space at this size");
        return false;
    }
    Output out(f);
    out.Long(height);
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        Rendered g;
        if (!RenderCode(face, code, fontName, &g)) return false;
        if (!WriteGlyph(g, (3 * spaceBox) / 4, top, height, outName, &out)) return false;
    }
    if (out.failed()) {
        Fail("cannot write", outName, std::strerror(errno));
        return false;
    }
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: mkfont <font.ttf> <pixel-size %d..%d> <out.fnt>\n", kMinPixels, kMaxPixels);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return Usage();
    const char* fontName = argv[1];
    const char* outName = argv[3];
    int pixels = 0;
    if (!ParseInt(argv[2], kMinPixels, kMaxPixels, &pixels)) {
        std::fprintf(stderr, "mkfont: bad pixel size '%s'\n", argv[2]);
        return Usage();
    }

    // FreeType's own error for a missing file says little; ask the C library first.
    FILE* probe = std::fopen(fontName, "rb");
    if (probe == nullptr) {
        Fail("cannot open font", fontName, std::strerror(errno));
        return 1;
    }
    std::fclose(probe);

    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        std::fprintf(stderr, "mkfont: cannot start FreeType\n");
        return 1;
    }
    FT_Face face = nullptr;
    FT_Error err = FT_New_Face(lib, fontName, 0, &face);
    if (err != 0) {
        char why[64];
        std::snprintf(why, sizeof why, "not a font FreeType can read (error 0x%02X)", err);
        Fail("cannot open font", fontName, why);
        FT_Done_FreeType(lib);
        return 1;
    }
    if (!FT_IS_SCALABLE(face) || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) {
        Fail("cannot use", fontName, "not a scalable font");
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return 1;
    }

    char tmpName[4096];
    int n = std::snprintf(tmpName, sizeof tmpName, "%s.tmp", outName);
    if (n < 0 || static_cast<size_t>(n) >= sizeof tmpName) {
        Fail("cannot write", outName, "path too long");
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return 1;
    }
    FILE* f = std::fopen(tmpName, "wb");
    if (f == nullptr) {
        Fail("cannot write", tmpName, std::strerror(errno));
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return 1;
    }
    bool ok = MakeFont(face, fontName, outName, f);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    if (std::fclose(f) != 0 && ok) {
        Fail("cannot write", tmpName, std::strerror(errno));
        ok = false;
    }
    if (ok && std::rename(tmpName, outName) != 0) {
        Fail("cannot write", outName, std::strerror(errno));
        ok = false;
    }
    if (!ok) {
        std::remove(tmpName);
        return 1;
    }
    return 0;
}
