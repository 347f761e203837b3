#pragma once
// CViewBaseCtlEvents: the view layer of control events (mouse, keyboard, focus). It keeps
// five flags read once in init from the attributes of the same names; only
// "is-click-through" has a handler, so only it can change later. The window renderer
// reads the flags to route the mouse (UI/Window/CWindowRendererInput.cpp): click-through
// views are passed over by button events, a press on an intercepting view captures the
// mouse until the release, "allow childs" lets its descendants under the pointer still get
// the events, "hover other" also sends each move to the view under the pointer.
//
// Default handlers: "mouse-cancel", "mouse-cancel-r" run the view's commands bound to the
// event without arguments; "mouse-move", "mouse-press", "mouse-press-r", "mouse-release",
// "mouse-release-r" run them with the event's arguments; "mouse-enter" runs its commands
// and then switches the "hover" state on, "mouse-exit" runs its commands and then switches
// it off (a failed command leaves the state as it was). The others do nothing. A control
// that overrides a handler without calling it also ends these for its class.
// Errors get this layer's frame and the view's full name.
// Slots after the state layer's: attrIsClickThrough, then the handlers in the order
// below.
//
// Threads: the UI thread.

#include "UI/KeyCodes.h"
#include "UI/Views/CViewBaseState.h"

namespace zek {

class CViewBaseCtlEvents : public CViewBaseState
{
public:
    // The state and placement layers' init, then the five flags.
    [[nodiscard]] CErrorList* init() override;

    [[nodiscard]] virtual CErrorList* attrIsClickThrough(CVariant& value);
    [[nodiscard]] virtual CErrorList* onBlur();
    [[nodiscard]] virtual CErrorList* onFocus(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onKeyPress(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onKeyRelease(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onMouseCancel();
    [[nodiscard]] virtual CErrorList* onMouseCancelR();
    [[nodiscard]] virtual CErrorList* onMouseEnter();
    [[nodiscard]] virtual CErrorList* onMouseEnterTop();
    [[nodiscard]] virtual CErrorList* onMouseExit();
    [[nodiscard]] virtual CErrorList* onMouseExitTop();
    [[nodiscard]] virtual CErrorList* onMouseTopExit();
    [[nodiscard]] virtual CErrorList* onMouseMove(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onMousePress(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onMousePressR(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onMouseRelease(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onMouseReleaseR(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onMouseWheel(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onMouseXbuttonPress(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onMouseXbuttonRelease(CVariantMap& arguments);

    // Takes the key focus away in the view's window ("focus-lost" on the object named by
    // the root view's "window"); nothing without one.
    [[nodiscard]] CErrorList* dropKeyFocus();

    bool isClickThrough() const { return mIsClickThrough; }
    bool isFocusable() const { return mIsFocusable; }
    // What the view does with the keys while it has the key focus (keycode::roleUsesKey):
    // the keys it does not use go to the host. None unless the class sets one.
    keycode::CKeyRole keyRole() const { return mKeyRole; }
    bool isIntercepting() const { return mIsIntercepting; }
    bool isInterceptingAllowChilds() const { return mIsInterceptingAllowChilds; }
    bool isInterceptingHoverOther() const { return mIsInterceptingHoverOther; }

    static void registerClass(CClassInfo* classInfo);

protected:
    CViewBaseCtlEvents() = default;
    void setKeyRole(keycode::CKeyRole role) { mKeyRole = role; }

    ZEK_VIEW_TABLE_FORWARDERS(CViewBaseCtlEvents)

private:
    // The error with this layer's frame; null stays null.
    CErrorList* passOn(CErrorList* error);

    bool mIsClickThrough = false;
    bool mIsFocusable = false;
    keycode::CKeyRole mKeyRole = keycode::CKeyRole::None;
    bool mIsIntercepting = false;
    bool mIsInterceptingAllowChilds = false;
    bool mIsInterceptingHoverOther = false;
};

} // namespace zek
