// Pictures drawn from the generated skin and fonts, compared exactly with the goldens in
// Other/golden: layers resampled to the window's scale, coded, prepared and blitted;
// fills; and two back-buffer contexts presented into a headless view. Also the golden
// check itself: PNG round trips and what a mismatch leaves behind.
//
// To write the goldens again (then look at them before committing):
//   ZEK_WRITE_GOLDENS=1 build/default/tests/zek_graphics_tests --gtest_filter='Golden*'

#include "Core/CEmbeddedResources.h"
#include "Core/CResourceMap.h"
#include "Core/CString.h"
#include "Other/CColor.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CLinearBitmap.h"
#include "Other/CLinearBitmapDC.h"
#include "Platform/HeadlessWindowView.h"

#include "ImageTestSupport.h"
#include "support/TempFolder.h"
#include "support/image/GoldenImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace zek;
using namespace zek::test;

namespace {

using Rect = CLinearBitmap::CRect;

const GoldenFolders kFolders{ZEK_TEST_GOLDEN_DIR, ZEK_TEST_OUTPUT_DIR};

class Golden : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static bool entered = false;
        if (!entered) {
            CResourceMap::global().addTable(embeddedResourceTable());
            entered = true;
        }
    }

    template <class Set>
    static std::unique_ptr<Set> loaded(const std::string& name)
    {
        auto set = std::make_unique<Set>();
        EXPECT_EQ(takeMessage(set->load(CString(name.c_str()))), "") << name;
        return set;
    }

    static std::unique_ptr<CLinearBitmap> canvas(uint32_t width, uint32_t height, const CColor& background)
    {
        auto bitmap = std::make_unique<CLinearBitmap>();
        EXPECT_EQ(takeMessage(bitmap->setSize(width, height, true)), "");
        bitmap->fillRect({0, 0, int32_t(width), int32_t(height)}, background, 255, 1.0);
        return bitmap;
    }

    // Draws a stored (raw) layer at the window's scale with its image origin at (x, y).
    static void drawLayer(CLinearBitmap& bitmap, CImageLayer& layer, double scale, const CColor& color, int32_t x,
                          int32_t y)
    {
        CImageLayer* copy = layer.resample(scale);
        ASSERT_NE(copy, nullptr);
        CLinearBitmap::CLayerDraw draw;
        CLinearBitmap::prepareLayerDraw(draw, *copy, color, false, 1.0);
        bitmap.drawImageLayer(draw, x, y, {0, 0, int32_t(bitmap.width()), int32_t(bitmap.height())});
    }

    static RgbImage picture(const CLinearBitmap& bitmap)
    {
        return rgbFromPixels(bitmap.pixels(), int(bitmap.width()), int(bitmap.height()), bitmap.stride());
    }
};

} // namespace

TEST_F(Golden, FrameBoxTintedThroughAColourRamp)
{
    // The eight pieces of framex1 at scale 1 (half their stored size) around a 40 x 24
    // box: corners 3 pixels square, edges 1 pixel long repeated along the sides, the
    // inside filled with the shade the bottom-right corner names.
    auto set = loaded<CImageSet>("../../../Gfx/Imagesets/framex1.is");
    const int first = set->findRange("");
    CColor background, tint;
    background.setLinearRamp(90, 90, 90);
    tint.setFromRgb(60, 140, 220, 0.5, 1.0, 0.0);
    auto bitmap = canvas(48, 32, background);
    const double scale = 1.0;
    const auto piece = [&](int k) -> CImageLayer& { return *set->image(first + k)->layer(0); };
    const double f = scale * piece(5).invScale();
    const int corner = int(piece(5).frameWidth() * f);
    const int edge = int(piece(0).frameWidth() * f);
    ASSERT_EQ(corner, 3);
    ASSERT_EQ(edge, 1);
    const int bx = 4, by = 4, w = 40, h = 24;
    bitmap->fillRect({bx + corner, by + corner, w - 2 * corner, h - 2 * corner}, tint, uint32_t(piece(5).sampleValue()),
                     1.0);
    for (int x = bx + corner; x < bx + w - corner; x += edge) {
        drawLayer(*bitmap, piece(3), scale, tint, x, by);
        drawLayer(*bitmap, piece(0), scale, tint, x, by + h - corner);
    }
    for (int y = by + corner; y < by + h - corner; y += edge) {
        drawLayer(*bitmap, piece(1), scale, tint, bx, y);
        drawLayer(*bitmap, piece(2), scale, tint, bx + w - corner, y);
    }
    drawLayer(*bitmap, piece(6), scale, tint, bx, by);
    drawLayer(*bitmap, piece(7), scale, tint, bx + w - corner, by);
    drawLayer(*bitmap, piece(4), scale, tint, bx, by + h - corner);
    drawLayer(*bitmap, piece(5), scale, tint, bx + w - corner, by + h - corner);
    EXPECT_TRUE(matchesGolden(kFolders, "framex1_box_x1", picture(*bitmap)));
}

