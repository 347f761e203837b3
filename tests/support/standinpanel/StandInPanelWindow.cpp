// The window of a stand-in file panel (support/StandInFilePanel.h): a top-level window
// titled "Stand-in panel" that names its process (_NET_WM_PID) as a toolkit's windows
// do, and pays no heed to the window it was asked to be attached to, as zenity 4 does.
// It shows until the file named by its argument exists, prints that file's text (the
// chosen path) and ends; after 30 s it cancels (status 1).
//
//   zek_stand_in_panel_window ANSWER-FILE

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 3;
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 40, 40, 320, 200, 0, 0, 0x808080);
    XStoreName(display, window, "Stand-in panel");
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display, window);
    XFlush(display);
    for (int i = 0; i < 1500; ++i) {
        std::ifstream answer(argv[1]);
        if (answer) {
            const std::string text((std::istreambuf_iterator<char>(answer)), std::istreambuf_iterator<char>());
            std::fputs(text.c_str(), stdout);
            XCloseDisplay(display);
            return 0;
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        usleep(20000);
    }
    XCloseDisplay(display);
    return 1;
}
