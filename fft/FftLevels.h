#pragma once
// What distinguishes the engine's four variant families (L01 for CPU levels 0 and 1, L2,
// L3, L4): the order thresholds of the transform paths, the post-table form, and the
// large-order path's split and tile tables. The size query, the set-up and the transforms
// of one family must all read the same values, so they live here.

#include <cstdint>

namespace zek {

enum FftFamily : int32_t { kFftFamilyL01 = 0, kFftFamilyL2 = 1, kFftFamilyL3 = 2, kFftFamilyL4 = 3 };

// The family that serves a CPU level (0 to 4).
constexpr FftFamily fftFamilyOfLevel(int32_t level)
{
    return level <= 1 ? kFftFamilyL01 : FftFamily(level - 1);
}

struct FftLevelLimits
{
    int32_t directMax;       // orders 0..directMax: direct real transforms
    int32_t halfSizeMax;     // up to here: one fixed-size complex transform of N/2 points
    int32_t middleMax;       // up to here: the middle-order complex transform
    int32_t twoLevelOrder;   // post and pre tables take the two-level form from this order
    int32_t rowLimit;        // longest row (half-order) of the large path's block transform
    int32_t tileThreshold;   // half-order from which the large path reverses by tiles
    int32_t tileBits;        // tile side 2^tileBits of the tiled bit reversal
    int32_t largeWorkMin;    // least work buffer of the tiled large path, bytes
    int32_t pointsPerEntry;  // points per codelet twiddle entry (vector lanes)
};

inline constexpr FftLevelLimits fftLevelLimits[4] = {
    // direct half middle two-level row tile tileBits workMin points
    {5, 6, 15, 18, 14, 19, 6, 1 << 17, 2},  // L01
    {5, 6, 17, 17, 16, 18, 5, 1 << 15, 2},  // L2
    {5, 6, 17, 19, 16, 18, 5, 1 << 15, 2},  // L3
    {4, 7, 18, 17, 17, 18, 5, 1 << 15, 4},  // L4
};

// Split bits k and tile bits T of the large-order path, by family and half-order 0 to 30.
// Entries below 15 are never read; entries a family's path never reaches are 0.
inline constexpr int8_t fftLargeSplitBits[4][31] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 6, 6, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 6, 6, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 6, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 8, 8, 8, 8, 8},
};
inline constexpr int8_t fftLargeTileBits[4][31] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 10, 10, 10, 13, 13, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 10, 10, 11, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 10, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9, 13, 13, 13, 13, 13, 13, 13, 13, 13},
};

// The stage plan of the middle-order complex transform (and of its twiddle table) for
// 2^h points: the bits merged by the first stage, and the radix (4 or 8) of the stage that
// follows once s of the h bits are merged.
int32_t fftFirstStageBits(FftFamily family, int32_t h) noexcept;
int32_t fftNextStageRadix(FftFamily family, int32_t h, int32_t s) noexcept;

} // namespace zek
