#include "SDK/HostNotifications.h"

#include "Platform/Thread.h"
#include "Platform/WakeEvent.h"
#include "SDK/EventHandler.h"
#include "SDK/HostCallGuard.h"
#include "SDK/TimerHandler.h"

#include <algorithm>
#include <array>
#include <condition_variable>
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

// Host calls into the module on the main threads: open now, and when the last ended
// (Clock ticks). Constant-initialised and trivially destroyed: a host's call from its own
// static destructors still finds them.
constinit std::atomic<int32> gHostCallsOpen{0};
constinit std::atomic<HostNotificationQueue::Clock::rep> gLastHostCall{0};

// The instances kept for threads (HostNotificationQueue::keepUntilHostCall), as the end
// of a host call looks at them without a lock: whether any is kept, the first threads
// with kept instances (one a slot; none in a free slot), and whether a thread with kept
// instances found no free slot. Threads by serial: a thread started after one ended may
// get its CThreadId, and would take what was kept for it. Written under the notifier's
// lock.
constinit std::atomic<bool> gKeptAny{false};
static_assert(std::atomic<zek::platform::CThreadSerial>::is_always_lock_free);
constinit std::array<std::atomic<zek::platform::CThreadSerial>, HostNotificationQueue::kKeptThreadSlots> gKeptFor{};
constinit std::atomic<bool> gKeptUnslotted{false};

} // namespace

// ---- the process's notifier and its registry ------------------------------------------------

// Every queue with a handler is live; the notifier thread looks at those without a run
// loop. The wake-ups: the notifier's own descriptor, and the one every run loop in use
// watches (marks of queues that drain from a loop). The loop watches belong to the main
// thread.
struct HostNotificationQueue::Notifier
{
    std::mutex lock; // the registry, the thread's state and the kept instances below
    std::vector<HostNotificationQueue*> live;
    bool allowed = true;
    // The thread is in its loop; it leaves it, and clears this, once it sees stopping.
    bool running = false;
    bool stopping = false;
    // Stops on other threads waiting for the thread's end, and a start asked meanwhile
    // (the last of them starts the next thread once it has joined).
    int joiners = 0;
    bool startAfterJoin = false;
    // Around the thread's start and join (never taken on the thread itself).
    std::mutex joinLock;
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

    // Instances whose last reference waits for the host's next call on a thread.
    struct Kept
    {
        FObject* instance;
        zek::platform::CThreadSerial thread;
    };
    std::vector<Kept> kept;
    // Under lock, after kept changed: the look without a lock (gKeptFor above) follows.
    void publishKept() noexcept;
    // Under lock: one instance kept for thread (any with none) taken from kept, or null.
    FObject* takeKept(const zek::platform::CThreadSerial* thread) noexcept;

    void start();
    void stop();
    void run();
    bool onItsThread() const { return zek::platform::CThreadId::current() == threadId.load(); }
};

// What a notifier's send shares with its queue: the handler the queue has now, the host
// restores so far, and the sends under way. Held by the queue and by each send, so that a
// send that outlasts terminate's wait (a host that holds its lock around terminate) ends
// without the queue; the instance is kept for it then (a reference terminate took) until
// it ends, to be let go of on the thread that terminated.
struct HostNotificationQueue::SendGate
{
    std::mutex lock;
    std::condition_variable ended;
    IComponentHandler* handler = nullptr;
    uint64 restores = 0;
    int sends = 0;
    FObject* kept = nullptr;
    zek::platform::CThreadSerial keptFor;
};

// Queues alive now, and the lock that makes the notifier once. Constant-initialised and
// trivially destroyed: a queue that goes from a host's static destructor finds them.
constinit std::atomic<int> gQueues{0};
constinit std::mutex gNotifierMaking;

constinit std::atomic<HostNotificationQueue::Notifier*> HostNotificationQueue::sNotifier{nullptr};

