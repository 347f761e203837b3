#pragma once
// "audio:modOutput" (CModOutputDef, CModOutput): the graph's output process. What
// arrives at its input port is the instance's output; the host wrapper reads it there
// (preparing and releasing the block itself). The process publishes the latency of
// that signal in the instance's audio environment (CAudioEnv::latency) whenever the
// input layout, rate or latency changes, in the block that brings the change, so that
// the wrapper can report it to the host.
//
// Threads: update runs on the audio thread inside prepareBlock; no allocation, no lock
// (the environment's latency field belongs to the audio thread).

#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessDefBase.h"

namespace zek {

class CModOutput : public CAudioProcessBase
{
public:
    void update() override;
};

class CModOutputDef : public CAudioProcessDefBase
{
public:
    // The create function of "audio:modOutput" (common register function).
    static CObject* create();
    CAudioProcessBase* createProcess() override;
};

} // namespace zek
