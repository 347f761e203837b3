// View states, morphs and commands through a headless window: views built from markup
// with "ui:view-state" and "ui:view-command" children, the window's "render" event
// raised by hand and the frame time set by the test (the window's clock, moved only by
// the test).

#include "../Window/RendererTestSupport.h"

#include "UI/Views/CViewColorTable.h"
#include "UI/Views/CViewCommand.h"
#include "UI/Views/CViewState.h"
#include "UI/Views/CViewStateData.h"
#include "UI/Window/CWindowSharedData.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Lines = std::vector<std::string>;

// The half-cosine ease at p of a morph, computed from its definition.
double ease(double p)
{
    // Runs from 0 at p = 0 through 0.5 at p = 0.5 to 1 at p = 1, slow at both ends. Two values
    // matter below: ease(0.8) is about 0.9045 and ease(0.9) about 0.9755, one on each side of the
    // 0.95 limit for a waiting fade.
    return (std::sin(p * 3.14159265358979323846 - 3.14159265358979323846 / 2.0) + 1.0) / 2.0;
}

// Drives views without real time: openWith builds the window, at sets the clock, and renderAt sets
// it and then raises "render" so that running morphs step. The clock pointer is filled by
// openWith, so at and renderAt must come after it, and a test that rebuilds the window has to call
// openWith again before using them.
class ViewStates : public RendererWindowTest
{
protected:
    void SetUp() override
    {
        RendererWindowTest::SetUp();
        // The log of the listener objects is shared between tests, so lines left by an earlier
        // test are dropped here.
        objectLog().clear();
    }

    // The window with the children given as markup under its root view "ui.main".
    void openWith(const std::string& children)
    {
        // open returns the error message, and an empty one means success. The ASSERT macros return
        // from the function they stand in, which is why this helper returns void.
        ASSERT_EQ(open("width=\"200\" height=\"100\"", children), "");
        shared = dynamic_cast<CWindowSharedData*>(ui->findChild(CString("window-shared-data")));
        ASSERT_NE(shared, nullptr);
    }
    // Gives null both when the path names nothing and when the object found is not a view.
    CView* viewNamed(const char* name) { return dynamic_cast<CView*>(ui->findObject(CString("ui.main.") + name)); }

    // The window's clock: the frame time every view reads.
    void at(double seconds) { shared->frameTime = seconds; }
    // One "render" of the window at that time.
    void renderAt(double seconds)
    {
        // The time is set before the event is raised because the render handlers read it to work
        // out how far a morph has come.
        at(seconds);
        EXPECT_EQ(takeMessage(renderer->runEventBridged(CString("render"), false)), "");
    }

    static std::string text(CObject* object, const char* name) { return utf8(object->getAttrString(name)); }
    static Lines takeLog()
    {
        // Takes and empties the log in one step, so a comparison sees the lines since the previous
        // call and nothing older.
        Lines lines = objectLog();
        objectLog().clear();
        return lines;
    }

    CWindowSharedData* shared = nullptr;
};

// Checks how several active states combine. The names are kept sorted, whatever order they were
// set in, and their attributes are applied in that order on top of the view's own values.
TEST_F(ViewStates, ActiveStatesApplyInNameOrder)
{
    // color-state and marker follow different rules. A color-state is appended to what is there,
    // unless it begins with "/", which starts it afresh, while a plain attribute such as marker is
    // replaced. The "reset" and "zz" states do not list marker, so they leave it alone.
    openWith("<ui:view name=\"v\" color-state=\"base\" marker=\"own\">"
             "<ui:view-state name=\"s1\" state-name=\"hover\" state-attrs=\"color-state marker\" color-state=\"H\" "
             "marker=\"hover\"/>"
             "<ui:view-state name=\"s2\" state-name=\"pushed\" state-attrs=\"color-state marker\" color-state=\"P\" "
             "marker=\"pushed\"/>"
             "<ui:view-state name=\"s3\" state-name=\"reset\" state-attrs=\"color-state\" color-state=\"/R\"/>"
             "<ui:view-state name=\"s4\" state-name=\"zz\" state-attrs=\"color-state\" color-state=\"Z\"/>"
             "</ui:view>");
    CView* v = viewNamed("v");
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->stateData(), nullptr);

    struct Case { const char* name; const char* set; const char* names; const char* colorState; const char* marker; };
    // For "reset hover pushed" the sorted order is hover, pushed, reset: "base" becomes "baseH",
    // then "baseHP", and "/R" replaces it all with "R". The marker stays at "pushed", since reset
    // does not list it. With "zz reset", "/R" comes first and "Z" is appended, giving "RZ".
    const Case cases[] = {
        {"no state: the view's own values",      "",                   "",                  "base",   "own"},
        {"one relative colour state",            "hover",              "hover",             "baseH",  "hover"},
        {"relative states add up in name order", "pushed hover",       "hover pushed",      "baseHP", "pushed"},
        {"a leading / replaces what came before","reset hover pushed", "hover pushed reset","R",      "pushed"},
        {"later relative states append to it",   "zz reset",           "reset zz",          "RZ",     "own"},
        {"a name without definition still counts","ghost hover",       "ghost hover",       "baseH",  "hover"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from no active state, "ghost" included, although no view-state defines
        // it. With true as the second argument the result stands in fromSnapshot right after the
        // call, with no render needed.
        ASSERT_EQ(takeMessage(v->unsetStates(CString("hover pushed reset zz ghost"), true)), "");
        ASSERT_EQ(takeMessage(v->setStates(CString(c.set), true)), "");
        const CViewStateData& data = *v->stateData();
        EXPECT_EQ(utf8(data.fromSnapshot.stateNames), c.names);
        EXPECT_EQ(utf8(data.fromSnapshot.colorState), c.colorState);
        EXPECT_EQ(text(v, "marker"), c.marker);
    }
    // toggleState tests the whole text as one name: both parts are set.
    ASSERT_EQ(takeMessage(v->unsetStates(CString("hover pushed reset zz ghost"), true)), "");
    ASSERT_EQ(takeMessage(v->toggleState(CString("hover pushed"), true)), "");
    EXPECT_EQ(utf8(v->stateData()->fromSnapshot.stateNames), "hover pushed");
    // "hover" is active by now, so this toggle removes it and leaves "pushed" in place.
    ASSERT_EQ(takeMessage(v->toggleState(CString("hover"), true)), "");
    EXPECT_EQ(utf8(v->stateData()->fromSnapshot.stateNames), "pushed");
}

