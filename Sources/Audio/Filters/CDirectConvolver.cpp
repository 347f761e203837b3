#include "Audio/Filters/CDirectConvolver.h"

#include "Audio/CAudioBufferPool.h"

#include <algorithm>
#include <cstring>

namespace zek {

std::atomic<bool> CDirectConvolver::sEnabled{true};
std::atomic<bool> CDirectConvolver::sKeptPhaseEnabled{true};

CDirectConvolver::CDirectConvolver(CAudioBufferPool* pool, uint32_t delay, const double* kernel, uint32_t taps) noexcept
    : mTapCount(taps), mDelay(delay), mHistory(delay + taps - 1), mConvolve(directConvolveForThisProcessor()),
      mConvolvePairs(directConvolvePairsForThisProcessor())
{
    mReversedTaps = pool->alloc(size_t(taps) * sizeof(double));
    mLine = pool->alloc((size_t(mHistory) + kPass) * sizeof(double));
    std::reverse_copy(kernel, kernel + taps, mReversedTaps);
    // The two phases of the reversed taps (even and odd positions) and the line's every
    // other sample, for each phase.
    const uint32_t evenTaps = (taps + 1) / 2;
    const uint32_t oddTaps = taps / 2;
    mSparseLineCapacity = (mHistory + kPass) / 2 + 1;
    mPhaseTaps = pool->alloc((size_t(taps) + 2 * size_t(mSparseLineCapacity)) * sizeof(double));
    for (uint32_t t = 0; t < evenTaps; ++t)
        mPhaseTaps[t] = mReversedTaps[2 * t];
    for (uint32_t t = 0; t < oddTaps; ++t)
        mPhaseTaps[evenTaps + t] = mReversedTaps[2 * t + 1];
    mSparseLine = mPhaseTaps + taps;
    mOtherSparseLine = mSparseLine + mSparseLineCapacity;
}

CDirectConvolver::~CDirectConvolver()
{
    CAudioBufferPool::release(mReversedTaps);
    CAudioBufferPool::release(mLine);
    CAudioBufferPool::release(mPhaseTaps);
}

void CDirectConvolver::prime(double x0) noexcept
{
    mPrimePending = 0;
    std::fill(mLine, mLine + mHistory, x0);
    mZeroRun = 0;
}

namespace {

// True when every other sample of x[0 .. n - 1] from `first` on is exactly zero; stops
// within four of the first that is not (dense input costs a few comparisons). Four at a
// time, one branch for them.
bool zeroEveryOther(const double* x, uint32_t n, uint32_t first) noexcept
{
    uint32_t i = first;
    for (; i + 6 < n; i += 8) {
        if ((x[i] != 0.0) | (x[i + 2] != 0.0) | (x[i + 4] != 0.0) | (x[i + 6] != 0.0))
            return false;
    }
    for (; i < n; i += 2) {
        if (x[i] != 0.0)
            return false;
    }
    return true;
}

} // namespace

void CDirectConvolver::noteZeros(const double* fresh, uint32_t n) noexcept
{
    // fresh[i] has the stream parity mParity + i.
    const uint32_t first = (mZeroParity + mParity) & 1u;
    if (zeroEveryOther(fresh, n, first)) {
        mZeroRun = std::min(mZeroRun + n, mHistory + kPass);
    } else if (zeroEveryOther(fresh, n, first ^ 1u)) {
        mZeroParity ^= 1u;
        mZeroRun = n;
    } else {
        mZeroRun = 0;
    }
}

void CDirectConvolver::convolveSkippingZeros(double* output, uint32_t n) noexcept
{
    // Line sample i has the stream parity of fresh sample i - B - T + 1; the nonzero ones
    // are those of the other parity than the zeros: i = 2k + r.
    const uint32_t r = (mZeroParity + 1u + mParity + mHistory) & 1u;
    const uint32_t length = mHistory + n;
    const uint32_t kept = (length - r + 1) / 2;
    takeEveryOther(mLine + r, kept, mSparseLine);
    // Output j = r + 2i meets the nonzero samples with the even reversed taps from sparse
    // sample i on; output j = 1 - r + 2i the odd ones from sample i + 1 - r on. So output
    // 2i takes the even taps from sparse sample i (r = 0) or the odd ones from i (r = 1),
    // output 2i + 1 the odd taps from i + 1 (r = 0) or the even ones from i (r = 1).
    const uint32_t evenTaps = (mTapCount + 1) / 2;
    const uint32_t oddTaps = mTapCount / 2;
    const double* evenPhase = mPhaseTaps;
    const double* oddPhase = mPhaseTaps + evenTaps;
    const double* firstTaps = r == 0 ? evenPhase : oddPhase;
    const uint32_t firstCount = r == 0 ? evenTaps : oddTaps;
    const double* secondTaps = r == 0 ? oddPhase : evenPhase;
    const uint32_t secondCount = r == 0 ? oddTaps : evenTaps;
    const double* secondLine = mSparseLine + (1 - r);
    mConvolvePairs(firstTaps, firstCount, mSparseLine, secondTaps, secondCount, secondLine, output, n / 2,
                   DirectPairOutput::kInterleaved);
    if (n % 2 != 0)
        convolveOne(firstTaps, firstCount, mSparseLine + n / 2, output + n - 1);
}

void CDirectConvolver::convolveKeptPhase(double* output, uint32_t n, uint32_t phase) noexcept
{
    // Output j = phase + 2k reads line[j + t]: the even taps t = 2u meet the line's samples
    // phase + 2i, the odd taps t = 2u + 1 its samples phase + 1 + 2i, from i = k on.
    const uint32_t evenTaps = (mTapCount + 1) / 2;
    const uint32_t oddTaps = mTapCount / 2;
    const uint32_t kept = (n - phase + 1) / 2;
    // Each output reads kept - 1 + its phase's taps samples of the line (none without taps).
    takeEveryOther(mLine + phase, kept + evenTaps - 1, mSparseLine);
    if (kept + oddTaps > 0)
        takeEveryOther(mLine + phase + 1, kept + oddTaps - 1, mOtherSparseLine);
    if (phase == 1)
        output[0] = 0.0;
    // Whole pairs (a kept output and the zero after it), then a last kept output alone.
    const uint32_t pairs = (n - phase) / 2;
    mConvolvePairs(mPhaseTaps, evenTaps, mSparseLine, mPhaseTaps + evenTaps, oddTaps, mOtherSparseLine,
                   output + phase, pairs, DirectPairOutput::kSumThenZero);
    if (kept > pairs) {
        double odd = 0.0;
        convolveOne(mPhaseTaps, evenTaps, mSparseLine + pairs, output + n - 1);
        convolveOne(mPhaseTaps + evenTaps, oddTaps, mOtherSparseLine + pairs, &odd);
        output[n - 1] += odd;
    }
}

void CDirectConvolver::convolveOne(const double* taps, uint32_t count, const double* x, double* y) const noexcept
{
    if (count > 0)
        mConvolve(taps, count, x, y, 1);
    else
        *y = 0.0;
}

void CDirectConvolver::process(const double* input, double* output, uint32_t count, int32_t keptPhase) noexcept
{
    static_assert(kPass % 2 == 0, "passes keep the parity of the call's positions");
    if (count == 0)
        return;
    if (mPrimePending)
        prime(input[0]);
    if (!sKeptPhaseEnabled.load(std::memory_order_relaxed))
        keptPhase = -1;
    while (count > 0) {
        const uint32_t n = std::min(count, kPass);
        // Output j reads the line from j: the sample B + T - 1 before input j, onwards.
        std::memcpy(mLine + mHistory, input, size_t(n) * sizeof(double));
        noteZeros(input, n);
        mLastPassSkippedZeros = mZeroRun >= mHistory + n;
        mLastPassKeptOnePhase = !mLastPassSkippedZeros && (keptPhase == 0 || keptPhase == 1);
        if (mLastPassSkippedZeros)
            convolveSkippingZeros(output, n);
        else if (mLastPassKeptOnePhase)
            convolveKeptPhase(output, n, uint32_t(keptPhase));
        else
            mConvolve(mReversedTaps, mTapCount, mLine, output, n);
        std::memmove(mLine, mLine + n, size_t(mHistory) * sizeof(double));
        mParity = (mParity + n) & 1u;
        input += n;
        output += n;
        count -= n;
    }
}

} // namespace zek
