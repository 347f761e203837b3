// The button: mouse sequences to view states, the pushed look and the shadow; the
// activity parameter on the real audio side; the shared-attribute toggle; the disabled
// rule.

#include "ButtonTestSupport.h"

#include "Core/CClassRegistry.h"
#include "Core/CSharedAttribute.h"
#include "UI/Controls/CButtonAB.h"
#include "UI/Controls/CHistory.h"
#include "UI/Parameters/CControlArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

using Button = ButtonTest;

// Runs the mouse events named in the text ("press release ..."), as the window would.
std::string mouse(CObject* object, const std::string& sequence)
{
    // The table is static, so it is built on the first call and reused. Words are looked up with
    // at(), which throws std::out_of_range for an unknown word, so a misspelt sequence fails the
    // test instead of quietly skipping an event.
    static const std::map<std::string, const char*> events = {
        {"press", "mouse-press"}, {"release", "mouse-release"}, {"cancel", "mouse-cancel"},
        {"enter", "mouse-enter-top"}, {"exit", "mouse-exit-top"}, {"press-r", "mouse-press-r"},
        {"release-r", "mouse-release-r"}};
    // Messages are joined and a failing event does not stop the later ones. An empty result
    // therefore means that no event in the sequence reported an error.
    std::string errors;
    size_t at = 0;
    // Splits at single spaces. For "press exit" the first pass takes characters 0 to 4 and sets at
    // to 6; the second finds no space, uses the size 10 as the end and leaves at at 11, which ends
    // the loop. A double space would give an empty word, which at() rejects.
    while (at < sequence.size()) {
        size_t end = sequence.find(' ', at);
        if (end == std::string::npos)
            end = sequence.size();
        errors += run(object, events.at(sequence.substr(at, end - at)));
        at = end + 1;
    }
    return errors;
}

