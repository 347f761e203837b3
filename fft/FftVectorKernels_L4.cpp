// Memory kernels of the L4 family: four-lane AVX scaling, 32-byte zeroing with a
// non-temporal path for blocks above the cache size, 32-byte copies below 32 KB and the
// processor's string move from there on.
#define ZEK_FFT_SUFFIX _L4
#define ZEK_FFT_FAMILY kFftFamilyL4

#include "fft/Cpu.h"
#include "fft/FftStatus.h"
#include "fft/FftVectorKernels.h"

#include <immintrin.h>

namespace zek {

namespace {

constexpr int32_t kZeroLargeAbove = 1 << 21;  // bytes
constexpr int32_t kCopyLargeFrom = 32768;     // bytes
// 2^27 doubles are 2^30 bytes, the largest power of two that fits a signed 32-bit byte count.
constexpr int32_t kZeroChunkDoubles = 1 << 27;

uintptr_t address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// Goes through memcpy because p may not be a multiple of 8, where a plain double access would be
// undefined.
void scaleOne(uint8_t* p, double factor)
{
    double v;
    __builtin_memcpy(&v, p, 8);
    v *= factor;
    __builtin_memcpy(p, &v, 8);
}

void store32u(uint8_t* p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

template <int Bytes>
void storeZero(uint8_t* p)
{
    uint8_t z[Bytes] = {};
    __builtin_memcpy(p, z, Bytes);
}

template <int Bytes>
void move(uint8_t* d, const uint8_t* s)
{
    uint8_t v[Bytes];
    __builtin_memcpy(v, s, Bytes);
    __builtin_memcpy(d, v, Bytes);
}

void move32u(uint8_t* d, const uint8_t* s)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
}

void move16u(uint8_t* d, const uint8_t* s)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
}

// Fewer than 256 bytes, by the bits of n from high to low.
void zeroBits(uint8_t* p, int32_t n)
{
    // The block sizes are the set bits of n, so n = 200 is 128 + 64 + 8. Bits from 256 up are
    // ignored, which is why the kernel first brings n below 256.
    const __m256i z = _mm256_setzero_si256();
    if (n & 128) {
        store32u(p, z);
        store32u(p + 32, z);
        store32u(p + 64, z);
        store32u(p + 96, z);
        p += 128;
    }
    if (n & 64) {
        store32u(p, z);
        store32u(p + 32, z);
        p += 64;
    }
    if (n & 32) {
        store32u(p, z);
        p += 32;
    }
    if (n & 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_setzero_si128());
        p += 16;
    }
    if (n & 8) {
        storeZero<8>(p);
        p += 8;
    }
    if (n & 4) {
        storeZero<4>(p);
        p += 4;
    }
    if (n & 2) {
        storeZero<2>(p);
        p += 2;
    }
    if (n & 1)
        *p = 0;
}

// Fewer than 256 bytes (or, from 32 down, fewer than 64), by the bits of n from high to low.
void copyBits(uint8_t* d, const uint8_t* s, int32_t n)
{
    // Each step tests its own bit, so n need not be reduced; n = 77 copies 64, 8, 4 and 1 bytes.
    if (n & 128) {
        for (int32_t k = 0; k < 128; k += 32)
            move32u(d + k, s + k);
        d += 128;
        s += 128;
    }
    if (n & 64) {
        move32u(d, s);
        move32u(d + 32, s + 32);
        d += 64;
        s += 64;
    }
    if (n & 32) {
        move32u(d, s);
        d += 32;
        s += 32;
    }
    if (n & 16) {
        move16u(d, s);
        d += 16;
        s += 16;
    }
    if (n & 8) {
        move<8>(d, s);
        d += 8;
        s += 8;
    }
    if (n & 4) {
        move<4>(d, s);
        d += 4;
        s += 4;
    }
    if (n & 2) {
        move<2>(d, s);
        d += 2;
        s += 2;
    }
    if (n & 1)
        *d = *s;
}

