// CKnob gestures and hover on the real audio side, the view events raised directly: the
// radial value, which press starts which drag, linked knobs through ctrl and the right
// button, "adjust-value", the glow fade on the window's clock and the labels on hover.

#include "ConsoleLines.h"
#include "KnobTestSupport.h"

#include "Core/CVariantMap.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CParamGroupSelector.h"
#include "UI/Parameters/CUIParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zek::test {
namespace {

// The product's knob: 74 x 74, centre (37, 33.5), inner radius 19.98, outer 32.56.
constexpr double kCX = 37.0;
// Written as height times the templates' center-y, so it stays equal to the centre the knob
// computes from its own attributes; presses placed relative to it then have exact distances.
constexpr double kCY = 74.0 * 0.4527027027027027;

// Every test builds a window with buildGestureWindow, places knobs with containedKnob and raises
// events with send, which returns the error text, so an expected "" means that the handler
// succeeded. Values are read back through norm and shown on the UI side, or through audioValue
// after a tick.
class KnobGestures : public KnobTest
{
protected:
    // Knob templates "test:gknob-<param>" whose UI param follows the group selector
    // "ui.editor.selector" (group 1), the value labels' template, and the main view
    // naming its window.
    void buildGestureWindow(std::initializer_list<const char*> params)
    {
        // The templates are collected before the window is built because buildKnobWindow takes
        // them as one string. Radii are fractions of the 74 pixel size: 0.27 gives 19.98 and 0.44
        // gives 32.56.
        std::string xml;
        for (const char* name : params)
            xml += std::string("<template name='test:gknob-") + name +
                   "' class='ui:knob' placement='top' width='74' height='74' center-x='0.5'"
                   " center-y='0.4527027027027027' inner-radius='0.27' outer-radius='0.44'"
                   " zone-start='0.89' zone-end='0.60' color-swatch='ui.swatch' color-index='1'"
                   " is-knob-labels='true' knob-labels-tag='test:labels' knob-label-count='7'>"
                   "<ui:ui-param name='ui-param' bridge='ui.editor." +
                   name + "' group-selector='ui.editor.selector'/>"
                   "<ui:ui-param-controller name='ui-param-controller' sensitivity='1'"
                   " ui-param='^.ui-param' interface-client='ui.editor.client'/>"
                   "</template>";
        xml += "<template name='test:labels' class='ui:knob-labels' placement='overlay' width='100' height='100'/>";
        buildKnobWindow(params, xml);
        // Comes after buildKnobWindow because it hangs under editor.holder. The name "selector" is
        // what the templates' group-selector path ends in, and group-index 1 is the group that
        // norm and audioValue read.
        selector = addChild<CParamGroupSelector>(editor.holder, "selector", "ui:param-group-selector",
                                                 {{"interface-client", "^client"}, {"group-index", "1"}});
        ASSERT_NE(selector, nullptr);
        // listensToRender looks up its sender under this same "ui.window" name, so the two strings
        // must change together.
        ASSERT_EQ(takeMessage(mainView->setAttribute(CString("window"), CString("ui.window"), true)), "");
    }

    // A knob "knob-base" in a container "ui.main.<container>", as the product places them.
    CKnob* containedKnob(const char* container, const char* param, Attributes more = {})
    {
        CView* box = addChild<CView>(mainView, container, "ui:view", {{"placement", "top"}});
        // Attributes of the single knob, such as "linked-knob", go on top of the template's. They
        // are passed at creation, which is why a test that needs another link or inversion makes a
        // new knob.
        CVariantMap late;
        for (const auto& [key, value] : more)
            late.get(key.c_str())->value.setFromString(CString(value.c_str()));
        CKnob* made = nullptr;
        // EXPECT instead of ASSERT because googletest's fatal assertions need a void function and
        // this one returns the knob. Callers therefore check the returned pointer themselves.
        EXPECT_EQ(takeMessage(box->createChild(made, CString((std::string("test:gknob-") + param).c_str()),
                                               CString("knob-base"), true, &late, nullptr)),
                  "");
        // The layout is brought up to date here, since the tests use radii and press positions
        // straight after creation.
        EXPECT_EQ(takeMessage(mainView->updateArea()), "");
        return made;
    }

