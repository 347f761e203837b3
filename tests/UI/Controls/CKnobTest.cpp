// CKnob on the real audio side: binding to its UI parameter and controller, what a
// value notification redraws, the element and the disabled state, the colour slots, the
// zero mark's place, the layers each style prepares, and PNG goldens of the product's
// toothed knob at scale 1 and 2.
//
// To write the goldens again (then look at them before committing):
//   ZEK_WRITE_GOLDENS=1 build/default/tests/zek_ui_tests --gtest_filter='Knob*Golden*'

#include "ConsoleLines.h"
#include "KnobTestSupport.h"

#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CViewColorTable.h"
#include "support/RecordingConsole.h"
#include "support/TempFolder.h"
#include "support/image/GoldenImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zek::test {
namespace {

const GoldenFolders kKnobFolders{ZEK_TEST_GOLDEN_DIR, ZEK_TEST_OUTPUT_DIR};

// Resolves the knob's colours through the palette, then puts colours into its first
// slots (state 0).
void giveSlotColors(CView* view, std::initializer_list<CColor*> slots)
{
    CViewColorTable* table = view->colorTable();
    table->resolveColors();
    int32_t i = 0;
    for (CColor* colour : slots)
        if (i < table->slotColors.count())
            table->slotColors[i++] = colour;
}

// A set of 1 x 1 frames, each its own index's layer, for the frame choices; frames
// listed get two or three layers.
CImage* dot(int32_t layers)
{
    auto* image = new CImage();
    const uint8_t pixel = 255;
    for (int32_t i = 0; i < layers; ++i) {
        auto* layer = new CImageLayer();
        layer->setup(i % 3, 1, 1, 0, 0, 0, 0, 0, 1, -1, &pixel, 8, 1.0, 0.0);
        image->addLayer(layer);
    }
    return image;
}

struct CRangeDef
{
    const char* name;
    uint32_t first;
    uint32_t last;
};

void writeDotSet(const std::string& path, int32_t frames, std::initializer_list<CRangeDef> ranges, int32_t layers = 1)
{
    CImageSet set;
    for (int32_t i = 0; i < frames; ++i)
        set.setImage(i, dot(layers));
    for (const CRangeDef& r : ranges) {
        CImageSet::CRange& entry = set.findRangeEntry(CString(r.name));
        entry.first = r.first;
        entry.last = r.last;
    }
    ASSERT_EQ(takeMessage(set.save(CString(path.c_str()))), "");
}

using Knob = KnobTest;

TEST_F(Knob, FollowsItsElementAndRedrawsOnlyOnARealChange)
{
    buildKnobWindow({"width"});
    CKnob* k = knob("dial", "width");
    ASSERT_NE(k, nullptr);
    ASSERT_NE(k->uiParam(), nullptr);
    ASSERT_NE(k->controller(), nullptr);
    EXPECT_FALSE(k->isDisabled());
    // Group 1's default, 50 of 0 .. 1000.
    EXPECT_DOUBLE_EQ(k->displayedValue(), 0.05);

    CUIParam* other = bound(holder, "w", "width", "1");
    k->setWholeViewDirty(false);
    setPlain(other, {300});
    EXPECT_DOUBLE_EQ(k->displayedValue(), 0.3);
    EXPECT_TRUE(k->isWholeViewDirty());

    // The same value again changes nothing.
    k->setWholeViewDirty(false);
    setPlain(other, {300});
    EXPECT_FALSE(k->isWholeViewDirty());
    // Another group's change is not the knob's.
    setPlain(other, {700}, 2);
    EXPECT_DOUBLE_EQ(k->displayedValue(), 0.3);
    EXPECT_FALSE(k->isWholeViewDirty());

    // A negative element disables the knob and stops the updates.
    ASSERT_EQ(takeMessage(k->setAttribute(CString("element"), CString("-1"), true)), "");
    EXPECT_TRUE(k->isDisabled());
    setPlain(other, {500});
    EXPECT_DOUBLE_EQ(k->displayedValue(), 0.3);
    // Element 0 again: enabled, and its value shown at once.
    ASSERT_EQ(takeMessage(k->setAttribute(CString("element"), CString("0"), true)), "");
    EXPECT_FALSE(k->isDisabled());
    EXPECT_DOUBLE_EQ(k->displayedValue(), 0.5);
}

TEST_F(Knob, AUIParamNamedOtherwiseIsNotBound)
{
    const std::string odd =
        "<template name='test:knob-odd' class='ui:knob' placement='top' width='74' height='74'"
        " color-swatch='ui.swatch'>"
        "<ui:ui-param name='level' bridge='ui.editor.width' group-selector='1'/>"
        "<ui:ui-param-controller name='ui-param-controller' sensitivity='1' ui-param='^.level'"
        " interface-client='ui.editor.client'/></template>";
    buildKnobWindow({"width"}, odd);
    CKnob* k = knob("dial", "odd");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->uiParam(), nullptr);
    EXPECT_FALSE(k->isDisabled());
    EXPECT_DOUBLE_EQ(k->displayedValue(), -1.0);
    CUIParam* other = bound(holder, "w", "width", "1");
    setPlain(other, {300});
    EXPECT_DOUBLE_EQ(k->displayedValue(), -1.0);
    // The element alone decides.
    ASSERT_EQ(takeMessage(k->setAttribute(CString("element"), CString("-1"), true)), "");
    EXPECT_TRUE(k->isDisabled());
}

