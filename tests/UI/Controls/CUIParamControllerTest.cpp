// The gesture engine on the real audio side: what a drag, the wheel, the update timer and
// a reset send, and how many undo steps they leave.

#include "ParamControlTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

using UIParamController = ParamControlTest;

// Bands are 0 .. 100, so plain values are normalised values x 100. The elements start at
// 20, 60, 90 (scale centre 0.55); one pixel is 0.001 x sensitivity.
TEST_F(UIParamController, ModePositionAndGainGiveTheseValues)
{
    struct Case
    {
        const char* name;
        uint32_t mode;
        const char* vertical;
        const char* sensitivity;
        double x, y;
        bool invert;
        double expected[3];
    };
    const Case cases[] = {
        {"shift, down 100",             1, "true",  "1", 0, 100,  false, {10, 50, 80}},
        {"shift, up 100, gain 2",       1, "true",  "2", 0, -100, false, {40, 80, 100}},
        {"shift, right 100 (x negated)", 1, "false", "1", 100, 0, false, {30, 70, 100}},
        {"shift, down 100, inverted",   1, "true",  "1", 0, 100,  true,  {30, 70, 100}},
        {"scale, down 100",             0, "true",  "1", 0, 100,  false, {23.5, 59.5, 86.5}},
        {"scale, right 200",            0, "false", "1", 200, 0,  false, {13, 61, 97}},
        {"scale, up 50, gain 4",        0, "true",  "4", 0, -50,  false, {13, 61, 97}},
        {"shift, no move",              1, "true",  "1", 0, 0,    false, {20, 60, 90}},
        // Without the attribute the gain is 1, as if it were given.
        {"shift, down 100, no gain",    1, "true",  nullptr, 0, 100, false, {10, 50, 80}},
    };
    buildWindow();
    CParamBridge* bands = bridge("bands");
    ASSERT_TRUE(bands->hasInfo());
    CUIParam* param = bound(holder, "bands", "bands");
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPlain(param, {20, 60, 90});
        const std::string name = "c" + std::to_string(index++);
        CUIParamController* control =
            c.sensitivity ? controller(name.c_str(), "bands", {{"is-vertical", c.vertical}, {"sensitivity", c.sensitivity}})
                          : addChild<CUIParamController>(knob, name.c_str(), "ui:ui-param-controller",
                                                         {{"is-vertical", c.vertical},
                                                          {"ui-param", "ui.editor.holder.bands"},
                                                          {"interface-client", "ui.editor.client"}});
        ASSERT_NE(control, nullptr);
        pointAt(0, 0);
        control->beginEdit(c.mode, -1, -1, nullptr, false, false);
        EXPECT_EQ(control->editCount(), 3);
        dragTo(control, c.x / 2, c.y / 2, c.invert);
        dragTo(control, c.x, c.y, c.invert);
        control->endEdit();
        tick();
        for (int e = 0; e < 3; ++e)
            EXPECT_NEAR(audioValue("bands", 0, e), c.expected[e], 1e-9) << "element " << e;
    }
}

TEST_F(UIParamController, OneGestureIsOneUndoStepBegunByItsFirstStep)
{
    buildWindow();
    bridge("width");
    CUIParam* param = bound(holder, "width", "width", "1");
    CUIParamController* control = controller("control", "width");
    const Strings before = history();
    commands();

    // endEdit alone does nothing.
    control->endEdit();
    EXPECT_EQ(commands(), Strings{});

    pointAt(0, 0);
    control->beginEdit(1, 0, 1, nullptr, false, false);
    EXPECT_FALSE(control->isChangeBegun());
    EXPECT_EQ(param->gestureDepth(), 0u);
    EXPECT_EQ(commands(), Strings{});
    // The first step writes the start value, even at position 0, and begins the change.
    dragTo(control, 0, 0);
    EXPECT_TRUE(control->isChangeBegun());
    EXPECT_EQ(param->gestureDepth(), 1u);
    dragTo(control, 0, -10);
    dragTo(control, 0, -20);
    control->endEdit();
    const Strings sent = commands();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], "change-param u1 g1 [0+1] 50");
    EXPECT_EQ(sent[1], "change-param u1 g1 [0+1] 60");
    EXPECT_EQ(sent[2], "change-param u1 g1 [0+1] 70");
    EXPECT_EQ(sent[3], "submit-undo-data u1 'Width change (Side)'");
    // The next gesture's entry is opened at once.
    EXPECT_EQ(sent[4], "create-undo-data u2 '' m0 k-1");
    EXPECT_EQ(param->gestureDepth(), 0u);
    Strings after = history();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back(), "Width change (Side)");

    // A gesture without steps sends nothing and adds no step; endEdit again does nothing.
    control->beginEdit(1, 0, 1, nullptr, false, false);
    control->endEdit();
    control->endEdit();
    EXPECT_EQ(history().size(), after.size());
}

