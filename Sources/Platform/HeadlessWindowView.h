#pragma once
// A window view without a display: its content is an RGBA surface in memory, one pixel
// per point (backing scale 1), that tests read or save as PNG, and every drawImage call
// is logged.
//
// drawImage maps each destination pixel to the source pixel under its centre (nearest
// neighbour), which is an exact copy when source and destination have the same size.
// Destination pixels outside the surface and source pixels outside the image are left
// alone, so no rectangle, however placed, writes outside the surface. A drawn pixel gets
// the image's red, green and blue and alpha 255 (the image's fourth byte is not shown).
//
// Threads: one thread at a time (the owner's main thread).

#include "Platform/WindowView.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zek::platform {

class CHeadlessWindowView final : public CWindowView
{
public:
    // One drawImage call as it was made.
    struct CPresent
    {
        CViewRect source;
        CViewRect destination;
        int32_t imageWidth = 0;
        int32_t imageHeight = 0;
    };

    // A view of width x height points (negative sizes count as 0); the surface starts
    // with every byte 0, alpha included, so untouched pixels show as such.
    CHeadlessWindowView(int32_t width, int32_t height);

    CViewRect bounds() const override { return {0, 0, mWidth, mHeight}; }
    void drawImage(const CViewImage& image, const CViewRect& source, const CViewRect& destination) override;

    // The surface: height rows from the top, width pixels of R, G, B, A each.
    const uint8_t* surface() const { return mSurface.data(); }
    int32_t surfaceStride() const { return mWidth * 4; }
    // The four bytes of the pixel in column x, row y counted from the top.
    const uint8_t* pixelAt(int32_t x, int32_t y) const { return mSurface.data() + (std::size_t(y) * std::size_t(mWidth) + std::size_t(x)) * 4; }

    const std::vector<CPresent>& presents() const { return mPresents; }
    void clearPresents() { mPresents.clear(); }

private:
    int32_t mWidth;
    int32_t mHeight;
    std::vector<uint8_t> mSurface;
    std::vector<CPresent> mPresents;
};

} // namespace zek::platform
