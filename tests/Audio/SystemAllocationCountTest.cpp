#include "support/SystemAllocations.h"

#include "Core/CZekMemAllocator.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using zek::CZekMemAllocator;
using zek::test::CSystemAllocationCount;

// The count sees each kind of system allocation, and only the counting thread's, so a
// zero in an audio test means what it says.
TEST(SystemAllocationCount, SeesEveryKindOnItsThread)
{
    ASSERT_TRUE(CSystemAllocationCount::countsOperatorNew());
    CSystemAllocationCount allocations;

    auto owned = std::make_unique<std::vector<int>>(100);
    EXPECT_GE(allocations.count(), 2u);  // the vector and its elements

    allocations.reset();
    void* large = CZekMemAllocator::alloc(CZekMemAllocator::kMaxPooledSize + 1);
    EXPECT_EQ(allocations.count(), 1u);
    CZekMemAllocator::free(large);

    // Blocks of a class until its free list runs dry and a chunk is carved.
    allocations.reset();
    std::vector<void*> blocks;
    blocks.reserve(4096);
    const uint64_t before = allocations.count();
    while (allocations.count() == before && blocks.size() < 4096)
        blocks.push_back(CZekMemAllocator::alloc(4000));
    EXPECT_EQ(allocations.count(), before + 1);
    for (void* block : blocks)
        CZekMemAllocator::free(block);

    // Another thread's allocations are its own.
    allocations.reset();
    std::thread other([] {
        for (int i = 0; i < 100; ++i)
            CZekMemAllocator::free(CZekMemAllocator::alloc(100000));
    });
    other.join();
    EXPECT_LT(allocations.count(), 10u);  // at most the thread's own start-up here
}
