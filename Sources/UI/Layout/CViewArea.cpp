/*
 * Keeps one window's tree of view areas: setters turn sizes, borders and scroll settings into
 * constants or scale-dependent formulas in the value graph the whole tree shares, or into plain
 * fields, and queue the areas this touches. The root creates the graph and the scale record and
 * deletes them, so it has to be destroyed after the other areas. update() then drains the pending
 * lists: queued areas are rebuilt, changed areas get their total and clip rectangles worked out
 * and passed to their owners, and owners are asked for new compact sizes, with further passes for
 * what that queues. While a pass runs, each area in it points to the batch it waits in, so that it
 * can leave when it is handled early or destroyed.
 */
#include "UI/Layout/CViewArea.h"

#include "Core/CConsole.h"
#include "Core/CErrorList.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace zek {

namespace {

// The same factor as in the graph's change test. Used with a single value, the comparison holds
// for a finite non-zero number and fails for zero, infinities and NaN.
constexpr double kZeroEpsilon = 2.2204461e-16;
constexpr double kDefaultMaxSize = 999999.0;

// The format needs one %s followed by as many floating-point conversions as there are values. A
// count other than 4 reads six values, so the array must hold that many.
void printFormatted(const char* format, const std::string& prefix, const double* values, int count)
{
    char line[1024];
    if (count == 4)
        std::snprintf(line, sizeof line, format, prefix.c_str(), values[0], values[1], values[2], values[3]);
    else
        std::snprintf(line, sizeof line, format, prefix.c_str(), values[0], values[1], values[2], values[3],
                      values[4], values[5]);
    CConsole::printLine(line, true);
}

} // namespace

CViewArea::CViewArea(CViewAreaUpdateHandler* owner, CViewArea* parent, bool scrollable)
    : mOwner(owner), mParent(parent), mScrollable(scrollable)
{
    // The scale nodes must exist and hold 1 before the size setters below run: a fresh node holds
    // 0, and setNodeScaled divides by the layout scale.
    if (!parent) {
        mPlacement = placementFull;
        mRoot = this;
        mScaleRecord = new CScaleRecord;
        mGraph = new CValueGraph;
        mScaleNodeIndex[0] = mGraph->allocNode(this, &mScaleNodes[0]);
        mScaleNodeIndex[1] = mGraph->allocNode(this, &mScaleNodes[1]);
        mGraph->setNodeConstant(mScaleNodeIndex[0], 1.0);
        mGraph->setNodeConstant(mScaleNodeIndex[1], 1.0);
    } else {
        mRoot = parent->mRoot;
        mScaleRecord = parent->mScaleRecord;
        mGraph = parent->mGraph;
        // A child reads the root's two scale nodes and allocates none of its own, so one setScale
        // reaches the whole window.
        for (int i = 0; i < 2; ++i) {
            mScaleNodeIndex[i] = mRoot->mScaleNodeIndex[i];
            mScaleNodes[i] = mRoot->mScaleNodes[i];
        }
        parent->mChildren.add(this);
        queueRelayoutOf(parent);
        mScrollerChild = parent->mScrollerChild;
        mEffectivelyVisible = parent->mEffectivelyVisible;
    }
    // The destructor frees the same range of slots, so slotCount() must give the same number at
    // both times.
    for (int32_t slot = 0; slot < slotCount(); ++slot)
        mNodeIndex[slot] = mGraph->allocNode(this, &mNodes[slot]);
    setNodeScaled(slotMaxWidth, true, true, kDefaultMaxSize);
    setNodeScaled(slotMaxHeight, true, true, kDefaultMaxSize);
    // Ratio 1 means the content is exactly as large as the visible part. Without this the nodes
    // would hold 0, and notifyChanged divides by them.
    if (mScrollable) {
        setRatioX(1.0);
        setRatioY(1.0);
    }
}

