// The module's lifetime (ModuleLifetime.h). Nothing here runs at load: the static
// objects are constant-initialised, and only the unload guard does work, at unload, when
// a host left the framework started.

#include "Audio/VST/ModuleLifetime.h"

#include "Audio/CAudioStaticInit.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Core/CStaticInit.h"
#include "Core/FaultLines.h"
#include "Platform/Thread.h"
#include "SDK/HostNotifications.h"
#include "UI/CUIStaticInit.h"
#include "UI/Resources/CGraphicsStaticInit.h"

#include <mutex>

namespace zek::module {

namespace {

// The lifetime's state, all of it under gLock. std::mutex is constant-initialised and
// destroyed without work, so the lock outlives the unload guard for instances released
// after it.
constinit std::mutex gLock;
struct CState
{
    int entries = 0;
    int instances = 0;          // instances whose memory is taken
    bool started = false;
    bool stopPending = false;   // an exit asked to release the framework while instances lived
    bool unloaded = false;      // the module's end ran: nothing is released any more
    platform::CThreadId mainThread; // the thread of the exit that left the release pending
};
constinit CState gState;

void instanceMade() noexcept;
void instanceGone() noexcept;
constexpr Steinberg::Vst::CAudioWrapperVST3::CInstanceHooks kInstanceHooks{&instanceMade, &instanceGone};

// Under gLock.
void startLocked()
{
    gState.stopPending = false; // an entry before the last instance went takes it on
    Steinberg::Vst::HostNotificationQueue::allowNotifier();
    if (gState.started)
        return;
    // A further library adds its installer next to these.
    CGraphicsStaticInit::install();
    CUIStaticInit::install();
    CAudioStaticInit::install();
    staticInitialise();
    Steinberg::Vst::CAudioWrapperVST3::setInstanceHooks(&kInstanceHooks);
    gState.started = true;
}

// Under gLock: releases the framework, or leaves the release pending while instances
// live.
void stopLocked()
{
    if (!gState.started || gState.unloaded)
        return;
    if (gState.instances > 0) {
        gState.stopPending = true;
        gState.mainThread = platform::CThreadId::current();
        return;
    }
    gState.stopPending = false;
    gState.started = false;
    staticFinalise();
}

// Instances are counted before their memory is taken: a release waits for the lock and
// then sees them. One made after the framework's release starts it again.
void instanceMade() noexcept
{
    std::lock_guard<std::mutex> guard(gLock);
    ++gState.instances;
    if (!gState.started && !gState.unloaded)
        runLoggedStep("starting the framework for a new instance", [] { startLocked(); });
}

// The last instance went: a release that waited for it runs now on the host's main
// thread; on another thread it stays pending for the next exit or the unload.
void instanceGone() noexcept
{
    std::lock_guard<std::mutex> guard(gLock);
    if (--gState.instances > 0 || !gState.stopPending)
        return;
    if (platform::CThreadId::current() != gState.mainThread)
        return;
    runLoggedStep("releasing the framework after the last instance", [] { stopLocked(); });
}

// Releases at dlclose (or at process exit) what a host left started (it never called
// ModuleExit, or the last instance went on another thread) unless instances still live:
// those keep all they use, and the process's end takes it back.
struct CUnloadGuard
{
    constexpr CUnloadGuard() = default;
    ~CUnloadGuard()
    {
        // Nothing of the module's runs once it is gone: the notifier thread ends first,
        // joined under no lock (what it keeps stays, for instances released later).
        Steinberg::Vst::HostNotificationQueue::stopNotifier();
        std::lock_guard<std::mutex> guard(gLock);
        runLoggedStep("releasing the framework at unload", [] { stopLocked(); });
        gState.unloaded = true;
    }
};
constinit CUnloadGuard gUnloadGuard;

} // namespace

void enter()
{
    std::lock_guard<std::mutex> guard(gLock);
    if (gState.entries++ == 0)
        startLocked();
}

// The host may unload the module once the last exit returns: the notifier thread ends
// first, joined under no lock (a send it is making may release the last instance, whose
// count takes gLock), and no thread of the module's runs from then on.
void exit()
{
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(gLock);
        last = gState.entries <= 1;
    }
    // A call of the host's: the instances kept past their terminate for a send (their
    // last release waits for one) go now, before the framework's release counts them;
    // those kept for this thread, and at the last exit (the notifier stopped: it keeps no
    // more) every one, whatever thread it was kept for.
    if (last) {
        Steinberg::Vst::HostNotificationQueue::stopNotifier();
        Steinberg::Vst::HostNotificationQueue::releaseEveryKept();
    } else {
        Steinberg::Vst::HostNotificationQueue::releaseKept();
    }
    std::lock_guard<std::mutex> guard(gLock);
    if (gState.entries == 0) {
        // Beyond the entries: only a release that the last instance left pending.
        if (gState.stopPending && gState.instances == 0)
            stopLocked();
        return;
    }
    if (--gState.entries == 0)
        stopLocked();
    else if (last)
        // An entry came on another thread while the notifier stopped: it may start again.
        Steinberg::Vst::HostNotificationQueue::allowNotifier();
}

void ensureStarted()
{
    std::lock_guard<std::mutex> guard(gLock);
    startLocked();
}

bool isStarted()
{
    std::lock_guard<std::mutex> guard(gLock);
    return gState.started;
}

} // namespace zek::module
