#include "SystemAllocations.h"

#include "Core/CZekMemAllocator.h"

#include <atomic>

namespace zek::test {

namespace {

// Constant-initialised, so operator new may count before and after any constructor.
thread_local uint64_t tSystemAllocations = 0;
thread_local int tRefusals = 0;
thread_local uint64_t tRefused = 0;
std::atomic<bool> gOperatorNewCounted{false};

void onChunk(const CZekMemAllocator::CSizeClass&, size_t)
{
    noteSystemAllocation();
}

void onLargeBlock(const void*, size_t)
{
    noteSystemAllocation();
}

} // namespace

void noteSystemAllocation() noexcept
{
    ++tSystemAllocations;
}

bool refuseSystemAllocation() noexcept
{
    if (tRefusals == 0)
        return false;
    ++tRefused;
    return true;
}

CSystemAllocationRefusal::CSystemAllocationRefusal() noexcept
{
    ++tRefusals;
}

CSystemAllocationRefusal::~CSystemAllocationRefusal()
{
    --tRefusals;
}

uint64_t CSystemAllocationRefusal::refusedCount() noexcept
{
    return tRefused;
}

void noteOperatorNewCounted() noexcept
{
    gOperatorNewCounted.store(true, std::memory_order_relaxed);
}

CSystemAllocationCount::CSystemAllocationCount()
{
    CZekMemAllocator::setChunkHook(onChunk);
    CZekMemAllocator::setLargeBlockHook(onLargeBlock);
    reset();
}

CSystemAllocationCount::~CSystemAllocationCount()
{
    CZekMemAllocator::setChunkHook(nullptr);
    CZekMemAllocator::setLargeBlockHook(nullptr);
}

uint64_t CSystemAllocationCount::count() const
{
    return tSystemAllocations - mStart;
}

void CSystemAllocationCount::reset()
{
    mStart = tSystemAllocations;
}

bool CSystemAllocationCount::countsOperatorNew()
{
    return gOperatorNewCounted.load(std::memory_order_relaxed);
}

} // namespace zek::test
