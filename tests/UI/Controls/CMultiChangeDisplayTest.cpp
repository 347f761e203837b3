// The multi-change display on the real audio side: showing and hiding it switches the
// controller's multi-group editing, its lines follow the active groups with the values of
// the width parameter in each, and it is placed over its owner inside the window.

#include "ParamControlTestSupport.h"

#include "../../Core/MarkupTestSupport.h"

#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CUIParam.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

class MultiChangeDisplayTest : public ParamControlTest
{
protected:
    void SetUp() override
    {
        ParamControlTest::SetUp();
        buildWindow();
        bridge("width");
        widthParam = bound(holder, "width", "width", "0");
        ASSERT_NE(widthParam, nullptr);
        groups = addChild<CValueList>(holder, "groups", "ui:value-list-manual", {});
        ASSERT_NE(groups, nullptr);
        setGroups({"Main;1", "Side;2"});
        // Width is 0 .. 1000 in every group; group 2 keeps its default 50.
        setPlain(widthParam, {500}, 0);
        setPlain(widthParam, {200}, 1);
        documents.embed("MultiChange.xml",
                        compileXml("<ui><template name='test:mc-display' class='ui:multichange-display'"
                                   " placement='overlay' width='40' height='30' has-borders='false' has-view-states='true'"
                                   " owner-path='^' ui-param-controller-path='^.controller'"
                                   " active-audio-groups='ui.editor.holder.groups'"
                                   " multichange-item-tag='test:mc-line'>"
                                   "<ui:view name='items' placement='top' width='100%' height='100%'/>"
                                   "</template>"
                                   "<template name='test:mc-line' class='ui:view' placement='top'"
                                   " width='100%' height='10'/></ui>"));
        ASSERT_EQ(takeMessage(editors->ui->loadXMLData("MultiChange.xml", false)), "");
    }

    void setGroups(std::initializer_list<const char*> items)
    {
        CStringArray values;
        for (const char* item : items)
            values.add(CString(item));
        ASSERT_EQ(takeMessage(groups->setValues(values)), "");
    }

    // An owner view at x window pixels, with a controller of the width parameter and a
    // display made from the template; the attributes given override the template's.
    CMultiChangeDisplay* display(const char* name, double x = 50, double ownerWidth = 74, Attributes more = {})
    {
        ownerView = addChild<CView>(mainView, name, "ui:view",
                                    {{"placement", "overlay"},
                                     {"width", std::to_string(int(ownerWidth))},
                                     {"height", "20"},
                                     {"outer-border", "L" + std::to_string(int(x)) + " T40"}});
        EXPECT_NE(ownerView, nullptr);
        control = addChild<CUIParamController>(ownerView, "controller", "ui:ui-param-controller",
                                               {{"sensitivity", "1"},
                                                {"ui-param", "ui.editor.holder.width"},
                                                {"interface-client", "ui.editor.client"},
                                                {"active-audio-groups", "ui.editor.holder.groups"}});
        EXPECT_NE(control, nullptr);
        CVariantMap late;
        for (const auto& [key, value] : more)
            late.get(key.c_str())->value.setFromString(CString(value.c_str()));
        CMultiChangeDisplay* made = nullptr;
        EXPECT_EQ(takeMessage(ownerView->createChild(made, CString("test:mc-display"), CString("display"), true, &late,
                                                     nullptr)),
                  "");
        EXPECT_EQ(takeMessage(mainView->updateArea()), "");
        return made;
    }

    static Strings texts(const CStringArray& array)
    {
        Strings out;
        for (int32_t i = 0; i < array.count(); ++i)
            out.push_back(utf8(array[i]));
        return out;
    }

    static CView* items(CMultiChangeDisplay* d) { return dynamic_cast<CView*>(d->findChild(CString("items"))); }

    // "group-name=value" of each line; "hidden" for a hidden one.
    static Strings lines(CMultiChangeDisplay* d)
    {
        Strings out;
        CView* list = items(d);
        for (int i = 0; list && i < list->childCount(); ++i) {
            CObject* line = list->childAt(i);
            out.push_back(line->getAttrInt("is-hidden") == 1
                              ? "hidden"
                              : utf8(line->getAttrString("group-name")) + "=" + utf8(line->getAttrString("value")));
        }
        return out;
    }

    CTestDocuments documents;
    CUIParam* widthParam = nullptr;
    CValueList* groups = nullptr;
    CView* ownerView = nullptr;
    CUIParamController* control = nullptr;
};

