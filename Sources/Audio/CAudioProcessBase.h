#pragma once
// CAudioProcessBase: a node of the processing graph, and the base of every process
// (composite, multiband, stacked, terminal, the module processes).
//
// Wiring. Audio flows from a sender's output into a numbered input port of a receiver.
// Each such path is a CAudioProcessLink, owned by the receiving port; every block the
// sender writes one buffer per channel into it. A process's own connections are
// (target, target port, source output) records:
//  - a leaf process (terminals, module processes) owns an output link per connection;
//  - a composite process without output children forwards its main input port
//    unchanged to the target (connectPort); with output children, its children carry
//    its connections. The first child added replaces the forwarding, removing the last
//    restores it.
// Forwarding (connectPort) passes a port's channels every block, buffers shared by
// reference, into a link of another process's port.
//
// Channels. A channel's key is its channel number (0 to 15) + 16 x output index (0 or
// 1); it carries its parameter group and the latency in samples gathered on its path.
//
// The block (CAudioProcessBlock.cpp): prepareBlock readies the input ports: rebuilds
// the input layout when links changed (change counter above 0), runs the per-block
// update (the parameter masks, the timed flags, update()), delays early channels so
// that every input is aligned to the largest latency (a line made for a new rate, or in
// place of a destroyed link's line for the same channel, starts with the old line's
// history taken to the new rate and moved by the channel's latency change, so that a
// rebuilt resampler chain leaves the paths aligned and without a gap), combines channels that several
// links bring into one port channel (sum, average or maximum, as the definition's
// "input-combo-mode" says) and forwards the port channels; releaseBlockBuffers drops
// the block's references afterwards. Buffers come from the instance's CAudioBufferPool
// and are shared by reference count; every link channel, combination result, forwarded
// copy and delay ring block holds exactly one reference while a block runs.
//
// What a sender does each block: into every channel of each of its output links,
// through the link's key table at the channel's output-form key, a buffer of at least
// the block length holding one reference for that link, and the link's block length.
// A process that runs has at least one arriving link (the root gets the host wrapper's).
//
// Ownership: a process owns its ports; a port the links that arrive at it; a link its
// delay blocks. Output links and forward entries point at links of other processes'
// ports; output children are not owned. Teardown: the owner removes the connections
// into and out of a process, calls resetLinks, then deletes it.
//
// Limits the callers keep: at most 16 channels per port, 32 per link and per output
// layout, output-form keys below 32, at most 16 output connections on a leaf.
//
// Threads: no lock anywhere. Instantiation and the first wiring on the host's main
// thread before the graph runs; blocks, and the rewiring composites do from update(),
// on the audio thread that runs the graph. A process is never wired and processed at
// the same time.
// Allocation: records and arrays from the pool allocator (arrays keep 8 pointers inline,
// 4 connections, 2 forward entries), buffers from the buffer pool. The block path
// allocates nothing in the steady state; the system is reached only while the pool's
// lists fill (first blocks, a longer block, a new delay line).

#include "Audio/CDSPModDelay.h"
#include "Core/CArray.h"
#include "Core/CErrorList.h"
#include "Core/CStringArray.h"
#include "Core/CZekMemAllocator.h"

#include <algorithm>
#include <cstdint>

namespace zek {

class CAudioBufferPool;
class CAudioBufferPoolTable;
class CAudioParam;
class CAudioParamAllocDef;
class CAudioParamFilter;
class CAudioParamFilterDef;
class CAudioParamStorage;
class CAudioProcessBase;
class CAudioProcessDefBase;
class CString;
struct CAudioParamProcessUser;
struct CAudioProcessContext;

// One channel record. In an output layout the key is the output form (channel number +
// 16 x output index); in a link the channel number, with the output index beside it; in
// a port the channel number, or -1 for a record not in use, with the count of links
// combined into it.
struct CAudioProcessChannel
{
    int32_t key = -1;
    int32_t group = 0;
    int32_t latency = 0;
    union
    {
        int32_t outputIndex;  // in a link
        int32_t sourceCount;  // in a port
    };
    // In a port: the next combination job of the process (newest first).
    CAudioProcessChannel* next = nullptr;
    // The channel's samples for the block (one reference held).
    double* buffer = nullptr;

