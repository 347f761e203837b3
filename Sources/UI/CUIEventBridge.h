#pragma once
// CUIEventBridge: the event bridge of the user interface's thread. It is made by its
// handler object (UI/CStdEventBridge.h) on the thread it delivers to, and delivers
// through that thread's run loop (Platform/RunLoop.h), the loop current when it was
// made: each post is one task of the loop, so a post runs later from the loop, never
// inside postEvent, also when the poster is the bridge's thread.
//
// Posts wait in the process-wide post table (Core/CObjectEventBridge.h), under a number
// of the process-wide post counter; the loop task carries only the number. A post taken
// out of the table is delivered once; a post discarded (discardPosts, the handler's
// uninit) or left when the bridge is destroyed is never delivered, and its task finds
// nothing.
//
// Threads: postEvent from any thread; everything else on the bridge's thread. The loop
// must outlive the bridge and every post to it. A bridge made on a thread without a
// current run loop has nowhere to deliver: its posts are dropped.

#include "Core/CObjectEventBridge.h"
#include "Platform/RunLoop.h"
#include "Platform/Thread.h"

#include <cstdint>
#include <memory>

namespace zek {

class CUIEventBridge final : public CObjectEventBridge
{
public:
    // Bound to its handler (not owned) and to the calling thread and its current loop;
    // enters the post table.
    explicit CUIEventBridge(CObjectEventBridgeHandler* handler);
    // dropPostedEvents, then deletes the framework's idle pooled worker threads (the user
    // interface is going; blocks until they have ended).
    ~CUIEventBridge() override;

    // Any thread. Stores a copy of the map and queues its delivery on the loop. Always
    // null (a bridge gone from the table, or without a loop, drops the copy).
    [[nodiscard]] CErrorList* postEvent(CVariantMap& arguments) override;

    // Bridge's thread. Delivers one post: takes its copy out of the table and hands it
    // to the handler's runBridgedEvent; null when the post is gone.
    [[nodiscard]] CErrorList* runPostedEvent(uint32_t number);

    // Bridge's thread. Leaves the post table for good: destroys every post not delivered
    // yet; later posts are dropped.
    void dropPostedEvents();
    // Posts waiting for delivery.
    int pendingPostCount() const;

    platform::CThreadId thread() const;
    CObjectEventBridgeHandler* handler() const { return mHandler; }

private:
    // Stands in for the window system's per-thread delivery object: it queues "run post
    // n" on the bridge thread's loop. Shared with the queued tasks, so a task that runs
    // after the bridge is gone finds the bridge pointer cleared.
    class CLoopPoster;

    CObjectEventBridgeHandler* mHandler;
    std::shared_ptr<CLoopPoster> mPoster;
};

} // namespace zek
