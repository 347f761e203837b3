// CTextView's interaction through a headless window: clicks place the caret, drags
// select, keys reach the wrapper through the window renderer's key translation, the
// clipboard is the platform's, Return and Escape end the editing, a click reports its
// result, a delayed edit and a double click open the rename edit box, Tab walks a tab
// group.
//
// Geometry: the font "ui.font" advances 7 pixels per character and stacks paragraphs 13
// pixels apart (ascent 10 x 0.9998 + descent 3, raised to 13); text views are left and
// top aligned at the top of the 300 x 200 main window, so view pixels are window pixels.
// Character k of a line spans x 7k to 7k + 7; a click at x places the caret in front of
// the first character whose middle lies right of x.

#include "../Window/InputTestSupport.h"
#include "TextTestSupport.h"

#include "Core/CSystem.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/KeyCodes.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Parameters/UIParamClassTable.h"
#include "UI/Resources/CGraphicsStaticInit.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextClassTable.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// The events a test listens to on its text views; "popup-result" and "can-rename" are
// run on the recorder itself (as a redirect target or a can-rename target).
constexpr const char* kRecordedEvents[] = {
    "selected-paragraph-changed", "paragraph-dbl-clicked", "paragraph-text-changed", "editbox-text-changed",
    "editbox-hidden", "editbox-shown", "text-changed", "title-changed", "popup-result", "can-rename",
};

// Handlers here are static and receive no event name, so the class registers a separate instance
// of one template for each entry of kRecordedEvents. Events arrive either through listenTo or by
// being run directly on the recorder.
class CTextEventRecorder : public CObject
{
public:
    // Static, because the handlers do not use their object. The log therefore outlives a test and
    // its window, and the fixture clears it before and after each test.
    static std::vector<CViewEvent>& log()
    {
        static std::vector<CViewEvent> events;
        return events;
    }
    // Each event of the view is forwarded under its own name, so it reaches the handler that
    // registerAll set for that name.
    void listenTo(const CString& view)
    {
        for (const char* event : kRecordedEvents)
            listenObject(view, CString(event), CString(event));
    }
    static CObject* create() { return new CTextEventRecorder(); }
    static void registerClass(CClassInfo* info)
    {
        CObject::registerClass(info);
        registerAll(info, std::make_index_sequence<std::size(kRecordedEvents)>());
    }

private:
    // The index picks the name to log, as the arguments do not carry it. Returning null reports no
    // error to whoever ran the event.
    template <size_t I>
    static CErrorList* record(CObject*, CVariantMap& arguments)
    {
        log().push_back({kRecordedEvents[I], arguments});
        return nullptr;
    }
    // Expands to one setEventHandlerWithArgs call per name, so a name added to kRecordedEvents is
    // handled and listened to without further changes.
    template <size_t... I>
    static void registerAll(CClassInfo* info, std::index_sequence<I...>)
    {
        (info->setEventHandlerWithArgs(kRecordedEvents[I], &record<I>), ...);
    }
};

class TextInput : public InputWindowTest
{
protected:
    // The class tables are registered before the base fixture is set up, and the font file is
    // written before openText loads it. The clipboard is emptied because it belongs to the
    // platform and would carry text over from an earlier test.
    void SetUp() override
    {
        registerClassTableOnce(CGraphicsStaticInit::classTable());
        registerClassTableOnce(uiParamClassTable());
        registerClassTableOnce(textClassTable());
        static const CClassTableEntry table[] = {
            {"test:text-recorder", CTextEventRecorder::create, CTextEventRecorder::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        InputWindowTest::SetUp();
        CTextEventRecorder::log().clear();
        saveSolidFont(folder.file("t.fnt"), 7.0, false);
        CSystem::setClipboardText(CString());
    }
    void TearDown() override
    {
        CTextEventRecorder::log().clear();
        InputWindowTest::TearDown();
    }

    // Opens the main window with the views given as markup (text views get the font and
    // the alignment from here), a font and a recorder listening to "ui.main.t"; extra is
    // more markup under "ui" before the window (value lists, templates).
    void openText(const std::string& views, const std::string& extra = "")
    {
        // The font and the extra objects are loaded before the window, whose views refer to them
        // by path, such as "ui.font" or "ui.items".
        ASSERT_EQ(load("<font name=\"font\"><test:plain name=\"regular\" is-font-style=\"true\" file=\"" +
                       folder.file("t.fnt") + "\"/></font>" + extra),
                  "");
        std::string markup = views;
        // The trailing space keeps "<ui:textview-p>" items from matching. Only the window's markup
        // is searched, so text views inside templates given as extra must name their font and
        // focus attributes themselves.
        const std::string tag = "<ui:textview ";
        // Each search starts one character after the last match. The inserted attributes do not
        // contain the tag, so the loop moves on to the next view and ends.
        for (size_t at = markup.find(tag); at != std::string::npos; at = markup.find(tag, at + 1))
            markup.insert(at + tag.size(), "font-name=\"ui.font\" text-alignment=\"left\" text-alignment-v=\"top\" "
                                           "is-focusable=\"true\" ");
        ASSERT_EQ(open(kInputRoot, markup, "<ui:update-timer name=\"cursor-timer\"/>", "test:input-view"), "");
        ASSERT_NE(renderer, nullptr);
        shared = renderer->sharedData();
        ASSERT_EQ(takeMessage(renderer->setAttrChecked(CString("x"), 0.0, true)), "");
        ASSERT_EQ(takeMessage(renderer->setAttrChecked(CString("y"), 25.0, true)), "");
        // Read after x and y are set, so it holds the final position.
        origin = renderer->getActualPos();
        // "focus-lost" acts only after the grace deadline (0 unless a view sets one).
        shared->frameTime = 1.0;
        CObject* made = nullptr;
        ASSERT_EQ(takeMessage(ui->createChild(made, "test:text-recorder", "recorder", false)), "");
        recorder = static_cast<CTextEventRecorder*>(made);
        recorder->listenTo(CString("ui.main.t"));
        // Drops what opening the window has raised; a test starts with an empty record.
        CTextEventRecorder::log().clear();
    }
    // Looks the view up at each call, so it stays correct after the window was opened again. Gives
    // null when the path leads to no text view, and wrapper() relies on it not being null.
    CTextView* text(const char* path = "ui.main.t") { return dynamic_cast<CTextView*>(ui->findObject(CString(path))); }
    CTextWrapper* wrapper() { return text()->wrapper(); }

    // Sends the key to the window renderer, not to the view, so the focus and the key translation
    // are part of what is tested. The result is the error text, empty on success.
    std::string key(int32_t code, bool ctrl = false, bool shift = false)
    {
        CVariantMap arguments;
        arguments.get("keycode")->value.setInt(code);
        arguments.get("is-ctrl")->value.setInt(ctrl ? 1 : 0);
        arguments.get("is-shift")->value.setInt(shift ? 1 : 0);
        return takeMessage(renderer->runEvent(CString("key-press"), arguments));
    }
    // One key press per byte, so this suits plain ASCII text only.
    void type(const std::string& characters)
    {
        for (char c : characters)
            EXPECT_EQ(key(c), "");
    }
    // A move with the left button held.
    std::string drag(double x, double y)
    {
        CVariantMap arguments = mouseAt(x, y);
        with(arguments, "is-button-l", 1);
        return takeMessage(renderer->runEvent(CString("mouse-move"), arguments));
    }
    // The pointer comes to the point (the hover follows), then presses and releases.
    std::string click(double x, double y, bool doubleClick = false)
    {
        // The texts of the three steps are joined, so an empty result means that none of them
        // failed.
        std::string error = move(x, y) + button(x, y, 76, true, nullptr, {{"is-double-click", doubleClick ? 1 : 0}});
        return error + release(x, y);
    }
    // The recorded event names since the last call.
    std::vector<std::string> takeRecorded()
    {
        // Empties the log as it reads it: two calls in a row give the events once and then
        // nothing. A test that needs an event's arguments must call lastRecorded first.
        std::vector<std::string> out;
        for (const CViewEvent& e : CTextEventRecorder::log())
            out.push_back(e.what);
        CTextEventRecorder::log().clear();
        return out;
    }
    // Searches from the end, so the latest event of that name wins. The pointer leads into the log
    // and must not be used after the log is cleared or grows.
    CViewEvent* lastRecorded(const std::string& what)
    {
        std::vector<CViewEvent>& log = CTextEventRecorder::log();
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->what == what)
                return &*it;
        return nullptr;
    }
    // Empty when no view has the key focus, which the tests compare against "".
    std::string focusName() { return utf8(shared->keyFocusView()); }

    CTempFolder folder;
    // Set anew by each openText; the object is a child of the "ui" tree, so the fixture does not
    // delete it.
    CTextEventRecorder* recorder = nullptr;
};

// An image-set file holding one solid image of width x height as the named range.
void saveOneImageSet(const std::string& path, const char* range, int32_t width, int32_t height)
{
    CImageSet set;
    // One byte per pixel, all at full value, so the image is solid over its whole size.
    const std::vector<uint8_t> pixels(size_t(width * height), 255);
    auto* layer = new CImageLayer();
    layer->setup(0, width, height, 0, 0, 0, 0, 0, 1, -1, pixels.data(), 8, 1.0, 0.0);
    CImage* image = new CImage();
    image->addLayer(layer);
    set.setImage(0, image);
    set.findRangeEntry(range) = {0, 0};
    EXPECT_EQ(takeMessage(set.save(CString(path.c_str()))), "");
}

// "hello" ends at x 35, so a click at x 200 lies right of the text and puts the caret at 5.
constexpr const char* kField = "<ui:textview name=\"t\" placement=\"top\" width=\"100%\" height=\"60\" title=\"hello\"/>";

} // namespace

