// Real-spectrum post-pass and pre-pass of the L4 family: the same walks and the same
// per-bin arithmetic as the two-lane passes of the other families, on four bins per AVX
// register. Each step takes four bins from the front (k to k + 3) and their four mirrors
// from the back (n - k down to n - k - 3), one lane per bin in that order, and reads all of
// its inputs before it stores, so the passes work in place; the last step of a walk
// computes bin n/2 from both ends, with the same value.
#define ZEK_FFT_SUFFIX _L4
#define ZEK_FFT_FAMILY kFftFamilyL4

#include "fft/FftLevelName.h"
#include "fft/FftCodelets.h"
#include "fft/FftInline.h"
#include "fft/FftLevels.h"

#include <immintrin.h>

namespace zek {

namespace {

// The real and imaginary parts of four bins, lane j holding bin k + j (front) or
// n - k - j (back).
struct Lanes
{
    __m256d re;
    __m256d im;
};

// Two 16-byte halves into one register: lo in lanes 0-1, hi in lanes 2-3.
ZEK_INLINE __m256d halves(const double* lo, const double* hi)
{
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(lo)), _mm_loadu_pd(hi), 1);
}

// Bins a, b, c, d (each one complex value at p + 2 x) into lane order (a, b, c, d).
ZEK_INLINE Lanes loadBins(const double* p, int64_t a, int64_t b, int64_t c, int64_t d)
{
    const __m256d ac = halves(p + 2 * a, p + 2 * c), bd = halves(p + 2 * b, p + 2 * d);
    return {_mm256_unpacklo_pd(ac, bd), _mm256_unpackhi_pd(ac, bd)};
}

ZEK_INLINE void storeBins(double* p, int64_t a, int64_t b, int64_t c, int64_t d, Lanes v)
{
    const __m256d ac = _mm256_unpacklo_pd(v.re, v.im), bd = _mm256_unpackhi_pd(v.re, v.im);
    _mm_storeu_pd(p + 2 * a, _mm256_castpd256_pd128(ac));
    _mm_storeu_pd(p + 2 * b, _mm256_castpd256_pd128(bd));
    _mm_storeu_pd(p + 2 * c, _mm256_extractf128_pd(ac, 1));
    _mm_storeu_pd(p + 2 * d, _mm256_extractf128_pd(bd, 1));
}

ZEK_INLINE Lanes loadFront(const double* p, int64_t k)
{
    return loadBins(p, k, k + 1, k + 2, k + 3);
}

ZEK_INLINE Lanes loadBack(const double* p, int64_t k, int64_t n)
{
    return loadBins(p, n - k, n - k - 1, n - k - 2, n - k - 3);
}

ZEK_INLINE void storeFront(double* p, int64_t k, Lanes v)
{
    storeBins(p, k, k + 1, k + 2, k + 3, v);
}

ZEK_INLINE void storeBack(double* p, int64_t k, int64_t n, Lanes v)
{
    storeBins(p, n - k, n - k - 1, n - k - 2, n - k - 3, v);
}

// A one-level table keeps, for each pair of bins (k, k + 1), the pair's first coefficients
// then its second: the four bins from k take the pair at t and the pair at t + 4.
ZEK_INLINE void tableQuad(const double* t, __m256d& first, __m256d& second)
{
    first = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(t)), _mm_load_pd(t + 4), 1);
    second = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(t + 2)), _mm_load_pd(t + 6), 1);
}

// W^k for the bins r to r + 3 of walk m of a two-level table: coarse entry m times the fine
// entries.
ZEK_INLINE void twoLevelTwiddle(const double* table, int64_t m, int64_t r, __m256d& wr, __m256d& wi)
{
    const __m256d cr = _mm256_set1_pd(table[1024 + 2 * m]), ci = _mm256_set1_pd(table[1024 + 2 * m + 1]);
    __m256d fr, fi;
    tableQuad(table + 2 * (r - 1), fr, fi);
    wr = _mm256_sub_pd(_mm256_mul_pd(cr, fr), _mm256_mul_pd(ci, fi));
    wi = _mm256_add_pd(_mm256_mul_pd(cr, fi), _mm256_mul_pd(ci, fr));
}

// Four bins of the post-pass, one-level form: alpha = 0.5 cos, beta = 0.5 - 0.5 sin.
ZEK_INLINE void postOneLevel(Lanes& f, Lanes& b, __m256d alpha, __m256d beta)
{
    const __m256d sum = _mm256_add_pd(f.im, b.im), dif = _mm256_sub_pd(f.re, b.re);
    const __m256d u = _mm256_add_pd(_mm256_mul_pd(alpha, sum), _mm256_mul_pd(beta, dif));
    const __m256d v = _mm256_sub_pd(_mm256_mul_pd(beta, sum), _mm256_mul_pd(alpha, dif));
    const Lanes front = {_mm256_add_pd(b.re, u), _mm256_sub_pd(v, b.im)};
    const Lanes back = {_mm256_sub_pd(f.re, u), _mm256_sub_pd(v, f.im)};
    f = front;
    b = back;
}

