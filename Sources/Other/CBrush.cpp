#include "Other/CBrush.h"

#include "Core/ByteOrder.h"
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace zek {

namespace {

constexpr int kSampleLines = 40;
constexpr double kFirstLine = 0.0125;
constexpr double kLineSpacing = 0.025;
constexpr double kBytesPerLength = 6.375; // 255 / kSampleLines

// The coverage of the n x n pixels starting at out by the disc of radius r centred at
// (cx, cy): per pixel row, the disc's exact cut of each sample line, summed per column.
void sampleDisc(uint8_t* out, ptrdiff_t stride, int32_t n, double r, double cx, double cy)
{
    const bool empty = !(r > 0.0) || !std::isfinite(cx) || !std::isfinite(cy);
    const double r2 = r * r;
    for (int32_t y = 0; y < n; ++y) {
        uint8_t* row = out + y * stride;
        if (empty) {
            std::memset(row, 0, size_t(n));
            continue;
        }
        // Each line's cut [left, right]; a missed line cuts nothing (left > right).
        double left[kSampleLines];
        double right[kSampleLines];
        for (int k = 0; k < kSampleLines; ++k) {
            const double v = double(y) + kFirstLine + k * kLineSpacing - cy;
            if (v * v >= r2) {
                left[k] = 1.0;
                right[k] = 0.0;
                continue;
            }
            const double h = std::sqrt(r2 - v * v);
            left[k] = cx - h;
            right[k] = cx + h;
        }
        for (int32_t x = 0; x < n; ++x) {
            const double x0 = double(x);
            const double x1 = x0 + 1.0;
            double length = 0.0;
            for (int k = 0; k < kSampleLines; ++k) {
                const double from = left[k] > x0 ? left[k] : x0;
                const double to = right[k] < x1 ? right[k] : x1;
                if (to > from)
                    length += to - from;
            }
            const double value = std::round(length * kBytesPerLength);
            row[x] = uint8_t(value > 255.0 ? 255.0 : value);
        }
    }
}

} // namespace

void CBrush::build(int32_t subBits, double diameter)
{
    assert(subBits >= 0 && subBits <= kMaxSubBits);
    mBorrowedMasks = nullptr;
    mDiameter = usableDiameter(diameter);
    mSubBits = subBits;

    const double n = std::ceil(1.0 + mDiameter);
    const bool fits = n <= double(kMaxSize);
    mSize = fits ? int32_t(n) : kMaxSize;
    const double r = fits ? mDiameter / 2.0 : 7.5;

    const int32_t positions = 1 << subBits;
    const int32_t rowBytes = atlasRowBytes();
    mMasks.setSize(atlasBytes());
    for (int32_t j = 0; j < positions; ++j) {
        for (int32_t i = 0; i < positions; ++i) {
            uint8_t* mask = mMasks.data() + (ptrdiff_t(j) * rowBytes + i) * mSize;
            sampleDisc(mask, rowBytes, mSize, r, r + double(i) / positions, r + double(j) / positions);
        }
    }
    mCentreOffset = r - 0.5;
}

void CBrush::renderDisc(int32_t n, uint8_t* destination, int32_t rowStride, double diameter, double centreX,
                        double centreY)
{
    if (n <= 0)
        return;
    sampleDisc(destination, rowStride, n, diameter / 2.0, centreX, centreY);
}

CErrorList* CBrush::read(CInputStream& stream)
{
    uint8_t header[kStoredHeaderBytes];
    if (CErrorList* error = stream.read(header, kStoredHeaderBytes))
        return ZEK_PASS_ON(error);
    const double centreOffset = readF64LE(header);
    const double diameter = readF64LE(header + 8);
    const int32_t size = int32_t(readU32LE(header + 16));
    const int32_t subBits = int32_t(readU32LE(header + 20));
    const uint32_t count = readU32LE(header + 24);

    // Stamping trusts size and subBits to address the atlas: check them, and the atlas's
    // byte count, before anything is taken over.
    CString problem;
    if (size < 1 || size > kMaxSize)
        problem = CString::concat("size ", CString::fromInt(size));
    else if (subBits < 0 || subBits > kMaxSubBits)
        problem = CString::concat("sub-pixel bits ", CString::fromInt(subBits));
    else if (const uint32_t expected = uint32_t(size << subBits) * uint32_t(size << subBits); count != expected)
        problem = CString::concat("atlas of ", CString::fromInt64(int64_t(count))) + " bytes, not " +
                  CString::fromInt64(int64_t(expected));
    if (!problem.isEmpty())
        return ZEK_ERROR("@zekstr_CBrush_read_BadBrush Damaged brush: %1.", problem);

    // A lending stream hands out its unread bytes: the atlas stays where it is. Otherwise
    // it is read aside first, so a short stream leaves the brush whole.
    if (const uint8_t* unread = stream.getStaticData()) {
        if (CErrorList* error = stream.skip(int32_t(count)))
            return ZEK_PASS_ON(error);
        mMasks.setSize(0);
        mBorrowedMasks = unread;
    } else {
        CDataBuffer atlas;
        atlas.setSize(count);
        if (CErrorList* error = stream.read(atlas.data(), int32_t(count)))
            return ZEK_PASS_ON(error);
        mMasks.setSize(count);
        std::memcpy(mMasks.data(), atlas.data(), count);
        mBorrowedMasks = nullptr;
    }
    mCentreOffset = centreOffset;
    mDiameter = diameter;
    mSize = size;
    mSubBits = subBits;
    return nullptr;
}

CErrorList* CBrush::write(COutputStream& stream) const
{
    const uint32_t count = atlasBytes();
    uint8_t header[kStoredHeaderBytes];
    putF64LE(header, mCentreOffset);
    putF64LE(header + 8, mDiameter);
    putU32LE(header + 16, uint32_t(mSize));
    putU32LE(header + 20, uint32_t(mSubBits));
    putU32LE(header + 24, count);
    if (CErrorList* error = stream.write(header, kStoredHeaderBytes))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = stream.write(masks(), int32_t(count)))
        return ZEK_PASS_ON(error);
    return nullptr;
}

// ---- CBrushCache ----------------------------------------------------------------------

const CBrush* CBrushCache::get(double diameter)
{
    const double key = CBrush::usableDiameter(diameter);
    platform::CRecursiveMutexGuard guard(mMutex);
    CBrush& brush = mBrushes.findOrInsert(key)->value;
    // A new entry is an empty brush; every built one has a size of at least 1.
    if (brush.size() == 0)
        brush.build(kSubBits, key);
    return &brush;
}

} // namespace zek
