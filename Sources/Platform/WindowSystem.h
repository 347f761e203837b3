#pragma once
// The window system as the editor's window classes see it: screens, top-level windows
// with one content view each, the cursor, and the pointer and keyboard state. Stands in
// for the NSWindow, NSView, NSScreen, NSCursor, NSEvent and CoreGraphics calls of the
// window layer, and the open and save panels (a provider of its own, fileDialogProvider,
// so that tests answer the panels while windows stay headless; a panel runs beside the
// editor and is polled, never waited for). Back-ends: CHeadlessWindowSystem (in-memory windows, injected input; every
// test and CI); the Linux host's X11 window plugs in here too.
//
// Conventions are those of the system the window classes were written for, kept here so
// that their geometry code runs as written:
//  - Frames of windows and screens are points in the global screen space with the origin
//    at the bottom left of the main display (the first screen) and y going up.
//  - A view's rectangles are points from the view's bottom left, y going up.
//  - The pointer position (pointerLocation, a warp target) is in global points with the
//    origin at the top left of the main display and y going down.
//  - Modifier flags use the bits of kModifier*; mouse buttons are numbered 0 (left),
//    1 (right), 2 (middle), 3 and 4 (back, forward) and on.
//
// Ownership: a window owns its content view, and a content view owns its client (the
// window layer's object behind it), so destroying a window destroys its client. Whoever
// creates a window owns it.
//
// Threads: the UI thread (the host's main thread) only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zek::platform {

class CRunLoop;
class CWindowView;

struct CPointF
{
    double x = 0.0;
    double y = 0.0;

    bool operator==(const CPointF&) const = default;
};

struct CRectF
{
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    bool operator==(const CRectF&) const = default;
};

// Modifier flags of events and of the keyboard state.
enum : uint32_t
{
    kModifierShift = 1u << 17,
    kModifierControl = 1u << 18,
    kModifierOption = 1u << 19,
    kModifierCommand = 1u << 20,
};

// The keys that events name by code rather than by text. The values are the key codes of
// the system the window classes were written for; a back-end maps its own codes to these.
enum class CVirtualKey : uint16_t
{
    Other = 0xFFFF, // a text key: its characters say what it is
    Return = 0x24,
    Tab = 0x30,
    Backspace = 0x33,
    Escape = 0x35,
    KeypadEnter = 0x4C,
    Home = 0x73,
    PageUp = 0x74,
    ForwardDelete = 0x75,
    End = 0x77,
    PageDown = 0x79,
    LeftArrow = 0x7B,
    RightArrow = 0x7C,
    DownArrow = 0x7D,
    UpArrow = 0x7E,
    // Modifiers that type with the next key: a back-end that names them hands them to
    // the view like other keys (characters empty; the press of Shift itself has no
    // kModifierShift yet, its release has it).
    Shift = 0x38,
    CapsLock = 0x39,
};

// A bare Shift or Caps Lock: typed for the key after it (a capital), not a key of its own.
constexpr bool isTypingModifier(CVirtualKey key)
{
    return key == CVirtualKey::Shift || key == CVirtualKey::CapsLock;
}

// One mouse or wheel event as the content view receives it.
struct CMouseEvent
{
    int32_t buttonNumber = 0;
    int32_t clickCount = 0;
    uint32_t modifierFlags = 0;
    double deltaY = 0.0; // wheel: positive away from the user
    // When the user pressed or released: seconds in the window system's clock of input
    // (the one CKeyEvent::time reads), however late the event is handled; 0 when unknown.
    // Only differences of two times mean anything; the clock never wraps (the X11
    // back-end's never gives 0 either), and the headless back-end's is the loop's clock.
    double time = 0.0;
};

// One key event: the key's code and the UTF-16 units it types.
struct CKeyEvent
{
    CVirtualKey keyCode = CVirtualKey::Other;
    std::u16string characters;
    uint32_t modifierFlags = 0;
    // When the user typed it, in the clock of CMouseEvent::time; 0 when unknown.
    double time = 0.0;
};

