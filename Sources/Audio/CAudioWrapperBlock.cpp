// CAudioWrapper's audio path: the event queue, the slice loop, the host's buffers in and
// out, the hand-over of queued changes and the priming run (CAudioWrapper.h).

#include "Audio/CAudioWrapper.h"

#include "Audio/CAudioBlockLoop.h"
#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioVizCollector.h"
#include "Platform/FlushToZero.h"
#include "Audio/Processes/CModOutput.h"
#include "Platform/SpinLock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zek {

// ---- events -----------------------------------------------------------------------------------

void CAudioWrapper::queueEvent(const CHostEvent& event, bool collapse)
{
    if (collapse) {
        for (int32_t i = 0; i < mEvents.count(); ++i) {
            if (mEvents[i].type == event.type && mEvents[i].index == event.index) {
                mEvents.removeAt(i);
                break;
            }
        }
    }
    // Kept in offset order as it is filled, after the events of the same offset so the
    // host's order holds: the block needs no sort (a stable sort takes a temporary buffer
    // from the system on the audio thread).
    int32_t at = mEvents.count();
    while (at > 0 && mEvents[at - 1].offset > event.offset)
        --at;
    mEvents.insertAt(at, event);
}

int32_t CAudioWrapper::dispatchEvents(int32_t position, int32_t& length)
{
    int32_t dispatched = dispatchCarriedEvents();
    while (mEventRead < mEvents.count()) {
        const CHostEvent& event = mEvents[mEventRead];
        const int64_t distance = int64_t(event.offset) - position;
        if (distance > 0) {
            length = int32_t(std::min<int64_t>(length, distance));
            break;
        }
        if (event.type == kEventParam) {
            if (dispatchParamEvent(event))
                ++dispatched;
        } else {
            if (event.type == kEventNone)
                onEvent(event);
            ++dispatched;
        }
        ++mEventRead;
    }
    return dispatched;
}

int32_t CAudioWrapper::dispatchCarriedEvents()
{
    int32_t applied = 0;
    for (int32_t i = 0; i < mCarriedEvents.count();) {
        const CHostEvent& event = mCarriedEvents[i];
        bool earlierCarried = false;
        for (int32_t k = 0; k < i && !earlierCarried; ++k)
            earlierCarried = mCarriedEvents[k].index == event.index;
        if (!earlierCarried && onParamEvent(event)) {
            mCarriedEvents.removeAt(i);
            ++applied;
        } else {
            ++i;
        }
    }
    return applied;
}

bool CAudioWrapper::dispatchParamEvent(const CHostEvent& event)
{
    bool carriedBefore = false;
    for (const CHostEvent& carried : mCarriedEvents)
        carriedBefore = carriedBefore || carried.index == event.index;
    if (!carriedBefore && onParamEvent(event))
        return true;
    carryEvent(event);
    return false;
}

void CAudioWrapper::carryEvent(const CHostEvent& event)
{
    // Without a reservation (no set-up yet) the list grows as any array does.
    if (mCarriedEvents.count() < mCarriedEvents.capacity() || mCarriedEvents.count() == 0) {
        mCarriedEvents.add(event);
        return;
    }
    // Full (the locks stayed busy for blocks on end): growing would ask the system for
    // memory on the audio thread, so the newest value replaces its parameter's last one.
    for (int32_t i = mCarriedEvents.count() - 1; i >= 0; --i) {
        if (mCarriedEvents[i].index == event.index) {
            mCarriedEvents[i] = event;
            return;
        }
    }
    mCarriedEvents[mCarriedEvents.count() - 1] = event;
}

bool CAudioWrapper::onParamEvent(const CHostEvent& event)
{
    if (mHostParams && event.index >= 0 && event.index < mHostParams->count())
        return mHostParams->entry(event.index)->trySetNormValue(event.value);
    return true;
}

void CAudioWrapper::onEvent(const CHostEvent&)
{
}

// ---- channel state ------------------------------------------------------------------------------

