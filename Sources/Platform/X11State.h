#pragma once
// The X11 back-end's own parts, behind CX11WindowSystem (Platform/X11WindowSystem.h,
// which tells what it does): the connection's state and the view and window classes,
// shared by its sources, each of one concern:
//   X11WindowSystem.cpp   the connection, event dispatch, the interface
//   X11Errors.cpp         the connection's errors kept to it, and the error trap
//   X11Views.cpp          views (child windows with back buffers) and windows (popups
//                         and the editor's own windows)
//   X11WindowManager.cpp  the editor's own windows as a window manager's clients: their
//                         hints, the manager's messages, and the keyboard on a press
//   X11XEmbed.cpp         the XEmbed client: its info and the embedder's messages
//   X11PopupGrab.cpp      the popup policy: which window grabs the pointer and when,
//                         presses outside it, and which focus changes are real
//   X11KeyForwarding.cpp  X keys as key events, and the keys handed on to the host
//   X11Placement.cpp      the screen, and frames between the interface's coordinates
//                         (bottom-left origin) and X's, windows kept on the screen, the
//                         host's top-level window around a hosted view
//   X11Clipboard.cpp      the CLIPBOARD selection
//
// Threads: the UI thread only.

#include "Platform/Clipboard.h"
#include "Platform/ImageCopy.h"
#include "Platform/X11WindowSystem.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zek::platform {

namespace x11 {

// ---- errors (X11Errors.cpp) --------------------------------------------------------------
// No error of our connections reaches the process-wide error handler (the host's, whose
// default ends the process), and we never set that handler: each connection of ours
// drops its own errors, noting them for the trap open on it.
void keepErrorsOnConnection(Display* display);

// Calls that may fail on what the host gave (a window id, a parent gone meanwhile) run
// inside a trap: the errors of its connection are noted while it is open, synchronised
// before and after. Traps may nest; an error goes to the innermost on its connection.
class CErrorTrap
{
public:
    explicit CErrorTrap(Display* display);
    ~CErrorTrap() { finish(); }
    CErrorTrap(const CErrorTrap&) = delete;
    CErrorTrap& operator=(const CErrorTrap&) = delete;

    // True when no error came since the trap was set.
    bool finish();

