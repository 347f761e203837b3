// The editor view through the built bundle inside an X11 host window (Xvfb under CI;
// skipped without a display; scripts/test runs them on a bare server and again under the
// openbox window manager). The test is the host: a window of its own on a connection of
// its own, 40 pixels taller than the editor, the host's run loop (IRunLoop) served by
// hand. It answers as an XEmbed embedder does (as the SDK's editorhost and GTK hosts):
// its top-level window gaining or losing the focus, whatever the focus event's mode,
// sends WINDOW_ACTIVATE or WINDOW_DEACTIVATE to the editor; a press in its own part of
// the window takes the focus there. Input reaches the editor as X events: sent to the
// editor's window as an embedder forwards them, or made by xdotool where only the
// server's own input does (grabs, focus, the pointer's position); a double-click by
// zek_x11_clicks, which hands the server both clicks at once.

#include "support/vst3/BundleFixture.h"
#include "tools/vst3host/EditorHost.h"
#include "support/CAppDataTestSupport.h"
#include "support/EnvironmentScope.h"
#include "support/ProcessState.h"
#include "support/StandInFilePanel.h"
#include "support/TempFolder.h"
#include "support/X11Clicks.h"
#include "support/X11Tree.h"
#include "support/vst3/EditorPoints.h"
#include "support/vst3/StoredBanks.h"

#include <travesty/view.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

namespace zek::test {
namespace {

using ViewPtr = vst3host::CV3Ptr<v3_plugin_view>;

// The host's own strip below the editor.
constexpr CEditorPoint kHostStrip{100, 185};

// The two rectangles share more than an edge.
bool overlaps(const XRectangle& a, const XRectangle& b)
{
    return std::min(a.x + a.width, b.x + b.width) > std::max(a.x, b.x) &&
           std::min(a.y + a.height, b.y + b.height) > std::max(a.y, b.y);
}

// Where the top-level window that holds window lies on the screen (its border included):
// the root's child above it, a window manager's frame or the window itself.
XRectangle topLevelFrame(Display* display, Window window)
{
    const Window root = DefaultRootWindow(display);
    for (;;) {
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
            return {};
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        window = parent;
    }
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, window, &a))
        return {};
    return {short(a.x), short(a.y), (unsigned short)(a.width + 2 * a.border_width),
            (unsigned short)(a.height + 2 * a.border_width)};
}

// XEmbed's window activation and deactivation (freedesktop.org).
constexpr long kXEmbedWindowActivate = 1;
constexpr long kXEmbedWindowDeactivate = 2;

// One call of the component handler, as the host's edit log writes it.
struct CHostEdit
{
    std::string call;
    uint32_t id = 0;
};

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
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kEditorWidth, kEditorHeight + 40, 0,
                                     0, 0);
        XSelectInput(display, parent, KeyPressMask | KeyReleaseMask | ButtonPressMask | FocusChangeMask);
        XMapWindow(display, parent);
        XSync(display, False);
        ASSERT_TRUE(waitViewable(parent));
        XSetInputFocus(display, parent, RevertToParent, CurrentTime);
        XSync(display, False);
        ASSERT_TRUE(loadInstance());
        const vst3host::CV3Ptr<v3_edit_controller>& controller = instance->controller();
        editLog = host.make<vst3host::CEditLog>(edits);
        controller->set_component_handler(controller.get(), editLog->handler());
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
        if (instance)
            instance->controller()->set_component_handler(instance->controller().get(), nullptr);
        editLog = {};
        loop = {};
        if (display) {
            if (parent)
                XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
        BundleTest::TearDown();
    }

    // The host's loop for a while.
    void serve(int ms)
    {
        for (int waited = 0; waited < ms; waited += 10) {
            answerAsEmbedder();
            loop->runOnce(10);
        }
        answerAsEmbedder();
    }
    // The host's loop until the condition holds; false after 20 s (the sanitizer build
    // is slow).
    bool serveUntil(const std::function<bool()>& condition)
    {
        for (int waited = 0; waited < 20000; waited += 10) {
            answerAsEmbedder();
            if (condition())
                return true;
            loop->runOnce(10);
        }
        return condition();
    }
    // The host's side of its window: the focus of its top-level window told to the
    // editor, whatever the cause (grabs included); a press in its own part takes the
    // focus there, as a host's widget does.
    void answerAsEmbedder()
    {
        XSync(display, False);
        XEvent event{};
        while (XCheckWindowEvent(display, parent, FocusChangeMask | ButtonPressMask, &event)) {
            if (event.type == ButtonPress) {
                XSetInputFocus(display, parent, RevertToParent, CurrentTime);
                continue;
            }
            if (event.xfocus.detail == NotifyInferior || event.xfocus.detail == NotifyPointer || !editor)
                continue;
            sendXEmbed(event.type == FocusIn ? kXEmbedWindowActivate : kXEmbedWindowDeactivate);
        }
    }
    void sendXEmbed(long message)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = editor;
        event.xclient.message_type = XInternAtom(display, "_XEMBED", False);
        event.xclient.format = 32;
        event.xclient.data.l[1] = message;
        XSendEvent(display, editor, False, NoEventMask, &event);
        XSync(display, False);
    }
    bool waitViewable(Window window)
    {
        for (int i = 0; i < 500; ++i) {
            if (test::isViewable(display, window))
                return true;
            poll(nullptr, 0, 10);
        }
        return false;
    }
    // The popups (and helper windows) shown: override-redirect top-level windows, as
    // x, y, width, height (not a window manager's own of one pixel).
    std::vector<XRectangle> shownPopupFrames()
    {
        std::vector<XRectangle> frames;
        for (Window child : childWindows(display, DefaultRootWindow(display))) {
            const std::optional<XWindowAttributes> a = test::windowAttributes(display, child);
            if (a && a->override_redirect && a->map_state == IsViewable && a->width * a->height > 1)
                frames.push_back({short(a->x), short(a->y), (unsigned short)(a->width), (unsigned short)(a->height)});
        }
        return frames;
    }
    // The editor's own windows shown (a window manager's clients, transient for the
    // host's window) as their client windows.
    // The editor's own windows shown: transient for the host's window, or for one of those
    // (a confirmation is the dialog of the window that asked).
    std::vector<Window> shownEditorWindows()
    {
        std::vector<Window> found = shownTransientsFor(display, parent);
        for (size_t i = 0; i < found.size(); ++i)
            for (Window dialog : shownTransientsFor(display, found[i]))
                found.push_back(dialog);
        return found;
    }
    // The windows the editor shows, popups and its own, as x, y, width, height.
    std::vector<XRectangle> shownWindowFrames()
    {
        std::vector<XRectangle> frames = shownPopupFrames();
        for (Window window : shownEditorWindows())
            frames.push_back(screenRectangle(display, window));
        return frames;
    }
    // The shown editor window of that size (its client window), or 0.
    Window shownEditorWindow(int width, int height)
    {
        for (Window window : shownEditorWindows()) {
            const XRectangle r = screenRectangle(display, window);
            if (r.width == width && r.height == height)
                return window;
        }
        return 0;
    }
    // The id of the parameter with the title, or of the program change with none.
    uint32_t parameterId(const std::string& title)
    {
        for (int32_t i = 0; i < instance->parameterCount(); ++i) {
            vst3host::CPluginInstance::ParameterText p;
            if (instance->parameter(i, p) &&
                (title.empty() ? (p.flags & V3_PARAM_PROGRAM_CHANGE) != 0 : p.title == title))
                return p.id;
        }
        ADD_FAILURE() << "no parameter " << title;
        return 0;
    }
    // The handler calls the host got since the last call.
    std::vector<CHostEdit> hostEdits()
    {
        static const std::regex kEdit("^(beginEdit|performEdit|endEdit) ([0-9]+)");
        std::vector<CHostEdit> result;
        std::istringstream lines(edits.str().substr(mEditsRead));
        mEditsRead = edits.str().size();
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_search(line, m, kEdit))
                result.push_back({m[1], uint32_t(std::stoul(m[2]))});
        }
        return result;
    }
    static int editsOf(const std::vector<CHostEdit>& all, uint32_t id, const char* call)
    {
        int count = 0;
        for (const CHostEdit& e : all)
            count += e.id == id && e.call == call ? 1 : 0;
        return count;
    }
    // A real click (the server's own input) at a point of the editor's window.
    void realClick(CEditorPoint at)
    {
        ASSERT_EQ(xdotool("mousemove --window " + std::to_string(editor) + " " + std::to_string(at.x) + " " +
                          std::to_string(at.y) + " click 1"),
                  0);
        serve(100);
    }
    // The editor's pixels in a rectangle, rows from the top, as the server has them.
    std::vector<unsigned long> pixels(int x, int y, int width, int height)
    {
        return windowPixels(display, editor, x, y, width, height);
    }
    // Whether another client (a host, the window manager) can take the pointer and the
    // keyboard now; it lets them go at once.
    bool othersCanGrab()
    {
        const Window root = DefaultRootWindow(display);
        const int pointer =
            XGrabPointer(display, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        const int keyboard = XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        XUngrabPointer(display, CurrentTime);
        XUngrabKeyboard(display, CurrentTime);
        XSync(display, False);
        return pointer == GrabSuccess && keyboard == GrabSuccess;
    }
    Window childOf(Window window) { return onlyChildWindow(display, window); }
    // Popups on the screen: override-redirect top-level windows shown.
    int shownPopups() { return int(shownPopupFrames().size()); }
    // A click on the editor's window at the point, as the server reports one.
    void click(CEditorPoint at)
    {
        // Where the editor lies on the screen (a window manager places the host's window).
        int rootX = 0;
        int rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display, editor, DefaultRootWindow(display), at.x, at.y, &rootX, &rootY, &child);
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent event{};
            event.type = type;
            event.xbutton.window = editor;
            event.xbutton.button = Button1;
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            event.xbutton.time = mTime += 100;
            event.xbutton.x = at.x;
            event.xbutton.y = at.y;
            event.xbutton.x_root = rootX;
            event.xbutton.y_root = rootY;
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
    // A key event the host's window got: KeyPress or KeyRelease, the key's symbol
    // (unshifted) and the modifiers held.
    struct CHostKey
    {
        int type = 0;
        KeySym keysym = NoSymbol;
        unsigned int state = 0;
    };
    // The key events the host's window got since the last call.
    std::vector<CHostKey> hostKeyEvents()
    {
        XSync(display, False);
        std::vector<CHostKey> got;
        XEvent event{};
        while (XCheckWindowEvent(display, parent, KeyPressMask | KeyReleaseMask, &event))
            got.push_back({event.type, XLookupKeysym(&event.xkey, 0), event.xkey.state});
        return got;
    }
    int hostKeys() { return int(hostKeyEvents().size()); }
    int xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()); }
    // A real click at a point of the screen.
    void realClickAt(int x, int y, int waitMs = 150)
    {
        ASSERT_EQ(xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"), 0);
        serve(waitMs);
    }
    // Text typed on the real keyboard (into the window with the focus).
    void realType(const std::string& text)
    {
        ASSERT_EQ(xdotool("type --delay 40 '" + text + "'"), 0);
        serve(150);
    }
    void realKey(const char* name)
    {
        ASSERT_EQ(xdotool(std::string("key ") + name), 0);
        serve(300);
    }
    // The shown window of that size (a popup or one of the editor's own), if any.
    bool shownFrame(int width, int height, XRectangle& frame)
    {
        for (const XRectangle& r : shownWindowFrames())
            if (r.width == width && r.height == height) {
                frame = r;
                return true;
            }
        return false;
    }
    // The user banks the module stored ("shared-banks" under its settings folder), each
    // as "<bank>: <preset> <preset>".
    std::vector<std::string> storedUserBanks() { return test::storedUserBanks(configFolder()); }

    Display* display = nullptr;
    Window parent = 0;
    Window editor = 0;
    ViewPtr view;
    vst3host::CHostRef<vst3host::CHostRunLoop> loop;
    std::ostringstream edits;
    vst3host::CHostRef<vst3host::CEditLog> editLog;
    bool attachedView = true;

private:
    Time mTime = 1000;
    size_t mEditsRead = 0;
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

// An open popup list closes when the pointer presses outside every window of the editor
// (on the desktop, in the host's window), on Escape typed, when the keyboard goes to
// another window, and when the host removes the editor; the embedder's deactivation that
// answers the focus the list's own grab moved closes nothing.
TEST_F(EditorX11Bundle, APopupListClosesWhenTheEditorIsLeft)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    // Another program's window (not a popup: no override-redirect).
    const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 800, 0, 50, 50, 0, 0, 0);
    struct Case
    {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"a press outside", [&] { EXPECT_EQ(xdotool("mousemove 900 700 click 1"), 0); }},
        {"a press in the host's window",
         [&] {
             EXPECT_EQ(xdotool("mousemove --window " + std::to_string(parent) + " " + std::to_string(kHostStrip.x) +
                               " " + std::to_string(kHostStrip.y) + " click 1"),
                       0);
         }},
        {"escape typed", [&] { EXPECT_EQ(xdotool("key Escape"), 0); }},
        {"the keyboard goes to another window",
         [&] {
             XMapWindow(display, other);
             XSync(display, False);
             ASSERT_TRUE(waitViewable(other));
             XSetInputFocus(display, other, RevertToParent, CurrentTime);
             XSync(display, False);
         }},
        {"removed", [&] {
             EXPECT_EQ(view->removed(view.get()), V3_OK);
             attachedView = false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(shownPopups(), 0);
        XUnmapWindow(display, other);
        XSetInputFocus(display, parent, RevertToParent, CurrentTime);
        XSync(display, False);
        click(kModelButton);
        ASSERT_TRUE(serveUntil([&] { return shownPopups() == 1; })) << "the model list opens";
        serve(200); // as long as a user takes at least
        sendXEmbed(kXEmbedWindowDeactivate);
        serve(300);
        EXPECT_EQ(shownPopups(), 1) << "the embedder's answer to the list's grab closes nothing";
        c.leave();
        EXPECT_TRUE(serveUntil([&] { return shownPopups() == 0; }));
        serve(300); // the closed list's tree goes at the loop's next turns
        hostKeys();
    }
    XDestroyWindow(display, other);
}

