// The settings window of the product's editor, opened by the main window's "Setup"
// button, on a real instance in process with its settings stores in a temp folder: what
// it paints, each choice clicked in it reaching its stored setting and the editor's
// global settings (the offline oversampling level is read by the audio side from the
// same store item), and the release notes it opens.

#include "EditorWindowsTestSupport.h"
#include "support/EnvironmentScope.h"

#include "UI/Controls/CSelector.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "Core/StoredUIScale.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CUpdateTimer.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace zek::test {
namespace {

class SettingsWindow : public EditorWindowsTest
{
protected:
    void SetUp() override
    {
        EditorWindowsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openEditorAndWindow("ui.main-window.header.settings", settingsView, renderer));
        global = dynamic_cast<CGlobalSettings*>(root->findObject(CString("ui.global-settings")));
        ASSERT_NE(global, nullptr);
    }

    CSelector* selector(const char* row)
    {
        return dynamic_cast<CSelector*>(view(settingsView, std::string(row) + ".selector"));
    }
    static std::string stored(CAppData& store, const char* item)
    {
        return utf8(CAppData::readString(store, CString(item), CString("(none)")));
    }

    // A click on the update check with no "xdg-open" on the search path: the error window
    // the main window then shows, or null.
    CView* checkWithoutBrowser()
    {
        {
            CEnvironmentScope noPath("PATH", "");
            click(view(settingsView, "update-check.check"));
            settle();
        }
        return openedWindow<CView>(view("ui.main-window"));
    }

    CView* settingsView = nullptr;
    CWindowRenderer* renderer = nullptr;
    CGlobalSettings* global = nullptr;
};

// At each scale the user can choose: nothing reaches past the window's edges or is cut
// inside its row, the note beside the scale included.
TEST_F(SettingsWindow, PaintsWholeAsTheGoldensShowAtEachScale)
{
    struct Case { const char* golden; double scale; const char* title; };
    const Case cases[] = {
        {"settings_window_x1", 1.0, "100%"},
        {"settings_window_x1_5", 1.5, "150%"},
        {"settings_window_x1_75", 1.75, "175%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        if (c.scale != 1.0) {
            CAppData::writeString(CAppDataLocal::global(), CString("ui-scale"),
                                  CString::fromFixedPoint(int64_t(c.scale * 10000.0), 4), nullptr);
            ASSERT_NO_FATAL_FAILURE(openEditor(c.scale));
            settingsView = clickOpen(view("ui.main-window.header.settings"));
            ASSERT_NE(settingsView, nullptr);
            renderer = rendererOf(settingsView);
            ASSERT_NE(renderer, nullptr);
        }
        EXPECT_EQ(utf8(view(settingsView, "visual-scale.selector.button")->getAttrString("title")), c.title);
        EXPECT_EQ(window(*renderer).frame().width, 360.0 * c.scale);
        EXPECT_EQ(viewsCut(settingsView), std::vector<std::string>{});
        EXPECT_EQ(captionsCut(settingsView), std::vector<std::string>{});
        EXPECT_TRUE(matchesGolden(editorGoldenFolders(), c.golden, picture(*renderer)));
    }
}

// A frame rate clicked is stored for every product of the maker and reaches the editor's
// global settings; the row shows it.
TEST_F(SettingsWindow, AFrameRateClickedIsStoredAndFollowed)
{
    CSelector* rates = selector("frame-rate");
    ASSERT_NE(rates, nullptr);
    EXPECT_EQ(rates->activeButton(), 2) << "40, the default";
    EXPECT_EQ(global->framesPerSecond, 40);
    click(view(rates, "button4"));
    EXPECT_EQ(stored(CAppDataGlobal::global(), "frames-per-second"), "60");
    EXPECT_EQ(global->framesPerSecond, 60);
    EXPECT_EQ(rates->activeButton(), 4);
}

