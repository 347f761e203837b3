// The button as a selector over an item list (a value list wrapped in a dynamic list):
// the empty and undefined states, cycling short lists, the popup gate of longer ones, and
// stepping with the wheel and the extra mouse buttons.

#include "ButtonTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

using ButtonItemList = ButtonTest;

// Drives a button that selects from an item list and compares the log of the test button with the
// expected lines. Each case makes its own button under the main view, sends one event through
// run() and reads the log with take(). The recorded result handler notes the requested index and
// does not call the base class, so a request never goes on to change the selection. An empty log
// therefore means the event was held back before any command list, toggle or result.
constexpr const char* kSeparator = "[IMG=is.button#HR:Action]";

TEST_F(ButtonItemList, EmptyAndUndefinedStates)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> items;
        const char* title;
        // Expected both for "is-item-list-empty" and for the disabled state of the button.
        bool empty;
        // Depends on the list as well as the title: "One" is undefined when the list offers
        // nothing but "---", yet defined when the list contains it.
        bool undefined;
    };
    // A lone "---" counts as no items at all, but next to "Two" it does not make the list empty.
    const Case cases[] = {
        {"only the empty value",      {"---"},        "One", true,  true},
        {"no items",                  {},             "One", true,  true},
        {"title is the empty value",  {"One", "Two"}, "---", false, true},
        {"title is a question mark",  {"One", "Two"}, "?",   false, true},
        {"a real item",               {"One", "Two"}, "One", false, false},
        {"the empty value and more",  {"---", "Two"}, "Two", false, false},
    };
    buildWindow();
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one main view, so the running number keeps list and button names apart.
        // It also ties each button to its own list through the path "ui.main.list" plus the
        // number.
        const std::string n = std::to_string(index++);
        ASSERT_NE(valueList("list" + n, c.items), nullptr);
        CTestButton* b = button(("b" + n).c_str(), {{"item-list", "ui.main.list" + n}, {"title", c.title}});
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getAttrBool("is-item-list-empty"), c.empty);
        EXPECT_EQ(b->getAttrBool("is-value-undefined"), c.undefined);
        EXPECT_EQ(b->isDisabled(), c.empty) << "an empty list disables the button";
    }
    // A button without a list is never empty.
    CTestButton* plain = button("plain", {{"title", "?"}});
    EXPECT_FALSE(plain->getAttrBool("is-item-list-empty"));
    // With no list to consult, the title "?" is enough to make the value undefined.
    EXPECT_TRUE(plain->getAttrBool("is-value-undefined"));
}

// Press and release share the work. With two items the release cycles and the press is silent;
// with three items, or no list, the press toggles the popup and the release is silent.
TEST_F(ButtonItemList, TwoItemsCycleThreeOpenThePopup)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> items; // empty: no list
        // Zero-based index, given as text because it goes straight into the "selected-item"
        // attribute.
        const char* selected;
        const char* event;
        // These results carry an index alone. The "combine" and "text" parts appear in the log
        // when the event arguments hold them, as they do when stepping.
        std::vector<std::string> log;
    };
    // The target is the next index with wrap: from 1 of two items (1 + 1) mod 2 = 0, and from 0 of
    // one item (0 + 1) mod 1 = 0. An unavailable target is not skipped here; the release simply
    // does nothing.
    const Case cases[] = {
        {"two items, second selected: back to the first", {"A", "B"}, "1", "popup-toggle-check-release",
         {"result index=0"}},
        {"two items, first selected: the second", {"A", "B"}, "0", "popup-toggle-check-release", {"result index=1"}},
        {"one item: itself", {"A"}, "0", "popup-toggle-check-release", {"result index=0"}},
        {"the next item unavailable: nothing", {"A", "[N/A]B"}, "0", "popup-toggle-check-release", {}},
        {"three items: release does nothing", {"A", "B", "C"}, "0", "popup-toggle-check-release", {}},
        {"three items: press opens the popup", {"A", "B", "C"}, "0", "popup-toggle-check-press", {"toggle"}},
        {"two items: press does nothing", {"A", "B"}, "0", "popup-toggle-check-press", {}},
        {"no list: press opens the popup", {}, "0", "popup-toggle-check-press", {"toggle"}},
        {"no list: release does nothing", {}, "0", "popup-toggle-check-release", {}},
    };
    buildWindow();
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string n = std::to_string(index++);
        Attributes attributes = {{"selected-item", c.selected}};
        // An empty vector means no "item-list" attribute here, unlike the previous test, where it
        // makes a list without items.
        if (!c.items.empty()) {
            ASSERT_NE(valueList("list" + n, c.items), nullptr);
            attributes.emplace_back("item-list", "ui.main.list" + n);
        }
        CTestButton* b = button(("b" + n).c_str(), attributes);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(run(b, c.event), "");
        // button() cleared the log after creation, so these lines come from this one event.
        EXPECT_EQ(b->take(), c.log);
    }
    // A popup still open lets no press through.
    CTestButton* open = button("open");
    // Without this flag the same press on a button without a list logs "toggle", as the table
    // shows, so the silence below is due to the open popup.
    open->popupOpen = true;
    EXPECT_EQ(run(open, "popup-toggle-check-press"), "");
    EXPECT_EQ(open->take(), Strings{});
}

