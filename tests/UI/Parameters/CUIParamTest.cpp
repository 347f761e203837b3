// The UI parameter: which "param-change" reaches its owner, its activity, the values of
// the simple and shared-attribute bindings as text, group selectors (a selector without
// a group included) and the group copy.

#include "UIParamTestSupport.h"

#include "Core/CSharedAttribute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

// Builds the test tree before each test, so the tests add only their own bridges, owners and
// parameters.
class UIParamBindingTest : public UIParamTest
{
protected:
    void SetUp() override
    {
        UIParamTest::SetUp();
        build();
    }

    // Raises "param-change" on a bridge as it raises it after applying a change.
    static void raiseParamChange(CParamBridge* bridge, int32_t group, int32_t first, int32_t count, bool replacing)
    {
        // The event is raised by hand and no value is written, so a case can name any group and
        // element range, even one that no real change would give.
        CVariantMap arguments;
        arguments.get("group")->value.setInt(group);
        arguments.get("element-offset")->value.setInt(first);
        arguments.get("element-count")->value.setInt(count);
        arguments.get("is-replacing")->value.setInt(replacing ? 1 : 0);
        EXPECT_EQ(takeMessage(bridge->runEventBridged(CParamBridge::kParamChange, arguments, false)), "");
    }
};

// Each case raises one event for elements 2 to 4 and looks at what the owner of a knob on group 1
// is told.
TEST_F(UIParamBindingTest, ParamChangesReachTheUIParametersTheyConcern)
{
    struct Case
    {
        const char* name;
        const char* bridgeName;
        const char* ownGroup;
        bool anyGroup;
        int32_t eventGroup;
        bool reaches;
    };
    // The group 9999 stands for all groups. A knob otherwise hears only of its own group, unless
    // is-update-on-any-group is set or the parameter has a single group, where the group number
    // does not matter.
    const Case cases[] = {
        {"all groups", "width", "1", false, 9999, true},
        {"own group", "width", "1", false, 1, true},
        {"another group", "width", "1", false, 2, false},
        {"another group, any group set", "width", "1", true, 2, true},
        {"single-group parameter", "single", "1", false, 2, true},
    };
    CParamBridge* width = bridge("width");
    CParamBridge* single = bridge("single");
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new owner for each case lets the knob keep the same name, so the expected message is
        // the same text throughout.
        CTestParamOwner* holder = owner(("holder" + std::to_string(index++)).c_str());
        Attributes more;
        if (c.anyGroup)
            more.emplace_back("is-update-on-any-group", "true");
        bound(holder, "knob", c.bridgeName, c.ownGroup, more);
        // Taking the messages also clears them, which drops the ones from registration and leaves
        // only what the event causes.
        holder->take();
        raiseParamChange(std::string(c.bridgeName) == "width" ? width : single, c.eventGroup, 2, 3, false);
        EXPECT_EQ(holder->take(), c.reaches ? Strings{"update knob 2 3"} : Strings{});
        CObject::destroy(holder);
    }
    // A replacing change stands for every element: count 0.
    CTestParamOwner* holder = owner("replacing");
    bound(holder, "knob", "width", "1");
    holder->take();
    raiseParamChange(width, 1, 0, 3, true);
    EXPECT_EQ(holder->take(), Strings{"update knob 0 0"});
}

