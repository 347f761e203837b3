// CCaption: compact sizes at scale 2 from a three-glyph font, the outline and shadow
// passes, the alignment table, "title-changed" only on a change, the font errors, and
// fixed sizes copied as compact sizes.
//
// The font "abc" has three glyphs, each a 4 x 5 block standing on the baseline, with
// advances 9.5 ("a"), 10 ("b") and 9 ("c") and ascent 5, descent 1.6: at scale 2 "abc"
// measures floor(19) + floor(20) + round(18) = 57 by (5 + 1.6) * 2 = 13.2 pixels.

#include "ControlsTestSupport.h"

#include "Core/CClassInfo.h"
#include "Core/CTarget.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "UI/Controls/CCaption.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CGraphicsStaticInit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// The 20 bytes are the 4 x 5 block, fully opaque, and the -5 puts its top five units above the
// baseline. Only the advance differs between glyphs. Neither the layer nor the image is deleted
// here; they are handed on to the image and to the caller.
CImage* glyph(double advance)
{
    const std::vector<uint8_t> pixels(20, 255);
    auto* layer = new CImageLayer();
    layer->setup(0, 4, 5, 0, -5, 0, 0, 0, 1, -1, pixels.data(), 8, 1.0, advance);
    auto* image = new CImage();
    image->addLayer(layer);
    return image;
}

// Counts the "title-changed" events of the caption "ui.main.c".
constexpr char kTitleViewPath[] = "ui.main.c";
using CTitleListener = CTitleChangeCounter<kTitleViewPath>;

