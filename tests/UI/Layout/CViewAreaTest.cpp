// The view area record: construction and the root's graph and scale nodes, the scaled
// constants and every setter with what it queues, visibility, the size formulas and
// the debug dump. Values are computed by hand from the stated constants.

#include "UI/Layout/CViewArea.h"

#include "LayoutTestSupport.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// Writes a node the layout pass would write (available size, docked count ...).
void put(CViewArea& area, int32_t slot, double value)
{
    // A slot number is local to its area while the graph stores nodes for the whole window, so the
    // slot is mapped through nodeIndex first. Writing the node directly lets a test choose an
    // input of a size formula without running a layout pass.
    area.graph().setNodeConstant(area.nodeIndex(slot), value);
}

// The console is declared before the tree, so it is constructed first and destroyed last and
// outlives the areas. Keep that order if members are added.
class ViewArea : public ::testing::Test
{
protected:
    // The fixed 600 x 400 root belongs to the fixture's tree. Tests that change scales or need
    // untouched nodes build their own CAreaTree instead.
    void SetUp() override
    {
        rootArea = &tree.root();
        rootArea->buildWidthFixed(600);
        rootArea->buildHeightFixed(400);
    }
    CValueGraph& graph() { return rootArea->graph(); }
    // Creating areas already queues their parents, so a test empties all four lists before the
    // step it examines. The lists taken here are dropped, and no layout is run for them.
    void clearLists()
    {
        graph().takeRelayoutList();
        graph().takeChangedList();
        graph().takeCompactSizeList();
        graph().takeRedrawList();
    }

    CRecordingConsole console;
    CAreaTree tree;
    CViewArea* rootArea = nullptr;
};

} // namespace

// The two scale nodes take indices 0 and 1, which moves the root's slots to 2 and up. With slotX
// at 2 and slotAvailableHeight at 26, the slots span 25 nodes, the count a plain area reports.
TEST_F(ViewArea, RootOwnsTheGraphWithTheScaleNodesFirst)
{
    EXPECT_EQ(rootArea->layoutScaleNode(), 0u);
    EXPECT_EQ(rootArea->systemScaleNode(), 1u);
    EXPECT_EQ(graph().value(0), 1.0);
    EXPECT_EQ(graph().value(1), 1.0);
    EXPECT_EQ(rootArea->nodeIndex(CViewArea::slotX), 2u);
    EXPECT_EQ(rootArea->nodeIndex(CViewArea::slotAvailableHeight), 26u);
    EXPECT_EQ(rootArea->placement(), CViewArea::placementFull);
    EXPECT_EQ(rootArea->root(), rootArea);
    EXPECT_EQ(rootArea->parent(), nullptr);
    const CViewArea::CScaleRecord& scales = rootArea->scaleRecord();
    EXPECT_EQ(scales.systemScale, 1.0);
    EXPECT_EQ(scales.invSystemScale, 1.0);
    EXPECT_EQ(scales.layoutScale, 1.0);
    EXPECT_EQ(scales.invLayoutScale, 1.0);
    // A fixed size on the root is also the window size asked for.
    EXPECT_EQ(rootArea->clipRect().width, 600.0);
    EXPECT_EQ(rootArea->clipRect().height, 400.0);
    EXPECT_EQ(rootArea->nodeValue(CViewArea::slotWidth), 600.0);
}

