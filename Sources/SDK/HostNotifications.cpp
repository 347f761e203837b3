#include "SDK/HostNotifications.h"

#include "Platform/Thread.h"
#include "Platform/WakeEvent.h"
#include "SDK/EventHandler.h"
#include "SDK/HostCallGuard.h"
#include "SDK/TimerHandler.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace Steinberg::Vst {

namespace {

// Initial-exec, as the module's other thread-locals: a host's audio thread may be new at
// any block (process opens a scope), and a loaded module's storage in the default model
// is made by the system allocator on a thread's first use.
[[gnu::tls_model("initial-exec")]] thread_local int tHostCallDepth = 0;
// The queues of this thread that kept something for their sender thread during the host
// call under way (linked through mNextWaiting).
[[gnu::tls_model("initial-exec")]] thread_local HostNotificationQueue* tWaitingForCallEnd = nullptr;

} // namespace

// ---- HostCallScope -------------------------------------------------------------------

HostCallScope::HostCallScope() noexcept
{
    ++tHostCallDepth;
}

HostCallScope::~HostCallScope()
{
    if (--tHostCallDepth == 0 && tWaitingForCallEnd)
        HostNotificationQueue::hostCallsEnded();
}

bool HostCallScope::isOpen() noexcept
{
    return tHostCallDepth > 0;
}

// ---- the batch ----------------------------------------------------------------------------

void HostNotificationQueue::Batch::addProgramListChange(ProgramListID listId, int32 index)
{
    if (programList && (programListId != listId || programIndex != index))
        index = -1;
    programList = true;
    programListId = listId;
    programIndex = index;
}

void HostNotificationQueue::Batch::append(Batch&& later)
{
    edits.insert(edits.end(), later.edits.begin(), later.edits.end());
    restartFlags |= later.restartFlags;
    if (later.programList)
        addProgramListChange(later.programListId, later.programIndex);
    later = Batch{};
}

bool HostNotificationQueue::Batch::absorb(Batch& later)
{
    // Edits of later would go before a restart or a list change asked for earlier.
    if (!later.edits.empty() && (restartFlags != 0 || programList))
        return false;
    append(std::move(later));
    return true;
}

namespace {

// The sender threads that run, for the module's exit; whether new ones may start.
constinit std::mutex gSendersLock;
constinit bool gSendersAllowed = true;

} // namespace

// ---- the sender thread --------------------------------------------------------------------

// One thread that sends what the main thread posts (and what other threads mark) to the
// handler it was started for, batch after batch, holding no lock while it calls the host.
// Started, retired, stopped and posted to by the main thread:
//  - retire: when a run loop takes over. Never waits (the main thread may be inside a
//    host call whose lock the batch in flight waits for): the thread ends after that
//    batch, what it had not begun goes back to the caller; start takes it on again if it
//    has not ended yet, and a thread that ended is joined later.
//  - stop: when the handler goes. Waits for the call in flight, unless asked from inside
//    it, on the thread itself; nothing more is sent.
class HostNotificationQueue::Sender
{
public:
    explicit Sender(std::atomic<int32>& marks) : mMarks(marks) {}
    ~Sender() { stop(); }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // The thread waits on it (its own: a loop's handler never takes its wake-ups).
    zek::platform::CWakeEvent wake;

