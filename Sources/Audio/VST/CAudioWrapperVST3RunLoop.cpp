/*
 * Runs the framework's run loop on top of the host's Linux IRunLoop: timers and descriptor watches
 * are handler objects registered with the host, which call back into this loop. The post timer
 * made in fromFrame drives the recurring work: unregistering retired handlers, sweeping the
 * watches, running queued tasks and processing window events. A host callback holds its handler,
 * checks that it is still attached and installs the loop and its window system through CScope
 * before working. Removal detaches a handler before unregistering it, so a reference the host
 * still keeps leads to a call that does nothing.
 */
#include "Audio/VST/CAudioWrapperVST3RunLoop.h"

#include "Platform/FileHandle.h"
#include "SDK/EventHandler.h"
#include "SDK/HostCallGuard.h"
#include "SDK/TimerHandler.h"

#include <algorithm>

namespace Steinberg::Vst {

namespace {

// How deep this thread is in the host's calls of our event handlers: while above 0, the
// host may be walking its handler list.
thread_local int tHandlerCallDepth = 0;

// Counting in constructor and destructor restores the depth even when a callback throws, and a
// nested call keeps it above 0 until the outermost one ends.
class CHandlerCallScope
{
public:
    CHandlerCallScope() { ++tHandlerCallDepth; }
    ~CHandlerCallScope() { --tHandlerCallDepth; }
    CHandlerCallScope(const CHandlerCallScope&) = delete;
    CHandlerCallScope& operator=(const CHandlerCallScope&) = delete;
};

} // namespace

// One host timer: calls back into its loop until it is detached.
class CAudioWrapperVST3RunLoop::CTimer final : public Linux::TimerHandler
{
public:
    CTimer(CAudioWrapperVST3RunLoop* loop, zek::platform::RunLoopTimerId id, TimerCallback callback, void* context)
        : mLoop(loop), mId(id), mCallback(callback), mContext(context)
    {
    }

    OBJ_METHODS(CTimer, Linux::TimerHandler)

    // The editor's work on the UI thread runs from here: what it throws stops here.
    void onTimer() override
    try {
        // The callback may remove this very timer: the host's reference may go with it.
        IPtr<CTimer> hold(this);
        if (!mLoop)
            return;
        CScope scope(mLoop);
        if (mCallback) {
            mCallback(mId, mContext);
        } else {
            mLoop->unregisterRetired();
            mLoop->sweepWatches();
            mLoop->runPosts();
            // mLoop is tested again because a posted task may destroy the loop, whose destructor
            // clears this pointer through detach().
            if (mLoop && mLoop->mWindowSystem)
                mLoop->mWindowSystem->processEvents();
        }
    }
    ZEK_HOST_CALL_CATCH()

    void detach() { mLoop = nullptr; }

private:
    // Not owned; null after detach(), which turns later host calls into no-ops.
    CAudioWrapperVST3RunLoop* mLoop;
    zek::platform::RunLoopTimerId mId;
    TimerCallback mCallback; // null: the post timer
    void* mContext;
};

// The host's handler of a descriptor: a watch's, or the window system's (no callback).
class CAudioWrapperVST3RunLoop::CEventHandler final : public Linux::EventHandler
{
public:
    CEventHandler(CAudioWrapperVST3RunLoop* loop, zek::platform::RunLoopWatchId id, DescriptorCallback callback,
                  void* context)
        : mLoop(loop), mId(id), mCallback(callback), mContext(context)
    {
    }

    OBJ_METHODS(CEventHandler, Linux::EventHandler)

    void onFDIsSet(Linux::FileDescriptor) override
    try {
        // The callback may remove this very watch: the host's reference may go with it.
        IPtr<CEventHandler> hold(this);
        if (!mLoop)
            return;
        // Entered before the callback, so that a removeDescriptorWatch made from it sees a depth
        // above 0 and retires the handler instead of unregistering it during the host's pass.
        CHandlerCallScope inHandler;
        CScope scope(mLoop);
        if (mCallback)
            mCallback(mId, mContext);
        else if (mLoop->mWindowSystem)
            mLoop->mWindowSystem->processEvents();
    }
    ZEK_HOST_CALL_CATCH()