// A state event sent to a view without state data is accepted without error and creates none, so
// plain views pay nothing for it. The second view has state data and both events take effect.
TEST_F(ViewStates, EventsSwitchStatesOnlyOnViewsWithStateData)
{
    openWith("<ui:view name=\"plain\"/>"
             "<ui:view name=\"v\" has-view-states=\"true\" image-set-range=\"off\">"
             "<ui:view-state state-name=\"lit\" state-attrs=\"image-set-range\" image-set-range=\"on\"/>"
             "</ui:view>");
    CView* plain = viewNamed("plain");
    CView* v = viewNamed("v");
    CVariantMap arguments;
    // The events take the name of the state from the "state" argument, and the same map serves
    // both of them.
    arguments.get("state")->value.setFromCString("lit");
    EXPECT_EQ(takeMessage(plain->runEvent(CString("set-state"), arguments)), "");
    EXPECT_EQ(plain->stateData(), nullptr);
    EXPECT_FALSE(plain->isStateActive(CString("lit")));

    EXPECT_EQ(takeMessage(v->runEvent(CString("set-state"), arguments)), "");
    EXPECT_TRUE(v->isStateActive(CString("lit")));
    // The target side of the change is read, because an event leaves the change to run as a morph
    // and the values being moved to are in toSnapshot.
    EXPECT_EQ(utf8(v->stateData()->toSnapshot.imageSetRange), "on");
    EXPECT_EQ(takeMessage(v->runEvent(CString("unset-state"), arguments)), "");
    EXPECT_FALSE(v->isStateActive(CString("lit")));
}

