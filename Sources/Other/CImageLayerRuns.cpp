// The run-length form of image layers (laid out in Other/CImageLayer.h): the coder, and
// the check that stored data, raw or coded, holds exactly what drawing will walk.

#include "Other/CImageLayer.h"

#include "Core/ByteOrder.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"

#include <cstring>

namespace zek {

namespace {

// Packs source pixels into a compact run stream and checks stored layer data against the layer's
// size. encodeRuns cuts rows into runs of one transparency class, asks CSourcePixels for the class
// and payload bytes, and has writeRunHeader put count and kind in front of them. Row offsets
// collect in a separate head, which is copied over its placeholder at the end. dataProblem walks
// the same layout again, so a change to a header or payload has to be made on both sides.
enum ERunKind : uint8_t
{
    // The kind fills the low two bits of a run header, so these values are part of the stored form
    // and no fifth kind fits.
    kRunSkip = 0,
    kRunBlend = 1,
    kRunCopy = 2,
    kRunFill = 3,
};

enum EPixelClass
{
    kTransparent,
    kTranslucent,
    kOpaque,
};

// Colour bytes of an opaque pixel in the run form: none, the shade, or R, G, B, 255.
int32_t colourBytesOf(int32_t bytesPerPixel)
{
    // Has to agree with the counts CSourcePixels::colourBytes returns, because dataProblem sizes
    // copy and fill payloads with it.
    return bytesPerPixel == 1 ? 0 : bytesPerPixel == 2 ? 1 : 4;
}

// Reads the source pixels of one layer as the coder sees them.
struct CSourcePixels
{
    const uint8_t* bytes;
    int32_t stride;      // bytes per source pixel
    int32_t alphaIndex;  // -1: no alpha, every pixel opaque
    int32_t layerBytes;  // bytes per pixel of the layer being coded

    const uint8_t* at(int64_t index) const { return bytes + index * stride; }

    EPixelClass classOf(const uint8_t* pixel) const
    {
        if (alphaIndex < 0)
            return kOpaque;
        const uint8_t alpha = pixel[alphaIndex];
        // Alpha 0 to 3 counts as transparent, 4 to 253 as translucent, 254 and 255 as opaque. A
        // 4-byte pixel with alpha 254 is thus stored with 255.
        return alpha < 4 ? kTransparent : alpha >= 254 ? kOpaque : kTranslucent;
    }

    uint8_t alphaOf(const uint8_t* pixel) const { return alphaIndex < 0 ? 255 : pixel[alphaIndex]; }

    bool sameColour(const uint8_t* a, const uint8_t* b) const
    {
        // With no colour bytes two opaque pixels cannot differ, so an opaque run of such a layer
        // becomes a fill without payload.
        if (layerBytes == 1)
            return true;
        if (layerBytes == 2)
            return a[0] == b[0];
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    }

    // The colour bytes of an opaque pixel; returns their count.
    int32_t colourBytes(const uint8_t* pixel, uint8_t* out) const
    {
        if (layerBytes == 2) {
            out[0] = pixel[0];
            return 1;
        }
        if (layerBytes == 4) {
            // The first and third bytes trade places: source bytes 10, 20, 30 are stored as 30,
            // 20, 10, 255.
            out[0] = pixel[2];
            out[1] = pixel[1];
            out[2] = pixel[0];
            out[3] = 255;
            return 4;
        }
        return 0;
    }

