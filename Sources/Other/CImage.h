#pragma once
// CImage: one picture of an image set (Other/CImageSet.h), a stack of layers drawn in
// order, the first at the bottom. The first layer gives the image's frame (see
// Other/CImageLayer.h). The image owns its layers.
//
// Stored form: i16 layer count K, then K layers (CImageLayer's stored form).
//
// Threads: no lock; built and read on the user-interface thread, read by render threads
// while they draw.

#include "Core/CArray.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CErrorList;
class CImageLayer;
class CInputStream;
class COutputStream;

class CImage : public CZekMemAllocator
{
public:
    // The most layers the stored form can count.
    static constexpr int32_t kMaxLayers = 32767;

    CImage() noexcept = default;
    // Deletes the layers.
    virtual ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    int32_t layerCount() const { return mLayers.count(); }
    // The layer at an index from 0 to layerCount() - 1.
    CImageLayer* layer(int32_t index) const { return mLayers[index]; }
    // The first layer, or null for an image without layers.
    CImageLayer* firstLayer() const { return mLayers.isEmpty() ? nullptr : mLayers[0]; }
    // Appends a layer and takes it over.
    void addLayer(CImageLayer* layer);
    // Deletes every layer, in order.
    void clear();

    // Replaces the layers by those of the stream: the present ones are deleted, then K
    // is read (0 or less: no layers) and each layer is made, appended and read in turn.
    // On an error the layers read so far stay, the failing one included; the caller
    // drops the image.
    [[nodiscard]] CErrorList* read(CInputStream& stream);
    // Writes the count and the layers. More than kMaxLayers layers fail with "Image of
    // %1 layers is too large to store." before anything is written.
    [[nodiscard]] CErrorList* write(COutputStream& stream) const;

private:
    CArray<CImageLayer*> mLayers;  // owned, drawing order
};

} // namespace zek