// Made on first use and kept past the module's other statics: a host may terminate and
// release instances from its own static destructors, after they went.
HostNotificationQueue::Notifier& HostNotificationQueue::notifier()
{
    if (Notifier* made = sNotifier.load(std::memory_order_acquire))
        return *made;
    std::lock_guard<std::mutex> guard(gNotifierMaking);
    if (!sNotifier.load(std::memory_order_relaxed))
        sNotifier.store(new Notifier, std::memory_order_release);
    return *sNotifier.load(std::memory_order_relaxed);
}

std::mutex& HostNotificationQueue::notifierLock()
{
    return notifier().lock;
}

// The module's end: nothing of it runs after, so the thread ends (joined here, unless the
// host unloads from inside one of its sends); what it kept goes with the module unless a
// queue still lives, whose instance a host may release later.
void HostNotificationQueue::unloadNotifier()
{
    Notifier* made = sNotifier.load(std::memory_order_acquire);
    if (!made)
        return;
    made->stop();
    if (gQueues.load() > 0 || made->onItsThread())
        return;
    sNotifier.store(nullptr, std::memory_order_release);
    delete made;
}

struct NotifierUnload
{
    constexpr NotifierUnload() = default;
    ~NotifierUnload() { HostNotificationQueue::unloadNotifier(); }
};
constinit NotifierUnload gNotifierUnload;

// Never waits for a send: the module's entry starts the thread under the module's lock,
// which a send's last release may take.
void HostNotificationQueue::Notifier::start()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!allowed)
            return;
        // A stop on another thread waits for the thread's end: it starts the next one.
        if (joiners > 0) {
            startAfterJoin = true;
            return;
        }
        // Still in its loop: one stopped from inside its own send, which is still under
        // way, goes on once it returns instead of ending.
        if (running) {
            stopping = false;
            return;
        }
    }
    // Not running: this is not the thread itself, and one that ran has left its loop and
    // takes no lock any more: the join ends at once.
    std::lock_guard<std::mutex> joining(joinLock);
    thread.join();
    std::lock_guard<std::mutex> guard(lock);
    if (running || !allowed)
        return;
    if (joiners > 0) {
        startAfterJoin = true;
        return;
    }
    stopping = false;
    running = thread.start([](void* self) { static_cast<Notifier*>(self)->run(); }, this, "host notifier") ==
              zek::platform::EThreadStart::started;
}

void HostNotificationQueue::Notifier::stop()
{
    bool joins = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        allowed = false;
        stopping = true;
        startAfterJoin = false;
        // From inside one of its own sends (a host that leaves the module there) it cannot
        // wait for itself: the thread ends once that send returns (unless a start comes
        // first), and the next start or stop joins it.
        joins = !onItsThread();
        if (joins)
            ++joiners;
    }
    wake.signal();
    if (!joins)
        return;
    {
        std::lock_guard<std::mutex> joining(joinLock);
        thread.join();
    }
    bool restart = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        restart = --joiners == 0 && std::exchange(startAfterJoin, false) && allowed;
    }
    // An entry came while this stop waited.
    if (restart)
        start();
}

