// Windows and popups from a view: the window commands a view forwards to its window, the
// answer to the window closer, popups opened, toggled and re-created by "popup-toggle",
// their "popup-created" and "popup-result", and the error-message popup (UI/Views/CView.h).

#include "UI/Views/CView.h"

#include "Core/CConsole.h"
#include "Core/CErrorList.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/ViewConsole.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"

namespace zek {

namespace {

// The toggle's own arguments, not passed to the new window.
constexpr const char* kToggleOnlyArguments[] = {
    "do-showerror", "is-manual-coords", "is-same-width", "shift-x", "shift-y", "tag", "width-modif",
};

// Results passed from target to target: a chain longer than this is a loop of
// "popup-result-target" attributes through several views.
constexpr int kMaxResultForwards = 32;
// Counts the forwards nested on this thread. onPopupResult raises it only around the target's
// event, so it is back at 0 once the outermost result has returned.
thread_local int tResultForwardDepth = 0;

// Runs the event on the view's window renderer; nothing without one.
CErrorList* runWindowEvent(CView& view, const char* eventName)
{
    CWindowRenderer* renderer = view.getWindowRenderer();
    if (!renderer)
        return nullptr;
    if (CErrorList* error = renderer->runEvent(CString(eventName)))
        return ZEK_PASS_ON_OBJECT(error, view.getFullName());
    return nullptr;
}

// Callers use this on maps that start empty, so it relies on get() handing back an entry for a
// name that is not there yet. Where absence matters, the code asks findValue instead.
void setText(CVariantMap& map, const char* name, const CString& text)
{
    map.get(name)->value.setFromString(text);
}

} // namespace

// Drops the remembered path, a string this view owns, and not the window it names. A caller that
// wants the window closed must send "close-window" first.
void CView::forgetLocalPopup()
{
    delete mLocalPopupWindow;
    mLocalPopupWindow = nullptr;
    mIsPopupOpen = false;
}

// The root view whose mPopupWindows serves all nested windows: onPopupCreated writes there and
// onPopupToggle reads there, so a popup can be found again from a view in another window of the
// same tree. Null when the view has no window, which callers must test.
CView* CView::outermostRootView()
{
    CWindowRenderer* renderer = getWindowRenderer();
    CWindowRenderer* outermost = renderer ? CWindowRenderer::getRootWindowRenderer(renderer) : nullptr;
    return outermost ? outermost->rootView() : nullptr;
}

// ---- window commands and the closer ---------------------------------------------------------

CErrorList* CView::onCloseWindow()
{
    return runWindowEvent(*this, "close-window");
}

CErrorList* CView::onMinimizeWindow()
{
    return runWindowEvent(*this, "minimize-window");
}

CErrorList* CView::onPreCloseWindow(CVariantMap& arguments)
{
    if (CErrorList* error = answerCloseRequest(arguments, true, false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Answers the object named by "window-closer" with a confirm or deny event that carries the
// request's "queue-id" back unchanged, or 0 if there was none. The path must resolve, because
// closer is used without a further null check.
CErrorList* CView::answerCloseRequest(CVariantMap& arguments, bool confirm, bool bridged)
{
    const int32_t queueId = arguments.getInt("queue-id", 0);
    const CString closerPath = arguments.getString("window-closer");
    CObject* closer = nullptr;
    if (CErrorList* error = findObjectChecked(closer, closerPath))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    CVariantMap answer;
    answer.get("queue-id")->value.setInt(queueId);
    setText(answer, "window", getFullName());
    const CString event(confirm ? "confirm-close-window" : "deny-close-window");
    // A bridged answer is only posted, so nothing the closer does with it comes back as an error
    // here. The direct call below does report the closer's error.
    if (bridged) {
        closer->postBridgedEvent(getFullName(), event, answer);
        return nullptr;
    }
    if (CErrorList* error = closer->runEvent(event, answer))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- popups ------------------------------------------------------------------------------

CErrorList* CView::onPopupClosed()
{
    // A closed popup's remembered path is left in place. Once it no longer resolves, onPopupToggle
    // treats the popup as gone and goes on to open a new one.
    return nullptr;
}

CErrorList* CView::onPopupCreated(CVariantMap& arguments)
{
    const CString window = arguments.getString("window");
    if (arguments.getBool("is-local-popup")) {
        delete mLocalPopupWindow;
        mLocalPopupWindow = window.isEmpty() ? nullptr : new CString(window);
        mIsPopupOpen = true;
        return nullptr;
    }
    // Filed under the tag that onPopupToggle sent along as "window-tag". A later popup with the
    // same tag overwrites the path, so one window per tag is remembered.
    if (CView* root = outermostRootView())
        root->mPopupWindows.findOrInsert(arguments.getString("window-tag"))->value = window;
    return nullptr;
}

// Works in two phases: first it closes what is already open, the local popup and then the one
// remembered under the tag, then it works out a place and opens a new window. Closing an open
// popup ends the call unless "is-popup-toggle-always-create" is set; in that case the closed
// window's name goes on to openWindow as the one replaced.
CErrorList* CView::onPopupToggle(CVariantMap& arguments)
{
    const CString tag = arguments.getString("popup-tag");
    const bool alwaysCreate = arguments.getBool("is-popup-toggle-always-create");
    CString replaced;

    // The local popup: closed, and unless re-created that was the toggle.
    if (mLocalPopupWindow) {
        CObject* window = findObject(*mLocalPopupWindow);
        if (!window) {
            forgetLocalPopup();
        } else {
            // The name is taken before the event runs, since closing may destroy the window
            // object.
            replaced = window->getFullName();
            if (CErrorList* error = window->runEvent(CString("close-window")))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
            if (!alwaysCreate) {
                forgetLocalPopup();
                return nullptr;
            }
        }
    }

    // A popup by tag, remembered by the outermost window's root view.
    if (CView* root = outermostRootView()) {
        if (auto* entry = root->mPopupWindows.find(tag)) {
            const CString& path = entry->value;
            // A path that no longer resolves, or now leads to something other than a window
            // renderer, counts as no popup, so a stale entry does not block opening.
            if (auto* window = dynamic_cast<CWindowRenderer*>(path.isEmpty() ? nullptr : findObject(path))) {
                replaced = window->getFullName();
                if (CErrorList* error = window->runEvent(CString("close-window")))
                    return ZEK_PASS_ON_OBJECT(error, getFullName());
                if (!alwaysCreate)
                    return nullptr;
            }
        }
    }

    // Closing a local popup works without a tag, but opening needs a tag, a window and the shared
    // data. If one is missing the toggle ends quietly, without an error.
    CWindowRenderer* renderer = getWindowRenderer();
    if (tag.isEmpty() || !renderer || !mWindowSharedData)
        return nullptr;
    const bool showErrors = arguments.getBool("do-showerror");

    // Where: below the view's bottom left (or from the window's top left), in window
    // pixels, then in screen points.
    const double s = windowScale();
    // Shifts are given unscaled and become window pixels here. With a window scale of 2, "shift-x"
    // 10 gives 20; a view at x 100 then puts the popup at 120.
    const double shiftX = arguments.getDouble("shift-x") * s;
    const double shiftY = arguments.getDouble("shift-y") * s;
    const CViewAreaRect total = area() ? area()->totalRect() : CViewAreaRect{};
    const bool manualCoords = arguments.getBool("is-manual-coords");
    const double x = manualCoords ? shiftX : total.x + shiftX;
    const double y = manualCoords ? shiftY : total.y + total.height + shiftY;
    const double inversePixelScale = 1.0 / getSystemScale();

    // Works on a copy, because the caller's arguments are still read below for "is-same-width" and
    // "width-modif" after those names have been removed from the copy.
    CVariantMap parameters = arguments;
    for (const char* name : kToggleOnlyArguments)
        parameters.remove(CString(name));
    setText(parameters, "opener", getFullName());
    // The opener names its item list from where it stands ("^ui-scale-titles"); the popup
    // list, made elsewhere in the tree, reads "item-list" through its owners, so it gets
    // the list's full name.
    const CString& itemList = getAttrString("item-list");
    if (!itemList.isEmpty() && !parameters.findValue("item-list"))
        if (CObject* list = findObject(itemList))
            setText(parameters, "item-list", list->getFullName());
    if (manualCoords)
        parameters.get("is-manual-coords")->value.setInt(1);
    // Window pixels are divided by the system scale, then the window's own position is added. With
    // x 120, scale 2 and "actual-x" 400, "window-x" becomes 460.
    parameters.get("window-x")->value.setDouble(x * inversePixelScale + renderer->getAttrDouble("actual-x"));
    parameters.get("window-y")->value.setDouble(y * inversePixelScale + renderer->getAttrDouble("actual-y"));
    // The width goes back to unscaled units, the modifier included: 300 pixels at scale 2 with
    // "width-modif" 10 gives (300 + 20) / 2 = 160. Without "is-same-width" the text "compact" is
    // passed in place of a number.
    if (arguments.getBool("is-same-width"))
        parameters.get("popup-width")->value.setDouble((total.width + arguments.getDouble("width-modif") * s) / s);
    else
        setText(parameters, "popup-width", CString("compact"));
    setText(parameters, "window-tag", tag);

    const CString windowName = CString("popup-") + CString::fromInt64(int64_t(mWindowSharedData->takePopupNumber()));
    // For this tag the window is opened in the name of the outermost root view, while the "opener"
    // parameter set above still names this view.
    CView* opener = this;
    if (tag == "ui:spectrum-editor")
        if (CView* root = outermostRootView())
            opener = root;
    if (CErrorList* error = mWindowSharedData->openWindow(opener->getFullName(), tag, windowName, parameters, replaced,
                                                         showErrors))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Handles a result in a fixed order: this view's own "popup-result" command, then the target view,
// then "popup-close" on the window. An error in one of the first two ends the call before the
// window is told to close.
CErrorList* CView::onPopupResult(CVariantMap& arguments)
{
    const CString fullName = getFullName();
    // Two checks stop loops. "source" names the last forwarder, so it catches a view that targets
    // itself; a ring such as A to B to A shows B as the source at A and is caught by the depth
    // instead, when a result arrives through 32 nested forwards.
    bool looped = tResultForwardDepth >= kMaxResultForwards;
    if (CVariant* source = arguments.findValue("source")) {
        const CString* text = nullptr;
        looped = looped || (source->readString(text) && *text == fullName);
    }
    if (looped) {
        printViewLine(CString("Infinite loop caused by popup-result-target"), fullName);
        return nullptr;
    }
    if (CErrorList* error = runCommand(CString("popup-result"), &arguments))
        return ZEK_PASS_ON_OBJECT(error, fullName);
    // Read after the command has run, so a target that the command has just set is the one used.
    const CString& targetPath = getAttrString("popup-result-target");
    if (CObject* target = targetPath.isEmpty() ? nullptr : findObject(targetPath)) {
        CVariantMap forwarded = arguments;
        setText(forwarded, "source", fullName);
        ++tResultForwardDepth;
        CErrorList* error = target->runEvent(CString("popup-result"), forwarded);
        --tResultForwardDepth;
        if (error)
            return ZEK_PASS_ON_OBJECT(error, fullName);
    }
    return runWindowEvent(*this, "popup-close");
}

// ---- the error-message popup ---------------------------------------------------------------

bool CView::showErrorList(CErrorList* list, const CString& title, bool showCopyButton)
{
    CString text;
    if (!CErrorList::toText(list, text, CConsole::hasLogPath()))
        return false;
    // True means that there was text and a popup was asked for, not that it opened: showErrorPopup
    // returns nothing.
    showErrorPopup(text, title, showCopyButton);
    return true;
}

// Builds the arguments of a "popup-toggle" and runs it on this view. The tag comes from
// "win-error-message-tag"; if that is empty, onPopupToggle opens no window.
void CView::showErrorPopup(const CString& text, const CString& title, bool showCopyButton)
{
    CVariantMap arguments;
    arguments.get("do-showerror")->value.setInt(0);
    // With this set, an error popup that is already open is replaced by one with the new message.
    // A plain toggle would only close it.
    arguments.get("is-popup-toggle-always-create")->value.setInt(1);
    setText(arguments, "popup-tag", getAttrString("win-error-message-tag"));
    if (!title.isEmpty())
        setText(arguments, "title", title.trim());
    arguments.get("is-copy-to-clipboard-hidden")->value.setInt(showCopyButton ? 0 : 1);
    setText(arguments, "title-message", text.trim());
    setText(arguments, "owner-window", mRootView ? mRootView->getFullName() : CString());
    // There is no caller to hand an error to, so a failure to open the popup is printed and
    // released here.
    CErrorList::printAndRelease(runEvent(CString("popup-toggle"), arguments));
}

} // namespace zek
