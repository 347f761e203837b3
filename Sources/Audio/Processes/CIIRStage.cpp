// The running sections of an IIR filter module.

#include "Audio/Processes/CIIRStage.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/Filters/DCDAWFilterKernels.h"
#include "Audio/Filters/DCDAWOpRunner.h"
#include "Audio/Processes/ModuleSupport.h"

#include <algorithm>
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
        if (section.moduleCoefficients) {
            mData = section.moduleCoefficients;
            mCount = section.moduleCoefficientCount;
            return;
        }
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
    CSectionCoefficients(const CSectionCoefficients&) = delete;
    CSectionCoefficients& operator=(const CSectionCoefficients&) = delete;

    double* data() const noexcept { return mData; }
    int32_t count() const noexcept { return mCount; }

private:
    double* mData = nullptr;
    int32_t mCount = 0;
    bool mTemporary = false;
};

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

} // namespace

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
    if (index < mStages.count())
        mStages.setCount(index);
}

bool CIIRStageChain::isSound(const CAudioFilterSection& section) noexcept
{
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
    mDesign.clear();
    gen.generate(mDesign, params, context, rate);

    const int sectionCount = mDesign.sections.count();
    for (int i = 0; i < sectionCount; ++i) {
        if (!mDesign.sections[i]->ops) {
            clear();
            return Outcome::FIRKernel;
        }
    }
    for (int i = 0; i < sectionCount; ++i) {
        if (!isSound(*mDesign.sections[i])) {
            if (unsoundSection)
                *unsoundSection = i;
            clear();
            return Outcome::Unsound;
        }
    }

    for (int i = 0; i < sectionCount; ++i) {
        const CAudioFilterSection& section = *mDesign.sections[i];
        const CSectionCoefficients coefficients(section, pool);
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
    releaseStagesFrom(sectionCount);
    return Outcome::Running;
}

void CIIRStageChain::reset(CDCDAWContext* context, CAudioBufferPool& pool, double rate) noexcept
{
    const int count = std::min(mDesign.sections.count(), mStages.count());
    for (int i = 0; i < count; ++i) {
        CIIRStage& stage = mStages[i];
        const CSectionCoefficients coefficients(*mDesign.sections[i], pool);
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
    if (mStages.isEmpty())
        return shareSampleBuffer(input);
    const int stageCount = mStages.count();
    if (stageCount >= 2 && stageCount <= dcdaw::kMaxFusedSections) {
        // Steady sections run in one pass, with the same samples as one pass each.
        const CDCDAWOp* ops[dcdaw::kMaxFusedSections];
        double* states[dcdaw::kMaxFusedSections];
        for (int k = 0; k < stageCount; ++k) {
            ops[k] = mStages[k].ops.process;
            states[k] = mStages[k].state;
        }
        if (dcdaw::canRunFused(ops, states, stageCount, 1)) {
            double* output = pool.alloc(size_t(count) * sizeof(double));
            const double* in[1] = {input};
            double* out[1] = {output};
            dcdaw::runFused(ops, states, stageCount, 1, out, in, int32_t(count));
            return output;
        }
    }
    double* previous = input;
    for (int k = 0; k < mStages.count(); ++k) {
        double* output = pool.alloc(size_t(count) * sizeof(double));
        dcdaw::runBlockOp(context, mStages[k].ops.process, int32_t(count), output, mStages[k].state, previous);
        if (previous != input)
            releaseSampleBuffer(previous);
        previous = output;
    }
    return previous;
}

} // namespace zek
