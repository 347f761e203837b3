#pragma once
// The window system of a Linux host: an X11 connection of its own, views as child windows
// of the window the host gives ("X11EmbedWindowID", the window's id as the parent
// pointer), popups the editor opens itself as override-redirect top-level windows, and
// its other windows as top-level windows a window manager manages (below).
//
// Presentation: each view keeps a back buffer of its size in the server's pixel format
// (XShm shared memory when the server offers it on this machine, else plain memory);
// drawRect draws into it and the drawn part goes to the window with XShmPutImage or
// XPutImage. A display pass runs after every batch of events (processEvents) and, when a
// view asks to be drawn, from a post on the thread's current run loop. Only 32-bit
// TrueColor visuals with 8-bit channels are taken (what every X server of today gives);
// on others no view is made.
//
// Events (processEvents, from the host's run loop when it sees the descriptor readable):
//   Expose              the exposed rectangle is drawn
//   ButtonPress/Release 1 left (0), 2 middle (2), 3 right (1); 4 and 5 the wheel (deltaY
//                       +1 and -1, away from the user first); 8 and 9 the extra buttons
//                       (3, 4) through otherMouse*; a press counts clicks (same button,
//                       400 ms, 4 pixels) and leaves the keyboard where it is
//   MotionNotify        mouseDragged / rightMouseDragged with those held, else mouseMoved
//   Enter/LeaveNotify   mouseEntered / mouseExited where tracking areas are installed
//   KeyPress/Release    through the keysym table into key codes and UTF-16 text (Shift
//                       and Caps Lock named), every key to the client, one that types
//                       nothing too; the keys a client passes to the next responder go to
//                       the host's window. Keys come after the pointer's events they
//                       were typed after (below)
//   FocusIn/Out         windowDidBecomeKey / windowDidResignKey to every view, for real
//                       changes only: not for grabs (NotifyGrab, NotifyUngrab), moves
//                       inside our windows or from one of ours to another, or the focus
//                       moves the back-end makes itself (a view taking or giving back the
//                       keyboard, a popup's)
//   ClientMessage       XEmbed from the embedder: embedded notify (the embedder is kept),
//                       window activate and focus in: windowDidBecomeKey to every view;
//                       window deactivate and focus out: windowDidResignKey, except while
//                       a popup holds the pointer grab (a host's answer to the focus the
//                       grab moved) or the X focus is on a window of ours (a host's
//                       answer to a text field of ours taking the keyboard, or to a
//                       click in one of the editor's windows); the others (modality,
//                       accelerators) are ignored
//   Unmap/Map/Reparent/DestroyNotify of the host's windows (each hosted view's host window
//                       and its ancestors up to the root's child, heard again after a
//                       window manager reparents them): when the hosted view leaves the
//                       screen (an unmap, or gone) the grab ends, the keyboard goes back,
//                       windowDidResignKey to every view, the back-end's windows leave the
//                       screen with it (still visible to their owners; one ordered to the
//                       front meanwhile waits) and the hosted views' clients hear
//                       hostViewDidHide; when it is on the screen again the windows come
//                       back where they were (a managed one where its manager had put it)
//                       and the clients hear hostViewDidShow
//   SelectionRequest    the clipboard's text, as UTF8_STRING or STRING (and TARGETS)
//
// Order of input. A window manager's click grab (openbox focuses and raises the window
// clicked, then replays the press) freezes the pointer at a press on a view until the
// manager has looked at it, while keys typed meanwhile come at once: keys typed 0 ms
// after a click's release would be handled before the click. From the grab's start (a
// view left with NotifyGrab for an ancestor of its window) until the pointer's events
// come again (NotifyUngrab, a press, release or motion) the keys are held, and handed on
// after the pointer's events from before them, by the server's times; at most kKeyHoldLimit
// of the loop's clock, for a grab whose end never shows here.
//
// The editor in a host (XEmbed, version 0): a hosted view's window carries _XEMBED_INFO
// {0, XEMBED_MAPPED} before it is mapped. It takes the keyboard only when asked
// (setKeyboardFocus: an X focus of its own, and XEMBED_REQUEST_FOCUS to an embedder that
// announced itself) and gives it back to whoever had it. Keys passed to the next responder
// are sent to the host's window (propagating to its ancestors), once: the same event sent
// back is dropped.
//
// Popups: while a window that closes on an outside press shows (closesOnOutsidePress;
// the last made of those shown), its view holds the pointer grab (owner events: our
// windows hear their own as always), when the server grants it; helper windows never
// grab. The keyboard is not grabbed: the first hosted view takes the X focus meanwhile
// (inside the host's top-level window) and gives it back, so Escape reaches the editor.
// A press the server then reports outside the popup (outside every window of ours) is
// no press: every view hears windowDidResignKey, and its release is dropped too; that
// bookkeeping ends whenever the grab ends or moves to another window. Motion reports a
// drag only while the server says the button is down.
//
// The editor's own windows (settings, managers, editors, dialogs: isDesktopWindow) are a window manager's clients, decided at their first
// showing: not override-redirect, transient for the host's top-level window (so they
// stay above it and go with it; a modal window transient for its parent window instead,
// the window that asked, with _NET_WM_STATE_MODAL), undecorated (Motif hints: they draw
// their own title bar), _NET_WM_WINDOW_TYPE dialog (modal windows) or utility, placed where the editor
// puts them (USPosition, their size fixed), with the input hint and WM_TAKE_FOCUS: a
// press in one gives its view the X focus (the back-end does it too, for a server
// without a window manager), and so does the manager giving the window the focus.
// WM_DELETE_WINDOW is the view's windowShouldClose. A drag from the window's own frame
// is the manager's to make (moveByWindowManager: _NET_WM_MOVERESIZE, when the manager
// lists it; the view hears the press's release at once). A release that comes to the
// view all the same came before a busy manager took the pointer: it cancels the move
// (_NET_WM_MOVERESIZE_CANCEL), which the manager would otherwise make with the pointer
// until the next click. Where the manager moves one, its frame follows. A view that took the keyboard for a text field gives it back to who had
// it (behind a popup list's stand-in: who had it before the list), else to the host's
// window, never to nothing; a managed window's view that had it keeps it.
//
// Windows of the back-end lie on the screen: a frame asked for is moved in by as much as
// it stands out (frame() reads where it went).
//
// Modifiers: Shift is shift, Control is command (the shortcuts' key on this system),
// Alt (Mod1) is option, Super (Mod4) is control.
//
// inputState: the pointer, modifiers and buttons as the event being handled (the last
// one) saw them, or a warp since; before any event, where the pointer was at open.
//
// The clipboard: while the back-end lives it is the thread's system clipboard
// (Platform/Clipboard.h): text set on the process's clipboard is offered as the CLIPBOARD
// selection, and a read takes the text of another program that holds it (UTF-8, up to
// 4 MB, waiting at most a second for its answer).
//
// Errors: the host may destroy its window (and the hosted view's with it) at any time,
// before removed() too. Every request that names a window the host owns or may destroy
// runs under an error trap (a failure is "gone": the view lies where it was seen last),
// and an error of our own connection that no trap caught is dropped. No error of ours
// reaches the process-wide error handler, and we never set it: it stays the host's (or
// whatever other libraries chain there), and nothing of ours is left in it for after our
// module has gone. No X error of ours ends the host.
//
// Titles: setTitle puts WM_NAME and _NET_WM_NAME (UTF8_STRING) on the window.
//
// Geometry: one screen, the X screen's size, scale 1; frames are converted to and from
// the top-left origin of X at the edge of this back-end.
//
// Threads: the UI thread (the host's main thread) only. liveConnectionCount from any.

