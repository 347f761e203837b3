#pragma once
// CViewBaseCtlEvents: the view layer of control events (mouse, keyboard, focus). It keeps
// five flags read once in init from the attributes of the same names; only
// "is-click-through" has a handler, so only it can change later. Its nineteen event
// handlers do nothing here; the routing and hover behaviour behind them arrive with the
// control events, and controls override them.
// Slots after the state layer's: attrIsClickThrough, then the handlers in the order
// below.
//
// Threads: the UI thread.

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

    bool isClickThrough() const { return mIsClickThrough; }
    bool isFocusable() const { return mIsFocusable; }
    bool isIntercepting() const { return mIsIntercepting; }
    bool isInterceptingAllowChilds() const { return mIsInterceptingAllowChilds; }
    bool isInterceptingHoverOther() const { return mIsInterceptingHoverOther; }

    static void registerClass(CClassInfo* classInfo);

protected:
    CViewBaseCtlEvents() = default;

    ZEK_VIEW_TABLE_FORWARDERS(CViewBaseCtlEvents)

private:
    bool mIsClickThrough = false;
    bool mIsFocusable = false;
    bool mIsIntercepting = false;
    bool mIsInterceptingAllowChilds = false;
    bool mIsInterceptingHoverOther = false;
};

} // namespace zek
