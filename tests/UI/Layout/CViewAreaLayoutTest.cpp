// The layout pass over whole area trees, through the owners' debug lines: docking,
// overlays and scrollers, inline rows, the automatic compact size, clipping and spread,
// the order in which areas are told, and what an owner's error leaves behind. Expected
// rectangles are worked out by hand from the placement rules (each case says how).

#include "UI/Layout/CViewArea.h"

#include "LayoutTestSupport.h"
#include "support/RecordingConsole.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Lines = std::vector<std::string>;

class AreaLayout : public ::testing::Test
{
protected:
    CViewArea& makeRoot(double width, double height, bool scrollable = false)
    {
        rootArea = &tree.root("root", scrollable);
        rootArea->buildWidthFixed(width);
        rootArea->buildHeightFixed(height);
        return *rootArea;
    }
    // A child with a fixed size (device pixels at scale 1).
    CViewArea& add(CViewArea& parent, const std::string& name, int32_t placement, double width, double height,
                   bool scrollable = false)
    {
        CViewArea& a = tree.add(parent, name, scrollable);
        a.setPlacement(placement);
        a.buildWidthFixed(width);
        a.buildHeightFixed(height);
        return a;
    }
    // One layout pass of the fixture's window (or another); the debug lines it printed.
    Lines pass() { return passOn(*rootArea); }
    Lines passOn(CViewArea& root)
    {
        console.forget();
        EXPECT_EQ(takeMessage(root.update()), "");
        return console.lines();
    }
    static std::string line(const std::string& name, const std::string& total, const std::string& clip = "no")
    {
        return "handleViewAreaUpdate \"" + name + "\" Total=" + total + " Clip=" + clip;
    }

    CRecordingConsole console;
    CAreaTree tree;
    CViewArea* rootArea = nullptr;
};

} // namespace

TEST_F(AreaLayout, DockedRunsShareTheFreeRectangle)
{
    // Inside the root's inner border 4 the free rectangle is (4 4; 616 x 155); six
    // docked children, so balanced widths divide by 6.
    CViewArea& root = makeRoot(624, 163);
    for (auto set : {&CViewArea::setInnerBorderLeft, &CViewArea::setInnerBorderTop, &CViewArea::setInnerBorderRight,
                     &CViewArea::setInnerBorderBottom})
        (root.*set)(4);
    CViewArea& header = tree.add(root, "header");
    header.setPlacement(CViewArea::placementTop);
    header.buildWidthFill();
    header.buildHeightFixed(30);
    CViewArea& footer = add(root, "footer", CViewArea::placementBottom, 100, 20);
    footer.setAlignmentH(1);
    CViewArea* lefts[2];
    for (int i = 0; i < 2; ++i) {
        lefts[i] = &tree.add(root, "left" + std::to_string(i + 1));
        lefts[i]->setPlacement(CViewArea::placementLeft);
        lefts[i]->buildWidthBalanced();
        lefts[i]->buildHeightFill();
    }
    CViewArea& right = add(root, "right", CViewArea::placementRight, 50, 40);
    right.setAlignmentH(-1); // a right child stays at the right edge whatever its alignment
    CViewArea& body = tree.add(root, "body");
    body.setPlacement(CViewArea::placementFull);
    body.buildWidthFill();
    body.buildHeightFill();

    EXPECT_EQ(pass(), (Lines{
        line("root", "(0.00 0.00; 624.00 x 163.00)"),
        // top: the whole free width; the free rectangle is then (4 34; 616 x 125)
        line("header", "(4.00 4.00; 616.00 x 30.00)"),
        // bottom, aligned right: x = 4 + 616 - 100, y = 34 + 125 - 20; free (4 34; 616 x 105)
        line("footer", "(520.00 139.00; 100.00 x 20.00)"),
        // a run of two balanced lefts shares 616: round(616 / 6) = 103 each
        line("left1", "(4.00 34.00; 103.00 x 105.00)"),
        line("left2", "(107.00 34.00; 103.00 x 105.00)"),
        // right: x = 210 + 410 - 50; centred: y = round(34 + (105 - 40) / 2) = round(66.5)
        line("right", "(570.00 67.00; 50.00 x 40.00)"),
        // full: what is left, (210 34; 360 x 105)
        line("body", "(210.00 34.00; 360.00 x 105.00)"),
    }));
    EXPECT_EQ(root.nodeValue(CViewArea::slotDockedCount), 6.0);
    // Nothing changed: nobody is told again.
    EXPECT_EQ(pass(), Lines{});
}

