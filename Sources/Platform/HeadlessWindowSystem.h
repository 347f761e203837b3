#pragma once
// A window system without a display: windows live in memory, each content view draws into
// an RGBA surface of its bounds times the backing scale, input is injected by the owner,
// and everything a window layer asks of the system (frames, order, cursor) is recorded for
// tests to read.
//
// Screens: one 1920 x 1080 main display at scale 1 whose visible frame ends 25 points
// below its top (the menu bar), unless setScreens gives others.
//
// Windows are borderless: a window's content view fills its frame. setFrame applies the
// frame except a width the owner refused (refuseWidth): then the width stays as it was,
// as a window manager that keeps its own idea of the size would.
//
// Display: setNeedsDisplayInRect grows a view's invalid rectangle (the bounding box of
// every request, clipped to the bounds); display() gives every visible window whose view
// has one a drawRect with it, then forgets it. A window coming on screen (orderFront of a
// hidden window) and a view whose surface is made anew (a new size or backing scale) are
// wholly invalid, as a window system exposes a window it maps or resizes.
//
// Injection. Positions are points from the top left of the window's content view; the
// pointer moves there first (so a read of inputState sees it), and the matching callback
// goes to the view's client:
//   mouseDown / mouseUp      button 0: mouseDown/mouseUp, 1: rightMouse*, others: otherMouse*
//   mouseMove                with button 0 or 1 held: mouseDragged / rightMouseDragged; with
//                            none held: mouseMoved, only while the window accepts moves
//   wheel                    scrollWheel with the delta at the pointer
//   keyDown / keyUp          to the first responder (the content view)
//   enter / exit             mouseEntered / mouseExited, when a tracking area is installed
//   dropFiles                draggingEntered, then performDragOperation when accepted;
//                            returns whether it was taken
//   setBackingScale          every view of the window resizes its surface and hears
//                            viewDidChangeBackingProperties
//   setActive                every view hears windowDidBecomeKey / windowDidResignKey
//   closeFromDesktop         the window's content view hears windowShouldClose, as when
//                            the user closes the window through the window manager
//   queueEvent               an event of the application's queue, run by dispatchNextEvent
// Mouse and key events carry the time of inputTime (the test's clock). A view in a host
// record takes mouseDown, mouseUp and mouseMove the same way, from the view's top left
// (mouseMove without a button held: always mouseMoved, as a host's window hands on moves).
//
// Host views: the back-end takes kHeadlessHostViewType (Platform/HeadlessHostView.h). A
// hosted view sits at the host record's top left with the record's backing scale, one
// view per record; going in, it is wholly invalid (the host shows it) and publishes its
// display entry and pixels in the record; display() draws it too. The host's window
// around it is the one the record names, read when asked (a host moves its window by
// changing the record).
//
// Threads: one thread (the owner's UI thread).

#include "Platform/HeadlessHostView.h"
#include "Platform/WindowSystem.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zek::platform {

class CHeadlessWindowView;
class CHeadlessWindow;
class CHeadlessView;

class CHeadlessWindowSystem final : public CWindowSystem
{
public:
    CHeadlessWindowSystem();
    ~CHeadlessWindowSystem() override;

    // ---- CWindowSystem --------------------------------------------------------------
    std::vector<CScreenInfo> screens() const override { return mScreens; }
    std::unique_ptr<CPlatformWindow> createWindow(const CRectF& contentRect, uint32_t styleMask) override;
    std::unique_ptr<CPlatformView> createView(const CRectF& rect) override;
    CInputSnapshot inputState() const override { return mInput; }
    void hideCursor() override { ++mHideCount; }
    void showCursor() override { ++mShowCount; }
    void warpCursor(const CPointF& position) override;
    // Runs the oldest queued event (queueEvent); never waits: false when none is queued.
    bool dispatchNextEvent(bool wait) override;
    // Counts the request and does nothing else.
    void terminateApplication() override { ++mTerminateCount; }
    // kHeadlessHostViewType only.
    bool acceptsHostViewType(const char* type) const override;
    // False for a null handle, a record of another size or one that holds a view already.
    bool canHostView(void* handle) const override;
    // Null where canHostView is false.
    std::unique_ptr<CPlatformView> createHostedView(void* handle, const CRectF& rect) override;

