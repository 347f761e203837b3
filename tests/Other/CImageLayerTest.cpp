// Image layers: the run-length coder against bytes worked out by hand and against the
// tests' own decoder, the sample value, the stored form laid out by hand, borrowing and
// copying streams, and the refusal of damaged layers.

#include "Other/CImageLayer.h"

#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

#include "ImageTestSupport.h"
#include "support/RunDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace zek;
using namespace zek::test;

namespace {

Bytes repeat(const Bytes& pixel, int count)
{
    Bytes out;
    for (int i = 0; i < count; ++i)
        out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

// Codes source pixels into a layer of the given size and format.
std::unique_ptr<CImageLayer> coded(int width, int height, int bytesPerPixel, int sourceBits, const Bytes& source)
{
    auto layer = std::make_unique<CImageLayer>();
    // The layer starts with blank pixels of the right format; encodeRuns then replaces them with
    // the run form of the source.
    layer->setup(0, width, height, 0, 0, 0, 0, 0, bytesPerPixel, 0, nullptr, bytesPerPixel * 8, 2.0, 0.0);
    EXPECT_TRUE(layer->encodeRuns(source.data(), sourceBits));
    return layer;
}

// The run form of one source pixel: transparent all zero, opaque alpha 255, 4-byte
// pixels in R, G, B order.
Bytes expectedPixel(const uint8_t* source, int bytesPerPixel)
{
    // In each format the alpha is the last byte of the pixel, and in a 1-byte pixel it is the only
    // one.
    const uint8_t alpha = source[bytesPerPixel - 1];
    // Alpha 0 to 3 counts as transparent, and the colour is dropped too: {7, 2} becomes {0, 0}.
    if (alpha < 4)
        return Bytes(size_t(bytesPerPixel), 0);
    // Alpha 254 and 255 both count as opaque, so 254 does not come back as it was.
    const uint8_t shownAlpha = alpha >= 254 ? 255 : alpha;
    if (bytesPerPixel == 1)
        return {shownAlpha};
    if (bytesPerPixel == 2)
        return {source[0], shownAlpha};
    // The source has blue first and the runs have red first, so the two outer colour bytes change
    // places.
    return {source[2], source[1], source[0], shownAlpha};
}

} // namespace

// ---- run-length coding --------------------------------------------------------------

TEST(ImageLayerRuns, CodedBytes)
{
    // The coded form is a 16-bit row count, a 32-bit offset per row and then the runs. Offset 0
    // marks a row that is wholly transparent and has no runs. With one row the head takes 2 + 4 =
    // 6 bytes, so the first run starts at 6; with three rows it starts at 14.
    struct Case { const char* name; int width, height, bytesPerPixel, sourceBits; Bytes source; Bytes expected; };
    // The low two bits of a run header give the kind: 0 skip, 1 blend, 2 copy, 3 fill. The count
    // is in the bits from 3 up, so 0x13 is a fill of 2. Bit 2 adds a second byte and widens the
    // count from 5 to 13 bits: 07 01 is 0x0107, and shifted by 3 that is 32. The longest run is
    // therefore 8191, and 10,000 pixels need two.
    const Case cases[] = {
        {"all transparent: head alone, offsets 0", 3, 2, 1, 8, {0, 0, 0, 1, 2, 3},
         {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"31 pixels: one-byte header", 31, 1, 1, 8, Bytes(31, 255),
         {1, 0, 6, 0, 0, 0, 0xFB}},
        {"32 pixels: two-byte header with bit 2", 32, 1, 1, 8, Bytes(32, 255),
         {1, 0, 6, 0, 0, 0, 0x07, 0x01}},
        {"10,000 pixels: fill 8191 then fill 1809", 10000, 1, 2, 16, repeat({9, 255}, 10000),
         {1, 0, 6, 0, 0, 0, 0xFF, 0xFF, 9, 0x8F, 0x38, 9}},
        {"trailing transparent pixels: a skip run", 4, 1, 2, 16, {5, 255, 5, 255, 0, 0, 7, 2},
         {1, 0, 6, 0, 0, 0, 0x13, 5, 0x10}},
        {"1-byte opaque: fill without payload", 3, 1, 1, 8, {254, 255, 255},
         {1, 0, 6, 0, 0, 0, 0x1B}},
        {"one pixel: fill of 1, B G R A swapped", 1, 1, 4, 32, {10, 20, 30, 255},
         {1, 0, 6, 0, 0, 0, 0x0B, 30, 20, 10, 255}},
        {"translucent 4-byte pixel: blend, swapped", 1, 1, 4, 32, {10, 20, 30, 100},
         {1, 0, 6, 0, 0, 0, 0x09, 30, 20, 10, 100}},
        {"24-bit source: opaque", 2, 1, 4, 24, {1, 2, 3, 1, 2, 3},
         {1, 0, 6, 0, 0, 0, 0x13, 3, 2, 1, 255}},
        {"blend then copy", 3, 1, 2, 16, {1, 128, 2, 255, 3, 255},
         {1, 0, 6, 0, 0, 0, 0x09, 1, 128, 0x12, 2, 3}},
        {"transparent row between rows", 2, 3, 1, 8, {255, 255, 0, 0, 100, 0},
         {3, 0, 14, 0, 0, 0, 0, 0, 0, 0, 15, 0, 0, 0, 0x13, 0x09, 100, 0x08}},
        {"height 0: the count alone", 5, 0, 2, 16, {},
         {0, 0}},
        {"width 0: every offset 0", 0, 3, 2, 16, {},
         {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = coded(c.width, c.height, c.bytesPerPixel, c.sourceBits, c.source);
        EXPECT_TRUE(layer->isRunLength());
        // Coding builds new data that belongs to the layer; nothing points into the source, which
        // may go away afterwards.
        EXPECT_FALSE(layer->borrowsData());
        EXPECT_EQ(layerData(*layer), c.expected);
        // Running the tests' decoder over the same bytes ties it to the hand-made cases, so it can
        // serve as the reference in the next test.
        const DecodedLayer decoded = decodeRuns(layer->pixelData(), layer->pixelDataSize(), c.width, c.height,
                                                c.bytesPerPixel);
        EXPECT_EQ(decoded.problem, "");
    }
}

TEST(ImageLayerRuns, DecodeGivesTheSourceInEveryFormat)
{
    // Mixed pixels of every alpha class over several rows, some longer than 31 pixels;
    // the decoder written here must get back every pixel in its run form.
    for (int bytesPerPixel : {1, 2, 4}) {
        SCOPED_TRACE(bytesPerPixel);
        const int width = 45;
        const int height = 7;
        // The last argument differs per format, so the three rounds do not depend on one and the
        // same pattern.
        const Bytes source = patternPixels(width, height, bytesPerPixel, uint32_t(bytesPerPixel));
        auto layer = coded(width, height, bytesPerPixel, bytesPerPixel * 8, source);
        const DecodedLayer decoded = decodeRuns(layer->pixelData(), layer->pixelDataSize(), width, height,
                                                bytesPerPixel);
        ASSERT_EQ(decoded.problem, "");
        for (int i = 0; i < width * height; ++i) {
            // The comparison is with the run form and not the source itself, because
            // near-transparent and near-opaque alphas are changed by the coding.
            const Bytes want = expectedPixel(source.data() + i * bytesPerPixel, bytesPerPixel);
            const Bytes got(decoded.pixels.begin() + i * bytesPerPixel, decoded.pixels.begin() + (i + 1) * bytesPerPixel);
            ASSERT_EQ(got, want) << "pixel " << i;
        }
        // A run ends only where the class of the pixels changes (rows here are shorter
        // than the longest run): neighbouring runs never share one.
        const auto classOf = [](const DecodedRun& run) { return run.kind >= 2 ? 2 : run.kind; };
        for (const auto& row : decoded.rows)
            for (size_t r = 1; r < row.size(); ++r)
                EXPECT_NE(classOf(row[r]), classOf(row[r - 1]));
    }
}

TEST(ImageLayerRuns, UnsupportedFormatsChangeNothing)
{
    struct Case { const char* name; int bytesPerPixel, sourceBits; };
    const Case cases[] = {
        {"4-byte layer from 16-bit pixels", 4, 16},
        {"12-bit source",                   2, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImageLayer layer;
        layer.setup(0, 2, 1, 0, 0, 0, 0, 0, c.bytesPerPixel, 0, nullptr, c.bytesPerPixel * 8, 2.0, 0.0);
        const Bytes before = streamedBytes(layer);
        // 16 bytes cover two pixels even at 4 bytes each, so the source is large enough whichever
        // format is tried.
        const Bytes source(16, 255);
        EXPECT_FALSE(layer.encodeRuns(source.data(), c.sourceBits));
        // After a refusal the layer still has its raw blank pixels and its header, and can be used
        // as before.
        EXPECT_EQ(streamedBytes(layer), before);
    }
}

// ---- set-up and sample value --------------------------------------------------------

TEST(ImageLayer, SampleValue)
{
    // 4-byte layers: the mean of byte 0 (blue) over rows and columns 1 to 6 inside the
    // layer; the pixels below carry 10 * y + x in byte 0.
    const auto grid = [](int width, int height, int bytesPerPixel) {
        // Bytes other than the first of each pixel stay 255, so a mean that took in another
        // channel would come out too high.
        Bytes out(size_t(width) * height * bytesPerPixel, 255);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out[(size_t(y) * width + x) * bytesPerPixel] = uint8_t(10 * y + x);
        return out;
    };
    // A given value of -1 asks setup to work out the sample value; 7 shows that another value is
    // taken as it is.
    struct Case { const char* name; int width, height, bytesPerPixel, given; int expected; };
    // In the 8 x 8 layer the columns 1 to 6 average 3.5 and the rows add 35, so the mean is 38.5
    // and rounds up to 39. A 4-byte layer one pixel wide or high has no row or column 1 to look
    // at, and falls back to 255.
    const Case cases[] = {
        {"3 x 3: rows and columns 1 to 2",  3, 3, 4, -1, 17},   // 11, 12, 21, 22: 16.5 rounds up
        {"8 x 8: rows and columns 1 to 6",  8, 8, 4, -1, 39},   // 3.5 + 35
        {"1 wide: 255",                     1, 5, 4, -1, 255},
        {"1 high: 255",                     5, 1, 4, -1, 255},
        {"2-byte: the first byte",          1, 5, 2, -1, 0},
        {"2-byte 3 x 3: the first byte",    3, 3, 2, -1, 0},
        {"1-byte without pixels: 255",      0, 4, 1, -1, 255},
        {"a given value is kept",           3, 3, 4, 7,  7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes pixels = grid(c.width, c.height, c.bytesPerPixel);
        if (!pixels.empty() && c.bytesPerPixel == 2)
            pixels[0] = 0;
        CImageLayer layer;
        layer.setup(1, c.width, c.height, 0, 0, 0, 0, 0, c.bytesPerPixel, c.given,
                    pixels.empty() ? nullptr : pixels.data(), c.bytesPerPixel * 8, 2.0, 0.0);
        EXPECT_EQ(layer.sampleValue(), c.expected);
    }
}

TEST(ImageLayer, SetupFillsTheHeaderAndCopiesPixels)
{
    const Bytes bgr = {1, 2, 3, 4, 5, 6};
    CImageLayer layer;
    // The arguments all differ, and some are negative, so two header fields swapped by mistake
    // would show in the checks below.
    layer.setup(-3, 2, 1, -4, 5, 6, -7, 9, 4, 12, bgr.data(), 24, 4.0, 8.25);
    EXPECT_EQ(layer.colorSlot(), -3);
    EXPECT_EQ(layer.scale(), 4.0);
    EXPECT_EQ(layer.invScale(), 0.25);
    // The frame is the pixel size plus the extra size: 2 + 6 = 8 across and 1 - 7 = -6 down. A
    // negative extra can make it negative, and it is not clamped.
    EXPECT_EQ(layer.frameWidth(), 8);
    EXPECT_EQ(layer.frameHeight(), -6);
    EXPECT_EQ(layer.alignment(), 9);
    EXPECT_EQ(layer.advance(), 8.25);
    EXPECT_FALSE(layer.isRunLength());
    // Each 3-byte pixel gains an alpha of 255 and keeps its byte order. The swap of blue and red
    // belongs to encodeRuns, not to setup.
    EXPECT_EQ(layerData(layer), (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));

    CImageLayer blank;
    // A null source gives zeroed pixels of the full size, 3 * 3 * 1 = 9 bytes, not an empty layer.
    blank.setup(0, 3, 3, 0, 0, 0, 0, 0, 1, -1, nullptr, 8, 2.0, 8.25);
    EXPECT_EQ(layerData(blank), Bytes(9, 0));
    // The value is taken from the zeroed pixels; the fallback of 255 in SampleValue is for a
    // 1-byte layer that holds no pixel at all.
    EXPECT_EQ(blank.sampleValue(), 0);
}

// ---- stored form --------------------------------------------------------------------

TEST(ImageLayer, StoredBytesLaidOutByHand)
{
    const Bytes pixels = {1, 2, 3, 4, 5, 6};
    std::unique_ptr<CImageLayer> layer(rawLayer(-2, 3, 1, 2, pixels, 77));
    // The offsets, extra sizes, alignment and advance set here have to match what rawLayer puts
    // into its layers, as only the other values are passed to it.
    LayerFields f;
    f.colorSlot = -2;
    f.width = 3;
    f.height = 1;
    f.offsetX = 1;
    f.offsetY = -2;
    f.extraWidth = 3;
    f.extraHeight = 4;
    f.alignment = 5;
    f.sampleValue = 77;
    f.advance = 1.5;
    f.bytesPerPixel = 2;
    const Bytes expected = storedLayer(f, pixels);
    EXPECT_EQ(streamedBytes(*layer), expected);
    // The bytes of the 16-bit fields: -2 is FE FF.
    EXPECT_EQ(expected[0], 0xFE);
    EXPECT_EQ(expected[1], 0xFF);
}

TEST(ImageLayer, SixteenBitFieldsSignExtendAndTruncate)
{
    CImageLayer layer;
    // 70000 is 0x11170, of which 16 bits keep 0x1170 = 4464. 40000 is 0x9C40, whose top bit is
    // set, so it reads back as -25536.
    layer.setup(70000, 1, 1, -5, 40000, 0, 0, 0, 1, 0, nullptr, 8, 2.0, 0.0);
    const Bytes stored = streamedBytes(layer);
    CMemoryReader reader(stored.data(), int32_t(stored.size()));
    CImageLayer back;
    ASSERT_EQ(takeMessage(back.read(reader)), "");
    EXPECT_EQ(back.colorSlot(), 70000 - 65536);
    // Without sign extension this offset would come back as 65531.
    EXPECT_EQ(back.offsetX(), -5);
    EXPECT_EQ(back.offsetY(), 40000 - 65536);
}

TEST(ImageLayer, BorrowsFromLendingStreamsAndCopiesFromOthers)
{
    struct Case { const char* name; int bytesPerPixel; bool runs; };
    const Case cases[] = {
        {"1-byte raw", 1, false}, {"2-byte raw", 2, false}, {"4-byte raw", 4, false},
        {"1-byte runs", 1, true}, {"2-byte runs", 2, true}, {"4-byte runs", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes pixels = patternPixels(9, 4, c.bytesPerPixel, 7);
        std::unique_ptr<CImageLayer> original(c.runs ? runLayer(2, 9, 4, c.bytesPerPixel, pixels)
                                                     : rawLayer(2, 9, 4, c.bytesPerPixel, pixels));
        // Two layers back to back, so the borrowed one must stop at its own count.
        const Bytes one = streamedBytes(*original);
        // The second copy also means that there are more bytes after the first layer, so running
        // to the end of the stream would give a wrong size.
        const Bytes stored = concat(one, one);

        CMemoryReader copying(stored.data(), int32_t(stored.size()));
        CImageLayer copied;
        ASSERT_EQ(takeMessage(copied.read(copying)), "");
        EXPECT_FALSE(copied.borrowsData());
        expectSameLayer(copied, *original);

        CMemoryReaderStatic lending(stored.data(), int32_t(stored.size()));
        CImageLayer borrowed;
        ASSERT_EQ(takeMessage(borrowed.read(lending)), "");
        EXPECT_TRUE(borrowed.borrowsData());
        // The pixel data is the last part of a stored layer, so it starts at the layer's length
        // less the data size. The pointer goes into stored itself, which therefore has to outlive
        // the borrowed layer.
        EXPECT_EQ(borrowed.pixelData(), stored.data() + one.size() - original->pixelDataSize());
        expectSameLayer(borrowed, *original);
        // Written back, a borrowed layer loses nothing.
        EXPECT_EQ(streamedBytes(borrowed), one);
        uint64_t position = 0;
        ASSERT_EQ(lending.getPosition(position), nullptr);
        // Borrowing must still move the stream past the data, or the next layer would be read from
        // the middle of this one.
        EXPECT_EQ(position, one.size());
    }
}

TEST(ImageLayer, DamagedLayersAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A sound 2 x 2 run layer of 1 byte per pixel: row 0 fill 2, row 1 transparent.
    const Bytes runs = {2, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0x13};
    const auto raw = [](int bytesPerPixel) {
        LayerFields f;
        f.width = 2;
        f.height = 2;
        f.bytesPerPixel = bytesPerPixel;
        return f;
    };
    const auto run = [&]() {
        LayerFields f = raw(1);
        f.isRunLength = 1;
        return f;
    };
    // The fields are passed by value, so each case changes its own copy and differs from the sound
    // layer in that one field.
    const auto with = [](LayerFields f, auto change) {
        change(f);
        return f;
    };
    // Raw data must match the pixel count exactly, and too much is refused like too little: 2 x 2
    // pixels of 2 bytes need 8, of 4 bytes 16.
    struct Case { const char* name; LayerFields fields; Bytes data; const char* problem; };
    // In the run cases, offset 4 lies inside the 10-byte head and 11 is the length of the data.
    // 0x03 is a fill of 0 and 0x1B a fill of 3 in a row of 2. 0x0B covers one pixel, and the next
    // header would lie past the end. 0x17 announces a second header byte that is not there, and
    // 0x11 a blend of 2 with only one payload byte.
    const Case cases[] = {
        {"3 bytes per pixel",   with(raw(1), [](LayerFields& f) { f.bytesPerPixel = 3; }), Bytes(12), "bytes per pixel 3"},
        {"run flag 2",          with(raw(1), [](LayerFields& f) { f.isRunLength = 2; }),   Bytes(4),  "run flag 2"},
        {"negative width",      with(raw(1), [](LayerFields& f) { f.width = -1; }),        Bytes(0),  "size -1 x 2"},
        {"negative height",     with(raw(1), [](LayerFields& f) { f.height = -2; }),       Bytes(0),  "size 2 x -2"},
        {"scale 0",             with(raw(1), [](LayerFields& f) { f.scale = 0.0; }),       Bytes(4),  "scale 0.000000"},
        {"negative scale",      with(raw(1), [](LayerFields& f) { f.scale = -2.0; }),      Bytes(4),  "scale -2.000000"},
        {"scale not a number",  with(raw(1), [&](LayerFields& f) { f.scale = nan; }),      Bytes(4),  "scale nan"},
        {"infinite scale",      with(raw(1), [&](LayerFields& f) { f.scale = inf; }),      Bytes(4),  "scale inf"},
        {"advance not a number", with(raw(1), [&](LayerFields& f) { f.advance = nan; }),   Bytes(4),  "advance nan"},
        {"raw data short",      raw(2), Bytes(7), "raw data of 7 bytes for 2 x 2 pixels of 2 bytes"},
        {"raw data long",       raw(4), Bytes(17), "raw data of 17 bytes for 2 x 2 pixels of 4 bytes"},
        {"run head cut",        run(), {2, 0, 10, 0, 0, 0, 0, 0, 0},              "run data of 9 bytes for 2 rows"},
        {"run count differs",   run(), {3, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0x13},      "row count 3 for 2 rows"},
        {"row inside the table", run(), {2, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0x13},      "row 0 starts inside the row table"},
        {"row past the data",   run(), {2, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0x13},      "row 0 runs past the data"},
        {"empty run",           run(), {2, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0x03},      "row 0 holds an empty run"},
        {"row covered short",   run(), {2, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0x0B},      "row 0 runs past the data"},
        {"row covered long",    run(), {2, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0x1B},      "row 0 covers 3 of 2 pixels"},
        {"two-byte header cut", run(), {2, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0x17},      "row 0 runs past the data"},
        {"blend payload cut",   run(), {2, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0x11, 9},   "row 0 runs past the data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stored = storedLayer(c.fields, c.data);
        // The checks must hold in both modes, since a borrowed layer uses the stream's bytes in
        // place and is no less open to damage than a copied one.
        for (bool lending : {false, true}) {
            CMemoryReader copying(stored.data(), int32_t(stored.size()));
            CMemoryReaderStatic borrowing(stored.data(), int32_t(stored.size()));
            CImageLayer layer;
            CErrorList* error = lending ? layer.read(borrowing) : layer.read(copying);
            EXPECT_EQ(takeMessage(error), std::string("Damaged image layer: ") + c.problem + ".");
        }
    }
    // The sound layer itself reads.
    const Bytes sound = storedLayer(run(), runs);
    CMemoryReaderStatic reader(sound.data(), int32_t(sound.size()));
    CImageLayer layer;
    EXPECT_EQ(takeMessage(layer.read(reader)), "");
}

TEST(ImageLayer, DataCountBeyondTheStreamIsRefusedBeforeBorrowing)
{
    LayerFields f;
    f.width = 2;
    f.height = 2;
    Bytes stored = storedLayer(f, Bytes(4, 1));
    // The stored count still says 4 while only 3 bytes follow it.
    stored.pop_back();
    CMemoryReaderStatic lending(stored.data(), int32_t(stored.size()));
    CImageLayer borrowed;
    // The message names the call that failed: a lending stream skips over the data and a copying
    // one reads it, so the two texts differ.
    EXPECT_EQ(takeMessage(borrowed.read(lending)), "Data size 4 exceeds the 3 bytes left in skipData().");
    // A refused layer must not keep a pointer to data that ends before its count.
    EXPECT_FALSE(borrowed.borrowsData());
    CMemoryReader copying(stored.data(), int32_t(stored.size()));
    CImageLayer copied;
    EXPECT_EQ(takeMessage(copied.read(copying)), "Data size 4 exceeds the 3 bytes left in readData().");
}

TEST(ImageLayer, WriteRefusesSizesTheStoredFormCannotHold)
{
    CImageLayer layer;
    // 32768 is one more than a signed 16-bit field can hold and would read back as -32768. Sizes
    // are refused for that reason, while the colour slot and offsets are simply cut to 16 bits.
    layer.setup(0, 32768, 1, 0, 0, 0, 0, 0, 1, 0, nullptr, 8, 2.0, 0.0);
    CWriteSeqBuffer out;
    EXPECT_EQ(takeMessage(layer.write(out)), "Image layer of 32768 x 1 pixels is too large to store.");
    // The size is checked before the first field goes out, so a refused layer leaves no partial
    // record in the stream.
    EXPECT_EQ(out.getSize(), 0u);
}
