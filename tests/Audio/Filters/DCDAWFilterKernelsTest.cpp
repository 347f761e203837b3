// The DCDAW filter ops: steady filtering against the direct-form-I difference equation in
// long double, the raised-cosine transition against the cosine computed directly, its
// end, queued updates, and blocks cut anywhere.

#include "Audio/Filters/DCDAWFilterKernels.h"

#include "IIRReferenceDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::dcdaw;

namespace {

constexpr double kRate = 48000.0;
using test::kPiL;

enum class Shape
{
    LowPass1,
    HighPass1,
    HighPass1Gain,
    Common,
    LowPass,
    HighPass,
    BandPass,
    Notch,
};

struct Kernel
{
    const char* name;
    Shape shape;
    const CDCDAWOp* process;
};

const Kernel kKernels[] = {
    {"DCDAW_fltlp1", Shape::LowPass1, &kFirstOrderOps[kLowPass1]},
    {"DCDAW_flthp1", Shape::HighPass1, &kFirstOrderOps[kHighPass1]},
    {"DCDAW_flthp1g", Shape::HighPass1Gain, &kFirstOrderOps[kHighPass1Gain]},
    {"DCDAW_fltbiqcommon", Shape::Common, &kRBJOps[kBiquadCommon]},
    {"DCDAW_fltbiqlp", Shape::LowPass, &kRBJOps[kBiquadLowPass]},
    {"DCDAW_fltbiqhp", Shape::HighPass, &kRBJOps[kBiquadHighPass]},
    {"DCDAW_fltbiqbp", Shape::BandPass, &kRBJOps[kBiquadBandPass]},
    {"DCDAW_fltbiqnotch", Shape::Notch, &kRBJOps[kBiquadNotch]},
};

bool isFirstOrder(Shape shape)
{
    return shape == Shape::LowPass1 || shape == Shape::HighPass1 || shape == Shape::HighPass1Gain;
}

// Coefficients b..., a... (over a0) of the shape each op expects. Set i picks a pole
// (radius at most 0.99) and a numerator; first-order sets pick k and the gain.
std::vector<double> coefficients(Shape shape, int set)
{
    static const double ks[] = {0.12, 0.45, 0.03, 0.8};
    static const double gains[] = {0.7, 1.3, 0.9, 2.0};
    static const double radii[] = {0.9, 0.95, 0.5, 0.99};
    static const double angles[] = {0.3, 0.6, 1.0, 0.05};
    static const double b0s[] = {0.1, 0.3, -0.4, 0.02};
    static const double b1s[] = {0.05, -0.2, 0.7, -0.03};
    static const double b2s[] = {0.2, 0.1, 0.25, 0.01};
    const double k = ks[set];
    const double g = gains[set];
    const double a1 = -2.0 * radii[set] * std::cos(angles[set]);
    const double a2 = radii[set] * radii[set];
    const double b0 = b0s[set];
    switch (shape) {
    case Shape::LowPass1: return {k, 0.0, k - 1.0};
    case Shape::HighPass1: return {1.0 - k, k - 1.0, k - 1.0};
    case Shape::HighPass1Gain: return {(1.0 - k) * g, g * (k - 1.0), k - 1.0};
    case Shape::Common: return {b0, b1s[set], b2s[set], a1, a2};
    case Shape::LowPass: return {b0, 2.0 * b0, b0, a1, a2};
    case Shape::HighPass: return {b0, -2.0 * b0, b0, a1, a2};
    case Shape::BandPass: return {b0, 0.0, -b0, a1, a2};
    case Shape::Notch: return {b0, b1s[set], b0, a1, a2};
    }
    return {};
}

// Deterministic noise in -1 .. 1.
std::vector<double> noise(int n, uint32_t seed)
{
    std::vector<double> out(size_t(n > 0 ? n : 0));
    for (double& v : out) {
        seed = seed * 1664525u + 1013904223u;
        v = double(int32_t(seed)) / 2147483648.0;
    }
    return out;
}

// One section state and the ops that run it.
class Section
{
public:
    explicit Section(const Kernel& kernel) : mKernel(kernel)
    {
        std::memset(mState, 0xA5, sizeof(mState)); // a reused pool buffer is not cleared
    }

    void init(const std::vector<double>& c, double rate = kRate) { call(ops()[0], mState, c, rate); }
    void update(const std::vector<double>& c) { call(ops()[1], mState, c, 0.0); }
    void process(double* out, const double* in, int32_t n)
    {
        CDCDAWOpCall record;
        record.op = mKernel.process;
        record.count = n;
        record.data[0] = out;
        record.data[1] = reinterpret_cast<double*>(mState);
        record.data[2] = const_cast<double*>(in);
        mKernel.process->func(&record);
        EXPECT_EQ(record.notify, nullptr);
    }
    std::vector<double> run(const std::vector<double>& in)
    {
        std::vector<double> out(in.size());
        process(out.data(), in.data(), int32_t(in.size()));
        return out;
    }

    bool firstOrder() const { return isFirstOrder(mKernel.shape); }
    CDCDAWFirstOrderState& first() { return *reinterpret_cast<CDCDAWFirstOrderState*>(mState); }
    CDCDAWBiquadState& biquad() { return *reinterpret_cast<CDCDAWBiquadState*>(mState); }
    CDCDAWCrossfade& crossfade() { return firstOrder() ? first().crossfade : biquad().crossfade; }
    int32_t length() { return firstOrder() ? first().transitionLength : biquad().transitionLength; }
    const unsigned char* bytes() const { return mState; }

