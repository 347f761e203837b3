#pragma once
// CScrollerBar ("ui:scroller-bar"): the bar of a scroller, a horizontal or vertical strip
// whose thumb shows which part of a scrolled view is visible and lets the user move it.
//
// Model: two fractions of the scrolled content along the bar's axis, the offset (start
// of the visible range) and the ratio (visible part). After every change
//   0 <= offset <= 1 - ratio,   min ratio <= ratio <= 1
// (min ratio: the scrolled view's "min-ratio-x"/"min-ratio-y"). They are the scrolled
// view's "offset-x"/"offset-y" and "ratio-x"/"ratio-y", and optionally the normalised
// values of the child UI params ".ui-param-offset" and ".ui-param-ratio". The drawn
// thumb (thumbStart, thumbSize) is the real range, except that it is never shorter than
// 40 pixels at the window's scale: a shorter range gets a thumb of that length placed so
// that it contains the range.
//
// Two kinds from one class: a plain bar ("is-resizeable" false), whose ratio follows the
// content and which shows its parent (state "shown") only while there is something to
// scroll; and a scroll and zoom bar, whose thumb has a handle at each end, and whose
// ratio also changes by the handles, the wheel, a right drag and "change-ratio-by".
//
// The scrolled view is the object named by the bar's owner's "scrolled-view"; every use
// resolves it afresh, and with none every change is a successful no-op.
//
// Layout: five image frames from the view's "image-set-range" (0 thumb body, tiled along
// the axis; 1 end cap; 2 start cap; 3 end handle and 4 start handle, zoom bars only),
// each in a draw layer of its own, and three hit zones (0 body, 1 end handle, 2 start
// handle). Colour slots: 0 the colour itself, 1 "Edge"; the thumb is drawn in the colour
// state "Hilite" while hovered, a handle in "Hover".
//
// Gestures: a press on the thumb drags it (a handle drags its edge); a press on the
// track pages towards the pointer, repeating on the "scroll-timer" while held; the arrow
// buttons run "scroll-start"/"scroll-stop" to step; a double click swaps two stored
// views when "is-snapshots-enabled". Repeats are timed on the UI thread's run-loop clock.
//
// Threads: the UI thread only; prepareDraw and draw run while the window paints and only
// read what the UI thread last wrote.

#include "Core/CTarget.h"
#include "Other/CColor.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"
#include "UI/Views/CView.h"
#include "UI/Window/CDragInfo.h"
#include "UI/Window/CUpdateTimer.h"

#include <cstdint>

namespace zek {

class CScrollerBar : public CView, public CUIParamUpdateHandler
{
public:
    // Frames and their draw layers, in the order of the image-set range.
    enum Frame : int32_t { frameBody = 0, frameEndCap = 1, frameStartCap = 2, frameEndHandle = 3, frameStartHandle = 4 };
    static constexpr int32_t kFrameCount = 5;
    // Hit zones; hoverPart and dragZone use the same numbers, -1 none.
    enum Zone : int32_t { zoneNone = -1, zoneBody = 0, zoneEndHandle = 1, zoneStartHandle = 2 };
    static constexpr int32_t kZoneCount = 3;
    // setRatio's anchors: keep the centre, move the start edge, move the end edge.
    static constexpr int32_t kAnchorCentre = 0;
    static constexpr int32_t kAnchorStart = 1;
    static constexpr int32_t kAnchorEnd = -1;

    struct CZoneRect
    {
        double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
        bool contains(double px, double py) const { return x <= px && px < x + w && y <= py && py < y + h; }
    };
    struct CSnapshot
    {
        double offset = 0.0;
        double ratio = 1.0;
    };

    CScrollerBar();
    // Releases the timer and scrolled-view references, then ends a running drag.
    ~CScrollerBar() override;

