#pragma once
// CWindowSharedData ("ui:window-shared-data", at "ui.window-shared-data"): what the
// windows of one editor share. The registry of open windows with their modal and blocked
// state, the names of the views that follow the mouse and the keyboard, the input record
// with the counted hiding of the cursor, the popup and main-window bookkeeping, the shared
// clock, one update-timer group per timer interval, the references to the editor's window
// opener and closer (its children "window-opener" and "window-closer"), and the
// preparation of image layers for painting (CWindowSharedDataPrepare.cpp). Hit testing,
// the hover chain, the keyboard focus and the hint text are in CWindowSharedDataInput.cpp.
//
// References to windows, views and objects are kept as full names and resolved at each
// use, so an object that is gone resolves to nothing instead of dangling. A window
// renderer's root view is its owner; "is-modal-window", "is-blocked" and
// "window-status-path" live on the root view.
//
// Errors passed on get a frame naming this object.
//
// Threads: the UI thread, without locks. The one exception is prepareLayers, which
// prepares image layers on pooled worker threads beside the calling thread and returns
// only when they are done (the prepare lock guards its lists meanwhile).

#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CStringArray.h"
#include "Core/CTarget.h"
#include "Core/CWorkerThreadPool.h"
#include "Platform/SpinLock.h"
#include "UI/Window/CHIDInfo.h"
#include "UI/Window/CLayerDrawRecordPool.h"
#include "UI/Window/CPendingEdit.h"
#include "UI/Window/CWindowCloser.h"
#include "UI/Window/CWindowOpener.h"

#include <cstdint>

namespace zek {

class CColor;
class CFileDialogManager;
class CImageLayer;
class CUpdateTimer;
class CUpdateTimerGroup;
class CView;
class CWindowRenderer;

class CWindowSharedData : public CObject
{
public:
    class CPrepareList;
    class CPrepareThread;

    // The "pressed button" value while no mouse button is held.
    static constexpr uint32_t kNoButton = 63;

    CWindowSharedData();
    // Ends the file requests made in this editor (their panels closed, no event) and frees
    // the preparation data; the timer groups, opener and closer are children and go with
    // them.
    ~CWindowSharedData() override;

    // Binds the closer to ".window-closer" and the opener to ".window-opener", then
    // stamps the shared clock.
    [[nodiscard]] CErrorList* initChilds() override;

    // ---- shared clock ---------------------------------------------------------------

    // The shared clock: seconds since the process started, as last stamped. Written only
    // by initChilds and updateTime; renderers copy it and views read it for timing.
    double frameTime = 0.0;
    // Stamps the shared clock from the calling thread's run loop (the raw monotonic clock
    // where it has none). Called by painting and the render timer before they read it.
    void updateTime();

    // ---- input ----------------------------------------------------------------------

    // The mouse state shared by all windows (pointer and drag positions, buttons,
    // modifiers, the cursor hide count and flag).
    CHIDInfo hidInfo;
    // The name box on its way, if any (UI/Window/CPendingEdit.h): the content views of
    // the editor's windows offer it every key first, the renderers end it at a press.
    CPendingEdit pendingEdit;
    // The code of the button held down ("button" of "mouse-button": 76 left, 82 right),
    // kNoButton when none; kept by the renderer's mouse handling.
    uint32_t pressedButton = kNoButton;
    // The number of the last press the renderers took (counted from 1), so that what
    // happens during one press can be told apart from the next press.
    uint32_t pressNumber = 0;
    // "is-right-click-simulated" of the last "mouse-button": a left press then counts as
    // a right press.
    bool rightClickSimulated = false;

    // The view that got the last mouse press, and the intercepting view that gets the
    // mouse while a button is held (null clears them).
    void setPressedView(CObject* view);
    const CString& pressedView() const { return mPressedView; }
    void setMouseCaptureView(CObject* view);
    const CString& mouseCaptureView() const { return mMouseCaptureView; }
    const CString& keyFocusView() const { return mKeyFocusView; }
    const CString& keyFocusWindow() const { return mKeyFocusWindow; }
    const CStringArray& hoverChain() const { return mHoverChain; }

