// The X11 back-end against a real X server (Xvfb under CI: scripts/test runs the tests
// under xvfb-run, on the bare server and again under the openbox window manager);
// skipped without a display. The test plays the host: a window of its own on the test
// program's connection (test::testDisplay), the back-end's view inside it. What the view
// shows is read back from the server; events are sent to the view's window with
// XSendEvent.

#include "Platform/X11WindowSystem.h"

#include "Platform/Clipboard.h"
#include "Platform/Clock.h"
#include "Platform/DesktopFileDialog.h"
#include "Platform/RunLoop.h"
#include "Platform/WindowView.h"
#include "support/ForwardingWindowSystem.h"
#include "support/StandInFilePanel.h"
#include "support/X11Tree.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zek::platform {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

std::string modifierText(uint32_t flags)
{
    std::string text;
    if (flags & kModifierShift)
        text += " shift";
    if (flags & kModifierCommand)
        text += " command";
    if (flags & kModifierOption)
        text += " option";
    if (flags & kModifierControl)
        text += " control";
    return text;
}

// Records each callback as a line; draws a fill colour into what it is asked to draw.
class CRecordingClient final : public CContentViewClient
{
public:
    CRecordingClient(CPlatformView& view, std::vector<std::string>& lines) : mView(view), mLines(lines) {}

    uint8_t fill[3] = {10, 200, 30};
    // Keys heard are handed on to the next responder (the host), as an editor does with
    // the keys it does not use.
    bool passKeys = false;
    // A press asks the window manager to move the view's window, as a window's title bar
    // does.
    bool movesWindowOnPress = false;
    // The time of every mouse and key event heard, in order.
    std::vector<double> times;

    void drawRect(const CRectF& rect) override
    {
        mLines.push_back("drawRect " + std::to_string(int(rect.x)) + " " + std::to_string(int(rect.y)) + " " +
                         std::to_string(int(rect.width)) + " " + std::to_string(int(rect.height)));
        const int w = int(rect.width);
        const int h = int(rect.height);
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = fill[0];
            pixels[i + 1] = fill[1];
            pixels[i + 2] = fill[2];
        }
        const CViewImage image{pixels.data(), w, h, w * 4};
        mView.drawingSurface().drawImage(image, {0, 0, w, h}, {int(rect.x), int(rect.y), w, h});
    }
    void mouseDown(const CMouseEvent& e) override
    {
        mouse("mouseDown", e);
        if (movesWindowOnPress && mView.window())
            mView.window()->moveByWindowManager();
    }
    void mouseUp(const CMouseEvent& e) override { mouse("mouseUp", e); }
    void mouseDragged(const CMouseEvent& e) override { mouse("mouseDragged", e); }
    void rightMouseDown(const CMouseEvent& e) override { mouse("rightMouseDown", e); }
    void rightMouseUp(const CMouseEvent& e) override { mouse("rightMouseUp", e); }
    void rightMouseDragged(const CMouseEvent& e) override { mouse("rightMouseDragged", e); }
    void otherMouseDown(const CMouseEvent& e) override { mouse("otherMouseDown", e); }
    void otherMouseUp(const CMouseEvent& e) override { mouse("otherMouseUp", e); }
    void mouseMoved(const CMouseEvent& e) override { mouse("mouseMoved", e); }
    void scrollWheel(const CMouseEvent& e) override
    {
        mLines.push_back(std::string("scrollWheel ") + (e.deltaY > 0 ? "+" : "") + std::to_string(int(e.deltaY)));
    }
    void keyDown(const CKeyEvent& e) override
    {
        key("keyDown", e);
        if (passKeys)
            mView.passKeyDownToNextResponder(e);
    }
    void keyUp(const CKeyEvent& e) override
    {
        key("keyUp", e);
        if (passKeys)
            mView.passKeyUpToNextResponder(e);
    }
    void windowDidBecomeKey() override { mLines.push_back("becomeKey"); }
    void windowDidResignKey() override { mLines.push_back("resignKey"); }
    void windowShouldClose() override { mLines.push_back("shouldClose"); }
    void hostViewDidHide() override { mLines.push_back("hostHidden"); }
    void hostViewDidShow() override { mLines.push_back("hostShown"); }

private:
    void mouse(const char* name, const CMouseEvent& e)
    {
        times.push_back(e.time);
        mLines.push_back(std::string(name) + " " + std::to_string(e.buttonNumber) + " clicks " +
                         std::to_string(e.clickCount) + modifierText(e.modifierFlags));
    }
    void key(const char* name, const CKeyEvent& e)
    {
        times.push_back(e.time);
        std::string text;
        for (char16_t c : e.characters)
            text += c >= 0x20 && c < 0x7F ? std::string(1, char(c)) : "\\x" + std::to_string(int(c));
        mLines.push_back(std::string(name) + " " + std::to_string(int(e.keyCode)) + " '" + text + "'" +
                         modifierText(e.modifierFlags));
    }

    CPlatformView& mView;
    std::vector<std::string>& mLines;
};

class X11Backend : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (scripts/test runs these under xvfb-run)";
        host = test::testDisplay();
        ASSERT_NE(host, nullptr);
        // What earlier tests' windows left in the queue goes; a window manager that has
        // not yet handled the windows of the test before (their ids may be this test's:
        // the back-end's new connection takes the old one's slot) is waited for.
        XSync(host, True);
        ASSERT_TRUE(test::waitForWindowManager(host));
        const int screen = DefaultScreen(host);
        parent = XCreateSimpleWindow(host, RootWindow(host, screen), 0, 0, kWidth, kHeight, 0, 0, 0);
        XMapWindow(host, parent);
        XSync(host, False);
        // Under a window manager the window shows once the manager mapped its frame; what
        // else it does about a new window (its focus) is done before the test begins.
        for (int i = 0; i < 500 && !isViewable(parent); ++i)
            poll(nullptr, 0, 10);
        ASSERT_TRUE(isViewable(parent));
        ASSERT_TRUE(test::waitForWindowManager(host));
        system = CX11WindowSystem::open(nullptr);
        ASSERT_NE(system, nullptr);
    }
    void TearDown() override
    {
        view.reset();
        system.reset();
        if (host && parent) {
            XDestroyWindow(host, parent);
            XSync(host, False);
        }
    }

    void* handle() const { return reinterpret_cast<void*>(uintptr_t(parent)); }
    bool isViewable(Window window) { return test::isViewable(host, window); }

    // A view in the host's window with a recording client.
    void openView()
    {
        view = system->createHostedView(handle(), {0.0, 0.0, kWidth, kHeight});
        ASSERT_NE(view, nullptr);
        auto recording = std::make_unique<CRecordingClient>(*view, lines);
        client = recording.get();
        view->setClient(std::move(recording));
    }

    // The view's own window: the host window's child.
    Window viewWindow() { return test::onlyChildWindow(host, parent); }

    // An expose of one pixel sent after the events of a step: the client's drawRect for it
    // marks where what the step made it hear ends.
    void sendExposeMarker(Window target)
    {
        XEvent marker{};
        marker.type = Expose;
        marker.xexpose.window = target;
        marker.xexpose.width = 1;
        marker.xexpose.height = 1;
        XSendEvent(host, target, False, 0, &marker);
        XSync(host, False);
    }
    // What the client heard of the events sent to target before now: the lines up to the
    // drawRect of an expose sent as a marker (empty, with a failure, when it never comes).
    std::vector<std::string> heardBeforeMarker(Window target)
    {
        sendExposeMarker(target);
        if (!serveUntil([&] { return !lines.empty() && lines.back().rfind("drawRect", 0) == 0; })) {
            ADD_FAILURE() << "the marker's drawRect never came";
            return {};
        }
        lines.pop_back();
        return lines;
    }
    // A press or release of button at (10, 10) of target, with the modifiers and buttons
    // held in state, at the server's time.
    XEvent buttonEvent(Window target, bool press, unsigned int button, unsigned int state, Time time)
    {
        XEvent event{};
        event.type = press ? ButtonPress : ButtonRelease;
        event.xbutton.button = button;
        event.xbutton.state = state;
        event.xbutton.time = time;
        event.xbutton.x = event.xbutton.x_root = 10;
        event.xbutton.y = event.xbutton.y_root = 10;
        event.xbutton.same_screen = True;
        event.xany.window = target;
        event.xany.display = host;
        return event;
    }
    // A press of the key with that keycode on target, with state, at the server's time.
    XEvent keyPressEvent(Window target, KeyCode code, unsigned int state, Time time)
    {
        XEvent event{};
        event.type = KeyPress;
        event.xkey.keycode = code;
        event.xkey.state = state;
        event.xkey.time = time;
        event.xkey.same_screen = True;
        event.xany.window = target;
        event.xany.display = host;
        return event;
    }

    // Handles the back-end's events until the condition holds; false after 10 s.
    bool serveUntil(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 200; ++i) {
            system->processEvents();
            if (condition())
                return true;
            pollfd fd{system->eventDescriptor(), POLLIN, 0};
            poll(&fd, 1, 50);
        }
        return false;
    }

    // The host window's pixel (x, y from the top left) as 0xRRGGBB.
    uint32_t pixel(XImage* image, int x, int y)
    {
        const unsigned long value = XGetPixel(image, x, y);
        const auto channel = [value](unsigned long mask) {
            int shift = 0;
            while (mask && !(mask & 1)) {
                mask >>= 1;
                ++shift;
            }
            return uint32_t((value >> shift) & mask);
        };
        return channel(image->red_mask) << 16 | channel(image->green_mask) << 8 | channel(image->blue_mask);
    }

    Display* host = nullptr;
    Window parent = 0;
    std::unique_ptr<CX11WindowSystem> system;
    std::unique_ptr<CPlatformView> view;
    CRecordingClient* client = nullptr;
    std::vector<std::string> lines;
};

