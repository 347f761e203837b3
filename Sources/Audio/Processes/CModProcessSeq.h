#pragma once
// CModProcessSeq: a process holding an ordered list of sub-processes (stages), each made
// from a definition and wired in series between the sequence's input and its output:
//   input port 0 -> stage 0 -> stage 1 -> ... -> last stage = the output child.
// Without stages the sequence forwards its input unchanged to what it feeds. The
// sequence is not a leaf: what it feeds is fed by its last stage.
//
// Stages are named "<sequence's full name>.<stage name>", with a running number appended
// when numbering is on (the number grows with every stage made and is never reset).
// A stage added runs fresh from its first block. A stage removed is detached and kept
// aside (parked, with its parameters bound and its filters built); a stage inserted
// later from the same definition and element takes the one parked last back, reset,
// under its old name, instead of making a new one: a chain that shrinks and grows again
// makes nothing, binds no parameter and takes no lock. Parked stages die with the
// sequence.
//
// Each block: prepareBlock (which runs update when the inputs or parameters changed, and
// there a subclass may change the chain), releaseBlockBuffers, then every stage in order.
//
// Threads: insertStage and removeStage where the graph is built or rewired: the audio
// thread, inside a block's update; process, reset and resetLinks on the audio thread.
// No lock of its own; a stage's instantiation binds its parameters under the collector's
// mutex.
// Allocation: a stage's instantiation allocates (its process, parameters and links, the
// record from the pool allocator); taking a parked stage back allocates only its links
// (from the pool allocator); blocks without a chain change allocate nothing here.

#include "Audio/CAudioProcessBase.h"
#include "Core/CArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace zek {

class CModProcessSeq : public CAudioProcessBase
{
public:
    // One stage: its full name (the stage keeps a pointer to it) and its process.
    struct CStageRecord : CZekMemAllocator
    {
        CString name;
        CAudioProcessBase* process = nullptr;  // owned
        CAudioProcessDefBase* definition = nullptr;
        int32_t stackIndex = -1;
    };

    // Not a leaf, no stages, numbering off.
    CModProcessSeq();
    // Destroys every stage, last first, then the parked ones (the owner detaches the
    // sequence first).
    ~CModProcessSeq() override;

    // The base's reset, then every stage's.
    void reset() override;
    void reserveCrossFadeModules() override;
    // prepareBlock, releaseBlockBuffers, then every stage in order.
    void process() override;
    // Every stage's resetLinks, then the base's.
    void resetLinks() override;

    // Makes a stage of definition at position (0 .. stage count) under the sequence's
    // context, group and buffer pool, element stackIndex (-1: the sequence's own), and
    // wires it in between its neighbours (or the sequence's input and output). The stage
    // parked last of that definition and element is taken back (reset, stageName
    // unused) instead when there is one. When the instantiation fails, its error is
    // printed, nothing is added or rewired, and the result is false.
    bool insertStage(int32_t position, const CString& stageName, CAudioProcessDefBase* definition,
                     int32_t stackIndex);
    // Unwires the stage at position, joins its neighbours and parks it.
    void removeStage(int32_t position);

    int32_t stageCount() const noexcept { return mStages.count(); }
    int32_t parkedCount() const noexcept { return mParked.count(); }
    const CStageRecord& stage(int32_t position) const noexcept { return *mStages[position]; }
    bool isNumbering() const noexcept { return mNumbering; }
    uint32_t nextNumber() const noexcept { return mNextNumber; }

protected:
    void setNumbering(bool on) noexcept { mNumbering = on; }
    // Room for n records without growing (never below the present count).
    void setStageCapacity(int32_t n);

private:
    // Destroys the record's process and the record, and closes its gap.
    void eraseStageRecord(int32_t position);
    // eraseStageRecord for every record from the last down to position downTo.
    void destroyStages(int32_t downTo);
    CAudioProcessBase* stageProcess(int32_t position) const noexcept { return mStages[position]->process; }

    // The parked stage last parked of a definition and element, taken off the list; null
    // when none.
    CStageRecord* takeParked(const CAudioProcessDefBase* definition, int32_t stackIndex) noexcept;

    CArray<CStageRecord*> mStages;  // owned
    CArray<CStageRecord*> mParked;  // owned, in parking order
    bool mNumbering = false;
    uint32_t mNextNumber = 0;
};

} // namespace zek
