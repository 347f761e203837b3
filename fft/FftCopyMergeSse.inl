// The byte copy of the L2 and L3 families (the same code at both levels): 16-byte SSE
// moves, a copy direction chosen from the positions within a 4 KB page, and a byte-align
// merge (SSSE3) for sources 4, 8 or 12 bytes past a 16-byte boundary. Included after
// FftScaleZeroSse.inl by FftVectorKernels_L2.cpp and _L3.cpp.

#include <tmmintrin.h>

namespace zek {

namespace {

#include "fft/FftCopyStreamSse.inl"

constexpr int32_t kStreamCopyFrom = 1 << 20;

// Fewer than 64 bytes, forward by the bits of n, then the last 1 to 3 bytes backwards.
void smallCopy(uint8_t* d, const uint8_t* s, int32_t n)
{
    int32_t o = 0;
    if (n & 32) {
        for (int32_t k = 0; k < 32; k += 8)
            copy8(d + k, s + k);
        o += 32;
    }
    if (n & 16) {
        copy8(d + o, s + o);
        copy8(d + o + 8, s + o + 8);
        o += 16;
    }
    if (n & 8) {
        copy8(d + o, s + o);
        o += 8;
    }
    if (n & 4) {
        copy4(d + o, s + o);
        o += 4;
    }
    for (int32_t i = n - 1; i >= o; --i)
        d[i] = s[i];
}

void copyBlock64Aligned(uint8_t* d, const uint8_t* s)
{
    copy16Aligned(d, s);
    copy16Aligned(d + 16, s + 16);
    copy16Aligned(d + 32, s + 32);
    copy16Aligned(d + 48, s + 48);
}

// Both pointers 16-byte aligned.
void copyForward(uint8_t* d, const uint8_t* s, int32_t n)
{
    while (n >= 64) {
        copyBlock64Aligned(d, s);
        d += 64;
        s += 64;
        n -= 64;
    }
    if (n & 32) {
        copy16Aligned(d, s);
        copy16Aligned(d + 16, s + 16);
        d += 32;
        s += 32;
    }
    if (n & 16) {
        copy16Aligned(d, s);
        d += 16;
        s += 16;
    }
    if (n & 8) {
        copy8(d, s);
        d += 8;
        s += 8;
    }
    if (n & 4) {
        copy4(d, s);
        d += 4;
        s += 4;
    }
    if (n & 2) {
        copy2(d, s);
        d += 2;
        s += 2;
    }
    if (n & 1)
        *d = *s;
}

// Both pointers 16-byte aligned; the odd bytes come off the end first.
void copyBackward(uint8_t* d, const uint8_t* s, int32_t n)
{
    int32_t e = n;
    if (n & 1) {
        e -= 1;
        d[e] = s[e];
    }
    if (n & 2) {
        e -= 2;
        copy2(d + e, s + e);
    }
    if (n & 4) {
        e -= 4;
        copy4(d + e, s + e);
    }
    if (n & 8) {
        e -= 8;
        copy8(d + e, s + e);
    }
    if (n & 16) {
        e -= 16;
        copy16Aligned(d + e, s + e);
    }
    if (n & 32) {
        e -= 32;
        copy16Aligned(d + e + 16, s + e + 16);
        copy16Aligned(d + e, s + e);
    }
    while (e >= 64) {
        e -= 64;
        copyBlock64Aligned(d + e, s + e);
    }
}

void copyAligned(uint8_t* d, const uint8_t* s, int32_t n)
{
    const int32_t delta = int32_t(reinterpret_cast<uintptr_t>(s) & 4095) - int32_t(reinterpret_cast<uintptr_t>(d) & 4095);
    if ((delta > 0 && delta <= 160) || delta < -3936)
        copyForward(d, s, n);
    else
        copyBackward(d, s, n);
}

void copyUnalignedSource(uint8_t* d, const uint8_t* s, int32_t n)
{
    while (n >= 64) {
        for (int32_t k = 0; k < 64; k += 16)
            _mm_store_si128(reinterpret_cast<__m128i*>(d + k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k)));
        d += 64;
        s += 64;
        n -= 64;
    }
    smallCopy(d, s, n);
}

// Source Shift bytes past a 16-byte boundary, destination aligned: every 64-byte block
// comes from five aligned loads merged pairwise. The fifth load reaches 64 - Shift bytes
// into the next block, so the loop runs only while 80 bytes or more remain.
template <int Shift>
void copyMerged(uint8_t* d, const uint8_t* s, int32_t n)
{
    const uint8_t* base = s - Shift;
    while (n >= 80) {
        const __m128i a0 = _mm_load_si128(reinterpret_cast<const __m128i*>(base));
        const __m128i a1 = _mm_load_si128(reinterpret_cast<const __m128i*>(base + 16));
        const __m128i a2 = _mm_load_si128(reinterpret_cast<const __m128i*>(base + 32));
        const __m128i a3 = _mm_load_si128(reinterpret_cast<const __m128i*>(base + 48));
        const __m128i a4 = _mm_load_si128(reinterpret_cast<const __m128i*>(base + 64));
        _mm_store_si128(reinterpret_cast<__m128i*>(d), _mm_alignr_epi8(a1, a0, Shift));
        _mm_store_si128(reinterpret_cast<__m128i*>(d + 16), _mm_alignr_epi8(a2, a1, Shift));
        _mm_store_si128(reinterpret_cast<__m128i*>(d + 32), _mm_alignr_epi8(a3, a2, Shift));
        _mm_store_si128(reinterpret_cast<__m128i*>(d + 48), _mm_alignr_epi8(a4, a3, Shift));
        base += 64;
        s += 64;
        d += 64;
        n -= 64;
    }
    copyUnalignedSource(d, s, n);
}

} // namespace

