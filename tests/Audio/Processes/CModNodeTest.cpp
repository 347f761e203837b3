// The junction and the output process: buffers handed on by reference to every link,
// the pool balanced after every block, channel words passed unchanged, and the latency
// the output process publishes in the block of the change.

#include "Audio/Processes/CModNode.h"
#include "Audio/Processes/CModOutput.h"

#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

using namespace zek;
using namespace zek::test;

namespace {

double sourceValue(int32_t channel, int64_t t)
{
    return double(channel * 1000 + t % 97) / 64.0;
}

using ModNode = AudioModuleTest;
using ModOutput = AudioModuleTest;

} // namespace

// A stereo input through a node with 0, 1 and 3 output links: every link gets the
// input's buffers themselves, each buffer's count raised by the number of links (the
// node's own input reference released at the end of its block); receivers see the
// signal unchanged; after every block every buffer is back on its list.
TEST_F(ModNode, HandsEachBufferToEveryLinkByReference)
{
    struct Case { const char* name; int32_t links; };
    const Case cases[] = {{"no output link", 0}, {"one link", 1}, {"three links", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropProcess();
        ASSERT_EQ(instantiate(define("audio:modNode", "node")), "");
        ASSERT_NE(as<CModNode>(), nullptr);
        feed({{0, 0, 0}, {1, 0, 0}});
        sources[0]->signal = sourceValue;
        for (int32_t i = 0; i < c.links; ++i)
            receive();

        for (int32_t b = 0; b < 3; ++b) {
            sendAndProcess(64);
            for (int32_t ch = 0; ch < 2 && c.links > 0; ++ch) {
                double* sent = sentBuffer(0, ch);
                EXPECT_EQ(CAudioBufferPool::header(sent).refCount, uint32_t(c.links)) << "channel " << ch;
                for (int32_t i = 0; i < c.links; ++i) {
                    EXPECT_EQ(outputBuffer(ch, i), sent);
                    EXPECT_EQ(slot->outputLink(i)->blockLength, 64);
                }
            }
            finishBlock();
            expectPoolIntact(pool(), {slot});
        }
        for (auto& receiver : receivers) {
            ASSERT_EQ(receiver->received[1].size(), 3u * 64);
            for (int64_t t = 0; t < 3 * 64; ++t)
                ASSERT_EQ(receiver->received[1][size_t(t)], sourceValue(1, t));
        }
    }
}

// Channel numbers, groups and latency words go through unchanged, and a changed input
// layout reaches every link in the block that brings it.
TEST_F(ModNode, PassesChannelWordsAndLayoutChangesAtOnce)
{
    ASSERT_EQ(instantiate(define("audio:modNode", "node")), "");
    feed({{0, 2, 7}, {1, 5, 7}}, 96000.0);
    CTestLeaf* a = receive();
    CTestLeaf* b = receive();
    block(32);
    for (CTestLeaf* receiver : {a, b}) {
        EXPECT_EQ(receiver->inputLatency(), 7);
        EXPECT_EQ(receiver->inputSampleRate(), 96000.0);
        ASSERT_EQ(receiver->mainPort()->channelCount, 2);
        EXPECT_EQ(receiver->mainPort()->channels[0].group, 2);
        EXPECT_EQ(receiver->mainPort()->channels[1].group, 5);
    }

    // The source's latency grows and its second channel moves to channel 3.
    refeed(0, {{0, 2, 40}, {3, 5, 40}}, 96000.0);
    a->updates = 0;
    block(32);
    for (CTestLeaf* receiver : {a, b}) {
        EXPECT_TRUE(receiver->layoutChangedInUpdate);
        EXPECT_EQ(receiver->inputLatency(), 40);
        ASSERT_EQ(receiver->mainPort()->channelCount, 2);
        EXPECT_EQ(receiver->mainPort()->channels[1].key, 3);
        EXPECT_EQ(receiver->mainPort()->channels[1].group, 5);
        EXPECT_EQ(receiver->received[3].size(), 32u) << "channel 3 arrives in the block of the change";
    }
    EXPECT_EQ(a->updates, 1);
    expectPoolIntact(pool(), {slot});
}

// Once warm, a node with three links asks the system for nothing.
TEST_F(ModNode, AllocatesNothingOnceWarm)
{
    ASSERT_EQ(instantiate(define("audio:modNode", "node")), "");
    feed({{0, 0, 0}, {1, 0, 0}});
    for (int32_t i = 0; i < 3; ++i)
        receive()->record = false;
    EXPECT_EQ(steadyAllocations(), 0u);
}

// The output process publishes its input latency in the environment in the block that
// changes it; blocks without a change leave the field alone.
TEST_F(ModOutput, PublishesTheInputLatencyInTheBlockOfTheChange)
{
    ASSERT_EQ(instantiate(define("audio:modOutput", "modOutput")), "");
    ASSERT_NE(as<CModOutput>(), nullptr);
    feed({{0, 0, 0}, {1, 0, 0}});
    // As the host wrapper reads the output: prepare, read, release.
    auto run = [&] {
        sources[0]->process();
        slot->prepareBlock();
        slot->releaseBlockBuffers();
    };
    struct Step { const char* name; int32_t sourceLatency; bool resend; int32_t poke; int32_t published; };
    const Step steps[] = {
        {"first block: latency 0",             0,   false, -1, 0},
        {"latency 12",                         12,  true,  -1, 12},
        {"no change: the field is left alone", 12,  false, 99, 99},
        {"latency 512",                        512, true,  -1, 512},
        {"back to 0",                          0,   true,  -1, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.resend)
            refeed(0, {{0, 0, s.sourceLatency}, {1, 0, s.sourceLatency}});
        if (s.poke >= 0)
            context.env->latency = s.poke;
        run();
        EXPECT_EQ(context.env->latency, s.published);
        expectPoolIntact(pool(), {slot});
    }
}
