// Plain value lists from markup: the items their content makes, the cut at the separator,
// the empty value and the capacity, manual items; when "values-changed" is raised; the
// availability marks.

#include "ValueListTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zek::test {
namespace {

// Loads small pieces of markup into the ui tree and compares the resulting list's shown texts,
// full texts and number of fixed items. Full texts keep what the separator cuts off, so two lists
// can look alike and still differ, which decides whether "values-changed" is raised. To catch
// events raised during loading, watchPath has to run before load; the later steps act on the
// finished list and clear the log first. The availability checks at the end need neither tree nor
// fixture, because they call static functions on plain texts.
class ValueListManualTest : public ValueListTest
{
protected:
    void SetUp() override
    {
        ValueListTest::SetUp();
        buildLists();
    }

    // A listener on the events of the object at a path, which need not exist yet.
    void watchPath(const char* path, std::initializer_list<const char*> eventNames)
    {
        // A second call in the same test finds the name taken, and its listener then logs as
        // "watcher#1"; the expected strings depend on that.
        CEventListener* watcher = addChild<CEventListener>(ui, "watcher", "test:listener", {});
        for (const char* name : eventNames)
            watcher->listenObject(CString(path), CString(name), CString("on-event"));
        objectLog().clear();
    }
};

// Every row is a complete list written as markup, from the attributes after the name to the
// closing bracket of the content.
TEST_F(ValueListManualTest, ItemsFromMarkup)
{
    struct Case
    {
        const char* name;
        // The text is pasted right after the name attribute, so it must begin either with further
        // attributes or with the ">" that closes the opening tag.
        const char* xml;  // the list's attributes and content
        Strings shown;
        Strings full;
        int32_t fixedCount;
    };
    // The cut is made at the last separator: "a;b;c" shows "a;b", and ";" shows an empty text but
    // remains an item. Fixed items do not use up capacity: with a capacity of 2 the empty value is
    // followed by A and B, three items in all. With is-add-manual-items the three paragraphs come
    // first as fixed items, then again as ordinary ones limited to two, which makes five.
    const Case cases[] = {
        {"paragraphs, one content each", R"(><ui:textview-p>1X</ui:textview-p><ui:textview-p>2X</ui:textview-p>
             <ui:textview-p>4X</ui:textview-p><ui:textview-p>8X</ui:textview-p>)",
         {"1X", "2X", "4X", "8X"}, {"1X", "2X", "4X", "8X"}, 0},
        {"no separator keeps the texts whole", R"(><ui:textview-p>80%;0.8</ui:textview-p>)", {"80%;0.8"},
         {"80%;0.8"}, 0},
        {"cut at the last separator", R"( separator-char=";"><ui:textview-p>80%;0.8</ui:textview-p>
             <ui:textview-p>a;b;c</ui:textview-p><ui:textview-p>plain</ui:textview-p><ui:textview-p>;</ui:textview-p>)",
         {"80%", "a;b", "plain", ""}, {"80%;0.8", "a;b;c", "plain", ";"}, 0},
        {"a separator of two characters", R"( separator-char="::"><ui:textview-p>x::y:z::w</ui:textview-p>)",
         {"x::y:z"}, {"x::y:z::w"}, 0},
        {"a paragraph's content attribute", R"(><ui:textview-p content="Attr"/><ui:textview-p/>)", {"Attr"},
         {"Attr"}, 0},
        {"a line break inside an item", R"(><ui:textview-p>first<ui:textview-br/>second</ui:textview-p>)",
         {"first[BR]second"}, {"first[BR]second"}, 0},
        {"text before a paragraph joins its attribute, text after is an item",
         R"(>pre<ui:textview-p content="Mid"/>post)", {"preMid", "post"}, {"preMid", "post"}, 0},
        {"text before a paragraph without attribute stands alone",
         R"(>pre<ui:textview-p>inner</ui:textview-p>)", {"pre", "inner"}, {"pre", "inner"}, 0},
        {"the empty value and a capacity of 2", R"( add-empty-value="true" max-capacity="2">
             <ui:textview-p>A</ui:textview-p><ui:textview-p>B</ui:textview-p><ui:textview-p>C</ui:textview-p>
             <ui:textview-p>D</ui:textview-p><ui:textview-p>E</ui:textview-p>)",
         {"---", "A", "B"}, {"---", "A", "B"}, 1},
        {"manual items twice, the capacity counting the second run",
         R"( is-add-manual-items="true" max-capacity="2"><ui:textview-p>A</ui:textview-p>
             <ui:textview-p>B</ui:textview-p><ui:textview-p>C</ui:textview-p>)",
         {"A", "B", "C", "A", "B"}, {"A", "B", "C", "A", "B"}, 3},
        {"a negative capacity is no limit", R"( max-capacity="-1"><ui:textview-p>A</ui:textview-p>
             <ui:textview-p>B</ui:textview-p>)",
         {"A", "B"}, {"A", "B"}, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "list" + std::to_string(index++);
        // An empty result from load means that the markup was accepted; the running index in the
        // name lets all the lists stay in the tree side by side.
        ASSERT_EQ(load("<root><ui:value-list-manual name=\"" + name + "\"" + c.xml + "</ui:value-list-manual></root>"),
                  "");
        auto* made = dynamic_cast<CValueList*>(ui->findChild(CString(name.c_str())));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(shown(made), c.shown);
        EXPECT_EQ(full(made), c.full);
        // Tells items that look the same apart: in the row with five items the first A, B and C
        // are fixed and the last two are not.
        EXPECT_EQ(made->fixedCount(), c.fixedCount);
    }
}

