#pragma once
// What a plug-in tells its host without being asked (the component handler's beginEdit,
// performEdit, endEdit and restartComponent, the unit handler's notifyProgramListChange)
// never reaches the host from inside a call the host is making into the plug-in: a host
// may hold a lock of its own around that call which the notification takes again, and
// then waits for ever (Ardour 7 holds its process lock around a program chosen from its
// preset box, and its restartComponent takes that lock on any thread but its audio
// thread).
//
// HostCallScope marks such a call on its thread: every method by which a host may
// change the plug-in opens one for its whole length (process too: a host may render on
// its main thread). HostNotificationQueue keeps what is told inside one and sends it
// once the call has returned, by one of two roads:
//  1. The timer. Where the host offers a run loop (Linux::IRunLoop; the first of: the
//     component handler's, the host context's given to initialize, the frame's of an
//     attached editor), a timer of the queue's own on that loop sends what waits, on the
//     host's UI thread (the main thread). It is registered only while something waits.
//     (pluginval's handler, JUCE 8's, offers its loop.)
//  2. The sender thread. Where no run loop is known (Ardour 7 before a plug-in editor of
//     the instance was made, the SDK's editorhost before its editor opens), a thread of
//     the queue's own sends what a host call kept once the call has returned (when the
//     outermost HostCallScope on the main thread closes), as plug-ins built on JUCE do on
//     Linux. It holds none of the plug-in's locks, nor the queue's, while it calls the
//     host. The handler and the context are asked for a loop again whenever something is
//     kept (Ardour 7's handler answers IRunLoop once a plug-in editor has been made); once
//     a loop turns up the timer takes over and the thread stops, and when the loop goes
//     (the editor's frame) the thread comes back.
// What waits goes out in one go: the edits in their order, then one restartComponent
// with the flags of every request OR-ed, then one notifyProgramListChange (the program's
// index, or -1 when several changed). One sender at a time: outside a host call a
// notification from the main thread goes at once when nothing waits, otherwise behind
// what waits, by the same road.
//
// A change off the main thread (the audio thread's) asks for a restart with markRestart:
// no lock, no allocation, a flag set atomically and, when it goes from clear to set, one
// write to each of the queue's two wake descriptors (platform::CWakeEvent): the sender
// thread waits on the one; a run loop watches the other as an event handler whose call
// registers the timer (a loop that refuses descriptors keeps the timer registered while
// the queue uses it, and each tick looks at the flag). Any other notification asked for off the main
// thread is dropped: only the main thread and the queue's thread call the host.
//
// Lifetime. A handler replaced or taken away (setComponentHandler, the controller's
// terminate, the instance's release: the destructor) is told nothing more: the call waits
// for a send in flight and drops what was kept for that handler. Made from inside that
// very send on the sender thread it cannot wait for it: the thread then stops as soon as
// the send returns. The timer and the event handler leave a loop as soon as the queue
// stops using it (the handler or the context gone, the editor's frame gone: see
// forgetEditorRunLoop). stopSenderThreads (the module's last exit) stops every queue's
// thread, waiting for its send in flight, and no thread starts again until
// allowSenderThreads: nothing the threads run outlives the module.
//
// Deadlocks, with a host that holds a lock of its own around its calls into the plug-in
// and takes it in restartComponent on every thread but its audio thread (Ardour's
// process lock):
//  - Nothing is sent on the thread of a host call while the call runs: that thread
//    would wait for a lock it holds itself.
//  - The sender thread holds nothing of the plug-in's while it calls the host. When it
//    waits for the host's lock, the host call holding that lock does not wait for the
//    thread: the call returns, the host lets go, the notification goes on.
//  - Nor does a change of road: a loop that turns up inside a host call (Ardour's
//    handler offering its loop while a preset loads) retires the thread without waiting
//    for its send in flight, and the timer sends nothing until that send has returned.
//  - The audio thread never waits for the queue: its marks take no lock.
//  - What waits for the thread is a teardown (setComponentHandler, terminate, the
//    release) and stopSenderThreads: a host that makes those calls while holding the lock
//    its restartComponent takes would wait for ever, as it would with a plug-in built on
//    JUCE. Ardour holds its process lock only around process (which only tries it) and
//    around loading a preset; it drops the handler and terminates outside it.
//  - A host may call back into the plug-in from a notification on the sender thread
//    (Ardour reads every value with getParamNormalized there); what such a call asks to
//    tell is dropped, off the main thread.
//
// Threads: the host's main thread (the thread that gave the context; any thread before
// one did) for everything except markRestart (any thread) and stopSenderThreads and
// allowSenderThreads (the module's entry and exit).

