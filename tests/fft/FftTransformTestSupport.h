#pragma once
// Shared pieces of the transform tests: each family's codelet tables and passes, a
// long-double DFT as the reference, buffers at chosen alignments, and a record set up for
// one order and flag.

#include "fft/FftCodelets.h"

#include "FftTestLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace zek::test {

struct FftCodeletMembers
{
    const FftCodeletFn* realForward;
    const FftScaledCodeletFn* realForwardScaled;
    const FftCodeletFn* realInverse;
    const FftScaledCodeletFn* realInverseScaled;
    const FftCodeletFn* complexForward;
    const FftScaledCodeletFn* complexForwardScaled;
    const FftCodeletFn* complexInverse;
    const FftScaledCodeletFn* complexInverseScaled;
    int32_t complexCount;
    void (*post)(double*, int32_t, const double*) noexcept;
    void (*pre)(const double*, double*, int32_t, const double*) noexcept;
};

#define ZEK_FFT_CODELETS(L, count)                                                                     \
    {fftRealForwardCodelets##L, fftRealForwardScaledCodelets##L, fftRealInverseCodelets##L,            \
     fftRealInverseScaledCodelets##L, fftComplexForwardCodelets##L, fftComplexForwardScaledCodelets##L, \
     fftComplexInverseCodelets##L, fftComplexInverseScaledCodelets##L, count, fftRealPostForward##L,    \
     fftRealPreInverse##L}

// Indexed like kFftLevels.
inline const FftCodeletMembers kFftCodelets[4] = {
    ZEK_FFT_CODELETS(_L01, 6),
    ZEK_FFT_CODELETS(_L2, 6),
    ZEK_FFT_CODELETS(_L3, 6),
    ZEK_FFT_CODELETS(_L4, 7),
};
#undef ZEK_FFT_CODELETS

constexpr long double kPiL = 3.141592653589793238462643383279502884L;

// e^(sign 2 pi i a/n) in long double, with a reduced modulo n first.
inline void unitRoot(int64_t a, int64_t n, int sign, long double& re, long double& im)
{
    const long double angle = 2 * kPiL * (long double)(a % n) / (long double)n;
    re = cosl(angle);
    im = sign * sinl(angle);
}

// Complex DFT of m interleaved points, sign -1 forward, +1 inverse.
inline std::vector<long double> referenceComplexDft(const double* z, int64_t m, int sign)
{
    std::vector<long double> out(size_t(2 * m), 0.0L);
    for (int64_t k = 0; k < m; ++k) {
        long double re = 0, im = 0;
        for (int64_t j = 0; j < m; ++j) {
            long double wr, wi;
            unitRoot(j * k, m, sign, wr, wi);
            re += z[2 * j] * wr - z[2 * j + 1] * wi;
            im += z[2 * j] * wi + z[2 * j + 1] * wr;
        }
        out[size_t(2 * k)] = re;
        out[size_t(2 * k + 1)] = im;
    }
    return out;
}

// Forward real DFT of n samples, in the packed layout.
inline std::vector<long double> referenceForwardReal(const double* x, int64_t n)
{
    std::vector<long double> out(size_t(n), 0.0L);
    for (int64_t k = 0; k <= n / 2; ++k) {
        long double re = 0, im = 0;
        for (int64_t j = 0; j < n; ++j) {
            long double wr, wi;
            unitRoot(j * k, n, -1, wr, wi);
            re += x[j] * wr;
            im += x[j] * wi;
        }
        if (k == 0)
            out[0] = re;
        else if (k == n / 2)
            out[1] = re;
        else {
            out[size_t(2 * k)] = re;
            out[size_t(2 * k + 1)] = im;
        }
    }
    if (n == 1)
        out.resize(1);
    return out;
}

// Inverse real DFT (unnormalised) of a packed spectrum of n doubles.
inline std::vector<long double> referenceInverseReal(const double* packed, int64_t n)
{
    std::vector<long double> out(size_t(n), 0.0L);
    if (n == 1) {
        out[0] = packed[0];
        return out;
    }
    for (int64_t j = 0; j < n; ++j) {
        long double sum = packed[0] + ((j % 2) ? -1.0L : 1.0L) * packed[1];
        for (int64_t k = 1; k < n / 2; ++k) {
            long double wr, wi;
            unitRoot(j * k, n, 1, wr, wi);
            sum += 2 * (packed[2 * k] * wr - packed[2 * k + 1] * wi);
        }
        out[size_t(j)] = sum;
    }
    return out;
}

// The largest error against the reference, relative to the reference's largest magnitude.
inline double relativeError(const double* got, const std::vector<long double>& want)
{
    long double peak = 0, err = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        peak = std::max(peak, fabsl(want[i]));
        err = std::max(err, fabsl((long double)got[i] - want[i]));
    }
    return peak > 0 ? double(err / peak) : double(err);
}

