#pragma once
// CViewCommand ("ui:view-command"): a command bound to an event of its parent view. At
// init it registers itself with the view under its "on-event" (CViewBaseState::
// addCommand); released, it unregisters under that same name, also when "on-event"
// changed since (the view must not keep a command that is gone). Its other attributes
// are read each time the command runs (CViewBaseState::runCommand).
//
// Threads: the UI thread.

#include "Core/CObject.h"

namespace zek {

class CView;

class CViewCommand : public CObject
{
public:
    // The base init; the owner must be a view ("Parent object is not a view.").
    [[nodiscard]] CErrorList* init() override;
    // Unregisters from the view, then the base.
    void notifyOwner() override;

    CView* parentView() const { return mParentView; }

    static CObject* create();

private:
    CView* mParentView = nullptr; // not owned
    CString mEventName;           // the name it is registered under
};

} // namespace zek
