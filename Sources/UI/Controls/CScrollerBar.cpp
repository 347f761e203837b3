/*
 * Draws and drives a scroll bar whose thumb shows the visible part of a scrolled view; a
 * resizeable bar also zooms it. The model is an offset and a ratio, fractions of the content,
 * beside a thumb start and size that differ from them while the thumb is enlarged. Drags, wheel
 * turns and timer steps end in setOffset or setRatio, which clamp, write to the view and UI params
 * if asked, and call layoutLayers. Changes made in the view come back through
 * syncFromScrolledView. prepareDraw fills the frame images that draw then uses.
 */
#include "UI/Controls/CScrollerBar.h"

#include "Core/CClassInfo.h"
#include "Core/CStaticInit.h"
#include "Core/Rounding.h"
#include "Other/CColor.h"
#include "UI/Layout/CValueGraph.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Views/CRenderJob.h"
#include "UI/Views/CViewColorTable.h"

#include <algorithm>
#include <cmath>

namespace zek {

namespace {

// A hair above the machine epsilon: smaller changes are none.
constexpr double kChangeEpsilon = 2.2204461e-16;
// A bar shorter than this along its axis neither lays out nor changes its ratio.
constexpr double kMinLength = 0.1;
// The shortest thumb, in markup pixels.
constexpr double kMinThumbPixels = 40.0;
// Of a handle image, the outer part that grips it.
constexpr double kGripShare = 0.6;
// The step repeat of the arrow buttons: at every timer tick.
constexpr double kStepRepeatRate = 9999.0;
// A thumb zooming around its centre may reach this far past 1 - ratio before the end is
// pinned instead.
constexpr double kEndPinSlack = 0.01;
// The real range inside an enlarged thumb: white at 64 of 255.
constexpr double kRealRangeOpacity = 64.0 / 255.0;
// "button" of mouse moves.
constexpr int32_t kLeftButton = 76;
constexpr int32_t kRightButton = 82;
// A pan puts the hidden cursor back at every this many moves.
constexpr uint32_t kPanMovesPerRestore = 10;

// The limit scales with both values. From 0 to 0 compares 0 with 0 and is no change, while from 0
// to any other number is one. setOffset and setRatio rely on this to skip writes and repaints that
// would alter nothing.
bool changes(double from, double to)
{
    return std::fabs(to - from) > (std::fabs(from) + std::fabs(to)) * kChangeEpsilon;
}

// To 1/128 of a pixel, then to a whole pixel.
double snapPixel(double x)
{
    // The first rounding absorbs small noise: 10.4999 becomes 10.5 and then 11, just as an exact
    // 10.5 does.
    return roundHalfAway(roundHalfAway(x * 128.0) / 128.0);
}

// Lets a call be wrapped and returned in one line: null, for success, passes through, and an error
// gets the bar's name added.
CErrorList* framed(CErrorList* error, CObject* bar)
{
    return error ? ZEK_PASS_ON_OBJECT(error, bar->getFullName()) : nullptr;
}

} // namespace

CScrollerBar::CScrollerBar()
{
    mRealRangeColor.setLinearRamp(255, 255, 255);
}

CScrollerBar::~CScrollerBar()
{
    mScrollTimer.release();
    mScrolledView.release();
    mDragInfo.endDrag();
}

CObject* CScrollerBar::create()
{
    return new CScrollerBar();
}

// The event names here must match those given to the scrolled view reference, the view's listener
// and the timer in init and initChilds, or their notices reach no handler.
void CScrollerBar::registerClass(CClassInfo* info)
{
    CView::registerClass(info);
    info->setAttrHandler("scroll-step-size", &forwardAttr<&CScrollerBar::attrScrollStepSize>);
    info->setEventHandlerWithArgs("change-ratio-by", &forwardEventArgs<&CScrollerBar::onChangeRatioBy>);
    info->setEventHandlerWithArgs("scroll-start", &forwardEventArgs<&CScrollerBar::onScrollStart>);
    info->setEventHandler("scroll-stop", &forwardEvent<&CScrollerBar::onScrollStop>);
    info->setEventHandler("scroll-timer", &forwardEvent<&CScrollerBar::onScrollTimer>);
    info->setEventHandler("scrolled-view-changed", &forwardEvent<&CScrollerBar::onScrolledViewChanged>);
    info->setEventHandler("switch-snapshot", &forwardEvent<&CScrollerBar::onSwitchSnapshot>);
    info->setEventHandler("update-scroller", &forwardEvent<&CScrollerBar::onUpdateScroller>);
}

// ---- passes ---------------------------------------------------------------------------------

CErrorList* CScrollerBar::init()
{
    if (CErrorList* error = CView::init())
        return framed(error, this);
    // The bar works without its UI params; a present but inactive one still disables it.
    disableWhenAbsent = false;
    allowAbsent = true;
    mOffsetParamId = registerUIParam(CString(".ui-param-offset"), true);
    mRatioParamId = registerUIParam(CString(".ui-param-ratio"), true);

    mIsVertical = getAttrBool("is-vertical");
    mIsResizeable = getAttrBool("is-resizeable");
    mIsShowRealRange = getAttrBool("is-show-real-range");
    mIsSnapshotsEnabled = getAttrBool("is-snapshots-enabled");
    mScrollFastFps = getAttrDouble("scroll-fast-fps");
    mScrollFrameSize = getAttrDouble("scroll-frame-size");
    mScrollHoldTime = getAttrDouble("scroll-hold-time");
    mScrollScreensPerSecond = getAttrDouble("scroll-screens-per-second");
    mScrollStepSize = getAttrDouble("scroll-step-size");
    mInitTime = getFrameTime();

    for (int32_t& layer : mLayerIndex)
        layer = addDrawLayer();
    if (mIsShowRealRange)
        mRealRangeLayer = addDrawLayer();
    if (CViewColorTable* table = colorTable()) {
        table->setSlotName(0, CString());
        table->setSlotName(1, CString("Edge"));
    }

    // The scrolled view is bound below, so this changes nothing yet.
    if (CErrorList* error = syncFromScrolledView())
        return framed(error, this);
    // A resizeable bar also serves for zooming, so it is shown from the start, and setRatio does
    // not hide it when the whole content fits.
    if (mIsResizeable)
        if (CErrorList* error = showParent(true, true))
            return framed(error, this);

    CObject* barOwner = owner();
    mScrolledView.init(barOwner, CString(), CString("scrolled-view-changed"), this, CString("scrolled-view"));
    // The path of the view comes from the owner, so without an owner no update events are listened
    // to.
    if (barOwner) {
        const CString path = barOwner->getAttrString("scrolled-view");
        if (!path.isEmpty())
            listenObject(barOwner->makeFullPath(path), CString("update-scroller"), CString("update-scroller"));
    }
    return nullptr;
}

CErrorList* CScrollerBar::initChilds()
{
    if (CErrorList* error = CView::initChilds())
        return framed(error, this);
    mScrollTimer.init(this, CString(), CString(), this, CString("scroll-timer"));
    // The ticks are listened to all the time; onScrollTimer ignores them unless a scroll runs.
    mScrollTimer.listen(CString("tick"), CString("scroll-timer"));
    return nullptr;
}

// ---- helpers --------------------------------------------------------------------------------

double CScrollerBar::axisLength() const
{
    return mIsVertical ? totalRect().height : totalRect().width;
}

// The smallest thumb as a share of the bar. On a bar of 200 at scale 1 it is 40 / 200 = 0.2; on
// one of 30 it is 1, the whole bar. A length of zero or less gives 1 and avoids the division.
double CScrollerBar::minThumbSize(double length) const
{
    if (length <= 0.0)
        return 1.0;
    return std::min(length, kMinThumbPixels * windowScale()) / length;
}

// Offset 0 and ratio 1, everything visible, stand for a view without a scrollable area.
void CScrollerBar::readViewRange(CView* view, bool vertical, double& offset, double& ratio)
{
    offset = 0.0;
    ratio = 1.0;
    CViewArea* area = view->area();
    if (!area || !area->isScrollable())
        return;
    offset = area->nodeValue(vertical ? CViewArea::slotScrollOffsetY : CViewArea::slotScrollOffsetX);
    ratio = area->nodeValue(vertical ? CViewArea::slotRatioY : CViewArea::slotRatioX);
}

CUIParam* CScrollerBar::registeredParam(int32_t id) const
{
    const RegistrationMap::Node* node = registrations().find(id);
    return node ? node->value.param : nullptr;
}

// Does nothing unless the param exists and the bar is active in registration mode, so callers need
// not test for that.
void CScrollerBar::writeParam(int32_t id, double value)
{
    if (!isRegistrationMode() || !isActive())
        return;
    if (CUIParam* param = registeredParam(id)) {
        CUIParamValue norm;
        norm[0] = value;
        param->setNormValue(0, -1, norm);
    }
}

CErrorList* CScrollerBar::setViewValue(CView* view, bool isRatio, double value)
{
    const char* name = isRatio ? (mIsVertical ? "ratio-y" : "ratio-x") : (mIsVertical ? "offset-y" : "offset-x");
    return framed(view->setAttrChecked(CString(name), value, true), this);
}

CErrorList* CScrollerBar::showParent(bool shown, bool immediately)
{
    // The parent's view states take the request; the bar keeps what it asked for.
    mParentShown = shown ? 1 : 0;
    mParentShownImmediately = immediately;
    CView* parent = parentView();
    if (!parent)
        return nullptr;
    // Directly, not through "set-state", whose handler always animates.
    const CString state("shown");
    return framed(shown ? parent->setStates(state, immediately) : parent->unsetStates(state, immediately), this);
}

// With a step of 0.05, 0.13 becomes 0.15 and 0.02 becomes 0. A step that is not above 0 gives 0
// instead of being divided by, and then beginScroll moves nothing.
double CScrollerBar::quantised(double value) const
{
    if (!(mScrollStepSize > 0.0))
        return 0.0;
    return roundHalfAway(value / mScrollStepSize) * mScrollStepSize;
}

double CScrollerBar::now()
{
    return loopSecondsSinceStart();
}

// The hover alters only the colours chosen in prepareDraw, so a change needs a repaint but no new
// layout.
void CScrollerBar::setHoverPart(int32_t part)
{
    if (mHoverPart == part)
        return;
    mHoverPart = part;
    invalidateArea();
}

// ---- the model ------------------------------------------------------------------------------

CErrorList* CScrollerBar::setOffset(double offset, bool writeThrough, bool followThumb)
{
    CView* view = mScrolledView.resolve();
    if (!view)
        return nullptr;
    // The offset runs from 0 to 1 - mRatio, so that the visible range ends inside the content:
    // with a ratio of 0.25, 0.9 becomes 0.75. A caller that changes the ratio too must set mRatio
    // first, as setRatio does.
    const double next = offset < 0.0 ? 0.0 : std::min(1.0 - mRatio, offset);
    if (!changes(mOffset, next))
        return nullptr;
    const double d = next - mOffset;
    mOffset = next;
    // setRatio passes false here because it places the thumb itself.
    if (followThumb) {
        mThumbStart += d;
        // Take ratio 0.05, a thumb of 0.2 starting at 0.4, and an offset going from 0.5 to 0.7.
        // The thumb start moves by half, to 0.5, but the range then ends at 0.75, past the thumb's
        // end at 0.7, so the start becomes 0.55.
        if (mThumbSize > mRatio) {
            // An enlarged thumb moves at half speed but always holds the real range.
            mThumbStart -= 0.5 * d;
            if (d < 0.0 && mThumbStart > mOffset)
                mThumbStart = mOffset;
            else if (d > 0.0 && mOffset + mRatio > mThumbStart + mThumbSize)
                mThumbStart = mOffset + mRatio - mThumbSize;
        }
        mThumbStart = std::max(0.0, mThumbStart);
        mThumbStart = std::min(1.0 - mThumbSize, mThumbStart);
    }
    // syncFromScrolledView passes false, so values that came from the view are not sent back to
    // it.
    if (writeThrough) {
        if (CErrorList* error = setViewValue(view, false, mOffset))
            return error;
        writeParam(mOffsetParamId, mOffset);
    }
    layoutLayers();
    invalidateArea();
    view->invalidateArea();
    return nullptr;
}

CErrorList* CScrollerBar::setRatio(double ratio, int32_t anchor, bool writeThrough)
{
    CView* view = mScrolledView.resolve();
    const double length = axisLength();
    if (!view || length < kMinLength)
        return nullptr;
    const CViewArea* viewArea = view->area();
    const double minRatio = viewArea ? (mIsVertical ? viewArea->minRatioY() : viewArea->minRatioX()) : 0.0;
    const double next = std::max(minRatio, std::min(1.0, ratio));
    if (!changes(mRatio, next))
        return nullptr;
    const double d = next - mRatio;
    const double minThumb = minThumbSize(length);

    if (anchor == kAnchorCentre) {
        // mRatio must change before setOffset, which clamps with it. From offset 0.4 and ratio 0.2
        // to ratio 0.3, the target is 0.35 and the centre stays at 0.5. From offset 0.78, which is
        // above 0.71, the target is 0.7 and the range ends at 1.
        mRatio = next;
        // Near the end the end stays pinned; elsewhere the centre stays.
        const double target = mOffset > 1.0 - next + kEndPinSlack ? 1.0 - next : mOffset - 0.5 * d;
        if (CErrorList* error = setOffset(target, writeThrough, false))
            return error;
        // A thumb at its minimum size is centred on the real range, then held to the bar: offset
        // 0.5, ratio 0.1 and minimum 0.2 put it at 0.45. This follows setOffset, as it needs the
        // final mOffset.
        if (mRatio < minThumb) {
            mThumbSize = minThumb;
            mThumbStart = std::min(1.0 - minThumb, std::max(0.0, mOffset + (mRatio - minThumb) / 2.0));
        } else {
            mThumbStart = mOffset;
            mThumbSize = mRatio;
        }
    } else if (anchor == kAnchorStart) {
        // The start edge moves and the end edge stays, because the offset loses just what the
        // ratio gains. With offset 0.1, ratio 0.3 and a growth of 0.2, c is held to 0.1: the
        // offset becomes 0, the ratio 0.4, and the end is still 0.4.
        const double oldOffset = mOffset;
        const double oldRatio = mRatio;
        const double oldThumbStart = mThumbStart;
        const double oldThumbEnd = mThumbStart + mThumbSize;
        // The start edge cannot pass 0.
        const double c = oldOffset - d < 0.0 ? oldOffset : d;
        const double newOffset = oldOffset - c;
        mRatio = oldRatio + c;
        if (mRatio > minThumb) {
            mThumbStart = std::min(newOffset, 1.0 - mRatio);
            mThumbSize = mRatio;
        } else {
            mThumbSize = minThumb;
            const bool keepStart = mRatio > oldRatio && oldThumbStart > oldOffset && oldThumbEnd > mRatio + oldOffset;
            mThumbStart = keepStart ? oldOffset : oldThumbEnd - minThumb;
        }
        // Called once the thumb is placed, since setOffset lays the layers out, and with
        // followThumb false, so that it does not shift the thumb again.
        if (CErrorList* error = setOffset(newOffset, writeThrough, false))
            return error;
    } else if (anchor == kAnchorEnd) {
        // Only the end edge moves and the offset stays, so setOffset is not called: at offset 0.7,
        // a ratio of 0.4 is cut to 0.3.
        const double oldThumbStart = mThumbStart;
        mRatio = next;
        // The end edge cannot pass 1.
        if (mOffset > 1.0 - mRatio)
            mRatio = 1.0 - mOffset;
        if (mRatio > minThumb) {
            mThumbStart = mOffset;
            mThumbSize = mRatio;
        } else {
            mThumbSize = minThumb;
            const double start = mOffset + mRatio - minThumb;
            // The enlarged thumb rests until a growing range reaches past its end, and is then
            // pushed along. With minimum 0.2, thumb start 0.45 and offset 0.5, a ratio grown to
            // 0.18 gives a start of 0.48.
            mThumbStart = d > 0.0 && start > oldThumbStart ? start : oldThumbStart;
        }
    }

    if (writeThrough) {
        if (CErrorList* error = setViewValue(view, true, mRatio))
            return error;
        writeParam(mRatioParamId, mRatio);
    }
    if (!mIsResizeable) {
        // Shown only while the content overflows; without animation while the editor opens.
        const bool immediately = getFrameTime() - mInitTime < 1.0;
        if (CErrorList* error = showParent(changes(mRatio, 1.0), immediately))
            return error;
    }
    // Needed even where setOffset has laid out the layers: the thumb may have been placed after
    // that, or the offset may not have changed at all.
    layoutLayers();
    invalidateArea();
    view->invalidateArea();
    return nullptr;
}

CErrorList* CScrollerBar::syncFromScrolledView()
{
    CView* view = mScrolledView.resolve();
    if (!view)
        return nullptr;
    double offset = 0.0;
    double ratio = 1.0;
    // Say the bar has offset 0 and ratio 0.5, and the view reports 0.75 and 0.2. The first call
    // stops at 0.5, the centred ratio change moves that to 0.65, and the second call reaches 0.75.
    readViewRange(view, mIsVertical, offset, ratio);
    // The first offset may be clamped by the old ratio; the second restores it after the
    // centred ratio change.
    if (CErrorList* error = setOffset(offset, false, true))
        return error;
    if (CErrorList* error = setRatio(ratio, kAnchorCentre, false))
        return error;
    if (CErrorList* error = setOffset(offset, false, true))
        return error;
    // The calls above return early when nothing changed, so the layout is done here in any case.
    layoutLayers();
    return nullptr;
}

CErrorList* CScrollerBar::onUIParamIdUpdate(const CUIParamUpdateRecord& record)
{
    if (record.count != 0)
        return nullptr;
    CView* view = mScrolledView.resolve();
    if (!view)
        return nullptr;
    // A bar with one of the two UI params follows that one alone.
    CUIParam* offsetParam = registeredParam(mOffsetParamId);
    CUIParam* ratioParam = registeredParam(mRatioParamId);
    if (ratioParam)
        if (CErrorList* error = setViewValue(view, true, ratioParam->getNormValue(0, -1)[0]))
            return error;
    if (offsetParam)
        if (CErrorList* error = setViewValue(view, false, offsetParam->getNormValue(0, -1)[0]))
            return error;
    // The param values went to the view alone; the bar now reads the range back from it, so its
    // model follows what the view holds.
    return syncFromScrolledView();
}

CErrorList* CScrollerBar::onScrolledViewChanged()
{
    if (!mScrolledView.resolve())
        return nullptr;
    // An active UI param wins over the range of a newly bound view: its value is set on the view
    // first.
    const bool hasParam = registeredParam(mOffsetParamId) || registeredParam(mRatioParamId);
    if (hasParam && isRegistrationMode() && isActive())
        if (CErrorList* error = onUIParamIdUpdate(CUIParamUpdateRecord{}))
            return error;
    if (CViewArea* own = area()) {
        own->setForceNotify();
        own->graph().queueAreaChanged(own);
    }
    return nullptr;
}

CErrorList* CScrollerBar::onUpdateScroller()
{
    // During a drag the view only echoes the bar's own changes.
    if (mDragZone != zoneNone)
        return nullptr;
    return syncFromScrolledView();
}

CErrorList* CScrollerBar::onChangeRatioBy(CVariantMap& arguments)
{
    if (!mIsResizeable)
        return nullptr;
    return setRatio(mRatio + arguments.getDouble("delta"), kAnchorCentre, true);
}

// A value that cannot be read as a number gives 0, for which quantised returns 0, so paging and
// steps stop moving.
CErrorList* CScrollerBar::attrScrollStepSize(CVariant& value)
{
    double step = 0.0;
    mScrollStepSize = value.readDouble(step) ? step : 0.0;
    return nullptr;
}

CErrorList* CScrollerBar::onSwitchSnapshot()
{
    return switchSnapshot();
}

CErrorList* CScrollerBar::switchSnapshot()
{
    if (!mIsSnapshotsEnabled)
        return nullptr;
    CView* view = mScrolledView.resolve();
    if (!view)
        return nullptr;
    // Two slots take turns. With index 0, the present range is stored in slot 0 and slot 1 is
    // applied; the next switch stores into slot 1 and brings slot 0 back.
    CSnapshot& current = mSnapshots[mSnapshotIndex];
    readViewRange(view, mIsVertical, current.offset, current.ratio);
    mSnapshotIndex = 1 - mSnapshotIndex;
    const CSnapshot next = mSnapshots[mSnapshotIndex];
    if (CErrorList* error = setViewValue(view, false, next.offset))
        return error;
    if (CErrorList* error = setViewValue(view, true, next.ratio))
        return error;
    if (CErrorList* error = view->updateScroller())
        return framed(error, this);
    // The values went straight to the view, past setOffset and setRatio, so the params are written
    // here.
    writeParam(mOffsetParamId, next.offset);
    writeParam(mRatioParamId, next.ratio);
    mHoverPart = zoneNone;
    invalidateArea();
    return nullptr;
}

// ---- layout and drawing -----------------------------------------------------------------------

CErrorList* CScrollerBar::onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip)
{
    if (CErrorList* error = CView::onViewAreaUpdate(total, clip))
        return framed(error, this);
    // Offset, ratio and thumb are fractions, so a new size only needs the pixel layout done again.
    layoutLayers();
    return nullptr;
}

