#pragma once
// Timing shared by the benchmarks that report a ratio against a reference run just
// before them: the loop is timed in this thread's processor time, steadier than the
// wall clock on a shared machine, so the ratio compares like with like.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <random>
#include <vector>

namespace zek::bench {

inline double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Runs the benchmark loop over body; returns the processor seconds per iteration.
template <class Body>
double timeLoop(benchmark::State& state, Body body)
{
    const double start = threadSeconds();
    for (auto _ : state)
        body();
    const double seconds = threadSeconds() - start;
    return state.iterations() > 0 ? seconds / double(state.iterations()) : 0.0;
}

// count values uniform in [-1, 1), the same for the same seed.
inline std::vector<double> randomValues(int64_t count, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(static_cast<size_t>(count));
    for (double& x : v)
        x = dist(gen);
    return v;
}

} // namespace zek::bench