    CAudioProcessChannel() noexcept : outputIndex(0) {}
};

// A delay line on one link channel that arrives earlier than the process's latest
// input. Owned by the link; listed in the receiving process's delay list.
struct CAudioProcessDelayBlock : CZekMemAllocator
{
    int32_t key = 0;
    int32_t group = 0;
    double sampleRate = 0.0;                  // the rate the line runs at
    int32_t inputLatency = 0;                 // its channel's latency, samples of that rate
    CAudioProcessChannel* channel = nullptr;  // the link channel it delays
    CDSPModDelay line;
};

// One block of channels on their way into one input port.
struct CAudioProcessLink : CZekMemAllocator
{
    static constexpr int32_t kMaxChannels = 32;

    // Which output of the sender this link carries: the receiver takes only channels of
    // that output index.
    uint32_t sourceOutput = 0;
    // The receiving process's change counter.
    int32_t* receiverCounter = nullptr;
    double sampleRate = 1.0;
    int32_t channelCount = 0;
    CAudioProcessChannel channels[kMaxChannels];
    // By output-form key: the channel that carries it (stale entries stay).
    CAudioProcessChannel* keyTable[kMaxChannels] = {};
    // Samples in this block, written by the sender with its buffers.
    int32_t blockLength = 0;
    CArray<CAudioProcessDelayBlock*> delayBlocks;  // owned

    // Gives the link its sender's layout (records in output form). Raises the receiver's
    // change counter only when something differs from the present layout; a new link
    // (rate 1.0, no channels) given an empty layout at rate 1.0 stays quiet.
    void setChannelLayout(const CAudioProcessChannel* records, int32_t count, double rate) noexcept;
    // Destroys the delay blocks (last first; their rings back to the pool).
    ~CAudioProcessLink();
};

// A port's channels passed every block into a link of another process's port.
struct CAudioProcessPortForward
{
    CAudioProcessBase* target = nullptr;
    uint32_t targetPort = 0;
    CAudioProcessLink* link = nullptr;  // owned by the target's port
};

// One input port in use.
struct CAudioProcessPort : CZekMemAllocator
{
    static constexpr int32_t kMaxChannels = 16;

    explicit CAudioProcessPort(uint32_t portId) noexcept;
    // Destroys the arriving links, last first.
    ~CAudioProcessPort();

    uint32_t id;
    CArray<CAudioProcessLink*> links;  // owned
    CArray<CAudioProcessPortForward> forwards;
    // Per channel: the record whose buffer holds the channel's samples for the block:
    // the arriving link's channel when one link feeds it, else the port's own record
    // (a combination job).
    CAudioProcessChannel* channelPointers[kMaxChannels] = {};
    CAudioProcessChannel channels[kMaxChannels];
    int32_t channelCount = 0;
    // Raised when the channel layout changed; while above 0 the layout goes to the
    // port's forward links again.
    int32_t changeCounter = 0;
};

struct CAudioProcessConnection
{
    CAudioProcessBase* target = nullptr;
    uint32_t targetPort = 0;
    uint32_t sourceOutput = 0;
};

// A flag byte set to 1 once its time has passed, counted down once per block.
struct CAudioProcessTimedFlag
{
    double secondsRemaining = 0.0;
    uint8_t* flag = nullptr;
    CAudioProcessTimedFlag* next = nullptr;
};

// A record of the forward list: a forward entry's link with its port's channels.
struct CAudioProcessForwardRecord
{
    CAudioProcessLink* link = nullptr;
    CAudioProcessChannel* const* channelPointers = nullptr;
    int32_t channelCount = 0;
};

class CAudioProcessBase : public CZekMemAllocator
{
public:
    static constexpr int32_t kMaxOutputLinks = 16;
    static constexpr int32_t kMaxOutputChannels = 32;
    static constexpr int32_t kTimedFlagsPerChunk = 32;
    // Delay lines of latency alignment: ring blocks of this many samples, cross-fade and
    // minimum length of this many seconds of the input rate.
    static constexpr int32_t kDelayBlockSize = 1024;
    static constexpr double kDelayFadeSeconds = 0.015;
    // The combination of several links into one port channel.
    enum ComboMode : int32_t
    {
        kComboSum = 0,
        kComboAverage = 1,
        kComboMaximum = 2,
    };

