// The preset window of the product's editor, opened by the main window's "Presets"
// button, on a real instance in process with its settings in a temp folder: what it
// paints (goldens at scale 1 and 2), and a user bank made, renamed, filled, sorted,
// loaded and emptied through the window's own buttons, lists and confirmation windows,
// and a bank longer than its list scrolled to its end, with input injected through the
// headless windows.

#include "EditorWindowsTestSupport.h"
#include "support/CAppDataTestSupport.h"
#include "support/PresetBankText.h"

#include "Audio/CAudioPreset.h"
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Presets/CPresetBankList.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

namespace zek::test {
namespace {

using Strings = std::vector<std::string>;

// Host ids of the parameters the presets carry here.
constexpr Steinberg::Vst::ParamID kVoltageParam = 2;

class PresetManagerWindow : public EditorWindowsTest
{
protected:
    // The preset window, opened by a click on the main window's button.
    CPresetManager* openPresetWindow()
    {
        return clickOpen<CPresetManager>(view("ui.main-window.header.presets"));
    }

    static Strings items(CTextView* list)
    {
        Strings out;
        if (!list)
            return out;
        auto* values = dynamic_cast<CValueList*>(list->findObject(list->getAttrString("text-source")));
        if (!values)
            return {"?"};
        for (int32_t i = 0; i < values->values().count(); ++i)
            out.push_back(utf8(values->values()[i]));
        return out;
    }
    // Keys typed into the focused view of the window, then Return.
    void typeLine(CWindowRenderer& renderer, const std::string& text)
    {
        platform::CPlatformWindow& w = window(renderer);
        for (char c : text) {
            const std::u16string one(1, char16_t(c));
            windows.keyDown(w, platform::CVirtualKey::Other, one, 0);
            windows.keyUp(w, platform::CVirtualKey::Other, one, 0);
        }
        windows.keyDown(w, platform::CVirtualKey::Return, u"\r", 0);
        windows.keyUp(w, platform::CVirtualKey::Return, u"\r", 0);
        settle(2);
    }
    // The user banks as the store holds them: "<bank>: <preset> <preset>".
    static Strings storedBanks() { return storedUserBanks(); }
};

// Each list's delete button shows its glyph, a cross over the button's middle (drawn
// dim while the button is disabled, as here for the built-in banks), as the add button
// beside it shows its "+": the middle of each differs from the button's body beside it.
TEST_F(PresetManagerWindow, TheDeleteButtonsShowTheirGlyph)
{
    ASSERT_NO_FATAL_FAILURE(openEditor(1.0));
    CPresetManager* manager = openPresetWindow();
    ASSERT_NE(manager, nullptr);
    CWindowRenderer* renderer = rendererOf(manager);
    ASSERT_NE(renderer, nullptr);
    const RgbImage shown = picture(*renderer);
    const auto brightness = [&](double x, double y) {
        const uint8_t* p = shown.pixel(int(x), int(y));
        return int(p[0]) + int(p[1]) + int(p[2]);
    };
    for (const char* path : {"c.banks.buttons.add", "c.banks.buttons.delete", "c.presets.buttons.add",
                             "c.presets.buttons.delete"}) {
        SCOPED_TRACE(path);
        CView* button = view(manager, path);
        ASSERT_NE(button, nullptr);
        const CViewAreaRect& r = button->totalRect();
        const double middle = r.y + r.height / 2.0;
        const int body = brightness(r.x + 5.0, middle);
        EXPECT_GT(std::abs(brightness(r.x + r.width / 2.0, middle) - body), 40);
    }
}

TEST_F(PresetManagerWindow, PaintsAsTheGoldensShow)
{
    struct Case { const char* name; double scale; };
    const Case cases[] = {{"preset_manager_x1", 1.0}, {"preset_manager_x2", 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openEditor(c.scale));
        CPresetManager* manager = openPresetWindow();
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(items(manager->bankList()), (Strings{"Session Bank", "Factory ROM"}));
        CWindowRenderer* renderer = rendererOf(manager);
        ASSERT_NE(renderer, nullptr);
        EXPECT_TRUE(matchesGolden(editorGoldenFolders(), c.name, picture(*renderer)));
    }
}

// The session bank marks the host's current program with an arrow before its name, also
// while another preset is selected; the factory bank's list scrolls to its last program
// ("Mastering Air") shown whole.
TEST_F(PresetManagerWindow, MarksTheCurrentProgramAndScrollsToTheLastProgramWhole)
{
    constexpr Steinberg::Vst::ParamID kProgram = 999;
    ASSERT_NO_FATAL_FAILURE(openEditor(1.0));
    CPresetManager* manager = openPresetWindow();
    ASSERT_NE(manager, nullptr);
    CTextView* presets = manager->presetList();
    const int32_t programs = presets->wrapper()->paragraphCount();
    ASSERT_GE(programs, 3);
    effect->setParamNormalized(kProgram, 2.0 / double(programs - 1));
    settle();
    clickParagraph(presets, 1);
    settle();
    CWindowRenderer* renderer = rendererOf(manager);
    ASSERT_NE(renderer, nullptr);
    // The pointer off the lists: no hover band.
    windows.mouseMove(window(*renderer), 270.0, 318.0, 0);
    settle();
    EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "preset_manager_current_x1", picture(*renderer)));

    clickParagraph(manager->bankList(), 1);
    settle();
    const CTextWrapper& wrapper = *presets->wrapper();
    ASSERT_EQ(utf8(wrapper.paragraph(wrapper.paragraphCount() - 1).displayText), "Mastering Air");
    const double offset = wheelListToEnd(presets);
    double width = 0.0;
    double height = 0.0;
    presets->wrapper()->getTextSize(width, height);
    const CTextWrapper::Paragraph& last = wrapper.paragraph(wrapper.paragraphCount() - 1);
    const CViewAreaRect& total = presets->totalRect();
    const CViewAreaRect& clip = presets->clipRect();
    // Where the last row's bottom is drawn, in window pixels.
    const double bottom = total.y + last.y + last.height - offset * height;
    EXPECT_LE(bottom, clip.y + clip.height + 0.5) << "the last row ends inside the list";
    windows.mouseMove(window(*renderer), 270.0, 318.0, 0);
    settle();
    EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "preset_manager_factory_end_x1", picture(*renderer)));
}

// A user bank of a hundred presets, more than its list shows at once: the scroller shows
// beside the list, and its last preset is reached each way a user scrolls (the wheel, the
// bar's thumb dragged down, the lower arrow held, the End key), then selected by a click
// and activated.
class PresetManagerWindowHundred : public PresetManagerWindow
{
protected:
    void SetUp() override
    {
        PresetManagerWindow::SetUp();
        ASSERT_NO_FATAL_FAILURE(storeHundredPresetBank());
    }
    // The preset window with the bank chosen; its preset list.
    CTextView* openHundred(double scale = 1.0)
    {
        openEditor(scale);
        settle(2);
        manager = openPresetWindow();
        if (!manager)
            return nullptr;
        const Strings banks = items(manager->bankList());
        const auto hundred = std::find(banks.begin(), banks.end(), "Hundred");
        if (hundred == banks.end())
            return nullptr;
        // A click on the bank already chosen, left to wait, would start its rename.
        const int32_t row = int32_t(hundred - banks.begin());
        if (manager->bankList()->wrapper()->selectedParagraph() != row) {
            clickParagraph(manager->bankList(), row);
            settle();
        }
        return manager->presetList();
    }
    static CView* scrollerPart(CTextView* list, const char* name)
    {
        return dynamic_cast<CView*>(list->findObject(CString(".scroller-v.") + name));
    }
    // Drags the bar's thumb from its top to past the bar's end.
    double dragThumbToEnd(CTextView* list)
    {
        CView* bar = scrollerPart(list, "bar");
        platform::CPlatformWindow& w = window(*list->getWindowRenderer());
        const CViewAreaRect& r = bar->totalRect();
        const double x = r.x + r.width * 0.5;
        const double y = r.y + 4.0; // on the thumb, which stands at the top
        windows.enter(w);
        windows.mouseMove(w, x, y, 0);
        windows.mouseDown(w, x, y, 0, 1, 0);
        settle(1);
        for (int step = 1; step <= 10; ++step) {
            windows.mouseMove(w, x, y + r.height * 0.1 * step, 0);
            settle(1);
        }
        windows.mouseUp(w, x, y + r.height, 0, 1, 0);
        settle(1);
        return list->getAttrDouble("offset-y");
    }
    void key(CTextView* list, platform::CVirtualKey code)
    {
        platform::CPlatformWindow& w = window(*list->getWindowRenderer());
        windows.keyDown(w, code, u"", 0);
        windows.keyUp(w, code, u"", 0);
        settle(1);
    }
    bool lastRowShown(CTextView* list)
    {
        // The whole content's height (text and borders): the clip height over "ratio-y".
        const double clip = list->clipRect().height;
        const double top = list->getAttrDouble("offset-y") * clip / list->getAttrDouble("ratio-y");
        const CTextWrapper::Paragraph& p = list->wrapper()->paragraph(99);
        return p.y >= top && p.y + p.height <= top + clip + 3.0;
    }

