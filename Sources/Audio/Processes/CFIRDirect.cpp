/*
 * Computes a short FIR filter sample by sample as a dot product over a doubled delay line. The
 * constructor copies the taps but leaves the line unfilled; the first non-empty run, or
 * primeAtRest before it, fills it. Both process calls share one template that differs only in
 * storing or adding, and mPosition carries the place in the line from block to block.
 */
#include "Audio/Processes/CFIRDirect.h"

#include "Audio/CAudioBufferPool.h"

#include <algorithm>

namespace zek {

CFIRDirect::CFIRDirect(CAudioBufferPool* pool, const double* taps, uint32_t tapCount) noexcept
    : mTapCount(tapCount)
{
    mTaps = pool->alloc(size_t(tapCount) * sizeof(double));
    mDelayLine = pool->alloc(size_t(2) * tapCount * sizeof(double));
    std::copy(taps, taps + tapCount, mTaps);
}

CFIRDirect::~CFIRDirect()
{
    CAudioBufferPool::release(mTaps);
    CAudioBufferPool::release(mDelayLine);
}

void CFIRDirect::process(const double* input, double* output, uint32_t count) noexcept
{
    run<false>(input, output, count);
}

void CFIRDirect::processAdding(const double* input, double* output, uint32_t count) noexcept
{
    run<true>(input, output, count);
}

void CFIRDirect::prime(double x0) noexcept
{
    mPrimePending = 0;
    if (mTapCount == 0)
        return;
    std::fill(mDelayLine, mDelayLine + 2 * size_t(mTapCount), x0);
    mPosition = mTapCount - 1;
}

template <bool Adding>
void CFIRDirect::run(const double* input, double* output, uint32_t count) noexcept
{
    if (count == 0)
        return;
    const uint32_t taps = mTapCount;
    if (taps == 0) {
        if (!Adding)
            std::fill(output, output + count, 0.0);
        return;
    }
    if (mPrimePending)
        prime(input[0]);

    const double* h = mTaps;
    uint32_t p = mPosition;
    for (uint32_t t = 0; t < count; ++t) {
        const double x = input[t];
        double* newest = mDelayLine + p;
        newest[0] = x;
        newest[taps] = x;
        double y = 0.0;
        for (uint32_t k = 0; k < taps; ++k)
            y += h[k] * newest[k];
        // Stepping down makes the sample just written the second newest. With 4 taps p goes 3, 2,
        // 1, 0, 3; at p = 1 the window is slots 1 .. 4, and slot 4 holds the second copy of the
        // sample written at 0.
        p = p ? p - 1 : taps - 1;
        if (Adding)
            output[t] += y;
        else
            output[t] = y;
    }
    mPosition = p;
}

} // namespace zek
