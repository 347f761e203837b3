#include "Platform/X11State.h"

#include "Platform/RunLoop.h"
#include "Platform/X11ProcessWindow.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace zek::platform {

using namespace x11;

namespace {

std::atomic<int> gLiveConnections{0};

} // namespace

// ---- the state's work -------------------------------------------------------------------

CX11View* CX11WindowSystem::CState::viewOf(Window window) const
{
    for (CX11View* view : views)
        if (view->xWindow() == window)
            return view;
    return nullptr;
}

void CX11WindowSystem::CState::applyCursor(Window window) const
{
    if (cursorHidden())
        XDefineCursor(display, window, emptyCursor);
    else
        XUndefineCursor(display, window);
}

void CX11WindowSystem::CState::applyCursorToViews() const
{
    // A hosted view's window may be gone with the host's.
    CErrorTrap trap(display);
    for (const CX11View* view : views)
        applyCursor(view->xWindow());
}

void CX11WindowSystem::CState::requestDisplay()
{
    if (displayPosted)
        return;
    CRunLoop* loop = CRunLoop::current();
    if (!loop)
        return; // the next batch of events draws it
    displayPosted = true;
    std::weak_ptr<CState*> token = alive;
    loop->post([token] {
        if (std::shared_ptr<CState*> state = token.lock())
            (*state)->displayAll();
    });
}

void CX11WindowSystem::CState::displayAll()
{
    displayPosted = false;
    // Drawing may make or destroy views: walk a copy, skipping the ones gone since.
    const std::vector<CX11View*> all = views;
    for (CX11View* view : all)
        if (std::find(views.begin(), views.end(), view) != views.end())
            view->displayIfNeeded();
}

void CX11WindowSystem::CState::notifyActivation(bool active)
{
    // A view's client may close windows meanwhile: walk a copy, skipping the ones gone.
    const std::vector<CX11View*> all = views;
    for (CX11View* view : all) {
        if (std::find(views.begin(), views.end(), view) == views.end())
            continue;
        if (CContentViewClient* client = view->client())
            active ? client->windowDidBecomeKey() : client->windowDidResignKey();
    }
}

bool CX11WindowSystem::CState::queryPointer(int& rootX, int& rootY, unsigned int& mask) const
{
    Window rootReturn = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    return XQueryPointer(display, root, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask) == True;
}

int32_t CX11WindowSystem::CState::countClick(const XButtonEvent& event)
{
    constexpr Time kDoubleClickTime = 400;
    constexpr int kDoubleClickDistance = 4;
    // In 32 bits: the server's times wrap.
    const bool again = clickCount > 0 && event.button == clickButton &&
                       uint32_t(event.time - clickTime) <= kDoubleClickTime &&
                       std::abs(event.x_root - clickX) <= kDoubleClickDistance &&
                       std::abs(event.y_root - clickY) <= kDoubleClickDistance;
    clickCount = again ? clickCount + 1 : 1;
    clickButton = event.button;
    clickTime = event.time;
    clickX = event.x_root;
    clickY = event.y_root;
    return clickCount;
}

