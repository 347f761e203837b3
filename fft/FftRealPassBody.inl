// The real-spectrum post-pass and pre-pass of one family, two-lane packed-double
// arithmetic. Included by FftRealPass_<family>.cpp after it has defined ZEK_FFT_SUFFIX and
// ZEK_FFT_FAMILY (L01, L2 and L3; L4 has its own four-lane passes with the same
// arithmetic). Each step takes four bins from the front (k to k + 3) and their four mirrors
// from the back (n - k down to n - k - 3), one lane per bin of a pair (k, k + 1), and reads
// all of its inputs before it stores, so the passes work in place; the last step of a walk
// computes bin n/2 from both ends, with the same value.

#include "fft/FftCodelets.h"
#include "fft/FftInline.h"
#include "fft/FftLevelName.h"
#include "fft/FftLevels.h"

#include <emmintrin.h>

namespace zek {

namespace {

// The real and imaginary parts of bins k and k + 1 (front) or n - k and n - k - 1 (back),
// each pair in lane order (k, k + 1).
struct Lanes
{
    __m128d re;
    __m128d im;
};

ZEK_INLINE Lanes loadFront(const double* p, int64_t k)
{
    const __m128d lo = _mm_loadu_pd(p + 2 * k), hi = _mm_loadu_pd(p + 2 * k + 2);
    return {_mm_unpacklo_pd(lo, hi), _mm_unpackhi_pd(lo, hi)};
}

ZEK_INLINE Lanes loadBack(const double* p, int64_t k, int64_t n)
{
    const __m128d far = _mm_loadu_pd(p + 2 * (n - k - 1)), near = _mm_loadu_pd(p + 2 * (n - k));
    return {_mm_unpacklo_pd(near, far), _mm_unpackhi_pd(near, far)};
}

ZEK_INLINE void storeFront(double* p, int64_t k, Lanes v)
{
    _mm_storeu_pd(p + 2 * k, _mm_unpacklo_pd(v.re, v.im));
    _mm_storeu_pd(p + 2 * k + 2, _mm_unpackhi_pd(v.re, v.im));
}

ZEK_INLINE void storeBack(double* p, int64_t k, int64_t n, Lanes v)
{
    _mm_storeu_pd(p + 2 * (n - k), _mm_unpacklo_pd(v.re, v.im));
    _mm_storeu_pd(p + 2 * (n - k - 1), _mm_unpackhi_pd(v.re, v.im));
}

// W^k for the pair (k, k + 1) of a two-level table: coarse entry m times fine pair r.
ZEK_INLINE void twoLevelTwiddle(const double* table, int64_t m, int64_t r, __m128d& wr, __m128d& wi)
{
    const __m128d cr = _mm_set1_pd(table[1024 + 2 * m]), ci = _mm_set1_pd(table[1024 + 2 * m + 1]);
    const __m128d fr = _mm_load_pd(table + 2 * (r - 1)), fi = _mm_load_pd(table + 2 * (r - 1) + 2);
    wr = _mm_sub_pd(_mm_mul_pd(cr, fr), _mm_mul_pd(ci, fi));
    wi = _mm_add_pd(_mm_mul_pd(cr, fi), _mm_mul_pd(ci, fr));
}

// One pair of bins of the post-pass, one-level form: alpha = 0.5 cos, beta = 0.5 - 0.5 sin.
ZEK_INLINE void postOneLevel(Lanes& f, Lanes& b, __m128d alpha, __m128d beta)
{
    const __m128d sum = _mm_add_pd(f.im, b.im), dif = _mm_sub_pd(f.re, b.re);
    const __m128d u = _mm_add_pd(_mm_mul_pd(alpha, sum), _mm_mul_pd(beta, dif));
    const __m128d v = _mm_sub_pd(_mm_mul_pd(beta, sum), _mm_mul_pd(alpha, dif));
    const Lanes front = {_mm_add_pd(b.re, u), _mm_sub_pd(v, b.im)};
    const Lanes back = {_mm_sub_pd(f.re, u), _mm_sub_pd(v, f.im)};
    f = front;
    b = back;
}

// Two-level form: the inputs halved, then the unit twiddle (wr, wi).
ZEK_INLINE void postTwoLevel(Lanes& f, Lanes& b, __m128d wr, __m128d wi)
{
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d a = _mm_mul_pd(f.re, half), bi = _mm_mul_pd(f.im, half);
    const __m128d c = _mm_mul_pd(b.re, half), d = _mm_mul_pd(b.im, half);
    const __m128d sum = _mm_add_pd(bi, d), dif = _mm_sub_pd(a, c);
    const __m128d p = _mm_sub_pd(_mm_mul_pd(sum, wi), _mm_mul_pd(dif, wr));
    const __m128d q = _mm_add_pd(_mm_mul_pd(sum, wr), _mm_mul_pd(dif, wi));
    const __m128d re = _mm_add_pd(a, c), im = _mm_sub_pd(bi, d);
    f = {_mm_add_pd(re, q), _mm_add_pd(p, im)};
    b = {_mm_sub_pd(re, q), _mm_sub_pd(p, im)};
}

// The pre-pass, either form: alpha = cos and beta = -sin of the bin's angle (from the
// table, or the two-level product).
ZEK_INLINE void preBins(Lanes& f, Lanes& b, __m128d alpha, __m128d beta)
{
    const __m128d dif = _mm_sub_pd(f.re, b.re), sum = _mm_add_pd(f.im, b.im);
    const __m128d u = _mm_sub_pd(_mm_mul_pd(beta, dif), _mm_mul_pd(alpha, sum));
    const __m128d v = _mm_add_pd(_mm_mul_pd(alpha, dif), _mm_mul_pd(beta, sum));
    const __m128d re = _mm_add_pd(f.re, b.re), im = _mm_sub_pd(f.im, b.im);
    f = {_mm_add_pd(re, u), _mm_add_pd(v, im)};
    b = {_mm_sub_pd(re, u), _mm_sub_pd(v, im)};
}

constexpr int64_t kTwoLevelHalf = int64_t(1) << (fftLevelLimits[kFamily].twoLevelOrder - 1);


} // namespace

// Per level: fftRealPostForward_L01, fftRealPostForward_L2, fftRealPostForward_L3.
void FFT_L(fftRealPostForward)(double* data, int32_t n32, const double* table) noexcept
{
    const int64_t n = n32;
    if (n < kTwoLevelHalf) {
        for (int64_t k = 1; k <= n / 2; k += 4) {
            Lanes f0 = loadFront(data, k), f1 = loadFront(data, k + 2);
            Lanes b0 = loadBack(data, k, n), b1 = loadBack(data, k + 2, n);
            const double* t = table + 2 * (k - 1);
            postOneLevel(f0, b0, _mm_load_pd(t), _mm_load_pd(t + 2));
            postOneLevel(f1, b1, _mm_load_pd(t + 4), _mm_load_pd(t + 6));
            storeFront(data, k, f0);
            storeFront(data, k + 2, f1);
            storeBack(data, k, n, b0);
            storeBack(data, k + 2, n, b1);
        }
        return;
    }
    for (int64_t m = 0; m < n / 1024; ++m) {
        for (int64_t r = 1; r <= 512; r += 2) {
            const int64_t k = 512 * m + r;
            Lanes f = loadFront(data, k), b = loadBack(data, k, n);
            __m128d wr, wi;
            twoLevelTwiddle(table, m, r, wr, wi);
            postTwoLevel(f, b, wr, wi);
            storeFront(data, k, f);
            storeBack(data, k, n, b);
        }
    }
}

// Per level: fftRealPreInverse_L01, fftRealPreInverse_L2, fftRealPreInverse_L3.
void FFT_L(fftRealPreInverse)(const double* src, double* dst, int32_t n32, const double* table) noexcept
{
    const int64_t n = n32;
    if (n < kTwoLevelHalf) {
        for (int64_t k = 1; k <= n / 2; k += 4) {
            Lanes f0 = loadFront(src, k), f1 = loadFront(src, k + 2);
            Lanes b0 = loadBack(src, k, n), b1 = loadBack(src, k + 2, n);
            const double* t = table + 2 * (k - 1);
            preBins(f0, b0, _mm_load_pd(t), _mm_load_pd(t + 2));
            preBins(f1, b1, _mm_load_pd(t + 4), _mm_load_pd(t + 6));
            storeFront(dst, k, f0);
            storeFront(dst, k + 2, f1);
            storeBack(dst, k, n, b0);
            storeBack(dst, k + 2, n, b1);
        }
        return;
    }
    for (int64_t m = 0; m < n / 1024; ++m) {
        for (int64_t r = 1; r <= 512; r += 2) {
            const int64_t k = 512 * m + r;
            Lanes f = loadFront(src, k), b = loadBack(src, k, n);
            __m128d wr, wi;
            twoLevelTwiddle(table, m, r, wr, wi);
            preBins(f, b, wr, wi);
            storeFront(dst, k, f);
            storeBack(dst, k, n, b);
        }
    }
}

} // namespace zek
