#pragma once
// CLinearBitmap: the software drawing surface of the user interface. Views, text and
// controls are drawn into bitmaps by the render threads, sector by sector, and the
// finished back buffer is shown through a drawing context (Other/CLinearBitmapDC.h).
//
// Pixels: rows top to bottom, stride bytes apart (width * 4 for a bitmap sized by
// setSize); 4 bytes a pixel from left to right: red, green, blue and a fourth byte that
// is never shown. Every store of a solid colour writes 255 into the fourth byte; the
// four-byte blend moves it like a colour channel. Pixels are not premultiplied. As a
// 32-bit value a pixel is red | green << 8 | blue << 16 | fourth << 24.
//
// Alpha: drawing takes an integer alpha in 1/32768 units, alphaFromOpacity(opacity),
// times the colour's own opacity where a CColor is drawn. Below kMinAlpha (129) nothing
// is drawn, below kOpaqueAlpha (32640 = 255 * 128, not 32768) the colour is blended, from
// kOpaqueAlpha on it is stored plainly.
//
// The two blends every blending primitive uses, with s the source byte and d the
// destination byte:
//   four-byte blend, weight w in 0..32767, all four bytes:
//       d' = clamp(d + (((s - d) * w + 16384) >> 15), 0, 255)
//   three-byte blend, weight w and shift k, red, green and blue only (the fourth byte is
//   left as it was):
//       d' = d + floor((s - d) * w / 2^k)      (k 15: w an alpha; 8: w a coverage byte;
//                                                23: w = coverage * alpha)
//
// Clipping: the primitives never clip against the bitmap. Callers pass rectangles,
// lines and columns that lie inside it (the view code clips first); only blitFrom's
// position is clipped. Widths and heights below 1 draw nothing where an operation says
// so.
//
// Image layers (CLayerDraw, prepareLayerDraw, drawImageLayer) are blitted from their
// run-length form without being decoded (CLinearBitmapLayers.cpp).
//
// Threads: no lock. A bitmap is drawn by one render thread at a time; several threads
// may write disjoint parts of one bitmap with blitFrom. The row table belongs to the
// bitmap and is used by one thread at a time.
//
// Allocation: the bitmap and its pixels live in the pool. Only setSize (and the resize
// inside copyFrom and copyRectFrom) and a row table growing past its 16 inline entries
// allocate.

#include "Core/CArray.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CColor;
class CErrorList;
class CImageLayer;

class CLinearBitmap : public CZekMemAllocator
{
public:
    static constexpr int32_t kMinAlpha = 129;
    static constexpr int32_t kOpaqueAlpha = 32640;
    // The largest pixel buffer setSize makes, in bytes.
    static constexpr uint64_t kMaxBufferBytes = 0x7FFFFFFF;

    struct CRect
    {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    struct CPoint
    {
        int32_t x = 0;
        int32_t y = 0;
    };

    // The draw record of a prepared image layer (prepareLayerDraw), drawn by
    // drawImageLayer. Alpha 0 disables it.
    struct CLayerDraw
    {
        uint32_t width = 0;
        uint32_t height = 0;
        int32_t offsetX = 0;              // the layer's left edge inside the image frame
        int32_t offsetY = 0;              // its top edge
        const uint8_t* shades = nullptr;  // 256 shades of 4 bytes (formats 1 and 2)
        const CImageLayer* layer = nullptr;
        int32_t format = 0;               // bytes per pixel: 1, 2 or 4 (others draw as 4)
        int32_t alpha = 0;                // 1/32768 units; 0: disabled
        // Kept for records prepared later by their owner; the bitmap does not read them.
        double opacity = 0.0;
        const CColor* color = nullptr;
        bool opacityAlone = false;
        uint8_t partial = 0;              // alpha < kOpaqueAlpha
    };

