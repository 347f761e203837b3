// The drawing context of the back buffer: its own aligned pixel block and the
// presentation of a dirty rectangle through the platform's window view.

#include "Other/CLinearBitmapDC.h"

#include "Core/CErrorList.h"
#include "Core/CString.h"
#include "Core/Rounding.h"
#include "Platform/AlignedMemory.h"
#include "Platform/WindowView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zek {

namespace {

// The pixel block's alignment: a cache line, so rows copy in whole lines.
constexpr size_t kPixelAlignment = 64;

// Multiples of g at or below value, and at or above it.
int64_t alignDown(int64_t value, int64_t g)
{
    // The % operator takes the sign of the dividend, so a negative value leaves a negative
    // remainder and needs one more step of g: -5 with g = 4 has remainder -1 and gives -5 + 1 - 4
    // = -8.
    const int64_t remainder = value % g;
    return remainder < 0 ? value - remainder - g : value - remainder;
}

int64_t alignUp(int64_t value, int64_t g)
{
    // Rounding the negated value down and negating back rounds up: 5 with g = 4 goes through -5
    // and -8 to 8, while a multiple of g stays as it is.
    return -alignDown(-value, g);
}

int32_t roundedQuotient(int64_t value, double scale)
{
    return roundToInt32(double(value) / scale);
}

} // namespace

CLinearBitmapDC::~CLinearBitmapDC()
{
    releaseImages();
}

void CLinearBitmapDC::releaseImages()
{
    platform::alignedFree(mPixels);
    mPixels = nullptr;
    // The size must go to zero with the block, or a later setSize to the former size would return
    // early without pixels.
    mWidth = 0;
    mHeight = 0;
    mStride = 0;
}

CErrorList* CLinearBitmapDC::setSize(uint32_t width, uint32_t height, bool)
{
    if (width == mWidth && height == mHeight)
        return nullptr;
    // Releasing before the checks and the allocation means the two blocks never exist together,
    // and a failure below leaves size 0, so a retry with the same size tries again.
    releaseImages();
    if (width == 0 || height == 0)
        return nullptr;
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    if (bytes > kMaxBufferBytes)
        return ZEK_ERROR("@zekstr_CLinearBitmapDC_setSize_TooLarge Bitmap of %1 x %2 pixels is too large.",
                         CString::fromInt64(int64_t(width)), CString::fromInt64(int64_t(height)));
    void* block = platform::alignedAllocate(size_t(bytes), kPixelAlignment);
    if (!block)
        return ZEK_ERROR("@zekstr_CLinearBitmapDC_setSize_NoMemory Bitmap of %1 x %2 pixels cannot be allocated.",
                         CString::fromInt64(int64_t(width)), CString::fromInt64(int64_t(height)));
    std::memset(block, 0, size_t(bytes));
    // The members change only once the block exists and is zeroed, so a nonzero size implies
    // pixels.
    mPixels = static_cast<uint8_t*>(block);
    mWidth = width;
    mHeight = height;
    mStride = int32_t(width * 4);
    return nullptr;
}

void CLinearBitmapDC::drawToWindow(platform::CWindowView* view, const CRect& dirty)
{
    const CRect& own = mWindowRect;
    // The edges are computed in 64 bits because x + width of two 32-bit values can exceed the
    // 32-bit range.
    const int64_t x0 = std::max<int64_t>(dirty.x, own.x);
    const int64_t y0 = std::max<int64_t>(dirty.y, own.y);
    const int64_t x1 = std::min<int64_t>(int64_t(dirty.x) + dirty.width, int64_t(own.x) + own.width);
    const int64_t y1 = std::min<int64_t>(int64_t(dirty.y) + dirty.height, int64_t(own.y) + own.height);
    if (x0 >= x1 || y0 >= y1 || !mPixels || !view || !std::isfinite(mScale) || !(mScale > 0.0))
        return;

    const int64_t g = mGranularity < 1 ? 1 : mGranularity;
    // Multiples count from the window's origin, not the context's corner: with g = 4, columns 5 to
    // 9 widen to 4 to 12, a width of 8.
    const int64_t left = alignDown(x0, g);
    const int64_t top = alignDown(y0, g);
    const int64_t right = alignUp(x1, g);
    const int64_t bottom = alignUp(y1, g);
    const int64_t alignedWidth = right - left;
    const int64_t alignedHeight = bottom - top;

    const platform::CViewImage image{mPixels, int32_t(mWidth), int32_t(mHeight), mStride};
    // Window rows count downwards but the source counts from the bottom: in a bitmap 100 high at
    // own.y = 0, a bottom of 40 gives y = 60.
    const platform::CViewRect source{int32_t(left - own.x), int32_t(int64_t(mHeight) - (bottom - own.y)),
                                     int32_t(alignedWidth), int32_t(alignedHeight)};
    const int64_t viewHeight = view->bounds().height;
    platform::CViewRect destination;
    if (mScale == 1.0) {
        destination = {int32_t(left), int32_t(viewHeight - bottom), int32_t(alignedWidth), int32_t(alignedHeight)};
    } else {
        // Height and top are rounded separately, then added, so the top edge lands exactly on the
        // rounded top: scale 2, top 3 and height 5 give 2 and 3, and a view 50 high puts y at 45.
        const int32_t height = roundedQuotient(alignedHeight, mScale);
        destination = {roundedQuotient(left, mScale), int32_t(viewHeight - (roundedQuotient(top, mScale) + height)),
                       roundedQuotient(alignedWidth, mScale), height};
    }
    view->drawImage(image, source, destination);
}

} // namespace zek
