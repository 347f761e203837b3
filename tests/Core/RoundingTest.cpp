/*
 * Checks that rounding to 32 and 64 bits takes halves away from zero, clamps values outside the
 * integer range to its nearest end and turns NaN into 0.
 */
#include "Core/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Not constexpr like kInf, because std::nan is not a constexpr function.
const double kNaN = std::nan("");

} // namespace

TEST(Rounding, HalfAwayFromZeroSaturating)
{
    struct Case { const char* name; double x; int32_t i32; int64_t i64; };
    // The edge rows sit on both sides of clamping: 2147483646.5 rounds to exactly INT32_MAX, while
    // 3e9 is clamped in 32 bits and kept in 64.
    const Case cases[] = {
        {"half up",          0.5,                1,           1},
        {"half down",       -0.5,               -1,          -1},
        {"one and a half",   1.5,                2,           2},
        {"minus 2.5",       -2.5,               -3,          -3},
        {"below half",       2.4999,             2,           2},
        {"negative zero",   -0.0,                0,           0},
        {"NaN",              kNaN,               0,           0},
        {"infinity",         kInf,               INT32_MAX,   INT64_MAX},
        {"minus infinity",  -kInf,               INT32_MIN,   INT64_MIN},
        {"32-bit top",       2147483646.5,       INT32_MAX,   2147483647},
        {"beyond 32 bits",   3e9,                INT32_MAX,   3000000000},
        {"32-bit bottom",   -2147483648.4,       INT32_MIN,  -2147483648},
        {"below 32 bits",   -3e9,                INT32_MIN,  -3000000000},
        {"beyond 64 bits",   1e19,               INT32_MAX,   INT64_MAX},
        {"below 64 bits",   -1e19,               INT32_MIN,   INT64_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zek::roundToInt32(c.x), c.i32);
        EXPECT_EQ(zek::roundToInt64(c.x), c.i64);
    }
    // The double version has no integer range to fit, so NaN stays NaN here instead of becoming 0.
    EXPECT_EQ(zek::roundHalfAway(-1.5), -2.0);
    EXPECT_TRUE(std::isnan(zek::roundHalfAway(kNaN)));
}
