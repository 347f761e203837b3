// libFuzzer target: image sets, fonts and single layers read from arbitrary bytes. Whatever
// the bytes, a read must end in success or an error list, never touch memory outside its
// buffers, loop or leak. Whatever a read keeps (all of it on success, the ranges and
// images stored before an error otherwise) must
//  - walk as drawing walks it: every raw layer's width * height * bytes per pixel
//    bytes, every run-length row through its runs, without one step outside the layer's
//    data (checked here against the layer's own size, not the allocation around it);
//  - round-trip: written, read back and written again, it gives the same bytes;
//  - draw: every run-length layer is blitted, opaque and partial, into a small bitmap at
//    two places (its top left at the clip's, and half its size up and left, so rows and
//    runs are entered part way), and every raw layer is resampled once (to 0.75 of its
//    own scale) into a run-length copy that walks and draws like the others.
//
// Input layout: byte 0 selects what the rest is (bits 0-1) and how the outer stream
// lends its memory (bit 2: a static memory reader that lends, else one that copies):
//   0  an image-set file          1  a font file
//   2  set content: packed here as an image-set file with our Ruxpack encoder, so that
//      the fuzzer reaches the content parser without having to forge a block
//   3  one layer in its stored form, read directly
// Block headers that claim more than 1 MiB are skipped, as in the block target.
//
// Run (see CMakeLists.txt beside this file and scripts/test):
//   build/asan/tests/fuzz/imageset_fuzz -max_total_time=20 CORPUS_DIR tests/fuzz/corpus/imageset
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CStaticInit.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CColor.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CLinearBitmap.h"
#include "Other/CResamplingRecordList.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kMaxSize = 1u << 20;
volatile uint32_t gSink;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