void CScrollerBar::layoutLayers()
{
    const double length = axisLength();
    if (length < kMinLength || drawLayers().count() < 2 + kFrameCount)
        return;
    const double across = mIsVertical ? totalRect().width : totalRect().height;
    const auto frameLength = [this](int32_t frame) {
        double width = 0.0;
        double height = 0.0;
        getImageSetRange(frame, true, width, height, true);
        return mIsVertical ? height : width;
    };
    const double s1 = frameLength(frameEndCap);
    const double s2 = frameLength(frameStartCap);
    // On a bar that is not resizeable the handles have length 0, so setLayer clears their layers
    // and the body zone takes the whole thumb.
    const double s3 = mIsResizeable ? frameLength(frameEndHandle) : 0.0;
    const double s4 = mIsResizeable ? frameLength(frameStartHandle) : 0.0;
    // The grip is shorter than the handle image: an image of 20 gives a zone of 12, and the rest
    // of it counts as body.
    const double g3 = mIsResizeable ? roundHalfAway(kGripShare * s3) : 0.0;
    const double g4 = mIsResizeable ? roundHalfAway(kGripShare * s4) : 0.0;
    const double tS = mThumbStart * length;
    const double tL = mThumbSize * length;
    const double tE = tS + tL;

    // A rectangle from a, length b along the axis, across the whole bar.
    const auto along = [this, across](double from, double extent) {
        return mIsVertical ? CViewAreaRect{0.0, from, across, extent} : CViewAreaRect{from, 0.0, extent, across};
    };
    const auto setLayer = [this](int32_t layer, const CViewAreaRect& r) {
        if (r.width <= 0.0 || r.height <= 0.0)
            clearDrawLayerRect(layer);
        else
            snapImageRect(layer, r);
    };

    // Placed from the offset and ratio instead of the thumb, in the middle fifth of the bar's
    // breadth, so it shows the true range while the thumb is enlarged.
    if (mIsShowRealRange && mRealRangeLayer >= 0) {
        const CViewAreaRect& t = totalRect();
        const CViewAreaRect range =
            mIsVertical ? CViewAreaRect{0.4 * t.width, mOffset * length, 0.2 * t.width, mRatio * length}
                        : CViewAreaRect{mOffset * length, 0.4 * t.height, mRatio * length, 0.2 * t.height};
        setLayer(mRealRangeLayer, range);
    }
    // The two caps are snapped separately and the body fills what lies between them, so no gap
    // opens. With caps of 8, a thumb from 10.3 to 90.2 has its caps at 10 and 82, and the body
    // starts at 18 with a length of 64.
    const double p0 = snapPixel(tS);
    const double p1 = snapPixel(tE - s1);
    setLayer(mLayerIndex[frameStartCap], along(p0, s2));
    setLayer(mLayerIndex[frameEndCap], along(p1, s1));
    setLayer(mLayerIndex[frameBody], along(p0 + s2, roundHalfAway(p1 - (p0 + s2))));
    setLayer(mLayerIndex[frameStartHandle], along(tS, s4));
    setLayer(mLayerIndex[frameEndHandle], along(tE - s3, s3));

    const auto zoneAlong = [this, across](double from, double extent) {
        return mIsVertical ? CZoneRect{0.0, from, across, extent} : CZoneRect{from, 0.0, extent, across};
    };
    // On a thumb longer than both grips the zones join without gap or overlap: from 100 to 200
    // with grips of 12, they are 100 to 112, 112 to 188 and 188 to 200. The mouse handlers test
    // the pointer against them, so they must follow each move of the thumb.
    mZones[zoneStartHandle] = zoneAlong(tS, g4);
    mZones[zoneBody] = zoneAlong(tS + g4, tL - g3 - g4);
    mZones[zoneEndHandle] = zoneAlong(tE - g3, g3);

    for (int32_t frame = 0; frame < kFrameCount; ++frame) {
        // Along the axis at the start (the end handle at the end), centred across.
        const int32_t alongAxis = frame == frameEndHandle ? 1 : -1;
        getAlignedImageCoords(frame, true, mIsVertical ? 0 : alongAxis, mIsVertical ? alongAxis : 0,
                              mLayerIndex[frame], mImagePos[frame]);
    }
}

