#pragma once
// Little-endian fields of the framework's stored formats (streams, blocks, the resource
// table, image sets, compiled markup, Ruxpack), read and written byte by byte so
// alignment never matters.

#include <bit>
#include <cstdint>

namespace zek {

inline uint32_t readU32LE(const uint8_t* bytes) noexcept
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

inline void putU32LE(uint8_t* bytes, uint32_t value) noexcept
{
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
    bytes[2] = uint8_t(value >> 16);
    bytes[3] = uint8_t(value >> 24);
}

inline uint16_t readU16LE(const uint8_t* bytes) noexcept
{
    return uint16_t(bytes[0] | bytes[1] << 8);
}

inline void putU16LE(uint8_t* bytes, uint16_t value) noexcept
{
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
}

// IEEE 754 binary64, little-endian.
inline double readF64LE(const uint8_t* bytes) noexcept
{
    const uint64_t bits = uint64_t(readU32LE(bytes)) | uint64_t(readU32LE(bytes + 4)) << 32;
    return std::bit_cast<double>(bits);
}

inline void putF64LE(uint8_t* bytes, double value) noexcept
{
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    putU32LE(bytes, uint32_t(bits));
    putU32LE(bytes + 4, uint32_t(bits >> 32));
}

} // namespace zek
