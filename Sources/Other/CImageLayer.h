#pragma once
// CImageLayerData and CImageLayer: one layer of an image (Other/CImage.h), a rectangle of
// pixels placed in the image's frame and tinted by one of the view's colour slots.
//
// Pixel formats (bytes per pixel), raw and run-length coded:
//
//   bytes  raw pixel        run-length pixel   drawn as
//   1      alpha            alpha              coverage in shade 255 of the layer colour
//   2      shade, alpha     shade, alpha       that shade of the layer colour
//   4      B, G, R, A       R, G, B, A         its own colour; the layer colour gives
//                                              only its opacity
//
// Alpha is straight. Raw 4-byte pixels keep blue first; the run coder swaps them into the
// drawing surface's byte order.
//
// Geometry: the layer's left edge lies offsetX pixels right of the image frame's origin
// and its top edge offsetY pixels below it (both may be negative; for glyphs offsetY is
// relative to the baseline). The frame is width + extraWidth by height + extraHeight
// pixels of the first layer; pixels divided by scale give layout units.
//
// Stored form of a layer (little-endian, unpadded): i16 colorSlot (CImageLayer only),
// f64 scale, i16 width, height, offsetX, offsetY, extraWidth, extraHeight, alignment,
// sampleValue, f64 advance, i16 bytesPerPixel, u8 isRunLength, then the data as a data
// buffer (u32 count D, D bytes). The 16-bit fields are sign-extended when read and cut
// to their low 16 bits when written.
//
// Raw data: height rows top to bottom, width pixels each, no padding
// (D = width * height * bytesPerPixel).
//
// Run-length data: u16 row count (height), one u32 per row giving the offset of the
// row's first run from the start of the data (0 for a row that is entirely
// transparent), then the runs row after row. The runs of a row cover exactly width
// pixels. A run is a header, (count << 3) | kind in one byte for counts up to 31, or
// (count << 3) | 4 | kind as a little-endian u16 for 32 to 8,191 pixels (bit 2 gives
// the header's size), followed by its payload:
//   kind 0 skip   transparent pixels, no payload
//   kind 1 blend  count pixels of bytesPerPixel bytes, alpha last
//   kind 2 copy   opaque pixels: count times the colour bytes (none, the shade, or
//                 R, G, B, 255)
//   kind 3 fill   opaque pixels of one colour: the colour bytes of one pixel
//
// Data is either owned (data) or borrowed: a layer read through a stream that lends its
// memory (getStaticData) points into that memory instead of copying it, and keeps the
// byte count, so a borrowed layer writes back exactly what it read. The lender (the image
// set's decompressed block) must outlive the layer.
//
// Reading checks what drawing relies on and refuses a damaged layer with "Damaged image
// layer: <what>." (bytes per pixel 1, 2 or 4; run flag 0 or 1; sizes not negative;
// scale finite and above 0; advance finite; raw data exactly width * height *
// bytesPerPixel bytes; row table and runs inside the data, each row covered exactly),
// so whatever a read accepts can be drawn without further checks.
//
// Threads: no lock. Layers are read and built on the user-interface thread; render
// threads read them while they draw. scaledCopies is changed only by the resampling
// code, under its own lock.

#include "Core/CArray.h"
#include "Core/CDataBuffer.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CErrorList;
class CImageResampler;
class CInputStream;
class COutputStream;
class CString;

class CImageLayerData
{
public:
    // The longest run of the run-length form.
    static constexpr int32_t kMaxRunPixels = 8191;
    // Bytes of the stored header of CImageLayerData (scale to isRunLength).
    static constexpr int32_t kStoredHeaderBytes = 35;

    // Every field zero, no data. Allocates nothing.
    CImageLayerData() noexcept = default;
    ~CImageLayerData() = default;
    CImageLayerData(const CImageLayerData&) = delete;
    CImageLayerData& operator=(const CImageLayerData&) = delete;