    // The output of the next sample x with the coefficients in use and nothing blended,
    // written as the ops' own formulas.
    double plainNext(double x)
    {
        if (firstOrder()) {
            const CDCDAWFirstOrderState& s = first();
            const double next = s.s + s.k * (x - s.s);
            switch (mKernel.shape) {
            case Shape::LowPass1: return next;
            case Shape::HighPass1: return x - next;
            default: return s.g * (x - next);
            }
        }
        const CDCDAWBiquadState& s = biquad();
        const double* c = s.c;
        const double w = x + c[3] * s.w1A + c[4] * s.w2A;
        switch (mKernel.shape) {
        case Shape::LowPass: return c[0] * (w + 2.0 * s.w1A + s.w2A);
        case Shape::HighPass: return c[0] * (w - 2.0 * s.w1A + s.w2A);
        case Shape::BandPass: return c[0] * (w - s.w2A);
        case Shape::Notch: return c[0] * (w + s.w2A) + c[1] * s.w1A;
        default: return c[0] * w + c[1] * s.w1A + c[2] * s.w2A;
        }
    }
    // The coefficients in use, as the update op received them (first order: k, g).
    std::vector<double> current()
    {
        if (firstOrder())
            return {first().k, first().g};
        const double* c = biquad().c;
        return {c[0], c[1], c[2], -c[3], -c[4]};
    }
    std::vector<double> target()
    {
        if (firstOrder())
            return {first().kTarget, first().gTarget};
        const double* t = biquad().t;
        return {t[0], t[1], t[2], -t[3], -t[4]};
    }
    // What the coefficients become once the op has taken them.
    std::vector<double> asTaken(const std::vector<double>& c)
    {
        if (firstOrder())
            return {c[2] + 1.0, c[1] / c[2]};
        return c;
    }

private:
    const CDCDAWOp* ops() const { return firstOrder() ? kFirstOrderOps : kRBJOps; }
    static void call(const CDCDAWOp& op, unsigned char* state, const std::vector<double>& c, double rate)
    {
        CDCDAWOpCall record;
        record.op = &op;
        record.value = rate;
        record.data[0] = reinterpret_cast<double*>(state);
        record.data[1] = const_cast<double*>(c.data());
        op.func(&record);
    }

    const Kernel& mKernel;
    alignas(16) unsigned char mState[kBiquadStateSize];
};

// y[n] = b0 x[n] + b1 x[n-1] (+ b2 x[n-2]) - a1 y[n-1] (- a2 y[n-2]), in long double.
std::vector<long double> differenceEquation(const std::vector<double>& c, const std::vector<double>& x)
{
    const bool second = c.size() == 5;
    const long double b0 = c[0], b1 = c[1], b2 = second ? c[2] : 0.0L;
    const long double a1 = second ? c[3] : c[2], a2 = second ? c[4] : 0.0L;
    std::vector<long double> y(x.size());
    long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        y[n] = b0 * x[n] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x[n], y2 = y1, y1 = y[n];
    }
    return y;
}

long double peak(const std::vector<long double>& y)
{
    long double m = 0;
    for (long double v : y)
        m = std::max(m, std::fabs(v));
    return m;
}


// The biquad process op as it ran every section before 0 dB sections passed their input
// through: the reference the op must still match bit for bit on every other section.
namespace reference {

double common(const double* c, double w, double w1, double w2) { return c[0] * w + c[1] * w1 + c[2] * w2; }
double lowPass(const double* c, double w, double w1, double w2) { return c[0] * (w + 2.0 * w1 + w2); }
double highPass(const double* c, double w, double w1, double w2) { return c[0] * (w - 2.0 * w1 + w2); }
double bandPass(const double* c, double w, double, double w2) { return c[0] * (w - w2); }
double notch(const double* c, double w, double w1, double w2) { return c[0] * (w + w2) + c[1] * w1; }

using ShapeFunction = double (*)(const double*, double, double, double);

ShapeFunction shapeOf(Shape shape)
{
    switch (shape) {
    case Shape::LowPass: return lowPass;
    case Shape::HighPass: return highPass;
    case Shape::BandPass: return bandPass;
    case Shape::Notch: return notch;
    default: return common;
    }
}

void startCrossfade(CDCDAWCrossfade& crossfade, int32_t length)
{
    crossfade.remaining = length;
    if (length <= 0)
        return;
    const double x = 3.14159265358979323846 / length;
    crossfade.fade = 0.5;
    crossfade.fadePrev = 0.5 * std::sin(3.14159265358979323846 / 2 - x);
    crossfade.fadeMul = 2.0 * std::cos(x);
}

void biquadProcess(ShapeFunction y, double* out, CDCDAWBiquadState* state, const double* in, int32_t n)
{
    CDCDAWCrossfade& crossfade = state->crossfade;
    double* c = state->c;
    double w1A = state->w1A;
    double w2A = state->w2A;
    int32_t i = 0;
    while (i < n) {
        if (crossfade.remaining > 0) {
            const double* t = state->t;
            double w1B = state->w1B;
            double w2B = state->w2B;
            for (; i < n && crossfade.remaining > 0; ++i) {
                const double wOld = 0.5 + crossfade.fade;
                const double wNew = 0.5 - crossfade.fade;
                double m[5];
                for (int j = 0; j < 5; ++j)
                    m[j] = wOld * c[j] + wNew * t[j];
                const double x = in[i];
                const double wA = x + m[3] * w1A + m[4] * w2A;
                const double yA = y(m, wA, w1A, w2A);
                const double wB = x + c[3] * w1B + c[4] * w2B;
                const double yB = y(c, wB, w1B, w2B);
                out[i] = wNew * yA + wOld * yB;
                w2A = w1A;
                w1A = wA;
                w2B = w1B;
                w1B = wB;
                const double next = crossfade.fadeMul * crossfade.fade - crossfade.fadePrev;
                crossfade.fadePrev = crossfade.fade;
                crossfade.fade = next;
                --crossfade.remaining;
            }
            state->w1B = w1B;
            state->w2B = w2B;
            if (crossfade.remaining == 0) {
                std::memcpy(c, state->t, sizeof(state->t));
                if (state->pendingFlag) {
                    std::memcpy(state->t, state->p, sizeof(state->t));
                    state->pendingFlag = 0;
                    state->w1B = w1A;
                    state->w2B = w2A;
                    startCrossfade(crossfade, state->transitionLength);
                }
            }
            continue;
        }
        for (; i < n; ++i) {
            const double w = in[i] + c[3] * w1A + c[4] * w2A;
            out[i] = y(c, w, w1A, w2A);
            w2A = w1A;
            w1A = w;
        }
    }
    state->w1A = w1A;
    state->w2A = w2A;
}

} // namespace reference