void CX11WindowSystem::CState::dispatch(XEvent& event)
{
    if (event.type == SelectionRequest && event.xselectionrequest.owner == selectionWindow) {
        answerSelectionRequest(event.xselectionrequest);
        return;
    }
    // Every focus event of our own moves has come once a later request's event is read.
    if (ownFocusPending && event.xany.serial > ownFocusLast)
        ownFocusPending = false;
    CX11View* view = viewOf(event.xany.window);
    if (!view) {
        if (CX11Window* window = windowOf(event.xany.window)) {
            handleWindowEvent(*window, event);
            return;
        }
        // The host's windows around a view: hidden, shown again or gone.
        if (std::find(watchedHostWindows.begin(), watchedHostWindows.end(), event.xany.window) !=
            watchedHostWindows.end())
            handleHostWindowEvent(event);
        return;
    }
    switch (event.type) {
    case ClientMessage:
        if (event.xclient.message_type == xembedAtom && event.xclient.format == 32)
            handleXEmbed(*view, event.xclient);
        return;
    case FocusIn:
    case FocusOut:
        // Focus moves of our own grabs, of our own focus changes and inside our windows
        // change nothing; nor does a window manager's answer to a click on the editor.
        if (takeBackFromClickToFocus(*view, event.xfocus))
            return;
        if (isActivationChange(event.xfocus))
            notifyActivation(event.type == FocusIn);
        return;
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify: {
        // The pointer's events come again: the keys typed before this one go first.
        if (!heldKeys.empty() || pointerFrozen) {
            handHeldKeysBefore(event.type == MotionNotify ? event.xmotion.time : event.xbutton.time);
            view = viewOf(event.xany.window);
            if (!view)
                return;
        }
        if (event.type == MotionNotify)
            break;
        if (takeReleaseOfManagerMove(event.xbutton) || takeOutsidePress(event.xbutton, *view))
            return;
        if (event.type == ButtonPress && event.xbutton.button <= Button3) {
            noteClickToFocus(*view);
            takeFocusOnPress(*view);
        }
        break;
    }
    case EnterNotify:
    case LeaveNotify:
        notePointerFreeze(event.xcrossing);
        break;
    case KeyPress:
    case KeyRelease:
        if (isForwardedKey(event.xkey) || holdKey(event))
            return;
        break;
    default:
        break;
    }
    switch (event.type) {
    case ButtonPress:
    case ButtonRelease:
        pointer = {double(event.xbutton.x_root), double(event.xbutton.y_root)};
        modifierFlags = modifiersFromState(event.xbutton.state);
        break;
    case MotionNotify:
        pointer = {double(event.xmotion.x_root), double(event.xmotion.y_root)};
        modifierFlags = modifiersFromState(event.xmotion.state);
        // The last time seen stays near the server's, for an event without one.
        inputClock.seconds(event.xmotion.time);
        break;
    case EnterNotify:
    case LeaveNotify:
        pointer = {double(event.xcrossing.x_root), double(event.xcrossing.y_root)};
        modifierFlags = modifiersFromState(event.xcrossing.state);
        inputClock.seconds(event.xcrossing.time);
        break;
    case KeyPress:
    case KeyRelease:
        modifierFlags = modifiersFromState(event.xkey.state);
        break;
    default:
        break;
    }
    CContentViewClient* client = view->client();
    switch (event.type) {
    case Expose: {
        // A hosted view exposed is on the screen, whatever host events came before: a
        // window manager may map the host's new frame before its structure events are
        // heard (a session reopened with the plug-in's window showing).
        if (!hostShown && view->hostWindow())
            setHostShown(isHostShown());
        const XExposeEvent& e = event.xexpose;
        const double height = view->bounds().height;
        view->setNeedsDisplayInRect({double(e.x), height - double(e.y + e.height), double(e.width), double(e.height)});
        break;
    }
    case ButtonPress:
    case ButtonRelease: {
        const XButtonEvent& e = event.xbutton;
        const bool down = event.type == ButtonPress;
        CMouseEvent mouse;
        mouse.modifierFlags = modifiersFromState(e.state);
        mouse.time = inputClock.seconds(e.time);
        if (e.button == Button4 || e.button == Button5) {
            if (down && client) {
                mouse.deltaY = e.button == Button4 ? 1.0 : -1.0;
                client->scrollWheel(mouse);
            }
            break;
        }
        // X: 1 left, 2 middle, 3 right, 8 and 9 back and forward.
        int32_t button = -1;
        switch (e.button) {
        case Button1: button = 0; break;
        case Button2: button = 2; break;
        case Button3: button = 1; break;
        case 8: button = 3; break;
        case 9: button = 4; break;
        default: break;
        }
        if (button < 0)
            break;
        // The buttons the server says are down: a release that went elsewhere (to the
        // host, after a popup closed) leaves no button held here.
        pressedButtons = (pressedButtons & ~7u) | buttonsFromState(e.state);
        if (down) {
            pressedButtons |= 1u << button;
            mouse.clickCount = countClick(e);
        } else {
            pressedButtons &= ~(1u << button);
            mouse.clickCount = clickCount;
        }
        mouse.buttonNumber = button;
        if (!client)
            break;
        if (button == 0 && down) {
            client->mouseDown(mouse);
            // A window manager took the press over to move the window: the drag's
            // release goes to it, so the view (if it still lives) hears it now.
            const Window taken = std::exchange(pressTakenByManager, Window(0));
            if (CX11View* pressed = taken ? viewOf(taken) : nullptr) {
                pressedButtons &= ~1u;
                if (CContentViewClient* pressedClient = pressed->client())
                    pressedClient->mouseUp(mouse);
            }
        } else if (button == 0)
            client->mouseUp(mouse);
        else if (button == 1)
            down ? client->rightMouseDown(mouse) : client->rightMouseUp(mouse);
        else
            down ? client->otherMouseDown(mouse) : client->otherMouseUp(mouse);
        break;
    }
    case MotionNotify: {
        if (!client)
            break;
        CMouseEvent mouse;
        mouse.modifierFlags = modifiersFromState(event.xmotion.state);
        pressedButtons = (pressedButtons & ~7u) | buttonsFromState(event.xmotion.state);
        if (pressedButtons & 1u) {
            client->mouseDragged(mouse);
        } else if (pressedButtons & 2u) {
            mouse.buttonNumber = 1;
            client->rightMouseDragged(mouse);
        } else {
            client->mouseMoved(mouse);
        }
        break;
    }
    case EnterNotify:
    case LeaveNotify: {
        // The pointer leaves however it goes: a grab that takes it (a host's, a window
        // manager's) reports the leave with mode Grab, and the hover it left must end.
        // It is back after a grab only where the grab ends (mode Ungrab) or it moves in;
        // a move into a child window is no leave.
        const XCrossingEvent& e = event.xcrossing;
        if (!client || !view->hasTrackingAreas() || e.detail == NotifyInferior)
            break;
        CMouseEvent mouse;
        mouse.modifierFlags = modifiersFromState(e.state);
        if (event.type == LeaveNotify) {
            client->mouseExited(mouse);
        } else if (e.mode != NotifyGrab) {
            client->mouseEntered(mouse);
            // What is under the pointer again, before the press that may follow (a window
            // manager's click grab ends just before it).
            if (!(pressedButtons & 3u))
                client->mouseMoved(mouse);
        }
        break;
    }
    case KeyPress:
    case KeyRelease: {
        if (!client)
            break;
        // Every key, one that types nothing too (a modifier, a function key): the client
        // passes what no control of it uses to the next responder, the host's window.
        const CKeyEvent key = keyEventFrom(event.xkey);
        currentKey = &event.xkey;
        event.type == KeyPress ? client->keyDown(key) : client->keyUp(key);
        currentKey = nullptr;
        break;
    }
    default:
        break;
    }
}

