#pragma once
// CLinearBitmap::CStrokeRaster: the anti-aliased stroke rasteriser of a bitmap. A stroke
// is drawn in two passes: begin stamps a brush's coverage masks (Other/CBrush.h) along
// every segment of a polyline into a private coverage buffer, taking the maximum where
// stamps overlap; compose then blends the colour into the bitmap once per covered
// pixel. So a stroke has the same density however densely it is stamped, and parts that
// cross or touch do not darken.
//
// The coverage buffer: (height + 32) rows of (width + 40) bytes for a bitmap of width x
// height pixels. A row is {u32 first, u32 end, then width + 32 coverage bytes}; first
// kEmptyRow marks an empty row, otherwise the bytes from first up to (not including)
// end are valid and the rest is stale. Buffer coordinates are bitmap coordinates plus
// kMargin (16) both ways, so a stamp (at most 16 pixels) that hangs over the bitmap's
// edges still lands in the buffer.
//
// Positions are 64-bit fixed point with 20 fraction bits (kOne = 2^20 is one pixel); a
// position's top bits are the pixel, the next subBits bits the sub-pixel phase that
// picks the brush's mask.
//
// Stamping (begin): each point is moved by (x, y) and by kMargin - the brush's centre
// offset, so the disc's centre falls half a pixel right of and below the point. Each
// segment is clipped to the box in which a whole stamp fits in the buffer (clipSegment);
// a rejected segment is skipped, and when it is the last one the stroke ends without an
// end stamp. An accepted segment of length L gets steps = floor(L * 3.7 / diameter)
// stamps (at least 1, at most 2^31 - 1) from its start in steps of its length / steps,
// rounded to the fixed point; its end is stamped by the next segment, the end of the
// last accepted segment by one extra stamp. A segment with a point that is not a finite
// number is rejected.
//
// Merging a stamp's mask row into a buffer row (stampLine), the stamp covering columns
// c to c + size - 1:
//   empty row                   the row becomes [c, c + size) and takes the mask row;
//   c < first                   first = c, bytes from c to the old first zeroed, then
//                               the mask row merged by maximum (a stamp starting
//                               further left ends before the old end: all stamps of a
//                               stroke have one size);
//   inside [first, end)         merged by maximum;
//   c >= end                    bytes from end to c zeroed, the mask row copied, end =
//                               c + size;
//   across end                  the overlap merged by maximum, the rest copied, end =
//                               c + size.
//
// Composing: the colour is the shade's (white without a table or for an index of 256
// and more), a = opacity * 128 * colour opacity rounded and held to 0..128; every pixel
// of the clip with coverage c of 3 or more gets the four-byte blend with w = c * a (so
// full coverage at full opacity blends with 32640, never quite 32768).
//
// Threads: none of its own; it belongs to one bitmap and is used by the thread drawing
// into that bitmap. Allocation: the coverage buffer (pool), in the constructor and in
// setSize when the size changes; begin, stampLine and compose allocate nothing.

#include "Other/CLinearBitmap.h"

#include <cstdint>

namespace zek {

class CBrush;
class CColor;

class CLinearBitmap::CStrokeRaster : public CZekMemAllocator
{
public:
    static constexpr int32_t kMargin = 16;
    static constexpr int32_t kFractionBits = 20;
    static constexpr int64_t kOne = int64_t(1) << kFractionBits;
    static constexpr uint32_t kEmptyRow = 0xFFFFFFFFu;
    // Bytes of a row before its coverage (first and end).
    static constexpr int32_t kRowHeaderBytes = 8;
    // Stamps per stamping distance: segments get floor(length * 3.7 / diameter) stamps.
    static constexpr double kStampsPerWidth = 3.7;

    // The box segments are clipped to, in buffer coordinates.
    struct CClipBox
    {
        double xmin = 0.0;
        double ymin = 0.0;
        double xmax = 0.0;
        double ymax = 0.0;
    };

