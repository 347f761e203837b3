#include "UI/Window/CUpdateTimer.h"

namespace zek {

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
    if (CWindowSharedData* sharedData = mSharedData.resolve())
        sharedData->releaseUpdateTimerGroup(this);
    CObject::uninit();
}

CErrorList* CUpdateTimer::setInterval(int32_t milliseconds)
{
    if (milliseconds < 2)
        milliseconds = 1;
    if (milliseconds == mInterval)
        return nullptr;
    CWindowSharedData* sharedData = mSharedData.getChecked();
    if (sharedData)
        sharedData->releaseUpdateTimerGroup(this);
    mInterval = milliseconds;
    if (sharedData) {
        if (CErrorList* error = sharedData->getUpdateTimerGroup(this))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    return nullptr;
}

CObject* CUpdateTimer::create()
{
    return new CUpdateTimer();
}

} // namespace zek