    // A leaf with port 0 (change counter 1) and change counter 1, so the first block
    // rebuilds the input layout; no name, definition or context yet (instantiate sets
    // them).
    CAudioProcessBase();
    CAudioProcessBase(const CAudioProcessBase&) = delete;
    CAudioProcessBase& operator=(const CAudioProcessBase&) = delete;
    // Unregisters the parameter users, gives back the remappings, deletes the parameter
    // filters and destroys the ports with the links that arrive at them. Output children
    // and links of other processes are not touched.
    virtual ~CAudioProcessBase();

    // ---- what parents and the host wrapper call ----------------------------------------

    // Once, after instantiate put the process in place; overrides build their inner
    // structure. Main thread.
    [[nodiscard]] virtual CErrorList* init();
    // Clears the audio history: every delay line of the process. Overrides reset their
    // sub-processes or modules as well. Not while a block runs.
    virtual void reset();
    // Makes ahead, where the process and those below it cross-fade on a parameter change,
    // the modules a cross-fade takes, so that the first change on the audio thread makes
    // none (the host wrapper's set-up warm-up). Nothing here. Allocates.
    virtual void reserveCrossFadeModules() {}
    // The next block takes the inputs as a new process's first block does (every port's
    // layout and the rate as new): a process taken back after it stood unlinked sends its
    // layout to its new links whatever it was before. Audio thread, between blocks.
    void forgetInputLayout() noexcept
    {
        mInputSampleRate = 1.0;
        mChangeCounter = std::max(mChangeCounter, int32_t(1));
    }
    // The per-block change check, run by runBlockUpdate. Audio thread.
    virtual void update();
    // Runs one block. Composite and terminal overrides start with prepareBlock. Audio
    // thread.
    virtual void process();
    // Runs one block in parts, spread over several calls (for a copy of the graph whose
    // state stood out of the caches, whose first block would otherwise cost several
    // steady ones at once): part k of `parts` (0 <= k < parts <= partCount()) runs the
    // k-th share of what process() runs, the inputs taken in part 0. The parts of a block
    // run in order, each once, and the last before anything else runs the process. Here
    // part 0 runs the whole block. Audio thread.
    virtual void processPart(int32_t part, int32_t parts);
    // How many parts processPart can make of a block: here 1.
    virtual int32_t partCount() const noexcept { return 1; }
    // Detaches the process from the graph before it is destroyed: its connections out
    // (and its children's matching ones), its output children list, its forwarding.
    virtual void resetLinks();
    // Called by instantiate before init; an override binds parameters with
    // bindParamByIndex. Main thread.
    virtual void attachParams();

    // Identity, set by instantiate (CAudioProcessDefBase::instantiate): the full name
    // (the caller's string, which outlives the process), the definition, the
    // instantiation context, the parameter group and element, whether it is a copy in a
    // stack, and the buffer pool.
    void setIdentity(const CString* name, CAudioProcessDefBase* definition, CAudioProcessContext* context,
                     uint32_t groupIndex, bool stackCopy, int32_t elementIndex, CAudioBufferPool* pool) noexcept;

    // ---- wiring (no errors: what is not found is left alone) -------------------------------

