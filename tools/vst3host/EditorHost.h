#pragma once
// The host side of a plug-in's editor on Linux, as zek_vst3host --editor plays it: the
// frame around the view with the host's run loop (IPlugFrame with Linux::IRunLoop), a
// component handler that logs every edit, and the loop itself, which waits on the
// registered descriptors and timers with poll().
//
// The run loop keeps a reference to each registered handler and timer until it is
// unregistered (or the loop dies); a handler or timer unregistered during a pass is not
// called again. Timers fire at their interval from registration, late ones once. A test
// host may leave the run loop out or refuse descriptors (COptions), and play the loop by
// hand (fireTimers).
//
// The edit log: one line on the output for each call, flushed at once:
//   beginEdit <id>
//   performEdit <id> <value>        the normalised value, 6 significant digits
//   endEdit <id>
//   restartComponent <flags>
//
// Threads: the main thread; the component handler from any (the log takes a lock).

#include "tools/vst3host/HostObject.h"

#include <travesty/edit_controller.h>
#include <travesty/view.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

namespace zek::vst3host {

class CHostRunLoop : public CHostObject
{
public:
    struct COptions
    {
        bool offerRunLoop = true;      // the frame answers IRunLoop
        bool takeEventHandlers = true; // registerEventHandler answers V3_OK (else V3_FALSE)
        // False: the highest descriptor watched is never looked at, as the SDK's editorhost
        // does (its select is given that descriptor as the count).
        bool seeHighestDescriptor = true;
    };

    CHostRunLoop(CHostObjectLedger& ledger, COptions options);
    explicit CHostRunLoop(CHostObjectLedger& ledger) : CHostRunLoop(ledger, COptions{}) {}
    ~CHostRunLoop() override;

    v3_plugin_frame** frame() { return as<v3_plugin_frame>(v3_plugin_frame_iid); }
    // The loop's IRunLoop, for another host object that answers it too (a component
    // handler); references taken through it are this object's.
    CHostInterface* runLoopInterface() { return &mRunLoop; }

    // What the frame does when the view asks for a new size (IPlugFrame::resizeView):
    // the handler sizes the host's window to it; the view then hears onSize. Without a
    // handler the request is answered and nothing changes.
    void onResizeView(std::function<void(int width, int height)> handler) { mResizeHandler = std::move(handler); }
    // From now on the request is refused (V3_FALSE), as by a host that keeps its size.
    void refuseResizeView(bool refuse) { mRefuseResize = refuse; }

    // The host's own descriptors (its display connection, its input), watched beside the
    // plug-in's: the callback runs when one is readable or closed, and the descriptor
    // stays watched while it answers true.
    void watch(int fd, std::function<bool()> callback);

    // One pass: waits until a descriptor is readable or the next timer is due, at most
    // timeoutMs, then calls every readable descriptor's handler and every due timer.
    void runOnce(int timeoutMs);

    // Every registered timer once, in registration order, whether due or not (timers
    // added meanwhile wait, removed ones are skipped); how many fired.
    int fireTimers();

    size_t timerCount() const { return mTimers.size(); }
    size_t eventHandlerCount() const { return mHandlers.size(); }
    // Handlers unregistered only after their descriptor was closed (or its number taken by
    // another file): until then this loop watched a closed descriptor, or another file.
    size_t lateUnregisterCount() const { return mLateUnregisters; }
    // Handlers unregistered from inside a handler's call: a host that walks its handler
    // list as it calls them (the SDK's editorhost) would crash there; this one copes.
    size_t unregistersInHandlerCallCount() const { return mUnregistersInHandlerCall; }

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
        uint64_t intervalMs;
        uint64_t nextDue; // milliseconds of the monotonic clock
    };
    struct CHandler
    {
        v3_event_handler** handler;
        int fd;
        uint64_t device; // the file's identity at registration
        uint64_t inode;
    };
    struct CWatch
    {
        int fd;
        std::function<bool()> callback;
    };
    static const FrameMethods kFrameMethods;
    static const RunLoopMethods kRunLoopMethods;

    CHostInterface* findInterface(const v3_tuid iid) override;
    static v3_result V3_API resizeView(void* self, v3_plugin_view** view, v3_view_rect* rect);
    static v3_result V3_API registerEventHandler(void* self, v3_event_handler** handler, int fd);
    static v3_result V3_API unregisterEventHandler(void* self, v3_event_handler** handler);
    static v3_result V3_API registerTimer(void* self, v3_timer_handler** handler, uint64_t ms);
    static v3_result V3_API unregisterTimer(void* self, v3_timer_handler** handler);

    // The timers of the list, each only while still registered.
    int fire(const std::vector<v3_timer_handler**>& timers);

    const COptions mOptions;
    std::function<void(int, int)> mResizeHandler;
    bool mRefuseResize = false;
    std::vector<CTimer> mTimers;
    std::vector<CHandler> mHandlers;
    size_t mLateUnregisters = 0;
    bool mCallingHandler = false;
    size_t mUnregistersInHandlerCall = 0;
    std::vector<CWatch> mWatches;
    CHostInterface mFrame = makeInterface(&kFrameMethods);
    CHostInterface mRunLoop = makeInterface(&kRunLoopMethods);
};

class CEditLog : public CHostObject
{
public:
    CEditLog(CHostObjectLedger& ledger, std::ostream& out);

    v3_component_handler** handler() { return as<v3_component_handler>(v3_component_handler_iid); }

private:
    struct HandlerMethods
    {
        v3_funknown unknown;
        v3_component_handler handler;
    };
    static const HandlerMethods kHandlerMethods;

    CHostInterface* findInterface(const v3_tuid iid) override;
    void line(const std::string& text);
    static v3_result V3_API beginEdit(void* self, v3_param_id id);
    static v3_result V3_API performEdit(void* self, v3_param_id id, double value);
    static v3_result V3_API endEdit(void* self, v3_param_id id);
    static v3_result V3_API restartComponent(void* self, int32_t flags);

    std::mutex mMutex;
    std::ostream& mOut;
    CHostInterface mHandler = makeInterface(&kHandlerMethods);
};

} // namespace zek::vst3host