// What a drag over a view offers.
struct CDraggingInfo
{
    bool sourceAllowsCopy = true;
    bool hasFileNames = false;             // the pasteboard's types include file names
    std::vector<std::u16string> fileNames; // the file names, in order
};

// Operations a drop target answers.
enum : int32_t
{
    kDragOperationNone = 0,
    kDragOperationCopy = 1,
};

// Tracking area options: entered and exited, moved, always active.
inline constexpr uint32_t kTrackingAreaOptions = 0x43;

class CPlatformWindow;

// The callbacks of a content view, made by the back-end on the UI thread. Every one has
// a default that does nothing (drag callbacks: refuse).
class CContentViewClient
{
public:
    virtual ~CContentViewClient();

    // Part of the view (points from its bottom left) is to be drawn now.
    virtual void drawRect(const CRectF& rect);

    virtual void mouseDown(const CMouseEvent& event);
    virtual void mouseDragged(const CMouseEvent& event);
    virtual void mouseUp(const CMouseEvent& event);
    virtual void rightMouseDown(const CMouseEvent& event);
    virtual void rightMouseDragged(const CMouseEvent& event);
    virtual void rightMouseUp(const CMouseEvent& event);
    virtual void otherMouseDown(const CMouseEvent& event);
    virtual void otherMouseUp(const CMouseEvent& event);
    virtual void mouseMoved(const CMouseEvent& event);
    virtual void scrollWheel(const CMouseEvent& event);
    virtual void mouseEntered(const CMouseEvent& event);
    virtual void mouseExited(const CMouseEvent& event);
    virtual void keyDown(const CKeyEvent& event);
    virtual void keyUp(const CKeyEvent& event);

    // The view's window became active or stopped being so: the host's window around a
    // hosted view was activated or deactivated, the keyboard focus left the editor's
    // windows, or the pointer pressed outside all of them while a popup showed. Every
    // view of the back-end hears the change.
    virtual void windowDidBecomeKey();
    virtual void windowDidResignKey();

    // The user asked the window system to close the view's window (a window manager's
    // close); the window stays until its owner closes it.
    virtual void windowShouldClose();

    // The host hid the window that holds a hosted view (the view stays in it), or showed
    // it again. Only a hosted view's client hears these; the back-end hides the editor's
    // other windows with it and shows them again where they were.
    virtual void hostViewDidHide();
    virtual void hostViewDidShow();

    // The view was put into a window (or taken out of one).
    virtual void viewDidMoveToWindow();
    // The backing scale of the view changed.
    virtual void viewDidChangeBackingProperties();

    // A drag entered the view: kDragOperationCopy to accept, kDragOperationNone to refuse.
    virtual int32_t draggingEntered(const CDraggingInfo& info);
    // The drag was dropped on the view; true when it was taken.
    virtual bool performDragOperation(const CDraggingInfo& info);
};

// A content view: a rectangle of a window that draws and receives input.
class CPlatformView
{
public:
    virtual ~CPlatformView();
    CPlatformView(const CPlatformView&) = delete;
    CPlatformView& operator=(const CPlatformView&) = delete;

    // The view's bounds: (0, 0, width, height) in points.
    virtual CRectF bounds() const = 0;
    // Device pixels per point of the screen the view is on.
    virtual double backingScale() const = 0;
    // The window holding the view, or null (always null for a view in a host's view).
    virtual CPlatformWindow* window() const = 0;
    // Where the view lies on the screen: global points, bottom-left origin. A window's
    // content view fills its window (the default: the window's origin, the view's size;
    // all zeros without a window); a view in a host's view sits at its top left.
    virtual CRectF screenFrame() const;
    // The view lies inside a view the host gave (CWindowSystem::createHostedView).
    virtual bool isHosted() const { return false; }
    // Where the host's top-level window that holds a hosted view lies on the screen
    // (global points, bottom-left origin): the window a desktop's window manager moves,
    // its frame included, or on a server without one the top-level window. The view's
    // own screenFrame() (the default) for a view that is not hosted, or where the
    // back-end cannot tell.
    virtual CRectF hostWindowFrame() const;
    // A hosted view takes a new size in points; a window's content view follows its
    // window instead (the default does nothing).
    virtual void setFrameSize(double width, double height);
    // A hosted view leaves its host's view for good: it shows and hears nothing more
    // (destroying it does the same). The default does nothing.
    virtual void removeFromHostView();