// The order matters. Links to matched areas are cut while the nodes still exist, then the area
// leaves the running batches and the graph's lists so that no pass meets a dead pointer. Its nodes
// are freed next, and the root deletes the graph last, because every step before that uses it.
CViewArea::~CViewArea()
{
    setMatchedArea(nullptr);
    releaseMatchingAreas();
    if (mRelayoutBatch)
        mRelayoutBatch->removeFirst(this);
    if (mCompactSizeBatch)
        mCompactSizeBatch->removeFirst(this);
    mRelayoutBatch = nullptr;
    mCompactSizeBatch = nullptr;
    leaveChangedBatch();
    mGraph->removeArea(this);
    if (mParent) {
        const int index = mParent->mChildren.find(this);
        if (index >= 0)
            mParent->mChildren.removeAt(index);
        queueRelayoutOf(mParent);
    }
    freeInlineRows();
    for (int32_t slot = 0; slot < slotCount(); ++slot)
        mGraph->freeNode(mNodeIndex[slot]);
    if (mRoot == this) {
        delete mGraph;
        delete mScaleRecord;
    }
}

// Null detaches the area. An area of another graph is refused, since node indexes have a meaning
// only within one graph. The link is kept on both sides, here as a pointer and there in a list,
// which lets the destructor of either area undo it.
bool CViewArea::setMatchedArea(CViewArea* area)
{
    if (area && area->mGraph != mGraph)
        return false;
    if (area == mMatchedArea)
        return true;
    if (mMatchedArea) {
        const int index = mMatchedArea->mMatchingAreas.find(this);
        if (index >= 0)
            mMatchedArea->mMatchingAreas.removeAt(index);
    }
    mMatchedArea = area;
    if (area)
        area->mMatchingAreas.add(this);
    return true;
}

void CViewArea::releaseMatchingAreas()
{
    // Their formulas read this area's nodes, which are freed next and may be taken by
    // another area: each keeps its current rectangle as plain values instead.
    for (CViewArea* matching : mMatchingAreas) {
        // The pointer is cleared directly because setMatchedArea(nullptr) would remove entries
        // from the list this loop is walking.
        matching->mMatchedArea = nullptr;
        for (int32_t slot : {slotX, slotY, slotWidth, slotHeight})
            mGraph->clearNodeFormula(matching->node(slot));
        queueRelayoutOf(matching->mParent);
    }
    mMatchingAreas.clear();
}

// Accepts null, which is what the root has as its parent. An area still waiting in a running batch
// is not queued again, as its turn is yet to come; one whose rebuild has started has left the
// batch and can be queued afresh.
void CViewArea::queueRelayoutOf(CViewArea* area)
{
    if (area && !area->mRelayoutBatch)
        area->mGraph->queueRelayout(area);
}

// Stores the size as a product with the layout scale node, so it follows later scale changes
// without the setter being called again. With devicePixels the value is taken as measured at the
// current scale: 30 at scale 1.5 is kept as 20 and becomes 40 at scale 2. Without it, 20 is
// already the design size and gives 30 at scale 1.5.
void CViewArea::setNodeScaled(int32_t slot, bool round, bool devicePixels, double value)
{
    // Zero (and an infinity or a NaN, which fail the same test) is the plain constant 0.
    if (!(std::fabs(value) > std::fabs(value) * kZeroEpsilon)) {
        setNodeConstant(slot, 0.0);
        return;
    }
    const double designValue = devicePixels ? value / layoutScale() : value;
    CValueFormula f;
    // The pool returns an earlier constant that lies within a relative 1e-4, so a size can come
    // out slightly different from the one asked for: 10000.5 gives 10000 if that was pooled first.
    f.constant(*mGraph, designValue).node(layoutScaleNode()).op(CValueGraph::opMul);
    if (round)
        f.op(CValueGraph::opRound);
    setFormula(slot, f);
}

// --- Codes and flags ---

void CViewArea::setAlignmentH(int32_t code)
{
    // The parent is queued only on a real change, so repeating the same code costs no relayout.
    if (code == mAlignmentH)
        return;
    mAlignmentH = code;
    queueRelayoutOf(mParent);
}

void CViewArea::setAlignmentV(int32_t code)
{
    if (code == mAlignmentV)
        return;
    mAlignmentV = code;
    queueRelayoutOf(mParent);
}

void CViewArea::setInlineAlignmentH(int32_t code)
{
    // Unlike setAlignmentH, this queues the area itself instead of its parent, and does so even
    // when the code is the same.
    mInlineAlignmentH = code;
    queueRelayoutOf(this);
}

void CViewArea::setInlineAlignmentV(int32_t code)
{
    mInlineAlignmentV = code;
    queueRelayoutOf(this);
}

void CViewArea::setInlineVertical(bool vertical)
{
    mInlineVertical = vertical;
    queueRelayoutOf(this);
}

