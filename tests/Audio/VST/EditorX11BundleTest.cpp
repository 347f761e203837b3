// The editor view through the built bundle inside an X11 host window (Xvfb under CI;
// skipped without a display). The test is the host: a window of its own on a connection
// of its own, the host's run loop (IRunLoop) served by hand. Input reaches the editor as
// X events: sent to the editor's window as an embedder forwards them, or made by
// xdotool where only the server's own input does (grabs, the pointer's position).

#include "support/vst3/BundleFixture.h"
#include "tools/vst3host/EditorHost.h"
#include "support/X11Tree.h"

#include <travesty/view.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace zek::test {
namespace {

using ViewPtr = vst3host::CV3Ptr<v3_plugin_view>;

// Points of the main window at scale 1 (from its top left).
struct CEditorPoint
{
    int x;
    int y;
};
constexpr CEditorPoint kVoltageKnob{142, 88};
constexpr CEditorPoint kVoltageReadOut{141, 126};
constexpr CEditorPoint kModelButton{41, 58};

// XEmbed's window deactivation (freedesktop.org).
constexpr long kXEmbedWindowDeactivate = 2;

class EditorX11Bundle : public BundleTest
{
protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (scripts/test runs these under xvfb-run)";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 624, 163, 0, 0, 0);
        XSelectInput(display, parent, KeyPressMask | KeyReleaseMask);
        XMapWindow(display, parent);
        XSync(display, False);
        ASSERT_TRUE(loadInstance());
        const vst3host::CV3Ptr<v3_edit_controller>& controller = instance->controller();
        view = ViewPtr::adopt(controller->create_view(controller.get(), "editor"));
        ASSERT_TRUE(view);
        loop = host.make<vst3host::CHostRunLoop>();
        ASSERT_EQ(view->set_frame(view.get(), reinterpret_cast<v3_plugin_frame**>(loop->frame())), V3_OK);
        ASSERT_EQ(view->attached(view.get(), reinterpret_cast<void*>(uintptr_t(parent)), "X11EmbedWindowID"), V3_OK);
        ASSERT_TRUE(serveUntil([&] { return (editor = childOf(parent)) != 0; }));
        serve(100);
    }
    void TearDown() override
    {
        if (view) {
            if (attachedView) {
                EXPECT_EQ(view->removed(view.get()), V3_OK);
            }
            view->set_frame(view.get(), nullptr);
            view.reset();
        }
        loop = {};
        if (display) {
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
            if (condition())
                return true;
            loop->runOnce(10);
        }
        return condition();
    }
    Window childOf(Window window) { return onlyChildWindow(display, window); }
    // Popups on the screen: override-redirect top-level windows shown.
    int shownPopups()
    {
        int shown = 0;
        for (Window child : childWindows(display, DefaultRootWindow(display))) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(display, child, &a) && a.override_redirect && a.map_state == IsViewable)
                ++shown;
        }
        return shown;
    }
    // A click on the editor's window at the point, as the server reports one.
    void click(CEditorPoint at)
    {
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent event{};
            event.type = type;
            event.xbutton.window = editor;
            event.xbutton.button = Button1;
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            event.xbutton.time = mTime += 100;
            event.xbutton.x = event.xbutton.x_root = at.x;
            event.xbutton.y = event.xbutton.y_root = at.y;
            event.xbutton.same_screen = True;
            XSendEvent(display, editor, False, 0, &event);
            XSync(display, False);
            serve(30);
        }
        serve(50);
    }
    // A key sent to the editor's window (as an embedder forwards it); down and up.
    void key(KeySym keysym)
    {
        for (int type : {KeyPress, KeyRelease}) {
            XEvent event{};
            event.type = type;
            event.xkey.window = editor;
            event.xkey.keycode = XKeysymToKeycode(display, keysym);
            event.xkey.time = mTime += 10;
            event.xkey.same_screen = True;
            XSendEvent(display, editor, False, 0, &event);
            XSync(display, False);
            serve(30);
        }
    }
    // The key events the host's window got since the last call.
    int hostKeys()
    {
        XSync(display, False);
        int count = 0;
        XEvent event{};
        while (XCheckWindowEvent(display, parent, KeyPressMask | KeyReleaseMask, &event))
            ++count;
        return count;
    }
    int xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()); }

    Display* display = nullptr;
    Window parent = 0;
    Window editor = 0;
    ViewPtr view;
    vst3host::CHostRef<vst3host::CHostRunLoop> loop;
    bool attachedView = true;