// The frame rate clicked paces the editor: every window's render timer (after the other
// timers of its tick, order 1000) and the timer that collects the audio side's messages
// tick at the chosen rate, in windows open before and opened after the choice.
TEST_F(SettingsWindow, TheFrameRateChosenPacesTheRenderTimersAndTheConnector)
{
    CSelector* rates = selector("frame-rate");
    ASSERT_NE(rates, nullptr);
    const auto timer = [](CObject* under, const char* path) {
        return dynamic_cast<CUpdateTimer*>(under ? under->findObject(CString(path)) : nullptr);
    };
    struct Case { const char* button; int32_t interval; };
    // 1000 / rate ms, rounded half away from zero.
    const Case cases[] = {{"button5", 14}, {"button0", 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        click(view(rates, c.button));
        for (CUpdateTimer* t : {timer(mainWindow, ".render-timer"), timer(renderer, ".render-timer")}) {
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->interval(), c.interval);
            EXPECT_EQ(t->order(), 1000);
        }
        CUpdateTimer* connector = timer(root, "ui.interface-client-connector.timer");
        ASSERT_NE(connector, nullptr);
        EXPECT_EQ(connector->interval(), c.interval);
    }
    // A window opened after the choice follows it as well.
    CView* colors = clickOpen(view(settingsView, "whats-new.colors"));
    ASSERT_NE(colors, nullptr);
    CUpdateTimer* opened = timer(rendererOf(colors), ".render-timer");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->interval(), 50);
}

// The visual scale: a press on the drop-down opens its list of scales by title alone
// ("125%", not "125%;1.25"); the one chosen is stored for this machine, shown on the
// button, and the editor opens at it next time, as the host opens it. The wheel on the
// button steps through the scales.
TEST_F(SettingsWindow, AVisualScaleChosenInItsListRescalesTheEditor)
{
    CView* button = view(settingsView, "visual-scale.selector.button");
    ASSERT_NE(button, nullptr);
    platform::CPlatformWindow& w = window(*renderer);
    const CViewAreaRect& r = button->totalRect();
    windows.enter(w);
    windows.mouseMove(w, r.x + r.width / 2, r.y + r.height / 2, 0);
    windows.mouseDown(w, r.x + r.width / 2, r.y + r.height / 2, 0, 1, 0);
    windows.mouseUp(w, r.x + r.width / 2, r.y + r.height / 2, 0, 1, 0);
    settle();
    CView* popup = openedWindow<CView>(button);
    ASSERT_NE(popup, nullptr) << "the press opens the list";
    auto* list = dynamic_cast<CTextView*>(view(popup, "list"));
    ASSERT_NE(list, nullptr);
    std::vector<std::string> shown;
    for (int32_t i = 0; i < list->wrapper()->paragraphCount(); ++i)
        shown.push_back(utf8(list->wrapper()->paragraph(i).displayText));
    EXPECT_EQ(shown, (std::vector<std::string>{"80%", "90%", "100%", "110%", "125%", "150%", "175%"}));
    EXPECT_EQ(list->wrapper()->selectedParagraph(), 2) << "100%, the scale in effect";

    ASSERT_NO_FATAL_FAILURE(clickParagraph(list, 4));
    EXPECT_EQ(openedWindow<CView>(button), nullptr) << "the choice closes the list";
    EXPECT_EQ(stored(CAppDataLocal::global(), "ui-scale"), "1.2500");
    EXPECT_EQ(utf8(button->getAttrString("title")), "125%");

    // The wheel steps to the next scale down the list, and back.
    struct Step { double dy; const char* stored; const char* title; };
    const Step steps[] = {{-1.0, "1.5000", "150%"}, {1.0, "1.2500", "125%"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.title);
        windows.mouseMove(w, r.x + r.width / 2, r.y + r.height / 2, 0);
        windows.wheel(w, step.dy);
        settle(2);
        EXPECT_EQ(stored(CAppDataLocal::global(), "ui-scale"), step.stored);
        EXPECT_EQ(utf8(button->getAttrString("title")), step.title);
    }

    // The editor opened again, at the scale the host reads from the store: 624 x 163 units.
    ASSERT_NO_FATAL_FAILURE(openEditor(getStoredUIScale(CAppDataLocal::global())));
    EXPECT_EQ(window(*mainWindow).frame().width, 780.0);
    EXPECT_EQ(mainWindow->rootView()->totalRect().width, 780.0);
}

// The offline oversampling level: buttons 1X to 8X store -1 to 2 in the product's group
// store, the item the audio side reads.
TEST_F(SettingsWindow, TheOversamplingLevelClickedIsStoredForTheAudioSide)
{
    CSelector* levels = selector("oversampling");
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels->activeButton(), 2) << "level 1, the audio side's default";
    struct Case { const char* button; const char* stored; int32_t active; };
    const Case cases[] = {{"button3", "2", 3}, {"button0", "-1", 0}, {"button1", "0", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        click(view(levels, c.button));
        EXPECT_EQ(stored(CAppDataGroup::global(), "oversampling-level"), c.stored);
        EXPECT_EQ(levels->activeButton(), c.active);
    }
}

