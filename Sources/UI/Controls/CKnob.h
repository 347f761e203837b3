#pragma once
// CKnob ("ui:knob"): the rotary control that shows the normalised value of one element
// of its UI parameter as frames of its image set. This file holds the knob's data, its
// markup binding, its binding to its UI parameter and controller, and its drawing
// (CKnobDrawing.cpp; the frame arithmetic in UI/Controls/CKnobFrames.h).
//
// Children and fixed paths: the UI parameter child named "ui-param" (others are
// ignored), the CUIParamController at ".ui-param-controller" (required: initChilds
// fails without it), the global settings at "ui.global-settings" and the colour swatch
// named by "color-swatch" (both required references: a missing one prints the
// reference's not-found lines when used).
//
// Value updates: only a change of the knob's own element redraws, and only when the new
// value differs from the displayed one by more than (|old| + |new|) * 2^-52. The
// displayed value is -1.0 until the first update. A negative "element" disables the knob.
//
// Colour slots written by init: 0 "" (the view's colour), 1 "Indicator", 2 "/" + the
// swatch's colour name for "color-index" ("/" alone without one; with
// "is-use-knob-pointer-color" the slot becomes the knob's own pointer ramp at the first
// paint), 3 "/RulerLabelText", 4 "/KnobHoverGlow" (its opacity also scales the glow).
//
// Image-set styles, chosen at each layout by the ranges the set has:
//   4 toothed  ("KnobTeeth"): "KnobStatic", teeth, "KnobPointer", "KnobStaticColor",
//              "KnobLight", frames without the state's offset;
//   2 layered  ("BG"): "Hairlines", "HairlineZero" at the zero mark, the range's first
//              frame, "ColorHover" while glowing, "Base", "LED", "Color", "Indicator",
//              frames plus the state's offset;
//   1 single   (neither): frame 200 when the set has more, the value frame's first two
//              layers, the range's first frame's third layer.
// Where the set cannot give a piece (a static range missing, an empty teeth range, a
// single range that does not start at frame 0, whose offset would count twice) that
// piece is not drawn and the layout prints one line saying so.
//
// Markup: the attribute "element"; the events "knob-label-values-change", "adjust-value",
// "readout-enter", "readout-exit" and "window-render"; the mouse events of the view.
//
// Gestures (CKnobGestures.cpp). A press inside the inner radius drags linearly (shift
// mode of the controller); a press on the ring up to the outer radius turns the knob to
// the pointer's angle when the global setting "radial-knob-mode" is on, else drags
// linearly; outside the disc nothing starts. A double-click resets. Ctrl (or the right
// button) drags the knobs named by "linked-knob" along by the same displayed amount
// (the right button inverts them when ctrl was held at the press, "is-link-inversed"
// swaps that); alt with the show-all-channels switch on moves every active group, and
// alt shows the display named by "multichange-display" until the release. The
// wheel steps, with ctrl the linked knobs too. "adjust-value" lowers the displayed value
// by its "delta" in one undo step.
//
// Hover (CKnobHover.cpp). Over the disc the glow fades in over 0.15 s (out again when
// the pointer leaves or moves onto the knob's read-out), driven by the window's "render"
// ticks only while a fade runs. With "is-knob-labels" and the global setting
// "show-knob-labels" the knob makes its child "knob-labels" from the template
// "knob-labels-tag" while the pointer is over the knob or its read-out, and releases it
// when the pointer has left both.
//
// Threads: the UI thread; draw on render threads, several jobs at once, reading only
// the layers prepareDraw prepared.

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Other/CColor.h"
#include "UI/Colors/CColorSwatch.h"
#include "UI/Controls/CKnobFrames.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Views/CView.h"
#include "UI/Window/CGlobalSettings.h"

#include <cstdint>

