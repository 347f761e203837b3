// The running sections of an IIR filter module.

#include "Audio/Processes/CIIRStage.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/Filters/DCDAWFilterKernels.h"
#include "Audio/Filters/DCDAWOpRunner.h"
#include "Audio/Processes/ModuleSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zek {

namespace {

// A section's coefficients as its init and update ops read them: the section's own
// pooled block when it has one, otherwise a temporary pool buffer of b then a, given
// back when this goes.
class CSectionCoefficients
{
public:
    CSectionCoefficients(const CAudioFilterSection& section, CAudioBufferPool& pool) noexcept
    {
        // A section's own block is only borrowed: mTemporary stays false, so the destructor leaves
        // it alone.
        if (section.moduleCoefficients) {
            mData = section.moduleCoefficients;
            mCount = section.moduleCoefficientCount;
            return;
        }
        // Three b and two a coefficients make 5 doubles, b in 0 .. 2 and a in 3 .. 4.
        mCount = section.b.count() + section.a.count();
        mData = pool.alloc(size_t(mCount) * sizeof(double));
        mTemporary = true;
        std::copy(section.b.begin(), section.b.end(), mData);
        std::copy(section.a.begin(), section.a.end(), mData + section.b.count());
    }
    ~CSectionCoefficients()
    {
        if (mTemporary)
            releaseSampleBuffer(mData);
    }
    // A copy would release the same temporary buffer a second time.
    CSectionCoefficients(const CSectionCoefficients&) = delete;
    CSectionCoefficients& operator=(const CSectionCoefficients&) = delete;

    double* data() const noexcept { return mData; }
    int32_t count() const noexcept { return mCount; }

private:
    double* mData = nullptr;
    int32_t mCount = 0;
    bool mTemporary = false;
};

// The test for whether a live state may go on under a new design. The size counts as well as the
// three ops, because the update op works in the buffer allocated for the old set.
bool sameOps(const CDCDAWFilterOps& a, const CDCDAWFilterOps& b) noexcept
{
    return a.init == b.init && a.update == b.update && a.process == b.process && a.stateSize == b.stateSize;
}

// Gives the stage a fresh state for ops and runs their init op on it.
void buildStage(CIIRStage& stage, const CDCDAWFilterOps& ops, const CSectionCoefficients& coefficients,
                CDCDAWContext* context, CAudioBufferPool& pool, double rate) noexcept
{
    releaseSampleBuffer(stage.state);
    stage.state = pool.alloc(ops.stateSize);
    stage.ops = ops;
    dcdaw::runFilterOp(context, ops.init, coefficients.count(), stage.state, coefficients.data(), rate);
}

// Relaxed order is enough for this flag, as no other data is published through it.
std::atomic<bool> gSteadyPathEnabled{true};

// Every stage through its own process op, one after the other, each into a new buffer.
// stageAt(k) gives stage k.
template <class StageAt>
double* runInTurn(CDCDAWContext* context, CAudioBufferPool& pool, StageAt stageAt, int stageCount, double* input,
                  uint32_t count) noexcept
{
    // The extra reference lets the caller release the result in the same way whether or not a
    // stage ran.
    if (stageCount == 0)
        return shareSampleBuffer(input);
    double* previous = input;
    for (int k = 0; k < stageCount; ++k) {
        const CIIRStage& stage = stageAt(k);
        double* output = pool.alloc(size_t(count) * sizeof(double));
        dcdaw::runBlockOp(context, stage.ops.process, int32_t(count), output, stage.state, previous);
        // Each intermediate buffer goes back once the next stage has read it, so three stages hold
        // at most two buffers at a time. The input is spared because its reference belongs to the
        // caller.
        if (previous != input)
            releaseSampleBuffer(previous);
        previous = output;
    }
    return previous;
}

double* runStagesInTurn(CDCDAWContext* context, CAudioBufferPool& pool, const CIIRStage* stages, int stageCount,
                        double* input, uint32_t count) noexcept
{
    return runInTurn(context, pool, [stages](int k) -> const CIIRStage& { return stages[k]; }, stageCount, input,
                     count);
}

// Only the process ops are compared, as a block runs no others; lanes whose init or update ops
// differ can still share a pass.
bool sameProcessOps(const CIIRLane& a, const CIIRLane& b) noexcept
{
    if (a.stageCount != b.stageCount)
        return false;
    for (int k = 0; k < a.stageCount; ++k) {
        if (a.stages[k]->ops.process != b.stages[k]->ops.process)
            return false;
    }
    return true;
}

// Lanes with the same process ops, side by side.
void runLaneGroup(CDCDAWContext* context, CAudioBufferPool& pool, CIIRLane* const* group, int laneCount,
                  uint32_t count) noexcept
{
    const int stageCount = group[0]->stageCount;
    const CDCDAWOp* ops[dcdaw::kMaxSteadySections];
    double* states[dcdaw::kMaxSteadySections * dcdaw::kMaxFusedLanes];
    for (int k = 0; k < stageCount; ++k) {
        ops[k] = group[0]->stages[k]->ops.process;
        // States lie stage by stage with the actual lane count as stride: with 2 lanes, stage 1 of
        // lane 1 is at 1 * 2 + 1 = 3.
        for (int j = 0; j < laneCount; ++j)
            states[k * laneCount + j] = group[j]->stages[k]->state;
    }
    const dcdaw::SteadyChain kind = isIIRSteadyPathEnabled()
                                        ? dcdaw::steadyChainKind(ops, states, stageCount, laneCount)
                                        : dcdaw::SteadyChain::NotSteady;
    // The answer holds for the whole group, so one lane that is not steady sends all of its group
    // through the ops in turn.
    if (kind == dcdaw::SteadyChain::NotSteady) {
        for (int j = 0; j < laneCount; ++j) {
            const CIIRLane& lane = *group[j];
            group[j]->output = runInTurn(
                context, pool, [&lane](int k) -> const CIIRStage& { return *lane.stages[k]; }, lane.stageCount,
                lane.input, count);
        }
        return;
    }
    const double* in[dcdaw::kMaxFusedLanes];
    double* out[dcdaw::kMaxFusedLanes];
    for (int j = 0; j < laneCount; ++j) {
        in[j] = group[j]->input;
        // Only a chain that really filters gets new buffers. A null entry marks a group whose
        // stages pass the signal through, and each of its lanes then shares its input below.
        out[j] = kind == dcdaw::SteadyChain::Filters ? pool.alloc(size_t(count) * sizeof(double)) : nullptr;
    }
    dcdaw::runSteady(ops, states, stageCount, laneCount, out, in, int32_t(count));
    for (int j = 0; j < laneCount; ++j)
        group[j]->output = out[j] ? out[j] : shareSampleBuffer(group[j]->input);
}

} // namespace

