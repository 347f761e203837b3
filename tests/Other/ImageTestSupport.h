#pragma once
// Helpers of the graphics tests: stored brushes and layers laid out by hand from the
// format, layers and images built from pixels, the bytes an object or a data set writes,
// and bitmaps filled with given bytes.

#include "Core/CDataBuffer.h"
#include "Core/CDataSet.h"
#include "Core/CErrorList.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"

#include "support/TestText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zek::test {

using Bytes = std::vector<uint8_t>;

inline void putLE(Bytes& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

inline void putF64(Bytes& out, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    putLE(out, bits, 8);
}

inline Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A brush's stored form laid out by hand: f64 centre offset, f64 diameter, i32 size,
// i32 sub-pixel bits, u32 count and the atlas.
inline Bytes storedBrush(double centreOffset, double diameter, int32_t size, int32_t subBits, const Bytes& atlasBytes)
{
    Bytes out;
    putF64(out, centreOffset);
    putF64(out, diameter);
    putLE(out, uint32_t(size), 4);
    putLE(out, uint32_t(subBits), 4);
    putLE(out, atlasBytes.size(), 4);
    return concat(out, atlasBytes);
}

// The fields of a stored layer.
struct LayerFields
{
    int colorSlot = 0;
    double scale = 2.0;
    int width = 0, height = 0, offsetX = 0, offsetY = 0, extraWidth = 0, extraHeight = 0;
    int alignment = 0, sampleValue = 0;
    double advance = 0.0;
    int bytesPerPixel = 1;
    int isRunLength = 0;
};

// A stored layer: i16 slot, f64 scale, eight i16, f64 advance, i16 bytes, u8 flag, u32
// count and the data.
inline Bytes storedLayer(const LayerFields& f, const Bytes& data)
{
    Bytes out;
    putLE(out, uint16_t(f.colorSlot), 2);
    putF64(out, f.scale);
    for (int v : {f.width, f.height, f.offsetX, f.offsetY, f.extraWidth, f.extraHeight, f.alignment, f.sampleValue})
        putLE(out, uint16_t(v), 2);
    putF64(out, f.advance);
    putLE(out, uint16_t(f.bytesPerPixel), 2);
    out.push_back(uint8_t(f.isRunLength));
    putLE(out, data.size(), 4);
    return concat(out, data);
}

// The bytes an object's write(COutputStream&) produces.
template <class T>
Bytes streamedBytes(const T& object)
{
    CWriteSeqBuffer out;
    EXPECT_EQ(takeMessage(object.write(out)), "");
    CDataBuffer data;
    out.getData(data);
    return Bytes(data.data(), data.data() + data.size());
}

// The bytes a data set writes.
inline Bytes writtenBytes(CDataSet& set)
{
    CDataBuffer data;
    EXPECT_EQ(takeMessage(set.saveToData(data)), "");
    return Bytes(data.data(), data.data() + data.size());
}

// A raw layer from pixels of its own format.
inline CImageLayer* rawLayer(int slot, int width, int height, int bytesPerPixel, const Bytes& pixels,
                             int sampleValue = -1)
{
    CImageLayer* layer = new CImageLayer();
    layer->setup(slot, width, height, 1, -2, 3, 4, 5, bytesPerPixel, sampleValue, pixels.empty() ? nullptr : pixels.data(),
                 bytesPerPixel * 8, 2.0, 1.5);
    return layer;
}

// A run-length layer from pixels of its own format.
inline CImageLayer* runLayer(int slot, int width, int height, int bytesPerPixel, const Bytes& pixels)
{
    CImageLayer* layer = rawLayer(slot, width, height, bytesPerPixel, pixels);
    EXPECT_TRUE(layer->encodeRuns(pixels.data(), bytesPerPixel * 8));
    return layer;
}

// A run-length layer from pixels of its own format, placed at the frame's origin (offsets
// and extras 0, alignment 0, scale 2, sample value 0), as drawing tests want it.
inline std::unique_ptr<CImageLayer> originRunLayer(int width, int height, int bytesPerPixel, const Bytes& pixels)
{
    auto layer = std::make_unique<CImageLayer>();
    layer->setup(0, width, height, 0, 0, 0, 0, 0, bytesPerPixel, 0, nullptr, bytesPerPixel * 8, 2.0, 0.0);
    EXPECT_TRUE(layer->encodeRuns(pixels.data(), bytesPerPixel * 8));
    return layer;
}

// Deterministic pixel bytes with every alpha class present.
inline Bytes patternPixels(int width, int height, int bytesPerPixel, uint32_t seed)
{
    Bytes out(size_t(width) * height * bytesPerPixel);
    uint32_t state = seed;
    for (uint8_t& b : out) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    // Runs of equal pixels, so fill and copy runs occur as well as blends.
    for (size_t i = bytesPerPixel; i + bytesPerPixel <= out.size(); i += bytesPerPixel)
        if ((i / bytesPerPixel) % 5 < 3)
            std::memcpy(&out[i], &out[i - bytesPerPixel], size_t(bytesPerPixel));
    return out;
}

inline Bytes layerData(const CImageLayerData& layer)
{
    return Bytes(layer.pixelData(), layer.pixelData() + layer.pixelDataSize());
}

// Every header field of two layers, and their data, are equal.
inline void expectSameLayer(const CImageLayer& a, const CImageLayer& b)
{
    EXPECT_EQ(a.colorSlot(), b.colorSlot());
    EXPECT_EQ(a.scale(), b.scale());
    EXPECT_EQ(a.invScale(), b.invScale());
    EXPECT_EQ(a.width(), b.width());
    EXPECT_EQ(a.height(), b.height());
    EXPECT_EQ(a.offsetX(), b.offsetX());
    EXPECT_EQ(a.offsetY(), b.offsetY());
    EXPECT_EQ(a.extraWidth(), b.extraWidth());
    EXPECT_EQ(a.extraHeight(), b.extraHeight());
    EXPECT_EQ(a.alignment(), b.alignment());
    EXPECT_EQ(a.sampleValue(), b.sampleValue());
    EXPECT_EQ(a.advance(), b.advance());
    EXPECT_EQ(a.bytesPerPixel(), b.bytesPerPixel());
    EXPECT_EQ(a.isRunLength(), b.isRunLength());
    EXPECT_EQ(layerData(a), layerData(b));
}

// The pixel bytes of a bitmap, row after row without padding.
inline Bytes pixelsOf(const CLinearBitmap& bitmap)
{
    Bytes out;
    for (uint32_t y = 0; y < bitmap.height(); ++y) {
        const uint8_t* row = bitmap.pixelAt(0, int32_t(y));
        out.insert(out.end(), row, row + bitmap.width() * 4);
    }
    return out;
}

inline void setPixels(CLinearBitmap& bitmap, const Bytes& bytes)
{
    ASSERT_EQ(bytes.size(), size_t(bitmap.width()) * bitmap.height() * 4);
    for (uint32_t y = 0; y < bitmap.height(); ++y)
        std::memcpy(bitmap.pixelAt(0, int32_t(y)), bytes.data() + size_t(y) * bitmap.width() * 4, bitmap.width() * 4);
}

// A bitmap of the given size holding the given bytes (zero when there are none).
inline std::unique_ptr<CLinearBitmap> bitmapWith(uint32_t width, uint32_t height, const Bytes& bytes)
{
    auto bitmap = std::make_unique<CLinearBitmap>();
    EXPECT_EQ(takeMessage(bitmap->setSize(width, height, true)), "");
    if (!bytes.empty())
        setPixels(*bitmap, bytes);
    return bitmap;
}

} // namespace zek::test
