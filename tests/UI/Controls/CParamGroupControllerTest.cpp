// Group copy and group reset of a parameter set, each one undo step, against the real
// audio side. Groups are named Main, Side, Aux, Extra; the selected group is Aux (2).

#include "../Parameters/UIParamTestSupport.h"
#include "UI/Controls/CParamGroupController.h"
#include "UI/Controls/ParamControlsClassTable.h"

#include <gtest/gtest.h>

#include <string>

namespace zek::test {
namespace {

// Runs a CParamGroupController through its "copy-group-from" and "reset-group" events and judges
// it by the command lines it sends, the values on the audio side and the undo history. SetUp puts
// a selector on group 2, which is the target of both events. A test then makes controllers with
// controller(), triggers them, and reads the outcome through commands() or openedTitle(). Both
// readers take the lines gathered since the previous read, so anything sent beforehand has to be
// read off first or it mixes with the result.
class ParamGroupControllerTest : public UIParamTest
{
protected:
    void SetUp() override
    {
        UIParamTest::SetUp();
        registerClassTableOnce(paramControlsClassTable());
        build();
        width = bridge("width");
        single = bridge("single");
        selector = addChild<CParamGroupSelector>(editor.holder, "groupsel", "ui:param-group-selector",
                                                 {{"interface-client", "ui.editor.client"}, {"group-index", "2"}});
        // The selector counts groups from 0 while the copy text counts from 1, so the group
        // selected here as 2 is written "Aux;3" in a copy text.
        ASSERT_EQ(selector->getActiveGroup(), 2);
        commands();
    }

    // A controller with one child per entry: {"bridge", path} or {"object", path}.
    CParamGroupController* controller(const char* name, const char* title,
                                       const std::vector<Attributes>& children)
    {
        CParamGroupController* made = addChild<CParamGroupController>(
            editor.holder, name, "ui:param-group-controller",
            {{"group-selector", "ui.editor.groupsel"}, {"interface-client", "ui.editor.client"}, {"title", title}});
        if (!made)
            return nullptr;
        // The children are added once the controller already exists, so initChilds() is called by
        // hand after the last one to collect their bridges.
        for (const Attributes& attributes : children)
            addChild<CObject>(made, "item", "test:plain", attributes);
        EXPECT_EQ(takeMessage(made->initChilds()), "");
        return made;
    }

    // An empty result only means that the event reported no error: a text that is refused, such as
    // "0", returns empty too. Whether a copy began shows in openedTitle().
    std::string copyFrom(CParamGroupController* control, const char* text)
    {
        CVariantMap arguments;
        arguments.get("text")->value.setFromCString(text);
        return takeMessage(control->runEvent("copy-group-from", arguments));
    }

    // The title of the first undo entry opened since the last call, or "none".
    std::string openedTitle()
    {
        // The cut at the first quote drops the step number: "create-undo-data u1 'Group Aux reset'
        // m0 k-1" gives "'Group Aux reset' m0 k-1", so expectations hold however many steps came
        // before.
        for (const std::string& line : commands())
            if (line.rfind("create-undo-data", 0) == 0)
                return line.substr(line.find('\''));
        return "none";
    }

