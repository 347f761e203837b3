// CView image-set frames: the frame choice (index, named range, the state's range),
// alignment inside a draw layer, the frame size, preparation with colour slots, the
// disabled colour and null colours, and blits once and tiled. Frames drawn through
// beginDraw into a job's drawing context and shown in a headless window are compared
// with the PNG goldens in Views/golden.
//
// To write the goldens again (then look at them before committing):
//   ZEK_WRITE_GOLDENS=1 build/default/tests/zek_ui_tests --gtest_filter='ViewImages.*Golden*'

#include "DrawTestSupport.h"

#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Views/CViewStateData.h"
#include "support/RecordingConsole.h"
#include "support/TempFolder.h"
#include "support/image/GoldenImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Pixel = std::array<int, 4>;
using Point = CLinearBitmap::CPoint;
using Rect = CLinearBitmap::CRect;

const GoldenFolders kFolders{ZEK_TEST_GOLDEN_DIR, ZEK_TEST_OUTPUT_DIR};

// A view that prepares one frame in prepareDraw and blits it, aligned inside layer 1,
// in draw.
class CFrameView : public CView
{
public:
    bool prepareDraw() override
    {
        drawImageSetRange(image, index, useRange, false, color, opacity);
        return true;
    }
    CErrorList* draw(CRenderJob* job) override
    {
        Point at{0, 0};
        getAlignedImageCoords(index, useRange, alignH, alignV, 1, at);
        drawImageLayer(job, image, at, 1, tileX, tileY);
        return nullptr;
    }
    static CObject* create() { return new CFrameView(); }

    CPreparedImage image;
    int32_t index = 0;
    bool useRange = false;
    int32_t alignH = -1;
    int32_t alignV = -1;
    bool tileX = false;
    bool tileY = false;
    const CColor* color = nullptr;
    double opacity = 1.0;
};

// Images of the test set (all layers at scale 1, so the window scale 1 draws their
// pixels as they are).
enum : int32_t {
    kWidthsEnd = 9,       // images 0-5 and 7: one row of coverage, i + 1 wide; 6 empty; 8 no layers
    kWide40 = 10,         // 40 x 4 coverage
    kWide41 = 11,         // 41 x 4 coverage
    kBadge = 12,          // 8 x 6 coverage in slot 0 with a 4 x 2 mark at (2, 2) in slot 1
    kTile = 13,           // 5 x 3 colour pixels of their own
    kMarker = 14,         // 16 x 1, one red pixel at column 1
};

CImageLayer* layerOf(int32_t slot, int32_t width, int32_t height, int32_t x, int32_t y, int32_t bytes,
                     const std::vector<uint8_t>& pixels)
{
    auto* layer = new CImageLayer();
    layer->setup(slot, width, height, x, y, 0, 0, 0, bytes, -1, pixels.data(), bytes * 8, 1.0, 0.0);
    return layer;
}

CImage* imageOf(std::initializer_list<CImageLayer*> layers)
{
    auto* image = new CImage();
    for (CImageLayer* layer : layers)
        image->addLayer(layer);
    return image;
}

// Raw 4-byte pixels are B, G, R, A.
void putBgra(std::vector<uint8_t>& pixels, int i, int r, int g, int b, int a)
{
    pixels[size_t(i) * 4 + 0] = uint8_t(b);
    pixels[size_t(i) * 4 + 1] = uint8_t(g);
    pixels[size_t(i) * 4 + 2] = uint8_t(r);
    pixels[size_t(i) * 4 + 3] = uint8_t(a);
}