TEST_F(Golden, GlyphLineAtOneAndAHalf)
{
    // Glyphs of base, then base_b, at scale 1.5 (0.75 of their stored size), each at the
    // pen position rounded, the pen moving by the glyph's advance at that scale.
    auto regular = loaded<CFont>("../../../Gfx/Fonts/base.fnt");
    auto bold = loaded<CFont>("../../../Gfx/Fonts/base_b.fnt");
    CColor background, ink;
    background.setLinearRamp(30, 34, 40);
    ink.setFromRgb(240, 230, 200, 0.5, 1.0, 0.0);
    const double scale = 1.5;
    auto bitmap = canvas(280, 34, background);
    const int baseline = 4 + int(std::lround(regular->ascent() * scale));
    double pen = 4.0;
    const struct { CFont* font; const char* text; } parts[] = {{regular.get(), "Brevantis 0.3 dB "}, {bold.get(), "Drive Wg"}};
    for (const auto& part : parts) {
        for (const char* c = part.text; *c; ++c) {
            CImage* image = part.font->image(uint8_t(*c));
            if (!image)
                image = part.font->image(CFont::kReplacementGlyph);
            ASSERT_NE(image, nullptr) << *c;
            CImageLayer& glyph = *image->layer(0);
            drawLayer(*bitmap, glyph, scale, ink, int32_t(std::lround(pen)), baseline);
            pen += glyph.advance() * scale * glyph.invScale();
        }
    }
    EXPECT_TRUE(matchesGolden(kFolders, "glyph_line_x1_5", picture(*bitmap)));
}

TEST_F(Golden, KnobStackAtValue0_3)
{
    // The knob's layers bottom to top: body (slot 0), teeth phase 0 (slot 0), colour
    // ring (slot 2), light arc of step 38 (slot 2), pointer of step 38 (slot 1): value
    // 0.3 of 125 steps is 37.5, rounded up.
    auto set = loaded<CImageSet>("../../../Gfx/Imagesets/knob4.is");
    const int step = 38;
    const int stack[][2] = {{set->findRange("KnobStatic"), 0},
                            {set->findRange("KnobTeeth"), 0},
                            {set->findRange("KnobStaticColor"), 2},
                            {set->findRange("KnobLight") + step, 2},
                            {set->findRange("KnobPointer") + step, 1}};
    CColor background, slots[3];
    background.setLinearRamp(40, 42, 46);
    slots[0].setFromRgb(128, 128, 132, 0.5, 1.0, 0.0);
    slots[1].setFromRgb(250, 250, 240, 0.5, 1.0, 0.0);
    slots[2].setFromRgb(255, 140, 40, 0.5, 1.0, 0.0);
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const int side = int(148 * scale / 2.0);
        auto bitmap = canvas(uint32_t(side + 8), uint32_t(side + 8), background);
        for (const auto& [index, slot] : stack) {
            CImageLayer& layer = *set->image(index)->layer(0);
            ASSERT_EQ(layer.colorSlot(), slot) << index;
            drawLayer(*bitmap, layer, scale, slots[slot], 4, 4);
        }
        EXPECT_TRUE(matchesGolden(kFolders, scale == 1.0 ? "knob4_value_0_3_x1" : "knob4_value_0_3_x2",
                                  picture(*bitmap)));
    }
}

