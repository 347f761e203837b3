#include "Audio/Processes/CModPhaseInv.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/Processes/ModuleSupport.h"

namespace zek {

void CModPhaseInvModule::bindParams()
{
    bindParamSlots(slots, kParamSlotCount);
}

void CModPhaseInvModule::updateParams() noexcept
{
    if (slots[kEnable].changed)
        mInvert = readModuleFlag(slots[kEnable].storage, false, group, element);
}

void CModPhaseInvModule::process() noexcept
{
    double* in = (*inputs[0])->buffer;
    if (!mInvert) {
        outputs[0].buffer = shareSampleBuffer(in);
        return;
    }
    const int32_t n = int32_t(blockLength);
    double* out = pool->alloc(size_t(n) * sizeof(double));
    // Negation flips the sign bit only: zeros become -0.0.
    for (int32_t i = 0; i < n; ++i)
        out[i] = -in[i];
    outputs[0].buffer = out;
}

CObject* CModPhaseInvDef::create()
{
    return new CModPhaseInvDef();
}

CAudioProcessBase* CModPhaseInvDef::createProcess()
{
    return new CModPhaseInv();
}

} // namespace zek
