/*
 * Relays mouse events from this view to its parent, to a named target view, or to both. Each
 * handler turns its event into an index, and one shared routine uses that index to find the name
 * for the parent and the name for the target. The names and the parent pointer are set by init, so
 * init must have run before events are relayed. The handlers do not call the base view's versions,
 * so the base view's own reaction to these events is left out.
 */
#include "UI/Controls/CMouseMoveNotifier.h"

namespace zek {

namespace {

// These values index both kForwardedEvents and mTargetEventNames, so a new event needs its
// enumerator and its table row at the same position, and kMouseEventCount raised. For example,
// kPress is 7 and row 7 holds "mouse-press".
enum : int32_t
{
    kCancel,
    kCancelR,
    kEnter,
    kEnterTop,
    kExit,
    kExitTop,
    kMove,
    kPress,
    kPressR,
    kRelease,
    kReleaseR,
    kTopExit,
    kWheel,
    kXbuttonPress,
    kXbuttonRelease,
};

} // namespace

const CMouseMoveNotifier::CForwardedEvent CMouseMoveNotifier::kForwardedEvents[kMouseEventCount] = {
    {"mouse-cancel", "mouse-cancel-event"},
    {"mouse-cancel-r", "mouse-cancel-r-event"},
    {"mouse-enter", "mouse-enter-event"},
    {"mouse-enter-top", "mouse-enter-top-event"},
    {"mouse-exit", "mouse-exit-event"},
    {"mouse-exit-top", "mouse-exit-top-event"},
    {"mouse-move", "mouse-move-event"},
    {"mouse-press", "mouse-press-event"},
    {"mouse-press-r", "mouse-press-r-event"},
    {"mouse-release", "mouse-release-event"},
    {"mouse-release-r", "mouse-release-r-event"},
    {"mouse-top-exit", "mouse-top-exit-event"},
    {"mouse-wheel", "mouse-wheel-event"},
    {"mouse-xbutton-press", "mouse-xbutton-press-event"},
    {"mouse-xbutton-release", "mouse-xbutton-release-event"},
};

CMouseMoveNotifier::CMouseMoveNotifier() = default;

CMouseMoveNotifier::~CMouseMoveNotifier()
{
    mTargetView.release();
}

CObject* CMouseMoveNotifier::create()
{
    return new CMouseMoveNotifier();
}

CErrorList* CMouseMoveNotifier::init()
{
    if (CErrorList* error = CView::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // A null parent doubles as the "do not send to parent" setting, so forward needs no separate
    // flag.
    mParent = getAttrBool("is-send-to-parent") ? parentView() : nullptr;
    for (int32_t i = 0; i < kMouseEventCount; ++i)
        mTargetEventNames[i] = getAttrString(kForwardedEvents[i].targetNameAttribute);
    mTargetView.init(this, CString(), CString(), nullptr, "target-view");
    // A named target that is missing is worth a line at each use; no name means none.
    mTargetView.setRequired(!mTargetView.getTargetName().isEmpty());
    return nullptr;
}

// With sending to the parent on and "mouse-press-event" set to "pressed", a press runs
// "mouse-press" on the parent first and then "pressed" on the target. An error from the parent
// returns at once, so the target does not hear that event.
CErrorList* CMouseMoveNotifier::forward(int32_t event, CVariantMap* arguments)
{
    if (mParent) {
        const CString name(kForwardedEvents[event].eventName);
        CErrorList* error = arguments ? mParent->runEvent(name, *arguments) : mParent->runEvent(name);
        if (error)
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    // Tested before the lookup, so that an event with no target name does not report a missing
    // target view.
    if (mTargetEventNames[event].isEmpty() || mTargetView.getTargetName().isEmpty())
        return nullptr;
    CView* target = mTargetView.resolve();
    // A missing target is not a failure of the mouse event: the parent may already have handled
    // it.
    if (!target)
        return nullptr;
    const CString& name = mTargetEventNames[event];
    if (CErrorList* error = arguments ? target->runEvent(name, *arguments) : target->runEvent(name))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CMouseMoveNotifier::forwardEvent(int32_t event)
{
    // The null map makes forward pick the runEvent overload without arguments.
    return forward(event, nullptr);
}

CErrorList* CMouseMoveNotifier::forwardEventArgs(int32_t event, CVariantMap& arguments)
{
    return forward(event, &arguments);
}

CErrorList* CMouseMoveNotifier::onMouseCancel()
{
    return forwardEvent(kCancel);
}

CErrorList* CMouseMoveNotifier::onMouseCancelR()
{
    return forwardEvent(kCancelR);
}

CErrorList* CMouseMoveNotifier::onMouseEnter()
{
    return forwardEvent(kEnter);
}

CErrorList* CMouseMoveNotifier::onMouseEnterTop()
{
    return forwardEvent(kEnterTop);
}

CErrorList* CMouseMoveNotifier::onMouseExit()
{
    return forwardEvent(kExit);
}

CErrorList* CMouseMoveNotifier::onMouseExitTop()
{
    return forwardEvent(kExitTop);
}

// Not the same event as onMouseExitTop: the two have separate indexes, 11 here and 5 there, and
// separate target attributes.
CErrorList* CMouseMoveNotifier::onMouseTopExit()
{
    return forwardEvent(kTopExit);
}

CErrorList* CMouseMoveNotifier::onMouseMove(CVariantMap& arguments)
{
    return forwardEventArgs(kMove, arguments);
}

CErrorList* CMouseMoveNotifier::onMousePress(CVariantMap& arguments)
{
    return forwardEventArgs(kPress, arguments);
}

CErrorList* CMouseMoveNotifier::onMousePressR(CVariantMap& arguments)
{
    return forwardEventArgs(kPressR, arguments);
}

CErrorList* CMouseMoveNotifier::onMouseRelease(CVariantMap& arguments)
{
    return forwardEventArgs(kRelease, arguments);
}

CErrorList* CMouseMoveNotifier::onMouseReleaseR(CVariantMap& arguments)
{
    return forwardEventArgs(kReleaseR, arguments);
}

CErrorList* CMouseMoveNotifier::onMouseWheel(CVariantMap& arguments)
{
    return forwardEventArgs(kWheel, arguments);
}

CErrorList* CMouseMoveNotifier::onMouseXbuttonPress(CVariantMap& arguments)
{
    return forwardEventArgs(kXbuttonPress, arguments);
}

CErrorList* CMouseMoveNotifier::onMouseXbuttonRelease(CVariantMap& arguments)
{
    return forwardEventArgs(kXbuttonRelease, arguments);
}

} // namespace zek
