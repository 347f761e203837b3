// A file panel of the preset window is another program's window: while it shows, the
// editor keeps painting but takes no input, and the run loop keeps turning; its answer
// then reaches the preset window, which saves the bank there; closing the editor closes
// the panel. On a real instance in process, input injected through the headless windows,
// the panel played by a scripted provider that holds it open until the test answers.

#include "EditorWindowsTestSupport.h"
#include "FileDialogTestSupport.h"
#include "support/EnvironmentScope.h"
#include "support/Eventually.h"
#include "support/PresetBankText.h"
#include "support/ProcessState.h"
#include "support/StandInFilePanel.h"
#include "support/TestFiles.h"

#include "Core/CErrorList.h"
#include "Platform/DesktopFileDialog.h"
#include "UI/CFileDialogManager.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Window/CFileDialog.h"

#include <filesystem>
#include <iterator>
#include <vector>

namespace zek::test {
namespace {

using Strings = std::vector<std::string>;

constexpr Steinberg::Vst::ParamID kVoltage = 2;

class PresetManagerWindowFilePanel : public EditorWindowsTest
{
protected:
    void SetUp() override
    {
        EditorWindowsTest::SetUp();
        // A user bank of two presets, to save.
        ASSERT_NO_FATAL_FAILURE(storeUserBank("Mine", {"222l:A", "222l:B"}));

        CView* window = nullptr;
        ASSERT_NO_FATAL_FAILURE(openEditorAndWindow("ui.main-window.header.presets", window, renderer));
        manager = dynamic_cast<CPresetManager*>(window);
        ASSERT_NE(manager, nullptr);
        clickParagraph(manager->bankList(), 2);
        settle();
    }

    // A user's tries at everything: the preset window's bank "+" and "Load", a preset row,
    // keys, the wheel over its list; the main window's Phase switch.
    void tryEverything()
    {
        click(view(manager, "c.banks.buttons.add"));
        click(view(manager, "c.banks.buttons.load"));
        clickParagraph(manager->presetList(), 1);
        platform::CPlatformWindow& w = window(*renderer);
        windows.keyDown(w, platform::CVirtualKey::DownArrow, u"", 0);
        windows.keyUp(w, platform::CVirtualKey::DownArrow, u"", 0);
        windows.wheel(w, -1.0);
        click(view("ui.main-window.footer.phase"));
        settle();
    }

    // A panel that failed: the editor takes input again, the request is gone and the
    // user reads why in the editor's error window.
    void expectFailureShown(const std::string& why)
    {
        EXPECT_FALSE(renderer->sharedData()->hasModalPanel()) << "not left modal";
        EXPECT_EQ(CFileDialogManager::global().requestCount(), 0);
        CView* error = openedWindow<CView>(view("ui.main-window"));
        ASSERT_NE(error, nullptr) << "the error window opens";
        EXPECT_EQ(utf8(view(error, "title-bar.title")->getAttrString("title")), "File dialog");
        EXPECT_EQ(utf8(view(error, "message")->getAttrString("title")), "No dialog available: " + why + ".");
    }

