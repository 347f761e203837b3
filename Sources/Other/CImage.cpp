/*
 * Keeps an image's layers as owned pointers in drawing order and moves them to and from a stream
 * behind a signed 16-bit count. Each layer codes itself; count, order and ownership are handled
 * here.
 */
#include "Other/CImage.h"

#include "Core/ByteOrder.h"
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"
#include "Other/CImageLayer.h"

namespace zek {

CImage::~CImage()
{
    clear();
}

void CImage::addLayer(CImageLayer* layer)
{
    mLayers.add(layer);
}

void CImage::clear()
{
    for (CImageLayer* layer : mLayers)
        delete layer;
    // The pointers dangle after the loop; emptying the array keeps the destructor or a second
    // clear from deleting them again.
    mLayers.clear();
}

CErrorList* CImage::read(CInputStream& stream)
{
    clear();
    uint8_t countBytes[2];
    if (CErrorList* error = stream.read(countBytes, 2))
        return ZEK_PASS_ON(error);
    const int32_t count = int32_t(int16_t(readU16LE(countBytes)));
    if (count > mLayers.capacity())
        mLayers.growToHold(count);
    for (int32_t i = 0; i < count; ++i) {
        CImageLayer* layer = new CImageLayer();
        // Appended before it is read, so a layer that fails halfway is already owned and goes with
        // the next clear.
        mLayers.add(layer);
        if (CErrorList* error = layer->read(stream))
            return ZEK_PASS_ON(error);
    }
    return nullptr;
}

CErrorList* CImage::write(COutputStream& stream) const
{
    const int32_t count = mLayers.count();
    // 32,768 layers would be stored as 0x8000, which reads back as -32,768 and so as no layers.
    if (count > kMaxLayers)
        return ZEK_ERROR("@zekstr_CImage_write_TooManyLayers Image of %1 layers is too large to store.",
                         CString::fromInt(count));
    uint8_t countBytes[2];
    putU16LE(countBytes, uint16_t(count));
    if (CErrorList* error = stream.write(countBytes, 2))
        return ZEK_PASS_ON(error);
    for (const CImageLayer* layer : mLayers) {
        if (CErrorList* error = layer->write(stream))
            return ZEK_PASS_ON(error);
    }
    return nullptr;
}

} // namespace zek
