// What a host reads is what the instance plays, through the built bundle and the fake
// host: a fresh instance's defaults and values are the first program's (read from the
// programs' source on its own) and stay so through set-up and activation; a state
// restore reads back every value the state holds, also a stepped parameter the host had
// set between two choices; and a session saved and reopened in Ardour's order (its copy
// of the values, the state, its copy again) renders as it did when it was saved.

#include "Audio/VST/ProductHostParameters.h"
#include "support/vst3/BundleFixture.h"
#include "support/vst3/ComponentHandler.h"
#include "support/vst3/ParameterChanges.h"
#include "support/vst3/SignalRun.h"
#include "tools/vst3host/EditorHost.h"
#include "tools/vst3host/ProcessDataBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace zek::test {
namespace {

using vst3host::CPluginInstance;
using vst3host::CV3Ptr;

using Values = std::map<uint32_t, double>;

// Every host parameter's value, the program parameter left out (hosts keep it apart).
Values hostValuesOf(CPluginInstance& instance)
{
    Values values = valuesOf(instance);
    values.erase(kProgramTag);
    return values;
}

// Hosts keep normalised values as 32-bit floats.
void expectSameAtSinglePrecision(const Values& actual, const Values& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [id, value] : expected) {
        SCOPED_TRACE(id);
        EXPECT_EQ(float(actual.at(id)), float(value));
    }
}

// The largest difference between two runs' outputs.
double largestRunDifference(const CSignalRun<double>& a, const CSignalRun<double>& b)
{
    double largest = 0.0;
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(a.output[c].size(), b.output[c].size());
        for (size_t i = 0; i < std::min(a.output[c].size(), b.output[c].size()); ++i)
            largest = std::max(largest, std::fabs(a.output[c][i] - b.output[c][i]));
    }
    return largest;
}

class HostValuesBundleTest : public BundleTest
{
protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        ASSERT_TRUE(loadInstance());
    }

    static double normalized(CPluginInstance& target, uint32_t id)
    {
        const CV3Ptr<v3_edit_controller>& controller = target.controller();
        return controller->get_parameter_normalised(controller.get(), id);
    }
    static void setNormalized(CPluginInstance& target, uint32_t id, double value)
    {
        const CV3Ptr<v3_edit_controller>& controller = target.controller();
        ASSERT_EQ(controller->set_parameter_normalised(controller.get(), id, value), V3_OK);
    }
    // The normalised value a parameter reads from a text (a test failure and -1 when it
    // refuses).
    double fromText(uint32_t id, const std::string& text) const
    {
        double value = -1.0;
        EXPECT_TRUE(instance->parameterValueFromText(id, text, value)) << text;
        return value;
    }
    std::string text(uint32_t id, double value) const { return instance->parameterValueText(id, value); }
    // The program's name an instance shows.
    static std::string programName(CPluginInstance& target)
    {
        return target.parameterValueText(kProgramTag, normalized(target, kProgramTag));
    }

    // The host's queue brings the value at the first sample of a short block, as
    // automation and hosts built on JUCE bring it (the audio thread's path).
    void setThroughBlock(CPluginInstance& target, uint32_t id, double value)
    {
        constexpr int32_t kBlock = 32;
        auto changes = host.make<CParameterChanges>(std::vector<CParameterChanges::Queue>{{id, {{0, value}}}});
        vst3host::CProcessDataBuilder block(V3_SAMPLE_32, kBlock);
        block.addInput(2);
        block.addOutput(2);
        block.setInputParameterChanges(changes->changes());
        const CV3Ptr<v3_audio_processor>& processor = target.processor();
        ASSERT_EQ(processor->process(processor.get(), &block.data(kBlock)), V3_OK);
    }
    // Set up at 44.1 kHz and processing, for setThroughBlock.
    static void startProcessing(CPluginInstance& target)
    {
        const CV3Ptr<v3_audio_processor>& processor = target.processor();
        v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, 512, 44100.0};
        ASSERT_EQ(processor->setup_processing(processor.get(), &setup), V3_OK);
        ASSERT_EQ(processor->set_processing(processor.get(), 1), V3_OK);
    }

    // The fixed signal through an instance at 44.1 kHz in blocks of 512, 64-bit, the first
    // block carrying the given points at offset 0 (a stop and a start before it).
    void render(CPluginInstance& target, CSignalRun<double>& run, const Values& points = {})
    {
        std::vector<CParameterChanges::Queue> queues;
        for (const auto& [id, value] : points)
            queues.push_back({id, {{0, value}}});
        auto changes = host.make<CParameterChanges>(queues);
        ASSERT_NO_FATAL_FAILURE(runSignal(target.processor().get(), V3_SAMPLE_64, 44100.0, {512}, run,
                                          queues.empty() ? nullptr : changes->changes()));
    }
};

} // namespace

