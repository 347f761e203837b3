// The composite process: children made from markup, their links (auto links, link
// definitions, nodes, bypass and link states), what a rebuild creates, keeps and
// destroys, the processing order and its cycles, children whose instantiation failed,
// init's errors, and the steady block's allocations.

#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessLinkDef.h"

#include "AudioCompositeTestSupport.h"
#include "support/RecordingConsole.h"
#include "support/SystemAllocations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Strings = std::vector<std::string>;

// A composite definition "main" with the given attributes and children.
std::string mainDef(const std::string& attributes, const std::string& children)
{
    return "<defs><audio:process-def name=\"main\" " + attributes + ">" + children + "</audio:process-def></defs>";
}

// A global parameter of the composite over 0 .. 10 with default 0.
std::string paramXml(const char* name)
{
    return std::string("<audio:param name=\"") + name +
           "\" element-size=\"1\" is-global=\"true\" converter=\"real\" min-values=\"0\" max-values=\"10\" def-values=\"0\"/>";
}

// Every sample the sink received on both channels equals gain(t) x input(t - delay)
// (0 before the delay), the gain of the block the input sample entered in.
void expectOutput(const CCompositeRig& rig, const std::vector<double>& blockGains, int32_t blockLength,
                  int32_t delay)
{
    for (int32_t c = 0; c < CCompositeRig::kChannels; ++c) {
        SCOPED_TRACE(c);
        const std::vector<double>& received = rig.sink.received[c];
        ASSERT_EQ(int64_t(received.size()), rig.time());
        for (int64_t t = 0; t < rig.time(); ++t) {
            const int64_t from = t - delay;
            const double expected =
                from < 0 ? 0.0 : blockGains[size_t(from / blockLength)] * CCompositeRig::input(c, from);
            ASSERT_EQ(received[size_t(t)], expected) << "sample " << t;
        }
    }
}

} // namespace

