#pragma once
// CUpdateTimer ("ui:update-timer"): a periodic "tick" (no arguments, through the bridged
// path) for its owner on the UI thread. It runs no system timer of its own: every update
// timer whose interval rounds to the same whole number of milliseconds belongs to one
// timer group, which the window shared data ("ui.window-shared-data") keeps and which
// ticks its members one after another in ascending order value.
//
// Attributes:
//   "fps"        ticks per second, clamped to 0.001 .. 1000 (not a number: 0, so 0.001);
//                interval = 1000 / rate ms, rounded half away from zero
//   "interval"   seconds; interval = seconds * 1000 ms, rounded half away from zero
//   "order-asc"  read at init: smaller values tick first (the visualisation exchange
//                -1000, ordinary timers 0, window render timers 1000); equal values tick
//                in joining order
// Either rate attribute moves the timer to the group of its new interval. A timer given
// neither never joins a group and never ticks.
//
// Threads: the UI thread.

#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "UI/Window/CWindowSharedData.h"

#include <cstdint>

namespace zek {

class CUpdateTimer : public CObject
{
public:
    CUpdateTimer() noexcept = default;
    ~CUpdateTimer() override = default;

    // Reads "order-asc"; binds the shared data at "ui.window-shared-data".
    [[nodiscard]] CErrorList* init() override;
    // Leaves its group first.
    void uninit() override;

    // "fps" and "interval" (see above).
    [[nodiscard]] virtual CErrorList* attrFps(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrInterval(CVariant& value);

    // -1 while in no group.
    int32_t interval() const { return mInterval; }
    int32_t order() const { return mOrder; }

    // Values below 2 become 1. A new value moves the timer: it leaves the group of its
    // interval, keeps the new one and joins that interval's group (the interval stays
    // set when joining fails).
    [[nodiscard]] CErrorList* setInterval(int32_t milliseconds);
    // Raises "tick"; what a listener on this thread returns comes back.
    [[nodiscard]] CErrorList* fireTick();

    // The interval in milliseconds a rate or a period gives.
    static int32_t intervalForFps(double fps);
    static int32_t intervalForSeconds(double seconds);

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

private:
    int32_t mInterval = -1;
    int32_t mOrder = 0;
    CTarget<CWindowSharedData*> mSharedData;
};

} // namespace zek