TEST_F(Button, TagsCreateTheirClasses)
{
    struct Case
    {
        const char* tag;
        // The checks use dynamic_cast, which gives null for a null pointer, so a create() that
        // returned null would fail its row rather than crash. The plain button's row also rules
        // out CButtonAB, because a CButton cast alone would accept a derived class.
        bool (*is)(CObject*);
    };
    const Case cases[] = {
        {"ui:button-base", [](CObject* o) { return dynamic_cast<CButton*>(o) && !dynamic_cast<CButtonAB*>(o); }},
        {"ui:button-ab", [](CObject* o) { return dynamic_cast<CButtonAB*>(o) != nullptr; }},
        {"ui:history", [](CObject* o) { return dynamic_cast<CHistory*>(o) != nullptr; }},
        {"ui:control-array", [](CObject* o) { return dynamic_cast<CControlArray*>(o) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const CClassRegistry::Entry* entry = CClassRegistry::find(c.tag);
        // Guards the dereference below. A tag that is not registered ends the whole test here, so
        // the rows after it are not tried.
        ASSERT_NE(entry, nullptr);
        CObject* made = entry->create();
        EXPECT_TRUE(c.is(made));
        delete made;
    }
}

// The order inside each log matters as much as its entries. On a press the command runs before
// "+pushed" and the look, while on entering and leaving the state changes first and the command
// follows. Code that runs in a press command therefore still sees the button unpushed.
TEST_F(Button, MouseSequencesGiveTheseStatesLooksAndShadow)
{
    struct Case
    {
        const char* name;
        const char* sequence;
        bool rightAllowed;
        std::vector<std::string> log;
        std::set<std::string> states;
        // Null means that the attribute must not exist at all, which differs from "false": a
        // button that was pressed and let go has the attribute written, one whose press was
        // refused does not.
        const char* shadowHidden;
    };
    // In the second row the button leaves while held: "pushed" is dropped together with "hover"
    // and the look goes back to 0, yet the press is remembered, so coming back restores both
    // states. In the cancel row the end of the press logs "-pushed" and "look 0" again although
    // leaving had already removed them.
    const Case cases[] = {
        {"click", "enter press release", false,
         {"+hover", "cmd mouse-enter", "cmd mouse-press", "+pushed", "look 1", "cmd mouse-release", "-pushed",
          "look 0"},
         {"hover"}, "false"},
        {"press, leave, come back, release", "press exit enter release", false,
         {"cmd mouse-press", "+pushed", "look 1", "-hover pushed", "look 0", "cmd mouse-exit", "+hover pushed",
          "look 1", "cmd mouse-enter", "cmd mouse-release", "-pushed", "look 0"},
         {"hover"}, "false"},
        {"press, leave, let go outside: cancel", "press exit cancel", false,
         {"cmd mouse-press", "+pushed", "look 1", "-hover pushed", "look 0", "cmd mouse-exit", "cmd mouse-cancel",
          "-pushed", "look 0"},
         {}, "false"},
        {"held: pushed look, shadow hidden", "enter press", false,
         {"+hover", "cmd mouse-enter", "cmd mouse-press", "+pushed", "look 1"}, {"hover", "pushed"}, "true"},
        {"right button not allowed", "press-r release-r", false, {}, {}, nullptr},
        {"right button allowed", "press-r release-r", true,
         {"cmd mouse-press-r", "+pushed", "look 1", "cmd mouse-release-r", "-pushed", "look 0"}, {}, "false"},
    };
    buildWindow();
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buttons of all rows live in the same window, so the running index gives them
        // separate names: b0, b1 and so on.
        CTestButton* b = button(("b" + std::to_string(index++)).c_str(),
                                {{"is-right-click-allowed", c.rightAllowed ? "true" : "false"}});
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(mouse(b, c.sequence), "");
        EXPECT_EQ(b->take(), c.log);
        EXPECT_EQ(b->states, c.states);
        if (c.shadowHidden)
            EXPECT_EQ(utf8(b->getAttrString("is-shadow-hidden")), c.shadowHidden);
        else
            EXPECT_EQ(b->attributes().findValue("is-shadow-hidden"), nullptr) << "never pressed: no shadow state";
    }
}

// The press command runs before the pushed state is set. Here that command opens a popup, which
// makes the button active and ends the press, so the log has "-pushed" and "look 0" without a
// "+pushed" or "look 1" before them.
TEST_F(Button, APopupOpenedByThePressEndsIt)
{
    buildWindow();
    CTestButton* b = button("b");
    ASSERT_NE(b, nullptr);
    // Must be set before the press, because the toggle happens inside the press command and not
    // after it.
    b->popupOpensOnToggle = true;
    // Returning the result of runEvent hands an error from the toggle back through the press, so
    // the check on mouse() below would show it.
    b->commands["mouse-press"] = [b] { return b->runEvent(CString("popup-toggle")); };
    EXPECT_EQ(mouse(b, "press"), "");
    EXPECT_EQ(b->take(), (Strings{"cmd mouse-press", "toggle", "+active", "-pushed", "look 0"}))
        << "no pushed state, no pushed look";
    EXPECT_FALSE(b->isPushed());
    EXPECT_TRUE(b->isActive()) << "the open popup makes the button active";
    EXPECT_TRUE(b->hasState("active"));
    EXPECT_FALSE(b->hasState("pushed"));
    EXPECT_EQ(utf8(b->getAttrString("is-shadow-hidden")), "true") << "active, not a checkbox";
    // The popup closes: inactive again.
    b->log.clear();
    EXPECT_EQ(run(b, "popup-closed"), "");
    EXPECT_FALSE(b->isActive());
    EXPECT_FALSE(b->hasState("active"));
}

// The rows spell out one rule for a button that is not pushed: the shadow is hidden if the style
// hides it, or if the button is active and not a checkbox. The last row is an inactive checkbox,
// so there the style alone gives "true".
TEST_F(Button, ShadowFollowsActivePushedCheckboxAndStyle)
{
    struct Case
    {
        const char* name;
        const char* checkbox;
        const char* active;
        const char* styleHidden;
        const char* expected;
    };
    const Case cases[] = {
        {"plain, active",              "false", "true",  "false", "true"},
        {"checkbox, active",           "true",  "true",  "false", "false"},
        {"plain, inactive",            "false", "false", "false", "false"},
        {"style hides it always",      "true",  "false", "true",  "true"},
    };
    buildWindow();
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestButton* b = button(("b" + std::to_string(index++)).c_str(), {{"is-checkbox", c.checkbox}});
        ASSERT_NE(b, nullptr);
        // The style value is written on both sides of the activity change. The expected result
        // must hold after the activity change and must survive a repeated write of the same style
        // value.
        EXPECT_EQ(setAttr(b, "ui-style-shadow-hidden", c.styleHidden), "");
        EXPECT_EQ(setAttr(b, "is-active", c.active), "");
        EXPECT_EQ(setAttr(b, "ui-style-shadow-hidden", c.styleHidden), "");
        EXPECT_EQ(utf8(b->getAttrString("is-shadow-hidden")), c.expected);
    }
}

