// The Magnus generator at 48 kHz: magnitudes at the centre, far below it and at half the
// rate from H(e^jw) evaluated directly, against the values its matched designs promise.

#include "FilterTestSupport.h"

#include "Audio/Filters/CAudioFilterMagnusGen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

constexpr double kRate = 48000.0;

// SetUp loads one generator per type, named m0 to m5, and the tests only vary the parameters
// passed to generate(). Each run gets a design of its own, so sections from several runs can be
// held and compared side by side.
class MagnusGen : public FilterMarkupTest
{
protected:
    void SetUp() override
    {
        // Overriding SetUp replaces the base version, so it has to be called here, before load()
        // is used.
        FilterMarkupTest::SetUp();
        std::vector<MarkupElement> elements;
        for (int type = 0; type < 6; ++type)
            elements.push_back({"audio:fltgen-magnus", "m" + std::to_string(type), {{"type", std::to_string(type)}}, {}});
        ASSERT_EQ(load(elements), "");
    }

    // The sections one generator appends, in a design that lives as long as the test.
    CAudioFilterDesign& run(int type, double freq, double gain, double bw)
    {
        // The vector holds pointers, so when it grows only the pointers move. The references
        // handed out by run() and single() stay valid until the fixture is destroyed.
        mDesigns.push_back(std::make_unique<CAudioFilterDesign>());
        DesignValues values{{"freq", freq}, {"gain", gain}, {"bw", bw}};
        find<CAudioFilterMagnusGen>(("m" + std::to_string(type)).c_str())
            ->generate(*mDesigns.back(), values.params(), nullptr, kRate);
        return *mDesigns.back();
    }
    const CAudioFilterSection& single(int type, double freq, double gain, double bw)
    {
        CAudioFilterDesign& d = run(type, freq, gain, bw);
        // A fatal ASSERT can only be used in a function returning void. This one returns a
        // reference, so it records the failure and then still needs a section to return.
        EXPECT_EQ(d.sections.count(), 1);
        if (d.sections.count() != 1)
            d.appendSection(); // an empty section, so the caller fails instead of crashing
        return *d.sections[0];
    }

private:
    std::vector<std::unique_ptr<CAudioFilterDesign>> mDesigns;
};

} // namespace

