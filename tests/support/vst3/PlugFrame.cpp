#include "support/vst3/PlugFrame.h"

#include <algorithm>

namespace zek::test {

namespace {

void unrefHandler(v3_timer_handler** handler)
{
    static_cast<v3_funknown*>(static_cast<void*>(*handler))->unref(handler);
}

} // namespace

const CFakePlugFrame::FrameMethods CFakePlugFrame::kFrameMethods = {kUnknownMethods, {&CFakePlugFrame::resizeView}};

const CFakePlugFrame::RunLoopMethods CFakePlugFrame::kRunLoopMethods = {
    kUnknownMethods,
    {&CFakePlugFrame::registerEventHandler, &CFakePlugFrame::unregisterEventHandler, &CFakePlugFrame::registerTimer,
     &CFakePlugFrame::unregisterTimer}};

CFakePlugFrame::CFakePlugFrame(vst3host::CHostObjectLedger& ledger, bool offerRunLoop)
    : CHostObject(ledger, offerRunLoop ? "IPlugFrame with IRunLoop" : "IPlugFrame"), mOfferRunLoop(offerRunLoop)
{
}

CFakePlugFrame::~CFakePlugFrame()
{
    // Timers the plug-in never took back: the host lets go of them.
    for (const CTimer& timer : mTimers)
        unrefHandler(timer.handler);
}

vst3host::CHostInterface* CFakePlugFrame::findInterface(const v3_tuid iid)
{
    if (idIs(iid, v3_funknown_iid) || idIs(iid, v3_plugin_frame_iid))
        return &mFrame;
    if (mOfferRunLoop && idIs(iid, v3_run_loop_iid))
        return &mRunLoop;
    return nullptr;
}

int CFakePlugFrame::runTimers()
{
    std::vector<v3_timer_handler**> due;
    for (const CTimer& timer : mTimers)
        due.push_back(timer.handler);
    int fired = 0;
    for (v3_timer_handler** handler : due) {
        const bool live = std::any_of(mTimers.begin(), mTimers.end(),
                                      [handler](const CTimer& timer) { return timer.handler == handler; });
        if (!live)
            continue;
        v3_cpp_obj(handler)->on_timer(handler);
        ++fired;
    }
    return fired;
}

std::vector<uint64_t> CFakePlugFrame::timerIntervals() const
{
    std::vector<uint64_t> intervals;
    for (const CTimer& timer : mTimers)
        intervals.push_back(timer.milliseconds);
    return intervals;
}

v3_result V3_API CFakePlugFrame::resizeView(void* interface, v3_plugin_view**, v3_view_rect* rect)
{
    auto& frame = self<CFakePlugFrame>(interface);
    frame.mCalls.push_back(rect ? "resizeView(" + std::to_string(rect->right - rect->left) + ", " +
                                      std::to_string(rect->bottom - rect->top) + ")"
                                : std::string("resizeView(null)"));
    return V3_OK;
}

v3_result V3_API CFakePlugFrame::registerEventHandler(void* interface, v3_event_handler**, int)
{
    self<CFakePlugFrame>(interface).mCalls.push_back("registerEventHandler");
    return V3_FALSE;
}

v3_result V3_API CFakePlugFrame::unregisterEventHandler(void* interface, v3_event_handler**)
{
    self<CFakePlugFrame>(interface).mCalls.push_back("unregisterEventHandler");
    return V3_FALSE;
}

v3_result V3_API CFakePlugFrame::registerTimer(void* interface, v3_timer_handler** handler, uint64_t ms)
{
    auto& frame = self<CFakePlugFrame>(interface);
    if (!handler)
        return V3_INVALID_ARG;
    static_cast<v3_funknown*>(static_cast<void*>(*handler))->ref(handler);
    frame.mTimers.push_back({handler, ms});
    return V3_OK;
}

v3_result V3_API CFakePlugFrame::unregisterTimer(void* interface, v3_timer_handler** handler)
{
    auto& frame = self<CFakePlugFrame>(interface);
    auto at = std::find_if(frame.mTimers.begin(), frame.mTimers.end(),
                           [handler](const CTimer& timer) { return timer.handler == handler; });
    if (at == frame.mTimers.end())
        return V3_FALSE;
    frame.mTimers.erase(at);
    unrefHandler(handler);
    return V3_OK;
}

} // namespace zek::test