// Showing turns the controller's multi-group editing on (a gesture then moves both
// groups), hiding turns it off; repeating either changes nothing, and a hidden display
// leaves a flag set by someone else alone.
TEST_F(MultiChangeDisplayTest, ShowingSwitchesTheControllersMultiGroupEditing)
{
    CMultiChangeDisplay* d = display("a");
    ASSERT_NE(d, nullptr);
    const CString show(CMultiChangeDisplay::kShowState);
    EXPECT_FALSE(d->isShown());
    EXPECT_FALSE(control->multiGroupEdit);

    for (int twice = 0; twice < 2; ++twice) {
        SCOPED_TRACE(twice);
        EXPECT_EQ(takeMessage(d->setShown(true)), "");
        EXPECT_TRUE(d->isShown());
        EXPECT_TRUE(d->isStateActive(show));
        EXPECT_TRUE(control->multiGroupEdit);
    }
    pointAt(0, 0);
    control->beginEdit(1, 0, 1, nullptr, false, false);
    dragTo(control, 0, -100);
    control->endEdit();
    tick();
    EXPECT_DOUBLE_EQ(audioValue("width", 0), 600.0);
    EXPECT_DOUBLE_EQ(audioValue("width", 1), 300.0);
    EXPECT_DOUBLE_EQ(audioValue("width", 2), 50.0);

    for (int twice = 0; twice < 2; ++twice) {
        SCOPED_TRACE(twice);
        EXPECT_EQ(takeMessage(d->setShown(false)), "");
        EXPECT_FALSE(d->isShown());
        EXPECT_FALSE(d->isStateActive(show));
        EXPECT_FALSE(control->multiGroupEdit);
    }
    pointAt(0, 0);
    control->beginEdit(1, 0, 1, nullptr, false, false);
    dragTo(control, 0, -100);
    control->endEdit();
    tick();
    EXPECT_DOUBLE_EQ(audioValue("width", 0), 700.0);
    EXPECT_DOUBLE_EQ(audioValue("width", 1), 300.0);

    control->multiGroupEdit = true;
    EXPECT_EQ(takeMessage(d->setShown(false)), "");
    EXPECT_TRUE(control->multiGroupEdit);
}

// Without its controller or its owner the display does nothing, and says nothing is wrong.
TEST_F(MultiChangeDisplayTest, WithoutControllerOrOwnerNothingHappens)
{
    CRecordingConsole console;
    CMultiChangeDisplay* noController = display("a", 50, 74, {{"ui-param-controller-path", "^.nothing"}});
    ASSERT_NE(noController, nullptr);
    EXPECT_EQ(takeMessage(noController->setShown(true)), "");
    EXPECT_FALSE(noController->isShown());
    EXPECT_FALSE(noController->isStateActive(CString(CMultiChangeDisplay::kShowState)));
    EXPECT_FALSE(control->multiGroupEdit);

    CMultiChangeDisplay* noOwner = display("b", 50, 74, {{"owner-path", "^.nothing"}});
    ASSERT_NE(noOwner, nullptr);
    EXPECT_EQ(takeMessage(noOwner->setShown(true)), "");
    EXPECT_EQ(takeMessage(noOwner->update()), "");
    EXPECT_EQ(lines(noOwner), Strings{});
    // Not shown: update makes no lines either.
    CMultiChangeDisplay* hidden = display("c");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(takeMessage(hidden->update()), "");
    EXPECT_EQ(lines(hidden), Strings{});
}

// Items "name;number" (empty parts skipped) give one line each with the value of group
// number - 1 as the parameter shows it (two decimals); anything else gives none.
TEST_F(MultiChangeDisplayTest, ActiveGroupItemsGiveNamesAndValues)
{
    struct Case
    {
        const char* item;
        Strings names;
        Strings values;
    };
    const Case cases[] = {
        {"Main;1", {"Main"}, {"500.00"}},
        {"Side;2", {"Side"}, {"200.00"}},
        {";;Aux;;3", {"Aux"}, {"50.00"}},
        {"no-number", {}, {}},
        {"Side;2;x", {}, {}},
        {"", {}, {}},
    };
    CMultiChangeDisplay* d = display("a");
    ASSERT_NE(d, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        setGroups({c.item});
        CStringArray names;
        CStringArray values;
        names.add(CString("stale"));
        EXPECT_EQ(takeMessage(d->collectGroupValues(names, values)), "");
        EXPECT_EQ(texts(names), c.names);
        EXPECT_EQ(texts(values), c.values);
    }
}