void CViewArea::setNewInlineRow(bool newRow)
{
    mNewInlineRow = newRow;
    queueRelayoutOf(mParent);
}

void CViewArea::setPlacement(int32_t code)
{
    // The root stays at placementFull. It also has no parent, which the code below dereferences.
    if (mRoot == this)
        return;
    mPlacement = code;
    // The scroller codes form one contiguous range, and they need a scrollable parent. Under any
    // other parent the area falls back to inline placement and a message goes to the console.
    if (code >= placementScrollerH && code <= placementScrollerP) {
        mScrollerChild = true;
        if (!mParent->mScrollable) {
            char line[96];
            std::snprintf(line, sizeof line, "Invalid placement %i, parent view does not support scrolling", int(code));
            CConsole::printLine(line, true);
            mPlacement = placementInline;
            queueRelayoutOf(mParent);
            return;
        }
    }
    if (code == placementFull)
        mAutoCompactWidth = false;
    queueRelayoutOf(mParent);
}

// --- Node setters ---

void CViewArea::setCompactWidth(double value)
{
    // An explicit width ends automatic sizing. Negative values and NaN fail the comparison below
    // and are stored as 0.
    mAutoCompactWidth = false;
    setNodeScaled(slotCompactWidth, true, true, value > 0.0 ? value : 0.0);
}

void CViewArea::setCompactHeight(double value)
{
    mAutoCompactHeight = false;
    setNodeScaled(slotCompactHeight, true, true, value > 0.0 ? value : 0.0);
}

// Inner borders are given in design units, while the outer borders below are in device pixels of
// the current scale. At scale 2 an inner border of 8 becomes 16, and an outer border of 8 stays 8
// until the scale changes.
void CViewArea::setInnerBorderLeft(double value) { setNodeScaled(slotInnerBorderLeft, true, false, value); }
void CViewArea::setInnerBorderTop(double value) { setNodeScaled(slotInnerBorderTop, true, false, value); }
void CViewArea::setInnerBorderRight(double value) { setNodeScaled(slotInnerBorderRight, true, false, value); }
void CViewArea::setInnerBorderBottom(double value) { setNodeScaled(slotInnerBorderBottom, true, false, value); }
void CViewArea::setOuterBorderLeft(double value) { setNodeScaled(slotOuterBorderLeft, true, true, value); }
void CViewArea::setOuterBorderTop(double value) { setNodeScaled(slotOuterBorderTop, true, true, value); }
void CViewArea::setOuterBorderRight(double value) { setNodeScaled(slotOuterBorderRight, true, true, value); }
void CViewArea::setOuterBorderBottom(double value) { setNodeScaled(slotOuterBorderBottom, true, true, value); }

void CViewArea::setMinWidth(double value)
{
    // The value is cut off at 0 as for the compact sizes, and the mode then records that this
    // limit was set as a fixed number.
    setNodeScaled(slotMinWidth, true, true, value > 0.0 ? value : 0.0);
    mMinWidthMode = sizeFixed;
}

void CViewArea::setMinHeight(double value)
{
    setNodeScaled(slotMinHeight, true, true, value > 0.0 ? value : 0.0);
    mMinHeightMode = sizeFixed;
}

void CViewArea::setMaxWidth(double value)
{
    setNodeScaled(slotMaxWidth, true, true, value > 0.0 ? value : 0.0);
    mMaxWidthMode = sizeFixed;
}

void CViewArea::setMaxHeight(double value)
{
    setNodeScaled(slotMaxHeight, true, true, value > 0.0 ? value : 0.0);
    mMaxHeightMode = sizeFixed;
}

void CViewArea::setScrollerSize(int32_t slot, double value)
{
    // Calls on an area that does not scroll are ignored without a message.
    if (mScrollable)
        setNodeScaled(slot, true, true, value);
}

void CViewArea::setScrollerWidth(double value) { setScrollerSize(slotScrollerWidth, value); }
void CViewArea::setScrollerHeight(double value) { setScrollerSize(slotScrollerHeight, value); }

// Also stores the ratios. These values are fractions of the content or visible size, so they go in
// as plain constants that a scale change leaves alone.
void CViewArea::setScrollOffset(int32_t slot, double value)
{
    if (mScrollable)
        setNodeConstant(slot, value);
}

void CViewArea::setScrollOffsetX(double value) { setScrollOffset(slotScrollOffsetX, value); }
void CViewArea::setScrollOffsetY(double value) { setScrollOffset(slotScrollOffsetY, value); }

