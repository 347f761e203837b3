/*
 * Runs one FIR kernel on one channel as a direct form, a partitioned convolution, or a short head
 * that a convolution completes. build makes that choice once and records it in three owned
 * pointers; process picks its route purely from which of them are set. Both priming calls go to
 * every filter present, so head and convolution start from the same assumed past.
 */
#include "Audio/Processes/CFIRChannelFilter.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/Filters/CDirectConvolver.h"
#include "Audio/Filters/CFFTConvolver.h"
#include "Audio/Processes/CFIRDirect.h"

#include <algorithm>

namespace zek {

// Exponent 2 is raised to 4 and gives 16 samples; exponent 20 is lowered to 14 and gives 16384.
int32_t CFIRChannelFilter::normalBlockSize(int32_t exponent) noexcept
{
    // Outside 4 .. 14 the convolution would plan from outside its cost tables and use
    // another block than the latency reported for it.
    return int32_t(1) << std::clamp(exponent, kMinBlockExponent, kMaxBlockExponent);
}

void CFIRChannelFilter::build(CAudioBufferPool* pool, const double* kernel, uint32_t tapCount, bool zeroLatency,
                              int32_t normalBlock) noexcept
{
    clear();
    uint32_t headTaps = 0;
    int32_t block = normalBlock;
    if (zeroLatency) {
        headTaps = std::min(tapCount, kMaxHeadTaps);
        block = kZeroLatencyBlock;
        if (headTaps > 0)
            mHead = new CFIRDirect(pool, kernel, headTaps);
    }
    if (!zeroLatency && CDirectConvolver::isCheaper(tapCount)) {
        mDirect = new CDirectConvolver(pool, uint32_t(block), kernel, tapCount);
        return;
    }
    // With 100 taps in zero-latency mode the head has taps 0 .. 63 and the convolution gets the 36
    // from tap 64 on. In normal mode headTaps is still 0, so the convolution gets the whole
    // kernel.
    if (tapCount > headTaps) {
        mConvolver = new CFFTConvolver();
        mConvolver->init(pool, block, kernel + headTaps, int32_t(tapCount - headTaps));
    }
}

void CFIRChannelFilter::clear() noexcept
{
    delete mConvolver;
    mConvolver = nullptr;
    delete mHead;
    mHead = nullptr;
    delete mDirect;
    mDirect = nullptr;
}

void CFIRChannelFilter::setPrimePending() noexcept
{
    if (mConvolver)
        mConvolver->setPrimePending();
    if (mHead)
        mHead->setPrimePending();
    if (mDirect)
        mDirect->setPrimePending();
}

void CFIRChannelFilter::primeAtRest() noexcept
{
    if (mConvolver)
        mConvolver->primeAtRest();
    if (mHead)
        mHead->primeAtRest();
    if (mDirect)
        mDirect->primeAtRest();
}

double* CFIRChannelFilter::process(CAudioBufferPool* pool, double* input, uint32_t count, int32_t keptPhase) noexcept
{
    if (isPassThrough()) {
        CAudioBufferPool::addRef(input);
        return input;
    }
    double* output = pool->alloc(size_t(count) * sizeof(double));
    if (mDirect) {
        mDirect->process(input, output, count, keptPhase);
    } else if (mConvolver) {
        mConvolver->process(input, output, count);
        // The head adds to what the convolution has already put in the buffer, so it has to run
        // second.
        if (mHead)
            mHead->processAdding(input, output, count);
    } else {
        // Only a lone head is left here, since isPassThrough has ruled out all three pointers
        // being null.
        mHead->process(input, output, count);
    }
    return output;
}

} // namespace zek
