// The linear bitmap: sizing, rectangles, lines, copies, blends and the column
// primitives. Image layers are drawn in CLinearBitmapLayers.cpp.

#include "Other/CLinearBitmap.h"

#include "Core/CErrorList.h"
#include "Core/CString.h"
#include "Core/Rounding.h"
#include "Other/CColor.h"
#include "Other/CLinearBitmap_p.h"

#include <algorithm>
#include <cstring>

namespace zek {

CLinearBitmap::~CLinearBitmap()
{
    releasePixels();
}

void CLinearBitmap::releasePixels()
{
    // Resetting the pointer and the sizes together makes a second call harmless and lets setSize()
    // return early or fail with the bitmap already in its empty state.
    if (mPixels)
        CZekMemAllocator::free(mPixels);
    mPixels = nullptr;
    mWidth = 0;
    mHeight = 0;
    mStride = 0;
}

CErrorList* CLinearBitmap::setSize(uint32_t width, uint32_t height, bool clear)
{
    if (width == mWidth && height == mHeight)
        return nullptr;
    releasePixels();
    if (width == 0 || height == 0)
        return nullptr;
    // Widened to 64 bits before multiplying, since ordinary sizes can pass 32 bits: 40000 x 40000
    // needs 6,400,000,000 bytes. The largest square within the limit is 23170 x 23170, with
    // 2,147,395,600 bytes.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    if (bytes > kMaxBufferBytes)
        return ZEK_ERROR("@zekstr_CLinearBitmap_setSize_TooLarge Bitmap of %1 x %2 pixels is too large.",
                         CString::fromInt64(int64_t(width)), CString::fromInt64(int64_t(height)));
    mPixels = static_cast<uint8_t*>(CZekMemAllocator::alloc(size_t(bytes)));
    if (clear)
        std::memset(mPixels, 0, size_t(bytes));
    mWidth = width;
    mHeight = height;
    mStride = int32_t(width * 4);
    return nullptr;
}

int32_t CLinearBitmap::alphaFromOpacity(double opacity)
{
    // Opacity 0.5 gives 16384 and 1.7 is held to 32768. Opacity 0.0039 gives 128, just below
    // kMinAlpha, so callers that test for it draw nothing, while 0.004 gives 131 and is blended.
    return std::clamp(roundToInt32(opacity * 32768.0), 0, 32768);
}

uint32_t CLinearBitmap::solidPixel(uint32_t red, uint32_t green, uint32_t blue)
{
    // Each channel must be 0 to 255; a larger value would spill into the bits of the next channel.
    return red | green << 8 | blue << 16 | 255u << 24;
}

uint32_t CLinearBitmap::shadePixel(const CColor& color, uint32_t shadeIndex)
{
    const uint8_t* shades = color.shades();
    if (!shades || shadeIndex >= uint32_t(CColor::kShadeCount))
        return 0xFFFFFFFFu;
    // Of each shade entry only the first three bytes are used; solidPixel() supplies the fourth.
    const uint8_t* shade = shades + shadeIndex * CColor::kShadeBytes;
    return solidPixel(shade[0], shade[1], shade[2]);
}

// ---- rectangles and lines ----------------------------------------------------------

void CLinearBitmap::fillRect(const CRect& rect, const CColor& color, uint32_t shadeIndex, double opacity)
{
    // The two opacities are multiplied before the conversion, so both limits apply to the product:
    // 0.5 times 0.5 draws with alpha 8192.
    const int32_t alpha = alphaFromOpacity(opacity * color.opacity());
    if (alpha < kMinAlpha || rect.width < 1 || rect.height < 1)
        return;
    const uint32_t value = shadePixel(color, shadeIndex);
    for (int32_t row = 0; row < rect.height; ++row) {
        uint8_t* p = pixelAt(rect.x, rect.y + row);
        if (alpha >= kOpaqueAlpha) {
            pixel::fill(p, value, rect.width);
        } else {
            for (int32_t i = 0; i < rect.width; ++i)
                pixel::blend4(p + 4 * i, value, alpha);
        }
    }
}

void CLinearBitmap::xorRect(const CRect& rect, uint8_t fourth, uint8_t red, uint8_t green, uint8_t blue)
{
    if (rect.width < 1 || rect.height < 1)
        return;
    // Applying the same mask to the same rectangle twice restores the pixels, and a zero byte in
    // the mask leaves its channel as it was.
    const uint32_t mask = uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16 | uint32_t(fourth) << 24;
    for (int32_t row = 0; row < rect.height; ++row) {
        uint8_t* p = pixelAt(rect.x, rect.y + row);
        for (int32_t i = 0; i < rect.width; ++i)
            pixel::store(p + 4 * i, pixel::load(p + 4 * i) ^ mask);
    }
}

void CLinearBitmap::drawHLine(int32_t x1, int32_t x2, int32_t y, uint32_t red, uint32_t green, uint32_t blue,
                              uint32_t alpha)
{
    if (x2 < x1)
        return;
    const uint32_t value = solidPixel(red, green, blue);
    // Both ends are included, so columns 3 to 7 give 5 pixels. The subtraction runs in 64 bits
    // because the distance between two int32_t values may not fit in one.
    const int64_t count = int64_t(x2) - x1 + 1;
    uint8_t* p = pixelAt(x1, y);
    if (alpha >= uint32_t(kOpaqueAlpha)) {
        pixel::fill(p, value, count);
        return;
    }
    for (int64_t i = 0; i < count; ++i)
        pixel::blend4(p + 4 * i, value, int32_t(alpha));
}

void CLinearBitmap::drawVLine(int32_t x, int32_t y1, int32_t y2, uint32_t red, uint32_t green, uint32_t blue,
                              uint32_t alpha)
{
    if (y2 < y1)
        return;
    const uint32_t value = solidPixel(red, green, blue);
    // The counter is 64 bits wide so that it can step past y2 even when y2 is the largest int32_t;
    // a 32-bit counter would overflow there instead of ending the loop.
    for (int64_t y = y1; y <= y2; ++y) {
        uint8_t* p = pixelAt(x, int32_t(y));
        if (alpha >= uint32_t(kOpaqueAlpha))
            pixel::store(p, value);
        else
            pixel::blend4(p, value, int32_t(alpha));
    }
}

// ---- copies and blends between bitmaps ---------------------------------------------

void CLinearBitmap::copyFrom(const CLinearBitmap& source)
{
    copyRectFrom(source, {0, 0, int32_t(source.mWidth), int32_t(source.mHeight)});
}

void CLinearBitmap::copyRectFrom(const CLinearBitmap& source, const CRect& rect)
{
    // Copying a bitmap onto itself would change nothing, and memcpy does not allow source and
    // destination to overlap.
    if (&source == this)
        return;
    if (source.mWidth != mWidth || source.mHeight != mHeight) {
        if (CErrorList* error = setSize(source.mWidth, source.mHeight, false)) {
            CErrorList::release(error);
            return;
        }
    }
    // A failed resize must not lead to a copy of the source's size.
    if (!mPixels || !source.mPixels || source.mWidth != mWidth || source.mHeight != mHeight)
        return;
    if (rect.width < 1 || rect.height < 1)
        return;
    // One block copy of height times stride bytes is right only if both bitmaps space their rows
    // alike and the rectangle covers everything. Otherwise each row is located through its own
    // bitmap's stride.
    if (source.mStride == mStride && rect.x == 0 && rect.y == 0 && uint32_t(rect.width) == mWidth &&
        uint32_t(rect.height) == mHeight) {
        std::memcpy(mPixels, source.mPixels, size_t(mHeight) * size_t(mStride));
        return;
    }
    for (int32_t row = rect.y; row < rect.y + rect.height; ++row)
        std::memcpy(pixelAt(rect.x, row), source.pixelAt(rect.x, row), size_t(rect.width) * 4);
}

void CLinearBitmap::blitFrom(const CLinearBitmap& source, const CPoint& position, const CRect& rect)
{
    // Destination columns [x0, x1) and rows [y0, y1), cut to this bitmap.
    const int64_t left = int64_t(position.x) + rect.x;
    const int64_t top = int64_t(position.y) + rect.y;
    // With position.x -10, rect.x 4 and width 20 on a bitmap 100 wide, left is -6, x0 is 0 and x1
    // is 14, so 14 columns remain. The 6 columns cut off move the source start to 4 + 6 = 10. Rows
    // work the same way.
    const int64_t x0 = std::max<int64_t>(left, 0);
    const int64_t x1 = std::min<int64_t>(left + rect.width, mWidth);
    const int64_t y0 = std::max<int64_t>(top, 0);
    const int64_t y1 = std::min<int64_t>(top + rect.height, mHeight);
    if (x0 >= x1 || y0 >= y1 || !mPixels || !source.mPixels)
        return;
    const size_t bytes = size_t(x1 - x0) * 4;
    for (int64_t y = y0; y < y1; ++y) {
        const int32_t sourceX = int32_t(rect.x + (x0 - left));
        const int32_t sourceY = int32_t(rect.y + (y - top));
        // memmove, unlike memcpy, allows the two spans of a row to overlap when the source is this
        // bitmap.
        std::memmove(pixelAt(int32_t(x0), int32_t(y)), source.pixelAt(sourceX, sourceY), bytes);
    }
}

void CLinearBitmap::blendFrom(const CLinearBitmap& source, double opacity)
{
    // Different sizes are rejected here, so the copyFrom() below never resizes this bitmap.
    if (mWidth < 1 || source.mWidth != mWidth || source.mHeight != mHeight)
        return;
    const int32_t alpha = alphaFromOpacity(opacity);
    if (alpha < kMinAlpha)
        return;
    if (alpha >= kOpaqueAlpha) {
        copyFrom(source);
        return;
    }
    for (uint32_t row = 0; row < mHeight; ++row) {
        uint8_t* d = pixelAt(0, int32_t(row));
        const uint8_t* s = source.pixelAt(0, int32_t(row));
        // Works on single bytes, four to a pixel. By the blend formula, destination 100 and source
        // 200 at alpha 16384 give 100 + ((100 * 16384 + 16384) >> 15) = 150.
        for (uint32_t i = 0; i < mWidth * 4; ++i)
            d[i] = pixel::blendByte(d[i], s[i], alpha);
    }
}

void CLinearBitmap::blendRectFrom(const CLinearBitmap& source, const CRect& rect, double opacity)
{
    // The height needs no test: below 1 the row loop does not run, and copyRectFrom() checks it
    // itself.
    if (rect.width < 1 || source.mWidth != mWidth || source.mHeight != mHeight)
        return;
    const int32_t alpha = alphaFromOpacity(opacity);
    if (alpha < kMinAlpha)
        return;
    if (alpha >= kOpaqueAlpha) {
        copyRectFrom(source, rect);
        return;
    }
    for (int32_t row = rect.y; row < rect.y + rect.height; ++row) {
        uint8_t* d = pixelAt(rect.x, row);
        const uint8_t* s = source.pixelAt(rect.x, row);
        for (int32_t i = 0; i < rect.width * 4; ++i)
            d[i] = pixel::blendByte(d[i], s[i], alpha);
    }
}

void CLinearBitmap::lighten()
{
    if (mWidth < 1 || mHeight < 1)
        return;
    for (uint32_t row = 0; row < mHeight; ++row) {
        uint8_t* p = pixelAt(0, int32_t(row));
        // The limit of 239 keeps the sum within a byte: 239 becomes 255, while 240 stays 240
        // instead of wrapping to 0.
        for (uint32_t i = 0; i < mWidth * 4; ++i)
            p[i] = uint8_t(p[i] <= 239 ? p[i] + 16 : p[i]);
    }
}

// ---- column primitives -------------------------------------------------------------

void CLinearBitmap::blendColumnWeightedRamp(const uint32_t* weights, int32_t a0, int32_t da, uint32_t red,
                                            uint32_t green, uint32_t blue, int32_t x, int32_t y0, int32_t y1)
{
    const uint32_t value = solidPixel(red, green, blue);
    for (int32_t i = 0; y0 + i < y1; ++i) {
        // The ramp is worked out from the row number in 64 bits, so no error builds up down the
        // column. With a0 8192, da 256 and weight 16384, row 4 has a = 9216 and blends with (16384
        // * 9216) >> 15 = 4608.
        const int64_t a = int64_t(a0) + int64_t(i) * da;
        pixel::blend4(pixelAt(x, y0 + i), value, int32_t((int64_t(weights[i]) * a) >> 15));
    }
}

void CLinearBitmap::blendColumnColorsRamp(const uint32_t* colours, int32_t a0, int32_t da, int32_t x, int32_t y0,
                                          int32_t y1)
{
    // The table is indexed from the top of the span, not by bitmap row, so it needs y1 - y0
    // entries. The fourth byte of each entry is blended as well.
    for (int32_t i = 0; y0 + i < y1; ++i)
        pixel::blend4(pixelAt(x, y0 + i), colours[i], int32_t(int64_t(a0) + int64_t(i) * da));
}

void CLinearBitmap::blendColumnRamp(int32_t a0, int32_t a1, uint32_t red, uint32_t green, uint32_t blue, int32_t x,
                                    int32_t y0, int32_t y1)
{
    if (y1 <= y0)
        return;
    const int32_t n = y1 - y0;
    // A single row would divide by 0, hence the divisor of 1. Truncation can leave the last row
    // short of a1: from 0 to 100 over 4 rows the step is 33 and the weights are 0, 33, 66 and 99.
    const int32_t step = (a1 - a0) / (n > 1 ? n - 1 : 1);
    const uint32_t value = solidPixel(red, green, blue);
    for (int32_t i = 0; i < n; ++i)
        pixel::blend4(pixelAt(x, y0 + i), value, int32_t(int64_t(a0) + int64_t(i) * step));
}

void CLinearBitmap::blendColumnWeights(const uint32_t* weights, uint32_t red, uint32_t green, uint32_t blue,
                                       int32_t x, int32_t y0, int32_t y1)
{
    const uint32_t value = solidPixel(red, green, blue);
    // A weight of 0 leaves its pixel unchanged, since the rounding term alone shifts down to 0.
    for (int32_t i = 0; y0 + i < y1; ++i)
        pixel::blend4(pixelAt(x, y0 + i), value, int32_t(weights[i]));
}

void CLinearBitmap::blendColumnColors(const uint32_t* colours, uint32_t alpha, int32_t x, int32_t y0, int32_t y1)
{
    for (int32_t i = 0; y0 + i < y1; ++i) {
        uint8_t* p = pixelAt(x, y0 + i);
        // The plain store writes the table entry whole, so the fourth byte comes from the table
        // and is not forced to 255 as with solidPixel().
        if (alpha >= uint32_t(kOpaqueAlpha))
            pixel::store(p, colours[i]);
        else
            pixel::blend4(p, colours[i], int32_t(alpha));
    }
}

} // namespace zek
