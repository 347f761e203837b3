// CFrame: the piece layout (corners, edges, the caption's gap, squeezed corners, a fixed
// frame, corners only), the image positions with the textured offset, the fill and its
// coverage, the attributes read once, and drawing: sampled pixels, PNG goldens in
// Controls/golden, and four sectors drawn on four threads at once against one whole draw.
//
// The test image set has solid frames of distinct sizes, so every piece rectangle can be
// told from the frames it came from:
//   frame  piece               size (w x h)  colour slot
//   0      bottom edge         2 x 3         1
//   1      left edge           4 x 2         1
//   2      right edge          5 x 2         1
//   3      top edge            2 x 6         1
//   4      bottom-left corner  7 x 8         0
//   5      bottom-right corner 9 x 10        0 (its colour is the fill)
//   6      top-left corner     6 x 5         0
//   7      top-right corner    8 x 4         0
//   8      centre texture      3 x 3, pixels of their own
// so L = max(6, 7) = 7, R = max(9, 8) = 9, T = max(5, 4) = 5, B = max(10, 8) = 10.
// Range "round" (from 10) holds a frame with 4 x 4 rounded corners (transparent outside
// a quarter circle), 1-pixel edges and the same fill frame.
//
// To write the goldens again (then look at them before committing):
//   ZEK_WRITE_GOLDENS=1 build/default/tests/zek_ui_tests --gtest_filter='Frame.*Golden*'

#include "ControlsTestSupport.h"

#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/Controls/CFrame.h"
#include "support/TempFolder.h"
#include "support/image/GoldenImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Pixel = std::array<int, 4>;
using Rect = CLinearBitmap::CRect;

const GoldenFolders kFolders{ZEK_TEST_GOLDEN_DIR, ZEK_TEST_OUTPUT_DIR};

constexpr int32_t kRoundRange = 10;

CImage* coverageFrame(int32_t slot, int32_t width, int32_t height, const std::vector<uint8_t>& pixels)
{
    auto* layer = new CImageLayer();
    layer->setup(slot, width, height, 0, 0, 0, 0, 0, 1, -1, pixels.data(), 8, 1.0, 0.0);
    auto* image = new CImage();
    image->addLayer(layer);
    return image;
}

CImage* solidFrame(int32_t slot, int32_t width, int32_t height)
{
    return coverageFrame(slot, width, height, std::vector<uint8_t>(size_t(width * height), 255));
}

// A 4 x 4 corner: opaque inside the quarter circle of radius 4 around the inner corner.
CImage* roundCorner(bool right, bool bottom)
{
    std::vector<uint8_t> pixels(16, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const double dx = (right ? x : 3 - x) + 0.5;
            const double dy = (bottom ? y : 3 - y) + 0.5;
            pixels[size_t(y * 4 + x)] = dx * dx + dy * dy <= 16.0 ? 255 : 0;
        }
    return coverageFrame(0, 4, 4, pixels);
}