    // Counted hide (show false) and show of the cursor. The count goes up by one per hide
    // and down by one per show; a show at a count of 0 or less prints "ERROR: Number of
    // cursor hide/show calls mismatch" (with " // " and the full name) and keeps the
    // lower count. Then the system cursor is hidden when the count is positive and
    // this object has not hidden it yet, and shown again when the count is 0 and it
    // had; a negative count changes nothing.
    void showCursor(bool show);
    // With a positive count: prints "Cursor is hidden in showCursorForced()" (with " // "
    // and the full name), shows the cursor, and sets the count to 0. Else nothing.
    void showCursorForced();

    // ---- hit testing, hover and keyboard focus (CWindowSharedDataInput.cpp) -----------
    //
    // The views under the mouse, across the windows of the editor. Views are named by full
    // names, so a view destroyed meanwhile simply stops resolving.

    // The topmost view under the input record's pointer: in the open popup when the
    // pointer lies in its frame, else in window (none when window is null or its
    // "is-blocked" is true). The point must lie strictly inside the chosen window's frame
    // less its root view's inner border; then the window's sector map picks the view
    // (onlyHints: views with a hint; skipClickThrough: click-through views left out).
    CView* findWindowAt(CWindowRenderer* window, bool onlyHints, bool skipClickThrough);
    // Makes view (null: none) the top view under the mouse. The hover chain becomes view
    // and its parent views up to the root; then, in this order, "mouse-exit" on each view
    // that left the chain, "mouse-enter" on each that joined it (from view outwards; not
    // on a disabled one), "mouse-top-exit" on every chain view but view, and when the top
    // view changed "mouse-exit-top" on the old one and "mouse-enter-top" on view. A call
    // made from inside those events is deferred until the update is over; of several
    // only the last runs. The first error of a view ends the update (the new chain stays).
    [[nodiscard]] CErrorList* updateTopView(CView* view);
    // Moves the keyboard focus to view (null or not focusable: no focus view, the
    // window of view is remembered). "blur" on the old focus view when its window is
    // registered and it is not disabled, then "focus" {"is-tab"} on view when it took
    // the focus; a "blur" error ends it before "focus". The focus window follows
    // (CAppFocus); a move between views of one window keeps that window's keyboard.
    //
    // A text field remembers what the keys go back to when it ends: a list's rename box
    // its list; another field the focusable view of its own window it took the focus
    // from (the colour editor's tone field its colour list), or what the field before it
    // remembered (Tab); any other move forgets it.
    [[nodiscard]] CErrorList* setKeyFocus(CView* view, bool isTab);
    // The edit that has the keys ended (Return, Escape, a press beside it): the keys go
    // back to the view it remembered, when that still takes the focus in an open window
    // that is not blocked; else to nothing.
    [[nodiscard]] CErrorList* endKeyFocus();
    // A left press moves the key focus: to target when it takes the focus; a press on a
    // view that takes none (or on no view) in the window of the list that has the keys
    // leaves them there (its window's buttons keep its keys); anything else drops the focus.
    [[nodiscard]] CErrorList* pressKeyFocus(CView* target, CWindowRenderer* window);
    // Shows the hint of view (its own "hint" or its nearest parent view's) as "title"
    // of the status object of window (null: view's window, then the last hint window),
    // found at the root view's "window-status-path";
    // "@zekstr_CWindowSharedData_setHintView_NoWinStatus" when there is none.
    [[nodiscard]] CErrorList* setHintView(CView* view, CWindowRenderer* window);
    const CString& hintView() const { return mHintView; }
    const CString& hintWindow() const { return mHintWindow; }