// Items: A, [N/A]B (unavailable), C, the separator (unavailable), D.
TEST_F(ButtonItemList, WheelAndExtraButtonsStepWithWrapAndSkips)
{
    struct Case
    {
        const char* name;
        const char* selected;
        const char* event;
        // Text arguments of the event: "xbutton" 1 steps forward and 2 back, while for "delta" the
        // sign decides.
        Attributes arguments;
        std::vector<std::string> log;
    };
    // Indexes count unavailable items too: forward from 0 passes 1 and lands on 2, and back from 0
    // wraps to 4. The size of the delta does not matter, as -1.5 moves to the next available item
    // just once. Wheel steps log "cmd mouse-xbutton-release" as well, and the command list runs
    // before the result is reported.
    const Case cases[] = {
        {"extra button 1 skips the unavailable item", "0", "mouse-xbutton-release", {{"xbutton", "1"}},
         {"cmd mouse-xbutton-release", "result index=2 combine=1 text=C"}},
        {"extra button 1 skips the separator", "2", "mouse-xbutton-release", {{"xbutton", "1"}},
         {"cmd mouse-xbutton-release", "result index=4 combine=1 text=D"}},
        {"forward from the last wraps to 0", "4", "mouse-xbutton-release", {{"xbutton", "1"}},
         {"cmd mouse-xbutton-release", "result index=0 combine=1 text=A"}},
        {"back from 0 wraps to the last", "0", "mouse-xbutton-release", {{"xbutton", "2"}},
         {"cmd mouse-xbutton-release", "result index=4 combine=1 text=D"}},
        {"another extra button: commands only", "0", "mouse-xbutton-release", {{"xbutton", "3"}},
         {"cmd mouse-xbutton-release"}},
        {"wheel down steps forward", "0", "mouse-wheel", {{"delta", "-1.5"}},
         {"cmd mouse-xbutton-release", "result index=2 combine=1 text=C"}},
        {"wheel up steps back", "2", "mouse-wheel", {{"delta", "0.5"}},
         {"cmd mouse-xbutton-release", "result index=0 combine=1 text=A"}},
        {"wheel delta 0 steps back", "2", "mouse-wheel", {{"delta", "0"}},
         {"cmd mouse-xbutton-release", "result index=0 combine=1 text=A"}},
        {"wheel without delta steps back", "2", "mouse-wheel", {},
         {"cmd mouse-xbutton-release", "result index=0 combine=1 text=A"}},
    };
    buildWindow();
    // Needed for the wheel rows; with the setting off a wheel event logs nothing, as the next test
    // shows.
    settings->isMouseWheelOnLists = true;
    // One list serves all the buttons, since each holds its own "selected-item" and the steps
    // leave the list unchanged.
    valueList("list", {"A", "[N/A]B", "C", kSeparator, "D"});
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestButton* b = button(("b" + std::to_string(index++)).c_str(),
                                {{"item-list", "ui.main.list"}, {"is-x-button-allowed", "true"},
                                 {"selected-item", c.selected}});
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(run(b, c.event, c.arguments), "");
        EXPECT_EQ(b->take(), c.log);
    }
}

// Each block takes away one condition for stepping. Some gates silence the event completely,
// others stop the step but still let the command list run, so the expected logs differ.
TEST_F(ButtonItemList, SteppingIsGatedBySettingsAndFlags)
{
    buildWindow();
    valueList("list", {"A", "B", "C"});
    // A is the one available item, which leaves nothing to step to.
    valueList("lonely", {"A", "[N/A]B", kSeparator});
    const Attributes stepping = {{"item-list", "ui.main.list"}, {"is-x-button-allowed", "true"}};

    CTestButton* wheelOff = button("wheel-off", stepping);
    settings->isMouseWheelOnLists = false;
    EXPECT_EQ(run(wheelOff, "mouse-wheel", {{"delta", "-1"}}), "");
    EXPECT_EQ(wheelOff->take(), Strings{}) << "the user setting keeps the wheel off lists";
    // Switched back on so that the silence of the next button comes from its own flag and not from
    // this setting.
    settings->isMouseWheelOnLists = true;

    Attributes disabled = stepping;
    disabled.emplace_back("is-mouse-wheel-disabled", "true");
    CTestButton* blocked = button("blocked", disabled);
    EXPECT_EQ(run(blocked, "mouse-wheel", {{"delta", "-1"}}), "");
    EXPECT_EQ(run(blocked, "mouse-xbutton-release", {{"xbutton", "1"}}), "");
    EXPECT_EQ(blocked->take(), Strings{}) << "also the extra buttons and their commands";

    // Leaves out "is-x-button-allowed": the command list still runs, but no result follows.
    CTestButton* notAllowed = button("not-allowed", {{"item-list", "ui.main.list"}});
    EXPECT_EQ(run(notAllowed, "mouse-xbutton-release", {{"xbutton", "1"}}), "");
    EXPECT_EQ(notAllowed->take(), Strings{"cmd mouse-xbutton-release"});

    // Stepping does not report the sole available item again, whereas "popup-toggle-check-release"
    // on a one-item list does give index 0.
    CTestButton* lonely = button("lonely-button", {{"item-list", "ui.main.lonely"}, {"is-x-button-allowed", "true"}});
    EXPECT_EQ(run(lonely, "mouse-xbutton-release", {{"xbutton", "1"}}), "");
    EXPECT_EQ(lonely->take(), Strings{"cmd mouse-xbutton-release"}) << "no other item available";

    // Permission to step is not enough without a list; the command list is all that runs.
    CTestButton* noList = button("no-list", {{"is-x-button-allowed", "true"}});
    EXPECT_EQ(run(noList, "mouse-xbutton-release", {{"xbutton", "1"}}), "");
    EXPECT_EQ(noList->take(), Strings{"cmd mouse-xbutton-release"});
}

} // namespace
} // namespace zek::test
