#include "Platform/X11State.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <utility>

namespace zek::platform {

using namespace x11;

namespace {

// The Motif hints' flag that says the decorations field is set; decorations 0: none.
constexpr long kMotifHintsDecorations = 1L << 1;

bool hasProperty(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format, &count, &after, &data);
    if (data)
        XFree(data);
    return status == Success && type != None;
}

} // namespace

Window x11::topLevelOf(Display* display, Window window, Atom mark)
{
    CErrorTrap trap(display);
    while (window > PointerRoot) {
        if (mark != None && hasProperty(display, window, mark))
            return window;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root)
            return window;
        window = parent;
    }
    return 0;
}

void CX11WindowSystem::CState::internWindowManagerAtoms()
{
    wmProtocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
    wmDeleteWindowAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    wmTakeFocusAtom = XInternAtom(display, "WM_TAKE_FOCUS", False);
    wmStateAtom = XInternAtom(display, "WM_STATE", False);
    netWmWindowTypeAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    netWmWindowTypeDialogAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    netWmWindowTypeUtilityAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE_UTILITY", False);
    netWmStateAtom = XInternAtom(display, "_NET_WM_STATE", False);
    netWmStateModalAtom = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
    motifWmHintsAtom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    netWmMoveResizeAtom = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    netSupportedAtom = XInternAtom(display, "_NET_SUPPORTED", False);
    netWmNameAtom = XInternAtom(display, "_NET_WM_NAME", False);
}

void CX11WindowSystem::CState::setTitle(Window window, const std::string& title)
{
    const auto* text = reinterpret_cast<const unsigned char*>(title.data());
    for (const Atom property : {Atom(XA_WM_NAME), netWmNameAtom})
        XChangeProperty(display, window, property, utf8Atom, 8, PropModeReplace, text, int(title.size()));
}

void CX11WindowSystem::CState::watchHostWindows()
{
    // Each host window and its ancestors, up to the root's child. A window that is gone
    // ends its chain.
    std::vector<Window> chain;
    CErrorTrap trap(display);
    for (const CX11View* view : views) {
        for (Window window = view->hostWindow(); window > PointerRoot && window != root;) {
            if (std::find(chain.begin(), chain.end(), window) != chain.end())
                break;
            chain.push_back(window);
            Window rootReturn = 0;
            Window parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
                break;
            if (children)
                XFree(children);
            window = parent;
        }
    }
    for (const Window window : chain) {
        if (std::find(watchedHostWindows.begin(), watchedHostWindows.end(), window) != watchedHostWindows.end())
            continue;
        // Our own mask on the host's window, with the structure events added.
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes))
            XSelectInput(display, window, attributes.your_event_mask | StructureNotifyMask);
    }
    watchedHostWindows = std::move(chain);
}

bool CX11WindowSystem::CState::isHostShown() const
{
    CErrorTrap trap(display);
    for (const CX11View* view : views) {
        if (!view->hostWindow() || !view->xWindow())
            continue;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, view->xWindow(), &attributes) && attributes.map_state == IsViewable)
            return true;
    }
    return false;
}

void CX11WindowSystem::CState::handleHostWindowEvent(const XEvent& event)
{
    if (event.type != UnmapNotify && event.type != MapNotify && event.type != DestroyNotify &&
        event.type != ReparentNotify)
        return;
    // A window manager that manages the host's top-level window anew gives it a new frame.
    watchHostWindows();
    // An unmap hides the view whatever came after it (a map read in the same batch shows
    // it again); a map or a new parent shows it only once it is on the screen.
    setHostShown(event.type != UnmapNotify && event.type != DestroyNotify && isHostShown());
}

void CX11WindowSystem::CState::setHostShown(bool shown)
{
    if (shown == hostShown)
        return;
    hostShown = shown;
    // The views' clients may close windows meanwhile: walk copies, skipping the ones gone.
    const std::vector<CX11View*> hosted = views;
    const auto tellHostedViews = [&](void (CContentViewClient::*call)()) {
        for (CX11View* view : hosted)
            if (std::find(views.begin(), views.end(), view) != views.end() && view->hostWindow())
                if (CContentViewClient* client = view->client())
                    (client->*call)();
    };
    if (!shown) {
        // The editor is hidden (or gone): it keeps neither the pointer nor the keyboard,
        // and its windows go with it.
        releasePopupGrab();
        notifyActivation(false);
        for (CX11Window* window : std::vector<CX11Window*>(windows))
            if (std::find(windows.begin(), windows.end(), window) != windows.end())
                window->hideWithHost();
        tellHostedViews(&CContentViewClient::hostViewDidHide);
    } else {
        for (CX11Window* window : std::vector<CX11Window*>(windows))
            if (std::find(windows.begin(), windows.end(), window) != windows.end())
                window->showWithHost();
        tellHostedViews(&CContentViewClient::hostViewDidShow);
    }
    updatePopupGrab();
    XSync(display, False);
}