void writeFrameSet(const std::string& path)
{
    CImageSet set;
    struct Size { int32_t slot, width, height; };
    const Size sizes[8] = {{1, 2, 3}, {1, 4, 2}, {1, 5, 2}, {1, 2, 6}, {0, 7, 8}, {0, 9, 10}, {0, 6, 5}, {0, 8, 4}};
    for (int32_t i = 0; i < 8; ++i)
        set.setImage(i, solidFrame(sizes[i].slot, sizes[i].width, sizes[i].height));
    // The texture: a 3 x 3 pattern of its own colours (raw B, G, R, A).
    std::vector<uint8_t> texture(9 * 4, 255);
    for (int i = 0; i < 9; ++i) {
        texture[size_t(i) * 4 + 0] = uint8_t(i % 3 == 0 ? 255 : 0);
        texture[size_t(i) * 4 + 1] = uint8_t(i / 3 * 100);
        texture[size_t(i) * 4 + 2] = uint8_t(i % 3 * 120);
    }
    auto* textureLayer = new CImageLayer();
    textureLayer->setup(0, 3, 3, 0, 0, 0, 0, 0, 4, -1, texture.data(), 32, 1.0, 0.0);
    auto* textureImage = new CImage();
    textureImage->addLayer(textureLayer);
    set.setImage(8, textureImage);

    // The rounded frame from 10 on: edges 1 pixel, corners 4 x 4.
    set.setImage(kRoundRange + 0, solidFrame(1, 1, 1));
    set.setImage(kRoundRange + 1, solidFrame(1, 1, 1));
    set.setImage(kRoundRange + 2, solidFrame(1, 1, 1));
    set.setImage(kRoundRange + 3, solidFrame(1, 1, 1));
    set.setImage(kRoundRange + 4, roundCorner(false, true));
    set.setImage(kRoundRange + 5, roundCorner(true, true));
    set.setImage(kRoundRange + 6, roundCorner(false, false));
    set.setImage(kRoundRange + 7, roundCorner(true, false));
    set.findRangeEntry(CString("round")).first = kRoundRange;
    ASSERT_EQ(takeMessage(set.save(CString(path.c_str()))), "");
}

class Frame : public ControlsWindowTest
{
protected:
    void SetUp() override
    {
        registerControlTestClasses();
        ControlsWindowTest::SetUp();
        writeFrameSet(folder.file("frames.is"));
        CObject* sets = add(ui, "frames", "test:controls-imageset");
        ASSERT_EQ(set(sets, "file", folder.file("frames.is").c_str()), "");
        setRamp(orange, 200, 100, 0);
        setRamp(blue, 0, 0, 240);
        setRamp(green, 0, 160, 0);
        setRamp(red, 220, 0, 0);
    }
    void makeRoot(const char* width, const char* height)
    {
        main = rootView(width, height);
        ASSERT_NE(main, nullptr);
    }
    // A frame (or another view of the tag) below the earlier views, on the test set,
    // its corners orange, edges blue and fill green.
    CFrame* frame(const char* name, const char* height, ViewAttributes more = {})
    {
        CFrame* made = uncoloured(name, height, more);
        if (made)
            giveColors(made, {}, {&green}, {&orange, &blue});
        return made;
    }
    CFrame* uncoloured(const char* name, const char* height, ViewAttributes more)
    {
        CVariantMap early;
        early.get("placement")->value.setFromCString("top");
        early.get("width")->value.setFromCString("full-simple");
        early.get("height")->value.setFromCString(height);
        early.get("image-set")->value.setFromCString("ui.frames");
        for (const auto& [key, value] : more)
            early.get(key)->value.setFromCString(value);
        CFrame* made = nullptr;
        EXPECT_EQ(takeMessage(main->createChild(made, "ui:frame-base", name, false, nullptr, &early)), "");
        EXPECT_EQ(takeMessage(main->updateArea()), "");
        return made;
    }
    CPixelRect pieceRect(CFrame* f, int32_t h, int32_t v) const
    {
        return f->drawLayers()[f->pieceLayer(CFrame::pieceSlot(h, v))]->requestedRect;
    }

    CTempFolder folder;
    CView* main = nullptr;
    CColor orange;
    CColor blue;
    CColor green;
    CColor red;
};

} // namespace