// Follows three snapshots through two overlapping fades: fromSnapshot is what the running fade
// left, toSnapshot what it goes to, and nextSnapshot a request that waits. A waiting request takes
// over once the eased factor has passed 0.95, and the new fade then starts with its full duration.
TEST_F(ViewStates, AFadeRequestedDuringAFadeWaitsUntilItPasses095)
{
    // The state-ready command flips "ready" between 0 and 1, so its value shows whether
    // state-ready has run since the last look. It starts at 0 and the first application turns it
    // to 1.
    openWith("<ui:view name=\"v\" has-view-states=\"true\" ready=\"0\">"
             "<ui:view-state state-name=\"a\" state-attrs=\"color-state\" color-state=\"/A\" morph-duration=\"1\"/>"
             "<ui:view-state state-name=\"b\" state-attrs=\"color-state\" color-state=\"/B\" morph-duration=\"1\"/>"
             "<ui:view-command on-event=\"state-ready\" toggle-attr=\"ready\"/>"
             "</ui:view>");
    CView* v = viewNamed("v");
    // The reference is held for the whole test: the state data stays the same object while its
    // snapshots change.
    const CViewStateData& data = *v->stateData();
    ASSERT_EQ(v->getAttrInt("ready"), 1) << "the first application at initChilds ends at once";
    at(10.0);
    // Fade a lasts 1 second, from 10.0 to 11.0, so the render at 10.5 is its middle.
    ASSERT_EQ(takeMessage(v->setStates(CString("a"), false)), "");
    EXPECT_TRUE(data.isStateMorphRunning);
    EXPECT_EQ(data.morphFactor, 0.0);
    renderAt(10.5);
    EXPECT_NEAR(data.morphFactor, 0.5, 1e-12);

    at(10.6);
    // The second request at 10.6 does not touch the running target. It is stored as the complete
    // set "a b" and not as a difference. The call also brings the factor up to date without a
    // render: ease(0.6) is about 0.6545, still below the limit.
    ASSERT_EQ(takeMessage(v->setStates(CString("b"), false)), "");
    EXPECT_EQ(utf8(data.toSnapshot.stateNames), "a");
    EXPECT_EQ(utf8(data.nextSnapshot.stateNames), "a b");
    EXPECT_NEAR(data.morphFactor, ease(0.6), 1e-12);

    struct Step { const char* name; double time; const char* from; const char* to; double factor; int ready; };
    // At 10.9 the factor would be about 0.9755, so the fade to "a" is cut short and the one to "a
    // b" starts with factor 0 and ends at 11.9. That tick makes both snapshots equal, and
    // state-ready follows one tick later, at 11.95. A further run at 12.0 would turn "ready" back
    // to 1.
    const Step steps[] = {
        {"0.9045 is not past 0.95: the fade to a goes on", 10.8,  "a",   "a",   ease(0.8), 1},
        {"past 0.95: a full fade from a to a b starts",     10.9,  "a",   "a b", 0.0,       1},
        {"halfway",                                         11.4,  "a",   "a b", 0.5,       1},
        {"the end: nothing queued behind it",               11.9,  "a b", "a b", 0.0,       1},
        {"the next tick finds nothing running",             11.95, "a b", "a b", 0.0,       0},
        {"unsubscribed: state-ready runs no more",          12.0,  "a b", "a b", 0.0,       0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        renderAt(s.time);
        // The first step compares the snapshot the fade started from ("" before a).
        const char* from = s.time < 10.9 ? "" : s.from;
        EXPECT_EQ(utf8(data.fromSnapshot.stateNames), from);
        EXPECT_EQ(utf8(data.toSnapshot.stateNames), s.to);
        EXPECT_NEAR(data.morphFactor, s.factor, 1e-12);
        EXPECT_EQ(v->getAttrInt("ready"), s.ready);
    }
    // State a sets "/A" and state b then replaces it with "/B", so the stored colour state is "B",
    // without the slash.
    EXPECT_EQ(utf8(data.fromSnapshot.colorState), "B");
    // The tick that ended the fade also left its own time as the start time.
    EXPECT_NEAR(data.stateMorphStart, 11.9, 1e-12);
    EXPECT_FALSE(data.isStateMorphRunning);
}

TEST_F(ViewStates, OpacityIsEasedBothWays)
{
    // The two durations serve different directions: the one on the state is used while the state
    // is active, the one on the view when no state is. They are equal here so that the two curves
    // can be compared.
    openWith("<ui:view name=\"v\" opacity=\"0.2\" duration=\"0.5\">"
             "<ui:view-state state-name=\"lit\" state-attrs=\"opacity\" opacity=\"1.0\" duration=\"0.5\"/>"
             "</ui:view>");
    CView* v = viewNamed("v");
    // Rising to the state's 1.0, then falling back to the view's own 0.2 (over the view's
    // own "duration", no state being active): eased the same way both ways, never past
    // the target and without jumping to it. 0.2 + 0.8 * (sin(-pi/4) + 1) / 2 is
    // 0.2 + 0.4 * (1 - sqrt(1/2)).
    const double quarter = 0.4 * (1.0 - std::sqrt(0.5));
    struct Case { const char* name; bool set; double time; double opacity; };
    const Case cases[] = {
        {"rising: started",          true,  3.0,   0.2},
        {"rising: a quarter",        true,  3.125, 0.2 + quarter},
        {"rising: halfway",          true,  3.25,  0.6},
        {"rising: the end",          true,  3.5,   1.0},
        {"falling: started",         false, 5.0,   1.0},
        {"falling: a quarter",       false, 5.125, 1.0 - quarter},
        {"falling: halfway",         false, 5.25,  0.6},
        {"falling: the end",         false, 5.5,   0.2},
    };
    bool isSet = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A row whose set flag differs from the current one starts a morph at its time without a
        // render, so it checks the value right after the call: still the old one. The other rows
        // step the morph that is running.
        if (c.set != isSet) {
            at(c.time);
            isSet = c.set;
            ASSERT_EQ(takeMessage(isSet ? v->setStates(CString("lit"), false) : v->unsetStates(CString("lit"), false)),
                      "");
        } else {
            renderAt(c.time);
        }
        EXPECT_NEAR(v->getAttrDouble("opacity"), c.opacity, 1e-9);
        // The placement layer takes the value as its four-decimal text.
        EXPECT_NEAR(v->opacity(), c.opacity, 1e-4);
    }
    // Compares the formula with a figure worked out separately, so a slip in the expected values
    // themselves would also be noticed.
    EXPECT_NEAR(0.2 + quarter, 0.317157, 1e-6);
    EXPECT_FALSE(v->stateData()->isAttrMorphRunning);
}