// Lines are made as groups appear, reused, and the surplus hidden and released.
TEST_F(MultiChangeDisplayTest, LinesFollowTheActiveGroups)
{
    CMultiChangeDisplay* d = display("a");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(takeMessage(d->setShown(true)), "");
    setGroups({"Main;1", "Side;2", "Aux;3"});
    EXPECT_EQ(takeMessage(d->update()), "");
    EXPECT_EQ(lines(d), (Strings{"Main=500.00", "Side=200.00", "Aux=50.00"}));
    CObject* first = items(d)->childAt(0);
    EXPECT_EQ(utf8(first->getName()), "item");

    setGroups({"Side;2"});
    EXPECT_EQ(takeMessage(d->update()), "");
    EXPECT_EQ(lines(d), (Strings{"Side=200.00", "hidden", "hidden"}));
    tick();
    EXPECT_EQ(lines(d), (Strings{"Side=200.00"}));
    EXPECT_EQ(items(d)->childAt(0), first);

    // A value changed in a group shows at the next update.
    setPlain(widthParam, {250}, 1);
    EXPECT_EQ(takeMessage(d->update()), "");
    EXPECT_EQ(lines(d), (Strings{"Side=250.00"}));
}

TEST_F(MultiChangeDisplayTest, FailuresAreReported)
{
    struct Case
    {
        const char* name;
        const char* attribute;
        const char* value;
        bool removeItems;
        const char* message;  // the start of the first line
    };
    const Case cases[] = {
        {"no group list", "active-audio-groups", "", false,
         "Object name attribute 'active-audio-groups' cannot be empty"},
        {"group list path to nothing", "active-audio-groups", "ui.editor.holder.none", false,
         "Name attribute 'active-audio-groups' refers to a non-existent object"},
        {"group list not a value list", "active-audio-groups", "ui.editor.holder", false,
         "Name attribute 'active-audio-groups' refers to object 'ui.editor.holder' ('ui.editor.holder') of "
         "incompatible type"},
        {"no line template", "multichange-item-tag", "test:none", false, "Run-time template 'test:none' does not exist."},
        {"no items view", nullptr, nullptr, true, "Unable to find object '.items'"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMultiChangeDisplay* d = display(("d" + std::to_string(index++)).c_str());
        ASSERT_NE(d, nullptr);
        if (c.attribute) {
            ASSERT_EQ(takeMessage(d->setAttribute(CString(c.attribute), CString(c.value), true)), "");
        }
        if (c.removeItems)
            CObject::destroy(items(d));
        ASSERT_EQ(takeMessage(d->setShown(true)), "");
        const std::string message = takeMessage(d->update());
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    }
}

// Centred over the owner, but inside the window: the left edge first, the right edge when
// the display is wider than the window (200 wide).
TEST_F(MultiChangeDisplayTest, PlacedOverItsOwnerInsideTheWindow)
{
    struct Case
    {
        const char* name;
        double ownerX;
        double ownerWidth;
        const char* width;
        double x;  // from the owner's left edge
    };
    const Case cases[] = {
        {"centred", 50, 74, "40", 17},
        {"owner at the window's left edge", 0, 40, "100", 0},
        {"owner near the right edge", 180, 20, "60", -40},
        {"wider than the window", 50, 74, "300", -150},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMultiChangeDisplay* d =
            display(("d" + std::to_string(index++)).c_str(), c.ownerX, c.ownerWidth, {{"width", c.width}});
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(takeMessage(d->setShown(true)), "");
        EXPECT_EQ(takeMessage(d->update()), "");
        EXPECT_EQ(takeMessage(mainView->updateArea()), "");
        const CViewAreaRect& owner = ownerView->area()->totalRect();
        const CViewAreaRect& placed = d->area()->totalRect();
        EXPECT_DOUBLE_EQ(owner.x, c.ownerX);
        EXPECT_DOUBLE_EQ(placed.x - owner.x, c.x);
        EXPECT_DOUBLE_EQ(placed.y - owner.y, 0.0);
    }
}

// "offset-y" is in markup pixels: times the window's scale below (or above) the owner's
// top; it is the display's own number, not a scroll offset.
TEST_F(MultiChangeDisplayTest, OffsetYFollowsTheWindowScale)
{
    struct Case
    {
        double scale;
        const char* offset;
        double y;
    };
    const Case cases[] = {
        {2.0, "10", 20},
        {2.0, "-6", -12},
        {1.0, "10", 10},
        {1.0, "ten", 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " x " + c.offset);
        mainView->area()->setScale(c.scale, 1.0);
        mainView->area()->scaleRecord().layoutScale = c.scale;
        mainView->area()->scaleRecord().invLayoutScale = 1.0 / c.scale;
        CMultiChangeDisplay* d = display(("d" + std::to_string(index++)).c_str());
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(takeMessage(d->setAttribute(CString("offset-y"), CString(c.offset), true)), "");
        ASSERT_EQ(takeMessage(d->setShown(true)), "");
        EXPECT_EQ(takeMessage(d->update()), "");
        EXPECT_EQ(takeMessage(mainView->updateArea()), "");
        EXPECT_DOUBLE_EQ(d->area()->totalRect().y - ownerView->area()->totalRect().y, c.y);
    }
}

} // namespace
} // namespace zek::test
