#include "SDK/HostNotifications.h"

#include "Platform/Thread.h"
#include "Platform/WakeEvent.h"
#include "SDK/EventHandler.h"
#include "SDK/HostCallGuard.h"
#include "SDK/TimerHandler.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Steinberg::Vst {

namespace {

// Initial-exec, as the module's other thread-locals: a host's audio thread may be new at
// any block (process opens a scope), and a loaded module's storage in the default model
// is made by the system allocator on a thread's first use.
[[gnu::tls_model("initial-exec")]] thread_local int tHostCallDepth = 0;

HostNotificationQueue::Clock::rep nowTicks()
{
    return HostNotificationQueue::Clock::now().time_since_epoch().count();
}

} // namespace

// ---- the process's notifier and its registry ------------------------------------------------

// Every queue with a handler is live; the notifier thread looks at those without a run
// loop. The wake-ups: the notifier's own descriptor, and the one every run loop in use
// watches (marks of queues that drain from a loop). The loop watches belong to the main
// thread.
struct HostNotificationQueue::Notifier
{
    std::mutex lock; // the registry, and the thread's state below
    std::vector<HostNotificationQueue*> live;
    bool allowed = true;
    bool running = false;
    bool stopping = false;
    zek::platform::CNativeThread thread;
    std::atomic<zek::platform::CThreadId> threadId{};
    zek::platform::CWakeEvent wake;

    zek::platform::CWakeEvent loopWake;
    struct Watch
    {
        Linux::IRunLoop* loop;
        IPtr<LoopWake> handler;
        int users;
    };
    std::vector<Watch> watches;

    // A host that unloads without the module's exit: the thread ends with the module.
    ~Notifier() { stop(); }

    void start();
    void stop();
    void run();
};

HostNotificationQueue::Notifier& HostNotificationQueue::notifier()
{
    static Notifier theNotifier;
    return theNotifier;
}

void HostNotificationQueue::Notifier::start()
{
    std::lock_guard<std::mutex> guard(lock);
    if (running || !allowed)
        return;
    stopping = false;
    running = thread.start([](void* self) { static_cast<Notifier*>(self)->run(); }, this, "host notifier") ==
              zek::platform::EThreadStart::started;
}

void HostNotificationQueue::Notifier::stop()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        allowed = false;
        if (!running)
            return;
        stopping = true;
    }
    wake.signal();
    // From inside one of its own sends (a host that leaves the module there) it cannot
    // wait for itself: it ends once that send returns.
    if (zek::platform::CThreadId::current() == threadId.load())
        return;
    thread.join();
    std::lock_guard<std::mutex> guard(lock);
    running = false;
}

// One round: under the registry's lock, each queue without a loop whose quiet interval
// has passed gives what it has for the notifier and a reference to its instance; outside
// it, each goes to its host, and the reference goes last. Then it sleeps until the next
// queue is due or a wake-up comes.
void HostNotificationQueue::Notifier::run()
{
    threadId.store(zek::platform::CThreadId::current());
    struct Due
    {
        HostNotificationQueue* queue;
        Send send;
    };
    std::vector<Due> due;
    std::unique_lock<std::mutex> guard(lock);
    while (!stopping) {
        const Clock::time_point now = Clock::now();
        Clock::duration wait = Clock::duration::max();
        for (HostNotificationQueue* queue : live) {
            const Clock::duration in = queue->notifierDueIn(now);
            if (in > Clock::duration::zero()) {
                wait = std::min(wait, in);
                continue;
            }
            if (queue->mOwner && !queue->mOwner->tryAddRef())
                continue; // being released
            Due next{queue, {}};
            {
                std::lock_guard<std::mutex> queueGuard(queue->mLock);
                next.send.handler = queue->mHandler;
                queue->takeLocked(next.send, now, true);
                ++queue->mNotifierSends;
            }
            due.push_back(std::move(next));
        }
        guard.unlock();
        for (Due& each : due) {
            FObject* owner = each.queue->mOwner;
            each.queue->sendTo(each.send);
            each.send.handler = nullptr;
            {
                std::lock_guard<std::mutex> queueGuard(each.queue->mLock);
                --each.queue->mNotifierSends;
                each.queue->mNotifierSendEnded.notify_all();
            }
            // The host may have released the instance inside: this may be its last
            // reference, and nothing of the queue is touched after it.
            if (owner)
                owner->release();
        }
        const bool sent = !due.empty();
        due.clear();
        if (!sent) {
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait);
            wake.waitFor(wait == Clock::duration::max() ? -1 : int(std::min<long long>(ms.count(), 60000)));
        }
        wake.clear();
        guard.lock();
    }
    threadId.store(zek::platform::CThreadId());
}