    // Takes the client (the view keeps it until the view dies; null removes it).
    virtual void setClient(std::unique_ptr<CContentViewClient> client) = 0;
    virtual CContentViewClient* client() const = 0;

    // Marks part of the view (points from its bottom left) to be drawn at the next display
    // pass, through the client's drawRect.
    virtual void setNeedsDisplayInRect(const CRectF& rect) = 0;
    // Where drawRect draws: the view's surface, in points from its bottom left.
    virtual CWindowView& drawingSurface() = 0;

    // Tracking of the pointer over rect (points): entered, exited and moved callbacks.
    // Returns the area's id; removeTrackingArea with an unknown id does nothing.
    virtual int32_t addTrackingArea(const CRectF& rect, uint32_t options) = 0;
    virtual void removeTrackingArea(int32_t id) = 0;

    // The view takes dropped files from now on.
    virtual void registerForFileDrops() = 0;

    // The window system's id of the top-level window that another program's window
    // opened for the view (a file panel) belongs to, to stay above it: inside a host the
    // host's top-level window (the one a window manager manages), which the editor's
    // own windows belong to as well; else the view's own window. 0 (the default) for none.
    virtual uint64_t topLevelWindowId() const;

    // The view takes the keyboard (a text field of its client needs keys) or gives it
    // back to whoever had it before. Inside a host the editor holds the keyboard only
    // while it has to; the default does nothing.
    virtual void setKeyboardFocus(bool take);

    // A key event the view does not take goes on to the next responder (inside a host:
    // the host's window).
    virtual void passKeyDownToNextResponder(const CKeyEvent& event) = 0;
    virtual void passKeyUpToNextResponder(const CKeyEvent& event) = 0;
    // Drops key events queued behind the one being handled.
    virtual void flushBufferedKeyEvents() = 0;

protected:
    CPlatformView() noexcept = default;
};

// What the window layer decides for a window the back-end asks about.
class CPlatformWindowDelegate
{
public:
    virtual ~CPlatformWindowDelegate();
    virtual bool canBecomeKeyWindow() const = 0;
};

// Style bits of a window.
enum : uint32_t
{
    kWindowStyleBorderless = 0,
    kWindowStyleTitled = 1u << 0,
    kWindowStyleClosable = 1u << 1,
    kWindowStyleMiniaturizable = 1u << 2,
    kWindowStyleResizable = 1u << 3,
};

class CPlatformWindow
{
public:
    virtual ~CPlatformWindow();
    CPlatformWindow(const CPlatformWindow&) = delete;
    CPlatformWindow& operator=(const CPlatformWindow&) = delete;

    // The window's frame in global points (bottom-left origin).
    virtual CRectF frame() const = 0;
    // Asks for a new frame; the window system may refuse part of it, so read frame() back.
    virtual void setFrame(const CRectF& frame, bool display) = 0;
    virtual uint32_t styleMask() const = 0;
    virtual int32_t level() const = 0;
    virtual void setLevel(int32_t level) = 0;
    // A popup list that closes when the user presses outside it: while it shows, the
    // back-end reports such a press (wherever on the screen) as the editor losing the
    // activation, and hears no press of the host meanwhile. The one window property
    // that decides which windows take the pointer; helper windows (keypads) never do.
    virtual void setClosesOnOutsidePress(bool closes) = 0;
    virtual bool closesOnOutsidePress() const = 0;
    // One of the editor's own windows with a title bar of its own (settings, managers,
    // editors, dialogs): a desktop's window manager manages it, it takes the keyboard on
    // a click and stays above the host's window. Set before the window first shows;
    // popups, popup lists and helper windows never are.
    virtual void setDesktopWindow(bool desktop) = 0;
    virtual bool isDesktopWindow() const = 0;
    // Hands the drag that the left press being handled starts to the desktop's window
    // manager, which then moves the window itself: true when it took it; the press's
    // view then hears its release at once (the drag's moves and release go to the
    // manager). The default takes none.
    virtual bool moveByWindowManager();
    // The window's title, for the desktop's window lists (UTF-8); empty for none.
    virtual void setTitle(const std::string& title) = 0;
    virtual std::string title() const = 0;

