// Brushes: sizes and radii, masks worked out by hand, every mask byte against the disc's
// area in its pixel found here by fine sampling, the empty disc, the stored form through
// lending and copying streams, damaged brushes, and the cache alone and under threads.

#include "Other/CBrush.h"

#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

#include "ImageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <latch>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The area of the unit pixel (x, y) inside the disc of radius r centred at (cx, cy),
// from 1,000 vertical lines across the pixel, each cut by the disc exactly. Pixels wholly
// inside or outside are decided from their nearest and farthest points.
double discAreaInPixel(double r, double cx, double cy, int x, int y)
{
    const double nearX = std::max({x - cx, 0.0, cx - (x + 1)});
    const double nearY = std::max({y - cy, 0.0, cy - (y + 1)});
    if (nearX * nearX + nearY * nearY >= r * r)
        return 0.0;
    const double farX = std::max(std::abs(x - cx), std::abs(x + 1 - cx));
    const double farY = std::max(std::abs(y - cy), std::abs(y + 1 - cy));
    if (farX * farX + farY * farY <= r * r)
        return 1.0;
    constexpr int kLines = 1000;
    double sum = 0.0;
    for (int m = 0; m < kLines; ++m) {
        const double u = x + (m + 0.5) / kLines - cx;
        if (u * u >= r * r)
            continue;
        const double h = std::sqrt(r * r - u * u);
        const double top = std::max(cy - h, double(y));
        const double bottom = std::min(cy + h, double(y + 1));
        if (bottom > top)
            sum += bottom - top;
    }
    return sum / kLines;
}

// The size x size mask of sub-pixel position (i, j), row by row.
Bytes maskBytes(const CBrush& brush, int i, int j)
{
    Bytes out;
    const uint8_t* mask = brush.mask(i, j);
    for (int y = 0; y < brush.size(); ++y)
        out.insert(out.end(), mask + y * brush.atlasRowBytes(), mask + y * brush.atlasRowBytes() + brush.size());
    return out;
}

Bytes atlas(const CBrush& brush)
{
    return Bytes(brush.masks(), brush.masks() + brush.atlasBytes());
}

void expectSameBrush(const CBrush& a, const CBrush& b)
{
    EXPECT_EQ(a.centreOffset(), b.centreOffset());
    EXPECT_EQ(a.diameter(), b.diameter());
    EXPECT_EQ(a.size(), b.size());
    EXPECT_EQ(a.subBits(), b.subBits());
    EXPECT_EQ(atlas(a), atlas(b));
}

// The stored form laid out by hand.
Bytes storedBrush(double centreOffset, double diameter, int32_t size, int32_t subBits, const Bytes& atlasBytes)
{
    Bytes out;
    putF64(out, centreOffset);
    putF64(out, diameter);
    putLE(out, uint32_t(size), 4);
    putLE(out, uint32_t(subBits), 4);
    putLE(out, atlasBytes.size(), 4);
    return concat(out, atlasBytes);
}

} // namespace

// ---- building -----------------------------------------------------------------------

