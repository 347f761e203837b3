// The update handler: direct mode, registration mode with its activity and the disabled
// state of a view owner (the view core's stand-in), and onActivityChanged.

#include "UIParamTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

class UIParamUpdateHandlerTest : public UIParamTest
{
protected:
    void SetUp() override
    {
        UIParamTest::SetUp();
        build();
        bridge("width");
        bridge("missing", modMain("ui-test.no-such-param"));
    }
};

TEST_F(UIParamUpdateHandlerTest, DirectModeReportsEveryUIParameter)
{
    CTestParamOwner* holder = owner("holder");
    CUIParam* knob = bound(holder, "knob", "width", "1");
    CUIParam* waiting = bound(holder, "waiting", "missing");
    EXPECT_EQ(holder->take(), (Strings{"registered knob", "active knob", "update knob 0 0", "registered waiting",
                                       "inactive waiting", "update waiting 0 0"}));
    EXPECT_FALSE(holder->isRegistrationMode());
    knob->setNormValue(0, -1, CUIParamValue{{0.5}});
    EXPECT_EQ(holder->take(), (Strings{"update knob 0 1", "update knob 0 1"}));
    (void)waiting;
}

// Required UI parameters missing or inactive make the handler inactive and disable the
// view owner; the options and the view's own "is-disabled" change that.
TEST_F(UIParamUpdateHandlerTest, ActivityAndDisableTable)
{
    struct Case
    {
        const char* name;
        Attributes ownerAttributes;
        std::vector<std::pair<const char*, const char*>> params;  // name, bridge
        bool active;
        bool disabled;
    };
    const std::vector<Case> cases = {
        {"all bound and active", {{"expect", ".a .b"}}, {{"a", "width"}, {"b", "width"}}, true, false},
        {"a required one missing", {{"expect", ".a .b"}}, {{"a", "width"}}, false, true},
        {"missing, absence allowed", {{"expect", ".a .b"}, {"allow-absent", "true"}}, {{"a", "width"}}, true, false},
        {"missing, enabled when absent", {{"expect", ".a .b"}, {"enabled-when-absent", "true"}}, {{"a", "width"}},
         false, false},
        {"a required one inactive", {{"expect", ".a .b"}}, {{"a", "width"}, {"b", "missing"}}, false, true},
        {"an optional one inactive", {{"expect", ".a ~.b"}}, {{"a", "width"}, {"b", "missing"}}, true, false},
        {"disabled by its own markup", {{"expect", ".a"}, {"is-disabled", "true"}}, {{"a", "width"}}, true, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestViewOwner* view = owner<CTestViewOwner>(("view" + std::to_string(index++)).c_str(), c.ownerAttributes,
                                                     "test:view-owner");
        // b in another group, so that a's changes do not concern it.
        for (const auto& [name, bridgeName] : c.params)
            bound(view, name, bridgeName, std::string(name) == "b" ? "1" : "0");
        EXPECT_EQ(view->isActive(), c.active);
        EXPECT_EQ(view->disabled, c.disabled);
        view->take();
        // Updates reach the owner only while the handler is active.
        CUIParam* a = dynamic_cast<CUIParam*>(view->findChild("a"));
        ASSERT_NE(a, nullptr);
        a->setNormValue(0, -1, CUIParamValue{{0.25}});
        EXPECT_EQ(view->take(), (c.active ? Strings{"id 0 0 1", "id 0 0 1"} : Strings{}));
    }
}

TEST_F(UIParamUpdateHandlerTest, RegistrationIdsAndActivityFlips)
{
    CTestViewOwner* view = owner<CTestViewOwner>("view", {{"expect", ".a .b"}}, "test:view-owner");
    ASSERT_EQ(view->registrations().count(), 2);
    EXPECT_EQ(view->registrations().first()->value.id, 0);
    EXPECT_EQ(utf8(view->registrations().first()->value.path), ".a");
    // a binds (b still absent: inactive, disabled); b binds: active once, enabled.
    bound(view, "a", "width");
    EXPECT_EQ(view->take(), Strings{"disabled 1"});
    CUIParam* b = bound(view, "b", "width", "2");
    EXPECT_EQ(view->take(), (Strings{"disabled 0", "activity 1", "id 1 0 0"}));
    // A check that changes nothing reports nothing.
    ASSERT_EQ(takeMessage(b->setAttribute("element", "0", true)), "");
    EXPECT_EQ(view->take(), Strings{});
    ASSERT_EQ(takeMessage(b->setAttribute("element", "-1", true)), "");
    EXPECT_EQ(view->take(), (Strings{"disabled 1", "activity 0"}));
    ASSERT_EQ(takeMessage(b->setAttribute("element", "0", true)), "");
    EXPECT_EQ(view->take(), (Strings{"disabled 0", "activity 1", "id 1 0 0"}));
    // A UI parameter no registration names stays unbound.
    bound(view, "c", "width");
    EXPECT_EQ(view->take(), Strings{});
    // A changed bridge rebinds: inactive while it has no information.
    ASSERT_EQ(takeMessage(b->setAttribute("bridge", "ui.editor.missing", true)), "");
    EXPECT_EQ(view->take(), (Strings{"disabled 1", "activity 0"}));
    EXPECT_FALSE(b->isActive());
}

} // namespace
} // namespace zek::test