// The ratio never drops below its minimum (a NaN gives the minimum too).
void CViewArea::setRatioX(double value) { setScrollOffset(slotRatioX, value > mMinRatioX ? value : mMinRatioX); }
void CViewArea::setRatioY(double value) { setScrollOffset(slotRatioY, value > mMinRatioY ? value : mMinRatioY); }

// Limits the value to 0.0001 .. 1. The lower bound keeps the division by the ratio in
// notifyChanged away from zero and caps the content at 10000 times the visible part. A NaN ends up
// as 1, because fmin returns its other operand.
double CViewArea::limitedMinRatio(double value)
{
    const double limited = std::fmax(std::fmin(value, 1.0), 0.0);
    return limited > 0.0001 ? limited : 0.0001;
}

// Only later setRatioX calls see the new minimum; the ratio already stored stays as it is.
void CViewArea::setMinRatioX(double value) { mMinRatioX = limitedMinRatio(value); }
void CViewArea::setMinRatioY(double value) { mMinRatioY = limitedMinRatio(value); }

void CViewArea::setSpreadLeft(double value)
{
    // Kept in design units and multiplied back on reading: 6 at scale 1.5 is stored as 4 and reads
    // as 8 at scale 2. It is a plain field, so no node change would queue the area, and that has
    // to be done by hand.
    mSpreadLeft = value / layoutScale();
    mGraph->queueAreaChanged(this);
}

void CViewArea::setSpreadTop(double value)
{
    mSpreadTop = value / layoutScale();
    mGraph->queueAreaChanged(this);
}

void CViewArea::setSpreadRight(double value)
{
    mSpreadRight = value / layoutScale();
    mGraph->queueAreaChanged(this);
}

void CViewArea::setSpreadBottom(double value)
{
    mSpreadBottom = value / layoutScale();
    mGraph->queueAreaChanged(this);
}

void CViewArea::setUnclipLevel(int32_t level)
{
    mUnclipLevel = level;
    // The level may leave both rectangles as they were, so the flag makes notifyChanged tell the
    // owner anyway.
    mForceNotify = true;
    mGraph->queueAreaChanged(this);
}

void CViewArea::setOpaqueBorder(bool opaque, double left, double top, double right, double bottom)
{
    // The borders are stored unscaled and nothing is queued; getOpaqueRect applies the layout
    // scale each time it is called.
    mOpaque = opaque;
    mOpaqueLeft = left;
    mOpaqueTop = top;
    mOpaqueRight = right;
    mOpaqueBottom = bottom;
}

void CViewArea::setVisible(bool visible)
{
    if (mRoot == this)
        return;
    mVisible = visible;
    updateEffectiveVisibility();
}

void CViewArea::updateEffectiveVisibility()
{
    // An area shows only if it and all its ancestors are visible. This reads the parent's result,
    // so the new state must be stored before the children are visited. The walk stops where the
    // result stays the same: a child hidden by its own flag keeps its subtree untouched when the
    // parent is hidden.
    const bool effective = mParent->mEffectivelyVisible && mVisible;
    if (effective == mEffectivelyVisible)
        return;
    mEffectivelyVisible = effective;
    for (CViewArea* child : mChildren)
        child->updateEffectiveVisibility();
    queueRelayoutOf(mParent);
}

void CViewArea::setScale(double layoutScale, double systemScale)
{
    // Scaled sizes are stored divided by the layout scale: a scale that is not a positive
    // finite number would turn them into infinities. The window keeps the scale it has.
    if (!(layoutScale > 0.0 && systemScale > 0.0 && std::isfinite(layoutScale) && std::isfinite(systemScale)))
        return;
    // Storing the node evaluates every formula that reads it at once, and the owners of the
    // changed nodes are queued. An equal scale stores nothing and queues nothing.
    mGraph->setNodeConstant(mScaleNodeIndex[0], layoutScale);
    mGraph->setNodeConstant(mScaleNodeIndex[1], systemScale);
}

// --- Readers ---

void CViewArea::getOpaqueRect(CViewAreaRect& rect) const
{
    // Shrinks the caller's rectangle in place. With left and right borders of 5 at scale 2, x
    // moves by 10 and a width of 100 becomes 80.
    const double s = layoutScale();
    rect.x += mOpaqueLeft * s;
    rect.y += mOpaqueTop * s;
    rect.width -= (mOpaqueLeft + mOpaqueRight) * s;
    rect.height -= (mOpaqueTop + mOpaqueBottom) * s;
}

