// Loading, measuring and drawing text in the bitmap fonts.
#include "gfx/font.h"
#include "gfx/bfio.h"
#include "gfx/pixel.h"
#include "base/bytes.h"
#include "base/datafile.h"
#include "base/memory.h"
#include "gfx/screen.h"

#include <cstring>

const char* const FontFiles[FONT_COUNT] = {
    "arial_narrow_10.fnt", "arial_narrow_11.fnt", "arial_14.fnt",          "arial_16.fnt",
    "arial_18.fnt",        "trade_cond_24_bold.fnt", "trade_cond_28_bold.fnt",
};

namespace {

// Returns the font in slot index, or null while no font table exists.
FONT* Slot(int32_t index)
{
    return g_gfx.fonts ? g_gfx.fonts[index] : nullptr;
}

bool Within(int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

// A glyph record as a real font writes it: sane sizes, and a bitmap row wide enough for
// the glyph's pixels when it has a bitmap at all.
bool SaneGlyph(const GLYPH& g)
{
    if (!Within(g.advance, 0, FONT_MAX_ADVANCE)) return false;
    if (!Within(g.leftMargin, -FONT_MAX_MARGIN, FONT_MAX_MARGIN)) return false;
    if (!Within(g.rightMargin, -FONT_MAX_MARGIN, FONT_MAX_MARGIN)) return false;
    if (g.bytesPerRow == 0) return true;
    // A bitmap row must hold advance pixels at two per byte, so an advance of 7 needs at least 4
    // bytes.
    return Within(g.bytesPerRow, (g.advance + 1) / 2, FONT_MAX_BYTES_PER_ROW);
}

// The bytes of a font file, read front to back.
struct FONTBYTES {
    const unsigned char* at;
    size_t left;

    // Reads one signed 32-bit value, least significant byte first. With fewer than 4 bytes left it
    // fails and the position stays where it was.
    bool Long(int32_t* value)
    {
        if (left < 4) return false;
        *value = SignedFromBits(ReadLE32(at));
        at += 4;
        left -= 4;
        return true;
    }

    // Copies count bytes and moves past them, or fails without moving.
    bool Block(unsigned char* out, size_t count)
    {
        if (left < count) return false;
        memcpy(out, at, count);
        at += count;
        left -= count;
        return true;
    }
};

// Clamps to the int16_t range, so a pen far past 32767 becomes 32767 instead of wrapping to a
// negative coordinate.
int16_t Saturate16(int32_t v)
{
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

}  // namespace

int32_t ParseFont(const unsigned char* bytes, size_t size, FONT** out)
{
    if (!out) return FONT_DAMAGED;
    *out = nullptr;
    // A null buffer counts as empty, so the first read fails and the result is FONT_DAMAGED.
    FONTBYTES file{bytes, bytes ? size : 0};
    FONT* font = static_cast<FONT*>(AllocBlock(sizeof(FONT), "font"));
    if (!font) return FONT_NO_MEMORY;
    // Zeroing leaves every bitmap null and every bytesPerRow 0 until a record is read. This lets
    // ReleaseFont free a font abandoned at any record.
    memset(font, 0, sizeof *font);

    int32_t code = GFX_OK;
    // A height outside 0 to FONT_MAX_HEIGHT stops the parse before any record is read.
    if (!file.Long(&font->glyphHeight) || !Within(font->glyphHeight, 0, FONT_MAX_HEIGHT)) code = FONT_DAMAGED;
    for (int c = 32; c < 256 && code == GFX_OK; ++c) {
        GLYPH& g = font->glyphs[c];
        if (!file.Long(&g.advance) || !file.Long(&g.bytesPerRow) || !file.Long(&g.leftMargin) ||
            !file.Long(&g.rightMargin) || !SaneGlyph(g)) {
            g.bytesPerRow = 0;  // nothing was allocated for this record
            code = FONT_DAMAGED;
            break;
        }
        if (g.bytesPerRow == 0) continue;
        // Within the limits: at most 512 x 1024 bytes.
        const size_t count = static_cast<size_t>(font->glyphHeight) * static_cast<size_t>(g.bytesPerRow);
        g.bitmap = static_cast<unsigned char*>(AllocBlock(count, "glyph"));
        if (!g.bitmap) {
            // A bitmap that could not be allocated stays null with bytesPerRow 0, as GLYPH
            // requires.
            g.bytesPerRow = 0;
            code = FONT_NO_GLYPH_MEMORY;
        } else if (!file.Block(g.bitmap, count)) {
            // The partly filled bitmap stays on its glyph and is freed along with the font below.
            code = FONT_DAMAGED;
        }
    }
    if (code != GFX_OK) {
        ReleaseFont(font);
        return code;
    }
    *out = font;
    return GFX_OK;
}

void ReleaseFont(FONT* font)
{
    if (!font) return;
    // Only codes 32 to 255 can hold bitmaps.
    for (int c = 32; c < 256; ++c) FreeBlock(font->glyphs[c].bitmap);
    FreeBlock(font);
}

int32_t BFIO::LoadFont(FOLDER* folder, int32_t index)
{
    if (!g_gfx.fonts || index < 0 || index >= FONT_COUNT) return FONT_CANNOT_OPEN;
    DATAFILE file;
    if (!file.Open(folder, FontFiles[index], 0, FILE_READ)) return FONT_CANNOT_OPEN;
    // The whole file (as far as a font can reach) in memory, then parsed from there.
    const int64_t length = file.Length();
    if (length < 0) return FONT_DAMAGED;
    // The cap is 4 + 224 × 524304 = 117,444,100 bytes, which also fits the int32_t count passed to
    // ReadBlock.
    const size_t size = static_cast<uint64_t>(length) < FONT_MAX_FILE_BYTES ? static_cast<size_t>(length)
                                                                            : FONT_MAX_FILE_BYTES;
    unsigned char* bytes = static_cast<unsigned char*>(AllocBlock(size, "font file"));
    if (!bytes) return FONT_NO_MEMORY;
    const bool read = file.ReadBlock(bytes, static_cast<int32_t>(size));
    // The file is closed before parsing, and the raw bytes are freed whatever the parse returns.
    // Only a parsed font is stored in the slot.
    file.Close();
    FONT* font = nullptr;
    const int32_t code = read ? ParseFont(bytes, size, &font) : FONT_DAMAGED;
    FreeBlock(bytes);
    if (code == GFX_OK) g_gfx.fonts[index] = font;
    return code;
}

void BFIO::FreeFont(int32_t index)
{
    if (index < 0 || index >= FONT_COUNT) return;
    FONT* font = Slot(index);
    if (!font) return;
    ReleaseFont(font);
    // The slot is cleared so that CloseGraphics does not release this font a second time.
    g_gfx.fonts[index] = nullptr;
}

int32_t BFIO::FontHeight(int32_t index) const
{
    if (!GraphicsReady()) return GFX_NOT_READY;
    FONT* font = Slot(index);
    return font ? font->glyphHeight : 0;
}

// Returns the spacing between text[position - 1] and text[position]: three quarters of the space
// glyph's advance, minus the first glyph's right margin and the second's left margin, never below
// 0. With a space advance of 8 and margins of 2 and 1, the gap is 6 - 2 - 1 = 3. The gap before
// the terminating zero is 0.
int32_t BFIO::CharGap(int32_t index, const char* text, int32_t position) const
{
    if (!GraphicsReady()) return GFX_NOT_READY;
    FONT* font = Slot(index);
    if (!font || !text || position < 1) return 0;
    unsigned char next = static_cast<unsigned char>(text[position]);
    unsigned char prev = static_cast<unsigned char>(text[position - 1]);
    if (next == 0) return 0;
    int32_t gap = (3 * font->glyphs[32].advance) / 4 - font->glyphs[prev].rightMargin - font->glyphs[next].leftMargin;
    return gap < 0 ? 0 : gap;
}

int32_t BFIO::TextWidth(int32_t index, const char* text) const
{
    if (!GraphicsReady()) return GFX_NOT_READY;
    FONT* font = Slot(index);
    if (!font || !text) return 0;
    int32_t width = 0;
    for (int32_t i = 0; text[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Control codes add no width. The gap before one uses its empty glyph, whose margins are
        // 0.
        if (c < 32) continue;
        width += font->glyphs[c].advance + CharGap(index, text, i + 1);
    }
    return width;
}

int32_t BFIO::Text(int16_t x, int16_t y, int32_t index, uint16_t colour, const char* text)
{
    if (!GraphicsReady()) return GFX_NOT_READY;
    if (!text) return TEXT_NO_STRING;
    FONT* font = Slot(index);
    if (!font) return TEXT_NO_FONT;

    const int fr = Red8(colour), fg = Green8(colour), fb = Blue8(colour);
    // The last destination value expanded, reused while the background stays the same.
    int32_t lastValue = -1;
    int dr = 0, dg = 0, db = 0;
    const int32_t rows = font->glyphHeight;
    int32_t pen = x;

    for (int32_t i = 0; text[i]; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 32) continue;
        const GLYPH& g = font->glyphs[c];
        // Spaces and glyphs without a bitmap draw nothing but still move the pen.
        if (c > 32 && g.bitmap) {
            int16_t bx1 = Saturate16(pen), by1 = y;
            int16_t bx2 = Saturate16(pen + g.advance - 1), by2 = Saturate16(y + rows - 1);
            // Marks the glyph's box, clamped, for Present. The pixels themselves are cut by the
            // checks below, not by this box.
            ClampAndMark(bx1, by1, bx2, by2);
            // The last column and row of the surface are never drawn; parts of the glyph
            // left of or above the surface are cut.
            if (pen < g_gfx.width - 1 && y < g_gfx.height - 1) {
                for (int32_t r = 0; r < rows; ++r) {
                    int32_t sy = y + r;
                    if (sy < 0) continue;
                    if (sy >= g_gfx.height - 1) break;
                    uint16_t* line = reinterpret_cast<uint16_t*>(reinterpret_cast<unsigned char*>(g_gfx.pixels) +
                                                                 static_cast<size_t>(sy) * g_gfx.pitch);
                    const unsigned char* bits = g.bitmap + static_cast<size_t>(r) * g.bytesPerRow;
                    for (int32_t j = 0; j < g.advance; ++j) {
                        int32_t sx = pen + j;
                        if (sx >= g_gfx.width - 1) break;
                        if (sx < 0) continue;
                        // Coverage runs from 0 to 15. Even columns take the high nibble and odd
                        // columns the low one, so column 3 reads the low nibble of byte 1.
                        int a = (j & 1) ? (bits[j >> 1] & 0x0F) : (bits[j >> 1] >> 4);
                        if (a == 0) continue;
                        uint16_t& d = line[sx];
                        if (a == 15) {
                            d = colour;
                            continue;
                        }
                        // Runs over the same background reuse its expanded channels. Because
                        // lastValue starts at -1, the first blended pixel always expands.
                        if (d != lastValue) {
                            lastValue = d;
                            dr = Red8(d);
                            dg = Green8(d);
                            db = Blue8(d);
                        }
                        // Mixes by a / 15. With a = 5 over a background red of 240 and a text red
                        // of 0, the result is (240 × 10 + 0) / 15 = 160.
                        int mr = (dr * (15 - a) + fr * a) / 15;
                        int mg = (dg * (15 - a) + fg * a) / 15;
                        int mb = (db * (15 - a) + fb * a) / 15;
                        d = Rgb555(mr, mg, mb);
                    }
                }
            }
        }
        // The pen moves by the advance plus the gap to the next character, including for
        // characters that drew nothing.
        pen += g.advance + CharGap(index, text, i + 1);
    }
    return GFX_OK;
}