    // Child windows move with their parent and stay above it.
    virtual void addChildWindow(CPlatformWindow* child) = 0;
    virtual void removeChildWindow(CPlatformWindow* child) = 0;
    virtual CPlatformWindow* parentWindow() const = 0;
    virtual std::vector<CPlatformWindow*> childWindows() const = 0;

    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
    // Makes the window the key window, if its delegate allows.
    virtual void makeKeyWindow() = 0;
    virtual bool isKeyWindow() const = 0;
    virtual void miniaturize() = 0;
    virtual void deminiaturize() = 0;
    virtual bool isMiniaturized() const = 0;
    // Takes the window off the screen for good; its owner destroys it.
    virtual void close() = 0;
    virtual bool isClosed() const = 0;

    virtual void setHasShadow(bool shadow) = 0;
    virtual bool hasShadow() const = 0;
    virtual void setDisplaysWhenScreenProfileChanges(bool displays) = 0;
    virtual bool displaysWhenScreenProfileChanges() const = 0;
    virtual void setAcceptsMouseMovedEvents(bool accepts) = 0;
    virtual bool acceptsMouseMovedEvents() const = 0;

    // The content view; the window owns it. Setting one destroys the one before (and its
    // client with it) and tells the new view's client that it moved to a window.
    virtual CPlatformView* contentView() const = 0;
    virtual void setContentView(std::unique_ptr<CPlatformView> view) = 0;
    virtual bool makeFirstResponder(CPlatformView* view) = 0;
    virtual CPlatformView* firstResponder() const = 0;

    // Not owned; null for none.
    virtual void setDelegate(CPlatformWindowDelegate* delegate) = 0;

protected:
    CPlatformWindow() noexcept = default;
};

struct CScreenInfo
{
    CRectF frame;        // global points, bottom-left origin
    CRectF visibleFrame; // the part not taken by the system's bars
    double backingScale = 1.0;
};

// The pointer and keyboard state at the moment of asking.
struct CInputSnapshot
{
    CPointF pointer;             // global points, top-left origin of the main display
    uint32_t modifierFlags = 0;  // kModifier* bits
    uint32_t pressedButtons = 0; // bit n: button n is down
};

// Tells when the display's top-level windows may have changed: a window of the root
// shown (a server without a window manager) or the window manager's list of its clients
// changed. For a search of another program's window (setWindowOfProcessTransientFor) that
// looks again only then, instead of polling the server. The watch has a connection of
// its own, which sends nothing once the watch is made: what it hears costs no round trip.
// Threads: the UI thread.
class CTopLevelWindowWatch
{
public:
    virtual ~CTopLevelWindowWatch();
    // The descriptor that turns readable when something arrives, for a run loop to watch
    // (CRunLoop::addDescriptorWatch); open while the watch lives.
    virtual int descriptor() const = 0;
    // Takes what arrived, without waiting: true when such a change came since the watch
    // was made or since the last call.
    virtual bool takeChanges() = 0;

protected:
    CTopLevelWindowWatch() noexcept = default;
};

class CWindowSystem
{
public:
    virtual ~CWindowSystem();
    CWindowSystem(const CWindowSystem&) = delete;
    CWindowSystem& operator=(const CWindowSystem&) = delete;

    // The screens; the first is the main display. Never empty.
    virtual std::vector<CScreenInfo> screens() const = 0;
    // The height of the main display: the axis every y flip turns around.
    double mainDisplayHeight() const;

    // A new window whose content fills contentRect (global points), not yet shown, with
    // an empty content view.
    virtual std::unique_ptr<CPlatformWindow> createWindow(const CRectF& contentRect, uint32_t styleMask) = 0;
    // A new view of the size of rect (points), in no window yet.
    virtual std::unique_ptr<CPlatformView> createView(const CRectF& rect) = 0;

