#pragma once
// The set-up record of one real transform order. fftInitReal writes it at the first
// 64-byte boundary of the caller's set-up memory (specMemory), followed by its tables; after a
// successful set-up it is only read, by any number of transforms at once.

#include <cstdint>

namespace zek {

inline constexpr uint32_t kFftRealSpecId = 9;

struct FftRealSpec
{
    uint32_t id;               // 9 for a real-transform record; 0 after a bad flag
    int32_t order;             // 0 to 28
    uint32_t forwardScaled;    // 1 or 0
    uint32_t inverseScaled;    // 1 or 0
    double factor;             // 1/N, 1/sqrt(N), or 0.0 when neither direction scales
    int32_t hint;              // the caller's hint, unchanged; nothing reads it
    int32_t workBufferSize;    // bytes of scratch a transform needs (0: none)
    uint32_t reserved;         // 0
    uint32_t unused0;          // 0
    const uint32_t* bitReversal;     // middle- and large-order paths
    const double* codeletTwiddles;   // middle-order table; large path: block twiddles
    const double* postTable;         // all orders above the direct ones
    const double* preTable;
    const double* outerTwiddles[3];  // large-order path, one per recursion depth
    uint8_t unused1[40];             // zero
};
static_assert(sizeof(FftRealSpec) == 136, "the header is 17 eight-byte words");

// Scaling flags.
enum : int32_t {
    kFftScaleForward = 1,  // forward by 1/N
    kFftScaleInverse = 2,  // inverse by 1/N
    kFftScaleBoth = 4,     // both by 1/sqrt(N)
    kFftScaleNone = 8,
};

} // namespace zek
