/*
 * Lets the user move a native window by its content, and builds an error frame and a confirmation
 * frame on that. init looks up the root view's settings once. A press stores the window position
 * and the pointer position, each move adds the pointer's offset to the stored position, and the
 * release clears the drag before asking for the window to be kept on screen. The confirmation
 * frame fills mSubject at init and hands a copy of it to the confirmed event. An error from a base
 * handler or a window call ends the step and is returned with this object's full name.
 */
#include "UI/Controls/CWinDrag.h"

#include "Core/CClassInfo.h"
#include "Core/CSystem.h"
#include "UI/Controls/WindowEventCalls.h"
#include "UI/Window/CHIDInfo.h"
#include "UI/Window/CWindowContentView.h"

namespace zek {

CWinDrag::CWinDrag() = default;

CWinDrag::~CWinDrag()
{
    mWindow.release();
}

CObject* CWinDrag::create()
{
    return new CWinDrag();
}

CErrorList* CWinDrag::init()
{
    if (CErrorList* error = CFrame::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    CView* root = rootView();
    mWindow.init(root, CString(), CString(), root, "window");
    mWindow.setRequired(true);
    // Without a root view the flag is false, and press, move and release then leave the window
    // alone.
    mIsWindowDraggable = root && root->isWindowDraggable();
    return nullptr;
}

CErrorList* CWinDrag::onMousePress(CVariantMap& arguments)
{
    if (CErrorList* error = CFrame::onMousePress(arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (!mIsWindowDraggable)
        return nullptr;
    CObject* window = mWindow.resolve();
    if (!window)
        return nullptr;
    // A desktop's window manager moves a window it manages itself (the release comes at
    // once); elsewhere the frame moves it.
    CWindowContentView* content = CWindowContentView::forRenderer(window);
    platform::CPlatformView* view = content ? content->platformView() : nullptr;
    if (view && view->window() && view->window()->moveByWindowManager())
        return nullptr;
    // Reached only when the window manager did not take the move, so moves that arrive while it
    // has the window are not applied a second time here.
    mIsDragging = true;
    mStartPosition = {window->getAttrDouble("actual-x"), window->getAttrDouble("actual-y")};
    const CHIDInfo* input = getHIDInfo();
    mPressPoint = input ? CPointD{input->pointerX, input->pointerY} : CPointD{};
    return nullptr;
}

CErrorList* CWinDrag::onMouseMove(CVariantMap& arguments)
{
    // Outside a drag even the frame's own move handler is skipped, unlike in press and release,
    // where it runs first.
    if (!mIsDragging || !mIsWindowDraggable)
        return nullptr;
    if (CErrorList* error = CFrame::onMouseMove(arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    CObject* window = mWindow.resolve();
    const CHIDInfo* input = getHIDInfo();
    if (!window || !input)
        return nullptr;
    // With the window at 100, a press at 500 and the pointer now at 530, x is 100 + (530 - 500) =
    // 130. A move that was never delivered therefore causes no drift.
    const double x = mStartPosition.x + (input->pointerX - mPressPoint.x);
    const double y = mStartPosition.y + (input->pointerY - mPressPoint.y);
    // The window's handler reads both coordinates: it runs once, with "y".
    if (CErrorList* error = window->setAttrChecked(CString("x"), x, false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = window->setAttrChecked(CString("y"), y, true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWinDrag::onMouseRelease(CVariantMap& arguments)
{
    if (CErrorList* error = CFrame::onMouseRelease(arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (!mIsWindowDraggable)
        return nullptr;
    // Cleared before the call below, so an error from it cannot leave later moves dragging the
    // window.
    mIsDragging = false;
    if (CErrorList* error = constrainWindow(mWindow.resolve()))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- CWinErrorMessage --------------------------------------------------------------------

CErrorList* CWinErrorMessage::onCopyToClipboard()
{
    CSystem::setClipboardText(getAttrString("title-message"));
    return nullptr;
}

CObject* CWinErrorMessage::create()
{
    return new CWinErrorMessage();
}

void CWinErrorMessage::registerClass(CClassInfo* info)
{
    // CWinDrag declares no registration of its own, so the frame's is run and one event added to
    // it.
    CFrame::registerClass(info);
    info->setEventHandler("copy-to-clipboard", &forwardEvent<&CWinErrorMessage::onCopyToClipboard>);
}

// ---- CWinConfirmation ----------------------------------------------------------------------

CObject* CWinConfirmation::create()
{
    return new CWinConfirmation();
}

void CWinConfirmation::registerClass(CClassInfo* info)
{
    CFrame::registerClass(info);
    info->setEventHandler("confirm", &forwardEvent<&CWinConfirmation::onConfirm>);
}

CObject* CWinConfirmation::target()
{
    // Looked up by path at each use, so no pointer to the target is held while the window is open.
    const CString& path = getAttrString("confirm-target");
    return path.isEmpty() ? nullptr : findObject(path);
}

CErrorList* CWinConfirmation::init()
{
    if (CErrorList* error = CWinDrag::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // A repeated init must not carry over the arguments of an earlier question.
    mSubject.clear();
    CObject* confirmTarget = target();
    const CClassInfo::EventMap* handlers = confirmTarget ? confirmTarget->classEventHandlers() : nullptr;
    if (handlers && handlers->find(CString("confirm-subject")))
        if (CErrorList* error = confirmTarget->runEvent(CString("confirm-subject"), mSubject))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWinConfirmation::onConfirm()
{
    CObject* confirmTarget = target();
    const CString& event = getAttrString("confirm-event");
    // With no target or no event name, confirming does nothing and reports no error.
    if (!confirmTarget || event.isEmpty())
        return nullptr;
    // The handler may close this window: it runs on a copy.
    CVariantMap arguments = mSubject;
    if (CErrorList* error = confirmTarget->runEvent(event, arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

} // namespace zek
