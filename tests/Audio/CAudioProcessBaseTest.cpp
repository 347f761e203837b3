// Wiring of process nodes: links and their layouts, connections of leaves and
// composites, forwarding replaced by output children and restored, removal of absent
// and duplicate connections, ports dropped when unused, and resetLinks.

#include "Audio/CAudioProcessBase.h"

#include "support/AudioGraphRig.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

std::vector<CAudioProcessLink*> linksOf(CAudioProcessBase& process, uint32_t portId)
{
    for (CAudioProcessPort* port : process.ports()) {
        if (port->id == portId)
            return std::vector<CAudioProcessLink*>(port->links.begin(), port->links.end());
    }
    return {};
}

std::vector<CAudioProcessLink*> arriving(const CAudioProcessBase& process)
{
    std::vector<CAudioProcessLink*> links;
    for (CAudioProcessLink* const* link = process.inputLinks(); *link; ++link)
        links.push_back(*link);
    return links;
}

CAudioProcessChannel channel(int32_t key, int32_t group, int32_t latency)
{
    CAudioProcessChannel c;
    c.key = key;
    c.group = group;
    c.latency = latency;
    return c;
}

} // namespace

// A new link (rate 1.0, no channels) given an empty layout at rate 1.0 stays quiet; an
// identical layout given twice raises the receiver once; any difference raises it again.
TEST(AudioProcessLink, LayoutRaisesTheReceiverOncePerChange)
{
    CTestLeaf receiver;
    CAudioProcessLink* link = receiver.addPortLink(0, 1);
    EXPECT_EQ(arriving(receiver), std::vector<CAudioProcessLink*>{link});
    const int32_t start = receiver.changeCounter();

    const CAudioProcessChannel layout[] = {channel(0, 0, 0), channel(16 + 1, 2, 5)};
    const CAudioProcessChannel later[] = {channel(0, 0, 0), channel(16 + 1, 2, 6)};
    struct Case { const char* name; const CAudioProcessChannel* records; int32_t count; double rate; int32_t raised; };
    const Case cases[] = {
        {"empty at rate 1.0",         nullptr, 0, 1.0,     0},
        {"two channels at 48 kHz",    layout,  2, 48000.0, 1},
        {"the same again",            layout,  2, 48000.0, 1},
        {"another latency",           later,   2, 48000.0, 2},
        {"another rate",              later,   2, 44100.0, 3},
        {"one channel fewer",         later,   1, 44100.0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link->setChannelLayout(c.records, c.count, c.rate);
        EXPECT_EQ(receiver.changeCounter() - start, c.raised);
        EXPECT_EQ(link->channelCount, c.count);
    }
    // Link form: the channel number and the output index apart; the key table by the
    // output-form key.
    EXPECT_EQ(link->keyTable[17], &link->channels[1]);
    EXPECT_EQ(link->channels[1].key, 1);
    EXPECT_EQ(link->channels[1].outputIndex, 1);
    EXPECT_EQ(link->channels[1].group, 2);
}

// A leaf's connection is a link in the target's port carrying the leaf's layout.
TEST(AudioProcessWiring, LeafConnectionIsALinkWithItsLayout)
{
    CTestLeaf sender;
    CTestLeaf target;
    sender.setOutputs({{0, 3, 7}, {16 + 2, 3, 7}}, 48000.0);
    const int32_t start = target.changeCounter();
    sender.addInput(&target, 2, 1);
    const std::vector<CAudioProcessLink*> links = linksOf(target, 2);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(sender.outputLink(0), links[0]);
    EXPECT_EQ(links[0]->sourceOutput, 1u);
    EXPECT_EQ(links[0]->sampleRate, 48000.0);
    EXPECT_EQ(links[0]->channelCount, 2);
    EXPECT_EQ(target.changeCounter(), start + 1);
    EXPECT_EQ(sender.outputConnectionCount(), 1);
    EXPECT_EQ(sender.lastOutputConnection(), 0);
}

// Without output children a composite forwards its main input to its targets; the
// first child takes the connections over, and removing the last one brings the
// forwarding back.
TEST(AudioProcessWiring, OutputChildrenReplaceForwarding)
{
    CTestComposite composite;
    CTestLeaf target;
    CTestLeaf first;
    CTestLeaf second;

    composite.addInput(&target, 0, 0);
    ASSERT_EQ(composite.mainPort()->forwards.count(), 1);
    EXPECT_EQ(linksOf(target, 0), std::vector<CAudioProcessLink*>{composite.mainPort()->forwards[0].link});
    EXPECT_EQ(composite.forwardList()[0].link, composite.mainPort()->forwards[0].link);
    EXPECT_EQ(composite.forwardList()[1].link, nullptr);

    composite.addChild(&first);
    EXPECT_EQ(composite.mainPort()->forwards.count(), 0);
    EXPECT_EQ(composite.forwardList()[0].link, nullptr);
    EXPECT_EQ(linksOf(target, 0), std::vector<CAudioProcessLink*>{first.outputLink(0)});

    composite.addChild(&second);
    EXPECT_EQ(linksOf(target, 0), (std::vector<CAudioProcessLink*>{first.outputLink(0), second.outputLink(0)}));

    // A connection made now reaches every child.
    composite.addInput(&target, 1, 0);
    EXPECT_EQ(linksOf(target, 1).size(), 2u);
    composite.removeInput(&target, 1, 0);
    EXPECT_TRUE(linksOf(target, 1).empty());

    composite.removeChild(&first);
    EXPECT_EQ(first.outputConnectionCount(), 0);
    EXPECT_EQ(linksOf(target, 0), std::vector<CAudioProcessLink*>{second.outputLink(0)});
    composite.removeChild(&first);  // not a child any more: nothing
    EXPECT_EQ(linksOf(target, 0).size(), 1u);

    composite.removeChild(&second);
    ASSERT_EQ(composite.mainPort()->forwards.count(), 1);
    EXPECT_EQ(linksOf(target, 0), std::vector<CAudioProcessLink*>{composite.mainPort()->forwards[0].link});
    EXPECT_EQ(second.outputConnectionCount(), 0);
}

// removeInput of a connection that does not exist changes nothing; of two identical
// connections the first goes, and the output links move down.
TEST(AudioProcessWiring, RemoveInputTakesTheFirstMatchOnly)
{
    CTestLeaf sender;
    CTestLeaf target;
    sender.addInput(&target, 0, 0);
    sender.addInput(&target, 0, 0);
    const std::vector<CAudioProcessLink*> links = linksOf(target, 0);
    ASSERT_EQ(links.size(), 2u);

    struct Case { const char* name; uint32_t port; uint32_t output; int32_t connections; int32_t raised; };
    const Case cases[] = {
        {"another port: nothing",          1, 0, 2, 0},
        {"another source output: nothing", 0, 1, 2, 0},
        {"the duplicate: the first goes",  0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t before = target.changeCounter();
        sender.removeInput(&target, c.port, c.output);
        EXPECT_EQ(sender.outputConnectionCount(), c.connections);
        EXPECT_EQ(sender.lastOutputConnection(), c.connections - 1);
        EXPECT_EQ(target.changeCounter() - before, c.raised);
        EXPECT_EQ(target.ports().count(), 1) << "a lookup of an absent connection creates no port";
    }
    EXPECT_EQ(linksOf(target, 0), std::vector<CAudioProcessLink*>{links[1]});
    EXPECT_EQ(sender.outputLink(0), links[1]);
    EXPECT_EQ(sender.outputLink(1), nullptr);
    EXPECT_EQ(arriving(target), std::vector<CAudioProcessLink*>{links[1]});
}

// Disconnecting port 0 never marks it for dropping; another port left with nothing
// raises the process's counter and goes at the next rebuild.
TEST(AudioProcessWiring, OnlyAnEmptiedPortOtherThanZeroIsDropped)
{
    struct Case { const char* name; uint32_t port; int32_t raised; int32_t portsAfterRebuild; };
    const Case cases[] = {
        {"port 0", 0, 0, 1},
        {"port 3", 3, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestComposite process;
        CTestLeaf target;
        process.connectPort(c.port, &target, 0);
        process.rebuildInputs();
        const int32_t before = process.changeCounter();
        const int32_t targetBefore = target.changeCounter();
        process.disconnectPort(c.port, &target, 0);
        EXPECT_EQ(process.changeCounter() - before, c.raised);
        EXPECT_EQ(target.changeCounter() - targetBefore, 1);
        EXPECT_TRUE(linksOf(target, 0).empty());
        process.disconnectPort(c.port, &target, 0);  // gone already: nothing
        EXPECT_EQ(process.changeCounter() - before, c.raised);
        process.rebuildInputs();
        EXPECT_EQ(process.ports().count(), c.portsAfterRebuild);
        EXPECT_EQ(process.mainPort(), process.ports()[0]);
    }
}

// resetLinks destroys a leaf's outgoing links in its targets' ports, raising each target
// once per link; a composite also ends its forwarding and forgets its children.
TEST(AudioProcessWiring, ResetLinksDetachesFromTheGraph)
{
    CTestLeaf leaf;
    CTestLeaf first;
    CTestLeaf second;
    leaf.addInput(&first, 0, 0);
    leaf.addInput(&first, 1, 0);
    leaf.addInput(&second, 0, 0);
    const int32_t firstBefore = first.changeCounter();
    const int32_t secondBefore = second.changeCounter();
    leaf.resetLinks();
    EXPECT_EQ(first.changeCounter() - firstBefore, 2);
    EXPECT_EQ(second.changeCounter() - secondBefore, 1);
    EXPECT_TRUE(arriving(first).empty());
    EXPECT_TRUE(arriving(second).empty());
    EXPECT_EQ(leaf.outputConnectionCount(), 0);

    CTestComposite composite;
    CTestLeaf child;
    CTestLeaf target;
    composite.connectPort(1, &target, 1);
    composite.addInput(&target, 0, 0);
    composite.addChild(&child);
    composite.resetLinks();
    EXPECT_TRUE(arriving(target).empty());
    EXPECT_EQ(child.outputConnectionCount(), 0);
    EXPECT_TRUE(composite.outputChildren().isEmpty());
    EXPECT_EQ(composite.forwardList()[0].link, nullptr);
}
