// The Kaiser-windowed sinc low-pass generator: its taps against the design formula
// evaluated in long double with I0 summed from its power series, the responses of the
// resampler kernels computed from the taps, and the values it designs nothing from.

#include "FIRReferenceDesign.h"
#include "FilterTestSupport.h"

#include "Audio/Filters/CAudioFilterFIRLPGen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// The real amplitude of a symmetric kernel at a fraction of its rate: its response with
// the delay of the centre tap taken out.
long double amplitude(const CArray<double>& taps, long double fraction)
{
    const int halfLength = taps.count() / 2;
    long double sum = taps[halfLength];
    for (int n = 1; n <= halfLength; ++n)
        sum += 2.0L * taps[halfLength + n] * std::cos(2.0L * kPiL * fraction * n);
    return sum;
}

// The product's resampler kernels, all designed at 44.1 kHz.
struct ResamplerKernel
{
    const char* name;
    double length; // seconds
    double freq;
    double beta;
    int taps;
};
const ResamplerKernel kSteepUp = {"steep up", 0.015, 11025.0, 18.0, 661};
const ResamplerKernel kSteepDown = {"steep down", 0.024, 10980.0, 18.0, 1063};
const ResamplerKernel kSoft = {"soft", 0.0016, 12000.0, 18.4, 65};

class FIRLowPassGen : public OneGeneratorTest<CAudioFilterFIRLPGen>
{
protected:
    FIRLowPassGen() : OneGeneratorTest("audio:fltgen-firlp") {}

    CAudioFilterDesign& design(double rate, double length, double freq, double beta)
    {
        DesignValues values{{"length", length}, {"freq", freq}, {"beta", beta}};
        return generate(values, rate);
    }
    CAudioFilterDesign& design(const ResamplerKernel& kernel)
    {
        return design(44100.0, kernel.length, kernel.freq, kernel.beta);
    }
};

} // namespace

TEST_F(FIRLowPassGen, TapsFollowTheKaiserSincFormula)
{
    // The polynomial I0 is good to about 5e-7 relative, so a window value, a ratio of two
    // of them, to about 1e-6. Over the resampler kernels' windows the errors of the two
    // largely cancel: their taps stay within 1e-9 of the exact design.
    struct Case
    {
        const char* name;
        double rate;
        double length;
        double freq;
        double beta;
        double referenceBeta; // the beta the design must act as
        int taps;
        double relative; // tolerance relative to the reference tap, besides 1e-9
    };
    const Case cases[] = {
        {kSteepUp.name, 44100.0, kSteepUp.length, kSteepUp.freq, kSteepUp.beta, kSteepUp.beta, kSteepUp.taps, 0.0},
        {kSteepDown.name, 44100.0, kSteepDown.length, kSteepDown.freq, kSteepDown.beta, kSteepDown.beta,
         kSteepDown.taps, 0.0},
        {kSoft.name, 44100.0, kSoft.length, kSoft.freq, kSoft.beta, kSoft.beta, kSoft.taps, 0.0},
        {"five taps at 48 kHz", 48000.0, 0.0001, 12000.0, 8.0, 8.0, 5, 1e-6},
        {"beta 400 acts as 350", 1000.0, 0.02, 100.0, 400.0, 350.0, 51, 1e-6},
        {"beta 0.5 acts as 1", 1000.0, 0.02, 100.0, 0.5, 1.0, 51, 1e-6},
        {"beta 100 at the top of the product's range", 44100.0, 0.015, 11025.0, 100.0, 100.0, 661, 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioFilterDesign& d = design(c.rate, c.length, c.freq, c.beta);
        ASSERT_EQ(d.sections.count(), 1);
        const CAudioFilterSection& s = *d.sections[0];
        EXPECT_EQ(s.ops, nullptr);
        EXPECT_EQ(s.a.count(), 0);
        ASSERT_EQ(s.b.count(), c.taps);
        EXPECT_EQ(d.latency, c.taps / 2);
        const std::vector<long double> reference = kaiserLowPassTaps(c.rate, c.length, c.freq, c.referenceBeta);
        ASSERT_EQ(reference.size(), size_t(c.taps));
        for (int i = 0; i < c.taps; ++i) {
            const long double expected = reference[size_t(i)];
            ASSERT_NEAR(s.b[i], double(expected), 1e-9 + c.relative * double(std::fabs(expected))) << "tap " << i;
        }
    }
    EXPECT_DOUBLE_EQ(design(48000.0, 0.0001, 12000.0, 8.0).sections[0]->b[2], 0.5) << "centre tap w / pi";
}

TEST_F(FIRLowPassGen, ResamplerKernelsPassAndStopTheirBands)
{
    struct Case
    {
        ResamplerKernel kernel;
        double passEdge;   // fraction of the rate up to which the gain stays within passRipple
        double passRipple; // dB
        double stopEdge;   // fraction of the rate from which the gain stays at or below -140 dB
    };
    const Case cases[] = {
        // The ripple's last trough below 0.24, near 0.2394, is 2.03e-8 dB deep in the exact
        // design too.
        {kSteepUp, 0.24, 2.05e-8, 0.2585},
        {kSteepDown, -1.0, 0.0, 0.2543}, // no pass band figure
        {kSoft, -1.0, 0.0, 0.3598},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kernel.name);
        CAudioFilterDesign& d = design(c.kernel);
        ASSERT_EQ(d.sections.count(), 1);
        const CArray<double>& taps = d.sections[0]->b;
        ASSERT_EQ(taps.count(), c.kernel.taps);

        long double sum = 0.0L;
        for (double tap : taps)
            sum += tap;
        EXPECT_NEAR(double(sum), 1.0, 1e-9) << "DC gain";

        // Sixteen points per lobe width (the rate over the tap count).
        const long double step = 1.0L / (16.0L * taps.count());
        if (c.passEdge > 0.0) {
            double worstPass = 0.0;
            for (long double f = 0.0L; f <= c.passEdge; f += step)
                worstPass = std::max(worstPass, double(std::fabs(decibels(std::fabs(amplitude(taps, f))))));
            EXPECT_LE(worstPass, c.passRipple) << "pass band";
        }
        double worstStop = -1000.0;
        for (long double f = c.stopEdge; f <= 0.5L; f += step)
            worstStop = std::max(worstStop, double(decibels(std::fabs(amplitude(taps, f)))));
        EXPECT_LE(worstStop, -140.0) << "stop band";
    }
    // The steep up kernel's band edge begins just above 0.24 of the rate: -5.890e-4 dB at
    // 0.243 in the exact design.
    const CArray<double>& steepUp = design(kSteepUp).sections[0]->b;
    EXPECT_NEAR(double(decibels(amplitude(steepUp, 0.243L))), -5.890e-4, 0.001e-4);
}

