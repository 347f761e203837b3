// Anti-aliased strokes: the stroke rasteriser (stamping a brush into coverage rows, then
// composing them) and the bitmap's two stroke drawers. Other/CLinearBitmapStroke.h lays
// the rasteriser out.

#include "Other/CLinearBitmapStroke.h"

#include "Core/Rounding.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CLinearBitmapShape.h"
#include "Other/CLinearBitmap_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace zek {

namespace {

using CStrokeRaster = CLinearBitmap::CStrokeRaster;

// Rows and columns beyond the bitmap's in the buffer: a margin on each side.
constexpr int64_t kBufferExtra = 2 * CStrokeRaster::kMargin;
// Keeps clipped segments strictly inside the box's whole pixels.
constexpr double kBoxInset = 1e-5;

// Works byte by byte on coverage that must already be valid, so mergeRow zeroes stale bytes before
// it calls this on them.
void maxInto(uint8_t* destination, const uint8_t* source, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        destination[i] = std::max(destination[i], source[i]);
}

// The stamps of a segment of that length: floor(length * 3.7 / diameter), at least 1 and
// at most what a count holds (not a number gives 1).
int32_t stampCount(double length, double inverseWidth)
{
    // For example, length 10 with diameter 5 gives 10 * 3.7 / 5 = 7.4, so 7 stamps.
    const double steps = std::floor(length * CStrokeRaster::kStampsPerWidth * inverseWidth);
    constexpr double kMost = double(std::numeric_limits<int32_t>::max());
    // Written as a negated comparison because not a number fails every comparison and so lands
    // here too.
    if (!(steps >= 1.0))
        return 1;
    // The limit is tested before the cast, since converting an out-of-range double to an integer
    // is undefined.
    return steps < kMost ? int32_t(steps) : std::numeric_limits<int32_t>::max();
}

// A position inside the clip box in fixed point.
int64_t fixedFloor(double value)
{
    return int64_t(std::floor(value * double(CStrokeRaster::kOne)));
}

bool allFinite(double a, double b, double c, double d)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

} // namespace

// ---- the rasteriser ----------------------------------------------------------------

CLinearBitmap::CStrokeRaster::CStrokeRaster(uint32_t width, uint32_t height)
{
    // Relies on mBuffer starting as null, which makes setSize skip its early return and its
    // release step.
    setSize(width, height);
}

CLinearBitmap::CStrokeRaster::~CStrokeRaster()
{
    releaseBuffer();
}

void CLinearBitmap::CStrokeRaster::releaseBuffer()
{
    if (mBuffer)
        CZekMemAllocator::free(mBuffer);
    mBuffer = nullptr;
}

void CLinearBitmap::CStrokeRaster::setSize(uint32_t width, uint32_t height)
{
    // An unchanged size keeps the block and its old rows; begin marks them empty before the next
    // stroke is stamped.
    if (mBuffer && width == mBufferWidth && height == mBufferHeight)
        return;
    releaseBuffer();
    mBufferWidth = width;
    mBufferHeight = height;
    // Width 100 gives 100 + 32 + 8 = 140 bytes. The stride is not rounded up to a multiple of
    // four, so the header words of a row may be unaligned; they are accessed through pixel::load
    // and pixel::store.
    mRowStride = int64_t(width) + kBufferExtra + kRowHeaderBytes;
    // The size is already recorded and mBuffer is null here, which is the state begin, stampLine
    // and compose test for before touching rows.
    if (width == 0 || height == 0)
        return;
    const uint64_t bytes = uint64_t(height + kBufferExtra) * uint64_t(mRowStride);
    mBuffer = static_cast<uint8_t*>(CZekMemAllocator::alloc(size_t(bytes)));
    // Every row starts empty, so a buffer is never read before a stroke has cleared it.
    for (int64_t row = 0; row < int64_t(height) + kBufferExtra; ++row)
        pixel::store(rowAt(row), kEmptyRow);
}

uint32_t CLinearBitmap::CStrokeRaster::rowFirst(int32_t row) const
{
    return pixel::load(rowAt(row));
}

// Meaningful only when rowFirst is not kEmptyRow: emptying a row rewrites its first word alone and
// leaves the end word stale.
uint32_t CLinearBitmap::CStrokeRaster::rowEnd(int32_t row) const
{
    return pixel::load(rowAt(row) + 4);
}

