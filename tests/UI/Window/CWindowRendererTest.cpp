// The window renderer on the headless window system: opening, the render timer, painting
// of dirty sectors only, the snapshot cache, occlusion, the per-paint view flags, the
// scale and resize rules, and the tables of render threads and rectangle subtraction.

#include "RendererTestSupport.h"

#include "Core/CWorkerThreadPool.h"
#include "Platform/CpuCount.h"
#include "UI/Layout/CViewArea.h"
#include "support/CAppDataTestSupport.h"
#include "support/image/GoldenImage.h"

using namespace zek;
using namespace zek::test;

namespace {

using IntRect = CLinearBitmap::CRect;

const GoldenFolders kFolders{ZEK_TEST_GOLDEN_DIR, ZEK_TEST_OUTPUT_DIR};

// 300 x 200: sectors 240 x 144, two columns and two rows (the last ones 60 and 56).
// A red band at the top, a green column at the left, a blue panel inset in the rest and
// a yellow dot in the panel, all in sector (1, 1).
constexpr const char* kSceneRoot = "width=\"300\" height=\"200\" fill=\"202020\"";
constexpr const char* kSceneViews =
    "<test:paint-view name=\"top\" placement=\"top\" width=\"100%\" height=\"40\" fill=\"c03020\"/>"
    "<test:paint-view name=\"side\" placement=\"left\" width=\"100\" height=\"100%\" fill=\"20a040\"/>"
    "<test:paint-view name=\"panel\" placement=\"full\" width=\"100%\" height=\"100%\" "
    "outer-border=\"l20 t30 r10 b15\" fill=\"3050d0\">"
    "<test:paint-view name=\"dot\" placement=\"full\" width=\"100%\" height=\"100%\" "
    "outer-border=\"l130 t80 r10 b5\" fill=\"e0d020\"/>"
    "</test:paint-view>";

bool sameRect(const IntRect& a, const IntRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::vector<std::string> rectTexts(const std::vector<IntRect>& rects)
{
    std::vector<std::string> out;
    for (const IntRect& r : rects)
        out.push_back(rectText(r));
    return out;
}

class WindowRenderer : public RendererWindowTest
{
protected:
    void openScene()
    {
        ASSERT_EQ(open(kSceneRoot, kSceneViews), "");
        ASSERT_NE(renderer, nullptr);
        ASSERT_TRUE(renderer->isWindowOpen);
    }
    int countLines(const CRecordingConsole& console, const std::string& start)
    {
        int n = 0;
        for (const std::string& line : console.lines())
            n += line.rfind(start, 0) == 0 ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(WindowRenderer, OpensTheWindowAndPaintsTheSceneOnTheFirstPaint)
{
    CRecordingConsole console;
    openScene();
    EXPECT_EQ(countLines(console, "Open window on: "), 1);
    EXPECT_EQ(utf8(main->getAttrString("window")), "ui.main.window-renderer");
    // The main window opens centred on the main screen's visible frame (1920 x 1055
    // points below the menu bar): (1920 - 300) / 2 and 25 + (1055 - 200) / 2 = 452.5.
    EXPECT_TRUE(sameRect(renderer->appliedFrame(), {810, 453, 300, 200})) << rectText(renderer->appliedFrame());
    EXPECT_EQ(window().frame(), (platform::CRectF{810.0, 1080.0 - 653.0, 300.0, 200.0}));
    EXPECT_TRUE(window().isVisible());

    // The render timer is idle before the first paint: no "render", no redraw asked.
    EXPECT_EQ(takeMessage(renderer->renderTimer()->runEventBridged(CString("tick"), false)), "");
    EXPECT_EQ(renderer->paintCount(), 0u);
    EXPECT_EQ(main->prepareCount, 0);

    // The window came on screen: the system's next display pass paints all of it.
    windows.display();
    EXPECT_EQ(renderer->paintCount(), 1u);
    EXPECT_EQ(countLines(console, "First render time: "), 1);
    EXPECT_TRUE(matchesGolden(kFolders, "renderer_scene_x1", picture()));
    struct Probe
    {
        const char* name;
        int32_t x, y;
        uint32_t rgb;
    };
    const Probe probes[] = {
        {"top band",       10,  10, 0xc03020},
        {"side column",    50, 100, 0x20a040},
        {"gap left",      110,  50, 0x202020},
        {"panel",         150, 100, 0x3050d0},
        {"dot",           260, 160, 0xe0d020},
        {"gap right",     295, 100, 0x202020},
        {"gap bottom",    200, 195, 0x202020},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(pixelAt(p.x, p.y), p.rgb);
    }

    // A later paint with nothing dirty only shows: nothing is prepared or drawn again,
    // and there is no second first-render line.
    const int drawn = main->drawCount;
    showWindow();
    EXPECT_EQ(renderer->paintCount(), 2u);
    EXPECT_EQ(main->prepareCount, 1);
    EXPECT_EQ(main->drawCount, drawn);
    EXPECT_EQ(countLines(console, "First render time: "), 1);
    EXPECT_TRUE(matchesGolden(kFolders, "renderer_scene_x1", picture()));
}

// The window is in the shared data's registry, as the main window, while it lives; a
// destroyed window leaves both, so no stale name stays for the registry to resolve.
TEST_F(WindowRenderer, IsRegisteredWithTheSharedDataUntilItGoes)
{
    openScene();
    auto* shared = dynamic_cast<CWindowSharedData*>(ui->findChild(CString("window-shared-data")));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->getMainWindow(), renderer);
    ASSERT_EQ(shared->registeredWindows().count(), 1);
    EXPECT_EQ(utf8(shared->registeredWindows()[0]), "ui.main.window-renderer");

    CObject::destroy(main);
    main = nullptr;
    renderer = nullptr;
    EXPECT_EQ(shared->registeredWindows().count(), 0);
    EXPECT_EQ(shared->getMainWindow(), nullptr);
}

TEST_F(WindowRenderer, RepaintsOnlyTheDirtySectors)
{
    openScene();
    showWindow();
    CPaintView* dot = fill("ui.main.panel.dot");
    ASSERT_NE(dot, nullptr);
    for (const char* name : {"ui.main", "ui.main.top", "ui.main.side", "ui.main.panel", "ui.main.panel.dot"})
        fill(name)->takeClips();
    const RgbImage before = picture();

    // The dot changes colour: only sector (1, 1) is dirty.
    dot->pixel = 0xFFFF00FF;
    dot->invalidateArea();
    tick();
    ASSERT_EQ(renderer->paintCount(), 2u);

    struct Case
    {
        const char* name;
        int prepares;
        int32_t stamp;
        size_t draws;
        const char* clip;
    };
    // Sector (1, 1) lost its cache (the dot was in it): redrawn completely, not only
    // where the dot is.
    const Case cases[] = {
        {"ui.main",           2, 2, 1, "240 144 60 56"},
        {"ui.main.top",       1, 1, 0, ""}, // only in row 0
        {"ui.main.side",      1, 1, 0, ""}, // only in column 0
        {"ui.main.panel",     2, 2, 1, "240 144 50 41"},
        {"ui.main.panel.dot", 2, 2, 1, "250 150 30 30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPaintView* v = fill(c.name);
        EXPECT_EQ(v->prepareCount, c.prepares);
        EXPECT_EQ(v->redrawStamp(), c.stamp);
        const std::vector<IntRect> clips = v->takeClips();
        EXPECT_EQ(clips.size(), c.draws);
        if (!clips.empty()) {
            EXPECT_EQ(rectText(clips[0]), c.clip);
        }
        for (const IntRect& clip : clips) {
            // Inside sector (1, 1): window pixels 240..300 x 144..200.
            EXPECT_GE(clip.x, 240);
            EXPECT_GE(clip.y, 144);
            EXPECT_LE(clip.x + clip.width, 300);
            EXPECT_LE(clip.y + clip.height, 200);
        }
    }
    EXPECT_EQ(pixelAt(260, 160), 0xff00ffu);
    // Everything but the dot stayed as it was.
    const RgbImage after = picture();
    int changed = 0;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x)
            if (std::memcmp(before.pixel(x, y), after.pixel(x, y), 3) != 0) {
                ++changed;
                EXPECT_TRUE(x >= 250 && x < 280 && y >= 150 && y < 180) << x << "," << y;
            }
    EXPECT_EQ(changed, 30 * 30);
}

// "paint" renders every dirty sector but shows only the sectors under the rectangle it
// asks for, each limited to that rectangle and the dirty area together; the dirty area
// it did not show it asks the window system for, which shows it at its next display pass
// (a view that changed while the system asked for another part still shows).
TEST_F(WindowRenderer, ShowsOnlyTheSectorsUnderTheRequestedRectangle)
{
    openScene();
    showWindow();
    CPaintView* top = fill("ui.main.top");
    CPaintView* dot = fill("ui.main.panel.dot");
    auto paint = [&](double x, double y, double width, double height) {
        CVariantMap arguments;
        arguments.get("x")->value.setDouble(x);
        arguments.get("y")->value.setDouble(y);
        arguments.get("width")->value.setDouble(width);
        arguments.get("height")->value.setDouble(height);
        EXPECT_EQ(takeMessage(renderer->runEvent(CString("paint"), arguments)), "");
    };
    auto recolour = [&] {
        top->pixel = 0xFF0000FF;
        top->invalidateArea();
        dot->pixel = 0xFF00FF00;
        dot->invalidateArea();
    };
    struct Probe
    {
        int32_t x, y;
        uint32_t rgb;
    };
    auto probe = [&](std::initializer_list<Probe> probes) {
        for (const Probe& p : probes)
            EXPECT_EQ(pixelAt(p.x, p.y), p.rgb) << p.x << "," << p.y;
    };

    // A zero-size request renders into the sector bitmaps and shows nothing.
    recolour();
    paint(0, 0, 0, 0);
    EXPECT_TRUE(renderer->sectorMap()->dirtySectors().isEmpty());
    EXPECT_EQ(renderer->sectorMap()->sector(0, 0)->bitmap->pixelAt(10, 10)[0], 0xff);
    probe({{10, 10, 0xc03020}, {250, 10, 0xc03020}, {260, 160, 0xe0d020}});
    // Nothing dirty: the request alone is shown, sector (0, 0) only.
    paint(0, 0, 100, 100);
    probe({{10, 10, 0xff0000}, {99, 39, 0xff0000}, {150, 10, 0xc03020}, {250, 10, 0xc03020}, {260, 160, 0xe0d020}});

    // With a dirty area: sector (0, 0) shown inside the request and the band together.
    top->pixel = 0xFF00FFFF;
    top->invalidateArea();
    paint(0, 0, 100, 100);
    probe({{10, 10, 0xffff00}, {200, 10, 0xffff00}, {250, 10, 0xc03020}, {260, 160, 0xe0d020}});
    // At the next display pass, the rest of what the paints rendered: the band, and the
    // dot the zero-size paint rendered.
    windows.display();
    probe({{10, 10, 0xffff00}, {250, 10, 0xffff00}, {260, 160, 0x00ff00}});
    recolour();
    showWindow();
    probe({{10, 10, 0xff0000}, {250, 10, 0xff0000}, {260, 160, 0x00ff00}});
}

TEST_F(WindowRenderer, PreparesEachViewOncePerPaintWithItsEffectiveDisabledState)
{
    openScene();
    showWindow();
    CPaintView* panel = fill("ui.main.panel");
    ASSERT_EQ(takeMessage(panel->setDisabled(true)), "");
    CPaintView* skipped = fill("ui.main.side");
    skipped->draws = false;
    skipped->invalidateArea();
    tick();
    ASSERT_EQ(renderer->paintCount(), 2u);

    struct Case
    {
        const char* name;
        bool disabled;
        bool drawsSomething;
        int prepares; // once per paint, however many sectors hold the view
    };
    const Case cases[] = {
        {"ui.main",           false, true,  2},
        {"ui.main.side",      false, false, 2},
        {"ui.main.panel",     true,  true,  2},
        {"ui.main.panel.dot", true,  true,  2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPaintView* v = fill(c.name);
        EXPECT_EQ(v->isEffectivelyDisabled(), c.disabled);
        EXPECT_EQ(v->isDrawPrepared(), c.drawsSomething);
        EXPECT_EQ(v->prepareCount, c.prepares);
        EXPECT_EQ(v->redrawStamp(), 2);
    }
    // A view that draws nothing in this paint is not drawn: the root shows through.
    EXPECT_EQ(pixelAt(50, 100), 0x202020u);
}

// The sector's cache: V1 covers the sector, V2 is dynamic, V3 lies over V2.
TEST_F(WindowRenderer, KeepsTheViewsBelowTheFirstDynamicOneInTheSnapshot)
{
    ASSERT_EQ(open("width=\"200\" height=\"100\" fill=\"000000\"",
                   "<test:paint-view name=\"v1\" placement=\"full\" width=\"100%\" height=\"100%\" fill=\"404040\"/>"
                   "<test:paint-view name=\"v2\" placement=\"full\" width=\"100%\" height=\"100%\" "
                   "outer-border=\"l20 t20 r140 b40\" is-dynamic=\"true\" fill=\"00c000\"/>"
                   "<test:paint-view name=\"v3\" placement=\"full\" width=\"100%\" height=\"100%\" "
                   "outer-border=\"l40 t30 r120 b30\" fill=\"0000c0\"/>"),
              "");
    showWindow();
    CPaintView* v1 = fill("ui.main.v1");
    CPaintView* v2 = fill("ui.main.v2");
    CPaintView* v3 = fill("ui.main.v3");
    CSectorMap::CSector* sector = renderer->sectorMap()->sector(0, 0);
    ASSERT_NE(sector, nullptr);
    ASSERT_EQ(sector->cachedPrefix.count(), 2);
    EXPECT_EQ(sector->cachedPrefix[0], static_cast<CWindowLayerView*>(main));
    EXPECT_EQ(sector->cachedPrefix[1], static_cast<CWindowLayerView*>(v1));
    // The snapshot was taken just before V2: V1's grey where V2 and V3 are now.
    const uint8_t* kept = sector->snapshot.pixelAt(30, 30);
    EXPECT_EQ(kept[0], 0x40);
    EXPECT_EQ(pixelAt(30, 30), 0x00c000u);
    EXPECT_EQ(pixelAt(45, 45), 0x0000c0u);
    for (CPaintView* v : {main, v1, v2, v3})
        v->takeClips();

    // V2 changes: the snapshot comes back, V1 and the root are skipped, V2 and V3 drawn.
    v2->pixel = 0xFFFF0000;
    v2->invalidateArea();
    tick();
    ASSERT_EQ(renderer->paintCount(), 2u);
    EXPECT_TRUE(main->takeClips().empty());
    EXPECT_TRUE(v1->takeClips().empty());
    EXPECT_EQ(rectTexts(v2->takeClips()), std::vector<std::string>{"20 20 40 40"});
    // V3 (40, 30, 40, 40) only inside the repaint rectangle, V2's.
    EXPECT_EQ(rectTexts(v3->takeClips()), std::vector<std::string>{"40 30 20 30"});
    EXPECT_EQ(pixelAt(30, 30), 0x0000ffu);
    EXPECT_EQ(pixelAt(45, 45), 0x0000c0u);
    EXPECT_EQ(pixelAt(10, 10), 0x404040u);
}

// A whole redraw of the root view repaints every view of the window, also where their
// sectors keep a picture of them and the root itself draws nothing: the style asks for
// it when the colour scheme changed the colours the views draw with, in place.
TEST_F(WindowRenderer, AWholeRedrawOfTheRootViewRepaintsEveryView)
{
    struct Case { const char* root; };
    const Case cases[] = {{"draws=\"no\""}, {"fill=\"000000\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        rebuild();
        ASSERT_EQ(open(std::string("width=\"300\" height=\"200\" ") + c.root,
                       "<test:paint-view name=\"v1\" placement=\"full\" width=\"100%\" height=\"100%\" "
                       "outer-border=\"l10 t10 r10 b10\" fill=\"404040\"/>"
                       "<test:paint-view name=\"v2\" placement=\"full\" width=\"100%\" height=\"100%\" "
                       "outer-border=\"l200 t150 r20 b20\" fill=\"0000c0\"/>"),
                  "");
        showWindow();
        CPaintView* v1 = fill("ui.main.v1");
        CPaintView* v2 = fill("ui.main.v2");
        ASSERT_NE(v1, nullptr);
        ASSERT_NE(v2, nullptr);
        ASSERT_EQ(pixelAt(20, 20), 0x404040u);
        ASSERT_EQ(pixelAt(250, 170), 0x0000c0u);
        // New looks, as new colours would give them, and the root's whole redraw.
        v1->pixel = 0xFF00C000;
        v2->pixel = 0xFF0000C0;
        main->invalidateArea();
        tick();
        EXPECT_EQ(pixelAt(20, 20), 0x00c000u);
        EXPECT_EQ(pixelAt(250, 20), 0x00c000u) << "another sector";
        EXPECT_EQ(pixelAt(250, 170), 0xc00000u);
    }
}

// An opaque view hides the parts of earlier non-dynamic views it covers; a dynamic view
// between them stops that, and an opaque view hides nothing of a dynamic one.
TEST_F(WindowRenderer, LeavesOutWhatOpaqueViewsAboveCover)
{
    const std::string opaque = "<test:paint-view name=\"lid\" placement=\"full\" width=\"100%\" height=\"100%\" "
                               "outer-border=\"l20 t20 r140 b40\" opaque-border=\"0\" cover=\"1\" fill=\"ffffff\"/>";
    const std::string base = "<test:paint-view name=\"base\" placement=\"full\" width=\"100%\" height=\"100%\" "
                             "outer-border=\"l10 t10 r130 b30\" fill=\"808080\"/>";
    const std::string dynamic = "<test:paint-view name=\"base\" placement=\"full\" width=\"100%\" height=\"100%\" "
                                "outer-border=\"l10 t10 r130 b30\" is-dynamic=\"true\" fill=\"808080\"/>";
    const std::string between = "<test:paint-view name=\"mid\" placement=\"full\" width=\"100%\" height=\"100%\" "
                                "outer-border=\"l150 t60 r10 b10\" is-dynamic=\"true\" fill=\"00ff00\"/>";
    struct Case
    {
        const char* name;
        std::string views;
        std::vector<std::string> baseClips; // window pixels
    };
    const Case cases[] = {
        // base (10, 10, 60, 60), lid (20, 20, 40, 40): left, right, top and bottom strips.
        {"opaque above",        base + opaque,           {"10 10 10 60", "60 10 10 60", "20 10 40 10", "20 60 40 10"}},
        {"dynamic below",       dynamic + opaque,        {"10 10 60 60"}},
        {"dynamic in between",  base + between + opaque, {"10 10 60 60"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        ASSERT_EQ(open("width=\"200\" height=\"100\" fill=\"000000\"", c.views), "");
        showWindow();
        EXPECT_EQ(rectTexts(fill("ui.main.base")->takeClips()), c.baseClips);
        EXPECT_EQ(pixelAt(40, 40), 0xffffffu);
        EXPECT_EQ(pixelAt(15, 15), 0x808080u);
    }
}

TEST_F(WindowRenderer, AsksForTheDirtyAreaInWholePointsAtScale2)
{
    openScene();
    showWindow();
    // The window moves to a display of backing scale 2: the window rescales.
    windows.setBackingScale(window(), 2.0);
    EXPECT_EQ(main->area()->scaleRecord().systemScale, 2.0);
    EXPECT_EQ(main->area()->clipRect().width, 600.0);
    showWindow();
    EXPECT_TRUE(matchesGolden(kFolders, "renderer_scene_x2", picture()));

    CSectorMap& map = *renderer->sectorMap();
    map.invalidateRect({10.4, 3.6, 5.0, 5.0}, nullptr);
    const IntRect dirty = map.getDirtyPixelRect();
    EXPECT_TRUE(sameRect(dirty, {10, 2, 6, 8})) << rectText(dirty);
    renderer->invalidateRect(dirty);
    // Points (5, 1, 3, 4), y flipped in the 200-point view.
    EXPECT_EQ(contentView().invalidRect(), (platform::CRectF{5.0, 195.0, 3.0, 4.0}));
}

// At a backing scale of 231.71 the granularity is 23171 pixels, and so is each side of
// a sector: its bitmap (2.1 GB) is refused. The sectors stay without pixels, the failure
// is reported once, painting draws nothing into them; back at scale 1 the window paints
// as before. (The sector map is given the scale directly: the headless window would
// hold a surface of the same 231-fold size.)
TEST_F(WindowRenderer, SectorsWhoseBitmapIsRefusedAreNotDrawnInto)
{
    openScene();
    showWindow();
    CSectorMap& map = *renderer->sectorMap();
    CRecordingConsole console;
    map.resize(main, 300.0, 200.0, 231.71);
    EXPECT_EQ(map.sectorWidth(), 23171);
    ASSERT_EQ(map.columns() * map.rows(), 1u);
    EXPECT_FALSE(map.sector(0, 0)->hasPixels());
    int reports = 0;
    for (const std::string& line : console.lines())
        reports += line.find("Bitmap of 23171 x 23171 pixels is too large.") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reports, 1);
    showWindow();

    map.resize(main, 300.0, 200.0, 1.0);
    EXPECT_TRUE(map.sector(0, 0)->hasPixels());
    showWindow();
    EXPECT_TRUE(matchesGolden(kFolders, "renderer_scene_x1", picture()));
}

TEST_F(WindowRenderer, RetinaModeOfTheMainWindowDoublesTheSystemScale)
{
    openScene();
    showWindow();
    EXPECT_EQ(main->area()->scaleRecord().systemScale, 1.0);
    ASSERT_EQ(takeMessage(renderer->setAttribute(CString("is-retina-mode"), CString("1"), true)), "");
    const CViewArea::CScaleRecord& record = main->area()->scaleRecord();
    EXPECT_EQ(record.systemScale, 2.0);
    EXPECT_EQ(record.invSystemScale, 0.5);
    EXPECT_EQ(record.layoutScale, 2.0);
    EXPECT_EQ(main->area()->clipRect().width, 600.0);
    // The same again changes nothing: no new redraw is queued.
    main->takeClips();
    ASSERT_EQ(takeMessage(renderer->updateVisualScale(false)), "");
    showWindow();
    // Drawn at twice the size and shown on the display of scale 1: the same picture.
    EXPECT_TRUE(matchesGolden(kFolders, "renderer_scene_x1", picture()));
}

TEST_F(WindowRenderer, TakesTheStoredScaleWhenTheVisualScaleIsZero)
{
    CAppDataTestFolders folders;
    CAppData::writeString(CAppDataLocal::global(), CString("ui-scale"), CString("1.5"), nullptr);
    ASSERT_EQ(takeMessage(root->setAttribute(CString("VisualScale"), CString("0"), true)), "");
    openScene();
    const CViewArea::CScaleRecord& record = main->area()->scaleRecord();
    EXPECT_EQ(record.systemScale, 1.0);
    EXPECT_EQ(record.layoutScale, 1.5);
    EXPECT_EQ(main->area()->clipRect().width, 450.0);
    // Centred: (1920 - 450) / 2, 25 + (1055 - 300) / 2 = 402.5.
    EXPECT_TRUE(sameRect(renderer->appliedFrame(), {735, 403, 450, 300})) << rectText(renderer->appliedFrame());
}

// A stored scale of 0 (or one of the other numbers the setting refuses) would leave the
// window without content: the window opens at scale 1.
TEST_F(WindowRenderer, ARefusedStoredScaleOpensTheWindowAtScaleOne)
{
    CAppDataTestFolders folders;
    CAppData::writeString(CAppDataLocal::global(), CString("ui-scale"), CString("0"), nullptr);
    ASSERT_EQ(takeMessage(root->setAttribute(CString("VisualScale"), CString("0"), true)), "");
    openScene();
    showWindow();
    const CViewArea::CScaleRecord& record = main->area()->scaleRecord();
    EXPECT_EQ(record.layoutScale, 1.0);
    EXPECT_EQ(record.invLayoutScale, 1.0);
    EXPECT_EQ(main->area()->clipRect().width, 300.0);
    EXPECT_TRUE(matchesGolden(kFolders, "renderer_scene_x1", picture()));
}

TEST_F(WindowRenderer, AppliesANewSizeAtTheNextRenderTimerTick)
{
    openScene();
    showWindow();
    // A window system that keeps the old width gets one point less once more.
    platform::CHeadlessWindow& headless = platform::CHeadlessWindowSystem::headless(window());
    headless.refuseWidth(320.0);
    const size_t requests = headless.frameRequests().size();
    ASSERT_EQ(takeMessage(main->setAttribute(CString("width"), CString("320"), true)), "");
    ASSERT_EQ(takeMessage(renderer->updateLayout()), "");
    EXPECT_TRUE(renderer->isResizePending());
    EXPECT_EQ(headless.frameRequests().size(), requests);
    tick();
    EXPECT_FALSE(renderer->isResizePending());
    ASSERT_EQ(headless.frameRequests().size(), requests + 2);
    EXPECT_EQ(headless.frameRequests()[requests].width, 320.0);
    EXPECT_EQ(headless.frameRequests()[requests + 1].width, 319.0);
    EXPECT_TRUE(sameRect(renderer->appliedFrame(), {810, 453, 320, 200})) << rectText(renderer->appliedFrame());
}

// The default screen: 1920 x 1080 points, its visible frame below a 25-point menu bar.
// Windows other than the main one (which opens centred) start at their initial position,
// moved onto the visible frame by as much as they stand out of it.
TEST_F(WindowRenderer, KeepsEveryWindowWhollyOnTheScreen)
{
    struct Case
    {
        const char* name;
        int32_t x, y, width, height; // initial position and size, points
        int32_t placedX, placedY;
    };
    const Case cases[] = {
        {"on the screen",                 100,  300,  300, 200,  100,  300},
        {"above the visible frame",       100,   10,  300, 200,  100,   25},
        {"two thirds off the right",     1820,  300,  300, 200, 1620,  300},
        {"more off the right",           1821,  300,  300, 200, 1620,  300},
        {"more off the left",            -201,  300,  300, 200,    0,  300},
        {"more off the bottom",           100, 1016,  300, 200,  100,  880},
        {"81 % of the width",           -1100,  300, 1556, 200,    0,  300},
        {"80 % of the width",           -1100,  300, 1536, 200,    0,  300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        const std::string root = "width=\"" + std::to_string(c.width) + "\" height=\"" + std::to_string(c.height) +
                                 "\" window-x=\"" + std::to_string(c.x) + "\" window-y=\"" + std::to_string(c.y) + "\"";
        ASSERT_EQ(open(root, "", "", "test:paint-view", "is-main-window=\"false\""), "");
        EXPECT_TRUE(sameRect(renderer->appliedFrame(), {c.placedX, c.placedY, c.width, c.height}))
            << rectText(renderer->appliedFrame());
        EXPECT_EQ(window().frame(),
                  (platform::CRectF{double(c.placedX), 1080.0 - double(c.placedY + c.height), double(c.width),
                                    double(c.height)}));
        // "update-window-origin" publishes the position read back from the window.
        ASSERT_EQ(takeMessage(renderer->runEvent(CString("update-window-origin"))), "");
        EXPECT_EQ(renderer->getAttrDouble("actual-x"), double(c.placedX));
        EXPECT_EQ(renderer->getAttrDouble("actual-y"), double(c.placedY));
        CRectD rect;
        renderer->getWindowRect(rect);
        EXPECT_EQ(rect, (CRectD{double(c.placedX), double(c.placedY), double(c.width), double(c.height)}));
    }
}

TEST_F(WindowRenderer, RefusesAWindowItCannotOpen)
{
    struct Case
    {
        const char* name;
        std::string xml;
        const char* error; // contained in the error text; empty: no error
        bool opened;
    };
    const Case cases[] = {
        {"owner not a view",
         "<ui><ui:window-renderer name=\"r\"><ui:update-timer name=\"render-timer\"/>"
         "<ui:interval-timer name=\"update-actual-pos-timer\"/></ui:window-renderer></ui>",
         "Unable to find root view.", false},
        {"no render timer",
         "<ui><test:paint-view name=\"main\" is-root-view=\"true\" width=\"30\" height=\"20\">"
         "<ui:window-renderer name=\"r\"><ui:interval-timer name=\"update-actual-pos-timer\"/>"
         "</ui:window-renderer></test:paint-view></ui>",
         "Unable to find object '.render-timer'", false},
        // The timers are looked up by their class: another object under the name is refused.
        {"auto-click timer of another class",
         "<ui><test:paint-view name=\"main\" is-root-view=\"true\" width=\"30\" height=\"20\" "
         "auto-click-timeout=\"0.5\"><ui:window-renderer name=\"r\"><ui:update-timer name=\"render-timer\"/>"
         "<ui:interval-timer name=\"update-actual-pos-timer\"/><test:plain name=\"auto-click-timer\"/>"
         "</ui:window-renderer></test:paint-view></ui>",
         "Incompatible type of object '.auto-click-timer'", false},
        {"deactivate timer of another class",
         "<ui><test:paint-view name=\"main\" is-root-view=\"true\" width=\"30\" height=\"20\" "
         "is-popup-window=\"true\"><ui:window-renderer name=\"r\"><ui:update-timer name=\"render-timer\"/>"
         "<ui:interval-timer name=\"update-actual-pos-timer\"/><test:plain name=\"deactivate-timer\"/>"
         "</ui:window-renderer></test:paint-view></ui>",
         "Incompatible type of object '.deactivate-timer'", false},
        {"zero width: not opened",
         "<ui><test:paint-view name=\"main\" is-root-view=\"true\" width=\"0\" height=\"20\">"
         "<ui:window-renderer name=\"r\"><ui:update-timer name=\"render-timer\"/>"
         "<ui:interval-timer name=\"update-actual-pos-timer\"/></ui:window-renderer></test:paint-view></ui>",
         "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        markupc::MarkupCompileResult result = markupc::compileMarkup(c.xml);
        ASSERT_TRUE(result.ok()) << result.error;
        const std::string name = std::string("Refused") + std::to_string(documents.count()) + ".xml";
        documents.embed(name, result.bytes);
        const std::string error = takeMessage(ui->loadXMLData(CString(name.c_str()), false));
        if (*c.error)
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        else
            EXPECT_EQ(error, "");
        EXPECT_EQ(windows.windows().size(), c.opened ? 1u : 0u);
    }
}

TEST(WindowRendererTables, RenderThreadsFollowTheProcessorsAndTheWork)
{
    struct Threads
    {
        int32_t processors;
        int32_t extra;
    };
    const Threads threads[] = {
        {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {8, 2}, {10, 3}, {12, 4}, {16, 5}, {20, 7}, {22, 8}, {64, 8},
    };
    for (const Threads& t : threads) {
        SCOPED_TRACE(t.processors);
        EXPECT_EQ(CWindowRenderer::renderThreadLimit(t.processors), t.extra);
    }
    struct Workers
    {
        const char* name;
        int32_t limit;
        uint64_t work;
        int32_t workers;
    };
    const Workers workers[] = {
        {"3 views of 100 x 100",     5, 3 * 400 + 3 * 10000, 0},
        {"half a worker's work",     5, 299999,              0},
        {"rounds half up",           5, 300000,              1},
        {"16 processors",            5, 2908000,             5},
        {"2 processors",             0, 2908000,             0},
        {"capped by the limit",      1, 2908000,             1},
    };
    for (const Workers& w : workers) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(CWindowRenderer::renderWorkerCount(w.limit, w.work), w.workers);
    }
}

TEST(WindowRendererTables, SubtractRectGivesTheStripsInOrder)
{
    struct Case
    {
        const char* name;
        IntRect a, b;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"inside",        {0, 0, 10, 10}, {2, 2, 4, 4},   {"0 0 2 10", "6 0 4 10", "2 0 4 2", "2 6 4 4"}},
        {"covered",       {2, 2, 4, 4},   {0, 0, 10, 10}, {}},
        {"apart",         {0, 0, 10, 10}, {20, 0, 5, 5},  {"0 0 10 10"}},
        {"edge touching", {0, 0, 10, 10}, {10, 0, 5, 10}, {"0 0 10 10"}},
        {"right half",    {0, 0, 10, 10}, {5, -5, 20, 20}, {"0 0 5 10"}},
        {"top corner",    {0, 0, 10, 10}, {6, -2, 10, 6}, {"0 0 6 10", "6 4 4 6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CArray<IntRect> pieces;
        CWindowRenderer::subtractRect(c.a, c.b, pieces);
        std::vector<IntRect> got(pieces.begin(), pieces.end());
        EXPECT_EQ(rectTexts(got), c.pieces);
    }
}
