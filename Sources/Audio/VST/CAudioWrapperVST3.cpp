#include "Audio/VST/CAudioWrapperVST3.h"

#include "Audio/VST/CAudioWrapperVST3Editor.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/VST/CAudioWrapperVST3Parameters.h"
#include "Audio/VST/CStreamVST.h"
#include "Core/CConsole.h"
#include "Core/CErrorList.h"
#include "Core/CStringArray.h"
#include "Core/CSystem.h"
#include "Core/CZekMemAllocator.h"
#include "Core/FaultLines.h"
#include "Core/Rounding.h"
#include "Platform/RecursiveMutex.h"
#include "SDK/HostCallGuard.h"
#include "SDK/HostNotifications.h"
#include "SDK/TextFields.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Steinberg::Vst {

namespace {

// The arrangements offered for a channel count, from the most channels down.
struct CountRow
{
    int32 channels;
    SpeakerArrangement arrangement;
};
constexpr CountRow kCountRows[] = {
    {8, 0x63F},  // L R C Lfe Ls Rs Sl Sr
    {7, 0x63B},  // L R Lfe Ls Rs Sl Sr
    {6, 0x3F},   // L R C Lfe Ls Rs
    {5, 0x3B},   // L R Lfe Ls Rs
    {4, 0x10B},  // L R Lfe S
    {3, 0x103},  // L R S
    {2, 0x3},    // L R
    {1, 0x80000},  // M
};

// The labels of speaker bits 0 to 27.
constexpr const char* kSpeakerLabels[] = {
    "L",  "R",   "C",   "Lfe", "Ls",  "Rs",  "Lc",   "Rc", "S",   "Sl",  "Sr",  "Tm",  "Tfl", "Tfc",
    "Tfr", "Trl", "Trc", "Trr", "Lfe2", "M",  "B-W", "B-X", "B-Y", "B-Z", "Tsl", "Tsr", "Lcs", "Rcs",
};
constexpr int32 kLabelledBits = int32(sizeof kSpeakerLabels / sizeof kSpeakerLabels[0]);

// The labels of the set bits of an arrangement, bit 0 first.
void appendLabels(zek::CStringArray& labels, SpeakerArrangement arrangement)
{
    for (int32 bit = 0; bit < 64; ++bit) {
        if (arrangement & (SpeakerArrangement(1) << bit))
            labels.add(CAudioWrapperVST3::speakerLabel(bit));
    }
}

// An exception stopped at one of the host's calls is logged as a fault line (standard
// error, then the framework's lines); from the audio thread it waits for the main thread.
void printHostCallLine(const char* line, EHostCallThread thread)
{
    if (thread == EHostCallThread::audio) {
        zek::CConsole::CDeferLines deferLines;
        zek::printFaultLine(line);
        return;
    }
    zek::printFaultLine(line);
}

} // namespace

SpeakerArrangement CAudioWrapperVST3::arrangementForCount(int32 count)
{
    for (const CountRow& row : kCountRows) {
        if (row.channels <= count)
            return row.arrangement;
    }
    return SpeakerArr::kEmpty;
}

const char* CAudioWrapperVST3::speakerLabel(int32 bit)
{
    return bit >= 0 && bit < kLabelledBits ? kSpeakerLabels[bit] : "";
}

// ---- creation -------------------------------------------------------------------------------

FUnknown* CAudioWrapperVST3::createInstance(void*)
{
    auto* instance = new CAudioWrapperVST3();
    if (!instance)
        return nullptr;
    return static_cast<IAudioProcessor*>(instance);
}

namespace {

std::atomic<const CAudioWrapperVST3::CInstanceHooks*> gInstanceHooks{nullptr};

} // namespace

void* CAudioWrapperVST3::operator new(size_t n)
{
    if (const CInstanceHooks* hooks = gInstanceHooks.load(std::memory_order_acquire))
        hooks->made();
    return zek::CZekMemAllocator::alloc(n);
}

void CAudioWrapperVST3::operator delete(void* block) noexcept
{
    if (block)
        zek::CZekMemAllocator::free(block);
    // The block is back in the pool: whoever waited for the last instance may go on.
    if (const CInstanceHooks* hooks = gInstanceHooks.load(std::memory_order_acquire))
        hooks->gone();
}

void CAudioWrapperVST3::setInstanceHooks(const CInstanceHooks* hooks) noexcept
{
    gInstanceHooks.store(hooks, std::memory_order_release);
}

