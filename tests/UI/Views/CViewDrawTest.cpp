// CView drawing: draw layers and their clipping, the per-view draw through the opacity
// layer and the cross-fade of two state snapshots (pixel values worked out by hand from
// the bitmap's blend, d' = d + (((s - d) * w + 16384) >> 15), w = opacity * 32768
// rounded), the "debug-area" XOR, colour look-ups, lines, null colours and the gradient
// animation.

#include "DrawTestSupport.h"

#include "Other/CLinearBitmapShape.h"
#include "UI/Views/CViewStateData.h"
#include "UI/Window/CWindowSharedData.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Pixel = std::array<int, 4>;
using Rect = CLinearBitmap::CRect;

bool sameRect(const Rect& a, const Rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// A root view 100 x 50 with views stacked from the top.
class ViewDraw : public ViewWindowTest
{
protected:
    void SetUp() override
    {
        registerDrawTestClasses();
        ViewWindowTest::SetUp();
        main = rootView("100", "50");
        ASSERT_NE(main, nullptr);
        setRamp(orange, 200, 100, 0);
        setRamp(blue, 0, 0, 240);
    }
    // A fill view of the given height placed below the earlier ones.
    CFillView* fillView(const char* name, const char* height, ViewAttributes more = {})
    {
        return stackedView<CFillView>(main, "test:fill-view", name, height, more);
    }

    CView* main = nullptr;
    CColor orange;
    CColor blue;
};

} // namespace

// ---- draw layers ----------------------------------------------------------------------------

