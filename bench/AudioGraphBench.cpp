// The processing graph's steady-state block beside a plain loop doing the same
// arithmetic, in the same run:
//  - AudioGraph/PlainLoop: per channel 0.25 x and 0.75 x, each through a 10-sample ring
//    (the first for the alignment, the second for the late branch's own delay), summed.
//  - AudioGraph/SmallGraph: the small graph of tests/support/AudioGraphRig.h (host link,
//    a root forwarding to an early and a late leaf, latencies 0 and 10, a receiver
//    summing them after aligning them); it reports vsPlainLoop, its processor time per
//    block over the plain loop's (the cost of the graph's bookkeeping).
//  - AudioGraph/ChainByHand: three leaves (gains 2, 3, 5) chained by hand behind a
//    pass-through root, a sink after them.
//  - AudioGraph/ChainComposite: the same three leaves as the auto-linked children of a
//    composite made from its definition (tests/support/AudioCompositeRig.h); it reports
//    vsByHand, its time per block over the hand-wired chain's.
//  - AudioGraph/BypassToggle: that composite with the middle child under a bypass state
//    whose parameter flips before every block: each block rebuilds, destroying or making
//    the child; it reports vsComposite, its time per block over the steady composite's.
//  - AudioGraph/TerminalPlainLoop: per channel the input copied into a buffer and
//    multiplied by a gain into another, as the host link and one gain module do.
//  - AudioGraph/TerminalSteady: a terminal made from its definition with a gain module
//    per channel (tests/support/AudioTerminalRig.h), fed by a host link, sending to a
//    sink; reports vsPlainLoop against TerminalPlainLoop.
//  - AudioGraph/TerminalFadePlainLoop: the same copy, two gains and their raised-cosine
//    mix by the two-term recurrence.
//  - AudioGraph/TerminalCrossFade: the terminal while a smooth gain change fades (a fade
//    longer than the run); reports vsPlainLoop against TerminalFadePlainLoop.
// 2 channels, blocks of 512 samples at 48 kHz; every benchmark reports ns/sample.
#include "Audio/AudioParamClassTable.h"
#include "Audio/Converters/AudioConverterClassTable.h"
#include "Audio/Processes/AudioModuleClassTable.h"
#include "Audio/ParamFilters/AudioParamFilterClassTable.h"
#include "BenchSupport.h"
#include "Core/CClassRegistry.h"
#include "support/AudioCompositeRig.h"
#include "support/AudioGraphRig.h"
#include "support/AudioTerminalRig.h"

#include <cmath>
#include <numbers>

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

namespace {

using zek::bench::randomValues;
using zek::bench::timeLoop;

constexpr int32_t kChannels = 2;
constexpr int32_t kBlock = 512;
constexpr int32_t kDelay = zek::test::CSmallGraph::kLateLatency;

double gPlainSeconds = 0.0;

void report(benchmark::State& state, double seconds)
{
    state.counters["ns/sample"] = seconds * 1e9 / double(kBlock);
}

void plainLoop(benchmark::State& state)
{
    const std::vector<double> input = randomValues(kBlock, 1);
    std::array<std::array<double, kDelay>, kChannels> earlyRing{}, lateRing{};
    std::vector<double> output(size_t(kChannels) * kBlock);
    int32_t at = 0;
    const double seconds = timeLoop(state, [&] {
        int32_t pos = at;
        for (int32_t c = 0; c < kChannels; ++c) {
            pos = at;
            double* out = output.data() + c * kBlock;
            for (int32_t i = 0; i < kBlock; ++i) {
                const double early = earlyRing[size_t(c)][size_t(pos)];
                const double late = lateRing[size_t(c)][size_t(pos)];
                earlyRing[size_t(c)][size_t(pos)] = 0.25 * input[size_t(i)];
                lateRing[size_t(c)][size_t(pos)] = 0.75 * input[size_t(i)];
                out[i] = early + late;
                pos = pos + 1 == kDelay ? 0 : pos + 1;
            }
        }
        at = pos;
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    });
    gPlainSeconds = seconds;
    report(state, seconds);
}

void smallGraph(benchmark::State& state)
{
    zek::test::CSmallGraph graph(kChannels, 48000.0);
    const std::vector<double> input = randomValues(kBlock, 1);
    const double* channels[kChannels] = {input.data(), input.data()};
    for (int32_t b = 0; b < 8; ++b)
        graph.runBlock(channels, 0, kBlock);
    const double seconds = timeLoop(state, [&] {
        graph.runBlock(channels, 0, kBlock);
        benchmark::ClobberMemory();
    });
    report(state, seconds);
    if (gPlainSeconds > 0.0)
        state.counters["vsPlainLoop"] = seconds / gPlainSeconds;
}

double gByHandSeconds = 0.0;
double gCompositeSeconds = 0.0;

// The classes the composite's markup names, registered once.
bool registerCompositeClasses()
{
    static const bool registered = [] {
        bool ok = true;
        for (const zek::CClassTableEntry* table :
             {zek::audioParamClassTable(), zek::audioConverterClassTable(), zek::audioParamFilterClassTable(),
              zek::audioModuleClassTable(), zek::test::compositeRigClassTable()}) {
            zek::CErrorList* error = zek::CClassRegistry::registerClassTable(table);
            ok = ok && !error;
            zek::CErrorList::printAndRelease(error);
        }
        return ok;
    }();
    return registered;
}

// A composite "main" of the chain leaves a (2), b (3, under bypass state 1 when bypass
// is set) and c (5), auto-linked; false when it cannot be built.
bool buildComposite(zek::test::CCompositeRig& rig, bool bypass)
{
    const std::string state =
        bypass ? R"(<audio:param name="bypass-b" element-size="1" is-global="true" converter="real"
                                min-values="0" max-values="1" def-values="0"/>
                    <audio:process-bypass-state name="s" id="1" param="bypass-b" value="1"/>)"
               : "";
    const std::string xml = R"(<defs><audio:process-def name="main" is-auto-links="true">)" + state +
                            R"(<test:chain-leaf name="a" test-gain="2"/>
                               <test:chain-leaf name="b" test-gain="3" bypass-state-id="1"/>
                               <test:chain-leaf name="c" test-gain="5"/>
                            </audio:process-def></defs>)";
    if (!registerCompositeClasses() || rig.setUpError())
        return false;
    zek::CErrorList* error = rig.load(xml);
    if (!error)
        error = rig.instantiate("main");
    const bool ok = !error;
    zek::CErrorList::printAndRelease(error);
    return ok;
}

