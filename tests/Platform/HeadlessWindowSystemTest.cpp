// The headless window system: screens, window state and what was asked of it, frames
// the system refuses, the content view's surface, invalid region and display pass, the
// cursor's counts and warps, the event queue and the quit request, and injected input
// reaching the view's callbacks.

#include "Platform/HeadlessWindowSystem.h"
#include "Platform/HeadlessWindowView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace zek::platform;

namespace {

// A client that logs its callbacks as text.
class LoggingClient final : public CContentViewClient
{
public:
    explicit LoggingClient(std::vector<std::string>* log) : mLog(log) {}
    ~LoggingClient() override { mLog->push_back("end"); }

    void drawRect(const CRectF& r) override
    {
        mLog->push_back("draw " + std::to_string(int(r.x)) + " " + std::to_string(int(r.y)) + " " +
                        std::to_string(int(r.width)) + " " + std::to_string(int(r.height)));
    }
    void mouseDown(const CMouseEvent& e) override { mouse("down", e); }
    void mouseDragged(const CMouseEvent& e) override { mouse("dragged", e); }
    void mouseUp(const CMouseEvent& e) override { mouse("up", e); }
    void rightMouseDown(const CMouseEvent& e) override { mouse("right-down", e); }
    void rightMouseDragged(const CMouseEvent& e) override { mouse("right-dragged", e); }
    void rightMouseUp(const CMouseEvent& e) override { mouse("right-up", e); }
    void otherMouseDown(const CMouseEvent& e) override { mouse("other-down", e); }
    void otherMouseUp(const CMouseEvent& e) override { mouse("other-up", e); }
    void mouseMoved(const CMouseEvent& e) override { mouse("moved", e); }
    // std::to_string writes six decimals, so a delta of -2.5 reads "wheel -2.500000".
    void scrollWheel(const CMouseEvent& e) override { mLog->push_back("wheel " + std::to_string(e.deltaY)); }
    void keyDown(const CKeyEvent& e) override { mLog->push_back("key " + std::to_string(int(e.keyCode))); }
    void viewDidMoveToWindow() override { mLog->push_back("in-window"); }
    void viewDidChangeBackingProperties() override { mLog->push_back("backing"); }

private:
    void mouse(const char* what, const CMouseEvent& e)
    {
        mLog->push_back(std::string(what) + " b" + std::to_string(e.buttonNumber) + " c" +
                        std::to_string(e.clickCount));
    }
    std::vector<std::string>* mLog;
};

// Each test starts with one titled window on screen whose content view has a logging client. A new
// fixture is built per test, so screens, queue and counts set in one do not reach the next.
class HeadlessWindowSystem : public testing::Test
{
protected:
    void SetUp() override
    {
        // y counts from the bottom of the screen: 200 + 300 puts the window's top edge at 500,
        // which the pointer check in the input test relies on.
        window = system.createWindow({100, 200, 400, 300}, kWindowStyleTitled);
        auto view = system.createView({0, 0, 400, 300});
        // The client goes in before the view joins the window, so that it hears
        // viewDidMoveToWindow and logs "in-window".
        view->setClient(std::make_unique<LoggingClient>(&log));
        window->setContentView(std::move(view));
        window->orderFront();
    }
    CHeadlessView& view() { return CHeadlessWindowSystem::headless(*window->contentView()); }

    // Members end in reverse order: the window first, and with it the view and the client that
    // still writes "end" to the log, then the log, then the system the window came from.
    CHeadlessWindowSystem system;
    std::vector<std::string> log;
    std::unique_ptr<CPlatformWindow> window;
};

} // namespace

