// The size formulas of a view area: the width and height forms (balanced, compact,
// compact with a factor, fill, fixed, percent) and the formula-valued min and max
// limits. Each builder writes one formula; an unchanged formula costs a comparison.

#include "UI/Layout/CViewArea.h"

#include <cmath>

namespace zek {

namespace {

constexpr double kFactorEpsilon = 2.2204461e-16;

// A factor counts as 1 unless it differs from 1 by more than its own rounding.
bool countsAsOne(double factor)
{
    return !(std::fabs(factor - 1.0) > std::fabs(factor) * kFactorEpsilon + kFactorEpsilon);
}

// The fraction limited to 0..1: first the smaller of it and 1, then the larger of that and 0.
double limitedFraction(double fraction)
{
    const double atMostOne = fraction < 1.0 ? fraction : 1.0;
    return atMostOne > 0.0 ? atMostOne : 0.0;
}

} // namespace

// The slots one size axis reads and writes.
struct CViewArea::CAxis
{
    int32_t result;
    int32_t available;
    int32_t outerFirst;
    int32_t outerSecond;
    int32_t innerFirst;
    int32_t innerSecond;
    int32_t compact;
    int32_t scroller;
    int32_t min;
    int32_t max;
    int32_t CViewArea::*kind;
    int32_t CViewArea::*minMode;
    int32_t CViewArea::*maxMode;
    bool width;
};

const CViewArea::CAxis CViewArea::kWidthAxis = {
    slotWidth,          slotAvailableWidth, slotOuterBorderLeft, slotOuterBorderRight,
    slotInnerBorderLeft, slotInnerBorderRight, slotCompactWidth,  slotScrollerWidth,
    slotMinWidth,       slotMaxWidth,       &CViewArea::mWidthKind, &CViewArea::mMinWidthMode,
    &CViewArea::mMaxWidthMode, true};

const CViewArea::CAxis CViewArea::kHeightAxis = {
    slotHeight,        slotAvailableHeight, slotOuterBorderTop, slotOuterBorderBottom,
    slotInnerBorderTop, slotInnerBorderBottom, slotCompactHeight, slotScrollerHeight,
    slotMinHeight,     slotMaxHeight,       &CViewArea::mHeightKind, &CViewArea::mMinHeightMode,
    &CViewArea::mMaxHeightMode, false};

// The available size divided by the parent's docked child count (all of it when the
// count is 0), less both outer borders.
void CViewArea::appendShare(CValueFormula& f, const CAxis& axis) const
{
    f.node(node(axis.available))
        .node(mParent->node(slotDockedCount))
        .node(node(axis.available))
        .op(CValueGraph::opDivOr)
        .node(node(axis.outerFirst))
        .op(CValueGraph::opSub)
        .node(node(axis.outerSecond))
        .op(CValueGraph::opSub);
}

// The compact size plus both inner borders (plus the scroller strip).
void CViewArea::appendCompactSum(CValueFormula& f, const CAxis& axis) const
{
    f.node(node(axis.compact))
        .node(node(axis.innerFirst))
        .op(CValueGraph::opAdd)
        .node(node(axis.innerSecond))
        .op(CValueGraph::opAdd);
    if (mScrollable)
        f.node(node(axis.scroller)).op(CValueGraph::opAdd);
}

// The available size times the fraction, less both outer borders. With keepUnitFactor
// the multiplication stays even for a fraction of 1.
void CViewArea::appendPercentShare(CValueFormula& f, const CAxis& axis, double fraction, bool keepUnitFactor)
{
    f.node(node(axis.available));
    if (keepUnitFactor || !countsAsOne(fraction))
        f.constant(*mGraph, fraction).op(CValueGraph::opMul);
    f.node(node(axis.outerFirst)).op(CValueGraph::opSub).node(node(axis.outerSecond)).op(CValueGraph::opSub);
}

// The root's size is a whole multiple of the system scale.
void CViewArea::appendRootSnap(CValueFormula& f) const
{
    if (mRoot != this)
        return;
    f.node(systemScaleNode())
        .op(CValueGraph::opDiv)
        .op(CValueGraph::opRound)
        .node(systemScaleNode())
        .op(CValueGraph::opMul);
}

void CViewArea::appendLimits(CValueFormula& f, const CAxis& axis) const
{
    f.node(node(axis.min)).node(node(axis.max)).op(CValueGraph::opClamp);
}

// The parent's placement reads its children's size kinds (docked runs, fixed row
// measures, the automatic compact size), so a new kind asks the parent for a rebuild.
// A size that reads the parent's space (balanced, compact x factor, fill, percent) must
// not meet a parent formula that still reads this size as its old kind allowed: the two
// would chase each other up to the recursion limit. So for those kinds the parent is
// rebuilt first and the new formula written after; any other size is written first and
// read by the parent's rebuild in the next pass.
void CViewArea::setSizeFormula(const CAxis& axis, int32_t kind, const CValueFormula& formula)
{
    const bool changed = this->*axis.kind != kind;
    this->*axis.kind = kind;
    if (!changed || !mParent) {
        setFormula(axis.result, formula);
        return;
    }
    if (kind == sizeBalanced || kind == sizeCompactFactor || kind == sizeFill || kind == sizePercent)
        mParent->rebuild();
    setFormula(axis.result, formula);
    queueRelayoutOf(mParent);
}

void CViewArea::buildBalanced(const CAxis& axis)
{
    CValueFormula f;
    if (mParent)
        appendShare(f, axis);
    else
        f.constant(*mGraph, 0.0);
    appendLimits(f, axis);
    f.op(CValueGraph::opRound);
    setSizeFormula(axis, sizeBalanced, f);
}

void CViewArea::buildCompact(const CAxis& axis)
{
    CValueFormula f;
    appendCompactSum(f, axis);
    appendLimits(f, axis);
    appendRootSnap(f);
    f.op(CValueGraph::opRound);
    setSizeFormula(axis, sizeCompact, f);
}

void CViewArea::buildCompactParam(const CAxis& axis, double factor)
{
    // The form reads the parent's compact size: the root has none and keeps its size.
    if (!mParent)
        return;
    const bool unit = countsAsOne(factor);
    CValueFormula f;
    f.node(mParent->node(axis.compact))
        .node(node(axis.available))
        .node(node(axis.outerFirst))
        .op(CValueGraph::opSub)
        .node(node(axis.outerSecond))
        .op(CValueGraph::opSub)
        .op(CValueGraph::opMax);
    if (!unit)
        f.constant(*mGraph, factor).op(CValueGraph::opMul);
    appendLimits(f, axis);
    if (unit)
        f.op(CValueGraph::opRound);
    setSizeFormula(axis, sizeCompactFactor, f);
}

void CViewArea::buildFill(const CAxis& axis)
{
    CValueFormula f;
    f.node(node(axis.available))
        .node(node(axis.outerFirst))
        .op(CValueGraph::opSub)
        .node(node(axis.outerSecond))
        .op(CValueGraph::opSub);
    if (mScrollable)
        f.node(node(axis.scroller)).op(CValueGraph::opAdd);
    appendLimits(f, axis);
    f.op(CValueGraph::opRound);
    setSizeFormula(axis, sizeFill, f);
}

void CViewArea::buildFixed(const CAxis& axis, double size)
{
    // The root's fixed size is the window size the renderer asks for, held in the root's
    // clip rectangle until the next pass tells the root its rectangles again.
    if (mRoot == this) {
        double& requested = axis.width ? mClipRect.width : mClipRect.height;
        if (CValueGraph::differ(requested, size)) {
            requested = size;
            mForceNotify = true;
            mGraph->queueAreaChanged(this);
        }
    }
    const double designSize = (size > 0.0 ? size : 0.0) / layoutScale();
    CValueFormula f;
    f.constant(*mGraph, designSize).node(layoutScaleNode()).op(CValueGraph::opMul);
    appendLimits(f, axis);
    appendRootSnap(f);
    f.op(CValueGraph::opRound);
    setSizeFormula(axis, sizeFixed, f);
}

void CViewArea::buildPercent(const CAxis& axis, double fraction)
{
    CValueFormula f;
    appendPercentShare(f, axis, limitedFraction(fraction), false);
    appendLimits(f, axis);
    f.op(CValueGraph::opRound);
    setSizeFormula(axis, sizePercent, f);
}

void CViewArea::setMinBalanced(const CAxis& axis)
{
    // Without a parent the empty program drops the formula and keeps the value.
    CValueFormula f;
    if (mParent)
        appendShare(f, axis);
    setFormula(axis.min, f);
    this->*axis.minMode = sizeBalanced;
}

void CViewArea::setMinCompact(const CAxis& axis)
{
    CValueFormula f;
    appendCompactSum(f, axis);
    setFormula(axis.min, f);
    this->*axis.minMode = sizeCompact;
}

void CViewArea::setLimitPercent(const CAxis& axis, bool max, double fraction)
{
    CValueFormula f;
    appendPercentShare(f, axis, limitedFraction(fraction), true);
    setFormula(max ? axis.max : axis.min, f);
    this->*(max ? axis.maxMode : axis.minMode) = sizePercent;
}

void CViewArea::buildWidthBalanced() { buildBalanced(kWidthAxis); }
void CViewArea::buildWidthCompact() { buildCompact(kWidthAxis); }
void CViewArea::buildWidthCompactParam(double factor) { buildCompactParam(kWidthAxis, factor); }
void CViewArea::buildWidthFill() { buildFill(kWidthAxis); }
void CViewArea::buildWidthFixed(double width) { buildFixed(kWidthAxis, width); }
void CViewArea::buildWidthPercent(double fraction) { buildPercent(kWidthAxis, fraction); }
void CViewArea::buildHeightBalanced() { buildBalanced(kHeightAxis); }
void CViewArea::buildHeightCompact() { buildCompact(kHeightAxis); }
void CViewArea::buildHeightCompactParam(double factor) { buildCompactParam(kHeightAxis, factor); }
void CViewArea::buildHeightFill() { buildFill(kHeightAxis); }
void CViewArea::buildHeightFixed(double height) { buildFixed(kHeightAxis, height); }
void CViewArea::buildHeightPercent(double fraction) { buildPercent(kHeightAxis, fraction); }

void CViewArea::setMinWidthBalanced() { setMinBalanced(kWidthAxis); }
void CViewArea::setMinHeightBalanced() { setMinBalanced(kHeightAxis); }
void CViewArea::setMinWidthCompact() { setMinCompact(kWidthAxis); }
void CViewArea::setMinHeightCompact() { setMinCompact(kHeightAxis); }
void CViewArea::setMinWidthPercent(double fraction) { setLimitPercent(kWidthAxis, false, fraction); }
void CViewArea::setMinHeightPercent(double fraction) { setLimitPercent(kHeightAxis, false, fraction); }
void CViewArea::setMaxWidthPercent(double fraction) { setLimitPercent(kWidthAxis, true, fraction); }
void CViewArea::setMaxHeightPercent(double fraction) { setLimitPercent(kHeightAxis, true, fraction); }

} // namespace zek