    // The port with this id, or null.
    CAudioProcessPort* findPort(uint32_t portId) const noexcept;
    // The port with this id, appended (no channels, change counter 0) when missing.
    CAudioProcessPort* getPort(uint32_t portId);
    // A new link into this process's port for the sender's given output (rate 1.0, no
    // channels). The caller sets its layout next, which raises the change counter.
    CAudioProcessLink* addPortLink(uint32_t portId, uint32_t sourceOutput);
    // Destroys a link that addPortLink made into this process's port (its delay lines
    // leave the delay list; the change counter rises); nothing when it is not there.
    void removePortLink(uint32_t portId, CAudioProcessLink* link) { destroyArrivingLink(portId, link); }
    // This process sends its output sourceOutput into the target's port.
    void addInput(CAudioProcessBase* target, uint32_t targetPort, uint32_t sourceOutput);
    // Undoes the first connection equal to all three values; nothing when none.
    void removeInput(CAudioProcessBase* target, uint32_t targetPort, uint32_t sourceOutput);
    // Forwards this process's input port into the target's port.
    void connectPort(uint32_t portId, CAudioProcessBase* target, uint32_t targetPort);
    void disconnectPort(uint32_t portId, CAudioProcessBase* target, uint32_t targetPort);
    // Makes a sub-process an output child of this composite, or stops it being one.
    void addChild(CAudioProcessBase* child);
    void removeChild(CAudioProcessBase* child);
    void rebuildInputLinkList();
    void rebuildForwardList();

    // ---- the block (CAudioProcessBlock.cpp; audio thread, no allocation in the steady
    //      state) ---------------------------------------------------------------------------

    // Readies the input ports for one block (see the file comment).
    void prepareBlock() noexcept;
    // Releases the references the inputs hold for the block: every combination result,
    // then every channel of every arriving link.
    void releaseBlockBuffers() noexcept;
    // Rebuilds the input layout; true when the process must react (layout, latency or
    // rate changed).
    bool rebuildInputs() noexcept;
    // Rebuilds the delay list after a rebuild; recreate makes every line afresh (taking a
    // running line's history); retired lines not taken are destroyed.
    void updateDelayLines(bool recreate) noexcept;
    // A line of a destroyed link for the channel's key and group, taken out of the
    // retired ones, or null.
    CAudioProcessDelayBlock* takeRetiredBlock(const CAudioProcessChannel* channel) noexcept;
    // Runs one delay line over its link channel for the block (in place when nobody
    // else holds the buffer).
    void processDelayLine(CAudioProcessDelayBlock* block) noexcept;
    // The per-block parameter update (masks, timed flags, update()).
    void runBlockUpdate() noexcept;

    // Schedules flag to be set to 1 once seconds have passed (0: in the next block).
    // Allocates a chunk of records when none is free.
    void scheduleTimedFlag(double seconds, uint8_t* flag);
    // A chunk of records when none is free, so that the first schedule allocates nothing
    // (a process that cross-fades takes it where it lays out its modules).
    void reserveTimedFlags();
    // Returns every pending timed flag to the free list unfired and clears the
    // params-changed flag (a later change or schedule raises it again).
    void cancelTimedFlags() noexcept;

    // ---- parameters (main thread, or the audio thread while a composite relinks) --------
    //
    // A binding fills a view slot with the values the process reads on the audio side and
    // a mask slot with the parameter's change mask (one bit per group); both belong to the
    // caller and must live as long as the process. A bound parameter raises the process's
    // params-changed flag when its audio-side values change.

