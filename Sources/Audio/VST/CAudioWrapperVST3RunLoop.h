#pragma once
// CAudioWrapperVST3RunLoop: the run loop of an attached editor on Linux, over the run loop
// the host offers through its frame (Linux::IRunLoop): the framework's timers become host
// timers, and work posted from any thread runs from a host timer of its own every
// kPostIntervalMs. The plug-in never spins a loop on the host's thread.
//
// Every callback runs with this loop installed as the thread's current loop, so objects
// made there (timers, event bridges) post to it and time on it. The loop must outlive
// everything that uses it: the editor destroys its tree first.
//
// Threads: made, used and destroyed on the host's UI thread; postTask from any thread.

#include "Platform/RunLoop.h"
#include "SDK/EditorView.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Steinberg::Vst {

class CAudioWrapperVST3RunLoop final : public zek::platform::CRunLoop
{
public:
    static constexpr Linux::TimerInterval kPostIntervalMs = 10;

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

    size_t timerCount() const { return mTimers.size(); }

private:
    class CTimer;
    struct CEntry
    {
        zek::platform::RunLoopTimerId id;
        IPtr<CTimer> handler;
    };

    explicit CAudioWrapperVST3RunLoop(IPtr<Linux::IRunLoop> host);
    // From the post timer.
    void runPosts();

    IPtr<Linux::IRunLoop> mHost;
    IPtr<CTimer> mPostTimer;
    std::vector<CEntry> mTimers;
    zek::platform::RunLoopTimerId mNextId = 1;
    std::mutex mQueueMutex;
    std::vector<std::unique_ptr<zek::platform::CRunLoopTask>> mQueue; // guarded by mQueueMutex
};

} // namespace Steinberg::Vst