TEST_F(HeadlessWindowSystem, ScreensDefaultAndConfigured)
{
    ASSERT_EQ(system.screens().size(), 1u);
    EXPECT_EQ(system.screens()[0].frame, (CRectF{0, 0, 1920, 1080}));
    // The 25 points missing from the height are at the top, as y starts at the bottom and the
    // origin stays 0.
    EXPECT_EQ(system.screens()[0].visibleFrame, (CRectF{0, 0, 1920, 1055}));
    EXPECT_EQ(system.mainDisplayHeight(), 1080.0);

    // The first screen counts as the main one: its height 1440 is reported, and a view that is in
    // no window takes its scale 2.0, not the second screen's 1.0.
    system.setScreens({{{0, 0, 2560, 1440}, {0, 0, 2560, 1415}, 2.0}, {{2560, 0, 1280, 1024}, {2560, 0, 1280, 1024}, 1.0}});
    EXPECT_EQ(system.screens().size(), 2u);
    EXPECT_EQ(system.mainDisplayHeight(), 1440.0);
    EXPECT_EQ(system.createView({0, 0, 10, 10})->backingScale(), 2.0);
    // An empty list falls back to the height of 1080 rather than keeping 1440.
    system.setScreens({});
    EXPECT_EQ(system.mainDisplayHeight(), 1080.0);
}

TEST_F(HeadlessWindowSystem, WindowStateIsRecorded)
{
    auto& headless = CHeadlessWindowSystem::headless(*window);
    EXPECT_EQ(window->styleMask(), kWindowStyleTitled);
    EXPECT_TRUE(window->isVisible());
    window->setLevel(3);
    EXPECT_EQ(window->level(), 3);
    window->miniaturize();
    EXPECT_TRUE(window->isMiniaturized());
    window->deminiaturize();
    window->orderOut();
    EXPECT_FALSE(window->isVisible());

    auto child = system.createWindow({120, 220, 50, 50}, kWindowStyleBorderless);
    window->addChildWindow(child.get());
    EXPECT_EQ(child->parentWindow(), window.get());
    EXPECT_EQ(window->childWindows(), std::vector<CPlatformWindow*>{child.get()});
    // Closing unlinks the child from its parent at once, but the object lives until the reset and
    // the system lists it until then: two windows before, one after.
    child->close();
    EXPECT_TRUE(child->isClosed());
    EXPECT_EQ(child->parentWindow(), nullptr);
    EXPECT_TRUE(window->childWindows().empty());
    EXPECT_EQ(system.windows().size(), 2u);
    child.reset();
    EXPECT_EQ(system.windows(), std::vector<CPlatformWindow*>{window.get()});

    using A = CHeadlessWindow::Action;
    // The first OrderFront comes from SetUp. Setting the level and adding a child leave no action
    // behind.
    EXPECT_EQ(headless.actions(), (std::vector<A>{A::OrderFront, A::Miniaturize, A::Deminiaturize, A::OrderOut}));
}

TEST_F(HeadlessWindowSystem, RefusedWidthLetsTheRetryRun)
{
    auto& headless = CHeadlessWindowSystem::headless(*window);
    headless.refuseWidth(641);
    // The caller reads the frame back and, refused, asks for one point less.
    window->setFrame({100, 200, 641, 300}, true);
    EXPECT_EQ(window->frame().width, 400.0);
    window->setFrame({100, 200, 640, 300}, true);
    EXPECT_EQ(window->frame(), (CRectF{100, 200, 640, 300}));
    // The refused request is recorded too, so with the retry there are two.
    EXPECT_EQ(headless.frameRequests().size(), 2u);
    EXPECT_EQ(view().bounds(), (CRectF{0, 0, 640, 300})) << "the content view fills its window";
}

TEST_F(HeadlessWindowSystem, DisplayPassDrawsTheInvalidRegion)
{
    // Putting the window on screen draws nothing by itself; until a display pass the log holds
    // only the move into the window.
    EXPECT_EQ(log, std::vector<std::string>{"in-window"});
    log.clear();
    // The window came on screen: it is drawn whole once, then only what is asked for.
    system.display();
    EXPECT_EQ(log, std::vector<std::string>{"draw 0 0 400 300"});
    log.clear();
    system.display();
    EXPECT_TRUE(log.empty());
    view().setNeedsDisplayInRect({10, 10, 20, 20});
    view().setNeedsDisplayInRect({50, 5, 10, 10});
    // Only 10 x 10 of this lies inside the 400 x 300 view. The union of the three then runs from x
    // 10 to 400 and from y 5 to 300, which makes {10, 5, 390, 295}.
    view().setNeedsDisplayInRect({390, 290, 100, 100});
    EXPECT_EQ(view().invalidRect(), (CRectF{10, 5, 390, 295}));
    system.display();
    EXPECT_EQ(log, std::vector<std::string>{"draw 10 5 390 295"});
    EXPECT_EQ(view().invalidRect(), CRectF{});
    window->orderOut();
    view().setNeedsDisplayInRect({0, 0, 1, 1});
    system.display();
    EXPECT_EQ(log.size(), 1u) << "hidden windows are not drawn";
}