class Caption : public ControlsWindowTest
{
protected:
    // The class tables are registered before the base SetUp and before any object is made from
    // their tags. The font is then built in memory, saved to the temporary folder and loaded back
    // through the object "ui.abc", the path that the captions name.
    void SetUp() override
    {
        registerControlTestClasses();
        registerClassTableOnce(CGraphicsStaticInit::classTable());
        static const CClassTableEntry table[] = {
            {"test:title-listener", CTitleListener::create, CTitleListener::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        ControlsWindowTest::SetUp();
        CFont font;
        font.setImage('a', glyph(9.5));
        font.setImage('b', glyph(10.0));
        font.setImage('c', glyph(9.0));
        // The last number, 6.6, is the line height, ascent 5 plus descent 1.6. The alignment test
        // subtracts the same 6.6 from the caption's height to find the room left over.
        font.setMetrics(5.0, 1.6, 0.0, 6.6);
        ASSERT_EQ(takeMessage(font.save(CString(folder.file("abc.fnt").c_str()))), "");
        CObject* fontObject = add(ui, "abc", "font");
        CObject* regular = add(fontObject, "regular", "test:plain");
        ASSERT_EQ(set(regular, "is-font-style", "true"), "");
        ASSERT_EQ(set(regular, "file", folder.file("abc.fnt").c_str()), "");
        // Runs after the style flag and the file path are set on the "regular" child, since this
        // is the step that initialises the font from them.
        ASSERT_EQ(takeMessage(fontObject->initChilds()), "");
        // An object that exists but is no font, for the test of the font errors.
        add(ui, "other", "test:plain");
    }
    void makeRoot(double scale, const char* width = "100", const char* height = "50")
    {
        main = rootView(width, height);
        ASSERT_NE(main, nullptr);
        // The scale is kept in several places that have to agree: the area's own scale, the layout
        // scale and its inverse, which for scale 2 is 0.5. The area is updated last so that the
        // layout is worked out with all of them. A failed ASSERT leaves this helper only; the test
        // itself goes on.
        main->area()->setScale(scale, 1.0);
        main->area()->scaleRecord().layoutScale = scale;
        main->area()->scaleRecord().invLayoutScale = 1.0 / scale;
        ASSERT_EQ(takeMessage(main->updateArea()), "");
    }
    CCaption* caption(const char* name, ViewAttributes more)
    {
        // The attributes are collected first and given at creation, so the caption has them when
        // it is initialised. The caller's entries are written after the defaults, so a test can
        // replace the placement or the font name. The area update afterwards gives the caption its
        // rectangle.
        CVariantMap early;
        early.get("placement")->value.setFromCString("top");
        early.get("font-name")->value.setFromCString("ui.abc");
        for (const auto& [key, value] : more)
            early.get(key)->value.setFromCString(value);
        CCaption* made = nullptr;
        EXPECT_EQ(takeMessage(main->createChild(made, "ui:caption", name, false, nullptr, &early)), "");
        EXPECT_EQ(takeMessage(main->updateArea()), "");
        return made;
    }

    CTempFolder folder;
    CView* main = nullptr;
};

} // namespace

TEST_F(Caption, CompactSizesAtScaleTwo)
{
    makeRoot(2.0);
    CCaption* c = caption("c", {{"width", "compact"}, {"height", "compact"}, {"title", "abc"}});
    ASSERT_NE(c, nullptr);
    EXPECT_DOUBLE_EQ(c->textRecord().textWidth, 57.0);
    EXPECT_DOUBLE_EQ(c->textRecord().textHeight, 13.2);
    // Compact sizes are in unscaled units: 57 pixels at scale 2 are 28.5. The height is rounded up
    // on the way, as 13.2 / 2 would be 6.6 but 7.0 is expected.
    EXPECT_DOUBLE_EQ(c->getAttrDouble("compact-width"), 28.5);
    EXPECT_DOUBLE_EQ(c->getAttrDouble("compact-height"), 7.0);
    // measureText with thousandths keeps the last advance's fraction.
    double width = 0.0;
    double height = 0.0;
    c->measureText(width, height, true);
    EXPECT_DOUBLE_EQ(width, 57.0);
}

TEST_F(Caption, FixedSizesAreTheCompactSizes)
{
    // A fixed width is passed on as the text it was given, neither scaled by 2 nor measured. The
    // shorter title "a" would measure much less than "abc", yet the value stays "36".
    makeRoot(2.0);
    CCaption* c = caption("c", {{"width", "36"}, {"height", "compact"}, {"title", "abc"}});
    EXPECT_EQ(utf8(c->getAttrString("compact-width")), "36");
    EXPECT_EQ(set(c, "title", "a"), "");
    EXPECT_EQ(utf8(c->getAttrString("compact-width")), "36");
}

TEST_F(Caption, SevenPassesWithAShadowAtScaleTwo)
{
    makeRoot(2.0);
    struct Case { const char* name; const char* shadow; int passes; };
    const Case cases[] = {{"no shadow colour: the text alone", "", 1},
                          {"outline four, shadow two, text one", "Shadow", 7}};
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CCaption* c = caption(("c" + std::to_string(n++)).c_str(),
                              {{"width", "compact"}, {"height", "compact"}, {"title", "abc"}, {"shadow-color", k.shadow}});
        // A slot of -1 means that no shadow colour is in use, and the caption then draws the text
        // pass alone. With a shadow colour the text keeps slot 0 and the shadow takes slot 1.
        EXPECT_EQ(c->textRecord().shadowColorSlot, *k.shadow ? 1 : -1);
        EXPECT_EQ(c->textRecord().textColorSlot, 0);
        ASSERT_TRUE(c->prepareDraw());
        // Each pass adds the three glyphs of "abc", so pass p starts at index 3p: the outline
        // fills 0 to 11, the two shadow passes start at 12 and 15, and the text starts at 18. That
        // makes 21 glyphs.
        EXPECT_EQ(c->textRecord().glyphs.count(), 3 * k.passes);
        if (k.passes == 7) {
            // The last pass is the text; the two shadow passes lie 0.75 and 1.5 down.
            const auto& g = c->textRecord().glyphs;
            const int32_t textY = g[18].y;
            EXPECT_EQ(g[12].y - textY, 1);  // 0.75 snapped
            EXPECT_EQ(g[15].y - textY, 2);  // 1.5 snapped
            EXPECT_EQ(g[0].x - g[18].x, -1); // outline to the left first
        }
    }
}

