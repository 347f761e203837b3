#pragma once
// "audio:modGain" (CModGainDef, CModGain, CModGainModule): output gain with mute and
// polarity inversion, one module per channel.
//
// Slots: 0 gain (linear factor, default 1.0), 1 mute (flag, off), 2 phase-invert (flag,
// off). Every update reads all three: factor = 0 when muted, else the gain, negated
// when inverting; the module is active unless the factor is 1 within
// |factor - 1| <= |factor| eps + eps (eps = 2.2204461e-16).
// Each block: inactive, the input buffer itself is passed on (one more reference);
// muted, a fresh buffer of denormal-prevention noise from the module's own generator
// (seeded at init), never zeros; otherwise a fresh buffer of input x factor.
//
// Threads: the terminal's (Audio/Processes/CAudioModule.h); init takes the seed
// counter's spin lock once. process allocates only its pooled output buffer.

#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessTerminal.h"
#include "Audio/DenormNoise.h"
#include "Audio/Processes/CAudioModule.h"

namespace zek {

class CModGainModule : public CAudioModule
{
public:
    enum Slot : int32_t { kGain, kMute, kPhaseInvert, kParamSlotCount };

    void init() noexcept override;
    void updateParams() noexcept override;
    void process() noexcept override;
    void bindParams() override;

    bool isMuted() const noexcept { return mMuted; }
    bool isActive() const noexcept { return mActive; }
    double factor() const noexcept { return mFactor; }

    CAudioModuleParamSlot slots[kParamSlotCount];

private:
    bool mMuted = false;
    bool mActive = false;
    double mFactor = 1.0;
    CDenormNoiseState mNoise;
};

class CModGain : public CAudioProcessTerminal<CModGainModule>
{
};

class CModGainDef : public CAudioProcessDefBase
{
public:
    // The create function of "audio:modGain" (common register function).
    static CObject* create();
    CAudioProcessBase* createProcess() override;
};

} // namespace zek