// At least 64 bytes: aligned to 64 with one unaligned store, then non-temporal stores.
void zeroStream(uint8_t* p, int32_t n)
{
    const __m256i z = _mm256_setzero_si256();
    if (address(p) & 63) {
        store32u(p, z);
        store32u(p + 32, z);
        // The two stores above reach at least to the next boundary. At offset 40 the step is 24,
        // and the loop writes the other 40 bytes again.
        const int32_t step = 64 - int32_t(address(p) & 63);
        p += step;
        n -= step;
    }
    while (n >= 64) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), z);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p + 32), z);
        p += 64;
        n -= 64;
    }
    // Streaming stores fault on an address that is not a multiple of their size. Going from large
    // blocks to small keeps p on a multiple of 32 here and of 16 in the next step.
    if (n & 32) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), z);
        p += 32;
    }
    if (n & 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), _mm_setzero_si128());
        p += 16;
    }
    if (n & 8) {
        storeZero<8>(p);
        p += 8;
    }
    if (n & 4) {
        storeZero<4>(p);
        p += 4;
    }
    if (n & 2) {
        storeZero<2>(p);
        p += 2;
    }
    if (n & 1)
        *p = 0;
    // Non-temporal stores are weakly ordered; the fence makes the zeros visible before any later
    // store, such as a flag another thread waits on.
    _mm_sfence();
}

} // namespace

int32_t fftScaleInPlace_L4(double* x, int32_t len, double factor) noexcept
{
    if (!x)
        return kFftNullPointer;
    if (len < 1)
        return kFftBadLength;
    if (factor == 1.0)
        return kFftOk;
    // Writing zeros differs from multiplying: NaN and infinity become 0 too, and negative values
    // do not turn into -0.0. A factor of -0.0 also compares equal here.
    if (factor == 0.0)
        return fftZeroReal_L4(x, len);
    uint8_t* const p = reinterpret_cast<uint8_t*>(x);
    const uintptr_t a = address(p);
    // Counts the doubles before the next 32-byte boundary: an address 8 past one gives (32 - 8) /
    // 8 = 3.
    const int32_t head = (a & 31) ? int32_t((32 - (a & 31)) / 8) : 0;
    // An address off a multiple of 8 cannot reach a 32-byte boundary in whole doubles, so such
    // arrays are scaled one element at a time, as are short ones.
    if (len < 16 || (a & 7) || len < head + 16) {
        for (int32_t i = 0; i < len; ++i)
            scaleOne(p + 8 * i, factor);
        return kFftOk;
    }
    for (int32_t i = 0; i < head; ++i)
        x[i] *= factor;
    // With len = 50 and head = 3, 47 % 16 = 15 gives end = 35: two groups of 16 and a tail of 15.
    const int32_t end = len - (len - head) % 16;
    const __m256d f = _mm256_set1_pd(factor);
    for (int32_t i = head; i < end; i += 16) {
        double* const q = x + i;
        const __m256d v0 = _mm256_mul_pd(_mm256_load_pd(q), f);
        const __m256d v1 = _mm256_mul_pd(_mm256_load_pd(q + 4), f);
        const __m256d v2 = _mm256_mul_pd(_mm256_load_pd(q + 8), f);
        const __m256d v3 = _mm256_mul_pd(_mm256_load_pd(q + 12), f);
        _mm256_storeu_pd(q, v0);
        _mm256_storeu_pd(q + 4, v1);
        _mm256_storeu_pd(q + 8, v2);
        _mm256_storeu_pd(q + 12, v3);
    }
    for (int32_t i = end; i < len; ++i)
        x[i] *= factor;
    return kFftOk;
}

