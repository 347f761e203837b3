#pragma once
// Run loop without an OS event source: nothing runs until the owner calls pump(). Time
// comes from an injectable clock, so tests drive timers with a manual clock.
//
// One pump() is one pass, in this order:
//  1. The clock is read once; that instant is "now" for the whole pass.
//  2. Every post queued before the pass began runs, in the order it was queued.
//  3. Every timer due at now (next fire time <= now) runs once, earliest fire time first,
//     equal times in installation order.
// Posts and timers added during the pass (by its callbacks or by other threads) wait for
// a later pass. A timer that fell due several times since the last pass runs once; its
// next fire time moves to the first point of its original schedule (install time plus a
// whole number of intervals) after now, so missed ticks are dropped, not caught up.
// pump() called from inside one of its own callbacks does nothing.

#include "Platform/RunLoop.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zek::platform {

// The time source of a headless loop, in nanoseconds from any fixed origin, never going
// back. Read on the loop's owner thread.
class CRunLoopClock
{
public:
    virtual ~CRunLoopClock() = default;
    virtual uint64_t nowNanoseconds() const noexcept = 0;
};

// The raw monotonic clock (the default).
class CMonotonicRunLoopClock final : public CRunLoopClock
{
public:
    uint64_t nowNanoseconds() const noexcept override;
};

// A clock that moves only when told to. Any thread may read and advance it.
class CManualRunLoopClock final : public CRunLoopClock
{
public:
    explicit CManualRunLoopClock(uint64_t startNanoseconds = 0) noexcept : mNow(startNanoseconds) {}
    uint64_t nowNanoseconds() const noexcept override { return mNow.load(std::memory_order_acquire); }
    void advance(uint64_t nanoseconds) noexcept { mNow.fetch_add(nanoseconds, std::memory_order_acq_rel); }

private:
    std::atomic<uint64_t> mNow;
};

// What ran: in one pass (pump's result) or since the loop was made (totals).
struct CRunLoopCounts
{
    uint64_t timers = 0;
    uint64_t posts = 0;

    uint64_t total() const noexcept { return timers + posts; }
};

class CHeadlessRunLoop final : public CRunLoop
{
public:
    // The clock (not owned) must outlive the loop; null selects the raw monotonic clock.
    explicit CHeadlessRunLoop(CRunLoopClock* clock = nullptr);
    // Owner thread. Posts still queued are destroyed without running; no thread may post
    // once destruction has begun.
    ~CHeadlessRunLoop() override;

    void postTask(std::unique_ptr<CRunLoopTask> task) override;
    RunLoopTimerId addTimer(uint64_t intervalNanoseconds, TimerCallback callback, void* context) override;
    void removeTimer(RunLoopTimerId timer) override;
    // The injected clock's time.
    uint64_t nowNanoseconds() const noexcept override { return mClock->nowNanoseconds(); }

    // Owner thread. One pass as described at the top; returns what it ran.
    CRunLoopCounts pump();

    // Owner thread. Everything pump ran since the loop was made.
    CRunLoopCounts totals() const noexcept { return mTotals; }
    // Any thread. Posts waiting for a pass.
    size_t pendingPostCount() const;
    // Owner thread. Installed timers.
    size_t timerCount() const noexcept { return mTimers.size(); }

    CRunLoopClock& clock() const noexcept { return *mClock; }

private:
    struct CTimer
    {
        RunLoopTimerId id;
        uint64_t interval;
        uint64_t nextFire;
        TimerCallback callback;
        void* context;
    };

    CTimer* findTimer(RunLoopTimerId id) noexcept;
    uint64_t runPosts();
    uint64_t runDueTimers(uint64_t now);

    CMonotonicRunLoopClock mMonotonicClock;
    CRunLoopClock* mClock;

    mutable std::mutex mQueueMutex;
    std::vector<std::unique_ptr<CRunLoopTask>> mQueue; // guarded by mQueueMutex

    // Owner thread only; kept in installation (= id) order.
    std::vector<CTimer> mTimers;
    RunLoopTimerId mNextTimerId = 1;
    CRunLoopCounts mTotals;
    bool mPumping = false;
};

} // namespace zek::platform
