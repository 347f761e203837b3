#include "Core/CWorkerThreadPool.h"

#include "Core/CErrorList.h"
#include "Core/CPersistentThread.h"
#include "Platform/RecursiveMutex.h"

#include <new>

namespace zek {

namespace {

// The idle list: a chain of idle workers linked through their successor, owned from
// its head, under the idle mutex. The mutex is built and destroyed in its place in the
// start-up order, not by the C++ runtime.
alignas(platform::CRecursiveMutex) unsigned char gIdleMutexStorage[sizeof(platform::CRecursiveMutex)];
CPersistentThread* gIdleHead = nullptr;

platform::CRecursiveMutex& idleMutex() noexcept
{
    return *std::launder(reinterpret_cast<platform::CRecursiveMutex*>(gIdleMutexStorage));
}

} // namespace

// ---- idle list -----------------------------------------------------------------------

void CWorkerThreadPool::initIdleMutex() noexcept
{
    new (gIdleMutexStorage) platform::CRecursiveMutex();
}

void CWorkerThreadPool::releaseIdleMutex() noexcept
{
    idleMutex().~CRecursiveMutex();
}

void CWorkerThreadPool::initIdleList() noexcept
{
    gIdleHead = nullptr;
}

void CWorkerThreadPool::releaseIdleList() noexcept
{
    deleteIdleList();
}

void CWorkerThreadPool::deleteIdleList()
{
    CPersistentThread* head;
    {
        platform::CRecursiveMutexGuard guard(idleMutex());
        head = gIdleHead;
        gIdleHead = nullptr;
    }
    // Each worker deletes its successor first, then stops and joins itself.
    delete head;
}

int CWorkerThreadPool::idleWorkerCount()
{
    platform::CRecursiveMutexGuard guard(idleMutex());
    int count = 0;
    for (const CPersistentThread* worker = gIdleHead; worker; worker = worker->mNext)
        ++count;
    return count;
}

// ---- the pool --------------------------------------------------------------------------

CWorkerThreadPool::~CWorkerThreadPool()
{
    runAndRelease();
}

CErrorList* CWorkerThreadPool::addTask(CWorkerThread* task)
{
    CPersistentThread* worker;
    {
        platform::CRecursiveMutexGuard guard(idleMutex());
        if (gIdleHead == nullptr) {
            worker = new CPersistentThread();
            if (CErrorList* startError = worker->runThread(false)) {
                delete worker; // never started: nothing to join
                return ZEK_PASS_ON(startError);
            }
        } else {
            worker = gIdleHead;
            gIdleHead = worker->mNext;
            worker->mNext = nullptr;
        }
    }

    // The worker is idle (waiting for its signal): its fields are ours to set.
    task->mThread = worker;
    worker->mPool = this;
    delete worker->mTask;
    worker->mTask = task;

    mThreads.add(worker);
    return nullptr;
}

CErrorList* CWorkerThreadPool::runAll(bool returnFirstError)
{
    for (;;) {
        mLock.lock();
        int busy = 0;
        for (CPersistentThread* worker : mThreads) {
            if (worker->mBusy) {
                ++busy;
                continue;
            }
            CWorkerThread* task = worker->mTask;
            CErrorList* error = task->mError;
            if (!error)
                continue;
            task->mError = nullptr;
            if (returnFirstError) {
                mLock.unlock();
                return ZEK_PASS_ON(error);
            }
            CErrorList::printAndRelease(error);
        }
        if (busy == 0) {
            mWaiting = false;
            mLock.unlock();
            return nullptr;
        }
        mWaiting = true;
        mLock.unlock();
        // A worker that finishes from here on sees the flag and sets the event; one that
        // set it before this wait is not lost (the event keeps it).
        mDone.wait();
    }
}

void CWorkerThreadPool::runAndRelease()
{
    // Without returnFirstError every error is printed and released inside: null.
    CErrorList::printAndRelease(runAll(false));
    for (CPersistentThread* worker : mThreads) {
        CWorkerThread* task = worker->mTask;
        worker->mTask = nullptr;
        delete task;
        worker->mPool = nullptr;

        platform::CRecursiveMutexGuard guard(idleMutex());
        worker->mNext = gIdleHead;
        gIdleHead = worker;
    }
    mThreads.clear();
}

} // namespace zek
