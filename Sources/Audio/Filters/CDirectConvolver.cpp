#include "Audio/Filters/CDirectConvolver.h"

#include "Audio/CAudioBufferPool.h"

#include <algorithm>
#include <cstring>

namespace zek {

std::atomic<bool> CDirectConvolver::sEnabled{true};
std::atomic<bool> CDirectConvolver::sKeptPhaseEnabled{true};

CDirectConvolver::CDirectConvolver(CAudioBufferPool* pool, uint32_t delay, const double* kernel, uint32_t taps) noexcept
    : mTapCount(taps), mDelay(delay), mHistory(delay + taps - 1), mConvolve(directConvolveForThisProcessor())
{
    mReversedTaps = pool->alloc(size_t(taps) * sizeof(double));
    mLine = pool->alloc((size_t(mHistory) + kPass) * sizeof(double));
    std::reverse_copy(kernel, kernel + taps, mReversedTaps);
    // The two phases of the reversed taps (even and odd positions), the line's every
    // other sample, and each phase's outputs.
    const uint32_t evenTaps = (taps + 1) / 2;
    const uint32_t oddTaps = taps / 2;
    mSparseLineCapacity = (mHistory + kPass) / 2 + 1;
    const uint32_t phaseOutputs = kPass / 2 + 1;
    mPhaseTaps = pool->alloc((size_t(taps) + 2 * size_t(mSparseLineCapacity) + 2 * size_t(phaseOutputs)) *
                             sizeof(double));
    for (uint32_t t = 0; t < evenTaps; ++t)
        mPhaseTaps[t] = mReversedTaps[2 * t];
    for (uint32_t t = 0; t < oddTaps; ++t)
        mPhaseTaps[evenTaps + t] = mReversedTaps[2 * t + 1];
    mSparseLine = mPhaseTaps + taps;
    mOtherSparseLine = mSparseLine + mSparseLineCapacity;
    mPhaseOutput[0] = mOtherSparseLine + mSparseLineCapacity;
    mPhaseOutput[1] = mPhaseOutput[0] + phaseOutputs;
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

// True when every other sample of x[0 .. n - 1] from `first` on is exactly zero.
bool zeroEveryOther(const double* x, uint32_t n, uint32_t first) noexcept
{
    bool zero = true;
    for (uint32_t i = first; i < n; i += 2)
        zero &= x[i] == 0.0;
    return zero;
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
    for (uint32_t k = 0; k < kept; ++k)
        mSparseLine[k] = mLine[2 * k + r];
    // Output j = r + 2i meets the nonzero samples with the even reversed taps from sparse
    // sample i on; output j = 1 - r + 2i the odd ones from sample i + 1 - r on.
    const uint32_t evenTaps = (mTapCount + 1) / 2;
    const uint32_t oddTaps = mTapCount / 2;
    const uint32_t evenCount = (n - r + 1) / 2;
    const uint32_t oddCount = (n + r) / 2;
    mConvolve(mPhaseTaps, evenTaps, mSparseLine, mPhaseOutput[0], evenCount);
    if (oddTaps > 0)
        mConvolve(mPhaseTaps + evenTaps, oddTaps, mSparseLine + (1 - r), mPhaseOutput[1], oddCount);
    else
        std::fill(mPhaseOutput[1], mPhaseOutput[1] + oddCount, 0.0);
    for (uint32_t i = 0; i < evenCount; ++i)
        output[r + 2 * i] = mPhaseOutput[0][i];
    for (uint32_t i = 0; i < oddCount; ++i)
        output[1 - r + 2 * i] = mPhaseOutput[1][i];
}

void CDirectConvolver::convolveKeptPhase(double* output, uint32_t n, uint32_t phase) noexcept
{
    // Output j = phase + 2k reads line[j + t]: the even taps t = 2u meet the line's samples
    // phase + 2i, the odd taps t = 2u + 1 its samples phase + 1 + 2i, from i = k on.
    const uint32_t evenTaps = (mTapCount + 1) / 2;
    const uint32_t oddTaps = mTapCount / 2;
    const uint32_t kept = (n - phase + 1) / 2;
    for (uint32_t i = 0; i + 1 < kept + evenTaps; ++i)
        mSparseLine[i] = mLine[phase + 2 * i];
    for (uint32_t i = 0; i + 1 < kept + oddTaps; ++i)
        mOtherSparseLine[i] = mLine[phase + 1 + 2 * i];
    mConvolve(mPhaseTaps, evenTaps, mSparseLine, mPhaseOutput[0], kept);
    if (oddTaps > 0)
        mConvolve(mPhaseTaps + evenTaps, oddTaps, mOtherSparseLine, mPhaseOutput[1], kept);
    else
        std::fill(mPhaseOutput[1], mPhaseOutput[1] + kept, 0.0);
    for (uint32_t k = 0; k < kept; ++k)
        output[phase + 2 * k] = mPhaseOutput[0][k] + mPhaseOutput[1][k];
    for (uint32_t j = 1 - phase; j < n; j += 2)
        output[j] = 0.0;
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