#include "SDK/FObject.h"
#include "SDK/PlugView.h"
#include "SDK/VstInterfaces.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace zek::platform {
class CWakeEvent;
}

namespace Steinberg::Vst {

class HostNotificationQueue;

// Open for the length of a host's call into the plug-in; nests. Cheap: a thread-local
// counter, and at the outermost end the queues that kept something for the sender
// thread hand it over. Allocates nothing on a thread that kept nothing (the audio thread).
class HostCallScope
{
public:
    HostCallScope() noexcept;
    ~HostCallScope();
    HostCallScope(const HostCallScope&) = delete;
    HostCallScope& operator=(const HostCallScope&) = delete;

    // Whether a host call is under way on this thread.
    static bool isOpen() noexcept;
};

class HostNotificationQueue
{
public:
    // How often the timer sends while something waits.
    static constexpr Linux::TimerInterval kFlushIntervalMs = 20;

    HostNotificationQueue();
    // As setComponentHandler(nullptr), then the loops and the context go.
    ~HostNotificationQueue();
    HostNotificationQueue(const HostNotificationQueue&) = delete;
    HostNotificationQueue& operator=(const HostNotificationQueue&) = delete;

    // The handler notifications go to, with a reference (null drops it); its run loop
    // when it offers one. What was kept, and a send in flight, belong to the handler
    // before: the call waits for that send (see the file comment) and drops the rest.
    void setComponentHandler(IComponentHandler* handler);
    IComponentHandler* componentHandler() const { return mHandler.get(); }
    // The host context's run loop when it offers one (null: none); the calling thread
    // becomes the main thread.
    void setHostContext(FUnknown* context);
    // The run loop of an attached editor's frame (null: none).
    void setEditorRunLoop(Linux::IRunLoop* loop);
    // The editor's loop goes, when it is still loop (another editor may have given its
    // own since).
    void forgetEditorRunLoop(Linux::IRunLoop* loop);

    // The run loop the queue sends from; null while none is known (the sender thread's
    // road).
    Linux::IRunLoop* runLoop() const { return mLoop.get(); }
    bool isTimerRegistered() const { return bool(mTimer); }
    bool isWakeHandlerRegistered() const { return bool(mWakeHandler); }
    bool hasSenderThread() const;

    // Sent at once (the handler's answer), or kept for the timer or the sender thread
    // (kResultOk), as the file comment says; kResultFalse without a handler or off the
    // main thread.
    tresult beginEdit(ParamID tag);
    tresult performEdit(ParamID tag, ParamValue valueNormalized);
    tresult endEdit(ParamID tag);
    tresult restartComponent(int32 flags);
    // To a handler that offers IUnitHandler; kResultFalse to one that does not.
    tresult notifyProgramListChange(ProgramListID listId, int32 programIndex);

    // Any thread, the audio thread included: restartComponent(flags) is sent as what a
    // host call kept is (the timer or the sender thread). No lock, no allocation; one
    // write to each wake descriptor when nothing was marked, or, without wakeNow, at the
    // next wakeForMarks (the end of the block that marked: the values it changes are all
    // in place by then). Dropped without a handler.
    void markRestart(int32 flags, bool wakeNow = true) noexcept;
    void wakeForMarks() noexcept;

