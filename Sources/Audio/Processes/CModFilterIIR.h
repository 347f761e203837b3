#pragma once
// "audio:modFilterIIR": a terminal whose modules run one channel through a chain of
// recursive sections (first order, biquads) that a filter generator designs from the
// module's parameter values.
//
// Markup of the definition (CModFilterIIRDef):
//   "gen-array"       path of the CAudioFilterGenArray the generators come from
//   param-alloc 0     the filter index: the array item, rounded half away from zero
//                     (0 while its storage is not set up)
//   other param-allocs  design values, handed to the generator under their
//                     "param-name" ("freq", "gain", "bw", ...); "count", "index" and
//                     "points" are not design values
//
// The module (CModFilterIIRModule) keeps a snapshot of the design values and designs
// only when the index or a value really changed:
//   set-up changed (new module, layout, rate)   the chain is emptied and rebuilt
//   index changed                               the chain is emptied and rebuilt: every
//                                               stage starts from rest
//   values changed                              running stages glide to the new
//                                               coefficients (CIIRStage.h)
//   nothing changed                             nothing happens
// Design values are read only when every one of them is set up; until then the chain
// keeps what it has. An index without a generator, a generator yielding an FIR kernel,
// a design that must not run (CIIRStage.h: one console line) and a missing generator
// array (one console line at init) leave the chain empty: the input passes through,
// shared. The module adds no latency.
//
// Only the first channel is filtered (the product runs one module per channel); in a
// terminal with "is-terminal-whole" the other channels pass through unfiltered, so every
// output record holds a buffer.
//
// The terminal (CModFilterIIR) runs its modules together. Its channels' modules run side
// by side as lanes (CIIRStage.h: runIIRLanes, bit for bit what each module's own chain
// gives). A copy in a stack whose only output goes to the next stage of the same stack
// (the next band of an equaliser) leaves its sections to that stage: its modules pass
// their inputs on unfiltered, and the next stage runs these sections before its own, per
// channel, in the same pass. The stack's output is that of the stages run one by one;
// only the signal between two such stages is the unfiltered one. The stage that runs
// them is the last of the run, or the first that cross-fades or serves every channel
// with one module (it runs the left sections first, on its input, then its modules as
// usual), or one whose sections would not fit into one lane. Updates of every stage
// still come before its sections run, as they do stage by stage.
//
// Threads: as every module (CAudioModule.h): init, updateParams, reset and process on
// the audio thread, bindParams where the terminal builds its modules.
// Allocation: init's first run builds the name map and slot list (pool allocator);
// designs take pool blocks for their sections; states, coefficient and output buffers
// come from the graph's buffer pool. Steady blocks allocate nothing from the system.

#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Processes/CAudioModule.h"
#include "Audio/Processes/CIIRStage.h"
#include "Core/CArray.h"

#include <cstdint>

namespace zek {

class CAudioFilterGenArray;
class CAudioParamStorage;

class CModFilterIIRModule : public CAudioModule
{
public:
    static constexpr int32_t kParamSlotCount = 1;

    CModFilterIIRModule() noexcept = default;
    // Destroys the design and releases the stage states.
    ~CModFilterIIRModule() override = default;

    // First call: resolves "gen-array" and binds the design values; every call: the
    // chain is emptied and the next update designs afresh.
    void init() noexcept override;
    // Restarts every stage from its init op with the current coefficients.
    void reset() noexcept override;
    // After a set-up change empties the chain; then checks the parameters.
    void updateParams() noexcept override;
    // Output 0: input channel 0 through every stage, or the input itself.
    void process() noexcept override;
    // Output 0 (one reference of buffer, which the module takes over); the other outputs
    // share their inputs, as process leaves them.
    void setOutput(double* buffer) noexcept;
    // The buffer of the input channel the module filters.
    double* inputBuffer() const noexcept { return (*inputs[0])->buffer; }
    // Slot 0 to the declaration with index 0.
    void bindParams() override;

    // What tests look at.
    const CIIRStageChain& chain() const noexcept { return mChain; }
    int32_t currentIndex() const noexcept { return mCurrentIndex; }
    int32_t designValueCount() const noexcept { return mValueSlots.count(); }

private:
    // Reads the index and the design values and redesigns when they changed.
    void checkParams() noexcept;
    void redesign() noexcept;
    // One console line, followed by " // " and the terminal's full name when it has one.
    void printLine(const CString& text) const;

    CAudioModuleParamSlot mIndexSlot;
    bool mInitPending = true;
    CAudioFilterGenParams::NameMap mNames;
    CAudioFilterGenArray* mGenArray = nullptr;
    // One per design value, in position order.
    CArray<const CAudioParamStorage*> mValueSlots;
    // The changed flag every design value's slot shares.
    uint8_t mValuesChanged = 0;
    bool mFullRebuild = true;
    int32_t mCurrentIndex = 0;
    const CAudioFilterGen* mGen = nullptr;
    // The design values last designed with, in position order.
    CArray<double> mSnapshot;
    CIIRStageChain mChain;
};

class CModFilterIIR : public CAudioProcessTerminal<CModFilterIIRModule>
{
public:
    // Base reset; sections left by the stage before are dropped with the block.
    void reset() override;

    // What tests look at: whether the last block left this stage's sections to the next.
    bool leftSectionsToNext() const noexcept { return mLeftToNext; }

protected:
    void runModules(int32_t length) noexcept override;

private:
    // The instance's DCDAW context, which every module of the terminal uses.
    CDCDAWContext* dcdawContext() const noexcept;
    // The next stage of this copy's stack when it takes this stage's output alone, or null.
    CModFilterIIR* nextStage() const noexcept;
    // True when every module of the run list filters one channel and no cross-fade runs.
    bool runsLanes() const noexcept;
    // Per module, the left sections of its channel followed by its own, into lanes
    // (CAudioProcessPort::kMaxChannels of them); false when some lane has no room for
    // them, or there are more modules.
    bool gatherLanes(CIIRLane* lanes, int32_t& laneCount) const noexcept;
    // The left sections of that channel appended to the lane; false when it has no room.
    bool appendLeft(CIIRLane& lane, int32_t channel) const noexcept;
    // Runs the left sections over the input port's channels, in place of their buffers.
    void runLeftOnInputs(int32_t length) noexcept;

    // The stages before this one whose sections this one runs, in order.
    const CModFilterIIR* mLeft[dcdaw::kMaxSteadySections] = {};
    int32_t mLeftCount = 0;
    bool mLeftToNext = false;
};

class CModFilterIIRDef : public CAudioProcessDefBase
{
public:
    static CObject* create();

    CAudioProcessBase* createProcess() override;
};

} // namespace zek