// Each option button turns its setting off and on again, stored and followed.
TEST_F(SettingsWindow, EachOptionTogglesItsSetting)
{
    struct Case { const char* row; const char* item; bool CGlobalSettings::*field; };
    const Case cases[] = {
        {"knob-labels",      "show-knob-labels",        &CGlobalSettings::showKnobLabels},
        {"wheel-on-lists",   "is-mouse-wheel-on-lists", &CGlobalSettings::isMouseWheelOnLists},
        {"virtual-keyboard", "show-virtual-keyboard",   &CGlobalSettings::showVirtualKeyboard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        CView* toggle = view(settingsView, std::string(c.row) + ".toggle");
        ASSERT_NE(toggle, nullptr);
        CView* off = view(toggle, "off");
        ASSERT_NE(off, nullptr);
        EXPECT_TRUE(global->*c.field);
        EXPECT_TRUE(off->getAttrBool("is-hidden")) << "shows On";
        click(toggle);
        EXPECT_EQ(stored(CAppDataGlobal::global(), c.item), "false");
        EXPECT_FALSE(global->*c.field);
        EXPECT_FALSE(off->getAttrBool("is-hidden")) << "shows Off";
        click(toggle);
        EXPECT_EQ(stored(CAppDataGlobal::global(), c.item), "true");
        EXPECT_TRUE(global->*c.field);
        EXPECT_TRUE(off->getAttrBool("is-hidden"));
    }
}

// The update check with no "xdg-open" on the search path: no page opens, the editor's
// error window tells why, naming what is missing, and no check is recorded.
TEST_F(SettingsWindow, AnUpdateCheckThatOpensNoPageSaysWhyAndRecordsNoCheck)
{
    CView* link = view(settingsView, "update-check.last-check-date");
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(stored(CAppDataLocal::global(), "last-check-date"), "(none)");
    CView* error = checkWithoutBrowser();
    ASSERT_NE(error, nullptr) << "the error window opens";
    EXPECT_EQ(utf8(view(error, "title-bar.title")->getAttrString("title")), "Update check");
    const std::string message = utf8(view(error, "message")->getAttrString("title"));
    EXPECT_EQ(message.rfind("The page https://", 0), 0u) << message;
    EXPECT_NE(message.find("could not be opened: \"xdg-open\" was not found on the search path (PATH); it comes "
                           "with the xdg-utils package."),
              std::string::npos)
        << message;
    EXPECT_EQ(stored(CAppDataLocal::global(), "last-check-date"), "(none)");
    EXPECT_EQ(utf8(link->getAttrString("title")), "") << "no date shown";
}

// An address longer than a line of the error window goes on on the next line instead
// of running past the window's edge: every line of the message ends inside its view.
TEST_F(SettingsWindow, TheErrorWindowWrapsAnAddressLongerThanALine)
{
    CObject* opener = settingsView->findObject(CString(".update-check.last-check-date.url-opener"));
    ASSERT_NE(opener, nullptr);
    const std::string address = "https://www.quenlar.com/update-check/brevantis?version=1.0.0&platform=linux-x86_64"
                                "&format=vst3&channel=stable&locale=en";
    ASSERT_EQ(takeMessage(opener->setAttribute(CString("url"), CString(address.c_str()), true)), "");
    CView* error = checkWithoutBrowser();
    ASSERT_NE(error, nullptr) << "the error window opens";
    auto* text = dynamic_cast<CTextView*>(view(error, "message"));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(utf8(text->getAttrString("title")).find(address), std::string::npos);
    const double width = text->totalRect().width;
    int lines = 0;
    for (int32_t p = 0; p < text->wrapper()->paragraphCount(); ++p)
        for (const CTextWrapper::Line* line : text->wrapper()->paragraph(p).lines) {
            ++lines;
            double right = line->x; // where its last glyph ends
            for (const CTextWrapper::Char& glyph : line->chars)
                right += glyph.advance;
            EXPECT_LE(right, width) << "line " << lines;
        }
    EXPECT_GE(lines, 4);
    CWindowRenderer* errorWindow = rendererOf(error);
    ASSERT_NE(errorWindow, nullptr);
    EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "update_check_error_x1", picture(*errorWindow)));
}

