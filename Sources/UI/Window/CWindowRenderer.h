#pragma once
// CWindowRenderer ("ui:window-renderer"): turns one view tree into one window on screen.
// It is a child of the window's root view (its owner) and binds that root view to a
// native window with its content view (UI/Window/CNativeWindow.h,
// UI/Window/CWindowContentView.h), to the editor's window shared data
// ("ui.window-shared-data") and to the root view's sector map. It carries the window's
// position, its visual scale, its timers and the handlers of the window's events.
//
// Opening: init registers the renderer (root view's "window" := its full name, the scale
// record, the sector map, the initial position); initChilds finds the timer children;
// the root view raises "content-ready" after its first layout, and the first
// completeOpen that finds the root view at least 1 x 1 device pixel sizes the sector
// map, creates the content view with its native window and subscribes the timers.
//
// Painting, in one window's life:
//   render timer tick ("render-timer"): stamp the shared clock; nothing before the first
//       paint; else raise "render", run the layout pass (queued view redraws become
//       dirty rectangles of the sector map), apply a pending resize, or ask the content
//       view to redraw the dirty area (in whole points).
//   "paint" (from the content view's drawRect, with the rectangle in points): on the
//       first one rescale with the window's backing factor and raise "render"; layout;
//       collect the dirty sectors that have something to draw (prepareSectorJob: the
//       repaint rectangle, the per-paint view preparation, the draw list with occlusion
//       rectangles); prepare the queued image layers; render the jobs on this thread and
//       up to 8 render workers of the framework's pool, depending on the work; show the
//       sector bitmaps under the requested rectangle, limited to it and the dirty area.
//   Each render thread takes whole sectors from the job list under the sector map's job
//   lock and writes only the sector it took; views are only read while rendering.
//
// Coordinates: positions are points in the global screen space, origin at the top left
// of the main display, y down; view and dirty rectangles are device pixels of the
// window; s is the system scale of the root area's scale record.
//
// Errors are returned with this source's frame and the renderer's full name.
//
// Input (CWindowRendererInput.cpp): the content view raises "mouse-button",
// "mouse-move", "key-press" ... on the renderer; the handlers find the target view
// through the shared data's hit test (the open popup first), keep the pressed button,
// the pressed and capturing views, the hover chain and the hint, move the key focus on
// clicks and run the view's own event with the position in its pixels.
//
// Geometry (CWindowRendererGeometry.cpp): placement by alignment, popups opened above
// their opener, on-screen keyboards clear of the editor's windows, stored positions,
// popups that follow and close with their opener's window, closing, and the cursor's
// wrap-around during endless drags.
//
// Embedding: a main window whose tree root has a "ParentWindow" (the host's view, as the
// host handed it to the editor) opens its content view inside that view, through the
// window system (CWindowSystem::createHostedView), instead of in a native window of its
// own; it is then "embedded": placed at the host view's top left, sized by the content
// view's frame, never ordered or closed as a window. Popups of an embedded window float
// on their own.
//
// Threads: the UI thread that owns the event bridge found at init; renderNextJob,
// renderSector and the render tasks also on render workers, during a paint.

#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "Platform/WindowSystem.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CSectorMap.h"
#include "UI/Window/CWindowSharedData.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zek {

class CIntervalTimer;
class CNativeWindow;
class CUpdateTimer;
class CView;
class CWindowContentView;

class CWindowRenderer : public CObject
{
public:
    using IntRect = CLinearBitmap::CRect;

    // Fields zeroed, but the layer-backing update pending.
    CWindowRenderer();
    // Closes the native window (its content view raises nothing), then the targets.
    ~CWindowRenderer() override;
    // Detaching: leaves the shared data's window registry and closes the native window.
    void notifyOwner() override;
    CWindowRenderer(const CWindowRenderer&) = delete;
    CWindowRenderer& operator=(const CWindowRenderer&) = delete;

