#pragma once
// CAudioWrapperVST3: the bundle's single VST3 class, processor and edit controller in
// one object (the SDK's SingleComponentEffect), with IUnitInfo and the channel context's
// IInfoListener, embedding the host-independent wrapper (Audio/CAudioWrapper.h).
//
// Host calls and what answers them here:
//   initialize          the SDK's, then, the first time it succeeds, the wrapper's
//                       configuration (a failure is shown as the application's error
//                       message and answered kResultFalse; the next initialize tries
//                       again); then the buses, at every initialize (terminate removes
//                       them): "Audio In" and "Audio Out" (stereo, main, active by
//                       default), "Sidechain" (stereo, auxiliary) when the wrapper uses
//                       one, "MIDI In" (event, one channel, main, active by default)
//   setBusArrangements  negotiated against the internal channel count (see the .cpp);
//                       the buses always exist afterwards; on an inactive component
//                       the agreed channel counts, and nothing runs (hosts probe many
//                       layouts on their UI thread): the activation or the set-up warms
//                       them up; on a component the host holds active with processing
//                       stopped (no activation comes before it processes), the agreed
//                       counts warmed up at once when the last warm-up had others
//   setupProcessing     stop, sample rate, offline flag, set-up kept, the agreed
//                       channel counts, start, warm-up; a rate the wrapper does not
//                       accept (above its latency table) is refused with one console line
//   setProcessing       the agreed channel counts and start, or stop; no warm-up (hosts
//                       may call it on their audio thread): it allocates nothing once
//                       the agreed channels were warmed up
//   getTailSamples      the tail in seconds times the sample rate, rounded
//   canProcessSampleSize  32 and 64 bit
//   getLatencySamples   the audio environment's latency
//   setChannelContextInfos  the "channel name" becomes the host track name
//   getState, setState  the component state: one "aprs" block through the host's stream
//                       (CAudioWrapper::saveState, loadState); any failure, a null
//                       stream included, answers kResultFalse (the error is dropped)
//   setComponentState   kResultOk (SingleComponentEffect's): the component's state is
//                       the controller's already, and a host that reads the values back
//                       on success (Ardour) does so
//   parameters          one CAudioWrapperVST3Parameter per entry of the host parameter
//                       list (ids 0 to n - 1), then the program parameter 999
//                       "Program" (CAudioWrapperVST3Parameters.h), added at every
//                       initialize; the SDK's EditController answers the host's queries
//   IUnitInfo           one unit {0, parent -1, "Root", program list 999} and one
//                       program list {999, "Programs", the program parameter's count}
//   getControllerClassId, setIoMode, getRoutingInfo and the controller's own state:
//   kNotImplemented (the SDK's answers); setActive: kResultOk,
//   remembered (see the latency below); an activation takes the agreed channel counts
//   and warms them up when the last warm-up had others.
//   createView          "editor": the editor view (CAudioWrapperVST3Editor.h); any other
//                       name, null
//
// Host traffic of the parameters: host values arrive as events of process (the SDK
// parameter's setNormalized, on the audio thread) or through setParamNormalized (main
// thread); non-finite ones are refused. Framework changes of exposed elements come back
// through reportParamChange, which shows the value; the host is told of them as VST3
// asks (once ready, nothing before):
//  - on the main thread inside a client's gesture on that parameter (beginEdit /
//    endEdit, nested gestures counted): performEdit;
//  - a state the host restores (setState) is announced to nobody: every value reads
//    back before setState returns, the host reads them itself, and nothing pending for
//    the instance survives it (a program the host chose just before included);
//  - every other change on the main thread (a program change, an undo, a consequence of
//    another parameter) is announced once, after the values are in place, with
//    restartComponent(kParamValuesChanged): at the end of setParamNormalized, else
//    behind the updates being delivered (queueAnnouncement). A program changed (by the
//    host or inside) is always announced so;
//  - a report of a value the host can read already changes nothing and is not told;
//  - a change on another thread (the audio thread's, in a block; the host's own values
//    never come back) is marked without lock or allocation and told as a
//    restartComponent(kParamValuesChanged) by the road that carries what host calls
//    change (HostNotificationQueue::markRestart), once the block has ended;
//  - a program the user chose (in the editor, outside every host call; not the host
//    through 999): beginEdit, performEdit, endEdit of 999 before that restart, and
//    notifyProgramListChange (999, -1) after it, on the host's main thread, to a host
//    whose handler offers IUnitHandler; the host's own choice is not echoed, and a
//    program a host call brings is read again with the other values;
//  - a program whose name the user changed: notifyProgramListChange (999, its index),
//    or -1 when several changed (names changed inside a host call are taken silently).
// A sample-rate change that changes the latency: restartComponent(kLatencyChanged) at
// the end of setupProcessing only while the host holds the component active. Hosts set
// up processing on an inactive component and read the latency when they activate it;
// one that reactivates on the announcement (Ardour) would otherwise activate a
// component it is still setting up.
//
// A host value equal to the current one at single precision (hosts keep 32-bit copies)
// changes nothing, through setParamNormalized or a block's queue. After a state restore
// every host parameter holds its value before setState returns.
//
// None of this reaches the host from inside one of its calls: every host call that may
// change the instance opens a HostCallScope (process too), and what it causes goes by
// the notifications' roads (SDK/HostNotifications.h): the main thread's drain, or where
// the host offers no run loop the process's notifier thread once the host has been
// quiet. terminate and the release drop the host's handler first.
//
// Threads: the host's main thread for everything here (process, once built, on its
// audio thread). Instances live in the framework's pool.

