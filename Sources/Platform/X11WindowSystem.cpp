#include "Platform/X11WindowSystem.h"

#include "Platform/Clipboard.h"
#include "Platform/ImageCopy.h"
#include "Platform/RectF.h"
#include "Platform/RunLoop.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <poll.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zek::platform {

namespace {

std::atomic<int> gLiveConnections{0};

// ---- errors ---------------------------------------------------------------------------
// Xlib reports errors through one process-wide handler whose default ends the process.
// Calls that may fail on what the host gave (a window id, a parent gone meanwhile) run
// inside a trap: a handler that records the error, synchronised before and after.
int gTrappedError = 0;

int recordError(Display*, XErrorEvent* event)
{
    gTrappedError = event->error_code;
    return 0;
}

class CErrorTrap
{
public:
    explicit CErrorTrap(Display* display) : mDisplay(display)
    {
        XSync(mDisplay, False);
        gTrappedError = 0;
        mPrevious = XSetErrorHandler(&recordError);
    }
    ~CErrorTrap() { finish(); }
    CErrorTrap(const CErrorTrap&) = delete;
    CErrorTrap& operator=(const CErrorTrap&) = delete;

    // True when no error came since the trap was set.
    bool finish()
    {
        if (mDisplay) {
            XSync(mDisplay, False);
            XSetErrorHandler(mPrevious);
            mFailed = gTrappedError != 0;
            mDisplay = nullptr;
        }
        return !mFailed;
    }

private:
    Display* mDisplay;
    XErrorHandler mPrevious = nullptr;
    bool mFailed = false;
};

// A size in whole pixels, at least 1 (X refuses windows of size 0).
unsigned int pixelSize(double points)
{
    const double p = std::round(points);
    return p >= 1.0 && p < 32768.0 ? static_cast<unsigned int>(p) : 1u;
}

int pixelPosition(double points)
{
    const double p = std::round(points);
    return p > -32768.0 && p < 32768.0 ? static_cast<int>(p) : 0;
}

uint32_t modifiersFromState(unsigned int state)
{
    uint32_t flags = 0;
    if (state & ShiftMask)
        flags |= kModifierShift;
    if (state & ControlMask)
        flags |= kModifierCommand;
    if (state & Mod1Mask)
        flags |= kModifierOption;
    if (state & Mod4Mask)
        flags |= kModifierControl;
    return flags;
}

// The left, right and middle buttons held in an event's state, as pressed-button bits.
uint32_t buttonsFromState(unsigned int state)
{
    return ((state & Button1Mask) ? 1u : 0u) | ((state & Button3Mask) ? 2u : 0u) | ((state & Button2Mask) ? 4u : 0u);
}

// The keys named by code; every other keysym is a text key.
struct CKeysymEntry
{
    KeySym keysym;
    CVirtualKey key;
};

constexpr CKeysymEntry kKeysyms[] = {
    {XK_Return, CVirtualKey::Return},        {XK_Tab, CVirtualKey::Tab},
    {XK_ISO_Left_Tab, CVirtualKey::Tab},     {XK_BackSpace, CVirtualKey::Backspace},
    {XK_Escape, CVirtualKey::Escape},        {XK_KP_Enter, CVirtualKey::KeypadEnter},
    {XK_Home, CVirtualKey::Home},            {XK_KP_Home, CVirtualKey::Home},
    {XK_Prior, CVirtualKey::PageUp},         {XK_KP_Prior, CVirtualKey::PageUp},
    {XK_Delete, CVirtualKey::ForwardDelete}, {XK_KP_Delete, CVirtualKey::ForwardDelete},
    {XK_End, CVirtualKey::End},              {XK_KP_End, CVirtualKey::End},
    {XK_Next, CVirtualKey::PageDown},        {XK_KP_Next, CVirtualKey::PageDown},
    {XK_Left, CVirtualKey::LeftArrow},       {XK_KP_Left, CVirtualKey::LeftArrow},
    {XK_Right, CVirtualKey::RightArrow},     {XK_KP_Right, CVirtualKey::RightArrow},
    {XK_Down, CVirtualKey::DownArrow},       {XK_KP_Down, CVirtualKey::DownArrow},
    {XK_Up, CVirtualKey::UpArrow},           {XK_KP_Up, CVirtualKey::UpArrow},
};

CVirtualKey keyFromKeysym(KeySym keysym)
{
    for (const CKeysymEntry& entry : kKeysyms)
        if (entry.keysym == keysym)
            return entry.key;
    return CVirtualKey::Other;
}

// The character a keysym types: Latin-1 keysyms are their code points, Unicode keysyms
// carry theirs above 0x01000000; 0 for none.
char32_t characterFromKeysym(KeySym keysym)
{
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        return char32_t(keysym);
    if (keysym >= 0x01000100 && keysym <= 0x0110FFFF)
        return char32_t(keysym - 0x01000000);
    return 0;
}

std::u16string utf16(char32_t c)
{
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF))
        return {};
    if (c < 0x10000)
        return std::u16string(1, char16_t(c));
    c -= 0x10000;
    return {char16_t(0xD800 + (c >> 10)), char16_t(0xDC00 + (c & 0x3FF))};
}

