// The on-screen keyboard of the product's editor on a real instance in process: the
// preset window's in-place editor opens it and keeps the key focus while it is open and
// while its keys are clicked; the keys typed rename the new bank, which the store then
// holds; OK ends the editing and closes the keyboard. Wherever a field opens it, the
// keyboard lies outside the field's window, never over its rows, buttons or controls.

#include "EditorWindowsTestSupport.h"

#include "Audio/CAudioPreset.h"
#include "UI/Presets/CPresetBankList.h"
#include "UI/Presets/CPresetManager.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace zek::test {
namespace {

class KeyboardWindow : public EditorWindowsTest
{
protected:
    void SetUp() override
    {
        EditorWindowsTest::SetUp();
        CView* window = nullptr;
        ASSERT_NO_FATAL_FAILURE(openEditorAndWindow("ui.main-window.header.presets", window, renderer));
        manager = dynamic_cast<CPresetManager*>(window);
        ASSERT_NE(manager, nullptr);
    }

    // The user banks' names as the store holds them.
    static std::vector<std::string> storedBankNames()
    {
        CPresetBankList list;
        bool found = false;
        EXPECT_EQ(takeMessage(list.load(CAppDataLocal::global(), CString("shared-banks"), true, found)), "");
        std::vector<std::string> out;
        for (int32_t k = 0; k < list.count(); ++k)
            out.push_back(utf8(list.bank(k)->name()));
        return out;
    }
    // The in-place editor's field, while it is open.
    CTextView* field()
    {
        const CString box = manager->bankList()->editBoxName();
        return box.isEmpty() ? nullptr : dynamic_cast<CTextView*>(root->findObject(box + ".readout"));
    }

    // A click on the banks' "+": the new bank's name opens in its field, which opens its
    // keyboard. Fails the test when either is missing.
    void startNewBankRename(CTextView*& edited, CView*& keyboard)
    {
        click(view(manager, "c.banks.buttons.add"));
        settle();
        edited = field();
        ASSERT_NE(edited, nullptr) << "the in-place editor is open";
        keyboard = openedWindow<CView>(edited);
        ASSERT_NE(keyboard, nullptr) << "the field opened its keyboard";
    }

    int visibleWindows()
    {
        int count = 0;
        for (platform::CPlatformWindow* w : windows.windows())
            count += w->isVisible() ? 1 : 0;
        return count;
    }

    CPresetManager* manager = nullptr;
    CWindowRenderer* renderer = nullptr;
};

TEST_F(KeyboardWindow, KeysTypedOnItRenameANewBank)
{
    const int shown = visibleWindows();
    CTextView* edited = nullptr;
    CView* keyboard = nullptr;
    ASSERT_NO_FATAL_FAILURE(startNewBankRename(edited, keyboard));
    CWindowRenderer* keys = rendererOf(keyboard);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(visibleWindows(), shown + 1);
    EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "virtual_keyboard_x1", picture(*keys)));
    // The keyboard's own opening leaves the focus where it was; the field's window
    // remembers it as the keyboard it opened last.
    ASSERT_EQ(field(), edited);
    EXPECT_EQ(utf8(renderer->getAttrString("last-virtual-keyboard")), utf8(keys->getFullName()));

    // Letters are capitals until CAPS is pressed; each press keeps the field editing.
    struct Case { const char* key; const char* text; };
    const Case cases[] = {
        {"main.alpha.row2.kM", "M"},    // typed over the selected "Bank"
        {"main.alpha.caps",    "M"},
        {"main.alpha.row0.kI", "Mi"},
        {"main.alpha.row2.kN", "Min"},
        {"main.alpha.row0.kE", "Mine"},
        {"main.digits.row3.k0", "Mine0"},
        {"main.special.row-bkspace.kbkspace", "Mine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        CView* key = view(keyboard, c.key);
        ASSERT_NE(key, nullptr);
        click(key);
        ASSERT_EQ(field(), edited) << "the field still edits";
        EXPECT_EQ(utf8(edited->wrapper()->paragraph(0).displayText), c.text);
        EXPECT_EQ(openedWindow<CView>(edited), keyboard) << "the keyboard stays";
    }

    click(view(keyboard, "main.special.row-ok.kok"));
    settle();
    EXPECT_EQ(field(), nullptr) << "OK ends the editing";
    EXPECT_EQ(storedBankNames(), (std::vector<std::string>{"Mine"}));
    EXPECT_EQ(visibleWindows(), shown) << "the keyboard closed with the editor";
}

