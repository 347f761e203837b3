// CSelector and its stored variants: the row from a count or a title list with its
// wiring, the first button active unless "active-button" says otherwise, shown titles
// cut at the separator, a release selecting, the selection kept by key across a change of
// the list; the frame-rate selector matching and storing titles, the shared-attribute
// selector storing index plus increment, both through real shared attributes.

#include "WindowControlsTestSupport.h"

#include "Core/CStringArray.h"
#include "UI/Controls/CSelector.h"
#include "UI/Parameters/CValueList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Lines = std::vector<std::string>;

// Selectors are built under the view "main", so their paths start with "ui.main", while title
// lists sit directly under "ui" and are named as "ui.<list>". Tests send button events straight to
// the selector through release() and read the result from the buttons' attributes, so no mouse
// input is simulated.
class Selector : public WindowControlsTest
{
protected:
    void SetUp() override
    {
        WindowControlsTest::SetUp();
        main = rootView("600", "100");
        ASSERT_NE(main, nullptr);
    }
    // A selector of the tag with the templates and button sizes, plus the attributes.
    template <class T = CSelector>
    T* selector(const char* tag, const char* name, ViewAttributes more, std::string* error = nullptr)
    {
        // The defaults name the templates from which a row's buttons, parameters and commands are
        // made. The caller's attributes are written afterwards, so a test can replace a single
        // default, as the one with missing templates does.
        CVariantMap early;
        for (const auto& [key, value] : ViewAttributes{{"placement", "top"},
                                                   {"width", "full-simple"},
                                                   {"height", "20"},
                                                   {"button-tag", "sel-button"},
                                                   {"run-event-params-tag", "sel-params"},
                                                   {"param-data-tag", "sel-param"},
                                                   {"view-command-tag", "sel-command"},
                                                   {"button-width", "30"}})
            early.get(key)->value.setFromCString(value);
        for (const auto& [key, value] : more)
            early.get(key)->value.setFromCString(value);
        T* made = nullptr;
        const std::string message = takeMessage(main->createChild(made, tag, name, false, nullptr, &early));
        // A caller that passes a string receives the message and judges it itself. Without one,
        // any message fails the test.
        if (error)
            *error = message;
        else
            EXPECT_EQ(message, "") << name;
        return made;
    }
    // Returns null if the list could not be made, which callers have to check. A failure while
    // filling it is recorded by setItems but does not change the returned pointer.
    CValueList* titles(const char* name, std::initializer_list<const char*> items)
    {
        CValueList* list = make<CValueList>(ui, "ui:value-list-manual", name, {});
        if (list)
            setItems(list, items);
        return list;
    }
    // Replaces the whole content of the list. It returns void because ASSERT needs that. A
    // selector already bound to the list rebuilds its row during this call, so tests read the new
    // row without pumping the loop.
    static void setItems(CValueList* list, std::initializer_list<const char*> items)
    {
        CStringArray texts;
        for (const char* item : items)
            texts.add(CString(item));
        ASSERT_EQ(takeMessage(list->setValues(texts)), "");
    }
    // Each button's "is-active", and the titles shown.
    static std::vector<int> activity(CSelector* s)
    {
        // The raw integers are kept and not reduced to true or false, so a stray value would show
        // up in a comparison.
        std::vector<int> flags;
        for (int32_t i = 0; i < s->buttons().count(); ++i)
            flags.push_back(s->buttons()[i]->getAttrInt("is-active"));
        return flags;
    }
    // With the default the result is what the buttons display; with "real-title" it is the full
    // list item, including the part behind the separator.
    static Lines shownTitles(CSelector* s, const char* attribute = "title")
    {
        Lines shown;
        for (int32_t i = 0; i < s->buttons().count(); ++i)
            shown.push_back(utf8(s->buttons()[i]->getAttrString(attribute)));
        return shown;
    }
    // Sends the named event, which need not be a release, with the argument a button would supply.
    // The index is text so that a test can also pass something that is no integer.
    static std::string release(CSelector* s, const char* event, const char* index)
    {
        CVariantMap arguments;
        arguments.get("index")->value.setFromCString(index);
        return takeMessage(s->runEvent(event, arguments));
    }

