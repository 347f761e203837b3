// Shapes of one pixel: the choice of a shape's drawer, Bresenham lines and polylines, and
// the column curves, plain and filled (Other/CLinearBitmapShape.h says what each draws).
// The anti-aliased stroke drawers are in CLinearBitmapStroke.cpp.

#include "Other/CLinearBitmapShape.h"

#include "Core/Rounding.h"
#include "Other/CColor.h"
#include "Other/CLinearBitmapStroke.h"
#include "Other/CLinearBitmap_p.h"

#include <algorithm>
#include <cstdlib>

namespace zek {

namespace {

using CShape = CLinearBitmap::CShape;
using CRect = CLinearBitmap::CRect;

constexpr double kClipInset = 1e-5;

struct CRgb
{
    uint8_t red, green, blue;
    uint32_t value;  // the solid pixel
};

CRgb solidColor(const CShape& shape)
{
    const uint32_t value = CLinearBitmap::shadePixel(*shape.color, shape.shadeIndex);
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), value};
}

// Rows [top, top + length) of one column of a column curve.
struct CColumnRun
{
    int64_t top = 0;
    int64_t length = 0;
    int64_t end() const { return top + length; }
};

// Walks the columns of a column curve, handing each column the run that joins its point
// to its neighbours: its own share of the step to the next point, and the carry the
// previous column left it (the rest of that column's step).
class CColumnRunner
{
public:
    // The first column carries its own row.
    explicit CColumnRunner(int64_t firstRow) : mCarryTop(firstRow), mCarryLength(1) {}

    CColumnRun next(int64_t row, int64_t nextRow)
    {
        const int64_t d = std::abs(row - nextRow);
        int64_t ownTop = row;
        int64_t ownLength = 1;
        int64_t carryTop = nextRow;
        int64_t carryLength = 1;
        if (d > 0) {
            const int64_t half = (d + 1) >> 1;
            ownLength = half;
            carryLength = d + 1 - half;
            if (nextRow < row)
                ownTop = row - half + 1;
            else
                carryTop = row + half;
        }
        const int64_t top = std::min(ownTop, mCarryTop);
        const int64_t end = std::max(ownTop + ownLength, mCarryTop + mCarryLength);
        mCarryTop = carryTop;
        mCarryLength = carryLength;
        return {top, end - top};
    }

private:
    int64_t mCarryTop;
    int64_t mCarryLength;
};

// The columns of a column curve that matter to a clip: point i lies in column
// firstColumn + i; the points run from the one left of the clip to the one right of it.
struct CVisibleColumns
{
    int64_t firstColumn = 0;
    int32_t first = 0;  // the first visible point
    int32_t end = 0;    // past the last visible point
    int64_t clipEnd = 0; // columns from here on are not walked

    // The row of point i of the array, moved by y.
    static int64_t rowOf(const CArray<CLinearBitmap::CPointF>& points, int32_t i, int32_t y)
    {
        return shapeCoordinate::trunc(points[i].y + 0.5) + y;
    }
};

// Fills in the visible columns; false when fewer than two points are visible.
bool visibleColumns(const CShape& shape, int32_t count, int32_t x, const CRect& clip, CVisibleColumns& out)
{
    if (count < 2 || clip.width < 1 || clip.height < 1)
        return false;
    out.firstColumn = shapeCoordinate::floor(shape.points[0].x) + x;
    out.clipEnd = int64_t(clip.x) + clip.width;
    const int64_t first = std::max<int64_t>(int64_t(clip.x) - 1 - out.firstColumn, 0);
    const int64_t end = std::min<int64_t>(out.clipEnd - out.firstColumn + 1, count);
    if (end - first < 2)
        return false;
    out.first = int32_t(first);
    out.end = int32_t(end);
    return true;
}

// Rows [from, to) cut to the clip's rows; false when nothing is left.
bool clipRows(const CRect& clip, int64_t from, int64_t to, int32_t& top, int32_t& bottom)
{
    from = std::max<int64_t>(from, clip.y);
    to = std::min<int64_t>(to, int64_t(clip.y) + clip.height);
    if (from >= to)
        return false;
    top = int32_t(from);
    bottom = int32_t(to);
    return true;
}

// a / b, or 0 where b is 0.
double slopeOf(double a, double b)
{
    return b != 0.0 ? a / b : 0.0;
}

