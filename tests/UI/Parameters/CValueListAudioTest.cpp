// Audio value lists on the real audio side: the items of each mode, lists following the
// audio parameters, the counts and the group in effect, the readiness of their UI
// parameters, and the errors of init.

#include "ValueListTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace zek::test {
namespace {

// Exercises CValueListAudio by adding lists to one ui tree, changing what they draw on and
// comparing their shown and full texts. SetUp puts parameter bridges and a group selector into
// that tree first, because the lists name them by paths such as "ui.moded-bridge" when they are
// created. The tests then change a parameter, a host count, the selector or an attribute and read
// the list again. Where rebuilds matter, watchList attaches a listener and changes() drains the
// object log, so one stretch of events is checked at a time. The last test uses the base fixture
// directly to get a tree without the interface client.
class ValueListAudioTest : public ValueListTest
{
protected:
    void SetUp() override
    {
        ValueListTest::SetUp();
        // This has to precede the selector, which refers to "ui.interface-client"; a plain build()
        // leaves nothing at that path, as the last test relies on.
        buildLists();
        routingBridges(true);
        moded = uiBridge("moded-bridge", "moded");
        uiBridge("choice-bridge", "choice");
        uiBridge("reserved-bridge", "reserved");
        // Group indexes count from 0, so index 1 makes "Side" the group in effect for lists that
        // name "ui.selector".
        selector = addChild<CParamGroupSelector>(ui, "selector", "ui:param-group-selector",
                                                 {{"interface-client", "ui.interface-client"}, {"group-index", "1"}});
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // selector without checking it again.
        ASSERT_NE(selector, nullptr);
    }

    // A listener on the list's "values-changed", writing to objectLog().
    void watchList(CValueList* list)
    {
        // The listener is bound to the list's full name, so the list must already exist in the
        // tree. Clearing the log afterwards drops what was logged up to then, and the next
        // changes() reports later events alone.
        CEventListener* watcher = addChild<CEventListener>(ui, "watcher", "test:listener", {});
        watcher->listenObject(list->getFullName(), CString(CValueList::kValuesChanged), CString("on-event"));
        objectLog().clear();
    }
    // Returns the events logged since the last call and empties the log. Each check therefore
    // covers just the actions before it, and an expected empty result proves that no rebuild was
    // announced.
    static Strings changes()
    {
        Strings out = objectLog();
        objectLog().clear();
        return out;
    }

