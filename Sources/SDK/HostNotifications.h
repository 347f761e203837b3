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
//    made), one notifier thread for the whole process sends one thing:
//    restartComponent(kParamValuesChanged), coalesced, for what a host call changed (a
//    program the host chose through the program parameter) and for the marks below.
//    Never a gesture, never another restart flag (kLatencyChanged waits for the main
//    thread's next drain; hosts read the latency when they activate), never a change of
//    the program list: hosts answer that with GUI work of their own (Ardour loads the
//    program again), which a thread of ours must not start. It sends only once the host
//    has made no call into any instance of the module for kQuietInterval (Ardour's
//    session load makes many), and never what a host restore (hostRestored) came after.
//    It finds the instances through a registry of live queues under a lock of its own and
//    holds no reference to them: terminate, and the queue's end, wait for its send to
//    the queue's handler, so that the instance's last release is the host's. That wait
//    is bounded (a host may hold a lock of its own around terminate that its handler
//    takes): when it gives up, the send keeps the instance (a reference terminate took)
//    until its call has returned, and a last release of that reference waits for the
//    host's next call into the module on the thread that terminated (whatever is kept
//    for other threads; never a thread started after that one ended, which may have its
//    CThreadId) outside an audio block, or for the module's last exit, on whatever thread
//    that comes; never on the notifier thread, and never inside or at the end of a block
//    (process), which neither runs the release nor waits for the notifier's lock (a host
//    that neither calls again on that thread outside a block nor leaves the module
//    leaves the instance: a leak, not a crash). Host calls count for the quiet interval
//    only on a known main thread: a host's audio blocks never do, even before it gave a
//    context.
//  - Any thread, the audio thread included, marks a restart (markRestart): an atomic
//    OR, and on the clear-to-set step one non-blocking write to a wake-up descriptor (the
//    notifier's, or the one the run loops in use watch). Restarts that come from marks go
//    out at most every kMarkInterval; the last always goes.
//
// notifyProgramListChange is the user's: it is taken only on the main thread outside
// every host call (a program chosen in the editor, a program the user renamed), and goes
// at once, behind what was pending.
//
// What a host is not told of: a change of the program list that one of its own calls
// made. Program names that a host's restore (setState) renames are taken silently, like
// the rest of that restore: a host answers notifyProgramListChange with work of its own
// (Ardour loads the program again, over the values it has just restored), so a host's
// list may keep the old names after a reload (AudioPluginHost's, after a graph reload)
// until it reads the list again.
//
// A host may release the instance, or take its handler away, from inside any
// notification on any thread. The drain holds a reference to the instance for its calls
// (on the host's main thread); the notifier holds none and touches nothing of the queue
// once its call has begun, only a gate the two share. Each sender checks, right before
// each call, that the handler is still the one it sends to. A handler replaced while the
// notifier calls it may still get that one call (the notifier holds a reference to it).
// The host's terminate waits for that call to return: a host may free its handler at
// once, whatever its reference count (Ardour does), and the call may still read the
// parameters terminate takes down.
//
// What the notifier uses is made once and kept until the module's unload, and past it
// while any queue lives: a host may release instances from its own static destructors,
// after the module's statics went. Its thread ends at the module's exit and at its unload.
//
// Threads: the main thread (the thread that gave the context; any thread before one did)
// for everything but markRestart and wakeForMarks (any thread) and allowNotifier and
// stopNotifier (the module's entry, exit and unload; any thread; stopNotifier with no
// lock held, allowNotifier never waits for a send).

#include "SDK/FObject.h"
#include "SDK/PlugView.h"
#include "SDK/VstInterfaces.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zek::platform {
class CThreadSerial;
}

namespace Steinberg::Vst {

class HostNotificationQueue;

// Open for the length of a host's call into the plug-in; nests. While one is open on the
// main thread nothing is sent on it. One given a queue and opened on that queue's known
// main thread counts as a host call into the module for the notifier's quiet interval
// (none counts while the queue knows no main thread); whether it counts is decided when
// it opens (the main thread may be set inside the call). The end of the outermost one on
// a thread lets go of the instances kept for that thread (see terminate and releaseKept),
// unless it is an audio block's: nothing is let go of inside a block or at its end (on
// whatever thread the host renders), only at the thread's next call outside one.
class HostCallScope
{
public:
    enum class Kind : uint8 {
        call,
        audioBlock, // process: takes no lock, runs no destructor
    };

    HostCallScope() noexcept : HostCallScope(nullptr, Kind::call) {}
    explicit HostCallScope(HostNotificationQueue& queue, Kind kind = Kind::call) noexcept
        : HostCallScope(&queue, kind)
    {
    }
    ~HostCallScope();
    HostCallScope(const HostCallScope&) = delete;
    HostCallScope& operator=(const HostCallScope&) = delete;

    // Whether a host call is under way on this thread.
    static bool isOpen() noexcept;

private:
    HostCallScope(HostNotificationQueue* queue, Kind kind) noexcept;
    bool mCounts;
    Kind mKind;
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

    // owner: the instance that holds the queue; the main thread's timer and wake-up hold a
    // reference to it while they call the host (null: nobody, the caller keeps the queue).
    explicit HostNotificationQueue(FObject* owner = nullptr);
    // As terminate, then the loops and the context go.
    ~HostNotificationQueue();
    HostNotificationQueue(const HostNotificationQueue&) = delete;
    HostNotificationQueue& operator=(const HostNotificationQueue&) = delete;