    // The view a full name resolves to, or null.
    CView* resolveView(const CString& fullName);
    // The view or one of its parent views is disabled.
    static bool isDisabledInTree(CView* view);
    // a is b, or lies inside b (its full name starts with b's and a "."); false for null.
    static bool isSameOrInside(CObject* a, CObject* b);

    // ---- file panels ------------------------------------------------------------------
    //
    // A file panel (another program's window, UI/Window/CFileDialog.h) is modal to the
    // editor while it shows: every registered window is blocked ("is-blocked" true,
    // whatever window is modal), so no pointer event or key reaches a view of the editor,
    // the open popup's included, while every window keeps painting. The hint and the hover
    // chain are cleared as for a modal window.

    // Counted: each begin is ended once, when its panel has ended.
    [[nodiscard]] CErrorList* beginModalPanel();
    [[nodiscard]] CErrorList* endModalPanel();
    bool hasModalPanel() const { return mModalPanels > 0; }
    // The user pressed on a blocked window: the panel comes to the front, so the editor
    // never looks dead behind a panel that opened under the host's window.
    void bringModalPanelToFront();
    // Likewise for a modal window of the editor (a confirmation): the last registered
    // window whose root view has "is-modal-window" comes to the front and takes the keys.
    void bringModalWindowToFront();
    // The manager of the file requests made in this editor, told when the editor goes.
    void setFileDialogManager(CFileDialogManager* manager) { mFileDialogs = manager; }
    // Every file request made in this editor ends unanswered, as when the editor goes (its
    // panel closes, no result event comes), and the editor takes input again: the host
    // hid the editor's window.
    [[nodiscard]] CErrorList* cancelFilePanels();

    // ---- windows --------------------------------------------------------------------

    // Appends the renderer's full name to the registry (no check for a repeat), then
    // updates the blocked windows.
    [[nodiscard]] CErrorList* registerWindow(CWindowRenderer* window);
    // Removes the first entry of the renderer's name (nothing when absent) and updates
    // the blocked windows. When the main window was this renderer, the main-window name is
    // cleared, and unless the window lives in the host's view the application is asked
    // to quit (the window system's hook, which does nothing in a plug-in).
    [[nodiscard]] CErrorList* unregisterWindow(CWindowRenderer* window);
    // The registered renderers' full names, in order of registration.
    const CStringArray& registeredWindows() const { return mWindows; }

    // Closes the window with the windows inside it through the closer: one close queue
    // owned by the window, holding the root views of the registered windows whose root
    // view is the window's or lies inside it, the modal ones first, each group from the
    // last registered to the first; then the queue is started.
    [[nodiscard]] CErrorList* closeWindow(CWindowRenderer* window);
    // Hands a request for a new window to the opener, arguments unchanged.
    [[nodiscard]] CErrorList* openWindow(const CString& parentPath, const CString& windowTag, const CString& childName,
                                         CVariantMap& arguments, const CString& waitName, bool showErrors);

    // Main, popup and click window: the setters keep the full name of what they are
    // given (empty for null); the getters resolve it, null when it does not resolve to a
    // window renderer.
    void setMainWindow(CWindowRenderer* window);
    CWindowRenderer* getMainWindow();
    void setPopupWindow(CObject* opener, CWindowRenderer* popup);
    CWindowRenderer* getPopupWindow();
    // The popup renderer's root view (its owner), or null.
    CObject* getPopupRootView();
    const CString& popupOpener() const { return mPopupOpener; }
    void setClickWindow(CWindowRenderer* window);
    CWindowRenderer* getClickWindow();
    // The first registered renderer whose root view's "unique-name" equals name; entries
    // that do not resolve are skipped.
    CWindowRenderer* findWindowByUniqueName(const CString& name);

    // Serial numbers that name new popups: the number of the last one taken, and the
    // next one (counting up from 1).
    uint32_t popupCounter() const { return mPopupCounter; }
    uint32_t takePopupNumber() { return ++mPopupCounter; }