namespace zek {

class CKnobLabels;
class CUIParam;
class CUIParamController;

class CKnob : public CView, public CUIParamUpdateHandler
{
public:
    enum Style : int32_t { kStyleSingle = 1, kStyleLayered = 2, kStyleToothed = 4 };
    // The frame ranges, by style: toothed and layered ranges share the fields.
    enum RangeField : int32_t {
        kRangeCurrent = 0,                                            // single range
        kRangeBase = 0, kRangeIndicator, kRangeLED, kRangeColor, kRangeColorHover, kRangeHairlines,
        kRangeHairlineZero,                                           // layered
        kRangePointer, kRangeLight, kRangeTeeth, kRangeStatic, kRangeStaticColor, // toothed
        kRangeFieldCount
    };
    // A prepared image layer and where its frame origin goes (window pixels).
    struct CPreparedLayer
    {
        CLinearBitmap::CPoint origin;
        CLinearBitmap::CLayerDraw* draw = nullptr; // a record of this paint, not owned
    };
    static constexpr int32_t kMaxLayers = 8;
    // The colour slots the pointer colour and the hover glow tint.
    static constexpr int32_t kPointerSlot = 2;
    static constexpr int32_t kGlowSlot = 4;
    // Seconds a glow fade takes.
    static constexpr double kGlowFadeSeconds = 0.15;
    enum DragMode : int32_t { kDragNone = 0, kDragLinear = 1, kDragRadial = 2 };

    // Display values of the knob's element per group: the distinct groups (filled only
    // when every shown group is collected) and one entry (group, value) per group.
    struct CGroupValues
    {
        CArray<int32_t> groups;
        CArray<int32_t> entryGroups;
        CArray<double> entryValues;
        void clear()
        {
            groups.clear();
            entryGroups.clear();
            entryValues.clear();
        }
    };

    CKnob();
    // Releases the references and the pointer colour, then the update handler's part and
    // the view.
    ~CKnob() override;

    // CView::init, the references, the attributes, the label titles and the colour slots.
    [[nodiscard]] CErrorList* init() override;
    // CView::initChilds, the controller, then the disabled state.
    [[nodiscard]] CErrorList* initChilds() override;
    // Geometry, style and ranges (CKnobDrawing.cpp).
    [[nodiscard]] CErrorList* onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
    // The pointer colour, then the layers of the style; true.
    bool prepareDraw() override;
    // Blits the prepared layers in order.
    [[nodiscard]] CErrorList* draw(CRenderJob* job) override;

    // ---- own slots --------------------------------------------------------------------
    // "element": stores a new element, updates the disabled state and shows its value.
    [[nodiscard]] virtual CErrorList* setElement(CVariant& value);
    // "knob-label-values-change": the two texts of the label value list become the
    // "title" of the minimum and maximum label views; nothing unless all three exist and
    // the list holds exactly two texts.
    [[nodiscard]] virtual CErrorList* onKnobLabelValuesChange();
    // "adjust-value" {delta}: the displayed value of every collected group lowered by
    // delta (a number or its text; 0 or no number: nothing), one undo step.
    [[nodiscard]] virtual CErrorList* onAdjustValue(CVariantMap& arguments);
    // "readout-enter" / "readout-exit": the pointer is over the knob's read-out.
    [[nodiscard]] virtual CErrorList* onReadoutEnter();
    [[nodiscard]] virtual CErrorList* onReadoutExit();
    // "window-render": advances a running glow fade.
    [[nodiscard]] virtual CErrorList* onWindowRender();

