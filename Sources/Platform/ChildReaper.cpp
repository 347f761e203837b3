#include "Platform/ChildReaper.h"

#include "Platform/Thread.h"
#include "Platform/WakeEvent.h"

#include <chrono>
#include <csignal>
#include <mutex>
#include <new>
#include <optional>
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
    void adopt(CProcessHandle handle, bool end)
    {
        if (!handle.isValid())
            return;
        std::lock_guard<std::mutex> lock(mMutex);
        if (mStopped) {
            CReapedChild child{std::move(handle), end, Clock::now()};
            finishNow(child);
            return;
        }
        mChildren.push_back({std::move(handle), end, Clock::now() + std::chrono::milliseconds(CChildReaper::kEndGraceMs)});
        if (!mThread.joinable()) {
            mWake.emplace();
            mThread = std::thread([this] { run(); });
        }
        mWake->signal();
    }

    size_t pending()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mChildren.size();
    }

    void stop()
    {
        std::thread thread;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mStopped)
                return;
            mStopped = true;
            thread = std::move(mThread);
            if (mWake)
                mWake->signal();
        }
        // It ends at once when told.
        if (thread.joinable())
            thread.join();
        std::vector<CReapedChild> left;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            left.swap(mChildren);
            mWake.reset();
        }
        for (CReapedChild& child : left)
            finishNow(child);
    }

private:
    // Without the thread: a child to end is killed and reaped; one that has ended is
    // reaped; one still running is let go.
    static void finishNow(CReapedChild& child)
    {
        int status = 0;
        if (child.end && child.handle.signal(SIGKILL))
            child.handle.reap(status, true);
        else
            child.handle.reap(status);
    }

    void run()
    {
        setCurrentThreadName("child reaper");
        // mWake stays while the thread runs: it goes only after the join.
        const int wake = mWake->descriptor();
        std::vector<pollfd> watched;
        for (;;) {
            int timeoutMs = -1;
            watched.assign(1, pollfd{wake, POLLIN, 0});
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
                if (mStopped)
                    return;
                // With no children left the thread waits for the next one rather than
                // ending: a thread that ended and was not yet joined counts as leaked for
                // a process forked meanwhile (ThreadSanitizer says so at its exit).
            }
            if (wake < 0)
                timeoutMs = timeoutMs < 0 ? CWakeEvent::kFallbackSleepMs : std::min(timeoutMs, CWakeEvent::kFallbackSleepMs);
            ::poll(watched.data(), nfds_t(watched.size()), timeoutMs);
            mWake->clear();
        }
    }

    std::mutex mMutex;
    std::vector<CReapedChild> mChildren; // guarded by mMutex
    bool mStopped = false;               // guarded by mMutex
    std::thread mThread;                 // guarded by mMutex
    // Made and dropped under mMutex while no thread runs; the thread reads it unlocked.
    std::optional<CWakeEvent> mWake;
};

// The reaper lives in static storage that nothing destroys: a host may release an
// instance, and so let a child go, from its own static destructors after ours have run
// (exit runs them in the reverse order of their construction, and the host's came
// first). Not on the heap either, where a module unloaded and loaded again would leak
// one reaper each time. What it holds besides (the thread, the children, the wake-up)
// goes when it stops.
alignas(CReaper) unsigned char gReaperStorage[sizeof(CReaper)];

CReaper& reaper()
{
    static CReaper* const instance = new (gReaperStorage) CReaper();
    return *instance;
}

// At unload, or at the process's exit: the reaper's thread must not run on in code that
// is about to go. Constant-initialised, so it is in place at load, before anything can
// adopt a child, and runs after the static destructors of everything made later.
struct CReaperUnloadHook
{
    constexpr CReaperUnloadHook() = default;
    ~CReaperUnloadHook() { reaper().stop(); }
};
constinit CReaperUnloadHook gReaperUnloadHook;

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