// Under a host that answers every change of its window's focus (the SDK's editorhost,
// GTK hosts), the program list opened by a real click stays open until the user leaves
// it; rows clicked then are chosen: the factory bank, then its third program, which the
// host gets (its parameters change, restartComponent tells it).
TEST_F(EditorX11Bundle, AProgramListStaysOpenAndTakesTheRowClicked)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    const std::map<uint32_t, double> before = valuesOf(*instance);
    realClick(kProgramList);
    ASSERT_TRUE(serveUntil([&] { return shownPopups() == 1; })) << "the program list opens";
    serve(2000);
    const std::vector<XRectangle> banks = shownPopupFrames();
    ASSERT_EQ(banks.size(), 1u) << "still open 2 s later";
    const auto clickAt = [&](int x, int y) {
        ASSERT_EQ(xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"), 0);
    };
    // The bank list's second row ("Factory ROM"), rows of 16 pixels from 4: its
    // programs open beside it.
    clickAt(banks[0].x + 30, banks[0].y + 30);
    ASSERT_TRUE(serveUntil([&] { return shownPopups() == 2; })) << "the bank's programs open";
    serve(300);
    XRectangle programs{};
    for (const XRectangle& r : shownPopupFrames())
        if (r.x != banks[0].x || r.y != banks[0].y)
            programs = r;
    hostEdits();
    clickAt(programs.x + 30, programs.y + 45);
    EXPECT_TRUE(serveUntil([&] { return shownPopups() == 0; }));
    serve(300);
    EXPECT_NE(valuesOf(*instance), before) << "a program chosen";
    EXPECT_NE(edits.str().find("restartComponent"), std::string::npos) << edits.str();
}

// A choice in a list that opened above its button (the host's window at the foot of the
// screen) shows on the button at once: the list's window closing uncovers other parts of
// the editor, and what the editor shows then is what it shows after a full repaint.
TEST_F(EditorX11Bundle, AChoiceInAListAboveItsButtonShowsOnTheButton)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    XWindowAttributes root{};
    XGetWindowAttributes(display, DefaultRootWindow(display), &root);
    XMoveWindow(display, parent, 40, root.height - (kEditorHeight + 40));
    XSync(display, False);
    serve(300);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, editor, DefaultRootWindow(display), kOversamplingButton.x, kOversamplingButton.y,
                          &x, &y, &child);
    const auto label = [&] { return pixels(kOversamplingButton.x - 22, kOversamplingButton.y - 7, 44, 14); };
    const std::vector<unsigned long> before = label();
    realClick(kOversamplingButton);
    ASSERT_TRUE(serveUntil([&] { return shownPopups() == 1; })) << "the list opens";
    const XRectangle list = shownPopupFrames()[0];
    ASSERT_LT(list.y + list.height, y) << "the list opens above the button";
    // The last row, 8X.
    ASSERT_EQ(xdotool("mousemove " + std::to_string(list.x + list.width / 2) + " " +
                      std::to_string(list.y + list.height - 8) + " click 1"),
              0);
    ASSERT_TRUE(serveUntil([&] { return shownPopups() == 0; })) << "the choice closes the list";
    serve(500);
    EXPECT_EQ(editsOf(hostEdits(), parameterId("Oversmp"), "performEdit"), 1);
    const std::vector<unsigned long> shown = label();
    EXPECT_NE(shown, before) << "the button shows the choice";
    XClearArea(display, editor, 0, 0, 0, 0, True);
    XSync(display, False);
    serve(500);
    EXPECT_EQ(shown, label()) << "a full repaint shows something else";
}

// A read-out's keypad opens outside the host's window that holds the editor (under a
// window manager, its frame), where the X server has it: below it, centred on it, or
// above it when the host's window stands at the foot of the screen; never over the
// editor's controls, nor over the host's own part of its window. Escape ends the edit
// and the keypad goes.
TEST_F(EditorX11Bundle, AReadOutsKeypadOpensOutsideTheEditor)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    XWindowAttributes root{};
    XGetWindowAttributes(display, DefaultRootWindow(display), &root);
    struct Case
    {
        const char* name;
        bool atTheFoot;
    };
    const Case cases[] = {{"the host's window near the top", false}, {"the host's window at the foot", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XMoveWindow(display, parent, 40, c.atTheFoot ? root.height - (kEditorHeight + 40) : 60);
        XSync(display, False);
        serve(300);
        realClick(kVoltageReadOut);
        ASSERT_TRUE(serveUntil([&] { return shownPopups() == 1; })) << "the keypad opens";
        serve(200);
        const XRectangle keypad = shownPopupFrames()[0];
        const XRectangle h = topLevelFrame(display, parent);
        if (c.atTheFoot) {
            EXPECT_EQ(keypad.y + keypad.height, h.y) << "just above the host's window at " << h.x << ", " << h.y;
        } else {
            EXPECT_EQ(keypad.y, h.y + h.height) << "just below the host's window at " << h.x << ", " << h.y;
        }
        EXPECT_NEAR(keypad.x + keypad.width / 2.0, h.x + h.width / 2.0, 1.0) << "centred on the host's window";
        key(XK_Escape);
        ASSERT_TRUE(serveUntil([&] { return shownPopups() == 0; })) << "Escape ends the edit and its keypad";
        serve(200);
    }
}

// A press on the editor while a list is open only closes the list: Phase neither reaches
// the host nor changes what it shows; a press on a read-out opens no edit.
TEST_F(EditorX11Bundle, APressThatClosesAListDoesNothingElse)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    const std::vector<unsigned long> phaseBefore = pixels(kPhaseButton.x - 20, kPhaseButton.y - 8, 40, 16);
    ASSERT_FALSE(phaseBefore.empty());
    realClick(kProgramList);
    ASSERT_TRUE(serveUntil([&] { return shownPopups() == 1; }));
    serve(200);
    hostEdits();
    realClick(kPhaseButton);
    EXPECT_TRUE(serveUntil([&] { return shownPopups() == 0; }));
    serve(300);
    EXPECT_TRUE(hostEdits().empty()) << edits.str();
    EXPECT_EQ(pixels(kPhaseButton.x - 20, kPhaseButton.y - 8, 40, 16), phaseBefore) << "Phase still reads Off";

    realClick(kProgramList);
    ASSERT_TRUE(serveUntil([&] { return shownPopups() == 1; }));
    serve(200);
    realClick(kVoltageReadOut);
    EXPECT_TRUE(serveUntil([&] { return shownPopups() == 0; }));
    serve(500);
    EXPECT_EQ(shownPopups(), 0) << "no keypad";
    hostKeys();
    key(XK_space);
    EXPECT_EQ(hostKeys(), 2) << "no edit takes the keys";
}

// A read-out edit opened by a click (with its keypad) ends when the user leaves it: a
// press on another control of the editor (which does nothing else), a press in the
// host's window, the host hiding its window. What was typed is committed, the keypad
// goes, and the editor keeps neither the pointer nor the keyboard.
TEST_F(EditorX11Bundle, AReadOutEditEndsWhenTheUserLeavesIt)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    const uint32_t voltage = parameterId("Voltage");
    const uint32_t current = parameterId("Current");
    struct Case
    {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"a press on another knob", [&] { realClick(kCurrentKnob); }},
        {"a press in the host's window",
         [&] {
             EXPECT_EQ(xdotool("mousemove --window " + std::to_string(parent) + " " + std::to_string(kHostStrip.x) +
                               " " + std::to_string(kHostStrip.y) + " click 1"),
                       0);
         }},
        {"the host hides its window",
         [&] {
             XUnmapWindow(display, parent);
             XSync(display, False);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        realClick(kVoltageReadOut);
        ASSERT_TRUE(serveUntil([&] { return shownPopups() == 1; })) << "the keypad opens";
        serve(300);
        hostEdits();
        key(XK_minus);
        key(XK_3);
        c.leave();
        EXPECT_TRUE(serveUntil([&] { return shownPopups() == 0; })) << "the keypad goes";
        serve(300);
        const std::vector<CHostEdit> got = hostEdits();
        EXPECT_EQ(editsOf(got, voltage, "performEdit"), 1) << "the typed value committed: " << edits.str();
        EXPECT_EQ(editsOf(got, current, "beginEdit"), 0);
        EXPECT_TRUE(othersCanGrab());
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        EXPECT_NE(focus, editor) << "no key focus left in the editor";
        XMapWindow(display, parent);
        XSync(display, False);
        ASSERT_TRUE(waitViewable(parent));
        XSetInputFocus(display, parent, RevertToParent, CurrentTime);
        serve(200);
    }
}

// Every window the editor opens lies on the screen, also from an editor at the top left
// of the screen (the settings window, centred on the editor, would stand out above it;
// the preset manager opens above its button; a new bank's rename keyboard clear of the
// preset manager, the settings window and the editor); the settings window moved, closed
// and opened again comes back where it was left.
TEST_F(EditorX11Bundle, WindowsOpenOnTheScreenAndWhereTheyWereLeft)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    const auto onScreen = [&](const XRectangle& r) {
        return r.x >= 0 && r.y >= 0 && r.x + r.width <= screenWidth && r.y + r.height <= screenHeight;
    };
    // The settings window: 360 x 270.
    const auto settings = [&](XRectangle& frame) { return shownFrame(360, 270, frame); };
    XRectangle first{};
    realClick(kSetupButton);
    ASSERT_TRUE(serveUntil([&] { return settings(first); })) << "the settings window opens";
    serve(300);
    EXPECT_TRUE(onScreen(first)) << first.x << ", " << first.y;
    // Dragged by its background below the rows, 150 right and 100 down, the editor
    // hearing each step as it comes (a window manager may take the drag over).
    ASSERT_EQ(xdotool("mousemove " + std::to_string(first.x + 200) + " " + std::to_string(first.y + 255) +
                      " mousedown 1"),
              0);
    serve(200);
    for (int step = 1; step <= 5; ++step) {
        ASSERT_EQ(xdotool("mousemove " + std::to_string(first.x + 200 + 30 * step) + " " +
                          std::to_string(first.y + 255 + 20 * step)),
                  0);
        serve(60);
    }
    ASSERT_EQ(xdotool("mouseup 1"), 0);
    XRectangle moved{};
    ASSERT_TRUE(serveUntil([&] { return settings(moved) && moved.x != first.x; }));
    serve(300);
    ASSERT_TRUE(settings(moved));
    // Its close button, at the top right.
    ASSERT_EQ(xdotool("mousemove " + std::to_string(moved.x + 347) + " " + std::to_string(moved.y + 13) + " click 1"),
              0);
    XRectangle closed{};
    ASSERT_TRUE(serveUntil([&] { return !settings(closed); })) << "the settings window closes";
    serve(300);
    realClick(kSetupButton);
    XRectangle again{};
    ASSERT_TRUE(serveUntil([&] { return settings(again); }));
    EXPECT_NEAR(again.x, moved.x, 1);
    EXPECT_NEAR(again.y, moved.y, 1);

    realClick(kPresetsButton);
    // The preset manager: 544 x 330.
    XRectangle manager{};
    ASSERT_TRUE(serveUntil([&] { return shownFrame(544, 330, manager); })) << "the preset manager opens";
    serve(300);
    // Its new-bank button: the new bank's name is edited with the letters keyboard
    // (392 x 96), which opens clear of the preset manager's rows and buttons, of the
    // settings window moved and of the editor.
    ASSERT_EQ(xdotool("mousemove " + std::to_string(manager.x + 23) + " " + std::to_string(manager.y + 286) +
                      " click 1"),
              0);
    XRectangle keyboard{};
    EXPECT_TRUE(serveUntil([&] { return shownFrame(392, 96, keyboard); })) << "the rename keyboard opens";
    serve(300);
    ASSERT_TRUE(settings(again));
    for (const XRectangle& r : {manager, again, screenRectangle(display, editor)})
        EXPECT_FALSE(overlaps(keyboard, r)) << "the keyboard at " << keyboard.x << ", " << keyboard.y
                                            << " over the window at " << r.x << ", " << r.y;
    for (const XRectangle& r : shownWindowFrames()) {
        SCOPED_TRACE(std::to_string(r.width) + "x" + std::to_string(r.height));
        EXPECT_TRUE(onScreen(r)) << r.x << ", " << r.y;
    }
}

