/*
 * Keeps a command registered with its parent view between init and release, so that the view can
 * run it by event name.
 */
#include "UI/Views/CViewCommand.h"

#include "UI/Views/CView.h"

namespace zek {

CObject* CViewCommand::create()
{
    return new CViewCommand();
}

CErrorList* CViewCommand::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mParentView = dynamic_cast<CView*>(owner());
    if (!mParentView)
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CViewCommand_init_InvalidParent Parent object is not a view.");
    mEventName = getAttrString("on-event");
    mParentView->addCommand(mEventName, this);
    return nullptr;
}

void CViewCommand::notifyOwner()
{
    // After a failed init there is no parent view, and nothing was registered.
    if (mParentView)
        mParentView->removeCommand(mEventName, this);
    CObject::notifyOwner();
}

} // namespace zek