CX11Window* CX11WindowSystem::CState::windowOf(Window window) const
{
    for (CX11Window* candidate : windows)
        if (candidate->xWindow() == window)
            return candidate;
    return nullptr;
}

bool CX11WindowSystem::CState::focusIsOurs() const
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus > PointerRoot && (viewOf(focus) || windowOf(focus));
}

bool CX11WindowSystem::CState::focusIsInTopLevelOf(const CX11View& view) const
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus <= PointerRoot)
        return false;
    const Window top = topLevelOf(display, view.xWindow());
    return top && topLevelOf(display, focus) == top;
}

Window CX11WindowSystem::CState::hostTopLevel() const
{
    Window host = 0;
    for (const CX11View* view : views)
        if (view->hostWindow() && !host)
            host = view->hostWindow();
    // Up from the host's window: the first that a window manager calls a client (it
    // carries WM_STATE), or, on a server without one, the child of the root.
    return host == root ? 0 : topLevelOf(display, host, wmStateAtom);
}

void CX11WindowSystem::CState::manage(CX11Window& window, bool dialog)
{
    const Window w = window.xWindow();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = False;
    attributes.event_mask = StructureNotifyMask | FocusChangeMask;
    XChangeWindowAttributes(display, w, CWOverrideRedirect | CWEventMask, &attributes);

    // It takes the keyboard when given (the input hint), and is told so (WM_TAKE_FOCUS).
    if (XWMHints* hints = XAllocWMHints()) {
        hints->flags = InputHint | StateHint;
        hints->input = True;
        hints->initial_state = NormalState;
        XSetWMHints(display, w, hints);
        XFree(hints);
    }
    Atom protocols[] = {wmDeleteWindowAtom, wmTakeFocusAtom};
    XSetWMProtocols(display, w, protocols, 2);
    setManagedGeometryHints(window);
    // It draws its own title bar: no decoration.
    const long motif[5] = {kMotifHintsDecorations, 0, 0, 0, 0};
    XChangeProperty(display, w, motifWmHintsAtom, motifWmHintsAtom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(motif), 5);
    const Atom type = dialog ? netWmWindowTypeDialogAtom : netWmWindowTypeUtilityAtom;
    XChangeProperty(display, w, netWmWindowTypeAtom, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
    // A modal one is the dialog of the window that asked (its parent, when that is a
    // client too): the manager keeps it above that window, which it blocks.
    Window owner = 0;
    if (dialog) {
        const Atom modal = netWmStateModalAtom;
        XChangeProperty(display, w, netWmStateAtom, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&modal), 1);
        if (auto* parent = static_cast<CX11Window*>(window.parentWindow()); parent && parent->isManaged())
            owner = parent->xWindow();
    }
    // Above the host's window and with it, not above other programs.
    if (!owner)
        owner = hostTopLevel();
    if (owner)
        XSetTransientForHint(display, w, owner);
}

void CX11WindowSystem::CState::setManagedGeometryHints(const CX11Window& window)
{
    XSizeHints* size = XAllocSizeHints();
    if (!size)
        return;
    // Where the editor puts it (a stored position), at its own size.
    const XRectangle placed = windowGeometry(window.frame());
    size->flags = USPosition | PPosition | USSize | PSize | PMinSize | PMaxSize | PWinGravity;
    size->x = placed.x;
    size->y = placed.y;
    size->width = size->min_width = size->max_width = placed.width;
    size->height = size->min_height = size->max_height = placed.height;
    size->win_gravity = NorthWestGravity;
    XSetWMNormalHints(display, window.xWindow(), size);
    XFree(size);
}

void CX11WindowSystem::CState::focusContentOf(const CX11Window& window, Time time)
{
    const Window content = window.shownViewWindow();
    if (!content)
        return;
    CErrorTrap trap(display);
    setFocus(content, time);
}

void CX11WindowSystem::CState::handleWindowEvent(CX11Window& window, const XEvent& event)
{
    switch (event.type) {
    case ClientMessage: {
        const XClientMessageEvent& message = event.xclient;
        if (message.message_type != wmProtocolsAtom || message.format != 32)
            return;
        const Atom protocol = Atom(message.data.l[0]);
        if (protocol == wmTakeFocusAtom) {
            focusContentOf(window, Time(message.data.l[1]));
        } else if (protocol == wmDeleteWindowAtom) {
            auto* view = static_cast<CX11View*>(window.contentView());
            if (CContentViewClient* client = view ? view->client() : nullptr)
                client->windowShouldClose();
        }
        return;
    }
    case FocusIn:
        // The window manager gave the keyboard to the frame's client window itself: keys
        // are the content view's.
        if (event.xfocus.detail == NotifyAncestor || event.xfocus.detail == NotifyNonlinear)
            focusContentOf(window, CurrentTime);
        return;
    case ConfigureNotify: {
        // Where the window manager put it (a synthetic notice gives the screen's
        // coordinates; a real one those inside the manager's frame).
        const XConfigureEvent& e = event.xconfigure;
        int x = e.x;
        int y = e.y;
        if (!e.send_event) {
            Window child = 0;
            CErrorTrap trap(display);
            if (!XTranslateCoordinates(display, window.xWindow(), root, 0, 0, &x, &y, &child) || !trap.finish())
                return;
        }
        window.noteManagedFrame(frameOf(x, y, unsigned(e.width), unsigned(e.height)));
        return;
    }
    default:
        return;
    }
}

