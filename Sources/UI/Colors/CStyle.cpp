/*
 * Turns the switches ui-shadows, ui-spotlight and ui-textures and three palette colours into the
 * attributes that set the interface's look. The attribute handlers and the palette event lead to
 * the same update, which works everything out anew from the current values, so it does not matter
 * which input changed. The references that update resolves are set up in init, which therefore has
 * to run first.
 */
#include "UI/Colors/CStyle.h"

#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "Core/CStringArray.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Parameters/FramedHandlers.h"
#include "UI/Views/CView.h"
#include "UI/Window/CWindowSharedData.h"

namespace zek {

namespace {

// A named array because it is passed as a template argument, which a string literal cannot be.
constexpr char kStyleSource[] = "UI/CStyle";

} // namespace

CObject* CStyle::create()
{
    return new CStyle();
}

void CStyle::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    classInfo->setAttrHandler("ui-flat-panels", &framedAttrHandler<CStyle, kStyleSource, &CStyle::attrUiFlatPanels>);
    classInfo->setAttrHandler("ui-shadows", &framedAttrHandler<CStyle, kStyleSource, &CStyle::attrUiShadows>);
    classInfo->setAttrHandler("ui-spotlight", &framedAttrHandler<CStyle, kStyleSource, &CStyle::attrUiSpotlight>);
    classInfo->setAttrHandler("ui-textures", &framedAttrHandler<CStyle, kStyleSource, &CStyle::attrUiTextures>);
    classInfo->setEventHandlerWithArgs("palette-updated",
                                       &framedEventHandler<CStyle, kStyleSource, &CStyle::onPaletteUpdated>);
}

CErrorList* CStyle::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mPalette.init(this, CString("ui.palette"), CString(), this, CString());
    mPalette.setRequired(true);
    // Maps the palette's event to the one registerClass has a handler for; the two spellings of
    // "palette-updated" must stay equal.
    mPalette.listen(CString(CDynamicPalette::kDynamicPaletteUpdated), CString("palette-updated"));
    // Unlike the palette, the colours are not marked required, so update has to cope with null.
    mFlatPanelsColor.init(this, CString("ui.palette.FlatPanels"), CString(), this, CString());
    mLargerPanelBorderColor.init(this, CString("ui.palette.LargerPanelBorder"), CString(), this, CString());
    mMeterInnerBorderColor.init(this, CString("ui.palette.MeterInnerBorder"), CString(), this, CString());
    mWindowSharedData.init(this, CString("ui.window-shared-data"), CString(), this, CString());
    mWindowSharedData.setRequired(true);
    return nullptr;
}

CErrorList* CStyle::attrUiFlatPanels(CVariant&)
{
    return update();
}

CErrorList* CStyle::attrUiShadows(CVariant&)
{
    return update();
}

CErrorList* CStyle::attrUiSpotlight(CVariant&)
{
    return update();
}

CErrorList* CStyle::attrUiTextures(CVariant&)
{
    return update();
}

CErrorList* CStyle::onPaletteUpdated(CVariantMap&)
{
    return update();
}

CErrorList* CStyle::update()
{
    CDynamicColor* flatColor = mFlatPanelsColor.resolve();
    CDynamicColor* largerColor = mLargerPanelBorderColor.resolve();
    CDynamicColor* meterColor = mMeterInnerBorderColor.resolve();
    // A missing colour counts as flat here but as not raised in the two lines below.
    const bool flat = !flatColor || flatColor->isBrightnessRaised;
    const bool larger = largerColor && largerColor->isBrightnessRaised;
    const bool meter = meterColor && meterColor->isBrightnessRaised;
    const bool shadows = getAttrBool("ui-shadows");
    const bool spotlight = getAttrBool("ui-spotlight");
    const bool textures = getAttrBool("ui-textures");

    struct Text
    {
        const char* name;
        const char* value;
    };
    const Text texts[] = {
        {"title-frame-spread", larger ? "0.25" : "1"},
        {"title-frame-caption-border", larger ? "B4" : "B5.5"},
        {"title-frame-spread-overlays", larger ? "-1.75" : "-1"},
        {"meter-inner-border", meter ? "1" : "0"},
        {"meter-inner-border-spread", meter ? "3" : "2"},
        {"meter-inner-border-spread2", meter ? "5" : "4"},
    };
    // registerClass ties none of the attributes written in this method to a handler, so writing
    // them does not lead back into update. The first error ends the method: what was set stays set
    // and the windows are not redrawn.
    for (const Text& text : texts)
        if (CErrorList* error = setAttribute(CString(text.name), CString(text.value), true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    // The sense is turned round: the switch says shown, the attribute says hidden, so spotlight on
    // gives 0.
    if (CErrorList* error = setAttrChecked(CString("is-global-light-hidden"), int32_t(spotlight ? 0 : 1), true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = setAttrChecked(CString("is-shadow-hidden"), int32_t(shadows ? 0 : 1), true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    struct Real
    {
        const char* name;
        double value;
    };
    // Flat panels remove the gradient whatever spotlight says. For overlay-texture-opacity,
    // textures on gives 0.75 when flat and 1.0 otherwise; textures off gives 0.0 when flat and
    // 0.33 otherwise.
    const Real reals[] = {
        {"overlay-gradient-opacity", flat ? 0.0 : (spotlight ? 0.66 : 1.0)},
        {"scroller-shadow-opacity", shadows ? 0.33 : 0.0},
        {"overlay-texture-opacity", textures ? (flat ? 0.75 : 1.0) : (flat ? 0.0 : 0.33)},
        {"overlay-texture-opacity-bg", textures ? 1.0 : 0.0},
    };
    for (const Real& real : reals)
        if (CErrorList* error = setAttrChecked(CString(real.name), real.value, true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    // RealisticPanel needs both textures and flat off, while the gradient name depends on textures
    // alone.
    const Text names[] = {
        {"panel-color", textures || flat ? "Panel" : "RealisticPanel"},
        {"panel-gradient-color", textures ? "PanelGradient" : "RealisticPanelGradient"},
    };
    for (const Text& text : names)
        if (CErrorList* error = setAttribute(CString(text.name), CString(text.value), true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());

    if (CWindowSharedData* shared = mWindowSharedData.getChecked())
        redrawWindows(shared->registeredWindows());
    return nullptr;
}

void CStyle::redrawWindows(const CStringArray& windowNames)
{
    for (int32_t i = 0; i < windowNames.count(); ++i) {
        CObject* window = findObject(windowNames[i]);
        // The view to redraw is the window object's owner. Names that find no object, or one whose
        // owner is not a view, are skipped.
        if (auto* root = window ? dynamic_cast<CView*>(window->owner()) : nullptr)
            root->invalidateArea();
    }
}

} // namespace zek
