/*
 * Runs a signal and its companion channel through one triode stage per channel. updateParams finds
 * the companion and passes a complete set of settings to the stage; process relies on both, so an
 * update must come before the first block.
 */
#include "Audio/Processes/CModKoren.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/Processes/ModuleSupport.h"

namespace zek {

void CModKorenModule::bindParams()
{
    bindParamSlots(slots, kParamSlotCount);
}

void CModKorenModule::updateParams() noexcept
{
    // The null test makes the first update look the channel up even if setupChanged is not set.
    if (setupChanged || !mQuadrature) {
        CAudioProcessChannel* const* quadrature = nullptr;
        owner->getInputBuffers(&quadrature, inputs, 1, 1);
        // Falling back to the main input lets process dereference mQuadrature without a test.
        mQuadrature = quadrature ? quadrature : inputs[0];
    }

    static constexpr CKorenSettings kDefaults{};
    // Fallbacks come from a default-built CKorenSettings, so the defaults are kept in one place.
    auto value = [this](Slot slot, double fallback) {
        return readModuleParam(slots[slot].storage, fallback, group, element);
    };
    CKorenSettings k;
    k.mu = value(kMu, kDefaults.mu);
    k.x = value(kX, kDefaults.x);
    k.kG1 = value(kKG1, kDefaults.kG1);
    k.kP = value(kKP, kDefaults.kP);
    k.kVB = value(kKVB, kDefaults.kVB);
    k.Imin = value(kIMin, kDefaults.Imin);
    k.Imax = value(kIMax, kDefaults.Imax);
    k.Vbias = value(kVBias, kDefaults.Vbias);
    k.Vgain = value(kVGain, kDefaults.Vgain);
    k.mult = value(kMult, kDefaults.mult);
    k.mode = readModuleMode(slots[kMode].storage, kDefaults.mode, group, element);
    k.voltage = value(kVoltage, kDefaults.voltage);
    k.current = value(kCurrent, kDefaults.current);
    mStage.update(k);
}

void CModKorenModule::process() noexcept
{
    const double* s = (*inputs[0])->buffer;
    // The channel pointer is followed anew each block, since its buffer can change between blocks.
    const double* q = (*mQuadrature)->buffer;
    double* out = pool->alloc(size_t(blockLength) * sizeof(double));
    mStage.process(s, q, out, int32_t(blockLength));
    outputs[0].buffer = out;
}

CObject* CModKorenDef::create()
{
    return new CModKorenDef();
}

CAudioProcessBase* CModKorenDef::createProcess()
{
    return new CModKoren();
}

} // namespace zek
