/*
 * Tests the monotonic clock, the processor count with its override, a recursive mutex, a spin lock
 * and a last-in first-out list of memory blocks. The locks and the list are tried with fixed steps
 * first, and the spin lock and the list then under contention from four threads. Threads are
 * joined before their results are read, so the final checks need no lock.
 */
#include "Platform/AtomicLifo.h"
#include "Platform/Clock.h"
#include "Platform/CpuCount.h"
#include "Platform/RecursiveMutex.h"
#include "Platform/SpinLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zek::platform;

TEST(Clock, RawMonotonicNeverGoesBack)
{
    uint64_t previous = rawMonotonicNanoseconds();
    for (int i = 0; i < 1000; ++i) {
        uint64_t now = rawMonotonicNanoseconds();
        ASSERT_GE(now, previous);
        previous = now;
    }
    usleep(2000);
    EXPECT_GE(rawMonotonicNanoseconds() - previous, 1000000u) << "a 2 ms sleep shows as at least 1 ms";
}

TEST(CpuCount, OverrideWinsAndClears)
{
    int real = onlineCpuCount();
    EXPECT_EQ(real, int(sysconf(_SC_NPROCESSORS_ONLN)));
    setCpuCountOverride(3);
    EXPECT_EQ(onlineCpuCount(), 3);
    // Zero ends the override, which would otherwise stay in force for later tests in the same
    // process.
    setCpuCountOverride(0);
    EXPECT_EQ(onlineCpuCount(), real);
}

TEST(RecursiveMutex, SameThreadRelocksOtherThreadWaits)
{
    CRecursiveMutex mutex;
    mutex.lock();
    ASSERT_TRUE(mutex.tryLock()) << "the holder takes it again";
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = mutex.tryLock(); }).join();
    EXPECT_FALSE(otherGotIt);
    // This thread took the mutex twice, so both unlocks are needed before another thread can have
    // it.
    mutex.unlock();
    mutex.unlock();
    std::thread([&] {
        otherGotIt = mutex.tryLock();
        if (otherGotIt)
            mutex.unlock();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(SpinLock, ExcludesOtherThreads)
{
    CSpinLock lock;
    EXPECT_TRUE(lock.tryLock());
    EXPECT_FALSE(lock.tryLock()) << "not recursive";
    lock.unlock();

    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CSpinLockGuard guard(lock);
                // The counter is a plain long: increments would get lost if two threads were
                // inside the guard together. 4 x 20000 makes 80000.
                counter = counter + 1;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
}

TEST(AtomicLifo, LastInFirstOut)
{
    alignas(16) void* blocks[3][2] = {};
    CAtomicLifo lifo;
    EXPECT_EQ(lifo.pop(), nullptr);
    for (auto& b : blocks)
        lifo.push(b);
    EXPECT_EQ(lifo.pop(), blocks[2]);
    EXPECT_EQ(lifo.pop(), blocks[1]);
    lifo.push(blocks[2]);
    EXPECT_EQ(lifo.pop(), blocks[2]);
    EXPECT_EQ(lifo.pop(), blocks[0]);
    EXPECT_TRUE(lifo.isEmpty());
}

// Threads pop blocks, stamp them as theirs, check nobody else holds them, push them back.
TEST(AtomicLifo, NoBlockHandedOutTwiceUnderContention)
{
    struct alignas(16) Block
    {
        // Keeps the front of the block free for the list, so that owner behind it holds its value
        // while the block is listed.
        void* link;
        std::atomic<int> owner;
    };
    std::vector<Block> blocks(64);
    CAtomicLifo lifo;
    for (auto& b : blocks) {
        b.owner = -1;
        lifo.push(&b);
    }
    std::atomic<int> doubleHandOuts{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50000; ++i) {
                auto* b = static_cast<Block*>(lifo.pop());
                if (!b)
                    continue;
                int expected = -1;
                // A block handed to two threads at once still bears the first one's number, so the
                // exchange from -1 fails and is counted.
                if (!b->owner.compare_exchange_strong(expected, t))
                    ++doubleHandOuts;
                // Has to come before the push: once the block is back in the list, another thread
                // may pop it and expect -1.
                b->owner = -1;
                lifo.push(b);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(doubleHandOuts.load(), 0);
    int count = 0;
    while (lifo.pop())
        ++count;
    EXPECT_EQ(count, 64);
}
