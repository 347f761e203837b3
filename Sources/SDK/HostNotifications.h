#pragma once
// What a plug-in tells its host without being asked: the component handler's beginEdit,
// performEdit, endEdit and restartComponent, and the unit handler's
// notifyProgramListChange. Which thread sends what:
//
//  - The host's main thread (the thread that gave the context) sends everything, in
//    order: the gestures, then one restartComponent with every flag asked for OR-ed, then
//    one notifyProgramListChange. It sends from one drain, never inside a call the host is
//    making into the plug-in (a host may hold a lock of its own there that the
//    notification takes again: Ardour 7 holds its process lock around a program chosen
//    from its preset box, and its restartComponent takes that lock). The drain runs when
//    something is asked for on the main thread outside every host call (the editor's
//    edits, from the host's run loop), and from a timer on the host's run loop (the first
//    on offer of: the component handler's, the host context's, an attached editor's
//    frame's) registered only while something is pending.
//  - Where the host offers no run loop (Ardour 7 before an editor of the instance was
//    made), one notifier thread for the whole process sends what a host simply re-reads:
//    restartComponent(kParamValuesChanged), coalesced, and notifyProgramListChange. Never
//    a gesture, never another restart flag (kLatencyChanged waits for the main thread's
//    next drain; hosts read the latency when they activate). It sends only once the host
//    has made no call into the instance for kQuietInterval, so that nothing lands inside
//    a sequence of the host's own (Ardour's session restore sets the program, its copy of
//    the values, then the state). It finds the instances through a registry of live
//    queues under a lock of its own, holds a reference to the instance while it calls the
//    host and until it has let go of the queue.
//  - Any thread, the audio thread included, marks a restart (markRestart): an atomic
//    OR, and on the clear-to-set step one non-blocking write to a wake-up descriptor (the
//    notifier's, or the one the run loops in use watch). Restarts that come from marks go
//    out at most every kMarkInterval; the last always goes.
//
// A host may release the instance, or take its handler away, from inside any
// notification on any thread: the drain and the notifier each hold a reference to the
// instance for their call and check after each call that the handler is still the one
// they sent to. A handler replaced while the notifier calls it may still get that one
// call (the notifier holds a reference to it). The host's terminate waits for that call
// to return: a host may free its handler at once, whatever its reference count (Ardour
// does), and the call may still read the parameters terminate takes down.
//
// Threads: the main thread (the thread that gave the context; any thread before one did)
// for everything but markRestart and wakeForMarks (any thread) and allowNotifier and
// stopNotifier (the module's entry and exit, on the host's main thread, no lock held).

#include "SDK/FObject.h"
#include "SDK/PlugView.h"
#include "SDK/VstInterfaces.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Steinberg::Vst {

class HostNotificationQueue;

// Open for the length of a host's call into the plug-in; nests. While one is open on the
// main thread nothing is sent on it; each one on the main thread counts as a host call
// into the queue's instance for the notifier's quiet interval.
class HostCallScope
{
public:
    HostCallScope() noexcept : HostCallScope(nullptr) {}
    explicit HostCallScope(HostNotificationQueue& queue) noexcept : HostCallScope(&queue) {}
    ~HostCallScope();
    HostCallScope(const HostCallScope&) = delete;
    HostCallScope& operator=(const HostCallScope&) = delete;

    // Whether a host call is under way on this thread.
    static bool isOpen() noexcept;

private:
    explicit HostCallScope(HostNotificationQueue* queue) noexcept;
    HostNotificationQueue* mQueue;
};

class HostNotificationQueue
{
public:
    using Clock = std::chrono::steady_clock;
    // How often the timer looks while something is pending.
    static constexpr Linux::TimerInterval kTimerIntervalMs = 20;
    // How long the host makes no call into the instance before the notifier sends.
    static constexpr std::chrono::milliseconds kQuietInterval{100};
    // The shortest time between two restarts that come from marks.
    static constexpr std::chrono::milliseconds kMarkInterval{100};
    // The longest terminate waits for a notifier's send to its handler.
    static constexpr std::chrono::milliseconds kSendWaitLimit{500};

    // owner: the instance that holds the queue; the notifier and the timer hold a
    // reference to it while they call the host (null: nobody, the caller keeps the queue).
    explicit HostNotificationQueue(FObject* owner = nullptr);
    // As terminate, then the loops and the context go.
    ~HostNotificationQueue();
    HostNotificationQueue(const HostNotificationQueue&) = delete;
    HostNotificationQueue& operator=(const HostNotificationQueue&) = delete;

    // The handler notifications go to, with a reference (null drops it); its run loop
    // when it offers one. What was pending belonged to the handler before and is dropped.
    void setComponentHandler(IComponentHandler* handler);
    // The host's terminate: the handler goes, and this returns once the notifier has let
    // go of it (at once on the notifier thread, inside one of its sends). A host may hold
    // a lock of its own around terminate that its handler takes on the notifier thread:
    // the wait ends after kSendWaitLimit.
    void terminate();
    IComponentHandler* componentHandler() const { return mHandler.get(); }
    // The host context's run loop when it offers one (null: none); the calling thread
    // becomes the main thread.
    void setHostContext(FUnknown* context);
    // The run loop of an attached editor's frame (null: none).
    void setEditorRunLoop(Linux::IRunLoop* loop);
    // The editor's loop goes, when it is still loop (another editor may have given its
    // own since).
    void forgetEditorRunLoop(Linux::IRunLoop* loop);

