#pragma once
// Rounding of doubles to whole numbers, the one rule of the whole framework: half away
// from zero (floor(x + 0.5) from 0 up, -floor(0.5 - x) below 0). The integer forms
// saturate at the ends of their range and give 0 for NaN, so any double, also one read
// from a damaged stream, gives a defined number.
//
// Any thread; no allocation; usable on the audio thread.

#include <cmath>
#include <cstdint>
#include <limits>

namespace zek {

// The nearest whole number as a double, halves away from zero. NaN and infinities pass
// through unchanged.
inline double roundHalfAway(double x) noexcept
{
    return x < 0 ? -std::floor(0.5 - x) : std::floor(x + 0.5);
}

// roundHalfAway, clamped to the 32-bit range; NaN gives 0.
inline int32_t roundToInt32(double x) noexcept
{
    if (std::isnan(x))
        return 0;
    const double r = roundHalfAway(x);
    if (r >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

// roundHalfAway, clamped to the 64-bit range; NaN gives 0.
inline int64_t roundToInt64(double x) noexcept
{
    if (std::isnan(x))
        return 0;
    const double r = roundHalfAway(x);
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (r >= kTwoTo63)
        return std::numeric_limits<int64_t>::max();
    if (r <= -kTwoTo63)
        return std::numeric_limits<int64_t>::min();
    return int64_t(r);
}

} // namespace zek