void CX11WindowSystem::CState::sendMoveResize(Window window, long action)
{
    constexpr long kNormalSource = 1; // an application's request
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = netWmMoveResizeAtom;
    message.xclient.format = 32;
    message.xclient.data.l[0] = long(pointer.x);
    message.xclient.data.l[1] = long(pointer.y);
    message.xclient.data.l[2] = action;
    message.xclient.data.l[3] = Button1;
    message.xclient.data.l[4] = kNormalSource;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XFlush(display);
}

bool CX11WindowSystem::CState::startManagerMove(const CX11Window& window)
{
    // Only a manager that lists the message among those it supports moves the window.
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool supported = false;
    if (XGetWindowProperty(display, root, netSupportedAtom, 0, 4096, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !supported; ++i)
            supported = atoms[i] == netWmMoveResizeAtom;
    }
    if (data)
        XFree(data);
    const Window content = window.shownViewWindow();
    if (!supported || !content)
        return false;
    // A click already released (its events read late) is no drag: a manager would wait
    // for a release that never comes.
    int rootX = 0;
    int rootY = 0;
    unsigned int mask = 0;
    if (!queryPointer(rootX, rootY, mask) || !(mask & Button1Mask))
        return false;
    // The press's own grab goes first, so that the manager can take the pointer.
    XUngrabPointer(display, CurrentTime);
    sendMoveResize(window.xWindow(), kMoveResizeMove);
    pressTakenByManager = content;
    managerMoveWindow = window.xWindow();
    return true;
}

uint64_t CX11View::topLevelWindowId() const
{
    // Inside a host, a panel belongs to the host's top-level window, as the editor's own
    // windows do: a window manager keeps it above them all, and above the host.
    if (const Window host = mState.hostTopLevel())
        return host;
    if (const auto* window = dynamic_cast<const CX11Window*>(mWindow))
        return window->xWindow();
    return 0;
}

void CX11WindowSystem::CState::takeFocusOnPress(const CX11View& view)
{
    // A press in a managed window gives it the keyboard (a window manager does so too;
    // without one, nobody else would).
    auto* window = dynamic_cast<CX11Window*>(view.window());
    if (!window || !window->isManaged() || view.hasKeyboardFocus())
        return;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == view.xWindow())
        return;
    CErrorTrap trap(display);
    setFocus(view.xWindow());
}

void CX11WindowSystem::CState::noteClickToFocus(const CX11View& view)
{
    clickFocusView = view.isHosted() ? view.xWindow() : 0;
    clickFocusTakesLeft = clickFocusView ? kClickFocusTakes : 0;
}

bool CX11WindowSystem::CState::takeReleaseOfManagerMove(const XButtonEvent& event)
{
    if (!managerMoveWindow || event.button != Button1)
        return false;
    // A new press: the last one's release went to the manager, whose move it ended.
    if (event.type == ButtonPress) {
        managerMoveWindow = 0;
        return false;
    }
    // The manager did not hold the pointer at the release, so it never sees it. Sent
    // after the move's request, the cancel reaches it after that too: a move it started
    // meanwhile ends where it began; one it refused is not there to cancel.
    sendMoveResize(std::exchange(managerMoveWindow, Window(0)), kMoveResizeCancel);
    return true;
}

bool CX11WindowSystem::CState::takeBackFromClickToFocus(const CX11View& view, const XFocusChangeEvent& event)
{
    if (!clickFocusView || clickFocusView != view.xWindow() || clickFocusTakesLeft <= 0 || event.type != FocusOut ||
        (event.mode != NotifyNormal && event.mode != NotifyWhileGrabbed) || event.detail == NotifyInferior ||
        event.detail == NotifyPointer || event.detail > NotifyNonlinearVirtual || !view.hasKeyboardFocus())
        return false;
    // Gone to another program, or to another window of the host's: the user left.
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window top = topLevelOf(display, view.xWindow());
    if (!top || topLevelOf(display, focus) != top)
        return false;
    // The user pressed in the host's own part of its window: the pointer left the view.
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    Window child = 0;
    int viewX = 0;
    int viewY = 0;
    if (!queryPointer(x, y, mask))
        return false;
    {
        CErrorTrap translateTrap(display);
        if (!XTranslateCoordinates(display, view.xWindow(), root, 0, 0, &viewX, &viewY, &child) ||
            !translateTrap.finish())
            return false;
    }
    const CRectF bounds = view.bounds();
    if (x < viewX || y < viewY || x >= viewX + int(bounds.width) || y >= viewY + int(bounds.height))
        return false;
    --clickFocusTakesLeft;
    CErrorTrap trap(display);
    setFocus(view.xWindow());
    return trap.finish();
}

} // namespace zek::platform