// Two-level form: the inputs halved, then the unit twiddle (wr, wi).
ZEK_INLINE void postTwoLevel(Lanes& f, Lanes& b, __m256d wr, __m256d wi)
{
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d a = _mm256_mul_pd(f.re, half), bi = _mm256_mul_pd(f.im, half);
    const __m256d c = _mm256_mul_pd(b.re, half), d = _mm256_mul_pd(b.im, half);
    const __m256d sum = _mm256_add_pd(bi, d), dif = _mm256_sub_pd(a, c);
    const __m256d p = _mm256_sub_pd(_mm256_mul_pd(sum, wi), _mm256_mul_pd(dif, wr));
    const __m256d q = _mm256_add_pd(_mm256_mul_pd(sum, wr), _mm256_mul_pd(dif, wi));
    const __m256d re = _mm256_add_pd(a, c), im = _mm256_sub_pd(bi, d);
    f = {_mm256_add_pd(re, q), _mm256_add_pd(p, im)};
    b = {_mm256_sub_pd(re, q), _mm256_sub_pd(p, im)};
}

// The pre-pass, either form: alpha = cos and beta = -sin of the bin's angle (from the
// table, or the two-level product).
ZEK_INLINE void preBins(Lanes& f, Lanes& b, __m256d alpha, __m256d beta)
{
    const __m256d dif = _mm256_sub_pd(f.re, b.re), sum = _mm256_add_pd(f.im, b.im);
    const __m256d u = _mm256_sub_pd(_mm256_mul_pd(beta, dif), _mm256_mul_pd(alpha, sum));
    const __m256d v = _mm256_add_pd(_mm256_mul_pd(alpha, dif), _mm256_mul_pd(beta, sum));
    const __m256d re = _mm256_add_pd(f.re, b.re), im = _mm256_sub_pd(f.im, b.im);
    f = {_mm256_add_pd(re, u), _mm256_add_pd(v, im)};
    b = {_mm256_sub_pd(re, u), _mm256_sub_pd(v, im)};
}

constexpr int64_t kTwoLevelHalf = int64_t(1) << (fftLevelLimits[kFamily].twoLevelOrder - 1);


} // namespace

void fftRealPostForward_L4(double* data, int32_t n32, const double* table) noexcept
{
    const int64_t n = n32;
    if (n < kTwoLevelHalf) {
        for (int64_t k = 1; k <= n / 2; k += 4) {
            Lanes f = loadFront(data, k), b = loadBack(data, k, n);
            __m256d alpha, beta;
            tableQuad(table + 2 * (k - 1), alpha, beta);
            postOneLevel(f, b, alpha, beta);
            storeFront(data, k, f);
            storeBack(data, k, n, b);
        }
        return;
    }
    for (int64_t m = 0; m < n / 1024; ++m) {
        for (int64_t r = 1; r <= 512; r += 4) {
            const int64_t k = 512 * m + r;
            Lanes f = loadFront(data, k), b = loadBack(data, k, n);
            __m256d wr, wi;
            twoLevelTwiddle(table, m, r, wr, wi);
            postTwoLevel(f, b, wr, wi);
            storeFront(data, k, f);
            storeBack(data, k, n, b);
        }
    }
}

void fftRealPreInverse_L4(const double* src, double* dst, int32_t n32, const double* table) noexcept
{
    const int64_t n = n32;
    if (n < kTwoLevelHalf) {
        for (int64_t k = 1; k <= n / 2; k += 4) {
            Lanes f = loadFront(src, k), b = loadBack(src, k, n);
            __m256d alpha, beta;
            tableQuad(table + 2 * (k - 1), alpha, beta);
            preBins(f, b, alpha, beta);
            storeFront(dst, k, f);
            storeBack(dst, k, n, b);
        }
        return;
    }
    for (int64_t m = 0; m < n / 1024; ++m) {
        for (int64_t r = 1; r <= 512; r += 4) {
            const int64_t k = 512 * m + r;
            Lanes f = loadFront(src, k), b = loadBack(src, k, n);
            __m256d wr, wi;
            twoLevelTwiddle(table, m, r, wr, wi);
            preBins(f, b, wr, wi);
            storeFront(dst, k, f);
            storeBack(dst, k, n, b);
        }
    }
}

} // namespace zek
