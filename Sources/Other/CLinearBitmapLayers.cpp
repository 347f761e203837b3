// Image layers drawn into the linear bitmap straight from their run-length form (laid out
// in Other/CImageLayer.h): the draw record, and the blit that walks the visible rows run
// by run and hands each visible piece of a run to one pixel operation. The operation is
// picked from a table by the record's format, its partial flag and the run's kind, so no
// pixel is tested for format, kind or opacity.

#include "Core/ByteOrder.h"
#include "Other/CColor.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"
#include "Other/CLinearBitmap_p.h"

#include <algorithm>
#include <cstring>

namespace zek {

namespace {

// The shades drawn for a colour that has none: white, like the bitmap's own fills.
struct CWhiteShades
{
    uint8_t bytes[CColor::kShadeCount * CColor::kShadeBytes];
    CWhiteShades() { std::memset(bytes, 255, sizeof bytes); }
};

const uint8_t* whiteShades()
{
    static const CWhiteShades shades;
    return shades.bytes;
}

// One pixel operation: count pixels from the run's data (the run value for fill runs)
// into dst. alpha is the record's, shades the colour's table.
using PixelOp = void (*)(const uint8_t* data, uint8_t* dst, int32_t count, int32_t alpha, const uint8_t* shades);

inline const uint8_t* shadeAt(const uint8_t* shades, uint8_t index)
{
    return shades + size_t(index) * 4;
}

constexpr size_t kFullShade = 255 * 4;

void skipRun(const uint8_t*, uint8_t*, int32_t, int32_t, const uint8_t*) {}

// ---- format 1: coverage of shade 255 ----

void coverageBlendPartial(const uint8_t* data, uint8_t* dst, int32_t count, int32_t alpha, const uint8_t* shades)
{
    const uint8_t* shade = shades + kFullShade;
    for (int32_t i = 0; i < count; ++i)
        pixel::blend3<23>(dst + 4 * i, shade, int32_t(data[i]) * alpha);
}

void coverageBlendOpaque(const uint8_t* data, uint8_t* dst, int32_t count, int32_t, const uint8_t* shades)
{
    const uint8_t* shade = shades + kFullShade;
    for (int32_t i = 0; i < count; ++i)
        pixel::blend3<8>(dst + 4 * i, shade, data[i]);
}

void coverageFullPartial(const uint8_t*, uint8_t* dst, int32_t count, int32_t alpha, const uint8_t* shades)
{
    const uint8_t* shade = shades + kFullShade;
    for (int32_t i = 0; i < count; ++i)
        pixel::blend3<15>(dst + 4 * i, shade, alpha);
}

void coverageFullOpaque(const uint8_t*, uint8_t* dst, int32_t count, int32_t, const uint8_t* shades)
{
    pixel::fill(dst, pixel::load(shades + kFullShade), count);
}

// ---- format 2: shade index (and coverage) ----

void shadeBlendPartial(const uint8_t* data, uint8_t* dst, int32_t count, int32_t alpha, const uint8_t* shades)
{
    const int32_t scaled = alpha >> 8;
    for (int32_t i = 0; i < count; ++i)
        pixel::blend4(dst + 4 * i, shadeAt(shades, data[2 * i]), int32_t(data[2 * i + 1]) * scaled);
}

void shadeBlendOpaque(const uint8_t* data, uint8_t* dst, int32_t count, int32_t, const uint8_t* shades)
{
    for (int32_t i = 0; i < count; ++i)
        pixel::blend3<8>(dst + 4 * i, shadeAt(shades, data[2 * i]), data[2 * i + 1]);
}

void shadeCopyPartial(const uint8_t* data, uint8_t* dst, int32_t count, int32_t alpha, const uint8_t* shades)
{
    for (int32_t i = 0; i < count; ++i)
        pixel::blend4(dst + 4 * i, shadeAt(shades, data[i]), alpha);
}

void shadeCopyOpaque(const uint8_t* data, uint8_t* dst, int32_t count, int32_t, const uint8_t* shades)
{
    for (int32_t i = 0; i < count; ++i)
        pixel::store(dst + 4 * i, pixel::load(shadeAt(shades, data[i])));
}

void shadeFillPartial(const uint8_t* data, uint8_t* dst, int32_t count, int32_t alpha, const uint8_t* shades)
{
    const uint8_t* shade = shadeAt(shades, data[0]);
    for (int32_t i = 0; i < count; ++i)
        pixel::blend3<15>(dst + 4 * i, shade, alpha);
}

void shadeFillOpaque(const uint8_t* data, uint8_t* dst, int32_t count, int32_t, const uint8_t* shades)
{
    pixel::fill(dst, pixel::load(shadeAt(shades, data[0])), count);
}

// ---- format 4: red, green, blue, alpha ----

void colourBlendPartial(const uint8_t* data, uint8_t* dst, int32_t count, int32_t alpha, const uint8_t*)
{
    const int32_t scaled = alpha >> 8;
    for (int32_t i = 0; i < count; ++i)
        pixel::blend4(dst + 4 * i, data + 4 * i, int32_t(data[4 * i + 3]) * scaled);
}

void colourBlendOpaque(const uint8_t* data, uint8_t* dst, int32_t count, int32_t, const uint8_t*)
{
    // Full alpha gives 255 * 128 = 32640, not 32768: the colour is approached, not
    // always reached.
    for (int32_t i = 0; i < count; ++i)
        pixel::blend4(dst + 4 * i, data + 4 * i, int32_t(data[4 * i + 3]) * 128);
}

void colourCopyPartial(const uint8_t* data, uint8_t* dst, int32_t count, int32_t alpha, const uint8_t*)
{
    for (int32_t i = 0; i < count; ++i)
        pixel::blend4(dst + 4 * i, data + 4 * i, alpha);
}

void colourCopyOpaque(const uint8_t* data, uint8_t* dst, int32_t count, int32_t, const uint8_t*)
{
    std::memcpy(dst, data, size_t(count) * 4);
}

void colourFillPartial(const uint8_t* data, uint8_t* dst, int32_t count, int32_t alpha, const uint8_t*)
{
    for (int32_t i = 0; i < count; ++i)
        pixel::blend4(dst + 4 * i, data, alpha);
}

void colourFillOpaque(const uint8_t* data, uint8_t* dst, int32_t count, int32_t, const uint8_t*)
{
    pixel::fill(dst, CLinearBitmap::solidPixel(data[0], data[1], data[2]), count);
}

// The operation of each run kind (skip, blend, copy, fill) by format (1, 2, 4) and by
// opacity (partial, opaque).
constexpr PixelOp kPixelOps[3][2][4] = {
    {{skipRun, coverageBlendPartial, coverageFullPartial, coverageFullPartial},
     {skipRun, coverageBlendOpaque, coverageFullOpaque, coverageFullOpaque}},
    {{skipRun, shadeBlendPartial, shadeCopyPartial, shadeFillPartial},
     {skipRun, shadeBlendOpaque, shadeCopyOpaque, shadeFillOpaque}},
    {{skipRun, colourBlendPartial, colourCopyPartial, colourFillPartial},
     {skipRun, colourBlendOpaque, colourCopyOpaque, colourFillOpaque}},
};

// Data bytes per pixel of each run kind, and the size of a fill run's value, by format.
struct CRunSizes
{
    int32_t perPixel[4];
    int32_t fillValue;
};

constexpr CRunSizes kRunSizes[3] = {
    {{0, 1, 0, 0}, 0},
    {{0, 2, 1, 0}, 1},
    {{0, 4, 4, 0}, 4},
};

} // namespace

void CLinearBitmap::prepareLayerDraw(CLayerDraw& draw, const CImageLayer& layer, const CColor& color,
                                     bool opacityAlone, double opacity)
{
    const double effective = opacityAlone ? opacity : opacity * color.opacity();
    if (!(effective >= 0.005)) {
        draw.alpha = 0;
        return;
    }
    draw.width = uint32_t(layer.width());
    draw.height = uint32_t(layer.height());
    draw.offsetX = layer.offsetX();
    draw.offsetY = layer.offsetY();
    // Only the run form can be walked; a raw layer is resampled and coded first.
    if (draw.width == 0 || draw.height == 0 || !layer.isRunLength()) {
        draw.alpha = 0;
        return;
    }
    draw.format = layer.bytesPerPixel();
    draw.shades = color.shades() ? color.shades() : whiteShades();
    draw.layer = &layer;
    draw.alpha = alphaFromOpacity(effective);
    draw.partial = draw.alpha < kOpaqueAlpha;
}

void CLinearBitmap::drawImageLayer(const CLayerDraw& draw, int32_t x, int32_t y, const CRect& clip)
{
    if (draw.alpha <= 0)
        return;
    // Visible columns [x0, x1) and rows [y0, y1) in bitmap pixels.
    const int64_t left = int64_t(x) + draw.offsetX;
    const int64_t top = int64_t(y) + draw.offsetY;
    const int64_t x0 = std::max<int64_t>(clip.x, left);
    const int64_t x1 = std::min<int64_t>(left + draw.width, int64_t(clip.x) + clip.width);
    const int64_t y0 = std::max<int64_t>(clip.y, top);
    const int64_t y1 = std::min<int64_t>(top + draw.height, int64_t(clip.y) + clip.height);
    if (x0 >= x1 || y0 >= y1)
        return;

    const int format = draw.format == 1 ? 0 : draw.format == 2 ? 1 : 2;
    const PixelOp* ops = kPixelOps[format][draw.partial ? 0 : 1];
    const CRunSizes& sizes = kRunSizes[format];
    const uint8_t* data = draw.layer->pixelData();
    const int64_t skipFirst = x0 - left;
    const int64_t visibleWidth = x1 - x0;

    for (int64_t row = y0; row < y1; ++row) {
        const uint32_t offset = readU32LE(data + 2 + 4 * (row - top));
        if (offset == 0)
            continue;  // a transparent row
        const uint8_t* run = data + offset;
        uint8_t* dst = pixelAt(int32_t(x0), int32_t(row));
        int64_t skip = skipFirst;
        int64_t remaining = visibleWidth;
        while (remaining > 0) {
            uint32_t header = run[0];
            if (header & 4) {
                header = readU16LE(run);
                run += 2;
            } else {
                run += 1;
            }
            const uint32_t kind = header & 3;
            int64_t count = header >> 3;
            const int32_t perPixel = sizes.perPixel[kind];
            const int64_t runBytes = kind == 3 ? sizes.fillValue : count * perPixel;
            const uint8_t* next = run + runBytes;
            if (skip > 0) {
                if (count <= skip) {
                    skip -= count;
                    run = next;
                    continue;
                }
                // Partly left of the clip: start at the clip edge (a fill value stays).
                run += skip * perPixel;
                count -= skip;
                skip = 0;
            }
            const int64_t drawn = std::min(count, remaining);
            ops[kind](run, dst, int32_t(drawn), draw.alpha, draw.shades);
            dst += drawn * 4;
            remaining -= drawn;
            run = next;
        }
    }
}

} // namespace zek