    // The handler notifications go to, with a reference (null drops it); its run loop
    // when it offers one. What was pending belonged to the handler before and is dropped.
    void setComponentHandler(IComponentHandler* handler);
    // The host's terminate, and the instance's end: the handler goes, and this returns
    // once the notifier's send to it has returned and let go of it (at once on the
    // notifier thread, inside one of its sends). A host may hold a lock of its own around
    // terminate that its handler takes on the notifier thread: the wait ends after
    // kSendWaitLimit; the send then touches nothing of the queue's, and the instance (the
    // owner, while the host still holds it) stays until the send has returned and the
    // host has made its next call on this thread or left the module (the file comment).
    void terminate();
    // The host restored the instance's state (setState): it reads every value back
    // itself, so nothing pending survives, and a notifier's send taken before does not go.
    void hostRestored();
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
    // To a handler that offers IUnitHandler, at once behind what was pending, only
    // outside every host call (kResultFalse inside one: a change a host call made is the
    // host's).
    tresult notifyProgramListChange(ProgramListID listId, int32 programIndex);

    // Any thread, the audio thread included: restartComponent(flags) at the next drain or
    // notifier round (kMarkInterval apart). No lock, no allocation; on the clear-to-set
    // step one wake-up write, at once or, with wakeNow false, at the next wakeForMarks
    // (the end of the block that marked). Dropped without a handler.
    void markRestart(int32 flags, bool wakeNow = true) noexcept;
    void wakeForMarks() noexcept;

    // The module's exit and unload: the notifier thread ends (joined here: the caller
    // holds no lock the thread's sends may need; from inside one of its own sends, it ends
    // once that send returns and is joined by the next start or stop) and none starts
    // until allowNotifier (the entry). allowNotifier starts it again at once when a live
    // queue has no run loop (what it has pending, marks included, then goes); a thread
    // still finishing its last send goes on instead of ending, and one that a stop is
    // joining is followed by a new one once that stop has joined it.
    static void stopNotifier();
    static void allowNotifier();
    // How many threads with kept instances a host call's end finds without a lock.
    static constexpr int kKeptThreadSlots = 4;
    // A host's call into the module on this thread outside an audio block (the end of
    // its outermost HostCallScope, the module's exit): the instances kept for this thread
    // after a terminate that gave up waiting have their last release here, whatever is
    // kept for other threads. With nothing kept for any thread, one atomic read.
    // Otherwise a look without a lock at the first kKeptThreadSlots threads with
    // instances kept for them; the notifier's lock is waited for only by one of those,
    // and a thread not among them (a host's audio thread) takes it only when it is free
    // and some thread with kept instances has no slot (the look itself allocates
    // nothing). No lock held.
    static void releaseKept() noexcept;
    // The module's last exit (the notifier thread stopped): every kept instance has its
    // last release here, on the calling thread, whatever thread it was kept for. No lock
    // held.
    static void releaseEveryKept() noexcept;

private:
    friend class HostCallScope;
    friend struct HostNotificationQueueProbe; // the tests' look at the quiet read and the kept instances
    class Timer;
    class LoopWake;
    struct Notifier;
    struct SendGate;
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
    };
    // Module-wide: whether no host call on a main thread is open now, and (lastCall) when
    // the last ended. The open count is read first: a whole call between the two reads
    // leaves its end in the second. betweenReads (the tests') runs between them.
    static bool hostIsQuietSince(Clock::time_point& lastCall, void (*betweenReads)(void*) = nullptr,
                                 void* context = nullptr);

    // Made on first use. At the module's unload (a guard of the .cpp) its thread ends, and
    // it goes too unless a queue still lives.
    static Notifier& notifier();
    // Its lock (the tests hold it as a round of the notifier would).
    static std::mutex& notifierLock();
    static std::atomic<Notifier*> sNotifier;
    static void unloadNotifier();
    friend struct NotifierUnload;
    bool onMainThread() const;
    bool onKnownMainThread() const;
    // The notifier thread, at the end of a send that terminate gave up waiting for: the
    // reference terminate took goes, unless it is the last, which waits for the host's
    // next call on thread (releaseKept) or the module's last exit (releaseEveryKept).
    static void keepUntilHostCall(FObject* instance, zek::platform::CThreadSerial thread);
    // Lets go of the kept instances one at a time, each outside the lock: those kept for
    // thread (all with none), while the lock can be had (waitForLock: waiting for it).
    static void releaseKeptFor(const zek::platform::CThreadSerial* thread, bool waitForLock) noexcept;
    // After a notification was asked for: drained at once outside host calls; otherwise
    // the timer or the notifier takes it.
    tresult ask();
    tresult askEdit(EditKind kind, ParamID tag, ParamValue value);
    static void hostCallBegan() noexcept;
    static void hostCallEnded() noexcept;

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
    // Under mLock: the restart flags that may go now; forNotifier takes only
    // kParamValuesChanged.
    void takeLocked(Send& send, Clock::time_point now, bool forNotifier);
    // The notifier's view: zero when it should send now, the time until it may otherwise,
    // max() when nothing is pending for it. Under the registry's lock.
    Clock::duration notifierDueIn(Clock::time_point now);
    // The main thread's drain: each call while the queue's handler is still the send's;
    // the caller holds the instance.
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
    // What the notifier's sends share with the queue; it outlives the queue while a send
    // holds it.
    const std::shared_ptr<SendGate> mGate;

    // Guards the handler for the notifier and the marks' last send.
    mutable std::mutex mLock;
    Clock::time_point mLastMarkSend{};
};

} // namespace Steinberg::Vst