TEST_F(UIParamBindingTest, ActivityFollowsTheBinding)
{
    bridge("width");
    // No parameter has this name, so the bridge exists but never gets any information, and the
    // knob bound to it stays inactive.
    bridge("missing", modMain("ui-test.no-such-param"));
    CTestParamOwner* holder = owner("holder");
    CUIParam* unbound = uiParam(holder, "unbound", {});
    CUIParam* knob = bound(holder, "knob", "width");
    CUIParam* waiting = bound(holder, "waiting", "missing");
    CUIParam* below = bound(holder, "below", "width", "0", {{"element", "-1"}});
    // The order is registration, then activity, then a first update of everything. The parameter
    // without a binding is told nothing about activity, and the one at element -1 starts out
    // active.
    EXPECT_EQ(holder->take(), (Strings{"registered unbound", "update unbound 0 0", "registered knob", "active knob",
                                       "update knob 0 0", "registered waiting", "inactive waiting",
                                       "update waiting 0 0", "registered below", "active below",
                                       "update below 0 0"}));
    EXPECT_FALSE(unbound->updateActivity());
    EXPECT_TRUE(knob->updateActivity());
    EXPECT_FALSE(waiting->updateActivity());
    // An element offset below 0 makes a parameter binding inactive.
    EXPECT_FALSE(below->updateActivity());
    // Four calls were made but one message arrived: the owner hears of activity only when it
    // changes, and only the parameter at element -1 went from active to inactive.
    EXPECT_EQ(holder->take(), Strings{"inactive below"});
    // Inactive: zeros, empty text, no data, writes ignored.
    for (CUIParam* p : {unbound, waiting}) {
        SCOPED_TRACE(utf8(p->getName()));
        EXPECT_EQ(p->getValue(0, -1)[0], 0.0);
        EXPECT_EQ(p->getElementCount(-1), 0);
        // The text starts as "x" to show that the call empties it instead of leaving it alone.
        CString text("x");
        p->getValueText(0, text, 0, -1, 0);
        EXPECT_EQ(utf8(text), "");
        EXPECT_EQ(p->getElementData(0, 0), nullptr);
        p->setNormValue(0, -1, CUIParamValue{{0.5}});
    }
    // Without information the defaults read 0.0 and the normalised default 0.5.
    EXPECT_EQ(waiting->getDefaultValue(0, 0), 0.0);
    EXPECT_EQ(waiting->getDefaultNormValue(0, 0), 0.5);
    // A parameter with no binding at all differs from one waiting for its bridge: its normalised
    // default is 0.0, not 0.5.
    EXPECT_EQ(unbound->getDefaultNormValue(0, 0), 0.0);
    EXPECT_EQ(knob->getDefaultValue(0, 0), 50.0);
    // The default 50 in the range 0 to 1000 gives 50 / 1000 = 0.05.
    EXPECT_EQ(knob->getDefaultNormValue(0, 0), 0.05);
    EXPECT_EQ(knob->getMinValue(0), 0.0);
    EXPECT_EQ(knob->getMaxValue(0), 1000.0);
    commands();
    unbound->setNormValue(0, -1, CUIParamValue{{0.5}});
    EXPECT_EQ(commands(), Strings{});
}

// Indexes passed to the parameter count from its element offset. With offset 1, index 0 is element
// 1 of the bridge and index 1 is element 2, for reads and writes alike.
TEST_F(UIParamBindingTest, ParameterReadsAndElementOffsets)
{
    bridge("bands");
    CTestParamOwner* holder = owner("holder");
    CUIParam* second = bound(holder, "second", "bands", "0", {{"element", "1"}});
    EXPECT_EQ(second->getValue(0, -1)[0], 2.0);
    EXPECT_EQ(second->getValue(1, -1)[0], 3.0);
    EXPECT_DOUBLE_EQ(second->getNormValue(0, -1)[0], 0.02);
    EXPECT_EQ(second->getElementCount(-1), 3);
    EXPECT_EQ(second->getElementSize(), 1);
    CString text;
    second->getValueText(0, text, -3, -1, 0);
    EXPECT_EQ(utf8(text), "2.00");
    second->getDefaultText(0, 0, 0, text);
    EXPECT_EQ(utf8(text), "2.00");
    commands();
    second->setValue(1, -1, CUIParamValue{{30.0}});
    second->setValueText(0, CString("20"), 0);
    // The commands carry the bridge's element numbers: index 1 became element 2 and index 0 became
    // element 1.
    EXPECT_EQ(commands(), (Strings{"change-param u- g0 [2+1] 30", "change-param u- g0 [1+1] 20"}));
    // The last write used index 0, yet the update names element 1 with a count of 1, so owners are
    // given the bridge's number, offset included.
    EXPECT_EQ(holder->take().back(), "update second 1 1");
    // Moving the element offset refreshes the owner.
    ASSERT_EQ(takeMessage(second->setAttribute("element", "2", true)), "");
    // Index 0 now means element 2, which the write above set to 30.
    EXPECT_EQ(second->getValue(0, -1)[0], 30.0);
    EXPECT_EQ(holder->take(), Strings{"update second 0 0"});
}

