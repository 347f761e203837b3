// The time converter: its quadratic, straight and logarithmic curves against their
// definitions in long double, display units through "scale", the adaptive decimals of
// its text in every mode, typed times and its init error.

#include "Audio/Converters/CAudioParamConverterTime.h"

#include "ConverterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zek;
using namespace zek::test;

namespace {

// Checks the time converter's three curves, the units set by "scale" and the text in each mode.
// Plain values are divided by the scale for display, and typed numbers are multiplied by it. The
// tables take their positions and displays from formulas in long double and go through the shared
// round trip, while the flags for exact, precise and logarithmic get tables that create a fresh
// converter per case. The number of decimals depends on the size of the displayed value, so many
// cases sit close to a change of format.
class TimeConverter : public AudioConverterTest
{
};

} // namespace

TEST_F(TimeConverter, MillisecondsOnTheQuadraticCurve)
{
    // Plain seconds 0.001..30 shown in milliseconds: plain = min + (max - min) norm^2.
    const long double min = 0.001L, max = 30;
    // The inverse of the curve: the root of the share of the range that lies below s.
    auto norm = [&](long double s) { return double(sqrtl((s - min) / (max - min))); };
    auto ms = [](long double s) { return double(s / 0.001L); };
    // The standard text drops decimals as the number grows: 5.12, 51.2, 512. Compact goes further
    // and from 1000 on divides by 1000 and marks that with a star, so 1.5 s, displayed as 1500 ms,
    // is "1.5*" and 25 s is "25*".
    const RoundTrip cases[] = {
        // name        norm           plain     display         standard  compact  short    precise  back
        {"5.12 ms",    norm(0.00512L), 0.00512, ms(0.00512L),   {"5.12",  "5.1",   "5.12",  "5.12"},  0.00512},
        {"51.2 ms",    norm(0.0512L),  0.0512,  ms(0.0512L),    {"51.2",  "51",    "51.2",  "51.2"},  0.0512},
        {"512 ms",     norm(0.512L),   0.512,   ms(0.512L),     {"512",   "512",   "512",   "512"},   0.512},
        {"1.5 s",      norm(1.5L),     1.5,     ms(1.5L),       {"1500",  "1.5*",  "1500",  "1500"},  1.5},
        {"25 s",       norm(25),       25,      ms(25),         {"25000", "25*",   "25000", "25000"}, 25},
        {"minimum",    0,              0.001,   ms(0.001L),     {"1.00",  "1.0",   "1.00",  "1.00"},  0.001},
        {"maximum",    1,              30,      ms(30),         {"30000", "30*",   "30000", "30000"}, 30},
    };
    CAudioParamConverterTime* converter = addConverter<CAudioParamConverterTime>("time", "audio:cvt-time", {{"scale", "0.001"}});
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(converter->scale(), 0.001);
    CAudioParamInfo info;
    rangeInfo(info, "time", 0.001, 30);
    for (const RoundTrip& c : cases)
        checkRoundTrip(*converter, info, c);
    // Below the minimum the position mirrors instead of failing the root.
    EXPECT_NEAR(converter->valueToNorm(info, 0, 0.0), double(sqrtl(min / (max - min))), kCurveTolerance);
}

TEST_F(TimeConverter, CompactTextBoundaries)
{
    // Scale 1 over 0..100000: display = plain, norm = sqrt(plain / 100000).
    auto norm = [](long double t) { return double(sqrtl(t / 100000)); };
    // Rows stand in pairs on either side of a change. Between 9.4 and 9.6 the standard text goes
    // from two decimals to one and compact from one to none. 999.4 stays "999", but 999.6 already
    // counts as 1000 and becomes "1.0*". 9999.4 keeps its decimal after the division and rounds to
    // "10.0*", whereas 12345 has none. Back follows the rounded standard text, so 999.4 returns as
    // 999.
    const RoundTrip cases[] = {
        // name            norm          plain    display  standard  compact  short    precise  back
        {"0.04 is 0",      norm(0.04L),  0.04,    0.04,    {"0.04",  "0",     "0.04",  "0.04"},  0.04},
        {"9.4",            norm(9.4L),   9.4,     9.4,     {"9.40",  "9.4",   "9.40",  "9.40"},  9.4},
        {"9.6",            norm(9.6L),   9.6,     9.6,     {"9.6",   "10",    "9.6",   "9.6"},   9.6},
        {"999.4",          norm(999.4L), 999.4,   999.4,   {"999",   "999",   "999",   "999"},   999},
        {"999.6",          norm(999.6L), 999.6,   999.6,   {"1000",  "1.0*",  "1000",  "1000"},  1000},
        {"9999.4",         norm(9999.4L), 9999.4, 9999.4,  {"9999",  "10.0*", "9999",  "9999"},  9999},
        {"12345",          norm(12345),  12345,   12345,   {"12345", "12*",   "12345", "12345"}, 12345},
    };
    CAudioParamConverterTime* converter = addConverter<CAudioParamConverterTime>("time", "audio:cvt-time", {{"scale", "1"}});
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    rangeInfo(info, "time", 0, 100000);
    for (const RoundTrip& c : cases)
        checkRoundTrip(*converter, info, c);
    // Negative times below 0.05 show as 0 too.
    EXPECT_EQ(utf8(converter->toText(info, 0, nullptr, CAudioParamConverter::kTextCompact, -0.04)), "0");
}

