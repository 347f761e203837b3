/*
 * Draws a view's background either as one flat fill or as a frame of image pieces: corners, edges
 * and a centre, with the top edge split in two around a caption. init caches the attributes and
 * adds the draw layers. Area updates and caption title changes only raise mLayoutDirty; the next
 * prepareDraw then cuts the area into layers and places the images before it picks the fill and
 * the piece images, and draw paints from that prepared state. The opacity queries rely on
 * mIsOpaque as the latest prepareDraw left it.
 */
#include "UI/Controls/CFrame.h"

#include "Core/CClassInfo.h"
#include "Core/Rounding.h"
#include "Other/CColor.h"
#include "UI/Views/CRenderJob.h"
#include "UI/Views/CViewColorTable.h"

#include <algorithm>
#include <cmath>

namespace zek {

namespace {

constexpr int32_t kNoFrame = -1;

// The range frame of each piece slot (h * 3 + v); -1 for the two unused slots.
constexpr int32_t kPieceFrame[CFrame::kPieceSlots] = {6, 1, 4, 3, 8, 0, 7, 2, 5, 3, kNoFrame, kNoFrame};

// The frame whose first layer gives the fill colour (the bottom-right corner).
constexpr int32_t kFillFrame = 5;
constexpr int32_t kTopLeftFrame = 6;
constexpr int32_t kTopRightFrame = 7;
constexpr int32_t kBottomLeftFrame = 4;

// A fill at least this opaque hides what lies beneath it.
constexpr double kOpaqueFill = 0.99;
// Pieces narrower or lower than this are left empty.
constexpr double kMinPieceExtent = 0.1;
// The caption's gap on either side of it in the top edge, in layout units.
constexpr double kCaptionGap = 5.0;

// Column 3, the second half of the top edge, is no corner, so a corners-only frame leaves it out
// as well.
bool isCorner(int32_t h, int32_t v)
{
    return (h == 0 || h == 2) && (v == 0 || v == 2);
}

// Shared edges count as inside. The far edges are summed in 64 bits so that a large position plus
// width cannot wrap.
bool contains(const CPixelRect& outer, const CPixelRect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && int64_t(inner.x) + inner.width <= int64_t(outer.x) + outer.width
           && int64_t(inner.y) + inner.height <= int64_t(outer.y) + outer.height;
}

} // namespace

CFrame::CFrame() = default;

CFrame::~CFrame()
{
    mCaptionTarget.release();
}

CObject* CFrame::create()
{
    return new CFrame();
}

void CFrame::registerClass(CClassInfo* info)
{
    CView::registerClass(info);
    info->setEventHandler("caption-changed", &forwardEvent<&CFrame::onCaptionChanged>);
}

bool CFrame::isPieceDrawn(int32_t slot) const
{
    if (slot < 0 || slot >= kPieceSlots || kPieceFrame[slot] == kNoFrame)
        return false;
    // Undoes h * 3 + v: slot 7 gives h 2, v 1, the right edge; slot 9 gives h 3, v 0, the top edge
    // after the caption.
    const int32_t h = slot / 3;
    const int32_t v = slot % 3;
    if (mHasCornersOnly && !isCorner(h, v))
        return false;
    // The centre is an image piece only when textured; otherwise prepareDraw and draw handle it as
    // a colour fill.
    if (h == 1 && v == 1)
        return mTexturedBackground;
    return true;
}

CErrorList* CFrame::init()
{
    if (CErrorList* error = CView::init())
        return ZEK_PASS_ON(error);

    mCaptionTarget.init(this, CString(), CString(), this, CString("path-caption"));
    mCaptionTarget.listen(CString("title-changed"), CString("caption-changed"));

    mHasBorders = getAttrBool("has-borders");
    mHasCenter = getAttrBool("has-center");
    mHasCornersOnly = getAttrBool("has-corners-only");
    mIsFixedFrame = getAttrBool("is-fixed-frame");
    mIgnoreColorOpacity = getAttrBool("is-ignore-color-opacity");
    mTexturedBackground = getAttrBool("is-textured-background");
    mTexturedOffsetX = getAttrInt("textured-background-offset-x");

    if (isBordered())
        for (int32_t& layer : mPieceLayers)
            layer = addDrawLayer();

    const CString& secondLayer = getAttrString("second-layer-color");
    if (!secondLayer.isEmpty() && colorTable()) {
        colorTable()->setSlotName(0, CString());
        colorTable()->setSlotName(1, CString("/") + secondLayer);
    }
    return nullptr;
}

CErrorList* CFrame::onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip)
{
    if (CErrorList* error = CView::onViewAreaUpdate(total, clip))
        return ZEK_PASS_ON(error);
    // The pieces are not cut here; several area updates before a draw cost one layout.
    mLayoutDirty = true;
    return nullptr;
}

