/*
 * Builds a counting semaphore and an auto-reset flag on a mutex and condition pair. Signallers
 * change the state under the lock before waking a waiter; waiters check it again after each sleep
 * and consume it before unlocking. Timed waits fix one absolute deadline up front, so repeated
 * wake-ups do not prolong them.
 */
#include "Platform/Signal.h"

#include <errno.h>
#include <time.h>

namespace zek::platform {

namespace detail {

namespace {
constexpr uint64_t kNanosecondsPerSecond = 1000000000ull;

uint64_t monotonicNow() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * kNanosecondsPerSecond + uint64_t(ts.tv_nsec);
}
} // namespace

CWaitCondition::CWaitCondition() noexcept
{
    pthread_mutex_init(&mMutex, nullptr);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // Deadlines are built from monotonicNow, so the condition must measure by the same clock; its
    // default is the realtime clock.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&mCondition, &attributes);
    pthread_condattr_destroy(&attributes);
}

CWaitCondition::~CWaitCondition()
{
    pthread_cond_destroy(&mCondition);
    pthread_mutex_destroy(&mMutex);
}

uint64_t CWaitCondition::deadlineAfter(uint64_t nanoseconds) noexcept
{
    uint64_t now = monotonicNow();
    // Compared by subtraction because the sum could wrap round to a deadline already past; a huge
    // timeout saturates instead.
    return nanoseconds > UINT64_MAX - now ? UINT64_MAX : now + nanoseconds;
}

bool CWaitCondition::sleepUntil(uint64_t deadlineNanoseconds) noexcept
{
    timespec deadline{};
    // 2500000000 ns becomes 2 s and 500000000 ns; tv_nsec must stay below one second.
    deadline.tv_sec = time_t(deadlineNanoseconds / kNanosecondsPerSecond);
    deadline.tv_nsec = long(deadlineNanoseconds % kNanosecondsPerSecond);
    return pthread_cond_timedwait(&mCondition, &mMutex, &deadline) != ETIMEDOUT;
}

} // namespace detail

void CSemaphore::signal() noexcept
{
    mCondition.lock();
    ++mCount;
    mCondition.wakeOne();
    mCondition.unlock();
}

void CSemaphore::wait() noexcept
{
    mCondition.lock();
    while (mCount == 0)
        mCondition.sleep();
    --mCount;
    mCondition.unlock();
}

bool CSemaphore::waitFor(uint64_t timeoutNanoseconds) noexcept
{
    uint64_t deadline = detail::CWaitCondition::deadlineAfter(timeoutNanoseconds);
    mCondition.lock();
    bool timedOut = false;
    while (mCount == 0 && !timedOut)
        timedOut = !mCondition.sleepUntil(deadline);
    // The count decides, not timedOut: a signal that lands just as the wait expires is still
    // taken.
    bool taken = mCount > 0;
    if (taken)
        --mCount;
    mCondition.unlock();
    return taken;
}

void CAutoResetSignal::signal() noexcept
{
    mCondition.lock();
    // Unlike the semaphore's count, a flag merges signals: two before any wait release only one.
    mSignalled = true;
    mCondition.wakeOne();
    mCondition.unlock();
}

void CAutoResetSignal::wait() noexcept
{
    mCondition.lock();
    while (!mSignalled)
        mCondition.sleep();
    mSignalled = false;
    mCondition.unlock();
}

bool CAutoResetSignal::waitFor(uint64_t timeoutNanoseconds) noexcept
{
    uint64_t deadline = detail::CWaitCondition::deadlineAfter(timeoutNanoseconds);
    mCondition.lock();
    bool timedOut = false;
    while (!mSignalled && !timedOut)
        timedOut = !mCondition.sleepUntil(deadline);
    bool taken = mSignalled;
    mSignalled = false;
    mCondition.unlock();
    return taken;
}

} // namespace zek::platform