double CViewArea::getSpreadBottom() const { return mSpreadBottom * layoutScale(); }
double CViewArea::getSpreadLeft() const { return mSpreadLeft * layoutScale(); }
double CViewArea::getSpreadRight() const { return mSpreadRight * layoutScale(); }
double CViewArea::getSpreadTop() const { return mSpreadTop * layoutScale(); }

void CViewArea::dumpDebug(const CString& prefix) const
{
    // Each character is cut to its low byte, so characters above 0xFF print as something else.
    std::string text(size_t(prefix.length()), '\0');
    for (int32_t i = 0; i < prefix.length(); ++i)
        text[size_t(i)] = char(prefix.charAt(i) & 0xFF);
    char line[1024];
    std::snprintf(line, sizeof line, "%s* COMPACT-SIZE: %.1f %.1f (AUTO %i %i)", text.c_str(),
                  nodeValue(slotCompactWidth), nodeValue(slotCompactHeight), int(mAutoCompactWidth),
                  int(mAutoCompactHeight));
    CConsole::printLine(line, true);
    const double area[4] = {nodeValue(slotX), nodeValue(slotY), nodeValue(slotWidth), nodeValue(slotHeight)};
    printFormatted("%s* CLIP-AREA: %.1f %.1f %.1f %.1f", text, area, 4);
    // Borders are printed in the order top, right, bottom, left, unlike the x, y, width, height
    // order of the areas.
    const double inner[4] = {nodeValue(slotInnerBorderTop), nodeValue(slotInnerBorderRight),
                             nodeValue(slotInnerBorderBottom), nodeValue(slotInnerBorderLeft)};
    printFormatted("%s* INNER-BORDER: %.1f %.1f %.1f %.1f", text, inner, 4);
    const double outer[4] = {nodeValue(slotOuterBorderTop), nodeValue(slotOuterBorderRight),
                             nodeValue(slotOuterBorderBottom), nodeValue(slotOuterBorderLeft)};
    printFormatted("%s* OUTER-BORDER: %.1f %.1f %.1f %.1f", text, outer, 4);
    const double placement[6] = {nodeValue(slotPlacementX),      nodeValue(slotPlacementY),
                                 nodeValue(slotPlacementWidth),  nodeValue(slotPlacementHeight),
                                 nodeValue(slotAvailableWidth),  nodeValue(slotAvailableHeight)};
    printFormatted("%s* PLACEMENT: %.1f %.1f %.1f %.1f | %.1f %.1f", text, placement, 6);
}

// --- Maintenance ---

void CViewArea::leaveChangedBatch()
{
    // Can be called again without harm, since the pointer is cleared. The pointer is cleared here,
    // not by removeFirst, and must not outlive the batch, which processUpdates owns.
    if (mChangedBatch)
        mChangedBatch->removeFirst(this);
    mChangedBatch = nullptr;
}

void CViewArea::freeInlineRows()
{
    // Every row owns four nodes. freeNode empties the formulas that read them, and those nodes
    // keep their last values until they are written again.
    for (const CInlineRow& row : mInlineRows) {
        mGraph->freeNode(row.rowLength);
        mGraph->freeNode(row.fixedRowLength);
        mGraph->freeNode(row.rowThickness);
        mGraph->freeNode(row.fixedRowThickness);
    }
    mInlineRows.clear();
}

// --- The layout pass ---

namespace {

// A rectangle narrower or lower than this counts as empty; it gets no spread and is not clipped
// any further.
constexpr double kMinExtent = 1e-5;

bool hasExtent(const CViewAreaRect& r) { return r.width >= kMinExtent && r.height >= kMinExtent; }

// Clips r to b; an empty result keeps r's x and y and zeroes its size.
void intersect(CViewAreaRect& r, const CViewAreaRect& b)
{
    // For r = {0, 0, 100, 50} and b = {20, 10, 50, 100}: nx = 20 and nw = min(70, 100) - 20 = 50,
    // then ny = 10 and nh = min(110, 50) - 10 = 40, which gives {20, 10, 50, 40}.
    const double nx = std::fmax(r.x, b.x);
    const double nw = std::fmin(b.x + b.width, r.x + r.width) - nx;
    if (nw <= 0.0) {
        r.width = r.height = 0.0;
        return;
    }
    const double ny = std::fmax(r.y, b.y);
    const double nh = std::fmin(b.y + b.height, r.y + r.height) - ny;
    if (nh <= 0.0) {
        r.width = r.height = 0.0;
        return;
    }
    r = {nx, ny, nw, nh};
}

} // namespace

