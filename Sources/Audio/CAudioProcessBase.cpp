/*
 * Wires audio processes together and binds them to runtime parameters. A source's addInput records
 * the connection; a leaf then has the target make a link under one of its ports, while a composite
 * passes the request to its output children or, having none, forwards its own main input. The
 * target owns the link and the source only points to it, so links are taken down from the source
 * side, with removeInput, disconnectPort or resetLinks, before either process is destroyed.
 * setIdentity has to come before parameters are bound, because binding reads the name, definition
 * and context it stores.
 */
#include "Audio/CAudioProcessBase.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamOverrides.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/ParamFilters/CAudioParamFilter.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"

#include <cassert>
#include <new>

namespace zek {

// ---- records --------------------------------------------------------------------------------

void CAudioProcessLink::setChannelLayout(const CAudioProcessChannel* records, int32_t count, double rate) noexcept
{
    // A record's key packs the channel number into its low 4 bits and the output index above them,
    // while a stored channel keeps the two apart. Key 18, for example, is compared as channel 2 of
    // output 1.
    if (rate == sampleRate && count == channelCount) {
        bool same = true;
        for (int32_t i = 0; i < count && same; ++i) {
            const CAudioProcessChannel& record = records[i];
            const CAudioProcessChannel& channel = channels[i];
            same = (record.key & 15) == channel.key && (record.key >> 4) == channel.outputIndex &&
                   record.group == channel.group && record.latency == channel.latency;
        }
        if (same)
            return;
    }
    // Reached only when something differs, so handing over an identical layout does not count as a
    // change for the receiver. receiverCounter must already be set; addPortLink does that before
    // it returns the link.
    ++*receiverCounter;
    sampleRate = rate;
    channelCount = count;
    for (int32_t i = 0; i < count; ++i) {
        const CAudioProcessChannel& record = records[i];
        CAudioProcessChannel& channel = channels[i];
        channel.key = record.key & 15;
        channel.outputIndex = record.key >> 4;
        channel.group = record.group;
        channel.latency = record.latency;
        assert(uint32_t(record.key) < uint32_t(kMaxChannels));
        // The table is indexed by the whole packed key, not by the bare channel number, and points
        // into this link's own channels array.
        keyTable[record.key] = &channel;
    }
}

CAudioProcessLink::~CAudioProcessLink()
{
    // destroyArrivingLink empties this list before it deletes a link, so blocks are freed here
    // only when the link dies with its port.
    for (int32_t i = delayBlocks.count() - 1; i >= 0; --i)
        delete delayBlocks[i];
}

CAudioProcessPort::CAudioProcessPort(uint32_t portId) noexcept : id(portId) {}

CAudioProcessPort::~CAudioProcessPort()
{
    // A port owns the links that arrive at it. Its forwards point to links owned by their targets
    // and are therefore not deleted.
    for (int32_t i = links.count() - 1; i >= 0; --i)
        delete links[i];
}

// ---- lifecycle ------------------------------------------------------------------------------

CAudioProcessBase::CAudioProcessBase()
{
    // Port 0 exists from the start and stays first in mPorts. The lists built below get their end
    // markers now, so they can be walked before a link exists.
    mMainPort = new CAudioProcessPort(0);
    mMainPort->changeCounter = 1;
    mPorts.add(mMainPort);
    rebuildInputLinkList();
    rebuildForwardList();
    mDelayList.add(nullptr);
}

CAudioProcessBase::~CAudioProcessBase()
{
    // The parameters hold the address of mParamsChanged and of the masks given to them, so they
    // must let go of this process before its members disappear.
    for (int32_t i = mParamUsers.count() - 1; i >= 0; --i) {
        CAudioParamProcessUser* user = mParamUsers[i];
        user->param->removeProcessUser(user);
    }
    // The address of mParamsChanged is what bind was given for every parameter of this process, so
    // this one call names them all.
    if (mContext && mContext->overrides)
        mContext->overrides->unbind(&mParamsChanged);
    if (mContext && mContext->collector) {
        for (int32_t i = 0; i < mRemapNames.count(); ++i)
            mContext->collector->releaseRemapping(mRemapNames[i]);
    }
    // Timed flag records live inside these chunks, whether free or pending, so neither list needs
    // walking. The chunks came from the raw allocator and go back the same way.
    for (CAudioProcessTimedFlag* chunk : mTimedFlagChunks)
        CZekMemAllocator::free(chunk);
    for (int32_t i = mParamFilters.count() - 1; i >= 0; --i)
        delete mParamFilters[i];
    // This frees the arriving links with their delay blocks. Outgoing links belong to other
    // processes and are not touched, which is why resetLinks has to run first.
    for (int32_t i = mPorts.count() - 1; i >= 0; --i)
        delete mPorts[i];
    for (CAudioProcessDelayBlock* block : mRetiredDelayBlocks)
        delete block;
}

CErrorList* CAudioProcessBase::init()
{
    return nullptr;
}

void CAudioProcessBase::reset()
{
    // A reset forgets the past: retired lines hand nothing over.
    for (CAudioProcessDelayBlock* block : mRetiredDelayBlocks)
        delete block;
    mRetiredDelayBlocks.clear();
    // The walk ends at the null entry that the constructor put into the delay list.
    for (CAudioProcessDelayBlock* const* block = delayList(); *block; ++block)
        (*block)->line.reset();
}

void CAudioProcessBase::update() {}

void CAudioProcessBase::process() {}

void CAudioProcessBase::processPart(int32_t part, int32_t)
{
    // A process that cannot be split does all its work in part 0 and nothing in the others, so it
    // still runs once per block.
    if (part == 0)
        process();
}

void CAudioProcessBase::attachParams() {}

void CAudioProcessBase::setIdentity(const CString* name, CAudioProcessDefBase* definition,
                                    CAudioProcessContext* context, uint32_t groupIndex, bool stackCopy,
                                    int32_t elementIndex, CAudioBufferPool* pool) noexcept
{
    // Only the pointer is kept, so the string must outlive the process.
    mName = name;
    mDefinition = definition;
    mContext = context;
    mPoolTable = context ? context->pools : nullptr;
    mGroupIndex = groupIndex;
    mStackCopy = stackCopy;
    mElementIndex = elementIndex;
    mBufferPool = pool;
}

int32_t CAudioProcessBase::comboMode() const noexcept
{
    // Without a definition the inputs are summed.
    return mDefinition ? mDefinition->inputComboMode() : kComboSum;
}

void CAudioProcessBase::setOutputLayout(const CAudioProcessChannel* records, int32_t count, double rate) noexcept
{
    // The layout is only stored here. addInput hands it to links made afterwards; those already
    // made keep theirs until setChannelLayout is called on them.
    assert(count <= kMaxOutputChannels);
    for (int32_t i = 0; i < count; ++i)
        mOutputLayout[i] = records[i];
    mOutputChannelCount = count;
    mOutputSampleRate = rate;
}

// ---- wiring ---------------------------------------------------------------------------------

CAudioProcessPort* CAudioProcessBase::findPort(uint32_t portId) const noexcept
{
    for (CAudioProcessPort* port : mPorts) {
        if (port->id == portId)
            return port;
    }
    return nullptr;
}

CAudioProcessPort* CAudioProcessBase::getPort(uint32_t portId)
{
    if (CAudioProcessPort* port = findPort(portId))
        return port;
    // Ports other than 0 come into being the first time something is connected to them.
    return mPorts.add(new CAudioProcessPort(portId));
}

CAudioProcessLink* CAudioProcessBase::addPortLink(uint32_t portId, uint32_t sourceOutput)
{
    CAudioProcessPort* port = getPort(portId);
    auto* link = new CAudioProcessLink;
    link->sourceOutput = sourceOutput;
    // Must be set before the caller uses setChannelLayout, which increments through this pointer.
    link->receiverCounter = &mChangeCounter;
    port->links.add(link);
    rebuildInputLinkList();
    return link;
}

void CAudioProcessBase::addInput(CAudioProcessBase* target, uint32_t targetPort, uint32_t sourceOutput)
{
    // Composites record the connection too, because addChild and removeChild replay this list when
    // the set of output children changes.
    mOutputConnections.add(CAudioProcessConnection{target, targetPort, sourceOutput});
    mOutputCount = mOutputConnections.count();
    mOutputLast = mOutputCount - 1;
    if (mIsLeaf) {
        assert(mOutputLast < kMaxOutputLinks);
        CAudioProcessLink* link = target->addPortLink(targetPort, sourceOutput);
        // Slot i of mOutputLinks belongs to entry i of mOutputConnections; removeInput relies on
        // this pairing.
        mOutputLinks[mOutputLast] = link;
        link->setChannelLayout(mOutputLayout, mOutputChannelCount, mOutputSampleRate);
        return;
    }
    if (mOutputChildren.isEmpty()) {
        // The main input goes out unchanged.
        connectPort(0, target, targetPort);
        return;
    }
    // Every output child becomes a source of the target in its own right, so the target gets
    // separate links for them. A child that is itself a composite passes the request further down.
    for (CAudioProcessBase* child : mOutputChildren)
        child->addInput(target, targetPort, sourceOutput);
}

void CAudioProcessBase::removeInput(CAudioProcessBase* target, uint32_t targetPort, uint32_t sourceOutput)
{
    // Looks for the first exact match of target, port and output. With duplicates one call removes
    // one connection, and an unknown connection changes nothing.
    int32_t index = -1;
    for (int32_t i = 0; i < mOutputConnections.count() && index < 0; ++i) {
        const CAudioProcessConnection& c = mOutputConnections[i];
        if (c.target == target && c.targetPort == targetPort && c.sourceOutput == sourceOutput)
            index = i;
    }
    if (index < 0)
        return;
    mOutputConnections.removeAt(index);
    mOutputCount = mOutputConnections.count();
    // Becomes -1 when the last connection goes.
    mOutputLast = mOutputCount - 1;
    if (mIsLeaf) {
        // mOutputLinks has not been shifted yet, so index still names the link of the connection
        // just removed.
        target->destroyArrivingLink(targetPort, mOutputLinks[index]);
        // Closes the gap to keep the slots paired with the connections: with links A, B, C and
        // index 1, C moves to slot 1 and the slots after it are null.
        for (int32_t i = index; i < kMaxOutputLinks - 1; ++i)
            mOutputLinks[i] = mOutputLinks[i + 1];
        mOutputLinks[kMaxOutputLinks - 1] = nullptr;
        return;
    }
    // Has to take the same branch that made the link. addChild and removeChild keep that true by
    // rewiring the connections whenever the composite gains its first child or loses its last.
    if (mOutputChildren.isEmpty()) {
        disconnectPort(0, target, targetPort);
        return;
    }
    for (CAudioProcessBase* child : mOutputChildren)
        child->removeInput(target, targetPort, sourceOutput);
}

void CAudioProcessBase::connectPort(uint32_t portId, CAudioProcessBase* target, uint32_t targetPort)
{
    CAudioProcessPort* port = getPort(portId);
    CAudioProcessLink* link = target->addPortLink(targetPort, 0);
    // The forward remembers the link so that disconnectPort can name it to the target, which owns
    // it.
    port->forwards.add(CAudioProcessPortForward{target, targetPort, link});
    // Port records carry the bare channel number: the target sees output index 0.
    link->setChannelLayout(port->channels, port->channelCount, mInputSampleRate);
    rebuildForwardList();
}

void CAudioProcessBase::disconnectPort(uint32_t portId, CAudioProcessBase* target, uint32_t targetPort)
{
    CAudioProcessPort* port = findPort(portId);
    if (!port)
        return;
    int32_t index = -1;
    for (int32_t i = 0; i < port->forwards.count() && index < 0; ++i) {
        if (port->forwards[i].target == target && port->forwards[i].targetPort == targetPort)
            index = i;
    }
    if (index < 0)
        return;
    // The target deletes the link first; the forward entry and then the flat forward list are
    // cleaned up right after, so no pointer to it remains.
    target->destroyArrivingLink(targetPort, port->forwards[index].link);
    port->forwards.removeAt(index);
    // The next input rebuild drops a port left with nothing to do; port 0 stays.
    if (port != mMainPort && port->links.isEmpty() && port->forwards.isEmpty())
        ++mChangeCounter;
    rebuildForwardList();
}

void CAudioProcessBase::addChild(CAudioProcessBase* child)
{
    mOutputChildren.add(child);
    const bool first = mOutputChildren.count() == 1;
    for (const CAudioProcessConnection& c : mOutputConnections) {
        // Until now the composite passed its main input straight through. Only the first child
        // replaces that; for later ones the pass-through link is already gone.
        if (first)
            disconnectPort(0, c.target, c.targetPort);
        child->addInput(c.target, c.targetPort, c.sourceOutput);
    }
}

void CAudioProcessBase::removeChild(CAudioProcessBase* child)
{
    const int32_t index = mOutputChildren.find(child);
    if (index < 0)
        return;
    // Undoes what addChild wired for this child, connection by connection.
    for (const CAudioProcessConnection& c : mOutputConnections)
        child->removeInput(c.target, c.targetPort, c.sourceOutput);
    mOutputChildren.removeAt(index);
    if (!mOutputChildren.isEmpty())
        return;
    // With no output child left, the composite goes back to passing its main input through to
    // every recorded target.
    for (const CAudioProcessConnection& c : mOutputConnections)
        connectPort(0, c.target, c.targetPort);
}

void CAudioProcessBase::rebuildInputLinkList()
{
    mInputLinks.clear();
    for (CAudioProcessPort* port : mPorts) {
        for (CAudioProcessLink* link : port->links)
            mInputLinks.add(link);
    }
    // The null entry marks the end for code that walks the list without a count.
    mInputLinks.add(nullptr);
}

void CAudioProcessBase::rebuildForwardList()
{
    mForwardList.clear();
    for (CAudioProcessPort* port : mPorts) {
        for (const CAudioProcessPortForward& forward : port->forwards)
            mForwardList.add(CAudioProcessForwardRecord{forward.link, port->channelPointers, port->channelCount});
    }
    // An empty record, with no link, marks the end.
    mForwardList.add(CAudioProcessForwardRecord{});
}

void CAudioProcessBase::resetLinks()
{
    // removeInput erases the entry it is given, so the loop keeps taking the first one. The entry
    // is copied because a reference would not survive that removal.
    while (!mOutputConnections.isEmpty()) {
        const CAudioProcessConnection c = mOutputConnections[0];
        removeInput(c.target, c.targetPort, c.sourceOutput);
    }
    // Only cleared now, since a composite's removeInput still needs the children to pass the
    // request on.
    mOutputChildren.clear();
    // What is left are forwards made directly with connectPort. Links arriving at this process
    // stay; their sources take them down.
    for (CAudioProcessPort* port : mPorts) {
        for (const CAudioProcessPortForward& forward : port->forwards)
            forward.target->destroyArrivingLink(forward.targetPort, forward.link);
        port->forwards.clear();
    }
    rebuildForwardList();
}

void CAudioProcessBase::destroyArrivingLink(uint32_t portId, CAudioProcessLink* link)
{
    CAudioProcessPort* port = findPort(portId);
    const int32_t index = port ? port->links.find(link) : -1;
    // A missing port or a link not listed there makes the call do nothing.
    if (index < 0)
        return;
    // The delay list must not keep the link's lines until the next rebuild: a reset in
    // between would reach them.
    dropDelayBlocksOf(link);
    delete link;
    port->links.removeAt(index);
    // The count tells this process that its inputs changed, while the flat list is rebuilt at once
    // because it still holds the deleted link.
    ++mChangeCounter;
    rebuildInputLinkList();
}

void CAudioProcessBase::dropDelayBlocksOf(CAudioProcessLink* link) noexcept
{
    // Each block leaves the delay list and then either moves to mRetiredDelayBlocks, if its line
    // has run, or is deleted. Retired blocks are freed by reset or the destructor if still there.
    for (CAudioProcessDelayBlock* block : link->delayBlocks) {
        const int32_t index = block ? mDelayList.find(block) : -1;
        if (index >= 0)
            mDelayList.removeAt(index);
        // A link replaced by another (a resampler's chain changed) leaves its history to
        // the line that takes its place.
        if (block && block->line.hasRun())
            mRetiredDelayBlocks.add(block);
        else
            delete block;
    }
    // Without this the link's destructor would delete the same blocks a second time.
    link->delayBlocks.clear();
}

// ---- timed flags ------------------------------------------------------------------------------

void CAudioProcessBase::reserveTimedFlags()
{
    // Allocates only when the free list is empty, so a call made ahead of time lets the next
    // scheduleTimedFlag run without allocating.
    if (mFreeTimedFlags)
        return;
    auto* chunk = static_cast<CAudioProcessTimedFlag*>(
        CZekMemAllocator::alloc(sizeof(CAudioProcessTimedFlag) * kTimedFlagsPerChunk));
    // Filling from the back makes the free list hand out chunk[0] first, then chunk[1] and so on.
    // The memory is raw, so each record is constructed in place.
    for (int32_t i = kTimedFlagsPerChunk - 1; i >= 0; --i) {
        new (&chunk[i]) CAudioProcessTimedFlag{};
        chunk[i].next = mFreeTimedFlags;
        mFreeTimedFlags = &chunk[i];
    }
    mTimedFlagChunks.add(chunk);
}

void CAudioProcessBase::scheduleTimedFlag(double seconds, uint8_t* flag)
{
    reserveTimedFlags();
    CAudioProcessTimedFlag* record = mFreeTimedFlags;
    mFreeTimedFlags = record->next;
    record->secondsRemaining = seconds;
    record->flag = flag;
    record->next = nullptr;
    // Records are appended, so the list keeps the order of scheduling. mLastTimedFlag is read only
    // while the list is not empty.
    if (mActiveTimedFlags)
        mLastTimedFlag->next = record;
    else
        mActiveTimedFlags = record;
    mLastTimedFlag = record;
    // The per-block update keeps running while flags are pending.
    mParamsChanged = 1;
}

void CAudioProcessBase::cancelTimedFlags() noexcept
{
    // Moves the pending records back to the free list for reuse; the flags they point to are not
    // written.
    while (CAudioProcessTimedFlag* record = mActiveTimedFlags) {
        mActiveTimedFlags = record->next;
        record->next = mFreeTimedFlags;
        mFreeTimedFlags = record;
    }
    mLastTimedFlag = nullptr;
    mParamsChanged = 0;
}

// ---- parameters ------------------------------------------------------------------------------

namespace {

// Where the frame of a filter's init error points.
constexpr const char kFilterErrorSource[] = "Sources/Audio/CAudioProcessBase";
constexpr int32_t kFilterErrorLine = 302;

// The descendant a dotted name leads to through the named children ("grp.gain": the
// child gain of the child grp), or null.
CObject* findDescendant(CObject* object, const CString& dottedName)
{
    // Each part is looked up among the children of the object found before, stopping at the first
    // miss. An empty name gives null instead of the starting object.
    CStringArray parts;
    dottedName.split(parts, '.', true, true);
    for (int32_t i = 0; i < parts.count() && object; ++i)
        object = object->findChild(parts[i]);
    return parts.isEmpty() ? nullptr : object;
}

} // namespace

void CAudioProcessBase::addParamUser(CAudioParam* param, const CAudioParamStorage*& view, uint32_t* mask,
                                     int32_t group, int32_t element)
{
    mParamUsers.add(param->addProcessUser(view, &mParamsChanged, mask, group, element));
    // Done after the parameter is registered, so that an override's own values replace the view;
    // without one the view stays as addProcessUser left it.
    if (mContext && mContext->overrides) {
        if (const CAudioParamStorage* own = mContext->overrides->bind(param, &mParamsChanged, mask))
            view = own;
    }
}

void CAudioProcessBase::bindParam(const CAudioParamAllocDef* declaration, const CAudioParamStorage*& view,
                                  uint32_t* mask)
{
    CAudioParamCollector* collector = mContext->collector;
    const CString fullName = *mName + "." + declaration->paramName();
    auto* def = dynamic_cast<CAudioParamDef*>(findDescendant(mDefinition, declaration->paramName()));
    // Only global definitions have runtime parameters of their own.
    if (collector->isRemapped(fullName) || (def && def->info().isGlobal())) {
        // A group or element of -1 stands for all of them: for a process of group 3, element 2, a
        // declaration using all groups binds with -1 and 2.
        addParamUser(collector->findParam(fullName), view, mask, declaration->useAllGroups() ? -1 : int32_t(mGroupIndex),
                     declaration->useAllElements() ? -1 : mElementIndex);
        return;
    }
    // No parameter is registered for this mask, so it is kept in a list of its own. The view
    // points straight at the definition's default values, or at the shared empty storage when the
    // name leads to no parameter definition, so the definition must outlive the process.
    mUnboundMasks.add(mask);
    view = def ? &def->info().defaultValues() : &CAudioParamStorage::sharedEmpty();
}

void CAudioProcessBase::bindParamByIndex(int32_t index, const CAudioParamStorage*& view, uint32_t* mask)
{
    // When there is no declaration at this index, view and mask are left untouched.
    if (const CAudioParamAllocDef* declaration = mDefinition->allocDef(index))
        bindParam(declaration, view, mask);
}

void CAudioProcessBase::bindParamByName(const CString& fullName, const CAudioParamStorage*& view, uint32_t* mask,
                                        int32_t allGroups, bool allElements)
{
    // Takes the name as given and goes straight to the collector; unlike bindParam it never falls
    // back to a definition's defaults.
    addParamUser(mContext->collector->findParam(fullName), view, mask, allGroups ? -1 : int32_t(mGroupIndex),
                 allElements ? -1 : mElementIndex);
}

CErrorList* CAudioProcessBase::addParamFilter(CAudioParamFilterDef* definition, const CString& relativePath)
{
    CAudioParamFilter* filter = definition->createFilter();
    // Source and destination names are resolved against the process's full name, with relativePath
    // appended as it stands and no separator added.
    CString base = *mName;
    if (!relativePath.isEmpty())
        base.append(relativePath);
    CStringArray sources;
    CStringArray destinations;
    for (int32_t i = 0; i < definition->sourceNames().count(); ++i)
        sources.add(CAudioProcessDefBase::resolvePath(definition->sourceNames()[i], base));
    for (int32_t i = 0; i < definition->destinationNames().count(); ++i)
        destinations.add(CAudioProcessDefBase::resolvePath(definition->destinationNames()[i], base));
    // A filter that fails is deleted without having been attached, and the returned error gains a
    // frame naming this process.
    if (CErrorList* error = filter->init(definition, mContext->collector, sources, destinations)) {
        error = CErrorList::add(error, kFilterErrorSource, kFilterErrorLine, *mName, CString());
        delete filter;
        return error;
    }
    filter->attach();
    // From here the process owns the filter and its destructor deletes it, last added first.
    mParamFilters.add(filter);
    return nullptr;
}

} // namespace zek