TEST_F(X11Backend, TakesOnlyLiveX11Windows)
{
    struct Case { const char* type; bool accepted; };
    const Case types[] = {{"X11EmbedWindowID", true}, {"ZekHeadlessParent", false}, {"x11embedwindowid", false},
                          {"NSView", false},          {nullptr, false}};
    for (const Case& c : types) {
        SCOPED_TRACE(c.type ? c.type : "null");
        EXPECT_EQ(system->acceptsHostViewType(c.type), c.accepted);
    }
    // No window, one that never was, one gone.
    const Window gone = XCreateSimpleWindow(host, parent, 0, 0, 4, 4, 0, 0, 0);
    XDestroyWindow(host, gone);
    XSync(host, False);
    for (Window bad : {Window(0), Window(0x7FFFFFF), gone}) {
        SCOPED_TRACE(bad);
        void* h = reinterpret_cast<void*>(uintptr_t(bad));
        EXPECT_FALSE(system->canHostView(h));
        EXPECT_EQ(system->createHostedView(h, {0.0, 0.0, 10.0, 10.0}), nullptr);
    }
    EXPECT_TRUE(system->canHostView(handle()));
    ASSERT_NO_FATAL_FAILURE(openView());
    EXPECT_TRUE(view->isHosted());
    EXPECT_EQ(view->bounds(), (CRectF{0.0, 0.0, kWidth, kHeight}));
    EXPECT_NE(viewWindow(), Window(0));
}

// The first pass draws the whole view; a rectangle asked for later (from the bottom
// left) is drawn alone and lands at the bottom left of the window; the pixels the server
// shows are the client's colours, channel for channel.
TEST_F(X11Backend, PresentsWhatTheClientDraws)
{
    ASSERT_NO_FATAL_FAILURE(openView());
    ASSERT_TRUE(serveUntil([&] { return !lines.empty(); }));
    EXPECT_EQ(lines, std::vector<std::string>{"drawRect 0 0 64 48"});

    client->fill[0] = 250;
    client->fill[1] = 5;
    client->fill[2] = 128;
    lines.clear();
    view->setNeedsDisplayInRect({0.0, 0.0, 8.0, 6.0});
    ASSERT_TRUE(serveUntil([&] { return !lines.empty(); }));
    EXPECT_EQ(lines, std::vector<std::string>{"drawRect 0 0 8 6"});

    XImage* image = XGetImage(host, parent, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    struct Case { const char* name; int x; int y; uint32_t rgb; };
    const Case cases[] = {
        {"top left", 0, 0, 0x0AC81E},       {"top right", 63, 0, 0x0AC81E},
        {"bottom left", 0, 47, 0xFA0580},   {"last of the rectangle", 7, 42, 0xFA0580},
        {"right of it", 8, 47, 0x0AC81E},   {"above it", 0, 41, 0x0AC81E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pixel(image, c.x, c.y), c.rgb);
    }
    XDestroyImage(image);
}

// Events sent to the view's window, in order (the buttons held matter for motion, the
// click count for presses), each followed by an expose as a marker: what the client
// heard before the marker's drawRect.
TEST_F(X11Backend, TranslatesPointerAndKeyEvents)
{
    ASSERT_NO_FATAL_FAILURE(openView());
    ASSERT_TRUE(serveUntil([&] { return !lines.empty(); }));
    const Window target = viewWindow();
    ASSERT_NE(target, Window(0));

    enum Kind { Press, Release, Motion, Key };
    struct Case
    {
        const char* name;
        Kind kind;
        unsigned int detail; // button, or keysym
        unsigned int state;
        Time time;
        const char* heard; // "" for nothing
    };
    const Case cases[] = {
        {"left press",          Press,   1,  0,           1000, "mouseDown 0 clicks 1"},
        {"drag",                Motion,  0,  Button1Mask, 1010, "mouseDragged 0 clicks 0"},
        {"left release",        Release, 1,  Button1Mask, 1020, "mouseUp 0 clicks 1"},
        {"second click",        Press,   1,  0,           1200, "mouseDown 0 clicks 2"},
        {"its release",         Release, 1,  Button1Mask, 1210, "mouseUp 0 clicks 2"},
        {"late click",          Press,   1,  0,           3000, "mouseDown 0 clicks 1"},
        {"its release",         Release, 1,  Button1Mask, 3010, "mouseUp 0 clicks 1"},
        {"move",                Motion,  0,  0,           3020, "mouseMoved 0 clicks 0"},
        {"right press",         Press,   3,  0,           3100, "rightMouseDown 1 clicks 1"},
        {"right drag",          Motion,  0,  Button3Mask, 3110, "rightMouseDragged 1 clicks 0"},
        {"right release",       Release, 3,  Button3Mask, 3120, "rightMouseUp 1 clicks 1"},
        {"middle press",        Press,   2,  0,           3200, "otherMouseDown 2 clicks 1"},
        {"middle release",      Release, 2,  Button2Mask, 3210, "otherMouseUp 2 clicks 1"},
        {"back",                Press,   8,  0,           3300, "otherMouseDown 3 clicks 1"},
        {"back release",        Release, 8,  0,           3310, "otherMouseUp 3 clicks 1"},
        {"forward",             Press,   9,  0,           3400, "otherMouseDown 4 clicks 1"},
        {"wheel up",            Press,   4,  0,           3500, "scrollWheel +1"},
        {"wheel up release",    Release, 4,  0,           3510, ""},
        {"wheel down",          Press,   5,  ShiftMask,   3600, "scrollWheel -1"},
        {"a",                   Key,     XK_a, 0,         3700, "keyDown 65535 'a'"},
        {"shift a",             Key,     XK_a, ShiftMask, 3710, "keyDown 65535 'A' shift"},
        {"control c",           Key,     XK_c, ControlMask, 3720, "keyDown 65535 'c' command"},
        {"alt and super",       Key,     XK_x, Mod1Mask | Mod4Mask, 3730, "keyDown 65535 'x' option control"},
        {"return",              Key,     XK_Return, 0,    3750, "keyDown 36 '\\x13'"},
        {"keypad enter",        Key,     XK_KP_Enter, 0,  3760, "keyDown 76 '\\x13'"},
        {"tab",                 Key,     XK_Tab, 0,       3770, "keyDown 48 '\\x9'"},
        {"backspace",           Key,     XK_BackSpace, 0, 3780, "keyDown 51 '\\x127'"},
        {"escape",              Key,     XK_Escape, 0,    3790, "keyDown 53 '\\x27'"},
        {"left",                Key,     XK_Left, 0,      3800, "keyDown 123 ''"},
        {"up",                  Key,     XK_Up, 0,        3810, "keyDown 126 ''"},
        {"page down",           Key,     XK_Next, 0,      3820, "keyDown 121 ''"},
        {"delete",              Key,     XK_Delete, 0,    3830, "keyDown 117 ''"},
        {"shift alone",         Key,     XK_Shift_L, 0,   3840, "keyDown 56 ''"},
        {"caps lock",           Key,     XK_Caps_Lock, 0, 3850, "keyDown 57 ''"},
        {"control alone",       Key,     XK_Control_L, 0, 3860, "keyDown 65535 ''"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        XEvent event{};
        switch (c.kind) {
        case Press:
        case Release:
            event = buttonEvent(target, c.kind == Press, c.detail, c.state, c.time);
            break;
        case Motion:
            event.type = MotionNotify;
            event.xmotion.state = c.state;
            event.xmotion.time = c.time;
            event.xmotion.x = event.xmotion.y = 12;
            event.xmotion.same_screen = True;
            break;
        case Key: {
            const KeyCode code = XKeysymToKeycode(host, c.detail);
            if (code == 0)
                GTEST_SKIP() << "the server's keymap lacks keysym " << c.detail;
            // The shifted letter sits in the keycode's second column.
            event = keyPressEvent(target, code, c.state, c.time);
            break;
        }
        }
        event.xany.window = target;
        event.xany.display = host;
        XSendEvent(host, target, False, 0, &event);
        EXPECT_EQ(heardBeforeMarker(target), *c.heard ? std::vector<std::string>{c.heard} : std::vector<std::string>{});
    }
}

// The server's event times are 32-bit milliseconds that wrap every 49.7 days: the times
// the client hears go on across the wrap (a difference is the time that passed), an event
// sent without a time (CurrentTime) has the last time seen, and none is 0 (unknown to the
// window layer). A double-click across the wrap counts as one.
TEST_F(X11Backend, EventTimesGoOnAcrossTheServersWrap)
{
    ASSERT_NO_FATAL_FAILURE(openView());
    ASSERT_TRUE(serveUntil([&] { return !lines.empty(); }));
    const Window target = viewWindow();
    ASSERT_NE(target, Window(0));
    const KeyCode a = XKeysymToKeycode(host, XK_a);
    ASSERT_NE(a, 0);
    struct Case
    {
        const char* name;
        int type;
        Time time;
        double after; // seconds since the first event
        const char* heard;
    };
    const Case cases[] = {
        {"a press just before the wrap", ButtonPress, 0xFFFFFF00, 0.0, "mouseDown 0 clicks 1"},
        {"its release", ButtonRelease, 0xFFFFFF80, 0.128, "mouseUp 0 clicks 1"},
        {"a press across the wrap", ButtonPress, 0x00000010, 0.272, "mouseDown 0 clicks 2"},
        {"a key 3 s later", KeyPress, 0x00000BB8, 3.256, "keyDown 65535 'a'"},
        {"a key without a time", KeyPress, CurrentTime, 3.256, "keyDown 65535 'a'"},
        {"a key a little out of order", KeyPress, 0x00000BB0, 3.248, "keyDown 65535 'a'"},
    };
    double first = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        XEvent event = c.type == KeyPress
                           ? keyPressEvent(target, a, 0, c.time)
                           : buttonEvent(target, c.type == ButtonPress, Button1,
                                         c.type == ButtonRelease ? Button1Mask : 0, c.time);
        client->times.clear();
        XSendEvent(host, target, False, 0, &event);
        EXPECT_EQ(heardBeforeMarker(target), std::vector<std::string>{c.heard});
        ASSERT_EQ(client->times.size(), 1u);
        if (&c == cases)
            first = client->times[0];
        EXPECT_GT(client->times[0], 0.0);
        EXPECT_NEAR(client->times[0] - first, c.after, 1e-6);
    }
}

// A window manager's click grab on an ancestor (openbox's, which replays the press once it
// has focused and raised the window) freezes the pointer at a press on the view, while keys
// typed after the click come at once: they are held until the pointer's events come again
// and heard after the events typed before them, by the server's times. A grab that is no
// ancestor's (a popup's of our own) holds nothing.
TEST_F(X11Backend, KeysTypedWhileAGrabFreezesThePointerComeAfterTheClick)
{
    ASSERT_NO_FATAL_FAILURE(openView());
    ASSERT_TRUE(serveUntil([&] { return !lines.empty(); }));
    const Window target = viewWindow();
    ASSERT_NE(target, Window(0));
    const KeyCode a = XKeysymToKeycode(host, XK_a);
    const KeyCode b = XKeysymToKeycode(host, XK_b);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    enum Kind { GrabFromAncestor, GrabElsewhere, Ungrab, Press, Release, KeyA, KeyB };
    struct Step
    {
        Kind kind;
        Time time;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> heard;
    };
    const std::string down = "mouseDown 0 clicks 1";
    const std::string up = "mouseUp 0 clicks 1";
    const std::string keyA = "keyDown 65535 'a'";
    const std::string keyB = "keyDown 65535 'b'";
    const Case cases[] = {
        {"keys typed after the release",
         {{GrabFromAncestor, 10000}, {KeyA, 10030}, {KeyB, 10030}, {Ungrab, 10300}, {Press, 10000}, {Release, 10030}},
         {down, up, keyA, keyB}},
        {"a key typed while the button is down",
         {{GrabFromAncestor, 20000}, {KeyA, 20010}, {KeyB, 20040}, {Ungrab, 20300}, {Press, 20000}, {Release, 20030}},
         {down, keyA, up, keyB}},
        {"a click the window manager keeps", {{GrabFromAncestor, 30000}, {KeyA, 30030}, {Ungrab, 30300}}, {keyA}},
        {"a grab of a window that is no ancestor", {{GrabElsewhere, 40000}, {KeyA, 40030}, {Ungrab, 40300}}, {keyA}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        for (const Step& step : c.steps) {
            XEvent event{};
            switch (step.kind) {
            case GrabFromAncestor:
            case GrabElsewhere:
            case Ungrab:
                event.type = step.kind == Ungrab ? EnterNotify : LeaveNotify;
                event.xcrossing.mode = step.kind == Ungrab ? NotifyUngrab : NotifyGrab;
                event.xcrossing.detail = step.kind == GrabElsewhere ? NotifyNonlinear : NotifyAncestor;
                event.xcrossing.time = step.time;
                event.xcrossing.same_screen = True;
                break;
            case Press:
            case Release:
                event = buttonEvent(target, step.kind == Press, Button1, step.kind == Release ? Button1Mask : 0,
                                    step.time);
                break;
            case KeyA:
            case KeyB:
                event = keyPressEvent(target, step.kind == KeyA ? a : b, 0, step.time);
                break;
            }
            event.xany.window = target;
            event.xany.display = host;
            XSendEvent(host, target, False, 0, &event);
        }
        EXPECT_EQ(heardBeforeMarker(target), c.heard);
    }
}

TEST_F(X11Backend, WarpsThePointerAndShowsPopups)
{
    system->warpCursor({30.0, 40.0});
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    int wx = 0;
    int wy = 0;
    unsigned int mask = 0;
    XQueryPointer(host, DefaultRootWindow(host), &root, &child, &x, &y, &wx, &wy, &mask);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(system->inputState().pointer, (CPointF{30.0, 40.0}));

    // A popup: its frame from the bottom left of the screen, the server's from the top.
    const double screenHeight = system->screens().front().frame.height;
    std::unique_ptr<CPlatformWindow> popup =
        system->createWindow({100.0, screenHeight - 200.0 - 50.0, 80.0, 50.0}, kWindowStyleBorderless);
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup->contentView(), nullptr);
    EXPECT_EQ(popup->contentView()->bounds(), (CRectF{0.0, 0.0, 80.0, 50.0}));
    // The override-redirect top-level windows the server shows at that place.
    const auto shownAt = [&](int px, int py) {
        int found = 0;
        for (Window child : test::childWindows(host, DefaultRootWindow(host))) {
            const std::optional<XWindowAttributes> a = test::windowAttributes(host, child);
            if (a && a->override_redirect && a->map_state == IsViewable && a->x == px && a->y == py && a->width == 80 && a->height == 50)
                ++found;
        }
        return found;
    };
    popup->orderFront();
    XSync(host, False);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(shownAt(100, 200), 1);
    popup->setFrame({120.0, screenHeight - 210.0 - 50.0, 80.0, 50.0}, true);
    XSync(host, False);
    EXPECT_EQ(shownAt(120, 210), 1);
    popup->orderOut();
    XSync(host, False);
    EXPECT_EQ(shownAt(120, 210), 0);
    popup.reset();
}

// ---- inside an XEmbed embedder ------------------------------------------------------------

// The XEmbed protocol's atoms and messages (freedesktop.org).
enum : long
{
    kEmbeddedNotify = 0,
    kWindowActivate = 1,
    kWindowDeactivate = 2,
    kRequestFocus = 3,
    kFocusIn = 4,
    kFocusOut = 5,
    kModalityOn = 10,
};

class X11Embedder : public X11Backend
{
protected:
    Atom xembed() { return XInternAtom(host, "_XEMBED", False); }
    Atom xembedInfo() { return XInternAtom(host, "_XEMBED_INFO", False); }

    void sendXEmbed(Window to, long message, long detail = 0, long data1 = 0, long data2 = 0)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = to;
        event.xclient.message_type = xembed();
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = message;
        event.xclient.data.l[2] = detail;
        event.xclient.data.l[3] = data1;
        event.xclient.data.l[4] = data2;
        XSendEvent(host, to, False, NoEventMask, &event);
        XSync(host, False);
    }
    // An expose sent after the events of a step: what the client heard before its
    // drawRect is what the step did.
    std::vector<std::string> heardAfter(Window target, const std::function<void()>& step)
    {
        lines.clear();
        step();
        sendExposeMarker(target);
        std::vector<std::string> heard;
        EXPECT_TRUE(serveUntil([&] {
            for (size_t i = 0; i < lines.size(); ++i)
                if (lines[i].rfind("drawRect", 0) == 0) {
                    heard.assign(lines.begin(), lines.begin() + long(i));
                    return true;
                }
            return false;
        }));
        return heard;
    }
    // The host's next event of the type on the window, waiting up to 5 s while the
    // back-end serves its own.
    bool hostEvent(Window window, int type, XEvent& event)
    {
        for (int i = 0; i < 500; ++i) {
            XSync(host, False);
            if (XCheckTypedWindowEvent(host, window, type, &event))
                return true;
            system->processEvents();
            poll(nullptr, 0, 10);
        }
        return false;
    }
    // Another program's window: override-redirect, 50 x 50 at (700, 0), shown.
    Window showOtherProgramsWindow()
    {
        const Window other = XCreateSimpleWindow(host, DefaultRootWindow(host), 700, 0, 50, 50, 0, 0, 0);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        XChangeWindowAttributes(host, other, CWOverrideRedirect, &attributes);
        XMapWindow(host, other);
        XSync(host, False);
        return other;
    }
    // A popup window at (300, 300), 80 x 50, shown, its view recording into popupLines.
    std::unique_ptr<CPlatformWindow> showPopup(std::vector<std::string>& popupLines, bool closesOnOutsidePress = true)
    {
        std::unique_ptr<CPlatformWindow> popup =
            system->createWindow({300.0, 300.0, 80.0, 50.0}, kWindowStyleBorderless);
        popup->setLevel(101);
        popup->setClosesOnOutsidePress(closesOnOutsidePress);
        popup->contentView()->setClient(std::make_unique<CRecordingClient>(*popup->contentView(), popupLines));
        popup->orderFront();
        system->processEvents();
        return popup;
    }
    // One of the editor's own windows (a desktop window, level 3) with its top left at
    // (x, top) on the screen, its view recording into windowLines; not shown yet.
    std::unique_ptr<CPlatformWindow> ownWindow(double x, double top, double width, double height,
                                               std::vector<std::string>& windowLines)
    {
        const double screenHeight = system->screens().front().frame.height;
        std::unique_ptr<CPlatformWindow> window =
            system->createWindow({x, screenHeight - top - height, width, height}, kWindowStyleBorderless);
        window->setLevel(3);
        window->setDesktopWindow(true);
        window->contentView()->setClient(std::make_unique<CRecordingClient>(*window->contentView(), windowLines));
        return window;
    }
    // The popup's view: the child of the override-redirect window at its place.
    Window popupViewWindow()
    {
        for (Window child : test::childWindows(host, DefaultRootWindow(host))) {
            const std::optional<XWindowAttributes> a = test::windowAttributes(host, child);
            if (a && a->override_redirect && a->map_state == IsViewable && a->x == 300 && a->width == 80)
                return test::onlyChildWindow(host, child);
        }
        return 0;
    }
    void sendKey(Window to, KeySym keysym, unsigned int state, int type = KeyPress)
    {
        XEvent event{};
        event.type = type;
        event.xkey.window = to;
        event.xkey.display = host;
        event.xkey.keycode = XKeysymToKeycode(host, keysym);
        event.xkey.state = state;
        event.xkey.time = 4242;
        event.xkey.same_screen = True;
        XSendEvent(host, to, False, 0, &event);
        XSync(host, False);
    }
};