#include "Audio/CAudioWrapper.h"
#include "SDK/SingleComponentEffect.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace Steinberg::Vst {

class CAudioWrapperVST3ProgramParameter;

class CAudioWrapperVST3 : public SingleComponentEffect,
                          public IUnitInfo,
                          public ChannelContext::IInfoListener,
                          public zek::CAudioWrapper
{
public:
    // The tag of the program-change parameter and the id of the program list.
    static constexpr int32 kProgramParameterTag = 999;

    // The speaker arrangement used for count channels when a requested one is refused:
    // the first row from 8 channels down whose count is at most count (0 below 1).
    static SpeakerArrangement arrangementForCount(int32 count);
    // The label of speaker bit i of an arrangement ("L", "R", "C", ... up to bit 27,
    // empty above).
    static const char* speakerLabel(int32 bit);

    // The create function registered with the factory: a new instance from the pool
    // (its IAudioProcessor as FUnknown, one reference), null when the pool has none.
    static FUnknown* createInstance(void* context);

    static void* operator new(size_t n);
    static void operator delete(void* block) noexcept;
    // Who counts the instances (the module's lifetime, ModuleLifetime.h, which orders the
    // count with its start and stop): made runs on the creating thread before an
    // instance's memory is taken, gone on the releasing thread once the memory is back in
    // the pool. Neither may throw. Null (the default, the tests' own process): nobody.
    struct CInstanceHooks
    {
        void (*made)() noexcept;
        void (*gone)() noexcept;
    };
    static void setInstanceHooks(const CInstanceHooks* hooks) noexcept;

    CAudioWrapperVST3();
    ~CAudioWrapperVST3() override;

    OBJ_METHODS(CAudioWrapperVST3, SingleComponentEffect)
    REFCOUNT_METHODS(SingleComponentEffect)

    // IPluginBase. A second initialize without terminate answers kResultFalse and
    // changes nothing. terminate: the SDK's (buses and parameters go); the wrapper keeps
    // its configuration.
    tresult initialize(FUnknown* context) override;
    tresult terminate() override;

    // IComponent: the state.
    tresult getState(IBStream* state) override;
    tresult setState(IBStream* state) override;

    // IAudioProcessor
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) override;
    tresult canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 getLatencySamples() override;
    tresult setupProcessing(ProcessSetup& setup) override;
    tresult setProcessing(TBool state) override;
    tresult setActive(TBool state) override;
    uint32 getTailSamples() override;
    // One host block (the host's audio thread): the offline flag and the tempo, the
    // parameter queues as events (at most kMaxPointsPerQueue points a queue, evenly
    // spread, the last always), the channel state from the buses (a change of it brings
    // the routing up to date, at a later block while the routing mutex is held), then
    // the block. A call
    // without audio (no buses or 0 samples) only queues its events, the newest per
    // parameter, for the next block. A malformed call (null data, a negative count, an
    // unknown sample size, buffers missing where channels are announced, channel counts
    // outside the agreed arrangement; a null record) answers kInvalidArgument and changes
    // nothing.
    tresult process(ProcessData* data) override;
    // The same for callers in C++, which hold a record.
    tresult process(ProcessData& data) { return process(&data); }
    static constexpr int32 kMaxPointsPerQueue = 32;

    // IUnitInfo: the unit "Root" and the program list "Programs" (see the file comment);
    // getProgramName of another list or of an index outside the list gives kResultFalse;
    // program information, pitch names, units of buses and program data: kResultFalse.
    int32 getUnitCount() override;
    tresult getUnitInfo(int32 unitIndex, UnitInfo& info) override;
    int32 getProgramListCount() override;
    tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) override;
    tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) override;
    tresult getProgramInfo(ProgramListID listId, int32 programIndex, const char* attributeId,
                           String128 attributeValue) override;
    tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) override;
    tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch, String128 name) override;
    UnitID getSelectedUnit() override;
    tresult selectUnit(UnitID unitId) override;
    tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel, UnitID& unitId) override;
    tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) override;

    // ChannelContext::IInfoListener: "channel name", decoded from UTF-16 (pairs of
    // surrogates give one character), at most 128 units, becomes the host track name.
    // kResultOk always.
    tresult setChannelContextInfos(IAttributeList* list) override;

    // Main and sidechain arrangements become the wrapper's speaker labels (under its
    // routing mutex), then the routing is brought up to date.
    void setSpeakerLabels(SpeakerArrangement main, SpeakerArrangement sidechain);

    // The wrapper's parameter traffic with the host (see the file comment).
    double reportParamChange(int32_t hostIndex, double normValue) override;
    void beginEdit(int32_t hostIndex) override;
    void endEdit(int32_t hostIndex) override;
    // A parameter event: the SDK parameter of that tag takes the value, as setNormalized
    // would, but only when the framework change can take its locks without waiting
    // (CAudioExtParam::trySetNormValue); false, with the SDK value unchanged, when it
    // cannot. A tag without a parameter is ignored (true).
    bool onParamEvent(const CHostEvent& event) override;
    // The SDK's, then what changed because of it is announced (see the file comment).
    tresult setParamNormalized(ParamID tag, ParamValue value) override;
    // The editor view for "editor" (with a reference), null for any other name.
    IPlugView* createView(const char* name) override;
    // Whether a client's gesture on the host parameter is open.
    bool isInGesture(int32_t hostIndex) const;

    bool isInitializedOnce() const noexcept { return mInitializedOnce; }
    // Between initialize and terminate; null otherwise.
    CAudioWrapperVST3ProgramParameter* programParameter() const noexcept { return mProgramParameter; }
    const UnitInfo& unit() const noexcept { return mUnit; }
    int32 programParameterTag() const noexcept { return mProgramParameterTag; }

