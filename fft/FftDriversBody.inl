// Entry checks of the transform members of one family. Included by
// FftDrivers_<family>.cpp after it has defined ZEK_FFT_SUFFIX.

#include "fft/FftDrivers.h"
#include "fft/FftLevelName.h"
#include "fft/FftMemory.h"
#include "fft/FftStatus.h"

namespace zek {

namespace {

int32_t checkTransform(const double* src, double* dst, const FftRealSpec* spec)
{
    if (!spec)
        return kFftNullPointer;
    if (spec->id != kFftRealSpecId)
        return kFftNotRealSpec;
    if (!src || !dst)
        return kFftNullPointer;
    return kFftOk;
}

} // namespace

int32_t FFT_L(fftForwardReal)(const double* src, double* dst, const FftRealSpec* spec, uint8_t* /*work*/) noexcept
{
    const int32_t status = checkTransform(src, dst, spec);
    return status != kFftOk ? status : kFftNotBuilt;
}

int32_t FFT_L(fftInverseReal)(const double* src, double* dst, const FftRealSpec* spec, uint8_t* /*work*/) noexcept
{
    const int32_t status = checkTransform(src, dst, spec);
    return status != kFftOk ? status : kFftNotBuilt;
}

void* FFT_L(fftAllocWorkBuffer)(int32_t size) noexcept
{
    return size < 1 ? nullptr : fftAlignedAlloc(size);
}

void FFT_L(fftFreeWorkBuffer)(void* block) noexcept
{
    fftAlignedFree(block);
}

} // namespace zek
