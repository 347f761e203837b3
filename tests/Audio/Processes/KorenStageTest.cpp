#include "Audio/Processes/KorenStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <random>
#include <vector>

using zek::CKorenSettings;
using zek::CKorenStage;

namespace {

CKorenSettings levelDependent()
{
    CKorenSettings s;
    s.mode = 1;
    return s;
}

// Koren's forward relation in long double: the plate current at plate voltage vp and grid
// voltage vg. ln(1 + exp(u)) is taken as u + log1p(exp(-u)) above 0 so that it stays finite.
long double plateCurrent(const CKorenSettings& k, long double vp, long double vg)
{
    const long double u = (long double)k.kP * (1.0L / k.mu + vg / std::sqrt((long double)k.kVB + vp * vp));
    const long double softplus = u > 0 ? u + std::log1p(std::exp(-u)) : std::log1p(std::exp(u));
    const long double e1 = vp / k.kP * softplus;
    return std::pow(e1, (long double)k.x) / k.kG1;
}

// The stage's plate voltage and current for a pair, as its comment states them.
struct Operating
{
    long double a, vp, current;
};
Operating operatingFor(const CKorenSettings& k, double s, double q)
{
    long double a = std::sqrt((long double)q * q + (long double)s * s) + 1e-20L;
    if (k.mode != 0)
        a = std::max(a, 1.0L);
    const long double vscale = (long double)k.mu * k.Vgain * k.voltage;
    const long double iscale = 0.00045L * k.current * ((long double)k.Imax - k.Imin);
    long double vp = s * vscale / a + k.Vbias;
    long double current = q * iscale / a + ((long double)k.Imin + k.Imax) * 0.0005L;
    if (!(vp > CKorenStage::kMinPlateVoltage))
        vp = CKorenStage::kMinPlateVoltage;
    if (!(current > 0))
        current = CKorenStage::kMinPlateCurrent;
    return {a, vp, current};
}

} // namespace

// The values hand-computed from the model with every value at its default, in both modes;
// they hold on a stage's first update and after mu was something else.
TEST(KorenStage, KnownValuesAtTheDefaults)
{
    struct Case { const char* name; bool levelDependent; double s, q, expected; };
    const Case cases[] = {
        {"Omni (0.5, 0)",       false, 0.5,  0.0, 0.269079},
        {"Omni (-0.5, 0)",      false, -0.5, 0.0, -0.265608},
        {"Omni (0, 0.5)",       false, 0.0,  0.5, -0.279210},
        {"Omni (0.3, 0.4)",     false, 0.3,  0.4, -0.0674801},
        {"Lvl.dep (0.5, 0)",    true,  0.5,  0.0, 0.268049},
        {"Lvl.dep (0.3, 0.4)",  true,  0.3,  0.4, -0.0713362},
    };
    struct History { const char* name; double earlierMu; };
    const History histories[] = {{"first update", 0.0}, {"after mu 100", 100.0}, {"after mu 1", 1.0}};
    for (const History& h : histories) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(h.name) + ", " + c.name);
            CKorenStage stage;
            if (h.earlierMu > 0.0) {
                CKorenSettings earlier = c.levelDependent ? levelDependent() : CKorenSettings{};
                earlier.mu = h.earlierMu;
                stage.update(earlier);
            }
            stage.update(c.levelDependent ? levelDependent() : CKorenSettings{});
            EXPECT_NEAR(stage.processSample(c.s, c.q), c.expected, 5e-7);
        }
    }
}

TEST(KorenStage, RestPointAtTheDefaults)
{
    CKorenStage stage;
    stage.update(CKorenSettings{});
    EXPECT_DOUBLE_EQ(stage.restCurrent(), 0.003);
    EXPECT_NEAR(stage.restE(), 1.74043, 5e-6);
    EXPECT_NEAR(stage.restGridVoltage(), -1.42863, 5e-6);
    EXPECT_DOUBLE_EQ(stage.voltageScale(), 29.25);
    EXPECT_DOUBLE_EQ(stage.currentScale(), 0.001125);
    EXPECT_DOUBLE_EQ(stage.outputScale(), -1.0);
}

