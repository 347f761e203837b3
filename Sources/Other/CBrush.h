#pragma once
// CBrush: a round, anti-aliased pen tip prepared in advance. It holds the coverage masks
// of one disc, one mask for every sub-pixel position of the disc's centre, so that a
// stroke is drawn by copying masks instead of computing coverage per pixel.
// CBrushCache builds brushes on demand and keeps them by diameter.
//
// The atlas: with S = 2^subBits positions per axis, a square of (S * size) rows of
// (S * size) bytes. The mask of sub-pixel position (i, j), i and j from 0 to S - 1, is
// the size x size block whose top-left byte is at column i * size of row j * size; it
// shows the disc with its centre moved right by i / S and down by j / S of a pixel from
// (r, r) in the mask's pixel coordinates (pixel x covers x to x + 1). A byte is the
// coverage of one pixel, 0 (none) to 255 (full).
//
// Coverage: for each mask row, 40 horizontal sample lines at y + 0.0125 + k * 0.025
// (k = 0 to 39) are cut by the disc exactly, each column adds the length of the cut
// inside it (0 to 1), and the sum times 6.375 (255 / 40) is rounded, halves away from
// zero. 40 full lines give exactly 255.
//
// Size: n = ceil(1 + diameter); size = min(n, 16). The radius is diameter / 2 while n is
// at most 16, else 7.5: brushes wider than 15 pixels are drawn as 15-pixel discs. A
// diameter that is negative or not a number is taken as 0, the empty disc (size 1, every
// byte 0), so a damaged width never paints.
//
// Stamping: the stroke rasteriser places a mask at the stamp point minus centreOffset
// (r - 0.5) and picks the mask by the fraction of that position in steps of 1 / S, so
// the disc's centre falls half a pixel right of and below the point.
//
// Stored form (little-endian, unpadded): f64 centreOffset, f64 diameter, i32 size,
// i32 subBits, u32 D, then the D atlas bytes. Reading refuses a size outside 1..16,
// subBits outside 0..4 and a D other than (S * size)^2 with "Damaged brush: <what>.",
// so a brush that reads can be stamped anywhere in its atlas.
//
// The atlas is owned, or borrowed: a brush read through a stream that lends its memory
// (CInputStream::getStaticData) points into that memory and is valid only as long as it.
//
// Threads: no lock. A brush is built or read once and never changed afterwards; any
// thread may then read it. Building allocates the atlas from the pool (at most 65,536
// bytes, for 16 x 16 positions of 16-pixel masks).

#include "Core/CDataBuffer.h"
#include "Core/CMap.h"
#include "Core/CZekMemAllocator.h"
#include "Platform/RecursiveMutex.h"

#include <cstdint>

namespace zek {

class CErrorList;
class CInputStream;
class COutputStream;

class CBrush : public CZekMemAllocator
{
public:
    static constexpr int32_t kMaxSize = 16;
    static constexpr int32_t kMaxSubBits = 4;
    // Bytes of the stored form before the atlas (the atlas count included).
    static constexpr int32_t kStoredHeaderBytes = 28;

    // An empty brush: size 0, no atlas. Allocates nothing.
    CBrush() noexcept = default;
    ~CBrush() = default;
    CBrush(const CBrush&) = delete;
    CBrush& operator=(const CBrush&) = delete;

    // Distance from a mask's top-left corner to the disc's centre at position 0, minus
    // half a pixel: r - 0.5 once built.
    double centreOffset() const { return mCentreOffset; }
    // The diameter asked for (0 for one that was negative or not a number).
    double diameter() const { return mDiameter; }
    // Edge of one mask in pixels, 1 to 16 once built or read.
    int32_t size() const { return mSize; }
    // log2 of the sub-pixel positions per axis, 0 to 4.
    int32_t subBits() const { return mSubBits; }

    // The atlas, borrowed or owned, its bytes per row (S * size) and its byte count.
    const uint8_t* masks() const { return mBorrowedMasks ? mBorrowedMasks : mMasks.data(); }
    int32_t atlasRowBytes() const { return mSize << mSubBits; }
    uint32_t atlasBytes() const { return uint32_t(atlasRowBytes()) * uint32_t(atlasRowBytes()); }
    bool borrowsMasks() const { return mBorrowedMasks != nullptr; }
    // The top-left byte of the mask of sub-pixel position (i, j); its rows are
    // atlasRowBytes() apart.
    const uint8_t* mask(int32_t i, int32_t j) const
    {
        return masks() + (int64_t(j) * atlasRowBytes() + i) * mSize;
    }

    // The diameter a brush is built for: the given one, or 0 when it is negative or not
    // a number.
    static double usableDiameter(double diameter) { return diameter > 0.0 ? diameter : 0.0; }

    // Computes size, radius, atlas and centreOffset for the diameter (see the file
    // comment); the brush then owns its atlas. subBits must be 0 to 4.
    void build(int32_t subBits, double diameter);

    // Writes the n x n coverage block of a disc of the given diameter centred at
    // (centreX, centreY) in the block's pixel coordinates, sampled as build samples, with
    // no limit on the radius. Rows are rowStride bytes apart. A diameter that is not
    // above 0 and a centre that is not finite cover nothing. Allocates nothing.
    static void renderDisc(int32_t n, uint8_t* destination, int32_t rowStride, double diameter, double centreX,
                           double centreY);

    // Loads the stored form. The atlas is borrowed when the stream lends its memory,
    // else copied into the owned buffer. On failure the brush is left as it was: stream
    // errors come back with a frame, a damaged brush as described in the file comment.
    [[nodiscard]] CErrorList* read(CInputStream& stream);
    // Stores the stored form with the atlas in use, borrowed or owned, so a borrowed
    // brush writes back what it read. Stream errors come back with a frame.
    [[nodiscard]] CErrorList* write(COutputStream& stream) const;

private:
    double mCentreOffset = 0.0;
    CDataBuffer mMasks;                      // the owned atlas, when not borrowed
    const uint8_t* mBorrowedMasks = nullptr; // inside the lender's memory
    double mDiameter = 0.0;
    int32_t mSize = 0;
    int32_t mSubBits = 0;
};

// CBrushCache: the brushes of the editor by diameter, built with 16 x 16 sub-pixel
// positions the first time a diameter is asked for. Diameters are compared exactly, after
// usableDiameter (so every negative or not-a-number diameter shares the empty brush).
// A brush stays in the cache, at a fixed address, until the cache is destroyed.
//
// The cache is a plain object owned by whoever draws strokes; it holds pool memory, so
// it must go before the pool does at unload (never a static).
//
// Threads: any thread. get takes the cache's mutex (a recursive pthread mutex) for the
// look-up and, for a new diameter, for the whole build (all 256 masks), so threads
// asking for the same new diameter get one brush. The brushes handed out are never
// changed, and are read without the lock.
class CBrushCache : public CZekMemAllocator
{
public:
    static constexpr int32_t kSubBits = 4;

    CBrushCache() noexcept = default;
    // Destroys every brush; none may be in use any more.
    ~CBrushCache() = default;
    CBrushCache(const CBrushCache&) = delete;
    CBrushCache& operator=(const CBrushCache&) = delete;

    // The brush of that diameter, built (pool memory, under the lock) when it is not
    // there yet. Never null.
    const CBrush* get(double diameter);

private:
    platform::CRecursiveMutex mMutex;
    CMap<double, CBrush> mBrushes; // guarded by mMutex
};

} // namespace zek
