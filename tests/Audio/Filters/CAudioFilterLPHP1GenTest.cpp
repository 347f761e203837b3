// The first-order generator at 48 kHz: its coefficient k against the closed form in long
// double, and its magnitudes from H(e^jw) evaluated directly.

#include "FilterTestSupport.h"
#include "IIRReferenceDesign.h"

#include "Audio/Filters/CAudioFilterLPHP1Gen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace zek;
using namespace zek::test;

namespace {

// The fixture keeps one design and reuses it, so a reference from design() shows only the latest
// result: the next call clears it and reloads the markup. Finish with one design before asking for
// another.
class FirstOrderGen : public FilterMarkupTest
{
protected:
    // The sections a generator of that type appends for "freq" at 48 kHz.
    CAudioFilterDesign& design(int type, double freq)
    {
        mDesign.clear();
        EXPECT_EQ(load({{"audio:fltgen-lphp1", "gen", {{"type", std::to_string(type)}}, {}}}), "");
        DesignValues values{{"freq", freq}};
        find<CAudioFilterLPHP1Gen>("gen")->generate(mDesign, values.params(), nullptr, 48000.0);
        return mDesign;
    }

private:
    CAudioFilterDesign mDesign;
};

} // namespace

// A section stores b0 and b1 in b and only a1 in a, with a0 taken as 1. At 1 kHz k is 0.1225, so
// the low-pass has b = {0.1225, 0} and a = {-0.8775}; a high-pass puts 1 - k and k - 1 in b over
// the same kind of pole.
TEST_F(FirstOrderGen, CoefficientsFollowTheClosedForm)
{
    struct Case
    {
        const char* name;
        int type;
        double freq;
    };
    const Case cases[] = {
        {"low-pass at 1 kHz", 0, 1000.0},      {"high-pass at 100 Hz", 1, 100.0},
        {"high-pass at 10 kHz", 1, 10000.0},   {"scaled high-pass at 3 kHz", 2, 3000.0},
        {"low-pass at half the rate", 0, 24000.0}, {"low-pass at 0 Hz", 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioFilterDesign& d = design(c.type, c.freq);
        ASSERT_EQ(d.sections.count(), 1);
        const CAudioFilterSection& s = *d.sections[0];
        ASSERT_EQ(s.b.count(), 2);
        ASSERT_EQ(s.a.count(), 1);
        EXPECT_EQ(s.ops, nullptr) << "no context, no ops";
        const long double k = firstOrderK(c.freq, 48000.0L);
        // The closed form cancels at low frequencies: a few units in the last place of 1.
        EXPECT_NEAR(s.a[0], double(k - 1.0L), 1e-14);
        // For type 2 the gain is worked back from b0 itself, so what this case proves is that b1
        // equals -b0. The size of the gain is measured in decibels by the next test. At 3 kHz k is
        // about 0.32, so the divisor is well away from zero.
        const long double gain = c.type == 2 ? s.b[0] / (1.0L - k) : 1.0L;
        const long double b0 = c.type == 0 ? k : (1.0L - k) * gain;
        const long double b1 = c.type == 0 ? 0.0L : (k - 1.0L) * gain;
        EXPECT_NEAR(s.b[0], double(b0), 1e-14);
        EXPECT_NEAR(s.b[1], double(b1), 1e-14);
    }
    // Compared without a tolerance, so even a last-bit change in the arithmetic shows. The second
    // value is 2 * sqrt(2) - 2, which is k at half the rate.
    EXPECT_EQ(design(0, 1000.0).sections[0]->b[0], 0.12253058771078557);
    EXPECT_EQ(design(0, 24000.0).sections[0]->b[0], 0.8284271247461903);
}

TEST_F(FirstOrderGen, MagnitudesAtTheCutOffAndBeyond)
{
    struct Case
    {
        const char* name;
        int type;
        double freq;
        double probe;
        double decibels;
        double tolerance;
    };
    // This is -3.0103 dB, the low-pass target. The scaled high-pass aims at -3.0 dB instead, and a
    // tolerance of 1e-9 keeps the two apart. The unscaled high-pass loses more at its cut-off as
    // the frequency rises, since its factor 1 - k shrinks.
    const double halfPower = double(20.0L * std::log10(1.0L / std::sqrt(2.0L)));
    const Case cases[] = {
        {"low-pass at its cut-off", 0, 1000.0, 1000.0, halfPower, 1e-9},
        {"low-pass at its cut-off, 10 kHz", 0, 10000.0, 10000.0, halfPower, 1e-9},
        {"high-pass at 100 Hz", 1, 100.0, 100.0, -3.07, 0.005},
        {"high-pass at 10 kHz", 1, 10000.0, 10000.0, -8.02, 0.005},
        {"scaled high-pass at 100 Hz", 2, 100.0, 100.0, -3.0, 1e-9},
        {"scaled high-pass at 10 kHz", 2, 10000.0, 10000.0, -3.0, 1e-9},
        {"low-pass passes DC", 0, 1000.0, 0.0, 0.0, 1e-12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioFilterDesign& d = design(c.type, c.freq);
        ASSERT_EQ(d.sections.count(), 1);
        EXPECT_NEAR(double(decibels(magnitude(*d.sections[0], 48000.0L, c.probe))), c.decibels, c.tolerance);
    }
    // At 0 Hz z is 1 and the numerator is b0 + b1, which cancels for both high-pass types,
    // whatever the scale.
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        EXPECT_LT(double(magnitude(*design(type, 1000.0).sections[0], 48000.0L, 0.0L)), 1e-15) << "DC blocked";
    }
}

TEST_F(FirstOrderGen, FrequenciesItCannotDesignAppendNothing)
{
    struct Case
    {
        const char* name;
        int type;
        double freq;
        // The number of sections expected, 1 or 0; exactly half the rate still counts as a valid
        // frequency.
        int sections;
    };
    const Case cases[] = {
        {"half the rate", 0, 24000.0, 1},
        {"just above half the rate", 1, 24001.0, 0},
        {"far above", 2, 30000.0, 0},
        {"0 Hz low-pass passes nothing", 0, 0.0, 1},
        {"0 Hz high-pass passes everything", 1, 0.0, 1},
        // The gain that would bring a high-pass at 0 Hz to -3 dB there is 0 / 0.
        {"0 Hz scaled high-pass", 2, 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioFilterDesign& d = design(c.type, c.freq);
        ASSERT_EQ(d.sections.count(), c.sections);
        if (c.sections) {
            EXPECT_TRUE(allFinite(*d.sections[0]));
        }
    }
}