bool HostNotificationQueue::hasNotifierThread()
{
    Notifier& n = notifier();
    std::lock_guard<std::mutex> guard(n.lock);
    return n.running;
}

void HostNotificationQueue::stopNotifier()
{
    notifier().stop();
}

void HostNotificationQueue::allowNotifier()
{
    Notifier& n = notifier();
    std::lock_guard<std::mutex> guard(n.lock);
    n.allowed = true;
}

// ---- HostCallScope ---------------------------------------------------------------------------

HostCallScope::HostCallScope(HostNotificationQueue* queue) noexcept : mQueue(queue)
{
    ++tHostCallDepth;
    if (mQueue)
        mQueue->hostCallBegan();
}

HostCallScope::~HostCallScope()
{
    --tHostCallDepth;
    if (mQueue)
        mQueue->hostCallEnded();
}

bool HostCallScope::isOpen() noexcept
{
    return tHostCallDepth > 0;
}

// ---- the timer and the loops' wake-up ------------------------------------------------------

// Registered with the host's run loop while something is pending; drains until detached.
class HostNotificationQueue::Timer final : public Linux::TimerHandler
{
public:
    explicit Timer(HostNotificationQueue* queue) : mQueue(queue) {}

    OBJ_METHODS(Timer, Linux::TimerHandler)

    void onTimer() override
    try {
        // The host may release the instance inside a notification: the instance, and this
        // timer (which the queue then unregisters), stay until the drain is over.
        IPtr<Timer> hold(this);
        if (!mQueue)
            return;
        IPtr<FObject> instance(mQueue->mOwner);
        mQueue->onTimer();
    }
    ZEK_HOST_CALL_CATCH()

    void detach() { mQueue = nullptr; }

private:
    HostNotificationQueue* mQueue;
};

// The host's handler of the loops' wake-up descriptor: marks of queues that drain from a
// loop register their timers (main thread).
class HostNotificationQueue::LoopWake final : public Linux::EventHandler
{
public:
    OBJ_METHODS(LoopWake, Linux::EventHandler)

    void onFDIsSet(Linux::FileDescriptor) override
    try {
        IPtr<LoopWake> hold(this);
        Notifier& n = notifier();
        n.loopWake.clear();
        std::vector<HostNotificationQueue*> marked;
        {
            std::lock_guard<std::mutex> guard(n.lock);
            for (HostNotificationQueue* queue : n.live) {
                if (queue->mUsesLoop.load() && queue->mMarkedFlags.load() != 0 &&
                    (!queue->mOwner || queue->mOwner->tryAddRef()))
                    marked.push_back(queue);
            }
        }
        for (HostNotificationQueue* queue : marked) {
            FObject* owner = queue->mOwner;
            if (queue->onMainThread())
                queue->updateTimer();
            if (owner)
                owner->release();
        }
    }
    ZEK_HOST_CALL_CATCH()
};

// ---- HostNotificationQueue -------------------------------------------------------------------

HostNotificationQueue::HostNotificationQueue(FObject* owner) : mOwner(owner) {}

HostNotificationQueue::~HostNotificationQueue()
{
    terminate();
    mContext = nullptr;
}

bool HostNotificationQueue::onMainThread() const
{
    const std::thread::id main = mMainThread.load(std::memory_order_relaxed);
    return main == std::thread::id() || std::this_thread::get_id() == main;
}

