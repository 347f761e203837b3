#pragma once
// The one copy of a view image into pixels of 4 bytes that both window back-ends use: the
// headless surface (R, G, B, A) and the X11 back buffer (the server's byte order).
//
// Each destination pixel takes the source pixel under its centre (nearest neighbour), an
// exact copy when source and destination have the same size. Rectangles are given from
// the bottom left of image and target; pixels outside either are left alone, so no
// rectangle, however placed, writes outside the target. A drawn pixel gets the image's
// red, green and blue and 255 in its fourth byte.

#include "Platform/WindowView.h"

#include <cstdint>

namespace zek::platform {

struct CPixelTarget
{
    uint8_t* pixels = nullptr; // height rows from the top, stride bytes apart
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    // Where in a pixel's 4 bytes each channel goes; the fourth byte gets 255.
    uint8_t red = 0;
    uint8_t green = 1;
    uint8_t blue = 2;
    uint8_t fourth = 3;
};

// Copies the part source of the image into the rectangle destination of the target.
// Empty rectangles and a null image copy nothing.
void copyImageNearest(const CViewImage& image, const CViewRect& source, const CPixelTarget& target,
                      const CViewRect& destination);

} // namespace zek::platform
