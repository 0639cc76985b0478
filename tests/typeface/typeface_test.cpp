// The seven fonts this build made, read and measured by the program's own font code, against
// FreeType setting the outlines they were made from at the same pixel sizes: hinted advances
// (FT_LOAD_DEFAULT, rounded to whole pixels), no kerning.
//
// - Texts are as wide as the typeface sets them: TextWidth within 2 pixels or 1 % (whichever
//   is larger) of the sum of the typeface's advances.
// - Each glyph stands where the typeface puts it: from the centre of one glyph's ink to the
//   next one's, the program's text differs from the typeface's by at most a pixel, plus what
//   the two glyphs' ink reaches past their advances on the sides that face each other (the
//   program's gap never goes below 0, so such inks cannot overlap as they do in the typeface).
// - A word space adds the typeface's space advance.
// - The glyphs keep the typeface's shapes: each pixel FreeType's coverage at the nearest of
//   the 16 levels of the file, all on one baseline.
#include "base/folder.h"
#include "gfx/font.h"
#include "platform/headless/headless.h"
#include "support/gfxtest.h"
#include "typeface_table.h"
#include "wizard/catalogue.h"
#include "wizard/pages.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The Unicode character of a Windows-1252 code, by the C library's own table; 0 for none.
unsigned ToUnicode(unsigned char code)
{
    iconv_t cd = iconv_open("UTF-32LE", "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    char in[1] = {static_cast<char>(code)};
    unsigned char out[4] = {0, 0, 0, 0};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = 4;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || ol != 0) return 0;
    return out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<unsigned>(out[3]) << 24);
}

// One glyph as FreeType sets it.
struct SET_GLYPH {
    int advance = 0;             // whole pixels
    bool ink = false;            // any pixel with coverage
    double centre = 0;           // the ink's horizontal centre of coverage, from the pen
    int overhangLeft = 0;        // ink columns left of the pen
    int overhangRight = 0;       // ink columns right of the advance
    int left = 0, top = 0;       // the bitmap's placement (bitmap_left, bitmap_top)
    int width = 0, rows = 0;
    std::vector<unsigned char> gray;  // rows x width
};

// An outline at a pixel size, set by FreeType.
class TYPEFACE {
public:
    bool Open(FT_Library lib, const char* path, int pixels)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(lib, path, 0, &face) != 0) return false;
        bool ok = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) == 0;
        for (int code = 32; code < 256 && ok; ++code) ok = Load(face, code, &glyphs[code]);
        FT_Done_Face(face);
        return ok;
    }
    const SET_GLYPH& operator[](unsigned char code) const { return glyphs[code]; }
    // The typeface's width of a text: the sum of its advances.
    int Width(const std::string& text) const
    {
        int width = 0;
        for (unsigned char c : text) width += glyphs[c].advance;
        return width;
    }

private:
    static bool Load(FT_Face face, int code, SET_GLYPH* g)
    {
        unsigned ch = ToUnicode(static_cast<unsigned char>(code));
        FT_UInt index = ch ? FT_Get_Char_Index(face, ch) : 0;
        if (index == 0) return true;
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return false;
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        g->advance = static_cast<int>((slot->advance.x + 32) >> 6);
        g->left = slot->bitmap_left;
        g->top = slot->bitmap_top;
        g->width = static_cast<int>(bm.width);
        g->rows = static_cast<int>(bm.rows);
        g->gray.assign(static_cast<size_t>(g->width) * g->rows, 0);
        double sum = 0, moment = 0;
        int first = g->width, last = -1;
        for (int r = 0; r < g->rows; ++r)
            for (int x = 0; x < g->width; ++x) {
                unsigned char v = bm.buffer[r * bm.pitch + x];
                g->gray[static_cast<size_t>(r) * g->width + x] = v;
                if (v == 0) continue;
                sum += v;
                moment += v * (x + 0.5);
                first = std::min(first, x);
                last = std::max(last, x);
            }
        g->ink = last >= 0;
        if (!g->ink) return true;
        g->centre = g->left + moment / sum;
        g->overhangLeft = std::max(0, -(g->left + first));
        g->overhangRight = std::max(0, g->left + last + 1 - g->advance);
        return true;
    }
    SET_GLYPH glyphs[256];
};

// The 4-bit coverage of a loaded glyph's pixel.
int Nibble(const GLYPH& g, int row, int column)
{
    unsigned char b = g.bitmap[static_cast<size_t>(row) * g.bytesPerRow + column / 2];
    return column % 2 ? b & 0x0F : b >> 4;
}

