// The window renderer's input handlers: mouse, wheel, dropped files, auto-click and the
// cursor warp; keys, focus, popup activation and the small window commands
// (UI/Window/CWindowRenderer.h).

#include "UI/Window/CWindowRenderer.h"

#include "Core/CErrorList.h"
#include "Platform/WindowSystem.h"
#include "UI/KeyCodes.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CView.h"
#include "UI/Window/CNativeWindow.h"
#include "UI/Window/CWindowSharedData.h"

#include <initializer_list>

namespace zek {

namespace {

constexpr uint32_t kLeftButton = 76;  // 'L'
constexpr uint32_t kRightButton = 82; // 'R'

// Framework key codes.
constexpr int32_t kKeyInsert = 0xE002;
constexpr int32_t kKeyForwardDelete = 0xE003;
constexpr int32_t kKeyBackspace = 0xE004;
constexpr int32_t kKeyHome = 0xE007;
constexpr int32_t kKeyEnd = 0xE008;
constexpr int32_t kKeyLeft = 0xE00B;
constexpr int32_t kKeyRight = 0xE00C;
constexpr int32_t kKeyNeverDelivered1 = 0xE00F;
constexpr int32_t kKeyNeverDelivered2 = 0xE010;
constexpr int32_t kKeySelectAll = 0xE014;
constexpr int32_t kKeyCut = 0xE015;
constexpr int32_t kKeyCopy = 0xE016;
constexpr int32_t kKeyPaste = 0xE017;
constexpr int32_t kKeyUndo = 0xE018;
constexpr int32_t kKeyRedo = 0xE019;

// Copies an argument with its type, when the source has it.
void copyArgument(CVariantMap& to, CVariantMap& from, const char* name)
{
    if (CVariant* value = from.findValue(name))
        to.get(name)->value = *value;
}

void copyArguments(CVariantMap& to, CVariantMap& from, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        copyArgument(to, from, name);
}

void setIntArgument(CVariantMap& to, const char* name, int32_t value)
{
    to.get(name)->value.setInt(value);
}

// The nearest owner object that is a view.
CView* ownerViewOf(CView* view)
{
    CWindowLayerView* owner = view->ownerView();
    return owner ? dynamic_cast<CView*>(owner->viewObject()) : nullptr;
}

CString nameOf(CObject* object)
{
    return object ? object->getFullName() : CString();
}

// Both key events: the modifiers into the input record; a blocked window takes no keys.
CErrorList* handleKey(CWindowRenderer& renderer, CVariantMap& arguments, bool press)
{
    if (CWindowSharedData* shared = renderer.sharedData())
        shared->hidInfo.readModifierArgs(arguments);
    if (renderer.getAttrBool("is-blocked"))
        return nullptr;
    if (CErrorList* error = renderer.runKeyEvent(arguments, press))
        return ZEK_PASS_ON_OBJECT(error, renderer.getFullName());
    return nullptr;
}

} // namespace

void CWindowRenderer::putViewPosition(CView* view, CVariantMap& arguments)
{
    CWindowSharedData* shared = sharedData();
    CWindowRenderer* window = view->getWindowRenderer();
    const CPointD origin = window ? window->getActualPos() : CPointD{};
    const double s = view->getSystemScale();
    // From the view's total rectangle: a scrolled view's content is drawn there, so the
    // row under the pointer is the row the view finds at these coordinates.
    const double left = view->area() ? view->area()->totalRect().x : 0.0;
    const double top = view->area() ? view->area()->totalRect().y : 0.0;
    arguments.get("x")->value.setDouble((shared->hidInfo.pointerX - origin.x) * s - left);
    arguments.get("y")->value.setDouble((shared->hidInfo.pointerY - origin.y) * s - top);
}

// ---- mouse buttons ---------------------------------------------------------------------------

CErrorList* CWindowRenderer::onMouseButton(CVariantMap& arguments)
{
    CWindowSharedData* shared = sharedData();
    if (!shared)
        return nullptr;
    shared->hidInfo.readEventArgs(arguments, false);
    // A file panel is modal: a press or release neither acts, nor closes a popup, nor
    // ends an edit, and no press counts as held afterwards. A press brings the panel to
    // the front.
    if (shared->hasModalPanel()) {
        if (arguments.getBool("is-button-down"))
            shared->bringModalPanelToFront();
        return nullptr;
    }
    // So is a modal window of the editor to the windows it blocks.
    if (getAttrBool("is-blocked")) {
        if (arguments.getBool("is-button-down"))
            shared->bringModalWindowToFront();
        return nullptr;
    }
    uint32_t button = uint32_t(arguments.getInt("button", 0));
    const bool press = arguments.getBool("is-button-down");

    // One button at a time: the press of the button already held starts over; any other
    // press, and a release that does not match, is ignored.
    if (press) {
        shared->rightClickSimulated = arguments.getBool("is-right-click-simulated");
        if (CErrorList* error = updateActualPos(false))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        if (shared->pressedButton == button)
            shared->pressedButton = CWindowSharedData::kNoButton;
        if (shared->pressedButton != CWindowSharedData::kNoButton)
            return nullptr;
        shared->pressedButton = button;
        ++shared->pressNumber;
        // Keys typed for a name box on its way came before this press: they name its
        // entry as an open box's would (its owner may open the box now, which this press
        // then ends below as it ends any edit), and no box opens later.
        if (CErrorList* error = shared->pendingEdit.endByPress(*this))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    } else {
        if (button == kLeftButton && shared->rightClickSimulated)
            button = kRightButton;
        if (CErrorList* error = updateActualPos(false))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        if (shared->pressedButton != button) {
            if (shared->pressedButton == CWindowSharedData::kNoButton)
                shared->setMouseCaptureView(nullptr);
            return nullptr;
        }
        shared->pressedButton = CWindowSharedData::kNoButton;
    }

    CView* hit = shared->findWindowAt(this, false, true);
    CView* capture = shared->resolveView(shared->mouseCaptureView());
    const CString pressedName = shared->pressedView();
    CView* pressed = shared->resolveView(pressedName);
    CObject* opener = shared->popupOpener().isEmpty() ? nullptr : findObject(shared->popupOpener());
    CWindowRenderer* popup = shared->getPopupWindow();
    CObject* popupRoot = shared->getPopupRootView();

    // A left press outside the text field being edited ends the edit (its blur commits
    // what parses, its keyboard or keypad closes) and then acts on what it pressed: the
    // user aimed at it, whether or not an edit was open. On empty space it only ends the
    // edit. (A press that closes a popup list does nothing else: that is the list's.)
    if (press && button == kLeftButton && !shared->rightClickSimulated && !capture && !mIsHelperWindow) {
        CView* editing = shared->resolveView(shared->keyFocusView());
        if (editing && editing->keyRole() == keycode::CKeyRole::TextEdit &&
            !CWindowSharedData::isSameOrInside(hit, editing)) {
            const CString hitName = nameOf(hit);
            // The keys go back to what had them before the edit (the list of a rename);
            // what the press does with the focus comes after.
            if (CErrorList* error = endEdit(*shared, true))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
            if (!hit)
                return nullptr;
            hit = shared->resolveView(hitName);
            popup = shared->getPopupWindow();
            popupRoot = shared->getPopupRootView();
        }
    }

    CView* target = nullptr;
    if (capture) {
        target = capture;
        if (capture->isInterceptingAllowChilds()) {
            if (!hit)
                target = nullptr;
            else if (CWindowSharedData::isSameOrInside(hit, capture))
                target = hit;
        }
        if (!press)
            shared->setMouseCaptureView(nullptr);
    } else {
        if (press && arguments.getBool("is-double-click")) {
            if (CView* under = shared->findWindowAt(this, false, false)) {
                const CString& path = under->getAttrString("is-screenshot-on-double-click");
                if (CObject* screenshot = path.isEmpty() ? nullptr : under->findObject(path))
                    if (CErrorList* error = screenshot->runEvent(CString("take-screenshot")))
                        return ZEK_PASS_ON_OBJECT(error, getFullName());
            }
        }
        target = hit;
        // A press on empty space only closes the open popup.
        if (!hit && press && popup) {
            if (popupRoot)
                if (CErrorList* error = popupRoot->runEvent(CString("close-window")))
                    return ZEK_PASS_ON_OBJECT(error, getFullName());
            return nullptr;
        }
    }

    if (!press) {
        if (pressed) {
            const bool dropDownDrag = pressed == opener && CWindowSharedData::isSameOrInside(target, popupRoot);
            // A pressed view disabled since its press is cancelled too: its gesture ends.
            if (target != pressed && !dropDownDrag) {
                const char* cancel = button == kLeftButton ? "mouse-cancel" : "mouse-cancel-r";
                if (CErrorList* error = pressed->runEvent(CString(cancel)))
                    return ZEK_PASS_ON_OBJECT(error, getFullName());
                // The cancel may have taken views away.
                pressed = shared->resolveView(pressedName);
                target = shared->resolveView(nameOf(target));
            }
            shared->setPressedView(nullptr);
        }
        // The release of the press that opened the drop-down keeps it open.
        if (popup && opener && target == opener && !opener->getAttrBool("is-drop-down-behavior-disabled"))
            return nullptr;
    }
    if (!target) {
        // A left press on empty space of another window than the list's with the keys
        // takes them from it, as a press on a view there does.
        if (press && button == kLeftButton && !mIsHelperWindow)
            if (CErrorList* error = shared->pressKeyFocus(nullptr, this))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
        return nullptr;
    }

    if (!press && !popup && pressed && target != pressed && target->isDescendantOf(pressed->getFullName()) &&
        target->rootView() && pressed->rootView() &&
        target->rootView()->getAttrString("window") == pressed->rootView()->getAttrString("window"))
        target = pressed;
    // A press outside the open popup closes it and does nothing else: the control under
    // it neither acts nor changes what it shows.
    if (press && popup && opener && popupRoot && !CWindowSharedData::isSameOrInside(target, popupRoot)) {
        if (CErrorList* error = popupRoot->runEvent(CString("close-window")))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        return nullptr;
    }
    if (!press) {
        // A drag from a drop-down opener onto an item of its popup is delivered too.
        const bool dropDownDrag = popup && opener && pressed && CWindowSharedData::isSameOrInside(pressed, opener) &&
                                  CWindowSharedData::isSameOrInside(target, popupRoot);
        if (target != pressed && !dropDownDrag)
            return nullptr;
    }

    CWindowRenderer* window = target->getWindowRenderer();
    if (!window || window->getAttrBool("is-blocked"))
        return nullptr;

    CVariantMap viewArguments;
    putViewPosition(target, viewArguments);
    copyArguments(viewArguments, arguments, {"is-alt", "is-ctrl", "is-shift"});
    const char* event = nullptr;
    if (press) {
        shared->setPressedView(target);
        if (button == kLeftButton || (button == kRightButton && !target->isTextView())) {
            if (!mIsHelperWindow)
                if (CErrorList* error = shared->pressKeyFocus(target, this))
                    return ZEK_PASS_ON_OBJECT(error, getFullName());
            shared->setClickWindow(this);
        }
        if (target->isIntercepting())
            shared->setMouseCaptureView(target);
        copyArgument(viewArguments, arguments, "is-double-click");
        event = button == kLeftButton ? "mouse-press" : "mouse-press-r";
    } else {
        event = button == kLeftButton ? "mouse-release" : "mouse-release-r";
    }
    const int32_t xbutton = arguments.getInt("xbutton", 0);
    if (xbutton > 0) {
        setIntArgument(viewArguments, "xbutton", xbutton);
        copyArguments(viewArguments, arguments, {"is-xbutton1", "is-xbutton2"});
        event = press ? "mouse-xbutton-press" : "mouse-xbutton-release";
    }
    if (CWindowSharedData::isDisabledInTree(target)) {
        // A disabled view takes no press, so no release ends one; the press it took
        // before it was disabled ends with a cancel, which commits no click.
        if (press) {
            shared->setPressedView(nullptr);
            return nullptr;
        }
        CVariantMap none;
        viewArguments = none;
        event = button == kLeftButton ? "mouse-cancel" : "mouse-cancel-r";
    }

    const CString targetName = target->getFullName();
    if (CErrorList* error = target->runEvent(CString(event), viewArguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    target = shared->resolveView(targetName);
    if (!target)
        return nullptr;
    if (CErrorList* error = target->updateViewArea())
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    CView* under = shared->findWindowAt(this, false, false);
    if (under != target)
        if (CErrorList* error = shared->updateTopView(under))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    CView* hint = shared->findWindowAt(this, true, false);
    if (hint != shared->resolveView(targetName)) {
        if (CErrorList* error = shared->setHintView(hint, nullptr))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        if (CWindowRenderer* targetWindow = dynamic_cast<CWindowRenderer*>(findObject(nameOf(window))))
            targetWindow->isMouseInWindow = false;
    }
    return nullptr;
}

CErrorList* CWindowRenderer::onMouseXButton(CVariantMap& arguments)
{
    return onMouseButton(arguments);
}

// ---- mouse moves, wheel and exit -------------------------------------------------------------

CErrorList* CWindowRenderer::onMouseMove(CVariantMap& arguments)
{
    CWindowSharedData* shared = sharedData();
    if (!shared)
        return nullptr;
    mMouseMoved = true;
    shared->hidInfo.readEventArgs(arguments, false);
    if (CErrorList* error = updateActualPos(false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    // A wheel notch is a button press where the editor runs (X11's buttons 4 and 5, the
    // host's own wheel call): outside the open popup list it closes the list and does
    // nothing else, as any press there does.
    if (arguments.getInt("delta", 0) != 0 && shared->getPopupWindow()) {
        CObject* popupRoot = shared->getPopupRootView();
        if (popupRoot && !CWindowSharedData::isSameOrInside(shared->findWindowAt(this, false, true), popupRoot)) {
            if (CErrorList* error = popupRoot->runEvent(CString("close-window")))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
            return nullptr;
        }
    }

    CView* capture = shared->resolveView(shared->mouseCaptureView());
    CView* hit = shared->findWindowAt(this, false, false);
    CView* hint = shared->findWindowAt(this, true, false);
    const bool cursorHidden = shared->hidInfo.cursorHideCount > 0;
    CView* hoverOther = nullptr;
    CView* target = nullptr;
    if (capture) {
        if (capture->isInterceptingHoverOther())
            for (CView* v = hit; v && !hoverOther; v = ownerViewOf(v))
                if (!v->isDecorative())
                    hoverOther = v;
        if (capture->isInterceptingAllowChilds()) {
            if (!hit)
                return onMouseExit();
            if (CWindowSharedData::isSameOrInside(hit, capture)) {
                target = hit;
            } else {
                target = capture;
                if (cursorHidden)
                    hint = capture;
            }
        } else {
            target = capture;
            if (cursorHidden)
                hint = capture;
        }
    } else {
        if (!hit)
            return onMouseExit();
        target = hit;
    }
    while (target && target->isDecorative())
        target = ownerViewOf(target);
    if (!target)
        return nullptr;

    CWindowRenderer* window = target->getWindowRenderer();
    if (window && window->getAttrBool("is-blocked"))
        return nullptr;
    CWindowRenderer* popup = shared->getPopupWindow();
    CObject* opener = shared->popupOpener().isEmpty() ? nullptr : findObject(shared->popupOpener());
    if (popup && popup != window && !CWindowSharedData::isSameOrInside(target, opener)) {
        if (CErrorList* error = shared->updateTopView(hoverOther ? hoverOther : target))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        if (CErrorList* error = shared->setHintView(hint, nullptr))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    if (!window)
        return nullptr;
    window->isMouseInWindow = true;

    const CString targetName = target->getFullName();
    if (!CWindowSharedData::isDisabledInTree(target)) {
        CVariantMap viewArguments;
        putViewPosition(target, viewArguments);
        setIntArgument(viewArguments, "button", int32_t(shared->pressedButton));
        copyArguments(viewArguments, arguments, {"is-button-l", "is-button-r", "is-alt", "is-ctrl", "is-shift"});
        const int32_t delta = arguments.getInt("delta", 0);
        if (delta != 0) {
            setIntArgument(viewArguments, "delta", delta < 0 ? -1 : 1);
            if (CErrorList* error = target->runEvent(CString("mouse-wheel"), viewArguments))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
        } else {
            const CString otherName = nameOf(hoverOther);
            if (CErrorList* error = target->runEvent(CString("mouse-move"), viewArguments))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
            if (CView* other = shared->resolveView(otherName); other && other != shared->resolveView(targetName))
                if (CErrorList* error = other->runEvent(CString("mouse-move"), viewArguments))
                    return ZEK_PASS_ON_OBJECT(error, getFullName());
        }
    }
    if (!capture)
        if (CErrorList* error = shared->updateTopView(shared->resolveView(targetName)))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = shared->setHintView(hint ? shared->resolveView(nameOf(hint)) : nullptr, nullptr))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onMouseWheel(CVariantMap& arguments)
{
    return onMouseMove(arguments);
}

CErrorList* CWindowRenderer::onMouseExit()
{
    CWindowSharedData* shared = sharedData();
    if (!shared || !isMouseInWindow || getAttrBool("is-blocked") ||
        shared->resolveView(shared->mouseCaptureView()))
        return nullptr;
    isMouseInWindow = false;
    CErrorList* error = shared->updateTopView(nullptr);
    CErrorList* hintError = shared->setHintView(nullptr, this);
    if (!error)
        error = hintError;
    else
        CErrorList::printAndRelease(hintError);
    return error ? ZEK_PASS_ON_OBJECT(error, getFullName()) : nullptr;
}

bool CWindowRenderer::runMouseWheel(bool negative)
{
    CWindowSharedData* shared = sharedData();
    if (!shared)
        return true;
    CHIDInfo& hid = shared->hidInfo;
    hid.readSystemState(false, false);
    CVariantMap arguments;
    setIntArgument(arguments, "delta", negative ? -1 : 1);
    arguments.get("x")->value.setDouble(hid.pointerX);
    arguments.get("y")->value.setDouble(hid.pointerY);
    setIntArgument(arguments, "is-button-l", hid.leftButton ? 1 : 0);
    setIntArgument(arguments, "is-button-r", hid.rightButton ? 1 : 0);
    setIntArgument(arguments, "is-alt", hid.alt ? 1 : 0);
    setIntArgument(arguments, "is-ctrl", hid.ctrl ? 1 : 0);
    setIntArgument(arguments, "is-shift", hid.shift ? 1 : 0);
    CErrorList::printAndRelease(runEvent(CString("mouse-wheel"), arguments));
    return true;
}

// ---- auto-click, dropped files, cursor warp ------------------------------------------------------

CErrorList* CWindowRenderer::onAutoClickTimer()
{
    CWindowSharedData* shared = sharedData();
    if (!shared || !mRootView)
        return nullptr;
    const double now = shared->frameTime;
    const double period = mRootView->getAttrDouble("auto-click-timeout");
    if (mNextAutoClickTime < 1.0) {
        mNextAutoClickTime = now + period;
        return nullptr;
    }
    if (now < mNextAutoClickTime)
        return nullptr;
    mNextAutoClickTime = now + period;

    CView* view = shared->findWindowAt(this, false, false);
    while (view && view->isClickThrough())
        view = ownerViewOf(view);
    if (!view || !view->isTextView() || CWindowSharedData::isDisabledInTree(view) ||
        view->getWindowRenderer() != this || getAttrBool("is-blocked"))
        return nullptr;
    CVariantMap arguments;
    putViewPosition(view, arguments);
    if (CErrorList* error = view->runEvent(CString("auto-click"), arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onDropFiles(CVariantMap& arguments)
{
    CWindowSharedData* shared = sharedData();
    if (!shared)
        return nullptr;
    shared->hidInfo.readEventArgs(arguments, true);
    if (CErrorList* error = updateActualPos(false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    for (CView* view = shared->findWindowAt(this, false, false); view; view = ownerViewOf(view)) {
        if (view->getAttrBool("is-drop-files-enabled")) {
            CErrorList::printAndRelease(view->runEvent(CString("drop-files"), arguments));
            break;
        }
    }
    return nullptr;
}

CErrorList* CWindowRenderer::onMoveMouseCursor(CVariantMap& arguments)
{
    CWindowSharedData* shared = sharedData();
    if (!shared)
        return nullptr;
    CHIDInfo& hid = shared->hidInfo;
    const double x = arguments.getDouble("x");
    const double y = arguments.getDouble("y");
    hid.pointerX = x;
    hid.pointerY = y;
    hid.dragX = x;
    hid.dragY = y;
    // The drags re-base before the jump, so they do not take it for a movement. A drag
    // may end itself meanwhile: they are told from a copy of the list.
    const CArray<CHIDInfoUpdateHandler*> drags = hid.drags;
    for (CHIDInfoUpdateHandler* drag : drags)
        drag->handleHIDInfoUpdate();
    platform::windowSystem().warpCursor(CPointD{x, y});
    return nullptr;
}

// ---- keys ---------------------------------------------------------------------------------------

CView* CWindowRenderer::openPopupList(CWindowSharedData& shared, int32_t code)
{
    const uint32_t key = uint32_t(code);
    const bool listKey = keycode::movesInList(key) || key == keycode::kEnter;
    CWindowRenderer* popup = listKey ? shared.getPopupWindow() : nullptr;
    CObject* popupRoot = popup ? popup->owner() : nullptr;
    CView* list = popupRoot ? dynamic_cast<CView*>(popupRoot->findObject(CString(".list"))) : nullptr;
    // A sub-list opened beside an item (a bank's presets) is where the user chooses now:
    // the root view of a popup the list owns, with a list of its own.
    for (bool deeper = list != nullptr; deeper;) {
        deeper = false;
        for (int32_t i = 0; i < list->childCount() && !deeper; ++i) {
            auto* sub = dynamic_cast<CView*>(list->childAt(i));
            if (!sub || !sub->getAttrBool("is-root-view"))
                continue;
            if (auto* subList = dynamic_cast<CView*>(sub->findObject(CString(".list")))) {
                list = subList;
                deeper = true;
            }
        }
    }
    return list;
}

int32_t CWindowRenderer::translateKeyCode(int32_t code, bool command, bool shift)
{
    if (command) {
        switch (code) {
        case 'A': case 'a': code = kKeySelectAll; break;
        case 'X': case 'x': code = kKeyCut; break;
        case 'C': case 'c': code = kKeyCopy; break;
        case 'V': case 'v': code = kKeyPaste; break;
        case 'Z': case 'z': code = shift ? kKeyRedo : kKeyUndo; break;
        case 'Y': case 'y': code = kKeyRedo; break;
        case kKeyInsert: code = kKeyCopy; break;
        case kKeyForwardDelete: case kKeyBackspace: case kKeyHome: case kKeyEnd: case kKeyLeft: case kKeyRight:
            break;
        default: code = 0; break;
        }
    }
    if (shift) {
        if (code == kKeyInsert)
            code = kKeyPaste;
        else if (code == kKeyUndo)
            code = kKeyRedo;
    }
    return code;
}

CErrorList* CWindowRenderer::onKeyPress(CVariantMap& arguments)
{
    return handleKey(*this, arguments, true);
}

CErrorList* CWindowRenderer::onKeyRelease(CVariantMap& arguments)
{
    return handleKey(*this, arguments, false);
}

CView* CWindowRenderer::keyUser(CWindowSharedData& shared, CVariantMap& arguments)
{
    const bool alt = arguments.getInt("is-alt") != 0;
    const bool ctrl = arguments.getInt("is-ctrl") != 0;
    const int32_t code = translateKeyCode(arguments.getInt("keycode"), ctrl, arguments.getInt("is-shift") != 0);
    if (code == 0 || code == kKeyNeverDelivered1 || code == kKeyNeverDelivered2)
        return nullptr;
    // An open popup list takes the keys that move in a list and Return: the key focus
    // stays with its opener, but the list is what the user is choosing from.
    CView* target = openPopupList(shared, code);
    if (!target)
        target = shared.resolveView(shared.keyFocusView());
    if (!target || !keycode::roleUsesKey(target->keyRole(), uint32_t(code), ctrl, alt))
        return nullptr;
    CWindowRenderer* window = target->getWindowRenderer();
    if (!window || !window->isWindowOpen || window->getAttrBool("is-blocked") ||
        CWindowSharedData::isDisabledInTree(target))
        return nullptr;
    return target;
}

CErrorList* CWindowRenderer::onRouteKey(CVariantMap& arguments)
{
    CWindowSharedData* shared = sharedData();
    CView* user = shared ? keyUser(*shared, arguments) : nullptr;
    CWindowRenderer* window = user ? user->getWindowRenderer() : nullptr;
    arguments.get("key-user-window")->value.setFromString(window ? window->getFullName() : CString());
    return nullptr;
}

CErrorList* CWindowRenderer::runKeyEvent(CVariantMap& arguments, bool press)
{
    const int32_t alt = arguments.getInt("is-alt");
    const int32_t ctrl = arguments.getInt("is-ctrl");
    const int32_t shift = arguments.getInt("is-shift");
    const int32_t code = translateKeyCode(arguments.getInt("keycode"), ctrl != 0, shift != 0);
    CWindowSharedData* shared = sharedData();
    CView* target = shared ? keyUser(*shared, arguments) : nullptr;
    // A bare Shift is the field's (it types the next key's capital), but nothing to tell it.
    if (!target || code == int32_t(keycode::kTypingModifier))
        return nullptr;
    CVariantMap viewArguments;
    setIntArgument(viewArguments, "is-alt", alt);
    setIntArgument(viewArguments, "is-ctrl", ctrl);
    setIntArgument(viewArguments, "is-shift", shift);
    setIntArgument(viewArguments, "keycode", code);
    if (CErrorList* error = target->runEvent(CString(press ? "key-press" : "key-release"), viewArguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- popup activation and focus ---------------------------------------------------------------------

CErrorList* CWindowRenderer::onActivateWindow()
{
    CWindowSharedData* shared = sharedData();
    CWindowRenderer* popup = shared ? shared->getPopupWindow() : nullptr;
    if (!popup || !CWindowSharedData::isSameOrInside(owner(), popup->owner()))
        return nullptr;
    if (CErrorList* error = popup->setAttrChecked(CString("popup-deactivated"), int32_t(0), true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onDeactivateWindow()
{
    CWindowSharedData* shared = sharedData();
    if (!shared)
        return nullptr;
    // The editor lost the activation (the back-ends leave out the changes their own grabs
    // and focus moves cause, and a helper window such as the on-screen keyboard never
    // takes it): an edit in progress ends, as on a press outside it.
    if (CErrorList* error = endEdit(*shared))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (shared->getPopupWindow() != this)
        return nullptr;
    if (CErrorList* error = setAttrChecked(CString("popup-deactivated"), int32_t(1), true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onDeactivateTimer()
{
    if (!getAttrBool("popup-deactivated"))
        return nullptr;
    if (CErrorList* error = runEvent(CString("close-window")))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowRenderer::endEdit(CWindowSharedData& shared, bool giveBack)
{
    CView* editing = shared.resolveView(shared.keyFocusView());
    if (CWindowRenderer* window = editing ? editing->getWindowRenderer() : nullptr)
        window->setFocusGraceDeadline(0.0);
    CErrorList* error = giveBack ? shared.endKeyFocus() : shared.setKeyFocus(nullptr, false);
    return error ? ZEK_PASS_ON_OBJECT(error, getFullName()) : nullptr;
}

CErrorList* CWindowRenderer::onFocusLost()
{
    CWindowSharedData* shared = sharedData();
    if (!shared || shared->frameTime <= mFocusGraceDeadline)
        return nullptr;
    if (CErrorList* error = shared->endKeyFocus())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onChangeKeyFocus(CVariantMap& arguments)
{
    CWindowSharedData* shared = sharedData();
    if (!shared)
        return nullptr;
    const CString& path = arguments.getString("key-focus-view");
    CView* view = path.isEmpty() ? nullptr : dynamic_cast<CView*>(findObject(path));
    CErrorList* error = view ? shared->setKeyFocus(view, arguments.getBool("is-tab")) : shared->endKeyFocus();
    return error ? ZEK_PASS_ON_OBJECT(error, getFullName()) : nullptr;
}

// ---- window commands -----------------------------------------------------------------------------------

CErrorList* CWindowRenderer::onCloseApp()
{
    CWindowSharedData* shared = sharedData();
    CWindowRenderer* main = shared ? shared->getMainWindow() : nullptr;
    // Inside the host the editor is not the application: nothing to close.
    if (!main || main->isEmbedded() || !main->owner())
        return nullptr;
    if (CErrorList* error = main->owner()->runEvent(CString("close-window")))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onCloseWindow()
{
    CWindowSharedData* shared = sharedData();
    if (!shared)
        return nullptr;
    if (CErrorList* error = shared->closeWindow(this))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onConstrainWindow()
{
    if (CErrorList* error = constrainToScreen())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onMinimizeWindow()
{
    if (mNativeWindow)
        mNativeWindow->window().miniaturize();
    return nullptr;
}

// ---- class table ---------------------------------------------------------------------------------------

void CWindowRenderer::registerInputHandlers(CClassInfo* info)
{
    using R = CWindowRenderer;
    info->setEventHandler("activate-window", &eventHandler<R, &R::onActivateWindow>);
    info->setEventHandler("auto-click-timer", &eventHandler<R, &R::onAutoClickTimer>);
    info->setEventHandlerWithArgs("change-key-focus", &eventHandlerWithArgs<R, &R::onChangeKeyFocus>);
    info->setEventHandler("close-app", &eventHandler<R, &R::onCloseApp>);
    info->setEventHandler("close-window", &eventHandler<R, &R::onCloseWindow>);
    info->setEventHandler("constrain-window", &eventHandler<R, &R::onConstrainWindow>);
    info->setEventHandler("deactivate-timer", &eventHandler<R, &R::onDeactivateTimer>);
    info->setEventHandler("deactivate-window", &eventHandler<R, &R::onDeactivateWindow>);
    info->setEventHandlerWithArgs("drop-files", &eventHandlerWithArgs<R, &R::onDropFiles>);
    info->setEventHandler("focus-lost", &eventHandler<R, &R::onFocusLost>);
    info->setEventHandlerWithArgs("key-press", &eventHandlerWithArgs<R, &R::onKeyPress>);
    info->setEventHandlerWithArgs("route-key", &eventHandlerWithArgs<R, &R::onRouteKey>);
    info->setEventHandlerWithArgs("key-release", &eventHandlerWithArgs<R, &R::onKeyRelease>);
    info->setEventHandler("minimize-window", &eventHandler<R, &R::onMinimizeWindow>);
    info->setEventHandlerWithArgs("mouse-button", &eventHandlerWithArgs<R, &R::onMouseButton>);
    info->setEventHandler("mouse-exit", &eventHandler<R, &R::onMouseExit>);
    info->setEventHandlerWithArgs("mouse-move", &eventHandlerWithArgs<R, &R::onMouseMove>);
    info->setEventHandlerWithArgs("mouse-wheel", &eventHandlerWithArgs<R, &R::onMouseWheel>);
    info->setEventHandlerWithArgs("mouse-xbutton", &eventHandlerWithArgs<R, &R::onMouseXButton>);
    info->setEventHandlerWithArgs("move-mouse-cursor", &eventHandlerWithArgs<R, &R::onMoveMouseCursor>);
}

} // namespace zek
