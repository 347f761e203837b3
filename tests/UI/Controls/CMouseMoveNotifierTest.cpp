// CMouseMoveNotifier: the parent hears every event under its own name first, the target
// under the name configured for it, both with the same arguments; an empty name skips
// the target; an event the target does not know fails alone; nothing forwards without
// parent and target.

#include "ConsoleLines.h"
#include "WindowControlsTestSupport.h"

#include "UI/Controls/CMouseMoveNotifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Lines = std::vector<std::string>;

// Places a notifier inside "label", with "button" as a sibling of "label" under the root view.
// Both are logging views that write to one shared log, so the order of its lines shows who heard
// an event first. From the notifier, "^^button" climbs to "label", then to the root view, and
// finds "button" there.
class MouseMoveNotifier : public WindowControlsTest
{
protected:
    void SetUp() override
    {
        WindowControlsTest::SetUp();
        main = rootView("300", "200");
        ASSERT_NE(main, nullptr);
        // The view names matter: they begin the log lines, as in "label mouse-press x=7", and the
        // target paths and failOn() use them too.
        parent = make<CView>(main, "test:mouse-log-view", "label", {{"width", "100"}, {"height", "20"}});
        target = make<CView>(main, "test:mouse-log-view", "button", {{"width", "20"}, {"height", "20"}});
        ASSERT_NE(parent, nullptr);
        ASSERT_NE(target, nullptr);
    }
    // The notifier is always made inside "label", which makes that view the receiver for
    // "is-send-to-parent".
    CMouseMoveNotifier* notifier(const char* name, ViewAttributes attributes)
    {
        return make<CMouseMoveNotifier>(parent, "ui:mouse-move-notifier", name, attributes);
    }
    // Sends whichever event is named, not just a press, and returns its error text, empty on
    // success. The x value marks the event in the log; y is fixed because the expected lines do
    // not show it.
    static std::string press(CObject* view, const char* event, int32_t x)
    {
        CVariantMap arguments;
        arguments.get("x")->value.setInt(x);
        arguments.get("y")->value.setInt(4);
        return takeMessage(view->runEvent(event, arguments));
    }

    CView* main = nullptr;
    CView* parent = nullptr;
    CView* target = nullptr;
};

} // namespace

TEST_F(MouseMoveNotifier, ParentFirstThenTargetUnderItsOwnNames)
{
    // Press is mapped to "mouse-release" so that the two receivers log different names: the parent
    // must keep the event's own name while the target gets the configured one.
    CMouseMoveNotifier* n = notifier("cover", {{"is-send-to-parent", "true"},
                                               {"target-view", "^^button"},
                                               {"mouse-press-event", "mouse-release"},
                                               {"mouse-move-event", "mouse-move"},
                                               {"mouse-enter-event", "mouse-enter"},
                                               {"mouse-wheel-event", ""}});
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(press(n, "mouse-press", 7), "");
    EXPECT_EQ(press(n, "mouse-move", 9), "");
    EXPECT_EQ(takeMessage(n->runEvent("mouse-enter")), "");
    EXPECT_EQ(press(n, "mouse-wheel", 3), "");
    // Four events give seven lines, since the wheel event with its empty name reaches the parent
    // alone. The enter lines carry no x because that event was sent without arguments.
    EXPECT_EQ(CMouseLogView::log(), (Lines{"label mouse-press x=7", "button mouse-release x=7",
                                           "label mouse-move x=9", "button mouse-move x=9",
                                           "label mouse-enter", "button mouse-enter",
                                           "label mouse-wheel x=3"}));
}

TEST_F(MouseMoveNotifier, NothingForwardsWithoutParentOrTarget)
{
    // An event name is configured here, yet with neither "is-send-to-parent" nor "target-view" set
    // it has nowhere to go.
    CMouseMoveNotifier* n = notifier("idle", {{"mouse-press-event", "mouse-press"}});
    ASSERT_NE(n, nullptr);
    for (const char* event : {"mouse-press", "mouse-release", "mouse-move", "mouse-wheel", "mouse-xbutton-press"})
        EXPECT_EQ(press(n, event, 1), "") << event;
    // These events are sent without coordinates, unlike those in the loop above.
    for (const char* event : {"mouse-enter", "mouse-exit", "mouse-cancel", "mouse-top-exit"})
        EXPECT_EQ(takeMessage(n->runEvent(event)), "") << event;
    EXPECT_TRUE(CMouseLogView::log().empty());
}

TEST_F(MouseMoveNotifier, AnUnknownTargetEventFailsAloneAndAMissingTargetIsSkipped)
{
    // "is-send-to-parent" is left out, so every line in the log comes from the target.
    CMouseMoveNotifier* n = notifier("odd", {{"target-view", "^^button"},
                                             {"mouse-wheel-event", "no-such-event"},
                                             {"mouse-press-event", "mouse-press"}});
    ASSERT_NE(n, nullptr);
    EXPECT_NE(press(n, "mouse-wheel", 1).find("Unknown event"), std::string::npos);
    // The failed wheel event must not stop later events from getting through.
    EXPECT_EQ(press(n, "mouse-press", 2), "");
    EXPECT_EQ(CMouseLogView::log(), (Lines{"button mouse-press x=2"}));

    // A target path that names nothing: reported, nothing forwarded, no failure.
    CMouseMoveNotifier* lost = notifier("lost", {{"target-view", "^^nothing"}, {"mouse-press-event", "mouse-press"}});
    ASSERT_NE(lost, nullptr);
    // Recording starts after the notifier is built, so the single line expected below comes from
    // the event, not from setting the path.
    CRecordingConsole console;
    EXPECT_EQ(press(lost, "mouse-press", 5), "");
    // The log is not cleared in between: the one line is still the button's press from above.
    EXPECT_EQ(CMouseLogView::log().size(), 1u);
    EXPECT_EQ(linesStartingWith(console, "Target object not found:"),
              (Lines{"Target object not found: ^^nothing (attr: target-view)"}));
}

TEST_F(MouseMoveNotifier, AFailureOnTheParentStopsBeforeTheTarget)
{
    CMouseMoveNotifier* n = notifier("cover", {{"is-send-to-parent", "true"}, {"target-view", "^^button"},
                                               {"mouse-press-event", "mouse-press"},
                                               {"mouse-release-event", "mouse-release"}});
    ASSERT_NE(n, nullptr);
    // Makes just this pairing of view and event fail; other events on "label" still succeed.
    CMouseLogView::failOn() = "label mouse-press";
    EXPECT_NE(press(n, "mouse-press", 1).find("Logged event failed."), std::string::npos);
    EXPECT_EQ(press(n, "mouse-release", 2), "");
    // The failing press is logged by the parent before its error comes back, and no "button
    // mouse-press" follows. The release then reaches both views, so the failure does not carry
    // over to the next event.
    EXPECT_EQ(CMouseLogView::log(), (Lines{"label mouse-press x=1", "label mouse-release x=2",
                                           "button mouse-release x=2"}));
}
