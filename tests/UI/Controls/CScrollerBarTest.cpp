// CScrollerBar: offset and ratio against the scrolled view (centred zoom, the pinned end,
// clamps, the 40-pixel thumb), the parent's "shown" state, the UI params, snapshots,
// paging and stepping on the virtual clock, drags of the thumb and its handles, the
// wheel, and a PNG golden of a horizontal and a vertical bar in Controls/golden.
//
// Bars are 200 pixels long at scale 1, so the smallest thumb is 40 / 200 = 0.2.
//
// To write the golden again (then look at it before committing):
//   ZEK_WRITE_GOLDENS=1 build/default/tests/zek_ui_tests --gtest_filter='ScrollerBar.*Golden*'

#include "ScrollerBarTestSupport.h"

#include "UI/Views/CViewStateData.h"
#include "support/image/GoldenImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using ScrollerBar = ScrollerBarTest;

const GoldenFolders kScrollerBarFolders{ZEK_TEST_GOLDEN_DIR, ZEK_TEST_OUTPUT_DIR};
constexpr double kTolerance = 1e-12;

// A draw layer's rectangle relative to the bar's own top left.
CPixelRect layerInBar(CScrollerBar* bar, int32_t frame)
{
    const CPixelRect r = bar->drawLayers()[bar->frameLayer(frame)]->requestedRect;
    const CPixelRect origin = CView::toPixelRect(bar->totalRect());
    return CPixelRect{r.x - origin.x, r.y - origin.y, r.width, r.height};
}

CUIParam* simpleParam(CScrollerBar* bar, const char* name, const char* value)
{
    CVariantMap early;
    early.get("is-simple-attr")->value.setFromCString("true");
    early.get("simple-min-value")->value.setFromCString("0");
    early.get("simple-max-value")->value.setFromCString("1");
    early.get("shared-attribute-value")->value.setFromCString(value);
    CUIParam* made = nullptr;
    EXPECT_EQ(takeMessage(bar->createChild(made, "ui:ui-param", name, false, nullptr, &early)), "");
    return made;
}

} // namespace

TEST_F(ScrollerBar, FollowsTheScrolledViewThroughUpdateScroller)
{
    CScrollerBar* bar = makeBar("h", false, 0.25, 0.5);
    ASSERT_NE(bar, nullptr);
    EXPECT_NEAR(bar->ratio(), 0.25, kTolerance);
    EXPECT_NEAR(bar->offset(), 0.5, kTolerance);
    EXPECT_NEAR(bar->thumbStart(), 0.5, kTolerance);
    EXPECT_NEAR(bar->thumbSize(), 0.25, kTolerance);
    // The list scrolls elsewhere: the bar follows once the list says its layout changed.
    ASSERT_EQ(set(list, "offset-x", "0.125"), "");
    EXPECT_NEAR(bar->offset(), 0.5, kTolerance);
    ASSERT_EQ(takeMessage(list->updateScroller()), "");
    loop.pumpUntilIdle();
    EXPECT_NEAR(bar->offset(), 0.125, kTolerance);
    // Nothing was written back.
    EXPECT_NEAR(listValue("ratio-x"), 0.25, kTolerance);

    // A vertical bar reads the y axis.
    CScrollerBar* vertical = makeBar("v", true, 0.5, 0.25);
    ASSERT_NE(vertical, nullptr);
    EXPECT_NEAR(vertical->ratio(), 0.5, kTolerance);
    EXPECT_NEAR(vertical->offset(), 0.25, kTolerance);
}

