#pragma once
// Stored numbers for the colour tests, built byte by byte: u32 from the app-data test
// support (le32), f64 little-endian here.

#include "support/CAppDataTestSupport.h"

#include <bit>
#include <cstdint>
#include <string>

namespace zek::test {

inline std::string le64(double value)
{
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[size_t(i)] = char((bits >> (8 * i)) & 0xFF);
    return bytes;
}

} // namespace zek::test
