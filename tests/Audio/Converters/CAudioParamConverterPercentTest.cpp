// The percent converter: the straight line with display values in percent, its text,
// typed percent and the first switch pair.

#include "Audio/Converters/CAudioParamConverterPercent.h"

#include "ConverterTestSupport.h"

#include <gtest/gtest.h>

using namespace zek;
using namespace zek::test;

namespace {

// Runs the percent converter through tables of expected values, then through typed text and a
// switch pair. Each test creates its own "pct" converter under "cvt", points an information record
// at it with rangeInfo and hands both to the shared checks. The curve is the plain line of the
// range; percent enters in the display values and in the text, so 0.5 plain is written and typed
// as 50.
class PercentConverter : public AudioConverterTest
{
};

} // namespace

TEST_F(PercentConverter, CurveDisplayAndTextInEveryMode)
{
    // Range 0..2: plain = 2 norm, display = 100 plain.
    auto plain = [](long double n) { return double(2 * n); };
    auto display = [](long double n) { return double(200 * n); };
    // The text keeps one decimal of the percent, so reading it back can lose digits: 0.1234 plain
    // displays as 12.34, is written "12.3" and returns as 0.123. That is why back is a column of
    // its own.
    const RoundTrip cases[] = {
        // name        norm     plain          display          standard  compact  short    precise  back
        {"quarter",    0.125,   plain(0.125L), display(0.125L), {"25.0",  "25",    "25.0",  "25.0"},  0.25},
        {"0.1234",     0.0617,  plain(0.0617L), display(0.0617L), {"12.3", "12",   "12.3",  "12.3"},  0.123},
        {"minimum",    0,       0,             0,               {"0.0",   "0",     "0.0",   "0.0"},   0},
        {"maximum",    1,       2,             200,             {"200.0", "200",   "200.0", "200.0"}, 2},
    };
    CAudioParamConverterPercent* converter = addConverter<CAudioParamConverterPercent>("pct", "audio:cvt-percent", {});
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    rangeInfo(info, "pct", 0, 2);
    for (const RoundTrip& c : cases)
        checkRoundTrip(*converter, info, c);

    // On 0..1 a display of 150 is 1.5 plain, so without the clamp displayToNorm would give 1.5
    // instead of 1.
    CAudioParamInfo unit;
    rangeInfo(unit, "pct", 0, 1);
    EXPECT_EQ(converter->normToDisplay(unit, 0, 0.25), 25.0);
    // Display values beyond the range are clamped first.
    EXPECT_EQ(converter->displayToNorm(unit, 0, 150.0), 1.0);
}

TEST_F(PercentConverter, TypedPercent)
{
    CAudioParamConverterPercent* converter = addConverter<CAudioParamConverterPercent>("pct", "audio:cvt-percent", {});
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    // The minimum is 0.1 rather than 0 so that a refused typed text (the minimum) differs from a
    // refused range bound (0).
    rangeInfo(info, "pct", 0.1, 1);
    checkTypedTexts(*converter, info, {
        {"50",           "50",   0.5, 0.5,  true},
        {"clamped",      "250",  1,   2.5,  true},
        {"percent sign", "50%",  0.1, 0,    false},
        {"empty",        "",     0.1, 0,    false},
    });
}

TEST_F(PercentConverter, FirstSwitchPair)
{
    CAudioParamConverterPercent* converter = addConverter<CAudioParamConverterPercent>("pct", "audio:cvt-percent", {});
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    rangeInfo(info, "pct", 0, 1);
    info.switchValues().add(0.0);
    info.switchNames().add("Off");
    for (int32_t mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(utf8(converter->toText(info, 0, nullptr, mode, 0.0)), "Off");
    }
    // 0.01 does not match the switch value 0, so the number is written: 1 percent as "1.0".
    EXPECT_EQ(utf8(converter->toText(info, 0, nullptr, 0, 0.01)), "1.0");
    bool ok = false;
    EXPECT_EQ(converter->fromText(info, 0, CString("Off"), &ok), 0.0);
    EXPECT_TRUE(ok);
    // Reset, so that the second read has to set the flag itself.
    ok = false;
    EXPECT_EQ(converter->rangeFromText(info, 0, CString("Off"), &ok), 0.0);
    EXPECT_TRUE(ok);
}