// ---- the system -------------------------------------------------------------------------

std::unique_ptr<CX11WindowSystem> CX11WindowSystem::open(const char* displayName)
{
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return nullptr;
    auto state = std::make_unique<CState>();
    state->display = display;
    gLiveConnections.fetch_add(1, std::memory_order_relaxed);
    keepErrorsOnConnection(display);
    auto system = std::unique_ptr<CX11WindowSystem>(new CX11WindowSystem(std::move(state)));
    CState& s = *system->mState;
    s.screen = DefaultScreen(display);
    s.root = RootWindow(display, s.screen);
    s.visual = DefaultVisual(display, s.screen);
    s.depth = DefaultDepth(display, s.screen);

    // 32 bits a pixel, 8 a channel: where each channel's byte lies in the server's order.
    int formatCount = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &formatCount);
    int bitsPerPixel = 0;
    for (int i = 0; i < formatCount; ++i)
        if (formats[i].depth == s.depth)
            bitsPerPixel = formats[i].bits_per_pixel;
    if (formats)
        XFree(formats);
    const unsigned long masks[3] = {s.visual->red_mask, s.visual->green_mask, s.visual->blue_mask};
    uint8_t bytes[3] = {};
    int used = 0;
    for (int c = 0; c < 3; ++c) {
        int shift = -1;
        for (int candidate = 0; candidate < 32; candidate += 8)
            if (masks[c] == (0xFFul << candidate))
                shift = candidate;
        if (shift < 0)
            return nullptr;
        bytes[c] = uint8_t(ImageByteOrder(display) == LSBFirst ? shift / 8 : 3 - shift / 8);
        used |= 1 << bytes[c];
    }
    if (s.visual->c_class != TrueColor || bitsPerPixel != 32 || bytes[0] == bytes[1] || bytes[1] == bytes[2] ||
        bytes[0] == bytes[2])
        return nullptr;
    s.format.red = bytes[0];
    s.format.green = bytes[1];
    s.format.blue = bytes[2];
    for (uint8_t b = 0; b < 4; ++b)
        if (!(used & (1 << b)))
            s.format.fourth = b;
    s.shm = XShmQueryExtension(display) == True;
    int rootX = 0;
    int rootY = 0;
    unsigned int mask = 0;
    if (s.queryPointer(rootX, rootY, mask)) {
        s.pointer = {double(rootX), double(rootY)};
        s.modifierFlags = modifiersFromState(mask);
    }

    // The cursor shown while the cursor is hidden: one transparent pixel.
    const char none[1] = {0};
    Pixmap blank = XCreateBitmapFromData(display, s.root, none, 1, 1);
    XColor black{};
    s.emptyCursor = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
    XFreePixmap(display, blank);

    XSetWindowAttributes attributes{};
    s.selectionWindow = XCreateWindow(display, s.root, 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &attributes);
    s.clipboardAtom = XInternAtom(display, "CLIPBOARD", False);
    s.utf8Atom = XInternAtom(display, "UTF8_STRING", False);
    s.targetsAtom = XInternAtom(display, "TARGETS", False);
    s.propertyAtom = XInternAtom(display, "ZEK_CLIPBOARD", False);
    s.xembedAtom = XInternAtom(display, "_XEMBED", False);
    s.xembedInfoAtom = XInternAtom(display, "_XEMBED_INFO", False);
    s.internWindowManagerAtoms();
    s.selection = makeX11Selection(s);
    addSystemClipboard(s.selection.get());
    return system;
}

