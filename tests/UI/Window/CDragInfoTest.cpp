// Drag tracking: pointer in window pixels, precise moves through the shift-key factor,
// soft and hard limits, locks, the cursor pinned and put back, tablet mode, following a
// parent drag and the input record's list of drags.

#include "WindowTestSupport.h"

#include "UI/Window/CDragInfo.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CHIDInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// "ui.global-settings" and a dragged view "ui.panel" in a window at (100, 50) points,
// its pointer in the view's input record.
class DragInfo : public testing::Test
{
protected:
    void SetUp() override
    {
        registerWindowTestClasses();
        root = makeRootWithSettings(settings);
        // The settings object's owner stands in as "ui" here, so the panel and the window made
        // below become siblings of the settings.
        CObject* ui = settings->owner();
        CObject* made = nullptr;
        EXPECT_EQ(takeMessage(ui->createChild(made, "test:view", "panel", false)), "");
        view = static_cast<CTestView*>(made);
        view->hid = &hid;
        view->windowPosition = {100, 50};
        EXPECT_EQ(takeMessage(ui->createChild(made, "test:renderer", "window", false)), "");
        renderer = static_cast<CRecordingRenderer*>(made);
        view->renderer = renderer;
        setting("shift-key-precision", "0");
        pointAt(0, 0);
    }
    void TearDown() override { CObject::destroy(root); }

    void setting(const char* name, const char* text)
    {
        EXPECT_EQ(takeMessage(settings->setAttribute(name, CString(text), true)), "");
    }
    // Puts the drag position at window pixels (x, y).
    void pointAt(double x, double y)
    {
        hid.dragX = view->windowPosition.x + x / view->systemScale;
        hid.dragY = view->windowPosition.y + y / view->systemScale;
    }
    void moveTo(CDragInfo& drag, double x, double y, bool precise = false)
    {
        pointAt(x, y);
        drag.updateDrag(precise, false);
    }

    // Tests change settings after the tree is set up, so the objects have to stay writable.
    CSharedObjectScope shared;
    CObject* root = nullptr;
    CGlobalSettings* settings = nullptr;
    CTestView* view = nullptr;
    CRecordingRenderer* renderer = nullptr;
    // The view holds a pointer to this record, and TearDown destroys the view before the fixture's
    // members go.
    CHIDInfo hid;
};

} // namespace

