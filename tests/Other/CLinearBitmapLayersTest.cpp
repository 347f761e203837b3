// Image layers drawn into the linear bitmap: the eighteen pixel operations, one pixel
// each with bytes worked out by hand; the draw record; clipping into runs and rows; and
// whole layers of every format against the tests' own decoder and per-pixel formulas.

#include "Other/CLinearBitmap.h"

#include "Core/CMemoryReader.h"
#include "Other/CColor.h"
#include "Other/CImageLayer.h"

#include "ImageTestSupport.h"
#include "support/RunDecoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace zek;
using namespace zek::test;

namespace {

using Draw = CLinearBitmap::CLayerDraw;

// A run-length layer read from its stored form: the head of height rows, then the rows'
// runs as given (rowOffsets relative to the data's start, 0 for a transparent row).
std::unique_ptr<CImageLayer> readRunLayer(int width, int height, int bytesPerPixel, int offsetX, int offsetY,
                                          const std::vector<uint32_t>& rowOffsets, const Bytes& runs)
{
    // Row offsets count these head bytes, so the first run byte sits at 2 + 4 * height: 6 for one
    // row, 14 for three. Callers work their offsets out that way.
    Bytes data;
    putLE(data, uint32_t(height), 2);
    for (uint32_t offset : rowOffsets)
        putLE(data, offset, 4);
    data = concat(data, runs);
    LayerFields fields;
    fields.width = width;
    fields.height = height;
    fields.offsetX = offsetX;
    fields.offsetY = offsetY;
    fields.bytesPerPixel = bytesPerPixel;
    fields.isRunLength = 1;
    // This buffer is gone when the function returns, yet callers go on to draw the layer. The
    // layer must therefore hold its own run data after reading through this reader, unlike the
    // borrowing layer that ClipsAwayFromTheLayerReadNoRunData sets up on purpose.
    const Bytes stored = storedLayer(fields, data);
    auto layer = std::make_unique<CImageLayer>();
    CMemoryReader reader(stored.data(), int32_t(stored.size()));
    // An EXPECT, since a fatal ASSERT cannot be used in a function that returns a value. A failed
    // read is reported but the layer is still handed back.
    EXPECT_EQ(takeMessage(layer->read(reader)), "");
    return layer;
}

// One row of one pixel's runs.
std::unique_ptr<CImageLayer> onePixelLayer(int bytesPerPixel, const Bytes& run)
{
    // Offset 6 is the two bytes of the height plus one four-byte row offset. In the run bytes used
    // here the count is multiplied by 8 and the kind added: 0x09 is one blended pixel, 0x0A one
    // copied, 0x0B one filled, and 0x23 a fill of four.
    return readRunLayer(1, 1, bytesPerPixel, 0, 0, {6}, run);
}

std::unique_ptr<CLinearBitmap> bitmapOf(uint32_t width, uint32_t height, uint8_t fill)
{
    auto bitmap = std::make_unique<CLinearBitmap>();
    EXPECT_EQ(takeMessage(bitmap->setSize(width, height, false)), "");
    // Fills all four bytes of a pixel alike and relies on the rows lying one after another without
    // padding. Widening to size_t first keeps the product from wrapping in 32 bits.
    std::memset(bitmap->pixels(), fill, size_t(width) * height * 4);
    return bitmap;
}

Bytes rowOf(const CLinearBitmap& bitmap, int y)
{
    // Takes the fourth byte of the pixels along with the colours, so comparisons also catch a
    // drawer that wrongly touches or skips it.
    return Bytes(bitmap.pixelAt(0, y), bitmap.pixelAt(0, y) + bitmap.width() * 4);
}

// Shade 255 = (200, 100, 0), shade 7 = (40, 80, 120), the others black.
void fillTestShades(CColor& color)
{
    // The table is 256 entries of four bytes, indexed by shade * 4. All entries are written, so no
    // test depends on what the table held before.
    uint8_t* shades = color.beginRamp();
    for (int i = 0; i < 256; ++i) {
        shades[4 * i] = shades[4 * i + 1] = shades[4 * i + 2] = 0;
        shades[4 * i + 3] = 255;
    }
    const uint8_t full[3] = {200, 100, 0}, seventh[3] = {40, 80, 120};
    // Three bytes are copied, which leaves the entry's fourth byte at the 255 set in the loop.
    // Opaque copies of a shade are expected to store that 255.
    std::memcpy(shades + 4 * 255, full, 3);
    std::memcpy(shades + 4 * 7, seventh, 3);
}

} // namespace

