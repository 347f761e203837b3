// The gain converter: factors on the logarithmic curve with a threshold at 0 dB, levels
// in dB as display values and text (computed here from 20 log10 in long double), the
// "decimals" count, typed levels, factors without a level, and its init errors.

#include "Audio/Converters/CAudioParamConverterGain.h"

#include "ConverterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zek;
using namespace zek::test;

namespace {

class GainConverter : public AudioConverterTest
{
};

long double dbOf(long double factor)
{
    return 20.0L * log10l(factor);
}

double factorOf(long double db)
{
    return double(powl(10.0L, db / 20.0L));
}

} // namespace

TEST_F(GainConverter, CurveDisplayAndTextInEveryMode)
{
    // Range 0.001 (-60 dB) .. 8 with the threshold 0.5: 0 dB sits in the middle, the lower
    // half runs logarithmically from the minimum to 1, the upper from 1 to the maximum.
    const long double min = 0.001L, max = 8;
    auto norm = [&](long double factor) {
        return double(factor >= 1 ? 0.5L + 0.5L * logl(factor) / logl(max) : 0.5L * logl(factor / min) / logl(1 / min));
    };
    // Display values from the factors as doubles, so that only the converter's error counts.
    auto level = [](double factor) { return double(dbOf(factor)); };
    const double fSmall = factorOf(0.003L), fCut = factorOf(-3.26L), fBoost = factorOf(12.4L), fEdge = factorOf(9.96L);
    const RoundTrip cases[] = {
        // name            norm          plain    display        standard  compact  short    precise    back
        {"factor 2",       norm(2),      2,       level(2),      {"6.0",   "6.0",   "6.0",   "6.02"},   factorOf(6)},
        {"0.003 dB",       norm(fSmall), fSmall,  level(fSmall), {"0.0",   "0",     "0.0",   "0.00"},   1},
        {"-3.26 dB",       norm(fCut),   fCut,    level(fCut),   {"-3.3",  "-3.3",  "-3.3",  "-3.26"},  factorOf(-3.3L)},
        {"12.4 dB",        norm(fBoost), fBoost,  level(fBoost), {"12.4",  "12",    "12.4",  "12.40"},  factorOf(12.4L)},
        {"9.96 dB",        norm(fEdge),  fEdge,   level(fEdge),  {"10.0",  "10",    "10.0",  "9.96"},   factorOf(10)},
        {"0 dB at 0.5",    0.5,          1,       0,             {"0.0",   "0",     "0.0",   "0.00"},   1},
        {"minimum",        0,            0.001,   level(0.001),  {"-60.0", "-60",   "-60.0", "-60.00"}, 0.001},
        {"maximum",        1,            8,       level(8),      {"18.1",  "18",    "18.1",  "18.06"},  8},
    };
    CAudioParamConverterGain* converter = addConverter<CAudioParamConverterGain>(
        "gain", "audio:cvt-gain", {{"scale-threshold", "0.5"}, {"decimals", "1"}});
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    rangeInfo(info, "gain", 0.001, 8);
    for (const RoundTrip& c : cases)
        checkRoundTrip(*converter, info, c);
}

TEST_F(GainConverter, DecimalsOfTheStandardText)
{
    struct Case { const char* name; const char* decimals; const char* text; };
    const Case cases[] = {
        {"absent",    nullptr, "6"},
        {"0",         "0",     "6"},
        {"1",         "1",     "6.0"},
        {"3",         "3",     "6.021"},
        {"10",        "10",    "6.0205999133"},
        {"not a number counts as 0", "abc", "6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamConverterGain* converter =
            c.decimals ? addConverter<CAudioParamConverterGain>("gain", "audio:cvt-gain", {{"decimals", c.decimals}})
                       : addConverter<CAudioParamConverterGain>("gain", "audio:cvt-gain", {});
        ASSERT_NE(converter, nullptr);
        CAudioParamInfo info;
        rangeInfo(info, "gain", 0.001, 8);
        EXPECT_EQ(utf8(converter->toText(info, 0, nullptr, CAudioParamConverter::kTextStandard, 2.0)), c.text);
        EXPECT_EQ(utf8(converter->toText(info, 0, nullptr, CAudioParamConverter::kTextShort, 2.0)), c.text);
        CObject::destroy(converter);
    }
}

TEST_F(GainConverter, FactorsWithoutALevelShowMinusInfinity)
{
    CAudioParamConverterGain* converter = addConverter<CAudioParamConverterGain>("gain", "audio:cvt-gain", {{"decimals", "2"}});
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    rangeInfo(info, "gain", 0.001, 8);
    for (double factor : {0.0, -0.0, -1.0, -1e300}) {
        for (int32_t mode = 0; mode < 4; ++mode) {
            SCOPED_TRACE(testing::Message() << "factor " << factor << " mode " << mode);
            EXPECT_EQ(utf8(converter->toText(info, 0, nullptr, mode, factor)), "-inf");
        }
    }
    // The smallest positive factor still has a level.
    EXPECT_EQ(utf8(converter->toText(info, 0, nullptr, 0, 1e-300)), "-6000.00");
}

TEST_F(GainConverter, TypedLevels)
{
    CAudioParamConverterGain* converter = addConverter<CAudioParamConverterGain>("gain", "audio:cvt-gain", {});
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    rangeInfo(info, "gain", 0.001, 8);
    checkTextReads(*converter, info, {
        {"-6 dB",        "-6",    factorOf(-6), true},
        {"+6 dB",        "+6",    factorOf(6),  true},
        {"0 dB",         "0",     1,            true},
        {"clamped",      "30",    8,            true},
        {"clamped low",  "-100",  0.001,        true},
        {"unit",         "-6dB",  0.001,        false},
        {"empty",        "",      0.001,        false},
        {"-inf",         "-inf",  0.001,        false},
    });
    bool ok = false;
    EXPECT_NEAR(converter->fromText(info, 0, CString("-6"), &ok), 0.501187, 5e-7);

    // Range texts are not clamped; what does not parse is 0 dB.
    checkTextReads(*converter, info, {
        {"20 dB",   "20",   10,    true},
        {"-60 dB",  "-60",  0.001, true},
        {"-inf",    "-inf", 1,     false},
        {"letters", "abc",  1,     false},
    }, true);
}

TEST_F(GainConverter, InitErrorsWithTheirFrames)
{
    const char* gain = "Sources/Audio/Converters/CAudioParamConverterGain.cpp";
    const char* curve = "Sources/Audio/Converters/CAudioParamConverterLog.cpp";
    expectInitError("audio:cvt-gain", {{"decimals", "11"}}, "Invalid 'decimals' attribute value 11 specified.", {gain});
    expectInitError("audio:cvt-gain", {{"decimals", "-1"}}, "Invalid 'decimals' attribute value -1 specified.", {gain});
    expectInitError("audio:cvt-gain", {{"decimals", "10"}}, nullptr, {});
    // The curve's errors, passed on by the gain converter.
    expectInitError("audio:cvt-gain", {{"scale-power", "0"}}, "Invalid 'scale-power' attribute value 0 specified.",
                    {curve, gain});
    expectInitError("audio:cvt-gain", {{"scale-threshold", "2"}}, "Invalid 'scale-threshold' attribute value 2 specified.",
                    {curve, gain});
}