TEST_F(ScrollerBar, RatioChangesKeepTheCentreOrPinTheEnd)
{
    struct Case
    {
        const char* name;
        double ratio, offset;
        const char* minRatio;
        double request;
        double expectRatio, expectOffset, expectThumbStart, expectThumbSize;
    };
    const Case cases[] = {
        {"zoom in around the centre",              1.0, 0.0,  "",    0.5,  0.5, 0.25, 0.25, 0.5},
        {"zoom out near the end pins the end",     0.3, 0.55, "",    0.5,  0.5, 0.5,  0.5,  0.5},
        {"zoom out elsewhere keeps the centre",    0.3, 0.2,  "",    0.5,  0.5, 0.1,  0.1,  0.5},
        {"above 1 is clamped",                     0.5, 0.25, "",    1.5,  1.0, 0.0,  0.0,  1.0},
        {"below the min ratio is clamped; 40 px",  1.0, 0.0,  "0.1", 0.05, 0.1, 0.45, 0.4,  0.2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScrollerBar* bar = makeBar(("bar" + std::to_string(n++)).c_str(), false, c.ratio, c.offset);
        ASSERT_NE(bar, nullptr);
        if (*c.minRatio) {
            ASSERT_EQ(set(list, "min-ratio-x", c.minRatio), "");
        }
        ASSERT_NEAR(bar->ratio(), c.ratio, kTolerance);
        ASSERT_NEAR(bar->offset(), c.offset, kTolerance);
        EXPECT_EQ(takeMessage(bar->setRatio(c.request, CScrollerBar::kAnchorCentre, true)), "");
        EXPECT_NEAR(bar->ratio(), c.expectRatio, kTolerance);
        EXPECT_NEAR(bar->offset(), c.expectOffset, kTolerance);
        EXPECT_NEAR(bar->thumbStart(), c.expectThumbStart, kTolerance);
        EXPECT_NEAR(bar->thumbSize(), c.expectThumbSize, kTolerance);
        // Written through to the scrolled view.
        EXPECT_NEAR(listValue("ratio-x"), c.expectRatio, kTolerance);
        EXPECT_NEAR(listValue("offset-x"), c.expectOffset, kTolerance);
    }
}

// Ratio 0.01 on 200 pixels: the thumb is 40 pixels and holds the real range; moving the
// offset moves it half as far until the range reaches one of its ends.
TEST_F(ScrollerBar, MinimumThumbHoldsTheRealRangeAndMovesAtHalfSpeed)
{
    CScrollerBar* bar = makeBar("h", false, 0.01, 0.0, {{"is-show-real-range", "true"}});
    ASSERT_NE(bar, nullptr);
    EXPECT_NEAR(bar->thumbStart(), 0.0, kTolerance);
    EXPECT_NEAR(bar->thumbSize(), 0.2, kTolerance);
    // Caps of 3 pixels at both ends of the 40-pixel thumb, the body between them.
    EXPECT_EQ(layerInBar(bar, CScrollerBar::frameStartCap), (CPixelRect{0, 0, 3, 10}));
    EXPECT_EQ(layerInBar(bar, CScrollerBar::frameEndCap), (CPixelRect{37, 0, 3, 10}));
    EXPECT_EQ(layerInBar(bar, CScrollerBar::frameBody), (CPixelRect{3, 0, 34, 10}));
    // A plain bar: the body zone is the whole thumb, the handles have none.
    EXPECT_DOUBLE_EQ(bar->zone(CScrollerBar::zoneBody).x, 0.0);
    EXPECT_DOUBLE_EQ(bar->zone(CScrollerBar::zoneBody).w, 40.0);
    EXPECT_DOUBLE_EQ(bar->zone(CScrollerBar::zoneEndHandle).w, 0.0);
    EXPECT_DOUBLE_EQ(bar->zone(CScrollerBar::zoneStartHandle).w, 0.0);
    EXPECT_EQ(layerInBar(bar, CScrollerBar::frameEndHandle).width, 0);

    struct Case
    {
        const char* name;
        double offset;
        double thumbStart;
    };
    const Case cases[] = {
        {"0.1 on: half as far",                          0.1,  0.05},
        {"0.5: the range's end pushes the thumb",        0.5,  0.31},
        {"0.99 asks past the end: clamped to 1 - ratio", 0.99, 0.8},
        {"back to 0.5: the range's start pulls",         0.5,  0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(takeMessage(bar->setOffset(c.offset, true, true)), "");
        EXPECT_NEAR(bar->offset(), c.offset, kTolerance);
        EXPECT_NEAR(bar->thumbStart(), c.thumbStart, kTolerance);
        EXPECT_LE(bar->thumbStart(), bar->offset() + kTolerance);
        EXPECT_GE(bar->thumbStart() + bar->thumbSize(), bar->offset() + bar->ratio() - kTolerance);
    }
    // The real range as a thin bar through the middle: 0.5 x 200 = 100, 0.01 x 200 = 2.
    const CPixelRect range = bar->drawLayers()[bar->realRangeLayer()]->requestedRect;
    const CPixelRect origin = CView::toPixelRect(bar->totalRect());
    EXPECT_EQ((CPixelRect{range.x - origin.x, range.y - origin.y, range.width, range.height}),
              (CPixelRect{100, 4, 2, 2}));
}

TEST_F(ScrollerBar, PlainBarShowsItsParentOnlyWhileTheContentOverflows)
{
    CScrollerBar* bar = makeBar("h", false, 1.0, 0.0);
    ASSERT_NE(bar, nullptr);
    // The content fits from the start: nothing changed, nothing shown.
    EXPECT_EQ(bar->parentShown(), -1);
    // Just below 1 while the editor opens: shown at once.
    ASSERT_EQ(set(list, "ratio-x", "0.999"), "");
    ASSERT_EQ(takeMessage(list->updateScroller()), "");
    EXPECT_EQ(bar->parentShown(), 1);
    EXPECT_TRUE(bar->parentShownImmediately());
    // A second later the content fits again: hidden, animated.
    main->windowSharedData()->frameTime += 1.5;
    ASSERT_EQ(set(list, "ratio-x", "1"), "");
    ASSERT_EQ(takeMessage(list->updateScroller()), "");
    EXPECT_EQ(bar->parentShown(), 0);
    EXPECT_FALSE(bar->parentShownImmediately());
    EXPECT_NEAR(bar->offset(), 0.0, kTolerance);

    // A zoom bar shows its parent at once and for good.
    CScrollerBar* zoom = makeBar("z", false, 1.0, 0.0, {{"is-resizeable", "true"}});
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->parentShown(), 1);
    EXPECT_TRUE(zoom->parentShownImmediately());
    EXPECT_EQ(takeMessage(zoom->setRatio(1.0, CScrollerBar::kAnchorCentre, true)), "");
    EXPECT_EQ(zoom->parentShown(), 1);
}

// The parent's "shown" state as a view state would make it: while the editor opens the
// state is taken at once, past its 0.5 s transition; later it comes with the transition.
TEST_F(ScrollerBar, WhileTheEditorOpensTheParentIsShownWithoutItsTransition)
{
    CScrollerBar* bar = makeBar("h", false, 1.0, 0.0);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(set(scroller, "opacity", "0.2"), "");
    ASSERT_EQ(set(scroller, "duration", "0.5"), ""); // going back to its own values
    CVariantMap early;
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"state-name", "shown"}, {"state-attrs", "opacity"}, {"opacity", "1.0"}, {"duration", "0.5"}})
        early.get(key)->value.setFromCString(value);
    CObject* state = nullptr;
    ASSERT_EQ(takeMessage(scroller->createChild(state, "ui:view-state", "shown-state", false, nullptr, &early)), "");

    ASSERT_EQ(set(list, "ratio-x", "0.5"), "");
    ASSERT_EQ(takeMessage(list->updateScroller()), "");
    ASSERT_TRUE(bar->parentShownImmediately());
    EXPECT_TRUE(scroller->isStateActive(CString("shown")));
    EXPECT_NEAR(scroller->getAttrDouble("opacity"), 1.0, 1e-9) << "at once";
    EXPECT_FALSE(scroller->stateData()->isAttrMorphRunning);

    main->windowSharedData()->frameTime += 1.5;
    ASSERT_EQ(set(list, "ratio-x", "1"), "");
    ASSERT_EQ(takeMessage(list->updateScroller()), "");
    EXPECT_FALSE(scroller->isStateActive(CString("shown")));
    EXPECT_TRUE(scroller->stateData()->isAttrMorphRunning) << "a second later: with the transition";
    EXPECT_NEAR(scroller->getAttrDouble("opacity"), 1.0, 1e-9);
}

