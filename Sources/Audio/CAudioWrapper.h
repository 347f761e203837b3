#pragma once
// CAudioWrapper: the host-independent core of one plug-in instance. It owns the
// instance's object tree, binds the audio objects that the markup creates under
// "plugin", instantiates the processing graph and offers a host binding (the VST3 one is
// Audio/VST/CAudioWrapperVST3.h) the instance's configuration, start and stop, host
// information and the editor's window size. It is abstract: the binding derives from it
// and implements the host-facing operations.
//
// Life:
//   constructed (empty: no markup touched; the denormal noise generator seeded)
//   -> init: configures the instance from the shared tree (below); a failure returns
//      the error list and leaves a partly built instance; a later init first releases
//      what the failed one built, then starts over
//   -> finishInit: the instance becomes ready, stopped
//   -> start and stop any number of times (the audio environment's active flag)
//   -> destroyed: the processes, the tree, the buffer pools.
//
// init, in order; the first failing step returns its error with a frame:
//   1  the start time          2  the application must exist
//   3  the instance's root     4  "plugin": the run-time template named by the "plugin-tag"
//                                 of "shared::audio", created below the root
//   5  "shared::project"       6  "app-name", "app-vendor" (neither empty)
//   7  "plugin-intchannel-count" 1 to 16      8  "plugin-group-count" 1 to 8
//   9  "plugin-code", four characters, the first in the most significant byte
//   10 "app-version", two or three whole numbers of 0 or more joined by "."
//   11 "plugin-tail": no tail when empty, else its number (0.4 when not a number)
//   12 the typed look-ups "plugin.audio-env" (CAudioEnv), "plugin.param-collector"
//      (CAudioParamCollector), "plugin.viz-collector" (CAudioVizCollector),
//      "plugin.interface-base" (CAudioInterfaceBase), "plugin.ext-param-list"
//      (CAudioExtParamList), "plugin.cctable" (CAudioCCTable), "plugin.param-registry"
//      (CAudioParamRegistry)
//   13 a new table of buffer pools, pool 0 for the graph; the DCDAW context
//   14 the host information records "host-oversampling-mode", "host-offline",
//      "host-latency-change", "host-track-name", "bypass-enable" under "plugin.modMain."
//   15 the switches "auto-oversampling-rtmode", "is-viz-always-active",
//      "is-symmetric-io", "use-host-bpm" (with "host-bpm"), "use-host-recording" (with
//      "host-rec")
//   16 "shared::audio.modMain" instantiated as "plugin.modMain", then
//      "shared::audio.modOutput" as "plugin.modOutput", which must be a CModOutput
//   17 the window size (computeWindowSize); with "use-window-resizing" updateWindowSize
//      and a listener on "plugin.modMain.main-window-size"
//   18 "use-sidechain" (with the records "io-params.sidechain", "io-params.sidechain-mute")
//   19 "use-routing" (with "use-mid-side" and the routing records under "io-params.")
//   20 "use-denorm"
//   21 the wrapper becomes the parameter registry's routing provider
//   22 the host's link into port 0 of the main process; main process -> output process
//   23 the host parameter map: host parameter i is entry i of "plugin.ext-param-list"
//   24 channel state: 1 input, 1 output, no sidechain, layout dirty
//   25 the oversampling mode for real-time processing
//   26 the line "CAudioWrapper init time: %.4f s @ %.4f s" on the console.
// Threads: construction, init, finishInit, destruction, start, stop, setSampleRate,
// setOffline and the window operations on the host's main thread while no block is
// processed. The channel counts and the sample rate are written and read under the
// audio environment's spin lock, so the accessors may be called from any thread.
// setHostTrackName takes the parameter lock of its record. Block processing (process
// of the binding, processBlock and what it calls, setHostTempo, onLatencyChanged) runs
// on the host's audio thread: the event queue belongs to it, the channel state is
// exchanged under the environment's spin lock, parameter writes (host events, the
// offline flag, the latency change) take their locks only when all are free and are
// otherwise carried to a later slice or block (CAudioParamTryLocks); the routing update
// of a layout change takes the routing mutex only when it is free
// (updateRoutingForBlock). Its console lines are printed later by the main thread
// (start, stop, the latency query). Allocation: init and the window operations
// allocate from the pool; the accessors allocate nothing; a block takes buffers from the
// buffer pool and grows the event queue on the framework pool (it keeps its capacity).

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioRoutingInfoProvider.h"
#include "Audio/COversamplingHandover.h"
#include "Audio/DenormNoise.h"
#include "Core/CArray.h"
#include "Core/CErrorList.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CUpdateListener.h"
#include "Platform/RecursiveMutex.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace zek {