void chainByHand(benchmark::State& state)
{
    using zek::test::CChainLeaf;
    const zek::CString names[] = {"plugin.modMain", "plugin.modMain.a", "plugin.modMain.b", "plugin.modMain.c",
                                  "plugin.modOutput"};
    zek::CAudioBufferPoolTable pools;
    zek::CAudioProcessContext context;
    context.pools = &pools;
    zek::test::CTestComposite root;
    CChainLeaf leaves[3];
    zek::test::CTestLeaf sink;
    root.setIdentity(&names[0], nullptr, &context, 0, false, 0, &pools.pool(0));
    sink.setIdentity(&names[4], nullptr, &context, 0, false, 0, &pools.pool(0));
    const double gains[3] = {2.0, 3.0, 5.0};
    for (int32_t i = 0; i < 3; ++i) {
        leaves[i].setIdentity(&names[i + 1], nullptr, &context, 0, false, 0, &pools.pool(0));
        leaves[i].setOutputs({{0, 0, 0}, {1, 0, 0}}, CChainLeaf::kRate);
        leaves[i].gain = gains[i];
        root.children.push_back(&leaves[i]);
    }
    zek::test::CTestHostLink host(&root, kChannels, CChainLeaf::kRate);
    root.addInput(&sink, 0, 0);
    root.connectPort(0, &leaves[0], 0);
    leaves[0].addInput(&leaves[1], 0, 0);
    leaves[1].addInput(&leaves[2], 0, 0);
    root.addChild(&leaves[2]);

    const std::vector<double> input = randomValues(kBlock, 1);
    const double* channels[kChannels] = {input.data(), input.data()};
    auto block = [&] {
        host.send(pools.pool(0), channels, 0, kBlock);
        root.process();
        sink.process();
    };
    for (int32_t b = 0; b < 8; ++b)
        block();
    const double seconds = timeLoop(state, [&] {
        block();
        benchmark::ClobberMemory();
    });
    gByHandSeconds = seconds;
    report(state, seconds);
    root.resetLinks();
    for (CChainLeaf& leaf : leaves)
        leaf.resetLinks();
}

void chainComposite(benchmark::State& state)
{
    zek::test::CCompositeRig rig;
    if (!buildComposite(rig, false)) {
        state.SkipWithError("the composite could not be built");
        return;
    }
    for (int32_t b = 0; b < 8; ++b)
        rig.runBlock(kBlock);
    const double seconds = timeLoop(state, [&] {
        rig.runBlock(kBlock);
        benchmark::ClobberMemory();
    });
    gCompositeSeconds = seconds;
    report(state, seconds);
    if (gByHandSeconds > 0.0)
        state.counters["vsByHand"] = seconds / gByHandSeconds;
}

void bypassToggle(benchmark::State& state)
{
    zek::test::CCompositeRig rig;
    if (!buildComposite(rig, true)) {
        state.SkipWithError("the composite could not be built");
        return;
    }
    double bypass = 0.0;
    for (int32_t b = 0; b < 8; ++b) {
        bypass = 1.0 - bypass;
        rig.setParam("plugin.modMain.bypass-b", bypass);
        rig.runBlock(kBlock);
    }
    const double seconds = timeLoop(state, [&] {
        bypass = 1.0 - bypass;
        rig.setParam("plugin.modMain.bypass-b", bypass);
        rig.runBlock(kBlock);
        benchmark::ClobberMemory();
    });
    report(state, seconds);
    if (gCompositeSeconds > 0.0)
        state.counters["vsComposite"] = seconds / gCompositeSeconds;
}