// Text of the named keys, as their control characters.
std::u16string namedKeyText(CVirtualKey key)
{
    switch (key) {
    case CVirtualKey::Return:
    case CVirtualKey::KeypadEnter:
        return u"\r";
    case CVirtualKey::Tab:
        return u"\t";
    case CVirtualKey::Backspace:
        return u"\x7F";
    case CVirtualKey::Escape:
        return u"\x1B";
    default:
        return {};
    }
}

constexpr long kViewEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                             EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask;

// XEmbed (freedesktop.org's protocol of embedded windows): the client's info property
// holds {version, flags}; messages are ClientMessages of type _XEMBED with {time,
// message, detail, data1, data2}.
constexpr long kXEmbedVersion = 0;
constexpr long kXEmbedMapped = 1; // the info's flag: the client wants to be mapped
enum : long
{
    kXEmbedEmbeddedNotify = 0,
    kXEmbedWindowActivate = 1,
    kXEmbedWindowDeactivate = 2,
    kXEmbedRequestFocus = 3,
    kXEmbedFocusIn = 4,
    kXEmbedFocusOut = 5,
};

class CX11View;
class CX11Window;

} // namespace

// ---- the connection ---------------------------------------------------------------------

struct CX11WindowSystem::CState
{
    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    CPixelTarget format; // byte positions of the channels in a pixel
    bool shm = false;
    Cursor emptyCursor = 0;
    int hideCount = 0;
    int showCount = 0;
    // The pointer and keyboard as the event being handled saw them (a query would give
    // where they are now, ahead of the events still queued).
    CPointF pointer;
    uint32_t modifierFlags = 0;
    uint32_t pressedButtons = 0;
    // Click counting.
    unsigned int clickButton = 0;
    Time clickTime = 0;
    int clickX = 0;
    int clickY = 0;
    int32_t clickCount = 0;
    bool displayPosted = false;
    // The clipboard as the CLIPBOARD selection, owned by an input-only window of ours.
    Window selectionWindow = 0;
    Atom clipboardAtom = 0;
    Atom utf8Atom = 0;
    Atom targetsAtom = 0;
    Atom propertyAtom = 0;
    std::string offeredText;
    std::unique_ptr<CSystemClipboard> selection;
    // XEmbed.
    Atom xembedAtom = 0;
    Atom xembedInfoAtom = 0;
    // The key event being dispatched (for a view to hand on to the host), and the last one
    // handed on, so that a host sending it back is not answered with it again.
    const XKeyEvent* currentKey = nullptr;
    XKeyEvent lastForwardedKey{};
    // The popup whose view holds the pointer grab, or 0; the X buttons pressed outside
    // every window of ours under it (their releases are dropped too), reset whenever the
    // grab ends or moves to another window.
    Window grabWindow = 0;
    uint32_t outsidePresses = 0;
    // While a grabbing popup shows, the hosted view that took the keyboard for it (so
    // Escape reaches the editor without a keyboard grab), and who had it before.
    Window popupFocusView = 0;
    Window focusBeforePopup = 0;
    // The request serial of our last focus move: the focus events it caused carry it.
    unsigned long ownFocusSerial = 0;
    std::vector<CX11View*> views;     // live, not owned
    std::vector<CX11Window*> windows; // live, not owned
    // Read by posted display passes: empty once the connection is gone.
    std::shared_ptr<CState*> alive = std::make_shared<CState*>(this);