    // Every value travels as a double, flags and buttons included: {"is-ctrl", 1} is 1.0, and 'L'
    // or 'R' becomes its character code. Text values need a map filled by hand, as the
    // "adjust-value" test does.
    static CVariantMap args(std::initializer_list<std::pair<const char*, double>> values)
    {
        CVariantMap map;
        for (const auto& [name, value] : values)
            map.get(name)->value.setDouble(value);
        return map;
    }
    static std::string send(CKnob* k, const char* event, CVariantMap map)
    {
        return takeMessage(k->runEvent(CString(event), map));
    }
    static std::string send(CKnob* k, const char* event)
    {
        return takeMessage(k->runEvent(CString(event)));
    }
    // The normalised value of the knob's element in group 1.
    static double norm(CKnob* k) { return k->uiParam()->getNormValue(0, 1)[0]; }
    // Display units make knobs of different ranges comparable: 0.05 is 50 for "width" (0 .. 1000),
    // while "offset" (-12 .. 36) shows 0 at 0.25.
    static double shown(CKnob* k) { return k->uiParam()->normToDisplay(0, norm(k)); }
    // The listen map is searched by sender name first and by event second. A knob with no entry
    // for the window at all also counts as not listening.
    bool listensToRender(CKnob* k)
    {
        auto* senders = k->listenMap().find(CString("ui.window"));
        return senders && senders->value.find(CString("render"));
    }