double gTerminalPlainSeconds = 0.0;
double gFadePlainSeconds = 0.0;

void terminalPlainLoop(benchmark::State& state)
{
    const std::vector<double> input = randomValues(kBlock, 1);
    std::vector<double> copied(size_t(kChannels) * kBlock);
    std::vector<double> output(size_t(kChannels) * kBlock);
    const double gain = 0.5;
    const double seconds = timeLoop(state, [&] {
        for (int32_t c = 0; c < kChannels; ++c) {
            double* in = copied.data() + c * kBlock;
            double* out = output.data() + c * kBlock;
            for (int32_t i = 0; i < kBlock; ++i)
                in[i] = input[size_t(i)];
            for (int32_t i = 0; i < kBlock; ++i)
                out[i] = gain * in[i];
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    });
    gTerminalPlainSeconds = seconds;
    report(state, seconds);
}

void terminalFadePlainLoop(benchmark::State& state)
{
    const std::vector<double> input = randomValues(kBlock, 1);
    std::vector<double> copied(size_t(kChannels) * kBlock);
    std::vector<double> older(size_t(kChannels) * kBlock);
    std::vector<double> newer(size_t(kChannels) * kBlock);
    std::vector<double> output(size_t(kChannels) * kBlock);
    const double x = std::numbers::pi / (48000.0 * 10000.0);  // the rig's fade length
    double weight[kChannels] = {0.5, 0.5};
    double previous[kChannels] = {0.5 * std::cos(x), 0.5 * std::cos(x)};
    const double coefficient = 2.0 * std::cos(x);
    const double seconds = timeLoop(state, [&] {
        for (int32_t c = 0; c < kChannels; ++c) {
            double* in = copied.data() + c * kBlock;
            double* a = older.data() + c * kBlock;
            double* b = newer.data() + c * kBlock;
            double* out = output.data() + c * kBlock;
            for (int32_t i = 0; i < kBlock; ++i)
                in[i] = input[size_t(i)];
            for (int32_t i = 0; i < kBlock; ++i)
                a[i] = 0.5 * in[i];
            for (int32_t i = 0; i < kBlock; ++i)
                b[i] = 0.25 * in[i];
            double w = weight[c];
            double p = previous[c];
            for (int32_t i = 0; i < kBlock; ++i) {
                out[i] = (w + 0.5) * a[i] + (0.5 - w) * b[i];
                const double next = coefficient * w - p;
                p = w;
                w = next;
            }
            weight[c] = w;
            previous[c] = p;
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    });
    gFadePlainSeconds = seconds;
    report(state, seconds);
}

void terminalBlocks(benchmark::State& state, bool fading)
{
    zek::test::CTerminalRig rig(kChannels, 48000.0, "10000");
    const std::vector<double> input = randomValues(kBlock, 1);
    const double* channels[kChannels] = {input.data(), input.data()};
    for (int32_t b = 0; b < 8; ++b)
        rig.runBlock(channels, 0, kBlock);
    if (fading) {
        rig.setGain(0.25);
        for (int32_t b = 0; b < 8; ++b)
            rig.runBlock(channels, 0, kBlock);
    }
    const double seconds = timeLoop(state, [&] {
        rig.runBlock(channels, 0, kBlock);
        benchmark::ClobberMemory();
    });
    report(state, seconds);
    const double reference = fading ? gFadePlainSeconds : gTerminalPlainSeconds;
    if (reference > 0.0)
        state.counters["vsPlainLoop"] = seconds / reference;
    if (rig.terminalBase()->pendingCrossFades().count() != (fading ? kChannels : 0))
        state.SkipWithError("the fade did not run throughout");
}

void terminalSteady(benchmark::State& state)
{
    terminalBlocks(state, false);
}

void terminalCrossFade(benchmark::State& state)
{
    terminalBlocks(state, true);
}

BENCHMARK(plainLoop)->Name("AudioGraph/PlainLoop");
BENCHMARK(smallGraph)->Name("AudioGraph/SmallGraph");
BENCHMARK(chainByHand)->Name("AudioGraph/ChainByHand");
BENCHMARK(chainComposite)->Name("AudioGraph/ChainComposite");
BENCHMARK(bypassToggle)->Name("AudioGraph/BypassToggle");
BENCHMARK(terminalPlainLoop)->Name("AudioGraph/TerminalPlainLoop");
BENCHMARK(terminalSteady)->Name("AudioGraph/TerminalSteady");
BENCHMARK(terminalFadePlainLoop)->Name("AudioGraph/TerminalFadePlainLoop");
BENCHMARK(terminalCrossFade)->Name("AudioGraph/TerminalCrossFade");

} // namespace
