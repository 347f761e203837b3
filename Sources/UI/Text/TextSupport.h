#pragma once
// What the text wrapper and caption text share: glyph look-ups and metrics, pixel
// snapping and the comparison of settings. A layer's pixels times its inverse scale are
// layout units; times the visual scale they are device pixels.

#include "Core/Rounding.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"

#include <cmath>
#include <cstdint>

namespace zek::textsupport {

// Doubles within 2.2204461e-16 of the sum of their magnitudes count as equal.
inline bool nearlyEqual(double a, double b)
{
    return std::fabs(a - b) <= 2.2204461e-16 * (std::fabs(a) + std::fabs(b));
}

// The image when it has a layer to take metrics from, else null.
inline const CImage* usable(const CImage* image)
{
    return image && image->firstLayer() ? image : nullptr;
}

// The font's glyph of the code, else its replacement glyph when the font has one (165
// glyphs or more), else null.
inline const CImage* fontGlyph(const CFont* font, int32_t code)
{
    if (!font || code < 0)
        return nullptr;
    if (code < font->imageCount()) {
        if (const CImage* glyph = usable(font->image(code)))
            return glyph;
    }
    if (font->imageCount() > CFont::kReplacementGlyph)
        return usable(font->image(CFont::kReplacementGlyph));
    return nullptr;
}

// The pen advance in device pixels.
inline double advanceOf(const CImageLayer& layer, double scale)
{
    return layer.advance() * layer.invScale() * scale;
}

// The horizontal and vertical extents (size plus offset) in device pixels.
inline double extentWidthOf(const CImageLayer& layer, double scale)
{
    return (layer.width() + layer.offsetX()) * layer.invScale() * scale;
}
inline double extentHeightOf(const CImageLayer& layer, double scale)
{
    return (layer.height() + layer.offsetY()) * layer.invScale() * scale;
}

// x quantised to 1/128 of a pixel, then rounded to a whole pixel (both half away from
// zero): where glyphs are placed.
inline double snapToPixel(double x)
{
    return roundHalfAway(roundHalfAway(x * 128.0) / 128.0);
}

} // namespace zek::textsupport