bool CScrollerBar::prepareDraw()
{
    CViewColorTable* table = colorTable();
    const int32_t paintedState = table ? table->stateIndex : 0;
    const auto selectState = [table](bool active, const char* name) {
        if (table)
            table->stateIndex = table->stateIndexOf(CString(active ? name : ""));
    };
    // Body and caps light up together when the pointer is on the body; each handle lights up only
    // for itself.
    selectState(mHoverPart == zoneBody, "Hilite");
    for (int32_t frame : {frameBody, frameEndCap, frameStartCap})
        drawImageSetRange(mFrameImages[frame], frame, true, false, nullptr, 1.0);
    if (mIsResizeable) {
        selectState(mHoverPart == zoneEndHandle, "Hover");
        drawImageSetRange(mFrameImages[frameEndHandle], frameEndHandle, true, false, nullptr, 1.0);
        selectState(mHoverPart == zoneStartHandle, "Hover");
        drawImageSetRange(mFrameImages[frameStartHandle], frameStartHandle, true, false, nullptr, 1.0);
    }
    // The frames hold their colours now; the state the painter selected stays, so that
    // render threads drawing the bar in several sectors at once find nothing to change.
    if (table)
        table->stateIndex = paintedState;
    return true;
}

// Uses the images prepareDraw has filled. The order matters where layers overlap: body, caps,
// handles, then the real range on top.
CErrorList* CScrollerBar::draw(CRenderJob* job)
{
    if (!job || !job->target)
        return nullptr;
    // The body repeats along the axis to fill the thumb's middle.
    drawImageLayer(job, mFrameImages[frameBody], mImagePos[frameBody], mLayerIndex[frameBody], !mIsVertical,
                   mIsVertical);
    for (int32_t frame : {frameEndCap, frameStartCap})
        drawImageLayer(job, mFrameImages[frame], mImagePos[frame], mLayerIndex[frame], false, false);
    if (mIsResizeable)
        for (int32_t frame : {frameEndHandle, frameStartHandle})
            drawImageLayer(job, mFrameImages[frame], mImagePos[frame], mLayerIndex[frame], false, false);
    if (mIsShowRealRange) {
        CLinearBitmap::CRect rect;
        if (clipDrawLayer(mRealRangeLayer, *job, rect)) {
            job->target->fillRect(rect, mRealRangeColor, 255, kRealRangeOpacity * effectiveDrawOpacity());
        }
    }
    return nullptr;
}

