// CTimerQueued: "core:timer", ticking on the creating thread's run loop.

#include "Core/CTimerQueued.h"

#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "Core/CString.h"
#include "Core/CVariant.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zek {

namespace {

constexpr double kEpsilon = 2.2204461e-16;
constexpr double kMinInterval = 0.001;      // seconds: the fastest rate, 1000 ticks a second
constexpr double kIdleInterval = 1000.0;    // seconds: the interval of a rate below 0.001
constexpr double kMaxFps = 1000.0;

// A value read as a double; 0 when it does not convert.
double readRate(CVariant& value)
{
    // Cleared again on failure, so the result is 0 whatever readDouble left behind.
    double number = 0.0;
    if (!value.readDouble(number))
        number = 0.0;
    return number;
}

// Seconds to the loop's nanoseconds, rounded; saturates far beyond any real interval
// so that huge markup values cannot overflow the conversion.
uint64_t toNanoseconds(double seconds)
{
    constexpr double kMaxNanoseconds = 9.0e18;
    const double nanoseconds = seconds * 1.0e9;
    // Written as a negation so that NaN also takes the saturated value; the limit stays below the
    // signed 64-bit maximum that llround can return. An interval of 0.001 gives 1,000,000.
    if (!(nanoseconds < kMaxNanoseconds))
        return static_cast<uint64_t>(kMaxNanoseconds);
    return static_cast<uint64_t>(std::llround(nanoseconds));
}

} // namespace

// The loop is fixed here, so timers are added to and removed from the constructing thread's loop
// whichever method runs later.
CTimerQueued::CTimerQueued() noexcept : mLoop(platform::CRunLoop::current()) {}

CTimerQueued::~CTimerQueued()
{
    // The loop holds a bare pointer to this object, so the timer must go before the object does.
    removeTimer();
}

CObject* CTimerQueued::create()
{
    return new CTimerQueued();
}

void CTimerQueued::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    classInfo->setAttrHandler("fps", &attrHandler<CTimerQueued, &CTimerQueued::setFps>);
    classInfo->setAttrHandler("interval", &attrHandler<CTimerQueued, &CTimerQueued::setInterval>);
    classInfo->setAttrHandler("is-high-precision", &attrHandler<CTimerQueued, &CTimerQueued::setHighPrecision>);
}

const CClassTableEntry* CTimerQueued::classTable()
{
    static const CClassTableEntry table[] = {
        {"core:timer", &CTimerQueued::create, &CTimerQueued::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

CErrorList* CTimerQueued::setFps(CVariant& value)
{
    const double fps = readRate(value);
    // 50 gives 0.02 seconds and 5000 is capped to give 0.001; zero, negative or unconvertible
    // values take the idle interval, which also avoids dividing by zero.
    return applyInterval(fps < kMinInterval ? kIdleInterval : 1.0 / std::min(fps, kMaxFps));
}

CErrorList* CTimerQueued::setInterval(CVariant& value)
{
    // Unlike in setFps, zero or an unconvertible value ends up at the fastest rate, not the idle
    // one.
    return applyInterval(std::max(readRate(value), kMinInterval));
}

CErrorList* CTimerQueued::setHighPrecision(CVariant&)
{
    return nullptr;
}

CErrorList* CTimerQueued::applyInterval(double interval)
{
    // The tolerance scales with both values, so setting an equal interval again does not restart
    // the running timer's period.
    if (std::fabs(interval - mInterval) <= (std::fabs(mInterval) + std::fabs(interval)) * kEpsilon)
        return nullptr;
    mInterval = interval;
    if (CErrorList* error = initTimer())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CTimerQueued::initTimer()
{
    // The old timer goes first, since storing a new id would lose the only handle for removing it.
    removeTimer();
    if (!(mInterval > 0.0))
        return nullptr;
    // A missing loop counts as a failed creation, so both cases share the error below.
    const platform::RunLoopTimerId timer =
        mLoop ? mLoop->addTimer(toNanoseconds(mInterval), &CTimerQueued::onTimer, this) : platform::kNoTimer;
    if (timer == platform::kNoTimer)
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CTimerQueued_initTimer_createTimer Timer creation error %1.",
                                CString::fromInt(kInstallFailedStatus));
    mTimer = timer;
    mInstalled = true;
    return nullptr;
}

void CTimerQueued::removeTimer()
{
    // Makes repeated calls harmless, as when uninit is followed by the destructor, and guarantees
    // mLoop is not null below.
    if (!mInstalled)
        return;
    mLoop->removeTimer(mTimer);
    mTimer = platform::kNoTimer;
    mInstalled = false;
}

void CTimerQueued::uninit()
{
    // Stops ticks before the base class tears down the object they would reach.
    removeTimer();
    CObject::uninit();
}

void CTimerQueued::onTimer(platform::RunLoopTimerId, void* object)
{
    // The run loop takes no error back, so a failing tick handler's error is printed here.
    CErrorList::printAndRelease(static_cast<CTimerQueued*>(object)->runEventBridged(CString("tick"), true));
}

} // namespace zek
