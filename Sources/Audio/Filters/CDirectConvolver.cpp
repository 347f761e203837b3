#include "Audio/Filters/CDirectConvolver.h"

#include "Audio/CAudioBufferPool.h"

#include <algorithm>
#include <cstring>

namespace zek {

std::atomic<bool> CDirectConvolver::sEnabled{true};

CDirectConvolver::CDirectConvolver(CAudioBufferPool* pool, uint32_t delay, const double* kernel, uint32_t taps) noexcept
    : mTapCount(taps), mDelay(delay), mHistory(delay + taps - 1), mConvolve(directConvolveForThisProcessor())
{
    mReversedTaps = pool->alloc(size_t(taps) * sizeof(double));
    mLine = pool->alloc((size_t(mHistory) + kPass) * sizeof(double));
    std::reverse_copy(kernel, kernel + taps, mReversedTaps);
}

CDirectConvolver::~CDirectConvolver()
{
    CAudioBufferPool::release(mReversedTaps);
    CAudioBufferPool::release(mLine);
}

void CDirectConvolver::prime(double x0) noexcept
{
    mPrimePending = 0;
    std::fill(mLine, mLine + mHistory, x0);
}

void CDirectConvolver::process(const double* input, double* output, uint32_t count) noexcept
{
    if (count == 0)
        return;
    if (mPrimePending)
        prime(input[0]);
    while (count > 0) {
        const uint32_t n = std::min(count, kPass);
        // Output j reads the line from j: the sample B + T - 1 before input j, onwards.
        std::memcpy(mLine + mHistory, input, size_t(n) * sizeof(double));
        mConvolve(mReversedTaps, mTapCount, mLine, output, n);
        std::memmove(mLine, mLine + n, size_t(mHistory) * sizeof(double));
        input += n;
        output += n;
        count -= n;
    }
}

} // namespace zek