// The CAPS key shows whether capitals are on, as the other two-state buttons show theirs:
// lit while they are (as the keyboard opens), plain once it is pressed, lit again at the
// next press; a letter key looks the same throughout.
TEST_F(KeyboardWindow, TheCapsKeyShowsWhetherCapitalsAreOn)
{
    CTextView* edited = nullptr;
    CView* keyboard = nullptr;
    ASSERT_NO_FATAL_FAILURE(startNewBankRename(edited, keyboard));
    CView* caps = view(keyboard, "main.alpha.caps");
    CView* letter = view(keyboard, "main.alpha.row0.kQ");
    ASSERT_NE(caps, nullptr);
    ASSERT_NE(letter, nullptr);
    // The pointer on the keyboard's background, off every key: no hover in the pictures.
    platform::CPlatformWindow& keys = window(*rendererOf(keyboard));
    pointerAway(keys);
    const RgbImage capsOn = picture(caps);
    const RgbImage letterLook = picture(letter);
    click(caps);
    pointerAway(keys);
    ASSERT_EQ(field(), edited) << "the field still edits";
    const RgbImage capsOff = picture(caps);
    EXPECT_FALSE(capsOff == capsOn) << "the key looks different with capitals off";
    EXPECT_TRUE(picture(letter) == letterLook);
    click(caps);
    pointerAway(keys);
    EXPECT_TRUE(picture(caps) == capsOn) << "lit again";
}

// What the user sees while typing on the keyboard: the field, in its own window, shows
// each key as it is pressed, not the old name until OK.
TEST_F(KeyboardWindow, TheFieldShowsEachKeyAsItIsTyped)
{
    CTextView* edited = nullptr;
    CView* keyboard = nullptr;
    ASSERT_NO_FATAL_FAILURE(startNewBankRename(edited, keyboard));
    CWindowRenderer* fieldWindow = edited->getWindowRenderer();
    ASSERT_NE(fieldWindow, nullptr);
    // The field's pixels as its window shows them.
    const auto shown = [&] {
        const RgbImage whole = picture(*fieldWindow);
        const CViewAreaRect& r = edited->totalRect();
        std::vector<uint8_t> out;
        for (int y = int(r.y); y < int(r.y + r.height) && y < whole.height; ++y)
            for (int x = int(r.x); x < int(r.x + r.width) && x < whole.width; ++x)
                out.insert(out.end(), whole.pixel(x, y), whole.pixel(x, y) + 3);
        return out;
    };
    std::vector<uint8_t> before = shown();
    std::vector<std::vector<uint8_t>> seen{before};
    for (const char* key : {"main.alpha.row2.kM", "main.alpha.row0.kI", "main.alpha.row2.kN", "main.alpha.row0.kE"}) {
        SCOPED_TRACE(key);
        click(view(keyboard, key));
        settle(2);
        const std::vector<uint8_t> now = shown();
        EXPECT_TRUE(std::find(seen.begin(), seen.end(), now) == seen.end()) << "the field shows the key typed";
        seen.push_back(now);
    }
    click(view(keyboard, "main.special.row-ok.kok"));
    settle();
    EXPECT_EQ(storedBankNames(), (std::vector<std::string>{"MINE"})) << "capitals until CAPS is pressed";
}

// Cancel on the keyboard restores the name and closes the editor and the keyboard; the
// next rename gets a keyboard of its own.
TEST_F(KeyboardWindow, CancelKeepsTheName)
{
    const int shown = visibleWindows();
    CTextView* edited = nullptr;
    CView* keyboard = nullptr;
    ASSERT_NO_FATAL_FAILURE(startNewBankRename(edited, keyboard));
    click(view(keyboard, "main.alpha.row1.kA"));
    ASSERT_EQ(utf8(edited->wrapper()->paragraph(0).displayText), "A");
    click(view(keyboard, "main.special.row-cancel.kcancel"));
    settle();
    EXPECT_EQ(field(), nullptr);
    EXPECT_EQ(storedBankNames(), (std::vector<std::string>{"Bank"}));
    EXPECT_EQ(visibleWindows(), shown);

    // The next rename opens a keyboard again (the window's last one is gone).
    click(view(manager, "c.banks.buttons.add"));
    settle();
    ASSERT_NE(field(), nullptr);
    EXPECT_NE(openedWindow<CView>(field()), nullptr);
    EXPECT_EQ(visibleWindows(), shown + 1);
}

