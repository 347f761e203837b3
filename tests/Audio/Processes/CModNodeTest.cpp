// The junction and the output process: buffers handed on by reference to every link,
// the pool balanced after every block, channel words passed unchanged, and the latency
// the output process publishes in the block of the change.

#include "Audio/Processes/CModNode.h"
#include "Audio/Processes/CModOutput.h"

#include "ModuleTestSupport.h"
#include "support/SystemAllocations.h"

#include <gtest/gtest.h>

using namespace zek;
using namespace zek::test;

namespace {

double sourceValue(int32_t channel, int64_t t)
{
    return double(channel * 1000 + t % 97) / 64.0;
}

} // namespace

// A stereo input through a node with 0, 1 and 3 output links: every link gets the
// input's buffers themselves, each buffer's count raised by the number of links (the
// node's own input reference released); receivers see the signal unchanged; after every
// block every buffer is back on its list.
TEST(ModNode, HandsEachBufferToEveryLinkByReference)
{
    struct Case { const char* name; int32_t links; };
    const Case cases[] = {{"no output link", 0}, {"one link", 1}, {"three links", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CModuleRig rig;
        CModNode* node = rig.instantiate<CModNode>(rig.definition("audio:modNode"), "node");
        ASSERT_NE(node, nullptr);
        CTestLeaf* source = rig.addSource({{0, 0, 0}, {1, 0, 0}}, node);
        source->signal = sourceValue;
        source->sourceBlockLength = 64;
        for (int32_t i = 0; i < c.links; ++i)
            rig.addReceiver(node);

        for (int32_t block = 0; block < 3; ++block) {
            source->process();
            double* sent[2] = {};
            for (int32_t ch = 0; ch < 2; ++ch)
                sent[ch] = source->outputLink(0)->keyTable[ch]->buffer;
            node->process();
            for (int32_t ch = 0; ch < 2; ++ch) {
                const uint32_t expected = c.links == 0 ? 1u : uint32_t(c.links);
                if (c.links > 0) {
                    EXPECT_EQ(CAudioBufferPool::header(sent[ch]).refCount, expected) << "channel " << ch;
                }
                for (int32_t i = 0; i < c.links; ++i) {
                    EXPECT_EQ(node->outputLink(i)->keyTable[ch]->buffer, sent[ch]);
                    EXPECT_EQ(node->outputLink(i)->blockLength, 64);
                }
            }
            for (auto& receiver : rig.receivers)
                receiver->process();
            expectPoolIntact(rig.pool(), {node});
        }
        for (auto& receiver : rig.receivers) {
            ASSERT_EQ(receiver->received[1].size(), 3u * 64);
            for (int64_t t = 0; t < 3 * 64; ++t)
                ASSERT_EQ(receiver->received[1][size_t(t)], sourceValue(1, t));
        }
    }
}

// Channel numbers, groups and latency words go through unchanged, and a changed input
// layout reaches every link in the block that brings it.
TEST(ModNode, PassesChannelWordsAndLayoutChangesAtOnce)
{
    CModuleRig rig;
    CModNode* node = rig.instantiate<CModNode>(rig.definition("audio:modNode"), "node");
    CTestLeaf* source = rig.addSource({{0, 2, 7}, {1, 5, 7}}, node, 0, 96000.0);
    source->signal = sourceValue;
    source->sourceBlockLength = 32;
    CTestLeaf* a = rig.addReceiver(node);
    CTestLeaf* b = rig.addReceiver(node);
    auto run = [&] {
        source->process();
        node->process();
        a->process();
        b->process();
    };
    run();
    for (CTestLeaf* receiver : {a, b}) {
        EXPECT_EQ(receiver->inputLatency(), 7);
        EXPECT_EQ(receiver->inputSampleRate(), 96000.0);
        ASSERT_EQ(receiver->mainPort()->channelCount, 2);
        EXPECT_EQ(receiver->mainPort()->channels[0].group, 2);
        EXPECT_EQ(receiver->mainPort()->channels[1].group, 5);
    }

    // The source's latency grows and its second channel moves to channel 3.
    source->setOutputs({{0, 2, 40}, {3, 5, 40}}, 96000.0);
    source->resendLayout();
    a->updates = 0;
    run();
    for (CTestLeaf* receiver : {a, b}) {
        EXPECT_TRUE(receiver->layoutChangedInUpdate);
        EXPECT_EQ(receiver->inputLatency(), 40);
        ASSERT_EQ(receiver->mainPort()->channelCount, 2);
        EXPECT_EQ(receiver->mainPort()->channels[1].key, 3);
        EXPECT_EQ(receiver->mainPort()->channels[1].group, 5);
        EXPECT_EQ(receiver->received[3].size(), 32u) << "channel 3 arrives in the block of the change";
    }
    EXPECT_EQ(a->updates, 1);
    expectPoolIntact(rig.pool(), {node});
}

// Once warm, a node with three links asks the system for nothing.
TEST(ModNode, AllocatesNothingOnceWarm)
{
    CModuleRig rig;
    CModNode* node = rig.instantiate<CModNode>(rig.definition("audio:modNode"), "node");
    CTestLeaf* source = rig.addSource({{0, 0, 0}, {1, 0, 0}}, node);
    source->signal = sourceValue;
    for (int32_t i = 0; i < 3; ++i)
        rig.addReceiver(node)->record = false;
    auto run = [&] {
        source->process();
        node->process();
        for (auto& receiver : rig.receivers)
            receiver->process();
    };
    for (int32_t block = 0; block < 4; ++block)
        run();
    CSystemAllocationCount allocations;
    for (int32_t block = 0; block < 100; ++block)
        run();
    const uint64_t count = allocations.count();
    EXPECT_EQ(count, 0u);
}

// The output process publishes its input latency in the environment in the block that
// changes it; blocks without a change leave the field alone.
TEST(ModOutput, PublishesTheInputLatencyInTheBlockOfTheChange)
{
    CModuleRig rig;
    CModOutput* output = rig.instantiate<CModOutput>(rig.definition("audio:modOutput"), "modOutput");
    ASSERT_NE(output, nullptr);
    CTestLeaf* source = rig.addSource({{0, 0, 0}, {1, 0, 0}}, output);
    source->signal = sourceValue;
    // As the host wrapper reads the output: prepare, read, release.
    auto run = [&] {
        source->process();
        output->prepareBlock();
        output->releaseBlockBuffers();
    };
    struct Step { const char* name; int32_t sourceLatency; bool resend; int32_t poke; int32_t published; };
    const Step steps[] = {
        {"first block: latency 0",           0,   false, -1, 0},
        {"latency 12",                       12,  true,  -1, 12},
        {"no change: the field is left alone", 12, false, 99, 99},
        {"latency 512",                      512, true,  -1, 512},
        {"back to 0",                        0,   true,  -1, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.resend) {
            source->setOutputs({{0, 0, s.sourceLatency}, {1, 0, s.sourceLatency}}, 48000.0);
            source->resendLayout();
        }
        if (s.poke >= 0)
            rig.env().latency = s.poke;
        run();
        EXPECT_EQ(rig.env().latency, s.published);
        expectPoolIntact(rig.pool(), {output});
    }
}
