#pragma once
// The event loop of one thread: repeating timers, work posted from any thread and, where
// the loop takes them, descriptors watched for reading, all run later on the loop's own
// thread. Stands in for the main event loop's timers and sources and for "perform on that
// thread, don't wait". Back-ends: CHeadlessRunLoop (pumped by its owner, for tests and
// hosts without a loop; it takes no descriptors); the host's loop behind an editor
// (Audio/VST/CAudioWrapperVST3RunLoop.h), which takes them.
//
// A loop belongs to the thread that constructs it (its owner). The owner installs it as
// its thread's current loop (CCurrentRunLoopScope), so code running there can record
// "my thread's loop" with CRunLoop::current() and post to it later from anywhere.

#include "Platform/Thread.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace zek::platform {

// Work posted to a run loop. Runs once on the loop's thread and is then destroyed there;
// a task still queued when its loop dies is destroyed without running.
class CRunLoopTask
{
public:
    virtual ~CRunLoopTask() = default;
    virtual void run() = 0;
};

// Names an installed timer; never reused within one loop. kNoTimer names none.
using RunLoopTimerId = uint64_t;
inline constexpr RunLoopTimerId kNoTimer = 0;

// Names an installed descriptor watch; never reused within one loop. kNoWatch names none.
using RunLoopWatchId = uint64_t;
inline constexpr RunLoopWatchId kNoWatch = 0;

class CRunLoop
{
public:
    // Called on the owner thread, from the loop, with the id addTimer returned.
    using TimerCallback = void (*)(RunLoopTimerId timer, void* context);
    // Called on the owner thread, from the loop, with the id addDescriptorWatch returned.
    using DescriptorCallback = void (*)(RunLoopWatchId watch, void* context);

    virtual ~CRunLoop();
    CRunLoop(const CRunLoop&) = delete;
    CRunLoop& operator=(const CRunLoop&) = delete;

    // Any thread. Queues the task to run later on the owner thread from the loop, never
    // inside this call, also when the caller is the owner. Tasks from one thread run in
    // the order posted. Blocks only for a short queue section. The loop must outlive the
    // call. Null tasks are ignored.
    virtual void postTask(std::unique_ptr<CRunLoopTask> task) = 0;

    // Any thread. Posts a callable (moved or copied into the task) as postTask does.
    template <class F>
        requires std::invocable<std::decay_t<F>&>
    void post(F&& function);

    // Owner thread. Installs a repeating timer: first call one interval from now, then
    // one every interval. Returns kNoTimer and installs nothing for an interval of 0.
    // Callbacks may add and remove timers, their own included.
    virtual RunLoopTimerId addTimer(uint64_t intervalNanoseconds, TimerCallback callback,
                                    void* context) = 0;

    // Owner thread. The timer's callback is not called again once this returns, also when
    // the timer was due in the pass that is running. Unknown ids and kNoTimer are ignored.
    virtual void removeTimer(RunLoopTimerId timer) = 0;

    // Owner thread. Watches the descriptor for reading: the callback runs from the loop
    // when it is readable or hung up, and again at later turns while it stays so (what
    // made it readable is read by the callback, or the watch removed). Returns kNoWatch
    // and watches nothing where the loop takes no descriptors (the default: the caller
    // polls from a timer instead), for a negative descriptor or a null callback, for a
    // descriptor this loop watches already (a host takes one watch per descriptor), and
    // when the host refuses it. A host may drop a watch once it has called back for a
    // hang-up: what a hang-up means is taken at that first call.
    // The descriptor must stay open until its watch is removed: a closed one would be
    // watched in vain, or its number, taken again, would watch something else. Callbacks
    // may add and remove watches and timers, their own watch included.
    virtual RunLoopWatchId addDescriptorWatch(int descriptor, DescriptorCallback callback, void* context);

    // Owner thread. The watch's callback is not called again once this returns, also when
    // its descriptor was ready in the pass that is running. Unknown ids and kNoWatch are
    // ignored. Call it before the descriptor is closed.
    virtual void removeDescriptorWatch(RunLoopWatchId watch);

    // Owner thread. The time the loop schedules by, in nanoseconds of the raw monotonic
    // clock unless the back-end takes its time from elsewhere (an injected clock).
    virtual uint64_t nowNanoseconds() const noexcept;

    CThreadId ownerThread() const noexcept { return mOwner; }
    bool isOwnerThread() const noexcept { return mOwner == CThreadId::current(); }

    // The loop the calling thread installed, or null. Any thread (for itself).
    static CRunLoop* current() noexcept;
    // The time of the calling thread's loop (nowNanoseconds), or the raw monotonic clock
    // on a thread without one: the clock of timing done on a loop's thread.
    static uint64_t currentNowNanoseconds() noexcept;

protected:
    // The constructing thread becomes the owner.
    CRunLoop() noexcept;

private:
    template <class F>
    class CCallableTask final : public CRunLoopTask
    {
    public:
        explicit CCallableTask(F function) : mFunction(std::move(function)) {}
        void run() override { mFunction(); }

    private:
        F mFunction;
    };

    CThreadId mOwner;
};

template <class F>
    requires std::invocable<std::decay_t<F>&>
void CRunLoop::post(F&& function)
{
    using Stored = std::decay_t<F>;
    postTask(std::make_unique<CCallableTask<Stored>>(Stored(std::forward<F>(function))));
}

// Installs a loop as the calling thread's current loop for the scope's life and restores
// the previous one after. Only the loop's owner installs it; the scope ends before the
// loop dies (declare it after the loop).
class CCurrentRunLoopScope
{
public:
    explicit CCurrentRunLoopScope(CRunLoop& loop) noexcept;
    ~CCurrentRunLoopScope();
    CCurrentRunLoopScope(const CCurrentRunLoopScope&) = delete;
    CCurrentRunLoopScope& operator=(const CCurrentRunLoopScope&) = delete;

private:
    CRunLoop* mPrevious;
};

} // namespace zek::platform