    // The bytes of a translucent pixel, alpha last; returns their count.
    int32_t blendBytes(const uint8_t* pixel, uint8_t* out) const
    {
        const int32_t count = colourBytes(pixel, out);
        // In a 4-byte layer the real alpha replaces the 255 that colourBytes put at index 3. The
        // total is 4, 2 or 1 bytes, equal to layerBytes, as dataProblem expects of a blend run.
        const int32_t colourCount = layerBytes == 4 ? 3 : count;
        out[colourCount] = alphaOf(pixel);
        return colourCount + 1;
    }
};

void writeRunHeader(CWriteSeqBuffer& out, int32_t count, ERunKind kind, uint32_t& position)
{
    // Five bits are left for the count in one byte: 31 fill pixels give 31 * 8 + 3 = 251.
    if (count <= 31) {
        const uint8_t header = uint8_t(count << 3 | kind);
        out.append(&header, 1);
        position += 1;
    } else {
        uint8_t header[2];
        // Bit 2 marks the long form and, low byte first, lies in the first byte read. 40 blend
        // pixels give 320 + 4 + 1 = 325, stored as 0x45 0x01. The count has 13 bits, so it must
        // not exceed 8191.
        putU16LE(header, uint16_t(count << 3 | 4 | kind));
        out.append(header, 2);
        position += 2;
    }
}

} // namespace

bool CImageLayer::encodeRuns(const uint8_t* pixels, int32_t sourceBitsPerPixel)
{
    const int32_t bytesPerPixel = mBytesPerPixel;
    if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4)
        return false;
    int32_t alphaIndex;
    switch (sourceBitsPerPixel) {
    case 8: alphaIndex = 0; break;
    case 16: alphaIndex = 1; break;
    case 24: alphaIndex = -1; break;
    case 32: alphaIndex = 3; break;
    default: return false;
    }
    // Pixels of one or two bytes lack the three colour bytes that colourBytes reads for a 4-byte
    // layer.
    if (bytesPerPixel == 4 && sourceBitsPerPixel < 24)
        return false;
    const CSourcePixels source{pixels, sourceBitsPerPixel / 8, alphaIndex, bytesPerPixel};
    const int32_t width = mWidth;
    const int32_t height = mHeight > 0 ? mHeight : 0;

    // The head: the row count and one offset per row, filled in as the rows are coded.
    const uint32_t headBytes = 2 + 4 * uint32_t(height);
    CDataBuffer head;
    head.setSize(headBytes);
    std::memset(head.data(), 0, headBytes);
    putU16LE(head.data(), uint16_t(height));
    mIsRunLength = 1;
    mBorrowedData = nullptr;
    mBorrowedSize = 0;
    // Without columns the offsets all stay 0, which marks the rows as transparent.
    if (width <= 0) {
        mData.setSize(headBytes);
        std::memcpy(mData.data(), head.data(), headBytes);
        return true;
    }

    CWriteSeqBuffer out;
    out.append(head.data(), int32_t(headBytes));
    // Follows the number of bytes appended to out. Each append needs the matching addition, or
    // later row offsets point to the wrong place.
    uint32_t position = headBytes;
    uint8_t bytes[4];
    for (int32_t row = 0; row < height; ++row) {
        const int64_t rowStart = int64_t(row) * width;
        putU32LE(head.data() + 2 + 4 * row, position);
        int32_t x = 0;
        while (x < width) {
            const uint8_t* first = source.at(rowStart + x);
            const EPixelClass pixelClass = source.classOf(first);
            int32_t count = 1;
            bool oneColour = true;
            while (x + count < width && count < kMaxRunPixels) {
                const uint8_t* next = source.at(rowStart + x + count);
                if (source.classOf(next) != pixelClass)
                    break;
                // Compares with the run's first pixel. A colour change does not end the run, it
                // only turns a fill into a copy: red, red, blue is one copy run of 3.
                if (pixelClass == kOpaque && oneColour)
                    oneColour = source.sameColour(first, next);
                ++count;
            }
            // A count equal to width means the run began at x = 0, so nothing has been written for
            // this row. Offset 0 is free as a marker because real offsets start after the head. A
            // transparent row longer than kMaxRunPixels is stored as skip runs instead.
            if (pixelClass == kTransparent && count == width) {
                putU32LE(head.data() + 2 + 4 * row, 0);  // the whole row is transparent
                break;
            }
            const ERunKind kind = pixelClass == kTransparent ? kRunSkip
                                  : pixelClass == kTranslucent ? kRunBlend
                                  : oneColour                  ? kRunFill
                                                               : kRunCopy;
            writeRunHeader(out, count, kind, position);
            const int32_t payloadPixels = kind == kRunSkip ? 0 : kind == kRunFill ? 1 : count;
            for (int32_t i = 0; i < payloadPixels; ++i) {
                const uint8_t* pixel = source.at(rowStart + x + i);
                const int32_t n = kind == kRunBlend ? source.blendBytes(pixel, bytes) : source.colourBytes(pixel, bytes);
                out.append(bytes, n);
                position += uint32_t(n);
            }
            x += count;
        }
    }
    // mData is replaced only here, after the last source pixel has been read. The copy that
    // follows puts the finished offsets over the zeros appended at the start.
    out.getData(mData);
    std::memcpy(mData.data(), head.data(), headBytes);
    return true;
}

