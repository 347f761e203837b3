#include "Platform/X11State.h"

#include "Platform/RectF.h"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace zek::platform::x11 {

// ---- views ------------------------------------------------------------------------------

CX11View::CX11View(CX11WindowSystem::CState& state, Window parent, const CRectF& rect, bool hosted)
    : mState(state), mParent(parent), mHosted(hosted), mWidth(pixelSize(rect.width)), mHeight(pixelSize(rect.height))
{
    XSetWindowAttributes attributes{};
    attributes.event_mask = kViewEvents;
    attributes.background_pixmap = None;
    attributes.colormap = DefaultColormap(state.display, state.screen);
    attributes.border_pixel = 0;
    // The host's window may be gone at any time, and ours with it.
    CErrorTrap trap(state.display);
    mXWindow = XCreateWindow(state.display, parent, 0, 0, mWidth, mHeight, 0, state.depth, InputOutput,
                             state.visual, CWEventMask | CWBackPixmap | CWColormap | CWBorderPixel, &attributes);
    if (!trap.finish()) {
        mXWindow = 0;
        return;
    }
    CErrorTrap setUp(state.display);
    mGC = XCreateGC(state.display, mXWindow, 0, nullptr);
    state.applyCursor(mXWindow);
    state.views.push_back(this);
    if (hosted) {
        // An XEmbed client: the info goes on before the window is mapped, so an embedder
        // that looks at the map (or at the window's creation) finds it.
        state.announceXEmbed(mXWindow);
        XMapWindow(state.display, mXWindow);
        mInvalid = bounds();
        state.requestDisplay();
    }
    setUp.finish();
    // The host's windows going away, hidden or shown again: our popups close, our other
    // windows go and come back with it.
    if (hosted)
        state.watchHostWindows();
    // The server's expose of the new window is queued before this returns, so the first
    // pass draws it together with the whole view.
    XSync(state.display, False);
}

CX11View::~CX11View()
{
    // The client goes while the view still answers.
    mClient.reset();
    removeFromHostView();
}

void CX11View::setKeyboardFocus(bool take)
{
    if (!mXWindow || take == mHasKeyboard)
        return;
    Display* display = mState.display;
    CErrorTrap trap(display);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (take) {
        mFocusBefore = mState.focusOwnerBehind(focus);
        if (focus != mXWindow)
            mState.setFocus(mXWindow);
        // An XEmbed embedder keeps its own idea of the focus: it is asked, too.
        if (mEmbedder)
            mState.requestXEmbedFocus(mEmbedder);
    } else if (focus == mXWindow && !(mWindow && mFocusBefore == mXWindow)) {
        // A window of the editor's own that had the keyboard keeps it; a hosted view
        // gives it back to the host even when it had it already.
        trap.finish();
        mState.restoreFocus(mFocusBefore == mXWindow ? 0 : mFocusBefore, *this);
    }
    mHasKeyboard = take;
}

void CX11View::removeFromHostView()
{
    if (mHasKeyboard)
        setKeyboardFocus(false);
    mSurface.release();
    std::erase(mState.views, this);
    if (!mXWindow)
        return;
    // The host may have destroyed its window, and ours with it.
    CErrorTrap trap(mState.display);
    if (mGC)
        XFreeGC(mState.display, mGC);
    XDestroyWindow(mState.display, mXWindow);
    trap.finish();
    mGC = nullptr;
    mXWindow = 0;
}

CRectF CX11View::screenFrame() const
{
    if (!mHosted)
        return CPlatformView::screenFrame();
    // A window the host destroyed (and ours inside it) lies where it was seen last.
    int x = 0;
    int y = 0;
    Window child = 0;
    if (mXWindow) {
        CErrorTrap trap(mState.display);
        if (XTranslateCoordinates(mState.display, mXWindow, mState.root, 0, 0, &x, &y, &child) && trap.finish())
            mLastScreenPosition = {short(x), short(y)};
    }
    return mState.frameOf(mLastScreenPosition.x, mLastScreenPosition.y, mWidth, mHeight);
}

void CX11View::setFrameSize(double width, double height)
{
    if (!mHosted || !mXWindow)
        return;
    resize(pixelSize(width), pixelSize(height));
}

void CX11View::resize(unsigned int width, unsigned int height)
{
    if (width == mWidth && height == mHeight)
        return;
    mWidth = width;
    mHeight = height;
    mSurface.release();
    mInvalid = intersectRects(mInvalid, bounds());
    if (mXWindow) {
        CErrorTrap trap(mState.display);
        XResizeWindow(mState.display, mXWindow, width, height);
    }
}

void CX11View::attachToWindow(CPlatformWindow* window, Window parent, unsigned int width, unsigned int height)
{
    mWindow = window;
    if (!mXWindow)
        return;
    XReparentWindow(mState.display, mXWindow, parent, 0, 0);
    resize(width, height);
    XMapWindow(mState.display, mXWindow);
}

