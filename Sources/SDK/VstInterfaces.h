#pragma once
// The VST3 interfaces a plug-in implements or calls, as C++ classes (see FUnknown.h for
// why their layout is travesty's). Methods in the published order; never reorder them.
//
// One deliberate difference in names: IEditController's second and third slots (the
// controller's own state) are called setControllerState and getControllerState here.
// They share a signature with IComponent's setState and getState, and under the SDK's
// names one method of a single-component effect would answer both; with these names the
// component state and the controller state are answered apart.

#include "SDK/ExtraInterfaces.h"
#include "SDK/FUnknown.h"

#include <travesty/host.h>

namespace Steinberg {
class IPlugView;
} // namespace Steinberg

namespace Steinberg::Vst {

class IAttributeList : public FUnknown
{
public:
    using AttrID = const char*;

    virtual tresult setInt(AttrID id, int64 value) = 0;
    virtual tresult getInt(AttrID id, int64& value) = 0;
    virtual tresult setFloat(AttrID id, double value) = 0;
    virtual tresult getFloat(AttrID id, double& value) = 0;
    virtual tresult setString(AttrID id, const TChar* string) = 0;
    // sizeInBytes: the size of the buffer in bytes (two per UTF-16 unit).
    virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_attribute_list_iid);
};

class IMessage : public FUnknown
{
public:
    virtual const char* getMessageID() = 0;
    virtual void setMessageID(const char* id) = 0;
    virtual IAttributeList* getAttributes() = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_message_iid);
};

class IConnectionPoint : public FUnknown
{
public:
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_connection_point_iid);
};

class IHostApplication : public FUnknown
{
public:
    virtual tresult getName(String128 name) = 0;
    virtual tresult createInstance(TUID cid, TUID iid, void** obj) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_host_application_iid);
};

class IComponentHandler : public FUnknown
{
public:
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32 flags) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_component_handler_iid);
};

class IUnitHandler : public FUnknown
{
public:
    virtual tresult notifyUnitSelection(UnitID unitId) = 0;
    // programIndex -1: every program of the list may have changed.
    virtual tresult notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_unit_handler_iid);
};

class IParamValueQueue : public FUnknown
{
public:
    virtual ParamID getParameterId() = 0;
    virtual int32 getPointCount() = 0;
    virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_param_value_queue_iid);
};

// The queues of one block. getParameterData and addParameterData hand out a queue
// without a reference; it lives as long as the changes object.
class IParameterChanges : public FUnknown
{
public:
    virtual int32 getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData(int32 index) = 0;
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_param_changes_iid);
};

class IEventList : public FUnknown
{
public:
    virtual int32 getEventCount() = 0;
    virtual tresult getEvent(int32 index, Event& event) = 0;
    virtual tresult addEvent(Event& event) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_event_list_iid);
};

class IComponent : public IPluginBase
{
public:
    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(IoMode mode) = 0;
    virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_component_iid);
};

class IAudioProcessor : public FUnknown
{
public:
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                       int32 numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arrangement) = 0;
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    // The SDK's C++ form takes a reference; the ABI passes a pointer (the same bits),
    // which a host may leave null, so it is declared as one: an implementation can test
    // it without undefined behaviour.
    virtual tresult process(ProcessData* data) = 0;
    virtual uint32 getTailSamples() = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_audio_processor_iid);
};

class IEditController : public IPluginBase
{
public:
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setControllerState(IBStream* state) = 0; // "setState" in the SDK
    virtual tresult getControllerState(IBStream* state) = 0; // "getState" in the SDK
    virtual int32 getParameterCount() = 0;
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    virtual IPlugView* createView(const char* name) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_edit_controller_iid);
};

class IEditController2 : public FUnknown
{
public:
    virtual tresult setKnobMode(KnobMode mode) = 0;
    virtual tresult openHelp(TBool onlyCheck) = 0;
    virtual tresult openAboutBox(TBool onlyCheck) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_edit_controller2_iid);
};

class IUnitInfo : public FUnknown
{
public:
    virtual int32 getUnitCount() = 0;
    virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex, const char* attributeId,
                                   String128 attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                        String128 name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                 UnitID& unitId) = 0;
    virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_unit_information_iid);
};

namespace ChannelContext {

class IInfoListener : public FUnknown
{
public:
    virtual tresult setChannelContextInfos(IAttributeList* list) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_channel_context_info_listener_iid);
};

// Attribute ids of the channel context.
inline constexpr const char* kChannelNameKey = "channel name";

} // namespace ChannelContext

} // namespace Steinberg::Vst
