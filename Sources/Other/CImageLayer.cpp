// Image layers: header, stored form, raw set-up and the sample value. The run-length
// coder and the check of stored data are in CImageLayerRuns.cpp.

#include "Other/CImageLayer.h"

#include "Core/ByteOrder.h"
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>

namespace zek {

namespace {

// The largest width or height that survives the 16-bit stored field.
constexpr int32_t kMaxStoredSide = 32767;

// The cast through int16_t carries the sign: bytes FD FF give 0xFFFD, which becomes -3 and not
// 65,533. Offsets need this, as they may be negative.
int32_t signExtend16(const uint8_t* bytes)
{
    return int32_t(int16_t(readU16LE(bytes)));
}

// Keeps the value modulo 65,536, so -3 is stored as 0xFFFD and comes back as -3 through
// signExtend16, while 40,000 would come back as -25,536.
void putLow16(uint8_t* bytes, int32_t value)
{
    putU16LE(bytes, uint16_t(uint32_t(value)));
}

CString numberText(double value)
{
    CString text;
    text.setFromUTF8(std::to_string(value).c_str());
    return text;
}

} // namespace

// ---- CImageLayerData ----------------------------------------------------------------

void CImageLayerData::setScale(double scale)
{
    mScale = scale;
    mInvScale = 1.0 / scale;
}

int32_t CImageLayerData::sampleValueOf(const uint8_t* raw, int32_t width, int32_t height, int32_t bytesPerPixel)
{
    if (bytesPerPixel == 4) {
        if (width < 2 || height < 2)
            return 255;
        // Row 0 and column 0 are left out, and at most 6 by 6 pixels are averaged. A layer 4 wide
        // and 3 high uses columns 1 to 3 of rows 1 and 2, six pixels in all.
        const int32_t lastRow = std::min(height - 1, 6);
        const int32_t lastColumn = std::min(width - 1, 6);
        int64_t sum = 0;
        int64_t count = 0;
        for (int32_t y = 1; y <= lastRow; ++y) {
            for (int32_t x = 1; x <= lastColumn; ++x) {
                sum += raw[(int64_t(y) * width + x) * 4];
                ++count;
            }
        }
        // Adds half the divisor in whole numbers to round halves up: sum 5 over 2 pixels gives (10
        // + 2) / 4 = 3. The count is at least 1, because both sides are 2 or more here.
        return int32_t((2 * sum + count) / (2 * count));
    }
    // Without a pixel there is no first byte to read, so this test must come before raw[0].
    if (int64_t(width) * height == 0)
        return 255;
    return raw[0];
}

// Reports only the first problem found. The finite test on the scale is needed beside the
// comparison, because NaN <= 0.0 is false and would pass.
CString CImageLayerData::headerProblem() const
{
    if (mBytesPerPixel != 1 && mBytesPerPixel != 2 && mBytesPerPixel != 4)
        return CString::concat("bytes per pixel ", CString::fromInt(mBytesPerPixel));
    if (mIsRunLength > 1)
        return CString::concat("run flag ", CString::fromInt(mIsRunLength));
    if (mWidth < 0 || mHeight < 0)
        return CString::concat("size ", CString::fromInt(mWidth)) + " x " + CString::fromInt(mHeight);
    if (!std::isfinite(mScale) || mScale <= 0.0)
        return CString::concat("scale ", numberText(mScale));
    if (!std::isfinite(mAdvance))
        return CString::concat("advance ", numberText(mAdvance));
    return CString();
}

CErrorList* CImageLayerData::read(CInputStream& stream)
{
    uint8_t header[kStoredHeaderBytes];
    if (CErrorList* error = stream.read(header, kStoredHeaderBytes))
        return ZEK_PASS_ON(error);
    setScale(readF64LE(header));
    int32_t* const sides[] = {&mWidth, &mHeight, &mOffsetX, &mOffsetY, &mExtraWidth, &mExtraHeight, &mAlignment,
                              &mSampleValue};
    // The eight 16-bit fields fill bytes 8 to 23, between the scale and the advance. The order of
    // this table is the stored order and must match the one in write.
    for (int i = 0; i < 8; ++i)
        *sides[i] = signExtend16(header + 8 + 2 * i);
    mAdvance = readF64LE(header + 24);
    mBytesPerPixel = signExtend16(header + 32);
    mIsRunLength = header[34];

    // Data from an earlier use is dropped before the header is judged, so a refused header leaves
    // the layer without pixels. The borrowed pointer has to go as well, because pixelData prefers
    // it to the owned buffer.
    mData.setSize(0);
    mBorrowedData = nullptr;
    mBorrowedSize = 0;
    CString problem = headerProblem();
    if (!problem.isEmpty())
        return ZEK_ERROR("@zekstr_CImageLayerData_read_BadLayer Damaged image layer: %1.", problem);

    // A lending stream hands out its unread bytes: the data count, then the data. The
    // skip checks the count against the bytes left before anything points past them.
    if (const uint8_t* unread = stream.getStaticData()) {
        uint32_t size = 0;
        if (CErrorList* error = stream.skipData(&size))
            return ZEK_PASS_ON(error);
        // The pointer was taken before the skip and so still addresses the u32 count; the pixels
        // start 4 bytes later. A count of 0 still leaves the layer borrowing, with size 0.
        mBorrowedData = unread + 4;
        mBorrowedSize = size;
    } else if (CErrorList* error = stream.readData(mData)) {
        return ZEK_PASS_ON(error);
    }

    // Runs after both branches, so borrowed and owned data pass the same check.
    problem = dataProblem();
    if (!problem.isEmpty())
        return ZEK_ERROR("@zekstr_CImageLayerData_read_BadLayer Damaged image layer: %1.", problem);
    return nullptr;
}

CErrorList* CImageLayerData::storableError() const
{
    if (mWidth > kMaxStoredSide || mHeight > kMaxStoredSide)
        return ZEK_ERROR("@zekstr_CImageLayerData_write_TooLarge Image layer of %1 x %2 pixels is too large to store.",
                         CString::fromInt(mWidth), CString::fromInt(mHeight));
    return nullptr;
}

CErrorList* CImageLayerData::write(COutputStream& stream) const
{
    if (CErrorList* error = storableError())
        return error;
    // The 4 extra bytes hold the data count, so header and count go out in one call. Followed by
    // the pixels, they form the data buffer that read expects, whether the bytes were borrowed or
    // owned.
    uint8_t header[kStoredHeaderBytes + 4];
    putF64LE(header, mScale);
    const int32_t sides[] = {mWidth, mHeight, mOffsetX, mOffsetY, mExtraWidth, mExtraHeight, mAlignment, mSampleValue};
    for (int i = 0; i < 8; ++i)
        putLow16(header + 8 + 2 * i, sides[i]);
    putF64LE(header + 24, mAdvance);
    putLow16(header + 32, mBytesPerPixel);
    header[34] = mIsRunLength;
    const uint32_t size = pixelDataSize();
    putU32LE(header + kStoredHeaderBytes, size);
    if (CErrorList* error = stream.write(header, kStoredHeaderBytes + 4))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = stream.write(pixelData(), int32_t(size)))
        return ZEK_PASS_ON(error);
    return nullptr;
}