CAudioWrapperVST3::CAudioWrapperVST3()
{
    setHostCallLog(&printHostCallLine);
}

// The host's handler goes first, and a notifier's send to it under way ends before
// anything else goes: the host may read parameters from inside that call.
CAudioWrapperVST3::~CAudioWrapperVST3()
{
    notifications().terminate();
}

IPlugView* CAudioWrapperVST3::createView(const char* name)
try {
    return CAudioWrapperVST3Editor::create(this, name);
}
ZEK_HOST_CALL_CATCH(nullptr)

void* CAudioWrapperVST3::findInterface(const TUID iid)
{
    if (void* found = findListedInterface<IUnitInfo, ChannelContext::IInfoListener>(this, iid))
        return found;
    return SingleComponentEffect::findInterface(iid);
}

// ---- initialisation ---------------------------------------------------------------------------

tresult CAudioWrapperVST3::initialize(FUnknown* context)
try {
    HostCallScope hostCall(notifications());
    if (mInitialized)
        return kResultFalse;
    mMainThread = std::this_thread::get_id();
    const tresult result = SingleComponentEffect::initialize(context);
    if (result != kResultOk)
        return result;
    if (!mInitializedOnce) {
        if (zek::CErrorList* error = init()) {
            zek::CSystem::showErrorMessage(error);
            // Undone, so that the host's next initialize configures again.
            SingleComponentEffect::terminate();
            return kResultFalse;
        }
        finishInit();
        mProgramParameterTag = kProgramParameterTag;
        mUnit = UnitInfo{};
        mUnit.id = kRootUnitId;
        mUnit.parentUnitId = kNoParentUnitId;
        copyText(mUnit.name, u"Root");
        mUnit.programListId = kProgramParameterTag;
        mInitializedOnce = true;
    }
    addAudioBuses(SpeakerArr::kStereo, SpeakerArr::kStereo, usesSidechain() ? 2 : 0, SpeakerArr::kStereo);
    addEventInput(u"MIDI In", 1, kMain, BusInfo::kDefaultActive);
    addParameters();
    mInitialized = true;
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CAudioWrapperVST3::terminate()
try {
    HostCallScope hostCall(notifications());
    // Before the buses and parameters go: a notification in flight may read them.
    notifications().terminate();
    mInitialized = false;
    mHostActive = false;
    mProgramParameter = nullptr;
    return SingleComponentEffect::terminate();
}
ZEK_HOST_CALL_CATCH(kInternalError)

void CAudioWrapperVST3::addParameters()
{
    zek::CAudioExtParamList* list = hostParams();
    // The defaults are the values of the first initialize (the first program's, or the
    // user's stored default preset's): a host's copy starts from them at every initialize.
    if (mDefaults.empty()) {
        for (int32 i = 0; i < list->count(); ++i)
            mDefaults.push_back(list->entry(i)->normValue());
    }
    for (int32 i = 0; i < list->count(); ++i)
        parameters.addParameter(new CAudioWrapperVST3Parameter(list->entry(i), mDefaults[size_t(i)]));
    // The wrapper as the sender: its program-change listener knows its own changes.
    mProgramParameter = static_cast<CAudioWrapperVST3ProgramParameter*>(parameters.addParameter(
        new CAudioWrapperVST3ProgramParameter(ParamID(mProgramParameterTag), paramRegistry(),
                                              static_cast<zek::CAudioWrapper*>(this))));
    mGestureDepth = std::make_unique<std::atomic<int32_t>[]>(size_t(list->count()));
    mGestureCount = list->count();
    mValuesUnannounced.store(false, std::memory_order_relaxed);
    takeProgramNames();
}

void CAudioWrapperVST3::addAudioBuses(SpeakerArrangement input, SpeakerArrangement output, int32 side,
                                      SpeakerArrangement sidechain)
{
    addAudioInput(u"Audio In", input, kMain, BusInfo::kDefaultActive);
    addAudioOutput(u"Audio Out", output, kMain, BusInfo::kDefaultActive);
    if (side > 0)
        addAudioInput(u"Sidechain", sidechain, kAux, 0);
}

// ---- buses ------------------------------------------------------------------------------------

// The host proposes arrangements; the answer says whether they were taken as they are.
// Whatever the answer, the buses hold the arrangements decided here:
//  - the input must have 1 to N speakers (N the internal channel count), else it
//    becomes the row for N; the output likewise (an output of 0 speakers too, which
//    would leave an output without channels);
//  - a sidechain (only when the wrapper uses one) of 3 or more speakers becomes stereo;
//  - different input and output counts: with symmetric I/O both become the row for the
//    larger count; otherwise they stay when the input is mono or the output stereo,
//    and become mono in, stereo out when neither.
// Null arrays with a count, and negative counts, are refused (kInvalidArgument) and
// change nothing; so is any call before the configuration succeeded (kResultFalse). No
// input or no output: kResultFalse, nothing changed.
tresult CAudioWrapperVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                              SpeakerArrangement* outputs, int32 numOuts)
try {
    HostCallScope hostCall(notifications());
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
        return kInvalidArgument;
    if (numIns == 0 || numOuts == 0 || !mInitializedOnce)
        return kResultFalse;

    const int32 internal = getInternalChannelCount();
    SpeakerArrangement input = inputs[0];
    SpeakerArrangement output = outputs[0];
    int32 in = SpeakerArr::getChannelCount(input);
    int32 out = SpeakerArr::getChannelCount(output);
    const int32 side = numIns >= 2 && usesSidechain() ? SpeakerArr::getChannelCount(inputs[1]) : 0;
    SpeakerArrangement sidechain = side > 0 ? inputs[1] : SpeakerArr::kEmpty;

    bool accepted = true;
    if (in == 0 || in > internal) {
        input = arrangementForCount(internal);
        in = internal;
        accepted = false;
    }
    if (out == 0 || out > internal) {
        output = arrangementForCount(internal);
        out = internal;
        accepted = false;
    }
    if (side >= 3) {
        sidechain = SpeakerArr::kStereo;
        accepted = false;
    }
    if (in != out) {
        if (isSymmetricIO()) {
            input = output = arrangementForCount(std::max(in, out));
            accepted = false;
        } else if (in != 1 && out != 2) {
            input = SpeakerArr::kMono;
            output = SpeakerArr::kStereo;
            accepted = false;
        }
    }

    removeAudioBuses();
    addAudioBuses(input, output, side, sidechain);
    setSpeakerLabels(input, sidechain);
    // Hosts agree arrangements on an inactive component, and probe many on their UI
    // thread when they insert or configure a plug-in: the channels are only agreed here.
    // Their warm-up runs once, where processing is prepared: at the activation or the
    // set-up. A host that holds the component active (which VST3 does not allow) will
    // not activate it again before it processes: with processing stopped, the new
    // channels are warmed up at once, so that the start allocates nothing.
    if (!mHostActive)
        applyAgreedChannels();
    else if (!isActive())
        warmUpForAgreedChannels();
    return accepted ? kResultTrue : kResultFalse;
}
ZEK_HOST_CALL_CATCH(kInternalError)