TEST_F(Frame, PieceLayoutTable)
{
    makeRoot("60", "400");
    CView* cap20 = stackedView<CView>(main, "ui:view", "cap20", "1", {{"width", "20"}, {"title", "Hi"}});
    stackedView<CView>(main, "ui:view", "cap50", "1", {{"width", "50"}, {"title", "Wide"}});
    stackedView<CView>(main, "ui:view", "untitled", "1", {{"width", "20"}, {"title", ""}});
    ASSERT_NE(cap20, nullptr);
    ASSERT_EQ(cap20->totalRect().width, 20.0);

    struct Piece { int32_t h, v; CPixelRect rect; };
    struct Case { const char* name; const char* width; const char* caption; std::vector<Piece> pieces; };
    const CPixelRect none{};
    const Case cases[] = {
        {"wide: corners by the larger frames, edges between", "full-simple", "",
         {{0, 0, {0, 0, 7, 5}}, {0, 1, {0, 5, 7, 25}}, {0, 2, {0, 30, 7, 10}},
          {1, 0, {7, 0, 44, 5}}, {1, 1, {7, 5, 44, 25}}, {1, 2, {7, 30, 44, 10}},
          {2, 0, {51, 0, 9, 5}}, {2, 1, {51, 5, 9, 25}}, {2, 2, {51, 30, 9, 10}}, {3, 0, none}}},
        {"narrow: L and R lose half the excess each, no middle", "10", "",
         {{0, 0, {0, 0, 4, 5}}, {1, 0, none}, {1, 1, none}, {2, 0, {4, 0, 6, 5}}, {2, 2, {4, 30, 6, 10}}}},
        {"caption 20: the top edge split one gap either side", "full-simple", "ui.main.cap20",
         {{1, 0, {7, 0, 7, 5}}, {3, 0, {44, 0, 7, 5}}, {1, 1, {7, 5, 44, 25}}}},
        {"caption wider than the middle: both parts empty", "full-simple", "ui.main.cap50",
         {{1, 0, none}, {3, 0, none}, {0, 0, {0, 0, 7, 5}}}},
        {"empty title: the edge stays whole", "full-simple", "ui.main.untitled",
         {{1, 0, {7, 0, 44, 5}}, {3, 0, none}}},
        {"missing caption: the edge stays whole", "full-simple", "ui.main.nothing",
         {{1, 0, {7, 0, 44, 5}}, {3, 0, none}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFrame* f = frame(("f" + std::to_string(n++)).c_str(), "40",
                          {{"has-borders", "true"}, {"width", c.width}, {"path-caption", c.caption}});
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->prepareDraw());
        EXPECT_TRUE(f->piecesVisible());
        const CPixelRect origin = CView::toPixelRect(f->totalRect());
        for (const Piece& p : c.pieces) {
            SCOPED_TRACE(std::to_string(p.h) + "," + std::to_string(p.v));
            CPixelRect r = pieceRect(f, p.h, p.v);
            if (r.width > 0 && r.height > 0) {
                r.x -= origin.x;
                r.y -= origin.y;
            }
            EXPECT_EQ(r, p.rect) << r.x << " " << r.y << " " << r.width << " " << r.height;
        }
    }
}

TEST_F(Frame, CaptionChangeLaysOutAgainOnlyOnTheEvent)
{
    makeRoot("60", "60");
    CView* cap = stackedView<CView>(main, "ui:view", "cap", "1", {{"width", "20"}, {"title", "Hi"}});
    CFrame* f = frame("f", "40", {{"has-borders", "true"}, {"path-caption", "ui.main.cap"}});
    f->prepareDraw();
    const CPixelRect split = pieceRect(f, 1, 0);
    EXPECT_EQ(split.width, 7);
    // The title alone changes nothing until the caption says so.
    EXPECT_EQ(set(cap, "title", ""), "");
    f->prepareDraw();
    EXPECT_EQ(pieceRect(f, 1, 0), split);
    EXPECT_EQ(takeMessage(cap->runEventBridged(CString("title-changed"), false)), "");
    f->prepareDraw();
    EXPECT_EQ(pieceRect(f, 1, 0).width, 44);
    EXPECT_EQ(pieceRect(f, 3, 0), CPixelRect{});
}

TEST_F(Frame, FixedFrameTakesTheVisiblePart)
{
    // The frame is 40 high but only its upper 20 lie inside the root.
    makeRoot("60", "30");
    stackedView<CView>(main, "ui:view", "above", "10", {});
    CFrame* loose = frame("loose", "40", {{"has-borders", "true"}, {"is-fixed-frame", "false"}});
    ASSERT_EQ(loose->clipRect().height, 20.0);
    ASSERT_EQ(loose->totalRect().height, 40.0);
    loose->prepareDraw();
    EXPECT_EQ(pieceRect(loose, 2, 2).y, 10 + 30);
}

TEST_F(Frame, FixedFrameBottomFollowsTheClip)
{
    makeRoot("60", "30");
    stackedView<CView>(main, "ui:view", "above", "10", {});
    CFrame* fixed = frame("fixed", "40", {{"has-borders", "true"}, {"is-fixed-frame", "true"}});
    fixed->prepareDraw();
    // H = 20: the bottom row starts at 20 - 10 = 10 below the top, inside the window.
    EXPECT_EQ(pieceRect(fixed, 2, 2), (CPixelRect{51, 20, 9, 10}));
    EXPECT_EQ(pieceRect(fixed, 0, 1), (CPixelRect{0, 15, 7, 5}));
}

TEST_F(Frame, TooSmallDrawsNothingAndKeepsTheLayers)
{
    makeRoot("60", "60");
    CFrame* f = frame("f", "40", {{"has-borders", "true"}});
    f->prepareDraw();
    const CPixelRect before = pieceRect(f, 1, 1);
    EXPECT_EQ(set(f, "width", "0.05"), "");
    EXPECT_EQ(takeMessage(main->updateArea()), "");
    EXPECT_TRUE(f->prepareDraw());
    EXPECT_FALSE(f->piecesVisible());
    EXPECT_EQ(pieceRect(f, 1, 1), before);
    CTestJob job(0, 0, 60, 60);
    f->setDrawPrepared(true);
    EXPECT_EQ(takeMessage(f->draw(&job.job)), "");
    EXPECT_EQ(job.at(10, 10), (Pixel{0, 0, 0, 0}));
}

TEST_F(Frame, TexturedOffsetShiftsRepeatedPieces)
{
    // 3 design pixels at visual scale 1.5: 4.5, rounded half away from zero to 5.
    makeRoot("60", "60");
    main->area()->scaleRecord().layoutScale = 1.5;
    main->area()->scaleRecord().invLayoutScale = 1.0 / 1.5;
    CFrame* plain = frame("plain", "40", {{"has-borders", "true"}, {"is-textured-background", "true"}});
    CFrame* shifted = frame("shifted", "40", {{"has-borders", "true"}, {"is-textured-background", "true"},
                                               {"textured-background-offset-x", "3"}});
    ASSERT_DOUBLE_EQ(shifted->windowScale(), 1.5);
    plain->prepareDraw();
    shifted->prepareDraw();
    struct Case { const char* name; int32_t h, v, shift; };
    const Case cases[] = {
        {"top edge", 1, 0, 5}, {"centre texture", 1, 1, 5}, {"bottom edge", 1, 2, 5},
        {"left edge keeps its place", 0, 1, 0}, {"bottom-right corner", 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t slot = CFrame::pieceSlot(c.h, c.v);
        const CPixelRect layer = pieceRect(shifted, c.h, c.v);
        const CPixelRect plainLayer = pieceRect(plain, c.h, c.v);
        EXPECT_EQ(shifted->piecePosition(slot).x - layer.x, plain->piecePosition(slot).x - plainLayer.x + c.shift);
    }
    // Frames scale with the window: L = trunc(7 * 1.5) = 10.
    EXPECT_EQ(pieceRect(shifted, 0, 0).width, 10);
}

TEST_F(Frame, FillAndCoverage)
{
    makeRoot("60", "60");
    CFrame* plain = frame("plain", "20", {});
    EXPECT_FALSE(plain->isBordered());
    EXPECT_EQ(plain->pieceLayer(0), -1);
    struct Case { const char* name; double opacity; bool opaque; };
    const Case cases[] = {{"opacity 1.0", 1.0, true}, {"opacity 0.99", 0.99, false}, {"opacity 0.5", 0.5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        green.setOpacity(c.opacity);
        EXPECT_TRUE(plain->prepareDraw());
        EXPECT_EQ(plain->fillColor(), &green);
        EXPECT_EQ(plain->fillShade(), 255u);
        EXPECT_EQ(plain->getOpaqueCoverage(nullptr, CPixelRect{0, 0, 60, 20}), c.opaque ? 1.0 : 0.0);
    }
    green.setOpacity(1.0);

    // Without an image set a plain frame is not drawn at all.
    EXPECT_EQ(set(plain, "image-set", ""), "");
    EXPECT_FALSE(plain->prepareDraw());
    EXPECT_EQ(plain->getOpaqueCoverage(nullptr, CPixelRect{0, 0, 60, 20}), 0.0);

    // A textured bordered frame has no plain fill.
    CFrame* textured = frame("textured", "20", {{"has-borders", "true"}, {"has-center", "true"},
                                                 {"is-textured-background", "true"}});
    EXPECT_TRUE(textured->prepareDraw());
    EXPECT_EQ(textured->fillColor(), nullptr);
    EXPECT_FALSE(textured->isOpaque());
    CFrame* hollow = frame("hollow", "20", {{"has-borders", "true"}});
    hollow->prepareDraw();
    EXPECT_EQ(hollow->fillColor(), nullptr);
}

TEST_F(Frame, BorderedCoverageOnlyInsideTheFilledCentre)
{
    // Centre piece of a 60 x 40 frame at the window's origin: (7, 5, 44, 25).
    makeRoot("60", "40");
    CFrame* f = frame("f", "40", {{"has-borders", "true"}, {"has-center", "true"}});
    ASSERT_TRUE(f->prepareDraw());
    ASSERT_TRUE(f->isOpaque());
    struct Case { const char* name; CPixelRect rect; double coverage; };
    const Case cases[] = {
        {"the whole frame: its corners may be transparent", {0, 0, 60, 40},  0.0},
        {"the centre piece itself",                         {7, 5, 44, 25},  1.0},
        {"a sector inside the centre",                      {20, 10, 10, 10}, 1.0},
        {"a sector reaching into the left edge",            {6, 10, 10, 10},  0.0},
        {"a sector reaching into the bottom edge",          {20, 25, 10, 6},  0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f->getOpaqueCoverage(nullptr, c.rect), c.coverage);
    }
    // Without a fill nothing is covered.
    CFrame* hollow = frame("hollow", "40", {{"has-borders", "true"}});
    hollow->prepareDraw();
    EXPECT_EQ(hollow->getOpaqueCoverage(nullptr, CPixelRect{20, 50, 10, 10}), 0.0);
}

// The window's painter asks a view's cover opacity for the view's opaque rectangle (its
// "opaque-border"): a frame answers its opaque coverage of that rectangle, so an opaque
// frame hides what lies beneath it. Frames 60 x 40: the centre piece leaves 7 left, 5
// on top, 9 right and 10 below.
TEST_F(Frame, ThePainterLearnsWhatTheFrameCovers)
{
    makeRoot("60", "200");
    struct Case { const char* name; ViewAttributes attributes; double cover; };
    const Case cases[] = {
        {"plain and filled", {{"opaque-border", "0"}}, 1.0},
        {"plain and filled, no opaque rectangle: its whole rectangle", {}, 1.0},
        {"bordered: the whole frame is not known to be opaque",
         {{"has-borders", "true"}, {"has-center", "true"}, {"opaque-border", "0"}}, 0.0},
        {"bordered: an opaque rectangle on the centre piece",
         {{"has-borders", "true"}, {"has-center", "true"}, {"opaque-border", "l7 t5 r9 b10"}}, 1.0},
        {"bordered without a fill", {{"has-borders", "true"}, {"opaque-border", "l7 t5 r9 b10"}}, 0.0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CView* f = frame(("f" + std::to_string(n++)).c_str(), "40", c.attributes);
        ASSERT_NE(f, nullptr);
        f->prepareDraw();
        EXPECT_EQ(f->getCoverOpacity(), c.cover);
    }
}

TEST_F(Frame, AttributesAreReadOnce)
{
    makeRoot("60", "60");
    CFrame* f = frame("f", "20", {{"has-corners-only", "true"}});
    EXPECT_TRUE(f->isBordered());
    const int32_t layers = f->drawLayers().count();
    EXPECT_EQ(layers, 2 + CFrame::kPieceSlots);
    EXPECT_EQ(set(f, "has-corners-only", "false"), "");
    EXPECT_EQ(set(f, "has-borders", "false"), "");
    EXPECT_TRUE(f->isBordered());
    EXPECT_EQ(f->drawLayers().count(), layers);
    int drawn = 0;
    for (int32_t slot = 0; slot < CFrame::kPieceSlots; ++slot)
        drawn += f->isPieceDrawn(slot) ? 1 : 0;
    EXPECT_EQ(drawn, 4);
}

TEST_F(Frame, SecondLayerColorNamesTheSlots)
{
    makeRoot("60", "60");
    CFrame* f = uncoloured("f", "20", {{"second-layer-color", "Panel.Line"}});
    const CStringArray& names = f->colorTable()->slotNames;
    ASSERT_GE(names.count(), 2);
    EXPECT_EQ(utf8(names[0]), "");
    EXPECT_EQ(utf8(names[1]), "/Panel.Line");
}

TEST_F(Frame, SampledPixels)
{
    makeRoot("60", "40");
    CFrame* f = frame("f", "40", {{"has-borders", "true"}, {"has-center", "true"}});
    CTestJob job(0, 0, 60, 40);
    ASSERT_TRUE(paintView(f, job));
    struct Case { const char* name; int32_t x, y; Pixel expected; };
    const Case cases[] = {
        {"top-left corner",                        0,  0,  {200, 100, 0, 255}},
        {"past the 6-wide corner in its 7 column", 6,  0,  {0, 0, 0, 0}},
        {"top edge, tiled",                        30, 4,  {0, 0, 240, 255}},
        {"left edge, 4 wide",                      3,  12, {0, 0, 240, 255}},
        {"beside the left edge",                   5,  12, {0, 0, 0, 0}},
        {"centre fill",                            30, 20, {0, 160, 0, 255}},
        {"bottom edge, anchored at the bottom",    30, 39, {0, 0, 240, 255}},
        {"above the 3-high bottom edge",           30, 36, {0, 0, 0, 0}},
        {"bottom-right corner",                    59, 39, {200, 100, 0, 255}},
        {"top-right corner, anchored right",       59, 0,  {200, 100, 0, 255}},
        {"left of the 8-wide top-right corner",    51, 0,  {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(job.at(c.x, c.y), c.expected);
    }
}

TEST_F(Frame, FramesGolden)
{
    // Four frames, 60 x 40 each: bordered with fill and a captioned top edge; corners
    // only with fill in the centre; textured centre; a plain frame.
    makeRoot("60", "161");
    stackedView<CView>(main, "ui:view", "cap", "1", {{"width", "20"}, {"title", "Hi"}});
    CFrame* frames[] = {
        frame("captioned", "40", {{"has-borders", "true"}, {"has-center", "true"}, {"path-caption", "ui.main.cap"}}),
        frame("corners", "40", {{"has-corners-only", "true"}, {"has-center", "true"}}),
        frame("textured", "40", {{"has-borders", "true"}, {"is-textured-background", "true"},
                                 {"textured-background-offset-x", "1"}}),
        frame("plain", "40", {}),
    };
    CTestJob job(0, 0, 60, 161);
    for (CFrame* f : frames)
        ASSERT_TRUE(paintView(f, job));
    EXPECT_TRUE(matchesGolden(kFolders, "frames", job.shownInWindow()));
    // The caption's gap: the top edge stops at 14 and starts again at 44.
    EXPECT_EQ(job.at(13, 2), (Pixel{0, 0, 240, 255}));
    EXPECT_EQ(job.at(14, 2), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(job.at(44, 2), (Pixel{0, 0, 240, 255}));
    // Corners only: no edges, but the centre is filled.
    EXPECT_EQ(job.at(30, 41 + 2), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(job.at(30, 41 + 20), (Pixel{0, 160, 0, 255}));
}

TEST_F(Frame, FourSectorsOnThreadsMatchOneDraw)
{
    makeRoot("60", "81");
    stackedView<CView>(main, "ui:view", "cap", "1", {{"width", "20"}, {"title", "Hi"}});
    CFrame* a = frame("a", "40", {{"has-borders", "true"}, {"has-center", "true"}, {"path-caption", "ui.main.cap"}});
    CFrame* b = frame("b", "40", {{"has-borders", "true"}, {"is-textured-background", "true"},
                                  {"textured-background-offset-x", "2"}});
    prepareViews({a, b});
    CTestJob whole(0, 0, 60, 81);
    EXPECT_EQ(differingPixelsOfQuarters({a, b}, whole, [](CTestJob&) {}), 0);
    EXPECT_EQ(whole.at(0, 1), (Pixel{200, 100, 0, 255}));
}

TEST_F(Frame, RoundedFrameOverAColouredParentGolden)
{
    // A coloured parent with a rounded, filled frame over it, painted as the window does:
    // the parent is skipped where the frame reports that it covers its rectangle. The
    // parent must show through the frame's transparent corners.
    makeRoot("40", "30");
    CFillView* parent = stackedView<CFillView>(main, "test:fill-view", "parent", "30", {});
    giveColors(parent, {}, {&red});
    CFrame* f = nullptr;
    {
        CVariantMap early;
        early.get("placement")->value.setFromCString("top");
        early.get("width")->value.setFromCString("30");
        early.get("height")->value.setFromCString("20");
        early.get("image-set")->value.setFromCString("ui.frames");
        early.get("image-set-range")->value.setFromCString("round");
        early.get("has-borders")->value.setFromCString("true");
        early.get("has-center")->value.setFromCString("true");
        ASSERT_EQ(takeMessage(parent->createChild(f, "ui:frame-base", "f", false, nullptr, &early)), "");
        ASSERT_EQ(takeMessage(main->updateArea()), "");
        giveColors(f, {}, {&green}, {&orange, &blue});
    }
    CTestJob job(0, 0, 40, 30);
    f->setDrawPrepared(f->prepareDraw());
    const CPixelRect frameRect = f->drawLayers()[1]->visibleRect;
    ASSERT_EQ(frameRect.width, 30);
    ASSERT_EQ(frameRect.height, 20);
    // The painter asks the frame for the sector it shares with the parent.
    const bool hidden = f->getOpaqueCoverage(&job.job, frameRect) >= 0.99;
    if (!hidden) {
        EXPECT_TRUE(paintView(parent, job));
    } else {
        // Only the parent's part outside the frame is painted.
        const CPixelRect& p = parent->drawLayers()[1]->visibleRect;
        const int32_t right = frameRect.x + frameRect.width;
        const int32_t bottom = frameRect.y + frameRect.height;
        const Rect around[] = {{p.x, p.y, p.width, frameRect.y - p.y},
                               {p.x, bottom, p.width, p.y + p.height - bottom},
                               {p.x, frameRect.y, frameRect.x - p.x, frameRect.height},
                               {right, frameRect.y, p.x + p.width - right, frameRect.height}};
        for (const Rect& r : around) {
            if (r.width < 1 || r.height < 1)
                continue;
            job.job.clip = r;
            EXPECT_EQ(takeMessage(parent->beginDraw(&job.job)), "");
        }
    }
    ASSERT_TRUE(paintView(f, job));
    EXPECT_TRUE(matchesGolden(kFolders, "frame_rounded_over_parent", job.shownInWindow()));
    EXPECT_FALSE(hidden);
    EXPECT_EQ(job.at(frameRect.x, frameRect.y), (Pixel{220, 0, 0, 255}));
    EXPECT_EQ(job.at(frameRect.x + 2, frameRect.y + 10), (Pixel{220, 0, 0, 255}));
    EXPECT_EQ(job.at(frameRect.x + 15, frameRect.y + 10), (Pixel{0, 160, 0, 255}));
}