protected:
    // Answers IUnitInfo and ChannelContext::IInfoListener, then SingleComponentEffect's.
    void* findInterface(const TUID iid) override;
    // A program change of the registry made inside the plug-in: announced (see the file
    // comment).
    void onProgramChanged() override;
    // Tells the host what changed without its asking (see the file comment); with
    // valuesChanged also when no value was reported. Main thread; nothing while held
    // (CAnnouncementHold) or before ready.
    void announceChanges() override;
    void announceChanges(bool valuesChanged);

private:
    // The call's buses are readable and agree with the arrangements.
    bool isWellFormed(const ProcessData& data);
    // The host's queues as events; collapse for calls without audio.
    void queueParameterChanges(IParameterChanges* changes, bool collapse);

    // One parameter per host parameter, then the program parameter.
    void addParameters();
    // Before a start (main thread, processing stopped): the channel state takes the
    // main input's and the output's agreed channel counts, so that the start's priming
    // builds the graph for the host's channels; a change of it brings the routing up
    // to date under the routing mutex. Nothing while processing runs.
    void takeAgreedChannels();
    // The same whether started or not; the caller knows that no block runs.
    void applyAgreedChannels();
    // The agreed channel counts taken and, when the last warm-up had others, warmed up
    // (main thread, no block running; allocates then): a bus arrangement agreed, an
    // activation.
    void warmUpForAgreedChannels();
    // Adds "Audio In", "Audio Out" and, with side above 0, "Sidechain".
    void addAudioBuses(SpeakerArrangement input, SpeakerArrangement output, int32 side,
                       SpeakerArrangement sidechain);

    // The length of a block on its thread: a change reported there wakes the host
    // notifications when the block ends (the host parameters take the block's values
    // after the framework's change is reported).
    class CBlockScope
    {
    public:
        explicit CBlockScope(CAudioWrapperVST3& wrapper) noexcept : mWrapper(wrapper)
        {
            mWrapper.mBlockThread.store(std::this_thread::get_id(), std::memory_order_release);
        }
        ~CBlockScope()
        {
            mWrapper.mBlockThread.store(std::thread::id(), std::memory_order_release);
            mWrapper.notifications().wakeForMarks();
        }
        CBlockScope(const CBlockScope&) = delete;
        CBlockScope& operator=(const CBlockScope&) = delete;

    private:
        CAudioWrapperVST3& mWrapper;
    };

    // Holds back announcements while the host's own call runs; the caller announces
    // at its end.
    class CAnnouncementHold
    {
    public:
        explicit CAnnouncementHold(CAudioWrapperVST3& wrapper) : mWrapper(wrapper) { ++mWrapper.mAnnouncementHold; }
        ~CAnnouncementHold() { --mWrapper.mAnnouncementHold; }
        CAnnouncementHold(const CAnnouncementHold&) = delete;
        CAnnouncementHold& operator=(const CAnnouncementHold&) = delete;

    private:
        CAudioWrapperVST3& mWrapper;
    };
    static bool isSameSetup(const ProcessSetup& a, const ProcessSetup& b)
    {
        return a.processMode == b.processMode && a.symbolicSampleSize == b.symbolicSampleSize &&
               a.maxSamplesPerBlock == b.maxSamplesPerBlock && a.sampleRate == b.sampleRate;
    }
    // Whether a host's value is the current one as the host keeps it (single precision).
    static bool isHostsCopyOf(double value, double current);
    // Every host parameter takes its element's value now (after a state restore).
    void storeHostValues();
    // The names the host was last told of, to find the programs renamed since.
    void takeProgramNames();
    void announceProgramNames(bool programChosen);
    // After the host restored a state: the host parameters and the program parameter
    // hold what plays, the program names are taken, and nothing pending is announced.
    void takeHostRestore();

    int32 mProgramParameterTag = 0;
    // Open gestures per host index: written on the main thread, read also by reports of
    // changes made in a block.
    std::unique_ptr<std::atomic<int32_t>[]> mGestureDepth;
    int32_t mGestureCount = 0;
    // A value changed on the main thread outside a gesture since the last announcement.
    std::atomic<bool> mValuesUnannounced{false};
    int32 mAnnouncementHold = 0;
    std::thread::id mMainThread;
    // The thread running a block (none between blocks).
    std::atomic<std::thread::id> mBlockThread{};
    zek::CStringArray mProgramNames;
    CAudioWrapperVST3ProgramParameter* mProgramParameter = nullptr;  // the container's
    bool mInitialized = false;  // between a successful initialize and terminate
    bool mInitializedOnce = false;
    std::vector<double> mDefaults; // the host parameters' defaults, from the first initialize
    bool mHostActive = false;   // between the host's setActive(true) and setActive(false)
    UnitInfo mUnit{};
    UnitID mSelectedUnit = 0;
};

} // namespace Steinberg::Vst
