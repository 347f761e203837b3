// The settings window of the product's editor, opened by the main window's "Setup"
// button, on a real instance in process with its settings stores in a temp folder: what
// it paints, each choice clicked in it reaching its stored setting and the editor's
// global settings (the offline oversampling level is read by the audio side from the
// same store item), and the release notes it opens.

#include "EditorWindowsTestSupport.h"

#include "UI/Controls/CSelector.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Window/CGlobalSettings.h"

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

    CView* settingsView = nullptr;
    CWindowRenderer* renderer = nullptr;
    CGlobalSettings* global = nullptr;
};

TEST_F(SettingsWindow, PaintsAsTheGoldenShows)
{
    EXPECT_EQ(utf8(view(settingsView, "visual-scale.selector.button")->getAttrString("title")), "100%");
    EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "settings_window_x1", picture(*renderer)));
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

} // namespace
} // namespace zek::test
