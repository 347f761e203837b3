// The product's error and message windows on a real instance in process: the error
// window a view opens for a failed file load, with its copy button, dragged, kept on
// screen and reopened where it was left; the preset window's file-error messages with
// the titles and texts the product gives them.

#include "EditorWindowsTestSupport.h"

#include "Core/CErrorList.h"
#include "Platform/Clipboard.h"
#include "Platform/DesktopFileDialog.h"
#include "support/TempFolder.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/Presets/CPresetManager.h"

#include <fstream>
#include <vector>

namespace zek::test {
namespace {

std::string clipboardText()
{
    std::string text;
    platform::getClipboardText(
        [](void* context, const char* utf8, size_t length) { static_cast<std::string*>(context)->assign(utf8, length); },
        &text);
    return text;
}

class MessageWindows : public EditorWindowsTest
{
protected:
    void SetUp() override
    {
        EditorWindowsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openEditor(1.0));
        mainView = view("ui.main-window");
        ASSERT_NE(mainView, nullptr);
    }

    // The error list of a document that cannot be loaded, shown by the main window.
    CWinErrorMessage* showFailedLoad()
    {
        CObject* scratch = CObject::create();
        scratch->initAsRoot(new CObjectListenerRegistry());
        CErrorList* error = scratch->loadXMLData(CString("NoSuchDocument.xml"), true);
        CObject::destroy(scratch);
        EXPECT_NE(error, nullptr);
        if (!error)
            return nullptr;
        // Without a log file the window shows the message line alone.
        expectedText = utf8(error->line(0).trim());
        EXPECT_TRUE(mainView->showErrorList(error, CString("File load"), true));
        settle();
        return openedWindow<CWinErrorMessage>(mainView);
    }

    CView* mainView = nullptr;
    std::string expectedText;
};

TEST_F(MessageWindows, TheErrorWindowShowsAFailedLoadAndCopiesIt)
{
    CWinErrorMessage* error = showFailedLoad();
    ASSERT_NE(error, nullptr);
    EXPECT_NE(expectedText.find("NoSuchDocument.xml"), std::string::npos) << expectedText;
    EXPECT_EQ(utf8(view(error, "title-bar.title")->getAttrString("title")), "File load");
    EXPECT_EQ(utf8(view(error, "message")->getAttrString("title")), expectedText);
    CWindowRenderer* renderer = rendererOf(error);
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "error_window_x1", picture(*renderer)));

    platform::setClipboardText("", 0);
    click(view(error, "buttons.copy"));
    EXPECT_EQ(clipboardText(), expectedText);

    EXPECT_TRUE(clickCloses(view(error, "buttons.close"), mainView));
}

// Pressed on its title bar, the window follows the pointer: its position is the start
// plus the whole offset since the press, whatever the steps; it stays where it was
// dropped, and opens again where it was left.
TEST_F(MessageWindows, TheErrorWindowDragsAndOpensWhereItWasLeft)
{
    CWinErrorMessage* error = showFailedLoad();
    ASSERT_NE(error, nullptr);
    CWindowRenderer* renderer = rendererOf(error);
    ASSERT_NE(renderer, nullptr);
    const CPointD start = position(*renderer);
    const std::vector<CPointD> steps{{30.0, -12.0}, {31.0, -12.0}};
    ASSERT_NO_FATAL_FAILURE(dragTitleBar(error, steps));
    settle();
    const CPointD left = position(*renderer);
    EXPECT_EQ(left.x, start.x + 31.0) << "kept where it was dropped";
    EXPECT_EQ(left.y, start.y - 12.0);

    ASSERT_TRUE(clickCloses(view(error, "buttons.close"), mainView));
    error = showFailedLoad();
    ASSERT_NE(error, nullptr);
    renderer = rendererOf(error);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(position(*renderer).x, left.x);
    EXPECT_EQ(position(*renderer).y, left.y);
}

// Dropped with its title bar above the top of the screen's visible part (the pointer at
// the screen's top edge), the window comes back below it.
TEST_F(MessageWindows, TheErrorWindowStaysOnScreen)
{
    CWinErrorMessage* error = showFailedLoad();
    ASSERT_NE(error, nullptr);
    CWindowRenderer* renderer = rendererOf(error);
    ASSERT_NE(renderer, nullptr);
    const platform::CScreenInfo screen = windows.screens().front();
    const double visibleTop = windows.mainDisplayHeight() - (screen.visibleFrame.y + screen.visibleFrame.height);
    ASSERT_GT(visibleTop, 0.0);
    const CPointD start = position(*renderer);
    ASSERT_NO_FATAL_FAILURE(dragTitleBar(error, {{0.0, -(start.y + 11.0)}}));
    settle();
    EXPECT_EQ(position(*renderer).y, visibleTop);
    EXPECT_EQ(position(*renderer).x, start.x);
}

// A file that holds no preset, loaded into the preset window, shows the preset window's
// message with its title and text and an OK button that closes it.
TEST_F(MessageWindows, APresetFileThatDoesNotLoadShowsItsMessage)
{
    auto* manager = clickOpen<CPresetManager>(view("ui.main-window.header.presets"));
    ASSERT_NE(manager, nullptr);

    CTempFolder folder;
    { std::ofstream(folder.file("not-a-preset.cpf"), std::ios::binary) << "no block here"; }
    CVariantMap arguments;
    arguments.get("path")->value.setFromString(CString(folder.file("").c_str()));
    arguments.get("filename")->value.setFromString(CString("not-a-preset.cpf"));
    ASSERT_EQ(takeMessage(manager->runEvent(CString("perform-preset-load"), arguments)), "");
    settle();
    CView* message = openedWindow<CView>(manager);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(utf8(view(message, "title-bar.title")->getAttrString("title")), "Preset file load");
    EXPECT_EQ(utf8(view(message, "message")->getAttrString("title")), "Unsupported file or file read error.");
    CWindowRenderer* renderer = rendererOf(message);
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "message_window_x1", picture(*renderer)));
    EXPECT_TRUE(clickCloses(view(message, "buttons.ok"), manager));
}

// With neither zenity nor kdialog on the search path (an empty folder, the only one on
// it), each Load and Save of the preset window tells the user in the editor's error
// window what is missing and how to install it, instead of doing nothing.
TEST_F(MessageWindows, LoadAndSaveWithoutAFileDialogProgramSayWhatIsMissing)
{
    CTempFolder emptyFolder;
    platform::CDesktopFileDialogProvider provider(emptyFolder.file(""), true);
    platform::CFileDialogProviderScope scope(provider);
    auto* manager = clickOpen<CPresetManager>(view("ui.main-window.header.presets"));
    ASSERT_NE(manager, nullptr);
    for (const char* path : {"c.banks.buttons.load", "c.banks.buttons.save", "c.presets.buttons.load",
                             "c.presets.buttons.save"}) {
        SCOPED_TRACE(path);
        CView* button = view(manager, path);
        ASSERT_NE(button, nullptr);
        click(button);
        settle();
        auto* error = openedWindow<CWinErrorMessage>(mainView);
        ASSERT_NE(error, nullptr) << "the error window opens";
        const std::string text = utf8(view(error, "message")->getAttrString("title"));
        for (const char* named : {"zenity", "kdialog", "sudo apt install"})
            EXPECT_NE(text.find(named), std::string::npos) << named << " in: " << text;
        ASSERT_TRUE(clickCloses(view(error, "buttons.close"), mainView));
    }
}

} // namespace
} // namespace zek::test
