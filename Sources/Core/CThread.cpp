#include "Core/CThread.h"

#include "Core/CErrorList.h"
#include "Core/CMap.h"
#include "Core/FaultLines.h"
#include "Platform/SpinLock.h"

#include <cstdio>
#include <new>

namespace zek {

namespace {

// The thread-name registry: native handle to name, under a spin lock. Built and freed
// in its place in the start-up order, not by the C++ runtime.
using CNameMap = CMap<platform::CThreadId, CString>;

constinit platform::CSpinLock gNameLock;
alignas(CNameMap) unsigned char gNameMapStorage[sizeof(CNameMap)];

CNameMap& nameMap() noexcept
{
    return *std::launder(reinterpret_cast<CNameMap*>(gNameMapStorage));
}

} // namespace

// ---- thread-name registry ----------------------------------------------------------

void CThread::initNameRegistry() noexcept
{
    new (gNameMapStorage) CNameMap();
}

void CThread::releaseNameRegistry() noexcept
{
    nameMap().~CNameMap();
}

void CThread::registerName(platform::CThreadId handle, const CString& name)
{
    platform::CSpinLockGuard guard(gNameLock);
    nameMap().findOrInsert(handle)->value = name;
}

void CThread::unregisterName(platform::CThreadId handle)
{
    platform::CSpinLockGuard guard(gNameLock);
    nameMap().remove(handle);
}

CString CThread::getThreadName(platform::CThreadId handle)
{
    platform::CSpinLockGuard guard(gNameLock);
    if (const CNameMap::Node* node = nameMap().find(handle))
        return node->value;
    return CString();
}

// ---- the thread ----------------------------------------------------------------------

CThread::CThread() noexcept = default;

CThread::CThread(const CString& name) : mName(name) {}

CThread::~CThread()
{
    stop();
}

CErrorList* CThread::runThread(bool highPriority)
{
    if (mRunning)
        return ZEK_ERROR("@zekstr_CThread_runThread_AlreadyRunning Thread is already running.");

    mRunning = true;
    mStopRequested.store(false, std::memory_order_release);

    const CStringUTF8Buffer osName = mName.toUTF8();
    const platform::EThreadStart started =
        mNative.start(&CThread::threadEntry, this, osName.c_str(),
                      highPriority ? platform::EThreadPriority::high : platform::EThreadPriority::normal);
    switch (started) {
    case platform::EThreadStart::started:
        break;
    case platform::EThreadStart::attributesFailed:
        mRunning = false;
        return ZEK_ERROR("@zekstr_CThread_runThread_createThreadAttrsError Error creating thread attributes.");
    case platform::EThreadStart::alreadyStarted: // joined by every stop: not expected
    case platform::EThreadStart::createFailed:
        mRunning = false;
        return ZEK_ERROR("@zekstr_CThread_runThread_createThreadError Error creating thread.");
    }

    if (!mName.isEmpty())
        registerName(mNative.id(), mName);
    return nullptr;
}

void CThread::stop()
{
    if (!mRunning)
        return;
    mStopRequested.store(true, std::memory_order_release);
    mSignal.signal();
    mNative.join();
    if (!mName.isEmpty())
        unregisterName(mNative.id());
    mRunning = false;
}

void CThread::signal() noexcept
{
    mSignal.signal();
}

bool CThread::waitForSignal() noexcept
{
    mSignal.wait();
    return !isStopRequested();
}

void CThread::threadEntry(void* self)
{
    CThread* thread = static_cast<CThread*>(self);
    try {
        CErrorList::printAndRelease(thread->run());
    } catch (...) {
        // An exception leaving the body ends it as a return would (running stays set
        // until stop joins the thread), with one fault line instead of the process's end.
        char context[64];
        std::snprintf(context, sizeof context, "ending the body of thread \"%s\"",
                      platform::currentThreadName().text);
        printCaughtException(context);
    }
}

} // namespace zek
