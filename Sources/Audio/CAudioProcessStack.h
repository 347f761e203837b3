#pragma once
// CAudioProcessStack: a definition with "is-stacked" run as a chain of copies per
// parameter group. For every group on the main input port (groups 0 to 30) the stack
// keeps stages in series, stage k of the group instantiated from the same definition
// with the group as group index and k as element base; the number of stages is the
// value of the "stack-param" parameter for the group (1 without one; 0 removes every
// stage, so the group's channels reach nothing while another group keeps a stage). A
// stage holds one process for the group's channels, or with "is-channel-stack" one per
// channel key. The stack computes nothing: it feeds the first stage from its own input
// ports (every port whose channels belong to the group, through a link on the stage
// process's port of the same id), chains the stages through port 0, and makes the last
// stage's processes its output children.
//
// Threads: init where the graph is instantiated; update (which instantiates and
// destroys stage processes), process, reset on the audio thread that runs the graph.
// No lock.
// Allocation: group and stage records and their processes from the pool allocator when
// the layout or the stage count changes; steady blocks allocate nothing.

#include "Audio/CAudioProcessBase.h"
#include "Core/CArray.h"

#include <cstdint>

namespace zek {

class CAudioParamStorage;

class CAudioProcessStack : public CAudioProcessBase
{
public:
    static constexpr int32_t kKeys = CAudioProcessPort::kMaxChannels;

    // The keys of one input port that belong to a group.
    struct CPortChannels : CZekMemAllocator
    {
        uint32_t portId = 0;
        CAudioProcessPort* port = nullptr;
        int32_t keys[kKeys] = {};
        int32_t keyCount = 0;
        bool used = false;
    };

    // One copy of the process in a stage, with (first stage only) its link for each of
    // the group's port channel sets, null where the set has no channel.
    struct CStageProcess : CZekMemAllocator
    {
        ~CStageProcess();
        CArray<CAudioProcessLink*> links;
        CAudioProcessBase* process = nullptr;  // owned
    };

    struct CStage : CZekMemAllocator
    {
        ~CStage();
        CArray<CStageProcess*> items;  // owned, one per item of the group
    };

    struct CGroup : CZekMemAllocator
    {
        ~CGroup();
        uint32_t groupIndex = 0;
        CArray<CPortChannels*> portSets;  // owned
        int32_t keyToItem[kKeys] = {};
        int32_t channelTotal = 0;
        int32_t keyCounts[kKeys] = {};
        int32_t itemKeys[kKeys] = {};
        int32_t itemCount = 0;
        CArray<CStage*> stages;  // owned, in series order
    };

    // A first-stage link fed every block from one channel of the stack's input ports.
    struct CFeed
    {
        CAudioProcessLink* link = nullptr;
        CAudioProcessChannel* const* channel = nullptr;
    };

    CAudioProcessStack();
    // Destroys the groups (last first) with their stages and processes.
    ~CAudioProcessStack() override;

    // Binds "stack-param" (resolved against the full name) for the process's own group
    // and element, when the definition names one. Always succeeds.
    [[nodiscard]] CErrorList* init() override;
    // Base reset, then every stage process in run order.
    void reset() override;
    void reserveCrossFadeModules() override;
    // After a layout change or a stage-count change: the groups, their port channels,
    // items and stages follow the input; the run list and the feeds are rebuilt.
    void update() override;
    void process() override;
    // Every stage process's links, then the stack's own.
    void resetLinks() override;

    const CArray<CGroup*>& groups() const noexcept { return mGroups; }
    // Null-terminated.
    CAudioProcessBase* const* runList() const noexcept { return mRunList.data(); }
    // Terminated by a null link.
    const CFeed* feeds() const noexcept { return mFeeds.data(); }

private:
    void syncGroups();
    void syncGroupPorts(CGroup* group);
    void syncGroupPort(CGroup* group, CAudioProcessPort* port);
    void addChannelKey(CGroup* group, int32_t key);
    void removeChannelKey(CGroup* group, int32_t key);
    void setStageCount(CGroup* group);
    void rebuildFeeds();
    // The stage count the parameter asks of the group.
    int32_t wantedStages(const CGroup* group) const noexcept;
    // A new copy for stage `stage` of the group (an instantiation error is printed).
    CStageProcess* newStageProcess(const CGroup* group, int32_t stage);
    // Stage 0's link for port set `set` into the process, or the removal of that link.
    void linkFirstStage(CStageProcess* item, const CPortChannels* set, int32_t setIndex);
    void unlinkFirstStage(CStageProcess* item, const CPortChannels* set, int32_t setIndex);
    // Removes the group (its last stage's processes stop being output children).
    void removeGroup(int32_t index);
    // The stage process becomes an output child, or stops being one.
    void attachOutput(CStage* stage);
    void detachOutput(CStage* stage);

    const CAudioParamStorage* mStageCountValues = nullptr;
    uint32_t mStageCountMask = 0;
    CArray<CGroup*> mGroups;            // owned
    CArray<CAudioProcessBase*> mRunList;  // null-terminated
    CArray<CFeed> mFeeds;               // terminated by a null link
};

} // namespace zek