CErrorList* CFrame::onCaptionChanged()
{
    mLayoutDirty = true;
    invalidateArea();
    return nullptr;
}

double CFrame::getOpaqueCoverage(CRenderJob*, const CPixelRect& rect)
{
    if (!mIsOpaque)
        return 0.0;
    if (!isBordered())
        return 1.0;
    // Only the filled centre is known to be opaque: corner and edge images may let what
    // lies beneath show through (rounded corners), so it must still be drawn there.
    const CViewDrawLayer* centre = drawLayer(mPieceLayers[pieceSlot(1, 1)]);
    return centre && contains(centre->visibleRect, rect) ? 1.0 : 0.0;
}

double CFrame::getCoverOpacity()
{
    // Layer 1 is the one the painter paints and takes the opaque rectangle from.
    const CViewDrawLayer* painted = drawLayer(1);
    if (!painted)
        return 0.0;
    return getOpaqueCoverage(nullptr, painted->hasOpaqueRect ? painted->opaqueRect : painted->visibleRect);
}

bool CFrame::prepareDraw()
{
    // Lowered first because takeFill only ever sets it when a fill colour is found; a frame with a
    // textured or absent centre thus reports no coverage.
    mIsOpaque = false;
    const auto takeFill = [this] {
        getImageSetFrame(kFillFrame, true, mFillColor, mFillShade);
        if (mFillColor)
            mIsOpaque = mFillColor->opacity() > kOpaqueFill;
    };
    if (!isBordered()) {
        takeFill();
        return mFillColor != nullptr;
    }
    if (mLayoutDirty) {
        mLayoutDirty = false;
        layoutPieces();
        placePieceImages();
    }
    // Too small an area for pieces: draw stops at the same flag, so the fill colour left from an
    // earlier pass is not used.
    if (!mPiecesVisible)
        return true;
    // A null colour tells draw to leave the centre unfilled.
    mFillColor = nullptr;
    if (mHasCenter && !mTexturedBackground)
        takeFill();
    for (int32_t slot = 0; slot < kPieceSlots; ++slot) {
        if (kPieceFrame[slot] == kNoFrame || (slot == pieceSlot(1, 1) && !mTexturedBackground))
            continue;
        drawImageSetRange(mPieceImages[slot], kPieceFrame[slot], true, mIgnoreColorOpacity, nullptr, 1.0);
    }
    return true;
}

CErrorList* CFrame::draw(CRenderJob* job)
{
    if (!isBordered()) {
        if (mFillColor)
            fillRect(job, 1, mFillColor, mFillShade);
        return nullptr;
    }
    if (!mPiecesVisible)
        return nullptr;
    // The fill goes down before the image pieces.
    if (mFillColor)
        fillRect(job, mPieceLayers[pieceSlot(1, 1)], mFillColor, mFillShade);
    for (int32_t slot = 0; slot < kPieceSlots; ++slot) {
        if (!isPieceDrawn(slot))
            continue;
        const int32_t h = slot / 3;
        const int32_t v = slot % 3;
        // The two flags mark the directions in which a piece spans between corners: horizontal for
        // the top and bottom edges, vertical for the left and right ones, both for a textured
        // centre, neither for corners.
        drawImageLayer(job, mPieceImages[slot], mPiecePositions[slot], mPieceLayers[slot], h == 1 || h == 3, v == 1);
    }
    return nullptr;
}

