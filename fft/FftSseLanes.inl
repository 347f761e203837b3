// The two-lane SSE2 arithmetic shared by the L01, L2 and L3 transform files (packed
// doubles): included inside each file's anonymous namespace, so every file keeps its own
// copies (no inline function crosses files). FftAvxLanes.inl is the four-lane form for
// L4, with the same names. No fused multiply-add. Included once per translation unit: the
// files of one level compiled as one unity batch share these definitions.

#pragma once

#include "fft/FftInline.h"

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

ZEK_INLINE void vstoreu(double* p, Vd v)
{
    _mm_storeu_pd(p, v);
}
