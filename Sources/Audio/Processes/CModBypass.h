#pragma once
// "audio:modBypass" (CModBypassDef, CModBypass, CModBypassModule): a switch between the
// processed signal (input port 0) and an alternate one (input port 1, same channel),
// with group solo; one module per channel.
//
// Slots: 0 enable (flag, default off: on takes the alternate input), 1 group solo (read
// across all groups: element 0 of every group that has one; the product binds it with
// "use-all-groups"; an unbound slot solos no group).
// Update:
//  1. after a set-up change, find the alternate input (port 1's channel of this channel,
//     or none);
//  2. enable not set up: pass the main input; else enable on without an alternate input:
//     silent, and nothing more;
//  3. group solo: silent when some group is soloed but not the module's own (and then
//     the main input is not passed).
// Each block: the main input passed on by reference, or silence as denormal-prevention
// noise from the module's own generator (seeded at init), or the alternate input passed
// on by reference.
//
// Threads: the terminal's (Audio/Processes/CAudioModule.h); init takes the seed
// counter's spin lock once. process allocates only its pooled noise buffer.

#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessTerminal.h"
#include "Audio/DenormNoise.h"
#include "Audio/Processes/CAudioModule.h"

namespace zek {

class CModBypassModule : public CAudioModule
{
public:
    enum Slot : int32_t { kEnable, kGroupSolo, kParamSlotCount };

    void init() noexcept override;
    void updateParams() noexcept override;
    void process() noexcept override;
    void bindParams() override;

    bool passesMain() const noexcept { return mPassMain; }
    bool isSilent() const noexcept { return mSilent; }
    CAudioProcessChannel* const* alternateInput() const noexcept { return mAlternate; }

    CAudioModuleParamSlot slots[kParamSlotCount];

private:
    bool mPassMain = true;
    bool mSilent = false;
    CDenormNoiseState mNoise;
    CAudioProcessChannel* const* mAlternate = nullptr;
};

class CModBypass : public CAudioProcessTerminal<CModBypassModule>
{
};

class CModBypassDef : public CAudioProcessDefBase
{
public:
    // The create function of "audio:modBypass" (common register function).
    static CObject* create();
    CAudioProcessBase* createProcess() override;
};

} // namespace zek