    // Whether the thread serves (started, neither retired nor stopped).
    bool isServing()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mThread.isJoinable() && !mExited && !mRetired && !mCancel.load(std::memory_order_relaxed);
    }
    // Whether a batch is in flight (the thread's, or the main thread's turn).
    bool isSending()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSending;
    }

    // Serves handler from now on (a handler change stops it first), unless threads may
    // not start; whether it serves.
    bool start(IComponentHandler* handler)
    {
        if (onSenderThread())
            return false;
        std::lock_guard<std::mutex> senders(gSendersLock);
        if (mThread.isJoinable()) {
            std::unique_lock<std::mutex> lock(mMutex);
            if (!mExited && !mCancel.load(std::memory_order_relaxed)) {
                // Retired but not ended: it goes on.
                mRetired = false;
                lock.unlock();
                wake.signal();
                return true;
            }
            lock.unlock();
            joinLocked();
        }
        if (!gSendersAllowed)
            return false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mHandler = handler;
            mRetired = false;
            mExited = false;
            mCancel.store(false, std::memory_order_relaxed);
        }
        if (mThread.start(&Sender::run, this, "host notifier") != zek::platform::EThreadStart::started) {
            std::lock_guard<std::mutex> lock(mMutex);
            mHandler = nullptr;
            return false;
        }
        mNextRunning = gRunning;
        gRunning = this;
        return true;
    }

    // The thread ends after the batch in flight; what waits behind it, into unsent.
    void retire(std::vector<Batch>& unsent)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mRetired = true;
            unsent = std::exchange(mOutbox, {});
        }
        wake.signal();
    }

    // Nothing is sent from now on: the call in flight ends first (not waited for on the
    // thread itself), then the thread; what waits is dropped.
    void stop()
    {
        if (onSenderThread()) {
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mCancel.store(true, std::memory_order_release);
                mOutbox.clear();
            }
            wake.signal();
            return;
        }
        std::lock_guard<std::mutex> senders(gSendersLock);
        joinLocked();
    }

    // Behind what waits, what other threads marked before it included.
    void post(Batch&& batch)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            takeMarksLocked();
            pushLocked(std::move(batch));
        }
        wake.signal();
    }

    // The calling (main) thread may send now: nothing waits and nothing goes; endTurn
    // after. False: post behind what waits instead.
    bool takeTurn()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mSending || !mOutbox.empty() || mMarks.load(std::memory_order_acquire) != 0)
            return false;
        mSending = true;
        return true;
    }
    void endTurn()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mSending = false;
        }
        wake.signal();
    }

    // Every sender thread stops and none starts until allowed again.
    static void stopAll()
    {
        std::lock_guard<std::mutex> senders(gSendersLock);
        gSendersAllowed = false;
        while (gRunning)
            gRunning->joinLocked();
    }

private:
    static void run(void* self) { static_cast<Sender*>(self)->loop(); }

    bool onSenderThread() const { return zek::platform::CThreadId::current() == mThreadId.load(); }

    void loop()
    {
        mThreadId.store(zek::platform::CThreadId::current());
        const auto still = [this] { return !mCancel.load(std::memory_order_acquire); };
        std::unique_lock<std::mutex> lock(mMutex);
        while (!mCancel.load(std::memory_order_acquire) && !mRetired) {
            takeMarksLocked();
            // While the main thread has its turn, its end wakes this one.
            if (!mSending && !mOutbox.empty()) {
                const Batch batch = std::move(mOutbox.front());
                mOutbox.erase(mOutbox.begin());
                IComponentHandler* handler = mHandler;
                mSending = true;
                lock.unlock();
                send(handler, batch, still);
                lock.lock();
                mSending = false;
                continue;
            }
            lock.unlock();
            wake.wait();
            wake.clear();
            lock.lock();
        }
        mExited = true;
    }

    // Under gSendersLock, not on the thread itself.
    void joinLocked()
    {
        if (mThread.isJoinable()) {
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mCancel.store(true, std::memory_order_release);
            }
            wake.signal();
            // The call in flight ends, then the thread.
            mThread.join();
            for (Sender** link = &gRunning; *link; link = &(*link)->mNextRunning) {
                if (*link == this) {
                    *link = mNextRunning;
                    break;
                }
            }
            mNextRunning = nullptr;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        mOutbox.clear();
        mHandler = nullptr;
        mSending = false;
        mThreadId.store(zek::platform::CThreadId());
    }

    // Under mMutex.
    void takeMarksLocked()
    {
        if (const int32 marked = mMarks.exchange(0, std::memory_order_acq_rel)) {
            Batch restart;
            restart.restartFlags = marked;
            pushLocked(std::move(restart));
        }
    }
    void pushLocked(Batch&& batch)
    {
        if (batch.empty())
            return;
        if (mOutbox.empty() || !mOutbox.back().absorb(batch))
            mOutbox.push_back(std::move(batch));
    }

    static inline Sender* gRunning = nullptr; // under gSendersLock

    std::atomic<int32>& mMarks;
    zek::platform::CNativeThread mThread; // started, joined by the main thread
    std::atomic<zek::platform::CThreadId> mThreadId{};
    Sender* mNextRunning = nullptr;       // under gSendersLock
    std::atomic<bool> mCancel{false};     // nothing more is sent
    std::mutex mMutex;
    // Under mMutex.
    std::vector<Batch> mOutbox;
    // The queue's reference keeps it: the queue stops the thread before it lets go.
    IComponentHandler* mHandler = nullptr;
    bool mSending = false;
    bool mRetired = false; // ends after the batch in flight
    bool mExited = false;  // has left its loop
};