// A press on the track after the thumb pages 0.9 of the visible range at once; held, it
// repeats after 0.2 s at 8 a second (the first tick after each 1/8 s) until the visible
// range holds the pressed position. Ticks every 7 ms keep every due time off a tick.
TEST_F(ScrollerBar, PagingRepeatsEightTimesASecondAfterTheHoldTime)
{
    CScrollerBar* bar = makeBar("h", false, 0.1, 0.0);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(press(bar, 190, 5), "");
    EXPECT_TRUE(bar->isScrolling());
    EXPECT_EQ(bar->dragZone(), CScrollerBar::zoneNone);
    EXPECT_NEAR(bar->offset(), 0.09, kTolerance);
    EXPECT_NEAR(listValue("offset-x"), 0.09, kTolerance);

    std::vector<int> repeats;
    double last = bar->offset();
    for (int ms = 7; ms <= 1400; ms += 7) {
        ASSERT_EQ(tickAfter(7 * kMillisecond), "");
        if (bar->offset() != last) {
            repeats.push_back(ms);
            EXPECT_NEAR(bar->offset() - last, 0.09, 1e-9) << "at " << ms << " ms";
            last = bar->offset();
        }
    }
    const std::vector<int> expected = {203, 329, 455, 581, 707, 833, 959, 1085, 1211};
    EXPECT_EQ(repeats, expected);
    // Eight in the second after the first.
    EXPECT_EQ(std::count_if(repeats.begin(), repeats.end(), [](int ms) { return ms < 203 + 1000; }), 8);
    // 0.9 holds the pressed position 0.95: paging rests there.
    EXPECT_NEAR(bar->offset(), 0.9, 1e-9);

    // Moving the pointer before the thumb turns the paging round.
    EXPECT_EQ(moveTo(bar, 10, 5, {{"button", "76"}}), "");
    EXPECT_LT(bar->repeatStep(), 0.0);
    EXPECT_NEAR(bar->scrollTarget(), 0.05, kTolerance);
    ASSERT_EQ(tickAfter(7 * kMillisecond), "");
    EXPECT_NEAR(bar->offset(), 0.81, 1e-9);

    // The release ends it.
    EXPECT_EQ(release(bar, 10, 5), "");
    EXPECT_FALSE(bar->isScrolling());
    ASSERT_EQ(tickAfter(500 * kMillisecond), "");
    EXPECT_NEAR(bar->offset(), 0.81, 1e-9);

    // A right press on the track starts nothing.
    EXPECT_EQ(raise(bar, "mouse-press-r", mouseAt(bar, 10, 5)), "");
    EXPECT_FALSE(bar->isScrolling());
    EXPECT_NEAR(bar->offset(), 0.81, 1e-9);
}