// The product's shelves and peaks as the cookbook designs them (b, a over a0), at a rate.
std::vector<double> cookbookSection(int type, double rate, double freq, double gain)
{
    const test::Coefficients c = test::cookbook(type, test::kOctaves, rate, freq, gain, 3.1L);
    return {double(c[0]), double(c[1]), double(c[2]), double(c[3]), double(c[4])};
}
} // namespace

TEST(DCDAWFilterOps, TransitionLengthComesFromTheInitRate)
{
    struct Case
    {
        const char* name;
        double rate;
        int32_t firstOrder;
        int32_t biquad;
    };
    const Case cases[] = {
        {"48 kHz", 48000.0, 720, 1200},   {"44.1 kHz, halves go up", 44100.0, 662, 1103},
        {"96 kHz", 96000.0, 1440, 2400},  {"20 Hz", 20.0, 0, 1},
        {"no rate", 0.0, 0, 0},           {"negative rate", -48000.0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Section first(kKernels[0]);
        first.init(coefficients(Shape::LowPass1, 0), c.rate);
        EXPECT_EQ(first.length(), c.firstOrder);
        Section biquad(kKernels[3]);
        biquad.init(coefficients(Shape::Common, 0), c.rate);
        EXPECT_EQ(biquad.length(), c.biquad);
    }
}

TEST(DCDAWFilterOps, SteadyProcessingIsTheDifferenceEquation)
{
    const std::vector<double> x = noise(3000, 7);
    for (const Kernel& kernel : kKernels) {
        for (int set = 0; set < 4; ++set) {
            SCOPED_TRACE(std::string(kernel.name) + ", set " + std::to_string(set));
            const std::vector<double> c = coefficients(kernel.shape, set);
            Section section(kernel);
            section.init(c);
            const std::vector<double> y = section.run(x);
            const std::vector<long double> expected = differenceEquation(c, x);
            const long double tolerance = 1e-11L * peak(expected);
            for (size_t n = 0; n < x.size(); ++n)
                ASSERT_NEAR(y[n], double(expected[n]), double(tolerance)) << "sample " << n;
        }
    }
    // The plain recurrences at their limits copy the input.
    const std::vector<double> copyLow = {1.0, 0.0, 0.0}; // k = 1
    const std::vector<double> copyHigh = {1.0, -1.0, -1.0}; // k = 0
    Section low(kKernels[0]);
    low.init(copyLow);
    Section high(kKernels[1]);
    high.init(copyHigh);
    const std::vector<double> lowOut = low.run(x);
    const std::vector<double> highOut = high.run(x);
    for (size_t n = 0; n < x.size(); ++n) {
        ASSERT_NEAR(lowOut[n], x[n], 1e-15) << n;
        ASSERT_EQ(highOut[n], x[n]) << n;
    }
}

TEST(DCDAWFilterOps, ShapedBiquadsAgreeWithTheGeneralOne)
{
    const std::vector<double> x = noise(4000, 11);
    for (const Kernel& kernel : kKernels) {
        if (isFirstOrder(kernel.shape) || kernel.shape == Shape::Common)
            continue;
        SCOPED_TRACE(kernel.name);
        Section shaped(kernel);
        Section general(kKernels[3]);
        shaped.init(coefficients(kernel.shape, 0));
        general.init(coefficients(kernel.shape, 0));
        std::vector<double> a(x.size()), b(x.size());
        // Through a transition as well: both glide over the same shaped coefficients.
        shaped.process(a.data(), x.data(), 500);
        general.process(b.data(), x.data(), 500);
        shaped.update(coefficients(kernel.shape, 1));
        general.update(coefficients(kernel.shape, 1));
        shaped.process(a.data() + 500, x.data() + 500, 3500);
        general.process(b.data() + 500, x.data() + 500, 3500);
        double top = 0;
        for (double v : b)
            top = std::max(top, std::fabs(v));
        for (size_t n = 0; n < x.size(); ++n)
            ASSERT_NEAR(a[n], b[n], 1e-12 * top) << n;
    }
}

TEST(DCDAWFilterOps, TransitionFadesByTheRaisedCosine)
{
    const std::vector<double> x = noise(3000, 3);
    for (const Kernel& kernel : kKernels) {
        SCOPED_TRACE(kernel.name);
        const std::vector<double> from = coefficients(kernel.shape, 0);
        const std::vector<double> to = coefficients(kernel.shape, 1);
        Section section(kernel);
        section.init(from);
        const int32_t N = section.length();
        const int32_t lead = 100;
        std::vector<double> y(x.size());
        section.process(y.data(), x.data(), lead);
        section.update(to);
        ASSERT_EQ(section.crossfade().remaining, N);
        // The two-term recurrence's rounding grows with N^2: about 1e-12 at N = 1200.
        for (int32_t n = 0; n < N; ++n) {
            ASSERT_NEAR(section.crossfade().fade, double(0.5L * std::cos(kPiL * n / N)), 1e-10) << n;
            section.process(&y[size_t(lead + n)], &x[size_t(lead + n)], 1);
        }
        const int32_t tail = int32_t(x.size()) - lead - N;
        section.process(&y[size_t(lead + N)], &x[size_t(lead + N)], tail);

        // The documented blend in long double, the fade taken straight from the cosine.
        std::vector<long double> expected(x.size());
        long double peakValue = 0;
        if (isFirstOrder(kernel.shape)) {
            const long double k0 = from[2] + 1.0L, g0 = (long double)from[1] / from[2];
            const long double k1 = to[2] + 1.0L, g1 = (long double)to[1] / to[2];
            long double s = 0;
            for (size_t n = 0; n < x.size(); ++n) {
                const long double i = (long double)n - lead;
                const long double f = i < 0 ? 0.5L : (i < N ? 0.5L * std::cos(kPiL * i / N) : -0.5L);
                const long double k = (0.5L + f) * k0 + (0.5L - f) * k1;
                const long double g = (0.5L + f) * g0 + (0.5L - f) * g1;
                s += k * (x[n] - s);
                expected[n] = kernel.shape == Shape::LowPass1 ? s
                              : kernel.shape == Shape::HighPass1 ? x[n] - s
                                                                  : g * (x[n] - s);
                peakValue = std::max(peakValue, std::fabs(expected[n]));
            }
        } else {
            long double w1A = 0, w2A = 0, w1B = 0, w2B = 0;
            auto y = [](const long double* c, long double w, long double w1, long double w2) {
                return c[0] * w + c[1] * w1 + c[2] * w2;
            };
            const long double c0[5] = {from[0], from[1], from[2], -from[3], -from[4]};
            const long double c1[5] = {to[0], to[1], to[2], -to[3], -to[4]};
            for (size_t n = 0; n < x.size(); ++n) {
                const long double i = (long double)n - lead;
                if (i == 0)
                    w1B = w1A, w2B = w2A;
                const long double f = i < 0 ? 0.5L : (i < N ? 0.5L * std::cos(kPiL * i / N) : -0.5L);
                const long double wOld = 0.5L + f, wNew = 0.5L - f;
                long double m[5];
                for (int j = 0; j < 5; ++j)
                    m[j] = wOld * c0[j] + wNew * c1[j];
                const long double wA = x[n] + m[3] * w1A + m[4] * w2A;
                const long double yA = y(m, wA, w1A, w2A);
                const long double wB = x[n] + c0[3] * w1B + c0[4] * w2B;
                const long double yB = y(c0, wB, w1B, w2B);
                expected[n] = i >= 0 && i < N ? wNew * yA + wOld * yB : yA;
                w2A = w1A, w1A = wA, w2B = w1B, w1B = wB;
                peakValue = std::max(peakValue, std::fabs(expected[n]));
            }
        }
        // The fade's rounding (above) reaches the output through the glide of the
        // coefficients, amplified near the poles.
        for (size_t n = 0; n < x.size(); ++n)
            ASSERT_NEAR(y[n], double(expected[n]), double(1e-9L * peakValue)) << n;
    }
}

TEST(DCDAWFilterOps, TransitionEndsAfterItsNthSample)
{
    const std::vector<double> x = noise(4000, 5);
    for (const Kernel& kernel : kKernels) {
        SCOPED_TRACE(kernel.name);
        const std::vector<double> to = coefficients(kernel.shape, 1);
        Section section(kernel);
        section.init(coefficients(kernel.shape, 0));
        const int32_t N = section.length();
        std::vector<double> y(x.size());
        section.process(y.data(), x.data(), 64);
        section.update(to);
        section.process(y.data() + 64, x.data() + 64, N - 1);
        // The N-th sample still blends: it is not what the new coefficients alone give.
        const double alone = section.plainNext(x[size_t(63 + N)]);
        section.process(y.data() + 63 + N, x.data() + 63 + N, 1);
        EXPECT_NE(y[size_t(63 + N)], alone);
        EXPECT_EQ(section.crossfade().remaining, 0);
        EXPECT_EQ(section.current(), section.asTaken(to));
        // The next one uses them alone.
        const double next = section.plainNext(x[size_t(64 + N)]);
        section.process(y.data() + 64 + N, x.data() + 64 + N, 1);
        EXPECT_EQ(y[size_t(64 + N)], next);
    }
}

TEST(DCDAWFilterOps, OfTwoUpdatesQueuedInATransitionTheLaterWins)
{
    const std::vector<double> x = noise(4000, 9);
    for (const Kernel& kernel : kKernels) {
        SCOPED_TRACE(kernel.name);
        Section section(kernel);
        section.init(coefficients(kernel.shape, 0));
        const int32_t N = section.length();
        std::vector<double> y(x.size());
        section.update(coefficients(kernel.shape, 1));
        section.process(y.data(), x.data(), 10);
        section.update(coefficients(kernel.shape, 2));
        section.update(coefficients(kernel.shape, 3));
        EXPECT_EQ(section.target(), section.asTaken(coefficients(kernel.shape, 1))) << "the running one goes on";
        section.process(y.data() + 10, x.data() + 10, N - 10);
        // The first transition is over and the later update runs at once.
        EXPECT_EQ(section.current(), section.asTaken(coefficients(kernel.shape, 1)));
        EXPECT_EQ(section.target(), section.asTaken(coefficients(kernel.shape, 3)));
        EXPECT_EQ(section.crossfade().remaining, N);
        section.process(y.data() + N, x.data() + N, N);
        EXPECT_EQ(section.crossfade().remaining, 0);
        EXPECT_EQ(section.current(), section.asTaken(coefficients(kernel.shape, 3)));
    }
}

TEST(DCDAWFilterOps, BlocksCutAnywhereGiveTheSameSamples)
{
    const int32_t total = 6000;
    const std::vector<double> x = noise(total, 13);
    // Updates by sample position: one on an idle state, one queued, one later on.
    struct Update
    {
        int32_t at;
        int set;
    };
    const Update updates[] = {{0, 1}, {300, 2}, {2600, 3}, {2700, 0}};
    for (const Kernel& kernel : kKernels) {
        SCOPED_TRACE(kernel.name);
        // cut(n) gives the next block length at most n; in place writes over the input.
        auto render = [&](auto cut, bool inPlace) {
            Section section(kernel);
            section.init(coefficients(kernel.shape, 0));
            std::vector<double> buffer = x;
            std::vector<double> out(x.size());
            double* target = inPlace ? buffer.data() : out.data();
            int32_t position = 0;
            size_t next = 0;
            while (position < total) {
                while (next < std::size(updates) && updates[next].at == position)
                    section.update(coefficients(kernel.shape, updates[next++].set));
                const int32_t limit = next < std::size(updates) ? updates[next].at : total;
                const int32_t n = cut(limit - position);
                section.process(target + position, buffer.data() + position, n);
                position += n;
            }
            return inPlace ? buffer : out;
        };
        const std::vector<double> whole = render([](int32_t n) { return n; }, false);
        uint32_t seed = 1;
        const std::vector<double> cutUp = render(
            [&seed](int32_t n) {
                seed = seed * 1664525u + 1013904223u;
                return std::min(n, int32_t(seed >> 26) + 1); // 1 .. 64
            },
            false);
        const std::vector<double> inPlace = render([](int32_t n) { return n; }, true);
        EXPECT_EQ(std::memcmp(whole.data(), cutUp.data(), whole.size() * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(whole.data(), inPlace.data(), whole.size() * sizeof(double)), 0);
    }
}

TEST(DCDAWFilterOps, CountZeroOrBelowChangesNothing)
{
    const std::vector<double> x = noise(64, 17);
    for (const Kernel& kernel : kKernels) {
        SCOPED_TRACE(kernel.name);
        Section section(kernel);
        section.init(coefficients(kernel.shape, 0));
        section.update(coefficients(kernel.shape, 1));
        std::vector<double> y(x.size(), 0.25);
        section.process(y.data(), x.data(), 10); // halfway into a transition
        unsigned char before[kBiquadStateSize];
        std::memcpy(before, section.bytes(), sizeof(before));
        const std::vector<double> output = y;
        for (int32_t n : {0, -1, -64}) {
            section.process(y.data() + 10, x.data() + 10, n);
            EXPECT_EQ(std::memcmp(before, section.bytes(), sizeof(before)), 0) << n;
            EXPECT_EQ(y, output) << n;
        }
    }
}

// Every biquad op with every coefficient set, and the product's shelves and peaks (at the
// base rate and at 8X) with a gain, in blocks of 1, 37 and 512, through two updates (one
// queued): the samples and the state are those of the section-by-section reference.
TEST(DCDAWFilterOps, SectionsMatchTheSectionBySectionReferenceBitForBit)
{
    struct Case
    {
        std::string name;
        const Kernel* kernel;
        std::vector<double> from, to, later;
    };
    std::vector<Case> cases;
    for (const Kernel& kernel : kKernels) {
        if (isFirstOrder(kernel.shape))
            continue;
        for (int set = 0; set < 4; ++set)
            cases.push_back({std::string(kernel.name) + ", set " + std::to_string(set), &kernel,
                             coefficients(kernel.shape, set), coefficients(kernel.shape, (set + 1) % 4),
                             coefficients(kernel.shape, (set + 2) % 4)});
    }
    for (double rate : {48000.0, 384000.0}) {
        for (int type : {6, 7, 8}) {
            cases.push_back({"cookbook type " + std::to_string(type) + " at " + std::to_string(int(rate)), &kKernels[3],
                             cookbookSection(type, rate, 143.0, 2.0), cookbookSection(type, rate, 2830.0, 0.5),
                             cookbookSection(type, rate, 500.0, 1.5)});
        }
    }
    const int32_t total = 5000;
    const std::vector<double> x = noise(total, 21);
    for (const Case& c : cases) {
        for (int32_t block : {1, 37, 512}) {
            SCOPED_TRACE(c.name + ", block " + std::to_string(block));
            Section section(*c.kernel);
            section.init(c.from);
            Section expectedSection(*c.kernel);
            expectedSection.init(c.from);
            std::vector<double> y(x.size()), expected(x.size());
            for (int32_t at = 0; at < total; at += block) {
                if (at <= 700 && at + block > 700) {
                    section.update(c.to);
                    expectedSection.update(c.to);
                }
                if (at <= 900 && at + block > 900) {
                    section.update(c.later);
                    expectedSection.update(c.later);
                }
                const int32_t n = std::min(block, total - at);
                section.process(y.data() + at, x.data() + at, n);
                reference::biquadProcess(reference::shapeOf(c.kernel->shape), expected.data() + at,
                                         &expectedSection.biquad(), x.data() + at, n);
            }
            ASSERT_EQ(std::memcmp(y.data(), expected.data(), y.size() * sizeof(double)), 0);
            EXPECT_EQ(std::memcmp(section.bytes(), expectedSection.bytes(), sizeof(CDCDAWBiquadState)), 0);
        }
    }
}

// A 0 dB shelf or peak (numerator = denominator) passes its input through exactly, in any
// block and in place; its delay line follows the denominator as the reference's does (to
// rounding); and an update from it glides from that line as the reference glides.
TEST(DCDAWFilterOps, ZeroDecibelSectionPassesItsInputAndKeepsItsLine)
{
    struct Case
    {
        const char* name;
        int type;
        double rate, freq;
    };
    const Case cases[] = {
        {"low shelf 143 Hz at 48 kHz", 7, 48000.0, 143.0},
        {"high shelf 2830 Hz at 48 kHz", 8, 48000.0, 2830.0},
        {"low shelf 20 Hz at 8X", 7, 384000.0, 20.0},
        {"peak 1 kHz at 8X", 6, 384000.0, 1000.0},
    };
    const int32_t total = 12000;
    const int32_t change = 9000;
    // Measured: the line within 3.7e-12 of its peak of the long double recursion, as the
    // reference's own line; the glide within 2.9e-11 of its peak of the reference (20 Hz
    // at 8X, where the reference's 0 dB output carries the rounding of a line 1e5 times
    // the input).
    const long double kLineTolerance = 1e-11L;
    const double kGlideTolerance = 1e-10;
    const std::vector<double> x = noise(total, 29);
    for (const Case& c : cases) {
        const std::vector<double> flat = cookbookSection(c.type, c.rate, c.freq, 1.0);
        ASSERT_EQ(flat[0], 1.0);
        ASSERT_EQ(flat[1], flat[3]);
        const std::vector<double> boost = cookbookSection(c.type, c.rate, c.freq, 4.0);
        for (int32_t block : {1, 37, 512, 4096}) {
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block) + (inPlace ? ", in place" : ""));
                Section section(kKernels[3]);
                section.init(flat);
                Section expectedSection(kKernels[3]);
                expectedSection.init(flat);
                std::vector<double> buffer = x;
                std::vector<double> out(x.size()), expected(x.size());
                double* y = inPlace ? buffer.data() : out.data();
                // The line in long double, the reference's recursion without its rounding.
                long double w1 = 0, w2 = 0, linePeak = 0;
                for (int32_t at = 0; at < total; at += block) {
                    if (at <= change && at + block > change) {
                        section.update(boost);
                        expectedSection.update(boost);
                    }
                    const int32_t n = std::min(block, total - at);
                    if (at + n <= change) {
                        for (int32_t i = at; i < at + n; ++i) {
                            const long double w = x[size_t(i)] + -(long double)flat[3] * w1 - (long double)flat[4] * w2;
                            w2 = w1, w1 = w;
                            linePeak = std::max(linePeak, std::fabs(w));
                        }
                    }
                    section.process(y + at, buffer.data() + at, n);
                    reference::biquadProcess(reference::common, expected.data() + at, &expectedSection.biquad(),
                                             x.data() + at, n);
                    if (at + n <= change) {
                        ASSERT_EQ(std::memcmp(y + at, x.data() + at, size_t(n) * sizeof(double)), 0) << at;
                        const double tolerance = double(kLineTolerance * linePeak);
                        ASSERT_NEAR(section.biquad().w1A, double(w1), tolerance) << at;
                        ASSERT_NEAR(section.biquad().w2A, double(w2), tolerance) << at;
                    }
                }
                // Through the glide and after it, as the reference (whose 0 dB output
                // carried its own rounding of the large line).
                double top = 0;
                for (int32_t i = change; i < total; ++i)
                    top = std::max(top, std::fabs(expected[size_t(i)]));
                for (int32_t i = change; i < total; ++i)
                    ASSERT_NEAR(y[i], expected[size_t(i)], kGlideTolerance * top) << i;
            }
        }
    }
}

