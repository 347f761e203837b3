// CPicture: alignment in its own box and in a target's, crop layers (absent, "0", side
// insets at visual scale 2), tiling over the whole painted area, a target without the
// picture's layer, and the compact size at scale 1.
//
// The test image set: frame 0 is 50 x 10 and solid; range "tile" (frame 5) is 40 x 10,
// opaque only in its first and last columns, so every copy shows where it starts and
// ends; range "big" (frame 6) is 80 x 80 and solid; range "half" (frame 7) is a column
// 1 x 10 at half coverage. All name colour slot 0.

#include "ConsoleLines.h"
#include "ControlsTestSupport.h"

#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/Controls/CPicture.h"
#include "support/RecordingConsole.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Pixel = std::array<int, 4>;

CImage* coverageImage(int32_t width, int32_t height, const std::vector<uint8_t>& pixels)
{
    auto* layer = new CImageLayer();
    layer->setup(0, width, height, 0, 0, 0, 0, 0, 1, -1, pixels.data(), 8, 1.0, 0.0);
    auto* image = new CImage();
    image->addLayer(layer);
    return image;
}

void writePictureSet(const std::string& path)
{
    CImageSet set;
    set.setImage(0, coverageImage(50, 10, std::vector<uint8_t>(500, 255)));
    std::vector<uint8_t> edges(400, 0);
    for (int y = 0; y < 10; ++y) {
        edges[size_t(y * 40)] = 255;
        edges[size_t(y * 40 + 39)] = 255;
    }
    set.setImage(5, coverageImage(40, 10, edges));
    set.setImage(6, coverageImage(80, 80, std::vector<uint8_t>(6400, 255)));
    set.setImage(7, coverageImage(1, 10, std::vector<uint8_t>(10, 128)));
    set.findRangeEntry(CString("tile")).first = 5;
    set.findRangeEntry(CString("big")).first = 6;
    set.findRangeEntry(CString("half")).first = 7;
    ASSERT_EQ(takeMessage(set.save(CString(path.c_str()))), "");
}

class Picture : public ControlsWindowTest
{
protected:
    void SetUp() override
    {
        ControlsWindowTest::SetUp();
        writePictureSet(folder.file("pictures.is"));
        CObject* sets = add(ui, "pictures", "test:controls-imageset");
        ASSERT_EQ(set(sets, "file", folder.file("pictures.is").c_str()), "");
        setRamp(orange, 200, 100, 0);
    }
    void makeRoot(const char* width, const char* height, double scale = 1.0)
    {
        main = rootView(width, height);
        ASSERT_NE(main, nullptr);
        main->area()->scaleRecord().layoutScale = scale;
        main->area()->scaleRecord().invLayoutScale = 1.0 / scale;
    }
    // A picture below the earlier views, width x height markup units, on the test set,
    // its colour slot 0 orange.
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    CPicture* picture(const char* name, const char* width, const char* height, const Pairs& more = {})
    {
        CVariantMap early;
        early.get("placement")->value.setFromCString("top");
        early.get("width")->value.setFromCString(width);
        early.get("height")->value.setFromCString(height);
        early.get("image-set")->value.setFromCString("ui.pictures");
        for (const auto& [key, value] : more)
            early.get(key.c_str())->value.setFromCString(value.c_str());
        CPicture* made = nullptr;
        EXPECT_EQ(takeMessage(main->createChild(made, "ui:picture", name, false, nullptr, &early)), "");
        EXPECT_EQ(takeMessage(main->updateArea()), "");
        if (made)
            giveColors(made, {}, {}, {&orange});
        return made;
    }
    // Where the picture's frame starts, relative to its box.
    static CLinearBitmap::CPoint offsetInBox(CPicture* p)
    {
        const CPixelRect box = CView::toPixelRect(p->totalRect());
        return {p->imagePosition().x - box.x, p->imagePosition().y - box.y};
    }

    CTempFolder folder;
    CView* main = nullptr;
    CColor orange;
};

} // namespace