TEST_F(Golden, TwoContextsPresentedWithGranularity2)
{
    // Two back-buffer contexts side by side, 24 x 20 pixels each, both drawn with
    // different content, presented for one dirty rectangle across both: each puts its
    // part widened to even pixels (columns 4 to 37, rows 2 to 13); the rest of the
    // surface stays black.
    CColor left, right, bar;
    left.setLinearRamp(200, 60, 40);
    right.setLinearRamp(40, 160, 90);
    bar.setLinearRamp(255, 255, 255);
    CLinearBitmapDC contexts[2];
    for (int i = 0; i < 2; ++i) {
        CLinearBitmapDC& dc = contexts[i];
        ASSERT_EQ(takeMessage(dc.setSize(24, 20, true)), "");
        dc.setWindowRect({24 * i, 0, 24, 20});
        dc.setGranularity(2);
        dc.fillRect({0, 0, 24, 20}, i == 0 ? left : right, 255, 1.0);
        for (int y = 0; y < 20; ++y)
            dc.drawHLine(0, 23, y, uint32_t(y * 12), uint32_t(y * 12), 255, uint32_t(y * 1600));
        dc.fillRect({3 + 5 * i, 4, 7, 9}, bar, 200, 0.6);
        dc.xorRect({10, 1 + i, 3, 17}, 255, 255, 255, 64);
    }
    platform::CHeadlessWindowView view(48, 20);
    for (CLinearBitmapDC& dc : contexts)
        dc.drawToWindow(&view, {5, 3, 33, 11});
    ASSERT_EQ(view.presents().size(), 2u);
    EXPECT_TRUE(matchesGolden(kFolders, "two_contexts_granularity_2",
                              rgbFromPixels(view.surface(), 48, 20, view.surfaceStride())));
}

TEST(GoldenCheck, PicturesRoundTripAndMismatchesLeaveTheirEvidence)
{
    CTempFolder folder;
    RgbImage picture;
    picture.width = 3;
    picture.height = 2;
    picture.rgb = {0, 1, 2, 10, 20, 30, 255, 254, 253, 7, 7, 7, 100, 0, 50, 9, 8, 7};
    std::string error;
    EXPECT_FALSE(writePng(folder.file("no folder/sample.png"), picture, error));
    EXPECT_EQ(error, "cannot create " + folder.file("no folder/sample.png"));
    ASSERT_TRUE(writePng(folder.file("sample.png"), picture, error)) << error;
    RgbImage back;
    ASSERT_TRUE(readPng(folder.file("sample.png"), back, error)) << error;
    EXPECT_EQ(back, picture);

    const GoldenFolders folders{folder.path(), folder.file("out")};
    EXPECT_TRUE(matchesGolden(folders, "sample", picture));
    RgbImage changed = picture;
    changed.rgb[4] = 21;   // pixel 1, green off by one
    changed.rgb[15] = 90;  // pixel 5, red
    const testing::AssertionResult exact = matchesGolden(folders, "sample", changed);
    EXPECT_FALSE(exact);
    const std::string message = exact.message();
    EXPECT_NE(message.find("differs in 2 of 6 pixels"), std::string::npos) << message;
    EXPECT_NE(message.find(folder.file("out/sample.actual.png")), std::string::npos) << message;
    EXPECT_NE(message.find(folder.file("out/sample.diff.png")), std::string::npos) << message;
    RgbImage actual, diff;
    ASSERT_TRUE(readPng(folder.file("out/sample.actual.png"), actual, error)) << error;
    EXPECT_EQ(actual, changed);
    ASSERT_TRUE(readPng(folder.file("out/sample.diff.png"), diff, error)) << error;
    EXPECT_EQ(Bytes(diff.pixel(1, 0), diff.pixel(1, 0) + 3), (Bytes{255, 0, 0}));
    EXPECT_EQ(Bytes(diff.pixel(0, 0), diff.pixel(0, 0) + 3), (Bytes{0, 0, 0}));
    EXPECT_EQ(Bytes(diff.pixel(2, 0), diff.pixel(2, 0) + 3), (Bytes{85, 84, 84}));
    EXPECT_TRUE(matchesGolden(folders, "sample", changed, 81)) << "within the tolerance";
    EXPECT_FALSE(matchesGolden(folders, "sample", changed, 80));
    EXPECT_FALSE(matchesGolden(folders, "missing", picture));
}