void CAudioWrapper::setChannelState(int32_t mainInputs, int32_t sidechainInputs, int32_t outputs)
{
    if (!mEnv)
        return;
    platform::CSpinLockGuard guard(mEnv->lock);
    const int32_t totalInputs = mainInputs + sidechainInputs;
    if (totalInputs != mInputChannels || sidechainInputs != mSidechainChannels || outputs != mOutputChannels) {
        mInputChannels = totalInputs;
        mSidechainChannels = sidechainInputs;
        mOutputChannels = outputs;
        mLayoutDirty = true;
    }
}

void CAudioWrapper::setSampleFormats(CSampleFormat input, CSampleFormat sidechain, CSampleFormat output)
{
    mInputFormat = input;
    mSidechainFormat = sidechain;
    mOutputFormat = output;
    for (COversamplingHandover::CGraph* graph : copies()) {
        if (graph->terminal)
            graph->terminal->setHostFormat(getOutputChannelCount(), output.is64, output.interleaved);
    }
}

bool CAudioWrapper::isLayoutDirty()
{
    if (!mEnv)
        return false;
    platform::CSpinLockGuard guard(mEnv->lock);
    return mLayoutDirty;
}

void CAudioWrapper::applyLayout()
{
    if (!mConfigured)
        return;
    int32_t inputs = 0;
    int32_t outputs = 0;
    double rate = 0.0;
    {
        platform::CSpinLockGuard guard(mEnv->lock);
        if (!mLayoutDirty)
            return;
        mLayoutDirty = false;
        inputs = std::clamp(mInputChannels, 0, int32_t(CAudioProcessLink::kMaxChannels));
        outputs = mOutputChannels;
        rate = mEnv->sampleRate;
    }
    mInterfaceBase->sendIoChannelCounts(-1);
    CAudioProcessChannel records[CAudioProcessLink::kMaxChannels];
    for (int32_t c = 0; c < inputs; ++c) {
        records[c].key = c;
        records[c].group = 0;
        records[c].latency = 0;
    }
    for (COversamplingHandover::CGraph* graph : copies()) {
        graph->input->setChannelLayout(records, inputs, rate);
        graph->terminal->setHostFormat(outputs, mOutputFormat.is64, mOutputFormat.interleaved);
    }
}

// ---- the block ----------------------------------------------------------------------------------

namespace {

// The largest input magnitude the graph takes: 60 dB over full scale, far above any real
// signal, yet small enough that no gain of the chain takes a value past the range of a
// double and that a single such sample dies away within the chain's tail.
constexpr double kInputBound = 1000.0;

void boundInput(double* samples, int32_t length) noexcept
{
    for (int32_t i = 0; i < length; ++i) {
        if (!std::isfinite(samples[i]))
            samples[i] = 0.0;
        else
            samples[i] = std::clamp(samples[i], -kInputBound, kInputBound);
    }
}

} // namespace

void CAudioWrapper::applyQueuedChanges(bool first, int32_t length)
{
    CAudioVizCollector::CListenerChanges* listenerChanges = nullptr;
    bool slotsDirty = false;
    CAudioParamChangeList* changes = nullptr;
    {
        // One section for every hand-over: the block's visualisation stamp and rate, the
        // editors' listener requests and the parameter changes belong to the same moment.
        platform::CSpinLockGuard guard(mEnv->lock);
        if (first) {
            mEnv->vizStamp = mEnv->processingTime + double(length) / mEnv->sampleRate;
            mEnv->vizRate = mEnv->requestedVizRate;
            listenerChanges = mVizCollector->takeListenerChanges(slotsDirty);
        }
        changes = mParamCollector->takeAudioChangesLocked();
    }
    if (first)
        mVizCollector->processRequests(listenerChanges, slotsDirty);
    delete listenerChanges;
    if (changes) {
        // A program, a state or an undo step: the output goes on from the sample heard.
        if (changes->holdsWholeChanges() && mGraph.terminal)
            mHandover.continueHeardOutput();
        mParamCollector->applyAudioChanges(changes);
        CAudioParamCollector::freeChangeList(changes);
        delete changes;
    }
}