// Cuts the area into three columns and three rows sized by the corner images, and gives each piece
// its layer rectangle relative to the view. mPiecesVisible ends true only if the top-left corner
// has a usable size.
void CFrame::layoutPieces()
{
    mPiecesVisible = false;
    const CViewAreaRect& total = totalRect();
    const CViewAreaRect& area = mIsFixedFrame ? clipRect() : total;
    const double w = area.width;
    const double h = area.height;
    if (w < kMinPieceExtent || h < kMinPieceExtent)
        return;

    const auto frameSize = [this](int32_t frame, double& width, double& height) {
        getImageSetRange(frame, true, width, height, true);
    };
    double w6 = 0, h6 = 0, w5 = 0, h5 = 0, w7 = 0, h7 = 0, w4 = 0, h4 = 0;
    frameSize(kTopLeftFrame, w6, h6);
    frameSize(kFillFrame, w5, h5);
    frameSize(kTopRightFrame, w7, h7);
    frameSize(kBottomLeftFrame, w4, h4);
    double left = std::max(w6, w4);
    double right = std::max(w5, w7);
    double top = std::max(h6, h7);
    double bottom = std::max(h5, h4);
    // Corners that overlap give up the excess in equal parts: left 16 and right 8 in a width of 20
    // exceed it by 4, so they become 14 and 6 and the middle column gets 0.
    if (left + right > w) {
        const double half = (left + right - w) * 0.5;
        left -= half;
        right -= half;
    }
    if (top + bottom > h) {
        const double half = (top + bottom - h) * 0.5;
        top -= half;
        bottom -= half;
    }

    const double gap = kCaptionGap * windowScale();
    bool hasCaption = false;
    double captionWidth = 0.0;
    if (CView* caption = mCaptionTarget.resolve()) {
        if (!caption->getAttrString("title").isEmpty()) {
            hasCaption = true;
            captionWidth = caption->totalRect().width;
        }
    }
    // A fixed frame surrounds the clip rectangle, but layers are placed relative to the total one:
    // a clip x of 130 in a total x of 100 shifts the pieces by 30.
    const double offsetX = mIsFixedFrame ? clipRect().x - total.x : 0.0;
    const double offsetY = mIsFixedFrame ? clipRect().y - total.y : 0.0;
    // A non-positive extent gives an empty layer (all zero).
    const auto setLayer = [this](int32_t slot, const CViewAreaRect& r) {
        if (r.width <= 0.0 || r.height <= 0.0)
            clearDrawLayerRect(mPieceLayers[slot]);
        else
            snapImageRect(mPieceLayers[slot], r);
    };

    const double widths[3] = {left, w - left - right, right};
    const double heights[3] = {top, h - top - bottom, bottom};
    const double xs[3] = {0.0, left, w - right};
    const double ys[3] = {0.0, top, h - bottom};
    for (int32_t col = 0; col < 3; ++col) {
        for (int32_t row = 0; row < 3; ++row) {
            CViewAreaRect r;
            if (widths[col] > kMinPieceExtent && heights[row] > kMinPieceExtent) {
                r = CViewAreaRect{xs[col] + offsetX, ys[row] + offsetY, widths[col], heights[row]};
                if (col == 0 && row == 0)
                    mPiecesVisible = true;
            }
            // With an edge 200 wide, a caption of 60 and a gap of 5, the first half is 100 - 30 -
            // 5 = 65 wide. A caption too wide for the edge makes this negative, and setLayer then
            // empties both halves.
            if (col == 1 && row == 0 && hasCaption)
                r.width = r.width * 0.5 - captionWidth * 0.5 - gap;
            setLayer(pieceSlot(col, row), r);
            if (col == 1 && row == 0) {
                CViewAreaRect split;
                if (hasCaption) {
                    split = r;
                    // Continuing that example, the second half starts 65 + 60 + 10 = 135 into the
                    // edge and, being 65 wide too, ends at 200.
                    split.x = r.x + r.width + captionWidth + 2.0 * gap;
                }
                setLayer(pieceSlot(3, 0), split);
            }
        }
    }
}

// Needs the layer rectangles from layoutPieces, so it must run after it.
void CFrame::placePieceImages()
{
    const int32_t shift = roundToInt32(double(mTexturedOffsetX) * windowScale());
    for (int32_t slot = 0; slot < kPieceSlots; ++slot) {
        if (!isPieceDrawn(slot))
            continue;
        const int32_t h = slot / 3;
        const int32_t v = slot % 3;
        CLinearBitmap::CPoint at = mPiecePositions[slot];
        getAlignedImageCoords(kPieceFrame[slot], true, h == 2 ? 1 : -1, v == 2 ? 1 : -1, mPieceLayers[slot], at);
        // The texture offset, scaled to the window, moves the top, bottom and textured centre
        // images only; an offset of 10 at scale 1.5 shifts them by 15. Corners and side edges keep
        // their aligned place.
        if (h == 1 || h == 3)
            at.x += shift;
        mPiecePositions[slot] = at;
    }
}

} // namespace zek
