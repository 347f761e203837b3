// The processing graph's steady-state block beside a plain loop doing the same
// arithmetic, in the same run:
//  - AudioGraph/PlainLoop: per channel 0.25 x and 0.75 x, each through a 10-sample ring
//    (the first for the alignment, the second for the late branch's own delay), summed.
//  - AudioGraph/SmallGraph: the small graph of tests/support/AudioGraphRig.h (host link,
//    a root forwarding to an early and a late leaf, latencies 0 and 10, a receiver
//    summing them after aligning them); it reports vsPlainLoop, its processor time per
//    block over the plain loop's (the cost of the graph's bookkeeping).
// 2 channels, blocks of 512 samples at 48 kHz; every benchmark reports ns/sample.
#include "BenchSupport.h"
#include "support/AudioGraphRig.h"

#include <benchmark/benchmark.h>

#include <array>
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

BENCHMARK(plainLoop)->Name("AudioGraph/PlainLoop");
BENCHMARK(smallGraph)->Name("AudioGraph/SmallGraph");

} // namespace