TEST_F(Knob, ColourSlotNames)
{
    buildKnobWindow({"width"});
    struct Case { const char* name; Attributes more; const char* slot2; };
    const Case cases[] = {
        {"index 1 of the swatch",      {},                                        "/Knob.Orange"},
        {"an index the swatch lacks",  {{"color-index", "5"}},                    "/"},
        {"the knob's own colour",      {{"is-use-knob-pointer-color", "true"}},  ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKnob* k = knob(("k" + std::to_string(n++)).c_str(), "width", c.more);
        ASSERT_NE(k, nullptr);
        const CStringArray& names = k->colorTable()->slotNames;
        ASSERT_GE(names.count(), 5);
        EXPECT_EQ(utf8(names[0]), "");
        EXPECT_EQ(utf8(names[1]), "Indicator");
        EXPECT_EQ(utf8(names[2]), c.slot2);
        EXPECT_EQ(utf8(names[3]), "/RulerLabelText");
        EXPECT_EQ(utf8(names[4]), "/KnobHoverGlow");
    }
}

TEST_F(Knob, LabelTitlesTakeExactlyTwoTexts)
{
    buildKnobWindow({"width"});
    CValueList* values = addChild<CValueList>(editors->ui, "ends", "ui:value-list-manual", {});
    CView* low = addChild<CView>(mainView, "low", "ui:view", {{"title", "lo"}});
    CView* high = addChild<CView>(mainView, "high", "ui:view", {{"title", "hi"}});
    ASSERT_NE(values, nullptr);
    CKnob* k = knob("dial", "width",
                    {{"knob-path-label-min", "ui.main.low"}, {"knob-path-label-max", "ui.main.high"},
                     {"knob-path-label-values", "ui.ends"}});
    ASSERT_NE(k, nullptr);
    struct Case { const char* name; std::vector<const char*> texts; const char* low; const char* high; };
    const Case cases[] = {
        {"one text: unchanged",         {"a"},                "lo",     "hi"},
        {"two texts: first to minimum", {"-12 dB", "+36 dB"}, "-12 dB", "+36 dB"},
        {"three texts: unchanged",      {"x", "y", "z"},      "-12 dB", "+36 dB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStringArray list;
        for (const char* text : c.texts)
            list.add(CString(text));
        ASSERT_EQ(takeMessage(values->setValues(list)), "");
        tick();
        EXPECT_EQ(utf8(low->getAttrString("title")), c.low);
        EXPECT_EQ(utf8(high->getAttrString("title")), c.high);
    }
}

TEST_F(Knob, OwnPointerColourFillsSlotTwoFromThePaletteColour)
{
    buildKnobWindow({"width"});
    CKnob* k = knob("dial", "width", {{"is-use-knob-pointer-color", "true"}});
    ASSERT_NE(k, nullptr);
    CViewColorTable* table = k->colorTable();
    EXPECT_EQ(utf8(table->slotNames[2]), "");
    k->prepareDraw();
    EXPECT_EQ(utf8(table->slotNames[2]), "RAW");
    ASSERT_GE(table->slotColors.count(), 3);
    EXPECT_EQ(table->slotColors[2], &k->pointerColor());
    // The ramp comes from the brightest shade of the palette's colour for the swatch's
    // name (the palette's filler here, which it does not know).
    CDynamicPalette* palette = dynamic_cast<CDynamicPalette*>(editors->ui->findChild("palette"));
    ASSERT_NE(palette, nullptr);
    const CColor* source = palette->findColor(CString("Knob.Orange"), 0.0);
    ASSERT_NE(source->shades(), nullptr);
    const uint8_t* top = source->shades() + 255 * CColor::kShadeBytes;
    CColor expected;
    CKnobFrames::buildPointerColor(expected, top[0] / 255.0, top[1] / 255.0, top[2] / 255.0);
    for (int i : {0, 100, 200, 255})
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(k->pointerColor().shades()[i * 4 + c], expected.shades()[i * 4 + c]) << i << " " << c;
    // Built once while the palette colour stays the same.
    const uint32_t built = k->pointerColor().changeCount();
    k->prepareDraw();
    EXPECT_EQ(k->pointerColor().changeCount(), built);
}

TEST_F(Knob, GeometryAndZeroMark)
{
    buildKnobWindow({"width", "offset"});
    // -12 .. 36: z = 0.25, at 157.5 degrees on the outer radius 0.44 * 74 = 32.56:
    // (-30.08, 12.46) rounds to (-30, 12), y downwards.
    CKnob* shifted = knob("shifted", "offset");
    ASSERT_NE(shifted, nullptr);
    EXPECT_DOUBLE_EQ(shifted->centerX(), 37.0);
    EXPECT_DOUBLE_EQ(shifted->centerY(), 0.4527027027027027 * 74);
    EXPECT_DOUBLE_EQ(shifted->innerRadius(), 0.27 * 74);
    EXPECT_DOUBLE_EQ(shifted->outerRadius(), 0.44 * 74);
    const CLinearBitmap::CPoint origin = shifted->imageOrigin();
    EXPECT_EQ(shifted->zeroOrigin().x, origin.x - 30);
    EXPECT_EQ(shifted->zeroOrigin().y, origin.y - 12);
    // 0 .. 1000: z = 0, no mark.
    CKnob* plain = knob("plain", "width");
    EXPECT_EQ(plain->zeroOrigin().x, 0);
    EXPECT_EQ(plain->zeroOrigin().y, 0);
}

// The frames each style queues, from sets of 1 x 1 frames.
class KnobStyles : public KnobTest
{
protected:
    CKnob* styled(const char* name, const std::string& setPath, Attributes more = {})
    {
        addImageSet(name, setPath);
        more.emplace_back("image-set", std::string("ui.") + name);
        CKnob* k = knob(name, "width", more);
        if (k)
            k->prepareDraw();
        return k;
    }
    static std::vector<int32_t> frames(CKnob* k)
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < k->preparedCount(); ++i)
            out.push_back(k->preparedChoice(i).frame * 10 + k->preparedChoice(i).layer);
        return out;
    }
    CTempFolder folder;
};

