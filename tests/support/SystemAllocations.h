#pragma once
// A count of the system allocations that a thread makes, for tests that show a path
// allocating nothing (an audio block after warm-up, say). Counted are the pool
// allocator's new chunks (its chunk hook), its large blocks (its large-block hook) and,
// in a test executable that links the counting global operator new (the target
// zek_test_counting_new, support/new/CountingOperatorNew.cpp), every operator new.
//
// CSystemAllocationCount installs the two allocator hooks while it lives (they are
// process-wide: one count at a time) and reads the allocations of the thread that made
// it. Keep assertions out of the counted stretch: the test framework allocates too.

#include <cstdint>

namespace zek::test {

class CSystemAllocationCount
{
public:
    CSystemAllocationCount();
    ~CSystemAllocationCount();
    CSystemAllocationCount(const CSystemAllocationCount&) = delete;
    CSystemAllocationCount& operator=(const CSystemAllocationCount&) = delete;

    // System allocations of the constructing thread since construction or reset.
    uint64_t count() const;
    void reset();

    // True when this executable counts operator new as well.
    static bool countsOperatorNew();

private:
    uint64_t mStart = 0;
};

// While one lives, the counting operator new refuses every allocation of the thread that
// made it: it throws std::bad_alloc, as a full heap would (the pool's allocations are not
// refused: the pool never fails). Refusals nest. Only in an executable that links the
// counting operator new (CSystemAllocationCount::countsOperatorNew).
class CSystemAllocationRefusal
{
public:
    CSystemAllocationRefusal() noexcept;
    ~CSystemAllocationRefusal();
    CSystemAllocationRefusal(const CSystemAllocationRefusal&) = delete;
    CSystemAllocationRefusal& operator=(const CSystemAllocationRefusal&) = delete;

    // Allocations refused on the calling thread so far.
    static uint64_t refusedCount() noexcept;
};

// One system allocation by the calling thread; called by the hooks and the counting
// operator new. Any thread, any time (no initialisation needed).
void noteSystemAllocation() noexcept;
// Whether the calling thread refuses its allocations now (a CSystemAllocationRefusal
// lives on it); counts the refusal when it does. For the counting operator new.
bool refuseSystemAllocation() noexcept;
// Called once by the counting operator new's file when it is linked in.
void noteOperatorNewCounted() noexcept;

} // namespace zek::test