    struct CHooks; // the connection's converters (X11Errors.cpp), which note errors here

private:
    Display* mDisplay;   // null once finished
    CErrorTrap* mOuter = nullptr;
    int mError = 0;
    bool mFailed = false;
};

// A size in whole pixels, at least 1 (X refuses windows of size 0).
inline unsigned int pixelSize(double points)
{
    const double p = std::round(points);
    return p >= 1.0 && p < 32768.0 ? static_cast<unsigned int>(p) : 1u;
}

inline int pixelPosition(double points)
{
    const double p = std::round(points);
    return p > -32768.0 && p < 32768.0 ? static_cast<int>(p) : 0;
}

inline uint32_t modifiersFromState(unsigned int state)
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
inline uint32_t buttonsFromState(unsigned int state)
{
    return ((state & Button1Mask) ? 1u : 0u) | ((state & Button3Mask) ? 2u : 0u) | ((state & Button2Mask) ? 4u : 0u);
}

inline constexpr long kViewEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                    EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask |
                                    FocusChangeMask;

// XEmbed (freedesktop.org's protocol of embedded windows): the client's info property
// holds {version, flags}; messages are ClientMessages of type _XEMBED with {time,
// message, detail, data1, data2}.
inline constexpr long kXEmbedVersion = 0;
inline constexpr long kXEmbedMapped = 1; // the info's flag: the client wants to be mapped
enum : long
{
    kXEmbedEmbeddedNotify = 0,
    kXEmbedWindowActivate = 1,
    kXEmbedWindowDeactivate = 2,
    kXEmbedRequestFocus = 3,
    kXEmbedFocusIn = 4,
    kXEmbedFocusOut = 5,
};

// EWMH's _NET_WM_MOVERESIZE: a move that follows the pointer, and the cancel of one.
inline constexpr long kMoveResizeMove = 8;
inline constexpr long kMoveResizeCancel = 11;

// Window levels as the window layer sets them (those of the system it was written for):
// a modal panel's, and a popup menu's (popups and helper windows).
inline constexpr int32_t kModalWindowLevel = 8;
inline constexpr int32_t kPopupWindowLevel = 101;

// Up from window (itself included): the first that carries the property mark (None:
// none is looked for), else the child of the root that it lies in (a window manager's
// frame, or a top-level window on a server without one); 0 for none. Under its own
// error trap (X11WindowManager.cpp).
Window topLevelOf(Display* display, Window window, Atom mark = None);

// The clock of input (CMouseEvent::time, CKeyEvent::time) made of the server's event
// times: 32-bit milliseconds that wrap every 49.7 days, carried on in 64 bits, so that
// the difference of two times is what passed between them across a wrap too. An event
// without a time (CurrentTime, 0: one another program made up) has the last time seen,
// in the same base, never the loop's clock. Never 0 (the window layer's "unknown"): the
// first time seen counts from 2^32 ms.
class CInputClock
{
public:
    double seconds(Time serverTime)
    {
        const auto now = uint32_t(serverTime);
        if (now != 0) {
            // The step from the last time, either way (events come slightly out of order).
            mMilliseconds = mSeen ? mMilliseconds + int32_t(now - mLast) : kFirst + now;
            mLast = now;
            mSeen = true;
        }
        return double(mMilliseconds) * 1e-3;
    }

private:
    static constexpr int64_t kFirst = int64_t(1) << 32;
    int64_t mMilliseconds = kFirst;
    uint32_t mLast = 0;
    bool mSeen = false;
};

class CX11View;
class CX11Window;

} // namespace x11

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
    x11::CInputClock inputClock;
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
    // Keys held while another client's grab froze the pointer (X11KeyForwarding.cpp, the
    // order of input), in the order they came; since when on the loop's clock.
    static constexpr uint64_t kKeyHoldLimit = 2'000'000'000;
    bool pointerFrozen = false;
    bool handingHeldKeys = false;
    std::vector<XEvent> heldKeys;
    uint64_t keysHeldSince = 0;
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
    // The request serials of our focus moves whose events are not all read yet, first
    // and last: the focus events they caused carry a serial between the two.
    unsigned long ownFocusFirst = 0;
    unsigned long ownFocusLast = 0;
    bool ownFocusPending = false;
    // The window manager's atoms (ICCCM, EWMH, Motif).
    Atom wmProtocolsAtom = 0;
    Atom wmDeleteWindowAtom = 0;
    Atom wmTakeFocusAtom = 0;
    Atom wmStateAtom = 0;
    Atom netWmWindowTypeAtom = 0;
    Atom netWmWindowTypeDialogAtom = 0;
    Atom netWmWindowTypeUtilityAtom = 0;
    Atom netWmStateAtom = 0;
    Atom netWmStateModalAtom = 0;
    Atom motifWmHintsAtom = 0;
    Atom netWmMoveResizeAtom = 0;
    Atom netSupportedAtom = 0;
    Atom netWmNameAtom = 0;
    // The view whose left press a window manager's move took over: its release is
    // heard once the press is handled.
    Window pressTakenByManager = 0;
    // The window whose move the manager was asked to make, until the left button's next
    // press: a release that still comes to us came before the manager took the pointer.
    Window managerMoveWindow = 0;
    // The hosted view pressed last, and how many more times it takes the keyboard back:
    // a window manager that gives the keyboard on a click (openbox, when another window
    // had it) may give it to the host's top-level window after the press was handled,
    // after a text field the press opened took it, and a host may then pass it on inside
    // its window (ICCCM's WM_TAKE_FOCUS). Counted, so that a host that wants the keyboard
    // back each time gets it in the end. 0 after a press in one of the editor's own
    // windows.
    static constexpr int kClickFocusTakes = 2;
    Window clickFocusView = 0;
    int clickFocusTakesLeft = 0;
    // The host's windows around the hosted views (each host window and its ancestors up
    // to the root's child: a window manager's frame, or the top-level window), whose
    // structure events we hear; and whether the hosted views were shown on the screen
    // when last looked at (a host hides its window and keeps the view).
    std::vector<Window> watchedHostWindows;
    bool hostShown = true;
    std::vector<x11::CX11View*> views;     // live, not owned
    std::vector<x11::CX11Window*> windows; // live, not owned
    // Read by posted display passes: empty once the connection is gone.
    std::shared_ptr<CState*> alive = std::make_shared<CState*>(this);

    bool cursorHidden() const { return hideCount > showCount; }
    double screenHeight() const { return double(DisplayHeight(display, screen)); }
    x11::CX11View* viewOf(Window window) const;
    // The top-level window of ours that is window, or null.
    x11::CX11Window* windowOf(Window window) const;
    // Whether the X focus is on a window of ours now.
    bool focusIsOurs() const;
    // The keyboard focus is now in the top-level window that holds the view (for a hosted
    // view: the host's window around the editor).
    bool focusIsInTopLevelOf(const x11::CX11View& view) const;
    // Where the pointer is now on the screen and the buttons and modifiers held; false
    // when it is on another screen.
    bool queryPointer(int& rootX, int& rootY, unsigned int& mask) const;
    void applyCursor(Window window) const;
    // The cursor of the moment on every view's window.
    void applyCursorToViews() const;
    void requestDisplay();
    void displayAll();
    void dispatch(XEvent& event);
    int32_t countClick(const XButtonEvent& event);
    void answerSelectionRequest(const XSelectionRequestEvent& request);
    // Every view hears that the editor's windows became active or stopped being so.
    void notifyActivation(bool active);
    // XEmbed (X11XEmbed.cpp): the client's info on a hosted view's window, put there
    // before it is mapped; the embedder asked for the focus; its messages on our window.
    void announceXEmbed(Window window);
    void requestXEmbedFocus(Window embedder);
    void handleXEmbed(x11::CX11View& view, const XClientMessageEvent& message);
    // Placement (X11Placement.cpp): a frame of the interface (bottom-left origin) as the
    // X geometry of a top-level window, kept on the screen; the frame an X rectangle is.
    XRectangle windowGeometry(const CRectF& frame) const;
    CRectF frameOf(int x, int y, unsigned int width, unsigned int height) const;
    // The host's window keys go to: a hosted view's parent (the first hosted view's for a
    // popup); 0 for none.
    Window hostWindowFor(const x11::CX11View& view) const;
    // The key event of an X key (X11KeyForwarding.cpp), its time on inputClock.
    CKeyEvent keyEventFrom(XKeyEvent& event);
    // Hands the key event being dispatched to the host's window.
    void forwardCurrentKey(const x11::CX11View& view);
    // The order of input (X11KeyForwarding.cpp): a crossing may start or end a freeze of
    // the pointer; a key is held while it lasts (true: held); before a pointer event the
    // keys typed before it go, the freeze over; after a batch of events the rest go once
    // it is over (or held too long).
    void notePointerFreeze(const XCrossingEvent& crossing);
    bool holdKey(const XEvent& event);
    void handHeldKeysBefore(Time pointerTime);
    void handHeldKeysAfterBatch();
    // Dispatches keys that were held, none of them held again.
    void dispatchHeldKeys(std::vector<XEvent> keys);
    bool isForwardedKey(const XKeyEvent& key) const;
    // While a popup list that closes on an outside press shows, presses anywhere come to
    // us (a press outside every window of ours deactivates the editor) and the editor's
    // hosted view holds the keyboard (Escape closes the list).
    void updatePopupGrab();
    // Ends the grab and gives the keyboard back, at once (the host hid or removed us).
    void releasePopupGrab();
    // Moves the X focus, remembering that the focus events it causes are our own.
    void setFocus(Window window, Time time = CurrentTime);
    // Gives the keyboard back after a view of ours held it: to before (who had it), or,
    // when that is none or gone, to the host's window; never to nothing.
    void restoreFocus(Window before, const x11::CX11View& view);
    // Who the keyboard goes back to when a view takes it from focus: the window that
    // had it before a popup list's view took it for the list, else focus itself.
    Window focusOwnerBehind(Window focus) const;
    // A focus event that says the editor lost or gained the activation for real: not
    // one of our grab, of a move inside our windows, or of a focus move of ours.
    bool isActivationChange(const XFocusChangeEvent& event) const;
    // The editor's own windows as a window manager's clients (X11WindowManager.cpp):
    // the atoms, once; the host's top-level window (its manager's client, or the root's
    // child), or 0; the hints put on before the first map; the geometry hints again
    // after a move; the manager's messages and notices on the top-level window; a press
    // in a managed window's view gives it the keyboard; the manager's own focus move on
    // a press in a hosted view.
    void internWindowManagerAtoms();
    Window hostTopLevel() const;
    // The host's windows (X11WindowManager.cpp): their structure events heard from the
    // hosted views' host windows up (again after a reparenting); whether a hosted view is
    // on the screen now; a structure event of one of them: the editor's windows follow
    // the hosted view, hidden with it (popups closed, the keyboard given back, every view
    // deactivated, the hosted views' clients told) and shown again where they were.
    void watchHostWindows();
    bool isHostShown() const;
    void handleHostWindowEvent(const XEvent& event);
    // The editor's windows hidden with the hosted view, or shown again with it.
    void setHostShown(bool shown);
    // Titles (X11WindowManager.cpp): WM_NAME and _NET_WM_NAME, UTF-8.
    void setTitle(Window window, const std::string& title);
    void manage(x11::CX11Window& window, bool dialog);
    void setManagedGeometryHints(const x11::CX11Window& window);
    void focusContentOf(const x11::CX11Window& window, Time time);
    void handleWindowEvent(x11::CX11Window& window, const XEvent& event);
    void takeFocusOnPress(const x11::CX11View& view);
    // Before a press in a view is handled: notes the view (clickFocusView).
    void noteClickToFocus(const x11::CX11View& view);
    // A view's FocusOut that is such a move (the keyboard gone elsewhere inside the host's
    // top-level window, or its frame, while the pointer stays over the view) after the
    // view took the keyboard for a text field: the view takes it back, and the user has
    // not left the editor. True when taken so.
    bool takeBackFromClickToFocus(const x11::CX11View& view, const XFocusChangeEvent& event);
    // Asks the window manager to move the window from the pointer's press on (EWMH's
    // _NET_WM_MOVERESIZE), when the manager says it does so; true when asked.
    bool startManagerMove(const x11::CX11Window& window);
    // Sends the manager one of those messages about a window, from the left button at
    // the pointer.
    void sendMoveResize(Window window, long action);
    // The left release of a press the manager's move took over, come to us all the same
    // (a busy manager reads the request after it, and would then move the window with
    // the pointer until the next click): the move is cancelled (_NET_WM_MOVERESIZE_CANCEL)
    // and the release, heard already, goes no further. True when the event is taken so.
    bool takeReleaseOfManagerMove(const XButtonEvent& event);
    // A press the server reports to the grabbing popup outside it (outside every window
    // of ours), or the release of one: the editor's windows lose the activation at the
    // press, and neither goes further. True when the event is taken so.
    bool takeOutsidePress(const XButtonEvent& event, const x11::CX11View& view);
};

