#include "Platform/ImageCopy.h"

#include <algorithm>
#include <cstddef>

namespace zek::platform {

void copyImageNearest(const CViewImage& image, const CViewRect& source, const CPixelTarget& target,
                      const CViewRect& destination)
{
    if (!image.pixels || !target.pixels || source.width <= 0 || source.height <= 0 || destination.width <= 0 ||
        destination.height <= 0)
        return;

    // Rows counted from the top: a rectangle from the bottom left of a surface h rows
    // high starts at row h - (y + height).
    const int64_t sourceTop = int64_t(image.height) - (int64_t(source.y) + source.height);
    const int64_t destinationTop = int64_t(target.height) - (int64_t(destination.y) + destination.height);
    // Only the destination pixels on the target are visited.
    const int64_t firstColumn = std::max<int64_t>(0, -int64_t(destination.x));
    const int64_t endColumn = std::min<int64_t>(destination.width, int64_t(target.width) - destination.x);
    const int64_t firstRow = std::max<int64_t>(0, -destinationTop);
    const int64_t endRow = std::min<int64_t>(destination.height, int64_t(target.height) - destinationTop);
    for (int64_t j = firstRow; j < endRow; ++j) {
        // The source row under the centre of destination row j.
        const int64_t sourceRow = sourceTop + (2 * j + 1) * source.height / (2 * int64_t(destination.height));
        if (sourceRow < 0 || sourceRow >= image.height)
            continue;
        const uint8_t* sourceLine = image.pixels + sourceRow * image.stride;
        uint8_t* line = target.pixels + size_t(destinationTop + j) * size_t(target.stride);
        for (int64_t i = firstColumn; i < endColumn; ++i) {
            const int64_t sourceColumn = source.x + (2 * i + 1) * source.width / (2 * int64_t(destination.width));
            if (sourceColumn < 0 || sourceColumn >= image.width)
                continue;
            const uint8_t* from = sourceLine + sourceColumn * 4;
            uint8_t* to = line + (destination.x + i) * 4;
            to[target.red] = from[0];
            to[target.green] = from[1];
            to[target.blue] = from[2];
            to[target.fourth] = 255;
        }
    }
}

} // namespace zek::platform