    // ---- mouse (CKnobGestures.cpp, hover parts in CKnobHover.cpp) -----------------------
    [[nodiscard]] CErrorList* onMouseEnter() override;
    [[nodiscard]] CErrorList* onMouseExit() override;
    [[nodiscard]] CErrorList* onMouseMove(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMousePress(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMousePressR(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseRelease(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseReleaseR(CVariantMap& arguments) override;
    // A cancel (the knob was disabled while held) ends the gesture as a release does.
    [[nodiscard]] CErrorList* onMouseCancel() override;
    [[nodiscard]] CErrorList* onMouseCancelR() override;
    [[nodiscard]] CErrorList* onMouseWheel(CVariantMap& arguments) override;

    // Neither the knob nor an ancestor view is disabled.
    bool isEnabledInTree();
    // The radial value in 0..1 of the angle a (turns, 0 pointing left, growing clockwise
    // on screen) for a range running clockwise from zoneStart to zoneEnd; the dead sector
    // between them gives the nearer end.
    static double radialValueAt(double a, double zoneStart, double zoneEnd);
    // a of a pointer point about the centre.
    static double angleOf(double x, double y, double centerX, double centerY);
    // The radial value of a pointer point (view pixels) about this knob's centre.
    double radialValue(double x, double y) const;

    // One knob's gesture (also a linked knob's, with its master).
    void beginDrag(bool inner, bool doubleClick, bool alt, CKnob* master, bool fromLevelMeter,
                   bool levelMeterVertical, double x, double y);
    void endDrag();
    void setLinkedDrag(bool enable, bool doubleClick, bool alt, double x, double y);
    // Displayed value of the active group now minus at the drag's start; 0 without one.
    double getDragDelta();
    // The start values plus delta, written inside the running gesture.
    void applyDelta(double delta);
    void collectValues(CGroupValues& set, bool currentOnly);
    void applyValues(const CGroupValues& set, bool insideGesture);
    // Binds "linked-knob" (blank-separated container paths; the knob is each one's child
    // "knob-base") once; the knob's own container is skipped.
    void bindLinkedKnobs();
    // The linked knobs that resolve now.
    void resolvedLinkedKnobs(CArray<CKnob*>& out);

    // The display named by "multichange-display" (nothing without one): shown raised
    // above the value labels ("offset-y" -62 with the global "show-knob-labels", else
    // -50), or hidden; showing also turns the controller's multi-group editing on.
    [[nodiscard]] CErrorList* showMultiChangeDisplay(bool shown);
    [[nodiscard]] CErrorList* updateMultiChangeDisplay();
    // showMultiChangeDisplay / updateMultiChangeDisplay of each linked knob that resolves;
    // the first error.
    [[nodiscard]] CErrorList* showLinkedMultiChangeDisplays(bool shown);
    [[nodiscard]] CErrorList* updateLinkedMultiChangeDisplays();

    // Glow and labels (CKnobHover.cpp).
    void updateHoverGlow();
    void updateRenderListening();
    [[nodiscard]] CErrorList* updateKnobLabels();

    // The update filter: a notification for elements first .. first + count - 1 (count
    // 0: any element) concerns the element; a value within (|shown| + |v|) * 2^-52 of
    // the shown one is no change.
    static bool coversElement(int32_t element, int32_t first, int32_t count);
    static bool isSameValue(double shown, double v);

    // Disabled while the element is negative or the UI param is present and inactive.
    [[nodiscard]] CErrorList* updateDisabledState();
    // {first, last} of the set's range called name (empty name: the state's range, else
    // "image-set-range"); {0, -1} without image set or range.
    CKnobFrameRange findImageRange(const CString& name);

    // ---- state read by tests and by the gesture code ----------------------------------------
    CUIParam* uiParam() const { return mUIParam; }
    CUIParamController* controller() const { return mController; }
    int32_t element() const { return mElement; }
    double displayedValue() const { return mDisplayedValue; }
    Style style() const { return mStyle; }
    const CKnobFrameRange& range(RangeField field) const { return mRanges[field]; }
    CLinearBitmap::CPoint imageOrigin() const { return mImageOrigin; }
    CLinearBitmap::CPoint zeroOrigin() const { return mZeroOrigin; }
    double centerX() const { return mCenterX; }
    double centerY() const { return mCenterY; }
    double innerRadius() const { return mInnerRadius; }
    double outerRadius() const { return mOuterRadius; }
    double glowLevel() const { return mGlowLevel; }
    bool isHover() const { return mHover; }
    bool isGlowRunning() const { return mGlowRunning; }
    bool isRenderListening() const { return mRenderListening; }
    bool isLinkedDragActive() const { return mLinkedDragActive; }
    int32_t dragMode() const { return mDragMode; }
    int32_t linkedKnobCount() const { return mLinkedKnobs.count(); }
    CKnobLabels* labelsView() const { return mLabelsView; }
    const CGroupValues& startValues() const { return mStartValues; }
    // Set by the hover feedback; drawn as "ColorHover" in the layered style.
    void setGlowLevel(double level) { mGlowLevel = level; }
    const CColor& pointerColor() const { return mPointerColor; }
    // The layers of the last prepareDraw, in drawing order, with their frame and opacity.
    struct CLayerChoice
    {
        int32_t frame = CKnobFrames::kNoFrame;
        int32_t layer = 0;
        double opacity = 1.0;
    };
    int32_t preparedCount() const { return mPreparedCount; }
    const CLayerChoice& preparedChoice(int32_t index) const { return mChoices[index]; }

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CKnob)

    void onUIParamRegistered(CUIParam* param) override;
    void onUIParamActive(CUIParam* param) override;
    void onUIParamInactive(CUIParam* param) override;
    [[nodiscard]] CErrorList* onUIParamUpdate(CUIParam* param, int32_t first, int32_t count) override;

private:
    // A drag runs or the press showed the multi-change display.
    bool isPressPending();
    // A press of either button; the right one always brings the linked knobs.
    [[nodiscard]] CErrorList* pressAt(CVariantMap& arguments, bool alwaysLink);
    // The palette colour behind slot 2 made into the pointer ramp when it changed.
    void updatePointerColor();
    // Queues one layer of a frame with the tint of its colour slot; nothing for a frame
    // or layer that does not exist.
    void addLayer(int32_t frame, int32_t layer, CLinearBitmap::CPoint origin, double opacity);
    void addToothedLayers(double v);
    void addLayeredLayers(double v);
    void addSingleRangeLayers(double v);
    // The layout's checks of the ranges a style draws from (one line per missing piece).
    void checkRanges();
    // Slot names as init writes them; a changed name marks the table for resolution.
    void nameColorSlot(int32_t index, const CString& name);

    double mCenterXFraction = 0.0;
    double mCenterYFraction = 0.0;
    CTarget<CColorSwatch*> mColorSwatch;
    int32_t mColorIndex = 0;
    double mDisplayedValue = -1.0;
    CLinearBitmap::CPoint mImageOrigin{0, 0};
    CLinearBitmap::CPoint mZeroOrigin{0, 0};
    double mCenterX = 0.0;
    double mCenterY = 0.0;
    double mInnerRadius = 0.0;
    double mOuterRadius = 0.0;
    int32_t mElement = 0;
    CKnobFrameRange mRanges[kRangeFieldCount];
    Style mStyle = kStyleSingle;
    bool mDrawStatic = true;      // toothed: "KnobStatic" exists
    bool mDrawStaticColor = true; // toothed: "KnobStaticColor" exists
    bool mDrawSingleRange = true; // single: the range starts at frame 0
    CPreparedLayer mLayers[kMaxLayers];
    CLayerChoice mChoices[kMaxLayers];
    int32_t mPreparedCount = 0;
    CTarget<CGlobalSettings*> mGlobalSettings;
    double mGlowLevel = 0.0;
    double mInnerRadiusFraction = 0.0;
    double mOuterRadiusFraction = 0.0;
    double mZoneStart = 0.0;
    double mZoneEnd = 0.0;
    bool mShowLabelsOnHover = false;
    bool mLinkInverted = false;
    bool mUseKnobPointerColor = false;
    CTarget<CView*> mMinLabelView;
    CTarget<CView*> mMaxLabelView;
    CTarget<CValueList*> mLabelValues;
    CTarget<CMultiChangeDisplay*> mMultiChangeDisplay; // "multichange-display", optional
    CColor mPointerColor;
    uint32_t mPointerColorStamp = UINT32_MAX;
    CUIParam* mUIParam = nullptr;             // the child "ui-param"; not owned
    CUIParamController* mController = nullptr; // the child ".ui-param-controller"; not owned

    // Gesture and hover state.
    int32_t mDragMode = kDragNone;
    CGroupValues mStartValues;
    double mDragStartX = 0.0;
    double mDragStartY = 0.0;
    CArray<CTarget<CKnob*>*> mLinkedKnobs; // owned
    bool mCtrlAtPress = false;
    bool mLinkedDragActive = false;
    bool mPreviousInvert = false;
    bool mHover = false;
    bool mReadoutHover = false;
    double mGlowStart = -1.0;
    bool mGlowTarget = false;
    bool mGlowRunning = false;
    bool mRenderListening = false;
    CString mRenderWindow; // the window the render subscription was made to
    bool mLabelsShown = false;
    CKnobLabels* mLabelsView = nullptr; // the child "knob-labels" while it exists
};

} // namespace zek
