// Scale and zero kernels of the L01, L2 and L3 families: the same code at the three
// levels, two-lane SSE2. Included by FftVectorKernels_<family>.cpp after ZEK_FFT_SUFFIX.

#include "fft/Cpu.h"
#include "fft/FftLevelName.h"
#include "fft/FftStatus.h"
#include "fft/FftVectorKernels.h"

#include <emmintrin.h>

namespace zek {

namespace {

constexpr int32_t kPrefetchAbove = 0x20000;   // elements
constexpr int32_t kStreamZeroAbove = 0x80000; // bytes
constexpr int32_t kZeroChunkDoubles = 1 << 27;

bool misaligned(const void* p, uintptr_t alignment)
{
    return (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) != 0;
}

// One element of a double array that may sit at any byte address.
void scaleOne(uint8_t* p, double factor)
{
    double v;
    __builtin_memcpy(&v, p, 8);
    v *= factor;
    __builtin_memcpy(p, &v, 8);
}

__m128d loadHalves(const uint8_t* p)
{
    const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8));
    return _mm_castsi128_pd(_mm_unpacklo_epi64(lo, hi));
}

void storeHalves(uint8_t* p, __m128d v)
{
    const __m128i bits = _mm_castpd_si128(v);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bits);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 8), _mm_unpackhi_epi64(bits, bits));
}

void store8(uint8_t* p)
{
    const uint64_t z = 0;
    __builtin_memcpy(p, &z, 8);
}

void store4(uint8_t* p)
{
    const uint32_t z = 0;
    __builtin_memcpy(p, &z, 4);
}

void store2(uint8_t* p)
{
    const uint16_t z = 0;
    __builtin_memcpy(p, &z, 2);
}

// Fewer than 16 bytes, with stores that cover exactly those bytes.
void zeroSmall(uint8_t* p, int32_t n)
{
    if (n >= 8) {
        store8(p + n - 8);
        if (n > 8)
            store8(p);
    } else if (n >= 4) {
        store4(p + n - 4);
        if (n > 4)
            store4(p);
    } else {
        for (int32_t i = 0; i < n; ++i)
            p[i] = 0;
    }
}

// The cache size from cpuid leaf 2 on a "GenuineIntel" processor; -1 when there is none.
int32_t probeCacheSize()
{
    if (!cpuIsPreferredVendor())
        return -1;
    uint32_t r[4];
    cpuQuery(r, 2, 0);
    return fftCacheSizeFromLeaf2(r[0], r[1], r[2], r[3]);
}

// p 16-byte aligned: non-temporal stores, a store fence, then the last bytes.
void zeroStream(uint8_t* p, int32_t n)
{
    const __m128i z = _mm_setzero_si128();
    while (n >= 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), z);
        p += 16;
        n -= 16;
    }
    _mm_sfence();
    zeroSmall(p, n);
}

} // namespace

// Per level: fftScaleKernel_L01, fftScaleKernel_L2, fftScaleKernel_L3.
void FFT_L(fftScaleKernel)(double* x, int32_t n, double factor) noexcept
{
    uint8_t* const p = reinterpret_cast<uint8_t*>(x);
    if (n < 5) {
        for (int32_t i = 0; i < n; ++i)
            scaleOne(p + 8 * i, factor);
        return;
    }
    const __m128d f = _mm_set1_pd(factor);
    if (misaligned(p, 8)) {
        const int32_t m = n & ~3;
        const bool prefetch = m > kPrefetchAbove;
        for (int32_t i = 0; i < m; i += 4) {
            uint8_t* const q = p + 8 * i;
            if (prefetch)
                _mm_prefetch(reinterpret_cast<const char*>(q + 32), _MM_HINT_NTA);
            const __m128d a = loadHalves(q);
            const __m128d b = loadHalves(q + 16);
            storeHalves(q, _mm_mul_pd(a, f));
            storeHalves(q + 16, _mm_mul_pd(b, f));
        }
        for (int32_t i = m; i < n; ++i)
            scaleOne(p + 8 * i, factor);
        return;
    }
    int32_t head = 0;
    if (misaligned(p, 16)) {
        x[0] *= factor;
        head = 1;
    }
    const int32_t m = (n - head) & ~3;
    const bool prefetch = m > kPrefetchAbove;
    double* const body = x + head;
    for (int32_t i = 0; i < m; i += 4) {
        double* const q = body + i;
        if (prefetch)
            _mm_prefetch(reinterpret_cast<const char*>(q + 4), _MM_HINT_NTA);
        _mm_store_pd(q, _mm_mul_pd(_mm_load_pd(q), f));
        _mm_store_pd(q + 2, _mm_mul_pd(_mm_load_pd(q + 2), f));
    }
    for (int32_t i = head + m; i < n; ++i)
        x[i] *= factor;
}