CErrorList* CViewArea::update()
{
    if (CErrorList* error = processUpdates())
        return ZEK_PASS_ON(error);
    return nullptr;
}

// The field chooses which kind of batch is entered. Its pointer lets a destroyed area take itself
// out of the list, and tells the queuing code that the area is still to be handled.
void CViewArea::enterBatch(CViewAreaList* batch, CViewAreaList* CViewArea::*field)
{
    for (CViewArea* area : *batch) {
        // An area still waiting in an outer batch of the same kind (a pass started from
        // an owner's handler) leaves it: it is handled in this one.
        if (CViewAreaList* outer = area->*field; outer && outer != batch)
            outer->removeFirst(area);
        area->*field = batch;
    }
}

void CViewArea::abandonBatch(CViewAreaList& batch, CViewAreaList* CViewArea::*field,
                             void (CValueGraph::*requeue)(CViewArea*))
{
    // The areas not handled go back on the graph's list, so the next pass takes them up.
    for (CViewArea* area : batch) {
        // The batch is destroyed when the caller returns, so no area may keep pointing to it.
        area->*field = nullptr;
        (mGraph->*requeue)(area);
    }
    batch.clear();
}

// The relayout list comes first because rebuilding writes formulas, which can queue changed areas
// for the second step. Compact sizes wait until no changed area is left, so owners work from
// settled rectangles. A handler may start another pass from inside this one.
CErrorList* CViewArea::processUpdates()
{
    CValueGraph& g = *mGraph;
    if (g.relayoutList() && !g.relayoutList()->isEmpty()) {
        // Taking the list whole means that areas queued during the loop go to a new list and do
        // not disturb this batch.
        const std::unique_ptr<CViewAreaList> batch = g.takeRelayoutList();
        enterBatch(batch.get(), &CViewArea::mRelayoutBatch);
        // Last queued, first rebuilt.
        while (!batch->isEmpty()) {
            CViewArea* area = (*batch)[batch->count() - 1];
            batch->removeAt(batch->count() - 1);
            // Cleared before the rebuild, so that the area can be queued again by what its own
            // rebuild does.
            area->mRelayoutBatch = nullptr;
            area->rebuild();
        }
    }
    if (g.changedList() && !g.changedList()->isEmpty()) {
        const std::unique_ptr<CViewAreaList> batch = g.takeChangedList();
        enterBatch(batch.get(), &CViewArea::mChangedBatch);
        while (!batch->isEmpty()) {
            // The front is read afresh each time, because one notification can take several areas
            // off the batch: parents that are told first, and areas that a handler destroys.
            CViewArea* area = (*batch)[0];
            if (CErrorList* error = notifyChanged(area)) {
                abandonBatch(*batch, &CViewArea::mChangedBatch, &CValueGraph::queueAreaChanged);
                return ZEK_PASS_ON(error);
            }
            // notifyChanged took it off; make sure the loop always advances.
            if (!batch->isEmpty() && (*batch)[0] == area) {
                batch->removeAt(0);
                area->mChangedBatch = nullptr;
            }
        }
        // Handlers have queued more changes. The nested call also goes through the compact-size
        // list, so nothing is left to do here after it.
        if (g.changedList() && !g.changedList()->isEmpty()) {
            if (CErrorList* error = processUpdates())
                return ZEK_PASS_ON(error);
            return nullptr;
        }
    }
    if (g.compactSizeList() && !g.compactSizeList()->isEmpty()) {
        const std::unique_ptr<CViewAreaList> batch = g.takeCompactSizeList();
        enterBatch(batch.get(), &CViewArea::mCompactSizeBatch);
        while (!batch->isEmpty()) {
            CViewArea* area = (*batch)[batch->count() - 1];
            batch->removeAt(batch->count() - 1);
            area->mCompactSizeBatch = nullptr;
            if (!area->mOwner)
                continue;
            if (CErrorList* error = area->mOwner->updateCompactSize()) {
                abandonBatch(*batch, &CViewArea::mCompactSizeBatch, &CValueGraph::queueCompactSizeUpdate);
                return ZEK_PASS_ON(error);
            }
        }
        // New compact sizes can queue relayouts and changes, so the pass runs again; the recursion
        // ends once a pass finds no compact size to update.
        if (CErrorList* error = processUpdates())
            return ZEK_PASS_ON(error);
    }
    return nullptr;
}