TEST_F(KnobStyles, ToothedTakesItsFiveRangesWithoutOffset)
{
    buildKnobWindow({"width"});
    // Pointer 0..127, light 128..255, teeth 256..259, static 260, static colour 261.
    writeDotSet(folder.file("t.is"), 262,
                {{"KnobPointer", 0, 127}, {"KnobLight", 128, 255}, {"KnobTeeth", 256, 259},
                 {"KnobStatic", 260, 260}, {"KnobStaticColor", 261, 261}, {"Far", 40, 50}});
    CUIParam* other = bound(holder, "w", "width", "1");
    setPlain(other, {500});
    // A state range naming "Far" moves no toothed frame.
    CKnob* k = styled("toothed", folder.file("t.is"), {{"image-set-range", "Far"}});
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->style(), CKnob::kStyleToothed);
    // v = 0.5: teeth k = 64 -> 256; pointer round(63.5) = 64; light 128 + 64.
    EXPECT_EQ(frames(k), (std::vector<int32_t>{2600, 2560, 640, 2610, 1920}));
}

TEST_F(KnobStyles, ToothedWithoutStaticRangesDrawsNeitherAndSaysSo)
{
    buildKnobWindow({"width"});
    writeDotSet(folder.file("t.is"), 262, {{"KnobPointer", 0, 127}, {"KnobLight", 128, 255}, {"KnobTeeth", 256, 255}});
    CRecordingConsole console;
    CKnob* k = styled("bare", folder.file("t.is"));
    ASSERT_NE(k, nullptr);
    // Only pointer and light (v = 0.05: round(6.35) = 6): no frame 0 for the statics,
    // no teeth from an empty range.
    EXPECT_EQ(frames(k), (std::vector<int32_t>{60, 1340}));
    EXPECT_EQ(linesStartingWith(console, "Knob"), (std::vector<std::string>{
                                      "Knob: no range KnobStatic, its frame is not drawn // ui.main.bare",
                                      "Knob: no range KnobStaticColor, its frame is not drawn // ui.main.bare",
                                      "Knob: empty range KnobTeeth, the teeth are not drawn // ui.main.bare"}));
}