    // A watch's callback, from the loop's own sweep (its scope installed already).
    void callBack()
    {
        // Keeps this object alive when the callback removes its own watch. The call depth is not
        // raised here, since the sweep runs from a timer: such a removal unregisters at once
        // unless a host handler call is also on the stack.
        IPtr<CEventHandler> hold(this);
        if (mLoop && mCallback)
            mCallback(mId, mContext);
    }

    void detach() { mLoop = nullptr; }

private:
    CAudioWrapperVST3RunLoop* mLoop;
    zek::platform::RunLoopWatchId mId;
    DescriptorCallback mCallback; // null: the window system's
    void* mContext;
};

CAudioWrapperVST3RunLoop::CScope::CScope(CAudioWrapperVST3RunLoop* loop)
{
    // With a null loop both members stay empty and the scope installs nothing.
    if (!loop)
        return;
    mLoop.emplace(*loop);
    if (loop->mWindowSystem)
        mWindows.emplace(*loop->mWindowSystem);
}

CAudioWrapperVST3RunLoop::CScope::~CScope()
{
    // The window system first: scopes end in the order they began, reversed.
    mWindows.reset();
    mLoop.reset();
}

// Replaces the window system whose events this loop processes; null just takes the present one
// off. The old handler and state are cleared first, so a refused registration returns false with
// no window system set.
bool CAudioWrapperVST3RunLoop::setWindowSystem(zek::platform::CWindowSystem* system)
{
    if (mEventHandler) {
        mEventHandler->detach();
        mHost->unregisterEventHandler(mEventHandler.get());
        mEventHandler = nullptr;
    }
    mEventDescriptor = -1;
    mWindowSystem = nullptr;
    if (!system)
        return true;
    const int descriptor = system->eventDescriptor();
    // A system with a negative descriptor gets no handler and is served by the post timer alone.
    if (descriptor >= 0) {
        mEventHandler = registerHandler(descriptor, zek::platform::kNoWatch, nullptr, nullptr);
        if (!mEventHandler)
            return false;
        mEventDescriptor = descriptor;
    }
    mWindowSystem = system;
    return true;
}

std::unique_ptr<CAudioWrapperVST3RunLoop> CAudioWrapperVST3RunLoop::fromFrame(IPlugFrame* frame)
{
    IPtr<Linux::IRunLoop> host = queryInterfacePtr<Linux::IRunLoop>(frame);
    if (!host)
        return nullptr;
    std::unique_ptr<CAudioWrapperVST3RunLoop> loop(new CAudioWrapperVST3RunLoop(std::move(host)));
    IPtr<CTimer> posts = IPtr<CTimer>::adopt(new CTimer(loop.get(), zek::platform::kNoTimer, nullptr, nullptr));
    // When the host refuses the timer, mPostTimer is still empty, so the loop's destructor does
    // not try to unregister it.
    if (loop->mHost->registerTimer(posts.get(), kPostIntervalMs) != kResultOk) {
        posts->detach();
        return nullptr;
    }
    loop->mPostTimer = std::move(posts);
    return loop;
}

CAudioWrapperVST3RunLoop::CAudioWrapperVST3RunLoop(IPtr<Linux::IRunLoop> host) : mHost(std::move(host)) {}

CAudioWrapperVST3RunLoop::~CAudioWrapperVST3RunLoop()
{
    // Everything is unregistered while mHost is still held. unregisterRetired comes before the
    // timer list is walked because it takes the retire timer out of that list itself. Tasks still
    // queued are destroyed without being run.
    setWindowSystem(nullptr);
    for (CWatch& watch : mWatches)
        unregisterHandler(watch.host);
    mWatches.clear();
    unregisterRetired();
    for (CEntry& entry : mTimers) {
        entry.handler->detach();
        mHost->unregisterTimer(entry.handler.get());
    }
    mTimers.clear();
    if (mPostTimer) {
        mPostTimer->detach();
        mHost->unregisterTimer(mPostTimer.get());
    }
}

void CAudioWrapperVST3RunLoop::postTask(std::unique_ptr<zek::platform::CRunLoopTask> task)
{
    if (!task)
        return;
    // Only the queue is touched, under its lock, so other threads may post. Nothing wakes the
    // host: the task waits for the next post tick, about kPostIntervalMs at most when the host is
    // idle.
    std::lock_guard<std::mutex> lock(mQueueMutex);
    mQueue.push_back(std::move(task));
}

void CAudioWrapperVST3RunLoop::runPosts()
{
    // Posts made while these run wait for the next tick.
    std::vector<std::unique_ptr<zek::platform::CRunLoopTask>> tasks;
    {
        // The lock covers only the swap; holding it while tasks run would deadlock a task that
        // calls postTask.
        std::lock_guard<std::mutex> lock(mQueueMutex);
        tasks.swap(mQueue);
    }
    for (std::unique_ptr<zek::platform::CRunLoopTask>& task : tasks)
        task->run();
}

zek::platform::RunLoopTimerId CAudioWrapperVST3RunLoop::addTimer(uint64_t intervalNanoseconds,
                                                                 TimerCallback callback, void* context)
{
    if (intervalNanoseconds == 0 || !callback)
        return zek::platform::kNoTimer;
    // Rounded to the nearest millisecond, but at least 1: 1,400,000 ns gives 1, 1,500,000 ns gives
    // 2, and 400,000 ns would give 0 and is raised to 1.
    const Linux::TimerInterval milliseconds = std::max<Linux::TimerInterval>(1, (intervalNanoseconds + 500000) / 1000000);
    // Timers and watches draw from the same counter; a refused registration just leaves a gap.
    const zek::platform::RunLoopTimerId id = mNextId++;
    IPtr<CTimer> handler = IPtr<CTimer>::adopt(new CTimer(this, id, callback, context));
    if (mHost->registerTimer(handler.get(), milliseconds) != kResultOk) {
        handler->detach();
        return zek::platform::kNoTimer;
    }
    mTimers.push_back({id, std::move(handler)});
    return id;
}

void CAudioWrapperVST3RunLoop::removeTimer(zek::platform::RunLoopTimerId timer)
{
    auto at = std::find_if(mTimers.begin(), mTimers.end(), [timer](const CEntry& e) { return e.id == timer; });
    // An unknown id is ignored, which lets unregisterRetired pass kNoTimer when no retire timer is
    // running.
    if (at == mTimers.end())
        return;
    // Taken out of the list before the host is called, so a call coming back in finds the list
    // consistent; the local reference keeps the handler alive until the host has let go.
    IPtr<CTimer> handler = std::move(at->handler);
    mTimers.erase(at);
    handler->detach();
    mHost->unregisterTimer(handler.get());
}

IPtr<CAudioWrapperVST3RunLoop::CEventHandler> CAudioWrapperVST3RunLoop::registerHandler(
    int descriptor, zek::platform::RunLoopWatchId id, DescriptorCallback callback, void* context)
{
    IPtr<CEventHandler> handler = IPtr<CEventHandler>::adopt(new CEventHandler(this, id, callback, context));
    // Ownership of the descriptor does not move here: after a null result the caller still has to
    // close any copy it made.
    if (mHost->registerEventHandler(handler.get(), descriptor) != kResultOk) {
        handler->detach();
        return nullptr;
    }
    return handler;
}

zek::platform::RunLoopWatchId CAudioWrapperVST3RunLoop::addDescriptorWatch(int descriptor,
                                                                           DescriptorCallback callback, void* context)
{
    // One watch per descriptor, compared by the caller's number and not by the copy's; the window
    // system's own descriptor is refused too.
    const bool watched = descriptor == mEventDescriptor ||
                         std::any_of(mWatches.begin(), mWatches.end(),
                                     [descriptor](const CWatch& w) { return w.descriptor == descriptor; });
    if (descriptor < 0 || !callback || watched)
        return zek::platform::kNoWatch;
    // The host watches a duplicate. The caller may close its descriptor right after removing the
    // watch, while a retired handler is still registered, and the number the host polls must stay
    // open until then.
    int copy = -1;
    if (zek::platform::duplicateFile(descriptor, &copy) != 0)
        return zek::platform::kNoWatch;
    const zek::platform::RunLoopWatchId id = mNextId++;
    IPtr<CEventHandler> handler = registerHandler(copy, id, callback, context);
    if (!handler) {
        zek::platform::closeFile(copy);
        return zek::platform::kNoWatch;
    }
    // The original number serves the duplicate check above; the copy is what gets polled and
    // finally closed.
    mWatches.push_back({id, descriptor, {std::move(handler), copy}});
    return id;
}

void CAudioWrapperVST3RunLoop::removeDescriptorWatch(zek::platform::RunLoopWatchId watch)
{
    auto at = std::find_if(mWatches.begin(), mWatches.end(), [watch](const CWatch& w) { return w.id == watch; });
    if (at == mWatches.end())
        return;
    CHostHandler host = std::move(at->host);
    mWatches.erase(at);
    // Silenced at once, even if the unregistering has to wait.
    host.handler->detach();
    // At depth 0 the host is not inside one of our event handlers on this thread, so its handler
    // list may be changed now.
    if (tHandlerCallDepth == 0) {
        unregisterHandler(host);
        return;
    }
    // One retire timer serves all handlers waiting here. If the host refuses it, mRetireTimer
    // stays kNoTimer and the next post tick does the work.
    mRetired.push_back(std::move(host));
    // Soon after the host's pass, not at the next post tick: a descriptor at its end stays
    // ready, and the host would call the silenced handler over and over meanwhile.
    if (mRetireTimer == zek::platform::kNoTimer)
        mRetireTimer = addTimer(kRetireDelayNanoseconds, onRetireTimer, this);
}

void CAudioWrapperVST3RunLoop::unregisterHandler(CHostHandler& host)
{
    host.handler->detach();
    // The host must let go before the copy is closed; otherwise it would poll a closed number, or
    // one the system has since given to another file.
    mHost->unregisterEventHandler(host.handler.get());
    host.handler = nullptr;
    zek::platform::closeFile(host.descriptor);
    host.descriptor = -1;
}

void CAudioWrapperVST3RunLoop::onRetireTimer(zek::platform::RunLoopTimerId, void* context)
{
    static_cast<CAudioWrapperVST3RunLoop*>(context)->unregisterRetired();
}

void CAudioWrapperVST3RunLoop::unregisterRetired()
{
    // Removing the timer makes it a one-shot, and also cancels it when the post tick gets here
    // first.
    removeTimer(mRetireTimer);
    mRetireTimer = zek::platform::kNoTimer;
    std::vector<CHostHandler> retired;
    // Swapped out so that the loop below walks a list nothing else can change.
    retired.swap(mRetired);
    for (CHostHandler& host : retired)
        unregisterHandler(host);
}

// Polls the watched descriptors directly and calls the ready ones, a second route beside the
// host's own notifications.
void CAudioWrapperVST3RunLoop::sweepWatches()
{
    const uint64_t now = nowNanoseconds();
    // The interval is in milliseconds and the clock in nanoseconds, hence the factor of a million.
    // An empty list returns without resetting the sweep time.
    if (mWatches.empty() || now - mLastSweepNanoseconds < kWatchSweepIntervalMs * 1'000'000)
        return;
    mLastSweepNanoseconds = now;
    // Both vectors share their indices with ready and are copies, because callbacks may change
    // mWatches.
    std::vector<int> descriptors;
    std::vector<zek::platform::RunLoopWatchId> ids;
    for (const CWatch& watch : mWatches) {
        descriptors.push_back(watch.host.descriptor);
        ids.push_back(watch.id);
    }
    // A plain array, since std::vector<bool> packs its elements and cannot provide a bool pointer.
    std::unique_ptr<bool[]> ready(new bool[descriptors.size()]);
    if (zek::platform::pollReadable(descriptors.data(), ready.get(), descriptors.size()) != 0)
        return;
    // A callback may remove watches, its own and others: each is looked up before its call.
    for (size_t i = 0; i < ids.size(); ++i) {
        auto at = std::find_if(mWatches.begin(), mWatches.end(), [&](const CWatch& w) { return w.id == ids[i]; });
        if (ready[i] && at != mWatches.end())
            at->host.handler->callBack();
    }
}

} // namespace Steinberg::Vst