// ---- gestures ---------------------------------------------------------------------------------

void CScrollerBar::endDragFromOutside()
{
    // A drag begun on the bar itself is left alone, so onMouseExit, which also calls this, does
    // not end it.
    if (!mIsDragFromOutside)
        return;
    mDragInfo.endDrag();
    mDragZone = zoneNone;
    if (CView* view = mScrolledView.resolve())
        view->invalidateArea();
    mIsDragFromOutside = false;
}

CErrorList* CScrollerBar::startDrag(bool rightButton, bool isPan, bool allowPageScroll, double x, double y)
{
    const double length = axisLength();
    for (int32_t i = 0; i < kZoneCount; ++i) {
        // A pan takes the body wherever the pointer is. The zone already being dragged is skipped,
        // because onMouseMove calls this again at later moves of a drag from outside and would
        // otherwise restart it.
        const bool hit = isPan ? i == zoneBody : mZones[i].contains(x, y);
        if (!hit || i == mDragZone)
            continue;
        mDragZone = i;
        // The cursor hides for handles, right drags and pans, and for a left drag of the
        // body only while the thumb is enlarged (else the thumb stays under it).
        const bool hide = i != zoneBody || rightButton || isPan || mThumbSize > mRatio;
        mIsCursorHidingDrag = hide && !mIsDragFromOutside;
        if (CErrorList* error =
                mDragInfo.beginDrag(this, nullptr, mIsVertical, hide && !mIsDragFromOutside, false))
            return framed(error, this);
        // The limits are the pixels the thumb can still travel from where it is: at length 200,
        // offset 0.5 and ratio 0.25 they are -100 and 50.
        if (!mIsResizeable)
            mDragInfo.setLimits(-mOffset * length, (1.0 - mRatio) * length - mOffset * length);
    }
    // No zone was hit, so the press lies beside the thumb, and paging goes towards the pointer.
    // The length test also keeps pos / length from dividing by zero.
    if (mDragZone == zoneNone && allowPageScroll && !rightButton && length >= kMinLength) {
        const double pos = mIsVertical ? y : x;
        const double bodyStart = mIsVertical ? mZones[zoneBody].y : mZones[zoneBody].x;
        return beginScroll(true, pos < bodyStart ? -1.0 : 1.0, pos / length);
    }
    return nullptr;
}

