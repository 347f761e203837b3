// The preset lists: the tree of bank mode (session, factory and stored banks, an
// invalid list id), the flat list with the user presets after a separator, the routing
// check, and the commands "activate-preset" maps to, on the real master registry with
// its banks read from app data in a temporary folder.

#include "PresetsTestSupport.h"

#include "UI/CValueListItems.h"
#include "UI/Presets/CDynListPresets.h"

namespace zek::test {
namespace {

class DynListPresetsTest : public PresetsTest
{
protected:
    CDynListPresets* presets(const char* name, Attributes attributes)
    {
        attributes.emplace_back("interface-client", "ui.interface-client");
        CDynListPresets* made = addChild<CDynListPresets>(ui, name, "ui:dynlist-presets", attributes);
        tick();
        sent();  // "listen-registry"
        return made;
    }
    // The product's quick preset list: bank mode on "shared-banks".
    CDynListPresets* bankMode(const char* name = "dynlist-presets", const char* registry = "plugin.param-registry")
    {
        return presets(name, {{"is-show-banks", "true"}, {"is-mid-side", "true"}, {"store-name", "shared-banks"},
                              {"param-registry", registry}});
    }
    static std::string separator() { return utf8(CValueListItems::separatorItem()); }
};

TEST_F(DynListPresetsTest, BankModeListsTheBanksAsATree)
{
    storeList("shared-banks", bankList({bankForm("Mine", {masterPreset("222l:Edge", 30, 40), masterPreset("Plain")}),
                                        bankForm("Theirs", {masterPreset("222l:Soft:Warm", 31, 41)})}));
    CDynListPresets* list = bankMode();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->registryKey(), -1);

    struct Case
    {
        int32_t listId;
        Strings items;
        int32_t selected;
    };
    const Case cases[] = {
        {CDynList::kRootRequest, {}, -1},
        {0, {"Session Bank", "Factory ROM", "Mine", "Theirs"}, -1},
        {1, {"Warm", "Bright", "Dark"}, 0},
        {2, {"Warm", "Bright", "Dark"}, -1},
        // Titles are the names after their first colon; a name without one stays whole.
        {3, {"Edge", "Plain"}, -1},
        {4, {"Soft:Warm"}, -1},
        {5, {"Invalid list identifier 5"}, -1},
        {9, {"Invalid list identifier 9"}, -1},
        {-2, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listId);
        EXPECT_EQ(titles(list, c.listId), c.items);
        EXPECT_EQ(list->getSelectedIndex(c.listId), c.selected);
    }
    EXPECT_EQ(list->getSubListId(CDynList::kRootRequest, 0), 0);
    EXPECT_EQ(list->getSubListId(0, 3), 4);
    EXPECT_EQ(list->getSubListId(0, 0), 1);
    EXPECT_EQ(list->getSubListId(4, 0), -1);
    // The invalid list's item cannot be chosen; a list is read on the first query.
    list->forgetList(5);
    EXPECT_TRUE(list->isItemChecked(5, 0));
    EXPECT_FALSE(list->isItemChecked(3, 0));
    EXPECT_FALSE(list->isItemChecked(4, 0));

