// The RBJ generator: every type under each reading of "bw" against the cookbook formulas
// transcribed in long double (our own types 9 and 10 from their defining table), and the
// responses that make each type what it is, from H(e^jw) evaluated directly.

#include "FilterTestSupport.h"
#include "IIRReferenceDesign.h"

#include "Audio/Filters/CAudioFilterRBJGen.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// Indexed by Form, so the order has to follow the enumerators. The loops from kOctaves to kGainQ
// also need their values to be consecutive.
const char* const kFormNames[] = {"octaves", "octaves-type2", "q", "gain-q"};

// Sets at most one attribute for the reading of "bw". kOctaves adds none, so it exercises the
// generator's default.
std::vector<std::pair<std::string, std::string>> formAttributes(int type, Form form, bool inverted = false)
{
    std::vector<std::pair<std::string, std::string>> attributes = {{"type", std::to_string(type)}};
    if (form == kOctavesPlain)
        attributes.push_back({"is-type2", "true"});
    if (form == kQ)
        attributes.push_back({"is-q", "true"});
    if (form == kGainQ)
        attributes.push_back({"is-gain-q", "true"});
    if (inverted)
        attributes.push_back({"is-inverted", "true"});
    return attributes;
}

// Loads 11 types in 4 forms, 44 generators, once per loadAll() call; a test must call it before
// run() or single(). Type 6 with Form value 2 is found as "t6f2". The inverted variants carry the
// same names, so one load holds either the plain or the inverted set.
class RBJGen : public FilterMarkupTest
{
protected:
    // Loads one generator per entry of (type, form) as "t<type>f<form>".
    void loadAll(bool inverted = false)
    {
        std::vector<MarkupElement> elements;
        for (int type = 0; type < 11; ++type)
            for (int form = kOctaves; form <= kGainQ; ++form)
                elements.push_back({"audio:fltgen-rbj", name(type, Form(form)), formAttributes(type, Form(form), inverted), {}});
        ASSERT_EQ(load(elements), "");
    }
    static std::string name(int type, Form form) { return "t" + std::to_string(type) + "f" + std::to_string(form); }

    // The sections one generator appends for freq, gain and bw, in a new design that
    // lives as long as the test.
    CAudioFilterDesign& run(int type, Form form, double rate, double freq, double gain, double bw)
    {
        // Each design is allocated separately, so section pointers from earlier runs survive when
        // the vector grows.
        mDesigns.push_back(std::make_unique<CAudioFilterDesign>());
        DesignValues values{{"freq", freq}, {"gain", gain}, {"bw", bw}};
        find<CAudioFilterRBJGen>(name(type, form).c_str())->generate(*mDesigns.back(), values.params(), nullptr, rate);
        return *mDesigns.back();
    }
    // Returns null after a recorded failure when there is not exactly one section, so callers
    // check the pointer with ASSERT_NE before using it.
    const CAudioFilterSection* single(int type, Form form, double rate, double freq, double gain, double bw)
    {
        CAudioFilterDesign& d = run(type, form, rate, freq, gain, bw);
        EXPECT_EQ(d.sections.count(), 1);
        return d.sections.count() == 1 ? d.sections[0] : nullptr;
    }

private:
    std::vector<std::unique_ptr<CAudioFilterDesign>> mDesigns;
};

} // namespace

// Covers 3 rates, 3 parameter sets, 11 types and 4 forms, 396 designs in all. Only coefficients
// are compared and no filter is run, so the same "bw" can serve every form, even where it makes an
// unusual filter: 3.0 is a pole radius above 1 for type 9 under kQ.
TEST_F(RBJGen, EveryTypeAndBandwidthFormMatchesTheCookbook)
{
    loadAll();
    struct Case
    {
        const char* name;
        double freq, gain, bw;
    };
    const Case cases[] = {
        {"1 kHz boost, narrow", 1000.0, 2.0, 0.7},
        {"12 kHz cut, wide", 12000.0, 0.25, 1.5},
        {"40 Hz, strong boost", 40.0, 8.0, 3.0},
    };
    // Half of the lowest rate is 22050 Hz, so the 12 kHz case stays in range at each rate.
    for (double rate : {44100.0, 88200.0, 352800.0}) {
        for (const Case& c : cases) {
            for (int type = 0; type < 11; ++type) {
                for (int form = kOctaves; form <= kGainQ; ++form) {
                    SCOPED_TRACE(std::string(c.name) + ", rate " + std::to_string(int(rate)) + ", type " +
                                 std::to_string(type) + ", " + kFormNames[form]);
                    const CAudioFilterSection* s = single(type, Form(form), rate, c.freq, c.gain, c.bw);
                    ASSERT_NE(s, nullptr);
                    ASSERT_EQ(s->b.count(), 3);
                    ASSERT_EQ(s->a.count(), 2);
                    const Coefficients expected = cookbook(type, Form(form), rate, c.freq, c.gain, c.bw);
                    const double actual[5] = {s->b[0], s->b[1], s->b[2], s->a[0], s->a[1]};
                    for (int i = 0; i < 5; ++i)
                        EXPECT_NEAR(actual[i], double(expected[i]), 1e-12) << "coefficient " << i;
                }
            }
        }
    }
}