void HostNotificationQueue::setComponentHandler(IComponentHandler* handler)
{
    if (handler == mHandler.get())
        return;
    leaveLoop();
    mEdits.clear();
    mRestartFlags.store(0);
    mMarkedFlags.store(0);
    {
        std::lock_guard<std::mutex> guard(mLock);
        mHandler = handler;
        mProgramList = false;
    }
    mRefusedLoops.clear();
    mHandlerLoop = queryInterfacePtr<Linux::IRunLoop>(handler);
    Notifier& n = notifier();
    {
        std::lock_guard<std::mutex> guard(n.lock);
        auto at = std::find(n.live.begin(), n.live.end(), this);
        if (handler && at == n.live.end())
            n.live.push_back(this);
        else if (!handler && at != n.live.end())
            n.live.erase(at);
    }
    updateRoad();
}

void HostNotificationQueue::terminate()
{
    setComponentHandler(nullptr);
    if (zek::platform::CThreadId::current() == notifier().threadId.load())
        return;
    std::unique_lock<std::mutex> guard(mLock);
    mNotifierSendEnded.wait_for(guard, kSendWaitLimit, [this] { return mNotifierSends == 0; });
}

void HostNotificationQueue::setHostContext(FUnknown* context)
{
    if (context)
        mMainThread.store(std::this_thread::get_id());
    mContext = context;
    mContextLoop = queryInterfacePtr<Linux::IRunLoop>(context);
    updateRoad();
}

void HostNotificationQueue::setEditorRunLoop(Linux::IRunLoop* loop)
{
    mEditorLoop = loop;
    updateRoad();
}

void HostNotificationQueue::forgetEditorRunLoop(Linux::IRunLoop* loop)
{
    if (loop && mEditorLoop.get() == loop)
        setEditorRunLoop(nullptr);
}

// ---- the road ----------------------------------------------------------------------------------

void HostNotificationQueue::updateRoad()
{
    Linux::IRunLoop* wanted = nullptr;
    if (mHandler) {
        for (Linux::IRunLoop* loop : {mHandlerLoop.get(), mContextLoop.get(), mEditorLoop.get()}) {
            if (loop && std::find(mRefusedLoops.begin(), mRefusedLoops.end(), loop) == mRefusedLoops.end()) {
                wanted = loop;
                break;
            }
        }
    }
    if (wanted != mLoop.get()) {
        leaveLoop();
        if (wanted) {
            mLoop = wanted;
            watchLoop(mLoop.get());
            mUsesLoop.store(true);
        }
    }
    followRoad();
}

void HostNotificationQueue::followRoad()
{
    if (mLoop) {
        updateTimer();
    } else if (mHandler) {
        notifier().start();
        notifier().wake.signal();
    }
}

void HostNotificationQueue::askForRunLoop()
{
    IPtr<Linux::IRunLoop> handlerLoop = queryInterfacePtr<Linux::IRunLoop>(mHandler.get());
    IPtr<Linux::IRunLoop> contextLoop = queryInterfacePtr<Linux::IRunLoop>(mContext.get());
    if (handlerLoop.get() == mHandlerLoop.get() && contextLoop.get() == mContextLoop.get())
        return;
    mHandlerLoop = std::move(handlerLoop);
    mContextLoop = std::move(contextLoop);
    updateRoad();
}

void HostNotificationQueue::leaveLoop()
{
    if (!mLoop)
        return;
    if (mTimer) {
        mTimer->detach();
        mLoop->unregisterTimer(mTimer.get());
        mTimer = nullptr;
    }
    unwatchLoop(mLoop.get());
    mUsesLoop.store(false);
    mLoop = nullptr;
}

// One handler of the loops' wake-up per loop in use, registered by its first user.
void HostNotificationQueue::watchLoop(Linux::IRunLoop* loop)
{
    Notifier& n = notifier();
    for (Notifier::Watch& watch : n.watches) {
        if (watch.loop == loop) {
            ++watch.users;
            return;
        }
    }
    IPtr<LoopWake> handler = IPtr<LoopWake>::adopt(new LoopWake);
    if (!n.loopWake.isValid() || loop->registerEventHandler(handler.get(), n.loopWake.descriptor()) != kResultOk)
        handler = nullptr;
    n.watches.push_back({loop, std::move(handler), 1});
}