TEST_F(TextInput, ClickPlacesTheCaretAndADragSelects)
{
    openText(kField);
    // x 15 lies left of the middle of the first "l" (14 to 21): the caret goes in front
    // of it.
    ASSERT_EQ(press(15.0, 5.0), "");
    EXPECT_EQ(focusName(), "ui.main.t") << "a left press gives the key focus";
    EXPECT_TRUE(text()->isFocused());
    // "e" spans 7 to 14 and has its middle at 10.5, left of 15; the first "l" has its middle at
    // 17.5, so the caret index is 2.
    EXPECT_EQ(wrapper()->caret().index, 2u);
    ASSERT_EQ(drag(33.0, 5.0), "");
    ASSERT_EQ(release(33.0, 5.0), "");
    EXPECT_EQ(wrapper()->selectionAnchor().index, 2u);
    // "o" spans 28 to 35 with its middle at 31.5. The drag to 33 has passed it, so the selection
    // ends after it, at 5.
    EXPECT_EQ(wrapper()->selectionEnd().index, 5u);
    EXPECT_FALSE(wrapper()->isSelectionEmpty());

    // A move without the button, or after the release, drags nothing.
    ASSERT_EQ(press(8.0, 5.0), "");
    ASSERT_EQ(release(8.0, 5.0), "");
    ASSERT_EQ(move(30.0, 5.0), "");
    EXPECT_TRUE(wrapper()->isSelectionEmpty());
    // x 8 lies between the middles of "h" (3.5) and "e" (10.5), so the press puts the caret at 1,
    // and the later move leaves it there.
    EXPECT_EQ(wrapper()->caret().index, 1u);
}

TEST_F(TextInput, KeysEditThroughTheWindow)
{
    // Each case starts from "hello" with the caret at the end (a click right of the text).
    struct Case
    {
        const char* name;
        std::vector<std::pair<int32_t, int>> keys; // code, modifiers (1 ctrl, 2 shift)
        std::vector<std::string> paragraphs;
        uint32_t caret;
    };
    const int32_t left = int32_t(keycode::kLeft);
    const int32_t backspace = int32_t(keycode::kBackspace);
    // Two steps left with shift select "lo", and "p" replaces it: "help" with the caret at 4. For
    // Enter the caret goes back to 3, which splits "hel" from "lo"; the expected caret 0 is
    // counted within the new paragraph. Ctrl+Enter leaves the caret at 4, where the left key had
    // put it.
    const Case cases[] = {
        {"typing appends", {{'!', 0}}, {"hello!"}, 6},
        {"shift+left twice selects two, a character replaces them", {{left, 2}, {left, 2}, {'p', 0}}, {"help"}, 4},
        {"backspace deletes before the caret", {{backspace, 0}, {backspace, 0}}, {"hel"}, 3},
        {"ctrl+backspace deletes the word", {{backspace, 1}}, {""}, 0},
        {"home then delete", {{int32_t(keycode::kHome), 0}, {int32_t(keycode::kDelete), 0}}, {"ello"}, 0},
        {"enter splits the paragraph", {{left, 0}, {left, 0}, {int32_t(keycode::kEnter), 0}}, {"hel", "lo"}, 0},
        {"ctrl+enter never reaches the view", {{left, 0}, {int32_t(keycode::kEnter), 1}}, {"hello"}, 4},
        {"ctrl+a then a character replaces all", {{'a', 1}, {'x', 0}}, {"x"}, 1},
        {"an unmapped ctrl key does nothing", {{'q', 1}}, {"hello"}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window per case, as the previous case has changed the text, the caret and the
        // undo history.
        rebuild();
        openText(kField);
        ASSERT_EQ(click(200.0, 5.0), "");
        ASSERT_EQ(wrapper()->caret().index, 5u);
        // The two low bits are separate flags, so a case could hold both ctrl and shift as 3.
        for (const auto& [code, modifiers] : c.keys)
            ASSERT_EQ(key(code, (modifiers & 1) != 0, (modifiers & 2) != 0), "");
        EXPECT_EQ(displayTexts(*wrapper()), c.paragraphs);
        EXPECT_EQ(wrapper()->caret().index, c.caret);
    }
}

TEST_F(TextInput, UndoAndRedoThroughCommandKeys)
{
    openText(kField);
    ASSERT_EQ(click(200.0, 5.0), "");
    type(" a b");
    EXPECT_EQ(displayTexts(*wrapper()), (std::vector<std::string>{"hello a b"}));
    struct Step
    {
        const char* name;
        int32_t code;
        bool shift;
        const char* expected;
    };
    // Snapshots are taken at each space: before " a" and before " b".
    const Step steps[] = {
        {"ctrl+z: back to before the last space", 'z', false, "hello a"},
        {"ctrl+z again", 'z', false, "hello"},
        {"ctrl+z with nothing left", 'z', false, "hello"},
        {"ctrl+y", 'y', false, "hello a"},
        {"ctrl+shift+z redoes too", 'z', true, "hello a b"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(key(s.code, true, s.shift), "");
        EXPECT_EQ(displayTexts(*wrapper()), (std::vector<std::string>{s.expected}));
    }
}

TEST_F(TextInput, CopyAndPasteGoThroughThePlatformClipboard)
{
    openText(kField);
    ASSERT_EQ(press(15.0, 5.0), "");
    ASSERT_EQ(drag(33.0, 5.0), "");
    ASSERT_EQ(release(33.0, 5.0), "");
    ASSERT_EQ(key('c', true), "");
    // The same drag as in the selection test: from index 2 to 5 of "hello".
    EXPECT_EQ(utf8(CSystem::getClipboardText()), "llo") << "ctrl+c copies the selection";
    // End moves the caret behind the text and gives up the selection; otherwise the paste would
    // replace "llo" instead of appending it.
    ASSERT_EQ(key(int32_t(keycode::kEnd), false), "");
    ASSERT_EQ(key('v', true), "");
    EXPECT_EQ(displayTexts(*wrapper()), (std::vector<std::string>{"hellollo"}));
    ASSERT_EQ(key('a', true), "");
    ASSERT_EQ(key('x', true), "");
    EXPECT_EQ(utf8(CSystem::getClipboardText()), "hellollo") << "ctrl+x cuts everything selected";
    // Cutting everything leaves one empty paragraph, not an empty list.
    EXPECT_EQ(displayTexts(*wrapper()), (std::vector<std::string>{""}));

    // The view's own "copy" and "paste" take the whole text, selection or not.
    rebuild();
    openText(kField);
    ASSERT_EQ(takeMessage(text()->runEvent(CString("copy"))), "");
    EXPECT_EQ(utf8(CSystem::getClipboardText()), "hello");
    // The line break with a carriage return separates paragraphs, "[BR]" stays a break inside one,
    // and the two empty lines at the end add no paragraphs. So two paragraphs are expected, the
    // second with two lines.
    CSystem::setClipboardText(CString("one\r\ntwo[BR]three\n\n"));
    ASSERT_EQ(takeMessage(text()->runEvent(CString("paste"))), "");
    EXPECT_EQ(displayTexts(*wrapper()), (std::vector<std::string>{"one", "two\nthree"}));
    // A single event for the whole paste, and none from the "copy" before it.
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"text-changed"}));
    EXPECT_FALSE(wrapper()->isCaretVisible()) << "paste leaves no caret behind";
}

