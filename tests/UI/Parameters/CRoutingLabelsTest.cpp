// Routing labels: the items of each label mode for routings set on the audio side (six
// inputs L R C S X Y, four channels grouped 0 0 1 1), the group in effect, mid/side
// pairs, sidechains, muted channels and the groups' colour names.

#include "ValueListTestSupport.h"

#include "UI/Presets/CDynList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

// Colour names as list 0; counts how often it is asked.
class CTestColorSwatch : public CDynListColorSwatch
{
public:
    static CObject* create() { return new CTestColorSwatch(); }
    void getListItems(int32_t listId, CStringArray& titles) override
    {
        // Counted before the list id is checked, so a request for another list adds to the count
        // too.
        ++asked;
        if (listId != 0)
            return;
        for (const char* name : {"Red", "Green", "Blue"})
            titles.add(name);
        itemState(listId, 0).value = 1;
    }
    int asked = 0;
};

// Each test starts with the routing bridges, a colour bridge and a selector on group 0; the lists
// under test reach the selector by its path, ui.selector.
class RoutingLabelsTest : public ValueListTest
{
protected:
    void SetUp() override
    {
        ValueListTest::SetUp();
        // SetUp runs for every test, while the static table stays the same object for the whole
        // run. It has to be registered before a test can create a test:color-swatch by name.
        static const CClassTableEntry table[] = {
            {"test:color-swatch", CTestColorSwatch::create, CObject::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        buildLists();
        routingBridges(true);
        colors = uiBridge("colors-bridge", "colors");
        selector = addChild<CParamGroupSelector>(ui, "selector", "ui:param-group-selector",
                                                 {{"interface-client", "ui.interface-client"}, {"group-index", "0"}});
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use selector
        // without checking it again.
        ASSERT_NE(selector, nullptr);
    }

    // Elements 0, 1 ... of a routing parameter (group 0), through its bridge.
    void setAll(const char* bridgeName, const std::vector<double>& values)
    {
        // ASSERT_NE leaves only this helper: with a wrong bridge name the test is marked as
        // failed, but its caller carries on with the old values.
        auto* bridge = dynamic_cast<CParamBridge*>(ui->findChild(CString(bridgeName)));
        ASSERT_NE(bridge, nullptr) << bridgeName;
        // Elements past the end of values keep what they had, so a caller passes a full set to
        // clear the earlier one.
        for (size_t e = 0; e < values.size(); ++e)
            bridge->setElementValues(0, int32_t(e), &values[e]);
        tick();
    }

    CParamBridge* colors = nullptr;
    CParamGroupSelector* selector = nullptr;
};

TEST_F(RoutingLabelsTest, LabelsOfEachModeForEachRouting)
{
    using Values = std::vector<double>;
    // The position is the input, in the order L R C S X Y; the value is the channel it feeds,
    // counted from 1, with 0 for none. Here L feeds channel 0 and R channel 1, which the labels
    // show as 1 and 2.
    const Values routingDefault = {1, 2, 0, 0, 0, 0};
    const Values fourRouted = {1, 2, 3, 4, 0, 0};
    const Values none = {0, 0, 0, 0};
    // Sidechain sources count channels from 0, unlike the routing values. A channel that names
    // itself has no sidechain, so this set means none at all.
    const Values ownSidechain = {0, 1, 2, 3};
    struct Case
    {
        const char* name;
        Values routing;
        // Channels with the same non-zero number form a pair, provided exactly two of them have
        // inputs. With {1, 0, 1, 0} and only channels 0 and 1 routed, channel 2 drops out and
        // channel 0 keeps its plain label.
        Values pairs;
        // With {2, 1, 2, 3} channel 0 listens to channel 2. If C and S feed that channel, the
        // label of channel 0 ends in :sc(C+S); if nothing feeds it, the sidechain is not shown.
        Values sidechain;
        Values mute;
        const char* labelMode;
        Attributes more;
        Strings expected;
    };
    // Channels 2 and 3 belong to group 1, so with the selector on group 0 they give no item unless
    // all groups are shown. The per-channel mode differs: it keeps one item for each of the four
    // channels and writes -1 where the others would leave one out.
    const Case cases[] = {
        {"two inputs into channel 0", {1, 1, 0, 0, 0, 0}, none, ownSidechain, none, "full", {},
         {"(L+R)[SUP]1[/SUP]"}},
        {"one input each: no parentheses", routingDefault, none, ownSidechain, none, "full", {},
         {"L[SUP]1[/SUP]", "R[SUP]2[/SUP]"}},
        {"a mid/side pair", routingDefault, {1, 1, 0, 0}, ownSidechain, none, "full", {},
         {"m(L & R)[SUP]1[/SUP]", "s(L & R)[SUP]2[/SUP]"}},
        {"a pair of three has no effect", fourRouted, {1, 1, 1, 0}, ownSidechain, none, "full",
         {{"routing-label-show-all-groups", "true"}},
         {"L[SUP]1[/SUP]", "R[SUP]2[/SUP]", "C[SUP]3[/SUP]", "S[SUP]4[/SUP]"}},
        {"a channel without inputs joins no pair", routingDefault, {1, 0, 1, 0}, ownSidechain, none, "full", {},
         {"L[SUP]1[/SUP]", "R[SUP]2[/SUP]"}},
        {"a sidechain from a channel with inputs", {1, 2, 3, 0, 0, 0}, none, {2, 1, 2, 3}, none, "full", {},
         {"L:sc(C)[SUP]1[/SUP]", "R[SUP]2[/SUP]"}},
        {"sidechains from itself or from a channel without inputs", routingDefault, none, {3, 1, 2, 3}, none,
         "full", {}, {"L[SUP]1[/SUP]", "R[SUP]2[/SUP]"}},
        {"several inputs in parentheses, then the sidechain's", {1, 1, 3, 3, 0, 0}, none, {2, 1, 2, 3}, none,
         "full", {}, {"(L+R):sc(C+S)[SUP]1[/SUP]"}},
        {"a muted channel gives no item", routingDefault, none, ownSidechain, {0, 1, 0, 0}, "full", {},
         {"L[SUP]1[/SUP]"}},
        {"per channel: muted and unrouted -1", routingDefault, none, ownSidechain, {0, 1, 0, 0},
         "active-group-per-channel", {}, {"0", "-1", "-1", "-1"}},
        {"per channel: another group -1", fourRouted, none, ownSidechain, none, "active-group-per-channel", {},
         {"0", "0", "-1", "-1"}},
        {"per channel: all groups", fourRouted, none, ownSidechain, none, "active-group-per-channel",
         {{"routing-label-show-all-groups", "true"}}, {"0", "0", "1", "1"}},
        {"channels of another group are left out", fourRouted, none, ownSidechain, none, "full", {},
         {"L[SUP]1[/SUP]", "R[SUP]2[/SUP]"}},
        {"active channels", fourRouted, none, ownSidechain, none, "active-channels", {}, {"1", "2"}},
        {"active channel names: the first input", {1, 1, 2, 0, 0, 0}, none, ownSidechain, none,
         "active-channel-names", {}, {"L", "C"}},
        {"active input labels", {1, 1, 2, 0, 0, 0}, none, ownSidechain, none, "active-in-channel-labels", {},
         {"L;1", "C;2"}},
        {"active groups: also a group whose channels have no inputs", routingDefault, none, ownSidechain, none,
         "active-groups", {}, {"Main;1", "Side;2"}},
        {"active groups with channels: not that group", routingDefault, none, ownSidechain, none,
         "active-groups-with-channels", {}, {"Main;1"}},
        {"a group whose channels are all muted", routingDefault, none, ownSidechain, {0, 0, 1, 1}, "active-groups",
         {}, {"Main;1"}},
        {"the group in effect marked unavailable", routingDefault, none, ownSidechain, none, "active-groups",
         {{"routing-label-disable-current", "true"}, {"group-selector", "ui.selector"}}, {"[N/A]Main;1", "Side;2"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bridges outlive the case, so all four sets are written each time; otherwise a mute
        // or pair of the case before would still apply.
        setAll("in-routing-bridge", c.routing);
        setAll("ms-pairs-bridge", c.pairs);
        setAll("sidechain-bridge", c.sidechain);
        setAll("sidechain-mute-bridge", c.mute);
        Attributes attributes = {{"mode", "audio-routing-labels"}, {"routing-label-mode", c.labelMode}};
        // This matches active-groups and active-groups-with-channels, but not
        // active-group-per-channel, which has a hyphen where they have an s. The one group case
        // that needs the selector brings it in its own attributes.
        if (std::string(c.labelMode).find("active-groups") != 0)
            attributes.emplace_back("group-selector", "ui.selector");
        attributes.insert(attributes.end(), c.more.begin(), c.more.end());
        CValueListAudio* labels = list(("labels" + std::to_string(index++)).c_str(), attributes);
        ASSERT_NE(labels, nullptr);
        EXPECT_EQ(shown(labels), c.expected);
        // The list goes before the next case writes to the bridges, so just one label list at a
        // time follows them.
        CObject::destroy(labels);
    }
}

TEST_F(RoutingLabelsTest, LabelsFollowTheGroupAndTheShowAllSwitch)
{
    setAll("in-routing-bridge", {1, 2, 3, 4, 0, 0});
    CValueListAudio* labels = list("labels", {{"mode", "audio-routing-labels"}, {"routing-label-mode", "full"},
                                              {"group-selector", "ui.selector"}});
    EXPECT_EQ(shown(labels), (Strings{"L[SUP]1[/SUP]", "R[SUP]2[/SUP]"}));
    ASSERT_EQ(takeMessage(selector->setGroupIndex(1)), "");
    EXPECT_EQ(labels->currentGroup(), 1);
    EXPECT_EQ(shown(labels), (Strings{"C[SUP]3[/SUP]", "S[SUP]4[/SUP]"}));
    // The selector stays on group 1, so four items can only come from the switch adding the two
    // channels of group 0.
    ASSERT_EQ(takeMessage(labels->setAttribute("routing-label-show-all-groups", "true", true)), "");
    EXPECT_EQ(shown(labels).size(), 4u);
    // Routing changed on the audio side.
    setAll("in-routing-bridge", {4, 4, 0, 0, 0, 0});
    // L and R now both feed channel 3, shown as 4, and no other channel has inputs. The tick in
    // setAll is enough for the list to follow; no update event is raised.
    EXPECT_EQ(shown(labels), Strings{"(L+R)[SUP]4[/SUP]"});
}

TEST_F(RoutingLabelsTest, GroupLabelsBeginWithTheirColourNames)
{
    // Colour values index the swatch's names from 0, so 2 is Blue, and 7 lies past the three
    // names.
    const double blue = 2.0;
    const double beyond = 7.0;
    colors->setElementValues(0, 0, &blue);
    tick();
    // The swatch has to exist before the list is loaded, because a path that finds no object makes
    // the load fail, as the end of this test shows.
    CTestColorSwatch* swatch = addChild<CTestColorSwatch>(ui, "swatch", "test:color-swatch", {});
    ASSERT_NE(swatch, nullptr);
    ASSERT_EQ(load(R"(<root>
        <ui:value-list name="groups" mode="audio-routing-labels" routing-label-mode="active-groups"
            group-color-swatch="ui.swatch">
          <ui:ui-param name="ui-param-group-color" bridge="ui.colors-bridge"/>
        </ui:value-list></root>)"),
              "");
    auto* groups = dynamic_cast<CValueListAudio*>(ui->findChild("groups"));
    ASSERT_NE(groups, nullptr);
    // Only group 0 was given a colour; group 1 still reads as index 0, which is Red.
    EXPECT_EQ(shown(groups), (Strings{"Blue Main;1", "Red Side;2"}));
    // Each build asks the swatch afresh.
    const int asked = swatch->asked;
    colors->setElementValues(1, 0, &beyond);
    tick();
    ASSERT_EQ(takeMessage(groups->runEvent(CString("update-values"))), "");
    // Only growth is checked, so the test does not depend on how many times one build asks the
    // swatch.
    EXPECT_GT(swatch->asked, asked);
    // A colour index beyond the swatch's names shows no colour name.
    EXPECT_EQ(shown(groups), (Strings{"Blue Main;1", "Side;2"}));

    // A swatch path that leads nowhere fails the build.
    const std::string error = load(R"(<root>
        <ui:value-list name="broken" mode="audio-routing-labels" routing-label-mode="active-groups"
            group-color-swatch="ui.nowhere">
          <ui:ui-param name="ui-param-group-color" bridge="ui.colors-bridge"/>
        </ui:value-list></root>)");
    EXPECT_NE(error.find("refers to a non-existent object"), std::string::npos) << error;
}

} // namespace
} // namespace zek::test
