#pragma once
// CViewArea: a view's layout record. It holds the view's place in the area tree, its
// placement and alignment codes, its flags and 25 nodes (31 when it scrolls) of the
// window's value graph carrying its position, size, borders and limits. The setters
// turn placement attributes into constants and formulas on those nodes and queue the
// areas the layout pass must revisit; the pass turns node values into the rectangles
// the owner is told.
//
// Units: sizes in markup are design units; nodes hold device pixels. A design value d
// becomes round(d x layout scale), with the layout scale the live value of the root's
// layout scale node, so every scaled node follows a later setScale. Setters marked
// "device pixels" take a value the caller already multiplied by the layout scale of
// the scale record; they divide it by the current layout scale before building the
// formula.
//
// Ownership: each view creates and destroys its own area; destroying an area leaves
// its children alone. The root area (no parent) owns the window's CValueGraph and its
// scale record; it is destroyed last.
//
// Threads: the UI thread only; no lock.

#include "Core/CArray.h"
#include "Core/CZekMemAllocator.h"
#include "UI/Layout/CValueGraph.h"
#include "UI/Layout/CViewAreaUpdateHandler.h"

#include <cstdint>

namespace zek {

class CErrorList;

class CViewArea : public CZekMemAllocator
{
public:
    // Node slots, device pixels unless said otherwise.
    enum Slot : int32_t {
        slotX = 0,
        slotY = 1,
        slotWidth = 2,
        slotHeight = 3,
        slotInnerBorderBottom = 4,
        slotInnerBorderLeft = 5,
        slotInnerBorderRight = 6,
        slotInnerBorderTop = 7,
        slotOuterBorderBottom = 8,
        slotOuterBorderLeft = 9,
        slotOuterBorderRight = 10,
        slotOuterBorderTop = 11,
        slotDockedCount = 12,  // visible children placed inline, full, top, bottom, left or right
        slotCompactWidth = 13,
        slotCompactHeight = 14,
        slotMinWidth = 15,
        slotMinHeight = 16,
        slotMaxWidth = 17,
        slotMaxHeight = 18,
        slotPlacementX = 19,   // the space the parent offers
        slotPlacementY = 20,
        slotPlacementWidth = 21,
        slotPlacementHeight = 22,
        slotAvailableWidth = 23,
        slotAvailableHeight = 24,
        // Scrollable areas only:
        slotScrollOffsetX = 25, // plain numbers
        slotScrollOffsetY = 26,
        slotRatioX = 27,        // plain numbers
        slotRatioY = 28,
        slotScrollerWidth = 29, // strip at the right
        slotScrollerHeight = 30, // strip at the bottom
    };
    static constexpr int32_t kSlotCount = 25;
    static constexpr int32_t kScrollableSlotCount = 31;

    enum Placement : int32_t {
        placementNone = 0,
        placementInline = 1,
        placementFull = 2,
        placementTop = 3,
        placementBottom = 4,
        placementLeft = 5,
        placementRight = 6,
        placementOverlay = 7,
        placementWindowOverlay = 8,
        placementMatch = 9,
        placementScrollerH = 10,
        placementScrollerV = 11,
        placementScrollerP = 12,
    };

    // Kinds of the width and height formulas (also the min and max modes).
    enum SizeKind : int32_t {
        sizeNone = 0,
        sizeBalanced = 1,
        sizeCompact = 2,
        sizeCompactFactor = 3,
        sizeFill = 4,
        sizeFixed = 5,
        sizePercent = 6,
    };

    // Shared by every area of a window; written by the window renderer.
    struct CScaleRecord : public CZekMemAllocator
    {
        double systemScale = 1.0;
        double invSystemScale = 1.0;
        double layoutScale = 1.0;
        double invLayoutScale = 1.0;
    };

