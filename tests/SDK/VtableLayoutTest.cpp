// The C++ interfaces against travesty's C tables: a recorder implements every interface a
// plug-in implements, each method logging its name and arguments, and every slot of each
// travesty table is called on it. A method declared out of order, or with a parameter
// that travels differently, shows as the wrong line.

#include "SDK/VstInterfaces.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// One object stands for all the interfaces: each base has its own table pointer inside it, and a
// single override fills the matching slot in every table that has the method. Integer results are
// 17 and floating ones 17.5, so a result that gets lost on the way back shows too. Some methods
// also write a fixed value to an output, which the case then reads instead of the result.
class Recorder : public IComponent,
                 public IAudioProcessor,
                 public IEditController,
                 public IEditController2,
                 public IUnitInfo,
                 public ChannelContext::IInfoListener,
                 public IConnectionPoint,
                 public IPluginFactory3
{
public:
    // Holds the latest call alone; each log overwrites it.
    std::string line;

    template <class... Arguments>
    void log(const char* name, const Arguments&... arguments)
    {
        std::ostringstream out;
        out << name << "(";
        // Empty before the first argument, then a comma, so 1 and 0 under getBusCount give
        // getBusCount(1, 0). With no arguments the fold below is empty and the separator goes
        // unused, hence the attribute.
        [[maybe_unused]] const char* separator = "";
        ((out << separator << arguments, separator = ", "), ...);
        out << ")";
        line = out.str();
    }

    // FUnknown, for every base
    tresult queryInterface(const TUID iid, void** obj) override
    {
        // Ids are logged by their first byte, as a number because a byte would stream as a
        // character. Pointers are logged as null or not, since addresses change from run to run; a
        // bool streams as 0 or 1.
        log("queryInterface", int(iid[0]), obj != nullptr);
        return 17;
    }
    // Counts nothing: the recorder lives on the stack of runCases, and no reference decides when
    // it goes.
    uint32 addRef() override
    {
        log("addRef");
        return 17;
    }
    uint32 release() override
    {
        log("release");
        return 17;
    }

    // IPluginBase, for both IComponent and IEditController
    tresult initialize(FUnknown* context) override
    {
        // IComponent and IEditController both have this slot and share this override. The line
        // reads the same from either, so what tells them apart is the pointer that the case calls
        // through.
        log("initialize", context != nullptr);
        return 17;
    }
    tresult terminate() override
    {
        log("terminate");
        return 17;
    }

    // IComponent
    tresult getControllerClassId(TUID classId) override
    {
        log("getControllerClassId", classId != nullptr);
        return 17;
    }
    tresult setIoMode(IoMode mode) override
    {
        log("setIoMode", mode);
        return 17;
    }
    int32 getBusCount(MediaType type, BusDirection dir) override
    {
        // Both arguments are plain integers, so no compiler check would notice a swap between the
        // two tables; the case passes 1 and 0, and a swap would log (0, 1).
        log("getBusCount", type, dir);
        return 17;
    }
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override
    {
        log("getBusInfo", type, dir, index);
        // The case reads this back through travesty's v3_bus_info as channel_count, which also
        // checks that the field lies at the same offset in both structs.
        bus.channelCount = 5;
        return 17;
    }
    tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override
    {
        // A C++ reference travels as a pointer, so the table's two struct pointers arrive here as
        // references. The case gives the middle field of each its own value, 4 and 6.
        log("getRoutingInfo", inInfo.busIndex, outInfo.busIndex);
        return 17;
    }
    tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override
    {
        // TBool is a byte in the VST 3 interfaces; without the cast it would stream as a
        // character.
        log("activateBus", type, dir, index, int(state));
        return 17;
    }
    tresult setActive(TBool state) override
    {
        log("setActive", int(state));
        return 17;
    }
    tresult setState(IBStream* state) override
    {
        log("setState", state != nullptr);
        return 17;
    }
    tresult getState(IBStream* state) override
    {
        log("getState", state != nullptr);
        return 17;
    }

    // IAudioProcessor
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) override
    {
        // Reads the first element of both arrays, so a caller has to pass at least one arrangement
        // each way.
        log("setBusArrangements", inputs[0], numIns, outputs[0], numOuts);
        return 17;
    }
    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arrangement) override
    {
        log("getBusArrangement", dir, index);
        // 0x3F comes back as 63 in the case.
        arrangement = 0x3F;
        return 17;
    }
    tresult canProcessSampleSize(int32 symbolicSampleSize) override
    {
        log("canProcessSampleSize", symbolicSampleSize);
        return 17;
    }
    uint32 getLatencySamples() override
    {
        log("getLatencySamples");
        return 17;
    }
    tresult setupProcessing(ProcessSetup& setup) override
    {
        // Of the four values in the case's setup the last two are logged, 256 and 48000, so a
        // field of another size before them would shift what is read here.
        log("setupProcessing", setup.maxSamplesPerBlock, setup.sampleRate);
        return 17;
    }
    tresult setProcessing(TBool state) override
    {
        log("setProcessing", int(state));
        return 17;
    }
    tresult process(ProcessData* data) override
    {
        // Follows the pointer, so data must not be null. The case fills nframes in travesty's
        // struct and expects the same 37 under this name.
        log("process", data->numSamples);
        return 17;
    }
    uint32 getTailSamples() override
    {
        log("getTailSamples");
        return 17;
    }

    // IEditController
    tresult setComponentState(IBStream* state) override
    {
        log("setComponentState", state != nullptr);
        return 17;
    }
    // Has a name of its own apart from IComponent's setState. With the same name and parameters
    // one override would serve both interfaces, and the log could not tell which table was called.
    tresult setControllerState(IBStream* state) override
    {
        log("setControllerState", state != nullptr);
        return 17;
    }
    tresult getControllerState(IBStream* state) override
    {
        log("getControllerState", state != nullptr);
        return 17;
    }
    int32 getParameterCount() override
    {
        log("getParameterCount");
        return 17;
    }
    tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) override
    {
        log("getParameterInfo", paramIndex);
        info.stepCount = 5;
        return 17;
    }
    tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override
    {
        log("getParamStringByValue", id, valueNormalized);
        // Writing one unit is enough: the case hands in a zeroed buffer and reads the first unit
        // back as a character.
        string[0] = u'5';
        return 17;
    }
    tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override
    {
        // The 16-bit unit is narrowed to char so that it logs as x, not as a number.
        log("getParamValueByString", id, char(string[0]));
        valueNormalized = 5;
        return 17;
    }
    ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override
    {
        log("normalizedParamToPlain", id, valueNormalized);
        // A fractional result: one passed back as an integer could not come out as 17.5.
        return 17.5;
    }
    ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) override
    {
        log("plainParamToNormalized", id, plainValue);
        return 17.5;
    }
    ParamValue getParamNormalized(ParamID id) override
    {
        log("getParamNormalized", id);
        return 17.5;
    }
    tresult setParamNormalized(ParamID id, ParamValue value) override
    {
        log("setParamNormalized", id, value);
        return 17;
    }
    tresult setComponentHandler(IComponentHandler* handler) override
    {
        log("setComponentHandler", handler != nullptr);
        return 17;
    }
    IPlugView* createView(const char* name) override
    {
        log("createView", name);
        // The one method here that returns a pointer; the case compares it with null, so its
        // result prints as 1.
        return nullptr;
    }

    // IEditController2
    tresult setKnobMode(KnobMode mode) override
    {
        log("setKnobMode", mode);
        return 17;
    }
    tresult openHelp(TBool onlyCheck) override
    {
        log("openHelp", int(onlyCheck));
        return 17;
    }
    tresult openAboutBox(TBool onlyCheck) override
    {
        log("openAboutBox", int(onlyCheck));
        return 17;
    }

    // IUnitInfo
    int32 getUnitCount() override
    {
        log("getUnitCount");
        return 17;
    }
    tresult getUnitInfo(int32 unitIndex, UnitInfo& info) override
    {
        log("getUnitInfo", unitIndex);
        // Written through a reference and read by the case as program_list_id in travesty's
        // struct, so the two layouts have to agree.
        info.programListId = 5;
        return 17;
    }
    int32 getProgramListCount() override
    {
        log("getProgramListCount");
        return 17;
    }
    tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) override
    {
        log("getProgramListInfo", listIndex);
        info.programCount = 5;
        return 17;
    }
    tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) override
    {
        log("getProgramName", listId, programIndex);
        name[0] = u'5';
        return 17;
    }
    tresult getProgramInfo(ProgramListID listId, int32 programIndex, const char* attributeId,
                           String128 attributeValue) override
    {
        // attributeId is streamed as text, so it has to be a terminated string and not null.
        log("getProgramInfo", listId, programIndex, attributeId);
        attributeValue[0] = u'5';
        return 17;
    }
    tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) override
    {
        log("hasProgramPitchNames", listId, programIndex);
        return 17;
    }
    tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch, String128 name) override
    {
        // midiPitch is 16 bits wide but not a character type, so it streams as a number without a
        // cast.
        log("getProgramPitchName", listId, programIndex, midiPitch);
        name[0] = u'5';
        return 17;
    }
    UnitID getSelectedUnit() override
    {
        log("getSelectedUnit");
        return 17;
    }
    tresult selectUnit(UnitID unitId) override
    {
        log("selectUnit", unitId);
        return 17;
    }
    tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel, UnitID& unitId) override
    {
        log("getUnitByBus", type, dir, busIndex, channel);
        // The case starts its unit at 0, so the 5 shows that the fifth parameter is the output.
        unitId = 5;
        return 17;
    }
    tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) override
    {
        log("setUnitProgramData", listOrUnitId, programIndex, data != nullptr);
        return 17;
    }

    // IInfoListener
    tresult setChannelContextInfos(IAttributeList* list) override
    {
        log("setChannelContextInfos", list != nullptr);
        return 17;
    }

    // IConnectionPoint
    tresult connect(IConnectionPoint* other) override
    {
        log("connect", other != nullptr);
        return 17;
    }
    tresult disconnect(IConnectionPoint* other) override
    {
        log("disconnect", other != nullptr);
        return 17;
    }
    tresult notify(IMessage* message) override
    {
        log("notify", message != nullptr);
        return 17;
    }

    // IPluginFactory, 2, 3
    tresult getFactoryInfo(PFactoryInfo* info) override
    {
        // The info structs are neither read nor written by the factory methods, so the cases can
        // pass them uninitialised.
        log("getFactoryInfo", info != nullptr);
        return 17;
    }
    int32 countClasses() override
    {
        log("countClasses");
        return 17;
    }
    tresult getClassInfo(int32 index, PClassInfo* info) override
    {
        log("getClassInfo", index, info != nullptr);
        return 17;
    }
    tresult createInstance(const TUID cid, const TUID iid, void** obj) override
    {
        // Both ids are logged, class before interface, so swapped parameters show. The case
        // expects 232 for the first byte of the component id, which needs an unsigned byte: a
        // signed one would print -24.
        log("createInstance", int(cid[0]), int(iid[0]), obj != nullptr);
        return 17;
    }
    tresult getClassInfo2(int32 index, PClassInfo2* info) override
    {
        log("getClassInfo2", index, info != nullptr);
        return 17;
    }
    tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override
    {
        log("getClassInfoUnicode", index, info != nullptr);
        return 17;
    }
    tresult setHostContext(FUnknown* context) override
    {
        log("setHostContext", context != nullptr);
        return 17;
    }
};