uint8_t gradedByte(uint8_t byte, double factor)
{
    return uint8_t(std::clamp(roundToInt32(double(byte) * factor), 0, 255));
}

} // namespace

// ---- the choice of drawer ----------------------------------------------------------

void CLinearBitmap::chooseShapeDrawer(CShape& shape, const CShapeStyle& style)
{
    if (shape.count <= 1) {
        shape.drawer = &CLinearBitmap::drawNothing;
        return;
    }
    shape.opacity *= style.drawOpacity;
    if (style.thin) {
        if (!style.columns) {
            shape.drawer = &CLinearBitmap::drawPolyline;
        } else if (!style.filled) {
            shape.drawer = &CLinearBitmap::drawColumnCurve;
        } else {
            shape.gradientHeight = style.gradientHeight;
            shape.gradientTop = style.gradientTop;
            shape.lowValue = style.lowValue;
            shape.peakValue = style.peakValue;
            shape.knee = style.knee;
            shape.weights = style.weights;
            shape.drawer = &CLinearBitmap::drawColumnCurveFilled;
        }
    } else if (!shape.brush) {
        shape.drawer = &CLinearBitmap::drawNothing;
    } else {
        shape.drawer = style.columns ? &CLinearBitmap::drawStrokeColumns : &CLinearBitmap::drawStroke;
    }
}

void CLinearBitmap::drawShape(const CShape& shape, int32_t x, int32_t y, const CRect& clip)
{
    if (shape.drawer)
        (this->*shape.drawer)(shape, x, y, clip);
}

void CLinearBitmap::drawNothing(const CShape&, int32_t, int32_t, const CRect&) {}

// ---- lines and polylines -----------------------------------------------------------

namespace {

// Bresenham from (x0, y0) to (x1, y1): plot(x, y) for the start, every pixel between,
// and the end when it lies on the first or last index of the major axis (lastX, lastY).
template <class Plot>
void bresenham(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int64_t lastX, int64_t lastY, Plot plot)
{
    plot(x0, y0);
    const int64_t dx = int64_t(x1) - x0;
    const int64_t dy = int64_t(y1) - y0;
    const bool yMajor = std::abs(dx) <= std::abs(dy);
    const int64_t major = yMajor ? std::abs(dy) : std::abs(dx);
    const int64_t minor = yMajor ? std::abs(dx) : std::abs(dy);
    const int64_t end = yMajor ? y1 : x1;
    const bool endDrawn = end == 0 || end == (yMajor ? lastY : lastX);
    const int64_t stepX = dx < 0 ? -1 : 1;
    const int64_t stepY = dy < 0 ? -1 : 1;
    int64_t x = x0;
    int64_t y = y0;
    int64_t error = 2 * minor - major;
    for (int64_t k = 1; k <= (endDrawn ? major : major - 1); ++k) {
        const bool minorStep = error >= 0;
        error += minorStep ? 2 * minor - 2 * major : 2 * minor;
        if (yMajor) {
            y += stepY;
            x += minorStep ? stepX : 0;
        } else {
            x += stepX;
            y += minorStep ? stepY : 0;
        }
        plot(int32_t(x), int32_t(y));
    }
}

} // namespace

void CLinearBitmap::drawLineOpaque(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t red, uint8_t green,
                                   uint8_t blue)
{
    const uint32_t value = solidPixel(red, green, blue);
    bresenham(x0, y0, x1, y1, int64_t(mWidth) - 1, int64_t(mHeight) - 1,
              [&](int32_t x, int32_t y) { pixel::store(pixelAt(x, y), value); });
}

void CLinearBitmap::drawLineBlended(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t red, uint8_t green,
                                    uint8_t blue, uint32_t alpha)
{
    const uint32_t value = solidPixel(red, green, blue);
    bresenham(x0, y0, x1, y1, int64_t(mWidth) - 1, int64_t(mHeight) - 1,
              [&](int32_t x, int32_t y) { pixel::blend3<15>(pixelAt(x, y), value, int32_t(alpha)); });
}

