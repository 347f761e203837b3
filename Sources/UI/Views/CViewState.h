#pragma once
// CViewState ("ui:view-state"): declares a named state of its parent view. Its
// "state-name" (required) names the state; "state-attrs", "duration", "morph-duration"
// and the attributes named in "state-attrs" define it, read each time the view applies
// its states (CViewBaseState). Declared at initChilds, after its own children; released,
// it withdraws the definition.
//
// Threads: the UI thread.

#include "Core/CObject.h"

namespace zek {

class CView;

class CViewState : public CObject
{
public:
    // The base initChilds; the owner must be a view ("Parent object is not a view."),
    // the name not empty ("State name is empty."); then the view's addViewState.
    [[nodiscard]] CErrorList* initChilds() override;
    // Withdraws its definition from the view (unless another state of the name replaced
    // it), then the base.
    void notifyOwner() override;

    const CString& stateName() const { return mStateName; }
    CView* parentView() const { return mParentView; }

    static CObject* create();

private:
    CString mStateName;
    CView* mParentView = nullptr; // not owned
};

} // namespace zek
