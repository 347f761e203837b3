// A value list read as a dynamic list: titles and values split at the list's last
// separator, the values recorded under the list id asked for, the defaults of the
// dynamic-list interface, and "dynamic-list-updated" when the value list changes.

#include "../Parameters/ValueListTestSupport.h"

#include "UI/Presets/CDynListValueList.h"
#include "UI/Presets/PresetsClassTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zek::test {
namespace {

class DynListValueListTest : public ValueListTest
{
protected:
    void SetUp() override
    {
        ValueListTest::SetUp();
        registerClassTableOnce(presetsClassTable());
        buildLists();
    }

    static Strings titles(CDynList* list, int32_t listId)
    {
        CStringArray out;
        list->getListItems(listId, out);
        return texts(out);
    }
};

TEST_F(DynListValueListTest, TitlesAndValuesFromTheFullTexts)
{
    ASSERT_EQ(load(R"(<root>
        <ui:value-list-manual name="values" separator-char=";">
          <ui:textview-p>A;5</ui:textview-p><ui:textview-p>B;0x10</ui:textview-p>
          <ui:textview-p>C;1.5</ui:textview-p><ui:textview-p>D</ui:textview-p>
          <ui:textview-p>E;x;7</ui:textview-p><ui:textview-p>F;-2</ui:textview-p>
        </ui:value-list-manual>
        <ui:value-list-manual name="whole"><ui:textview-p>x;1</ui:textview-p><ui:textview-p>y;2</ui:textview-p>
        </ui:value-list-manual>
        <ui:dynlist-value-list name="dynamic" value-list="ui.values"/>
        <ui:dynlist-value-list name="unseparated" value-list="ui.whole"/>
        </root>)"),
              "");
    auto* dynamic = dynamic_cast<CDynListValueList*>(ui->findChild("dynamic"));
    auto* unseparated = dynamic_cast<CDynListValueList*>(ui->findChild("unseparated"));
    ASSERT_NE(dynamic, nullptr);
    ASSERT_NE(unseparated, nullptr);

    struct Case
    {
        const char* title;
        int32_t value;
    };
    const Case items[] = {
        {"A", 5}, {"B", 16}, {"C", 2}, {"D", 3}, {"E;x", 7}, {"F", -2},
    };
    // Values are made on demand: the first query reads the list.
    EXPECT_EQ(dynamic->itemStates().count(), 0);
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(items[i].title);
        EXPECT_EQ(utf8(dynamic->getItemTitle(0, i)), items[i].title);
        EXPECT_EQ(dynamic->getItemValue(0, i), items[i].value);
        EXPECT_FALSE(dynamic->isItemChecked(0, i));
    }
    EXPECT_EQ(utf8(dynamic->getItemTitle(0, 6)), "");
    EXPECT_EQ(utf8(dynamic->getItemTitle(0, -1)), "");
    EXPECT_EQ(dynamic->getItemValue(0, 6), -1);
    // Every list id gives the same titles; values are recorded under the id asked for.
    EXPECT_EQ(titles(dynamic, 3), titles(dynamic, 0));
    EXPECT_NE(dynamic->itemStates().find(3), nullptr);
    EXPECT_EQ(dynamic->getItemValue(3, 1), 16);
    // Without a separator the texts stay whole and the values are the positions.
    EXPECT_EQ(titles(unseparated, 0), (Strings{"x;1", "y;2"}));
    EXPECT_EQ(unseparated->getItemValue(0, 1), 1);
    // The interface's defaults: the root request opens list 0, items open nothing.
    EXPECT_EQ(dynamic->getSubListId(CDynList::kRootRequest, 0), 0);
    EXPECT_EQ(dynamic->getSubListId(0, 0), -1);
    EXPECT_EQ(dynamic->getSelectedIndex(0), -1);
    CMap<CString, CString> attributes;
    attributes.findOrInsert(CString("stale"));
    EXPECT_EQ(takeMessage(dynamic->getItemAttributes(0, 0, attributes)), "");
    EXPECT_EQ(attributes.count(), 0);
}

