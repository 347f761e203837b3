#pragma once
// Shared pieces of the transform tests: each family's codelet tables and passes, the
// references (support/fft/FftReferences.h), buffers at chosen alignments, and a record
// set up for one order and flag.

#include "fft/FftCodelets.h"

#include "FftTestLevels.h"
#include "support/fft/FftReferences.h"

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