    struct Activation
    {
        const char* what;
        std::vector<std::pair<const char*, int>> args;
        Strings commands;
    };
    const Activation activations[] = {
        {"session", {{"list-id", 1}, {"index", 2}}, {"set-current-program 2"}},
        {"factory", {{"list-id", 2}, {"index", 1}}, {"activate-factory-preset 1"}},
        {"session index passed on", {{"list-id", 1}, {"index", 7}}, {"set-current-program 7"}},
        {"first stored bank", {{"list-id", 3}, {"index", 0}}, {"activate-preset g-1 222l:Edge"}},
        {"second stored bank", {{"list-id", 4}, {"index", 0}}, {"activate-preset g-1 222l:Soft:Warm"}},
        {"past the bank's presets", {{"list-id", 4}, {"index", 1}}, {}},
        {"negative index", {{"list-id", 3}, {"index", -1}}, {}},
        {"invalid list", {{"list-id", 5}, {"index", 0}}, {}},
        {"the bank list", {{"list-id", 0}, {"index", 0}}, {}},
        {"no list id", {{"index", 0}}, {}},
    };
    for (const Activation& a : activations) {
        SCOPED_TRACE(a.what);
        EXPECT_EQ(run(list, CDynListPresets::kActivatePreset, a.args), "");
        EXPECT_EQ(sent(), a.commands);
    }
    // The stored preset reached the audio side.
    EXPECT_EQ(run(list, CDynListPresets::kActivatePreset, {{"list-id", 3}, {"index", 0}}), "");
    EXPECT_EQ(value("gain"), 30);
    EXPECT_EQ(value("drive"), 40);
}

TEST_F(DynListPresetsTest, NothingIsSentWhileNotListening)
{
    storeList("shared-banks", bankList({bankForm("Mine", {masterPreset("222l:Edge", 30, 40)})}));
    CDynListPresets* list = bankMode("unbound", "");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->registryKey(), -1);
    // The session and factory lists stay empty; the stored banks are there.
    EXPECT_EQ(titles(list, 1), Strings{});
    EXPECT_EQ(titles(list, 2), Strings{});
    EXPECT_EQ(titles(list, 3), Strings{"Edge"});
    for (int32_t listId : {1, 2, 3}) {
        SCOPED_TRACE(listId);
        EXPECT_EQ(run(list, CDynListPresets::kActivatePreset, {{"list-id", listId}, {"index", 0}}), "");
        EXPECT_EQ(sent(), Strings{});
    }
    // Gone with "unlisten-registry" only when it listened.
    CObject::destroy(list);
    EXPECT_EQ(sent(), Strings{});
    CDynListPresets* listening = bankMode("listening");
    ASSERT_NE(listening, nullptr);
    CObject::destroy(listening);
    EXPECT_EQ(sent(), Strings{"unlisten-registry"});
}

