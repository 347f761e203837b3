// The lanes of the large-order path at L01, L2 and L3: SSE2 packed doubles, two points per
// pair-split unit (32 bytes: two real parts, then the two imaginary parts). Included by
// FftLarge_<family>.cpp after it has defined ZEK_FFT_SUFFIX and kFamily.

#include <emmintrin.h>

namespace zek {

namespace {

#define ZEK_INLINE inline __attribute__((always_inline))

using Vd = __m128d;
constexpr int64_t kLanes = 2;

ZEK_INLINE Vd vadd(Vd a, Vd b)
{
    return _mm_add_pd(a, b);
}

ZEK_INLINE Vd vsub(Vd a, Vd b)
{
    return _mm_sub_pd(a, b);
}

ZEK_INLINE Vd vmul(Vd a, Vd b)
{
    return _mm_mul_pd(a, b);
}

ZEK_INLINE Vd vset1(double x)
{
    return _mm_set1_pd(x);
}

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

ZEK_INLINE void vstoreu(double* p, Vd v)
{
    _mm_storeu_pd(p, v);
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

#undef ZEK_INLINE
