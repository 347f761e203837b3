#pragma once
// The X window tree as the X11 tests read it from their own connection.

#include <X11/Xlib.h>

namespace zek::test {

// The one child of window, or 0 when it has none or more than one.
inline Window onlyChildWindow(Display* display, Window window)
{
    Window root = 0;
    Window above = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, window, &root, &above, &children, &count);
    const Window child = count == 1 ? children[0] : 0;
    if (children)
        XFree(children);
    return child;
}

} // namespace zek::test
