#pragma once
// CFrame ("ui:frame-base", "ui:shadow"): a skinned box drawn from the frames of the
// view's image set and range. A plain frame fills its rectangle with the colour of range
// frame 5; a bordered frame ("has-borders" or "has-corners-only") is cut into ten pieces,
// each with a draw layer of its own:
//
//   piece (h, v)   range frame   anchored       repeated
//   (0, 0)         6             left, top      no          top-left corner
//   (0, 1)         1             left, top      vertically  left edge
//   (0, 2)         4             left, bottom   no          bottom-left corner
//   (1, 0)         3             left, top      across      top edge (left part when split)
//   (1, 1)         8             left, top      both        centre texture
//   (1, 2)         0             left, bottom   across      bottom edge
//   (2, 0)         7             right, top     no          top-right corner
//   (2, 1)         2             right, top     vertically  right edge
//   (2, 2)         5             right, bottom  no          bottom-right corner
//   (3, 0)         3             left, top      across      right part of a split top edge
//
// A caption view ("path-caption") with a title splits the top edge around its centred
// caption, one gap (5 window-scale pixels) away on either side. All frame attributes are
// read once by init. Piece rectangles and image positions are recomputed by prepareDraw
// only after a layout result or a "caption-changed".
//
// Coverage: a plain frame with an opaque fill covers its whole rectangle. A bordered
// frame is only known to be opaque inside its filled centre piece: its corner and edge
// images may be transparent (rounded corners), so it reports full coverage only for a
// rectangle inside the centre piece.
//
// Threads: init, onViewAreaUpdate, onCaptionChanged, prepareDraw and getOpaqueCoverage on
// the UI thread; draw on render threads, several at once, reading only what prepareDraw
// prepared.

#include "Core/CTarget.h"
#include "UI/Views/CView.h"

#include <cstdint>

namespace zek {

class CFrame : public CView
{
public:
    // Piece slots: h * 3 + v, of which the ten of the table are used.
    static constexpr int32_t kPieceSlots = 12;
    static constexpr int32_t pieceSlot(int32_t h, int32_t v) { return h * 3 + v; }

    CFrame();
    ~CFrame() override;

    // CView::init, the caption subscription, the attributes, the piece layers of a
    // bordered frame and "second-layer-color".
    [[nodiscard]] CErrorList* init() override;
    // The share of the rectangle (window pixels) the frame hides with opaque pixels: 1.0
    // or 0.0 (see the file comment). Asked after prepareDraw.
    virtual double getOpaqueCoverage(CRenderJob* job, const CPixelRect& rect);
    // What the window's painter asks: the opaque coverage of the frame's opaque rectangle
    // (its whole rectangle without one), so that an opaque frame hides what lies beneath.
    double getCoverOpacity() override;
    // CView's handling, then the pieces are laid out again before the next drawing.
    [[nodiscard]] CErrorList* onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
    [[nodiscard]] CErrorList* draw(CRenderJob* job) override;
    // The fill colour, the piece layout when it is dirty and the pieces' images; false
    // for a plain frame without a fill colour.
    bool prepareDraw() override;

    // ---- own slots --------------------------------------------------------------------
    // "caption-changed": lay out again and redraw.
    [[nodiscard]] virtual CErrorList* onCaptionChanged();
    // The piece rectangles into their draw layers (bordered frames, from prepareDraw).
    virtual void layoutPieces();
    // The pieces' image positions inside their layers (bordered frames, from prepareDraw).
    virtual void placePieceImages();

    // ---- state read by tests and subclasses ----------------------------------------------
    bool isBordered() const { return mHasBorders || mHasCornersOnly; }
    bool piecesVisible() const { return mPiecesVisible; }
    bool isOpaque() const { return mIsOpaque; }
    const CColor* fillColor() const { return mFillColor; }
    uint32_t fillShade() const { return mFillShade; }
    // The draw layer of a piece slot (-1 for a plain frame).
    int32_t pieceLayer(int32_t slot) const { return isBordered() ? mPieceLayers[slot] : -1; }
    CLinearBitmap::CPoint piecePosition(int32_t slot) const { return mPiecePositions[slot]; }
    const CPreparedImage& pieceImage(int32_t slot) const { return mPieceImages[slot]; }
    // Whether draw draws the piece of a slot.
    bool isPieceDrawn(int32_t slot) const;

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CFrame)

private:
    CTarget<CView*> mCaptionTarget;
    CColor* mFillColor = nullptr;
    uint32_t mFillShade = 0;
    CPreparedImage mPieceImages[kPieceSlots];
    int32_t mPieceLayers[kPieceSlots] = {};
    CLinearBitmap::CPoint mPiecePositions[kPieceSlots] = {};
    bool mHasBorders = true;
    bool mHasCenter = true;
    bool mHasCornersOnly = false;
    bool mIsFixedFrame = false;
    bool mPiecesVisible = false;
    bool mIgnoreColorOpacity = false;
    bool mTexturedBackground = false;
    bool mLayoutDirty = true;
    int32_t mTexturedOffsetX = 0;
    bool mIsOpaque = false;
};

} // namespace zek