TEST_F(Caption, AlignmentTable)
{
    // A 100 x 20 caption at scale 1: "abc" measures 10 + 9 + 9 = 28 (9.5 floored).
    makeRoot(1.0, "100", "200");
    struct Case { const char* name; const char* h; const char* v; const char* gap; int32_t x; int32_t dy; };
    // The caption is 100 wide and the text 28, which leaves 72: all of it for right, 36 for
    // centre, and 70 for right with a gap of 2. Words are compared exactly, so "Right" falls back
    // to left.
    const Case cases[] = {
        {"left and top",                          "",       "",       "",  0,                 0},
        {"\"Right\" is not right",                "Right",  "",       "",  0,                 0},
        {"\"left\" is left",                      "left",   "",       "",  0,                 0},
        {"centre",                                "center", "center", "",  36,                0},
        {"right",                                 "right",  "bottom", "",  72,                0},
        {"right with a gap of 2",                 "right",  "",       "2", 70,                0},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CCaption* c = caption(("c" + std::to_string(n++)).c_str(),
                              {{"width", "full-simple"}, {"height", "20"}, {"title", "abc"},
                               {"text-alignment", k.h}, {"text-alignment-v", k.v}, {"right-side-gap", k.gap}});
        ASSERT_TRUE(c->prepareDraw());
        const auto& g = c->textRecord().glyphs;
        ASSERT_EQ(g.count(), 3);
        // Positions are compared with the caption's own corner, so it does not matter where the
        // caption of each row lies in the root.
        const CPixelRect origin = CView::toPixelRect(c->totalRect());
        EXPECT_EQ(g[0].x - origin.x, k.x);
        // Baseline: top + ascent, moved down by what the box leaves for centre and bottom.
        const double room = 20.0 - 6.6;
        const double expectedTop = std::string(k.v) == "bottom" ? room : std::string(k.v) == "center" ? room / 2 : 0.0;
        // The room is 20 - 6.6 = 13.4, so the baseline is expected at 5 for top, 11.7 for centre
        // and 18.4 for bottom. Glyph positions are whole numbers, hence the tolerance of half a
        // pixel.
        EXPECT_NEAR(g[0].y - origin.y, expectedTop + 5.0, 0.5);
    }
}

TEST_F(Caption, TitleChangedOnlyOnAChange)
{
    makeRoot(1.0);
    // The name must be "c", because the listener counts events of the path "ui.main.c". The
    // listener is made after the caption, and its count has to be 0 when the first row runs.
    CCaption* c = caption("c", {{"width", "compact"}, {"title", "ab"}});
    CTitleListener* listener = nullptr;
    ASSERT_EQ(takeMessage(ui->createChild(listener, "test:title-listener", "listener", false, nullptr, nullptr)), "");
    ASSERT_NE(listener, nullptr);
    // "ab" measures floor(9.5) + round(10) = 19 at scale 1, "abc" 9 + 10 + 9 = 28.
    struct Case { const char* name; const char* title; int heard; double width; };
    // The rows build on one another: "heard" is a running total and each title is compared with
    // the one before it. Clearing the title counts as a change too, and the width drops to 0.
    const Case cases[] = {
        {"same text: nothing",  "ab",  0, 19.0},
        {"new text",            "abc", 1, 28.0},
        {"same again",          "abc", 1, 28.0},
        {"empty",               "",    2, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(set(c, "title", k.title), "");
        EXPECT_EQ(listener->heard, k.heard);
        EXPECT_EQ(utf8(c->textRecord().text), k.title);
        EXPECT_DOUBLE_EQ(c->getAttrDouble("compact-width"), k.width);
    }
}

TEST_F(Caption, FontErrorsKeepTheOldFont)
{
    makeRoot(1.0);
    CCaption* c = caption("c", {{"title", "abc"}});
    const CFontObject* font = c->textRecord().fontObject;
    ASSERT_NE(font, nullptr);
    struct Case { const char* name; const char* path; const char* message; };
    // An object of the wrong class is reported just like a missing one. The check looks for the
    // text inside the message, so the message may carry more around it.
    const Case cases[] = {
        {"empty",            "",         "Attribute 'font-name' is empty"},
        {"missing",          "ui.none",  "Font 'ui.none' not found."},
        {"not a font",       "ui.other", "Font 'ui.other' not found."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string message = set(c, "font-name", k.path);
        EXPECT_NE(message.find(k.message), std::string::npos) << message;
        EXPECT_EQ(c->textRecord().fontObject, font);
    }
    // Without a font nothing is drawn and nothing measured.
    CCaption* bare = nullptr;
    CVariantMap early;
    early.get("title")->value.setFromCString("abc");
    ASSERT_EQ(takeMessage(main->createChild(bare, "ui:caption", "bare", false, nullptr, &early)), "");
    EXPECT_FALSE(bare->prepareDraw());
    // Starting at -1 shows that measureText really writes 0 when there is no font, and does not
    // merely leave its arguments alone.
    double width = -1.0;
    double height = -1.0;
    bare->measureText(width, height, false);
    EXPECT_EQ(width, 0.0);
    EXPECT_EQ(height, 0.0);
}
