#pragma once
// CAudioWrapperVST3RunLoop: the run loop of an attached editor on Linux, over the run loop
// the host offers through its frame (Linux::IRunLoop): the framework's timers become host
// timers, and work posted from any thread runs from a host timer of its own every
// kPostIntervalMs. The plug-in never spins a loop on the host's thread.
//
// Every callback runs with this loop installed as the thread's current loop, so objects
// made there (timers, event bridges) post to it and time on it, and with the editor's own
// window system installed when it has one (setWindowSystem). The loop must outlive
// everything that uses it: the editor destroys its tree first.
//
// A window system with a connection of its own (X11) has its descriptor registered with
// the host as an event handler: its events are handled when the host sees it readable,
// and at every post tick too (the connection may have read them already while sending).
// Descriptor watches (CRunLoop::addDescriptorWatch) are event handlers of the host too,
// one per descriptor, each unregistered when its watch is removed or the loop dies. The
// host is given a copy of the descriptor that the loop owns, closed only once its handler
// is unregistered. A watch removed while the host is calling one of our handlers is
// silenced at once and unregistered from a timer of 1 ms (the next post tick where the
// host refuses it): hosts walk their handler list as they call it, and some (the SDK's
// editorhost) crash when it changes under them.
// Every kWatchSweepIntervalMs a post tick also calls the watches whose descriptors are
// ready, as the host would: a host may miss one (the SDK's editorhost never looks at its
// highest descriptor), and a child would wait on a full pipe for ever.
//
// Threads: made, used and destroyed on the host's UI thread; postTask from any thread.

#include "Platform/RunLoop.h"
#include "Platform/WindowSystem.h"
#include "SDK/EditorView.h"


#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Steinberg::Vst {

class CAudioWrapperVST3RunLoop final : public zek::platform::CRunLoop
{
public:
    static constexpr Linux::TimerInterval kPostIntervalMs = 10;
    static constexpr uint64_t kWatchSweepIntervalMs = 250;

    // The host's loop behind the frame; null when the frame offers none or the host
    // refuses the post timer.
    static std::unique_ptr<CAudioWrapperVST3RunLoop> fromFrame(IPlugFrame* frame);

    // Unregisters every timer from the host; queued work is destroyed without running.
    ~CAudioWrapperVST3RunLoop() override;

    void postTask(std::unique_ptr<zek::platform::CRunLoopTask> task) override;
    // A host timer of the interval in whole milliseconds (at least 1); kNoTimer for an
    // interval of 0 or when the host refuses it.
    zek::platform::RunLoopTimerId addTimer(uint64_t intervalNanoseconds, TimerCallback callback,
                                           void* context) override;
    void removeTimer(zek::platform::RunLoopTimerId timer) override;
    // An event handler of the host on the descriptor; kNoWatch when the host refuses it.
    zek::platform::RunLoopWatchId addDescriptorWatch(int descriptor, DescriptorCallback callback,
                                                     void* context) override;
    void removeDescriptorWatch(zek::platform::RunLoopWatchId watch) override;

    size_t timerCount() const { return mTimers.size(); }

    // The window system installed in every callback from now on (null: none), and its
    // descriptor, if it has one, registered with the host (the one before unregistered).
    // False when the host refuses the descriptor; the system is not installed then.
    bool setWindowSystem(zek::platform::CWindowSystem* system);
    zek::platform::CWindowSystem* windowSystem() const { return mWindowSystem; }

    // Installs the loop as the thread's current loop, and the window system with it, for
    // the scope's life: what a callback, or the editor's code for a host call, runs in.
    class CScope
    {
    public:
        explicit CScope(CAudioWrapperVST3RunLoop* loop);
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;

    private:
        std::optional<zek::platform::CCurrentRunLoopScope> mLoop;
        std::optional<zek::platform::CWindowSystemScope> mWindows;
    };

private:
    class CTimer;
    class CEventHandler;
    struct CEntry
    {
        zek::platform::RunLoopTimerId id;
        IPtr<CTimer> handler;
    };
    // The host's handler of a watch, on the loop's own copy of the descriptor.
    struct CHostHandler
    {
        IPtr<CEventHandler> handler;
        int descriptor;
    };
    struct CWatch
    {
        zek::platform::RunLoopWatchId id;
        int descriptor; // the caller's
        CHostHandler host;
    };

    explicit CAudioWrapperVST3RunLoop(IPtr<Linux::IRunLoop> host);
    // A handler of ours registered with the host on the descriptor; null when refused.
    IPtr<CEventHandler> registerHandler(int descriptor, zek::platform::RunLoopWatchId id,
                                        DescriptorCallback callback, void* context);
    // Unregisters the handler from the host, then closes its descriptor.
    void unregisterHandler(CHostHandler& host);
    // The handlers of watches removed while the host was calling a handler of ours, from
    // a one-off timer (or the next post tick).
    static constexpr uint64_t kRetireDelayNanoseconds = 1'000'000;
    static void onRetireTimer(zek::platform::RunLoopTimerId timer, void* context);
    void unregisterRetired();
    // From the post timer: the watches whose descriptors are ready, called back, at most
    // every kWatchSweepIntervalMs.
    void sweepWatches();
    // From the post timer.
    void runPosts();

    IPtr<Linux::IRunLoop> mHost;
    IPtr<CTimer> mPostTimer;
    zek::platform::CWindowSystem* mWindowSystem = nullptr;
    IPtr<CEventHandler> mEventHandler;
    int mEventDescriptor = -1;
    std::vector<CEntry> mTimers;
    std::vector<CWatch> mWatches;
    std::vector<CHostHandler> mRetired; // silenced, unregistered from mRetireTimer
    zek::platform::RunLoopTimerId mRetireTimer = zek::platform::kNoTimer;
    uint64_t mLastSweepNanoseconds = 0;
    uint64_t mNextId = 1; // of timers and watches alike
    std::mutex mQueueMutex;
    std::vector<std::unique_ptr<zek::platform::CRunLoopTask>> mQueue; // guarded by mQueueMutex
};

} // namespace Steinberg::Vst
