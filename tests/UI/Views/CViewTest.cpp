// CView: initialisation failures, pixel rectangles, the automatic scroll ratios, the
// "view-area-update" request, and a small tree built from markup, laid out and dumped.

#include "ViewTestSupport.h"

#include "../../Core/MarkupTestSupport.h"
#include "UI/Views/CViewColorTable.h"
#include "UI/Window/CSectorMap.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// Checks views through the results a caller can read back: attributes, rectangles, error texts and
// dump lines. Each fixture test hangs its own small objects under the root view held in main.
// Where geometry is read, the order is create, then main->updateArea(), then look, because layout
// runs from the root down. Calls that can fail are wrapped in takeMessage, and an empty text means
// success. Several expected numbers depend on the root area being 624 wide.
class ViewCore : public ViewWindowTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, as rootView() relies on what it prepares.
        ViewWindowTest::SetUp();
        main = rootView();
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use main
        // without checking it.
        ASSERT_NE(main, nullptr);
    }
    CView* main = nullptr;
};

} // namespace

// Needs no window or root view, since the conversion is static. The first step absorbs tiny
// arithmetic errors: 10.5 - 1e-7 snaps back to 10.5 and so becomes 11, while 10.49 snaps to about
// 10.492 and stays 10. The size is the difference of the rounded edges. In the fourth case the
// vertical edges 0.4 and 0.6 become 0 and 1, giving height 1, although the height 0.2 alone would
// round to 0.
TEST(ViewPixelRect, EdgesGoToTheNearest128thThenToWholePixels)
{
    struct Case { const char* name; CViewAreaRect rect; CPixelRect expected; };
    const Case cases[] = {
        {"10.5 less 1e-7 rounds up",   {10.5 - 1e-7, 0, 5.0, 1}, {11, 0, 5, 1}},
        {"10.49 rounds down",          {10.49, 0, 5.0, 1},       {10, 0, 5, 1}},
        {"-0.5 away from zero",        {-0.5, -0.5, 1.0, 1.0},   {-1, -1, 2, 2}},
        {"edges, not sizes, round",    {0.4, 0.4, 0.4, 0.2},     {0, 0, 1, 1}},
        {"whole numbers stay",         {3, 4, 100, 20},          {3, 4, 100, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CView::toPixelRect(c.rect), c.expected);
    }
}

TEST_F(ViewCore, InitFailures)
{
    std::string error;
    CObject* plain = add(main, "plain", "test:plain");
    // The path names an object that exists but is not a view, so finding the object is not enough
    // to share its colours.
    view(main, "bad-shared", {{"shared-color", "ui.main.plain"}}, &error);
    EXPECT_EQ(error, "Unable to find shared color.");
    view(plain, "under-plain", {}, &error);
    EXPECT_EQ(error, "Unable to locate parent view.");

    // The owner must exist before the next view names it. Its slot list has four pieces between
    // the bars but yields three slots, the middle one with an empty name.
    CView* owner = view(main, "owner", {{"color-slots", "a|.||b"}, {"disabled-color", "Grey"}});
    CView* sharing = view(main, "sharing", {{"shared-color", "ui.main.owner"}});
    EXPECT_TRUE(sharing->isSharedColor());
    // Compares pointers: sharing means using the very same table, so a change made through one
    // view shows in the other.
    EXPECT_EQ(sharing->colorTable(), owner->colorTable());
    CViewColorTable* table = owner->colorTable();
    ASSERT_EQ(table->slotNames.count(), 3);
    EXPECT_EQ(utf8(table->slotNames[0]), "a");
    EXPECT_EQ(utf8(table->slotNames[1]), "");
    EXPECT_EQ(utf8(table->slotNames[2]), "b");
    // Only one disabled colour was given, yet slot 1 has it too.
    EXPECT_EQ(utf8(table->disabledColorNames[1]), "Grey");
    EXPECT_EQ(utf8(table->basePath), "Panel");
    EXPECT_EQ(table->rootColors, main->colorTable());
    EXPECT_EQ(owner->drawLayers().count(), 2);
}

// The ratio is visible width over compact width, capped at 1, and the offset is held to at most 1
// - ratio. With 200 of 800 visible the ratio is 0.25, so offset 0.9 comes back as 0.75. With 199
// of 200 the exact 0.995 is written as 1, which leaves no room to scroll.
TEST_F(ViewCore, AutomaticRatiosFollowTheVisibleFraction)
{
    struct Case { const char* name; const char* width; const char* compact; const char* offset; double ratio; double newOffset; };
    const Case cases[] = {
        {"a quarter visible",        "200", "800", "0.9", 0.25, 0.75},
        {"content smaller than one", "200", "0.5", "0.3", 1.0,  0.0},
        {"0.995 is written as 1",    "199", "200", "0.0", 1.0,  0.0},
        {"offset inside stays",      "200", "400", "0.2", 0.5,  0.2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CView* list = view(main, ("list" + std::to_string(n++)).c_str(),
                           {{"placement", "left"}, {"width", c.width}, {"is-scrollable", "true"},
                            {"is-auto-ratio-x", "true"}, {"compact-width", c.compact}, {"offset-x", c.offset}});
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(takeMessage(main->updateArea()), "");
        EXPECT_DOUBLE_EQ(list->clipRect().width, std::stod(c.width));
        EXPECT_DOUBLE_EQ(list->getAttrDouble("ratio-x"), c.ratio);
        EXPECT_DOUBLE_EQ(list->getAttrDouble("offset-x"), c.newOffset);
        // Each list docks to the left, so one left behind would take width from the next case.
        CObject::destroy(list);
    }
}

TEST_F(ViewCore, ViewAreaUpdateOnlyWhenRequestedAndChanged)
{
    CView* v = view(main, "v", {{"placement", "top"}, {"width", "full-simple"}, {"height", "20"}});
    EXPECT_EQ(takeMessage(main->updateArea()), "");
    EXPECT_FALSE(v->isViewAreaUpdateRequested());
    // The flag starts off and is switched on by this event, not by the layout pass above.
    EXPECT_EQ(takeMessage(v->runEvent("request-view-area-updates")), "");
    EXPECT_TRUE(v->isViewAreaUpdateRequested());
    EXPECT_DOUBLE_EQ(v->totalRect().width, 624.0);
    EXPECT_DOUBLE_EQ(v->totalRect().height, 20.0);
    EXPECT_EQ(v->drawLayers()[1]->requestedRect, (CPixelRect{0, 0, 624, 20}));
    EXPECT_DOUBLE_EQ(main->getFrameTime(), 0.0);
    EXPECT_EQ(main->getWindowRenderer(), renderer);
    // No open window: the services give their neutral values.
    CPointD point;
    // A failed query still writes to its output: the point becomes -1, -1.
    EXPECT_FALSE(v->getMousePosition(point, true, true));
    EXPECT_EQ(point, (CPointD{-1.0, -1.0}));
    EXPECT_EQ(v->getWindowPosition(), (CPointD{0.0, 0.0}));
    EXPECT_DOUBLE_EQ(v->getWindowPointerScale(), 1.0);
    EXPECT_FALSE(v->isMouseInWindow());
}

namespace {

// Template only: nothing is built until createChild names it. The note is not a view, so it takes
// no space and has no area lines in the dump. Any change here must be carried over to kPanelDump.
const char kPanelXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <template name="panel" class="ui:view" placement="top" width="full-simple" height="40" inner-border="4">
    <ui:view name="label" placement="left" width="100" height="full-simple" outer-border="2"/>
    <ui:view name="knob" placement="left" width="balanced" height="full-simple"/>
    <test:plain name="note" text="plain"/>
  </template>
</root>)";

// What the dump prints for the panel, checked by hand: the panel fills the root's width
// (624) and is 40 high at the top; inside its inner border of 4 (616 x 32 offered) the
// label is 100 wide with an outer border of 2 on each side (6, 6, 100 x 28), and the
// knob, balanced, gets the 512 left over shared by the two docked children (256). The
// panel's automatic compact size is the label's 100 plus its borders across, and its
// borders' 4 down (the children ask for no height of their own).
const char* const kPanelDump[] = {
    "<ui:view> // ui.main.panel",
    "    * COMPACT-SIZE: 104.0 4.0 (AUTO 1 1)",
    "    * CLIP-AREA: 0.0 0.0 624.0 40.0",
    "    * INNER-BORDER: 4.0 4.0 4.0 4.0",
    "    * OUTER-BORDER: 0.0 0.0 0.0 0.0",
    "    * PLACEMENT: 0.0 0.0 624.0 163.0 | 624.0 163.0",
    "    full-name=\"ui.main.panel\"",
    "    height=\"40\"",
    "    inner-border=\"4\"",
    "    placement=\"top\"",
    "    width=\"full-simple\"",
    "    <ui:view>    ",
    "        * COMPACT-SIZE: 0.0 0.0 (AUTO 1 1)",
    "        * CLIP-AREA: 6.0 6.0 100.0 28.0",
    "        * INNER-BORDER: 0.0 0.0 0.0 0.0",
    "        * OUTER-BORDER: 2.0 2.0 2.0 2.0",
    "        * PLACEMENT: 4.0 4.0 616.0 32.0 | 616.0 32.0",
    "        full-name=\"ui.main.panel.label\"",
    "        height=\"full-simple\"",
    "        outer-border=\"2\"",
    "        placement=\"left\"",
    "        width=\"100\"",
    "    </ui:view>    ",
    "    <ui:view>    ",
    "        * COMPACT-SIZE: 0.0 0.0 (AUTO 1 1)",
    "        * CLIP-AREA: 108.0 4.0 256.0 32.0",
    "        * INNER-BORDER: 0.0 0.0 0.0 0.0",
    "        * OUTER-BORDER: 0.0 0.0 0.0 0.0",
    "        * PLACEMENT: 108.0 4.0 512.0 32.0 | 512.0 32.0",
    "        full-name=\"ui.main.panel.knob\"",
    "        height=\"full-simple\"",
    "        placement=\"left\"",
    "        width=\"balanced\"",
    "    </ui:view>    ",
    "    <test:plain>    ",
    "        full-name=\"ui.main.panel.note\"",
    "        text=\"plain\"",
    "    </test:plain>    ",
    "</ui:view>",
};

} // namespace

TEST_F(ViewCore, MarkupTreeLaidOutAndDumped)
{
    CTestDocuments documents;
    documents.embed("Panel.xml", compileXml(kPanelXml));
    EXPECT_EQ(takeMessage(ui->loadXMLData("Panel.xml", false)), "");
    CView* panel = nullptr;
    ASSERT_EQ(takeMessage(main->createChild(panel, "panel", "panel", true, nullptr, nullptr)), "");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(takeMessage(main->updateArea()), "");

    // The recorded lines are compared as a whole, so one extra line printed during the dump fails
    // the test.
    CRecordingConsole console;
    EXPECT_EQ(takeMessage(panel->dumpXML(nullptr, 0, nullptr)), "");
    EXPECT_EQ(console.lines(), std::vector<std::string>(std::begin(kPanelDump), std::end(kPanelDump)));

    // Deeper dumps print no heading and indent by 4 x (depth + 1); extra lines come first.
    console.forget();
    CStringArray extra;
    extra.add(CString("state=1"));
    CView* knob = static_cast<CView*>(panel->findChild("knob"));
    // Depth 2 gives 4 x 3 = 12 blanks. With no closing tag, the last line is the last attribute in
    // name order, width.
    EXPECT_EQ(takeMessage(knob->dumpXML(nullptr, 2, &extra)), "");
    const std::vector<std::string> lines = console.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "            state=1");
    EXPECT_EQ(lines[1], "            * COMPACT-SIZE: 0.0 0.0 (AUTO 1 1)");
    EXPECT_EQ(lines.back(), "            width=\"balanced\"");
    CObject::destroy(panel);
}