TEST_F(KnobStyles, LayeredFramesMoveWithTheStateRange)
{
    buildKnobWindow({"width"});
    // Relative to the state's range: hairlines 1, zero 2 (no mark here), base 10..19,
    // LED 20..290 (271 frames, one per degree), colour 3, hover 4, indicator 300..570.
    writeDotSet(folder.file("l.is"), 700,
                {{"BG", 0, 0}, {"Hairlines", 1, 1}, {"HairlineZero", 2, 2}, {"Color", 3, 3}, {"ColorHover", 4, 4},
                 {"Base", 10, 19}, {"LED", 20, 290}, {"Indicator", 300, 570}, {"Up", 40, 40}});
    CUIParam* other = bound(holder, "w", "width", "1");
    setPlain(other, {510});
    // v = 0.51: deg 138, r = 3 -> base 13; LED 20 + 138; indicator 300 + 138.
    CKnob* k = styled("layered", folder.file("l.is"));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->style(), CKnob::kStyleLayered);
    EXPECT_EQ(frames(k), (std::vector<int32_t>{10, 0, 130, 1580, 30, 4380}));
    // With the range "Up" (from 40) every frame is 40 further on; hover glow 0.5 with
    // a glow colour of opacity 0.8 adds "ColorHover" at opacity 0.4.
    CKnob* up = styled("up", folder.file("l.is"), {{"image-set-range", "Up"}});
    CColor glow;
    glow.setLinearRamp(255, 255, 255);
    glow.setOpacity(0.8);
    CViewColorTable* table = up->colorTable();
    table->resolveColors();
    table->slotColors[4] = &glow;
    up->setGlowLevel(0.5);
    up->prepareDraw();
    EXPECT_EQ(frames(up), (std::vector<int32_t>{410, 400, 440, 530, 1980, 430, 4780}));
    EXPECT_DOUBLE_EQ(up->preparedChoice(2).opacity, 0.4);
}

TEST_F(KnobStyles, SingleRangeFromFrameZeroAndNotElsewhere)
{
    buildKnobWindow({"width"});
    writeDotSet(folder.file("s.is"), 20, {{"Dial", 0, 9}, {"Late", 10, 19}}, 3);
    CUIParam* other = bound(holder, "w", "width", "1");
    setPlain(other, {500});
    // v = 0.5: frame round(4.5) = 5, layers 0 and 1; the range's first frame, layer 2.
    CKnob* k = styled("single", folder.file("s.is"), {{"image-set-range", "Dial"}});
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->style(), CKnob::kStyleSingle);
    EXPECT_EQ(frames(k), (std::vector<int32_t>{50, 51, 2}));
    // A range from frame 10 would count its offset twice: only its first frame's third
    // layer is drawn, and the layout says why.
    CRecordingConsole console;
    CKnob* late = styled("late", folder.file("s.is"), {{"image-set-range", "Late"}});
    EXPECT_EQ(frames(late), (std::vector<int32_t>{102}));
    EXPECT_EQ(linesStartingWith(console, "Knob"),
              std::vector<std::string>{
                  "Knob: a single range must start at frame 0, its value frames are not drawn // ui.main.late"});
}

// The product's knob, value 0.3, its body grey, pointer white and colour ring orange.
class KnobGolden : public KnobTest
{
protected:
    void drawAtScale(double scale, const char* golden)
    {
        buildKnobWindow({"width"});
        mainView->area()->scaleRecord().layoutScale = scale;
        mainView->area()->scaleRecord().invLayoutScale = 1.0 / scale;
        addImageSet("knob4", ZEK_TEST_KNOB_IMAGE_SET);
        CUIParam* other = bound(holder, "w", "width", "1");
        setPlain(other, {300});
        CKnob* k = knob("dial", "width", {{"image-set", "ui.knob4"}});
        ASSERT_NE(k, nullptr);
        ASSERT_EQ(k->style(), CKnob::kStyleToothed);
        CColor body, pointer, ring;
        body.setLinearRamp(150, 150, 160);
        pointer.setLinearRamp(250, 250, 250);
        ring.setLinearRamp(230, 120, 40);
        giveSlotColors(k, {&body, &pointer, &ring});
        // The knob reaches below the main view at scale 2: the job takes all of it.
        const CPixelRect box = k->drawLayers()[1]->requestedRect;
        const int32_t side = int32_t(std::lround(74 * scale));
        ASSERT_EQ(box.width, side);
        ASSERT_EQ(box.height, side);
        CKnobTestJob job(box.x, box.y, box.width, box.height);
        ASSERT_TRUE(k->prepareDraw());
        EXPECT_EQ(k->preparedCount(), 5);
        k->windowSharedData()->prepareLayers(0);
        EXPECT_EQ(takeMessage(k->draw(&job.job)), "");
        EXPECT_TRUE(matchesGolden(kKnobFolders, golden, job.shownInWindow()));
        // The centre lies on the body, the corner outside everything.
        EXPECT_NE(job.at(side / 2, int32_t(side * 0.4527)), (std::array<int, 4>{0, 0, 0, 0}));
        EXPECT_EQ(job.at(0, 0), (std::array<int, 4>{0, 0, 0, 0}));
    }
};

TEST_F(KnobGolden, ToothedAtScale1) { drawAtScale(1.0, "knob_toothed_x1"); }
TEST_F(KnobGolden, ToothedAtScale2) { drawAtScale(2.0, "knob_toothed_x2"); }

} // namespace
} // namespace zek::test
