#include "Platform/ChildReaper.h"

#include "Platform/Thread.h"
#include "Platform/WakeEvent.h"

#include <chrono>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

namespace zek::platform {

namespace {

using Clock = std::chrono::steady_clock;

struct CReapedChild
{
    CProcessHandle handle;
    bool end = false;          // asked to end: killed once the grace has passed
    Clock::time_point killAt{}; // when end
};

class CReaper
{
public:
    ~CReaper()
    {
        std::thread thread;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStopping = true;
            thread = std::move(mThread);
        }
        mWake.signal();
        if (thread.joinable())
            thread.join();
        // What the thread left (it ends at once when told): the children to end are
        // killed and reaped; the others are let go.
        for (CReapedChild& child : mChildren)
            finishNow(child);
        mChildren.clear();
    }

    void adopt(CProcessHandle handle, bool end)
    {
        if (!handle.isValid())
            return;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mStopping) {
                CReapedChild child{std::move(handle), end, Clock::now()};
                finishNow(child);
                return;
            }
            mChildren.push_back({std::move(handle), end, Clock::now() + std::chrono::milliseconds(CChildReaper::kEndGraceMs)});
            if (!mThread.joinable())
                mThread = std::thread([this] { run(); });
        }
        mWake.signal();
    }

    size_t pending()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mChildren.size();
    }

private:
    static void finishNow(CReapedChild& child)
    {
        int status = 0;
        if (child.end && child.handle.signal(SIGKILL))
            child.handle.reap(status, true);
    }

    void run()
    {
        setCurrentThreadName("child reaper");
        std::vector<pollfd> watched;
        for (;;) {
            int timeoutMs = -1;
            watched.assign(1, pollfd{mWake.descriptor(), POLLIN, 0});
            {
                std::lock_guard<std::mutex> lock(mMutex);
                const Clock::time_point now = Clock::now();
                for (size_t i = 0; i < mChildren.size();) {
                    CReapedChild& child = mChildren[i];
                    int status = 0;
                    if (child.handle.reap(status) != CProcessHandle::State::Running) {
                        mChildren.erase(mChildren.begin() + long(i));
                        continue;
                    }
                    if (child.end) {
                        if (now >= child.killAt) {
                            child.handle.signal(SIGKILL);
                            child.end = false; // killed: it ends now; reaped when it has
                        } else {
                            const auto left = std::chrono::ceil<std::chrono::milliseconds>(child.killAt - now).count();
                            timeoutMs = timeoutMs < 0 ? int(left) : std::min(timeoutMs, int(left));
                        }
                    }
                    watched.push_back(pollfd{child.handle.descriptor(), POLLIN, 0});
                    ++i;
                }
                if (mStopping)
                    return;
                // With no children left the thread waits for the next one rather than
                // ending: a thread that ended and was not yet joined counts as leaked for
                // a process forked meanwhile (ThreadSanitizer says so at its exit).
            }
            if (!mWake.isValid())
                timeoutMs = timeoutMs < 0 ? CWakeEvent::kFallbackSleepMs : std::min(timeoutMs, CWakeEvent::kFallbackSleepMs);
            ::poll(watched.data(), nfds_t(watched.size()), timeoutMs);
            mWake.clear();
        }
    }

    std::mutex mMutex;
    std::vector<CReapedChild> mChildren; // guarded by mMutex
    bool mStopping = false;              // guarded by mMutex
    std::thread mThread;                 // guarded by mMutex
    CWakeEvent mWake;
};

CReaper& reaper()
{
    static CReaper instance;
    return instance;
}

} // namespace

void CChildReaper::adopt(CProcessHandle child, bool end)
{
    reaper().adopt(std::move(child), end);
}

size_t CChildReaper::pending()
{
    return reaper().pending();
}

} // namespace zek::platform
