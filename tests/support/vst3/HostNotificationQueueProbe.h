#pragma once
// The tests' look inside the host notifications (a friend of the queue): the quiet read,
// and the instances kept past a terminate for a thread's next host call; and such an
// instance, which tells the thread its last release came on.

#include "Platform/Thread.h"
#include "SDK/HostNotifications.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace Steinberg::Vst {

struct HostNotificationQueueProbe
{
    static bool hostIsQuietSince(HostNotificationQueue::Clock::time_point& lastCall, void (*betweenReads)(void*),
                                 void* context)
    {
        return HostNotificationQueue::hostIsQuietSince(lastCall, betweenReads, context);
    }
    // As the notifier's send that terminate, on this thread, gave up on: its last reference
    // to instance waits for this thread's next host call.
    static void keepForCallingThread(FObject* instance)
    {
        HostNotificationQueue::keepUntilHostCall(instance, zek::platform::CThreadSerial::current());
    }
    static constexpr int kKeptThreadSlots = HostNotificationQueue::kKeptThreadSlots;
    // As a notifier's round, or the end of a send, under way on another thread.
    static std::unique_lock<std::mutex> holdNotifierLock()
    {
        return std::unique_lock<std::mutex>(HostNotificationQueue::notifierLock());
    }
};

} // namespace Steinberg::Vst

namespace zek::test {

class KeptInstance : public Steinberg::FObject
{
public:
    explicit KeptInstance(std::atomic<std::thread::id>& endedOn) : mEndedOn(endedOn) {}
    ~KeptInstance() override { mEndedOn.store(std::this_thread::get_id()); }

private:
    std::atomic<std::thread::id>& mEndedOn;
};

} // namespace zek::test