// The CLIPBOARD selection of the connection (X11Clipboard.cpp).
std::unique_ptr<CSystemClipboard> makeX11Selection(CX11WindowSystem::CState& state);

namespace x11 {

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
    // A hosted view: the root's child that holds it (X11Placement.cpp), where it was seen
    // last when it is gone.
    CRectF hostWindowFrame() const override;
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
    // The host's top-level window (a window manager's client, or the root's child) while a
    // hosted view lives; else its own window's, if any.
    uint64_t topLevelWindowId() const override;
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
    // Where a hosted view's window was on the screen when last asked (its top left).
    mutable XPoint mLastScreenPosition{0, 0};
    // The host's top-level window around a hosted view as found last, and where it was
    // when last asked (empty before).
    mutable Window mHostTopLevel = 0;
    mutable XRectangle mLastHostWindow{0, 0, 0, 0};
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

// ---- windows ----------------------------------------------------------------------------
// Popups, popup lists and helper windows are override-redirect windows. The editor's own
// windows (isDesktopWindow: settings, managers, editors and dialogs) become a window
// manager's clients at their first showing: transient for the host's top-level window, undecorated, with the input
// hint, WM_TAKE_FOCUS and WM_DELETE_WINDOW; a dialog type for a modal window (level 8
// and up, below the popups' 101), a utility type for the others. A modal window is
// transient for its parent window when that is a client too (the window that asked),
// and carries _NET_WM_STATE_MODAL. On a server without a
// window manager they show where they are put, as the popups do.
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
    void setDesktopWindow(bool desktop) override { mDesktopWindow = desktop; }
    bool isDesktopWindow() const override { return mDesktopWindow; }
    bool moveByWindowManager() override { return mManaged && mState.startManagerMove(*this); }
    void setTitle(const std::string& title) override;
    std::string title() const override { return mTitle; }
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
    // A window manager's client (decided at the first showing).
    bool isManaged() const { return mManaged; }
    // Where the window manager put a managed window.
    void noteManagedFrame(const CRectF& frame) { mFrame = frame; }
    // The content view's window while the popup shows, else 0.
    Window shownViewWindow() const
    {
        return mVisible && !mHiddenWithHost && mContentView ? static_cast<CX11View&>(*mContentView).xWindow() : 0;
    }
    // The host hid the window of the editor's hosted view: a shown window leaves the
    // screen with it (it stays visible to its owner), and comes back where it was (a
    // managed window: where its manager had put it) when the host shows it again.
    void hideWithHost();
    void showWithHost();

private:
    CX11WindowSystem::CState& mState;
    Window mXWindow = 0;
    CRectF mFrame;
    uint32_t mStyleMask;
    int32_t mLevel = 0;
    bool mClosesOnOutsidePress = false;
    bool mDesktopWindow = false;
    bool mManagementDecided = false;
    bool mManaged = false;
    bool mHiddenWithHost = false;
    std::string mTitle;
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

} // namespace x11

} // namespace zek::platform
