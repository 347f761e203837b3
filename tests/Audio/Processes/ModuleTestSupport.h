#pragma once
// The module library's tests run its processes in the terminal tests' fixture
// (Audio/AudioTerminalTestSupport.h: collector, definition tree, sources, receivers,
// parameter changes), with the library's class table registered, and a block split
// where the tests look at the buffers in flight: sources and the process first, then
// the receivers.

#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Processes/AudioModuleClassTable.h"
#include "Audio/Processes/CAudioModule.h"

#include "Audio/AudioTerminalTestSupport.h"
#include "support/SystemAllocations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace zek::test {

class AudioModuleTest : public AudioGraphProcessTest
{
protected:
    void SetUp() override
    {
        AudioGraphProcessTest::SetUp();
        registerClassTableOnce(audioModuleClassTable());
    }

    // The first half of a block: every source, then the slot's process.
    void sendAndProcess(int32_t length = 64)
    {
        for (auto& source : sources) {
            source->sourceBlockLength = length;
            source->process();
        }
        slot->process();
    }
    // The second half: the receivers release what the process sent them.
    void finishBlock()
    {
        for (auto& receiver : receivers)
            receiver->process();
    }

    // The system allocations of `counted` blocks of `length` samples, after `warm` blocks
    // that fill the pools.
    uint64_t steadyAllocations(int32_t length = 512, int32_t warm = 4, int32_t counted = 100)
    {
        for (int32_t b = 0; b < warm; ++b)
            block(length);
        CSystemAllocationCount allocations;
        for (int32_t b = 0; b < counted; ++b)
            block(length);
        return allocations.count();
    }

    // The receiver stops recording and checks instead that every sample of every block it
    // receives is finite: finite turns false at the first that is not.
    static void watchFinite(CTestLeaf* receiver, bool& finite)
    {
        receiver->record = false;
        receiver->onInputs = [&finite](CTestLeaf& leaf) {
            const CAudioProcessPort* port = leaf.mainPort();
            for (int32_t ch = 0; ch < port->channelCount; ++ch) {
                const double* samples = port->channelPointers[ch]->buffer;
                for (int32_t i = 0; i < leaf.blockLength(); ++i)
                    finite = finite && std::isfinite(samples[i]);
            }
        };
    }

    // What source i sent for a channel in this block.
    double* sentBuffer(size_t source, int32_t key) const
    {
        return sources[source]->outputLink(0)->keyTable[key]->buffer;
    }
    // What the slot's process sent into its output link for a channel in this block.
    double* outputBuffer(int32_t key, int32_t link = 0) const { return slot->outputLink(link)->keyTable[key]->buffer; }

    // The current module of the terminal's entry.
    template <class Module>
    Module* module(int32_t entry) const
    {
        auto* terminal = dynamic_cast<CAudioProcessTerminalBase*>(slot);
        if (!terminal || entry >= terminal->entries().count())
            return nullptr;
        return dynamic_cast<Module*>(terminal->entries()[entry]->current);
    }
};

} // namespace zek::test
