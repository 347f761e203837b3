#pragma once
// CIntervalTimer: the markup object "ui:interval-timer". It raises "tick" (no arguments,
// to its listeners through the bridged path) at most once per "interval" seconds, driven
// by its window's rendering: at initChilds it subscribes its "update-timer" to the "render"
// event of the window renderer of the nearest view among its owners, and each render pass
// ticks when at least an interval has passed since the last tick (or since creation).
// It has no timer of its own: one clock read per render pass.
//
// Time is the UI thread's run-loop clock (Platform/RunLoop.h: the injected clock of a
// headless loop), or the raw monotonic clock on a thread without a loop.
//
// A timer whose view has no window renderer prints "No parent CView for the interval
// timer! // <full name>" once and stays silent; one without a view among its owners does
// nothing.
//
// Threads: the UI thread.

#include "Core/CObject.h"

#include <cstdint>

namespace zek {

class CIntervalTimer : public CObject
{
public:
    // The last tick is the creation time.
    CIntervalTimer();

    [[nodiscard]] CErrorList* initChilds() override;
    // "interval": seconds; a value that is not a number gives 0 (every render pass ticks).
    [[nodiscard]] virtual CErrorList* setInterval(CVariant& value);
    // "update-timer": ticks when the interval has passed.
    [[nodiscard]] virtual CErrorList* onUpdateTimer();

    double interval() const { return mInterval; }
    uint64_t lastTick() const { return mLastTick; }

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

private:
    double mInterval = 0.0;
    uint64_t mLastTick;
};

} // namespace zek
