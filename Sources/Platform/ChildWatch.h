#pragma once
// CChildWatch: a child process watched from the calling thread's run loop until it has
// ended, then reported once. The child is polled at once; then, where the loop takes
// descriptors, the loop watches the child's own (CChildProcess::watchEnd) and no timer
// runs; else it is polled from a timer of the loop every kPollIntervalNanoseconds.
// Nothing waits for it, so the loop (the host's) keeps turning.
//
// A watch that goes while its child runs (its owner closed) lets the child go to the
// reaper (Platform/ChildReaper.h): ended when endOnRelease, else left to finish; the
// report is not made. Without a loop the child is let go at once in the same way.
//
// Threads: the thread whose loop is current at construction, which must outlive the
// watch (destroy the watch before its loop).

#include "Platform/RunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace zek::platform {

class CChildProcess;

class CChildWatch
{
public:
    static constexpr uint64_t kPollIntervalNanoseconds = 20'000'000;

    // Runs once, on the loop's thread, with the ended child; may destroy the watch.
    using EndedCallback = std::function<void(CChildProcess& child)>;

    CChildWatch(std::unique_ptr<CChildProcess> child, EndedCallback ended, bool endOnRelease);
    ~CChildWatch();
    CChildWatch(const CChildWatch&) = delete;
    CChildWatch& operator=(const CChildWatch&) = delete;

    // The child runs and is watched.
    bool isWatching() const { return mChild != nullptr; }

private:
    static void onPollTimer(RunLoopTimerId timer, void* context);
    void poll();
    // Reports the ended child.
    void report();
    void removeTimer();

    std::unique_ptr<CChildProcess> mChild;
    EndedCallback mEnded;
    bool mEndOnRelease;
    CRunLoop* mLoop = nullptr;
    RunLoopTimerId mTimer = kNoTimer;
};

} // namespace zek::platform