// "Version change history" opens the release notes below it: ten releases, newest first,
// a separator between two, each note a bulleted line.
TEST_F(SettingsWindow, TheVersionHistoryListsTheTenReleases)
{
    CView* button = view(settingsView, "whats-new.button");
    ASSERT_NE(button, nullptr);
    CView* history = clickOpen(button);
    ASSERT_NE(history, nullptr);
    auto* notes = dynamic_cast<CTextView*>(view(history, "notes"));
    ASSERT_NE(notes, nullptr);
    std::vector<std::string> headings;
    int separators = 0, bullets = 0, others = 0;
    const std::string bullet = "[IMG=is.button#DynListCircle:ListItemMarker] ";
    for (int32_t i = 0; i < notes->wrapper()->paragraphCount(); ++i) {
        const std::string line = utf8(notes->wrapper()->paragraph(i).sourceText);
        if (line.rfind("[B]Version ", 0) == 0)
            headings.push_back(line);
        else if (line == "[IMG=is.button#HR:Action]")
            ++separators;
        else if (line.rfind(bullet, 0) == 0 && line.size() > bullet.size())
            ++bullets;
        else
            ++others;
    }
    ASSERT_EQ(headings.size(), 10u);
    EXPECT_EQ(headings.front(), "[B]Version 1.0, 2026-11-24[/B]");
    EXPECT_EQ(headings.back(), "[B]Version 0.1, 2024-07-15[/B]");
    EXPECT_EQ(utf8(notes->wrapper()->paragraph(0).sourceText), headings.front());
    EXPECT_EQ(separators, 9);
    EXPECT_GE(bullets, 10);
    EXPECT_EQ(others, 0);
    CWindowRenderer* window = rendererOf(history);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "whatsnew_x1", picture(*window)));
}

// The notes are longer than the popup: a scroller shows beside them, and the oldest
// release, at the end, is brought into view by the wheel and by the lower arrow held.
TEST_F(SettingsWindow, TheVersionHistoryScrollsToItsOldestRelease)
{
    CView* history = clickOpen(view(settingsView, "whats-new.button"));
    ASSERT_NE(history, nullptr);
    CTextView* notes = dynamic_cast<CTextView*>(view(history, "notes"));
    ASSERT_NE(notes, nullptr);
    auto* bar = dynamic_cast<CView*>(notes->findObject(CString(".scroller-v.bar")));
    ASSERT_NE(bar, nullptr);
    EXPECT_GT(bar->totalRect().width, 0.0) << "the scroller shows";
    const double ratio = notes->getAttrDouble("ratio-y");
    ASSERT_LT(ratio, 0.9);
    const CTextWrapper& wrapper = *notes->wrapper();
    int32_t oldest = -1;
    for (int32_t i = 0; i < wrapper.paragraphCount(); ++i)
        if (utf8(wrapper.paragraph(i).sourceText) == "[B]Version 0.1, 2024-07-15[/B]")
            oldest = i;
    ASSERT_GE(oldest, 0);
    // Whether every line from the oldest heading to the end is in the visible part.
    const auto oldestShown = [&] {
        const double clip = notes->clipRect().height;
        const double top = notes->getAttrDouble("offset-y") * clip / notes->getAttrDouble("ratio-y");
        const CTextWrapper& shown = *notes->wrapper(); // of the popup open now
        const CTextWrapper::Paragraph& last = shown.paragraph(shown.paragraphCount() - 1);
        return shown.paragraph(oldest).y >= top && last.y + last.height <= top + clip + 3.0;
    };
    EXPECT_FALSE(oldestShown());

    EXPECT_NEAR(wheelListToEnd(notes), 1.0 - ratio, 1e-9);
    EXPECT_TRUE(oldestShown()) << "by the wheel";

    // Again from the top, by the lower arrow held: the press keeps the popup open.
    CView* button = view(settingsView, "whats-new.button");
    click(button); // closes it
    settle();
    history = clickOpen(button);
    ASSERT_NE(history, nullptr);
    notes = dynamic_cast<CTextView*>(view(history, "notes"));
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->getAttrDouble("offset-y"), 0.0);
    auto* next = dynamic_cast<CView*>(notes->findObject(CString(".scroller-v.button-next")));
    ASSERT_NE(next, nullptr);
    EXPECT_NEAR(holdUntilStill(notes, next), 1.0 - ratio, 1e-9);
    EXPECT_EQ(openedWindow<CView>(button), history) << "still open";
    EXPECT_TRUE(oldestShown()) << "by the arrow";
}

} // namespace
} // namespace zek::test