// The arrow buttons: 0.1 of the visible range at once and, after 0.2 s, at every tick of
// the 25 ms timer (0.025 s x 4 screens a second); "scroll-stop" ends it.
TEST_F(ScrollerBar, ArrowButtonsStepATenthOfTheVisibleRangeAtEveryTick)
{
    CScrollerBar* bar = makeBar("h", false, 0.25, 0.0);
    ASSERT_NE(bar, nullptr);
    CVariantMap forward;
    forward.get("delta")->value.setDouble(1.0);
    EXPECT_EQ(raise(bar, "scroll-start", forward), "");
    EXPECT_NEAR(bar->offset(), 0.025, kTolerance);
    ASSERT_EQ(tickAfter(10 * kMillisecond), "");
    struct Step { int ms; double offset; };
    const Step steps[] = {{35, 0.025}, {185, 0.025}, {210, 0.05}, {235, 0.075}, {260, 0.1}};
    int now = 10;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.ms);
        while (now < s.ms) {
            ASSERT_EQ(tickAfter(25 * kMillisecond), "");
            now += 25;
        }
        EXPECT_NEAR(bar->offset(), s.offset, 1e-9);
    }
    EXPECT_EQ(raise(bar, "scroll-stop"), "");
    ASSERT_EQ(tickAfter(25 * kMillisecond), "");
    EXPECT_NEAR(bar->offset(), 0.1, 1e-9);
    // Without a positive "delta": towards the start.
    EXPECT_EQ(raise(bar, "scroll-start"), "");
    EXPECT_NEAR(bar->offset(), 0.075, 1e-9);
    EXPECT_EQ(raise(bar, "scroll-stop"), "");
}

// A step size of 0 would divide by zero in the quantising: it scrolls nothing. The size
// can be set at run time.
TEST_F(ScrollerBar, StepSizeZeroScrollsNothingAndChangesAtRunTime)
{
    CScrollerBar* bar = makeBar("h", false, 0.25, 0.0, {{"scroll-step-size", "0"}});
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(press(bar, 190, 5), "");
    ASSERT_EQ(tickAfter(500 * kMillisecond), "");
    EXPECT_EQ(release(bar, 190, 5), "");
    EXPECT_EQ(raise(bar, "scroll-start"), "");
    ASSERT_EQ(tickAfter(500 * kMillisecond), "");
    EXPECT_EQ(raise(bar, "scroll-stop"), "");
    EXPECT_EQ(bar->offset(), 0.0);
    EXPECT_EQ(listValue("offset-x"), 0.0);

    // 0.25: a page of 0.9 rounds to 4 steps, a whole visible range.
    ASSERT_EQ(set(bar, "scroll-step-size", "0.25"), "");
    EXPECT_EQ(press(bar, 190, 5), "");
    EXPECT_NEAR(bar->offset(), 0.25, kTolerance);
    EXPECT_EQ(release(bar, 190, 5), "");
}

TEST_F(ScrollerBar, SnapshotsSwapTwoViewsAndComeBack)
{
    CScrollerBar* bar = makeBar("h", false, 0.5, 0.3, {{"is-snapshots-enabled", "true"}});
    ASSERT_NE(bar, nullptr);
    struct Case { const char* name; const char* how; double ratio, offset; };
    const Case cases[] = {
        {"the first swap shows the whole content", "event",        1.0, 0.0},
        {"the second comes back",                  "event",        0.5, 0.3},
        {"a double click swaps too",               "double-click", 1.0, 0.0},
        {"and back",                               "double-click", 0.5, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.how) == "event") {
            EXPECT_EQ(raise(bar, "switch-snapshot"), "");
        } else {
            EXPECT_EQ(press(bar, 120, 5, {{"is-double-click", "true"}}), "");
            EXPECT_EQ(bar->dragZone(), CScrollerBar::zoneNone);
            EXPECT_FALSE(bar->isScrolling());
            EXPECT_EQ(release(bar, 120, 5), "");
        }
        EXPECT_NEAR(listValue("ratio-x"), c.ratio, kTolerance);
        EXPECT_NEAR(listValue("offset-x"), c.offset, kTolerance);
        EXPECT_NEAR(bar->ratio(), c.ratio, kTolerance);
        EXPECT_NEAR(bar->offset(), c.offset, kTolerance);
    }

    // Without "is-snapshots-enabled" the event does nothing and a double click is a press.
    CScrollerBar* plain = makeBar("p", false, 0.5, 0.3);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(raise(plain, "switch-snapshot"), "");
    EXPECT_NEAR(plain->ratio(), 0.5, kTolerance);
    EXPECT_EQ(press(plain, 100, 5, {{"is-double-click", "true"}}), "");
    EXPECT_EQ(plain->dragZone(), CScrollerBar::zoneBody);
    EXPECT_EQ(release(plain, 100, 5), "");
}