// Runs each operation through the same path as real drawing: a stored layer is read,
// prepareLayerDraw picks format and alpha, and drawImageLayer blends. The format, the run's kind
// and whether the draw is partial together select the operation.
TEST(LayerDraw, EveryPixelOperation)
{
    // One pixel (100, 50, 201, 10) drawn over by a one-pixel run. Partial draws have
    // alpha 8192 (opacity 0.25), opaque ones 32768. Shade 255 is (200, 100, 0), shade 7
    // (40, 80, 120); format-4 pixels are (30, 60, 90) with their own fourth byte.
    //   three-byte, k 15, w 8192: floor((s - d) / 4); k 8, w 128: floor((s - d) / 2);
    //   k 23, w 128 * 8192: floor((s - d) / 8)
    //   four-byte, w 4096: floor((s - d + 4) / 8); w 8192: floor((s - d + 2) / 4);
    //   w 16384: floor((s - d + 1) / 2)
    struct Case { const char* name; int format; Bytes run; bool opaque; Bytes expected; };
    // First case traced: w is 128 * 8192 = 2^20, and shifting by 23 divides by 8. Red gains
    // floor(100 / 8) = 12, green floor(50 / 8) = 6, blue floor(-201 / 8) = -26, giving 112, 56,
    // 175. Format 2 shows the rounding: for green 50 towards 80 at a quarter, the copy's four-byte
    // blend rounds 7.5 up to 58 while the fill's three-byte blend floors it to 57.
    const Case cases[] = {
        {"1 blend partial: three-byte k 23, w = c A", 1, {0x09, 128}, false, {112, 56, 175, 10}},
        {"1 blend opaque: three-byte k 8, w = c", 1, {0x09, 128}, true, {150, 75, 100, 10}},
        {"1 copy partial: three-byte k 15, w = A", 1, {0x0A}, false, {125, 62, 150, 10}},
        {"1 copy opaque: shade 255 stored", 1, {0x0A}, true, {200, 100, 0, 255}},
        {"1 fill partial: as copy", 1, {0x0B}, false, {125, 62, 150, 10}},
        {"1 fill opaque: as copy", 1, {0x0B}, true, {200, 100, 0, 255}},
        {"2 blend partial: four-byte, w = c (A >> 8)", 2, {0x09, 7, 128}, false, {93, 54, 191, 41}},
        {"2 blend opaque: three-byte k 8, w = c", 2, {0x09, 7, 128}, true, {70, 65, 160, 10}},
        {"2 copy partial: four-byte, w = A", 2, {0x0A, 7}, false, {85, 58, 181, 71}},
        {"2 copy opaque: the shade stored", 2, {0x0A, 7}, true, {40, 80, 120, 255}},
        {"2 fill partial: three-byte k 15, w = A", 2, {0x0B, 7}, false, {85, 57, 180, 10}},
        {"2 fill opaque: the shade stored", 2, {0x0B, 7}, true, {40, 80, 120, 255}},
        {"4 blend partial: four-byte, w = a (A >> 8)", 4, {0x09, 30, 60, 90, 128}, false, {91, 51, 187, 25}},
        {"4 blend opaque: four-byte, w = a 128", 4, {0x09, 30, 60, 90, 128}, true, {65, 55, 146, 69}},
        {"4 copy partial: four-byte, w = A", 4, {0x0A, 30, 60, 90, 255}, false, {83, 53, 173, 71}},
        {"4 copy opaque: the four bytes copied", 4, {0x0A, 30, 60, 90, 255}, true, {30, 60, 90, 255}},
        {"4 fill partial: four-byte of the value, w = A", 4, {0x0B, 30, 60, 90, 200}, false, {83, 53, 173, 58}},
        {"4 fill opaque: the value's colour with 255", 4, {0x0B, 30, 60, 90, 200}, true, {30, 60, 90, 255}},
    };
    CColor color;
    fillTestShades(color);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = onePixelLayer(c.format, c.run);
        Draw draw;
        // With opacity alone set, the colour's own opacity stays out of the product, so 0.25 gives
        // exactly 8192.
        CLinearBitmap::prepareLayerDraw(draw, *layer, color, true, c.opaque ? 1.0 : 0.25);
        ASSERT_EQ(draw.alpha, c.opaque ? 32768 : 8192);
        auto bitmap = bitmapOf(1, 1, 0);
        // The fourth byte 10 tells the operations apart: three-byte blends leave it, four-byte
        // blends move it towards the source's fourth byte, and opaque copies and fills replace it
        // with 255.
        const uint8_t before[4] = {100, 50, 201, 10};
        std::memcpy(bitmap->pixels(), before, 4);
        bitmap->drawImageLayer(draw, 0, 0, {0, 0, 1, 1});
        EXPECT_EQ(rowOf(*bitmap, 0), c.expected);
    }
}

