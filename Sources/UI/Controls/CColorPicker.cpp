/*
 * Edits one palette colour at a time through a saturation and value square, a hue strip, a text
 * field, sliders and a checkbox. Choosing a list row runs loadSelectedColor, which binds
 * mColorTarget and fills the controls from the colour. In the other direction, mouse and control
 * events raise change flags, and onUpdateTimer writes the flagged values into the colour at the
 * next tick; only typed text is written at once. mIsWritingTone keeps the tick's own write from
 * moving the markers. initChilds has to bind the targets before anything uses them.
 */
#include "UI/Controls/CColorPicker.h"

#include "Core/CConsole.h"
#include "Core/CStringArray.h"
#include "Core/Rounding.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/ColorMath.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CPicture.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace zek {

namespace {

// The square and the strip are this many layout units high (the square as wide); the
// square's marker has its hot spot this far in from its top-left corner.
constexpr double kPickerSpan = 256.0;
constexpr double kGradMarkerHotSpot = 15.0;

const CString kValueAttr("shared-attribute-value");

// NaN passes through, since both comparisons are false; loadSelectedColor therefore rules out an
// empty range before it divides.
double clampUnit(double x)
{
    return x < 0.0 ? 0.0 : x > 1.0 ? 1.0 : x;
}

// "is-active", "checked" and "is-hidden" are written as these words, while "opacity" and
// "is-disabled" are written as numbers.
CVariant boolText(bool value)
{
    CVariant out;
    out.setFromCString(value ? "true" : "false");
    return out;
}

// Sets a view's attribute to 1 or 0 (a number), with notification.
CErrorList* setOnOff(CObject* object, const char* name, bool on)
{
    return object->setAttrChecked(CString(name), on ? 1 : 0, true);
}

} // namespace

CColorPicker::CColorPicker() = default;

CColorPicker::~CColorPicker() = default;

CObject* CColorPicker::create()
{
    return new CColorPicker();
}

void CColorPicker::registerClass(CClassInfo* classInfo)
{
    CView::registerClass(classInfo);
    // These names are the second arguments of the listen calls in initChilds; a name changed in
    // one place only cuts the control off from its handler.
    classInfo->setEventHandler("brightness-update", &forwardEvent<&CColorPicker::onBrightnessUpdate>);
    classInfo->setEventHandler("color-index-update", &forwardEvent<&CColorPicker::onColorIndexUpdate>);
    classInfo->setEventHandler("color-readout-changed", &forwardEvent<&CColorPicker::onColorReadoutChanged>);
    classInfo->setEventHandler("contrast-update", &forwardEvent<&CColorPicker::onContrastUpdate>);
    classInfo->setEventHandler("enabled-update", &forwardEvent<&CColorPicker::onEnabledUpdate>);
    classInfo->setEventHandler("opacity-update", &forwardEvent<&CColorPicker::onOpacityUpdate>);
    classInfo->setEventHandler("palette-updated-from-param", &forwardEvent<&CColorPicker::onPaletteUpdatedFromParam>);
    classInfo->setEventHandler("update-timer", &forwardEvent<&CColorPicker::onUpdateTimer>);
}

CErrorList* CColorPicker::init()
{
    if (CErrorList* error = CView::init())
        return ZEK_PASS_ON(error);
    // No drag is running, but every value counts as changed, so the first tick handles all that
    // loadSelectedColor has not lowered by then.
    mIsWritingTone = false;
    mIsDraggingGrad = false;
    mIsDraggingSpec = false;
    mIsBrightnessChanged = true;
    mIsContrastChanged = true;
    mIsEnabledChanged = true;
    mIsOpacityChanged = true;
    mIsToneChanged = true;
    return nullptr;
}