// The UI params' values reach the list and the bar; the bar writes its changes to them.
// A simple binding stores its value at once (the handler of the outside change is set
// here with the attribute).
TEST_F(ScrollerBar, UIParamsMoveTheViewAndTakeTheBarsChanges)
{
    CScrollerBar* bar = makeBar("h", false, 1.0, 0.0);
    ASSERT_NE(bar, nullptr);
    CUIParam* offsetParam = simpleParam(bar, "ui-param-offset", "0");
    CUIParam* ratioParam = simpleParam(bar, "ui-param-ratio", "0.25");
    ASSERT_NE(offsetParam, nullptr);
    ASSERT_NE(ratioParam, nullptr);
    ASSERT_TRUE(bar->isActive());
    EXPECT_NEAR(listValue("ratio-x"), 0.25, kTolerance);
    EXPECT_NEAR(bar->ratio(), 0.25, kTolerance);

    ASSERT_EQ(set(offsetParam, "shared-attribute-value", "0.5"), "");
    EXPECT_NEAR(listValue("offset-x"), 0.5, kTolerance);
    EXPECT_NEAR(bar->offset(), 0.5, kTolerance);

    EXPECT_EQ(takeMessage(bar->setRatio(0.5, CScrollerBar::kAnchorCentre, true)), "");
    EXPECT_NEAR(bar->ratio(), 0.5, kTolerance);
    EXPECT_NEAR(bar->offset(), 0.375, kTolerance);
    EXPECT_NEAR(ratioParam->getNormValue(0, -1)[0], 0.5, 1e-4);
    EXPECT_NEAR(offsetParam->getNormValue(0, -1)[0], 0.375, 1e-4);
    EXPECT_NEAR(listValue("ratio-x"), 0.5, kTolerance);

    // An update of a range of elements changes nothing.
    ASSERT_EQ(set(list, "offset-x", "0.1"), "");
    EXPECT_EQ(takeMessage(bar->handleUIParam(offsetParam, 0, 1)), "");
    EXPECT_NEAR(listValue("offset-x"), 0.1, kTolerance);
}

// A bar whose UI param is there but inactive (its bridge has no parameter to mirror) is
// disabled by its update handler, as a button would be.
TEST_F(ScrollerBar, AnInactiveUIParamDisablesTheBar)
{
    CScrollerBar* bar = makeBar("h", false, 0.25, 0.0);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isDisabled());
    CObject* bridge = nullptr;
    ASSERT_EQ(takeMessage(main->createChild(bridge, "ui:param-bridge", "idle-bridge", false, nullptr, nullptr)), "");
    ASSERT_NE(bridge, nullptr);
    CVariantMap early;
    early.get("bridge")->value.setFromString(bridge->getFullName());
    CUIParam* offsetParam = nullptr;
    ASSERT_EQ(takeMessage(bar->createChild(offsetParam, "ui:ui-param", "ui-param-offset", false, nullptr, &early)), "");
    ASSERT_NE(offsetParam, nullptr);
    EXPECT_FALSE(bar->isActive());
    EXPECT_TRUE(bar->isDisabled());
}

// With one UI param the bar follows that one alone, and stays enabled.
TEST_F(ScrollerBar, OneUIParamMovesOneValue)
{
    CScrollerBar* bar = makeBar("h", false, 0.25, 0.0);
    ASSERT_NE(bar, nullptr);
    CUIParam* offsetParam = simpleParam(bar, "ui-param-offset", "0.125");
    ASSERT_NE(offsetParam, nullptr);
    EXPECT_TRUE(bar->isActive());
    EXPECT_FALSE(bar->isDisabled());
    EXPECT_NEAR(listValue("offset-x"), 0.125, kTolerance);
    EXPECT_NEAR(listValue("ratio-x"), 0.25, kTolerance);
    ASSERT_EQ(set(offsetParam, "shared-attribute-value", "0.5"), "");
    EXPECT_NEAR(bar->offset(), 0.5, kTolerance);
    EXPECT_NEAR(bar->ratio(), 0.25, kTolerance);
    EXPECT_EQ(takeMessage(bar->setOffset(0.25, true, true)), "");
    EXPECT_NEAR(offsetParam->getNormValue(0, -1)[0], 0.25, 1e-4);
}

