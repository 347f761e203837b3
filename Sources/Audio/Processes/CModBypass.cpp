/*
 * Gives each block one of three outputs: the main input, the alternate input, or low-level noise
 * standing in for silence. updateParams settles the choice in two flags and process only reads
 * them, so a changed parameter is heard after the next update.
 */
#include "Audio/Processes/CModBypass.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/Processes/ModuleSupport.h"

namespace zek {

void CModBypassModule::bindParams()
{
    bindParamSlots(slots, kParamSlotCount);
}

void CModBypassModule::init() noexcept
{
    seedNoiseState(mNoise);
}

void CModBypassModule::updateParams() noexcept
{
    if (setupChanged) {
        mAlternate = nullptr;
        owner->getInputBuffers(&mAlternate, inputs, 1, 1);
    }
    // An enable slot without values reads as off: the main input.
    mPassMain = !readModuleFlag(slots[kEnable].storage, false, group, element);
    mSilent = !mPassMain && !mAlternate;
    if (mSilent)
        return;

    bool anySolo = false;
    bool selfSolo = false;
    if (const CAudioParamStorage* solo = slots[kGroupSolo].storage) {
        for (int32_t k = 0; k < solo->groupCount(); ++k) {
            // Written as a negated comparison so that NaN counts as not soloed.
            if (solo->elementCount(k) < 1 || !(solo->groupValues(k)[0] >= 0.5))
                continue;
            anySolo = true;
            if (uint32_t(k) == group)
                selfSolo = true;
        }
    }
    // With groups 1 and 3 soloed, group 3 keeps the choice made above and group 0 falls silent.
    mSilent = anySolo && !selfSolo;
    if (mSilent)
        mPassMain = false;
}

void CModBypassModule::process() noexcept
{
    if (mPassMain) {
        outputs[0].buffer = shareSampleBuffer((*inputs[0])->buffer);
    } else if (mSilent) {
        double* out = pool->alloc(size_t(blockLength) * sizeof(double));
        fillDenormNoise(mNoise, out, int32_t(blockLength));
        outputs[0].buffer = out;
    } else {
        // mAlternate is not null here, because an update that wants it and finds none sets
        // mSilent.
        outputs[0].buffer = shareSampleBuffer((*mAlternate)->buffer);
    }
}

CObject* CModBypassDef::create()
{
    return new CModBypassDef();
}

CAudioProcessBase* CModBypassDef::createProcess()
{
    return new CModBypass();
}

} // namespace zek
