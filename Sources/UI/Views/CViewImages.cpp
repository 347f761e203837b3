// CView: image-set frames in a view (see CView.h).

#include "UI/Views/CView.h"

#include "Core/Rounding.h"
#include "Other/CColor.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Views/CRenderJob.h"
#include "UI/Views/CViewColorTable.h"
#include "UI/Views/CViewStateData.h"
#include "UI/Views/ViewConsole.h"
#include "UI/Window/CWindowSharedData.h"

#include <algorithm>
#include <cmath>

namespace zek {

namespace {

// A frame edge in pixels: truncated toward zero, held to the 32-bit range.
int32_t truncPixels(double value)
{
    return roundToInt32(std::trunc(value));
}

// Frame width or height of an image whose first layer is given, at a scale.
double frameExtent(const CImageLayer& first, double scale, bool vertical)
{
    // An invScale of 0.5, a scale of 1.5 and a 64 pixel wide frame give 48.
    return first.invScale() * scale * double(vertical ? first.frameHeight() : first.frameWidth());
}

// The tiles along one axis: the first tile's start and how many there are.
struct CTileSpan
{
    int64_t start = 0;
    int64_t count = 1;
};

// Tiles of size pixels on the grid position + k * size that cover the job's extent
// from jobStart on: start is the last grid value at or before jobStart.
CTileSpan tileSpan(bool tile, int32_t position, int32_t jobStart, int32_t jobSize, uint32_t size)
{
    // A single copy stays at its position even outside the job, and clipping deals with it.
    if (!tile)
        return CTileSpan{position, 1};
    // size is a divisor and must not be 0; drawImageLayer returns earlier for an empty frame.
    const int64_t step = size;
    int64_t back = 0;
    int64_t start = position;
    int64_t reach = position;
    if (position > jobStart) {
        // Rounded up to whole steps: position 25, jobStart 0 and size 10 give back = 3 and start =
        // -5.
        back = (int64_t(position) - jobStart + step - 1) / step;
        start = position - back * step;
    } else {
        // The difference is not negative here, so the division rounds down: position -25, jobStart
        // 0 and size 10 also give start -5.
        start = position + (int64_t(jobStart) - position) / step * step;
        reach = start;
    }
    const int64_t need = int64_t(jobStart) + jobSize - reach;
    // Tiles from reach to the job's end, at least one. In the first example with jobSize 100, need
    // is 75 and forward 8, so 11 tiles cover -5 to 105.
    const int64_t forward = need <= step ? 1 : (need + step - 1) / step;
    return CTileSpan{start, back + forward};
}

} // namespace

CView::CPreparedImage::~CPreparedImage()
{
    // The records belong to the window shared data's pool, which recycles them each paint.
}

// ---- attributes -----------------------------------------------------------------------------

CErrorList* CView::attrImageSet(CVariant&)
{
    CImageSetObject* object = nullptr;
    if (CErrorList* error = findObjectByAttr(object, "image-set", false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // No object without an error is valid and clears the image set; chooseImageSetFrame then gives
    // no frame.
    mImageSet = object ? object->imageSet() : nullptr;
    invalidateArea();
    return nullptr;
}

CErrorList* CView::attrImageSetRange(CVariant&)
{
    // The new value is not stored, since chooseImageSetFrame reads the attribute itself. The size
    // comes before the repaint because another range can hold frames of another size.
    if (CErrorList* error = static_cast<CViewAreaUpdateHandler*>(this)->updateCompactSize())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    invalidateArea();
    return nullptr;
}

// ---- frames ---------------------------------------------------------------------------------

CImage* CView::chooseImageSetFrame(int32_t index, bool useRange)
{
    if (!mImageSet)
        return nullptr;
    // Held in 64 bits so that adding the range cannot overflow before the bounds check.
    int64_t frame = index;
    if (useRange) {
        const CViewStateData* state = stateData();
        const CString& name = state && !state->fromSnapshot.imageSetRange.isEmpty()
                                  ? state->fromSnapshot.imageSetRange
                                  : getAttrString("image-set-range");
        // The index counts from the range: a result of 12 here and index 3 choose frame 15.
        frame += mImageSet->findRange(name);
    }
    if (frame < 0 || frame >= mImageSet->imageCount())
        return nullptr;
    CImage* image = mImageSet->image(int32_t(frame));
    // A returned image has a first layer, which is why the callers use firstLayer without a check.
    if (!image || image->layerCount() == 0 || !image->firstLayer())
        return nullptr;
    return image;
}

// Finds where a frame goes inside a layer. It works from requestedRect, not visibleRect, so
// clipping the layer does not shift the image. Without a frame or layer, out is left as it was, so
// the caller should preset it.
void CView::getAlignedImageCoords(int32_t index, bool useRange, int32_t alignH, int32_t alignV, int32_t layerIndex,
                                  CLinearBitmap::CPoint& out)
{
    if (layerIndex == 0)
        printViewLine("getAlignedImageCoords CLIP 0", getFullName());
    const CImage* image = chooseImageSetFrame(index, useRange);
    const CViewDrawLayer* layer = drawLayer(layerIndex);
    if (!image || !layer)
        return;
    const CImageLayer& first = *image->firstLayer();
    const double scale = windowScale();
    const CPixelRect& r = layer->requestedRect;
    const int32_t w = truncPixels(frameExtent(first, scale, false));
    const int32_t h = truncPixels(frameExtent(first, scale, true));
    // Align 1 means the far edge, 0 the middle and other values the near edge. For at 10, room 100
    // and size 40 the results are 70, 40 and 10.
    const auto place = [](int32_t at, int32_t room, int32_t size, int32_t align) {
        if (align == 1)
            return int32_t(int64_t(at) + room - size);
        if (align == 0)
            return int32_t(at + roundToInt32((double(room) - double(size)) * 0.5));
        return at;
    };
    out = CLinearBitmap::CPoint{place(r.x, r.width, w, alignH), place(r.y, r.height, h, alignV)};
}

// Only prepares a frame: one record per layer goes into image, which drawImageLayer draws later.
// Without a frame the count of 0 makes that draw do nothing.
void CView::drawImageSetRange(CPreparedImage& image, int32_t index, bool useRange, bool opacityAlone,
                              const CColor* color, double opacity)
{
    const CImage* frame = chooseImageSetFrame(index, useRange);
    if (!frame) {
        image.count = 0;
        return;
    }
    const int32_t n = frame->layerCount();
    // The array never shrinks here; entries past count are left over from a larger frame and must
    // not be read.
    if (image.layerDraws.count() < n)
        image.layerDraws.setCount(n);
    image.count = n;

    const CColor* disabled = nullptr;
    if (mIsEffectivelyDisabled && mColorTable) {
        mColorTable->resolveColors();
        disabled = mColorTable->disabledColor();
    }
    for (int32_t i = 0; i < n; ++i) {
        CImageLayer* layer = frame->layer(i);
        // The given colour replaces that of the first layer only. In a disabled view
        // prepareImageLayer overrides it too.
        const CColor* layerColor = i == 0 && color ? color : nullptr;
        if (!layerColor)
            layerColor = disabled ? disabled : (layer ? getColorSlotColor(layer->colorSlot()) : nullptr);
        prepareImageLayer(image.layerDraws[i], layer, layerColor, false, opacityAlone, opacity);
    }
    const CImageLayer& first = *frame->firstLayer();
    const double scale = windowScale();
    // Negative sizes become 0 before the unsigned conversion, which would turn them into huge
    // ones.
    image.width = uint32_t(std::max(truncPixels(frameExtent(first, scale, false)), 0));
    image.height = uint32_t(std::max(truncPixels(frameExtent(first, scale, true)), 0));
}

// Takes a record for one layer and queues its preparation. slot becomes null when there is no
// shared data or no record, and drawImageLayer skips such entries.
void CView::prepareImageLayer(CLinearBitmap::CLayerDraw*& slot, CImageLayer* layer, const CColor* color,
                              bool useTextColor, bool opacityAlone, double opacity)
{
    // Records live for one paint: each preparation takes a fresh one from the shared
    // data's pool, which recycles them all once the paint has prepared its layers.
    CLayerDrawRecord* record = mWindowSharedData ? mWindowSharedData->takeLayerDrawRecord() : nullptr;
    slot = record;
    if (!record)
        return;
    if (mIsEffectivelyDisabled && mColorTable) {
        mColorTable->resolveColors();
        color = useTextColor ? mColorTable->disabledTextColor() : mColorTable->disabledColor();
    }
    opacity *= effectiveDrawOpacity();
    // The record is reset because it is recycled and could still hold an earlier layer.
    if (!layer || !color) {
        // Nothing to draw with: a disabled record.
        *slot = CLinearBitmap::CLayerDraw{};
        return;
    }
    mWindowSharedData->queueLayerPrepare(record, layer, color, opacityAlone, opacity, windowScale());
}

void CView::drawImageLayer(CRenderJob* job, const CPreparedImage& image, CLinearBitmap::CPoint position,
                           int32_t layerIndex, bool tileX, bool tileY)
{
    CLinearBitmap::CRect clip;
    if (!job || !job->target || image.count <= 0 || !layerClip(*job, layerIndex, clip))
        return;
    const int32_t records = std::min(image.count, image.layerDraws.count());
    // clip is captured by reference, so the tile loop can narrow it for each cell before calling
    // this.
    const auto blit = [&](int64_t x, int64_t y) {
        for (int32_t i = 0; i < records; ++i)
            if (const CLinearBitmap::CLayerDraw* record = image.layerDraws[i])
                job->target->drawImageLayer(*record, int32_t(x - job->x), int32_t(y - job->y), clip);
    };
    if (!tileX && !tileY) {
        blit(position.x, position.y);
        return;
    }
    // tileSpan divides by these sizes.
    if (image.width == 0 || image.height == 0)
        return;
    const CTileSpan columns = tileSpan(tileX, position.x, job->x, job->width, image.width);
    const CTileSpan rows = tileSpan(tileY, position.y, job->y, job->height, image.height);
    // Each copy keeps to its own cell of the grid: at a scale that makes the frame a
    // fraction of a pixel larger than the step, overlapping copies would blend twice,
    // except at the first copy of each sector (a seam at every sector edge).
    const CLinearBitmap::CRect area = clip;
    for (int64_t row = 0; row < rows.count; ++row)
        for (int64_t column = 0; column < columns.count; ++column) {
            const int64_t x = columns.start + column * image.width;
            const int64_t y = rows.start + row * image.height;
            int64_t left = area.x, top = area.y;
            int64_t right = int64_t(area.x) + area.width, bottom = int64_t(area.y) + area.height;
            // An axis that is not tiled stays bound by the layer's clip alone.
            if (tileX) {
                left = std::max(left, x - job->x);
                right = std::min(right, x - job->x + int64_t(image.width));
            }
            if (tileY) {
                top = std::max(top, y - job->y);
                bottom = std::min(bottom, y - job->y + int64_t(image.height));
            }
            // tileSpan covers the whole job, while the clip may be smaller, so some cells lie
            // outside it.
            if (right <= left || bottom <= top)
                continue;
            clip = {int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
            blit(x, y);
        }
}

void CView::getImageSetFrame(int32_t index, bool useRange, CColor*& color, uint32_t& shade)
{
    const CImage* image = chooseImageSetFrame(index, useRange);
    // Without a frame the colour is null, which fillRect leaves unpainted unless the view is
    // disabled.
    if (!image) {
        color = nullptr;
        shade = 0;
        return;
    }
    const CImageLayer& first = *image->firstLayer();
    color = getSlotColor(first.colorSlot());
    shade = uint32_t(first.sampleValue());
}

// Measures one frame, by its first layer, in whole pixels cut off as drawImageSetRange does, so
// measured and drawn sizes agree. Unscaled, a 64 pixel wide frame with invScale 0.5 gives 32.
void CView::getImageSetRange(int32_t index, bool useRange, double& width, double& height, bool isScaled)
{
    const CImage* image = chooseImageSetFrame(index, useRange);
    if (!image) {
        width = 0.0;
        height = 0.0;
        return;
    }
    const CImageLayer& first = *image->firstLayer();
    const double scale = isScaled ? windowScale() : 1.0;
    width = std::trunc(frameExtent(first, scale, false));
    height = std::trunc(frameExtent(first, scale, true));
}

} // namespace zek
