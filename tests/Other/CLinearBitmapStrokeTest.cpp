// Anti-aliased strokes: segment clipping, the merging of stamps into coverage rows on a
// small buffer, stamps along segments against discs rendered here, crossings against the
// maximum of their parts drawn apart, composing weights worked out by hand, and buffers
// that follow the bitmap: resized, empty, wider than 32-bit fixed point holds.

#include "Other/CLinearBitmapStroke.h"

#include "Core/CMemoryReader.h"
#include "Other/CBrush.h"

#include "ShapeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Rect = CLinearBitmap::CRect;
using PointF = CLinearBitmap::CPointF;
using CStrokeRaster = CLinearBitmap::CStrokeRaster;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

int64_t fixedPoint(double pixels)
{
    return int64_t(std::floor(pixels * double(CStrokeRaster::kOne)));
}

// A brush read from its stored form, its masks given byte by byte.
std::unique_ptr<CBrush> brushFrom(double centreOffset, double diameter, int size, int subBits, const Bytes& atlas)
{
    const Bytes stored = storedBrush(centreOffset, diameter, size, subBits, atlas);
    auto brush = std::make_unique<CBrush>();
    CMemoryReader reader(stored.data(), int32_t(stored.size()));
    EXPECT_EQ(takeMessage(brush->read(reader)), "");
    return brush;
}

std::unique_ptr<CBrush> builtBrush(double diameter)
{
    auto brush = std::make_unique<CBrush>();
    brush->build(CBrushCache::kSubBits, diameter);
    return brush;
}

CLinearBitmap::CShape strokeShape(const Points& points, const CBrush& brush, const CColor& color, double opacity = 1.0)
{
    CLinearBitmap::CShape shape = shapeOf(points, color, opacity);
    shape.brush = &brush;
    return shape;
}

// White shades, opacity 1.
struct CWhite : CRampColor
{
    CWhite() : CRampColor(255, 255, 255) {}
};

// The coverage byte at buffer column x of buffer row y: 0 outside the row's span.
int coverageAt(const CStrokeRaster& raster, int x, int y)
{
    const uint32_t first = raster.rowFirst(y);
    if (first == CStrokeRaster::kEmptyRow || uint32_t(x) < first || uint32_t(x) >= raster.rowEnd(y))
        return 0;
    return raster.rowCoverage(y)[x];
}

// Every coverage byte of the buffer, row after row.
std::vector<int> coverageOf(const CStrokeRaster& raster)
{
    std::vector<int> out;
    const int width = int(raster.bufferWidth()) + 2 * CStrokeRaster::kMargin;
    const int height = int(raster.bufferHeight()) + 2 * CStrokeRaster::kMargin;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.push_back(coverageAt(raster, x, y));
    return out;
}

// What stamps at the given bitmap points should leave in the buffer of a raster of that
// size: a stamp's disc is centred half a pixel right of and below its point, so the
// buffer holds, per pixel, the most any of those discs covers it, rendered here on its
// own.
std::vector<int> discsCoverage(uint32_t width, uint32_t height, double diameter, const Points& stamps)
{
    const int bufferWidth = int(width) + 2 * CStrokeRaster::kMargin;
    const int bufferHeight = int(height) + 2 * CStrokeRaster::kMargin;
    const int n = std::max(bufferWidth, bufferHeight);
    std::vector<int> out(size_t(bufferWidth) * bufferHeight, 0);
    Bytes disc(size_t(n) * n);
    for (const PointF& p : stamps) {
        CBrush::renderDisc(n, disc.data(), n, diameter, p.x + CStrokeRaster::kMargin + 0.5,
                           p.y + CStrokeRaster::kMargin + 0.5);
        for (int y = 0; y < bufferHeight; ++y)
            for (int x = 0; x < bufferWidth; ++x)
                out[size_t(y) * bufferWidth + x] = std::max<int>(out[size_t(y) * bufferWidth + x], disc[size_t(y) * n + x]);
    }
    return out;
}

