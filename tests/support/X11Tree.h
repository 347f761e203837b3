#pragma once
// The X window tree as the X11 tests read it from their own connection.

#include <X11/Xlib.h>

#include <vector>

namespace zek::test {

// The children of window, bottom first.
inline std::vector<Window> childWindows(Display* display, Window window)
{
    Window root = 0;
    Window above = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, window, &root, &above, &children, &count);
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

} // namespace zek::test
