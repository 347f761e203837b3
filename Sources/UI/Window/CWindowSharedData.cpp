/*
 * Keeps what the windows of one editor have in common and turns changes of it into effects on
 * those windows. A change of the window registry or of the number of open file panels leads to
 * updateBlockedWindows, which works out afresh which root views are blocked, and from there to the
 * keyboard focus, the hint and the hover chain. Opening and closing are handed to the two targets
 * bound in initChilds, so that has to run first. Update timers of equal interval share one group,
 * made for the first timer and dropped with the last.
 */
#include "UI/Window/CWindowSharedData.h"

#include "Core/CConsole.h"
#include "Core/CStaticInit.h"
#include "Platform/Clock.h"
#include "Platform/WindowSystem.h"
#include "UI/CFileDialogManager.h"
#include "UI/Window/CUpdateTimer.h"
#include "UI/Window/CUpdateTimerGroup.h"
#include "UI/Window/CWindowCloser.h"
#include "UI/Window/CWindowOpener.h"
#include "UI/Window/CWindowRenderer.h"

#include <initializer_list>

namespace zek {

namespace {

// What the registry reads of a renderer's own state: whether it lives in the host's
// view, and whether its close is under way.
bool isEmbeddedWindow(CWindowRenderer& window)
{
    return window.isEmbedded();
}

bool isClosingWindow(CWindowRenderer& window)
{
    return window.isCloseRequested();
}

// The full name of an object, empty for null.
CString fullNameOf(CObject* object)
{
    return object ? object->getFullName() : CString();
}

} // namespace

CWindowSharedData::CWindowSharedData() = default;

CWindowSharedData::~CWindowSharedData()
{
    // A panel must not outlive its editor, nor its answer reach objects that are gone.
    if (mFileDialogs)
        mFileDialogs->cancelRequestsOf(this);
    // Frees the lists only: the prepared copies they point to belong to their layers.
    for (CPrepareList* list : mPrepareLists)
        delete list;
}

CErrorList* CWindowSharedData::initChilds()
{
    // The base class goes first, and its error ends the set-up before the closer and opener are
    // bound or the clock is stamped.
    if (CErrorList* error = CObject::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mCloser.init(this, ".window-closer", CString(), nullptr, CString());
    mOpener.init(this, ".window-opener", CString(), nullptr, CString());
    updateTime();
    return nullptr;
}

void CWindowSharedData::updateTime()
{
    // The clock of the loop whose timers raise "render": morphs and fades step on it, so
    // they keep pace with the ticks also where that loop's time is not the raw clock.
    frameTime = loopSecondsSinceStart();
}

// ---- input ----------------------------------------------------------------------------

void CWindowSharedData::setPressedView(CObject* view)
{
    mPressedView = fullNameOf(view);
}

void CWindowSharedData::setMouseCaptureView(CObject* view)
{
    // Like the pressed view, this is only a name, so a view destroyed while the button is held
    // cannot leave a dangling pointer here.
    mMouseCaptureView = fullNameOf(view);
}

void CWindowSharedData::printLineNamed(const char* text)
{
    CString line(text);
    if (!getFullName().isEmpty())
        line.append(" // ").append(getFullName());
    CConsole::printLine(line.toNarrow().c_str(), true);
}

void CWindowSharedData::showCursor(bool show)
{
    // A reference, so the steps below change the shared record itself.
    int32_t& count = hidInfo.cursorHideCount;
    if (show) {
        if (count <= 0)
            printLineNamed("ERROR: Number of cursor hide/show calls mismatch");
        // The count drops even after the message, so a surplus show uses up the next hide: from 0
        // a show gives -1, the next hide gives 0 and leaves the cursor visible, and only a second
        // hide, at 1, hides it.
        --count;
    } else {
        ++count;
    }
    // The system is called only when the flag has to change. Two nested hides (count 1, then 2)
    // hide the cursor once, and it comes back only with the second show, at count 0.
    if (count > 0 && !hidInfo.cursorHidden) {
        platform::windowSystem().hideCursor();
        hidInfo.cursorHidden = true;
    } else if (count == 0 && hidInfo.cursorHidden) {
        platform::windowSystem().showCursor();
        hidInfo.cursorHidden = false;
    }
}

void CWindowSharedData::showCursorForced()
{
    // A negative count is left as it is, not reset to 0.
    if (hidInfo.cursorHideCount <= 0)
        return;
    printLineNamed("Cursor is hidden in showCursorForced()");
    // The system cursor is hidden exactly while the flag is set.
    if (hidInfo.cursorHidden)
        platform::windowSystem().showCursor();
    // Hides still open are forgotten here, so their matching shows count as surplus: after two
    // hides and this call, the next show prints the mismatch message and takes the count to -1.
    hidInfo.cursorHideCount = 0;
    hidInfo.cursorHidden = false;
}

// ---- windows ----------------------------------------------------------------------------

CWindowRenderer* CWindowSharedData::resolveWindow(const CString& fullName)
{
    if (fullName.isEmpty())
        return nullptr;
    // The cast also gives null when the name now belongs to an object that is not a window
    // renderer.
    return dynamic_cast<CWindowRenderer*>(findObject(fullName));
}

CErrorList* CWindowSharedData::registerWindow(CWindowRenderer* window)
{
    mWindows.add(window->getFullName());
    if (CErrorList* error = updateBlockedWindows())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowSharedData::unregisterWindow(CWindowRenderer* window)
{
    // The entry has to leave the registry before updateBlockedWindows runs, or a closing modal
    // window would still be found there and go on blocking the others.
    const CString& name = window->getFullName();
    for (int i = 0; i < mWindows.count(); ++i) {
        if (mWindows[i] == name) {
            mWindows.removeAt(i);
            break;
        }
    }
    if (CErrorList* error = updateBlockedWindows())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Compares the object the name resolves to with the renderer, so the renderer must still be
    // findable under its name when it unregisters.
    if (!mMainWindow.isEmpty() && findObject(mMainWindow) == window) {
        mMainWindow = CString();
        if (!isEmbeddedWindow(*window))
            platform::windowSystem().terminateApplication();
    }
    return nullptr;
}

CErrorList* CWindowSharedData::updateBlockedWindows()
{
    // All names are resolved before any root view is touched, so an error from a lookup leaves
    // every "is-blocked" as it was.
    CArray<CWindowRenderer*> windows;
    for (int i = 0; i < mWindows.count(); ++i) {
        CWindowRenderer* window = nullptr;
        if (CErrorList* error = findObjectChecked(window, mWindows[i]))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        windows.add(window);
    }
    // With several modal windows open the last registered one wins, because each match overwrites
    // the one before.
    CObject* modalRoot = nullptr;
    for (CWindowRenderer* window : windows) {
        CObject* root = window->owner();
        if (root && root->getAttrBool("is-modal-window"))
            modalRoot = root;
    }
    // The keys that a modal window's opening found go back where they were when it has gone.
    const bool modalGone = mModalShown && !modalRoot;
    // Only the step from no modal window to one stores the focus. When a second modal window opens
    // over the first, mModalShown is already true and the stored name is still that of the view
    // used before both.
    if (modalRoot && !mModalShown)
        mKeyFocusBeforeModal = mKeyFocusView;
    // Changed only now, because modalGone and the test above need the state from before this call.
    mModalShown = modalRoot != nullptr;
    const CString modalName = fullNameOf(modalRoot);
    for (CWindowRenderer* window : windows) {
        CObject* root = window->owner();
        if (!root)
            continue;
        // A file panel blocks every window, the modal one included. Otherwise the modal window and
        // those inside it stay free: with a main window, a dialog D and a popup inside D, a modal
        // D blocks the main window but not the popup.
        const bool blocked =
            mModalPanels > 0 || (modalRoot && root != modalRoot && !root->isDescendantOf(modalName));
        if (CErrorList* error = root->setAttrChecked("is-blocked", int32_t(blocked ? 1 : 0), true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    // This has to follow the loop above: canTakeKeyFocus accepts only a view in an unblocked
    // window, and the flags of the time with the modal window are gone only now.
    if (modalGone)
        if (CErrorList* error = restoreKeyFocusAfterModal())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (!modalRoot && mModalPanels == 0)
        return nullptr;
    // While something is modal, the hint and hover chain may belong to a window that has just been
    // blocked, so both are cleared.
    if (CErrorList* error = setHintView(nullptr, nullptr))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = updateTopView(nullptr))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowSharedData::restoreKeyFocusAfterModal()
{
    // Copied before the member is cleared, so the stored name serves one attempt only, whether or
    // not the focus moves.
    const CString before = mKeyFocusBeforeModal;
    mKeyFocusBeforeModal = CString();
    // Something took the keys meanwhile (a field of the modal window): they stay there.
    if (!mKeyFocusView.isEmpty())
        return nullptr;
    CView* view = resolveView(before);
    if (!canTakeKeyFocus(view))
        return nullptr;
    if (CErrorList* error = setKeyFocus(view, false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowSharedData::beginModalPanel()
{
    // Counted before the update, which reads mModalPanels to decide what is blocked.
    ++mModalPanels;
    if (CErrorList* error = updateBlockedWindows())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

void CWindowSharedData::bringModalPanelToFront()
{
    if (mModalPanels > 0 && mFileDialogs)
        mFileDialogs->bringPanelToFront(this);
}

void CWindowSharedData::bringModalWindowToFront()
{
    CWindowRenderer* modal = nullptr;
    for (int i = 0; i < mWindows.count(); ++i) {
        // Names that no longer resolve are skipped here, where updateBlockedWindows passes on the
        // lookup's error. The choice is otherwise the same: the last registered modal window.
        auto* window = dynamic_cast<CWindowRenderer*>(findObject(mWindows[i]));
        CObject* root = window ? window->owner() : nullptr;
        if (root && root->getAttrBool("is-modal-window"))
            modal = window;
    }
    if (modal)
        modal->bringToFront();
}

CErrorList* CWindowSharedData::endModalPanel()
{
    // An end that arrives after cancelFilePanels has set the count to 0 does nothing, so the count
    // cannot go negative.
    if (mModalPanels == 0)
        return nullptr;
    --mModalPanels;
    if (CErrorList* error = updateBlockedWindows())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowSharedData::cancelFilePanels()
{
    if (mFileDialogs)
        mFileDialogs->cancelRequestsOf(this);
    if (mModalPanels == 0)
        return nullptr;
    // Set to 0 instead of counted down, since the cancelled requests bring no result event and
    // several panels may have been counted.
    mModalPanels = 0;
    if (CErrorList* error = updateBlockedWindows())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowSharedData::closeWindow(CWindowRenderer* window)
{
    // Without a closer nothing is queued and null is returned, so a null result does not prove
    // that a close has started.
    CWindowCloser* closer = mCloser.getChecked();
    if (!closer)
        return nullptr;
    const int32_t queue = closer->createQueue(window->getFullName());
    const CString closedRoot = fullNameOf(window->owner());
    // The modal windows are asked first, then the others; each group from the last
    // registered to the first.
    for (const bool modalPass : {true, false}) {
        // Example: main window W, then window C and modal window M inside it, registered in that
        // order. The modal pass queues M, the second pass C and then W, so a window registered
        // before its inner ones is asked after them.
        for (int i = mWindows.count() - 1; i >= 0; --i) {
            CWindowRenderer* entry = nullptr;
            if (CErrorList* error = findObjectChecked(entry, mWindows[i]))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
            CObject* root = entry->owner();
            if (!root || !root->isSelfOrDescendantOf(closedRoot))
                continue;
            if (root->getAttrBool("is-modal-window") == modalPass)
                closer->addWindow(queue, root->getFullName());
        }
    }
    if (CErrorList* error = closer->runQueue(queue))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowSharedData::openWindow(const CString& parentPath, const CString& windowTag,
                                          const CString& childName, CVariantMap& arguments, const CString& waitName,
                                          bool showErrors)
{
    // As in closeWindow, null is also the result when there is no opener to take the request.
    CWindowOpener* opener = mOpener.getChecked();
    if (!opener)
        return nullptr;
    return opener->openWindow(parentPath, windowTag, childName, arguments, waitName, showErrors);
}

void CWindowSharedData::setMainWindow(CWindowRenderer* window)
{
    mMainWindow = fullNameOf(window);
}

CWindowRenderer* CWindowSharedData::getMainWindow()
{
    return resolveWindow(mMainWindow);
}

void CWindowSharedData::setPopupWindow(CObject* opener, CWindowRenderer* popup)
{
    mPopupOpener = fullNameOf(opener);
    mPopupWindow = fullNameOf(popup);
}

CWindowRenderer* CWindowSharedData::getPopupWindow()
{
    return resolveWindow(mPopupWindow);
}

CObject* CWindowSharedData::getPopupRootView()
{
    CWindowRenderer* popup = getPopupWindow();
    return popup ? popup->owner() : nullptr;
}

void CWindowSharedData::setClickWindow(CWindowRenderer* window)
{
    mClickWindow = fullNameOf(window);
}

CWindowRenderer* CWindowSharedData::getClickWindow()
{
    return resolveWindow(mClickWindow);
}

CWindowRenderer* CWindowSharedData::findWindowByUniqueName(const CString& name)
{
    for (int i = 0; i < mWindows.count(); ++i) {
        CWindowRenderer* window = resolveWindow(mWindows[i]);
        CObject* root = window ? window->owner() : nullptr;
        if (root && root->getAttrString("unique-name") == name)
            return window;
    }
    return nullptr;
}

bool CWindowSharedData::processEvents(bool wait, int32_t count)
{
    // A handler that calls back in here gets true without any event being dispatched, so event
    // loops do not nest through this method.
    if (mInEventPump)
        return true;
    platform::CWindowSystem& system = platform::windowSystem();
    // One event with the flag set for its dispatch.
    auto dispatch = [&](bool waitForIt) {
        mInEventPump = true;
        const bool dispatched = system.dispatchNextEvent(waitForIt);
        mInEventPump = false;
        return dispatched;
    };
    // With a count of 0 or less no event is taken and the call only reports whether a window is
    // still open.
    if (count > 0) {
        int32_t left = count;
        // Only the first event may block. With wait and a count of 3, one event is waited for and
        // up to two more are taken if they are already there.
        if (wait) {
            if (!dispatch(true))
                return false;
            --left;
        }
        // Stops at the first poll that finds nothing, even when the count is not used up.
        while (left > 0 && dispatch(false))
            --left;
    }
    // Read after the dispatches, since their handlers may have opened, closed or unregistered
    // windows.
    for (int i = 0; i < mWindows.count(); ++i) {
        CWindowRenderer* window = resolveWindow(mWindows[i]);
        if (window && !isClosingWindow(*window))
            return true;
    }
    return false;
}

// ---- update-timer groups ------------------------------------------------------------------

CUpdateTimerGroup* CWindowSharedData::findUpdateTimerGroup(int32_t interval)
{
    auto* entry = mTimerGroups.find(interval);
    return entry ? entry->value : nullptr;
}

CErrorList* CWindowSharedData::getUpdateTimerGroup(CUpdateTimer* timer)
{
    // The interval is the map's key, so it must be the same when the timer is released, or
    // releaseUpdateTimerGroup would look in another group.
    const int32_t interval = timer->interval();
    CUpdateTimerGroup* group = findUpdateTimerGroup(interval);
    if (!group) {
        CVariantMap arguments;
        arguments.get("interval")->value.setInt(interval);
        if (CErrorList* error = createChild(group, "ui:update-timer-group", "group-timer", true, &arguments, nullptr))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        // Entered only once the child exists, so findUpdateTimerGroup never meets an entry for a
        // group whose creation failed.
        mTimerGroups.findOrInsert(interval)->value = group;
    }
    if (CErrorList* error = group->addTimer(timer))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

void CWindowSharedData::releaseUpdateTimerGroup(CUpdateTimer* timer)
{
    const int32_t interval = timer->interval();
    CUpdateTimerGroup* group = findUpdateTimerGroup(interval);
    if (!group)
        return;
    group->removeTimer(timer);
    if (group->timerCount() == 0) {
        // The entry goes before the group does, so no lookup can return a group that is being
        // destroyed or only waits for its pass to end.
        mTimerGroups.remove(interval);
        // A tick handler of this very group may have got here: the group then goes when
        // its pass is over.
        if (group->isDelivering())
            group->releaseAfterDelivery();
        else
            CObject::destroy(group);
    }
}

CObject* CWindowSharedData::create()
{
    return new CWindowSharedData();
}

} // namespace zek
