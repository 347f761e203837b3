// 32-point complex transforms of the L01, L2 and L3 families: one instruction sequence of
// SSE2 packed-double arithmetic, one complex value per register. Included by
// FftComplex32_<family>.cpp after it has defined ZEK_FFT_SUFFIX.
//
// A 4 x 2 x 4 decimation in frequency with every output computed straight into its natural
// index: radix-4 butterflies on x[k], x[k+8], x[k+16], x[k+24] with the twiddles w^(kq) as
// full complex products (w^8 by a part exchange), radix-2 butterflies on each group q with
// w^(4k) (w^4 and w^12 as a multiplication by sqrt(1/2), the rest of their factor by
// additions), then two 4-point transforms per group. The level-4 members follow the same
// operations per value, so the levels agree bit for bit on finite input up to zero signs.

#include "fft/FftCodelets.h"
#include "fft/FftInline.h"
#include "fft/FftLevelName.h"

#include <emmintrin.h>

namespace zek {

namespace {

// sin(k pi/16) for k = 0 to 8; sin(pi/16) one unit below the nearest double, as the
// library's sine returns it.
constexpr double kSin32[9] = {0.0, 0.19509032201612825, 0.3826834323650898, 0.5555702330196022, 0.7071067811865476,
                              0.8314696123025452, 0.9238795325112867, 0.9807852804032304, 1.0};

constexpr double cos32(int e)
{
    return e <= 8 ? kSin32[8 - e] : e <= 16 ? -kSin32[e - 8] : -kSin32[24 - e];
}

constexpr double sin32(int e)
{
    return e <= 8 ? kSin32[e] : e <= 16 ? kSin32[16 - e] : -kSin32[e - 16];
}

ZEK_INLINE __m128d swapParts(__m128d v)
{
    return _mm_shuffle_pd(v, v, 1);
}

// v w^8: -i v forward, +i v inverse.
template <bool Inverse>
ZEK_INLINE __m128d rot8(__m128d v)
{
    const __m128d sign = Inverse ? _mm_set_pd(0.0, -0.0) : _mm_set_pd(-0.0, 0.0);
    return _mm_xor_pd(swapParts(v), sign);
}

// v w^e as a full complex product: v (c, c) plus (forward) or minus (inverse) the
// exchanged v times (s, -s).
template <bool Inverse>
ZEK_INLINE __m128d twiddleSse(__m128d v, int e)
{
    const __m128d p = _mm_mul_pd(v, _mm_set1_pd(cos32(e)));
    const __m128d q = _mm_mul_pd(swapParts(v), _mm_set_pd(-sin32(e), sin32(e)));
    return Inverse ? _mm_sub_pd(p, q) : _mm_add_pd(p, q);
}

template <bool Aligned>
ZEK_INLINE __m128d loadSse(const double* p)
{
    if constexpr (Aligned)
        return _mm_load_pd(p);
    else
        return _mm_loadh_pd(_mm_load_sd(p), p + 1);
}

template <bool Aligned>
ZEK_INLINE void storeSse(double* p, __m128d v)
{
    if constexpr (Aligned) {
        _mm_store_pd(p, v);
    } else {
        _mm_storel_pd(p, v);
        _mm_storeh_pd(p + 1, v);
    }
}

template <bool Inverse, bool Scaled, bool Aligned>
ZEK_INLINE void complex32(const double* src, double* dst, double factor)
{
    __m128d x[32];
    for (int k = 0; k < 32; ++k)
        x[k] = loadSse<Aligned>(src + 2 * k);

    __m128d y[4][8];
    for (int k = 0; k < 8; ++k) {
        const __m128d a0 = _mm_add_pd(x[k], x[k + 16]);
        const __m128d a1 = _mm_sub_pd(x[k], x[k + 16]);
        const __m128d b0 = _mm_add_pd(x[k + 8], x[k + 24]);
        const __m128d b1 = rot8<Inverse>(_mm_sub_pd(x[k + 8], x[k + 24]));
        y[0][k] = _mm_add_pd(a0, b0);
        y[2][k] = _mm_sub_pd(a0, b0);
        y[1][k] = _mm_add_pd(a1, b1);
        y[3][k] = _mm_sub_pd(a1, b1);
    }
    for (int q = 1; q < 4; ++q)
        for (int k = 1; k < 8; ++k)
            y[q][k] = k * q == 8 ? rot8<Inverse>(y[q][k]) : twiddleSse<Inverse>(y[q][k], k * q);

    const __m128d half = _mm_set1_pd(kSin32[4]);
    const __m128d scale = _mm_set1_pd(factor);
    for (int q = 0; q < 4; ++q) {
        __m128d u[4], v[4];
        for (int k = 0; k < 4; ++k) {
            u[k] = _mm_add_pd(y[q][k], y[q][k + 4]);
            v[k] = _mm_sub_pd(y[q][k], y[q][k + 4]);
        }
        // w^4 and w^12: sqrt(1/2) here, the factors (1 -+ i) and (-1 -+ i) by additions.
        const __m128d t1 = _mm_mul_pd(v[1], half);
        const __m128d t3 = _mm_mul_pd(v[3], half);
        v[1] = _mm_add_pd(t1, rot8<Inverse>(t1));
        v[2] = rot8<Inverse>(v[2]);
        v[3] = _mm_sub_pd(rot8<Inverse>(t3), t3);
        for (int part = 0; part < 2; ++part) {
            const __m128d* p = part == 0 ? u : v;
            const __m128d e0 = _mm_add_pd(p[0], p[2]);
            const __m128d e1 = _mm_sub_pd(p[0], p[2]);
            const __m128d o0 = _mm_add_pd(p[1], p[3]);
            const __m128d o1 = rot8<Inverse>(_mm_sub_pd(p[1], p[3]));
            __m128d r[4] = {_mm_add_pd(e0, o0), _mm_add_pd(e1, o1), _mm_sub_pd(e0, o0), _mm_sub_pd(e1, o1)};
            for (int m = 0; m < 4; ++m) {
                if constexpr (Scaled)
                    r[m] = _mm_mul_pd(r[m], scale);
                storeSse<Aligned>(dst + 2 * (8 * m + 4 * part + q), r[m]);
            }
        }
    }
}

template <bool Inverse, bool Scaled>
void complex32Member(const double* src, double* dst, double factor)
{
    if (((reinterpret_cast<uintptr_t>(src) | reinterpret_cast<uintptr_t>(dst)) & 15) == 0)
        complex32<Inverse, Scaled, true>(src, dst, factor);
    else
        complex32<Inverse, Scaled, false>(src, dst, factor);
}


} // namespace

// Per level: fftComplex32Forward_L01, fftComplex32Forward_L2, fftComplex32Forward_L3.
void FFT_L(fftComplex32Forward)(const double* src, double* dst) noexcept
{
    complex32Member<false, false>(src, dst, 1.0);
}

// Per level: fftComplex32ForwardScaled_L01, fftComplex32ForwardScaled_L2,
// fftComplex32ForwardScaled_L3.
void FFT_L(fftComplex32ForwardScaled)(const double* src, double* dst, double factor) noexcept
{
    complex32Member<false, true>(src, dst, factor);
}

// Per level: fftComplex32Inverse_L01, fftComplex32Inverse_L2, fftComplex32Inverse_L3.
void FFT_L(fftComplex32Inverse)(const double* src, double* dst) noexcept
{
    complex32Member<true, false>(src, dst, 1.0);
}

// Per level: fftComplex32InverseScaled_L01, fftComplex32InverseScaled_L2,
// fftComplex32InverseScaled_L3.
void FFT_L(fftComplex32InverseScaled)(const double* src, double* dst, double factor) noexcept
{
    complex32Member<true, true>(src, dst, factor);
}

} // namespace zek
