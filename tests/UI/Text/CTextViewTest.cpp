// CTextView: where the paragraphs come from, the merge of a refreshed source, the
// separator, "is-disabled" without items, tab groups, compact sizes, the maximum text
// height (with "max-item-count" at two scales) and drawing (a PNG golden in
// UI/Text/golden; no highlight overlay before a caret or selection has been shown).
//
// The font "ui.font": ascent 10, descent 3, font height 13; printable codes 32 to 126
// advance 7 with a 5-wide block of coverage 255, 1 right of the pen, (code % 5) + 6
// high standing on the baseline; "m" advances 10. The wrapper scales the ascent by
// 0.9998, so a line is 9.998 + 3 = 12.998 pixels of font at scale 1.
//
// To write the golden again (then look at it before committing):
//   ZEK_WRITE_GOLDENS=1 build/default/tests/zek_ui_tests --gtest_filter='TextView.*Golden*'

#include "../Controls/ControlsTestSupport.h"
#include "../../Core/MarkupTestSupport.h"

#include "Core/CClassInfo.h"
#include "Core/CTarget.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Parameters/UIParamClassTable.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CGraphicsStaticInit.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextClassTable.h"
#include "UI/Views/CViewColorTable.h"
#include "support/TempFolder.h"
#include "support/image/GoldenImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

const GoldenFolders kFolders{ZEK_TEST_GOLDEN_DIR, ZEK_TEST_OUTPUT_DIR};
using Pixel = std::array<int, 4>;

// Builds one letter of the test font as a single layer whose top offset is -height, so the block
// reaches up from the baseline at 0; a height of 8 covers the rows from -8 to 0. The advance is
// passed in because "m" differs from the rest.
CImage* glyph(int32_t height, double advance)
{
    const std::vector<uint8_t> pixels(size_t(5 * height), 255);
    auto* layer = new CImageLayer();
    layer->setup(0, 5, height, 1, -height, 0, 0, 0, 1, -1, pixels.data(), 8, 1.0, advance);
    auto* image = new CImage();
    image->addLayer(layer);
    return image;
}

// Counts the "title-changed" events of the text view "ui.main.t".
constexpr char kTitleViewPath[] = "ui.main.t";
using CTitleListener = CTitleChangeCounter<kTitleViewPath>;

// Shared ground for the tests below. SetUp registers the classes and makes "ui.font"; each test
// then calls makeRoot before textView, load or find, because those three work through main, which
// is null until a root exists. Value lists hang under ui instead, so they are reached as
// "ui.<name>" and do not belong to the root view.
class TextView : public ControlsWindowTest
{
protected:
    // The class tables are registered before the base SetUp, and the font is built after it
    // because it is added under ui. takeMessage gives the error text of a call, so comparing with
    // "" means the call succeeded.
    void SetUp() override
    {
        registerControlTestClasses();
        registerClassTableOnce(CGraphicsStaticInit::classTable());
        registerClassTableOnce(uiParamClassTable());
        registerClassTableOnce(textClassTable());
        static const CClassTableEntry table[] = {
            {"test:textview-title-listener", CTitleListener::create, CTitleListener::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        ControlsWindowTest::SetUp();
        CFont font;
        // The height follows from the code so that neighbouring letters look different in a golden
        // image: "a" is 97, 97 % 5 + 6 = 8 high, and "m" is 109, which gives 10.
        for (int32_t code = 32; code <= 126; ++code)
            font.setImage(code, glyph(code % 5 + 6, code == 'm' ? 10.0 : 7.0));
        font.setMetrics(10.0, 3.0, 0.0, 13.0);
        // The font goes through a file in the test's own temporary folder and comes back by the
        // "file" attribute, so the text views use it by name as they would any other font
        // resource.
        ASSERT_EQ(takeMessage(font.save(CString(folder.file("t.fnt").c_str()))), "");
        CObject* fontObject = add(ui, "font", "font");
        CObject* regular = add(fontObject, "regular", "test:plain");
        ASSERT_EQ(set(regular, "is-font-style", "true"), "");
        ASSERT_EQ(set(regular, "file", folder.file("t.fnt").c_str()), "");
        ASSERT_EQ(takeMessage(fontObject->initChilds()), "");
    }
    // Width and height are attribute texts in design units; scale is the number of pixels per
    // unit. A test calls this first, and a test that needs a second root must destroy the first,
    // since the root is named "main".
    void makeRoot(double scale, const char* width = "100", const char* height = "200")
    {
        main = rootView(width, height);
        ASSERT_NE(main, nullptr);
        main->area()->setScale(scale, 1.0);
        // The layout scale and its inverse are two stored values set by hand here, so a change to
        // one needs the matching change to the other. The updateArea below then lays the root out
        // with them.
        main->area()->scaleRecord().layoutScale = scale;
        main->area()->scaleRecord().invLayoutScale = 1.0 / scale;
        ASSERT_EQ(takeMessage(main->updateArea()), "");
    }
    // A text view stacked under the root view, made as markup makes it.
    CTextView* textView(const char* name, ViewAttributes more, const char* height = "40")
    {
        // The attributes are collected first and handed to createChild in one go, so the view has
        // them while it is being made. That matters for attributes such as "text-source" or
        // "tab-group" whose effect the tests check right after creation.
        CVariantMap early;
        early.get("placement")->value.setFromCString("top");
        early.get("width")->value.setFromCString("full-simple");
        early.get("height")->value.setFromCString(height);
        early.get("font-name")->value.setFromCString("ui.font");
        early.get("text-alignment")->value.setFromCString("left");
        early.get("text-alignment-v")->value.setFromCString("top");
        // Written after the defaults, so a caller's entry with the same key replaces the default
        // above.
        for (const auto& [key, value] : more)
            early.get(key)->value.setFromCString(value);
        CTextView* made = nullptr;
        // EXPECT and not ASSERT, because ASSERT can only leave a function that returns void. A
        // failure is reported here and the caller still has to check the pointer it gets.
        EXPECT_EQ(takeMessage(main->createChild(made, "ui:textview", name, false, nullptr, &early)), "");
        EXPECT_EQ(takeMessage(main->updateArea()), "");
        return made;
    }
    // The XML's root element stands for the root view; its children are built under it.
    std::string load(const std::string& xml)
    {
        // The counter gives each document a name of its own, "TextView1.xml", "TextView2.xml" and
        // so on, so a test can load several without one standing in for another.
        const std::string name = "TextView" + std::to_string(++mDocuments) + ".xml";
        documents.embed(name, compileXml(xml));
        // The load error goes back to the caller to be judged; an error of the layout that follows
        // is reported here, and the layout runs even if the load failed.
        const std::string error = takeMessage(main->loadXMLData(CString(name.c_str()), false));
        EXPECT_EQ(takeMessage(main->updateArea()), "");
        return error;
    }
    // A value list "ui.<name>" holding the texts.
    CValueList* valueList(const char* name, const std::vector<std::string>& texts)
    {
        auto* list = dynamic_cast<CValueList*>(add(ui, name, "ui:value-list-manual"));
        EXPECT_NE(list, nullptr);
        // The failed cast has been reported by the EXPECT, which does not stop the function, so
        // the null pointer must be kept away from setValues.
        if (list) {
            EXPECT_EQ(takeMessage(list->setValues(strings(texts))), "");
        }
        return list;
    }
    static CStringArray strings(const std::vector<std::string>& texts)
    {
        CStringArray out;
        for (const std::string& t : texts)
            out.add(t.c_str());
        return out;
    }
    // Reads the source text of each paragraph, with its marks still in it: a line break shows as
    // "[BR]" and an unavailable item as "[N/A]Two". The display text, without the "[N/A]" mark, is
    // a separate field.
    static std::vector<std::string> paragraphs(const CTextView* view)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < view->wrapper()->paragraphCount(); ++i)
            out.push_back(utf8(view->wrapper()->paragraph(i).sourceText));
        return out;
    }
    // Null both when there is no such child and when the child is not a text view.
    CTextView* find(const char* name) { return dynamic_cast<CTextView*>(main->findChild(name)); }