bool CLinearBitmap::CStrokeRaster::clipSegment(const CClipBox& box, double& x0, double& y0, double& x1, double& y1)
{
    // Must come before the outcodes: not a number compares false with all four sides, would get
    // code 0 and would pass as inside.
    if (!allFinite(x0, y0, x1, y1))
        return true;
    const auto xCode = [&box](double x) { return (x < box.xmin ? 8 : 0) | (x > box.xmax ? 4 : 0); };
    const auto yCode = [&box](double y) { return (y < box.ymin ? 2 : 0) | (y > box.ymax ? 1 : 0); };
    // Clipping works on copies, so a rejection at any later point leaves the caller's coordinates
    // as they were.
    double ax = x0, ay = y0, bx = x1, by = y1;
    int startCode = xCode(ax) | yCode(ay);
    int endCode = xCode(bx) | yCode(by);
    while (startCode | endCode) {
        if (startCode & endCode)
            return true;
        const bool moveStart = startCode != 0;
        const int code = moveStart ? startCode : endCode;
        double& px = moveStart ? ax : bx;
        double& py = moveStart ? ay : by;
        const double dx = bx - ax;
        const double dy = by - ay;
        int moved;
        // The division is sound because the other end does not share this bit, so the two x values
        // differ. With xmin 0, a segment from (-4, 2) to (4, 6) has its start moved to y = 2 + 4 *
        // 4 / 8 = 4, x = 0.
        if (code & 8) {
            py += dy * (box.xmin - px) / dx;
            px = box.xmin;
            // x now equals the boundary exactly, so its own bits are clear; only y can still be
            // outside, and it then takes another turn of the loop.
            moved = yCode(py);
        } else if (code & 4) {
            py += dy * (box.xmax - px) / dx;
            px = box.xmax;
            moved = yCode(py);
        } else if (code & 2) {
            px += dx * (box.ymin - py) / dy;
            py = box.ymin;
            moved = xCode(px);
        } else {
            px += dx * (box.ymax - py) / dy;
            py = box.ymax;
            moved = xCode(px);
        }
        (moveStart ? startCode : endCode) = moved;
    }
    // Coordinates near the ends of the double range can overflow on the way.
    if (!allFinite(ax, ay, bx, by))
        return true;
    x0 = ax;
    y0 = ay;
    x1 = bx;
    y1 = by;
    return false;
}

void CLinearBitmap::CStrokeRaster::begin(const CPointF* points, int32_t count, const CBrush& brush, double x,
                                         double y)
{
    mTiles = brush.masks();
    mSize = uint32_t(std::max(brush.size(), 0));
    mBits = uint32_t(brush.subBits());
    // One atlas row holds the masks of all horizontal phases side by side: size 5 with 2 bits
    // gives 5 * 4 = 20 bytes.
    mTileRowLength = int32_t(mSize << mBits);
    mPhaseMask = (1u << mBits) - 1;
    mPhaseShift = uint32_t(kFractionBits) - mBits;
    if (!mBuffer)
        return;
    // Only the first word of each row is reset; mergeRow zeroes coverage bytes when it needs them.
    // This runs before the argument checks, so a stroke that stamps nothing also composes nothing
    // instead of showing the previous one.
    for (int64_t row = 0; row < int64_t(mBufferHeight) + kBufferExtra; ++row)
        pixel::store(rowAt(row), kEmptyRow);
    if (count < 2 || !points || mSize == 0 || !mTiles || !(brush.diameter() > 0.0))
        return;

    const double offset = double(kMargin) - brush.centreOffset();
    // For width 100 and size 8 the upper limit is just under 124, so the last stamp starts at
    // column 123 and ends at 130, within the 132 coverage bytes.
    const CClipBox box{kBoxInset, kBoxInset, double(mBufferWidth) - mSize + kBufferExtra - kBoxInset,
                       double(mBufferHeight) - mSize + kBufferExtra - kBoxInset};
    const double ox = x + offset;
    const double oy = y + offset;
    const double inverseWidth = 1.0 / brush.diameter();

    bool lastAccepted = false;
    double endX = 0.0;
    double endY = 0.0;
    for (int32_t i = 0; i + 1 < count; ++i) {
        double x0 = points[i].x + ox;
        double y0 = points[i].y + oy;
        double x1 = points[i + 1].x + ox;
        double y1 = points[i + 1].y + oy;
        lastAccepted = !clipSegment(box, x0, y0, x1, y1);
        if (!lastAccepted)
            continue;
        const double dx = x1 - x0;
        const double dy = y1 - y0;
        const int32_t steps = stampCount(std::sqrt(dx * dx + dy * dy), inverseWidth);
        // Turns the segment's extent into one fixed-point step: dx = 10 in 7 steps gives 10 * 2^20
        // / 7, rounded to 1497966.
        const double scale = double(kOne) / steps;
        stampLine(fixedFloor(x0), fixedFloor(y0), roundToInt64(dx * scale), roundToInt64(dy * scale), steps);
        endX = x1;
        endY = y1;
    }
    // endX and endY hold the clipped end, not the original point. The zero step does not matter,
    // as a single stamp is made.
    if (lastAccepted)
        stampLine(fixedFloor(endX), fixedFloor(endY), 0, 0, 1);
}