void CLinearBitmap::drawPolyline(const CShape& shape, int32_t x, int32_t y, const CRect& clip)
{
    const int32_t count = shape.usableCount();
    if (count < 2 || !shape.color || clip.width < 1 || clip.height < 1)
        return;
    const CStrokeRaster::CClipBox box{clip.x + kClipInset, clip.y + kClipInset,
                                      double(clip.x) + clip.width - kClipInset,
                                      double(clip.y) + clip.height - kClipInset};
    const int32_t alpha = alphaFromOpacity(shape.opacity);
    const bool opaque = alpha >= kOpaqueAlpha;
    const CRgb rgb = solidColor(shape);
    bool lastDrawn = false;
    int32_t endX = 0;
    int32_t endY = 0;
    for (int32_t i = 0; i + 1 < count; ++i) {
        double x0 = shape.points[i].x + x;
        double y0 = shape.points[i].y + y;
        double x1 = shape.points[i + 1].x + x;
        double y1 = shape.points[i + 1].y + y;
        lastDrawn = !CStrokeRaster::clipSegment(box, x0, y0, x1, y1);
        if (!lastDrawn)
            continue;
        // Inside the clip box, so the floors are pixels of the clip.
        const int32_t px0 = int32_t(std::floor(x0)), py0 = int32_t(std::floor(y0));
        endX = int32_t(std::floor(x1));
        endY = int32_t(std::floor(y1));
        if (opaque)
            drawLineOpaque(px0, py0, endX, endY, rgb.red, rgb.green, rgb.blue);
        else
            drawLineBlended(px0, py0, endX, endY, rgb.red, rgb.green, rgb.blue, uint32_t(alpha));
    }
    if (!lastDrawn)
        return;
    uint8_t* p = pixelAt(endX, endY);
    if (opaque) {
        p[0] = rgb.red;
        p[1] = rgb.green;
        p[2] = rgb.blue;
    } else {
        pixel::blend3<15>(p, rgb.value, alpha);
    }
}

// ---- column curves -----------------------------------------------------------------

void CLinearBitmap::drawColumnCurve(const CShape& shape, int32_t x, int32_t y, const CRect& clip)
{
    CVisibleColumns visible;
    if (!shape.color || !visibleColumns(shape, shape.usableCount(), x, clip, visible))
        return;
    const CRgb rgb = solidColor(shape);
    const uint32_t alpha = uint32_t(alphaFromOpacity(shape.opacity));
    const auto& points = shape.points;
    CColumnRunner runner(CVisibleColumns::rowOf(points, visible.first, y));
    for (int32_t i = visible.first; i < visible.end; ++i) {
        const int64_t column = visible.firstColumn + i;
        if (column >= visible.clipEnd)
            break;
        const int64_t row = CVisibleColumns::rowOf(points, i, y);
        const int64_t next = i + 1 < visible.end ? CVisibleColumns::rowOf(points, i + 1, y) : row;
        const CColumnRun run = runner.next(row, next);
        int32_t top, bottom;
        if (column < clip.x || !clipRows(clip, run.top, run.end(), top, bottom))
            continue;
        drawVLine(int32_t(column), top, bottom - 1, rgb.red, rgb.green, rgb.blue, alpha);
    }
}