void CViewArea::applySpread(CViewAreaRect& r, const CViewArea& area) const
{
    // An empty rectangle stays empty; otherwise the spread alone would give a visible size to an
    // area that has none.
    if (!hasExtent(r))
        return;
    const double s = layoutScale();
    // Each side is rounded by itself after scaling, so whole-pixel edges stay whole. At scale 1.5
    // a left spread of 1.5 gives 2.25, rounded to 2, and a right one of 3 gives 4.5, rounded to 5:
    // x moves by -2 and the width grows by 7.
    const double left = CValueGraph::roundHalfAway(area.mSpreadLeft * s);
    const double top = CValueGraph::roundHalfAway(area.mSpreadTop * s);
    const double right = CValueGraph::roundHalfAway(area.mSpreadRight * s);
    const double bottom = CValueGraph::roundHalfAway(area.mSpreadBottom * s);
    r.x -= left;
    r.y -= top;
    r.width += left + right;
    r.height += top + bottom;
}

CErrorList* CViewArea::notifyChanged(CViewArea* area)
{
    // The area leaves the batch before anything else, so a descendant that walks up through it
    // does not notify it a second time.
    area->leaveChangedBatch();
    // The stored total rectangle is zeroed as well, so an area with a size compares as changed
    // when it is shown again.
    if (!area->mEffectivelyVisible) {
        // A hidden area is told zero rectangles each time, without comparing or redrawing.
        area->mTotalRect = CViewAreaRect();
        if (area->mOwner)
            if (CErrorList* error = area->mOwner->handleViewAreaUpdate(CViewAreaRect(), CViewAreaRect()))
                return ZEK_PASS_ON(error);
        return nullptr;
    }
    CViewAreaRect total, clip;
    for (int round = 0; round < 2; ++round) {
        const double x = area->nodeValue(slotX);
        const double y = area->nodeValue(slotY);
        const double w = area->nodeValue(slotWidth);
        const double h = area->nodeValue(slotHeight);
        if (!area->mScrollable) {
            total = clip = {x, y, w, h};
        } else {
            // The visible part leaves the scroller strips out; the content is 1 / ratio of it.
            const double visibleWidth = w - area->nodeValue(slotScrollerWidth);
            const double visibleHeight = h - area->nodeValue(slotScrollerHeight);
            // With w = 220, a scroller strip of 20 and ratio 0.5, the visible width is 200 and the
            // content width 400. A scroll offset of 0.25 then puts the total rectangle 100 to the
            // left of x.
            const double contentWidth = visibleWidth / area->nodeValue(slotRatioX);
            const double contentHeight = visibleHeight / area->nodeValue(slotRatioY);
            clip = {x, y, visibleWidth, visibleHeight};
            total = {x - area->nodeValue(slotScrollOffsetX) * contentWidth,
                     y - area->nodeValue(slotScrollOffsetY) * contentHeight, contentWidth, contentHeight};
        }
        // The spread is added before clipping, so ancestors cut it off like the rest of the area.
        // The total rectangle is not clipped at all.
        applySpread(total, *area);
        applySpread(clip, *area);

        bool retry = false;
        // Level -1 clips to scrollable ancestors only and -2 to the window only. From 0 up it is
        // the number of nearest ancestors that do not clip: at level 1 the parent is skipped and
        // the grandparent is the first to cut.
        if (area->mUnclipLevel == -1) {
            if (CErrorList* error = area->clipToScrollParents(clip, retry))
                return ZEK_PASS_ON(error);
        } else if (area->mUnclipLevel == -2) {
            if (hasExtent(clip))
                intersect(clip, mRoot->mClipRect);
        } else {
            if (CErrorList* error = area->clipToAncestors(clip, area->mUnclipLevel, retry))
                return ZEK_PASS_ON(error);
        }
        // A parent notified on the way may have moved this area: compute once more.
        if (!retry)
            break;
    }
    const bool clipChanged = !clip.sameAs(area->mClipRect);
    const bool totalChanged = !total.sameAs(area->mTotalRect);
    if (!clipChanged && !totalChanged && !area->mForceNotify)
        return nullptr;
    // Stored before the handler runs, since descendants are clipped against these fields.
    area->mClipRect = clip;
    area->mTotalRect = total;
    area->mForceNotify = false;
    if (clipChanged || totalChanged)
        queueClippedBy(area);
    if (area->mOwner)
        if (CErrorList* error = area->mOwner->handleViewAreaUpdate(area->mTotalRect, area->mClipRect))
            return ZEK_PASS_ON(error);
    mGraph->queueRedraw(area);
    return nullptr;
}