    // Empty: no pixels, size 0. Allocates nothing.
    CLinearBitmap() noexcept = default;
    // Frees the pixels.
    virtual ~CLinearBitmap();
    CLinearBitmap(const CLinearBitmap&) = delete;
    CLinearBitmap& operator=(const CLinearBitmap&) = delete;

    // Sizes the bitmap. The current size returns at once and keeps the pixels (clear is
    // not applied). Otherwise the old pixels are freed; with width and height both above
    // 0 the bitmap gets stride width * 4 and a new pool buffer, zero-filled when clear is
    // set; with either 0 it stays empty (no buffer, width, height and stride 0). A buffer
    // above kMaxBufferBytes fails with "Bitmap of %1 x %2 pixels is too large." and
    // leaves the bitmap empty.
    [[nodiscard]] virtual CErrorList* setSize(uint32_t width, uint32_t height, bool clear);

    uint8_t* pixels() { return mPixels; }
    const uint8_t* pixels() const { return mPixels; }
    uint32_t width() const { return mWidth; }
    uint32_t height() const { return mHeight; }
    int32_t stride() const { return mStride; }
    // The first byte of the pixel at column x of row y.
    uint8_t* pixelAt(int32_t x, int32_t y) { return mPixels + int64_t(y) * mStride + int64_t(x) * 4; }
    const uint8_t* pixelAt(int32_t x, int32_t y) const { return mPixels + int64_t(y) * mStride + int64_t(x) * 4; }

    // opacity * 32768 rounded half away from zero, held to 0..32768 (not a number gives
    // 0; everything from kOpaqueAlpha on draws alike).
    static int32_t alphaFromOpacity(double opacity);
    // red | green << 8 | blue << 16 | 255 << 24.
    static uint32_t solidPixel(uint32_t red, uint32_t green, uint32_t blue);
    // The pixel value of a shade of the colour: its red, green, blue and 255; white (255
    // in all four bytes) for an index of 256 or more or a colour without shades.
    static uint32_t shadePixel(const CColor& color, uint32_t shadeIndex);

    // ---- rectangles and lines ------------------------------------------------------

