// The real-number converter: the straight line, its "decimals" and compact text, typed
// numbers and its init errors.

#include "Audio/Converters/CAudioParamConverterReal.h"

#include "ConverterTestSupport.h"

#include <gtest/gtest.h>

using namespace zek;
using namespace zek::test;

namespace {

// Drives the real-number converter over -20..20 through the shared round-trip and typed-text
// checks, then creates it with good and bad "decimals". Display equals plain here, so the tables
// turn on how many digits each text mode keeps. Modes 0, 2 and 3 follow "decimals", while compact
// chooses its own.
class RealConverter : public AudioConverterTest
{
};

} // namespace

TEST_F(RealConverter, CurveDisplayAndTextInEveryMode)
{
    // Range -20..20: plain = -20 + 40 norm.
    auto norm = [](long double x) { return double((x + 20) / 40); };
    // Compact keeps one decimal for small values and none for larger ones: 9.94 gives "9.9", 12.6
    // gives "13". The sign does not matter to the choice, and -9.96 becomes "-10", not "-10.0".
    const RoundTrip cases[] = {
        // name           norm            plain     display   standard   compact  short     precise   back
        {"1.23456",       norm(1.23456L), 1.23456,  1.23456,  {"1.235",  "1.2",   "1.235",  "1.235"},  1.235},
        {"12.6",          norm(12.6L),    12.6,     12.6,     {"12.600", "13",    "12.600", "12.600"}, 12.6},
        {"9.94 compact",  norm(9.94L),    9.94,     9.94,     {"9.940",  "9.9",   "9.940",  "9.940"},  9.94},
        {"-9.96 compact", norm(-9.96L),   -9.96,    -9.96,    {"-9.960", "-10",   "-9.960", "-9.960"}, -9.96},
        {"minimum",       0,              -20,      -20,      {"-20.000", "-20",  "-20.000", "-20.000"}, -20},
    };
    CAudioParamConverterReal* converter = addConverter<CAudioParamConverterReal>("real", "audio:cvt-real", {{"decimals", "3"}});
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    rangeInfo(info, "real", -20, 20);
    for (const RoundTrip& c : cases)
        checkRoundTrip(*converter, info, c);

    // Without "decimals" the standard text is whole.
    CAudioParamConverterReal* whole = addConverter<CAudioParamConverterReal>("whole", "audio:cvt-real", {});
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(utf8(whole->toText(info, 0, nullptr, 0, 12.6)), "13");
    // A tie goes away from zero, hence -3 and not -2.
    EXPECT_EQ(utf8(whole->toText(info, 0, nullptr, 3, -2.5)), "-3");
}

TEST_F(RealConverter, TypedNumbers)
{
    CAudioParamConverterReal* converter = addConverter<CAudioParamConverterReal>("real", "audio:cvt-real", {});
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    // With -20 as minimum, a refused typed text (-20) cannot be mistaken for a refused range bound
    // (0).
    rangeInfo(info, "real", -20, 20);
    // "-30" is clamped to -20 when typed but stays -30 as a bound. "3x" is refused as a whole; the
    // leading 3 is not used.
    checkTypedTexts(*converter, info, {
        {"number",   "1.5",  1.5, 1.5, true},
        {"exponent", "1e1",  10,  10,  true},
        {"clamped",  "-30",  -20, -30, true},
        {"unit",     "3x",   -20, 0,   false},
    });
}

TEST_F(RealConverter, InitErrorsWithTheirFrames)
{
    const char* real = "Sources/Audio/Converters/CAudioParamConverterReal.cpp";
    // The accepted decimals are 0 to 10 inclusive, tried at both ends and one step outside each. A
    // null message means that creation must succeed.
    expectInitError("audio:cvt-real", {{"decimals", "11"}}, "Invalid decimals 11 specified.", {real});
    expectInitError("audio:cvt-real", {{"decimals", "-1"}}, "Invalid decimals -1 specified.", {real});
    expectInitError("audio:cvt-real", {{"decimals", "10"}}, nullptr, {});
    expectInitError("audio:cvt-real", {{"decimals", "0"}}, nullptr, {});
}