// Coverage bytes equal within 1 (a mask and a disc rendered apart may round one step
// apart).
void expectCoverageNear(const std::vector<int>& actual, const std::vector<int>& expected, int bufferWidth)
{
    ASSERT_EQ(actual.size(), expected.size());
    int mismatches = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        if (std::abs(actual[i] - expected[i]) > 1 && mismatches++ < 5)
            ADD_FAILURE() << "coverage at (" << i % bufferWidth << ", " << i / bufferWidth << ") is " << actual[i]
                          << ", not " << expected[i];
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace

TEST(StrokeRaster, ClipSegmentMovesEndsToTheBoxInBitOrder)
{
    const CStrokeRaster::CClipBox box{0.0, 0.0, 10.0, 10.0};
    struct Case
    {
        const char* name;
        double x0, y0, x1, y1;
        bool rejected;
        double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;  // the clipped segment when accepted
    };
    const Case cases[] = {
        {"inside stays as it is",            2, 3, 8, 9,        false, 2, 3, 8, 9},
        {"both left (bit 8) is rejected",    -5, 1, -1, 9,      true},
        {"both right (bit 4) is rejected",   11, 1, 15, 9,      true},
        {"both above (bit 2) is rejected",   1, -5, 9, -1,      true},
        {"both below (bit 1) is rejected",   1, 11, 9, 15,      true},
        {"across the left edge",             -6, 2, 2, 6,       false, 0, 5, 2, 6},
        {"across the right edge",            6, 2, 14, 6,       false, 6, 2, 10, 4},
        {"across the top edge",              2, -6, 6, 2,       false, 5, 0, 6, 2},
        {"across the bottom edge",           2, 6, 6, 14,       false, 2, 6, 4, 10},
        // Left of and above the box: the x boundary comes first (y = -2 + 10 * 10 / 20
        // = 3, inside), so the y boundary is never needed.
        {"left of and above the box",        -10, -2, 10, 8,    false, 0, 3, 10, 8},
        // Both ends outside, through the box: the start moves first, then the end.
        {"through the box, start then end",  -2, 5, 12, 5,      false, 0, 5, 10, 5},
        // Outside past the corner: moved to x = 0 (y = -5) it still shares bit 2.
        {"past the corner is rejected",      -10, 5, 5, -10,    true},
        {"a point that is not a number",     kNaN, 2, 5, 5,     true},
        {"an infinite point",                2, 2, kInf, 5,     true},
        // The slope overflows to infinity and the move makes not-a-number.
        {"ends at the double range's edges", -1e308, -1e308, 1e308, 1e308, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        ASSERT_EQ(CStrokeRaster::clipSegment(box, x0, y0, x1, y1), c.rejected);
        if (c.rejected) {
            // Left as they were.
            EXPECT_TRUE(x0 == c.x0 || (std::isnan(x0) && std::isnan(c.x0)));
            EXPECT_EQ(y1, c.y1);
            continue;
        }
        EXPECT_DOUBLE_EQ(x0, c.cx0);
        EXPECT_DOUBLE_EQ(y0, c.cy0);
        EXPECT_DOUBLE_EQ(x1, c.cx1);
        EXPECT_DOUBLE_EQ(y1, c.cy1);
    }
}

TEST(StrokeRaster, StampsMergeIntoTheirRows)
{
    // One-phase brush of size 3: mask rows 5 9 7 / 1 2 3 / 4 4 4. Stamps at row 10 of
    // the buffer (8 x 4 bitmap: 40 coverage bytes a row, 36 rows). Before each case the
    // buffer is filled with stale stamps and cleared by begin, so a byte that is not
    // written shows.
    auto brush = brushFrom(1.0, 3.0, 3, 0, {5, 9, 7, 1, 2, 3, 4, 4, 4});
    struct Case
    {
        const char* name;
        std::vector<int> before;  // columns stamped first
        int column;               // the stamp of the case
        uint32_t first, end;
        Bytes bytes;              // first to end
    };
    const Case cases[] = {
        {"an empty row takes the stamp",         {},       10, 10, 13, {5, 9, 7}},
        {"left of first, touching it",           {10},     8,  8,  13, {5, 9, 7, 9, 7}},
        {"left of first with a gap",             {10},     5,  5,  13, {5, 9, 7, 0, 0, 5, 9, 7}},
        {"inside the span",                      {10, 12}, 11, 10, 15, {5, 9, 9, 9, 7}},
        {"at the end",                           {10},     13, 10, 16, {5, 9, 7, 5, 9, 7}},
        {"after the end with a gap",             {10},     15, 10, 18, {5, 9, 7, 0, 0, 5, 9, 7}},
        {"across the end",                       {10},     12, 10, 15, {5, 9, 7, 9, 7}},
    };
    CStrokeRaster raster(8, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        raster.begin(nullptr, 0, *brush, 0.0, 0.0);
        for (int column = 0; column <= 37; column += 3)
            raster.stampLine(int64_t(column) << 20, int64_t(10) << 20, 0, 0, 1);
        raster.begin(nullptr, 0, *brush, 0.0, 0.0);
        for (int column : c.before)
            raster.stampLine(int64_t(column) << 20, int64_t(10) << 20, 0, 0, 1);
        raster.stampLine(int64_t(c.column) << 20, int64_t(10) << 20, 0, 0, 1);
        ASSERT_EQ(raster.rowFirst(10), c.first);
        ASSERT_EQ(raster.rowEnd(10), c.end);
        EXPECT_EQ(Bytes(raster.rowCoverage(10) + c.first, raster.rowCoverage(10) + c.end), c.bytes);
        // The mask's other rows go to the two rows below, spanning the same columns;
        // the rows around stay empty.
        for (int row : {11, 12}) {
            EXPECT_EQ(raster.rowFirst(row), c.first);
            EXPECT_EQ(raster.rowEnd(row), c.end);
        }
        EXPECT_EQ(raster.rowCoverage(12)[c.column + 2], 4);
        EXPECT_EQ(raster.rowFirst(9), CStrokeRaster::kEmptyRow);
        EXPECT_EQ(raster.rowFirst(13), CStrokeRaster::kEmptyRow);
    }
}

TEST(StrokeRaster, PositionsPickPixelAndPhaseAndStayInTheBuffer)
{
    // Size 1 with two phases a side: mask (i, j) is byte i of row j of 10 20 / 30 40.
    auto brush = brushFrom(0.0, 1.0, 1, 1, {10, 20, 30, 40});
    struct Case
    {
        const char* name;
        uint32_t width;
        double x, y;           // buffer pixels
        int column, row, byte;
    };
    const Case cases[] = {
        {"whole pixel, phase (0, 0)",            8,    3.0, 2.0,   3, 2, 10},
        {"half right, phase (1, 0)",             8,    3.5, 2.0,   3, 2, 20},
        {"half down, phase (0, 1)",              8,    3.0, 2.5,   3, 2, 30},
        {"three quarters right, half down",      8,    3.75, 2.5,  3, 2, 40},
        {"just before the half",                 8,    3.49999, 2.0, 3, 2, 10},
        // Past the buffer's edges a stamp lands on the edge instead of outside.
        {"left of the buffer",                   8,    -2.5, 2.0,  0, 2, 20},
        {"right of the buffer",                  8,    45.0, 2.0,  39, 2, 10},
        {"above the buffer",                     8,    3.0, -0.5,  3, 0, 30},
        {"below the buffer",                     8,    3.0, 40.0,  3, 35, 10},
        // 3000 pixels are more than 2^31 in 20-bit fixed point: no wrapping.
        {"far right in a wide buffer",           3000, 3000.5, 2.0, 3000, 2, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStrokeRaster raster(c.width, 4);
        raster.begin(nullptr, 0, *brush, 0.0, 0.0);
        raster.stampLine(fixedPoint(c.x), fixedPoint(c.y), 0, 0, 1);
        ASSERT_EQ(raster.rowFirst(c.row), uint32_t(c.column));
        EXPECT_EQ(raster.rowEnd(c.row), uint32_t(c.column + 1));
        EXPECT_EQ(raster.rowCoverage(c.row)[c.column], c.byte);
    }
}

TEST(Stroke, StampsAlongSegmentsAreDiscsAtTheirPoints)
{
    // Width 3: a segment of length L gets floor(L * 3.7 / 3) stamps from its start (at
    // least one), the last point one more. The buffer must hold the discs at those
    // points, rendered here, each taking the maximum.
    struct Case
    {
        const char* name;
        Points points;
        Points stamps;
    };
    const Case cases[] = {
        {"a segment of length 0: its start and the end stamp",
         {{8, 8}, {8, 8}}, {{8, 8}}},
        {"shorter than width / 3.7: one stamp at its start, then the end",
         {{8, 8}, {8.5, 8}}, {{8, 8}, {8.5, 8}}},
        {"length 2: two stamps and the end",
         {{8, 8}, {10, 8}}, {{8, 8}, {9, 8}, {10, 8}}},
        {"length 4 upwards: four stamps and the end",
         {{8, 8}, {8, 4}}, {{8, 8}, {8, 7}, {8, 6}, {8, 5}, {8, 4}}},
        {"sub-pixel points pick their phases",
         {{8.25, 8.75}, {8.25, 8.75}}, {{8.25, 8.75}}},
        {"a point that is not a number drops both its segments",
         {{2, 8}, {6, 8}, {kNaN, 8}, {12, 8}, {16, 8}},
         {{2, 8}, {3, 8}, {4, 8}, {5, 8}, {12, 8}, {13, 8}, {14, 8}, {15, 8}, {16, 8}}},
        {"a last point that is not a number: no end stamp",
         {{2, 8}, {6, 8}, {8, kNaN}}, {{2, 8}, {3, 8}, {4, 8}, {5, 8}}},
        {"an infinite point draws nothing", {{2, 8}, {kInf, 8}}, {}},
        {"ends that overflow the clip draw nothing", {{-1e308, -1e308}, {1e308, 1e308}}, {}},
        {"one point draws nothing", {{8, 8}}, {}},
    };
    auto brush = builtBrush(3.0);
    const CWhite color;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bitmap = bitmapWith(24, 16, {});
        const auto shape = strokeShape(c.points, *brush, color);
        bitmap->drawStroke(shape, 0, 0, {0, 0, 24, 16});
        ASSERT_NE(bitmap->strokeRaster(), nullptr);
        expectCoverageNear(coverageOf(*bitmap->strokeRaster()), discsCoverage(24, 16, 3.0, c.stamps), 24 + 32);
    }
}

TEST(Stroke, CrossingPartsTakeTheMaximumNotTheSum)
{
    // A polyline crossing itself composes like the maximum of its segments stroked apart
    // (each with its end stamped, where the polyline stamps the next segment's start).
    // White at full opacity over black is monotonic in the coverage, so the maximum of
    // the pictures is the picture of the maximum.
    const Points polyline = {{4, 12.25}, {20, 12.25}, {12.25, 4}, {12.25, 20}, {5, 13}};
    auto brush = builtBrush(3.0);
    const CWhite color;
    const Rect clip{0, 0, 24, 24};
    auto whole = bitmapWith(24, 24, {});
    whole->drawStroke(strokeShape(polyline, *brush, color), 0, 0, clip);
    Bytes expected(24 * 24 * 4, 0);
    std::vector<Bytes> parts;
    for (size_t i = 0; i + 1 < polyline.size(); ++i) {
        auto part = bitmapWith(24, 24, {});
        part->drawStroke(strokeShape({polyline[i], polyline[i + 1]}, *brush, color), 0, 0, clip);
        parts.push_back(pixelsOf(*part));
        for (size_t b = 0; b < expected.size(); ++b)
            expected[b] = std::max(expected[b], parts.back()[b]);
    }
    EXPECT_EQ(pixelsOf(*whole), expected);
    // The horizontal and the vertical stroke both partly cover some pixel, so a sum
    // would show.
    bool bothPartial = false;
    for (size_t b = 0; b < expected.size(); b += 4)
        bothPartial |= parts[0][b] > 0 && parts[0][b] < 250 && parts[2][b] > 0 && parts[2][b] < 250;
    EXPECT_TRUE(bothPartial);
}

TEST(Stroke, LastSegmentOutsideTheBoxGetsNoEndStamp)
{
    // Width 8 (size 9, centre offset 3.5): points move by 12.5 into the buffer of a
    // 20 x 20 bitmap, whose box ends at x = 20 - 9 + 32 - 1e-5. From x = 2 (14.5) to 40
    // the segment is clipped at 43 - 1e-5: length 28.5 gives 13 stamps, the last at
    // 14.5 + 12 * 28.5 / 13 = 40.8, column 40, ending at 49. The end stamp at the clipped
    // end (column 42) would end the row at 51.
    auto brush = builtBrush(8.0);
    const CWhite color;
    struct Case { const char* name; Points points; uint32_t end; };
    const Case cases[] = {
        {"last segment clipped: stamped at its clipped end",    {{2, 10}, {40, 10}},           51},
        {"last segment wholly outside: no end stamp",           {{2, 10}, {40, 10}, {60, 10}}, 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bitmap = bitmapWith(20, 20, {});
        bitmap->drawStroke(strokeShape(c.points, *brush, color), 0, 0, {0, 0, 20, 20});
        EXPECT_EQ(bitmap->strokeRaster()->rowEnd(26), c.end);
    }
}

TEST(Stroke, ComposeBlendsCoverageTimesOpacity)
{
    // A one-phase brush of size 2 with centre offset 0 stamps its mask 255 2 / 3 0 with
    // its top-left at the point. a = opacity * 128 * colour opacity, w = coverage * a:
    // 255 * 128 = 32640 blends white over black to (255 * 32640 + 16384) >> 15 = 254;
    // coverage 3 at a = 128 gives w 384 and 3, at a = 64 w 192 and 1; coverage 2 is
    // skipped (at w 256 it would give 2).
    auto brush = brushFrom(0.0, 2.0, 2, 0, {255, 2, 3, 0});
    CRampColor red(255, 0, 0);
    struct Case
    {
        const char* name;
        double opacity, colorOpacity;
        uint32_t shade;
        Bytes full, three;  // the pixels of coverage 255 and 3
    };
    const Case cases[] = {
        {"opacity 1: full coverage weighs 32640", 1.0, 1.0, 255, {254, 0, 0, 254}, {3, 0, 0, 3}},
        {"half opacity",                           0.5, 1.0, 255, {127, 0, 0, 127}, {1, 0, 0, 1}},
        {"colour opacity multiplies in",           1.0, 0.5, 255, {127, 0, 0, 127}, {1, 0, 0, 1}},
        {"opacity above 1 is held to 128",         2.0, 1.0, 255, {254, 0, 0, 254}, {3, 0, 0, 3}},
        {"shade 300 is white",                     1.0, 1.0, 300, {254, 254, 254, 254}, {3, 3, 3, 3}},
        {"opacity 0 leaves everything",            0.0, 1.0, 255, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        red.setOpacity(c.colorOpacity);
        auto bitmap = bitmapWith(8, 8, {});
        auto shape = strokeShape({{3, 3}, {3, 3}}, *brush, red, c.opacity);
        shape.shadeIndex = c.shade;
        bitmap->drawStroke(shape, 0, 0, {0, 0, 8, 8});
        EXPECT_EQ(pixelBytes(*bitmap, 3, 3), c.full);
        EXPECT_EQ(pixelBytes(*bitmap, 3, 4), c.three);
        EXPECT_EQ(pixelBytes(*bitmap, 4, 3), Bytes(4, 0)) << "coverage 2";
        // Only those pixels changed.
        const Bytes pixels = pixelsOf(*bitmap);
        int changed = 0;
        for (size_t b = 0; b < pixels.size(); b += 4)
            changed += pixels[b] != 0 || pixels[b + 1] != 0 || pixels[b + 2] != 0 || pixels[b + 3] != 0;
        EXPECT_EQ(changed, int(c.full != Bytes(4, 0)) + int(c.three != Bytes(4, 0)));
    }
}

TEST(Stroke, ClipLimitsWhatIsComposed)
{
    // The same stroke composed into a clip changes the clip's pixels as the whole stroke
    // does and nothing else, offset by (x, y).
    auto brush = builtBrush(4.0);
    const CWhite color;
    const Points points = {{2, 3}, {20, 14}, {6, 16}};
    auto whole = bitmapWith(24, 20, {});
    whole->drawStroke(strokeShape(points, *brush, color), 1, 2, {0, 0, 24, 20});
    auto clipped = bitmapWith(24, 20, {});
    const Rect clip{5, 4, 9, 11};
    clipped->drawStroke(strokeShape(points, *brush, color), 1, 2, clip);
    expectDrawnOnlyInClip(*clipped, *whole, clip);
}

TEST(Stroke, BufferFollowsTheBitmap)
{
    auto brush = builtBrush(3.0);
    const CWhite color;
    const auto shape = strokeShape({{1, 1}, {30, 20}}, *brush, color);

    // Never sized: nothing is drawn and no rasteriser is made.
    CLinearBitmap empty;
    empty.drawStroke(shape, 0, 0, {0, 0, 0, 0});
    EXPECT_EQ(empty.strokeRaster(), nullptr);

    auto bitmap = bitmapWith(12, 10, {});
    bitmap->drawStroke(shape, 0, 0, {0, 0, 12, 10});
    const CStrokeRaster* raster = bitmap->strokeRaster();
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->bufferWidth(), 12u);
    EXPECT_EQ(raster->bufferHeight(), 10u);

    // Larger: the next stroke reaches the new corner with a buffer of the new size.
    ASSERT_EQ(takeMessage(bitmap->setSize(40, 30, true)), "");
    bitmap->drawStroke(strokeShape({{30, 22}, {37, 27}}, *brush, color), 0, 0, {0, 0, 40, 30});
    EXPECT_EQ(bitmap->strokeRaster(), raster) << "the rasteriser is kept";
    EXPECT_EQ(raster->bufferWidth(), 40u);
    EXPECT_EQ(raster->bufferHeight(), 30u);
    EXPECT_EQ(bitmap->pixelAt(37, 27)[0], 254);

    // Emptied: strokes draw nothing and leave the buffer alone.
    ASSERT_EQ(takeMessage(bitmap->setSize(0, 0, true)), "");
    bitmap->drawStroke(shape, 0, 0, {0, 0, 0, 0});
    EXPECT_EQ(raster->bufferWidth(), 40u);

    // A rasteriser made for an empty bitmap has no buffer; beginning a stroke there
    // does nothing.
    CStrokeRaster none(0, 0);
    EXPECT_FALSE(none.hasBuffer());
    const PointF points[2] = {{1, 1}, {5, 5}};
    none.begin(points, 2, *brush, 0.0, 0.0);
    none.stampLine(0, 0, 0, 0, 1);
}

TEST(Stroke, WideBitmapsDoNotWrap)
{
    // Buffer columns from 2048 on do not fit 32-bit positions with 20 fraction bits. The
    // same stroke 2100 pixels further right draws the same pixels there.
    auto brush = builtBrush(5.0);
    const CWhite color;
    const Points points = {{10, 4}, {30.5, 18.25}, {44, 6}};
    auto bitmap = bitmapWith(2200, 24, {});
    bitmap->drawStroke(strokeShape(points, *brush, color), 0, 0, {0, 0, 2200, 24});
    auto shifted = bitmapWith(2200, 24, {});
    shifted->drawStroke(strokeShape(points, *brush, color), 2100, 0, {0, 0, 2200, 24});
    int covered = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 100; ++x) {
            ASSERT_EQ(pixelBytes(*shifted, x + 2100, y), pixelBytes(*bitmap, x, y)) << x << ", " << y;
            covered += bitmap->pixelAt(x, y)[0] != 0;
        }
    }
    EXPECT_GT(covered, 100);
}

TEST(Stroke, StampsThatDriftPastTheBufferEdgeStayInside)
{
    // A segment of 100 pixels with width 3 gets 123 stamps. Ending 2e-5 below the
    // buffer's top and rising by 0.75 / 2^20 a stamp, its step rounds to 1 / 2^20: the
    // stamps drift up 0.25 / 2^20 a stamp and the last ones would start above row 0
    // (the clip box leaves 1e-5 there). They are stamped on row 0 instead.
    auto brush = builtBrush(3.0);
    const CWhite color;
    const double offset = CStrokeRaster::kMargin - brush->centreOffset();
    const double endY = 2e-5 - offset;
    const double startY = endY + 0.75 * 123 / double(CStrokeRaster::kOne);
    auto bitmap = bitmapWith(100, 8, {});
    bitmap->drawStroke(strokeShape({{1 - offset, startY}, {101 - offset, endY}}, *brush, color), 0, 0,
                       {0, 0, 100, 8});
    const CStrokeRaster& raster = *bitmap->strokeRaster();
    EXPECT_EQ(raster.rowFirst(0), 1u);
    EXPECT_EQ(raster.rowEnd(0), 105u);
    // All of it lies in the margin above the bitmap.
    EXPECT_EQ(pixelsOf(*bitmap), Bytes(100 * 8 * 4, 0));
}

TEST(StrokeColumns, StrokesOnlyThePointsNearTheClip)
{
    // One point a column from column 3 (x of point 0 is 3.6): within the clip the column
    // stroke draws what the whole stroke draws, and nothing outside it.
    auto brush = builtBrush(3.0);
    const CWhite color;
    Points points;
    for (int i = 0; i < 50; ++i)
        points.push_back({3.6 + i, 10 + 7 * std::sin(i * 0.3)});
    const auto shape = strokeShape(points, *brush, color);
    auto whole = bitmapWith(64, 24, {});
    whole->drawStroke(shape, 2, 1, {0, 0, 64, 24});

    struct Case { const char* name; Rect clip; bool draws; };
    const Case cases[] = {
        {"a middle strip",                 {20, 0, 9, 24},  true},
        {"the left edge of the curve",     {0, 2, 8, 20},   true},
        {"the right edge of the curve",    {50, 0, 14, 24}, true},
        {"right of the curve and its brush", {60, 0, 4, 24}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bitmap = bitmapWith(64, 24, {});
        bitmap->drawStrokeColumns(shape, 2, 1, c.clip);
        expectDrawnOnlyInClip(*bitmap, *whole, c.clip);
        EXPECT_EQ(pixelsOf(*bitmap) != Bytes(64 * 24 * 4, 0), c.draws);
    }

    // Only the points within a brush of the clip went into the buffer: with the clip at
    // columns 20 to 28 and size 4, those whose column (5 + i in the bitmap) lies in 16 to
    // 32, points 11 to 27. At x = 5.6 + i they are stamped 15 further right in the
    // buffer: from column 31 to 47, the last stamp ending at 51.
    auto bitmap = bitmapWith(64, 24, {});
    bitmap->drawStrokeColumns(shape, 2, 1, {20, 0, 9, 24});
    uint32_t first = CStrokeRaster::kEmptyRow, end = 0;
    for (int row = 0; row < 24 + 32; ++row) {
        if (bitmap->strokeRaster()->rowFirst(row) == CStrokeRaster::kEmptyRow)
            continue;
        first = std::min(first, bitmap->strokeRaster()->rowFirst(row));
        end = std::max(end, bitmap->strokeRaster()->rowEnd(row));
    }
    EXPECT_EQ(first, 31u);
    EXPECT_EQ(end, 51u);
}
