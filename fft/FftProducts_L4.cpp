// Spectrum products of the L4 family (CPU level 4): the packed multiply in the AVX encoding
// of the shared two-lane kernels, and a four-lane multiply-accumulate that aligns its
// stores to 64-byte lines and prefetches when the arrays outgrow 32 KB.
#define ZEK_FFT_SUFFIX _L4
#define ZEK_FFT_FAMILY kFftFamilyL4

#define ZEK_FFT_PRODUCTS_AVX
#include "fft/FftProductsBody.inl"

namespace zek {

namespace {

constexpr int32_t kPrefetchDistance = 256;  // bytes: four lines ahead
constexpr int64_t kPrefetchAbove = 32768;   // bytes of the three arrays together

uintptr_t byteAddress(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// Two complex numbers from two unaligned 128-bit halves.
[[gnu::always_inline]] inline __m256d loadPair(const double* p)
{
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)), _mm_loadu_pd(p + 2), 1);
}

[[gnu::always_inline]] inline void storePair(double* p, __m256d v)
{
    _mm_storeu_pd(p, _mm256_castpd256_pd128(v));
    _mm_storeu_pd(p + 2, _mm256_extractf128_pd(v, 1));
}

// d += a * b for two numbers, the product formed whole and added in one addition:
// d + ([ar br, ai br] -/+ [ai bi, ar bi]).
[[gnu::always_inline]] inline void accumulatePair(const double* s1, const double* s2, double* d)
{
    const __m256d a = loadPair(s1);
    const __m256d b = loadPair(s2);
    const __m256d re = _mm256_mul_pd(a, _mm256_movedup_pd(b));
    const __m256d im = _mm256_mul_pd(_mm256_permute_pd(a, 0x5), _mm256_permute_pd(b, 0xF));
    storePair(d, _mm256_add_pd(loadPair(d), _mm256_addsub_pd(re, im)));
}

// The same for one number.
[[gnu::always_inline]] inline void accumulateSingle(const double* s1, const double* s2, double* d)
{
    const __m128d a = _mm_loadu_pd(s1);
    const __m128d b = _mm_loadu_pd(s2);
    const __m128d re = _mm_mul_pd(a, _mm_movedup_pd(b));
    const __m128d im = _mm_mul_pd(_mm_shuffle_pd(a, a, 1), _mm_unpackhi_pd(b, b));
    _mm_storeu_pd(d, _mm_add_pd(_mm_loadu_pd(d), _mm_addsub_pd(re, im)));
}

[[gnu::always_inline]] inline void prefetch(const void* p, int32_t distance)
{
    // A prefetch never faults, so the address may lie past the array's end.
    _mm_prefetch(reinterpret_cast<const char*>(byteAddress(p) + uintptr_t(intptr_t(distance))), _MM_HINT_T0);
}

} // namespace

void fftAddProductComplexKernel_L4(const double* src1, const double* src2, double* srcDst, int32_t n,
                                   int32_t distance1, int32_t distance2, int32_t distance3) noexcept
{
    // Head: up to the next 64-byte line of srcDst (a 16-byte aligned srcDst reaches it).
    if (const uintptr_t offset = byteAddress(srcDst) & 63) {
        int32_t head = 4 - int32_t(offset / 16);
        if (head > n)
            head = n;
        n -= head;
        for (; head >= 2; head -= 2) {
            accumulatePair(src1, src2, srcDst);
            src1 += 4;
            src2 += 4;
            srcDst += 4;
        }
        if (head == 1) {
            accumulateSingle(src1, src2, srcDst);
            src1 += 2;
            src2 += 2;
            srcDst += 2;
        }
    }

    if (distance1 != 0 || distance3 != 0) {
        // One line of each array a step, each stream prefetched its distance ahead.
        for (int32_t blocks = n / 4; blocks > 0; --blocks) {
            prefetch(src1, distance1);
            prefetch(src2, distance2);
            prefetch(srcDst, distance3);
            accumulatePair(src1, src2, srcDst);
            accumulatePair(src1 + 4, src2 + 4, srcDst + 4);
            src1 += 8;
            src2 += 8;
            srcDst += 8;
        }
        n &= 3;
    } else {
        for (int32_t blocks = n / 8; blocks > 0; --blocks) {
            for (int32_t k = 0; k < 16; k += 4)
                accumulatePair(src1 + k, src2 + k, srcDst + k);
            src1 += 16;
            src2 += 16;
            srcDst += 16;
        }
        n &= 7;
        if (n >= 4) {
            accumulatePair(src1, src2, srcDst);
            accumulatePair(src1 + 4, src2 + 4, srcDst + 4);
            src1 += 8;
            src2 += 8;
            srcDst += 8;
            n -= 4;
        }
    }
    if (n >= 2) {
        accumulatePair(src1, src2, srcDst);
        src1 += 4;
        src2 += 4;
        srcDst += 4;
        n -= 2;
    }
    if (n == 1)
        accumulateSingle(src1, src2, srcDst);
    _mm256_zeroupper();
}

void fftAddProductComplexSelect_L4(const double* src1, const double* src2, double* srcDst, int32_t n) noexcept
{
    const int32_t distance = int64_t(n) * 48 > kPrefetchAbove ? kPrefetchDistance : 0;
    fftAddProductComplexKernel_L4(src1, src2, srcDst, n, distance, distance, distance);
}

} // namespace zek