// The low shelf has its full gain at 0 Hz and 1 at half the rate; the high shelf is the reverse. A
// gain of 4 is 12.04 dB at its end and 6.02 dB at the shelf frequency, since the root of 4 is 2.
// None of the three points depends on the width, so one "bw" of 0.9 does for all forms.
TEST_F(RBJGen, ShelvesReachTheGainAtOneEndAndItsRootAtTheirFrequency)
{
    loadAll();
    struct Case
    {
        const char* name;
        int type;
        double gain;
    };
    const Case cases[] = {
        {"low shelf boost", 7, 4.0},  {"low shelf cut", 7, 0.25},  {"low shelf, small", 7, 1.5},
        {"high shelf boost", 8, 4.0}, {"high shelf cut", 8, 0.25}, {"high shelf, small", 8, 1.5},
    };
    for (double rate : {44100.0, 88200.0}) {
        for (const Case& c : cases) {
            for (int form = kOctaves; form <= kGainQ; ++form) {
                SCOPED_TRACE(std::string(c.name) + ", rate " + std::to_string(int(rate)) + ", " + kFormNames[form]);
                const double freq = 2000.0;
                const CAudioFilterSection* s = single(c.type, Form(form), rate, freq, c.gain, 0.9);
                ASSERT_NE(s, nullptr);
                const long double low = c.type == 7 ? c.gain : 1.0L;
                const long double high = c.type == 7 ? 1.0L : c.gain;
                // Subtracting decibels compares ratios, so cuts and boosts are held to the same
                // relative accuracy.
                EXPECT_NEAR(double(decibels(magnitude(*s, rate, 0.0L)) - decibels(low)), 0.0, 1e-9);
                EXPECT_NEAR(double(decibels(magnitude(*s, rate, rate / 2.0L)) - decibels(high)), 0.0, 1e-9);
                EXPECT_NEAR(double(decibels(magnitude(*s, rate, freq)) - decibels(std::sqrt((long double)c.gain))), 0.0,
                            1e-9);
            }
        }
    }
}

TEST_F(RBJGen, ResponsesThatDefineTheTypes)
{
    loadAll();
    const double rate = 48000.0;
    // Band-pass with constant skirt: its peak, at "freq", is the quality factor.
    const CAudioFilterSection* bandPass = single(3, kQ, rate, 3000.0, 1.0, 2.0);
    ASSERT_NE(bandPass, nullptr);
    EXPECT_NEAR(double(magnitude(*bandPass, rate, 3000.0L)), 2.0, 1e-12);
    // One percent to either side the response must be lower, which shows that 3 kHz is the top of
    // the peak and not just a point on its slope.
    EXPECT_LT(magnitude(*bandPass, rate, 3030.0L), 2.0L);
    EXPECT_LT(magnitude(*bandPass, rate, 2970.0L), 2.0L);

    // The own all-pass: poles at radius 0.9, unit magnitude everywhere.
    const CAudioFilterSection* allPass = single(9, kQ, rate, 5000.0, 1.0, 0.9);
    ASSERT_NE(allPass, nullptr);
    const double cosw = std::cos(2.0 * 3.141592653589793 * 5000.0 / rate);
    EXPECT_NEAR(allPass->b[0], 0.81, 1e-15);
    EXPECT_NEAR(allPass->b[1], -1.8 * cosw, 1e-15);
    EXPECT_NEAR(allPass->b[2], 1.0, 1e-15);
    EXPECT_NEAR(allPass->a[0], -1.8 * cosw, 1e-15);
    EXPECT_NEAR(allPass->a[1], 0.81, 1e-15);
    for (double f : {0.0, 100.0, 5000.0, 11000.0, 23999.0})
        EXPECT_NEAR(double(magnitude(*allPass, rate, f)), 1.0, 1e-12) << f;

    // Without the w / sin w correction the octave form is narrower at high frequencies.
    const CAudioFilterSection* corrected = single(2, kOctaves, rate, 12000.0, 1.0, 1.0);
    const CAudioFilterSection* plain = single(2, kOctavesPlain, rate, 12000.0, 1.0, 1.0);
    ASSERT_NE(corrected, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_LT(plain->b[0], corrected->b[0]) << "b0 = alpha / (1 + alpha)";
}

// With b0 at 1 and the other b values equal to the a values, numerator and denominator cancel. The
// comparisons are exact because even a last-bit difference would leave a filter that is not quite
// the identity.
TEST_F(RBJGen, UnityGainPeakAndShelvesAreTheIdentityBitForBit)
{
    loadAll();
    for (int type : {6, 7, 8}) {
        for (int form = kOctaves; form <= kGainQ; ++form) {
            SCOPED_TRACE(std::to_string(type) + ", " + kFormNames[form]);
            const CAudioFilterSection* s = single(type, Form(form), 48000.0, 3000.0, 1.0, 0.8);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->b[0], 1.0);
            EXPECT_EQ(s->b[1], s->a[0]);
            EXPECT_EQ(s->b[2], s->a[1]);
        }
    }
}

