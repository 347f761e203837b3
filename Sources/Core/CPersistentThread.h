#pragma once
// CPersistentThread: a worker of the pool (Core/CWorkerThreadPool.h). It is created by
// CWorkerThreadPool::addTask when no idle worker is left, named "worker-thread", and
// lives until the process-wide idle list is deleted. In between it alternates between
// serving one pool (busy while its task runs) and waiting in the idle list; its body
// sleeps on the thread's signal between tasks.
//
// Body, repeated until a stop is requested: wait for the signal; run the task and keep
// its error list in the task (an exception leaving the task ends it with one fault
// line, Core/FaultLines.h, and no error list); then, under the pool's lock, clear
// busy and, when the pool's owner has declared that it waits, clear that flag and set
// the pool's done event. After releasing the pool's lock the worker touches the pool no
// more.
//
// Ownership: a worker owns its task and its successor in the idle list. Deleting a
// worker deletes its successor first, then its task, then stops and joins its thread.
//
// Threads: start is called by the pool's owner after addTask; the fields are otherwise
// handed over by the pool (under the idle mutex or while the worker is idle).

#include "Core/CThread.h"

namespace zek {

class CWorkerThread;
class CWorkerThreadPool;

// A thread that is handed pieces of work through start.
class CPersistentThreadBase : public CThread
{
public:
    using CThread::CThread;
    ~CPersistentThreadBase() override = default;

    // Hands the thread its current piece of work.
    virtual void start() = 0;
};

class CPersistentThread final : public CPersistentThreadBase
{
public:
    // Named "worker-thread"; no successor, pool or task, not busy. Not started.
    CPersistentThread();
    // Deletes the successor, then the task, then stops and joins the thread.
    ~CPersistentThread() override;

    // Marks the worker busy under its pool's lock, then signals its body to run the task
    // once. The worker must have been bound to a pool and a task by addTask. Called by
    // the pool's owner, once per run of the task.
    void start() override;

    // The task bound by addTask (null once the pool has released it).
    CWorkerThread* task() const noexcept { return mTask; }
    // The successor in the idle list (null at the end or while serving a pool).
    CPersistentThread* next() const noexcept { return mNext; }

protected:
    [[nodiscard]] CErrorList* run() override;

private:
    friend class CWorkerThreadPool;

    CPersistentThread* mNext = nullptr;
    CWorkerThreadPool* mPool = nullptr;
    CWorkerThread* mTask = nullptr;
    bool mBusy = false;  // under the pool's lock
};

} // namespace zek
