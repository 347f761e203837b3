#pragma once
// SingleComponentEffect: an audio effect whose processor (IComponent, IAudioProcessor)
// and edit controller (EditController) are one object. It keeps the bus lists and the
// processing set-up; subclasses add their buses and parameters in initialize and
// implement process.
//
// Defaults: no separate controller class, no I/O modes, no routing information
// (kNotImplemented); setActive and setProcessing accept; state is not implemented, and
// setComponentState answers kResultOk for any stream (the component's state is the
// controller's already);
// 32-bit samples only; no latency and no tail. setBusArrangements takes any arrangement
// for buses that exist (as many as given, from the first); setupProcessing refuses a
// sample size canProcessSampleSize refuses and otherwise keeps the set-up.
//
// Threads: the host's main thread, outside processing, except process (audio thread)
// and what it calls. terminate removes every bus and every parameter.

#include "SDK/Bus.h"
#include "SDK/EditController.h"

namespace Steinberg::Vst {

class SingleComponentEffect : public EditController, public IComponent, public IAudioProcessor
{
public:
    SingleComponentEffect() = default;
    ~SingleComponentEffect() override = default;

    OBJ_METHODS(SingleComponentEffect, EditController)
    REFCOUNT_METHODS(EditController)

    // Bus set-up; each returns the new bus, owned by its list.
    AudioBus* addAudioInput(const TChar* name, SpeakerArrangement arrangement, BusType busType = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    AudioBus* addAudioOutput(const TChar* name, SpeakerArrangement arrangement, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    EventBus* addEventInput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    EventBus* addEventOutput(const TChar* name, int32 channels = 16, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    void removeAudioBuses();
    void removeEventBuses();
    void removeAllBuses();
    // The list of a media type and direction, null for values outside both.
    BusList* getBusList(MediaType type, BusDirection dir);

    // IPluginBase (for both the component and the controller).
    tresult initialize(FUnknown* context) override;
    tresult terminate() override;

    // IComponent. Out-of-range bus indices give kInvalidArgument.
    tresult getControllerClassId(TUID classId) override;
    tresult setIoMode(IoMode mode) override;
    int32 getBusCount(MediaType type, BusDirection dir) override;
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    tresult setActive(TBool state) override;
    tresult setState(IBStream* state) override;
    tresult getState(IBStream* state) override;
    // IEditController: kResultOk for a stream, kInvalidArgument for null; nothing read.
    tresult setComponentState(IBStream* state) override;

    // IAudioProcessor. getBusArrangement of an index without an audio bus gives
    // kInvalidArgument.
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) override;
    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arrangement) override;
    tresult canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 getLatencySamples() override;
    tresult setupProcessing(ProcessSetup& setup) override;
    tresult setProcessing(TBool state) override;
    tresult process(ProcessData* data) override;
    uint32 getTailSamples() override;

protected:
    // Answers IComponent, IAudioProcessor and IPluginBase (as the component's), then
    // EditController's.
    void* findInterface(const TUID iid) override;

    ProcessSetup processSetup{kRealtime, kSample32, 1024, 44100.0};
    BusList audioInputs{kAudio, kInput};
    BusList audioOutputs{kAudio, kOutput};
    BusList eventInputs{kEvent, kInput};
    BusList eventOutputs{kEvent, kOutput};
};

} // namespace Steinberg::Vst
