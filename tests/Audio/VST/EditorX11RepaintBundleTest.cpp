// What the editor's other windows show after something changed while the user looked
// elsewhere, through the built bundle in an X11 host window (skipped without a display;
// scripts/test runs it on a bare server and again under openbox, whose windows keep no
// backing store): a colour changed in the colour editor repaints the settings window
// whole, as the same window opened afresh paints it; and a preset manager partly
// covered by another window shows, once uncovered, what it showed before. The user's
// input is the server's own (xdotool); the pixels are the server's.

#include "support/vst3/BundleFixture.h"
#include "tools/vst3host/EditorHost.h"
#include "support/X11Tree.h"
#include "support/vst3/EditorPoints.h"

#include <travesty/view.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// Names of their own: the bundle's other X11 tests may share a unity batch.
namespace zek::test::repaint {
namespace {

using ViewPtr = vst3host::CV3Ptr<v3_plugin_view>;

// The windows, from their top left at scale 1: the settings window (360 x 270) with its
// "UI colors" and close buttons; the colour editor (640 x 334) with its title bar, the
// list's row "Text", the hue strip and the saturation/value square; the preset manager
// (544 x 330) with the right part of its preset list's first row.
constexpr int kSettingsWidth = 360;
constexpr int kSettingsHeight = 270;
constexpr CEditorPoint kSettingsColors{304, 236};
constexpr CEditorPoint kSettingsClose{347, 13};
constexpr int kColorEditorWidth = 640;
constexpr int kColorEditorHeight = 334;
constexpr CEditorPoint kColorEditorTitle{300, 11};
constexpr CEditorPoint kTextRow{50, 146};
constexpr CEditorPoint kHueStrip{451, 90};
constexpr CEditorPoint kColorSquare{300, 100};
constexpr CEditorPoint kFirstPresetRow{450, 63};

class EditorX11BundleRepaint : public BundleTest
{
protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (scripts/test runs these under xvfb-run)";
        ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kEditorWidth, kEditorHeight + 40, 0,
                                     0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
        for (int i = 0; i < 500 && !isViewable(display, parent); ++i)
            poll(nullptr, 0, 10);
        ASSERT_TRUE(isViewable(display, parent));
        ASSERT_TRUE(loadInstance());
        const vst3host::CV3Ptr<v3_edit_controller>& controller = instance->controller();
        view = ViewPtr::adopt(controller->create_view(controller.get(), "editor"));
        ASSERT_TRUE(view);
        loop = host.make<vst3host::CHostRunLoop>();
        ASSERT_EQ(view->set_frame(view.get(), reinterpret_cast<v3_plugin_frame**>(loop->frame())), V3_OK);
        ASSERT_EQ(view->attached(view.get(), reinterpret_cast<void*>(uintptr_t(parent)), "X11EmbedWindowID"), V3_OK);
        ASSERT_TRUE(serveUntil([&] { return (editor = onlyChildWindow(display, parent)) != 0; }));
        serve(100);
    }
    void TearDown() override
    {
        if (view) {
            EXPECT_EQ(view->removed(view.get()), V3_OK);
            view->set_frame(view.get(), nullptr);
            view.reset();
        }
        loop = {};
        if (display) {
            if (cover)
                XDestroyWindow(display, cover);
            XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
        BundleTest::TearDown();
    }

    // The host's loop for a while.
    void serve(int ms)
    {
        for (int waited = 0; waited < ms; waited += 10)
            loop->runOnce(10);
    }
    // The host's loop until the condition holds; false after 20 s (the sanitizer build
    // is slow).
    bool serveUntil(const std::function<bool()>& condition)
    {
        for (int waited = 0; waited < 20000; waited += 10) {
            XSync(display, False);
            if (condition())
                return true;
            loop->runOnce(10);
        }
        return condition();
    }
    int xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()); }
    // A click of the server's own at a point of the screen, then the loop a while.
    void clickAt(int x, int y)
    {
        ASSERT_EQ(xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"), 0);
        serve(300);
    }
    void clickIn(const XRectangle& window, CEditorPoint at) { clickAt(window.x + at.x, window.y + at.y); }
    // The pointer away from every window of the editor, and their hover gone with it.
    void pointerAway()
    {
        const int width = DisplayWidth(display, DefaultScreen(display));
        const int height = DisplayHeight(display, DefaultScreen(display));
        ASSERT_EQ(xdotool("mousemove " + std::to_string(width - 5) + " " + std::to_string(height - 5)), 0);
        serve(400);
    }
    // The editor's own window of that size shown (its client window), and where it lies.
    bool shownWindow(int width, int height, Window& window, XRectangle& frame)
    {
        for (Window shown : shownTransientsFor(display, parent)) {
            const XRectangle r = screenRectangle(display, shown);
            if (r.width == width && r.height == height) {
                window = shown;
                frame = r;
                return true;
            }
        }
        return false;
    }
    // The editor's window of that size once it shows, the loop served a while after.
    void waitShown(int width, int height, Window& window, XRectangle& frame)
    {
        ASSERT_TRUE(serveUntil([&] { return shownWindow(width, height, window, frame); }))
            << width << " x " << height << " does not show";
        serve(400);
        ASSERT_TRUE(shownWindow(width, height, window, frame));
    }
    void waitGone(int width, int height)
    {
        Window window = 0;
        XRectangle frame{};
        ASSERT_TRUE(serveUntil([&] { return !shownWindow(width, height, window, frame); }))
            << width << " x " << height << " does not close";
        serve(300);
    }
    // What the screen shows of the window, as the server has it.
    std::vector<unsigned long> shown(const XRectangle& frame)
    {
        return windowPixels(display, DefaultRootWindow(display), frame.x, frame.y, frame.width, frame.height);
    }
    // The pixels that differ, of two pictures of the same size (all of them when the sizes
    // differ).
    static size_t differing(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b)
    {
        if (a.size() != b.size())
            return std::max(a.size(), b.size());
        size_t count = 0;
        for (size_t i = 0; i < a.size(); ++i)
            count += a[i] != b[i] ? 1 : 0;
        return count;
    }
    // A plain window of the test's own, white, over the rectangle of the screen; no window
    // manager's (override-redirect), so it lies exactly there.
    void showCover(int x, int y, int width, int height)
    {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
        cover = XCreateWindow(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height), 0,
                              CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                              &attributes);
        XMapRaised(display, cover);
        XSync(display, False);
        ASSERT_TRUE(serveUntil([&] { return isViewable(display, cover); }));
        serve(300);
    }