TEST_F(Picture, AlignmentInItsBox)
{
    // A 50 x 10 frame in a box of 101 x 20.
    makeRoot("101", "400");
    struct Case { const char* name; const char* h; const char* v; int32_t x, y; };
    const Case cases[] = {
        {"absent: left and top",              nullptr,  nullptr,  0,  0},
        {"Center with a capital: left",       "Center", "Bottom", 0,  0},
        {"right and bottom",                  "right",  "bottom", 51, 10},
        {"centred: 25.5 rounds away to 26",   "center", "center", 26, 5},
        {"the far words of the other axis",   "bottom", "right",  0,  0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pairs more = {{"crop", "0"}};
        if (c.h)
            more.emplace_back("pic-alignment-h", c.h);
        if (c.v)
            more.emplace_back("pic-alignment-v", c.v);
        CPicture* p = picture(("p" + std::to_string(n++)).c_str(), "101", "20", more);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->pictureLayer(), 1);
        const CLinearBitmap::CPoint at = offsetInBox(p);
        EXPECT_EQ(at.x, c.x);
        EXPECT_EQ(at.y, c.y);
    }
}

TEST_F(Picture, TilingFillsThePaintedAreaAlsoBeforeThePosition)
{
    // A 40-wide frame centred in a 240-wide box starts at x = 100; painting 0 to 300
    // draws copies at -20, 20, ..., 260: their first and last columns are lit.
    makeRoot("240", "10");
    CPicture* p = picture("p", "240", "10",
                          {{"crop", "0"}, {"image-set-range", "tile"}, {"pic-alignment-h", "center"},
                           {"is-tiling-x", "true"}});
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->imagePosition().x, 100);
    CTestJob job(0, 0, 300, 10);
    p->setDrawPrepared(p->prepareDraw());
    p->windowSharedData()->prepareLayers(0);
    EXPECT_EQ(takeMessage(p->draw(&job.job)), "");
    std::set<int32_t> lit;
    for (int32_t x = 0; x < 300; ++x)
        if (job.at(x, 5)[3] != 0)
            lit.insert(x);
    std::set<int32_t> expected;
    for (int32_t start = -20; start <= 260; start += 40) {
        if (start >= 0)
            expected.insert(start);
        expected.insert(start + 39);
    }
    EXPECT_EQ(lit, expected);
}

// At scale 1.5 the half-covered column is prepared 2 pixels wide and tiled with a step
// of 1 (its frame truncated): each copy keeps to its own pixel, so every pixel shows
// one copy, however the painted area is cut into jobs (sectors): no copy blends twice,
// and none is left out where a job begins.
TEST_F(Picture, TiledCopiesKeepToTheirStepAtAFractionalScale)
{
    makeRoot("100", "10", 1.5);
    CPicture* p = picture("p", "100", "10", {{"crop", "0"}, {"image-set-range", "half"}, {"is-tiling-x", "true"}});
    ASSERT_NE(p, nullptr);
    p->setDrawPrepared(p->prepareDraw());
    p->windowSharedData()->prepareLayers(0);
    struct Case { const char* name; int32_t start; };
    const Case cases[] = {{"a job from the left", 0}, {"a job from x = 7", 7}, {"a job from x = 30", 30}};
    std::vector<Pixel> shown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestJob job(c.start, 0, 40, 10);
        EXPECT_EQ(takeMessage(p->draw(&job.job)), "");
        for (int32_t x = 0; x < 40; ++x)
            shown.push_back(job.at(x, 5));
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.front()[0], 0) << "the column shows";
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], shown.front()) << "pixel " << i;
}

