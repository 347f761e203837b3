#pragma once
// Memory kernels of the engine: scaling and zeroing arrays of doubles, zeroing and
// copying bytes. Each family's code calls only its own family's kernels, directly (not
// through the dispatchers). Audio-path safe: no allocation, no lock, reentrant.
//
// The entries check (null pointer -8, then a count below 1 -6) and return a status; the
// kernels behind them check nothing. Copies need non-overlapping arrays.

#include <cstdint>

namespace zek {

#define ZEK_FFT_DECLARE_KERNELS(L)                                                                     \
    int32_t fftScaleInPlace##L(double* x, int32_t len, double factor) noexcept;                        \
    int32_t fftZeroReal##L(double* x, int32_t len) noexcept;                                           \
    int32_t fftZeroBytes##L(void* p, int32_t len) noexcept;                                            \
    void* fftZeroBytesKernel##L(void* p, int32_t n) noexcept;                                          \
    int32_t fftCopyBytes##L(const void* src, void* dst, int32_t len) noexcept;                         \
    void* fftCopyBytesKernel##L(const void* src, void* dst, int32_t n) noexcept;
ZEK_FFT_DECLARE_KERNELS(_L01)
ZEK_FFT_DECLARE_KERNELS(_L2)
ZEK_FFT_DECLARE_KERNELS(_L3)
ZEK_FFT_DECLARE_KERNELS(_L4)
#undef ZEK_FFT_DECLARE_KERNELS

// The scaling loops of L01 to L3 (L4 scales inside its entry): factor neither 0 nor 1.
void fftScaleKernel_L01(double* x, int32_t n, double factor) noexcept;
void fftScaleKernel_L2(double* x, int32_t n, double factor) noexcept;
void fftScaleKernel_L3(double* x, int32_t n, double factor) noexcept;

// L4 large-block routines: zeroing above 2 MB, copying from 32 KB (string move).
void* fftZeroBytesLarge_L4(void* p, int32_t n) noexcept;
void* fftCopyBytesLarge_L4(const void* src, void* dst, int32_t n) noexcept;

// The non-temporal tails the kernels switch to for blocks larger than the cache (their
// own probes decide when). Named so tests can run them on any processor.
// Zero: p any alignment, n >= 16 bytes. Copy: dst 16-byte aligned.
void fftZeroBytesStream_L01(void* p, int32_t n) noexcept;
void fftZeroBytesStream_L2(void* p, int32_t n) noexcept;
void fftZeroBytesStream_L3(void* p, int32_t n) noexcept;
void fftZeroBytesStream_L4(void* p, int32_t n) noexcept;
void fftCopyBytesStream_L01(const void* src, void* dst, int32_t n) noexcept;
void fftCopyBytesStream_L2(const void* src, void* dst, int32_t n) noexcept;
void fftCopyBytesStream_L3(const void* src, void* dst, int32_t n) noexcept;

// The cache-size table of the L01 to L3 probes: descriptor byte and a size byte of high
// nibble m and low nibble e (m * 2^(e + 18) bytes), largest first, ending with 0.
struct FftCacheSizeRow
{
    uint8_t descriptor;
    uint8_t size;
};
extern const FftCacheSizeRow fftCacheSizeTable[44];

// The size the L01 to L3 probes take from a leaf-2 answer: -1 when there is none.
int32_t fftCacheSizeFromLeaf2(uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx) noexcept;

} // namespace zek