inline std::vector<double> randomValues(int64_t count, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(static_cast<size_t>(count));
    for (double& x : v)
        x = dist(gen);
    return v;
}

// count doubles starting `offset` bytes past a 64-byte boundary, with room around them.
class DoubleBuffer
{
public:
    DoubleBuffer(int64_t count, int64_t offset = 0) : raw_(size_t(count + 32), 0.0), count_(count)
    {
        const uintptr_t base = (reinterpret_cast<uintptr_t>(raw_.data()) + 63) & ~uintptr_t(63);
        data_ = reinterpret_cast<double*>(base + uintptr_t(offset));
    }
    DoubleBuffer(const std::vector<double>& values, int64_t offset = 0) : DoubleBuffer(int64_t(values.size()), offset)
    {
        std::copy(values.begin(), values.end(), data_);
    }
    double* data() { return data_; }
    std::vector<double> values() const { return std::vector<double>(data_, data_ + count_); }

private:
    std::vector<double> raw_;
    double* data_;
    int64_t count_;
};

// A record of one order and flag at one level, in memory the test owns.
class FftRecord
{
public:
    FftRecord(const FftLevelMembers& level, int32_t order, int32_t flag)
    {
        int32_t specSize = 0, initSize = 0;
        EXPECT_EQ(level.getSizeReal(order, flag, 1, &specSize, &initSize, &workSize), 0);
        spec_.resize(size_t(specSize));
        init_.resize(size_t(initSize) + 1);
        work_.resize(size_t(workSize) + 1);
        EXPECT_EQ(level.initReal(&record_, order, flag, 1, spec_.data(), init_.data()), 0);
    }
    const FftRealSpec* get() const { return record_; }
    uint8_t* work() { return workSize > 0 ? work_.data() : nullptr; }
    int32_t workSize = 0;

private:
    std::vector<uint8_t> spec_, init_, work_;
    FftRealSpec* record_ = nullptr;
};

// The bit-reversal and codelet twiddle tables of 2^h points at one family, built as the
// set-up builds them (with the sine table of order h + 1), for any h from 4 up.
class CodeletTables
{
public:
    CodeletTables(const FftLevelMembers& level, int32_t h)
        : bitrev_(size_t(1) << h), twiddles_(2 * (int64_t(1) << h) + 16), sine_((int64_t(1) << h) / 2 + 16)
    {
        fftBuildBitRevTable(h, bitrev_.data());
        const double* sine = fftStaticSineTable;
        int32_t sineOrder = kFftStaticSineOrder;
        if (h + 1 > kFftStaticSineOrder) {
            sineOrder = h + 1;
            fftBuildSineTable(sineOrder, sine_.data());
            sine = sine_.data();
        }
        level.buildCodeletTwiddles(h, sine, sineOrder, twiddles_.data());
    }
    const uint32_t* bitrev() const { return bitrev_.data(); }
    const double* twiddles() { return twiddles_.data(); }

private:
    std::vector<uint32_t> bitrev_;
    DoubleBuffer twiddles_, sine_;
};

inline bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

} // namespace zek::test