TEST_F(TextInput, ReturnAndEscapeEndTheEditing)
{
    struct Case
    {
        const char* name;
        const char* attributes;
        int32_t key;
        std::vector<std::string> paragraphs; // after the key and the blur
        bool focused;
        int cancelled; // "is-cancelled" of the reported result, -1 for none
    };
    // Escape is reported as a result too, with "is-cancelled" 1 and the old title. The second case
    // keeps the focus, so it must report nothing.
    const Case cases[] = {
        {"return with is-accept-enter leaves without a new line", "is-accept-enter=\"true\"",
         int32_t(keycode::kEnter), {"hello!"}, false, 0},
        {"return without it splits the paragraph", "", int32_t(keycode::kEnter), {"hello!", ""}, true, -1},
        {"escape restores the title at focus", "", int32_t(keycode::kEscape), {"hello"}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        // The index 3 has no meaning for this field; it is there to be found again in the reported
        // result.
        openText(std::string("<ui:textview name=\"t\" placement=\"top\" width=\"100%\" height=\"60\" "
                             "title=\"hello\" paragraph-index=\"3\" ") +
                 c.attributes + "/>");
        ASSERT_EQ(click(200.0, 5.0), "");
        // Makes the text differ from the title, so that keeping it and restoring it can be told
        // apart.
        type("!");
        // Drops the events of the click and the typing, leaving those that the ending key causes.
        takeRecorded();
        ASSERT_EQ(key(c.key), "");
        EXPECT_EQ(displayTexts(*wrapper()), c.paragraphs);
        EXPECT_EQ(text()->isFocused(), c.focused);
        CViewEvent* result = lastRecorded("editbox-text-changed");
        if (c.cancelled < 0) {
            EXPECT_EQ(result, nullptr);
            continue;
        }
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->arguments.getInt("is-cancelled"), c.cancelled);
        EXPECT_EQ(result->arguments.getInt("paragraph-index"), 3);
        // The text sent with the result matches what the view shows afterwards: "hello!" when
        // accepted, "hello" when cancelled.
        EXPECT_EQ(utf8(result->arguments.getString("text")), c.paragraphs[0]);
        EXPECT_FALSE(wrapper()->isCaretVisible());
    }
}

TEST_F(TextInput, TheCaretBlinksOnTheCursorTimerWhileFocused)
{
    openText(kField);
    // The test runs the timer's "tick" itself, so the blinking is checked without waiting for real
    // time.
    CObject* timer = ui->findObject(CString("ui.main.window-renderer.cursor-timer"));
    ASSERT_NE(timer, nullptr);
    ASSERT_EQ(click(10.0, 5.0), "");
    ASSERT_TRUE(wrapper()->isCaretVisible());
    // The click has just placed the caret. This tick leaves it on, so that it does not vanish
    // right after a change; the next ones switch it off and on again.
    ASSERT_EQ(takeMessage(timer->runEventBridged(CString("tick"), false)), "");
    EXPECT_TRUE(wrapper()->isCaretVisible()) << "the first tick after a change keeps the caret";
    ASSERT_EQ(takeMessage(timer->runEventBridged(CString("tick"), false)), "");
    EXPECT_FALSE(wrapper()->isCaretVisible());
    ASSERT_EQ(takeMessage(timer->runEventBridged(CString("tick"), false)), "");
    EXPECT_TRUE(wrapper()->isCaretVisible());

    // After the blur the timer no longer reaches the view.
    ASSERT_EQ(takeMessage(renderer->runEvent(CString("focus-lost"))), "");
    ASSERT_FALSE(text()->isFocused());
    ASSERT_EQ(takeMessage(timer->runEventBridged(CString("tick"), false)), "");
    // The caret was on before the blur, so this shows both that the blur hid it and that the tick
    // did not bring it back.
    EXPECT_FALSE(wrapper()->isCaretVisible());
}

// ---- lists: release, double click, results ----------------------------------------------------

namespace {

// Three rows of 13 pixels: Alpha from 0 to 13, Beta from 13 to 26, Gamma from 26 to 39. The tests
// choose their rows by y, such as 18 for Beta and 30 for Gamma.
const std::string kItems = "<ui:value-list-manual name=\"items\"><ui:textview-p>Alpha</ui:textview-p>"
                           "<ui:textview-p>Beta</ui:textview-p><ui:textview-p>Gamma</ui:textview-p>"
                           "</ui:value-list-manual>";

// A read-only list 60 pixels high, so the space from 39 down holds no row. The attributes of a
// test are added at the end of the tag.
std::string listView(const std::string& attributes)
{
    return "<ui:textview name=\"t\" placement=\"top\" width=\"100%\" height=\"60\" text-source=\"ui.items\" "
           "is-read-only=\"true\" is-paragraph-selectable=\"true\" is-paragraph-hoverable=\"true\" " +
           attributes + "/>";
}

} // namespace

TEST_F(TextInput, AReleaseOverEmptySpaceDoesNothing)
{
    openText(listView("selected-paragraph=\"1\" result-target=\"ui.recorder\" result-target-index-attr=\"index\""),
             kItems);
    ASSERT_EQ(wrapper()->paragraphCount(), 3);
    ASSERT_EQ(click(20.0, 50.0), "") << "below the third paragraph (26 to 39)";
    EXPECT_EQ(wrapper()->selectedParagraph(), 1);
    EXPECT_TRUE(takeRecorded().empty());
    // -7 is the value returned for a missing attribute, so it proves that nothing was written; 0
    // or -1 could be taken for a real index.
    EXPECT_EQ(recorder->getAttrInt("index", -7), -7);

    ASSERT_EQ(click(20.0, 30.0), "");
    EXPECT_EQ(wrapper()->selectedParagraph(), 2);
    // A new selection also raises "editbox-hidden", even though no edit box was open.
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"selected-paragraph-changed", "editbox-hidden"}));
    EXPECT_EQ(recorder->getAttrInt("index", -7), 2);
}