namespace {

// One section of a fused chain: its op (an index into kKernels) and, for the product's
// equaliser sections, the cookbook design (type, frequency at 48 kHz, gain); otherwise a
// set of coefficients() picked by section and lane.
struct ChainSection
{
    int kernel;
    int cookbookType = -1;
    double freq = 0.0;
    double gain = 1.0;
};

std::vector<double> chainCoefficients(const ChainSection& s, int section, int lane)
{
    if (s.cookbookType >= 0)
        return cookbookSection(s.cookbookType, kRate, s.freq * (1.0 + 0.25 * lane), s.gain);
    return coefficients(kKernels[s.kernel].shape, (section + lane) % 4);
}

// The reference: each section's process over the whole block, one after the other; the
// biquads through the old loop kept above, first order through its op (unchanged).
void runSectionBySection(Section& section, const Kernel& kernel, double* out, const double* in, int32_t n)
{
    if (isFirstOrder(kernel.shape))
        section.process(out, in, n);
    else
        reference::biquadProcess(reference::shapeOf(kernel.shape), out, &section.biquad(), in, n);
}

// A chain of sections over `lanes` lanes, built twice from the same coefficients: the
// states a pass under test runs (section k, lane j at k * lanes + j) and the reference's;
// each lane's own noise as input.
class LaneChain
{
public:
    LaneChain(const std::vector<ChainSection>& sections, int lanes, uint32_t seed)
        : mSections(sections), mLanes(lanes)
    {
        for (int k = 0; k < sectionCount(); ++k) {
            const Kernel& kernel = kKernels[sections[size_t(k)].kernel];
            ops.push_back(kernel.process);
            for (int j = 0; j < lanes; ++j) {
                const std::vector<double> coefficientsOf = chainCoefficients(sections[size_t(k)], k, j);
                mUnderTest.push_back(std::make_unique<Section>(kernel));
                mUnderTest.back()->init(coefficientsOf);
                mExpected.push_back(std::make_unique<Section>(kernel));
                mExpected.back()->init(coefficientsOf);
                states.push_back(reinterpret_cast<double*>(const_cast<unsigned char*>(mUnderTest.back()->bytes())));
            }
        }
        for (int j = 0; j < lanes; ++j)
            mInputs.push_back(noise(kTotal, seed + uint32_t(j)));
    }

