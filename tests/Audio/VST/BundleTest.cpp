// The built bundle as a host sees it: loaded with dlopen by the fake host, its exported
// functions, its factory and class (checked against the product's markup source, read
// here on its own), an instance's interfaces, buses and arrangements, and whole host-like
// sessions with a reload.

#include "SDK/ExtraInterfaces.h"
#include "support/CAppDataTestSupport.h"
#include "support/vst3/BundleFixture.h"
#include "support/vst3/FakeHost.h"
#include "support/vst3/SignalRun.h"
#include "tools/vst3host/ProcessDataBuilder.h"

#include <gtest/gtest.h>

#include <travesty/unit.h>
#include <travesty/view.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <malloc.h>
#include <elf.h>
#include <zlib.h>

namespace zek::test {
namespace {

using vst3host::CPluginInstance;
using vst3host::CV3Ptr;
using vst3host::CVst3Module;

// The defined functions of global or weak binding in the shared object's dynamic symbol
// table, read from the ELF file.
std::set<std::string> exportedFunctions(const char* path)
{
    const std::string file = readFileBytes(path);
    std::set<std::string> names;
    if (file.size() < sizeof(Elf64_Ehdr))
        return names;
    Elf64_Ehdr header;
    std::memcpy(&header, file.data(), sizeof header);
    for (int i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        std::memcpy(&section, file.data() + header.e_shoff + size_t(i) * header.e_shentsize, sizeof section);
        if (section.sh_type != SHT_DYNSYM)
            continue;
        Elf64_Shdr strings;
        std::memcpy(&strings, file.data() + header.e_shoff + size_t(section.sh_link) * header.e_shentsize,
                    sizeof strings);
        for (size_t at = 0; at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, file.data() + section.sh_offset + at, sizeof symbol);
            const int binding = ELF64_ST_BIND(symbol.st_info);
            if (symbol.st_shndx != SHN_UNDEF && ELF64_ST_TYPE(symbol.st_info) == STT_FUNC &&
                (binding == STB_GLOBAL || binding == STB_WEAK))
                names.insert(file.data() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

// The 16 bytes of a UUID text, pairs of hexadecimal digits in text order.
std::vector<uint8_t> uuidBytes(const std::string& text)
{
    std::string digits;
    for (char c : text) {
        if (c != '-')
            digits += c;
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A bus as "name channels main|aux flags".
std::string busText(const CV3Ptr<v3_component>& component, int32_t type, int32_t direction, int32_t index)
{
    v3_bus_info info{};
    if (component->get_bus_info(component.get(), type, direction, index, &info) != V3_OK)
        return "none";
    std::string name;
    for (int i = 0; i < 128 && info.bus_name[i]; ++i)
        name += char(info.bus_name[i]);
    return name + " " + std::to_string(info.channel_count) + " " + (info.bus_type == V3_MAIN ? "main" : "aux") + " " +
           std::to_string(info.flags);
}

std::vector<std::string> busesOf(CPluginInstance& instance)
{
    std::vector<std::string> out;
    const CV3Ptr<v3_component>& component = instance.component();
    for (int32_t type : {V3_AUDIO, V3_EVENT}) {
        for (int32_t direction : {V3_INPUT, V3_OUTPUT}) {
            const int32_t count = component->get_bus_count(component.get(), type, direction);
            for (int32_t i = 0; i < count; ++i)
                out.push_back(busText(component, type, direction, i));
        }
    }
    return out;
}

// ---- entry points and factory --------------------------------------------------------------------

TEST_F(BundleTest, ExportsTheFiveEntryPointsOnly)
{
    EXPECT_EQ(exportedFunctions(BREVANTIS_MODULE_PATH),
              (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit", "bundleEntry", "bundleExit"}));
    void* handle = dlopen(BREVANTIS_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
    auto bundleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "bundleEntry"));
    auto bundleExit = reinterpret_cast<bool (*)()>(dlsym(handle, "bundleExit"));
    ASSERT_TRUE(moduleEntry && moduleExit && bundleEntry && bundleExit);
    // bundleExit before any factory was made, then the pairs in order.
    EXPECT_TRUE(bundleExit());
    EXPECT_TRUE(bundleEntry(nullptr));
    EXPECT_TRUE(moduleEntry(handle));
    EXPECT_TRUE(moduleExit());
    EXPECT_TRUE(bundleExit());
    EXPECT_EQ(dlclose(handle), 0);
}

// The bytes the process's allocator hands out at this moment.
size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Loading and unloading the module starts nothing: the framework's start-up (its shared
// tree, resource map and pool) waits for ModuleEntry. A host that enters the module,
// scans its factory and leaves it again, a hundred times over, finds the same class each
// time and is given back every reference; the sanitiser build finds no leak at exit.
TEST_F(BundleTest, LoadingAndScanningAHundredTimesLeavesNothing)
{
    // What ModuleEntry starts, measured once: far more than a load alone may take.
    void* handle = dlopen(BREVANTIS_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
    ASSERT_TRUE(moduleEntry && moduleExit);
    const size_t beforeEntry = heapInUse();
    ASSERT_TRUE(moduleEntry(handle));
    const size_t started = heapInUse() - beforeEntry;
    ASSERT_TRUE(moduleExit());
    ASSERT_EQ(dlclose(handle), 0);
#if !defined(ZEK_SANITIZE)
    // (The sanitiser's allocator is not the one mallinfo2 reads.)
    EXPECT_GT(started, size_t(256) << 10);
#else
    (void)started;
#endif

    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        const size_t before = heapInUse();
        void* loaded = dlopen(BREVANTIS_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(loaded, nullptr) << dlerror();
        const size_t taken = heapInUse() - before;
        ASSERT_EQ(dlclose(loaded), 0);
#if !defined(ZEK_SANITIZE)
        EXPECT_LT(taken, size_t(64) << 10) << "a load alone starts the framework";
#else
        (void)taken;
#endif
    }

    std::string name;
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        std::unique_ptr<vst3host::CVst3Module> scanned = load();
        ASSERT_NE(scanned, nullptr);
        const vst3host::CV3Ptr<v3_plugin_factory>& factory = scanned->factory();
        ASSERT_EQ(factory->num_classes(factory.get()), 1);
        v3_class_info info{};
        ASSERT_EQ(factory->get_class_info(factory.get(), 0, &info), V3_OK);
        if (i == 0)
            name = info.name;
        EXPECT_EQ(std::string(info.name), name);
        ASSERT_EQ(host.unload(scanned), std::vector<std::string>{});
    }
    EXPECT_EQ(name, "Brevantis");
}

// A host that leaves the module while it still holds an instance: one exits the process
// and releases the instance from its own static destructor (after the module's static
// objects went), one does so holding an instance with its handler and a program it chose
// (the plug-in's notifications have something to tell) and terminates it there first,
// one calls ModuleExit first and releases the instance after. Each ends normally: what
// the instance uses is not released under it (under AddressSanitizer a use of freed
// memory would end the host with the sanitizer's report).
TEST_F(BundleTest, AHostThatLeavesTheModuleHoldingAnInstanceEndsCleanly)
{
    CTempFolder folder;
    for (const char* mode : {"static-release", "static-terminate", "exit-first"}) {
        SCOPED_TRACE(mode);
        const CProgramRun run = runProgram(ZEK_VST3_EXIT_HOST_PATH, {BREVANTIS_MODULE_PATH, mode},
                                           folder.file("out.txt"), folder.file("err.txt"));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("AddressSanitizer"), std::string::npos) << run.err;
    }
}

TEST_F(BundleTest, TheFactoryAnnouncesOneClassFromTheProject)
{
    const std::map<std::string, std::string> project = projectAttributes(readFileBytes(BREVANTIS_SHARED_DATA_SOURCE));
    ASSERT_FALSE(project.empty());
    module = load();
    ASSERT_TRUE(module);
    const CV3Ptr<v3_plugin_factory>& factory = module->factory();
    v3_factory_info info{};
    ASSERT_EQ(factory->get_factory_info(factory.get(), &info), V3_OK);
    EXPECT_EQ(std::string(info.vendor), project.at("app-vendor"));
    EXPECT_EQ(std::string(info.url), project.at("app-vendor-url"));
    EXPECT_EQ(std::string(info.email), project.at("app-vendor-email"));
    EXPECT_EQ(info.flags, 16);

    ASSERT_EQ(module->classCount(), 1);
    v3_class_info_2 classInfo{};
    ASSERT_TRUE(module->classInfo(0, classInfo));
    EXPECT_EQ(std::string(classInfo.category), "Audio Module Class");
    EXPECT_EQ(std::string(classInfo.name), project.at("app-name"));
    EXPECT_EQ(std::string(classInfo.name), "Brevantis");
    EXPECT_EQ(std::string(classInfo.sub_categories), "Fx|Distortion");
    EXPECT_EQ(std::string(classInfo.version), project.at("app-version"));
    EXPECT_EQ(std::string(classInfo.sdk_version), "VST 3.6.5");
    EXPECT_EQ(std::string(classInfo.vendor), "");
    EXPECT_EQ(classInfo.class_flags, 0u);
    EXPECT_EQ(classInfo.cardinality, 0x7FFFFFFF);
    const std::vector<uint8_t> id = uuidBytes(project.at("plugin-uuid"));
    ASSERT_EQ(id.size(), 16u);
    EXPECT_EQ(std::memcmp(classInfo.class_id, id.data(), 16), 0);

    // A second GetPluginFactory: the same object with one more reference.
    void* handle = dlopen(BREVANTIS_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto getFactory = reinterpret_cast<v3_plugin_factory** (*)()>(dlsym(handle, "GetPluginFactory"));
    v3_plugin_factory** again = getFactory();
    EXPECT_EQ(again, factory.get());
    EXPECT_EQ(factory.unknown()->ref(again), 3u);  // the host's, the second call's, this one
    factory.unknown()->unref(again);
    factory.unknown()->unref(again);
    dlclose(handle);
}

// ---- an instance ------------------------------------------------------------------------------

TEST_F(BundleTest, AnInstanceAnswersItsInterfaces)
{
    ASSERT_TRUE(loadInstance());
    struct Case
    {
        const char* name;
        const uint8_t* iid;
        bool answered;
    };
    const Case cases[] = {
        {"FUnknown",          reinterpret_cast<const uint8_t*>(v3_funknown_iid),                      true},
        {"IPluginBase",       reinterpret_cast<const uint8_t*>(v3_plugin_base_iid),                   true},
        {"IComponent",        reinterpret_cast<const uint8_t*>(v3_component_iid),                     true},
        {"IAudioProcessor",   reinterpret_cast<const uint8_t*>(v3_audio_processor_iid),               true},
        {"IEditController",   reinterpret_cast<const uint8_t*>(v3_edit_controller_iid),               true},
        {"IEditController2",  reinterpret_cast<const uint8_t*>(v3_edit_controller2_iid),              true},
        {"IConnectionPoint",  reinterpret_cast<const uint8_t*>(v3_connection_point_iid),              true},
        {"IUnitInfo",         reinterpret_cast<const uint8_t*>(v3_unit_information_iid),              true},
        {"IInfoListener",     reinterpret_cast<const uint8_t*>(v3_channel_context_info_listener_iid), true},
        {"IPluginFactory",    reinterpret_cast<const uint8_t*>(v3_plugin_factory_iid),                false},
        {"IPlugView",         reinterpret_cast<const uint8_t*>(v3_plugin_view_iid),                   false},
        {"IMidiMapping",      reinterpret_cast<const uint8_t*>(v3_midi_mapping_iid),                  false},
        {"IComponentHandler", reinterpret_cast<const uint8_t*>(v3_component_handler_iid),             false},
        {"IBStream",          reinterpret_cast<const uint8_t*>(v3_bstream_iid),                       false},
    };
    const CV3Ptr<v3_component>& component = instance->component();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v3_tuid iid;
        std::memcpy(iid, c.iid, sizeof iid);
        void* found = reinterpret_cast<void*>(1);
        const v3_result result = component.unknown()->query_interface(component.get(), iid, &found);
        EXPECT_EQ(result, c.answered ? V3_OK : V3_NO_INTERFACE);
        EXPECT_EQ(found != nullptr, c.answered);
        if (found)
            static_cast<v3_funknown*>(*static_cast<void**>(found))->unref(found);
    }
}

TEST_F(BundleTest, InitializeAddsTheBusesEveryTimeAndConfiguresOnce)
{
    ASSERT_TRUE(loadInstance());
    const std::vector<std::string> buses = {"Audio In 2 main 1", "Audio Out 2 main 1", "MIDI In 1 main 1"};
    EXPECT_EQ(busesOf(*instance), buses);
    // A second initialize without terminate is refused and adds nothing.
    EXPECT_EQ(instance->initialize(host.context()), V3_FALSE);
    EXPECT_EQ(busesOf(*instance), buses);

    // The sample rate set before terminate is still the configuration's afterwards: the
    // tail of 0.4 seconds stays 19,200 samples at 48 kHz.
    const CV3Ptr<v3_audio_processor>& processor = instance->processor();
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, 512, 48000.0};
    ASSERT_EQ(processor->setup_processing(processor.get(), &setup), V3_OK);
    EXPECT_EQ(processor->get_tail_samples(processor.get()), 19200u);
    EXPECT_EQ(instance->terminate(), V3_OK);
    EXPECT_TRUE(busesOf(*instance).empty());
    EXPECT_EQ(instance->initialize(host.context()), V3_OK);
    EXPECT_EQ(busesOf(*instance), buses);
    EXPECT_EQ(processor->get_tail_samples(processor.get()), 19200u);
}

TEST_F(BundleTest, ArrangementsAreNegotiatedAgainstEightInternalChannels)
{
    constexpr v3_speaker_arrangement kMono = 0x80000, kStereo = 0x3, k51 = 0x3F, k71 = 0x63F, kQuad = 0x33;
    struct Case
    {
        const char* name;
        v3_speaker_arrangement in, out;
        v3_result answer;
        v3_speaker_arrangement inSet, outSet;
    };
    const v3_speaker_arrangement ten = 0x3FF;  // ten speakers
    const Case cases[] = {
        {"10 / 10",        ten,     ten,     V3_FALSE, k71,     k71},
        {"2 / 2",          kStereo, kStereo, V3_TRUE,  kStereo, kStereo},
        {"8 / 8",          k71,     k71,     V3_TRUE,  k71,     k71},
        {"1 / 6",          kMono,   k51,     V3_TRUE,  kMono,   k51},
        {"6 / 2",          k51,     kStereo, V3_TRUE,  k51,     kStereo},
        {"6 / 4",          k51,     kQuad,   V3_FALSE, kMono,   kStereo},
        {"0 / 8",          0,       k71,     V3_FALSE, k71,     k71},
        {"0 / 2",          0,       kStereo, V3_FALSE, k71,     kStereo},
        {"2 / 10",         kStereo, ten,     V3_FALSE, kMono,   kStereo},
    };
    ASSERT_TRUE(loadInstance());
    const CV3Ptr<v3_audio_processor>& processor = instance->processor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(instance->setBusArrangements({c.in}, {c.out}), c.answer);
        v3_speaker_arrangement seen = 0;
        EXPECT_EQ(processor->get_bus_arrangement(processor.get(), V3_INPUT, 0, &seen), V3_OK);
        EXPECT_EQ(seen, c.inSet);
        EXPECT_EQ(processor->get_bus_arrangement(processor.get(), V3_OUTPUT, 0, &seen), V3_OK);
        EXPECT_EQ(seen, c.outSet);
        EXPECT_EQ(busesOf(*instance).size(), 3u);
    }
}

TEST_F(BundleTest, SampleSizesAndTail)
{
    ASSERT_TRUE(loadInstance());
    const CV3Ptr<v3_audio_processor>& processor = instance->processor();
    struct Case
    {
        const char* name;
        int32_t size;
        v3_result answer;
    };
    const Case cases[] = {
        {"32 bit", V3_SAMPLE_32, V3_TRUE},
        {"64 bit", V3_SAMPLE_64, V3_TRUE},
        {"2",      2,            V3_FALSE},
        {"-1",     -1,           V3_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(processor->can_process_sample_size(processor.get(), c.size), c.answer);
    }
    // 0.4 seconds at the default rate, then at 48 kHz.
    EXPECT_EQ(processor->get_tail_samples(processor.get()), 17640u);
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_64, 512, 48000.0};
    ASSERT_EQ(processor->setup_processing(processor.get(), &setup), V3_OK);
    EXPECT_EQ(processor->get_tail_samples(processor.get()), 19200u);
    // The signal chain's aligned latency at 48 kHz, in every oversampling mode.
    EXPECT_EQ(processor->get_latency_samples(processor.get()), 1913u);
}

TEST_F(BundleTest, CallsLeftToTheirDefaults)
{
    ASSERT_TRUE(loadInstance());
    const CV3Ptr<v3_component>& component = instance->component();
    const CV3Ptr<v3_edit_controller>& controller = instance->controller();
    ASSERT_TRUE(controller);
    v3_tuid classId{};
    EXPECT_EQ(component->get_controller_class_id(component.get(), classId), V3_NOT_IMPLEMENTED);
    EXPECT_EQ(component->set_io_mode(component.get(), V3_SIMPLE), V3_NOT_IMPLEMENTED);
    v3_routing_info in{}, out{};
    EXPECT_EQ(component->get_routing_info(component.get(), &in, &out), V3_NOT_IMPLEMENTED);
    EXPECT_EQ(component->set_active(component.get(), true), V3_OK);
    EXPECT_EQ(component->set_active(component.get(), false), V3_OK);
    // The state travels through the component only; the component's is the
    // controller's already (a stream is taken as read, HostValuesBundleTest.cpp).
    EXPECT_EQ(controller->set_component_state(controller.get(), nullptr), V3_INVALID_ARG);
    EXPECT_EQ(controller->set_state(controller.get(), nullptr), V3_NOT_IMPLEMENTED);
    EXPECT_EQ(controller->get_state(controller.get(), nullptr), V3_NOT_IMPLEMENTED);
}

// ---- parameters, programs and state -------------------------------------------------------

// The "ext-name" of each host parameter of the markup source, in order.
std::vector<std::string> hostParameterTitles()
{
    const std::string source = readFileBytes(BREVANTIS_SHARED_DATA_SOURCE);
    std::vector<std::string> titles;
    for (size_t at = source.find("<audio:ext-param "); at != std::string::npos;
         at = source.find("<audio:ext-param ", at + 1)) {
        const size_t name = source.find("ext-name=\"", at);
        const size_t end = source.find("/>", at);
        if (name == std::string::npos || name > end)
            continue;
        titles.push_back(source.substr(name + 10, source.find('"', name + 10) - name - 10));
    }
    return titles;
}

uint32_t le32At(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

TEST_F(BundleTest, ParametersAreTheHostListThenTheProgram)
{
    ASSERT_TRUE(loadInstance());
    const std::vector<std::string> titles = hostParameterTitles();
    const int32_t count = instance->parameterCount();
    ASSERT_EQ(count, int32_t(titles.size()) + 1);
    const CV3Ptr<v3_edit_controller>& controller = instance->controller();
    for (int32_t i = 0; i < count; ++i) {
        CPluginInstance::ParameterText parameter;
        ASSERT_TRUE(instance->parameter(i, parameter));
        SCOPED_TRACE(parameter.title);
        if (i + 1 == count) {
            EXPECT_EQ(parameter.id, 999u);
            EXPECT_EQ(parameter.title, "Program");
            EXPECT_EQ(parameter.flags, 0x8008);
            continue;
        }
        EXPECT_EQ(parameter.id, uint32_t(i));
        EXPECT_EQ(parameter.title, titles[size_t(i)]);
        EXPECT_LE(parameter.title.size(), 7u);
        const bool bypass = parameter.title == "Bypass";
        EXPECT_EQ(parameter.stepCount, bypass ? 1 : 0);
        EXPECT_EQ(parameter.flags, bypass ? 0x10001 : 0x1);
        // A value's text reads back as a value with the same text.
        for (double value : {0.0, 0.5, 1.0}) {
            SCOPED_TRACE(value);
            const std::string text = instance->parameterValueText(parameter.id, value);
            double back = -1.0;
            ASSERT_TRUE(instance->parameterValueFromText(parameter.id, text, back));
            EXPECT_EQ(instance->parameterValueText(parameter.id, back), text);
        }
    }

    // The program list of the unit "Root" has as many programs as the program parameter
    // has steps plus one; the program parameter does not read texts.
    const std::vector<CPluginInstance::ProgramList> lists = instance->programLists();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].id, 999);
    EXPECT_EQ(lists[0].name, "Programs");
    ASSERT_GE(lists[0].programs.size(), 1u);
    CPluginInstance::ParameterText program;
    ASSERT_TRUE(instance->parameter(count - 1, program));
    EXPECT_EQ(program.stepCount, int32_t(lists[0].programs.size()) - 1);
    EXPECT_EQ(instance->parameterValueText(999, 0.0), lists[0].programs[0]);
    double ignored = 0.0;
    EXPECT_FALSE(instance->parameterValueFromText(999, lists[0].programs[0], ignored));
    const CV3Ptr<v3_unit_information> units = instance->component().query<v3_unit_information>(v3_unit_information_iid);
    ASSERT_TRUE(units);
    v3_unit_info unit{};
    ASSERT_EQ(units->get_unit_info(units.get(), 0, &unit), V3_OK);
    EXPECT_EQ(unit.id, 0);
    EXPECT_EQ(unit.parent_unit_id, -1);
    EXPECT_EQ(unit.program_list_id, 999);

    // Out of range and unknown: kResultFalse, and nothing changes.
    const std::vector<uint8_t> before = stateOf(host, *instance);
    v3_param_info info{};
    EXPECT_EQ(controller->get_parameter_info(controller.get(), count, &info), V3_FALSE);
    EXPECT_EQ(controller->get_parameter_info(controller.get(), -1, &info), V3_FALSE);
    EXPECT_EQ(controller->set_parameter_normalised(controller.get(), 12345, 0.5), V3_FALSE);
    v3_str_128 text{};
    EXPECT_EQ(controller->get_parameter_string_for_value(controller.get(), 12345, 0.5, text), V3_FALSE);
    EXPECT_EQ(units->get_unit_info(units.get(), 1, &unit), V3_FALSE);
    v3_program_list_info list{};
    EXPECT_EQ(units->get_program_list_info(units.get(), 1, &list), V3_FALSE);
    EXPECT_EQ(stateOf(host, *instance), before);
}

// The state is one "aprs" block, checked here with zlib itself.
TEST_F(BundleTest, TheStateIsOneCompressedBlock)
{
    ASSERT_TRUE(loadInstance());
    const std::vector<uint8_t> state = stateOf(host, *instance);
    ASSERT_GT(state.size(), 12u);
    EXPECT_EQ(std::string(state.begin(), state.begin() + 4), "aprs");
    const uint32_t raw = le32At(state, 4);
    EXPECT_EQ(le32At(state, 8), uint32_t(adler32(1, state.data() + 4, 4)));
    std::vector<uint8_t> inflated(size_t(raw) + 1);
    z_stream z{};
    ASSERT_EQ(inflateInit(&z), Z_OK);
    z.next_in = const_cast<Bytef*>(state.data() + 12);
    z.avail_in = uInt(state.size() - 12);
    z.next_out = inflated.data();
    z.avail_out = uInt(inflated.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.total_out, raw);
    EXPECT_EQ(z.avail_in, 0u);  // nothing after the block
    inflateEnd(&z);
}

TEST_F(BundleTest, ASavedStateRestoresAlsoInASecondInstance)
{
    ASSERT_TRUE(loadInstance());
    // Every host parameter moved to a value of its own. The value is the one its own text
    // stands for, so an enumerated parameter sits on one of its states: the host keeps
    // what it set, the restored instance reports the state's value.
    auto setAll = [&](CPluginInstance& target, double base) {
        const CV3Ptr<v3_edit_controller>& c = target.controller();
        for (int32_t i = 0; i + 1 < target.parameterCount(); ++i) {
            v3_str_128 text{};
            double value = std::fmod(base + 0.137 * i, 1.0);
            ASSERT_EQ(c->get_parameter_string_for_value(c.get(), uint32_t(i), value, text), V3_OK);
            ASSERT_EQ(c->get_parameter_value_for_string(c.get(), uint32_t(i), text, &value), V3_OK);
            c->set_parameter_normalised(c.get(), uint32_t(i), value);
        }
    };
    setAll(*instance, 0.2);
    const std::map<uint32_t, double> saved = valuesOf(*instance);
    const std::vector<uint8_t> state = stateOf(host, *instance);
    setAll(*instance, 0.7);
    ASSERT_EQ(instance->loadState(host.ledger(), state), V3_OK);
    expectSameValues(valuesOf(*instance), saved);
    EXPECT_EQ(stateOf(host, *instance), state);

    CInitializedInstance second = host.createEffect(*module);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->loadState(host.ledger(), state), V3_OK);
    expectSameValues(valuesOf(*second), saved);
    EXPECT_EQ(stateOf(host, *second), state);
}

TEST_F(BundleTest, ADamagedStateIsRefusedAndChangesNothing)
{
    ASSERT_TRUE(loadInstance());
    const std::vector<uint8_t> state = stateOf(host, *instance);
    ASSERT_GT(state.size(), 24u);
    const uint32_t raw = le32At(state, 4);
    // The same record in a bank block, made with zlib.
    std::vector<uint8_t> record(raw);
    uLongf recordSize = raw;
    ASSERT_EQ(uncompress(record.data(), &recordSize, state.data() + 12, uLong(state.size() - 12)), Z_OK);
    const std::string bank = zlibBlock("abnk", std::string(record.begin(), record.end()));
    auto changed = [&](size_t at, uint8_t flip) {
        std::vector<uint8_t> bytes = state;
        bytes[at] ^= flip;
        return bytes;
    };
    auto cut = [&](size_t length) { return std::vector<uint8_t>(state.begin(), state.begin() + std::ptrdiff_t(length)); };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t readLimit;  // bytes per read, 0 for no limit
        bool readsFail;
    };
    const Case cases[] = {
        {"a bank block",            std::vector<uint8_t>(bank.begin(), bank.end()), 0, false},
        {"another id",              changed(0, 0x01),              0, false},
        {"a raw size one larger",   changed(4, 0x01),              0, false},
        {"a raw size much larger",  changed(6, 0x10),              0, false},
        {"another check word",      changed(9, 0x40),              0, false},
        {"a body byte flipped",     changed(12 + (state.size() - 12) / 2, 0x20), 0, false},
        {"the last byte flipped",   changed(state.size() - 1, 0x01), 0, false},
        {"cut at 0",                cut(0),                        0, false},
        {"cut at 3",                cut(3),                        0, false},
        {"cut at 11",               cut(11),                       0, false},
        {"cut at 12",               cut(12),                       0, false},
        {"cut halfway",             cut(state.size() / 2),         0, false},
        {"a stream whose reads fail", state,                       0, true},
    };
    const std::map<uint32_t, double> values = valuesOf(*instance);
    const CV3Ptr<v3_component>& component = instance->component();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = host.make<CMemoryStream>(c.bytes);
        if (c.readLimit > 0)
            stream->setReadChunkLimit(c.readLimit);
        stream->setReadsFail(c.readsFail);
        EXPECT_EQ(component->set_state(component.get(), stream->stream()), V3_FALSE);
        EXPECT_EQ(valuesOf(*instance), values);
        EXPECT_EQ(stateOf(host, *instance), state);
    }
    EXPECT_EQ(component->set_state(component.get(), nullptr), V3_FALSE);
    EXPECT_EQ(component->get_state(component.get(), nullptr), V3_FALSE);
    // A host stream that takes only part of what is written fails the save.
    auto full = host.make<CMemoryStream>();
    full->setWriteBudget(state.size() / 2);
    EXPECT_EQ(component->get_state(component.get(), full->stream()), V3_FALSE);
    // The state travels through the component only.
    const CV3Ptr<v3_edit_controller>& controller = instance->controller();
    auto any = host.make<CMemoryStream>(state);
    EXPECT_EQ(controller->set_state(controller.get(), any->stream()), V3_NOT_IMPLEMENTED);
    EXPECT_EQ(controller->get_state(controller.get(), any->stream()), V3_NOT_IMPLEMENTED);
}

// ---- sessions ------------------------------------------------------------------------------------

// What a host does with the bundle, start to end: load, factory, two instances at once,
// initialize, arrangements, set-up, activation, processing switched on and off, release,
// unload, and the same again after the reload.
TEST_F(BundleTest, AHostLikeSessionTwiceWithAReload)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto session = load();
        ASSERT_TRUE(session);
        CInitializedInstance first = host.createEffect(*session);
        CInitializedInstance second = host.createEffect(*session);
        ASSERT_TRUE(first && second);
        for (CInitializedInstance* instance : {&first, &second}) {
            EXPECT_EQ((*instance)->setBusArrangements({0x3}, {0x3}), V3_TRUE);
            const CV3Ptr<v3_audio_processor>& processor = (*instance)->processor();
            const CV3Ptr<v3_component>& component = (*instance)->component();
            v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, 256, 44100.0};
            EXPECT_EQ(processor->setup_processing(processor.get(), &setup), V3_OK);
            EXPECT_EQ(component->set_active(component.get(), true), V3_OK);
            EXPECT_EQ(processor->set_processing(processor.get(), true), V3_OK);
            EXPECT_EQ(processor->set_processing(processor.get(), false), V3_OK);
            EXPECT_EQ(component->set_active(component.get(), false), V3_OK);
        }
        first.reset();
        second.reset();
        EXPECT_EQ(host.unload(session), std::vector<std::string>{});
        // Really gone: a further load starts afresh.
        EXPECT_EQ(dlopen(BREVANTIS_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
    }
}

} // namespace

