#pragma once
// Counts of what a thread asks of the system that an audio thread must not: mutex locks
// that may wait, file opens and allocations from the C library. The test executable
// that links the interposer (the target zek_test_thread_calls,
// support/calls/ThreadCallInterposer.cpp) replaces pthread_mutex_lock,
// pthread_mutex_trylock, pthread_mutex_unlock, open, openat and fopen (and their 64-bit
// names) and the malloc family with versions that count and pass on; the bundle's calls
// reach them too, since the executable's definitions come first (its operator new and
// its pool allocator's chunks both end in malloc). Each thread keeps its own counts, as
// the allocation counts do (SystemAllocations.h).
//
// A lock "may wait" when it is a blocking lock of a mutex the thread does not hold
// already (re-entering a recursive mutex it holds never waits); it "waited" when the
// mutex was held by another thread at that moment. Try-locks never count.
//
// Not available under ThreadSanitizer, whose own interceptors of these functions must
// stay in place: isAvailable() is false there and the counts stay 0.

#include <cstdint>

namespace zek::test {

struct CThreadCalls
{
    uint64_t lockCalls = 0;   // blocking locks that may wait
    uint64_t lockWaits = 0;   // of those, the ones that found the mutex held elsewhere
    uint64_t fileOpens = 0;   // open, openat, fopen
    uint64_t allocations = 0; // malloc, calloc, realloc and the aligned forms

    CThreadCalls operator-(const CThreadCalls& earlier) const
    {
        return {lockCalls - earlier.lockCalls, lockWaits - earlier.lockWaits, fileOpens - earlier.fileOpens,
                allocations - earlier.allocations};
    }
};

// The calling thread's counts since it started.
CThreadCalls threadCalls() noexcept;
// True when the executable links the interposer and it is in effect.
bool threadCallsAvailable() noexcept;

// The counts of the constructing thread from construction (or reset) on.
class CThreadCallCount
{
public:
    CThreadCallCount() noexcept : mStart(threadCalls()) {}
    CThreadCalls count() const noexcept { return threadCalls() - mStart; }
    void reset() noexcept { mStart = threadCalls(); }

private:
    CThreadCalls mStart;
};

} // namespace zek::test
