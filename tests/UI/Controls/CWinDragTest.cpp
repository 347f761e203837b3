// CWinDrag: the window follows the pointer's total offset since the press, one placement
// per move; the release asks it to stay on screen; an undraggable window or one that
// cannot be found never moves. CWinErrorMessage: "copy-to-clipboard" puts the message on
// the clipboard.

#include "ConsoleLines.h"
#include "WindowControlsTestSupport.h"

#include "Core/CSystem.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/Window/CWindowSharedData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Lines = std::vector<std::string>;

class WinDrag : public WindowControlsTest
{
protected:
    // A root frame of the tag in a window at (400, 300), draggable or not.
    template <class T = CWinDrag>
    T* frame(const char* tag, bool draggable, const char* windowPath = "ui.window")
    {
        CVariantMap early;
        early.get("is-root-view")->value.setFromCString("true");
        early.get("window")->value.setFromCString(windowPath);
        early.get("width")->value.setFromCString("200");
        early.get("height")->value.setFromCString("100");
        if (draggable)
            early.get("is-window-draggable")->value.setFromCString("true");
        T* made = nullptr;
        EXPECT_EQ(takeMessage(ui->createChild(made, tag, "main", false, nullptr, &early)), "");
        EXPECT_EQ(takeMessage(window->setAttrChecked(CString("actual-x"), 400.0, false)), "");
        EXPECT_EQ(takeMessage(window->setAttrChecked(CString("actual-y"), 300.0, false)), "");
        window->log.clear();
        return made;
    }
    // The pointer at a screen point, then the event on the frame.
    std::string mouse(CObject* view, const char* event, double x, double y)
    {
        CHIDInfo& input = static_cast<CView*>(view)->windowSharedData()->hidInfo;
        input.pointerX = x;
        input.pointerY = y;
        CVariantMap arguments;
        return takeMessage(view->runEvent(event, arguments));
    }
};

} // namespace

TEST_F(WinDrag, TheWindowFollowsTheTotalOffsetSinceThePress)
{
    CWinDrag* f = frame("ui:window-drag", true);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(mouse(f, "mouse-press", 100, 100), "");
    EXPECT_TRUE(f->isDragging());
    EXPECT_EQ(mouse(f, "mouse-move", 130, 88), "");
    EXPECT_EQ(mouse(f, "mouse-move", 131, 88), "");
    // Only "y" runs the window's handler, which reads both coordinates.
    EXPECT_EQ(window->log, (Lines{"y=288", "y=288"}));
    EXPECT_EQ(window->getAttrDouble("x"), 431.0);
    EXPECT_EQ(window->getAttrDouble("y"), 288.0);
    EXPECT_EQ(mouse(f, "mouse-release", 131, 88), "");
    EXPECT_FALSE(f->isDragging());
    EXPECT_EQ(window->log, (Lines{"y=288", "y=288", "constrain-window"}));
    // A move after the release changes nothing.
    EXPECT_EQ(mouse(f, "mouse-move", 500, 500), "");
    EXPECT_EQ(window->log.size(), 3u);
    EXPECT_EQ(window->getAttrDouble("x"), 431.0);
}

TEST_F(WinDrag, AReleaseWithoutPressStillKeepsTheWindowOnScreen)
{
    CWinDrag* f = frame("ui:window-drag", true);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(mouse(f, "mouse-move", 10, 10), "");
    EXPECT_EQ(mouse(f, "mouse-release", 10, 10), "");
    EXPECT_EQ(window->log, (Lines{"constrain-window"}));
    // The window's failure comes back from the release.
    window->failEvent = "constrain-window";
    EXPECT_NE(mouse(f, "mouse-release", 10, 10).find("Window event failed."), std::string::npos);
}

TEST_F(WinDrag, AnUndraggableWindowNeverMoves)
{
    CWinDrag* f = frame("ui:window-drag", false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(mouse(f, "mouse-press", 100, 100), "");
    EXPECT_FALSE(f->isDragging());
    EXPECT_EQ(mouse(f, "mouse-move", 150, 150), "");
    EXPECT_EQ(mouse(f, "mouse-release", 150, 150), "");
    EXPECT_TRUE(window->log.empty());
    EXPECT_EQ(window->getAttrDouble("x"), 0.0);
}

TEST_F(WinDrag, AWindowThatCannotBeFoundIsReportedAndNeverDragged)
{
    CRecordingConsole console;
    CWinDrag* f = frame("ui:window-drag", true, "ui.nothing");
    ASSERT_NE(f, nullptr);
    console.forget();
    EXPECT_EQ(mouse(f, "mouse-press", 100, 100), "");
    EXPECT_FALSE(f->isDragging());
    EXPECT_EQ(mouse(f, "mouse-move", 150, 150), "");
    EXPECT_EQ(mouse(f, "mouse-release", 150, 150), "");
    EXPECT_TRUE(window->log.empty());
    // Press and release look it up; the move does not.
    EXPECT_EQ(linesStartingWith(console, "Target object not found:"),
              (Lines{"Target object not found: ui.nothing (attr: window)",
                     "Target object not found: ui.nothing (attr: window)"}));
}

TEST_F(WinDrag, TheErrorWindowCopiesItsMessage)
{
    auto* f = frame<CWinErrorMessage>("ui:win-error-message", true);
    ASSERT_NE(f, nullptr);
    struct Case
    {
        const char* name;
        const char* message; // null: the attribute is absent
    };
    const Case cases[] = {
        {"no message", nullptr},
        {"a message", "Unable to open \"bank 1.cbf\": äöü"},
        {"an empty message", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSystem::setClipboardText(CString("left over"));
        if (c.message) {
            CString text;
            text.setFromUTF8(c.message);
            ASSERT_EQ(takeMessage(f->setAttribute(CString("title-message"), text, true)), "");
        }
        ASSERT_EQ(takeMessage(f->runEvent("copy-to-clipboard")), "");
        EXPECT_EQ(utf8(CSystem::getClipboardText()), c.message ? c.message : "");
    }
    // It drags like any window frame.
    EXPECT_EQ(mouse(f, "mouse-press", 0, 0), "");
    EXPECT_EQ(mouse(f, "mouse-move", -5, 7), "");
    EXPECT_EQ(window->log, (Lines{"y=307"}));
    EXPECT_EQ(window->getAttrDouble("x"), 395.0);
}