TEST_F(UIParamBindingTest, SimpleValuesAreStoredAsTextWithFourDecimals)
{
    struct Case
    {
        const char* name;
        double min, max;
        double norm;
        const char* stored;
        double readBack;  // getNormValue
    };
    // The plain value is min + norm * (max - min), rounded to four decimals. For -1 to 1 and
    // 0.49995 that is -1 + 0.9999 = -0.0001, and reading it back gives (-0.0001 + 1) / 2 =
    // 0.49995.
    const Case cases[] = {
        {"a half", 0, 1, 0.5, "0.5000", 0.5},
        {"one", 0, 1, 1.0, "1.0000", 1.0},
        {"half of the last decimal rounds away from zero", 0, 1, 0.00005, "0.0001", 0.0001},
        {"beyond the range is clamped", 0, 1, 1.7, "1.0000", 1.0},
        {"negative plain values", -1, 1, 0.49995, "-0.0001", 0.49995},
        {"a negative range end", -2, 0, 0.375, "-1.2500", 0.375},
        {"range 10 to 20", 10, 20, 0.5, "15.0000", 0.5},
    };
    CTestParamOwner* holder = owner("holder");
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char min[32], max[32];
        // Attributes are text, so the range ends are printed first; %g keeps them short, such as
        // -1 or 20.
        std::snprintf(min, sizeof min, "%g", c.min);
        std::snprintf(max, sizeof max, "%g", c.max);
        CUIParam* simple = uiParam(holder, ("simple" + std::to_string(index++)).c_str(),
                                   {{"is-simple-attr", "true"}, {"simple-min-value", min}, {"simple-max-value", max}});
        simple->setNormValue(0, -1, CUIParamValue{{c.norm}});
        EXPECT_EQ(utf8(simple->sharedValueText()), c.stored);
        EXPECT_EQ(utf8(simple->getAttrString("shared-attribute-value")), c.stored);
        // The value is read back from the stored text, so what rounding removed is gone: 0.00005
        // comes back as 0.0001. The tolerance only covers floating-point error in the conversion.
        EXPECT_NEAR(simple->getNormValue(0, -1)[0], c.readBack, 1e-12);
        CString text;
        simple->getValueText(0, text, 0, -1, 0);
        EXPECT_EQ(utf8(text), c.stored);
    }
    // Plain values are stored as they are; the default is normalised on a reset.
    CUIParam* plain = uiParam(holder, "plain",
                              {{"is-simple-attr", "true"}, {"simple-min-value", "10"}, {"simple-max-value", "20"},
                               {"simple-def-value", "12"}});
    plain->setValue(0, -1, CUIParamValue{{17.25}});
    EXPECT_EQ(utf8(plain->sharedValueText()), "17.2500");
    // The default 12 in the range 10 to 20 is normalised to 0.2, and 10 + 0.2 * 10 gives 12 again.
    plain->resetToDefault(0, true, false, -1, -1);
    EXPECT_EQ(utf8(plain->sharedValueText()), "12.0000");
    // "true" and "false" read as 1 and 0; a text that is no number as 0.
    for (const auto& [text, value] : std::vector<std::pair<const char*, double>>{
             {"true", 1.0}, {"false", 0.0}, {"0.25", 0.25}, {"many", 0.0}}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(takeMessage(plain->setAttribute("shared-attribute-value", text, true)), "");
        // Text set directly on the attribute is not clamped on reading: 1, 0 and 0.25 all come
        // back although the range starts at 10.
        EXPECT_EQ(plain->getValue(0, -1)[0], value);
    }
    // A zero range reads as normalised 0.
    CUIParam* flat = uiParam(holder, "flat",
                             {{"is-simple-attr", "true"}, {"simple-min-value", "5"}, {"simple-max-value", "5"}});
    ASSERT_EQ(takeMessage(flat->setAttribute("shared-attribute-value", "5", true)), "");
    // With both ends at 5 the normalised value would need a division by zero, so 0 is returned
    // instead.
    EXPECT_EQ(flat->getNormValue(0, -1)[0], 0.0);
    EXPECT_EQ(flat->getElementCount(-1), 1);
    // The reported maximum is 1.0 here, not the 5 given as simple-max-value.
    EXPECT_EQ(flat->getMaxValue(0), 1.0);
}

