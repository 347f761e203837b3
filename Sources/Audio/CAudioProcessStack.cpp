/*
 * Keeps a set of process chains in step with the stack's input channels and stage count, then
 * feeds and runs them block by block. Structural work happens in update, which first matches
 * groups, then port channel sets and items, then stages, and last derives two flat terminated
 * arrays, the run list and the feeds. process walks those two arrays and never looks at the
 * groups. Two index agreements tie the records together: item i is the same item in every stage of
 * a group, and link s of a first-stage item belongs to port set s. Code that adds or removes at
 * one place must do so at the other.
 */
#include "Audio/CAudioProcessStack.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Core/CErrorList.h"
#include "Core/Rounding.h"

#include <algorithm>

namespace zek {

// ---- records ----------------------------------------------------------------------------------

CAudioProcessStack::CStageProcess::~CStageProcess()
{
    // Only the process is owned here; the entries of links are left alone.
    delete process;
}

CAudioProcessStack::CStage::~CStage()
{
    for (int32_t i = items.count() - 1; i >= 0; --i)
        delete items[i];
}

// Stages go last first, so a stage is destroyed before the one that feeds it, and the port sets go
// after all stages.
CAudioProcessStack::CGroup::~CGroup()
{
    for (int32_t i = stages.count() - 1; i >= 0; --i)
        delete stages[i];
    for (int32_t i = portSets.count() - 1; i >= 0; --i)
        delete portSets[i];
}

// ---- lifecycle ----------------------------------------------------------------------------------

CAudioProcessStack::CAudioProcessStack()
{
    setLeaf(false);
    // The terminators must exist from construction on, because reset, process and
    // reserveCrossFadeModules read up to them even if update has never run.
    mRunList.add(nullptr);
    mFeeds.add(CFeed{});
}

CAudioProcessStack::~CAudioProcessStack()
{
    for (int32_t i = mGroups.count() - 1; i >= 0; --i)
        delete mGroups[i];
}

CErrorList* CAudioProcessStack::init()
{
    // Without a stack parameter mStageCountValues stays null and the mask stays 0, so wantedStages
    // answers 1 and only a layout change gets past the first test in update.
    const CString& stageParam = definition()->stackParam();
    if (!stageParam.isEmpty())
        bindParamByName(CAudioProcessDefBase::resolvePath(stageParam, *name()), mStageCountValues, &mStageCountMask,
                        0, false);
    mRunList.clear();
    mRunList.add(nullptr);
    mFeeds.clear();
    mFeeds.add(CFeed{});
    return nullptr;
}

void CAudioProcessStack::reset()
{
    CAudioProcessBase::reset();
    for (CAudioProcessBase* const* process = runList(); *process; ++process)
        (*process)->reset();
}

// Passes the request to the stage processes only; unlike reset, it does not call the base method.
void CAudioProcessStack::reserveCrossFadeModules()
{
    for (CAudioProcessBase* const* process = runList(); *process; ++process)
        (*process)->reserveCrossFadeModules();
}

// Walks the groups instead of the run list, so it does not depend on that list being current. An
// item whose instantiation gave no process is passed over.
void CAudioProcessStack::resetLinks()
{
    for (CGroup* group : mGroups) {
        for (CStage* stage : group->stages) {
            for (CStageProcess* item : stage->items) {
                if (item->process)
                    item->process->resetLinks();
            }
        }
    }
    CAudioProcessBase::resetLinks();
}

// ---- update ----------------------------------------------------------------------------------------

void CAudioProcessStack::update()
{
    if (!layoutChanged() && mStageCountMask == 0)
        return;
    // The order matters: setStageCount builds items from the itemCount and port sets that
    // syncGroupPorts has settled, and the feeds need the final links. Stages are listed in series
    // order, so within one block stage k has run before stage k + 1 reads its output.
    syncGroups();
    mRunList.clear();
    for (CGroup* group : mGroups) {
        syncGroupPorts(group);
        setStageCount(group);
        for (CStage* stage : group->stages) {
            for (CStageProcess* item : stage->items) {
                if (item->process)
                    mRunList.add(item->process);
            }
        }
    }
    mRunList.add(nullptr);
    rebuildFeeds();
}

void CAudioProcessStack::syncGroups()
{
    // One bit per group index in use. Channels of groups 0, 0 and 2 give binary 101, so groups 0
    // and 2 are kept or made and any other is removed.
    uint32_t wanted = 0;
    const CAudioProcessPort* port = mainPort();
    for (int32_t i = 0; i < port->channelCount; ++i)
        wanted |= uint32_t(1) << (uint32_t(port->channels[i].group) % 32);
    // The index stays put after a removal, since the next group has moved into its place.
    for (int32_t i = 0; i < mGroups.count();) {
        if (wanted & (uint32_t(1) << mGroups[i]->groupIndex))
            ++i;
        else
            removeGroup(i);
    }
    // Groups 0 to 30 are served; a channel of group 31 keeps new groups from being made.
    if (wanted & (uint32_t(1) << 31))
        return;
    for (uint32_t g = 0; g < 31; ++g) {
        if (!(wanted & (uint32_t(1) << g)))
            continue;
        bool present = false;
        for (const CGroup* group : mGroups)
            present = present || group->groupIndex == g;
        if (present)
            continue;
        auto* group = new CGroup;
        group->groupIndex = g;
        // New groups go to the end, so mGroups, and with it the run order, follows creation and
        // not group index: if group 2 exists when group 0 appears, group 2 still runs first.
        mGroups.add(group);
    }
}

// Only the last stage's processes are output children, so only they are taken out of the child
// list, and this must happen while they still exist.
void CAudioProcessStack::removeGroup(int32_t index)
{
    CGroup* group = mGroups[index];
    if (!group->stages.isEmpty()) {
        for (CStageProcess* item : group->stages[group->stages.count() - 1]->items) {
            if (item->process) {
                removeChild(item->process);
                item->process->resetLinks();
            }
        }
    }
    delete group;
    mGroups.removeAt(index);
}

void CAudioProcessStack::syncGroupPorts(CGroup* group)
{
    // Mark step: syncGroupPort sets the flag again for every port still present, and the loop
    // after it drops the sets left unmarked.
    for (CPortChannels* set : group->portSets)
        set->used = false;
    for (CAudioProcessPort* port : ports())
        syncGroupPort(group, port);
    for (int32_t s = 0; s < group->portSets.count();) {
        CPortChannels* set = group->portSets[s];
        if (set->used) {
            ++s;
            continue;
        }
        // Its port is gone: so are the first stage's links for it.
        if (!group->stages.isEmpty()) {
            for (CStageProcess* item : group->stages[0]->items) {
                unlinkFirstStage(item, set, s);
                item->links.removeAt(s);
            }
        }
        delete set;
        group->portSets.removeAt(s);
    }
}

// Finds or makes the port's set, compares its keys with the port's present channels in this group,
// and reports each difference through removeChannelKey or addChannelKey. A new set adds a null
// link slot to every first-stage item, which keeps links and portSets the same length.
void CAudioProcessStack::syncGroupPort(CGroup* group, CAudioProcessPort* port)
{
    int32_t s = 0;
    while (s < group->portSets.count() && group->portSets[s]->portId != port->id)
        ++s;
    if (s == group->portSets.count()) {
        auto* fresh = new CPortChannels;
        fresh->portId = port->id;
        group->portSets.add(fresh);
        if (!group->stages.isEmpty()) {
            for (CStageProcess* item : group->stages[0]->items)
                item->links.add(nullptr);
        }
    }
    CPortChannels* set = group->portSets[s];
    set->used = true;
    // Refreshed on every update, because rebuildFeeds reads the channels through this pointer.
    set->port = port;

    // A flag per key, so two channels of the port with the same key and group count once.
    bool wanted[kKeys] = {};
    for (int32_t c = 0; c < port->channelCount; ++c) {
        if (uint32_t(port->channels[c].group) == group->groupIndex)
            wanted[port->channels[c].key] = true;
    }
    // Old keys leave before new ones enter, so the set never holds more than kKeys. Kept keys
    // clear their flag, which leaves only the new keys flagged for the next loop. Keys 0, 2
    // changing to 0, 1, 2 end up stored as 0, 2, 1.
    for (int32_t k = 0; k < set->keyCount;) {
        const int32_t key = set->keys[k];
        if (wanted[key]) {
            wanted[key] = false;  // present already
            ++k;
            continue;
        }
        std::copy(set->keys + k + 1, set->keys + set->keyCount, set->keys + k);
        --set->keyCount;
        removeChannelKey(group, key);
    }
    for (int32_t key = 0; key < kKeys; ++key) {
        if (!wanted[key])
            continue;
        // The key is stored before addChannelKey runs, because a new first-stage item links itself
        // to the sets whose keyCount is above 0, and this set must be among them.
        set->keys[set->keyCount++] = key;
        addChannelKey(group, key);
    }
    if (group->stages.isEmpty())
        return;
    // Catches the items that addChannelKey did not create: a set that got its first key needs a
    // link on each of them, and a set that lost its last key gives the link up. The null test
    // prevents a second link on items made just above.
    for (CStageProcess* item : group->stages[0]->items) {
        if (set->keyCount > 0 && !item->links[s])
            linkFirstStage(item, set, s);
        else if (set->keyCount == 0 && item->links[s])
            unlinkFirstStage(item, set, s);
    }
}

// Leaves the slot null when the item has no process; rebuildFeeds skips null links.
void CAudioProcessStack::linkFirstStage(CStageProcess* item, const CPortChannels* set, int32_t setIndex)
{
    if (item->process)
        item->links[setIndex] = item->process->addPortLink(set->portId, 0);
}

void CAudioProcessStack::unlinkFirstStage(CStageProcess* item, const CPortChannels* set, int32_t setIndex)
{
    if (item->process && item->links[setIndex])
        item->process->removePortLink(set->portId, item->links[setIndex]);
    item->links[setIndex] = nullptr;
}

// ---- items --------------------------------------------------------------------------------------

CAudioProcessStack::CStageProcess* CAudioProcessStack::newStageProcess(const CGroup* group, int32_t stage)
{
    auto* item = new CStageProcess;
    CErrorList::printAndRelease(CAudioProcessDefBase::instantiate(definition(), item->process, *name(), context(),
                                                                  group->groupIndex, stage, bufferPool(), true,
                                                                  false));
    return item;
}

// Called once per key newly found in a port set. With a channel stack, a key on two ports makes
// one item at the first call and only raises its count to 2 at the second. Without one, only the
// call that brings channelTotal to 1 makes an item, which then serves all keys.
void CAudioProcessStack::addChannelKey(CGroup* group, int32_t key)
{
    ++group->channelTotal;
    if (group->keyCounts[key]++ > 0)
        return;
    const bool channelStack = definition()->isChannelStack();
    if (!channelStack && group->channelTotal > 1)
        return;
    const int32_t index = group->itemCount++;
    if (channelStack)
        group->keyToItem[key] = index;
    group->itemKeys[index] = key;
    // In a group without stages last is -1 and the loop does nothing; setStageCount creates the
    // processes later from itemCount.
    const int32_t last = group->stages.count() - 1;
    for (int32_t k = 0; k <= last; ++k) {
        CStageProcess* item = newStageProcess(group, k);
        group->stages[k]->items.add(item);
        if (k == 0) {
            for (int32_t s = 0; s < group->portSets.count(); ++s) {
                item->links.add(nullptr);
                if (group->portSets[s]->keyCount > 0)
                    linkFirstStage(item, group->portSets[s], s);
            }
        } else if (CAudioProcessBase* before = group->stages[k - 1]->items[index]->process; before && item->process) {
            before->addInput(item->process, 0, 0);
        }
        if (k == last && item->process)
            addChild(item->process);
    }
}

// The reverse of addChannelKey: the item goes when its key's last use ends, or without a channel
// stack when the group's last channel does.
void CAudioProcessStack::removeChannelKey(CGroup* group, int32_t key)
{
    --group->channelTotal;
    if (group->keyCounts[key]-- > 1)
        return;
    const bool channelStack = definition()->isChannelStack();
    if (!channelStack && group->channelTotal > 0)
        return;
    const int32_t index = channelStack ? group->keyToItem[key] : 0;
    // Closes the gap in both maps. With items for keys 0, 1, 2, removing key 1 moves key 2 from
    // item 2 to item 1, matching the shift that removeAt makes in every stage.
    for (int32_t j = index + 1; j < group->itemCount; ++j) {
        --group->keyToItem[group->itemKeys[j]];
        group->itemKeys[j - 1] = group->itemKeys[j];
    }
    --group->itemCount;
    const int32_t last = group->stages.count() - 1;
    for (int32_t k = 0; k <= last; ++k) {
        CStage* stage = group->stages[k];
        CStageProcess* item = stage->items[index];
        if (item->process) {
            // Must come before the delete, and only the last stage's process is an output child.
            if (k == last)
                removeChild(item->process);
            item->process->resetLinks();
        }
        delete item;
        stage->items.removeAt(index);
    }
}

// ---- stages ------------------------------------------------------------------------------------------

int32_t CAudioProcessStack::wantedStages(const CGroup* group) const noexcept
{
    // The fallback of one stage also covers a parameter whose layout is not valid yet. A
    // single-group parameter gives its group 0 value to every group, and negative values become 0.
    if (!mStageCountValues || !mStageCountValues->isLayoutValid())
        return 1;
    const int32_t g = mStageCountValues->layout().singleGroup ? 0 : int32_t(group->groupIndex);
    return std::max(roundToInt32(mStageCountValues->value(g, 0)), 0);
}

void CAudioProcessStack::attachOutput(CStage* stage)
{
    for (CStageProcess* item : stage->items) {
        if (item->process)
            addChild(item->process);
    }
}

void CAudioProcessStack::detachOutput(CStage* stage)
{
    for (CStageProcess* item : stage->items) {
        if (item->process)
            removeChild(item->process);
    }
}

// Going from 1 to 3 stages detaches stage 0, chains stages 1 and 2 behind it and attaches stage 2.
// Going from 3 to 1 unchains stage 1 from stage 0, deletes stages 2 and 1 and attaches stage 0.
void CAudioProcessStack::setStageCount(CGroup* group)
{
    const int32_t wanted = wantedStages(group);
    const int32_t current = group->stages.count();
    if (wanted == current)
        return;
    // The old last stage stops being the output first, while its processes are certain to exist.
    if (current > 0)
        detachOutput(group->stages[current - 1]);

    if (wanted > current) {
        for (int32_t k = current; k < wanted; ++k) {
            auto* stage = new CStage;
            group->stages.add(stage);
            for (int32_t i = 0; i < group->itemCount; ++i) {
                CStageProcess* item = newStageProcess(group, k);
                stage->items.add(item);
                if (k == 0) {
                    for (int32_t s = 0; s < group->portSets.count(); ++s)
                        item->links.add(nullptr);
                } else if (CAudioProcessBase* before = group->stages[k - 1]->items[i]->process;
                           before && item->process) {
                    before->addInput(item->process, 0, 0);
                }
            }
        }
    } else {
        // The kept stage lets go of the first cut stage before that one is deleted. With wanted at
        // 0 there is no kept stage.
        if (wanted > 0) {
            CStage* kept = group->stages[wanted - 1];
            CStage* cut = group->stages[wanted];
            for (int32_t i = 0; i < kept->items.count(); ++i) {
                if (kept->items[i]->process && cut->items[i]->process)
                    kept->items[i]->process->removeInput(cut->items[i]->process, 0, 0);
            }
        }
        for (int32_t k = current - 1; k >= wanted; --k) {
            delete group->stages[k];
            group->stages.removeAt(k);
        }
    }

    // Items and port sets remain recorded at 0 stages, so a later higher count can rebuild the
    // chain without a layout change.
    if (wanted == 0)
        return;
    // Stage 0 is new here and its link slots are still null, so each set that has keys is linked
    // now.
    if (current == 0) {
        for (int32_t s = 0; s < group->portSets.count(); ++s) {
            if (group->portSets[s]->keyCount == 0)
                continue;
            for (CStageProcess* item : group->stages[0]->items)
                linkFirstStage(item, group->portSets[s], s);
        }
    }
    attachOutput(group->stages[wanted - 1]);
}

// ---- feeds and the block --------------------------------------------------------------------------

void CAudioProcessStack::rebuildFeeds()
{
    mFeeds.clear();
    const bool channelStack = definition()->isChannelStack();
    for (const CGroup* group : mGroups) {
        if (group->stages.isEmpty() || group->itemCount == 0)
            continue;
        const CArray<CStageProcess*>& items = group->stages[0]->items;
        for (int32_t s = 0; s < group->portSets.count(); ++s) {
            const CPortChannels* set = group->portSets[s];
            if (set->keyCount == 0)
                continue;
            const CAudioProcessPort* port = set->port;
            CAudioProcessChannel records[kKeys];
            CAudioProcessChannel* const* channels[kKeys] = {};
            int32_t count = 0;
            for (int32_t k = 0; k < set->keyCount; ++k) {
                for (int32_t c = 0; c < port->channelCount; ++c) {
                    const CAudioProcessChannel& channel = port->channels[c];
                    if (channel.key != set->keys[k] || uint32_t(channel.group) != group->groupIndex)
                        continue;
                    records[count].key = channel.key;
                    records[count].group = channel.group;
                    records[count].latency = inputLatency();
                    // Keeps the address of the port's channel pointer, not the channel, so process
                    // reads whatever channel the port points to in that block.
                    channels[count] = &port->channelPointers[c];
                    ++count;
                    break;
                }
            }
            // The single item takes all channels of the set through one link, so a port with keys
            // 0 and 1 yields two feeds with the same link.
            if (!channelStack) {
                CAudioProcessLink* link = items[0]->links[s];
                if (!link)
                    continue;
                link->setChannelLayout(records, count, inputSampleRate());
                for (int32_t i = 0; i < count; ++i)
                    mFeeds.add(CFeed{link, channels[i]});
                continue;
            }
            // Each key goes to its own item as a one-channel layout: keys 0 and 1 yield two feeds
            // with different links.
            for (int32_t i = 0; i < count; ++i) {
                CAudioProcessLink* link = items[group->keyToItem[records[i].key]]->links[s];
                if (!link)
                    continue;
                link->setChannelLayout(&records[i], 1, inputSampleRate());
                mFeeds.add(CFeed{link, channels[i]});
            }
        }
    }
    mFeeds.add(CFeed{});
}

void CAudioProcessStack::process()
{
    prepareBlock();
    const int32_t length = blockLength();
    for (const CFeed* feed = feeds(); feed->link; ++feed) {
        const CAudioProcessChannel* channel = *feed->channel;
        // The link shares the input buffer instead of copying it. The reference is taken before
        // releaseBlockBuffers, so the buffer is still held when the stages run.
        CAudioBufferPool::addRef(channel->buffer);
        feed->link->keyTable[channel->key]->buffer = channel->buffer;
        feed->link->blockLength = length;
    }
    releaseBlockBuffers();
    for (CAudioProcessBase* const* process = runList(); *process; ++process)
        (*process)->process();
}

} // namespace zek