TEST_F(DynListPresetsTest, FlatModeFollowsTheFirstBankWithTheUserPresetsAfterASeparator)
{
    storeList("banks", bankList({bankForm("A", {masterPreset("222l:One"), masterPreset("222l:Two"),
                                                masterPreset("222l:Three")}),
                                 bankForm("B", {masterPreset("222l:Other")})}));
    storeList("user-banks", bankList({bankForm("U", {masterPreset("222l:Mine"), masterPreset("222l:Yours")})}));
    CDynListPresets* list = presets("flat", {{"store-name", "banks"}, {"store-name-user", "user-banks"},
                                             {"param-registry", "plugin.param-registry"}});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(titles(list, 0), (Strings{"One", "Two", "Three", separator(), "Mine", "Yours"}));
    EXPECT_EQ(titles(list, 1), Strings{});
    EXPECT_EQ(list->getSelectedIndex(0), -1);
    EXPECT_EQ(list->getSubListId(0, 0), -1);

    struct Case
    {
        int index;
        Strings commands;
    };
    const Case cases[] = {
        {0, {"activate-preset g-1 222l:One"}},
        {2, {"activate-preset g-1 222l:Three"}},
        {3, {}},  // the separator
        {4, {"activate-preset g-1 222l:Mine"}},
        {5, {"activate-preset g-1 222l:Yours"}},
        {6, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // "list-id" is not read in flat mode.
        EXPECT_EQ(run(list, CDynListPresets::kActivatePreset, {{"list-id", 9}, {"index", c.index}}), "");
        EXPECT_EQ(sent(), c.commands);
    }

    // Without user presets there is no separator, and past the first bank nothing is chosen.
    storeList("user-banks", bankList({bankForm("U", {})}));
    tick();
    EXPECT_EQ(titles(list, 0), (Strings{"One", "Two", "Three"}));
    EXPECT_EQ(run(list, CDynListPresets::kActivatePreset, {{"index", 4}}), "");
    EXPECT_EQ(sent(), Strings{});
}

TEST_F(DynListPresetsTest, RoutingCheckFlagsPresetsThatDoNotFit)
{
    const Bytes wide = presetForm("ZKIO:Wide", {{"ms-pairs", floatForm(modMain("io-params.ms-pairs"), {{1, 0}})}});
    const Bytes narrow = presetForm("ZKIO:Narrow", {{"ms-pairs", floatForm(modMain("io-params.ms-pairs"), {{0, 0}})}});
    storeList("routings", bankList({bankForm("R", {narrow, wide})}));
    struct Case
    {
        const char* name;
        Attributes attributes;
        Strings items;
        bool wideChecked;
    };
    const Case cases[] = {
        {"checked", {{"is-check-routing-compatibility", "true"}}, {"Narrow", "(n/a) Wide"}, true},
        {"mid-side allowed", {{"is-check-routing-compatibility", "true"}, {"is-mid-side", "true"}},
         {"Narrow", "Wide"}, false},
        {"not checked", {}, {"Narrow", "Wide"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attributes attributes = c.attributes;
        attributes.emplace_back("store-name", "routings");
        attributes.emplace_back("param-registry", "plugin.param-registry");
        CDynListPresets* list = presets(c.name, attributes);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(titles(list, 0), c.items);
        EXPECT_FALSE(list->isItemChecked(0, 0));
        EXPECT_EQ(list->isItemChecked(0, 1), c.wideChecked);
    }
}

TEST_F(DynListPresetsTest, UpdatesEmptyTheItemStatesAndTellTheViews)
{
    storeList("shared-banks", bankList({bankForm("Mine", {masterPreset("222l:Edge")})}));
    CDynListPresets* list = bankMode();
    ASSERT_NE(list, nullptr);
    CEventListener* watcher = addChild<CEventListener>(ui, "watcher", "test:listener", {});
    watcher->listenObject(list->getFullName(), CString(CDynListObject::kDynamicListUpdated), CString("on-event"));
    objectLog().clear();

    // A registry update: the states go, the views hear it once.
    EXPECT_TRUE(list->isItemChecked(7, 0));
    CStringArray names;
    names.add("222l:New");
    list->onUpdateRegistry(false, CString("222l"), names, 0);
    EXPECT_EQ(list->itemStates().count(), 0);
    EXPECT_EQ(objectLog(), Strings{"watcher dynamic-list-updated value="});
    EXPECT_EQ(titles(list, 1), Strings{"New"});
    objectLog().clear();

    // A writer stores the banks: the listener posts the reload, which runs on the loop.
    storeList("shared-banks", bankList({bankForm("Mine", {masterPreset("222l:Edge")}), bankForm("More", {})}));
    EXPECT_EQ(objectLog(), Strings{});
    tick();
    EXPECT_EQ(objectLog(), Strings{"watcher dynamic-list-updated value="});
    EXPECT_EQ(titles(list, 0), (Strings{"Session Bank", "Factory ROM", "Mine", "More"}));
    objectLog().clear();

    // A damaged item: the banks read before the damage stay, the views are not told.
    Bytes damaged =
        bankList({bankForm("First", {masterPreset("222l:A")}), bankForm("Second", {masterPreset("222l:B")})});
    damaged.resize(damaged.size() - 3);
    storeList("shared-banks", damaged);
    tick();
    EXPECT_EQ(objectLog(), Strings{});
    EXPECT_EQ(titles(list, 0), (Strings{"Session Bank", "Factory ROM", "First"}));
    // A count the item cannot hold reads no bank.
    storeList("shared-banks", bankList({}, 1000000));
    tick();
    EXPECT_EQ(titles(list, 0), (Strings{"Session Bank", "Factory ROM"}));
}

} // namespace
} // namespace zek::test
