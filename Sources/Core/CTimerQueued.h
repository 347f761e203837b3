#pragma once
// CTimerQueued: the markup object "core:timer", a periodic timer that raises the event
// "tick" (without arguments) on itself once per interval. Listeners of "tick" do the
// periodic work; the event is always delivered through their event bridges, so a
// listener runs from its bridge thread's loop, never within the timer's callback.
//
// Attributes:
//   "fps"                ticks per second: interval 1 / min(fps, 1000) seconds; below
//                        0.001 (0, negative, not a number) the interval is 1000 seconds
//   "interval"           seconds between ticks, at least 0.001 (0, negative or not a
//                        number give 0.001)
//   "is-high-precision"  accepted and ignored
// A rate that gives the current interval (within a relative 2.2204461e-16) changes
// nothing; any other re-installs the timer, whose first tick then comes one full new
// interval later. When both are set, the one applied last decides. An object that gets
// no rate never ticks.
//
// The timer runs on the run loop that was current (platform::CRunLoop::current()) on
// the thread that created the object; that loop must outlive the object. It is removed
// by uninit and, should an object be deleted without uninit, by the destructor, so a
// gone timer object never ticks.
//
// Threads: every operation on the creating thread (the loop's owner). No lock.

#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "Platform/RunLoop.h"

#include <cstdint>

namespace zek {

class CClassInfo;
class CErrorList;
class CVariant;

class CTimerQueued : public CObject
{
public:
    // The status reported in the "Timer creation error" message when the loop cannot
    // install the timer (or the creating thread had no current loop).
    static constexpr int16_t kInstallFailedStatus = -1;

    // Records the calling thread's current run loop; no timer yet (interval 0).
    CTimerQueued() noexcept;
    // Removes the timer if it is still installed.
    ~CTimerQueued() override;

    // The create and register functions of "core:timer": the base's events, then the
    // handlers of "fps", "interval" and "is-high-precision".
    static CObject* create();
    static void registerClass(CClassInfo* classInfo);
    // The class table of this file's classes ("core:timer"), for the application's
    // start-up to register.
    static const CClassTableEntry* classTable();

    // The attribute handlers' operations: each takes the new value and returns an error
    // list (the "createTimer" error of initTimer, framed with the full name).
    [[nodiscard]] virtual CErrorList* setFps(CVariant& value);
    [[nodiscard]] virtual CErrorList* setInterval(CVariant& value);
    [[nodiscard]] virtual CErrorList* setHighPrecision(CVariant& value);

    // Removes the installed timer, if any, and installs one for the current interval
    // (none when it is not above 0). Error: "Timer creation error <status>." when the
    // loop refuses; the object then stays without a timer until the next rate change.
    [[nodiscard]] CErrorList* initTimer();
    // Removes the installed timer, if any.
    void removeTimer();
    // Removes the timer, then CObject::uninit.
    void uninit() override;

    // Seconds between ticks; 0 until a rate is set.
    double interval() const { return mInterval; }
    bool isInstalled() const { return mInstalled; }
    // The loop the timer runs on (null when the creating thread had none).
    platform::CRunLoop* runLoop() const { return mLoop; }

private:
    // The timer procedure: raises "tick", always bridged; a returned error is printed.
    static void onTimer(platform::RunLoopTimerId timer, void* object);
    [[nodiscard]] CErrorList* applyInterval(double interval);

    double mInterval = 0.0;
    bool mInstalled = false;
    platform::CRunLoop* mLoop;                         // not owned
    platform::RunLoopTimerId mTimer = platform::kNoTimer;
};

} // namespace zek