void HostNotificationQueue::unwatchLoop(Linux::IRunLoop* loop)
{
    Notifier& n = notifier();
    for (auto at = n.watches.begin(); at != n.watches.end(); ++at) {
        if (at->loop != loop || --at->users > 0)
            continue;
        if (at->handler)
            loop->unregisterEventHandler(at->handler.get());
        n.watches.erase(at);
        return;
    }
}

bool HostNotificationQueue::loopWatchesMarks() const
{
    for (const Notifier::Watch& watch : notifier().watches) {
        if (watch.loop == mLoop.get())
            return bool(watch.handler);
    }
    return false;
}

bool HostNotificationQueue::hasPending() const
{
    if (!mEdits.empty() || mRestartFlags.load() != 0 || mMarkedFlags.load() != 0)
        return true;
    std::lock_guard<std::mutex> guard(mLock);
    return mProgramList;
}

void HostNotificationQueue::updateTimer()
{
    if (!mLoop)
        return;
    // A loop that does not watch the wake-up: only the timer sees what other threads mark.
    const bool wanted = mHandler && (hasPending() || !loopWatchesMarks());
    if (wanted == bool(mTimer))
        return;
    if (!wanted) {
        mTimer->detach();
        mLoop->unregisterTimer(mTimer.get());
        mTimer = nullptr;
        return;
    }
    IPtr<Timer> timer = IPtr<Timer>::adopt(new Timer(this));
    if (mLoop->registerTimer(timer.get(), kTimerIntervalMs) == kResultOk) {
        mTimer = std::move(timer);
        return;
    }
    // A loop that refuses the timer is no road: the next one on offer, or the notifier.
    timer->detach();
    mRefusedLoops.push_back(mLoop.get());
    leaveLoop();
    updateRoad();
}

void HostNotificationQueue::onTimer()
{
    // A host that runs its loop inside its own call into the plug-in waits for the end.
    if (HostCallScope::isOpen())
        return;
    drain();
    updateTimer();
}

// ---- what goes out -------------------------------------------------------------------------------

void HostNotificationQueue::takeLocked(Send& send, Clock::time_point now, bool forNotifier)
{
    const int32 mask = forNotifier ? int32(kParamValuesChanged) : ~int32(0);
    const int32 asked = mRestartFlags.fetch_and(~mask) & mask;
    send.restartFlags = asked;
    // Marks ride along with any restart; on their own, kMarkInterval apart.
    if ((mMarkedFlags.load() & mask) != 0 && (asked != 0 || now - mLastMarkSend >= kMarkInterval)) {
        send.restartFlags |= mMarkedFlags.fetch_and(~mask) & mask;
        mLastMarkSend = now;
    }
    if (mProgramList) {
        send.programList = true;
        send.programListId = mProgramListId;
        send.programIndex = mProgramIndex;
        mProgramList = false;
    }
}

HostNotificationQueue::Clock::duration HostNotificationQueue::notifierDueIn(Clock::time_point now)
{
    constexpr Clock::duration kNothing = Clock::duration::max();
    if (mUsesLoop.load())
        return kNothing;
    std::lock_guard<std::mutex> guard(mLock);
    const bool asked = (mRestartFlags.load() & kParamValuesChanged) != 0 || mProgramList;
    const bool marked = (mMarkedFlags.load() & kParamValuesChanged) != 0;
    if (!mHandler || (!asked && !marked))
        return kNothing;
    // A call under way: its end wakes the notifier again.
    if (mHostCallsOpen.load() > 0)
        return kQuietInterval;
    Clock::time_point due = Clock::time_point(Clock::duration(mLastHostCall.load())) + kQuietInterval;
    if (!asked)
        due = std::max(due, mLastMarkSend + kMarkInterval);
    return due <= now ? Clock::duration::zero() : due - now;
}