class CAudioBufferPool;
class CAudioBufferPoolTable;
class CAudioCCTable;
class CAudioEnv;
class CAudioExtParamList;
class CAudioInterfaceBase;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamLock;
class CAudioParamRegistry;
class CAudioProcessBase;
class CAudioVizCollector;
class CDataBuffer;
class CDCDAWContext;
class CInputStream;
class COutputStream;
class CModOutput;
class CObject;
struct CAudioParamChangeContext;
struct CAudioProcessLink;

class CAudioWrapper : public CAudioExtParamHostBridge,
                      public CAudioInterfaceDataProvider,
                      public CAudioRoutingInfoProvider
{
public:
    // Limits of the configuration.
    static constexpr int32_t kMaxInternalChannels = 16;
    static constexpr int32_t kMaxGroups = 8;
    // The tail of a "plugin-tail" that is not a number, in seconds.
    static constexpr double kDefaultTailSeconds = 0.4;
    // The window size without a "main-window-size" parameter, in pixels.
    static constexpr int32_t kDefaultWindowWidth = 400;
    static constexpr int32_t kDefaultWindowHeight = 300;

    // Listens to the parameter registry (key 0, attached by finishInit): a program change
    // made by someone else than the wrapper reaches onProgramChanged once the wrapper is
    // ready. Embedded in the wrapper.
    class CProgramChangeListener : public COwnedUpdateListener<CAudioWrapper>
    {
    public:
        using COwnedUpdateListener::COwnedUpdateListener;
        ~CProgramChangeListener() override { setNotifier(nullptr); }
        void update(const CUpdateRecord* record) override;
    };

    // Listens to the window size parameter: every change refreshes the stored pixel size
    // (updateWindowSize). Made by init with window resizing on, owned by the wrapper.
    class CWinSizeParamListener : public COwnedUpdateListener<CAudioWrapper>
    {
    public:
        using COwnedUpdateListener::COwnedUpdateListener;
        ~CWinSizeParamListener() override { setNotifier(nullptr); }
        void update(const CUpdateRecord* record) override;
    };

    // Listens to the settings items the offline oversampling mode reads: a change is
    // read at once, on the writing thread (the main thread), into the wrapper's copies.
    class COversamplingSettingListener : public COwnedUpdateListener<CAudioWrapper>
    {
    public:
        using COwnedUpdateListener::COwnedUpdateListener;
        ~COversamplingSettingListener() override { setNotifier(nullptr); }
        void update(const CUpdateRecord* record) override;
    };

    // Empty: every pointer null, every count and flag zero; the noise generator seeded
    // from the process-wide seed counter; the application's wrapper hook run (its error
    // printed and dropped). Never fails.
    CAudioWrapper();
    // Releases what init built (listeners, processes, the root and its tree), runs the
    // application's unhook, deletes the idle worker threads, then the buffer pools.
    ~CAudioWrapper() override;
    CAudioWrapper(const CAudioWrapper&) = delete;
    CAudioWrapper& operator=(const CAudioWrapper&) = delete;

    // ---- configuration (main thread) -------------------------------------------------------

    // Configures the instance (see the file comment). Null on success.
    [[nodiscard]] virtual CErrorList* init();
    // Completes a successful init: the wrapper becomes the interface base's data
    // provider, the program-change listener joins the parameter registry, the
    // parameter collector activates (the registries bind their parameters and the
    // master applies its initial preset), the graph is started and stopped once, and
    // the wrapper is ready.
    void finishInit();

    // ---- CAudioInterfaceDataProvider (any thread) -------------------------------------------

    int32_t getInternalChannelCount() override { return mInternalChannelCount; }
    int32_t getGroupCount() override { return mGroupCount; }
    // The next four under the audio environment's spin lock (the defaults of a wrapper
    // without environment: 0 channels, CAudioEnv's default rate).
    int32_t getInputChannelCount() override;
    int32_t getOutputChannelCount() override;
    int32_t getSidechainChannelCount() override;
    double getSampleRate() override;
    // A client's edit gesture on an element: beginHostEdit and endHostEdit.
    void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) override;
    void endParamEdit(CAudioParam* param, int32_t group, int32_t element) override;
    // A client's "import-channel-labels" (main thread): the labels are copied under the
    // routing mutex, then, under the lock of "plugin.modMain.io-params.in-channel-names"
    // (string data, else nothing) and never inside it (updates take parameter locks
    // inside the routing mutex), the main labels followed by the sidechain labels, when
    // they differ from the names' first elements, replace them in one change of group 0
    // recorded in one undo step "Channel label import", submitted to the instance's
    // history after the lock is released. No labels, or labels equal to the names:
    // nothing, no step.
    void importChannelLabels() override;

    // ---- parameter traffic with the host (the thread that changes the parameter) -----------

    // A host-exposed element changed to a normalised value (delivered after the outermost
    // parameter lock is released, on the releasing thread: usually the main thread, the
    // audio thread for changes made in a block). The binding shows the value and, once
    // ready, tells the host; here nothing. Returns the value.
    virtual double reportParamChange(int32_t hostIndex, double normValue);
    // The edit gesture of the host parameter exposing (param, group, element): once
    // ready, beginEdit / endEdit with its host index. Elements not exposed are ignored.
    void beginHostEdit(CAudioParam* param, int32_t group, int32_t element);
    void endHostEdit(CAudioParam* param, int32_t group, int32_t element);
    // The binding sends the gesture to the host; here nothing.
    virtual void beginEdit(int32_t hostIndex);
    virtual void endEdit(int32_t hostIndex);
    // Asks for announceChanges once the updates being delivered now are all in place: it
    // is queued behind them on the parameter collector (Audio/CAudioParamLock.h) and runs
    // on the thread that delivers them. Once until it has run; nothing before init bound a
    // collector.
    void queueAnnouncement();
    // What changed without the host's asking (values, the program, names) is told to the
    // host in one go; here nothing. Called by the queued announcement.
    virtual void announceChanges();

    // ---- state (the host's main thread; Audio/CAudioWrapperState.cpp) ---------------------
    //
    // The state is one compressed block "aprs" (Core/COutputStream.h: id, raw size, the
    // size's adler32, the zlib stream) holding the master registry's current values as
    // one preset record; "abnk" holds a bank of every program.

    // Writes the state block to the stream. Fails before configuration with
    // "No parameter registry bound.", and with the stream's errors, framed.
    [[nodiscard]] CErrorList* saveState(COutputStream& stream);
    // Reads one state block and makes it the current values. The whole block is read,
    // checked, inflated and its record read and found compatible before anything
    // changes: a block of another id, a damaged block, an unreadable record or another
    // registry's preset fail and change nothing. An entry that reads but does not load
    // (another build's layout of its parameter) is skipped with its error printed; the
    // others apply and the load succeeds. A record equal to the current state (a session
    // reloaded into the instance that saved it) is not applied: it would change nothing.
    // Either way the current program's undo history starts afresh (a host's restore is
    // no edit of the user's: Undo never takes the restored values away).
    // After either, every host parameter reports the value it plays
    // (refreshHostValues), so a host reads back exactly what the state holds, also for a
    // value it had set between two choices of a stepped parameter.
    [[nodiscard]] CErrorList* loadState(CInputStream& stream);
    // The same block in memory (for hosts that hand chunks as memory): a preset ("aprs")
    // or a bank of every program ("abnk"), after 16 zero bytes withHeader.
    [[nodiscard]] CErrorList* saveChunk(CDataBuffer& out, bool preset, bool withHeader);
    // Applies such a chunk (a bank through the registry's activateBank). withHeader and
    // at most 16 bytes: nothing, no error.
    [[nodiscard]] CErrorList* loadChunk(const void* data, int32_t size, bool preset, bool withHeader);

    // ---- start and stop (main thread, no block running) ---------------------------------------

    // Under the environment's spin lock: nothing when active, else active := 1. Then
    // "start-viz" to every client, "clear-client" unless visualisation is always active,
    // and prime; the next block's first slice runs with the environment's signalStarts.
    // Flush-to-zero and denormals-are-zero throughout.
    void start();
    // At the host's set-up, after the start: each copy of the graph (the one heard and the
    // hand-over's spares, COversamplingHandover) runs a tone through every chain the
    // oversampling can ask for (no doubling, and two, four and six stages), from each to
    // each other, set through its own mode overrides (no parameter changes); once in slices
    // of the longest length the block loop cuts and once in slices of a quarter of it (the
    // buffer pool serves shorter slices from the longer ones' buffers; a quarter makes the
    // few more that a switch in a short slice holds at once, and runs the spare's slice in
    // parts between the heard copy's, as a hand-over's first slice at short slices runs);
    // then the copies follow the parameters again, are reset and, when active, primed with
    // one silent sample, as a stop and a start leave them. So every stage, filter and parked
    // child a mode change takes back exists in every copy, and the buffer pool and the FFT
    // contexts hold what the changes need: a later switch of the mode makes and locks
    // nothing on the audio thread. The latency is announced only when it differs afterwards.
    // Main thread, no block running; allocates.
    void warmUp();
    // warmUp again when the channel counts differ from those the last one ran with (a bus
    // arrangement agreed after the set-up); nothing before a first warm-up. Main thread,
    // no block running.
    void warmUpForChannels();
    // A warm-up has run since the graph was built.
    bool hasWarmedUp() const { return mWarmedInputs >= 0; }
    // The oversampling hand-over's priming length and fades (COversamplingHandover) at
    // the audio environment's rate: the host's set-up, before warmUp, while no block is
    // processed.
    void setUpHandover();
    static constexpr int32_t kWarmUpSlices = 4;
    // Under the spin lock: nothing when not active, else active := 0. Then prime, reset
    // of the main and the output process, "stop-viz" to every client unless
    // visualisation is always active, reset of the visualisation collector, and
    // "clear-client" when it is always active. Flush-to-zero and denormals-are-zero
    // throughout.
    void stop();
    // The environment's active flag, read under its spin lock.
    bool isActive();

    // ---- host information ------------------------------------------------------------------------

    // A rate equal to the environment's does nothing; otherwise the environment's rate
    // and layout dirty are set under its spin lock and "update-sample-rate" goes to every
    // client.
    void setSampleRate(double rate);
    // A flag equal to the stored one does nothing; otherwise it is stored,
    // "host-offline" := 1.0 or 0.0, and the oversampling mode is applied for it. Main
    // thread (setupProcessing): the settings the mode reads are read again first.
    void setOffline(bool offline);
    // The same for the audio thread (a block's process mode): no file is read (the mode
    // comes from the settings' copies, readOversamplingSettings) and no lock is waited
    // for: when another thread holds a lock of the two records' changes, nothing
    // changes and the next block tries again.
    void setOfflineForBlock(bool offline);
    // Reads "oversampling-level" (group store) and "force-auto-oversampling" (local
    // store) into the copies the oversampling mode uses. Main thread: at configuration,
    // at setOffline, and when either item changes.
    void readOversamplingSettings();
    // Under the lock of "host-track-name": element 0 of group 0 takes the name when it
    // differs (sender: the wrapper). A record without string values is not written.
    void setHostTrackName(const CString& name);

    // With "use-host-bpm", a tempo that differs from the last one is stored and written to
    // "host-bpm". Audio thread (process).
    void setHostTempo(double tempo);
    // With "use-host-recording", a state that differs from the last one is stored and
    // "host-rec" := 1.0 or 0.0.
    void setHostRecording(bool recording);

    // ---- block processing (the host's audio thread; start and stop prime on the main
    //      thread while no block runs) -----------------------------------------------------------

    // A host event: a parameter value (type 1) or nothing (type 0) at a sample offset of
    // the block.
    struct CHostEvent
    {
        uint32_t offset = 0;
        uint32_t type = 0;
        int32_t index = 0;
        double value = 0.0;
    };
    // How the host lays out one direction's samples.
    struct CSampleFormat
    {
        bool is64 = false;
        bool interleaved = false;
    };
    static constexpr uint32_t kEventNone = 0;
    static constexpr uint32_t kEventParam = 1;

    // Queues an event in offset order, after those of the same offset (the queue grows on
    // the framework pool and keeps its capacity). With collapse, an event of the same type
    // and index already queued is replaced by this one, so calls without audio cannot
    // grow the queue beyond one event per parameter.
    void queueEvent(const CHostEvent& event, bool collapse);
    // Grows the queue, and the events carried while their locks are busy, to hold
    // `count` events each, so that a block with that many queues and carries them
    // without reaching the system allocator on the audio thread (carried events beyond
    // it keep only the newest value of their parameter). Main thread, no block running.
    void reserveEvents(int32_t count)
    {
        mEvents.growToHold(count);
        mCarriedEvents.growToHold(count);
    }
    int32_t carriedEventCapacity() const noexcept { return mCarriedEvents.capacity(); }
    int32_t queuedEventCount() const noexcept { return mEvents.count(); }
    int32_t eventCapacity() const noexcept { return mEvents.capacity(); }
    // Sets the channel state under the environment's spin lock; layout dirty when it
    // changed.
    void setChannelState(int32_t mainInputs, int32_t sidechainInputs, int32_t outputs);
    void setSampleFormats(CSampleFormat input, CSampleFormat sidechain, CSampleFormat output);
    void setSidechainBuffers(void* const* buffers) noexcept { mSidechainBuffers = buffers; }
    // Layout dirty: cleared, "update-io-channel-counts" to every client, the input link
    // takes the total input channels at the environment's rate.
    void applyLayout();
    bool isLayoutDirty();
    // Runs count samples of the host's buffers (f32 or f64 per the sample formats) through
    // the graph on the shared block loop (Audio/CAudioBlockLoop.h: slices of at most 512
    // samples, cut at each queued event, flush-to-zero and denormals-are-zero for the
    // call); the events are then dropped. A block that throws drops them too, with the
    // values carried from earlier blocks, and the exception goes on to the caller.
    void processBlock(void* const* inputs, void* const* outputs, int32_t count);
    // The pending listener and parameter changes reach the audio side. In one section of
    // the environment's spin lock: for the first slice of a block (first) the
    // environment's visualisation stamp := processing time + length / sample rate, its
    // visualisation rate := the requested one, and the visualisation collector's listener
    // changes are taken; in every case the parameter collector's change list is taken.
    // Both are applied after the lock is released.
    void applyQueuedChanges(bool first, int32_t length);
    // Copies host channels first .. first + count - 1 (a null buffer array or buffer
    // reads as silence or noise; a NaN or infinite sample reads as 0) into pooled buffers
    // on the input link.
    void readInputs(void* const* host, int32_t length, int32_t offset, CSampleFormat format, int32_t first,
                    int32_t count);
    // A parameter event: the host parameter of that index takes the normalised value,
    // only when every lock the change takes is free (CAudioExtParam::trySetNormValue):
    // the audio thread never waits for the main thread. False when it could not: the
    // event is carried to the next slice or block (dispatchEvents).
    virtual bool onParamEvent(const CHostEvent& event);
    // A type 0 event: nothing.
    virtual void onEvent(const CHostEvent& event);
    // "host-latency-change" := 1.0 until the host asks for the latency. On the audio
    // thread the write waits for no lock: when its lock is busy a later block makes it.
    void onLatencyChanged();
    // Makes a pending latency-change write when its locks are free.
    void writePendingLatencyChange();

    // ---- editor window size (main thread, or the thread changing the parameter) ---------

    // The scale from the local store's "ui-scale", then the pixel size from
    // "main-window-size" (400 x 300 when it has no values), at least the minimum.
    void computeWindowSize();
    // With window resizing: the pixel size from the parameter at the stored scale. True
    // when it is unchanged; when it changed, it is stored and, once ready, the result of
    // requestWindowResize; before that true. False without window resizing or values.
    bool updateWindowSize();
    // The minimum in pixels when "min-window-width" and "min-window-height" are both at
    // least 1; false (outputs untouched) otherwise.
    bool getMinWindowSize(int32_t& width, int32_t& height);
    // With window resizing: the parameter takes the size in logical pixels (one change of
    // group 0, elements 0 and 1, sender the wrapper), which comes back through the
    // listener. Nothing otherwise.
    void setWindowSize(int32_t width, int32_t height);
    // Asks the host to resize the editor; no binding offers it (false).
    virtual bool requestWindowResize(int32_t width, int32_t height);
    int32_t windowWidth() const noexcept { return mWindowWidth; }
    int32_t windowHeight() const noexcept { return mWindowHeight; }
    double uiScale() const noexcept { return mUIScale; }
    CWinSizeParamListener* winSizeListener() const noexcept { return mWinSizeListener.get(); }

    // ---- what the configuration gave (read-only after init) ---------------------------------

    bool isReady() const noexcept { return mReady; }
    uint32_t pluginCode() const noexcept { return mPluginCode; }
    // major, minor, patch
    const int32_t* version() const noexcept { return mVersion; }
    bool hasTail() const noexcept { return mHasTail; }
    double tailSeconds() const noexcept { return mTail; }
    bool usesSidechain() const noexcept { return mUseSidechain; }
    // Whether the graph reports its real latency at this rate: a latency table of the
    // graph's (CLatencyDef, the latency uniformer's) holds one latency per rate up to its
    // highest rate; above it each oversampling mode has a latency of its own, and a mode
    // changed while the host runs would leave the latency the host read wrong (the
    // binding asks for no restart). True for every rate when the graph has no table.
    bool acceptsSampleRate(double rate) const noexcept;
    // The highest rate of the graph's latency tables; 0 when it has none.
    int32_t highestTableRate() const noexcept { return mHighestTableRate; }
    bool isVizAlwaysActive() const noexcept { return mVizAlwaysActive; }
    bool isSymmetricIO() const noexcept { return mSymmetricIO; }
    bool usesRouting() const noexcept { return mUseRouting; }
    bool usesMidSide() const noexcept { return mUseMidSide; }
    bool usesDenormNoise() const noexcept { return mUseDenormNoise; }
    bool usesHostTempo() const noexcept { return mUseHostTempo; }
    bool usesWindowResizing() const noexcept { return mUseWindowResizing; }
    bool isOffline() const noexcept { return mOffline.load(std::memory_order_acquire); }
    const CString& productName() const noexcept { return mProductName; }
    const CString& vendorName() const noexcept { return mVendorName; }
    const CDenormNoiseState& noiseState() const noexcept { return mNoise; }

    CObject* root() const noexcept { return mRoot; }
    CObject* project() const noexcept { return mProject; }
    CObject* pluginObject() const noexcept { return mPlugin; }
    CAudioEnv* env() const noexcept { return mEnv; }
    CAudioParamCollector* paramCollector() const noexcept { return mParamCollector; }
    CAudioVizCollector* vizCollector() const noexcept { return mVizCollector; }
    CAudioInterfaceBase* interfaceBase() const noexcept { return mInterfaceBase; }
    CAudioExtParamList* hostParams() const noexcept { return mHostParams; }
    CAudioParamRegistry* paramRegistry() const noexcept { return mRegistry; }
    CAudioCCTable* ccTable() const noexcept { return mCCTable; }
    // The copy of the graph heard now (COversamplingHandover: the copies change places at
    // an oversampling hand-over).
    CAudioProcessBase* mainProcess() const noexcept { return mGraph.main; }
    CAudioProcessBase* outputProcess() const noexcept { return mGraph.output; }
    CModOutput* outputTerminal() const noexcept { return mGraph.terminal; }
    CAudioProcessLink* inputLink() const noexcept { return mGraph.input; }
    const COversamplingHandover& handover() const noexcept { return mHandover; }
    CAudioBufferPool* bufferPool() const noexcept { return mPool; }
    CAudioParam* windowSizeParam() const noexcept { return mWindowSizeParam; }
    // The host index of an exposed element of a parameter, or -1.
    int32_t findHostIndex(CAudioParam* param, int32_t group, int32_t element) const;

    // ---- speaker labels (the binding fills them; under the routing mutex) -----------------

    platform::CRecursiveMutex& routingMutex() noexcept { return mRoutingMutex; }
    CStringArray& mainSpeakerLabels() noexcept { return mMainSpeakerLabels; }
    CStringArray& sidechainSpeakerLabels() noexcept { return mSidechainSpeakerLabels; }
    void setSidechainLabelsSet() noexcept { mSidechainLabelsSet = true; }
    bool areSidechainLabelsSet() const noexcept { return mSidechainLabelsSet; }

    // The routing parameters under "plugin.modMain.io-params." follow the host's channel
    // layout while they hold the pattern this writes itself (CAudioWrapperRouting.cpp):
    // with force the routing is armed (a host layout has been seen), without it nothing
    // happens before that. With "use-routing", the parameters' locks are taken in one
    // fixed order; when all exist with their kind of data, the current values pass the
    // recogniser and there is at least one main label, the pattern for the current
    // labels is written (sender the wrapper, context {undoStep, changeList}). Otherwise
    // nothing changes. The caller holds the routing mutex (it guards the labels and
    // the armed flag). Main thread, or the audio thread through updateRoutingForBlock.
    void updateRouting(bool force, CAudioParamUndoData* undoStep = nullptr,
                       CAudioParamChangeList* changeList = nullptr);
    // CAudioRoutingInfoProvider: after the registry applied a preset or a reset,
    // updateRouting without force under the routing mutex (blocks).
    void refreshRouting(CAudioParamUndoData* undoStep, CAudioParamChangeList* changeList) override;
    // Audio thread, once a block (process of the binding): a layout change makes a
    // forced routing update pending; a pending update runs when the routing mutex is
    // free (try-lock, never a wait), else it stays pending for a later block.
    void updateRoutingForBlock(bool layoutChanged);
    bool isRoutingUpdatePending() const noexcept { return mRoutingUpdatePending; }

    // The routing records, in the order their locks are taken.
    enum ERoutingRecord : int32_t
    {
        kRoutingChannelNames,   // "in-channel-names", strings
        kRoutingGroupNames,     // "group-names", strings
        kRoutingInput,          // "in-routing"
        kRoutingGrouping,       // "grouping"
        kRoutingOutput,         // "out-routing"
        kRoutingMidSidePairs,   // "ms-pairs", with "use-mid-side"
        kRoutingSidechain,      // "sidechain", with "use-sidechain"
        kRoutingSidechainMute,  // "sidechain-mute", with "use-sidechain"
        kRoutingRecordCount
    };