TEST_F(RBJGen, InvertedNegatesTheNumeratorOfLowAndHighPassOnly)
{
    loadAll(false);
    // Filled completely before the second loadAll(), because that load reuses the names and find()
    // must then return the inverted generators. All types append to this one design, so the
    // section index equals the type as long as each appends exactly one; the count of 11 is
    // asserted before indexing.
    CAudioFilterDesign plain;
    for (int type = 0; type < 11; ++type) {
        DesignValues values{{"freq", 2500.0}, {"gain", 2.0}, {"bw", 0.7}};
        find<CAudioFilterRBJGen>(name(type, kQ).c_str())->generate(plain, values.params(), nullptr, 48000.0);
    }
    loadAll(true);
    CAudioFilterDesign inverted;
    for (int type = 0; type < 11; ++type) {
        DesignValues values{{"freq", 2500.0}, {"gain", 2.0}, {"bw", 0.7}};
        find<CAudioFilterRBJGen>(name(type, kQ).c_str())->generate(inverted, values.params(), nullptr, 48000.0);
    }
    ASSERT_EQ(plain.sections.count(), 11);
    ASSERT_EQ(inverted.sections.count(), 11);
    for (int type = 0; type < 11; ++type) {
        SCOPED_TRACE(type);
        // Only types 0 and 1 change sign. Multiplying by 1 or -1 is exact in floating point, so
        // EXPECT_EQ is enough.
        const double sign = type <= 1 ? -1.0 : 1.0;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(inverted.sections[type]->b[i], sign * plain.sections[type]->b[i]);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(inverted.sections[type]->a[i], plain.sections[type]->a[i]);
    }
}

TEST_F(RBJGen, FrequenciesAboveHalfTheRateAndBrokenDesignsAppendNothing)
{
    loadAll();
    struct Case
    {
        const char* name;
        int type;
        Form form;
        double freq, gain, bw;
        bool appended;
    };
    // A zero quality factor or peaking gain ends up as a divisor in the cookbook formulas, so
    // nothing is appended. A low shelf of gain 0 differs: the gain is a factor of its whole
    // numerator, while a0 becomes 1 - cos w, above zero at 1 kHz, so the result is finite and
    // silent.
    const Case cases[] = {
        {"30 kHz at 48 kHz", 0, kQ, 30000.0, 1.0, 0.7, false},
        {"just above half the rate", 6, kQ, 24000.001, 2.0, 0.7, false},
        {"half the rate, quality factor", 0, kQ, 24000.0, 1.0, 0.7, true},
        {"half the rate, uncorrected octaves", 6, kOctavesPlain, 24000.0, 2.0, 1.0, true},
        // The corrected octave form divides by sin w, which vanishes at half the rate.
        {"half the rate, corrected octaves", 0, kOctaves, 24000.0, 1.0, 1.0, false},
        {"peaking gain 0", 6, kQ, 1000.0, 0.0, 0.7, false},
        {"quality factor 0", 2, kQ, 1000.0, 1.0, 0.0, false},
        {"gain as quality factor 0", 4, kGainQ, 1000.0, 0.0, 1.0, false},
        {"all-pass radius 0", 9, kQ, 1000.0, 1.0, 0.0, false},
        {"shelf gain 0 is silence", 7, kQ, 1000.0, 0.0, 0.7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioFilterDesign& d = run(c.type, c.form, 48000.0, c.freq, c.gain, c.bw);
        ASSERT_EQ(d.sections.count(), c.appended ? 1 : 0);
        if (c.appended) {
            EXPECT_TRUE(allFinite(*d.sections[0]));
        }
    }
}
