// The linear bitmap: its primitives on small bitmaps with bytes worked out by hand, the
// two blends against their formulas written here for every source and destination byte,
// and the size limit that keeps a copy from writing past a wrapped allocation.

#include "Other/CLinearBitmap.h"

#include "Core/CErrorList.h"
#include "Other/CColor.h"
#include "Other/CImageLayer.h"

#include "ImageTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace zek;
using namespace zek::test;

namespace {

using Rect = CLinearBitmap::CRect;

// Rows are fetched one by one through pixelAt, so the result is width * height * 4 bytes with row
// 0 first, whatever the stride is. A bitmap of height 0 gives an empty vector without pixelAt
// being called.
Bytes pixelsOf(const CLinearBitmap& bitmap)
{
    Bytes out;
    for (uint32_t y = 0; y < bitmap.height(); ++y) {
        const uint8_t* row = bitmap.pixelAt(0, int32_t(y));
        out.insert(out.end(), row, row + bitmap.width() * 4);
    }
    return out;
}

// Kept apart from bitmapWith because a fatal ASSERT needs a function returning void. On a size
// mismatch it leaves only this helper: the test is marked failed and the caller goes on with
// unwritten pixels.
void setPixels(CLinearBitmap& bitmap, const Bytes& bytes)
{
    ASSERT_EQ(bytes.size(), size_t(bitmap.width()) * bitmap.height() * 4);
    for (uint32_t y = 0; y < bitmap.height(); ++y)
        std::memcpy(bitmap.pixelAt(0, int32_t(y)), bytes.data() + size_t(y) * bitmap.width() * 4, bitmap.width() * 4);
}

// A bitmap of the given size holding the given bytes.
std::unique_ptr<CLinearBitmap> bitmapWith(uint32_t width, uint32_t height, const Bytes& bytes)
{
    auto bitmap = std::make_unique<CLinearBitmap>();
    // An empty byte list skips the writing. The tests that pass {} fill every pixel themselves
    // before they read one, so they do not depend on what setSize left there.
    EXPECT_EQ(takeMessage(bitmap->setSize(width, height, true)), "");
    if (!bytes.empty())
        setPixels(*bitmap, bytes);
    return bitmap;
}

// Shade i = (i, 255 - i, 7), opacity 1.
void fillTestRamp(CColor& color)
{
    // The ramp is 256 shades of four bytes, shade i starting at byte 4 * i. Shade 10 is thus (10,
    // 245, 7, 255), the bytes the opaque fillRect case expects.
    uint8_t* shades = color.beginRamp();
    for (int i = 0; i < 256; ++i) {
        shades[4 * i] = uint8_t(i);
        shades[4 * i + 1] = uint8_t(255 - i);
        shades[4 * i + 2] = 7;
        shades[4 * i + 3] = 255;
    }
    // Opacity 1 leaves a fill's alpha to the argument of the call alone: 0.004 * 32768 = 131.07
    // gives the 131 worked out below.
    color.setOpacity(1.0);
}

} // namespace

