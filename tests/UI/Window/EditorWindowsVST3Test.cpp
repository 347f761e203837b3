// The editor's draggable windows, each opened from the main window on a real instance in
// process: dragged by its title bar it follows the pointer, its close button closes it,
// and opened again it comes back where it was left. And every window the editor opens
// finds each colour it draws in the palette.

#include "EditorWindowsTestSupport.h"

#include "Core/CErrorList.h"
#include "Core/CObjectListenerRegistry.h"
#include "support/RecordingConsole.h"

#include <set>
#include <string>
#include <vector>

namespace zek::test {
namespace {

class EditorWindows : public EditorWindowsTest
{
protected:
    // Every visible window drawn whole again; how many there are.
    int paintAll()
    {
        int count = 0;
        for (platform::CPlatformWindow* w : windows.windows()) {
            if (!w->isVisible() || !w->contentView())
                continue;
            platform::CHeadlessView& v = platform::CHeadlessWindowSystem::headless(*w->contentView());
            v.setNeedsDisplayInRect(v.bounds());
            ++count;
        }
        windows.display();
        return count;
    }
    // The distinct console lines of colours drawn in the palette's filler grey: a name the
    // palette lacks, or an image layer tinted through a colour slot the view never named.
    static std::set<std::string> missingColours(const CRecordingConsole& console)
    {
        std::set<std::string> out;
        for (const std::string& line : console.lines())
            if (line.find("Color not found") != std::string::npos || line.find("WRONG SLOT INDEX") != std::string::npos
                || line.find("WRONG COLOR INDEX") != std::string::npos)
                out.insert(line);
        return out;
    }
};

TEST_F(EditorWindows, EachOpensDragsClosesAndReopensWhereItWasLeft)
{
    struct Case { const char* name; const char* opener; CPointD offset; };
    const Case cases[] = {
        {"preset manager", "ui.main-window.header.presets", {-14.0, 22.0}},
        {"settings", "ui.main-window.header.settings", {25.0, 9.0}},
        {"tube panel", "ui.main-window.tube.model-caption", {7.0, -5.0}},
    };
    ASSERT_NO_FATAL_FAILURE(openEditor(1.0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CView* opener = view(c.opener);
        ASSERT_NE(opener, nullptr);
        CView* window = clickOpen(opener);
        ASSERT_NE(window, nullptr);
        CWindowRenderer* renderer = rendererOf(window);
        ASSERT_NE(renderer, nullptr);
        const CPointD start = position(*renderer);
        ASSERT_NO_FATAL_FAILURE(dragTitleBar(window, {c.offset}));
        settle();
        const CPointD left = position(*renderer);
        EXPECT_EQ(left.x, start.x + c.offset.x);
        EXPECT_EQ(left.y, start.y + c.offset.y);

        ASSERT_TRUE(clickCloses(view(window, "title-bar.close"), opener)) << "the close button closes it";
        window = clickOpen(opener);
        ASSERT_NE(window, nullptr);
        renderer = rendererOf(window);
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(position(*renderer).x, left.x) << "reopened where it was left";
        EXPECT_EQ(position(*renderer).y, left.y);
        ASSERT_TRUE(clickCloses(view(window, "title-bar.close"), opener));
    }
}

// A colour name the palette lacks, or a colour slot a view never named, is logged and
// drawn in the palette's filler grey: a disabled button, a knob's pointer, a list's
// bullets or a button's outline in flat grey. Each case opens a
// fresh editor, hovers a knob (its labels and glow) and clicks its path of views, each
// relative to the window the click before opened (the first in the main window); then
// every window open (as many as the case says) is drawn. No colour may be missing on the
// way.
TEST_F(EditorWindows, NoWindowDrawsAColourThePaletteLacks)
{
    struct Case { const char* name; std::vector<const char*> clicks; int windowsOpen; };
    const Case cases[] = {
        {"main window", {}, 1},
        {"preset manager", {"ui.main-window.header.presets"}, 2},
        {"on-screen keyboard", {"ui.main-window.header.presets", "c.banks.buttons.add"}, 3},
        {"settings", {"ui.main-window.header.settings"}, 2},
        {"version history", {"ui.main-window.header.settings", "whats-new.button"}, 3},
        {"colour editor", {"ui.main-window.header.settings", "whats-new.colors"}, 3},
        {"tube panel", {"ui.main-window.tube.model-caption"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingConsole console;
        ASSERT_NO_FATAL_FAILURE(openEditor(1.0));
        CView* knob = view("ui.main-window.knobs.voltage.knob-base");
        ASSERT_NE(knob, nullptr);
        const CViewAreaRect& k = knob->totalRect();
        windows.mouseMove(window(*mainWindow), k.x + k.width * 0.5, k.y + k.height * 0.45, 0);
        settle();
        CView* base = nullptr;
        for (const char* path : c.clicks) {
            CView* opener = base ? view(base, path) : view(path);
            ASSERT_NE(opener, nullptr) << path;
            click(opener);
            settle();
            if (CView* opened = openedWindow<CView>(opener))
                base = opened;
        }
        EXPECT_EQ(paintAll(), c.windowsOpen);
        EXPECT_EQ(missingColours(console), std::set<std::string>{});
    }
}

// The error window, which a view opens to show an error list.
TEST_F(EditorWindows, TheErrorWindowDrawsNoColourThePaletteLacks)
{
    CRecordingConsole console;
    ASSERT_NO_FATAL_FAILURE(openEditor(1.0));
    CView* mainView = view("ui.main-window");
    ASSERT_NE(mainView, nullptr);
    CObject* scratch = CObject::create();
    scratch->initAsRoot(new CObjectListenerRegistry());
    CErrorList* error = scratch->loadXMLData(CString("NoSuchDocument.xml"), true);
    CObject::destroy(scratch);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(mainView->showErrorList(error, CString("File load"), true));
    settle();
    ASSERT_NE(openedWindow<CView>(mainView), nullptr);
    EXPECT_EQ(paintAll(), 2);
    EXPECT_EQ(missingColours(console), std::set<std::string>{});
}

} // namespace
} // namespace zek::test
