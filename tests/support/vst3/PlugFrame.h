#pragma once
// CFakePlugFrame: the host's frame around a plug-in's editor view (IPlugFrame), with the
// Linux host's run loop (IRunLoop) unless told not to offer it. resizeView requests are
// recorded ("resizeView(w, h)") and answered kResultOk. The run loop keeps a plug-in
// reference to each registered timer until it is unregistered; runTimers plays the
// host's loop: every registered timer fires once, in the order registered (timers added
// meanwhile wait, removed ones are skipped). Event handlers are refused (kResultFalse):
// the headless editor registers no descriptor.
//
// Main thread.

#include "tools/vst3host/HostObject.h"

#include <travesty/view.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zek::test {

class CFakePlugFrame : public vst3host::CHostObject
{
public:
    CFakePlugFrame(vst3host::CHostObjectLedger& ledger, bool offerRunLoop);
    ~CFakePlugFrame() override;

    v3_plugin_frame** frame() { return as<v3_plugin_frame>(v3_plugin_frame_iid); }

    // Every registered timer once; how many fired.
    int runTimers();
    size_t timerCount() const { return mTimers.size(); }
    // The intervals asked for, in milliseconds, in registration order of the live timers.
    std::vector<uint64_t> timerIntervals() const;
    const std::vector<std::string>& calls() const { return mCalls; }

private:
    struct FrameMethods
    {
        v3_funknown unknown;
        v3_plugin_frame frame;
    };
    struct RunLoopMethods
    {
        v3_funknown unknown;
        v3_run_loop loop;
    };
    struct CTimer
    {
        v3_timer_handler** handler;
        uint64_t milliseconds;
    };
    static const FrameMethods kFrameMethods;
    static const RunLoopMethods kRunLoopMethods;

    vst3host::CHostInterface* findInterface(const v3_tuid iid) override;
    static v3_result V3_API resizeView(void* self, v3_plugin_view** view, v3_view_rect* rect);
    static v3_result V3_API registerEventHandler(void* self, v3_event_handler** handler, int fd);
    static v3_result V3_API unregisterEventHandler(void* self, v3_event_handler** handler);
    static v3_result V3_API registerTimer(void* self, v3_timer_handler** handler, uint64_t ms);
    static v3_result V3_API unregisterTimer(void* self, v3_timer_handler** handler);

    const bool mOfferRunLoop;
    std::vector<CTimer> mTimers;
    std::vector<std::string> mCalls;
    vst3host::CHostInterface mFrame = makeInterface(&kFrameMethods);
    vst3host::CHostInterface mRunLoop = makeInterface(&kRunLoopMethods);
};

} // namespace zek::test
