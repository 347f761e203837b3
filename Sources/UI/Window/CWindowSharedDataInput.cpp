// Hit testing, the hover chain, the keyboard focus and the hint text of the window shared
// data (UI/Window/CWindowSharedData.h).

#include "UI/Window/CWindowSharedData.h"

#include "UI/CAppFocus.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CView.h"
#include "UI/Window/CSectorMap.h"
#include "UI/Window/CWindowRenderer.h"

namespace zek {

namespace {

// The index of a name in a list, or -1.
int indexOfName(const CStringArray& names, const CString& name)
{
    for (int i = 0; i < names.count(); ++i)
        if (names[i] == name)
            return i;
    return -1;
}

} // namespace

CView* CWindowSharedData::resolveView(const CString& fullName)
{
    if (fullName.isEmpty())
        return nullptr;
    return dynamic_cast<CView*>(findObject(fullName));
}

bool CWindowSharedData::isDisabledInTree(CView* view)
{
    for (CView* v = view; v; v = v->parentView())
        if (v->isDisabled())
            return true;
    return false;
}

bool CWindowSharedData::isSameOrInside(CObject* a, CObject* b)
{
    return a && b && (a == b || a->isDescendantOf(b->getFullName()));
}

// ---- hit test ---------------------------------------------------------------------------

CView* CWindowSharedData::findWindowAt(CWindowRenderer* window, bool onlyHints, bool skipClickThrough)
{
    const double px = hidInfo.pointerX;
    const double py = hidInfo.pointerY;
    CWindowRenderer* chosen = nullptr;
    CRectD frame;
    // While a file panel shows, nothing of the editor is under the pointer.
    if (hasModalPanel())
        return nullptr;
    // The open popup lies above every other window: its whole frame counts here.
    if (CWindowRenderer* popup = getPopupWindow()) {
        popup->getWindowRect(frame);
        if (px >= frame.x && px < frame.x + frame.width && py >= frame.y && py < frame.y + frame.height)
            chosen = popup;
    }
    if (!chosen) {
        if (!window || window->getAttrBool("is-blocked"))
            return nullptr;
        chosen = window;
        chosen->getWindowRect(frame);
    }
    CView* root = chosen->rootView();
    CSectorMap* map = chosen->sectorMap();
    if (!root || !root->area() || !map)
        return nullptr;
    const CViewArea& area = *root->area();
    const double s = area.scaleRecord().systemScale;
    const double left = area.nodeValue(CViewArea::slotInnerBorderLeft) / s;
    const double top = area.nodeValue(CViewArea::slotInnerBorderTop) / s;
    const double right = area.nodeValue(CViewArea::slotInnerBorderRight) / s;
    const double bottom = area.nodeValue(CViewArea::slotInnerBorderBottom) / s;
    if (!(px > frame.x + left && py > frame.y + top && px < frame.x + frame.width - right &&
          py < frame.y + frame.height - bottom))
        return nullptr;
    CWindowLayerView* hit = map->findViewAt(onlyHints, skipClickThrough, (px - frame.x) * s, (py - frame.y) * s);
    return hit ? dynamic_cast<CView*>(hit->viewObject()) : nullptr;
}

// ---- hover chain --------------------------------------------------------------------------

CErrorList* CWindowSharedData::updateTopView(CView* view)
{
    // Views' own events may ask again: the last such request runs after this update.
    if (mTopViewBusy) {
        mTopViewPending = true;
        mPendingTopView = view ? view->getFullName() : CString();
        return nullptr;
    }
    if (!view && mHoverChain.isEmpty())
        return nullptr;
    CObject* first = mHoverChain.isEmpty() ? nullptr : findObject(mHoverChain[0]);
    if (first && first == view)
        return nullptr;

    mTopViewBusy = true;
    CView* oldTop = dynamic_cast<CView*>(first);
    const bool topChanged = oldTop != view;
    const CString oldTopName = oldTop ? oldTop->getFullName() : CString();
    const CString topName = view ? view->getFullName() : CString();

    // Names, not pointers, from here on: a view's event may destroy another view.
    CStringArray chain;
    CStringArray entering;
    for (CView* u = view; u; u = u->parentView()) {
        const CString& name = u->getFullName();
        chain.add(name);
        const int index = indexOfName(mHoverChain, name);
        if (index >= 0)
            mHoverChain.removeAt(index);
        else if (!isDisabledInTree(u))
            entering.add(name);
    }
    CStringArray leaving;
    for (int i = 0; i < mHoverChain.count(); ++i) {
        CObject* object = findObject(mHoverChain[i]);
        if (!object)
            continue;
        const int index = indexOfName(entering, object->getFullName());
        if (index >= 0)
            entering.removeAt(index);
        else
            leaving.add(object->getFullName());
    }
    mHoverChain = chain;

    auto raise = [this](const CString& name, const char* event) -> CErrorList* {
        CView* target = resolveView(name);
        return target ? target->runEvent(CString(event)) : nullptr;
    };
    CErrorList* error = nullptr;
    for (int i = 0; !error && i < leaving.count(); ++i)
        error = raise(leaving[i], "mouse-exit");
    for (int i = 0; !error && i < entering.count(); ++i)
        error = raise(entering[i], "mouse-enter");
    for (int i = 0; !error && i < chain.count(); ++i)
        if (chain[i] != topName)
            error = raise(chain[i], "mouse-top-exit");
    if (!error && topChanged) {
        if (!oldTopName.isEmpty())
            error = raise(oldTopName, "mouse-exit-top");
        if (!error && !topName.isEmpty())
            error = raise(topName, "mouse-enter-top");
    }
    mTopViewBusy = false;
    if (error) {
        mTopViewPending = false;
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    if (mTopViewPending) {
        mTopViewPending = false;
        if (CErrorList* pending = updateTopView(resolveView(mPendingTopView)))
            return ZEK_PASS_ON_OBJECT(pending, getFullName());
    }
    return nullptr;
}

// ---- keyboard focus ------------------------------------------------------------------------

CErrorList* CWindowSharedData::setKeyFocus(CView* view, bool isTab)
{
    CView* old = resolveView(mKeyFocusView);
    if (old == view)
        return nullptr;
    CWindowRenderer* oldWindow = old ? old->getWindowRenderer() : nullptr;
    CWindowRenderer* newWindow = view ? view->getWindowRenderer() : nullptr;

    const bool focusNew = view && view->isFocusable() && !isDisabledInTree(view);
    bool blurOld = false;
    if (!mKeyFocusWindow.isEmpty() && indexOfName(mWindows, mKeyFocusWindow) >= 0 && old) {
        blurOld = !isDisabledInTree(old);
        // A move inside one window keeps the window's keyboard: giving it up and taking it
        // back would be two focus changes on the server, and the first, reported after
        // the second was asked for, reads as the user leaving the window (which ends the
        // edit just opened, a list's rename box among them).
        if (!(focusNew && newWindow == oldWindow))
            CAppFocus::global().release(oldWindow);
    }
    const CString newName = view ? view->getFullName() : CString();
    mKeyFocusReturn = focusNew && view->keyRole() == keycode::CKeyRole::TextEdit ? keyFocusReturnFor(view, old)
                                                                                  : CString();
    if (focusNew) {
        mKeyFocusView = newName;
        if (newWindow) {
            CAppFocus::global().set(newWindow);
            mKeyFocusWindow = newWindow->getFullName();
        } else {
            mKeyFocusWindow = CString();
        }
    } else {
        mKeyFocusView = CString();
        mKeyFocusWindow = newWindow ? newWindow->getFullName() : CString();
    }
    if (blurOld)
        if (CErrorList* error = old->runEvent(CString("blur")))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (focusNew) {
        CVariantMap arguments;
        arguments.get("is-tab")->value.setInt(isTab ? 1 : 0);
        // "blur" may have taken the view away.
        if (CView* target = resolveView(newName))
            if (CErrorList* error = target->runEvent(CString("focus"), arguments))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    return nullptr;
}

CString CWindowSharedData::keyFocusReturnFor(CView* field, CView* old)
{
    CWindowRenderer* window = field->getWindowRenderer();
    // A list's rename box goes back to its own list, whatever had the keys before (the
    // box, the field's view or one around it, names the list).
    for (CView* v = field; v; v = v->parentView()) {
        const CString& ownerName = v->getAttrString("temp-editbox-owner");
        CView* owner = ownerName.isEmpty() ? nullptr : resolveView(ownerName);
        if (owner && owner->getWindowRenderer() == window && owner->keyRole() != keycode::CKeyRole::TextEdit &&
            canTakeKeyFocus(owner))
            return owner->getFullName();
    }
    if (!old || old == field || old->getWindowRenderer() != window)
        return CString();
    // Tab from field to field: the keys still go back where the first came from.
    if (old->keyRole() == keycode::CKeyRole::TextEdit)
        return mKeyFocusReturn;
    return canTakeKeyFocus(old) ? old->getFullName() : CString();
}

bool CWindowSharedData::canTakeKeyFocus(CView* view)
{
    if (!view || !view->isFocusable() || isDisabledInTree(view))
        return false;
    CWindowRenderer* window = view->getWindowRenderer();
    CObject* root = window ? window->owner() : nullptr;
    return window && window->isWindowOpen && !window->isCloseRequested() &&
           indexOfName(mWindows, window->getFullName()) >= 0 && root && !root->getAttrBool("is-blocked");
}

CErrorList* CWindowSharedData::endKeyFocus()
{
    CView* back = resolveView(mKeyFocusReturn);
    if (CErrorList* error = setKeyFocus(canTakeKeyFocus(back) ? back : nullptr, false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowSharedData::pressKeyFocus(CView* target, CWindowRenderer* window)
{
    const bool takes = target && target->isFocusable() && !isDisabledInTree(target);
    CView* focus = resolveView(mKeyFocusView);
    if (!takes && focus && focus->keyRole() == keycode::CKeyRole::List && focus->getWindowRenderer() == window)
        return nullptr;
    if (CErrorList* error = setKeyFocus(target, false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- hint text -----------------------------------------------------------------------------

CErrorList* CWindowSharedData::setHintView(CView* view, CWindowRenderer* window)
{
    if (resolveView(mHintView) == view)
        return nullptr;
    mHintView = view ? view->getFullName() : CString();
    if (view && !window)
        window = view->getWindowRenderer();
    if (!window)
        window = resolveWindow(mHintWindow);
    if (!window)
        return nullptr;
    mHintWindow = window->getFullName();

    CObject* root = window->owner();
    if (!root)
        return nullptr;
    CObject* status = root->findObject(CString(".") + root->getAttrString("window-status-path"));
    if (!status)
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CWindowSharedData_setHintView_NoWinStatus Unable to find window status object.");
    CString text;
    for (CView* v = view; v && text.isEmpty(); v = v->parentView())
        text = v->getAttrString("hint");
    // With no view under the pointer (it left the window, or a drag ended away from any
    // hint) the line shows the window's own hint, the default line, never nothing.
    if (text.isEmpty())
        text = root->getAttrString("hint");
    if (CErrorList* error = status->setAttribute(CString("title"), text, true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

} // namespace zek
