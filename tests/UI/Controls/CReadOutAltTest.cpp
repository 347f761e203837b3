// CReadOutAlt without a parameter, its events raised directly and the key focus moved
// through the window: keys and the edit history, focus and blur, the tab group, the
// on-screen keyboard's keys, and the layout of a text that does not fit.
//
// The font "mono": glyphs for codes 32 to 126, each advance 6 (a 4 x 5 block), ascent
// 10, descent 3.

#include "ControlsTestSupport.h"

#include "Core/CSystem.h"
#include "Core/CVariantMap.h"
#include "Other/CFont.h"
#include "UI/Resources/CGraphicsStaticInit.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "UI/Controls/CReadOutAlt.h"
#include "UI/KeyCodes.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Parameters/UIParamClassTable.h"
#include "UI/Window/CWindowClassTable.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

CImage* monoGlyph()
{
    const std::vector<uint8_t> pixels(20, 255);
    auto* layer = new CImageLayer();
    layer->setup(0, 4, 5, 0, 5, 0, 0, 0, 1, -1, pixels.data(), 8, 1.0, 6.0);
    auto* image = new CImage();
    image->addLayer(layer);
    return image;
}

// Writes down the "editbox-text-changed" events of the fields it listens to.
class CEditBoxListener : public CObject
{
public:
    static CObject* create() { return new CEditBoxListener(); }
    static void registerClass(CClassInfo* info)
    {
        CObject::registerClass(info);
        info->setEventHandlerWithArgs("heard", [](CObject* self, CVariantMap& arguments) -> CErrorList* {
            static_cast<CEditBoxListener*>(self)->heard.push_back(utf8(arguments.getString("text")));
            return nullptr;
        });
    }
    std::vector<std::string> heard;
};

// The window object of these tests (named by the root view's "window"): writes down the
// focus changes asked of it, "focus-lost" and "close-window".
class CWindowRecorder : public CObject
{
public:
    static CObject* create() { return new CWindowRecorder(); }
    static void registerClass(CClassInfo* info)
    {
        CObject::registerClass(info);
        info->setEventHandler("close-window", [](CObject* self) -> CErrorList* {
            ++static_cast<CWindowRecorder*>(self)->closed;
            return nullptr;
        });
        info->setEventHandler("focus-lost", [](CObject* self) -> CErrorList* {
            ++static_cast<CWindowRecorder*>(self)->focusLost;
            return nullptr;
        });
        info->setEventHandlerWithArgs("change-key-focus", [](CObject* self, CVariantMap& arguments) -> CErrorList* {
            static_cast<CWindowRecorder*>(self)->focusRequests.push_back(
                utf8(arguments.getString("key-focus-view")) + (arguments.getBool("is-tab") ? " tab" : ""));
            return nullptr;
        });
    }
    int closed = 0;
    int focusLost = 0;
    std::vector<std::string> focusRequests;
};