// ---- the timer and the wake handler -------------------------------------------------------

// Registered with the host's run loop while something waits; sends it until detached.
class HostNotificationQueue::Timer final : public Linux::TimerHandler
{
public:
    explicit Timer(HostNotificationQueue* queue) : mQueue(queue) {}

    OBJ_METHODS(Timer, Linux::TimerHandler)

    void onTimer() override
    try {
        // The queue may unregister this very timer: the host's reference may go with it.
        IPtr<Timer> hold(this);
        if (mQueue)
            mQueue->onTimer();
    }
    ZEK_HOST_CALL_CATCH()

    void detach() { mQueue = nullptr; }

private:
    HostNotificationQueue* mQueue;
};

// The host's handler of the wake descriptor while the queue uses a run loop.
class HostNotificationQueue::WakeHandler final : public Linux::EventHandler
{
public:
    explicit WakeHandler(HostNotificationQueue* queue) : mQueue(queue) {}

    OBJ_METHODS(WakeHandler, Linux::EventHandler)

    void onFDIsSet(Linux::FileDescriptor) override
    try {
        IPtr<WakeHandler> hold(this);
        if (mQueue)
            mQueue->onWake();
    }
    ZEK_HOST_CALL_CATCH()

    void detach() { mQueue = nullptr; }

private:
    HostNotificationQueue* mQueue;
};

// ---- HostNotificationQueue ------------------------------------------------------------------

HostNotificationQueue::HostNotificationQueue()
    : mSender(std::make_unique<Sender>(mMarkedFlags)), mLoopWake(std::make_unique<zek::platform::CWakeEvent>())
{
}

HostNotificationQueue::~HostNotificationQueue()
{
    setComponentHandler(nullptr);
    for (HostNotificationQueue** link = &tWaitingForCallEnd; *link; link = &(*link)->mNextWaiting) {
        if (*link == this) {
            *link = mNextWaiting;
            break;
        }
    }
    mSender.reset();
    mContext = nullptr;
}

bool HostNotificationQueue::hasSenderThread() const
{
    return mSender->isServing();
}

void HostNotificationQueue::setComponentHandler(IComponentHandler* handler)
{
    if (handler == mHandler.get())
        return;
    // Nothing more reaches the handler before: a send in flight ends first, what waits
    // is not for the next one.
    mSender->stop();
    leaveLoop();
    mKept = Batch{};
    mMarkedFlags.store(0, std::memory_order_release);
    mLoopWake->clear();
    mRefusedLoops.clear();
    mHandler = handler;
    mHandlerLoop = queryInterfacePtr<Linux::IRunLoop>(handler);
    updateRoad();
}

void HostNotificationQueue::setHostContext(FUnknown* context)
{
    if (context)
        mMainThread = std::this_thread::get_id();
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

bool HostNotificationQueue::onMainThread() const
{
    return mMainThread == std::thread::id() || std::this_thread::get_id() == mMainThread;
}

// ---- the road --------------------------------------------------------------------------------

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
            // What the thread has not begun goes first, from the loop.
            retireSender();
            mLoop = wanted;
            IPtr<WakeHandler> wakeHandler = IPtr<WakeHandler>::adopt(new WakeHandler(this));
            if (mLoopWake->isValid() &&
                mLoop->registerEventHandler(wakeHandler.get(), mLoopWake->descriptor()) == kResultOk) {
                mWakeHandler = std::move(wakeHandler);
            } else {
                wakeHandler->detach();
            }
        }
    }
    if (mLoop) {
        updateTimer();
        return;
    }
    if (!mHandler) {
        mSender->stop();
        return;
    }
    mSender->start(mHandler.get());
    if (HostCallScope::isOpen())
        waitForCallEnd();
    else
        handOver();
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
    if (mWakeHandler) {
        mWakeHandler->detach();
        mLoop->unregisterEventHandler(mWakeHandler.get());
        mWakeHandler = nullptr;
    }
    mLoop = nullptr;
}