// All cases move the pointer by 30 pixels. A precise move counts 2/3 of the distance at precision
// 0 (20) and a tenth at precision 1 (3); an ordinary move counts in full, times the view's pointer
// scale (30 * 2 = 60). The system scale leaves the value alone, because distances are taken in
// window pixels.
TEST_F(DragInfo, PreciseMovesUseTheShiftKeyFactor)
{
    struct Case
    {
        const char* name;
        const char* precision;
        bool precise;
        double pointerScale;
        double systemScale;
        double expected;
    };
    const Case cases[] = {
        {"precision 0",           "0", true,  1.0, 1.0, 20.0},
        {"precision 1",           "1", true,  1.0, 1.0, 3.0},
        {"not precise",           "1", false, 1.0, 1.0, 30.0},
        {"pointer scale",         "0", false, 2.0, 1.0, 60.0},
        {"window pixels at 2x",   "1", true,  1.0, 2.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setting("shift-key-precision", c.precision);
        // The scales must be set before the pointer is placed at 30, as pointAt divides by the
        // system scale.
        view->pointerScale = c.pointerScale;
        view->systemScale = c.systemScale;
        pointAt(0, 0);
        CDragInfo drag;
        EXPECT_EQ(drag.beginDrag(view, nullptr, false, false, false), nullptr);
        pointAt(30, 0);
        drag.updateDrag(c.precise, true);
        EXPECT_NEAR(drag.record(0).valueX, c.expected, 1e-12);
        EXPECT_EQ(drag.record(0).valueY, 0.0);
        // Precision and pointer scale change the value but not the position, which stays at the
        // real 30 pixels.
        EXPECT_EQ(drag.getMousePos(), (CPointD{30, 0}));
    }
}

TEST_F(DragInfo, SoftLimitsStopTheValueWhileTheRawTotalCounts)
{
    CDragInfo drag;
    // The third argument selects soft limits; HardLimits passes false for it.
    EXPECT_EQ(drag.beginDrag(view, nullptr, true, false, false), nullptr);
    drag.setLimits(0, 100);
    struct Step
    {
        const char* name;
        double y;
        double value, raw, step;
    };
    // While the raw total is beyond a limit the value rests there, and moving back towards the
    // limit changes nothing (110 to 105, step 0). Once the raw total is within range again, the
    // whole last move counts: 105 to 100 takes the value from 100 to 95, so it then trails the raw
    // total by 5. The jump from 95 to -20 is a move of -115, cut to a step of -90 by the minimum,
    // and the next +30 starts from 0.
    const Step steps[] = {
        {"up to 90",           90,  90,  90,  90},
        {"+20 stops at 100",   110, 100, 110, 10},
        {"back 5 stays",       105, 100, 105, 0},
        {"back to 100 moves",  100, 95,  100, -5},
        {"below 100 lowers",   95,  90,  95,  -5},
        {"under 0 stops at 0", -20, 0,   -20, -90},
        {"back up from below", 10,  30,  10,  30},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        moveTo(drag, 0, s.y);
        EXPECT_EQ(drag.record(0).valueY, s.value);
        EXPECT_EQ(drag.record(0).rawTotalY, s.raw);
        EXPECT_EQ(drag.record(0).stepY, s.step);
        EXPECT_EQ(drag.record(0).valueX, 0.0);
    }
}

TEST_F(DragInfo, HardLimits)
{
    CDragInfo drag;
    EXPECT_EQ(drag.beginDrag(view, nullptr, false, false, false), nullptr);
    moveTo(drag, -12, 0);
    // The delta is negative at this point, so it becomes the minimum and the maximum stays unset.
    drag.limitAtCurrentDelta();
    EXPECT_TRUE(drag.hasMinimumX);
    EXPECT_FALSE(drag.hasMaximumX);
    moveTo(drag, -40, 0);
    EXPECT_EQ(drag.record(0).valueX, -12.0) << "the value no longer goes below -12";
    // The move from -40 to -35 is +5, counted from the stopped value: -12 + 5 = -7. The 28 pixels
    // lost beyond the limit need not be made up first.
    moveTo(drag, -35, 0);
    EXPECT_EQ(drag.record(0).valueX, -7.0) << "hard limits keep no debt";

    // The limits let the 20 x 10 rectangle at (40, 10) travel until it just leaves the 100 x 50
    // bounds on a side: x from -(40 + 20) = -60 to 100 - 40 = 60, y from -(10 + 10) = -20 to 50 -
    // 10 = 40.
    drag.setLimitsToBounds({0, 0, 100, 50}, {40, 10, 20, 10});
    EXPECT_EQ(drag.minimumX, -60.0);
    EXPECT_EQ(drag.minimumY, -20.0);
    EXPECT_EQ(drag.maximumX, 60.0);
    EXPECT_EQ(drag.maximumY, 40.0);
    moveTo(drag, 200, 100);
    EXPECT_EQ(drag.record(0).valueX, 60.0);
    EXPECT_EQ(drag.record(0).valueY, 40.0);
}

TEST_F(DragInfo, LockedAxisKeepsItsLockValues)
{
    CDragInfo drag;
    EXPECT_EQ(drag.beginDrag(view, nullptr, false, false, false), nullptr);
    // The lock replaces the results for y with the record's lock values, while the raw total still
    // follows the pointer to 25. The two lock values differ so that swapping them would show.
    drag.lockY = true;
    drag.record(0).lockValueY = 7;
    drag.record(0).lockAccumulatedY = 3;
    moveTo(drag, 10, 25);
    EXPECT_EQ(drag.record(0).valueX, 10.0);
    EXPECT_EQ(drag.record(0).valueY, 7.0);
    EXPECT_EQ(drag.record(0).accumulatedY, 3.0);
    EXPECT_EQ(drag.record(0).rawTotalY, 25.0);
    EXPECT_EQ(drag.record(0).stepY, 0.0);
}

TEST_F(DragInfo, CursorIsHiddenPinnedAndPutBack)
{
    CDragInfo drag;
    pointAt(40, 20);
    EXPECT_EQ(drag.beginDrag(view, nullptr, false, true, true), nullptr);
    EXPECT_EQ(hid.drags.count(), 1);
    EXPECT_EQ(drag.referencePoint, (CPointD{40, 20}));
    moveTo(drag, 50, 20);
    moveTo(drag, 60, 20);
    // The two updates and this call together log two moves, both to the reference point where the
    // drag began.
    drag.restoreCursorPos();
    drag.endDrag();
    EXPECT_EQ(view->cursorLog, (std::vector<std::string>{"hide", "move 40,20", "move 40,20", "show"}));
    EXPECT_EQ(hid.drags.count(), 0);
    EXPECT_FALSE(drag.active);
    EXPECT_FALSE(drag.cursorHidden);
    EXPECT_EQ(drag.recordCount(), 1);

    // Centring pins the reference point where the cursor was moved.
    view->cursorLog.clear();
    // The target is the rectangle's middle: 10 + 30 / 2 = 25 and 20 + 40 / 2 = 40. This works
    // although the drag has ended.
    drag.centerCursorOn({10, 20, 30, 40});
    EXPECT_EQ(view->cursorLog, std::vector<std::string>{"move-in-view 25,40"});
}

TEST_F(DragInfo, TabletModeLeavesTheCursorAlone)
{
    setting("tablet-mode", "true");
    CDragInfo drag;
    // The same hide and pin flags as in the cursor test, yet in tablet mode neither the view nor
    // the renderer is asked for anything.
    EXPECT_EQ(drag.beginDrag(view, nullptr, false, true, true), nullptr);
    moveTo(drag, 50, 20);
    drag.centerCursorOn({0, 0, 10, 10});
    drag.restoreCursorPos();
    drag.wrapAroundCursor();
    drag.endDrag();
    EXPECT_TRUE(view->cursorLog.empty());
    EXPECT_TRUE(renderer->events.empty());
    EXPECT_EQ(drag.record(0).valueX, 0.0) << "records are fresh after the end";
}

TEST_F(DragInfo, WindowCursorMovesRebaseTheDrag)
{
    CDragInfo drag;
    EXPECT_EQ(drag.beginDrag(view, nullptr, false, false, false), nullptr);
    moveTo(drag, 30, 0);
    // The window put the cursor elsewhere and tells its drags.
    pointAt(0, 0);
    // Takes the new position as the base without counting the jump. Without it the jump from 30 to
    // 0 would count as -30; with it the next 5 pixels add to the 30 already there.
    drag.handleHIDInfoUpdate();
    moveTo(drag, 5, 0);
    EXPECT_EQ(drag.record(0).valueX, 35.0);
    EXPECT_EQ(drag.getDistanceFromReference(), 5.0);

    // Wrapping asks the window renderer, then re-reads the position.
    drag.wrapAroundCursor();
    EXPECT_EQ(renderer->names(), std::vector<std::string>{"wrap-around-mouse-cursor"});
    EXPECT_EQ(drag.currentPosition, (CPointD{5, 0}));
}

TEST_F(DragInfo, ChildFollowsItsParent)
{
    CDragInfo parent;
    CDragInfo child;
    pointAt(10, 10);
    EXPECT_EQ(parent.beginDrag(view, nullptr, false, false, false), nullptr);
    pointAt(99, 99);
    // The pointer is at (99, 99) by now, but a child takes its parent's reference point instead of
    // reading the pointer.
    EXPECT_EQ(child.beginDrag(view, &parent, false, false, false), nullptr);
    EXPECT_EQ(child.referencePoint, (CPointD{10, 10}));
    child.setLimits(0, 15);
    moveTo(parent, 30, 10);
    // The parent has to be updated first, since the child takes over its position. Both travel 30
    // - 10 = 20, and the child's own limit then cuts its value to 15.
    child.updateDrag(false, false);
    EXPECT_EQ(parent.record(0).valueX, 20.0);
    EXPECT_EQ(child.record(0).valueX, 15.0);
    EXPECT_EQ(child.currentPosition, parent.currentPosition);
    EXPECT_EQ(hid.drags.count(), 2);

    // Without a view nothing is measured.
    CDragInfo idle;
    EXPECT_EQ(idle.getDistanceFromReference(), 0.0);
    idle.centerCursorOn({0, 0, 10, 10});
    idle.updateDrag(false, false);
    EXPECT_FALSE(idle.active);
}