// Whatever leaves the content view with a fresh, empty surface, or brings the window back
// on screen, makes the whole view invalid: the next display pass draws all of it.
TEST_F(HeadlessWindowSystem, ANewSurfaceOrAWindowComingOnScreenIsDrawnWhole)
{
    // The lambdas capture nothing, so they convert to the plain function pointer. The cases share
    // one window and depend on their order: the scale case expects the 320 x 240 left by the
    // resize.
    struct Case { const char* name; void (*change)(CHeadlessWindowSystem&, CPlatformWindow&); const char* drawn; };
    const Case cases[] = {
        {"ordered out and in", [](CHeadlessWindowSystem&, CPlatformWindow& w) { w.orderOut(); w.orderFront(); },
         "draw 0 0 400 300"},
        {"resized",            [](CHeadlessWindowSystem&, CPlatformWindow& w) { w.setFrame({100, 200, 320, 240}, true); },
         "draw 0 0 320 240"},
        {"backing scale 2",    [](CHeadlessWindowSystem& s, CPlatformWindow& w) { s.setBackingScale(w, 2.0); },
         "draw 0 0 320 240"},
    };
    // Uses up the whole-view draw still due from SetUp, so that each case shows only its own
    // effect.
    system.display();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        c.change(system, *window);
        system.display();
        ASSERT_FALSE(log.empty());
        // Only the last entry is compared, since the scale change also logs "backing" before the
        // draw.
        EXPECT_EQ(log.back(), c.drawn);
    }
    // Moving without a new size, or ordering front a window already there, draws nothing.
    log.clear();
    window->setFrame({150, 250, 320, 240}, true);
    window->orderFront();
    system.display();
    EXPECT_TRUE(log.empty());
}