// The horizontal centre of coverage of a loaded glyph's ink, from its box's left edge; false
// for a glyph that draws nothing.
bool DrawnCentre(const FONT& font, unsigned char code, double* centre)
{
    const GLYPH& g = font.glyphs[code];
    if (!g.bitmap) return false;
    double sum = 0, moment = 0;
    for (int r = 0; r < font.glyphHeight; ++r)
        for (int x = 0; x < g.advance; ++x) {
            int v = Nibble(g, r, x);
            sum += v;
            moment += v * (x + 0.5);
        }
    if (sum == 0) return false;
    *centre = moment / sum;
    return true;
}

// Windows-1252 text for messages.
std::string Shown(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
    }
    return out;
}

class TypefaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FT_Library lib = nullptr;
        ASSERT_EQ(FT_Init_FreeType(&lib), 0);
        typefaces = new std::vector<TYPEFACE>(FONT_COUNT);
        for (int i = 0; i < FONT_COUNT; ++i) {
            ASSERT_STREQ(KV_TYPEFACES[i].file, FontFiles[i]) << "the build's font table and the program's differ";
            ASSERT_TRUE((*typefaces)[i].Open(lib, KV_TYPEFACES[i].outline, KV_TYPEFACES[i].pixels))
                << KV_TYPEFACES[i].outline << " at " << KV_TYPEFACES[i].pixels;
        }
        FT_Done_FreeType(lib);
    }
    static void TearDownTestSuite()
    {
        delete typefaces;
        typefaces = nullptr;
    }
    void SetUp() override
    {
        HeadlessReset();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previous = cwd;
        ASSERT_EQ(chdir(KV_FONT_DIR), 0) << KV_FONT_DIR;
        FOLDER folder;
        ASSERT_EQ(screen.OpenGraphics(640, 480, "fonts", false, &folder, -1, -1, -1, -1), 0);
        for (int i = 0; i < FONT_COUNT; ++i) ASSERT_NE(g_gfx.fonts[i], nullptr) << FontFiles[i];
    }
    void TearDown() override
    {
        if (!previous.empty()) {
            EXPECT_EQ(chdir(previous.c_str()), 0);
        }
        HeadlessReset();
    }

    const TYPEFACE& Face(int font) const { return (*typefaces)[font]; }

    // Checks a text's width in a font against the typeface's.
    void ExpectTypefaceWidth(int font, const std::string& text)
    {
        const int set = Face(font).Width(text);
        const int drawn = screen.TextWidth(font, text.c_str());
        const double allowed = std::max(2.0, 0.01 * set);
        EXPECT_LE(std::abs(drawn - set), allowed)
            << "font " << font << " \"" << Shown(text) << "\": " << drawn << " px, the typeface sets " << set;
    }

    // Checks the distance from the first glyph of a text to its last (with at most spaces in
    // between) against the typeface's.
    void ExpectPlaced(int font, const std::string& text)
    {
        const unsigned char a = static_cast<unsigned char>(text.front());
        const unsigned char b = static_cast<unsigned char>(text.back());
        const SET_GLYPH& ta = Face(font)[a];
        const SET_GLYPH& tb = Face(font)[b];
        double ca = 0, cb = 0;
        ASSERT_TRUE(DrawnCentre(*g_gfx.fonts[font], a, &ca) && DrawnCentre(*g_gfx.fonts[font], b, &cb) && ta.ink && tb.ink)
            << "font " << font << " \"" << Shown(text) << "\": a glyph without ink";
        // From the first box to the last, as the program sets the text.
        const int boxes = screen.TextWidth(font, text.c_str()) - screen.TextWidth(font, text.substr(text.size() - 1).c_str());
        const double drawn = boxes + cb - ca;
        const double set = Face(font).Width(text.substr(0, text.size() - 1)) + tb.centre - ta.centre;
        const double slack = 0.25;  // the 16 coverage levels move a centre a little
        const double most = 1 + ta.overhangRight + tb.overhangLeft + slack;
        EXPECT_GE(drawn - set, -1 - slack) << "font " << font << " \"" << Shown(text) << "\" stands closer than the typeface sets it";
        EXPECT_LE(drawn - set, most) << "font " << font << " \"" << Shown(text) << "\" stands wider than the typeface sets it";
    }

    static std::vector<TYPEFACE>* typefaces;
    std::string previous;
    TESTSCREEN screen;
};

std::vector<TYPEFACE>* TypefaceTest::typefaces = nullptr;

const int ALL_FONTS[] = {0, 1, 2, 3, 4, 5, 6};

