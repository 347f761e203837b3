#pragma once
// Wake-ups between threads: a counting semaphore and an auto-reset signal. Both keep a
// wake-up that arrives before the wait, so a waiter never misses one. Waiting blocks the
// calling thread; signalling never blocks for longer than a short internal section.
// Timeouts run on the monotonic clock (not moved by time adjustments).

#include <pthread.h>

#include <cstdint>

namespace zek::platform {

namespace detail {

// A default mutex with a condition that times out on the monotonic clock.
class CWaitCondition
{
public:
    CWaitCondition() noexcept;
    ~CWaitCondition();
    CWaitCondition(const CWaitCondition&) = delete;
    CWaitCondition& operator=(const CWaitCondition&) = delete;

    void lock() noexcept { pthread_mutex_lock(&mMutex); }
    void unlock() noexcept { pthread_mutex_unlock(&mMutex); }
    void wakeOne() noexcept { pthread_cond_signal(&mCondition); }

    // With the mutex held: sleeps until woken (possibly spuriously).
    void sleep() noexcept { pthread_cond_wait(&mCondition, &mMutex); }
    // With the mutex held: sleeps until woken or until the monotonic deadline; false once
    // the deadline has passed.
    bool sleepUntil(uint64_t deadlineNanoseconds) noexcept;

    static uint64_t deadlineAfter(uint64_t nanoseconds) noexcept;

private:
    pthread_mutex_t mMutex;
    pthread_cond_t mCondition;
};

} // namespace detail

// Counting semaphore: every signal lets exactly one wait through, now or later. Any
// thread may signal and wait.
class CSemaphore
{
public:
    explicit CSemaphore(uint32_t initialCount = 0) noexcept : mCount(initialCount) {}
    CSemaphore(const CSemaphore&) = delete;
    CSemaphore& operator=(const CSemaphore&) = delete;

    // Adds one to the count and wakes one waiter. Never blocks.
    void signal() noexcept;

    // Blocks until the count is above zero, then takes one.
    void wait() noexcept;

    // As wait, but gives up after the timeout: true when one was taken, false on timeout.
    // A timeout of 0 only tries.
    bool waitFor(uint64_t timeoutNanoseconds) noexcept;

private:
    detail::CWaitCondition mCondition;
    uint64_t mCount;
};

// Auto-reset signal: a flag that one wait consumes. Signals given while the flag is set
// count as one (two signals before one wait let only that wait through). Any thread may
// signal; one thread at a time should wait on it.
class CAutoResetSignal
{
public:
    CAutoResetSignal() noexcept = default;
    CAutoResetSignal(const CAutoResetSignal&) = delete;
    CAutoResetSignal& operator=(const CAutoResetSignal&) = delete;

    // Sets the flag and wakes a waiter. Never blocks. Writes the signaller made before
    // the call are visible to the thread whose wait it ends.
    void signal() noexcept;

    // Blocks until the flag is set, then clears it.
    void wait() noexcept;

    // As wait, but gives up after the timeout: true when the flag was taken, false on
    // timeout. A timeout of 0 only tries.
    bool waitFor(uint64_t timeoutNanoseconds) noexcept;

private:
    detail::CWaitCondition mCondition;
    bool mSignalled = false;
};

} // namespace zek::platform
