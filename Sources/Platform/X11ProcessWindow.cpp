// The back-end's state first: it includes the window system's interface before Xlib's
// macros.
#include "Platform/X11State.h"

#include "Platform/X11ProcessWindow.h"

#include <X11/Xatom.h>

#include <vector>

namespace zek::platform::x11 {

namespace {

// The 32-bit items of a window's property of that type; empty when it has none.
std::vector<unsigned long> propertyItems(Display* display, Window window, Atom property, Atom type)
{
    std::vector<unsigned long> items;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 65536, False, type, &actualType, &format, &count, &after,
                           &data) == Success &&
        data && actualType == type && format == 32) {
        const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return items;
}

// The top-level windows to look at: the window manager's list, else the mapped
// children of the root.
std::vector<Window> topLevelWindows(Display* display, Window root)
{
    std::vector<unsigned long> listed =
        propertyItems(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False), XA_WINDOW);
    if (!listed.empty())
        return std::vector<Window>(listed.begin(), listed.end());
    std::vector<Window> windows;
    Window rootReturn = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
                !attributes.override_redirect)
                windows.push_back(children[i]);
        }
        XFree(children);
    }
    return windows;
}

// The process's top-level window; None for none. Under the caller's error trap.
Window windowOfProcess(Display* display, Window root, int processId)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    for (Window window : topLevelWindows(display, root)) {
        const std::vector<unsigned long> pid = propertyItems(display, window, pidAtom, XA_CARDINAL);
        if (!pid.empty() && long(pid[0]) == processId)
            return window;
    }
    return None;
}

// The watch's connection: the root's events selected once, then only read.
class CX11TopLevelWindowWatch final : public CTopLevelWindowWatch
{
public:
    CX11TopLevelWindowWatch(Display* display, Atom clientListAtom)
        : mDisplay(display), mRoot(DefaultRootWindow(display)), mClientListAtom(clientListAtom)
    {
        XSelectInput(mDisplay, mRoot, PropertyChangeMask | SubstructureNotifyMask);
        // In force before the caller's first look: what came before is that look's.
        XSync(mDisplay, True);
    }
    ~CX11TopLevelWindowWatch() override { XCloseDisplay(mDisplay); }
    CX11TopLevelWindowWatch(const CX11TopLevelWindowWatch&) = delete;
    CX11TopLevelWindowWatch& operator=(const CX11TopLevelWindowWatch&) = delete;

    int descriptor() const override { return ConnectionNumber(mDisplay); }

    bool takeChanges() override
    {
        // XPending reads what the descriptor holds without blocking; the connection sends
        // nothing, so no reply is waited for.
        bool changed = false;
        while (XPending(mDisplay) > 0) {
            XEvent event;
            XNextEvent(mDisplay, &event);
            switch (event.type) {
            case PropertyNotify:
                changed |= event.xproperty.window == mRoot && event.xproperty.atom == mClientListAtom;
                break;
            case MapNotify:
                // Popups (override-redirect) are no program's window.
                changed |= event.xmap.event == mRoot && !event.xmap.override_redirect;
                break;
            default:
                break;
            }
        }
        return changed;
    }

private:
    Display* mDisplay;
    Window mRoot;
    Atom mClientListAtom;
};

} // namespace

std::unique_ptr<CTopLevelWindowWatch> watchTopLevelWindows(Display* display)
{
    if (!display)
        return nullptr;
    Display* own = XOpenDisplay(DisplayString(display));
    if (!own)
        return nullptr;
    keepErrorsOnConnection(own);
    // Atoms are the server's: the caller's connection has this one already (its searches
    // ask for it), so the watch's makes no request for it.
    return std::make_unique<CX11TopLevelWindowWatch>(own, XInternAtom(display, "_NET_CLIENT_LIST", False));
}

bool activateWindowOfProcess(Display* display, Window root, int processId)
{
    if (!display || processId <= 0)
        return false;
    // Another program's windows may go at any time.
    CErrorTrap trap(display);
    const Window found = windowOfProcess(display, root, processId);
    if (found == None)
        return false;
    XRaiseWindow(display, found);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = found;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // the source: a pager, on the user's behalf
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    return trap.finish();
}

bool setWindowOfProcessTransientFor(Display* display, Window root, int processId, Window owner)
{
    if (!display || processId <= 0 || owner == None)
        return false;
    // The panel and the host's window may go at any time.
    CErrorTrap trap(display);
    const Window found = windowOfProcess(display, root, processId);
    if (found == None)
        return false;
    XSetTransientForHint(display, found, owner);
    return trap.finish();
}

} // namespace zek::platform::x11
