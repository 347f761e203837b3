#pragma once
// The pixel arithmetic shared by the bitmap's primitives (Other/CLinearBitmap.h lays the
// blends out): loads and stores of 32-bit pixels and the four- and three-byte blends.
// Plain loops over these are all the drawing code needs; any vector form of them must
// give the same bytes.

#include <bit>
#include <cstdint>
#include <cstring>

namespace zek::pixel {

static_assert(std::endian::native == std::endian::little, "a pixel value is its bytes in memory order");

inline uint32_t load(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

inline void store(uint8_t* p, uint32_t value)
{
    std::memcpy(p, &value, 4);
}

// Stores one value into count pixels.
inline void fill(uint8_t* p, uint32_t value, int64_t count)
{
    for (int64_t i = 0; i < count; ++i)
        store(p + 4 * i, value);
}

// d' = clamp(d + (((s - d) * w + 16384) >> 15), 0, 255) for one byte.
inline uint8_t blendByte(int32_t d, int32_t s, int32_t w)
{
    const int32_t v = d + (((s - d) * w + 16384) >> 15);
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The four-byte blend of the source bytes s[0..3] into the pixel at d.
inline void blend4(uint8_t* d, const uint8_t* s, int32_t w)
{
    for (int b = 0; b < 4; ++b)
        d[b] = blendByte(d[b], s[b], w);
}

inline void blend4(uint8_t* d, uint32_t value, int32_t w)
{
    uint8_t s[4];
    store(s, value);
    blend4(d, s, w);
}

// The three-byte blend d' = d + floor((s - d) * w / 2^k) of bytes 0 to 2; the fourth
// byte stays. The product stays within 32 bits for every use: at most 255 * 255 * 32639
// (k = 23, coverage times an alpha below the opaque one).
template <int kShift>
inline void blend3(uint8_t* d, const uint8_t* s, int32_t w)
{
    for (int b = 0; b < 3; ++b)
        d[b] = uint8_t(d[b] + (((int32_t(s[b]) - int32_t(d[b])) * w) >> kShift));
}

template <int kShift>
inline void blend3(uint8_t* d, uint32_t value, int32_t w)
{
    uint8_t s[4];
    store(s, value);
    blend3<kShift>(d, s, w);
}

} // namespace zek::pixel
