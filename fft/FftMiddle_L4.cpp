// The middle-order complex transform of the L4 family: AVX arithmetic on four lanes, no
// fused multiply-add. The later stages hold the real or the imaginary parts of four
// consecutive points per register (the quad-split layout of W); the first stage holds two
// interleaved points per register, each the same input leg of a different group: groups
// whose bit-reversed bases differ by one read neighbouring points, so one 32-byte load
// feeds two butterflies.
#define ZEK_FFT_SUFFIX _L4
#define ZEK_FFT_FAMILY kFftFamilyL4

#include "fft/FftLarge.h"
#include "fft/FftLevelName.h"
#include "fft/FftLevels.h"
#include "fft/FftMiddle.h"

#include <immintrin.h>

namespace zek {

namespace {

#include "fft/FftAvxLanes.inl"

ZEK_INLINE Vd vload(const double* p)
{
    return _mm256_load_pd(p);
}

ZEK_INLINE void vstore(double* p, Vd v)
{
    _mm256_store_pd(p, v);
}

// Four points from their real and imaginary parts, as two 32-byte stores at any alignment.
ZEK_INLINE void storeInterleaved(double* p, Vd re, Vd im)
{
    const Vd lo = _mm256_unpacklo_pd(re, im);  // points 0 and 2
    const Vd hi = _mm256_unpackhi_pd(re, im);  // points 1 and 3
    _mm256_storeu_pd(p, _mm256_permute2f128_pd(lo, hi, 0x20));
    _mm256_storeu_pd(p + 4, _mm256_permute2f128_pd(lo, hi, 0x31));
}

// Two interleaved points, each real part in the lower lane of its half.
struct Packed
{
    Vd v;
};

ZEK_INLINE Packed add(Packed a, Packed b)
{
    return {_mm256_add_pd(a.v, b.v)};
}

ZEK_INLINE Packed sub(Packed a, Packed b)
{
    return {_mm256_sub_pd(a.v, b.v)};
}

template <bool Inverse>
ZEK_INLINE Vd negI(Vd z)
{
    const Vd sign = Inverse ? _mm256_set_pd(0.0, -0.0, 0.0, -0.0) : _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
    return _mm256_xor_pd(_mm256_permute_pd(z, 0x5), sign);
}

template <bool Inverse>
ZEK_INLINE Packed addNegI(Packed a, Packed b)
{
    return {_mm256_add_pd(a.v, negI<Inverse>(b.v))};
}

template <bool Inverse>
ZEK_INLINE Packed subNegI(Packed a, Packed b)
{
    return {_mm256_sub_pd(a.v, negI<Inverse>(b.v))};
}

template <bool Inverse>
ZEK_INLINE Packed mulW1(Packed z)
{
    return {_mm256_mul_pd(_mm256_add_pd(z.v, negI<Inverse>(z.v)), _mm256_set1_pd(0.7071067811865475))};
}

ZEK_INLINE Packed loadPacked(const double* p)
{
    return {_mm256_loadu_pd(p)};
}

// Only the two-lane road of the shared body stores packed points; four lanes never do.
[[maybe_unused]] ZEK_INLINE void storePacked(double* p, Packed z)
{
    _mm256_storeu_pd(p, z.v);
}

#include "fft/FftMiddleButterflies.inl"

// Four outputs q = 0..3 of two groups A (lower halves) and B (upper halves) as one
// quad-split block each.
ZEK_INLINE void storeQuads(double* a, double* b, Packed x0, Packed x1, Packed x2, Packed x3)
{
    const Vd re01 = _mm256_unpacklo_pd(x0.v, x1.v), im01 = _mm256_unpackhi_pd(x0.v, x1.v);
    const Vd re23 = _mm256_unpacklo_pd(x2.v, x3.v), im23 = _mm256_unpackhi_pd(x2.v, x3.v);
    _mm256_store_pd(a, _mm256_permute2f128_pd(re01, re23, 0x20));
    _mm256_store_pd(a + 4, _mm256_permute2f128_pd(im01, im23, 0x20));
    _mm256_store_pd(b, _mm256_permute2f128_pd(re01, re23, 0x31));
    _mm256_store_pd(b + 4, _mm256_permute2f128_pd(im01, im23, 0x31));
}

// The first stage, reading every fourth table entry. Radix 8: step t computes groups t and
// t + n/16, whose bases are R = entry 4t (as a point index) and R + 1. Radix 4: step t
// computes groups t, t + n/8, t + n/16 and t + 3n/16, with bases R = twice entry 4t and
// R + 1, R + 2, R + 3.
template <bool Inverse>
void firstStage(const double* src, double* w, int64_t n, int32_t radix, const uint32_t* bitReversal)
{
    if (radix == 4) {
        const int64_t stride = n / 2;
        for (int64_t t = 0; t < n / 16; ++t) {
            const double* p = src + 4 * int64_t(bitReversal[4 * t]);
            Packed lo[4], hi[4];
            #pragma GCC unroll 8
            for (int m = 0; m < 4; ++m) {
                lo[m] = loadPacked(p + m * stride);
                hi[m] = loadPacked(p + m * stride + 4);
            }
            dft4<Inverse>(lo);
            dft4<Inverse>(hi);
            double* out = w + 8 * t;
            storeQuads(out, out + n, lo[0], lo[1], lo[2], lo[3]);
            storeQuads(out + n / 2, out + 3 * n / 2, hi[0], hi[1], hi[2], hi[3]);
        }
    } else {
        const int64_t stride = n / 4;
        for (int64_t t = 0; t < n / 16; ++t) {
            const double* p = src + 2 * int64_t(bitReversal[4 * t]);
            Packed x[8];
            #pragma GCC unroll 8
            for (int m = 0; m < 8; ++m)
                x[m] = loadPacked(p + m * stride);
            dft8<Inverse>(x);
            double* out = w + 16 * t;
            storeQuads(out, out + n, x[0], x[1], x[2], x[3]);
            storeQuads(out + 8, out + n + 8, x[4], x[5], x[6], x[7]);
        }
    }
}

// The same leg of two neighbouring groups of a row as one packed pair: lower half from a,
// upper half from b.
ZEK_INLINE Packed loadTwo(const double* a, const double* b)
{
    return {_mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(a)), _mm_loadu_pd(b), 1)};
}

// The block transform's first stage (radix 4: every length the block transform takes at
// L4): group g takes the four consecutive points 4g .. 4g + 3 of a row that holds its
// sequence in bit-reversed order (leg t is point 4g + rev(t)) and writes their DFT as one
// quad-split block at the same position of W. Groups g and g + 1 share the registers;
// both read all their points before either writes, so W may be the row. The row is
// prefetched 512 and 576 bytes ahead.
template <bool Inverse>
void firstStageRuns(const double* row, double* w, int64_t n, int32_t /*radix*/)
{
    for (int64_t g = 0; g < n / 4; g += 2) {
        const double* p = row + 8 * g;
        _mm_prefetch(reinterpret_cast<const char*>(p + 64), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(p + 72), _MM_HINT_T0);
        Packed x[4] = {loadTwo(p, p + 8), loadTwo(p + 4, p + 12), loadTwo(p + 2, p + 10), loadTwo(p + 6, p + 14)};
        dft4<Inverse>(x);
        storeQuads(w + 8 * g, w + 8 * g + 8, x[0], x[1], x[2], x[3]);
    }
}

#include "fft/FftMiddleBody.inl"

