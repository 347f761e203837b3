#include "UI/Window/CGlobalSettings.h"

#include <cmath>

namespace zek {

namespace {

double readNumber(CVariant& value)
{
    double v = 0.0;
    return value.readDouble(v) ? v : 0.0;
}

bool readFlag(CVariant& value)
{
    bool v = false;
    return value.readBool(v) && v;
}

} // namespace

CErrorList* CGlobalSettings::setDragPrecision(CVariant& value)
{
    dragFactor = std::exp(kLnDragBase + readNumber(value) * kLnDragRange);
    return nullptr;
}

CErrorList* CGlobalSettings::setFramesPerSecond(CVariant& value)
{
    int32_t v = 0;
    framesPerSecond = value.readInt(v) ? v : 0;
    return nullptr;
}

CErrorList* CGlobalSettings::setCurveDragAddsPoints(CVariant& value)
{
    isCurveDragAddsPoints = readFlag(value);
    return nullptr;
}

CErrorList* CGlobalSettings::setMouseWheelOnLists(CVariant& value)
{
    isMouseWheelOnLists = readFlag(value);
    return nullptr;
}

CErrorList* CGlobalSettings::setMouseWheelPrecision(CVariant& value)
{
    mouseWheelFactor = std::exp(kLnWheelBase + readNumber(value) * kLnWheelRange);
    return nullptr;
}

CErrorList* CGlobalSettings::setRadialKnobMode(CVariant& value)
{
    radialKnobMode = readFlag(value);
    return nullptr;
}

CErrorList* CGlobalSettings::setShiftKeyPrecision(CVariant& value)
{
    shiftKeyFactor = 1.0 / std::exp(kLnShiftBase + readNumber(value) * kLnShiftRange);
    return nullptr;
}

CErrorList* CGlobalSettings::setShowKnobLabels(CVariant& value)
{
    showKnobLabels = readFlag(value);
    return nullptr;
}

CErrorList* CGlobalSettings::setShowPresetSelector(CVariant& value)
{
    showPresetSelector = readFlag(value);
    return nullptr;
}

CErrorList* CGlobalSettings::setShowVirtualKeyboard(CVariant& value)
{
    showVirtualKeyboard = readFlag(value);
    return nullptr;
}

CErrorList* CGlobalSettings::setTabletMode(CVariant& value)
{
    tabletMode = readFlag(value);
    return nullptr;
}

CObject* CGlobalSettings::create()
{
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
