#pragma once
// Fixtures of the IIR module tests: the direct-form-I difference equation of a design in
// long double (the reference the stage chain is held to), a generator that appends
// whatever sections a test gives it, pooled buffers filled from vectors, and test signals.

#include "Audio/CAudioBufferPool.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CDCDAWFilterWorkspace.h"
#include "Audio/Filters/DCDAWFilterKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <vector>

namespace zek::test {

constexpr long double kPiIIR = 3.141592653589793238462643383279502884L;

// The op sets of the section kinds, as the generators enter them.
inline CDCDAWFilterOps firstOrderOps(int process)
{
    return {&dcdaw::kFirstOrderOps[dcdaw::kFirstOrderInit], &dcdaw::kFirstOrderOps[dcdaw::kFirstOrderUpdate],
            &dcdaw::kFirstOrderOps[process], dcdaw::kFirstOrderStateSize};
}
inline CDCDAWFilterOps biquadOps(int process = dcdaw::kBiquadCommon)
{
    return {&dcdaw::kRBJOps[dcdaw::kBiquadInit], &dcdaw::kRBJOps[dcdaw::kBiquadUpdate], &dcdaw::kRBJOps[process],
            dcdaw::kBiquadStateSize};
}

// One section a CFixedSectionsGen appends: b, a (over a0) and the op set under key.
struct FixedSection
{
    std::vector<double> b;
    std::vector<double> a;
    uint32_t key;
    CDCDAWFilterOps ops;
};

// A generator that appends the sections it holds, unchecked, with ops from the context's
// workspace (none without a context), and a latency of its own.
class CFixedSectionsGen : public CAudioFilterGen
{
public:
    std::vector<FixedSection> sections;
    bool withoutOps = false; // append the sections with null ops, as FIR kernels

    void generate(CAudioFilterDesign& design, const CAudioFilterGenParams&, CDCDAWContext* context,
                  double) const noexcept override
    {
        for (const FixedSection& s : sections) {
            CAudioFilterSection* section = design.appendSection();
            for (double v : s.b)
                section->b.add(v);
            for (double v : s.a)
                section->a.add(v);
            if (context && !withoutOps)
                section->ops = CDCDAWFilterWorkspace::get(context)->findOrAddOps(s.key, s.ops);
        }
    }
};

// A lone state driven by the ops themselves: init, process, update, process.
class CLoneState
{
public:
    explicit CLoneState(const CDCDAWFilterOps& ops) : mOps(ops) { std::memset(mState, 0x5A, sizeof mState); }

    void init(const CAudioFilterSection& s, double rate) { call(mOps.init, s, rate); }
    void update(const CAudioFilterSection& s) { call(mOps.update, s, 0.0); }
    std::vector<double> process(const std::vector<double>& in)
    {
        std::vector<double> out(in.size());
        CDCDAWOpCall record;
        record.op = mOps.process;
        record.count = int32_t(in.size());
        record.data[0] = out.data();
        record.data[1] = mState;
        record.data[2] = const_cast<double*>(in.data());
        mOps.process->func(&record);
        return out;
    }

private:
    void call(const CDCDAWOp* op, const CAudioFilterSection& s, double rate)
    {
        std::vector<double> coefficients(s.b.begin(), s.b.end());
        coefficients.insert(coefficients.end(), s.a.begin(), s.a.end());
        CDCDAWOpCall record;
        record.op = op;
        record.value = rate;
        record.count = int32_t(coefficients.size());
        record.data[0] = mState;
        record.data[1] = coefficients.data();
        op->func(&record);
    }

    CDCDAWFilterOps mOps;
    double mState[dcdaw::kBiquadStateSize / sizeof(double)]; // the larger of the two states
};

// The sections of a design run one after the other as direct-form-I difference
// equations in long double, from rest.
class CDirectFormCascade
{
public:
    void setSections(const CAudioFilterDesign& design)
    {
        mSections.clear();
        for (const CAudioFilterSection* s : design.sections) {
            Section section;
            for (int i = 0; i < s->b.count(); ++i)
                section.b[i] = s->b[i];
            for (int i = 0; i < s->a.count(); ++i)
                section.a[i] = s->a[i];
            mSections.push_back(section);
        }
    }

    std::vector<double> run(const std::vector<double>& input)
    {
        std::vector<double> out(input.size());
        for (size_t n = 0; n < input.size(); ++n) {
            long double v = input[n];
            for (Section& s : mSections) {
                const long double y = s.b[0] * v + s.b[1] * s.x1 + s.b[2] * s.x2 - s.a[0] * s.y1 - s.a[1] * s.y2;
                s.x2 = s.x1;
                s.x1 = v;
                s.y2 = s.y1;
                s.y1 = y;
                v = y;
            }
            out[n] = double(v);
        }
        return out;
    }

private:
    struct Section
    {
        long double b[3] = {};
        long double a[2] = {};
        long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    std::vector<Section> mSections;
};

inline double peakOf(const std::vector<double>& values)
{
    double peak = 0.0;
    for (double v : values)
        peak = std::fmax(peak, std::fabs(v));
    return peak;
}

// How far out lies from the design's difference equation run from rest on in: the
// largest difference, over the larger of 1 and out's peak.
inline double errorAgainstDesign(const std::vector<double>& out, const CAudioFilterDesign& design,
                                 const std::vector<double>& in)
{
    CDirectFormCascade reference;
    reference.setSections(design);
    const std::vector<double> expected = reference.run(in);
    double worst = 0.0;
    EXPECT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size() && i < expected.size(); ++i)
        worst = std::fmax(worst, std::fabs(out[i] - expected[i]));
    return worst / std::fmax(1.0, peakOf(out));
}

// A pool buffer holding the values (one reference, the caller's).
inline double* pooledCopy(CAudioBufferPool& pool, const std::vector<double>& values)
{
    double* buffer = pool.alloc(values.size() * sizeof(double));
    for (size_t i = 0; i < values.size(); ++i)
        buffer[i] = values[i];
    return buffer;
}

// Deterministic noise in -1 .. 1.
inline std::vector<double> testNoise(size_t n, uint32_t seed)
{
    std::vector<double> out(n);
    for (double& v : out) {
        seed = seed * 1664525u + 1013904223u;
        v = double(int32_t(seed)) / 2147483648.0;
    }
    return out;
}

inline std::vector<double> testSine(size_t n, double freq, double rate)
{
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = double(std::sin(2.0L * kPiIIR * freq * (long double)i / rate));
    return out;
}

// The amplitude of the component at freq in samples [from, from + count), which should
// hold a whole number of its periods: twice the projection on cos and sin.
inline long double amplitudeAt(const std::vector<double>& signal, size_t from, size_t count, double freq,
                               double rate)
{
    long double c = 0.0L, s = 0.0L;
    for (size_t i = from; i < from + count; ++i) {
        const long double phase = 2.0L * kPiIIR * freq * (long double)i / rate;
        c += signal[i] * std::cos(phase);
        s += signal[i] * std::sin(phase);
    }
    return 2.0L * std::sqrt(c * c + s * s) / (long double)count;
}

inline bool allFinite(const std::vector<double>& values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

inline double maxAbsDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    EXPECT_EQ(a.size(), b.size());
    double worst = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::fmax(worst, std::fabs(a[i] - b[i]));
    return worst;
}

} // namespace zek::test
