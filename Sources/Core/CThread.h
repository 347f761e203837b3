#pragma once
// CThread: the framework's joinable thread. A derived class gives the body (run); the
// thread carries an auto-reset signal with a stop request for bodies that sleep between
// pieces of work, an optional name, and an optional high-priority start.
//
//     class CConsoleWindow : public CConsole, public CThread {
//         CErrorList* run() override { while (waitForSignal()) { ... } return nullptr; }
//     };
//
// Lifecycle: created stopped; runThread starts it once; it can be started again only
// after stop, which joins it. Running stays set from runThread until stop, also after
// the body has returned. Destruction stops it. A derived class whose body uses the
// derived class's own members calls stop() in its own destructor, so that the body has
// ended before those members go.
//
// Names: a thread with a name is entered in the process-wide thread-name registry
// (start-up item 13) by runThread, under its native handle, and removed by stop. The
// name is also given to the OS (cut to 15 bytes). The entry is made by the starting
// thread once the thread exists, so a body that looks up its own name at its very start
// may not find it yet.
//
// Threads: runThread and stop are called by the controlling thread (the one that owns
// the object), never by the body. signal may be called from any thread. waitForSignal
// is for the body only. The thread's own wait mutex guards only the signalled flag.
// Allocation: the object lives in the pool; runThread and the registry allocate pool
// blocks. Errors are error lists (Core/CErrorList.h); a list returned by the body is
// printed and released when the body ends, nobody else sees it. An exception leaving the
// body ends it as a return would, with one fault line (Core/FaultLines.h).

#include "Core/CString.h"
#include "Core/CZekMemAllocator.h"
#include "Platform/Signal.h"
#include "Platform/Thread.h"

#include <atomic>

namespace zek {

class CErrorList;

class CThread : public CZekMemAllocator
{
public:
    // A thread without a name: not entered in the registry.
    CThread() noexcept;
    explicit CThread(const CString& name);
    // stop, then the name, the signal and the native thread go.
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts the thread: sets running, clears the stop request and creates the native
    // thread (high priority: round-robin at the highest round-robin priority, where the
    // system grants it), then enters the name in the registry when there is one.
    // Fails with "Thread is already running." when running is set (the thread is left
    // untouched), "Error creating thread attributes." or "Error creating thread." (then
    // running stays clear). Controlling thread only.
    [[nodiscard]] CErrorList* runThread(bool highPriority = false);

    // When running: requests a stop, signals, joins the thread (blocks until the body has
    // returned), removes the name from the registry and clears running. Nothing when not
    // running. Controlling thread only.
    void stop();

    // Sets the signalled flag and wakes the body's wait. A signal given before the body
    // waits is kept; signals given while the flag is set count as one. Any thread.
    void signal() noexcept;

    // For the body: sleeps until signalled, clears the flag, and returns true to go on,
    // false when a stop was requested.
    bool waitForSignal() noexcept;

    // Controlling thread only.
    bool isRunning() const noexcept { return mRunning; }
    bool isStopRequested() const noexcept { return mStopRequested.load(std::memory_order_acquire); }
    const CString& name() const noexcept { return mName; }
    // The native handle of the last start (invalid before the first start).
    platform::CThreadId handle() const noexcept { return mNative.id(); }

    // The process-wide thread-name registry, each call under the registry's spin lock.
    // registerName replaces a name already kept for the handle; unregisterName of a
    // handle that is not kept does nothing; getThreadName gives the empty string for
    // one that is not kept. Any thread, between start-up and unload.
    static void registerName(platform::CThreadId handle, const CString& name);
    static void unregisterName(platform::CThreadId handle);
    static CString getThreadName(platform::CThreadId handle);

    // Start-up item 13: builds the empty registry; releaseNameRegistry frees its map.
    // Loading and unloading thread only.
    static void initNameRegistry() noexcept;
    static void releaseNameRegistry() noexcept;

protected:
    // The body, run on the new thread. A returned error list is printed and released.
    [[nodiscard]] virtual CErrorList* run() = 0;

private:
    static void threadEntry(void* self);

    platform::CNativeThread mNative;
    platform::CAutoResetSignal mSignal;
    CString mName;
    bool mRunning = false;                    // controlling thread only
    std::atomic<bool> mStopRequested{false};  // set by the controller, read by the body
};

} // namespace zek