TEST_F(TextInput, AClickReportsItsResult)
{
    struct Case
    {
        const char* name;
        const char* attributes;
        double y;
        std::vector<std::string> events;
        int32_t index; // the result target's "index", -7 when untouched
    };
    const char* target = "result-target=\"ui.recorder\" result-target-index-attr=\"index\" ";
    // Beta is selected from the start. y 30 picks Gamma, index 2, and y 18 picks Beta again, index
    // 1, which gives no result unless "do-send-same-result" is set.
    const Case cases[] = {
        {"a new paragraph: the event, the index, the popup result", "result-target-redirect-attr=\"redirect\"", 30.0,
         {"selected-paragraph-changed", "editbox-hidden", "popup-result"}, 2},
        {"the selected paragraph again: nothing", "result-target-redirect-attr=\"redirect\"", 18.0, {}, -7},
        {"with do-send-same-result: everything again", "do-send-same-result=\"true\"", 18.0,
         {"selected-paragraph-changed", "editbox-hidden"}, 1},
        {"the redirect attribute missing on the target: no popup result", "result-target-redirect-attr=\"nowhere\"",
         30.0, {"selected-paragraph-changed", "editbox-hidden"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        openText(listView(std::string("selected-paragraph=\"1\" ") + target + c.attributes), kItems);
        // The view reads the path of the popup result's receiver from this attribute of its result
        // target. Here the recorder names itself, so "popup-result" comes back to the same log.
        // The "nowhere" case asks for an attribute that is not set, and the index is still
        // written.
        ASSERT_EQ(takeMessage(recorder->setAttribute(CString("redirect"), CString("ui.recorder"), true)), "");
        ASSERT_EQ(click(20.0, c.y), "");
        EXPECT_EQ(takeRecorded(), c.events);
        EXPECT_EQ(recorder->getAttrInt("index", -7), c.index);
    }
    // The popup result's map.
    rebuild();
    openText(listView(std::string("selected-paragraph=\"1\" ") + target + "result-target-redirect-attr=\"redirect\""),
             kItems);
    ASSERT_EQ(takeMessage(recorder->setAttribute(CString("redirect"), CString("ui.recorder"), true)), "");
    ASSERT_EQ(click(20.0, 30.0), "");
    CViewEvent* result = lastRecorded("popup-result");
    ASSERT_NE(result, nullptr);
    // -1 because the rows come from a plain value list; a dynamic list reports the id of its list
    // here.
    EXPECT_EQ(result->arguments.getInt("list-id"), -1);
    EXPECT_EQ(result->arguments.getInt("index"), 2);
    EXPECT_EQ(utf8(result->arguments.getString("text")), "Gamma");
    EXPECT_EQ(utf8(result->arguments.getString("source-popup")), "ui.main");
}

TEST_F(TextInput, AReadOnlyDoubleClickRaisesDblClickedAndStartsNoDelayedEdit)
{
    // The view is fully set up for the delayed edit and Beta is already selected, so the missing
    // timer below is due to the double click alone.
    openText(listView("selected-paragraph=\"1\" is-editbox-on-click=\"true\" paragraph-click-edit-delay=\"0.5\" "
                      "interval-timer-tag=\"ui:interval-timer\""),
             kItems);
    ASSERT_EQ(click(20.0, 18.0, true), "");
    // Beta was selected before, so no change of the selection is reported along with it.
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"paragraph-dbl-clicked"}));
    EXPECT_EQ(text()->editDelayTimer(), nullptr) << "the double click handled the release";

    // A double click below the paragraphs is a single click: no event.
    ASSERT_EQ(click(20.0, 50.0, true), "");
    // With no row under the pointer there is nothing to name in the event, and the selection stays
    // as it was.
    EXPECT_TRUE(takeRecorded().empty());
}

TEST_F(TextInput, AClickOnTheSelectedParagraphOpensTheEditBoxAfterTheDelay)
{
    // The template's readout sets its own font and focus attributes, because openText adds them to
    // the window's markup only.
    const std::string editBox = "<template name=\"test:editbox\" class=\"ui:view\">"
                                "<ui:textview name=\"readout\" font-name=\"ui.font\" is-focusable=\"true\" "
                                "is-accept-enter=\"true\" width=\"100\" height=\"13\"/></template>";
    openText(listView("selected-paragraph=\"1\" is-editbox-on-click=\"true\" paragraph-click-edit-delay=\"0.5\" "
                      "interval-timer-tag=\"ui:interval-timer\" editbox-popup-tag=\"test:editbox\" "
                      "editbox-placement=\"top\""),
             kItems + editBox);
    // This click changes the selection from Beta to Gamma. Only a click on a row that is already
    // selected starts the wait, so it takes a second one.
    ASSERT_EQ(click(20.0, 30.0), "") << "selects Gamma: no delayed edit";
    EXPECT_EQ(text()->editDelayTimer(), nullptr);
    ASSERT_EQ(click(20.0, 30.0), "");
    CObject* timer = text()->editDelayTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(utf8(timer->getName()), "editbox-timer");
    // The interval comes from "paragraph-click-edit-delay"; the timer object is made when the wait
    // starts and is gone once it has ticked.
    EXPECT_DOUBLE_EQ(timer->getAttrDouble("interval"), 0.5);
    ASSERT_EQ(click(20.0, 30.0), "");
    EXPECT_NE(text()->editDelayTimer(), nullptr) << "a second click restarts the wait";
    EXPECT_EQ(text()->editDelayTimer()->getAttrDouble("interval"), 0.5);
    takeRecorded();

    // The tick stands for the end of the half second. The box must be open when this returns, with
    // no area update in between, or keys typed next would go to the list.
    ASSERT_EQ(takeMessage(text()->editDelayTimer()->runEventBridged(CString("tick"), false)), "");
    EXPECT_EQ(text()->editDelayTimer(), nullptr);
    EXPECT_FALSE(text()->isEditBoxPending()) << "open at once, before the keys that come next";
    ASSERT_EQ(utf8(text()->editBoxName()), "ui.main.t.temp-editbox");
    EXPECT_EQ(text()->editedParagraph(), 2);
    EXPECT_EQ(focusName(), "ui.main.t.temp-editbox.readout");
    // The text of the edited row is handed to the box as its title.
    EXPECT_EQ(utf8(ui->findObject(CString("ui.main.t.temp-editbox"))->getAttrString("title")), "Gamma");
    std::vector<std::string> events = takeRecorded();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "editbox-hidden") << "a box left open is closed first";
    EXPECT_EQ(events.back(), "editbox-shown");

    // The box's readout reports its text on leaving; the owner closes the box and takes
    // the text. This readout sends no "paragraph-index": paragraph 0 is renamed.
    type("New");
    ASSERT_EQ(key(int32_t(keycode::kEnter)), "");
    EXPECT_EQ(focusName(), "ui.main.t") << "the keys go back to the list";
    // The edited row was 2, but the new name lands in row 0, because the row is taken from the
    // readout's message and not from editedParagraph.
    EXPECT_EQ(displayTexts(*wrapper()), (std::vector<std::string>{"New", "Beta", "Gamma"}));
    EXPECT_EQ(utf8(text()->editBoxName()), "");
    EXPECT_EQ(text()->editedParagraph(), -1);
    CViewEvent* renamed = lastRecorded("paragraph-text-changed");
    ASSERT_NE(renamed, nullptr);
    // The default -1 keeps a missing argument from passing as paragraph 0.
    EXPECT_EQ(renamed->arguments.getInt("paragraph-index", -1), 0);
    events = takeRecorded();
    EXPECT_EQ(events.back(), "paragraph-text-changed");
}

