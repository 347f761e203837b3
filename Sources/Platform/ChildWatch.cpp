/*
 * Hands a finished child process to a callback, its end noticed by an immediate poll, a loop
 * descriptor or a loop timer. Each route ends in report(), which moves the child out, so a later
 * poll() finds nothing to report. mLoop stays set only while a timer on it may need removing.
 */
#include "Platform/ChildWatch.h"

#include "Platform/ChildProcess.h"

namespace zek::platform {

CChildWatch::CChildWatch(std::unique_ptr<CChildProcess> child, EndedCallback ended, bool endOnRelease)
    : mChild(std::move(child)), mEnded(std::move(ended)), mEndOnRelease(endOnRelease)
{
    if (!mChild)
        return;
    if (mChild->poll()) {
        // Ended already: reported from here.
        report();
        return;
    }
    mLoop = CRunLoop::current();
    if (mLoop && mChild->watchEnd(*mLoop, [this] { report(); })) {
        mLoop = nullptr;
        return;
    }
    if (mLoop)
        mTimer = mLoop->addTimer(kPollIntervalNanoseconds, onPollTimer, this);
    // Reached without a loop as well as when addTimer gave no timer: either way nothing would poll
    // the child.
    if (mTimer == kNoTimer) {
        mLoop = nullptr;
        mEndOnRelease ? mChild->terminate() : mChild->leaveRunning();
        mChild.reset();
    }
}

CChildWatch::~CChildWatch()
{
    removeTimer();
    if (mChild && !mChild->hasEnded())
        mEndOnRelease ? mChild->terminate() : mChild->leaveRunning();
}

void CChildWatch::onPollTimer(RunLoopTimerId, void* context)
{
    static_cast<CChildWatch*>(context)->poll();
}

void CChildWatch::poll()
{
    if (mChild && mChild->poll())
        report();
}

void CChildWatch::report()
{
    removeTimer();
    // From here mChild is null, so isWatching() is already false inside the callback.
    std::unique_ptr<CChildProcess> done = std::move(mChild);
    // The callback may destroy this watch: nothing of it is touched afterwards.
    EndedCallback ended = std::move(mEnded);
    if (ended)
        ended(*done);
}

void CChildWatch::removeTimer()
{
    if (mLoop && mTimer != kNoTimer)
        mLoop->removeTimer(mTimer);
    mLoop = nullptr;
    mTimer = kNoTimer;
}

} // namespace zek::platform
