// Starting a child process from a process as large as a host with a big session: 1 GiB
// resident in small pages, written by another thread as an audio thread writes its
// buffers. Printed per start: the start's cost (until the program has been executed),
// the writing thread's longest stall and its page faults while the start runs and until
// it has written every page once more. Beside it, a fork and exec of the same program in
// the same process, the reference the plug-in no longer uses.
//
//   zek_bench --benchmark_filter=ChildStart

#include "Platform/ChildProcess.h"
#include "support/WrittenMemory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kHostBytes = size_t(1) << 30;

zek::test::CWrittenMemory& busyHost()
{
    static zek::test::CWrittenMemory host(kHostBytes);
    return host;
}

// One start per iteration, timed by hand: until start returns (the program executed, or
// for the fork the copy made); finish then waits for the program's end, untimed. The
// counters are the writer's, averaged over the starts (stall: the longest of any).
template <class Start, class Finish>
void measureStarts(benchmark::State& state, Start start, Finish finish)
{
    zek::test::CWrittenMemory& host = busyHost();
    if (!host.isValid()) {
        state.SkipWithError("1 GiB could not be mapped");
        return;
    }
    host.awaitPass();
    double longestStall = 0.0;
    double faults = 0.0;
    for (auto _ : state) {
        host.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const Clock::time_point begin = Clock::now();
        auto started = start();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
        if (!started) {
            state.SkipWithError("the program could not be started");
            return;
        }
        finish(started);
        host.awaitPass();
        longestStall = std::max(longestStall, host.longestStallMs());
        faults += double(host.faultsSinceReset());
    }
    state.counters["writer_longest_stall_ms"] = longestStall;
    state.counters["writer_faults_per_start"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}

void ChildStartSpawn(benchmark::State& state)
{
    measureStarts(
        state,
        [] {
            std::string error;
            return zek::platform::startChildProcess({"/bin/true"}, error);
        },
        [](std::unique_ptr<zek::platform::CChildProcess>& child) {
            while (!child->poll())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
}
BENCHMARK(ChildStartSpawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The reference: what the plug-in did before (and never does now).
void ChildStartForkReference(benchmark::State& state)
{
    measureStarts(
        state,
        [] {
            const pid_t child = fork();
            if (child == 0) {
                execl("/bin/true", "true", static_cast<char*>(nullptr));
                _exit(127);
            }
            return child > 0 ? child : 0;
        },
        [](pid_t child) {
            int status = 0;
            waitpid(child, &status, 0);
        });
}
BENCHMARK(ChildStartForkReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