CX11WindowSystem::CX11WindowSystem(std::unique_ptr<CState> state) : mState(std::move(state)) {}

CX11WindowSystem::~CX11WindowSystem()
{
    // Posted display passes find nothing to draw.
    mState->alive.reset();
    if (mState->selection)
        removeSystemClipboard(mState->selection.get());
    if (mState->emptyCursor)
        XFreeCursor(mState->display, mState->emptyCursor);
    XCloseDisplay(mState->display);
    gLiveConnections.fetch_sub(1, std::memory_order_relaxed);
}

int CX11WindowSystem::liveConnectionCount() noexcept
{
    return gLiveConnections.load(std::memory_order_relaxed);
}

std::unique_ptr<CPlatformWindow> CX11WindowSystem::createWindow(const CRectF& contentRect, uint32_t styleMask)
{
    return std::make_unique<CX11Window>(*mState, contentRect, styleMask);
}

std::unique_ptr<CPlatformView> CX11WindowSystem::createView(const CRectF& rect)
{
    return std::make_unique<CX11View>(*mState, mState->root, rect, false);
}

bool CX11WindowSystem::acceptsHostViewType(const char* type) const
{
    return type && std::strcmp(type, kX11HostViewType) == 0;
}

bool CX11WindowSystem::canHostView(void* handle) const
{
    const auto window = static_cast<Window>(reinterpret_cast<uintptr_t>(handle));
    if (window == 0)
        return false;
    XWindowAttributes attributes{};
    CErrorTrap trap(mState->display);
    const Status status = XGetWindowAttributes(mState->display, window, &attributes);
    return trap.finish() && status != 0;
}

std::unique_ptr<CPlatformView> CX11WindowSystem::createHostedView(void* handle, const CRectF& rect)
{
    if (!canHostView(handle))
        return nullptr;
    const auto parent = static_cast<Window>(reinterpret_cast<uintptr_t>(handle));
    auto view = std::make_unique<CX11View>(*mState, parent, rect, true);
    if (!view->xWindow())
        return nullptr;
    return view;
}

CInputSnapshot CX11WindowSystem::inputState() const
{
    return {mState->pointer, mState->modifierFlags, mState->pressedButtons};
}

void CX11WindowSystem::hideCursor()
{
    const bool was = mState->cursorHidden();
    ++mState->hideCount;
    if (was != mState->cursorHidden())
        mState->applyCursorToViews();
}

void CX11WindowSystem::showCursor()
{
    const bool was = mState->cursorHidden();
    ++mState->showCount;
    if (was != mState->cursorHidden())
        mState->applyCursorToViews();
}

void CX11WindowSystem::warpCursor(const CPointF& position)
{
    mState->pointer = {double(pixelPosition(position.x)), double(pixelPosition(position.y))};
    XWarpPointer(mState->display, None, mState->root, 0, 0, 0, 0, pixelPosition(position.x),
                 pixelPosition(position.y));
    XSync(mState->display, False);
}

bool CX11WindowSystem::activateWindowOfProcess(int processId)
{
    return x11::activateWindowOfProcess(mState->display, mState->root, processId);
}

bool CX11WindowSystem::setWindowOfProcessTransientFor(int processId, uint64_t windowId)
{
    return x11::setWindowOfProcessTransientFor(mState->display, mState->root, processId, Window(windowId));
}

std::unique_ptr<CTopLevelWindowWatch> CX11WindowSystem::watchTopLevelWindows()
{
    return x11::watchTopLevelWindows(mState->display);
}

int CX11WindowSystem::eventDescriptor() const
{
    return ConnectionNumber(mState->display);
}

void CX11WindowSystem::processEvents()
{
    // Events from the connection only; a view may go while its events are handled.
    while (XPending(mState->display) > 0) {
        XEvent event;
        XNextEvent(mState->display, &event);
        mState->dispatch(event);
    }
    mState->handHeldKeysAfterBatch();
    mState->displayAll();
}

} // namespace zek::platform
