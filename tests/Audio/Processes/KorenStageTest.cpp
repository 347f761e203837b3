#include "Audio/Processes/KorenStage.h"
#include "Audio/Processes/KorenKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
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

// The stage's plate voltage and current for a pair, as its comment states them; a plate
// voltage at or below zero has no solution (the stage gives 0 there).
struct Operating
{
    long double a, vp, current;
    bool solvable;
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
    const bool solvable = vp > 0;
    if (!(vp > CKorenStage::kMinPlateVoltage))
        vp = CKorenStage::kMinPlateVoltage;
    if (!(current > 0))
        current = CKorenStage::kMinPlateCurrent;
    return {a, vp, current, solvable};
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
            if (!op.solvable) {
                ASSERT_EQ(out, 0.0) << "set " << set << " s " << s << " q " << q;
                continue;
            }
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
// that drives the plate current to zero or below runs at 1e-10 A. A plate voltage at or
// below zero has no solution: the sample gives 0, as at rest. Current swings that large
// lie outside the product's ranges (current scale 10); plate voltages below zero inside
// them (Vscale 750 against Vbias 50).
TEST(KorenStage, FloorsKeepTheModel)
{
    struct Case
    {
        const char* name;
        CKorenSettings k;
        double s, q;
        bool currentFloored, solvable;
        double tolerance;
    };
    const CKorenSettings wideCurrent{.current = 10};
    const CKorenSettings wideVoltage{.mu = 150, .Vbias = 50, .Vgain = 5, .voltage = 1};
    const CKorenSettings wideBoth{.mu = 150, .Vbias = 50, .Vgain = 5, .voltage = 1, .current = 10};
    const double tinyS = -49.9 / 750;  // Vp about 0.1 V: exp(E kP / Vp) overflows
    const Case cases[] = {
        // At the current floor exp(z) - 1 is taken at z of about 2e-6, where it keeps only
        // some 11 digits.
        {"current driven below 0", wideCurrent, 0.0,   -1.0,                          true,  true,  1e-9},
        {"plate voltage below 0",  wideVoltage, -1.0,  0.0,                           false, false, 0},
        {"plate voltage tiny",     wideVoltage, tinyS, std::sqrt(1 - tinyS * tinyS),  false, true,  1e-12},
        {"both",                   wideBoth,    -0.8,  -0.6,                          true,  false, 0},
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
        ASSERT_EQ(op.solvable, c.solvable);
        if (!c.solvable) {
            EXPECT_EQ(out, 0.0);
            continue;
        }
        const long double vg = stage.restGridVoltage() + out / (op.a * stage.outputScale());
        EXPECT_NEAR(double(plateCurrent(k, op.vp, vg) / op.current - 1), 0.0, c.tolerance);
    }
}

// ---- the passes and the vector path --------------------------------------------------------

namespace {

// The per-sample formula as the stage computed it one sample at a time before it ran in
// passes (every plate voltage not above 1e-10 V floored there), with the rest point it
// computed: where the plate voltage has a solution the stage must give these bits.
class CSampleBySample
{
public:
    explicit CSampleBySample(const CKorenSettings& k)
        : k(k), invMu(1.0 / k.mu), invX(1.0 / k.x), invKP(1.0 / k.kP), I0((k.Imin + k.Imax) * 0.0005),
          Vscale(k.mu * k.Vgain * k.voltage), Iscale(0.00045 * k.current * (k.Imax - k.Imin)),
          outScale(-k.mult / (k.voltage * k.Vgain))
    {
        const double e0 = std::exp(std::log(k.kG1 * I0) * invX);
        const double y0 = logExpMinusOne(e0 * k.kP / k.Vbias) * invKP;
        Vg0 = std::sqrt(k.kVB + k.Vbias * k.Vbias) * (y0 - invMu);
    }
    // The plate voltage of a pair, before any floor.
    double plateVoltage(double s, double q) const
    {
        return s * Vscale * (1.0 / envelope(s, q)) + k.Vbias;
    }
    double sample(double s, double q) const
    {
        const double a = envelope(s, q);
        const double g = 1.0 / a;
        double vp = s * Vscale * g + k.Vbias;
        double current = q * Iscale * g + I0;
        if (!(vp > 1e-10))
            vp = 1e-10;
        if (!(current > 0.0))
            current = 1e-10;
        const double e = std::exp(std::log(current * k.kG1) * invX);
        const double y = logExpMinusOne(e * k.kP / vp) * invKP - invMu;
        return a * outScale * (std::sqrt(vp * vp + k.kVB) * y - Vg0);
    }
    double scale(double s, double q) const { return envelope(s, q) * std::fabs(outScale); }

private:
    double envelope(double s, double q) const
    {
        const double a = std::sqrt(q * q + s * s) + 1e-20;
        return k.mode != 0 ? std::max(a, 1.0) : a;
    }
    static double logExpMinusOne(double z)
    {
        const double e = std::exp(z);
        if (e < std::numeric_limits<double>::infinity())
            return std::log(e - 1.0);
        return z + std::log1p(-std::exp(-z));
    }
    CKorenSettings k;
    double invMu, invX, invKP, I0, Vscale, Iscale, outScale, Vg0 = 0;
};

// The 13 values at corner c of the product's ranges (bit i: value i at its top).
CKorenSettings rangeCorner(uint32_t corner)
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
    double v[13];
    for (int i = 0; i < 13; ++i)
        v[i] = (corner >> i) & 1 ? ranges[i].hi : ranges[i].lo;
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], int32_t(v[10]), v[11], v[12]};
}

