// Entry checks of the transform and product members of one family. Included by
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

int32_t checkProduct(const double* a, const double* b, const double* c, int32_t len)
{
    if (!a || !b || !c)
        return kFftNullPointer;
    if (len < 1)
        return kFftBadLength;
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

int32_t FFT_L(fftMulPacked)(const double* src1, const double* src2, double* dst, int32_t len) noexcept
{
    const int32_t status = checkProduct(src1, src2, dst, len);
    return status != kFftOk ? status : kFftNotBuilt;
}

int32_t FFT_L(fftAddProductComplex)(const double* src1, const double* src2, double* srcDst, int32_t len) noexcept
{
    const int32_t status = checkProduct(src1, src2, srcDst, len);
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
