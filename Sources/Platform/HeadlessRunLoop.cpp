#include "Platform/HeadlessRunLoop.h"

#include "Platform/Clock.h"

#include <algorithm>
#include <cassert>

namespace zek::platform {

uint64_t CMonotonicRunLoopClock::nowNanoseconds() const noexcept { return rawMonotonicNanoseconds(); }

CHeadlessRunLoop::CHeadlessRunLoop(CRunLoopClock* clock) : mClock(clock != nullptr ? clock : &mMonotonicClock) {}

CHeadlessRunLoop::~CHeadlessRunLoop()
{
    assert(isOwnerThread());
    std::vector<std::unique_ptr<CRunLoopTask>> discarded;
    {
        std::lock_guard<std::mutex> guard(mQueueMutex);
        discarded.swap(mQueue);
    }
    // The tasks' destructors run outside the lock: they may free whatever they carry.
}

void CHeadlessRunLoop::postTask(std::unique_ptr<CRunLoopTask> task)
{
    if (!task)
        return;
    std::lock_guard<std::mutex> guard(mQueueMutex);
    mQueue.push_back(std::move(task));
}

size_t CHeadlessRunLoop::pendingPostCount() const
{
    std::lock_guard<std::mutex> guard(mQueueMutex);
    return mQueue.size();
}

RunLoopTimerId CHeadlessRunLoop::addTimer(uint64_t intervalNanoseconds, TimerCallback callback, void* context)
{
    assert(isOwnerThread());
    if (intervalNanoseconds == 0 || callback == nullptr)
        return kNoTimer;
    RunLoopTimerId id = mNextTimerId++;
    mTimers.push_back({id, intervalNanoseconds, mClock->nowNanoseconds() + intervalNanoseconds, callback, context});
    return id;
}

void CHeadlessRunLoop::removeTimer(RunLoopTimerId timer)
{
    assert(isOwnerThread());
    auto found = std::lower_bound(mTimers.begin(), mTimers.end(), timer,
                                  [](const CTimer& t, RunLoopTimerId id) { return t.id < id; });
    if (found != mTimers.end() && found->id == timer)
        mTimers.erase(found);
}

CHeadlessRunLoop::CTimer* CHeadlessRunLoop::findTimer(RunLoopTimerId id) noexcept
{
    auto found = std::lower_bound(mTimers.begin(), mTimers.end(), id,
                                  [](const CTimer& t, RunLoopTimerId key) { return t.id < key; });
    return found != mTimers.end() && found->id == id ? &*found : nullptr;
}

CRunLoopCounts CHeadlessRunLoop::pump()
{
    assert(isOwnerThread());
    CRunLoopCounts ran;
    if (mPumping)
        return ran;
    mPumping = true;
    uint64_t now = mClock->nowNanoseconds();
    ran.posts = runPosts();
    ran.timers = runDueTimers(now);
    mPumping = false;
    mTotals.posts += ran.posts;
    mTotals.timers += ran.timers;
    return ran;
}

uint64_t CHeadlessRunLoop::runPosts()
{
    // Only the posts queued so far: what they post goes to the next pass.
    std::vector<std::unique_ptr<CRunLoopTask>> batch;
    {
        std::lock_guard<std::mutex> guard(mQueueMutex);
        batch.swap(mQueue);
    }
    for (std::unique_ptr<CRunLoopTask>& task : batch) {
        task->run();
        task.reset();
    }
    return batch.size();
}

uint64_t CHeadlessRunLoop::runDueTimers(uint64_t now)
{
    struct Due
    {
        uint64_t fire;
        RunLoopTimerId id;
    };
    std::vector<Due> due;
    for (const CTimer& timer : mTimers) {
        if (timer.nextFire <= now)
            due.push_back({timer.nextFire, timer.id});
    }
    std::sort(due.begin(), due.end(),
              [](const Due& a, const Due& b) { return a.fire != b.fire ? a.fire < b.fire : a.id < b.id; });

    uint64_t count = 0;
    for (const Due& entry : due) {
        // Looked up again: an earlier callback of this pass may have removed it.
        CTimer* timer = findTimer(entry.id);
        if (timer == nullptr)
            continue;
        uint64_t missed = (now - timer->nextFire) / timer->interval;
        timer->nextFire += (missed + 1) * timer->interval;
        TimerCallback callback = timer->callback;
        void* context = timer->context;
        // The record may move or vanish during the call (timers added or removed).
        callback(entry.id, context);
        ++count;
    }
    return count;
}

} // namespace zek::platform
