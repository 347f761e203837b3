#pragma once
// CPicture ("ui:picture"): shows one frame of the view's image set (frame 0 of the
// view's range, or of the range its state names), placed in its box by "pic-alignment-h"
// ("center", "right", else left) and "pic-alignment-v" ("center", "bottom", else top).
// Both comparisons are exact: "Center" aligns left.
//
// Alignment target: "pic-alignment-target" names a view whose draw layer and image set
// place the frame instead of the picture's own; a path that finds no view is not
// reported and the picture aligns in its own box. A target that lacks the picture's
// draw layer (a cropped picture's layer index) is not read: the picture prints
// "Picture alignment target has no draw layer <n>" and draws nothing until a layout
// finds the layer.
//
// Crop: "crop" other than exactly "0" gives the picture a draw layer of its own, its box
// narrowed by the border text's insets (window pixels: markup units times the visual
// scale, not rounded); an absent or empty "crop" therefore still clips to the box. "0"
// draws in the view's layer 1. Tiling: "is-tiling-x" / "is-tiling-y" repeat the frame
// over the whole area being painted on a grid through the image position.
//
// Compact size: frame 0's size at scale 1 ("compact-width", "compact-height").
// Alignment, crop and tiling are read once by init.
//
// Threads: init, onViewAreaUpdate, updateCompactSize and prepareDraw on the UI thread;
// draw on render threads, several sectors at once, reading only what prepareDraw made.

#include "Core/CTarget.h"
#include "UI/Views/CView.h"

#include <cstdint>

namespace zek {

class CPicture : public CView
{
public:
    CPicture();
    // Releases the alignment reference, then the view.
    ~CPicture() override;

    // CView::init, then alignment, target, crop (and its layer) and tiling.
    [[nodiscard]] CErrorList* init() override;
    // CView's handling, the crop layer's rectangle, then the image position.
    [[nodiscard]] CErrorList* onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
    // Blits the prepared frame at the image position in the picture's draw layer.
    [[nodiscard]] CErrorList* draw(CRenderJob* job) override;
    // Prepares frame 0 of the range in the colour slots' colours; true.
    bool prepareDraw() override;
    // Frame 0's size at scale 1, truncated, into "compact-width" and "compact-height".
    [[nodiscard]] CErrorList* updateCompactSize() override;

    // ---- state read by subclasses and tests ----------------------------------------------
    CLinearBitmap::CPoint imagePosition() const { return mImagePosition; }
    int32_t alignmentH() const { return mAlignmentH; }
    int32_t alignmentV() const { return mAlignmentV; }
    bool isCropped() const { return mIsCropped; }
    bool isTilingX() const { return mIsTilingX; }
    bool isTilingY() const { return mIsTilingY; }
    // The draw layer the picture draws in: 1, or its crop layer.
    int32_t pictureLayer() const { return mDrawLayer; }
    const CBorder& crop() const { return mCrop; }
    const CPreparedImage& image() const { return mImage; }
    // The last layout placed the frame (false while the target lacks the layer).
    bool isPlaced() const { return mIsPlaced; }

    static CObject* create();

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CPicture)

private:
    CLinearBitmap::CPoint mImagePosition{0, 0};
    CTarget<CView*> mAlignmentTarget; // "pic-alignment-target"
    int32_t mAlignmentH = -1;
    int32_t mAlignmentV = -1;
    CBorder mCrop;
    CPreparedImage mImage;
    bool mIsCropped = false;
    bool mIsTilingX = false;
    bool mIsTilingY = false;
    bool mIsPlaced = true;
    int32_t mDrawLayer = 1;
};

} // namespace zek