// The "active" view state is "is-active" turned round by "is-inverse": an inverse button shows it
// while inactive. Creation does not apply this, so a new inverse button lacks the state until the
// first write of "is-active".
TEST_F(Button, ActiveStateInverseAndStateChanged)
{
    buildWindow();
    CTestButton* inverse = button("inverse", {{"is-inverse", "true"}});
    ASSERT_NE(inverse, nullptr);
    EXPECT_FALSE(inverse->hasState("active")) << "init writes no state";
    EXPECT_EQ(setAttr(inverse, "is-active", "true"), "");
    EXPECT_FALSE(inverse->hasState("active"));
    EXPECT_EQ(setAttr(inverse, "is-active", "false"), "");
    EXPECT_TRUE(inverse->hasState("active")) << "inverse and inactive";

    // "state-changed" once per change, nothing for the value in effect.
    CTestButton* plain = button("plain");
    ASSERT_NE(plain, nullptr);
    // Watching starts before the writes so that none is missed. Of the three writes the second
    // repeats the value in effect, which leaves two changes, off to on and on to off, and so two
    // events and two log entries.
    watch(plain, {"state-changed"});
    EXPECT_EQ(setAttr(plain, "is-active", "true"), "");
    EXPECT_EQ(setAttr(plain, "is-active", "true"), "");
    EXPECT_EQ(setAttr(plain, "is-active", "false"), "");
    tick();
    EXPECT_EQ(events().size(), 2u);
    EXPECT_EQ(plain->take(), (Strings{"+active", "-active"}));
}

// "single" is 0 .. 100, default 7.
TEST_F(Button, ActivityParameterIsWrittenOncePerClickAndNeverWrittenBack)
{
    buildWindow();
    // The parameter is bridged before the button binds to it, and the tick after binding brings
    // its value 7 over. Any value that does not round to zero counts as active, so the button
    // starts active.
    bridge("single");
    CTestButton* b = button("b");
    ASSERT_NE(b, nullptr);
    CUIParam* activity = bound(b, "ui-param-activity", "single");
    ASSERT_NE(activity, nullptr);
    tick();
    EXPECT_TRUE(b->isActive()) << "7 means active";
    // Reading the commands also empties the list, as the two checks after the first click show.
    // This call drops what the setup sent, so the next read holds the click alone.
    commands();
    // The markup's click: toggle "is-active" on release.
    b->commands["mouse-release"] = [b] {
        return b->setAttribute(CString("is-active"), CString(b->isActive() ? "false" : "true"), true);
    };
    EXPECT_EQ(mouse(b, "press release"), "");
    // One click must be one undo step: a step is opened, the parameter changes once to 0, and the
    // step is submitted. A second write would show up here as an extra change or an extra step.
    EXPECT_EQ(commands(), (Strings{"create-undo-data u1 'Single change' m0 k-1", "change-param u1 g0 [0+1] 0",
                                   "submit-undo-data u1 ''"}));
    tick();
    EXPECT_EQ(audioValue("single"), 0.0);
    EXPECT_FALSE(b->isActive());
    EXPECT_EQ(commands(), Strings{}) << "the echo is not written back";
    EXPECT_EQ(mouse(b, "press release"), "");
    tick();
    // Switching on again writes 1, not the 7 the parameter began with: the button knows on and off
    // and does not keep the earlier number.
    EXPECT_EQ(audioValue("single"), 1.0);
    EXPECT_EQ(history().size(), 3u) << "start and one step per click";

    // Values from the parameter: rounded half away from zero, nothing sent back.
    struct Case
    {
        double value;
        bool active;
    };
    // The second click left the button active, and the rows alternate from there: off, on, off,
    // on. No row can pass on the state left by the one before. 0.4 rounds to 0 and is inactive,
    // 0.5 rounds to 1 and is active.
    for (const Case& c : {Case{0.4, false}, Case{0.5, true}, Case{0.0, false}, Case{3.0, true}}) {
        SCOPED_TRACE(c.value);
        setPlain(activity, {c.value});
        EXPECT_EQ(b->isActive(), c.active);
        EXPECT_EQ(b->getAttrBool("is-active"), c.active);
        EXPECT_EQ(b->hasState("active"), c.active);
    }
    commands();
    tick();
    EXPECT_EQ(commands(), Strings{});
}

