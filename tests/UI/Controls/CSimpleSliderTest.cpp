// CSimpleSlider on the real audio side, the view events raised directly: where the thumb
// sits for a value, the thumb box that takes presses, a drag at the slider's own gain in
// one undo step, and the cursor put back at the grab point.

#include "ConsoleLines.h"
#include "KnobTestSupport.h"

#include "Core/CVariantMap.h"
#include "UI/Colors/CDynamicPalette.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/Controls/CSimpleSlider.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Views/CViewColorTable.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

// A slider that records where it puts the cursor.
class CRecordingSlider : public CSimpleSlider
{
public:
    static CObject* create() { return new CRecordingSlider(); }
    void moveMouseCursorInView(CPointD point) override { cursor.push_back(point); }
    std::vector<CPointD> cursor;
};

// A frame of one layer, width x height.
CImage* frame(int32_t width, int32_t height)
{
    auto* image = new CImage();
    const std::vector<uint8_t> pixels(size_t(width * height), 255);
    auto* layer = new CImageLayer();
    layer->setup(0, width, height, 0, 0, 0, 0, 0, 1, -1, pixels.data(), 8, 1.0, 0.0);
    image->addLayer(layer);
    return image;
}

class SimpleSlider : public KnobTest
{
protected:
    void SetUp() override
    {
        KnobTest::SetUp();
        static const CClassTableEntry table[] = {
            {"slider-test:slider", CRecordingSlider::create, CSimpleSlider::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
    }

    // A 120 x 20 horizontal slider on "width" (group 1): thumb 20 x 10, track pieces
    // 4, 1 and 4 wide, its controller at sensitivity 5 (which the slider overrides).
    // The markup loader drops attributes whose text is "false", and the controller's
    // axis defaults to vertical: "0" keeps it horizontal.
    CRecordingSlider* makeSlider()
    {
        buildKnobWindow({"width"}, "<template name='test:slider' class='slider-test:slider' placement='top'"
                                   " width='120' height='20' image-set='ui.sl' color='Slider'>"
                                   "<ui:ui-param name='ui-param' bridge='ui.editor.width' group-selector='1'/>"
                                   "<ui:ui-param-controller name='ui-param-controller' sensitivity='5'"
                                   " is-vertical='0' ui-param='^.ui-param'"
                                   " interface-client='ui.editor.client'/></template>");
        CImageSet set;
        const int32_t sizes[6][2] = {{20, 10}, {20, 10}, {4, 6}, {1, 6}, {4, 6}, {20, 10}};
        for (int32_t i = 0; i < 6; ++i)
            set.setImage(i, frame(sizes[i][0], sizes[i][1]));
        EXPECT_EQ(takeMessage(set.save(CString(folder.file("sl.is").c_str()))), "");
        addImageSet("sl", folder.file("sl.is"));
        CRecordingSlider* made = nullptr;
        EXPECT_EQ(takeMessage(mainView->createChild(made, CString("test:slider"), CString("slider"), true, nullptr,
                                                    nullptr)),
                  "");
        EXPECT_EQ(takeMessage(mainView->updateArea()), "");
        if (made)
            param = dynamic_cast<CUIParam*>(made->findChild(CString("ui-param")));
        return made;
    }
    void setNorm(double v)
    {
        CUIParamValue value;
        value[0] = v;
        param->setNormValue(0, 1, value);
        tick();
        commands();
    }
    static CVariantMap args(std::initializer_list<std::pair<const char*, double>> values)
    {
        CVariantMap map;
        for (const auto& [name, value] : values)
            map.get(name)->value.setDouble(value);
        return map;
    }
    static std::string send(CSimpleSlider* s, const char* event, CVariantMap map)
    {
        return takeMessage(s->runEvent(CString(event), map));
    }

    CTempFolder folder;
    CUIParam* param = nullptr;
};

TEST_F(SimpleSlider, ThumbFollowsTheValueAlongTheTrack)
{
    CRecordingSlider* s = makeSlider();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(param, nullptr);
    EXPECT_DOUBLE_EQ(s->travel(), 100.0);
    struct Case { double value; int32_t offset; };
    const Case cases[] = {{0.0, 10}, {0.5, 60}, {1.0, 110}, {0.333, 43}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        setNorm(c.value);
        EXPECT_NEAR(s->value(), c.value, 1e-12);
        s->prepareDraw();
        EXPECT_EQ(s->thumbPoint().x - s->thumbAlign().x, c.offset);
        // Halfway across the view.
        EXPECT_EQ(s->thumbPoint().y - s->thumbAlign().y, 10);
    }
    // The compact size is the thumb's.
    EXPECT_EQ(s->getAttrInt("compact-width"), 20);
    EXPECT_EQ(s->getAttrInt("compact-height"), 10);
}

TEST_F(SimpleSlider, OnlyTheThumbsCentralEightyPercentTakesPresses)
{
    CRecordingSlider* s = makeSlider();
    ASSERT_NE(s, nullptr);
    setNorm(0.0);
    s->prepareDraw();
    // Thumb centre (10, 10), box x 2 .. 18, y 6 .. 14.
    struct Case { double x; double y; bool taken; };
    const Case cases[] = {
        {10, 10, true}, {2, 10, true}, {18, 10, true}, {1.9, 10, false}, {18.1, 10, false},
        {10, 6, true}, {10, 5.9, false}, {10, 14.1, false}, {60, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(send(s, "mouse-press", args({{"x", c.x}, {"y", c.y}})), "");
        EXPECT_EQ(s->controller()->isActive(), c.taken);
        EXPECT_EQ(send(s, "mouse-release", args({})), "");
        EXPECT_FALSE(s->controller()->isActive());
    }
    // A release without a drag leaves the cursor alone.
    const size_t moves = s->cursor.size();
    EXPECT_EQ(send(s, "mouse-release", args({})), "");
    EXPECT_EQ(s->cursor.size(), moves);
    // A double-click inside resets to the default (50 of 0 .. 1000), starting no drag.
    setNorm(0.3);
    s->prepareDraw();
    EXPECT_EQ(send(s, "mouse-press", args({{"x", 40}, {"y", 10}, {"is-double-click", 1}})), "");
    EXPECT_FALSE(s->controller()->isActive());
    tick();
    EXPECT_NEAR(audioValue("width", 1), 50.0, 1e-9);
    // A disabled container: no press is taken.
    ASSERT_EQ(takeMessage(mainView->setDisabled(true)), "");
    EXPECT_EQ(send(s, "mouse-press", args({{"x", 10}, {"y", 10}})), "");
    EXPECT_FALSE(s->controller()->isActive());
}

TEST_F(SimpleSlider, DragAtItsOwnGainThenTheCursorReturnsToTheGrabPoint)
{
    CRecordingSlider* s = makeSlider();
    ASSERT_NE(s, nullptr);
    setNorm(0.5);
    s->prepareDraw();
    const size_t undoBefore = history().size();
    pointAt(100, 50);
    // Grabbed 3 right of and 1 below the thumb's centre (60, 10).
    EXPECT_EQ(send(s, "mouse-press", args({{"x", 63}, {"y", 11}})), "");
    ASSERT_TRUE(s->controller()->isActive());
    // 25 points right at 2 x 0.001 per point: +0.05, the sensitivity of 5 not applied.
    pointAt(125, 50);
    EXPECT_EQ(send(s, "mouse-move", args({{"x", 88}, {"y", 11}})), "");
    EXPECT_NEAR(param->getNormValue(0, 1)[0], 0.55, 1e-12);
    EXPECT_EQ(send(s, "mouse-release", args({})), "");
    tick();
    EXPECT_NEAR(audioValue("width", 1), 550.0, 1e-9);
    EXPECT_EQ(history().size(), undoBefore + 1);
    // The thumb's centre is now at 65: the cursor goes to (68, 11), inside the box.
    ASSERT_EQ(s->cursor.size(), 1u);
    EXPECT_DOUBLE_EQ(s->cursor[0].x, 68.0);
    EXPECT_DOUBLE_EQ(s->cursor[0].y, 11.0);
    EXPECT_TRUE(s->isHover());
}


TEST_F(SimpleSlider, TrackShadowAndThumbTakeTheirColourStyles)
{
    CRecordingSlider* s = makeSlider();
    ASSERT_NE(s, nullptr);
    auto* palette = dynamic_cast<CDynamicPalette*>(editors->ui->findChild("palette"));
    ASSERT_NE(palette, nullptr);
    const std::string palettePath = utf8(palette->getFullName());
    // The styles follow the view's colour "Slider".
    const char* const tones[][2] = {{"SliderCSSliderBarPit", "102030"},
                                    {"SliderShadow", "000000"},
                                    {"SliderCSSliderBar", "c0c0c0"},
                                    {"SliderCSSliderBar_Hover", "ffffff"}};
    for (const auto& [name, tone] : tones)
        ASSERT_NE(addChild<CObject>(palette, name, "ui:dynamic-color",
                                    {{"palette", palettePath}, {"tone", tone}, {"contrast", "0.5"},
                                     {"opacity", "1"}, {"gradient-size", "1"}}),
                  nullptr);
    const auto colorOf = [s](int32_t image) -> const CColor* {
        const CView::CPreparedImage& prepared = s->preparedImage(image);
        return prepared.count > 0 && prepared.layerDraws[0] ? prepared.layerDraws[0]->color : nullptr;
    };
    const auto paletteColor = [palette](const char* style) {
        return palette->findColor(CString("Slider") + style, 0.0);
    };
    ASSERT_NE(paletteColor("CSSliderBar"), paletteColor("CSSliderBar_Hover"));

    setNorm(0.0);
    struct Case
    {
        const char* name;
        double x;           // a move there first: (10, 10) is the thumb's centre
        const char* hidden; // "ui-style-shadow-hidden"
        const char* thumb;
        bool shadow;
    };
    const Case cases[] = {
        {"idle", 60, "0", "CSSliderBar", true},
        {"over the thumb", 10, "0", "CSSliderBar_Hover", true},
        {"shadow hidden", 60, "1", "CSSliderBar", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(takeMessage(s->setAttribute(CString("ui-style-shadow-hidden"), CString(c.hidden), true)), "");
        EXPECT_EQ(send(s, "mouse-move", args({{"x", c.x}, {"y", 10}})), "");
        CViewColorTable* table = s->colorTable();
        ASSERT_NE(table, nullptr);
        table->stateIndex = 0;
        s->setDrawPrepared(s->prepareDraw());
        s->windowSharedData()->prepareLayers(0);
        for (int32_t piece = 0; piece < 3; ++piece)
            EXPECT_EQ(colorOf(piece), paletteColor("CSSliderBarPit")) << piece;
        if (c.shadow) {
            EXPECT_EQ(colorOf(3), paletteColor("Shadow"));
        }
        EXPECT_EQ(colorOf(4), paletteColor(c.thumb));
        EXPECT_EQ(colorOf(5), paletteColor(c.thumb));
        // The painter's colour state is left as it was.
        EXPECT_EQ(table->stateIndex, 0);
    }
}

} // namespace
} // namespace zek::test
