// Size query, set-up and the named table builders of one family. Included by
// FftSetup_<family>.cpp after it has defined ZEK_FFT_SUFFIX and ZEK_FFT_FAMILY.

#include "fft/FftLarge.h"
#include "fft/FftLevelName.h"
#include "fft/FftSetup.h"
#include "fft/FftStatus.h"
#include "fft/FftTables.h"
#include "fft/FftVectorKernels.h"

#include <math.h>

namespace zek {

namespace {

constexpr int64_t up64(int64_t x)
{
    return (x + 63) & ~int64_t(63);
}

uint8_t* alignUp64(uint8_t* p)
{
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 63) & ~uintptr_t(63));
}

constexpr int64_t maxOf(int64_t a, int64_t b)
{
    return a > b ? a : b;
}

bool isValidFlag(int32_t flag)
{
    return flag == kFftScaleNone || flag == kFftScaleBoth || flag == kFftScaleForward || flag == kFftScaleInverse;
}

} // namespace

// Per level: fftBuildSineTable_L01, fftBuildSineTable_L2, fftBuildSineTable_L3,
// fftBuildSineTable_L4.
void* FFT_L(fftBuildSineTable)(int32_t order, double* dst) noexcept
{
    return fftBuildSineTable(order, dst);
}

// Per level: fftBuildBitRevTable_L01, fftBuildBitRevTable_L2, fftBuildBitRevTable_L3,
// fftBuildBitRevTable_L4.
void* FFT_L(fftBuildBitRevTable)(int32_t b, uint32_t* dst) noexcept
{
    return fftBuildBitRevTable(b, dst);
}

// Per level: fftBuildSwapPairs_L01, fftBuildSwapPairs_L2, fftBuildSwapPairs_L3,
// fftBuildSwapPairs_L4.
void* FFT_L(fftBuildSwapPairs)(int32_t bits, uint32_t* dst) noexcept
{
    return fftBuildSwapPairs(bits, dst);
}

// Per level: fftBuildSwapTable_L01, fftBuildSwapTable_L2, fftBuildSwapTable_L3,
// fftBuildSwapTable_L4.
void* FFT_L(fftBuildSwapTable)(int32_t h, int32_t tileBits, uint32_t* dst) noexcept
{
    return fftBuildSwapTable(h, tileBits, dst);
}

// Per level: fftBuildCodeletTwiddles_L01, fftBuildCodeletTwiddles_L2, fftBuildCodeletTwiddles_L3,
// fftBuildCodeletTwiddles_L4.
void* FFT_L(fftBuildCodeletTwiddles)(int32_t h, const double* sine, int32_t sineOrder, double* dst) noexcept
{
    return fftBuildCodeletTwiddles(kFamily, h, sine, sineOrder, dst);
}

// Per level: fftBuildPostTable_L01, fftBuildPostTable_L2, fftBuildPostTable_L3,
// fftBuildPostTable_L4.
void* FFT_L(fftBuildPostTable)(int32_t order, const double* sine, int32_t sineOrder, double* dst) noexcept
{
    return fftBuildPostTable(kFamily, order, sine, sineOrder, dst);
}

// Per level: fftBuildPreTable_L01, fftBuildPreTable_L2, fftBuildPreTable_L3, fftBuildPreTable_L4.
void* FFT_L(fftBuildPreTable)(int32_t order, const double* sine, int32_t sineOrder, double* dst) noexcept
{
    return fftBuildPreTable(kFamily, order, sine, sineOrder, dst);
}

// Per level: fftGetSizeLargeLevel_L01, fftGetSizeLargeLevel_L2, fftGetSizeLargeLevel_L3,
// fftGetSizeLargeLevel_L4.
void FFT_L(fftGetSizeLargeLevel)(int32_t m, int32_t depth, int64_t* rows, int64_t* scratch) noexcept
{
    const int32_t inner = m - fftLargeSplitBits[kFamily][m];
    if (inner <= kLimits.rowLimit) {
        *rows = 16 * (int64_t(1) << inner) + 64;
        *scratch = 16 * (int64_t(1) << inner);
    } else {
        FFT_L(fftGetSizeLargeLevel)(inner, depth + 1, rows, scratch);
    }
    *rows += 8 * (int64_t(1) << m);  // the outer twiddle region of this depth
    *scratch = maxOf(*scratch, 16 * (int64_t(1) << fftLargeTileBits[kFamily][m]));
}

// Per level: fftGetSizeLarge_L01, fftGetSizeLarge_L2, fftGetSizeLarge_L3, fftGetSizeLarge_L4.
void FFT_L(fftGetSizeLarge)(int32_t h, int32_t* specSize, int32_t* initBufferSize, int32_t* workBufferSize) noexcept
{
    int64_t rows = 0;
    int64_t scratch = 0;
    FFT_L(fftGetSizeLargeLevel)(h, 0, &rows, &scratch);
    int64_t table = 0;
    if (h >= kLimits.tileThreshold) {
        // The tile swap table: 2^(h - 2b) tile entries, then the swap pairs of a tile.
        const int32_t b = kLimits.tileBits;
        table = 4 * (int64_t(1) << (h - 2 * b)) + up64(4 * ((int64_t(1) << (2 * b - 2)) + 1));
        scratch = maxOf(scratch, kLimits.largeWorkMin);
    } else {
        table = up64(4 * ((int64_t(1) << (h - 2)) + 1));
    }
    *specSize = int32_t(rows + table);
    *initBufferSize = 0;
    *workBufferSize = int32_t(scratch);
}

