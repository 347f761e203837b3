#include "UI/Controls/ParamControlsClassTable.h"

#include "Core/CClassRegistry.h"
#include "UI/Controls/CUIParamController.h"

namespace zek {

const CClassTableEntry* paramControlsClassTable()
{
    static const CClassTableEntry table[] = {
        {"ui:ui-param-controller", &CUIParamController::create, &CUIParamController::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