private:
    Time mTime = 1000;
};

// After a click on a knob the keys are the host's; while a read-out is edited they are
// the editor's; once the edit ends, the host's again.
TEST_F(EditorX11Bundle, KeysAreTheHostsExceptWhileAReadOutIsEdited)
{
    click(kVoltageKnob);
    hostKeys();
    key(XK_space);
    EXPECT_EQ(hostKeys(), 2) << "space reaches the host's window";

    click(kVoltageReadOut);
    serve(100);
    hostKeys();
    key(XK_minus);
    key(XK_3);
    key(XK_space);
    EXPECT_EQ(hostKeys(), 0) << "the read-out takes them";
    key(XK_Return);
    EXPECT_EQ(hostKeys(), 0);
    key(XK_space);
    EXPECT_EQ(hostKeys(), 2) << "the edit ended: the host's again";
}

// An open popup list closes when the embedder deactivates the editor's window, when the
// pointer presses outside every window of the editor, on Escape, and when the host
// removes the editor.
TEST_F(EditorX11Bundle, APopupListClosesWhenTheEditorIsLeft)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    struct Case
    {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"deactivated by the embedder", [&] {
             XEvent event{};
             event.xclient.type = ClientMessage;
             event.xclient.window = editor;
             event.xclient.message_type = XInternAtom(display, "_XEMBED", False);
             event.xclient.format = 32;
             event.xclient.data.l[1] = kXEmbedWindowDeactivate;
             XSendEvent(display, editor, False, NoEventMask, &event);
             XSync(display, False);
         }},
        {"a press outside", [&] { EXPECT_EQ(xdotool("mousemove 900 500 click 1"), 0); }},
        {"escape", [&] { key(XK_Escape); }},
        {"removed", [&] {
             EXPECT_EQ(view->removed(view.get()), V3_OK);
             attachedView = false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(shownPopups(), 0);
        click(kModelButton);
        ASSERT_TRUE(serveUntil([&] { return shownPopups() == 1; })) << "the model list opens";
        serve(200); // as long as a user takes at least
        c.leave();
        EXPECT_TRUE(serveUntil([&] { return shownPopups() == 0; }));
        serve(300); // the closed list's tree goes at the loop's next turns
        hostKeys();
    }
}

// A drag on a knob through the server's own input: the pointer is hidden from the press
// on and shows again at the release, back where the press was.
TEST_F(EditorX11Bundle, AKnobDragHidesThePointerAndPutsItBackAtThePress)
{
    int eventBase = 0;
    int errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase))
        GTEST_SKIP() << "the server has no XFixes";
    // Whether the pointer's image shows anything.
    const auto pointerShows = [&] {
        XFixesCursorImage* image = XFixesGetCursorImage(display);
        if (!image)
            return true;
        bool shows = false;
        for (int i = 0; i < int(image->width) * int(image->height); ++i)
            shows = shows || (image->pixels[i] >> 24) != 0;
        XFree(image);
        return shows;
    };
    const std::string at = std::to_string(kVoltageKnob.x) + " " + std::to_string(kVoltageKnob.y);
    ASSERT_EQ(xdotool("mousemove --window " + std::to_string(editor) + " " + at), 0);
    serve(200);
    EXPECT_TRUE(pointerShows());
    ASSERT_EQ(xdotool("mousedown 1"), 0);
    serve(200);
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(xdotool("mousemove_relative -- 0 -5"), 0);
        serve(150);
        EXPECT_FALSE(pointerShows());
    }
    ASSERT_EQ(xdotool("mouseup 1"), 0);
    serve(300);
    EXPECT_TRUE(pointerShows());
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    int wx = 0;
    int wy = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask);
    EXPECT_EQ(x, kVoltageKnob.x);
    EXPECT_EQ(y, kVoltageKnob.y);
}

} // namespace
} // namespace zek::test