// Works by the bits of n below 256 bytes, with forward 32-byte stores while less than 32 KB
// remains after alignment, and backwards in 64-byte blocks beyond that. p moves along, so pv is
// kept for the return value.
void* fftZeroBytesKernel_L4(void* pv, int32_t n) noexcept
{
    uint8_t* p = static_cast<uint8_t*>(pv);
    if (n < 256) {
        zeroBits(p, n);
        return pv;
    }
    const __m256i z = _mm256_setzero_si256();
    if (address(p) & 31) {
        store32u(p, z);
        const int32_t step = 32 - int32_t(address(p) & 31);
        p += step;
        n -= step;
    }
    if (n < 0x8000) {
        while (n >= 256) {
            for (int32_t k = 0; k < 256; k += 32)
                _mm256_store_si256(reinterpret_cast<__m256i*>(p + k), z);
            p += 256;
            n -= 256;
        }
        zeroBits(p, n);
        return pv;
    }
    // The loop below takes whole 64-byte blocks only, so the ragged end is zeroed first by two
    // stores that reach back into the last block; n = 40010 then drops to 40000.
    if (n & 63) {
        store32u(p + n - 64, z);
        store32u(p + n - 32, z);
        n &= ~63;
    }
    const __m128i z16 = _mm_setzero_si128();
    for (int32_t e = n; e > 0; e -= 64) {
        uint8_t* const q = p + e - 64;
        _mm_store_si128(reinterpret_cast<__m128i*>(q + 48), z16);
        _mm_store_si128(reinterpret_cast<__m128i*>(q + 32), z16);
        _mm_store_si128(reinterpret_cast<__m128i*>(q + 16), z16);
        _mm_store_si128(reinterpret_cast<__m128i*>(q), z16);
    }
    return pv;
}

void fftZeroBytesStream_L4(void* p, int32_t n) noexcept
{
    zeroStream(static_cast<uint8_t*>(p), n);
}

void* fftZeroBytesLarge_L4(void* p, int32_t n) noexcept
{
    int32_t cache = 0;
    // The tests run left to right, so the cache size is asked for only above 2 MB. If the query
    // fails or yields no size, the ordinary kernel does the work.
    if (n > kZeroLargeAbove && cpuGetMaxCacheSize(&cache) == kFftOk && cache > 0 && n > cache) {
        zeroStream(static_cast<uint8_t*>(p), n);
        return p;
    }
    return fftZeroBytesKernel_L4(p, n);
}

int32_t fftZeroBytes_L4(void* p, int32_t len) noexcept
{
    if (!p)
        return kFftNullPointer;
    if (len < 1)
        return kFftBadLength;
    if (len > kZeroLargeAbove)
        fftZeroBytesLarge_L4(p, len);
    else
        fftZeroBytesKernel_L4(p, len);
    return kFftOk;
}

int32_t fftZeroReal_L4(double* x, int32_t len) noexcept
{
    if (!x)
        return kFftNullPointer;
    if (len < 1)
        return kFftBadLength;
    // The byte count must fit 32 bits: longer arrays go in chunks.
    while (len > kZeroChunkDoubles) {
        fftZeroBytes_L4(x, kZeroChunkDoubles * 8);
        x += kZeroChunkDoubles;
        len -= kZeroChunkDoubles;
    }
    // The loop stops at 2^27 or fewer but never at 0, so this count passes the length check and
    // len * 8 is at most 2^30.
    return fftZeroBytes_L4(x, len * 8);
}

// Aligns d first and then picks a loop by the remaining size and by the alignment s has after that
// step. The arrays must not overlap, because heads and ends are copied twice and large blocks run
// backwards.
void* fftCopyBytesKernel_L4(const void* src, void* dst, int32_t n) noexcept
{
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* d = static_cast<uint8_t*>(dst);
    if (n < 256) {
        copyBits(d, s, n);
        return dst;
    }
    if (address(d) & 31) {
        move32u(d, s);
        const int32_t step = 32 - int32_t(address(d) & 31);
        s += step;
        d += step;
        n -= step;
    }
    if (n >= 0x4000) {
        if (n & 63) {
            move32u(d + n - 64, s + n - 64);
            move32u(d + n - 32, s + n - 32);
            n &= ~63;
        }
        const bool sourceAligned = (address(s) & 31) == 0;
        for (int32_t e = n; e > 0; e -= 64) {
            for (int32_t k = 48; k >= 0; k -= 16) {
                const __m128i* from = reinterpret_cast<const __m128i*>(s + e - 64 + k);
                const __m128i v = sourceAligned ? _mm_load_si128(from) : _mm_loadu_si128(from);
                _mm_store_si128(reinterpret_cast<__m128i*>(d + e - 64 + k), v);
            }
        }
        return dst;
    }
    if ((address(s) & 31) == 0) {
        while (n >= 256) {
            for (int32_t k = 0; k < 256; k += 32)
                _mm256_store_si256(reinterpret_cast<__m256i*>(d + k),
                                   _mm256_load_si256(reinterpret_cast<const __m256i*>(s + k)));
            s += 256;
            d += 256;
            n -= 256;
        }
    } else if ((address(s) & 15) == 0) {
        while (n >= 256) {
            for (int32_t k = 0; k < 256; k += 32)
                _mm256_store_si256(reinterpret_cast<__m256i*>(d + k),
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + k)));
            s += 256;
            d += 256;
            n -= 256;
        }
    } else {
        while (n >= 64) {
            for (int32_t k = 0; k < 64; k += 16)
                _mm_store_si128(reinterpret_cast<__m128i*>(d + k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k)));
            s += 64;
            d += 64;
            n -= 64;
        }
    }
    // Under 256 bytes are left after either 32-byte loop and under 64 after the 16-byte one, both
    // within what copyBits handles.
    copyBits(d, s, n);
    return dst;
}