    // A rasteriser with a coverage buffer for a bitmap of that size (none when either is
    // 0). Allocates the buffer.
    CStrokeRaster(uint32_t width, uint32_t height);
    ~CStrokeRaster();
    CStrokeRaster(const CStrokeRaster&) = delete;
    CStrokeRaster& operator=(const CStrokeRaster&) = delete;

    // Makes the buffer fit a bitmap of that size: when it differs from the current one,
    // the old buffer is freed and a new one allocated (none when either is 0). Nothing
    // of an earlier stroke survives.
    void setSize(uint32_t width, uint32_t height);

    // Clears the buffer and stamps the polyline of count points, moved by (x, y), with
    // the brush (see the file comment). Fewer than two points, a brush that was never
    // built and a brush whose diameter is not above 0 (its disc covers nothing) stamp
    // nothing. The brush must stay unchanged until the stroke is composed. Nothing
    // without a buffer.
    void begin(const CPointF* points, int32_t count, const CBrush& brush, double x, double y);

    // Cohen-Sutherland: outcode bit 8 for x < xmin, 4 for x > xmax, 2 for y < ymin, 1 for
    // y > ymax. While an end is outside, two codes sharing a bit reject the segment;
    // otherwise the start is moved when it is outside, else the end, to the boundary of
    // its first bit in the order 8, 4, 2, 1, along the segment, and its code is taken
    // again from the other axis only. Returns true when rejected (the coordinates are
    // then left alone), false with the clipped coordinates written back. A segment with
    // a coordinate that is not a finite number, or that would be clipped to one, is
    // rejected.
    static bool clipSegment(const CClipBox& box, double& x0, double& y0, double& x1, double& y1);

    // steps stamps of the current brush from the fixed-point position (x, y) in buffer
    // coordinates, moving by (dx, dy) after each, merged into the rows as the file
    // comment lays out. A stamp is kept inside the buffer: one whose rounding drifted past
    // an edge is stamped at that edge. Only after begin has taken a brush.
    void stampLine(int64_t x, int64_t y, int64_t dx, int64_t dy, int32_t steps);

    // Blends the stroke into the bitmap within the clip rectangle (cut to the bitmap and
    // to the buffer). Leaves the buffer as it is.
    void compose(CLinearBitmap& bitmap, const CRect& clip, const CColor& color, uint32_t shadeIndex,
                 double opacity) const;

    // ---- the buffer, for whoever inspects a stroke -------------------------------------

    uint32_t bufferWidth() const { return mBufferWidth; }
    uint32_t bufferHeight() const { return mBufferHeight; }
    bool hasBuffer() const { return mBuffer != nullptr; }
    // Rows and columns in buffer coordinates: rows 0 to bufferHeight() + 31, coverage
    // bytes 0 to bufferWidth() + 31.
    uint32_t rowFirst(int32_t row) const;
    uint32_t rowEnd(int32_t row) const;
    const uint8_t* rowCoverage(int32_t row) const { return rowAt(row) + kRowHeaderBytes; }

private:
    uint8_t* rowAt(int64_t row) { return mBuffer + row * mRowStride; }
    const uint8_t* rowAt(int64_t row) const { return mBuffer + row * mRowStride; }
    void releaseBuffer();
    // Merges one mask row of size bytes at coverage column `column` into the row.
    void mergeRow(uint8_t* row, uint32_t column, const uint8_t* maskRow);

    const uint8_t* mTiles = nullptr; // the brush's atlas
    int32_t mTileRowLength = 0;      // size << bits
    uint32_t mSize = 0;
    uint32_t mBits = 0;
    uint32_t mPhaseMask = 0;
    uint32_t mPhaseShift = 0;        // kFractionBits - bits
    uint32_t mBufferWidth = 0;
    uint32_t mBufferHeight = 0;
    uint8_t* mBuffer = nullptr;      // pool block, its first row first
    int64_t mRowStride = 0;          // buffer width + 40
};

} // namespace zek
