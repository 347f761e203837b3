/*
 * Answers the host's parameter calls from a container and passes the controller's own edits and
 * restarts to mNotifications. The container owns parameters in the order they were added and finds
 * them by tag through a second index of plain pointers. Calls that take an index use the first,
 * calls that take a ParamID the second. The host context is kept twice, in the base class and in
 * mNotifications, so initialize and terminate must keep the two in step.
 */
#include "SDK/EditController.h"

#include "SDK/HostCallGuard.h"

#include <cmath>

namespace Steinberg::Vst {

// ---- ParameterContainer -------------------------------------------------------------

Parameter* ParameterContainer::addParameter(Parameter* parameter)
{
    if (!parameter)
        return nullptr;
    // Ownership is taken before the tag is checked, so a parameter refused as a duplicate is
    // released on return. The caller must not use its pointer after a null result.
    IPtr<Parameter> owned = IPtr<Parameter>::adopt(parameter);
    // emplace leaves an existing entry alone: if tag 7 is taken, a second parameter with tag 7
    // gives null and the first stays reachable by index and by tag.
    if (!mByTag.emplace(parameter->getInfo().id, parameter).second)
        return nullptr;
    mParameters.push_back(std::move(owned));
    return parameter;
}

Parameter* ParameterContainer::getParameterByIndex(int32 index) const
{
    if (index < 0 || size_t(index) >= mParameters.size())
        return nullptr;
    // Parameters are only appended or all removed, so an index keeps its meaning until removeAll.
    return mParameters[size_t(index)].get();
}

Parameter* ParameterContainer::getParameter(ParamID tag) const
{
    auto found = mByTag.find(tag);
    return found != mByTag.end() ? found->second : nullptr;
}

void ParameterContainer::removeAll()
{
    // The tag index holds plain pointers, so it is emptied before the owners let the parameters
    // go.
    mByTag.clear();
    mParameters.clear();
}

// ---- EditController -----------------------------------------------------------------

tresult EditController::initialize(FUnknown* context)
try {
    HostCallScope hostCall(mNotifications);
    const tresult result = ComponentBase::initialize(context);
    // Only for an accepted context: when the base refuses a second initialize, mNotifications
    // keeps the first context too.
    if (result == kResultOk)
        mNotifications.setHostContext(context);
    return result;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult EditController::terminate()
try {
    HostCallScope hostCall(mNotifications);
    // The handler first: a notification in flight (from the queue's thread) may read the
    // parameters until it returns.
    mNotifications.terminate();
    mNotifications.setEditorRunLoop(nullptr);
    mNotifications.setHostContext(nullptr);
    parameters.removeAll();
    // The base comes last and drops its context and peer once mNotifications has let go of the
    // context and the parameters are gone.
    return ComponentBase::terminate();
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult EditController::setComponentState(IBStream*)
try {
    HostCallScope hostCall(mNotifications);
    return kNotImplemented;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult EditController::setControllerState(IBStream*)
try {
    return kNotImplemented;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult EditController::getControllerState(IBStream*)
try {
    return kNotImplemented;
}
ZEK_HOST_CALL_CATCH(kInternalError)

int32 EditController::getParameterCount()
try {
    return parameters.getParameterCount();
}
ZEK_HOST_CALL_CATCH(0)

tresult EditController::getParameterInfo(int32 paramIndex, ParameterInfo& info)
try {
    const Parameter* parameter = parameters.getParameterByIndex(paramIndex);
    if (!parameter)
        return kResultFalse;
    info = parameter->getInfo();
    return kResultTrue;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult EditController::getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string)
try {
    // NaN and infinities are refused before the lookup, so they give kInvalidArgument even for an
    // unknown tag.
    if (!string || !std::isfinite(valueNormalized))
        return kInvalidArgument;
    const Parameter* parameter = parameters.getParameter(tag);
    if (!parameter)
        return kResultFalse;
    parameter->toString(valueNormalized, string);
    return kResultTrue;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult EditController::getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized)
try {
    if (!string)
        return kInvalidArgument;
    const Parameter* parameter = parameters.getParameter(tag);
    if (!parameter)
        return kResultFalse;
    return parameter->fromString(string, valueNormalized) ? kResultTrue : kResultFalse;
}
ZEK_HOST_CALL_CATCH(kInternalError)

ParamValue EditController::normalizedParamToPlain(ParamID tag, ParamValue valueNormalized)
try {
    const Parameter* parameter = parameters.getParameter(tag);
    // An unknown tag gives the value back unconverted: 0.25 in, 0.25 out. The return type has no
    // room for an error, so callers can't tell this from a real conversion.
    return parameter ? parameter->toPlain(valueNormalized) : valueNormalized;
}
ZEK_HOST_CALL_CATCH(0.0)

ParamValue EditController::plainParamToNormalized(ParamID tag, ParamValue plainValue)
try {
    const Parameter* parameter = parameters.getParameter(tag);
    return parameter ? parameter->toNormalized(plainValue) : plainValue;
}
ZEK_HOST_CALL_CATCH(0.0)

ParamValue EditController::getParamNormalized(ParamID tag)
try {
    const Parameter* parameter = parameters.getParameter(tag);
    // Here an unknown tag reads as 0.0, the same as a parameter standing at its lower end.
    return parameter ? parameter->getNormalized() : 0.0;
}
ZEK_HOST_CALL_CATCH(0.0)

tresult EditController::setParamNormalized(ParamID tag, ParamValue value)
try {
    HostCallScope hostCall(mNotifications);
    // Only finiteness is checked here, not the range: 1.5 goes on to the parameter's setNormalized
    // as it is.
    if (!std::isfinite(value))
        return kInvalidArgument;
    Parameter* parameter = parameters.getParameter(tag);
    if (!parameter)
        return kResultFalse;
    // This path doesn't call performEdit: the value came from the caller, and edits made on the
    // controller's side are reported separately through beginEdit, performEdit and endEdit.
    parameter->setNormalized(value);
    return kResultTrue;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult EditController::setComponentHandler(IComponentHandler* handler)
try {
    HostCallScope hostCall(mNotifications);
    // Passed on as given, null included, so mNotifications must cope with having no handler.
    mNotifications.setComponentHandler(handler);
    return kResultTrue;
}
ZEK_HOST_CALL_CATCH(kInternalError)

IPlugView* EditController::createView(const char*)
try {
    return nullptr;
}
ZEK_HOST_CALL_CATCH(nullptr)

tresult EditController::setKnobMode(KnobMode mode)
try {
    mKnobMode = mode;
    return kResultTrue;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult EditController::openHelp(TBool)
try {
    return kResultFalse;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult EditController::openAboutBox(TBool)
try {
    return kResultFalse;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult EditController::beginEdit(ParamID tag)
{
    return mNotifications.beginEdit(tag);
}

tresult EditController::performEdit(ParamID tag, ParamValue valueNormalized)
{
    // Only reports the edit; the parameter's stored value isn't changed here, that is
    // setParamNormalized's part.
    return mNotifications.performEdit(tag, valueNormalized);
}

tresult EditController::endEdit(ParamID tag)
{
    return mNotifications.endEdit(tag);
}

tresult EditController::restartComponent(int32 flags)
{
    return mNotifications.restartComponent(flags);
}

tresult EditController::notifyProgramListChange(ProgramListID listId, int32 programIndex)
{
    return mNotifications.notifyProgramListChange(listId, programIndex);
}

void* EditController::findInterface(const TUID iid)
{
    // The controller's own interfaces are tried first, then the base adds IPluginBase and
    // IConnectionPoint and hands the rest to FObject. A new interface of this class belongs in
    // this list, or queries for it fall through to the bases.
    if (void* found = findListedInterface<IEditController, IEditController2>(this, iid))
        return found;
    return ComponentBase::findInterface(iid);
}

} // namespace Steinberg::Vst
