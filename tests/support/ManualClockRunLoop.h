#pragma once
// A headless run loop on a manual clock, owned by the test thread and installed as its
// current loop while the fixture lives. Time moves only through advance().

#include "Core/CStaticInit.h"
#include "Platform/HeadlessRunLoop.h"

#include <cstdint>

namespace zek::test {

class CManualClockRunLoop
{
public:
    // The clock starts at the process's start by default, so times measured from it (the
    // windows' frame time) start at 0 as in a fresh process. The platform's own tests,
    // which link no framework, give the start themselves.
    explicit CManualClockRunLoop(uint64_t startNanoseconds = processStartTime())
        : mClock(startNanoseconds), mLoop(&mClock), mScope(mLoop)
    {
    }
    CManualClockRunLoop(const CManualClockRunLoop&) = delete;
    CManualClockRunLoop& operator=(const CManualClockRunLoop&) = delete;

    platform::CHeadlessRunLoop& loop() { return mLoop; }
    platform::CManualRunLoopClock& clock() { return mClock; }

    // One pass of the loop at the current time.
    platform::CRunLoopCounts pump() { return mLoop.pump(); }

    // Moves the clock on, then runs one pass.
    platform::CRunLoopCounts advance(uint64_t nanoseconds)
    {
        mClock.advance(nanoseconds);
        return mLoop.pump();
    }

    // Passes until one runs nothing (posts that post again are followed), at most
    // maxPasses; returns what ran in all of them.
    platform::CRunLoopCounts pumpUntilIdle(int maxPasses = 100)
    {
        platform::CRunLoopCounts all;
        for (int pass = 0; pass < maxPasses; ++pass) {
            platform::CRunLoopCounts ran = mLoop.pump();
            all.timers += ran.timers;
            all.posts += ran.posts;
            if (ran.total() == 0)
                break;
        }
        return all;
    }

private:
    platform::CManualRunLoopClock mClock;
    platform::CHeadlessRunLoop mLoop;
    platform::CCurrentRunLoopScope mScope;
};

} // namespace zek::test
