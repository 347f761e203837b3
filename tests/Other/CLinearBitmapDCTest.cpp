// The back buffer's drawing context: its own pixel block, and the presentation of dirty
// rectangles into a headless view (granularity, source and destination rectangles,
// scaling and rounding, nothing outside the context or the view).

#include "Other/CLinearBitmapDC.h"

#include "Platform/HeadlessWindowView.h"

#include "ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace zek;
using namespace zek::test;
using zek::platform::CHeadlessWindowView;
using zek::platform::CViewRect;

namespace {

using Rect = CLinearBitmap::CRect;

// A context of width x height covering the window rectangle rect; pixel (x, y) holds
// (x, y, 50, 1).
std::unique_ptr<CLinearBitmapDC> patternedContext(const Rect& rect, double scale, int granularity)
{
    auto dc = std::make_unique<CLinearBitmapDC>();
    EXPECT_EQ(takeMessage(dc->setSize(uint32_t(rect.width), uint32_t(rect.height), false)), "");
    dc->setWindowRect(rect);
    dc->setScale(scale);
    dc->setGranularity(granularity);
    for (int y = 0; y < rect.height; ++y)
        for (int x = 0; x < rect.width; ++x) {
            uint8_t* p = dc->pixelAt(x, y);
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 50;
            p[3] = 1;
        }
    return dc;
}

} // namespace

TEST(LinearBitmapDC, PresentsTheAlignedDirtyPart)
{
    // Sources are given from the bitmap's bottom left, destinations from the view's.
    struct Case
    {
        const char* name;
        Rect context;
        double scale;
        int granularity;
        int viewHeight;
        Rect dirty;
        CViewRect source, destination;
    };
    const Case cases[] = {
        // x 3..6 widens to 2..7 (6 wide), y 1..2 to 0..3: bottom 4, source y 8 - 4.
        {"granularity 2: pixels 3 to 6 draw 2 to 7", {0, 0, 10, 8}, 1.0, 2, 8, {3, 1, 4, 2}, {2, 4, 6, 4}, {2, 4, 6, 4}},
        {"granularity 1 keeps the rectangle", {0, 0, 10, 8}, 1.0, 1, 8, {3, 1, 4, 2}, {3, 5, 4, 2}, {3, 5, 4, 2}},
        {"granularity 0 counts as 1", {0, 0, 10, 8}, 1.0, 0, 8, {3, 1, 4, 2}, {3, 5, 4, 2}, {3, 5, 4, 2}},
        {"scale 1 at (left, H - bottom)", {4, 2, 6, 5}, 1.0, 1, 10, {0, 0, 40, 40}, {0, 0, 6, 5}, {4, 3, 6, 5}},
        {"only the part inside the context", {4, 2, 6, 5}, 1.0, 1, 10, {8, 0, 5, 4}, {4, 3, 2, 2}, {8, 6, 2, 2}},
        // left 2, top 2, 4 x 4 pixels: (1, 4 - (1 + 2), 2, 2) points.
        {"scale 2 puts 4 x 4 pixels in 2 x 2 points", {0, 0, 8, 8}, 2.0, 1, 4, {2, 2, 4, 4}, {2, 2, 4, 4}, {1, 1, 2, 2}},
        // left 3 / 2 = 1.5 -> 2, top 0.5 -> 1, 3 / 2 = 1.5 -> 2 each way: y 6 - (1 + 2).
        {"scale 2 rounds halves away from zero", {0, 0, 8, 8}, 2.0, 1, 6, {3, 1, 3, 3}, {3, 4, 3, 3}, {2, 3, 2, 2}},
        // left 3 / 1.5 = 2, top 0, 6 / 1.5 = 4, 3 / 1.5 = 2: y 5 - (0 + 2).
        {"scale 1.5 with granularity 3", {0, 0, 9, 6}, 1.5, 3, 5, {4, 1, 4, 1}, {3, 3, 6, 3}, {2, 3, 4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dc = patternedContext(c.context, c.scale, c.granularity);
        CHeadlessWindowView view(40, c.viewHeight);
        dc->drawToWindow(&view, c.dirty);
        ASSERT_EQ(view.presents().size(), 1u);
        EXPECT_EQ(view.presents()[0].source, c.source);
        EXPECT_EQ(view.presents()[0].destination, c.destination);
        EXPECT_EQ(view.presents()[0].imageWidth, c.context.width);
        EXPECT_EQ(view.presents()[0].imageHeight, c.context.height);
    }
}

TEST(LinearBitmapDC, PixelsLandWhereTheWindowHasThem)
{
    // Scale 1: bitmap pixel (x, y) at window pixel (4 + x, 2 + y), fourth byte not shown.
    auto dc = patternedContext({4, 2, 6, 5}, 1.0, 1);
    CHeadlessWindowView view(12, 10);
    dc->drawToWindow(&view, {0, 0, 12, 10});
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const uint8_t* p = view.pixelAt(x, y);
            const bool inside = x >= 4 && x < 10 && y >= 2 && y < 7;
            const Bytes expected = inside ? Bytes{uint8_t(x - 4), uint8_t(y - 2), 50, 255} : Bytes(4, 0);
            EXPECT_EQ(Bytes(p, p + 4), expected);
        }
    }

    // Scale 2: the 4 x 4 pixels from (2, 2) in the 2 x 2 points from (1, 1), each point
    // the pixel under its centre: columns and rows 3 and 5.
    auto doubled = patternedContext({0, 0, 8, 8}, 2.0, 1);
    CHeadlessWindowView small(4, 4);
    doubled->drawToWindow(&small, {2, 2, 4, 4});
    const int picked[2] = {3, 5};
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const uint8_t* p = small.pixelAt(1 + i, 1 + j);
            EXPECT_EQ(Bytes(p, p + 4), (Bytes{uint8_t(picked[i]), uint8_t(picked[j]), 50, 255})) << i << ", " << j;
        }
    EXPECT_EQ(small.pixelAt(0, 0)[3], 0);
    EXPECT_EQ(small.pixelAt(3, 3)[3], 0);
}