// An embedder that takes the map requests of its window's children sees the client's
// info there before the child is mapped: version 0, flags "mapped".
TEST_F(X11Embedder, TheViewsWindowCarriesXEmbedInfoBeforeItIsMapped)
{
    XSelectInput(host, parent, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(host, False);
    ASSERT_NO_FATAL_FAILURE(openView());
    XEvent request{};
    ASSERT_TRUE(hostEvent(parent, MapRequest, request));
    const Window child = request.xmaprequest.window;
    EXPECT_EQ(child, viewWindow());
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(host, child, &attributes));
    EXPECT_EQ(attributes.map_state, IsUnmapped);

    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(host, child, xembedInfo(), 0, 2, False, xembedInfo(), &type, &format, &count,
                                 &after, &data),
              Success);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(type, xembedInfo());
    EXPECT_EQ(format, 32);
    ASSERT_EQ(count, 2u);
    const long* info = reinterpret_cast<const long*>(data);
    EXPECT_EQ(info[0], 0) << "protocol version";
    EXPECT_EQ(info[1], 1) << "XEMBED_MAPPED";
    XFree(data);

    // Mapped by the embedder, it shows.
    XMapWindow(host, child);
    XSync(host, False);
    EXPECT_TRUE(serveUntil([&] { return !lines.empty(); }));
}