    // Views inside a host's view: an editor embedded by its host. Whether this back-end
    // puts views into host views of a platform type, by the plug-in standard's names
    // ("X11EmbedWindowID" for an X11 window; the headless back-end takes its own,
    // kHeadlessHostViewType of Platform/HeadlessHostView.h). The default takes none.
    virtual bool acceptsHostViewType(const char* type) const;
    // Whether createHostedView can put a view into the host view behind handle (a handle
    // of an accepted type) now. The default: never.
    virtual bool canHostView(void* handle) const;
    // A view of the size of rect (points) inside the host view behind handle (a handle of
    // an accepted type, as the host gave it), at the host view's top left; null when the
    // back-end cannot use the handle (the default: always null). Destroying the view
    // takes it out of the host view.
    virtual std::unique_ptr<CPlatformView> createHostedView(void* handle, const CRectF& rect);

    virtual CInputSnapshot inputState() const = 0;

    // Counted: the cursor shows while hides and shows balance.
    virtual void hideCursor() = 0;
    virtual void showCursor() = 0;
    // Puts the pointer at a global position (top-left origin). No move event follows.
    virtual void warpCursor(const CPointF& position) = 0;

    // Takes the next event of the application's queue and dispatches it; with wait, waits
    // for one without limit. False when none came. The default has no queue: false.
    virtual bool dispatchNextEvent(bool wait);
    // Asks the application to quit. Inside a host the editor is not the application: the
    // default, and every back-end a plug-in uses, does nothing.
    virtual void terminateApplication();

    // Brings the window of another program (a file panel), found by the program's process
    // id, to the front and asks the desktop to give it the keyboard. False when no window
    // of it was found (the default finds none).
    virtual bool activateWindowOfProcess(int processId);
    // Makes the window of another program (a file panel), found by the program's process
    // id, transient for the window with that id (CPlatformView::topLevelWindowId): the
    // desktop's window manager keeps it above that window. For a panel program that
    // ignores the window it was attached to. False while no window of it shows, or when
    // either window went (the default finds none).
    virtual bool setWindowOfProcessTransientFor(int processId, uint64_t windowId);
    // A watch of the display's top-level windows that begins now (a change after this
    // returns is heard); null where the back-end has none (the default) or it cannot be
    // made.
    virtual std::unique_ptr<CTopLevelWindowWatch> watchTopLevelWindows();

    // A back-end with a connection of its own (X11): the descriptor its events arrive on,
    // for the host's run loop to watch; -1 (the default) for none.
    virtual int eventDescriptor() const;
    // Handles every event waiting on that connection, then draws what became invalid.
    // The default does nothing.
    virtual void processEvents();

protected:
    CWindowSystem() noexcept = default;
};

// ---- file dialogs ---------------------------------------------------------------------
// The open, save and folder panels the window layer shows for a file request. A panel is
// another program's window beside the editor: a provider starts it and returns at once,
// and the window layer polls the session from its run loop until the user has answered.
// Nothing here waits for the user.

enum class CFileDialogKind : int32_t
{
    Open = 0,   // one or more existing files
    Save = 1,   // a file name to write
    Folder = 2, // an existing folder
};

// One allowed file type: its extension without the dot ("cbf") and what it is called.
struct CFileDialogType
{
    std::string extension;
    std::string description;

    bool operator==(const CFileDialogType&) const = default;
};

// How a panel is set up. Texts are UTF-8.
struct CFileDialogPanel
{
    CFileDialogKind kind = CFileDialogKind::Open;
    std::string title; // what the panel is for, in its title bar ("Save Bank"); empty: the program's own
    std::vector<CFileDialogType> allowedFileTypes; // empty: any file
    bool allowsOtherFileTypes = false;
    bool extensionHidden = false;
    bool allowsMultipleSelection = false; // open panels only
    std::string nameFieldValue;           // proposed name; empty: none
    std::string folder;                   // where the panel starts; empty: the working folder
    uint64_t parentWindow = 0;            // the window system's id of the window it belongs to; 0: none

