#pragma once
// CLockingComponentHandler: a host's component handler (with IUnitHandler) as Ardour 7
// and 8 keep theirs (libs/ardour/vst3_plugin.cc):
//  - the host holds a non-recursive lock of its own around each of its calls into the
//    plug-in (hostCall);
//  - restartComponent takes that lock on every thread but the host's audio thread, so a
//    notification from another thread waits for the host's call to end. One that comes
//    on the thread holding the lock would wait for ever: it is recorded with " inside
//    the host's call" appended and does not take the lock;
//  - with keepCopyOf, the host keeps its own copy of every parameter value: it starts
//    from each ParameterInfo's default, follows performEdit and the values the host sets
//    itself (setOwnValue), and reads every value again with getParamNormalized on
//    restartComponent(kParamValuesChanged), on whatever thread that comes;
//  - it answers IRunLoop of a loop it is given (offerRunLoop), or offers none.
// Every call is recorded as a line ("beginEdit(3)", "performEdit(3, 0.25)",
// "restartComponent(4)", "notifyProgramListChange(999, -1)") with the thread it came on
// (the main thread: the one that made the handler).
//
// For tests of a notification in flight: holdRestarts makes restartComponent wait
// (after recording it, before the lock) until releaseRestarts; duringRestart runs a hook
// inside it.
//
// Threads: hostCall and the setters on the main thread; the callbacks on any; the record
// and the copy under a mutex of their own.

#include "tools/vst3host/EditorHost.h"
#include "tools/vst3host/HostObject.h"
#include "tools/vst3host/V3Ptr.h"

#include "SDK/ExtraInterfaces.h"

#include <travesty/edit_controller.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zek::test {

class CLockingComponentHandler : public vst3host::CHostObject
{
public:
    explicit CLockingComponentHandler(vst3host::CHostObjectLedger& ledger);

    v3_component_handler** handler() { return as<v3_component_handler>(v3_component_handler_iid); }

    // From now on the handler answers IRunLoop of this loop too (null: no longer).
    void offerRunLoop(vst3host::CHostRunLoop* runLoop);
    // The host's audio thread: its notifications take no lock (none is expected there).
    void setAudioThread(std::thread::id thread);

    // The call made under the host's own lock.
    void hostCall(const std::function<void()>& call);

    // The copy of every parameter of the controller, from its ParameterInfo defaults.
    void keepCopyOf(const vst3host::CV3Ptr<v3_edit_controller>& controller);
    // A value the host sets itself (its copy follows).
    void setOwnValue(v3_param_id id, double value);
    std::map<v3_param_id, double> copy() const;
    // The parameters whose copy differs from getParamNormalized ("id: copy != value").
    std::vector<std::string> copyDifferences() const;

    struct CCall
    {
        std::string line;
        bool onMainThread;
    };
    std::vector<CCall> calls() const;
    std::vector<std::string> lines() const;
    void clear();

    // Waits until done() holds, at most timeout, serving the loop meanwhile when one is
    // given (its descriptors and timers, on this thread); whether it held.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                   vst3host::CHostRunLoop* serve = nullptr);

    void holdRestarts();
    void releaseRestarts();
    // Whether a restart waits in holdRestarts now; whether one is under way at all.
    bool restartHeld() const;
    bool restartUnderWay() const;
    void duringRestart(std::function<void()> hook) { mDuringRestart = std::move(hook); }

private:
    struct HandlerMethods
    {
        v3_funknown unknown;
        v3_component_handler handler;
    };
    struct UnitHandlerMethods
    {
        v3_funknown unknown;
        v3_unit_handler handler;
    };
    static const HandlerMethods kHandlerMethods;
    static const UnitHandlerMethods kUnitHandlerMethods;

    vst3host::CHostInterface* findInterface(const v3_tuid iid) override;
    // Recorded; true when the calling thread holds the host's lock.
    bool record(std::string line);
    void readEveryValue();
    static v3_result V3_API beginEdit(void* self, v3_param_id id);
    static v3_result V3_API performEdit(void* self, v3_param_id id, double value);
    static v3_result V3_API endEdit(void* self, v3_param_id id);
    static v3_result V3_API restartComponent(void* self, int32_t flags);
    static v3_result V3_API notifyUnitSelection(void* self, int32_t unitId);
    static v3_result V3_API notifyProgramListChange(void* self, int32_t listId, int32_t programIndex);

    const std::thread::id mMainThread = std::this_thread::get_id();
    std::atomic<std::thread::id> mAudioThread{};
    vst3host::CHostRef<vst3host::CHostRunLoop> mRunLoop;
    vst3host::CV3Ptr<v3_edit_controller> mController;
    std::function<void()> mDuringRestart;

    std::mutex mHostLock;                 // the host's own, never taken twice by a thread
    std::atomic<std::thread::id> mHostLockOwner{};
    mutable std::mutex mMutex;            // the record, the copy, the hold
    std::condition_variable mChanged;
    std::vector<CCall> mCalls;
    std::map<v3_param_id, double> mCopy;
    bool mHoldRestarts = false;
    int mRestartsHeld = 0;
    std::atomic<int> mRestartsUnderWay{0};

    vst3host::CHostInterface mHandler = makeInterface(&kHandlerMethods);
    vst3host::CHostInterface mUnitHandler = makeInterface(&kUnitHandlerMethods);
};

} // namespace zek::test
