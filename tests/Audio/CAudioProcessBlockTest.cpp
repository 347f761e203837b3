// The block path of process nodes: combination of links into port channels (sum,
// average, maximum) against values computed here, latency alignment against an ideal
// delay (fades, jumps, lines that follow the links), ports dropped when unused, timed
// flags, the per-block update, and a small running graph: its output, its buffers after
// every block, and no system allocation once warm.

#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessDefBase.h"

#include "AudioGraphTestSupport.h"
#include "IdealDelay.h"
#include "support/SystemAllocations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// Small dyadic values: sums of a few are exact.
double sourceValue(int32_t source, int64_t t)
{
    return double(int32_t((t * 37 + source * 101) % 29) - 14) / 8.0;
}

// Sources sending into a receiver made from a test definition; blocks run the sources,
// then the receiver.
class CBlockRig
{
public:
    explicit CBlockRig(const Attributes& receiverAttributes = {})
    {
        CAudioProcessDefBase* def =
            tree.definition<CTestLeafDef>(tree.root, "test:leaf-def", "receiver", receiverAttributes);
        EXPECT_EQ(tree.finish(def), "");
        EXPECT_EQ(takeMessage(CAudioProcessDefBase::instantiate(def, mReceiverSlot, mReceiverName, &graph.context, 0,
                                                                 0, &graph.pool(), false, false)),
                  "");
        receiver = dynamic_cast<CTestLeaf*>(mReceiverSlot);
        receiver->record = true;
    }
    ~CBlockRig()
    {
        sources.clear();
        delete mReceiverSlot;
    }

    // A source of the given layout sending sourceValue(index, t) on every channel.
    CTestLeaf* addSource(const std::vector<CTestLeaf::Output>& outputs, double rate = 48000.0, uint32_t port = 0)
    {
        auto source = std::make_unique<CTestLeaf>();
        source->setIdentity(&mSourceName, nullptr, &graph.context, 0, false, 0, &graph.pool());
        source->setOutputs(outputs, rate);
        const int32_t index = int32_t(sources.size());
        source->signal = [index](int32_t, int64_t t) { return sourceValue(index, t); };
        source->addInput(receiver, port, 0);
        sources.push_back(std::move(source));
        return sources.back().get();
    }

    void runBlock(int32_t n)
    {
        for (auto& source : sources) {
            source->sourceBlockLength = n;
            source->process();
        }
        receiver->process();
        time += n;
    }

    int32_t freeCount(uint32_t sizeClass)
    {
        int32_t count = 0;
        for (double* b = graph.pool().freeHead(sizeClass); b; b = CAudioBufferPool::nextFree(b))
            ++count;
        return count;
    }

    CTestGraphInstance graph;
    CDefinitionTree tree;
    CTestLeaf* receiver = nullptr;
    std::vector<std::unique_ptr<CTestLeaf>> sources;
    int64_t time = 0;

private:
    const CString mReceiverName{"plugin.modMain.receiver"};
    const CString mSourceName{"plugin.modMain.source"};
    CAudioProcessBase* mReceiverSlot = nullptr;
};

} // namespace