TEST(Brush, SizeRadiusAndAtlasFollowTheDiameter)
{
    struct Case { const char* name; int subBits; double diameter; int size; double radius; double storedDiameter; };
    const Case cases[] = {
        {"diameter 1",                  4, 1.0,   2,  0.5,  1.0},
        {"diameter 3, one position",    0, 3.0,   4,  1.5,  3.0},
        {"diameter 14.5: n = 16",       4, 14.5,  16, 7.25, 14.5},
        {"diameter 15",                 4, 15.0,  16, 7.5,  15.0},
        {"diameter 15.01: n = 17",      4, 15.01, 16, 7.5,  15.01},
        {"diameter 20",                 4, 20.0,  16, 7.5,  20.0},
        {"infinite diameter",           2, kInf,  16, 7.5,  kInf},
        {"diameter 0",                  4, 0.0,   1,  0.0,  0.0},
        {"negative diameter",           4, -3.0,  1,  0.0,  0.0},
        {"diameter below -1",           1, -20.0, 1,  0.0,  0.0},
        {"diameter not a number",       4, kNaN,  1,  0.0,  0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBrush brush;
        brush.build(c.subBits, c.diameter);
        EXPECT_EQ(brush.size(), c.size);
        EXPECT_EQ(brush.subBits(), c.subBits);
        EXPECT_EQ(brush.centreOffset(), c.radius - 0.5);
        EXPECT_EQ(brush.diameter(), c.storedDiameter);
        EXPECT_EQ(brush.atlasRowBytes(), c.size << c.subBits);
        EXPECT_EQ(brush.atlasBytes(), uint32_t((c.size << c.subBits) * (c.size << c.subBits)));
        EXPECT_FALSE(brush.borrowsMasks());
    }
}

TEST(Brush, MasksWorkedOutByHand)
{
    struct Case { const char* name; int subBits; double diameter; int i, j; Bytes mask; };
    const Case cases[] = {
        {"diameter 1 at (0, 0)", 4, 1.0, 0, 0, {201, 0,
                                                0,   0}},
        {"diameter 3, one position", 0, 3.0, 0, 0, {139, 248, 139, 0,
                                                    248, 255, 248, 0,
                                                    139, 248, 139, 0,
                                                    0,   0,   0,   0}},
        // Moved half a pixel right and down, the unit disc sits in the middle of the 2 x 2
        // mask: a quarter of its area in each pixel, 255 * pi / 16 = 50.07.
        {"diameter 1 at (8, 8)", 4, 1.0, 8, 8, {50, 50,
                                                50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBrush brush;
        brush.build(c.subBits, c.diameter);
        EXPECT_EQ(maskBytes(brush, c.i, c.j), c.mask);
    }
}

// Sampling a disc with 40 lines per pixel row misses a sliver where a sample line only
// just misses the top or bottom of a large disc; with the rounding of the byte that stays
// under 2.5 of 255 for every diameter the brush is built for.
TEST(Brush, EveryMaskByteIsTheDiscAreaInItsPixel)
{
    constexpr double kTolerance = 2.5;
    const double diameters[] = {0.5, 1.0, 2.0, 3.0, 4.7, 7.25, 10.0, 15.0, 20.0};
    for (double diameter : diameters) {
        SCOPED_TRACE("diameter " + std::to_string(diameter));
        CBrush brush;
        brush.build(CBrushCache::kSubBits, diameter);
        const double r = brush.centreOffset() + 0.5;
        const int positions = 1 << brush.subBits();
        double worst = 0.0;
        std::string where;
        for (int j = 0; j < positions; ++j) {
            for (int i = 0; i < positions; ++i) {
                const Bytes mask = maskBytes(brush, i, j);
                for (int y = 0; y < brush.size(); ++y) {
                    for (int x = 0; x < brush.size(); ++x) {
                        const double expected =
                            255.0 * discAreaInPixel(r, r + double(i) / positions, r + double(j) / positions, x, y);
                        const int got = mask[size_t(y * brush.size() + x)];
                        if (std::abs(got - expected) > worst) {
                            worst = std::abs(got - expected);
                            where = "position (" + std::to_string(i) + ", " + std::to_string(j) + ") pixel (" +
                                    std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(got) +
                                    " for " + std::to_string(expected);
                        }
                    }
                }
            }
        }
        EXPECT_LE(worst, kTolerance) << where;
    }
}

TEST(Brush, RenderedDiscHasTheAreaOfItsPixelsWithoutSizeLimit)
{
    // A 30-pixel disc, twice what a brush holds, off the block's grid.
    constexpr int kN = 32;
    const double cx = 15.8, cy = 16.3, diameter = 30.0;
    Bytes block(kN * kN);
    CBrush::renderDisc(kN, block.data(), kN, diameter, cx, cy);
    for (int y = 0; y < kN; ++y) {
        for (int x = 0; x < kN; ++x) {
            const double expected = 255.0 * discAreaInPixel(diameter / 2, cx, cy, x, y);
            EXPECT_NEAR(block[size_t(y * kN + x)], expected, 2.5) << "pixel (" << x << ", " << y << ")";
        }
    }
}

TEST(Brush, RenderedDiscEqualsTheBuiltMaskAtTheSameCentre)
{
    struct Case { const char* name; double diameter; int i, j; };
    const Case cases[] = {
        {"diameter 1 at (0, 0)",     1.0,  0,  0},
        {"diameter 3 at (5, 11)",    3.0,  5,  11},
        {"diameter 7.3 at (15, 1)",  7.3,  15, 1},
        {"diameter 15 at (9, 15)",   15.0, 9,  15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBrush brush;
        brush.build(CBrushCache::kSubBits, c.diameter);
        const int n = brush.size();
        const double r = c.diameter / 2;
        // Rows three bytes wider than the block: the bytes between them stay untouched.
        const int stride = n + 3;
        Bytes block(size_t(stride * n), 0xEE);
        CBrush::renderDisc(n, block.data(), stride, c.diameter, r + c.i / 16.0, r + c.j / 16.0);
        Bytes rendered;
        for (int y = 0; y < n; ++y) {
            rendered.insert(rendered.end(), block.begin() + y * stride, block.begin() + y * stride + n);
            for (int pad = n; pad < stride; ++pad)
                EXPECT_EQ(block[size_t(y * stride + pad)], 0xEE);
        }
        EXPECT_EQ(rendered, maskBytes(brush, c.i, c.j));
    }
}

TEST(Brush, DiscsOfNoSizeOrNoPlaceCoverNothing)
{
    struct Case { const char* name; double diameter; double centreX, centreY; };
    const Case cases[] = {
        {"diameter 0",                0.0,   1.5,  1.5},
        {"negative diameter",         -3.0,  1.5,  1.5},
        {"diameter below -1",         -20.0, 1.5,  1.5},
        {"diameter not a number",     kNaN,  1.5,  1.5},
        {"negative infinite",         -kInf, 1.5,  1.5},
        {"centre x not a number",     3.0,   kNaN, 1.5},
        {"centre y not a number",     3.0,   1.5,  kNaN},
        {"infinite centre",           3.0,   kInf, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block(16, 0xEE);
        CBrush::renderDisc(4, block.data(), 4, c.diameter, c.centreX, c.centreY);
        EXPECT_EQ(block, Bytes(16, 0));
        if (std::isfinite(c.centreX) && std::isfinite(c.centreY)) {
            CBrush brush;
            brush.build(CBrushCache::kSubBits, c.diameter);
            EXPECT_EQ(atlas(brush), Bytes(256, 0));
        }
    }
    // An infinite disc covers everything it is asked for.
    Bytes block(9, 0);
    CBrush::renderDisc(3, block.data(), 3, kInf, 1.0, 1.0);
    EXPECT_EQ(block, Bytes(9, 255));
}

// ---- stored form --------------------------------------------------------------------

TEST(Brush, StoredFormIsLaidOutFieldByField)
{
    CBrush brush;
    brush.build(1, 1.0);
    EXPECT_EQ(streamedBytes(brush), storedBrush(0.0, 1.0, 2, 1, atlas(brush)));
}

TEST(Brush, ReadAfterWriteLendingAndCopying)
{
    struct Case { const char* name; int subBits; double diameter; };
    const Case cases[] = {
        {"diameter 3.5, 16 positions", 4, 3.5},
        {"diameter 20, 16 positions",  4, 20.0},
        {"diameter 0, one position",   0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBrush original;
        original.build(c.subBits, c.diameter);
        // Two brushes back to back, so each read must stop at its own atlas.
        const Bytes one = streamedBytes(original);
        const Bytes stored = concat(one, one);

        CMemoryReader copying(stored.data(), int32_t(stored.size()));
        CBrush copied;
        copied.build(2, 5.0);
        ASSERT_EQ(takeMessage(copied.read(copying)), "");
        EXPECT_FALSE(copied.borrowsMasks());
        expectSameBrush(copied, original);

        CMemoryReaderStatic lending(stored.data(), int32_t(stored.size()));
        CBrush borrowed;
        borrowed.build(2, 5.0);
        ASSERT_EQ(takeMessage(borrowed.read(lending)), "");
        EXPECT_TRUE(borrowed.borrowsMasks());
        EXPECT_EQ(borrowed.masks(), stored.data() + CBrush::kStoredHeaderBytes);
        expectSameBrush(borrowed, original);
        uint64_t position = 0;
        ASSERT_EQ(lending.getPosition(position), nullptr);
        EXPECT_EQ(position, one.size());
        // Written back, a borrowed brush loses nothing; the second one reads as well.
        EXPECT_EQ(streamedBytes(borrowed), one);
        CBrush second;
        ASSERT_EQ(takeMessage(second.read(lending)), "");
        EXPECT_EQ(second.masks(), stored.data() + one.size() + CBrush::kStoredHeaderBytes);
        expectSameBrush(second, original);

        // Built again, the brush owns its atlas once more.
        borrowed.build(c.subBits, c.diameter);
        EXPECT_FALSE(borrowed.borrowsMasks());
        expectSameBrush(borrowed, original);
    }
}

// A damaged brush is refused with what is wrong; a stream that ends early fails with the
// stream's own error (null message). Either way the brush read into stays as it was.
TEST(Brush, FailedReadsLeaveTheBrushAsItWas)
{
    const Bytes whole = storedBrush(0.5, 2.0, 3, 1, Bytes(36, 9));
    const auto cut = [&](size_t keep) { return Bytes(whole.begin(), whole.begin() + long(keep)); };
    struct Case { const char* name; Bytes stored; const char* message; };
    const Case cases[] = {
        {"size 0",            storedBrush(9, 9, 0, 0, Bytes()),         "Damaged brush: size 0."},
        {"size 17",           storedBrush(9, 9, 17, 0, Bytes(289, 7)),  "Damaged brush: size 17."},
        {"negative size",     storedBrush(9, 9, -2, 0, Bytes(4, 7)),    "Damaged brush: size -2."},
        {"sub-pixel bits 5",  storedBrush(9, 9, 1, 5, Bytes(1024, 7)),  "Damaged brush: sub-pixel bits 5."},
        {"negative bits",     storedBrush(9, 9, 2, -1, Bytes(4, 7)),    "Damaged brush: sub-pixel bits -1."},
        {"atlas one short",   storedBrush(9, 9, 2, 1, Bytes(15, 7)),    "Damaged brush: atlas of 15 bytes, not 16."},
        {"atlas one long",    storedBrush(9, 9, 2, 1, Bytes(17, 7)),    "Damaged brush: atlas of 17 bytes, not 16."},
        {"atlas of one mask", storedBrush(9, 9, 3, 2, Bytes(9, 7)),     "Damaged brush: atlas of 9 bytes, not 144."},
        {"header cut",        cut(CBrush::kStoredHeaderBytes - 1),      nullptr},
        {"no atlas at all",   cut(CBrush::kStoredHeaderBytes),          nullptr},
        {"atlas cut",         cut(whole.size() - 1),                    nullptr},
    };
    CBrush reference;
    reference.build(2, 2.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool lending : {false, true}) {
            SCOPED_TRACE(lending ? "lending" : "copying");
            CMemoryReader copying(c.stored.data(), int32_t(c.stored.size()));
            CMemoryReaderStatic borrowing(c.stored.data(), int32_t(c.stored.size()));
            CBrush brush;
            brush.build(2, 2.5);
            const std::string message = takeMessage(lending ? brush.read(borrowing) : brush.read(copying));
            if (c.message)
                EXPECT_EQ(message, c.message);
            else
                EXPECT_NE(message, "");
            expectSameBrush(brush, reference);
            EXPECT_FALSE(brush.borrowsMasks());
        }
    }
}

// ---- cache --------------------------------------------------------------------------

TEST(BrushCache, OneBrushPerExactDiameter)
{
    CBrushCache cache;
    const CBrush* three = cache.get(3.0);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(cache.get(3.0), three);
    EXPECT_EQ(three->diameter(), 3.0);
    EXPECT_EQ(three->subBits(), CBrushCache::kSubBits);
    EXPECT_EQ(three->size(), 4);

    const CBrush* threeAndAHalf = cache.get(3.5);
    EXPECT_NE(threeAndAHalf, three);
    EXPECT_EQ(threeAndAHalf->diameter(), 3.5);
    EXPECT_EQ(cache.get(std::nextafter(3.0, 4.0))->diameter(), std::nextafter(3.0, 4.0));
    // Earlier brushes keep their place as others are added.
    EXPECT_EQ(cache.get(3.0), three);

    // Every diameter that draws nothing shares the empty brush, a NaN included (it could
    // never be found again by its own value).
    const CBrush* empty = cache.get(0.0);
    EXPECT_EQ(empty->size(), 1);
    EXPECT_EQ(cache.get(kNaN), empty);
    EXPECT_EQ(cache.get(kNaN), empty);
    EXPECT_EQ(cache.get(-2.0), empty);
}

TEST(BrushCache, ThreadsAskingForOneNewDiameterGetOneFinishedBrush)
{
    constexpr int kThreads = 8;
    constexpr double kDiameter = 11.75;
    CBrush expected;
    expected.build(CBrushCache::kSubBits, kDiameter);
    const Bytes expectedAtlas = atlas(expected);

    CBrushCache cache;
    std::vector<const CBrush*> got(kThreads, nullptr);
    // Looked at the moment get returns: a brush handed out while another thread is still
    // building it would show an unfinished atlas here.
    std::vector<int> finished(kThreads, 0);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            const CBrush* brush = cache.get(kDiameter);
            got[size_t(t)] = brush;
            finished[size_t(t)] = brush->atlasBytes() == expectedAtlas.size() &&
                                  std::equal(expectedAtlas.begin(), expectedAtlas.end(), brush->masks());
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        EXPECT_EQ(got[size_t(t)], got[0]);
        EXPECT_TRUE(finished[size_t(t)]);
    }
    expectSameBrush(*got[0], expected);
}