    CTempFolder folder;
    CTestDocuments documents;
    // Number of documents loaded so far in this test; load raises it before use, so names start at
    // 1.
    int mDocuments = 0;
    CView* main = nullptr;
};

} // namespace

TEST_F(TextView, IsATextViewForTheWindow)
{
    makeRoot(1.0);
    CTextView* view = textView("t", {{"title", "Hi"}});
    ASSERT_NE(view, nullptr);
    // The cast up sends the question through the base class interface, so the test fails if the
    // answer is given only to callers that already know the concrete type.
    EXPECT_TRUE(static_cast<CWindowLayerView*>(view)->isTextView());
}

// The order is title, then a value list that can be found, then the child paragraphs. Each case
// has the same two children, so what is shown tells which source won.
TEST_F(TextView, SourcePrecedence)
{
    makeRoot(1.0);
    valueList("items", {"Alpha", "Beta"});
    struct Case
    {
        const char* name;
        const char* attributes;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a title wins over source and children", R"(title="Head" text-source="ui.items")", {"Head"}},
        {"a value list wins over the children", R"(text-source="ui.items")", {"Alpha", "Beta"}},
        {"an unresolved source falls back to the children", R"(text-source="ui.missing")", {"One", "Two[BR]more"}},
        {"no source: the children", "", {"One", "Two[BR]more"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "v" + std::to_string(n++);
        // The break element does not start a new paragraph: it becomes "[BR]" inside the source
        // text, which is why the children give two paragraphs and not three.
        ASSERT_EQ(load("<ui:view><ui:textview name=\"" + name + "\" font-name=\"ui.font\" " + c.attributes +
                       "><ui:textview-p>One</ui:textview-p><ui:textview-p>Two<ui:textview-br/>more</ui:textview-p>"
                       "</ui:textview></ui:view>"),
                  "");
        CTextView* view = find(name.c_str());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(paragraphs(view), c.expected);
    }
}

// A refresh compares the new items with the paragraphs by index. Equal text keeps its record and
// its wrapped lines, changed text keeps the record but is wrapped again, extra items are appended
// and surplus paragraphs are cut from the end.
TEST_F(TextView, RefreshMergesAndRewrapsOnlyChangedParagraphs)
{
    makeRoot(1.0);
    CValueList* list = valueList("items", {"One", "Two", "Three"});
    CTextView* view = textView("t", {{"text-source", "ui.items"}});
    ASSERT_NE(view, nullptr);
    CTextWrapper* w = view->wrapper();
    ASSERT_EQ(paragraphs(view), (std::vector<std::string>{"One", "Two", "Three"}));
    // The lines must exist before they can be marked below, so the first wrap is forced here.
    w->updateLayout();
    // Marks on the wrapped lines: a re-wrap makes new lines without them.
    const CTextWrapper::Paragraph* records[3] = {&w->paragraph(0), &w->paragraph(1), &w->paragraph(2)};
    // A negative height cannot come from wrapping real text, and each paragraph gets its own
    // value, -100, -101 and -102, so a mark also shows which paragraph a line came from.
    for (int32_t i = 0; i < 3; ++i)
        w->paragraph(i).lines[0]->naturalHeight = -100.0 - i;

    // One list covers three situations: items 0 and 2 are equal to before, item 1 changes from
    // "Two" to "2", and item 3 is new.
    ASSERT_EQ(takeMessage(list->setValues(strings({"One", "2", "Three", "Four"}))), "");
    EXPECT_EQ(paragraphs(view), (std::vector<std::string>{"One", "2", "Three", "Four"}));
    w->updateLayout();
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(&w->paragraph(i), records[i]) << "the records are kept";
    EXPECT_EQ(w->paragraph(0).lines[0]->naturalHeight, -100.0);
    // The mark -101 is gone, so this paragraph was wrapped again, while its neighbours on both
    // sides still carry theirs.
    EXPECT_GT(w->paragraph(1).lines[0]->naturalHeight, 0.0);
    EXPECT_EQ(w->paragraph(2).lines[0]->naturalHeight, -102.0);

    ASSERT_EQ(takeMessage(list->setValues(strings({"One"}))), "");
    EXPECT_EQ(paragraphs(view), (std::vector<std::string>{"One"}));
    w->updateLayout();
    EXPECT_EQ(w->paragraph(0).lines[0]->naturalHeight, -100.0) << "a shorter refresh only cuts";
}

// An item's "[N/A]" mark disables its paragraph; a refresh that takes the mark away (or
// brings it) changes only the source text, the display text stays: the flag follows.
TEST_F(TextView, TheUnavailableMarkComesAndGoesWithTheItem)
{
    // The first case sets the list to what it already holds, so the flag must also survive a
    // refresh without a change. In the other two the display text is "Two" before and after, so a
    // merge that compared display texts alone would leave the flag stale.
    makeRoot(1.0);
    CValueList* list = valueList("items", {"One", "[N/A]Two"});
    CTextView* view = textView("t", {{"text-source", "ui.items"}});
    ASSERT_NE(view, nullptr);
    struct Case
    {
        const char* name;
        std::vector<std::string> items;
        bool secondDisabled;
    };
    const Case cases[] = {
        {"marked", {"One", "[N/A]Two"}, true},
        {"the mark taken away", {"One", "Two"}, false},
        {"the mark back", {"One", "[N/A]Two"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(takeMessage(list->setValues(strings(c.items))), "");
        EXPECT_EQ(paragraphs(view), c.items);
        EXPECT_EQ(utf8(view->wrapper()->paragraph(1).displayText), "Two");
        EXPECT_EQ(bool(view->wrapper()->paragraph(1).disabled), c.secondDisabled);
    }
}

// An empty list still gives one paragraph: the no-items title, or an empty one if there is no
// title. The view counts as disabled until the list gets values.
TEST_F(TextView, NoItemsDisableTheViewUntilItemsCome)
{
    makeRoot(1.0);
    CValueList* list = valueList("items", {});
    struct Case
    {
        const char* name;
        const char* noItemsTitle;
        std::vector<std::string> expected;
    };
    // Both views read the same empty list, so the single setValues after the loop reaches them
    // both; the test then follows the first one, "t0".
    const Case cases[] = {{"with a no-items title", "Nothing", {"Nothing"}}, {"without one", "", {""}}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextView* view = textView(("t" + std::to_string(n++)).c_str(),
                                   {{"text-source", "ui.items"}, {"no-items-title", c.noItemsTitle}});
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getAttrInt("is-disabled"), 1);
        EXPECT_TRUE(view->hasNoItems());
        EXPECT_EQ(paragraphs(view), c.expected);
    }
    ASSERT_EQ(takeMessage(list->setValues(strings({"A", "B"}))), "");
    CTextView* view = find("t0");
    // The view takes the disabled state back by itself when items arrive, and the "Nothing"
    // paragraph is replaced, not kept in front of them.
    EXPECT_EQ(view->getAttrInt("is-disabled"), 0);
    EXPECT_FALSE(view->hasNoItems());
    EXPECT_EQ(paragraphs(view), (std::vector<std::string>{"A", "B"}));
}

// The cut is made at the last separator, so "a;b;c" gives "a;b" and not "a". An item without a
// separator stays whole, and ";" leaves an empty paragraph that still counts as an item.
TEST_F(TextView, SeparatorCuttingAndSingleValue)
{
    makeRoot(1.0);
    valueList("items", {"80%;0.8", "a;b;c", "plain", ";"});
    struct Case
    {
        const char* name;
        // Index of the one item to show, counted from 0; -1 shows the whole list. The list has
        // items 0 to 3, so 4 is the first index outside it.
        const char* single;
        std::vector<std::string> expected;
        // Stays 0 even for the index outside the list: the list itself has items, so the empty
        // paragraph shown there does not count as "no items".
        int disabled;
    };
    const Case cases[] = {
        {"every item cut at its last separator", "-1", {"80%", "a;b", "plain", ""}, 0},
        {"only item 1", "1", {"a;b"}, 0},
        {"an item beyond the list: one empty paragraph", "4", {""}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextView* view = textView(("t" + std::to_string(n++)).c_str(), {{"text-source", "ui.items"},
                                                                         {"separator-char", ";"},
                                                                         {"text-source-single-value", c.single}});
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(paragraphs(view), c.expected);
        EXPECT_EQ(view->getAttrInt("is-disabled"), c.disabled);
        // Cutting affects the paragraphs alone. The part behind the separator, such as the 0.8 of
        // "80%;0.8", remains available from the item texts.
        EXPECT_EQ(view->itemTexts().count(), 4) << "the item texts stay whole";
        EXPECT_EQ(utf8(view->itemTexts()[0]), "80%;0.8");
    }
}

// The first view of a group creates the list and the second joins it, so the names stand in order
// of creation. Each "." and "#" of the group name becomes "--" in the list's name, which keeps the
// path characters out of it: "a.b#c" turns into "a--b--c".
TEST_F(TextView, TabGroupsShareOneListOfFullNames)
{
    makeRoot(1.0);
    const ViewAttributes group = {{"tab-group", "a.b#c"}, {"value-list-manual-tag", "ui:value-list-manual"}};
    CTextView* first = textView("first", group);
    CTextView* second = textView("second", group);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(utf8(first->tabGroupListName()), ".tab-group-value-list-a--b--c");
    auto* list = dynamic_cast<CValueList*>(main->findObject(CString(".tab-group-value-list-a--b--c")));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->values().count(), 2);
    EXPECT_EQ(utf8(list->values()[0]), utf8(first->getAttrString("full-name")));
    EXPECT_EQ(utf8(list->values()[1]), utf8(second->getAttrString("full-name")));
    const std::string secondName = utf8(second->getAttrString("full-name"));
    // Destroying a view takes its name out of the shared list, while the list lives on for the
    // rest of the group. The pointer first must not be used after this.
    CObject::destroy(first);
    ASSERT_EQ(list->values().count(), 1);
    EXPECT_EQ(utf8(list->values()[0]), secondName);
}

// The tag names the class used to create the group's list. "test:plain" can be created but is not
// a value list, so making the text view has to fail. The view is made directly here because the
// textView helper expects success.
TEST_F(TextView, TabGroupListOfTheWrongClassFails)
{
    makeRoot(1.0);
    std::string error;
    CVariantMap early;
    early.get("tab-group")->value.setFromCString("g");
    early.get("value-list-manual-tag")->value.setFromCString("test:plain");
    CTextView* made = nullptr;
    error = takeMessage(main->createChild(made, "ui:textview", "t", false, nullptr, &early));
    EXPECT_NE(error.find("Unable to create tab group value list"), std::string::npos) << error;
}

TEST_F(TextView, CompactWidthAtScaleTwo)
{
    // Five "m" at scale 2: 5 x 20 = 100 pixels; 2 more for the caret; over the scale.
    makeRoot(2.0);
    struct Case
    {
        const char* name;
        const char* readOnly;
        double width;
    };
    // The caret's 2 pixels are not multiplied by the scale: (100 + 2) / 2 = 51. Caret room that
    // grew with the scale would give (100 + 4) / 2 = 52.
    const Case cases[] = {{"editable: room for the caret", "false", 51.0}, {"read-only", "true", 50.0}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextView* view = textView(("t" + std::to_string(n++)).c_str(),
                                   {{"title", "mmmmm"}, {"is-read-only", c.readOnly}});
        ASSERT_NE(view, nullptr);
        EXPECT_DOUBLE_EQ(view->getAttrDouble("compact-width"), c.width);
    }
}

TEST_F(TextView, MaxItemCountKeepsItsHeightAtEveryScale)
{
    // ((n + 1)(ascent + descent) + n spacing scale) / scale with the wrapper's scaled
    // metrics: 4 x (10 x 0.9998 + 3) + 3 x 2 = 57.992 design units at either scale (58
    // with an unshortened ascent). Dividing the unscaled spacing by the scale would give
    // 54.992 at scale 2.
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        // The second pass finds the root of the first one under the same name, so it has to go
        // before makeRoot builds the root for the next scale.
        if (CObject* old = ui->findChild("main"))
            CObject::destroy(old);
        makeRoot(scale);
        // One line of text is enough: the maximum comes from the count in the attribute, not from
        // the paragraphs present.
        CTextView* view = textView("t", {{"max-item-count", "3"}, {"paragraph-spacing", "2"}, {"title", "x"}});
        ASSERT_NE(view, nullptr);
        // The formula is worked out at the current scale and the plain number below pins the
        // result. At scale 2 it is 4 x (19.996 + 6) + 12 = 115.984 pixels, and half of that is
        // 57.992 again.
        const double expected = (4.0 * (10.0 * 0.9998 * scale + 3.0 * scale) + 3.0 * 2.0 * scale) / scale;
        EXPECT_NEAR(view->getAttrDouble("max-text-height"), expected, 1e-9);
        EXPECT_NEAR(view->getAttrDouble("max-text-height"), 57.992, 1e-9);
    }
}

// With a maximum of 40 the limit is 48. One line is about 13 high and three are about 39, so both
// views fit their text; six lines are about 78 and the view stops at 40.
TEST_F(TextView, MaxTextHeightSetsTheHeight)
{
    // Below the maximum + 8 the height is the text height + 0.3, beyond it the maximum.
    makeRoot(1.0);
    valueList("one", {"a"});
    valueList("three", {"a", "b", "c"});
    valueList("six", {"a", "b", "c", "d", "e", "f"});
    struct Case
    {
        const char* name;
        const char* source;
        bool clamped;
    };
    const Case cases[] = {{"one line", "ui.one", false}, {"three lines", "ui.three", false}, {"six lines", "ui.six", true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextView* view = textView(("t" + std::to_string(n++)).c_str(),
                                   {{"text-source", c.source}, {"max-text-height", "40"}});
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(takeMessage(main->updateArea()), "");
        double width = 0.0;
        double height = 0.0;
        view->wrapper()->getTextSize(width, height);
        // Checks first that the case lies on the intended side of the limit, so a change to the
        // font metrics shows up here and not as a puzzling height below.
        EXPECT_EQ(height >= 48.0, c.clamped) << height;
        EXPECT_NEAR(view->getAttrDouble("height"), c.clamped ? 40.0 : height + 0.3, 1e-9);
    }
}

// The view remembers a name even if its lookup failed. Setting "ui.nofont" again is then no change
// and reports no error, so the error is seen once, when the name is first set.
TEST_F(TextView, FontNameErrorsAndTheSameNameOnce)
{
    makeRoot(1.0);
    CTextView* view = textView("t", {{"title", "x"}});
    ASSERT_NE(view, nullptr);
    EXPECT_NE(set(view, "font-name", "").find("Attribute 'font-name' is empty"), std::string::npos);
    EXPECT_NE(set(view, "font-name", "ui.nofont").find("Font 'ui.nofont' not found."), std::string::npos);
    EXPECT_EQ(set(view, "font-name", "ui.nofont"), "") << "the same name is not looked up again";
}

TEST_F(TextView, DrawingGoldenWithoutHighlightUntilLayersAreUsed)
{
    // 60 x 45 at scale 1: three paragraphs, the second selected (blue band, white text),
    // the others grey.
    makeRoot(1.0, "60", "45");
    // With lines of 13 pixels and no spacing set, the paragraphs start at 0, 13 and 26, all inside
    // the 45 pixels of the picture.
    valueList("items", {"One", "Two", "Three"});
    CTextView* view = textView("t", {{"text-source", "ui.items"}, {"is-paragraph-selectable", "true"},
                                      {"selected-paragraph", "1"}, {"paragraph-select-color", "sel"},
                                      {"paragraph-select-text-color", "seltext"}, {"text-color", "text"}},
                               "45");
    ASSERT_NE(view, nullptr);
    CViewColorTable* table = view->colorTable();
    // The slots must exist before they can be filled, so the colours are resolved first and the
    // count is checked before indexing.
    table->resolveColors();
    ASSERT_GE(table->slotColors.count(), 4);
    CColor select;
    CColor selectText;
    CColor text;
    setRamp(select, 40, 60, 200);
    setRamp(selectText, 255, 255, 255);
    setRamp(text, 150, 150, 150);
    // The table stores pointers, so these local colours have to stay alive through each paint of
    // the view below.
    table->slotColors[CTextView::kSlotSelect] = &select;
    table->slotColors[CTextView::kSlotSelectText] = &selectText;
    table->slotColors[CTextView::kSlotText] = &text;

    CTestJob job(0, 0, 60, 45);
    ASSERT_TRUE(paintView(view, job));
    EXPECT_FALSE(view->areLayersUsed());
    EXPECT_TRUE(matchesGolden(kFolders, "textview_selected", job.shownInWindow()));
    // A point in the band of paragraph 1, which spans 13 to 26, and right of its text: "Two" is 3
    // x 7 = 21 pixels wide. It shows the band colour with no letter on it.
    const Pixel band = job.at(55, 20);

    // A caret shown once turns the overlays on at the next paint: the caret's column is
    // highlighted.
    view->wrapper()->showCaret(false, false);
    EXPECT_FALSE(view->areLayersUsed()) << "placed by the next prepare";
    CTestJob again(0, 0, 60, 45);
    ASSERT_TRUE(paintView(view, again));
    EXPECT_TRUE(view->areLayersUsed());
    EXPECT_EQ(again.at(55, 20), band) << "outside the caret nothing changes";
    // The two paints are compared over the whole picture. Together with the equal pixel in the
    // band this shows that the caret changed something, but not everything.
    int differing = 0;
    for (int32_t y = 0; y < 45; ++y)
        for (int32_t x = 0; x < 60; ++x)
            differing += again.at(x, y) != job.at(x, y) ? 1 : 0;
    EXPECT_GT(differing, 0);
}

// A run-time change of either alignment moves the text: the view asks for a repaint.
TEST_F(TextView, AlignmentChangesRepaint)
{
    makeRoot(1.0);
    CTextView* view = textView("t", {{"title", "Hi"}});
    ASSERT_NE(view, nullptr);
    struct Case { const char* name; const char* attribute; const char* value; };
    const Case cases[] = {
        {"horizontal", "text-alignment", "right"},
        {"vertical", "text-alignment-v", "bottom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, because the view is already dirty from its creation or from the
        // case before, and the check would then pass without the change under test.
        view->setWholeViewDirty(false);
        view->setRedrawStamp(7);
        EXPECT_EQ(set(view, c.attribute, c.value), "");
        EXPECT_TRUE(view->isWholeViewDirty());
    }
}

// An image with an action takes the action's palette colour; its layers with colour tag
// n take the colour "<action>[n]".
TEST_F(TextView, ActionImageLayersTakeTheirTaggedColours)
{
    CImageSet set;
    const std::vector<uint8_t> pixels(6 * 8, 255);
    auto* image = new CImage();
    // Three equal layers in one image, differing only in colour tag, so that layer i of the
    // prepared image corresponds to tag i and to entry i of the colour list below.
    for (int32_t tag : {0, 1, 2}) {
        auto* layer = new CImageLayer();
        layer->setup(tag, 6, 8, 0, 0, 0, 0, 0, 1, -1, pixels.data(), 8, 1.0, 0.0);
        image->addLayer(layer);
    }
    set.setImage(0, image);
    // The name the markup refers to after the "#", in "[IMG=ui.main.tags#Tag:Go]"; what follows
    // the colon is the action.
    set.findRangeEntry("Tag") = {0, 0};
    ASSERT_EQ(takeMessage(set.save(CString(folder.file("tags.is").c_str()))), "");

    makeRoot(1.0);
    ASSERT_EQ(load("<ui:view><imageset name=\"tags\" file=\"" + folder.file("tags.is") + "\"/></ui:view>"), "");
    // Inline images are looked up from the shared object: this tree's root for the test.
    struct SharedRoot
    {
        // Read by the member initializer, which runs before the constructor body, so this is the
        // object that was shared before the test set its own.
        CObject* previous = CObject::sharedObject();
        explicit SharedRoot(CObject* root) { CObject::setSharedObject(root); }
        // Puts the earlier object back also when an ASSERT leaves the test early, so later tests
        // do not see this test's tree.
        ~SharedRoot() { CObject::setSharedObject(previous); }
    } sharedRoot(root);
    CTextView* view = textView("t", {{"title", "a[IMG=ui.main.tags#Tag:Go]"}});
    ASSERT_NE(view, nullptr);

    CDynamicPalette palette;
    CDynamicColor go;
    CDynamicColor go1;
    CDynamicColor go2;
    // The order matters: the loop at the end expects layer i to have the colour of entry i, so tag
    // 0 belongs to the plain action name and tags 1 and 2 to the names with an index.
    const std::pair<CDynamicColor*, const char*> colors[] = {{&go, "Go"}, {&go1, "Go[1]"}, {&go2, "Go[2]"}};
    for (const auto& [color, name] : colors) {
        color->colorData = palette.getColorData(CString(name), 1, false);
        palette.registerColor(color, CString(name), CString());
    }
    // The palette is put into the root colour table if the view's table has one, otherwise into
    // the view's own, after the colours have been resolved.
    CViewColorTable* table = view->colorTable();
    table->resolveColors();
    (table->rootColors ? table->rootColors : table)->palette = &palette;
    ASSERT_TRUE(view->prepareDraw());
    // One item for the letter "a" and one for the image, whose three layers share a single item;
    // the image is therefore item 1.
    ASSERT_EQ(view->glyphItems().count(), 2);
    const CTextView::GlyphItem& item = view->glyphItems()[1];
    ASSERT_EQ(item.layerCount, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(colors[i].second);
        EXPECT_EQ(item.layers[i]->color, palette.findColor(CString(colors[i].second), 0.0));
    }
    // The colour data came from the palette. The pointers are dropped here so that the destructors
    // of these local colours find nothing to deal with.
    for (const auto& [color, name] : colors)
        color->colorData = nullptr;
}

// A view starts without a selection, -1, even if it is selectable. updateSelectedParagraph then
// moves it to a valid index, 0 if there is a paragraph, and leaves -1 if the list is empty. The
// second case needs "allow-no-paragraphs" to have an empty list at all.
TEST_F(TextView, UpdateSelectedParagraphKeepsTheSelectionInsideTheList)
{
    makeRoot(1.0);
    struct Case
    {
        const char* name;
        ViewAttributes attributes;
        int32_t expected;
    };
    const Case cases[] = {
        {"no selection with a paragraph: the first", {{"title", "x"}, {"is-paragraph-selectable", "true"}}, 0},
        {"no paragraphs: none", {{"allow-no-paragraphs", "true"}, {"is-paragraph-selectable", "true"}}, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextView* view = textView(("t" + std::to_string(n++)).c_str(), c.attributes);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->wrapper()->selectedParagraph(), -1);
        EXPECT_EQ(takeMessage(view->updateSelectedParagraph(false)), "");
        EXPECT_EQ(view->wrapper()->selectedParagraph(), c.expected);
    }
}

// A view with removable paragraphs needs the image for the remove mark, so an image set that
// cannot be found makes the creation itself fail instead of leaving paragraphs without the mark.
TEST_F(TextView, RemovableParagraphsNeedTheirGlyph)
{
    makeRoot(1.0);
    CVariantMap early;
    early.get("is-paragraph-removable")->value.setFromCString("true");
    early.get("remove-paragraph-image-set")->value.setFromCString("ui.none");
    CTextView* made = nullptr;
    const std::string error = takeMessage(main->createChild(made, "ui:textview", "t", false, nullptr, &early));
    EXPECT_NE(error.find("Image set not found"), std::string::npos) << error;
}

TEST_F(TextView, PreparesOnlyTheVisibleLines)
{
    // Six lines of 13 pixels in a view 80 high, cut by a root 45 high: lines at 0, 13, 26
    // and 39 are visible, their glyphs prepared; the other two are not looked at.
    makeRoot(1.0, "60", "45");
    // Item i has i + 1 letters, so a glyph count also tells which line it belongs to. The four
    // visible lines have 1 + 2 + 3 + 4 = 10 glyphs; preparing all six would give 21.
    valueList("items", {"a", "bb", "ccc", "dddd", "eeeee", "ffffff"});
    CTextView* view = textView("t", {{"text-source", "ui.items"}, {"text-color", "text"}}, "80");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->prepareDraw());
    ASSERT_EQ(view->visibleLines().count(), 4);
    int32_t glyphs = 0;
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The tolerance covers the raised line height of 12.998 against 13, which adds up to 0.006
        // at the fourth line.
        EXPECT_NEAR(view->visibleLines()[i].lineKey, 13.0 * i, 0.01);
        EXPECT_EQ(view->visibleLines()[i].glyphCount, i + 1);
        glyphs += view->visibleLines()[i].glyphCount;
    }
    EXPECT_EQ(view->glyphItems().count(), glyphs);
}

TEST_F(TextView, TitleChangedOnlyForANewText)
{
    makeRoot(1.0);
    // The name has to be "t" under the root "main", since the listener counts events of the path
    // "ui.main.t" only. It is created after the view, so the first title is not counted.
    CTextView* view = textView("t", {{"title", "x"}});
    ASSERT_NE(view, nullptr);
    CTitleListener* listener = nullptr;
    ASSERT_EQ(takeMessage(ui->createChild(listener, "test:textview-title-listener", "listener", false, nullptr, nullptr)),
              "");
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(set(view, "title", "x"), "");
    EXPECT_EQ(listener->heard, 0) << "the text already shown changes nothing";
    EXPECT_EQ(set(view, "title", "y"), "");
    EXPECT_EQ(listener->heard, 1);
    EXPECT_EQ(paragraphs(view), (std::vector<std::string>{"y"}));
}

// ---- scrolling ---------------------------------------------------------------------------------
//
// Lines are 13 pixels (12.998 raised); paragraph p > 0 starts at 13p + (p - 1) x spacing
// (its spacing lies below its top); the text is n x 13 + (n - 1) x spacing high.

TEST_F(TextView, ScrollRatiosFollowTheVisiblePartOfTheText)
{
    // The views of the cases are stacked, each 100 high, so the root must be tall enough to leave
    // the later ones uncut; the clip height is checked below for that reason.
    makeRoot(1.0, "100", "1000");
    struct Case
    {
        const char* name;
        std::vector<std::string> items;
        const char* spacing;
        const char* offset; // set before the ratios are updated again
        double ratio;
        double offsetAfter;
    };
    // The heights follow from the rule above: 4 x 13 + 3 x 116 = 400, 2 x 13 + 75 = 101 and 2 x 13
    // + 76 = 102. The largest offset is 1 - ratio, which is 0.75 for the first and about 0.0196
    // for the last, so 0.01 is left alone there.
    const Case cases[] = {
        {"400 high in 100: a quarter; 0.9 is pulled back to 0.75", {"a", "b", "c", "d"}, "116", "0.9", 0.25, 0.75},
        {"101 high: 0.990 shows as the whole", {"a", "b"}, "75", "0.5", 1.0, 0.0},
        {"102 high: 0.980 stays", {"a", "b"}, "76", "0.01", 100.0 / 102.0, 0.01},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string list = "items" + std::to_string(n);
        valueList(list.c_str(), c.items);
        CTextView* view = textView(("t" + std::to_string(n++)).c_str(),
                                   {{"text-source", ("ui." + list).c_str()}, {"paragraph-spacing", c.spacing},
                                    {"is-scrollable", "true"}},
                                   "100");
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(takeMessage(main->updateArea()), "");
        ASSERT_EQ(takeMessage(view->updateScrollRatios()), "");
        ASSERT_NEAR(view->clipRect().height, 100.0, 1e-9);
        EXPECT_NEAR(view->getAttrDouble("ratio-y"), c.ratio, 1e-9);
        // Setting the attribute is accepted as it is, even beyond the end of the text; the next
        // updateScrollRatios brings it into range.
        EXPECT_EQ(set(view, "offset-y", c.offset), "");
        ASSERT_EQ(takeMessage(view->updateScrollRatios()), "");
        EXPECT_NEAR(view->getAttrDouble("offset-y"), c.offsetAfter, 1e-9);
    }
}

TEST_F(TextView, TheScrollerStepsOneLine)
{
    // Line height modifier 4 at scale 1: 2 x round(4 x 0.5) + ceil(12.998) = 17 pixels of
    // a clip 100 high.
    makeRoot(1.0);
    // Ten lines of 17 pixels are more than the clip of 100, so there is something to scroll.
    valueList("items", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    CTextView* view = textView("t", {{"text-source", "ui.items"}, {"line-height-modifier", "4"},
                                     {"is-scrollable", "true"}},
                               "100");
    ASSERT_NE(view, nullptr);
    // The step is written to "bar" inside "scroller-v", so both children have to exist before
    // updateScrollRatios runs. It is a share of the clip: 17 / 100 = 0.17.
    CView* scroller = nullptr;
    ASSERT_EQ(takeMessage(view->createChild(scroller, "ui:view", "scroller-v", false, nullptr, nullptr)), "");
    CView* bar = nullptr;
    ASSERT_EQ(takeMessage(scroller->createChild(bar, "ui:view", "bar", false, nullptr, nullptr)), "");
    ASSERT_EQ(takeMessage(main->updateArea()), "");
    ASSERT_EQ(takeMessage(view->updateScrollRatios()), "");
    EXPECT_NEAR(bar->getAttrDouble("scroll-step-size"), 0.17, 1e-12);
}

TEST_F(TextView, TheInitialSelectionIsCentredForASecond)
{
    // 50 paragraphs with spacing 7: paragraph p starts at 20p - 7, the text is 993 high,
    // the clip 100. Paragraph 15 (293, next 313) centres at (303 - 50) / 993; the last
    // (973, no next) would need 923 / 993 but the end of the text is 1 - 100 / 993. Views
    // stack downwards: the root is tall enough for each to show 100 pixels.
    makeRoot(1.0, "100", "1000");
    std::vector<std::string> items;
    for (int i = 0; i < 50; ++i)
        items.push_back("p" + std::to_string(i));
    valueList("items", items);
    struct Case
    {
        const char* name;
        const char* selected;
        double offset;
    };
    // For paragraph 0 the centring would give a negative offset, since its middle lies less than
    // half a clip, 50 pixels, below the top; the offset is held at 0. The last case is held at the
    // other end, 893 / 993.
    const Case cases[] = {
        {"a paragraph in the middle", "15", 253.0 / 993.0},
        {"the last paragraph: the end of the text", "49", 1.0 - 100.0 / 993.0},
        {"the first paragraph stays at the top", "0", 0.0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextView* view = textView(("t" + std::to_string(n++)).c_str(),
                                   {{"text-source", "ui.items"}, {"paragraph-spacing", "7"}, {"is-scrollable", "true"},
                                    {"is-paragraph-selectable", "true"}, {"selected-paragraph", c.selected}},
                                   "100");
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(takeMessage(main->updateArea()), "");
        // The initial selection is brought into view from here; the test sets no offset itself.
        ASSERT_EQ(takeMessage(view->updateCompactSize()), "");
        EXPECT_NEAR(view->getAttrDouble("offset-y"), c.offset, 1e-9);
    }
}

// ---- the edit box's arguments ----------------------------------------------------------------

TEST_F(TextView, EditBoxArguments)
{
    // Scale 2 with line height modifier 7: lines of ceil(25.996 + 14) = 40 pixels, so
    // paragraph 1 starts at 40 pixels, 20 design units.
    makeRoot(2.0);
    valueList("items", {"a", "b"});
    struct Case
    {
        const char* name;
        ViewAttributes attributes;
        std::vector<std::pair<const char*, const char*>> expected; // "" : absent
    };
    // The first case expects "ui.main.t0", so it has to stay first: the number comes from the
    // position in this table. Only the attributes a case lists are compared.
    const Case cases[] = {
        {"defaults",
         {},
         {{"width", "compact"}, {"height", "compact"}, {"outer-border", "L0.0000 T20.0000"}, {"title", "b"},
          {"virtual-keyboard-tag", "ui:virtual-keyboard"}, {"text-alignment", ""}, {"placement-match", "ui.main.t0"},
          {"temp-editbox-owner", "ui.main.t0"}}},
        {"inherit takes the view's own alignment",
         {{"editbox-text-alignment", "inherit"}, {"editbox-text-alignment-v", "bottom"},
          {"virtual-keyboard-tag", "ui:kb"}},
         {{"text-alignment", "left"}, {"text-alignment-v", "bottom"}, {"virtual-keyboard-tag", "ui:kb"}}},
        {"a full box has no border", {{"is-editbox-full", "true"}},
         {{"width", "100%"}, {"height", "100%"}, {"outer-border", ""}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "t" + std::to_string(n++);
        // With "test:plain" as the popup class the box is a plain object that merely holds what it
        // was given, so the arguments can be read back as attributes.
        ViewAttributes base = {{"text-source", "ui.items"}, {"line-height-modifier", "7"},
                           {"editbox-popup-tag", "test:plain"}, {"max-paragraph-length", "12"}};
        std::vector<std::pair<const char*, const char*>> all(base);
        all.insert(all.end(), c.attributes.begin(), c.attributes.end());
        CVariantMap early;
        early.get("placement")->value.setFromCString("top");
        early.get("width")->value.setFromCString("full-simple");
        early.get("height")->value.setFromCString("100");
        early.get("font-name")->value.setFromCString("ui.font");
        early.get("text-alignment")->value.setFromCString("left");
        early.get("text-alignment-v")->value.setFromCString("top");
        // The case's attributes come after the base ones in the list and win if both name the same
        // key.
        for (const auto& [k, v] : all)
            early.get(k)->value.setFromCString(v);
        CTextView* view = nullptr;
        ASSERT_EQ(takeMessage(main->createChild(view, "ui:textview", name.c_str(), false, nullptr, &early)), "");
        ASSERT_EQ(takeMessage(main->updateArea()), "");
        // Guards the number behind "T20.0000": 40 pixels at scale 2 are 20 design units. If the
        // line height changes, this fails before the border does.
        ASSERT_NEAR(view->wrapper()->paragraph(1).y, 40.0, 1e-9);
        // Asking to rename paragraph 1 creates the box as the child "temp-editbox" with its
        // arguments already set.
        ASSERT_EQ(takeMessage(view->canRename(1, false)), "");
        ASSERT_EQ(takeMessage(main->updateArea()), "");
        CObject* box = view->findChild(CString("temp-editbox"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(utf8(view->editBoxName()), "ui.main." + name + ".temp-editbox");
        EXPECT_EQ(box->getAttrInt("paragraph-index"), 1);
        EXPECT_EQ(box->getAttrInt("max-paragraph-length"), 12);
        // Relative to the view's own z-index, so the box lies above the view wherever the view is
        // stacked.
        EXPECT_EQ(box->getAttrInt("z-index"), view->zIndex() + 10000);
        for (const auto& [attribute, value] : c.expected) {
            SCOPED_TRACE(attribute);
            EXPECT_EQ(utf8(box->getAttrString(attribute)), value);
        }
    }
}

TEST_F(TextView, DrawingGoldenWithHoverAndSelection)
{
    // As the selection golden, with the third paragraph hovered (green band, grey text);
    // a hovered paragraph that is also selected shows only the selection band.
    makeRoot(1.0, "60", "45");
    valueList("items", {"One", "Two", "Three"});
    CTextView* view = textView("t", {{"text-source", "ui.items"}, {"is-paragraph-selectable", "true"},
                                      {"is-paragraph-hoverable", "true"}, {"selected-paragraph", "1"},
                                      {"paragraph-select-color", "sel"}, {"paragraph-hover-color", "hover"},
                                      {"paragraph-select-text-color", "seltext"}, {"text-color", "text"}},
                               "45");
    ASSERT_NE(view, nullptr);
    CViewColorTable* table = view->colorTable();
    table->resolveColors();
    ASSERT_GE(table->slotColors.count(), 4);
    CColor select;
    CColor hover;
    CColor selectText;
    CColor text;
    setRamp(select, 40, 60, 200);
    setRamp(hover, 40, 160, 60);
    setRamp(selectText, 255, 255, 255);
    setRamp(text, 150, 150, 150);
    table->slotColors[CTextView::kSlotHover] = &hover;
    table->slotColors[CTextView::kSlotSelect] = &select;
    table->slotColors[CTextView::kSlotSelectText] = &selectText;
    table->slotColors[CTextView::kSlotText] = &text;

    // One event map serves both moves; the second only replaces y. With lines of 13 pixels, y = 30
    // falls into paragraph 2 (26 to 39) and y = 18 into paragraph 1 (13 to 26).
    CVariantMap at;
    at.get("x")->value.setDouble(10.0);
    at.get("y")->value.setDouble(30.0);
    ASSERT_EQ(takeMessage(view->runEvent(CString("mouse-move"), at)), "");
    ASSERT_EQ(view->wrapper()->hoverParagraph(), 2);
    CTestJob job(0, 0, 60, 45);
    ASSERT_TRUE(paintView(view, job));
    EXPECT_TRUE(matchesGolden(kFolders, "textview_hover", job.shownInWindow()));

    at.get("y")->value.setDouble(18.0);
    ASSERT_EQ(takeMessage(view->runEvent(CString("mouse-move"), at)), "");
    ASSERT_EQ(view->wrapper()->hoverParagraph(), 1);
    CTestJob same(0, 0, 60, 45);
    ASSERT_TRUE(paintView(view, same));
    // The same golden as in the selection test, so the view size, items and the select and text
    // colours here must stay equal to those there; writing the golden anew affects both tests.
    EXPECT_TRUE(matchesGolden(kFolders, "textview_selected", same.shownInWindow()))
        << "hovering the selected paragraph looks like no hover";
}