void* fftCopyBytesLarge_L4(const void* src, void* dst, int32_t n) noexcept
{
    // Bit 10 of the flags register is the direction flag; while it is set, string moves run
    // towards lower addresses. It is cleared for the move and set again at the end, so the caller
    // finds it unchanged.
    const bool directionSet = (__builtin_ia32_readeflags_u64() & 0x400) != 0;
    if (directionSet)
        asm volatile("cld" ::: "memory");
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* d = static_cast<uint8_t*>(dst);
    const uintptr_t differ = address(s) ^ address(d);
    // Equal low bits in both addresses mean that one head brings both to a multiple of unit. If s
    // ends in 11 and d in 3 (mod 16), they differ by 8, so unit is 8 and the head is 5: one byte,
    // then four.
    const uintptr_t unit = (differ & 7) == 0 ? 8 : (differ & 3) == 0 ? 4 : (differ & 1) == 0 ? 2 : 0;
    uintptr_t count = uintptr_t(n);
    if (unit == 0) {
        asm volatile("rep movsb" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
    } else {
        // The outer mask turns a full unit into 0 when d is aligned already.
        const uintptr_t head = (unit - (address(d) & (unit - 1))) & (unit - 1);
        if (head & 1) {
            *d++ = *s++;
        }
        if (head & 2) {
            move<2>(d, s);
            d += 2;
            s += 2;
        }
        if (head & 4) {
            move<4>(d, s);
            d += 4;
            s += 4;
        }
        // n must be at least head, which is up to 7, or this unsigned subtraction wraps;
        // fftCopyBytes_L4 sends 32768 bytes or more.
        const uintptr_t rest = uintptr_t(n) - head;
        uintptr_t units = rest / unit;
        if (unit == 8)
            asm volatile("rep movsq" : "+D"(d), "+S"(s), "+c"(units) : : "memory");
        else if (unit == 4)
            asm volatile("rep movsl" : "+D"(d), "+S"(s), "+c"(units) : : "memory");
        else
            asm volatile("rep movsw" : "+D"(d), "+S"(s), "+c"(units) : : "memory");
        // The string move has advanced d and s through its register operands, so the tail, shorter
        // than one unit, carries on from there.
        const uintptr_t tail = rest & (unit - 1);
        if (tail & 4) {
            move<4>(d, s);
            d += 4;
            s += 4;
        }
        if (tail & 2) {
            move<2>(d, s);
            d += 2;
            s += 2;
        }
        if (tail & 1)
            *d = *s;
    }
    if (directionSet)
        asm volatile("std" ::: "memory");
    return dst;
}

int32_t fftCopyBytes_L4(const void* src, void* dst, int32_t len) noexcept
{
    if (!src || !dst)
        return kFftNullPointer;
    if (len < 1)
        return kFftBadLength;
    // The kernel therefore gets at most 32767 bytes from here.
    if (len >= kCopyLargeFrom)
        fftCopyBytesLarge_L4(src, dst, len);
    else
        fftCopyBytesKernel_L4(src, dst, len);
    return kFftOk;
}

} // namespace zek