    CPresetManager* manager = nullptr;
};

TEST_F(PresetManagerWindowHundred, TheLastPresetIsReachedEveryWayAndActivated)
{
    enum class Way { wheel, dragBar, holdArrow, endKey };
    struct Case { const char* name; Way way; };
    const Case cases[] = {{"wheel", Way::wheel}, {"bar dragged", Way::dragBar}, {"arrow held", Way::holdArrow},
                          {"End key", Way::endKey}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextView* list = openHundred();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(items(list).size(), 100u);
        ASSERT_EQ(list->wrapper()->paragraphCount(), 100);
        if (list->wrapper()->selectedParagraph() == 99) {
            // The preset chosen last time: the list opens with it in view. Home goes back.
            EXPECT_TRUE(lastRowShown(list));
            ASSERT_NO_FATAL_FAILURE(clickParagraph(list, 95)); // the key focus to the list
            key(list, platform::CVirtualKey::Home);
            EXPECT_EQ(list->wrapper()->selectedParagraph(), 0);
            EXPECT_EQ(list->getAttrDouble("offset-y"), 0.0);
        }
        ASSERT_FALSE(lastRowShown(list));
        CView* bar = scrollerPart(list, "bar");
        ASSERT_NE(bar, nullptr);
        EXPECT_GT(bar->totalRect().width, 0.0) << "the scroller shows";
        const double end = 1.0 - list->getAttrDouble("ratio-y");

        switch (c.way) {
        case Way::wheel:
            EXPECT_NEAR(wheelListToEnd(list), end, 1e-9);
            // The list's last rows beside the scroller at its end.
            EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "preset_manager_hundred_end_x1",
                                      picture(*list->getWindowRenderer())));
            break;
        case Way::dragBar:
            EXPECT_NEAR(dragThumbToEnd(list), end, 1e-9);
            break;
        case Way::holdArrow:
            EXPECT_NEAR(holdUntilStill(list, scrollerPart(list, "button-next")), end, 1e-9);
            break;
        case Way::endKey:
            ASSERT_NO_FATAL_FAILURE(clickParagraph(list, 0));
            key(list, platform::CVirtualKey::End);
            EXPECT_EQ(list->wrapper()->selectedParagraph(), 99);
            break;
        }
        EXPECT_TRUE(lastRowShown(list));
        ASSERT_NO_FATAL_FAILURE(clickParagraph(list, 99));
        settle();
        EXPECT_EQ(list->wrapper()->selectedParagraph(), 99);
        EXPECT_EQ(utf8(list->wrapper()->paragraph(99).displayText), "P100");
        click(view(manager, "c.presets.buttons.activate"));
        settle();
        EXPECT_EQ(utf8(view("ui.main-window.header.program.object0.title")->getAttrString("title")), "P100");
    }
}

