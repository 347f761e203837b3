/*
 * Gives start-up the tags of the parameter controls, each with its create and register functions,
 * as one constant array that is read up to its null tag.
 */
#include "UI/Controls/ParamControlsClassTable.h"

#include "Core/CClassRegistry.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CParamGroupController.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CReadOutAlt.h"
#include "UI/Controls/CSimpleSlider.h"
#include "UI/Controls/CUIParamController.h"

namespace zek {

const CClassTableEntry* paramControlsClassTable()
{
    // Static, because the caller uses the array after the return. Each class here is registered
    // through its own name. New rows go above the null one, since a reader that stops there would
    // not see rows below it.
    static const CClassTableEntry table[] = {
        {"ui:ui-param-controller", &CUIParamController::create, &CUIParamController::registerClass},
        {"ui:param-group-controller", &CParamGroupController::create, &CParamGroupController::registerClass},
        {"ui:knob", &CKnob::create, &CKnob::registerClass},
        {"ui:knob-labels", &CKnobLabels::create, &CKnobLabels::registerClass},
        {"ui:simple-slider", &CSimpleSlider::create, &CSimpleSlider::registerClass},
        {"ui:multichange-display", &CMultiChangeDisplay::create, &CMultiChangeDisplay::registerClass},
        {"ui:readout", &CReadOut::create, &CReadOut::registerClass},
        {"ui:readout-alt", &CReadOutAlt::create, &CReadOutAlt::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