// A child has no graph or scale record of its own: both are compared by address with the root's,
// so a scale change reaches the whole window. Creating an area queues its parent and not the area
// itself: the scroller queues the root, then the child queues the scroller.
TEST_F(ViewArea, ChildSharesTheWindowAndQueuesItsParent)
{
    clearLists();
    CViewArea& scroller = tree.add(*rootArea, "scroller", true);
    CViewArea& child = tree.add(scroller, "child");
    EXPECT_EQ(&child.graph(), &graph());
    EXPECT_EQ(&child.scaleRecord(), &rootArea->scaleRecord());
    EXPECT_EQ(child.root(), rootArea);
    EXPECT_EQ(child.layoutScaleNode(), 0u);
    EXPECT_EQ(listed(graph().relayoutList()), (std::vector<CViewArea*>{rootArea, &scroller}));
    EXPECT_EQ(child.slotCount(), 25);
    // Six slots more than a plain area. The ratio and scroll offset slots are among those a plain
    // area does not have.
    EXPECT_EQ(scroller.slotCount(), 31);
    EXPECT_EQ(child.placement(), CViewArea::placementNone);
    // The default upper limit is an ordinary fixed maximum, so it is scaled like other fixed sizes
    // and doubles at a layout scale of 2.
    EXPECT_EQ(child.nodeValue(CViewArea::slotMaxWidth), 999999.0);
    EXPECT_EQ(child.maxWidthMode(), CViewArea::sizeFixed);
    EXPECT_EQ(scroller.nodeValue(CViewArea::slotRatioX), 1.0);
    EXPECT_EQ(scroller.nodeValue(CViewArea::slotRatioY), 1.0);
    ASSERT_EQ(scroller.children().count(), 1);

    // Leaving: the parent loses the child and is queued again.
    clearLists();
    tree.destroy(&child);
    EXPECT_EQ(scroller.children().count(), 0);
    EXPECT_EQ(listed(graph().relayoutList()), std::vector<CViewArea*>{&scroller});
    EXPECT_EQ(listed(graph().changedList()), std::vector<CViewArea*>{});
}

// The child is put on the redraw, compact size and changed lists before it is destroyed. An entry
// left on one of them would later hand the layout code a pointer to an area that is gone.
TEST_F(ViewArea, DestroyedAreaLeavesEveryListAndGivesItsNodesBack)
{
    CViewArea& child = tree.add(*rootArea, "child");
    const uint32_t firstNode = child.nodeIndex(CViewArea::slotX);
    const uint32_t lastNode = child.nodeIndex(CViewArea::slotAvailableHeight);
    graph().queueRedraw(&child);
    graph().queueCompactSizeUpdate(&child);
    child.setUnclipLevel(1); // queues it as changed
    tree.destroy(&child);
    for (const CViewAreaList* list : {graph().relayoutList(), graph().compactSizeList(), graph().redrawList(),
                                      graph().changedList()})
        for (CViewArea* listedArea : listed(list))
            EXPECT_NE(listedArea, &child);
    // Freed in slot order, so the last slot's node comes back first.
    CViewArea& next = tree.add(*rootArea, "next");
    // The new area gets the same 25 nodes in reverse, so its slots do not run upwards through the
    // graph. A node index must therefore come from nodeIndex and must not be kept after its area
    // is destroyed.
    EXPECT_EQ(next.nodeIndex(CViewArea::slotX), lastNode);
    EXPECT_EQ(next.nodeIndex(CViewArea::slotAvailableHeight), firstNode);
}

