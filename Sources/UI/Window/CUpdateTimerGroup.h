#pragma once
// CUpdateTimerGroup ("ui:update-timer-group", made from the run-time template of that
// name): the update timers of one interval, kept by the window shared data as its child
// "group-timer". The group holds its timers, never owns them, and keeps them ordered
// by order value, largest first (a timer joins in front of those with an equal or
// smaller value), so that a pass from the end ticks them in ascending order. So far the
// membership; the system timer and the tick passes come with the update timers.
//
// Threads: the UI thread.

#include "Core/CArray.h"
#include "Core/CObject.h"

#include <cstdint>

namespace zek {

class CUpdateTimer;

class CUpdateTimerGroup : public CObject
{
public:
    CUpdateTimerGroup() noexcept = default;
    ~CUpdateTimerGroup() override = default;

    // Reads "interval" (milliseconds).
    [[nodiscard]] CErrorList* init() override;

    int32_t interval() const { return mInterval; }
    int timerCount() const { return mTimers.count(); }
    CUpdateTimer* timerAt(int index) const { return mTimers[index]; }

    // Inserts the timer before the first one whose order value is not above its own, or
    // at the end. Always succeeds.
    [[nodiscard]] CErrorList* addTimer(CUpdateTimer* timer);
    // Removes the first occurrence; nothing when absent.
    void removeTimer(CUpdateTimer* timer);

    static CObject* create();

private:
    int32_t mInterval = 0;
    CArray<CUpdateTimer*> mTimers; // not owned
};

} // namespace zek