// A full-scale sine and its quadrature companion (the pair the chain's Hilbert stage
// makes), then a sweep: the frequency rising, the level falling from 2 to 1e-3 (below 1
// the level-dependent mode swings less). An odd length, past several chunks.
void sineAndSweep(std::vector<double>& s, std::vector<double>& q)
{
    const int32_t n = 3 * CKorenStage::kChunk + 77;
    s.resize(size_t(n));
    q.resize(size_t(n));
    double phase = 0.1;
    for (int32_t i = 0; i < n; ++i) {
        const bool sweep = i >= n / 2;
        const double t = sweep ? double(i - n / 2) / double(n - n / 2) : 0.0;
        const double level = sweep ? 2.0 * std::pow(5e-4, t) : 1.0;
        phase += 2 * M_PI * (sweep ? 0.001 + 0.2 * t : 1000.0 / 48000.0);
        s[size_t(i)] = level * std::cos(phase);
        q[size_t(i)] = level * std::sin(phase);
    }
}

} // namespace

// The corners of the product's ranges, both modes, s = +-1 with q = 0 and +-1: every
// output is finite. The largest |out| / A is recorded (the envelope A scales the output).
TEST(KorenStage, RangeCornersStayFinite)
{
    const double pairs[][2] = {{1, 0}, {-1, 0}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    double largest = 0;
    for (uint32_t corner = 0; corner < (1u << 13); ++corner) {
        CKorenStage stage;
        stage.update(rangeCorner(corner));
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

// Every corner of the product's ranges with a full-scale sine and a sweep, through the
// scalar path: finite everywhere; where the plate voltage has a solution, the bits of the
// sample-by-sample formula; where it has none, 0 (before: up to about 5e13). The largest
// |out| / A of the samples with a solution is recorded: the model's own, near a plate
// voltage of zero it grows without bound.
TEST(KorenStage, ScalarPassesGiveTheSampleBySampleBitsAndZeroWithoutASolution)
{
    std::vector<double> s, q;
    sineAndSweep(s, q);
    const int32_t n = int32_t(s.size());
    std::vector<double> out(s.size());
    double largest = 0;
    int64_t unsolvable = 0;
    for (uint32_t corner = 0; corner < (1u << 13); ++corner) {
        const CKorenSettings k = rangeCorner(corner);
        const CSampleBySample reference(k);
        CKorenStage stage;
        stage.setPath(CKorenStage::Path::kScalar);
        stage.update(k);
        stage.process(s.data(), q.data(), out.data(), n);
        for (int32_t i = 0; i < n; ++i) {
            const double si = s[size_t(i)], qi = q[size_t(i)], o = out[size_t(i)];
            ASSERT_TRUE(std::isfinite(o)) << "corner " << corner << " sample " << i;
            if (reference.plateVoltage(si, qi) > 0.0) {
                ASSERT_EQ(o, reference.sample(si, qi)) << "corner " << corner << " sample " << i;
                largest = std::max(largest, std::fabs(o) / std::hypot(si, qi));
            } else {
                ASSERT_EQ(o, 0.0) << "corner " << corner << " sample " << i;
                ++unsolvable;
            }
        }
    }
    EXPECT_GT(unsolvable, 0);
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", largest);
    RecordProperty("largestOutOverEnvelopeWithASolution", text);
}

// The AVX2 path against the scalar path over the same corners and signals: finite where
// the scalar is, within the header's bound of A |outScale| (the output's own scale) or of
// the output where that is larger, and exactly 0 for the rest pair.
TEST(KorenStage, VectorPathFollowsTheScalarPath)
{
    if (CKorenStage::widestPath() != CKorenStage::Path::kAvx2)
        GTEST_SKIP() << "this processor does not run AVX2";
    std::vector<double> s, q;
    sineAndSweep(s, q);
    s.push_back(0.0);
    q.push_back(0.0);
    const int32_t n = int32_t(s.size());
    std::vector<double> scalarOut(s.size()), vectorOut(s.size());
    double worst = 0;
    for (uint32_t corner = 0; corner < (1u << 13); ++corner) {
        const CKorenSettings k = rangeCorner(corner);
        const CSampleBySample reference(k);
        CKorenStage scalar, vector;
        scalar.setPath(CKorenStage::Path::kScalar);
        vector.setPath(CKorenStage::Path::kAvx2);
        ASSERT_EQ(vector.path(), CKorenStage::Path::kAvx2);
        scalar.update(k);
        vector.update(k);
        scalar.process(s.data(), q.data(), scalarOut.data(), n);
        vector.process(s.data(), q.data(), vectorOut.data(), n);
        ASSERT_EQ(vectorOut.back(), 0.0) << "rest pair, corner " << corner;
        for (int32_t i = 0; i < n; ++i) {
            const double o = vectorOut[size_t(i)];
            ASSERT_TRUE(std::isfinite(o)) << "corner " << corner << " sample " << i;
            const double scale = std::max(reference.scale(s[size_t(i)], q[size_t(i)]), std::fabs(scalarOut[size_t(i)]));
            const double error = std::fabs(o - scalarOut[size_t(i)]) / scale;
            worst = std::max(worst, error);
            ASSERT_LE(error, 1e-11) << "corner " << corner << " sample " << i;
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", worst);
    RecordProperty("worstErrorOverScale", text);
    std::printf("vector against scalar, worst error over scale: %s\n", text);
}

// The vector exponential and logarithm against long double over the arguments the stage
// reaches and beyond: within the 4 ulps the library promises (2.6 measured for exp, 1.4
// for log; the C library's scalar functions 0.5).
TEST(KorenStage, VectorExpAndLogStayWithinTheirUlps)
{
    if (!zek::korenAvx2Available())
        GTEST_SKIP() << "this processor does not run AVX2";
    std::mt19937_64 random(77);
    auto ulps = [](double value, long double exact) {
        const double rounded = double(exact);
        const double ulp = std::nextafter(std::fabs(rounded), HUGE_VAL) - std::fabs(rounded);
        return double(std::fabs((long double)value - exact) / ulp);
    };
    struct Case { const char* name; bool isLog; double lo, hi; };
    const Case cases[] = {
        {"exp, stage exponents", false, -30.0, 30.0},
        {"exp, to overflow",     false, -700.0, 709.0},
        {"log, near 1",          true,  0.5, 2.0},
        {"log, stage products",  true,  1e-10, 1e5},
        {"log, wide",            true,  1e-300, 1e300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> x(4099);
        for (double& v : x) {
            const double u = std::uniform_real_distribution<double>(0, 1)(random);
            v = c.isLog ? std::exp(std::log(c.lo) + u * (std::log(c.hi) - std::log(c.lo))) : c.lo + u * (c.hi - c.lo);
        }
        std::vector<double> vector = x, scalar = x;
        (c.isLog ? zek::kKorenAvx2.log : zek::kKorenAvx2.exp)(vector.data(), int32_t(x.size()));
        (c.isLog ? zek::kKorenScalar.log : zek::kKorenScalar.exp)(scalar.data(), int32_t(x.size()));
        double worstVector = 0, worstScalar = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            const long double exact = c.isLog ? std::log((long double)x[i]) : std::exp((long double)x[i]);
            worstVector = std::max(worstVector, ulps(vector[i], exact));
            worstScalar = std::max(worstScalar, ulps(scalar[i], exact));
        }
        EXPECT_LE(worstVector, 4.0);
        EXPECT_LE(worstScalar, 1.0);
        std::printf("%s: vector %.3f ulp, scalar %.3f ulp\n", c.name, worstVector, worstScalar);
    }
}
