// The four-lane AVX arithmetic shared by the L4 transform files: included inside each
// file's anonymous namespace, so every file keeps its own copies (no inline function
// crosses files). FftSseLanes.inl is the two-lane form for L01, L2 and L3, with the same
// names. No fused multiply-add. Included once per translation unit: the files of one
// level compiled as one unity batch share these definitions.

#pragma once

#include "fft/FftInline.h"

using Vd = __m256d;
constexpr int64_t kLanes = 4;

ZEK_INLINE Vd vadd(Vd a, Vd b)
{
    return _mm256_add_pd(a, b);
}

ZEK_INLINE Vd vsub(Vd a, Vd b)
{
    return _mm256_sub_pd(a, b);
}

ZEK_INLINE Vd vmul(Vd a, Vd b)
{
    return _mm256_mul_pd(a, b);
}

ZEK_INLINE Vd vset1(double x)
{
    return _mm256_set1_pd(x);
}

ZEK_INLINE void vstoreu(double* p, Vd v)
{
    _mm256_storeu_pd(p, v);
}
