#pragma once
// Table builders of the set-up: the quarter-wave sine table every twiddle value is read
// from, the bit-reversal and tile swap index tables, the codelet twiddle table of the
// middle-order transform, and the post and pre tables of the real-spectrum passes.
//
// Set-up only (any thread, on memory the caller owns); they check nothing and report no
// status: the memory must be as large as the size query says. Builders that return an
// address return the first 64-byte boundary at or after what they wrote.

#include "fft/FftLevels.h"

#include <cstdint>

namespace zek {

// sin(2*pi*k/1024) for k = 0 to 256; the table of every order up to 10, read with a stride.
extern const double fftStaticSineTable[257];
inline constexpr int32_t kFftStaticSineOrder = 10;

// cos(2*pi*a/M) and -sin(2*pi*a/M) for 0 <= a <= M = 2^log2M, read from a quarter-wave
// sine table of resolution 2^sineOrder >= M. Negations are 0.0 minus the table value.
struct FftTwiddle
{
    double cos;
    double negSin;
};
FftTwiddle fftTwiddleFromSine(const double* sine, int32_t sineOrder, int64_t a, int32_t log2M) noexcept;

// One implementation per table kind; the family picks the stage plan, the lanes per
// twiddle entry and the post-table form.
void* fftBuildSineTable(int32_t order, double* dst) noexcept;
void* fftBuildBitRevTable(int32_t b, uint32_t* dst) noexcept;
void* fftBuildSwapPairs(int32_t bits, uint32_t* dst) noexcept;
void* fftBuildSwapTable(int32_t h, int32_t tileBits, uint32_t* dst) noexcept;
void* fftBuildCodeletTwiddles(FftFamily family, int32_t h, const double* sine, int32_t sineOrder, double* dst) noexcept;
void* fftBuildPostTable(FftFamily family, int32_t order, const double* sine, int32_t sineOrder, double* dst) noexcept;
void* fftBuildPreTable(FftFamily family, int32_t order, const double* sine, int32_t sineOrder, double* dst) noexcept;

// Bytes of the post table (and of the pre table) of an order in a family.
int64_t fftPostTableBytes(FftFamily family, int32_t order) noexcept;

// The builders under the names each level's set-up calls them by.
#define ZEK_FFT_DECLARE_TABLE_BUILDERS(L)                                                              \
    void* fftBuildSineTable##L(int32_t order, double* dst) noexcept;                                   \
    void* fftBuildBitRevTable##L(int32_t b, uint32_t* dst) noexcept;                                   \
    void* fftBuildSwapPairs##L(int32_t bits, uint32_t* dst) noexcept;                                  \
    void* fftBuildSwapTable##L(int32_t h, int32_t tileBits, uint32_t* dst) noexcept;                   \
    void* fftBuildCodeletTwiddles##L(int32_t h, const double* sine, int32_t sineOrder, double* dst) noexcept; \
    void* fftBuildPostTable##L(int32_t order, const double* sine, int32_t sineOrder, double* dst) noexcept; \
    void* fftBuildPreTable##L(int32_t order, const double* sine, int32_t sineOrder, double* dst) noexcept;
ZEK_FFT_DECLARE_TABLE_BUILDERS(_L01)
ZEK_FFT_DECLARE_TABLE_BUILDERS(_L2)
ZEK_FFT_DECLARE_TABLE_BUILDERS(_L3)
ZEK_FFT_DECLARE_TABLE_BUILDERS(_L4)
#undef ZEK_FFT_DECLARE_TABLE_BUILDERS

} // namespace zek
