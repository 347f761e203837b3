/*
 * Runs one periodic pass over the update timers that share an interval: a child system timer
 * raises an event on this group, and the handler calls fireTick on the members from the end of the
 * list to the front. A running pass keeps its state on the stack and is linked into mDelivery, so
 * that removals, destruction and nested passes set off by a tick handler can reach it.
 */
#include "UI/Window/CUpdateTimerGroup.h"

#include "Core/CClassInfo.h"
#include "Core/CVariantMap.h"
#include "UI/Window/CUpdateTimer.h"

namespace zek {

CUpdateTimerGroup::~CUpdateTimerGroup()
{
    for (CDelivery* delivery = mDelivery; delivery; delivery = delivery->outer)
        delivery->groupDestroyed = true;
}

CErrorList* CUpdateTimerGroup::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mInterval = getAttrInt("interval");
    const CString timerTag = getAttrString("timer-tag");
    CVariantMap arguments;
    // Milliseconds become seconds: 250 gives 0.25.
    arguments.get("interval")->value.setDouble(double(mInterval) * 0.001);
    CObject* systemTimer = nullptr;
    if (CErrorList* error = createChild(systemTimer, timerTag, "system-timer", false, &arguments, nullptr))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mSystemTimer.init(this, ".system-timer", CString(), nullptr, CString());
    mSystemTimer.listen("tick", "system-timer-tick");
    return nullptr;
}

CErrorList* CUpdateTimerGroup::addTimer(CUpdateTimer* timer)
{
    int index = 0;
    // The strict comparison stops at an equal order value: 0 joining 1000, 0, -1000 goes in at
    // index 1, so the older 0, nearer the end, ticks first.
    while (index < mTimers.count() && mTimers[index]->order() > timer->order())
        ++index;
    mTimers.insertAt(index, timer);
    return nullptr;
}

void CUpdateTimerGroup::removeTimer(CUpdateTimer* timer)
{
    const int index = mTimers.find(timer);
    if (index < 0)
        return;
    mTimers.removeAt(index);
    for (CDelivery* delivery = mDelivery; delivery; delivery = delivery->outer) {
        const int pending = delivery->timers.find(timer);
        if (pending >= 0)
            delivery->timers.removeAt(pending);
    }
}

CErrorList* CUpdateTimerGroup::onSystemTimerTick()
{
    if (mTimers.count() == 0)
        return nullptr;
    CDelivery delivery;
    delivery.timers = mTimers;
    delivery.outer = mDelivery;
    mDelivery = &delivery;
    CErrorList* error = nullptr;
    while (delivery.timers.count() > 0 && !error) {
        CUpdateTimer* timer = delivery.timers[delivery.timers.count() - 1];
        // Taken out before its tick, so the handler may remove this timer or another without
        // upsetting the loop.
        delivery.timers.removeAt(delivery.timers.count() - 1);
        error = timer->fireTick();
        // Tested before any member is read: the flag sits in the local record, which outlives the
        // group.
        if (delivery.groupDestroyed) {
            // Nothing of this group is left to touch; its error has nowhere to go.
            CErrorList::printAndRelease(error);
            return nullptr;
        }
    }
    mDelivery = delivery.outer;
    if (error)
        error = ZEK_PASS_ON_OBJECT(error, getFullName());
    // mDelivery is null again only after the outermost pass, so a nested pass cannot destroy the
    // group under its caller.
    if (mReleaseAfterDelivery && !mDelivery) {
        CErrorList::printAndRelease(error);
        CObject::destroy(this);
        return nullptr;
    }
    return error;
}

CObject* CUpdateTimerGroup::create()
{
    return new CUpdateTimerGroup();
}

void CUpdateTimerGroup::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    classInfo->setEventHandler("system-timer-tick",
                               &eventHandler<CUpdateTimerGroup, &CUpdateTimerGroup::onSystemTimerTick>);
}

} // namespace zek