void CViewArea::queueClippedBy(CViewArea* area)
{
    // Every area below is clipped by these rectangles (the clipping walks up through all
    // ancestors), even where none of its own nodes changed: each compares again; those
    // still waiting in the batch will anyway, and an unchanged one is not told.
    for (CViewArea* child : area->mChildren) {
        if (!child->mChangedBatch)
            mGraph->queueAreaChanged(child);
        // Goes on below a child that is already waiting too, since its own descendants may not be
        // in the batch.
        queueClippedBy(child);
    }
}

CErrorList* CViewArea::clipToAncestors(CViewAreaRect& r, int32_t level, bool& retry)
{
    return clipWalk(r, level, false, retry);
}

CErrorList* CViewArea::clipToScrollParents(CViewAreaRect& r, bool& retry)
{
    return clipWalk(r, 0, true, retry);
}

// Recursive: each step clips r to the parent of the current area and then goes on from that
// parent. The placement and scroller flag tested are therefore those of the area reached so far,
// so an overlay ancestor also ends the walk for everything below it.
CErrorList* CViewArea::clipWalk(CViewAreaRect& r, int32_t level, bool scrollParentsOnly, bool& retry)
{
    // A window overlay is clipped by the window alone.
    if (mPlacement == placementWindowOverlay) {
        if (hasExtent(r))
            intersect(r, mRoot->mClipRect);
        return nullptr;
    }
    if (!mParent)
        return nullptr;
    CViewArea& parent = *mParent;
    // A parent waiting in the same batch is told first, so its rectangles are current.
    if (parent.mChangedBatch && !parent.mChangedBatch->isEmpty()) {
        // The parent's own walk does the same with its parent, so waiting ancestors are brought up
        // to date from the top down.
        if (CErrorList* error = notifyChanged(&parent))
            return ZEK_PASS_ON(error);
        retry = true;
    }
    // A hidden parent that would clip empties the rectangle. One that is skipped by the level, or
    // a walk over scroll parents only, leaves it alone; the walk ends either way.
    if (!parent.mEffectivelyVisible) {
        if (!scrollParentsOnly && level <= 0)
            r = CViewAreaRect();
        return nullptr;
    }
    if (scrollParentsOnly ? parent.mScrollable : level <= 0) {
        // The content is bounded by the parent's total rectangle less its inner borders: {0, 0,
        // 200, 100} with borders of 10 gives {10, 10, 180, 80}. An overlay may cover the borders,
        // so they are not taken off for it.
        CViewAreaRect outer = parent.mTotalRect;
        if (mPlacement != placementOverlay) {
            const double left = parent.nodeValue(slotInnerBorderLeft);
            const double top = parent.nodeValue(slotInnerBorderTop);
            outer.x += left;
            outer.y += top;
            outer.width -= left + parent.nodeValue(slotInnerBorderRight);
            outer.height -= top + parent.nodeValue(slotInnerBorderBottom);
        }
        CViewAreaRect visible = parent.mClipRect;
        // Such an area skips the cut to the content rectangle, which scrolls and does not include
        // the strips. With 200 visible and a strip of 20 it may reach a width of 220.
        if (mScrollerChild && parent.mScrollable) {
            // Scroll bars sit on the strips beside the visible part.
            visible.width += parent.nodeValue(slotScrollerWidth);
            visible.height += parent.nodeValue(slotScrollerHeight);
        } else if (hasExtent(r)) {
            intersect(r, outer);
        }
        // Tested again because the cut to the content may have left nothing.
        if (hasExtent(r))
            intersect(r, visible);
    }
    if (CErrorList* error = parent.clipWalk(r, level - 1, scrollParentsOnly, retry))
        return ZEK_PASS_ON(error);
    return nullptr;
}

} // namespace zek
