// The lanes of the large-order path at L01, L2 and L3: SSE2 packed doubles, two points per
// pair-split unit (32 bytes: two real parts, then the two imaginary parts). Included by
// FftLarge_<family>.cpp after it has defined ZEK_FFT_SUFFIX and ZEK_FFT_FAMILY.

#include "fft/FftLevelName.h"

#include <emmintrin.h>

namespace zek {

namespace {

#include "fft/FftSseLanes.inl"

// The passes' tiles and records sit at 64-byte boundaries: aligned moves.
ZEK_INLINE Vd vloadTile(const double* p)
{
    return _mm_load_pd(p);
}

ZEK_INLINE void vstoreTile(double* p, Vd v)
{
    _mm_store_pd(p, v);
}

ZEK_INLINE Vd vloadu(const double* p)
{
    return _mm_loadu_pd(p);
}

// One pair-split unit at src as two interleaved points at dst.
ZEK_INLINE void interleaveUnit(double* dst, const double* src)
{
    const Vd re = _mm_loadu_pd(src), im = _mm_loadu_pd(src + 2);
    _mm_storeu_pd(dst, _mm_unpacklo_pd(re, im));
    _mm_storeu_pd(dst + 2, _mm_unpackhi_pd(re, im));
}

} // namespace

} // namespace zek

#include "fft/FftLargeBody.inl"