    // A row of inline children (indexes into the children) and its four measure nodes.
    struct CInlineRow
    {
        int32_t first;
        int32_t last;
        uint32_t rowLength;
        uint32_t rowThickness;
        uint32_t fixedRowLength;
        uint32_t fixedRowThickness;
    };

    // Without a parent the area is a window's root: it creates the graph (its layout
    // and system scale nodes are nodes 0 and 1, both 1.0) and the scale record. With a
    // parent it joins the parent's children and queues the parent for relayout.
    CViewArea(CViewAreaUpdateHandler* owner, CViewArea* parent, bool scrollable);
    CViewArea(const CViewArea&) = delete;
    CViewArea& operator=(const CViewArea&) = delete;
    // Leaves every pending list and batch, leaves the parent (queued for relayout),
    // frees its nodes; the root also destroys the graph and the scale record.
    virtual ~CViewArea();

    // --- Setters (device pixels or design units as each says) ---

    // -1 left/top, 0 centre, 1 right/bottom; nothing when unchanged; queues the parent.
    void setAlignmentH(int32_t code);
    void setAlignmentV(int32_t code);
    // Alignment of the inline children; queues the area itself.
    void setInlineAlignmentH(int32_t code);
    void setInlineAlignmentV(int32_t code);
    void setInlineVertical(bool vertical);
    // Queues the parent.
    void setNewInlineRow(bool newRow);
    // Placement code; nothing on the root. Scroll placements under a parent that does
    // not scroll print "Invalid placement %i, parent view does not support scrolling"
    // and fall back to inline. "full" clears the auto compact width flag.
    void setPlacement(int32_t code);
    // The area whose rectangle a "match" child copies (set before placement 9); null lets
    // go. Only an area of the same layout graph (the same window) can be matched: false,
    // and nothing kept, for another. The matched area lets go of its matching areas when
    // it is destroyed: they keep their last rectangle until matched again.
    bool setMatchedArea(CViewArea* area);
    // Device pixels, at least 0; clears the auto compact flag of that axis.
    void setCompactWidth(double value);
    void setCompactHeight(double value);
    // Design units.
    void setInnerBorderLeft(double value);
    void setInnerBorderTop(double value);
    void setInnerBorderRight(double value);
    void setInnerBorderBottom(double value);
    // Device pixels.
    void setOuterBorderLeft(double value);
    void setOuterBorderTop(double value);
    void setOuterBorderRight(double value);
    void setOuterBorderBottom(double value);
    // Device pixels, at least 0; the limit's mode becomes fixed.
    void setMinWidth(double value);
    void setMinHeight(double value);
    void setMaxWidth(double value);
    void setMaxHeight(double value);
    // Formula-valued limits (fraction 0..1 for the percent forms).
    void setMinWidthBalanced();
    void setMinHeightBalanced();
    void setMinWidthCompact();
    void setMinHeightCompact();
    void setMinWidthPercent(double fraction);
    void setMinHeightPercent(double fraction);
    void setMaxWidthPercent(double fraction);
    void setMaxHeightPercent(double fraction);
    // Scrollable areas only (nothing otherwise). Scroller sizes in device pixels.
    void setScrollerWidth(double value);
    void setScrollerHeight(double value);
    void setScrollOffsetX(double value);
    void setScrollOffsetY(double value);
    // Stores max(value, min ratio).
    void setRatioX(double value);
    void setRatioY(double value);
    // Limited to 0..1, then at least 0.0001; the ratio node is not touched.
    void setMinRatioX(double value);
    void setMinRatioY(double value);
    // Device pixels, kept in design units; queue the area as changed.
    void setSpreadLeft(double value);
    void setSpreadTop(double value);
    void setSpreadRight(double value);
    void setSpreadBottom(double value);
    // Sets the force-notify flag and queues the area as changed.
    void setUnclipLevel(int32_t level);
    // Design units.
    void setOpaqueBorder(bool opaque, double left, double top, double right, double bottom);
    // Own visibility; nothing on the root. Queues the parent of every area whose
    // effective visibility changes.
    void setVisible(bool visible);
    // The window's layout and system scale (plain constants on the root's two nodes);
    // every scaled formula of the window follows. Unless both are positive finite
    // numbers nothing changes.
    void setScale(double layoutScale, double systemScale);