    int sectionCount() const { return int(mSections.size()); }

    // Runs pass(out, in, n) over blocks of `block` samples, lane 0 in place, and the
    // reference(section, kernel, out, in, n) over each lane's copy, section by section;
    // then expects every lane's samples and every state to be the same bits.
    template <class Pass, class Reference>
    void expectSameBits(int32_t block, Pass pass, Reference reference)
    {
        std::vector<std::vector<double>> y;
        std::vector<std::vector<double>> sequential(static_cast<size_t>(mLanes), std::vector<double>(kTotal));
        for (int j = 0; j < mLanes; ++j)
            y.push_back(j == 0 ? mInputs[0] : std::vector<double>(kTotal));
        for (int32_t at = 0; at < kTotal; at += block) {
            const int32_t n = std::min(block, kTotal - at);
            std::vector<const double*> in;
            std::vector<double*> out;
            for (int j = 0; j < mLanes; ++j) {
                in.push_back((j == 0 ? y[0].data() : mInputs[size_t(j)].data()) + at);
                out.push_back(y[size_t(j)].data() + at);
            }
            pass(out.data(), in.data(), n);
            for (int j = 0; j < mLanes; ++j) {
                double* r = sequential[size_t(j)].data() + at;
                std::copy(mInputs[size_t(j)].begin() + at, mInputs[size_t(j)].begin() + at + n, r);
                for (int k = 0; k < sectionCount(); ++k)
                    reference(*mExpected[size_t(k * mLanes + j)], kKernels[mSections[size_t(k)].kernel], r, n);
            }
        }
        for (int j = 0; j < mLanes; ++j) {
            SCOPED_TRACE("lane " + std::to_string(j));
            ASSERT_EQ(std::memcmp(y[size_t(j)].data(), sequential[size_t(j)].data(), kTotal * sizeof(double)), 0);
        }
        for (size_t s = 0; s < mUnderTest.size(); ++s)
            EXPECT_EQ(std::memcmp(mUnderTest[s]->bytes(), mExpected[s]->bytes(), kBiquadStateSize), 0) << "state " << s;
    }

