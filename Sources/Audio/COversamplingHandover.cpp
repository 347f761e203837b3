/*
 * Changes the oversampling or bypass of a playing graph by bringing a second copy up to speed on
 * the same input and then exchanging the two. beforeSlice compares the chain the live parameters
 * ask for with the chains in the copies' override tables, and starts, redirects, drops or
 * completes a handover. primeSpare then feeds the chosen spare the heard graph's input until
 * mPrimed reaches mPrimingLength, after which changePlaces swaps the graphs and fades over the
 * jump between their outputs. A spare's first block may be split over several slices, with
 * mSparePart holding the next part.
 */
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

// The slot order (mode, host mode, bypass) is a fixed rule: wantedChain, chainOf and force index
// by it. Clearing each table first keeps a second call from adding to the old entries.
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

void COversamplingHandover::attach(CGraph* heard, CGraph* const* spares, int32_t spareCount, CAudioEnv* env) noexcept
{
    mHeard = heard;
    mSpareCount = std::clamp(spareCount, 0, kSpares);
    // Slots past the given count become null, so the loops over all kSpares meet no pointer from
    // an earlier attach.
    for (int32_t i = 0; i < kSpares; ++i)
        mSpares[i] = i < mSpareCount ? spares[i] : nullptr;
    mSpare = nullptr;
    mSparePart = kSpareRunsWhole;
    mEnv = env;
}

void COversamplingHandover::setUp(double sampleRate) noexcept
{
    // A rate that is not finite and positive counts as 0, which makes all three lengths 0 rather
    // than passing a NaN or infinity to the rounding.
    const double rate = std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate : 0.0;
    mPrimingLength = std::llround(kPrimingSeconds * rate);
    mShortestFade = int32_t(std::lround(kShortestFadeSeconds * rate));
    mLongestFade = int32_t(std::lround(kLongestFadeSeconds * rate));
    clear();
}