TEST(LinearBitmapDC, NothingToPresent)
{
    struct Case { const char* name; Rect dirty; bool sized; bool withView; };
    const Case cases[] = {
        {"dirty rectangle outside the context", {10, 0, 5, 5}, true, true},
        {"dirty rectangle touching its edge", {0, 8, 10, 3}, true, true},
        {"empty dirty rectangle", {2, 2, 0, 4}, true, true},
        {"context sized (0, n)", {0, 0, 10, 8}, false, true},
        {"no view", {0, 0, 10, 8}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dc = patternedContext({0, 0, 10, 8}, 1.0, 2);
        if (!c.sized) {
            EXPECT_EQ(takeMessage(dc->setSize(0, 8, true)), "");
            EXPECT_EQ(dc->pixels(), nullptr);
            EXPECT_EQ(dc->width(), 0u);
        }
        CHeadlessWindowView view(10, 8);
        dc->drawToWindow(c.withView ? &view : nullptr, c.dirty);
        EXPECT_TRUE(view.presents().empty());
    }
    for (double scale : {0.0, -1.0, std::nan("")}) {
        SCOPED_TRACE(scale);
        auto unscaled = patternedContext({0, 0, 10, 8}, scale, 1);
        CHeadlessWindowView view(10, 8);
        unscaled->drawToWindow(&view, {0, 0, 10, 8});
        EXPECT_TRUE(view.presents().empty()) << "a scale that is not a number above 0 draws nothing";
    }
    auto released = patternedContext({0, 0, 10, 8}, 1.0, 1);
    released->releaseImages();
    EXPECT_EQ(released->pixels(), nullptr);
    EXPECT_EQ(released->height(), 0u);
    CHeadlessWindowView view(10, 8);
    released->drawToWindow(&view, {0, 0, 10, 8});
    EXPECT_TRUE(view.presents().empty());
}

TEST(LinearBitmapDC, ContextsBeyondTheViewStayInsideIt)
{
    // A context reaching past the right and top edges of the view: only the surface's
    // own pixels are written (AddressSanitizer watches the rest).
    auto dc = patternedContext({30, -4, 20, 10}, 1.0, 4);
    CHeadlessWindowView view(40, 10);
    dc->drawToWindow(&view, {-100, -100, 300, 300});
    ASSERT_EQ(view.presents().size(), 1u);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) {
            const uint8_t* p = view.pixelAt(x, y);
            const bool inside = x >= 30 && y < 6;
            const Bytes expected = inside ? Bytes{uint8_t(x - 30), uint8_t(y + 4), 50, 255} : Bytes(4, 0);
            ASSERT_EQ(Bytes(p, p + 4), expected) << x << ", " << y;
        }
}

TEST(LinearBitmapDC, SizingKeepsOrReplacesItsOwnBlock)
{
    auto dc = patternedContext({0, 0, 3, 2}, 1.0, 1);
    const uint8_t* block = dc->pixels();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    EXPECT_EQ(dc->stride(), 12);
    EXPECT_EQ(takeMessage(dc->setSize(3, 2, true)), "");
    EXPECT_EQ(dc->pixels(), block) << "the same size keeps the block";
    EXPECT_EQ(dc->pixelAt(2, 1)[0], 2);

    EXPECT_EQ(takeMessage(dc->setSize(65536, 16384, false)), "Bitmap of 65536 x 16384 pixels is too large.");
    EXPECT_EQ(dc->pixels(), nullptr);
    EXPECT_EQ(dc->width(), 0u);

    // A copy into a context sizes it through the context's own setSize: an aligned,
    // zero-filled block of its own that the context gives back itself.
    CLinearBitmap source;
    ASSERT_EQ(takeMessage(source.setSize(5, 3, true)), "");
    source.pixelAt(4, 2)[1] = 42;
    CLinearBitmapDC target;
    target.copyFrom(source);
    ASSERT_EQ(target.width(), 5u);
    ASSERT_EQ(target.height(), 3u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(target.pixels()) % 64, 0u);
    EXPECT_EQ(target.pixelAt(4, 2)[1], 42);
}
