/*
 * Answers the component and audio processor calls for an object that is its own edit controller.
 * The add methods fill four bus lists; getBusList turns a media type and direction into one of
 * them, and the bus queries and activateBus go through it, so a bad type or direction is caught in
 * one place. Methods that take a setting from the host open a HostCallScope before anything else.
 * Each host entry point is a function-try-block closed by ZEK_HOST_CALL_CATCH, with 0 as the
 * argument where the method returns a count and kInternalError where it returns a result code.
 * Subclasses override process, and the state methods if they have state to keep.
 */
#include "SDK/SingleComponentEffect.h"

#include "SDK/HostCallGuard.h"

#include <memory>

namespace Steinberg::Vst {

AudioBus* SingleComponentEffect::addAudioInput(const TChar* name, SpeakerArrangement arrangement, BusType busType,
                                               int32 flags)
{
    // The list takes the bus over from the unique_ptr. The cast down to AudioBus holds because
    // that is the type made here. The constructor wants the arrangement last, unlike this method.
    return static_cast<AudioBus*>(audioInputs.append(std::make_unique<AudioBus>(name, busType, flags, arrangement)));
}

AudioBus* SingleComponentEffect::addAudioOutput(const TChar* name, SpeakerArrangement arrangement, BusType busType,
                                                int32 flags)
{
    return static_cast<AudioBus*>(audioOutputs.append(std::make_unique<AudioBus>(name, busType, flags, arrangement)));
}

EventBus* SingleComponentEffect::addEventInput(const TChar* name, int32 channels, BusType busType, int32 flags)
{
    return static_cast<EventBus*>(eventInputs.append(std::make_unique<EventBus>(name, busType, flags, channels)));
}

EventBus* SingleComponentEffect::addEventOutput(const TChar* name, int32 channels, BusType busType, int32 flags)
{
    return static_cast<EventBus*>(eventOutputs.append(std::make_unique<EventBus>(name, busType, flags, channels)));
}

void SingleComponentEffect::removeAudioBuses()
{
    // The lists own their buses, so pointers returned earlier by the add methods must not be used
    // after this.
    audioInputs.clear();
    audioOutputs.clear();
}

void SingleComponentEffect::removeEventBuses()
{
    eventInputs.clear();
    eventOutputs.clear();
}

void SingleComponentEffect::removeAllBuses()
{
    removeAudioBuses();
    removeEventBuses();
}

BusList* SingleComponentEffect::getBusList(MediaType type, BusDirection dir)
{
    // input alone can't tell an output from a bad value: a dir of 2 also makes it false, hence the
    // second test.
    const bool input = dir == kInput;
    if (!input && dir != kOutput)
        return nullptr;
    if (type == kAudio)
        return input ? &audioInputs : &audioOutputs;
    if (type == kEvent)
        return input ? &eventInputs : &eventOutputs;
    return nullptr;
}

tresult SingleComponentEffect::initialize(FUnknown* context)
try {
    // The scope lasts until the base call has returned. If that call throws, the scope is
    // destroyed before the handler runs.
    HostCallScope hostCall(notifications());
    return EditController::initialize(context);
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult SingleComponentEffect::terminate()
try {
    HostCallScope hostCall(notifications());
    // Subclasses add their buses in initialize, so a second initialize after this one starts from
    // empty lists and doesn't double them.
    removeAllBuses();
    return EditController::terminate();
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult SingleComponentEffect::getControllerClassId(TUID)
try {
    return kNotImplemented;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult SingleComponentEffect::setIoMode(IoMode)
try {
    HostCallScope hostCall(notifications());
    return kNotImplemented;
}
ZEK_HOST_CALL_CATCH(kInternalError)

int32 SingleComponentEffect::getBusCount(MediaType type, BusDirection dir)
try {
    const BusList* list = getBusList(type, dir);
    // A count has no error code, so an unknown type or direction reads as no buses.
    return list ? list->size() : 0;
}
ZEK_HOST_CALL_CATCH(0)

tresult SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info)
try {
    const BusList* list = getBusList(type, dir);
    const Bus* bus = list ? list->at(index) : nullptr;
    // One test covers both an unknown list and an index without a bus; info is still untouched at
    // this point.
    if (!bus)
        return kInvalidArgument;
    info.mediaType = type;
    info.direction = dir;
    bus->getInfo(info);
    return kResultTrue;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult SingleComponentEffect::getRoutingInfo(RoutingInfo&, RoutingInfo&)
try {
    return kNotImplemented;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
try {
    HostCallScope hostCall(notifications());
    BusList* list = getBusList(type, dir);
    Bus* bus = list ? list->at(index) : nullptr;
    if (!bus)
        return kInvalidArgument;
    // TBool is an integer, and every nonzero value counts as active.
    bus->setActive(state != 0);
    return kResultTrue;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult SingleComponentEffect::setActive(TBool)
try {
    HostCallScope hostCall(notifications());
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult SingleComponentEffect::setState(IBStream*)
try {
    HostCallScope hostCall(notifications());
    return kNotImplemented;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult SingleComponentEffect::getState(IBStream*)
try {
    return kNotImplemented;
}
ZEK_HOST_CALL_CATCH(kInternalError)

// The controller is the component: whatever state the host handed the component is
// already the controller's. The success tells a host that reads the values back after it
// (Ardour) that it may do so now.
tresult SingleComponentEffect::setComponentState(IBStream* state)
try {
    HostCallScope hostCall(notifications());
    return state ? kResultOk : kInvalidArgument;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult SingleComponentEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                  SpeakerArrangement* outputs, int32 numOuts)
try {
    HostCallScope hostCall(notifications());
    // A null array is accepted with a count of 0. Negative counts must be refused here, as they
    // would pass the size comparison below.
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
        return kInvalidArgument;
    // Both counts are tested before any bus changes. With one input and one output, a request for
    // 1 and 2 gives kResultFalse and the input keeps its arrangement.
    if (numIns > audioInputs.size() || numOuts > audioOutputs.size())
        return kResultFalse;
    // Buses past numIns keep what they had: of two inputs, numIns 1 changes only the first. The
    // cast requires audioInputs to hold nothing but AudioBus objects, also when a subclass appends
    // to it.
    for (int32 i = 0; i < numIns; ++i)
        static_cast<AudioBus*>(audioInputs.at(i))->setArrangement(inputs[i]);
    for (int32 i = 0; i < numOuts; ++i)
        static_cast<AudioBus*>(audioOutputs.at(i))->setArrangement(outputs[i]);
    return kResultTrue;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arrangement)
try {
    // Fixing the type to kAudio keeps event buses away from the AudioBus cast below.
    const BusList* list = getBusList(kAudio, dir);
    const Bus* bus = list ? list->at(index) : nullptr;
    if (!bus)
        return kInvalidArgument;
    arrangement = static_cast<const AudioBus*>(bus)->getArrangement();
    return kResultTrue;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize)
try {
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}
ZEK_HOST_CALL_CATCH(kInternalError)

uint32 SingleComponentEffect::getLatencySamples()
try {
    return 0;
}
ZEK_HOST_CALL_CATCH(0)

tresult SingleComponentEffect::setupProcessing(ProcessSetup& setup)
try {
    HostCallScope hostCall(notifications());
    // This is a virtual call, so a subclass that accepts 64-bit samples in canProcessSampleSize
    // widens this check too.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
        return kResultFalse;
    // After a refusal the previously accepted set-up, or the header's defaults, stays in force.
    processSetup = setup;
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult SingleComponentEffect::setProcessing(TBool)
try {
    HostCallScope hostCall(notifications());
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult SingleComponentEffect::process(ProcessData*)
try {
    return kNotImplemented;
}
ZEK_HOST_CALL_CATCH(kInternalError)

uint32 SingleComponentEffect::getTailSamples()
try {
    return kNoTail;
}
ZEK_HOST_CALL_CATCH(0)

void* SingleComponentEffect::findInterface(const TUID iid)
{
    if (void* found = findListedInterface<IComponent, IAudioProcessor>(this, iid))
        return found;
    // IPluginBase is a base of both the component and the controller side, so the cast has to go
    // through IComponent to pick one of them.
    if (iidEqual(iid, IPluginBase::iid))
        return static_cast<IPluginBase*>(static_cast<IComponent*>(this));
    return EditController::findInterface(iid);
}

} // namespace Steinberg::Vst