// Children a, b, c with auto links: input -> a -> b -> c -> output, run in that order;
// nothing is made before the first block.
TEST_F(AudioCompositeTest, AutoLinksChainTheChildren)
{
    ASSERT_EQ(build(mainDef("is-auto-links=\"true\"",
                            R"(<test:chain-leaf name="a" test-gain="2"/>
                               <test:chain-leaf name="b" test-gain="3"/>
                               <test:chain-leaf name="c" test-gain="5"/>)")),
              "");
    EXPECT_TRUE(instantiated(composite()).empty());
    EXPECT_TRUE(composite().isStructureChanged());
    rig->sink.record = true;
    for (int32_t b = 0; b < 3; ++b)
        rig->runBlock(64);
    EXPECT_EQ(wiring(composite()), (Strings{"*/0>a/0", "a/0>b/0", "b/0>c/0", "c/0>*/0"}));
    EXPECT_EQ(sequenceNames(composite()), (Strings{"a", "b", "c"}));
    EXPECT_EQ(instantiated(composite()), (Strings{"a", "b", "c"}));
    expectOutput(*rig, {30.0, 30.0, 30.0}, 64, 0);
    expectPoolIntact(rig->pool(), {rig->root, rig->leaf("a"), rig->leaf("b"), rig->leaf("c"), &rig->sink});
}

// A block run in parts, with the pool used by other work between them, gives what the
// whole block gives (every sample 30 times the input three samples back), and every
// buffer the parts held goes back.
TEST_F(AudioCompositeTest, ABlockRunInPartsGivesWhatTheWholeBlockGives)
{
    ASSERT_EQ(build(mainDef("is-auto-links=\"true\"",
                            R"(<test:chain-leaf name="a" test-gain="2"/>
                               <test:chain-leaf name="b" test-gain="3"/>
                               <test:chain-leaf name="c" test-gain="5" test-delay="3"/>)")),
              "");
    rig->sink.record = true;
    rig->runBlock(64);
    ASSERT_EQ(composite().partCount(), 3);
    auto otherWork = [this] {
        double* a = rig->pool().alloc(64 * sizeof(double));
        double* b = rig->pool().alloc(512 * sizeof(double));
        a[0] = b[0] = -1.0;
        CAudioBufferPool::release(a);
        CAudioBufferPool::release(b);
    };
    for (int32_t parts : {3, 1, 2, 3})
        rig->runBlockInParts(64, parts, otherWork);
    rig->runBlock(64);
    expectOutput(*rig, std::vector<double>(6, 30.0), 64, 3);
    EXPECT_EQ(rig->leaf("c")->blocks, 6);
    expectPoolIntact(rig->pool(), {rig->root, rig->leaf("a"), rig->leaf("b"), rig->leaf("c"), &rig->sink});
}

// Bypassing b chains a to c; a and c keep their processes and their state (c's own
// delay carries on across the change); b's process is parked (kept, unlinked, out of the
// processing order) and taken back when the state stops holding.
TEST_F(AudioCompositeTest, BypassedChildIsChainedAroundAndComesBack)
{
    ASSERT_EQ(build(mainDef("is-auto-links=\"true\"",
                            paramXml("bypass-b") +
                                R"(<audio:process-bypass-state name="s" id="3" param="bypass-b" value="1"/>
                                   <test:chain-leaf name="a" test-gain="2"/>
                                   <test:chain-leaf name="b" test-gain="3" bypass-state-id="3"/>
                                   <test:chain-leaf name="c" test-gain="5" test-delay="3"/>)")),
              "");
    rig->sink.record = true;
    rig->runBlock(64);
    CChainLeaf* a = rig->leaf("a");
    CChainLeaf* b = rig->leaf("b");
    CChainLeaf* c = rig->leaf("c");
    ASSERT_TRUE(a && b && c);
    const int32_t live = CChainLeaf::live;

    struct Step { const char* name; double bypass; Strings wiring; int32_t liveChange; };
    const Step steps[] = {
        {"bypassed",      1.0, {"*/0>a/0", "a/0>c/0", "c/0>*/0"},            0},
        {"still",         1.0, {"*/0>a/0", "a/0>c/0", "c/0>*/0"},            0},
        {"back",          0.0, {"*/0>a/0", "a/0>b/0", "b/0>c/0", "c/0>*/0"},  0},
    };
    std::vector<double> gains = {30.0};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        rig->setParam("plugin.modMain.bypass-b", s.bypass);
        rig->runBlock(64);
        gains.push_back(s.bypass > 0.5 ? 10.0 : 30.0);
        EXPECT_EQ(wiring(composite()), s.wiring);
        EXPECT_EQ(rig->leaf("a"), a);
        EXPECT_EQ(rig->leaf("c"), c);
        EXPECT_EQ(CChainLeaf::live, live + s.liveChange);
        EXPECT_EQ(rig->leaf("b"), b);
        EXPECT_EQ(composite().isInstantiated(composite().child(CString("b"))), s.bypass < 0.5);
        EXPECT_EQ(sequenceNames(composite()).size(), s.bypass < 0.5 ? 3u : 2u);
    }
    EXPECT_EQ(a->blocks, 4);
    EXPECT_EQ(c->blocks, 4);
    EXPECT_EQ(b->blocks, 2) << "the same process, run before and after";
    expectOutput(*rig, gains, 64, 3);
}

// What the links of a definition make, one markup per case: the links counted after a
// block (children's lists by creation, then the output's) and the children that have a
// process.
TEST_F(AudioCompositeTest, LinkDefinitionsAndNodes)
{
    auto link = [](const char* src, const char* dst, const char* more = "") {
        return std::string("<audio:process-link src=\"") + src + "\" dst=\"" + dst + "\" " + more + "/>";
    };
    const std::string leafA = R"(<test:chain-leaf name="a"/>)";
    const std::string leafB = R"(<test:chain-leaf name="b"/>)";
    const std::string nodeN = R"(<audio:modNode name="n"/>)";
    struct Case { const char* name; std::string attributes; std::string children; Strings wiring; Strings made; };
    const Case cases[] = {
        {"an unreachable child is never made", "",
         leafA + R"(<test:chain-leaf name="u"/>)" + link("*", "a") + link("a", "*"),
         {"*/0>a/0", "a/0>*/0"}, {"a"}},
        {"a child fed only on port 1 loses its links", "",
         leafA + R"(<test:chain-leaf name="s"/>)" + link("*", "a") + link("a", "*") + link("*", "s/1"),
         {"*/0>a/0", "a/0>*/0"}, {"a"}},
        {"... also when it feeds a live link: it would run without input", "",
         leafA + R"(<test:chain-leaf name="s"/>)" + link("*", "a") + link("a", "*") + link("*", "s/1") +
             link("s", "a/1"),
         {"*/0>a/0", "a/0>*/0"}, {"a"}},
        {"through a node: port 0 of the source, the port of the link out", "",
         leafA + nodeN + leafB + link("*", "a") + link("*", "b") + link("a/1", "n/3") + link("n/1", "b/2") +
             link("b", "*"),
         {"*/0>a/0", "*/0>b/0", "a/0>b/2", "b/0>*/0"}, {"a", "b"}},
        {"a node in the auto chain", "is-auto-links=\"true\"",
         leafA + nodeN + leafB, {"*/0>a/0", "a/0>b/0", "b/0>*/0"}, {"a", "b"}},
        {"a node first and last in the auto chain", "is-auto-links=\"true\"",
         nodeN + leafA + R"(<audio:modNode name="m"/>)", {"*/0>a/0", "a/0>*/0"}, {"a"}},
        {"the input is not joined to the output", "",
         nodeN + link("*", "n") + link("n", "*"), {}, {}},
        {"* to * adds nothing", "", leafA + link("*", "*"), {}, {}},
        {"nodes that feed each other pass on what reaches them", "",
         nodeN + R"(<audio:modNode name="m"/>)" + leafB + link("*", "n") + link("n", "m") + link("m", "n") +
             link("m", "b") + link("b", "*"),
         {"*/0>b/0", "b/0>*/0"}, {"b"}},
        {"a port-0 cycle away from the input is unfed", "",
         leafA + leafB + R"(<test:chain-leaf name="c"/>)" + link("a", "b") + link("b", "a") + link("*", "c") +
             link("c", "*"),
         {"*/0>c/0", "c/0>*/0"}, {"c"}},
        {"a prototype is no child", "is-auto-links=\"true\"",
         R"(<test:chain-leaf name="p" is-prototype="true"/>)" + leafA, {"*/0>a/0", "a/0>*/0"}, {"a"}},
        {"an out-of-order child is left out of the chain", "is-auto-links=\"true\"",
         leafA + R"(<test:chain-leaf name="o" is-outoforder="true"/>)" + leafB,
         {"*/0>a/0", "a/0>b/0", "b/0>*/0"}, {"a", "b"}},
        {"a bypass state without id governs children without bypass-state-id", "is-auto-links=\"true\"",
         R"(<audio:process-bypass-state name="s" param="unset" value="0"/>
            <test:chain-leaf name="a"/><test:chain-leaf name="b" bypass-state-id="5"/>)",
         {"*/0>b/0", "b/0>*/0"}, {"b"}},
        {"a link definition named by a bypass state that holds", "",
         R"(<audio:process-bypass-state name="s" id="2" param="unset" value="0"/>)" + leafA + leafB +
             link("*", "a") + link("a", "b", "bypass-state-id=\"7 2\"") + link("a", "*"),
         {"*/0>a/0", "a/0>*/0"}, {"a"}},
        {"links of a state no link state has", "",
         leafA + leafB + link("*", "a") + link("a", "*") + link("*", "b", "state-id=\"0\"") +
             link("b", "*", "state-id=\"0\""),
         {"*/0>a/0", "a/0>*/0"}, {"a"}},
        {"two children into the output", "",
         leafA + leafB + link("*", "a") + link("*", "b") + link("a", "*") + link("b", "*"),
         {"*/0>a/0", "*/0>b/0", "a/0>*/0", "b/0>*/0"}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig = std::make_unique<CCompositeRig>();
        ASSERT_EQ(build(mainDef(c.attributes, c.children)), "");
        rig->runBlock(64);
        EXPECT_EQ(wiring(composite()), c.wiring);
        EXPECT_EQ(instantiated(composite()), c.made);
        for (const CAudioProcess::CChildEntry* entry : composite().children()) {
            if (entry->isNode) {
                EXPECT_EQ(entry->process, nullptr) << "a node is never made";
                EXPECT_FALSE(composite().isInstantiated(entry));
            }
        }
        EXPECT_EQ(composite().child("p"), nullptr);
    }
}

// Links of state 3 apply only while a link state reads 3 (its parameter taken to the
// nearest whole number); the state -1 ones always.
TEST_F(AudioCompositeTest, LinkStateSelectsItsLinks)
{
    ASSERT_EQ(build(mainDef("", paramXml("route") +
                                    R"(<test:process-link-state name="ls" param="plugin.modMain.route"/>
                                       <test:chain-leaf name="a" test-gain="2"/>
                                       <test:chain-leaf name="b" test-gain="3"/>
                                       <audio:process-link src="*" dst="a"/>
                                       <audio:process-link src="a" dst="*"/>
                                       <audio:process-link src="a" dst="b" state-id="3"/>
                                       <audio:process-link src="b" dst="*" state-id="3"/>)")),
              "");
    rig->sink.record = true;
    struct Step { const char* name; double route; Strings wiring; double gain; };
    const Step steps[] = {
        {"state 0",   0.0, {"*/0>a/0", "a/0>*/0"},                       2.0},
        {"state 3",   2.6, {"*/0>a/0", "a/0>b/0", "a/0>*/0", "b/0>*/0"},  8.0},
        {"state 2",   2.4, {"*/0>a/0", "a/0>*/0"},                       2.0},
        {"state 3 again", 3.4, {"*/0>a/0", "a/0>b/0", "a/0>*/0", "b/0>*/0"}, 8.0},
    };
    std::vector<double> gains;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        rig->setParam("plugin.modMain.route", s.route);
        rig->runBlock(32);
        gains.push_back(s.gain);
        EXPECT_EQ(wiring(composite()), s.wiring);
        ASSERT_EQ(composite().linkStates().count(), 1);
        EXPECT_EQ(composite().linkStates()[0]->currentState, int32_t(s.route + 0.5));
    }
    expectOutput(*rig, gains, 32, 0);
}

// Input -> a on port 0, a -> b and b -> a on a's port 1 form a cycle: the rebuild says so
// on the console and neither child is made.
TEST_F(AudioCompositeTest, CycleIsReportedAndItsChildrenDoNotRun)
{
    ASSERT_EQ(build(mainDef("", R"(<test:chain-leaf name="a"/><test:chain-leaf name="b"/>
                                   <audio:process-link src="*" dst="a"/>
                                   <audio:process-link src="a" dst="b"/>
                                   <audio:process-link src="b" dst="a/1"/>)")),
              "");
    CRecordingConsole console;
    rig->runBlock(64);
    EXPECT_EQ(console.lines(), (Strings{"process seq err // plugin.modMain"}));
    EXPECT_EQ(instantiated(composite()), Strings{});
    EXPECT_TRUE(composite().sequence().isEmpty());
    rig->runBlock(64);
    EXPECT_EQ(console.lines().size(), 1u) << "printed by the rebuild only";
}

// The two shapes whose dead children once ran without input or left the output's
// buffers empty: a child fed only on its port 1 that feeds the output, and a cycle that
// feeds the output. Each prints one line when the graph is built, never per block; the
// dead children are not made and add silence: the output is a's alone.
TEST_F(AudioCompositeTest, DeadChildrenPrintOneLineAndAddSilence)
{
    auto link = [](const char* src, const char* dst) {
        return std::string("<audio:process-link src=\"") + src + "\" dst=\"" + dst + "\"/>";
    };
    const std::string leafA = R"(<test:chain-leaf name="a" test-gain="2"/>)" + link("*", "a") + link("a", "*");
    struct Case { const char* name; std::string children; Strings lines; };
    const Case cases[] = {
        {"fed only on port 1, feeding the output",
         leafA + R"(<test:chain-leaf name="s" test-gain="5"/>)" + link("*", "s/1") + link("s", "*"),
         {"process without input not run // plugin.modMain.s"}},
        {"a cycle feeding the output",
         leafA + R"(<test:chain-leaf name="b" test-gain="3"/><test:chain-leaf name="c" test-gain="5"/>)" +
             link("*", "b") + link("b", "c") + link("c", "b/1") + link("c", "*"),
         {"process seq err // plugin.modMain"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig = std::make_unique<CCompositeRig>();
        ASSERT_EQ(build(mainDef("", c.children)), "");
        rig->sink.record = true;
        CRecordingConsole console;
        for (int i = 0; i < 3; ++i)
            rig->runBlock(64);
        EXPECT_EQ(console.lines(), c.lines);
        EXPECT_EQ(instantiated(composite()), Strings{"a"});
        EXPECT_EQ(wiring(composite()), (Strings{"*/0>a/0", "a/0>*/0"}));
        expectOutput(*rig, {2.0, 2.0, 2.0}, 64, 0);
    }
}

// A child whose instantiation failed (a parameter filter that cannot be made, or an init
// error) is counted without a process: its links are kept but not wired, it has no place
// in the order, and reset and resetLinks pass it by; the chain after it runs on.
TEST_F(AudioCompositeTest, FailedChildTakesNoPart)
{
    struct Case { const char* name; const char* child; const char* error; };
    const Case cases[] = {
        {"its filter fails", R"(<test:chain-leaf name="f"><audio:param-filter-mult name="m" src="x" dst="y"/></test:chain-leaf>)",
         "Not enough source parameters 1 defined in the param filter (required 2)."},
        {"its init fails", R"(<test:leaf-def name="f" test-fail-init="true"/>)", "Init failed."},
    };
    // f's successor has no inputs: it sends blocks of a source's length.
    const int32_t block = CCompositeRig::kSourceBlock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig = std::make_unique<CCompositeRig>();
        ASSERT_EQ(build(mainDef("is-auto-links=\"true\"", std::string(R"(<test:chain-leaf name="a"/>)") + c.child +
                                                             R"(<test:chain-leaf name="b" test-gain="3"/>)")),
                  "");
        CRecordingConsole console;
        rig->runBlock(block);
        ASSERT_FALSE(console.lines().empty());
        EXPECT_EQ(console.lines()[0], c.error);
        EXPECT_EQ(wiring(composite()), (Strings{"*/0>a/0", "a/0>f/0", "f/0>b/0", "b/0>*/0"}));
        EXPECT_EQ(instantiated(composite()), (Strings{"a", "b"}));
        EXPECT_EQ(composite().instantiatedCount(composite().child("f")), 2u);
        EXPECT_EQ(sequenceNames(composite()), (Strings{"a", "b"}));
        EXPECT_EQ(rig->leaf("a")->outputConnectionCount(), 0) << "nothing wired to f";
        rig->runBlock(block);
        EXPECT_EQ(rig->leaf("b")->blocks, 2);
        composite().reset();
        composite().resetLinks();
    }
}

// A composite of a definition of another class fails init; a second child under a name
// already taken fails (the object tree never gives two definitions one name, so the
// second comes through addProcess itself).
TEST_F(AudioCompositeTest, InitErrors)
{
    ASSERT_EQ(takeMessage(rig->load(R"(<defs><test:composite-leaf-def name="main"/></defs>)")), "");
    CErrorList* error = rig->instantiate("main");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(utf8(error->line(0)), "Audio process def of invalid class supplied.");
    EXPECT_NE(utf8(error->line(1)).find("// plugin.modMain"), std::string::npos);
    CErrorList::release(error);

    rig = std::make_unique<CCompositeRig>();
    ASSERT_EQ(build(mainDef("", R"(<test:chain-leaf name="a"/>)")), "");
    error = composite().addProcess(rig->def<CAudioProcessDef>("main")->childDefs()[0], CString("a"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(utf8(error->line(0)), "Duplicate audio process name 'a'.");
    EXPECT_NE(utf8(error->line(1)).find("// plugin.modMain"), std::string::npos);
    CErrorList::release(error);
    EXPECT_EQ(composite().children().count(), 1);
}

// A child marked removed goes with its process at the next block; the chain closes.
TEST_F(AudioCompositeTest, RemovedChildGoesAtTheNextBlock)
{
    ASSERT_EQ(build(mainDef("is-auto-links=\"true\"", R"(<test:chain-leaf name="a"/><test:chain-leaf name="b"/>
                                                      <test:chain-leaf name="c"/>)")),
              "");
    rig->runBlock(64);
    const int32_t live = CChainLeaf::live;
    composite().removeProcess(CString("b"));
    composite().removeProcess(CString("none"));
    rig->runBlock(64);
    EXPECT_EQ(composite().child("b"), nullptr);
    EXPECT_EQ(CChainLeaf::live, live - 1);
    EXPECT_EQ(wiring(composite()), (Strings{"*/0>a/0", "a/0>c/0", "c/0>*/0"}));
    EXPECT_EQ(sequenceNames(composite()), (Strings{"a", "c"}));
}

// Once warm, blocks of a composite whose states do not change ask the system for nothing.
TEST_F(AudioCompositeTest, SteadyBlocksAllocateNothing)
{
    ASSERT_EQ(build(mainDef("is-auto-links=\"true\"",
                            paramXml("bypass-b") + paramXml("route") +
                                R"(<audio:process-bypass-state name="s" id="3" param="bypass-b" value="1"/>
                                   <test:process-link-state name="ls" param="plugin.modMain.route"/>
                                   <test:chain-leaf name="a" test-gain="2"/>
                                   <test:chain-leaf name="b" test-gain="3" bypass-state-id="3"/>
                                   <audio:modNode name="n"/>
                                   <test:chain-leaf name="c" test-gain="5" test-delay="3"/>)")),
              "");
    for (int32_t b = 0; b < 4; ++b)
        rig->runBlock(512);
    CSystemAllocationCount allocations;
    for (int32_t b = 0; b < 200; ++b)
        rig->runBlock(512);
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(rig->leaf("c")->blocks, 204);
}

// The definition collects child definitions, link definitions by state id (ascending,
// each in child order), link-state and bypass-state definitions, and skips the rest; of
// two bypass states with one id, the later governs.
TEST_F(AudioCompositeTest, DefinitionCollectsItsChildren)
{
    ASSERT_EQ(build(mainDef("is-auto-links=\"true\"",
                            paramXml("gain") + R"(<test:chain-leaf name="a"/>
                               <audio:process-link name="l1" src="a" dst="*" state-id="2"/>
                               <audio:process-link name="l2" src="*" dst="a"/>
                               <audio:process-bypass-state name="s1" id="1" param="unset" value="0"/>
                               <test:process-link-state name="ls" param="x"/>
                               <audio:modNode name="n"/>
                               <audio:process-link name="l3" src="*" dst="n" state-id="2"/>
                               <audio:process-bypass-state name="s2" id="1" param="unset" value="1"/>
                               <test:chain-leaf name="b" bypass-state-id="1"/>
                               <core:object name="other"/>)")),
              "");
    const CAudioProcessDef* def = rig->def<CAudioProcessDef>("main");
    EXPECT_TRUE(def->isAutoLinks());
    Strings children;
    for (CAudioProcessDefBase* child : def->childDefs())
        children.push_back(utf8(child->getName()));
    EXPECT_EQ(children, (Strings{"a", "n", "b"}));
    Strings links;
    for (auto* node = def->linkDefs().first(); node; node = CAudioProcessDef::LinkDefMap::next(node)) {
        for (CAudioProcessLinkDef* link : node->value)
            links.push_back(std::to_string(node->key) + ":" + utf8(link->getName()));
    }
    EXPECT_EQ(links, (Strings{"-1:l2", "2:l1", "2:l3"}));
    EXPECT_EQ(def->linkStateDefs().count(), 1);
    ASSERT_EQ(def->bypassStateDefs().count(), 2);
    EXPECT_EQ(utf8(def->bypassStateDefs()[1]->getName()), "s2");

    EXPECT_FALSE(rig->root->isLeaf());
    EXPECT_EQ(composite().bypassStates().count(), 2);
    rig->runBlock(64);
    EXPECT_EQ(instantiated(composite()), (Strings{"a", "b"})) << "s2 (does not hold) governs id 1";
}