// The editor's own windows are a window manager's clients that take the keys: the
// preset manager is no override-redirect window but one transient for the host's window;
// a click in its preset list gives it the keyboard, and End typed on the keyboard then
// selects the last preset (its row lights up). Its popups stay override-redirect.
TEST_F(EditorX11Bundle, ThePresetManagerIsADesktopWindowThatTakesTheKeys)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    realClick(kPresetsButton);
    Window manager = 0;
    ASSERT_TRUE(serveUntil([&] { return (manager = shownEditorWindow(544, 330)) != 0; })) << "the preset manager";
    serve(300);
    const std::optional<XWindowAttributes> attributes = windowAttributes(display, manager);
    ASSERT_TRUE(attributes);
    EXPECT_FALSE(attributes->override_redirect);
    EXPECT_EQ(transientFor(display, manager), parent);
    EXPECT_EQ(shownPopups(), 0);
    const Window content = childOf(manager);
    ASSERT_NE(content, Window(0));
    // The preset list's second row, then its last visible row.
    ASSERT_EQ(xdotool("mousemove --window " + std::to_string(content) + " 229 81 click 1"), 0);
    EXPECT_TRUE(serveUntil([&] { return focusWindow(display) == content; })) << "the click gives it the keyboard";
    serve(300);
    const auto lastRow = [&] { return windowPixels(display, content, 170, 250, 150, 12); };
    const std::vector<unsigned long> before = lastRow();
    ASSERT_EQ(xdotool("key End"), 0);
    serve(500);
    EXPECT_NE(lastRow(), before) << "End selects the last preset";
}

// The version history, a popup of the settings window, closes on a press outside every
// window of the editor, as the other popups do.
TEST_F(EditorX11Bundle, TheVersionHistoryClosesOnAPressOnTheDesktop)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    realClick(kSetupButton);
    Window settings = 0;
    ASSERT_TRUE(serveUntil([&] { return (settings = shownEditorWindow(360, 270)) != 0; })) << "the settings window";
    serve(300);
    // Its "Version change history" button.
    ASSERT_EQ(xdotool("mousemove --window " + std::to_string(childOf(settings)) + " 106 235 click 1"), 0);
    ASSERT_TRUE(serveUntil([&] { return shownPopups() == 1; })) << "the history opens";
    serve(300);
    EXPECT_EQ(xdotool("mousemove 900 700 click 1"), 0);
    EXPECT_TRUE(serveUntil([&] { return shownPopups() == 0; })) << "a press on the desktop closes it";
}

// Tab in a read-out edit, typed or on the keypad, commits what was typed (the host gets
// it) and moves the edit to the next read-out of the main window: Voltage, then Current.
TEST_F(EditorX11Bundle, TabCommitsTheEditAndMovesItToTheNextReadOut)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    const uint32_t voltage = parameterId("Voltage");
    const uint32_t current = parameterId("Current");
    struct Case
    {
        const char* name;
        std::function<void()> tab;
    };
    const Case cases[] = {
        {"typed", [&] { key(XK_Tab); }},
        {"on the keypad",
         [&] {
             // The keypad's Tab, right of its 6 (the keypad: the one helper window shown).
             const std::vector<XRectangle> keypads = shownPopupFrames();
             ASSERT_EQ(keypads.size(), 1u);
             ASSERT_EQ(xdotool("mousemove " + std::to_string(keypads[0].x + 111) + " " +
                               std::to_string(keypads[0].y + 39) + " click 1"),
                       0);
             serve(200);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        realClick(kVoltageReadOut);
        ASSERT_TRUE(serveUntil([&] { return shownPopups() == 1; })) << "the keypad opens";
        serve(200);
        hostEdits();
        const std::vector<XRectangle> first = shownPopupFrames();
        key(XK_minus);
        key(XK_3);
        c.tab();
        serve(300);
        // The next read-out's keypad where the first was: below the host's window,
        // whichever read-out edits.
        ASSERT_TRUE(serveUntil([&] {
            const std::vector<XRectangle> now = shownPopupFrames();
            return now.size() == 1 && first.size() == 1 && now[0].x == first[0].x && now[0].y == first[0].y;
        })) << "the next read-out's keypad opens";
        std::vector<CHostEdit> got = hostEdits();
        EXPECT_EQ(editsOf(got, voltage, "performEdit"), 1) << "the first value committed: " << edits.str();
        EXPECT_EQ(editsOf(got, current, "performEdit"), 0);
        key(XK_5);
        key(XK_Return);
        serve(300);
        got = hostEdits();
        EXPECT_EQ(editsOf(got, current, "performEdit"), 1) << "the edit moved to Current: " << edits.str();
        EXPECT_EQ(editsOf(got, voltage, "performEdit"), 0);
        ASSERT_TRUE(serveUntil([&] { return shownPopups() == 0; }));
        serve(200);
    }
}

// "-3 Tab -3 Return" typed on the server's keyboard into Voltage's read-out while the
// host runs nothing (a busy host then hands the editor every key at once): Tab moves the
// edit to Current's read-out before the keys after it are read, the editor keeps the
// keyboard through the hand-over, and both read-outs get -3 dB.
TEST_F(EditorX11Bundle, KeysTypedAfterTabWhileTheHostIsBehindReachTheNextReadOut)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    const uint32_t voltage = parameterId("Voltage");
    const uint32_t current = parameterId("Current");
    realClick(kVoltageReadOut);
    ASSERT_TRUE(serveUntil([&] { return shownPopups() == 1; })) << "the keypad opens";
    serve(200);
    hostEdits();
    hostKeys();
    const size_t mark = edits.str().size();
    ASSERT_EQ(xdotool("key --delay 40 minus 3 Tab minus 3 Return"), 0);
    ASSERT_TRUE(serveUntil([&] { return shownPopups() == 0; })) << "Return ends the edit and its keypad";
    serve(300);
    const std::vector<CHostEdit> got = hostEdits();
    EXPECT_EQ(editsOf(got, voltage, "performEdit"), 1) << edits.str();
    EXPECT_EQ(editsOf(got, current, "performEdit"), 1) << edits.str();
    // -3 dB of -12 .. 0 dB.
    const std::string log = edits.str().substr(mark);
    EXPECT_NE(log.find("performEdit " + std::to_string(voltage) + " 0.75\n"), std::string::npos) << log;
    EXPECT_NE(log.find("performEdit " + std::to_string(current) + " 0.75\n"), std::string::npos) << log;
    EXPECT_EQ(hostKeys(), 0) << "no key reached the host's window";
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    EXPECT_NE(focus, editor) << "Return gave the keyboard back";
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
    // Where the editor lies (a window manager places the host's window).
    int editorX = 0;
    int editorY = 0;
    XTranslateCoordinates(display, editor, DefaultRootWindow(display), 0, 0, &editorX, &editorY, &child);
    EXPECT_EQ(x, editorX + kVoltageKnob.x);
    EXPECT_EQ(y, editorY + kVoltageKnob.y);
}

// A double-click on a knob, through the server's own input, resets it to the value the
// instance's default program gave it, and the host hears the reset as one gesture of that
// parameter: beginEdit, performEdit with the value the knob then shows, endEdit. The
// knob and its read-out look as they did before the host moved the value.
TEST_F(EditorX11Bundle, ADoubleClickedKnobResetsAsOneGestureOfTheHost)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    const uint32_t voltage = parameterId("Voltage");
    const vst3host::CV3Ptr<v3_edit_controller>& controller = instance->controller();
    const double start = controller->get_parameter_normalised(controller.get(), voltage);
    // The knob and its read-out with the pointer in the host's strip, hover faded.
    const auto knobPixels = [&] {
        EXPECT_EQ(xdotool("mousemove --window " + std::to_string(parent) + " " + std::to_string(kHostStrip.x) + " " +
                          std::to_string(kHostStrip.y)),
                  0);
        serve(1000);
        return pixels(kVoltageKnob.x - 30, kVoltageKnob.y - 30, 60, kVoltageReadOut.y - kVoltageKnob.y + 40);
    };
    const std::vector<unsigned long> before = knobPixels();
    ASSERT_EQ(controller->set_parameter_normalised(controller.get(), voltage, 0.9), V3_OK);
    serve(300);
    ASSERT_NE(knobPixels(), before) << "the host's value shows";

    const size_t mark = edits.str().size();
    ASSERT_EQ(doubleClickThroughXTest(ZEK_X11_CLICKS_PATH, editor, kVoltageKnob.x, kVoltageKnob.y), 0);
    serve(300);
    const double after = controller->get_parameter_normalised(controller.get(), voltage);
    EXPECT_EQ(after, start) << "reset to the default program's value";
    std::ostringstream expected;
    expected << "beginEdit " << voltage << "\nperformEdit " << voltage << " " << after << "\nendEdit " << voltage
             << "\n";
    EXPECT_EQ(edits.str().substr(mark), expected.str());
    EXPECT_EQ(knobPixels(), before) << "the knob shows the value the host got";
}

// A knob's hover feedback ends when the pointer leaves the editor, whichever way it
// leaves: moved into the host's part of the window, taken by another client's grab (the
// leave comes with mode Grab), or gone with the host's window, hidden while the pointer
// moved elsewhere. The knob then looks as it did before the pointer came.
TEST_F(EditorX11Bundle, HoverEndsWhenThePointerLeavesTheEditorAnyWay)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    const auto knob = [&] { return pixels(kVoltageKnob.x - 40, kVoltageKnob.y - 45, 80, 90); };
    const std::string toHostStrip = "mousemove --window " + std::to_string(parent) + " " +
                                    std::to_string(kHostStrip.x) + " " + std::to_string(kHostStrip.y);
    ASSERT_EQ(xdotool(toHostStrip), 0);
    serve(500);
    const std::vector<unsigned long> away = knob();
    ASSERT_FALSE(away.empty());
    const std::string onKnob = "mousemove --window " + std::to_string(editor) + " " + std::to_string(kVoltageKnob.x) +
                               " " + std::to_string(kVoltageKnob.y);
    struct Case
    {
        const char* name;
        std::function<void()> leave;
        std::function<void()> after;
    };
    const Case cases[] = {
        {"into the host's part of the window", [&] { EXPECT_EQ(xdotool(toHostStrip), 0); }, [] {}},
        {"taken by another client's grab",
         [&] {
             EXPECT_EQ(XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask, GrabModeAsync,
                                    GrabModeAsync, None, None, CurrentTime),
                       GrabSuccess);
             XSync(display, False);
         },
         [&] {
             XUngrabPointer(display, CurrentTime);
             XSync(display, False);
             EXPECT_EQ(xdotool(toHostStrip), 0);
             serve(300);
         }},
        {"the host hides its window",
         [&] {
             XUnmapWindow(display, parent);
             XSync(display, False);
             serve(200);
             EXPECT_EQ(xdotool("mousemove 900 700"), 0);
             XMapWindow(display, parent);
             XSync(display, False);
             ASSERT_TRUE(waitViewable(parent));
             XSetInputFocus(display, parent, RevertToParent, CurrentTime);
         },
         [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(xdotool(onKnob), 0);
        serve(600);
        EXPECT_NE(knob(), away) << "the knob shows the hover";
        c.leave();
        serve(600);
        EXPECT_EQ(knob(), away) << "the hover ended";
        c.after();
    }
}

// Points of the preset manager's letter keypad (392 x 96) and the settings window
// (360 x 270), at scale 1 (the manager's own: support/vst3/EditorPoints.h).
constexpr CEditorPoint kKeypadOK{358, 59};
constexpr CEditorPoint kSettingsKeyboardToggle{141, 180};
constexpr CEditorPoint kSettingsClose{347, 13};

// The stand-in panel first on the search path while it lives (the path put back after).
struct CStandInPanelOnPath
{
    // windowProgram: the stand-in's window (CStandInFilePanel); empty: none.
    explicit CStandInPanelOnPath(const std::string& windowProgram = "")
        : panel(false, windowProgram), path("PATH", searchPathWith(panel.folder()).c_str())
    {
    }

    CStandInFilePanel panel;
    CEnvironmentScope path;
};

// The preset manager's bank Load and Save buttons (from its top left).
constexpr CEditorPoint kBankLoad{114, 287};
constexpr CEditorPoint kBankSave{154, 287};

