/*
 * Pairs each markup class name with the function that makes an object of the class and the one
 * that registers its handlers.
 */
#include "UI/Parameters/UIParamClassTable.h"

#include "Core/CClassRegistry.h"
#include "UI/Parameters/CControlArray.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CParamGroupSelector.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Parameters/CValueListAudio.h"
#include "UI/Parameters/CVizExchange.h"

namespace zek {

const CClassTableEntry* uiParamClassTable()
{
    // Static, so the returned pointer stays valid after the call. No count is returned with it: a
    // reader has to stop at the null entry, and a new class must go above that.
    static const CClassTableEntry table[] = {
        {"ui:param-bridge", &CParamBridge::create, &CParamBridge::registerClass},
        {"ui:ui-param", &CUIParam::create, &CUIParam::registerClass},
        {"ui:value-list-manual", &CValueList::create, &CValueList::registerClass},
        {"ui:value-list", &CValueListAudio::create, &CValueListAudio::registerClass},
        {"ui:param-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::registerClass},
        {"ui:viz-exchange", &CVizExchange::create, &CVizExchange::registerClass},
        {"ui:control-array", &CControlArray::create, &CControlArray::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
