// Child placement: rebuild writes, for every child of one parent, the formulas of its
// position, placement rectangle and available size; for the parent the docked child
// count, the measures of its inline rows and its automatic compact size. Children's
// widths and heights come from their own size formulas, which read what is written
// here. After a rebuild only structural changes need another: sizes, borders, scale
// and scroll offsets propagate through the graph.
//
// The free rectangle (four formula buffers of the parent) starts as the parent's
// rectangle and shrinks while docked children take their space; after each child it is
// re-expressed through that child's placement nodes, so no formula grows with the
// number of children.

#include "UI/Layout/CViewArea.h"

namespace zek {

namespace {

using Op = CValueGraph::Op;

bool placedByDocking(int32_t placement)
{
    // Relies on the numbering of the placement codes: full (2) to right (6) are contiguous. Inline
    // (1) just below and overlay (7) just above stay out. A new docked code must go inside this
    // range.
    return placement >= CViewArea::placementFull && placement <= CViewArea::placementRight;
}

// Balanced and percent sizes depend on the available size.
bool sharesAvailableSize(int32_t kind) { return kind == CViewArea::sizeBalanced || kind == CViewArea::sizePercent; }

// Outer width: width + outer border left + outer border right (outer height likewise).
void appendOuterSize(CValueFormula& f, const CViewArea& area, bool width)
{
    // Both branches leave exactly one value on the formula's stack, so a caller can follow the
    // call with a single add, subtract or max operand count. The borders are read as nodes, so a
    // later border change moves the result without a rebuild.
    if (width)
        f.node(area.nodeIndex(CViewArea::slotWidth))
            .node(area.nodeIndex(CViewArea::slotOuterBorderLeft))
            .op(Op::opAdd)
            .node(area.nodeIndex(CViewArea::slotOuterBorderRight))
            .op(Op::opAdd);
    else
        f.node(area.nodeIndex(CViewArea::slotHeight))
            .node(area.nodeIndex(CViewArea::slotOuterBorderTop))
            .op(Op::opAdd)
            .node(area.nodeIndex(CViewArea::slotOuterBorderBottom))
            .op(Op::opAdd);
}

// Replaces a growing expression by one read of a node that already holds its value.
CValueFormula nodeFormula(uint32_t node)
{
    CValueFormula f;
    f.node(node);
    return f;
}

} // namespace

void CViewArea::rebuild()
{
    // Must come first: the automatic compact size reads the measure nodes of the rows, and
    // placeInlineChildren walks the same rows.
    buildInlineRows();
    if (mAutoCompactWidth)
        buildAutoCompactWidth();
    if (mAutoCompactHeight)
        buildAutoCompactHeight();
    updateDockedCount();
    initFreeRect(true);
    // Hidden children and those without a placement are skipped by the placing steps below, so
    // their old formulas have to go here or they would keep reading siblings.
    resetChildFormulas();
    // Docked children go before inline ones, because the inline rows get only the rectangle that
    // docking leaves over.
    placeDockedChildren();
    placeInlineChildren();
    // Docking and the inline rows have used up the four buffers. Overlay children start again from
    // the whole parent, without its inner border taken off.
    initFreeRect(false);
    placeOverlayChildren();
}

void CViewArea::updateDockedCount()
{
    int32_t count = 0;
    for (const CViewArea* child : mChildren)
        if (child->mEffectivelyVisible && child->mPlacement >= placementInline && child->mPlacement <= placementRight)
            ++count;
    // The count is a plain constant, not a formula, so showing, hiding or re-placing a child is
    // only reflected here after another rebuild.
    setNodeConstant(slotDockedCount, double(count));
}

void CViewArea::initFreeRect(bool insideBorder)
{
    // The buffers are members filled twice in each rebuild, and everything below appends, so
    // leftovers would corrupt the new expressions.
    mFreeX.clear();
    mFreeY.clear();
    mFreeWidth.clear();
    mFreeHeight.clear();
    if (!mScrollable) {
        mFreeX.node(node(slotX));
        mFreeY.node(node(slotY));
        mFreeWidth.node(node(slotWidth));
        mFreeHeight.node(node(slotHeight));
    } else {
        // The content: 1 / ratio times the visible part, shifted by the scroll offset.
        mFreeWidth.node(node(slotWidth)).node(node(slotScrollerWidth)).op(Op::opSub).node(node(slotRatioX)).op(Op::opDiv);
        mFreeHeight.node(node(slotHeight)).node(node(slotScrollerHeight)).op(Op::opSub).node(node(slotRatioY)).op(Op::opDiv);
        // The scroll offset is a fraction of the content size, not pixels. With a width of 210, a
        // strip of 10 and a ratio of 0.5 the content is 400 wide, and an offset of 0.25 moves it
        // 100 to the left. The free width is copied in here, so it must be built first and must
        // not yet have lost the inner border.
        mFreeX.node(node(slotX)).node(node(slotScrollOffsetX)).append(mFreeWidth).op(Op::opMul).op(Op::opSub);
        mFreeY.node(node(slotY)).node(node(slotScrollOffsetY)).append(mFreeHeight).op(Op::opMul).op(Op::opSub);
    }
    if (insideBorder) {
        // Appended after the scroll terms, so the inner border of a scrolling parent moves with
        // the content. The origin shifts by one border while the size loses both: 200 wide with
        // borders 5 and 10 leaves 185, starting 5 further right.
        mFreeX.node(node(slotInnerBorderLeft)).op(Op::opAdd);
        mFreeY.node(node(slotInnerBorderTop)).op(Op::opAdd);
        mFreeWidth.node(node(slotInnerBorderLeft)).op(Op::opSub).node(node(slotInnerBorderRight)).op(Op::opSub);
        mFreeHeight.node(node(slotInnerBorderTop)).op(Op::opSub).node(node(slotInnerBorderBottom)).op(Op::opSub);
    }
    // The round goes last so that it covers the border terms too. A scrolling parent's rectangle
    // stays fractional; docked and inline children round their own x and y afterwards.
    if (!mScrollable)
        for (CValueFormula* f : {&mFreeX, &mFreeY, &mFreeWidth, &mFreeHeight})
            f->op(Op::opRound);
}

void CViewArea::resetChildFormulas()
{
    // Width and height are left out on purpose: they belong to the child's own size formulas,
    // which this rebuild does not rewrite except for a matched child.
    static constexpr int32_t kPlacedSlots[] = {slotX,          slotY,          slotPlacementX,     slotPlacementY,
                                               slotPlacementWidth, slotPlacementHeight, slotAvailableWidth,
                                               slotAvailableHeight};
    for (CViewArea* child : mChildren) {
        for (int32_t slot : kPlacedSlots)
            mGraph->clearNodeFormula(child->node(slot));
        // Hidden children are queued as well, so the changed pass also reaches the owner of a
        // child that has just lost its place.
        mGraph->queueAreaChanged(child);
    }
}

// The available size is passed separately from the free rectangle because the two differ for
// docked runs and for inline rows after the first: there the child is offered more to size itself
// by than the rectangle it is placed in.
void CViewArea::placeInFreeRect(CViewArea& child, const CValueFormula& availableWidth,
                                const CValueFormula& availableHeight)
{
    child.setFormula(slotPlacementX, mFreeX);
    child.setFormula(slotPlacementY, mFreeY);
    child.setFormula(slotPlacementWidth, mFreeWidth);
    child.setFormula(slotPlacementHeight, mFreeHeight);
    child.setFormula(slotAvailableWidth, availableWidth);
    child.setFormula(slotAvailableHeight, availableHeight);
}

void CViewArea::placeDockedChildren()
{
    enum RunAxis { noRun, horizontalRun, verticalRun };
    CValueFormula shareWidth, shareHeight; // the free size left before the current run
    RunAxis runAxis = noRun;
    int32_t runWidthKind = sizeNone;
    int32_t runHeightKind = sizeNone;
    // Neighbouring docked children on the same axis with the same width and height kinds form a
    // run, and all of them are offered the size that was free before the run. With 300 free and a
    // first left child 100 wide, the second left child still has 300 available, although its
    // placement rectangle is only 200 wide. Equal shares therefore do not shrink from child to
    // child.
    for (CViewArea* child : mChildren) {
        const int32_t placement = child->mPlacement;
        if (!child->mEffectivelyVisible || !placedByDocking(placement))
            continue;
        CViewArea& c = *child;
        // A full child takes nothing from the free rectangle, so the children after it are placed
        // in the same space and may overlap it.
        if (placement == placementFull) {
            shareWidth = mFreeWidth;
            shareHeight = mFreeHeight;
        } else {
            // Full has been handled above, so the codes left are top and bottom (3, 4) and left
            // and right (5, 6), and one comparison separates the axes.
            const RunAxis axis = placement >= placementLeft ? horizontalRun : verticalRun;
            if (axis != runAxis || c.mWidthKind != runWidthKind || c.mHeightKind != runHeightKind) {
                runAxis = axis;
                runWidthKind = c.mWidthKind;
                runHeightKind = c.mHeightKind;
                shareWidth = mFreeWidth;
                shareHeight = mFreeHeight;
            }
        }
        // Has to run before the free rectangle is rewritten below: the new expressions read this
        // child's placement nodes, which receive the current rectangle here. In the other order
        // the child's nodes would read themselves.
        placeInFreeRect(c, shareWidth, shareHeight);

        if (placement != placementFull) {
            // Left and top children move the origin and shrink the size; right and bottom children
            // only shrink the size. From x 10 and width 200, a left child of outer width 50 leaves
            // x 60 and width 150, while a right one leaves x 10 and width 150.
            mFreeX = nodeFormula(c.node(slotPlacementX));
            if (placement == placementLeft)
                appendOuterSize(mFreeX, c, true), mFreeX.op(Op::opAdd);
            mFreeY = nodeFormula(c.node(slotPlacementY));
            if (placement == placementTop)
                appendOuterSize(mFreeY, c, false), mFreeY.op(Op::opAdd);
            mFreeWidth = nodeFormula(c.node(slotPlacementWidth));
            if (placement == placementLeft || placement == placementRight)
                appendOuterSize(mFreeWidth, c, true), mFreeWidth.op(Op::opSub);
            mFreeHeight = nodeFormula(c.node(slotPlacementHeight));
            if (placement == placementTop || placement == placementBottom)
                appendOuterSize(mFreeHeight, c, false), mFreeHeight.op(Op::opSub);
        }

        // x: the end or centre offset across a full, top or bottom child's space; a
        // right child always sits at the right edge, a left child at the left.
        CValueFormula x;
        x.node(c.node(slotPlacementX)).node(c.node(slotOuterBorderLeft)).op(Op::opAdd);
        if ((placement == placementFull || placement == placementTop || placement == placementBottom) &&
            c.mAlignmentH >= 0) {
            // Adds the room that is left beside the child. In a space of 200 an outer width of 50
            // leaves 150, so a right-aligned child moves by 150 and a centred one by 75. With
            // alignment -1 this is skipped and the child stays at the left.
            x.node(c.node(slotPlacementWidth));
            appendOuterSize(x, c, true);
            x.op(Op::opSub);
            if (c.mAlignmentH == 0)
                x.op(Op::opHalf);
            x.op(Op::opAdd);
        } else if (placement == placementRight) {
            // The outer width is rounded before it is subtracted. With placement x 0, width 200,
            // borders of 5 and a child 40 wide, x becomes 5 + (200 - 50) = 155; the child ends at
            // 195 and its right border at 200.
            x.node(c.node(slotPlacementWidth));
            appendOuterSize(x, c, true);
            x.op(Op::opRound).op(Op::opSub).op(Op::opAdd);
        }
        c.setFormula(slotX, x.op(Op::opRound));

        CValueFormula y;
        y.node(c.node(slotPlacementY)).node(c.node(slotOuterBorderTop)).op(Op::opAdd);
        // The same scheme turned by a quarter: vertical alignment counts for full, left and right
        // children, while top and bottom children stick to their edge whatever their alignment.
        if ((placement == placementFull || placement == placementLeft || placement == placementRight) &&
            c.mAlignmentV >= 0) {
            y.node(c.node(slotPlacementHeight));
            appendOuterSize(y, c, false);
            y.op(Op::opSub);
            if (c.mAlignmentV == 0)
                y.op(Op::opHalf);
            y.op(Op::opAdd);
        } else if (placement == placementBottom) {
            y.node(c.node(slotPlacementHeight));
            appendOuterSize(y, c, false);
            y.op(Op::opRound).op(Op::opSub).op(Op::opAdd);
        }
        c.setFormula(slotY, y.op(Op::opRound));
    }
}

void CViewArea::placeOverlayChildren()
{
    for (CViewArea* child : mChildren) {
        const int32_t placement = child->mPlacement;
        // Overlay codes run from 7 to 12, and this range check is what lets the default branches
        // of both switches stand for the corner piece alone. None of these children shrinks the
        // free rectangle, so their order does not affect where they go.
        if (!child->mEffectivelyVisible || placement < placementOverlay || placement > placementScrollerP)
            continue;
        CViewArea& c = *child;
        // These are node indexes, not values: the position formulas below follow the placement
        // nodes as they change.
        const uint32_t px = c.node(slotPlacementX);
        const uint32_t py = c.node(slotPlacementY);
        const uint32_t pw = c.node(slotPlacementWidth);
        const uint32_t ph = c.node(slotPlacementHeight);
        switch (placement) {
        case placementOverlay:
            placeInFreeRect(c, mFreeWidth, mFreeHeight);
            break;
        case placementWindowOverlay:
        case placementMatch:
            // Read from the root's own nodes, not from this parent, so neither the parent's size
            // nor its scrolling limits the child.
            c.setFormula(slotPlacementX, nodeFormula(mRoot->node(slotX)));
            c.setFormula(slotPlacementY, nodeFormula(mRoot->node(slotY)));
            c.setFormula(slotPlacementWidth, nodeFormula(mRoot->node(slotWidth)));
            c.setFormula(slotPlacementHeight, nodeFormula(mRoot->node(slotHeight)));
            c.setFormula(slotAvailableWidth, nodeFormula(mRoot->node(slotWidth)));
            c.setFormula(slotAvailableHeight, nodeFormula(mRoot->node(slotHeight)));
            break;
        case placementScrollerH:
            // The placement and available widths are missing here because the second switch writes
            // them, shortened by the vertical strip. The vertical scroller does the same with its
            // heights.
            c.setFormula(slotPlacementX, nodeFormula(node(slotX)));
            c.setFormula(slotPlacementY, nodeFormula(node(slotY)));
            c.setFormula(slotPlacementHeight, nodeFormula(node(slotHeight)));
            c.setFormula(slotAvailableHeight, nodeFormula(node(slotHeight)));
            break;
        case placementScrollerV:
            c.setFormula(slotPlacementX, nodeFormula(node(slotX)));
            c.setFormula(slotPlacementY, nodeFormula(node(slotY)));
            c.setFormula(slotPlacementWidth, nodeFormula(node(slotWidth)));
            c.setFormula(slotAvailableWidth, nodeFormula(node(slotWidth)));
            break;
        default: // scroller-p
            c.setFormula(slotPlacementX, nodeFormula(node(slotX)));
            c.setFormula(slotPlacementY, nodeFormula(node(slotY)));
            c.setFormula(slotPlacementWidth, nodeFormula(node(slotWidth)));
            c.setFormula(slotPlacementHeight, nodeFormula(node(slotHeight)));
            c.setFormula(slotAvailableWidth, nodeFormula(node(slotWidth)));
            c.setFormula(slotAvailableHeight, nodeFormula(node(slotHeight)));
            break;
        }

        CValueFormula x, y;
        switch (placement) {
        case placementOverlay:
        case placementWindowOverlay:
            // At the offered rectangle plus the outer border; not aligned, not rounded.
            c.setFormula(slotX, x.node(px).node(c.node(slotOuterBorderLeft)).op(Op::opAdd));
            c.setFormula(slotY, y.node(py).node(c.node(slotOuterBorderTop)).op(Op::opAdd));
            break;
        case placementMatch:
            // A matched child copies all four nodes of the other area. Its width and height are
            // written directly, so its recorded size kinds stay as they were although their
            // formulas are replaced. Without a matched area nothing is written, and x and y remain
            // cleared.
            if (CViewArea* matched = c.mMatchedArea) {
                c.setFormula(slotX, nodeFormula(matched->node(slotX)));
                c.setFormula(slotY, nodeFormula(matched->node(slotY)));
                c.setFormula(slotWidth, nodeFormula(matched->node(slotWidth)));
                c.setFormula(slotHeight, nodeFormula(matched->node(slotHeight)));
            }
            break;
        case placementScrollerH: {
            c.setFormula(slotX, nodeFormula(px));
            c.setFormula(slotY, y.node(py).node(ph).op(Op::opAdd).node(c.node(slotHeight)).op(Op::opSub));
            CValueFormula width;
            // Stops the horizontal scroller where the vertical strip begins: a parent 300 wide
            // with a strip of 12 gives 288. The strip nodes exist only on scrolling parents, so
            // this depends on setPlacement refusing scroller codes elsewhere.
            width.node(node(slotWidth)).node(node(slotScrollerWidth)).op(Op::opSub);
            c.setFormula(slotPlacementWidth, width);
            c.setFormula(slotAvailableWidth, width);
            break;
        }
        case placementScrollerV: {
            // Right edge minus the child's own width, so the scroller hugs the right side however
            // wide it is.
            c.setFormula(slotX, x.node(px).node(pw).op(Op::opAdd).node(c.node(slotWidth)).op(Op::opSub));
            c.setFormula(slotY, nodeFormula(py));
            CValueFormula height;
            height.node(node(slotHeight)).node(node(slotScrollerHeight)).op(Op::opSub);
            c.setFormula(slotPlacementHeight, height);
            c.setFormula(slotAvailableHeight, height);
            break;
        }
        default: // scroller-p: the bottom-right corner
            c.setFormula(slotX, x.node(px).node(pw).op(Op::opAdd).node(c.node(slotWidth)).op(Op::opSub));
            c.setFormula(slotY, y.node(py).node(ph).op(Op::opAdd).node(c.node(slotHeight)).op(Op::opSub));
            break;
        }
    }
}

// --- Inline rows and the automatic compact size ---

void CViewArea::buildInlineRows()
{
    // Each row owns four graph nodes; without this every rebuild would leave the previous set
    // behind.
    freeInlineRows();
    bool rowBreak = true;
    bool open = false;
    int32_t first = 0;
    int32_t last = 0;
    for (int32_t i = 0; i < mChildren.count(); ++i) {
        const CViewArea& c = *mChildren[i];
        // A hidden child's row break still applies to the next visible inline child.
        if (c.mNewInlineRow && c.mPlacement == placementInline)
            rowBreak = true;
        if (!c.mEffectivelyVisible || c.mPlacement != placementInline)
            continue;
        // Rows are kept as index ranges that may span hidden or docked children, so every user of
        // a row has to filter again. Children inline, left, inline with a new row, inline give the
        // rows 0 to 0 and 2 to 3.
        if (rowBreak || !open) {
            if (open)
                buildInlineRow(first, last);
            first = last = i;
            open = true;
            rowBreak = false;
        } else {
            last = i;
        }
    }
    // Inside the loop a row is only closed by its successor, so the last one is closed here.
    if (open)
        buildInlineRow(first, last);
}

void CViewArea::buildInlineRow(int32_t first, int32_t last)
{
    const bool horizontal = !mInlineVertical;
    CValueFormula length, fixedLength, thickness, fixedThickness;
    int32_t lengthTerms = 0, fixedLengthTerms = 0, thicknessTerms = 0, fixedThicknessTerms = 0;
    for (int32_t i = first; i <= last; ++i) {
        const CViewArea& c = *mChildren[i];
        if (!c.mEffectivelyVisible || c.mPlacement != placementInline)
            continue;
        const int32_t mainKind = horizontal ? c.mWidthKind : c.mHeightKind;
        const int32_t crossKind = horizontal ? c.mHeightKind : c.mWidthKind;
        appendOuterSize(length, c, horizontal);
        // Formulas are postfix: the operator follows its second operand, so n terms need n - 1
        // additions and the first gets none.
        if (lengthTerms++ > 0)
            length.op(Op::opAdd);
        // The fixed measures leave out sizes that depend on the available space. They feed the
        // parent's automatic compact size, and counting such a child there would let the parent's
        // size depend on itself. For widths of 40 fixed and 60 balanced without borders, the row
        // length is 100 and the fixed length 40.
        if (!sharesAvailableSize(mainKind)) {
            appendOuterSize(fixedLength, c, horizontal);
            if (fixedLengthTerms++ > 0)
                fixedLength.op(Op::opAdd);
        }
        appendOuterSize(thickness, c, !horizontal);
        ++thicknessTerms;
        if (!sharesAvailableSize(crossKind)) {
            appendOuterSize(fixedThickness, c, !horizontal);
            ++fixedThicknessTerms;
        }
    }
    appendMaxN(thickness, thicknessTerms);
    appendMaxN(fixedThickness, fixedThicknessTerms);

    CInlineRow row;
    row.first = first;
    row.last = last;
    // The plain measures serve to align and stack the rows; the fixed ones are read only by the
    // automatic compact size.
    row.rowLength = mGraph->allocNode(this, nullptr);
    row.fixedRowLength = mGraph->allocNode(this, nullptr);
    row.rowThickness = mGraph->allocNode(this, nullptr);
    row.fixedRowThickness = mGraph->allocNode(this, nullptr);
    mInlineRows.add(row);
    length.assignTo(*mGraph, row.rowLength);
    fixedLength.assignTo(*mGraph, row.fixedRowLength); // no terms: stays 0
    thickness.assignTo(*mGraph, row.rowThickness);
    fixedThickness.assignTo(*mGraph, row.fixedRowThickness);
}

void CViewArea::appendMaxN(CValueFormula& f, int32_t count)
{
    // opMaxN takes its operand count from the top of the stack, so count must match the number of
    // values pushed just before. A wrong count would take in unrelated operands or leave some
    // behind.
    f.constant(*mGraph, double(count)).op(Op::opMaxN);
}

bool CViewArea::appendRowsSum(CValueFormula& f, bool fixed)
{
    f.clear();
    if (mInlineRows.isEmpty()) {
        // Even without rows one value is left on the stack, because buildAutoCompact adds to it
        // and counts it as the first operand of its final maximum.
        f.constant(*mGraph, 0.0);
        return false;
    }
    for (int32_t i = 0; i < mInlineRows.count(); ++i) {
        f.node(fixed ? mInlineRows[i].fixedRowThickness : mInlineRows[i].rowThickness);
        if (i > 0)
            f.op(Op::opAdd);
    }
    return true;
}

bool CViewArea::appendRowsMax(CValueFormula& f, bool fixed)
{
    f.clear();
    if (mInlineRows.isEmpty()) {
        f.constant(*mGraph, 0.0);
        return false;
    }
    for (const CInlineRow& row : mInlineRows)
        f.node(fixed ? row.fixedRowLength : row.rowLength);
    appendMaxN(f, mInlineRows.count());
    return true;
}

void CViewArea::buildAutoCompact(bool width)
{
    const int32_t target = width ? slotCompactWidth : slotCompactHeight;
    if (mChildren.isEmpty()) {
        setNodeConstant(target, 0.0);
        return;
    }
    // Rows stack across the flow (their thickness adds up) and run along it (the longest counts).
    CValueFormula f;
    // True for the height of a horizontal flow and the width of a vertical one. Two horizontal
    // rows with fixed lengths 80 and 120 and fixed thicknesses 20 and 30 give a compact width of
    // 120 and a compact height of 50.
    const bool rowsAcross = width == mInlineVertical;
    if (rowsAcross)
        appendRowsSum(f, true);
    else
        appendRowsMax(f, true);

    const CViewArea* lastDocked = nullptr;
    // Without inline content the last docked child occupies what the others leave, so it adds to
    // them even when it is docked across the axis. For the width, a left child of 50 followed by a
    // top child of 80 needs 130, not 80.
    if (mInlineRows.isEmpty())
        for (const CViewArea* child : mChildren)
            if (child->mEffectivelyVisible && placedByDocking(child->mPlacement))
                lastDocked = child;

    // Children beside each other along the axis add up; those stacked across it count
    // by the largest.
    auto addsUp = [width](int32_t p) {
        return p == placementFull || (width ? (p == placementLeft || p == placementRight)
                                            : (p == placementTop || p == placementBottom));
    };
    auto stacks = [width](int32_t p) {
        return width ? (p == placementTop || p == placementBottom) : (p == placementLeft || p == placementRight);
    };
    // A child's contribution: its compact size and inner borders for the compact-factor
    // and fill kinds, nothing for balanced and percent, otherwise its size; then its
    // outer borders.
    auto contribute = [&](const CViewArea& c) {
        const int32_t kind = width ? c.mWidthKind : c.mHeightKind;
        // The false result tells the caller that nothing was pushed, so it must not append an add
        // or count an operand.
        if (sharesAvailableSize(kind))
            return false;
        // These two kinds read the parent's space, so using their actual size would close a loop
        // through the parent. Their compact size plus inner borders is what they need by
        // themselves.
        if (kind == sizeCompactFactor || kind == sizeFill) {
            f.node(c.node(width ? slotCompactWidth : slotCompactHeight))
                .node(c.node(width ? slotInnerBorderLeft : slotInnerBorderTop))
                .op(Op::opAdd)
                .node(c.node(width ? slotInnerBorderRight : slotInnerBorderBottom))
                .op(Op::opAdd);
        } else {
            f.node(c.node(width ? slotWidth : slotHeight));
        }
        f.node(c.node(width ? slotOuterBorderLeft : slotOuterBorderTop))
            .op(Op::opAdd)
            .node(c.node(width ? slotOuterBorderRight : slotOuterBorderBottom))
            .op(Op::opAdd);
        return true;
    };
    // The call to contribute stands last in the condition because it appends to the formula; it
    // must run only for children that really count.
    for (const CViewArea* child : mChildren)
        if (child->mEffectivelyVisible && (addsUp(child->mPlacement) || child == lastDocked) && contribute(*child))
            f.op(Op::opAdd);
    int32_t operands = 0;
    for (const CViewArea* child : mChildren)
        if (child->mEffectivelyVisible && stacks(child->mPlacement) && contribute(*child))
            ++operands;
    // The extra 1 is the running sum already on the stack. With a sum of 130 and stacked children
    // of 90 and 150, three operands give 150. A last docked child may appear in both parts; the
    // maximum keeps that from counting twice.
    appendMaxN(f, 1 + operands);
    setFormula(target, f);
}

void CViewArea::buildAutoCompactWidth() { buildAutoCompact(true); }
void CViewArea::buildAutoCompactHeight() { buildAutoCompact(false); }

void CViewArea::alignInlineBlock()
{
    const bool horizontal = !mInlineVertical;
    const int32_t alignment = horizontal ? mInlineAlignmentV : mInlineAlignmentH;
    if (alignment < 0)
        return;
    // The room left by all rows together. A free height of 100 with rows of 20 and 30 leaves 50,
    // which moves the block by 25 when centred and by 50 at the bottom.
    CValueFormula offset(horizontal ? mFreeHeight : mFreeWidth);
    for (const CInlineRow& row : mInlineRows)
        offset.node(row.rowThickness).op(Op::opSub);
    if (alignment == 0)
        offset.op(Op::opHalf).op(Op::opRound);
    CValueFormula& origin = horizontal ? mFreeY : mFreeX;
    // Only the origin moves; the free size keeps its full extent, so alignment does not reduce
    // what the children are offered.
    origin.append(offset).op(Op::opAdd);
}

void CViewArea::placeInlineChildren()
{
    if (mInlineRows.isEmpty())
        return;
    const bool horizontal = !mInlineVertical;
    alignInlineBlock();
    // Copied before the loop, which shrinks the free size across the flow after each row. Children
    // of later rows are thus offered the same available size as those of the first.
    const CValueFormula availableWidth(mFreeWidth);
    const CValueFormula availableHeight(mFreeHeight);
    const int32_t mainAlignment = horizontal ? mInlineAlignmentH : mInlineAlignmentV;
    for (const CInlineRow& row : mInlineRows) {
        // The row start: the free origin, moved by the room the row leaves (halved, not
        // rounded, when centred).
        CValueFormula start(horizontal ? mFreeX : mFreeY);
        if (mainAlignment >= 0) {
            // Along the flow each row is aligned on its own: with 300 free, a row of length 100
            // starts 100 further on when centred and 200 further on at the end.
            start.append(horizontal ? mFreeWidth : mFreeHeight).node(row.rowLength).op(Op::opSub);
            if (mainAlignment == 0)
                start.op(Op::opHalf);
            start.op(Op::opAdd);
        }
        CViewArea* lastPlaced = nullptr;
        for (int32_t i = row.first; i <= row.last; ++i) {
            CViewArea& c = *mChildren[i];
            if (!c.mEffectivelyVisible || c.mPlacement != placementInline)
                continue;
            placeInFreeRect(c, availableWidth, availableHeight);
            // Along the flow: after the previous child. Across it: inside the row's
            // thickness by the child's own alignment.
            const int32_t crossAlignment = horizontal ? c.mAlignmentV : c.mAlignmentH;
            CValueFormula along(start), across(horizontal ? mFreeY : mFreeX);
            along.node(c.node(horizontal ? slotOuterBorderLeft : slotOuterBorderTop)).op(Op::opAdd).op(Op::opRound);
            across.node(c.node(horizontal ? slotOuterBorderTop : slotOuterBorderLeft)).op(Op::opAdd);
            if (crossAlignment >= 0) {
                // Uses the row's thickness, not the free size: in a row 40 thick, a child of outer
                // height 20 moves down by 10 when centred and by 20 at the bottom.
                across.node(row.rowThickness);
                appendOuterSize(across, c, !horizontal);
                across.op(Op::opSub);
                if (crossAlignment == 0)
                    across.op(Op::opHalf);
                across.op(Op::opAdd);
            }
            across.op(Op::opRound);
            c.setFormula(horizontal ? slotX : slotY, along);
            c.setFormula(horizontal ? slotY : slotX, across);
            // The next child starts from this one's position node, which is already rounded, and
            // not from a longer sum. With x 10, width 40 and a right border of 5 it starts at 55,
            // before its own left border.
            start.clear();
            if (horizontal)
                start.node(c.node(slotX)).node(c.node(slotWidth)).op(Op::opAdd).node(c.node(slotOuterBorderRight));
            else
                start.node(c.node(slotY)).node(c.node(slotHeight)).op(Op::opAdd).node(c.node(slotOuterBorderBottom));
            start.op(Op::opAdd);
            lastPlaced = &c;
        }
        if (!lastPlaced)
            continue;
        // The next row starts across the flow behind this one.
        if (horizontal) {
            // The last placed child's placement nodes still hold this row's free rectangle, so the
            // next one is a short step from them: y 10 and height 100 with a row 20 thick become y
            // 30 and height 80.
            mFreeY = nodeFormula(lastPlaced->node(slotPlacementY));
            mFreeY.node(row.rowThickness).op(Op::opAdd);
            mFreeHeight = nodeFormula(lastPlaced->node(slotPlacementHeight));
            mFreeHeight.node(row.rowThickness).op(Op::opSub);
        } else {
            // In a vertical flow the rows are columns, so the same step moves x and narrows the
            // width.
            mFreeX = nodeFormula(lastPlaced->node(slotPlacementX));
            mFreeX.node(row.rowThickness).op(Op::opAdd);
            mFreeWidth = nodeFormula(lastPlaced->node(slotPlacementWidth));
            mFreeWidth.node(row.rowThickness).op(Op::opSub);
        }
    }
}

} // namespace zek
