// The bandwidth converter: its quadratic curve against the definition in long double,
// two or three decimals, and typed text.

#include "Audio/Converters/CAudioParamConverterBW.h"

#include "ConverterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zek;
using namespace zek::test;

namespace {

class BWConverter : public AudioConverterTest
{
};

} // namespace

TEST_F(BWConverter, CurveDisplayAndTextInEveryMode)
{
    // Range 0..4: plain = 4 norm^2, norm = sqrt(plain / 4).
    auto norm = [](long double bw) { return double(sqrtl(bw / 4)); };
    auto plain = [](long double n) { return double(4 * n * n); };
    const RoundTrip cases[] = {
        // name       norm          plain        display      standard compact short   precise  back
        {"half",      0.5,          plain(0.5),  plain(0.5),  {"1.00", "1.00", "1.00", "1.000"}, 1},
        {"1.234",     norm(1.234L), 1.234,       1.234,       {"1.23", "1.23", "1.23", "1.234"}, 1.23},
        {"0.3",       0.3,          plain(0.3L), plain(0.3L), {"0.36", "0.36", "0.36", "0.360"}, 0.36},
        {"minimum",   0,            0,           0,           {"0.00", "0.00", "0.00", "0.000"}, 0},
        {"maximum",   1,            4,           4,           {"4.00", "4.00", "4.00", "4.000"}, 4},
    };
    CAudioParamConverterBW* converter = addConverter<CAudioParamConverterBW>("bw", "audio:cvt-bw", {});
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    rangeInfo(info, "bw", 0, 4);
    for (const RoundTrip& c : cases)
        checkRoundTrip(*converter, info, c);

    // Below the minimum the position mirrors instead of failing the root.
    EXPECT_EQ(converter->valueToNorm(info, 0, -1.0), 0.5);

    // An inverted range runs the curve from min towards max all the same.
    CAudioParamInfo inverted;
    rangeInfo(inverted, "bw", 4, 0);
    EXPECT_EQ(converter->normToValue(inverted, 0, 0.5), 3.0);
    EXPECT_EQ(converter->valueToNorm(inverted, 0, 3.0), 0.5);
}

TEST_F(BWConverter, TypedText)
{
    CAudioParamConverterBW* converter = addConverter<CAudioParamConverterBW>("bw", "audio:cvt-bw", {});
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    rangeInfo(info, "bw", 0.1, 4);
    checkTypedTexts(*converter, info, {
        {"number",   "2.5",  2.5, 2.5,   true},
        {"clamped",  "5",    4,   5,     true},
        {"letters",  "abc",  0.1, 0.001, false},
        {"unit",     "2oct", 0.1, 0.001, false},
    });
}