// The shared-attribute binding keeps the value in the shared attribute's item; the text
// comes back through the attribute the UI parameter binds.
TEST_F(UIParamBindingTest, SharedAttributeValuesGoThroughTheStore)
{
    // The class has to be registered before addChild can create a core:shared-attribute by name.
    registerClassTableOnce(coreSharedAttributeClassTable());
    CSharedAttribute* shared = addChild<CSharedAttribute>(
        editor.holder, "shared", "core:shared-attribute",
        {{"storage-type", "local"}, {"attribute", "value"}, {"data-name", "ui-param-test"}, {"def-value", "0.25"}});
    ASSERT_NE(shared, nullptr);
    CTestParamOwner* holder = owner("holder");
    // Two attributes make up the binding: the path says where writes go, and the expression brings
    // the stored text back into the parameter.
    CUIParam* knob = uiParam(holder, "knob",
                             {{"shared-attribute", "ui.editor.shared"},
                              {"shared-attribute-value", "{*/ui.editor.shared value}"}});
    EXPECT_EQ(holder->take(), (Strings{"registered knob", "active knob", "update knob 0 0", "update knob 0 0"}));
    EXPECT_TRUE(knob->isActive());
    // Nothing has been written yet, so this is the shared attribute's own def-value.
    EXPECT_EQ(knob->getValue(0, -1)[0], 0.25);
    struct Case
    {
        double norm;
        const char* stored;
    };
    // Unlike a simple value with a range, these are not clamped: -0.00005 stays negative and
    // 1.23456 stays above 1. Half of the last decimal rounds away from zero on the negative side
    // as well.
    for (const Case& c : {Case{0.5, "0.5000"}, Case{-0.00005, "-0.0001"}, Case{1.23456, "1.2346"}}) {
        SCOPED_TRACE(c.stored);
        knob->setNormValue(0, -1, CUIParamValue{{c.norm}});
        // The written text returns through the attribute expression, so the loop has to run before
        // it is read.
        loop.pumpUntilIdle();
        EXPECT_EQ(utf8(knob->sharedValueText()), c.stored);
    }
    knob->resetToDefault(0, true, false, -1, -1);
    loop.pumpUntilIdle();
    // The reset goes to the def-value of the shared attribute, as the knob names no default of its
    // own.
    EXPECT_EQ(utf8(knob->sharedValueText()), "0.2500");
}

TEST_F(UIParamBindingTest, GroupSelectorsFixOrFollowTheGroup)
{
    CParamBridge* width = bridge("width");
    for (int32_t g = 0; g < 4; ++g) {
        // Group g holds 100 * (g + 1), so a value that is read also tells which group it came
        // from: 200 is group 1 and 400 is group 3.
        const double value = 100.0 * (g + 1);
        width->setElementValues(g, 0, &value);
    }
    CParamGroupSelector* selector = addChild<CParamGroupSelector>(
        editor.holder, "selector", "ui:param-group-selector", {{"interface-client", "^client"}, {"group-index", "1"}});
    CTestParamOwner* holder = owner("holder");
    // The same argument takes either a number, which fixes the group, or the path of a selector,
    // which the parameter then follows.
    CUIParam* fixed = bound(holder, "fixed", "width", "2");
    CUIParam* unset = uiParam(holder, "unset", {{"bridge", "ui.editor.width"}});
    CUIParam* follower = bound(holder, "follower", "width", "ui.editor.selector");
    EXPECT_EQ(fixed->group(), 2);
    EXPECT_EQ(unset->group(), 0);
    EXPECT_EQ(follower->group(), 1);
    EXPECT_EQ(follower->getValue(0, -1)[0], 200.0);
    holder->take();
    ASSERT_EQ(takeMessage(selector->setGroupIndex(3)), "");
    EXPECT_EQ(follower->group(), 3);
    EXPECT_EQ(follower->getValue(0, -1)[0], 400.0);
    // All three parameters share this owner, but only the one that follows the selector is
    // refreshed.
    EXPECT_EQ(holder->take(), Strings{"update follower 0 0"});
    // A selector path that names no selector fails init.
    std::string error;
    // The path leads to an existing object, a bridge, so the error is about its type and not about
    // a missing object.
    tryAddChild<CUIParam>(holder, "broken", "ui:ui-param", {{"bridge", "ui.editor.width"}, {"group-selector", "ui.editor.width"}},
                          error);
    EXPECT_NE(error.find("incompatible type"), std::string::npos) << error;
}