    // --- Size formulas ---
    // Each writes the width (height) formula and records its kind; a changed kind
    // queues the parent for relayout, since the parent's placement reads it. A change to
    // a kind that reads the parent's space (balanced, compact x factor, fill, percent)
    // rebuilds the parent's child formulas first, so that no formula of the parent still
    // reads this size in the way the old kind allowed.

    void buildWidthBalanced();
    void buildWidthCompact();
    void buildWidthCompactParam(double factor);
    void buildWidthFill();
    // Device pixels; on the root also the requested window width (the clip rectangle's).
    void buildWidthFixed(double width);
    void buildWidthPercent(double fraction);
    void buildHeightBalanced();
    void buildHeightCompact();
    void buildHeightCompactParam(double factor);
    void buildHeightFill();
    void buildHeightFixed(double height);
    void buildHeightPercent(double fraction);

    // --- Readers ---

    // Shrinks a rectangle by the opaque border at the current layout scale.
    void getOpaqueRect(CViewAreaRect& rect) const;
    double getSpreadBottom() const;
    double getSpreadLeft() const;
    double getSpreadRight() const;
    double getSpreadTop() const;
    // Five console lines: compact size, area, inner border, outer border, placement.
    void dumpDebug(const CString& prefix) const;

    int32_t slotCount() const { return mScrollable ? kScrollableSlotCount : kSlotCount; }
    uint32_t nodeIndex(int32_t slot) const { return mNodeIndex[slot]; }
    double nodeValue(int32_t slot) const { return mNodes[slot]->value; }
    uint32_t layoutScaleNode() const { return mScaleNodeIndex[0]; }
    uint32_t systemScaleNode() const { return mScaleNodeIndex[1]; }
    double layoutScale() const { return mScaleNodes[0]->value; }
    double systemScale() const { return mScaleNodes[1]->value; }

    CValueGraph& graph() const { return *mGraph; }
    CScaleRecord& scaleRecord() const { return *mScaleRecord; }
    CViewAreaUpdateHandler* owner() const { return mOwner; }
    CViewArea* parent() const { return mParent; }
    CViewArea* root() const { return mRoot; }
    const CArray<CViewArea*>& children() const { return mChildren; }
    const CArray<CInlineRow>& inlineRows() const { return mInlineRows; }
    CViewArea* matchedArea() const { return mMatchedArea; }
    int32_t placement() const { return mPlacement; }
    int32_t widthKind() const { return mWidthKind; }
    int32_t heightKind() const { return mHeightKind; }
    int32_t minWidthMode() const { return mMinWidthMode; }
    int32_t minHeightMode() const { return mMinHeightMode; }
    int32_t maxWidthMode() const { return mMaxWidthMode; }
    int32_t maxHeightMode() const { return mMaxHeightMode; }
    double minRatioX() const { return mMinRatioX; }
    double minRatioY() const { return mMinRatioY; }
    int32_t alignmentH() const { return mAlignmentH; }
    int32_t alignmentV() const { return mAlignmentV; }
    int32_t inlineAlignmentH() const { return mInlineAlignmentH; }
    int32_t inlineAlignmentV() const { return mInlineAlignmentV; }
    int32_t unclipLevel() const { return mUnclipLevel; }
    bool isScrollable() const { return mScrollable; }
    bool isAutoCompactWidth() const { return mAutoCompactWidth; }
    bool isAutoCompactHeight() const { return mAutoCompactHeight; }
    bool isInlineVertical() const { return mInlineVertical; }
    bool isNewInlineRow() const { return mNewInlineRow; }
    bool isOpaque() const { return mOpaque; }
    bool isScrollerChild() const { return mScrollerChild; }
    bool isVisible() const { return mVisible; }
    bool isEffectivelyVisible() const { return mEffectivelyVisible; }
    bool isForceNotify() const { return mForceNotify; }
    // Asks for the next notification even when the rectangles are unchanged.
    void setForceNotify() { mForceNotify = true; }
    const CViewAreaRect& totalRect() const { return mTotalRect; }
    const CViewAreaRect& clipRect() const { return mClipRect; }

