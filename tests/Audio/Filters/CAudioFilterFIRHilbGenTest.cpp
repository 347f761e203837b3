// The Blackman-windowed Hilbert transformer generator: its taps against the window
// formula with every cosine evaluated directly in long double, the response of the
// product's quadrature filter computed from its taps, and the lengths it designs nothing
// from.

#include "FIRReferenceDesign.h"
#include "FilterTestSupport.h"

#include "Audio/Filters/CAudioFilterFIRHilbGen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace zek;
using namespace zek::test;

namespace {

// The kernel's response is -j times this real amplitude, once the delay of the centre tap
// is taken out.
long double amplitude(const CArray<double>& taps, long double rate, long double freq)
{
    const int halfLength = taps.count() / 2;
    long double sum = 0.0L;
    // Steps of 2 skip the even distances, whose taps are zero like the centre tap. An odd tap and
    // its mirror image have opposite signs, so the pair adds up to twice the sine term. The sum is
    // the response only for taps that keep both rules, which the first test below checks.
    for (int n = 1; n <= halfLength; n += 2)
        sum += 2.0L * taps[halfLength + n] * std::sin(2.0L * kPiL * freq / rate * n);
    return sum;
}

// The product's quadrature filter: 50.023 ms at the base rate.
constexpr double kQuadratureLength = 0.050023;

class FIRHilbertGen : public OneGeneratorTest<CAudioFilterFIRHilbGen>
{
protected:
    FIRHilbertGen() : OneGeneratorTest("audio:fltgen-firhilb") {}

    CAudioFilterDesign& design(double rate, double length)
    {
        DesignValues values{{"length", length}};
        return generate(values, rate);
    }
};

} // namespace