    // ---- set-up -----------------------------------------------------------------------
    // Replaces the screens (an empty list keeps the default one).
    void setScreens(std::vector<CScreenInfo> screens);
    static CScreenInfo defaultScreen();

    // ---- what was asked -------------------------------------------------------------
    int hideCount() const { return mHideCount; }
    int showCount() const { return mShowCount; }
    bool isCursorVisible() const { return mHideCount <= mShowCount; }
    // Every warp target, in order.
    const std::vector<CPointF>& warps() const { return mWarps; }
    // The live windows, in creation order.
    std::vector<CPlatformWindow*> windows() const;
    // How often the application was asked to quit.
    int terminateCount() const { return mTerminateCount; }

    // ---- injection --------------------------------------------------------------------
    void setPointer(const CPointF& global) { mInput.pointer = global; }
    void setModifierFlags(uint32_t flags) { mInput.modifierFlags = flags; }
    void setPressedButtons(uint32_t buttons) { mInput.pressedButtons = buttons; }

    void mouseDown(CPlatformWindow& window, double x, double y, int32_t button, int32_t clicks, uint32_t modifiers);
    void mouseUp(CPlatformWindow& window, double x, double y, int32_t button, int32_t clicks, uint32_t modifiers);
    void mouseMove(CPlatformWindow& window, double x, double y, uint32_t modifiers);
    void mouseDown(CPlatformView& hosted, double x, double y, int32_t button, int32_t clicks, uint32_t modifiers);
    void mouseUp(CPlatformView& hosted, double x, double y, int32_t button, int32_t clicks, uint32_t modifiers);
    void mouseMove(CPlatformView& hosted, double x, double y, uint32_t modifiers);
    void wheel(CPlatformWindow& window, double dy, uint32_t modifiers = 0);
    void keyDown(CPlatformWindow& window, CVirtualKey key, const std::u16string& text, uint32_t modifiers);
    void keyUp(CPlatformWindow& window, CVirtualKey key, const std::u16string& text, uint32_t modifiers);
    void enter(CPlatformWindow& window);
    void exit(CPlatformWindow& window);
    bool dropFiles(CPlatformWindow& window, double x, double y, const std::vector<std::u16string>& files,
                   bool sourceAllowsCopy = true);
    void setBackingScale(CPlatformWindow& window, double scale);
    // The application's windows become active or stop being so (the host's window was
    // activated or deactivated, the keyboard went elsewhere): every view's client hears
    // windowDidBecomeKey or windowDidResignKey.
    void setActive(bool active);
    // The user closes the window through the window manager (its close button, a key of
    // the desktop's): the content view's client hears windowShouldClose.
    void closeFromDesktop(CPlatformWindow& window);
    // An event for the application's queue, run by dispatchNextEvent.
    void queueEvent(std::function<void()> event) { mEvents.push_back(std::move(event)); }
    size_t queuedEventCount() const { return mEvents.size(); }

    // One display pass over every visible window.
    void display();
    // The clock of input events: the calling thread's run loop (a test's injected
    // clock), in seconds.
    static double inputTime();

    // The headless parts behind the interfaces.
    static CHeadlessWindow& headless(CPlatformWindow& window);
    static CHeadlessView& headless(CPlatformView& view);

private:
    friend class CHeadlessWindow;
    friend class CHeadlessView;

