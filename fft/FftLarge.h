#pragma once
// The large-order path: a blocked, recursive decimation-in-time complex transform of
// n = 2^h interleaved points for the half-orders above the middle-order transform (h 15 to
// 27 at L01, 17 to 27 at L2 and L3, 18 to 27 at L4), one member of every routine per
// variant family.
//
// The driver puts all n points into bit-reversed order, views the array as 2^k rows of
// 2^(h-k) contiguous points (k = fftLargeSplitBits), transforms every row in place (the
// block transform, or this path one depth down when the row is longer than the family's
// row limit), and combines the rows by k more bits of radix-4 and radix-8 passes run on
// column tiles copied into the work buffer. Between the row transforms and the final
// scatter the data sits in the family's split layout (L01, L2, L3: the real parts of 2
// consecutive points, then their imaginary parts; L4: 4 and 4).
//
// Twiddle record: P cosines followed by the P negated sines of the same angles (P = 2, L4:
// 4), the unit in which the passes read their factors.
//
// None of these routines checks anything, reports a status, allocates or locks: the real
// drivers and set-up have validated the record, the order and the pointers. Safe on the
// audio thread; any number of calls may share one record when each has its own work
// buffer and destination.
//
// Block transform (fftComplexCodelet{Forward,Inverse}Block): row holds n points in
//   bit-reversed order and gets their DFT in natural order, in place, no factor. It works in
//   the row when the row is 16-byte aligned (L4: 32), otherwise in scratch (16 n bytes at
//   that alignment, the only other memory written). flag 1 leaves interleaved points, any
//   other value the split layout. twiddles: the codelet twiddle table built for n in the
//   family. n: a power of two from 16 at L01, L2, L3 (the path passes 2^11 to 2^16), from
//   2048 at L4 (the path passes 2^14 to 2^17).
// Passes (fftRadix{4,8}Pass{Forward,Inverse}): in place on a 64-byte aligned tile of count
//   groups of radix * span split-layout points; leg l of butterfly q is point l span + q of
//   its group, the legs holding sub-transforms in bit-reversed order. Radix 8 and radix 4
//   with count above 1 read 7 and 3 records per P butterflies, the same records for every
//   group; radix 4 with count 1 (the last stage of a tile) reads 2 records for the
//   butterflies below span/2 only and derives the rest. span: a multiple of P (radix 4 with
//   count 1: of 2P). count below 1 does nothing. The inverse passes use the records
//   conjugated.
// fftBitReverseInPlace / fftBitReverseCopy: bit reversal of n complex points (n = 8 or a
//   power of two from 16) through the bit-reversal index table of log2(n) bits; the copy
//   needs src and dst apart.
// fftBitReverseTile: bit reversal of n = 2^B complex points through the swap-pair list of
//   B bits; for a 2^b by 2^b tile stored row after row (B = 2b), point (row a, column c)
//   goes to (row rev(c), column rev(a)). n below 4 does nothing.
// fftTileGather / fftTileScatter: rows x cols complex points between an array (row r at
//   point r stride) and a contiguous tile (row r at point r cols); cols a multiple of 4 (L4
//   gather: 8). interleave 1 turns the split layout into interleaved points on the way back,
//   0 copies unchanged.
// fftForwardLarge / fftInverseLarge: dst gets the DFT of the 2^h points of src (src == dst
//   allowed, otherwise apart; src only read), interleaved, natural order, times the
//   record's factor when that direction's scale flag is set. work: 64-byte aligned, the
//   record's work-buffer size; its content on return is unspecified.
// fftForwardLargeLevel / fftInverseLargeLevel: one row of 2^h points at recursion depth
//   1 or more: bit-reversed on entry, its DFT in natural order in the split layout on return.
// fftInitLarge: writes the bit-reversal or tile swap table at memory (the record's
//   bitReversal), then the block twiddle table and the outer twiddle region of every depth,
//   and sets the record's codeletTwiddles, outerTwiddles and workBufferSize. sine: the
//   quarter-wave table of resolution 2^sineOrder, sineOrder > h. Returns the 64-byte aligned
//   address after the last table. fftInitLargeLevel does one depth and those below it and
//   returns the address after its outer twiddle region.

#include "fft/FftRealSpec.h"

#include <cstdint>

namespace zek {

#define ZEK_FFT_DECLARE_LARGE(L)                                                                       \
    void fftComplexCodeletForwardBlock##L(double* row, int64_t n, const double* twiddles, double* scratch, \
                                          int32_t flag) noexcept;                                      \
    void fftComplexCodeletInverseBlock##L(double* row, int64_t n, const double* twiddles, double* scratch, \
                                          int32_t flag) noexcept;                                      \
    void fftRadix4PassForward##L(double* tile, int32_t span, int32_t count, const double* twiddles) noexcept; \
    void fftRadix4PassInverse##L(double* tile, int32_t span, int32_t count, const double* twiddles) noexcept; \
    void fftRadix8PassForward##L(double* tile, int32_t span, int32_t count, const double* twiddles) noexcept; \
    void fftRadix8PassInverse##L(double* tile, int32_t span, int32_t count, const double* twiddles) noexcept; \
    void fftBitReverseInPlace##L(double* data, int64_t n, const uint32_t* indexTable) noexcept;      \
    void fftBitReverseCopy##L(const double* src, double* dst, int64_t n, const uint32_t* indexTable) noexcept; \
    void fftBitReverseTile##L(double* data, int64_t n, const uint32_t* swapPairs) noexcept;          \
    void fftTileGather##L(const double* src, double* tile, int64_t stride, int32_t rows, int32_t cols) noexcept; \
    void fftTileScatter##L(double* dst, const double* tile, int64_t stride, int32_t rows, int32_t cols, \
                           int32_t interleave) noexcept;                                               \
    void fftForwardLarge##L(const FftRealSpec* spec, const double* src, double* dst, int32_t h,        \
                            uint8_t* work) noexcept;                                                   \
    void fftInverseLarge##L(const FftRealSpec* spec, const double* src, double* dst, int32_t h,        \
                            uint8_t* work) noexcept;                                                   \
    void fftForwardLargeLevel##L(const FftRealSpec* spec, double* row, int32_t h, int32_t depth,       \
                                 uint8_t* work) noexcept;                                              \
    void fftInverseLargeLevel##L(const FftRealSpec* spec, double* row, int32_t h, int32_t depth,       \
                                 uint8_t* work) noexcept;                                              \
    uint8_t* fftInitLarge##L(FftRealSpec* spec, int32_t h, const double* sine, int32_t sineOrder,      \
                             uint8_t* memory) noexcept;                                                \
    uint8_t* fftInitLargeLevel##L(FftRealSpec* spec, int32_t h, const double* sine, int32_t sineOrder, \
                                  int32_t depth, uint8_t* memory) noexcept;
ZEK_FFT_DECLARE_LARGE(_L01)
ZEK_FFT_DECLARE_LARGE(_L2)
ZEK_FFT_DECLARE_LARGE(_L3)
ZEK_FFT_DECLARE_LARGE(_L4)
#undef ZEK_FFT_DECLARE_LARGE

} // namespace zek