TEST_F(ViewCore, SectorMapFollowsTheViewsAndForgetsThemWhenTheyGo)
{
    // The map is given the root's size before layout, so the lookups below have sectors to search.
    // The point 10, 10 lies inside the strip 20 high at the top.
    main->sectorMap()->resize(main, 624, 163, 1.0);
    CView* v = view(main, "v", {{"placement", "top"}, {"width", "full-simple"}, {"height", "20"}});
    EXPECT_EQ(takeMessage(main->updateArea()), "");
    EXPECT_EQ(main->sectorMap()->findViewAt(false, false, 10.0, 10.0), static_cast<CWindowLayerView*>(v));

    // Hiding a static view has every sector under the root repainted.
    main->sectorMap()->clearDirty();
    EXPECT_EQ(set(v, "is-hidden", "true"), "");
    EXPECT_FALSE(main->sectorMap()->dirtySectors().isEmpty());
    // The view is shown and laid out again so that it is back in place when destroyed; the last
    // lookup then falls through to the root.
    EXPECT_EQ(set(v, "is-hidden", "false"), "");
    EXPECT_EQ(takeMessage(main->updateArea()), "");

    // A view that goes leaves no pointer behind in the sectors.
    CObject::destroy(v);
    EXPECT_EQ(main->sectorMap()->findViewAt(false, false, 10.0, 10.0), static_cast<CWindowLayerView*>(main));
}

TEST_F(ViewCore, DumpCutsLongLinesAndShowsUnconvertibleValuesEmpty)
{
    CObject* note = add(main, "note", "test:plain");
    int marker = 0;
    // A raw pointer has no text form, so the dump keeps the attribute name and prints an empty
    // value.
    EXPECT_EQ(takeMessage(note->setAttrChecked("pointer", static_cast<void*>(&marker), true)), "");
    EXPECT_EQ(takeMessage(note->setAttribute("long", CString(std::string(2000, 'x').c_str()), true)), "");
    CRecordingConsole console;
    EXPECT_EQ(takeMessage(main->dumpXML(note, 1, nullptr)), "");
    const std::vector<std::string> lines = console.lines();
    // Contents of a depth-1 dump: 8 blanks, the attributes in name order, no area lines.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "        full-name=\"ui.main.note\"");
    // The full line would be 8 blanks, 6 characters of name and opening quote, 2000 letters and a
    // closing quote, 2015 in all. It is cut at 1023, so the closing quote is lost.
    EXPECT_EQ(lines[1].size(), 1023u);
    EXPECT_EQ(lines[1].substr(0, 14), "        long=\"");
    EXPECT_EQ(lines[2], "        pointer=\"\"");
}