    // ---- initialisation -----------------------------------------------------------------
    // The opening line "Open window on: %.4f s", the targets, the root view (the owner:
    // "@zekstr_CWindow_init_NoRootView" without one), its "window" attribute, the scale
    // record, the sector map ("@zekstr_CWindow_init_NoSectorMap"), the event bridge of
    // this thread ("@zekstr_CWindow_init_NoEventBridge"), the initial position, the
    // window kind; registration with the shared data (a popup also names itself and its
    // opener); for the main window the audio side's queued messages, once.
    [[nodiscard]] CErrorList* init() override;
    // The deferred "x"/"y" handler runs here: the wanted position starts at the initial.
    // The main window names itself to the shared data.
    [[nodiscard]] CErrorList* initRuntime() override;
    // Finds ".render-timer" and ".update-actual-pos-timer", ".auto-click-timer" when the
    // root view's "auto-click-timeout" is above 0 and ".deactivate-timer" for a popup.
    [[nodiscard]] CErrorList* initChilds() override;

    // ---- attribute handlers ---------------------------------------------------------------
    // "is-retina-mode": on the main window passed to every registered window; then the
    // visual scale is recomputed.
    [[nodiscard]] virtual CErrorList* onIsRetinaMode(CVariant& value);
    // "x" and "y": the wanted position follows both, and the window is placed.
    [[nodiscard]] virtual CErrorList* onPositionAttr(CVariant& value);

    // ---- events ------------------------------------------------------------------------------
    // "content-ready": completeOpen, bring a native window to the front, keep it on
    // screen, and a mouse move at the shared pointer position.
    [[nodiscard]] virtual CErrorList* onContentReady();
    // "paint": arguments "x", "y", "width", "height" (points, top-left origin).
    [[nodiscard]] virtual CErrorList* onPaint(CVariantMap& arguments);
    // "render-timer": the render timer's tick.
    [[nodiscard]] virtual CErrorList* onRenderTimer();
    // "update-window-bounds" ("is-winsize"): placement, and with "is-winsize" keep the
    // window on screen.
    [[nodiscard]] virtual CErrorList* onUpdateWindowBounds(CVariantMap& arguments);
    // "update-window-origin": the actual position becomes the wanted one, published.
    [[nodiscard]] virtual CErrorList* onUpdateWindowOrigin();
    // "update-actual-pos-timer": the actual position refreshed quietly.
    [[nodiscard]] virtual CErrorList* onUpdateActualPosTimer();
    // "update-pixel-size": the next paint turns layer backing on; rescale.
    [[nodiscard]] virtual CErrorList* onUpdatePixelSize();

    // ---- input: mouse, keys, focus and commands (CWindowRendererInput.cpp) -------------
    //
    // Mouse arguments: "x", "y" (screen points), "button" (76 left, 82 right, other
    // numbers for other buttons), "is-button-down", "is-double-click",
    // "is-right-click-simulated", "xbutton", "delta", "is-button-l", "is-button-r",
    // "is-alt", "is-ctrl" (Command), "is-shift", "time" (when the user pressed, in the
    // window system's clock of input). Views get "x", "y" in their own pixels.
    // One button at a time: a press while another button is held is ignored, and so is
    // its release.