// Dragging the body of a plain bar: at true size the cursor stays and the thumb stops at
// either end under it; at the minimum size the cursor hides and shows again on release.
TEST_F(ScrollerBar, DraggingThePlainThumb)
{
    CScrollerBar* bar = makeBar("h", false, 0.25, 0.0);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(press(bar, 25, 5), "");
    EXPECT_EQ(bar->dragZone(), CScrollerBar::zoneBody);
    EXPECT_FALSE(bar->isScrolling());
    EXPECT_EQ(moveTo(bar, 65, 5, {{"button", "76"}}), "");
    EXPECT_NEAR(bar->offset(), 0.2, kTolerance);
    EXPECT_NEAR(listValue("offset-x"), 0.2, kTolerance);
    EXPECT_EQ(hid().cursorHideCount, 0);
    // Far past the end: the thumb stops at 1 - ratio.
    EXPECT_EQ(moveTo(bar, 500, 5, {{"button", "76"}}), "");
    EXPECT_NEAR(bar->offset(), 0.75, kTolerance);
    EXPECT_EQ(moveTo(bar, 400, 5, {{"button", "76"}}), "");
    EXPECT_NEAR(bar->offset(), 0.75, kTolerance);
    // While dragging, the list's echo is ignored.
    ASSERT_EQ(set(list, "offset-x", "0"), "");
    ASSERT_EQ(takeMessage(list->updateScroller()), "");
    EXPECT_NEAR(bar->offset(), 0.75, kTolerance);
    // A wheel during a drag is ignored.
    CVariantMap wheel = mouseAt(bar, 400, 5);
    wheel.get("delta")->value.setDouble(1.0);
    EXPECT_EQ(raise(bar, "mouse-wheel", wheel), "");
    EXPECT_NEAR(bar->offset(), 0.75, kTolerance);
    EXPECT_EQ(release(bar, 400, 5), "");
    EXPECT_EQ(bar->dragZone(), CScrollerBar::zoneNone);
    // And at the start: a new drag from the thumb at 150 .. 200 stops at 0.
    EXPECT_EQ(press(bar, 175, 5), "");
    EXPECT_EQ(moveTo(bar, -300, 5, {{"button", "76"}}), "");
    EXPECT_NEAR(bar->offset(), 0.0, kTolerance);
    EXPECT_EQ(hid().cursorHideCount, 0);
    EXPECT_EQ(release(bar, -300, 5), "");

    // The minimum thumb (ratio 0.1 shows as 0.2): the cursor hides on the first move.
    CScrollerBar* small = makeBar("s", false, 0.1, 0.0);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(press(small, 20, 5), "");
    EXPECT_EQ(moveTo(small, 40, 5, {{"button", "76"}}), "");
    EXPECT_NEAR(small->offset(), 0.1, kTolerance);
    EXPECT_EQ(hid().cursorHideCount, 1);
    EXPECT_EQ(release(small, 40, 5), "");
    EXPECT_EQ(hid().cursorHideCount, 0);
    EXPECT_FALSE(small->dragInfo().active);
}

// Zoom bars: 10-pixel handles grip with their outer 6 pixels; the start handle moves the
// start edge (never past 0), the end handle the end edge (never past 1); the wheel
// widens around the centre; hovering a part lights it.
TEST_F(ScrollerBar, ZoomBarHandlesWheelAndHover)
{
    struct Case
    {
        const char* name;
        double pressX, moveX;
        double ratio, offset;
    };
    const Case cases[] = {
        {"start handle out by 20 px",          52,  32,  0.6,  0.15},
        {"start handle pinned at 0",           52,  -100, 0.75, 0.0},
        {"end handle out by 20 px",            147, 167, 0.6,  0.25},
        {"end handle limited to 1 - offset",   147, 300, 0.75, 0.25},
        {"start handle in by 20 px",           52,  72,  0.4,  0.35},
        {"body drag moves the offset",         100, 120, 0.5,  0.35},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScrollerBar* bar = makeBar(("z" + std::to_string(n++)).c_str(), false, 0.5, 0.25,
                                    {{"is-resizeable", "true"}});
        ASSERT_NE(bar, nullptr);
        EXPECT_DOUBLE_EQ(bar->zone(CScrollerBar::zoneStartHandle).x, 50.0);
        EXPECT_DOUBLE_EQ(bar->zone(CScrollerBar::zoneStartHandle).w, 6.0);
        EXPECT_DOUBLE_EQ(bar->zone(CScrollerBar::zoneBody).x, 56.0);
        EXPECT_DOUBLE_EQ(bar->zone(CScrollerBar::zoneBody).w, 88.0);
        EXPECT_DOUBLE_EQ(bar->zone(CScrollerBar::zoneEndHandle).x, 144.0);
        EXPECT_EQ(press(bar, c.pressX, 5), "");
        EXPECT_EQ(moveTo(bar, c.moveX, 5, {{"button", "76"}}), "");
        EXPECT_NEAR(bar->ratio(), c.ratio, kTolerance);
        EXPECT_NEAR(bar->offset(), c.offset, kTolerance);
        EXPECT_NEAR(listValue("ratio-x"), c.ratio, kTolerance);
        EXPECT_EQ(release(bar, c.moveX, 5), "");
    }

    CScrollerBar* bar = makeBar("w", false, 0.5, 0.25, {{"is-resizeable", "true"}});
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(moveTo(bar, 100, 5, {{"button", "63"}}), "");
    EXPECT_EQ(bar->hoverPart(), CScrollerBar::zoneBody);
    EXPECT_EQ(moveTo(bar, 146, 5, {{"button", "63"}}), "");
    EXPECT_EQ(bar->hoverPart(), CScrollerBar::zoneEndHandle);
    EXPECT_EQ(moveTo(bar, 10, 5, {{"button", "63"}}), "");
    EXPECT_EQ(bar->hoverPart(), CScrollerBar::zoneNone);
    CVariantMap wheel = mouseAt(bar, 100, 5);
    wheel.get("delta")->value.setDouble(1.0);
    EXPECT_EQ(raise(bar, "mouse-wheel", wheel), "");
    EXPECT_NEAR(bar->ratio(), 0.6, kTolerance);
    EXPECT_NEAR(bar->offset(), 0.2, kTolerance);
    EXPECT_EQ(bar->hoverPart(), CScrollerBar::zoneBody);
    EXPECT_EQ(raise(bar, "mouse-exit"), "");
    EXPECT_EQ(bar->hoverPart(), CScrollerBar::zoneNone);
    CVariantMap by;
    by.get("delta")->value.setDouble(-0.2);
    EXPECT_EQ(raise(bar, "change-ratio-by", by), "");
    EXPECT_NEAR(bar->ratio(), 0.4, kTolerance);
    EXPECT_NEAR(bar->offset(), 0.3, kTolerance);
}