    // Registers the two UI params (absent ones neither disable the bar nor keep it
    // inactive), reads the attributes, adds the draw layers, names the colour slots and
    // binds the scrolled view of the owner's "scrolled-view".
    [[nodiscard]] CErrorList* init() override;
    // Binds "scroll-timer" and listens to its "tick".
    [[nodiscard]] CErrorList* initChilds() override;

    // ---- own slots, in the order of the markup binding --------------------------------
    // "scroll-step-size": the quantum of every scroll step, in visible ranges.
    [[nodiscard]] virtual CErrorList* attrScrollStepSize(CVariant& value);
    // Zoom bars: ratio + "delta", around the centre.
    [[nodiscard]] virtual CErrorList* onChangeRatioBy(CVariantMap& arguments);
    // Step scrolling towards the end for "delta" > 0, else towards the start.
    [[nodiscard]] virtual CErrorList* onScrollStart(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onScrollStop();
    // One tick of the repeat.
    [[nodiscard]] virtual CErrorList* onScrollTimer();
    [[nodiscard]] virtual CErrorList* onScrolledViewChanged();
    [[nodiscard]] virtual CErrorList* onSwitchSnapshot();
    // The scrolled view's layout changed; ignored during a drag (the view's echo).
    [[nodiscard]] virtual CErrorList* onUpdateScroller();

    // ---- view overrides --------------------------------------------------------------------
    [[nodiscard]] CErrorList* onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
    bool prepareDraw() override;
    [[nodiscard]] CErrorList* draw(CRenderJob* job) override;
    [[nodiscard]] CErrorList* onMousePress(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMousePressR(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseMove(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseRelease(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseReleaseR(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseExit() override;
    [[nodiscard]] CErrorList* onMouseWheel(CVariantMap& arguments) override;

    // ---- the model ---------------------------------------------------------------------------
    // The only writer of the offset: clamped to 0 .. 1 - ratio. followThumb moves the
    // thumb with it (an enlarged thumb at half speed, always containing the real range);
    // writeThrough sets the scrolled view's offset and the offset UI param.
    [[nodiscard]] CErrorList* setOffset(double offset, bool writeThrough, bool followThumb);
    // The only writer of the ratio: clamped to min ratio .. 1, anchored at the centre,
    // the start edge or the end edge (kAnchor...). Plain bars show or hide their parent.
    [[nodiscard]] CErrorList* setRatio(double ratio, int32_t anchor, bool writeThrough);
    // Offset and ratio from the scrolled view's area; nothing is written back.
    [[nodiscard]] CErrorList* syncFromScrolledView();
    // Stores the view in the current snapshot slot and shows the other one.
    [[nodiscard]] CErrorList* switchSnapshot();
    // Layer rectangles, image positions and hit zones from the thumb.
    void layoutLayers();

    // ---- state, read by tests and the painter --------------------------------------------
    double offset() const { return mOffset; }
    double ratio() const { return mRatio; }
    double thumbStart() const { return mThumbStart; }
    double thumbSize() const { return mThumbSize; }
    bool isVertical() const { return mIsVertical; }
    bool isResizeable() const { return mIsResizeable; }
    bool isScrolling() const { return mIsScrolling; }
    int32_t hoverPart() const { return mHoverPart; }
    int32_t dragZone() const { return mDragZone; }
    double repeatStep() const { return mRepeatStep; }
    double scrollTarget() const { return mScrollTarget; }
    const CZoneRect& zone(int32_t index) const { return mZones[index]; }
    int32_t frameLayer(int32_t frame) const { return mLayerIndex[frame]; }
    int32_t realRangeLayer() const { return mRealRangeLayer; }
    const CLinearBitmap::CPoint& imagePos(int32_t frame) const { return mImagePos[frame]; }
    const CDragInfo& dragInfo() const { return mDragInfo; }
    // The parent's state "shown" as last set by a plain bar: -1 never set, 0 cleared, 1
    // set; and whether that was immediate (while the editor opens).
    int32_t parentShown() const { return mParentShown; }
    bool parentShownImmediately() const { return mParentShownImmediately; }

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    // A whole update of the UI params: both go to the scrolled view (ratio first), then
    // the bar follows the view. Range updates are ignored.
    [[nodiscard]] CErrorList* onUIParamIdUpdate(const CUIParamUpdateRecord& record) override;

    ZEK_VIEW_TABLE_FORWARDERS(CScrollerBar)

private:
    // The bar's length along its axis in pixels.
    double axisLength() const;
    // The smallest thumb as a fraction of the bar.
    double minThumbSize(double length) const;
    // The scrolled view's offset and ratio along the axis (0 and 1 when it does not scroll).
    static void readViewRange(CView* view, bool vertical, double& offset, double& ratio);
    // The UI param of a registration when it is bound, else null.
    CUIParam* registeredParam(int32_t id) const;
    // Writes a normalised value to the UI param of a registration (when the handler is
    // active and the param present).
    void writeParam(int32_t id, double value);
    // Sets the scrolled view's "offset-x"/"offset-y" or "ratio-x"/"ratio-y".
    [[nodiscard]] CErrorList* setViewValue(CView* view, bool isRatio, double value);
    // The parent view's state "shown" of a plain bar.
    [[nodiscard]] CErrorList* showParent(bool shown, bool immediately);
    // The steps of the mouse: the hit zone dragged, and else paging towards the pointer.
    [[nodiscard]] CErrorList* startDrag(bool rightButton, bool isPan, bool allowPageScroll, double x, double y);
    [[nodiscard]] CErrorList* beginScroll(bool isPage, double direction, double target);
    // A left or right press: startDrag with page scrolling allowed.
    [[nodiscard]] CErrorList* pressDrag(bool rightButton, CVariantMap& arguments);
    // A drag from outside that is still running ends (press, exit).
    void endDragFromOutside();
    void setHoverPart(int32_t part);
    // q(x): x rounded to a whole number of scroll-step-size; 0 without a positive step.
    double quantised(double value) const;
    // The run loop's clock, in seconds.
    static double now();

    int32_t mLayerIndex[kFrameCount] = {};
    double mRepeatRate = 0.0;
    double mRepeatStep = 0.0;
    double mScrollTarget = -1.0;
    double mNextRepeatTime = 0.0;
    CLinearBitmap::CPoint mImagePos[kFrameCount] = {};
    int32_t mSnapshotIndex = 0;
    CPreparedImage mFrameImages[kFrameCount];
    uint32_t mPanMoveCount = 0;
    int32_t mHoverPart = zoneNone;
    CDragInfo mDragInfo;
    bool mIsScrolling = false;
    bool mIsCursorHidingDrag = false;
    bool mIsDragFromOutside = false;
    bool mIsPressed = false;
    bool mIsResizeable = false;
    bool mIsShowRealRange = false;
    bool mIsSnapshotsEnabled = false;
    bool mIsVertical = false;
    int32_t mDragZone = zoneNone;
    CZoneRect mZones[kZoneCount];
    int32_t mRealRangeLayer = -1;
    CTarget<CView*> mScrolledView;        // the owner's "scrolled-view"
    double mScrollFastFps = 0.0;
    double mScrollFrameSize = 0.0;
    double mScrollHoldTime = 0.0;
    double mOffset = 0.0;
    double mRatio = 1.0;
    double mScrollScreensPerSecond = 0.0;
    double mScrollStepSize = 0.0;
    CTarget<CUpdateTimer*> mScrollTimer;  // "scroll-timer", bound at initChilds
    CSnapshot mSnapshots[2];
    double mInitTime = 0.0;
    int32_t mOffsetParamId = -1;
    int32_t mRatioParamId = -1;
    double mThumbStart = 0.0;
    double mThumbSize = 1.0;
    int32_t mParentShown = -1;
    bool mParentShownImmediately = false;
    CColor mRealRangeColor; // white
};

} // namespace zek