// The digits-only keyboard, made for the preset window as a field makes it: its keys as
// the product lays them out.
TEST_F(KeyboardWindow, TheDigitalKeyboardPaintsAsTheGoldenShows)
{
    CView* keyboard = nullptr;
    ASSERT_EQ(takeMessage(manager->createChild(keyboard, CString("ui:virtual-keyboard-digital"), CString("keyboard"), true,
                                               nullptr, nullptr)),
              "");
    ASSERT_NE(keyboard, nullptr);
    settle();
    EXPECT_EQ(view(keyboard, "main.alpha"), nullptr);
    CWindowRenderer* keys = rendererOf(keyboard);
    ASSERT_NE(keys, nullptr);
    EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "virtual_keyboard_digital_x1", picture(*keys)));
}

// Where the on-screen keyboards open: below the window that holds the field, centred on
// it, or above that window when the desktop has put it at the bottom of the screen; so a
// click aimed at a row, button or control of that window never lands on a key. Each edit
// opens as a user opens it: a click on the selected preset and the wait (the top row,
// the lowest row shown whole), a click on a read-out of the main window or of the tube
// window. The frames are the headless window system's.
class KeyboardPlacement : public EditorWindowsTest
{
protected:
    // A window's frame on the screen (top-left origin).
    CRectD frameOf(CWindowRenderer& renderer)
    {
        const platform::CRectF f = window(renderer).frame();
        return {f.x, windows.mainDisplayHeight() - (f.y + f.height), f.width, f.height};
    }
    // Where the desktop (or the host) puts the window: as it opened, or with its bottom
    // edge on the screen's.
    void place(CWindowRenderer& renderer, bool atTheScreensBottom)
    {
        if (!atTheScreensBottom)
            return;
        platform::CPlatformWindow& w = window(renderer);
        const platform::CRectF f = w.frame();
        w.setFrame({f.x, 0.0, f.width, f.height}, true);
        settle(2);
    }
    // The keyboard the field (looked up anew each tick) opens, as the user waits for it:
    // null when none shows within 1.5 s.
    CView* awaitKeyboard(const std::function<CObject*()>& field)
    {
        for (int tick = 0; tick < 60; ++tick) {
            settle(1);
            if (CObject* edited = field())
                if (CView* keyboard = openedWindow<CView>(edited))
                    return keyboard;
        }
        return nullptr;
    }

    // The preset manager showing the user bank "Mine" of twelve presets; a click on its top
    // row, or on the lowest row shown whole, selected, and the wait open the row's rename
    // box with its keyboard.
    void renamePreset(bool lowest, bool atTheScreensBottom, CWindowRenderer*& edited, CView*& keyboard)
    {
        std::vector<std::string> names;
        for (int i = 1; i <= 12; ++i)
            names.push_back("222l:P" + std::to_string(i));
        ASSERT_NO_FATAL_FAILURE(storeUserBanks({{"Mine", names}}));
        settle();
        auto* manager = clickOpen<CPresetManager>(view("ui.main-window.header.presets"));
        ASSERT_NE(manager, nullptr);
        edited = rendererOf(manager);
        ASSERT_NE(edited, nullptr);
        place(*edited, atTheScreensBottom);
        clickParagraph(manager->bankList(), 0);
        clickParagraph(manager->bankList(), 2);
        settle();
        CTextView* presets = manager->presetList();
        ASSERT_EQ(presets->wrapper()->paragraphCount(), 12);
        int32_t row = 0;
        const CViewAreaRect& clip = presets->clipRect();
        while (lowest && row + 1 < presets->wrapper()->paragraphCount()) {
            const CTextWrapper::Paragraph& next = presets->wrapper()->paragraph(row + 1);
            if (presets->totalRect().y + 2.0 + next.y + next.height > clip.y + clip.height)
                break;
            ++row;
        }
        ASSERT_TRUE(!lowest || row > 0);
        if (presets->wrapper()->selectedParagraph() != row)
            clickParagraph(presets, row);
        settle(40);
        ASSERT_EQ(presets->wrapper()->selectedParagraph(), row);
        clickParagraph(presets, row);
        keyboard = awaitKeyboard([&]() -> CObject* {
            const CString box = presets->editBoxName();
            return box.isEmpty() ? nullptr : root->findObject(box + ".readout");
        });
    }
    // A click on the read-out (a path under the window's root view) of the main window, or
    // of the window a click on the opener opens, opens its edit box with the keypad.
    void editReadOut(const char* opener, const char* path, bool atTheScreensBottom, CWindowRenderer*& edited,
                     CView*& keyboard)
    {
        CView* rootView = opener ? clickOpen(view(opener)) : mainWindow->rootView();
        ASSERT_NE(rootView, nullptr);
        edited = rendererOf(rootView);
        ASSERT_NE(edited, nullptr);
        place(*edited, atTheScreensBottom);
        CView* readout = view(rootView, path);
        ASSERT_NE(readout, nullptr);
        click(readout);
        keyboard = awaitKeyboard([&] { return readout->findObject(CString(".temp-editbox.readout")); });
    }
};

