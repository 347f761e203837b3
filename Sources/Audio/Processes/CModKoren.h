#pragma once
// "audio:modKoren" (CModKorenDef, CModKoren, CModKorenModule): the triode stage, one
// module per channel. Input port 0 carries the signal s; input port 1 its quadrature
// companion q for the same channel (CAudioProcessTerminalBase::getInputBuffers); without
// a port-1 channel of its group the signal serves as its own companion (q = s). Each
// block the module writes one fresh buffer of CKorenStage's output
// (Audio/Processes/KorenStage.h).
//
// Slots (the reading rule of Audio/Processes/ModuleSupport.h; type defaults):
//    0 mu 58.5     1 x 1.23      2 kG1 659     3 kP 267      4 kVB 1849
//    5 Imin 0.5 (mA)             6 Imax 5.5 (mA)             7 Vbias 180 (V)
//    8 Vgain 1.0   9 mult 0.5 (linear)         10 mode 0 (0 "Omni", else level-dependent;
//   rounded)     11 voltage 0.5 (linear)      12 current 0.5 (linear)
//
// updateParams: after a set-up change finds the quadrature channel again; every call
// reads all thirteen slots and recomputes the whole stage.
//
// Threads: the terminal's (Audio/Processes/CAudioModule.h). process allocates only its
// pooled output buffer.

#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Processes/CAudioModule.h"
#include "Audio/Processes/KorenStage.h"

namespace zek {

class CModKorenModule : public CAudioModule
{
public:
    enum Slot : int32_t
    {
        kMu, kX, kKG1, kKP, kKVB, kIMin, kIMax, kVBias, kVGain, kMult, kMode, kVoltage, kCurrent,
        kParamSlotCount
    };

    void updateParams() noexcept override;
    void process() noexcept override;
    void bindParams() override;

    const CKorenStage& stage() const noexcept { return mStage; }
    // The quadrature input: port 1's channel pointer for this channel, or the main one.
    CAudioProcessChannel* const* quadratureInput() const noexcept { return mQuadrature; }

    CAudioModuleParamSlot slots[kParamSlotCount];

private:
    CKorenStage mStage;
    CAudioProcessChannel* const* mQuadrature = nullptr;
};

class CModKoren : public CAudioProcessTerminal<CModKorenModule>
{
};

class CModKorenDef : public CAudioProcessDefBase
{
public:
    // The create function of "audio:modKoren" (common register function).
    static CObject* create();
    CAudioProcessBase* createProcess() override;
};

} // namespace zek
