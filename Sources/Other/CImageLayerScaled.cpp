// Image layers at other scales: the geometry of a scaled copy and the cache of
// run-length copies, made with the Lanczos resampler.

#include "Other/CImageLayer.h"

#include "Other/CImageResampler.h"
#include "Other/CResamplingRecordList.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace zek {

namespace {

// Works out the size and sampling start of a layer at another scale and keeps one run-length copy
// per scale. resample looks for a finished copy under the global list's lock, borrows an idle
// resampler, and lets makeScaledCopy work with the lock released. It then locks again to give the
// resampler back and to add the copy, unless another thread added that scale meanwhile.
constexpr double kMaxSide = double(std::numeric_limits<int32_t>::max());
constexpr double kMaxRawBytes = double(0x7FFFFFFF);

// One axis of the scaled geometry (see CImageLayer::getScaledGeometry).
bool scaleAxis(int32_t size, int32_t offset, int32_t alignment, double f, double step, int32_t& newSize,
               int32_t& newOffset, double& start)
{
    const double scaledOffset = std::floor(double(offset) * f);
    // Written as a negated comparison so that a NaN is refused as well, before the conversion to
    // int32_t.
    if (!(std::fabs(scaledOffset) <= kMaxSide))
        return false;
    // Rounding the offset down can start the copy before the source. Offset 5 at f = 0.5 gives 2,
    // and 2 * 2 - 5 = -1, so the size grows by one source pixel.
    const double edge = scaledOffset * step - double(offset);  // 0 or negative
    const double extent = (double(size) - edge) * f;
    // An excess under 1/128 pixel is dropped before rounding up, so rounding noise adds no extra
    // pixel: 100.005 gives 100, 100.01 gives 101.
    const double scaledSize = std::ceil(std::trunc((double(size) - edge) * 128.0 * f) / 128.0);
    if (!(scaledSize >= 0.0 && scaledSize <= kMaxSide))
        return false;
    // Source position of the centre of output pixel 0, counted from the centre of source pixel 0.
    // Edge 0 and step 2 give 0.5, midway between the first two pixels.
    start = edge + step * 0.5 - 0.5;
    if (alignment == 1)
        start += 0.5 * step * (scaledSize - extent);
    else if (alignment == 2)
        start += step * (scaledSize - extent);
    newSize = int32_t(scaledSize);
    newOffset = int32_t(scaledOffset);
    return true;
}

} // namespace

bool CImageLayer::getScaledGeometry(double scale, CScaledGeometry& geometry) const
{
    // The factor is relative to this layer's own scale: from scale 2 to scale 3 it is 1.5.
    const double f = scale * mInvScale;
    if (!(std::isfinite(f) && f > 0.0))
        return false;
    CScaledGeometry result;
    if (scale == mScale) {
        result.width = mWidth;
        result.height = mHeight;
        result.offsetX = mOffsetX;
        result.offsetY = mOffsetY;
    } else {
        result.step = 1.0 / f;
        // Bits 0 and 1 of mAlignment serve the horizontal axis, bits 2 and 3 the vertical: 9 means
        // 1 across and 2 down.
        if (!scaleAxis(mWidth, mOffsetX, mAlignment & 3, f, result.step, result.width, result.offsetX,
                       result.startX) ||
            !scaleAxis(mHeight, mOffsetY, (mAlignment >> 2) & 3, f, result.step, result.height, result.offsetY,
                       result.startY))
            return false;
    }
    // Multiplied as doubles, since the integer product could overflow before being compared.
    if (double(result.width) * double(result.height) * double(mBytesPerPixel) > kMaxRawBytes)
        return false;
    // Assigned only on success, so a refused scale leaves the caller's geometry as it was.
    geometry = result;
    return true;
}

CImageLayer* CImageLayer::scaledCopyAt(double scale) const
{
    // Scales match only when exactly equal. resample calls this with the list's lock held, as
    // another thread may be adding to mScaledCopies.
    for (CImageLayer* copy : mScaledCopies)
        if (copy->mScale == scale)
            return copy;
    return nullptr;
}