    CView* main = nullptr;
};

} // namespace

TEST_F(Selector, ACountGivesUntitledButtonsWiredToTheSelector)
{
    // The button height of 18 differs from the row's 20, so the check below can tell which of the
    // two reached the buttons.
    CSelector* s = selector("test:selector", "row", {{"button-count", "3"}, {"button-height", "18"}});
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->buttons().count(), 3);
    // "?" stands in for both titles when only a count is given.
    EXPECT_EQ(shownTitles(s), (Lines{"?", "?", "?"}));
    EXPECT_EQ(shownTitles(s, "real-title"), (Lines{"?", "?", "?"}));
    EXPECT_EQ(activity(s), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(s->activeButton(), 0);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        CObject* button = s->buttons()[i];
        EXPECT_EQ(button, s->findChild(CString("button") + CString::fromInt(i)));
        EXPECT_EQ(utf8(button->getAttrString("placement")), "left");
        EXPECT_EQ(button->getAttrInt("width"), 30);
        EXPECT_EQ(button->getAttrInt("height"), 18);
        // The default of -1 separates a missing attribute from one that was really set to 0. The
        // parameter's value is read the same way further down, where button 0 would otherwise pass
        // without it.
        EXPECT_EQ(button->getAttrInt("is-right-click-allowed", -1), 0);
        EXPECT_EQ(button->findChild(CString("color")), nullptr);
        CObject* params = button->findChild(CString("run-event-params"));
        ASSERT_NE(params, nullptr);
        // This child carries the button's own position under the name "index", the same argument
        // release() fills in by hand. It is how one event handler on the selector learns which
        // button was meant.
        CObject* param = params->findChild(CString("param"));
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(utf8(param->getAttrString("attr")), "index");
        EXPECT_EQ(param->getAttrInt("value", -1), i);
    }
    struct Command
    {
        const char* name;
        const char* onEvent;
        const char* runEvent;
    };
    // Each row pairs a command with the mouse event it listens to and the selector event it runs.
    const Command commands[] = {
        {"cmd-release", "mouse-release", "button-released"},   {"cmd-cancel", "mouse-cancel-r", "button-cancelled-r"},
        {"cmd-press-r", "mouse-press-r", "button-pressed-r"},  {"cmd-release-r", "mouse-release-r", "button-released-r"},
        {"cmd-enter", "mouse-enter", "button-enter"},          {"cmd-exit", "mouse-exit", "button-exit"},
        {"cmd-xbutton", "mouse-xbutton-release", "button-xbutton"},
    };
    // The last button is used because its parameter path must contain "button2"; a path fixed to
    // the first button would be noticed.
    CObject* button = s->buttons()[2];
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        CObject* command = button->findChild(CString(c.name));
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(utf8(command->typeTag()), "ui:view-command");
        EXPECT_EQ(utf8(command->getAttrString("on-event")), c.onEvent);
        EXPECT_EQ(utf8(command->getAttrString("run-event")), c.runEvent);
        EXPECT_EQ(utf8(command->getAttrString("run-event-target")), "ui.main.row");
        EXPECT_EQ(utf8(command->getAttrString("run-event-params")), "ui.main.row.button2.run-event-params");
        // Only the command for extra mouse buttons passes a parameter of the mouse event on, here
        // "xbutton"; for the other commands the attribute is empty.
        EXPECT_EQ(utf8(command->getAttrString("run-event-forward-params")),
                  std::string(c.name) == "cmd-xbutton" ? "xbutton" : "");
    }
}