    std::vector<const CDCDAWOp*> ops;
    std::vector<double*> states;

private:
    static constexpr int32_t kTotal = 1500;
    std::vector<ChainSection> mSections;
    int mLanes;
    std::vector<std::unique_ptr<Section>> mUnderTest, mExpected;
    std::vector<std::vector<double>> mInputs;
};

} // namespace

// Chains of steady sections run fused, over one to four lanes (mono, stereo, an odd count,
// a full group) in blocks of 1, 37 and 512, lane 0 in place: every lane's samples and
// every state are those of the sections run one after the other, bit for bit.
TEST(DCDAWFilterOps, FusedSectionsMatchTheSectionBySectionReferenceBitForBit)
{
    struct Case
    {
        const char* name;
        std::vector<ChainSection> sections;
    };
    // kKernels: 0 lp1, 1 hp1, 2 hp1 with gain, 3 general, 4 low-pass, 5 high-pass,
    // 6 band-pass, 7 notch.
    const Case cases[] = {
        {"the equaliser's bands: peak, low shelf, high shelf, low-pass, high-pass",
         {{3, 6, 1000.0, 2.0}, {3, 7, 143.0, 3.98}, {3, 8, 2830.0, 0.5}, {4, 0, 12000.0}, {5, 1, 30.0}}},
        {"the DC filter at 12 dB: two first-order high-passes", {{1}, {1}}},
        {"a single section", {{3, 7, 143.0, 0.25}}},
        {"every op, the most sections a pass takes", {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}},
    };
    for (const Case& c : cases) {
        for (int lanes = 1; lanes <= kMaxFusedLanes; ++lanes) {
            for (int32_t block : {1, 37, 512}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(lanes) + " lanes, block " +
                             std::to_string(block));
                LaneChain chain(c.sections, lanes, 31);
                chain.expectSameBits(
                    block,
                    [&](double* const* out, const double* const* in, int32_t n) {
                        ASSERT_TRUE(canRunFused(chain.ops.data(), chain.states.data(), chain.sectionCount(), lanes));
                        runFused(chain.ops.data(), chain.states.data(), chain.sectionCount(), lanes, out, in, n);
                    },
                    [](Section& section, const Kernel& kernel, double* r, int32_t n) {
                        runSectionBySection(section, kernel, r, r, n);
                    });
            }
        }
    }
}