// A file panel is another program, here a stand-in "zenity" first on the search path: it
// notes its process id and arguments, waits until the test gives it a path (30 s at
// most), then prints it. While it runs, the host's loop keeps turning (a host call
// returns, and what it changed shows: the plug-in's timers fire) and the editor takes no
// input (a click sends the host nothing, the preset manager shows what it showed); the
// path then arrives and the factory bank is saved there, then loaded from there as a
// user bank. Closing the view while the stand-in runs leaves no process behind.
TEST_F(EditorX11Bundle, AFilePanelLeavesTheHostRunningAndTakesTheEditorsInput)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    CStandInPanelOnPath onPath;
    CStandInFilePanel& panel = onPath.panel;
    // Each panel in turn: its process id once it runs. The user's answer, until the
    // panel's program has ended and is reaped.
    const auto panelStarts = [&] {
        int pid = 0;
        EXPECT_TRUE(serveUntil([&] { return (pid = panel.takeProcessId()) > 0; })) << "the panel starts";
        return pid;
    };
    const auto answer = [&](const std::string& text, int pid) {
        panel.answer(text);
        EXPECT_TRUE(serveUntil([&] { return !processExists(pid); })) << "ended and reaped";
        panel.clearAnswer();
    };

    realClick(kPresetsButton);
    XRectangle manager{};
    ASSERT_TRUE(serveUntil([&] { return shownFrame(kManagerWidth, kManagerHeight, manager); }))
        << "the preset manager opens";
    serve(300);
    realClickAt(manager.x + kBankRowX, manager.y + kFirstRowMiddle + kRowHeight, 300); // Factory ROM
    realClickAt(manager.x + kBankSave.x, manager.y + kBankSave.y);
    const int saving = panelStarts();
    ASSERT_GT(saving, 0);
    const std::string arguments = panel.arguments();
    EXPECT_NE(arguments.find("--save\n"), std::string::npos) << arguments;
    EXPECT_NE(arguments.find("--modal\n--attach="), std::string::npos) << "above the preset manager: " << arguments;

    // The host's loop turns; a host call returns, and the editor shows what it changed.
    serve(300);
    const std::vector<unsigned long> mainBefore = pixels(0, 0, kEditorWidth, kEditorHeight);
    const auto managerPixels = [&] {
        return windowPixels(display, DefaultRootWindow(display), manager.x, manager.y, kManagerWidth, kManagerHeight);
    };
    const std::vector<unsigned long> managerBefore = managerPixels();
    const vst3host::CV3Ptr<v3_edit_controller>& controller = instance->controller();
    ASSERT_EQ(controller->set_parameter_normalised(controller.get(), parameterId("Output"), 0.9), V3_OK);
    EXPECT_TRUE(serveUntil([&] { return pixels(0, 0, kEditorWidth, kEditorHeight) != mainBefore; }))
        << "the Output knob moves";
    EXPECT_TRUE(processIsRunning(saving)) << "the panel still shows";

    // The editor takes no input meanwhile.
    hostEdits();
    realClick(kPhaseButton);
    realClickAt(manager.x + kBankAdd.x, manager.y + kBankAdd.y, 300);
    EXPECT_TRUE(hostEdits().empty()) << "the Phase switch did not switch";
    EXPECT_TRUE(managerPixels() == managerBefore) << "no bank was added, no button lit";
    EXPECT_EQ(storedUserBanks(), std::vector<std::string>{"no stored banks"});

    // The answer: the factory bank in that file, the panel's program reaped.
    CTempFolder files;
    const std::string file = files.file("factory.cbf");
    answer(file + "\n", saving);
    ASSERT_TRUE(serveUntil([&] { return !readBytes(file).empty(); })) << "the bank is saved there";
    std::string type;
    std::string raw;
    ASSERT_TRUE(unpackBlock(readBytes(file), type, raw));
    EXPECT_EQ(type, "abnk");

    // Loaded from there: a user bank of the factory programs.
    realClickAt(manager.x + kBankLoad.x, manager.y + kBankLoad.y);
    const int loading = panelStarts();
    ASSERT_GT(loading, 0);
    answer(file + "\n", loading);
    ASSERT_TRUE(serveUntil([&] { return storedUserBanks().size() == 1 && storedUserBanks()[0] != "no stored banks"; }));
    EXPECT_NE(storedUserBanks()[0].find("222l:Clean Warmth 222l:Silk Air"), std::string::npos) << storedUserBanks()[0];

    // The view removed while a panel shows: its program is gone at once, not left as a
    // zombie, and nothing more comes of it.
    realClickAt(manager.x + kBankSave.x, manager.y + kBankSave.y);
    const int closing = panelStarts();
    ASSERT_TRUE(processIsRunning(closing));
    EXPECT_EQ(view->removed(view.get()), V3_OK);
    attachedView = false;
    // The editor is gone: the loop alone turns (nothing to answer as its embedder).
    for (int i = 0; i < 2000 && processExists(closing); ++i)
        loop->runOnce(10);
    EXPECT_FALSE(processExists(closing)) << "ended afterwards and reaped: no zombie";
    for (int i = 0; i < 20; ++i)
        loop->runOnce(10);
}