    double scale() const { return mScale; }
    // 1 / scale, kept with it.
    double invScale() const { return mInvScale; }
    void setScale(double scale);
    int32_t width() const { return mWidth; }
    int32_t height() const { return mHeight; }
    int32_t offsetX() const { return mOffsetX; }
    int32_t offsetY() const { return mOffsetY; }
    int32_t extraWidth() const { return mExtraWidth; }
    int32_t extraHeight() const { return mExtraHeight; }
    // The frame of an image whose first layer this is, in this layer's pixels.
    int32_t frameWidth() const { return mWidth + mExtraWidth; }
    int32_t frameHeight() const { return mHeight + mExtraHeight; }
    // Where the content sits when a resampled size is not a whole number of pixels:
    // bits 0-1 horizontal, bits 2-3 vertical (0 start, 1 centred, 2 end).
    int32_t alignment() const { return mAlignment; }
    // The shade that represents the layer (see sampleValueOf); negative: to be computed
    // when the layer is next coded.
    int32_t sampleValue() const { return mSampleValue; }
    void setSampleValue(int32_t value) { mSampleValue = value; }
    // Pen advance of a glyph in layer pixels; 0 in other sets.
    double advance() const { return mAdvance; }
    int32_t bytesPerPixel() const { return mBytesPerPixel; }
    bool isRunLength() const { return mIsRunLength != 0; }

    // The layer's data, borrowed or owned, and its size in bytes.
    const uint8_t* pixelData() const { return mBorrowedData ? mBorrowedData : mData.data(); }
    uint32_t pixelDataSize() const { return mBorrowedData ? mBorrowedSize : mData.size(); }
    bool borrowsData() const { return mBorrowedData != nullptr; }

    // The sample value of raw pixels of the given format: for 4-byte pixels 255 when
    // width or height is below 2, else the mean of byte 0 over rows 1 to
    // min(height - 1, 6) and columns 1 to min(width - 1, 6), rounded (halves up); for
    // 1- and 2-byte pixels the first byte, or 255 when there is no pixel.
    static int32_t sampleValueOf(const uint8_t* raw, int32_t width, int32_t height, int32_t bytesPerPixel);

    // Reads the header and the data (see the file comment), checking them. The data is
    // borrowed when the stream lends its memory, else read into the owned buffer. On an
    // error the fields read so far stay; the layer is not usable.
    [[nodiscard]] CErrorList* read(CInputStream& stream);
    // Writes the header and the data, borrowed or owned. A width or height above 32,767
    // would not read back and fails with "Image layer of %1 x %2 pixels is too large to
    // store." before anything is written.
    [[nodiscard]] CErrorList* write(COutputStream& stream) const;

protected:
    // The error of a layer too large for the stored form, or null.
    [[nodiscard]] CErrorList* storableError() const;
    // The problem with the header fields as text, empty when they are sound.
    CString headerProblem() const;
    // The problem with the data as text, empty when it is sound.
    CString dataProblem() const;

    double mScale = 0.0;
    double mInvScale = 0.0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mOffsetX = 0;
    int32_t mOffsetY = 0;
    int32_t mExtraWidth = 0;
    int32_t mExtraHeight = 0;
    int32_t mAlignment = 0;
    int32_t mSampleValue = 0;
    double mAdvance = 0.0;
    int32_t mBytesPerPixel = 0;
    uint8_t mIsRunLength = 0;
    CDataBuffer mData;                      // owned data, when not borrowed
    const uint8_t* mBorrowedData = nullptr; // inside the lender's memory
    uint32_t mBorrowedSize = 0;
};

class CImageLayer : public CZekMemAllocator, public CImageLayerData
{
public:
    // Every field zero, no data, no copies; the next serial.
    CImageLayer() noexcept = default;
    // Deletes the scaled copies; the owned data goes with the layer.
    ~CImageLayer();

    // Index of the view colour slot whose colour tints this layer.
    int32_t colorSlot() const { return mColorSlot; }
    // A number no other layer of the process has had, given at construction: caches keyed
    // by a layer outlive it safely under this key, whereas a new layer may reuse the
    // address of one that is gone.
    uint64_t serial() const { return mSerial; }

    // Makes a raw layer from pixels: sets every header field, the scale with its inverse
    // and run flag 0, and copies width * height pixels into the owned data. The source
    // has sourceBitsPerPixel bits per pixel: the layer's own size (8, 16 or 32), or 24
    // for a 4-byte layer, whose pixels then get alpha 255. Null pixels give a layer of
    // zero bytes. A negative sampleValue is computed from the copied pixels
    // (sampleValueOf). Preconditions: bytesPerPixel 1, 2 or 4; width and height not
    // negative; a source format as above.
    void setup(int32_t colorSlot, int32_t width, int32_t height, int32_t offsetX, int32_t offsetY,
               int32_t extraWidth, int32_t extraHeight, int32_t alignment, int32_t bytesPerPixel,
               int32_t sampleValue, const uint8_t* pixels, int32_t sourceBitsPerPixel, double scale,
               double advance);

