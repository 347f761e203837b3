#include "UI/Parameters/UIParamClassTable.h"

#include "Core/CClassRegistry.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CUIParam.h"

namespace zek {

const CClassTableEntry* uiParamClassTable()
{
    static const CClassTableEntry table[] = {
        {"ui:param-bridge", &CParamBridge::create, &CParamBridge::registerClass},
        {"ui:ui-param", &CUIParam::create, &CUIParam::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
