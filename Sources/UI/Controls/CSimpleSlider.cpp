// CSimpleSlider (see CSimpleSlider.h).

#include "UI/Controls/CSimpleSlider.h"

#include "Core/CClassInfo.h"
#include "Core/CVariantMap.h"
#include "Core/Rounding.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/ControlEnabled.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Views/CViewColorTable.h"

#include <cmath>

namespace zek {

namespace {

// Frames of the view's range.
constexpr int32_t kFrameThumb = 0;
// Frame numbers are not positions in mImages: the shadow is frame 5 but is kept at kShadow (3),
// and the thumb is frame 0 but is kept at kThumb (4).
constexpr int32_t kFrameThumbDragging = 1;
constexpr int32_t kFramePitStart = 2;
constexpr int32_t kFramePitMiddle = 3;
constexpr int32_t kFramePitEnd = 4;
constexpr int32_t kFrameShadow = 5;

// The share of the thumb image, each way from its centre, that takes presses.
constexpr double kThumbBoxHalf = 0.4;

} // namespace

CSimpleSlider::CSimpleSlider() = default;

CSimpleSlider::~CSimpleSlider()
{
    mMultiChangeDisplay.release();
    mGlobalSettings.release();
}

CObject* CSimpleSlider::create()
{
    return new CSimpleSlider();
}

void CSimpleSlider::registerClass(CClassInfo* info)
{
    CView::registerClass(info);
    info->setAttrHandler("ui-style-shadow-hidden", &forwardAttr<&CSimpleSlider::attrShadowHidden>);
}

CErrorList* CSimpleSlider::init()
{
    if (CErrorList* error = CView::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mGlobalSettings.init(this, CString("ui.global-settings"), CString(), this, CString());
    mHover = false;
    mShadowHidden = false;
    mIsVertical = getAttrBool("is-vertical");
    mValue = 0.0;
    // The three layers are added once here; each layout then only gives them new rectangles, and
    // draw uses them by the same index as the track pieces.
    for (int32_t& layer : mPitLayers)
        layer = addDrawLayer();
    return nullptr;
}

CErrorList* CSimpleSlider::initChilds()
{
    if (CErrorList* error = CView::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = findObjectChecked(mController, CString(".ui-param-controller")))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mMultiChangeDisplay.init(this, CString(), CString(), this, CString("multichange-display"));
    return nullptr;
}

// ---- the UI parameter ---------------------------------------------------------------------

void CSimpleSlider::onUIParamActive(CUIParam*)
{
    // Becoming active does not simply enable the view: the markup's own "is-disabled" still
    // decides. The callback returns nothing, so an error is printed and released here instead of
    // being passed on.
    CErrorList::printAndRelease(setDisabled(getAttrBool("is-disabled")));
}

void CSimpleSlider::onUIParamInactive(CUIParam*)
{
    CErrorList::printAndRelease(setDisabled(true));
}

// Takes over the normalized value of element 0, whichever range was reported as changed. This is
// where mValue follows the parameter; the mouse handlers do not write it but go through the
// controller.
CErrorList* CSimpleSlider::onUIParamUpdate(CUIParam* param, int32_t, int32_t)
{
    if (!param)
        return nullptr;
    const double v = param->getNormValue(0, -1)[0];
    // The tolerance grows with the size of both values, so rounding noise causes no redraw. Going
    // from 0.25 to 0.5 gives 0.25 against about 1.7e-16 and is taken; two zeros give 0 > 0 and are
    // not.
    if (std::fabs(mValue - v) > (std::fabs(v) + std::fabs(mValue)) * 2.220446e-16) {
        mValue = v;
        placeThumb();
        invalidateArea();
    }
    return nullptr;
}

// A value that cannot be read as a boolean counts as false, so the shadow is shown.
CErrorList* CSimpleSlider::attrShadowHidden(CVariant& value)
{
    bool hidden = false;
    mShadowHidden = value.readBool(hidden) && hidden;
    invalidateArea();
    return nullptr;
}

// ---- layout and drawing ---------------------------------------------------------------------

CErrorList* CSimpleSlider::onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip)
{
    if (CErrorList* error = CView::onViewAreaUpdate(total, clip))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    const double w = total.width;
    const double h = total.height;
    getImageSetRange(kFrameThumb, true, mThumbWidth, mThumbHeight, true);
    // The travel is what the thumb leaves free along the track: a view 200 wide with a thumb 20
    // wide gives 180.
    mTravel = mIsVertical ? h - mThumbHeight : w - mThumbWidth;
    getAlignedImageCoords(kFrameThumb, true, -1, -1, 1, mThumbAlign);
    // Restarting from the aligned origin keeps offsets from an earlier layout from adding up. Only
    // the position across the track is set here; placeThumb sets the one along it.
    mThumbPoint = mThumbAlign;
    if (mIsVertical)
        mThumbPoint.x += roundToInt32(w * 0.5);
    else
        mThumbPoint.y += roundToInt32(h * 0.5);

    double startW = 0.0, startH = 0.0, endW = 0.0, endH = 0.0;
    getImageSetRange(kFramePitStart, true, startW, startH, true);
    getImageSetRange(kFramePitEnd, true, endW, endH, true);
    // The track pieces take the point before placeThumb moves it along the track, so they share
    // the thumb's centre line but do not depend on the value.
    for (CLinearBitmap::CPoint& point : mPitPoints)
        point = mThumbPoint;
    if (mIsVertical) {
        snapImageRect(mPitLayers[0], CViewAreaRect{0.0, 0.0, w, startH});
        snapImageRect(mPitLayers[1], CViewAreaRect{0.0, startH, w, h - startH - endH});
        snapImageRect(mPitLayers[2], CViewAreaRect{0.0, h - endH, w, endH});
        mPitPoints[0].y += roundToInt32(startH * 0.5);
        mPitPoints[2].y += roundToInt32(h - endH * 0.5);
    } else {
        // The end pieces keep their image width and the middle one fills the rest. With w = 200
        // and ends 10 wide, the middle starts at 10 and is 180 wide, and the outer pieces are
        // centred at 5 and 195.
        snapImageRect(mPitLayers[0], CViewAreaRect{0.0, 0.0, startW, h});
        snapImageRect(mPitLayers[1], CViewAreaRect{startW, 0.0, w - startW - endW, h});
        snapImageRect(mPitLayers[2], CViewAreaRect{w - endW, 0.0, endW, h});
        mPitPoints[0].x += roundToInt32(startW * 0.5);
        mPitPoints[2].x += roundToInt32(w - endW * 0.5);
    }
    // The thumb box answers the pointer before the next draw: a layout that no redraw
    // follows (a row shown or hidden beside the slider) must not leave it at the start.
    placeThumb();
    return nullptr;
}

// Computes the position from mThumbAlign each time instead of moving the old point, so repeated
// calls give the same result. With a thumb 20 wide, a travel of 180 and the value 0.25, the centre
// lies 10 + 45 = 55 past the aligned origin. It needs the sizes that onViewAreaUpdate measured.
void CSimpleSlider::placeThumb()
{
    if (mIsVertical)
        mThumbPoint.y = mThumbAlign.y + roundToInt32(mThumbHeight * 0.5 + mValue * mTravel);
    else
        mThumbPoint.x = mThumbAlign.x + roundToInt32(mThumbWidth * 0.5 + mValue * mTravel);
}

void CSimpleSlider::selectStyle(const char* style, const char* state)
{
    CViewColorTable* table = colorTable();
    if (!table)
        return;
    // Both mark the colours for re-resolution when they change.
    table->setSlotName(0, CString(style));
    table->stateIndex = table->stateIndexOf(CString(state));
}

// Prepares each frame right after selecting its style, because the colours are taken from the
// table at that moment; moving a selectStyle call would give a frame its neighbour's colours. The
// colour state is remembered first and put back at the end.
bool CSimpleSlider::prepareDraw()
{
    placeThumb();
    CViewColorTable* table = colorTable();
    const int32_t paintedState = table ? table->stateIndex : 0;
    selectStyle(kStylePit, "");
    drawImageSetRange(mImages[kPitStart], kFramePitStart, true, false, nullptr, 1.0);
    drawImageSetRange(mImages[kPitMiddle], kFramePitMiddle, true, false, nullptr, 1.0);
    drawImageSetRange(mImages[kPitEnd], kFramePitEnd, true, false, nullptr, 1.0);
    // With the shadow hidden, its slot keeps whatever it held before; draw tests the same flag and
    // does not use it.
    if (!mShadowHidden) {
        selectStyle(kStyleShadow, "");
        drawImageSetRange(mImages[kShadow], kFrameShadow, true, false, nullptr, 1.0);
    }
    selectStyle(kStyleThumb, mHover ? "Hover" : "");
    drawImageSetRange(mImages[kThumb], kFrameThumb, true, false, nullptr, 1.0);
    // Both thumb images are prepared on each pass, so draw can pick either one when a drag starts
    // or ends.
    drawImageSetRange(mImages[kThumbDragging], kFrameThumbDragging, true, false, nullptr, 1.0);
    // The frames hold their colours now; the painter's state stays selected for the
    // render threads.
    if (table)
        table->stateIndex = paintedState;
    return true;
}

CErrorList* CSimpleSlider::draw(CRenderJob* job)
{
    // Relies on the three track pieces being the first consecutive entries of the Image
    // enumeration, in the same order as mPitPoints and mPitLayers.
    for (int32_t i = 0; i < 3; ++i)
        drawImageLayer(job, mImages[kPitStart + i], mPitPoints[i], mPitLayers[i], false, false);
    // Read once, so that the shadow and the choice of thumb image agree within one draw.
    const bool dragging = isDragging();
    // The shadow is submitted before the thumb, which shares its layer and its point.
    if (!mShadowHidden && !dragging)
        drawImageLayer(job, mImages[kShadow], mThumbPoint, 1, false, false);
    drawImageLayer(job, mImages[dragging ? kThumbDragging : kThumb], mThumbPoint, 1, false, false);
    return nullptr;
}

CErrorList* CSimpleSlider::updateCompactSize()
{
    double width = 0.0;
    double height = 0.0;
    getImageSetRange(kFrameThumb, true, width, height, false);
    if (CErrorList* error = setAttrChecked(CString("compact-width"), width, true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = setAttrChecked(CString("compact-height"), height, true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- mouse ----------------------------------------------------------------------------------

bool CSimpleSlider::isDragging() const
{
    return mController && mController->isActive();
}

// mThumbPoint includes the position of the view's area, while mouse events bring view coordinates;
// subtracting the area's origin makes the two comparable. Without an area nothing is subtracted.
double CSimpleSlider::thumbCenterX() const
{
    return mThumbPoint.x - (area() ? area()->totalRect().x : 0.0);
}

double CSimpleSlider::thumbCenterY() const
{
    return mThumbPoint.y - (area() ? area()->totalRect().y : 0.0);
}

// The bounds are inclusive. For a thumb 20 wide centred at 50, x from 42 to 58 is inside. The box
// follows mThumbPoint, so it is only as current as the last placeThumb.
bool CSimpleSlider::isInThumbBox(double x, double y) const
{
    const double cx = thumbCenterX();
    const double cy = thumbCenterY();
    return cx - kThumbBoxHalf * mThumbWidth <= x && x <= cx + kThumbBoxHalf * mThumbWidth &&
           cy - kThumbBoxHalf * mThumbHeight <= y && y <= cy + kThumbBoxHalf * mThumbHeight;
}

CErrorList* CSimpleSlider::onMouseExit()
{
    if (mHover) {
        mHover = false;
        invalidateArea();
    }
    return nullptr;
}

CErrorList* CSimpleSlider::onMouseMove(CVariantMap& arguments)
{
    if (!isEnabledInViewTree(this))
        return nullptr;
    // Tested before the drag step below, so the hover state refers to the thumb as it stood when
    // the pointer moved.
    const bool hover = isInThumbBox(arguments.getDouble("x"), arguments.getDouble("y"));
    if (hover != mHover) {
        mHover = hover;
        invalidateArea();
    }
    // The controller ignores the step when no gesture runs.
    if (mController)
        mController->drag(arguments.getBool("is-shift"), false, true);
    if (CMultiChangeDisplay* display = mMultiChangeDisplay.resolve())
        if (CErrorList* error = display->update())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Starts a gesture on the thumb box only; a press elsewhere on the track does nothing. The order
// matters: the grab offset is taken while the thumb is still at its starting place, then the
// controller begins the edit, and only then are the gain and the display set for this drag.
CErrorList* CSimpleSlider::onMousePress(CVariantMap& arguments)
{
    const double x = arguments.getDouble("x");
    const double y = arguments.getDouble("y");
    if (!isEnabledInViewTree(this) || !mController || !isInThumbBox(x, y))
        return nullptr;
    // Handled before beginEdit, so a double-click resets the value without opening a gesture that
    // a release would have to end.
    if (arguments.getBool("is-double-click")) {
        mController->resetToDefault(0, 1);
        return nullptr;
    }
    // Kept for the release: a press 3 to the right of the centre puts the cursor 3 to the right of
    // the final centre.
    mGrabOffsetX = x - thumbCenterX();
    mGrabOffsetY = y - thumbCenterY();
    mController->beginEdit(CUIParamController::kModeShift, 0, 1, nullptr, false, false);
    // The slider's own gain: 2 x "drag-precision" per point, whatever the sensitivity.
    CGlobalSettings* settings = mGlobalSettings.resolve();
    auto* root = dynamic_cast<CView*>(rootView());
    const double pointsPerPixel = root && root->area() ? root->area()->scaleRecord().invSystemScale : 1.0;
    // Set after beginEdit because it belongs to the drag state of the running gesture. A
    // dragFactor of 0.5 with an inverse system scale of 0.5 gives 2 x 0.5 x 0.5 = 0.5. Without
    // settings the factor is 0; without a root area the scale counts as 1.
    mController->dragState().factor = 2.0 * (settings ? settings->dragFactor : 0.0) * pointsPerPixel;
    // Alt edits every active group, which a single-group parameter does not have.
    if (CMultiChangeDisplay* display = mMultiChangeDisplay.resolve()) {
        CUIParam* param = mController->resolveUIParam();
        // The tests run left to right, so the bridge is asked only after the parameter, its bridge
        // and its activity have been confirmed. If one of them fails, the parameter does not count
        // as single-group and Alt takes effect.
        const bool singleGroup = param && param->bridge() && param->updateActivity() && param->bridge()->isSingleGroup();
        const bool alt = arguments.getBool("is-alt") && !singleGroup;
        // Called without Alt as well, so a display still showing is hidden when a plain drag
        // starts.
        if (CErrorList* error = display->setShown(alt))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        if (CErrorList* error = display->update())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    invalidateArea();
    return nullptr;
}

// Ends the edit first, so that the value is final, then hides the display and returns the cursor
// to the thumb. A release without a running gesture, such as one after a double-click, changes
// nothing.
CErrorList* CSimpleSlider::onMouseRelease(CVariantMap&)
{
    if (!isDragging())
        return nullptr;
    mController->endEdit();
    if (CMultiChangeDisplay* display = mMultiChangeDisplay.resolve())
        if (CErrorList* error = display->setShown(false))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    // The thumb follows the final value before the cursor is put on it.
    placeThumb();
    const CPointD cursor{thumbCenterX() + mGrabOffsetX, thumbCenterY() + mGrabOffsetY};
    moveMouseCursorInView(cursor);
    // The hover state is worked out for the place the cursor was sent to, without waiting for a
    // move event to report it.
    mHover = isInThumbBox(cursor.x, cursor.y);
    invalidateArea();
    return nullptr;
}

// Works anywhere over the view, not just on the thumb box, and changes element 0 without a press;
// a disabled view ignores it.
CErrorList* CSimpleSlider::onMouseWheel(CVariantMap& arguments)
{
    if (mController && isEnabledInViewTree(this))
        mController->wheel(0, 1, arguments.getBool("is-shift"), arguments.getDouble("delta"));
    return nullptr;
}

} // namespace zek
