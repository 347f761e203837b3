// The parameter group selector: the groups that list items name, the group in effect from
// "group-index" or from its own UI parameter (rounded), when "group-change" is announced,
// and what the UI parameters that follow it show.

#include "ValueListTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

// Feeds a group selector candidates from its index or from its own UI parameter and checks which
// group comes out once the list has had its say. SetUp adds an empty manual list, "ui.groups",
// whose items the tests replace to change the set of groups that count. A watcher stores
// announcements in a shared vector, so record() must come before the steps under test, and the
// vector is cleared between them. The last test reads a bound UI parameter to see that it moves
// with the selector.
class ParamGroupSelectorTest : public ValueListTest
{
protected:
    void SetUp() override
    {
        ValueListTest::SetUp();
        buildLists();
        groups = list<CValueList>("groups", {}, "ui:value-list-manual");
        ASSERT_NE(groups, nullptr);
    }

    // The selector "ui.<name>" on the list "ui.groups" (or none), with the attributes.
    CParamGroupSelector* selector(const char* name, bool withList = true, Attributes more = {})
    {
        // "more" is passed by value, so adding to it leaves the caller's attributes alone.
        more.emplace_back("interface-client", "ui.interface-client");
        if (withList)
            more.emplace_back("active-groups-list", "ui.groups");
        return addChild<CParamGroupSelector>(ui, name, "ui:param-group-selector", more);
    }

    // The items of the list "ui.groups".
    void setItems(const Strings& items)
    {
        CStringArray texts;
        for (const std::string& item : items)
            texts.add(item.c_str());
        // The selector reacts to new items within this call: tests read its group or its
        // announcements right after it without a tick.
        ASSERT_EQ(takeMessage(groups->setValues(texts)), "");
    }

    // Records the "index" of every "group-change" the selector announces.
    void record(CParamGroupSelector* sender)
    {
        // The name is fixed, so record() is meant to be called once per test.
        CEventListener* watcher = addChild<CEventListener>(ui, "watcher", "test:listener", {});
        watcher->action = [this](CEventListener&, CVariantMap& arguments) {
            // -99 marks an event without an "index". It can't be -1, because that is a real
            // announcement: no group.
            announced.push_back(arguments.getInt("index", -99));
            return nullptr;
        };
        watcher->listenObject(sender->getFullName(), CString(CParamGroupSelector::kGroupChange), CString("on-event"));
    }

    CValueList* groups = nullptr;
    // In the order of arrival. record() doesn't empty it; each test clears it where a new step
    // begins.
    std::vector<int32_t> announced;
};