void writeTestSet(const std::string& path)
{
    CImageSet set;
    for (int32_t i = 0; i < kWidthsEnd - 1; ++i)
        if (i != 6)
            set.setImage(i, imageOf({layerOf(0, i + 1, 1, 0, 0, 1, std::vector<uint8_t>(size_t(i + 1), 255))}));
    set.setImage(8, new CImage());
    set.setImage(kWide40, imageOf({layerOf(0, 40, 4, 0, 0, 1, std::vector<uint8_t>(160, 255))}));
    set.setImage(kWide41, imageOf({layerOf(0, 41, 4, 0, 0, 1, std::vector<uint8_t>(164, 255))}));
    std::vector<uint8_t> badge(48, 160);
    for (int x = 0; x < 8; ++x)
        badge[size_t(x)] = badge[size_t(40 + x)] = 255; // brighter top and bottom rows
    set.setImage(kBadge, imageOf({layerOf(0, 8, 6, 0, 0, 1, badge),
                                  layerOf(1, 4, 2, 2, 2, 1, {255, 0, 255, 0, 0, 255, 0, 255})}));
    std::vector<uint8_t> tile(15 * 4, 0);
    for (int i = 0; i < 15; ++i)
        putBgra(tile, i, (i % 5) * 60, (i / 5) * 120, 200, i == 7 ? 0 : 255); // a hole in the middle
    set.setImage(kTile, imageOf({layerOf(0, 5, 3, 0, 0, 4, tile)}));
    std::vector<uint8_t> marker(16 * 4, 0);
    putBgra(marker, 1, 255, 0, 0, 255);
    set.setImage(kMarker, imageOf({layerOf(0, 16, 1, 0, 0, 4, marker)}));
    set.findRangeEntry(CString("knob")).first = 5;
    set.findRangeEntry(CString("other")).first = 1;
    ASSERT_EQ(takeMessage(set.save(CString(path.c_str()))), "");
}

