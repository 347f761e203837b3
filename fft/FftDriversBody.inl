// The real-transform drivers of one family. Included by FftDrivers_<family>.cpp after it
// has defined ZEK_FFT_SUFFIX and ZEK_FFT_FAMILY.

#include "fft/FftCodelets.h"
#include "fft/FftDrivers.h"
#include "fft/FftLarge.h"
#include "fft/FftLevels.h"
#include "fft/FftLevelName.h"
#include "fft/FftMemory.h"
#include "fft/FftMiddle.h"
#include "fft/FftStatus.h"
#include "fft/FftVectorKernels.h"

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

// The scratch of one transform: the caller's buffer from its first 64-byte boundary, or a
// block of the record's size allocated for the call and released when the call returns.
class WorkBuffer
{
public:
    WorkBuffer() = default;
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
    ~WorkBuffer() { FFT_L(fftFreeWorkBuffer)(owned_); }

    // False only when a buffer was needed, none was given and the allocation failed.
    bool acquire(const FftRealSpec* spec, uint8_t* work)
    {
        if (spec->workBufferSize <= 0)
            return true;
        if (work) {
            data_ = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(work) + 63) & ~uintptr_t(63));
            return true;
        }
        owned_ = FFT_L(fftAllocWorkBuffer)(spec->workBufferSize);
        data_ = static_cast<uint8_t*>(owned_);
        return owned_ != nullptr;
    }

    uint8_t* data() const { return data_; }

private:
    void* owned_ = nullptr;
    uint8_t* data_ = nullptr;
};

} // namespace

// The roads by order: orders up to directMax run one direct real transform; above them a
// real transform of order m runs on n = 2^(m-1) complex points z[j] = x[2j] + i x[2j+1],
// through one fixed-size complex transform (up to halfSizeMax), the middle-order complex
// transform (up to middleMax) or the large-order path, joined to the packed spectrum by the
// real post-pass (forward) or pre-pass (inverse). Scaling happens once per output value:
// inside the fixed-size transforms, over all N doubles after the middle-order transform, or
// row by row inside the large-order path.

// Per level: fftForwardReal_L01, fftForwardReal_L2, fftForwardReal_L3, fftForwardReal_L4.
int32_t FFT_L(fftForwardReal)(const double* src, double* dst, const FftRealSpec* spec, uint8_t* work) noexcept
{
    const int32_t status = checkTransform(src, dst, spec);
    if (status != kFftOk)
        return status;
    const int32_t order = spec->order;
    if (order <= kLimits.directMax) {
        if (spec->forwardScaled)
            FFT_L(fftRealForwardScaledCodelets)[order](src, dst, spec->factor);
        else
            FFT_L(fftRealForwardCodelets)[order](src, dst);
        return kFftOk;
    }
    WorkBuffer scratch;
    if (!scratch.acquire(spec, work))
        return kFftNoMemory;
    const int32_t h = order - 1;
    const int32_t n = int32_t(1) << h;
    if (order <= kLimits.halfSizeMax) {
        if (spec->forwardScaled)
            FFT_L(fftComplexForwardScaledCodelets)[h](src, dst, spec->factor);
        else
            FFT_L(fftComplexForwardCodelets)[h](src, dst);
    } else if (order <= kLimits.middleMax) {
        FFT_L(fftComplexCodeletForward)(src, dst, n, spec->codeletTwiddles, spec->bitReversal,
                                        reinterpret_cast<double*>(scratch.data()));
        if (spec->forwardScaled)
            FFT_L(fftScaleInPlace)(dst, 2 * n, spec->factor);
    } else {
        // Scales each row of the blocked transform itself.
        FFT_L(fftForwardLarge)(spec, src, dst, h, scratch.data());
    }
    const double a = dst[0];
    const double b = dst[1];
    dst[0] = a + b;
    dst[1] = a - b;
    FFT_L(fftRealPostForward)(dst, n, spec->postTable);
    return kFftOk;
}

// Per level: fftInverseReal_L01, fftInverseReal_L2, fftInverseReal_L3, fftInverseReal_L4.
int32_t FFT_L(fftInverseReal)(const double* src, double* dst, const FftRealSpec* spec, uint8_t* work) noexcept
{
    const int32_t status = checkTransform(src, dst, spec);
    if (status != kFftOk)
        return status;
    const int32_t order = spec->order;
    if (order <= kLimits.directMax) {
        if (spec->inverseScaled)
            FFT_L(fftRealInverseScaledCodelets)[order](src, dst, spec->factor);
        else
            FFT_L(fftRealInverseCodelets)[order](src, dst);
        return kFftOk;
    }
    WorkBuffer scratch;
    if (!scratch.acquire(spec, work))
        return kFftNoMemory;
    const int32_t h = order - 1;
    const int32_t n = int32_t(1) << h;
    const double a = src[0];
    const double b = src[1];
    dst[0] = a + b;
    dst[1] = a - b;
    FFT_L(fftRealPreInverse)(src, dst, n, spec->preTable);
    if (order > kLimits.middleMax) {
        // Scales each row of the blocked transform itself.
        FFT_L(fftInverseLarge)(spec, dst, dst, h, scratch.data());
    } else if (order > kLimits.halfSizeMax) {
        FFT_L(fftComplexCodeletInverse)(dst, dst, n, spec->codeletTwiddles, spec->bitReversal,
                                        reinterpret_cast<double*>(scratch.data()));
        if (spec->inverseScaled)
            FFT_L(fftScaleInPlace)(dst, 2 * n, spec->factor);
    } else if (spec->inverseScaled) {
        FFT_L(fftComplexInverseScaledCodelets)[h](dst, dst, spec->factor);
    } else {
        FFT_L(fftComplexInverseCodelets)[h](dst, dst);
    }
    return kFftOk;
}

// Per level: fftAllocWorkBuffer_L01, fftAllocWorkBuffer_L2, fftAllocWorkBuffer_L3,
// fftAllocWorkBuffer_L4.
void* FFT_L(fftAllocWorkBuffer)(int32_t size) noexcept
{
    return size < 1 ? nullptr : fftAlignedAlloc(size);
}

// Per level: fftFreeWorkBuffer_L01, fftFreeWorkBuffer_L2, fftFreeWorkBuffer_L3,
// fftFreeWorkBuffer_L4.
void FFT_L(fftFreeWorkBuffer)(void* block) noexcept
{
    fftAlignedFree(block);
}

} // namespace zek