// A gesture whose release never came (the control was disabled, or the caller forgot)
// used to be dropped by the next beginEdit: its change and undo entry stayed open and the
// next gesture's changes were filed under the same step.
TEST_F(UIParamController, BeginEditOverABegunChangeEndsItFirst)
{
    buildWindow();
    bridge("width");
    CUIParam* param = bound(holder, "width", "width", "1");
    CUIParamController* control = controller("control", "width");
    const size_t before = history().size();
    pointAt(0, 0);
    control->beginEdit(1, 0, 1, nullptr, false, false);
    dragTo(control, 0, -10);
    ASSERT_TRUE(control->isChangeBegun());
    control->beginEdit(1, 0, 1, nullptr, false, false);
    EXPECT_FALSE(control->isChangeBegun());
    EXPECT_EQ(param->gestureDepth(), 0u);
    EXPECT_EQ(history().size(), before + 1);
    dragTo(control, 0, -20);
    control->endEdit();
    EXPECT_EQ(param->gestureDepth(), 0u);
    EXPECT_EQ(history().size(), before + 2);
    EXPECT_DOUBLE_EQ(audioValue("width", 1), 70.0);
}

// The undo entry a controller keeps open between gestures goes with the controller
// (closing the editor used to leave one pending on the audio side per control); a gesture
// still open is ended first, as one undo step.
TEST_F(UIParamController, ARemovedControllerLeavesNoUndoEntryOpen)
{
    struct Case
    {
        const char* name;
        bool inGesture;
    };
    const Case cases[] = {
        {"idle", false},
        {"in a gesture", true},
    };
    buildWindow();
    bridge("width");
    CUIParam* param = bound(holder, "width", "width", "1");
    tick();
    commands();
    // "create-undo-data u3 ..." gives "u3".
    const auto undoIdOf = [](const std::string& line) {
        const size_t start = line.find(' ') + 1;
        return line.substr(start, line.find(' ', start) - start);
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CUIParamController* control = controller(("c" + std::to_string(index++)).c_str(), "width");
        ASSERT_NE(control, nullptr);
        const Strings opened = commands();
        ASSERT_EQ(opened.size(), 1u) << ::testing::PrintToString(opened);
        const std::string idle = undoIdOf(opened[0]);
        const size_t before = history().size();
        Strings expected;
        if (c.inGesture) {
            pointAt(0, 0);
            control->beginEdit(1, 0, 1, nullptr, false, false);
            dragTo(control, 0, -10);
            ASSERT_EQ(commands().size(), 1u);
            expected = {"submit-undo-data " + idle + " 'Width change (Side)'"};
        }
        CObject::destroy(control);
        Strings sent = commands();
        if (c.inGesture) {
            ASSERT_EQ(sent.size(), 3u);
            const std::string next = undoIdOf(sent[1]);
            expected.push_back("create-undo-data " + next + " '' m0 k-1");
            expected.push_back("remove-undo-data " + next);
        } else {
            expected = {"remove-undo-data " + idle};
        }
        EXPECT_EQ(sent, expected);
        EXPECT_EQ(param->gestureDepth(), 0u);
        EXPECT_EQ(history().size(), before + (c.inGesture ? 1 : 0));
    }
}