// One to five links into one port channel, combined as the definition's mode says: the
// values against sums, averages (times the double nearest 1 / count) and maxima computed
// here, and the buffers the combination takes: four sources fold into one new buffer
// that is the sum itself; a fifth needs another, the folded one going back to its list.
TEST(AudioProcessBlock, CombinesLinksBySumAverageOrMaximum)
{
    constexpr int32_t kLength = 64;  // 512 bytes: size class 0
    struct Case { const char* name; const char* mode; int32_t sources; int32_t newBuffers; int32_t freedInBlock; };
    const Case cases[] = {
        {"one source, sum: passed on",          "",    1, 0, 0},
        {"sum of 2",                            "",    2, 1, 0},
        {"sum of 3",                            "",    3, 1, 0},
        {"sum of 4: the four-way buffer",       "",    4, 1, 0},
        {"sum of 5: the four-way buffer freed", "",    5, 2, 1},
        {"one source, average: passed on",      "avg", 1, 0, 0},
        {"average of 3",                        "avg", 3, 1, 0},
        {"average of 4",                        "avg", 4, 2, 1},
        {"average of 5",                        "avg", 5, 2, 1},
        {"one source, maximum: passed on",      "max", 1, 0, 0},
        {"maximum of 2",                        "max", 2, 1, 0},
        {"maximum of 4",                        "max", 4, 1, 0},
        {"maximum of 5",                        "max", 5, 2, 1},
        {"\"Max\" is a sum",                    "Max", 3, 1, 0},
        {"any other text is a sum",             "mean", 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBlockRig rig(c.mode[0] ? Attributes{{"input-combo-mode", c.mode}} : Attributes{});
        for (int32_t i = 0; i < c.sources; ++i)
            rig.addSource({{0, 0, 0}});
        int32_t freedInBlock = -1;
        const double* combined = nullptr;
        rig.receiver->onInputs = [&](CTestLeaf& receiver) {
            freedInBlock = rig.freeCount(0);
            combined = receiver.mainPort()->channelPointers[0]->buffer;
        };
        rig.runBlock(kLength);

        const std::string mode = c.mode;
        std::vector<double> expected;
        for (int64_t t = 0; t < kLength; ++t) {
            double sum = 0.0, maximum = sourceValue(0, t);
            for (int32_t i = 0; i < c.sources; ++i) {
                sum += sourceValue(i, t);
                maximum = std::max(maximum, sourceValue(i, t));
            }
            expected.push_back(mode == "avg" ? sum * (1.0 / double(c.sources)) : mode == "max" ? maximum : sum);
        }
        EXPECT_EQ(rig.receiver->received[0], expected);
        EXPECT_EQ(int32_t(rig.graph.pool().bufferCount()) - c.sources, c.newBuffers);
        EXPECT_EQ(freedInBlock, c.freedInBlock);
        if (c.sources == 1) {
            EXPECT_EQ(combined, rig.sources[0]->outputLink(0)->channels[0].buffer) << "no copy";
        }
        expectPoolIntact(rig.graph.pool(), {rig.receiver});
        EXPECT_EQ(rig.freeCount(0), int32_t(rig.graph.pool().bufferCount())) << "all back after the block";
    }
}

// Channels of latency 0 and 10 at one port: the early one gets one 10-sample line, both
// port channels report 10; a later change of the difference fades over round(rate x
// 0.015) samples; with "is-comp-input" the unwritten history is the first sample.
TEST(AudioProcessBlock, AlignsLatenciesWithDelayLines)
{
    constexpr int32_t kBlock = 256;
    struct Case { const char* name; double rate; int32_t fade; bool compInput; };
    const Case cases[] = {
        {"48 kHz",                   48000.0, 720, false},
        {"44.1 kHz: 661.5 rounds up", 44100.0, 662, false},
        {"48 kHz, compensated input", 48000.0, 720, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBlockRig rig(c.compInput ? Attributes{{"is-comp-input", "true"}} : Attributes{});
        CTestLeaf* early = rig.addSource({{0, 0, 0}}, c.rate);
        CTestLeaf* late = rig.addSource({{1, 0, 10}}, c.rate);
        rig.runBlock(kBlock);

        CAudioProcessDelayBlock* const* delays = rig.receiver->delayList();
        ASSERT_NE(delays[0], nullptr);
        EXPECT_EQ(delays[1], nullptr) << "one line";
        EXPECT_EQ(delays[0]->channel, &early->outputLink(0)->channels[0]);
        EXPECT_EQ(delays[0]->line.tap().delay, 10);
        EXPECT_EQ(delays[0]->line.crossFadeLength(), c.fade);
        EXPECT_EQ(rig.receiver->inputLatency(), 10);
        EXPECT_EQ(rig.receiver->mainPort()->channels[0].latency, 10);
        EXPECT_EQ(rig.receiver->mainPort()->channels[1].latency, 10);

        for (int32_t b = 1; b < 4; ++b)
            rig.runBlock(kBlock);
        CIdealDelay ideal(10, c.fade);
        ideal.addFade(rig.time, 10, 20);
        late->setOutputs({{1, 0, 20}}, c.rate);
        late->resendLayout();
        for (int32_t b = 0; b < 8; ++b)
            rig.runBlock(kBlock);
        EXPECT_EQ(delays[0]->line.tap().delay, 20);
        EXPECT_FALSE(delays[0]->line.tap().fading);

        std::vector<double> input;
        for (int64_t t = 0; t < rig.time; ++t)
            input.push_back(sourceValue(0, t));
        const double fill = c.compInput ? input[0] : 0.0;
        for (int64_t t = 0; t < rig.time; ++t) {
            const double want = ideal.expected(input, t, fill);
            if (std::fabs(rig.receiver->received[0][size_t(t)] - want) > 1e-9) {
                ADD_FAILURE() << "sample " << t << ": " << rig.receiver->received[0][size_t(t)] << ", expected " << want;
                break;
            }
            ASSERT_EQ(rig.receiver->received[1][size_t(t)], sourceValue(1, t)) << "the late channel passes";
        }
        expectPoolIntact(rig.graph.pool(), {rig.receiver});
    }
}

// The lines follow the links: a change after a reset applies at once (the line has not
// run since), a channel that stops arriving early loses its line at the next rebuild,
// and a link removed between blocks takes its line out of the delay list at once.
TEST(AudioProcessBlock, DelayLinesFollowTheLinks)
{
    constexpr int32_t kBlock = 128;
    CBlockRig rig;
    CTestLeaf* early = rig.addSource({{0, 0, 0}});
    CTestLeaf* late = rig.addSource({{1, 0, 10}});
    for (int32_t b = 0; b < 4; ++b)
        rig.runBlock(kBlock);

    {
        SCOPED_TRACE("reset, then a change: at once");
        rig.receiver->reset();
        const int64_t from = rig.time;
        late->setOutputs({{1, 0, 30}}, 48000.0);
        late->resendLayout();
        for (int32_t b = 0; b < 4; ++b)
            rig.runBlock(kBlock);
        CIdealDelay ideal(10, 720);
        ideal.jump(from, 30);
        ideal.forgetBefore(from, from);
        std::vector<double> input;
        for (int64_t t = 0; t < rig.time; ++t)
            input.push_back(sourceValue(0, t));
        for (int64_t t = 0; t < rig.time; ++t)
            ASSERT_EQ(rig.receiver->received[0][size_t(t)], ideal.expected(input, t, 0.0)) << "sample " << t;
    }
    {
        SCOPED_TRACE("the early channel stops: its line goes");
        early->setOutputs({}, 48000.0);
        early->resendLayout();
        rig.runBlock(kBlock);
        EXPECT_EQ(rig.receiver->delayList()[0], nullptr);
        EXPECT_EQ(early->outputLink(0)->delayBlocks.count(), 0);
        expectPoolIntact(rig.graph.pool(), {rig.receiver});
    }
    {
        SCOPED_TRACE("a removed link's line leaves the list at once and goes at the next rebuild");
        early->setOutputs({{0, 0, 0}}, 48000.0);
        early->resendLayout();
        rig.runBlock(kBlock);
        ASSERT_NE(rig.receiver->delayList()[0], nullptr);
        early->removeInput(rig.receiver, 0, 0);
        EXPECT_EQ(rig.receiver->delayList()[0], nullptr);
        rig.receiver->reset();
        rig.runBlock(kBlock);
        expectPoolIntact(rig.graph.pool(), {rig.receiver});
    }
}

// A port other than port 0 that loses its last link goes at the next rebuild, unless it
// still forwards; then it stays with no channels and passes that layout on.
TEST(AudioProcessBlock, DropsPortsWithoutLinksUnlessTheyForward)
{
    struct Case { const char* name; bool forwards; int32_t ports; };
    const Case cases[] = {
        {"no forwarding: dropped", false, 1},
        {"forwarding: kept",       true,  2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestGraphInstance graph;
        const CString name("plugin.composite");
        CTestComposite composite;
        CTestLeaf child;
        CTestLeaf main;
        CTestLeaf side;
        for (CAudioProcessBase* p : std::initializer_list<CAudioProcessBase*>{&composite, &child, &main, &side})
            p->setIdentity(&name, nullptr, &graph.context, 0, false, 0, &graph.pool());
        main.setOutputs({{0, 0, 0}}, 48000.0);
        side.setOutputs({{0, 0, 0}}, 48000.0);
        main.signal = side.signal = [](int32_t, int64_t) { return 1.0; };
        main.addInput(&composite, 0, 0);
        side.addInput(&composite, 1, 0);
        if (c.forwards) {
            composite.connectPort(1, &child, 0);
            composite.children.push_back(&child);
        }
        auto block = [&] {
            main.process();
            side.process();
            composite.process();
        };
        block();
        ASSERT_EQ(composite.ports().count(), 2);
        side.removeInput(&composite, 1, 0);
        block();
        EXPECT_EQ(composite.ports().count(), c.ports);
        if (c.forwards) {
            EXPECT_EQ(composite.ports()[1]->channelCount, 0);
            EXPECT_EQ(composite.forwardList()[0].link->channelCount, 0);
        }
        expectPoolIntact(graph.pool(), {&composite, &child});
    }
}

// A timed flag of 0 s fires in the next block; one whose time runs out within a block
// fires in the block after (48 kHz, blocks of 512 samples: 10.67 ms).
TEST(AudioProcessBlock, TimedFlagsFireTheBlockAfterTheirTime)
{
    struct Case { const char* name; double seconds; int32_t firesInBlock; };
    const Case cases[] = {
        {"0 s",                     0.0,                   1},
        {"5 ms",                    0.005,                 2},
        {"exactly one block",       512.0 / 48000.0,       2},
        {"11 ms",                   0.011,                 3},
        {"40 ms",                   0.040,                 5},
    };
    CBlockRig rig;
    rig.addSource({{0, 0, 0}});
    rig.runBlock(512);
    std::vector<uint8_t> flags(std::size(cases), 0);
    for (size_t i = 0; i < std::size(cases); ++i)
        rig.receiver->scheduleTimedFlag(cases[i].seconds, &flags[i]);
    EXPECT_TRUE(rig.receiver->paramsChanged());
    for (int32_t block = 1; block <= 5; ++block) {
        rig.runBlock(512);
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            EXPECT_EQ(flags[i], block >= cases[i].firesInBlock ? 1 : 0) << "block " << block;
        }
    }
    EXPECT_FALSE(rig.receiver->paramsChanged()) << "the update stops once every flag fired";

    // Records go back to the free list and serve again, beyond one chunk.
    std::vector<uint8_t> many(2 * CAudioProcessBase::kTimedFlagsPerChunk + 1, 0);
    for (uint8_t& flag : many)
        rig.receiver->scheduleTimedFlag(0.0, &flag);
    rig.runBlock(512);
    EXPECT_EQ(std::count(many.begin(), many.end(), 1), std::ptrdiff_t(many.size()));
}

// The first block rebuilds and runs update() with the layout-changed flag; a block
// without changes skips it; a sender's new layout brings it back once.
TEST(AudioProcessBlock, UpdateRunsWhenTheLayoutChanges)
{
    CBlockRig rig;
    CTestLeaf* source = rig.addSource({{0, 0, 0}});
    struct Step { const char* name; int32_t group; int32_t updates; bool layoutChanged; };
    const Step steps[] = {
        {"first block",        0, 1, true},
        {"nothing changed",    0, 1, false},
        {"another group",      3, 2, true},
        {"the same again",     3, 2, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        rig.receiver->layoutChangedInUpdate = false;
        source->setOutputs({{0, s.group, 0}}, 48000.0);
        source->resendLayout();
        rig.runBlock(32);
        EXPECT_EQ(rig.receiver->updates, s.updates);
        EXPECT_EQ(rig.receiver->layoutChangedInUpdate, s.layoutChanged);
        EXPECT_FALSE(rig.receiver->layoutChanged()) << "cleared after the update";
        EXPECT_EQ(rig.receiver->mainPort()->channels[0].group, s.group);
    }
}

// The small graph's receiver sums 0.25 x input and 0.75 x input delayed by 10 after
// delaying the first by 10: the host input delayed by 10, exactly, in blocks of any
// length; after every block each buffer is free once or in a ring.
TEST(AudioProcessBlock, SmallGraphAlignsAndKeepsItsBuffers)
{
    constexpr int32_t kChannels = 2;
    CSmallGraph graph(kChannels, 48000.0);
    graph.receiver->record = true;
    const int32_t blocks[] = {512, 100, 1, 512, 37, 512, 512, 300, 12, 512};
    std::mt19937 random(3);
    std::uniform_int_distribution<int32_t> dist(-1000, 1000);
    std::vector<double> input[kChannels];
    for (std::vector<double>& x : input) {
        for (int32_t i = 0; i < 4000; ++i)
            x.push_back(double(dist(random)) / 1024.0);
    }
    const double* channels[kChannels] = {input[0].data(), input[1].data()};
    int64_t t = 0;
    for (int32_t n : blocks) {
        graph.runBlock(channels, t, n);
        t += n;
        expectPoolIntact(graph.pool(), {graph.root.get(), graph.early.get(), graph.late.get(), graph.receiver.get()});
    }
    CIdealDelay ideal(CSmallGraph::kLateLatency, 1);
    for (int32_t c = 0; c < kChannels; ++c) {
        SCOPED_TRACE(c);
        ASSERT_EQ(int64_t(graph.receiver->received[c].size()), t);
        for (int64_t i = 0; i < t; ++i)
            ASSERT_EQ(graph.receiver->received[c][size_t(i)], ideal.expected(input[c], i, 0.0)) << "sample " << i;
    }
}

// Once warm, blocks of the small graph ask the system for nothing.
TEST(AudioProcessBlock, SmallGraphAllocatesNothingOnceWarm)
{
    constexpr int32_t kChannels = 2;
    constexpr int32_t kBlock = 512;
    CSmallGraph graph(kChannels, 48000.0);
    std::vector<double> input(kBlock * 8, 0.25);
    const double* channels[kChannels] = {input.data(), input.data()};
    {
        CSystemAllocationCount firstBlock;
        graph.runBlock(channels, 0, kBlock);
        EXPECT_GT(firstBlock.count(), 0u) << "the first block fills the pool's lists";
    }
    for (int32_t b = 0; b < 3; ++b)
        graph.runBlock(channels, 0, kBlock);

    CSystemAllocationCount allocations;
    for (int32_t b = 0; b < 200; ++b)
        graph.runBlock(channels, 0, kBlock);
    const uint64_t count = allocations.count();
    EXPECT_EQ(count, 0u);
}

// A pass-through composite made from its definition: without output children its
// target receives the composite's input buffers themselves (shared, not copied); with
// a child, the child's output instead; removing the child brings the input back.
TEST(AudioProcessBlock, CompositeForwardsItsInputOrItsChildsOutput)
{
    constexpr int32_t kChannels = 2;
    constexpr int32_t kBlock = 64;
    CTestGraphInstance graph;
    CDefinitionTree tree;
    CAudioProcessDefBase* compositeDef = tree.definition<CTestCompositeDef>(tree.root, "test:composite-def", "comp");
    CAudioProcessDefBase* leafDef = tree.definition<CTestLeafDef>(tree.root, "test:leaf-def", "leaf");
    ASSERT_EQ(tree.finish(compositeDef), "");
    ASSERT_EQ(tree.finish(leafDef), "");
    const CString rootName("plugin.modMain");
    const CString childName("plugin.modMain.child");
    const CString sinkName("plugin.modOutput");
    CAudioProcessBase* root = nullptr;
    CAudioProcessBase* child = nullptr;
    ASSERT_EQ(takeMessage(CAudioProcessDefBase::instantiate(compositeDef, root, rootName, &graph.context, 0, 0,
                                                             &graph.pool(), false, false)),
              "");
    ASSERT_EQ(takeMessage(CAudioProcessDefBase::instantiate(leafDef, child, childName, &graph.context, 0, 0,
                                                             &graph.pool(), false, false)),
              "");
    std::unique_ptr<CAudioProcessBase> ownedRoot(root), ownedChild(child);
    auto* composite = dynamic_cast<CTestComposite*>(root);
    auto* leaf = dynamic_cast<CTestLeaf*>(child);
    ASSERT_TRUE(composite && leaf);
    EXPECT_FALSE(composite->isLeaf());
    leaf->setOutputs({{0, 0, 0}, {1, 0, 0}}, 48000.0);
    leaf->gain = 2.0;
    composite->children.push_back(leaf);
    composite->connectPort(0, leaf, 0);

    CTestLeaf sink;
    sink.setIdentity(&sinkName, nullptr, &graph.context, 0, false, 0, &graph.pool());
    CTestHostLink host(root, kChannels, 48000.0);
    root->addInput(&sink, 0, 0);

    std::vector<double> input(kBlock);
    for (int32_t i = 0; i < kBlock; ++i)
        input[size_t(i)] = double(i) - 20.5;
    const double* channels[kChannels] = {input.data(), input.data()};
    struct Step { const char* name; int32_t change; double gain; bool shared; };
    const Step steps[] = {
        {"no output child: the input itself", 0,  1.0, true},
        {"an output child: its output",       1,  2.0, false},
        {"the child removed: the input again", -1, 1.0, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.change > 0)
            root->addChild(child);
        else if (s.change < 0)
            root->removeChild(child);
        host.send(graph.pool(), channels, 0, kBlock);
        const double* sent[kChannels] = {host.link->keyTable[0]->buffer, host.link->keyTable[1]->buffer};
        bool shared = true;
        std::vector<double> received;
        sink.onInputs = [&](CTestLeaf& receiver) {
            for (int32_t c = 0; c < kChannels; ++c) {
                const double* samples = receiver.mainPort()->channelPointers[c]->buffer;
                shared = shared && samples == sent[c];
                received.assign(samples, samples + kBlock);
            }
        };
        root->process();
        sink.process();
        EXPECT_EQ(shared, s.shared);
        ASSERT_EQ(received.size(), size_t(kBlock));
        for (int32_t i = 0; i < kBlock; ++i)
            ASSERT_EQ(received[size_t(i)], s.gain * input[size_t(i)]) << "sample " << i;
        expectPoolIntact(graph.pool(), {root, child, &sink});
    }
    root->resetLinks();
    child->resetLinks();
}
