// CSelectorScale: the drop-down's title and item from the stored scale; a choice stored
// with four decimals, the open windows told before (mode 1) and after (mode 2) unless
// the host gives the scale; nothing applied without both settings, for an item that does
// not split in two, or for a factor that is not above 0.

#include "WindowControlsTestSupport.h"

#include "Core/CStringArray.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Window/CWindowSharedData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Lines = std::vector<std::string>;

// Each test runs against one view tree that holds two settings, both starting at "1.0", and two
// recording windows registered for scale notices. A test builds its selector with selector(),
// drives it through choose() or store(), then compares the window logs, the raw setting text and
// the drop-down button.
class SelectorScale : public WindowControlsTest
{
protected:
    // The base set-up has to run first, since the views, settings and windows made here hang in
    // the tree it provides. The logs are emptied last, so that tests can compare a whole log
    // without entries left by registration.
    void SetUp() override
    {
        WindowControlsTest::SetUp();
        main = rootView("600", "100");
        ASSERT_NE(main, nullptr);
        scale = setting("ui-scale", "1.0");
        scale2 = setting("ui-scale2", "1.0");
        ASSERT_NE(scale, nullptr);
        ASSERT_NE(scale2, nullptr);
        // The cast is unchecked, so the tag must go on creating a CRecordingWindow.
        other = static_cast<CRecordingWindow*>(add(ui, "other-window", "test:recording-window"));
        CWindowSharedData* shared = main->windowSharedData();
        // This window is registered before the other one, and the test with a failing window
        // depends on that order: it expects the second window to hear nothing.
        ASSERT_EQ(takeMessage(shared->registerWindow(window)), "");
        ASSERT_EQ(takeMessage(shared->registerWindow(other)), "");
        window->log.clear();
        other->log.clear();
    }
    // The selector with its drop-down button and the scale titles as children.
    CSelectorScale* selector(ViewAttributes more)
    {
        // The attributes travel with createChild, so the selector has them while it is being
        // created. Those from the caller are written after the defaults and win when a key occurs
        // in both.
        CVariantMap early;
        for (const auto& [key, value] : ViewAttributes{{"placement", "top"},
                                                   {"width", "full-simple"},
                                                   {"height", "20"},
                                                   {"dropdown-button-path", ".button"},
                                                   {"scale", "{*/ui.ui-scale value}"},
                                                   {"scale2", "{*/ui.ui-scale2 value}"}})
            early.get(key)->value.setFromCString(value);
        for (const auto& [key, value] : more)
            early.get(key)->value.setFromCString(value);
        CSelectorScale* made = nullptr;
        // EXPECT is used because ASSERT cannot leave a function that returns a value; the null
        // check below does that job.
        EXPECT_EQ(takeMessage(main->createChild(made, "ui:selector-scale", "scale", false, nullptr, &early)), "");
        if (!made)
            return nullptr;
        // The child's name has to match the ".button" path given above. The item starts at -1, so
        // an index read later was written by the selector.
        button = make<CView>(made, "ui:view", "button", {{"width", "60"}, {"height", "20"}, {"selected-item", "-1"}});
        CValueList* titles = make<CValueList>(made, "ui:value-list-manual", "ui-scale-titles", {});
        CStringArray texts;
        // Each item is a title and a factor joined by a semicolon. Its position is what
        // "selected-item" reports, so "110%;1.1" is 3 and "175%;1.75" is 6.
        for (const char* item : {"80%;0.8", "90%;0.9", "100%;1.0", "110%;1.1", "125%;1.25", "150%;1.5", "175%;1.75"})
            texts.add(CString(item));
        EXPECT_EQ(takeMessage(titles->setValues(texts)), "");
        return made;
    }
    // Plays the pick of a drop-down item and returns the event's error text, empty on success. The
    // loop is pumped before returning, so the caller sees the setting after any queued work is
    // done.
    std::string choose(CSelectorScale* s, const char* text)
    {
        CVariantMap arguments;
        arguments.get("text")->value.setFromCString(text);
        const std::string error = takeMessage(s->runEvent("select-scale", arguments));
        loop.pumpUntilIdle();
        return error;
    }
    // Returns the text and not a number, because the tests tell an untouched "1.0" from a
    // rewritten "1.0000".
    std::string stored() { return utf8(scale->getAttrString("value")); }

    CView* main = nullptr;
    // Points to the button of the selector built last; each call of selector() replaces it.
    CView* button = nullptr;
    CSharedAttribute* scale = nullptr;
    CSharedAttribute* scale2 = nullptr;
    CRecordingWindow* other = nullptr;
};

} // namespace