CErrorList* CColorPicker::initChilds()
{
    if (CErrorList* error = CView::initChilds())
        return ZEK_PASS_ON(error);
    // Each target takes its path from an attribute of this view. Being required does not guarantee
    // an object, so the callers of getChecked still test for null.
    const auto bind = [this](CTargetBase& target, const char* attribute) {
        target.init(this, CString(), CString(), this, CString(attribute));
        target.setRequired(true);
    };
    bind(mColorFill, "color-fill");
    bind(mColorList, "color-list");
    bind(mColorListObject, "color-list-object");
    bind(mColorReadout, "color-readout");
    bind(mGrad, "grad");
    bind(mGradSelector, "grad-selector");
    bind(mSpec, "spec");
    bind(mSpecSelector, "spec-selector");
    bind(mUpdateTimer, "update-timer");
    bind(mBrightnessParam, "brightness-param");
    bind(mContrastParam, "contrast-param");
    bind(mEnabledCheckbox, "enabled-checkbox");
    bind(mOpacityParam, "opacity-param");
    bind(mEditGroupBrightness, "edit-group-brightness");
    bind(mEditGroupContrast, "edit-group-contrast");
    bind(mEditGroupEnabled, "edit-group-enabled");
    bind(mEditGroupOpacity, "edit-group-opacity");
    bind(mEditGroupTone, "edit-group-tone");

    // Needs the targets bound above, since both setters look up their markers. The origin means
    // saturation 0, value 1 and hue 1.
    setGradPosition(CPointD{0.0, 0.0});
    setSpecPosition(CPointD{0.0, 0.0});

    mColorListObject.listen(CString("selected-paragraph-changed"), CString("color-index-update"));
    mBrightnessParam.listen(CString(CUIParam::kValueChanged), CString("brightness-update"));
    mColorReadout.listen(CString("text-changed"), CString("color-readout-changed"));
    mContrastParam.listen(CString(CUIParam::kValueChanged), CString("contrast-update"));
    mEnabledCheckbox.listen(CString(CButton::kStateChanged), CString("enabled-update"));
    mOpacityParam.listen(CString(CUIParam::kValueChanged), CString("opacity-update"));
    mUpdateTimer.listen(CString("tick"), CString("update-timer"));

    // Run once by hand so that the controls match the row selected at the start, or show disabled
    // when there is none.
    if (CErrorList* error = runEvent(CString("color-index-update")))
        return ZEK_PASS_ON(error);
    // The palette raises and this view receives under the same name, which leads to another
    // loadSelectedColor.
    listenObject(CString("ui.palette"), CString("palette-updated-from-param"), CString("palette-updated-from-param"));
    return nullptr;
}

// ---- the edited colour ------------------------------------------------------------------------

CString CColorPicker::readoutText(CTextView& readout)
{
    // What the field shows: typing changes its text, not its "title", which holds the
    // text the picker last put there.
    const CTextWrapper* wrapper = readout.wrapper();
    if (!wrapper || wrapper->paragraphCount() < 1)
        return readout.getAttrString("title");
    // Only the first paragraph counts; further lines in the field are ignored.
    return wrapper->paragraph(0).displayText;
}

CDynamicColor* CColorPicker::editedColor()
{
    // Before the first row is loaded the target has no path, so it is not resolved at all.
    return mIsColorBound ? mColorTarget.resolve() : nullptr;
}

// Takes the feature as a pointer to member and answers false without a colour, so callers need no
// null test of their own.
bool CColorPicker::hasFeature(bool CDynamicColor::*feature)
{
    CDynamicColor* color = editedColor();
    return color && color->*feature;
}

// For the timer: a missing colour leaves a console line and gives null, which onUpdateTimer takes
// as a quiet end of the tick.
CDynamicColor* CColorPicker::tickColor()
{
    if (CDynamicColor* color = editedColor())
        return color;
    const CString fullName = getFullName();
    if (fullName.isEmpty()) {
        CConsole::printLine("target null", true);
    } else {
        char line[CErrorList::kPrintBufferSize];
        // The view's full name follows the message, and snprintf cuts a long one to fit the
        // buffer.
        std::snprintf(line, sizeof line, "%s // %s", "target null", fullName.toNarrow().c_str());
        CConsole::printLine(line, true);
    }
    return nullptr;
}