    // Binds the parameter of one allocation declaration, full name = the process's name,
    // ".", the declaration's name: the runtime parameter when that name is remapped or
    // the definition holds a global parameter definition of that name (group and element
    // -1 when the declaration uses all of them, else the process's own); otherwise the
    // view reads that definition's defaults, or the shared empty store when there is
    // none, and the mask is set to all groups in the block after a rebuild.
    void bindParam(const CAudioParamAllocDef* declaration, const CAudioParamStorage*& view, uint32_t* mask);
    // bindParam with the definition's declaration of that index; nothing (slots as they
    // were) when there is none.
    void bindParamByIndex(int32_t index, const CAudioParamStorage*& view, uint32_t* mask);
    // Binds the parameter of that full name (remappings followed; a new, inactive record
    // when there is none yet), for every group and element when asked.
    void bindParamByName(const CString& fullName, const CAudioParamStorage*& view, uint32_t* mask, int32_t allGroups,
                         bool allElements);
    // Creates one parameter filter of the definition, its names resolved against the
    // process's name followed by relativePath, initialises, attaches and keeps it. The
    // filter's init error comes back with a frame naming the process (the filter is
    // deleted).
    [[nodiscard]] CErrorList* addParamFilter(CAudioParamFilterDef* definition, const CString& relativePath);
    const CArray<CAudioParamFilter*>& paramFilters() const noexcept { return mParamFilters; }
    const CStringArray& remapNames() const noexcept { return mRemapNames; }

    // ---- fields parents, modules and the block read ------------------------------------

    bool isLeaf() const noexcept { return mIsLeaf; }
    const CString* name() const noexcept { return mName; }
    CAudioProcessDefBase* definition() const noexcept { return mDefinition; }
    CAudioProcessContext* context() const noexcept { return mContext; }
    CAudioBufferPoolTable* poolTable() const noexcept { return mPoolTable; }
    CAudioBufferPool* bufferPool() const noexcept { return mBufferPool; }
    uint32_t groupIndex() const noexcept { return mGroupIndex; }
    bool isStackCopy() const noexcept { return mStackCopy; }
    int32_t elementIndex() const noexcept { return mElementIndex; }

    const CArray<CAudioProcessPort*>& ports() const noexcept { return mPorts; }
    CAudioProcessPort* mainPort() const noexcept { return mMainPort; }
    double inputSampleRate() const noexcept { return mInputSampleRate; }
    int32_t inputLatency() const noexcept { return mInputLatency; }
    bool layoutChanged() const noexcept { return mLayoutChanged; }
    int32_t blockLength() const noexcept { return mBlockLength; }
    int32_t changeCounter() const noexcept { return mChangeCounter; }
    const CArray<CAudioProcessBase*>& outputChildren() const noexcept { return mOutputChildren; }
    const CArray<CAudioProcessConnection>& outputConnections() const noexcept { return mOutputConnections; }
    CAudioProcessLink* outputLink(int32_t index) const noexcept { return mOutputLinks[index]; }
    int32_t outputConnectionCount() const noexcept { return mOutputCount; }
    int32_t lastOutputConnection() const noexcept { return mOutputLast; }
    // Null-terminated lists.
    CAudioProcessLink* const* inputLinks() const noexcept { return mInputLinks.data(); }
    const CAudioProcessForwardRecord* forwardList() const noexcept { return mForwardList.data(); }
    CAudioProcessDelayBlock* const* delayList() const noexcept { return mDelayList.data(); }
    bool paramsChanged() const noexcept { return mParamsChanged != 0; }
    // The flag every parameter user record of this process raises.
    uint8_t* paramsChangedFlag() noexcept { return &mParamsChanged; }
    int32_t comboMode() const noexcept;

protected:
    // Composite processes (composite, multiband, stack, resampler sequence) clear it right
    // after construction.
    void setLeaf(bool leaf) noexcept { mIsLeaf = leaf; }
    // The output layout that a leaf sends (records in output form) at a rate; links
    // made afterwards take it. Callers set it before wiring or re-send it themselves.
    void setOutputLayout(const CAudioProcessChannel* records, int32_t count, double rate) noexcept;
    CAudioProcessChannel* outputLayout() noexcept { return mOutputLayout; }
    int32_t outputChannelCount() const noexcept { return mOutputChannelCount; }
    double outputSampleRate() const noexcept { return mOutputSampleRate; }

private:
    // Destroys a link that arrives at one of this process's ports (a forward or output
    // link of another process), taking its delay blocks out of the delay list first;
    // raises the change counter and rebuilds the arriving-link list. Nothing when the
    // link is not there.
    void destroyArrivingLink(uint32_t portId, CAudioProcessLink* link);
    // Sends a port's layout to each of its forward links.
    void sendPortLayout(CAudioProcessPort* port) noexcept;
    // Groups the channels of one port's links by key and fills the port's channels,
    // jobs and combination sources; true when the port's layout changed. Sets remove
    // for a port other than port 0 left with neither links nor forwards.
    bool rebuildPort(CAudioProcessPort* port, bool& remove) noexcept;
    // Combines one job's sources into a new buffer.
    double* combine(CAudioProcessChannel* const* sources, int32_t count, int32_t mode) noexcept;
    // Removes the delay list's entries that belong to a link.
    void dropDelayBlocksOf(CAudioProcessLink* link) noexcept;
    // Registers the process as a reader of param; the record heads the users.
    void addParamUser(CAudioParam* param, const CAudioParamStorage*& view, uint32_t* mask, int32_t group,
                      int32_t element);