void CX11View::setNeedsDisplayInRect(const CRectF& rect)
{
    mInvalid = uniteRects(mInvalid, intersectRects(rect, bounds()));
    if (!isEmptyRect(mInvalid))
        mState.requestDisplay();
}

void CX11View::displayIfNeeded()
{
    if (isEmptyRect(mInvalid) || !mXWindow)
        return;
    const CRectF rect = mInvalid;
    mInvalid = {};
    if (mClient)
        mClient->drawRect(rect);
    mSurface.present();
}

bool CX11View::CSurface::ensure()
{
    if (mImage)
        return true;
    CX11WindowSystem::CState& state = mView.mState;
    const unsigned int width = mView.mWidth;
    const unsigned int height = mView.mHeight;
    if (state.shm) {
        mImage = XShmCreateImage(state.display, state.visual, unsigned(state.depth), ZPixmap, nullptr, &mShm, width,
                                 height);
        if (mImage) {
            mShm.shmid = shmget(IPC_PRIVATE, size_t(mImage->bytes_per_line) * height, IPC_CREAT | 0600);
            void* address = mShm.shmid >= 0 ? shmat(mShm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
            bool attached = false;
            if (address != reinterpret_cast<void*>(-1)) {
                mShm.shmaddr = mImage->data = static_cast<char*>(address);
                mShm.readOnly = False;
                CErrorTrap trap(state.display);
                XShmAttach(state.display, &mShm);
                attached = trap.finish();
            }
            // The segment goes once both sides let go of it.
            if (mShm.shmid >= 0)
                shmctl(mShm.shmid, IPC_RMID, nullptr);
            if (attached) {
                mShared = true;
                return true;
            }
            // A server elsewhere: plain memory from now on.
            if (address != reinterpret_cast<void*>(-1))
                shmdt(address);
            mImage->data = nullptr;
            XDestroyImage(mImage);
            mImage = nullptr;
            state.shm = false;
        }
    }
    mImage = XCreateImage(state.display, state.visual, unsigned(state.depth), ZPixmap, 0, nullptr, width, height, 32,
                          0);
    if (!mImage)
        return false;
    mMemory.assign(size_t(mImage->bytes_per_line) * height, 0);
    mImage->data = reinterpret_cast<char*>(mMemory.data());
    return true;
}

void CX11View::CSurface::release()
{
    if (!mImage)
        return;
    CX11WindowSystem::CState& state = mView.mState;
    if (mShared) {
        XShmDetach(state.display, &mShm);
        XSync(state.display, False);
        shmdt(mShm.shmaddr);
    }
    mImage->data = nullptr;
    XDestroyImage(mImage);
    mImage = nullptr;
    mShared = false;
    mMemory.clear();
    mDrawn = {};
}

void CX11View::CSurface::drawImage(const CViewImage& image, const CViewRect& source, const CViewRect& destination)
{
    if (!ensure())
        return;
    CPixelTarget target = mView.mState.format;
    target.pixels = reinterpret_cast<uint8_t*>(mImage->data);
    target.width = mImage->width;
    target.height = mImage->height;
    target.stride = mImage->bytes_per_line;
    copyImageNearest(image, source, target, destination);
    // Kept from the top left, as the server takes it.
    const CRectF drawn{double(destination.x), double(mImage->height) - double(destination.y + destination.height),
                       double(destination.width), double(destination.height)};
    mDrawn = uniteRects(mDrawn, intersectRects(drawn, {0.0, 0.0, double(mImage->width), double(mImage->height)}));
}

void CX11View::CSurface::present()
{
    if (!mImage || isEmptyRect(mDrawn) || !mView.mXWindow)
        return;
    CX11WindowSystem::CState& state = mView.mState;
    const int x = int(mDrawn.x);
    const int y = int(mDrawn.y);
    const unsigned int width = unsigned(mDrawn.width);
    const unsigned int height = unsigned(mDrawn.height);
    mDrawn = {};
    // The server reads a shared buffer later: nothing draws into it before it has. And
    // the frame is on the screen when the call returns, for whoever looks next. (The
    // trap synchronises; a hosted view's window may be gone with the host's.)
    CErrorTrap trap(state.display);
    if (mShared)
        XShmPutImage(state.display, mView.mXWindow, mView.mGC, mImage, x, y, x, y, width, height, False);
    else
        XPutImage(state.display, mView.mXWindow, mView.mGC, mImage, x, y, x, y, width, height);
}

// ---- windows ----------------------------------------------------------------------------


CX11Window::CX11Window(CX11WindowSystem::CState& state, const CRectF& frame, uint32_t styleMask)
    : mState(state), mStyleMask(styleMask)
{
    XSetWindowAttributes attributes{};
    // Popups: placed where asked (kept on the screen), no decoration, no window manager
    // in between.
    attributes.override_redirect = True;
    attributes.background_pixmap = None;
    attributes.colormap = DefaultColormap(state.display, state.screen);
    attributes.border_pixel = 0;
    const XRectangle placed = state.windowGeometry(frame);
    mFrame = state.frameOf(placed.x, placed.y, placed.width, placed.height);
    mXWindow = XCreateWindow(state.display, state.root, placed.x, placed.y, placed.width, placed.height, 0,
                             state.depth, InputOutput, state.visual,
                             CWOverrideRedirect | CWBackPixmap | CWColormap | CWBorderPixel, &attributes);
    state.applyCursor(mXWindow);
    state.windows.push_back(this);
    setContentView(std::make_unique<CX11View>(state, mXWindow, CRectF{0.0, 0.0, mFrame.width, mFrame.height}, false));
}

CX11Window::~CX11Window()
{
    mFirstResponder = nullptr;
    mContentView.reset();
    if (mParent)
        mParent->removeChildWindow(this);
    for (CPlatformWindow* child : mChildren)
        static_cast<CX11Window*>(child)->mParent = nullptr;
    std::erase(mState.windows, this);
    XDestroyWindow(mState.display, mXWindow);
    mState.updatePopupGrab();
    XFlush(mState.display);
}

void CX11Window::setFrame(const CRectF& frame, bool)
{
    const XRectangle placed = mState.windowGeometry(frame);
    mFrame = mState.frameOf(placed.x, placed.y, placed.width, placed.height);
    if (mManaged)
        mState.setManagedGeometryHints(*this);
    XMoveResizeWindow(mState.display, mXWindow, placed.x, placed.y, placed.width, placed.height);
    if (mContentView)
        static_cast<CX11View&>(*mContentView).resize(placed.width, placed.height);
    XSync(mState.display, False);
}

void CX11Window::addChildWindow(CPlatformWindow* child)
{
    auto* x11 = dynamic_cast<CX11Window*>(child);
    if (!x11 || x11 == this)
        return;
    if (x11->mParent)
        x11->mParent->removeChildWindow(x11);
    x11->mParent = this;
    mChildren.push_back(child);
}

void CX11Window::removeChildWindow(CPlatformWindow* child)
{
    if (std::erase(mChildren, child) > 0)
        static_cast<CX11Window*>(child)->mParent = nullptr;
}

void CX11Window::orderFront()
{
    if (!mManagementDecided) {
        // Decided once, before the first map: a window manager takes a window's
        // override-redirect flag as it finds it at the map.
        mManagementDecided = true;
        mManaged = mDesktopWindow;
        if (mManaged)
            mState.manage(*this, mLevel >= kModalWindowLevel && mLevel < kPopupWindowLevel);
    }
    mVisible = true;
    mMiniaturized = false;
    // While the host hides the editor, a window waits to show with it (asked again: the
    // editor asks for a window from a press, so its view is likely on the screen).
    if (!mState.hostShown)
        mState.setHostShown(mState.isHostShown());
    if (!mState.hostShown) {
        mHiddenWithHost = true;
        return;
    }
    mHiddenWithHost = false;
    XMapRaised(mState.display, mXWindow);
    XSync(mState.display, False);
    mState.updatePopupGrab();
}

void CX11Window::orderOut()
{
    mVisible = false;
    mKey = false;
    mHiddenWithHost = false;
    XUnmapWindow(mState.display, mXWindow);
    XSync(mState.display, False);
    mState.updatePopupGrab();
}

void CX11Window::hideWithHost()
{
    if (!mVisible || mHiddenWithHost)
        return;
    mHiddenWithHost = true;
    mKey = false;
    XUnmapWindow(mState.display, mXWindow);
}

void CX11Window::showWithHost()
{
    if (!mVisible || !mHiddenWithHost)
        return;
    mHiddenWithHost = false;
    // A window manager places the window anew: where it had put it.
    if (mManaged)
        mState.setManagedGeometryHints(*this);
    XMapRaised(mState.display, mXWindow);
}

void CX11Window::setTitle(const std::string& title)
{
    mTitle = title;
    mState.setTitle(mXWindow, title);
}

void CX11Window::makeKeyWindow()
{
    if (mDelegate && !mDelegate->canBecomeKeyWindow())
        return;
    for (CX11Window* other : mState.windows)
        other->mKey = false;
    mKey = true;
    if (mVisible && mContentView) {
        // Not viewable yet: the focus follows with the first click.
        CErrorTrap trap(mState.display);
        mState.setFocus(static_cast<CX11View&>(*mContentView).xWindow());
    }
}

void CX11Window::close()
{
    mClosed = true;
    orderOut();
    if (mParent)
        mParent->removeChildWindow(this);
}

void CX11Window::setContentView(std::unique_ptr<CPlatformView> view)
{
    if (mFirstResponder == mContentView.get())
        mFirstResponder = nullptr;
    mContentView.reset();
    auto* x11 = dynamic_cast<CX11View*>(view.get());
    if (!x11)
        return;
    mContentView = std::move(view);
    x11->attachToWindow(this, mXWindow, pixelSize(mFrame.width), pixelSize(mFrame.height));
    if (x11->client())
        x11->client()->viewDidMoveToWindow();
}

} // namespace zek::platform::x11
