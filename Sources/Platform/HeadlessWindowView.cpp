#include "Platform/HeadlessWindowView.h"

#include <algorithm>

namespace zek::platform {

CHeadlessWindowView::CHeadlessWindowView(int32_t width, int32_t height)
    : mWidth(std::max(width, 0)), mHeight(std::max(height, 0)), mSurface(size_t(mWidth) * size_t(mHeight) * 4, 0)
{
}

void CHeadlessWindowView::drawImage(const CViewImage& image, const CViewRect& source, const CViewRect& destination)
{
    mPresents.push_back({source, destination, image.width, image.height});
    if (!image.pixels || source.width <= 0 || source.height <= 0 || destination.width <= 0 ||
        destination.height <= 0)
        return;

    // Rows counted from the top: a rectangle from the bottom left of a surface h rows
    // high starts at row h - (y + height).
    const int64_t sourceTop = int64_t(image.height) - (int64_t(source.y) + source.height);
    const int64_t destinationTop = int64_t(mHeight) - (int64_t(destination.y) + destination.height);
    // Only the destination pixels on the surface are visited.
    const int64_t firstColumn = std::max<int64_t>(0, -int64_t(destination.x));
    const int64_t endColumn = std::min<int64_t>(destination.width, int64_t(mWidth) - destination.x);
    const int64_t firstRow = std::max<int64_t>(0, -destinationTop);
    const int64_t endRow = std::min<int64_t>(destination.height, int64_t(mHeight) - destinationTop);
    for (int64_t j = firstRow; j < endRow; ++j) {
        // The source row under the centre of destination row j.
        const int64_t sourceRow = sourceTop + (2 * j + 1) * source.height / (2 * int64_t(destination.height));
        if (sourceRow < 0 || sourceRow >= image.height)
            continue;
        const uint8_t* sourceLine = image.pixels + sourceRow * image.stride;
        uint8_t* line = mSurface.data() + size_t(destinationTop + j) * size_t(mWidth) * 4;
        for (int64_t i = firstColumn; i < endColumn; ++i) {
            const int64_t sourceColumn = source.x + (2 * i + 1) * source.width / (2 * int64_t(destination.width));
            if (sourceColumn < 0 || sourceColumn >= image.width)
                continue;
            const uint8_t* from = sourceLine + sourceColumn * 4;
            uint8_t* to = line + (destination.x + i) * 4;
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = 255;
        }
    }
}

} // namespace zek::platform