// Works in a fixed order: find the row's colour, bind it, fetch every control, write the values,
// show or hide the rows, place the markers, lower the flags. The later steps depend on the earlier
// ones.
CErrorList* CColorPicker::loadSelectedColor()
{
    CTextView* listView = mColorListObject.getChecked();
    CValueList* list = mColorList.getChecked();
    if (!listView || !list)
        return nullptr;
    const int32_t index = listView->wrapper()->selectedParagraph();
    const CStringArray& items = list->values();
    // An index outside the list, such as no selection, gives an empty item, which then fails the
    // test for two parts.
    const CString item = index >= 0 && index < items.count() ? items[index] : CString();
    CStringArray parts;
    item.split(parts, ';', false, true);
    // Until a colour is picked the controls have nothing to edit: they show disabled.
    if (parts.count() != 2)
        return enableControls(false);

    // The second part of the item names the colour: "Text;Grid" leads to "ui.palette.Grid". The
    // first part is not used here.
    CString path("ui.palette.");
    path.append(parts[1]);
    // Bound again for each selection, and before any control is written, because change events
    // from those writes are handled against editedColor.
    mColorTarget.init(this, path, CString(), this, CString());
    mIsColorBound = true;
    CDynamicColor* color = mColorTarget.getChecked();
    CTextView* readout = mColorReadout.getChecked();
    CUIParam* brightness = mBrightnessParam.getChecked();
    CButton* checkbox = mEnabledCheckbox.getChecked();
    CUIParam* contrast = mContrastParam.getChecked();
    CUIParam* opacity = mOpacityParam.getChecked();
    CPicture* grad = mGrad.getChecked();
    CPicture* spec = mSpec.getChecked();
    CPicture* gradSelector = mGradSelector.getChecked();
    CPicture* specSelector = mSpecSelector.getChecked();
    CView* groupBrightness = mEditGroupBrightness.getChecked();
    CView* groupContrast = mEditGroupContrast.getChecked();
    CView* groupEnabled = mEditGroupEnabled.getChecked();
    CView* groupOpacity = mEditGroupOpacity.getChecked();
    CView* groupTone = mEditGroupTone.getChecked();
    // All controls are fetched before the first write, so a missing one ends the load with none of
    // them half filled. The colour is left out of this test because its absence still has to
    // disable the controls below.
    if (!readout || !brightness || !checkbox || !contrast || !opacity || !grad || !spec || !gradSelector ||
        !specSelector || !groupBrightness || !groupContrast || !groupEnabled || !groupOpacity || !groupTone)
        return nullptr;
    if (CErrorList* error = enableControls(color != nullptr))
        return ZEK_PASS_ON(error);
    if (!color)
        return nullptr;

    // The field must hold the new tone before updateSelectorsFromTone runs, since the markers are
    // placed from this text and not from the colour.
    if (CErrorList* error = readout->setAttribute(CString("title"), color->getAttrString("tone"), true))
        return ZEK_PASS_ON(error);
    // Colours without feature b have an empty editable range: the slider goes to 0
    // instead of taking the NaN of 0 / 0.
    const double range = color->editableBrightnessMax - color->editableBrightnessMin;
    // The negated form catches two cases: a range of 0 compares 0 < 0, and a NaN range compares
    // false as well, so both count as empty.
    const bool emptyRange = !(std::abs(range) * kColorEps < std::abs(range));
    // With ends 20 and 120, a brightness of 70 puts the slider at 0.5; one outside the ends is
    // held at 0 or 1.
    const double position =
        emptyRange ? 0.0 : clampUnit((color->getAttrDouble("brightness") - color->editableBrightnessMin) / range);
    if (CErrorList* error = brightness->setAttrChecked(kValueAttr, position, true))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = checkbox->setAttribute(CString("is-active"), boolText(color->isBrightnessRaised), true))
        return ZEK_PASS_ON(error);
    // The object that owns the checkbox button has its own "checked" attribute, which has to agree
    // with "is-active".
    if (CObject* box = checkbox->owner())
        if (CErrorList* error = box->setAttribute(CString("checked"), boolText(color->isBrightnessRaised), true))
            return ZEK_PASS_ON(error);
    // Mirrors writeContrast: a contrast of 0.3 shows as 0.7, and the slider writes 0.3 back.
    if (CErrorList* error = contrast->setAttrChecked(kValueAttr, 1.0 - color->getAttrDouble("contrast"), true))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = opacity->setAttrChecked(kValueAttr, color->getAttrDouble("opacity"), true))
        return ZEK_PASS_ON(error);

    const bool tone = color->isToneEditable;
    const bool brightnessSwitch = color->isBrightnessSwitch;
    struct OnOff
    {
        CObject* object;
        const char* name;
        bool on;
    };
    // The first two entries must stay the square and the strip: the loops below split the array at
    // index 2 to set the markers in between.
    const OnOff steps[] = {
        {grad, "opacity", tone},
        {spec, "opacity", tone},
        {groupBrightness, "opacity", color->isBrightnessEditable},
        {groupContrast, "opacity", color->isContrastEditable},
        {groupEnabled, "opacity", color->isBrightnessEditable},
        {groupOpacity, "opacity", color->isOpacityEditable},
        {groupTone, "opacity", tone},
    };
    for (int i = 0; i < 2; ++i)
        if (CErrorList* error = setOnOff(steps[i].object, steps[i].name, steps[i].on))
            return ZEK_PASS_ON(error);
    // The markers are hidden outright instead of faded, and follow the same feature as the square
    // and the strip they sit on.
    if (CErrorList* error = gradSelector->setAttribute(CString("is-hidden"), boolText(!tone), true))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = specSelector->setAttribute(CString("is-hidden"), boolText(!tone), true))
        return ZEK_PASS_ON(error);
    for (size_t i = 2; i < std::size(steps); ++i)
        if (CErrorList* error = setOnOff(steps[i].object, steps[i].name, steps[i].on))
            return ZEK_PASS_ON(error);
    // A row of a feature the colour lacks is hidden, and the rows below move up into its
    // place. The brightness slider and the enable switch are never shown together.
    const OnOff rows[] = {
        {groupBrightness, "is-hidden", brightnessSwitch || !color->isBrightnessEditable},
        {groupContrast, "is-hidden", !color->isContrastEditable},
        {groupEnabled, "is-hidden", !brightnessSwitch || !color->isBrightnessEditable},
        {groupOpacity, "is-hidden", !color->isOpacityEditable},
        {groupTone, "is-hidden", !tone},
    };
    // For a colour with editable brightness, a brightness switch hides groupBrightness and shows
    // groupEnabled, and without the switch it is the other way round. If brightness is not
    // editable, both are hidden.
    for (const OnOff& row : rows)
        if (CErrorList* error = row.object->setAttribute(CString(row.name), boolText(row.on), true))
            return ZEK_PASS_ON(error);

    updateSelectorsFromTone();
    // Lowered after all the writes, since change events from them may have raised these flags. The
    // values came from the colour itself, so there is nothing to write back.
    mIsContrastChanged = false;
    mIsOpacityChanged = false;
    mIsToneChanged = false;
    return nullptr;
}

