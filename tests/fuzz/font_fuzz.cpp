// libFuzzer target: a font file parsed from memory, then measured and drawn at positions off
// every edge of a small surface.
//
// What must hold: a font that is refused holds nothing; one that is read draws without
// touching anything outside the surface, nor its last row and column, which text never
// draws; and releasing it gives every block back.
#include "base/memory.h"
#include "gfx/font.h"
#include "support/gfxtest.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum { WIDTH = 48, HEIGHT = 32, BACKGROUND = 0x1234 };

void Check(bool holds, const char* what)
{
    if (holds) return;
    fprintf(stderr, "font_fuzz: %s\n", what);
    abort();
}

TESTSCREEN& Screen()
{
    static TESTSCREEN* screen = [] {
        TESTSCREEN* made = new TESTSCREEN();
        made->MakeSurface(WIDTH, HEIGHT);
        g_gfx.fonts = static_cast<FONT**>(AllocBlock(FONT_COUNT * sizeof(FONT*), "fuzz font table"));
        for (int i = 0; i < FONT_COUNT; ++i) g_gfx.fonts[i] = nullptr;
        return made;
    }();
    return *screen;
}

int16_t Clamp16(int64_t v)
{
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TESTSCREEN& screen = Screen();
    const long blocks = LiveBlocks();
    FONT* font = nullptr;
    const int32_t code = ParseFont(data, size, &font);
    if (code != GFX_OK) {
        Check(font == nullptr, "a refused font was handed out");
        Check(LiveBlocks() == blocks, "a refused font kept blocks");
        return 0;
    }
    Check(font != nullptr, "a font read without a font");
    g_gfx.fonts[0] = font;
    screen.Fill(BACKGROUND);

    // Every code once, and a short text of codes taken from the file's last bytes.
    char all[256];
    for (int c = 32; c < 256; ++c) all[c - 32] = static_cast<char>(c);
    all[224] = '\0';
    char some[9] = {};
    for (size_t i = 0; i < 8; ++i) some[i] = static_cast<char>(32 + data[size - 1 - i % size] % 224);

    const int32_t width = screen.TextWidth(0, some);
    const int32_t height = screen.FontHeight(0);
    Check(width >= 0 && screen.TextWidth(0, all) >= 0 && height == font->glyphHeight, "measures");
    const int64_t xs[] = {-32768, -int64_t(width) - 1, -int64_t(width) / 2, -1, 0, WIDTH / 2, WIDTH - 2, WIDTH - 1,
                          WIDTH, 32767};
    const int64_t ys[] = {-32768, -int64_t(height) - 1, -int64_t(height) / 2, -1, 0, HEIGHT / 2, HEIGHT - 2,
                          HEIGHT - 1, HEIGHT, 32767};
    for (int64_t x : xs)
        for (int64_t y : ys) Check(screen.Text(Clamp16(x), Clamp16(y), 0, 0x7FFF, some) == GFX_OK, "text");
    Check(screen.Text(0, 0, 0, 0x03E0, all) == GFX_OK && screen.Text(-20, HEIGHT - 5, 0, 0x001F, all) == GFX_OK,
          "text of every code");
    for (int x = 0; x < WIDTH; ++x) Check(screen.At(x, HEIGHT - 1) == BACKGROUND, "the last row was drawn");
    for (int y = 0; y < HEIGHT; ++y) Check(screen.At(WIDTH - 1, y) == BACKGROUND, "the last column was drawn");

    g_gfx.fonts[0] = nullptr;
    ReleaseFont(font);
    Check(LiveBlocks() == blocks, "a released font kept blocks");
    return 0;
}