void CAudioWrapperVST3::setSpeakerLabels(SpeakerArrangement main, SpeakerArrangement sidechain)
{
    zek::platform::CRecursiveMutexGuard guard(routingMutex());
    mainSpeakerLabels().clear();
    appendLabels(mainSpeakerLabels(), main);
    sidechainSpeakerLabels().clear();
    setSidechainLabelsSet();
    appendLabels(sidechainSpeakerLabels(), sidechain);
    updateRouting(true);
}

// ---- processing set-up ---------------------------------------------------------------------------

tresult CAudioWrapperVST3::canProcessSampleSize(int32 symbolicSampleSize)
try {
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}
ZEK_HOST_CALL_CATCH(kInternalError)

uint32 CAudioWrapperVST3::getLatencySamples()
try {
    HostCallScope hostCall(notifications());
    acknowledgeLatency();
    zek::CAudioEnv* audioEnv = env();
    const int32_t latency = audioEnv ? audioEnv->latency.load() : 0;
    return latency > 0 ? uint32(latency) : 0;
}
ZEK_HOST_CALL_CATCH(0)

// A sample rate that is not a positive finite number is refused (kInvalidArgument) and
// changes nothing: the graph divides by it. A rate above the graph's latency table is
// refused too (kResultFalse, one console line, nothing changed): the latency the host
// reads would not stay the real one (CAudioWrapper::acceptsSampleRate).
tresult CAudioWrapperVST3::setupProcessing(ProcessSetup& setup)
try {
    HostCallScope hostCall(notifications());
    if (!std::isfinite(setup.sampleRate) || setup.sampleRate <= 0.0)
        return kInvalidArgument;
    if (!acceptsSampleRate(setup.sampleRate)) {
        char line[160];
        std::snprintf(line, sizeof line, "Sample rate %.0f Hz refused: above the highest of the latency table (%d Hz)",
                      setup.sampleRate, int(highestTableRate()));
        zek::CConsole::printLine(line, true);
        return kResultFalse;
    }
    // The set-up the graph already has (hosts apply it again and again: pluginval some
    // fifty times a run, a session load once per instance): a stop and a start as
    // always, and a warm-up only for channels agreed since the last one.
    if (hasWarmedUp() && isSameSetup(setup, processSetup)) {
        stop();
        takeAgreedChannels();
        start();
        warmUpForChannels();
        return kResultOk;
    }
    zek::CAudioEnv* audioEnv = env();
    const int32_t latencyBefore = audioEnv ? audioEnv->latency.load() : 0;
    stop();
    // The most a block can queue: every host parameter's points, and the one each kept
    // from calls without audio.
    if (const zek::CAudioExtParamList* params = hostParams())
        reserveEvents(params->count() * (kMaxPointsPerQueue + 1));
    setSampleRate(setup.sampleRate);
    setOffline(setup.processMode == kOffline);
    processSetup = setup;
    takeAgreedChannels();
    start();
    setUpHandover();
    warmUp();
    // The start's priming has measured the graph at the new rate. An inactive component's
    // latency is read by the host when it activates it.
    if (mHostActive && audioEnv && audioEnv->latency != latencyBefore && mInitialized && isReady())
        restartComponent(kLatencyChanged);
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CAudioWrapperVST3::setActive(TBool state)
try {
    HostCallScope hostCall(notifications());
    const bool activating = state != 0 && !mHostActive;
    mHostActive = state != 0;
    // No block ran while the component was inactive: channels agreed meanwhile that the
    // last warm-up did not see are warmed up now, before processing can start.
    if (activating)
        warmUpForAgreedChannels();
    return SingleComponentEffect::setActive(state);
}
ZEK_HOST_CALL_CATCH(kInternalError)

// Hosts may call it from their audio thread: it runs no warm-up. The channels a bus
// arrangement brought were warmed up where it was agreed (or at the activation or the
// set-up), on the host's main thread.
tresult CAudioWrapperVST3::setProcessing(TBool state)
try {
    HostCallScope hostCall(notifications());
    if (state) {
        takeAgreedChannels();
        start();
    } else {
        stop();
    }
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

// The start's priming builds the graph for the channels the host's blocks will carry:
// a graph first rebuilt by a block starts its filters from that block's first sample
// rather than from the silence a start leaves, and so renders otherwise than after a
// stop and a start. The sidechain stays as the last block found it.
void CAudioWrapperVST3::takeAgreedChannels()
{
    if (!isActive())
        applyAgreedChannels();
}

void CAudioWrapperVST3::applyAgreedChannels()
{
    const Bus* input = audioInputs.at(0);
    const Bus* output = audioOutputs.at(0);
    if (!input || !output)
        return;
    setChannelState(input->getChannelCount(), getSidechainChannelCount(), output->getChannelCount());
    if (!isLayoutDirty())
        return;
    zek::platform::CRecursiveMutexGuard guard(routingMutex());
    updateRouting(true);
}

void CAudioWrapperVST3::warmUpForAgreedChannels()
{
    applyAgreedChannels();
    warmUpForChannels();
}

// ---- the block ----------------------------------------------------------------------------------

namespace {

// The buses of one direction can be read: a non-negative count, an array when it is not
// 0, and each bus's channels within its agreed arrangement with buffers when it has any.
bool busesReadable(const AudioBusBuffers* buses, int32 count, const BusList& agreed)
{
    if (count < 0 || (count > 0 && !buses))
        return false;
    for (int32 i = 0; i < count; ++i) {
        const Bus* bus = agreed.at(i);
        const int32 limit = bus ? bus->getChannelCount() : 0;
        const int32 channels = buses[i].numChannels;
        if (channels < 0 || channels > limit)
            return false;
        if (channels > 0 && !buses[i].channelBuffers32)
            return false;
    }
    return true;
}

void* const* channelBuffers(const AudioBusBuffers& bus)
{
    return reinterpret_cast<void* const*>(bus.channelBuffers32);
}

// The silence flags of a bus after a block: one bit per channel (the first 64) whose
// samples are all exactly zero, as when silence was passed through or bypassed and the
// tail has ended. A null channel buffer counts as silent.
template <class Sample>
uint64 silentChannels(Sample* const* buffers, int32 channels, int32 count)
{
    uint64 flags = 0;
    for (int32 c = 0; c < std::min<int32>(channels, 64); ++c) {
        const Sample* samples = buffers ? buffers[c] : nullptr;
        bool silent = true;
        for (int32 n = 0; samples && silent && n < count; ++n)
            silent = samples[n] == Sample(0);
        if (silent)
            flags |= uint64(1) << c;
    }
    return flags;
}

} // namespace

bool CAudioWrapperVST3::isWellFormed(const ProcessData& data)
{
    if (data.numSamples < 0)
        return false;
    if (data.symbolicSampleSize != kSample32 && data.symbolicSampleSize != kSample64)
        return false;
    return busesReadable(data.inputs, data.numInputs, audioInputs) &&
           busesReadable(data.outputs, data.numOutputs, audioOutputs);
}

void CAudioWrapperVST3::queueParameterChanges(IParameterChanges* changes, bool collapse)
{
    const int32 hostParamCount = hostParams() ? hostParams()->count() : 0;
    const int32 queueCount = changes->getParameterCount();
    for (int32 q = 0; q < queueCount; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (!queue)
            continue;
        const int64_t id = int64_t(queue->getParameterId());
        if (id < 0 || id >= hostParamCount)
            continue;
        const int32 points = queue->getPointCount();
        if (points <= 0)
            continue;
        const int32 taken = std::min(points, kMaxPointsPerQueue);
        auto take = [&](int32 index) {
            int32 offset = 0;
            ParamValue value = 0.0;
            if (queue->getPoint(index, offset, value) != kResultOk || offset < 0 || !std::isfinite(value))
                return;
            queueEvent(CHostEvent{uint32_t(offset), kEventParam, int32_t(id), value}, collapse);
        };
        for (int32 k = 0; k + 1 < taken; ++k)
            take(int32(int64_t(k) * points / taken));
        take(points - 1);
    }
}

// A malformed call is refused before anything changes: the host's arrays are read only
// where it announced them. A single null channel buffer is what hosts pass for an
// unconnected channel: it reads as silence and is skipped on output.
tresult CAudioWrapperVST3::process(ProcessData* call)
try {
    // A host may render on its main thread: what the block changes is told after it, as
    // what it changes on an audio thread (CBlockScope), and instances kept past their
    // terminate go at its next call outside a block.
    HostCallScope hostCall(notifications(), HostCallScope::Kind::audioBlock);
    CBlockScope block(*this);
    if (!call || !isWellFormed(*call))
        return kInvalidArgument;
    // The host's own thread prints what the block had to say (CConsole::CDeferLines).
    zek::CConsole::CDeferLines deferLines;
    setOfflineForBlock(call->processMode == kOffline);
    if (call->processContext && usesHostTempo())
        setHostTempo(call->processContext->tempo);
    const bool hasBuses = call->numInputs > 0 && call->numOutputs > 0;
    const bool hasAudio = hasBuses && call->numSamples > 0;
    if (call->inputParameterChanges)
        queueParameterChanges(call->inputParameterChanges, !hasAudio);
    if (!hasBuses)
        return kResultOk;

    const bool is64 = call->symbolicSampleSize == kSample64;
    const AudioBusBuffers& input = call->inputs[0];
    AudioBusBuffers& output = call->outputs[0];
    int32 sidechainChannels = 0;
    CSampleFormat sidechainFormat;
    if (call->numInputs >= 2 && call->inputs[1].numChannels > 0) {
        const AudioBusBuffers& sidechain = call->inputs[1];
        const int32 channels = sidechain.numChannels;
        const uint64 mask = channels >= 64 ? ~uint64(0) : (uint64(1) << channels) - 1;
        const bool live = sidechain.channelBuffers32 && (sidechain.silenceFlags & mask) != mask;
        setSidechainBuffers(channelBuffers(sidechain));
        if (live) {
            sidechainChannels = channels;
            sidechainFormat = CSampleFormat{is64, false};
        }
    }
    setChannelState(input.numChannels, sidechainChannels, output.numChannels);
    setSampleFormats(CSampleFormat{is64, false}, sidechainFormat, CSampleFormat{is64, false});
    output.silenceFlags = 0;
    const bool layoutChanged = isLayoutDirty();
    if (layoutChanged)
        applyLayout();
    updateRoutingForBlock(layoutChanged);
    if (call->numSamples == 0)
        return kResultOk;
    processBlock(channelBuffers(input), channelBuffers(output), call->numSamples);
    output.silenceFlags = is64 ? silentChannels(output.channelBuffers64, output.numChannels, call->numSamples)
                               : silentChannels(output.channelBuffers32, output.numChannels, call->numSamples);
    return kResultOk;
}
ZEK_AUDIO_CALL_CATCH(kInternalError)

uint32 CAudioWrapperVST3::getTailSamples()
try {
    const double samples = zek::roundHalfAway(tailSeconds() * getSampleRate());
    if (!(samples > 0.0))
        return 0;
    return samples >= double(std::numeric_limits<uint32>::max()) ? std::numeric_limits<uint32>::max()
                                                                   : uint32(samples);
}
ZEK_HOST_CALL_CATCH(0)

// ---- channel context ------------------------------------------------------------------------

tresult CAudioWrapperVST3::setChannelContextInfos(IAttributeList* list)
try {
    HostCallScope hostCall(notifications());
    if (!list)
        return kResultOk;
    static constexpr int32 kNameUnits = 128;
    TChar name[kNameUnits] = {};
    if (list->getString(ChannelContext::kChannelNameKey, name, sizeof name) != kResultOk)
        return kResultOk;
    setHostTrackName(zek::CSystem::fromUTF16(name, kNameUnits));
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

// ---- the state ----------------------------------------------------------------------------------

namespace {

// The host is told whether a state operation succeeded; the error itself is dropped.
tresult stateAnswer(zek::CErrorList* error)
{
    if (!error)
        return kResultOk;
    zek::CErrorList::release(error);
    return kResultFalse;
}

} // namespace

tresult CAudioWrapperVST3::getState(IBStream* state)
try {
    if (!state)
        return kResultFalse;
    zek::COutputStreamVST stream(state);
    return stateAnswer(saveState(stream));
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CAudioWrapperVST3::setState(IBStream* state)
try {
    HostCallScope hostCall(notifications());
    if (!state)
        return kResultFalse;
    zek::CInputStreamVST stream(state);
    tresult answer = kResultFalse;
    {
        CAnnouncementHold hold(*this);
        answer = stateAnswer(loadState(stream));
    }
    // A refused state changed nothing; a loaded one reads back at once, whatever thread
    // delivers the updates it queued (they come later, with the same values). The
    // restore is the host's: it reads the values back itself (setComponentState), and
    // nothing is announced for it or for what came before it.
    if (answer == kResultOk)
        takeHostRestore();
    return answer;
}
ZEK_HOST_CALL_CATCH(kInternalError)

void CAudioWrapperVST3::takeHostRestore()
{
    storeHostValues();
    if (mProgramParameter)
        mProgramParameter->storeNormalized(mProgramParameter->toNormalized(paramRegistry()->getCurrentPresetIndex()));
    mValuesUnannounced.store(false, std::memory_order_release);
    takeProgramNames();
    notifications().hostRestored();
}

// ---- parameter traffic ----------------------------------------------------------------------------

double CAudioWrapperVST3::reportParamChange(int32_t hostIndex, double normValue)
{
    if (hostIndex < 0)
        return normValue;
    auto* parameter = dynamic_cast<CAudioWrapperVST3Parameter*>(parameters.getParameter(ParamID(hostIndex)));
    // A value the host can read already (one a state restore stored, delivered later)
    // is news to nobody.
    const bool changed = parameter && parameter->storeNormalized(normValue);
    if (!isReady())
        return normValue;
    // Another thread's change (the audio thread's, in a block) is marked: no lock, no
    // allocation, and the host hears a restart as it hears what its own calls changed:
    // after the block, when the host parameters hold what the block took.
    const std::thread::id thread = std::this_thread::get_id();
    if (thread != mMainThread) {
        if (changed)
            notifications().markRestart(kParamValuesChanged, thread != mBlockThread.load(std::memory_order_acquire));
        return normValue;
    }
    if (isInGesture(hostIndex)) {
        EditController::performEdit(ParamID(hostIndex), normValue);
        return normValue;
    }
    if (!changed)
        return normValue;
    mValuesUnannounced.store(true, std::memory_order_release);
    queueAnnouncement();
    return normValue;
}

bool CAudioWrapperVST3::isInGesture(int32_t hostIndex) const
{
    return hostIndex >= 0 && hostIndex < mGestureCount && mGestureDepth[hostIndex].load(std::memory_order_acquire) > 0;
}

// Gestures of several clients on one parameter nest: the host sees the outermost.
void CAudioWrapperVST3::beginEdit(int32_t hostIndex)
{
    if (hostIndex < 0 || hostIndex >= mGestureCount)
        return;
    if (mGestureDepth[hostIndex].fetch_add(1, std::memory_order_acq_rel) == 0)
        EditController::beginEdit(ParamID(hostIndex));
}

void CAudioWrapperVST3::endEdit(int32_t hostIndex)
{
    if (!isInGesture(hostIndex))
        return;
    if (mGestureDepth[hostIndex].fetch_sub(1, std::memory_order_acq_rel) == 1)
        EditController::endEdit(ParamID(hostIndex));
}

// The host's own value is not echoed; what it changed besides (another program's values)
// is announced.
tresult CAudioWrapperVST3::setParamNormalized(ParamID tag, ParamValue value)
try {
    HostCallScope hostCall(notifications());
    if (Parameter* parameter = parameters.getParameter(tag);
        parameter && tag != ParamID(mProgramParameterTag) && std::isfinite(value) &&
        isHostsCopyOf(value, parameter->getNormalized()))
        return kResultTrue;
    zek::CAudioParamRegistry* registry = paramRegistry();
    const int32 programBefore = registry ? registry->getCurrentPresetIndex() : -1;
    tresult answer = kResultFalse;
    {
        CAnnouncementHold hold(*this);
        answer = SingleComponentEffect::setParamNormalized(tag, value);
    }
    if (answer == kResultTrue)
        announceChanges(registry && registry->getCurrentPresetIndex() != programBefore);
    return answer;
}
ZEK_HOST_CALL_CATCH(kInternalError)

// Hosts keep normalised values as 32-bit floats (Ardour does): the value handed back
// after a restore or a program is the current one rounded, and must not move it by a
// float step.
bool CAudioWrapperVST3::isHostsCopyOf(double value, double current)
{
    return value == current || float(value) == float(current);
}

void CAudioWrapperVST3::storeHostValues()
{
    for (int32 i = 0; i < parameters.getParameterCount(); ++i) {
        if (auto* parameter = dynamic_cast<CAudioWrapperVST3Parameter*>(parameters.getParameterByIndex(i)))
            parameter->storeNormalized(parameter->hostParam()->normValue());
    }
}

bool CAudioWrapperVST3::onParamEvent(const CHostEvent& event)
{
    if (event.index < 0)
        return true;
    Parameter* parameter = parameters.getParameter(ParamID(event.index));
    if (!parameter)
        return true;
    auto* hostParameter = dynamic_cast<CAudioWrapperVST3Parameter*>(parameter);
    if (!hostParameter) {
        parameter->setNormalized(event.value);
        return true;
    }
    // Stored only once the change is made, so that a carried value is not taken for
    // one the parameter already holds when it is tried again.
    const double value = std::clamp(event.value, 0.0, 1.0);
    if (!std::isfinite(value) || isHostsCopyOf(value, hostParameter->getNormalized()))
        return true;
    if (!hostParameter->hostParam()->trySetNormValue(value))
        return false;
    hostParameter->storeNormalized(value);
    return true;
}

// The registry tells of its change before the parameters' updates are delivered: the
// announcement goes behind them.
void CAudioWrapperVST3::onProgramChanged()
{
    queueAnnouncement();
}

void CAudioWrapperVST3::announceChanges()
{
    announceChanges(false);
}

void CAudioWrapperVST3::announceChanges(bool valuesChanged)
{
    // Only the main thread announces; the hold and the initialized flag are its own, so
    // another thread (the audio thread, through a block's changes) never reads them.
    if (std::this_thread::get_id() != mMainThread)
        return;
    if (mAnnouncementHold > 0 || !mInitialized || !isReady())
        return;
    // A change a host call made is the host's: its values are read again with the
    // restart, and the program list is not the host's to hear of.
    const bool usersChange = !HostCallScope::isOpen();
    bool programChosen = false;
    if (mProgramParameter) {
        const ParamID tag = ParamID(mProgramParameterTag);
        const int32 current = paramRegistry()->getCurrentPresetIndex();
        // The host's own choice may lie between two programs' values: it is not echoed.
        if (mProgramParameter->programIndex(mProgramParameter->getNormalized()) != current) {
            const ParamValue program = mProgramParameter->toNormalized(current);
            mProgramParameter->storeNormalized(program);
            // A gesture is the user's: one inside a host call is read again with the
            // other values.
            if (usersChange) {
                EditController::beginEdit(tag);
                EditController::performEdit(tag, program);
                EditController::endEdit(tag);
            }
            valuesChanged = true;
            programChosen = true;
        }
    }
    if (mValuesUnannounced.exchange(false, std::memory_order_acq_rel) || valuesChanged)
        restartComponent(kParamValuesChanged);
    if (usersChange)
        announceProgramNames(programChosen);
    else
        takeProgramNames();
}

void CAudioWrapperVST3::takeProgramNames()
{
    mProgramNames.clear();
    const int32 count = mProgramParameter ? mProgramParameter->programCount() : 0;
    for (int32 i = 0; i < count; ++i)
        mProgramNames.add(paramRegistry()->getPresetName(i));
}

// A program the user chose is told as a change of the list, -1 (hosts show the current
// program from there; Ardour loads the program at the program parameter's value again,
// which is the current one and changes nothing); renamed programs by their index, -1 for
// several.
void CAudioWrapperVST3::announceProgramNames(bool programChosen)
{
    int32 renamed = 0;
    int32 index = -1;
    for (int32 i = 0; i < mProgramNames.count(); ++i) {
        const zek::CString name = paramRegistry()->getPresetName(i);
        if (name == mProgramNames[i])
            continue;
        mProgramNames[i] = name;
        ++renamed;
        index = i;
    }
    if (programChosen)
        EditController::notifyProgramListChange(mProgramParameterTag, -1);
    else if (renamed > 0)
        EditController::notifyProgramListChange(mProgramParameterTag, renamed == 1 ? index : -1);
}

// ---- IUnitInfo --------------------------------------------------------------------------------
// One unit, "Root", with the program list "Programs" of the program parameter.

int32 CAudioWrapperVST3::getUnitCount()
try {
    return 1;
}
ZEK_HOST_CALL_CATCH(0)

tresult CAudioWrapperVST3::getUnitInfo(int32 unitIndex, UnitInfo& info)
try {
    if (unitIndex != 0)
        return kResultFalse;
    info = mUnit;
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

int32 CAudioWrapperVST3::getProgramListCount()
try {
    return 1;
}
ZEK_HOST_CALL_CATCH(0)

tresult CAudioWrapperVST3::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
try {
    if (listIndex != 0)
        return kResultFalse;
    info = ProgramListInfo{};
    info.id = mProgramParameterTag;
    copyText(info.name, u"Programs");
    info.programCount = mProgramParameter ? mProgramParameter->programCount() : 0;
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

// Another list, or an index outside the list, gives kResultFalse and leaves the name
// alone.
tresult CAudioWrapperVST3::getProgramName(ProgramListID listId, int32 programIndex, String128 name)
try {
    if (!name)
        return kInvalidArgument;
    if (listId != mProgramParameterTag || !mProgramParameter || programIndex < 0 ||
        programIndex >= mProgramParameter->programCount())
        return kResultFalse;
    mProgramParameter->toString(mProgramParameter->toNormalized(programIndex), name);
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CAudioWrapperVST3::getProgramInfo(ProgramListID, int32, const char*, String128)
try {
    return kResultFalse;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CAudioWrapperVST3::hasProgramPitchNames(ProgramListID, int32)
try {
    return kResultFalse;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CAudioWrapperVST3::getProgramPitchName(ProgramListID, int32, int16, String128)
try {
    return kResultFalse;
}
ZEK_HOST_CALL_CATCH(kInternalError)

UnitID CAudioWrapperVST3::getSelectedUnit()
try {
    return mSelectedUnit;
}
ZEK_HOST_CALL_CATCH(kRootUnitId)

tresult CAudioWrapperVST3::selectUnit(UnitID unitId)
try {
    if (unitId != kRootUnitId)
        return kResultFalse;
    mSelectedUnit = kRootUnitId;
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CAudioWrapperVST3::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&)
try {
    return kResultFalse;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CAudioWrapperVST3::setUnitProgramData(int32, int32, IBStream*)
try {
    return kResultFalse;
}
ZEK_HOST_CALL_CATCH(kInternalError)

} // namespace Steinberg::Vst