TEST_F(SelectorScale, TheButtonShowsTheStoredScale)
{
    CSelectorScale* s = selector({{"shared-attribute", "ui.ui-scale"}, {"shared-attribute2", "ui.ui-scale2"}});
    ASSERT_NE(s, nullptr);
    struct Case
    {
        const char* name;
        const char* stored;
        const char* title;
        int item; // -1: the one before stays
    };
    // The rows share one selector and depend on their order. 1.3 and 0.805 have no item, so the 4
    // set by 1.25 remains; "big" reads as 0, which has no item either, so the 0 left by "0.8000"
    // remains. 0.805 is 80.5 percent and shows as 81%.
    const Case cases[] = {
        {"125 %: item 4", "1.25", "125%", 4},
        {"a scale without item keeps the item", "1.3", "130%", 4},
        {"rounded half away from zero", "0.805", "81%", 4},
        {"80 %: item 0", "0.8000", "80%", 0},
        {"not a number reads as 0", "big", "0%", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(scale, c.stored);
        EXPECT_EQ(utf8(button->getAttrString("title")), c.title);
        EXPECT_EQ(button->getAttrInt("selected-item"), c.item);
    }
    // "scale2" refreshes the button from "scale" as well.
    EXPECT_EQ(set(button, "title", "x"), "");
    // The title was overwritten with "x" to make a refresh visible. It comes back as "0%" because
    // "scale" still holds "big"; taking the new value of "scale2" would have shown 200%.
    store(scale2, "2.0");
    EXPECT_EQ(utf8(button->getAttrString("title")), "0%");
}

TEST_F(SelectorScale, AChoiceIsStoredBetweenTheTwoWindowNotices)
{
    CSelectorScale* s = selector({{"shared-attribute", "ui.ui-scale"}, {"shared-attribute2", "ui.ui-scale2"}});
    ASSERT_NE(s, nullptr);
    // Each window notes what the store held when it heard the notice.
    const auto held = [] { return " " + utf8(CAppData::readString(CAppDataLocal::global(), CString("ui-scale"), CString("none"))); };
    // The note's text ends up behind the notice in the window's log. "none" is the default passed
    // to readString, so seeing it at mode 1 proves that nothing had been written by then.
    window->note = held;
    other->note = held;
    EXPECT_EQ(choose(s, "110%;1.1"), "");
    EXPECT_EQ(stored(), "1.1000");
    EXPECT_EQ(window->log, (Lines{"update-window-scale 1 none", "update-window-scale 2 1.1000"}));
    EXPECT_EQ(other->log, (Lines{"update-window-scale 1 none", "update-window-scale 2 1.1000"}));
    // Without the notes the log lines are the bare notices again, which the second half of this
    // test compares.
    window->note = nullptr;
    other->note = nullptr;
    EXPECT_EQ(utf8(button->getAttrString("title")), "110%");
    EXPECT_EQ(button->getAttrInt("selected-item"), 3);

    // A failing window ends the choice before anything is stored.
    window->log.clear();
    other->log.clear();
    // The first registered window fails at mode 1. The error comes back from the event, the other
    // window is never told, and the setting keeps the 1.1000 of the earlier choice.
    window->failEvent = "update-window-scale 1";
    EXPECT_NE(choose(s, "80%;0.8").find("Window event failed."), std::string::npos);
    EXPECT_EQ(stored(), "1.1000");
    EXPECT_EQ(window->log, (Lines{"update-window-scale 1"}));
    EXPECT_TRUE(other->log.empty());
}

// The scale a binding gave the tree (a plug-in's editor) is replaced by the choice before
// the windows apply it: every window hears both notices, and reads the new scale.
TEST_F(SelectorScale, WithAScaleGivenToTheTreeTheWindowsTakeTheChoice)
{
    ASSERT_EQ(takeMessage(root->setAttrChecked(CString("VisualScale"), 1.5, true)), "");
    CSelectorScale* s = selector({{"shared-attribute", "ui.ui-scale"}, {"shared-attribute2", "ui.ui-scale2"}});
    ASSERT_NE(s, nullptr);
    // to_string writes six decimals, so the first four characters turn 1.5 into "1.50" and 0.8
    // into "0.80".
    const auto treeScale = [this] { return " " + std::to_string(root->getAttrDouble("VisualScale")).substr(0, 4); };
    window->note = treeScale;
    other->note = treeScale;
    EXPECT_EQ(choose(s, "80%;0.8"), "");
    EXPECT_EQ(stored(), "0.8000");
    // The two notes differ within one choice, which places the change of the tree's scale between
    // the notices.
    EXPECT_EQ(window->log, (Lines{"update-window-scale 1 1.50", "update-window-scale 2 0.80"}));
    EXPECT_EQ(other->log, (Lines{"update-window-scale 1 1.50", "update-window-scale 2 0.80"}));
    window->note = nullptr;
    other->note = nullptr;
}

TEST_F(SelectorScale, ChoicesThatApplyNothing)
{
    CSelectorScale* s = selector({{"shared-attribute", "ui.ui-scale"}, {"shared-attribute2", "ui.ui-scale2"}});
    ASSERT_NE(s, nullptr);
    // "", "125%", "a;b;c" and ";;" do not give exactly two parts. The others do, but their factor
    // is empty, zero, negative or no number. All are ignored without an error.
    for (const char* text : {"", "125%", "a;b;c", "x;", "x;0", "x;-1.5", "x;none", ";;"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(choose(s, text), "");
        EXPECT_EQ(stored(), "1.0");
        EXPECT_TRUE(window->log.empty());
    }
    // Without the second setting nothing is applied either.
    CSelectorScale* single = selector({{"shared-attribute", "ui.ui-scale"}});
    ASSERT_NE(single, nullptr);
    // The item itself is valid and would store "1.5000", so only the absent "shared-attribute2"
    // can hold it back.
    EXPECT_EQ(choose(single, "150%;1.5"), "");
    EXPECT_EQ(stored(), "1.0");
    EXPECT_TRUE(window->log.empty());
}

TEST_F(SelectorScale, TheUserScaleIsAppliedWhenItChanges)
{
    CSelectorScale* s = selector({{"shared-attribute", "ui.ui-scale"}, {"shared-attribute2", "ui.ui-scale2"}});
    ASSERT_NE(s, nullptr);
    store(scale, "1.75");
    // Cleared so that the log below holds only what setting "scale-usesr" brings about.
    window->log.clear();
    EXPECT_EQ(set(s, "scale-usesr", "1"), "");
    loop.pumpUntilIdle();
    EXPECT_EQ(window->log, (Lines{"update-window-scale 1", "update-window-scale 2"}));
    // The scale applied is the stored 1.75, not the "1" just written to the attribute. Its new
    // spelling with four decimals shows that it went through the same storing step as a choice.
    EXPECT_EQ(stored(), "1.7500");
    EXPECT_EQ(button->getAttrInt("selected-item"), 6);
}