    // Kept as a member because a test sets values through it; the choice and reserved bridges are
    // reached by path alone.
    CParamBridge* moded = nullptr;
    CParamGroupSelector* selector = nullptr;
};

// Makes one list per table row, straight from attributes, and compares its texts. No row changes
// the audio side, so the rows do not depend on one another.
TEST_F(ValueListAudioTest, ItemsOfEachMode)
{
    struct Case
    {
        const char* name;
        Attributes attributes;
        Strings shown;
        Strings full;  // empty: the shown texts
    };
    // Without a bridge, min-max spreads value-count values evenly with both ends included: -12 to
    // 12 with 3 values gives steps of 24 / 2 = 12, hence -12, 0 and 12. One value has no step and
    // becomes the middle, (10 + 20) / 2 = 15. With the moded bridge and no format-id the texts are
    // those of its elements, 0 and 5, while a format-id gives steps over the range 0 to 10. The
    // prefix m0, m1 or m2 in an expected text shows which text mode produced it.
    const Case cases[] = {
        {"groups: one name per group of the client's four", {{"mode", "audio-groups"}},
         {"Main", "Side", "Aux", "Extra"}, {}},
        {"the group in effect", {{"mode", "audio-curgroup"}, {"group-selector", "ui.selector"}}, {"Side"}, {}},
        {"internal channels", {{"mode", "audio-channels"}}, {"1", "2", "3", "4", "5", "6", "7", "8"}, {}},
        {"inputs, the last two sidechain inputs", {{"mode", "audio-ins"}}, {"L", "R", "C", "S", "(X)", "(Y)"}, {}},
        {"outputs", {{"mode", "audio-outs"}}, {"OUT1", "OUT2"}, {}},
        {"min-max, three values of a format",
         {{"mode", "audio-min-max"}, {"format", "%.1f dB"}, {"min-value", "-12"}, {"max-value", "12"},
          {"value-count", "3"}},
         {"-12.0 dB", "0.0 dB", "12.0 dB"}, {}},
        {"min-max, one value is the middle",
         {{"mode", "audio-min-max"}, {"format", "%g%%"}, {"min-value", "10"}, {"max-value", "20"},
          {"value-count", "1"}},
         {"15%"}, {}},
        {"min-max, no count no values", {{"mode", "audio-min-max"}, {"format", "%g"}}, {}, {}},
        {"min-max, a format taking no double gives empty texts",
         {{"mode", "audio-min-max"}, {"format", "%s"}, {"value-count", "2"}}, {"", ""}, {}},
        {"min-max on a bridge: the elements' texts",
         {{"mode", "audio-min-max"}, {"bridge", "ui.moded-bridge"}, {"value-count", "2"}}, {"m0:0.00", "m0:5.00"},
         {}},
        {"min-max, knob-circle: steps of the range in text mode 1",
         {{"mode", "audio-min-max"}, {"bridge", "ui.moded-bridge"}, {"format-id", "knob-circle"},
          {"value-count", "3"}},
         {"m1:0.00", "m1:5.00", "m1:10.00"}, {}},
        {"min-max, automation-string: text mode 2",
         {{"mode", "audio-min-max"}, {"bridge", "ui.moded-bridge"}, {"format-id", "automation-string"},
          {"value-count", "2"}},
         {"m2:0.00", "m2:10.00"}, {}},
        {"min-max, normal: text mode 2 as well",
         {{"mode", "audio-min-max"}, {"bridge", "ui.moded-bridge"}, {"format-id", "normal"}, {"value-count", "2"}},
         {"m2:0.00", "m2:10.00"}, {}},
        {"enumeration, a later Reserve ends it",
         {{"mode", "audio-enum-value"}, {"bridge", "ui.choice-bridge"}}, {"Low", "Mid", "High", "Top"}, {}},
        {"enumeration, Reserve not hidden",
         {{"mode", "audio-enum-value"}, {"bridge", "ui.choice-bridge"}, {"is-hide-reserve", "false"}},
         {"Low", "Mid", "High", "Top", "Reserve", "Reserve"}, {}},
        {"enumeration whose lowest value is Reserve, with the empty value: numbered",
         {{"mode", "audio-enum-value"}, {"bridge", "ui.reserved-bridge"}, {"add-empty-value", "true"},
          {"separator-char", ";"}},
         {"---", "1", "2", "3"}, {"---", "1;1", "2;2", "3;3"}},
        {"the same without the empty value",
         {{"mode", "audio-enum-value"}, {"bridge", "ui.reserved-bridge"}, {"separator-char", ";"}},
         {"0", "1", "2", "3"}, {}},
        {"enumeration without a bridge: the fixed items only",
         {{"mode", "audio-enum-value"}, {"add-empty-value", "true"}}, {"---"}, {}},
        {"enumeration by element index",
         {{"mode", "audio-enum-value"}, {"bridge", "ui.moded-bridge"}, {"is-enum-index-mode", "true"},
          {"enum-min-index", "0"}, {"enum-max-index", "1"}},
         {"m0:0.00", "m0:5.00"}, {}},
        {"enumeration by index with an empty range",
         {{"mode", "audio-enum-value"}, {"bridge", "ui.moded-bridge"}, {"is-enum-index-mode", "true"}}, {}, {}},
        {"parameter values in text mode 1", {{"mode", "audio-param-values"}, {"bridge", "ui.moded-bridge"}},
         {"m1:0.00", "m1:5.00"}, {}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The running index gives each list a name of its own, and that name also appears in
        // messages about the object.
        CValueListAudio* made = list(("list" + std::to_string(index++)).c_str(), c.attributes);
        ASSERT_NE(made, nullptr);
        // Ready does not mean filled: the rows that expect no items at all must pass this check
        // too.
        EXPECT_TRUE(made->isReady());
        EXPECT_EQ(shown(made), c.shown);
        // An empty full column stands for "same as shown", which keeps the table short. The row
        // with the separator needs its own column, since "1;1" is shown as "1" but kept whole in
        // the full text.
        EXPECT_EQ(full(made), c.full.empty() ? c.shown : c.full);
        // Removing the list at the end of its row keeps the tree from collecting lists that would
        // go on reacting to the bridges.
        CObject::destroy(made);
    }
}

// The same element name serves both lists: without a mode the paragraphs become ordinary items cut
// at the separator, with mode "manual" they become fixed items.
TEST_F(ValueListAudioTest, ManualModeFromMarkup)
{
    ASSERT_EQ(load(R"(<root>
        <ui:value-list name="plain" separator-char=";"><ui:textview-p>One;1</ui:textview-p>
          <ui:textview-p>Two;2</ui:textview-p></ui:value-list>
        <ui:value-list name="manual" mode="manual" is-add-manual-items="true"><ui:textview-p>One</ui:textview-p>
          </ui:value-list>
        </root>)"),
              "");
    // The cast gives null both when the child is missing and when it has another type, so the two
    // asserts below cover either case.
    auto* plain = dynamic_cast<CValueListAudio*>(ui->findChild("plain"));
    auto* manual = dynamic_cast<CValueListAudio*>(ui->findChild("manual"));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(shown(plain), (Strings{"One", "Two"}));
    EXPECT_EQ(full(plain), (Strings{"One;1", "Two;2"}));
    // Unlike a plain list, manual items are not listed twice.
    EXPECT_EQ(shown(manual), Strings{"One"});
    // The one item counts as fixed although it came from markup, because is-add-manual-items is
    // set.
    EXPECT_EQ(manual->fixedCount(), 1);
}

// All four lists are created before anything changes, so the new texts below can come only from
// the lists updating themselves. The steps build on one another: the renamed groups are still in
// place when the group count shrinks.
TEST_F(ValueListAudioTest, ListsFollowTheAudioSide)
{
    CValueListAudio* names = list("names", {{"mode", "audio-groups"}});
    CValueListAudio* values = list("values", {{"mode", "audio-param-values"}, {"bridge", "ui.moded-bridge"}});
    CValueListAudio* outs = list("outs", {{"mode", "audio-outs"}});
    CValueListAudio* current = list("current", {{"mode", "audio-curgroup"}, {"group-selector", "ui.selector"}});
    // Just this list is watched; the other three are checked by their texts.
    watchList(values);

    // A parameter's new value.
    setValue(moded, 1, 7.0);
    // Element 1 went from 5 to 7, and element 0 keeps its text.
    EXPECT_EQ(shown(values), (Strings{"m1:0.00", "m1:7.00"}));
    EXPECT_EQ(changes(), Strings{"watcher values-changed value="});
    // A new group name; an empty one shows "?".
    CParamBridge* groupNames = dynamic_cast<CParamBridge*>(ui->findChild("group-names-bridge"));
    ASSERT_NE(groupNames, nullptr);
    // Index 2 was "Aux" and index 3 was "Extra".
    setText(groupNames, 2, "Drums");
    setText(groupNames, 3, "");
    EXPECT_EQ(shown(names), (Strings{"Main", "Side", "Drums", "?"}));
    // New counts from the host.
    provider.outputs = 3;
    provider.groups = 2;
    // The provider's new counts have to be set before these sends, and tick() has to run before
    // the lists are read, since the counts travel as messages to the client.
    base->sendIoChannelCounts(client->clientId());
    base->sendGroupCount(client->clientId());
    tick();
    EXPECT_EQ(shown(outs), (Strings{"OUT1", "OUT2", "OUT3"}));
    // Dropping from four groups to two cuts the names from the end, so "Drums" and "?" disappear
    // while the first two stay.
    EXPECT_EQ(shown(names), (Strings{"Main", "Side"}));
    // The group in effect: another group, none.
    EXPECT_EQ(current->currentGroup(), 1);
    // An empty message means that the selector accepted the index. The value -1 further down is
    // accepted as well and stands for no group; the list then shows a single "?" instead of
    // becoming empty.
    ASSERT_EQ(takeMessage(selector->setGroupIndex(0)), "");
    EXPECT_EQ(current->currentGroup(), 0);
    EXPECT_EQ(shown(current), Strings{"Main"});
    ASSERT_EQ(takeMessage(selector->setGroupIndex(-1)), "");
    EXPECT_EQ(shown(current), Strings{"?"});
}

// Readiness follows the UI parameter the list reads through. The empty value is switched on so
// that the test can see the fixed item vanish and return together with the parameter texts.
TEST_F(ValueListAudioTest, AnInactiveUIParameterEmptiesTheList)
{
    CValueListAudio* values =
        list("values", {{"mode", "audio-param-values"}, {"bridge", "ui.moded-bridge"}, {"add-empty-value", "true"}});
    ASSERT_EQ(shown(values), (Strings{"---", "m1:0.00", "m1:5.00"}));
    watchList(values);
    // This child is not in the attributes given above; the list makes it for its bridge, and the
    // test reaches it by name to switch it off.
    CUIParam* own = dynamic_cast<CUIParam*>(values->findChild("ui-param-value"));
    ASSERT_NE(own, nullptr);
    // An element offset below 0 makes the UI parameter inactive: no items, the fixed ones
    // neither.
    ASSERT_EQ(takeMessage(own->setAttribute("element", "-1", true)), "");
    EXPECT_FALSE(values->isReady());
    EXPECT_EQ(shown(values), Strings{});
    EXPECT_EQ(changes(), Strings{"watcher values-changed value="});
    // Offset 0 makes the parameter active again, and one event announces the complete list, not
    // one event per item.
    ASSERT_EQ(takeMessage(own->setAttribute("element", "0", true)), "");
    EXPECT_TRUE(values->isReady());
    EXPECT_EQ(shown(values), (Strings{"---", "m1:0.00", "m1:5.00"}));
    EXPECT_EQ(changes(), Strings{"watcher values-changed value="});
    // A bridge without a parameter: the UI parameter stays inactive, the list empty.
    addChild<CParamBridge>(ui, "empty-bridge", "ui:param-bridge", {{"interface-client", "ui.interface-client"}});
    // Creating the list succeeds although it has nothing to read yet. A bridge without a parameter
    // means waiting, unlike a path that leads to no object, which InitErrors expects to fail.
    CValueListAudio* waiting = list("waiting", {{"mode", "audio-param-values"}, {"bridge", "ui.empty-bridge"},
                                                {"add-empty-value", "true"}});
    EXPECT_FALSE(waiting->isReady());
    EXPECT_EQ(shown(waiting), Strings{});
}

TEST_F(ValueListAudioTest, RebuildTriggersOfAttributes)
{
    // Three values from 0 to 4 start out as 0, 2 and 4. Writing the same count again must stay
    // silent, while five values make the step 4 / 4 = 1.
    CValueListAudio* steps =
        list("steps", {{"mode", "audio-min-max"}, {"format", "%.0f"}, {"min-value", "0"}, {"max-value", "4"},
                       {"value-count", "3"}});
    watchList(steps);
    ASSERT_EQ(takeMessage(steps->setAttribute("value-count", "3", true)), "");
    EXPECT_EQ(changes(), Strings{});
    ASSERT_EQ(takeMessage(steps->setAttribute("value-count", "5", true)), "");
    EXPECT_EQ(shown(steps), (Strings{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(changes(), Strings{"watcher values-changed value="});
    // The capacity cuts the finished list to its first two texts; the values are not spread anew
    // over the range, which would give 0 and 4.
    ASSERT_EQ(takeMessage(steps->setAttribute("max-capacity", "2", true)), "");
    EXPECT_EQ(shown(steps), (Strings{"0", "1"}));
    EXPECT_EQ(changes(), Strings{"watcher values-changed value="});
}

// Each row must fail during creation with a message that names the cause. The check looks for a
// part of the error, so text around it does not matter.
TEST_F(ValueListAudioTest, InitErrors)
{
    struct Case
    {
        const char* name;
        Attributes attributes;
        const char* message;
    };
    const Case cases[] = {
        {"an unknown mode", {{"mode", "audio-everything"}}, "Invalid value list mode specified: audio-everything"},
        {"routing labels without a label mode", {{"mode", "audio-routing-labels"}},
         "Invalid routing label mode specified: "},
        {"an unknown label mode", {{"mode", "audio-routing-labels"}, {"routing-label-mode", "some"}},
         "Invalid routing label mode specified: some"},
        {"a bridge path that leads nowhere", {{"mode", "audio-param-values"}, {"bridge", "ui.nowhere"}},
         "refers to a non-existent object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        tryAddChild<CValueListAudio>(ui, "bad", "ui:value-list", c.attributes, error);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // The failed object is looked up by name and destroyed, which frees the name "bad" for the
        // next row.
        CObject::destroy(ui->findChild("bad"));
    }
}

// Without the client at "ui.interface-client" the modes that count cannot start.
TEST_F(ValueListTest, CountingModesNeedTheInterfaceClient)
{
    // Calling build() in place of buildLists() leaves the client out of the tree, so ui has to be
    // set by hand here.
    build();
    ui = editors->ui;
    for (const char* mode : {"audio-groups", "audio-channels", "audio-ins", "audio-outs"}) {
        SCOPED_TRACE(mode);
        std::string error;
        tryAddChild<CValueListAudio>(ui, "bad", "ui:value-list", {{"mode", mode}}, error);
        EXPECT_NE(error.find("Unable to locate interface client."), std::string::npos) << error;
        CObject::destroy(ui->findChild("bad"));
    }
    std::string error;
    // The counterpart to the loop: min-max computes its values from attributes, needs no count
    // from the client and therefore starts without an error.
    tryAddChild<CValueListAudio>(ui, "plain", "ui:value-list", {{"mode", "audio-min-max"}}, error);
    EXPECT_EQ(error, "");
}

} // namespace
} // namespace zek::test
