/*
 * Turns the markup attributes of the settings object into plain fields. registerClass binds each
 * attribute name to a setter, and the setter converts the variant and overwrites its field, going
 * through storeCurve for the precision factors and storeFlag for the switches. Every setter
 * returns null, so a value that does not convert is not reported as an error. No setter signals a
 * change: readers see a new value when they next read the field.
 */
#include "UI/Window/CGlobalSettings.h"

#include <cmath>

namespace zek {

namespace {

// The factor exp(lnBase + v x lnRange) of a precision setting; v counts as 0 when it is
// no number.
CErrorList* storeCurve(double& field, double lnBase, double lnRange, CVariant& value)
{
    double v = 0.0;
    if (!value.readDouble(v))
        v = 0.0;
    // With the drag constants and v = 0.5 this is exp(-2.996 - 1.956), about 0.0071, the geometric
    // middle of 0.05 and 0.001.
    field = std::exp(lnBase + v * lnRange);
    return nullptr;
}

CErrorList* storeFlag(bool& field, CVariant& value)
{
    bool v = false;
    // readBool has to run first because it fills v. A failed read stores false even where the
    // field's default is true, as with showKnobLabels.
    field = value.readBool(v) && v;
    return nullptr;
}

} // namespace

CErrorList* CGlobalSettings::setDragPrecision(CVariant& value)
{
    return storeCurve(dragFactor, kLnDragBase, kLnDragRange, value);
}

CErrorList* CGlobalSettings::setFramesPerSecond(CVariant& value)
{
    int32_t v = 0;
    framesPerSecond = value.readInt(v) ? v : 0;
    return nullptr;
}

CErrorList* CGlobalSettings::setCurveDragAddsPoints(CVariant& value) { return storeFlag(isCurveDragAddsPoints, value); }
CErrorList* CGlobalSettings::setMouseWheelOnLists(CVariant& value) { return storeFlag(isMouseWheelOnLists, value); }

CErrorList* CGlobalSettings::setMouseWheelPrecision(CVariant& value)
{
    return storeCurve(mouseWheelFactor, kLnWheelBase, kLnWheelRange, value);
}

CErrorList* CGlobalSettings::setRadialKnobMode(CVariant& value) { return storeFlag(radialKnobMode, value); }

CErrorList* CGlobalSettings::setShiftKeyPrecision(CVariant& value)
{
    // The curve's reciprocal: 1 / (1.5 x (20/3)^v).
    CErrorList* error = storeCurve(shiftKeyFactor, kLnShiftBase, kLnShiftRange, value);
    // Has to follow storeCurve, since it inverts the field in place: v = 0.5 leaves about 3.873
    // there, which becomes about 0.258.
    shiftKeyFactor = 1.0 / shiftKeyFactor;
    return error;
}

CErrorList* CGlobalSettings::setShowKnobLabels(CVariant& value) { return storeFlag(showKnobLabels, value); }
CErrorList* CGlobalSettings::setShowPresetSelector(CVariant& value) { return storeFlag(showPresetSelector, value); }
CErrorList* CGlobalSettings::setShowVirtualKeyboard(CVariant& value) { return storeFlag(showVirtualKeyboard, value); }
CErrorList* CGlobalSettings::setTabletMode(CVariant& value) { return storeFlag(tabletMode, value); }

CObject* CGlobalSettings::create()
{
    // Until their attributes are set the three factors are 0.0, which differs from the curves at v
    // = 0 (0.05, 0.2 and 2/3).
    return new CGlobalSettings();
}

void CGlobalSettings::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    using S = CGlobalSettings;
    classInfo->setAttrHandler("drag-precision", &attrHandler<S, &S::setDragPrecision>);
    classInfo->setAttrHandler("frames-per-second", &attrHandler<S, &S::setFramesPerSecond>);
    classInfo->setAttrHandler("is-curve-drag-adds-points", &attrHandler<S, &S::setCurveDragAddsPoints>);
    classInfo->setAttrHandler("is-mouse-wheel-on-lists", &attrHandler<S, &S::setMouseWheelOnLists>);
    classInfo->setAttrHandler("mouse-wheel-precision", &attrHandler<S, &S::setMouseWheelPrecision>);
    classInfo->setAttrHandler("radial-knob-mode", &attrHandler<S, &S::setRadialKnobMode>);
    classInfo->setAttrHandler("shift-key-precision", &attrHandler<S, &S::setShiftKeyPrecision>);
    classInfo->setAttrHandler("show-knob-labels", &attrHandler<S, &S::setShowKnobLabels>);
    classInfo->setAttrHandler("show-preset-selector", &attrHandler<S, &S::setShowPresetSelector>);
    classInfo->setAttrHandler("show-virtual-keyboard", &attrHandler<S, &S::setShowVirtualKeyboard>);
    classInfo->setAttrHandler("tablet-mode", &attrHandler<S, &S::setTabletMode>);
}

} // namespace zek
