// Pixels of 16 bits and their 8-bit channels. The frame buffer holds RGB555 (0RRRRRGG
// GGGBBBBB); colour shading also takes RGB565 (RRRRRGGG GGGBBBBB). A channel taken out is
// widened to 8 bits with its low bits zero; one packed in keeps its top bits.
#ifndef KV_PIXEL_H
#define KV_PIXEL_H

#include <cstdint>

inline int Red8(uint16_t c) { return (c >> 7) & 0xF8; }
inline int Green8(uint16_t c) { return (c >> 2) & 0xF8; }
inline int Blue8(uint16_t c) { return (c << 3) & 0xF8; }

// Channels of 0 to 255.
inline uint16_t Rgb555(int r, int g, int b)
{
    return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

inline int Red8Of565(uint16_t c) { return (c >> 8) & 0xF8; }
inline int Green8Of565(uint16_t c) { return (c >> 3) & 0xFC; }
inline int Blue8Of565(uint16_t c) { return (c << 3) & 0xF8; }

// Channels of 0 to 255.
inline uint16_t Rgb565(int r, int g, int b)
{
    return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

#endif