    // --- The layout pass ---

    // One layout pass over the whole graph of the area's window (processUpdates); an
    // error gets this level's context frame. An owner's error stops the pass at once;
    // the areas its batch still held go back on the graph's lists for the next pass.
    [[nodiscard]] CErrorList* update();
    // Works through the relayout list (last queued first, rebuilding each area's child
    // formulas), then the changed list (telling each owner its rectangles, a parent
    // before its child), then the compact-size list (asking the owners), running again
    // while work remains.
    [[nodiscard]] CErrorList* processUpdates();
    // Computes the area's total and clip rectangles (this area gives the window's root
    // and layout scale) and tells its owner when they changed or its force flag is set,
    // then queues it for redraw. A hidden area is told zero rectangles each time.
    [[nodiscard]] CErrorList* notifyChanged(CViewArea* area);

    // Takes the area off the changed batch it waits in.
    void leaveChangedBatch();
    // Frees the nodes of every inline row and empties the rows.
    void freeInlineRows();

private:
    // Child placement: writes every child's position, placement and available-size
    // formulas, the docked count, the inline rows and the automatic compact size.
    void rebuild();
    void updateDockedCount();
    void initFreeRect(bool insideBorder);
    void resetChildFormulas();
    void placeInFreeRect(CViewArea& child, const CValueFormula& availableWidth, const CValueFormula& availableHeight);
    void placeDockedChildren();
    void placeOverlayChildren();
    void buildInlineRows();
    void buildInlineRow(int32_t first, int32_t last);
    void buildAutoCompact(bool width);
    void buildAutoCompactWidth();
    void buildAutoCompactHeight();
    // Empty the formula, then the sum of the rows' thickness nodes or the opMaxN of
    // their length nodes (the fixed ones with fixed); opConst 0 and false without rows.
    bool appendRowsSum(CValueFormula& f, bool fixed);
    bool appendRowsMax(CValueFormula& f, bool fixed);
    void appendMaxN(CValueFormula& f, int32_t count);
    void alignInlineBlock();
    void placeInlineChildren();

    // Clipping for unclip levels 0 and above (level n leaves the n nearest ancestors
    // out) and for -1 (only scrolling ancestors clip); a waiting parent is told first
    // and retry is set.
    CErrorList* clipToAncestors(CViewAreaRect& r, int32_t level, bool& retry);
    CErrorList* clipToScrollParents(CViewAreaRect& r, bool& retry);
    CErrorList* clipWalk(CViewAreaRect& r, int32_t level, bool scrollParentsOnly, bool& retry);
    void applySpread(CViewAreaRect& r, const CViewArea& area) const;
    void queueClippedBy(CViewArea* area);
    static void enterBatch(CViewAreaList* batch, CViewAreaList* CViewArea::*field);
    void abandonBatch(CViewAreaList& batch, CViewAreaList* CViewArea::*field,
                      void (CValueGraph::*requeue)(CViewArea*));

    // Queues the area for relayout unless it waits in a relayout batch (null: nothing).
    static void queueRelayoutOf(CViewArea* area);
    void releaseMatchingAreas();
    void setNodeScaled(int32_t slot, bool round, bool devicePixels, double value);
    void setNodeConstant(int32_t slot, double value) { mGraph->setNodeConstant(mNodeIndex[slot], value); }
    void setFormula(int32_t slot, const CValueFormula& formula) { formula.assignTo(*mGraph, mNodeIndex[slot]); }
    void updateEffectiveVisibility();
    void setScrollerSize(int32_t slot, double value);
    void setScrollOffset(int32_t slot, double value);
    static double limitedMinRatio(double value);

