#pragma once
// What a plug-in tells its host without being asked (the component handler's beginEdit,
// performEdit, endEdit and restartComponent, the unit handler's notifyProgramListChange)
// never reaches the host from inside a call the host is making into the plug-in: a host
// may hold a lock of its own around that call which the notification takes again, and
// then waits for ever (Ardour 7 holds its process lock around a program change through
// the program parameter, and its restartComponent takes that lock).
//
// HostCallScope marks such a call on its thread: every method by which a host may
// change the plug-in opens one for its whole length. HostNotificationQueue keeps what is
// told inside one and sends it afterwards from a timer of its own on the host's run loop
// (Linux::IRunLoop), the first of: the component handler's, the host context's (given
// to initialize), the frame's of an attached editor. A host may offer its loop late
// (Ardour 7's handler answers IRunLoop only once a plug-in editor has been made for the
// instance): while none is known, each notification kept asks the handler and the context
// again. What is kept goes out in one go: the edits in their order, then one
// restartComponent with the flags of every request OR-ed, then one
// notifyProgramListChange (the program's index, or -1 when several changed). Outside a
// host call, a notification goes at once, after what was kept. A host that never offers
// a run loop is never told, from inside its calls, of what its own calls changed: it
// made the change and reads the values when it needs them (Ardour 7 without an editor
// froze on a program chosen from its menu when told at once).
//
// Threads: the host's main thread (the thread that gave the context). A notification
// asked for on any other thread (the audio thread) is dropped: only the main thread
// calls the host. The timer fires on the host's UI thread, which is the main thread.

#include "SDK/FObject.h"
#include "SDK/PlugView.h"
#include "SDK/VstInterfaces.h"

#include <thread>
#include <vector>

namespace Steinberg::Vst {

// Open for the length of a host's call into the plug-in; nests. Cheap: one thread-local
// counter.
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
    // How often the timer looks for something to send.
    static constexpr Linux::TimerInterval kFlushIntervalMs = 20;

    HostNotificationQueue();
    // Unregisters the timer; what is kept is dropped.
    ~HostNotificationQueue();
    HostNotificationQueue(const HostNotificationQueue&) = delete;
    HostNotificationQueue& operator=(const HostNotificationQueue&) = delete;

    // The handler notifications go to, with a reference (null drops it and what is kept
    // for it); its run loop when it offers one.
    void setComponentHandler(IComponentHandler* handler);
    IComponentHandler* componentHandler() const { return mHandler.get(); }
    // The host context's run loop when it offers one (null: none); the calling thread
    // becomes the main thread.
    void setHostContext(FUnknown* context);
    // The run loop of an attached editor's frame (null when the editor leaves).
    void setEditorRunLoop(Linux::IRunLoop* loop);
    // The run loop the timer is registered with; null when the host offers none.
    Linux::IRunLoop* runLoop() const { return mTimerLoop.get(); }

    // Sent at once (the handler's answer; kResultFalse without a handler or off the main
    // thread) or, inside a host call, kept for the timer (kResultOk), as the file comment
    // says.
    tresult beginEdit(ParamID tag);
    tresult performEdit(ParamID tag, ParamValue valueNormalized);
    tresult endEdit(ParamID tag);
    tresult restartComponent(int32 flags);
    // To a handler that offers IUnitHandler; kResultFalse to one that does not.
    tresult notifyProgramListChange(ProgramListID listId, int32 programIndex);

    bool hasPending() const { return !mEdits.empty() || mRestartFlags != 0 || mProgramListPending; }
    // Sends what is kept, unless a host call is under way on this thread (the timer's
    // own work; tests).
    void flush();

private:
    class Timer;
    enum class EditKind : uint8 { begin, perform, end };
    struct Edit
    {
        EditKind kind;
        ParamID tag;
        ParamValue value;
    };

    bool onMainThread() const;
    // Whether a notification must wait: inside a host call. Otherwise what waits is sent
    // first (the notification goes after it).
    bool mustKeep();
    // Sends what is kept, now (main thread).
    void sendKept();
    // Sent at once or kept, as the file comment says.
    tresult tellEdit(const Edit& edit);
    tresult sendEdit(const Edit& edit);
    tresult sendProgramListChange(ProgramListID listId, int32 programIndex);
    // The timer follows the first run loop on offer; what is kept waits while there is
    // none.
    void updateTimer();
    // Without a loop: asks the handler and the context again (a host may offer one late).
    void askForRunLoop();
    void dropPending();

    IPtr<IComponentHandler> mHandler;
    IPtr<FUnknown> mContext;
    IPtr<Linux::IRunLoop> mHandlerLoop;
    IPtr<Linux::IRunLoop> mContextLoop;
    IPtr<Linux::IRunLoop> mEditorLoop;
    IPtr<Linux::IRunLoop> mTimerLoop;
    IPtr<Timer> mTimer;
    // The thread that gave the context; none (a default id) until then.
    std::thread::id mMainThread;

    std::vector<Edit> mEdits;
    int32 mRestartFlags = 0;
    bool mProgramListPending = false;
    ProgramListID mProgramListId = 0;
    int32 mProgramIndex = 0;
};

} // namespace Steinberg::Vst
