#pragma once
// The content view of an editor window as the drawing contexts see it: its bounds and a
// way to put part of a bitmap into it. Stands in for the NSView and NSImage calls of the
// back buffer's presentation. Back-ends: CHeadlessWindowView (an RGBA surface for tests
// and hosts without a display); the Linux host's X11 window plugs in here too.
//
// Coordinates follow the view's drawing system: points, origin at the bottom left, y
// going up. Images keep their rows top to bottom in memory; a rectangle in an image is
// given from the image's bottom left as well, so source and destination read alike.
//
// Threads: the main thread (the window's drawing callback), while no render thread
// writes the image being drawn.

#include <cstdint>

namespace zek::platform {

struct CViewRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const CViewRect&) const = default;
};

// Pixels handed to a view, borrowed for the call: height rows from top to bottom, stride
// bytes apart, each pixel red, green, blue (sRGB) and a fourth byte that is not shown.
struct CViewImage
{
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

class CWindowView
{
public:
    virtual ~CWindowView();
    CWindowView(const CWindowView&) = delete;
    CWindowView& operator=(const CWindowView&) = delete;

    // The view's bounds in points: x and y 0, its width and height.
    virtual CViewRect bounds() const = 0;

    // Copies the part source of the image into the rectangle destination of the view
    // (operation copy, full opacity): unscaled when the two have the same size, else
    // scaled to the destination. What falls outside the image or outside the view is
    // not drawn. Empty rectangles draw nothing.
    virtual void drawImage(const CViewImage& image, const CViewRect& source, const CViewRect& destination) = 0;

protected:
    CWindowView() noexcept = default;
};

} // namespace zek::platform
