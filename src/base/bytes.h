// 32-bit integers as the stored files hold them: four bytes, least significant first
// ("update.dat", ".fnt") or most significant first (a data file opened big-endian).
#ifndef KV_BYTES_H
#define KV_BYTES_H

#include <cstdint>

inline uint32_t ReadLE32(const unsigned char* at)
{
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
           (static_cast<uint32_t>(at[3]) << 24);
}

inline uint32_t ReadBE32(const unsigned char* at)
{
    return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
           (static_cast<uint32_t>(at[2]) << 8) | static_cast<uint32_t>(at[3]);
}

inline void WriteLE32(unsigned char* at, uint32_t value)
{
    for (int k = 0; k < 4; ++k) at[k] = static_cast<unsigned char>((value >> (8 * k)) & 0xFFu);
}

// The signed value of 32 bits in two's complement, without converting an out-of-range value
// (which C++17 leaves to the compiler).
inline int32_t SignedFromBits(uint32_t bits)
{
    if (bits <= static_cast<uint32_t>(INT32_MAX)) return static_cast<int32_t>(bits);
    return static_cast<int32_t>(bits - 0x80000000u) + INT32_MIN;
}

#endif
