#include "Core/CPersistentThread.h"

#include "Core/CErrorList.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/FaultLines.h"

namespace zek {

CPersistentThread::CPersistentThread() : CPersistentThreadBase(CString("worker-thread")) {}

CPersistentThread::~CPersistentThread()
{
    delete mNext;
    mNext = nullptr;
    delete mTask;
    mTask = nullptr;
    // The body reads this object's fields: it must end before they go.
    stop();
}

void CPersistentThread::start()
{
    {
        platform::CSpinLockGuard guard(mPool->mLock);
        mBusy = true;
    }
    signal();
}

CErrorList* CPersistentThread::run()
{
    while (waitForSignal()) {
        // Pool and task were handed over before the signal that ended the wait.
        CWorkerThreadPool* pool = mPool;
        CWorkerThread* task = mTask;
        CErrorList* error = nullptr;
        try {
            error = task->run();
        } catch (...) {
            // The task ends with its one line; the worker reports it done and serves on.
            printCaughtException("ending a task of a worker thread");
        }

        platform::CSpinLockGuard guard(pool->mLock);
        task->mError = error;
        mBusy = false;
        if (pool->mWaiting) {
            pool->mWaiting = false;
            pool->mDone.signal();
        }
        // Once the lock is released the owner may destroy the pool.
    }
    return nullptr;
}

} // namespace zek