CErrorList* CScrollerBar::onMousePress(CVariantMap& arguments)
{
    if (CErrorList* error = CView::onMousePress(arguments))
        return framed(error, this);
    // A drag from outside is closed before this press starts its own, or startDrag would skip the
    // zone as one already dragged.
    endDragFromOutside();
    mIsPressed = true;
    if (!mScrolledView.resolve())
        return nullptr;
    const bool isPan = arguments.getBool("is-pan");
    if (arguments.getBool("is-double-click") && !isPan && mIsSnapshotsEnabled)
        return switchSnapshot();
    return pressDrag(false, arguments);
}

CErrorList* CScrollerBar::onMousePressR(CVariantMap& arguments)
{
    if (CErrorList* error = CView::onMousePressR(arguments))
        return framed(error, this);
    return pressDrag(true, arguments);
}

CErrorList* CScrollerBar::pressDrag(bool rightButton, CVariantMap& arguments)
{
    const bool isPan = arguments.getBool("is-pan");
    if (CErrorList* error = startDrag(rightButton, isPan, true, arguments.getDouble("x"), arguments.getDouble("y")))
        return error;
    // A pan drags the body wherever it began.
    if (isPan)
        setHoverPart(zoneBody);
    return nullptr;
}

CErrorList* CScrollerBar::onMouseMove(CVariantMap& arguments)
{
    if (CErrorList* error = CView::onMouseMove(arguments))
        return framed(error, this);
    const double length = axisLength();
    if (length < kMinLength)
        return nullptr;
    const double x = arguments.getDouble("x");
    const double y = arguments.getDouble("y");
    const bool isPan = arguments.getBool("is-pan");
    const int32_t button = arguments.getInt("button");

    // In a popup window the thumb can be grabbed by a press made elsewhere in it.
    CView* windowRoot = rootView();
    // A press on the bar sets mIsPressed, so a left button held without it was pressed elsewhere.
    // Paging is not allowed for such a drag; it begins only when the pointer meets a zone.
    if (button == kLeftButton && windowRoot && windowRoot->getAttrBool("is-popup-window") && !mIsPressed) {
        mIsDragFromOutside = true;
        if (CErrorList* error = startDrag(false, isPan, false, x, y))
            return error;
    }

    bool hovered = false;
    for (int32_t i = 0; i < kZoneCount; ++i) {
        if (mDragZone == zoneNone) {
            if (mZones[i].contains(x, y) && !isPan) {
                hovered = true;
                setHoverPart(i);
            }
            continue;
        }
        if (mDragZone != i)
            continue;
        mDragInfo.updateDrag(arguments.getBool("is-shift"), false);
        if (mDragInfo.hideCursor) {
            if (isPan) {
                if (++mPanMoveCount % kPanMovesPerRestore == 0)
                    mDragInfo.restoreCursorPos();
            } else {
                const double pos = mIsVertical ? y : x;
                const double extent = mIsVertical ? totalRect().height : totalRect().width;
                if (pos < 0.0 || pos > extent)
                    mDragInfo.restoreCursorPos();
            }
        }
        // A step in pixels becomes a share of the bar: 20 on a bar of 200 is 0.1. Moved forward by
        // that, the start handle takes 0.1 off the ratio, the end handle adds it, and a left drag
        // of the body adds it to the offset.
        const double d = (mIsVertical ? mDragInfo.record(0).stepY : mDragInfo.record(0).stepX) / length;
        CErrorList* error = nullptr;
        if (i == zoneStartHandle)
            error = setRatio(mRatio - d, kAnchorStart, true);
        else if (i == zoneEndHandle)
            error = setRatio(mRatio + d, kAnchorEnd, true);
        else if (mIsResizeable && button == kRightButton)
            // Right or up zooms out, left or down zooms in.
            error = setRatio(mIsVertical ? mRatio - d : mRatio + d, kAnchorCentre, true);
        else
            error = setOffset(mOffset + d, true, true);
        if (error)
            return error;
    }
    if (!hovered && mDragZone == zoneNone)
        setHoverPart(zoneNone);

    if (mIsScrolling) {
        // Paging follows the pointer.
        const double pos = mIsVertical ? y : x;
        const double bodyStart = mIsVertical ? mZones[zoneBody].y : mZones[zoneBody].x;
        // Only the sign changes: paging turns round when the pointer crosses the start of the
        // body, and the size of its step stays.
        mRepeatStep = pos < bodyStart ? -std::fabs(mRepeatStep) : std::fabs(mRepeatStep);
        mScrollTarget = pos / length;
    }
    return nullptr;
}

