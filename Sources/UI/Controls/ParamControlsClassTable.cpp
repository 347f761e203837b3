#include "UI/Controls/ParamControlsClassTable.h"

#include "Core/CClassRegistry.h"
#include "UI/Controls/CParamGroupController.h"
#include "UI/Controls/CUIParamController.h"

namespace zek {

const CClassTableEntry* paramControlsClassTable()
{
    static const CClassTableEntry table[] = {
        {"ui:ui-param-controller", &CUIParamController::create, &CUIParamController::registerClass},
        {"ui:param-group-controller", &CParamGroupController::create, &CParamGroupController::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