    // Codes width * height source pixels into the owned data as run-length rows (see the
    // file comment) and sets the run flag; borrowed data is dropped. The source's alpha
    // is byte 0 of 8-bit pixels, byte 1 of 16-bit and byte 3 of 32-bit ones; 24-bit
    // pixels are opaque. A pixel with alpha below 4 is transparent, 254 or more opaque,
    // else translucent. The colour bytes are byte 0 (2-byte layers) or bytes 2, 1, 0 then
    // 255 (4-byte layers). False, with the layer unchanged, for a format this cannot
    // code: bytesPerPixel not 1, 2 or 4, a source not of 8, 16, 24 or 32 bits, or a
    // 4-byte layer from a source below 24 bits.
    bool encodeRuns(const uint8_t* pixels, int32_t sourceBitsPerPixel);

    // The run-length copies of this layer, one per scale, owned by the layer. Made and
    // looked up by resample under the resampling list's lock.
    CArray<CImageLayer*>& scaledCopies() { return mScaledCopies; }

    // Where a copy at another scale lies: its size, offsets, and the source position of
    // its first pixel centre on each axis with the step between pixel centres (source
    // pixels per copy pixel).
    struct CScaledGeometry
    {
        int32_t width = 0;
        int32_t height = 0;
        int32_t offsetX = 0;
        int32_t offsetY = 0;
        double startX = 0.0;
        double startY = 0.0;
        double step = 1.0;
    };

    // The geometry of a copy at scale. With f = scale * invScale and step = 1 / f: the
    // layer's own scale keeps everything (starts 0, step 1). Otherwise per axis:
    // offset' = floor(offset * f); start = offset' * step - offset; size' =
    // ceil(trunc((size - start) * 128 f) / 128); start += step * 0.5 - 0.5; then
    // alignment 1 adds 0.5 * step * (size' - (size - start) * f) and alignment 2 adds
    // step * (size' - (size - start) * f), start taken before the pixel-centre shift.
    // False when f is not a finite number above 0 or the copy's sizes, offsets or raw
    // bytes (above 2^31 - 1) do not fit.
    bool getScaledGeometry(double scale, CScaledGeometry& geometry) const;

    // The layer at another scale, for drawing. A run-length layer returns itself. A raw
    // layer returns its copy at that scale, made the first time: resampled with a
    // three-lobe Lanczos filter (Other/CImageResampler.h) at the scaled geometry, or
    // the pixels unchanged at the layer's own scale, then run-length coded; the copy has
    // the requested scale, the geometry, and the layer's bytes per pixel, alignment and
    // colour slot; its sample value is the layer's, or computed from the copy's pixels
    // when the layer's is negative. Null, and no copy, when scale is not a finite number
    // above 0 or getScaledGeometry fails. The copy belongs to the layer.
    //
    // Any thread. Takes the resampling list's spin lock to look up and add copies and to
    // take and return an idle resampling context; the resampling runs outside it, so
    // two threads may compute one scale at once: the second to finish drops its copy and
    // returns the first. Allocates the copy, a pool block of its raw pixels, and a
    // context when none is idle. The layer's pixels must not change meanwhile.
    CImageLayer* resample(double scale);

    // i16 colorSlot, then CImageLayerData::read / write (a layer too large to store
    // writes nothing).
    [[nodiscard]] CErrorList* read(CInputStream& stream);
    [[nodiscard]] CErrorList* write(COutputStream& stream) const;

private:
    // The copy at exactly scale, or null. Hold the resampling list's lock.
    CImageLayer* scaledCopyAt(double scale) const;
    // A new copy at scale made with the context, or null (see resample).
    CImageLayer* makeScaledCopy(double scale, CImageResampler& resampler) const;

    // The next serial; any thread.
    static uint64_t takeSerial() noexcept;

    CArray<CImageLayer*> mScaledCopies;
    int32_t mColorSlot = 0;
    uint64_t mSerial = takeSerial();
};

} // namespace zek