TEST_F(AreaLayout, TopEndsARunAndFullRefreshesItsShare)
{
    struct Case
    {
        const char* name;
        int32_t middlePlacement;
        Lines expected;
    };
    const Case cases[] = {
        // A "top" child between two balanced lefts ends the run: the second left shares
        // the 200 left after the first, round(200 / 3) = 67, below the top child.
        {"top between", CViewArea::placementTop, {
             line("root", "(0.00 0.00; 300.00 x 100.00)"),
             line("a", "(0.00 0.00; 100.00 x 100.00)"),
             line("mid", "(100.00 0.00; 200.00 x 20.00)"),
             line("b", "(100.00 20.00; 67.00 x 80.00)"),
         }},
        // A "full" child keeps the run going but refreshes its share to the 200 left.
        // (Aligned left but centred vertically in the full height.)
        {"full between", CViewArea::placementFull, {
             line("root", "(0.00 0.00; 300.00 x 100.00)"),
             line("a", "(0.00 0.00; 100.00 x 100.00)"),
             line("mid", "(100.00 40.00; 200.00 x 20.00)"),
             line("b", "(100.00 0.00; 67.00 x 100.00)"),
         }},
        // A left child with other size kinds starts a run of its own from what is left.
        {"left between", CViewArea::placementLeft, {
             line("root", "(0.00 0.00; 300.00 x 100.00)"),
             line("a", "(0.00 0.00; 100.00 x 100.00)"),
             line("mid", "(100.00 40.00; 200.00 x 20.00)"),
             line("b", "(300.00 0.00; 0.00 x 100.00)"),
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAreaTree local;
        CViewArea& root = local.fixedRoot(300, 100);
        auto balancedLeft = [&](const char* name) {
            CViewArea& a = local.add(root, name);
            a.setPlacement(CViewArea::placementLeft);
            a.buildWidthBalanced();
            a.buildHeightFill();
        };
        balancedLeft("a");
        CViewArea& mid = local.add(root, "mid");
        mid.setPlacement(c.middlePlacement);
        mid.setAlignmentH(-1);
        mid.buildWidthFill();
        mid.buildHeightFixed(20);
        balancedLeft("b");
        EXPECT_EQ(passOn(root), c.expected);
    }
}

TEST_F(AreaLayout, OverlaysMatchAndScrollersOfAScrolledList)
{
    // The list (10 10; 200 x 280) scrolls: scroller strips 12 and 8, ratios 0.5 and 0.25,
    // offsets 0.2 and 0.01, so its content is (188 / 0.5) x (272 / 0.25) = 376 x 1088 at
    // (10 - 0.2 * 376, 10 - 0.01 * 1088) = (-65.2, -0.88).
    CViewArea& root = makeRoot(400, 300);
    root.setInnerBorderLeft(10);
    root.setInnerBorderTop(10);
    root.setInnerBorderRight(10);
    root.setInnerBorderBottom(10);
    CViewArea& list = tree.add(root, "list", true);
    list.setPlacement(CViewArea::placementLeft);
    list.buildWidthFixed(200);
    list.buildHeightFixed(280);
    list.setInnerBorderLeft(5); // not applied to overlays
    list.setScrollerWidth(12);
    list.setScrollerHeight(8);
    list.setRatioX(0.5);
    list.setRatioY(0.25);
    list.setScrollOffsetX(0.2);
    list.setScrollOffsetY(0.01);

    CViewArea& overlay = tree.add(list, "overlay");
    overlay.setPlacement(CViewArea::placementOverlay);
    overlay.setOuterBorderLeft(3);
    overlay.setOuterBorderTop(2);
    overlay.buildWidthFill();
    overlay.buildHeightFixed(40);
    CViewArea& barH = tree.add(list, "bar-h");
    barH.setPlacement(CViewArea::placementScrollerH);
    barH.buildWidthFill();
    barH.buildHeightFixed(8);
    CViewArea& barV = tree.add(list, "bar-v");
    barV.setPlacement(CViewArea::placementScrollerV);
    barV.buildWidthFixed(12);
    barV.buildHeightFill();
    add(list, "corner", CViewArea::placementScrollerP, 12, 8);
    add(list, "window-overlay", CViewArea::placementWindowOverlay, 30, 20);
    CViewArea& match = tree.add(root, "match");
    match.setMatchedArea(&list);
    match.setPlacement(CViewArea::placementMatch);

    EXPECT_EQ(pass(), (Lines{
        line("root", "(0.00 0.00; 400.00 x 300.00)"),
        line("list", "(-65.20 -0.88; 376.00 x 1088.00)", "(10.00 10.00; 188.00 x 272.00)"),
        // at the content's origin plus its outer border (3, 2), not rounded; the width
        // fills the content, 376 - 3; clipped by the list's visible part
        line("overlay", "(-62.20 1.12; 373.00 x 40.00)", "(10.00 10.00; 188.00 x 31.12)"),
        // the strips keep to the list's own rectangle, beside each other's strip, and are
        // not clipped by the visible part
        line("bar-h", "(10.00 282.00; 188.00 x 8.00)"),
        line("bar-v", "(198.00 10.00; 12.00 x 272.00)"),
        line("corner", "(198.00 282.00; 12.00 x 8.00)"),
        // placed on the root and clipped only by the root
        line("window-overlay", "(0.00 0.00; 30.00 x 20.00)"),
        line("match", "(10.00 10.00; 200.00 x 280.00)"),
    }));

    // Scrolling moves the content and what is placed in it, not the strips.
    list.setScrollOffsetX(0);
    // The overlay is queued first (deepest first), but its parent is told before it.
    EXPECT_EQ(listed(root.graph().changedList())[0], &overlay);
    EXPECT_EQ(pass(), (Lines{
        line("list", "(10.00 -0.88; 376.00 x 1088.00)", "(10.00 10.00; 188.00 x 272.00)"),
        line("overlay", "(13.00 1.12; 373.00 x 40.00)", "(13.00 10.00; 185.00 x 31.12)"),
    }));
}

// A "match" child copies the matched area's nodes. When that area is destroyed the child
// lets go and keeps its rectangle: the freed nodes, taken by the next area made, must not
// move it. An area of another window (another graph) cannot be matched.
TEST_F(AreaLayout, AMatchChildLetsGoOfADestroyedArea)
{
    CViewArea& root = makeRoot(400, 300);
    CViewArea& target = add(root, "target", CViewArea::placementOverlay, 120, 80);
    target.setOuterBorderLeft(7);
    target.setOuterBorderTop(5);
    CViewArea& match = tree.add(root, "match");
    ASSERT_TRUE(match.setMatchedArea(&target));
    match.setPlacement(CViewArea::placementMatch);
    EXPECT_EQ(pass(), (Lines{
        line("root", "(0.00 0.00; 400.00 x 300.00)"),
        line("target", "(7.00 5.00; 120.00 x 80.00)"),
        line("match", "(7.00 5.00; 120.00 x 80.00)"),
    }));

    tree.destroy(&target);
    EXPECT_EQ(match.matchedArea(), nullptr);
    add(root, "next", CViewArea::placementOverlay, 50, 30);
    EXPECT_EQ(pass(), Lines{line("next", "(0.00 0.00; 50.00 x 30.00)")});
    EXPECT_EQ(match.nodeValue(CViewArea::slotWidth), 120.0);

    CAreaTree otherWindow;
    CViewArea& otherRoot = otherWindow.fixedRoot(100, 100);
    EXPECT_FALSE(match.setMatchedArea(&otherRoot));
    EXPECT_EQ(match.matchedArea(), nullptr);
}

TEST_F(AreaLayout, InlineRowsFlowAndAlign)
{
    // Row 1: a, b, c, 115 long and 30 thick, centred in 200: it starts at 42.5 (not
    // rounded) and a's x is round(42.5) = 43. The hidden h asks for a new row, which d
    // starts: 40 long, centred at 80, below row 1.
    CViewArea& root = makeRoot(200, 100);
    root.setInlineAlignmentH(0);
    root.setInlineAlignmentV(-1);
    add(root, "a", CViewArea::placementInline, 50, 20).setAlignmentV(-1);
    add(root, "b", CViewArea::placementInline, 45, 30);
    add(root, "c", CViewArea::placementInline, 20, 10).setAlignmentV(1);
    CViewArea& hidden = add(root, "h", CViewArea::placementInline, 10, 10);
    hidden.setNewInlineRow(true);
    hidden.setVisible(false);
    add(root, "d", CViewArea::placementInline, 40, 10);
    EXPECT_EQ(pass(), (Lines{
        line("root", "(0.00 0.00; 200.00 x 100.00)"),
        line("a", "(43.00 0.00; 50.00 x 20.00)"),    // top of the row
        line("b", "(93.00 0.00; 45.00 x 30.00)"),    // centred: no room
        line("c", "(138.00 20.00; 20.00 x 10.00)"),  // bottom: 30 - 10
        line("h", "(0.00 0.00; 0.00 x 0.00)"),
        line("d", "(80.00 30.00; 40.00 x 10.00)"),
    }));
    ASSERT_EQ(root.inlineRows().count(), 2);
    EXPECT_EQ(root.graph().value(root.inlineRows()[0].rowLength), 115.0);
    EXPECT_EQ(root.graph().value(root.inlineRows()[0].rowThickness), 30.0);
    EXPECT_EQ(root.nodeValue(CViewArea::slotDockedCount), 4.0);

    // A size change moves the row's following children through the graph alone.
    root.graph().takeRelayoutList();
    tree.areas()[1]->buildWidthFixed(52); // a
    EXPECT_EQ(root.graph().relayoutList(), nullptr);
    EXPECT_EQ(pass(), (Lines{
        line("c", "(139.00 20.00; 20.00 x 10.00)"),
        line("b", "(94.00 0.00; 45.00 x 30.00)"),
        line("a", "(42.00 0.00; 52.00 x 20.00)"),
    }));
}

TEST_F(AreaLayout, InlineBlockAlignsAcrossTheFlow)
{
    struct Case
    {
        const char* name;
        bool vertical;
        int32_t crossAlignment;
        Lines expected;
    };
    const Case cases[] = {
        // Rows of thickness 20 and 10 in 101: "bottom" pushes them down by 101 - 30 = 71.
        {"bottom", false, 1, {
             line("root", "(0.00 0.00; 200.00 x 101.00)"),
             line("a", "(0.00 71.00; 50.00 x 20.00)"),
             line("b", "(0.00 91.00; 30.00 x 10.00)"),
         }},
        // "center" by round(71 / 2) = 36.
        {"center", false, 0, {
             line("root", "(0.00 0.00; 200.00 x 101.00)"),
             line("a", "(0.00 36.00; 50.00 x 20.00)"),
             line("b", "(0.00 56.00; 30.00 x 10.00)"),
         }},
        {"top", false, -1, {
             line("root", "(0.00 0.00; 200.00 x 101.00)"),
             line("a", "(0.00 0.00; 50.00 x 20.00)"),
             line("b", "(0.00 20.00; 30.00 x 10.00)"),
         }},
        // A vertical flow: rows are columns 50 and 30 wide, pushed right by 200 - 80.
        {"vertical, right", true, 1, {
             line("root", "(0.00 0.00; 200.00 x 101.00)"),
             line("a", "(120.00 0.00; 50.00 x 20.00)"),
             line("b", "(170.00 0.00; 30.00 x 10.00)"),
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAreaTree local;
        CViewArea& root = local.fixedRoot(200, 101);
        root.setInlineVertical(c.vertical);
        root.setInlineAlignmentH(c.vertical ? c.crossAlignment : -1);
        root.setInlineAlignmentV(c.vertical ? -1 : c.crossAlignment);
        for (const char* name : {"a", "b"}) {
            CViewArea& a = local.add(root, name);
            a.setPlacement(CViewArea::placementInline);
            a.setAlignmentH(-1);
            a.setAlignmentV(-1);
            a.buildWidthFixed(name[0] == 'a' ? 50 : 30);
            a.buildHeightFixed(name[0] == 'a' ? 20 : 10);
            a.setNewInlineRow(true);
        }
        EXPECT_EQ(passOn(root), c.expected);
    }
}

TEST_F(AreaLayout, AutomaticCompactSizeFollowsChildOrder)
{
    // A "top" child 150 wide and a "left" child 100 wide with outer borders 2 and 3,
    // both fixed, no rows: max(105, 150) = 150; in the other order the top child is the
    // last docked one and is summed too: max(105 + 150, 150) = 255.
    struct Case
    {
        const char* name;
        bool topFirst;
        double compactWidth;
        double compactHeight;
    };
    const Case cases[] = {
        // heights: top 10 summed, left 20 stacked: max(10, 20) = 20, or 10 + 20 when left is last
        {"top, then left", true, 150, 30},
        {"left, then top", false, 255, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAreaTree local;
        CViewArea& root = local.fixedRoot(400, 400);
        CViewArea& parent = local.add(root, "parent");
        parent.setPlacement(CViewArea::placementLeft);
        parent.buildWidthCompact();
        parent.buildHeightCompact();
        auto makeTop = [&] {
            CViewArea& t = local.add(parent, "top");
            t.setPlacement(CViewArea::placementTop);
            t.buildWidthFixed(150);
            t.buildHeightFixed(10);
        };
        auto makeLeft = [&] {
            CViewArea& l = local.add(parent, "left");
            l.setPlacement(CViewArea::placementLeft);
            l.buildWidthFixed(100);
            l.buildHeightFixed(20);
            l.setOuterBorderLeft(2);
            l.setOuterBorderRight(3);
        };
        if (c.topFirst) {
            makeTop();
            makeLeft();
        } else {
            makeLeft();
            makeTop();
        }
        EXPECT_EQ(takeMessage(root.update()), "");
        EXPECT_EQ(parent.nodeValue(CViewArea::slotCompactWidth), c.compactWidth);
        EXPECT_EQ(parent.nodeValue(CViewArea::slotCompactHeight), c.compactHeight);
        EXPECT_EQ(parent.nodeValue(CViewArea::slotWidth), c.compactWidth);
    }

    // Without children: 0. With only balanced or percent children in a row: 0 as well,
    // while fill children count by their compact size and inner borders.
    CViewArea& root = makeRoot(400, 400);
    CViewArea& empty = tree.add(root, "empty");
    empty.setPlacement(CViewArea::placementLeft);
    empty.setCompactHeight(5);
    CViewArea& rowParent = tree.add(root, "row");
    rowParent.setPlacement(CViewArea::placementLeft);
    CViewArea& balanced = tree.add(rowParent, "balanced");
    balanced.setPlacement(CViewArea::placementInline);
    balanced.buildWidthBalanced();
    balanced.buildHeightFixed(10);
    CViewArea& fillParent = tree.add(root, "fill-parent");
    fillParent.setPlacement(CViewArea::placementTop);
    CViewArea& fill = tree.add(fillParent, "fill");
    fill.setPlacement(CViewArea::placementLeft);
    fill.buildWidthFill();
    fill.setCompactWidth(30);
    fill.setInnerBorderLeft(1);
    fill.setInnerBorderRight(2);
    fill.setOuterBorderLeft(4);
    EXPECT_EQ(takeMessage(root.update()), "");
    EXPECT_EQ(empty.nodeValue(CViewArea::slotCompactWidth), 0.0);
    EXPECT_EQ(rowParent.nodeValue(CViewArea::slotCompactWidth), 0.0);
    EXPECT_EQ(rowParent.nodeValue(CViewArea::slotCompactHeight), 10.0);
    EXPECT_EQ(fillParent.nodeValue(CViewArea::slotCompactWidth), 37.0);
}

TEST_F(AreaLayout, ClippingByUnclipLevelSpreadAndVisibility)
{
    // root (300 x 200) > scroll (scrolls, 200 x 180) > frame (120 x 120) > box (100 x 100),
    // all at the top left. The leaves are overlays of the box at (80, 80), 60 x 150.
    CViewArea& root = makeRoot(300, 200);
    CViewArea& scroll = add(root, "scroll", CViewArea::placementLeft, 200, 180, true);
    scroll.setAlignmentV(-1);
    CViewArea& frame = add(scroll, "frame", CViewArea::placementLeft, 120, 120);
    frame.setAlignmentV(-1);
    CViewArea& box = add(frame, "box", CViewArea::placementLeft, 100, 100);
    box.setAlignmentV(-1);
    struct Leaf
    {
        const char* name;
        int32_t unclipLevel;
    };
    for (const Leaf& leaf : {Leaf{"u0", 0}, Leaf{"u1", 1}, Leaf{"u2", 2}, Leaf{"u-1", -1}, Leaf{"u-2", -2}}) {
        CViewArea& a = add(box, leaf.name, CViewArea::placementOverlay, 60, 150);
        a.setOuterBorderLeft(80);
        a.setOuterBorderTop(80);
        if (leaf.unclipLevel != 0)
            a.setUnclipLevel(leaf.unclipLevel);
    }
    CViewArea& windowOverlay = add(box, "window", CViewArea::placementWindowOverlay, 60, 250);
    windowOverlay.setOuterBorderLeft(250);
    windowOverlay.setOuterBorderTop(10);
    CViewArea& spread = add(box, "spread", CViewArea::placementOverlay, 10, 10);
    spread.setOuterBorderLeft(10);
    spread.setOuterBorderTop(10);
    for (auto set : {&CViewArea::setSpreadLeft, &CViewArea::setSpreadTop, &CViewArea::setSpreadRight,
                     &CViewArea::setSpreadBottom})
        (spread.*set)(2);
    spread.setSpreadRight(1.5); // rounded half away from zero: 2
    CViewArea& thin = add(box, "thin", CViewArea::placementOverlay, 0, 10);
    thin.setOuterBorderLeft(95);
    thin.setSpreadLeft(2);
    CViewArea& hidden = add(box, "hidden", CViewArea::placementOverlay, 10, 10);
    hidden.setVisible(false);

    EXPECT_EQ(pass(), (Lines{
        line("root", "(0.00 0.00; 300.00 x 200.00)"),
        line("scroll", "(0.00 0.00; 200.00 x 180.00)"),
        line("frame", "(0.00 0.00; 120.00 x 120.00)"),
        line("box", "(0.00 0.00; 100.00 x 100.00)"),
        // 0: clipped by every ancestor, the box first
        line("u0", "(80.00 80.00; 60.00 x 150.00)", "(80.00 80.00; 20.00 x 20.00)"),
        // 1: the box left out, the frame clips
        line("u1", "(80.00 80.00; 60.00 x 150.00)", "(80.00 80.00; 40.00 x 40.00)"),
        // 2: box and frame left out, the scroll area clips
        line("u2", "(80.00 80.00; 60.00 x 150.00)", "(80.00 80.00; 60.00 x 100.00)"),
        // -1: only scrolling ancestors clip
        line("u-1", "(80.00 80.00; 60.00 x 150.00)", "(80.00 80.00; 60.00 x 100.00)"),
        // -2: only the window
        line("u-2", "(80.00 80.00; 60.00 x 150.00)", "(80.00 80.00; 60.00 x 120.00)"),
        // placed on the root and clipped by the root alone
        line("window", "(250.00 10.00; 60.00 x 250.00)", "(250.00 10.00; 50.00 x 190.00)"),
        // spread 2 on every side (1.5 rounds to 2), on both rectangles
        line("spread", "(8.00 8.00; 14.00 x 14.00)"),
        // narrower than 1e-5: no spread, not intersected
        line("thin", "(95.00 0.00; 0.00 x 10.00)"),
        line("hidden", "(0.00 0.00; 0.00 x 0.00)"),
    }));
    // A hidden area is not queued for redraw; the others are.
    const std::vector<CViewArea*> redrawn = listed(root.graph().redrawList());
    EXPECT_EQ(std::count(redrawn.begin(), redrawn.end(), &hidden), 0);
    EXPECT_EQ(std::count(redrawn.begin(), redrawn.end(), &spread), 1);
    EXPECT_EQ(redrawn.size(), 12u);

    // A hidden area on the changed list is told zeros again, every time.
    root.graph().queueAreaChanged(&hidden);
    EXPECT_EQ(pass(), Lines{line("hidden", "(0.00 0.00; 0.00 x 0.00)")});
    // An unchanged area is told only when its force flag is set.
    root.graph().queueAreaChanged(&thin);
    EXPECT_EQ(pass(), Lines{});
    thin.setUnclipLevel(0);
    EXPECT_EQ(pass(), Lines{line("thin", "(95.00 0.00; 0.00 x 10.00)")});
    EXPECT_FALSE(thin.isForceNotify());
}

TEST_F(AreaLayout, ParentIsToldBeforeItsChild)
{
    CViewArea& root = makeRoot(300, 200);
    CViewArea& parent = add(root, "parent", CViewArea::placementLeft, 100, 100);
    parent.setAlignmentV(-1);
    CViewArea& child = add(parent, "child", CViewArea::placementOverlay, 50, 50);
    pass();
    // The child is queued first, then its parent moves (and the child with it).
    child.setOuterBorderTop(5);
    parent.setOuterBorderLeft(20);
    const std::vector<CViewArea*> changed = listed(root.graph().changedList());
    EXPECT_LT(std::find(changed.begin(), changed.end(), &child), std::find(changed.begin(), changed.end(), &parent));
    EXPECT_EQ(pass(), (Lines{
        line("parent", "(20.00 0.00; 100.00 x 100.00)"),
        line("child", "(20.00 5.00; 50.00 x 50.00)"),
    }));
}

TEST_F(AreaLayout, RelayoutsRunLastQueuedFirst)
{
    CViewArea& root = makeRoot(300, 200);
    CViewArea& a = add(root, "a", CViewArea::placementTop, 100, 50);
    CViewArea& b = add(root, "b", CViewArea::placementTop, 100, 50);
    CViewArea& a1 = add(a, "a1", CViewArea::placementInline, 10, 10);
    CViewArea& b1 = add(b, "b1", CViewArea::placementInline, 10, 10);
    pass();
    // Each rebuild queues its children as changed; forced, they are told in that order.
    a1.setForceNotify();
    b1.setForceNotify();
    a.setInlineAlignmentH(0);
    b.setInlineAlignmentH(0);
    EXPECT_EQ(listed(root.graph().relayoutList()), (std::vector<CViewArea*>{&a, &b}));
    const Lines lines = pass();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 25), "handleViewAreaUpdate \"b1\"");
    EXPECT_EQ(lines[1].substr(0, 25), "handleViewAreaUpdate \"a1\"");
}

TEST_F(AreaLayout, OwnerErrorStopsThePassAndLeavesNoHalfDoneBatch)
{
    CViewArea& root = makeRoot(300, 200);
    CViewArea& first = add(root, "first", CViewArea::placementTop, 100, 50);
    CViewArea& second = add(root, "second", CViewArea::placementTop, 100, 50);
    first.setAlignmentH(-1);
    second.setAlignmentH(-1);
    pass();
    const int secondUpdates = CAreaTree::owner(second).updates;

    // An error in the first pass: the owner's frame, then notifyChanged, processUpdates
    // and update, one frame each.
    first.setOuterBorderLeft(1);
    second.setOuterBorderLeft(1);
    CAreaTree::owner(first).failUpdates = 1;
    console.forget();
    std::vector<std::string> printed = printedLines(root.update());
    ASSERT_EQ(printed.size(), 5u);
    EXPECT_EQ(printed[0], "Owner failed");
    for (size_t i = 2; i < printed.size(); ++i)
        EXPECT_TRUE(isFrameOf(printed[i], "Sources/UI/Layout/CViewArea.cpp")) << printed[i];
    // The second area was not told; it waits on the graph's list for the next pass.
    EXPECT_EQ(CAreaTree::owner(second).updates, secondUpdates);
    EXPECT_EQ(listed(root.graph().changedList()), std::vector<CViewArea*>{&second});
    console.forget();
    EXPECT_EQ(takeMessage(root.update()), "");
    EXPECT_EQ(console.lines(), Lines{line("second", "(1.00 50.00; 100.00 x 50.00)")});

    // An error one level down (in the run after the compact sizes) has one frame more.
    CAreaTree::owner(second).onCompactSize = [&]() -> CErrorList* {
        second.setOuterBorderLeft(2);
        return nullptr;
    };
    CAreaTree::owner(second).failUpdates = 1;
    root.graph().queueCompactSizeUpdate(&second);
    printed = printedLines(root.update());
    ASSERT_EQ(printed.size(), 6u);
    for (size_t i = 2; i < printed.size(); ++i)
        EXPECT_TRUE(isFrameOf(printed[i], "Sources/UI/Layout/CViewArea.cpp")) << printed[i];
    EXPECT_EQ(CAreaTree::owner(second).compactRequests, 1);

    // An area destroyed after a failed pass leaves no dangling batch behind.
    first.setOuterBorderLeft(3);
    second.setOuterBorderLeft(3);
    CAreaTree::owner(first).failUpdates = 1;
    CErrorList::release(root.update());
    tree.destroy(&second);
    EXPECT_EQ(takeMessage(root.update()), "");
}

TEST_F(AreaLayout, FormatRectWritesTwoDecimals)
{
    struct Case
    {
        const char* name;
        CViewAreaRect rect;
        const char* text;
    };
    const Case cases[] = {
        {"half and hundredths", {12.5, 0.05, -3, 40}, "(12.50 0.05; -3.00 x 40.00)"},
        {"rounded half away", {0.005, -0.005, 1.234, -1.235}, "(0.01 -0.01; 1.23 x -1.24)"},
        {"below a half hundredth", {-0.004, 0, 1e6, 123456.789}, "(0.00 0.00; 1000000.00 x 123456.79)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(CViewAreaUpdateHandler::formatRect(c.rect)), c.text);
    }
    // The line says "no" for a clip equal to the total, and nothing without the debug flag.
    CFakeAreaOwner owner("view");
    console.forget();
    CErrorList::release(owner.handleViewAreaUpdate({1, 2, 3, 4}, {1, 2, 3, 4}));
    owner.debug = false;
    CErrorList::release(owner.handleViewAreaUpdate({1, 2, 3, 4}, {1, 2, 3, 5}));
    EXPECT_EQ(console.lines(), Lines{line("view", "(1.00 2.00; 3.00 x 4.00)")});
}

TEST_F(AreaLayout, AncestorClipChangeReachesAreasWhoseNodesDidNotMove)
{
    // g skips its parent q (unclip level 1) and is clipped by p. When p narrows, none
    // of g's nodes change (q keeps its size and place), yet its clip does.
    CViewArea& root = makeRoot(300, 200);
    CViewArea& p = add(root, "p", CViewArea::placementLeft, 200, 100);
    p.setAlignmentV(-1);
    CViewArea& q = add(p, "q", CViewArea::placementLeft, 100, 100);
    CViewArea& g = add(q, "g", CViewArea::placementOverlay, 150, 50);
    g.setUnclipLevel(1);
    EXPECT_EQ(pass(), (Lines{
        line("root", "(0.00 0.00; 300.00 x 200.00)"),
        line("p", "(0.00 0.00; 200.00 x 100.00)"),
        line("q", "(0.00 0.00; 100.00 x 100.00)"),
        line("g", "(0.00 0.00; 150.00 x 50.00)"),
    }));
    p.buildWidthFixed(120);
    EXPECT_EQ(pass(), (Lines{
        line("p", "(0.00 0.00; 120.00 x 100.00)"),
        line("g", "(0.00 0.00; 150.00 x 50.00)", "(0.00 0.00; 120.00 x 50.00)"),
    }));
}

TEST_F(AreaLayout, RootsRequestedSizeIsToldAgainAfterThePass)
{
    // The root's fixed size is first the window size asked for, kept in its clip; the
    // next pass tells the root its rectangles again, so its owner and its clip agree.
    CViewArea& root = makeRoot(300, 200);
    root.setSpreadLeft(2);
    EXPECT_EQ(pass(), Lines{line("root", "(-2.00 0.00; 302.00 x 200.00)")});
    root.buildWidthFixed(300); // the same formula; only the request is written
    EXPECT_EQ(root.clipRect().width, 300.0);
    EXPECT_EQ(pass(), Lines{line("root", "(-2.00 0.00; 302.00 x 200.00)")});
    EXPECT_EQ(root.clipRect().width, 302.0);
    EXPECT_EQ(pass(), Lines{});
}