void CAudioWrapper::readInputs(void* const* host, int32_t length, int32_t offset, CSampleFormat format,
                               int32_t first, int32_t count)
{
    for (int32_t c = 0; c < count; ++c) {
        const int32_t channel = first + c;
        if (channel < 0 || channel >= CAudioProcessLink::kMaxChannels)
            break;
        double* buffer = mPool->alloc(size_t(length) * sizeof(double));
        const bool interleaved = format.interleaved && count > 1;
        const void* source = host ? host[interleaved ? 0 : c] : nullptr;
        if (!source) {
            if (mUseDenormNoise)
                fillDenormNoise(mNoise, buffer, length);
            else
                std::fill(buffer, buffer + length, 0.0);
        } else if (interleaved) {
            for (int32_t i = 0; i < length; ++i) {
                const int64_t at = int64_t(offset + i) * count + c;
                buffer[i] = format.is64 ? static_cast<const double*>(source)[at]
                                        : double(static_cast<const float*>(source)[at]);
            }
            if (mUseDenormNoise)
                addDenormNoise(mNoise, buffer, buffer, length);
        } else if (format.is64) {
            const double* samples = static_cast<const double*>(source) + offset;
            if (mUseDenormNoise)
                addDenormNoise(mNoise, samples, buffer, length);
            else
                std::memcpy(buffer, samples, size_t(length) * sizeof(double));
        } else {
            const float* samples = static_cast<const float*>(source) + offset;
            if (mUseDenormNoise)
                addDenormNoiseFloat(mNoise, samples, buffer, length);
            else
                for (int32_t i = 0; i < length; ++i)
                    buffer[i] = double(samples[i]);
        }
        // A NaN or an infinity from the host would stay in every filter and delay line it
        // reaches for good: it counts as silence, and only that sample is lost. A finite
        // sample beyond the bound is taken at the bound: the filters' products stay
        // finite, and it costs no more than the chain's own decay.
        if (source)
            boundInput(buffer, length);
        // The main process releases the link's buffers at the end of its block.
        if (CAudioProcessChannel* record = mGraph.input->keyTable[channel])
            record->buffer = buffer;
        else
            CAudioBufferPool::release(buffer);
    }
    mGraph.input->blockLength = length;
}

void CAudioWrapper::processBlock(void* const* inputs, void* const* outputs, int32_t count)
{
    if (!mConfigured)
        return;
    // The wrapper's steps of the shared block loop.
    class CWrapperBlock : public CAudioBlockLoop
    {
    public:
        CWrapperBlock(CAudioWrapper& wrapper, void* const* inputs, void* const* outputs)
            : mWrapper(wrapper), mInputs(inputs), mOutputs(outputs)
        {
            platform::CSpinLockGuard guard(wrapper.mEnv->lock);
            mMainInputs = wrapper.mInputChannels - wrapper.mSidechainChannels;
            mSidechain = wrapper.mSidechainChannels;
        }

    protected:
        int32_t dispatchEvents(int32_t position, int32_t& length) override
        {
            return mWrapper.dispatchEvents(position, length);
        }
        void applyQueuedChanges(bool first, int32_t length) override { mWrapper.applyQueuedChanges(first, length); }
        void processSlice(int32_t offset, int32_t length) override
        {
            CAudioWrapper& w = mWrapper;
            // The copies may change places here: the graph is read after it.
            w.mHandover.beforeSlice();
            w.readInputs(mInputs, length, offset, w.mInputFormat, 0, mMainInputs);
            if (mSidechain > 0)
                w.readInputs(w.mSidechainBuffers, length, offset, w.mSidechainFormat, mMainInputs, mSidechain);
            w.mHandover.primeSpare();
            w.mGraph.main->process();
            w.mEnv->signalStarts = 0;
            w.mGraph.terminal->writeHostOutputs(mOutputs, length, offset);
        }
        void onLatencyChanged() override { mWrapper.onLatencyChanged(); }

    private:
        CAudioWrapper& mWrapper;
        void* const* mInputs;
        void* const* mOutputs;
        int32_t mMainInputs = 0;
        int32_t mSidechain = 0;
    };

    writePendingLatencyChange();
    mEventRead = 0;
    // The first slice after a start is where the signal starts: filters that prime (made
    // by the changes since the start or at offset 0) start at rest, as the start left the
    // others, not as if the first sample had always been there.
    if (mSignalStartPending.exchange(false, std::memory_order_acq_rel)) {
        mEnv->signalStarts = 1;
        mHandover.clear();
    }
    CWrapperBlock block(*this, inputs, outputs);
    try {
        block.run(*mEnv, count);
    } catch (...) {
        // The block ends here (the host's call answers the failure): the next block plays
        // neither its events nor the values carried into it a second time.
        mEvents.clear();
        mCarriedEvents.clear();
        throw;
    }
    mEvents.clear();
}