// A press on another view during a click-and-wait rename's wait gives that view the keys
// and ends the rename: no box opens. Once the box is open, the press ends the edit just
// the same, and the view pressed takes the keys.
TEST_F(TextInput, APressElsewhereEndsARenameNotOpenYet)
{
    // The box is never seen in the first case, yet the template is needed there too: without it a
    // rename could not open, and the test would pass for the wrong reason.
    const std::string editBox = "<template name=\"test:editbox\" class=\"ui:view\">"
                                "<ui:textview name=\"readout\" font-name=\"ui.font\" is-focusable=\"true\" "
                                "is-accept-enter=\"true\" width=\"100\" height=\"13\"/></template>";
    // Gamma is selected by the markup, so a single click on it starts the wait. The second view
    // lies below the list, from y 60 to 75, and is hit at y 66.
    openText(listView("selected-paragraph=\"2\" is-editbox-on-click=\"true\" paragraph-click-edit-delay=\"0.5\" "
                      "interval-timer-tag=\"ui:interval-timer\" editbox-popup-tag=\"test:editbox\" "
                      "editbox-placement=\"top\"") +
                 "<ui:textview name=\"other\" placement=\"top\" width=\"100%\" height=\"15\" title=\"Other\"/>",
             kItems + editBox);
    struct Case
    {
        const char* name;
        bool waitOver; // the wait's tick came before the press
    };
    // Both cases run in the same window without a rebuild: the first leaves Gamma selected and the
    // focus on the other view, and the second starts by clicking Gamma again.
    const Case cases[] = {{"during the wait", false}, {"once the box opened", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(click(20.0, 30.0), "") << "Gamma, the selected row";
        ASSERT_EQ(focusName(), "ui.main.t");
        ASSERT_NE(text()->editDelayTimer(), nullptr);
        // Running the tick here takes the case past the wait, with the box open at the moment of
        // the press.
        if (c.waitOver) {
            ASSERT_EQ(takeMessage(text()->editDelayTimer()->runEventBridged(CString("tick"), false)), "");
            ASSERT_NE(utf8(text()->editBoxName()), "") << "the box opened";
        }
        ASSERT_EQ(click(20.0, 66.0), "") << "the other view";
        EXPECT_EQ(text()->editDelayTimer(), nullptr);
        // Gives an opening that was still pending its chance to happen; the box must be absent
        // after this, not merely not there yet.
        ASSERT_EQ(takeMessage(main->updateArea()), "");
        EXPECT_EQ(utf8(text()->editBoxName()), "") << "no box";
        EXPECT_EQ(focusName(), "ui.main.other");
    }
}

// Only the release of the press that ended an edit (a press on the edited row beside its
// box) opens no delayed edit: after an edit ended otherwise (Return), the first click on
// the selected row starts the wait.
TEST_F(TextInput, OnlyThePressThatEndedAnEditStartsNoDelayedEdit)
{
    // Here the readout is given the row through "{paragraph-index}", so accepting the edit renames
    // row 2 and leaves the other rows alone.
    const std::string editBox = "<template name=\"test:editbox\" class=\"ui:view\">"
                                "<ui:textview name=\"readout\" font-name=\"ui.font\" is-focusable=\"true\" "
                                "is-accept-enter=\"true\" paragraph-index=\"{paragraph-index}\" width=\"100\" "
                                "height=\"13\"/></template>";
    openText(listView("selected-paragraph=\"2\" is-editbox-on-click=\"true\" paragraph-click-edit-delay=\"0.5\" "
                      "interval-timer-tag=\"ui:interval-timer\" editbox-popup-tag=\"test:editbox\" "
                      "editbox-placement=\"top\""),
             kItems + editBox);
    // Each case supplies its own way to end the edit; the function returns the error text, empty
    // on success.
    struct Case
    {
        const char* name;
        std::function<std::string()> end;
    };
    const Case cases[] = {
        {"return", [&] { return key(int32_t(keycode::kEnter)); }},
        // Gamma's row, right of the 100 pixels of the box.
        {"a press on the row beside the box", [&] { return click(200.0, 30.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens the rename directly, with no click and no wait, so no earlier press can influence
        // what follows.
        ASSERT_EQ(takeMessage(text()->canRename(-1, false)), "");
        ASSERT_EQ(takeMessage(main->updateArea()), "");
        ASSERT_NE(utf8(text()->editBoxName()), "");
        ASSERT_EQ(focusName(), utf8(text()->editBoxName()) + ".readout") << "the box is open";
        ASSERT_EQ(c.end(), "");
        EXPECT_EQ(utf8(text()->editBoxName()), "") << "the edit ended";
        // For the press beside the box this is the essential check: the row pressed is the
        // selected one, and its release would normally start the wait.
        EXPECT_EQ(text()->editDelayTimer(), nullptr);
        ASSERT_EQ(click(20.0, 30.0), "");
        // The exception covers one release only. A flag left standing after the edit would swallow
        // this click.
        EXPECT_NE(text()->editDelayTimer(), nullptr) << "the next click on the selected row starts the wait";
        // These two clicks restore the starting state for the next case: Gamma selected, no timer
        // running.
        ASSERT_EQ(click(20.0, 5.0), "") << "Alpha selected: the wait ends";
        ASSERT_EQ(click(20.0, 30.0), "") << "Gamma again";
        ASSERT_EQ(text()->editDelayTimer(), nullptr);
    }
}

TEST_F(TextInput, CanRenameAsksTheCanRenameTargetFirst)
{
    const std::string editBox = "<template name=\"test:editbox\" class=\"ui:view\">"
                                "<ui:textview name=\"readout\" font-name=\"ui.font\" is-focusable=\"true\" "
                                "is-accept-enter=\"true\" width=\"100\" height=\"13\"/></template>";
    // Beta is the selected row and a double click should edit it, but a target for the question is
    // set, so the view sends "can-rename" there instead of opening the box.
    openText(listView("selected-paragraph=\"1\" is-editbox-on-dblclick=\"true\" "
                      "editbox-can-rename-event=\"can-rename\" editbox-can-rename-target=\"ui.recorder\" "
                      "editbox-popup-tag=\"test:editbox\" editbox-placement=\"top\""),
             kItems + editBox);
    ASSERT_EQ(click(20.0, 18.0, true), "");
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"can-rename"}));
    // The recorder only logs the event and never answers by calling back, so the box stays closed.
    EXPECT_EQ(utf8(text()->editBoxName()), "") << "the target decides";
    // The same call the target would use to approve: with false the view no longer asks and opens
    // the box.
    ASSERT_EQ(takeMessage(text()->canRename(-1, false)), "");
    EXPECT_EQ(utf8(text()->editBoxName()), "ui.main.t.temp-editbox") << "without asking, open at once";
    EXPECT_EQ(focusName(), "ui.main.t.temp-editbox.readout");
}

TEST_F(TextInput, TabWalksTheTabGroup)
{
    // a, b (hidden), c, d in one group; "solo" alone in another; "loner" and the read-only
    // "list" in none.
    const char* group = "tab-group=\"g\" value-list-manual-tag=\"ui:value-list-manual\" ";
    std::string views;
    // Four views that differ in name and title; "b" is hidden, so the walk goes a, c, d and back
    // to a.
    for (const char* name : {"a", "b", "c", "d"})
        views += std::string("<ui:textview name=\"") + name + "\" placement=\"top\" width=\"100%\" height=\"15\" " +
                 group + "title=\"" + name + "\"" + (std::string(name) == "b" ? " is-hidden=\"true\"" : "") + "/>";
    views += "<ui:textview name=\"solo\" placement=\"top\" width=\"100%\" height=\"15\" tab-group=\"s\" "
             "value-list-manual-tag=\"ui:value-list-manual\" title=\"s\"/>"
             "<ui:textview name=\"loner\" placement=\"top\" width=\"100%\" height=\"15\" title=\"l\"/>"
             "<ui:textview name=\"list\" placement=\"top\" width=\"100%\" height=\"15\" is-read-only=\"true\" "
             "title=\"r\"/>";
    openText(views);
    struct Case
    {
        const char* name;
        const char* from;
        bool shift;
        const char* to;
    };
    // The two views with nowhere to go lose the focus, which leaves the name empty. The read-only
    // list ignores Tab and keeps it.
    const Case cases[] = {
        {"tab skips the hidden view", "ui.main.a", false, "ui.main.c"},
        {"shift+tab goes back, wrapping", "ui.main.a", true, "ui.main.d"},
        {"tab wraps around", "ui.main.d", false, "ui.main.a"},
        {"shift+tab skips the hidden view", "ui.main.c", true, "ui.main.a"},
        {"alone in its group: tab ends the edit", "ui.main.solo", false, ""},
        {"in no group: tab ends the edit", "ui.main.loner", false, ""},
        {"a read-only view keeps the keys", "ui.main.list", false, "ui.main.list"},
    };
    // All cases share one window. Each sets its starting focus first, so their order does not
    // matter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVariantMap focus;
        // The focus is moved by the renderer's own event and not by a click, so the selection and
        // the caret play no part.
        focus.get("key-focus-view")->value.setFromCString(c.from);
        ASSERT_EQ(takeMessage(renderer->runEvent(CString("change-key-focus"), focus)), "");
        ASSERT_EQ(focusName(), c.from);
        ASSERT_EQ(key(int32_t(keycode::kTab), false, c.shift), "");
        EXPECT_EQ(focusName(), c.to);
    }
}