TEST_F(HeadlessWindowSystem, SurfaceIsBoundsTimesBackingScale)
{
    EXPECT_EQ(view().surface().bounds(), (CViewRect{0, 0, 400, 300}));
    system.setBackingScale(*window, 2.0);
    EXPECT_EQ(log.back(), "backing");
    EXPECT_EQ(view().surface().bounds(), (CViewRect{0, 0, 800, 600}));
    EXPECT_EQ(view().drawingSurface().bounds(), (CViewRect{0, 0, 400, 300})) << "drawing stays in points";

    // A 2 x 2 image drawn into one point at the top left fills 2 x 2 pixels.
    const uint8_t pixels[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
    // The stride of 8 is 2 pixels of 4 bytes. In points, y 299 is the top row of 300, while
    // pixelAt counts rows from the top, so this point covers pixel rows 0 and 1 and columns 0 and
    // 1.
    view().drawingSurface().drawImage({pixels, 2, 2, 8}, {0, 0, 2, 2}, {0, 299, 1, 1});
    const CHeadlessWindowView& surface = view().surface();
    EXPECT_EQ(surface.pixelAt(0, 0)[0], 1);
    EXPECT_EQ(surface.pixelAt(1, 0)[0], 4);
    EXPECT_EQ(surface.pixelAt(0, 1)[0], 7);
    EXPECT_EQ(surface.pixelAt(1, 1)[0], 10);
    // A fourth byte of 0 marks a pixel nothing was drawn to, so the image stayed inside its one
    // point.
    EXPECT_EQ(surface.pixelAt(2, 0)[3], 0);
}

TEST_F(HeadlessWindowSystem, CursorCountsAndWarps)
{
    // Hides nest: after two of them one show is not enough. hideCount counts the calls to hide,
    // and showing does not lower it.
    system.hideCursor();
    system.hideCursor();
    system.showCursor();
    EXPECT_FALSE(system.isCursorVisible());
    system.showCursor();
    EXPECT_TRUE(system.isCursorVisible());
    EXPECT_EQ(system.hideCount(), 2);

    // With moves accepted, an empty log means that the warp sent none; without this line a move
    // might just have been filtered out.
    window->setAcceptsMouseMovedEvents(true);
    log.clear();
    system.warpCursor({300, 400});
    EXPECT_EQ(system.warps(), (std::vector<CPointF>{{300, 400}}));
    EXPECT_EQ(system.inputState().pointer, (CPointF{300, 400}));
    EXPECT_TRUE(log.empty()) << "a warp makes no move event";
}

TEST_F(HeadlessWindowSystem, QueuedEventsRunOneADispatchInOrder)
{
    log.clear();
    system.queueEvent([&] { log.push_back("first"); });
    // An event may queue another while it runs. The new one goes to the end and needs a dispatch
    // of its own, which is why two more calls return true.
    system.queueEvent([&] {
        log.push_back("second");
        system.queueEvent([&] { log.push_back("queued by second"); });
    });
    EXPECT_TRUE(system.dispatchNextEvent(true));
    EXPECT_EQ(log, std::vector<std::string>{"first"});
    EXPECT_TRUE(system.dispatchNextEvent(false));
    EXPECT_TRUE(system.dispatchNextEvent(false));
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "queued by second"}));
    // An empty queue: nothing to wait for here.
    EXPECT_FALSE(system.dispatchNextEvent(true));
    EXPECT_EQ(system.queuedEventCount(), 0u);

    system.terminateApplication();
    EXPECT_EQ(system.terminateCount(), 1);
    EXPECT_TRUE(window->isVisible()) << "a quit request closes nothing";
}

TEST_F(HeadlessWindowSystem, InjectedInputReachesTheView)
{
    log.clear();
    system.mouseDown(*window, 10, 20, 0, 2, kModifierShift);
    // The click is given from the view's top left, the pointer from the screen's. The window's top
    // edge lies 1080 - 500 = 580 points down, and 20 more makes 600; x is 100 + 10 = 110.
    EXPECT_EQ(system.inputState().pointer, (CPointF{110, 1080 - 500 + 20}));
    EXPECT_EQ(system.inputState().pressedButtons, 1u);
    EXPECT_EQ(system.inputState().modifierFlags, kModifierShift);
    // A move with a button held arrives as a drag, even while the window does not accept moves.
    system.mouseMove(*window, 11, 20, 0);
    system.mouseUp(*window, 11, 20, 0, 2, 0);
    system.mouseMove(*window, 12, 20, 0); // moves are not accepted yet
    window->setAcceptsMouseMovedEvents(true);
    system.mouseMove(*window, 13, 20, 0);
    system.mouseDown(*window, 13, 20, 1, 1, 0);
    system.mouseMove(*window, 14, 20, 0);
    system.mouseUp(*window, 14, 20, 1, 1, 0);
    system.mouseDown(*window, 14, 20, 3, 1, 0);
    system.mouseUp(*window, 14, 20, 3, 1, 0);
    system.wheel(*window, -2.5);
    system.keyDown(*window, CVirtualKey::Escape, u"\x1b", 0);
    EXPECT_EQ(log, (std::vector<std::string>{"down b0 c2", "dragged b0 c0", "up b0 c2", "moved b0 c0", "right-down b1 c1",
                                             "right-dragged b1 c0", "right-up b1 c1", "other-down b3 c1",
                                             "other-up b3 c1", "wheel -2.500000", "key 53"}));
    EXPECT_EQ(system.inputState().pressedButtons, 0u);

    // Without a tracking area the view hears no entry; without registering no drop.
    system.enter(*window);
    EXPECT_FALSE(system.dropFiles(*window, 1, 1, {u"/a"}));
    EXPECT_EQ(log.size(), 11u);

    // The window ends its view, and the view its client.
    window.reset();
    EXPECT_EQ(log.back(), "end");
}
