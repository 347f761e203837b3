#pragma once
// CWorkerThreadPool: splits work into tasks (CWorkerThread) that run on persistent
// worker threads (Core/CPersistentThread.h) borrowed from a process-wide idle list and
// returned to it afterwards, so threads are created only when more are needed than have
// ever been idle at once.
//
// Calling order of a pool's owner (usually a local pool object):
//     CWorkerThreadPool pool;
//     for (each piece of work)
//         if (CErrorList* error = pool.addTask(new CMyTask(...)))
//             return ZEK_PASS_ON(error);          // the pool's destructor cleans up
//     for (int i = 0; i < pool.threadCount(); ++i)
//         pool.thread(i)->start();
//     ... optionally work on this thread meanwhile ...
//     return pool.runAll(true);                   // first error, framed; then ~pool
//
// Errors: a task returns an error list from run; the pool takes it out of the task
// exactly once, either handing it to the caller of runAll(true) with one more frame or
// printing and releasing it (runAll(false), runAndRelease, the destructor).
//
// Threads: a pool belongs to its owner's thread; only its workers share it. Lock order:
// the pool's lock (a spin lock over the busy flags, the tasks' error fields and the
// waiting flag) is never held while taking the idle mutex; a worker holds the pool's
// lock while it sets the done event. addTask takes the idle mutex and may create a
// thread; runAll blocks until the workers it waits for are done.

#include "Core/CArray.h"
#include "Core/CZekMemAllocator.h"
#include "Platform/Signal.h"
#include "Platform/SpinLock.h"

namespace zek {

class CErrorList;
class CPersistentThread;

// A task: one piece of work run on a worker thread. Derive from it, give run, and hand
// a new object to CWorkerThreadPool::addTask, which takes ownership.
class CWorkerThread : public CZekMemAllocator
{
public:
    CWorkerThread() noexcept = default;
    virtual ~CWorkerThread() = default;
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // The work, run on the worker thread; null when it succeeded.
    [[nodiscard]] virtual CErrorList* run() = 0;

    // The worker bound by addTask.
    CPersistentThread* thread() const noexcept { return mThread; }

private:
    friend class CPersistentThread;
    friend class CWorkerThreadPool;

    CErrorList* mError = nullptr;        // of the last run, under the pool's lock
    CPersistentThread* mThread = nullptr;
};

class CWorkerThreadPool
{
public:
    CWorkerThreadPool() noexcept = default;
    // runAndRelease: waits for every worker, prints the errors nobody took, deletes the
    // tasks and returns the workers to the idle list.
    ~CWorkerThreadPool();
    CWorkerThreadPool(const CWorkerThreadPool&) = delete;
    CWorkerThreadPool& operator=(const CWorkerThreadPool&) = delete;

    // Binds the task to a worker (the head of the idle list, or a new started one) and
    // adds the worker to the pool; the pool owns the task from then on. The task is not
    // started. When a new worker cannot be started the error is passed on with a frame
    // and the task stays the caller's. Owner's thread.
    [[nodiscard]] CErrorList* addTask(CWorkerThread* task);

    // Waits until no worker of the pool is busy and returns null. returnFirstError true:
    // as soon as a worker that is done holds an error, that list is taken out of its
    // task and returned with one more frame, even while other workers are still busy.
    // returnFirstError false: every error found is printed and released. A pool without
    // workers returns null at once. Owner's thread; blocks.
    [[nodiscard]] CErrorList* runAll(bool returnFirstError);

    // runAll(false), then each task is deleted and each worker, in pool order, becomes
    // the new head of the idle list. The pool is empty afterwards. Owner's thread.
    void runAndRelease();

    int threadCount() const noexcept { return mThreads.count(); }
    CPersistentThread* thread(int index) const noexcept { return mThreads[index]; }

    // ---- the process-wide idle list (start-up items 14 and 15) ----------------------

    // Takes the whole chain of idle workers out under the idle mutex and deletes it:
    // every idle worker is stopped and joined (workers serving a pool are not in the
    // list and stay). Any thread; blocks until the deleted workers have ended.
    static void deleteIdleList();
    // The number of workers waiting in the idle list, for checks.
    static int idleWorkerCount();

    // Item 14: the idle mutex (recursive); released after item 15.
    static void initIdleMutex() noexcept;
    static void releaseIdleMutex() noexcept;
    // Item 15: the empty idle list; its release deletes the chain (deleteIdleList).
    static void initIdleList() noexcept;
    static void releaseIdleList() noexcept;

private:
    friend class CPersistentThread;

    platform::CSpinLock mLock;
    CArray<CPersistentThread*> mThreads;
    platform::CAutoResetSignal mDone;  // set by the worker that clears mWaiting
    bool mWaiting = false;             // under mLock: the owner sleeps on mDone
};

} // namespace zek