// A horizontal zoom bar (ratio 0.1 at 0.4: the 40-pixel thumb with the real range lighter
// inside, the body hovered, the handles over the caps) above a vertical plain bar (ratio
// 0.5 at 0.25); the bar has no track of its own.
TEST_F(ScrollerBar, HorizontalAndVerticalBarsGolden)
{
    CScrollerBar* horizontal =
        makeBar("h", false, 0.1, 0.4, {{"is-resizeable", "true"}, {"is-show-real-range", "true"}});
    CScrollerBar* vertical = makeBar("v", true, 0.5, 0.25);
    ASSERT_NE(horizontal, nullptr);
    ASSERT_NE(vertical, nullptr);
    const double thumbX = horizontal->zone(CScrollerBar::zoneBody).x + 2.0;
    EXPECT_EQ(moveTo(horizontal, thumbX, 5, {{"button", "63"}}), "");
    EXPECT_EQ(horizontal->hoverPart(), CScrollerBar::zoneBody);

    const CPixelRect h = CView::toPixelRect(horizontal->totalRect());
    const CPixelRect v = CView::toPixelRect(vertical->totalRect());
    const int32_t top = h.y;
    const int32_t bottom = v.y + v.height;
    CTestJob job(h.x, top, h.width, bottom - top);
    ASSERT_TRUE(paintView(horizontal, job));
    ASSERT_TRUE(paintView(vertical, job));
    const RgbImage picture = job.shownInWindow();
    EXPECT_TRUE(matchesGolden(kScrollerBarFolders, "scroller_bars", picture));
}

// Without a scrolled view every change is a successful no-op; without a scroll timer
// paging and stepping do nothing, the first jump included.
TEST_F(ScrollerBar, WithoutScrolledViewOrTimerNothingMoves)
{
    CScrollerBar* bar = makeBar("h", false, 0.25, 0.5, {{"is-snapshots-enabled", "true"}});
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(set(scroller, "scrolled-view", "ui.main.nothing"), "");
    EXPECT_EQ(takeMessage(bar->setOffset(0.1, true, true)), "");
    EXPECT_EQ(takeMessage(bar->setRatio(0.5, CScrollerBar::kAnchorCentre, true)), "");
    EXPECT_EQ(raise(bar, "switch-snapshot"), "");
    EXPECT_EQ(press(bar, 190, 5), "");
    EXPECT_FALSE(bar->isScrolling());
    EXPECT_EQ(release(bar, 190, 5), "");
    EXPECT_NEAR(bar->offset(), 0.5, kTolerance);
    EXPECT_NEAR(bar->ratio(), 0.25, kTolerance);
    EXPECT_NEAR(listValue("offset-x"), 0.5, kTolerance);

    CScrollerBar* untimed = makeBar("t", false, 0.25, 0.0, {{"scroll-timer", "ui.no-timer"}});
    ASSERT_NE(untimed, nullptr);
    EXPECT_EQ(press(untimed, 190, 5), "");
    EXPECT_FALSE(untimed->isScrolling());
    EXPECT_EQ(release(untimed, 190, 5), "");
    EXPECT_EQ(raise(untimed, "scroll-start"), "");
    EXPECT_FALSE(untimed->isScrolling());
    EXPECT_EQ(untimed->offset(), 0.0);
}

// In a popup window a move with the left button held onto the thumb grabs it (the press
// was made elsewhere); leaving the bar lets it go. Elsewhere such a move only hovers.
TEST_F(ScrollerBar, PopupThumbIsGrabbedByAMoveFromElsewhere)
{
    CScrollerBar* bar = makeBar("h", false, 0.25, 0.0);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(moveTo(bar, 25, 5, {{"button", "76"}}), "");
    EXPECT_EQ(bar->dragZone(), CScrollerBar::zoneNone);
    EXPECT_EQ(bar->hoverPart(), CScrollerBar::zoneBody);

    ASSERT_EQ(set(main, "is-popup-window", "true"), "");
    EXPECT_EQ(moveTo(bar, 25, 5, {{"button", "76"}}), "");
    EXPECT_EQ(bar->dragZone(), CScrollerBar::zoneBody);
    EXPECT_EQ(moveTo(bar, 45, 5, {{"button", "76"}}), "");
    EXPECT_NEAR(bar->offset(), 0.1, kTolerance);
    EXPECT_EQ(raise(bar, "mouse-exit"), "");
    EXPECT_EQ(bar->dragZone(), CScrollerBar::zoneNone);
    EXPECT_EQ(bar->hoverPart(), CScrollerBar::zoneNone);
    EXPECT_FALSE(bar->dragInfo().active);
}