// A selector that has no group yet (-1): the UI parameter holds no group. It reads the
// defaults and 0 elements; its writes, group copies, resets and gestures send nothing.
// A single-group parameter reads and writes its one group all the same.
TEST_F(UIParamBindingTest, WithoutAGroupNothingIsReadOrSent)
{
    CParamBridge* width = bridge("width");
    bridge("single");
    for (int32_t g = 0; g < 4; ++g) {
        const double value = 300.0;
        // The same value in all four groups, different from the default 50, shows up a stray read
        // or write in any of them.
        width->setElementValues(g, 0, &value);
    }
    addChild<CParamGroupSelector>(editor.holder, "selector", "ui:param-group-selector",
                                  {{"interface-client", "^client"}, {"group-index", "-1"}});
    CTestParamOwner* holder = owner("holder");
    CUIParam* knob = bound(holder, "knob", "width", "ui.editor.selector");
    CUIParam* one = bound(holder, "one", "single", "ui.editor.selector");
    ASSERT_EQ(knob->group(), -1);
    // Having no group is not the same as being inactive: the binding is sound, so the knob reads
    // defaults where an inactive one would read zeros.
    EXPECT_TRUE(knob->isActive());
    EXPECT_EQ(knob->getValue(0, -1)[0], 50.0);
    EXPECT_EQ(knob->getElementCount(-1), 0);
    EXPECT_EQ(knob->getElementData(0, 0), nullptr);
    // Drops the commands from the set-up, so the empty result further down covers just the calls
    // in between.
    commands();
    knob->beginChange(false, -1, nullptr, false);
    knob->setNormValue(0, -1, CUIParamValue{{0.9}});
    knob->setValue(0, -1, CUIParamValue{{900.0}});
    knob->setValueText(0, CString("900"), 0);
    knob->endChange(false);
    knob->copyFromGroup(2);
    knob->copyToGroup(2);
    knob->resetToDefault(0, true, false, -1, -1);
    EXPECT_EQ(commands(), Strings{});
    for (int32_t g = 0; g < 4; ++g)
        EXPECT_EQ(audioValue("width", g), 300.0) << "group " << g;
    // The single-group parameter treats the group as 0.
    EXPECT_EQ(one->getValue(0, -1)[0], 7.0);
    one->setValue(0, -1, CUIParamValue{{9.0}});
    EXPECT_EQ(commands(), Strings{"change-param u- g0 [0+1] 9"});
}

TEST_F(UIParamBindingTest, GroupCopiesAreOneUndoStep)
{
    CParamBridge* width = bridge("width");
    const double value = 640.0;
    width->setElementValues(2, 0, &value);
    CTestParamOwner* holder = owner("holder");
    CUIParam* knob = bound(holder, "knob", "width", "0");
    // Clears the commands collected while the values were set up, so the next check sees the copy
    // alone.
    commands();
    knob->copyFromGroup(2);
    // The undo title names the group that is written, not the one copied from: Main is group 0,
    // and the copy to group 3 below is titled Extra.
    EXPECT_EQ(commands(), (Strings{"create-undo-data u1 'Width change (Main)' m0 k-1",
                                   "change-param u1 g0 [0+1] 640 r", "submit-undo-data u1 ''"}));
    EXPECT_EQ(audioValue("width", 0), 640.0);
    EXPECT_EQ(history().back(), "Width change (Main)");
    knob->copyToGroup(3);
    EXPECT_EQ(commands(), (Strings{"create-undo-data u2 'Width change (Extra)' m0 k-1",
                                   "change-param u2 g3 [0+1] 640 r", "submit-undo-data u2 ''"}));
    EXPECT_EQ(audioValue("width", 3), 640.0);
    // The knob is itself on group 0, so this would copy a group onto itself; nothing is sent and
    // no undo entry is opened.
    knob->copyFromGroup(0);
    EXPECT_EQ(commands(), Strings{});
}

TEST_F(UIParamBindingTest, InitErrors)
{
    CTestParamOwner* holder = owner("holder");
    CObject* plain = addChild<CObject>(editor.holder, "plain", "test:plain", {});
    struct Case
    {
        const char* name;
        CObject* parent;
        Attributes attributes;
        const char* message;
    };
    // The second case names an object that exists but is not a shared attribute, while the third
    // names nothing at all, so the two give different messages.
    const Case cases[] = {
        {"parent without handler", plain, {}, "Parent object does not support ui-param."},
        {"no shared attribute", holder, {{"shared-attribute", "ui.editor.holder"}},
         "Invalid parameter shared attribute 'ui.editor.holder'."},
        {"bridge path to nothing", holder, {{"bridge", "ui.editor.nothing"}}, "refers to a non-existent object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // The failure is returned as text in error and does not end the test, which lets one loop
        // go through all the cases.
        tryAddChild<CUIParam>(c.parent, "bad", "ui:ui-param", c.attributes, error);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // A handler's error comes back framed with the class's header and the object.
    bridge("width");
    CUIParam* knob = bound(holder, "knob", "width");
    std::string error;
    // Here the knob is already running when the path changes, so the error comes from the
    // attribute's handler and not from init. Its lines are joined because the checks below look
    // for three parts that may stand on different lines.
    for (const std::string& line : takeLines(knob->setAttribute("bridge", "ui.editor.nothing", true)))
        error += line + "\n";
    EXPECT_NE(error.find("refers to a non-existent object"), std::string::npos) << error;
    EXPECT_NE(error.find("UI/CUIParam"), std::string::npos) << error;
    EXPECT_NE(error.find("ui.editor.holder.knob"), std::string::npos) << error;
}

} // namespace
} // namespace zek::test