TEST_F(Selector, ActiveButtonAttributeAndReleases)
{
    // -1 is a valid setting that means no active button, unlike leaving the attribute out, which
    // activates the first.
    CSelector* s = selector("test:selector", "row", {{"button-count", "4"}, {"active-button", "-1"}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(activity(s), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(s->activeButton(), -1);
    EXPECT_EQ(set(s, "active-button", "2"), "");
    EXPECT_EQ(activity(s), (std::vector<int>{0, 0, 1, 0}));

    // Only a release selects; right clicks, extra buttons and hovering change nothing.
    for (const char* event : {"button-pressed-r", "button-released-r", "button-cancelled-r", "button-xbutton",
                              "button-enter", "button-exit"}) {
        // The events carry index 1 while button 2 is active, so one that selected by mistake would
        // move the selection.
        SCOPED_TRACE(event);
        EXPECT_EQ(release(s, event, "1"), "");
        EXPECT_EQ(s->activeButton(), 2);
    }
    EXPECT_EQ(release(s, "button-released", "1"), "");
    EXPECT_EQ(activity(s), (std::vector<int>{0, 1, 0, 0}));
    // Releasing on the active button writes nothing.
    ASSERT_EQ(takeMessage(s->buttons()[1]->setAttrChecked(CString("is-active"), 5, true)), "");
    // The 5 planted above is a marker: a selector that wrote the flag again would replace it with
    // 1.
    EXPECT_EQ(release(s, "button-released", "1"), "");
    EXPECT_EQ(s->buttons()[1]->getAttrInt("is-active"), 5);
    // An index that is no integer, or outside the row, deactivates every button.
    EXPECT_EQ(release(s, "button-released", "two"), "");
    EXPECT_EQ(activity(s), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(s->activeButton(), -1);
    // The row has indexes 0 to 3. The 9 is accepted without an error but reads back as -1, so
    // activeButton() does not return an index without a button.
    EXPECT_EQ(set(s, "active-button", "9"), "");
    EXPECT_EQ(s->activeButton(), -1);
}

TEST_F(Selector, NoButtonsWithoutCountOrListAndAMissingTemplateFails)
{
    // Neither a count nor a list is given. The result is a usable, empty selector and no error.
    CSelector* empty = selector("test:selector", "empty", {});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->buttons().count(), 0);
    EXPECT_EQ(empty->activeButton(), -1);

    std::string error;
    // The error string is passed, so the expected failure is judged here and does not fail the
    // helper.
    selector("test:selector", "broken", {{"button-count", "2"}, {"button-tag", "nope"}}, &error);
    EXPECT_NE(error.find("Run-time template 'nope' does not exist."), std::string::npos) << error;
    // Here the button template exists and only the template for its commands is missing. Creation
    // reports that too, so a row without its wiring does not pass unnoticed.
    selector("test:selector", "unwired", {{"button-count", "2"}, {"view-command-tag", "no-command"}}, &error);
    EXPECT_NE(error.find("Run-time template 'no-command' does not exist."), std::string::npos) << error;
}

TEST_F(Selector, TitlesFromTheListShowThePartBeforeTheLastSeparator)
{
    // The items cover one separator, two separators, none, and a bare number. "Mid|dle|b" is cut
    // at the second separator and shows "Mid|dle".
    ASSERT_NE(titles("modes", {"Low|a", "Mid|dle|b", "High", "7"}), nullptr);
    // The count of 9 is there to be ignored: the list resolves, so its four items decide the
    // length of the row.
    CSelector* s = selector("test:selector", "row",
                            {{"button-title-list", "ui.modes"}, {"separator-char", "|"}, {"button-count", "9"}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(shownTitles(s), (Lines{"Low", "Mid|dle", "High", "7"}));
    EXPECT_EQ(shownTitles(s, "real-title"), (Lines{"Low|a", "Mid|dle|b", "High", "7"}));
    // A decimal title becomes an integer.
    EXPECT_EQ(s->buttons()[3]->findOrAddAttr(CString("title")).type(), CVariant::kTypeInt);
    // A list that names nothing falls back to the count.
    CSelector* fallback = selector("test:selector", "fallback", {{"button-title-list", "ui.none"}, {"button-count", "2"}});
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(shownTitles(fallback), (Lines{"?", "?"}));
}

TEST_F(Selector, AChangeOfTheListKeepsTheSelectionByKey)
{
    // The part behind the separator is the key. The selection made below is button 1 with key 2.
    CValueList* list = titles("modes", {"A|1", "B|2", "C|3"});
    ASSERT_NE(list, nullptr);
    CSelector* s = selector("test:selector", "row", {{"button-title-list", "ui.modes"}, {"separator-char", "|"}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(release(s, "button-released", "1"), "");
    // The pointers are taken before the list changes and may be used only until the loop is
    // pumped, when the replaced buttons leave the selector.
    const std::vector<CObject*> old = {s->buttons()[0], s->buttons()[1], s->buttons()[2]};

    struct Case
    {
        const char* name;
        const char* activeBefore; // set first when not null
        std::initializer_list<const char*> items;
        int active;
        std::vector<int> flags;
        Lines shown;
    };
    // The rows build on each other. In the first, position 1 still has key 2, so it stays active
    // under its new title. In the second, position 1 has key 5; key 2 has moved to position 2 but
    // is not searched for, so the first button is taken. In the third, button 3 is active and only
    // one is left, so the selection falls back to 0.
    const Case cases[] = {
        {"same key at the position: kept", nullptr, {"X|0", "Renamed|2", "C|3"}, 1, {0, 1, 0}, {"X", "Renamed", "C"}},
        {"another key there: the first", nullptr, {"X|0", "Y|5", "B|2", "D|4"}, 0, {1, 0, 0, 0}, {"X", "Y", "B", "D"}},
        {"the list shrinks below the active one", "3", {"X|0"}, 0, {1}, {"X"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.activeBefore) {
            EXPECT_EQ(set(s, "active-button", c.activeBefore), "");
        }
        setItems(list, c.items);
        EXPECT_EQ(s->activeButton(), c.active);
        EXPECT_EQ(activity(s), c.flags);
        EXPECT_EQ(shownTitles(s), c.shown);
    }
    // The replaced buttons were hidden at once and go through the bridge.
    for (CObject* button : old)
        EXPECT_EQ(button->getAttrInt("is-hidden"), 1);
    // Replaced buttons stay children until the loop runs: the first row of 3, then rows of 3 and 4
    // from the cases, and the single button now in use make 11.
    EXPECT_EQ(s->childCount(), 3 + 3 + 4 + 1);
    loop.pumpUntilIdle();
    EXPECT_EQ(s->childCount(), 1);
    // "rebuild-buttons" builds the same row again and keeps the selection.
    EXPECT_EQ(takeMessage(s->runEvent("rebuild-buttons")), "");
    // The row has one button by now, so a kept selection is that button.
    EXPECT_EQ(activity(s), (std::vector<int>{1}));
}

// ---- the frame-rate selector ----------------------------------------------------------------

TEST_F(Selector, FrameRatesMatchTheStoredValueAndAClickStoresTheTitle)
{
    ASSERT_NE(titles("fps-values", {"20", "30", "40", "50", "60", "72"}), nullptr);
    CSharedAttribute* fps = setting("fps-setting", "60");
    ASSERT_NE(fps, nullptr);
    // "value" is bound to the setting, so the stored rate flows back into the row, while
    // "shared-attribute" names where a click is written.
    auto* s = selector<CSelectorFPS>("ui:selector-fps", "fps",
                                     {{"button-title-list", "ui.fps-values"}, {"active-button", "-1"},
                                      {"shared-attribute", "ui.fps-setting"}, {"value", "{*/ui.fps-setting value}"}});
    ASSERT_NE(s, nullptr);
    // "active-button" asks for none, yet the stored 60 matches the title at position 4, so the
    // value decides.
    EXPECT_EQ(activity(s), (std::vector<int>{0, 0, 0, 0, 1, 0}));

    // Position 5 has the title "72", and that text is what lands in the setting, not the index.
    // The loop has to run before the setting is read.
    EXPECT_EQ(release(s, "button-released", "5"), "");
    loop.pumpUntilIdle();
    EXPECT_EQ(utf8(fps->getAttrString("value")), "72");
    EXPECT_EQ(s->activeButton(), 5);

    // A value no title matches leaves none active; nothing is stored until a click.
    store(fps, "45");
    EXPECT_EQ(activity(s), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(utf8(fps->getAttrString("value")), "45");

    // The active button clicked again stores nothing ("060" would become "60").
    store(fps, "060");
    // "060" finds the title "60", so values are matched as numbers and not as text.
    EXPECT_EQ(s->activeButton(), 4);
    EXPECT_EQ(release(s, "button-released", "4"), "");
    loop.pumpUntilIdle();
    EXPECT_EQ(utf8(fps->getAttrString("value")), "060");
}

TEST_F(Selector, WithoutItsSettingAFrameRateRowStillSelects)
{
    ASSERT_NE(titles("fps-values", {"20", "30"}), nullptr);
    // The path "ui.none" leads to no setting and "value" is a plain 30 with no binding. That value
    // still picks the starting button, and a click moves the selection without an error although
    // there is nowhere to store it.
    auto* s = selector<CSelectorFPS>("ui:selector-fps", "fps",
                                     {{"button-title-list", "ui.fps-values"}, {"shared-attribute", "ui.none"},
                                      {"value", "30"}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(activity(s), (std::vector<int>{0, 1}));
    EXPECT_EQ(release(s, "button-released", "0"), "");
    EXPECT_EQ(activity(s), (std::vector<int>{1, 0}));
}

// ---- the shared-attribute selector ----------------------------------------------------------

TEST_F(Selector, TheIncrementShiftsTheStoredIndex)
{
    ASSERT_NE(titles("levels", {"1X", "2X", "4X", "8X"}), nullptr);
    CSharedAttribute* level = setting("oversampling-level", "-1");
    ASSERT_NE(level, nullptr);
    // A click stores index plus increment, and a stored value is turned back by subtracting the
    // increment. With -1, button 0 stores -1, and a stored -1 gives -1 + 1 = 0, the first button.
    auto* s = selector<CSelectorSharedAttr>("ui:selector-shared-attr", "levels",
                                            {{"button-title-list", "ui.levels"}, {"value-incr", "-1"},
                                             {"shared-attribute", "ui.oversampling-level"},
                                             {"value", "{*/ui.oversampling-level value}"}});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->valueIncrement(), -1);
    EXPECT_EQ(activity(s), (std::vector<int>{1, 0, 0, 0}));

    // Button 1 stores 1 - 1 = 0, and the setting's change leads back to button 1.
    EXPECT_EQ(release(s, "button-released", "1"), "");
    loop.pumpUntilIdle();
    EXPECT_EQ(utf8(level->getAttrString("value")), "0");
    EXPECT_EQ(s->activeButton(), 1);

    struct Case
    {
        const char* stored;
        std::vector<int> flags;
    };
    // Stored values map to value + 1: 2 gives button 3, 7 gives 8 and -2 gives -1, both outside
    // the row of four, so no button is active. The -1 between them shows that the row recovers
    // from such a value.
    for (const Case& c : {Case{"2", {0, 0, 0, 1}}, Case{"7", {0, 0, 0, 0}}, Case{"-1", {1, 0, 0, 0}},
                          Case{"-2", {0, 0, 0, 0}}}) {
        SCOPED_TRACE(c.stored);
        store(level, c.stored);
        EXPECT_EQ(activity(s), c.flags);
    }
    // Clicking the active button stores nothing.
    store(level, "-1");
    EXPECT_EQ(release(s, "button-released", "0"), "");
    loop.pumpUntilIdle();
    EXPECT_EQ(utf8(level->getAttrString("value")), "-1");
    // Button 3 is not active, so this click does store: 3 - 1 = 2.
    EXPECT_EQ(release(s, "button-released", "3"), "");
    loop.pumpUntilIdle();
    EXPECT_EQ(utf8(level->getAttrString("value")), "2");
}
