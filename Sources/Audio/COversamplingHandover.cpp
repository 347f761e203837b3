#include "Audio/COversamplingHandover.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/Processes/CModResampler.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zek {

static_assert(CAudioProcessBase::kMaxOutputChannels == 32, "the spare's block ends are kept per output channel");

void COversamplingHandover::addModeParams(CAudioParam* mode, CAudioParam* hostMode, CAudioParam* bypass)
{
    mModeParams[0] = mode;
    mModeParams[1] = hostMode;
    mModeParams[2] = bypass;
    for (CAudioParamOverrides& overrides : mOverrides) {
        overrides.clear();
        for (CAudioParam* param : mModeParams)
            overrides.add(param);
    }
}

void COversamplingHandover::attach(CGraph* heard, CGraph* spare, CAudioEnv* env) noexcept
{
    mHeard = heard;
    mSpare = spare;
    mEnv = env;
}

void COversamplingHandover::setUp(double sampleRate) noexcept
{
    const double rate = std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate : 0.0;
    mPrimingLength = std::llround(kPrimingSeconds * rate);
    mShortestFade = int32_t(std::lround(kShortestFadeSeconds * rate));
    mLongestFade = int32_t(std::lround(kLongestFadeSeconds * rate));
    clear();
}

void COversamplingHandover::clear() noexcept
{
    mHandingOver = false;
    mHeardSomething = false;
    mPrimed = 0;
}

namespace {

// The override of a parameter in a copy's table, or -1.
int32_t overrideIndex(const CAudioParamOverrides& overrides, const CAudioParam* param) noexcept
{
    for (int32_t i = 0; param && i < overrides.count(); ++i) {
        if (overrides.param(i) == param)
            return i;
    }
    return -1;
}

} // namespace

COversamplingHandover::CChain COversamplingHandover::wantedChain() const noexcept
{
    CChain chain;
    chain.stages = CModResampler::stageCountFor(mModeParams[0] ? &mModeParams[0]->processValues() : nullptr,
                                                mModeParams[1] ? &mModeParams[1]->processValues() : nullptr);
    chain.bypassed = mModeParams[2] && mModeParams[2]->processValues().value(0, 0) >= 0.5;
    return chain;
}

COversamplingHandover::CChain COversamplingHandover::chainOf(const CAudioParamOverrides& overrides) const noexcept
{
    const int32_t mode = overrideIndex(overrides, mModeParams[0]);
    const int32_t host = overrideIndex(overrides, mModeParams[1]);
    const int32_t bypass = overrideIndex(overrides, mModeParams[2]);
    CChain chain;
    chain.stages = CModResampler::stageCountFor(mode >= 0 ? &overrides.values(mode) : nullptr,
                                                host >= 0 ? &overrides.values(host) : nullptr);
    chain.bypassed = bypass >= 0 && overrides.value(bypass) >= 0.5;
    return chain;
}

void COversamplingHandover::copyModeValues(CAudioParamOverrides& overrides) noexcept
{
    for (CAudioParam* param : mModeParams) {
        const int32_t index = overrideIndex(overrides, param);
        if (index >= 0)
            overrides.set(index, param->processValues().value(0, 0));
    }
}

void COversamplingHandover::follow(CGraph& graph) noexcept
{
    if (graph.overrides)
        copyModeValues(*graph.overrides);
}

void COversamplingHandover::force(CGraph& graph, double mode, double hostMode, double bypass) noexcept
{
    if (!graph.overrides)
        return;
    const double values[3] = {mode, hostMode, bypass};
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t index = overrideIndex(*graph.overrides, mModeParams[i]);
        if (index >= 0)
            graph.overrides->set(index, values[i]);
    }
}

void COversamplingHandover::beforeSlice() noexcept
{
    if (!mHeard || !mHeard->overrides || !mHeard->main)
        return;
    const CChain wanted = wantedChain();
    const bool heardSomething = mHeardSomething;
    mHeardSomething = true;
    if (!mHandingOver) {
        // The same chain, nothing heard yet, or no spare copy: followed in place.
        const bool spare = mSpare && mSpare->main && mSpare->overrides;
        if (wanted == chainOf(*mHeard->overrides) || !heardSomething || !spare) {
            copyModeValues(*mHeard->overrides);
            return;
        }
        mHandingOver = true;
        mPrimed = 0;
        copyModeValues(*mSpare->overrides);
        return;
    }
    // Back to the chain heard: nothing to hand over.
    if (wanted == chainOf(*mHeard->overrides)) {
        mHandingOver = false;
        copyModeValues(*mHeard->overrides);
        return;
    }
    // Another target: primed anew for it.
    if (!(wanted == chainOf(*mSpare->overrides)))
        mPrimed = 0;
    copyModeValues(*mSpare->overrides);
    if (mPrimed >= mPrimingLength)
        changePlaces();
}

void COversamplingHandover::continueHeardOutput() noexcept
{
    // Nothing heard since the start: nothing to go on from.
    if (mHeard && mHeard->terminal && mHeardSomething)
        mHeard->terminal->continueFromLastWritten(std::max(mShortestFade, 1), std::max(mLongestFade, 1));
}

void COversamplingHandover::primeSpare() noexcept
{
    if (!mHandingOver)
        return;
    CAudioProcessLink* from = mHeard->input;
    CAudioProcessLink* to = mSpare->input;
    if (!from || !to || !mSpare->main || !mSpare->terminal)
        return;
    const int32_t channels = std::min(from->channelCount, int32_t(CAudioProcessLink::kMaxChannels));
    for (int32_t c = 0; c < channels; ++c) {
        CAudioProcessChannel* source = from->keyTable[c];
        CAudioProcessChannel* target = to->keyTable[c];
        if (!source || !target || !source->buffer)
            continue;
        CAudioBufferPool::addRef(source->buffer);
        target->buffer = source->buffer;
    }
    to->blockLength = from->blockLength;
    mSpare->main->process();
    mSpare->terminal->takeBlockEnds(mSpareEnds, mSpareSteps);
    mPrimed += from->blockLength;
}

void COversamplingHandover::changePlaces() noexcept
{
    double heard[kChannels];
    for (int32_t c = 0; c < kChannels; ++c)
        heard[c] = mHeard->terminal ? mHeard->terminal->lastWritten(c) : 0.0;
    std::swap(*mHeard, *mSpare);
    mHandingOver = false;
    mPrimed = 0;
    int32_t fade = mShortestFade;
    for (int32_t c = 0; c < kChannels; ++c)
        fade = CModOutput::fadeLength(heard[c] - mSpareEnds[c], mSpareSteps[c], fade, mLongestFade);
    if (mHeard->terminal)
        mHeard->terminal->startOffsetFade(heard, mSpareEnds, fade);
}

} // namespace zek
