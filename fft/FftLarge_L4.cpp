// Large-order path of the L4 family: AVX arithmetic on four lanes, no fused multiply-add;
// quad-split units of four points (64 bytes: four real parts, then the four imaginary
// parts).
#define ZEK_FFT_SUFFIX _L4
#define ZEK_FFT_FAMILY kFftFamilyL4

#include "fft/FftLevelName.h"
#include "fft/FftLevels.h"

#include <immintrin.h>

namespace zek {

namespace {

#include "fft/FftAvxLanes.inl"

// The passes take tiles and records at any alignment.
ZEK_INLINE Vd vloadTile(const double* p)
{
    return _mm256_loadu_pd(p);
}

ZEK_INLINE void vstoreTile(double* p, Vd v)
{
    _mm256_storeu_pd(p, v);
}

ZEK_INLINE Vd vloadu(const double* p)
{
    return _mm256_loadu_pd(p);
}

// One quad-split unit at src as four interleaved points at dst.
ZEK_INLINE void interleaveUnit(double* dst, const double* src)
{
    const Vd re = _mm256_loadu_pd(src), im = _mm256_loadu_pd(src + 4);
    const Vd lo = _mm256_unpacklo_pd(re, im);  // points 0 and 2
    const Vd hi = _mm256_unpackhi_pd(re, im);  // points 1 and 3
    _mm256_storeu_pd(dst, _mm256_permute2f128_pd(lo, hi, 0x20));
    _mm256_storeu_pd(dst + 4, _mm256_permute2f128_pd(lo, hi, 0x31));
}

} // namespace

} // namespace zek

#include "fft/FftLargeBody.inl"