// The embedder's messages: activation and focus reach the client as its window becoming
// key or resigning; the rest changes nothing. A window deactivation that comes while the
// keyboard is in the embedder's window again (a click in the editor: a window manager
// gave the host's window the focus, and the host's answer to the focus it had before
// comes after) is older than the focus and changes nothing. The client asks the embedder
// for the focus when it takes the keyboard, and gives the X focus back to who had it; the
// host hiding its window deactivates.
TEST_F(X11Embedder, AnswersTheEmbeddersMessages)
{
    ASSERT_NO_FATAL_FAILURE(openView());
    ASSERT_TRUE(serveUntil([&] { return !lines.empty(); }));
    const Window target = viewWindow();
    ASSERT_NE(target, Window(0));
    const Window other = showOtherProgramsWindow();

    struct Case
    {
        const char* name;
        long message;
        Window keyboard; // where the keyboard is when the message comes
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"embedded notify", kEmbeddedNotify, parent, {}},
        {"window activate", kWindowActivate, parent, {"becomeKey"}},
        {"focus in", kFocusIn, parent, {"becomeKey"}},
        {"window deactivate, the keyboard in another program", kWindowDeactivate, other, {"resignKey"}},
        {"window deactivate, the keyboard in the host's window", kWindowDeactivate, parent, {}},
        {"focus out", kFocusOut, parent, {"resignKey"}},
        {"modality on", kModalityOn, parent, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XSetInputFocus(host, c.keyboard, RevertToParent, CurrentTime);
        XSync(host, False);
        system->processEvents();
        // The embedded notify names the embedder: the host's window.
        EXPECT_EQ(heardAfter(target, [&] { sendXEmbed(target, c.message, 0, long(parent), 0); }), c.heard);
    }
    XDestroyWindow(host, other);
    XSync(host, False);

    // The keyboard: the host has it; the view takes it and asks the embedder. The focus
    // moves of the view's own taking and giving back change no activation.
    XSetInputFocus(host, parent, RevertToParent, CurrentTime);
    XSync(host, False);
    EXPECT_EQ(heardAfter(target, [&] { view->setKeyboardFocus(true); }), std::vector<std::string>{});
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(host, &focus, &revert);
    EXPECT_EQ(focus, target);
    XEvent request{};
    ASSERT_TRUE(hostEvent(parent, ClientMessage, request));
    EXPECT_EQ(request.xclient.message_type, xembed());
    EXPECT_EQ(request.xclient.data.l[1], kRequestFocus);
    // Given back, it is the host's again.
    EXPECT_EQ(heardAfter(target, [&] { view->setKeyboardFocus(false); }), std::vector<std::string>{});
    XGetInputFocus(host, &focus, &revert);
    EXPECT_EQ(focus, parent);

    // The host hides its window: the editor's windows are no longer active, and the
    // view's client hears it hidden; then shown again.
    EXPECT_EQ(heardAfter(target, [&] {
                  XUnmapWindow(host, parent);
                  XSync(host, False);
                  system->processEvents();
              }),
              (std::vector<std::string>{"resignKey", "hostHidden"}));
    lines.clear();
    XMapWindow(host, parent);
    XSync(host, False);
    EXPECT_TRUE(serveUntil([&] { return std::find(lines.begin(), lines.end(), "hostShown") != lines.end(); }));
}