    Display* display = nullptr;
    Window parent = 0;
    Window editor = 0;
    Window cover = 0;
    ViewPtr view;
    vst3host::CHostRef<vst3host::CHostRunLoop> loop;
};

// A colour changed in the colour editor (the text colour, on the hue strip and the
// square) repaints the settings window whole: it then shows what the settings window
// opened afresh shows, not a mix of old and new colours.
TEST_F(EditorX11BundleRepaint, AColourChangeRepaintsAnotherOpenWindowWhole)
{
    ASSERT_NO_FATAL_FAILURE(clickIn(screenRectangle(display, editor), kSetupButton));
    Window settings = 0;
    XRectangle settingsFrame{};
    ASSERT_NO_FATAL_FAILURE(waitShown(kSettingsWidth, kSettingsHeight, settings, settingsFrame));
    ASSERT_NO_FATAL_FAILURE(pointerAway());
    const std::vector<unsigned long> before = shown(settingsFrame);

    // The colour editor opens over the settings window: dragged by its title bar to below it.
    ASSERT_NO_FATAL_FAILURE(clickIn(settingsFrame, kSettingsColors));
    Window colors = 0;
    XRectangle colorsFrame{};
    ASSERT_NO_FATAL_FAILURE(waitShown(kColorEditorWidth, kColorEditorHeight, colors, colorsFrame));
    const int fromX = colorsFrame.x + kColorEditorTitle.x, fromY = colorsFrame.y + kColorEditorTitle.y;
    const int down = settingsFrame.y + settingsFrame.height + 20 - colorsFrame.y;
    ASSERT_EQ(xdotool("mousemove " + std::to_string(fromX) + " " + std::to_string(fromY) + " mousedown 1"), 0);
    serve(200);
    for (int step = 1; step <= 5; ++step) {
        ASSERT_EQ(xdotool("mousemove " + std::to_string(fromX) + " " + std::to_string(fromY + down * step / 5)), 0);
        serve(60);
    }
    ASSERT_EQ(xdotool("mouseup 1"), 0);
    ASSERT_TRUE(serveUntil([&] {
        return shownWindow(kColorEditorWidth, kColorEditorHeight, colors, colorsFrame) &&
               colorsFrame.y >= settingsFrame.y + settingsFrame.height;
    })) << "the colour editor moves below the settings window";
    serve(300);

    // "Text": a hue, then a point of the square away from white.
    for (CEditorPoint at : {kTextRow, kHueStrip, kColorSquare})
        ASSERT_NO_FATAL_FAILURE(clickIn(colorsFrame, at));
    ASSERT_NO_FATAL_FAILURE(pointerAway());
    const std::vector<unsigned long> repainted = shown(settingsFrame);
    EXPECT_GT(differing(repainted, before), 1000u) << "the settings window shows the new text colour";

    // The settings window closed (the colour editor goes with it) and opened again, where
    // it was: what it paints afresh.
    ASSERT_NO_FATAL_FAILURE(clickIn(settingsFrame, kSettingsClose));
    ASSERT_NO_FATAL_FAILURE(waitGone(kSettingsWidth, kSettingsHeight));
    ASSERT_NO_FATAL_FAILURE(clickIn(screenRectangle(display, editor), kSetupButton));
    XRectangle again{};
    ASSERT_NO_FATAL_FAILURE(waitShown(kSettingsWidth, kSettingsHeight, settings, again));
    ASSERT_EQ(again.x, settingsFrame.x);
    ASSERT_EQ(again.y, settingsFrame.y);
    ASSERT_NO_FATAL_FAILURE(pointerAway());
    EXPECT_EQ(differing(repainted, shown(again)), 0u) << "the repaint left old colours";
}