uint32_t u32At(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void release(zek::CErrorList* error)
{
    if (error) {
        check(error->lineCount() >= 2);
        zek::CErrorList::release(error);
    }
}

// Walks a layer's data as the blitter will: raw pixels all of them; run rows from the
// row table, run by run, each header and payload inside the data, each row covered.
void walkLayer(const zek::CImageLayerData& layer)
{
    const uint8_t* data = layer.pixelData();
    const uint64_t size = layer.pixelDataSize();
    uint32_t sum = 0;
    const int bytesPerPixel = layer.bytesPerPixel();
    check(bytesPerPixel == 1 || bytesPerPixel == 2 || bytesPerPixel == 4);
    check(layer.width() >= 0 && layer.height() >= 0);
    if (!layer.isRunLength()) {
        check(size == uint64_t(layer.width()) * uint64_t(layer.height()) * uint64_t(bytesPerPixel));
        for (uint64_t i = 0; i < size; ++i)
            sum += data[i];
        gSink = sum;
        return;
    }
    const int colourBytes = bytesPerPixel == 1 ? 0 : bytesPerPixel == 2 ? 1 : 4;
    check(size >= 2 + 4 * uint64_t(layer.height()));
    for (int row = 0; row < layer.height(); ++row) {
        uint64_t at = u32At(data + 2 + 4 * row);
        if (at == 0)
            continue;
        int64_t x = 0;
        while (x < layer.width()) {
            check(at < size);
            uint32_t header = data[at];
            if (header & 4) {
                check(at + 2 <= size);
                header |= uint32_t(data[at + 1]) << 8;
                at += 2;
            } else {
                at += 1;
            }
            const int64_t count = header >> 3;
            const uint32_t kind = header & 3;
            check(count > 0 && x + count <= layer.width());
            const uint64_t payload = kind == 0 ? 0 : kind == 1 ? uint64_t(count) * bytesPerPixel
                                                 : kind == 2 ? uint64_t(count) * colourBytes
                                                             : uint64_t(colourBytes);
            check(at + payload <= size);
            for (uint64_t i = 0; i < payload; ++i)
                sum += data[at + i];
            at += payload;
            x += count;
        }
    }
    gSink = sum;
}

// Blits a run-length layer into a 48 x 40 bitmap whose clip leaves a border of 4: with
// its top left at the clip's, and moved up and left by half its size, opaque and
// partial. The bitmap's own buffer is checked by the sanitizer; the clip keeps every
// write inside it.
void drawLayer(const zek::CImageLayer& layer)
{
    static zek::CColor* color = [] {
        auto* c = new zek::CColor();
        c->setLinearRamp(200, 120, 40);
        return c;
    }();
    zek::CLinearBitmap bitmap;
    check(bitmap.setSize(48, 40, true) == nullptr);
    const zek::CLinearBitmap::CRect clip{4, 4, 40, 32};
    for (double opacity : {1.0, 0.5}) {
        zek::CLinearBitmap::CLayerDraw draw;
        zek::CLinearBitmap::prepareLayerDraw(draw, layer, *color, true, opacity);
        bitmap.drawImageLayer(draw, 4 - layer.offsetX(), 4 - layer.offsetY(), clip);
        bitmap.drawImageLayer(draw, 4 - layer.offsetX() - layer.width() / 2, 4 - layer.offsetY() - layer.height() / 2,
                              clip);
    }
    gSink = bitmap.pixels()[0];
}

// Draws a run-length layer; resamples a raw one once and draws the copy.
void drawOrResample(zek::CImageLayer& layer)
{
    if (layer.isRunLength()) {
        drawLayer(layer);
        return;
    }
    zek::CImageLayer* copy = layer.resample(layer.scale() * 0.75);
    if (!copy)
        return;
    check(copy->isRunLength());
    check(copy->bytesPerPixel() == layer.bytesPerPixel());
    walkLayer(*copy);
    drawLayer(*copy);
}

void walkSet(const zek::CImageSet& set)
{
    for (const auto* node = set.ranges().first(); node; node = zek::CImageSet::RangeMap::next(node))
        check(set.findRange(node->key) == int32_t(node->value.first));
    for (int i = 0; i < set.imageCount(); ++i) {
        const zek::CImage* image = set.image(i);
        if (!image)
            continue;
        for (int l = 0; l < image->layerCount(); ++l) {
            walkLayer(*image->layer(l));
            drawOrResample(*image->layer(l));
        }
        if (const zek::CImageLayer* first = image->firstLayer()) {
            gSink = uint32_t(first->frameWidth() + first->frameHeight());
        }
    }
}

std::vector<uint8_t> written(zek::CDataSet& set)
{
    zek::CDataBuffer data;
    zek::CErrorList* error = set.saveToData(data);
    check(!error);
    return std::vector<uint8_t>(data.data(), data.data() + data.size());
}

// Written, read back and written again: the same bytes, and a clean read.
template <class Set>
void roundTrip(Set& set)
{
    const std::vector<uint8_t> first = written(set);
    zek::CMemoryReaderStatic reader(first.data(), int32_t(first.size()));
    Set back;
    check(back.read(reader) == nullptr);
    walkSet(back);
    check(written(back) == first);
}

template <class Set>
void fuzzSet(const std::vector<uint8_t>& bytes, bool lending, uint32_t blockOffset)
{
    // The block header: id, raw size, packed size.
    if (bytes.size() >= blockOffset + 12) {
        const uint32_t raw = u32At(bytes.data() + blockOffset + 4);
        const uint32_t packed = u32At(bytes.data() + blockOffset + 8);
        if (raw > kMaxSize || packed > kMaxSize)
            return;
    }
    Set set;
    if (lending) {
        zek::CMemoryReaderStatic reader(bytes.data(), int32_t(bytes.size()));
        release(set.read(reader));
    } else {
        zek::CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
        release(set.read(reader));
    }
    walkSet(set);
    roundTrip(set);
}

void fuzzLayer(const std::vector<uint8_t>& bytes, bool lending)
{
    zek::CImageLayer layer;
    zek::CErrorList* error = nullptr;
    if (lending) {
        zek::CMemoryReaderStatic reader(bytes.data(), int32_t(bytes.size()));
        error = layer.read(reader);
    } else {
        zek::CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
        error = layer.read(reader);
    }
    if (error) {
        release(error);
        return;
    }
    walkLayer(layer);
    drawOrResample(layer);
    zek::CWriteSeqBuffer out;
    check(layer.write(out) == nullptr);
    zek::CDataBuffer again;
    out.getData(again);
    zek::CMemoryReader reader(again.data(), int32_t(again.size()));
    zek::CImageLayer back;
    check(back.read(reader) == nullptr);
    check(back.pixelDataSize() == layer.pixelDataSize());
    check(layer.pixelDataSize() == 0 ||
          std::memcmp(back.pixelData(), layer.pixelData(), layer.pixelDataSize()) == 0);
}

// An image-set file around content: version 1 and the content packed under block id 0.
std::vector<uint8_t> packedSet(const uint8_t* content, size_t size)
{
    zek::CDataBuffer raw;
    raw.setSize(uint32_t(size));
    if (size > 0)
        std::memcpy(raw.data(), content, size);
    zek::CWriteSeqBuffer out;
    const uint8_t version[4] = {1, 0, 0, 0};
    check(out.write(version, 4) == nullptr);
    check(out.writeCompressedDataRuxpack(raw, 0) == nullptr);
    zek::CDataBuffer file;
    out.getData(file);
    return std::vector<uint8_t>(file.data(), file.data() + file.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The graphics library's start-up slot (UI/Resources/CGraphicsStaticInit.h).
    zek::setStaticSlot(zek::CStaticSlot::resamplingRecordList, zek::CResamplingRecordList::constructGlobal,
                       zek::CResamplingRecordList::releaseGlobal);
    zek::staticInitialiseWithoutApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kMaxSize)
        return 0;
    const uint8_t mode = data[0];
    const bool lending = mode & 4;
    const std::vector<uint8_t> rest(data + 1, data + size);
    switch (mode & 3) {
    case 0:
        fuzzSet<zek::CImageSet>(rest, lending, 4);
        break;
    case 1:
        fuzzSet<zek::CFont>(rest, lending, 8);
        break;
    case 2:
        fuzzSet<zek::CImageSet>(packedSet(rest.data(), rest.size()), lending, 4);
        break;
    default:
        fuzzLayer(rest, lending);
        break;
    }
    return 0;
}