// The object as a travesty interface pointer: the address of its C++ base I.
template <class Table, class I>
Table** as(Recorder& recorder)
{
    return reinterpret_cast<Table**>(static_cast<I*>(&recorder));
}

struct Case
{
    const char* name;
    // Either the slot's return value or an output it wrote, as text.
    std::function<std::string(Recorder&)> call; // calls one slot, gives its result
    const char* expected;                        // the recorded line " = " the result
};

template <class T>
std::string result(T value)
{
    std::ostringstream out;
    // A char prints as itself, a comparison as 1 or 0, and 5.0 as 5, which is what the expected
    // lines rely on.
    out << value;
    return out.str();
}

void runCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder per case, so a call that reaches no method leaves the line empty instead
        // of the one before it.
        Recorder recorder;
        // Called in a statement of its own because line has to be read after the call; within one
        // expression with + the order would be open.
        const std::string value = c.call(recorder);
        EXPECT_EQ(recorder.line + " = " + value, c.expected);
    }
}

// The first byte, 0x42, is the 66 in the expected lines; the other bytes are zero.
v3_tuid kId = {0x42};

} // namespace

TEST(VtableLayout, FUnknownAndPluginBaseSlots)
{
    // The address of context is what goes through the slot, and the recorder merely tests it for
    // null, so the 8 is never followed as a pointer.
    v3_funknown* context = reinterpret_cast<v3_funknown*>(8);
    // The three FUnknown slots are each called through a different base: component, audio
    // processor and edit controller. Each table has to lead back to the one recorder, though the
    // bases lie at different addresses inside it.
    runCases({
        {"query_interface", [](Recorder& r) { void* obj; auto p = as<v3_component, IComponent>(r);
             // obj stays unset, as the recorder checks the address it gets and writes nothing
             // there.
             return result(v3_cpp_obj_query_interface(p, kId, reinterpret_cast<v3_funknown***>(&obj))); },
         "queryInterface(66, 1) = 17"},
        {"ref", [](Recorder& r) { return result(v3_cpp_obj_ref(as<v3_audio_processor, IAudioProcessor>(r))); },
         "addRef() = 17"},
        {"unref", [](Recorder& r) { return result(v3_cpp_obj_unref(as<v3_edit_controller, IEditController>(r))); },
         "release() = 17"},
        {"component initialize", [&](Recorder& r) {
             return result(v3_cpp_obj_initialize(as<v3_component, IComponent>(r), &context)); },
         "initialize(1) = 17"},
        {"controller terminate", [](Recorder& r) {
             return result(v3_cpp_obj_terminate(as<v3_edit_controller, IEditController>(r))); },
         "terminate() = 17"},
    });
}