    // "mouse-button": a press or release to the view under the mouse (or the capturing
    // view): "mouse-press", "mouse-press-r", "mouse-release", "mouse-release-r", the
    // xbutton forms, "mouse-cancel(-r)" on the pressed view when the release is elsewhere.
    // A press outside the open popup closes it and does nothing else ("close-window" on
    // its root view). A press outside the edit in progress (and its keyboard or keypad)
    // ends the edit, its blur committing, then acts on what it pressed; on empty space it
    // only ends the edit. A press on the keyboard or a keypad is a key of the edit. A
    // press first ends the name box on its way (CWindowSharedData::pendingEdit).
    [[nodiscard]] virtual CErrorList* onMouseButton(CVariantMap& arguments);
    // "mouse-xbutton": as "mouse-button".
    [[nodiscard]] virtual CErrorList* onMouseXButton(CVariantMap& arguments);
    // "mouse-move" (and "mouse-wheel", with a non-zero "delta" that reaches the view as -1
    // or +1): to the view under the mouse or the capturing view; then the top view and
    // the hint follow.
    [[nodiscard]] virtual CErrorList* onMouseMove(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onMouseWheel(CVariantMap& arguments);
    // "mouse-exit": the hover chain and the hint are cleared, unless nothing is hovered,
    // the window is blocked or a view holds the mouse.
    [[nodiscard]] virtual CErrorList* onMouseExit();
    // "auto-click-timer": the first tick arms; then every full "auto-click-timeout" of the
    // shared clock "auto-click" {"x", "y"} on the text view under the mouse.
    [[nodiscard]] virtual CErrorList* onAutoClickTimer();
    // "drop-files": to the first view from the one under the mouse outwards whose
    // "is-drop-files-enabled" is true; the view's error is printed, not passed on.
    [[nodiscard]] virtual CErrorList* onDropFiles(CVariantMap& arguments);
    // "move-mouse-cursor" {"x", "y" screen points}: pointer and drag positions, the active
    // drags are told, then the cursor is warped there (no movement follows). Succeeds.
    [[nodiscard]] virtual CErrorList* onMoveMouseCursor(CVariantMap& arguments);
    // The host's wheel: "mouse-wheel" from the input record with the system's buttons and
    // modifiers; an error is printed. Always true.
    bool runMouseWheel(bool negative);

    // "key-press", "key-release" {"is-alt", "is-ctrl", "is-shift", "keycode"}: the
    // modifiers into the input record; unless the window is blocked, runKeyEvent.
    [[nodiscard]] virtual CErrorList* onKeyPress(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onKeyRelease(CVariantMap& arguments);
    // "route-key" {the key press's arguments}: "key-user-window" := the full name of the
    // window renderer whose view uses the key (keyUser), empty when none does.
    [[nodiscard]] virtual CErrorList* onRouteKey(CVariantMap& arguments);
    // The translated key code (translateKeyCode) to the view that uses it (keyUser), if any.
    [[nodiscard]] CErrorList* runKeyEvent(CVariantMap& arguments, bool press);
    // The view that uses a key press {"is-alt", "is-ctrl", "is-shift", "keycode"}: the open
    // popup list for the keys that move in a list and Return, else the key-focus view, when
    // its role uses the translated key (keycode::roleUsesKey) and neither it nor its window
    // is disabled or blocked. Null: the key is the host's.
    static CView* keyUser(CWindowSharedData& shared, CVariantMap& arguments);
    // The list of the open popup window (its view "list", or the list of the sub-list popup
    // open beside it) when the key moves in a list or is Return; else null.
    static CView* openPopupList(CWindowSharedData& shared, int32_t code);
    // With Command: A, X, C, V, Z (Shift: redo), Y and Insert become the select-all, cut,
    // copy, paste, undo, redo codes; Forward Delete, Backspace, Home, End, Left and Right
    // stay; every other code becomes 0. With Shift: Insert is paste, undo is redo.
    static int32_t translateKeyCode(int32_t code, bool command, bool shift);
    // "activate-window": this window is the popup or lies inside it: the popup's
    // "popup-deactivated" := 0. "deactivate-window": an edit in progress ends (endEdit);
    // on the popup itself, "popup-deactivated" := 1.
    // "deactivate-timer": a deactivated popup closes ("close-window").
    [[nodiscard]] virtual CErrorList* onActivateWindow();
    [[nodiscard]] virtual CErrorList* onDeactivateWindow();
    [[nodiscard]] virtual CErrorList* onDeactivateTimer();
    // "focus-lost": the edit that has the key focus ended (Escape, Return in a read-out,
    // its window moved); once the shared clock is past the focus grace deadline the keys go
    // back to what had them before it (CWindowSharedData::endKeyFocus).
    [[nodiscard]] virtual CErrorList* onFocusLost();
    // Ends the edit in progress, if any: no grace, the key focus dropped (its blur commits).
    // The keys go back to what had them before the edit when giveBack (a press beside it),
    // else to nothing (the editor was left, the edit's window closes, the editor goes).
    [[nodiscard]] CErrorList* endEdit(CWindowSharedData& shared, bool giveBack = false);
    // "change-key-focus" {"key-focus-view" path from the renderer, "is-tab"}; an empty path
    // ends the edit (Return, Tab with no field after it) as "focus-lost" does.
    [[nodiscard]] virtual CErrorList* onChangeKeyFocus(CVariantMap& arguments);
    // "close-app": "close-window" on the main window's root view, unless it is embedded.
    [[nodiscard]] virtual CErrorList* onCloseApp();
    // "close-window": this window and the windows inside it, through the closer.
    [[nodiscard]] virtual CErrorList* onCloseWindow();
    // "constrain-window": constrainToScreen.
    [[nodiscard]] virtual CErrorList* onConstrainWindow();
    // "minimize-window": the native window is miniaturised.
    [[nodiscard]] virtual CErrorList* onMinimizeWindow();

    // Text views hold "focus-lost" off until this time on the shared clock (the clock
    // plus 0.2 s while they open the on-screen keyboard, 0 when editing ends).
    void setFocusGraceDeadline(double time) { mFocusGraceDeadline = time; }
    // Its native window to the front, taking the keys (nothing for a window in the
    // host's view).
    void bringToFront();
    double focusGraceDeadline() const { return mFocusGraceDeadline; }
    double nextAutoClickTime() const { return mNextAutoClickTime; }
    bool mouseMoved() const { return mMouseMoved; }
    // "x", "y": the input record's pointer in the view's pixels (its window's actual
    // position refreshed quietly).
    void putViewPosition(CView* view, CVariantMap& arguments);
    // The input handlers' entries in the class table.
    static void registerInputHandlers(CClassInfo* info);

    // ---- opening, scale and placement -------------------------------------------------------
    // Opens the window once the renderer is initialised and the root view is at least
    // 1 x 1 device pixel (a popup first clears the key focus); later calls re-apply the
    // placement.
    [[nodiscard]] CErrorList* completeOpen();
    // The scale record from "VisualScale" of the tree's root (0: the stored "ui-scale"),
    // the content view's backing factor (not when initial) and the main window's retina
    // mode. Not initial and unchanged: nothing. Otherwise the root area follows, and when
    // not initial the window is re-laid out, placed and redrawn.
    [[nodiscard]] CErrorList* updateVisualScale(bool initial);
    // The sector map to the root view's size; placement (centred on the parent window or
    // by alignment); once painted a size change waits for the render timer
    // (resize pending), a move is applied at once.
    [[nodiscard]] CErrorList* updateWindowPlacement();
    // The content view's screen position into the actual position; unless quiet it also
    // becomes the wanted one, published as "actual-x", "actual-y", "x", "y".
    [[nodiscard]] CErrorList* updateActualPos(bool quiet);
    // The actual position refreshed quietly (an error is printed and dropped).
    CPointD getActualPos();
    // (actual x, actual y, width, height) in screen points.
    void getWindowRect(CRectD& rect);
    // A window lying largely off its screen comes back into the screen's visible frame;
    // windows above 80 % of the screen in either direction stay where they are.
    [[nodiscard]] CErrorList* constrainToScreen();
    // The platform pixel scale of the window; 1.0 on this platform.
    double getSystemScale() const { return 1.0; }
    // The outermost window renderer above the object (window to parent window).
    static CWindowRenderer* getRootWindowRenderer(CObject* object);

    // ---- painting ------------------------------------------------------------------------------
    // The root view's layout pass, then the graph's redraw list into dirty rectangles; a
    // whole redraw of the root view repaints every view of the window (no sector cache).
    [[nodiscard]] CErrorList* updateLayout();
    // Applies the root view's size and the wanted position to the native window.
    void applyPendingResize();
    // Asks the content view to redraw a rectangle of device pixels (in points).
    void invalidateRect(const IntRect& rect);
    // Builds the sector's repaint rectangle and draw list; prepares the views met for
    // the first time in this paint; adds to the map's pixel work.
    void prepareSectorJob(CSectorMap::CSector* sector);
    // Takes the last job under the job lock and renders it; true when more jobs may be
    // left. Any render thread.
    bool renderNextJob();
    // Restores the sector's snapshot, draws its draw list (occluded parts left out) and
    // keeps a snapshot of the non-dynamic prefix. The thread that took the sector.
    void renderSector(CSectorMap::CSector* sector);
    // Appends to pieces what remains of a outside b: left, right, top and bottom strips.
    static void subtractRect(const IntRect& a, const IntRect& b, CArray<IntRect>& pieces);
    // Extra render threads for a processor count: min(ceil(N x 0.37), 9) - 1.
    static int32_t renderThreadLimit(int32_t processorCount);
    // Render workers for a paint: min(limit, round(work / 600000)).
    static int32_t renderWorkerCount(int32_t limit, uint64_t work);

    // ---- geometry, popups and closing (CWindowRendererGeometry.cpp) ---------------------
    // Places the window by its root view's "window-alignment" (wanted position and "x",
    // "y"): relative to the opener view, at the mouse ("cursor"), and a main window
    // centred on the main screen; "@zekstr_CWindow_createWindow_InvalidWinAlign" for any
    // other alignment. Creates nothing. "bottom-window-center" puts the window below the
    // opener's whole window, centred on it: clear of every view of that window (the
    // on-screen keyboards; flipPopupAboveOpener then keeps it clear of the editor's
    // other windows too).
    [[nodiscard]] virtual CErrorList* createWindow();
    // A "bottom" or "bottom-local-center" popup that would run off the bottom of its
    // screen, or whose opener lies in the lower half of its window, opens above the
    // opener, when at least 50 points remain above it. A popup or helper window aligned
    // "bottom-window-center" (an on-screen keyboard) goes to placeClearOfEditor.
    [[nodiscard]] CErrorList* flipPopupAboveOpener();
    // An on-screen keyboard of width x height points, from the opener's window (content:
    // its rectangle on the screen, screen: that screen's visible frame, top-left origin)
    // where the windows are now: clear of every window of the editor (the windows of the
    // shared data's registry, popups and helper windows left out; the main window inside
    // a host with the host's window that holds it, so that the host's title bar and
    // toolbars stay clear too) and of the window it edits, by findPlaceClearOf. The window
    // it edits is the opener's window, for the main window inside a host the host's
    // window. Where that finds no place (a maximised host), clear of the editor's windows
    // alone, next to the opener's window; where neither does, placeClearOfWindow.
    [[nodiscard]] CErrorList* placeClearOfEditor(CWindowRenderer& opener, const CRectD& content, const CRectD& screen,
                                                 double width, double height);
    // Where a keyboard of width x height meets none of the rectangles others (nor the
    // window): below the window, centred on it, while it keeps 50 points to the bottom of
    // the screen's visible frame; else above it while it keeps 50 points to the top; else
    // right of it, else left of it, centred on it, on the screen. First each side right
    // next to the window; then each side again moved on past the rectangles met, as far
    // as the screen goes. Along the window's edge it is moved onto the screen. All
    // rectangles top-left origin; place is the top-left corner. False when no such place
    // exists (or on no screen).
    static bool findPlaceClearOf(const CRectD& window, const std::vector<CRectD>& others, const CRectD& screen,
                                 double width, double height, CPointD& place);
    // Below the opener's window (its screen rectangle now), centred on it, while it keeps
    // 50 points to the bottom of the screen's visible frame; else above that window (its
    // bottom edge on the window's top edge) while it keeps 50 points to the top; where
    // neither fits, on the side with more room, and keepOnScreen moves it onto the
    // screen. Nothing on no screen.
    [[nodiscard]] CErrorList* placeClearOfWindow(const CRectD& window, const CRectD& screen, double width,
                                                 double height);
    // The screen rectangles (top-left origin) of the editor's windows open and shown
    // other than this one, popups and helper windows left out; in hostWindows, for a
    // window inside the host's view, the host's window that holds it.
    void getEditorWindowRects(std::vector<CRectD>& rects, std::vector<CRectD>& hostWindows);
    // A window inside the host's view: the host's top-level window that holds it on the
    // screen (top-left origin; CPlatformView::hostWindowFrame). False for other windows.
    bool getHostWindowRect(CRectD& rect);
    // The content view inside the host's view (a main window whose tree root has a
    // "ParentWindow") or in a native window of its own at the applied frame; a popup or
    // helper window also gets its popup-position timer (the template "timer-tag").
    // "@zekstr_CWindowRenderer_openNativeWindow_NoHostView" when the window system cannot
    // use the host's view.
    [[nodiscard]] CErrorList* openNativeWindow();
    // The native window at the applied frame, with the style and level of its kind; a
    // window inside another is that window's child window.
    void createNativeWindow();
    // (wanted x, wanted y, root width / s, root height / s), rounded; x, y 0 embedded;
    // otherwise kept on the screen of the editor's outermost window.
    IntRect getWantedFrame();
    // Moves a frame (top-left global points) onto that screen, as little as it needs.
    void keepOnScreen(IntRect& frame);
    // The window's position ("winpos-" item, "x y") in the local or global settings
    // store: screen points, or design units from the parent window. Only once the mouse
    // moved in the window.
    void storeWindowPosition();
    // Reads the stored position back, kept inside the visible frame of its screen, and
    // moves the window there. "@zekstr_CWindowRenderer_restoreWindowPosition_NoWinPosId"
    // without a "window-position-id".
    [[nodiscard]] virtual CErrorList* restoreWindowPosition();
    // The visible frame (top-left origin) of the first screen holding the point; false
    // when none does.
    static bool getScreenRect(const CPointD& point, CRectD& rect);
    // The visible frame of the window's screen and the content rectangle on the screen,
    // both top-left origin; false without a content view.
    bool getScreenRects(CRectD& screen, CRectD& content);
    // The visible frame of the main screen, top-left origin.
    static void getMainScreenRect(CRectD& rect);
    // Takes the native window off the screen and back to the not-opened state: the
    // cursor shown, the content view silenced, the keyboard focus released; with
    // stopTimers the auto-click, deactivate and actual-position timers are dropped.
    void closeNativeWindow(bool stopTimers);

    // "perform-close-window": ends an edit open in the window (endEdit: its blur keeps
    // what was typed), hides the window; inside the event pump posts itself again,
    // else tells a popup's opener ("popup-closed"), closes the native window and has the
    // root view destroyed through its owner's bridge.
    [[nodiscard]] virtual CErrorList* onPerformCloseWindow();
    // "popup-changed" ("opener", "popup" paths): the shared data's popup and opener.
    [[nodiscard]] virtual CErrorList* onPopupChanged(CVariantMap& arguments);
    // "popup-closed", and "popup-close" from a view: the open popup gets "close-window".
    [[nodiscard]] virtual CErrorList* onPopupClosed();
    // "popup-position-timer": a popup (helper window) closes once the window of its
    // opener (owner view) moved, or for a window inside the host's view, once the view
    // or the host's window that holds it moved (as first seen by the timer); a helper
    // window's owner window gets "focus-lost" first.
    [[nodiscard]] virtual CErrorList* onPopupPositionTimer();
    // "reset-auto-click": the next auto-click one "auto-click-timeout" from now.
    [[nodiscard]] virtual CErrorList* onResetAutoClick();
    // "update-window-scale" ("mode"): 1 stores the position, 2 rescales (and restores
    // it); "@zekstr_CWindowRenderer_onUpdateWindowScale_InvalidMode" otherwise. An
    // embedded window takes a new scale only with its host's view: with a host view
    // sizer (the tree root's "HostViewSizer", UI/Window/CHostViewSizer.h) mode 2 asks the
    // host to resize its view and the scale waits for applyHostScale, or for the host to
    // show the window again ("host-view-shown"); without one it rescales at once.
    [[nodiscard]] virtual CErrorList* onUpdateWindowScale(CVariantMap& arguments);
    // The scale that waits for the host's view, applied: the host resized its view to it.
    [[nodiscard]] CErrorList* applyHostScale();
    // "host-view-hidden": the host hid the window of the embedded view (and the back-end
    // the editor's other windows with it): the editor's file panels end unanswered.
    // "host-view-shown": shown again; a scale that waits for the host is applied.
    [[nodiscard]] virtual CErrorList* onHostViewHidden();
    [[nodiscard]] virtual CErrorList* onHostViewShown();
    // "wrap-around-mouse-cursor": a pointer within 70 points of an edge of its screen's
    // visible frame jumps toward the opposite edge by the frame's size less 140 points.
    [[nodiscard]] virtual CErrorList* onWrapAroundMouseCursor();

    // Where the cursor wraps to from the pointer on a screen's visible frame; false when
    // the pointer lies at least 70 points inside every edge (it stays).
    static bool wrapAroundTarget(const CPointD& pointer, const CRectD& screen, CPointD& target);
    // The layout scale of the top view of the view's parent-view chain (1 without one).
    static double topLayoutScale(CView* view);

    void setMouseMoved(bool moved) { mMouseMoved = moved; }
    CPointD popupAnchor() const { return mPopupAnchor; }

    // ---- state ------------------------------------------------------------------------------------
    CView* rootView() const { return mRootView; }
    CSectorMap* sectorMap() const { return mSectorMap; }
    CNativeWindow* nativeWindow() const { return mNativeWindow.get(); }
    CWindowContentView* contentView() const { return mContentView; }
    CWindowSharedData* sharedData() { return mSharedData.resolve(); }
    uint32_t paintCount() const { return mPaintCount; }
    const IntRect& appliedFrame() const { return mAppliedFrame; }
    CPointD wantedPosition() const { return mWantedPosition; }
    CPointD initialPosition() const { return mInitialPosition; }
    bool isResizePending() const { return mResizePending; }
    bool isLayerBackingUpdatePending() const { return mLayerBackingUpdatePending; }
    bool isMainWindow() const { return mIsMainWindow; }
    bool isPopupWindow() const { return mIsPopupWindow; }
    bool isHelperWindow() const { return mIsHelperWindow; }
    bool isEmbedded() const { return mEmbedded; }
    bool isCloseRequested() const { return mCloseRequested; }
    const CString& uniqueName() const { return mUniqueName; }
    CUpdateTimer* renderTimer() const { return mRenderTimer; }

    // The window is open (completeOpen has run); views read it.
    bool isWindowOpen = false;
    // The window has raised hover state that a mouse exit must clear; views read it.
    bool isMouseInWindow = false;

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

private:
    class CRenderTask;

    // The part of paint after the layout: jobs, layer preparation, rendering.
    [[nodiscard]] CErrorList* renderDirtySectors();
    // Sets the view's per-paint flags and colour state and asks it whether it draws.
    void prepareViewForPaint(CView* view);
    // Draws the view into the sector's current target within the clip.
    void drawView(CView* view, CSectorMap::CSector* sector, const IntRect& clip);
    // Root area's clip size in device pixels (0 without a root view).
    double rootWidth() const;
    double rootHeight() const;
    bool isInitComplete() const { return initState() >= kStateInitChilds; }
    // Closes and forgets the native window and content view; the view raises nothing.
    void releaseNativeWindow();
    // The events of CWindowRendererGeometry.cpp.
    static void registerGeometryEvents(CClassInfo* info);
    // The wanted position, published as "x" and "y" without their handler.
    [[nodiscard]] CErrorList* setWantedPosition(const CPointD& position);

    // Fields in the order of the window renderer's record.
    std::unique_ptr<CNativeWindow> mNativeWindow; // owns the platform window
    CWindowContentView* mContentView = nullptr;   // owned by its platform view
    CPointD mPopupAnchor;
    double mNextAutoClickTime = 0.0;
    CUpdateTimer* mAutoClickTimer = nullptr;
    IntRect mAppliedFrame;
    CUpdateTimer* mDeactivateTimer = nullptr;
    bool mLayerBackingUpdatePending = true;
    bool mResizePending = false;
    CTarget<CGlobalSettings*> mGlobalSettings;
    double mFocusGraceDeadline = 0.0;
    bool mMouseMoved = false;
    bool mIsHelperWindow = false;
    bool mEmbedded = false;
    bool mIsMainWindow = false;
    bool mIsPopupWindow = false;
    bool mCloseRequested = false;
    bool mIsWindowPositionStored = false;
    bool mIsWindowPositionStoredGlobally = false;
    bool mHostScalePending = false;
    uint32_t mPaintCount = 0;
    CUpdateTimer* mRenderTimer = nullptr;
    CView* mRootView = nullptr;
    CSectorMap* mSectorMap = nullptr;
    CString mUniqueName;
    CIntervalTimer* mActualPosTimer = nullptr;
    CPointD mActualPosition;
    CPointD mInitialPosition;
    CPointD mWantedPosition;
    CTarget<CWindowSharedData*> mSharedData;
    // A closed native window, kept until the renderer goes: closing may run inside one of
    // its content view's own callbacks.
    std::unique_ptr<CNativeWindow> mClosedNativeWindow;
    // The content view of an embedded window, in the host's view; once closed it is out
    // of the host's view and kept until the renderer goes, as a closed native window.
    std::unique_ptr<platform::CPlatformView> mHostedView;
    std::unique_ptr<platform::CPlatformView> mClosedHostedView;
    // The popup-position timer's anchors were taken (mPopupAnchor, and where the host's
    // window that holds an opener in the host's view was).
    bool mPopupAnchored = false;
    CPointD mPopupHostAnchor;
};

} // namespace zek
