// Keys in the windows of the product's editor, typed through each window's own input as
// a user types them: a key goes to the control that has the keys when that control uses
// it (a list its moves and Return, a name box its typing and editing, a name on its way
// its typing), and every other key to the host, once and unchanged; when a name box or a
// confirmation ends, the keys go back to the list that had them.

#include "EditorWindowsTestSupport.h"
#include "support/CAppDataTestSupport.h"

#include "UI/Presets/CPresetManager.h"

#include <functional>
#include <string>
#include <vector>

namespace zek::test {
namespace {

using platform::CVirtualKey;

// A key as the window system hands it over.
struct Key
{
    const char* name;
    CVirtualKey key;
    std::u16string text;
    uint32_t modifiers;
};

const Key kDown{"Down", CVirtualKey::DownArrow, u"", 0};
const Key kCtrlS{"Ctrl+S", CVirtualKey::Other, u"s", platform::kModifierCommand};
const Key kSpace{"Space", CVirtualKey::Other, u" ", 0};
const Key kLetter{"k", CVirtualKey::Other, u"k", 0};
// Shift pressed alone, as for a capital (its own press has no Shift flag yet).
const Key kShiftAlone{"Shift alone", CVirtualKey::Shift, u"", 0};

class EditorKeys : public EditorWindowsTest
{
protected:
    void SetUp() override
    {
        EditorWindowsTest::SetUp();
        CView* window = nullptr;
        ASSERT_NO_FATAL_FAILURE(openEditorAndWindow("ui.main-window.header.presets", window, managerRenderer));
        manager = dynamic_cast<CPresetManager*>(window);
        ASSERT_NE(manager, nullptr);
        presets = manager->presetList();
    }

    // The user bank "Mine" [C, A, B] shown, its second preset selected by a click: the
    // preset list has the keys.
    void showMineWithTheListFocused()
    {
        ASSERT_NO_FATAL_FAILURE(storeUserBanks({{"Mine", {"222l:C", "222l:A", "222l:B"}}}));
        settle();
        clickParagraph(manager->bankList(), 0);
        clickParagraph(manager->bankList(), 2);
        settle();
        // A click on a row not selected yet: a click on the selected one asks for a rename.
        if (presets->wrapper()->selectedParagraph() == 1)
            clickParagraph(presets, 0);
        clickParagraph(presets, 1);
        settle(40);
        ASSERT_EQ(nameBox(), nullptr);
        ASSERT_EQ(presets->wrapper()->selectedParagraph(), 1);
    }
    // The open rename box's field, or null.
    CTextView* nameBox()
    {
        const CString box = presets->editBoxName();
        return box.isEmpty() ? nullptr : dynamic_cast<CTextView*>(root->findObject(box + ".readout"));
    }
    std::string nameBoxText()
    {
        CTextView* box = nameBox();
        return box ? utf8(box->wrapper()->paragraph(0).displayText) : std::string("(no box)");
    }
    // Click-and-wait on the selected preset: its rename box opens.
    void openTheRenameBox()
    {
        clickParagraph(presets, presets->wrapper()->selectedParagraph());
        settle(40);
        ASSERT_NE(nameBox(), nullptr) << "the rename box is open";
    }
    void press(platform::CPlatformWindow& w, const Key& k)
    {
        windows.keyDown(w, k.key, k.text, k.modifiers);
        windows.keyUp(w, k.key, k.text, k.modifiers);
    }
    static size_t hostKeys(platform::CPlatformWindow& w)
    {
        return platform::CHeadlessWindowSystem::headless(*w.contentView()).passedKeyEvents().size();
    }
    platform::CPlatformWindow& managerWindow() { return window(*managerRenderer); }

