#pragma once
// CIIRStage and CIIRStageChain: the running sections of one IIR filter module's channel.
// A design (CAudioFilterGen.h) comes in as sections, each with the DCDAW op set that runs
// it (CDCDAWFilterWorkspace.h); a stage holds one section's state buffer and a copy of
// the op set it was built with. Every op runs through the context's runner
// (DCDAWOpRunner.h) on pooled buffers of the module's audio buffer pool.
//
// Redesign keeps a running chain's memory where it can:
//   section i, stage i with the same op set   update op: the stage glides to the new
//                                             coefficients (15 or 25 ms transition)
//   section i, stage i with another op set    the stage is rebuilt: a fresh state of the
//                                             section's size, its init op
//   section i, no stage i yet                 a new stage, its init op
//   stages past the section count             released
// so a state is only ever handed to the ops it was laid out for, and no stage outlives
// its section. A design that the chain must not run empties it, so the module's input
// passes through:
//   - a section without ops (an FIR kernel: not for this module);
//   - a section whose coefficients are not all finite, or whose poles are not strictly
//     inside the unit circle (first order: |a1| < 1; biquad: |a2| < 1 and
//     |a1| < 1 + a2); such a section's output would grow without bound, or never settle.
// clear (a changed index or set-up) drops every stage, so the next design starts fresh.
//
// Threads: the audio thread that runs the module; no lock.
// Allocation: pool buffers (state buffers, a temporary coefficient buffer per op call,
// an output buffer per block, one per stage while some stage glides) and, in redesign,
// the generator's sections; the system allocator only while the pools warm up.

#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CDCDAWFilterWorkspace.h"
#include "Audio/Filters/DCDAWFilterKernels.h"
#include "Core/CArray.h"

#include <cstdint>

namespace zek {

class CAudioBufferPool;
class CDCDAWContext;

// One running section: its state and the op set it was built with.
struct CIIRStage
{
    // A pool buffer of ops.stateSize bytes, or null.
    double* state = nullptr;
    CDCDAWFilterOps ops = {};
};

// One channel's sections gathered for one pass: the stages of one chain, or of several
// chains run one after the other (the bands of a stack), in order.
struct CIIRLane
{
    const CIIRStage* stages[dcdaw::kMaxSteadySections] = {};
    int stageCount = 0;
    // A pool buffer of the block's samples; the caller keeps its reference.
    double* input = nullptr;
    // Set by runIIRLanes: a new buffer, or input with one more reference when every
    // stage passes its input through; the caller holds that one reference.
    double* output = nullptr;
};

// Runs every lane's stages over count samples of its input, giving the samples of the
// stages' process ops run one after the other, bit for bit. Lanes with the same process
// ops in the same order run side by side, up to dcdaw::kMaxFusedLanes at a time, in one
// fused pass when every state is steady (dcdaw::runSteady: sections passing their input
// through cost no pass); the others, and every lane while the steady path is off, run
// stage by stage through the context's runner.
void runIIRLanes(CDCDAWContext* context, CAudioBufferPool& pool, CIIRLane* lanes, int laneCount,
                 uint32_t count) noexcept;

// The steady path of runIIRLanes and everything built on it, on by default. Off, every
// section runs through its own op in turn: the reference that tests and the benchmark
// compare with. Process-wide; set it only while no block runs.
void setIIRSteadyPathEnabled(bool enabled) noexcept;
bool isIIRSteadyPathEnabled() noexcept;

class CIIRStageChain
{
public:
    // What a redesign left running.
    enum class Outcome
    {
        Running,     // one stage per section (none for a design without sections)
        FIRKernel,   // a section without ops: the chain is empty
        Unsound,     // a section that must not run: the chain is empty
    };

    CIIRStageChain() noexcept = default;
    CIIRStageChain(const CIIRStageChain&) = delete;
    CIIRStageChain& operator=(const CIIRStageChain&) = delete;
    // Releases the states; the design is destroyed with the chain.
    ~CIIRStageChain();

    // Destroys the design and releases every stage: the chain passes its input through.
    void clear() noexcept;

    // Designs anew with gen at rate and brings the stages to the new sections as the file
    // comment says. unsoundSection (when given) is set to the index of the first section
    // that must not run, or -1.
    Outcome redesign(const CAudioFilterGen& gen, const CAudioFilterGenParams& params, CDCDAWContext* context,
                     CAudioBufferPool& pool, double rate, int32_t* unsoundSection = nullptr) noexcept;

    // Restarts every stage from its init op with the current coefficients (a state
    // buffer missing or too small for its op set is replaced first).
    void reset(CDCDAWContext* context, CAudioBufferPool& pool, double rate) noexcept;

    // Filters count samples of input (a pool buffer) through every stage in order and
    // returns the output, a buffer that the caller holds one reference to: a new one, or
    // input itself with one more reference when there are no stages or every stage
    // passes its input through (runIIRLanes).
    double* process(CDCDAWContext* context, CAudioBufferPool& pool, double* input, uint32_t count) noexcept;
    // Appends the stages to a lane; false (the lane as it was) when it has no room.
    bool appendTo(CIIRLane& lane) const noexcept;

    int stageCount() const noexcept { return mStages.count(); }
    const CIIRStage& stage(int index) const noexcept { return mStages[index]; }
    const CAudioFilterDesign& design() const noexcept { return mDesign; }

    // True when the section's coefficients are all finite and its poles lie strictly
    // inside the unit circle (one or two denominator coefficients; any other count is
    // not a section the ops run).
    static bool isSound(const CAudioFilterSection& section) noexcept;

private:
    // Releases the states of the stages from index on and shortens the list to index.
    void releaseStagesFrom(int index) noexcept;

    CArray<CIIRStage> mStages;
    // The sections the stages run, kept while they live.
    CAudioFilterDesign mDesign;
};

} // namespace zek