// Per level: fftScaleInPlace_L01, fftScaleInPlace_L2, fftScaleInPlace_L3.
int32_t FFT_L(fftScaleInPlace)(double* x, int32_t len, double factor) noexcept
{
    if (!x)
        return kFftNullPointer;
    if (len < 1)
        return kFftBadLength;
    if (factor == 1.0)
        return kFftOk;
    if (factor == 0.0)
        return FFT_L(fftZeroReal)(x, len);
    FFT_L(fftScaleKernel)(x, len, factor);
    return kFftOk;
}

// Per level: fftZeroBytesStream_L01, fftZeroBytesStream_L2, fftZeroBytesStream_L3.
void FFT_L(fftZeroBytesStream)(void* p, int32_t n) noexcept
{
    zeroStream(static_cast<uint8_t*>(p), n);
}

// Per level: fftZeroBytesKernel_L01, fftZeroBytesKernel_L2, fftZeroBytesKernel_L3.
void* FFT_L(fftZeroBytesKernel)(void* pv, int32_t n) noexcept
{
    uint8_t* p = static_cast<uint8_t*>(pv);
    if (n < 16) {
        zeroSmall(p, n);
        return pv;
    }
    if (misaligned(p, 16)) {
        const int32_t h = 16 - int32_t(reinterpret_cast<uintptr_t>(p) & 15);
        if (h & 1) {
            *p = 0;
            p += 1;
        }
        if (h & 2) {
            store2(p);
            p += 2;
        }
        if (h & 4) {
            store4(p);
            p += 4;
        }
        if (h & 8) {
            store8(p);
            p += 8;
        }
        n -= h;
        if (n == 0)
            return pv;
    }
    if (n > kStreamZeroAbove) {
        const int32_t cache = probeCacheSize();
        if (cache >= 0 && n >= cache) {
            zeroStream(p, n);
            return pv;
        }
    }
    const __m128i z = _mm_setzero_si128();
    while (n >= 64) {
        _mm_store_si128(reinterpret_cast<__m128i*>(p), z);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 16), z);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 32), z);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 48), z);
        p += 64;
        n -= 64;
    }
    while (n >= 16) {
        _mm_store_si128(reinterpret_cast<__m128i*>(p), z);
        p += 16;
        n -= 16;
    }
    zeroSmall(p, n);
    return pv;
}

// Per level: fftZeroBytes_L01, fftZeroBytes_L2, fftZeroBytes_L3.
int32_t FFT_L(fftZeroBytes)(void* p, int32_t len) noexcept
{
    if (!p)
        return kFftNullPointer;
    if (len < 1)
        return kFftBadLength;
    FFT_L(fftZeroBytesKernel)(p, len);
    return kFftOk;
}

// Per level: fftZeroReal_L01, fftZeroReal_L2, fftZeroReal_L3.
int32_t FFT_L(fftZeroReal)(double* x, int32_t len) noexcept
{
    if (!x)
        return kFftNullPointer;
    if (len < 1)
        return kFftBadLength;
    // The kernel counts bytes in 32 bits: longer arrays go in chunks.
    while (len > kZeroChunkDoubles) {
        FFT_L(fftZeroBytesKernel)(x, kZeroChunkDoubles * 8);
        x += kZeroChunkDoubles;
        len -= kZeroChunkDoubles;
    }
    FFT_L(fftZeroBytesKernel)(x, len * 8);
    return kFftOk;
}

} // namespace zek
