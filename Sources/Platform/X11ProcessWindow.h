#pragma once
// The window of another program on the X display, found by the program's process id, and
// brought to the front: a file panel that opened behind the host's window (a panel
// program that ignores the window it was attached to) is raised when the user clicks the
// editor it blocks, so the editor never looks dead.
//
// The window is the one the window manager lists (_NET_CLIENT_LIST) whose _NET_WM_PID is
// the process id; without a window manager, a mapped top-level window with that
// _NET_WM_PID. It is raised and the window manager is asked to activate it
// (_NET_ACTIVE_WINDOW, as a pager asks: the user's click asked for it).
//
// Threads: the thread that uses the display.

#include <X11/Xlib.h>

namespace zek::platform::x11 {

// True when a window of the process was found and asked to the front.
bool activateWindowOfProcess(Display* display, Window root, int processId);

} // namespace zek::platform::x11
