#pragma once
// The X window tree as the X11 tests read it from their own connection.
//
// A window manager's own windows come and go while a test walks the tree, so a window
// listed by one request can be gone by the next. These reads take that as "no window"
// instead of letting Xlib's default error handler end the test process.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>
#include <vector>

namespace zek::test {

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

// The shown windows transient for owner: the root's children and, under a window
// manager, the clients inside its frames (a frame's own children), bottom first.
inline std::vector<Window> shownTransientsFor(Display* display, Window owner)
{
    std::vector<Window> found;
    for (Window top : childWindows(display, DefaultRootWindow(display))) {
        std::vector<Window> candidates{top};
        for (Window inner : childWindows(display, top))
            candidates.push_back(inner);
        for (Window candidate : candidates)
            if (transientFor(display, candidate) == owner && isViewable(display, candidate))
                found.push_back(candidate);
    }
    return found;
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

// The window that has the X focus now.
inline Window focusWindow(Display* display)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

} // namespace zek::test
