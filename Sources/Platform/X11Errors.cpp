// X errors of our connections stay with our connections.
//
// Xlib hands a protocol error to one process-wide handler (XSetErrorHandler), whose
// default ends the process. That handler is the host's, and we never set it: a handler
// of ours there could be saved by a library that installs its own after it, as the one
// to chain to, and called once our module is gone; and on our teardown we could not take
// it out of such a chain. Xlib offers each connection a step before that handler: the
// error's wire-to-error converter (XESetWireToError, the hook extensions use), and an
// error whose converter answers False goes no further. Every connection of ours gets a
// converter for every error code that notes the error for the trap open on it, if any,
// and answers False. The converters live in the connection's Display and go with it at
// XCloseDisplay, before our module can be unloaded; nothing outside it points into ours.

#include "Platform/X11State.h"

// Xlib's interface for extensions. Its macros (min, max, Data, ...) must reach no other
// file: this one compiles on its own in unity builds (cmake/Unity.cmake).
#include <X11/Xlibint.h>
#undef min
#undef max

namespace zek::platform::x11 {

namespace {

// The traps open now, innermost first (through mOuter); errors come on the thread that
// reads the connection, the UI thread, as do the traps.
CErrorTrap* gInnermostTrap = nullptr;

} // namespace

struct CErrorTrap::CHooks
{
    static Bool keepError(Display* display, XErrorEvent* event, xError*)
    {
        for (CErrorTrap* trap = gInnermostTrap; trap; trap = trap->mOuter) {
            if (trap->mDisplay == display) {
                trap->mError = event->error_code;
                break;
            }
        }
        return False; // dropped: the process-wide handler never hears of it
    }
};

void keepErrorsOnConnection(Display* display)
{
    for (int code = 1; code <= LastExtensionError; ++code)
        XESetWireToError(display, code, &CErrorTrap::CHooks::keepError);
}

CErrorTrap::CErrorTrap(Display* display) : mDisplay(display)
{
    // What earlier requests caused is not this trap's.
    XSync(mDisplay, False);
    mOuter = gInnermostTrap;
    gInnermostTrap = this;
}

bool CErrorTrap::finish()
{
    if (mDisplay) {
        XSync(mDisplay, False);
        // Out of the chain, wherever it is (a trap may be finished before one opened
        // after it).
        for (CErrorTrap** link = &gInnermostTrap; *link; link = &(*link)->mOuter) {
            if (*link == this) {
                *link = mOuter;
                break;
            }
        }
        mFailed = mError != 0;
        mDisplay = nullptr;
    }
    return !mFailed;
}

} // namespace zek::platform::x11