CErrorList* CScrollerBar::onMouseRelease(CVariantMap& arguments)
{
    if (CErrorList* error = CView::onMouseRelease(arguments))
        return framed(error, this);
    mIsPressed = false;
    const CHIDInfo* hid = getHIDInfo();
    const bool cursorHidden = hid && (hid->cursorHidden || hid->cursorHideCount > 0);
    // This must come before mDragZone is cleared and the drag ended: the zone tells which part was
    // dragged, and its rectangle is that of the latest layout.
    if (cursorHidden && mDragZone != zoneNone) {
        // The cursor shows again on the part just dragged.
        const CZoneRect& z = mZones[mDragZone];
        mDragInfo.centerCursorOn(CRectD{z.x, z.y, z.w, z.h});
    }
    mDragZone = zoneNone;
    if (arguments.getBool("is-pan"))
        setHoverPart(zoneNone);
    mDragInfo.endDrag();
    mIsScrolling = false;
    return nullptr;
}

CErrorList* CScrollerBar::onMouseReleaseR(CVariantMap& arguments)
{
    if (CErrorList* error = CView::onMouseReleaseR(arguments))
        return framed(error, this);
    if (mDragZone != zoneNone) {
        if (arguments.getBool("is-pan")) {
            setHoverPart(zoneNone);
        } else {
            const CZoneRect& z = mZones[mDragZone];
            mDragInfo.centerCursorOn(CRectD{z.x, z.y, z.w, z.h});
        }
        mDragZone = zoneNone;
    }
    mDragInfo.endDrag();
    return nullptr;
}