// Pangrams with accented letters.
const char* const PANGRAMS[] = {
    // Luís argüia à Júlia que «brações, fé, chá, óxido, pôr, zângão» eram palavras do português.
    "Lu\xEDs arg\xFCia \xE0 J\xFAlia que \xAB" "bra\xE7\xF5" "es, f\xE9, ch\xE1, \xF3xido, p\xF4r, z\xE2ng\xE3o\xBB eram palavras do portugu\xEAs.",
    // Jovencillo emponzoñado de whisky: ¡qué figurota exhibe!
    "Jovencillo emponzo\xF1" "ado de whisky: \xA1qu\xE9 figurota exhibe!",
    // Flygande bäckasiner söka hwila på mjuka tuvor.
    "Flygande b\xE4" "ckasiner s\xF6ka hwila p\xE5 mjuka tuvor.",
};

// Every text of the wizard with each font it is drawn or measured in: the heading and the
// progress caption in their fonts, the language labels also measured in the subheading font,
// the version under the heading and on page 2, and the rest widget texts (buttons, labels and
// wrapped paragraphs).
std::vector<std::pair<int, std::string>> WizardTexts()
{
    struct USE {
        int message;
        std::vector<int> fonts;
    };
    const USE uses[] = {
        {TXT_TITLE, {FONT_HEADING}},
        {TXT_UPDATING, {FONT_SUBHEADING}},
        {TXT_LANGUAGE, {FONT_SUBHEADING, FONT_WIDGET}},
    };
    std::vector<std::pair<int, std::string>> texts;
    for (int message = 0; message < MESSAGE_COUNT; ++message) {
        std::vector<int> fonts = {FONT_WIDGET};
        for (const USE& use : uses)
            if (use.message == message) fonts = use.fonts;
        for (int language = 0; language < LANGUAGE_COUNT; ++language)
            if (*Message(message, language))
                for (int font : fonts) texts.push_back({font, Message(message, language)});
    }
    for (int font : {FONT_SUBHEADING, FONT_WIDGET}) texts.push_back({font, UPDATE_VERSION});
    return texts;
}

TEST_F(TypefaceTest, WizardTextsAreAsWideAsTheTypefaceSetsThem)
{
    for (const auto& [font, text] : WizardTexts()) ExpectTypefaceWidth(font, text);
}

TEST_F(TypefaceTest, PangramsAreAsWideAsTheTypefaceSetsThemInEveryFont)
{
    for (const char* pangram : PANGRAMS)
        for (int font : ALL_FONTS) ExpectTypefaceWidth(font, pangram);
}

TEST_F(TypefaceTest, EachGlyphStandsWhereTheTypefaceSetsIt)
{
    // Pairs from the wizard's texts, pairs across a word space, and glyphs whose ink reaches
    // past their advance (the ones FreeType lets overlap their neighbours).
    const char* const pairs[] = {
        "Ve", "er", "rs", "si", "io", "on", "n 3", "3.", ".7", "73", "3 (", "(E", "EN", "NG", "G,", ",E",
        "ES", "SP", "P,", "FR", "RA", "A,", "IT", "TA", "NO", "OR", "PO", "SV", "VE", "E)",
        "Ki", "ic", "ck", "kv", "va", "al", "le", "e 9", "99", "9/", "/0", "00", "0 U", "Up", "pd", "da",
        "at", "te", "In", "ns", "st", "ll", "l i", "n E", "En", "ng", "gl", "li", "is", "sh",
        "\xF1o", "a\xE7", "\xE7\xE3", "\xE3o", "p\xE5", "\xE5 n", "\xE9" "e", "\xE8r", "\xE4r", "\xF6r", "\xF8v",
        "fi", "ff", "ft", "tt", "rt", "r.", "f)", "jo", "aj", "a j", "AV", "VA", "Wa", "Yo", "LT", "Ty",
        "\xCEl", "a\xCE", "\xCE \xCE", "\xBC a", "\xBC" "a", "a\xBD", "\xBE" "1", "_a", "a_", "\xAF" "a", "w.",
        "\xABw", "o\xBB", "\xBF" "B", "\xC5r", "\xC0" "\xC7", "\xC3o", "\xD8l", "\xDF" "e", "\xE6r",
    };
    for (int font : ALL_FONTS)
        for (const char* pair : pairs) ExpectPlaced(font, pair);
    // Every pair of neighbouring glyphs in the wizard's texts, in their fonts.
    for (const auto& [font, text] : WizardTexts())
        for (size_t i = 0; i < text.size(); ++i) {
            // Word spaces, breaking or not, lie between the glyphs compared.
            auto space = [&chars = text](size_t k) { return chars[k] == ' ' || chars[k] == '\xA0'; };
            if (space(i)) continue;
            size_t j = i + 1;
            while (j < text.size() && space(j)) ++j;
            if (j < text.size()) ExpectPlaced(font, text.substr(i, j - i + 1));
        }
}