TEST(LinearBitmap, EdgeCases)
{
    CColor ramp;
    fillTestRamp(ramp);
    const Bytes grey = {100, 100, 100, 100};
    const Bytes two = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes pixelA = {11, 12, 13, 14}, pixelB = {21, 22, 23, 24}, pixelC = {31, 32, 33, 34},
                pixelD = {41, 42, 43, 44};
    // Parentheses matter here: this is four bytes of 0, while braces would make the two bytes 4
    // and 0.
    const Bytes zero4(4, 0);
    // Row 0 is A B, row 1 is C D. In blitFrom the position says where the source's origin falls,
    // not the corner of the rectangle: C at source (0, 1) with position (1, -1) lands on (1, 0).
    // With position (-1, 1), B lands on (0, 1), while A and C fall left of the bitmap and D below
    // it.
    auto source2x2 = bitmapWith(2, 2, concat(concat(pixelA, pixelB), concat(pixelC, pixelD)));
    auto source1x1 = bitmapWith(1, 1, {9, 9, 9, 9});
    // The low byte of a colour is stored first, so 0x01020304 becomes 4, 3, 2, 1 in memory.
    const uint32_t colours[2] = {0x01020304u, 0xFF000080u};
    // A weight of 32767 still brings 255 over zero to 255, since (255 * 32767 + 16384) >> 15 =
    // 255; 16384 gives 128.
    const uint32_t weights[2] = {32767, 16384};

    struct Case
    {
        const char* name;
        uint32_t width, height;
        Bytes before;
        std::function<void(CLinearBitmap&)> action;
        uint32_t widthAfter, heightAfter;
        Bytes after;  // empty: the bitmap is empty (no buffer, stride 0)
    };
    // Some values tell two behaviours apart. Shade 300 must give white, as shade 255 of this ramp
    // is (255, 0, 7). At alpha 32640 a blend of 255 over zero would give 254, so the 0xFF expected
    // there shows that the colour is stored. In lighten 239 + 16 = 255 still fits in a byte and
    // 240 + 16 would not, so 240 stays. In xorRect the 64 acts on the third byte (0x00 ^ 0x40) and
    // 255 on the other three.
    const Case cases[] = {
        {"setSize to the current size keeps the pixels, clear or not", 2, 1, two,
         [](CLinearBitmap& b) { EXPECT_EQ(takeMessage(b.setSize(2, 1, true)), ""); }, 2, 1, two},
        {"setSize(0, h) leaves an empty bitmap", 2, 1, two,
         [](CLinearBitmap& b) { EXPECT_EQ(takeMessage(b.setSize(0, 5, true)), ""); }, 0, 0, {}},
        {"setSize(w, 0) leaves an empty bitmap", 2, 1, two,
         [](CLinearBitmap& b) { EXPECT_EQ(takeMessage(b.setSize(5, 0, false)), ""); }, 0, 0, {}},
        {"fillRect at 0.0039 (alpha 128) draws nothing", 1, 1, grey,
         [&](CLinearBitmap& b) { b.fillRect({0, 0, 1, 1}, ramp, 10, 0.0039); }, 1, 1, grey},
        // alpha 131 over 100: G (145 * 131 + 16384) >> 15 = 1, fourth (155 * 131 + 16384) >> 15 = 1,
        // R and B move by less than one step.
        {"fillRect at 0.004 (alpha 131) blends", 1, 1, grey,
         [&](CLinearBitmap& b) { b.fillRect({0, 0, 1, 1}, ramp, 10, 0.004); }, 1, 1, {100, 101, 100, 101}},
        {"fillRect at 1.0 stores the shade with 255 as fourth byte", 1, 1, grey,
         [&](CLinearBitmap& b) { b.fillRect({0, 0, 1, 1}, ramp, 10, 1.0); }, 1, 1, {10, 245, 7, 255}},
        {"fillRect with shade 300 fills white", 1, 1, grey,
         [&](CLinearBitmap& b) { b.fillRect({0, 0, 1, 1}, ramp, 300, 1.0); }, 1, 1, {255, 255, 255, 255}},
        {"white over zero at w 16384 gives 128 in all four bytes", 1, 1, zero4,
         [&](CLinearBitmap& b) { b.fillRect({0, 0, 1, 1}, ramp, 300, 0.5); }, 1, 1, {128, 128, 128, 128}},
        {"fillRect of width 0 draws nothing", 1, 1, grey,
         [&](CLinearBitmap& b) { b.fillRect({0, 0, 0, 1}, ramp, 10, 1.0); }, 1, 1, grey},
        {"drawHLine with x2 = x1 draws one pixel", 3, 1, Bytes(12, 0),
         [](CLinearBitmap& b) { b.drawHLine(1, 1, 0, 9, 8, 7, 32768); }, 3, 1,
         {0, 0, 0, 0, 9, 8, 7, 255, 0, 0, 0, 0}},
        {"drawHLine with x2 < x1 draws nothing", 3, 1, Bytes(12, 0),
         [](CLinearBitmap& b) { b.drawHLine(2, 1, 0, 9, 8, 7, 32768); }, 3, 1, Bytes(12, 0)},
        // w 16384 over zero: (9 * 16384 + 16384) >> 15 = 5, fourth 128.
        {"drawVLine blends below the opaque alpha", 1, 2, Bytes(8, 0),
         [](CLinearBitmap& b) { b.drawVLine(0, 0, 1, 9, 8, 7, 16384); }, 1, 2, {5, 4, 4, 128, 5, 4, 4, 128}},
        {"xorRect", 1, 1, {0x0F, 0xF0, 0x00, 0xFF},
         [](CLinearBitmap& b) { b.xorRect({0, 0, 1, 1}, 255, 255, 255, 64); }, 1, 1, {0xF0, 0x0F, 0x40, 0x00}},
        {"blitFrom at a negative position copies the visible part only", 3, 2, Bytes(24, 0),
         [&](CLinearBitmap& b) { b.blitFrom(*source2x2, {-1, 1}, {0, 0, 2, 2}); }, 3, 2,
         concat(Bytes(12, 0), concat(pixelB, Bytes(8, 0)))},
        {"blitFrom of a source rectangle", 2, 1, Bytes(8, 0),
         [&](CLinearBitmap& b) { b.blitFrom(*source2x2, {1, -1}, {0, 1, 1, 1}); }, 2, 1, concat(zero4, pixelC)},
        {"blendFrom of another size changes nothing at 0.5", 2, 1, two,
         [&](CLinearBitmap& b) { b.blendFrom(*source1x1, 0.5); }, 2, 1, two},
        {"blendFrom of another size changes nothing at 1.0", 2, 1, two,
         [&](CLinearBitmap& b) { b.blendFrom(*source1x1, 1.0); }, 2, 1, two},
        {"blendRectFrom at 1.0 copies the rectangle", 2, 2, Bytes(16, 0),
         [&](CLinearBitmap& b) { b.blendRectFrom(*source2x2, {1, 0, 1, 2}, 1.0); }, 2, 2,
         concat(concat(zero4, pixelB), concat(zero4, pixelD))},
        {"lighten raises 239 to 255 and keeps 240", 1, 1, {239, 240, 0, 255},
         [](CLinearBitmap& b) { b.lighten(); }, 1, 1, {255, 240, 16, 255}},
        {"blendColumnRamp over one row uses a0", 1, 1, zero4,
         [](CLinearBitmap& b) { b.blendColumnRamp(16384, 0, 255, 255, 255, 0, 0, 1); }, 1, 1,
         {128, 128, 128, 128}},
        // n = 3: step 32767 / 2 = 16383, weights 0, 16383, 32766; 255 * 16383 + 16384 >> 15 = 127
        // and 255 * 32766 + 16384 >> 15 = 255.
        {"blendColumnRamp steps from a0 towards a1", 1, 3, Bytes(12, 0),
         [](CLinearBitmap& b) { b.blendColumnRamp(0, 32767, 255, 255, 255, 0, 0, 3); }, 1, 3,
         {0, 0, 0, 0, 127, 127, 127, 127, 255, 255, 255, 255}},
        {"blendColumnRamp with y1 <= y0 draws nothing", 1, 1, zero4,
         [](CLinearBitmap& b) { b.blendColumnRamp(16384, 0, 255, 255, 255, 0, 0, 0); }, 1, 1, zero4},
        // w = (weights[i] * a) >> 15: (32767 * 16384) >> 15 = 16383 and (16384 * 32767) >> 15 = 16383;
        // 255 * 16383 + 16384 >> 15 = 127.
        {"blendColumnWeightedRamp", 1, 2, Bytes(8, 0),
         [&](CLinearBitmap& b) { b.blendColumnWeightedRamp(weights, 16384, 16383, 255, 255, 255, 0, 0, 2); }, 1, 2,
         {127, 127, 127, 127, 127, 127, 127, 127}},
        {"blendColumnWeights", 1, 2, Bytes(8, 0),
         [&](CLinearBitmap& b) { b.blendColumnWeights(weights, 255, 0, 255, 0, 0, 2); }, 1, 2,
         {255, 0, 255, 255, 128, 0, 128, 128}},
        {"blendColumnColors stores at the opaque alpha", 1, 2, Bytes(8, 0),
         [&](CLinearBitmap& b) { b.blendColumnColors(colours, 32640, 0, 0, 2); }, 1, 2,
         {4, 3, 2, 1, 0x80, 0, 0, 0xFF}},
        // 4 * 16384 + 16384 >> 15 = 2; 0x80 = 128 -> 64; 255 -> 128.
        {"blendColumnColors blends below it", 1, 2, Bytes(8, 0),
         [&](CLinearBitmap& b) { b.blendColumnColors(colours, 16384, 0, 0, 2); }, 1, 2,
         {2, 2, 1, 1, 64, 0, 0, 128}},
        // colour i blended with w = a0 + i * da = 0, then 32767.
        {"blendColumnColorsRamp", 1, 2, Bytes(8, 0),
         [&](CLinearBitmap& b) { b.blendColumnColorsRamp(colours, 0, 32767, 0, 0, 2); }, 1, 2,
         {0, 0, 0, 0, 0x80, 0, 0, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new bitmap, so no result depends on the cases before it.
        auto bitmap = bitmapWith(c.width, c.height, c.before);
        c.action(*bitmap);
        EXPECT_EQ(bitmap->width(), c.widthAfter);
        EXPECT_EQ(bitmap->height(), c.heightAfter);
        // Comparing pixels alone would not do here: pixelsOf returns an empty vector for height 0
        // even if a buffer or a stride were left behind, so both are checked directly.
        if (c.after.empty()) {
            EXPECT_EQ(bitmap->pixels(), nullptr);
            EXPECT_EQ(bitmap->stride(), 0);
        } else {
            // Rows follow each other without padding, 12 bytes for a width of 3.
            EXPECT_EQ(bitmap->stride(), int32_t(c.widthAfter * 4));
            EXPECT_EQ(pixelsOf(*bitmap), c.after);
        }
    }
}

TEST(LinearBitmap, ColourOpacityMultipliesTheFillAlpha)
{
    // 0.5 * colour opacity 0.25 * 32768 = 4096: 255 * 4096 + 16384 >> 15 = 32.
    CColor white;
    white.setLinearRamp(255, 255, 255);
    white.setOpacity(0.25);
    auto bitmap = bitmapWith(1, 1, Bytes(4, 0));
    // The factor reaches the fourth byte too: it is blended towards 255 with the same weight as
    // the colour bytes, hence four equal results.
    bitmap->fillRect({0, 0, 1, 1}, white, 255, 0.5);
    EXPECT_EQ(pixelsOf(*bitmap), (Bytes{32, 32, 32, 32}));
    // 0.01 * 0.25 * 32768 = 81.92: below 129, nothing.
    bitmap->fillRect({0, 0, 1, 1}, white, 255, 0.01);
    // The unchanged 32 proves the cut-off: a blend at weight 81 would have moved it, (223 * 81 +
    // 16384) >> 15 = 1, to 33.
    EXPECT_EQ(pixelsOf(*bitmap), (Bytes{32, 32, 32, 32}));
}

TEST(LinearBitmap, CopiesResizeAndFollowStrides)
{
    auto source = bitmapWith(3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
    // No size is set before the copy, so copyFrom itself has to give the target its dimensions.
    CLinearBitmap target;
    target.copyFrom(*source);
    EXPECT_EQ(target.width(), 3u);
    EXPECT_EQ(target.height(), 2u);
    EXPECT_EQ(pixelsOf(target), pixelsOf(*source));

    CLinearBitmap part;
    // The target takes the whole source size, not the 2 x 1 of the rectangle, and the pixels keep
    // their coordinates. The byte values are offset + 1: row 1 starts with 13, so its pixel 1
    // starts with 17.
    part.copyRectFrom(*source, {1, 1, 2, 1});
    // Fatal, because the reads at (1, 1) below would leave the row if the width were wrong.
    ASSERT_EQ(part.width(), 3u);
    const Bytes row1 = {17, 18, 19, 20, 21, 22, 23, 24};
    EXPECT_EQ(Bytes(part.pixelAt(1, 1), part.pixelAt(1, 1) + 8), row1);
}

namespace {

// A bitmap that claims a size it never allocated: a source whose size no bitmap can take.
class CClaimedSizeBitmap : public CLinearBitmap
{
public:
    CClaimedSizeBitmap(uint32_t width, uint32_t height)
    {
        // The pointer is not null, so the object does not pass for an empty bitmap, yet only 16
        // bytes stand behind the claimed size.
        mPixels = mByte;
        mWidth = width;
        mHeight = height;
        mStride = int32_t(width * 4);
    }
    // The base destructor runs after this one and must not find a pointer to mByte, which is part
    // of this object and not an allocation of its own.
    ~CClaimedSizeBitmap() override { mPixels = nullptr; }

private:
    uint8_t mByte[16] = {};
};

} // namespace

TEST(LinearBitmap, SizesBeyondTheBufferLimitAreRefused)
{
    // 65536 x 16384 x 4 bytes is 2^32: as a 32-bit product it wraps to 0.
    struct Case { const char* name; uint32_t width, height; };
    // 1 << 29 pixels take exactly 2^31 bytes, one more than an int32_t can hold. For 0xFFFFFFFF
    // pixels the product wraps in 32 bits to 2^32 - 4.
    const Case cases[] = {
        {"2^32 bytes, wrapping to 0", 65536, 16384},
        {"one pixel over 2^31 - 1 bytes", 1u << 29, 1},
        {"the widest row", 0xFFFFFFFFu, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a bitmap with pixels shows that a refused size also drops the old buffer,
        // so that no old width or stride outlives it.
        auto bitmap = bitmapWith(2, 2, Bytes(16, 7));
        EXPECT_EQ(takeMessage(bitmap->setSize(c.width, c.height, false)),
                  "Bitmap of " + std::to_string(c.width) + " x " + std::to_string(c.height) + " pixels is too large.");
        EXPECT_EQ(bitmap->pixels(), nullptr);
        EXPECT_EQ(bitmap->width(), 0u);
        EXPECT_EQ(bitmap->stride(), 0);
    }

    // A copy from a source of that size resizes, fails, and writes nothing.
    CClaimedSizeBitmap huge(65536, 16384);
    auto target = bitmapWith(2, 2, Bytes(16, 7));
    target->copyFrom(huge);
    EXPECT_EQ(target->pixels(), nullptr);
    EXPECT_EQ(target->width(), 0u);
    // The rectangle is only 4 x 4, but the target would have to take the full source size, so this
    // copy is refused as well.
    target->copyRectFrom(huge, {0, 0, 4, 4});
    EXPECT_EQ(target->pixels(), nullptr);
}

// ---- the blends against their formulas -----------------------------------------------

TEST(LinearBitmapBlend, FourByteBlendOfEverySourceOverEveryDestination)
{
    // Source byte s = column, destination byte d = row, in all four bytes; blendFrom
    // at w / 32768 blends with weight w.
    auto source = bitmapWith(256, 256, {});
    auto original = bitmapWith(256, 256, {});
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            std::memset(source->pixelAt(x, y), x, 4);
            std::memset(original->pixelAt(x, y), y, 4);
        }
    }
    // 129 is the lowest weight that draws and 32639 the highest that still blends: 128 draws
    // nothing and 32640 stores.
    for (int w : {129, 131, 8192, 16384, 20000, 32639}) {
        SCOPED_TRACE(w);
        CLinearBitmap target;
        // The blend overwrites its target, so every weight starts again from the original.
        target.copyFrom(*original);
        // Dividing by a power of two is exact in a double, so the opacity turns back into exactly
        // w.
        target.blendFrom(*source, w / 32768.0);
        for (int d = 0; d < 256; ++d) {
            for (int s = 0; s < 256; ++s) {
                // Adding 16384, half of 1 << 15, rounds to the nearest step in both directions.
                // For s 0, d 255, w 129: (-32895 + 16384) >> 15 = -1, giving 254.
                const int expected = std::clamp(d + (((s - d) * w + 16384) >> 15), 0, 255);
                const uint8_t* p = target.pixelAt(s, d);
                // The assertion is fatal so that a wrong formula reports its first pair and not up
                // to 65536 of them.
                for (int b = 0; b < 4; ++b)
                    ASSERT_EQ(p[b], expected) << "s " << s << " d " << d << " byte " << b;
            }
        }
    }
}

TEST(LinearBitmapBlend, ThreeByteBlendOfEverySourceOverEveryDestination)
{
    // A 1-byte layer 256 pixels wide, drawn in shade 255 of a colour whose shade 255 is
    // (s, s, s), over destination bytes d = column (fourth byte 77, never touched). Fill
    // runs blend with w = alpha, k = 15 (partial record); blend runs of coverage c with
    // w = c, k = 8 (opaque record) or w = c * alpha, k = 23 (partial record).
    struct Case { const char* name; int coverage; double opacity; int w; int k; };
    // The shift is the scale of the weight: coverage counts in 256ths (8 bits), alpha in 32768ths
    // (15 bits), their product in 23 bits. For c 100 and alpha 8192, s 255 over d 0 gives (255 *
    // 819200) >> 23 = 24.
    const Case cases[] = {
        {"fill run, alpha 8192, k 15", 255, 0.25, 8192, 15},
        {"fill run, alpha 32639, k 15", 255, 32639 / 32768.0, 32639, 15},
        {"blend run c 100, opaque, k 8", 100, 1.0, 100, 8},
        {"blend run c 253, opaque, k 8", 253, 1.0, 253, 8},
        {"blend run c 100, alpha 8192, k 23", 100, 0.25, 100 * 8192, 23},
        {"blend run c 253, alpha 32639, k 23", 253, 32639 / 32768.0, 253 * 32639, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes coverage(256, uint8_t(c.coverage));
        auto layer = originRunLayer(256, 1, 1, coverage);
        for (int s = 0; s < 256; ++s) {
            CColor color;
            uint8_t* shades = color.beginRamp();
            std::memset(shades, 0, 1024);
            // Only shade 255 holds s and the others are zero, so a lookup of a wrong shade shows
            // up as a blend towards 0.
            std::memset(shades + 4 * 255, s, 3);
            shades[4 * 255 + 3] = 255;
            CLinearBitmap::CLayerDraw draw;
            CLinearBitmap::prepareLayerDraw(draw, *layer, color, true, c.opacity);
            // The expected weights are built from this alpha. The colour keeps its initial
            // opacity, and the check fails here if that scaled the alpha.
            ASSERT_EQ(draw.alpha, CLinearBitmap::alphaFromOpacity(c.opacity));
            auto bitmap = bitmapWith(256, 1, {});
            for (int d = 0; d < 256; ++d) {
                std::memset(bitmap->pixelAt(d, 0), d, 3);
                bitmap->pixelAt(d, 0)[3] = 77;
            }
            bitmap->drawImageLayer(draw, 0, 0, {0, 0, 256, 1});
            for (int d = 0; d < 256; ++d) {
                // Unlike the four-byte blend nothing is added before the shift, so results round
                // down: s 0 over d 1 at w 8192 is -8192 >> 15 = -1 and gives 0, while s 1 over d 0
                // stays 0.
                const int expected = d + (((s - d) * int64_t(c.w)) >> c.k);
                const uint8_t* p = bitmap->pixelAt(d, 0);
                for (int b = 0; b < 3; ++b)
                    ASSERT_EQ(p[b], expected) << "s " << s << " d " << d << " byte " << b;
                ASSERT_EQ(p[3], 77) << "s " << s << " d " << d;
            }
        }
    }
}