bool HostNotificationQueue::hasWaiting() const
{
    return !mKept.empty() || mMarkedFlags.load(std::memory_order_acquire) != 0;
}

void HostNotificationQueue::updateTimer()
{
    if (!mLoop)
        return;
    // Without the wake descriptor only the timer sees what other threads mark.
    const bool wanted = hasWaiting() || !mWakeHandler;
    if (wanted == bool(mTimer))
        return;
    if (!wanted) {
        mTimer->detach();
        mLoop->unregisterTimer(mTimer.get());
        mTimer = nullptr;
        return;
    }
    IPtr<Timer> timer = IPtr<Timer>::adopt(new Timer(this));
    if (mLoop->registerTimer(timer.get(), kFlushIntervalMs) == kResultOk) {
        mTimer = std::move(timer);
        return;
    }
    // A loop that refuses the timer is no road: the next one on offer, or the thread.
    timer->detach();
    mRefusedLoops.push_back(mLoop.get());
    leaveLoop();
    updateRoad();
}

void HostNotificationQueue::onTimer()
{
    // A host that runs its loop inside its own call into the plug-in waits for the end;
    // a thread that retired for this loop may still be sending.
    if (HostCallScope::isOpen() || !mHandler || mSender->isSending())
        return;
    takeMarks();
    if (!mKept.empty()) {
        const Batch batch = std::exchange(mKept, Batch{});
        sendNow(batch);
    }
    updateTimer();
}

void HostNotificationQueue::onWake()
{
    mLoopWake->clear();
    takeMarks();
    updateTimer();
}

void HostNotificationQueue::takeMarks()
{
    if (const int32 marked = mMarkedFlags.exchange(0, std::memory_order_acq_rel))
        mKept.restartFlags |= marked;
}

void HostNotificationQueue::handOver()
{
    if (mKept.empty() || mLoop || !mSender->start(mHandler.get()))
        return;
    mSender->post(std::exchange(mKept, Batch{}));
}

void HostNotificationQueue::waitForCallEnd()
{
    if (mWaitsForCallEnd)
        return;
    mWaitsForCallEnd = true;
    mNextWaiting = tWaitingForCallEnd;
    tWaitingForCallEnd = this;
}

void HostNotificationQueue::hostCallsEnded() noexcept
{
    while (HostNotificationQueue* queue = tWaitingForCallEnd) {
        tWaitingForCallEnd = queue->mNextWaiting;
        queue->mNextWaiting = nullptr;
        queue->mWaitsForCallEnd = false;
        try {
            queue->handOver();
        } catch (...) {
            // What was kept stays kept: it goes with the next notification.
            logEscapedException("the end of a host call");
        }
    }
}

void HostNotificationQueue::retireSender()
{
    std::vector<Batch> unsent;
    mSender->retire(unsent);
    if (unsent.empty())
        return;
    Batch all;
    for (Batch& batch : unsent)
        all.append(std::move(batch));
    all.append(std::move(mKept));
    mKept = std::move(all);
}

void HostNotificationQueue::stopSenderThreads()
{
    Sender::stopAll();
}

void HostNotificationQueue::allowSenderThreads()
{
    std::lock_guard<std::mutex> senders(gSendersLock);
    gSendersAllowed = true;
}

// ---- telling the host -------------------------------------------------------------------------

