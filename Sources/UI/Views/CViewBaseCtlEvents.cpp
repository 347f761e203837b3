/*
 * Turns control events and one attribute into actions on a view. registerClass binds event names
 * to virtual handlers, so an event goes from the class table through a forwarder to the handler of
 * the object's class. Here a handler either returns at once or hands the event name to runCommand,
 * and the enter and exit handlers also change the "hover" state. A null result means success, and
 * each error passed up gains a frame on its way out. init has to run before the flags reflect the
 * view's attributes.
 */
#include "UI/Views/CViewBaseCtlEvents.h"

namespace zek {

CErrorList* CViewBaseCtlEvents::passOn(CErrorList* error)
{
    return error ? ZEK_PASS_ON_OBJECT(error, getFullName()) : nullptr;
}

CErrorList* CViewBaseCtlEvents::init()
{
    // An error in the base init returns before the flags are read, so they keep their earlier
    // values, which are false on a new object.
    if (CErrorList* error = CViewBaseState::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mIsClickThrough = getAttrBool("is-click-through");
    mIsFocusable = getAttrBool("is-focusable");
    mIsIntercepting = getAttrBool("is-intercepting");
    mIsInterceptingAllowChilds = getAttrBool("is-intercepting-allow-childs");
    mIsInterceptingHoverOther = getAttrBool("is-intercepting-hover-other");
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::attrIsClickThrough(CVariant& value)
{
    bool flag = false;
    // readBool must succeed and deliver true. A value that cannot be read as a flag therefore
    // switches click-through off instead of keeping the old setting or raising an error.
    mIsClickThrough = value.readBool(flag) && flag;
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::dropKeyFocus()
{
    // Without a root view the view itself stands in and its own "window" attribute is used. The
    // path is then looked up from this view, not from the root.
    CObject* root = rootView() ? static_cast<CObject*>(rootView()) : this;
    const CString& windowPath = root->getAttrString("window");
    CObject* window = windowPath.isEmpty() ? nullptr : findObject(windowPath);
    // An empty path and a path that leads to no object both end here as success, so callers need
    // no window to call this.
    if (!window)
        return nullptr;
    return passOn(window->runEvent(CString("focus-lost")));
}

// ---- default handlers: nothing, or the commands bound to the event ------------------------

CErrorList* CViewBaseCtlEvents::onBlur()
{
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onFocus(CVariantMap&)
{
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onKeyPress(CVariantMap&)
{
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onKeyRelease(CVariantMap&)
{
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseCancel()
{
    // The null argument map tells runCommand that this event carries no data. The press, release
    // and move handlers pass the address of the caller's map instead.
    return passOn(runCommand(CString("mouse-cancel"), nullptr));
}

CErrorList* CViewBaseCtlEvents::onMouseCancelR()
{
    return passOn(runCommand(CString("mouse-cancel-r"), nullptr));
}

CErrorList* CViewBaseCtlEvents::onMouseEnter()
{
    // The commands come first, so they run before this call sets "hover". Their error returns
    // early and setStates is not reached.
    if (CErrorList* error = runCommand(CString("mouse-enter"), nullptr))
        return passOn(error);
    return passOn(setStates(CString("hover"), false));
}

CErrorList* CViewBaseCtlEvents::onMouseEnterTop()
{
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseExit()
{
    // Same order as onMouseEnter: an error from the commands returns before unsetStates.
    // CViewBasePlacement::setDisabled also runs "mouse-exit", so these commands can run without
    // any pointer movement.
    if (CErrorList* error = runCommand(CString("mouse-exit"), nullptr))
        return passOn(error);
    return passOn(unsetStates(CString("hover"), false));
}

CErrorList* CViewBaseCtlEvents::onMouseExitTop()
{
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseTopExit()
{
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseMove(CVariantMap& arguments)
{
    return passOn(runCommand(CString("mouse-move"), &arguments));
}

CErrorList* CViewBaseCtlEvents::onMousePress(CVariantMap& arguments)
{
    return passOn(runCommand(CString("mouse-press"), &arguments));
}

CErrorList* CViewBaseCtlEvents::onMousePressR(CVariantMap& arguments)
{
    return passOn(runCommand(CString("mouse-press-r"), &arguments));
}

CErrorList* CViewBaseCtlEvents::onMouseRelease(CVariantMap& arguments)
{
    return passOn(runCommand(CString("mouse-release"), &arguments));
}

CErrorList* CViewBaseCtlEvents::onMouseReleaseR(CVariantMap& arguments)
{
    return passOn(runCommand(CString("mouse-release-r"), &arguments));
}

CErrorList* CViewBaseCtlEvents::onMouseWheel(CVariantMap&)
{
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseXbuttonPress(CVariantMap&)
{
    return nullptr;
}

CErrorList* CViewBaseCtlEvents::onMouseXbuttonRelease(CVariantMap&)
{
    return nullptr;
}

void CViewBaseCtlEvents::registerClass(CClassInfo* info)
{
    // The lower layers enter their handlers first, then this layer adds its own.
    CViewBaseState::registerClass(info);
    info->setAttrHandler("is-click-through", &forwardAttr<&CViewBaseCtlEvents::attrIsClickThrough>);
    // The forwarder has to fit the handler's signature: forwardEvent for handlers without
    // parameters, forwardEventArgs with setEventHandlerWithArgs for those taking a CVariantMap.
    // The handlers are virtual, and a call through a pointer to a virtual member reaches the
    // override, so a derived class can override one without a new entry here.
    info->setEventHandler("blur", &forwardEvent<&CViewBaseCtlEvents::onBlur>);
    info->setEventHandlerWithArgs("focus", &forwardEventArgs<&CViewBaseCtlEvents::onFocus>);
    info->setEventHandlerWithArgs("key-press", &forwardEventArgs<&CViewBaseCtlEvents::onKeyPress>);
    info->setEventHandlerWithArgs("key-release", &forwardEventArgs<&CViewBaseCtlEvents::onKeyRelease>);
    info->setEventHandler("mouse-cancel", &forwardEvent<&CViewBaseCtlEvents::onMouseCancel>);
    info->setEventHandler("mouse-cancel-r", &forwardEvent<&CViewBaseCtlEvents::onMouseCancelR>);
    info->setEventHandler("mouse-enter", &forwardEvent<&CViewBaseCtlEvents::onMouseEnter>);
    info->setEventHandler("mouse-enter-top", &forwardEvent<&CViewBaseCtlEvents::onMouseEnterTop>);
    info->setEventHandler("mouse-exit", &forwardEvent<&CViewBaseCtlEvents::onMouseExit>);
    info->setEventHandler("mouse-exit-top", &forwardEvent<&CViewBaseCtlEvents::onMouseExitTop>);
    info->setEventHandler("mouse-top-exit", &forwardEvent<&CViewBaseCtlEvents::onMouseTopExit>);
    info->setEventHandlerWithArgs("mouse-move", &forwardEventArgs<&CViewBaseCtlEvents::onMouseMove>);
    info->setEventHandlerWithArgs("mouse-press", &forwardEventArgs<&CViewBaseCtlEvents::onMousePress>);
    info->setEventHandlerWithArgs("mouse-press-r", &forwardEventArgs<&CViewBaseCtlEvents::onMousePressR>);
    info->setEventHandlerWithArgs("mouse-release", &forwardEventArgs<&CViewBaseCtlEvents::onMouseRelease>);
    info->setEventHandlerWithArgs("mouse-release-r", &forwardEventArgs<&CViewBaseCtlEvents::onMouseReleaseR>);
    info->setEventHandlerWithArgs("mouse-wheel", &forwardEventArgs<&CViewBaseCtlEvents::onMouseWheel>);
    info->setEventHandlerWithArgs("mouse-xbutton-press", &forwardEventArgs<&CViewBaseCtlEvents::onMouseXbuttonPress>);
    info->setEventHandlerWithArgs("mouse-xbutton-release", &forwardEventArgs<&CViewBaseCtlEvents::onMouseXbuttonRelease>);
}

} // namespace zek
