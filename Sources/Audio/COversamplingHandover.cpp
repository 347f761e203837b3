#include "Audio/COversamplingHandover.h"

#include "Audio/CAudioBlockLoop.h"
#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/Processes/CModResampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zek {

COversamplingHandover::~COversamplingHandover() = default;

void COversamplingHandover::attach(CAudioProcessLink* input, CAudioProcessBase* main, CModOutput* output,
                                   CAudioBufferPool* pool, CAudioEnv* env, const CAudioParam* mode,
                                   const CAudioParam* hostMode) noexcept
{
    mInput = input;
    mMain = main;
    mOutput = output;
    mPool = pool;
    mEnv = env;
    mMode = mode;
    mHostMode = hostMode;
}

void COversamplingHandover::setUp(double sampleRate, int32_t channels)
{
    const double rate = std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate : 0.0;
    const int32_t length = int32_t(std::lround(kHistorySeconds * rate));
    channels = std::clamp(channels, 0, int32_t(CAudioProcessLink::kMaxChannels));
    if (length != mLength || channels != mChannels) {
        mHistory.clear();
        mHistory.setCapacity(length * channels);
        mHistory.setCount(length * channels);
        mLength = length;
        mChannels = channels;
    }
    mShortestFade = int32_t(std::lround(kShortestFadeSeconds * rate));
    mLongestFade = int32_t(std::lround(kLongestFadeSeconds * rate));
    clear();
}

void COversamplingHandover::clear() noexcept
{
    std::fill(mHistory.data(), mHistory.data() + mHistory.count(), 0.0);
    mWrite = 0;
    mFilled = 0;
    mLastStageCount = -1;
}

void COversamplingHandover::fillForWarmUp(double sampleRate) noexcept
{
    if (mLength <= 0 || !(sampleRate > 0.0))
        return;
    for (int32_t c = 0; c < mChannels; ++c) {
        double* ring = mHistory.data() + int64_t(c) * mLength;
        for (int32_t i = 0; i < mLength; ++i)
            ring[i] = 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / sampleRate);
    }
    mWrite = 0;
    mFilled = mLength;
}

int32_t COversamplingHandover::stageCount() const noexcept
{
    return CModResampler::stageCountFor(mMode ? &mMode->values() : nullptr,
                                        mHostMode ? &mHostMode->values() : nullptr);
}

bool COversamplingHandover::primeIfChanged(int32_t hostBlock) noexcept
{
    if (!mInput || !mMain || !mOutput || !mPool || !mEnv || mLength <= 0)
        return false;
    const int32_t count = stageCount();
    const int32_t last = mLastStageCount;
    mLastStageCount = count;
    // Nothing heard yet since the start: the chain is built from the start's silence.
    if (last < 0 || last == count || mFilled == 0)
        return false;
    prime(std::clamp(hostBlock, kShortestPrimingSlice, CAudioBlockLoop::kMaxSliceLength));
    return true;
}

void COversamplingHandover::prime(int32_t slice) noexcept
{
    double heard[CAudioProcessBase::kMaxOutputChannels];
    double primed[CAudioProcessBase::kMaxOutputChannels] = {};
    double steps[CAudioProcessBase::kMaxOutputChannels] = {};
    for (int32_t c = 0; c < int32_t(CAudioProcessBase::kMaxOutputChannels); ++c)
        heard[c] = mOutput->lastWritten(c);
    const int32_t inputs = mInput->channelCount;
    int32_t read = (mWrite - mFilled + mLength) % mLength;
    for (int32_t done = 0; done < mFilled;) {
        const int32_t length = std::min({mFilled - done, slice, mLength - read});
        for (int32_t c = 0; c < std::min(inputs, int32_t(CAudioProcessLink::kMaxChannels)); ++c) {
            CAudioProcessChannel* record = mInput->keyTable[c];
            if (!record)
                continue;
            double* buffer = mPool->alloc(size_t(length) * sizeof(double));
            if (c < mChannels)
                std::copy_n(mHistory.data() + int64_t(c) * mLength + read, length, buffer);
            else
                std::fill(buffer, buffer + length, 0.0);
            record->buffer = buffer;
        }
        mInput->blockLength = length;
        mMain->process();
        mOutput->takeBlockEnds(primed, steps);
        done += length;
        read = (read + length) % mLength;
    }
    // A raised cosine of length F over a difference d is at its steepest pi d / (2 F).
    int32_t fade = mShortestFade;
    for (int32_t c = 0; c < int32_t(CAudioProcessBase::kMaxOutputChannels); ++c) {
        const double difference = std::fabs(heard[c] - primed[c]);
        if (difference == 0.0)
            continue;
        const double needed = steps[c] > 0.0 ? std::ceil(std::numbers::pi * difference / (2.0 * steps[c])) : 1e9;
        fade = std::max(fade, int32_t(std::min(needed, double(mLongestFade))));
    }
    mOutput->startOffsetFade(heard, primed, fade);
}

void COversamplingHandover::record() noexcept
{
    if (!mInput || mLength <= 0)
        return;
    const int32_t length = std::min(mInput->blockLength, mLength);
    const int32_t skipped = mInput->blockLength - length;  // a slice longer than the history
    for (int32_t c = 0; c < mChannels; ++c) {
        const CAudioProcessChannel* record = c < mInput->channelCount ? mInput->keyTable[c] : nullptr;
        const double* source = record && record->buffer ? record->buffer + skipped : nullptr;
        double* ring = mHistory.data() + int64_t(c) * mLength;
        for (int32_t done = 0; done < length;) {
            const int32_t at = (mWrite + done) % mLength;
            const int32_t n = std::min(length - done, mLength - at);
            if (source)
                std::copy_n(source + done, n, ring + at);
            else
                std::fill(ring + at, ring + at + n, 0.0);
            done += n;
        }
    }
    mWrite = (mWrite + length) % mLength;
    mFilled = std::min(mFilled + length, mLength);
}

} // namespace zek