TEST_F(ViewArea, SizeFormulasAndScaledConstants)
{
    // Each case builds one area under a fresh parent; the parent's docked count and the
    // area's available size stand for what the layout pass writes (the count after the
    // build: a balanced size rebuilds its parent at once).
    struct Case
    {
        const char* name;
        bool scrollable;
        // The parent is passed too because some formulas read its nodes: balanced sizes use its
        // docked count, and compact factors use its compact size.
        std::function<void(CViewArea& parent, CViewArea& area)> build;
        int32_t slot;
        double expected;
    };
    using A = CViewArea;
    const Case cases[] = {
        {"balanced 300 / 3", false, [](A& p, A& a) {
             // 300 / 3 = 100, with no borders to take off.
             put(a, A::slotAvailableWidth, 300); a.buildWidthBalanced(); put(p, A::slotDockedCount, 3);
         }, A::slotWidth, 100},
        {"balanced count 0", false, [](A& p, A& a) {
             // A count of 0 acts as 1, so the area gets the full 300 and no division by zero
             // reaches the graph.
             put(a, A::slotAvailableWidth, 300); a.buildWidthBalanced(); put(p, A::slotDockedCount, 0);
         }, A::slotWidth, 300},
        {"balanced less outer borders", false, [](A& p, A& a) {
             // The borders come off after the division and before the rounding. Taking them off
             // first would give (301 - 30) / 2 = 135.5, a different size.
             put(a, A::slotAvailableHeight, 301);
             a.setOuterBorderTop(10); a.setOuterBorderBottom(20); a.buildHeightBalanced();
             put(p, A::slotDockedCount, 2);
         }, A::slotHeight, 121}, // round(150.5 - 30) = round(120.5)
        {"scrollable compact 100 + 5 + 5 + 12", true, [](A&, A& a) {
             a.setCompactWidth(100); a.setInnerBorderLeft(5); a.setInnerBorderRight(5);
             a.setScrollerWidth(12); a.buildWidthCompact();
         }, A::slotWidth, 122},
        {"compact height uses top and bottom", false, [](A&, A& a) {
             // 40 + 1 + 2 = 43: the compact size excludes the inner borders, which are added along
             // the same axis.
             a.setCompactHeight(40); a.setInnerBorderTop(1); a.setInnerBorderBottom(2); a.buildHeightCompact();
         }, A::slotHeight, 43},
        {"fixed 120 at 1.5", false, [](A&, A& a) {
             // Fixed sizes arrive in device pixels and are kept in design units: 180 / 1.5 = 120
             // is stored, and 120 x 1.5 = 180 comes out again.
             a.setScale(1.5, 1); a.buildWidthFixed(180);
         }, A::slotWidth, 180},
        {"fixed follows setScale(2)", false, [](A&, A& a) {
             // The stored 120 design units are scaled anew, 120 x 2 = 240, without calling
             // buildWidthFixed a second time.
             a.setScale(1.5, 1); a.buildWidthFixed(180); a.setScale(2, 1);
         }, A::slotWidth, 240},
        {"fixed negative is 0", false, [](A&, A& a) { a.buildWidthFixed(-30); }, A::slotWidth, 0},
        {"fill less outer borders", false, [](A&, A& a) {
             // 250 - 7 - 3 = 240: filling leaves room for the outer borders.
             put(a, A::slotAvailableWidth, 250); a.setOuterBorderLeft(7); a.setOuterBorderRight(3);
             a.buildWidthFill();
         }, A::slotWidth, 240},
        {"scrollable fill adds the scroller strip", true, [](A&, A& a) {
             // 250 + 15 = 265: the strip goes on top of the available size, so a scrollable area
             // that fills is larger than the space it was given.
             put(a, A::slotAvailableHeight, 250); a.setScrollerHeight(15); a.buildHeightFill();
         }, A::slotHeight, 265},
        {"percent 50", false, [](A&, A& a) {
             put(a, A::slotAvailableWidth, 301); a.buildWidthPercent(0.5);
         }, A::slotWidth, 151}, // round(150.5)
        {"percent 150 held to 100", false, [](A&, A& a) {
             // The factor is held to 1, which gives 200 where 1.5 would give 300.
             put(a, A::slotAvailableWidth, 200); a.buildWidthPercent(1.5);
         }, A::slotWidth, 200},
        {"negative percent held to 0", false, [](A&, A& a) {
             // The factor is held to 0 and gives a width of 0, which the minimum then lifts to 12.
             // The limits apply after the size formula.
             put(a, A::slotAvailableWidth, 200); a.setMinWidth(12); a.buildWidthPercent(-0.5);
         }, A::slotWidth, 12},
        {"compact 100% is rounded", false, [](A& p, A& a) {
             // The larger of the parent's compact width and the available width counts: 150.4
             // beats 101. At factor 1.0 the result is rounded, here to 150.
             p.setCompactWidth(101); put(a, A::slotAvailableWidth, 150.4); a.buildWidthCompactParam(1.0);
         }, A::slotWidth, 150},
        {"compact 50% is not rounded", false, [](A& p, A& a) {
             // Now the parent's compact width is the larger one: 101 x 0.5 = 50.5 against 80 x 0.5
             // = 40. Below factor 1 the fraction is kept.
             p.setCompactWidth(101); put(a, A::slotAvailableWidth, 80); a.buildWidthCompactParam(0.5);
         }, A::slotWidth, 50.5},
        {"compact 50% of the available size", false, [](A& p, A& a) {
             // The outer border comes off before the factor is applied: (81 - 4) x 0.5 = 38.5.
             // Taking it off afterwards would give 36.5.
             p.setCompactHeight(10); put(a, A::slotAvailableHeight, 81); a.setOuterBorderTop(4);
             a.buildHeightCompactParam(0.5);
         }, A::slotHeight, 38.5},
        {"max below min gives max", false, [](A&, A& a) {
             // The maximum is applied last, so it wins when the limits contradict each other. With
             // the minimum last the result would be 50.
             a.setMinWidth(50); a.setMaxWidth(30); a.buildWidthFixed(100);
         }, A::slotWidth, 30},
        {"max width 999999 at setScale(2, 2)", false, [](A&, A& a) { a.setScale(2, 2); },
         A::slotMaxWidth, 1999998},
        {"inner border 3 at 1.5", false, [](A&, A& a) {
             // 3 x 1.5 = 4.5 rounds to 5: an inner border is given in design units and multiplied
             // by the scale.
             a.setScale(1.5, 1); a.setInnerBorderLeft(3);
         }, A::slotInnerBorderLeft, 5},
        {"outer border 3 at 1.5", false, [](A&, A& a) {
             // An outer border of 3 reads back as 3 at the scale it was set under, unlike the
             // inner border above.
             a.setScale(1.5, 1); a.setOuterBorderLeft(3);
         }, A::slotOuterBorderLeft, 3},
        {"negative inner border", false, [](A&, A& a) { a.setInnerBorderTop(-2.5); },
         A::slotInnerBorderTop, -3},
        {"compact width -5 gives 0", false, [](A&, A& a) { a.setCompactWidth(-5); },
         A::slotCompactWidth, 0},
        {"min width percent keeps the factor", false, [](A&, A& a) {
             // 301 x 0.5 - 1 = 149.5: here the border comes off after the factor, and the limit is
             // not rounded, whereas the percent width above is.
             put(a, A::slotAvailableWidth, 301); a.setOuterBorderLeft(1); a.setMinWidthPercent(0.5);
         }, A::slotMinWidth, 149.5},
        {"max width 50%", false, [](A&, A& a) {
             // The limit is 300 x 0.5 = 150, and it cuts the fixed 400 down.
             put(a, A::slotAvailableWidth, 300); a.setMaxWidthPercent(0.5); a.buildWidthFixed(400);
         }, A::slotWidth, 150},
        {"min height balanced", false, [](A& p, A& a) {
             // 90 / 4 = 22.5 is kept as it is, whereas a balanced size is rounded.
             put(p, A::slotDockedCount, 4); put(a, A::slotAvailableHeight, 90); a.setMinHeightBalanced();
         }, A::slotMinHeight, 22.5},
        {"min compact lifts the fixed size", true, [](A&, A& a) {
             // The compact minimum counts the scroller strip: 60 + 10 = 70, which is above the
             // fixed 20.
             a.setCompactWidth(60); a.setScrollerWidth(10); a.setMinWidthCompact(); a.buildWidthFixed(20);
         }, A::slotWidth, 70},
    };
    // Each case gets its own tree because setScale changes the record shared by the whole window,
    // and a scale left over from one case would alter the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAreaTree local;
        CViewArea& parent = local.root();
        CViewArea& area = local.add(parent, "area", c.scrollable);
        c.build(parent, area);
        // Exact comparison works because the fractional results end in .5, which a double holds
        // exactly. A new case with a result such as 0.1 may need a tolerance.
        EXPECT_EQ(area.nodeValue(c.slot), c.expected);
    }
}

