// The converter base and its logarithmic and rounding curves, through the tests' own
// thin subclasses (AudioParamTestSupport.h). Expected values are computed here in long
// double from the curves' formulas.

#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Converters/CAudioParamConverterLog.h"
#include "Audio/Converters/CAudioParamConverterRound.h"

#include "../AudioParamTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zek;
using namespace zek::test;

namespace {

// Checks the curves of the converter base, the logarithmic class and the rounding class, and the
// base's static text helpers. A record supplies the range, and the tests call the converter
// directly for both directions of the curve: normToValue and valueToNorm. The logarithmic tests
// create a converter per set of attributes, while the linear and rounding tests mostly use those
// the fixture holds. Exact comparison is used where the result must be exact, and kTolerance where
// logarithms and roots round.
class AudioParamConverter : public AudioSharedTreeTest
{
protected:
    // An information record of one component of that range, read by the converter.
    void rangeInfo(CAudioParamInfo& info, const char* converter, double min, double max)
    {
        setUpInfo(info, CAudioParamLayout{}, {converter}, {{min, max}});
    }
};

// exp(ln lo + ln(hi / lo) * u) in long double.
double logCurve(long double lo, long double hi, long double u)
{
    // Interpolates between the logarithms, so equal steps of u multiply by equal factors: u = 0.5
    // over 10..1000 gives 100. Both bounds must be above 0.
    return double(expl(logl(lo) + logl(hi / lo) * u));
}

constexpr double kTolerance = 1e-13;

} // namespace

TEST_F(AudioParamConverter, LinearBaseOnAnInvertedRange)
{
    CAudioParamInfo info;
    // With min above max the line falls: 0.25 gives 10 - 0.25 * 10 = 7.5, and 2.5 leads back to
    // (2.5 - 10) / (0 - 10) = 0.75.
    rangeInfo(info, "cvt.linear", 10.0, 0.0);
    EXPECT_EQ(linear->normToValue(info, 0, 0.0), 10.0);
    EXPECT_EQ(linear->normToValue(info, 0, 1.0), 0.0);
    EXPECT_EQ(linear->normToValue(info, 0, 0.25), 7.5);
    EXPECT_EQ(linear->normToDisplay(info, 0, 0.25), 7.5);
    EXPECT_EQ(linear->valueToNorm(info, 0, 2.5), 0.75);
    // displayToNorm clamps into the range first; valueToNorm never clamps.
    EXPECT_EQ(linear->displayToNorm(info, 0, 12.0), 0.0);
    // The clamp has to work with the bounds in either order: -3 becomes 0, which is the far end of
    // this range and so position 1.
    EXPECT_EQ(linear->displayToNorm(info, 0, -3.0), 1.0);
    // (12 - 10) / (0 - 10) = -0.2: positions outside 0..1 are passed through.
    EXPECT_EQ(linear->valueToNorm(info, 0, 12.0), -0.2);
    EXPECT_EQ(linear->valueToNorm(info, 0, -3.0), 1.3);
}

TEST_F(AudioParamConverter, ReadsLabelAndDiscreteFlag)
{
    // Without the attributes the label is empty and the converter is continuous.
    EXPECT_EQ(utf8(linear->label()), "");
    EXPECT_FALSE(linear->isDiscrete());
    CTestLinearConverter* labelled =
        addConverter<CTestLinearConverter>("labelled", "test:cvt-linear", {{"label", "Hz"}, {"is-discrete", "true"}});
    ASSERT_NE(labelled, nullptr);
    EXPECT_EQ(utf8(labelled->label()), "Hz");
    EXPECT_TRUE(labelled->isDiscrete());
}