    CPresetManager* manager = nullptr;
    CWindowRenderer* renderer = nullptr;
    CScriptedFileDialogProvider panels;
    CTempFolder files;
};

TEST_F(PresetManagerWindowFilePanel, WhileThePanelShowsTheEditorPaintsButTakesNoInput)
{
    panels.hold();
    click(view(manager, "c.banks.buttons.save"));
    settle();
    ASSERT_TRUE(panels.held && panels.held->showing);
    EXPECT_EQ(panels.panels[0].nameFieldValue, "Brevantis_Mine");

    const RgbImage presetWindow = picture(*renderer);
    const RgbImage mainWindowBefore = picture(*mainWindow);
    host->clear();
    const int pollsBefore = panels.held->polls;
    tryEverything();
    EXPECT_TRUE(picture(*renderer) == presetWindow) << "nothing changed in the preset window";
    EXPECT_TRUE(picture(*mainWindow) == mainWindowBefore) << "nor in the main window";
    EXPECT_EQ(host->calls(), Strings{}) << "the host got no edit";
    EXPECT_EQ(panels.panels.size(), 1u) << "no second panel";
    EXPECT_EQ(storedUserBanks(), Strings{"Mine: 222l:A 222l:B"});
    EXPECT_GT(panels.held->polls, pollsBefore + 4) << "the panel is watched from the loop's timer";

    // What the host changes still shows: the main window repaints by itself.
    effect->setParamNormalized(kVoltage, 0.9);
    settle();
    EXPECT_FALSE(shown(*mainWindow) == mainWindowBefore) << "the knob moved";

    // The editor's code cannot open a second panel either.
    CFileDialogParams second;
    second.eventName = CString("on-bank-load");
    EXPECT_EQ(takeMessage(CFileDialog::run(manager, second)), "A file dialog is already open.");

    // The answer: the bank is saved there, and the editor takes input again.
    const std::string file = files.file("mine.cbf");
    panels.answerHeld({file});
    settle();
    EXPECT_FALSE(panels.held->showing);
    std::string type;
    std::string raw;
    ASSERT_TRUE(unpackBlock(readBytes(file), type, raw));
    EXPECT_EQ(type, "abnk");
    EXPECT_NE(raw.find("222l:B"), std::string::npos);
    EXPECT_EQ(CFileDialogManager::global().requestCount(), 0);

    panels.cancel();
    click(view(manager, "c.banks.buttons.load"));
    settle();
    EXPECT_EQ(panels.panels.size(), 2u) << "the next click opens the next panel";
    EXPECT_EQ(panels.panels[1].kind, platform::CFileDialogKind::Open);
}

// A cancelled panel gives the input back too, and saves nothing.
TEST_F(PresetManagerWindowFilePanel, ACancelledPanelGivesTheInputBack)
{
    panels.hold();
    click(view(manager, "c.banks.buttons.save"));
    settle();
    ASSERT_TRUE(panels.held && panels.held->showing);
    panels.answerHeld({});
    settle();
    EXPECT_FALSE(panels.held->showing);
    click(view(manager, "c.banks.buttons.add"));
    settle();
    EXPECT_FALSE(manager->bankList()->editBoxName().isEmpty()) << "the new bank's name is being edited";
}

// The editor closed while its panel shows: the panel closes unanswered, nothing is left
// of the request, and nothing is raised into the tree that is gone.
TEST_F(PresetManagerWindowFilePanel, ClosingTheEditorClosesThePanel)
{
    panels.hold();
    click(view(manager, "c.banks.buttons.save"));
    settle();
    ASSERT_TRUE(panels.held && panels.held->showing);
    const size_t timers = loop.loop().timerCount();
    closeEditor();
    manager = nullptr;
    EXPECT_TRUE(panels.held->closedUnanswered);
    EXPECT_EQ(CFileDialogManager::global().requestCount(), 0);
    EXPECT_LT(loop.loop().timerCount(), timers);
    settle();
}

// A press on the blocked editor brings the panel to the front (one that opened behind
// the host's window would leave the editor looking dead), and acts on nothing.
TEST_F(PresetManagerWindowFilePanel, APressOnTheBlockedEditorBringsThePanelToTheFront)
{
    panels.hold();
    click(view(manager, "c.banks.buttons.save"));
    settle();
    ASSERT_TRUE(panels.held && panels.held->showing);
    EXPECT_EQ(panels.held->broughtToFront, 0);
    click(view(manager, "c.banks.buttons.add"));
    click(view("ui.main-window.footer.phase"));
    settle();
    EXPECT_EQ(panels.held->broughtToFront, 2) << "once a press, in either window";
    EXPECT_EQ(host->calls(), Strings{}) << "the press acted on nothing";
    panels.answerHeld({});
    settle();
}

// A provider that throws as the panel starts: no panel, nothing modal, and the user is
// told.
TEST_F(PresetManagerWindowFilePanel, AProviderThatThrowsLeavesTheEditorFreeAndSaysSo)
{
    panels.throwAtStart();
    click(view(manager, "c.banks.buttons.save"));
    settle();
    expectFailureShown("the panel failed (the provider failed)");
}

// A panel that throws while it shows: it is closed, the editor is free again, and the
// user is told.
TEST_F(PresetManagerWindowFilePanel, APanelThatThrowsIsClosedAndTheUserTold)
{
    panels.hold();
    click(view(manager, "c.banks.buttons.save"));
    settle();
    ASSERT_TRUE(panels.held && panels.held->showing);
    EXPECT_TRUE(renderer->sharedData()->hasModalPanel());
    panels.throwAtPoll();
    settle();
    EXPECT_TRUE(panels.held->closedUnanswered);
    expectFailureShown("the panel failed (the panel failed)");
}

// The editor closed while a panel program that ignores SIGTERM shows: closing returns at
// once (the program still runs then), and the program is ended afterwards and reaped.
TEST_F(PresetManagerWindowFilePanel, ClosingTheEditorNeverWaitsForAPanelThatIgnoresTheRequestToEnd)
{
    CStandInFilePanel standIn(true);
    platform::CDesktopFileDialogProvider desktop(standIn.folder(), true);
    platform::CFileDialogProviderScope scope(desktop);
    click(view(manager, "c.banks.buttons.save"));
    settle();
    int pid = 0;
    ASSERT_TRUE(eventually([&] { return (pid = standIn.takeProcessId()) > 0; })) << "the panel started";
    closeEditor();
    manager = nullptr;
    EXPECT_TRUE(processIsRunning(pid)) << "closing returned without waiting for it";
    EXPECT_TRUE(eventually([&] { return !processExists(pid); })) << "ended afterwards and reaped: no zombie";
}

// Each panel says in its title bar what it is for, rather than its program's name: the
// desktop's provider starts a stand-in zenity, which notes the arguments it got.
TEST_F(PresetManagerWindowFilePanel, EachPanelSaysWhatItIsForInItsTitleBar)
{
    CStandInFilePanel standIn;
    platform::CDesktopFileDialogProvider desktop(standIn.folder(), true);
    platform::CFileDialogProviderScope scope(desktop);
    struct Case { const char* button; const char* title; };
    const Case cases[] = {{"c.banks.buttons.load", "Load Bank"},
                          {"c.banks.buttons.save", "Save Bank"},
                          {"c.presets.buttons.load", "Load Preset"},
                          {"c.presets.buttons.save", "Save Preset"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        standIn.clearAnswer();
        click(view(manager, c.button));
        settle();
        ASSERT_TRUE(eventually([&] { return standIn.takeProcessId() > 0; })) << "the panel started";
        const std::string arguments = standIn.arguments();
        EXPECT_NE(arguments.find(std::string("\n--title=") + c.title + "\n"), std::string::npos) << arguments;
        standIn.answer(""); // cancelled
        ASSERT_TRUE(eventually([&] {
            settle();
            return !renderer->sharedData()->hasModalPanel();
        })) << "the editor takes input again";
    }
}

// The first panel of each kind starts in the user's home folder, not in the host's
// working folder (the session's parent folder in Ardour).
TEST_F(PresetManagerWindowFilePanel, TheFirstPanelOfEachKindStartsInTheUsersHome)
{
    CTempFolder home;
    CEnvironmentScope homeScope("HOME", home.path().c_str());
    struct Case { const char* button; platform::CFileDialogKind kind; };
    const Case cases[] = {{"c.banks.buttons.load", platform::CFileDialogKind::Open},
                          {"c.banks.buttons.save", platform::CFileDialogKind::Save},
                          {"c.presets.buttons.load", platform::CFileDialogKind::Open}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        panels.cancel();
        click(view(manager, c.button));
        settle();
        ASSERT_FALSE(panels.panels.empty());
        EXPECT_EQ(panels.panels.back().kind, c.kind);
        EXPECT_EQ(panels.panels.back().folder, home.file(""));
    }
    EXPECT_EQ(panels.panels.size(), std::size(cases));
}

// A bank saved from a built-in bank and loaded again comes in under a name the bank list
// does not show yet: the session bank's as "Session Bank 2", then "Session Bank 3", the
// factory bank's as "Factory ROM 2"; each goes in first among the user banks, selected.
TEST_F(PresetManagerWindowFilePanel, ALoadedBankNeverTakesANameTheListShows)
{
    CTextView* banks = manager->bankList();
    const auto shownBanks = [&] {
        Strings out;
        for (int32_t i = 0; i < banks->wrapper()->paragraphCount(); ++i)
            out.push_back(utf8(banks->wrapper()->paragraph(i).displayText));
        return out;
    };
    struct Case { const char* name; int32_t source; const char* file; Strings shown; };
    const Case cases[] = {
        {"the session bank", 0, "session.cbf", {"Session Bank", "Factory ROM", "Session Bank 2", "Mine"}},
        {"the session bank again", 0, "session.cbf",
         {"Session Bank", "Factory ROM", "Session Bank 3", "Session Bank 2", "Mine"}},
        {"the factory bank", 1, "factory.cbf",
         {"Session Bank", "Factory ROM", "Factory ROM 2", "Session Bank 3", "Session Bank 2", "Mine"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = files.file(c.file);
        clickParagraph(banks, c.source);
        settle();
        panels.choose({file});
        click(view(manager, "c.banks.buttons.save"));
        settle();
        ASSERT_TRUE(std::filesystem::exists(file)) << "the bank was saved";
        panels.choose({file});
        click(view(manager, "c.banks.buttons.load"));
        settle();
        EXPECT_EQ(shownBanks(), c.shown);
        EXPECT_EQ(banks->wrapper()->selectedParagraph(), 2);
    }
}

} // namespace
} // namespace zek::test