// The render threads draw one bar in four sectors at once, as one draw on this thread.
TEST_F(ScrollerBar, FourSectorsOnThreadsMatchOneDraw)
{
    CScrollerBar* bar = makeBar("h", false, 0.1, 0.4, {{"is-resizeable", "true"}, {"is-show-real-range", "true"}});
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(moveTo(bar, bar->zone(CScrollerBar::zoneEndHandle).x + 1.0, 5, {{"button", "63"}}), "");
    EXPECT_EQ(bar->hoverPart(), CScrollerBar::zoneEndHandle);
    prepareViews({bar});
    const CPixelRect r = CView::toPixelRect(bar->totalRect());
    CTestJob whole(r.x, r.y, r.width, r.height);
    EXPECT_EQ(differingPixelsOfQuarters({bar}, whole, [](CTestJob&) {}), 0);
}

// A right drag on the body: a zoom bar zooms around the centre (right or up zooms out,
// left or down zooms in); a plain bar moves like a left drag, with the cursor hidden.
// A right release ends the drag only.
TEST_F(ScrollerBar, RightDragZoomsOrMoves)
{
    struct Case
    {
        const char* name;
        bool vertical, resizeable;
        double along; // pointer movement along the bar, pixels
        double ratio, offset;
    };
    const Case cases[] = {
        {"zoom bar, right: wider",            false, true,  20,  0.6, 0.2},
        {"zoom bar, left: narrower",          false, true,  -20, 0.4, 0.3},
        {"vertical zoom bar, down: narrower", true,  true,  20,  0.4, 0.3},
        {"vertical zoom bar, up: wider",      true,  true,  -20, 0.6, 0.2},
        {"plain bar: moves",                  false, false, 20,  0.5, 0.35},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScrollerBar* bar = makeBar(("r" + std::to_string(n++)).c_str(), c.vertical, 0.5, 0.25,
                                    {{"is-resizeable", c.resizeable ? "true" : "false"}});
        ASSERT_NE(bar, nullptr);
        const double x0 = c.vertical ? 5 : 100;
        const double y0 = c.vertical ? 100 : 5;
        EXPECT_EQ(raise(bar, "mouse-press-r", mouseAt(bar, x0, y0)), "");
        EXPECT_EQ(bar->dragZone(), CScrollerBar::zoneBody);
        const double x1 = c.vertical ? x0 : x0 + c.along;
        const double y1 = c.vertical ? y0 + c.along : y0;
        EXPECT_EQ(moveTo(bar, x1, y1, {{"button", "82"}}), "");
        EXPECT_NEAR(bar->ratio(), c.ratio, kTolerance);
        EXPECT_NEAR(bar->offset(), c.offset, kTolerance);
        EXPECT_EQ(hid().cursorHideCount, 1);
        EXPECT_EQ(raise(bar, "mouse-release-r", mouseAt(bar, x1, y1)), "");
        EXPECT_EQ(bar->dragZone(), CScrollerBar::zoneNone);
        EXPECT_EQ(hid().cursorHideCount, 0);
    }
}

// A pan drags the body wherever it begins and lights it; the wheel on a plain bar moves
// half the scrolled view's visible page per unit.
TEST_F(ScrollerBar, PanAndWheelOnAPlainBar)
{
    CScrollerBar* bar = makeBar("h", false, 0.25, 0.5);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(press(bar, 10, 5, {{"is-pan", "true"}}), "");
    EXPECT_EQ(bar->dragZone(), CScrollerBar::zoneBody);
    EXPECT_EQ(bar->hoverPart(), CScrollerBar::zoneBody);
    EXPECT_FALSE(bar->isScrolling());
    EXPECT_EQ(moveTo(bar, 30, 5, {{"is-pan", "true"}, {"button", "76"}}), "");
    EXPECT_NEAR(bar->offset(), 0.6, kTolerance);
    EXPECT_EQ(raise(bar, "mouse-release", mouseAt(bar, 30, 5, {{"is-pan", "true"}})), "");
    EXPECT_EQ(bar->hoverPart(), CScrollerBar::zoneNone);
    EXPECT_EQ(hid().cursorHideCount, 0);

    const double page = list->clipRect().height / list->totalRect().height;
    CVariantMap wheel = mouseAt(bar, 10, 5);
    wheel.get("delta")->value.setDouble(0.5);
    EXPECT_EQ(raise(bar, "mouse-wheel", wheel), "");
    EXPECT_NEAR(bar->offset(), 0.6 - 0.25 * page, kTolerance);
    EXPECT_NEAR(listValue("offset-x"), bar->offset(), kTolerance);
}