    bool cursorHidden() const { return hideCount > showCount; }
    double screenHeight() const { return double(DisplayHeight(display, screen)); }
    CX11View* viewOf(Window window) const;
    void applyCursor(Window window) const;
    void requestDisplay();
    void displayAll();
    void dispatch(XEvent& event);
    int32_t countClick(const XButtonEvent& event);
    void answerSelectionRequest(const XSelectionRequestEvent& request);
    // Every view hears that the editor's windows became active or stopped being so.
    void notifyActivation(bool active);
    // The XEmbed message on our window.
    void handleXEmbed(CX11View& view, const XClientMessageEvent& message);
    // The host's window keys go to: a hosted view's parent (the first hosted view's for a
    // popup); 0 for none.
    Window hostWindowFor(const CX11View& view) const;
    // Hands the key event being dispatched to the host's window.
    void forwardCurrentKey(const CX11View& view);
    bool isForwardedKey(const XKeyEvent& key) const;
    // While a popup list that closes on an outside press shows, presses anywhere come to
    // us (a press outside every window of ours deactivates the editor) and the editor's
    // hosted view holds the keyboard (Escape closes the list).
    void updatePopupGrab();
    // Ends the grab and gives the keyboard back, at once (the host hid or removed us).
    void releasePopupGrab();
    // Moves the X focus, remembering that the focus events it causes are our own.
    void setFocus(Window window);
    // A focus event that says the editor lost or gained the activation for real: not
    // one of our grab, of a move inside our windows, or of a focus move of ours.
    bool isActivationChange(const XFocusChangeEvent& event) const;
};

namespace {

// ---- views ------------------------------------------------------------------------------

class CX11View final : public CPlatformView
{
public:
    // A window of the size of rect inside parent; hosted: parent is the host's window.
    CX11View(CX11WindowSystem::CState& state, Window parent, const CRectF& rect, bool hosted);
    ~CX11View() override;

    CRectF bounds() const override { return {0.0, 0.0, double(mWidth), double(mHeight)}; }
    double backingScale() const override { return 1.0; }
    CPlatformWindow* window() const override { return mWindow; }
    CRectF screenFrame() const override;
    bool isHosted() const override { return mHosted; }
    void setFrameSize(double width, double height) override;
    void removeFromHostView() override;
    void setClient(std::unique_ptr<CContentViewClient> client) override { mClient = std::move(client); }
    CContentViewClient* client() const override { return mClient.get(); }
    void setNeedsDisplayInRect(const CRectF& rect) override;
    CWindowView& drawingSurface() override { return mSurface; }
    int32_t addTrackingArea(const CRectF&, uint32_t) override
    {
        mTrackingAreas.push_back(mNextTrackingId);
        return mNextTrackingId++;
    }
    void removeTrackingArea(int32_t id) override { std::erase(mTrackingAreas, id); }
    void registerForFileDrops() override {}
    void setKeyboardFocus(bool take) override;
    void passKeyDownToNextResponder(const CKeyEvent&) override { mState.forwardCurrentKey(*this); }
    void passKeyUpToNextResponder(const CKeyEvent&) override { mState.forwardCurrentKey(*this); }
    void flushBufferedKeyEvents() override {}

    Window xWindow() const { return mXWindow; }
    // The window the host gave (hosted views), or 0.
    Window hostWindow() const { return mHosted ? mParent : 0; }
    // The embedder that said so with XEmbed's embedded notify, or 0.
    Window embedder() const { return mEmbedder; }
    bool hasKeyboardFocus() const { return mHasKeyboard; }
    void setEmbedder(Window embedder) { mEmbedder = embedder; }
    bool hasTrackingAreas() const { return !mTrackingAreas.empty(); }
    // Into a window of the back-end: reparented into it, filling it.
    void attachToWindow(CPlatformWindow* window, Window parent, unsigned int width, unsigned int height);
    void resize(unsigned int width, unsigned int height);
    void displayIfNeeded();

private:
    // The back buffer and what drawing wrote into it since the last put.
    class CSurface final : public CWindowView
    {
    public:
        explicit CSurface(CX11View& view) : mView(view) {}
        ~CSurface() override { release(); }
        CViewRect bounds() const override { return {0, 0, int32_t(mView.mWidth), int32_t(mView.mHeight)}; }
        void drawImage(const CViewImage& image, const CViewRect& source, const CViewRect& destination) override;
        // Puts what was drawn since the last call on the window.
        void present();
        void release();