    CPointF toGlobal(CPlatformWindow& window, double x, double y) const;
    CMouseEvent mouseEvent(int32_t button, int32_t clicks, uint32_t modifiers);
    // The press or release at the global point, to the view's client.
    void mouseButton(CPlatformView* view, const CPointF& global, int32_t button, int32_t clicks, uint32_t modifiers,
                     bool down);
    void mouseMoveIn(CPlatformView* view, const CPointF& global, uint32_t modifiers, bool acceptsMoves);
    // A point of a hosted view (from its top left) on the screen (top-left origin).
    CPointF toGlobal(CPlatformView& hosted, double x, double y) const;

    std::vector<CScreenInfo> mScreens;
    CInputSnapshot mInput;
    int mHideCount = 0;
    int mShowCount = 0;
    std::vector<CPointF> mWarps;
    int mTerminateCount = 0;
    std::deque<std::function<void()>> mEvents;
    std::vector<CHeadlessWindow*> mWindows; // live, creation order; not owned
    std::vector<CHeadlessView*> mHostedViews; // live views in host records; not owned
};

// The recorded state of a headless window.
class CHeadlessWindow final : public CPlatformWindow
{
public:
    enum class Action
    {
        OrderFront,
        OrderOut,
        MakeKey,
        Miniaturize,
        Deminiaturize,
        Close,
    };

    CHeadlessWindow(CHeadlessWindowSystem* system, const CRectF& frame, uint32_t styleMask);
    ~CHeadlessWindow() override;

    CRectF frame() const override { return mFrame; }
    void setFrame(const CRectF& frame, bool display) override;
    uint32_t styleMask() const override { return mStyleMask; }
    int32_t level() const override { return mLevel; }
    void setLevel(int32_t level) override { mLevel = level; }
    void setClosesOnOutsidePress(bool closes) override { mClosesOnOutsidePress = closes; }
    bool closesOnOutsidePress() const override { return mClosesOnOutsidePress; }
    void setDesktopWindow(bool desktop) override { mDesktopWindow = desktop; }
    bool isDesktopWindow() const override { return mDesktopWindow; }
    void setTitle(const std::string& title) override { mTitle = title; }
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
    void miniaturize() override;
    void deminiaturize() override;
    bool isMiniaturized() const override { return mMiniaturized; }
    void close() override;
    bool isClosed() const override { return mClosed; }
    void setHasShadow(bool shadow) override { mShadow = shadow; }
    bool hasShadow() const override { return mShadow; }
    void setDisplaysWhenScreenProfileChanges(bool displays) override { mDisplaysOnProfileChange = displays; }
    bool displaysWhenScreenProfileChanges() const override { return mDisplaysOnProfileChange; }
    void setAcceptsMouseMovedEvents(bool accepts) override { mAcceptsMoves = accepts; }
    bool acceptsMouseMovedEvents() const override { return mAcceptsMoves; }
    CPlatformView* contentView() const override;
    void setContentView(std::unique_ptr<CPlatformView> view) override;
    bool makeFirstResponder(CPlatformView* view) override;
    CPlatformView* firstResponder() const override { return mFirstResponder; }
    void setDelegate(CPlatformWindowDelegate* delegate) override { mDelegate = delegate; }

    // Test controls and records.
    // setFrame keeps the old width whenever it is asked for this one.
    void refuseWidth(double width) { mRefusedWidths.push_back(width); }
    const std::vector<Action>& actions() const { return mActions; }
    // Every frame setFrame was asked for, in order.
    const std::vector<CRectF>& frameRequests() const { return mFrameRequests; }
    int makeFirstResponderCount() const { return mMakeFirstResponderCount; }

private:
    friend class CHeadlessWindowSystem;

    CHeadlessWindowSystem* mSystem;
    CRectF mFrame;
    uint32_t mStyleMask;
    int32_t mLevel = 0;
    bool mClosesOnOutsidePress = false;
    bool mDesktopWindow = false;
    std::string mTitle;
    CHeadlessWindow* mParent = nullptr;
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
    std::vector<double> mRefusedWidths;
    std::vector<Action> mActions;
    std::vector<CRectF> mFrameRequests;
    int mMakeFirstResponderCount = 0;
};