    bool operator==(const CFileDialogPanel&) const = default;
};

struct CFileDialogAnswer
{
    enum class Status
    {
        Chosen,      // paths holds the choice
        Cancelled,   // the user closed the panel without a choice
        Unavailable, // no panel could be shown; error says why
    };

    Status status = Status::Cancelled;
    std::vector<std::string> paths; // absolute, in the order the panel gave them
    std::string error;

    bool operator==(const CFileDialogAnswer&) const = default;
};

// One panel, from its start until the user has answered. Destroying a session whose panel
// still shows closes the panel (its program ended, nothing left behind).
class CFileDialogSession
{
public:
    virtual ~CFileDialogSession();
    // Never blocks. True once the panel has ended, answer then holding what it gave; from
    // then on it answers the same each time.
    virtual bool poll(CFileDialogAnswer& answer) = 0;
    // Brings the panel to the front (the user clicked the editor it blocks). The default
    // does nothing.
    virtual void bringToFront();
    // Has the loop's descriptors tell the panel's end, so that nobody polls it: ended runs
    // once, from the loop, when it has ended (poll then answers); it may destroy the
    // session. False when the session cannot (the default; a loop that takes no
    // descriptors): the caller polls. Owner thread of the loop, which must outlive the
    // session.
    virtual bool watchEnd(CRunLoop& loop, std::function<void()> ended);

protected:
    CFileDialogSession() noexcept = default;
};

// A session that has ended before it began: the answer is there at the first poll (a
// panel that could not be shown, a test's scripted answer).
class CAnsweredFileDialogSession final : public CFileDialogSession
{
public:
    explicit CAnsweredFileDialogSession(CFileDialogAnswer answer) : mAnswer(std::move(answer)) {}
    bool poll(CFileDialogAnswer& answer) override
    {
        answer = mAnswer;
        return true;
    }

private:
    CFileDialogAnswer mAnswer;
};

class CFileDialogProvider
{
public:
    virtual ~CFileDialogProvider();
    // Shows the panel and returns at once with its session, never null (a panel that
    // cannot be shown gives a session answered Unavailable). UI thread.
    virtual std::unique_ptr<CFileDialogSession> start(const CFileDialogPanel& panel) = 0;
};

// The provider in use: the one installed last, else the desktop's (DesktopFileDialog.h).
CFileDialogProvider& fileDialogProvider();

// Installs a provider for the scope's life and puts the previous one back after.
class CFileDialogProviderScope
{
public:
    explicit CFileDialogProviderScope(CFileDialogProvider& provider) noexcept;
    ~CFileDialogProviderScope();
    CFileDialogProviderScope(const CFileDialogProviderScope&) = delete;
    CFileDialogProviderScope& operator=(const CFileDialogProviderScope&) = delete;

private:
    CFileDialogProvider* mPrevious;
};

// Host views of the types no installed back-end takes: "X11EmbedWindowID" (an X11 window
// id) when this build has the X11 back-end. True also for the types windowSystem() takes.
bool isHostViewTypeSupported(const char* type);

// A back-end of its own for a view in a host view of the type, for the editor to install
// (CWindowSystemScope) whenever its code runs while the view lives: an X11 back-end with
// a new connection to the display named by DISPLAY for "X11EmbedWindowID". Null for the
// types windowSystem() takes itself (it serves) and when the display cannot be opened.
// Destroying the back-end closes its connection; its views and windows go first.
std::unique_ptr<CWindowSystem> openHostViewWindowSystem(const char* type);

// The back-end in use. Any code of the UI thread. Until one is installed a headless
// back-end with one default screen serves.
CWindowSystem& windowSystem();

// Installs a back-end for the scope's life and puts the previous one back after.
class CWindowSystemScope
{
public:
    explicit CWindowSystemScope(CWindowSystem& system) noexcept;
    ~CWindowSystemScope();
    CWindowSystemScope(const CWindowSystemScope&) = delete;
    CWindowSystemScope& operator=(const CWindowSystemScope&) = delete;

private:
    CWindowSystem* mPrevious;
};

} // namespace zek::platform
