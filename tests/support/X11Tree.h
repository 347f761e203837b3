#pragma once
// The X window tree as the X11 tests read it from their own connection.
//
// A window manager's own windows come and go while a test walks the tree, so a window
// listed by one request can be gone by the next. These reads take that as "no window"
// instead of letting Xlib's default error handler end the test process.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace zek::test {

// The test program's own connection to the X server (DISPLAY), opened at the first call
// and kept until the process ends; null when the display cannot be opened. A fixture
// that plays the host does so on it, not on a connection of each test's:
// - the server always has a client: Xvfb (unless started with -noreset) resets when its
//   last client leaves, and refuses the connections that come meanwhile;
// - each test's windows have ids no earlier test's window had: a connection opened after
//   another closed takes its slot on the server, and so the same window ids.
inline Display* testDisplay()
{
    struct CClose
    {
        void operator()(Display* display) const { XCloseDisplay(display); }
    };
    static const std::unique_ptr<Display, CClose> display(XOpenDisplay(nullptr));
    return display.get();
}

// While it lives, X errors are ignored: the requests made under it report failure by
// their status instead. Errors of earlier requests are flushed out first.
class CIgnoredXErrors
{
public:
    explicit CIgnoredXErrors(Display* display) : mDisplay(display)
    {
        XSync(mDisplay, False);
        mPrevious = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~CIgnoredXErrors()
    {
        XSync(mDisplay, False);
        XSetErrorHandler(mPrevious);
    }
    CIgnoredXErrors(const CIgnoredXErrors&) = delete;
    CIgnoredXErrors& operator=(const CIgnoredXErrors&) = delete;

private:
    Display* mDisplay;
    XErrorHandler mPrevious = nullptr;
};

// The children of window, bottom first; none when the window is gone.
inline std::vector<Window> childWindows(Display* display, Window window)
{
    Window root = 0;
    Window above = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    {
        CIgnoredXErrors ignored(display);
        if (!XQueryTree(display, window, &root, &above, &children, &count))
            return {};
    }
    std::vector<Window> result(children, children + (children ? count : 0));
    if (children)
        XFree(children);
    return result;
}

// The one child of window, or 0 when it has none or more than one.
inline Window onlyChildWindow(Display* display, Window window)
{
    const std::vector<Window> children = childWindows(display, window);
    return children.size() == 1 ? children[0] : 0;
}

// The attributes of window, or none when it is gone.
inline std::optional<XWindowAttributes> windowAttributes(Display* display, Window window)
{
    CIgnoredXErrors ignored(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        return std::nullopt;
    return attributes;
}

// Whether window is shown on the screen (it and all its ancestors mapped).
inline bool isViewable(Display* display, Window window)
{
    const std::optional<XWindowAttributes> attributes = windowAttributes(display, window);
    return attributes && attributes->map_state == IsViewable;
}

// The window a window's WM_TRANSIENT_FOR names, or 0 (none, or the window is gone).
inline Window transientFor(Display* display, Window window)
{
    CIgnoredXErrors ignored(display);
    Window owner = 0;
    return XGetTransientForHint(display, window, &owner) ? owner : 0;
}

// The 32-bit items of a window's property of that type (CARDINAL, WINDOW); none when it
// has none or the window is gone.
inline std::vector<unsigned long> windowPropertyItems(Display* display, Window window, const char* name, Atom type)
{
    CIgnoredXErrors ignored(display);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type, &actual,
                           &format, &count, &after, &data) == Success &&
        data && actual == type && format == 32) {
        const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return items;
}

// The shown windows that match: the root's children and, under a window manager, the
// clients inside its frames (a frame's own children), bottom first.
template <typename Match>
std::vector<Window> shownTopLevelWindows(Display* display, Match match)
{
    std::vector<Window> found;
    for (Window top : childWindows(display, DefaultRootWindow(display))) {
        std::vector<Window> candidates{top};
        for (Window inner : childWindows(display, top))
            candidates.push_back(inner);
        for (Window candidate : candidates)
            if (match(candidate) && isViewable(display, candidate))
                found.push_back(candidate);
    }
    return found;
}

// The shown windows transient for owner, bottom first.
inline std::vector<Window> shownTransientsFor(Display* display, Window owner)
{
    return shownTopLevelWindows(display, [&](Window window) { return transientFor(display, window) == owner; });
}

// The shown top-level window of another program that names its process (_NET_WM_PID, as
// a toolkit's windows do), or 0.
inline Window shownWindowOfProcess(Display* display, int processId)
{
    const std::vector<Window> found = shownTopLevelWindows(display, [&](Window window) {
        const std::vector<unsigned long> pid = windowPropertyItems(display, window, "_NET_WM_PID", XA_CARDINAL);
        return !pid.empty() && long(pid[0]) == processId;
    });
    return found.empty() ? 0 : found.front();
}

// Where window lies on the screen: x, y of its top left, width, height.
inline XRectangle screenRectangle(Display* display, Window window)
{
    const std::optional<XWindowAttributes> attributes = windowAttributes(display, window);
    if (!attributes)
        return {};
    CIgnoredXErrors ignored(display);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {short(x), short(y), (unsigned short)(attributes->width), (unsigned short)(attributes->height)};
}

// A window's pixel values in a rectangle, rows from the top, as the server has them
// (its inferiors' included); none when the rectangle cannot be read.
inline std::vector<unsigned long> windowPixels(Display* display, Window window, int x, int y, int width, int height)
{
    std::vector<unsigned long> values;
    CIgnoredXErrors ignored(display);
    XImage* image = XGetImage(display, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return values;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            values.push_back(XGetPixel(image, column, row));
    XDestroyImage(image);
    return values;
}

// Whether a window manager runs: a client redirects the root's children's structure.
inline bool windowManagerRuns(Display* display)
{
    const std::optional<XWindowAttributes> root = windowAttributes(display, DefaultRootWindow(display));
    return root && (root->all_event_masks & SubstructureRedirectMask);
}

// Returns once the window manager, if one runs, has handled every event the server sent
// it before the call (an earlier test's windows going, a window's map request), and the
// server has carried out what it asked for meanwhile (frames, the focus). A window
// manager handles its events in turn and answers a request for a window's frame extents
// (EWMH's _NET_REQUEST_FRAME_EXTENTS) by setting them on that window: the answer comes
// after everything before. Without a window manager, or with one that does not say it
// answers those, at once. False when the answer did not come within 10 s.
inline bool waitForWindowManager(Display* display)
{
    if (!windowManagerRuns(display))
        return true;
    const Window root = DefaultRootWindow(display);
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    const std::vector<unsigned long> supported = windowPropertyItems(display, root, "_NET_SUPPORTED", XA_ATOM);
    if (std::find(supported.begin(), supported.end(), request) == supported.end())
        return true;
    // An unmapped window of no interest to the manager, asked about.
    const Window probe = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, probe, PropertyChangeMask);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = probe;
    message.xclient.message_type = request;
    message.xclient.format = 32;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XFlush(display);
    bool answered = false;
    for (int waited = 0; waited < 10000 && !answered; waited += 10) {
        XEvent event{};
        while (!answered && XCheckTypedWindowEvent(display, probe, PropertyNotify, &event))
            answered = event.xproperty.atom == extents;
        if (!answered) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 10);
        }
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    return answered;
}

// The window that has the X focus now.
inline Window focusWindow(Display* display)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

} // namespace zek::test