    // Runs the window system's event loop for up to count events: with wait, waits for the
    // first one without limit (false when none comes), then takes the others without
    // waiting; without wait takes up to count without waiting. Each dispatch runs with the
    // in-event-pump flag set; a call made during a dispatch returns true at once.
    // Afterwards true when some registered window is there and not closing.
    bool processEvents(bool wait, int32_t count);
    bool isInEventPump() const { return mInEventPump; }

    // ---- update-timer groups ----------------------------------------------------------

    // Adds the timer to the group of its interval, first creating the group (child
    // "group-timer" from the run-time template "ui:update-timer-group" with "interval")
    // when there is none; a failed creation leaves the map as it was.
    [[nodiscard]] CErrorList* getUpdateTimerGroup(CUpdateTimer* timer);
    // Takes the timer out of the group of its interval and destroys the group when it
    // holds no timer any more (during a pass of that group: when the pass is over; the
    // interval's next timer makes a new group meanwhile). Nothing when there is no such
    // group.
    void releaseUpdateTimerGroup(CUpdateTimer* timer);
    // The group of an interval, or null.
    CUpdateTimerGroup* findUpdateTimerGroup(int32_t interval);

    // ---- image-layer preparation (CWindowSharedDataPrepare.cpp) -------------------------
    //
    // Per paint, on the UI thread: views take records (takeLayerDrawRecord) and queue the
    // layers they draw (queueLayerPrepare) while the drawing lists are built; then
    // prepareLayers prepares every queued layer, fills the waiting records and recycles
    // all records taken; then the sectors are rendered from the records.
    //
    // One prepare list per layout scale remembers the layers prepared at that scale
    // (keyed by the layer's serial, so a new layer at a dead one's address is a new
    // layer) for the life of this object: a layer is prepared at most once per scale.

    // A record from the pool, on the in-use list until the next prepareLayers.
    CLayerDrawRecord* takeLayerDrawRecord() { return mDrawRecords.take(); }
    // Fills the record at once when the layer is run-length coded already or was prepared
    // at this scale before; otherwise keeps opacity, colour and flag in the record (whose
    // alpha is 0 until it is filled), queues the layer for the scale with the record and
    // adds to the list's cost estimate.
    void queueLayerPrepare(CLayerDrawRecord* record, CImageLayer* layer, const CColor* color, bool absoluteOpacity,
                           double opacity, double scale);
    // Prepares the queued layers of each list in turn, on the calling thread and on up to
    // maxExtraThreads pooled workers as the list's cost estimate allows, and returns when
    // all are done; then recycles the records taken since the last call (also when
    // nothing was queued). Worker failures are printed, never returned.
    void prepareLayers(int32_t maxExtraThreads);
    // Prepares one pending layer of the list and fills its records; true when more than
    // one layer was pending when it took its own. Any thread taking part in prepareLayers.
    bool prepareNextLayer(CPrepareList* list);

    // The extra threads for a list: its cost c = 35 * pixels + 14 * work, k = c * 1.25e-6
    // rounded half away from zero, then min(k, maxExtraThreads, pending - 1), at least 0.
    static int32_t prepareThreadCount(int64_t pixels, int64_t work, int32_t maxExtraThreads, int32_t pending);
    // What queueLayerPrepare adds to a list's estimates for one record.
    struct CPrepareCost
    {
        int64_t pixels = 0;
        int64_t work = 0;
    };
    static CPrepareCost prepareCost(const CImageLayer& layer, double scale);

    int32_t prepareListCount() const { return mPrepareLists.count(); }
    CPrepareList* prepareListAt(int32_t index) const { return mPrepareLists[index]; }
    const CLayerDrawRecordPool& drawRecords() const { return mDrawRecords; }