// Uses "ready" as a counter modulo 2: one run of state-ready flips it, while two runs would bring
// it back. The expected values therefore prove a single run at each point, provided the steps keep
// their order, because each one builds on the value left by the last.
TEST_F(ViewStates, StateReadyRunsWhenTheMorphsHaveEnded)
{
    openWith("<ui:view name=\"w\" width=\"100\" ready=\"0\">"
             "<ui:view-state state-name=\"wide\" state-attrs=\"width\" width=\"200\" duration=\"0.5\"/>"
             "<ui:view-state state-name=\"half\" state-attrs=\"width\" width=\"50%\" duration=\"0.5\"/>"
             "<ui:view-command on-event=\"state-ready\" toggle-attr=\"ready\"/>"
             "</ui:view>"
             "<ui:view name=\"w2\" width=\"100\" opacity=\"1\" ready=\"0\">"
             "<ui:view-state state-name=\"two\" state-attrs=\"width opacity\" width=\"150\" opacity=\"0.5\"/>"
             "<ui:view-command on-event=\"state-ready\" toggle-attr=\"ready\"/>"
             "</ui:view>"
             "<ui:view name=\"c\" color-state=\"base\" ready=\"0\">"
             "<ui:view-state state-name=\"lit\" state-attrs=\"color-state\" color-state=\"L\"/>"
             "<ui:view-command on-event=\"state-ready\" toggle-attr=\"ready\"/>"
             "</ui:view>");
    CView* w = viewNamed("w");
    CView* c = viewNamed("c");
    // The first application at initChilds ends at once: each toggled "ready" once.
    ASSERT_EQ(w->getAttrInt("ready"), 1);
    ASSERT_EQ(c->getAttrInt("ready"), 1);

    // A width morph over 0.5 s: state-ready on the tick that ends it, and only then.
    struct Step { const char* name; double time; double width; int ready; };
    // The morph runs from 1.0 to 1.5. The tick at 1.5 sets the final width and runs state-ready,
    // which turns "ready" from 1 to 0. Another run at 1.6 would show as 1.
    const Step steps[] = {
        {"started",                  1.0,  100.0,                      1},
        {"halfway",                  1.25, 100.0 + 100.0 * ease(0.5), 1},
        {"the end",                  1.5,  200.0,                      0},
        {"no longer subscribed",     1.6,  200.0,                      0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // The first row starts the morph in place of a render, and the width must still be the old
        // one right after the call.
        if (s.time == 1.0) {
            at(s.time);
            ASSERT_EQ(takeMessage(w->setStates(CString("wide"), false)), "");
        } else {
            renderAt(s.time);
        }
        EXPECT_NEAR(w->getAttrDouble("width"), s.width, 1e-9);
        EXPECT_EQ(w->getAttrInt("ready"), s.ready);
    }

    // Units that differ do not animate: the target text holds at once, and state-ready
    // runs at once.
    ASSERT_EQ(takeMessage(w->unsetStates(CString("wide"), true)), "");
    EXPECT_EQ(w->getAttrDouble("width"), 100.0);
    EXPECT_EQ(w->getAttrInt("ready"), 1);
    at(2.0);
    // "100" and "50%" have no common unit to move along. Even with a duration of 0.5 the text
    // "50%" stands right after the call and no morph is left running. The way back to "100" below
    // behaves the same.
    ASSERT_EQ(takeMessage(w->setStates(CString("half"), false)), "");
    EXPECT_EQ(text(w, "width"), "50%");
    EXPECT_FALSE(w->stateData()->isAttrMorphRunning);
    EXPECT_EQ(w->getAttrInt("ready"), 0);
    ASSERT_EQ(takeMessage(w->unsetStates(CString("half"), false)), "");
    EXPECT_EQ(text(w, "width"), "100");
    EXPECT_EQ(w->getAttrInt("ready"), 1);
    // Two morphs that both end at once: state-ready runs once, after both.
    CView* w2 = viewNamed("w2");
    ASSERT_EQ(w2->getAttrInt("ready"), 1);
    ASSERT_EQ(takeMessage(w2->setStates(CString("two"), true)), "");
    EXPECT_EQ(w2->getAttrDouble("width"), 150.0);
    EXPECT_EQ(w2->getAttrDouble("opacity"), 0.5);
    // One run turns "ready" from 1 to 0. If state-ready ran once for width and once for opacity,
    // it would be 1 again.
    EXPECT_EQ(w2->getAttrInt("ready"), 0);

    // A colour state with morph-duration 0 completes on the following tick.
    const CViewStateData& data = *c->stateData();
    at(3.0);
    // Unlike the attribute changes above, a colour state does not finish inside the call, even
    // with no duration given: it counts as running until a render.
    ASSERT_EQ(takeMessage(c->setStates(CString("lit"), false)), "");
    EXPECT_TRUE(data.isStateMorphRunning);
    EXPECT_EQ(c->getAttrInt("ready"), 1);
    // The clock has not moved since the call, so it is the tick itself that completes the fade,
    // not the passing of time.
    renderAt(3.0);
    EXPECT_FALSE(data.isStateMorphRunning);
    EXPECT_EQ(c->getAttrInt("ready"), 0);
    EXPECT_EQ(utf8(data.fromSnapshot.colorState), "baseL");
    // The same set again changes nothing: state-ready at once.
    ASSERT_EQ(takeMessage(c->setStates(CString("lit"), false)), "");
    EXPECT_EQ(c->getAttrInt("ready"), 1);
}

// Three recorders under the root view and a view whose "ping" commands run "on-event" on
// them: "one" always, "two" while "on" is set, "three" while it is not.
const char* const kCommandsMarkup =
    "<test:listener name=\"one\"/><test:listener name=\"two\"/><test:listener name=\"three\"/>"
    "<ui:view name=\"v\" has-view-states=\"true\">"
    "<ui:view-state state-name=\"on\" state-attrs=\"marker\" marker=\"x\"/>"
    "<ui:view-state state-name=\"slow\" state-attrs=\"opacity\" opacity=\"0.5\" duration=\"1\"/>"
    "<ui:view-command name=\"c1\" on-event=\"ping\" run-event=\"on-event\" run-event-target=\"ui.main.one\"/>"
    "<ui:view-command name=\"c2\" on-event=\"ping\" run-event=\"on-event\" run-event-target=\"ui.main.two\" "
    "condition-state-set=\"on\"/>"
    "<ui:view-command name=\"c3\" on-event=\"ping\" run-event=\"on-event\" run-event-target=\"ui.main.three\" "
    "condition-state-unset=\"on\"/>"
    "</ui:view>";

// A command's conditions are met only when the morphs are at rest. While one runs, neither the
// "set" nor the "unset" condition holds, whatever the state is, and the commands without a
// condition run all the same.
TEST_F(ViewStates, CommandsRunInOrderAndConditionsWaitForTheMorphs)
{
    openWith(kCommandsMarkup);
    CView* v = viewNamed("v");
    struct Case { const char* name; const char* set; const char* unset; Lines log; };
    // The rows build on each other, as no state is reset between them. In the third row "on" is
    // still set, yet "two" is silent because the opacity morph of "slow" is running. In the fourth
    // "on" is gone, yet "three" is silent for the same reason.
    const Case cases[] = {
        {"on is not set",             "",           "",       {"one  value=", "three  value="}},
        {"on is set",                 "on",         "",       {"one  value=", "two  value="}},
        {"a morph is running",        "slow",       "",       {"one  value="}},
        {"on unset, morph running",   "",           "on",     {"one  value="}},
    };
    // The clock stays at 1.0 through the loop and no render is raised, so the one-second morph of
    // "slow" cannot end between the rows.
    at(1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.set) {
            ASSERT_EQ(takeMessage(v->setStates(CString(c.set), false)), "");
        }
        if (*c.unset) {
            ASSERT_EQ(takeMessage(v->unsetStates(CString(c.unset), false)), "");
        }
        // Drops whatever was logged up to here, so the comparison covers the command alone.
        takeLog();
        ASSERT_EQ(takeMessage(v->runCommand(CString("ping"), nullptr)), "");
        EXPECT_EQ(takeLog(), c.log);
    }
    // One second after its start the morph of "slow" has ended. "slow" is still set, but "on" is
    // not, so the unset condition is now met and "three" runs.
    renderAt(2.0);
    ASSERT_EQ(takeMessage(v->runCommand(CString("ping"), nullptr)), "");
    EXPECT_EQ(takeLog(), (Lines{"one  value=", "three  value="}));

    // No commands for the name: nothing, no error.
    EXPECT_EQ(takeMessage(v->runCommand(CString("pong"), nullptr)), "");
    EXPECT_EQ(takeLog(), Lines{});
}