// The rest pair (0, 0) gives exactly 0 whatever the values, also where the plate voltage
// floor or the overflow-safe logarithm is involved in the rest point itself.
TEST(KorenStage, RestPairGivesExactlyZero)
{
    struct Case { const char* name; CKorenSettings k; };
    const Case cases[] = {
        {"defaults",                            {}},
        {"defaults, level-dependent",           {.mode = 1}},
        {"mu 1, kP 10",                         {.mu = 1, .kG1 = 100, .kP = 10, .Imax = 1, .Vbias = 250}},
        {"largest rest exponent of the ranges",
         {.mu = 150, .x = 1, .kG1 = 2000, .kP = 1000, .Imin = 5, .Imax = 30, .Vbias = 50}},
        {"beyond the ranges: exp overflows",
         {.mu = 150, .x = 1, .kG1 = 2000, .kP = 1000, .Imin = 5, .Imax = 30, .Vbias = 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CKorenSettings& k = c.k;
        CKorenStage stage;
        stage.update(k);
        ASSERT_TRUE(std::isfinite(stage.restGridVoltage()));
        EXPECT_EQ(stage.processSample(0.0, 0.0), 0.0);
    }
}

// Independent check: the grid voltage the output stands for, fed with the plate voltage
// through Koren's forward relation in long double, gives back the plate current.
TEST(KorenStage, OutputSatisfiesTheForwardRelation)
{
    std::mt19937_64 random(20240611);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    long double worst = 0;
    for (int set = 0; set < 200; ++set) {
        CKorenSettings k;
        k.mu = uniform(1, 150);
        k.x = uniform(1, 3);
        k.kG1 = uniform(100, 2000);
        k.kP = uniform(10, 1000);
        k.kVB = uniform(10, 2000);
        k.Imin = uniform(0, 5);
        k.Imax = uniform(1, 30);
        k.Vbias = uniform(50, 250);
        k.Vgain = uniform(1, 5);
        k.mult = std::pow(10.0, uniform(-6, 6) / 20);
        k.mode = set % 2;
        k.voltage = std::pow(10.0, uniform(-12, 0) / 20);
        k.current = std::pow(10.0, uniform(-12, 0) / 20);
        CKorenStage stage;
        stage.update(k);

        const long double restCurrent = plateCurrent(k, k.Vbias, stage.restGridVoltage());
        const long double i0 = ((long double)k.Imin + k.Imax) * 0.0005L;
        ASSERT_NEAR(double(restCurrent / i0 - 1), 0.0, 1e-12) << "rest point of set " << set;

        for (int n = 0; n < 50; ++n) {
            const double s = uniform(-1.5, 1.5);
            const double q = uniform(-1.5, 1.5);
            const double out = stage.processSample(s, q);
            ASSERT_TRUE(std::isfinite(out));
            const Operating op = operatingFor(k, s, q);
            const long double vg = stage.restGridVoltage() + out / (op.a * stage.outputScale());
            const long double error = std::fabs(plateCurrent(k, op.vp, vg) / op.current - 1);
            worst = std::max(worst, error);
            ASSERT_LT(double(error), 1e-12) << "set " << set << " s " << s << " q " << q;
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", double(worst));
    RecordProperty("worstRelativeCurrentError", text);
}

// Past the floors the stage still solves the model, at the floor: a quadrature swing
// that drives the plate current to zero or below runs at 1e-10 A, a plate voltage at or
// below zero at 1e-10 V. Current swings that large lie outside the product's ranges
// (current scale 10); plate voltages below zero inside them (Vscale 750 against Vbias 50).
TEST(KorenStage, FloorsKeepTheModel)
{
    struct Case
    {
        const char* name;
        CKorenSettings k;
        double s, q;
        bool currentFloored, voltageFloored;
        double tolerance;
    };
    const CKorenSettings wideCurrent{.current = 10};
    const CKorenSettings wideVoltage{.mu = 150, .Vbias = 50, .Vgain = 5, .voltage = 1};
    const CKorenSettings wideBoth{.mu = 150, .Vbias = 50, .Vgain = 5, .voltage = 1, .current = 10};
    const double tinyS = -49.9 / 750;  // Vp about 0.1 V: exp(E kP / Vp) overflows
    const Case cases[] = {
        // At the current floor exp(z) - 1 is taken at z of about 2e-6, where it keeps only
        // some 11 digits.
        {"current driven below 0", wideCurrent, 0.0,   -1.0,                          true,  false, 1e-9},
        {"plate voltage below 0",  wideVoltage, -1.0,  0.0,                           false, true,  1e-12},
        {"plate voltage tiny",     wideVoltage, tinyS, std::sqrt(1 - tinyS * tinyS),  false, false, 1e-12},
        {"both",                   wideBoth,    -0.8,  -0.6,                          true,  true,  1e-9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CKorenSettings& k = c.k;
        CKorenStage stage;
        stage.update(k);
        const double out = stage.processSample(c.s, c.q);
        ASSERT_TRUE(std::isfinite(out));
        const Operating op = operatingFor(k, c.s, c.q);
        EXPECT_EQ(op.current == CKorenStage::kMinPlateCurrent, c.currentFloored);
        EXPECT_EQ(op.vp == CKorenStage::kMinPlateVoltage, c.voltageFloored);
        const long double vg = stage.restGridVoltage() + out / (op.a * stage.outputScale());
        EXPECT_NEAR(double(plateCurrent(k, op.vp, vg) / op.current - 1), 0.0, c.tolerance);
    }
}

// The corners of the product's ranges, both modes, s = +-1 with q = 0 and +-1: every
// output is finite. The largest |out| / A is recorded (the envelope A scales the output).
TEST(KorenStage, RangeCornersStayFinite)
{
    struct Range { double lo, hi; };
    const double dB = std::log(10.0) / 20;
    const Range ranges[] = {
        {1, 150},                               // mu
        {1, 3},                                 // x
        {100, 2000},                            // kG1
        {10, 1000},                             // kP
        {10, 2000},                             // kVB
        {0, 5},                                 // Imin
        {1, 30},                                // Imax
        {50, 250},                              // Vbias
        {1, 5},                                 // Vgain
        {std::exp(-6 * dB), std::exp(6 * dB)},  // mult
        {0, 1},                                 // mode
        {std::exp(-12 * dB), 1},                // voltage
        {std::exp(-12 * dB), 1},                // current
    };
    const double pairs[][2] = {{1, 0}, {-1, 0}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    double largest = 0;
    for (uint32_t corner = 0; corner < (1u << 13); ++corner) {
        double v[13];
        for (int i = 0; i < 13; ++i)
            v[i] = (corner >> i) & 1 ? ranges[i].hi : ranges[i].lo;
        const CKorenSettings k{v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                               v[7], v[8], v[9], int32_t(v[10]), v[11], v[12]};
        CKorenStage stage;
        stage.update(k);
        for (const auto& p : pairs) {
            const double out = stage.processSample(p[0], p[1]);
            ASSERT_TRUE(std::isfinite(out)) << "corner " << corner << " s " << p[0] << " q " << p[1];
            largest = std::max(largest, std::fabs(out) / std::hypot(p[0], p[1]));
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", largest);
    RecordProperty("largestOutOverEnvelope", text);
    std::printf("largest |out| / A at the range corners: %.6g\n", largest);
}