    private:
        bool ensure();
        CX11View& mView;
        XImage* mImage = nullptr;
        XShmSegmentInfo mShm{};
        bool mShared = false;
        std::vector<uint8_t> mMemory;
        CRectF mDrawn; // pixels from the top left
    };

    CX11WindowSystem::CState& mState;
    Window mXWindow = 0;
    Window mParent = 0;
    Window mEmbedder = 0;
    bool mHasKeyboard = false;
    Window mFocusBefore = 0; // who had the keyboard before the view took it
    GC mGC = nullptr;
    bool mHosted;
    unsigned int mWidth;
    unsigned int mHeight;
    CPlatformWindow* mWindow = nullptr;
    std::unique_ptr<CContentViewClient> mClient;
    CRectF mInvalid;
    std::vector<int32_t> mTrackingAreas;
    int32_t mNextTrackingId = 1;
    CSurface mSurface{*this};
};

CX11View::CX11View(CX11WindowSystem::CState& state, Window parent, const CRectF& rect, bool hosted)
    : mState(state), mParent(parent), mHosted(hosted), mWidth(pixelSize(rect.width)), mHeight(pixelSize(rect.height))
{
    XSetWindowAttributes attributes{};
    attributes.event_mask = kViewEvents;
    attributes.background_pixmap = None;
    attributes.colormap = DefaultColormap(state.display, state.screen);
    attributes.border_pixel = 0;
    CErrorTrap trap(state.display);
    mXWindow = XCreateWindow(state.display, parent, 0, 0, mWidth, mHeight, 0, state.depth, InputOutput,
                             state.visual, CWEventMask | CWBackPixmap | CWColormap | CWBorderPixel, &attributes);
    if (!trap.finish()) {
        mXWindow = 0;
        return;
    }
    mGC = XCreateGC(state.display, mXWindow, 0, nullptr);
    state.applyCursor(mXWindow);
    state.views.push_back(this);
    if (hosted) {
        // An XEmbed client: the info goes on before the window is mapped, so an embedder
        // that looks at the map (or at the window's creation) finds it.
        const long info[2] = {kXEmbedVersion, kXEmbedMapped};
        XChangeProperty(state.display, mXWindow, state.xembedInfoAtom, state.xembedInfoAtom, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(info), 2);
        // The host's window going away or hidden closes our popups.
        CErrorTrap parentTrap(state.display);
        XWindowAttributes parentAttributes{};
        if (XGetWindowAttributes(state.display, parent, &parentAttributes))
            XSelectInput(state.display, parent, parentAttributes.your_event_mask | StructureNotifyMask);
        parentTrap.finish();
        XMapWindow(state.display, mXWindow);
        mInvalid = bounds();
        state.requestDisplay();
    }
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
        mFocusBefore = focus == mXWindow ? 0 : focus;
        mState.setFocus(mXWindow);
        // An XEmbed embedder keeps its own idea of the focus: it is asked, too.
        if (mEmbedder) {
            XEvent request{};
            request.xclient.type = ClientMessage;
            request.xclient.window = mEmbedder;
            request.xclient.message_type = mState.xembedAtom;
            request.xclient.format = 32;
            request.xclient.data.l[0] = CurrentTime;
            request.xclient.data.l[1] = kXEmbedRequestFocus;
            XSendEvent(display, mEmbedder, False, NoEventMask, &request);
        }
    } else if (focus == mXWindow) {
        // Back to whoever had it; when that one is gone, to the host's window.
        const Window back = mFocusBefore > PointerRoot ? mFocusBefore : (mHosted ? mParent : Window(PointerRoot));
        mState.setFocus(back);
        if (!trap.finish() && mHosted) {
            CErrorTrap retry(display);
            mState.setFocus(mParent);
        }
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
    int x = 0;
    int y = 0;
    Window child = 0;
    if (mXWindow)
        XTranslateCoordinates(mState.display, mXWindow, mState.root, 0, 0, &x, &y, &child);
    return {double(x), mState.screenHeight() - double(y + int(mHeight)), double(mWidth), double(mHeight)};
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
    if (mXWindow)
        XResizeWindow(mState.display, mXWindow, width, height);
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
    if (mShared)
        XShmPutImage(state.display, mView.mXWindow, mView.mGC, mImage, x, y, x, y, width, height, False);
    else
        XPutImage(state.display, mView.mXWindow, mView.mGC, mImage, x, y, x, y, width, height);
    // The server reads a shared buffer later: nothing draws into it before it has. And
    // the frame is on the screen when the call returns, for whoever looks next.
    XSync(state.display, False);
}

// ---- windows (popups) -------------------------------------------------------------------
// Moves, shows and hides are synchronised: whoever looks next (the host, a test) sees them.

class CX11Window final : public CPlatformWindow
{
public:
    CX11Window(CX11WindowSystem::CState& state, const CRectF& frame, uint32_t styleMask);
    ~CX11Window() override;