// The caller owns the returned copy, which is not yet in mScaledCopies. Null means an unsupported
// pixel size, unusable geometry or a failed resampling.
CImageLayer* CImageLayer::makeScaledCopy(double scale, CImageResampler& resampler) const
{
    if (mBytesPerPixel != 1 && mBytesPerPixel != 2 && mBytesPerPixel != 4)
        return nullptr;
    CScaledGeometry geometry;
    if (!getScaledGeometry(scale, geometry))
        return nullptr;

    CImageLayer* copy = new CImageLayer();
    copy->mColorSlot = mColorSlot;
    copy->mWidth = geometry.width;
    copy->mHeight = geometry.height;
    copy->mOffsetX = geometry.offsetX;
    copy->mOffsetY = geometry.offsetY;
    copy->setScale(scale);
    copy->mBytesPerPixel = mBytesPerPixel;
    copy->mAlignment = mAlignment;
    const int32_t bits = mBytesPerPixel * 8;

    // At the same scale the pixels are only coded, and the resampler stays unused.
    if (scale == mScale) {
        copy->encodeRuns(pixelData(), bits);
        copy->mSampleValue = mSampleValue >= 0 ? mSampleValue
                                               : sampleValueOf(pixelData(), mWidth, mHeight, mBytesPerPixel);
        return copy;
    }

    const size_t bytes = size_t(geometry.width) * size_t(geometry.height) * size_t(mBytesPerPixel);
    uint8_t* pixels = static_cast<uint8_t*>(CZekMemAllocator::alloc(bytes));
    // The resampler refuses a destination side below 1, so an empty copy skips it and goes
    // straight to the coder.
    if (bytes > 0) {
        // Negative steps: the starts are already at the pixel centres.
        CImageResampler::CParams params;
        // With a positive step the resampler would add step * 0.5 - 0.5 again, which is half a
        // pixel too far at step 2.
        params.stepX = -geometry.step;
        params.stepY = -geometry.step;
        params.startX = geometry.startX;
        params.startY = geometry.startY;
        params.lobes = 3.0;
        if (!resampler.resample(pixelData(), mWidth, mHeight, pixels, geometry.width, geometry.height,
                                mBytesPerPixel, &params)) {
            CZekMemAllocator::free(pixels);
            delete copy;
            return nullptr;
        }
    }
    copy->encodeRuns(pixels, bits);
    // A negative value means not yet known. It is then taken from the raw scaled pixels, so this
    // comes before they are freed.
    copy->mSampleValue = mSampleValue >= 0 ? mSampleValue
                                           : sampleValueOf(pixels, geometry.width, geometry.height, mBytesPerPixel);
    CZekMemAllocator::free(pixels);
    return copy;
}

CImageLayer* CImageLayer::resample(double scale)
{
    // A layer already in run-length form is returned itself, whatever the scale.
    if (isRunLength())
        return this;
    if (!(std::isfinite(scale) && scale > 0.0))
        return nullptr;
    CResamplingRecordList& list = CResamplingRecordList::global();
    CImageResampler* resampler = nullptr;
    {
        // One lock guards both the idle resamplers and the list of copies. It is dropped before
        // scaling so that other threads need not wait for it.
        platform::CSpinLockGuard guard(list.lock());
        if (CImageLayer* copy = scaledCopyAt(scale))
            return copy;
        // Every record of the chain is an idle resampling context.
        resampler = static_cast<CImageResampler*>(list.takeFirst());
    }
    if (!resampler)
        resampler = new CImageResampler();
    CImageLayer* made = makeScaledCopy(scale, *resampler);

    CImageLayer* result = nullptr;
    {
        platform::CSpinLockGuard guard(list.lock());
        // Returned even when the copy failed, so its buffers and filters serve the next use.
        list.push(resampler);
        if (made) {
            // The second search is needed because the lock was released in between. Without it two
            // threads could add the same scale twice.
            result = scaledCopyAt(scale);
            if (!result) {
                mScaledCopies.add(made);
                result = made;
                // Ownership has passed to mScaledCopies, so the delete below must find null.
                made = nullptr;
            }
        }
    }
    // Another thread finished the same scale first.
    delete made;
    return result;
}

} // namespace zek