TEST(LayerDraw, PrepareSetsAlphaOrDisables)
{
    // 0.005 * 32768 = 163.84 -> 164; 0.0045 is below 0.005 however it is reached.
    struct Case { const char* name; double colourOpacity; bool opacityAlone; double opacity; int alpha; bool partial; };
    // Alpha is the opacity times 32768, rounded to nearest: 0.009 gives 294.9, so 295. Dividing
    // 32640 and 32639 by 32768 is exact in binary, so these two cases sit precisely on either side
    // of the opaque limit. A value that is not a number makes an ordinary less-than comparison
    // false, so it has to be disabled explicitly or by a negated comparison.
    const Case cases[] = {
        {"0.004 disables", 1.0, false, 0.004, 0, false},
        {"0.005 gives 164", 1.0, false, 0.005, 164, true},
        {"the colour's opacity multiplies in", 0.5, false, 1.0, 16384, true},
        {"0.5 * 0.009 is below 0.005", 0.5, false, 0.009, 0, false},
        {"opacity alone ignores the colour's 0.5", 0.5, true, 1.0, 32768, false},
        {"opacity alone, 0.009", 0.5, true, 0.009, 295, true},
        {"32640 is opaque", 1.0, true, 32640 / 32768.0, 32640, false},
        {"32639 is partial", 1.0, true, 32639 / 32768.0, 32639, true},
        {"not a number disables", 1.0, true, std::nan(""), 0, false},
    };
    CColor color;
    fillTestShades(color);
    auto layer = onePixelLayer(1, {0x0B});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        color.setOpacity(c.colourOpacity);
        Draw draw;
        // A marker that prepareLayerDraw would overwrite with the layer's width of 1 if it went on
        // filling a record it has disabled.
        draw.width = 77;
        CLinearBitmap::prepareLayerDraw(draw, *layer, color, c.opacityAlone, c.opacity);
        EXPECT_EQ(draw.alpha, c.alpha);
        if (c.alpha == 0) {
            EXPECT_EQ(draw.width, 77u) << "a disabled record is left as it was";
            continue;
        }
        EXPECT_EQ(draw.partial, c.partial ? 1 : 0);
        EXPECT_EQ(draw.width, 1u);
        EXPECT_EQ(draw.format, 1);
        // The record points at the colour's table and at the layer instead of copying them, so
        // both must outlive it and stay unchanged until drawing is done.
        EXPECT_EQ(draw.shades, color.shades());
        EXPECT_EQ(draw.layer, layer.get());
    }
}