    CRectF frame() const override { return mFrame; }
    void setFrame(const CRectF& frame, bool display) override;
    uint32_t styleMask() const override { return mStyleMask; }
    int32_t level() const override { return mLevel; }
    void setLevel(int32_t level) override { mLevel = level; }
    void setClosesOnOutsidePress(bool closes) override
    {
        mClosesOnOutsidePress = closes;
        mState.updatePopupGrab();
    }
    bool closesOnOutsidePress() const override { return mClosesOnOutsidePress; }
    void addChildWindow(CPlatformWindow* child) override;
    void removeChildWindow(CPlatformWindow* child) override;
    CPlatformWindow* parentWindow() const override { return mParent; }
    std::vector<CPlatformWindow*> childWindows() const override { return mChildren; }
    void orderFront() override;
    void orderOut() override;
    bool isVisible() const override { return mVisible; }
    void makeKeyWindow() override;
    bool isKeyWindow() const override { return mKey; }
    void miniaturize() override { orderOut(); mMiniaturized = true; }
    void deminiaturize() override { mMiniaturized = false; orderFront(); }
    bool isMiniaturized() const override { return mMiniaturized; }
    void close() override;
    bool isClosed() const override { return mClosed; }
    void setHasShadow(bool shadow) override { mShadow = shadow; }
    bool hasShadow() const override { return mShadow; }
    void setDisplaysWhenScreenProfileChanges(bool displays) override { mDisplaysOnProfileChange = displays; }
    bool displaysWhenScreenProfileChanges() const override { return mDisplaysOnProfileChange; }
    void setAcceptsMouseMovedEvents(bool accepts) override { mAcceptsMoves = accepts; }
    bool acceptsMouseMovedEvents() const override { return mAcceptsMoves; }
    CPlatformView* contentView() const override { return mContentView.get(); }
    void setContentView(std::unique_ptr<CPlatformView> view) override;
    bool makeFirstResponder(CPlatformView* view) override
    {
        mFirstResponder = view;
        return true;
    }
    CPlatformView* firstResponder() const override { return mFirstResponder; }
    void setDelegate(CPlatformWindowDelegate* delegate) override { mDelegate = delegate; }