// Sets "is-disabled" to 0 or 1 on the square, the strip and the five groups. The attribute is
// separate from "opacity" and "is-hidden", which loadSelectedColor sets by feature.
CErrorList* CColorPicker::enableControls(bool enabled)
{
    CView* controls[] = {mGrad.getChecked(),
                         mSpec.getChecked(),
                         mEditGroupBrightness.getChecked(),
                         mEditGroupContrast.getChecked(),
                         mEditGroupEnabled.getChecked(),
                         mEditGroupOpacity.getChecked(),
                         mEditGroupTone.getChecked()};
    // A missing control is skipped, so the others still get their state.
    for (CView* control : controls)
        if (control)
            if (CErrorList* error = control->setAttrChecked(CString("is-disabled"), int32_t(enabled ? 0 : 1), true))
                return ZEK_PASS_ON(error);
    return nullptr;
}

// ---- markers ----------------------------------------------------------------------------------

void CColorPicker::updateSelectorsFromTone()
{
    // The tick's own tone write can cause a palette reload that ends here. Placing the markers
    // from the rounded text would then shift them under the mouse, and a grey text holds no hue at
    // all.
    if (mIsWritingTone)
        return;
    CTextView* readout = mColorReadout.getChecked();
    if (!readout)
        return;
    const uint32_t tone = parseTone(readoutText(*readout));
    // Text that is no colour, such as a half-typed one, leaves the markers where they are.
    if (tone == kNoTone)
        return;
    const CColor::CTriple rgb{toneRed(tone) / 255.0, toneGreen(tone) / 255.0, toneBlue(tone) / 255.0};
    CColor::CTriple hsv;
    rgbToHsv(rgb, hsv);
    // The setters take device pixels and divide the scale out again. At scale 2 the span is 512,
    // so hue 0.25 gives y = 384, and setSpecPosition gets 384 / 2 / 256 = 0.75 back, which is hue
    // 0.25.
    const double span = kPickerSpan * windowScale();
    setSpecPosition(CPointD{0.0, (1.0 - hsv.x) * span});
    setGradPosition(CPointD{hsv.y * span, (1.0 - hsv.z) * span});
}