protected:
    // A program change of the registry; the binding tells the host. Nothing here.
    virtual void onProgramChanged();
    // The host's latency query: the first after a change sets "host-latency-change" to 0.0.
    void acknowledgeLatency();

private:
    // Whether the raw preset record equals the current state's, byte for byte.
    bool isCurrentState(const CDataBuffer& raw);
    // Every host parameter's normalised value taken again from its element and reported
    // (CAudioExtParam::refreshFromParam).
    void refreshHostValues();
    // A host update of an exposed parameter: reportParamChange; the queued announcement
    // (kAnnouncementIndex): announceChanges.
    void onHostUpdate(uint32_t hostIndex, double normValue) override;
    static constexpr uint32_t kAnnouncementIndex = 0xFFFFFFFFu;

    // The steps of init after the root exists, and their parts.
    [[nodiscard]] CErrorList* configure();
    [[nodiscard]] CErrorList* readProject();
    [[nodiscard]] CErrorList* acquirePluginCode();
    [[nodiscard]] CErrorList* parseVersion();
    [[nodiscard]] CErrorList* bindObjects();
    [[nodiscard]] CErrorList* instantiateGraph();
    void readHostInfoRecords();
    void readWindowSize();
    void readRoutingRecords();
    void buildHostParamMap();
    // Releases what init built, as destruction does (steps 1 to 3 of it).
    void releaseInstance();
    // One silent sample through the graph (events at offset 0 applied), nothing written to
    // the host.
    void prime();
    // Silent samples through both copies of the graph in one slice (the queued events at
    // offset 0 applied withEvents), the queued parameter changes taken first; nothing
    // written to the host and no latency announced.
    void runSilentSlice(int32_t length, bool withEvents);
    // One slice through one copy: silence, or a tone of half scale at that frequency
    // (from the warm-up's running position); the copy's mode values follow the parameters
    // first when followParams. Nothing written to the host.
    void runGraphSlice(COversamplingHandover::CGraph& graph, int32_t length, double toneFrequency,
                       bool followParams = true);
    // A spare's slice of the warm-up's tone in as many parts as its processes make
    // (CAudioProcessBase::processPart), a slice of the heard copy after each part.
    void runSpareSliceInParts(COversamplingHandover::CGraph& spare, int32_t length);
    // The copy's input link := one slice of silence or of the warm-up's tone per channel.
    void sendGraphInputs(COversamplingHandover::CGraph& graph, int32_t length, double toneFrequency);
    // Dispatches the queued events due at position (samples into the block; the queue is
    // kept in offset order and read from mEventRead on); the count dispatched. Stops the
    // slice at the next event (length shortened). Parameter events carried from before
    // (whose locks were busy) are tried first, in their order; an event that cannot be
    // applied now, or whose parameter still has an earlier one carried, joins them, so
    // the values of one parameter arrive in order and none is lost. An applied carried
    // event counts as dispatched: its change is handed over before the slice.
    int32_t dispatchEvents(int32_t position, int32_t& length);
    // Adds an event to the carried ones, within their reserved capacity.
    void carryEvent(const CHostEvent& event);
    // Tries the carried events in order; the count applied.
    int32_t dispatchCarriedEvents();
    // Applies a parameter event unless its parameter has one carried or its locks are
    // busy, in which case it is carried; true when applied.
    bool dispatchParamEvent(const CHostEvent& event);
    // Offline: the settings' "oversampling-level" moved by the sample rate and clamped to
    // 0..3, negative with "force-auto-oversampling"; realtime: "auto-oversampling-rtmode"
    // - 1. Written to "host-oversampling-mode" only when it differs from the mode sent.
    // The settings come from the copies readOversamplingSettings keeps: no file access.
    void applyOversamplingMode(bool offline);
    // A parameter record under "plugin.modMain." (created when missing).
    CAudioParam* modMainParam(const char* name);
    // The pixel size from the window size parameter at the scale, with the minimum.
    // Parameter lock held by the caller.
    void scaledWindowSize(double scale, int32_t& width, int32_t& height);
    // The parameter's values are usable for the window size (bound float values).
    bool hasWindowSizeValues() const;
    // Element i of group 0 rounded to the nearest integer (the reading rule of the
    // stores: a missing element reads its default). Parameter lock held.
    static int32_t getParamElementValue(const CAudioParam* param, int32_t element);
    // The routing parameters hold the pattern updateRouting writes. Locks held.
    bool followsRoutingPattern() const;
    // Writes the pattern for the current labels. Locks and routing mutex held.
    void writeRoutingPattern(CAudioParamLock* locks, const CAudioParamChangeContext& context);
    // A field of the channel state or the environment, read under the environment's spin
    // lock; withoutEnv before an environment is bound.
    template <class T>
    T readUnderEnvLock(const T& field, T withoutEnv);

    // The instance's objects (the tree owned; the rest belongs to it).
    CObject* mRoot = nullptr;
    CObject* mProject = nullptr;
    CObject* mPlugin = nullptr;
    CAudioExtParamList* mHostParams = nullptr;
    CAudioParamRegistry* mRegistry = nullptr;
    // The configuration.
    uint32_t mPluginCode = 0;
    int32_t mInternalChannelCount = 0;
    int32_t mGroupCount = 0;
    int32_t mVersion[3] = {0, 0, 0};
    bool mHasTail = false;
    double mTail = 0.0;
    bool mUseSidechain = false;
    bool mVizAlwaysActive = false;
    bool mSymmetricIO = false;
    // The channel state, under the environment's spin lock.
    int32_t mInputChannels = 0;
    int32_t mOutputChannels = 0;
    bool mLayoutDirty = false;
    int32_t mSidechainChannels = 0;
    // Routing and labels.
    platform::CRecursiveMutex mRoutingMutex;
    CStringArray mMainSpeakerLabels;
    CStringArray mSidechainSpeakerLabels;
    bool mSidechainLabelsSet = false;
    bool mRoutingArmed = false;           // under the routing mutex
    bool mRoutingUpdatePending = false;   // the audio thread's
    // init succeeded (until the next init or destruction); finishInit sets ready.
    bool mConfigured = false;
    bool mReady = false;
    // The instance's audio hubs (in the tree) and its graph resources (owned).
    CAudioEnv* mEnv = nullptr;
    CAudioInterfaceBase* mInterfaceBase = nullptr;
    std::unique_ptr<CAudioBufferPoolTable> mPools;
    std::unique_ptr<CDCDAWContext> mDCDAW;
    CAudioProcessContext mContext;
    // The spare copies': their overrides, shared parameters.
    CAudioProcessContext mSpareContexts[COversamplingHandover::kSpares];
    CAudioParamCollector* mParamCollector = nullptr;
    CAudioVizCollector* mVizCollector = nullptr;
    CAudioBufferPool* mPool = nullptr;
    CString mProductName;
    CString mVendorName;
    const CString mMainName{"plugin.modMain"};
    const CString mOutputName{"plugin.modOutput"};
    // The graph heard and its spare copies (their processes owned; the input links belong
    // to the main processes' ports): the hand-over primes the spare built in a new
    // oversampling mode and makes the two change places.
    COversamplingHandover::CGraph mGraph;
    COversamplingHandover::CGraph mSpareGraphs[COversamplingHandover::kSpares];
    static_assert(COversamplingHandover::kSpares == 3, "copies() lists every spare");
    // Every copy, the heard one first.
    std::array<COversamplingHandover::CGraph*, COversamplingHandover::kCopies> copies() noexcept
    {
        return {&mGraph, &mSpareGraphs[0], &mSpareGraphs[1], &mSpareGraphs[2]};
    }
    COversamplingHandover mHandover;
    int64_t mWarmUpPosition = 0;  // samples of the warm-up's tone so far
    int32_t mWarmedInputs = -1;   // the channel counts the last warm-up ran with
    int32_t mWarmedOutputs = -1;
    CAudioCCTable* mCCTable = nullptr;
    // Parameter record -> (element * 256 + group) -> host index.
    CMap<CAudioParam*, CMap<int32_t, int32_t>> mHostParamMap;
    // Host information.
    // Written by the audio thread's latency change and the main thread's query.
    std::atomic<bool> mLatencyReported{false};
    // A latency change whose "host-latency-change" write found its lock busy: written by
    // a later block (audio thread).
    bool mLatencyChangePending = false;
    int32_t mRealtimeOversamplingMode = 0;
    int32_t mOversamplingModeSent = 0;
    int32_t mHighestTableRate = 0;  // see acceptsSampleRate
    double mLastHostTempo = 0.0;
    bool mLastRecording = false;
    bool mUseHostTempo = false;
    bool mUseHostRecording = false;
    std::atomic<bool> mOffline{false};
    // The settings the offline oversampling mode reads, copied on the main thread.
    std::atomic<int32_t> mOversamplingLevelSetting{1};
    std::atomic<bool> mForceAutoOversampling{false};
    COversamplingSettingListener mLevelListener{this};
    COversamplingSettingListener mForceListener{this};
    CAudioParam* mOversamplingModeParam = nullptr;
    CAudioParam* mOfflineParam = nullptr;
    CAudioParam* mLatencyChangeParam = nullptr;
    CAudioParam* mHostBpmParam = nullptr;
    CAudioParam* mHostRecParam = nullptr;
    CAudioParam* mTrackNameParam = nullptr;
    CAudioParam* mBypassParam = nullptr;
    // The editor's window.
    CAudioParam* mWindowSizeParam = nullptr;
    int32_t mMinWindowWidth = 0;  // "min-window-width", "min-window-height"
    int32_t mMinWindowHeight = 0;
    double mUIScale = 1.0;
    int32_t mWindowWidth = 0;
    int32_t mWindowHeight = 0;
    bool mUseWindowResizing = false;
    bool mUseRouting = false;
    bool mUseMidSide = false;
    // Block processing (audio thread).
    CArray<CHostEvent> mEvents;
    int32_t mEventRead = 0;  // the next event to dispatch; 0 at the start of a block
    // Set by start, taken by the next block, whose first slice then runs with the
    // environment's signalStarts.
    std::atomic<bool> mSignalStartPending{false};
    CArray<CHostEvent> mCarriedEvents;  // parameter events whose locks were busy, in order
    CSampleFormat mInputFormat;
    CSampleFormat mSidechainFormat;
    CSampleFormat mOutputFormat;
    void* const* mSidechainBuffers = nullptr;
    // Denormal noise.
    CDenormNoiseState mNoise;
    bool mUseDenormNoise = false;
    // The records of ERoutingRecord under "plugin.modMain.io-params.".
    CAudioParam* mRoutingParams[kRoutingRecordCount] = {};
    std::unique_ptr<CWinSizeParamListener> mWinSizeListener;
    CProgramChangeListener mProgramChangeListener{this};
    std::atomic<bool> mAnnouncementQueued{false};
};

} // namespace zek