    Window xWindow() const { return mXWindow; }
    // The content view's window while the popup shows, else 0.
    Window shownViewWindow() const
    {
        return mVisible && mContentView ? static_cast<CX11View&>(*mContentView).xWindow() : 0;
    }

private:
    CX11WindowSystem::CState& mState;
    Window mXWindow = 0;
    CRectF mFrame;
    uint32_t mStyleMask;
    int32_t mLevel = 0;
    bool mClosesOnOutsidePress = false;
    CX11Window* mParent = nullptr;
    std::vector<CPlatformWindow*> mChildren;
    bool mVisible = false;
    bool mKey = false;
    bool mMiniaturized = false;
    bool mClosed = false;
    bool mShadow = false;
    bool mDisplaysOnProfileChange = true;
    bool mAcceptsMoves = false;
    std::unique_ptr<CPlatformView> mContentView;
    CPlatformView* mFirstResponder = nullptr;
    CPlatformWindowDelegate* mDelegate = nullptr;
};

CX11Window::CX11Window(CX11WindowSystem::CState& state, const CRectF& frame, uint32_t styleMask)
    : mState(state), mFrame(frame), mStyleMask(styleMask)
{
    XSetWindowAttributes attributes{};
    // Popups: placed where asked, no decoration, no window manager in between.
    attributes.override_redirect = True;
    attributes.background_pixmap = None;
    attributes.colormap = DefaultColormap(state.display, state.screen);
    attributes.border_pixel = 0;
    mXWindow = XCreateWindow(state.display, state.root, pixelPosition(frame.x),
                             pixelPosition(state.screenHeight() - (frame.y + frame.height)), pixelSize(frame.width),
                             pixelSize(frame.height), 0, state.depth, InputOutput, state.visual,
                             CWOverrideRedirect | CWBackPixmap | CWColormap | CWBorderPixel, &attributes);
    state.applyCursor(mXWindow);
    state.windows.push_back(this);
    setContentView(std::make_unique<CX11View>(state, mXWindow, CRectF{0.0, 0.0, frame.width, frame.height}, false));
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
    mFrame = frame;
    XMoveResizeWindow(mState.display, mXWindow, pixelPosition(frame.x),
                      pixelPosition(mState.screenHeight() - (frame.y + frame.height)), pixelSize(frame.width),
                      pixelSize(frame.height));
    if (mContentView)
        static_cast<CX11View&>(*mContentView).resize(pixelSize(frame.width), pixelSize(frame.height));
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
    mVisible = true;
    mMiniaturized = false;
    XMapRaised(mState.display, mXWindow);
    XSync(mState.display, False);
    mState.updatePopupGrab();
}

void CX11Window::orderOut()
{
    mVisible = false;
    mKey = false;
    XUnmapWindow(mState.display, mXWindow);
    XSync(mState.display, False);
    mState.updatePopupGrab();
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

void CX11WindowSystem::CState::handleXEmbed(CX11View& view, const XClientMessageEvent& message)
{
    switch (message.data.l[1]) {
    case kXEmbedEmbeddedNotify:
        view.setEmbedder(Window(message.data.l[3]));
        break;
    case kXEmbedWindowActivate:
    case kXEmbedFocusIn:
        notifyActivation(true);
        break;
    case kXEmbedWindowDeactivate:
    case kXEmbedFocusOut:
        // The embedder's answer to the focus our popup's grab took: the popup stays.
        if (!grabWindow)
            notifyActivation(false);
        break;
    default:
        break; // modality, accelerators: nothing of ours
    }
}

Window CX11WindowSystem::CState::hostWindowFor(const CX11View& view) const
{
    if (view.hostWindow())
        return view.hostWindow();
    for (const CX11View* other : views)
        if (other->hostWindow())
            return other->hostWindow();
    return 0;
}

void CX11WindowSystem::CState::forwardCurrentKey(const CX11View& view)
{
    const Window host = hostWindowFor(view);
    if (!currentKey || !host)
        return;
    XEvent copy{};
    copy.xkey = *currentKey;
    copy.xkey.window = host;
    copy.xkey.subwindow = None;
    copy.xkey.send_event = True;
    lastForwardedKey = copy.xkey;
    // To the host's window, or up to the first of its ancestors that takes keys.
    CErrorTrap trap(display);
    XSendEvent(display, host, True, copy.type == KeyPress ? KeyPressMask : KeyReleaseMask, &copy);
}

bool CX11WindowSystem::CState::isForwardedKey(const XKeyEvent& key) const
{
    return key.send_event && lastForwardedKey.type == key.type && lastForwardedKey.keycode == key.keycode &&
           lastForwardedKey.state == key.state && lastForwardedKey.time == key.time;
}

void CX11WindowSystem::CState::updatePopupGrab()
{
    // The topmost popup list that closes on an outside press, if one shows.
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
    // host's top-level window, which keeps its own focus), unless it has it.
    Window hosted = 0;
    for (const CX11View* view : views)
        if (view->hostWindow() && !hosted)
            hosted = view->xWindow();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (hosted && focus != hosted) {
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
        // of ours holds it for a text field now.
        const CX11View* view = viewOf(popupFocusView);
        if (focus == popupFocusView && !(view && view->hasKeyboardFocus())) {
            CErrorTrap trap(display);
            setFocus(focusBeforePopup > PointerRoot ? focusBeforePopup : Window(PointerRoot));
        }
        popupFocusView = 0;
        focusBeforePopup = 0;
    }
    XFlush(display);
}

void CX11WindowSystem::CState::setFocus(Window window)
{
    ownFocusSerial = NextRequest(display);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
}

bool CX11WindowSystem::CState::isActivationChange(const XFocusChangeEvent& event) const
{
    if (event.mode == NotifyGrab || event.mode == NotifyUngrab)
        return false;
    if (event.detail == NotifyInferior || event.detail == NotifyPointer)
        return false;
    return event.serial != ownFocusSerial;
}

int32_t CX11WindowSystem::CState::countClick(const XButtonEvent& event)
{
    constexpr Time kDoubleClickTime = 400;
    constexpr int kDoubleClickDistance = 4;
    const bool again = clickCount > 0 && event.button == clickButton && event.time - clickTime <= kDoubleClickTime &&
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
    CX11View* view = viewOf(event.xany.window);
    if (!view) {
        // The host's window around a view went or was hidden: the editor is closed, and
        // keeps neither the pointer nor the keyboard.
        if (event.type == UnmapNotify || event.type == DestroyNotify)
            for (const CX11View* hosted : views)
                if (hosted->hostWindow() && hosted->hostWindow() == event.xany.window) {
                    releasePopupGrab();
                    notifyActivation(false);
                    break;
                }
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
        // change nothing.
        if (isActivationChange(event.xfocus))
            notifyActivation(event.type == FocusIn);
        return;
    case ButtonPress:
    case ButtonRelease:
        // Under a popup's grab a press outside every window of ours is reported to the
        // popup, outside its bounds: it deactivates the editor's windows, and goes no
        // further (its release neither).
        if (event.type == ButtonPress && !view->isHosted() && grabWindow == view->xWindow() &&
            (event.xbutton.x < 0 || event.xbutton.y < 0 || event.xbutton.x >= int(view->bounds().width) ||
             event.xbutton.y >= int(view->bounds().height))) {
            outsidePresses |= 1u << (event.xbutton.button & 31u);
            notifyActivation(false);
            return;
        }
        if (event.type == ButtonRelease && (outsidePresses & (1u << (event.xbutton.button & 31u)))) {
            outsidePresses &= ~(1u << (event.xbutton.button & 31u));
            return;
        }
        break;
    case KeyPress:
    case KeyRelease:
        if (isForwardedKey(event.xkey))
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
        break;
    case EnterNotify:
    case LeaveNotify:
        pointer = {double(event.xcrossing.x_root), double(event.xcrossing.y_root)};
        modifierFlags = modifiersFromState(event.xcrossing.state);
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
        if (button == 0)
            down ? client->mouseDown(mouse) : client->mouseUp(mouse);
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
        if (!client || !view->hasTrackingAreas() || event.xcrossing.mode != NotifyNormal)
            break;
        CMouseEvent mouse;
        mouse.modifierFlags = modifiersFromState(event.xcrossing.state);
        event.type == EnterNotify ? client->mouseEntered(mouse) : client->mouseExited(mouse);
        break;
    }
    case KeyPress:
    case KeyRelease: {
        if (!client)
            break;
        char bytes[32];
        KeySym keysym = NoSymbol;
        XLookupString(&event.xkey, bytes, sizeof bytes, &keysym, nullptr);
        CKeyEvent key;
        key.keyCode = keyFromKeysym(keysym);
        key.characters = key.keyCode == CVirtualKey::Other ? utf16(characterFromKeysym(keysym)) : namedKeyText(key.keyCode);
        key.modifierFlags = modifiersFromState(event.xkey.state);
        if (key.keyCode == CVirtualKey::Other && key.characters.empty()) {
            // A modifier or a key that types nothing: the host's, unless a text field of
            // ours has the keyboard.
            currentKey = &event.xkey;
            if (!view->hasKeyboardFocus())
                forwardCurrentKey(*view);
            currentKey = nullptr;
            break;
        }
        currentKey = &event.xkey;
        event.type == KeyPress ? client->keyDown(key) : client->keyUp(key);
        currentKey = nullptr;
        break;
    }
    default:
        break;
    }
}

// ---- the clipboard ----------------------------------------------------------------------

void CX11WindowSystem::CState::answerSelectionRequest(const XSelectionRequestEvent& request)
{
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // Old clients name no property: the target serves as one.
    const Atom property = request.property != None ? request.property : request.target;
    reply.xselection.property = None;
    // The requestor may be gone by now.
    CErrorTrap trap(display);
    if (request.selection == clipboardAtom && request.target == targetsAtom) {
        const Atom targets[] = {targetsAtom, utf8Atom, XA_STRING};
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets), 3);
        reply.xselection.property = property;
    } else if (request.selection == clipboardAtom && (request.target == utf8Atom || request.target == XA_STRING)) {
        XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offeredText.data()), int(offeredText.size()));
        reply.xselection.property = property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
}