    static CObject* create();

private:
    // Sets "is-blocked" on every window's root view after a change of the registry or of
    // the modal panels. A modal window that opens keeps the view that had the keys; when
    // the last one has gone they go back to it (restoreKeyFocusAfterModal).
    [[nodiscard]] CErrorList* updateBlockedWindows();
    // The keys back to the view that had them when a modal window opened, when nothing took
    // them meanwhile and that view still takes the focus in an open, unblocked window.
    [[nodiscard]] CErrorList* restoreKeyFocusAfterModal();
    // Whether view can have the keys now: focusable, enabled, in an open unblocked window.
    bool canTakeKeyFocus(CView* view);
    // What the keys go back to when the text field ends (setKeyFocus), old having had them
    // before it; a list's rename box is found by "temp-editbox-owner".
    CString keyFocusReturnFor(CView* field, CView* old);
    // The renderer a full name resolves to, or null.
    CWindowRenderer* resolveWindow(const CString& fullName);
    // Prints a console line, followed by " // " and the full name when there is one.
    void printLineNamed(const char* text);
    // The record filled from a prepared layer with the opacity, colour and flag it keeps;
    // disabled (alpha 0) when there is no prepared layer.
    static void fillRecord(CLayerDrawRecord& record, const CImageLayer* prepared);

    CString mPressedView;
    CString mKeyFocusView;
    CString mKeyFocusWindow;
    CString mKeyFocusReturn;   // what had the keys before the text field that has them
    CString mKeyFocusBeforeModal;
    bool mModalShown = false;
    CMap<int32_t, CUpdateTimerGroup*> mTimerGroups; // children of this object
    CStringArray mHoverChain;
    CString mMouseCaptureView;
    bool mTopViewBusy = false;
    bool mTopViewPending = false;
    bool mInEventPump = false;
    CString mMainWindow;
    uint32_t mPopupCounter = 0;
    CString mPopupOpener;
    CString mPopupWindow;
    CString mPendingTopView;
    CString mHintView;
    CString mHintWindow;
    CString mClickWindow;
    CTarget<CWindowCloser*> mCloser;
    CTarget<CWindowOpener*> mOpener;
    CStringArray mWindows;
    int32_t mModalPanels = 0;
    CFileDialogManager* mFileDialogs = nullptr; // not owned; outlives the editor

    platform::CSpinLock mPrepareLock;      // the prepare lists while workers run
    CArray<CPrepareList*> mPrepareLists;    // owned; one per scale, in order of first use
    CLayerDrawRecordPool mDrawRecords;
};

// The layers queued and prepared for one layout scale.
class CWindowSharedData::CPrepareList
{
public:
    // A layer waiting for preparation with the records that wait for it, in order of
    // queuing.
    struct CPending
    {
        CImageLayer* layer = nullptr;
        CArray<CLayerDrawRecord*> records;
    };

    explicit CPrepareList(double scale) noexcept : mScale(scale) {}
    CPrepareList(const CPrepareList&) = delete;
    CPrepareList& operator=(const CPrepareList&) = delete;

    double scale() const { return mScale; }
    // The layers prepared at this scale so far, by serial (not counting those whose
    // preparation gave nothing).
    int32_t preparedCount() const { return mPrepared.count(); }
    int32_t pendingCount() const { return mPending.count(); }
    // Estimates of what was queued since the last preparation.
    int64_t pixels() const { return mPixels; }
    int64_t work() const { return mWork; }

private:
    friend class CWindowSharedData;

    double mScale;
    CMap<uint64_t, CImageLayer*> mPrepared; // serial -> prepared copy (owned by the layer)
    CMap<uint64_t, CPending> mPending;      // serial -> layer and records
    int64_t mPixels = 0;
    int64_t mWork = 0;
};

// A worker's part of prepareLayers: takes layers of one list until none is left.
class CWindowSharedData::CPrepareThread final : public CWorkerThread
{
public:
    CPrepareThread(CWindowSharedData* sharedData, CPrepareList* list) noexcept
        : mSharedData(sharedData), mList(list)
    {
    }
    ~CPrepareThread() override = default;

    [[nodiscard]] CErrorList* run() override;

private:
    CWindowSharedData* mSharedData;
    CPrepareList* mList;
};

} // namespace zek
