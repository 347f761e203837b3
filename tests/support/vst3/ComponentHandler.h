#pragma once
// CRecordingComponentHandler: the host's IComponentHandler, recording every call the
// plug-in makes as a line ("beginEdit(3)", "performEdit(3, 0.25)", "endEdit(3)",
// "restartComponent(8)") with the thread it came on (the main thread: the one that made
// the handler), and, when asked to, offering IUnitHandler too ("notifyUnitSelection(0)",
// "notifyProgramListChange(999, -1)"), and the host's run loop (Linux::IRunLoop) of a
// loop it is given, as Ardour's handler does. Every call answers kResultOk.
//
// It also plays a strict host: hostCall makes a call into the plug-in holding a
// non-recursive lock of the host's own, as Ardour 7 holds its process lock around a
// program change. A callback that arrives on the thread holding the lock would wait for
// it for ever in such a host: it is recorded with " inside the host's call" appended (one
// from another thread would only wait for the call to end).
//
// A host that does more on a call (support/vst3/LockingComponentHandler.h) overrides
// onPerformEdit or onRestartComponent.
//
// Threads: hostCall on the main thread; the callbacks on any; the record under a mutex
// of its own.

#include "tools/vst3host/EditorHost.h"
#include "tools/vst3host/HostObject.h"

#include "SDK/ExtraInterfaces.h"

#include <travesty/edit_controller.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zek::test {

class CRecordingComponentHandler : public vst3host::CHostObject
{
public:
    // runLoop: the loop whose IRunLoop the handler answers too (null: none); the handler
    // holds it.
    CRecordingComponentHandler(vst3host::CHostObjectLedger& ledger, bool offerUnitHandler,
                               vst3host::CHostRunLoop* runLoop = nullptr);

    // From now on the handler answers IRunLoop of this loop too (null: no longer), as
    // Ardour's does once a plug-in editor has been made.
    void offerRunLoop(vst3host::CHostRunLoop* runLoop);

    // The call made under the host's own lock (main thread).
    void hostCall(const std::function<void()>& call);

    v3_component_handler** handler() { return as<v3_component_handler>(v3_component_handler_iid); }

    struct CCall
    {
        std::string line;
        bool onMainThread;
    };
    std::vector<std::string> calls() const;
    std::vector<CCall> callsWithThreads() const;
    void clear();
    // The performEdit calls recorded outside an open beginEdit / endEdit of their own
    // tag, and gestures ended without a beginning (empty when every edit lay inside a
    // gesture of its parameter, as VST3 asks).
    std::vector<std::string> editsOutsideGestures() const;

    // Waits until done() holds, at most timeout, serving the loop meanwhile when one is
    // given (its descriptors and timers, on this thread); whether it held.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                   vst3host::CHostRunLoop* serve = nullptr);

protected:
    CRecordingComponentHandler(vst3host::CHostObjectLedger& ledger, std::string description, bool offerUnitHandler);

    // What the handler does on these calls; by default, records them.
    virtual void onPerformEdit(v3_param_id id, double value);
    virtual void onRestartComponent(int32_t flags);
    virtual void onProgramListChange(int32_t listId, int32_t programIndex);

    // Recorded; true when the calling thread holds the host's lock.
    bool record(std::string line);
    static std::string restartLine(int32_t flags) { return "restartComponent(" + std::to_string(flags) + ")"; }
    std::mutex& hostLock() { return mHostLock; }

    // Guards the record, and what a derived handler keeps beside it; mChanged is told of
    // every change, for waitUntil.
    mutable std::mutex mMutex;
    std::condition_variable mChanged;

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
    static v3_result V3_API beginEdit(void* self, v3_param_id id);
    static v3_result V3_API performEdit(void* self, v3_param_id id, double value);
    static v3_result V3_API endEdit(void* self, v3_param_id id);
    static v3_result V3_API restartComponent(void* self, int32_t flags);
    static v3_result V3_API notifyUnitSelection(void* self, int32_t unitId);
    static v3_result V3_API notifyProgramListChange(void* self, int32_t listId, int32_t programIndex);

    const bool mOfferUnitHandler;
    const std::thread::id mMainThread = std::this_thread::get_id();
    vst3host::CHostRef<vst3host::CHostRunLoop> mRunLoop;
    std::mutex mHostLock; // never taken twice by one thread: a second take would wait for ever
    std::atomic<std::thread::id> mHostLockOwner{};
    std::vector<CCall> mCalls; // under mMutex
    vst3host::CHostInterface mHandler = makeInterface(&kHandlerMethods);
    vst3host::CHostInterface mUnitHandler = makeInterface(&kUnitHandlerMethods);
};

} // namespace zek::test