namespace {

// The process's clipboard offered as the CLIPBOARD selection, and another program's read.
class CX11Selection final : public CSystemClipboard
{
public:
    explicit CX11Selection(CX11WindowSystem::CState& state) : mState(state) {}

    void textSet(const std::string& utf8) override
    {
        mState.offeredText = utf8;
        XSetSelectionOwner(mState.display, mState.clipboardAtom, mState.selectionWindow, CurrentTime);
        XFlush(mState.display);
    }

    bool readForeignText(std::string& utf8) override
    {
        const Window owner = XGetSelectionOwner(mState.display, mState.clipboardAtom);
        if (owner == None || owner == mState.selectionWindow)
            return false;
        XDeleteProperty(mState.display, mState.selectionWindow, mState.propertyAtom);
        XConvertSelection(mState.display, mState.clipboardAtom, mState.utf8Atom, mState.propertyAtom,
                          mState.selectionWindow, CurrentTime);
        XFlush(mState.display);
        // The owner answers within a second or not at all; other events wait in the queue.
        constexpr int kAnswerWaitMs = 1000;
        XEvent answer{};
        bool answered = false;
        for (int waited = 0; waited <= kAnswerWaitMs && !answered; waited += 10) {
            answered = XCheckTypedWindowEvent(mState.display, mState.selectionWindow, SelectionNotify, &answer);
            if (!answered) {
                pollfd fd{ConnectionNumber(mState.display), POLLIN, 0};
                poll(&fd, 1, 10);
            }
        }
        if (!answered || answer.xselection.property == None)
            return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Up to 4 MB of text; larger (incremental) transfers are not taken.
        constexpr long kMaxLongs = 1 << 20;
        const int status = XGetWindowProperty(mState.display, mState.selectionWindow, mState.propertyAtom, 0,
                                              kMaxLongs, True, AnyPropertyType, &type, &format, &count, &after, &data);
        const bool text = status == Success && data && format == 8 &&
                          (type == mState.utf8Atom || type == XA_STRING) && after == 0;
        if (text)
            utf8.assign(reinterpret_cast<const char*>(data), count);
        if (data)
            XFree(data);
        return text;
    }

private:
    CX11WindowSystem::CState& mState;
};

} // namespace