// Covers how a command builds the arguments of the event it runs: first the parameters from the
// object named by run-event-params, then the caller's arguments named in run-event-forward-params
// over them.
TEST_F(ViewStates, RunEventTargetsParametersAndForwarding)
{
    // The "params" object gives its ui:param-data children as arguments and also its own
    // popup-tag. The two spaces in the target list are deliberate: they must not produce an empty
    // target.
    openWith("<test:listener name=\"one\"/><test:listener name=\"two\"/>"
             "<ui:view name=\"v\">"
             "<test:plain name=\"params\" popup-tag=\"menu\"><ui:param-data name=\"p\" attr=\"value\" value=\"from-param\"/>"
             "</test:plain>"
             "<test:plain name=\"bad-params\"><test:plain name=\"odd\"/></test:plain>"
             "<ui:view-command name=\"two-targets\" on-event=\"ping\" run-event=\"on-event\" "
             "run-event-target=\"missing  ui.main.one\" run-event-params=\"ui.main.v.params\"/>"
             "<ui:view-command name=\"forwarding\" on-event=\"fwd\" run-event=\"on-event\" "
             "run-event-target=\"ui.main.two\" run-event-params=\"ui.main.v.params\" "
             "run-event-forward-params=\"value absent\"/>"
             "<ui:view-command name=\"no-target\" on-event=\"none\" run-event=\"on-event\"/>"
             "<ui:view-command name=\"bad\" on-event=\"bad\" run-event=\"on-event\" run-event-target=\"ui.main.one\" "
             "run-event-params=\"ui.main.v.bad-params\"/>"
             "<ui:view-command name=\"posted\" on-event=\"post\" run-event=\"on-event\" run-event-target=\"ui.main.two\" "
             "is-run-event-bridged=\"true\"/>"
             "</ui:view>");
    CView* v = viewNamed("v");
    auto* one = dynamic_cast<CEventListener*>(ui->findObject(CString("ui.main.one")));
    ASSERT_NE(one, nullptr);
    CVariantMap seen;
    // The arguments are copied out because the check on "popup-tag" comes after the event has
    // finished.
    one->action = [&](CEventListener&, CVariantMap& arguments) {
        seen = arguments;
        return nullptr;
    };

    {
        // The first path names nothing: logged, and the event still runs on the second.
        CRecordingConsole console;
        // The recording console lives in this block alone, so the lines it holds belong to this
        // one command.
        ASSERT_EQ(takeMessage(v->runCommand(CString("ping"), nullptr)), "");
        // The logged line names the missing target, the command and the full name of the view, and
        // the command still returns no error.
        EXPECT_EQ(console.lines(), Lines{"Target not found: 'missing' (command ping) // ui.main.v"});
        EXPECT_EQ(takeLog(), Lines{"one  value=from-param"});
        EXPECT_EQ(utf8(seen.getString("popup-tag")), "menu");
    }

    // Forwarded arguments replace parameters of the same name, keeping their type.
    CVariantMap arguments;
    // The integer 7 replaces the text "from-param" under the same name. "absent" is also listed
    // for forwarding but has no value in the map, and it is passed over without an error.
    arguments.get("value")->value.setInt(7);
    arguments.get("other")->value.setFromCString("not forwarded");
    ASSERT_EQ(takeMessage(v->runCommand(CString("fwd"), &arguments)), "");
    EXPECT_EQ(takeLog(), Lines{"two  value=7"});

    // An empty target list runs nothing.
    ASSERT_EQ(takeMessage(v->runCommand(CString("none"), nullptr)), "");
    EXPECT_EQ(takeLog(), Lines{});

    // A parameter of another tag fails before the event runs.
    EXPECT_EQ(takeMessage(v->runCommand(CString("bad"), nullptr)), "Unexpected tag 'test:plain', expected <param>.");
    EXPECT_EQ(takeLog(), Lines{});

    // Bridged: posted to the target's thread, run by its loop.
    ASSERT_EQ(takeMessage(v->runCommand(CString("post"), nullptr)), "");
    EXPECT_EQ(takeLog(), Lines{});
    // The log is still empty when runCommand returns, since the event has only been queued.
    // Pumping the loop delivers it.
    loop.pumpUntilIdle();
    EXPECT_EQ(takeLog(), Lines{"two  value="});
}

