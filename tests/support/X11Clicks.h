#pragma once
// Clicks made by zek_x11_clicks (tests/support/x11click), for the X11 tests that drive the
// server's own input.

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

namespace zek::test {

// A double-click at a point of a window (its coordinates), its events handed to the server
// in one write with the delays on the server's side: a starved test or client cannot
// stretch it into two clicks. The program's exit status: 0 once the server took every event.
inline int doubleClickThroughXTest(const char* program, Window window, int x, int y)
{
    const std::string command = std::string(program) + " --window " + std::to_string(window) + " " +
                                std::to_string(x) + " " + std::to_string(y) + " --count 2";
    return std::system(command.c_str());
}

} // namespace zek::test