TEST_F(TypefaceTest, AWordSpaceAddsTheTypefacesSpace)
{
    // Between letters whose ink stays within their advance, a space (or a no-break space) adds
    // exactly the typeface's advance of it.
    for (int font : ALL_FONTS)
        for (const char* letters : {"nn", "HH", "oo", "nH"})
            for (char space : {' ', '\xA0'}) {
                const SET_GLYPH& a = Face(font)[static_cast<unsigned char>(letters[0])];
                const SET_GLYPH& b = Face(font)[static_cast<unsigned char>(letters[1])];
                ASSERT_TRUE(a.overhangLeft == 0 && a.overhangRight == 0 && b.overhangLeft == 0 && b.overhangRight == 0)
                    << "font " << font << ": \"" << letters << "\" reaches past its advance; choose other letters";
                const std::string joined = letters;
                const std::string spaced = std::string(1, letters[0]) + space + letters[1];
                EXPECT_EQ(screen.TextWidth(font, spaced.c_str()) - screen.TextWidth(font, joined.c_str()),
                          Face(font)[static_cast<unsigned char>(space)].advance)
                    << "font " << font << " \"" << Shown(spaced) << "\"";
            }
}

TEST_F(TypefaceTest, GlyphsKeepTheTypefacesShapesOnOneBaseline)
{
    for (int font : ALL_FONTS) {
        const FONT& loaded = *g_gfx.fonts[font];
        // The box row of the baseline, from the capital H.
        const SET_GLYPH& h = Face(font)['H'];
        int baseline = -1;
        for (int r = 0; r < loaded.glyphHeight && baseline < 0; ++r)
            for (int x = 0; x < loaded.glyphs['H'].advance; ++x)
                if (Nibble(loaded.glyphs['H'], r, x) != 0) {
                    baseline = r + h.top;  // H's first row with ink is its bitmap's first row
                    break;
                }
        ASSERT_GE(baseline, 0) << "font " << font << ": no H";
        for (int code = 33; code < 256; ++code) {
            const SET_GLYPH& set = Face(font)[static_cast<unsigned char>(code)];
            const GLYPH& g = loaded.glyphs[code];
            // FreeType's pixels at 16 levels, and the columns that keep some coverage.
            std::vector<int> levels(set.gray.size());
            int first = set.width, last = -1;
            for (size_t i = 0; i < levels.size(); ++i) {
                levels[i] = static_cast<int>(std::lround(set.gray[i] * 15.0 / 255.0));
                if (levels[i] == 0) continue;
                first = std::min(first, static_cast<int>(i % set.width));
                last = std::max(last, static_cast<int>(i % set.width));
            }
            if (last < 0) {
                EXPECT_EQ(g.bitmap, nullptr) << "font " << font << " code " << code << " draws what the typeface does not";
                continue;
            }
            ASSERT_NE(g.bitmap, nullptr) << "font " << font << " code " << code << " lost its ink";
            int drawnFirst = g.advance, drawnLast = -1, drawnPixels = 0;
            for (int r = 0; r < loaded.glyphHeight; ++r)
                for (int x = 0; x < g.advance; ++x)
                    if (Nibble(g, r, x) != 0) {
                        drawnFirst = std::min(drawnFirst, x);
                        drawnLast = std::max(drawnLast, x);
                        ++drawnPixels;
                    }
            ASSERT_EQ(drawnLast - drawnFirst, last - first) << "font " << font << " code " << code << ": ink width";
            EXPECT_EQ(drawnPixels, static_cast<int>(levels.size() - std::count(levels.begin(), levels.end(), 0)))
                << "font " << font << " code " << code << ": pixels with ink";
            // Every pixel of the box against FreeType's, the ink's first columns aligned and
            // the rows on the baseline.
            int wrong = 0;
            for (int r = 0; r < loaded.glyphHeight; ++r)
                for (int x = 0; x < g.advance; ++x) {
                    int sr = r - (baseline - set.top), sx = x - drawnFirst + first;
                    int want = sr >= 0 && sr < set.rows && sx >= 0 && sx < set.width
                                   ? levels[static_cast<size_t>(sr) * set.width + sx]
                                   : 0;
                    wrong += Nibble(g, r, x) != want;
                }
            EXPECT_EQ(wrong, 0) << "font " << font << " code " << code << ": pixels unlike the typeface's";
        }
    }
}

}  // namespace