// ---- the on-screen keyboard ---------------------------------------------------------------------

TEST_F(TextInput, VirtualKeyboardKeysTypeLikeKeys)
{
    // The key field holds the label on the keyboard's button; what is typed depends on it and on
    // the state of the caps button.
    struct Case
    {
        const char* name;
        const char* key;
        bool capsActive;
        const char* expected;
        bool capsAfter;
    };
    const Case cases[] = {
        {"an upper-case key types lower case", "A", false, "helloa", false},
        {"with caps active it types upper case", "A", true, "helloA", true},
        {"a digit types itself", "5", false, "hello5", false},
        {"Bkspace deletes", "Bkspace", false, "hell", false},
        {"CAPS toggles the caps button and types nothing", "CAPS", false, "hello", true},
        {"CAPS again toggles it off", "CAPS", true, "hello", false},
        {"an empty key does nothing", "", false, "hello", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        openText(kField);
        ASSERT_EQ(click(200.0, 5.0), "");
        // The recorder stands in for the caps button: the view finds it by the path in
        // "caps-button" and reads and writes its "is-active".
        ASSERT_EQ(takeMessage(recorder->setAttrChecked(CString("is-active"), int32_t(c.capsActive ? 1 : 0), true)),
                  "");
        CVariantMap arguments;
        arguments.get("key")->value.setFromCString(c.key);
        arguments.get("caps-button")->value.setFromCString("ui.recorder");
        ASSERT_EQ(takeMessage(text()->runEvent(CString("virtual-keyboard-press"), arguments)), "");
        EXPECT_EQ(displayTexts(*wrapper()), (std::vector<std::string>{c.expected}));
        // Checked for the letters as well: typing one with caps active does not switch caps off.
        EXPECT_EQ(recorder->getAttrBool("is-active"), c.capsAfter);
    }
    // "OK" is Enter: with is-accept-enter it leaves the field.
    rebuild();
    openText("<ui:textview name=\"t\" placement=\"top\" width=\"100%\" height=\"60\" title=\"hello\" "
             "is-accept-enter=\"true\"/>");
    ASSERT_EQ(click(200.0, 5.0), "");
    CVariantMap ok;
    ok.get("key")->value.setFromCString("OK");
    ASSERT_EQ(takeMessage(text()->runEvent(CString("virtual-keyboard-press"), ok)), "");
    // The empty name shows that the field gave up the focus and no other view took it.
    EXPECT_EQ(focusName(), "");
}

TEST_F(TextInput, ASecondKeyboardRequestClosesTheKeyboard)
{
    struct Case
    {
        const char* name;
        const char* show; // the user setting
        bool requested;
    };
    const Case cases[] = {{"the user wants the keyboard", "true", true}, {"the user does not", "false", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        // "kb" plays the keyboard. It is an ordinary input view whose "close-window" event is
        // recorded, so no real keyboard has to open.
        openText("<ui:textview name=\"t\" placement=\"top\" width=\"100%\" height=\"60\" title=\"hello\" "
                 "is-virtual-keyboard-allowed=\"true\" virtual-keyboard-tag=\"test:keyboard\"/>"
                 "<test:input-view name=\"kb\" placement=\"bottom\" width=\"10\" height=\"10\"/>",
                 "<ui:global-settings name=\"global-settings\"/>");
        // (Markup drops "false" values: the setting is made here.)
        ASSERT_EQ(takeMessage(ui->findObject(CString("ui.global-settings"))
                                  ->setAttribute(CString("show-virtual-keyboard"), CString(c.show), true)),
                  "");
        ASSERT_EQ(click(10.0, 5.0), "");
        // The frame time was set to 1.0 by openText, so the deadline lies 0.2 after it. When no
        // keyboard is requested it stays 0.
        EXPECT_NEAR(renderer->focusGraceDeadline(), c.requested ? 1.2 : 0.0, 1e-12)
            << "opening the keyboard's popup must not take the focus away";
        // The request is carried out by the next area update (the window's own, here).
        ASSERT_EQ(takeMessage(main->updateArea()), "");
        EXPECT_FALSE(text()->isKeyboardPending());

        // The window remembers the keyboard it opened last: the next request closes it.
        ASSERT_EQ(takeMessage(renderer->setAttribute(CString("last-virtual-keyboard"), CString("ui.main.kb"), true)),
                  "");
        // Takes the focus away, so that the next click gives it to the field anew and makes a
        // second request.
        CVariantMap none;
        none.get("key-focus-view")->value.setFromCString("");
        ASSERT_EQ(takeMessage(renderer->runEvent(CString("change-key-focus"), none)), "");
        // Drops the events raised so far; the check below must see the closing that the second
        // click causes.
        takeEvents();
        ASSERT_EQ(click(10.0, 5.0), "");
        ASSERT_EQ(takeMessage(main->updateArea()), "");
        EXPECT_EQ(takeEvents({"close-window"}),
                  c.requested ? std::vector<std::string>{"kb:close-window"} : std::vector<std::string>{});
    }
}

// ---- removing a paragraph through its glyph ---------------------------------------------------
//
// The glyph "Remove" is 8 x 8: on a hovered paragraph at y it sits at x 300 - 8 - 4 = 288,
// y + round(2.5) = y + 3, and the pointer counts as over it 4 pixels around.

namespace {

// The list's height is a parameter because the tests need both a view shorter than its 65 pixels
// of rows and one with empty space below them.
std::string removableList(const std::string& attributes, const std::string& height)
{
    return "<ui:textview name=\"t\" placement=\"top\" width=\"100%\" height=\"" + height +
           "\" text-source=\"ui.items\" "
           "is-read-only=\"true\" is-paragraph-selectable=\"true\" is-paragraph-hoverable=\"true\" "
           "is-paragraph-removable=\"true\" remove-paragraph-image-set=\"ui.glyphs\" "
           "remove-paragraph-glyph=\"Remove\" " +
           attributes + "/>";
}

// Five rows of 13 pixels with one-letter names, so the order left after a removal can be read
// directly.
const std::string kFiveItems = "<ui:value-list-manual name=\"items\"><ui:textview-p>A</ui:textview-p>"
                               "<ui:textview-p>B</ui:textview-p><ui:textview-p>C</ui:textview-p>"
                               "<ui:textview-p>D</ui:textview-p><ui:textview-p>E</ui:textview-p>"
                               "</ui:value-list-manual>";

} // namespace

// Adds the glyph's image set and the five-item list to the fixture. The removal is checked twice
// in these tests: in the value list through items() and in the view through the displayed texts.
class TextRemove : public TextInput
{
protected:
    void SetUp() override
    {
        TextInput::SetUp();
        saveOneImageSet(folder.file("glyphs.is"), "Remove", 8, 8);
    }
    // The image set is loaded together with the items, before the window, so the view finds
    // "ui.glyphs" when it opens.
    void openList(const std::string& attributes, const std::string& height = "30")
    {
        openText(removableList(attributes, height),
                 kFiveItems + "<imageset name=\"glyphs\" file=\"" + folder.file("glyphs.is") + "\"/>");
    }
    // Reads the value list itself and not what the view shows. A list that is not found gives an
    // empty result, which matches no expectation in these tests.
    std::vector<std::string> items()
    {
        std::vector<std::string> out;
        auto* list = dynamic_cast<CValueList*>(ui->findObject(CString("ui.items")));
        for (int32_t i = 0; list && i < list->values().count(); ++i)
            out.push_back(utf8(list->values()[i]));
        return out;
    }
    // Window y of content y in the view: the content is drawn from the view's total
    // rectangle, which a scrolled view moves.
    double windowY(double contentY) { return text()->totalRect().y + contentY; }
};

TEST_F(TextRemove, TheGlyphFollowsTheHoveredParagraph)
{
    openList("");
    ASSERT_EQ(move(100.0, windowY(14.0)), "");
    ASSERT_EQ(wrapper()->hoverParagraph(), 1);
    // Row 1 starts at 13, and 13 + 3 = 16 is the glyph's top.
    EXPECT_EQ(text()->removeGlyphRect(), (CPixelRect{288, int32_t(windowY(16.0)), 8, 8}));
    EXPECT_FALSE(text()->isRemoveGlyphHovered());
    struct Case
    {
        const char* name;
        double x;
        double dy; // from the glyph's top
        bool over;
    };
    // The glyph covers x 288 to 296, so with the margin the pointer counts as over it from 284 on:
    // 284 is in, 283 is out, and 299 lies within the last pixels before the view's edge at 300.
    const Case cases[] = {
        {"on the glyph", 290.0, 2.0, true},
        {"4 pixels left of it", 284.0, 2.0, true},
        {"5 pixels left of it", 283.0, 2.0, false},
        {"at the margin's right edge", 299.0, 2.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(move(c.x, windowY(16.0) + c.dy), "");
        EXPECT_EQ(text()->isRemoveGlyphHovered(), c.over);
    }
}

TEST_F(TextRemove, ADoubleClickOnTheGlyphRemovesTheItem)
{
    struct Case
    {
        const char* name;
        int32_t removed;
        std::vector<std::string> items;
        int32_t selected;
    };
    // B, row 1, is selected in both cases. Removing it leaves no selection; removing A above it
    // shifts the selection from 1 to 0, so it stays on B.
    const Case cases[] = {
        {"the selected item: no selection left", 1, {"A", "C", "D", "E"}, -1},
        {"an item above the selection: it moves up", 0, {"B", "C", "D", "E"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        openList("selected-paragraph=\"1\"");
        // 5 pixels into the row to be removed: 18 for row 1 and 5 for row 0, both within the
        // glyph's reach.
        const double y = windowY(13.0 * c.removed + 5.0);
        // The glyph belongs to the hovered row, so the pointer must be there before the press.
        ASSERT_EQ(move(290.0, y), "");
        ASSERT_TRUE(text()->isRemoveGlyphHovered());
        takeRecorded();
        // Press and release are sent separately to look at the state in between: the press only
        // arms the removal, the release carries it out.
        ASSERT_EQ(button(290.0, y, 76, true, nullptr, {{"is-double-click", 1}}), "");
        EXPECT_TRUE(text()->isRemoveGlyphPressed()) << "a double click on the glyph arms the removal";
        EXPECT_TRUE(takeRecorded().empty()) << "and is no double click";
        ASSERT_EQ(release(290.0, y), "");
        EXPECT_FALSE(text()->isRemoveGlyphPressed());
        EXPECT_EQ(items(), c.items);
        // The view has taken over the shorter list by itself; no update is requested here.
        EXPECT_EQ(displayTexts(*wrapper()), c.items);
        EXPECT_EQ(wrapper()->selectedParagraph(), c.selected);
    }
}

TEST_F(TextRemove, RemovingKeepsThePixelScroll)
{
    // Five lines (65 pixels) in 30: scrolled down by 13 pixels (13 / 65 = 0.2), removing
    // one item keeps those 13 pixels of the now 52 high text: 0.25.
    openList("is-scrollable=\"true\"");
    // The offset is a fraction of the text's height, so its value must change when the text gets
    // shorter and the pixels are to stay the same.
    ASSERT_EQ(takeMessage(text()->setAttrChecked(CString("offset-y"), 0.2, true)), "");
    // The area update applies the offset to the total rectangle, from which windowY works.
    ASSERT_EQ(takeMessage(main->updateArea()), "");
    ASSERT_NEAR(text()->totalRect().y, -13.0, 1e-9);
    // Window y 18 shows content y 31: the third row, "C", is drawn under the pointer and
    // is the one hovered and removed (not "B", which content y 18 would be).
    const double y = 18.0;
    ASSERT_DOUBLE_EQ(windowY(2 * 13.0 + 5.0), y);
    ASSERT_EQ(move(290.0, y), "");
    ASSERT_EQ(wrapper()->hoverParagraph(), 2);
    ASSERT_TRUE(text()->isRemoveGlyphHovered());
    // An ordinary click is enough to remove an item; the double click of the test before is a
    // special case of the same path.
    ASSERT_EQ(click(290.0, y), "");
    EXPECT_EQ(items(), (std::vector<std::string>{"A", "B", "D", "E"}));
    // 65 - 13 = 52 pixels are left, and 13 / 52 = 0.25. Keeping 0.2 would have moved the text to
    // 10.4 pixels.
    EXPECT_NEAR(text()->getAttrDouble("offset-y"), 13.0 / 52.0, 1e-12);
    // The row that was hovered is gone and the rows below have moved up, so the old index would
    // name another item.
    EXPECT_EQ(wrapper()->hoverParagraph(), -1) << "found again at the next prepare";
}

// A press on the glyph released where no item is drops the removal: the next ordinary
// click on an item selects it and removes nothing. The list is 100 high, its five items
// take 65.
TEST_F(TextRemove, AReleaseAwayFromTheItemsDropsTheRemoval)
{
    const std::vector<std::string> all = {"A", "B", "C", "D", "E"};
    struct Case
    {
        const char* name;
        double x;
        double contentY; // of the release
    };
    // Content y 80 is still inside the 100-high list but below its last row at 65; 150 is outside
    // the list altogether.
    const Case cases[] = {
        {"over the list's empty space below the items", 150.0, 80.0},
        {"outside the list", 150.0, 150.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        openList("", "100");
        const double y = windowY(13.0 + 5.0);
        ASSERT_EQ(move(290.0, y), "");
        ASSERT_TRUE(text()->isRemoveGlyphHovered());
        ASSERT_EQ(press(290.0, y), "");
        // The removal is armed now, and the release that follows must not leave it so.
        ASSERT_TRUE(text()->isRemoveGlyphPressed());
        ASSERT_EQ(move(c.x, windowY(c.contentY)), "");
        ASSERT_EQ(release(c.x, windowY(c.contentY)), "");
        EXPECT_EQ(items(), all);

        // Content y 31 is row 2, "C", and x 100 is far from the glyph, so the click that follows
        // is an ordinary one.
        ASSERT_EQ(move(100.0, windowY(26.0 + 5.0)), "");
        ASSERT_FALSE(text()->isRemoveGlyphHovered());
        ASSERT_EQ(click(100.0, windowY(26.0 + 5.0)), "");
        // Had the earlier press stayed armed, this click's release would have removed an item.
        EXPECT_FALSE(text()->isRemoveGlyphPressed());
        EXPECT_EQ(items(), all) << "the click only selects";
        EXPECT_EQ(wrapper()->selectedParagraph(), 2);
    }
}

// ---- dynamic lists and their sub-lists ----------------------------------------------------------

namespace {

// List 0 (the root request's) holds "One", "Two", "Three"; item 1 opens list 5; every
// item passes its "preset" attribute on with a result.
class CTestDynList : public CDynListObject
{
public:
    // Answers which list an item opens, with -1 for none. The root request leads to list 0; in
    // that list only item 1 leads further.
    int32_t getSubListId(int32_t listId, int32_t index) override
    {
        if (listId == kRootRequest)
            return 0;
        return listId == 0 && index == 1 ? 5 : -1;
    }
    void getListItems(int32_t listId, CStringArray& titles) override
    {
        // List 5 stays empty: the tests look at the request to open it and never show its rows.
        if (listId != 0)
            return;
        for (const char* title : {"One", "Two", "Three"})
            titles.add(CString(title));
    }
    CErrorList* getItemAttributes(int32_t listId, int32_t index, CMap<CString, CString>& attributes) override
    {
        // The value encodes where it came from: list 0, item 2 gives 0 x 10 + 2, that is "p2".
        attributes.findOrInsert(CString("preset"))->value = CString("p") + CString::fromInt(listId * 10 + index);
        return nullptr;
    }
    static CObject* create() { return new CTestDynList(); }
};

// A text view that keeps the arguments of every "popup-toggle" it runs on itself.
class CPopupTextView : public CTextView
{
public:
    // Replaces the handling of CTextView and does not call it, so no popup opens and the view
    // stays in place for the next click.
    CErrorList* onPopupToggle(CVariantMap& arguments) override
    {
        toggles.push_back(arguments);
        return nullptr;
    }
    // In order of arrival. A click first adds the closing toggle without arguments and then, for
    // an item with a sub-list, the opening one.
    std::vector<CVariantMap> toggles;
    static CObject* create() { return new CPopupTextView(); }
};

} // namespace

class TextDynList : public TextInput
{
protected:
    // Both test classes must be registered before openText reads their tags. The view's markup
    // spells out font and alignment itself, because openText adds them to "<ui:textview " tags
    // only.
    void SetUp() override
    {
        static const CClassTableEntry table[] = {
            {"test:dyn-list", CTestDynList::create, CObject::registerClass},
            {"test:popup-textview", CPopupTextView::create, CTextView::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        TextInput::SetUp();
        openText("<test:popup-textview name=\"t\" placement=\"top\" width=\"100%\" height=\"60\" "
                 "font-name=\"ui.font\" text-alignment=\"left\" text-alignment-v=\"top\" text-source=\"ui.dyn\" "
                 "dynamic-list-parent-id=\"-1\" is-read-only=\"true\" is-paragraph-selectable=\"true\" "
                 "is-paragraph-hoverable=\"true\" result-target=\"ui.recorder\" result-target-index-attr=\"index\" "
                 "result-target-redirect-attr=\"redirect\"/>",
                 "<test:dyn-list name=\"dyn\"/>");
        ASSERT_EQ(takeMessage(recorder->setAttribute(CString("redirect"), CString("ui.recorder"), true)), "");
        view = dynamic_cast<CPopupTextView*>(text());
        // Not null means that the view really is the recording class and not a plain text view.
        ASSERT_NE(view, nullptr);
    }
    CPopupTextView* view = nullptr;
};

TEST_F(TextDynList, ShowsTheGroupOfItsParent)
{
    // 0 is what getSubListId answers to the root request, which the view makes for its parent id
    // -1.
    EXPECT_EQ(view->dynamicListGroup(), 0);
    EXPECT_EQ(displayTexts(*wrapper()), (std::vector<std::string>{"One", "Two", "Three"}));
}

TEST_F(TextDynList, AnItemWithASubListOpensItsPopupInsteadOfAResult)
{
    // y 18 lies in row 1, "Two", the one item that opens a sub-list.
    ASSERT_EQ(click(20.0, 18.0), "");
    EXPECT_EQ(takeRecorded(), (std::vector<std::string>{"selected-paragraph-changed", "editbox-hidden"}));
    EXPECT_EQ(recorder->getAttrInt("index", -7), -7) << "no result while the sub-list opens";
    ASSERT_EQ(view->toggles.size(), 2u);
    EXPECT_TRUE(view->toggles[0].isEmpty()) << "first the open popup closes";
    // A reference into the vector; it must not be used after the vector is cleared below.
    CVariantMap& popup = view->toggles[1];
    struct Argument
    {
        const char* name;
        const char* text; // null: an integer
        int32_t number;
    };
    const Argument expected[] = {
        {"popup-tag", "ui:window-app-popup-list", 0},
        {"is-local-popup", nullptr, 1},
        {"is-popup-window", nullptr, 0},
        {"is-same-width", nullptr, 0},
        {"original-opener", "{original-opener}", 0},
        {"popup-dynamic-list-parent-id", nullptr, 0},
        {"popup-dynamic-list-parent-item", nullptr, 1},
        {"popup-inner-border", "LR6", 0},
        {"popup-result-target-redirect-attr", "original-opener", 0},
        {"popup-text-alignment", "left", 0},
        {"shift-x", nullptr, -5},
        {"window-alignment", "right", 0},
    };
    for (const Argument& a : expected) {
        SCOPED_TRACE(a.name);
        // -99 stands for a missing argument, so the entries that expect 0 fail if the view did not
        // send them.
        if (a.text)
            EXPECT_EQ(utf8(popup.getString(a.name)), a.text);
        else
            EXPECT_EQ(popup.getInt(a.name, -99), a.number);
    }
    // Row 1 starts at 13, so the popup is shifted down to line up with the item that opens it.
    EXPECT_DOUBLE_EQ(popup.getDouble("shift-y"), 13.0) << "the paragraph's y over the scale";

    // A leaf item gives the result with the item's attributes.
    view->toggles.clear();
    // y 31 lies in row 2, "Three", which has no sub-list.
    ASSERT_EQ(click(20.0, 31.0), "");
    EXPECT_EQ(view->toggles.size(), 1u) << "only the closing toggle";
    EXPECT_EQ(recorder->getAttrInt("index", -7), 2);
    CViewEvent* result = lastRecorded("popup-result");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->arguments.getInt("list-id"), 0);
    EXPECT_EQ(result->arguments.getInt("index"), 2);
    EXPECT_EQ(utf8(result->arguments.getString("text")), "Three");
    EXPECT_EQ(utf8(result->arguments.getString("preset")), "p2");
}

TEST_F(TextDynList, AutoClickOpensTheSubListUnderTheMouse)
{
    // The position is passed in the event; no pointer move or press takes place.
    CVariantMap at;
    at.get("x")->value.setDouble(20.0);
    at.get("y")->value.setDouble(18.0);
    // Selects the row and opens its sub-list like a click, with the closing toggle and the opening
    // one.
    ASSERT_EQ(takeMessage(view->runEvent(CString("auto-click"), at)), "");
    EXPECT_EQ(wrapper()->selectedParagraph(), 1);
    ASSERT_EQ(view->toggles.size(), 2u);
    EXPECT_EQ(view->toggles[1].getInt("popup-dynamic-list-parent-item", -1), 1);
    ASSERT_EQ(takeMessage(view->runEvent(CString("auto-click"), at)), "");
    EXPECT_EQ(view->toggles.size(), 2u) << "the same paragraph again opens nothing";
}

// The shared tree holds "is.button" with a 6 x 8 "DynListArrow".
class TextDynListArrow : public TextDynList
{
protected:
    void SetUp() override
    {
        // Written before the base fixture is set up; the folder is a member and already exists.
        saveOneImageSet(folder.file("button.is"), "DynListArrow", 6, 8);
        // The shared tree is built before the base fixture registers the classes.
        registerClassTableOnce(CGraphicsStaticInit::classTable());
        sharedTree = CObject::create();
        sharedTree->initAsRoot(nullptr);
        // The path "is.button" is made of two nested objects, a plain "is" and the image set
        // object "button" in it.
        CObject* is = nullptr;
        ASSERT_EQ(takeMessage(sharedTree->createChild(is, "test:plain", "is", false)), "");
        CObject* button = nullptr;
        ASSERT_EQ(takeMessage(is->createChild(button, "imageset", "button", false)), "");
        ASSERT_EQ(takeMessage(button->setAttribute(CString("file"), CString(folder.file("button.is").c_str()), true)),
                  "");
        // Must come before the base SetUp, which opens the window, so that the view finds the
        // arrow's image from the start.
        CObject::setSharedObject(sharedTree);
        TextDynList::SetUp();
    }
    // The reverse of SetUp: the window goes first, then the global pointer, and the tree last, so
    // nothing refers to it when it is destroyed.
    void TearDown() override
    {
        TextDynList::TearDown();
        CObject::setSharedObject(nullptr);
        CObject::destroy(sharedTree);
    }
    CObject* sharedTree = nullptr;
};

TEST_F(TextDynListArrow, OnlyAnItemWithASubListShowsTheArrow)
{
    // Item 1 (13 to 26): the arrow at the right edge, 300 - 6, centred: 13 + (13 - 8) / 2
    // rounded.
    ASSERT_TRUE(view->prepareDraw());
    ASSERT_EQ(view->visibleLines().count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(view->visibleLines()[i].arrowShown, i == 1);
    }
    EXPECT_EQ(view->visibleLines()[1].arrowX, 294);
    // 13 + 2.5 = 15.5, which rounds up to 16.
    EXPECT_EQ(view->visibleLines()[1].arrowY, 16);
}
