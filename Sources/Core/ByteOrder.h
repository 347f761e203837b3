#pragma once
// Little-endian 16- and 32-bit fields of the framework's stored formats (streams, blocks,
// the resource table, compiled markup, Ruxpack), read and written byte by byte so
// alignment never matters.

#include <cstdint>

namespace zek {

inline uint16_t readU16LE(const uint8_t* bytes) noexcept
{
    return uint16_t(bytes[0] | bytes[1] << 8);
}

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

} // namespace zek