TEST_F(AudioParamConverter, LogCurves)
{
    struct Case {
        const char* name;
        const char* power;      // "" for absent
        const char* threshold;  // "" for absent
        double min, max;
        double norm;
        double expected;        // computed from the formulas in long double
    };
    // The position is raised to 1 / power before the curve: power 2 turns 0.25 into 0.5, which is
    // 100 on 10..1000. A threshold splits the curve at plain value 1, min..1 below it and 1..max
    // above, each part stretched to its own 0..1. The power acts on the lower part only: with
    // threshold 0.5 and power 3, 0.75 becomes a plain 0.5 of 1..4, which is 2, while 0.25 becomes
    // the cube root of 0.5.
    const Case cases[] = {
        {"geometric mean",          "",    "",    10, 1000,  0.5,  logCurve(10, 1000, 0.5)},
        {"top",                     "",    "",    10, 1000,  1.0,  logCurve(10, 1000, 1)},
        {"power 2 takes the root",  "2",   "",    10, 1000,  0.25, logCurve(10, 1000, sqrtl(0.25L))},
        {"power 0.5 squares",       "0.5", "",    10, 1000,  0.3,  logCurve(10, 1000, 0.09L)},
        {"threshold point is 1",    "",    "0.5", 0.001, 4,  0.5,  1.0},
        {"threshold top",           "",    "0.5", 0.001, 4,  1.0,  logCurve(1, 4, 1)},
        {"threshold bottom",        "",    "0.5", 0.001, 4,  0.0,  logCurve(0.001L, 1, 0)},
        {"threshold upper segment", "3",   "0.5", 0.001, 4,  0.75, logCurve(1, 4, 0.5)},
        {"threshold lower, power",  "3",   "0.5", 0.001, 4,  0.25, logCurve(0.001L, 1, powl(0.5L, 1.0L / 3))},
        {"threshold 0 is none",     "",    "0",   10, 1000,  0.5,  logCurve(10, 1000, 0.5)},
        {"threshold 1, top",        "",    "1",   0.001, 4,  1.0,  1.0},
        {"power abc is 1",          "abc", "",    10, 1000,  0.5,  logCurve(10, 1000, 0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::initializer_list<std::pair<const char*, const char*>> none = {};
        CTestLogConverter* converter = nullptr;
        // An empty column leaves its attribute out of the creation altogether instead of setting
        // it to an empty text.
        if (*c.power && *c.threshold)
            converter = addConverter<CTestLogConverter>("curve", "test:cvt-log", {{"scale-power", c.power}, {"scale-threshold", c.threshold}});
        else if (*c.power)
            converter = addConverter<CTestLogConverter>("curve", "test:cvt-log", {{"scale-power", c.power}});
        else if (*c.threshold)
            converter = addConverter<CTestLogConverter>("curve", "test:cvt-log", {{"scale-threshold", c.threshold}});
        else
            converter = addConverter<CTestLogConverter>("curve", "test:cvt-log", none);
        ASSERT_NE(converter, nullptr);
        CAudioParamInfo info;
        setUpInfo(info, CAudioParamLayout{}, {"cvt.curve"}, {{c.min, c.max}});
        const double value = converter->normToValue(info, 0, c.norm);
        // The tolerance is scaled by the expected value because the results span several decades,
        // from 0.001 to 1000. Positions lie in 0..1, so the inverse below uses it as it is.
        EXPECT_NEAR(value, c.expected, std::fabs(c.expected) * kTolerance);
        // valueToNorm is the inverse.
        EXPECT_NEAR(converter->valueToNorm(info, 0, value), c.norm, kTolerance);
        // The next case creates its converter under the same name, "curve".
        CObject::destroy(converter);
    }
}

TEST_F(AudioParamConverter, LogThresholdPointsExactly)
{
    CTestLogConverter* converter =
        addConverter<CTestLogConverter>("gain", "test:cvt-log", {{"scale-threshold", "0.5"}});
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    setUpInfo(info, CAudioParamLayout{}, {"cvt.log"}, {{0.001, 4.0}});
    // Compared without tolerance: where the two parts meet, the value must be 1 itself and not a
    // rounded neighbour from exp and log.
    EXPECT_EQ(converter->normToValue(info, 0, 0.5), 1.0);
    // 0.5 + 0.5 * ln 2 / ln 4
    EXPECT_NEAR(converter->valueToNorm(info, 0, 2.0), 0.75, kTolerance);
    EXPECT_EQ(converter->scaleThreshold(), 0.5);
    // An absent "scale-power" reads as 1, which leaves the position unchanged.
    EXPECT_EQ(converter->scalePower(), 1.0);
}

TEST_F(AudioParamConverter, LogInitErrorsQuoteTheText)
{
    struct Case { const char* name; const char* attribute; const char* text; const char* error; };
    // An empty error means that creation succeeds. The power must be above 0, and a threshold
    // above 1 is refused while 1 itself is allowed. Text that is no number is not an error, unlike
    // a written 0 for the power. The message repeats the attribute as typed, so -0.5 is not padded
    // with decimals.
    const Case cases[] = {
        {"power 0",       "scale-power",     "0",   "Invalid 'scale-power' attribute value 0 specified."},
        {"power -1",      "scale-power",     "-1",  "Invalid 'scale-power' attribute value -1 specified."},
        {"power -0.5",    "scale-power",     "-0.5", "Invalid 'scale-power' attribute value -0.5 specified."},
        {"threshold 1.5", "scale-threshold", "1.5", "Invalid 'scale-threshold' attribute value 1.5 specified."},
        {"threshold 1",   "scale-threshold", "1",   ""},
        {"threshold abc", "scale-threshold", "abc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // The result is destroyed at once so that the next case can use the name again.
        CObject::destroy(addConverter<CTestLogConverter>("curve", "test:cvt-log", {{c.attribute, c.text}}, &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(AudioParamConverter, RoundCurve)
{
    struct Case { const char* name; double min, max, norm, expected; };
    // Ties go away from zero on both sides: halfway along 0..3 is 1.5 and gives 2, halfway along
    // -3..0 is -1.5 and gives -2.
    const Case cases[] = {
        {"1.5 rounds up",        0, 3, 0.5,  2},
        {"-1.5 rounds down",    -3, 0, 0.5, -2},
        {"1.2 rounds to 1",      0, 3, 0.4,  1},
        {"ends",                 0, 3, 1.0,  3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamInfo info;
        setUpInfo(info, CAudioParamLayout{}, {"cvt.round"}, {{c.min, c.max}});
        EXPECT_EQ(round->normToValue(info, 0, c.norm), c.expected);
    }
    // valueToNorm stays the line, unrounded and unclamped.
    CAudioParamInfo info;
    // Only normToValue rounds, so a position need not survive the way there and back: on 0..3, 0.4
    // gives 1, and 1 leads back to a third.
    setUpInfo(info, CAudioParamLayout{}, {"cvt.round"}, {{0, 4}});
    EXPECT_EQ(round->valueToNorm(info, 0, 1.0), 0.25);
    EXPECT_EQ(round->valueToNorm(info, 0, 6.0), 1.5);
}

TEST(AudioParamConverterText, FixedAndWholeNumbers)
{
    struct Case { const char* name; double value; int32_t decimals; const char* expected; };
    // 2.25 is exact in binary, so it is a true tie at one decimal. A negative value that rounds to
    // zero loses its sign, and missing decimals are filled with zeros.
    const Case cases[] = {
        {"half up",          2.25,  1, "2.3"},
        {"padded",           1.5,   2, "1.50"},
        {"negative to zero", -0.04, 1, "0.0"},
        {"negative",         -2.25, 1, "-2.3"},
        {"ten decimals",     0.5,  10, "0.5000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(CAudioParamConverter::fixedText(c.value, c.decimals)), c.expected);
    }
    EXPECT_EQ(utf8(CAudioParamConverter::wholeText(-2.5)), "-3");
    // Not-a-number still has to give a readable text, and that is "0".
    EXPECT_EQ(utf8(CAudioParamConverter::wholeText(std::nan(""))), "0");
    EXPECT_EQ(CAudioParamConverter::powerOfTen(10), 1e10);
}