TEST(VtableLayout, ComponentSlots)
{
    // Captured by reference in the cases, which holds because runCases calls them before this
    // function ends.
    auto c = [](Recorder& r) { return as<v3_component, IComponent>(r); };
    runCases({
        {"get_controller_class_id", [&](Recorder& r) { v3_tuid id; auto p = c(r);
             // The interface pointer serves twice, to find the table and as the first argument,
             // where C++ expects this.
             return result(v3_cpp_obj(p)->get_controller_class_id(p, id)); }, "getControllerClassId(1) = 17"},
        {"set_io_mode", [&](Recorder& r) { auto p = c(r); return result(v3_cpp_obj(p)->set_io_mode(p, 2)); },
         "setIoMode(2) = 17"},
        {"get_bus_count", [&](Recorder& r) { auto p = c(r); return result(v3_cpp_obj(p)->get_bus_count(p, 1, 0)); },
         "getBusCount(1, 0) = 17"},
        {"get_bus_info", [&](Recorder& r) { v3_bus_info info{}; auto p = c(r);
             // The slot's own 17 is dropped here; the 5 is the channel count that the recorder
             // wrote.
             v3_cpp_obj(p)->get_bus_info(p, 0, 1, 3, &info); return result(info.channel_count); },
         "getBusInfo(0, 1, 3) = 5"},
        {"get_routing_info", [&](Recorder& r) { v3_routing_info in{0, 4, 0}, out{0, 6, 0}; auto p = c(r);
             return result(v3_cpp_obj(p)->get_routing_info(p, &in, &out)); }, "getRoutingInfo(4, 6) = 17"},
        {"activate_bus", [&](Recorder& r) { auto p = c(r);
             return result(v3_cpp_obj(p)->activate_bus(p, 0, 1, 2, 1)); }, "activateBus(0, 1, 2, 1) = 17"},
        {"set_active", [&](Recorder& r) { auto p = c(r); return result(v3_cpp_obj(p)->set_active(p, 1)); },
         "setActive(1) = 17"},
        {"set_state", [&](Recorder& r) { auto p = c(r); return result(v3_cpp_obj(p)->set_state(p, nullptr)); },
         "setState(0) = 17"},
        {"get_state", [&](Recorder& r) { auto p = c(r); return result(v3_cpp_obj(p)->get_state(p, nullptr)); },
         "getState(0) = 17"},
    });
}

