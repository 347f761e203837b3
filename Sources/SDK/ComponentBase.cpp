#include "SDK/ComponentBase.h"

namespace Steinberg::Vst {

tresult ComponentBase::initialize(FUnknown* context)
{
    if (mHostContext)
        return kResultFalse;
    mHostContext = context;
    return kResultOk;
}

tresult ComponentBase::terminate()
{
    mHostContext.reset();
    mPeer.reset();
    return kResultOk;
}

tresult ComponentBase::connect(IConnectionPoint* other)
{
    if (!other)
        return kInvalidArgument;
    if (mPeer)
        return kResultFalse;
    mPeer = other;
    return kResultOk;
}

tresult ComponentBase::disconnect(IConnectionPoint* other)
{
    if (!mPeer || other != mPeer.get())
        return kResultFalse;
    mPeer.reset();
    return kResultOk;
}

tresult ComponentBase::notify(IMessage* message)
{
    return message ? kResultFalse : kInvalidArgument;
}

void* ComponentBase::findInterface(const TUID iid)
{
    if (void* found = findListedInterface<IPluginBase, IConnectionPoint>(this, iid))
        return found;
    return FObject::findInterface(iid);
}

} // namespace Steinberg::Vst
