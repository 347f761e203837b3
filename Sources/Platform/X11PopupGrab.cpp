#include "Platform/X11State.h"

namespace zek::platform {

using namespace x11;

void CX11WindowSystem::CState::updatePopupGrab()
{
    // The last made of the popup lists shown that close on an outside press, if any.
    Window wanted = 0;
    for (const CX11Window* window : windows)
        if (window->closesOnOutsidePress() && window->shownViewWindow())
            wanted = window->shownViewWindow();
    if (wanted == grabWindow)
        return;
    releasePopupGrab();
    if (!wanted)
        return;
    // Owner events: our own windows hear their events as always; the rest is reported to
    // the popup. A host that holds a grab of its own keeps it, and the popup then closes
    // only on a change of focus.
    const int grabbed = XGrabPointer(display, wanted, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (grabbed != GrabSuccess)
        return;
    grabWindow = wanted;
    // Keys go to the focus: the editor's hosted view takes it meanwhile (inside the
    // host's top-level window, which keeps its own focus), unless a view of ours has it
    // (the hosted one, or an editor window's that a click gave it to).
    Window hosted = 0;
    for (const CX11View* view : views)
        if (view->hostWindow() && !hosted)
            hosted = view->xWindow();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (hosted && !viewOf(focus)) {
        CErrorTrap trap(display);
        setFocus(hosted);
        if (trap.finish()) {
            popupFocusView = hosted;
            focusBeforePopup = focus;
        }
    }
}

void CX11WindowSystem::CState::releasePopupGrab()
{
    outsidePresses = 0;
    if (grabWindow) {
        XUngrabPointer(display, CurrentTime);
        grabWindow = 0;
    }
    if (popupFocusView) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        // Back to whoever had it, unless the keyboard went elsewhere meanwhile or a view
        // of ours holds it for a text field now (which knows whom it goes back to).
        const CX11View* view = viewOf(popupFocusView);
        if (view && focus == popupFocusView && !view->hasKeyboardFocus())
            restoreFocus(focusBeforePopup, *view);
        popupFocusView = 0;
        focusBeforePopup = 0;
    }
    XFlush(display);
}

Window CX11WindowSystem::CState::focusOwnerBehind(Window focus) const
{
    return popupFocusView && focus == popupFocusView ? focusBeforePopup : focus;
}

void CX11WindowSystem::CState::restoreFocus(Window before, const CX11View& view)
{
    // Without one to go back to: the host's window (for a window of ours, the host of
    // the editor's hosted view); only with no host at all, the pointer's window.
    const Window host = hostWindowFor(view);
    const Window target = before > PointerRoot ? before : (host ? host : Window(PointerRoot));
    CErrorTrap trap(display);
    setFocus(target);
    if (!trap.finish() && host && target != host) {
        CErrorTrap retry(display);
        setFocus(host);
    }
}

void CX11WindowSystem::CState::setFocus(Window window, Time time)
{
    const unsigned long serial = NextRequest(display);
    if (!ownFocusPending)
        ownFocusFirst = serial;
    ownFocusLast = serial;
    ownFocusPending = true;
    XSetInputFocus(display, window, RevertToParent, time);
}

bool CX11WindowSystem::CState::isActivationChange(const XFocusChangeEvent& event) const
{
    if (event.mode == NotifyGrab || event.mode == NotifyUngrab)
        return false;
    if (event.detail == NotifyInferior || event.detail == NotifyPointer)
        return false;
    if (ownFocusPending && event.serial >= ownFocusFirst && event.serial <= ownFocusLast)
        return false;
    // The keyboard moving between windows of ours (a click in one of the editor's
    // windows) leaves the editor active.
    return event.type == FocusIn || !focusIsOurs();
}

bool CX11WindowSystem::CState::takeOutsidePress(const XButtonEvent& event, const CX11View& view)
{
    const uint32_t bit = 1u << (event.button & 31u);
    if (event.type == ButtonPress && !view.isHosted() && grabWindow == view.xWindow() &&
        (event.x < 0 || event.y < 0 || event.x >= int(view.bounds().width) || event.y >= int(view.bounds().height))) {
        outsidePresses |= bit;
        notifyActivation(false);
        return true;
    }
    if (event.type == ButtonRelease && (outsidePresses & bit)) {
        outsidePresses &= ~bit;
        return true;
    }
    return false;
}

} // namespace zek::platform