TEST(VtableLayout, AudioProcessorSlots)
{
    auto a = [](Recorder& r) { return as<v3_audio_processor, IAudioProcessor>(r); };
    runCases({
        {"set_bus_arrangements", [&](Recorder& r) { v3_speaker_arrangement in = 1, out = 3; auto p = a(r);
             // The line lists the input mask, its count, the output mask and its count; the masks
             // 1 and 3 differ, so swapped directions show.
             return result(v3_cpp_obj(p)->set_bus_arrangements(p, &in, 1, &out, 1)); },
         "setBusArrangements(1, 1, 3, 1) = 17"},
        {"get_bus_arrangement", [&](Recorder& r) { v3_speaker_arrangement arrangement = 0; auto p = a(r);
             v3_cpp_obj(p)->get_bus_arrangement(p, 1, 2, &arrangement); return result(arrangement); },
         "getBusArrangement(1, 2) = 63"},
        {"can_process_sample_size", [&](Recorder& r) { auto p = a(r);
             return result(v3_cpp_obj(p)->can_process_sample_size(p, 1)); }, "canProcessSampleSize(1) = 17"},
        {"get_latency_samples", [&](Recorder& r) { auto p = a(r);
             return result(v3_cpp_obj(p)->get_latency_samples(p)); }, "getLatencySamples() = 17"},
        {"setup_processing", [&](Recorder& r) { v3_process_setup setup{0, 0, 256, 48000.0}; auto p = a(r);
             return result(v3_cpp_obj(p)->setup_processing(p, &setup)); }, "setupProcessing(256, 48000) = 17"},
        {"set_processing", [&](Recorder& r) { auto p = a(r); return result(v3_cpp_obj(p)->set_processing(p, 1)); },
         "setProcessing(1) = 17"},
        {"process", [&](Recorder& r) { v3_process_data data{}; data.nframes = 37; auto p = a(r);
             return result(v3_cpp_obj(p)->process(p, &data)); }, "process(37) = 17"},
        {"get_tail_samples", [&](Recorder& r) { auto p = a(r); return result(v3_cpp_obj(p)->get_tail_samples(p)); },
         "getTailSamples() = 17"},
    });
}