// Per level: fftGetSizeReal_L01, fftGetSizeReal_L2, fftGetSizeReal_L3, fftGetSizeReal_L4.
int32_t FFT_L(fftGetSizeReal)(int32_t order, int32_t flag, int32_t /*hint*/, int32_t* specSize,
                              int32_t* initBufferSize, int32_t* workBufferSize) noexcept
{
    if (order < 0 || order > 30)
        return kFftBadOrder;
    if (!specSize || !initBufferSize || !workBufferSize)
        return kFftNullPointer;
    if (!isValidFlag(flag))
        return kFftBadFlag;
    if (order > 28)
        return kFftBadOrder;
    if (order <= kLimits.directMax) {
        *specSize = 200;
        *initBufferSize = 0;
        *workBufferSize = 0;
        return kFftOk;
    }
    const int64_t n = int64_t(1) << order;
    const int32_t h = order - 1;
    int64_t base = 0;
    int64_t init = 0;
    int64_t work = 0;
    if (order <= kLimits.halfSizeMax) {
        // no tables beyond the real passes
    } else if (order <= kLimits.middleMax) {
        base = (16 * (int64_t(1) << h) + 64) + up64(4 * ((int64_t(1) << (h - 2)) + 1));
        work = 16 * (int64_t(1) << h);
    } else {
        int32_t largeSpec = 0;
        int32_t largeInit = 0;
        int32_t largeWork = 0;
        FFT_L(fftGetSizeLarge)(h, &largeSpec, &largeInit, &largeWork);
        base = largeSpec;
        init = largeInit;
        work = largeWork;
    }
    const int64_t post = fftPostTableBytes(kFamily, order);
    const int64_t spec = base + 2 * post + 256;
    if (order > kFftStaticSineOrder)
        init += up64(8 * (n / 4 + 1)) + 64;
    else
        init = 0;
    *specSize = int32_t(spec);
    *initBufferSize = int32_t(init);
    *workBufferSize = work > 0 ? int32_t(work + 64) : 0;
    return kFftOk;
}

// Per level: fftInitReal_L01, fftInitReal_L2, fftInitReal_L3, fftInitReal_L4.
int32_t FFT_L(fftInitReal)(FftRealSpec** spec, int32_t order, int32_t flag, int32_t hint, uint8_t* specMemory,
                           uint8_t* initBuffer) noexcept
{
    if (!spec)
        return kFftNullPointer;
    if (order < 0 || order > 28)
        return kFftBadOrder;
    if (!specMemory)
        return kFftNullPointer;

    uint8_t* const base = alignUp64(specMemory);
    FFT_L(fftZeroBytes)(base, int32_t(sizeof(FftRealSpec)));
    FftRealSpec* const record = reinterpret_cast<FftRealSpec*>(base);
    record->hint = hint;
    record->order = order;
    record->reserved = 0;

    const double n = double(int64_t(1) << order);
    switch (flag) {
    case kFftScaleForward:
        record->forwardScaled = 1;
        record->factor = 1.0 / n;
        break;
    case kFftScaleInverse:
        record->inverseScaled = 1;
        record->factor = 1.0 / n;
        break;
    case kFftScaleBoth:
        record->forwardScaled = 1;
        record->inverseScaled = 1;
        record->factor = 1.0 / sqrt(n);
        break;
    case kFftScaleNone:
        break;
    default:
        record->id = 0;
        return kFftBadFlag;
    }
    record->id = kFftRealSpecId;

    if (order <= kLimits.directMax) {
        record->workBufferSize = 0;
        *spec = record;
        return kFftOk;
    }

    const double* sine = fftStaticSineTable;
    int32_t sineOrder = kFftStaticSineOrder;
    if (order > kFftStaticSineOrder) {
        if (!initBuffer)
            return kFftNullPointer;
        double* const built = reinterpret_cast<double*>(alignUp64(initBuffer));
        FFT_L(fftBuildSineTable)(order, built);
        sine = built;
        sineOrder = order;
    }

    const int32_t h = order - 1;
    uint8_t* p = nullptr;
    if (order <= kLimits.halfSizeMax) {
        record->workBufferSize = 0;
        p = alignUp64(base + sizeof(FftRealSpec));
    } else if (order <= kLimits.middleMax) {
        uint32_t* const bitReversal = reinterpret_cast<uint32_t*>(base + sizeof(FftRealSpec));
        record->bitReversal = bitReversal;
        double* const twiddles = static_cast<double*>(FFT_L(fftBuildBitRevTable)(h, bitReversal));
        record->codeletTwiddles = twiddles;
        p = static_cast<uint8_t*>(FFT_L(fftBuildCodeletTwiddles)(h, sine, sineOrder, twiddles));
        record->workBufferSize = int32_t(16 * (int64_t(1) << h));
    } else {
        uint8_t* const tables = base + sizeof(FftRealSpec);
        record->bitReversal = reinterpret_cast<uint32_t*>(tables);
        p = FFT_L(fftInitLarge)(record, h, sine, sineOrder, tables);
    }

    double* const post = reinterpret_cast<double*>(p);
    record->postTable = post;
    double* const pre = static_cast<double*>(FFT_L(fftBuildPostTable)(order, sine, sineOrder, post));
    record->preTable = pre;
    FFT_L(fftBuildPreTable)(order, sine, sineOrder, pre);
    *spec = record;
    return kFftOk;
}

} // namespace zek