// Keeps the rule that all bytes in [first, end) are valid, whichever case applies. The caller must
// have made sure that column + mSize fits in the row.
void CLinearBitmap::CStrokeRaster::mergeRow(uint8_t* row, uint32_t column, const uint8_t* maskRow)
{
    uint8_t* coverage = row + kRowHeaderBytes;
    const uint32_t first = pixel::load(row);
    const uint32_t end = pixel::load(row + 4);
    const uint32_t stampEnd = column + mSize;
    // Tested first because first and end cannot be compared with the stamp while the row is empty.
    if (first == kEmptyRow) {
        std::memcpy(coverage + column, maskRow, mSize);
        pixel::store(row, column);
        pixel::store(row + 4, stampEnd);
    } else if (column < first) {
        // The whole gap is zeroed, even past the stamp's end. With size 4, a row [10, 14) and a
        // stamp at 5, bytes 5 to 9 are cleared, 5 to 8 take the mask, and byte 9 stays 0 inside
        // the new range [5, 14).
        std::memset(coverage + column, 0, first - column);
        maxInto(coverage + column, maskRow, mSize);
        // All stamps of a stroke have one size: one that starts further left ends
        // before the old end, which stays.
        pixel::store(row, column);
    } else if (stampEnd <= end) {
        maxInto(coverage + column, maskRow, mSize);
    } else if (column >= end) {
        // A row [2, 6) with a stamp of size 4 at 9 gets bytes 6 to 8 cleared and becomes [2, 13).
        std::memset(coverage + end, 0, column - end);
        std::memcpy(coverage + column, maskRow, mSize);
        pixel::store(row + 4, stampEnd);
    } else {
        // Here first <= column < end < stampEnd, so neither subtraction wraps. A row [2, 6) with a
        // stamp of size 4 at 4 has an overlap of 2; the other two bytes go to 6 and 7, and end
        // becomes 8.
        const uint32_t overlap = end - column;
        maxInto(coverage + column, maskRow, overlap);
        std::memcpy(coverage + end, maskRow + overlap, mSize - overlap);
        pixel::store(row + 4, stampEnd);
    }
}

void CLinearBitmap::CStrokeRaster::stampLine(int64_t x, int64_t y, int64_t dx, int64_t dy, int32_t steps)
{
    if (!mBuffer || !mTiles || mSize == 0)
        return;
    // The last stamp position that fits; the clip box keeps segments inside it, but the
    // rounded step of a long, shallow segment can drift a little past it.
    const int64_t lastColumn = int64_t(mBufferWidth) + kBufferExtra - mSize;
    const int64_t lastRow = int64_t(mBufferHeight) + kBufferExtra - mSize;
    for (int32_t k = 0; k < steps; ++k, x += dx, y += dy) {
        // p counts sub-pixel steps. With 2 bits, position 5.75 becomes 23, which splits into
        // column 23 >> 2 = 5 and phase 23 & 3 = 3.
        const int64_t p = x >> mPhaseShift;
        const int64_t q = y >> mPhaseShift;
        const int64_t column = std::clamp<int64_t>(p >> mBits, 0, lastColumn);
        const int64_t top = std::clamp<int64_t>(q >> mBits, 0, lastRow);
        const uint32_t phaseX = uint32_t(p) & mPhaseMask;
        const uint32_t phaseY = uint32_t(q) & mPhaseMask;
        // Each vertical phase takes size atlas rows. With size 5 and 2 bits, phases x = 3 and y =
        // 1 start at 1 * 5 * 20 + 3 * 5 = 115.
        const uint8_t* tile = mTiles + (int64_t(phaseY) * mSize * mTileRowLength) + int64_t(phaseX) * mSize;
        for (uint32_t r = 0; r < mSize; ++r)
            mergeRow(rowAt(top + r), uint32_t(column), tile + int64_t(r) * mTileRowLength);
    }
}