// Keys the client hands on go to the host's window as they came, once: the same event
// sent back by the host is not handed on again. Keys that type nothing (Control alone, a
// function key, Shift) are the client's to keep or hand on too, whether or not the view
// holds the keyboard.
TEST_F(X11Embedder, HandsUnusedKeysToTheHostsWindow)
{
    XSelectInput(host, parent, KeyPressMask | KeyReleaseMask);
    XSync(host, False);
    ASSERT_NO_FATAL_FAILURE(openView());
    ASSERT_TRUE(serveUntil([&] { return !lines.empty(); }));
    const Window target = viewWindow();
    ASSERT_NE(target, Window(0));
    client->passKeys = true;

    struct Case
    {
        const char* name;
        KeySym keysym;
        unsigned int state;
        int type;
        bool holdsKeyboard;
        std::vector<std::string> heard;
        bool hostGetsIt;
    };
    const Case cases[] = {
        {"a", XK_a, 0, KeyPress, false, {"keyDown 65535 'a'"}, true},
        {"its release", XK_a, 0, KeyRelease, false, {"keyUp 65535 'a'"}, true},
        {"space with control", XK_space, ControlMask, KeyPress, false, {"keyDown 65535 ' ' command"}, true},
        {"control alone", XK_Control_L, 0, KeyPress, false, {"keyDown 65535 ''"}, true},
        {"control alone, keyboard held", XK_Control_R, 0, KeyPress, true, {"keyDown 65535 ''"}, true},
        {"shift alone, keyboard held", XK_Shift_L, 0, KeyPress, true, {"keyDown 56 ''"}, true},
        {"F5, keyboard held", XK_F5, 0, KeyPress, true, {"keyDown 65535 ''"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (XKeysymToKeycode(host, c.keysym) == 0)
            GTEST_SKIP() << "the server's keymap lacks keysym " << c.keysym;
        heardAfter(target, [&] { view->setKeyboardFocus(c.holdsKeyboard); });
        EXPECT_EQ(heardAfter(target, [&] { sendKey(target, c.keysym, c.state, c.type); }), c.heard);
        XEvent got{};
        if (!c.hostGetsIt) {
            XSync(host, False);
            EXPECT_FALSE(XCheckTypedWindowEvent(host, parent, c.type, &got));
            continue;
        }
        ASSERT_TRUE(hostEvent(parent, c.type, got));
        EXPECT_EQ(got.xkey.keycode, XKeysymToKeycode(host, c.keysym));
        EXPECT_EQ(got.xkey.state, c.state);
        EXPECT_EQ(got.xkey.time, Time(4242));
        // The host sends it back: nothing is heard or handed on.
        EXPECT_EQ(heardAfter(target, [&] {
                      got.xkey.window = target;
                      XSendEvent(host, target, False, 0, &got);
                      XSync(host, False);
                  }),
                  std::vector<std::string>{});
        XSync(host, False);
        EXPECT_FALSE(XCheckTypedWindowEvent(host, parent, c.type, &got));
    }
    view->setKeyboardFocus(false);
}

// While a popup list that closes on an outside press shows, the back-end holds the
// pointer grab (not the keyboard's: the editor's hosted view holds the focus meanwhile,
// so Escape reaches it): a press the server reports to the popup outside its bounds (a
// press outside every window of ours) deactivates every view and goes no further; a
// press inside is the popup's. Hidden, the popup lets the grab and the focus go.
TEST_F(X11Embedder, APopupHoldsThePointerAndAPressOutsideDeactivates)
{
    ASSERT_NO_FATAL_FAILURE(openView());
    ASSERT_TRUE(serveUntil([&] { return !lines.empty(); }));
    XSetInputFocus(host, parent, RevertToParent, CurrentTime);
    XSync(host, False);
    std::vector<std::string> popupLines;
    std::unique_ptr<CPlatformWindow> popup = showPopup(popupLines);
    const Window popupView = popupViewWindow();
    ASSERT_NE(popupView, Window(0));
    EXPECT_EQ(XGrabPointer(host, parent, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                           CurrentTime),
              AlreadyGrabbed);
    EXPECT_EQ(XGrabKeyboard(host, parent, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    XUngrabKeyboard(host, CurrentTime);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(host, &focus, &revert);
    EXPECT_EQ(focus, viewWindow());

    const auto press = [&](int x, int y) {
        for (int type : {ButtonPress, ButtonRelease}) {
            XEvent event{};
            event.type = type;
            event.xbutton.window = popupView;
            event.xbutton.button = Button1;
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            event.xbutton.time = 5000;
            event.xbutton.x = x;
            event.xbutton.y = y;
            event.xbutton.x_root = 300 + x;
            event.xbutton.y_root = 300 + y;
            event.xbutton.same_screen = True;
            XSendEvent(host, popupView, False, 0, &event);
        }
        XSync(host, False);
    };
    struct Case
    {
        const char* name;
        int x;
        int y;
        std::vector<std::string> popupHeard;
    };
    const Case cases[] = {
        {"left of it", -20, 10, {"resignKey"}},
        {"below it", 10, 70, {"resignKey"}},
        {"inside", 10, 10, {"mouseDown 0 clicks 1", "mouseUp 0 clicks 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        popupLines.clear();
        const std::vector<std::string> heard = heardAfter(viewWindow(), [&] { press(c.x, c.y); });
        EXPECT_EQ(popupLines, c.popupHeard);
        // The hosted view hears the deactivation too, and no press.
        const bool outside = c.popupHeard.front() == "resignKey";
        EXPECT_EQ(heard, outside ? std::vector<std::string>{"resignKey"} : std::vector<std::string>{});
    }

    popup->orderOut();
    EXPECT_EQ(XGrabPointer(host, parent, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                           CurrentTime),
              GrabSuccess);
    XUngrabPointer(host, CurrentTime);
    XSync(host, False);
    XGetInputFocus(host, &focus, &revert);
    EXPECT_EQ(focus, parent) << "the keyboard is the host's again";
    popup.reset();
}

// Which windows take the pointer is the one property of a popup list; a helper window
// (a keypad), at the same level, takes neither the pointer nor the keyboard.
TEST_F(X11Embedder, OnlyAPopupListThatClosesOnAnOutsidePressGrabs)
{
    ASSERT_NO_FATAL_FAILURE(openView());
    ASSERT_TRUE(serveUntil([&] { return !lines.empty(); }));
    struct Case
    {
        const char* name;
        bool closesOnOutsidePress;
        int pointerGrab; // another client's grab while it shows
    };
    const Case cases[] = {
        {"popup list", true, AlreadyGrabbed},
        {"helper window", false, GrabSuccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> popupLines;
        std::unique_ptr<CPlatformWindow> popup = showPopup(popupLines, c.closesOnOutsidePress);
        EXPECT_EQ(XGrabPointer(host, parent, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                               CurrentTime),
                  c.pointerGrab);
        EXPECT_EQ(XGrabKeyboard(host, parent, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
        XUngrabPointer(host, CurrentTime);
        XUngrabKeyboard(host, CurrentTime);
        XSync(host, False);
    }
}

// A focus or activation change that the popup's own grab caused closes nothing: the
// embedder's deactivation or focus out while the grab holds (a host answering the focus
// the grab moved) is not heard. A real one is: the keyboard going to another window,
// and, once the popup is gone, the embedder's deactivation.
TEST_F(X11Embedder, APopupsOwnGrabDeactivatesNothing)
{
    ASSERT_NO_FATAL_FAILURE(openView());
    ASSERT_TRUE(serveUntil([&] { return !lines.empty(); }));
    const Window target = viewWindow();
    XSetInputFocus(host, parent, RevertToParent, CurrentTime);
    XSync(host, False);
    std::vector<std::string> popupLines;
    std::unique_ptr<CPlatformWindow> popup = showPopup(popupLines);
    const Window other = showOtherProgramsWindow();

    struct Case
    {
        const char* name;
        std::function<void()> step;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"the embedder deactivates", [&] { sendXEmbed(target, kWindowDeactivate); }, {}},
        {"the embedder's focus out", [&] { sendXEmbed(target, kFocusOut); }, {}},
        {"the keyboard goes to another window",
         [&] {
             XSetInputFocus(host, other, RevertToParent, CurrentTime);
             XSync(host, False);
         },
         {"resignKey"}},
        {"the popup hides, then the embedder deactivates",
         [&] {
             popup->orderOut();
             sendXEmbed(target, kWindowDeactivate);
         },
         {"resignKey"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(heardAfter(target, c.step), c.heard);
    }
    popup.reset();
    XDestroyWindow(host, other);
    XSync(host, False);
}

// A list closed while the button that pressed outside it is still down: the release goes
// elsewhere, and the next click on the editor is one press and one release, and a move
// after it no drag.
TEST_F(X11Embedder, AListClosedWhileTheButtonIsDownLeavesNoButtonHeld)
{
    if (std::system("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "xdotool is missing: run scripts/setup";
    ASSERT_NO_FATAL_FAILURE(openView());
    ASSERT_TRUE(serveUntil([&] { return !lines.empty(); }));
    const Window target = viewWindow();
    std::vector<std::string> popupLines;
    std::unique_ptr<CPlatformWindow> popup = showPopup(popupLines);
    EXPECT_EQ(heardAfter(target, [&] { EXPECT_EQ(std::system("xdotool mousemove 900 700 mousedown 1"), 0); }),
              std::vector<std::string>{"resignKey"});
    popup->orderOut();
    const std::string at = "mousemove --window " + std::to_string(target) + " ";
    EXPECT_EQ(heardAfter(target,
                         [&] {
                             EXPECT_EQ(std::system("xdotool mouseup 1"), 0);
                             EXPECT_EQ(std::system(("xdotool " + at + "20 20 click 1 " + at + "40 30").c_str()), 0);
                         }),
              (std::vector<std::string>{"mouseMoved 0 clicks 0", "mouseDown 0 clicks 1", "mouseUp 0 clicks 1",
                                        "mouseMoved 0 clicks 0"}));
    popup.reset();
}

// The values of a window's property of 32-bit items (atoms, longs).
std::vector<long> longProperty(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, property, 0, 16, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32)
        values.assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + count);
    if (data)
        XFree(data);
    return values;
}

// The editor's own windows (desktop windows) are a window manager's clients: not override-redirect, transient for the host's window, without
// decoration, of the type their level says, taking the focus and the manager's close;
// shown where they were put. A click gives the view the X focus (with a window manager
// and without), the server's keys then reach it, and the embedder's deactivation that
// answers the focus leaving its window is not the user leaving the editor. Popups, popup
// lists and helper windows stay override-redirect.
TEST_F(X11Embedder, TheEditorsOwnWindowsAreManagedAndTakeTheKeyboardOnAClick)
{
    if (std::system("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "xdotool is missing: run scripts/setup";
    ASSERT_NO_FATAL_FAILURE(openView());
    ASSERT_TRUE(serveUntil([&] { return !lines.empty(); }));
    const Window target = viewWindow();
    const double screenHeight = system->screens().front().frame.height;
    const auto atom = [&](const char* name) { return long(XInternAtom(host, name, False)); };
    struct Case
    {
        const char* name;
        int32_t level;
        bool desktop;
        const char* type; // null: not managed
    };
    const Case cases[] = {
        {"a window", 3, true, "_NET_WM_WINDOW_TYPE_UTILITY"},
        {"a modal window", 8, true, "_NET_WM_WINDOW_TYPE_DIALOG"},
        {"a popup", 101, false, nullptr},
        {"a sub-list", 3, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XSetInputFocus(host, parent, RevertToParent, CurrentTime);
        XSync(host, False);
        std::vector<std::string> windowLines;
        std::unique_ptr<CPlatformWindow> window =
            system->createWindow({200.0, screenHeight - 150.0 - 60.0, 90.0, 60.0}, kWindowStyleBorderless);
        window->setLevel(c.level);
        window->setDesktopWindow(c.desktop);
        window->contentView()->setClient(std::make_unique<CRecordingClient>(*window->contentView(), windowLines));
        window->orderFront();
        if (!c.type) {
            serveUntil([&] { return !windowLines.empty(); });
            EXPECT_TRUE(test::shownTransientsFor(host, parent).empty());
            int overrideRedirect = 0;
            for (Window child : test::childWindows(host, DefaultRootWindow(host))) {
                const std::optional<XWindowAttributes> a = test::windowAttributes(host, child);
                overrideRedirect += a && a->override_redirect && a->map_state == IsViewable && a->x == 200 &&
                                    a->y == 150 && a->width == 90;
            }
            EXPECT_EQ(overrideRedirect, 1);
            continue;
        }
        std::vector<Window> shown;
        ASSERT_TRUE(serveUntil([&] { return (shown = test::shownTransientsFor(host, parent)).size() == 1; }));
        const Window client = shown[0];
        const std::optional<XWindowAttributes> attributes = test::windowAttributes(host, client);
        ASSERT_TRUE(attributes);
        EXPECT_FALSE(attributes->override_redirect);
        const std::vector<long> motif = longProperty(host, client, Atom(atom("_MOTIF_WM_HINTS")));
        ASSERT_GE(motif.size(), 3u);
        EXPECT_TRUE(motif[0] & 2) << "the decorations field is set";
        EXPECT_EQ(motif[2], 0) << "no decoration";
        EXPECT_EQ(longProperty(host, client, Atom(atom("_NET_WM_WINDOW_TYPE"))), std::vector<long>{atom(c.type)});
        const std::vector<long> protocols = longProperty(host, client, Atom(atom("WM_PROTOCOLS")));
        EXPECT_NE(std::find(protocols.begin(), protocols.end(), atom("WM_DELETE_WINDOW")), protocols.end());
        EXPECT_NE(std::find(protocols.begin(), protocols.end(), atom("WM_TAKE_FOCUS")), protocols.end());
        const Window content = test::onlyChildWindow(host, client);
        ASSERT_NE(content, Window(0));
        // A file panel, of this window's or of the hosted view's, belongs to the host's
        // top-level window (which the window manager manages), as this window does.
        EXPECT_EQ(window->contentView()->topLevelWindowId(), parent);
        EXPECT_EQ(view->topLevelWindowId(), parent);
        const XRectangle place = test::screenRectangle(host, content);
        EXPECT_EQ(place.x, 200);
        EXPECT_EQ(place.y, 150);
        EXPECT_EQ(place.width, 90);

        // A click, then a key typed on the keyboard.
        EXPECT_EQ(std::system(("xdotool mousemove --window " + std::to_string(content) + " 20 20 click 1").c_str()),
                  0);
        EXPECT_TRUE(serveUntil([&] { return test::focusWindow(host) == content; })) << "the click gives it the keyboard";
        windowLines.clear();
        EXPECT_EQ(std::system("xdotool key a"), 0);
        EXPECT_TRUE(serveUntil([&] {
            return std::find(windowLines.begin(), windowLines.end(), "keyDown 65535 'a'") != windowLines.end();
        })) << "its keys are its own";
        EXPECT_EQ(heardAfter(target, [&] { sendXEmbed(target, kWindowDeactivate); }), std::vector<std::string>{})
            << "the embedder's answer to the keyboard leaving its window";

        // The window manager's close.
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = client;
        close.xclient.message_type = XInternAtom(host, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = atom("WM_DELETE_WINDOW");
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(host, client, False, NoEventMask, &close);
        XSync(host, False);
        EXPECT_TRUE(serveUntil([&] {
            return std::find(windowLines.begin(), windowLines.end(), "shouldClose") != windowLines.end();
        }));
        window->orderOut();
        window.reset();
        system->processEvents();
    }
}

// A press on one of the editor's windows that starts the window manager's move: a busy
// manager reads the request only after the press's release, which then still comes to
// the view, and would move the window with the pointer until the next click; it gets
// the move's cancel. A manager that takes the pointer in time sees the release itself
// and gets no cancel. Either way the view hears the press and one release, and the next
// click whole. The test is that manager (on a bare server: the root's children
// redirected to it).
TEST_F(X11Embedder, AMoveTheManagerTakesAfterTheReleaseIsCancelled)
{
    if (std::system("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "xdotool is missing: run scripts/setup";
    if (test::windowManagerRuns(host))
        GTEST_SKIP() << "the test plays the window manager: on a bare server only";
    const Window root = DefaultRootWindow(host);
    const Atom supported = XInternAtom(host, "_NET_SUPPORTED", False);
    const Atom moveResize = XInternAtom(host, "_NET_WM_MOVERESIZE", False);
    struct CManager
    {
        Display* display;
        Window root;
        Atom supported;
        ~CManager()
        {
            XSelectInput(display, root, NoEventMask);
            XDeleteProperty(display, root, supported);
            XSync(display, False);
        }
    } manager{host, root, supported};
    {
        test::CIgnoredXErrors ignored(host);
        XSelectInput(host, root, SubstructureRedirectMask);
    }
    ASSERT_TRUE(test::windowManagerRuns(host));
    XChangeProperty(host, root, supported, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&moveResize), 1);
    XSync(host, False);
    ASSERT_NO_FATAL_FAILURE(openView());
    ASSERT_TRUE(serveUntil([&] { return !lines.empty(); }));

    const double screenHeight = system->screens().front().frame.height;
    const auto xdotool = [](const std::string& arguments) {
        return std::system(("xdotool " + arguments).c_str());
    };
    struct Case
    {
        const char* name;
        bool managerTakesThePointer;
        std::vector<long> actions; // of the manager's messages: 8 move, 11 cancel
    };
    const Case cases[] = {
        {"the manager takes the pointer before the release", true, {8}},
        {"the release comes first", false, {8, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> windowLines;
        std::unique_ptr<CPlatformWindow> window =
            system->createWindow({200.0, screenHeight - 150.0 - 60.0, 90.0, 60.0}, kWindowStyleBorderless);
        window->setLevel(3);
        window->setDesktopWindow(true);
        auto recording = std::make_unique<CRecordingClient>(*window->contentView(), windowLines);
        CRecordingClient& windowClient = *recording;
        windowClient.movesWindowOnPress = true;
        window->contentView()->setClient(std::move(recording));
        window->orderFront();
        // The manager maps it.
        XEvent request{};
        ASSERT_TRUE(hostEvent(root, MapRequest, request));
        const Window managed = request.xmaprequest.window;
        XMapWindow(host, managed);
        XSync(host, False);
        ASSERT_TRUE(serveUntil([&] { return !windowLines.empty(); }));
        const Window content = test::onlyChildWindow(host, managed);
        ASSERT_NE(content, Window(0));
        windowLines.clear();

        // The press, read while the button is down: the manager is asked to move.
        EXPECT_EQ(xdotool("mousemove --window " + std::to_string(content) + " 20 20 mousedown 1"), 0);
        XEvent message{};
        ASSERT_TRUE(hostEvent(managed, ClientMessage, message));
        ASSERT_EQ(message.xclient.message_type, moveResize);
        std::vector<long> actions{message.xclient.data.l[2]};
        if (c.managerTakesThePointer) {
            EXPECT_EQ(XGrabPointer(host, root, False, ButtonReleaseMask, GrabModeAsync, GrabModeAsync, None, None,
                                   CurrentTime),
                      GrabSuccess);
        }
        EXPECT_EQ(xdotool("mouseup 1"), 0);
        // Handled by the back-end once an expose sent after it is drawn; what the back-end
        // sent meanwhile has reached the server after a round trip of its own.
        sendExposeMarker(content);
        ASSERT_TRUE(serveUntil([&] { return !windowLines.empty() && windowLines.back().rfind("drawRect", 0) == 0; }));
        windowLines.pop_back();
        system->canHostView(handle());
        XUngrabPointer(host, CurrentTime);
        XSync(host, False);
        while (XCheckTypedWindowEvent(host, managed, ClientMessage, &message))
            actions.push_back(message.xclient.data.l[2]);
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(windowLines,
                  (std::vector<std::string>{"mouseMoved 0 clicks 0", "mouseDown 0 clicks 1", "mouseUp 0 clicks 1"}));

        // The next click, elsewhere in the window.
        windowClient.movesWindowOnPress = false;
        windowLines.clear();
        EXPECT_EQ(xdotool("mousemove --window " + std::to_string(content) + " 60 40 click 1"), 0);
        sendExposeMarker(content);
        ASSERT_TRUE(serveUntil([&] { return !windowLines.empty() && windowLines.back().rfind("drawRect", 0) == 0; }));
        windowLines.pop_back();
        EXPECT_EQ(windowLines,
                  (std::vector<std::string>{"mouseMoved 0 clicks 0", "mouseDown 0 clicks 1", "mouseUp 0 clicks 1"}));
        window->orderOut();
        window.reset();
        system->processEvents();
    }
}

// Focus moves of our own whose events come late (a list opened and closed before the
// first move's events were read) change no activation.
TEST_F(X11Embedder, FocusMovesOfOurOwnReadLateDeactivateNothing)
{
    ASSERT_NO_FATAL_FAILURE(openView());
    ASSERT_TRUE(serveUntil([&] { return !lines.empty(); }));
    const Window target = viewWindow();
    XSetInputFocus(host, parent, RevertToParent, CurrentTime);
    XSync(host, False);
    system->processEvents();
    std::vector<std::string> popupLines;
    EXPECT_EQ(heardAfter(target,
                         [&] {
                             std::unique_ptr<CPlatformWindow> popup =
                                 system->createWindow({300.0, 300.0, 80.0, 50.0}, kWindowStyleBorderless);
                             popup->setLevel(101);
                             popup->setClosesOnOutsidePress(true);
                             popup->orderFront();
                             popup->orderOut();
                         }),
              std::vector<std::string>{});
    EXPECT_EQ(test::focusWindow(host), parent);
}

// The keyboard goes back to the window that had it before a list, whoever took it
// meanwhile (a text field of the editor while the list showed); and when that window is
// gone, to the host's window, not left on the editor.
TEST_F(X11Embedder, TheKeyboardGoesBackToWhoHadItBeforeAList)
{
    ASSERT_NO_FATAL_FAILURE(openView());
    ASSERT_TRUE(serveUntil([&] { return !lines.empty(); }));
    const Window target = viewWindow();
    struct Case
    {
        const char* name;
        bool textFieldMeanwhile;
        bool widgetGoes;
        bool backToWidget; // else the host's window
    };
    const Case cases[] = {
        {"a text field takes the keyboard while the list shows", true, false, true},
        {"the window that had it is gone", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A widget of the host's, inside its window, has the keyboard.
        const Window widget = XCreateSimpleWindow(host, parent, 0, 0, 8, 8, 0, 0, 0);
        XMapWindow(host, widget);
        XSync(host, False);
        XSetInputFocus(host, widget, RevertToParent, CurrentTime);
        XSync(host, False);
        std::vector<std::string> popupLines;
        std::unique_ptr<CPlatformWindow> popup = showPopup(popupLines);
        ASSERT_EQ(test::focusWindow(host), target) << "the list's stand-in";
        if (c.textFieldMeanwhile)
            view->setKeyboardFocus(true);
        if (c.widgetGoes) {
            XDestroyWindow(host, widget);
            XSync(host, False);
        }
        popup->orderOut();
        if (c.textFieldMeanwhile) {
            EXPECT_EQ(test::focusWindow(host), target) << "the text field keeps it";
            view->setKeyboardFocus(false);
        }
        XSync(host, False);
        EXPECT_EQ(test::focusWindow(host), c.backToWidget ? widget : parent);
        popup.reset();
        system->processEvents();
        if (!c.widgetGoes)
            XDestroyWindow(host, widget);
    }
}

// A hosted view that had the X focus already when a text field took the keyboard gives
// it to the host's window at the end, not to nothing and not to itself.
TEST_F(X11Embedder, AHostedViewThatHadTheFocusGivesItToTheHost)
{
    ASSERT_NO_FATAL_FAILURE(openView());
    ASSERT_TRUE(serveUntil([&] { return !lines.empty(); }));
    const Window target = viewWindow();
    XSetInputFocus(host, target, RevertToParent, CurrentTime);
    XSync(host, False);
    view->setKeyboardFocus(true);
    view->setKeyboardFocus(false);
    XSync(host, False);
    EXPECT_EQ(test::focusWindow(host), parent);
}

// The host's top-level window hidden (the view still in it) and shown again, as a host's
// close button does: the editor's windows leave the screen with it, a popup and a window
// of its own alike, and come back where they were (a window of its own: where the window
// manager had put it); the hosted view's client hears both. A window ordered to the front
// meanwhile waits for the host's window too.
TEST_F(X11Embedder, TheEditorsWindowsGoAndComeBackWithTheHostsWindow)
{
    ASSERT_NO_FATAL_FAILURE(openView());
    ASSERT_TRUE(serveUntil([&] { return !lines.empty(); }));
    std::vector<std::string> ownLines;
    std::unique_ptr<CPlatformWindow> own = ownWindow(220.0, 160.0, 90.0, 60.0, ownLines);
    own->orderFront();
    std::vector<Window> shown;
    ASSERT_TRUE(serveUntil([&] { return (shown = test::shownTransientsFor(host, parent)).size() == 1; }));
    const Window client = shown[0];
    std::vector<std::string> popupLines;
    std::unique_ptr<CPlatformWindow> popup = showPopup(popupLines, false);
    const Window popupView = popupViewWindow();
    ASSERT_NE(popupView, Window(0));
    const XRectangle ownBefore = test::screenRectangle(host, client);
    const XRectangle popupBefore = test::screenRectangle(host, popupView);

    lines.clear();
    XUnmapWindow(host, parent);
    XSync(host, False);
    EXPECT_TRUE(serveUntil([&] { return !isViewable(client) && !isViewable(popupView); })) << "gone with it";
    EXPECT_NE(std::find(lines.begin(), lines.end(), "hostHidden"), lines.end());
    EXPECT_TRUE(own->isVisible()) << "to its owner, the window still shows";
    std::vector<std::string> laterLines;
    std::unique_ptr<CPlatformWindow> later = ownWindow(400.0, 160.0, 70.0, 60.0, laterLines);
    later->orderFront();
    system->processEvents();
    EXPECT_EQ(test::shownTransientsFor(host, parent), std::vector<Window>{}) << "the later window waits";

    lines.clear();
    XMapWindow(host, parent);
    XSync(host, False);
    ASSERT_TRUE(serveUntil([&] {
        return isViewable(parent) && isViewable(client) && isViewable(popupView) &&
               test::shownTransientsFor(host, parent).size() == 2;
    })) << "back with it";
    EXPECT_TRUE(serveUntil([&] {
        const XRectangle own = test::screenRectangle(host, client);
        return own.x == ownBefore.x && own.y == ownBefore.y;
    })) << "where it was";
    const XRectangle popupAfter = test::screenRectangle(host, popupView);
    EXPECT_EQ(popupAfter.x, popupBefore.x);
    EXPECT_EQ(popupAfter.y, popupBefore.y);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "hostShown"), lines.end());
    later.reset();
    popup.reset();
    own.reset();
    system->processEvents();
}

// Every window of the editor's own carries its title for the window manager, in UTF-8.
TEST_F(X11Embedder, TheEditorsOwnWindowsCarryTheirTitles)
{
    ASSERT_NO_FATAL_FAILURE(openView());
    const std::string title = "Pr\xC3\xA9set Manager";
    std::vector<std::string> windowLines;
    std::unique_ptr<CPlatformWindow> window = ownWindow(200.0, 200.0, 90.0, 60.0, windowLines);
    window->setTitle(title);
    window->orderFront();
    std::vector<Window> shown;
    ASSERT_TRUE(serveUntil([&] { return (shown = test::shownTransientsFor(host, parent)).size() == 1; }));
    EXPECT_EQ(window->title(), title);
    const Atom utf8 = XInternAtom(host, "UTF8_STRING", False);
    for (const char* name : {"WM_NAME", "_NET_WM_NAME"}) {
        SCOPED_TRACE(name);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        ASSERT_EQ(XGetWindowProperty(host, shown[0], XInternAtom(host, name, False), 0, 64, False, AnyPropertyType,
                                     &type, &format, &count, &after, &data),
                  Success);
        EXPECT_EQ(type, utf8);
        EXPECT_EQ(format, 8);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), count), title);
        if (data)
            XFree(data);
    }
    window.reset();
    system->processEvents();
}

// The host destroys its window (and the view's inside it) while the editor's windows
// show, then the editor goes: every request the back-end makes meanwhile that names a
// window gone (where the view lies, its size, a frame drawn, the keyboard, the cursor,
// the windows' teardown) fails quietly, and the process lives on. The view lies where
// it was last seen.
TEST_F(X11Embedder, AHostWindowDestroyedEndsNothing)
{
    ASSERT_NO_FATAL_FAILURE(openView());
    ASSERT_TRUE(serveUntil([&] { return !lines.empty(); }));
    const CRectF before = view->screenFrame();
    std::vector<std::string> ownLines;
    std::unique_ptr<CPlatformWindow> own = ownWindow(200.0, 200.0, 90.0, 60.0, ownLines);
    own->orderFront();
    system->processEvents();
    view->setKeyboardFocus(true);

    XDestroyWindow(host, parent);
    XSync(host, False);
    parent = 0;
    EXPECT_EQ(view->screenFrame(), before);
    view->setFrameSize(80.0, 40.0);
    view->setNeedsDisplayInRect(view->bounds());
    system->processEvents();
    view->setKeyboardFocus(false);
    system->hideCursor();
    system->showCursor();
    (void)view->topLevelWindowId();
    system->processEvents();
    view.reset();
    own.reset();
    system->processEvents();
    SUCCEED() << "the process lives on";
}

// The process-wide X error handler as a host and another library set it, each handler
// noting the connection of every error it hears. The library's hands each on to the one
// it found when it installed itself, as libraries do.
std::vector<Display*> gHostHeard;
std::vector<Display*> gLibraryHeard;
XErrorHandler gLibraryFound = nullptr;

int hostErrorHandler(Display* display, XErrorEvent*)
{
    gHostHeard.push_back(display);
    return 0;
}

int libraryErrorHandler(Display* display, XErrorEvent* event)
{
    gLibraryHeard.push_back(display);
    return gLibraryFound ? gLibraryFound(display, event) : 0;
}

XErrorHandler currentErrorHandler()
{
    const XErrorHandler current = XSetErrorHandler(nullptr);
    XSetErrorHandler(current);
    return current;
}

// The id of a window that was there and is gone.
Window goneWindow(Display* display)
{
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, window);
    XSync(display, False);
    return window;
}

// The back-end never takes the process-wide error handler, whatever a host and another
// library do with it around the back-end's life: the handler in place is always theirs,
// what a library installed meanwhile finds and chains to is the host's (never a handler
// of ours, which would be called after our module is gone), an error of the back-end's
// connection reaches none of them, and after the back-end has closed an error of the
// host's own connection still travels the chain to the host's handler.
TEST_F(X11Backend, LeavesTheProcessWideErrorHandlerToOthers)
{
    struct Case
    {
        const char* name;
        bool libraryBefore;    // installed before the back-end opens
        bool libraryWhileOpen; // installed while it is open
        bool libraryGoesFirst; // the library restores what it found before the back-end closes
    };
    const Case cases[] = {
        {"the host's handler alone", false, false, false},
        {"a library's installed before the back-end opened", true, false, false},
        {"a library's installed while it is open", false, true, false},
        {"a library's installed while it is open and removed before it closes", false, true, true},
    };
    view.reset();
    system.reset();
    const XErrorHandler original = XSetErrorHandler(&hostErrorHandler);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XSetErrorHandler(&hostErrorHandler);
        gHostHeard.clear();
        gLibraryHeard.clear();
        gLibraryFound = nullptr;
        const bool library = c.libraryBefore || c.libraryWhileOpen;
        if (c.libraryBefore)
            gLibraryFound = XSetErrorHandler(&libraryErrorHandler);

        system = CX11WindowSystem::open(nullptr);
        ASSERT_NE(system, nullptr);
        lines.clear();
        ASSERT_NO_FATAL_FAILURE(openView());
        EXPECT_EQ(currentErrorHandler(), c.libraryBefore ? &libraryErrorHandler : &hostErrorHandler);
        if (c.libraryWhileOpen) {
            gLibraryFound = XSetErrorHandler(&libraryErrorHandler);
            EXPECT_EQ(gLibraryFound, &hostErrorHandler) << "what the library found is the host's";
        }
        // Requests of the back-end that fail: on a window that is gone, and on the host's
        // window once the host has destroyed it with the view's inside.
        EXPECT_FALSE(system->canHostView(reinterpret_cast<void*>(uintptr_t(goneWindow(host)))));
        XDestroyWindow(host, parent);
        XSync(host, False);
        parent = 0;
        view->setFrameSize(30.0, 20.0);
        view->setNeedsDisplayInRect(view->bounds());
        system->processEvents();
        EXPECT_EQ(currentErrorHandler(), library ? &libraryErrorHandler : &hostErrorHandler);
        if (c.libraryGoesFirst)
            XSetErrorHandler(gLibraryFound);
        view.reset();
        system.reset();

        const bool libraryStays = library && !c.libraryGoesFirst;
        EXPECT_EQ(currentErrorHandler(), libraryStays ? &libraryErrorHandler : &hostErrorHandler);
        EXPECT_EQ(gHostHeard, std::vector<Display*>{}) << "no error of the back-end's reached the host";
        EXPECT_EQ(gLibraryHeard, std::vector<Display*>{});
        XMapWindow(host, goneWindow(host));
        XSync(host, False);
        EXPECT_EQ(gHostHeard, std::vector<Display*>{host}) << "the host's own error reached its handler";
        EXPECT_EQ(gLibraryHeard, libraryStays ? std::vector<Display*>{host} : std::vector<Display*>{});

        // The next case's host window.
        parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, kWidth, kHeight, 0, 0, 0);
        XMapWindow(host, parent);
        XSync(host, False);
    }
    XSetErrorHandler(original);
}

size_t openDescriptorCount()
{
    size_t count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (readdir(folder))
            ++count;
        closedir(folder);
    }
    return count;
}

// Open, show, close, a hundred times: each back-end's connection closes with it, and no
// descriptor stays open (under AddressSanitizer, nothing leaks either).
TEST_F(X11Backend, ClosesItsConnectionEachTime)
{
    system.reset();
    ASSERT_EQ(CX11WindowSystem::liveConnectionCount(), 0);
    const size_t descriptors = openDescriptorCount();
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        system = CX11WindowSystem::open(nullptr);
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(CX11WindowSystem::liveConnectionCount(), 1);
        lines.clear();
        ASSERT_NO_FATAL_FAILURE(openView());
        system->processEvents();
        EXPECT_EQ(lines, std::vector<std::string>{"drawRect 0 0 64 48"});
        view.reset();
        system.reset();
        ASSERT_EQ(CX11WindowSystem::liveConnectionCount(), 0);
    }
    EXPECT_EQ(openDescriptorCount(), descriptors);
    XSync(host, False);
    EXPECT_EQ(viewWindow(), Window(0));
}

std::string clipboardText()
{
    std::string text;
    getClipboardText([](void* context, const char* utf8, size_t length) {
        static_cast<std::string*>(context)->assign(utf8, length);
    }, &text);
    return text;
}

// The process's clipboard and the CLIPBOARD selection, both ways: the host's connection
// asks for our text as another program would, and offers its own, answering from a
// thread of its own while the back-end waits for it.
class X11Clipboard : public X11Backend
{
};

TEST_F(X11Clipboard, IsTheXSelectionBothWays)
{
    const Atom clipboard = XInternAtom(host, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(host, "UTF8_STRING", False);
    const Atom property = XInternAtom(host, "HOST_PASTE", False);

    // Ours, read by the host (the back-end answers while the test serves its events).
    const std::string ours = "zek \xC3\xA9t\xC3\xA9";
    setClipboardText(ours.data(), ours.size());
    // The back-end's request reaches the server in its own time (it flushes; it does not
    // wait): the host sees the owner once it has.
    ASSERT_TRUE(serveUntil([&] { return XGetSelectionOwner(host, clipboard) != None; }));
    XConvertSelection(host, clipboard, utf8, property, parent, CurrentTime);
    XSync(host, False);
    XEvent answer{};
    ASSERT_TRUE(serveUntil([&] { return XCheckTypedWindowEvent(host, parent, SelectionNotify, &answer) == True; }));
    ASSERT_EQ(answer.xselection.property, property);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(host, parent, property, 0, 1024, True, AnyPropertyType, &type, &format, &count,
                                 &after, &data),
              Success);
    EXPECT_EQ(type, utf8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), count), ours);
    XFree(data);

    // The host's, read through the process's clipboard.
    XSetSelectionOwner(host, clipboard, parent, CurrentTime);
    XSync(host, False);
    std::thread owner([&] {
        // The host's connection is this thread's until the request is answered.
        for (;;) {
            XEvent event;
            XNextEvent(host, &event);
            if (event.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            const std::string text = "from the host";
            XChangeProperty(host, request.requestor, request.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.property = request.property;
            reply.xselection.time = request.time;
            XSendEvent(host, request.requestor, False, NoEventMask, &reply);
            XSync(host, False);
            return;
        }
    });
    EXPECT_EQ(clipboardText(), "from the host");
    owner.join();

    // Without the back-end the clipboard is the process's own again.
    system.reset();
    setClipboardText("inside", 6);
    EXPECT_EQ(clipboardText(), "inside");
}

// ---- a file panel's window --------------------------------------------------------------

// A run loop that takes descriptors, as a host's does: a turn waits for a watched
// descriptor (20 ms at most), then runs the watches of those ready, the timers due and the
// posts. Its time is the raw monotonic clock plus what advance() added.
class CDescriptorRunLoop final : public CRunLoop
{
public:
    void postTask(std::unique_ptr<CRunLoopTask> task) override
    {
        if (task)
            mTasks.push_back(std::move(task));
    }
    RunLoopTimerId addTimer(uint64_t intervalNanoseconds, TimerCallback callback, void* context) override
    {
        if (intervalNanoseconds == 0)
            return kNoTimer;
        mTimers.push_back({++mLastId, intervalNanoseconds, nowNanoseconds() + intervalNanoseconds, callback, context});
        return mLastId;
    }
    void removeTimer(RunLoopTimerId timer) override
    {
        std::erase_if(mTimers, [&](const CTimer& t) { return t.id == timer; });
    }
    RunLoopWatchId addDescriptorWatch(int descriptor, DescriptorCallback callback, void* context) override
    {
        if (descriptor < 0 || !callback ||
            std::any_of(mWatches.begin(), mWatches.end(), [&](const CWatch& w) { return w.descriptor == descriptor; }))
            return kNoWatch;
        mWatches.push_back({++mLastId, descriptor, callback, context});
        return mLastId;
    }
    void removeDescriptorWatch(RunLoopWatchId watch) override
    {
        std::erase_if(mWatches, [&](const CWatch& w) { return w.id == watch; });
    }
    uint64_t nowNanoseconds() const noexcept override { return rawMonotonicNanoseconds() + mAdvanced; }
    void advance(uint64_t nanoseconds) { mAdvanced += nanoseconds; }

    void turn()
    {
        std::vector<pollfd> ready;
        std::vector<uint64_t> ids;
        for (const CWatch& watch : mWatches) {
            ready.push_back({watch.descriptor, POLLIN, 0});
            ids.push_back(watch.id);
        }
        ::poll(ready.data(), ready.size(), 20);
        // Callbacks may add and remove watches and timers: each is looked up before its call.
        for (size_t i = 0; i < ready.size(); ++i) {
            if (!ready[i].revents)
                continue;
            const auto watch =
                std::find_if(mWatches.begin(), mWatches.end(), [&](const CWatch& w) { return w.id == ids[i]; });
            if (watch != mWatches.end())
                watch->callback(watch->id, watch->context);
        }
        const uint64_t now = nowNanoseconds();
        ids.clear();
        for (const CTimer& timer : mTimers)
            if (timer.due <= now)
                ids.push_back(timer.id);
        for (uint64_t id : ids) {
            const auto timer =
                std::find_if(mTimers.begin(), mTimers.end(), [&](const CTimer& t) { return t.id == id; });
            if (timer == mTimers.end())
                continue;
            timer->due = now + timer->interval;
            const CTimer called = *timer;
            called.callback(called.id, called.context);
        }
        std::vector<std::unique_ptr<CRunLoopTask>> tasks;
        tasks.swap(mTasks);
        for (std::unique_ptr<CRunLoopTask>& task : tasks)
            task->run();
    }

private:
    struct CTimer
    {
        RunLoopTimerId id;
        uint64_t interval;
        uint64_t due;
        TimerCallback callback;
        void* context;
    };
    struct CWatch
    {
        RunLoopWatchId id;
        int descriptor;
        DescriptorCallback callback;
        void* context;
    };
    std::vector<CTimer> mTimers;
    std::vector<CWatch> mWatches;
    std::vector<std::unique_ptr<CRunLoopTask>> mTasks;
    uint64_t mLastId = 0;
    uint64_t mAdvanced = 0;
};

// The back-end under test, counting the looks for another program's window made through
// it: each asks the server about every top-level window.
class CCountingWindowSystem final : public test::CForwardingWindowSystem
{
public:
    using test::CForwardingWindowSystem::CForwardingWindowSystem;

    int looks = 0;

    bool setWindowOfProcessTransientFor(int processId, uint64_t windowId) override
    {
        ++looks;
        return mInner.setWindowOfProcessTransientFor(processId, windowId);
    }
};

// A save panel of the host's window whose program (a stand-in "zenity" that waits for its
// answer and shows nothing itself) ignores that window; the test shows the program's
// window for it: a top-level window that names the program's process (_NET_WM_PID), as a
// toolkit's window does. The session runs as the editor runs it: from a loop that watches
// its end through descriptors, or polled at every turn (a loop that takes none).
class X11FilePanel : public X11Backend
{
protected:
    struct Mode
    {
        const char* name;
        bool descriptors; // the loop tells the session's end (watchEnd); else polled
    };
    static constexpr Mode kModes[] = {
        {"told by the loop's descriptors", true},
        {"polled at every turn", false},
    };

    // Starts the panel; its program's process id once it runs.
    void start(const Mode& mode)
    {
        polled = !mode.descriptors;
        CDesktopFileDialogProvider provider(program.folder(), true);
        CFileDialogPanel request;
        request.kind = CFileDialogKind::Save;
        request.parentWindow = parent;
        session = provider.start(request);
        ASSERT_NE(session, nullptr);
        CFileDialogAnswer answer;
        ASSERT_FALSE(session->poll(answer)) << answer.error;
        if (mode.descriptors) {
            ASSERT_TRUE(session->watchEnd(loop, [] {}));
        }
        for (int i = 0; i < 500 && (pid = program.takeProcessId()) == 0; ++i)
            turn();
        ASSERT_GT(pid, 0) << "the program runs";
    }

    // One turn of the loop; the session's poll where it is polled.
    void turn()
    {
        loop.turn();
        CFileDialogAnswer answer;
        if (polled && session)
            session->poll(answer);
    }
    bool turnUntil(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 500; ++i) {
            if (condition())
                return true;
            turn();
        }
        return condition();
    }

    // Ends the session of a mode and destroys the program's windows. The window manager
    // takes them off its list once it reads their end: waited for here, or the next
    // mode's session would hear that change as a window showing and look again.
    void endMode()
    {
        session.reset();
        program.clearAnswer();
        for (Window window : programWindows)
            XDestroyWindow(host, window);
        programWindows.clear();
        XSync(host, False);
        ASSERT_TRUE(test::waitForWindowManager(host));
        counting->looks = 0;
    }

    // A top-level window that names the program's process, made (not yet shown).
    Window makeProgramWindow()
    {
        const Window window = XCreateSimpleWindow(host, DefaultRootWindow(host), 300, 200, 120, 80, 0, 0, 0x808080);
        const unsigned long id = static_cast<unsigned long>(pid);
        XChangeProperty(host, window, XInternAtom(host, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&id), 1);
        XSync(host, False);
        programWindows.push_back(window);
        return window;
    }

    void SetUp() override
    {
        X11Backend::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        counting = std::make_unique<CCountingWindowSystem>(*system);
        installed.emplace(*counting);
    }
    void TearDown() override
    {
        program.answer("");
        session.reset();
        installed.reset();
        counting.reset();
        for (Window window : programWindows)
            XDestroyWindow(host, window);
        X11Backend::TearDown();
    }

    test::CStandInFilePanel program;
    std::unique_ptr<CCountingWindowSystem> counting;
    std::optional<CWindowSystemScope> installed;
    CDescriptorRunLoop loop;
    CCurrentRunLoopScope current{loop};
    bool polled = false;
    std::unique_ptr<CFileDialogSession> session;
    int pid = 0;
    std::vector<Window> programWindows;
};

// Until the program's window shows, the session looks for it once at the start, then
// only when a top-level window shows or the window manager's list changes: not at each
// turn of the loop, which would ask the server about every top-level window fifty times a
// second for 15 s. Once it shows it is made transient for the host's window at the next
// turns, and looked for no more; bringToFront puts it above the host's window.
TEST_F(X11FilePanel, ItsWindowIsLookedForWhenTopLevelWindowsChange)
{
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        ASSERT_NO_FATAL_FAILURE(start(mode));
        EXPECT_EQ(counting->looks, 1) << "one look at the start";
        for (int i = 0; i < 25; ++i)
            turn();
        const Window window = makeProgramWindow();
        for (int i = 0; i < 5; ++i)
            turn();
        EXPECT_EQ(counting->looks, 1) << "nothing showed: no look (a window made is not shown)";

        XMapWindow(host, window);
        XSync(host, False);
        EXPECT_TRUE(turnUntil([&] { return test::transientFor(host, window) == parent; }))
            << "made transient for the host's window once it shows";
        // Without a window manager, its map; with one, the change of its list (and the
        // map of the window's frame, which may come first).
        EXPECT_LE(counting->looks, 3) << "a look for each change";
        const int looks = counting->looks;
        const Window other = makeProgramWindow();
        XMapWindow(host, other);
        XSync(host, False);
        ASSERT_TRUE(turnUntil([&] { return test::isViewable(host, other); }));
        for (int i = 0; i < 5; ++i)
            turn();
        EXPECT_EQ(counting->looks, looks) << "found: looked for no more";
        EXPECT_EQ(test::transientFor(host, other), Window(0));

        // Its window brought to the front: the window manager's active window, else above
        // the host's window on the bare server.
        XDestroyWindow(host, other);
        programWindows.pop_back();
        XRaiseWindow(host, parent);
        XSync(host, False);
        ASSERT_TRUE(test::waitForWindowManager(host));
        session->bringToFront();
        if (test::windowManagerRuns(host)) {
            EXPECT_TRUE(turnUntil([&] {
                const std::vector<unsigned long> active =
                    test::windowPropertyItems(host, DefaultRootWindow(host), "_NET_ACTIVE_WINDOW", XA_WINDOW);
                return !active.empty() && active[0] == window;
            })) << "the active window";
        } else {
            const std::vector<Window> stacking = test::childWindows(host, DefaultRootWindow(host));
            const auto place = [&](Window w) { return std::find(stacking.begin(), stacking.end(), w); };
            ASSERT_NE(place(parent), stacking.end());
            EXPECT_GT(place(window), place(parent)) << "above the host's window (bottom first)";
        }

        // The program ends with its answer.
        program.answer("");
        CFileDialogAnswer answer;
        EXPECT_TRUE(turnUntil([&] { return session->poll(answer); }));
        EXPECT_EQ(answer.status, decltype(answer.status)::Cancelled) << "the program answered nothing";
        ASSERT_NO_FATAL_FAILURE(endMode());
    }
}

// The search ends 15 s after the start when no window showed: a window that shows later
// is neither looked for nor made transient.
TEST_F(X11FilePanel, ItsWindowIsLookedForFifteenSecondsAtMost)
{
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        ASSERT_NO_FATAL_FAILURE(start(mode));
        loop.advance(15'000'000'001);
        turn();
        const Window window = makeProgramWindow();
        XMapWindow(host, window);
        XSync(host, False);
        ASSERT_TRUE(turnUntil([&] { return test::isViewable(host, window); }));
        ASSERT_TRUE(test::waitForWindowManager(host));
        for (int i = 0; i < 5; ++i)
            turn();
        EXPECT_EQ(counting->looks, 1) << "the look at the start only";
        EXPECT_EQ(test::transientFor(host, window), Window(0));

        program.answer("");
        CFileDialogAnswer answer;
        EXPECT_TRUE(turnUntil([&] { return session->poll(answer); }));
        ASSERT_NO_FATAL_FAILURE(endMode());
    }
}

} // namespace
} // namespace zek::platform