void CLinearBitmap::drawColumnCurveFilled(const CShape& shape, int32_t x, int32_t y, const CRect& clip)
{
    CVisibleColumns visible;
    const int32_t count =
        shape.secondEdge ? std::min(shape.usableCount(), shape.secondPoints.count()) : shape.usableCount();
    if (!shape.color || !visibleColumns(shape, count, x, clip, visible))
        return;
    const CRgb rgb = solidColor(shape);
    const int64_t clipBottom = int64_t(clip.y) + clip.height;

    // The knee, counted from the clip's top for the table and as a bitmap row for the
    // columns. The table's values are taken from the knee itself, wherever it lies, so a
    // view drawn in several clips gets one gradient; only the change of slope is held to
    // the table.
    const double kneeValue = shape.knee;
    const int64_t knee =
        roundToInt64(double(int64_t(y) - clip.y) + shape.gradientTop + shape.gradientHeight * kneeValue);
    const int64_t kneeRow = knee + clip.y;
    const int64_t slopeChange = std::clamp<int64_t>(knee, 0, clip.height);
    const double slopeAbove =
        kneeValue > 0.0 ? slopeOf(shape.peakValue - shape.lowValue, shape.gradientHeight * kneeValue) : 0.0;
    const double slopeBelow =
        kneeValue < 1.0 ? slopeOf(shape.lowValue - shape.peakValue, (1.0 - kneeValue) * shape.gradientHeight) : 0.0;
    const int32_t alpha = std::clamp(roundToInt32(shape.opacity * 32768.0), 0, 32767);
    const int32_t lineWeight = shape.weights ? 32767 : alpha;

    mRowTable.setCount(clip.height);
    uint32_t* table = mRowTable.data();
    for (int32_t r = 0; r < clip.height; ++r) {
        const double f = shape.peakValue + double(r - knee) * (r < slopeChange ? slopeAbove : slopeBelow);
        if (shape.weights)
            table[r] = uint32_t(std::clamp(roundToInt32(f * shape.opacity * 32768.0), 0, 32767));
        else
            table[r] = solidPixel(gradedByte(rgb.red, f), gradedByte(rgb.green, f), gradedByte(rgb.blue, f));
    }
    const auto entries = [&](int32_t row) { return table + (row - clip.y); };

    const auto& points = shape.points;
    const auto& second = shape.secondPoints;
    CColumnRunner curveRunner(CVisibleColumns::rowOf(points, visible.first, y));
    CColumnRunner secondRunner(shape.secondEdge ? CVisibleColumns::rowOf(second, visible.first, y) : 0);
    int32_t top, bottom;
    for (int32_t i = visible.first; i < visible.end; ++i) {
        const int64_t column64 = visible.firstColumn + i;
        if (column64 >= visible.clipEnd)
            break;
        const bool hasNext = i + 1 < visible.end;
        const int64_t row = CVisibleColumns::rowOf(points, i, y);
        CColumnRun run = curveRunner.next(row, hasNext ? CVisibleColumns::rowOf(points, i + 1, y) : row);
        CColumnRun secondRun;
        if (shape.secondEdge) {
            const int64_t secondRow = CVisibleColumns::rowOf(second, i, y);
            secondRun = secondRunner.next(secondRow, hasNext ? CVisibleColumns::rowOf(second, i + 1, y) : secondRow);
        }
        if (column64 < clip.x)
            continue;
        const int32_t column = int32_t(column64);

        if (shape.line) {
            // One more row on the side away from the knee, faded in from that side.
            if (row < kneeRow)
                --run.top;
            ++run.length;
            const int64_t step = lineWeight / run.length;
            const bool rising = run.top < kneeRow;
            if (clipRows(clip, run.top, run.end(), top, bottom)) {
                const int64_t skipped = top - run.top;
                const int32_t da = int32_t(rising ? step : -step);
                const int32_t a0 = int32_t((rising ? 0 : lineWeight) + skipped * da);
                if (shape.weights)
                    blendColumnWeightedRamp(entries(top), a0, da, rgb.red, rgb.green, rgb.blue, column, top, bottom);
                else
                    blendColumnColorsRamp(entries(top), a0, da, column, top, bottom);
            }
        }

        if (shape.secondEdge) {
            const bool curveAbove = run.top <= secondRun.top;
            const CColumnRun& upper = curveAbove ? run : secondRun;
            const CColumnRun& lower = curveAbove ? secondRun : run;
            const int64_t from = upper.top + 1;
            const int64_t to = lower.end();
            if (!clipRows(clip, from, to, top, bottom))
                continue;
            if (!shape.weights) {
                blendColumnColors(entries(top), uint32_t(alpha), column, top, bottom);
                continue;
            }
            // From the row after the upper run's top to the lower run's end.
            const double start = curveAbove ? shape.peakValue : shape.lowValue;
            const double finish = curveAbove ? shape.lowValue : shape.peakValue;
            const double slope = (finish - start) / double(std::max<int64_t>(to - from, 1));
            const auto weightAt = [&](int64_t r) {
                return std::clamp(roundToInt32((start + double(r - from) * slope) * alpha), 0, 32767);
            };
            blendColumnRamp(weightAt(top), weightAt(bottom), rgb.red, rgb.green, rgb.blue, column, top, bottom);
        } else if (!shape.weights) {
            if (clipRows(clip, run.end(), clipBottom, top, bottom))
                blendColumnColors(entries(top), uint32_t(alpha), column, top, bottom);
        } else {
            const bool belowKnee = row >= kneeRow;
            const int64_t from = belowKnee ? kneeRow : run.end();
            const int64_t to = belowKnee ? run.top + 1 : kneeRow;
            if (clipRows(clip, from, to, top, bottom))
                blendColumnWeights(entries(top), rgb.red, rgb.green, rgb.blue, column, top, bottom);
        }
    }
}

} // namespace zek
