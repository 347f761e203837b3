/*
 * Keeps the host context and one connection peer, both held from their first acceptance until
 * terminate or, for the peer, disconnect.
 */
#include "SDK/ComponentBase.h"

#include "SDK/HostCallGuard.h"

namespace Steinberg::Vst {

tresult ComponentBase::initialize(FUnknown* context)
try {
    // The held context is also the mark of being initialized; terminate clears it, so initialize
    // can succeed again afterwards.
    if (mHostContext)
        return kResultFalse;
    mHostContext = context;
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult ComponentBase::terminate()
try {
    mHostContext.reset();
    mPeer.reset();
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult ComponentBase::connect(IConnectionPoint* other)
try {
    if (!other)
        return kInvalidArgument;
    if (mPeer)
        return kResultFalse;
    mPeer = other;
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult ComponentBase::disconnect(IConnectionPoint* other)
try {
    // The test for a held peer comes first: without it, disconnect(nullptr) with no peer would
    // compare equal and report success.
    if (!mPeer || other != mPeer.get())
        return kResultFalse;
    mPeer.reset();
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult ComponentBase::notify(IMessage* message)
try {
    return message ? kResultFalse : kInvalidArgument;
}
ZEK_HOST_CALL_CATCH(kInternalError)

void* ComponentBase::findInterface(const TUID iid)
{
    if (void* found = findListedInterface<IPluginBase, IConnectionPoint>(this, iid))
        return found;
    return FObject::findInterface(iid);
}

} // namespace Steinberg::Vst