// One round: under the registry's lock, each queue without a loop whose send is due
// gives what it has for the notifier and counts the send on its gate; outside it, each
// goes to its host (only while the gate still names that handler and no restore came
// since), the handler is let go, and then the gate hears the send ended: terminate and
// the queue's end wait for that, so nothing of the queue is touched after. Then it
// sleeps until the next queue is due or a wake-up comes.
void HostNotificationQueue::Notifier::run()
{
    threadId.store(zek::platform::CThreadId::current());
    struct Due
    {
        std::shared_ptr<SendGate> gate;
        IPtr<IComponentHandler> handler;
        int32 restartFlags;
        uint64 restores;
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
            Send send;
            {
                std::lock_guard<std::mutex> queueGuard(queue->mLock);
                send.handler = queue->mHandler;
                queue->takeLocked(send, now, true);
            }
            if (send.restartFlags == 0 || !send.handler)
                continue;
            std::lock_guard<std::mutex> gateGuard(queue->mGate->lock);
            ++queue->mGate->sends;
            due.push_back({queue->mGate, std::move(send.handler), send.restartFlags, queue->mGate->restores});
        }
        guard.unlock();
        for (Due& each : due) {
            bool goes = false;
            {
                std::lock_guard<std::mutex> gateGuard(each.gate->lock);
                goes = each.gate->handler == each.handler.get() && each.gate->restores == each.restores;
            }
            if (goes)
                each.handler->restartComponent(each.restartFlags);
            // The host may free its handler once terminate returns: let go of it first.
            each.handler = nullptr;
            FObject* kept = nullptr;
            zek::platform::CThreadSerial keptFor;
            {
                std::lock_guard<std::mutex> gateGuard(each.gate->lock);
                if (--each.gate->sends == 0) {
                    kept = std::exchange(each.gate->kept, nullptr);
                    keptFor = each.gate->keptFor;
                }
                each.gate->ended.notify_all();
            }
            // terminate gave up waiting for this send: what it kept goes, never here.
            if (kept)
                keepUntilHostCall(kept, keptFor);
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
    running = false;
}

bool HostNotificationQueue::hasNotifierThread()
{
    Notifier* made = sNotifier.load(std::memory_order_acquire);
    if (!made)
        return false;
    std::lock_guard<std::mutex> guard(made->lock);
    return made->running;
}

void HostNotificationQueue::stopNotifier()
{
    if (Notifier* made = sNotifier.load(std::memory_order_acquire))
        made->stop();
}

// A live queue without a loop has nobody else to send what it has: the thread starts
// again at once (what the audio thread marks meanwhile only wakes it).
void HostNotificationQueue::allowNotifier()
{
    Notifier* made = sNotifier.load(std::memory_order_acquire);
    if (!made)
        return; // one made later starts allowed
    bool wanted = false;
    {
        std::lock_guard<std::mutex> guard(made->lock);
        made->allowed = true;
        for (HostNotificationQueue* queue : made->live)
            wanted = wanted || !queue->mUsesLoop.load();
    }
    if (wanted)
        made->start();
}

// A slot goes from a thread with nothing kept any more to one that had none; any
// allocation is here, on the notifier thread, never at a host call's end.
void HostNotificationQueue::keepUntilHostCall(FObject* instance, zek::platform::CThreadSerial thread)
{
    if (instance->releaseUnlessLast())
        return;
    Notifier& n = notifier();
    std::lock_guard<std::mutex> guard(n.lock);
    n.kept.push_back({instance, thread});
    n.publishKept();
}

void HostNotificationQueue::Notifier::publishKept() noexcept
{
    using zek::platform::CThreadSerial;
    const auto keptFor = [this](CThreadSerial thread) {
        return std::any_of(kept.begin(), kept.end(), [&](const Kept& each) { return each.thread == thread; });
    };
    for (std::atomic<CThreadSerial>& slot : gKeptFor) {
        const CThreadSerial thread = slot.load(std::memory_order_relaxed);
        if (thread.isValid() && !keptFor(thread))
            slot.store(CThreadSerial(), std::memory_order_release);
    }
    bool unslotted = false;
    for (const Kept& each : kept) {
        std::atomic<CThreadSerial>* free = nullptr;
        bool slotted = false;
        for (std::atomic<CThreadSerial>& slot : gKeptFor) {
            const CThreadSerial thread = slot.load(std::memory_order_relaxed);
            slotted = slotted || thread == each.thread;
            if (!free && !thread.isValid())
                free = &slot;
        }
        if (slotted)
            continue;
        if (free)
            free->store(each.thread, std::memory_order_release);
        else
            unslotted = true;
    }
    gKeptUnslotted.store(unslotted, std::memory_order_release);
    gKeptAny.store(!kept.empty(), std::memory_order_release);
}

FObject* HostNotificationQueue::Notifier::takeKept(const zek::platform::CThreadSerial* thread) noexcept
{
    const auto at =
        std::find_if(kept.begin(), kept.end(), [&](const Kept& each) { return !thread || each.thread == *thread; });
    if (at == kept.end())
        return nullptr;
    FObject* instance = at->instance;
    kept.erase(at);
    publishKept();
    return instance;
}

// A thread that finds itself in a slot is one that terminated (the host's main thread):
// it waits for the lock, as the end of its call always did. Any other thread (a host's
// audio thread among them) reads the slots and gKeptUnslotted only, and tries the lock
// only while some thread with kept instances has no slot: it may be one.
void HostNotificationQueue::releaseKept() noexcept
{
    if (!gKeptAny.load(std::memory_order_acquire))
        return;
    const zek::platform::CThreadSerial self = zek::platform::CThreadSerial::current();
    const bool slotted = std::any_of(gKeptFor.begin(), gKeptFor.end(), [&](const auto& slot) {
        return slot.load(std::memory_order_acquire) == self;
    });
    if (!slotted && !gKeptUnslotted.load(std::memory_order_acquire))
        return;
    releaseKeptFor(&self, slotted);
}

void HostNotificationQueue::releaseEveryKept() noexcept
{
    if (gKeptAny.load(std::memory_order_acquire))
        releaseKeptFor(nullptr, true);
}

// One at a time, each outside the lock: an instance's end may take it (its queue leaves
// the registry) and may end a host call of its own.
void HostNotificationQueue::releaseKeptFor(const zek::platform::CThreadSerial* thread, bool waitForLock) noexcept
{
    Notifier* made = sNotifier.load(std::memory_order_acquire);
    if (!made)
        return;
    for (;;) {
        FObject* instance = nullptr;
        {
            std::unique_lock<std::mutex> guard(made->lock, std::defer_lock);
            if (waitForLock)
                guard.lock();
            else if (!guard.try_lock())
                return;
            instance = made->takeKept(thread);
        }
        if (!instance)
            return;
        instance->release();
    }
}

// ---- HostCallScope ---------------------------------------------------------------------------

HostCallScope::HostCallScope(HostNotificationQueue* queue, Kind kind) noexcept
    : mCounts(queue && queue->onKnownMainThread()), mKind(kind)
{
    ++tHostCallDepth;
    if (mCounts)
        HostNotificationQueue::hostCallBegan();
}

HostCallScope::~HostCallScope()
{
    --tHostCallDepth;
    if (mCounts)
        HostNotificationQueue::hostCallEnded();
    // The outermost scope: one that an audio block opened lets go of nothing (a
    // destructor, or a wait for the lock, has no place in the block); those inside it are
    // not outermost.
    if (tHostCallDepth == 0 && mKind != Kind::audioBlock)
        HostNotificationQueue::releaseKept();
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

HostNotificationQueue::HostNotificationQueue(FObject* owner)
    : mOwner(owner), mGate(std::make_shared<SendGate>())
{
    gQueues.fetch_add(1);
}

HostNotificationQueue::~HostNotificationQueue()
{
    terminate();
    mContext = nullptr;
    gQueues.fetch_sub(1);
}

bool HostNotificationQueue::onMainThread() const
{
    const std::thread::id main = mMainThread.load(std::memory_order_relaxed);
    return main == std::thread::id() || std::this_thread::get_id() == main;
}

bool HostNotificationQueue::onKnownMainThread() const
{
    return std::this_thread::get_id() == mMainThread.load(std::memory_order_relaxed);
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
    }
    {
        std::lock_guard<std::mutex> guard(mGate->lock);
        mGate->handler = handler;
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
    if (Notifier* made = sNotifier.load(std::memory_order_acquire); made && made->onItsThread())
        return;
    std::unique_lock<std::mutex> guard(mGate->lock);
    // An earlier terminate gave up on this send: the instance is kept already.
    if (mGate->kept)
        return;
    if (mGate->ended.wait_for(guard, kSendWaitLimit, [this] { return mGate->sends == 0; }))
        return;
    // The send is still inside the host's handler, which may read the instance: it keeps
    // the instance (not at the instance's end: nothing can keep it then).
    if (mOwner && mOwner->tryAddRef()) {
        mGate->kept = mOwner;
        mGate->keptFor = zek::platform::CThreadSerial::current();
    }
}

void HostNotificationQueue::hostRestored()
{
    for (auto at = mEdits.begin(); at != mEdits.end();) {
        // A value the host has just replaced; the gestures stay paired.
        at = at->kind == EditKind::perform ? mEdits.erase(at) : at + 1;
    }
    mRestartFlags.fetch_and(~int32(kParamValuesChanged));
    mMarkedFlags.fetch_and(~int32(kParamValuesChanged));
    {
        std::lock_guard<std::mutex> guard(mGate->lock);
        ++mGate->restores;
    }
    updateTimer();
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
    return !mEdits.empty() || mRestartFlags.load() != 0 || mMarkedFlags.load() != 0;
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
}

HostNotificationQueue::Clock::duration HostNotificationQueue::notifierDueIn(Clock::time_point now)
{
    constexpr Clock::duration kNothing = Clock::duration::max();
    if (mUsesLoop.load())
        return kNothing;
    std::lock_guard<std::mutex> guard(mLock);
    const bool asked = (mRestartFlags.load() & kParamValuesChanged) != 0;
    const bool marked = (mMarkedFlags.load() & kParamValuesChanged) != 0;
    if (!mHandler || (!asked && !marked))
        return kNothing;
    Clock::time_point lastCall;
    // A call under way: its end wakes the notifier again.
    if (!hostIsQuietSince(lastCall))
        return kQuietInterval;
    Clock::time_point due = lastCall + kQuietInterval;
    if (!asked)
        due = std::max(due, mLastMarkSend + kMarkInterval);
    return due <= now ? Clock::duration::zero() : due - now;
}

// Only while the queue's handler is still the one the send was taken for: a host may
// take it away inside a notification. The caller holds the instance.
void HostNotificationQueue::sendTo(const Send& send)
{
    IComponentHandler* handler = send.handler.get();
    if (send.restartFlags != 0 && handler && mHandler.get() == handler)
        handler->restartComponent(send.restartFlags);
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
    gHostCallsOpen.fetch_add(1);
}

void HostNotificationQueue::hostCallEnded() noexcept
{
    gLastHostCall.store(nowTicks());
    // The notifier looks again once the last call is over.
    if (gHostCallsOpen.fetch_sub(1) == 1) {
        if (Notifier* made = sNotifier.load(std::memory_order_acquire))
            made->wake.signal();
    }
}

// The open count first: a call that ends after it was read leaves its end in the second
// read (each call stores its end before it closes).
bool HostNotificationQueue::hostIsQuietSince(Clock::time_point& lastCall, void (*betweenReads)(void*),
                                             void* context)
{
    const bool quiet = gHostCallsOpen.load() == 0;
    if (betweenReads)
        betweenReads(context);
    lastCall = Clock::time_point(Clock::duration(gLastHostCall.load()));
    return quiet;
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

// Outside every host call on the main thread: what was pending goes first, then this.
tresult HostNotificationQueue::notifyProgramListChange(ProgramListID listId, int32 programIndex)
{
    if (!mHandler || !onMainThread() || HostCallScope::isOpen())
        return kResultFalse;
    IPtr<IComponentHandler> handler = mHandler;
    drain();
    if (mHandler.get() == handler.get()) {
        if (IPtr<IUnitHandler> unitHandler = queryInterfacePtr<IUnitHandler>(handler.get()))
            unitHandler->notifyProgramListChange(listId, programIndex);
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

// Never makes the notifier (the audio thread allocates nothing): a handler made it.
void HostNotificationQueue::wakeRoad() noexcept
{
    Notifier* made = sNotifier.load(std::memory_order_acquire);
    if (!made)
        return;
    if (mUsesLoop.load())
        made->loopWake.signal();
    else
        made->wake.signal();
}

} // namespace Steinberg::Vst
