#include "UI/Views/CViewBaseState.h"

#include "UI/Views/CViewStateData.h"

namespace zek {

CViewBaseState::~CViewBaseState()
{
    delete mStateData;
    mStateData = nullptr;
}

CErrorList* CViewBaseState::init()
{
    if (CErrorList* error = CViewBasePlacement::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CViewBaseState::initChilds()
{
    if (CErrorList* error = CViewBasePlacement::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CViewStateData* CViewBaseState::ensureStateData()
{
    if (!mStateData)
        mStateData = new CViewStateData();
    return mStateData;
}

// The states and commands themselves arrive with the view states; until then these
// keep their contracts' no-op results.
CErrorList* CViewBaseState::setStates(const CString&, bool)
{
    return nullptr;
}

CErrorList* CViewBaseState::unsetStates(const CString&, bool)
{
    return nullptr;
}

CErrorList* CViewBaseState::toggleState(const CString&, bool)
{
    return nullptr;
}

CErrorList* CViewBaseState::applyStates(bool)
{
    return nullptr;
}

CErrorList* CViewBaseState::addViewState(const CString&, CObject*)
{
    return nullptr;
}

void CViewBaseState::removeViewState(const CString&) {}

void CViewBaseState::addCommand(const CString&, CObject*) {}

void CViewBaseState::removeCommand(const CString&, CObject*) {}

CErrorList* CViewBaseState::runCommand(const CString&, CVariantMap*)
{
    return nullptr;
}

double CViewBaseState::getFrameTime()
{
    return 0.0;
}

CErrorList* CViewBaseState::onSetState(CVariantMap&)
{
    return nullptr;
}

CErrorList* CViewBaseState::onTimer()
{
    return nullptr;
}

CErrorList* CViewBaseState::onUnsetState(CVariantMap&)
{
    return nullptr;
}

void CViewBaseState::registerClass(CClassInfo* info)
{
    CViewBasePlacement::registerClass(info);
    info->setEventHandlerWithArgs("set-state", &forwardEventArgs<&CViewBaseState::onSetState>);
    info->setEventHandler("timer", &forwardEvent<&CViewBaseState::onTimer>);
    info->setEventHandlerWithArgs("unset-state", &forwardEventArgs<&CViewBaseState::onUnsetState>);
}

} // namespace zek
