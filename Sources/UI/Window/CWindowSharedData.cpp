#include "UI/Window/CWindowSharedData.h"

#include "Core/CStaticInit.h"
#include "Platform/Clock.h"

namespace zek {

void CWindowSharedData::updateTime()
{
    frameTime = double(platform::rawMonotonicNanoseconds() - processStartTime()) * 1e-9;
}

void CWindowSharedData::prepareLayers(int32_t)
{
}

CObject* CWindowSharedData::findWindowAt(CObject*, bool, bool)
{
    return nullptr;
}

CErrorList* CWindowSharedData::updateTopView(CObject*)
{
    return nullptr;
}

CObject* CWindowSharedData::create()
{
    return new CWindowSharedData();
}

} // namespace zek