// Takes device pixels from the square's top-left corner: saturation grows to the right, value
// grows upwards. At scale 2 the point (128, 128) gives saturation 0.25 and value 0.75, and both
// marker offsets become (64 - 15) * 2 = 98.
void CColorPicker::setGradPosition(CPointD point)
{
    const double scale = windowScale();
    // Clamping holds the marker at the edge when a drag leaves the square.
    mGradSaturation = clampUnit(point.x / scale / kPickerSpan);
    mGradValue = 1.0 - clampUnit(point.y / scale / kPickerSpan);
    CPicture* marker = mGradSelector.getChecked();
    // Saturation and value are already stored, so the colour is right even when the marker is
    // missing or has no area yet.
    if (!marker || !marker->area())
        return;
    marker->area()->setOuterBorderLeft((mGradSaturation * kPickerSpan - kGradMarkerHotSpot) * scale);
    marker->area()->setOuterBorderTop(((1.0 - mGradValue) * kPickerSpan - kGradMarkerHotSpot) * scale);
}

void CColorPicker::setSpecPosition(CPointD point)
{
    const double scale = windowScale();
    // Only y counts: the top of the strip is hue 1, the bottom hue 0.
    const double hue = 1.0 - clampUnit(point.y / scale / kPickerSpan);
    CColor::hueToRgb(mHueColor, hue);
    if (CColorFill* fill = mColorFill.getChecked()) {
        // The fill shows the pure hue without saturation or value. It is changed through a plain
        // reference, so the redraw has to be asked for separately.
        fill->fillColor().setFromRgb(roundToInt32(255.0 * mHueColor.x), roundToInt32(255.0 * mHueColor.y),
                                     roundToInt32(255.0 * mHueColor.z), 0.5, 1.0, 0.0);
        fill->invalidateArea();
    }
    // The offset is negative and grows with the hue: 0 at hue 0 and -256 units at hue 1, so the
    // marker moves upwards from the strip's lower end.
    CPicture* marker = mSpecSelector.getChecked();
    if (marker && marker->area())
        marker->area()->setOuterBorderTop(-kPickerSpan * hue * scale);
}

CErrorList* CColorPicker::updateToneReadout()
{
    if (!hasFeature(&CDynamicColor::isToneEditable))
        return nullptr;
    CTextView* readout = mColorReadout.getChecked();
    if (!readout)
        return nullptr;
    // Combines the hue kept by setSpecPosition with the saturation and value kept by
    // setGradPosition; the markers themselves are not read.
    const CString text = toneToHex(pickerColorTone(mHueColor, mGradSaturation, mGradValue));
    if (CErrorList* error = readout->setAttribute(CString("title"), text, true))
        return ZEK_PASS_ON(error);
    // Lowered only once the text is in the field; the early returns above leave the flag up for
    // the next tick.
    mIsToneChanged = false;
    return nullptr;
}

// ---- mouse --------------------------------------------------------------------------------------

