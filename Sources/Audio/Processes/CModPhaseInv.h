#pragma once
// "audio:modPhaseInv" (CModPhaseInvDef, CModPhaseInv, CModPhaseInvModule): polarity
// inversion switched by one flag, one module per channel.
//
// Slot 0 enable (flag, default off), read only when its changed flag is raised (the
// terminal raises every flag after a set-up change); otherwise the previous state stays.
// Each block: inverting, a fresh buffer of -input (the sign bit flipped: 0.0 gives
// -0.0); otherwise the input buffer itself is passed on (one more reference).
//
// Threads: the terminal's (Audio/Processes/CAudioModule.h). process allocates only its
// pooled output buffer.

#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Processes/CAudioModule.h"

namespace zek {

class CModPhaseInvModule : public CAudioModule
{
public:
    enum Slot : int32_t { kEnable, kParamSlotCount };

    void updateParams() noexcept override;
    void process() noexcept override;
    void bindParams() override;

    bool isInverting() const noexcept { return mInvert; }

    CAudioModuleParamSlot slots[kParamSlotCount];

private:
    bool mInvert = false;
};

class CModPhaseInv : public CAudioProcessTerminal<CModPhaseInvModule>
{
};

class CModPhaseInvDef : public CAudioProcessDefBase
{
public:
    // The create function of "audio:modPhaseInv" (common register function).
    static CObject* create();
    CAudioProcessBase* createProcess() override;
};

} // namespace zek