void CAudioWrapper::prime()
{
    if (!mConfigured)
        return;
    platform::CFlushToZeroGuard denormals;
    const int32_t latencyBefore = mEnv->latency;
    runSilentSlice(1, true);
    if (mEnv->latency != latencyBefore)
        onLatencyChanged();
    mEvents.clear();
}

void CAudioWrapper::runSilentSlice(int32_t length, bool withEvents)
{
    // A spare's slice begun in parts ends before the copies run out of turn.
    mHandover.endSpareBlock();
    applyLayout();
    if (withEvents) {
        mEventRead = 0;
        int32_t eventLength = length;
        (void)dispatchEvents(0, eventLength);
    }
    applyQueuedChanges(true, length);
    // The spare copies too, so that they are built for the channels the blocks will carry;
    // they keep the chains the set-up gave them. Not before the first warm-up: a spare's
    // parts bind to the parameter names the heard copy's parts register, so the heard copy
    // goes through every chain first.
    for (COversamplingHandover::CGraph* graph : copies()) {
        if (graph == &mGraph || mWarmedInputs >= 0)
            runGraphSlice(*graph, length, 0.0, graph == &mGraph);
    }
    mEnv->processingTime += double(length) / mEnv->sampleRate;
}

void CAudioWrapper::runGraphSlice(COversamplingHandover::CGraph& graph, int32_t length, double toneFrequency,
                                  bool followParams)
{
    if (followParams)
        mHandover.follow(graph);
    sendGraphInputs(graph, length, toneFrequency);
    graph.main->process();
    graph.output->prepareBlock();
    graph.output->releaseBlockBuffers();
}

void CAudioWrapper::runSpareSliceInParts(COversamplingHandover::CGraph& spare, int32_t length)
{
    sendGraphInputs(spare, length, 1000.0);
    const int32_t parts = spare.main->partCount();
    for (int32_t part = 0; part < parts; ++part) {
        spare.main->processPart(part, parts);
        runGraphSlice(mGraph, length, 1000.0, false);
        mWarmUpPosition += length;
    }
    spare.output->prepareBlock();
    spare.output->releaseBlockBuffers();
}

void CAudioWrapper::sendGraphInputs(COversamplingHandover::CGraph& graph, int32_t length, double toneFrequency)
{
    const int32_t inputs = std::min(getInputChannelCount(), int32_t(CAudioProcessLink::kMaxChannels));
    for (int32_t c = 0; c < inputs; ++c) {
        CAudioProcessChannel* record = graph.input->keyTable[c];
        if (!record)
            continue;
        double* buffer = mPool->alloc(size_t(length) * sizeof(double));
        for (int32_t i = 0; i < length; ++i) {
            const double t = double(mWarmUpPosition + i) / mEnv->sampleRate;
            buffer[i] = toneFrequency > 0.0 ? 0.5 * std::sin(2.0 * std::numbers::pi * toneFrequency * t) : 0.0;
        }
        record->buffer = buffer;
    }
    graph.input->blockLength = length;
}

void CAudioWrapper::setUpHandover()
{
    if (mConfigured)
        mHandover.setUp(mEnv->sampleRate);
}

