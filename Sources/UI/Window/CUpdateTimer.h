#pragma once
// CUpdateTimer ("ui:update-timer"): a periodic tick for its owner, delivered by the timer
// group of its interval that the window shared data keeps. So far what the shared data
// works with: the interval (the group key, -1 while in no group), the order value read
// from "order-asc" at init, and the move between groups when the interval changes. The
// rate attributes and the tick itself come with the timer groups' system timers.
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

    int32_t interval() const { return mInterval; }
    int32_t order() const { return mOrder; }

    // Values below 2 become 1. A new value moves the timer: it leaves the group of its
    // interval, keeps the new one and joins that interval's group (the interval stays
    // set when joining fails).
    [[nodiscard]] CErrorList* setInterval(int32_t milliseconds);

    static CObject* create();

private:
    int32_t mInterval = -1;
    int32_t mOrder = 0;
    CTarget<CWindowSharedData*> mSharedData;
};

} // namespace zek