    // The run loop the queue drains from; null while none is known (the notifier's road).
    Linux::IRunLoop* runLoop() const { return mLoop.get(); }
    // Whether the process's notifier thread runs.
    static bool hasNotifierThread();

    // Main thread: pending until the drain (see the file comment); kResultOk, or
    // kResultFalse without a handler or off the main thread.
    tresult beginEdit(ParamID tag);
    tresult performEdit(ParamID tag, ParamValue valueNormalized);
    tresult endEdit(ParamID tag);
    tresult restartComponent(int32 flags);
    // To a handler that offers IUnitHandler; a second change of another program before
    // the drain makes it -1 (several).
    tresult notifyProgramListChange(ProgramListID listId, int32 programIndex);

    // Any thread, the audio thread included: restartComponent(flags) at the next drain or
    // notifier round (kMarkInterval apart). No lock, no allocation; on the clear-to-set
    // step one wake-up write, at once or, with wakeNow false, at the next wakeForMarks
    // (the end of the block that marked). Dropped without a handler.
    void markRestart(int32 flags, bool wakeNow = true) noexcept;
    void wakeForMarks() noexcept;

    // The module's exit: the notifier thread ends (joined here: the caller holds no
    // lock the thread's sends may need) and none starts until allowNotifier (the entry).
    static void stopNotifier();
    static void allowNotifier();

private:
    friend class HostCallScope;
    class Timer;
    class LoopWake;
    struct Notifier;
    enum class EditKind : uint8 { begin, perform, end };
    struct Edit
    {
        EditKind kind;
        ParamID tag;
        ParamValue value;
    };
    // What one send carries, taken from what is pending.
    struct Send
    {
        IPtr<IComponentHandler> handler;
        int32 restartFlags = 0;
        bool programList = false;
        ProgramListID programListId = 0;
        int32 programIndex = 0;
    };

    static Notifier& notifier();
    bool onMainThread() const;
    // After a notification was asked for: drained at once outside host calls; otherwise
    // the timer or the notifier takes it.
    tresult ask();
    tresult askEdit(EditKind kind, ParamID tag, ParamValue value);
    void hostCallBegan() noexcept;
    void hostCallEnded() noexcept;

    // The road follows the first loop on offer: its timer, or the notifier.
    void updateRoad();
    // What is pending takes the road in use: the loop's timer, or the notifier's wake-up.
    void followRoad();
    // Asks the handler and the context again for a loop (a host may offer one late).
    void askForRunLoop();
    void leaveLoop();
    // The loops' wake-up watched by a loop while a queue uses it (main thread).
    static void watchLoop(Linux::IRunLoop* loop);
    static void unwatchLoop(Linux::IRunLoop* loop);
    bool loopWatchesMarks() const;
    // Registered while something is pending (always on a loop that does not watch the
    // wake-up); a loop that refuses it sends the road to the next loop or the notifier.
    void updateTimer();
    bool hasPending() const;
    // Main thread, outside host calls: sends everything pending (file comment). The host
    // may release the instance inside: the caller holds a reference when it needs one.
    void drain();
    void onTimer();
    // Under mLock: the restart flags and the list change that may go now; forNotifier
    // takes only what a host re-reads.
    void takeLocked(Send& send, Clock::time_point now, bool forNotifier);
    // The notifier's view: zero when it should send now, the time until it may otherwise,
    // max() when nothing is pending for it. Under the registry's lock.
    Clock::duration notifierDueIn(Clock::time_point now);
    // Each call while the queue's handler is still the send's; the caller holds the
    // instance (an owner-less queue must outlive its sends).
    void sendTo(const Send& send);
    void wakeRoad() noexcept;

    FObject* const mOwner;
    IPtr<IComponentHandler> mHandler; // written under mLock; read there by the notifier
    IPtr<FUnknown> mContext;
    IPtr<Linux::IRunLoop> mHandlerLoop;
    IPtr<Linux::IRunLoop> mContextLoop;
    IPtr<Linux::IRunLoop> mEditorLoop;
    // The loop in use, and those that refused the timer (not used again for this handler).
    IPtr<Linux::IRunLoop> mLoop;
    std::vector<Linux::IRunLoop*> mRefusedLoops;
    std::atomic<bool> mUsesLoop{false};
    IPtr<Timer> mTimer;
    std::atomic<std::thread::id> mMainThread{};

    // Gestures, main thread only.
    std::deque<Edit> mEdits;
    // Restart flags asked for on the main thread, and marked on other threads.
    std::atomic<int32> mRestartFlags{0};
    std::atomic<int32> mMarkedFlags{0};
    std::atomic<bool> mWakeOwed{false};
    // Host calls on the main thread open now, and when the last one ended (Clock ticks).
    std::atomic<int32> mHostCallsOpen{0};
    std::atomic<Clock::rep> mLastHostCall{0};

    // Guards the handler for the notifier, its sends under way, the list change and the
    // marks' last send.
    mutable std::mutex mLock;
    int mNotifierSends = 0; // taken and not yet let go of (terminate waits for none)
    std::condition_variable mNotifierSendEnded;
    bool mProgramList = false;
    ProgramListID mProgramListId = 0;
    int32 mProgramIndex = 0;
    Clock::time_point mLastMarkSend{};
};

} // namespace Steinberg::Vst