TEST(ParamGroupSelectorItems, GroupAndTitleOfAnItem)
{
    struct Case
    {
        const char* item;
        int32_t group;
        const char* title;
    };
    // The number after the last ';' counts from 1, so "A;2;4" has the title "A;2" and group 4 - 1
    // = 3. Hexadecimal is accepted: 0x10 is 16, giving group 15. Without a ';' the group is 0. A
    // number below 1, or text that isn't a number, gives -1, so "-3" does not become -4.
    const Case cases[] = {
        {"Main;1", 0, "Main"},      {"A;2;4", 3, "A;2"},    {"plain", 0, "plain"}, {"", 0, ""},
        {"zero;0", -1, "zero"},     {"word;abc", -1, "word"}, {"hex;0x10", 15, "hex"}, {"minus;-3", -1, "minus"},
        {";7", 6, ""},              {"empty;", -1, "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(CParamGroupSelector::parseItemGroup(CString(c.item)), c.group);
        EXPECT_EQ(utf8(CParamGroupSelector::parseItemTitle(CString(c.item))), c.title);
    }
}

TEST_F(ParamGroupSelectorTest, TheListDecidesWhichGroupsCount)
{
    struct Case
    {
        const char* name;
        Strings items;
        int32_t candidate;
        int32_t group;
        std::vector<int32_t> groups;  // getActiveGroups
    };
    // In the third case the items name groups 1, 1 and 0; the repeat is dropped and the order
    // kept, giving {1, 0}, and candidate 5 falls back to the first, 1. An empty list and a list
    // without a usable item differ: the first lets the candidate through, the second forces 0.
    const Case cases[] = {
        {"a named group stays", {"a;1", "b;2", "d;4"}, 3, 3, {0, 1, 3}},
        {"an unnamed group gives the first item's", {"a;1", "b;2", "d;4"}, 2, 0, {0, 1, 3}},
        {"distinct groups in list order", {"x;2", "y;2", "z;1"}, 5, 1, {1, 0}},
        {"an item without ';' names group 0, one with 0 none", {"zero;0", "plain"}, 1, 0, {0}},
        {"no item names a group: 0", {"zero;0", "bad;x"}, 2, 0, {}},
        {"an empty list leaves the candidate", {}, 5, 5, {}},
        {"no group index: -1 at once", {"a;1"}, -1, -1, {0}},
    };
    CParamGroupSelector* sel = selector("sel");
    ASSERT_NE(sel, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setItems(c.items);
        // One selector serves all cases, so setItems above has already applied the new list to the
        // previous candidate. The checks count only after this call.
        ASSERT_EQ(takeMessage(sel->setGroupIndex(c.candidate)), "");
        EXPECT_EQ(sel->getActiveGroup(), c.group);
        EXPECT_EQ(sel->announcedGroup(), c.group);
        CArray<int32_t> active;
        active.add(42);  // emptied first
        sel->getActiveGroups(active);
        std::vector<int32_t> got;
        for (int32_t i = 0; i < active.count(); ++i)
            got.push_back(active[i]);
        EXPECT_EQ(got, c.groups);
    }
    // Without a list the candidate stands, and there are no active groups.
    CParamGroupSelector* alone = selector("alone", false, {{"group-index", "7"}});
    // "group-index" counts from 0 and is taken as it stands, while the number in a list item
    // counts from 1.
    EXPECT_EQ(alone->getActiveGroup(), 7);
    CArray<int32_t> active;
    alone->getActiveGroups(active);
    EXPECT_EQ(active.count(), 0);
}

TEST_F(ParamGroupSelectorTest, AnnouncedOnlyOnAChange)
{
    setItems({"A;1", "B;2"});
    CParamGroupSelector* sel = selector("sel");
    record(sel);
    // Never given a group: -1, nothing announced, also when the list changes.
    setItems({"A;1", "B;2"});
    EXPECT_EQ(sel->getActiveGroup(), -1);
    EXPECT_EQ(announced, std::vector<int32_t>{});

    struct Step
    {
        const char* name;
        // Returns the error text of the step, empty on success. setItems makes its own check, so
        // those steps return an empty string.
        std::function<std::string()> act;
        std::vector<int32_t> announced;
    };
    // The steps build on each other and can't be reordered. The selector keeps the candidate it
    // was given, not just the result: 6 is replaced by 0 at first, yet once an item names group 6
    // that group takes effect without being set again.
    const Step steps[] = {
        {"group 5 when the list names 0 and 1: 0", [&] { return takeMessage(sel->setAttribute("group-index", "5", true)); },
         {0}},
        {"then 6: still 0, nothing", [&] { return takeMessage(sel->setAttribute("group-index", "6", true)); }, {}},
        {"the list names group 6 now", [&] { setItems({"A;1", "B;2", "G;7"}); return std::string(); }, {6}},
        {"the same items again", [&] { setItems({"A;1", "B;2", "G;7"}); return std::string(); }, {}},
        {"the group count of the client", [&] { return takeMessage(sel->runEvent(CString("update-group-count"))); },
         {}},
        {"no group", [&] { return takeMessage(sel->setGroupIndex(-1)); }, {-1}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        announced.clear();
        ASSERT_EQ(step.act(), "");
        EXPECT_EQ(announced, step.announced);
    }
}

TEST_F(ParamGroupSelectorTest, ItsUIParameterRoundsHalvesAwayFromZero)
{
    CParamBridge* groupParam = uiBridge("group-param-bridge", "group-param");
    // The child "ui-param-group" makes the selector take its candidate from the parameter instead
    // of its index. Its bridge is created beforehand, because the markup refers to it by path.
    ASSERT_EQ(load(R"(<root><ui:param-group-selector name="sel" interface-client="ui.interface-client"
        active-groups-list="ui.groups"><ui:ui-param name="ui-param-group" bridge="ui.group-param-bridge"/>
        </ui:param-group-selector></root>)"),
              "");
    auto* sel = dynamic_cast<CParamGroupSelector*>(ui->findChild("sel"));
    ASSERT_NE(sel, nullptr);
    ASSERT_TRUE(sel->isActive());
    record(sel);
    struct Case
    {
        const char* name;
        Strings items;
        double value;
        int32_t group;
    };
    // Rounding to even would turn 2.5 into 2, and floor(x + 0.5) would turn -0.5 into 0; both
    // cases tell such a rule from this one. A -1 that comes from the parameter is a candidate like
    // others, so a list with items replaces it, whereas an index of -1 set directly stays -1.
    const Case cases[] = {
        {"2.5 gives 3", {"a;1", "b;2", "c;3", "d;4", "e;5"}, 2.5, 3},
        {"2.49 gives 2", {"a;1", "b;2", "c;3", "d;4", "e;5"}, 2.49, 2},
        {"-0.5 gives -1, which the list replaces", {"b;2", "c;3"}, -0.5, 1},
        {"-0.5 with no named group gives 0", {"zero;0"}, -0.5, 0},
        {"-0.5 with an empty list stays -1", {}, -0.5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setItems(c.items);
        setValue(groupParam, 0, c.value);
        EXPECT_EQ(sel->getActiveGroup(), c.group);
        EXPECT_EQ(sel->announcedGroup(), c.group);
    }
    // Setting the group index writes the UI parameter; the field stays as it was.
    setItems({});
    // The list is empty at this point, so the 4 below isn't replaced; clearing the vector drops
    // what the cases above announced.
    announced.clear();
    ASSERT_EQ(takeMessage(sel->setAttribute("group-index", "4", true)), "");
    tick();
    EXPECT_EQ(value("ui-test.group-param"), 4.0);
    // The written value lives in the parameter alone, so there is no second copy in the field that
    // could disagree with it.
    EXPECT_EQ(sel->groupIndex(), -1);
    // One announcement, although the change is seen both when it is written and when the tick
    // runs.
    EXPECT_EQ(announced, std::vector<int32_t>{4});
}

TEST_F(ParamGroupSelectorTest, UIParametersFollowIt)
{
    CParamBridge* width = bridge("width");
    for (int32_t g = 0; g < 4; ++g) {
        // Each group gets its own value, 100 to 400, so the value that a UI parameter shows tells
        // which group it reads.
        const double v = 100.0 * (g + 1);
        width->setElementValues(g, 0, &v);
    }
    tick();
    CParamGroupSelector* sel = selector("sel", true, {{"group-index", "1"}});
    CTestParamOwner* holder = owner("holder");
    // The group is given as the selector's path here, where other tests pass a fixed number.
    CUIParam* knob = bound(holder, "knob", "width", "ui.sel");
    EXPECT_EQ(knob->group(), 1);
    EXPECT_EQ(knob->getValue(0, -1)[0], 200.0);
    ASSERT_EQ(takeMessage(sel->setGroupIndex(2)), "");
    // No tick lies between the call and this check: the UI parameter follows the selector at once.
    EXPECT_EQ(knob->group(), 2);
    EXPECT_EQ(knob->getValue(0, -1)[0], 300.0);
    // A list naming groups 0 and 3 only: group 1 is not among them, the first one counts.
    setItems({"Left;1", "Right;4"});
    ASSERT_EQ(takeMessage(sel->setGroupIndex(1)), "");
    EXPECT_EQ(knob->group(), 0);
    EXPECT_EQ(knob->getValue(0, -1)[0], 100.0);
    ASSERT_EQ(takeMessage(sel->setGroupIndex(3)), "");
    EXPECT_EQ(knob->getValue(0, -1)[0], 400.0);
}

} // namespace
} // namespace zek::test