// ---- block processing ------------------------------------------------------------------------

// A signal through the product's chain, in blocks of the given lengths (cycled), at both
// sample sizes and two rates: the reported latency is the chain's aligned one, every
// output sample is finite, the signal comes through once the latency has passed, and the
// host's floating-point mode is the same after every call.
template <class Sample>
void expectChainOutput(CPluginInstance& instance, int32_t sampleSize, double rate,
                        const std::vector<int32_t>& lengths)
{
    CSignalRun<Sample> run;
    ASSERT_NO_FATAL_FAILURE(runSignal(instance.processor().get(), sampleSize, rate, lengths, run));
    const int32_t latency = run.latency;
    EXPECT_EQ(latency, rate == 44100.0 ? 1816 : 1913);
    constexpr int32_t kTotal = CSignalRun<Sample>::kSignalLength;
    const std::vector<Sample>* output = run.output;
    for (int32_t c = 0; c < 2; ++c) {
        double loudestAfterLatency = 0.0;
        for (int32_t i = 0; i < kTotal; ++i) {
            ASSERT_TRUE(std::isfinite(output[c][size_t(i)])) << "channel " << c << ", sample " << i;
            if (i >= latency + 64)
                loudestAfterLatency = std::max(loudestAfterLatency, std::fabs(double(output[c][size_t(i)])));
        }
        EXPECT_GT(loudestAfterLatency, 0.01) << "channel " << c;
    }
}