    // Size formulas, one axis at a time.
    struct CAxis;
    static const CAxis kWidthAxis;
    static const CAxis kHeightAxis;
    void setSizeFormula(const CAxis& axis, int32_t kind, const CValueFormula& formula);
    void appendShare(CValueFormula& f, const CAxis& axis) const;
    void appendCompactSum(CValueFormula& f, const CAxis& axis) const;
    void appendPercentShare(CValueFormula& f, const CAxis& axis, double fraction, bool keepUnitFactor);
    void appendRootSnap(CValueFormula& f) const;
    void appendLimits(CValueFormula& f, const CAxis& axis) const;
    void buildBalanced(const CAxis& axis);
    void buildCompact(const CAxis& axis);
    void buildCompactParam(const CAxis& axis, double factor);
    void buildFill(const CAxis& axis);
    void buildFixed(const CAxis& axis, double size);
    void buildPercent(const CAxis& axis, double fraction);
    void setMinBalanced(const CAxis& axis);
    void setMinCompact(const CAxis& axis);
    void setLimitPercent(const CAxis& axis, bool max, double fraction);
    uint32_t node(int32_t slot) const { return mNodeIndex[slot]; }

    CArray<CViewArea*> mChildren;
    CValueFormula mFreeX, mFreeY, mFreeWidth, mFreeHeight; // scratch of one rebuild
    CValueGraph* mGraph = nullptr;
    CViewAreaRect mClipRect;
    CArray<CInlineRow> mInlineRows;
    CViewArea* mMatchedArea = nullptr;
    CArray<CViewArea*> mMatchingAreas; // the areas whose matched area this is
    int32_t mMaxWidthMode = sizeFixed;
    int32_t mMaxHeightMode = sizeFixed;
    double mMinRatioX = 0.0001;
    double mMinRatioY = 0.0001;
    int32_t mMinWidthMode = sizeNone;
    int32_t mMinHeightMode = sizeNone;
    CViewAreaUpdateHandler* mOwner = nullptr;
    double mOpaqueBottom = 0.0, mOpaqueLeft = 0.0, mOpaqueRight = 0.0, mOpaqueTop = 0.0;
    CViewArea* mParent = nullptr;
    int32_t mPlacement = placementNone;
    CViewArea* mRoot = nullptr;
    int32_t mWidthKind = sizeNone;
    int32_t mHeightKind = sizeNone;
    double mSpreadBottom = 0.0, mSpreadLeft = 0.0, mSpreadRight = 0.0, mSpreadTop = 0.0;
    CViewAreaRect mTotalRect;
    int32_t mUnclipLevel = 0;
    uint32_t mNodeIndex[kScrollableSlotCount] = {};
    CValueGraph::CNode* mNodes[kScrollableSlotCount] = {};
    uint32_t mScaleNodeIndex[2] = {};
    CValueGraph::CNode* mScaleNodes[2] = {};
    int32_t mAlignmentH = 0;
    int32_t mAlignmentV = 0;
    int32_t mInlineAlignmentH = 0;
    int32_t mInlineAlignmentV = 0;
    bool mScrollable = false;
    bool mAutoCompactWidth = true;
    bool mAutoCompactHeight = true;
    bool mInlineVertical = false;
    bool mNewInlineRow = false;
    bool mOpaque = false;
    bool mScrollerChild = false;
    bool mForceNotify = false;
    bool mVisible = true;
    bool mEffectivelyVisible = true;
    CViewAreaList* mRelayoutBatch = nullptr;
    CViewAreaList* mCompactSizeBatch = nullptr;
    CViewAreaList* mChangedBatch = nullptr;
    CScaleRecord* mScaleRecord = nullptr;
};

} // namespace zek
