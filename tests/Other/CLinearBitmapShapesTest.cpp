// Shapes of one pixel: the choice of drawer by a view's flags, Bresenham lines and
// polylines with their end pixels, column curves and filled column curves worked out by
// hand on small bitmaps, and curves drawn clip by clip against the same curves drawn
// whole.

#include "Other/CLinearBitmapShape.h"

#include "Other/CBrush.h"

#include "ShapeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Rect = CLinearBitmap::CRect;
using Shape = CLinearBitmap::CShape;
using PointF = CLinearBitmap::CPointF;

const double kQuietNaN = std::numeric_limits<double>::quiet_NaN();

// One point per column from x = 0, at the given rows.
Points columnPoints(const std::vector<double>& rows, double firstX = 0.0)
{
    Points points;
    for (size_t i = 0; i < rows.size(); ++i)
        points.push_back({firstX + double(i), rows[i]});
    return points;
}

struct Pixel
{
    int x, y;
    Bytes bytes;
    bool operator==(const Pixel& o) const { return x == o.x && y == o.y && bytes == o.bytes; }
};

void PrintTo(const Pixel& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ") {";
    for (size_t i = 0; i < p.bytes.size(); ++i)
        *os << (i ? ", " : "") << int(p.bytes[i]);
    *os << "}";
}

// The pixels that differ from the background, row by row.
std::vector<Pixel> changedPixels(const CLinearBitmap& bitmap, const Bytes& background)
{
    std::vector<Pixel> out;
    for (int y = 0; y < int(bitmap.height()); ++y) {
        for (int x = 0; x < int(bitmap.width()); ++x) {
            const Bytes bytes = pixelBytes(bitmap, x, y);
            if (bytes != background)
                out.push_back({x, y, bytes});
        }
    }
    return out;
}

std::unique_ptr<CLinearBitmap> filledBitmap(uint32_t width, uint32_t height, const Bytes& pixel)
{
    Bytes bytes;
    for (uint32_t i = 0; i < width * height; ++i)
        bytes = concat(bytes, pixel);
    return bitmapWith(width, height, bytes);
}

} // namespace