// ---- the system -------------------------------------------------------------------------

std::unique_ptr<CX11WindowSystem> CX11WindowSystem::open(const char* displayName)
{
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return nullptr;
    auto state = std::make_unique<CState>();
    state->display = display;
    gLiveConnections.fetch_add(1, std::memory_order_relaxed);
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
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    if (XQueryPointer(display, s.root, &root, &child, &rootX, &rootY, &x, &y, &mask)) {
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
    s.selection = std::make_unique<CX11Selection>(s);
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

std::vector<CScreenInfo> CX11WindowSystem::screens() const
{
    const CRectF frame{0.0, 0.0, double(DisplayWidth(mState->display, mState->screen)), mState->screenHeight()};
    return {{frame, frame, 1.0}};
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
    if (was != mState->cursorHidden()) {
        for (CX11View* view : mState->views)
            mState->applyCursor(view->xWindow());
        XFlush(mState->display);
    }
}

void CX11WindowSystem::showCursor()
{
    const bool was = mState->cursorHidden();
    ++mState->showCount;
    if (was != mState->cursorHidden()) {
        for (CX11View* view : mState->views)
            mState->applyCursor(view->xWindow());
        XFlush(mState->display);
    }
}

void CX11WindowSystem::warpCursor(const CPointF& position)
{
    mState->pointer = {double(pixelPosition(position.x)), double(pixelPosition(position.y))};
    XWarpPointer(mState->display, None, mState->root, 0, 0, 0, 0, pixelPosition(position.x),
                 pixelPosition(position.y));
    XSync(mState->display, False);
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
    mState->displayAll();
}

} // namespace zek::platform