    // Fills the rectangle with a shade of the colour at alpha alphaFromOpacity(opacity *
    // colour opacity): nothing below kMinAlpha, stored from kOpaqueAlpha, else the
    // four-byte blend with w = alpha.
    void fillRect(const CRect& rect, const CColor& color, uint32_t shadeIndex, double opacity);
    // XORs every pixel of the rectangle with red | green << 8 | blue << 16 | fourth << 24.
    void xorRect(const CRect& rect, uint8_t fourth, uint8_t red, uint8_t green, uint8_t blue);
    // Pixels x1 to x2 inclusive of row y (nothing when x2 < x1): the solid colour stored
    // from kOpaqueAlpha, else the four-byte blend with w = alpha. There is no kMinAlpha
    // test: the caller rejects small alphas.
    void drawHLine(int32_t x1, int32_t x2, int32_t y, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
    // Rows y1 to y2 inclusive of column x; otherwise as drawHLine.
    void drawVLine(int32_t x, int32_t y1, int32_t y2, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);

    // ---- copies and blends between bitmaps -----------------------------------------

    // Copies every pixel of the source. When the sizes differ the bitmap is first sized
    // with setSize(source width, source height, false) (virtual: a drawing context sizes
    // itself); if that fails the error is dropped and nothing is copied.
    void copyFrom(const CLinearBitmap& source);
    // The same resize, then the rectangle's pixels from the same place in the source.
    void copyRectFrom(const CLinearBitmap& source, const CRect& rect);
    // Copies the source rectangle (inside the source) to (position.x + rect.x,
    // position.y + rect.y), cut to this bitmap's bounds; an empty remainder copies
    // nothing.
    void blitFrom(const CLinearBitmap& source, const CPoint& position, const CRect& rect);
    // Lays the source over this bitmap at alphaFromOpacity(opacity): nothing unless both
    // have the same size and the width is at least 1, or below kMinAlpha; copyFrom from
    // kOpaqueAlpha; else the four-byte blend of every pixel with w = alpha.
    void blendFrom(const CLinearBitmap& source, double opacity);
    // The same over one rectangle (same place in both; nothing unless its width is at
    // least 1), copyRectFrom from kOpaqueAlpha.
    void blendRectFrom(const CLinearBitmap& source, const CRect& rect, double opacity);
    // Raises every byte of every pixel that is 239 or less by 16 (all four bytes);
    // bytes of 240 and more stay.
    void lighten();

    // ---- column primitives ---------------------------------------------------------
    // Each fills rows y0 to y1 - 1 of column x (nothing when y1 <= y0); row i counts from
    // y0. The solid colour is solidPixel(red, green, blue); every blend is the four-byte
    // blend. Weights are kept by the caller within 0..32767.

    // w = (weights[i] * a) >> 15 with a = a0 + i * da, blending the solid colour.
    void blendColumnWeightedRamp(const uint32_t* weights, int32_t a0, int32_t da, uint32_t red, uint32_t green,
                                 uint32_t blue, int32_t x, int32_t y0, int32_t y1);
    // Blends colours[i] with w = a0 + i * da.
    void blendColumnColorsRamp(const uint32_t* colours, int32_t a0, int32_t da, int32_t x, int32_t y0, int32_t y1);
    // w = a0 + i * step with step = (a1 - a0) / (n - 1) truncated, n = y1 - y0 (a single
    // row gets a0), blending the solid colour.
    void blendColumnRamp(int32_t a0, int32_t a1, uint32_t red, uint32_t green, uint32_t blue, int32_t x, int32_t y0,
                         int32_t y1);
    // w = weights[i], blending the solid colour.
    void blendColumnWeights(const uint32_t* weights, uint32_t red, uint32_t green, uint32_t blue, int32_t x,
                            int32_t y0, int32_t y1);
    // colours[i] stored from kOpaqueAlpha, else blended with w = alpha.
    void blendColumnColors(const uint32_t* colours, uint32_t alpha, int32_t x, int32_t y0, int32_t y1);

    // The per-row table of the column curves (a colour or a weight per row), 16 entries
    // inline; grown by whoever uses it.
    CArray<uint32_t>& rowTable() { return mRowTable; }

    // ---- image layers --------------------------------------------------------------

    // Fills a draw record from a run-length layer. The effective opacity is opacity, or
    // opacity * colour opacity unless opacityAlone is set. Below 0.005 (or not a number)
    // the record is disabled (alpha 0) and nothing else is written. Otherwise the size and
    // offsets are copied from the layer and the record is disabled when the width or
    // height is 0 or the layer is not run-length coded (raw layers are resampled and coded
    // first, Other/CImageResampler.h); else the format, the colour's shades (a white
    // ramp for a colour without shades), the layer, alpha =
    // alphaFromOpacity(effective opacity) and partial = alpha < kOpaqueAlpha are set. The
    // opacity, colour and flag fields are left to the record's owner. The record must not
    // be drawn while it is prepared.
    static void prepareLayerDraw(CLayerDraw& draw, const CImageLayer& layer, const CColor& color, bool opacityAlone,
                                 double opacity);
    // Blits the prepared layer with its image origin at (x, y), limited to the clip
    // rectangle (inside the bitmap). Reads only the record and the rows and runs it
    // draws; a layer entirely outside the clip reads no run data. Several threads may
    // draw one record into different bitmaps at once.
    void drawImageLayer(const CLayerDraw& draw, int32_t x, int32_t y, const CRect& clip);

protected:
    uint8_t* mPixels = nullptr;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    int32_t mStride = 0;

private:
    // Frees the pool buffer and empties the bitmap.
    void releasePixels();

    CArray<uint32_t> mRowTable;
};

} // namespace zek