// Runs the actions of commands on the view itself and on another view. The state actions take
// their target from state-target, where "." means the view that holds the command.
TEST_F(ViewStates, StateAndAttributeActions)
{
    // Two of the commands name "ui.main.nobody", which does not exist in this markup, to check
    // that an unknown target causes no error.
    openWith("<ui:view name=\"other\" has-view-states=\"true\"/>"
             "<ui:view name=\"v\" has-view-states=\"true\" flag=\"true\">"
             "<ui:view-state state-name=\"on\" state-attrs=\"marker\" marker=\"on\"/>"
             "<ui:view-command on-event=\"both\" set-state=\"on\" state-target=\".\" set-attr=\"marker\" "
             "set-attr-value=\"cmd\"/>"
             "<ui:view-command on-event=\"remote\" set-state=\"x y\" state-target=\"ui.main.other\"/>"
             "<ui:view-command on-event=\"untarget\" set-state=\"x\" state-target=\"ui.main.nobody\"/>"
             "<ui:view-command on-event=\"unset\" unset-state=\"y\" state-target=\"ui.main.other\"/>"
             "<ui:view-command on-event=\"toggle\" toggle-state=\"x\" state-target=\"ui.main.other\"/>"
             "<ui:view-command on-event=\"flip\" toggle-attr=\"flag\"/>"
             "<ui:view-command on-event=\"flip-new\" toggle-attr=\"fresh\" toggle-attr-target=\"ui.main.nobody\"/>"
             "<ui:view-command on-event=\"set-other\" set-attr=\"note\" set-attr-value=\"hi\" "
             "set-attr-target=\"ui.main.other\"/>"
             "</ui:view>");
    CView* v = viewNamed("v");
    CView* other = viewNamed("other");
    // Runs one command without arguments and returns its error message, which is empty on success.
    auto run = [&](const char* event) { return takeMessage(v->runCommand(CString(event), nullptr)); };

    // States first: the state sets "marker", then the command's own value replaces it.
    ASSERT_EQ(run("both"), "");
    EXPECT_TRUE(v->isStateActive(CString("on")));
    EXPECT_EQ(text(v, "marker"), "cmd");

    // One set-state value may hold several names: "x y" sets both states on the other view.
    ASSERT_EQ(run("remote"), "");
    EXPECT_TRUE(other->isStateActive(CString("x")));
    EXPECT_TRUE(other->isStateActive(CString("y")));
    // These three run in order on the states left by "remote": the unknown target changes nothing,
    // "unset" removes y, and "toggle" finds x active and removes it. Both checks below are
    // therefore false.
    ASSERT_EQ(run("untarget"), "");
    ASSERT_EQ(run("unset"), "");
    ASSERT_EQ(run("toggle"), "");
    EXPECT_FALSE(other->isStateActive(CString("x")));
    EXPECT_FALSE(other->isStateActive(CString("y")));

    struct Case { const char* name; const char* event; CObject* object; const char* attribute; int value; };
    // The rows depend on their order: the first flip reads the text "true" as set and writes 0,
    // and the second turns that 0 into 1. In the last row the attribute does not exist yet and its
    // target is not found, and the new value appears on the view itself.
    const Case cases[] = {
        {"true becomes 0",                      "flip",     v, "flag",  0},
        {"0 becomes 1",                         "flip",     v, "flag",  1},
        {"absent, on the view itself, gives 1", "flip-new", v, "fresh", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(c.event), "");
        EXPECT_EQ(c.object->getAttrInt(c.attribute), c.value);
    }
    // With a target that does exist, the attribute is written there and not on the view that ran
    // the command.
    ASSERT_EQ(run("set-other"), "");
    EXPECT_EQ(text(other, "note"), "hi");
}

