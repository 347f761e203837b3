// Spectrum products of one family: the packed multiply with its in-place form and complex
// kernels, the multiply-accumulate entry and, outside L4, its accumulating loop. Included
// by FftProducts_<family>.cpp after it has defined ZEK_FFT_SUFFIX (and, for L4,
// ZEK_FFT_PRODUCTS_AVX, whose file brings its own accumulating loop).
//
// The kernels are the same SSE3 instruction sequence in every family (two-lane vectors,
// duplicating loads, add-subtract); the L4 build encodes it in AVX and clears the upper
// register halves before returning.

#include "fft/FftLevelName.h"
#include "fft/FftProducts.h"
#include "fft/FftStatus.h"

#include <cstdint>

#if defined(ZEK_FFT_PRODUCTS_AVX)
#include <immintrin.h>
#else
#include <pmmintrin.h>
#endif

namespace zek {

namespace {

bool aligned16(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 15) == 0;
}

template <bool Aligned>
__m128d loadLane(const double* p)
{
    if constexpr (Aligned)
        return _mm_load_pd(p);
    else
        return _mm_loadu_pd(p);
}

template <bool Aligned>
void storeLane(double* p, __m128d v)
{
    if constexpr (Aligned)
        _mm_store_pd(p, v);
    else
        _mm_storeu_pd(p, v);
}

// The kernels leave no dirty upper register halves behind at L4.
void endKernel()
{
#if defined(ZEK_FFT_PRODUCTS_AVX)
    _mm256_zeroupper();
#endif
}

// One complex product a * b: [ar br, ai br] -/+ [ai bi, ar bi]. The second factor is read
// through 8-byte duplicating loads, so its alignment plays no part, and both of its
// values are read before dst is written (dst may be b).
template <bool AlignedA, bool AlignedDst>
void mulOne(const double* a, const double* b, double* dst)
{
    const __m128d va = loadLane<AlignedA>(a);
    const __m128d re = _mm_mul_pd(va, _mm_loaddup_pd(b));
    const __m128d im = _mm_mul_pd(_mm_shuffle_pd(va, va, 1), _mm_loaddup_pd(b + 1));
    storeLane<AlignedDst>(dst, _mm_addsub_pd(re, im));
}

template <bool AlignedA, bool AlignedDst>
void mulLoop(const double* a, const double* b, double* dst, uint32_t n)
{
    for (uint32_t pairs = n / 2; pairs != 0; --pairs) {
        mulOne<AlignedA, AlignedDst>(a, b, dst);
        mulOne<AlignedA, AlignedDst>(a + 2, b + 2, dst + 2);
        a += 4;
        b += 4;
        dst += 4;
    }
    if (n & 1) {
        const double ar = a[0], ai = a[1], br = b[0], bi = b[1];
        dst[0] = ar * br - ai * bi;
        dst[1] = ai * br + ar * bi;
    }
}

// a and dst both aligned; only dst aligned; dst unaligned.
void mulComplex(const double* a, const double* b, double* dst, uint32_t n)
{
    if (aligned16(dst)) {
        if (aligned16(a))
            mulLoop<true, true>(a, b, dst, n);
        else
            mulLoop<false, true>(a, b, dst, n);
    } else {
        mulLoop<false, false>(a, b, dst, n);
    }
    endKernel();
}

// Where the complex part of a packed spectrum of len >= 1 doubles begins (1 for an odd len,
// 2 for an even one), and how many complex numbers it holds.
int32_t complexStart(int32_t len)
{
    return (len & 1) ? 1 : 2;
}

uint32_t complexCount(int32_t len)
{
    return uint32_t(len - complexStart(len)) / 2;
}

#if !defined(ZEK_FFT_PRODUCTS_AVX)

// One multiply-accumulate d += a * b with the partial products added one after the other:
// [dr + ar br, di + ai br] -/+ [ai bi, ar bi].
template <bool AlignedD, bool Aligned1, bool Aligned2>
void accumulateOne(const double* s1, const double* s2, double* d)
{
    const __m128d a = loadLane<Aligned1>(s1);
    const __m128d b = loadLane<Aligned2>(s2);
    const __m128d first = _mm_add_pd(_mm_mul_pd(a, _mm_unpacklo_pd(b, b)), loadLane<AlignedD>(d));
    const __m128d second = _mm_mul_pd(_mm_shuffle_pd(a, a, 1), _mm_unpackhi_pd(b, b));
    storeLane<AlignedD>(d, _mm_addsub_pd(first, second));
}

template <bool AlignedD, bool Aligned1, bool Aligned2>
void accumulateLoop(const double* s1, const double* s2, double* d, int32_t n)
{
    for (int32_t pairs = n / 2; pairs > 0; --pairs) {
        accumulateOne<AlignedD, Aligned1, Aligned2>(s1, s2, d);
        accumulateOne<AlignedD, Aligned1, Aligned2>(s1 + 2, s2 + 2, d + 2);
        s1 += 4;
        s2 += 4;
        d += 4;
    }
    if (n & 1) {
        const double ar = s1[0], ai = s1[1], br = s2[0], bi = s2[1];
        d[0] = (d[0] + ar * br) - ai * bi;
        d[1] = (d[1] + ai * br) + ar * bi;
    }
}

using AccumulateLoop = void (*)(const double*, const double*, double*, int32_t);

// Indexed by the 16-byte alignment of srcDst (bit 2), src1 (bit 1) and src2 (bit 0).
constexpr AccumulateLoop kAccumulateLoops[8] = {
    accumulateLoop<false, false, false>, accumulateLoop<false, false, true>,
    accumulateLoop<false, true, false>,  accumulateLoop<false, true, true>,
    accumulateLoop<true, false, false>,  accumulateLoop<true, false, true>,
    accumulateLoop<true, true, false>,   accumulateLoop<true, true, true>,
};

#endif

} // namespace