TEST_F(UIParamController, ScaleCentre)
{
    struct Case
    {
        const char* name;
        double count;
        std::initializer_list<double> plain;
        double centre;
    };
    const Case cases[] = {
        {"three elements", 3, {20, 90, 60}, 0.55},
        {"one element", 1, {70, 10, 10}, 0.7},
        {"no element", 0, {20, 90, 60}, 0.5},
    };
    buildWindow();
    bridge("bands");
    bridge("single");
    CUIParam* param = bound(holder, "bands", "bands");
    CUIParam* count = bound(holder, "count", "single");
    CUIParamController* control = controller("control", "bands", {{"ui-param-count", "ui.editor.holder.count"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPlain(param, c.plain);
        setPlain(count, {c.count});
        EXPECT_NEAR(control->getScaleCentre(), c.centre, 1e-12);
        EXPECT_EQ(control->getEditCount(), int32_t(c.count));
    }
}

TEST_F(UIParamController, ScaleGesturesShowTheirPercentage)
{
    struct Case
    {
        const char* name;
        double y;  // pixels; delta = y / 1000
        const char* text;
    };
    const Case cases[] = {
        {"no move", 0, "100%"},
        {"delta 0.123", 123, "88%"},
        {"delta 1.5", 1500, "-50%"},
        {"delta -0.006", -6, "101%"},
    };
    buildWindow();
    bridge("width");
    bound(holder, "width", "width");
    CObject* readoutOwner = addChild<CObject>(holder, "readout-owner", "test:plain", {});
    CObject* readout = addChild<CObject>(readoutOwner, "readout", "test:plain", {});
    CUIParamController* control =
        controller("control", "width", {{"scale-readout", "ui.editor.holder.readout-owner.readout"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pointAt(0, 0);
        CVariantMap start;
        start.get("element")->value.setFromCString("0");
        start.get("element-count")->value.setFromCString("1");
        EXPECT_EQ(takeMessage(control->runEvent("start-scale", start)), "");
        EXPECT_EQ(utf8(readout->getAttrString("title")), "100%");
        EXPECT_EQ(readoutOwner->getAttrInt("is-hidden", -1), 0);
        pointAt(0, c.y);
        CVariantMap advance;
        EXPECT_EQ(takeMessage(control->runEvent("advance-scale", advance)), "");
        EXPECT_EQ(utf8(control->scaleText()), c.text);
        EXPECT_EQ(utf8(readout->getAttrString("title")), c.text);
        EXPECT_EQ(takeMessage(control->runEvent("finish-scale")), "");
        EXPECT_EQ(readoutOwner->getAttrInt("is-hidden", -1), 1);
        EXPECT_FALSE(control->isActive());
    }
}

// "steps" is discrete, 0 .. 10, default 5 (normalised 0.5).
TEST_F(UIParamController, DiscreteDragsSnapAndTheWheelStepsOneUnit)
{
    buildWindow();
    bridge("steps");
    CUIParam* param = bound(holder, "steps", "steps");
    CUIParamController* control = controller("control", "steps");
    pointAt(0, 0);
    control->beginEdit(1, 0, 1, nullptr, false, false);
    dragTo(control, 0, 74.9);  // 0.4251 -> 4.251
    tick();
    EXPECT_DOUBLE_EQ(audioValue("steps"), 4.0);
    dragTo(control, 0, -60);   // 0.56 -> 5.6
    tick();
    EXPECT_DOUBLE_EQ(audioValue("steps"), 6.0);
    // Once the change has begun the wheel does nothing.
    control->wheel(0, 1, false, 1.0);
    tick();
    EXPECT_DOUBLE_EQ(audioValue("steps"), 6.0);
    control->endEdit();

    struct Case
    {
        const char* name;
        double delta;
        double expected;
    };
    // Any delta at or below 0.01 steps down.
    const Case wheelCases[] = {
        {"up", 1.0, 7}, {"up a little", 0.02, 8}, {"0.01", 0.01, 7}, {"0.005", 0.005, 6}, {"down", -3.0, 5},
    };
    for (const Case& c : wheelCases) {
        SCOPED_TRACE(c.name);
        control->wheel(0, 1, false, c.delta);
        tick();
        EXPECT_DOUBLE_EQ(audioValue("steps"), c.expected);
    }

    // Before the first step the wheel moves the value and the start value alike: a drag
    // step at position 0 then writes the wheeled value, not the old one.
    pointAt(0, 0);
    control->beginEdit(1, 0, 1, nullptr, false, false);
    control->wheel(0, 1, false, 1.0);
    tick();
    EXPECT_DOUBLE_EQ(audioValue("steps"), 6.0);
    dragTo(control, 0, 0);
    control->endEdit();
    tick();
    EXPECT_DOUBLE_EQ(audioValue("steps"), 6.0);
    EXPECT_EQ(param->gestureDepth(), 0u);
}

TEST_F(UIParamController, UpdateTimerCoalescesWritesPerElement)
{
    buildWindow();
    bridge("bands");
    CUIParam* param = bound(holder, "bands", "bands");
    setPlain(param, {20, 60, 90});
    CUIParamController* control = controller("control", "bands", {{"update-fps", "30"}});
    ASSERT_NE(control->updateTimer(), nullptr);
    commands();
    pointAt(0, 0);
    control->beginEdit(1, -1, -1, nullptr, false, false);
    dragTo(control, 0, 10);
    dragTo(control, 0, 50);
    EXPECT_EQ(commands(), Strings{});
    EXPECT_EQ(takeMessage(control->updateTimer()->runEventBridged("tick", false)), "");
    EXPECT_EQ(commands(), (Strings{"change-param u1 g0 [0+1] 15", "change-param u1 g0 [1+1] 55",
                                   "change-param u1 g0 [2+1] 85"}));
    // A tick without new values writes nothing.
    EXPECT_EQ(takeMessage(control->updateTimer()->runEventBridged("tick", false)), "");
    EXPECT_EQ(commands(), Strings{});
    // endEdit flushes the last values before the commit.
    dragTo(control, 0, 100);
    control->endEdit();
    const Strings sent = commands();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], "change-param u1 g0 [0+1] 10");
    EXPECT_EQ(sent[1], "change-param u1 g0 [1+1] 50");
    EXPECT_EQ(sent[2], "change-param u1 g0 [2+1] 80");
    EXPECT_EQ(sent[3].rfind("submit-undo-data u1", 0), 0u) << sent[3];
    EXPECT_EQ(sent[4].rfind("create-undo-data u2", 0), 0u) << sent[4];
    // A rate below 1 removes the timer; writes are immediate again.
    EXPECT_EQ(takeMessage(control->setAttribute("update-fps", CString("0"), true)), "");
    EXPECT_EQ(control->updateTimer(), nullptr);
    control->beginEdit(1, 0, 1, nullptr, false, false);
    dragTo(control, 0, 0);
    EXPECT_EQ(commands().size(), 1u);
    control->endEdit();
}

// Items "name;number" name groups from 1; the gesture mirrors its change into them.
TEST_F(UIParamController, ActiveGroupsReceiveTheSameChange)
{
    buildWindow();
    bridge("width");
    CUIParam* param = bound(holder, "width", "width", "0");
    CValueList* list = addChild<CValueList>(holder, "groups", "ui:value-list-manual", {});
    CStringArray items;
    for (const char* text : {"A;1", "B;2", "no-number", "C;3;x"})
        items.add(CString(text));
    ASSERT_EQ(takeMessage(list->setValues(items)), "");
    CUIParamController* control =
        controller("control", "width", {{"active-audio-groups", "ui.editor.holder.groups"}});
    setPlain(param, {500}, 0);
    setPlain(param, {200}, 1);

    // Without multi-group editing only the own group moves.
    pointAt(0, 0);
    control->beginEdit(1, 0, 1, nullptr, false, false);
    dragTo(control, 0, -100);
    control->endEdit();
    EXPECT_TRUE(control->activeGroups().isEmpty());
    tick();
    EXPECT_DOUBLE_EQ(audioValue("width", 0), 600.0);
    EXPECT_DOUBLE_EQ(audioValue("width", 1), 200.0);

    control->multiGroupEdit = true;
    pointAt(0, 0);
    control->beginEdit(1, 0, 1, nullptr, false, false);
    dragTo(control, 0, -100);
    control->endEdit();
    ASSERT_EQ(control->activeGroups().count(), 2);
    EXPECT_EQ(control->activeGroups()[0], 0);
    EXPECT_EQ(control->activeGroups()[1], 1);
    tick();
    EXPECT_DOUBLE_EQ(audioValue("width", 0), 700.0);
    EXPECT_DOUBLE_EQ(audioValue("width", 1), 300.0);
    EXPECT_DOUBLE_EQ(audioValue("width", 2), 50.0);

    // A reset goes to the groups as last refreshed.
    commands();
    control->resetToDefault(0, 1);
    Strings resets;
    for (const std::string& line : commands())
        if (line.rfind("reset-param", 0) == 0)
            resets.push_back(line.substr(line.find(" g")));
    EXPECT_EQ(resets, (Strings{" g0 e0 f0", " g1 e0 f0"}));
}

TEST_F(UIParamController, WithoutUIParamNothingHappens)
{
    buildWindow();
    CUIParamController* control = controller("control", "missing");
    // Its init opened the first undo entry.
    EXPECT_EQ(commands(), Strings{"create-undo-data u1 '' m0 k-1"});
    pointAt(0, 0);
    control->beginEdit(1, -1, -1, nullptr, false, false);
    EXPECT_FALSE(control->isActive());
    control->drag(false, false, false);
    control->wheel(0, 1, false, 1.0);
    control->resetToDefault(-1, -1);
    control->endEdit();
    EXPECT_EQ(control->getEditCount(), 0);
    EXPECT_EQ(commands(), Strings{});
}

} // namespace
} // namespace zek::test