TEST(VtableLayout, EditControllerSlots)
{
    // The table's set_state and get_state have to land on the controller's methods; reaching
    // IComponent's would log setState or getState.
    auto e = [](Recorder& r) { return as<v3_edit_controller, IEditController>(r); };
    runCases({
        {"set_component_state", [&](Recorder& r) { auto p = e(r);
             return result(v3_cpp_obj(p)->set_component_state(p, nullptr)); }, "setComponentState(0) = 17"},
        {"set_state", [&](Recorder& r) { auto p = e(r); return result(v3_cpp_obj(p)->set_state(p, nullptr)); },
         "setControllerState(0) = 17"},
        {"get_state", [&](Recorder& r) { auto p = e(r); return result(v3_cpp_obj(p)->get_state(p, nullptr)); },
         "getControllerState(0) = 17"},
        {"get_parameter_count", [&](Recorder& r) { auto p = e(r);
             return result(v3_cpp_obj(p)->get_parameter_count(p)); }, "getParameterCount() = 17"},
        {"get_parameter_info", [&](Recorder& r) { v3_param_info info{}; auto p = e(r);
             v3_cpp_obj(p)->get_parameter_info(p, 4, &info); return result(info.step_count); },
         "getParameterInfo(4) = 5"},
        {"get_parameter_string_for_value", [&](Recorder& r) { v3_str_128 text{}; auto p = e(r);
             v3_cpp_obj(p)->get_parameter_string_for_value(p, 7, 0.25, text); return result(char(text[0])); },
         "getParamStringByValue(7, 0.25) = 5"},
        {"get_parameter_value_for_string", [&](Recorder& r) { int16_t text[] = {'x', 0}; double v = 0; auto p = e(r);
             // travesty's text is made of int16_t units and the C++ side reads them as TChar,
             // which works as long as both are 16 bits wide.
             v3_cpp_obj(p)->get_parameter_value_for_string(p, 7, text, &v); return result(v); },
         "getParamValueByString(7, x) = 5"},
        {"normalised_parameter_to_plain", [&](Recorder& r) { auto p = e(r);
             // This slot and the next take and return the same types, so calling one for the other
             // would pass unnoticed but for the name in the line.
             return result(v3_cpp_obj(p)->normalised_parameter_to_plain(p, 8, 0.5)); },
         "normalizedParamToPlain(8, 0.5) = 17.5"},
        {"plain_parameter_to_normalised", [&](Recorder& r) { auto p = e(r);
             return result(v3_cpp_obj(p)->plain_parameter_to_normalised(p, 8, 3.5)); },
         "plainParamToNormalized(8, 3.5) = 17.5"},
        {"get_parameter_normalised", [&](Recorder& r) { auto p = e(r);
             return result(v3_cpp_obj(p)->get_parameter_normalised(p, 9)); }, "getParamNormalized(9) = 17.5"},
        {"set_parameter_normalised", [&](Recorder& r) { auto p = e(r);
             return result(v3_cpp_obj(p)->set_parameter_normalised(p, 9, 0.75)); },
         "setParamNormalized(9, 0.75) = 17"},
        {"set_component_handler", [&](Recorder& r) { auto p = e(r);
             return result(v3_cpp_obj(p)->set_component_handler(p, nullptr)); }, "setComponentHandler(0) = 17"},
        {"create_view", [&](Recorder& r) { auto p = e(r);
             return result(v3_cpp_obj(p)->create_view(p, "editor") == nullptr); }, "createView(editor) = 1"},
    });
}