// Per level: fftMulComplex_L01, fftMulComplex_L2, fftMulComplex_L3, fftMulComplex_L4.
void FFT_L(fftMulComplex)(const double* a, const double* b, double* dst, uint32_t n) noexcept
{
    mulComplex(a, b, dst, n);
}

// Per level: fftMulComplexInPlace_L01, fftMulComplexInPlace_L2, fftMulComplexInPlace_L3,
// fftMulComplexInPlace_L4.
void FFT_L(fftMulComplexInPlace)(const double* a, double* srcDst, uint32_t n) noexcept
{
    mulComplex(a, srcDst, srcDst, n);
}

// Per level: fftMulPackedInPlace_L01, fftMulPackedInPlace_L2, fftMulPackedInPlace_L3,
// fftMulPackedInPlace_L4.
int32_t FFT_L(fftMulPackedInPlace)(const double* src, double* srcDst, int32_t len) noexcept
{
    if (!src || !srcDst)
        return kFftNullPointer;
    if (len < 1)
        return kFftBadLength;
    srcDst[0] = srcDst[0] * src[0];
    const int32_t start = complexStart(len);
    if (start == 2)
        srcDst[1] = srcDst[1] * src[1];
    if (const uint32_t n = complexCount(len))
        FFT_L(fftMulComplexInPlace)(src + start, srcDst + start, n);
    return kFftOk;
}

// Per level: fftMulPacked_L01, fftMulPacked_L2, fftMulPacked_L3, fftMulPacked_L4.
int32_t FFT_L(fftMulPacked)(const double* src1, const double* src2, double* dst, int32_t len) noexcept
{
    // The in-place test comes first, so a null destination equal to a null source gets
    // the in-place form's statuses (which are the same: -8 ahead of -6).
    if (dst == src2)
        return FFT_L(fftMulPackedInPlace)(src1, dst, len);
    if (dst == src1)
        return FFT_L(fftMulPackedInPlace)(src2, dst, len);
    if (!src1 || !src2 || !dst)
        return kFftNullPointer;
    if (len < 1)
        return kFftBadLength;
    dst[0] = src1[0] * src2[0];
    const int32_t start = complexStart(len);
    if (start == 2)
        dst[1] = src1[1] * src2[1];
    if (const uint32_t n = complexCount(len))
        FFT_L(fftMulComplex)(src1 + start, src2 + start, dst + start, n);
    return kFftOk;
}

#if !defined(ZEK_FFT_PRODUCTS_AVX)
// Per level: fftAddProductComplexKernel_L01, fftAddProductComplexKernel_L2,
// fftAddProductComplexKernel_L3, fftAddProductComplexKernel_L4.
void FFT_L(fftAddProductComplexKernel)(const double* src1, const double* src2, double* srcDst, int32_t n) noexcept
{
    const int form = (aligned16(srcDst) ? 4 : 0) | (aligned16(src1) ? 2 : 0) | (aligned16(src2) ? 1 : 0);
    kAccumulateLoops[form](src1, src2, srcDst, n);
}
#endif

// Per level: fftAddProductComplex_L01, fftAddProductComplex_L2, fftAddProductComplex_L3,
// fftAddProductComplex_L4.
int32_t FFT_L(fftAddProductComplex)(const double* src1, const double* src2, double* srcDst, int32_t len) noexcept
{
    if (!src1 || !src2 || !srcDst)
        return kFftNullPointer;
    if (len < 1)
        return kFftBadLength;
#if defined(ZEK_FFT_PRODUCTS_AVX)
    fftAddProductComplexSelect_L4(src1, src2, srcDst, len);
#else
    FFT_L(fftAddProductComplexKernel)(src1, src2, srcDst, len);
#endif
    return kFftOk;
}

} // namespace zek
