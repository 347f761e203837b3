#include "SDK/HostNotifications.h"

#include "SDK/HostCallGuard.h"
#include "SDK/TimerHandler.h"

#include <utility>

namespace Steinberg::Vst {

// ---- HostCallScope -------------------------------------------------------------------

namespace {

thread_local int tHostCallDepth = 0;

} // namespace

HostCallScope::HostCallScope() noexcept
{
    ++tHostCallDepth;
}

HostCallScope::~HostCallScope()
{
    --tHostCallDepth;
}

bool HostCallScope::isOpen() noexcept
{
    return tHostCallDepth > 0;
}

// ---- the timer ------------------------------------------------------------------------

// Registered with the host's run loop; sends what the queue keeps until it is detached.
class HostNotificationQueue::Timer final : public Linux::TimerHandler
{
public:
    explicit Timer(HostNotificationQueue* queue) : mQueue(queue) {}

    OBJ_METHODS(Timer, Linux::TimerHandler)

    void onTimer() override
    try {
        IPtr<Timer> hold(this);
        if (mQueue)
            mQueue->flush();
    }
    ZEK_HOST_CALL_CATCH()

    void detach() { mQueue = nullptr; }

private:
    HostNotificationQueue* mQueue;
};

// ---- HostNotificationQueue --------------------------------------------------------------

HostNotificationQueue::HostNotificationQueue() = default;

HostNotificationQueue::~HostNotificationQueue()
{
    dropPending();
    mHandlerLoop = nullptr;
    mContextLoop = nullptr;
    mEditorLoop = nullptr;
    updateTimer();
    mContext = nullptr;
}

void HostNotificationQueue::setComponentHandler(IComponentHandler* handler)
{
    if (handler == mHandler.get())
        return;
    // What was kept for the handler before is not for this one.
    dropPending();
    mHandler = handler;
    mHandlerLoop = queryInterfacePtr<Linux::IRunLoop>(handler);
    updateTimer();
}

void HostNotificationQueue::setHostContext(FUnknown* context)
{
    if (context)
        mMainThread = std::this_thread::get_id();
    mContext = context;
    mContextLoop = queryInterfacePtr<Linux::IRunLoop>(context);
    updateTimer();
}

void HostNotificationQueue::setEditorRunLoop(Linux::IRunLoop* loop)
{
    mEditorLoop = loop;
    updateTimer();
}

void HostNotificationQueue::updateTimer()
{
    Linux::IRunLoop* wanted = mHandlerLoop ? mHandlerLoop.get() : mContextLoop ? mContextLoop.get() : mEditorLoop.get();
    if (wanted == mTimerLoop.get())
        return;
    if (mTimer) {
        mTimer->detach();
        mTimerLoop->unregisterTimer(mTimer.get());
        mTimer = nullptr;
        mTimerLoop = nullptr;
    }
    if (wanted) {
        IPtr<Timer> timer = IPtr<Timer>::adopt(new Timer(this));
        if (wanted->registerTimer(timer.get(), kFlushIntervalMs) == kResultOk) {
            mTimer = std::move(timer);
            mTimerLoop = wanted;
        } else {
            timer->detach();
        }
    }
}

void HostNotificationQueue::askForRunLoop()
{
    if (mTimerLoop)
        return;
    mHandlerLoop = queryInterfacePtr<Linux::IRunLoop>(mHandler.get());
    mContextLoop = queryInterfacePtr<Linux::IRunLoop>(mContext.get());
    updateTimer();
}

bool HostNotificationQueue::onMainThread() const
{
    return mMainThread == std::thread::id() || std::this_thread::get_id() == mMainThread;
}

bool HostNotificationQueue::mustKeep()
{
    if (HostCallScope::isOpen()) {
        askForRunLoop();
        return true;
    }
    // What waits goes first.
    sendKept();
    return false;
}

void HostNotificationQueue::dropPending()
{
    mEdits.clear();
    mRestartFlags = 0;
    mProgramListPending = false;
}

tresult HostNotificationQueue::sendEdit(const Edit& edit)
{
    if (!mHandler)
        return kResultFalse;
    switch (edit.kind) {
    case EditKind::begin:
        return mHandler->beginEdit(edit.tag);
    case EditKind::perform:
        return mHandler->performEdit(edit.tag, edit.value);
    case EditKind::end:
        return mHandler->endEdit(edit.tag);
    }
    return kResultFalse;
}

tresult HostNotificationQueue::sendProgramListChange(ProgramListID listId, int32 programIndex)
{
    IPtr<IUnitHandler> unitHandler = queryInterfacePtr<IUnitHandler>(mHandler.get());
    return unitHandler ? unitHandler->notifyProgramListChange(listId, programIndex) : kResultFalse;
}

tresult HostNotificationQueue::tellEdit(const Edit& edit)
{
    if (!mHandler || !onMainThread())
        return kResultFalse;
    if (!mustKeep())
        return sendEdit(edit);
    mEdits.push_back(edit);
    return kResultOk;
}

tresult HostNotificationQueue::beginEdit(ParamID tag)
{
    return tellEdit({EditKind::begin, tag, 0.0});
}

tresult HostNotificationQueue::performEdit(ParamID tag, ParamValue valueNormalized)
{
    return tellEdit({EditKind::perform, tag, valueNormalized});
}

tresult HostNotificationQueue::endEdit(ParamID tag)
{
    return tellEdit({EditKind::end, tag, 0.0});
}

tresult HostNotificationQueue::restartComponent(int32 flags)
{
    if (!mHandler || !onMainThread())
        return kResultFalse;
    if (!mustKeep())
        return mHandler->restartComponent(flags);
    mRestartFlags |= flags;
    return kResultOk;
}

tresult HostNotificationQueue::notifyProgramListChange(ProgramListID listId, int32 programIndex)
{
    if (!mHandler || !onMainThread())
        return kResultFalse;
    if (!mustKeep())
        return sendProgramListChange(listId, programIndex);
    if (mProgramListPending && (mProgramListId != listId || mProgramIndex != programIndex))
        programIndex = -1;
    mProgramListPending = true;
    mProgramListId = listId;
    mProgramIndex = programIndex;
    return kResultOk;
}

void HostNotificationQueue::flush()
{
    if (!HostCallScope::isOpen())
        sendKept();
}

void HostNotificationQueue::sendKept()
{
    if (!hasPending() || !onMainThread())
        return;
    // Taken first: the host may call back into the plug-in from a notification, and what
    // such a call asks to tell waits for the next flush.
    std::vector<Edit> edits = std::exchange(mEdits, {});
    const int32 flags = std::exchange(mRestartFlags, 0);
    const bool programList = std::exchange(mProgramListPending, false);
    // The handler may go while notifications are sent (the host drops it from one).
    IPtr<IComponentHandler> handler = mHandler;
    for (const Edit& edit : edits)
        sendEdit(edit);
    if (flags != 0 && mHandler)
        mHandler->restartComponent(flags);
    if (programList)
        sendProgramListChange(mProgramListId, mProgramIndex);
}

} // namespace Steinberg::Vst
