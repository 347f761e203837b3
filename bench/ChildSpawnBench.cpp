// Starting a child process from a process as large as a host with a big session: 1 GiB
// resident in small pages, written by another thread as an audio thread writes its
// buffers. Printed per start: the start's cost (until the program has been executed),
// the writing thread's longest stall and its page faults while the start runs and until
// it has written every page once more. Beside it, a fork and exec of the same program in
// the same process, the reference the plug-in no longer uses.
//
//   zek_bench --benchmark_filter=ChildStart

#include "Platform/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kHostBytes = size_t(1) << 30;
constexpr size_t kPageBytes = 4096;

// The memory and its writer; the writer keeps its longest gap between two steps of 64
// pages, and its page faults, since the last reset.
class CBusyHost
{
public:
    CBusyHost()
    {
        void* memory = mmap(nullptr, kHostBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return;
        mMemory = static_cast<volatile char*>(memory);
        madvise(memory, kHostBytes, MADV_NOHUGEPAGE);
        if (madvise(memory, kHostBytes, MADV_POPULATE_WRITE) != 0)
            for (size_t at = 0; at < kHostBytes; at += kPageBytes)
                mMemory[at] = 1;
        mWriter = std::thread([this] { write(); });
        while (mPasses.load() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~CBusyHost()
    {
        mStop = true;
        if (mWriter.joinable())
            mWriter.join();
        if (mMemory)
            munmap(const_cast<char*>(mMemory), kHostBytes);
    }

    bool isValid() const { return mMemory != nullptr; }
    void reset() { mReset = true; }
    // Waits until a whole pass began after the last reset.
    void awaitPass()
    {
        const int target = mPasses.load() + 2;
        while (mPasses.load() < target)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    double longestStallMs() const { return mLongestStallNs.load() / 1e6; }
    long faults() const { return mFaults.load(); }

private:
    static long threadFaults()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    }

    void write()
    {
        long faultsAtReset = threadFaults();
        Clock::time_point last = Clock::now();
        while (!mStop) {
            for (size_t at = 0; at < kHostBytes && !mStop; at += kPageBytes) {
                mMemory[at] = char(mMemory[at] + 1);
                if ((at / kPageBytes) % 64 != 63)
                    continue;
                const Clock::time_point now = Clock::now();
                if (mReset.exchange(false)) {
                    mLongestStallNs = 0;
                    faultsAtReset = threadFaults();
                } else {
                    const long long gap = std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count();
                    mLongestStallNs = std::max(mLongestStallNs.load(), gap);
                    mFaults = threadFaults() - faultsAtReset;
                }
                last = now;
            }
            ++mPasses;
        }
    }

    volatile char* mMemory = nullptr;
    std::thread mWriter;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mReset{false};
    std::atomic<int> mPasses{0};
    std::atomic<long long> mLongestStallNs{0};
    std::atomic<long> mFaults{0};
};

CBusyHost& busyHost()
{
    static CBusyHost host;
    return host;
}

// One start per iteration, timed by hand: until start returns (the program executed, or
// for the fork the copy made); finish then waits for the program's end, untimed. The
// counters are the writer's, averaged over the starts (stall: the longest of any).
template <class Start, class Finish>
void measureStarts(benchmark::State& state, Start start, Finish finish)
{
    CBusyHost& host = busyHost();
    if (!host.isValid()) {
        state.SkipWithError("1 GiB could not be mapped");
        return;
    }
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
        faults += double(host.faults());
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
