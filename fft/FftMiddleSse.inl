// The middle-order complex transform of the L01, L2 and L3 families: SSE2 packed-double
// arithmetic, two lanes. Included by FftMiddle_<family>.cpp after it has defined
// ZEK_FFT_SUFFIX and ZEK_FFT_FAMILY; the families differ only in their stage plans.
//
// The first stage holds one interleaved point per register, the later stages the real or
// the imaginary parts of two consecutive points (the pair-split layout of W).

#include "fft/FftLarge.h"
#include "fft/FftLevelName.h"
#include "fft/FftLevels.h"
#include "fft/FftMiddle.h"

#include <emmintrin.h>

namespace zek {

namespace {

#include "fft/FftSseLanes.inl"

ZEK_INLINE Vd vload(const double* p)
{
    return _mm_load_pd(p);
}

ZEK_INLINE void vstore(double* p, Vd v)
{
    _mm_store_pd(p, v);
}

ZEK_INLINE void storeInterleaved(double* p, Vd re, Vd im)
{
    _mm_storeu_pd(p, _mm_unpacklo_pd(re, im));
    _mm_storeu_pd(p + 2, _mm_unpackhi_pd(re, im));
}

// One complex point, real part in the low lane.
struct Packed
{
    Vd v;
};

ZEK_INLINE Packed add(Packed a, Packed b)
{
    return {_mm_add_pd(a.v, b.v)};
}

ZEK_INLINE Packed sub(Packed a, Packed b)
{
    return {_mm_sub_pd(a.v, b.v)};
}

// -i z = (im, -re) forward, +i z = (-im, re) inverse: a swap and one sign.
template <bool Inverse>
ZEK_INLINE Vd negI(Vd z)
{
    const Vd sign = Inverse ? _mm_set_pd(0.0, -0.0) : _mm_set_pd(-0.0, 0.0);
    return _mm_xor_pd(_mm_shuffle_pd(z, z, 1), sign);
}

template <bool Inverse>
ZEK_INLINE Packed addNegI(Packed a, Packed b)
{
    return {_mm_add_pd(a.v, negI<Inverse>(b.v))};
}

template <bool Inverse>
ZEK_INLINE Packed subNegI(Packed a, Packed b)
{
    return {_mm_sub_pd(a.v, negI<Inverse>(b.v))};
}

template <bool Inverse>
ZEK_INLINE Packed mulW1(Packed z)
{
    return {_mm_mul_pd(_mm_add_pd(z.v, negI<Inverse>(z.v)), _mm_set1_pd(0.7071067811865475))};
}

ZEK_INLINE Packed loadPacked(const double* p)
{
    return {_mm_loadu_pd(p)};
}

ZEK_INLINE void storePacked(double* p, Packed z)
{
    _mm_storeu_pd(p, z.v);
}

// Points a and b of one group into one pair-split block at p.
ZEK_INLINE void storePair(double* p, Packed a, Packed b)
{
    _mm_store_pd(p, _mm_unpacklo_pd(a.v, b.v));
    _mm_store_pd(p + 2, _mm_unpackhi_pd(a.v, b.v));
}

#include "fft/FftMiddleButterflies.inl"

// The first stage: group g fills W points g r .. g r + r - 1 with the r-point DFT of the
// points b + m n/r, b the bit reversal of g; the table entry i holds the double offset of
// the reversed quad index i, so a radix-8 group takes its base from entry 2g.
template <bool Inverse>
void firstStage(const double* src, double* w, int64_t n, int32_t radix, const uint32_t* bitReversal)
{
    if (radix == 4) {
        const int64_t stride = n / 2;  // n/4 points in doubles
        for (int64_t g = 0; g < n / 4; ++g) {
            const double* p = src + bitReversal[g];
            Packed x[4];
            #pragma GCC unroll 8
            for (int m = 0; m < 4; ++m)
                x[m] = loadPacked(p + m * stride);
            dft4<Inverse>(x);
            double* out = w + 8 * g;
            storePair(out, x[0], x[1]);
            storePair(out + 4, x[2], x[3]);
        }
    } else {
        const int64_t stride = n / 4;  // n/8 points in doubles
        for (int64_t g = 0; g < n / 8; ++g) {
            const double* p = src + bitReversal[2 * g];
            Packed x[8];
            #pragma GCC unroll 8
            for (int m = 0; m < 8; ++m)
                x[m] = loadPacked(p + m * stride);
            dft8<Inverse>(x);
            double* out = w + 16 * g;
            #pragma GCC unroll 8
            for (int q = 0; q < 8; q += 2)
                storePair(out + 2 * q, x[q], x[q + 1]);
        }
    }
}

// The block transform's first stage: group g takes the r consecutive points g r ..
// g r + r - 1 of a row that holds its sequence in bit-reversed order, so its leg t is point
// g r + rev(t), and writes their DFT to the same positions of W in the pair-split layout.
// Each group reads all its points before it writes them, so W may be the row. L2 and L3
// prefetch the row ahead when it is aligned; L01 does not.
template <bool Inverse>
void firstStageRuns(const double* row, double* w, int64_t n, int32_t radix)
{
    const bool prefetch = kFamily != kFftFamilyL01 && row == w;
    if (radix == 4) {
        for (int64_t g = 0; g < n / 4; ++g) {
            const double* p = row + 8 * g;
            Packed x[4] = {loadPacked(p), loadPacked(p + 4), loadPacked(p + 2), loadPacked(p + 6)};
            dft4<Inverse>(x);
            double* out = w + 8 * g;
            storePair(out, x[0], x[1]);
            storePair(out + 4, x[2], x[3]);
        }
    } else {
        for (int64_t g = 0; g < n / 8; ++g) {
            const double* p = row + 16 * g;
            if (prefetch) {
                _mm_prefetch(reinterpret_cast<const char*>(p + 64), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(p + 72), _MM_HINT_T0);
            }
            Packed x[8];
            #pragma GCC unroll 8
            for (int t = 0; t < 8; ++t)
                x[t] = loadPacked(p + 2 * (((t & 1) << 2) | (t & 2) | (t >> 2)));
            dft8<Inverse>(x);
            double* out = w + 16 * g;
            #pragma GCC unroll 8
            for (int q = 0; q < 8; q += 2)
                storePair(out + 2 * q, x[q], x[q + 1]);
        }
    }
}

#include "fft/FftMiddleBody.inl"