// A rebuild raises the event when the outcome differs from the current items, whereas setValues
// raises it even for identical texts.
TEST_F(ValueListManualTest, ValuesChangedOnlyOnAChangeSetValuesAlways)
{
    watchPath("ui.empty", {"values-changed", "value-list-ready"});
    ASSERT_EQ(load(R"(<root><ui:value-list-manual name="empty"/></root>)"), "");
    // The first build of an empty list changes nothing.
    EXPECT_EQ(objectLog(), Strings{"watcher value-list-ready value="});

    // The first watcher still exists but listens to "ui.empty", so it adds nothing to the log
    // here.
    watchPath("ui.items", {"values-changed", "value-list-ready"});
    ASSERT_EQ(load(R"(<root><ui:value-list-manual name="items" separator-char=";">
        <ui:textview-p>a;1</ui:textview-p><ui:textview-p>b;2</ui:textview-p><ui:textview-p>c;3</ui:textview-p>
        </ui:value-list-manual></root>)"),
              "");
    // The order counts: a list with items announces its values before it reports itself ready.
    EXPECT_EQ(objectLog(), (Strings{"watcher#1 values-changed value=", "watcher#1 value-list-ready value="}));
    auto* items = dynamic_cast<CValueList*>(ui->findChild("items"));
    ASSERT_NE(items, nullptr);

    // One action on the shared list and the state expected after it. The action returns the error
    // message, which is empty on success.
    struct Step
    {
        const char* name;
        std::function<std::string()> act;
        bool raised;
        Strings shown;
        Strings full;
    };
    // These equal the shown texts but lack the ";1" parts, so setting them changes the full texts
    // while the list looks the same.
    CStringArray same;
    for (const char* text : {"a", "b", "c"})
        same.add(text);
    // The steps must run in this order, since each starts from the state the previous one left.
    // After setValues the full text is "a"; the rebuild restores "a;1" and is announced although
    // the shown texts stay the same. The last step replaces the limit of 2 by none, so "c" comes
    // back.
    const Step steps[] = {
        {"a rebuild with the same texts", [&] { return takeMessage(items->runEvent(CString("update-values"))); },
         false, {"a", "b", "c"}, {"a;1", "b;2", "c;3"}},
        {"setValues with the shown texts: not cut, raised", [&] { return takeMessage(items->setValues(same)); }, true,
         {"a", "b", "c"}, {"a", "b", "c"}},
        {"the same setValues again is raised again", [&] { return takeMessage(items->setValues(same)); }, true,
         {"a", "b", "c"}, {"a", "b", "c"}},
        {"a rebuild brings the full texts back", [&] { return takeMessage(items->runEvent(CString("update-values"))); },
         true, {"a", "b", "c"}, {"a;1", "b;2", "c;3"}},
        {"a capacity of 2", [&] { return takeMessage(items->setAttribute("max-capacity", "2", true)); }, true,
         {"a", "b"}, {"a;1", "b;2"}},
        {"the same capacity again", [&] { return takeMessage(items->setAttribute("max-capacity", "2", true)); },
         false, {"a", "b"}, {"a;1", "b;2"}},
        {"a capacity that is no number is none", [&] { return takeMessage(items->setAttribute("max-capacity", "many", true)); },
         true, {"a", "b", "c"}, {"a;1", "b;2", "c;3"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Clearing before the action limits the comparison to events of this one step.
        objectLog().clear();
        ASSERT_EQ(step.act(), "");
        EXPECT_EQ(objectLog(), step.raised ? Strings{"watcher#1 values-changed value="} : Strings{});
        EXPECT_EQ(shown(items), step.shown);
        EXPECT_EQ(full(items), step.full);
    }
}

// The mark is the prefix "[N/A]", and setItemAvailable adds or removes it.
TEST(ValueListItems, Availability)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool available;
        const char* markedUnavailable;  // setItemAvailable(false)
        const char* markedAvailable;    // setItemAvailable(true)
    };
    // Marking an already marked text does not double the prefix, but a partial one such as "[N/A"
    // is ordinary text and becomes "[N/A][N/A". The separator item has to match as a whole: it is
    // unavailable and both calls leave it unchanged, while one more character after it makes it a
    // normal item.
    const Case cases[] = {
        {"a plain item", "Stereo", true, "[N/A]Stereo", "Stereo"},
        {"an item marked unavailable", "[N/A]Stereo", false, "[N/A]Stereo", "Stereo"},
        {"the separator item", "[IMG=is.button#HR:Action]", false, "[IMG=is.button#HR:Action]",
         "[IMG=is.button#HR:Action]"},
        {"a beginning of the mark shorter than it", "[N/A", true, "[N/A][N/A", "[N/A"},
        {"the mark after the first character", " [N/A]x", true, "[N/A] [N/A]x", " [N/A]x"},
        {"the mark alone", "[N/A]", false, "[N/A]", ""},
        {"the empty text", "", true, "[N/A]", ""},
        {"the separator item with text after it", "[IMG=is.button#HR:Action]x", true,
         "[N/A][IMG=is.button#HR:Action]x", "[IMG=is.button#HR:Action]x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CString text(c.text);
        EXPECT_EQ(CValueList::isItemAvailable(text), c.available);
        CString out;
        CValueList::setItemAvailable(out, text, false);
        EXPECT_EQ(utf8(out), c.markedUnavailable);
        // Starts from the original text again, not from the marked result, so both directions are
        // tested independently.
        CValueList::setItemAvailable(out, text, true);
        EXPECT_EQ(utf8(out), c.markedAvailable);
        // In place, as the routing labels mark theirs.
        CString inPlace(c.text);
        // Source and target are the same object here, so the result must not depend on the source
        // staying unchanged while the target is written.
        CValueList::setItemAvailable(inPlace, inPlace, false);
        EXPECT_EQ(utf8(inPlace), c.markedUnavailable);
    }
}

} // namespace
} // namespace zek::test
