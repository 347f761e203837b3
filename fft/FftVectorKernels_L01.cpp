// Memory kernels of the L01 family (CPU levels 0 and 1).
#define ZEK_FFT_SUFFIX _L01
#define ZEK_FFT_FAMILY kFftFamilyL01

#include "fft/FftScaleZeroSse.inl"

#include <pmmintrin.h>

namespace zek {

namespace {

#include "fft/FftCopyStreamSse.inl"

// 512 KB; smaller copies skip the cache probe altogether.
constexpr int32_t kStreamCopyFrom = 0x80000;

// Fewer than 64 bytes: the last word, then words on the destination's multiples of 8
// from the end backwards, then the first word when part of it is still missing.
void smallCopy(uint8_t* d, const uint8_t* s, int32_t n)
{
    if (n >= 8) {
        copy8(d + n - 8, s + n - 8);
        // With d at address 3 and n = 20, the last word goes to 15, the loop writes the word at 8,
        // and off = 5 leaves the start to a word at 3. Overlapping words rewrite equal bytes,
        // which holds only while the two arrays are separate.
        int32_t off = int32_t((reinterpret_cast<uintptr_t>(d + n) & ~uintptr_t(7)) - reinterpret_cast<uintptr_t>(d));
        while (off >= 8) {
            off -= 8;
            copy8(d + off, s + off);
        }
        if (off > 0)
            copy8(d, s);
        return;
    }
    for (int32_t i = n - 1; i >= 0; --i)
        d[i] = s[i];
}

// Half of the per-core share of the largest cache; -1 when there is no cache size.
int32_t streamThreshold()
{
    const int32_t size = probeCacheSize();
    if (size < 0)
        return -1;
    int32_t cores = 1;
    if (cpuMaxLeaf() >= 4) {
        uint32_t r[4];
        cpuQuery(r, 4, 0);
        // The field holds the count less one, so cores is at least 1. An 8 MB cache and a field of
        // 3 give 8 / 4 / 2 = 1 MB.
        cores = 1 + int32_t((r[0] >> 26) & 0x3F);
    }
    return (size / cores) / 2;
}

// Both addresses must be multiples of 16, since the loads are aligned as well.
void copyAligned(uint8_t* d, const uint8_t* s, int32_t n)
{
    while (n >= 64) {
        copy16Aligned(d, s);
        copy16Aligned(d + 16, s + 16);
        copy16Aligned(d + 32, s + 32);
        copy16Aligned(d + 48, s + 48);
        d += 64;
        s += 64;
        n -= 64;
    }
    while (n >= 16) {
        copy16Aligned(d, s);
        d += 16;
        s += 16;
        n -= 16;
    }
    smallCopy(d, s, n);
}

// Only d has to be a multiple of 16 here.
void copyUnalignedSource(uint8_t* d, const uint8_t* s, int32_t n)
{
    while (n >= 64) {
        for (int32_t k = 0; k < 64; k += 16)
            _mm_store_si128(reinterpret_cast<__m128i*>(d + k), _mm_lddqu_si128(reinterpret_cast<const __m128i*>(s + k)));
        d += 64;
        s += 64;
        n -= 64;
    }
    smallCopy(d, s, n);
}

} // namespace

void fftCopyBytesStream_L01(const void* src, void* dst, int32_t n) noexcept
{
    streamCopy<128, smallCopy>(static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), n);
}

void* fftCopyBytesKernel_L01(const void* src, void* dst, int32_t n) noexcept
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* d = static_cast<uint8_t*>(dst);
    if (n < 64) {
        smallCopy(d, s, n);
        return dst;
    }
    // Copying 16 bytes and then stepping to the boundary covers the head without a byte loop. A d
    // ending in 5 (mod 16) steps by 11, and the next store rewrites 5 bytes.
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
        // A source that reaches a boundary together with d is copied here with ordinary stores at
        // any size, ahead of the streaming test.
        if (!misaligned(s, 16)) {
            copyAligned(d, s, n);
            return dst;
        }
    }
    if (n >= kStreamCopyFrom) {
        const int32_t threshold = streamThreshold();
        // A missing cache size arrives as -1, which every n would exceed, hence the sign test.
        if (threshold >= 0 && n >= threshold) {
            streamCopy<128, smallCopy>(s, d, n);
            return dst;
        }
    }
    if (!misaligned(s, 16))
        copyAligned(d, s, n);
    else
        copyUnalignedSource(d, s, n);
    return dst;
}

int32_t fftCopyBytes_L01(const void* src, void* dst, int32_t len) noexcept
{
    if (!src || !dst)
        return kFftNullPointer;
    if (len < 1)
        return kFftBadLength;
    fftCopyBytesKernel_L01(src, dst, len);
    return kFftOk;
}

} // namespace zek