CErrorList* CScrollerBar::onMouseExit()
{
    setHoverPart(zoneNone);
    endDragFromOutside();
    return nullptr;
}

CErrorList* CScrollerBar::onMouseWheel(CVariantMap& arguments)
{
    if (mDragZone != zoneNone)
        return nullptr;
    setHoverPart(zoneNone);
    const double delta = arguments.getDouble("delta");
    if (mIsResizeable) {
        if (CErrorList* error = setRatio(mRatio + 0.1 * delta, kAnchorCentre, true))
            return error;
    } else if (CView* view = mScrolledView.resolve()) {
        // Half a visible page per wheel unit, the page measured vertically on both bars.
        const double total = view->totalRect().height;
        // With 300 of 1200 visible the page is 0.25, so a delta of 1 takes 0.125 off the offset. A
        // view without height gives a page of 0, and the offset stays.
        const double page = total > 0.0 ? view->clipRect().height / total : 0.0;
        if (CErrorList* error = setOffset(mOffset - 0.5 * page * delta, true, true))
            return error;
    }
    // The hover follows the moved thumb.
    return onMouseMove(arguments);
}

// ---- repeating scroll --------------------------------------------------------------------------

CErrorList* CScrollerBar::beginScroll(bool isPage, double direction, double target)
{
    CUpdateTimer* timer = mScrollTimer.resolve();
    if (!timer)
        return nullptr;
    const double interval = std::max(0, timer->interval()) * 0.001;
    // Both amounts are shares of the visible range, which is why they are multiplied by mRatio
    // below. A step repeat covers one timer interval at the given speed: 20 ms at 2 screens per
    // second is 0.04.
    const double perTick = isPage ? mScrollFrameSize : interval * mScrollScreensPerSecond;
    const double jump = isPage ? mScrollFrameSize : mScrollStepSize;
    // The first move comes at once. With a frame size of 0.9, a step size of 0.1 and a ratio of
    // 0.2, a page moves the offset by 0.18.
    if (CErrorList* error = setOffset(mOffset + quantised(jump) * mRatio * direction, true, true))
        return error;
    mRepeatRate = isPage ? mScrollFastFps : kStepRepeatRate;
    mRepeatStep = quantised(perTick) * direction * mRatio;
    // The hold time delays the first repeat, so a short press moves just once.
    mNextRepeatTime = now() + mScrollHoldTime;
    mScrollTarget = target;
    mIsScrolling = true;
    return nullptr;
}

