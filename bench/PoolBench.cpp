// Pool allocation beside the system allocator in the same run: alloc/free pairs of a
// few sizes, from one thread and from several at once (the pool's free lists are
// shared by all threads; the system allocator keeps per-thread caches).
#include "Core/CZekMemAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void PoolAllocFree(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    for (auto _ : state) {
        void* block = zek::CZekMemAllocator::alloc(n);
        benchmark::DoNotOptimize(block);
        zek::CZekMemAllocator::free(block);
    }
}

void MallocFree(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    for (auto _ : state) {
        void* block = std::malloc(n);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}

// Many blocks live at once, freed in allocation order: the list is walked, not just
// its top block swapped.
constexpr int kBurst = 64;

void PoolBurst(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    void* blocks[kBurst];
    for (auto _ : state) {
        for (void*& block : blocks)
            block = zek::CZekMemAllocator::alloc(n);
        benchmark::DoNotOptimize(blocks);
        for (void* block : blocks)
            zek::CZekMemAllocator::free(block);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}

void MallocBurst(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    void* blocks[kBurst];
    for (auto _ : state) {
        for (void*& block : blocks)
            block = std::malloc(n);
        benchmark::DoNotOptimize(blocks);
        for (void* block : blocks)
            std::free(block);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}

} // namespace

// 16 and 64 bytes: strings and map nodes; 1000: a buffer; 4080: the last class;
// 8192: a large block through the system allocator.
BENCHMARK(PoolAllocFree)->Arg(16)->Arg(64)->Arg(1000)->Arg(4080)->Arg(8192)->Threads(1)->Threads(4);
BENCHMARK(MallocFree)->Arg(16)->Arg(64)->Arg(1000)->Arg(4080)->Arg(8192)->Threads(1)->Threads(4);
BENCHMARK(PoolBurst)->Arg(16)->Arg(1000)->Threads(1)->Threads(4);
BENCHMARK(MallocBurst)->Arg(16)->Arg(1000)->Threads(1)->Threads(4);