class ReadOutAlt : public ControlsWindowTest
{
protected:
    void SetUp() override
    {
        registerControlTestClasses();
        registerClassTableOnce(CGraphicsStaticInit::classTable());
        registerClassTableOnce(uiParamClassTable());
        registerClassTableOnce(windowClassTable());
        static const CClassTableEntry table[] = {
            {"test:editbox-listener", CEditBoxListener::create, CEditBoxListener::registerClass},
            {"test:window-recorder", CWindowRecorder::create, CWindowRecorder::registerClass},
            {"test:readout-alt", CReadOutAlt::create, CReadOutAlt::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        ControlsWindowTest::SetUp();
        CFont font;
        for (int32_t code = 32; code <= 126; ++code)
            font.setImage(code, monoGlyph());
        font.setMetrics(10.0, 3.0, 0.0, 13.0);
        ASSERT_EQ(takeMessage(font.save(CString(folder.file("mono.fnt").c_str()))), "");
        CObject* fontObject = add(ui, "mono", "font");
        CObject* regular = add(fontObject, "regular", "test:plain");
        ASSERT_EQ(set(regular, "is-font-style", "true"), "");
        ASSERT_EQ(set(regular, "file", folder.file("mono.fnt").c_str()), "");
        ASSERT_EQ(takeMessage(fontObject->initChilds()), "");
        settings = dynamic_cast<CGlobalSettings*>(add(ui, "global-settings", "ui:global-settings"));
        ASSERT_NE(settings, nullptr);
        settings->showVirtualKeyboard = false;
        listener = dynamic_cast<CEditBoxListener*>(add(ui, "listener", "test:editbox-listener"));
        window = dynamic_cast<CWindowRecorder*>(add(ui, "recorder", "test:window-recorder"));
        ASSERT_NE(window, nullptr);
        main = rootView("200", "40", {{"window", "ui.recorder"}});
        ASSERT_NE(main, nullptr);
        ASSERT_EQ(takeMessage(main->updateArea()), "");
    }

    // A field "ui.main.<name>" in the mono font, 100 x 20 unless given, heard by the listener.
    CReadOutAlt* field(const char* name, ViewAttributes more = {})
    {
        CVariantMap early;
        early.get("placement")->value.setFromCString("top");
        early.get("width")->value.setFromCString("100");
        early.get("height")->value.setFromCString("20");
        early.get("font-name")->value.setFromCString("ui.mono");
        early.get("is-focusable")->value.setFromCString("true");
        early.get("value-list-manual-tag")->value.setFromCString("ui:value-list-manual");
        for (const auto& [key, value] : more)
            early.get(key)->value.setFromCString(value);
        CReadOutAlt* made = nullptr;
        EXPECT_EQ(takeMessage(main->createChild(made, "test:readout-alt", name, false, nullptr, &early)), "");
        EXPECT_EQ(takeMessage(main->updateArea()), "");
        if (made)
            listener->listenObject(made->getFullName(), CString("editbox-text-changed"), CString("heard"));
        return made;
    }

    // What the window sends when the field gets or loses the key focus.
    static std::string focus(CReadOutAlt* f, bool isTab)
    {
        CVariantMap arguments;
        arguments.get("is-tab")->value.setInt(isTab ? 1 : 0);
        return takeMessage(f->runEvent(CString("focus"), arguments));
    }
    static std::string blur(CReadOutAlt* f) { return takeMessage(f->runEvent(CString("blur"))); }
    static std::string key(CReadOutAlt* f, int32_t code, bool ctrl = false, bool shift = false)
    {
        CVariantMap arguments;
        arguments.get("keycode")->value.setInt(code);
        arguments.get("is-ctrl")->value.setInt(ctrl ? 1 : 0);
        arguments.get("is-shift")->value.setInt(shift ? 1 : 0);
        return takeMessage(f->runEvent(CString("key-press"), arguments));
    }
    static void type(CReadOutAlt* f, const std::string& text)
    {
        for (char c : text)
            EXPECT_EQ(key(f, c), "");
    }
    static std::string press(CReadOutAlt* f, double x)
    {
        CVariantMap arguments;
        arguments.get("x")->value.setDouble(x);
        std::string error = takeMessage(f->runEvent(CString("mouse-press"), arguments));
        return error + takeMessage(f->runEvent(CString("mouse-release"), arguments));
    }
    static std::string text(CReadOutAlt* f) { return utf8(f->editTextString()); }

    CTempFolder folder;
    CView* main = nullptr;
    CWindowRecorder* window = nullptr;
    CGlobalSettings* settings = nullptr;
    CEditBoxListener* listener = nullptr;
};

constexpr int32_t kLeft = int32_t(keycode::kLeft);
constexpr int32_t kRight = int32_t(keycode::kRight);
constexpr int32_t kBackspace = int32_t(keycode::kBackspace);
constexpr int32_t kDelete = int32_t(keycode::kDelete);

// Each case: the field's text and settings, where the cursor starts (a press at x, or
// everything selected), the keys, and what is left.
TEST_F(ReadOutAlt, KeysEditTheTextAsTheTableShows)
{
    struct Key
    {
        int32_t code;
        bool ctrl;
        bool shift;
    };
    struct Case
    {
        const char* name;
        const char* title;
        const char* acceptChars;
        const char* maxLength;
        const char* clipboard;
        double pressX;  // < 0: everything selected
        std::vector<Key> keys;
        const char* text;
        int32_t cursor;
        int32_t selectionStart;
        int32_t selectionEnd;
    };
    const Case cases[] = {
        // 7 of 7: a key over the selection is refused; after deleting it, it types.
        {"full text, selection", "1234567", "", "7", "", -1, {{'9', false, false}}, "1234567", 7, 0, 7},
        {"full text, deleted first", "1234567", "", "7", "", -1, {{kBackspace, false, false}, {'9', false, false}},
         "9", 1, -1, -1},
        {"not accepted", "12", "0123456789.,-", "0", "", 100, {{'a', false, false}, {'3', false, false}}, "123", 3,
         -1, -1},
        // Only the accepted characters of the clipboard, up to the maximum length.
        {"paste filtered", "", "0123456789.,-", "7", "a1b2.c3", 100, {{int32_t(keycode::kPaste), false, false}},
         "12.3", 4, -1, -1},
        {"paste cut to the maximum", "12", "", "5", "abcdef", 100, {{int32_t(keycode::kPaste), false, false}},
         "12abc", 5, -1, -1},
        // A press at x 15 places the cursor at 2 (the glyphs are 6 wide from x 0).
        {"shift right twice", "abcdef", "", "0", "", 15, {{kRight, false, true}, {kRight, false, true}}, "abcdef",
         4, 2, 4},
        {"then left", "abcdef", "", "0", "", 15, {{kRight, false, true}, {kRight, false, true}, {kLeft, false, false}},
         "abcdef", 2, -1, -1},
        {"backspace at 0", "abc", "", "0", "", 0, {{kBackspace, false, false}}, "abc", 0, 0, 0},
        {"delete forward", "abc", "", "0", "", 0, {{kDelete, false, false}}, "bc", 0, -1, -1},
        {"ctrl backspace, a word", "ab cd", "", "0", "", 100, {{kBackspace, true, false}}, "ab ", 3, -1, -1},
        {"ctrl left at a leading break", " ab", "", "0", "", 0, {{kLeft, true, false}}, " ab", 0, -1, -1},
        {"ctrl right past the last word", "ab cd", "", "0", "", 20, {{kRight, true, false}}, "ab cd", 5, -1, -1},
        {"up is home", "abc", "", "0", "", 100, {{int32_t(keycode::kUp), false, false}}, "abc", 0, -1, -1},
        {"page down is end", "abc", "", "0", "", 0, {{int32_t(keycode::kPageDown), false, false}}, "abc", 3, -1, -1},
        {"select all", "abc", "", "0", "", 0, {{int32_t(keycode::kSelectAll), false, false}}, "abc", 3, 0, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "f" + std::to_string(n++);
        CReadOutAlt* f = field(name.c_str(), {{"title", c.title},
                                              {"accept-chars", c.acceptChars},
                                              {"max-paragraph-length", c.maxLength},
                                              {"word-break-chars", " "},
                                              {"text-alignment", "left"}});
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(text(f), c.title);
        CSystem::setClipboardText(CString(c.clipboard));
        ASSERT_EQ(focus(f, c.pressX < 0), "");
        if (c.pressX >= 0) {
            ASSERT_EQ(press(f, c.pressX), "");
        }
        for (const Key& k : c.keys)
            EXPECT_EQ(key(f, k.code, k.ctrl, k.shift), "");
        EXPECT_EQ(text(f), c.text);
        EXPECT_EQ(f->cursor(), c.cursor);
        EXPECT_EQ(f->selectionStart(), c.selectionStart);
        EXPECT_EQ(f->selectionEnd(), c.selectionEnd);
    }
}

TEST_F(ReadOutAlt, UndoAndRedoGoByWords)
{
    CReadOutAlt* f = field("f", {{"word-break-chars", " "}});
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(focus(f, false), "");
    ASSERT_EQ(press(f, 0), "");
    type(f, "ab cd");
    struct Step
    {
        int32_t code;
        const char* text;
    };
    const Step steps[] = {
        {int32_t(keycode::kUndo), "ab "}, {int32_t(keycode::kUndo), ""}, {int32_t(keycode::kUndo), ""},
        {int32_t(keycode::kRedo), "ab "}, {int32_t(keycode::kRedo), "ab cd"}, {int32_t(keycode::kRedo), "ab cd"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(key(f, s.code), "");
        EXPECT_EQ(text(f), s.text);
    }
}

TEST_F(ReadOutAlt, EscapeRestoresTheTextOfTheFirstKeyAndRaisesNothing)
{
    CReadOutAlt* f = field("f", {{"title", "12"}});
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(focus(f, true), "");
    type(f, "34");
    EXPECT_EQ(text(f), "34");
    EXPECT_EQ(key(f, int32_t(keycode::kEscape)), "");
    EXPECT_EQ(text(f), "12");
    EXPECT_EQ(window->focusLost, 1);
    // The window's blur follows the dropped focus.
    EXPECT_EQ(blur(f), "");
    EXPECT_FALSE(f->isFocused());
    EXPECT_EQ(listener->heard, std::vector<std::string>{});
}

TEST_F(ReadOutAlt, FocusSelectsAndBlurReportsOnlyAChange)
{
    CReadOutAlt* f = field("f", {{"title", "abc"}});
    ASSERT_NE(f, nullptr);
    // A click gives no selection without "is-select-all-on-focus"; Tab selects all.
    ASSERT_EQ(focus(f, false), "");
    EXPECT_EQ(f->selectionStart(), -1);
    ASSERT_EQ(blur(f), "");
    EXPECT_EQ(listener->heard, std::vector<std::string>{}) << "unchanged: nothing";
    ASSERT_EQ(focus(f, true), "");
    EXPECT_EQ(f->selectionStart(), 0);
    EXPECT_EQ(f->selectionEnd(), 3);
    EXPECT_EQ(f->cursor(), 3);
    type(f, "xy");
    EXPECT_EQ(key(f, int32_t(keycode::kEnter)), "");
    ASSERT_EQ(blur(f), "");
    EXPECT_EQ(listener->heard, std::vector<std::string>{"xy"});
    EXPECT_EQ(utf8(f->getAttrString("title")), "xy");
    EXPECT_EQ(f->cursor(), -1);
    // The committed text is the new text at focus: a second visit without a change is quiet.
    ASSERT_EQ(focus(f, true), "");
    ASSERT_EQ(blur(f), "");
    EXPECT_EQ(listener->heard, std::vector<std::string>{"xy"});

    // With "is-select-all-on-focus", a click selects all and a drag keeps it until the
    // release.
    CReadOutAlt* g = field("g", {{"title", "abcdef"}, {"is-select-all-on-focus", "true"}});
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(focus(g, false), "");
    CVariantMap at;
    at.get("x")->value.setDouble(10.0);
    ASSERT_EQ(takeMessage(g->runEvent(CString("mouse-press"), at)), "");
    at.get("x")->value.setDouble(20.0);
    ASSERT_EQ(takeMessage(g->runEvent(CString("mouse-move"), at)), "");
    EXPECT_EQ(g->selectionStart(), 0);
    EXPECT_EQ(g->selectionEnd(), 6);
    ASSERT_EQ(takeMessage(g->runEvent(CString("mouse-release"), at)), "");
    ASSERT_EQ(takeMessage(g->runEvent(CString("mouse-press"), at)), "");
    EXPECT_EQ(g->cursor(), 3) << "x 20 is past 60 % of the third glyph (12 + 3.6)";
}

TEST_F(ReadOutAlt, TabWalksTheGroupSkippingHiddenFieldsAndWrapping)
{
    CReadOutAlt* a = field("a", {{"tab-group", "one.two#x"}});
    CReadOutAlt* b = field("b", {{"tab-group", "one.two#x"}});
    CReadOutAlt* c = field("c", {{"tab-group", "one#two.x"}});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    // "." and "#" both become "--": the two names share one list.
    EXPECT_EQ(utf8(a->tabGroupListName()), ".tab-group-value-list-one--two--x");
    EXPECT_EQ(c->tabGroupListName(), a->tabGroupListName());
    auto* list = dynamic_cast<CValueList*>(main->findObject(a->tabGroupListName()));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->values().count(), 3);

    struct Step
    {
        CReadOutAlt* from;
        bool shift;
        const char* hidden;  // a field hidden first, or null
        const char* focused;
    };
    const Step steps[] = {
        {a, false, nullptr, "ui.main.b"},
        {b, false, nullptr, "ui.main.c"},
        {c, false, nullptr, "ui.main.a"},
        {a, true, nullptr, "ui.main.c"},
        {a, false, "b", "ui.main.c"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.focused);
        if (s.hidden) {
            ASSERT_EQ(set(main->findChild(s.hidden), "is-hidden", "true"), "");
            ASSERT_EQ(takeMessage(main->updateArea()), "");
        }
        ASSERT_EQ(focus(s.from, false), "");
        window->focusRequests.clear();
        EXPECT_EQ(key(s.from, int32_t(keycode::kTab), false, s.shift), "");
        EXPECT_EQ(window->focusRequests, std::vector<std::string>{std::string(s.focused) + " tab"});
        ASSERT_EQ(blur(s.from), "");
    }
    // Alone in its group: no request.
    CReadOutAlt* alone = field("alone", {{"tab-group", "solo"}});
    ASSERT_NE(alone, nullptr);
    window->focusRequests.clear();
    EXPECT_EQ(key(alone, int32_t(keycode::kTab)), "");
    EXPECT_EQ(window->focusRequests, std::vector<std::string>{});
    // Leaving takes the name out of the list.
    CObject::destroy(c);
    EXPECT_EQ(list->values().count(), 2);
}

TEST_F(ReadOutAlt, KeyboardKeysTypeAndCapsToggles)
{
    CReadOutAlt* f = field("f", {});
    ASSERT_NE(f, nullptr);
    CObject* caps = add(ui, "caps", "test:plain");
    ASSERT_EQ(set(caps, "is-active", "true"), "");
    ASSERT_EQ(focus(f, false), "");
    struct Case
    {
        const char* key;
        const char* text;
        bool capsAfter;
    };
    const Case cases[] = {
        {"A", "A", true}, {"CAPS", "A", false}, {"B", "Ab", false}, {"7", "Ab7", false},
        {"Bkspace", "Ab", false}, {"CAPS", "Ab", true}, {"C", "AbC", true}, {"", "AbC", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        CVariantMap arguments;
        arguments.get("key")->value.setFromString(CString(c.key));
        arguments.get("caps-button")->value.setFromString(CString("ui.caps"));
        EXPECT_EQ(takeMessage(f->runEvent(CString("virtual-keyboard-press"), arguments)), "");
        EXPECT_EQ(text(f), c.text);
        EXPECT_EQ(caps->getAttrBool("is-active"), c.capsAfter);
    }
    // "OK" is Return: the focus goes, the text is reported.
    CVariantMap ok;
    ok.get("key")->value.setFromString(CString("OK"));
    EXPECT_EQ(takeMessage(f->runEvent(CString("virtual-keyboard-press"), ok)), "");
    EXPECT_EQ(blur(f), "");
    EXPECT_EQ(listener->heard, std::vector<std::string>{"AbC"});
}

TEST_F(ReadOutAlt, TheFocusClosesTheWindowsLastKeyboardBeforeOpening)
{
    // The window names itself as its last keyboard, so its "close-window" counts.
    CWindowRecorder* last = window;
    ASSERT_EQ(set(window, "last-virtual-keyboard", "ui.recorder"), "");
    struct Case
    {
        bool shown;
        int closed;
    };
    // With "show-virtual-keyboard" off nothing is requested or closed.
    const Case cases[] = {{false, 0}, {true, 1}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        settings->showVirtualKeyboard = c.shown;
        const std::string name = "k" + std::to_string(n++);
        CReadOutAlt* f = field(name.c_str(), {{"is-virtual-keyboard-allowed", "true"},
                                              {"virtual-keyboard-tag", "test:no-keyboard"}});
        ASSERT_NE(f, nullptr);
        last->closed = 0;
        ASSERT_EQ(focus(f, false), "");
        EXPECT_EQ(f->isKeyboardRequested(), c.shown);
        EXPECT_EQ(takeMessage(main->updateArea()), "");
        EXPECT_FALSE(f->isKeyboardRequested());
        EXPECT_EQ(last->closed, c.closed);
        ASSERT_EQ(blur(f), "");
    }
}

// Box 60 wide with a left inner border of 4: 56 for the text. "1234567890" is 60 wide.
TEST_F(ReadOutAlt, ATextTooLongIsRightAlignedWithDotsAndScrollsWithTheCursor)
{
    CReadOutAlt* f = field("f", {{"title", "1234567890"}, {"width", "60"}, {"inner-border", "L4"},
                                 {"text-alignment", "left"}});
    ASSERT_NE(f, nullptr);
    EXPECT_DOUBLE_EQ(f->textWidth(), 60.0);
    EXPECT_DOUBLE_EQ(f->leftClip(), 4.0);
    // Right-aligned 2 pixels inside: 4 + 56 - 60 - 2.
    EXPECT_DOUBLE_EQ(f->textX(), -2.0);
    const double x0 = f->totalRect().x;
    prepareViews({f});
    // Characters from x 4 + 3 dots x 6 = 22 on: "4" starts at -2 + 18 = 16 < 22, so "5"
    // (22) is the first; the dots sit at 16, 10 and 4 in front of it.
    const std::vector<CReadOutAlt::GlyphPlacement>& glyphs = f->glyphPlacements();
    ASSERT_EQ(glyphs.size(), 9u);
    EXPECT_EQ(glyphs[0].x, int32_t(x0) + 22);
    EXPECT_EQ(glyphs[5].x, int32_t(x0) + 52);
    EXPECT_EQ(glyphs[6].x, int32_t(x0) + 16);
    EXPECT_EQ(glyphs[7].x, int32_t(x0) + 10);
    EXPECT_EQ(glyphs[8].x, int32_t(x0) + 4);

    // Focused, the cursor at 0 brings the first character to the clip edge (scroll 6,
    // the 2-wide bar one pixel left of it); at the end the scroll may keep at most the
    // margin of 2 past the text's end (the text's end 60 - 2 + 2), the bar at 58 - 1 + 2.
    ASSERT_EQ(focus(f, false), "");
    struct Case
    {
        int32_t code;
        double scroll;
        double cursorX;
    };
    const Case cases[] = {
        {int32_t(keycode::kHome), 6.0, 3.0},
        {int32_t(keycode::kEnd), 2.0, 59.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(key(f, c.code), "");
        EXPECT_DOUBLE_EQ(f->scrollOffset(), c.scroll);
        EXPECT_DOUBLE_EQ(f->cursorRect().x, c.cursorX);
        EXPECT_DOUBLE_EQ(f->cursorRect().width, 2.0);
    }
    // Unfocused, the text goes back to its end.
    ASSERT_EQ(blur(f), "");
    EXPECT_DOUBLE_EQ(f->scrollOffset(), 0.0);
}

TEST_F(ReadOutAlt, AFittingTextIsNeverScrolled)
{
    CReadOutAlt* f = field("f", {{"title", "123"}, {"text-alignment", "center"}});
    ASSERT_NE(f, nullptr);
    EXPECT_DOUBLE_EQ(f->leftClip(), 0.0);
    EXPECT_DOUBLE_EQ(f->textX(), (100.0 - 18.0) / 2.0);
    ASSERT_EQ(focus(f, false), "");
    for (int32_t code : {int32_t(keycode::kHome), int32_t(keycode::kEnd), kLeft}) {
        EXPECT_EQ(key(f, code), "");
        EXPECT_DOUBLE_EQ(f->scrollOffset(), 0.0);
    }
}

} // namespace
} // namespace zek::test