// What the fused pass leaves to the sections' own ops: a transition (until it ends), a
// 0 dB section passing its input through, an op it does not know, and chains or lane
// counts beyond its limits.
TEST(DCDAWFilterOps, FusedPassRefusesWhatItDoesNotRun)
{
    const Kernel& general = kKernels[3];
    const Kernel& firstOrder = kKernels[1];
    Section biquad(general), single(firstOrder);
    biquad.init(coefficients(general.shape, 0));
    single.init(coefficients(firstOrder.shape, 0));
    auto stateOf = [](Section& s) { return reinterpret_cast<double*>(const_cast<unsigned char*>(s.bytes())); };
    auto fusable = [&](const CDCDAWOp* op0, double* state0, const CDCDAWOp* op1, double* state1) {
        const CDCDAWOp* ops[2] = {op0, op1};
        double* states[2] = {state0, state1};
        return canRunFused(ops, states, 2, 1);
    };
    EXPECT_TRUE(fusable(general.process, stateOf(biquad), firstOrder.process, stateOf(single)));
    EXPECT_FALSE(fusable(&kRBJOps[kBiquadInit], stateOf(biquad), firstOrder.process, stateOf(single)))
        << "an init op";

    std::vector<double> scratch(20000);
    for (Section* gliding : {&biquad, &single}) {
        SCOPED_TRACE(gliding == &biquad ? "biquad" : "first order");
        gliding->update(coefficients(gliding == &biquad ? general.shape : firstOrder.shape, 1));
        EXPECT_FALSE(fusable(general.process, stateOf(biquad), firstOrder.process, stateOf(single)));
        gliding->process(scratch.data(), scratch.data(), gliding->length() - 1);
        EXPECT_FALSE(fusable(general.process, stateOf(biquad), firstOrder.process, stateOf(single)))
            << "one sample of the transition left";
        gliding->process(scratch.data(), scratch.data(), 1);
        EXPECT_TRUE(fusable(general.process, stateOf(biquad), firstOrder.process, stateOf(single)));
    }

    Section flat(general);
    flat.init(cookbookSection(7, kRate, 143.0, 1.0));
    EXPECT_FALSE(fusable(general.process, stateOf(flat), firstOrder.process, stateOf(single))) << "0 dB shelf";

    std::vector<const CDCDAWOp*> ops(kMaxFusedSections + 1, general.process);
    std::vector<double*> states(size_t(kMaxFusedSections + 1) * (kMaxFusedLanes + 1), stateOf(biquad));
    EXPECT_TRUE(canRunFused(ops.data(), states.data(), kMaxFusedSections, kMaxFusedLanes));
    EXPECT_FALSE(canRunFused(ops.data(), states.data(), kMaxFusedSections + 1, 1));
    EXPECT_FALSE(canRunFused(ops.data(), states.data(), 1, kMaxFusedLanes + 1));
    EXPECT_FALSE(canRunFused(ops.data(), states.data(), 1, 0));
    EXPECT_FALSE(canRunFused(ops.data(), states.data(), 0, 1));
}