void CAudioWrapper::warmUp()
{
    if (!mConfigured)
        return;
    platform::CFlushToZeroGuard denormals;
    const int32_t latencyBefore = mEnv->latency;
    mHandover.endSpareBlock();
    applyLayout();
    applyQueuedChanges(true, 1);
    // Each copy of the graph through every chain (no doubling and bypassed, two, four and
    // six stages), from each to each other once, in the longest slices the block loop
    // cuts and in slices a quarter as long, each run long enough for the filters'
    // cross-fades and the latency uniformer's move to end, on a tone (silence passes
    // filters untouched where a signal takes buffers). The mode values are the copy's
    // overrides: no parameter changes.
    using Chain = COversamplingHandover::CModeValues;
    const auto& chains = COversamplingHandover::kModeChains;
    const int32_t order[] = {0, 1, 0, 2, 0, 3, 1, 2, 1, 3, 2, 3, 0};
    for (COversamplingHandover::CGraph* graph : copies()) {
        for (int32_t length : {CAudioBlockLoop::kMaxSliceLength, CAudioBlockLoop::kMaxSliceLength / 4}) {
            for (int32_t k : order) {
                mHandover.force(*graph, chains[k].mode, chains[k].hostMode, chains[k].bypass);
                for (int32_t i = 0; i < kWarmUpSlices * CAudioBlockLoop::kMaxSliceLength / length; ++i) {
                    runGraphSlice(*graph, length, 1000.0, false);
                    mWarmUpPosition += length;
                }
            }
        }
    }
    // Two copies at once in every pair of chains, as a hand-over runs them: the pool then
    // holds what the two hold together.
    for (int32_t length : {CAudioBlockLoop::kMaxSliceLength, CAudioBlockLoop::kMaxSliceLength / 4}) {
        for (const Chain& heard : chains) {
            for (const Chain& spare : chains) {
                mHandover.force(mGraph, heard.mode, heard.hostMode, heard.bypass);
                mHandover.force(mSpareGraphs[0], spare.mode, spare.hostMode, spare.bypass);
                for (int32_t i = 0; i < kWarmUpSlices * CAudioBlockLoop::kMaxSliceLength / length; ++i) {
                    runGraphSlice(mSpareGraphs[0], length, 1000.0, false);
                    runGraphSlice(mGraph, length, 1000.0, false);
                    mWarmUpPosition += length;
                }
                // The spare's first slice in parts with the heard copy's slices between
                // them, as a hand-over at short slices runs it: the pool then holds what
                // the spare keeps between its parts too.
                if (length < COversamplingHandover::kSpreadSamples)
                    runSpareSliceInParts(mSpareGraphs[0], length);
            }
        }
    }
    // The heard copy in the parameters' chain, each spare built in another, so that a
    // change of mode finds its chain built.
    mHandover.assignSpareChains();
    for (COversamplingHandover::CGraph& spare : mSpareGraphs) {
        for (int32_t i = 0; i < kWarmUpSlices; ++i) {
            runGraphSlice(spare, CAudioBlockLoop::kMaxSliceLength, 1000.0, false);
            mWarmUpPosition += CAudioBlockLoop::kMaxSliceLength;
        }
    }
    // Left as a stop leaves it, and primed again as a start primes; the modules of the
    // copies' cross-fades made, since two copies cross-fade at once while one primes.
    for (COversamplingHandover::CGraph* graph : copies()) {
        if (graph == &mGraph)
            mHandover.follow(*graph);
        graph->main->reserveCrossFadeModules();
        graph->output->reserveCrossFadeModules();
        graph->main->reset();
        graph->output->reset();
    }
    mHandover.clear();
    if (isActive())
        runSilentSlice(1, false);
    if (mEnv->latency != latencyBefore)
        onLatencyChanged();
    mWarmedInputs = getInputChannelCount();
    mWarmedOutputs = getOutputChannelCount();
}

void CAudioWrapper::warmUpForChannels()
{
    if (mWarmedInputs >= 0 && (getInputChannelCount() != mWarmedInputs || getOutputChannelCount() != mWarmedOutputs))
        warmUp();
}

} // namespace zek
