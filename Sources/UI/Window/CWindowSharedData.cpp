#include "UI/Window/CWindowSharedData.h"

namespace zek {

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
