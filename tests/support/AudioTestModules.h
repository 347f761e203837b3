#pragma once
// Modules of the tests' own for terminal processes (header only; needs zek_audio), each
// serving every channel it is given (one, or all of a whole terminal):
//  - CTestGainModule: slot 0 "gain" (default 1): out = gain x in, a new buffer per
//    channel;
//  - CTestDelayModule: slot 0 "gain", and a delay of kDelay samples of its own, which it
//    adds to its output latencies;
//  - CTestLayoutModule: a gain module whose slot 1 (group shift) and slot 2 (key
//    shift) are added to each output's group or key, and whose slot 3 limits the
//    outputs to the first n channels when 1 or more.
// Every module counts its calls, and keeps the values it read at its last update.
// The slot values follow the stores' reading rule (a store without layout gives the
// slot's default); values are rounded where they are counts or shifts.

#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Processes/CAudioModule.h"

#include <cmath>
#include <cstdint>

namespace zek::test {

class CTestModuleBase : public CAudioModule
{
public:
    static constexpr int32_t kParamSlotCount = 4;

    void bindParams() override
    {
        ++bindCount;
        bindParamSlots(slots, slotsUsed);
    }
    void init() noexcept override { ++initCount; }
    void reset() noexcept override { ++resetCount; }
    void updateParams() noexcept override
    {
        ++updateCount;
        lastSetupChanged = setupChanged != 0;
        for (int32_t i = 0; i < slotsUsed; ++i)
            lastChanged[i] = slots[i].changed != 0;
        gain = read(0, 1.0);
    }

    // The value of slot i for the module's group and element, or fallback.
    double read(int32_t i, double fallback) const noexcept
    {
        const CAudioParamStorage* store = slots[i].storage;
        if (!store || !store->isLayoutValid())
            return fallback;
        const int32_t g = store->layout().singleGroup ? 0 : int32_t(group);
        const int32_t e = store->layout().singleElement ? 0 : int32_t(element);
        return store->elementValues(g, e) ? store->value(g, e) : fallback;
    }

    CAudioModuleParamSlot slots[kParamSlotCount];
    int32_t slotsUsed = 1;
    double gain = 1.0;
    int32_t bindCount = 0;
    int32_t initCount = 0;
    int32_t resetCount = 0;
    int32_t updateCount = 0;
    int32_t processCount = 0;
    bool lastSetupChanged = false;
    bool lastChanged[kParamSlotCount] = {};

protected:
    double* newOutput(uint32_t i) noexcept
    {
        double* out = pool->alloc(size_t(blockLength) * sizeof(double));
        outputs[i].buffer = out;
        return out;
    }
    const double* input(uint32_t i) const noexcept { return (*inputs[i])->buffer; }
};

class CTestGainModule : public CTestModuleBase
{
public:
    void process() noexcept override
    {
        ++processCount;
        for (uint32_t c = 0; c < outputCount; ++c) {
            double* out = newOutput(c);
            const double* in = input(c);
            for (uint32_t i = 0; i < blockLength; ++i)
                out[i] = gain * in[i];
        }
    }
};

class CTestDelayModule : public CTestModuleBase
{
public:
    static constexpr int32_t kDelay = 3;

    void init() noexcept override
    {
        CTestModuleBase::init();
        for (uint32_t c = 0; c < outputCount; ++c) {
            outputs[c].latency += kDelay;
            for (double& v : mHistory[c])
                v = 0.0;
        }
        mAt = 0;
    }
    void reset() noexcept override
    {
        CTestModuleBase::reset();
        for (auto& history : mHistory) {
            for (double& v : history)
                v = 0.0;
        }
    }
    void process() noexcept override
    {
        ++processCount;
        int32_t at = mAt;
        for (uint32_t c = 0; c < outputCount; ++c) {
            double* out = newOutput(c);
            const double* in = input(c);
            at = mAt;
            for (uint32_t i = 0; i < blockLength; ++i) {
                out[i] = mHistory[c][at];
                mHistory[c][at] = gain * in[i];
                at = at + 1 == kDelay ? 0 : at + 1;
            }
        }
        mAt = at;
    }

private:
    double mHistory[kMaxInputs][kDelay] = {};
    int32_t mAt = 0;
};

class CTestLayoutModule : public CTestGainModule
{
public:
    CTestLayoutModule() { slotsUsed = 4; }

    void updateParams() noexcept override
    {
        CTestGainModule::updateParams();
        const int32_t groupShift = int32_t(std::lround(read(1, 0.0)));
        const int32_t keyShift = int32_t(std::lround(read(2, 0.0)));
        const int32_t limit = int32_t(std::lround(read(3, 0.0)));
        outputCount = limit >= 1 && uint32_t(limit) < channelCount ? uint32_t(limit) : channelCount;
        for (uint32_t c = 0; c < outputCount; ++c) {
            outputs[c].key = (*inputs[c])->key + keyShift;
            outputs[c].group = (*inputs[c])->group + groupShift;
        }
    }
};

} // namespace zek::test