TEST_F(KeyboardPlacement, OpensOutsideTheWindowItEdits)
{
    using Open = std::function<void(bool atTheScreensBottom, CWindowRenderer*&, CView*&)>;
    const Open topRow = [&](bool bottom, CWindowRenderer*& w, CView*& k) { renamePreset(false, bottom, w, k); };
    const Open lowestRow = [&](bool bottom, CWindowRenderer*& w, CView*& k) { renamePreset(true, bottom, w, k); };
    const Open mainReadOut = [&](bool bottom, CWindowRenderer*& w, CView*& k) {
        editReadOut(nullptr, "knobs.voltage.readout", bottom, w, k);
    };
    const Open tubeReadOut = [&](bool bottom, CWindowRenderer*& w, CView*& k) {
        editReadOut("ui.main-window.tube.model-caption", "row0.mu.readout", bottom, w, k);
    };
    struct Case
    {
        const char* name;
        Open open;
        bool atTheScreensBottom;
    };
    const Case cases[] = {
        {"the top preset's rename box",                        topRow,      false},
        {"the lowest preset's rename box",                     lowestRow,   false},
        {"a read-out of the main window",                      mainReadOut, false},
        {"a read-out of the tube window",                      tubeReadOut, false},
        {"the top preset's rename box, at the screen's bottom", topRow,     true},
        {"the lowest preset's rename box, at the screen's bottom", lowestRow, true},
        {"a read-out of the main window, at the screen's bottom", mainReadOut, true},
        {"a read-out of the tube window, at the screen's bottom", tubeReadOut, true},
    };
    const CRectD screen{0.0, 25.0, 1920.0, 1055.0}; // the visible frame
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openEditor(1.0));
        CWindowRenderer* edited = nullptr;
        CView* keyboard = nullptr;
        ASSERT_NO_FATAL_FAILURE(c.open(c.atTheScreensBottom, edited, keyboard));
        ASSERT_NE(keyboard, nullptr) << "the keyboard shows";
        CWindowRenderer* keys = rendererOf(keyboard);
        ASSERT_NE(keys, nullptr);
        ASSERT_TRUE(window(*keys).isVisible());
        const CRectD w = frameOf(*edited);
        const CRectD k = frameOf(*keys);
        if (c.atTheScreensBottom) {
            EXPECT_EQ(w.y + w.height, screen.y + screen.height) << "the window at the screen's bottom";
            EXPECT_EQ(k.y + k.height, w.y) << "just above the window";
        } else {
            EXPECT_EQ(k.y, w.y + w.height) << "just below the window";
        }
        EXPECT_NEAR(k.x + k.width / 2, w.x + w.width / 2, 0.5) << "centred on the window";
        EXPECT_TRUE(k.x >= screen.x && k.y >= screen.y && k.x + k.width <= screen.x + screen.width &&
                    k.y + k.height <= screen.y + screen.height)
            << "on the screen";
    }
}

} // namespace
} // namespace zek::test