// The root has no parent to share space with or to take a compact size from, so balanced falls
// back to the minimum width and a compact factor is not accepted.
TEST_F(ViewArea, RootSizesSnapToTheSystemScale)
{
    struct Case
    {
        const char* name;
        std::function<void(CViewArea&)> build;
        double expected;
    };
    const Case cases[] = {
        {"compact 101 at system scale 2", [](CViewArea& r) {
             // 101 is not a whole number of system scale steps: 101 / 2 = 50.5 goes up to 51, and
             // 51 x 2 = 102.
             r.setScale(1, 2); r.setCompactWidth(101); r.buildWidthCompact();
         }, 102},
        {"fixed 101 at system scale 2", [](CViewArea& r) { r.setScale(1, 2); r.buildWidthFixed(101); }, 102},
        {"balanced root is its min width", [](CViewArea& r) { r.setMinWidth(40); r.buildWidthBalanced(); }, 40},
        {"compact factor is refused on the root", [](CViewArea& r) {
             // The refused call leaves the earlier fixed width of 70 in place.
             r.buildWidthFixed(70); r.buildWidthCompactParam(0.5);
         }, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAreaTree local;
        CViewArea& r = local.root();
        c.build(r);
        EXPECT_EQ(r.nodeValue(CViewArea::slotWidth), c.expected);
    }
    // Min balanced without a parent keeps the min value.
    CAreaTree local;
    CViewArea& r = local.root();
    r.setMinWidth(33);
    // The mode is recorded as balanced although the value stays at 33, so the mode alone does not
    // tell which formula fills the node.
    r.setMinWidthBalanced();
    EXPECT_EQ(r.nodeValue(CViewArea::slotMinWidth), 33.0);
    EXPECT_EQ(r.minWidthMode(), CViewArea::sizeBalanced);
}

// A layout scale of 0 (or one that is no number) is refused: sizes given in device
// pixels are kept divided by the scale, and an infinity in the constant pool would stay
// there for good.
TEST_F(ViewArea, AScaleThatIsNoPositiveNumberIsRefused)
{
    // NaN is listed separately because each ordering comparison with it is false: a check written
    // as "value <= 0" would let it through.
    for (const double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        CAreaTree local;
        CViewArea& r = local.root();
        CViewArea& a = local.add(r, "a");
        r.setScale(2, 1);
        r.setScale(bad, 1);
        // Either argument being bad must leave the scales usable, so the system scale is tried
        // with the same values as the layout scale.
        r.setScale(2, bad);
        EXPECT_EQ(r.nodeValue(CViewArea::slotMaxWidth), 1999998.0) << "the scale stays 2";
        r.buildWidthFixed(120);
        a.buildWidthFixed(30);
        // Going back to scale 1 exposes the stored design units: 120 / 2 = 60 for the root and 30
        // / 2 = 15 for the child.
        r.setScale(1, 1);
        a.setMinWidth(10);
        a.setInnerBorderLeft(3);
        EXPECT_EQ(r.nodeValue(CViewArea::slotWidth), 60.0);
        EXPECT_EQ(a.nodeValue(CViewArea::slotWidth), 15.0);
        EXPECT_EQ(a.nodeValue(CViewArea::slotMinWidth), 10.0);
        EXPECT_EQ(a.nodeValue(CViewArea::slotInnerBorderLeft), 3.0);
        EXPECT_EQ(a.nodeValue(CViewArea::slotMaxWidth), 999999.0);
    }
}

TEST_F(ViewArea, SizeKindsAndLimitModesAreRecorded)
{
    // The cases share one area, and each reads its mode right after its own call, so what earlier
    // cases left behind does not matter.
    CViewArea& a = tree.add(*rootArea, "a");
    struct Case
    {
        const char* name;
        std::function<void()> build;
        std::function<int32_t()> read;
        int32_t expected;
    };
    const Case cases[] = {
        {"balanced", [&] { a.buildWidthBalanced(); }, [&] { return a.widthKind(); }, CViewArea::sizeBalanced},
        {"compact", [&] { a.buildHeightCompact(); }, [&] { return a.heightKind(); }, CViewArea::sizeCompact},
        {"compact factor", [&] { a.buildWidthCompactParam(0.3); }, [&] { return a.widthKind(); },
         CViewArea::sizeCompactFactor},
        {"fill", [&] { a.buildHeightFill(); }, [&] { return a.heightKind(); }, CViewArea::sizeFill},
        {"fixed", [&] { a.buildWidthFixed(5); }, [&] { return a.widthKind(); }, CViewArea::sizeFixed},
        {"percent", [&] { a.buildHeightPercent(0.2); }, [&] { return a.heightKind(); }, CViewArea::sizePercent},
        {"min compact", [&] { a.setMinHeightCompact(); }, [&] { return a.minHeightMode(); }, CViewArea::sizeCompact},
        {"min fixed", [&] { a.setMinHeight(3); }, [&] { return a.minHeightMode(); }, CViewArea::sizeFixed},
        {"max percent", [&] { a.setMaxWidthPercent(0.2); }, [&] { return a.maxWidthMode(); }, CViewArea::sizePercent},
        {"max fixed", [&] { a.setMaxWidth(9); }, [&] { return a.maxWidthMode(); }, CViewArea::sizeFixed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.build();
        EXPECT_EQ(c.read(), c.expected);
    }
}

TEST_F(ViewArea, ScrollSettersActOnlyOnScrollableAreas)
{
    CViewArea& plain = tree.add(*rootArea, "plain");
    CViewArea& scroller = tree.add(*rootArea, "scroller", true);
    plain.setRatioX(0.5);
    plain.setScrollOffsetX(0.5);
    plain.setScrollerWidth(12);
    EXPECT_EQ(plain.slotCount(), 25); // nothing was written past the 25 nodes

    scroller.setMinRatioX(0.25);
    // The ratio is raised to the minimum in force when it is set, so 0.1 becomes 0.25. The minimum
    // has to be set first for this to work.
    scroller.setRatioX(0.1);
    EXPECT_EQ(scroller.nodeValue(CViewArea::slotRatioX), 0.25);
    scroller.setRatioY(0.5);
    EXPECT_EQ(scroller.nodeValue(CViewArea::slotRatioY), 0.5);
    // Raising the minimum does not correct a ratio already stored: 0.5 stays below the new 0.75.
    scroller.setMinRatioY(0.75); // the ratio node is not touched
    EXPECT_EQ(scroller.nodeValue(CViewArea::slotRatioY), 0.5);
    scroller.setScrollOffsetY(0.3);
    EXPECT_EQ(scroller.nodeValue(CViewArea::slotScrollOffsetY), 0.3);

    struct Case
    {
        double value;
        double expected;
    };
    // The minimum ratio is held between 0.0001 and 1, so it can never be 0: 0.00005 becomes 0.0001
    // and 5 becomes 1.
    for (const Case& c : {Case{0, 0.0001}, Case{5, 1}, Case{-1, 0.0001}, Case{0.5, 0.5}, Case{0.00005, 0.0001}}) {
        SCOPED_TRACE(c.value);
        scroller.setMinRatioX(c.value);
        EXPECT_EQ(scroller.minRatioX(), c.expected);
    }
}

// The queue follows who must act. Attributes that tell the parent where to put the area queue the
// parent, those that arrange the area's own inline children queue the area, and spread, unclip
// level and inner border mark the area as changed without a relayout request.
TEST_F(ViewArea, SettersQueueWhatTheyAffect)
{
    CViewArea& parent = tree.add(*rootArea, "parent");
    CViewArea& area = tree.add(parent, "area");
    struct Case
    {
        const char* name;
        std::function<void()> set;
        std::vector<CViewArea*> relayout;
        std::vector<CViewArea*> changed;
    };
    // The order of the cases matters: the "equal" and "hide again" entries repeat the value set
    // before them and expect that nothing is queued.
    const Case cases[] = {
        {"alignment-h", [&] { area.setAlignmentH(1); }, {&parent}, {}},
        {"equal alignment-h", [&] { area.setAlignmentH(1); }, {}, {}},
        {"alignment-v", [&] { area.setAlignmentV(-1); }, {&parent}, {}},
        {"inline alignment-h", [&] { area.setInlineAlignmentH(0); }, {&area}, {}},
        {"inline alignment-v", [&] { area.setInlineAlignmentV(1); }, {&area}, {}},
        {"inline vertical", [&] { area.setInlineVertical(true); }, {&area}, {}},
        {"new inline row", [&] { area.setNewInlineRow(true); }, {&parent}, {}},
        {"placement", [&] { area.setPlacement(CViewArea::placementTop); }, {&parent}, {}},
        {"spread", [&] { area.setSpreadLeft(3); }, {}, {&area}},
        {"unclip level", [&] { area.setUnclipLevel(2); }, {}, {&area}},
        {"inner border", [&] { area.setInnerBorderLeft(2); }, {}, {&area}},
        {"equal inner border", [&] { area.setInnerBorderLeft(2); }, {}, {}},
        {"opaque border", [&] { area.setOpaqueBorder(true, 1, 2, 3, 4); }, {}, {}},
        {"min ratio", [&] { area.setMinRatioX(0.5); }, {}, {}},
        {"hide", [&] { area.setVisible(false); }, {&parent}, {}},
        {"hide again", [&] { area.setVisible(false); }, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lists are emptied between cases but the attributes are kept, which is what lets a
        // repeated value count as no change.
        clearLists();
        c.set();
        EXPECT_EQ(listed(graph().relayoutList()), c.relayout);
        EXPECT_EQ(listed(graph().changedList()), c.changed);
    }
    EXPECT_TRUE(area.isForceNotify());
    EXPECT_EQ(area.unclipLevel(), 2);
}

TEST_F(ViewArea, PlacementCodes)
{
    CViewArea& plainParent = tree.add(*rootArea, "plain");
    CViewArea& scroller = tree.add(*rootArea, "scroller", true);
    CViewArea& a = tree.add(plainParent, "a");
    CViewArea& b = tree.add(scroller, "b");
    // Drops what was logged so far, so that the comparison below sees just the placement message.
    console.forget();

    // The parent cannot scroll, so the placement falls back to inline, yet the scroller-child flag
    // is still set. Code that reads the flag cannot conclude from it that the parent scrolls.
    a.setPlacement(CViewArea::placementScrollerV);
    EXPECT_EQ(a.placement(), CViewArea::placementInline);
    EXPECT_TRUE(a.isScrollerChild());
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{"Invalid placement 11, parent view does not support scrolling"});

    b.setPlacement(CViewArea::placementScrollerP);
    EXPECT_EQ(b.placement(), CViewArea::placementScrollerP);
    EXPECT_TRUE(b.isScrollerChild());
    // The flag passes to areas created below.
    CViewArea& below = tree.add(b, "below");
    EXPECT_TRUE(below.isScrollerChild());
    EXPECT_FALSE(tree.add(plainParent, "beside").isScrollerChild());

    // "full" clears the auto compact width, not the height.
    a.setPlacement(CViewArea::placementFull);
    // The automatic width was on until this call. The property test treats this clearing as
    // permanent, since a later placement does not bring it back.
    EXPECT_FALSE(a.isAutoCompactWidth());
    EXPECT_TRUE(a.isAutoCompactHeight());

    // The root keeps "full".
    rootArea->setPlacement(CViewArea::placementLeft);
    // The request is dropped silently: the console still holds the single line from the invalid
    // placement above.
    EXPECT_EQ(rootArea->placement(), CViewArea::placementFull);
    EXPECT_EQ(console.lines().size(), 1u);
}

// An area is effectively visible when its own flag and those of all its ancestors are set. The own
// flag survives while an ancestor is hidden, which is why showing the parent again need not
// restore anything below it.
TEST_F(ViewArea, EffectiveVisibilityFollowsTheAncestors)
{
    CViewArea& parent = tree.add(*rootArea, "parent");
    CViewArea& child = tree.add(parent, "child");
    CViewArea& grandchild = tree.add(child, "grandchild");
    clearLists();

    parent.setVisible(false);
    EXPECT_FALSE(parent.isEffectivelyVisible());
    EXPECT_TRUE(child.isVisible());
    EXPECT_FALSE(child.isEffectivelyVisible());
    EXPECT_FALSE(grandchild.isEffectivelyVisible());
    // Every area whose effective visibility changed queued its parent.
    EXPECT_EQ(listed(graph().relayoutList()), (std::vector<CViewArea*>{&child, &parent, rootArea}));

    // Hiding below a hidden parent only changes the own flag.
    clearLists();
    child.setVisible(false);
    EXPECT_FALSE(child.isVisible());
    // The child was already effectively hidden, so nothing moves and no relayout is needed. An
    // empty list is a null pointer.
    EXPECT_EQ(graph().relayoutList(), nullptr);

    // A new area under a hidden parent starts hidden.
    EXPECT_FALSE(tree.add(grandchild, "late").isEffectivelyVisible());

    parent.setVisible(true);
    EXPECT_TRUE(parent.isEffectivelyVisible());
    // The child's own flag was cleared while the parent was hidden, and it still holds the child
    // and the grandchild back.
    EXPECT_FALSE(child.isEffectivelyVisible());
    child.setVisible(true);
    EXPECT_TRUE(grandchild.isEffectivelyVisible());

    // The root stays visible.
    rootArea->setVisible(false);
    EXPECT_TRUE(rootArea->isVisible());
}

TEST_F(ViewArea, SpreadAndOpaqueBorderFollowTheLayoutScale)
{
    CViewArea& a = tree.add(*rootArea, "a");
    rootArea->setScale(2, 1);
    a.setSpreadLeft(6); // device pixels: 3 design units
    a.setSpreadBottom(1);
    EXPECT_EQ(a.getSpreadLeft(), 6.0);
    // The stored 3 design units become 3 x 3 = 9. The bottom spread was stored as 1 / 2 = 0.5 and
    // gives 1.5, so spreads are not rounded.
    rootArea->setScale(3, 1);
    EXPECT_EQ(a.getSpreadLeft(), 9.0);
    EXPECT_EQ(a.getSpreadBottom(), 1.5);
    EXPECT_EQ(a.getSpreadTop(), 0.0);

    // Unlike the spreads, these are design units, given in the order left, top, right, bottom.
    a.setOpaqueBorder(true, 1, 2, 3, 4);
    CViewAreaRect r{10, 20, 100, 50};
    // The rectangle is shrunk in place at scale 3: x = 10 + 1 x 3, y = 20 + 2 x 3, width = 100 -
    // (1 + 3) x 3 = 88 and height = 50 - (2 + 4) x 3 = 32.
    a.getOpaqueRect(r);
    EXPECT_EQ(r.x, 13.0);
    EXPECT_EQ(r.y, 26.0);
    EXPECT_EQ(r.width, 88.0);
    EXPECT_EQ(r.height, 32.0);
    EXPECT_TRUE(a.isOpaque());
}

TEST_F(ViewArea, DumpDebugPrintsFiveLines)
{
    CViewArea& a = tree.add(*rootArea, "a");
    // The compact width is rounded when it is set, so the dump shows 12.0. Setting it also turns
    // the automatic width off, hence "AUTO 0 1" with the height still automatic.
    a.setCompactWidth(12.25);
    a.setInnerBorderTop(1);
    a.setInnerBorderRight(2);
    a.setInnerBorderBottom(3);
    a.setInnerBorderLeft(4);
    a.setOuterBorderTop(5);
    a.setOuterBorderLeft(8);
    // These nodes are written directly and keep their fractions, so the rounding to one decimal
    // happens in the dump: 10.25 prints as 10.2 and 99.95 as 100.0.
    put(a, CViewArea::slotX, 10.25);
    put(a, CViewArea::slotWidth, 99.95);
    put(a, CViewArea::slotPlacementHeight, 7);
    put(a, CViewArea::slotAvailableWidth, -1.5);
    console.forget();
    a.dumpDebug(CString("  "));
    // Borders print in the order top, right, bottom, left. The different values set above would
    // reveal two sides that were swapped.
    EXPECT_EQ(console.lines(), (std::vector<std::string>{
                                   "  * COMPACT-SIZE: 12.0 0.0 (AUTO 0 1)",
                                   "  * CLIP-AREA: 10.2 0.0 100.0 0.0",
                                   "  * INNER-BORDER: 1.0 2.0 3.0 4.0",
                                   "  * OUTER-BORDER: 5.0 0.0 0.0 8.0",
                                   "  * PLACEMENT: 0.0 0.0 0.0 7.0 | -1.5 0.0",
                               }));
    // A prefix of 32-bit characters is printed narrowed.
    console.forget();
    CString wide(L"\u0394>");
    a.dumpDebug(wide);
    ASSERT_EQ(console.lines().size(), 5u);
    // Skipping one char and finding ">" next shows that the wide character took exactly one byte.
    // Its narrowed value is not checked; a UTF-8 form would take two bytes and fail here.
    EXPECT_EQ(console.lines()[0].substr(1), ">* COMPACT-SIZE: 12.0 0.0 (AUTO 0 1)");
}
