#include "SDK/EditController.h"

#include <cmath>

namespace Steinberg::Vst {

// ---- ParameterContainer -------------------------------------------------------------

Parameter* ParameterContainer::addParameter(Parameter* parameter)
{
    if (!parameter)
        return nullptr;
    IPtr<Parameter> owned = IPtr<Parameter>::adopt(parameter);
    if (!mByTag.emplace(parameter->getInfo().id, parameter).second)
        return nullptr;
    mParameters.push_back(std::move(owned));
    return parameter;
}

Parameter* ParameterContainer::getParameterByIndex(int32 index) const
{
    if (index < 0 || size_t(index) >= mParameters.size())
        return nullptr;
    return mParameters[size_t(index)].get();
}

Parameter* ParameterContainer::getParameter(ParamID tag) const
{
    auto found = mByTag.find(tag);
    return found != mByTag.end() ? found->second : nullptr;
}

void ParameterContainer::removeAll()
{
    mByTag.clear();
    mParameters.clear();
}

// ---- EditController -----------------------------------------------------------------

tresult EditController::initialize(FUnknown* context)
{
    return ComponentBase::initialize(context);
}

tresult EditController::terminate()
{
    parameters.removeAll();
    mComponentHandler.reset();
    return ComponentBase::terminate();
}

tresult EditController::setComponentState(IBStream*)
{
    return kNotImplemented;
}

tresult EditController::setControllerState(IBStream*)
{
    return kNotImplemented;
}

tresult EditController::getControllerState(IBStream*)
{
    return kNotImplemented;
}

int32 EditController::getParameterCount()
{
    return parameters.getParameterCount();
}

tresult EditController::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    const Parameter* parameter = parameters.getParameterByIndex(paramIndex);
    if (!parameter)
        return kResultFalse;
    info = parameter->getInfo();
    return kResultTrue;
}

tresult EditController::getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string)
{
    if (!string || !std::isfinite(valueNormalized))
        return kInvalidArgument;
    const Parameter* parameter = parameters.getParameter(tag);
    if (!parameter)
        return kResultFalse;
    parameter->toString(valueNormalized, string);
    return kResultTrue;
}

tresult EditController::getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized)
{
    if (!string)
        return kInvalidArgument;
    const Parameter* parameter = parameters.getParameter(tag);
    if (!parameter)
        return kResultFalse;
    return parameter->fromString(string, valueNormalized) ? kResultTrue : kResultFalse;
}

ParamValue EditController::normalizedParamToPlain(ParamID tag, ParamValue valueNormalized)
{
    const Parameter* parameter = parameters.getParameter(tag);
    return parameter ? parameter->toPlain(valueNormalized) : valueNormalized;
}

ParamValue EditController::plainParamToNormalized(ParamID tag, ParamValue plainValue)
{
    const Parameter* parameter = parameters.getParameter(tag);
    return parameter ? parameter->toNormalized(plainValue) : plainValue;
}

ParamValue EditController::getParamNormalized(ParamID tag)
{
    const Parameter* parameter = parameters.getParameter(tag);
    return parameter ? parameter->getNormalized() : 0.0;
}

tresult EditController::setParamNormalized(ParamID tag, ParamValue value)
{
    if (!std::isfinite(value))
        return kInvalidArgument;
    Parameter* parameter = parameters.getParameter(tag);
    if (!parameter)
        return kResultFalse;
    parameter->setNormalized(value);
    return kResultTrue;
}

tresult EditController::setComponentHandler(IComponentHandler* handler)
{
    mComponentHandler = handler;
    return kResultTrue;
}

IPlugView* EditController::createView(const char*)
{
    return nullptr;
}

tresult EditController::setKnobMode(KnobMode mode)
{
    mKnobMode = mode;
    return kResultTrue;
}

tresult EditController::openHelp(TBool)
{
    return kResultFalse;
}

tresult EditController::openAboutBox(TBool)
{
    return kResultFalse;
}

tresult EditController::beginEdit(ParamID tag)
{
    return mComponentHandler ? mComponentHandler->beginEdit(tag) : kResultFalse;
}

tresult EditController::performEdit(ParamID tag, ParamValue valueNormalized)
{
    return mComponentHandler ? mComponentHandler->performEdit(tag, valueNormalized) : kResultFalse;
}

tresult EditController::endEdit(ParamID tag)
{
    return mComponentHandler ? mComponentHandler->endEdit(tag) : kResultFalse;
}

tresult EditController::restartComponent(int32 flags)
{
    return mComponentHandler ? mComponentHandler->restartComponent(flags) : kResultFalse;
}

void* EditController::findInterface(const TUID iid)
{
    if (void* found = findListedInterface<IEditController, IEditController2>(this, iid))
        return found;
    return ComponentBase::findInterface(iid);
}

} // namespace Steinberg::Vst