TEST(LayerDraw, LayersThatCannotDrawGiveDisabledRecords)
{
    CColor color;
    fillTestShades(color);
    struct Case { const char* name; std::unique_ptr<CImageLayer> layer; };
    // The unique_ptr member makes these cases move-only, so the loop below has to take them by
    // reference. Full opacity is used, which leaves the layer itself as the reason for a disabled
    // record.
    Case cases[] = {
        {"width 0", readRunLayer(0, 2, 1, 0, 0, {0, 0}, {})},
        {"height 0", readRunLayer(3, 0, 1, 0, 0, {}, {})},
        {"a raw layer", std::unique_ptr<CImageLayer>(rawLayer(0, 2, 2, 1, Bytes(4, 255)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draw draw;
        // Starts non-zero so that the 0 expected below must have been written by prepareLayerDraw.
        draw.alpha = 5;
        CLinearBitmap::prepareLayerDraw(draw, *c.layer, color, false, 1.0);
        EXPECT_EQ(draw.alpha, 0);
        auto bitmap = bitmapOf(4, 4, 9);
        bitmap->drawImageLayer(draw, 0, 0, {0, 0, 4, 4});
        EXPECT_EQ(rowOf(*bitmap, 0), Bytes(16, 9));
    }
}

TEST(LayerDraw, ColourWithoutShadesDrawsWhite)
{
    CColor plain;  // never set: no shade table
    auto layer = onePixelLayer(2, {0x0B, 7});
    Draw draw;
    // With a table set, the run's byte 7 would select shade 7. Here the missing table has to be
    // replaced by white, and the opaque fill stores it over a zero bitmap, fourth byte included.
    CLinearBitmap::prepareLayerDraw(draw, *layer, plain, false, 1.0);
    auto bitmap = bitmapOf(1, 1, 0);
    bitmap->drawImageLayer(draw, 0, 0, {0, 0, 1, 1});
    EXPECT_EQ(rowOf(*bitmap, 0), (Bytes{255, 255, 255, 255}));
}

TEST(LayerDraw, ClipsAwayFromTheLayerReadNoRunData)
{
    // The layer borrows its runs from a buffer that is freed before drawing: any read of
    // run data is a use after free (AddressSanitizer reports it).
    LayerFields fields;
    fields.width = 4;
    fields.height = 2;
    fields.offsetX = 2;
    fields.offsetY = 1;
    fields.bytesPerPixel = 1;
    fields.isRunLength = 1;
    // Height 2, then row offsets 10 and 11 (2 + 2 * 4 = 10), then one byte per row: a fill run of
    // four pixels. Format 1 fills carry no value after the run byte.
    auto stored = std::make_unique<Bytes>(storedLayer(fields, {2, 0, 10, 0, 0, 0, 11, 0, 0, 0, 0x23, 0x23}));
    CImageLayer layer;
    CMemoryReaderStatic reader(stored->data(), int32_t(stored->size()));
    ASSERT_EQ(takeMessage(layer.read(reader)), "");
    // If the layer had copied its data, freeing the buffer would prove nothing, so the test stops
    // here.
    ASSERT_TRUE(layer.borrowsData());
    CColor color;
    fillTestShades(color);
    Draw draw;
    CLinearBitmap::prepareLayerDraw(draw, layer, color, false, 1.0);
    // Freed after the record is prepared and before the first draw; from here on the layer's data
    // pointer dangles.
    stored.reset();

    // Drawn at (10, 10) the layer covers columns 12..15 and rows 11..12.
    struct Case { const char* name; CLinearBitmap::CRect clip; };
    // The clips end or begin exactly at the layer's edges: columns 0 to 11 against 12, column 16
    // after 15, row 13 after 12, rows 0 to 10 against 11. A bound wrong by one would reach the
    // freed runs.
    const Case cases[] = {
        {"clip left of the layer", {0, 0, 12, 20}},
        {"clip right of it", {16, 0, 4, 20}},
        {"layer above the clip", {0, 13, 20, 7}},
        {"layer below the clip", {0, 0, 20, 11}},
        {"empty clip over the layer", {12, 11, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bitmap = bitmapOf(20, 20, 9);
        bitmap->drawImageLayer(draw, 10, 10, c.clip);
        for (int y = 0; y < 20; ++y)
            ASSERT_EQ(rowOf(*bitmap, y), Bytes(80, 9)) << "row " << y;
    }
}

TEST(LayerDraw, ClipsStartingInsideRuns)
{
    // Format 4, one row of 8: a fill run of 4 pixels (10, 20, 30), then a blend run of
    // pixels (40 + i, 50 + i, 60 + i, 255). Opaque over zero the blend pixels give
    // floor((s * 32640 + 16384) / 32768): s itself for these bytes, 254 for 255.
    const Bytes runs = {0x23, 10, 20, 30, 255,
                        0x21, 40, 50, 60, 255, 41, 51, 61, 255, 42, 52, 62, 255, 43, 53, 63, 255};
    auto layer = readRunLayer(8, 1, 4, 0, 0, {6}, runs);
    CColor color;
    fillTestShades(color);
    Draw draw;
    CLinearBitmap::prepareLayerDraw(draw, *layer, color, false, 1.0);
    const Bytes fill = {10, 20, 30, 255};
    // The weight is the pixel's fourth byte times 128, 255 * 128 = 32640, just short of full.
    // Hence 255 becomes floor(254.5) = 254, while 63 gives floor(63.25) = 63.
    const Bytes blend[4] = {{40, 50, 60, 254}, {41, 51, 61, 254}, {42, 52, 62, 254}, {43, 53, 63, 254}};
    const Bytes none(4, 0);

    struct Case { const char* name; int drawX; CLinearBitmap::CRect clip; std::vector<Bytes> row; };
    // Cutting into a fill run shortens its count and keeps the value; cutting into a blend run
    // must also step over four bytes per skipped pixel. With the clip at column 5, one blend pixel
    // is skipped and drawing starts at (41, 51, 61). With the layer at -3, its column 3, the last
    // fill pixel, lands on column 0 and the layer ends before column 5.
    const Case cases[] = {
        {"whole row", 0, {0, 0, 8, 1}, {fill, fill, fill, fill, blend[0], blend[1], blend[2], blend[3]}},
        {"clip inside the fill run", 0, {2, 0, 6, 1}, {none, none, fill, fill, blend[0], blend[1], blend[2], blend[3]}},
        {"clip inside the blend run", 0, {5, 0, 3, 1}, {none, none, none, none, none, blend[1], blend[2], blend[3]}},
        {"clip ending inside the fill run", 0, {1, 0, 2, 1}, {none, fill, fill, none, none, none, none, none}},
        {"clip inside the blend run, ending in it", 0, {5, 0, 2, 1}, {none, none, none, none, none, blend[1], blend[2], none}},
        {"layer left of the bitmap, cut at its edge", -3, {0, 0, 8, 1},
         {fill, blend[0], blend[1], blend[2], blend[3], none, none, none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bitmap = bitmapOf(8, 1, 0);
        bitmap->drawImageLayer(draw, c.drawX, 0, c.clip);
        Bytes expected;
        for (const Bytes& pixel : c.row)
            expected = concat(expected, pixel);
        EXPECT_EQ(rowOf(*bitmap, 0), expected);
    }
}

TEST(LayerDraw, TransparentRowsAreLeftAlone)
{
    // Three rows of one fill pixel each, the middle one with row offset 0; drawn with
    // its image origin at (1, 1) and a layer offset of (-1, -1).
    auto layer = readRunLayer(1, 3, 2, -1, -1, {14, 0, 16}, {0x0B, 7, 0x0B, 255});
    CColor color;
    fillTestShades(color);
    Draw draw;
    CLinearBitmap::prepareLayerDraw(draw, *layer, color, false, 1.0);
    auto bitmap = bitmapOf(2, 3, 9);
    // The layer lands at (1 - 1, 1 - 1) = (0, 0), so column 1 lies outside it and must keep its
    // 9s, as must the whole middle row.
    bitmap->drawImageLayer(draw, 1, 1, {0, 0, 2, 3});
    EXPECT_EQ(rowOf(*bitmap, 0), concat({40, 80, 120, 255}, Bytes(4, 9)));
    EXPECT_EQ(rowOf(*bitmap, 1), Bytes(8, 9));
    EXPECT_EQ(rowOf(*bitmap, 2), concat({200, 100, 0, 255}, Bytes(4, 9)));
}

namespace {

// The blends as the bitmap defines them, written out again.
void fourByte(uint8_t* d, const uint8_t* s, int64_t w)
{
    // Adding 16384, half of 32768, before the shift rounds to nearest. From 10 towards 255 with w
    // 8192: (245 * 8192 + 16384) >> 15 = 61, giving 71.
    for (int b = 0; b < 4; ++b)
        d[b] = uint8_t(std::clamp<int64_t>(d[b] + (((int64_t(s[b]) - d[b]) * w + 16384) >> 15), 0, 255));
}

void threeByte(uint8_t* d, const uint8_t* s, int64_t w, int k)
{
    // No rounding term: the shift floors, also for negative differences, so darkening goes one
    // further than truncation would. The weights passed in stay below 2^k, so the result lies
    // between d and s and needs no clamp.
    for (int b = 0; b < 3; ++b)
        d[b] = uint8_t(d[b] + (((int64_t(s[b]) - d[b]) * w) >> k));
}

// One pixel of a run of the given kind, from the decoded pixel px, as the operation
// table says.
void referencePixel(uint8_t* d, int format, int kind, const uint8_t* px, bool opaque, int64_t alpha,
                    const uint8_t* shades)
{
    if (kind == 0)
        return;
    const uint8_t* full = shades + 255 * 4;
    // Format 1 always paints shade 255; its single byte serves as the weight of blend runs and is
    // ignored by copies and fills. The casts to void give both arms of the conditional the same
    // type.
    if (format == 1) {
        if (kind == 1)
            opaque ? threeByte(d, full, px[0], 8) : threeByte(d, full, px[0] * alpha, 23);
        else
            opaque ? (void)std::memcpy(d, full, 4) : threeByte(d, full, alpha, 15);
        return;
    }
    // The first byte picks the shade and the second weighs it in blend runs. Copy and fill stay
    // separate because their partial blends differ in rounding and in the fourth byte, although
    // their opaque forms agree.
    if (format == 2) {
        const uint8_t* shade = shades + px[0] * 4;
        if (kind == 1)
            opaque ? threeByte(d, shade, px[1], 8) : fourByte(d, shade, px[1] * (alpha >> 8));
        else if (kind == 2)
            opaque ? (void)std::memcpy(d, shade, 4) : fourByte(d, shade, alpha);
        else
            opaque ? (void)std::memcpy(d, shade, 4) : threeByte(d, shade, alpha, 15);
        return;
    }
    if (kind == 1) {
        // Opaque draws use a flat 128 rather than alpha >> 8, since an opaque alpha can be as low
        // as 32640, which would shift down to 127.
        fourByte(d, px, px[3] * (opaque ? 128 : alpha >> 8));
    } else if (!opaque) {
        fourByte(d, px, alpha);
    } else {
        // Shared by copies and fills. A fill stores 255 whatever its value's fourth byte, but the
        // bitmap copies all four bytes of a copy run, so the two agree on copy runs as long as
        // those pixels have 255 there.
        std::memcpy(d, px, 3);
        d[3] = 255;
    }
}

} // namespace

TEST(LayerDraw, WholeLayersMatchTheirDecodedPixels)
{
    // Mixed layers of every format with runs short and long (a 40-pixel transparent
    // stretch and a 50-pixel opaque one in every row), drawn at assorted places through
    // assorted clips, partial and opaque, over a patterned bitmap; every byte against the
    // decoded pixels blended one by one.
    std::mt19937 random(39);
    CColor color;
    color.setFromRgb(70, 140, 210, 0.5, 1.0, 0.0);
    for (int format : {1, 2, 4}) {
        const int width = 120, height = 9;
        Bytes pixels = patternPixels(width, height, format, uint32_t(format));
        for (int y = 0; y < height; ++y) {
            // The last byte of a pixel decides its transparency in each format: the sole byte in
            // format 1, the second in format 2, the fourth in format 4. Zero there makes the
            // transparent stretch, 255 below the opaque one.
            for (int x = 10; x < 50; ++x)
                pixels[(size_t(y) * width + x) * format + format - 1] = 0;
            for (int x = 60; x < 110; ++x) {
                uint8_t* p = &pixels[(size_t(y) * width + x) * format];
                std::memset(p, 33, size_t(format));
                p[format - 1] = 255;
            }
        }
        auto layer = originRunLayer(width, height, format, pixels);
        // The decoded runs are needed as well as the pixels, because the run's kind selects the
        // blend: equal pixel values can give different bytes in a copy and in a fill.
        const DecodedLayer decoded =
            decodeRuns(layer->pixelData(), layer->pixelDataSize(), width, height, format);
        ASSERT_EQ(decoded.problem, "");
        for (double opacity : {1.0, 0.6, 0.01}) {
            Draw draw;
            CLinearBitmap::prepareLayerDraw(draw, *layer, color, false, opacity);
            for (int attempt = 0; attempt < 12; ++attempt) {
                SCOPED_TRACE(testing::Message() << "format " << format << " opacity " << opacity << " attempt "
                                                << attempt);
                const int bw = 100, bh = 12;
                // The layer is 120 wide on a bitmap of 100, and the origin ranges over -30 to 29
                // and -4 to 5, so layers are cut at the bitmap's sides as well as by the clip. The
                // fixed seed repeats the same places on each run.
                const int drawX = int(random() % 60) - 30, drawY = int(random() % 10) - 4;
                const int clipX = int(random() % 50), clipY = int(random() % 6);
                // The extra 1 allows a clip to reach the bitmap's edge exactly, and a remainder of
                // 0 gives an empty clip. Clips never extend past the bitmap, which the reference
                // loop relies on: it tests against the clip alone before calling pixelAt.
                const CLinearBitmap::CRect clip{clipX, clipY, int(random() % (bw - clipX + 1)),
                                                int(random() % (bh - clipY + 1))};
                auto bitmap = bitmapOf(bw, bh, 0);
                for (int i = 0; i < bw * bh * 4; ++i)
                    bitmap->pixels()[i] = uint8_t(i * 7 + 3);
                auto expected = bitmapOf(bw, bh, 0);
                // Blends depend on what lies beneath, so both bitmaps must start from the same
                // bytes.
                std::memcpy(expected->pixels(), bitmap->pixels(), size_t(bw) * bh * 4);
                for (int y = 0; y < height; ++y) {
                    int x = 0;
                    for (const DecodedRun& run : decoded.rows[size_t(y)]) {
                        // x runs on across the row's runs and advances in the loop header, so
                        // pixels skipped by the clip still count and later runs keep their
                        // columns.
                        for (int i = 0; i < run.count; ++i, ++x) {
                            const int bx = drawX + x, by = drawY + y;
                            if (bx < clip.x || bx >= clip.x + clip.width || by < clip.y || by >= clip.y + clip.height)
                                continue;
                            // Alpha and the partial flag come from the prepared record, so this
                            // test covers the blending and clipping; how alpha is derived is left
                            // to PrepareSetsAlphaOrDisables.
                            referencePixel(expected->pixelAt(bx, by), format, run.kind,
                                           &decoded.pixels[(size_t(y) * width + x) * format], !draw.partial,
                                           draw.alpha, color.shades());
                        }
                    }
                }
                bitmap->drawImageLayer(draw, drawX, drawY, clip);
                // Full rows are compared, including pixels outside the clip, so a stray write
                // there fails too.
                for (int y = 0; y < bh; ++y)
                    ASSERT_EQ(rowOf(*bitmap, y), rowOf(*expected, y)) << "row " << y;
            }
        }
    }
}
