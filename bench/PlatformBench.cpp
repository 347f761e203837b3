// Lock costs, each beside the reference it replaces in the same run.
#include "Platform/RecursiveMutex.h"
#include "Platform/SpinLock.h"

#include <benchmark/benchmark.h>

#include <mutex>

static void SpinLockUncontended(benchmark::State& state)
{
    // The lock is local to the function, so no other thread can hold it and an iteration costs one
    // lock and unlock without waiting.
    zek::platform::CSpinLock lock;
    for (auto _ : state) {
        lock.lock();
        lock.unlock();
    }
}
BENCHMARK(SpinLockUncontended);

static void StdMutexUncontended(benchmark::State& state)
{
    std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK(StdMutexUncontended);

static void RecursiveMutexUncontended(benchmark::State& state)
{
    zek::platform::CRecursiveMutex mutex;
    for (auto _ : state) {
        // Each pass unlocks before the next lock, so the owner never holds it twice and the cost
        // of nested locking is not in the figure.
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK(RecursiveMutexUncontended);

BENCHMARK_MAIN();