TEST_F(Picture, AbsentCropClipsToTheBoxAndZeroDrawsInLayerOne)
{
    // An 80 x 80 frame in a 30 x 30 box, drawn into a job over the whole window.
    makeRoot("100", "100");
    CPicture* boxed = picture("boxed", "30", "30", {{"image-set-range", "big"}});
    CPicture* open = picture("open", "30", "30", {{"image-set-range", "big"}, {"crop", "0"}});
    ASSERT_NE(boxed, nullptr);
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(boxed->isCropped());
    EXPECT_EQ(boxed->pictureLayer(), 2);
    EXPECT_EQ(boxed->drawLayers()[2]->requestedRect, boxed->drawLayers()[1]->requestedRect);
    EXPECT_FALSE(open->isCropped());
    EXPECT_EQ(open->pictureLayer(), 1);

    struct Case { const char* name; CPicture* view; Pixel inside; Pixel outside; };
    const Pixel lit{200, 100, 0, 255};
    const Pixel none{0, 0, 0, 0};
    const Case cases[] = {
        {"no crop attribute: clipped to its box", boxed, lit, none},
        {"crop 0: the job's clip",                open,  lit, lit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestJob job(0, 0, 100, 100);
        c.view->setDrawPrepared(c.view->prepareDraw());
        c.view->windowSharedData()->prepareLayers(0);
        EXPECT_EQ(takeMessage(c.view->draw(&job.job)), "");
        const CPixelRect box = c.view->drawLayers()[1]->requestedRect;
        EXPECT_EQ(job.at(box.x + 29, box.y + 29), c.inside);
        EXPECT_EQ(job.at(box.x + 40, box.y + 29), c.outside);
    }
}

TEST_F(Picture, CropInsetsAtVisualScaleTwoNarrowTheBox)
{
    // "L10 R10" at scale 2: 20 pixels off each side of a 200-pixel box; the 100-pixel
    // frame is centred in the 160 left: 20 + 30.
    makeRoot("150", "40", 2.0);
    CPicture* p = picture("p", "100", "20", {{"crop", "L10 R10"}, {"pic-alignment-h", "center"}});
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(p->crop().left, 20.0);
    EXPECT_DOUBLE_EQ(p->crop().right, 20.0);
    EXPECT_DOUBLE_EQ(p->crop().top, 0.0);
    const CPixelRect box = p->drawLayers()[1]->requestedRect;
    const CPixelRect layer = p->drawLayers()[p->pictureLayer()]->requestedRect;
    EXPECT_EQ(layer, (CPixelRect{box.x + 20, box.y, box.width - 40, box.height}));
    EXPECT_EQ(offsetInBox(p).x, 50);
}

TEST_F(Picture, AlignmentTargets)
{
    // The target, a 60 x 30 view with the same image set, 40 units below the root's top.
    makeRoot("100", "200");
    stackedView<CView>(main, "ui:view", "gap", "40", {});
    CView* target = stackedView<CView>(main, "ui:view", "target", "30",
                                       {{"width", "60"}, {"image-set", "ui.pictures"}});
    ASSERT_NE(target, nullptr);
    CRecordingConsole console;

    // A missing target is no error: the picture aligns in its own box.
    CPicture* lost = picture("lost", "101", "20", {{"crop", "0"}, {"pic-alignment-target", "ui.main.nothing"},
                                                   {"pic-alignment-h", "center"}});
    EXPECT_TRUE(lost->isPlaced());
    EXPECT_EQ(offsetInBox(lost).x, 26);

    // Layer 1 of the target: centred in the target's box.
    CPicture* aligned = picture("aligned", "101", "20", {{"crop", "0"}, {"pic-alignment-target", "ui.main.target"},
                                                         {"pic-alignment-h", "center"}, {"pic-alignment-v", "center"}});
    const CPixelRect t = target->drawLayers()[1]->requestedRect;
    EXPECT_EQ(aligned->imagePosition().x, t.x + 5);
    EXPECT_EQ(aligned->imagePosition().y, t.y + 10);
    EXPECT_EQ(linesStartingWith(console, "Picture"), std::vector<std::string>{});

    // A cropped picture's layer 2 does not exist in the target: one line per layout,
    // and nothing is drawn.
    CPicture* cropped = picture("cropped", "101", "20", {{"pic-alignment-target", "ui.main.target"}});
    EXPECT_FALSE(cropped->isPlaced());
    EXPECT_EQ(linesStartingWith(console, "Picture"),
              std::vector<std::string>{"Picture alignment target has no draw layer 2 // ui.main.cropped"});
    CTestJob job(0, 0, 100, 200);
    cropped->setDrawPrepared(cropped->prepareDraw());
    cropped->windowSharedData()->prepareLayers(0);
    EXPECT_EQ(takeMessage(cropped->draw(&job.job)), "");
    const CPixelRect box = cropped->drawLayers()[1]->requestedRect;
    EXPECT_EQ(job.at(box.x, box.y), (Pixel{0, 0, 0, 0}));
}

TEST_F(Picture, CompactSizeIsTheFrameAtScaleOne)
{
    makeRoot("200", "100", 1.5);
    CPicture* p = picture("p", "100", "20", {{"crop", "0"}});
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(takeMessage(p->updateCompactSize()), "");
    EXPECT_EQ(p->getAttrDouble("compact-width"), 50.0);
    EXPECT_EQ(p->getAttrDouble("compact-height"), 10.0);
    // Without a frame: 0 x 0.
    EXPECT_EQ(set(p, "image-set", ""), "");
    ASSERT_EQ(takeMessage(p->updateCompactSize()), "");
    EXPECT_EQ(p->getAttrDouble("compact-width"), 0.0);
}
