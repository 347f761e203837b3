/*
 * Turns the "fps" or "interval" attribute into a period in milliseconds and keeps the timer in a
 * matching update timer group of the window's shared data. Both attributes end in setInterval,
 * which leaves the old group and joins the new one; uninit leaves the group for good. fireTick
 * runs the timer's "tick" event.
 */
#include "UI/Window/CUpdateTimer.h"

#include "Core/CClassInfo.h"
#include "Core/CVariant.h"
#include "Core/Rounding.h"

#include <algorithm>

namespace zek {

namespace {

// These bounds keep the interval between 1 ms and 1,000,000 ms.
constexpr double kMinFps = 0.001;
constexpr double kMaxFps = 1000.0;

// A value read as a real; 0 when it does not convert.
double realOf(CVariant& value)
{
    // The fallback of 0 acts differently on the two attributes: "fps" ends at the slowest rate,
    // "interval" at 1 ms.
    double number = 0.0;
    return value.readDouble(number) ? number : 0.0;
}

} // namespace

CErrorList* CUpdateTimer::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mOrder = getAttrInt("order-asc");
    mSharedData.init(this, "ui.window-shared-data", CString(), nullptr, CString());
    return nullptr;
}

void CUpdateTimer::uninit()
{
    // The group is left before the base class shuts down, while the timer is still intact.
    if (CWindowSharedData* sharedData = mSharedData.resolve())
        sharedData->releaseUpdateTimerGroup(this);
    CObject::uninit();
}

int32_t CUpdateTimer::intervalForFps(double fps)
{
    // NaN fails both comparisons and ends at the slowest rate.
    const double rate = fps >= kMinFps ? std::min(fps, kMaxFps) : kMinFps;
    // 60 gives 16.67, rounded to 17 ms; 5000 is first limited to 1000 and gives 1 ms.
    return roundToInt32(1000.0 / rate);
}

int32_t CUpdateTimer::intervalForSeconds(double seconds)
{
    // Saturating: a huge period cannot wrap into a short one.
    return roundToInt32(seconds * 1000.0);
}

CErrorList* CUpdateTimer::attrFps(CVariant& value)
{
    if (CErrorList* error = setInterval(intervalForFps(realOf(value))))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CUpdateTimer::attrInterval(CVariant& value)
{
    if (CErrorList* error = setInterval(intervalForSeconds(realOf(value))))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CUpdateTimer::setInterval(int32_t milliseconds)
{
    // Zero and negative periods become 1 ms as well.
    if (milliseconds < 2)
        milliseconds = 1;
    if (milliseconds == mInterval)
        return nullptr;
    CWindowSharedData* sharedData = mSharedData.getChecked();
    // The order matters: the release still sees the old mInterval, the join below the new one.
    if (sharedData)
        sharedData->releaseUpdateTimerGroup(this);
    mInterval = milliseconds;
    if (sharedData) {
        if (CErrorList* error = sharedData->getUpdateTimerGroup(this))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    return nullptr;
}

CErrorList* CUpdateTimer::fireTick()
{
    // A copy: a listener may destroy this timer.
    const CString name = getFullName();
    if (CErrorList* error = runEventBridged("tick", false))
        return ZEK_PASS_ON_OBJECT(error, name);
    return nullptr;
}

CObject* CUpdateTimer::create()
{
    return new CUpdateTimer();
}

void CUpdateTimer::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    classInfo->setAttrHandler("fps", &attrHandler<CUpdateTimer, &CUpdateTimer::attrFps>);
    classInfo->setAttrHandler("interval", &attrHandler<CUpdateTimer, &CUpdateTimer::attrInterval>);
}

} // namespace zek