TEST(VtableLayout, ExtraInterfaceSlots)
{
    // Two interfaces share this test, so each gets its own conversion, to its own base of the
    // recorder.
    auto e2 = [](Recorder& r) { return as<v3_edit_controller2, IEditController2>(r); };
    auto l = [](Recorder& r) { return as<v3_channel_context_info_listener, ChannelContext::IInfoListener>(r); };
    runCases({
        {"set_knob_mode", [&](Recorder& r) { auto p = e2(r); return result(v3_cpp_obj(p)->set_knob_mode(p, 2)); },
         "setKnobMode(2) = 17"},
        {"open_help", [&](Recorder& r) { auto p = e2(r); return result(v3_cpp_obj(p)->open_help(p, 1)); },
         "openHelp(1) = 17"},
        {"open_about_box", [&](Recorder& r) { auto p = e2(r); return result(v3_cpp_obj(p)->open_about_box(p, 0)); },
         "openAboutBox(0) = 17"},
        {"set_channel_context_infos", [&](Recorder& r) { auto p = l(r);
             return result(v3_cpp_obj(p)->set_channel_context_infos(p, nullptr)); },
         "setChannelContextInfos(0) = 17"},
    });
}

TEST(VtableLayout, UnitInfoSlots)
{
    auto u = [](Recorder& r) { return as<v3_unit_information, IUnitInfo>(r); };
    runCases({
        {"get_unit_count", [&](Recorder& r) { auto p = u(r); return result(v3_cpp_obj(p)->get_unit_count(p)); },
         "getUnitCount() = 17"},
        {"get_unit_info", [&](Recorder& r) { v3_unit_info info{}; auto p = u(r);
             v3_cpp_obj(p)->get_unit_info(p, 1, &info); return result(info.program_list_id); },
         "getUnitInfo(1) = 5"},
        {"get_program_list_count", [&](Recorder& r) { auto p = u(r);
             return result(v3_cpp_obj(p)->get_program_list_count(p)); }, "getProgramListCount() = 17"},
        {"get_program_list_info", [&](Recorder& r) { v3_program_list_info info{}; auto p = u(r);
             v3_cpp_obj(p)->get_program_list_info(p, 2, &info); return result(info.programCount); },
         "getProgramListInfo(2) = 5"},
        {"get_program_name", [&](Recorder& r) { v3_str_128 name{}; auto p = u(r);
             v3_cpp_obj(p)->get_program_name(p, 999, 3, name); return result(char(name[0])); },
         "getProgramName(999, 3) = 5"},
        {"get_program_info", [&](Recorder& r) { v3_str_128 value{}; auto p = u(r);
             v3_cpp_obj(p)->get_program_info(p, 999, 4, "key", value); return result(char(value[0])); },
         "getProgramInfo(999, 4, key) = 5"},
        {"has_program_pitch_names", [&](Recorder& r) { auto p = u(r);
             return result(v3_cpp_obj(p)->has_program_pitch_names(p, 999, 5)); }, "hasProgramPitchNames(999, 5) = 17"},
        {"get_program_pitch_name", [&](Recorder& r) { v3_str_128 name{}; auto p = u(r);
             // 999, 6 and 60 are all different, so a swapped or skipped parameter would change the
             // line.
             v3_cpp_obj(p)->get_program_pitch_name(p, 999, 6, 60, name); return result(char(name[0])); },
         "getProgramPitchName(999, 6, 60) = 5"},
        {"get_selected_unit", [&](Recorder& r) { auto p = u(r); return result(v3_cpp_obj(p)->get_selected_unit(p)); },
         "getSelectedUnit() = 17"},
        {"select_unit", [&](Recorder& r) { auto p = u(r); return result(v3_cpp_obj(p)->select_unit(p, 7)); },
         "selectUnit(7) = 17"},
        {"get_unit_by_bus", [&](Recorder& r) { int32_t unit = 0; auto p = u(r);
             v3_cpp_obj(p)->get_unit_by_bus(p, 0, 1, 2, 3, &unit); return result(unit); },
         "getUnitByBus(0, 1, 2, 3) = 5"},
        {"set_unit_program_data", [&](Recorder& r) { auto p = u(r);
             // 999 goes in as the list or unit id, 8 as the program, and the null stream logs as
             // 0.
             return result(v3_cpp_obj(p)->set_unit_program_data(p, 999, 8, nullptr)); },
         "setUnitProgramData(999, 8, 0) = 17"},
    });
}

