#include "UI/Layout/CViewArea.h"

#include "Core/CConsole.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace zek {

namespace {

constexpr double kZeroEpsilon = 2.2204461e-16;
constexpr double kDefaultMaxSize = 999999.0;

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
        for (int i = 0; i < 2; ++i) {
            mScaleNodeIndex[i] = mRoot->mScaleNodeIndex[i];
            mScaleNodes[i] = mRoot->mScaleNodes[i];
        }
        parent->mChildren.add(this);
        queueRelayoutOf(parent);
        mScrollerChild = parent->mScrollerChild;
        mEffectivelyVisible = parent->mEffectivelyVisible;
    }
    for (int32_t slot = 0; slot < slotCount(); ++slot)
        mNodeIndex[slot] = mGraph->allocNode(this, &mNodes[slot]);
    setNodeScaled(slotMaxWidth, true, true, kDefaultMaxSize);
    setNodeScaled(slotMaxHeight, true, true, kDefaultMaxSize);
    if (mScrollable) {
        setRatioX(1.0);
        setRatioY(1.0);
    }
}

CViewArea::~CViewArea()
{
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

void CViewArea::queueRelayoutOf(CViewArea* area)
{
    if (area && !area->mRelayoutBatch)
        area->mGraph->queueRelayout(area);
}

void CViewArea::setNodeScaled(int32_t slot, bool round, bool devicePixels, double value)
{
    // Zero (and an infinity or a NaN, which fail the same test) is the plain constant 0.
    if (!(std::fabs(value) > std::fabs(value) * kZeroEpsilon)) {
        setNodeConstant(slot, 0.0);
        return;
    }
    const double designValue = devicePixels ? value / layoutScale() : value;
    CValueFormula f;
    f.constant(*mGraph, designValue).node(layoutScaleNode()).op(CValueGraph::opMul);
    if (round)
        f.op(CValueGraph::opRound);
    setFormula(slot, f);
}

// --- Codes and flags ---

void CViewArea::setAlignmentH(int32_t code)
{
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
    if (mRoot == this)
        return;
    mPlacement = code;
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
    mAutoCompactWidth = false;
    setNodeScaled(slotCompactWidth, true, true, value > 0.0 ? value : 0.0);
}

void CViewArea::setCompactHeight(double value)
{
    mAutoCompactHeight = false;
    setNodeScaled(slotCompactHeight, true, true, value > 0.0 ? value : 0.0);
}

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
    if (mScrollable)
        setNodeScaled(slot, true, true, value);
}

void CViewArea::setScrollerWidth(double value) { setScrollerSize(slotScrollerWidth, value); }
void CViewArea::setScrollerHeight(double value) { setScrollerSize(slotScrollerHeight, value); }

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

double CViewArea::limitedMinRatio(double value)
{
    const double limited = std::fmax(std::fmin(value, 1.0), 0.0);
    return limited > 0.0001 ? limited : 0.0001;
}

void CViewArea::setMinRatioX(double value) { mMinRatioX = limitedMinRatio(value); }
void CViewArea::setMinRatioY(double value) { mMinRatioY = limitedMinRatio(value); }

void CViewArea::setSpreadLeft(double value)
{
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
    mForceNotify = true;
    mGraph->queueAreaChanged(this);
}

void CViewArea::setOpaqueBorder(bool opaque, double left, double top, double right, double bottom)
{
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
    mGraph->setNodeConstant(mScaleNodeIndex[0], layoutScale);
    mGraph->setNodeConstant(mScaleNodeIndex[1], systemScale);
}

// --- Readers ---

void CViewArea::getOpaqueRect(CViewAreaRect& rect) const
{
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
    if (mChangedBatch)
        mChangedBatch->removeFirst(this);
    mChangedBatch = nullptr;
}

void CViewArea::freeInlineRows()
{
    for (const CInlineRow& row : mInlineRows) {
        mGraph->freeNode(row.rowLength);
        mGraph->freeNode(row.fixedRowLength);
        mGraph->freeNode(row.rowThickness);
        mGraph->freeNode(row.fixedRowThickness);
    }
    mInlineRows.clear();
}

} // namespace zek