void setIIRSteadyPathEnabled(bool enabled) noexcept
{
    gSteadyPathEnabled.store(enabled, std::memory_order_relaxed);
}

bool isIIRSteadyPathEnabled() noexcept
{
    return gSteadyPathEnabled.load(std::memory_order_relaxed);
}

void runIIRLanes(CDCDAWContext* context, CAudioBufferPool& pool, CIIRLane* lanes, int laneCount,
                 uint32_t count) noexcept
{
    // A non-null output marks a lane as done in the loop below, so values left from an earlier
    // pass have to go first.
    for (int j = 0; j < laneCount; ++j)
        lanes[j].output = nullptr;
    // Each lane not yet run leads a group of the later lanes that share its ops.
    for (int j = 0; j < laneCount; ++j) {
        if (lanes[j].output)
            continue;
        CIIRLane* group[dcdaw::kMaxFusedLanes] = {&lanes[j]};
        int size = 1;
        // With ops A, B, A, lane 0 takes lane 2 into its group and lane 1 then runs alone. Lanes
        // beyond the size limit stay unmarked and lead or join a later group.
        for (int other = j + 1; other < laneCount && size < dcdaw::kMaxFusedLanes; ++other) {
            if (!lanes[other].output && sameProcessOps(lanes[j], lanes[other]))
                group[size++] = &lanes[other];
        }
        runLaneGroup(context, pool, group, size, count);
    }
}

CIIRStageChain::~CIIRStageChain()
{
    releaseStagesFrom(0);
}

void CIIRStageChain::clear() noexcept
{
    mDesign.clear();
    releaseStagesFrom(0);
}

void CIIRStageChain::releaseStagesFrom(int index) noexcept
{
    for (int i = index; i < mStages.count(); ++i)
        releaseSampleBuffer(mStages[i].state);
    // Guarded so that an index at or past the end changes nothing and cannot lengthen the list.
    if (index < mStages.count())
        mStages.setCount(index);
}

bool CIIRStageChain::isSound(const CAudioFilterSection& section) noexcept
{
    // The numerator needs its own check: the pole tests below never look at b, yet one infinite or
    // NaN value there would spoil the output.
    for (double value : section.b)
        if (!std::isfinite(value))
            return false;
    for (double value : section.a)
        if (!std::isfinite(value))
            return false;
    switch (section.a.count()) {
    case 1:
        // s += k (x - s) has its pole at -a1.
        return std::fabs(section.a[0]) < 1.0;
    case 2: {
        // The stability triangle of 1 + a1 z^-1 + a2 z^-2.
        const double a1 = section.a[0];
        const double a2 = section.a[1];
        // a1 = -1.8 with a2 = 0.81 passes, as 1.8 < 1.81 (a double pole at 0.9). With a2 = 0.8 it
        // fails, as 1.8 is not below 1.8 and one pole sits at 1.
        return std::fabs(a2) < 1.0 && std::fabs(a1) < 1.0 + a2;
    }
    default:
        return false;
    }
}