// Each row is markup that must stop the window from opening, and the text of the error is part of
// the check. The first three place a view's helper child under an object that is not a view; the
// others leave out or misuse what a state needs.
TEST_F(ViewStates, MarkupChildrenNeedAViewAndAState)
{
    struct Case { const char* name; const char* markup; const char* error; };
    // In the last row "duration" may not be listed in state-attrs, because on a state it already
    // gives the length of the morph and could not also be a value to apply.
    const Case cases[] = {
        {"state under an object",   "<test:plain name=\"p\"><ui:view-state state-name=\"a\" state-attrs=\"x\"/></test:plain>",
         "Parent object is not a view."},
        {"command under an object", "<test:plain name=\"p\"><ui:view-command on-event=\"a\"/></test:plain>",
         "Parent object is not a view."},
        {"slot under an object",    "<test:plain name=\"p\"><ui:view-color-slot color=\"a\"/></test:plain>",
         "Parent object is not a view."},
        {"state without a name",    "<ui:view name=\"v\"><ui:view-state state-attrs=\"x\"/></ui:view>",
         "State name is empty."},
        {"state without attributes","<ui:view name=\"v\"><ui:view-state name=\"s\" state-name=\"a\"/></ui:view>",
         "The state-attrs attribute is empty in ui.main.v.s"},
        {"a reserved attribute",    "<ui:view name=\"v\"><ui:view-state name=\"s\" state-name=\"a\" "
                                    "state-attrs=\"x duration\"/></ui:view>",
         "Reserved attribute name specified in state-attrs in ui.main.v.s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row opens a window of its own, so the one left by the previous failed open is
        // replaced first.
        rebuild();
        EXPECT_EQ(open("width=\"200\" height=\"100\"", c.markup), c.error);
    }
}

// Destroying a state or a command must undo exactly what its init bound, or the view would go on
// using an object that no longer exists.
TEST_F(ViewStates, ReleasedChildrenUnbind)
{
    openWith("<test:listener name=\"one\"/>"
             "<ui:view name=\"v\" marker=\"own\">"
             "<ui:view-state name=\"s\" state-name=\"on\" state-attrs=\"marker\" marker=\"on\"/>"
             "<ui:view-command name=\"c\" on-event=\"ping\" run-event=\"on-event\" run-event-target=\"ui.main.one\"/>"
             "</ui:view>");
    CView* v = viewNamed("v");
    CObject* command = v->findChild(CString("c"));
    // A command renamed after its init is still released from the event it was bound to.
    ASSERT_EQ(takeMessage(command->setAttribute(CString("on-event"), CString("pong"), true)), "");
    ASSERT_EQ(takeMessage(v->runCommand(CString("ping"), nullptr)), "");
    EXPECT_EQ(takeLog(), Lines{"one  value="});
    CObject::destroy(command);
    ASSERT_EQ(takeMessage(v->runCommand(CString("ping"), nullptr)), "");
    EXPECT_EQ(takeLog(), Lines{});
    // With its last command gone the entry for the name is removed, not left behind empty.
    EXPECT_EQ(v->stateData()->commands.find(CString("ping")), nullptr);

    // A released state no longer contributes; the view's own value stays recorded.
    CObject::destroy(v->findChild(CString("s")));
    // "on" can still be set as a name, but with its definition destroyed no marker comes from it,
    // so the view's own value shows.
    ASSERT_EQ(takeMessage(v->setStates(CString("on"), true)), "");
    EXPECT_EQ(text(v, "marker"), "own");
}

// Slots write their colour names into the view's colour table at slot-index, whatever order they
// stand in. A view with shared-color uses the table of the view it names, so its slots land there
// too.
TEST_F(ViewStates, ColorSlotsNameTheirPaletteColours)
{
    openWith("<ui:view name=\"k\" color=\"knob.\">"
             "<ui:view-color-slot color=\"frame\" slot-index=\"3\"/>"
             "<ui:view-color-slot color=\"glow\" slot-index=\"1\"/>"
             "<ui:view-color-slot color=\"face\" slot-index=\"1\"/>"
             "<ui:view-color-slot color=\"frame\" slot-index=\"0\" is-color-abs-path=\"true\"/>"
             "</ui:view>"
             "<ui:view name=\"sharing\" shared-color=\"ui.main.k\">"
             "<ui:view-color-slot color=\"rim\" slot-index=\"2\"/>"
             "</ui:view>");
    // Both views must return the same pointer, not two tables with equal contents.
    CViewColorTable* table = viewNamed("k")->colorTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(viewNamed("sharing")->colorTable(), table);
    Lines slots;
    for (int32_t i = 0; i < table->slotNames.count(); ++i)
        slots.push_back(utf8(table->slotNames[i]));
    // Index 3 grew the table to four; the later of two slots at 1 wins; the sharing view
    // wrote slot 2 of the same table.
    EXPECT_EQ(slots, (Lines{"/frame", "face", "rim", "frame"}));

    // The index is asked for by name because it depends on the states the table holds. State 0 is
    // the one without a suffix.
    const int32_t hover = table->stateIndexOf(CString("hover"));
    struct Case { const char* name; int32_t slot; int32_t state; const char* path; };
    // A relative name is built as the view's colour, the slot name and the state suffix: "knob." +
    // "frame" + "_hover". For the absolute "/frame" the prefix and the slash are left out, giving
    // "frame_hover".
    const Case cases[] = {
        {"relative, hover",      3, hover, "knob.frame_hover"},
        {"relative, no suffix",  3, 0,     "knob.frame"},
        {"absolute, hover",      0, hover, "frame_hover"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(table->colorPath(table->slotNames[c.slot], c.state)), c.path);
    }
}

// Checks when a colour state becomes known to the table and when it becomes current; these are two
// separate moments.
TEST_F(ViewStates, ColourStatesReachTheTableOnTheUIThread)
{
    openWith("<ui:view name=\"v\" color-state=\"base\">"
             "<ui:view-state state-name=\"hover\" state-attrs=\"color-state\" color-state=\"_hi\" "
             "morph-duration=\"1\"/>"
             "</ui:view>");
    CView* v = viewNamed("v");
    CViewColorTable* table = v->colorTable();
    EXPECT_EQ(table->stateIndex, table->findStateIndex(CString("base")));
    at(1.0);
    // The fade is only started here, with no render yet. "base" and "_hi" are already joined and
    // entered as "base_hi", while stateIndex stays on "base" until the fade is over.
    ASSERT_EQ(takeMessage(v->setStates(CString("hover"), false)), "");
    // Both sides of the fade are known before any render thread draws them.
    EXPECT_GE(table->findStateIndex(CString("base_hi")), 0);
    EXPECT_EQ(table->stateIndex, table->findStateIndex(CString("base")));
    // The fade lasts from 1.0 to 2.0, so both of these renders are past its end, and the index is
    // read after the second.
    renderAt(3.0);
    renderAt(3.5);
    EXPECT_EQ(table->stateIndex, table->findStateIndex(CString("base_hi")));
}

} // namespace

