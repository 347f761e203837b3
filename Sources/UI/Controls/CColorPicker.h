#pragma once
// CColorPicker ("ui:color-picker"): the working part of the colour-scheme editor. It draws
// nothing of its own: it binds views inside it and the palette's colour list by path,
// loads the colour chosen in the list into them, shows only the controls of the features
// the colour lets the user edit, and writes every edit back into the colour's attributes
// (the colour recomputes and the palette stores the scheme; the picker stores nothing).
//
// Markup attributes, all object paths read once by initChilds and resolved (and their
// class checked) at each use; a missing object is reported ("Target object not found")
// and the step that needs it is skipped:
//   "color-fill"            CColorFill  under the saturation/value square; shows the pure hue
//   "color-list"            CValueList  the palette's editable colours, "display text;name"
//   "color-list-object"     CTextView   the list's view; its selected paragraph is the colour
//   "color-readout"         CTextView   the hexadecimal entry; its "title" is the tone text
//                                       (the read-out control is a text view)
//   "grad"                  CPicture    the saturation/value square, 256 x 256 units
//   "grad-selector"         CPicture    the square's marker, hot spot 15 units in from its corner
//   "spec"                  CPicture    the hue strip, 256 units high
//   "spec-selector"         CPicture    the strip's marker, pointer 256 units below its top
//   "update-timer"          any object  whose "tick" drives the write-back (an interval timer)
//   "brightness-param"      CUIParam    the brightness slider's simple parameter, 0..1
//   "contrast-param"        CUIParam    the contrast slider's, 0..1 (shows 1 - contrast)
//   "enabled-checkbox"      CButton     the "Enable" check box's button (its owner holds "checked")
//   "opacity-param"         CUIParam    the opacity slider's, 0..1
//   "edit-group-brightness", "edit-group-contrast", "edit-group-enabled",
//   "edit-group-opacity", "edit-group-tone"   CView   the rows shown or hidden per feature
// The colour edited is "ui.palette.<name>"; the picker also hears "palette-updated-from-param"
// of "ui.palette". Events (raised by the bound objects, through the picker's subscriptions):
//   "color-index-update"            list "selected-paragraph-changed": load the selection
//   "palette-updated-from-param"    the palette's: load the selection again
//   "color-readout-changed"         readout "text-changed": the text becomes the "tone" now
//   "brightness-update", "contrast-update", "opacity-update"   UI parameter "value-changed"
//   "enabled-update"                check box "state-changed"
//   "update-timer"                  timer "tick": the write-back below
//
// Coalescing: control events only raise change flags; each "tick" writes the flagged
// values into the colour in a fixed order (tone, brightness, contrast, enable, opacity), so
// a drag or a slider movement reaches the colour at most once per tick. A typed tone is
// applied at once. The five flags start raised and loading lowers contrast, opacity and
// tone only: the first tick rewrites the brightness (from the slider, or from the switch
// for a colour with feature e).
//
// Features of the colour (CDynamicColor): b brightness slider, c contrast, e brightness as
// an on/off switch between "editable-brightness-min" and "-max", o opacity, t tone (square,
// strip and readout). Until a colour is bound every feature counts as absent, and the
// square, the strip and the rows of controls are disabled. A row of a feature the colour
// lacks is hidden (the rows below take its place).
//
// Mouse: the picker takes presses on the square and the strip itself (it reads the
// pointer's place relative to them), so those two must let presses through to it.
//
// Coordinates: mouse positions are window pixels; the picker divides them by the window's
// visual scale and places the markers (outer left/top borders, device pixels) at layout
// units times that scale.
//
// Errors: those of the base view and of attribute writes, framed with this header; a tick
// whose colour cannot be found prints "target null // <full name>" and ends with success.
//
// Threads: the UI thread only.

#include "Core/CTarget.h"
#include "Other/CColor.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CPicture.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/CView.h"

namespace zek {

class CColorPicker : public CView
{
public:
    CColorPicker();
    ~CColorPicker() override;

    // The base init, then the five change flags raised, the drag flags lowered.
    [[nodiscard]] CErrorList* init() override;
    // Binds the targets, places the markers at saturation 0, value 1 and hue 1 (red, strip
    // marker at the top), subscribes and loads the selected colour.
    [[nodiscard]] CErrorList* initChilds() override;

    // A press on the square or the strip starts a drag there (feature t only; without it
    // the press does nothing); elsewhere the base press runs.
    [[nodiscard]] CErrorList* onMousePress(CVariantMap& arguments) override;
    // A drag moves the marker (clamped to the square or strip); else the base move.
    [[nodiscard]] CErrorList* onMouseMove(CVariantMap& arguments) override;
    // Ends a drag; the base release.
    [[nodiscard]] CErrorList* onMouseRelease(CVariantMap& arguments) override;