template <class Still>
tresult HostNotificationQueue::send(IComponentHandler* handler, const Batch& batch, Still still)
{
    tresult answer = kResultFalse;
    for (const Edit& edit : batch.edits) {
        if (!handler || !still())
            return kResultFalse;
        switch (edit.kind) {
        case EditKind::begin:
            answer = handler->beginEdit(edit.tag);
            break;
        case EditKind::perform:
            answer = handler->performEdit(edit.tag, edit.value);
            break;
        case EditKind::end:
            answer = handler->endEdit(edit.tag);
            break;
        }
    }
    if (batch.restartFlags != 0) {
        if (!handler || !still())
            return kResultFalse;
        answer = handler->restartComponent(batch.restartFlags);
    }
    if (batch.programList) {
        if (!handler || !still())
            return kResultFalse;
        IPtr<IUnitHandler> unitHandler = queryInterfacePtr<IUnitHandler>(handler);
        answer = unitHandler ? unitHandler->notifyProgramListChange(batch.programListId, batch.programIndex)
                             : kResultFalse;
    }
    return answer;
}

// The host may take its handler away from inside a notification: nothing more goes to it.
tresult HostNotificationQueue::sendNow(const Batch& batch)
{
    IPtr<IComponentHandler> handler = mHandler;
    return send(handler.get(), batch, [&] { return mHandler.get() == handler.get(); });
}

void HostNotificationQueue::keep(Batch&& notice)
{
    mKept.append(std::move(notice));
    if (!mLoop)
        askForRunLoop();
    if (mLoop)
        updateTimer();
    else
        waitForCallEnd();
}

tresult HostNotificationQueue::tell(Batch&& notice)
{
    if (!mHandler || !onMainThread())
        return kResultFalse;
    if (HostCallScope::isOpen()) {
        keep(std::move(notice));
        return kResultOk;
    }
    if (!mLoop && mSender->isServing()) {
        // One sender at a time: behind what the thread has, or now when it has nothing.
        if (mKept.empty() && mSender->takeTurn()) {
            const tresult answer = sendNow(notice);
            mSender->endTurn();
            return answer;
        }
        handOver();
        mSender->post(std::move(notice));
        return kResultOk;
    }
    // A thread that retired for the loop may still be sending: behind it, from the loop.
    if (mLoop && mSender->isSending()) {
        mKept.append(std::move(notice));
        updateTimer();
        return kResultOk;
    }
    // What waits goes first.
    takeMarks();
    if (!mKept.empty()) {
        const Batch waiting = std::exchange(mKept, Batch{});
        sendNow(waiting);
        updateTimer();
    }
    return sendNow(notice);
}

tresult HostNotificationQueue::beginEdit(ParamID tag)
{
    Batch notice;
    notice.edits.push_back({EditKind::begin, tag, 0.0});
    return tell(std::move(notice));
}

tresult HostNotificationQueue::performEdit(ParamID tag, ParamValue valueNormalized)
{
    Batch notice;
    notice.edits.push_back({EditKind::perform, tag, valueNormalized});
    return tell(std::move(notice));
}

tresult HostNotificationQueue::endEdit(ParamID tag)
{
    Batch notice;
    notice.edits.push_back({EditKind::end, tag, 0.0});
    return tell(std::move(notice));
}

tresult HostNotificationQueue::restartComponent(int32 flags)
{
    Batch notice;
    notice.restartFlags = flags;
    return tell(std::move(notice));
}

tresult HostNotificationQueue::notifyProgramListChange(ProgramListID listId, int32 programIndex)
{
    Batch notice;
    notice.addProgramListChange(listId, programIndex);
    return tell(std::move(notice));
}

void HostNotificationQueue::markRestart(int32 flags, bool wakeNow) noexcept
{
    if (flags == 0 || mMarkedFlags.fetch_or(flags, std::memory_order_acq_rel) != 0)
        return;
    if (wakeNow)
        wake();
    else
        mWakeOwed.store(true, std::memory_order_release);
}

void HostNotificationQueue::wakeForMarks() noexcept
{
    if (mWakeOwed.exchange(false, std::memory_order_acq_rel))
        wake();
}

// Whichever road is in use: each wake-up has one taker.
void HostNotificationQueue::wake() noexcept
{
    mSender->wake.signal();
    mLoopWake->signal();
}

} // namespace Steinberg::Vst