// A window of another program over part of the preset manager's lists, the pointer over
// the rows still shown meanwhile (each row it passes lights up and goes dark again),
// then moved away: the preset manager shows what it showed before it was covered, every
// row of the uncovered part whole.
TEST_F(EditorX11BundleRepaint, AnUncoveredPresetManagerShowsItsRowsAgain)
{
    ASSERT_NO_FATAL_FAILURE(clickIn(screenRectangle(display, editor), kPresetsButton));
    Window manager = 0;
    XRectangle frame{};
    ASSERT_NO_FATAL_FAILURE(waitShown(kManagerWidth, kManagerHeight, manager, frame));
    ASSERT_NO_FATAL_FAILURE(pointerAway());
    const std::vector<unsigned long> before = shown(frame);

    // Over the right half of both lists' lower rows, and part of the buttons below.
    ASSERT_NO_FATAL_FAILURE(showCover(frame.x + 100, frame.y + 120, 300, 190));
    for (int y = kFirstPresetRow.y; y <= kFirstPresetRow.y + 180; y += 18) {
        ASSERT_EQ(xdotool("mousemove " + std::to_string(frame.x + kFirstPresetRow.x) + " " +
                          std::to_string(frame.y + y)),
                  0);
        serve(60);
    }
    ASSERT_NO_FATAL_FAILURE(pointerAway());

    XMoveWindow(display, cover, frame.x + frame.width + 200, frame.y);
    XSync(display, False);
    serve(500);
    EXPECT_EQ(differing(shown(frame), before), 0u) << "part of the uncovered window is not repainted";
}

} // namespace
} // namespace zek::test::repaint