CErrorList* CScrollerBar::onScrollStart(CVariantMap& arguments)
{
    // A target of -1 lies below any offset, so with it the pause test in onScrollTimer cannot
    // hold. A delta of 0 counts as backwards.
    return beginScroll(false, arguments.getDouble("delta") > 0.0 ? 1.0 : -1.0, -1.0);
}

CErrorList* CScrollerBar::onScrollStop()
{
    mIsScrolling = false;
    return nullptr;
}

CErrorList* CScrollerBar::onScrollTimer()
{
    // The next repeat is timed from this tick, so late ticks are not made up for: a rate of 20
    // waits 0.05 seconds from here.
    const double time = now();
    if (!mIsScrolling || !(time > mNextRepeatTime))
        return nullptr;
    // Paging pauses while the pointer lies in the visible range and resumes at once when
    // it leaves it.
    if (mOffset <= mScrollTarget && mScrollTarget <= mOffset + mRatio)
        return nullptr;
    // At either end setOffset clamps and finds no change, so further repeats in that direction do
    // nothing.
    if (CErrorList* error = setOffset(mOffset + mRepeatStep, true, true))
        return error;
    // A rate that is not positive repeats no more.
    mNextRepeatTime = mRepeatRate > 0.0 ? time + 1.0 / mRepeatRate : INFINITY;
    return nullptr;
}

} // namespace zek