TEST_F(DynListValueListTest, UpdatedWhenTheValueListChanges)
{
    CValueList* values = list<CValueList>("values", {{"separator-char", ";"}}, "ui:value-list-manual");
    CDynListValueList* dynamic =
        addChild<CDynListValueList>(ui, "dynamic", "ui:dynlist-value-list", {{"value-list", "ui.values"}});
    ASSERT_NE(dynamic, nullptr);
    CEventListener* watcher = addChild<CEventListener>(ui, "watcher", "test:listener", {});
    watcher->listenObject(dynamic->getFullName(), CString(CDynListObject::kDynamicListUpdated), CString("on-event"));
    objectLog().clear();

    CStringArray texts;
    texts.add("One;1");
    ASSERT_EQ(takeMessage(values->setValues(texts)), "");
    EXPECT_EQ(objectLog(), Strings{"watcher dynamic-list-updated value="});
    EXPECT_EQ(dynamic->getItemValue(0, 0), 1);
    EXPECT_EQ(dynamic->itemStates().count(), 1);
    texts.add("Two;2");
    ASSERT_EQ(takeMessage(values->setValues(texts)), "");
    // The item states were dropped with the update.
    EXPECT_EQ(dynamic->itemStates().count(), 0);
    EXPECT_EQ(titles(dynamic, 0), (Strings{"One", "Two"}));

    // A path that leads to no value list gives no items.
    CDynListValueList* lost =
        addChild<CDynListValueList>(ui, "lost", "ui:dynlist-value-list", {{"value-list", "ui.nowhere"}});
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(titles(lost, 0), Strings{});
    EXPECT_EQ(lost->getItemValue(0, 0), -1);
}

} // namespace
} // namespace zek::test

namespace zek::test {
namespace {

TEST_F(DynListValueListTest, ControlsBindTheirItemListsToValueListsOrDynamicLists)
{
    CValueList* values = list<CValueList>("values", {{"separator-char", ";"}}, "ui:value-list-manual");
    ASSERT_NE(values, nullptr);
    CStringArray texts;
    texts.add("A;5");
    texts.add("B");
    ASSERT_EQ(takeMessage(values->setValues(texts)), "");
    CDynListValueList* direct =
        addChild<CDynListValueList>(ui, "direct", "ui:dynlist-value-list", {{"value-list", "ui.values"}});
    ASSERT_NE(direct, nullptr);

    const auto bind = [](CObject* owner, CTarget<CDynListObject*>& reference, const char* handler, bool required) {
        return takeMessage(
            CDynListValueList::bindToValueList(owner, reference, CString("item-list"), CString(handler), required));
    };

    // A value list: a child list is made around it and bound.
    CEventListener* owner =
        addChild<CEventListener>(ui, "owner", "test:listener",
                                 {{"item-list", "ui.values"}, {"dynlist-value-list-tag", "ui:dynlist-value-list"}});
    ASSERT_NE(owner, nullptr);
    CTarget<CDynListObject*> items;
    EXPECT_EQ(bind(owner, items, "on-event", true), "");
    auto* made = dynamic_cast<CDynListValueList*>(owner->findChild("dynlist-value-list"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(items.resolve(), made);
    EXPECT_EQ(titles(made, 0), (Strings{"A", "B"}));
    EXPECT_EQ(made->getItemValue(0, 0), 5);
    // The owner's handler hears the list's updates.
    objectLog().clear();
    texts.add("C;7");
    ASSERT_EQ(takeMessage(values->setValues(texts)), "");
    EXPECT_NE(std::find(objectLog().begin(), objectLog().end(), "owner dynamic-list-updated value="),
              objectLog().end());

    // A dynamic list named directly is bound as it is.
    CEventListener* other = addChild<CEventListener>(ui, "other", "test:listener", {{"item-list", "ui.direct"}});
    CTarget<CDynListObject*> directItems;
    EXPECT_EQ(bind(other, directItems, "", true), "");
    EXPECT_EQ(directItems.resolve(), direct);
    EXPECT_EQ(other->findChild("dynlist-value-list"), nullptr);

    // A path to nothing fails only when the list is required.
    CEventListener* lost = addChild<CEventListener>(ui, "lost", "test:listener", {{"item-list", "ui.nowhere"}});
    CTarget<CDynListObject*> lostItems;
    EXPECT_EQ(bind(lost, lostItems, "", false), "");
    EXPECT_EQ(bind(lost, lostItems, "", true),
              "Name attribute 'item-list' refers to invalid dynamic/value list 'ui.nowhere' (in 'ui.lost').");
}

} // namespace
} // namespace zek::test