TEST_F(Button, SharedAttributeToggle)
{
    buildWindow();
    // The tag "core:shared-attribute" used below comes from this class table, so it has to be
    // registered before the first child is made.
    registerClassTableOnce(coreSharedAttributeClassTable());
    struct Case
    {
        const char* name;
        const char* defaultValue;
        std::vector<std::string> afterToggles;
    };
    // A value that is not a bool counts as false for the toggle: both the empty text and "maybe"
    // become "true" on the first run. From then on the value is a proper bool and alternates.
    const Case cases[] = {
        {"false, true, false", "false", {"true", "false", "true"}},
        {"no value yet", "", {"true", "false"}},
        {"not a bool", "maybe", {"true"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name goes into the object name, its path and the data name, for example
        // "button-test-shared0". Rows thus use different stored values, and a later row starts
        // from its own default instead of an earlier row's result.
        const std::string name = "shared" + std::to_string(index++);
        CSharedAttribute* shared = addChild<CSharedAttribute>(
            mainView, name.c_str(), "core:shared-attribute",
            {{"storage-type", "local"}, {"attribute", "flag"}, {"data-name", "button-test-" + name},
             {"def-value", c.defaultValue}});
        ASSERT_NE(shared, nullptr);
        CTestButton* b = button(("b" + name).c_str(), {{"shared-attribute", "ui.main." + name}});
        ASSERT_NE(b, nullptr);
        for (const std::string& expected : c.afterToggles) {
            EXPECT_EQ(run(b, "shared-attr-toggle"), "");
            // The loop is pumped before the attribute is read, so that work the toggle may have
            // queued is finished by then.
            loop.pumpUntilIdle();
            EXPECT_EQ(utf8(shared->getAttrString("flag")), expected);
        }
    }
    // Without a shared attribute the toggle does nothing.
    CTestButton* alone = button("alone");
    EXPECT_EQ(run(alone, "shared-attr-toggle"), "");
}

// The one disabled rule: "is-disabled", an activity parameter that is there but
// inactive, an empty list; no input undoes another's disabling.
TEST_F(Button, DisabledByAttributeInactiveParameterOrEmptyList)
{
    buildWindow();
    bridge("missing", modMain("ui-test.missing"));
    CTestButton* b = button("b");
    ASSERT_NE(b, nullptr);
    CUIParam* activity = bound(b, "ui-param-activity", "missing");
    ASSERT_NE(activity, nullptr);
    tick();
    // Confirms the starting point: the bridge exists and is bound, but its parameter is inactive.
    // Without this check the button could be disabled for another reason and the test would still
    // pass.
    EXPECT_FALSE(activity->isActive());
    EXPECT_TRUE(b->isDisabled()) << "an inactive parameter disables";
    EXPECT_EQ(setAttr(b, "is-disabled", "false"), "");
    // Writing "false" clears one of the inputs and the rule is worked out again from all of them,
    // so the inactive parameter still keeps the button disabled.
    EXPECT_TRUE(b->isDisabled());
    // The handler's activity check writes the same rule.
    EXPECT_EQ(takeMessage(b->notifyUIParamInactive(activity)), "");
    EXPECT_TRUE(b->isDisabled()) << "the activity check does not enable it again";

    // Without a parameter: the attribute alone, then the list.
    CTestButton* plain = button("plain");
    EXPECT_FALSE(plain->isDisabled());
    EXPECT_EQ(setAttr(plain, "is-disabled", "true"), "");
    EXPECT_TRUE(plain->isDisabled());
    EXPECT_EQ(setAttr(plain, "is-disabled", "false"), "");
    EXPECT_FALSE(plain->isDisabled());

    // A list whose single text is "---" counts as empty here, which is why the button bound to it
    // starts disabled.
    CValueList* list = valueList("list", {"---"});
    CTestButton* listed = button("listed", {{"item-list", "ui.main.list"}});
    ASSERT_NE(listed, nullptr);
    EXPECT_TRUE(listed->isDisabled()) << "an empty list disables";
    EXPECT_EQ(setAttr(listed, "is-disabled", "false"), "");
    EXPECT_TRUE(listed->isDisabled());
    // The button follows the list without a write of its own. "is-disabled" is already "false" at
    // this point, so filling the list removes the last reason and enables it.
    setTexts(list, {"One", "Two"});
    EXPECT_FALSE(listed->isDisabled());
}

TEST_F(Button, DisabledButtonOrParentIgnoresHover)
{
    buildWindow();
    CView* panel = addChild<CView>(mainView, "panel", "ui:view", {});
    ASSERT_NE(panel, nullptr);
    CTestButton* b = addChild<CTestButton>(panel, "b", "test:button", {});
    ASSERT_NE(b, nullptr);
    // Clears what creation may have logged, so that the checks below see the mouse events alone.
    b->log.clear();
    EXPECT_EQ(setAttr(panel, "is-disabled", "true"), "");
    EXPECT_EQ(mouse(b, "enter exit"), "");
    EXPECT_EQ(b->take(), Strings{}) << "a disabled parent";
    EXPECT_EQ(setAttr(panel, "is-disabled", "false"), "");
    EXPECT_EQ(setAttr(b, "is-disabled", "true"), "");
    EXPECT_EQ(mouse(b, "enter exit"), "");
    EXPECT_EQ(b->take(), Strings{}) << "the button itself";
    EXPECT_EQ(setAttr(b, "is-disabled", "false"), "");
    // The counter-check: with both disabled flags cleared the same event is logged again, so the
    // silence above came from the flags and not from a button that never reacts.
    EXPECT_EQ(mouse(b, "enter"), "");
    EXPECT_EQ(b->take(), (Strings{"+hover", "cmd mouse-enter"}));
}

TEST_F(Button, MarkupCommandsRunOnItsEvents)
{
    // The button hands its events to the view core's commands: a "ui:view-command"
    // child bound to "mouse-enter" runs when the pointer enters, one bound to
    // "mouse-release" when the press ends.
    buildWindow();
    CTestButton* b = addChild<CTestButton>(mainView, "b", "test:button", {});
    ASSERT_NE(b, nullptr);
    ASSERT_NE(addChild<CObject>(b, "enter", "ui:view-command",
                                {{"on-event", "mouse-enter"}, {"set-attr", "entered"}, {"set-attr-value", "yes"}}),
              nullptr);
    ASSERT_NE(addChild<CObject>(b, "release", "ui:view-command", {{"on-event", "mouse-release"}, {"toggle-attr", "clicks"}}),
              nullptr);
    EXPECT_EQ(mouse(b, "enter"), "");
    EXPECT_EQ(utf8(b->getAttrString("entered")), "yes");
    // Nothing has written "clicks" yet, so it reads as 0; entering must not run the release
    // command. The toggle on release then turns it into 1.
    EXPECT_EQ(b->getAttrInt("clicks"), 0);
    EXPECT_EQ(mouse(b, "press release"), "");
    EXPECT_EQ(b->getAttrInt("clicks"), 1);
}

TEST_F(Button, PictureAlignmentIsReadExactly)
{
    struct Case
    {
        const char* name;
        const char* picture;
        const char* h;
        const char* v;
        int32_t alignH;
        int32_t alignV;
    };
    // Each axis knows two words: "center" gives 0, and "right" or "bottom" gives 1 on its own
    // axis. Everything else, including other letter case and the other axis's word, gives -1. The
    // last row uses words that would give 1 and 1 if read, so its zeros show that they were not.
    const Case cases[] = {
        {"centre",                 "true",  "center", "center", 0, 0},
        {"right, bottom",          "true",  "right",  "bottom", 1, 1},
        {"other words: left, top", "true",  "left",   "top",    -1, -1},
        {"letter case counts",     "true",  "Center", "Bottom", -1, -1},
        {"far words crossed",      "true",  "bottom", "right",  -1, -1},
        {"not a picture: unread",  "false", "right",  "bottom", 0, 0},
    };
    buildWindow();
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestButton* b = button(("b" + std::to_string(index++)).c_str(),
                                {{"is-picture", c.picture}, {"pic-alignment-h", c.h}, {"pic-alignment-v", c.v}});
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->picAlignH(), c.alignH);
        EXPECT_EQ(b->picAlignV(), c.alignV);
    }
}

} // namespace
} // namespace zek::test