    bool mIsLeaf = true;
    CAudioBufferPoolTable* mPoolTable = nullptr;
    CAudioBufferPool* mBufferPool = nullptr;
    const CString* mName = nullptr;
    CAudioProcessDefBase* mDefinition = nullptr;
    CAudioProcessContext* mContext = nullptr;
    uint32_t mGroupIndex = 0;
    bool mStackCopy = false;
    int32_t mElementIndex = 0;

    CArray<CAudioProcessPort*> mPorts;  // owned, creation order
    CAudioProcessPort* mMainPort = nullptr;
    double mInputSampleRate = 1.0;
    bool mInputRateTaken = false;  // during a rebuild: the first link set the rate
    int32_t mInputLatency = 0;
    bool mLayoutChanged = false;
    int32_t mBlockLength = 0;

    CArray<CAudioProcessBase*> mOutputChildren;
    CAudioProcessLink* mOutputLinks[kMaxOutputLinks] = {};
    CArray<CAudioProcessConnection> mOutputConnections;
    int32_t mOutputCount = 0;
    int32_t mOutputLast = -1;
    double mOutputSampleRate = 44100.0;
    CAudioProcessChannel mOutputLayout[kMaxOutputChannels];
    int32_t mOutputChannelCount = 0;

    int32_t mChangeCounter = 1;
    CArray<CAudioProcessLink*> mInputLinks;  // null-terminated
    CArray<CAudioProcessChannel*> mComboSources;
    CAudioProcessChannel* mComboJobs = nullptr;  // newest first
    CArray<CAudioProcessForwardRecord> mForwardList;  // terminated by a null link
    CArray<CAudioProcessDelayBlock*> mDelayList;  // null-terminated
    // Lines of links destroyed since the last rebuild of the delay list, kept so that a
    // new line for the same channel takes their history (owned).
    CArray<CAudioProcessDelayBlock*> mRetiredDelayBlocks;

    // Registrations with the parameters this process reads (oldest first; undone newest
    // first).
    CArray<CAudioParamProcessUser*> mParamUsers;
    // Resolved "orig" names of the remappings applied to this process, one use each.
    CStringArray mRemapNames;
    CArray<CAudioParamFilter*> mParamFilters;  // owned
    bool mRefreshAll = false;
    uint8_t mParamsChanged = 0;

    CArray<CAudioProcessTimedFlag*> mTimedFlagChunks;  // owned, kTimedFlagsPerChunk each
    CAudioProcessTimedFlag* mFreeTimedFlags = nullptr;
    CAudioProcessTimedFlag* mActiveTimedFlags = nullptr;
    CAudioProcessTimedFlag* mLastTimedFlag = nullptr;

    // Change masks of bindings without a runtime parameter.
    CArray<uint32_t*> mUnboundMasks;

    friend class CAudioProcessDefBase;
};

} // namespace zek