TEST_F(BundleTest, RunsTheChainInAnyBlockSplit)
{
    ASSERT_TRUE(loadInstance());
    for (const CBlockSplit& c : blockSplits()) {
        for (double rate : {44100.0, 48000.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(rate));
            expectChainOutput<float>(*instance, V3_SAMPLE_32, rate, c.lengths);
            expectChainOutput<double>(*instance, V3_SAMPLE_64, rate, c.lengths);
        }
    }
}

// Malformed process calls through the C interface: each answers kInvalidArgument and
// leaves the host's outputs untouched, and a good call afterwards runs normally.
TEST_F(BundleTest, RefusesMalformedProcessCallsAndThenRunsNormally)
{
    ASSERT_TRUE(loadInstance());
    const CV3Ptr<v3_audio_processor>& processor = instance->processor();
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_64, 512, 48000.0};
    ASSERT_EQ(processor->setup_processing(processor.get(), &setup), V3_OK);
    ASSERT_EQ(processor->set_processing(processor.get(), 1), V3_OK);
    struct Case
    {
        const char* name;
        void (*spoil)(v3_process_data& data, v3_audio_bus_buffers& in, v3_audio_bus_buffers& out);
    };
    const Case cases[] = {
        {"negative sample count",        [](v3_process_data& d, v3_audio_bus_buffers&, v3_audio_bus_buffers&) { d.nframes = -1; }},
        {"sample size 2",                [](v3_process_data& d, v3_audio_bus_buffers&, v3_audio_bus_buffers&) { d.symbolic_sample_size = 2; }},
        {"inputs null with a count",     [](v3_process_data& d, v3_audio_bus_buffers&, v3_audio_bus_buffers&) { d.inputs = nullptr; }},
        {"channels without buffers",     [](v3_process_data&, v3_audio_bus_buffers& in, v3_audio_bus_buffers&) { in.channel_buffers_64 = nullptr; }},
        {"negative channel count",       [](v3_process_data&, v3_audio_bus_buffers&, v3_audio_bus_buffers& out) { out.num_channels = -1; }},
        {"more channels than agreed",    [](v3_process_data&, v3_audio_bus_buffers& in, v3_audio_bus_buffers&) { in.num_channels = 3; }},
    };
    vst3host::CProcessDataBuilder builder(V3_SAMPLE_64, 512);
    builder.addInput(2);
    builder.addOutput(2);
    double* output = builder.channel<double>(V3_OUTPUT, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(output, output + 100, 7.0);
        v3_process_data data = builder.data(100);
        v3_audio_bus_buffers in = data.inputs[0];
        v3_audio_bus_buffers out = data.outputs[0];
        data.inputs = &in;
        data.outputs = &out;
        c.spoil(data, in, out);
        EXPECT_EQ(processor->process(processor.get(), &data), V3_INVALID_ARG);
        EXPECT_EQ(output[0], 7.0);
        ASSERT_EQ(processor->process(processor.get(), &builder.data(100)), V3_OK);
        EXPECT_NE(output[0], 7.0);
        EXPECT_TRUE(std::isfinite(output[99]));
    }
    EXPECT_EQ(processor->process(processor.get(), nullptr), V3_INVALID_ARG);
    ASSERT_EQ(processor->set_processing(processor.get(), 0), V3_OK);
}

} // namespace zek::test