// ---- CImageLayer --------------------------------------------------------------------

uint64_t CImageLayer::takeSerial() noexcept
{
    // Counting starts at 1, so a serial of 0 can mean no layer. Relaxed order is enough: the
    // atomic addition alone makes the numbers distinct, and no other data is published through
    // them.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

CImageLayer::~CImageLayer()
{
    for (CImageLayer* copy : mScaledCopies)
        delete copy;
}

void CImageLayer::setup(int32_t colorSlot, int32_t width, int32_t height, int32_t offsetX, int32_t offsetY,
                        int32_t extraWidth, int32_t extraHeight, int32_t alignment, int32_t bytesPerPixel,
                        int32_t sampleValue, const uint8_t* pixels, int32_t sourceBitsPerPixel, double scale,
                        double advance)
{
    // These checks vanish when NDEBUG is defined, so callers must keep the preconditions
    // themselves.
    assert(bytesPerPixel == 1 || bytesPerPixel == 2 || bytesPerPixel == 4);
    assert(width >= 0 && height >= 0);
    assert(sourceBitsPerPixel == bytesPerPixel * 8 || (bytesPerPixel == 4 && sourceBitsPerPixel == 24));
    mColorSlot = colorSlot;
    mWidth = width;
    mHeight = height;
    mOffsetX = offsetX;
    mOffsetY = offsetY;
    mExtraWidth = extraWidth;
    mExtraHeight = extraHeight;
    mAlignment = alignment;
    mBytesPerPixel = bytesPerPixel;
    mIsRunLength = 0;
    setScale(scale);
    mAdvance = advance;

    // Widened before multiplying, so the product is not formed in 32-bit signed arithmetic.
    const size_t pixelCount = size_t(width) * size_t(height);
    // Left set, the borrowed pointer would hide the new owned pixels from pixelData.
    mBorrowedData = nullptr;
    mBorrowedSize = 0;
    mData.setSize(uint32_t(pixelCount * size_t(bytesPerPixel)));
    uint8_t* target = mData.data();
    if (!pixels) {
        std::memset(target, 0, mData.size());
    } else if (sourceBitsPerPixel == 24) {
        for (size_t i = 0; i < pixelCount; ++i) {
            // Three source bytes become four, the last one opaque: pixel 2 moves from source bytes
            // 6 to 8 to target bytes 8 to 10, and byte 11 is set to 255. The colour order stays as
            // it was.
            std::memcpy(target + 4 * i, pixels + 3 * i, 3);
            target[4 * i + 3] = 255;
        }
    } else {
        std::memcpy(target, pixels, mData.size());
    }
    // Computed from the copied target, not the source, so it also works for null pixels and for
    // 24-bit sources already widened to 4 bytes.
    mSampleValue = sampleValue >= 0 ? sampleValue : sampleValueOf(target, width, height, bytesPerPixel);
}

CErrorList* CImageLayer::read(CInputStream& stream)
{
    uint8_t slot[2];
    if (CErrorList* error = stream.read(slot, 2))
        return ZEK_PASS_ON(error);
    // The slot precedes the shared header and is assigned at once, so it stays changed even if the
    // rest of the layer is refused.
    mColorSlot = signExtend16(slot);
    if (CErrorList* error = CImageLayerData::read(stream))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CImageLayer::write(COutputStream& stream) const
{
    // The base class makes the same check, but only after the slot would have gone out; testing
    // here first keeps an oversized layer from leaving two stray bytes in the stream.
    if (CErrorList* error = storableError())
        return error;
    uint8_t slot[2];
    putLow16(slot, mColorSlot);
    if (CErrorList* error = stream.write(slot, 2))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = CImageLayerData::write(stream))
        return ZEK_PASS_ON(error);
    return nullptr;
}

} // namespace zek