// The recorded state of a headless content view.
class CHeadlessView final : public CPlatformView
{
public:
    struct CTrackingArea
    {
        int32_t id = 0;
        CRectF rect;
        uint32_t options = 0;
    };

    CHeadlessView(const CRectF& rect, double backingScale);
    ~CHeadlessView() override;

    CRectF bounds() const override { return {0.0, 0.0, mSize.width, mSize.height}; }
    double backingScale() const override { return mBackingScale; }
    CPlatformWindow* window() const override { return mWindow; }
    // In a host record: at the record's top left.
    CRectF screenFrame() const override;
    bool isHosted() const override { return mHost != nullptr; }
    // In a host record that gives its window: that window; else the view's screenFrame.
    CRectF hostWindowFrame() const override;
    // Only in a host record: the surface is made again at the new size.
    void setFrameSize(double width, double height) override;
    void removeFromHostView() override;
    void setClient(std::unique_ptr<CContentViewClient> client) override;
    CContentViewClient* client() const override { return mClient.get(); }
    void setNeedsDisplayInRect(const CRectF& rect) override;
    CWindowView& drawingSurface() override;
    int32_t addTrackingArea(const CRectF& rect, uint32_t options) override;
    void removeTrackingArea(int32_t id) override;
    void registerForFileDrops() override { mTakesFileDrops = true; }
    void setKeyboardFocus(bool take) override { mHasKeyboardFocus = take; }
    void passKeyDownToNextResponder(const CKeyEvent& event) override;
    void passKeyUpToNextResponder(const CKeyEvent& event) override;
    void flushBufferedKeyEvents() override { ++mFlushCount; }

    // The surface: bounds x backing scale pixels, rows from the top (Platform/HeadlessWindowView.h).
    const CHeadlessWindowView& surface() const;
    // The rectangle waiting for the next display pass; empty when none.
    CRectF invalidRect() const { return mInvalid; }
    const std::vector<CTrackingArea>& trackingAreas() const { return mTrackingAreas; }
    bool takesFileDrops() const { return mTakesFileDrops; }
    // Key events passed on to the next responder (key downs and ups).
    const std::vector<CKeyEvent>& passedKeyEvents() const { return mPassedKeys; }
    int flushCount() const { return mFlushCount; }
    // The view holds the keyboard (setKeyboardFocus).
    bool hasKeyboardFocus() const { return mHasKeyboardFocus; }

    // Back-end use.
    void attachToWindow(CPlatformWindow* window);
    void setBackingScale(double scale);
    // Draws the invalid rectangle through the client; nothing when there is none.
    void displayIfNeeded();
    // Goes into a host record (see the system); leaves it when it dies.
    void enterHost(CHeadlessWindowSystem* system, ZekHeadlessParent* host);
    ZekHeadlessParent* host() const { return mHost; }
    // The record's display entry: a display pass of the record's view, then its pixels.
    static void displayHosted(ZekHeadlessParent* record);

private:
    friend class CHeadlessWindowSystem;
    class CScaledSurface;
    // Made at the first use after a change of size or scale.
    CScaledSurface& scaledSurface() const;
    // The record's pixels: the surface as it is now.
    void publishPixels();

    CRectF mSize;
    double mBackingScale;
    CPlatformWindow* mWindow = nullptr;
    std::unique_ptr<CContentViewClient> mClient;
    mutable std::unique_ptr<CScaledSurface> mSurface;
    CRectF mInvalid;
    std::vector<CTrackingArea> mTrackingAreas;
    int32_t mNextTrackingId = 1;
    bool mTakesFileDrops = false;
    std::vector<CKeyEvent> mPassedKeys;
    int mFlushCount = 0;
    bool mHasKeyboardFocus = false;
    CHeadlessWindowSystem* mSystem = nullptr; // of a hosted view
    ZekHeadlessParent* mHost = nullptr;
};

} // namespace zek::platform