// Returns an empty string when the data fits, else a description of the first mismatch found.
CString CImageLayerData::dataProblem() const
{
    const uint8_t* data = pixelData();
    const uint64_t size = pixelDataSize();
    if (!mIsRunLength) {
        const uint64_t expected = uint64_t(mWidth) * uint64_t(mHeight) * uint64_t(mBytesPerPixel);
        if (size != expected)
            return CString::concat("raw data of ", CString::fromInt64(int64_t(size))) + " bytes for " +
                   CString::fromInt(mWidth) + " x " + CString::fromInt(mHeight) + " pixels of " +
                   CString::fromInt(mBytesPerPixel) + " bytes";
        return CString();
    }

    const uint64_t headBytes = 2 + 4 * uint64_t(mHeight);
    if (size < headBytes)
        return CString::concat("run data of ", CString::fromInt64(int64_t(size))) + " bytes for " +
               CString::fromInt(mHeight) + " rows";
    // The stored count has 16 bits, so the height is cut to 16 bits for the comparison too.
    if (readU16LE(data) != uint16_t(mHeight))
        return CString::concat("row count ", CString::fromInt(readU16LE(data))) + " for " +
               CString::fromInt(mHeight) + " rows";
    const int32_t colourBytes = colourBytesOf(mBytesPerPixel);
    for (int32_t row = 0; row < mHeight; ++row) {
        // Held in 64 bits so that adding a run's length to a large stored offset cannot wrap past
        // the size checks.
        uint64_t at = readU32LE(data + 2 + 4 * row);
        if (at == 0)
            continue;  // a transparent row
        const CString rowText = CString::concat("row ", CString::fromInt(row));
        if (at < headBytes)
            return rowText + " starts inside the row table";
        int64_t covered = 0;
        while (covered < mWidth) {
            if (at >= size)
                return rowText + " runs past the data";
            uint32_t header = data[at];
            uint32_t headerBytes = 1;
            if (header & 4) {
                // The long form needs a second byte, which the check above has not covered.
                if (at + 2 > size)
                    return rowText + " runs past the data";
                header = readU16LE(data + at);
                headerBytes = 2;
            }
            const int32_t count = int32_t(header >> 3);
            const uint32_t kind = header & 3;
            // The coder starts its count at 1, so a run of 0 pixels cannot come from it.
            if (count == 0)
                return rowText + " holds an empty run";
            const int32_t payload = kind == kRunSkip    ? 0
                                    : kind == kRunBlend ? count * mBytesPerPixel
                                    : kind == kRunCopy  ? count * colourBytes
                                                        : colourBytes;
            // A 4-byte blend run of 40 pixels moves on by 2 + 160 bytes, a fill of the same length
            // by 2 + 4.
            at += headerBytes + uint64_t(payload);
            if (at > size)
                return rowText + " runs past the data";
            covered += count;
        }
        // Catches a last run that crosses the row's end: runs of 8 and 5 in a row of 10 cover 13.
        if (covered != mWidth)
            return rowText + " covers " + CString::fromInt64(covered) + " of " + CString::fromInt(mWidth) + " pixels";
    }
    return CString();
}

} // namespace zek
