#pragma once
// Every variant family's members side by side, so a test can run each family explicitly
// and skip one whose instructions this processor lacks.

#include "fft/Cpu.h"
#include "fft/FftDrivers.h"
#include "fft/FftLevels.h"
#include "fft/FftSetup.h"
#include "fft/FftTables.h"
#include "fft/FftVectorKernels.h"

#include <gtest/gtest.h>

#include <string>

namespace zek::test {

struct FftLevelMembers
{
    const char* name;
    FftFamily family;
    uint64_t needs;  // feature bits the family's code uses
    int32_t (*getSizeReal)(int32_t, int32_t, int32_t, int32_t*, int32_t*, int32_t*) noexcept;
    int32_t (*initReal)(FftRealSpec**, int32_t, int32_t, int32_t, uint8_t*, uint8_t*) noexcept;
    int32_t (*forwardReal)(const double*, double*, const FftRealSpec*, uint8_t*) noexcept;
    int32_t (*inverseReal)(const double*, double*, const FftRealSpec*, uint8_t*) noexcept;
    int32_t (*scaleInPlace)(double*, int32_t, double) noexcept;
    int32_t (*zeroReal)(double*, int32_t) noexcept;
    int32_t (*zeroBytes)(void*, int32_t) noexcept;
    void (*zeroStream)(void*, int32_t) noexcept;
    int32_t (*copyBytes)(const void*, void*, int32_t) noexcept;
    void* (*buildCodeletTwiddles)(int32_t, const double*, int32_t, double*) noexcept;
    void* (*buildPostTable)(int32_t, const double*, int32_t, double*) noexcept;
    void* (*buildPreTable)(int32_t, const double*, int32_t, double*) noexcept;
};

#define ZEK_FFT_MEMBERS(L, family, needs)                                                              \
    {&(#L)[1], family, needs, fftGetSizeReal##L, fftInitReal##L, fftForwardReal##L, fftInverseReal##L,    \
     fftScaleInPlace##L, fftZeroReal##L, fftZeroBytes##L, fftZeroBytesStream##L, fftCopyBytes##L,       \
     fftBuildCodeletTwiddles##L, fftBuildPostTable##L, fftBuildPreTable##L}

inline const FftLevelMembers kFftLevels[4] = {
    ZEK_FFT_MEMBERS(_L01, kFftFamilyL01, kCpuSse3),
    ZEK_FFT_MEMBERS(_L2, kFftFamilyL2, kCpuSsse3),
    ZEK_FFT_MEMBERS(_L3, kFftFamilyL3, kCpuSse41),
    ZEK_FFT_MEMBERS(_L4, kFftFamilyL4, kCpuAvx | kCpuOsAvx),
};
#undef ZEK_FFT_MEMBERS

inline bool fftLevelRunsHere(const FftLevelMembers& level)
{
    return (cpuFeaturesFrom(cpuRealProbe()) & level.needs) == level.needs;
}

// Fixture of the tests that run once per family: GetParam() indexes kFftLevels, and a
// family whose instructions this processor lacks is skipped.
class FftLevelTest : public ::testing::TestWithParam<int>
{
protected:
    const FftLevelMembers& level() const { return kFftLevels[GetParam()]; }

    void SetUp() override
    {
        if (!fftLevelRunsHere(level()))
            GTEST_SKIP() << level().name << ": this processor lacks its instructions";
    }
};

inline std::string fftLevelName(const ::testing::TestParamInfo<int>& info)
{
    return kFftLevels[info.param].name;
}

#define ZEK_FFT_ALL_LEVELS(suite) \
    INSTANTIATE_TEST_SUITE_P(AllLevels, suite, ::testing::Range(0, 4), ::zek::test::fftLevelName)

} // namespace zek::test