// ---- a fresh instance ------------------------------------------------------------------------

// From initialize on, the default a host starts its copy from and the value it reads are
// the values of the first program, which the instance plays; a host that applies what it
// shows (Ardour sets its copy's values) or chooses the first program again changes
// nothing: the render is the fresh instance's, sample for sample. Set-up, activation and
// processing change no value and tell the host of nothing.
TEST_F(HostValuesBundleTest, AFreshInstanceShowsTheFirstProgramThatItPlays)
{
    const std::vector<SourceProgram> programs = factoryPrograms();
    ASSERT_GE(programs.size(), 2u);
    ASSERT_EQ(instance->parameterCount(), kHostParameterCount + 1);
    Values defaults;
    for (int32_t i = 0; i < kHostParameterCount; ++i) {
        SCOPED_TRACE(kHostParameters[i].title);
        CPluginInstance::ParameterText parameter;
        ASSERT_TRUE(instance->parameter(i, parameter));
        const std::string expected = programText(programs[0], i);
        ASSERT_NE(expected, "");
        // The program stores a level as a factor: its normalised value may differ from
        // the text's in the last bits.
        EXPECT_NEAR(parameter.defaultValue, fromText(parameter.id, expected), 1e-9) << expected;
        EXPECT_EQ(text(parameter.id, parameter.defaultValue), text(parameter.id, fromText(parameter.id, expected)));
        EXPECT_EQ(normalized(*instance, parameter.id), parameter.defaultValue);
        defaults[parameter.id] = parameter.defaultValue;
    }
    EXPECT_EQ(programName(*instance), programs[0].name);

    // Through a host's set-up, activation and processing, in real time and offline, with
    // the host's run loop served after each call: no value moves, nothing is announced.
    auto loop = host.make<vst3host::CHostRunLoop>();
    auto handler = host.make<CRecordingComponentHandler>(true, loop.get());
    const CV3Ptr<v3_edit_controller>& controller = instance->controller();
    ASSERT_EQ(controller->set_component_handler(controller.get(), handler->handler()), V3_OK);
    const CV3Ptr<v3_audio_processor>& processor = instance->processor();
    const CV3Ptr<v3_component>& component = instance->component();
    auto setUp = [&](int32_t mode, double rate) {
        v3_process_setup setup{mode, V3_SAMPLE_32, 512, rate};
        EXPECT_EQ(processor->setup_processing(processor.get(), &setup), V3_OK);
    };
    auto block = [&](int32_t mode) {
        vst3host::CProcessDataBuilder data(V3_SAMPLE_32, 512);
        data.addInput(2);
        data.addOutput(2);
        data.setProcessMode(mode);
        EXPECT_EQ(processor->process(processor.get(), &data.data(512)), V3_OK);
    };
    struct Step
    {
        const char* name;
        std::function<void()> call;
    };
    const Step steps[] = {
        {"set up in real time",   [&] { setUp(V3_REALTIME, 44100.0); }},
        {"activated",             [&] { EXPECT_EQ(component->set_active(component.get(), 1), V3_OK); }},
        {"processing",            [&] { EXPECT_EQ(processor->set_processing(processor.get(), 1), V3_OK); }},
        {"a block",               [&] { block(V3_REALTIME); }},
        {"processing stopped",    [&] { EXPECT_EQ(processor->set_processing(processor.get(), 0), V3_OK); }},
        {"deactivated",           [&] { EXPECT_EQ(component->set_active(component.get(), 0), V3_OK); }},
        {"set up offline, 96 kHz", [&] { setUp(V3_OFFLINE, 96000.0); }},
        {"activated again",       [&] { EXPECT_EQ(component->set_active(component.get(), 1), V3_OK); }},
        {"processing offline",    [&] { EXPECT_EQ(processor->set_processing(processor.get(), 1), V3_OK); }},
        {"an offline block",      [&] { block(V3_OFFLINE); }},
        {"stopped and deactivated",
         [&] {
             EXPECT_EQ(processor->set_processing(processor.get(), 0), V3_OK);
             EXPECT_EQ(component->set_active(component.get(), 0), V3_OK);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        handler->clear();
        step.call();
        loop->fireTimers();
        EXPECT_EQ(handler->calls(), std::vector<std::string>{});
        EXPECT_EQ(hostValuesOf(*instance), defaults);
    }
    ASSERT_EQ(controller->set_component_handler(controller.get(), nullptr), V3_OK);

    // What the fresh instance plays is the first program: chosen again by the host, or
    // set as the host shows it, parameter by parameter.
    CSignalRun<double> fresh;
    {
        CInitializedInstance second = host.createEffect(*module);
        ASSERT_TRUE(second);
        ASSERT_NO_FATAL_FAILURE(render(*second, fresh));
    }
    struct Case
    {
        const char* name;
        std::function<void(CPluginInstance&)> prepare;
    };
    const double last = double(programs.size() - 1);
    const Case cases[] = {
        {"the first program chosen again",
         [&](CPluginInstance& target) {
             setNormalized(target, kProgramTag, 1.0 / last);
             setNormalized(target, kProgramTag, 0.0);
         }},
        {"the values the host shows set by the host",
         [&](CPluginInstance& target) {
             for (const auto& [id, value] : defaults)
                 setNormalized(target, id, value);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInitializedInstance target = host.createEffect(*module);
        ASSERT_TRUE(target);
        c.prepare(*target);
        EXPECT_EQ(programName(*target), programs[0].name);
        CSignalRun<double> run;
        ASSERT_NO_FATAL_FAILURE(render(*target, run));
        EXPECT_EQ(largestRunDifference(run, fresh), 0.0);
    }
}

// The defaults a host starts its copy from are those of the first initialize: a program
// chosen, then terminate and initialize again, leave them as they were.
TEST_F(HostValuesBundleTest, TheDefaultsStayThoseOfTheFirstInitialize)
{
    const auto defaults = [&] {
        Values out;
        for (int32_t i = 0; i < kHostParameterCount; ++i) {
            CPluginInstance::ParameterText parameter;
            EXPECT_TRUE(instance->parameter(i, parameter));
            out[parameter.id] = parameter.defaultValue;
        }
        return out;
    };
    const Values first = defaults();
    setNormalized(*instance, kProgramTag, 1.0);
    ASSERT_NE(hostValuesOf(*instance), first);
    ASSERT_EQ(instance->terminate(), V3_OK);
    ASSERT_EQ(instance->initialize(host.context()), V3_OK);
    EXPECT_EQ(defaults(), first);
    EXPECT_NE(hostValuesOf(*instance), first) << "the values stay the program's";
}

// ---- a state restore -------------------------------------------------------------------------

// A host moves one parameter (or all of them), restores the state it saved before and
// reads every value back, as pluginval's state test and hosts' undo do: each reads the
// value the state holds, also a stepped parameter the host set between two of its
// choices when the restore keeps its choice (the state then equals the instance's own),
// and the state read again is the one restored. The host's value comes through its
// parameter call or through a block's queue, from a fresh instance and after a program
// change; the controller's state call, which hosts make after the component's, changes
// nothing.
TEST_F(HostValuesBundleTest, AStateRestoreReadsBackEveryValueItHolds)
{
    const std::vector<SourceProgram> programs = factoryPrograms();
    ASSERT_GE(programs.size(), 5u);
    const CV3Ptr<v3_edit_controller>& controller = instance->controller();
    startProcessing(*instance);
    // A value the host may bring for a parameter whose value is v: just beside it (for a
    // stepped parameter, the same choice), values between choices, and the range's ends.
    const auto probes = [](double v) {
        return std::vector<double>{v < 0.5 ? v + 0.01 : v - 0.01, 0.391117, 0.610256, 0.0, 1.0};
    };
    struct Way
    {
        const char* name;
        std::function<void(uint32_t, double)> set;
    };
    const Way ways[] = {
        {"the host's parameter call", [&](uint32_t id, double value) { setNormalized(*instance, id, value); }},
        {"a block's queue",           [&](uint32_t id, double value) { setThroughBlock(*instance, id, value); }},
    };
    struct From
    {
        const char* name;
        double program;  // normalised, through the program parameter
    };
    const From froms[] = {
        {"a fresh instance", 0.0},
        {"program 5",        4.0 / double(programs.size() - 1)},
    };
    // Each stepped parameter (the bypass's one step, or an enumeration published as
    // continuous) meets a probe that keeps its choice: the case the state then equals.
    std::map<uint32_t, bool> keptChoice;
    for (const From& from : froms) {
        SCOPED_TRACE(from.name);
        setNormalized(*instance, kProgramTag, from.program);
        const std::vector<uint8_t> state = stateOf(host, *instance);
        const Values saved = hostValuesOf(*instance);
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            auto restoreAndCheck = [&] {
                ASSERT_EQ(instance->loadState(host.ledger(), state), V3_OK);
                auto stream = host.make<CMemoryStream>(state);
                // The controller is the component: a host that reads the values back on
                // this success (Ardour) reads the restored ones.
                EXPECT_EQ(controller->set_component_state(controller.get(), stream->stream()), V3_OK);
                expectSameValues(hostValuesOf(*instance), saved);
                EXPECT_EQ(stateOf(host, *instance), state);
            };
            for (const auto& [id, value] : saved) {
                for (double probe : probes(value)) {
                    SCOPED_TRACE(std::string(kHostParameters[id].title) + " at " + std::to_string(probe));
                    way.set(id, probe);
                    ASSERT_EQ(normalized(*instance, id), probe);
                    if (text(id, probe) == text(id, value))
                        keptChoice[id] = true;
                    ASSERT_NO_FATAL_FAILURE(restoreAndCheck());
                }
            }
            SCOPED_TRACE("every parameter at once");
            for (const auto& [id, value] : saved)
                way.set(id, probes(value)[1]);
            ASSERT_NO_FATAL_FAILURE(restoreAndCheck());
        }
    }
    for (uint32_t id : {kModelTag, kModeTag, kPhaseTag, kOversamplingTag, kBypassTag}) {
        SCOPED_TRACE(kHostParameters[id].title);
        EXPECT_TRUE(keptChoice[id]) << "no probe kept the parameter's choice";
    }
}

// A state restored while blocks run on another thread, whose automation delivers
// updates there (the Output parameter, moved in every block): when setState returns,
// every other value reads back as the state holds it.
TEST_F(HostValuesBundleTest, AStateRestoreWhileBlocksRunReadsBackBeforeSetStateReturns)
{
    startProcessing(*instance);
    const std::vector<uint8_t> state = stateOf(host, *instance);
    const Values saved = hostValuesOf(*instance);
    std::atomic<bool> running{true};
    std::thread audio([&] {
        for (int i = 0; running.load(); ++i)
            setThroughBlock(*instance, kOutputTag, (i % 2) ? 0.25 : 0.75);
    });
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        for (const auto& [id, value] : saved) {
            if (id != kOutputTag)
                setNormalized(*instance, id, value < 0.5 ? value + 0.3 : value - 0.3);
        }
        ASSERT_EQ(instance->loadState(host.ledger(), state), V3_OK);
        for (const auto& [id, value] : saved) {
            SCOPED_TRACE(kHostParameters[id].title);
            if (id != kOutputTag) {
                EXPECT_NEAR(normalized(*instance, id), value, 1e-12);
            }
        }
    }
    running = false;
    audio.join();
}

// ---- a session saved and reopened --------------------------------------------------------------

// A session saved and reopened as Ardour does it: it keeps the state and its own copy of
// every value; on reload it sets its copy's values, restores the state, sets its copy's
// values again, and its first block brings them once more in the parameter queues. The
// reopened instance renders what the saved one rendered, sample for sample, and shows
// the values and the program name it showed: for a fresh instance, after a program
// change, and after the host moved parameters, a stepped one between two choices.
TEST_F(HostValuesBundleTest, ASessionReopenedInArdoursOrderRendersAsItWasSaved)
{
    const std::vector<SourceProgram> programs = factoryPrograms();
    ASSERT_GE(programs.size(), 8u);
    const double last = double(programs.size() - 1);
    struct Case
    {
        const char* name;
        std::function<void(CPluginInstance&)> before;  // what the user did before saving
    };
    const Case cases[] = {
        {"a fresh instance", [](CPluginInstance&) {}},
        {"after a program change",
         [&](CPluginInstance& target) { setNormalized(target, kProgramTag, 7.0 / last); }},
        {"after parameter edits",
         [&](CPluginInstance& target) {
             setNormalized(target, kVoltageTag, 0.8);
             setNormalized(target, kModeTag, 0.391117);        // shows "Omni"
             setNormalized(target, kOversamplingTag, 0.6);     // between "2X" and "4X"
             setNormalized(target, kOutputTag, 0.4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInitializedInstance saved = host.createEffect(*module);
        ASSERT_TRUE(saved);
        c.before(*saved);
        const std::vector<uint8_t> state = stateOf(host, *saved);
        const Values copy = hostValuesOf(*saved);
        const std::string program = programName(*saved);
        CSignalRun<double> before;
        ASSERT_NO_FATAL_FAILURE(render(*saved, before));
        saved.reset();

        CInitializedInstance reopened = host.createEffect(*module);
        ASSERT_TRUE(reopened);
        for (const auto& [id, value] : copy)
            setNormalized(*reopened, id, value);
        ASSERT_EQ(reopened->loadState(host.ledger(), state), V3_OK);
        const CV3Ptr<v3_edit_controller>& controller = reopened->controller();
        auto stream = host.make<CMemoryStream>(state);
        controller->set_component_state(controller.get(), stream->stream());
        for (const auto& [id, value] : copy)
            setNormalized(*reopened, id, value);
        // A value the host hands back equal at single precision leaves the instance's.
        expectSameAtSinglePrecision(hostValuesOf(*reopened), copy);
        EXPECT_EQ(programName(*reopened), program);
        CSignalRun<double> after;
        ASSERT_NO_FATAL_FAILURE(render(*reopened, after, copy));
        EXPECT_EQ(largestRunDifference(after, before), 0.0);
    }
}

} // namespace zek::test