void COversamplingHandover::clear() noexcept
{
    // Has to come first: it needs mSpare to finish a block begun in parts, and it may add to
    // mPrimed, which is zeroed below.
    endSpareBlock();
    mHandingOver = false;
    mSpare = nullptr;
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

// Reads the live parameters, where chainOf reads a copy's own table. Comparing chains instead of
// raw values means that bypass moving from 0.2 to 0.4, both below 0.5, starts no handover.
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

// Spreads the spares over different chains ahead of time, so that a later change often finds its
// chain already set. The heard copy's chain counts as taken from the start.
void COversamplingHandover::assignSpareChains() noexcept
{
    if (!isUsable(mHeard))
        return;
    copyModeValues(*mHeard->overrides);
    CChain taken[kCopies];
    int32_t takenCount = 0;
    taken[takenCount++] = chainOf(*mHeard->overrides);
    int32_t next = 0;
    for (CGraph* spare : mSpares) {
        if (!isUsable(spare))
            continue;
        bool assigned = false;
        // next is shared by all spares, so a rejected entry is not tried again. If the heard chain
        // equals entry 1 and the others differ, the first spare takes entry 0 and the second
        // rejects 1 and takes 2. A spare left without an entry gets the current values.
        while (!assigned && next < kCopies) {
            const CModeValues& values = kModeChains[next++];
            force(*spare, values.mode, values.hostMode, values.bypass);
            const CChain chain = chainOf(*spare->overrides);
            assigned = std::find(taken, taken + takenCount, chain) == taken + takenCount;
            if (assigned && takenCount < kCopies)
                taken[takenCount++] = chain;
        }
        if (!assigned)
            copyModeValues(*spare->overrides);
    }
}

// Prefers a spare already in the chain, then one whose chain the heard copy or an earlier spare
// also has, then the one being primed, then the first usable. One not yet in the chain is given
// the live mode values, so chain must be the wanted one. Null when no spare is usable.
COversamplingHandover::CGraph* COversamplingHandover::spareFor(const CChain& chain) noexcept
{
    CGraph* built = nullptr;
    CGraph* needless = nullptr;
    CGraph* first = nullptr;
    for (int32_t i = 0; i < kSpares; ++i) {
        CGraph* spare = mSpares[i];
        if (!isUsable(spare))
            continue;
        const CChain own = chainOf(*spare->overrides);
        if (own == chain && !built)
            built = spare;
        bool duplicate = own == chainOf(*mHeard->overrides);
        for (int32_t j = 0; j < i && !duplicate; ++j)
            duplicate = isUsable(mSpares[j]) && own == chainOf(*mSpares[j]->overrides);
        if (duplicate && !needless)
            needless = spare;
        if (!first)
            first = spare;
    }
    if (built)
        return built;
    CGraph* taken = needless ? needless : (mHandingOver && mSpare ? mSpare : first);
    if (taken)
        copyModeValues(*taken->overrides);
    return taken;
}

// With no handover running, decides whether to start one; otherwise checks that the target still
// holds. A change before anything was heard is applied in place, as there is no output to protect.
void COversamplingHandover::beforeSlice() noexcept
{
    if (!mHeard || !mHeard->overrides || !mHeard->main)
        return;
    const CChain wanted = wantedChain();
    const bool heardSomething = mHeardSomething;
    mHeardSomething = true;
    if (!mHandingOver) {
        // The same chain or nothing heard yet: followed in place.
        if (wanted == chainOf(*mHeard->overrides) || !heardSomething) {
            copyModeValues(*mHeard->overrides);
            return;
        }
        // No spare copy: followed in place too.
        CGraph* spare = spareFor(wanted);
        if (!spare) {
            copyModeValues(*mHeard->overrides);
            return;
        }
        mSpare = spare;
        mHandingOver = true;
        mPrimed = 0;
        mSparePart = kSpareWaits;
        return;
    }
    // Back to the chain heard: nothing to hand over.
    if (wanted == chainOf(*mHeard->overrides)) {
        endSpareBlock();
        mHandingOver = false;
        mSpare = nullptr;
        copyModeValues(*mHeard->overrides);
        return;
    }
    // Another target: primed anew for it, in the spare built in it where there is one.
    if (!(wanted == chainOf(*mSpare->overrides))) {
        // The old spare's block is finished before the switch, and mPrimed is zeroed only
        // afterwards because finishing the block adds to it.
        endSpareBlock();
        mSpare = spareFor(wanted);
        mPrimed = 0;
        mSparePart = kSpareWaits;
    }
    // Repeated every slice, since the values can move while the chain stays the same.
    copyModeValues(*mSpare->overrides);
    // Both conditions matter: a spare with parts still to run is in the middle of a block and must
    // not become the heard graph.
    if (mPrimed >= mPrimingLength && mSparePart == kSpareRunsWhole)
        changePlaces();
}

// The lengths are raised to at least 1 because setUp leaves them at 0 without a valid rate.
void COversamplingHandover::continueHeardOutput() noexcept
{
    // Nothing heard since the start: nothing to go on from.
    if (mHeard && mHeard->terminal && mHeardSomething)
        mHeard->terminal->continueFromLastWritten(std::max(mShortestFade, 1), std::max(mLongestFade, 1));
}

void COversamplingHandover::primeSpare() noexcept
{
    if (!mHandingOver || !mSpare)
        return;
    // The slice in which a spare is chosen does no priming; its first block starts with the next
    // one.
    if (mSparePart == kSpareWaits) {
        mSparePart = 0;
        return;
    }
    CAudioProcessLink* from = mHeard->input;
    CAudioProcessLink* to = mSpare->input;
    if (!from || !to || !mSpare->main || !mSpare->terminal)
        return;
    // The rest of a first slice begun in parts: this slice's input is not taken (the
    // spare's past starts anew anyway; it has kPrimingSeconds to settle).
    if (mSparePart > 0) {
        runSparePart();
        return;
    }
    const int32_t channels = std::min(from->channelCount, int32_t(CAudioProcessLink::kMaxChannels));
    for (int32_t c = 0; c < channels; ++c) {
        CAudioProcessChannel* source = from->keyTable[c];
        CAudioProcessChannel* target = to->keyTable[c];
        if (!source || !target || !source->buffer)
            continue;
        // The spare reads the same buffers as the heard graph, without a copy; the added reference
        // is for its channel.
        CAudioBufferPool::addRef(source->buffer);
        target->buffer = source->buffer;
    }
    to->blockLength = from->blockLength;
    if (mSparePart == 0) {
        mSpareFirstLength = from->blockLength;
        // Short blocks are split more: a block a quarter of kSpreadSamples long gives 4 parts if
        // the graph has that many, and one longer than kSpreadSamples gives 0, raised to 1, which
        // completes at once below.
        mSpareParts = std::clamp(kSpreadSamples / std::max(from->blockLength, int32_t(1)), int32_t(1),
                                 mSpare->main->partCount());
        runSparePart();
        return;
    }
    mSpare->main->process();
    mSpare->terminal->takeBlockEnds(mSpareEnds, mSpareSteps);
    mPrimed += from->blockLength;
}

// Runs one part; the last one stores the block's end values and steps for changePlaces. Only the
// first slice's length is added to mPrimed, as input arriving during the other parts was not
// taken: 4 parts over 4 slices count as one slice.
void COversamplingHandover::runSparePart() noexcept
{
    mSpare->main->processPart(mSparePart, mSpareParts);
    if (++mSparePart < mSpareParts)
        return;
    mSparePart = kSpareRunsWhole;
    mSpare->terminal->takeBlockEnds(mSpareEnds, mSpareSteps);
    mPrimed += mSpareFirstLength;
}

// Runs the remaining parts at once, so no graph is left in the middle of a block. At part 0
// nothing has begun and the loop does not run.
void COversamplingHandover::endSpareBlock() noexcept
{
    while (mSparePart > 0 && mSpare && mSpare->main && mSpare->terminal)
        runSparePart();
    mSparePart = kSpareRunsWhole;
}

void COversamplingHandover::changePlaces() noexcept
{
    double heard[kChannels];
    // Taken before the swap, after which mHeard's terminal is the former spare's.
    for (int32_t c = 0; c < kChannels; ++c)
        heard[c] = mHeard->terminal ? mHeard->terminal->lastWritten(c) : 0.0;
    // Swaps the contents, not the pointers, so the old graph lands in the spare's slot with its
    // override table and can be found there by chain when the user switches back.
    std::swap(*mHeard, *mSpare);
    mHandingOver = false;
    mSpare = nullptr;
    mPrimed = 0;
    int32_t fade = mShortestFade;
    // Each channel's result is passed on to the next, so one length serves them all. A channel
    // that ended at 0.5 where the spare ended at 0.2 has a jump of 0.3 to cover.
    for (int32_t c = 0; c < kChannels; ++c)
        fade = CModOutput::fadeLength(heard[c] - mSpareEnds[c], mSpareSteps[c], fade, mLongestFade);
    if (mHeard->terminal)
        mHeard->terminal->startOffsetFade(heard, mSpareEnds, fade);
}

} // namespace zek