// Magnitudes here are linear factors, not decibels. With a width of 1 the values follow the
// analogue response for a quality factor of sqrt(2). For a gain of 4 at 1 kHz, probed at 24 kHz, x
// = 24 - 1/24 = 23.958 and sqrt((x * x + 2) / (x * x + 0.125)) = 1.001632. The band-pass gives
// sqrt(0.5 / (x * x + 0.5)) = 0.029501. A bilinear design would give exactly 1 and 0 there, so
// these rows tell the two methods apart.
TEST_F(MagnusGen, MagnitudesAtCentreDcAndHalfTheRate)
{
    struct Case
    {
        const char* name;
        int type;
        double freq, gain;
        double probe, expected, tolerance;
    };
    // Values written to six decimals get a tolerance of 5e-7, half a unit of the last digit, while
    // exact targets such as the centre gain get 1e-9 or less. At 12 kHz the edge type reaches
    // 3.99395 instead of 4, and the peak type still reaches 4.
    const Case cases[] = {
        {"peak at 1 kHz, centre", 0, 1000, 4, 1000, 4.0, 1e-9},
        {"edge at 1 kHz, centre", 1, 1000, 4, 1000, 4.0, 1e-9},
        {"width at 1 kHz, centre", 2, 1000, 4, 1000, 4.0, 1e-9},
        {"peak at 1 kHz, 1 Hz", 0, 1000, 4, 1, 1.000001, 5e-7},
        {"edge at 1 kHz, 1 Hz", 1, 1000, 4, 1, 1.000001, 5e-7},
        {"width at 1 kHz, 1 Hz", 2, 1000, 4, 1, 1.000001, 5e-7},
        {"peak at 1 kHz, DC", 0, 1000, 4, 0, 1.0, 1e-12},
        {"peak at 1 kHz, half the rate", 0, 1000, 4, 24000, 1.001632, 5e-7},
        {"edge at 1 kHz, half the rate", 1, 1000, 4, 24000, 1.001632, 5e-7},
        {"width at 1 kHz, half the rate", 2, 1000, 4, 24000, 1.001632, 5e-7},
        {"peak at 10 kHz, half the rate", 0, 10000, 4, 24000, 1.209124, 5e-7},
        {"edge at 10 kHz, half the rate", 1, 10000, 4, 24000, 1.209124, 5e-7},
        {"width at 10 kHz, half the rate", 2, 10000, 4, 24000, 1.209124, 5e-7},
        {"edge at 12 kHz takes the 0.99 branch", 1, 12000, 4, 12000, 3.99395, 5e-6},
        {"peak at 12 kHz", 0, 12000, 4, 12000, 4.0, 1e-9},
        {"band-pass at 1 kHz, centre", 3, 1000, 1, 1000, 1.0, 1e-9},
        {"band-pass 2 at 1 kHz, centre", 4, 1000, 1, 1000, 1.0, 1e-9},
        {"band-pass 3 at 1 kHz, centre", 5, 1000, 1, 1000, 1.0, 1e-9},
        {"band-pass at 1 kHz, half the rate", 3, 1000, 1, 24000, 0.029501, 5e-7},
        {"band-pass 2 at 1 kHz, half the rate", 4, 1000, 1, 24000, 0.029501, 5e-7},
        {"band-pass 3 at 1 kHz, half the rate", 5, 1000, 1, 24000, 0.029501, 5e-7},
        {"band-pass scaled by the gain", 3, 1000, 0.25, 1000, 0.25, 1e-9},
        {"band-pass 2 ignores the gain", 4, 1000, 0.25, 1000, 1.0, 1e-9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CAudioFilterSection& s = single(c.type, c.freq, c.gain, 1.0);
        // Stops before the coefficients are read if the section is not a second-order one with a0
        // divided out.
        ASSERT_EQ(s.b.count(), 3);
        ASSERT_EQ(s.a.count(), 2);
        EXPECT_NEAR(double(magnitude(s, kRate, c.probe)), c.expected, c.tolerance);
    }
}

TEST_F(MagnusGen, FrequencyLimitsNearHalfTheRate)
{
    // Close to half the rate the designs clamp their frequencies: types 0 and 3 to the
    // single-precision values of 0.49 and 0.48 of the rate (0.49 and 0.48 themselves
    // would move the coefficients by about 2e-7), types 1 and 4 to 0.99 and 0.98 of half
    // the rate. Expected coefficients (b0 b1 b2 a1 a2 over a0) computed from the design
    // formulas and their constants in a separate transcription.
    struct Case
    {
        const char* name;
        int type;
        double freq, gain;
        double expected[5];
    };
    // The frequencies are chosen to lie beyond the limits. For types 0 and 3, 0.49 of the rate is
    // 23520 Hz, below 23600. For types 1 and 4, 0.99 of half the rate is 23760 Hz, which 23600
    // would not reach, so they use 23900.
    const Case cases[] = {
        {"peak, both limits", 0, 23600, 2.0,
         {1.0349244797938368, 1.9209832810484604, 0.8927330726234329, 1.9219767076840508, 0.9266641257816794}},
        {"band-pass, both limits", 3, 23600, 1.0,
         {0.04318501957824159, -0.0019115596104374833, -0.04127345996780411, 1.8937524531951067,
          0.8991048066889072}},
        {"edge peak, both limits", 1, 23900, 0.5,
         {0.98732495056197, 1.9454266373835662, 0.9592820227761386, 1.9451793668041397, 0.9468542439175354}},
        {"band-pass 2, both limits", 4, 23900, 1.0,
         {0.013731724051082854, -0.000488660169831247, -0.013243063881251606, 1.9595497933639052,
          0.9609250048055827}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CAudioFilterSection& s = single(c.type, c.freq, c.gain, 0.02);
        const double actual[5] = {s.b[0], s.b[1], s.b[2], s.a[0], s.a[1]};
        // A tolerance of 1e-12 is far below the shift of 2e-7 that a limit in double precision
        // would cause, so the loop detects which constant was used.
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(actual[i], c.expected[i], 1e-12) << "coefficient " << i;
    }
}

TEST_F(MagnusGen, BandPassesBlockDc)
{
    for (int type = 3; type < 6; ++type) {
        SCOPED_TRACE(type);
        for (double freq : {100.0, 1000.0, 15000.0}) {
            const CAudioFilterSection& s = single(type, freq, 1.0, 1.0);
            // At 0 Hz z is 1, so the numerator of the response is the plain sum of the b
            // coefficients. Testing the sum keeps the denominator out of the result; 1e-15 leaves
            // room for rounding only.
            EXPECT_NEAR(s.b[0] + s.b[1] + s.b[2], 0.0, 1e-15) << freq;
        }
    }
}

// A peak asked for 1.0005 comes out as a peak of 0.999, about 0.013 dB lower. Both runs must then
// give identical coefficients, hence the exact comparisons. Type 3 applies the gain as a factor on
// b, so it keeps 1.0005 as asked.
TEST_F(MagnusGen, UnityGainDesignsAsAPeakOf0999ExceptTheScaledBandPass)
{
    for (int type = 0; type < 3; ++type) {
        SCOPED_TRACE(type);
        const CAudioFilterSection& nearUnity = single(type, 2000.0, 1.0005, 1.0);
        const CAudioFilterSection& designed = single(type, 2000.0, 0.999, 1.0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(nearUnity.b[i], designed.b[i]);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(nearUnity.a[i], designed.a[i]);
        EXPECT_NEAR(double(magnitude(nearUnity, kRate, 2000.0)), 0.999, 1e-9);
    }
    const CAudioFilterSection& scaled = single(3, 2000.0, 1.0005, 1.0);
    const CAudioFilterSection& unscaled = single(3, 2000.0, 1.0, 1.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(scaled.b[i], unscaled.b[i] * 1.0005);
    EXPECT_NEAR(double(magnitude(scaled, kRate, 2000.0)), 1.0005, 1e-9);
}

TEST_F(MagnusGen, FrequenciesAboveHalfTheRateAndBrokenDesignsAppendNothing)
{
    struct Case
    {
        const char* name;
        int type;
        double freq, gain, bw;
        // Whether a section is expected at all. A negative width is not refused as such: type 0 at
        // 1 kHz still gives a finite design with -1, while types 2 and 5 at 12 kHz give none with
        // -2. Gain 0 rules out the peak but only zeroes the numerator of the scaled band-pass.
        bool appended;
    };
    const Case cases[] = {
        {"above half the rate", 0, 24000.5, 4, 1, false},
        {"half the rate", 0, 24000, 4, 1, true},
        {"band-pass at half the rate", 5, 24000, 1, 1, true},
        {"negative width, finite design", 0, 1000, 4, -1, true},
        {"negative width, collapsed band", 2, 12000, 4, -2, false},
        {"negative width, collapsed band-pass", 5, 12000, 4, -2, false},
        {"peak gain 0", 1, 1000, 0, 1, false},
        {"band-pass of no width", 3, 1000, 4, 0, false},
        {"band-pass gain 0 is silence", 3, 1000, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioFilterDesign& d = run(c.type, c.freq, c.gain, c.bw);
        ASSERT_EQ(d.sections.count(), c.appended ? 1 : 0);
        if (c.appended) {
            EXPECT_TRUE(allFinite(*d.sections[0]));
        }
    }
}
