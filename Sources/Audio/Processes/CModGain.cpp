/*
 * Folds gain, mute and inversion into one signed factor at each update, so that process only has
 * to choose between sharing the input, writing noise and multiplying.
 */
#include "Audio/Processes/CModGain.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/Processes/ModuleSupport.h"

#include <cmath>

namespace zek {

void CModGainModule::bindParams()
{
    bindParamSlots(slots, kParamSlotCount);
}

void CModGainModule::init() noexcept
{
    seedNoiseState(mNoise);
}

void CModGainModule::updateParams() noexcept
{
    constexpr double kEpsilon = 2.2204461e-16;
    mMuted = readModuleFlag(slots[kMute].storage, false, group, element);
    const bool invert = readModuleFlag(slots[kPhaseInvert].storage, false, group, element);
    // Mute wins over the other two: the gain slot is not read, and the factor 0 counts as active
    // below, which process needs to reach its noise branch.
    if (mMuted) {
        mFactor = 0.0;
    } else {
        mFactor = readModuleParam(slots[kGain].storage, 1.0, group, element);
        if (invert)
            mFactor = -mFactor;
    }
    // The tolerance grows with the factor. A factor of -1 gives 2 > 4.4e-16, so pure inversion
    // still runs the loop.
    mActive = std::fabs(mFactor - 1.0) > std::fabs(mFactor) * kEpsilon + kEpsilon;
}

void CModGainModule::process() noexcept
{
    double* in = (*inputs[0])->buffer;
    if (!mActive) {
        outputs[0].buffer = shareSampleBuffer(in);
        return;
    }
    const int32_t n = int32_t(blockLength);
    double* out = pool->alloc(size_t(n) * sizeof(double));
    if (mMuted) {
        fillDenormNoise(mNoise, out, n);
    } else {
        const double factor = mFactor;
        for (int32_t i = 0; i < n; ++i)
            out[i] = in[i] * factor;
    }
    outputs[0].buffer = out;
}

CObject* CModGainDef::create()
{
    return new CModGainDef();
}

CAudioProcessBase* CModGainDef::createProcess()
{
    return new CModGain();
}

} // namespace zek
