/*
 * Turns the attributes of one named colour into settings for its colour data and tells the palette
 * when the colours have changed. init reads the markup, gets the colour data from the palette and
 * registers the two names; after that the attribute handlers lead to updateColorData, once isReady
 * is set from outside. uninit takes the names back. A copy follows the same path but has no colour
 * data, and its names lead to its owner.
 */
#include "UI/Colors/CDynamicColor.h"

#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "Core/CStringArray.h"
#include "UI/Colors/CDynamicColorData.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Colors/ColorMath.h"
#include "UI/Parameters/FramedHandlers.h"

namespace zek {

namespace {

constexpr char kDynamicColorSource[] = "UI/CDynamicColor";

CString hoverNameOf(const CString& name)
{
    CStringArray parts;
    name.split(parts, '_', true, true);
    // A name in one part, such as Text, becomes Text_Hover; Panel_Dark has two parts and becomes
    // Panel_DarkHover.
    return name + (parts.count() == 1 ? "_Hover" : "Hover");
}

} // namespace

CObject* CDynamicColor::create()
{
    return new CDynamicColor();
}

void CDynamicColor::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    // These six attributes share one handler; hover-brightness has its own, which also asks
    // whether the colour is hoverable.
    for (const char* attribute : {"brightness", "contrast", "opacity", "tone", "tone2", "tone3"})
        classInfo->setAttrHandler(attribute,
                                  &framedAttrHandler<CDynamicColor, kDynamicColorSource, &CDynamicColor::onColorAttrChanged>);
    classInfo->setAttrHandler("hover-brightness",
                              &framedAttrHandler<CDynamicColor, kDynamicColorSource, &CDynamicColor::onHoverBrightnessChanged>);
}

CErrorList* CDynamicColor::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = findObjectByAttr(palette, "palette", true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    copyDefaultFrom = getAttrString("copy-default-from");
    isReady = false;
    isCopyParentColor = getAttrBool("is-copy-parent-color");
    // Null when the owner is of another class. That is an error only for a copy, the one case that
    // uses parent below.
    CDynamicColor* parent = dynamic_cast<CDynamicColor*>(owner());
    if (isCopyParentColor && !parent)
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CDynamicColor_init_NoParentColor Parent dynamic color not found.");

    // These six fields keep the values found at init. updateColorData reads the attributes afresh
    // and leaves the fields alone, so the defaults survive later changes.
    brightness = getAttrDouble("brightness");
    contrast = getAttrDouble("contrast");
    opacity = getAttrDouble("opacity");
    tone = parseTone(getAttrString("tone"));
    tone2 = parseTone(getAttrString("tone2"));
    tone3 = parseTone(getAttrString("tone3"));

    isBrightnessEditable = isContrastEditable = isBrightnessSwitch = isOpacityEditable = isToneEditable = false;
    const CString& features = getAttrString("editable-features");
    // The sign holds for every letter up to the next sign, and the last mention of a letter wins.
    // For example, "bc-b+t" sets b and c, clears b, then sets t, which leaves c and t on.
    bool sign = true;
    for (int32_t i = 0; i < features.length(); ++i) {
        switch (features.charAt(i)) {
        case '+': sign = true; break;
        case '-': sign = false; break;
        case 'b': isBrightnessEditable = sign; break;
        case 'c': isContrastEditable = sign; break;
        case 'e': isBrightnessSwitch = sign; break;
        case 'o': isOpacityEditable = sign; break;
        case 't': isToneEditable = sign; break;
        default:
            return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CDynamicColor_init_BadEditableFeatures Invalid "
                                                   "characters in editable-features attribute.");
        }
    }
    editableBrightnessMin = getAttrDouble("editable-brightness-min");
    editableBrightnessMax = getAttrDouble("editable-brightness-max");

    name = getName();
    hoverName = hoverNameOf(name);
    // A copy skips this block, so its gradient-size is not checked and its colorData stays null.
    if (!isCopyParentColor) {
        const int32_t gradientSize = getAttrInt("gradient-size");
        if (gradientSize < 1)
            return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CDynamicColor_init_BadGradientSize Gradient size not defined.");
        colorData = palette->getColorData(name, gradientSize, getAttrBool("is-hoverable"));
    }
    // For a copy, the owner is registered under the copy's names, so a lookup by those names gives
    // the owner. This comes after the last error return, so the first init, if it fails, leaves
    // registeredColor null and uninit has nothing to take back.
    registeredColor = isCopyParentColor ? parent : this;
    palette->registerColor(registeredColor, name, hoverName);
    return nullptr;
}

void CDynamicColor::uninit()
{
    // A colour that goes on its own must not stay findable by its names. The palette is
    // looked up again: it is still there when it takes its own colours down with it.
    if (palette && registeredColor && findObject(getAttrString("palette")) == palette)
        palette->unregisterColor(registeredColor, name, hoverName);
    // Cleared so that another uninit does not unregister the names again.
    registeredColor = nullptr;
    CObject::uninit();
}

CErrorList* CDynamicColor::onColorAttrChanged(CVariant&)
{
    // init clears isReady, so a change that arrives before the palette sets it returns here
    // without computing.
    if (!isReady)
        return nullptr;
    if (CErrorList* error = updateColorData())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CDynamicColor::onHoverBrightnessChanged(CVariant&)
{
    if (!isReady || !getAttrBool("is-hoverable"))
        return nullptr;
    if (CErrorList* error = updateColorData())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CDynamicColor::updateColorData()
{
    const double currentBrightness = getAttrDouble("brightness");
    // Recorded before the return below, because a copy needs this flag too although it computes no
    // colours.
    isBrightnessRaised = currentBrightness > 0.0;
    if (isCopyParentColor || !colorData)
        return nullptr;
    CDynamicColorData::CSettings settings;
    settings.tone = parseTone(getAttrString("tone"));
    settings.tone2 = parseTone(getAttrString("tone2"));
    settings.tone3 = parseTone(getAttrString("tone3"));
    settings.brightness = currentBrightness;
    settings.contrast = getAttrDouble("contrast");
    settings.opacity = getAttrDouble("opacity");
    settings.hoverBrightness = getAttrDouble("hover-brightness");
    // False means that the settings match the stored ones, so the colours are unchanged and the
    // palette is not told.
    if (!colorData->setSettings(settings))
        return nullptr;
    if (CErrorList* error = palette->onColorChanged())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

} // namespace zek
