// A host's setupProcessing through the built bundle and the fake host: the set-up the
// instance already has, as hosts apply it again (pluginval some fifty times a run, a
// session load once per instance), and a changed one (another sample rate each time),
// which warms the graph up again. Wall time, main thread. Settings go to a temp folder.
#include "BundleBenchHost.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zek;
using namespace zek::test;

struct CSetupHost : zek::bench::CBundleBenchHost
{
    v3_result setUp(double rate)
    {
        const vst3host::CV3Ptr<v3_audio_processor>& processor = instance->processor();
        v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, 512, rate};
        return processor->setup_processing(processor.get(), &setup);
    }
};

void BM_SetupProcessingUnchanged(benchmark::State& state)
{
    CSetupHost h;
    if (!h.instance || h.setUp(48000.0) != V3_OK) {
        state.SkipWithError("the bundle did not load or set up");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(h.setUp(48000.0));
}
BENCHMARK(BM_SetupProcessingUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SetupProcessingChanged(benchmark::State& state)
{
    CSetupHost h;
    if (!h.instance) {
        state.SkipWithError("the bundle did not load");
        return;
    }
    bool high = false;
    for (auto _ : state) {
        high = !high;
        benchmark::DoNotOptimize(h.setUp(high ? 48000.0 : 44100.0));
    }
}
BENCHMARK(BM_SetupProcessingChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

} // namespace