TEST(VtableLayout, ConnectionPointAndFactorySlots)
{
    auto cp = [](Recorder& r) { return as<v3_connection_point, IConnectionPoint>(r); };
    // travesty's three factory tables extend one another, as do the C++ factory interfaces, so all
    // three conversions use the same base and the same address. Each slot is called through the
    // table that adds it: the second class info through f2, the UTF-16 one and the host context
    // through f3.
    auto f1 = [](Recorder& r) { return as<v3_plugin_factory, IPluginFactory3>(r); };
    auto f2 = [](Recorder& r) { return as<v3_plugin_factory_2, IPluginFactory3>(r); };
    auto f3 = [](Recorder& r) { return as<v3_plugin_factory_3, IPluginFactory3>(r); };
    runCases({
        {"connect", [&](Recorder& r) { auto p = cp(r); return result(v3_cpp_obj(p)->connect(p, nullptr)); },
         "connect(0) = 17"},
        {"disconnect", [&](Recorder& r) { auto p = cp(r); return result(v3_cpp_obj(p)->disconnect(p, nullptr)); },
         "disconnect(0) = 17"},
        {"notify", [&](Recorder& r) { auto p = cp(r); return result(v3_cpp_obj(p)->notify(p, nullptr)); },
         "notify(0) = 17"},
        {"get_factory_info", [&](Recorder& r) { v3_factory_info info; auto p = f1(r);
             return result(v3_cpp_obj(p)->get_factory_info(p, &info)); }, "getFactoryInfo(1) = 17"},
        {"num_classes", [&](Recorder& r) { auto p = f1(r); return result(v3_cpp_obj(p)->num_classes(p)); },
         "countClasses() = 17"},
        {"get_class_info", [&](Recorder& r) { v3_class_info info; auto p = f1(r);
             return result(v3_cpp_obj(p)->get_class_info(p, 2, &info)); }, "getClassInfo(2, 1) = 17"},
        {"create_instance", [&](Recorder& r) { void* obj; auto p = f1(r);
             return result(v3_cpp_obj(p)->create_instance(p, kId, v3_component_iid, &obj)); },
         "createInstance(66, 232, 1) = 17"},
        {"get_class_info_2", [&](Recorder& r) { v3_class_info_2 info; auto p = f2(r);
             return result(v3_cpp_obj(p)->get_class_info_2(p, 3, &info)); }, "getClassInfo2(3, 1) = 17"},
        {"get_class_info_utf16", [&](Recorder& r) { v3_class_info_3 info; auto p = f3(r);
             return result(v3_cpp_obj(p)->get_class_info_utf16(p, 4, &info)); }, "getClassInfoUnicode(4, 1) = 17"},
        {"set_host_context", [&](Recorder& r) { auto p = f3(r);
             return result(v3_cpp_obj(p)->set_host_context(p, nullptr)); }, "setHostContext(0) = 17"},
    });
}