TEST(ShapeDrawer, ChosenByTheViewsFlags)
{
    using Drawer = CLinearBitmap::ShapeDrawer;
    CBrush brush;
    brush.build(0, 2.0);
    struct Case
    {
        const char* name;
        int count;
        bool brush, thin, columns, filled;
        Drawer drawer;
        double opacity;  // after the choice, from 0.8 and a draw opacity of 0.5
    };
    const Case cases[] = {
        {"one point draws nothing",              1, true,  true,  false, false, &CLinearBitmap::drawNothing,           0.8},
        {"no point draws nothing",               0, true,  false, false, false, &CLinearBitmap::drawNothing,           0.8},
        {"thin, not columns: polyline",          2, false, true,  false, false, &CLinearBitmap::drawPolyline,          0.4},
        {"thin, not columns, filled: polyline",  2, false, true,  false, true,  &CLinearBitmap::drawPolyline,          0.4},
        {"thin columns: column curve",           2, false, true,  true,  false, &CLinearBitmap::drawColumnCurve,       0.4},
        {"thin columns filled: filled curve",    2, false, true,  true,  true,  &CLinearBitmap::drawColumnCurveFilled, 0.4},
        {"not thin without brush: nothing",      2, false, false, false, false, &CLinearBitmap::drawNothing,           0.4},
        {"not thin without brush, columns",      2, false, false, true,  false, &CLinearBitmap::drawNothing,           0.4},
        {"not thin, columns: column stroke",     2, true,  false, true,  false, &CLinearBitmap::drawStrokeColumns,     0.4},
        {"not thin, columns, filled: the same",  2, true,  false, true,  true,  &CLinearBitmap::drawStrokeColumns,     0.4},
        {"not thin: stroke",                     2, true,  false, false, false, &CLinearBitmap::drawStroke,            0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shape shape;
        shape.count = c.count;
        shape.opacity = 0.8;
        shape.brush = c.brush ? &brush : nullptr;
        CLinearBitmap::CShapeStyle style;
        style.thin = c.thin;
        style.columns = c.columns;
        style.filled = c.filled;
        style.weights = true;
        style.drawOpacity = 0.5;
        style.gradientHeight = 40.0;
        style.gradientTop = 7.0;
        style.lowValue = 0.25;
        style.peakValue = 0.75;
        style.knee = 0.3;
        CLinearBitmap::chooseShapeDrawer(shape, style);
        EXPECT_TRUE(shape.drawer == c.drawer);
        EXPECT_DOUBLE_EQ(shape.opacity, c.opacity);
        // Only the filled curve takes the gradient.
        const bool gradient = c.drawer == &CLinearBitmap::drawColumnCurveFilled;
        EXPECT_EQ(shape.gradientHeight, gradient ? 40.0 : 0.0);
        EXPECT_EQ(shape.gradientTop, gradient ? 7.0 : 0.0);
        EXPECT_EQ(shape.lowValue, gradient ? 0.25 : 0.0);
        EXPECT_EQ(shape.peakValue, gradient ? 0.75 : 0.0);
        EXPECT_EQ(shape.knee, gradient ? 0.3 : 0.0);
        EXPECT_EQ(shape.weights, gradient);
    }
}

TEST(Line, BresenhamPixelsByHand)
{
    // On an 8 x 8 bitmap. Error 2m - M; the minor coordinate steps when it is 0 or more.
    // The end is drawn only on the bitmap's first or last index along the major axis.
    struct Case
    {
        const char* name;
        int x0, y0, x1, y1;
        std::vector<std::pair<int, int>> pixels;
    };
    const Case cases[] = {
        {"shallow: x major, end short of it",       1, 1, 5, 3, {{1, 1}, {2, 2}, {3, 2}, {4, 3}}},
        {"steep: y major, end short of it",         2, 1, 3, 6, {{2, 1}, {2, 2}, {2, 3}, {3, 4}, {3, 5}}},
        {"down to the last row: end drawn",         2, 1, 2, 7, {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}}},
        {"left to column 0: end drawn",             5, 4, 0, 4, {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}}},
        {"diagonal up-left",                        6, 6, 2, 2, {{3, 3}, {4, 4}, {5, 5}, {6, 6}}},
        {"x major ending on the last row: short",   1, 6, 6, 7, {{1, 6}, {2, 6}, {3, 6}, {4, 7}, {5, 7}}},
        {"end next to the start: start only",       3, 3, 4, 3, {{3, 3}}},
        {"no length: start only",                   3, 3, 3, 3, {{3, 3}}},
        {"along the last column: end drawn",        7, 5, 7, 0, {{7, 0}, {7, 1}, {7, 2}, {7, 3}, {7, 4}, {7, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bitmap = bitmapWith(8, 8, {});
        bitmap->drawLineOpaque(c.x0, c.y0, c.x1, c.y1, 9, 8, 7);
        std::vector<Pixel> expected;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                for (const auto& [px, py] : c.pixels)
                    if (px == x && py == y)
                        expected.push_back({x, y, {9, 8, 7, 255}});
        EXPECT_EQ(changedPixels(*bitmap, Bytes(4, 0)), expected);
    }
}

TEST(Polyline, EndPixelsAndClipping)
{
    // 8 x 6 bitmap of {100, 100, 100, 0}; colour (200, 40, 0). Opaque lines store the
    // colour with 255; the final point sets red, green, blue only. Blending at 0.5 (w
    // 16384, three bytes, floor): 100 -> 150, 70, 50 once and 175, 55, 25 twice.
    const Bytes background = {100, 100, 100, 0};
    const Bytes line = {200, 40, 0, 255}, final = {200, 40, 0, 0};
    const Bytes once = {150, 70, 50, 0}, twice = {175, 55, 25, 0};
    struct Case
    {
        const char* name;
        Points points;
        double opacity;
        double colorOpacity;
        Rect clip;
        int x, y;
        std::vector<Pixel> expected;
    };
    const Rect all{0, 0, 8, 6};
    const Case cases[] = {
        {"from 2 to 5: 2 to 4 in the line, 5 as the final point", {{2, 3}, {5, 3}}, 1.0, 1.0, all, 0, 0,
         {{2, 3, line}, {3, 3, line}, {4, 3, line}, {5, 3, final}}},
        {"ending on the last column: the end in the line and again", {{2, 3}, {7, 3}}, 1.0, 1.0, all, 0, 0,
         {{2, 3, line}, {3, 3, line}, {4, 3, line}, {5, 3, line}, {6, 3, line}, {7, 3, line}}},
        {"blended, ending on the last column: the end blended twice", {{4, 3}, {7, 3}}, 0.5, 1.0, all, 0, 0,
         {{4, 3, once}, {5, 3, once}, {6, 3, once}, {7, 3, twice}}},
        {"blended from 2 to 5", {{2, 3}, {5, 3}}, 0.5, 1.0, all, 0, 0,
         {{2, 3, once}, {3, 3, once}, {4, 3, once}, {5, 3, once}}},
        {"the colour's own opacity is not applied", {{2, 3}, {5, 3}}, 1.0, 0.25, all, 0, 0,
         {{2, 3, line}, {3, 3, line}, {4, 3, line}, {5, 3, final}}},
        // The second segment is cut at x = 6 - 1e-5 (pixel 5, not the bitmap's edge).
        {"last segment clipped: the final point at its clipped end", {{2, 3}, {4, 3}, {9, 3}}, 1.0, 1.0,
         {0, 0, 6, 6}, 0, 0, {{2, 3, line}, {3, 3, line}, {4, 3, line}, {5, 3, final}}},
        {"last segment clipped away: no final point", {{2, 3}, {4, 3}, {9, 3}, {12, 3}}, 1.0, 1.0,
         {0, 0, 6, 6}, 0, 0, {{2, 3, line}, {3, 3, line}, {4, 3, line}}},
        {"clipped at the top", {{3, -4}, {3, 2}}, 1.0, 1.0, {0, 1, 8, 5}, 0, 0, {{3, 1, line}, {3, 2, final}}},
        {"points moved by (x, y) and floored", {{0.9, 0.2}, {2.7, 0.99}}, 1.0, 1.0, all, 3, 2,
         {{3, 2, line}, {4, 2, line}, {5, 2, final}}},
        {"a point that is not a number drops its segments", {{1, 1}, {3, 1}, {kQuietNaN, 2}, {5, 4}, {7, 4}}, 1.0, 1.0,
         all, 0, 0, {{1, 1, line}, {2, 1, line}, {5, 4, line}, {6, 4, line}, {7, 4, line}}},
        {"one point draws nothing", {{2, 3}}, 1.0, 1.0, all, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CRampColor color(200, 40, 0, c.colorOpacity);
        auto bitmap = filledBitmap(8, 6, background);
        bitmap->drawPolyline(shapeOf(c.points, color, c.opacity), c.x, c.y, c.clip);
        EXPECT_EQ(changedPixels(*bitmap, background), c.expected);
    }
}

TEST(ColumnCurve, RunsJoinNeighbouringColumns)
{
    // 6 x 20 bitmap; each column draws rows top to bottom in (9, 8, 7).
    struct Run { int column, top, bottom; };
    struct Case
    {
        const char* name;
        std::vector<double> rows;
        double firstX;
        int x, y;
        Rect clip;
        std::vector<Run> runs;
    };
    const Rect all{0, 0, 6, 20};
    const Case cases[] = {
        {"rows 10, 13: 10 to 11, then 12 to 13",    {10, 13},     0, 0, 0, all, {{0, 10, 11}, {1, 12, 13}}},
        {"rows 13, 10: 12 to 13, then 10 to 11",    {13, 10},     0, 0, 0, all, {{0, 12, 13}, {1, 10, 11}}},
        {"flat",                                    {5, 5, 5},    0, 0, 0, all, {{0, 5, 5}, {1, 5, 5}, {2, 5, 5}}},
        {"one row apart",                           {2, 3},       0, 0, 0, all, {{0, 2, 2}, {1, 3, 3}}},
        {"up and down again",                       {4, 8, 4},    0, 0, 0, all, {{0, 4, 5}, {1, 6, 8}, {2, 4, 6}}},
        // trunc(y + 0.5): 9.49 -> 9, 9.5 -> 10, -0.6 -> 0 (towards zero, not -1).
        {"rows rounded up from halves",             {9.49, 9.5},  0, 0, 0, all, {{0, 9, 9}, {1, 10, 10}}},
        {"rows truncated towards zero",             {-0.6, 5},    0, 0, 0, all, {{0, 0, 2}, {1, 3, 5}}},
        {"first x floored, moved by (x, y)",        {3, 6},       1.7, 1, 2, all, {{2, 5, 6}, {3, 7, 8}}},
        {"right of the clip: nothing",              {3, 6},       10, 0, 0, all, {}},
        // The first visible point is the one left of the clip (column 1): it carries its
        // own row only, so column 2 joins 16 to the rest of 13's step.
        {"columns left of the clip walked, not drawn", {10, 13, 16}, 0, 0, 0, {2, 0, 4, 20}, {{2, 15, 16}}},
        {"runs cut to the clip's rows",             {10, 13},     0, 0, 0, {0, 11, 6, 2}, {{0, 11, 11}, {1, 12, 12}}},
        {"columns right of the clip not drawn",     {10, 13},     0, 0, 0, {0, 0, 1, 20}, {{0, 10, 11}}},
        {"one point draws nothing",                 {10},         0, 0, 0, all, {}},
    };
    const CRampColor color(9, 8, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bitmap = bitmapWith(6, 20, {});
        bitmap->drawColumnCurve(shapeOf(columnPoints(c.rows, c.firstX), color), c.x, c.y, c.clip);
        std::vector<Pixel> expected;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 6; ++x)
                for (const Run& run : c.runs)
                    if (run.column == x && y >= run.top && y <= run.bottom)
                        expected.push_back({x, y, {9, 8, 7, 255}});
        EXPECT_EQ(changedPixels(*bitmap, Bytes(4, 0)), expected);
    }

    // Below the opaque alpha the runs blend: (9, 8, 7, 255) at 16384 over zero.
    auto bitmap = bitmapWith(6, 20, {});
    bitmap->drawColumnCurve(shapeOf(columnPoints({10, 10}), color, 0.5), 0, 0, all);
    EXPECT_EQ(changedPixels(*bitmap, Bytes(4, 0)),
              (std::vector<Pixel>{{0, 10, {5, 4, 4, 128}}, {1, 10, {5, 4, 4, 128}}}));
}

TEST(ColumnCurveFilled, ColumnsWorkedOutByHand)
{
    // A white curve of two points on one row over a black 3 x 8 bitmap; column 0 is
    // checked. Low 0, peak 1; unless a case says otherwise the gradient starts at row 0
    // and is 8 rows high with its knee at 0.5, row 4. Table colours (no weights) and
    // the pixels their weights (weights) blend white to, rows 0 to 7:
    //   f       0    0.25  0.5   0.75   1      0.75   0.5    0.25
    //   colour  0    64    128   191    255    191    128    64
    //   weight  0    8192  16384 24576  32767  24576  16384  8192
    const auto stored = [](int v) { return Bytes{uint8_t(v), uint8_t(v), uint8_t(v), 255}; };
    const auto blended = [](int v) { return Bytes(4, uint8_t(v)); };
    const Bytes zero(4, 0);
    struct Case
    {
        const char* name;
        bool line, weights, secondEdge;
        double curveRow, secondRow;
        std::vector<Bytes> column;  // rows 0 to 7
        double top = 0.0, height = 8.0, knee = 0.5, opacity = 1.0;
    };
    const Case cases[] = {
        {"table colours from the curve's run to the bottom", false, false, false, 2, 0,
         {zero, zero, zero, stored(191), stored(255), stored(191), stored(128), stored(64)}},
        // Widened on top (the point is above the knee) to rows 1 and 2, weights 0 and
        // 32767 / 2 = 16383: row 2's colour 128 blends to 64, its fourth byte to 127.
        {"the line faded in from the top above the knee", true, false, false, 2, 0,
         {zero, zero, {64, 64, 64, 127}, stored(191), stored(255), stored(191), stored(128), stored(64)}},
        {"half opacity blends the table colours", false, false, false, 2, 0,
         {zero, zero, zero, {96, 96, 96, 128}, {128, 128, 128, 128}, {96, 96, 96, 128}, {64, 64, 64, 128},
          {32, 32, 32, 128}}, 0.0, 8.0, 0.5, 0.5},
        {"to a second edge: after the upper run's top to the lower run's end", false, false, true, 2, 6,
         {zero, zero, zero, stored(191), stored(255), stored(191), stored(128), zero}},
        {"to a second edge above the curve", false, false, true, 6, 2,
         {zero, zero, zero, stored(191), stored(255), stored(191), stored(128), zero}},
        // Rows 3 to 6: values 1 at row 3 to 0 at row 7, weights 32767 and 0 at those
        // bounds, stepping by -32767 / 3 = -10922: 32767, 21845, 10923, 1.
        {"weights to a second edge: from the peak down", false, true, true, 2, 6,
         {zero, zero, zero, blended(255), blended(170), blended(85), zero, zero}},
        {"weights to a second edge above: from the low value up", false, true, true, 6, 2,
         {zero, zero, zero, zero, blended(85), blended(170), blended(255), zero}},
        {"weights, two rows below the knee: the knee row, the next and its own", false, true, false, 6, 0,
         {zero, zero, zero, zero, blended(255), blended(191), blended(128), zero}},
        {"weights, two rows above the knee: the row between", false, true, false, 2, 0,
         {zero, zero, zero, blended(191), zero, zero, zero, zero}},
        // The line widened at the bottom to rows 6 and 7 falls from 32767 by 16383:
        // (16384 * 32767) >> 15 = 16383 gives 127, (8192 * 16384) >> 15 = 4096 gives 32;
        // the fill then blends row 6 again with 16384: 127 + 64.
        {"weights with the line below the knee", true, true, false, 6, 0,
         {zero, zero, zero, zero, blended(255), blended(191), blended(191), blended(32)}},
        // Knee 0 with the gradient from row 3: no slope above, f = 1 - (r - 3) / 8 from
        // row 3. The curve lies above the bitmap, so every row is filled.
        {"knee 0: no slope above", false, false, false, -2, 0,
         {stored(255), stored(255), stored(255), stored(255), stored(223), stored(191), stored(159), stored(128)},
         3.0, 8.0, 0.0},
        // Knee 1 with the gradient from row -3: the knee at row 5, f = 1 + (r - 5) / 8
        // above it, no slope below.
        {"knee 1: no slope below", false, false, false, -2, 0,
         {stored(96), stored(128), stored(159), stored(191), stored(223), stored(255), stored(255), stored(255)},
         -3.0, 8.0, 1.0},
        {"gradient height 0: no slopes", false, false, false, -2, 0,
         {stored(255), stored(255), stored(255), stored(255), stored(255), stored(255), stored(255), stored(255)},
         4.0, 0.0, 0.5},
        // The knee at row -2, above the bitmap: the values fall from it, 1 - (r + 2) / 4.
        {"a knee above the clip", false, false, false, -2, 0,
         {stored(128), stored(64), stored(0), stored(0), stored(0), stored(0), stored(0), stored(0)},
         -6.0, 8.0, 0.5},
    };
    const CRampColor white(255, 255, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bitmap = bitmapWith(3, 8, {});
        Shape shape = shapeOf(columnPoints({c.curveRow, c.curveRow}), white, c.opacity);
        for (const PointF& p : columnPoints({c.secondRow, c.secondRow}))
            shape.secondPoints.add(p);
        shape.line = c.line;
        shape.weights = c.weights;
        shape.secondEdge = c.secondEdge;
        shape.gradientTop = c.top;
        shape.gradientHeight = c.height;
        shape.knee = c.knee;
        shape.lowValue = 0.0;
        shape.peakValue = 1.0;
        bitmap->drawColumnCurveFilled(shape, 0, 0, {0, 0, 3, 8});
        for (int y = 0; y < 8; ++y) {
            SCOPED_TRACE(y);
            EXPECT_EQ(pixelBytes(*bitmap, 0, y), c.column[size_t(y)]);
            EXPECT_EQ(pixelBytes(*bitmap, 1, y), c.column[size_t(y)]);
            EXPECT_EQ(pixelBytes(*bitmap, 2, y), zero);
        }
    }
}

TEST(ColumnCurves, DrawnClipByClipAsAWhole)
{
    // A view drawn in several clips (render sectors) must look as if drawn at once: the
    // runs carry across clip edges and the gradient follows its knee, wherever the knee
    // lies. The weighted fill to a second edge steps its weights within each clip, so it
    // is left out.
    const CRampColor color(230, 120, 40);
    Points points, second;
    for (int i = 0; i < 44; ++i) {
        points.push_back({-2.0 + i, 15 + 11 * std::sin(i * 0.37)});
        second.push_back({-2.0 + i, 24 + 5 * std::cos(i * 0.21)});
    }
    struct Case { const char* name; bool filled, line, weights, secondEdge; double knee, opacity; };
    const Case cases[] = {
        {"plain curve",                              false, false, false, false, 0.5, 1.0},
        {"plain curve blended",                      false, false, false, false, 0.5, 0.6},
        {"filled with the line",                     true,  true,  false, false, 0.4, 1.0},
        {"filled, blended, to a second edge",        true,  true,  false, true,  0.4, 0.7},
        {"weights with the line",                    true,  true,  true,  false, 0.45, 0.8},
        {"weights, knee near the top",               true,  false, true,  false, 0.1, 1.0},
    };
    const std::vector<Rect> clips = {{0, 0, 13, 9}, {13, 0, 27, 9}, {0, 9, 13, 21}, {13, 9, 27, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shape shape = shapeOf(points, color, c.opacity);
        for (const PointF& p : second)
            shape.secondPoints.add(p);
        shape.line = c.line;
        shape.weights = c.weights;
        shape.secondEdge = c.secondEdge;
        shape.gradientTop = -3.0;
        shape.gradientHeight = 34.0;
        shape.knee = c.knee;
        shape.lowValue = 0.2;
        shape.peakValue = 0.9;
        const auto draw = [&](CLinearBitmap& bitmap, const Rect& clip) {
            if (c.filled)
                bitmap.drawColumnCurveFilled(shape, 1, 2, clip);
            else
                bitmap.drawColumnCurve(shape, 1, 2, clip);
        };
        auto whole = bitmapWith(40, 30, {});
        draw(*whole, {0, 0, 40, 30});
        auto pieces = bitmapWith(40, 30, {});
        for (const Rect& clip : clips)
            draw(*pieces, clip);
        EXPECT_EQ(pixelsOf(*pieces), pixelsOf(*whole));
        EXPECT_GT(changedPixels(*whole, Bytes(4, 0)).size(), 40u);
    }
}