    CWindowRenderer* managerRenderer = nullptr;
    CPresetManager* manager = nullptr;
    CTextView* presets = nullptr;
};

} // namespace

// Each place of the editor (the main window, the preset manager's list, name box and name
// on its way, a confirmation, the settings window, a read-out's edit in the tube window,
// the colour editor's list), each key: what the control that has the keys shows
// afterwards, and whether the host's window got the key (its press and its release, once)
// or not.
TEST_F(EditorKeys, AKeyGoesToTheControlThatUsesItAndEveryOtherKeyToTheHostOnce)
{
    CView* opened = nullptr; // a window a place opened
    CTextView* edit = nullptr;
    std::string editText;
    CTextView* colorList = nullptr;
    struct Place
    {
        const char* name;
        std::function<platform::CPlatformWindow*()> open; // the window the keys are typed in
        std::function<std::string()> shown;               // what its control shows after a key
        std::function<void()> close;
    };
    const Place places[] = {
        {"the main window",
         [&] {
             // A click on its background, beside the model selector: the user is there now.
             clickAt(*mainWindow, 30.0, 118.0);
             return &window(*mainWindow);
         },
         [] { return std::string(); }, [] {}},
        {"the preset list",
         [&] { return &managerWindow(); },
         [&] { return "row " + std::to_string(presets->wrapper()->selectedParagraph()); }, [] {}},
        {"an open name box",
         [&]() -> platform::CPlatformWindow* {
             openTheRenameBox();
             return &managerWindow();
         },
         [&] { return nameBoxText(); },
         [&] {
             press(managerWindow(), {"Escape", CVirtualKey::Escape, u"\x1b", 0});
             settle(2);
         }},
        {"a name on its way",
         [&] {
             // "+" and the key at once: the new preset's box opens once its sound is captured.
             CView* add = view(manager, "c.presets.buttons.add");
             const CViewAreaRect& r = add->totalRect();
             const double x = r.x + r.width * 0.5;
             const double y = r.y + r.height * 0.5;
             windows.mouseMove(managerWindow(), x, y, 0);
             windows.mouseDown(managerWindow(), x, y, 0, 1, 0);
             windows.mouseUp(managerWindow(), x, y, 0, 1, 0);
             return &managerWindow();
         },
         [&] {
             settle(40);
             return nameBoxText();
         },
         [&] {
             press(managerWindow(), {"Escape", CVirtualKey::Escape, u"\x1b", 0});
             settle(2);
         }},
        {"a confirmation",
         [&]() -> platform::CPlatformWindow* {
             opened = clickOpen(view(manager, "c.presets.buttons.delete"));
             return opened ? &window(*rendererOf(opened)) : nullptr;
         },
         [&] { return std::string(openedWindow<CView>(view(manager, "c.presets.buttons.delete")) ? "asks" : "gone"); },
         [&] { click(view(opened, "buttons.cancel")); }},
        {"the settings window",
         [&]() -> platform::CPlatformWindow* {
             opened = clickOpen(view("ui.main-window.header.settings"));
             return opened ? &window(*rendererOf(opened)) : nullptr;
         },
         [&] { return std::string(openedWindow<CView>(view("ui.main-window.header.settings")) ? "open" : "gone"); },
         [&] { click(view(opened, "title-bar.close")); }},
        {"a read-out's edit in the tube window",
         [&]() -> platform::CPlatformWindow* {
             opened = clickOpen(view("ui.main-window.tube.model-caption"));
             CView* readout = opened ? view(opened, "row0.mu.readout") : nullptr;
             if (!readout)
                 return nullptr;
             click(readout);
             edit = dynamic_cast<CTextView*>(readout->findObject(CString(".temp-editbox.readout")));
             editText = edit ? utf8(edit->wrapper()->paragraph(0).displayText) : std::string();
             return edit ? &window(*rendererOf(opened)) : nullptr;
         },
         [&] {
             if (!edit)
                 return std::string("(no edit)");
             return utf8(edit->wrapper()->paragraph(0).displayText) == editText ? std::string("as it was")
                                                                                : std::string("changed");
         },
         [&] {
             press(window(*rendererOf(opened)), {"Escape", CVirtualKey::Escape, u"\x1b", 0});
             settle(2);
             click(view(opened, "title-bar.close"));
         }},
        {"the colour list",
         [&]() -> platform::CPlatformWindow* {
             opened = clickOpen(view("ui.main-window.header.settings"));
             CView* colors = opened ? clickOpen(view(opened, "whats-new.colors")) : nullptr;
             colorList = colors ? dynamic_cast<CTextView*>(view(colors, "picker.color-selector.list")) : nullptr;
             if (!colorList)
                 return nullptr;
             clickParagraph(colorList, 1);
             return &window(*rendererOf(colors));
         },
         [&] { return "row " + std::to_string(colorList->wrapper()->selectedParagraph()); },
         [&] {
             click(view(openedWindow<CView>(view(opened, "whats-new.colors")), "title-bar.close"));
             click(view(opened, "title-bar.close"));
         }},
    };
    struct Case
    {
        const char* place;
        const Key& key;
        const char* shown;
        bool host;
    };
    const Case cases[] = {
        {"the main window", kDown, "", true},
        {"the main window", kCtrlS, "", true},
        {"the main window", kSpace, "", true},
        {"the main window", kLetter, "", true},
        {"the main window", kShiftAlone, "", true},
        {"the preset list", kDown, "row 2", false},
        {"the preset list", kCtrlS, "row 1", true},
        {"the preset list", kSpace, "row 1", true},
        {"the preset list", kLetter, "row 1", true},
        {"the preset list", kShiftAlone, "row 1", true},
        {"an open name box", kDown, "A", false},
        {"an open name box", kCtrlS, "A", true},
        {"an open name box", kSpace, " ", false},
        {"an open name box", kLetter, "k", false},
        {"an open name box", kShiftAlone, "A", false},
        {"a name on its way", kDown, "Clean Warmth", false},
        {"a name on its way", kCtrlS, "Clean Warmth", true},
        {"a name on its way", kSpace, " ", false},
        {"a name on its way", kLetter, "k", false},
        {"a name on its way", kShiftAlone, "Clean Warmth", false},
        {"a confirmation", kDown, "asks", true},
        {"a confirmation", kCtrlS, "asks", true},
        {"a confirmation", kSpace, "asks", true},
        {"a confirmation", kLetter, "asks", true},
        {"a confirmation", kShiftAlone, "asks", true},
        {"the settings window", kDown, "open", true},
        {"the settings window", kCtrlS, "open", true},
        {"the settings window", kSpace, "open", true},
        {"the settings window", kLetter, "open", true},
        {"the settings window", kShiftAlone, "open", true},
        {"a read-out's edit in the tube window", kDown, "as it was", false},
        {"a read-out's edit in the tube window", kCtrlS, "as it was", true},
        {"a read-out's edit in the tube window", kSpace, "as it was", false}, // not a digit: refused
        {"a read-out's edit in the tube window", kLetter, "as it was", false},
        {"a read-out's edit in the tube window", kShiftAlone, "as it was", false},
        {"the colour list", kDown, "row 2", false},
        {"the colour list", kCtrlS, "row 1", true},
        {"the colour list", kSpace, "row 1", true},
        {"the colour list", kLetter, "row 1", true},
        {"the colour list", kShiftAlone, "row 1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.place) + ", " + c.key.name);
        const Place* place = nullptr;
        for (const Place& p : places)
            if (std::string(p.name) == c.place)
                place = &p;
        ASSERT_NE(place, nullptr);
        ASSERT_NO_FATAL_FAILURE(showMineWithTheListFocused());
        platform::CPlatformWindow* w = place->open();
        ASSERT_NE(w, nullptr);
        const size_t before = hostKeys(*w);
        press(*w, c.key);
        EXPECT_EQ(place->shown(), c.shown) << "what the control shows";
        EXPECT_EQ(hostKeys(*w) - before, c.host ? 2u : 0u) << "the host got the press and the release";
        place->close();
        settle(2);
    }
}

// When a name box ends (Return, Escape, the on-screen keyboard's OK) or a confirmation is
// answered, the preset list has the keys again: an arrow moves the selection (Down, or Up
// from the last row), and the host gets no arrow.
TEST_F(EditorKeys, TheListHasTheKeysAgainWhenANameBoxOrAConfirmationEnds)
{
    const Key escape{"Escape", CVirtualKey::Escape, u"\x1b", 0};
    const Key enter{"Return", CVirtualKey::Return, u"\r", 0};
    const Key up{"Up", CVirtualKey::UpArrow, u"", 0};
    CView* deleteButton = view(manager, "c.presets.buttons.delete");
    struct Case
    {
        const char* name;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"a rename ended by Return",
         [&] {
             openTheRenameBox();
             press(managerWindow(), kLetter);
             press(managerWindow(), enter);
         }},
        {"a rename ended by Escape",
         [&] {
             openTheRenameBox();
             press(managerWindow(), escape);
         }},
        {"a rename ended by the keyboard's OK",
         [&] {
             openTheRenameBox();
             CView* keyboard = openedWindow<CView>(nameBox());
             ASSERT_NE(keyboard, nullptr) << "the on-screen keyboard shows";
             click(view(keyboard, "main.special.row-ok.kok"));
         }},
        {"a new preset named with Return",
         [&] {
             click(view(manager, "c.presets.buttons.add"));
             settle(40);
             ASSERT_NE(nameBox(), nullptr);
             press(managerWindow(), kLetter);
             press(managerWindow(), enter);
         }},
        {"a new preset named while the bank list had the keys",
         [&] {
             // Another bank, then Mine again: the bank list has the keys.
             clickParagraph(manager->bankList(), 1);
             clickParagraph(manager->bankList(), 2);
             settle(40);
             click(view(manager, "c.presets.buttons.add"));
             settle(40);
             ASSERT_NE(nameBox(), nullptr);
             press(managerWindow(), kLetter);
             press(managerWindow(), enter);
         }},
        {"a confirmation cancelled",
         [&] {
             CView* asked = clickOpen(deleteButton);
             ASSERT_NE(asked, nullptr);
             click(view(asked, "buttons.cancel"));
         }},
        {"a confirmation closed with Escape",
         [&] {
             CView* asked = clickOpen(deleteButton);
             ASSERT_NE(asked, nullptr);
             press(window(*rendererOf(asked)), escape);
         }},
        {"a confirmation confirmed",
         [&] {
             CView* asked = clickOpen(deleteButton);
             ASSERT_NE(asked, nullptr);
             click(view(asked, "buttons.confirm"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(showMineWithTheListFocused());
        ASSERT_NO_FATAL_FAILURE(c.end());
        settle(3);
        ASSERT_EQ(nameBox(), nullptr) << "the name box closed";
        ASSERT_EQ(openedWindow<CView>(deleteButton), nullptr) << "the confirmation closed";
        const int32_t selected = presets->wrapper()->selectedParagraph();
        ASSERT_GE(selected, 0);
        const bool last = selected + 1 == presets->wrapper()->paragraphCount();
        const size_t before = hostKeys(managerWindow());
        press(managerWindow(), last ? up : kDown);
        settle(2);
        EXPECT_EQ(presets->wrapper()->selectedParagraph(), last ? selected - 1 : selected + 1)
            << "the arrow moved the selection";
        EXPECT_EQ(hostKeys(managerWindow()), before) << "the host got no arrow";
    }
}

} // namespace zek::test