// A panel program that ignores the window it was attached to (zenity does) leaves its
// window without WM_TRANSIENT_FOR: the editor makes it transient for the host's top-level
// window, so the window manager keeps it above the host when the host's window is
// activated; and a click on the blocked editor brings it to the front, so the editor
// never looks dead. Under a window manager, which decides what is in front.
TEST_F(EditorX11Bundle, AClickOnTheBlockedEditorRaisesThePanel)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    if (!windowManagerRuns(display))
        GTEST_SKIP() << "no window manager (scripts/test runs this under openbox too)";
    CStandInPanelOnPath onPath(ZEK_STAND_IN_PANEL_WINDOW_PATH);
    CStandInFilePanel& panel = onPath.panel;
    // The window manager's active window, as xdotool's getactivewindow reads it.
    const auto activeWindow = [&]() -> Window {
        const std::vector<unsigned long> active =
            windowPropertyItems(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return active.empty() ? 0 : active[0];
    };

    realClick(kPresetsButton);
    XRectangle manager{};
    ASSERT_TRUE(serveUntil([&] { return shownFrame(kManagerWidth, kManagerHeight, manager); }))
        << "the preset manager opens";
    serve(300);
    realClickAt(manager.x + kBankSave.x, manager.y + kBankSave.y);
    int pid = 0;
    ASSERT_TRUE(serveUntil([&] { return (pid = panel.takeProcessId()) > 0; })) << "the panel starts";
    Window panelWindow = 0;
    ASSERT_TRUE(serveUntil([&] { return (panelWindow = shownWindowOfProcess(display, pid)) != 0; }))
        << "the panel's window shows";
    ASSERT_TRUE(serveUntil([&] { return transientFor(display, panelWindow) == parent; }))
        << "the panel's window is transient for the host's top-level window";

    // The host's window is activated: the panel stays above it.
    ASSERT_EQ(xdotool("windowactivate --sync " + std::to_string(parent)), 0);
    serve(200);
    ASSERT_EQ(activeWindow(), parent);
    ASSERT_TRUE(waitForWindowManager(display));
    const std::vector<unsigned long> stacking =
        windowPropertyItems(display, DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    const auto place = [&](Window window) { return std::find(stacking.begin(), stacking.end(), window); };
    ASSERT_NE(place(parent), stacking.end());
    EXPECT_GT(place(panelWindow), place(parent)) << "the panel is above the host's window (bottom first)";
    realClick(kPhaseButton);
    EXPECT_TRUE(serveUntil([&] { return activeWindow() == panelWindow; }))
        << "the panel is the active window";
    EXPECT_TRUE(hostEdits().empty()) << "the click acted on nothing";

    panel.answer("");
    EXPECT_TRUE(serveUntil([&] { return !processExists(pid); })) << "ended and reaped";
}
// The preset manager opened from the main window, with the points of its lists and
// buttons, driven through the server's own input.
class EditorX11BundleManager : public EditorX11Bundle
{
protected:
    void openManager()
    {
        ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
        realClick(kPresetsButton);
        ASSERT_TRUE(serveUntil([&] { return shownFrame(kManagerWidth, kManagerHeight, manager); }))
            << "the preset manager opens";
        serve(300);
    }
    // The on-screen keyboard turned off in the settings window, which is closed again.
    void keyboardOff()
    {
        realClick(kSetupButton);
        XRectangle settings{};
        ASSERT_TRUE(serveUntil([&] { return shownFrame(360, 270, settings); })) << "the settings window opens";
        serve(300);
        realClickAt(settings.x + kSettingsKeyboardToggle.x, settings.y + kSettingsKeyboardToggle.y, 300);
        realClickAt(settings.x + kSettingsClose.x, settings.y + kSettingsClose.y);
        ASSERT_TRUE(serveUntil([&] { return !shownFrame(360, 270, settings); }));
        serve(300);
    }
    bool keypadShown()
    {
        XRectangle keypad{};
        return shownFrame(392, 96, keypad);
    }
    int row(int k) const { return manager.y + kFirstRowMiddle + kRowHeight * k; }
    void bankRowAt(int k) { realClickAt(manager.x + kBankRowX, row(k), 600); }
    void presetRowAt(int k) { realClickAt(manager.x + kPresetRowX, row(k), 600); }
    // A row's text as the list draws it, the pointer away from the lists.
    std::vector<unsigned long> rowPixels(int x, int k)
    {
        EXPECT_EQ(xdotool("mousemove " + std::to_string(manager.x + 270) + " " + std::to_string(manager.y + 318)), 0);
        serve(300);
        return windowPixels(display, DefaultRootWindow(display), manager.x + x, row(k) - kRowHeight / 2 + 1, 120,
                            kRowHeight - 2);
    }
    // A new entry, added by a click of that mouse button on an add button (its name
    // edited at once), named by typing.
    void add(CEditorPoint button, const char* name, int mouseButton = 1)
    {
        ASSERT_EQ(xdotool("mousemove " + std::to_string(manager.x + button.x) + " " +
                          std::to_string(manager.y + button.y) + " click " + std::to_string(mouseButton)),
                  0);
        serve(800);
        realType(name);
        realKey("Return");
    }

    XRectangle manager{};
};

// Click-and-wait renames through the server's own input, as a user does it: a press and
// release on the selected row of the bank list or the preset list (the pointer moved
// there first), then the wait, opens the rename box (with the letter keypad while the
// on-screen keyboard is on, without it while it is off), also on a row just added and
// named; the name typed there and confirmed with Return or the keypad's OK is the row's
// name, shown as the list draws that name in another row, and stored with the bank;
// Escape keeps the old name.
class EditorX11BundleRename : public EditorX11BundleManager
{
protected:
    void renameByClickAndWait(bool keyboard)
    {
        if (!keyboard) {
            ASSERT_NO_FATAL_FAILURE(keyboardOff());
        }
        ASSERT_NO_FATAL_FAILURE(openManager());
        // A click on the selected row and the wait: the rename box opens.
        const auto clickAndWait = [&](int x, int k) {
            realClickAt(manager.x + x, row(k), 1500);
            EXPECT_EQ(keypadShown(), keyboard) << "the letter keypad shows while the keyboard is on";
        };

        // Two banks, the second one, just named, renamed by click-and-wait to the first
        // one's name.
        add(kBankAdd, "Alpha");
        add(kBankAdd, "Beta");
        ASSERT_EQ(storedUserBanks(), (std::vector<std::string>{"Alpha:", "Beta:"}));
        clickAndWait(kBankRowX, 3);
        realType("Alpha");
        realKey("Return");
        EXPECT_FALSE(keypadShown());
        EXPECT_EQ(storedUserBanks(), (std::vector<std::string>{"Alpha:", "Alpha:"}));
        // Escape keeps the name.
        bankRowAt(2);
        bankRowAt(3);
        clickAndWait(kBankRowX, 3);
        realType("Zed");
        realKey("Escape");
        serve(300);
        EXPECT_EQ(storedUserBanks(), (std::vector<std::string>{"Alpha:", "Alpha:"}));

        // Three presets in the second bank; the middle one renamed to the first one's name.
        add(kPresetAdd, "First");
        add(kPresetAdd, "Second");
        add(kPresetAdd, "Third");
        ASSERT_EQ(storedUserBanks(),
                  (std::vector<std::string>{"Alpha:", "Alpha: 222l:First 222l:Second 222l:Third"}));
        presetRowAt(0);
        presetRowAt(1);
        clickAndWait(kPresetRowX, 1);
        realType("First");
        if (keyboard) {
            XRectangle keypad{};
            ASSERT_TRUE(shownFrame(392, 96, keypad));
            realClickAt(keypad.x + kKeypadOK.x, keypad.y + kKeypadOK.y, 300);
        } else {
            realKey("Return");
        }
        EXPECT_EQ(storedUserBanks(),
                  (std::vector<std::string>{"Alpha:", "Alpha: 222l:First 222l:First 222l:Third"}));

        // What the lists show: the renamed rows as the rows of the same names, the
        // selection moved away from both.
        presetRowAt(2);
        EXPECT_EQ(rowPixels(kPresetRowX - 30, 1), rowPixels(kPresetRowX - 30, 0)) << "the preset list shows First twice";
        bankRowAt(0);
        EXPECT_EQ(rowPixels(kBankRowX - 45, 3), rowPixels(kBankRowX - 45, 2)) << "the bank list shows Alpha twice";
        EXPECT_NE(rowPixels(kBankRowX - 45, 3), rowPixels(kBankRowX - 45, 1)) << "rows of other names differ";
    }
};

TEST_F(EditorX11BundleRename, WithTheOnScreenKeyboardOn)
{
    renameByClickAndWait(true);
}

TEST_F(EditorX11BundleRename, WithTheOnScreenKeyboardOff)
{
    renameByClickAndWait(false);
}

// A right click on the bank list's "+" inserts the new bank: as the first user bank while
// "Session Bank" is selected, before the selected user bank otherwise; the rows below move
// down one (the list draws the row "Alpha" had where the next row is). The preset list's
// "+" inserts before the selected preset the same way.
TEST_F(EditorX11BundleManager, ARightClickOnAnAddButtonInserts)
{
    ASSERT_NO_FATAL_FAILURE(openManager());
    add(kBankAdd, "Alpha");
    bankRowAt(0);
    const std::vector<unsigned long> alpha = rowPixels(kBankRowX - 45, 2);
    struct Case
    {
        const char* name;
        int select; // the bank row selected first
        const char* typed;
        int alphaRow; // where "Alpha" is then
        std::vector<std::string> stored;
    };
    const Case cases[] = {
        {"the session bank selected", 0, "Beta", 3, {"Beta:", "Alpha:"}},
        {"a user bank selected", 3, "Gamma", 4, {"Beta:", "Gamma:", "Alpha:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bankRowAt(c.select);
        add(kBankAdd, c.typed, 3);
        EXPECT_EQ(storedUserBanks(), c.stored);
        bankRowAt(0);
        EXPECT_EQ(rowPixels(kBankRowX - 45, c.alphaRow), alpha) << "Alpha moved down";
        EXPECT_NE(rowPixels(kBankRowX - 45, c.alphaRow - 1), alpha) << "a new row in its place";
    }

    // In "Beta": "One", then "Zero" inserted before it.
    bankRowAt(2);
    add(kPresetAdd, "One");
    add(kPresetAdd, "Zero", 3);
    EXPECT_EQ(storedUserBanks(), (std::vector<std::string>{"Beta: 222l:Zero 222l:One", "Gamma:", "Alpha:"}));
}

// The manager's sort button, which asks first.
constexpr CEditorPoint kPresetSort{502, 41};

// A confirmation is modal to the preset manager, as a user meets it under a window
// manager: it is the manager's dialog (transient for it, _NET_WM_STATE_MODAL) and stays
// above it; a click on the manager (another row, another button) brings it forward and
// does nothing else; what is confirmed is what was asked about. Escape ends one as Cancel
// does, and the next click on the manager acts at once.
TEST_F(EditorX11BundleManager, AConfirmationIsModalToThePresetManager)
{
    if (!windowManagerRuns(display))
        GTEST_SKIP() << "no window manager (scripts/test runs this under openbox too)";
    ASSERT_NO_FATAL_FAILURE(openManager());
    const Window managerWindow = shownEditorWindow(kManagerWidth, kManagerHeight);
    ASSERT_NE(managerWindow, 0u);
    add(kBankAdd, "Mine");
    add(kPresetAdd, "C");
    add(kPresetAdd, "A");
    add(kPresetAdd, "B");
    ASSERT_EQ(storedUserBanks(), (std::vector<std::string>{"Mine: 222l:C 222l:A 222l:B"}));
    // The window manager's frames, bottom first: the client windows' places in it.
    const auto stackedAbove = [&](Window upper, Window lower) {
        EXPECT_TRUE(waitForWindowManager(display));
        const std::vector<unsigned long> stacking =
            windowPropertyItems(display, DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
        const auto a = std::find(stacking.begin(), stacking.end(), upper);
        const auto b = std::find(stacking.begin(), stacking.end(), lower);
        return a != stacking.end() && b != stacking.end() && a > b;
    };
    // The keyboard's focus lies in the window (on it or a window inside it).
    const auto hasFocus = [&](Window window) {
        for (Window w = focusWindow(display); w > PointerRoot;) {
            if (w == window)
                return true;
            Window root = 0;
            Window parentOfW = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, w, &root, &parentOfW, &children, &count))
                return false;
            if (children)
                XFree(children);
            w = parentOfW == root ? 0 : parentOfW;
        }
        return false;
    };
    const auto hasModalState = [&](Window window) {
        const Atom modal = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
        const std::vector<unsigned long> state = windowPropertyItems(display, window, "_NET_WM_STATE", XA_ATOM);
        return std::find(state.begin(), state.end(), modal) != state.end();
    };

    struct Case
    {
        const char* name;
        CEditorPoint asks;    // the button that asks
        int selectedRow;      // the preset row selected first (never the selected one: that
                              // click would start its rename), or -1
        CEditorPoint clicked; // on the manager meanwhile: a button, or {0, k} for preset row k
        std::vector<std::string> stored;
    };
    const Case cases[] = {
        // B, added last, is selected; the sort keeps the selection on C.
        {"sort presets, another row clicked", kPresetSort, 0, {0, 2}, {"Mine: 222l:A 222l:B 222l:C"}},
        {"delete preset, another row clicked", kPresetDelete, 0, {0, 2}, {"Mine: 222l:B 222l:C"}},
        {"delete preset, the sort button clicked", kPresetDelete, 1, kPresetSort, {"Mine: 222l:B"}},
        {"delete bank, the bank add button clicked", kBankDelete, -1, kBankAdd, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.selectedRow >= 0)
            presetRowAt(c.selectedRow);
        realClickAt(manager.x + c.asks.x, manager.y + c.asks.y);
        XRectangle asked{};
        ASSERT_TRUE(serveUntil([&] { return shownFrame(kConfirmationWidth, kConfirmationHeight, asked); }))
            << "the confirmation opens";
        const Window confirmation = shownEditorWindow(kConfirmationWidth, kConfirmationHeight);
        EXPECT_EQ(transientFor(display, confirmation), managerWindow) << "the manager's dialog";
        EXPECT_TRUE(hasModalState(confirmation));
        serve(300);

        if (c.clicked.x == 0)
            presetRowAt(c.clicked.y);
        else
            realClickAt(manager.x + c.clicked.x, manager.y + c.clicked.y, 600);
        EXPECT_TRUE(serveUntil([&] { return stackedAbove(confirmation, managerWindow); }))
            << "the confirmation stays above the manager";
        EXPECT_TRUE(serveUntil([&] { return hasFocus(confirmation); }))
            << "and takes the keyboard again";
        EXPECT_TRUE(shownFrame(kConfirmationWidth, kConfirmationHeight, asked)) << "one confirmation shows";

        realClickAt(asked.x + kConfirmButton.x, asked.y + kConfirmButton.y, 300);
        EXPECT_TRUE(serveUntil([&] { return !shownFrame(kConfirmationWidth, kConfirmationHeight, asked); }))
            << "confirmed, it closes";
        EXPECT_TRUE(serveUntil([&] { return storedUserBanks() == c.stored; }))
            << ::testing::PrintToString(storedUserBanks());
    }

    // Escape, then one click on the manager: the click acts (a bank is added).
    realClickAt(manager.x + kBankAdd.x, manager.y + kBankAdd.y, 800);
    realKey("Return");
    ASSERT_EQ(storedUserBanks(), (std::vector<std::string>{"Bank:"}));
    realClickAt(manager.x + kBankDelete.x, manager.y + kBankDelete.y);
    XRectangle asked{};
    ASSERT_TRUE(serveUntil([&] { return shownFrame(kConfirmationWidth, kConfirmationHeight, asked); }));
    serve(300);
    realKey("Escape");
    EXPECT_TRUE(serveUntil([&] { return !shownFrame(kConfirmationWidth, kConfirmationHeight, asked); }))
        << "Escape closes it";
    EXPECT_TRUE(serveUntil([&] { return hasFocus(managerWindow); })) << "the manager has the keys";
    realClickAt(manager.x + kBankAdd.x, manager.y + kBankAdd.y, 800);
    realKey("Return");
    EXPECT_EQ(storedUserBanks(), (std::vector<std::string>{"Bank:", "Bank 2:"}));
}

// A click on the selected preset and, within the wait for its rename, a click on the
// presets' "x", both through the server's own input (one run of xdotool: the editor takes
// them one after the other, the wait only just begun): "Delete preset?" opens, no rename
// opens over it (no letter keypad, the row as it was, also well after the wait), and one
// click on its Delete deletes the preset.
TEST_F(EditorX11BundleManager, APressOnTheDeleteButtonWithinTheRenameWaitAsksAndOpensNoRename)
{
    ASSERT_NO_FATAL_FAILURE(openManager());
    add(kBankAdd, "Mine");
    add(kPresetAdd, "C");
    add(kPresetAdd, "A");
    add(kPresetAdd, "B");
    ASSERT_EQ(storedUserBanks(), (std::vector<std::string>{"Mine: 222l:C 222l:A 222l:B"}));
    ASSERT_FALSE(keypadShown());
    // B, added last, is selected.
    const std::vector<unsigned long> shown = rowPixels(kPresetRowX - 30, 2);

    ASSERT_EQ(xdotool("mousemove " + std::to_string(manager.x + kPresetRowX) + " " + std::to_string(row(2)) +
                      " click 1 mousemove " + std::to_string(manager.x + kPresetDelete.x) + " " +
                      std::to_string(manager.y + kPresetDelete.y) + " click 1"),
              0);
    XRectangle asked{};
    ASSERT_TRUE(serveUntil([&] { return shownFrame(kConfirmationWidth, kConfirmationHeight, asked); }))
        << "the confirmation opens";
    serve(1500); // the wait (0.5 s) long over
    EXPECT_FALSE(keypadShown()) << "no rename";
    EXPECT_TRUE(shownFrame(kConfirmationWidth, kConfirmationHeight, asked)) << "the confirmation still shows";
    EXPECT_TRUE(rowPixels(kPresetRowX - 30, 2) == shown) << "the row shows its name, no rename box";

    realClickAt(asked.x + kConfirmButton.x, asked.y + kConfirmButton.y, 300);
    EXPECT_TRUE(serveUntil([&] { return !shownFrame(kConfirmationWidth, kConfirmationHeight, asked); }))
        << "one click on Delete closes it";
    EXPECT_TRUE(serveUntil([&] { return storedUserBanks() == std::vector<std::string>{"Mine: 222l:C 222l:A"}; }))
        << ::testing::PrintToString(storedUserBanks());
    EXPECT_FALSE(keypadShown());
}

// A click on the presets' "+", then a name typed and Return, all on the server while the
// host runs nothing (a busy host then hands the editor the click and the keys at once,
// before the new preset is captured and its name box opens): the new preset has that
// name, no key typed reached the host, and no name box stays open. (A name without
// capitals: Shift, a key that types nothing, is the host's while no field has the
// keyboard.)
TEST_F(EditorX11BundleManager, ANameTypedAfterPlusWhileTheHostIsBehindNamesTheNewPreset)
{
    ASSERT_NO_FATAL_FAILURE(openManager());
    add(kBankAdd, "Mine");
    add(kPresetAdd, "C");
    ASSERT_EQ(storedUserBanks(), (std::vector<std::string>{"Mine: 222l:C"}));
    ASSERT_TRUE(serveUntil([&] { return !keypadShown(); }));
    hostKeys();
    ASSERT_EQ(xdotool("mousemove " + std::to_string(manager.x + kPresetAdd.x) + " " +
                      std::to_string(manager.y + kPresetAdd.y) + " click 1 sleep 0.3 type --delay 40 fresh"),
              0);
    ASSERT_EQ(xdotool("key Return"), 0);
    EXPECT_TRUE(serveUntil([&] { return storedUserBanks() == std::vector<std::string>{"Mine: 222l:C 222l:fresh"}; }))
        << ::testing::PrintToString(storedUserBanks());
    EXPECT_TRUE(serveUntil([&] { return !keypadShown(); })) << "no name box left open";
    EXPECT_EQ(hostKeys(), 0) << "no key reached the host's window";
}

// Keys typed for a new preset's name while the host runs nothing, a shortcut among them:
// a click on the presets' "+", Ctrl+S, "ab", then Return or a press on another bank, all
// on the server before the host turns its loop again (a busy host then hands the editor
// the click and the keys at once, before the new preset is captured and its box opens).
// The shortcut is the host's, once and as typed: its window gets one press of "s" with
// Control held; "a", "b" and Return never reach it. The new preset is named "ab", by its
// box or, when the press came first, by the press (which acts: the other bank is
// selected), and no name box stays open or opens later.
TEST_F(EditorX11BundleManager, AShortcutTypedAfterPlusWhileTheHostIsBehindIsTheHostsOnce)
{
    ASSERT_NO_FATAL_FAILURE(openManager());
    add(kBankAdd, "Mine");
    add(kPresetAdd, "C");
    ASSERT_EQ(storedUserBanks(), (std::vector<std::string>{"Mine: 222l:C"}));
    const std::vector<std::string> named{"Mine: 222l:C 222l:ab"};
    // How the session bank's row looks unselected.
    const std::vector<unsigned long> sessionBank = rowPixels(kBankRowX - 45, 0);
    const std::string plus =
        "mousemove " + std::to_string(manager.x + kPresetAdd.x) + " " + std::to_string(manager.y + kPresetAdd.y);
    const std::string otherBank =
        "mousemove " + std::to_string(manager.x + kBankRowX) + " " + std::to_string(row(0)) + " click 1";
    struct Case
    {
        const char* name;
        std::string then; // xdotool's commands after "ab"
        bool pressed;     // a press on the session bank came before the box
    };
    // The press's case last: it leaves the session bank selected.
    const Case cases[] = {{"then Return", "key Return", false}, {"then a press on another bank", otherBank, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(serveUntil([&] { return !keypadShown(); }));
        hostKeyEvents();
        ASSERT_EQ(xdotool(plus + " click 1 key ctrl+s type --delay 40 ab"), 0);
        ASSERT_EQ(xdotool(c.then), 0);
        EXPECT_TRUE(serveUntil([&] { return storedUserBanks() == named; }))
            << ::testing::PrintToString(storedUserBanks());
        // Well past the new preset's capture: a box that opened late would show by now.
        serve(1000);
        EXPECT_FALSE(keypadShown()) << "no name box left open";
        int shortcuts = 0;
        for (const CHostKey& k : hostKeyEvents()) {
            SCOPED_TRACE(std::string(k.type == KeyPress ? "press of " : "release of ") + XKeysymToString(k.keysym));
            shortcuts += k.type == KeyPress && k.keysym == XK_s && (k.state & ControlMask) ? 1 : 0;
            EXPECT_TRUE(k.keysym != XK_a && k.keysym != XK_b && k.keysym != XK_Return) << "a key of the name";
        }
        EXPECT_EQ(shortcuts, 1) << "Ctrl+S reached the host's window once";
        if (c.pressed) {
            EXPECT_NE(rowPixels(kBankRowX - 45, 0), sessionBank) << "the press selected the session bank";
        } else {
            // The new preset, selected, deleted again.
            realClickAt(manager.x + kPresetDelete.x, manager.y + kPresetDelete.y, 300);
            XRectangle asked{};
            ASSERT_TRUE(serveUntil([&] { return shownFrame(kConfirmationWidth, kConfirmationHeight, asked); }));
            realClickAt(asked.x + kConfirmButton.x, asked.y + kConfirmButton.y, 300);
            ASSERT_TRUE(serveUntil([&] { return storedUserBanks() == std::vector<std::string>{"Mine: 222l:C"}; }));
        }
    }
}

// A name typed into an open rename box, without Return, when the host removes the editor
// (IPlugView::removed, as a host closes its editor or the host tool reopens it) is kept,
// as a press outside the box keeps it: the stored banks have it once the editor is gone,
// and still once the host has attached a view again, a new one or the same one.
TEST_F(EditorX11BundleManager, ANameBoxOpenWhenTheEditorIsRemovedKeepsWhatWasTyped)
{
    ASSERT_NO_FATAL_FAILURE(openManager());
    add(kBankAdd, "Mine");
    add(kPresetAdd, "C");
    add(kPresetAdd, "A");
    const vst3host::CV3Ptr<v3_edit_controller>& controller = instance->controller();
    struct Case
    {
        const char* name;
        bool newView;
        int presetRow;
        const char* typed;
        std::vector<std::string> stored;
    };
    const Case cases[] = {
        {"a new view attached", true, 0, "kept", {"Mine: 222l:kept 222l:A"}},
        {"the same view attached again", false, 1, "held", {"Mine: 222l:kept 222l:held"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!shownFrame(kManagerWidth, kManagerHeight, manager)) {
            ASSERT_NO_FATAL_FAILURE(openManager());
        }
        // The row selected (another one first: a click on the selected row renames it).
        presetRowAt(1 - c.presetRow);
        presetRowAt(c.presetRow);
        realClickAt(manager.x + kPresetRowX, row(c.presetRow), 0);
        ASSERT_TRUE(serveUntil([&] { return keypadShown(); })) << "its rename box opens";
        realType(c.typed);

        ASSERT_EQ(view->removed(view.get()), V3_OK);
        attachedView = false;
        editor = 0;
        EXPECT_TRUE(serveUntil([&] { return storedUserBanks() == c.stored; }))
            << ::testing::PrintToString(storedUserBanks());
        EXPECT_TRUE(serveUntil([&] { return !keypadShown() && childOf(parent) == 0; })) << "the editor went";
        if (c.newView) {
            view->set_frame(view.get(), nullptr);
            view = ViewPtr::adopt(controller->create_view(controller.get(), "editor"));
            ASSERT_TRUE(view);
            ASSERT_EQ(view->set_frame(view.get(), reinterpret_cast<v3_plugin_frame**>(loop->frame())), V3_OK);
        }
        ASSERT_EQ(view->attached(view.get(), reinterpret_cast<void*>(uintptr_t(parent)), "X11EmbedWindowID"), V3_OK);
        attachedView = true;
        ASSERT_TRUE(serveUntil([&] { return (editor = childOf(parent)) != 0; }));
        serve(300);
        EXPECT_EQ(storedUserBanks(), c.stored);
        EXPECT_FALSE(keypadShown()) << "no name box opens again";
    }
}

// Keys typed on the server into the preset manager: a list or a name box gets the keys it
// uses, the host's window every other key, once; after a rename or a confirmation the list
// has the keys again. A suite of its own, beside the manager's other tests.
class EditorX11BundleKeys : public EditorX11BundleManager
{
protected:
    // Bank "Mine" [C, A, B] made through the manager, its first preset selected by a click
    // (another row first: a click on the selected row renames it).
    void makeMineAndSelectItsFirstPreset()
    {
        ASSERT_NO_FATAL_FAILURE(openManager());
        add(kBankAdd, "Mine");
        for (const char* name : {"C", "A", "B"})
            add(kPresetAdd, name);
        ASSERT_EQ(storedUserBanks(), (std::vector<std::string>{"Mine: 222l:C 222l:A 222l:B"}));
        ASSERT_TRUE(serveUntil([&] { return !keypadShown(); }));
        presetRowAt(1);
        presetRowAt(0);
    }
    // How the preset row k looks, selected or not.
    std::vector<unsigned long> presetRow(int k) { return rowPixels(kPresetRowX - 30, k); }
    // Whether the row comes to look as look (same) or otherwise, within 5 s by the clock
    // (each look takes a while: the pointer moved away first).
    bool presetRowComesTo(int k, const std::vector<unsigned long>& look, bool same)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        do {
            if ((presetRow(k) == look) == same)
                return true;
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
    // How many presses of the key, with Control held as in state, the host's window got
    // since the last call, and that each came with a release (Control may be let go first).
    int hostPressesOf(KeySym keysym, unsigned int state = 0)
    {
        int presses = 0;
        int releases = 0;
        for (const CHostKey& k : hostKeyEvents()) {
            if (k.keysym != keysym)
                continue;
            if (k.type == KeyRelease)
                ++releases;
            else if ((k.state & ControlMask) == (state & ControlMask))
                ++presses;
        }
        EXPECT_EQ(presses, releases) << "each press with its release";
        return presses;
    }
};

// A rename by click-and-wait ended with Return or Escape, or a "Delete preset?" answered
// Cancel: Down then selects the next preset, and the host's window gets no Down.
TEST_F(EditorX11BundleKeys, AfterARenameOrAConfirmationTheListsArrowsAreTheLists)
{
    ASSERT_NO_FATAL_FAILURE(makeMineAndSelectItsFirstPreset());
    const std::vector<unsigned long> secondUnselected = presetRow(1);
    struct Case
    {
        const char* name;
        std::function<void()> end;
    };
    const auto rename = [&](const char* key) {
        realClickAt(manager.x + kPresetRowX, row(0), 0);
        ASSERT_TRUE(serveUntil([&] { return keypadShown(); })) << "the rename box opens";
        realType("Q");
        realKey(key);
        ASSERT_TRUE(serveUntil([&] { return !keypadShown(); })) << "the rename box closed";
    };
    const Case cases[] = {
        {"a rename ended with Return", [&] { rename("Return"); }},
        {"a rename ended with Escape", [&] { rename("Escape"); }},
        {"a confirmation cancelled",
         [&] {
             realClickAt(manager.x + kPresetDelete.x, manager.y + kPresetDelete.y, 300);
             XRectangle asked{};
             ASSERT_TRUE(serveUntil([&] { return shownFrame(kConfirmationWidth, kConfirmationHeight, asked); }));
             realClickAt(asked.x + kCancelButton.x, asked.y + kCancelButton.y, 300);
             ASSERT_TRUE(serveUntil([&] { return !shownFrame(kConfirmationWidth, kConfirmationHeight, asked); }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.end());
        ASSERT_EQ(presetRow(1), secondUnselected) << "the first preset is still the selected one";
        hostKeyEvents();
        realKey("Down");
        EXPECT_TRUE(presetRowComesTo(1, secondUnselected, false)) << "Down selected the second preset";
        EXPECT_EQ(hostPressesOf(XK_Down), 0) << "the host's window got no Down";
        // The first preset selected again for the next case.
        realKey("Up");
        ASSERT_TRUE(presetRowComesTo(1, secondUnselected, true));
    }
}

// Ctrl+S typed while the preset list has the keys, and while a rename box is open, reaches
// the host's window once, with Control held; the box stays open.
TEST_F(EditorX11BundleKeys, CtrlSFromAListOrANameBoxIsTheHostsOnce)
{
    ASSERT_NO_FATAL_FAILURE(makeMineAndSelectItsFirstPreset());
    hostKeyEvents();
    realKey("ctrl+s");
    EXPECT_EQ(hostPressesOf(XK_s, ControlMask), 1) << "from the list";

    realClickAt(manager.x + kPresetRowX, row(0), 0);
    ASSERT_TRUE(serveUntil([&] { return keypadShown(); })) << "the rename box opens";
    hostKeyEvents();
    realKey("ctrl+s");
    EXPECT_EQ(hostPressesOf(XK_s, ControlMask), 1) << "from the name box";
    EXPECT_TRUE(keypadShown()) << "the name box is still open";
    realKey("Escape");
    EXPECT_TRUE(serveUntil([&] { return !keypadShown(); }));
    EXPECT_EQ(storedUserBanks(), (std::vector<std::string>{"Mine: 222l:C 222l:A 222l:B"}));
}

// The click-and-wait rename's timing table, a suite of its own so that it runs beside the
// manager's other tests.
class EditorX11BundleClickGaps : public EditorX11BundleManager
{
};

// Around a click-and-wait rename, as a user clicks: a click on the selected preset, then,
// after a real gap (before, as and after its name box opens, half a second after the
// click, with its keyboard), a click on another target. Each acts once, as without the
// rename: the presets' "x" asks "Delete preset?" (one confirmation), a preset two rows
// below or another bank is selected, a drag on a knob of the main window reaches the host
// as one gesture of that knob's parameter. No name changes and no name box stays open,
// whatever the gap: the keyboard opens outside the manager, so no press lands on a key.
// Two cases wait for the box and its keyboard to show, the keyboard outside the manager:
// on the top row, a click on the preset two rows below; on the lowest row in view, a
// click on "x", just below that row. The manager and the host's window lie apart, as a
// user would place them to reach both. One manager on one bank for the whole table, put
// back between cases.
TEST_F(EditorX11BundleClickGaps, AClickAfterAClickOnTheSelectedPresetActsWhateverTheGap)
{
    ASSERT_NO_FATAL_FAILURE(openManager());
    // The manager at the screen's top right, the host's window at its foot on the left,
    // clear of each other and of the keyboard below the manager (a window manager may
    // have put them anywhere).
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    const Window managerWindow = shownEditorWindow(kManagerWidth, kManagerHeight);
    ASSERT_NE(managerWindow, Window(0));
    ASSERT_EQ(xdotool("windowmove " + std::to_string(managerWindow) + " " +
                      std::to_string(screenWidth - kManagerWidth - 20) + " 0"),
              0);
    ASSERT_EQ(xdotool("windowmove " + std::to_string(parent) + " 0 " +
                      std::to_string(screenHeight - kEditorHeight - 120)),
              0);
    ASSERT_TRUE(serveUntil([&] {
        return shownFrame(kManagerWidth, kManagerHeight, manager) && manager.x > screenWidth / 2 &&
               screenRectangle(display, editor).y > screenHeight / 2;
    })) << "the windows move";
    serve(300);
    ASSERT_TRUE(shownFrame(kManagerWidth, kManagerHeight, manager));

    add(kBankAdd, "Mine");
    constexpr int kRows = 12; // as many as the list shows
    std::string stored = "Mine:";
    for (int k = 1; k <= kRows; ++k) {
        add(kPresetAdd, ("P" + std::to_string(k)).c_str());
        stored += " 222l:P" + std::to_string(k);
    }
    const std::vector<std::string> mine{stored};
    ASSERT_EQ(storedUserBanks(), mine);
    // The first preset selected; how the session bank's row looks unselected (a preset
    // row's look is read before each case: a bank chosen again may scroll its list).
    presetRowAt(0);
    const std::vector<unsigned long> sessionBank = rowPixels(kBankRowX - 45, 0);
    std::vector<unsigned long> rowBelow;
    // Until a row looks as asked: a read of the rows moves the pointer away first, which
    // takes a while, so the wait is bounded by the clock.
    const auto rowsShow = [&](const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            serve(50);
        }
        return true;
    };

    const uint32_t output = parameterId("Output");
    const vst3host::CV3Ptr<v3_edit_controller>& controller = instance->controller();
    const double outputBefore = controller->get_parameter_normalised(controller.get(), output);
    XRectangle asked{};
    const auto confirmationShown = [&] { return shownFrame(kConfirmationWidth, kConfirmationHeight, asked); };
    const auto at = [&](CEditorPoint point) {
        return std::to_string(manager.x + point.x) + " " + std::to_string(manager.y + point.y);
    };
    struct Target
    {
        const char* name;
        std::function<std::string(int selectedRow)> click; // xdotool's commands
        // Checks that the click acted once, then puts back what it changed.
        std::function<void(int selectedRow)> acted;
        // Before the first click, or nothing.
        std::function<void(int selectedRow)> before;
    };
    const Target targets[] = {
        {"the presets' x", [&](int) { return "mousemove " + at(kPresetDelete) + " click 1"; },
         [&](int) {
             ASSERT_TRUE(serveUntil(confirmationShown)) << "\"Delete preset?\" asks";
             int shown = 0;
             for (const XRectangle& r : shownWindowFrames())
                 shown += r.width == kConfirmationWidth && r.height == kConfirmationHeight ? 1 : 0;
             EXPECT_EQ(shown, 1) << "once";
             realClickAt(asked.x + kCancelButton.x, asked.y + kCancelButton.y, 300);
             EXPECT_TRUE(serveUntil([&] { return !confirmationShown(); })) << "Cancel closes it";
         },
         {}},
        {"a preset two rows below",
         [&](int selected) { return "mousemove " + at({kPresetRowX, kFirstRowMiddle + kRowHeight * (selected + 2)}) +
                                    " click 1"; },
         [&](int selected) {
             EXPECT_TRUE(rowsShow([&] { return rowPixels(kPresetRowX - 30, selected + 2) != rowBelow; }))
                 << "it is selected";
             presetRowAt(selected);
         },
         [&](int selected) { rowBelow = rowPixels(kPresetRowX - 30, selected + 2); }},
        {"another bank", [&](int) { return "mousemove " + at({kBankRowX, kFirstRowMiddle}) + " click 1"; },
         [&](int) {
             EXPECT_TRUE(rowsShow([&] { return rowPixels(kBankRowX - 45, 0) != sessionBank; }))
                 << "the session bank is selected";
             // Back on Mine, its first preset selected by a click, whichever its list kept
             // (a click on another row first: one on the selected row renames it).
             bankRowAt(2);
             presetRowAt(1);
             presetRowAt(0);
         },
         {}},
        {"a knob of the main window",
         [&](int) {
             return "mousemove --window " + std::to_string(editor) + " " + std::to_string(kOutputKnob.x) + " " +
                    std::to_string(kOutputKnob.y) + " mousedown 1 mousemove_relative -- 0 -10 mouseup 1";
         },
         [&](int) {
             std::vector<CHostEdit> got;
             EXPECT_TRUE(serveUntil([&] {
                 const std::vector<CHostEdit> more = hostEdits();
                 got.insert(got.end(), more.begin(), more.end());
                 return !got.empty() && got.back().call == "endEdit";
             })) << edits.str();
             serve(200);
             const std::vector<CHostEdit> more = hostEdits();
             got.insert(got.end(), more.begin(), more.end());
             // One gesture: beginEdit, performEdit (one for each step of the drag), endEdit.
             ASSERT_GE(got.size(), 3u) << edits.str();
             EXPECT_EQ(got.front().call, "beginEdit") << edits.str();
             EXPECT_EQ(got.back().call, "endEdit") << edits.str();
             EXPECT_EQ(editsOf(got, output, "beginEdit"), 1) << edits.str();
             EXPECT_EQ(editsOf(got, output, "endEdit"), 1) << edits.str();
             EXPECT_EQ(editsOf(got, output, "performEdit"), int(got.size()) - 2) << edits.str();
             EXPECT_NE(controller->get_parameter_normalised(controller.get(), output), outputBefore);
             // The host puts the value back.
             ASSERT_EQ(controller->set_parameter_normalised(controller.get(), output, outputBefore), V3_OK);
         },
         {}},
    };
    // The gap after the first click, or kUntilItsBoxShows.
    constexpr int kUntilItsBoxShows = -1;
    struct Case
    {
        std::string name;
        const Target& target;
        int gapMs;
        int selectedRow;
    };
    std::vector<Case> cases;
    for (const Target& t : targets)
        for (const int gapMs : {100, 450, 1000, 1500})
            cases.push_back({std::string(t.name) + " " + std::to_string(gapMs) + " ms after", t, gapMs, 0});
    cases.push_back({"a preset two rows below, once the top row's box shows", targets[1], kUntilItsBoxShows, 0});
    cases.push_back({"the presets' x, once the lowest row's box shows", targets[0], kUntilItsBoxShows, kRows - 1});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.selectedRow != 0)
            presetRowAt(c.selectedRow);
        if (c.target.before)
            c.target.before(c.selectedRow);
        hostEdits();
        const auto first = std::chrono::steady_clock::now();
        const std::string onSelected =
            "mousemove " + at({kPresetRowX, kFirstRowMiddle + kRowHeight * c.selectedRow}) + " click 1";
        // The host's loop turns through the gap, as a host that keeps up.
        ASSERT_EQ(xdotool(onSelected), 0);
        if (c.gapMs == kUntilItsBoxShows) {
            XRectangle keyboard{};
            ASSERT_TRUE(serveUntil([&] { return shownFrame(392, 96, keyboard); })) << "its box and keyboard show";
            const bool apart = keyboard.x >= manager.x + manager.width || keyboard.x + keyboard.width <= manager.x ||
                               keyboard.y >= manager.y + manager.height || keyboard.y + keyboard.height <= manager.y;
            EXPECT_TRUE(apart) << "the keyboard at " << keyboard.x << ", " << keyboard.y
                               << " lies outside the manager at " << manager.x << ", " << manager.y;
        } else {
            serve(c.gapMs);
        }
        ASSERT_EQ(xdotool(c.target.click(c.selectedRow)), 0);
        serve(150);
        ASSERT_NO_FATAL_FAILURE(c.target.acted(c.selectedRow));
        // The rename's wait (half a second from the first click) long over: a box that
        // opened late would show.
        while (std::chrono::steady_clock::now() - first < std::chrono::milliseconds(1500))
            serve(50);
        EXPECT_TRUE(serveUntil([&] { return !keypadShown(); })) << "no name box left open";
        if (keypadShown())
            realKey("Escape");
        EXPECT_EQ(storedUserBanks(), mine) << "no name changed";
        if (c.selectedRow != 0)
            presetRowAt(0);
    }
}

// A wheel notch over a knob while a popup list is open only closes the list: the knob
// shows the value it had and the host hears nothing. The notch is a press of button 5 or
// 4 on the server, or the host's own wheel call (IPlugView::onWheel) with the pointer
// over the knob.
TEST_F(EditorX11Bundle, AWheelNotchOverAKnobWhileAListIsOpenOnlyClosesIt)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    // The knob and its read-out with the pointer in the host's strip, hover faded.
    const auto knobPixels = [&](CEditorPoint knob) {
        EXPECT_EQ(xdotool("mousemove --window " + std::to_string(parent) + " " + std::to_string(kHostStrip.x) + " " +
                          std::to_string(kHostStrip.y)),
                  0);
        serve(1000);
        return pixels(knob.x - 30, knob.y - 30, 60, kVoltageReadOut.y - kVoltageKnob.y + 40);
    };
    struct Case
    {
        const char* name;
        CEditorPoint list;
        CEditorPoint knob;
        std::function<void()> notch;
    };
    const Case cases[] = {
        {"model list, button 5 over Output", kModelButton, kOutputKnob, [&] { EXPECT_EQ(xdotool("click 5"), 0); }},
        {"program list, button 4 over EQ Lo", kProgramList, kEqLoKnob, [&] { EXPECT_EQ(xdotool("click 4"), 0); }},
        {"model list, the host's wheel over Output", kModelButton, kOutputKnob,
         [&] { EXPECT_EQ(view->on_wheel(view.get(), -1.0f), V3_OK); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned long> before = knobPixels(c.knob);
        ASSERT_FALSE(before.empty());
        realClick(c.list);
        ASSERT_TRUE(serveUntil([&] { return shownPopups() == 1; })) << "the list opens";
        serve(200);
        hostEdits();
        ASSERT_EQ(xdotool("mousemove --window " + std::to_string(editor) + " " + std::to_string(c.knob.x) + " " +
                          std::to_string(c.knob.y)),
                  0);
        serve(200);
        c.notch();
        EXPECT_TRUE(serveUntil([&] { return shownPopups() == 0; })) << "the list closes";
        serve(300);
        EXPECT_TRUE(hostEdits().empty()) << edits.str();
        EXPECT_EQ(knobPixels(c.knob), before) << "the knob shows its value as before";
    }
}

// The extra mouse buttons (X buttons 9 and 8, forward and back) step the colour-scheme
// selector to the next and the previous scheme: its title shows the next scheme, then
// "Default" again. Over the program selector they choose no program: the host hears
// nothing and the program's name stays.
TEST_F(EditorX11Bundle, TheExtraButtonsStepTheSchemesAndLeaveTheProgram)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    const uint32_t program = parameterId("");
    const auto over = [&](CEditorPoint point) {
        ASSERT_EQ(xdotool("mousemove --window " + std::to_string(editor) + " " + std::to_string(point.x) + " " +
                          std::to_string(point.y)),
                  0);
        serve(200);
    };
    const auto click = [&](int button) {
        ASSERT_EQ(xdotool("click " + std::to_string(button)), 0);
        serve(600);
    };
    const auto schemeTitle = [&] { return pixels(kSchemeButton.x - 40, kSchemeButton.y - 7, 80, 14); };
    const auto programName = [&] { return pixels(kProgramList.x - 50, kProgramList.y - 7, 100, 14); };

    const std::vector<unsigned long> name = programName();
    over(kProgramList);
    for (int button : {9, 8}) {
        SCOPED_TRACE(button);
        hostEdits();
        click(button);
        EXPECT_EQ(editsOf(hostEdits(), program, "performEdit"), 0) << edits.str();
        EXPECT_EQ(shownPopups(), 0) << "no list opens";
    }
    over(kSchemeButton);
    const std::vector<unsigned long> first = schemeTitle();
    click(9);
    EXPECT_TRUE(serveUntil([&] { return schemeTitle() != first; })) << "the next scheme shows";
    click(8);
    EXPECT_TRUE(serveUntil([&] { return schemeTitle() == first; })) << "\"Default\" again";
    EXPECT_EQ(editsOf(hostEdits(), program, "performEdit"), 0) << edits.str();
    EXPECT_EQ(programName(), name) << "the program stays";
}

// With the on-screen keyboard off, a double-click on a read-out opens its edit box while
// the settings window (one of the editor's own windows) has the keyboard. A window
// manager that gives the keyboard on a click (openbox on a desktop) may give it to the
// host's window after the box took it; the test does so too, as such a manager does
// (openbox here need not be that late). The value typed then reaches the host.
TEST_F(EditorX11BundleManager, ADoubleClickOnAReadOutEditsItWhileTheSettingsWindowIsActive)
{
    const uint32_t output = parameterId("Output");
    realClick(kSetupButton);
    XRectangle settings{};
    ASSERT_TRUE(serveUntil([&] { return shownFrame(360, 270, settings); })) << "the settings window opens";
    serve(300);
    realClickAt(settings.x + kSettingsKeyboardToggle.x, settings.y + kSettingsKeyboardToggle.y, 300);
    const Window settingsWindow = shownEditorWindow(360, 270);
    ASSERT_NE(settingsWindow, Window(0));
    ASSERT_TRUE(serveUntil([&] { return focusWindow(display) == childOf(settingsWindow); }))
        << "the settings window has the keyboard";
    hostEdits();
    ASSERT_EQ(doubleClickThroughXTest(ZEK_X11_CLICKS_PATH, editor, kOutputReadOut.x, kOutputReadOut.y), 0);
    serve(300);
    XSetInputFocus(display, parent, RevertToParent, CurrentTime);
    XSync(display, False);
    serve(500);
    realKey("3");
    realKey("Return");
    const std::vector<CHostEdit> got = hostEdits();
    EXPECT_EQ(editsOf(got, output, "performEdit"), 1) << edits.str();
    const vst3host::CV3Ptr<v3_edit_controller>& controller = instance->controller();
    EXPECT_NEAR(controller->get_parameter_normalised(controller.get(), output), 15.0 / 24.0, 1e-9) << "3.0 dB";
}

// The "Model" caption above the tube model's button: it opens the tube window.
constexpr CEditorPoint kModelCaption{41, 41};

// The editor's other windows (preset manager, tube window, settings) open over the main
// window: each is moved aside by another client (as a user would drag it) before the
// next button is clicked.
class EditorX11BundleWindows : public EditorX11Bundle
{
protected:
    struct COpened
    {
        Window window;
        XRectangle frame;
    };
    std::vector<COpened> openOtherWindows()
    {
        struct CWindowKind
        {
            CEditorPoint button;
            int width;
            int height;
            int x;
            int y;
        };
        const CWindowKind kinds[] = {
            {kPresetsButton, kManagerWidth, kManagerHeight, 700, 0},
            {kModelCaption, 394, 276, 700, 400},
            {kSetupButton, 360, 270, 40, 500},
        };
        std::vector<COpened> opened;
        EXPECT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
        // The host's window at the screen's top left (a window manager may have put it
        // anywhere), clear of where the others go.
        EXPECT_EQ(xdotool("windowmove " + std::to_string(parent) + " 0 0"), 0);
        EXPECT_TRUE(serveUntil([&] {
            const XRectangle r = screenRectangle(display, editor);
            return r.x < 40 && r.y < 60;
        })) << "the host's window moves";
        serve(200);
        for (const CWindowKind& kind : kinds) {
            realClick(kind.button);
            Window window = 0;
            EXPECT_TRUE(serveUntil([&] { return (window = shownEditorWindow(kind.width, kind.height)) != 0; }))
                << kind.width << " x " << kind.height << " opens";
            if (!window)
                return opened;
            serve(200);
            EXPECT_EQ(xdotool("windowmove " + std::to_string(window) + " " + std::to_string(kind.x) + " " +
                              std::to_string(kind.y)),
                      0);
            XRectangle frame{};
            EXPECT_TRUE(serveUntil([&] {
                frame = screenRectangle(display, window);
                return frame.x != 0 || frame.y != 0;
            }));
            serve(300);
            opened.push_back({window, screenRectangle(display, window)});
        }
        return opened;
    }
    // The editor's window size in the host's, as the server has it.
    std::pair<int, int> editorSize()
    {
        const std::optional<XWindowAttributes> a = windowAttributes(display, editor);
        return a ? std::pair<int, int>{a->width, a->height} : std::pair<int, int>{0, 0};
    }
};

// The host destroys its window before it calls removed(), as a host's teardown does,
// while the preset manager, the tube window and the settings show: every request of the
// editor's that names a window gone fails quietly, removed() returns, the host (this
// process) lives on, and no window of the editor's is left.
TEST_F(EditorX11BundleWindows, AHostWindowDestroyedBeforeRemovedEndsNothing)
{
    const std::vector<COpened> opened = openOtherWindows();
    ASSERT_EQ(opened.size(), 3u);
    XDestroyWindow(display, parent);
    XSync(display, False);
    parent = 0;
    editor = 0;
    EXPECT_EQ(view->removed(view.get()), V3_OK);
    attachedView = false;
    for (int i = 0; i < 20; ++i)
        loop->runOnce(10);
    XSync(display, False);
    for (const COpened& window : opened)
        EXPECT_FALSE(windowAttributes(display, window.window)) << "window " << window.window << " is left";
    EXPECT_EQ(shownPopups(), 0);
}

// The host hides its window and keeps the view (its close button), then shows it again:
// the preset manager, the tube window and the settings leave the screen with it, a file
// panel open meanwhile ends (its program gone), and the windows come back where they were.
// The panel (of the preset manager's) belongs to the host's top-level window: attached to
// it, and, as its program ignores that, its window made transient for it.
TEST_F(EditorX11BundleWindows, TheOtherWindowsGoAndComeBackWithTheHostsWindow)
{
    CStandInPanelOnPath onPath(ZEK_STAND_IN_PANEL_WINDOW_PATH);
    CStandInFilePanel& panel = onPath.panel;
    const std::vector<COpened> opened = openOtherWindows();
    ASSERT_EQ(opened.size(), 3u);
    const XRectangle manager = opened[0].frame;
    realClickAt(manager.x + kBankSave.x, manager.y + kBankSave.y);
    int pid = 0;
    ASSERT_TRUE(serveUntil([&] { return (pid = panel.takeProcessId()) > 0; })) << "the panel starts";
    EXPECT_NE(panel.arguments().find("--attach=" + std::to_string(parent) + "\n"), std::string::npos)
        << "attached to the host's top-level window, as the preset manager is: " << panel.arguments();
    Window panelWindow = 0;
    ASSERT_TRUE(serveUntil([&] { return (panelWindow = shownWindowOfProcess(display, pid)) != 0; }))
        << "the panel's window shows";
    EXPECT_TRUE(serveUntil([&] { return transientFor(display, panelWindow) == parent; }))
        << "the panel's window is transient for the host's top-level window";

    XUnmapWindow(display, parent);
    XSync(display, False);
    EXPECT_TRUE(serveUntil([&] {
        for (const COpened& window : opened)
            if (test::isViewable(display, window.window))
                return false;
        return true;
    })) << "the other windows go";
    EXPECT_TRUE(serveUntil([&] { return !processExists(pid); })) << "the panel is cancelled";

    XMapWindow(display, parent);
    XSync(display, False);
    ASSERT_TRUE(waitViewable(parent));
    for (const COpened& window : opened) {
        SCOPED_TRACE(std::to_string(window.frame.width) + " x " + std::to_string(window.frame.height));
        EXPECT_TRUE(serveUntil([&] {
            const XRectangle r = screenRectangle(display, window.window);
            return test::isViewable(display, window.window) && r.x == window.frame.x && r.y == window.frame.y;
        })) << "back where it was";
    }
}

// A visual scale chosen in the settings while the editor shows reaches the main window
// too: a host that sizes its window on the editor's request gives it the new scale's size
// at once (150%: 936 x 245, the settings window 540 x 405 with it); a host that refuses
// keeps the old size until it shows its window again (back to 100%: 624 x 163).
TEST_F(EditorX11BundleWindows, AVisualScaleChosenReachesTheMainWindow)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    loop->onResizeView([&](int width, int height) {
        XResizeWindow(display, parent, unsigned(width), unsigned(height + 40));
        XSync(display, False);
    });
    realClick(kSetupButton);
    Window settings = 0;
    ASSERT_TRUE(serveUntil([&] { return (settings = shownEditorWindow(360, 270)) != 0; }));
    serve(200);
    ASSERT_EQ(xdotool("windowmove " + std::to_string(settings) + " 40 400"), 0);
    serve(300);
    // The scale's list, then its item (seven, 80% to 175%).
    const auto choose = [&](double scale, int item) {
        const XRectangle s = screenRectangle(display, settings);
        realClickAt(s.x + int(157 * scale), s.y + int(68 * scale), 300);
        std::vector<XRectangle> list;
        EXPECT_TRUE(serveUntil([&] { return (list = shownPopupFrames()).size() == 1; })) << "the list opens";
        if (list.size() != 1)
            return;
        realClickAt(list[0].x + list[0].width / 2, list[0].y + 3 + (list[0].height - 6) * (2 * item + 1) / 14, 300);
    };

    choose(1.0, 5); // 150%
    EXPECT_TRUE(serveUntil([&] { return editorSize() == std::pair<int, int>{936, 245}; }))
        << editorSize().first << " x " << editorSize().second;
    EXPECT_TRUE(serveUntil([&] { return shownEditorWindow(540, 405) == settings; })) << "the settings window too";

    loop->refuseResizeView(true);
    choose(1.5, 2); // 100%
    EXPECT_TRUE(serveUntil([&] { return shownEditorWindow(360, 270) == settings; }));
    serve(300);
    EXPECT_EQ(editorSize(), (std::pair<int, int>{936, 245})) << "the host keeps its size";
    XUnmapWindow(display, parent);
    XSync(display, False);
    ASSERT_TRUE(serveUntil([&] { return !test::isViewable(display, editor); }));
    XMapWindow(display, parent);
    XSync(display, False);
    EXPECT_TRUE(serveUntil([&] { return editorSize() == std::pair<int, int>{624, 163}; }))
        << editorSize().first << " x " << editorSize().second;
}

// Every window of the editor's own carries its title (the one its title bar shows) for
// the window manager: WM_NAME and _NET_WM_NAME, UTF-8.
TEST_F(EditorX11BundleWindows, EachWindowCarriesItsTitle)
{
    const std::vector<COpened> opened = openOtherWindows();
    ASSERT_EQ(opened.size(), 3u);
    const char* titles[] = {"Preset Manager", "Koren model parameters", "Settings"};
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (size_t i = 0; i < opened.size(); ++i)
        for (const char* name : {"WM_NAME", "_NET_WM_NAME"}) {
            SCOPED_TRACE(std::string(titles[i]) + " " + name);
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            ASSERT_EQ(XGetWindowProperty(display, opened[i].window, XInternAtom(display, name, False), 0, 64, False,
                                         AnyPropertyType, &type, &format, &count, &after, &data),
                      Success);
            EXPECT_EQ(type, utf8);
            EXPECT_EQ(std::string(data ? reinterpret_cast<const char*>(data) : "", count), titles[i]);
            if (data)
                XFree(data);
        }
}

// The on-screen keyboard and keypad against the windows the X server has: the host's
// window that holds the editor (a window manager's frame included), moved by the host
// with XMoveWindow, and the preset manager put where the test says.
class EditorX11BundleKeypad : public EditorX11BundleManager
{
protected:
    // The editor's view where the server has it.
    XRectangle editorFrame() { return screenRectangle(display, editor); }
    // The host moves its window by (dx, dy); false when it did not move within 20 s. (A
    // window manager puts its frame's top left where the host asks its window to go.)
    bool moveHostWindowBy(int dx, int dy)
    {
        const XRectangle before = editorFrame();
        const XRectangle frame = topLevelFrame(display, parent);
        XMoveWindow(display, parent, frame.x + dx, frame.y + dy);
        XSync(display, False);
        return serveUntil([&] {
            const XRectangle now = editorFrame();
            return now.x == before.x + dx && now.y == before.y + dy;
        });
    }
    // The preset manager's top left put at (x, y); false when it is not there within 20 s.
    bool moveManagerTo(int x, int y)
    {
        const Window window = shownEditorWindow(kManagerWidth, kManagerHeight);
        if (!window)
            return false;
        XMoveWindow(display, window, x, y);
        XSync(display, False);
        const bool moved = serveUntil([&] {
            const XRectangle now = screenRectangle(display, window);
            return now.x == x && now.y == y;
        });
        serve(200);
        return moved && shownFrame(kManagerWidth, kManagerHeight, manager);
    }
    static std::string text(const XRectangle& r)
    {
        return std::to_string(r.x) + ", " + std::to_string(r.y) + " " + std::to_string(r.width) + " x " +
               std::to_string(r.height);
    }
};

// A read-out's keypad shows; the host moves its window (the editor's view with it): the
// keypad closes and the edit ends, so that a key typed next is the host's, not a digit
// of the value, and no value reaches the host.
TEST_F(EditorX11BundleKeypad, AReadOutsKeypadClosesWhenTheHostsWindowMoves)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    const uint32_t voltage = parameterId("Voltage");
    struct Case
    {
        const char* name;
        int dx, dy;
    };
    const Case cases[] = {{"80 pixels down", 0, 80}, {"50 pixels left", -50, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XMoveWindow(display, parent, 200, 200);
        XSync(display, False);
        serve(300);
        realClick(kVoltageReadOut);
        ASSERT_TRUE(serveUntil([&] { return shownPopups() == 1; })) << "the keypad opens";
        // At least the 0.2 s in which the edit's opening holds a focus loss off (a
        // serve of the host's loop may return early).
        const auto opened = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - opened < std::chrono::milliseconds(400))
            serve(20);
        ASSERT_EQ(shownPopups(), 1) << "it stays while the host's window stays";
        hostEdits();
        ASSERT_TRUE(moveHostWindowBy(c.dx, c.dy)) << "the host's window moves";
        EXPECT_TRUE(serveUntil([&] { return shownPopups() == 0; })) << "the keypad closes";
        serve(300);
        hostKeys();
        key(XK_5);
        EXPECT_EQ(hostKeys(), 2) << "the edit ended: the key is the host's";
        serve(200);
        EXPECT_EQ(editsOf(hostEdits(), voltage, "performEdit"), 0) << edits.str();
        EXPECT_TRUE(othersCanGrab());
    }
}

// With the preset manager just above the main window, or right under it at the foot of
// the screen, a new bank's name opens with the letter keypad: it lies over neither the
// manager nor the editor, right next to the manager (above it, or right of it), on the
// screen.
TEST_F(EditorX11BundleKeypad, TheRenameKeyboardLiesOverNoWindowOfTheEditor)
{
    ASSERT_NO_FATAL_FAILURE(openManager());
    XWindowAttributes root{};
    XGetWindowAttributes(display, DefaultRootWindow(display), &root);
    struct Case
    {
        const char* name;
        bool managerBelow; // right under the editor at the screen's foot; else just above it
    };
    const Case cases[] = {{"the manager just above the editor", false},
                          {"the manager under the editor at the screen's foot", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The editor where the manager fits above it or below it, down to the foot.
        const XRectangle start = editorFrame();
        const int editorY = c.managerBelow ? root.height - kManagerHeight - kEditorHeight : 600;
        ASSERT_TRUE(moveHostWindowBy(300 - start.x, editorY - start.y));
        const XRectangle e = editorFrame();
        ASSERT_TRUE(moveManagerTo(e.x + 40, c.managerBelow ? e.y + e.height : e.y - kManagerHeight))
            << "the manager where the case puts it";
        ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(manager.x + kBankAdd.x) + " " +
                               std::to_string(manager.y + kBankAdd.y) + " click 1")
                                  .c_str()),
                  0);
        XRectangle keypad{};
        ASSERT_TRUE(serveUntil([&] { return shownFrame(392, 96, keypad); })) << "the letter keypad opens";
        serve(200);
        ASSERT_TRUE(shownFrame(392, 96, keypad));
        SCOPED_TRACE("the keypad at " + text(keypad) + ", the editor at " + text(e) + ", the manager at " +
                     text(manager));
        EXPECT_FALSE(overlaps(keypad, e)) << "clear of the editor";
        EXPECT_FALSE(overlaps(keypad, manager)) << "clear of the manager";
        EXPECT_TRUE(keypad.x >= 0 && keypad.y >= 0 && keypad.x + keypad.width <= root.width &&
                    keypad.y + keypad.height <= root.height)
            << "on the screen";
        if (c.managerBelow) {
            EXPECT_EQ(keypad.x, manager.x + manager.width) << "right of the manager";
        } else {
            EXPECT_EQ(keypad.y + keypad.height, manager.y) << "just above the manager";
        }
        realKey("Escape");
        ASSERT_TRUE(serveUntil([&] { return !shownFrame(392, 96, keypad); }));
        serve(200);
    }
}

// A name with capitals typed for a new preset right after the click on "+", before its
// box opens: the bare Shift presses and releases typed for the capitals are the name's as
// its letters are, and the host's window gets none of them. The name arrives whole.
class EditorX11BundleNames : public EditorX11BundleManager
{
};

TEST_F(EditorX11BundleNames, TheShiftOfACapitalTypedForANameIsNotTheHosts)
{
    ASSERT_NO_FATAL_FAILURE(openManager());
    add(kBankAdd, "Mine");
    ASSERT_EQ(storedUserBanks(), (std::vector<std::string>{"Mine:"}));
    ASSERT_TRUE(serveUntil([&] { return !keypadShown(); }));
    hostKeyEvents();
    ASSERT_EQ(xdotool("mousemove " + std::to_string(manager.x + kPresetAdd.x) + " " +
                      std::to_string(manager.y + kPresetAdd.y) + " click 1 type --delay 40 FreSH"),
              0);
    ASSERT_EQ(xdotool("key Return"), 0);
    EXPECT_TRUE(serveUntil([&] { return storedUserBanks() == std::vector<std::string>{"Mine: 222l:FreSH"}; }))
        << ::testing::PrintToString(storedUserBanks());
    EXPECT_TRUE(serveUntil([&] { return !keypadShown(); })) << "no name box left open";
    for (const CHostKey& k : hostKeyEvents())
        ADD_FAILURE() << (k.type == KeyPress ? "press of " : "release of ") << XKeysymToString(k.keysym)
                      << " reached the host's window";
}

} // namespace
} // namespace zek::test