    CParamBridge* width = nullptr;
    CParamBridge* single = nullptr;
    CParamGroupSelector* selector = nullptr;
};

// The source name comes from the group list, not from the text: "Main;1" and plain "1" both give
// Main. A title follows a copy in brackets but leads a reset.
TEST_F(ParamGroupControllerTest, UndoTexts)
{
    CParamGroupController* titled = controller("titled", "Koren model parameters", {{{"bridge", "ui.editor.width"}}});
    CParamGroupController* untitled = controller("untitled", "", {{{"bridge", "ui.editor.width"}}});
    EXPECT_EQ(copyFrom(titled, "Main;1"), "");
    EXPECT_EQ(openedTitle(), "'Group Main to Aux copy (Koren model parameters)' m0 k-1");
    EXPECT_EQ(takeMessage(titled->runEvent("reset-group")), "");
    EXPECT_EQ(openedTitle(), "'Koren model parameters (Aux) reset' m0 k-1");
    EXPECT_EQ(copyFrom(untitled, "1"), "");
    EXPECT_EQ(openedTitle(), "'Group Main to Aux copy' m0 k-1");
    EXPECT_EQ(takeMessage(untitled->runEvent("reset-group")), "");
    EXPECT_EQ(openedTitle(), "'Group Aux reset' m0 k-1");
}

TEST_F(ParamGroupControllerTest, TextNamesTheSourceGroupAfterTheLastSemicolon)
{
    struct Case
    {
        const char* name;
        const char* text;
        int32_t number;        // parsed, counted from 1
        const char* opened;    // the undo entry opened, or "none"
    };
    // What follows the last semicolon must be a number as a whole, so "2 " parses to 0, while "-1"
    // is passed on as -1; neither opens a step. "Aux;3" parses well but is refused, because 3
    // counted from 1 is the selected group itself.
    const Case cases[] = {
        {"name;2", "Side;2", 2, "'Group Side to Aux copy' m0 k-1"},
        {"number alone", "2", 2, "'Group Side to Aux copy' m0 k-1"},
        {"last semicolon", "a;b;4", 4, "'Group Extra to Aux copy' m0 k-1"},
        {"zero", "0", 0, "none"},
        {"negative", "-1", -1, "none"},
        {"not a number", "Side", 0, "none"},
        {"trailing blank", "2 ", 0, "none"},
        {"empty after ';'", "Side;", 0, "none"},
        {"the selected group", "Aux;3", 3, "none"},
    };
    CParamGroupController* control = controller("control", "", {{{"bridge", "ui.editor.width"}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CParamGroupController::parseGroupNumber(CString(c.text)), c.number);
        EXPECT_EQ(copyFrom(control, c.text), "");
        EXPECT_EQ(openedTitle(), c.opened);
    }
}

TEST_F(ParamGroupControllerTest, CopyIsOneStepAndLeavesSingleGroupParametersAlone)
{
    CParamGroupController* control =
        controller("control", "Set", {{{"bridge", "ui.editor.width"}}, {{"bridge", "ui.editor.single"}}});
    ASSERT_EQ(control->bridgeCount(), 2);
    CTestParamOwner* holder = owner("holder");
    CUIParam* side = bound(holder, "side", "width", "1");
    // Group -1 stands for the parameter's own group, here 1, which is why the copy from "Side;2"
    // below finds 300.
    side->setValue(0, -1, CUIParamValue{{300}});
    tick();
    // Counted after the tick, so that the edit above is not taken for part of the copy.
    const size_t before = history().size();
    commands();
    EXPECT_EQ(copyFrom(control, "Side;2"), "");
    tick();
    const Strings sent = commands();
    // Two bridges but one change between opening and submitting: the single-group parameter sends
    // nothing on a copy.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], "create-undo-data u1 'Group Side to Aux copy (Set)' m0 k-1");
    EXPECT_EQ(sent[1].rfind("change-param u1 g2 [0+1] 300", 0), 0u) << sent[1];
    EXPECT_EQ(sent[2], "submit-undo-data u1 ''");
    EXPECT_DOUBLE_EQ(audioValue("width", 2), 300.0);
    EXPECT_EQ(history().size(), before + 1);

    // A reset goes to the selected group of the grouped parameter, to the whole of the
    // single-group one.
    EXPECT_EQ(takeMessage(control->runEvent("reset-group")), "");
    EXPECT_EQ(commands(), (Strings{"create-undo-data u2 'Set (Aux) reset' m0 k-1", "reset-param u2 g2 e-1 f0",
                                   "reset-param u2 g0 e-1 f0", "submit-undo-data u2 ''"}));
}

TEST_F(ParamGroupControllerTest, ChildrenNameBridgesOrEarlierControllers)
{
    // The second child has neither "bridge" nor "object" and adds nothing.
    CParamGroupController* first = controller("first", "", {{{"bridge", "ui.editor.width"}}, {{"other", "x"}}});
    EXPECT_EQ(first->bridgeCount(), 1);
    // The first controller must exist by now, as its bridges are taken over when these children
    // are initialised. A path that leads nowhere is skipped without an error.
    CParamGroupController* second = controller(
        "second", "",
        {{{"object", "ui.editor.first"}},
         {{"bridge", "ui.editor.single"}, {"object", "ui.editor.first"}},
         {{"object", "ui.editor.missing"}}});
    // The first's bridge, then the "bridge" of the child that names both.
    EXPECT_EQ(second->bridgeCount(), 2);
    commands();
    EXPECT_EQ(takeMessage(second->runEvent("reset-group")), "");
    const Strings sent = commands();
    ASSERT_EQ(sent.size(), 4u);
    // Resets go out in the order of the children: width, taken from the first controller, in group
    // 2, then single in its only group 0.
    EXPECT_EQ(sent[1], "reset-param u1 g2 e-1 f0");
    EXPECT_EQ(sent[2], "reset-param u1 g0 e-1 f0");

    // After uninit the controller holds no bridges.
    second->uninit();
    EXPECT_EQ(second->bridgeCount(), 0);
}

} // namespace
} // namespace zek::test