// The lower arrow clicked steps the list by one line per click; the upper one steps back.
// A wheel notch over the list the user clicked scrolls it and leaves it its keys: End
// then selects the last preset, and after a notch back Home the first.
TEST_F(PresetManagerWindowHundred, AWheelNotchOverTheClickedListKeepsItsKeys)
{
    CTextView* list = openHundred();
    ASSERT_NE(list, nullptr);
    ASSERT_NO_FATAL_FAILURE(clickParagraph(list, 1));
    ASSERT_EQ(list->wrapper()->selectedParagraph(), 1);
    platform::CPlatformWindow& w = window(*list->getWindowRenderer());
    struct Case { const char* name; double notch; platform::CVirtualKey key; int32_t selected; };
    const Case cases[] = {{"a notch down, then End", -1.0, platform::CVirtualKey::End, 99},
                          {"a notch up, then Home", 1.0, platform::CVirtualKey::Home, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double offset = list->getAttrDouble("offset-y");
        windows.wheel(w, c.notch);
        settle(1);
        EXPECT_NE(list->getAttrDouble("offset-y"), offset) << "the notch scrolled the list";
        key(list, c.key);
        EXPECT_EQ(list->wrapper()->selectedParagraph(), c.selected);
    }
}

TEST_F(PresetManagerWindowHundred, EachArrowClickStepsOneLine)
{
    CTextView* list = openHundred();
    ASSERT_NE(list, nullptr);
    const CTextWrapper& wrapper = *list->wrapper();
    const double line = wrapper.paragraph(1).y - wrapper.paragraph(0).y;
    const double height = list->clipRect().height / list->getAttrDouble("ratio-y");
    const auto linesDown = [&] { return list->getAttrDouble("offset-y") * height / line; };
    struct Case { const char* button; double lines; };
    const Case cases[] = {{"button-next", 1.0}, {"button-next", 2.0}, {"button-next", 3.0}, {"button-prev", 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        click(scrollerPart(list, c.button));
        settle(40); // a second: a click does not repeat
        EXPECT_NEAR(linesDown(), c.lines, 0.05);
    }
}

// A confirmation window opened by the button: its title and text as the preset window
// gives them; confirming runs the button's event on the preset manager and closes it.
class PresetManagerWindowFlow : public PresetManagerWindow
{
protected:
    void SetUp() override
    {
        PresetManagerWindow::SetUp();
        CView* window = nullptr;
        ASSERT_NO_FATAL_FAILURE(openEditorAndWindow("ui.main-window.header.presets", window, renderer));
        manager = dynamic_cast<CPresetManager*>(window);
        ASSERT_NE(manager, nullptr);
    }

    // Clicks the button, checks the confirmation it opens and confirms it.
    void confirm(const char* button, const char* title, const char* message, const char* confirmTitle)
    {
        CView* opener = view(manager, button);
        ASSERT_NE(opener, nullptr);
        CView* confirmation = clickOpen(opener);
        ASSERT_NE(confirmation, nullptr) << button;
        EXPECT_EQ(utf8(view(confirmation, "title-bar.title")->getAttrString("title")), title);
        EXPECT_EQ(utf8(view(confirmation, "message")->getAttrString("title")), message);
        CView* yes = view(confirmation, "buttons.confirm");
        ASSERT_NE(yes, nullptr);
        EXPECT_EQ(utf8(view(yes, "title")->getAttrString("title")), confirmTitle);
        EXPECT_EQ(utf8(view(confirmation, "buttons.cancel.title")->getAttrString("title")), "Cancel");
        EXPECT_TRUE(clickCloses(yes, opener)) << "the confirmation closes";
    }
    // The user bank "Mine" [C, A, B] shown with C selected, and "Delete preset?" asked
    // about C through the presets' delete button (the opener); the confirmation, or null.
    CView* askToDeleteC(CView*& opener)
    {
        storeUserBanks({{"Mine", {"222l:C", "222l:A", "222l:B"}}});
        settle();
        clickParagraph(manager->bankList(), 0);
        clickParagraph(manager->bankList(), 2);
        settle();
        EXPECT_EQ(manager->presetList()->wrapper()->selectedParagraph(), 0);
        opener = view(manager, "c.presets.buttons.delete");
        return clickOpen(opener);
    }
    // The user bank "Mine" of those presets (full names) shown with its first preset
    // selected and no rename waiting.
    void showMineWithItsFirstPresetSelected(const std::vector<std::string>& presets)
    {
        ASSERT_NO_FATAL_FAILURE(storeUserBanks({{"Mine", presets}}));
        settle();
        clickParagraph(manager->bankList(), 0);
        clickParagraph(manager->bankList(), 2);
        settle();
        if (manager->presetList()->wrapper()->selectedParagraph() != 0)
            clickParagraph(manager->presetList(), 0);
        settle(40);
        ASSERT_EQ(manager->presetList()->wrapper()->selectedParagraph(), 0);
    }
    // A new entry's name typed into the in-place editor the manager opened for it.
    void nameNewEntry(CTextView* list, const char* name)
    {
        ASSERT_FALSE(list->editBoxName().isEmpty())
            << "the in-place editor is open: " << ::testing::PrintToString(items(list)) << " selected "
            << list->wrapper()->selectedParagraph();
        typeLine(*renderer, name);
        EXPECT_TRUE(list->editBoxName().isEmpty());
    }

    CPresetManager* manager = nullptr;
    CWindowRenderer* renderer = nullptr;
};

TEST_F(PresetManagerWindowFlow, SavesRenamesSortsLoadsAndDeletesPresets)
{
    // A bank: "+" appends one, selected, its name edited in place.
    click(view(manager, "c.banks.buttons.add"));
    settle();
    ASSERT_NO_FATAL_FAILURE(nameNewEntry(manager->bankList(), "Mine"));
    EXPECT_EQ(items(manager->bankList()), (Strings{"Session Bank", "Factory ROM", "Mine"}));
    EXPECT_EQ(storedBanks(), (Strings{"Mine:"}));

    // Two presets of the current state, each named as it is added.
    effect->setParamNormalized(kVoltageParam, 0.25);
    settle();
    click(view(manager, "c.presets.buttons.add"));
    settle();
    ASSERT_NO_FATAL_FAILURE(nameNewEntry(manager->presetList(), "Zeta"));
    effect->setParamNormalized(kVoltageParam, 0.75);
    settle();
    click(view(manager, "c.presets.buttons.add"));
    settle();
    ASSERT_NO_FATAL_FAILURE(nameNewEntry(manager->presetList(), "Alpha"));
    EXPECT_EQ(items(manager->presetList()), (Strings{"Zeta", "Alpha"}));
    EXPECT_EQ(storedBanks(), (Strings{"Mine: 222l:Zeta 222l:Alpha"}));

    // Sorted after the confirmation.
    ASSERT_NO_FATAL_FAILURE(confirm("c.presets.header.sort-button", "Sort presets?",
                                    "This function sorts presets in alphabetical order.[BR]This operation cannot be undone.",
                                    "Sort Presets"));
    EXPECT_EQ(items(manager->presetList()), (Strings{"Alpha", "Zeta"}));
    EXPECT_EQ(storedBanks(), (Strings{"Mine: 222l:Alpha 222l:Zeta"}));
    EXPECT_EQ(manager->presetList()->wrapper()->selectedParagraph(), 0) << "the selection stays on Alpha";

    // Loaded: the first preset's voltage comes back to the instance.
    clickParagraph(manager->presetList(), 1);
    click(view(manager, "c.presets.buttons.activate"));
    settle();
    EXPECT_DOUBLE_EQ(effect->getParamNormalized(kVoltageParam), 0.25);

    // Deleted after the confirmation: the selected one goes.
    ASSERT_NO_FATAL_FAILURE(confirm("c.presets.buttons.delete", "Delete preset?",
                                    "Are you sure you want to delete selected preset?", "Delete"));
    EXPECT_EQ(items(manager->presetList()), (Strings{"Alpha"}));
    EXPECT_EQ(storedBanks(), (Strings{"Mine: 222l:Alpha"}));
}

// After Sort the selection stays on the preset it was on, wherever the sort moved it, so
// what acts on the selection next (Delete here) takes that preset.
TEST_F(PresetManagerWindowFlow, SortKeepsTheSelectionOnItsPreset)
{
    ASSERT_NO_FATAL_FAILURE(storeUserBank("Mine", {"222l:Charlie", "222l:alpha", "222l:Bravo"}));
    settle();
    clickParagraph(manager->bankList(), 2);
    settle();
    ASSERT_EQ(items(manager->presetList()), (Strings{"Charlie", "alpha", "Bravo"}));
    clickParagraph(manager->presetList(), 2);
    ASSERT_EQ(manager->presetList()->wrapper()->selectedParagraph(), 2);

    ASSERT_NO_FATAL_FAILURE(confirm("c.presets.header.sort-button", "Sort presets?",
                                    "This function sorts presets in alphabetical order.[BR]This operation cannot be undone.",
                                    "Sort Presets"));
    EXPECT_EQ(items(manager->presetList()), (Strings{"alpha", "Bravo", "Charlie"}));
    EXPECT_EQ(manager->presetList()->wrapper()->selectedParagraph(), 1) << "on Bravo";

    ASSERT_NO_FATAL_FAILURE(confirm("c.presets.buttons.delete", "Delete preset?",
                                    "Are you sure you want to delete selected preset?", "Delete"));
    EXPECT_EQ(storedBanks(), (Strings{"Mine: 222l:alpha 222l:Charlie"}));
}

// A double-click on a preset of the session bank activates it: the host hears one program
// change, and the list's text is not selected. A click on the selected preset followed by
// a wait opens the rename box; the name typed there is kept.
TEST_F(PresetManagerWindowFlow, ADoubleClickActivatesAndClickAndWaitRenames)
{
    clickParagraph(manager->bankList(), 0);
    settle();
    CTextView* list = manager->presetList();
    ASSERT_GE(list->wrapper()->paragraphCount(), 3);
    const CTextWrapper::Paragraph& row = list->wrapper()->paragraph(2);
    const CViewAreaRect& r = list->totalRect();
    const double x = r.x + 12.0;
    const double y = r.y + 2.0 + row.y + row.height * 0.5;
    platform::CPlatformWindow& w = window(*renderer);
    host->clear();
    windows.enter(w);
    windows.mouseMove(w, x, y, 0);
    windows.mouseDown(w, x, y, 0, 1, 0);
    windows.mouseUp(w, x, y, 0, 1, 0);
    windows.mouseDown(w, x, y, 0, 2, 0);
    windows.mouseUp(w, x, y, 0, 2, 0);
    settle();
    int programChanges = 0;
    for (const std::string& call : host->calls())
        programChanges += call.rfind("performEdit(999,", 0) == 0;
    EXPECT_EQ(programChanges, 1) << ::testing::PrintToString(host->calls());
    EXPECT_EQ(list->wrapper()->selectedParagraph(), 2);
    EXPECT_TRUE(list->wrapper()->isSelectionEmpty()) << "no text selected";
    settle(40); // the double-click starts no rename
    EXPECT_TRUE(list->editBoxName().isEmpty());

    // Click-and-wait on the selected preset: the rename box after the delay, not before.
    clickParagraph(list, 2);
    settle(4);
    EXPECT_TRUE(list->editBoxName().isEmpty()) << "not before the delay";
    settle(40);
    ASSERT_NO_FATAL_FAILURE(nameNewEntry(list, "Renamed"));
    settle();
    EXPECT_EQ(items(list)[2], "Renamed");
}

// A right click on an add button inserts: a bank before the selected user bank, or as
// the first user bank while a built-in bank is selected; a preset before the selected
// preset. Each new entry is selected with its name edited in place; a left click
// appends.
TEST_F(PresetManagerWindowFlow, ARightClickOnAnAddButtonInsertsBeforeTheSelection)
{
    CTextView* banks = manager->bankList();
    CTextView* presets = manager->presetList();
    constexpr int32_t kLeft = 0;
    constexpr int32_t kRight = 1;
    struct Case
    {
        const char* name;
        CTextView* list;    // the list whose add button is clicked
        int32_t select;     // the row of that list selected first, -1 to keep the selection
        int32_t button;
        const char* typed;  // the new entry's name
        Strings items;      // the list afterwards
        int32_t selected;   // its selected row
        Strings stored;
    };
    const Case cases[] = {
        {"a bank appended", banks, -1, kLeft, "Alpha", {"Session Bank", "Factory ROM", "Alpha"}, 2, {"Alpha:"}},
        {"a bank inserted first, the session bank selected", banks, 0, kRight, "Beta",
         {"Session Bank", "Factory ROM", "Beta", "Alpha"}, 2, {"Beta:", "Alpha:"}},
        {"a bank inserted before the selected one", banks, 3, kRight, "Gamma",
         {"Session Bank", "Factory ROM", "Beta", "Gamma", "Alpha"}, 3, {"Beta:", "Gamma:", "Alpha:"}},
        {"a preset appended", presets, -1, kLeft, "One", {"One"}, 0, {"Beta:", "Gamma: 222l:One", "Alpha:"}},
        {"a preset inserted before the selected one", presets, -1, kRight, "Zero", {"Zero", "One"}, 0,
         {"Beta:", "Gamma: 222l:Zero 222l:One", "Alpha:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.select >= 0)
            clickParagraph(c.list, c.select);
        click(view(manager, c.list == banks ? "c.banks.buttons.add" : "c.presets.buttons.add"), 0.5, 0.5, c.button);
        settle();
        ASSERT_NO_FATAL_FAILURE(nameNewEntry(c.list, c.typed));
        EXPECT_EQ(items(c.list), c.items);
        EXPECT_EQ(c.list->wrapper()->selectedParagraph(), c.selected);
        EXPECT_EQ(storedBanks(), c.stored);
    }
}

// A row just named (a new bank, a new preset) stays selected, and a click on it and the
// wait open its rename box at once, however its naming ended: Return, or a click on
// another row (the press that ended the edit opens no box on its release).
TEST_F(PresetManagerWindowFlow, ClickAndWaitRenamesARowJustNamed)
{
    CTextView* banks = manager->bankList();
    CTextView* presets = manager->presetList();
    // Bank "Mine", selected: its presets are the ones added.
    click(view(manager, "c.banks.buttons.add"));
    settle();
    ASSERT_NO_FATAL_FAILURE(nameNewEntry(banks, "Mine"));
    struct Case
    {
        const char* name;
        CTextView* list;
        const char* button;
        const char* typed;
        int32_t row;
        Strings stored; // after the rename to "Renamed"
    };
    const Case cases[] = {
        {"a bank", banks, "c.banks.buttons.add", "Other", 3, {"Mine:", "Renamed:"}},
        {"a preset", presets, "c.presets.buttons.add", "First", 0, {"Mine:", "Renamed: 222l:Renamed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        click(view(manager, c.button));
        settle();
        ASSERT_NO_FATAL_FAILURE(nameNewEntry(c.list, c.typed));
        ASSERT_EQ(c.list->wrapper()->selectedParagraph(), c.row);
        clickParagraph(c.list, c.row);
        settle(40);
        ASSERT_NO_FATAL_FAILURE(nameNewEntry(c.list, "Renamed"));
        EXPECT_EQ(storedBanks(), c.stored);
    }
}

// A click on a user bank or on a preset of one, another row selected before, selects it;
// a second click on it and the wait open its rename box with the whole name selected:
// what is typed replaces the name ("Mixes", not "BankMixes").
TEST_F(PresetManagerWindowFlow, ClickAndWaitRenameReplacesTheWholeName)
{
    ASSERT_NO_FATAL_FAILURE(storeUserBank("Bank", {"222l:Preset", "222l:Other"}));
    settle();
    CTextView* banks = manager->bankList();
    CTextView* presets = manager->presetList();
    struct Case
    {
        const char* name;
        CTextView* list;
        int32_t row;
        Strings items;   // the list afterwards
        Strings stored;
    };
    const Case cases[] = {
        {"a bank", banks, 2, {"Session Bank", "Factory ROM", "Mixes"}, {"Mixes: 222l:Preset 222l:Other"}},
        {"a preset", presets, 1, {"Preset", "Mixes"}, {"Mixes: 222l:Preset 222l:Mixes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clickParagraph(c.list, c.row); // selects the row
        settle(40);
        ASSERT_EQ(c.list->wrapper()->selectedParagraph(), c.row);
        ASSERT_TRUE(c.list->editBoxName().isEmpty()) << "a click that selects opens no rename box";
        clickParagraph(c.list, c.row);
        settle(40);
        ASSERT_NO_FATAL_FAILURE(nameNewEntry(c.list, "Mixes"));
        EXPECT_EQ(items(c.list), c.items);
        EXPECT_EQ(storedBanks(), c.stored);
    }
}

// A click on the selected preset starts the wait for its rename; a press elsewhere
// within the wait (the presets' delete button, the main window's settings button, another
// program's window, which takes the activation from the editor) acts as it would have,
// and no rename box opens, also once the wait is over: the preset list shows what it
// showed. "Delete preset?" then takes the first click on its Delete.
TEST_F(PresetManagerWindowFlow, APressElsewhereWithinTheRenameWaitActsAndOpensNoRename)
{
    CTextView* presets = manager->presetList();
    struct Case
    {
        const char* name;
        const char* pressed; // a button of the preset window, of the main window with "ui.",
                             // or null for another program's window
        Strings stored;      // after one click on the confirmation's Delete, when one opens
    };
    const Case cases[] = {
        {"the presets' delete button", "c.presets.buttons.delete", {"Mine: 222l:A 222l:B"}},
        {"a button of the main window", "ui.main-window.header.settings", {"Mine: 222l:C 222l:A 222l:B"}},
        {"another program's window", nullptr, {"Mine: 222l:C 222l:A 222l:B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(showMineWithItsFirstPresetSelected({"222l:C", "222l:A", "222l:B"}));

        // The click that starts the wait (0.5 s), then the press elsewhere 0.05 s later; the
        // window it opens shows before the wait is over.
        clickParagraph(presets, 0);
        const bool inManager = c.pressed && std::string(c.pressed).rfind("ui.", 0) != 0;
        CView* opener = nullptr;
        CView* opened = nullptr;
        if (c.pressed) {
            opener = inManager ? view(manager, c.pressed) : view(c.pressed);
            opened = clickOpen(opener);
            ASSERT_NE(opened, nullptr) << "the press acted";
        } else {
            windows.setActive(false);
            settle(2);
        }
        const RgbImage before = picture(presets);
        settle(40);
        EXPECT_TRUE(presets->editBoxName().isEmpty()) << "no rename box";
        EXPECT_TRUE(picture(presets).rgb == before.rgb) << "the preset list shows what it showed";

        if (!opener) {
            windows.setActive(true);
            settle(2);
        } else {
            ASSERT_EQ(openedWindow<CView>(opener), opened) << "the window the press opened still shows";
            EXPECT_TRUE(clickCloses(view(opened, inManager ? "buttons.confirm" : "title-bar.close"), opener))
                << "one click";
        }
        settle(3);
        EXPECT_EQ(storedBanks(), c.stored);
    }
}

// A press outside an open name box (and outside its on-screen keyboard) ends the edit as
// leaving it does, keeping what was typed, and then acts on what it pressed, whenever it
// comes: a button of the preset window, another preset, another bank, the window's close
// button. Nothing is renamed but by what was typed.
TEST_F(PresetManagerWindowFlow, APressOutsideANameBoxEndsItAndActsOnWhatItPressed)
{
    CTextView* presets = manager->presetList();
    CTextView* banks = manager->bankList();
    CView* opener = view("ui.main-window.header.presets");
    struct Case
    {
        const char* name;
        const char* typed; // into the box before the press
        std::function<void()> press;
        std::function<bool()> acted;
        Strings stored;
    };
    CView* opened = nullptr;
    const Case cases[] = {
        {"the presets' delete button", "", [&] { opened = clickOpen(view(manager, "c.presets.buttons.delete")); },
         [&] { return opened && utf8(view(opened, "title-bar.title")->getAttrString("title")) == "Delete preset?"; },
         {"Mine: 222l:C 222l:A 222l:B"}},
        {"the presets' delete button, a name typed", "Z",
         [&] { opened = clickOpen(view(manager, "c.presets.buttons.delete")); },
         [&] { return opened && utf8(view(opened, "title-bar.title")->getAttrString("title")) == "Delete preset?"; },
         {"Mine: 222l:Z 222l:A 222l:B"}},
        {"another preset", "", [&] { clickParagraph(presets, 1); },
         [&] { return presets->wrapper()->selectedParagraph() == 1; }, {"Mine: 222l:C 222l:A 222l:B"}},
        {"another bank", "", [&] { clickParagraph(banks, 1); },
         [&] { return banks->wrapper()->selectedParagraph() == 1; }, {"Mine: 222l:C 222l:A 222l:B"}},
        {"the window's close button", "Y", [&] { click(view(manager, "title-bar.close")); },
         [&] { return openedWindow<CPresetManager>(opener) == nullptr; }, {"Mine: 222l:Y 222l:A 222l:B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(showMineWithItsFirstPresetSelected({"222l:C", "222l:A", "222l:B"}));
        // Click-and-wait: the name box opens with its keyboard.
        clickParagraph(presets, 0);
        settle(40);
        ASSERT_FALSE(presets->editBoxName().isEmpty()) << "the name box is open";
        CTextView* box = dynamic_cast<CTextView*>(root->findObject(presets->editBoxName() + ".readout"));
        ASSERT_NE(box, nullptr);
        ASSERT_NE(openedWindow<CView>(box), nullptr) << "its keyboard shows";
        platform::CPlatformWindow& w = window(*renderer);
        for (const char* k = c.typed; *k; ++k)
            windows.keyDown(w, platform::CVirtualKey::Other, std::u16string(1, char16_t(*k)), 0);
        settle(2);

        c.press();
        settle(3);
        EXPECT_TRUE(c.acted()) << "the press acted";
        EXPECT_EQ(storedBanks(), c.stored);
        if (openedWindow<CPresetManager>(opener) == nullptr)
            break; // closed: the last case
        EXPECT_TRUE(presets->editBoxName().isEmpty()) << "the name box closed";
        if (opened) {
            EXPECT_TRUE(clickCloses(view(opened, "buttons.cancel"), view(manager, "c.presets.buttons.delete")));
            opened = nullptr;
        }
    }
}

// The name box of the lowest row in view opens with its on-screen keyboard outside the
// preset window, clear of the buttons below the list. A press on the presets' delete
// button, however soon after the keyboard showed, is a press on that button: the name
// box ends keeping the name, and "Delete preset?" opens.
TEST_F(PresetManagerWindowFlow, APressOnTheDeleteButtonWhileTheKeyboardShowsReachesIt)
{
    CTextView* presets = manager->presetList();
    CView* deleteButton = view(manager, "c.presets.buttons.delete");
    ASSERT_NE(deleteButton, nullptr);
    struct Case
    {
        const char* name;
        int ticks; // of 25 ms, from the keyboard showing to the press
    };
    const Case cases[] = {{"0.1 s after", 4}, {"0.35 s after", 14}, {"0.6 s after", 24}};
    std::vector<std::string> names;
    for (int i = 1; i <= 12; ++i)
        names.push_back("222l:P" + std::to_string(i));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(storeUserBanks({{"Mine", names}}));
        settle();
        clickParagraph(manager->bankList(), 0);
        clickParagraph(manager->bankList(), 2);
        settle();
        // The lowest row shown whole.
        const CViewAreaRect& clip = presets->clipRect();
        int32_t lowest = 0;
        while (lowest + 1 < presets->wrapper()->paragraphCount()) {
            const CTextWrapper::Paragraph& next = presets->wrapper()->paragraph(lowest + 1);
            if (presets->totalRect().y + 2.0 + next.y + next.height > clip.y + clip.height)
                break;
            ++lowest;
        }
        if (presets->wrapper()->selectedParagraph() != lowest)
            clickParagraph(presets, lowest);
        settle(40);
        ASSERT_EQ(presets->wrapper()->selectedParagraph(), lowest);
        const Strings before = storedBanks();

        // Click-and-wait; the keyboard shows with the box.
        clickParagraph(presets, lowest);
        CView* keyboard = nullptr;
        for (int tick = 0; tick < 60 && !keyboard; ++tick) {
            settle(1);
            const CString box = presets->editBoxName();
            CObject* field = box.isEmpty() ? nullptr : root->findObject(box + ".readout");
            keyboard = field ? openedWindow<CView>(field) : nullptr;
        }
        ASSERT_NE(keyboard, nullptr) << "the keyboard shows";
        CWindowRenderer* keys = rendererOf(keyboard);
        ASSERT_NE(keys, nullptr);
        // Where the delete button is on the screen: not under the keyboard.
        const CPointD at = position(*keys);
        const CPointD managerAt = position(*renderer);
        const CViewAreaRect& button = deleteButton->totalRect();
        const double x = managerAt.x + button.x + button.width * 0.5;
        const double y = managerAt.y + button.y + button.height * 0.5;
        const platform::CRectF frame = window(*keys).frame();
        ASSERT_FALSE(x > at.x && x < at.x + frame.width && y > at.y && y < at.y + frame.height)
            << "the keyboard lies clear of the delete button";

        settle(c.ticks);
        click(deleteButton);
        settle(2);
        EXPECT_TRUE(presets->editBoxName().isEmpty()) << "the name box closed";
        CView* asked = openedWindow<CView>(deleteButton);
        ASSERT_NE(asked, nullptr) << "the press reached the delete button";
        EXPECT_EQ(utf8(view(asked, "title-bar.title")->getAttrString("title")), "Delete preset?");
        EXPECT_TRUE(clickCloses(view(asked, "buttons.cancel"), deleteButton));
        EXPECT_EQ(storedBanks(), before) << "nothing renamed";
    }
}

// A name box on its way (a new preset's opens once its sound is captured, a new bank's
// with the lists' next update, a click-and-wait's after its wait) takes the keys typed
// for it, however fast they come after the click: they go to the box as it opens; a press
// before it opens names the entry with them, and acts, and no box opens later; keys are
// judged by their own time: those typed within 2 s of the click reach the box however
// late it opens, and a key typed later goes where it goes with no box on its way, as a
// shortcut does: to the host, once, also while a list has the keys.
TEST_F(PresetManagerWindowFlow, KeysTypedForANameBoxOnItsWayReachItAndNothingElse)
{
    CTextView* presets = manager->presetList();
    CTextView* banks = manager->bankList();
    platform::CPlatformWindow& w = window(*renderer);
    platform::CHeadlessView& content = platform::CHeadlessWindowSystem::headless(*w.contentView());
    // Presses, releases and keys with no time passing between them, as a busy host hands
    // them over.
    const auto clickNow = [&](CView* v, double y) {
        const double x = v->totalRect().x + 12.0;
        windows.mouseMove(w, x, y, 0);
        windows.mouseDown(w, x, y, 0, 1, 0);
        windows.mouseUp(w, x, y, 0, 1, 0);
    };
    const auto type = [&](const std::string& text, uint32_t modifiers = 0) {
        for (char c : text)
            windows.keyDown(w, platform::CVirtualKey::Other, std::u16string(1, char16_t(c)), modifiers);
    };
    const auto rowY = [&](CTextView* list, int32_t k) {
        const CTextWrapper::Paragraph& p = list->wrapper()->paragraph(k);
        return list->totalRect().y + 2.0 + p.y + p.height * 0.5;
    };
    const auto buttonY = [&](const char* path) {
        const CViewAreaRect& r = view(manager, path)->totalRect();
        return r.y + r.height * 0.5;
    };
    // What the host got: the keys passed on, "^" before one typed with Command.
    const auto hostGot = [&](size_t from) {
        std::string got;
        for (size_t i = from; i < content.passedKeyEvents().size(); ++i) {
            const platform::CKeyEvent& e = content.passedKeyEvents()[i];
            if (e.modifierFlags & platform::kModifierCommand)
                got += '^';
            for (char16_t c : e.characters)
                got += char(c);
        }
        return got;
    };
    struct Source
    {
        const char* name;
        std::function<void()> click;
        Strings named;      // the entry named "Fresh"
        Strings unnamed;    // the entry as it comes without a name typed
    };
    const Source sources[] = {
        {"the presets' +", [&] { clickNow(view(manager, "c.presets.buttons.add"), buttonY("c.presets.buttons.add")); },
         {"Mine: 222l:C 222l:A 222l:Fresh"}, {"Mine: 222l:C 222l:A 222l:Clean Warmth"}},
        {"the banks' +", [&] { clickNow(view(manager, "c.banks.buttons.add"), buttonY("c.banks.buttons.add")); },
         {"Mine: 222l:C 222l:A", "Fresh:"}, {"Mine: 222l:C 222l:A", "Bank:"}},
        {"click-and-wait on the selected preset", [&] { clickNow(presets, rowY(presets, 0)); },
         {"Mine: 222l:Fresh 222l:A"}, {"Mine: 222l:C 222l:A"}},
    };
    struct Ending
    {
        const char* name;
        std::function<void()> then;
        const char* named;     // what the keys named the entry, or null
        const char* hostGot;   // once, whatever has the keys: a list uses none of these
        bool sessionBankShown; // the press selected the session bank
        bool boxLeftOpen;      // the box opened with the name and waits for the user
    };
    const Ending endings[] = {
        {"its box opens", [&] { type("Fresh"); windows.keyDown(w, platform::CVirtualKey::Return, u"\r", 0); },
         "Fresh", "", false, false},
        {"a press first", [&] { type("Fresh"); clickNow(banks, rowY(banks, 0)); }, "Fresh", "", true, false},
        {"a key typed 2 s after the click",
         [&] {
             type("Fre");
             loop.clock().advance(2'100'000'000);
             type("sh");
         },
         "Fre", "sh", false, true},
        {"Ctrl+S on the way",
         [&] {
             type("Fr");
             type("s", platform::kModifierCommand);
             type("esh");
             windows.keyDown(w, platform::CVirtualKey::Return, u"\r", 0);
         },
         "Fresh", "^s", false, false},
        {"a key after Return",
         [&] {
             type("Fresh");
             windows.keyDown(w, platform::CVirtualKey::Return, u"\r", 0);
             type("x");
         },
         "Fresh", "x", false, false},
    };
    // The stored banks with the entry named "Fresh" given the name typed instead.
    const auto namedAs = [](Strings banks, const std::string& name) {
        for (std::string& bank : banks)
            if (const size_t at = bank.find("Fresh"); at != std::string::npos)
                bank.replace(at, 5, name);
        return banks;
    };
    for (const Source& source : sources) {
        for (const Ending& ending : endings) {
            SCOPED_TRACE(std::string(source.name) + ", then " + ending.name);
            ASSERT_NO_FATAL_FAILURE(showMineWithItsFirstPresetSelected({"222l:C", "222l:A"}));
            const size_t passed = content.passedKeyEvents().size();

            source.click();
            ending.then();
            settle(40);
            // A box that came late with the name typed in time: the user ends it.
            const bool open = !presets->editBoxName().isEmpty() || !banks->editBoxName().isEmpty();
            EXPECT_EQ(open, ending.boxLeftOpen) << "a name box left open";
            if (open) {
                windows.keyDown(w, platform::CVirtualKey::Return, u"\r", 0);
                settle(2);
            }
            EXPECT_EQ(storedBanks(), ending.named ? namedAs(source.named, ending.named) : source.unnamed);
            EXPECT_EQ(hostGot(passed), std::string(ending.hostGot));
            EXPECT_EQ(banks->wrapper()->selectedParagraph() == 0, ending.sessionBankShown) << "the press acted";
        }
    }
}

// A key that moves in the list during a click-and-wait's wait means the user went on
// choosing: the selection moves, no box opens, and the keys typed before are nobody's.
TEST_F(PresetManagerWindowFlow, AKeyThatMovesInTheListEndsTheRenameWait)
{
    ASSERT_NO_FATAL_FAILURE(showMineWithItsFirstPresetSelected({"222l:C", "222l:A"}));
    CTextView* presets = manager->presetList();
    platform::CPlatformWindow& w = window(*renderer);
    platform::CHeadlessView& content = platform::CHeadlessWindowSystem::headless(*w.contentView());
    const size_t passed = content.passedKeyEvents().size();
    clickParagraph(presets, 0);
    for (char c : std::string("ab"))
        windows.keyDown(w, platform::CVirtualKey::Other, std::u16string(1, char16_t(c)), 0);
    windows.keyDown(w, platform::CVirtualKey::DownArrow, u"", 0);
    settle(40);
    EXPECT_EQ(presets->wrapper()->selectedParagraph(), 1);
    EXPECT_TRUE(presets->editBoxName().isEmpty()) << "no name box";
    EXPECT_EQ(storedBanks(), (Strings{"Mine: 222l:C 222l:A"}));
    EXPECT_EQ(content.passedKeyEvents().size(), passed) << "nothing reached the host";
}

// Keys typed for a new preset's name before its box opens, then a press: they name it as
// the same keys typed into its box name it (the box opens with the whole name selected).
TEST_F(PresetManagerWindowFlow, KeysTypedBeforeTheBoxNameTheEntryAsTheBoxWould)
{
    using platform::CVirtualKey;
    CTextView* banks = manager->bankList();
    platform::CPlatformWindow& w = window(*renderer);
    const auto clickAt = [&](CView* v, double y) {
        const double x = v->totalRect().x + 12.0;
        windows.mouseMove(w, x, y, 0);
        windows.mouseDown(w, x, y, 0, 1, 0);
        windows.mouseUp(w, x, y, 0, 1, 0);
    };
    const auto clickAdd = [&] {
        const CViewAreaRect& r = view(manager, "c.presets.buttons.add")->totalRect();
        clickAt(view(manager, "c.presets.buttons.add"), r.y + r.height * 0.5);
    };
    const auto clickSessionBank = [&] {
        const CTextWrapper::Paragraph& p = banks->wrapper()->paragraph(0);
        clickAt(banks, banks->totalRect().y + 2.0 + p.y + p.height * 0.5);
    };
    struct Key
    {
        CVirtualKey key;
        char16_t c;
        uint32_t modifiers;
    };
    const auto text = [](const char* t) {
        std::vector<Key> keys;
        for (; *t; ++t)
            keys.push_back({CVirtualKey::Other, char16_t(*t), 0});
        return keys;
    };
    const auto join = [](std::vector<Key> a, const std::vector<Key>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Key backspace{CVirtualKey::Backspace, 0x7F, 0};
    const Key left{CVirtualKey::LeftArrow, 0, 0};
    const Key shiftLeft{CVirtualKey::LeftArrow, 0, platform::kModifierShift};
    const Key end{CVirtualKey::End, 0, 0};
    const Key home{CVirtualKey::Home, 0, 0};
    const Key up{CVirtualKey::UpArrow, 0, 0};
    const Key right{CVirtualKey::RightArrow, 0, 0};
    const Key del{CVirtualKey::ForwardDelete, 0, 0};
    const Key escape{CVirtualKey::Escape, 0x1B, 0};
    struct Case
    {
        const char* name;
        std::vector<Key> keys;
    };
    const Case cases[] = {
        {"a name", text("Fresh")},
        {"a name mended", join(join(text("Frx"), {backspace}), text("esh"))},
        {"all of it removed", {backspace}},
        {"the selection left at its start", join({left}, text("My "))},
        {"the end's two letters selected and deleted", {end, shiftLeft, shiftLeft, del}},
        {"the first letter deleted", {home, del}},
        {"the caret moved about in it", join({left, left, right}, text("X"))},
        {"Up, then a letter", join({up}, text("X"))},
        {"longer than a name may be", text("abcdefghijklmnopqrstuvwxyz0123456789")},
        {"cancelled", join(text("Fresh"), {escape})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto typeKeys = [&] {
            for (const Key& k : c.keys)
                windows.keyDown(w, k.key, k.c ? std::u16string(1, k.c) : std::u16string(), k.modifiers);
        };
        Strings named[2];
        for (const bool boxFirst : {false, true}) {
            ASSERT_NO_FATAL_FAILURE(showMineWithItsFirstPresetSelected({"222l:C", "222l:A"}));
            clickAdd();
            if (boxFirst) {
                settle(40);
                ASSERT_FALSE(manager->presetList()->editBoxName().isEmpty()) << "the new preset's box opened";
            }
            typeKeys();
            clickSessionBank();
            settle(40);
            EXPECT_TRUE(manager->presetList()->editBoxName().isEmpty()) << "no name box left open";
            named[boxFirst] = storedBanks();
        }
        EXPECT_EQ(named[0], named[1]);
    }
}

// A name typed for a new preset on a busy host, the click on "+", the keys and what
// follows handed to the editor before the host turns its loop (or between two turns): the
// preset is made and named by the keys typed, however late its sound and its box come and
// whatever ends the wait, and none of those keys (nor the bare Shift typed for a capital)
// reaches the host:
// - a press in the turn between the capture and the box: it acts, and no box opens;
// - "Fresh" and Return typed over half a second, then the host's loop stalled 2.5 s
//   before the capture;
// - the manager closed with "+" on its way (named by what was typed, else as it comes);
//   a key typed into the main window then is the host's.
TEST_F(PresetManagerWindowFlow, NamesTypedOnABusyHostAreNeverLost)
{
    using platform::CVirtualKey;
    const auto presetsShown = [&] { return manager->presetList(); };
    const auto clickNow = [&](double x, double y) {
        platform::CPlatformWindow& w = window(*renderer);
        windows.mouseMove(w, x, y, 0);
        windows.mouseDown(w, x, y, 0, 1, 0);
        windows.mouseUp(w, x, y, 0, 1, 0);
    };
    const auto clickAdd = [&] {
        CView* add = view(manager, "c.presets.buttons.add");
        const CViewAreaRect& r = add->totalRect();
        clickNow(r.x + 12.0, r.y + r.height * 0.5);
    };
    const auto pressSessionBank = [&] {
        CTextView* banks = manager->bankList();
        const CTextWrapper::Paragraph& p = banks->wrapper()->paragraph(0);
        clickNow(banks->totalRect().x + 12.0, banks->totalRect().y + 2.0 + p.y + p.height * 0.5);
    };
    // Keys as typed, each gap moving the clock on without a turn of the loop; a capital
    // with a bare Shift around it.
    const auto type = [&](const std::string& text, uint64_t gapNs = 0) {
        platform::CPlatformWindow& w = window(*renderer);
        for (char c : text) {
            const bool capital = c >= 'A' && c <= 'Z';
            if (capital)
                windows.keyDown(w, CVirtualKey::Shift, u"", 0);
            const std::u16string one(1, char16_t(c));
            const uint32_t shift = capital ? uint32_t(platform::kModifierShift) : 0u;
            windows.keyDown(w, CVirtualKey::Other, one, shift);
            windows.keyUp(w, CVirtualKey::Other, one, shift);
            if (capital)
                windows.keyUp(w, CVirtualKey::Shift, u"", platform::kModifierShift);
            loop.clock().advance(gapNs);
        }
    };
    const auto returnKey = [&] {
        platform::CPlatformWindow& w = window(*renderer);
        windows.keyDown(w, CVirtualKey::Return, u"\r", 0);
        windows.keyUp(w, CVirtualKey::Return, u"\r", 0);
    };
    const Strings unnamed{"Mine: 222l:C 222l:A 222l:Clean Warmth"};
    struct Case
    {
        const char* name;
        std::function<void()> typed;
        std::function<void()> then;
        Strings stored;
        bool closes;          // the manager's window closed
        bool sessionBankShown; // the press acted
    };
    const Case cases[] = {
        {"a press between the capture and the box", [&] { type("Fresh"); },
         [&] {
             // The host's turns one at a time, until the sound came: its box is due with the
             // lists' next update, in a later turn.
             for (int turn = 0; turn < 400 && storedBanks() != unnamed; ++turn)
                 loop.advance(kEditorTick);
             ASSERT_EQ(storedBanks(), unnamed) << "the sound came";
             ASSERT_TRUE(presetsShown()->editBoxName().isEmpty()) << "its box is not open yet";
             pressSessionBank();
         },
         {"Mine: 222l:C 222l:A 222l:Fresh"}, false, true},
        {"a stall of 2.5 s before the capture",
         [&] {
             type("Fresh", 100'000'000);
             returnKey();
         },
         [&] { loop.clock().advance(2'500'000'000); }, {"Mine: 222l:C 222l:A 222l:Fresh"}, false, false},
        {"the window closed with + on its way", [&] { type("Fr"); },
         [&] { windows.closeFromDesktop(window(*renderer)); }, {"Mine: 222l:C 222l:A 222l:Fr"}, true, false},
        {"the window closed with + on its way, nothing typed", [] {},
         [&] { windows.closeFromDesktop(window(*renderer)); }, unnamed, true, false},
    };
    CView* opener = view("ui.main-window.header.presets");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!openedWindow<CPresetManager>(opener)) {
            manager = clickOpen<CPresetManager>(opener);
            ASSERT_NE(manager, nullptr);
            renderer = rendererOf(manager);
        }
        ASSERT_NO_FATAL_FAILURE(showMineWithItsFirstPresetSelected({"222l:C", "222l:A"}));
        platform::CHeadlessView& content = platform::CHeadlessWindowSystem::headless(*window(*renderer).contentView());
        const size_t passed = content.passedKeyEvents().size();

        clickAdd();
        c.typed();
        EXPECT_EQ(content.passedKeyEvents().size(), passed) << "no key reached the host";
        ASSERT_NO_FATAL_FAILURE(c.then());
        settle(40);

        EXPECT_EQ(storedBanks(), c.stored);
        EXPECT_EQ(openedWindow<CPresetManager>(opener) == nullptr, c.closes) << "the window closed";
        if (c.closes) {
            // Later keys go where they would go: the main window passes Space on.
            platform::CPlatformWindow& main = window(*mainWindow);
            platform::CHeadlessView& mainContent = platform::CHeadlessWindowSystem::headless(*main.contentView());
            const size_t before = mainContent.passedKeyEvents().size();
            windows.keyDown(main, CVirtualKey::Other, u" ", 0);
            EXPECT_EQ(mainContent.passedKeyEvents().size(), before + 1) << "Space reached the host";
            continue;
        }
        EXPECT_TRUE(presetsShown()->editBoxName().isEmpty()) << "no name box open";
        EXPECT_EQ(manager->bankList()->wrapper()->selectedParagraph() == 0, c.sessionBankShown) << "the press acted";
    }
}

// A name typed into an open name box is kept when the window goes with the box open (the
// window manager closes it), as a press outside the box keeps it.
TEST_F(PresetManagerWindowFlow, ANameBoxOpenWhenItsWindowClosesKeepsWhatWasTyped)
{
    ASSERT_NO_FATAL_FAILURE(showMineWithItsFirstPresetSelected({"222l:C", "222l:A"}));
    CTextView* presets = manager->presetList();
    clickParagraph(presets, 0);
    settle(40);
    ASSERT_FALSE(presets->editBoxName().isEmpty()) << "click-and-wait opened the name box";
    platform::CPlatformWindow& w = window(*renderer);
    for (char c : std::string("Kept"))
        windows.keyDown(w, platform::CVirtualKey::Other, std::u16string(1, char16_t(c)), 0);

    windows.closeFromDesktop(w);
    settle(8);
    EXPECT_EQ(openedWindow<CView>(view("ui.main-window.header.presets")), nullptr) << "the preset window closed";
    EXPECT_EQ(storedBanks(), (Strings{"Mine: 222l:Kept 222l:A"}));
}

// "Set as Default" asks first; the confirmation paints as its golden shows, and Cancel
// closes it without writing a default preset.
TEST_F(PresetManagerWindowFlow, CancellingAConfirmationChangesNothing)
{
    CView* opener = view(manager, "c.presets.buttons.set-default");
    ASSERT_NE(opener, nullptr);
    CView* confirmation = clickOpen(opener);
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(utf8(view(confirmation, "title-bar.title")->getAttrString("title")), "Set as Default?");
    EXPECT_EQ(utf8(view(confirmation, "message")->getAttrString("title")), "Use this preset as default preset?");
    CWindowRenderer* window = rendererOf(confirmation);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "confirmation_window_x1", picture(*window)));

    EXPECT_TRUE(clickCloses(view(confirmation, "buttons.cancel"), opener));
    EXPECT_FALSE(std::filesystem::exists(utf8(CAppDataLocal::global().primaryPath()) + "default-preset"));
}

// Every confirmation is modal to the preset window that asked: while it shows, a click on
// another row or another button of that window does nothing (the row stays unselected,
// no second window opens), and what is confirmed acts on the preset or bank it asked
// about. Escape ends it as Cancel does, and the next click on the preset window acts.
TEST_F(PresetManagerWindowFlow, AConfirmationActsOnWhatItAskedAboutWhateverIsClickedMeanwhile)
{
    // Which presets hold values (an update stores the current ones): "<name>:values" or
    // "<name>:empty".
    const auto storedValueCounts = [] {
        CPresetBankList list;
        bool found = false;
        EXPECT_EQ(takeMessage(list.load(CAppDataLocal::global(), CString("shared-banks"), true, found)), "");
        Strings out;
        for (int32_t k = 0; k < list.count(); ++k)
            for (int32_t i = 0; i < list.bank(k)->presetCount(); ++i)
                out.push_back(utf8(list.bank(k)->preset(i)->name()) +
                              (list.bank(k)->preset(i)->entries().count() > 0 ? ":values" : ":empty"));
        return out;
    };
    const auto defaultPresetName = [] {
        const std::string file = utf8(CAppDataLocal::global().primaryPath()) + "default-preset";
        std::string type;
        std::string raw;
        if (!std::filesystem::exists(file) || !unpackBlock(readBytes(file), type, raw))
            return std::string("none");
        CMemoryReader reader(reinterpret_cast<const uint8_t*>(raw.data()), int32_t(raw.size()));
        CAudioPreset stored;
        EXPECT_EQ(takeMessage(stored.load(reader)), "");
        return utf8(stored.name());
    };
    struct Case
    {
        const char* name;
        const char* button;    // asks, about bank "Mine" and its preset "C"
        const char* meanwhile; // a button of the preset window clicked meanwhile, or "" for its preset row 2
        Strings stored;        // the user banks afterwards
        Strings values;        // the presets' value counts afterwards, when checked
        std::string defaultPreset;
    };
    const Case cases[] = {
        {"delete preset", "c.presets.buttons.delete", "", {"Mine: 222l:A 222l:B", "Other:"}, {}, "none"},
        {"sort presets", "c.presets.header.sort-button", "c.presets.buttons.delete",
         {"Mine: 222l:A 222l:B 222l:C", "Other:"}, {}, "none"},
        {"update preset", "c.presets.buttons.replace", "", {"Mine: 222l:C 222l:A 222l:B", "Other:"},
         {"222l:C:values", "222l:A:empty", "222l:B:empty"}, "none"},
        {"set as default", "c.presets.buttons.set-default", "", {"Mine: 222l:C 222l:A 222l:B", "Other:"}, {},
         "222l:C"},
        {"delete bank", "c.banks.buttons.delete", "c.banks.buttons.add", {"Other:"}, {}, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(utf8(CAppDataLocal::global().primaryPath()) + "default-preset");
        ASSERT_NO_FATAL_FAILURE(storeUserBanks({{"Mine", {"222l:C", "222l:A", "222l:B"}}, {"Other", {}}}));
        settle();
        // Another bank first: a click on the selected row would start its rename.
        clickParagraph(manager->bankList(), 3);
        clickParagraph(manager->bankList(), 2);
        settle();
        if (manager->presetList()->wrapper()->selectedParagraph() != 0)
            clickParagraph(manager->presetList(), 0);
        ASSERT_EQ(manager->presetList()->wrapper()->selectedParagraph(), 0);

        CView* opener = view(manager, c.button);
        CView* confirmation = clickOpen(opener);
        ASSERT_NE(confirmation, nullptr);
        if (*c.meanwhile) {
            CView* other = view(manager, c.meanwhile);
            click(other);
            settle();
            EXPECT_EQ(openedWindow<CView>(other), nullptr) << "no second window";
        } else {
            clickParagraph(manager->presetList(), 2);
        }
        EXPECT_EQ(manager->presetList()->wrapper()->selectedParagraph(), 0) << "the preset window took no click";
        EXPECT_EQ(manager->bankList()->wrapper()->selectedParagraph(), 2);
        EXPECT_EQ(items(manager->bankList()).size(), 4u) << "no bank added";
        ASSERT_EQ(openedWindow<CView>(opener), confirmation) << "the confirmation still shows";

        EXPECT_TRUE(clickCloses(view(confirmation, "buttons.confirm"), opener));
        settle(3);
        EXPECT_EQ(storedBanks(), c.stored);
        if (!c.values.empty()) {
            EXPECT_EQ(storedValueCounts(), c.values);
        }
        EXPECT_EQ(defaultPresetName(), c.defaultPreset);
    }

    // Escape ends a confirmation as Cancel does; the preset window then takes the next
    // click at once.
    CView* opener = nullptr;
    CView* confirmation = askToDeleteC(opener);
    ASSERT_NE(confirmation, nullptr);
    CWindowRenderer* asking = rendererOf(confirmation);
    ASSERT_NE(asking, nullptr);
    platform::CPlatformWindow& w = window(*asking);
    windows.keyDown(w, platform::CVirtualKey::Escape, u"\x1b", 0);
    windows.keyUp(w, platform::CVirtualKey::Escape, u"\x1b", 0);
    settle(3);
    EXPECT_EQ(openedWindow<CView>(opener), nullptr) << "Escape closed it";
    EXPECT_EQ(storedBanks(), (Strings{"Mine: 222l:C 222l:A 222l:B"}));
    clickParagraph(manager->presetList(), 2);
    EXPECT_EQ(manager->presetList()->wrapper()->selectedParagraph(), 2) << "one click selects";
}

// When another instance removed the preset a confirmation asked about, confirming
// deletes nothing else, and a message says why nothing was done.
TEST_F(PresetManagerWindowFlow, AConfirmationWhosePresetWentMeanwhileSaysSo)
{
    CView* opener = nullptr;
    CView* confirmation = askToDeleteC(opener);
    ASSERT_NE(confirmation, nullptr);

    // Another instance deletes C.
    ASSERT_NO_FATAL_FAILURE(storeUserBanks({{"Mine", {"222l:A", "222l:B"}}}));
    settle();
    EXPECT_TRUE(clickCloses(view(confirmation, "buttons.confirm"), opener));
    settle(3);
    EXPECT_EQ(storedBanks(), (Strings{"Mine: 222l:A 222l:B"}));
    CView* message = openedWindow<CView>(manager);
    ASSERT_NE(message, nullptr) << "a message says so";
    EXPECT_EQ(utf8(view(message, "title-bar.title")->getAttrString("title")), "Changed meanwhile");
    CWindowRenderer* window = rendererOf(message);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "subject_changed_message_x1", picture(*window)));
}

// The colour-scheme preset window, opened from the colour editor (settings, "Colors",
// then its "Presets" button): a bank and a preset of the scheme in effect made there are
// kept in the global item "uicolor-presets-user" and are there when the editor is
// opened again.
class ColorSchemePresetWindow : public PresetManagerWindow
{
protected:
    // The editor opened afresh, then the settings, the colour editor and its presets.
    CPresetManager* openSchemePresets()
    {
        if (root)
            closeEditor();
        openEditor(1.0);
        CView* settings = clickOpen(view("ui.main-window.header.settings"));
        CView* colorEditor = settings ? clickOpen(view(settings, "whats-new.colors")) : nullptr;
        CView* opener = colorEditor ? view(colorEditor, "scheme-row.presets") : nullptr;
        CPresetManager* made = opener ? clickOpen<CPresetManager>(opener) : nullptr;
        renderer = rendererOf(made);
        return made;
    }
    static Strings storedSchemes()
    {
        CPresetBankList list;
        bool found = false;
        EXPECT_EQ(takeMessage(list.load(CAppDataGlobal::global(), CString("uicolor-presets-user"), true, found)), "");
        return describeBanks(list);
    }

    CWindowRenderer* renderer = nullptr;
};

TEST_F(ColorSchemePresetWindow, ASchemeSavedThereIsThereWhenTheEditorOpensAgain)
{
    CPresetManager* manager = openSchemePresets();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(utf8(view(manager, "title-bar.title")->getAttrString("title")), "UI Color Presets");

    click(view(manager, "c.banks.buttons.add"));
    settle();
    ASSERT_FALSE(manager->bankList()->editBoxName().isEmpty()) << "the new bank's name is edited in place";
    typeLine(*renderer, "Mine");
    click(view(manager, "c.presets.buttons.add"));
    settle();
    ASSERT_FALSE(manager->presetList()->editBoxName().isEmpty()) << "the new preset's name is edited in place";
    typeLine(*renderer, "Teal");
    EXPECT_EQ(items(manager->presetList()), (Strings{"Teal"}));
    EXPECT_EQ(storedSchemes(), (Strings{"Mine: ZKUS:Teal"}));

    manager = openSchemePresets();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(items(manager->bankList()), (Strings{"Session Bank", "Factory ROM", "Mine"}));
    clickParagraph(manager->bankList(), 2);
    settle();
    EXPECT_EQ(items(manager->presetList()), (Strings{"Teal"}));
}

} // namespace
} // namespace zek::test
