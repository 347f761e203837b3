#include "Audio/Processes/CModOutput.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioProcessContext.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace zek {

void CModOutput::update()
{
    if (layoutChanged() && context() && context()->env)
        context()->env->latency = inputLatency();
}

namespace {

// out[i * stride] for i in [0, n): the source's samples, or zeros for a null source.
// The source is tested once per call, not per sample.
template <class Sample>
void writeSamples(Sample* out, int64_t stride, const double* source, int32_t n) noexcept
{
    if (!source) {
        for (int32_t i = 0; i < n; ++i)
            out[i * stride] = Sample(0);
    } else if (stride == 1) {
        for (int32_t i = 0; i < n; ++i)
            out[i] = Sample(source[i]);
    } else {
        for (int32_t i = 0; i < n; ++i)
            out[i * stride] = Sample(source[i]);
    }
}

} // namespace

void CModOutput::writeHost(void* const* host, int32_t c, int32_t from, const double* source, int32_t n) noexcept
{
    if (!host || n <= 0)
        return;
    const bool interleaved = mHostInterleaved && mHostChannels > 1;
    void* buffer = host[interleaved ? 0 : c];
    if (!buffer)
        return;
    const int64_t stride = interleaved ? mHostChannels : 1;
    const int64_t start = interleaved ? int64_t(from) * stride + c : from;
    if (mHost64)
        writeSamples(static_cast<double*>(buffer) + start, stride, source, n);
    else
        writeSamples(static_cast<float*>(buffer) + start, stride, source, n);
}

void CModOutput::writeHostFading(void* const* host, int32_t c, int32_t from, const double* source, int32_t n,
                                 int32_t position) noexcept
{
    constexpr int32_t kChunk = 256;
    double corrected[kChunk];
    for (int32_t done = 0; done < n;) {
        const int32_t m = std::min(n - done, kChunk);
        for (int32_t i = 0; i < m; ++i) {
            const int32_t k = position + done + i;
            const double weight =
                k < mFadeLength ? 0.5 + 0.5 * std::cos(std::numbers::pi * double(k) / double(mFadeLength)) : 0.0;
            corrected[i] = source[done + i] + mFadeOffset[c] * weight;
        }
        writeHost(host, c, from + done, corrected, m);
        mLastWritten[c] = corrected[m - 1];
        done += m;
    }
}

void CModOutput::writeHostOutputs(void* const* host, int32_t length, int32_t offset) noexcept
{
    int32_t written[kMaxOutputChannels] = {};
    const int32_t channels = std::min(mHostChannels, int32_t(kMaxOutputChannels));
    prepareBlock();
    if (mContinueShortest > 0 && mainPort())
        startContinuityFade(*mainPort(), channels);
    const bool fading = mFadePosition < mFadeLength;
    if (const CAudioProcessPort* port = mainPort()) {
        for (int32_t i = 0; i < port->channelCount; ++i) {
            const int32_t c = port->channels[i].key;
            if (c < 0 || c >= channels)
                continue;
            const int32_t n = std::min(length - written[c], blockLength());
            const CAudioProcessChannel* channel = port->channelPointers[i];
            if (n <= 0 || !channel || !channel->buffer)
                continue;
            if (fading) {
                writeHostFading(host, c, offset + written[c], channel->buffer, n, mFadePosition + written[c]);
            } else {
                writeHost(host, c, offset + written[c], channel->buffer, n);
                mLastWritten[c] = channel->buffer[n - 1];
            }
            written[c] += n;
        }
    }
    releaseBlockBuffers();
    for (int32_t c = 0; c < channels; ++c) {
        if (written[c] < length)
            mLastWritten[c] = 0.0;
        writeHost(host, c, offset + written[c], nullptr, length - written[c]);
    }
    if (fading)
        mFadePosition = std::min(mFadeLength, mFadePosition + std::max(length, 0));
}

void CModOutput::takeBlockEnds(double* ends, double* steps) noexcept
{
    std::fill(ends, ends + kMaxOutputChannels, 0.0);
    std::fill(steps, steps + kMaxOutputChannels, 0.0);
    prepareBlock();
    if (const CAudioProcessPort* port = mainPort()) {
        const int32_t n = blockLength();
        for (int32_t i = 0; i < port->channelCount; ++i) {
            const int32_t c = port->channels[i].key;
            const CAudioProcessChannel* channel = port->channelPointers[i];
            if (c < 0 || c >= int32_t(kMaxOutputChannels) || !channel || !channel->buffer || n <= 0)
                continue;
            const double* samples = channel->buffer;
            ends[c] = samples[n - 1];
            for (int32_t k = 1; k < n; ++k)
                steps[c] = std::max(steps[c], std::fabs(samples[k] - samples[k - 1]));
        }
    }
    releaseBlockBuffers();
}

void CModOutput::startOffsetFade(const double* heard, const double* primed, int32_t length) noexcept
{
    for (int32_t c = 0; c < int32_t(kMaxOutputChannels); ++c)
        mFadeOffset[c] = heard[c] - primed[c];
    mFadeLength = std::max(length, 0);
    mFadePosition = 0;
    mContinueShortest = 0;
}

int32_t CModOutput::fadeLength(double difference, double step, int32_t atLeast, int32_t longest) noexcept
{
    if (difference == 0.0)
        return atLeast;
    const double needed = step > 0.0 ? std::ceil(std::numbers::pi * std::fabs(difference) / (2.0 * step)) : 1e9;
    return std::max(atLeast, int32_t(std::min(needed, double(longest))));
}

void CModOutput::continueFromLastWritten(int32_t shortest, int32_t longest) noexcept
{
    mContinueShortest = std::max(shortest, 1);
    mContinueLongest = std::max(longest, mContinueShortest);
}

void CModOutput::startContinuityFade(const CAudioProcessPort& port, int32_t channels) noexcept
{
    double offsets[kMaxOutputChannels] = {};
    int32_t fade = mContinueShortest;
    const int32_t n = blockLength();
    for (int32_t i = 0; i < port.channelCount; ++i) {
        const int32_t c = port.channels[i].key;
        const CAudioProcessChannel* channel = port.channelPointers[i];
        if (c < 0 || c >= channels || !channel || !channel->buffer || n <= 0)
            continue;
        const double* samples = channel->buffer;
        const double before = n >= 2 ? 2.0 * samples[0] - samples[1] : samples[0];
        offsets[c] = mLastWritten[c] - before;
        double step = 0.0;
        for (int32_t k = 1; k < n; ++k)
            step = std::max(step, std::fabs(samples[k] - samples[k - 1]));
        fade = fadeLength(offsets[c], step, fade, mContinueLongest);
    }
    std::copy(std::begin(offsets), std::end(offsets), std::begin(mFadeOffset));
    mFadeLength = fade;
    mFadePosition = 0;
    mContinueShortest = 0;
}

void CModOutput::reset()
{
    CAudioProcessBase::reset();
    std::fill(std::begin(mLastWritten), std::end(mLastWritten), 0.0);
    mFadeLength = mFadePosition = 0;
    mContinueShortest = mContinueLongest = 0;
}

CObject* CModOutputDef::create()
{
    return new CModOutputDef();
}

CAudioProcessBase* CModOutputDef::createProcess()
{
    return new CModOutput();
}

} // namespace zek