#include "Platform/WindowSystem.h"

#include <memory>

namespace zek::platform {

// The platform type of an X11 host view, as hosts name it.
inline constexpr const char* kX11HostViewType = "X11EmbedWindowID";

class CX11WindowSystem final : public CWindowSystem
{
public:
    // A back-end on a new connection to the display (null: DISPLAY); null when the
    // display cannot be opened or its visual is not taken.
    static std::unique_ptr<CX11WindowSystem> open(const char* displayName);
    // Closes the connection. Its views and windows must be gone.
    ~CX11WindowSystem() override;

    // Connections the back-ends of this process hold open now.
    static int liveConnectionCount() noexcept;

    std::vector<CScreenInfo> screens() const override;
    std::unique_ptr<CPlatformWindow> createWindow(const CRectF& contentRect, uint32_t styleMask) override;
    // A view in no window: an unmapped window of its own, shown once put into a window.
    std::unique_ptr<CPlatformView> createView(const CRectF& rect) override;
    // kX11HostViewType only.
    bool acceptsHostViewType(const char* type) const override;
    // A window id that names a live window of the display.
    bool canHostView(void* handle) const override;
    std::unique_ptr<CPlatformView> createHostedView(void* handle, const CRectF& rect) override;
    CInputSnapshot inputState() const override;
    // Counted; while hidden, every window of the back-end shows an empty cursor.
    void hideCursor() override;
    void showCursor() override;
    void warpCursor(const CPointF& position) override;
    // Platform/X11ProcessWindow.h.
    bool activateWindowOfProcess(int processId) override;
    bool setWindowOfProcessTransientFor(int processId, uint64_t windowId) override;
    std::unique_ptr<CTopLevelWindowWatch> watchTopLevelWindows() override;
    int eventDescriptor() const override;
    void processEvents() override;

    // The implementation behind the interface (Platform/X11State.h).
    struct CState;

private:
    explicit CX11WindowSystem(std::unique_ptr<CState> state);
    std::unique_ptr<CState> mState;
};

} // namespace zek::platform