// A view made at run time in an open window (as a knob makes its hover labels) fades in
// on the window's clock like one loaded with the window.
TEST_F(ViewStates, AViewMadeInAnOpenWindowMorphsOnItsRender)
{
    // The template is not a child of the window: it is a pattern that createChild below uses by
    // its name. Its two durations differ on purpose, as opacity must follow the 0.2 of duration
    // and not the 0.06 of morph-duration.
    openWith("<template name=\"test:faded\" class=\"ui:view\" opacity=\"0.0\" duration=\"0.2\">"
             "<ui:view-state state-name=\"show\" state-attrs=\"opacity\" opacity=\"1.0\" duration=\"0.2\" "
             "morph-duration=\"0.06\"/>"
             "</template>"
             "<ui:view name=\"host\" width=\"100\" height=\"50\"/>");
    CView* host = viewNamed("host");
    ASSERT_NE(host, nullptr);
    // The clock is set before the view is made, so its morph starts at 2.0 and ends at 2.2.
    at(2.0);
    CView* made = nullptr;
    ASSERT_EQ(takeMessage(host->createChild(made, CString("test:faded"), CString("faded"), true, nullptr, nullptr)),
              "");
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(takeMessage(made->setStates(CString("show"), false)), "");
    struct Case { const char* name; double time; double opacity; };
    const Case cases[] = {
        {"started",  2.0,  0.0},
        {"halfway",  2.1,  0.5},
        {"the end",  2.2,  1.0},
        {"after",    2.25, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first row reads the opacity straight after setStates, with no render in between. The
        // later rows depend on the new view having been subscribed to the window's render.
        if (c.time > 2.0)
            renderAt(c.time);
        EXPECT_NEAR(made->getAttrDouble("opacity"), c.opacity, 1e-9);
    }
    EXPECT_FALSE(made->stateData()->isAttrMorphRunning);
}

// The state morphs and the gradient animation both step on the window's "render",
// whichever started first; the end of the one leaves the other running.
TEST_F(ViewStates, MorphsAndTheGradientAnimationShareTheWindowsRender)
{
    // The gradient's position t seconds after its start: one cycle in pi^2 / 10 seconds.
    const auto position = [](double t) {
        // The angle grows by 20 / pi per second, so a full turn of 2 * pi takes pi^2 / 10, about
        // 0.987 seconds. The shift by pi / 2 makes it start at 0. After 0.25 seconds it is about
        // 0.51, and after 0.75 about 0.47 on the way down.
        const double pi = 3.14159265358979323846;
        return 0.5 + 0.5 * std::sin(t * 20.0 / pi - pi / 2.0);
    };
    struct Case { const char* name; bool gradientFirst; };
    const Case cases[] = {
        {"gradient first", true},
        {"morph first", false},
    };
    // The two rows differ in nothing but which of the two subscribes first, and a fresh window for
    // each keeps the subscriptions of the first row out of the second.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        openWith("<ui:view name=\"v\" opacity=\"0.2\" duration=\"0.5\">"
                 "<ui:view-state state-name=\"lit\" state-attrs=\"opacity\" opacity=\"1.0\" duration=\"0.5\"/>"
                 "</ui:view>");
        CView* v = viewNamed("v");
        ASSERT_NE(v, nullptr);
        const auto animate = [&](const char* on) {
            ASSERT_EQ(takeMessage(v->setAttribute(CString("is-gradient-animated"), CString(on), true)), "");
        };
        // Both start at the same clock time, so the gradient's t is the render time minus 3.0 in
        // either order.
        at(3.0);
        if (c.gradientFirst)
            animate("true");
        ASSERT_EQ(takeMessage(v->setStates(CString("lit"), false)), "");
        if (!c.gradientFirst)
            animate("true");

        renderAt(3.25);
        EXPECT_NEAR(v->getAttrDouble("opacity"), 0.6, 1e-9);
        EXPECT_NEAR(v->colorTable()->variantPosition, position(0.25), 1e-12);
        // This tick ends the morph, and with it the morph's need for the event. The check at 3.75
        // shows that the gradient was not unsubscribed along with it.
        renderAt(3.5);
        EXPECT_NEAR(v->getAttrDouble("opacity"), 1.0, 1e-9);
        EXPECT_FALSE(v->stateData()->isAttrMorphRunning);
        renderAt(3.75);
        EXPECT_NEAR(v->colorTable()->variantPosition, position(0.75), 1e-12) << "on after the morph";

        // The gradient switched off goes back to 0 at the next render; a morph started
        // later still runs.
        animate("false");
        renderAt(4.0);
        EXPECT_EQ(v->colorTable()->variantPosition, 0.0);
        // By now neither of the two is running, so this morph has to subscribe to the render anew.
        // It falls from 1.0 to 0.2 over the view's own 0.5 seconds, which puts it at 0.6 at 5.25.
        at(5.0);
        ASSERT_EQ(takeMessage(v->unsetStates(CString("lit"), false)), "");
        renderAt(5.25);
        EXPECT_NEAR(v->getAttrDouble("opacity"), 0.6, 1e-9);
        renderAt(5.5);
        EXPECT_NEAR(v->getAttrDouble("opacity"), 0.2, 1e-9);
        // The listen map is keyed by the sender's full name and then by the event. No entry for
        // the renderer, or one without "render", both mean that the view has let go of the event
        // after its last step.
        auto* senders = v->listenMap().find(renderer->getFullName());
        EXPECT_FALSE(senders && senders->value.find(CString("render"))) << "nothing left to step";
    }
}
