/*
 * Keeps a zero-filled RGBA buffer in memory and logs each draw request before copyImageNearest
 * does the clipping and copying.
 */
#include "Platform/HeadlessWindowView.h"

#include "Platform/ImageCopy.h"

#include <algorithm>

namespace zek::platform {

// The buffer's size reads mWidth and mHeight, so both must stay declared before mSurface.
CHeadlessWindowView::CHeadlessWindowView(int32_t width, int32_t height)
    : mWidth(std::max(width, 0)), mHeight(std::max(height, 0)), mSurface(size_t(mWidth) * size_t(mHeight) * 4, 0)
{
}

void CHeadlessWindowView::drawImage(const CViewImage& image, const CViewRect& source, const CViewRect& destination)
{
    mPresents.push_back({source, destination, image.width, image.height});
    copyImageNearest(image, source, {mSurface.data(), mWidth, mHeight, mWidth * 4}, destination);
}

} // namespace zek::platform
