#pragma once
// CWinDrag ("ui:window-drag"): a frame that moves the native window it sits in. A press
// on it hands the move to the desktop's window manager where that manages the window
// (CPlatformWindow::moveByWindowManager); otherwise it starts a drag, each "mouse-move"
// places the window at its position at the press plus the pointer's total offset since
// the press (never a sum of steps), and "mouse-release" ends the drag and asks the window to stay on screen
// ("constrain-window", UI/Controls/WindowEventCalls.h).
//
// The window is the object named by the root view's "window" (its renderer), resolved
// from the root view at each use; one that cannot be found is reported by the reference
// and starts no drag. Only windows whose root view sets "is-window-draggable" drag: the
// flag is taken once at init. Pointer positions come from the window shared data's input
// record, in the screen points of the window's "actual-x", "actual-y", "x" and "y".
// The window renderer keeps delivering moves and the release to the pressed view while
// the button is held. The frame's markup names apply unchanged.
//
// CWinErrorMessage ("ui:win-error-message"): the error window's root frame; a draggable
// frame that puts its "title-message" on the clipboard at "copy-to-clipboard".
//
// CWinConfirmation ("ui:win-confirmation"): the root frame of a window that asks the user
// to confirm an event ("confirm-event") on an object ("confirm-target"). What it asks
// about is fixed when it opens: at init it runs "confirm-subject" on the target, which
// writes what the event would act on now into the arguments; "confirm" runs the event
// with those arguments, so the target acts on what the user was asked about, whatever
// happened meanwhile (the target decides what to do when that is gone). A target without
// a "confirm-subject" handler gets the event with no arguments.
//
// Threads: the UI thread.

#include "Core/CTarget.h"
#include "UI/Controls/CFrame.h"

namespace zek {

class CWinDrag : public CFrame
{
public:
    CWinDrag();
    ~CWinDrag() override;

    // CFrame::init, the window reference (required) and "is-window-draggable".
    [[nodiscard]] CErrorList* init() override;
    // Moves only while dragging in a draggable window.
    [[nodiscard]] CErrorList* onMouseMove(CVariantMap& arguments) override;
    // Starts a drag when the window is draggable and found.
    [[nodiscard]] CErrorList* onMousePress(CVariantMap& arguments) override;
    // Ends the drag; a draggable frame sends "constrain-window" even without a press.
    [[nodiscard]] CErrorList* onMouseRelease(CVariantMap& arguments) override;

    bool isDragging() const { return mIsDragging; }

    static CObject* create();

private:
    CPointD mPressPoint;
    bool mIsWindowDraggable = false;
    bool mIsDragging = false;
    CTarget<CObject*> mWindow; // the root view's "window"
    CPointD mStartPosition;
};

class CWinErrorMessage : public CWinDrag
{
public:
    // "copy-to-clipboard": "title-message" (empty when absent) as plain text.
    [[nodiscard]] virtual CErrorList* onCopyToClipboard();

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CWinErrorMessage)
};

class CWinConfirmation : public CWinDrag
{
public:
    // CWinDrag::init, then the subject from the target (none when the target is missing).
    [[nodiscard]] CErrorList* init() override;
    // "confirm": "confirm-event" on "confirm-target" with the subject taken at init.
    [[nodiscard]] virtual CErrorList* onConfirm();

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CWinConfirmation)

private:
    CObject* target();

    CVariantMap mSubject;
};

} // namespace zek