class ViewImages : public ViewWindowTest
{
protected:
    void SetUp() override
    {
        registerDrawTestClasses();
        static const CClassTableEntry table[] = {
            {"test:frame-view", CFrameView::create, CView::registerClass},
            {"test:imageset", CImageSetObject::create, CImageSetObject::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        ViewWindowTest::SetUp();
        writeTestSet(folder.file("frames.is"));
        CObject* sets = add(ui, "frames", "test:imageset");
        ASSERT_EQ(set(sets, "file", folder.file("frames.is").c_str()), "");
        setRamp(orange, 200, 100, 0);
        setRamp(blue, 0, 0, 240);
    }
    void makeRoot(const char* width, const char* height)
    {
        main = rootView(width, height);
        ASSERT_NE(main, nullptr);
    }
    // A frame view of the given height below the earlier ones, on the test set.
    CFrameView* frameView(const char* name, const char* height)
    {
        return stackedView<CFrameView>(main, "test:frame-view", name, height, {{"image-set", "ui.frames"}});
    }
    // What the painter does once every view of a paint is prepared: the queued image
    // layers are prepared and the views' records filled.
    static void prepareLayers(CView* view) { view->windowSharedData()->prepareLayers(0); }
    // What the painter does for a view: prepare, clip the job to the view, draw.
    void paint(CView* view, CTestJob& job)
    {
        view->setDrawPrepared(view->prepareDraw());
        prepareLayers(view);
        const CPixelRect& r = view->drawLayers()[1]->visibleRect;
        job.job.clip = Rect{r.x - job.job.x, r.y - job.job.y, r.width, r.height};
        EXPECT_EQ(takeMessage(view->beginDraw(&job.job)), "");
    }

    CTempFolder folder;
    CView* main = nullptr;
    CColor orange;
    CColor blue;
};

} // namespace

TEST_F(ViewImages, FrameChoiceByIndexRangeAndState)
{
    makeRoot("100", "20");
    CFrameView* v = frameView("v", "20");
    ASSERT_NE(v->imageSet(), nullptr);
    struct Case { const char* name; int32_t index; bool useRange; const char* attribute; const char* stateRange; double width; };
    const Case cases[] = {
        {"index 0",                                  0,  false, "",      "",      1},
        {"index 7",                                  7,  false, "knob",  "",      8},
        {"an empty entry is no frame",               6,  false, "",      "",      0},
        {"an image without layers is no frame",      8,  false, "",      "",      0},
        {"negative index",                           -1, false, "",      "",      0},
        {"past the set",                             99, false, "",      "",      0},
        {"-1 from the range's first frame 5",        -1, true,  "knob",  "",      5},
        {"-6 from frame 5 is no frame",              -6, true,  "knob",  "",      0},
        {"range frame 6 is empty",                   1,  true,  "knob",  "",      0},
        {"no range names the set's empty range: 0",  2,  true,  "",      "",      3},
        {"the state's range before the attribute",   0,  true,  "knob",  "other", 2},
        {"an empty state range falls back",          0,  true,  "other", "",      2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(set(v, "image-set-range", c.attribute), "");
        v->ensureStateData()->fromSnapshot.imageSetRange = c.stateRange;
        double width = -1.0;
        double height = -1.0;
        v->getImageSetRange(c.index, c.useRange, width, height, false);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.width > 0 ? 1.0 : 0.0);
    }

    // With neither range named, the set's range of the empty name counts.
    EXPECT_EQ(set(v, "image-set-range", ""), "");
    v->ensureStateData()->fromSnapshot.imageSetRange = "";
    v->imageSet()->findRangeEntry(CString()).first = 3;
    double fromEmpty = 0.0;
    double unused = 0.0;
    v->getImageSetRange(0, true, fromEmpty, unused, false);
    EXPECT_EQ(fromEmpty, 4.0);
    v->imageSet()->findRangeEntry(CString()).first = 0;

    // An unknown range is logged by the set and counts from 0.
    CRecordingConsole console;
    EXPECT_EQ(set(v, "image-set-range", "nope"), "");
    v->ensureStateData()->fromSnapshot.imageSetRange = "";
    double width = 0.0;
    double height = 0.0;
    v->getImageSetRange(3, true, width, height, false);
    EXPECT_EQ(width, 4.0);
    ASSERT_FALSE(console.lines().empty());
    EXPECT_EQ(console.lines()[0], "Range not found <nope>");
}

TEST_F(ViewImages, ImageSetLookUpErrorsKeepTheSet)
{
    makeRoot("100", "20");
    CFrameView* v = frameView("v", "20");
    CImageSet* frames = v->imageSet();
    ASSERT_NE(frames, nullptr);
    add(ui, "plain", "test:plain");
    struct Case { const char* name; const char* path; const char* error; };
    const Case cases[] = {
        {"a missing object", "ui.nothing", "refers to a non-existent object 'ui.nothing'"},
        {"an object of another class", "ui.plain", "refers to object 'ui.plain'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = set(v, "image-set", c.path);
        EXPECT_NE(message.find(c.error), std::string::npos) << message;
        EXPECT_EQ(v->imageSet(), frames);
    }
    EXPECT_EQ(set(v, "image-set", ""), "");
    EXPECT_EQ(v->imageSet(), nullptr);
    double width = -1.0;
    double height = -1.0;
    v->getImageSetRange(0, false, width, height, true);
    EXPECT_EQ(width, 0.0);
}

TEST_F(ViewImages, FrameSizeFollowsTheWindowScaleWhenScaled)
{
    makeRoot("100", "20");
    CFrameView* v = frameView("v", "20");
    main->area()->scaleRecord().layoutScale = 2.0;
    main->area()->scaleRecord().invLayoutScale = 0.5;
    double width = 0.0;
    double height = 0.0;
    v->getImageSetRange(kBadge, false, width, height, true);
    EXPECT_EQ(width, 16.0);
    EXPECT_EQ(height, 12.0);
    v->getImageSetRange(kBadge, false, width, height, false);
    EXPECT_EQ(width, 8.0);
    EXPECT_EQ(height, 6.0);

    // The frame's first layer gives the colour (the view's own colour) and its shade.
    giveColors(v, {}, {&orange});
    CColor* color = nullptr;
    uint32_t shade = 0;
    v->getImageSetFrame(kBadge, false, color, shade);
    EXPECT_EQ(color, &orange);
    EXPECT_EQ(shade, 255u);
    v->getImageSetFrame(6, false, color, shade);
    EXPECT_EQ(color, nullptr);
    EXPECT_EQ(shade, 0u);
}

TEST_F(ViewImages, AlignmentInsideADrawLayer)
{
    makeRoot("120", "50");
    frameView("top", "20");
    CFrameView* v = frameView("v", "30");
    ASSERT_EQ(v->addDrawLayer(), 2);
    v->snapImageRect(2, CViewAreaRect{10, 2, 100, 20});
    ASSERT_EQ(v->drawLayers()[2]->requestedRect, (CPixelRect{10, 22, 100, 20}));
    struct Case { const char* name; int32_t image; int32_t alignH, alignV; Point expected; };
    const Case cases[] = {
        {"40 wide centred: x + 30",          kWide40, 0,  0,  {40, 30}},
        {"41 wide centred: x + round(29.5)", kWide41, 0,  -1, {40, 22}},
        {"41 wide right-aligned: x + 59",    kWide41, 1,  1,  {69, 38}},
        {"left and top",                     kWide41, -1, -1, {10, 22}},
        {"another value counts as left",     kWide40, 7,  7,  {10, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Point at{-1, -1};
        v->getAlignedImageCoords(c.image, false, c.alignH, c.alignV, 2, at);
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
    }
    // Without a frame the point stays; layer 0 is logged and still places the frame.
    Point at{-1, -1};
    v->getAlignedImageCoords(6, false, 0, 0, 2, at);
    EXPECT_EQ(at.x, -1);
    CRecordingConsole console;
    v->getAlignedImageCoords(kWide40, false, 1, 1, 0, at);
    EXPECT_EQ(at.x, 80);
    EXPECT_EQ(at.y, 46);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"getAlignedImageCoords CLIP 0 // ui.main.v"}));
}

TEST_F(ViewImages, TilesCoverTheJobFromTheGridBeforeIt)
{
    // A 16-pixel frame placed at x = 3 over a job spanning x 20 to 60: tiles at 19, 35
    // and 51, so the frame's red column 1 shows at window x 20, 36 and 52.
    makeRoot("100", "1");
    CFrameView* v = frameView("v", "1");
    v->index = kMarker;
    v->color = &orange;
    v->prepareDraw();
    prepareLayers(v);
    ASSERT_EQ(v->image.count, 1);
    EXPECT_EQ(v->image.width, 16u);
    CTestJob job(20, 0, 40, 1);
    v->drawImageLayer(&job.job, v->image, Point{3, 0}, 1, true, false);
    for (int32_t x = 0; x < 40; ++x) {
        const bool red = x == 0 || x == 16 || x == 32;
        EXPECT_EQ(job.at(x, 0), red ? (Pixel{255, 0, 0, 255}) : (Pixel{0, 0, 0, 0})) << x;
    }
    // Placed right of the job's start: stepped back to 18 (tiles 18, 34, 50 draw their
    // red column at 19, 35 and 51).
    CTestJob later(20, 0, 40, 1);
    v->drawImageLayer(&later.job, v->image, Point{50, 0}, 1, true, false);
    for (int32_t x = 0; x < 40; ++x) {
        const bool red = x == 15 || x == 31;
        EXPECT_EQ(later.at(x, 0), red ? (Pixel{255, 0, 0, 255}) : (Pixel{0, 0, 0, 0})) << x;
    }
}

TEST_F(ViewImages, NullDisabledAndMissingFramesDraw)
{
    makeRoot("20", "10");
    CFrameView* v = frameView("v", "10");
    v->index = kBadge;
    CTestJob job(0, 0, 20, 10);
    // Null colours: both layers are prepared but draw nothing.
    giveColors(v, {}, {nullptr}, {nullptr, nullptr});
    paint(v, job);
    EXPECT_EQ(v->image.count, 2);
    EXPECT_EQ(job.at(0, 0), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(job.at(3, 3), (Pixel{0, 0, 0, 0}));

    // Disabled with a disabled colour: every layer in it, the colour given included.
    giveColors(v, {}, {}, {&orange, &orange});
    v->colorTable()->disabledColors[0] = &blue;
    v->color = &orange;
    v->setEffectivelyDisabled(true);
    paint(v, job);
    EXPECT_EQ(job.at(0, 0), (Pixel{0, 0, 240, 255}));
    EXPECT_EQ(job.at(2, 2), (Pixel{0, 0, 240, 255}));

    // No frame: nothing prepared, nothing drawn.
    CTestJob empty(0, 0, 20, 10);
    v->index = 6;
    paint(v, empty);
    EXPECT_EQ(v->image.count, 0);
    for (int32_t x = 0; x < 20; ++x)
        EXPECT_EQ(empty.at(x, 5), (Pixel{0, 0, 0, 0}));
}

TEST_F(ViewImages, AlignedFramesGolden)
{
    // Nine rows, one per alignment pair, each a 30 x 10 view with the 8 x 6 badge: its
    // frame in slot 0 (orange), its mark in slot 1 (blue).
    makeRoot("30", "90");
    CTestJob job(0, 0, 30, 90);
    int n = 0;
    for (int32_t alignV : {-1, 0, 1})
        for (int32_t alignH : {-1, 0, 1}) {
            CFrameView* v = frameView(("v" + std::to_string(n++)).c_str(), "10");
            v->index = kBadge;
            v->alignH = alignH;
            v->alignV = alignV;
            giveColors(v, {}, {}, {&orange, &blue});
            paint(v, job);
        }
    EXPECT_TRUE(matchesGolden(kFolders, "view_frames_aligned", job.shownInWindow()));
    // Row 4 (centre, centre): x 11 to 18, y 42 to 47; the frame's top row is shade 255.
    EXPECT_EQ(job.at(11, 42), (Pixel{200, 100, 0, 255}));
    EXPECT_EQ(job.at(10, 42), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(job.at(13, 44), (Pixel{0, 0, 240, 255}));
}

TEST_F(ViewImages, TiledFramesGolden)
{
    // Three 40 x 20 views with the 5 x 3 tile centred: tiled along x, along y, and both.
    makeRoot("40", "60");
    CTestJob job(0, 0, 40, 60);
    struct Case { bool tileX, tileY; };
    int n = 0;
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        CFrameView* v = frameView(("v" + std::to_string(n++)).c_str(), "20");
        v->index = kTile;
        v->alignH = 0;
        v->alignV = 0;
        v->tileX = c.tileX;
        v->tileY = c.tileY;
        v->color = &orange;
        paint(v, job);
    }
    EXPECT_TRUE(matchesGolden(kFolders, "view_frames_tiled", job.shownInWindow()));
    // The centred tile sits at (round(17.5), round(8.5)) = (18, 9) in the first view:
    // the grid reaches x = 3 on the left (18 - 3 * 5), whose pixel 0 is (0, 0, 200), and
    // only the tile's three rows are drawn.
    EXPECT_EQ(job.at(3, 9), (Pixel{0, 0, 200, 255}));
    EXPECT_EQ(job.at(5, 9), (Pixel{120, 0, 200, 255}));
    EXPECT_EQ(job.at(3, 8), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(job.at(3, 12), (Pixel{0, 0, 0, 0}));
    // The hole (pixel 7 of the tile) stays black in every tile.
    EXPECT_EQ(job.at(20, 10), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(job.at(25, 10), (Pixel{0, 0, 0, 0}));
}