TEST_F(FIRLowPassGen, ValuesItCannotDesignFromAppendNothing)
{
    constexpr double inf = HUGE_VAL;
    const double nan = std::nan("");
    struct Case
    {
        const char* name;
        double rate;
        double length;
        double freq;
        double beta;
        const char* missing; // a value left out, or null
        int taps;            // 0: nothing appended
    };
    // 48 kHz, 0.1 ms, 12 kHz: five taps. At 1024 Hz with "freq" a quarter of the rate the
    // half length is 512 times "length".
    const Case cases[] = {
        {"all three values", 48000.0, 0.0001, 12000.0, 8.0, nullptr, 5},
        {"without beta", 48000.0, 0.0001, 12000.0, 8.0, "beta", 0},
        {"without freq", 48000.0, 0.0001, 12000.0, 8.0, "freq", 0},
        {"without length", 48000.0, 0.0001, 12000.0, 8.0, "length", 0},
        {"length 0", 48000.0, 0.0, 12000.0, 8.0, nullptr, 0},
        {"negative length", 48000.0, -0.0001, 12000.0, 8.0, nullptr, 0},
        {"infinite length", 48000.0, inf, 12000.0, 8.0, nullptr, 0},
        {"length NaN", 48000.0, nan, 12000.0, 8.0, nullptr, 0},
        {"freq 0", 48000.0, 0.0001, 0.0, 8.0, nullptr, 0},
        {"negative freq", 48000.0, 0.0001, -12000.0, 8.0, nullptr, 0},
        {"infinite freq", 48000.0, 0.0001, inf, 8.0, nullptr, 0},
        {"freq NaN", 48000.0, 0.0001, nan, 8.0, nullptr, 0},
        {"beta NaN", 48000.0, 0.0001, 12000.0, nan, nullptr, 0},
        {"infinite beta acts as 350", 48000.0, 0.0001, 12000.0, inf, nullptr, 5},
        {"rate 0", 0.0, 0.0001, 12000.0, 8.0, nullptr, 0},
        {"the largest ranges: 500 ms at 20 Hz", 44100.0, 0.5, 20.0, 8.0, nullptr, 0},
        {"a freq so low the half length overflows", 44100.0, 0.5, 1e-320, 8.0, nullptr, 0},
        {"half length at the cap", 1024.0, 64.0, 256.0, 8.0, nullptr, 65537},
        {"half length one above the cap", 1024.0, 64.001953125, 256.0, 8.0, nullptr, 0},
        {"half length 0: the one tap w / pi", 48000.0, 0.00001, 12000.0, 8.0, nullptr, 1},
    };
    static_assert(CAudioFilterGen::kMaxFIRHalfLength == 32768);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesignValues values;
        for (auto [name, value] :
             {std::pair{"length", c.length}, std::pair{"freq", c.freq}, std::pair{"beta", c.beta}}) {
            if (!c.missing || std::string(c.missing) != name)
                values.set(name, value);
        }
        CAudioFilterDesign d;
        const CAudioFilterSection* kernel = generateAfterOneSection(*gen, values.params(), c.rate, d);
        if (c.taps == 0) {
            EXPECT_EQ(kernel, nullptr);
            continue;
        }
        ASSERT_NE(kernel, nullptr);
        const CArray<double>& taps = kernel->b;
        ASSERT_EQ(taps.count(), c.taps);
        const long double w = 2.0L * kPiL * c.freq / c.rate;
        EXPECT_NEAR(taps[c.taps / 2], double(w / kPiL), 1e-15) << "centre tap";
    }
}

TEST(KaiserI0, StaysWithinItsPublishedErrorOfTheSeries)
{
    // Below 3.75 the polynomial is good to 1.6e-7 relative; from 3.75 on,
    // sqrt(x) exp(-x) I0(x) is good to 1.9e-7, which is at most 4.8e-7 relative to I0.
    double worstSmall = 0.0;
    double worstLarge = 0.0;
    for (int i = 0; i <= 40000; ++i) {
        const double x = i * 0.01;
        const long double exact = exactI0(x);
        const double error = double(std::fabs(CAudioFilterFIRLPGen::kaiserI0(x) / exact - 1.0L));
        double& worst = x < 3.75 ? worstSmall : worstLarge;
        worst = std::max(worst, error);
        if (i % 1000 == 0) {
            EXPECT_EQ(CAudioFilterFIRLPGen::kaiserI0(-x), CAudioFilterFIRLPGen::kaiserI0(x)) << "even, at " << x;
        }
    }
    EXPECT_LE(worstSmall, 1.6e-7);
    EXPECT_LE(worstLarge, 4.8e-7);
    EXPECT_EQ(CAudioFilterFIRLPGen::kaiserI0(0.0), 1.0);
}
