#pragma once
// ComponentBase: what a component and an edit controller share. It keeps the host
// context that initialize hands in (with a reference, until terminate or destruction)
// and one connection peer (IConnectionPoint, with a reference until disconnect,
// terminate or destruction).
//
// Threads: the host's main thread.

#include "SDK/FObject.h"
#include "SDK/VstInterfaces.h"

namespace Steinberg::Vst {

class ComponentBase : public FObject, public IPluginBase, public IConnectionPoint
{
public:
    ComponentBase() = default;
    ~ComponentBase() override = default;

    OBJ_METHODS(ComponentBase, FObject)
    REFCOUNT_METHODS(FObject)

    // IPluginBase. initialize keeps the context; a second initialize without terminate
    // gives kResultFalse and keeps the first. terminate drops the context and the peer.
    tresult initialize(FUnknown* context) override;
    tresult terminate() override;

    // IConnectionPoint. connect: null gives kInvalidArgument, a second peer kResultFalse.
    // disconnect: kResultOk for the connected peer, else kResultFalse. notify: null gives
    // kInvalidArgument; the base handles no message (kResultFalse).
    tresult connect(IConnectionPoint* other) override;
    tresult disconnect(IConnectionPoint* other) override;
    tresult notify(IMessage* message) override;

    FUnknown* getHostContext() const { return mHostContext.get(); }
    IConnectionPoint* getPeer() const { return mPeer.get(); }

protected:
    // Answers IPluginBase and IConnectionPoint, then FObject's.
    void* findInterface(const TUID iid) override;

private:
    IPtr<FUnknown> mHostContext;
    IPtr<IConnectionPoint> mPeer;
};

} // namespace Steinberg::Vst
