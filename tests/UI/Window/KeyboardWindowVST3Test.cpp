// The on-screen keyboard of the product's editor on a real instance in process: the
// preset window's in-place editor opens it and keeps the key focus while it is open and
// while its keys are clicked; the keys typed rename the new bank, which the store then
// holds; OK ends the editing and closes the keyboard. Wherever a field opens it, the
// keyboard lies outside the field's window and the editor's other windows (and, for the
// main window inside a host, outside the host's window), never over their rows, buttons
// or controls; it closes when the host moves its window.

#include "EditorWindowsTestSupport.h"

#include "Audio/CAudioPreset.h"
#include "UI/Presets/CPresetBankList.h"
#include "Platform/HeadlessHostView.h"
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

    // Puts the window's top left at (x, y) on the screen, as the desktop would.
    void moveTo(CWindowRenderer& renderer, double x, double y)
    {
        platform::CPlatformWindow& w = window(renderer);
        const platform::CRectF f = w.frame();
        w.setFrame({x, windows.mainDisplayHeight() - (y + f.height), f.width, f.height}, true);
        settle(2);
    }
    // The preset manager showing the user bank "Mine" of twelve presets.
    void openManager(CPresetManager*& manager, CWindowRenderer*& renderer)
    {
        std::vector<std::string> names;
        for (int i = 1; i <= 12; ++i)
            names.push_back("222l:P" + std::to_string(i));
        ASSERT_NO_FATAL_FAILURE(storeUserBanks({{"Mine", names}}));
        settle();
        manager = clickOpen<CPresetManager>(view("ui.main-window.header.presets"));
        ASSERT_NE(manager, nullptr);
        renderer = rendererOf(manager);
        ASSERT_NE(renderer, nullptr);
    }
    // The preset manager showing the user bank "Mine" of twelve presets; a click on its top
    // row, or on the lowest row shown whole, selected, and the wait open the row's rename
    // box with its keyboard.
    void renamePreset(bool lowest, bool atTheScreensBottom, CWindowRenderer*& edited, CView*& keyboard)
    {
        CPresetManager* manager = nullptr;
        ASSERT_NO_FATAL_FAILURE(openManager(manager, edited));
        place(*edited, atTheScreensBottom);
        ASSERT_NO_FATAL_FAILURE(renameRow(manager, lowest, keyboard));
    }
    // In the manager's bank "Mine", a click on the top row, or on the lowest row shown
    // whole, selected, and the wait open the row's rename box with its keyboard.
    void renameRow(CPresetManager* manager, bool lowest, CView*& keyboard)
    {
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
    static bool overlaps(const CRectD& a, const CRectD& b)
    {
        return std::min(a.x + a.width, b.x + b.width) > std::max(a.x, b.x) &&
               std::min(a.y + a.height, b.y + b.height) > std::max(a.y, b.y);
    }
    static bool inside(const CRectD& a, const CRectD& screen)
    {
        return a.x >= screen.x && a.y >= screen.y && a.x + a.width <= screen.x + screen.width &&
               a.y + a.height <= screen.y + screen.height;
    }
    static std::string rectText(const CRectD& r)
    {
        return std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + " x " +
               std::to_string(r.height);
    }
    // Where the keyboard lies from a window: right next to it on that side, centred on it.
    enum class Side
    {
        Below,
        Above,
        Right,
        Left,
    };
    static void expectNextTo(const CRectD& k, const CRectD& w, Side side)
    {
        SCOPED_TRACE("the keyboard at " + rectText(k) + ", the window at " + rectText(w));
        switch (side) {
        case Side::Below: EXPECT_EQ(k.y, w.y + w.height) << "just below"; break;
        case Side::Above: EXPECT_EQ(k.y + k.height, w.y) << "just above"; break;
        case Side::Right: EXPECT_EQ(k.x, w.x + w.width) << "just right of it"; break;
        case Side::Left: EXPECT_EQ(k.x + k.width, w.x) << "just left of it"; break;
        }
        if (side == Side::Below || side == Side::Above) {
            EXPECT_NEAR(k.x + k.width / 2, w.x + w.width / 2, 0.5) << "centred on it";
        } else {
            EXPECT_NEAR(k.y + k.height / 2, w.y + w.height / 2, 0.5) << "centred on it";
        }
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

// The keyboard lies clear of every window of the editor, not only of the window it edits:
// with the preset manager just above the main window, a rename keyboard below the
// manager would lie over the main window's header, and with the manager right under the
// main window at the screen's bottom, one above the manager over its read-outs and
// buttons; a read-out's keypad so over the manager. The desktop puts the main window
// (624 x 163) and the manager (544 x 330) where each case says (top lefts on the
// 1920 x 1080 screen, visible from y 25); the keyboard opens as the user opens it.
// Where the screen has room it meets neither window, right next to the window the case
// names; where it has none (a screen of 640 x 560), it lies next to the window it edits
// as before, on the side with room.
TEST_F(KeyboardPlacement, KeepsClearOfEveryWindowOfTheEditor)
{
    struct Case
    {
        const char* name;
        bool readOut;         // a main window read-out's keypad; else a preset's rename keyboard
        CPointD main;
        CPointD manager;
        Side side;            // where the keyboard lies
        bool nextToManager;   // of the manager; else of the main window
        bool smallScreen;     // 640 x 560: no place clear of both
    };
    const Case cases[] = {
        {"the manager just above the main window: above the manager",
         false, {648, 600}, {688, 270}, Side::Above, true, false},
        {"the manager right under the main window at the screen's bottom: right of it",
         false, {648, 587}, {688, 750}, Side::Right, true, false},
        {"the manager right of the main window: below it",
         false, {300, 471}, {924, 400}, Side::Below, true, false},
        {"the manager at the top edge, the main window under it: right of it",
         false, {648, 355}, {688, 25}, Side::Right, true, false},
        {"the manager at the left edge and the bottom, the main window above: right of it",
         false, {0, 587}, {0, 750}, Side::Right, true, false},
        {"the manager at the right edge and the bottom, the main window above: left of it",
         false, {1296, 587}, {1376, 750}, Side::Left, true, false},
        {"a read-out, the manager right under the main window: above the main window",
         true, {648, 300}, {688, 463}, Side::Above, false, false},
        {"a read-out, the manager above the main window: below the main window",
         true, {648, 600}, {688, 270}, Side::Below, false, false},
        {"a read-out, the main window near the bottom, the manager above it: right of it",
         true, {648, 900}, {688, 570}, Side::Right, false, false},
        {"no room on a small screen: above the manager, as before",
         false, {8, 25}, {48, 188}, Side::Above, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.smallScreen)
            windows.setScreens({{{0, 0, 640, 560}, {0, 0, 640, 535}, 1.0}});
        else
            windows.setScreens({});
        const CRectD screen = c.smallScreen ? CRectD{0, 25, 640, 535} : CRectD{0, 25, 1920, 1055};
        ASSERT_NO_FATAL_FAILURE(openEditor(1.0));
        CPresetManager* manager = nullptr;
        CWindowRenderer* managerWindow = nullptr;
        ASSERT_NO_FATAL_FAILURE(openManager(manager, managerWindow));
        moveTo(*mainWindow, c.main.x, c.main.y);
        moveTo(*managerWindow, c.manager.x, c.manager.y);
        const CRectD w = frameOf(*mainWindow);
        const CRectD m = frameOf(*managerWindow);
        ASSERT_EQ(rectText(w), rectText({c.main.x, c.main.y, 624, 163}));
        ASSERT_EQ(rectText(m), rectText({c.manager.x, c.manager.y, 544, 330}));

        CView* keyboard = nullptr;
        if (c.readOut) {
            CWindowRenderer* edited = nullptr;
            ASSERT_NO_FATAL_FAILURE(editReadOut(nullptr, "knobs.voltage.readout", false, edited, keyboard));
        } else {
            ASSERT_NO_FATAL_FAILURE(renameRow(manager, false, keyboard));
        }
        ASSERT_NE(keyboard, nullptr) << "the keyboard shows";
        CWindowRenderer* keys = rendererOf(keyboard);
        ASSERT_NE(keys, nullptr);
        ASSERT_TRUE(window(*keys).isVisible());
        const CRectD k = frameOf(*keys);
        expectNextTo(k, c.nextToManager ? m : w, c.side);
        EXPECT_TRUE(inside(k, screen)) << "on the screen: " << rectText(k);
        if (!c.smallScreen) {
            EXPECT_FALSE(overlaps(k, w)) << "clear of the main window: " << rectText(k);
            EXPECT_FALSE(overlaps(k, m)) << "clear of the manager: " << rectText(k);
        }
    }
    windows.setScreens({});
}

// The main window inside a host's view (a ZekHeadlessParent that names the host's
// window too): a read-out's keypad keeps clear of the host's window that holds the
// editor, as the X11 back-end reads that window's frame, so it covers neither the
// editor nor the host's title bar and toolbars; and it closes when the host moves its
// window (the view moves with it), so that a later click there is not a key of it.
class KeyboardInAHost : public KeyboardPlacement
{
protected:
    // The editor opened in the host's view at (x, y), inside the host's window; the
    // keypad a click on Voltage's read-out opens.
    void openInHost(const CRectD& hostWindow, const CPointD& viewAt, bool namesItsWindow, CView*& keypad)
    {
        record = ZekHeadlessParent{};
        record.structSize = namesItsWindow ? uint32_t(sizeof record) : kZekHeadlessParentSizeWithoutWindow;
        record.x = viewAt.x;
        record.y = viewAt.y;
        record.backingScale = 1.0;
        record.windowX = hostWindow.x;
        record.windowY = hostWindow.y;
        record.windowWidth = hostWindow.width;
        record.windowHeight = hostWindow.height;
        ASSERT_EQ(loadEditor(1.0, &record), "");
        ASSERT_NE(mainWindow, nullptr);
        settle();
        ASSERT_TRUE(mainWindow->isEmbedded());
        readout = view(mainWindow->rootView(), "knobs.voltage.readout");
        ASSERT_NE(readout, nullptr);
        clickHosted(readout);
        keypad = awaitKeyboard([&] { return readout->findObject(CString(".temp-editbox.readout")); });
    }
    // A click on the middle of a view of the main window, as the host hands it on.
    void clickHosted(CView* v)
    {
        platform::CPlatformView& hosted = *mainWindow->contentView()->platformView();
        const CViewAreaRect& r = v->totalRect();
        const double x = r.x + r.width * 0.5;
        const double y = r.y + r.height * 0.5;
        windows.mouseMove(hosted, x, y, 0);
        windows.mouseDown(hosted, x, y, 0, 1, 0);
        windows.mouseUp(hosted, x, y, 0, 1, 0);
        settle(2);
    }
    // The editor's view on the screen (top-left origin).
    CRectD viewFrame()
    {
        const platform::CRectF f = mainWindow->contentView()->platformView()->screenFrame();
        return {f.x, windows.mainDisplayHeight() - (f.y + f.height), f.width, f.height};
    }
    int visibleWindows()
    {
        int count = 0;
        for (platform::CPlatformWindow* w : windows.windows())
            count += w->isVisible() ? 1 : 0;
        return count;
    }

    ZekHeadlessParent record{};
    CView* readout = nullptr;
};

// Below the host's window, centred on it; above it at the screen's bottom; a maximised
// host leaves no room clear of its window: below the editor's view then, over the host's
// window but clear of the editor; a host that names no window: below the view.
TEST_F(KeyboardInAHost, AReadOutsKeypadKeepsClearOfTheHostsWindow)
{
    struct Case
    {
        const char* name;
        CRectD hostWindow;
        CPointD view;
        bool namesItsWindow;
        bool nextToHostWindow; // else next to the view
        Side side;
    };
    const Case cases[] = {
        {"room below the host's window",          {500, 300, 700, 260}, {538, 340}, true,  true,  Side::Below},
        {"the host's window at the screen's bottom", {500, 820, 700, 260}, {538, 860}, true, true, Side::Above},
        {"a maximised host: below the view",      {0, 25, 1920, 1055},  {648, 471}, true,  false, Side::Below},
        {"a host that names no window",           {500, 300, 700, 260}, {538, 340}, false, false, Side::Below},
    };
    const CRectD screen{0, 25, 1920, 1055};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CView* keypad = nullptr;
        ASSERT_NO_FATAL_FAILURE(openInHost(c.hostWindow, c.view, c.namesItsWindow, keypad));
        ASSERT_NE(keypad, nullptr) << "the keypad shows";
        CWindowRenderer* keys = rendererOf(keypad);
        ASSERT_NE(keys, nullptr);
        ASSERT_TRUE(window(*keys).isVisible());
        const CRectD k = frameOf(*keys);
        const CRectD v = viewFrame();
        ASSERT_EQ(rectText(v), rectText({c.view.x, c.view.y, 624, 163}));
        expectNextTo(k, c.nextToHostWindow ? c.hostWindow : v, c.side);
        EXPECT_TRUE(inside(k, screen)) << rectText(k);
        EXPECT_FALSE(overlaps(k, v)) << "clear of the editor: " << rectText(k);
        if (c.nextToHostWindow) {
            EXPECT_FALSE(overlaps(k, c.hostWindow)) << "clear of the host's window: " << rectText(k);
        }
        closeEditor();
        settle(2);
    }
}

// The preset manager's rename keyboard keeps clear of the host's window that holds the
// editor too, not only of the editor's view in it: with the manager just above the host's
// window (its title bar and a toolbar 110 points tall above the view) it goes above the
// manager, not below it over the host's title bar and toolbar; a
// maximised host leaves no such place, and it keeps clear of the view and the manager.
TEST_F(KeyboardInAHost, ARenameKeyboardKeepsClearOfTheHostsWindow)
{
    struct Case
    {
        const char* name;
        CRectD hostWindow;
        CPointD view;
        CPointD manager;
        bool clearOfHost;
        Side side; // next to the manager
    };
    const Case cases[] = {
        {"the manager just above the host's window: above the manager",
         {500, 530, 700, 300}, {538, 640}, {580, 200}, true, Side::Above},
        {"a maximised host: right of the manager, clear of the view",
         {0, 25, 1920, 1055}, {648, 471}, {688, 100}, false, Side::Right},
    };
    const CRectD screen{0, 25, 1920, 1055};
    std::vector<std::string> names;
    for (int i = 1; i <= 12; ++i)
        names.push_back("222l:P" + std::to_string(i));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(storeUserBanks({{"Mine", names}}));
        record = ZekHeadlessParent{};
        record.structSize = uint32_t(sizeof record);
        record.x = c.view.x;
        record.y = c.view.y;
        record.backingScale = 1.0;
        record.windowX = c.hostWindow.x;
        record.windowY = c.hostWindow.y;
        record.windowWidth = c.hostWindow.width;
        record.windowHeight = c.hostWindow.height;
        ASSERT_EQ(loadEditor(1.0, &record), "");
        ASSERT_NE(mainWindow, nullptr);
        settle();
        CView* opener = view(mainWindow->rootView(), "header.presets");
        ASSERT_NE(opener, nullptr);
        clickHosted(opener);
        settle();
        auto* manager = openedWindow<CPresetManager>(opener);
        ASSERT_NE(manager, nullptr);
        CWindowRenderer* managerWindow = rendererOf(manager);
        ASSERT_NE(managerWindow, nullptr);
        moveTo(*managerWindow, c.manager.x, c.manager.y);
        CView* keyboard = nullptr;
        ASSERT_NO_FATAL_FAILURE(renameRow(manager, false, keyboard));
        ASSERT_NE(keyboard, nullptr) << "the keyboard shows";
        CWindowRenderer* keys = rendererOf(keyboard);
        ASSERT_NE(keys, nullptr);
        const CRectD k = frameOf(*keys);
        const CRectD m = frameOf(*managerWindow);
        expectNextTo(k, m, c.side);
        EXPECT_TRUE(inside(k, screen)) << rectText(k);
        EXPECT_FALSE(overlaps(k, m)) << "clear of the manager: " << rectText(k);
        EXPECT_FALSE(overlaps(k, viewFrame())) << "clear of the editor's view: " << rectText(k);
        if (c.clearOfHost) {
            EXPECT_FALSE(overlaps(k, c.hostWindow)) << "clear of the host's window: " << rectText(k);
        }
        closeEditor();
        settle(2);
    }
}

