#pragma once
// CLinearBitmapDC: a linear bitmap whose pixels are the surface shown in the window. The
// window renderer keeps its back buffer as drawing contexts, each covering a rectangle
// of the window (in window pixels, origin at the top left); render threads draw into
// them, and the window's drawing callback asks each context to put the dirty part of its
// rectangle into the content view (Platform/WindowView.h).
//
// The pixels are one aligned heap block owned by the context (not a pool block), with
// stride width * 4; the view shows red, green and blue as sRGB and ignores the fourth
// byte.
//
// Presenting (drawToWindow), with g the granularity and s the scale (window pixels per
// view point):
//  1. The dirty rectangle is intersected with the context's rectangle; an empty
//     intersection, or a context without pixels, draws nothing.
//  2. The intersection is widened to multiples of g: left and top down, right and bottom
//     up; aw and ah are the widened width and height.
//  3. The source is that part of the bitmap, given from its bottom left: x = left -
//     context x, y = bitmap height - (bottom - context y), aw by ah.
//  4. With H the view's height in points, the destination (from the view's bottom left)
//     is (left, H - bottom, aw, ah) at scale exactly 1, else (round(left / s),
//     H - (round(top / s) + round(ah / s)), round(aw / s), round(ah / s)), each quotient
//     rounded half away from zero. Without a view, or at a scale that is not a finite
//     number above 0, nothing is drawn.
//
// Threads: render threads write the pixels; drawToWindow runs on the main thread after
// the render threads of that paint have finished. setSize and releaseImages only while
// nobody draws.

#include "Other/CLinearBitmap.h"

namespace zek::platform {
class CWindowView;
} // namespace zek::platform

namespace zek {

class CLinearBitmapDC : public CLinearBitmap
{
public:
    // Scale 1, granularity 1, an empty rectangle, no pixels.
    CLinearBitmapDC() noexcept = default;
    // Releases the pixels.
    ~CLinearBitmapDC() override;

    // The current size returns at once and keeps the pixels. Otherwise the old pixels
    // are released; with width and height above 0 a new zero-filled block of width *
    // height * 4 bytes (clear is not needed) becomes the pixels. A block above
    // kMaxBufferBytes fails with "Bitmap of %1 x %2 pixels is too large." and one the
    // heap refuses with "Bitmap of %1 x %2 pixels cannot be allocated."; either leaves
    // the context without pixels.
    [[nodiscard]] CErrorList* setSize(uint32_t width, uint32_t height, bool clear) override;
    // Releases the pixels; the context is empty (size 0) until it is sized again.
    void releaseImages();

    // Puts the part of dirty (window pixels) that lies in this context into the view, as
    // the file comment lays out. Main thread.
    void drawToWindow(platform::CWindowView* view, const CRect& dirty);

    double scale() const { return mScale; }
    void setScale(double scale) { mScale = scale; }
    int32_t granularity() const { return mGranularity; }
    // Values below 1 count as 1.
    void setGranularity(int32_t granularity) { mGranularity = granularity < 1 ? 1 : granularity; }
    // The rectangle of the window, in window pixels, that the bitmap covers.
    const CRect& windowRect() const { return mWindowRect; }
    void setWindowRect(const CRect& rect) { mWindowRect = rect; }

private:
    double mScale = 1.0;
    int32_t mGranularity = 1;
    CRect mWindowRect;
};

} // namespace zek