    CParamGroupSelector* selector = nullptr;
};

// The range runs forward from 0.89 through the wrap at 1 to 0.60, a span of 0.71 turns. Pointing
// left (0) is 0.11 past the start, so 0.11 / 0.71. The dead sector from 0.60 to 0.89 has its
// middle at 0.745: 0.7 snaps to the end and 0.8 to the start. Equal zones mean a full turn, not an
// empty range.
TEST(KnobRadial, ValueOfTheAngle)
{
    struct Case { const char* name; double a; double s; double e; double value; };
    const Case cases[] = {
        {"start of the range",          0.89, 0.89, 0.60, 0.0},
        {"end of the range",            0.60, 0.89, 0.60, 1.0},
        {"pointing left",               0.0,  0.89, 0.60, 0.11 / 0.71},
        {"dead sector, nearer the end", 0.7,  0.89, 0.60, 1.0},
        {"dead sector, nearer start",   0.8,  0.89, 0.60, 0.0},
        {"pointing up",                 0.25, 0.89, 0.60, 0.36 / 0.71},
        {"whole circle without zones",  0.5,  0.0,  0.0,  0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(CKnob::radialValueAt(c.a, c.s, c.e), c.value, 1e-12);
    }
    // The same angle against a written-out number, so the expectation does not rest only on the
    // fractions in the table.
    EXPECT_NEAR(CKnob::radialValueAt(0.0, 0.89, 0.60), 0.15492957746478872, 1e-12);
    // Angles on screen, y growing downwards: left 1 (the same as 0), up 0.25, right 0.5,
    // down 0.75.
    EXPECT_NEAR(CKnob::angleOf(-1, 0, 0, 0), 1.0, 1e-12);
    EXPECT_NEAR(CKnob::radialValueAt(1.0, 0.89, 0.60), 0.11 / 0.71, 1e-12);
    EXPECT_NEAR(CKnob::angleOf(0, -1, 0, 0), 0.25, 1e-12);
    EXPECT_NEAR(CKnob::angleOf(1, 0, 0, 0), 0.5, 1e-12);
    EXPECT_NEAR(CKnob::angleOf(0, 1, 0, 0), 0.75, 1e-12);
}

// Distance from the centre decides. 5 lies within the inner radius of 19.98 and 25 in the ring,
// while 33 is just past the outer radius of 32.56 and starts nothing. A radial press sets the
// value at once, here to 0.11 / 0.71 for pointing left; a linear press leaves it at 0.05 until the
// pointer moves.
TEST_F(KnobGestures, ThePressPlaceChoosesTheDrag)
{
    buildGestureWindow({"width"});
    CKnob* k = containedKnob("a", "width");
    ASSERT_NE(k, nullptr);
    ASSERT_NEAR(k->innerRadius(), 19.98, 1e-9);
    ASSERT_NEAR(k->outerRadius(), 32.56, 1e-9);
    struct Case { const char* name; bool radial; double x; double y; int32_t mode; double value; };
    const Case cases[] = {
        {"centre, radial mode on",  true,  kCX + 5,  kCY,     CKnob::kDragLinear, 0.05},
        {"ring, radial mode on",    true,  kCX - 25, kCY,     CKnob::kDragRadial, 0.11 / 0.71},
        {"ring, radial mode off",   false, kCX - 25, kCY,     CKnob::kDragLinear, 0.05},
        {"outside the disc",        true,  kCX - 33, kCY,     CKnob::kDragNone,   0.05},
        {"corner",                  true,  0,        0,       CKnob::kDragNone,   0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->radialKnobMode = c.radial;
        EXPECT_EQ(send(k, "mouse-press", args({{"x", c.x}, {"y", c.y}})), "");
        EXPECT_EQ(k->dragMode(), c.mode);
        EXPECT_NEAR(norm(k), c.value, 1e-9);
        // Sent after the presses that started no drag too, so a release without a drag must be
        // harmless.
        EXPECT_EQ(send(k, "mouse-release", args({})), "");
        EXPECT_EQ(k->dragMode(), CKnob::kDragNone);
        // Back to the default for the next case.
        CUIParamValue v;
        v[0] = 0.05;
        // The radial case has moved the value, and the linear and "none" cases expect to find 0.05
        // untouched.
        k->uiParam()->setNormValue(0, 1, v);
        tick();
    }
}

// The value is set twice, about 0.155 by the press and 0.507 by the move, yet the history may grow
// by one entry only, because press to release is a single gesture.
TEST_F(KnobGestures, ARadialDragFollowsThePointerAndEndsInOneUndoStep)
{
    buildGestureWindow({"width"});
    CKnob* k = containedKnob("a", "width");
    ASSERT_NE(k, nullptr);
    settings->radialKnobMode = true;
    const size_t undoBefore = history().size();
    EXPECT_EQ(send(k, "mouse-press", args({{"x", kCX - 25}, {"y", kCY}})), "");
    // Straight up: a = 0.25.
    EXPECT_EQ(send(k, "mouse-move", args({{"x", kCX}, {"y", kCY - 25}, {"button", 'L'}})), "");
    EXPECT_NEAR(norm(k), 0.36 / 0.71, 1e-9);
    EXPECT_EQ(send(k, "mouse-release", args({})), "");
    tick();
    // "width" spans 0 .. 1000, so the normalised 0.36 / 0.71 arrives on the audio side as about
    // 507.04.
    EXPECT_NEAR(audioValue("width", 1), 1000.0 * 0.36 / 0.71, 1e-6);
    EXPECT_EQ(history().size(), undoBefore + 1);
}

TEST_F(KnobGestures, LinkedKnobsJoinWithCtrlMidDragAndMoveByTheShownAmount)
{
    buildGestureWindow({"offset", "width"});
    // The knob's own container in the list is ignored.
    CKnob* master = containedKnob("a", "offset", {{"linked-knob", "ui.main.b ui.main.a"}});
    CKnob* linked = containedKnob("b", "width");
    ASSERT_NE(master, nullptr);
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(send(master, "mouse-enter"), "");
    // Two paths are listed but only "b" counts. A knob linked to itself would be moved twice by
    // one drag.
    EXPECT_EQ(master->linkedKnobCount(), 1);

    // A linear drag measures the pointer set by pointAt, not the event's x and y, which stay at
    // the centre throughout. It must be placed before the press, which takes it as the starting
    // point. 100 pixels are 0.1 of the range.
    pointAt(100, 100);
    EXPECT_EQ(send(master, "mouse-press", args({{"x", kCX}, {"y", kCY}})), "");
    EXPECT_FALSE(master->isLinkedDragActive());
    // 100 pixels up without ctrl: 0.1 of -12 .. 36 is 4.8 shown; the linked knob stays.
    pointAt(100, 0);
    EXPECT_EQ(send(master, "mouse-move", args({{"x", kCX}, {"y", kCY}, {"button", 'L'}})), "");
    EXPECT_NEAR(shown(master), 4.8, 1e-9);
    EXPECT_NEAR(norm(linked), 0.05, 1e-12);
    // Ctrl: the linked knob joins from where it is and follows by the shown amount.
    EXPECT_EQ(send(master, "mouse-move", args({{"x", kCX}, {"y", kCY}, {"button", 'L'}, {"is-ctrl", 1}})), "");
    EXPECT_TRUE(master->isLinkedDragActive());
    EXPECT_EQ(linked->dragMode(), CKnob::kDragLinear);
    pointAt(100, -50);
    EXPECT_EQ(send(master, "mouse-move", args({{"x", kCX}, {"y", kCY}, {"button", 'L'}, {"is-ctrl", 1}})), "");
    // 150 pixels up in all: 0.25 + 0.15 = 0.40, and -12 + 0.40 * 48 = 7.2.
    EXPECT_NEAR(shown(master), 7.2, 1e-9);
    // Only the master's movement since ctrl went down counts, 7.2 - 4.8 = 2.4. It is added in
    // display units: the same normalised step of 0.05 would have moved "width" by 50.
    EXPECT_NEAR(shown(linked), 50.0 + 2.4, 1e-9);
    // Ctrl let go: the linked knob's gesture ends; it stays where it was taken.
    EXPECT_EQ(send(master, "mouse-move", args({{"x", kCX}, {"y", kCY}, {"button", 'L'}})), "");
    EXPECT_FALSE(master->isLinkedDragActive());
    EXPECT_EQ(linked->dragMode(), CKnob::kDragNone);
    pointAt(100, -100);
    EXPECT_EQ(send(master, "mouse-move", args({{"x", kCX}, {"y", kCY}, {"button", 'L'}})), "");
    // The master has moved another 50 pixels without ctrl, so an unchanged 52.4 shows that the
    // link is really cut.
    EXPECT_NEAR(shown(linked), 52.4, 1e-9);
    EXPECT_EQ(send(master, "mouse-release", args({})), "");
    tick();
    EXPECT_NEAR(audioValue("width", 1), 52.4, 1e-6);
}

// The right button takes the linked knobs along from the press, without ctrl. Ctrl and
// "is-link-inversed" each flip the direction, so both together cancel out. The master goes from 0
// to 4.8 shown, which gives 50 + 4.8 = 54.8 or 50 - 4.8 = 45.2.
TEST_F(KnobGestures, RightDragInvertsTheLinkedKnobsAsCtrlAndTheAttributeSay)
{
    buildGestureWindow({"offset", "width"});
    struct Case { const char* name; const char* inversed; double ctrlAtPress; double linkedShown; };
    const Case cases[] = {
        {"no ctrl, not inversed",   "false", 0, 54.8},
        {"ctrl, not inversed",      "false", 1, 45.2},
        {"no ctrl, inversed",       "true",  0, 45.2},
        {"ctrl, inversed",          "true",  1, 54.8},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh container names for each case, since the link target and the inversion are fixed
        // when the knob is created.
        const std::string a = "a" + std::to_string(n);
        const std::string b = "b" + std::to_string(n++);
        CKnob* master = containedKnob(a.c_str(), "offset",
                                      {{"linked-knob", "ui.main." + b}, {"is-link-inversed", c.inversed}});
        CKnob* linked = containedKnob(b.c_str(), "width");
        ASSERT_NE(master, nullptr);
        ASSERT_NE(linked, nullptr);
        // New knobs still bind to the same parameters, which keep the previous case's result. Both
        // are put back before the press: 0.05 is 50 shown for "width" and 0.25 is 0 shown for
        // "offset".
        CUIParamValue start;
        start[0] = 0.05;
        linked->uiParam()->setNormValue(0, 1, start);
        start[0] = 0.25;
        master->uiParam()->setNormValue(0, 1, start);
        tick();
        pointAt(100, 100);
        // Ctrl is given only here and not with the move below, so the direction has to be
        // remembered from the press.
        EXPECT_EQ(send(master, "mouse-press-r", args({{"x", kCX}, {"y", kCY}, {"is-ctrl", c.ctrlAtPress}})), "");
        EXPECT_TRUE(master->isLinkedDragActive());
        pointAt(100, 0);
        EXPECT_EQ(send(master, "mouse-move", args({{"x", kCX}, {"y", kCY}, {"button", 'R'}})), "");
        EXPECT_NEAR(shown(linked), c.linkedShown, 1e-9);
        EXPECT_EQ(send(master, "mouse-release-r", args({})), "");
        EXPECT_EQ(linked->dragMode(), CKnob::kDragNone);
    }
}

// The delta is subtracted in display units: 50 - 0.5 = 49.5, then 49.5 - (-10) = 59.5. The cases
// build on each other without a reset, so their order matters. Text that is no number, and zero,
// must leave the history alone as well as the value.
TEST_F(KnobGestures, AdjustValueLowersTheShownValueInOneStep)
{
    buildGestureWindow({"width"});
    CKnob* k = containedKnob("a", "width");
    ASSERT_NE(k, nullptr);
    struct Case { const char* name; const char* delta; double shown; size_t steps; };
    const Case cases[] = {
        {"a number lowers",   "0.5",  49.5, 1},
        {"negative raises",   "-10",  59.5, 1},
        {"no number",         "abc",  59.5, 0},
        {"zero",              "0",    59.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = history().size();
        CVariantMap map;
        map.get("delta")->value.setFromString(CString(c.delta));
        EXPECT_EQ(send(k, "adjust-value", map), "");
        tick();
        EXPECT_NEAR(audioValue("width", 1), c.shown, 1e-9);
        EXPECT_EQ(history().size(), before + c.steps);
    }
}

// Unlike a drag, the wheel moves linked knobs by the same normalised step, although "offset" spans
// 48 units and "width" 1000.
TEST_F(KnobGestures, WheelStepsLinkedKnobsWithCtrl)
{
    buildGestureWindow({"offset", "width"});
    CKnob* master = containedKnob("a", "offset", {{"linked-knob", "ui.main.b"}});
    CKnob* linked = containedKnob("b", "width");
    ASSERT_NE(master, nullptr);
    ASSERT_NE(linked, nullptr);
    const double masterStart = norm(master);
    EXPECT_EQ(send(master, "mouse-wheel", args({{"delta", 1}})), "");
    // The size of one notch is measured instead of assumed, so the test holds for another step
    // size as long as it is positive and constant.
    const double step = norm(master) - masterStart;
    EXPECT_GT(step, 0.0);
    EXPECT_NEAR(norm(linked), 0.05, 1e-12);
    EXPECT_EQ(send(master, "mouse-wheel", args({{"delta", 1}, {"is-ctrl", 1}})), "");
    EXPECT_NEAR(norm(master) - masterStart, 2 * step, 1e-12);
    EXPECT_NEAR(norm(linked), 0.05 + step, 1e-12);
}

// A full fade takes 0.15 s, so 0.06 s gives 0.06 / 0.15 = 0.4. Leaving at 0.4 needs only the
// remaining 0.06 s to reach 0, and half of that, at 10.09, gives 0.2. Each step sets frameTime
// before its event because the knob reads that clock while handling it.
TEST_F(KnobGestures, GlowFadesOnTheWindowClockAndListensOnlyWhileFading)
{
    buildGestureWindow({"width"});
    // Keeps the labels out of the way, so that only the glow is under test.
    settings->showKnobLabels = false;
    CKnob* k = containedKnob("a", "width");
    ASSERT_NE(k, nullptr);
    sharedData->frameTime = 10.0;
    EXPECT_EQ(send(k, "mouse-move", args({{"x", kCX}, {"y", kCY}})), "");
    EXPECT_TRUE(k->isHover());
    EXPECT_DOUBLE_EQ(k->glowLevel(), 0.0);
    EXPECT_TRUE(listensToRender(k));

    sharedData->frameTime = 10.06;
    EXPECT_EQ(send(k, "window-render"), "");
    EXPECT_NEAR(k->glowLevel(), 0.4, 1e-9);
    // Leaving: the fade-out goes on from 0.4 and ends 0.06 s later.
    EXPECT_EQ(send(k, "mouse-move", args({{"x", 0}, {"y", 0}})), "");
    EXPECT_FALSE(k->isHover());
    EXPECT_NEAR(k->glowLevel(), 0.4, 1e-9);
    sharedData->frameTime = 10.09;
    EXPECT_EQ(send(k, "window-render"), "");
    EXPECT_NEAR(k->glowLevel(), 0.2, 1e-9);
    sharedData->frameTime = 10.12;
    EXPECT_EQ(send(k, "window-render"), "");
    EXPECT_NEAR(k->glowLevel(), 0.0, 1e-9);
    // The fade is over at the first render past its end.
    sharedData->frameTime = 10.2;
    EXPECT_EQ(send(k, "window-render"), "");
    EXPECT_DOUBLE_EQ(k->glowLevel(), 0.0);
    EXPECT_FALSE(k->isGlowRunning());
    EXPECT_FALSE(listensToRender(k));
    // No labels were made with "show-knob-labels" off.
    EXPECT_EQ(k->labelsView(), nullptr);

    // A full fade-in stops listening at 1; the read-out takes the glow away.
    EXPECT_EQ(send(k, "mouse-move", args({{"x", kCX}, {"y", kCY}})), "");
    EXPECT_TRUE(listensToRender(k));
    // 0.3 s after the hover began at 10.2, well past the 0.15 s of a fade, so the level must stop
    // at exactly 1.
    sharedData->frameTime = 10.5;
    EXPECT_EQ(send(k, "window-render"), "");
    EXPECT_DOUBLE_EQ(k->glowLevel(), 1.0);
    EXPECT_FALSE(listensToRender(k));
    EXPECT_EQ(send(k, "readout-enter"), "");
    EXPECT_TRUE(listensToRender(k));
    // Exactly one full fade of 0.15 s after the read-out was entered at 10.5.
    sharedData->frameTime = 10.65;
    EXPECT_EQ(send(k, "window-render"), "");
    EXPECT_DOUBLE_EQ(k->glowLevel(), 0.0);
}

TEST_F(KnobGestures, LabelsLiveWhileThePointerIsOverTheKnobOrItsReadout)
{
    buildGestureWindow({"width"});
    settings->showKnobLabels = true;
    CKnob* k = containedKnob("a", "width");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(send(k, "mouse-move", args({{"x", kCX}, {"y", kCY}})), "");
    // Kept to check below that the very same view survives the change to the read-out. It must not
    // be dereferenced once the labels are released.
    CKnobLabels* labels = k->labelsView();
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->getName(), "knob-labels");
    // The labels take the bridge and the label count from the knob; their own template sets
    // neither.
    EXPECT_EQ(labels->getAttrString("bridge"), k->getAttrString("bridge"));
    EXPECT_EQ(labels->getAttrInt("knob-label-count"), 7);
    // Centred on the knob at the next layout: (74 - 100) / 2 = -13.
    EXPECT_EQ(takeMessage(mainView->updateArea()), "");
    ASSERT_NE(labels->area(), nullptr);
    EXPECT_DOUBLE_EQ(labels->area()->totalRect().x - k->area()->totalRect().x, -13.0);

    // Onto the read-out: the labels stay.
    EXPECT_EQ(send(k, "readout-enter"), "");
    EXPECT_EQ(send(k, "mouse-exit"), "");
    EXPECT_EQ(k->labelsView(), labels);
    // Out through the read-out: released.
    EXPECT_EQ(send(k, "readout-exit"), "");
    EXPECT_EQ(k->labelsView(), nullptr);
    // labelsView() is null at once, but the child itself is looked for only after the tick, when
    // the release has been delivered.
    tick();
    EXPECT_EQ(k->findChild(CString("knob-labels")), nullptr);
    // The next hover makes them anew.
    EXPECT_EQ(send(k, "mouse-move", args({{"x", kCX}, {"y", kCY}})), "");
    EXPECT_NE(k->labelsView(), nullptr);
}

// Setting "element" to -1 disables the knob while it is hovered. The hover, the labels and the
// glow are then dropped by the next "mouse-enter".
TEST_F(KnobGestures, ADisabledKnobDropsItsHoverAtTheNextEnter)
{
    buildGestureWindow({"width"});
    settings->showKnobLabels = true;
    CKnob* k = containedKnob("a", "width");
    ASSERT_NE(k, nullptr);
    sharedData->frameTime = 5.0;
    EXPECT_EQ(send(k, "mouse-move", args({{"x", kCX}, {"y", kCY}})), "");
    ASSERT_NE(k->labelsView(), nullptr);
    ASSERT_EQ(takeMessage(k->setAttribute(CString("element"), CString("-1"), true)), "");
    EXPECT_EQ(send(k, "mouse-enter"), "");
    EXPECT_FALSE(k->isHover());
    EXPECT_EQ(k->labelsView(), nullptr);
    // 0.2 s is longer than a whole fade: a hover still in force would show a glow of 1 here, so 0
    // tells the two apart.
    sharedData->frameTime = 5.2;
    EXPECT_EQ(send(k, "window-render"), "");
    EXPECT_DOUBLE_EQ(k->glowLevel(), 0.0);
    // Presses on a disabled knob start nothing.
    EXPECT_EQ(send(k, "mouse-press", args({{"x", kCX}, {"y", kCY}})), "");
    EXPECT_EQ(k->dragMode(), CKnob::kDragNone);
}

// A knob disabled in the middle of a drag (its own flag, or a view above it) still ends
// the drag on release: the change is closed on the audio side as one undo step, the
// cursor is shown again and the next press starts nothing.
TEST_F(KnobGestures, AKnobDisabledMidDragStillEndsTheDragOnRelease)
{
    buildGestureWindow({"width"});
    CKnob* k = containedKnob("a", "width");
    ASSERT_NE(k, nullptr);
    // The container made by containedKnob. Disabling it disables the knob from above, without
    // touching the knob's own flag.
    CView* box = dynamic_cast<CView*>(k->owner());
    ASSERT_NE(box, nullptr);
    CUIParamController* control = k->controller();
    ASSERT_NE(control, nullptr);
    struct Case
    {
        const char* name;
        CView* disabled;
        const char* release;
    };
    // The drag is always started with the left press, so the third case also shows that the right
    // button's release ends it.
    const Case cases[] = {
        {"the knob itself", k, "mouse-release"},
        {"its container", box, "mouse-release"},
        {"right button", k, "mouse-release-r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t undoBefore = history().size();
        pointAt(100, 100);
        EXPECT_EQ(send(k, "mouse-press", args({{"x", kCX}, {"y", kCY}})), "");
        // 50 pixels up change the value by 0.05. Without a real change there would be no undo step
        // to count after the release.
        pointAt(100, 50);
        EXPECT_EQ(send(k, "mouse-move", args({{"x", kCX}, {"y", kCY}, {"button", 'L'}})), "");
        // Checks that the drag is fully open (change begun, cursor hidden, gesture depth 1), as
        // the checks after the release would otherwise pass without anything having been closed.
        ASSERT_TRUE(control->isChangeBegun());
        EXPECT_TRUE(control->dragState().cursorHidden);
        EXPECT_EQ(k->uiParam()->gestureDepth(), 1u);

        // Disabled between move and release: the release must get through although the knob no
        // longer accepts presses.
        ASSERT_EQ(takeMessage(c.disabled->setDisabled(true)), "");
        EXPECT_EQ(send(k, c.release, args({})), "");
        EXPECT_EQ(k->dragMode(), CKnob::kDragNone);
        EXPECT_FALSE(control->isActive());
        EXPECT_FALSE(control->isChangeBegun());
        EXPECT_FALSE(control->dragState().cursorHidden);
        EXPECT_EQ(k->uiParam()->gestureDepth(), 0u);
        tick();
        EXPECT_EQ(history().size(), undoBefore + 1);
        // Disabled, a press starts nothing and a release has nothing to end.
        EXPECT_EQ(send(k, "mouse-press", args({{"x", kCX}, {"y", kCY}})), "");
        EXPECT_EQ(send(k, c.release, args({})), "");
        EXPECT_EQ(k->dragMode(), CKnob::kDragNone);
        tick();
        EXPECT_EQ(history().size(), undoBefore + 1);
        // Enabled again for the next case, whose press would otherwise start nothing.
        ASSERT_EQ(takeMessage(c.disabled->setDisabled(false)), "");
    }
}

} // namespace
} // namespace zek::test