TEST_F(TimeConverter, ExactAndPreciseText)
{
    struct Case { const char* name; bool exact, precise; double value; const char* standard; const char* compact; };
    // Exact stops the decimals from shrinking with size: 123.4 has two, where the adaptive text
    // would have none. Precise adds one more to either form, so 512 becomes "512.0" and 123.4 with
    // both flags "123.400". Compact takes no notice of the two flags.
    const Case cases[] = {
        {"exact precise 123.4", true,  true,  123.4, "123.400", "123"},
        {"exact 123.4",         true,  false, 123.4, "123.40",  "123"},
        {"exact precise 5.12",  true,  true,  5.12,  "5.120",   "5.1"},
        {"precise 5.12",        false, true,  5.12,  "5.120",   "5.1"},
        {"precise 51.2",        false, true,  51.2,  "51.20",   "51"},
        {"precise 512",         false, true,  512,   "512.0",   "512"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamConverterTime* converter = addConverter<CAudioParamConverterTime>(
            "time", "audio:cvt-time", {{"scale", "1"}, {"is-exact", c.exact ? "true" : "false"},
                                       {"is-precise", c.precise ? "true" : "false"}});
        ASSERT_NE(converter, nullptr);
        CAudioParamInfo info;
        rangeInfo(info, "time", 0, 1000);
        EXPECT_EQ(converter->isPrecise(), c.precise ? 1 : 0);
        // Standard, short and precise modes share one text; the extra decimal comes from the
        // attribute, not from the mode.
        for (int32_t mode : {0, 2, 3})
            EXPECT_EQ(utf8(converter->toText(info, 0, nullptr, mode, c.value)), c.standard) << "mode " << mode;
        EXPECT_EQ(utf8(converter->toText(info, 0, nullptr, CAudioParamConverter::kTextCompact, c.value)), c.compact);
        // Each case creates its converter under the name "time" again.
        CObject::destroy(converter);
    }
}

TEST_F(TimeConverter, ExactAndLogarithmicCurves)
{
    struct Case { const char* name; const char* isLog; const char* isExact; double min, max, norm; double plain; };
    // The logarithmic flag wins when both are set. Exact alone gives a straight line, also on an
    // inverted range: 0.25 of 10..2 is 10 - 2 = 8. The logarithmic rows need a minimum above 0.
    const Case cases[] = {
        // The geometric mean of 1 ms and 1 s, about 31.6 ms.
        {"log geometric mean", "true",  "false", 0.001, 1,    0.5,  double(sqrtl(0.001L))},
        {"log near the top",   "true",  "false", 0.001, 1,    0.9,  logCurve(0.001L, 1, 0.9L)},
        {"log over exact",     "true",  "true",  0.001, 1,    0.25, logCurve(0.001L, 1, 0.25L)},
        {"exact line",         "false", "true",  2,     10,   0.25, 4},
        {"exact inverted",     "false", "true",  10,    2,    0.25, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamConverterTime* converter = addConverter<CAudioParamConverterTime>(
            "time", "audio:cvt-time", {{"scale", "0.5"}, {"is-log", c.isLog}, {"is-exact", c.isExact}});
        ASSERT_NE(converter, nullptr);
        CAudioParamInfo info;
        rangeInfo(info, "time", c.min, c.max);
        expectNearRelative(converter->normToValue(info, 0, c.norm), c.plain, "normToValue");
        EXPECT_NEAR(converter->valueToNorm(info, 0, c.plain), c.norm, kCurveTolerance);
        // A scale of 0.5 doubles the number shown: plain 4 is displayed as 8, and 8 must lead back
        // to the same position.
        expectNearRelative(converter->normToDisplay(info, 0, c.norm), c.plain / 0.5, "normToDisplay");
        EXPECT_NEAR(converter->displayToNorm(info, 0, c.plain / 0.5), c.norm, kCurveTolerance);
        CObject::destroy(converter);
    }
}

TEST_F(TimeConverter, TypedTimes)
{
    CAudioParamConverterTime* converter = addConverter<CAudioParamConverterTime>("time", "audio:cvt-time", {{"scale", "0.001"}});
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    // The minimum is not 0, which keeps a refused typed text (0.001) apart from a refused bound
    // (0).
    rangeInfo(info, "time", 0.001, 2);
    // Typed numbers are in display units: "3000" is 3 s, clamped to 2 when typed and kept as a
    // bound. A unit after the number makes the whole text invalid, even the one being displayed.
    checkTypedTexts(*converter, info, {
        {"5.12 ms",  "5.12",   0.00512, 0.00512, true},
        {"clamped",  "3000",   2,       3,       true},
        {"unit",     "5.12ms", 0.001,   0,       false},
        {"empty",    "",       0.001,   0,       false},
    });
}

TEST_F(TimeConverter, ScaleMustBePositive)
{
    const char* time = "Sources/Audio/Converters/CAudioParamConverterTime.cpp";
    // The scale has no usable default: left out, it counts as 0 and is refused like a written 0.
    expectInitError("audio:cvt-time", {{"is-log", "true"}}, "Invalid scale 0.0000 specified.", {time});
    expectInitError("audio:cvt-time", {{"scale", "0"}}, "Invalid scale 0.0000 specified.", {time});
    expectInitError("audio:cvt-time", {{"scale", "-0.5"}}, "Invalid scale -0.5000 specified.", {time});
    // The message shows the parsed number with four decimals, not the typed text, so "abc" appears
    // as 0.0000.
    expectInitError("audio:cvt-time", {{"scale", "abc"}}, "Invalid scale 0.0000 specified.", {time});
    expectInitError("audio:cvt-time", {{"scale", "0.001"}}, nullptr, {});
}
