/*
 * Halves the sample rate of each channel by copying every other sample of a block into a pooled
 * buffer. A setup change drops the delay lines and makes one per channel when the input latency is
 * odd. Processing picks its path by whether that list is empty, so the setup has to match the
 * layout before a block runs.
 */
#include "Audio/Processes/CModDecimator.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/Filters/DirectConvolutionKernels.h"
#include "Core/Rounding.h"

#include <algorithm>

namespace zek {

CModDecimator::~CModDecimator()
{
    destroyDelayLines();
}

void CModDecimator::destroyDelayLines() noexcept
{
    for (int32_t i = mDelayLines.count() - 1; i >= 0; --i)
        delete mDelayLines[i];
    mDelayLines.clear();
}

void CModDecimator::setDelayCapacity(int32_t n)
{
    mDelayLines.setCapacity(std::max(n, mDelayLines.count()));
}

void CModDecimator::reset()
{
    CAudioProcessBase::reset();
    for (CDSPModDelay* line : mDelayLines)
        line->reset();
}

void CModDecimator::onSetupChanged()
{
    destroyDelayLines();
    const int32_t channels = mainPort()->channelCount;
    // A latency of 6 halves to 3 as it is; 5 needs the one-sample lines, which make it 6 first, so
    // outputLatency gives 3 again.
    if (inputLatency() % 2 == 0 || channels == 0)
        return;
    setDelayCapacity(channels);
    const int32_t fadeLength = roundToInt32(inputSampleRate() * kDelayFadeSeconds);
    for (int32_t c = 0; c < channels; ++c) {
        auto* line = new CDSPModDelay();
        mDelayLines.add(line);
        line->setup(bufferPool(), kDelayBlockSize, fadeLength);
        // The line is fresh: the delay applies at once.
        line->setDelay(1, 0.5);
    }
}

double* CModDecimator::processChannel(int32_t channel, const double* in, int32_t n) noexcept
{
    const int32_t h = n / 2;
    if (mDelayLines.isEmpty()) {
        double* out = bufferPool()->alloc(size_t(h) * sizeof(double));
        takeEveryOther(in, uint32_t(h), out);
        return out;
    }
    // Delayed into a block-long buffer, then compacted in place.
    double* out = bufferPool()->alloc(size_t(n) * sizeof(double));
    // The line takes all n samples even when n is odd, to keep its state continuous: for n = 5, h
    // is 2.
    mDelayLines[channel]->process(in, out, n);
    takeEveryOther(out, uint32_t(h), out);
    return out;
}

CObject* CModDecimatorDef::create()
{
    return new CModDecimatorDef();
}

CAudioProcessBase* CModDecimatorDef::createProcess()
{
    return new CModDecimator();
}

} // namespace zek