    [[nodiscard]] virtual CErrorList* onBrightnessUpdate();
    [[nodiscard]] virtual CErrorList* onColorReadoutChanged();
    [[nodiscard]] virtual CErrorList* onColorIndexUpdate();
    [[nodiscard]] virtual CErrorList* onContrastUpdate();
    [[nodiscard]] virtual CErrorList* onEnabledUpdate();
    [[nodiscard]] virtual CErrorList* onOpacityUpdate();
    [[nodiscard]] virtual CErrorList* onPaletteUpdatedFromParam();
    // The write-back of the raised flags (see the file comment).
    [[nodiscard]] virtual CErrorList* onUpdateTimer();

    // Binds the colour selected in the list and loads its settings into the controls. A
    // list entry that is not "text;name" (or no selection) changes nothing.
    [[nodiscard]] CErrorList* loadSelectedColor();
    // The square, the strip and the rows of controls enabled, or disabled while no
    // colour is picked.
    [[nodiscard]] CErrorList* enableControls(bool enabled);
    // The text the readout shows (typed or written by the picker).
    static CString readoutText(CTextView& readout);
    // Moves both markers to the colour of the readout's text; nothing for an invalid text
    // or while the picker writes the tone itself.
    void updateSelectorsFromTone();
    // A point relative to the square (window pixels): saturation and value, the marker.
    void setGradPosition(CPointD point);
    // A point relative to the strip (window pixels; only y counts): hue, the fill's pure
    // colour, the marker.
    void setSpecPosition(CPointD point);
    // Writes the tone of the square and strip into the readout (feature t only).
    [[nodiscard]] CErrorList* updateToneReadout();

    double gradSaturation() const { return mGradSaturation; }
    double gradValue() const { return mGradValue; }
    const CColor::CTriple& hueColor() const { return mHueColor; }
    bool isDraggingGrad() const { return mIsDraggingGrad; }
    bool isDraggingSpec() const { return mIsDraggingSpec; }
    bool isBrightnessChanged() const { return mIsBrightnessChanged; }
    bool isContrastChanged() const { return mIsContrastChanged; }
    bool isEnabledChanged() const { return mIsEnabledChanged; }
    bool isOpacityChanged() const { return mIsOpacityChanged; }
    bool isToneChanged() const { return mIsToneChanged; }
    // The colour being edited, null while none is bound or found.
    CDynamicColor* editedColor();

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CColorPicker)

private:
    // Whether the edited colour has the feature (false while none is bound).
    bool hasFeature(bool CDynamicColor::*feature);
    // The edited colour for a tick; prints "target null" when it cannot be found.
    CDynamicColor* tickColor();
    // The tick's writes of the brightness slider, contrast slider, enable switch and
    // opacity slider, each only for a colour with the features it needs.
    [[nodiscard]] CErrorList* writeBrightness(CDynamicColor& color);
    [[nodiscard]] CErrorList* writeContrast(CDynamicColor& color);
    [[nodiscard]] CErrorList* writeEnabled(CDynamicColor& color);
    [[nodiscard]] CErrorList* writeOpacity(CDynamicColor& color);
    // The slider parameter's value (or 1 - it) into the colour's attribute.
    [[nodiscard]] CErrorList* writeSliderValue(CDynamicColor& color, CTarget<CUIParam*>& slider,
                                               const char* attribute, bool inverted);

    CTarget<CUIParam*> mBrightnessParam;
    CTarget<CColorFill*> mColorFill;
    CTarget<CValueList*> mColorList;
    CTarget<CTextView*> mColorListObject;
    CTarget<CTextView*> mColorReadout;
    CTarget<CUIParam*> mContrastParam;
    CTarget<CView*> mEditGroupBrightness;
    CTarget<CView*> mEditGroupContrast;
    CTarget<CView*> mEditGroupEnabled;
    CTarget<CView*> mEditGroupOpacity;
    CTarget<CView*> mEditGroupTone;
    CTarget<CButton*> mEnabledCheckbox;
    CTarget<CPicture*> mGrad;
    CTarget<CPicture*> mGradSelector;
    double mGradSaturation = 0.0;
    double mGradValue = 0.0;
    bool mIsWritingTone = false;
    bool mIsDraggingGrad = false;
    bool mIsDraggingSpec = false;
    CTarget<CUIParam*> mOpacityParam;
    bool mIsBrightnessChanged = false;
    bool mIsContrastChanged = false;
    bool mIsEnabledChanged = false;
    bool mIsOpacityChanged = false;
    bool mIsToneChanged = false;
    CTarget<CPicture*> mSpec;
    CColor::CTriple mHueColor;
    CTarget<CPicture*> mSpecSelector;
    CTarget<CDynamicColor*> mColorTarget;
    bool mIsColorBound = false;
    // Only its "tick" is heard, by path: any object that raises it serves.
    CTarget<CObject*> mUpdateTimer;
};

} // namespace zek
