#pragma once
// The middle-order complex transform: an unnormalised DFT of n = 2^h interleaved complex
// points by a mixed radix-8/radix-4 decimation in time, one member per variant family.
// The real drivers run it on the N/2 points of a real transform of the middle orders.
//
// The first stage reads src in bit-reversed order (through the set-up's bit-reversal
// table) and needs no twiddles; the later stages run in place in a working array W held
// in the split layout (the real parts of 2 points, L4: 4 points, then their imaginary
// parts) and read the codelet twiddle table portion by portion; the last stage writes dst
// in natural order. W is dst when dst differs from src and is 16-byte aligned (L4: 32);
// otherwise it is `work`, which then needs 16 n bytes at that alignment and is the only
// other memory written. src may equal dst; neither needs more than a double's alignment.
//
// Forward computes X[k] = sum x[j] e^(-2 pi i jk/n), inverse the same with e^(+...); no
// factor is applied. n: 8 (L01, L2, L3 only; no table or work buffer is read) or a power
// of two from 16 up, with the tables set-up built for that n in the same family. No checks,
// no status; no allocation, no lock: safe on the audio thread.
//
// The block transform of the large-order path (fft/FftLarge.h) runs the same stages and
// stage plans; only its first stage and its working array differ.

#include <cstdint>

namespace zek {

// The radices of one transform, first stage first. At L4 from 2048 points, the stages
// [blockBegin, blockEnd) run block by block over 1024-point blocks of W, every block
// reading the same twiddle portions; elsewhere blockBegin == blockEnd.
struct FftStagePlan
{
    int32_t count;
    int32_t radix[12];
    int32_t blockBegin;
    int32_t blockEnd;
};

#define ZEK_FFT_DECLARE_MIDDLE(L)                                                                      \
    void fftComplexCodeletForward##L(const double* src, double* dst, int64_t n, const double* twiddles, \
                                     const uint32_t* bitReversal, double* work) noexcept;             \
    void fftComplexCodeletInverse##L(const double* src, double* dst, int64_t n, const double* twiddles, \
                                     const uint32_t* bitReversal, double* work) noexcept;             \
    FftStagePlan fftComplexCodeletPlan##L(int32_t h) noexcept;
ZEK_FFT_DECLARE_MIDDLE(_L01)
ZEK_FFT_DECLARE_MIDDLE(_L2)
ZEK_FFT_DECLARE_MIDDLE(_L3)
ZEK_FFT_DECLARE_MIDDLE(_L4)
#undef ZEK_FFT_DECLARE_MIDDLE

} // namespace zek
