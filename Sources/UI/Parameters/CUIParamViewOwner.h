#pragma once
// CUIParamViewOwner: what the UI parameters' update handler needs of an owner that is a
// view. The handler disables such an owner while a required UI parameter is absent or
// inactive (UI/Parameters/CUIParamUpdateHandler.h). A view with a disabled rule of its
// own implements it (the button, UI/Controls/CButton.h); for any other view (a scroller
// bar, a plain view) the handler goes through the view core's "is-disabled" and
// CViewBasePlacement::setDisabled.
//
// Threads: the UI thread.

namespace zek {

class CErrorList;

class CUIParamViewOwner
{
public:
    virtual ~CUIParamViewOwner() = default;

    // The view's own "is-disabled" attribute (a view disabled by markup stays disabled).
    virtual bool isDisabledByMarkup() = 0;
    // Stores the view's disabled flag; on a change the view redraws and tells its child
    // views. Nothing when the flag does not change.
    [[nodiscard]] virtual CErrorList* setDisabled(bool disabled) = 0;
};

} // namespace zek
