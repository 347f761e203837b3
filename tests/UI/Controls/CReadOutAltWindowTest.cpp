// The editable read-out in a headless window, driven through the window renderer's mouse
// and keys: a text that gets shorter while the field has the focus (a parameter update
// rewrites "title") leaves the cursor and the selection inside it, and every key acts on
// the new text.
//
// Geometry: the font "ui.font" advances 7 pixels per character; the field, 100 x 20, is
// centred at the top of the 300 x 200 main window (x 100 to 200) and its text left
// aligned, so a click at x 195 puts the cursor behind the last character.

#include "../Text/TextTestSupport.h"
#include "../Window/InputTestSupport.h"

#include "Core/CSystem.h"
#include "UI/Controls/CReadOutAlt.h"
#include "UI/Controls/ParamControlsClassTable.h"
#include "UI/KeyCodes.h"
#include "UI/Parameters/UIParamClassTable.h"
#include "UI/Resources/CGraphicsStaticInit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

class ReadOutAltWindow : public InputWindowTest
{
protected:
    void SetUp() override
    {
        registerClassTableOnce(CGraphicsStaticInit::classTable());
        registerClassTableOnce(uiParamClassTable());
        registerClassTableOnce(paramControlsClassTable());
        InputWindowTest::SetUp();
        saveSolidFont(folder.file("t.fnt"), 7.0, false);
        CSystem::setClipboardText(CString());
    }

    void openField()
    {
        ASSERT_EQ(load("<font name=\"font\"><test:plain name=\"regular\" is-font-style=\"true\" file=\"" +
                       folder.file("t.fnt") + "\"/></font>"),
                  "");
        ASSERT_EQ(open(kInputRoot,
                       "<ui:readout-alt name=\"r\" placement=\"top\" width=\"100\" height=\"20\" font-name=\"ui.font\" "
                       "text-alignment=\"left\" is-focusable=\"true\" value-list-manual-tag=\"ui:value-list-manual\" "
                       "title=\"abcdef\"/>",
                       "<ui:update-timer name=\"cursor-timer\"/>", "test:input-view"),
                  "");
        ASSERT_NE(renderer, nullptr);
        shared = renderer->sharedData();
        ASSERT_EQ(takeMessage(renderer->setAttrChecked(CString("x"), 0.0, true)), "");
        ASSERT_EQ(takeMessage(renderer->setAttrChecked(CString("y"), 25.0, true)), "");
        origin = renderer->getActualPos();
        shared->frameTime = 1.0;
        field = dynamic_cast<CReadOutAlt*>(ui->findObject(CString("ui.main.r")));
        ASSERT_NE(field, nullptr);
    }

    std::string key(int32_t code, bool ctrl = false)
    {
        CVariantMap arguments;
        arguments.get("keycode")->value.setInt(code);
        arguments.get("is-ctrl")->value.setInt(ctrl ? 1 : 0);
        arguments.get("is-shift")->value.setInt(0);
        return takeMessage(renderer->runEvent(CString("key-press"), arguments));
    }
    std::string click(double x, double y) { return move(x, y) + press(x, y) + release(x, y); }
    std::string text() { return utf8(field->editTextString()); }

    CTempFolder folder;
    CReadOutAlt* field = nullptr;
};

} // namespace

TEST_F(ReadOutAltWindow, KeysAfterTheTextGotShorterActOnTheNewText)
{
    struct Case
    {
        const char* name;
        bool selectAll;  // ctrl+A before the text shrinks; else the cursor is at its end
        int32_t code;
        bool ctrl;
        const char* text;
        int32_t cursor;
        const char* clipboard;
    };
    const Case cases[] = {
        {"backspace", false, int32_t(keycode::kBackspace), false, "a", 1, ""},
        {"delete", false, int32_t(keycode::kDelete), false, "ab", 2, ""},
        {"a character", false, 'x', false, "abx", 3, ""},
        {"right", false, int32_t(keycode::kRight), false, "ab", 2, ""},
        {"backspace over the selection", true, int32_t(keycode::kBackspace), false, "", 0, ""},
        {"typing over the selection", true, 'x', false, "x", 1, ""},
        {"copy of the selection", true, 'c', true, "ab", 2, "ab"},
    };
    openField();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSystem::setClipboardText(CString());
        ASSERT_EQ(takeMessage(field->setAttribute(CString("title"), CString("abcdef"), true)), "");
        ASSERT_EQ(click(195, 10), "");
        ASSERT_EQ(utf8(shared->keyFocusView()), "ui.main.r");
        ASSERT_EQ(field->cursor(), 6);
        if (c.selectAll) {
            ASSERT_EQ(key('a', true), "");
            ASSERT_EQ(field->selectionEnd(), 6);
        }
        // A parameter update while the field has the focus.
        ASSERT_EQ(takeMessage(field->setAttribute(CString("title"), CString("ab"), true)), "");
        EXPECT_LE(field->cursor(), 2);
        EXPECT_LE(field->selectionStart(), 2);
        EXPECT_LE(field->selectionEnd(), 2);
        EXPECT_EQ(key(c.code, c.ctrl), "");
        EXPECT_EQ(text(), c.text);
        EXPECT_EQ(field->cursor(), c.cursor);
        EXPECT_EQ(utf8(CSystem::getClipboardText()), c.clipboard);
        ASSERT_EQ(key(int32_t(keycode::kEnter)), "");
    }
}