// The host moves its window (and the editor's view with it) while a read-out's keypad
// shows: the keypad closes and the edit ends, whichever way the window went, as they do
// when a window of the editor's own moves.
TEST_F(KeyboardInAHost, AReadOutsKeypadClosesWhenTheHostsWindowMoves)
{
    struct Case
    {
        const char* name;
        double dx, dy;
    };
    const Case cases[] = {
        {"80 points down", 0, 80},
        {"50 points left", -50, 0},
        {"one point up", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CView* keypad = nullptr;
        ASSERT_NO_FATAL_FAILURE(openInHost({500, 300, 700, 260}, {538, 340}, true, keypad));
        ASSERT_NE(keypad, nullptr) << "the keypad shows";
        ASSERT_EQ(visibleWindows(), 1);
        // Past the 0.2 s in which the edit's opening holds a focus loss off (the test's clock).
        settle(12);
        ASSERT_EQ(visibleWindows(), 1) << "it stays while the host's window stays";
        record.x += c.dx;
        record.y += c.dy;
        record.windowX += c.dx;
        record.windowY += c.dy;
        for (int tick = 0; tick < 40 && visibleWindows() > 0; ++tick)
            settle(1);
        EXPECT_EQ(visibleWindows(), 0) << "the keypad closed";
        EXPECT_EQ(readout->findObject(CString(".temp-editbox.readout")), nullptr) << "the edit ended";
        closeEditor();
        settle(2);
    }
}

} // namespace
} // namespace zek::test