    // The module's exit and entry (see the file comment). Main thread.
    static void stopSenderThreads();
    static void allowSenderThreads();

private:
    friend class HostCallScope;
    class Timer;
    class WakeHandler;
    class Sender;
    enum class EditKind : uint8 { begin, perform, end };
    struct Edit
    {
        EditKind kind;
        ParamID tag;
        ParamValue value;
    };
    // What is sent in one go: the edits in order, then one restart, then one change of
    // the program list.
    struct Batch
    {
        std::vector<Edit> edits;
        int32 restartFlags = 0;
        bool programList = false;
        ProgramListID programListId = 0;
        int32 programIndex = 0;

        bool empty() const { return edits.empty() && restartFlags == 0 && !programList; }
        // A second change of the list, of another program, is one of several (-1).
        void addProgramListChange(ProgramListID listId, int32 index);
        // Everything of later after this, the edits in their order (a restart asked for
        // before an edit may go after it: the host reads every value again either way);
        // later is left empty.
        void append(Batch&& later);
        // Takes later in when the order of everything stays (later's edits only before
        // anything but edits); false (later untouched) otherwise.
        bool absorb(Batch& later);
    };

    bool onMainThread() const;
    // One notification: sent, kept or queued behind what waits (file comment).
    tresult tell(Batch&& notice);
    // Inside a host call: kept for the road in use.
    void keep(Batch&& notice);
    // Main thread, outside a host call, nothing waiting: sent now.
    tresult sendNow(const Batch& batch);
    // Each call only while still() holds; the last call's answer (kResultFalse when one
    // was left out).
    template <class Still>
    static tresult send(IComponentHandler* handler, const Batch& batch, Still still);

    // The road follows the first loop on offer: the timer's loop, or the sender thread.
    void updateRoad();
    // Asks the handler and the context again for a loop (a host may offer one late).
    void askForRunLoop();
    void leaveLoop();
    // The timer registered while something waits on the loop's road (always when the
    // loop refuses the wake descriptor); a refusal sends the road to the thread.
    void updateTimer();
    bool hasWaiting() const;
    // Timer and wake handler, on the main thread from the host's loop.
    void onTimer();
    void onWake();
    // The marks of other threads, into what is kept.
    void takeMarks();
    void wake() noexcept;
    // What the main thread kept, to the sender thread (when it runs).
    void handOver();
    // The outermost host call on this thread ended.
    static void hostCallsEnded() noexcept;
    void waitForCallEnd();
    // The thread ends after what it is sending, without waiting for it; what it had not
    // begun goes before what is kept.
    void retireSender();

    IPtr<IComponentHandler> mHandler;
    IPtr<FUnknown> mContext;
    IPtr<Linux::IRunLoop> mHandlerLoop;
    IPtr<Linux::IRunLoop> mContextLoop;
    IPtr<Linux::IRunLoop> mEditorLoop;
    // The loop in use, and those that refused the timer (not used again for this
    // handler).
    IPtr<Linux::IRunLoop> mLoop;
    std::vector<Linux::IRunLoop*> mRefusedLoops;
    IPtr<Timer> mTimer;
    IPtr<WakeHandler> mWakeHandler;
    // The thread that gave the context; none (a default id) until then.
    std::thread::id mMainThread;
    // Kept by host calls on the main thread.
    Batch mKept;
    // Restart flags marked on other threads, and a wake-up left for wakeForMarks.
    std::atomic<int32> mMarkedFlags{0};
    std::atomic<bool> mWakeOwed{false};
    // The sender thread, its wake descriptor and what it sends.
    std::unique_ptr<Sender> mSender;
    // What a run loop watches for the marks while the queue uses one.
    std::unique_ptr<zek::platform::CWakeEvent> mLoopWake;
    // Queued, on the main thread, for the end of the host call under way.
    HostNotificationQueue* mNextWaiting = nullptr;
    bool mWaitsForCallEnd = false;
};

} // namespace Steinberg::Vst