// Each call only while the queue's handler is still the one the send was taken for: a
// host may take it away inside a notification. The caller holds the instance.
void HostNotificationQueue::sendTo(const Send& send)
{
    IComponentHandler* handler = send.handler.get();
    const auto goes = [&] {
        std::lock_guard<std::mutex> guard(mLock);
        return handler && mHandler.get() == handler;
    };
    if (send.restartFlags != 0 && goes())
        handler->restartComponent(send.restartFlags);
    if (send.programList && goes()) {
        if (IPtr<IUnitHandler> unitHandler = queryInterfacePtr<IUnitHandler>(handler))
            unitHandler->notifyProgramListChange(send.programListId, send.programIndex);
    }
}

void HostNotificationQueue::drain()
{
    if (!mHandler || HostCallScope::isOpen() || !onMainThread())
        return;
    IPtr<IComponentHandler> handler = mHandler;
    while (!mEdits.empty()) {
        if (mHandler.get() != handler.get())
            return;
        const Edit edit = mEdits.front();
        mEdits.pop_front();
        switch (edit.kind) {
        case EditKind::begin:
            handler->beginEdit(edit.tag);
            break;
        case EditKind::perform:
            handler->performEdit(edit.tag, edit.value);
            break;
        case EditKind::end:
            handler->endEdit(edit.tag);
            break;
        }
    }
    if (mHandler.get() != handler.get())
        return;
    Send send;
    send.handler = handler;
    {
        std::lock_guard<std::mutex> guard(mLock);
        takeLocked(send, Clock::now(), false);
    }
    sendTo(send);
}

// ---- asking --------------------------------------------------------------------------------------

void HostNotificationQueue::hostCallBegan() noexcept
{
    if (onMainThread())
        mHostCallsOpen.fetch_add(1);
}

void HostNotificationQueue::hostCallEnded() noexcept
{
    if (!onMainThread())
        return;
    mLastHostCall.store(nowTicks());
    // The notifier looks again once the last call is over.
    if (mHostCallsOpen.fetch_sub(1) == 1 && !mUsesLoop.load() && mHandler && hasPending())
        notifier().wake.signal();
}

tresult HostNotificationQueue::ask()
{
    if (!HostCallScope::isOpen())
        drain();
    if (!mLoop)
        askForRunLoop();
    followRoad();
    return kResultOk;
}

tresult HostNotificationQueue::askEdit(EditKind kind, ParamID tag, ParamValue value)
{
    if (!mHandler || !onMainThread())
        return kResultFalse;
    drain(); // what was pending first: outside a host call it goes now
    mEdits.push_back({kind, tag, value});
    return ask();
}

tresult HostNotificationQueue::beginEdit(ParamID tag)
{
    return askEdit(EditKind::begin, tag, 0.0);
}

tresult HostNotificationQueue::performEdit(ParamID tag, ParamValue valueNormalized)
{
    return askEdit(EditKind::perform, tag, valueNormalized);
}

tresult HostNotificationQueue::endEdit(ParamID tag)
{
    return askEdit(EditKind::end, tag, 0.0);
}

tresult HostNotificationQueue::restartComponent(int32 flags)
{
    if (!mHandler || !onMainThread())
        return kResultFalse;
    mRestartFlags.fetch_or(flags);
    return ask();
}

tresult HostNotificationQueue::notifyProgramListChange(ProgramListID listId, int32 programIndex)
{
    if (!mHandler || !onMainThread())
        return kResultFalse;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mProgramList && (mProgramListId != listId || mProgramIndex != programIndex))
            programIndex = -1;
        mProgramList = true;
        mProgramListId = listId;
        mProgramIndex = programIndex;
    }
    return ask();
}

// ---- marks from any thread -------------------------------------------------------------------------

void HostNotificationQueue::markRestart(int32 flags, bool wakeNow) noexcept
{
    if (flags == 0 || mMarkedFlags.fetch_or(flags) != 0)
        return;
    if (wakeNow)
        wakeRoad();
    else
        mWakeOwed.store(true);
}

void HostNotificationQueue::wakeForMarks() noexcept
{
    if (mWakeOwed.exchange(false))
        wakeRoad();
}

void HostNotificationQueue::wakeRoad() noexcept
{
    Notifier& n = notifier();
    if (mUsesLoop.load())
        n.loopWake.signal();
    else
        n.wake.signal();
}

} // namespace Steinberg::Vst
