/*
 * Carries a map posted on one thread to the handler on the thread that made the bridge. postEvent
 * puts the map into the shared post table and queues a loop task with its number; the task goes
 * through the poster to runPostedEvent, which takes the map out and calls the handler. The
 * constructor enters the table and the destructor leaves it, so the bridge must exist for the
 * whole path to work.
 */
#include "UI/CUIEventBridge.h"

#include "Core/CErrorList.h"
#include "Core/CVariantMap.h"
#include "Core/CWorkerThreadPool.h"

#include <atomic>

namespace zek {

class CUIEventBridge::CLoopPoster : public std::enable_shared_from_this<CLoopPoster>
{
public:
    CLoopPoster(CUIEventBridge* bridge, platform::CRunLoop* loop)
        : mBridge(bridge), mLoop(loop), mThread(platform::CThreadId::current())
    {
    }

    // Any thread.
    bool canPost() const { return mLoop != nullptr; }
    void post(uint32_t number)
    {
        // The task's own reference keeps the poster alive until the task ends, even when the
        // bridge has already released its own.
        mLoop->post([poster = shared_from_this(), number] { poster->deliver(number); });
    }

    // Bridge's thread: the bridge is going.
    void detach() { mBridge.store(nullptr, std::memory_order_release); }
    platform::CThreadId thread() const { return mThread; }

private:
    // From the loop, on the bridge's thread.
    void deliver(uint32_t number)
    {
        if (CUIEventBridge* bridge = mBridge.load(std::memory_order_acquire))
            CErrorList::printAndRelease(bridge->runPostedEvent(number));
    }

    std::atomic<CUIEventBridge*> mBridge;
    platform::CRunLoop* mLoop;
    platform::CThreadId mThread;
};

CUIEventBridge::CUIEventBridge(CObjectEventBridgeHandler* handler)
    : mHandler(handler), mPoster(std::make_shared<CLoopPoster>(this, platform::CRunLoop::current()))
{
    CEventBridgePostTable::enter(this);
}

CUIEventBridge::~CUIEventBridge()
{
    // Detached before the table is left, so later tasks read a null bridge and stop in deliver.
    mPoster->detach();
    dropPostedEvents();
    CWorkerThreadPool::deleteIdleList();
}

CErrorList* CUIEventBridge::postEvent(CVariantMap& arguments)
{
    if (!mPoster->canPost())
        return nullptr;
    uint32_t number = 0;
    // Stored before the task is queued, because the loop may run the task at once and must then
    // find the number.
    if (!CEventBridgePostTable::store(this, arguments, number))
        return nullptr;
    mPoster->post(number);
    return nullptr;
}

CErrorList* CUIEventBridge::runPostedEvent(uint32_t number)
{
    CVariantMap* arguments = CEventBridgePostTable::take(this, number);
    if (!arguments)
        return nullptr;
    CErrorList* error = mHandler->runBridgedEvent(*arguments);
    if (error)
        error = ZEK_PASS_ON(error);
    // take passed the copy to this method, so it is destroyed here after the handler has used it,
    // whether or not the handler failed.
    CEventBridgePostTable::destroyCopy(arguments);
    return error;
}

void CUIEventBridge::dropPostedEvents()
{
    CEventBridgePostTable::leave(this);
}

int CUIEventBridge::pendingPostCount() const
{
    return CEventBridgePostTable::postCount(this);
}

platform::CThreadId CUIEventBridge::thread() const
{
    return mPoster->thread();
}

} // namespace zek