CErrorList* CColorPicker::onMousePress(CVariantMap& arguments)
{
    CPointD point;
    CPicture* grad = mGrad.getChecked();
    // The position call doubles as the hit test, and the square is asked before the strip.
    if (grad && grad->getMousePosition(point, false, true)) {
        if (hasFeature(&CDynamicColor::isToneEditable)) {
            mIsDraggingGrad = true;
            setGradPosition(point);
            mIsToneChanged = true;
        }
        // A press on the square ends here even if the tone cannot be edited; only one outside both
        // the square and the strip goes to CView.
        return nullptr;
    }
    CPicture* spec = mSpec.getChecked();
    if (!spec || !spec->getMousePosition(point, false, true)) {
        if (CErrorList* error = CView::onMousePress(arguments))
            return ZEK_PASS_ON(error);
        return nullptr;
    }
    if (hasFeature(&CDynamicColor::isToneEditable)) {
        mIsDraggingSpec = true;
        setSpecPosition(point);
        mIsToneChanged = true;
    }
    return nullptr;
}

CErrorList* CColorPicker::onMouseMove(CVariantMap& arguments)
{
    CPointD point;
    if (mIsDraggingGrad) {
        if (CPicture* grad = mGrad.getChecked()) {
            // The result is not tested, unlike at the press: the drag goes on when the pointer
            // leaves the square, and setGradPosition clamps the point.
            grad->getMousePosition(point, false, true);
            setGradPosition(point);
        }
        mIsToneChanged = true;
        return nullptr;
    }
    if (mIsDraggingSpec) {
        if (hasFeature(&CDynamicColor::isToneEditable)) {
            if (CPicture* spec = mSpec.getChecked()) {
                spec->getMousePosition(point, false, true);
                setSpecPosition(point);
            }
            mIsToneChanged = true;
        }
        return nullptr;
    }
    if (CErrorList* error = CView::onMouseMove(arguments))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CColorPicker::onMouseRelease(CVariantMap& arguments)
{
    // Both drags end before CView's handling, so an error there cannot leave one running.
    // mIsToneChanged stays as it is, and the last position still reaches the colour at the next
    // tick.
    mIsDraggingGrad = false;
    mIsDraggingSpec = false;
    if (CErrorList* error = CView::onMouseRelease(arguments))
        return ZEK_PASS_ON(error);
    return nullptr;
}

// ---- events -------------------------------------------------------------------------------------

CErrorList* CColorPicker::onBrightnessUpdate()
{
    // Like the three handlers below, this only marks the value: many slider steps between two
    // ticks end in a single write with the latest position.
    mIsBrightnessChanged = true;
    return nullptr;
}

CErrorList* CColorPicker::onContrastUpdate()
{
    mIsContrastChanged = true;
    return nullptr;
}

CErrorList* CColorPicker::onEnabledUpdate()
{
    mIsEnabledChanged = true;
    return nullptr;
}

CErrorList* CColorPicker::onOpacityUpdate()
{
    mIsOpacityChanged = true;
    return nullptr;
}

CErrorList* CColorPicker::onColorIndexUpdate()
{
    if (CErrorList* error = loadSelectedColor())
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CColorPicker::onPaletteUpdatedFromParam()
{
    // The selected row is loaded again, so the controls show values that were changed outside this
    // view.
    if (CErrorList* error = loadSelectedColor())
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CColorPicker::onColorReadoutChanged()
{
    if (!hasFeature(&CDynamicColor::isToneEditable))
        return nullptr;
    // Not tested for null, because hasFeature has just answered true, which it does only with a
    // colour.
    CDynamicColor* color = editedColor();
    CTextView* readout = mColorReadout.getChecked();
    if (!readout)
        return nullptr;
    // Written at once, without waiting for the timer, and unparsed: the colour receives exactly
    // what the field shows.
    if (CErrorList* error = color->setAttribute(CString("tone"), readoutText(*readout), true))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CColorPicker::onUpdateTimer()
{
    if (mIsToneChanged) {
        // The tone takes a detour through the field: the markers' colour is put there as text
        // first, then that text is read back and written into the colour.
        if (CErrorList* error = updateToneReadout())
            return ZEK_PASS_ON(error);
        CDynamicColor* color = tickColor();
        if (!color)
            return nullptr;
        if (color->isToneEditable) {
            CTextView* readout = mColorReadout.getChecked();
            if (!readout)
                return nullptr;
            // Up only during the write, so that updateSelectorsFromTone ignores a reload caused by
            // it. It comes down before the error is looked at, since a failed write would
            // otherwise freeze the markers.
            mIsWritingTone = true;
            CErrorList* error = color->setAttribute(CString("tone"), readoutText(*readout), true);
            mIsWritingTone = false;
            if (error)
                return ZEK_PASS_ON(error);
        }
    }
    // Then brightness, contrast, enable and opacity, in this order: each lowers its flag,
    // then writes into the colour when the colour has the features it needs.
    struct Step
    {
        // Pointers to members let one loop serve all four values; a new value needs a flag, a
        // write method and a row in kSteps.
        bool CColorPicker::*flag;
        CErrorList* (CColorPicker::*write)(CDynamicColor& color);
    };
    static constexpr Step kSteps[] = {
        {&CColorPicker::mIsBrightnessChanged, &CColorPicker::writeBrightness},
        {&CColorPicker::mIsContrastChanged, &CColorPicker::writeContrast},
        {&CColorPicker::mIsEnabledChanged, &CColorPicker::writeEnabled},
        {&CColorPicker::mIsOpacityChanged, &CColorPicker::writeOpacity},
    };
    for (const Step& step : kSteps) {
        if (!(this->*step.flag))
            continue;
        // Lowered before the write, so a change event raised during it sets the flag again and is
        // handled at the next tick.
        this->*step.flag = false;
        CDynamicColor* color = tickColor();
        // Ends the whole tick; the flags of the steps after this one stay up.
        if (!color)
            return nullptr;
        if (CErrorList* error = (this->*step.write)(*color))
            return ZEK_PASS_ON(error);
    }
    return nullptr;
}

CErrorList* CColorPicker::writeSliderValue(CDynamicColor& color, CTarget<CUIParam*>& slider, const char* attribute,
                                           bool inverted)
{
    CUIParam* param = slider.getChecked();
    if (!param)
        return nullptr;
    const double p = param->getAttrDouble("shared-attribute-value");
    // For an inverted slider at 0.7, about 0.3 is written.
    return color.setAttrChecked(CString(attribute), inverted ? 1.0 - p : p, true);
}

CErrorList* CColorPicker::writeBrightness(CDynamicColor& color)
{
    // Brightness is written either here or in writeEnabled: the switch feature decides which one
    // acts, so the slider and the checkbox never write for the same colour.
    if (!color.isBrightnessEditable || color.isBrightnessSwitch)
        return nullptr;
    CUIParam* slider = mBrightnessParam.getChecked();
    if (!slider)
        return nullptr;
    const double p = slider->getAttrDouble("shared-attribute-value");
    const double min = color.editableBrightnessMin;
    // With ends 20 and 120, a slider at 0.25 writes 45. The result is a whole number, so 0.503
    // writes 70 and is shown as 0.5 after a reload.
    const int32_t value = roundToInt32(min + p * (color.editableBrightnessMax - min));
    return color.setAttrChecked(CString("brightness"), value, true);
}

CErrorList* CColorPicker::writeContrast(CDynamicColor& color)
{
    // The slider shows 1 - contrast.
    return color.isContrastEditable ? writeSliderValue(color, mContrastParam, "contrast", true) : nullptr;
}

CErrorList* CColorPicker::writeEnabled(CDynamicColor& color)
{
    if (!color.isBrightnessEditable || !color.isBrightnessSwitch)
        return nullptr;
    CButton* checkbox = mEnabledCheckbox.getChecked();
    if (!checkbox)
        return nullptr;
    // The end's attribute value as it is: a brightness switch between the two ends.
    const char* end = checkbox->isActive() ? "editable-brightness-max" : "editable-brightness-min";
    // A colour without the attribute for that end gets the integer 0.
    CVariant value;
    if (const CVariant* found = color.attributes().findValue(end))
        value = *found;
    else
        value.setInt(0);
    return color.setAttribute(CString("brightness"), value, true);
}

CErrorList* CColorPicker::writeOpacity(CDynamicColor& color)
{
    // The position goes over unchanged, matching loadSelectedColor, which shows the opacity as it
    // is.
    return color.isOpacityEditable ? writeSliderValue(color, mOpacityParam, "opacity", false) : nullptr;
}

} // namespace zek