void CLinearBitmap::CStrokeRaster::compose(CLinearBitmap& bitmap, const CRect& clip, const CColor& color,
                                           uint32_t shadeIndex, double opacity) const
{
    if (!mBuffer || !bitmap.pixels())
        return;
    const uint32_t value = shadePixel(color, shadeIndex);
    // Opacity 0.5 with an opaque colour gives a = 64, so coverage 200 blends with weight 12800.
    const int32_t a = std::clamp(roundToInt32(opacity * 128.0 * color.opacity()), 0, 128);
    const int64_t left = std::max<int64_t>(clip.x, 0);
    // The sum is taken in 64 bits so that a clip near the end of the 32-bit range cannot overflow.
    // An empty intersection simply leaves the loops without a turn.
    const int64_t right = std::min<int64_t>({int64_t(clip.x) + clip.width, bitmap.width(), mBufferWidth});
    const int64_t top = std::max<int64_t>(clip.y, 0);
    const int64_t bottom = std::min<int64_t>({int64_t(clip.y) + clip.height, bitmap.height(), mBufferHeight});
    for (int64_t y = top; y < bottom; ++y) {
        const uint8_t* row = rowAt(y + kMargin);
        const uint32_t first = pixel::load(row);
        if (first == kEmptyRow)
            continue;
        // first is widened before the margin is taken off, because a stamp hanging over the left
        // edge gives a negative column; left, at least 0, then bounds it.
        const int64_t from = std::max<int64_t>(int64_t(first) - kMargin, left);
        const int64_t to = std::min<int64_t>(int64_t(pixel::load(row + 4)) - kMargin, right);
        // Shifted by the margin so that it can be indexed with the bitmap's own x.
        const uint8_t* coverage = row + kRowHeaderBytes + kMargin;
        for (int64_t x = from; x < to; ++x) {
            const int32_t c = coverage[x];
            if (c < 3)
                continue;
            pixel::blend4(bitmap.pixelAt(int32_t(x), int32_t(y)), value, c * a);
        }
    }
}

// ---- the stroke drawers ------------------------------------------------------------

void CLinearBitmap::strokePoints(const CShape& shape, const CPointF* points, int32_t count, int32_t x, int32_t y,
                                 const CRect& clip)
{
    if (!mPixels || !shape.brush || !shape.color)
        return;
    // The rasteriser is created at the first stroke and kept, so later strokes on a bitmap of the
    // same size reuse its buffer.
    if (!mStrokeRaster)
        mStrokeRaster = std::make_unique<CStrokeRaster>(mWidth, mHeight);
    else
        mStrokeRaster->setSize(mWidth, mHeight);
    // begin has to run before compose, which reads only the rows that begin left in the buffer.
    mStrokeRaster->begin(points, count, *shape.brush, double(x), double(y));
    mStrokeRaster->compose(*this, clip, *shape.color, shape.shadeIndex, shape.opacity);
}

void CLinearBitmap::drawStroke(const CShape& shape, int32_t x, int32_t y, const CRect& clip)
{
    strokePoints(shape, shape.points.data(), shape.usableCount(), x, y, clip);
}

void CLinearBitmap::drawStrokeColumns(const CShape& shape, int32_t x, int32_t y, const CRect& clip)
{
    const int32_t count = shape.usableCount();
    // Checked here, ahead of strokePoints, because the lines below read the first point and the
    // brush's size.
    if (count < 2 || !shape.brush)
        return;
    // Point i lies in column firstColumn + i (before the offset); keep those within a
    // brush of the clip, whose stamps can reach into it.
    const int64_t firstColumn = shapeCoordinate::floor(shape.points[0].x);
    const int64_t size = shape.brush->size();
    // With clip.x 100, width 50, size 8, x 10 and firstColumn 0, the range is 82 up to 148, so
    // points 82 to 147 are stroked, landing in columns 92 to 157.
    const int64_t from = std::max<int64_t>(int64_t(clip.x) - size - x - firstColumn, 0);
    const int64_t to = std::min<int64_t>(int64_t(clip.x) + clip.width + size - x - firstColumn, count);
    if (to - from < 2)
        return;
    strokePoints(shape, shape.points.data() + from, int32_t(to - from), x, y, clip);
}

} // namespace zek
