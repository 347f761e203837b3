/*
 * Ties a state object to the view that owns it: initChilds registers it under its name, and
 * notifyOwner takes the registration back. The view keeps a bare pointer to it, so the withdrawal
 * must happen before the object goes away.
 */
#include "UI/Views/CViewState.h"

#include "UI/Views/CView.h"
#include "UI/Views/CViewStateData.h"

namespace zek {

CObject* CViewState::create()
{
    return new CViewState();
}

CErrorList* CViewState::initChilds()
{
    if (CErrorList* error = CObject::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Set before the name is checked, so a failed initChilds can leave a parent without a
    // registration. notifyOwner therefore compares the entry with this object before removing it.
    mParentView = dynamic_cast<CView*>(owner());
    if (!mParentView)
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CViewState_initChilds_InvalidParent Parent object is not a view.");
    mStateName = getAttrString("state-name");
    if (mStateName.isEmpty())
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CViewState_initChilds_NoStateName State name is empty.");
    if (CErrorList* error = mParentView->addViewState(mStateName, this))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

void CViewState::notifyOwner()
{
    // Only its own definition: a later state of the same name replaced it.
    if (mParentView && mParentView->stateData())
        if (auto* entry = mParentView->stateData()->states.find(mStateName); entry && entry->value == this)
            mParentView->removeViewState(mStateName);
    CObject::notifyOwner();
}

} // namespace zek
