#pragma once
// The window of another program on the X display, found by the program's process id:
// made transient for the host's top-level window and brought to the front. A panel
// program may ignore the window it was attached to (zenity 3.44's file selection sets no
// WM_TRANSIENT_FOR): its window, once it shows, is made transient for that window, so the
// window manager keeps it above the host; and a panel that still opened behind is raised
// when the user clicks the editor it blocks, so the editor never looks dead.
//
// The window is the one the window manager lists (_NET_CLIENT_LIST) whose _NET_WM_PID is
// the process id; without a window manager, a mapped top-level window with that
// _NET_WM_PID, not override-redirect. It is raised and the window manager is asked to activate it
// (_NET_ACTIVE_WINDOW, as a pager asks: the user's click asked for it).
//
// Until the window shows, a search for it (a file panel's: Platform/DesktopFileDialog.h)
// looks again only when a watch of the top-level windows (watchTopLevelWindows) hears
// that they may have changed: on a connection of its own, it selects the root's property
// changes (the window manager's _NET_CLIENT_LIST) and its substructure (a window of the
// root mapped, which is how a window shows on a server without a window manager), and
// sends nothing more. What it hears is read from its descriptor without a round trip;
// its connection drops its own errors, as every connection of ours does (it makes no
// request that could fail).
//
// Threads: the thread that uses the display.

// The window system's interface before Xlib's macros.
#include "Platform/WindowSystem.h"

#include <X11/Xlib.h>

#include <memory>

namespace zek::platform::x11 {

// True when a window of the process was found and asked to the front.
bool activateWindowOfProcess(Display* display, Window root, int processId);

// True when a window of the process was found and made transient for owner
// (WM_TRANSIENT_FOR, which a window manager follows on a mapped window too); false while
// none shows, or when it or owner went meanwhile (under the error trap).
bool setWindowOfProcessTransientFor(Display* display, Window root, int processId, Window owner);

// A watch of the top-level windows of the display the connection shows (its default
// screen), on a new connection to it; null when that cannot be opened.
std::unique_ptr<CTopLevelWindowWatch> watchTopLevelWindows(Display* display);

} // namespace zek::platform::x11