TEST_F(ViewDraw, LayersAfterTheFirstAreClippedByLayerZero)
{
    fillView("top", "20");
    CFillView* v = fillView("v", "20");
    ASSERT_EQ(v->drawLayers().count(), 2);
    EXPECT_EQ(v->drawLayers()[0]->clipLayer, -1);
    EXPECT_EQ(v->drawLayers()[1]->clipLayer, 0);
    EXPECT_EQ(v->addDrawLayer(), 2);
    EXPECT_EQ(v->drawLayers()[2]->clipLayer, 0);
    EXPECT_EQ(v->drawLayers()[1]->requestedRect, (CPixelRect{0, 20, 100, 20}));

    struct Case { const char* name; CViewAreaRect rect; CPixelRect requested; CPixelRect visible; };
    const Case cases[] = {
        {"edges snapped, moved by the view's origin", {10.4, 2.6, 20.2, 5.0}, {10, 23, 21, 5},  {10, 23, 21, 5}},
        {"cut by layer 0",                            {90.0, 15.0, 20.0, 10.0}, {90, 35, 20, 10}, {90, 35, 10, 5}},
        {"wholly outside keeps its x and y",          {150.0, 1.0, 10.0, 5.0},  {150, 21, 10, 5}, {150, 21, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v->snapImageRect(2, c.rect);
        EXPECT_EQ(v->drawLayers()[2]->requestedRect, c.requested);
        EXPECT_EQ(v->drawLayers()[2]->visibleRect, c.visible);
    }
    v->clearDrawLayerRect(2);
    EXPECT_EQ(v->drawLayers()[2]->requestedRect, CPixelRect{});
    EXPECT_EQ(v->drawLayers()[2]->visibleRect, CPixelRect{});

    // Layers 0 and 1 belong to the layout.
    for (int32_t layer : {0, 1}) {
        v->snapImageRect(layer, CViewAreaRect{1, 1, 2, 2});
        v->clearDrawLayerRect(layer);
        EXPECT_EQ(v->drawLayers()[layer]->requestedRect, (CPixelRect{0, 20, 100, 20}));
    }
}

TEST_F(ViewDraw, ClipDrawLayerMovesIntoTheJobAndCutsToItsClip)
{
    CViewDrawLayer layer;
    layer.visibleRect = CPixelRect{10, 23, 21, 5};
    struct Case { const char* name; int32_t x, y; Rect clip; bool result; Rect out; };
    const Case cases[] = {
        {"inside",                 5, 20, {0, 0, 50, 10},  true,  {5, 3, 21, 5}},
        {"cut on the right",       5, 20, {0, 0, 20, 10},  true,  {5, 3, 15, 5}},
        {"touching the clip's edge", 0, 0, {31, 0, 10, 40}, false, {-7, -7, -7, -7}},
        {"below the clip",         0, 0, {0, 0, 50, 23},   false, {-7, -7, -7, -7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rect out{-7, -7, -7, -7};
        EXPECT_EQ(CView::clipDrawLayer(layer, c.x, c.y, c.clip, out), c.result);
        EXPECT_TRUE(sameRect(out, c.out));
    }

    // The opaque rectangle in job coordinates, only when there is one.
    Rect out{-7, -7, -7, -7};
    EXPECT_FALSE(CView::getDrawLayerRect(layer, 5, 20, out));
    EXPECT_TRUE(sameRect(out, Rect{-7, -7, -7, -7}));
    layer.hasOpaqueRect = true;
    layer.opaqueRect = CPixelRect{10, 23, 4, 4};
    EXPECT_TRUE(CView::getDrawLayerRect(layer, 5, 20, out));
    EXPECT_TRUE(sameRect(out, Rect{5, 3, 4, 4}));
}

// ---- the per-view draw --------------------------------------------------------------------

TEST_F(ViewDraw, OpacityLayerOnlyBelow099)
{
    // An orange fill (200, 100, 0, stored with fourth byte 255) over black.
    struct Case { const char* name; const char* opacity; bool layered; Pixel pixel; };
    const Case cases[] = {
        {"0.995 draws straight into the job", "0.995", false, {200, 100, 0, 255}},
        // w = round(0.98 * 32768) = 32113: 200 -> 196, 100 -> 98, 255 -> 250.
        {"0.98 draws into a layer blended at 0.98", "0.98", true, {196, 98, 0, 250}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFillView* v = fillView(("v" + std::to_string(n++)).c_str(), "20", {{"opacity", c.opacity}});
        giveColors(v, {}, {&orange});
        CTestJob job(0, 20 * (n - 1), 100, 20);
        EXPECT_EQ(takeMessage(v->beginDraw(&job.job)), "");
        EXPECT_EQ(job.at(50, 10), c.pixel);
        EXPECT_EQ(job.job.target, &job.bitmap);
        EXPECT_EQ(job.job.scratch[0].width() != 0, c.layered);
        ASSERT_EQ(v->calls.size(), 1u);
        EXPECT_EQ(v->calls[0].target, c.layered ? &job.job.scratch[0] : &job.bitmap);
    }
}

TEST_F(ViewDraw, CrossFadeDrawsEachSideAboveItsThreshold)
{
    // "from" is orange (colour state ""), "to" blue (colour state "hover").
    struct Case { const char* name; double f; std::vector<std::string> ranges; Pixel pixel; };
    const Case cases[] = {
        // Only "from", blended at 1 - f = 0.995 (w 32604).
        {"f = 0.005 draws the from snapshot", 0.005, {"knob-off"}, {199, 99, 0, 254}},
        // Only "to", blended at 0.995.
        {"f = 0.995 draws the to snapshot", 0.995, {"knob-on"}, {0, 0, 239, 254}},
        // From at 0.5: (100, 50, 0, 128); to over it at 0.5: (50, 25, 120, 192).
        {"f = 0.5 draws both", 0.5, {"knob-off", "knob-on"}, {50, 25, 120, 192}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFillView* v = fillView(("v" + std::to_string(n++)).c_str(), "10");
        giveColors(v, {"", "hover"}, {&orange, &blue});
        CViewStateData* state = v->ensureStateData();
        state->isStateMorphRunning = true;
        state->morphFactor = c.f;
        state->fromSnapshot = CViewStateSnapshot{"", "", "knob-off"};
        state->toSnapshot = CViewStateSnapshot{"hover", "hover", "knob-on"};
        CTestJob job(0, 10 * (n - 1), 100, 10);
        EXPECT_EQ(takeMessage(v->beginDraw(&job.job)), "");
        EXPECT_EQ(job.at(3, 3), c.pixel);
        // Both layers are copied whatever is drawn.
        EXPECT_EQ(job.job.scratch[1].width(), 100u);
        EXPECT_EQ(job.job.scratch[2].width(), 100u);
        std::vector<std::string> ranges;
        for (const CFillView::Call& call : v->calls) {
            ranges.push_back(call.range);
            EXPECT_EQ(call.stateIndex, call.range == "knob-on" ? 1 : 0);
        }
        EXPECT_EQ(ranges, c.ranges);
        EXPECT_EQ(utf8(job.job.imageSetRange), "knob-on");
        EXPECT_FALSE(v->colorTable()->dirty); // both states were known
    }
}

TEST_F(ViewDraw, CrossFadeInsideTheOpacityLayer)
{
    CFillView* v = fillView("v", "10", {{"opacity", "0.98"}});
    giveColors(v, {"", "hover"}, {&orange, &blue});
    CViewStateData* state = v->ensureStateData();
    state->isStateMorphRunning = true;
    state->morphFactor = 0.5;
    state->toSnapshot = CViewStateSnapshot{"hover", "hover", ""};
    CTestJob job(0, 0, 100, 10);
    EXPECT_EQ(takeMessage(v->beginDraw(&job.job)), "");
    // (50, 25, 120, 192) from the fade, then blended at 0.98 (w 32113) over black.
    EXPECT_EQ(job.at(3, 3), (Pixel{49, 25, 118, 188}));
    ASSERT_EQ(v->calls.size(), 2u);
    EXPECT_EQ(v->calls[0].target, &job.job.scratch[1]);
    EXPECT_EQ(v->calls[1].target, &job.job.scratch[2]);
}

TEST_F(ViewDraw, WithoutCrossFadeTheFromSnapshotChoosesStateAndRange)
{
    CFillView* v = fillView("v", "10");
    giveColors(v, {"", "hover"}, {&orange, &blue});
    CTestJob job(0, 0, 100, 10);
    EXPECT_EQ(takeMessage(v->beginDraw(&job.job)), "");
    EXPECT_EQ(job.at(0, 0), (Pixel{200, 100, 0, 255}));

    CViewStateData* state = v->ensureStateData();
    state->fromSnapshot = CViewStateSnapshot{"hover", "hover", "lit"};
    EXPECT_EQ(takeMessage(v->beginDraw(&job.job)), "");
    EXPECT_EQ(job.at(0, 0), (Pixel{0, 0, 240, 255}));
    ASSERT_EQ(v->calls.size(), 2u);
    EXPECT_EQ(v->calls[1].range, "lit");
    EXPECT_EQ(v->calls[1].stateIndex, 1);

    // A colour state the table has not seen: the draw (on a render thread) changes
    // nothing and draws in the table's own state; the UI thread enters it when the
    // snapshots change, which makes the table resolve again.
    state->fromSnapshot.colorState = "pressed";
    EXPECT_EQ(takeMessage(v->beginDraw(&job.job)), "");
    EXPECT_EQ(v->calls[2].stateIndex, 0);
    EXPECT_EQ(v->colorTable()->stateSuffixes.count(), 2);
    v->selectStateColors();
    EXPECT_EQ(v->colorTable()->stateIndex, 2);
    EXPECT_EQ(takeMessage(v->beginDraw(&job.job)), "");
    EXPECT_EQ(v->calls[3].stateIndex, 2);
    EXPECT_EQ(v->colorTable()->stateSuffixes.count(), 3);
    EXPECT_EQ(v->colorTable()->colors.count(), 3);
}

TEST_F(ViewDraw, ACrossFadeLeavesTheTableStateAlone)
{
    // Each side's colour state travels in the job: the table's state, shared by every
    // render thread drawing the view, is not written while drawing.
    CFillView* v = fillView("v", "10");
    giveColors(v, {"", "hover"}, {&orange, &blue});
    CViewStateData* state = v->ensureStateData();
    state->isStateMorphRunning = true;
    state->morphFactor = 0.5;
    state->toSnapshot = CViewStateSnapshot{"hover", "hover", ""};
    v->colorTable()->stateIndex = 0;
    CTestJob job(0, 0, 100, 10);
    EXPECT_EQ(takeMessage(v->beginDraw(&job.job)), "");
    ASSERT_EQ(v->calls.size(), 2u);
    EXPECT_EQ(v->calls[0].stateIndex, 0);
    EXPECT_EQ(v->calls[1].stateIndex, 1);
    EXPECT_EQ(v->colorTable()->stateIndex, 0);
    // Outside a draw the look-ups take the table's state again: colour 0 of state 0.
    EXPECT_EQ(v->getSlotColor(0), &orange);
}

TEST_F(ViewDraw, DebugAreaXorsTheTotalRectangleAfterTheDraw)
{
    CFillView* v = fillView("v", "10", {{"debug-area", "true"}});
    EXPECT_TRUE(v->isDebugArea());
    giveColors(v, {}, {&orange});
    CTestJob job(0, 0, 100, 12);
    EXPECT_EQ(takeMessage(v->beginDraw(&job.job)), "");
    // Layer 1 filled the job's whole clip; the XOR covers the view's 10 rows:
    // (200, 100, 0, 255) XOR (255, 255, 64, 255).
    EXPECT_EQ(job.at(99, 9), (Pixel{55, 155, 64, 0}));
    EXPECT_EQ(job.at(99, 10), (Pixel{200, 100, 0, 255}));

    // A view that draws nothing shows only its XOR, on rows 10 and 11.
    CView* plain = view(main, "plain", {{"placement", "top"}, {"width", "full-simple"}, {"height", "2"},
                                        {"debug-area", "true"}});
    EXPECT_EQ(takeMessage(main->updateArea()), "");
    job.job.clip = Rect{0, 10, 100, 2};
    EXPECT_EQ(takeMessage(plain->beginDraw(&job.job)), "");
    EXPECT_EQ(job.at(0, 10), (Pixel{55, 155, 64, 0}));
    EXPECT_EQ(job.at(0, 11), (Pixel{55, 155, 64, 0}));
    EXPECT_EQ(job.at(0, 9), (Pixel{55, 155, 64, 0}));
}

TEST_F(ViewDraw, AFailedDrawPassesItsErrorOnAndRestoresTheTarget)
{
    CFillView* v = fillView("v", "10", {{"opacity", "0.5"}});
    v->failDraw = true;
    CTestJob job(0, 0, 100, 10);
    const std::string message = takeMessage(v->beginDraw(&job.job));
    EXPECT_EQ(message, "Fill failed.");
    EXPECT_EQ(job.job.target, &job.bitmap);
    EXPECT_EQ(job.at(0, 0), (Pixel{0, 0, 0, 0}));
}

// ---- colours ------------------------------------------------------------------------------

TEST_F(ViewDraw, NullColoursDrawNothing)
{
    // A name the palette lacks resolves to its filler colour; a colour left null (as
    // markup may leave a state's colour) draws nothing.
    CFillView* v = fillView("v", "10");
    CTestJob job(0, 0, 100, 10);
    CColor* resolved = v->getSlotColor(0);
    EXPECT_EQ(resolved, CViewColorTable::paletteFillerColor(v->colorTable()->palette));
    EXPECT_NE(resolved, nullptr);
    giveColors(v, {}, {nullptr});
    EXPECT_EQ(v->getSlotColor(0), nullptr);
    EXPECT_EQ(takeMessage(v->beginDraw(&job.job)), "");
    v->drawLine(&job.job, {0, 1}, {50, 1}, nullptr, 255, 1.0);
    v->drawLine(&job.job, {1, 0}, {1, 9}, nullptr, 255, 1.0);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 100; ++x)
            ASSERT_EQ(job.at(x, y), (Pixel{0, 0, 0, 0})) << x << "," << y;

    // A disabled view draws in its disabled colour, or not at all without one.
    giveColors(v, {}, {&orange});
    v->colorTable()->disabledColors[0] = nullptr;
    v->setEffectivelyDisabled(true);
    v->fillRect(&job.job, 1, &orange, 255);
    EXPECT_EQ(job.at(5, 5), (Pixel{0, 0, 0, 0}));
    v->colorTable()->disabledColors[0] = &blue;
    v->fillRect(&job.job, 1, &orange, 255);
    EXPECT_EQ(job.at(5, 5), (Pixel{0, 0, 240, 255}));
}

TEST_F(ViewDraw, ColourIndexesOutsideTheTableAreLogged)
{
    CFillView* v = fillView("v", "10");
    giveColors(v, {"", "hover"}, {&orange, &blue}, {&blue});
    CViewColorTable* table = v->colorTable();
    table->stateIndex = 1;
    EXPECT_EQ(v->getSlotColor(0), &blue);
    CRecordingConsole console;
    // Past the names; negative (with two states it would reach state 0's colour): the
    // palette's filler.
    CColor* filler = CViewColorTable::paletteFillerColor(table->palette);
    ASSERT_NE(filler, nullptr);
    EXPECT_EQ(v->getSlotColor(7), filler);
    EXPECT_EQ(v->getSlotColor(-1), filler);
    EXPECT_EQ(v->getColorSlotColor(3), filler);
    const std::vector<std::string> lines = console.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "WRONG COLOR INDEX 7 // ui.main.v");
    EXPECT_EQ(lines[1], "WRONG COLOR INDEX -1 // ui.main.v");
    char slotLine[80];
    std::snprintf(slotLine, sizeof slotLine, "WRONG SLOT INDEX 3 (state 1) // %p", static_cast<void*>(table));
    EXPECT_EQ(lines[2], slotLine);
}

TEST_F(ViewDraw, ColourPathsAndResolution)
{
    CFillView* v = fillView("v", "10");
    CViewColorTable* table = v->colorTable();
    table->setBasePath("knob.");
    table->stateIndexOf("hover");
    struct Case { const char* name; const char* colour; int32_t state; const char* path; };
    const Case cases[] = {
        {"relative, no suffix", "frame",  0, "knob.frame"},
        {"relative, hover",     "frame",  1, "knob.frame_hover"},
        {"absolute, hover",     "/frame", 1, "frame_hover"},
        {"the view's own name", "",       0, "knob."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(table->colorPath(CString(c.colour), c.state)), c.path);
    }

    // Sized names x states; "RAW" takes the raw colour.
    table->colorNames.add(CString("RAW"));
    table->rawColors.setCount(2);
    table->rawColors[1] = &orange;
    table->setSlotName(2, CString("c"));
    table->resolveColors();
    ASSERT_EQ(table->colors.count(), 4);
    EXPECT_EQ(table->colors[1], &orange);
    EXPECT_EQ(table->colors[3], &orange);
    EXPECT_EQ(table->slotColors.count(), 6);
    EXPECT_GT(table->changeTime, 0.0);

    // "color" names the base path; a shared table ignores it.
    EXPECT_EQ(set(v, "color", "Meter."), "");
    EXPECT_EQ(utf8(table->basePath), "Meter.");
    EXPECT_TRUE(table->dirty);
    CView* sharing = view(main, "sharing", {{"shared-color", "ui.main.v"}});
    EXPECT_EQ(set(sharing, "color", "Other."), "");
    EXPECT_EQ(utf8(table->basePath), "Meter.");

    // Missing root colours or palette are logged; the colours stay.
    CRecordingConsole console;
    table->dirty = true;
    CViewColorTable* root = table->rootColors;
    table->rootColors = nullptr;
    table->resolveColors();
    table->rootColors = root;
    CDynamicPalette* palette = root->palette;
    root->palette = nullptr;
    table->resolveColors();
    root->palette = palette;
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"RootColors IS NULL", "PALETTE IS NULL"}));
    EXPECT_EQ(table->colors[1], &orange);

    // A palette update makes the table resolve again.
    table->resolveColors();
    EXPECT_FALSE(table->dirty);
    EXPECT_EQ(takeMessage(v->runEvent("dynamic-palette-updated")), "");
    EXPECT_TRUE(table->dirty);
}

// The painter's preparation on the UI thread leaves the render workers nothing to write
// into the table, also while the window has no palette to resolve against.
TEST_F(ViewDraw, PreparationSettlesTheTableWithoutAPalette)
{
    CFillView* v = fillView("v", "20");
    CViewColorTable* table = v->colorTable();
    ASSERT_NE(table, nullptr);
    CViewColorTable* root = table->rootColors;
    ASSERT_NE(root, nullptr);
    CDynamicPalette* palette = root->palette;
    root->palette = nullptr;
    table->dirty = true;
    CRecordingConsole console;
    v->prepareColorsForDraw();
    EXPECT_FALSE(table->dirty);
    const double changeTime = table->changeTime;
    v->getSlotColor(0); // what a render worker asks
    EXPECT_EQ(table->changeTime, changeTime);
    EXPECT_FALSE(table->dirty);
    root->palette = palette;
}

// ---- lines --------------------------------------------------------------------------------

TEST_F(ViewDraw, LinesAreHorizontalOrVerticalAndCutToTheClip)
{
    CFillView* v = fillView("v", "20");
    CColor noShades;
    struct Case { const char* name; CLinearBitmap::CPoint p1, p2; const CColor* colour; uint32_t shade; double opacity;
                  std::vector<std::array<int, 2>> lit; Pixel pixel; };
    const Case cases[] = {
        {"(5, 12) to (2, 12): columns 2 to 5 of row 12", {5, 12}, {2, 12}, &orange, 255, 1.0,
         {{2, 2}, {3, 2}, {4, 2}, {5, 2}}, {200, 100, 0, 255}},
        {"vertical, cut at the clip's bottom", {3, 14}, {3, 40}, &orange, 255, 1.0,
         {{3, 4}, {3, 5}}, {200, 100, 0, 255}},
        {"row outside the clip", {0, 30}, {5, 30}, &orange, 255, 1.0, {}, {}},
        {"wholly left of the clip", {-9, 12}, {-2, 12}, &orange, 255, 1.0, {}, {}},
        {"below 129/32768 draws nothing", {1, 12}, {7, 12}, &orange, 255, 0.003, {}, {}},
        {"shade past 255 is white", {1, 11}, {1, 10}, &orange, 256, 1.0, {{1, 0}, {1, 1}}, {255, 255, 255, 255}},
        {"no shade table is white", {6, 11}, {6, 11}, &noShades, 0, 1.0, {{6, 1}}, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestJob job(0, 10, 8, 6); // window rows 10 to 15
        v->drawLine(&job.job, c.p1, c.p2, c.colour, c.shade, c.opacity);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                bool lit = false;
                for (const auto& p : c.lit)
                    lit = lit || (p[0] == x && p[1] == y);
                ASSERT_EQ(job.at(x, y), lit ? c.pixel : (Pixel{0, 0, 0, 0})) << x << "," << y;
            }
    }
    // Equal ends: one pixel of a vertical line; alpha round(0.5 * 32768) = 16384 blends
    // 200 -> 100, 100 -> 50, 255 -> 128.
    CTestJob job(0, 10, 8, 6);
    v->drawLine(&job.job, {0, 13}, {0, 13}, &orange, 255, 0.5);
    EXPECT_EQ(job.at(0, 3), (Pixel{100, 50, 0, 128}));
}

TEST_F(ViewDraw, HighlightsAndShapesInWindowPixels)
{
    CFillView* v = fillView("v", "20", {{"draw-opacity", "0.5"}});
    ASSERT_EQ(v->addDrawLayer(), 2);
    v->snapImageRect(2, CViewAreaRect{2, 1, 3, 2});
    CTestJob job(0, 0, 8, 8);
    v->drawHighlight(&job.job, 2);
    EXPECT_EQ(job.at(2, 1), (Pixel{255, 255, 64, 255}));
    EXPECT_EQ(job.at(4, 2), (Pixel{255, 255, 64, 255}));
    EXPECT_EQ(job.at(5, 2), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(job.at(2, 3), (Pixel{0, 0, 0, 0}));

    // A thin polyline: its opacity times the draw opacity; points in window pixels.
    CLinearBitmap::CShape shape;
    shape.points.add(CLinearBitmap::CPointF{1.0, 13.0});
    shape.points.add(CLinearBitmap::CPointF{6.0, 13.0});
    shape.count = 2;
    shape.color = &orange;
    v->prepareShapeDraw(shape, true, false, false, false, 0.0, 0.0, 0.0);
    EXPECT_EQ(shape.drawer, &CLinearBitmap::drawPolyline);
    EXPECT_DOUBLE_EQ(shape.opacity, 0.5);
    CTestJob lower(0, 10, 8, 8);
    v->drawShape(&lower.job, shape);
    // Blended at w 16384 with the three-byte blend: 200 -> 100, 100 -> 50; fourth kept.
    EXPECT_EQ(lower.at(1, 3), (Pixel{100, 50, 0, 0}));
    EXPECT_EQ(lower.at(1, 2), (Pixel{0, 0, 0, 0}));

    // A thin filled column curve takes its gradient from the view's total rectangle.
    CLinearBitmap::CShape curve;
    v->prepareShapeDraw(curve, true, true, true, true, 0.25, 0.75, 0.5);
    EXPECT_EQ(curve.drawer, &CLinearBitmap::drawNothing);
    curve.points.add(CLinearBitmap::CPointF{0.0, 1.0});
    curve.points.add(CLinearBitmap::CPointF{1.0, 2.0});
    curve.count = 2;
    v->prepareShapeDraw(curve, true, true, true, true, 0.25, 0.75, 0.5);
    EXPECT_EQ(curve.drawer, &CLinearBitmap::drawColumnCurveFilled);
    EXPECT_EQ(curve.gradientTop, 0.0);
    EXPECT_EQ(curve.gradientHeight, 20.0);
    EXPECT_EQ(curve.lowValue, 0.25);
    EXPECT_EQ(curve.peakValue, 0.75);
    EXPECT_EQ(curve.knee, 0.5);
    EXPECT_TRUE(curve.weights);
}

// ---- gradient animation -------------------------------------------------------------------

TEST_F(ViewDraw, GradientPositionFollowsTheFrameTimeWhileAnimated)
{
    CFillView* v = fillView("v", "10");
    CView* child = view(v, "child", {});
    CWindowSharedData* shared = v->windowSharedData();
    ASSERT_NE(shared, nullptr);
    CViewColorTable* table = v->colorTable();
    table->resolveColors();
    // The window's "render" ticks run "gradient-timer" (this tree has no event bridge
    // to deliver them: the test runs the handler as a tick would).
    const auto listensToRender = [&] {
        auto* senders = v->listenMap().find(CString("ui.window"));
        return senders && senders->value.find(CString("render"));
    };
    const auto tick = [&] { EXPECT_EQ(takeMessage(v->runEvent("gradient-timer")), ""); };

    shared->frameTime = 10.0;
    EXPECT_EQ(set(v, "is-gradient-animated", "true"), "");
    EXPECT_TRUE(v->isGradientAnimated());
    EXPECT_TRUE(listensToRender());
    EXPECT_TRUE(child->isGradientAnimated());
    EXPECT_EQ(child->getAttrInt("is-gradient-animated"), 1);

    const double pi = 3.14159265358979323846;
    struct Case { const char* name; double time; double position; };
    const Case cases[] = {
        {"0 at the start",        10.0,                   0.0},
        {"0.5 a quarter cycle",   10.0 + pi * pi / 40.0,  0.5},
        {"1 at pi^2/20 seconds",  10.0 + pi * pi / 20.0,  1.0},
        {"0 after a whole cycle", 10.0 + pi * pi / 10.0,  0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shared->frameTime = c.time;
        tick();
        EXPECT_NEAR(table->variantPosition, c.position, 1e-12);
    }
    table->resolveColors();
    EXPECT_FALSE(table->dirty);
    // The same position again is no change.
    tick();
    EXPECT_FALSE(table->dirty);
    shared->frameTime = 10.0 + pi * pi / 20.0;
    tick();
    EXPECT_TRUE(table->dirty);

    // Switched off: the next tick goes back to 0 and ends the subscription.
    EXPECT_EQ(set(v, "is-gradient-animated", "false"), "");
    EXPECT_FALSE(child->isGradientAnimated());
    EXPECT_TRUE(listensToRender());
    table->resolveColors();
    tick();
    EXPECT_EQ(table->variantPosition, 0.0);
    EXPECT_TRUE(table->dirty);
    EXPECT_FALSE(listensToRender());
}