// Steady chains with 0 dB sections among the others (first, between, last, all of them)
// and chains longer than one fused pass, over one to four lanes in blocks of 1, 37 and
// 512, lane 0 in place: the samples and every state (the 0 dB sections' lines included)
// are those of each section's own op run one after the other, bit for bit, and a chain
// of 0 dB sections leaves its input as the output without writing one.
TEST(DCDAWFilterOps, SteadyChainsMatchTheSectionsOwnOpsBitForBit)
{
    struct Case
    {
        const char* name;
        std::vector<ChainSection> sections;
        SteadyChain kind;
    };
    const ChainSection flatLow{3, 7, 143.0, 1.0};
    const ChainSection flatHigh{3, 8, 2830.0, 1.0};
    const ChainSection low{3, 7, 143.0, 3.98};
    const ChainSection high{3, 8, 2830.0, 0.5};
    const ChainSection peak{3, 6, 1000.0, 2.0};
    const Case cases[] = {
        {"the equaliser at its defaults: two 0 dB shelves", {flatLow, flatHigh}, SteadyChain::PassesThrough},
        {"a 0 dB band first", {flatLow, high}, SteadyChain::Filters},
        {"a 0 dB band last", {low, flatHigh}, SteadyChain::Filters},
        {"0 dB bands between the others", {low, flatHigh, peak, flatLow, {1}, high}, SteadyChain::Filters},
        {"every op and a 0 dB band", {{0}, {1}, {2}, flatLow, {3}, {4}, {5}, {6}, {7}}, SteadyChain::Filters},
        {"more sections than one fused pass takes",
         {peak, low, high, peak, low, high, peak, low, high, peak, {4, 0, 12000.0}}, SteadyChain::Filters},
        {"no sections", {}, SteadyChain::PassesThrough},
    };
    for (const Case& c : cases) {
        for (int lanes = 1; lanes <= kMaxFusedLanes; ++lanes) {
            for (int32_t block : {1, 37, 512}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(lanes) + " lanes, block " +
                             std::to_string(block));
                LaneChain chain(c.sections, lanes, 41);
                chain.expectSameBits(
                    block,
                    [&](double* const* out, const double* const* in, int32_t n) {
                        ASSERT_EQ(steadyChainKind(chain.ops.data(), chain.states.data(), chain.sectionCount(), lanes),
                                  c.kind);
                        const bool passes = c.kind == SteadyChain::PassesThrough;
                        runSteady(chain.ops.data(), chain.states.data(), chain.sectionCount(), lanes,
                                  passes ? nullptr : out, in, n);
                        // Passing through, each output is its input (lane 0 is in place).
                        for (int j = 1; passes && j < lanes; ++j)
                            std::copy(in[j], in[j] + n, out[j]);
                    },
                    [](Section& section, const Kernel&, double* r, int32_t n) { section.process(r, r, n); });
            }
        }
    }
}

// What a steady chain leaves to the sections' own ops: a transition, a section passing
// its input through in some lanes only, an op the pass does not know, more sections or
// lanes than it takes.
TEST(DCDAWFilterOps, SteadyChainRefusesWhatItDoesNotRun)
{
    const Kernel& general = kKernels[3];
    Section shelf(general), flat(general), gliding(general);
    shelf.init(cookbookSection(7, kRate, 143.0, 2.0));
    flat.init(cookbookSection(7, kRate, 143.0, 1.0));
    gliding.init(cookbookSection(7, kRate, 143.0, 1.0));
    gliding.update(cookbookSection(7, kRate, 143.0, 2.0));
    auto stateOf = [](Section& s) { return reinterpret_cast<double*>(const_cast<unsigned char*>(s.bytes())); };
    struct Case
    {
        const char* name;
        std::vector<const CDCDAWOp*> ops;
        std::vector<double*> states; // section by section, lane by lane
        int lanes;
        SteadyChain kind;
    };
    const Case cases[] = {
        {"a 0 dB shelf in both lanes", {general.process}, {stateOf(flat), stateOf(flat)}, 2, SteadyChain::PassesThrough},
        {"a 0 dB shelf in one lane of two", {general.process}, {stateOf(flat), stateOf(shelf)}, 2, SteadyChain::NotSteady},
        {"a shelf in a transition", {general.process, general.process}, {stateOf(shelf), stateOf(gliding)}, 1,
         SteadyChain::NotSteady},
        {"an init op", {&kRBJOps[kBiquadInit]}, {stateOf(shelf)}, 1, SteadyChain::NotSteady},
        {"no lanes", {general.process}, {stateOf(shelf)}, 0, SteadyChain::NotSteady},
        {"too many lanes", {general.process}, std::vector<double*>(kMaxFusedLanes + 1, stateOf(shelf)),
         kMaxFusedLanes + 1, SteadyChain::NotSteady},
        {"the most sections it takes", std::vector<const CDCDAWOp*>(kMaxSteadySections, general.process),
         std::vector<double*>(kMaxSteadySections, stateOf(shelf)), 1, SteadyChain::Filters},
        {"one section more", std::vector<const CDCDAWOp*>(kMaxSteadySections + 1, general.process),
         std::vector<double*>(kMaxSteadySections + 1, stateOf(shelf)), 1, SteadyChain::NotSteady},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(steadyChainKind(c.ops.data(), c.states.data(), int(c.ops.size()), c.lanes), c.kind);
    }
}
