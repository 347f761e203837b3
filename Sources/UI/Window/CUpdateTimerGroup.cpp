#include "UI/Window/CUpdateTimerGroup.h"

#include "UI/Window/CUpdateTimer.h"

namespace zek {

CErrorList* CUpdateTimerGroup::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mInterval = getAttrInt("interval");
    return nullptr;
}

CErrorList* CUpdateTimerGroup::addTimer(CUpdateTimer* timer)
{
    int index = 0;
    while (index < mTimers.count() && mTimers[index]->order() > timer->order())
        ++index;
    mTimers.insertAt(index, timer);
    return nullptr;
}

void CUpdateTimerGroup::removeTimer(CUpdateTimer* timer)
{
    const int index = mTimers.find(timer);
    if (index >= 0)
        mTimers.removeAt(index);
}

CObject* CUpdateTimerGroup::create()
{
    return new CUpdateTimerGroup();
}

} // namespace zek