CIIRStageChain::Outcome CIIRStageChain::redesign(const CAudioFilterGen& gen, const CAudioFilterGenParams& params,
                                                 CDCDAWContext* context, CAudioBufferPool& pool, double rate,
                                                 int32_t* unsoundSection) noexcept
{
    if (unsoundSection)
        *unsoundSection = -1;
    // Only the design is dropped here. The stages keep their states, which the update ops below
    // need in order to glide.
    mDesign.clear();
    gen.generate(mDesign, params, context, rate);

    const int sectionCount = mDesign.sections.count();
    // Both checks cover all sections before any stage is touched, so a rejected design never
    // leaves the chain half changed. A section without ops decides the outcome even when an
    // earlier section is unsound.
    for (int i = 0; i < sectionCount; ++i) {
        if (!mDesign.sections[i]->ops) {
            clear();
            return Outcome::FIRKernel;
        }
    }
    for (int i = 0; i < sectionCount; ++i) {
        if (!isSound(*mDesign.sections[i])) {
            // The index is stored before clear, which destroys the sections it refers to.
            if (unsoundSection)
                *unsoundSection = i;
            clear();
            return Outcome::Unsound;
        }
    }

    for (int i = 0; i < sectionCount; ++i) {
        const CAudioFilterSection& section = *mDesign.sections[i];
        const CSectionCoefficients coefficients(section, pool);
        // With one stage and three sections, section 0 finds its stage while sections 1 and 2 each
        // append one. The list grows by one per step, so i never passes its end.
        if (i == mStages.count()) {
            CIIRStage& stage = mStages.add(CIIRStage());
            buildStage(stage, *section.ops, coefficients, context, pool, rate);
        } else if (!sameOps(mStages[i].ops, *section.ops)) {
            // Another op set lays its state out otherwise: start this stage afresh.
            buildStage(mStages[i], *section.ops, coefficients, context, pool, rate);
        } else {
            dcdaw::runFilterOp(context, mStages[i].ops.update, coefficients.count(), mStages[i].state,
                               coefficients.data(), rate);
        }
    }
    // Going from five sections to three releases stages 3 and 4. A design without sections
    // releases them all and still counts as Running.
    releaseStagesFrom(sectionCount);
    return Outcome::Running;
}

void CIIRStageChain::reset(CDCDAWContext* context, CAudioBufferPool& pool, double rate) noexcept
{
    // The smaller count keeps the index valid in both lists.
    const int count = std::min(mDesign.sections.count(), mStages.count());
    for (int i = 0; i < count; ++i) {
        CIIRStage& stage = mStages[i];
        const CSectionCoefficients coefficients(*mDesign.sections[i], pool);
        // A buffer larger than needed is kept. The init op follows in either case, so the filter's
        // memory restarts even where the buffer stays.
        if (!stage.state || CAudioBufferPool::capacity(stage.state) < stage.ops.stateSize) {
            releaseSampleBuffer(stage.state);
            stage.state = pool.alloc(stage.ops.stateSize);
        }
        dcdaw::runFilterOp(context, stage.ops.init, coefficients.count(), stage.state, coefficients.data(), rate);
    }
}

double* CIIRStageChain::process(CDCDAWContext* context, CAudioBufferPool& pool, double* input,
                                uint32_t count) noexcept
{
    CIIRLane lane;
    lane.input = input;
    // An empty lane refuses only a chain longer than kMaxSteadySections; such a chain runs stage
    // by stage below, whatever the steady path setting.
    if (appendTo(lane)) {
        runIIRLanes(context, pool, &lane, 1, count);
        return lane.output;
    }
    return runStagesInTurn(context, pool, mStages.data(), mStages.count(), input, count);
}

bool CIIRStageChain::appendTo(CIIRLane& lane) const noexcept
{
    // Checked before the first append, so a refusal leaves the lane untouched. The sum includes
    // stages that earlier chains put there.
    if (lane.stageCount + mStages.count() > dcdaw::kMaxSteadySections)
        return false;
    // The lane stores pointers into this chain's list, so it has to be run before a redesign or
    // clear changes that list.
    for (const CIIRStage& stage : mStages)
        lane.stages[lane.stageCount++] = &stage;
    return true;
}

} // namespace zek