TEST_F(FIRHilbertGen, TapsAreTheWindowedOddTermsAntisymmetric)
{
    struct Case
    {
        const char* name;
        double rate;
        double length;
        int taps;
    };
    // The tap count is twice the half length plus one, the half length being the whole part of
    // half the sample count: 44100 x 0.050023 = 2206.01 samples, half of it 1103.007, so 1103 and
    // 2207 taps. At 6 ms the 6 samples give half length 3, which puts the last tap right on the
    // window's end.
    const Case cases[] = {
        {"7 ms at 1 kHz", 1000.0, 0.007, 7},
        {"the quadrature filter at 44.1 kHz", 44100.0, kQuadratureLength, 2207},
        {"the quadrature filter at 384 kHz", 384000.0, kQuadratureLength, 19209},
        {"6 ms at 1 kHz: the outermost taps on the window's zeros", 1000.0, 0.006, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioFilterDesign& d = design(c.rate, c.length);
        ASSERT_EQ(d.sections.count(), 1);
        const CAudioFilterSection& s = *d.sections[0];
        EXPECT_EQ(s.ops, nullptr);
        EXPECT_EQ(s.a.count(), 0);
        ASSERT_EQ(s.b.count(), c.taps);
        const int halfLength = c.taps / 2;
        EXPECT_EQ(d.latency, halfLength);
        EXPECT_EQ(s.b[halfLength], 0.0);
        // The reference window spans the unrounded length, 2206.01 samples in the second case, not
        // the 2207 taps.
        const long double windowLength = (long double)c.rate * c.length;
        for (int n = 1; n <= halfLength; ++n) {
            const double after = s.b[halfLength + n];
            // Exact comparison is enough at the even distances too, since -0.0 equals 0.0.
            ASSERT_EQ(s.b[halfLength - n], -after) << "antisymmetric at " << n;
            if (n % 2 == 0) {
                ASSERT_EQ(after, 0.0) << "even distance " << n;
            } else {
                ASSERT_NEAR(after, double(hilbertTap(windowLength, n)), 1e-12) << "odd distance " << n;
            }
        }
    }
    // (-x, 0, -y, 0, y, 0, x)
    const CArray<double>& seven = design(1000.0, 0.007).sections[0]->b;
    // Index 4 is distance 1: 2 / pi x (0.42 + 0.5 cos(2 pi / 7) + 0.08 cos(4 pi / 7)) = 0.63662 x
    // 0.71394 = 0.45451. Index 6 is distance 3, where the window has fallen to 0.0194.
    EXPECT_NEAR(seven[4], 0.4545104, 5e-8);
    EXPECT_NEAR(seven[6], 0.0041157, 5e-8);
}

TEST_F(FIRHilbertGen, QuadratureFilterIsFlatBetweenItsBandEdges)
{
    const double rate = 44100.0;
    CAudioFilterDesign& d = design(rate, kQuadratureLength);
    ASSERT_EQ(d.sections.count(), 1);
    const CArray<double>& taps = d.sections[0]->b;
    ASSERT_EQ(taps.count(), 2207);

    // The low edge stands for the high one as well: with odd distances alone, sin(pi n - x) = sin
    // x, so the amplitude at f equals that at half the rate less f.
    EXPECT_NEAR(double(decibels(amplitude(taps, rate, 20.0L))), -2.89, 0.005);
    EXPECT_NEAR(double(decibels(amplitude(taps, rate, 30.0L))), -0.90, 0.005);
    double worst = 0.0;
    int notPositive = 0;
    for (double f = 50.0; f <= rate / 2.0 - 50.0; f += 5.0) {
        const long double a = amplitude(taps, rate, f);
        // A zero or negative amplitude has no usable logarithm, and std::max(worst, NaN) returns
        // worst, which would hide the failure. Such points are counted apart instead.
        if (a <= 0.0L) {
            ++notPositive;
            continue;
        }
        worst = std::max(worst, double(std::fabs(decibels(a))));
    }
    EXPECT_EQ(notPositive, 0) << "the phase is -90 degrees throughout";
    EXPECT_LE(worst, 0.02);
}

TEST_F(FIRHilbertGen, LengthsItCannotDesignFromAppendNothing)
{
    struct Case
    {
        const char* name;
        double rate;
        double length;
        bool missing; // "length" left out
        int taps;     // 0: nothing appended
    };
    // At 1024 Hz a "length" of 64 s is 65536 samples: half length 32768.
    const Case cases[] = {
        {"7 ms at 1 kHz", 1000.0, 0.007, false, 7},
        {"without length", 1000.0, 0.007, true, 0},
        {"1 ms: one zero tap", 1000.0, 0.001, false, 1},
        {"length 0", 1000.0, 0.0, false, 0},
        {"negative length", 1000.0, -0.007, false, 0},
        {"infinite length", 1000.0, HUGE_VAL, false, 0},
        {"length NaN", 1000.0, std::nan(""), false, 0},
        {"negative rate", -1000.0, 0.007, false, 0},
        {"the declared range: 500 ms at 384 kHz", 384000.0, 0.5, false, 0},
        {"half length at the cap", 1024.0, 64.0, false, 65537},
        {"half length at the cap, half a sample over", 1024.0, 64.0 + 1.0 / 1024.0, false, 65537},
        {"half length one above the cap", 1024.0, 64.0 + 2.0 / 1024.0, false, 0},
    };
    // The table's last three rows are built around this cap; a new cap needs new lengths there. At
    // 1024 Hz one sample is 1/1024 s, exact in binary, so those rows hit the limit without
    // rounding.
    static_assert(CAudioFilterGen::kMaxFIRHalfLength == 32768);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesignValues values;
        if (!c.missing)
            values.set("length", c.length);
        CAudioFilterDesign d;
        const CAudioFilterSection* kernel = generateAfterOneSection(*gen, values.params(), c.rate, d);
        if (c.taps == 0) {
            EXPECT_EQ(kernel, nullptr);
            continue;
        }
        ASSERT_NE(kernel, nullptr);
        ASSERT_EQ(kernel->b.count(), c.taps);
        EXPECT_EQ(kernel->b[c.taps / 2], 0.0) << "centre tap";
    }
}