// Per level: fftCopyBytesStream_L2, fftCopyBytesStream_L3.
void FFT_L(fftCopyBytesStream)(const void* src, void* dst, int32_t n) noexcept
{
    streamCopy<64, smallCopy>(static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), n);
}

// Per level: fftCopyBytesKernel_L2, fftCopyBytesKernel_L3.
void* FFT_L(fftCopyBytesKernel)(const void* src, void* dst, int32_t n) noexcept
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* d = static_cast<uint8_t*>(dst);
    if (n < 64) {
        smallCopy(d, s, n);
        return dst;
    }
    if (misaligned(d, 16)) {
        copy16Unaligned(d, s);
        const int32_t step = 16 - int32_t(reinterpret_cast<uintptr_t>(d) & 15);
        s += step;
        d += step;
        n -= step;
        if (n < 64) {
            smallCopy(d, s, n);
            return dst;
        }
        if (!misaligned(s, 16)) {
            copyAligned(d, s, n);
            return dst;
        }
    }
    if (n >= kStreamCopyFrom) {
        const int32_t cache = probeCacheSize();
        if (cache >= 0 && n >= cache / 2) {
            streamCopy<64, smallCopy>(s, d, n);
            return dst;
        }
    }
    const uintptr_t shift = reinterpret_cast<uintptr_t>(s) & 15;
    if (shift == 0) {
        copyAligned(d, s, n);
    } else if (shift & 3) {
        copyUnalignedSource(d, s, n);
    } else {
        copy16Unaligned(d, s);
        s += 16;
        d += 16;
        n -= 16;
        if (shift == 4)
            copyMerged<4>(d, s, n);
        else if (shift == 8)
            copyMerged<8>(d, s, n);
        else
            copyMerged<12>(d, s, n);
    }
    return dst;
}

// Per level: fftCopyBytes_L2, fftCopyBytes_L3.
int32_t FFT_L(fftCopyBytes)(const void* src, void* dst, int32_t len) noexcept
{
    if (!src || !dst)
        return kFftNullPointer;
    if (len < 1)
        return kFftBadLength;
    FFT_L(fftCopyBytesKernel)(src, dst, len);
    return kFftOk;
}

} // namespace zek
