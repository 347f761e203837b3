#pragma once
// CUpdateTimerGroup ("ui:update-timer-group", made from the run-time template of that
// name): the update timers of one interval, kept by the window shared data as its child
// "group-timer". The group owns one system timer, its child "system-timer" made from the
// type or template "timer-tag" names with "interval" in seconds, and on each of its ticks
// ticks its members once each. It holds its timers, never owns them, and keeps them
// ordered by order value, largest first (a timer joins in front of those with an equal or
// smaller value), so that a pass taken from the end ticks them in ascending order, equal
// values in joining order.
//
// A pass works through a copy of the member list: a timer that leaves during the pass is
// taken out of the copy and not ticked; one that joins is first ticked in the next pass.
// A failing tick ends the pass with its error. Tick handlers may end the group itself:
// when its last timer leaves during a pass, the shared data hands the group back
// (releaseAfterDelivery) and the group destroys itself once the pass is over; when it is
// destroyed outright (its shared data goes), the pass stops at once and touches nothing
// of it again. Passes may nest (an event pump run from a tick handler).
//
// Attributes: "interval" (milliseconds) and "timer-tag", read at init. Event handled:
// "system-timer-tick".
//
// Threads: the UI thread.

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"

#include <cstdint>

namespace zek {

class CUpdateTimer;

class CUpdateTimerGroup : public CObject
{
public:
    CUpdateTimerGroup() noexcept = default;
    // Stops every pass under way.
    ~CUpdateTimerGroup() override;

    // Reads "interval" and "timer-tag", creates the system timer and listens to its
    // "tick".
    [[nodiscard]] CErrorList* init() override;

    int32_t interval() const { return mInterval; }
    int timerCount() const { return mTimers.count(); }
    CUpdateTimer* timerAt(int index) const { return mTimers[index]; }
    CObject* systemTimer() { return mSystemTimer.resolve(); }
    bool isDelivering() const { return mDelivery != nullptr; }

    // Inserts the timer before the first one whose order value is not above its own, or
    // at the end. Always succeeds.
    [[nodiscard]] CErrorList* addTimer(CUpdateTimer* timer);
    // Removes the first occurrence, also from the passes under way; nothing when absent.
    void removeTimer(CUpdateTimer* timer);

    // "system-timer-tick": one pass over the members.
    [[nodiscard]] virtual CErrorList* onSystemTimerTick();

    // For the shared data, which has dropped this group while a pass runs: the group
    // destroys itself when its outermost pass is over.
    void releaseAfterDelivery() { mReleaseAfterDelivery = true; }

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

private:
    // One pass under way: the timers still to tick (taken from the end), the pass it
    // interrupted, and whether the group was destroyed meanwhile. Lives on the stack.
    struct CDelivery
    {
        CArray<CUpdateTimer*> timers;
        CDelivery* outer = nullptr;
        bool groupDestroyed = false;
    };

    int32_t mInterval = 0;
    CTarget<CObject*> mSystemTimer;
    CArray<CUpdateTimer*> mTimers; // not owned
    CDelivery* mDelivery = nullptr; // the innermost pass, or null
    bool mReleaseAfterDelivery = false;
};

} // namespace zek
