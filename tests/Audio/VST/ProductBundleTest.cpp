// The product as a host sees it through the built bundle and the fake host: its host
// parameters (checked against a table written from the product's markup by hand), each
// of them reaching the signal chain from the host's parameter queue, the factory
// programs (checked against their readable source, read here on its own), the state
// after a program change, the host tool choosing each program, the bypass, which
// passes the input delayed by the reported latency sample for sample, and a new
// instance's first render, which is that of every later start.

#include "Audio/VST/ProductHostParameters.h"
#include "support/TestFiles.h"
#include "support/vst3/BundleFixture.h"
#include "support/vst3/ParameterChanges.h"
#include "support/vst3/SignalRun.h"
#include "tools/vst3host/EditorHost.h"
#include "tools/vst3host/ProcessDataBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zek::test {
namespace {

using vst3host::CPluginInstance;
using vst3host::CV3Ptr;

class ProductBundleTest : public BundleTest
{
protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        ASSERT_TRUE(loadInstance());
    }

    const CV3Ptr<v3_edit_controller>& controller() const { return instance->controller(); }
    double normalized(uint32_t id) const { return controller()->get_parameter_normalised(controller().get(), id); }
    void setNormalized(uint32_t id, double value)
    {
        ASSERT_EQ(controller()->set_parameter_normalised(controller().get(), id, value), V3_OK);
    }
    // The normalised value the parameter reads from a text (a test failure and -1 when
    // it refuses).
    double fromText(uint32_t id, const std::string& text) const
    {
        double value = -1.0;
        EXPECT_TRUE(instance->parameterValueFromText(id, text, value)) << text;
        return value;
    }
    std::string text(uint32_t id) const { return instance->parameterValueText(id, normalized(id)); }

    // The fixed signal through the instance at 44.1 kHz in blocks of 512, 64-bit, the
    // first block carrying the given points at offset 0; every sample finite (a test
    // failure otherwise).
    void render(CSignalRun<double>& run, const std::vector<CParameterChanges::Queue>& points = {})
    {
        auto changes = host.make<CParameterChanges>(points);
        ASSERT_NO_FATAL_FAILURE(runSignal(instance->processor().get(), V3_SAMPLE_64, 44100.0, {512}, run,
                                          points.empty() ? nullptr : changes->changes()));
        for (int c = 0; c < 2; ++c) {
            for (size_t i = 0; i < run.output[c].size(); ++i)
                ASSERT_TRUE(std::isfinite(run.output[c][i])) << "channel " << c << ", sample " << i;
        }
    }
};

// The largest difference between two runs' outputs, from a sample on.
double largestDifference(const CSignalRun<double>& a, const CSignalRun<double>& b, size_t from = 0)
{
    double largest = 0.0;
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(a.output[c].size(), b.output[c].size());
        for (size_t i = from; i < std::min(a.output[c].size(), b.output[c].size()); ++i)
            largest = std::max(largest, std::fabs(a.output[c][i] - b.output[c][i]));
    }
    return largest;
}

} // namespace

// ---- the parameter list ---------------------------------------------------------------------

TEST_F(ProductBundleTest, ParameterListIsTheProductsHostParametersThenTheProgram)
{
    const std::vector<SourceProgram> programs = factoryPrograms();
    ASSERT_FALSE(programs.empty());
    ASSERT_EQ(instance->parameterCount(), kHostParameterCount + 1);
    for (int32_t i = 0; i < kHostParameterCount; ++i) {
        const HostParameter& expected = kHostParameters[i];
        SCOPED_TRACE(expected.title);
        CPluginInstance::ParameterText parameter;
        ASSERT_TRUE(instance->parameter(i, parameter));
        EXPECT_EQ(parameter.id, uint32_t(i));
        EXPECT_EQ(parameter.title, expected.title);
        EXPECT_EQ(parameter.units, expected.units);
        // The default a host starts from is the value the instance plays: the first
        // program's.
        EXPECT_EQ(instance->parameterValueText(parameter.id, parameter.defaultValue),
                  instance->parameterValueText(parameter.id, fromText(parameter.id, programText(programs[0], i))));
        EXPECT_EQ(instance->parameterValueText(parameter.id, 0.0), expected.lowText);
        EXPECT_EQ(instance->parameterValueText(parameter.id, 1.0), expected.highText);
        // The VST3 parameter keeps no step count for enumerations: only the bypass has
        // steps (one), and it alone carries the bypass flag (kIsBypass | kCanAutomate).
        const bool bypass = parameter.id == kBypassTag;
        EXPECT_EQ(parameter.stepCount, bypass ? 1 : 0);
        EXPECT_EQ(parameter.flags, bypass ? 0x10001 : 0x1);
        for (double value : {0.0, 0.5, 1.0}) {
            SCOPED_TRACE(value);
            const std::string text = instance->parameterValueText(parameter.id, value);
            EXPECT_EQ(instance->parameterValueText(parameter.id, fromText(parameter.id, text)), text);
        }
    }
    CPluginInstance::ParameterText program;
    ASSERT_TRUE(instance->parameter(kHostParameterCount, program));
    EXPECT_EQ(program.id, kProgramTag);
    EXPECT_EQ(program.title, "Program");
    EXPECT_EQ(program.units, "");
    EXPECT_EQ(program.flags, 0x8008);  // kIsProgramChange | kIsList
    EXPECT_EQ(program.stepCount, int32_t(factoryPrograms().size()) - 1);
}

// ---- the first start ---------------------------------------------------------------------------

// A new instance's first render is that of every later start, sample for sample: the
// start primes the chain for the host's channels, so the first block rebuilds nothing
// (a chain rebuilt by the block would start its filters from the signal's first sample).
TEST_F(ProductBundleTest, TheFirstRenderOfANewInstanceIsThatOfEveryLaterStart)
{
    CSignalRun<double> first, later;
    ASSERT_NO_FATAL_FAILURE(render(first));
    ASSERT_NO_FATAL_FAILURE(render(later));
    EXPECT_EQ(first.latency, later.latency);
    EXPECT_EQ(largestDifference(first, later), 0.0);
}

// ---- every parameter reaches the chain ----------------------------------------------------------

// Each host parameter set from the host's parameter queue at the first sample of a
// block, at the normalised values 0, 0.25, 0.5, 0.75 and 1: wherever its text differs from
// the first program's, the output of the fixed signal changes, and set back the same way
// the output is the first program's again; every sample stays finite.
TEST_F(ProductBundleTest, EveryHostParameterReachesTheChain)
{
    // Settings with no audible effect: in real time the host mode lets "Auto" run at the
    // base rate, as "1X" does.
    struct Coincidence
    {
        const char* title;
        const char* text;
    };
    const Coincidence coincidences[] = {{"Oversmp", "1X"}};
    // A value with the text of the first program's may still differ in its last bits
    // (the program stores -9 dB as a factor): no audible change.
    constexpr double kSame = 1e-9;
    constexpr double kChanged = 1e-3;
    // Set back, a band of the emphasis or the EQ cross-fades its coefficients from the
    // other setting over 1 ms, and the offset this leaves after the tube dies away in
    // the DC filter: the last quarter of the signal is the first program's again.
    constexpr size_t kReturnedFrom = size_t(CSignalRun<double>::kSignalLength) * 3 / 4;
    constexpr double kReturned = 2.5e-4;

    CSignalRun<double> first;
    ASSERT_NO_FATAL_FAILURE(render(first));
    for (int32_t i = 0; i < kHostParameterCount; ++i) {
        const uint32_t id = uint32_t(i);
        const double original = normalized(id);
        const std::string originalText = text(id);
        for (double value : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            const std::string valueText = instance->parameterValueText(id, value);
            SCOPED_TRACE(std::string(kHostParameters[i].title) + " " + valueText);
            CSignalRun<double> changed, back;
            ASSERT_NO_FATAL_FAILURE(render(changed, {{id, {{0, value}}}}));
            EXPECT_EQ(text(id), valueText);
            ASSERT_NO_FATAL_FAILURE(render(back, {{id, {{0, original}}}}));
            EXPECT_EQ(text(id), originalText);
            const bool coincides = std::any_of(std::begin(coincidences), std::end(coincidences), [&](const auto& c) {
                return c.title == std::string(kHostParameters[i].title) && c.text == valueText;
            });
            if (valueText == originalText || coincides)
                EXPECT_LT(largestDifference(changed, first), kSame);
            else
                EXPECT_GT(largestDifference(changed, first), kChanged);
            EXPECT_LT(largestDifference(back, first, kReturnedFrom), kReturned);
        }
    }
}

// All host parameters at their normalised 0 together, then all at 1 (the bypass off, so
// the chain runs): finite output in every oversampling mode the ends reach.
TEST_F(ProductBundleTest, AllParametersAtTheirEndsRenderFiniteOutput)
{
    for (double value : {0.0, 1.0}) {
        SCOPED_TRACE(value);
        std::vector<CParameterChanges::Queue> points;
        for (int32_t i = 0; i < kHostParameterCount; ++i)
            points.push_back({uint32_t(i), {{0, uint32_t(i) == kBypassTag ? 0.0 : value}}});
        CSignalRun<double> run;
        ASSERT_NO_FATAL_FAILURE(render(run, points));
        ASSERT_NO_FATAL_FAILURE(render(run));
    }
}

// ---- programs ------------------------------------------------------------------------------------

TEST_F(ProductBundleTest, ProgramListIsTheFactoryBankInOrder)
{
    const std::vector<SourceProgram> source = factoryPrograms();
    ASSERT_GE(source.size(), 10u);
    std::vector<std::string> names;
    for (const SourceProgram& program : source)
        names.push_back(program.name);
    const std::vector<CPluginInstance::ProgramList> lists = instance->programLists();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].id, int32_t(kProgramTag));
    EXPECT_EQ(lists[0].programs, names);
    // The instance starts with the first.
    EXPECT_EQ(text(kProgramTag), names[0]);
    // A host that reads the program parameter as Ardour does (a 32-bit copy times the
    // last index, truncated, when it is told the list changed and loads that program
    // again) finds each program where it is.
    const float lastIndex = float(names.size() - 1);
    for (size_t k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(names[k]);
        setNormalized(kProgramTag, double(k) / double(names.size() - 1));
        EXPECT_EQ(size_t(float(normalized(kProgramTag)) * lastIndex), k);
    }
}

// Each program chosen through the program parameter, as a host does: the host parameters
// read back the source's values (converted by each parameter's own reading of the text;
// the ones a program leaves out at their definition's default), and the chain renders
// finite, audible output with it. Leaving a program keeps its edits in it, so the values
// are moved away only in a program already checked: the first program is visited last.
TEST_F(ProductBundleTest, EachProgramAppliesItsValuesAndRendersFiniteOutput)
{
    const std::vector<SourceProgram> source = factoryPrograms();
    ASSERT_GE(source.size(), 2u);
    const double last = double(source.size() - 1);
    for (size_t visit = 1; visit <= source.size(); ++visit) {
        const size_t k = visit % source.size();
        const SourceProgram& program = source[k];
        SCOPED_TRACE(program.name);
        // Every value moved away, so that a value left as it was cannot pass for one
        // applied.
        if (visit > 1) {
            for (int32_t i = 0; i < kHostParameterCount; ++i) {
                if (uint32_t(i) != kBypassTag)
                    setNormalized(uint32_t(i), 0.5 + (i % 2 ? 0.37 : -0.37));
            }
        }
        setNormalized(kProgramTag, double(k) / last);
        EXPECT_EQ(text(kProgramTag), program.name);
        for (int32_t i = 0; i < kHostParameterCount; ++i) {
            const HostParameter& parameter = kHostParameters[i];
            if (uint32_t(i) == kBypassTag)
                continue;  // kept by the instance across programs
            SCOPED_TRACE(parameter.title);
            std::string expected = parameter.defaultText;
            if (parameter.programKey) {
                ASSERT_EQ(program.values.count(parameter.programKey), 1u) << parameter.programKey;
                expected = sourceText(program.values.at(parameter.programKey), parameter.element);
            }
            EXPECT_NEAR(normalized(uint32_t(i)), fromText(uint32_t(i), expected), 1e-9) << expected;
            EXPECT_EQ(text(uint32_t(i)), instance->parameterValueText(uint32_t(i), fromText(uint32_t(i), expected)));
        }
        CSignalRun<double> run;
        ASSERT_NO_FATAL_FAILURE(render(run));
        double loudest = 0.0;
        for (int c = 0; c < 2; ++c) {
            for (size_t n = size_t(run.latency); n < run.output[c].size(); ++n)
                loudest = std::max(loudest, std::fabs(run.output[c][n]));
        }
        EXPECT_GT(loudest, 0.01);
    }
}

// The state saved after a program change (and a parameter moved after it) restores in a
// new instance: the same host parameter values and the same output sample for sample.
// The state holds the current program's values and name, not its place in the list: the
// new instance shows the name at its own current place.
TEST_F(ProductBundleTest, StateAfterAProgramChangeRestoresInANewInstance)
{
    const std::vector<SourceProgram> source = factoryPrograms();
    ASSERT_GE(source.size(), 2u);
    const double last = double(source.size() - 1);
    auto hostValuesOf = [](CPluginInstance& target) {
        std::map<uint32_t, double> values = valuesOf(target);
        values.erase(kProgramTag);
        return values;
    };
    for (size_t k : {source.size() - 1, source.size() / 2}) {
        SCOPED_TRACE(source[k].name);
        setNormalized(kProgramTag, double(k) / last);
        setNormalized(kPhaseTag, 1.0);  // beyond the program
        const std::map<uint32_t, double> values = hostValuesOf(*instance);
        const std::vector<uint8_t> state = stateOf(host, *instance);
        CSignalRun<double> original;
        ASSERT_NO_FATAL_FAILURE(render(original));

        CInitializedInstance second = host.createEffect(*module);
        ASSERT_TRUE(second);
        ASSERT_EQ(second->loadState(host.ledger(), state), V3_OK);
        expectSameValues(hostValuesOf(*second), values);
        const CV3Ptr<v3_edit_controller>& restored = second->controller();
        EXPECT_EQ(second->parameterValueText(kProgramTag, restored->get_parameter_normalised(restored.get(), kProgramTag)),
                  source[k].name);
        std::swap(instance, second);
        CSignalRun<double> rendered;
        ASSERT_NO_FATAL_FAILURE(render(rendered));
        std::swap(instance, second);
        EXPECT_EQ(largestDifference(rendered, original), 0.0);
    }
}

// What the host is told of changes it did not make itself, call by call: a program it
// chooses is not echoed, the values it brings are announced once; a state it restores
// (here into another program, which is renamed so) is announced to nobody, nor is a
// program it chose just before; a new sample rate that moves the latency says so while
// the component is active. No edit outside a gesture.
TEST_F(ProductBundleTest, TheHostIsToldOfChangesItDidNotMake)
{
    // What a host call changed comes from the host's run loop, after the call.
    auto loop = host.make<vst3host::CHostRunLoop>();
    auto handler = host.make<CRecordingComponentHandler>(true, loop.get());
    const auto told = [&] {
        loop->fireTimers();
        return handler->calls();
    };
    ASSERT_EQ(controller()->set_component_handler(controller().get(), handler->handler()), V3_OK);
    const std::vector<SourceProgram> source = factoryPrograms();
    ASSERT_GE(source.size(), 4u);
    const double last = double(source.size() - 1);
    const std::vector<uint8_t> first = stateOf(host, *instance);
    const std::string voltageFirst = text(kVoltageTag);

    struct Case
    {
        const char* name;
        std::function<void()> call;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"the host chooses program 3", [&] { setNormalized(kProgramTag, 3.0 / last); }, {"restartComponent(4)"}},
        {"the same program again",     [&] { setNormalized(kProgramTag, 3.0 / last); }, {}},
        {"the host sets a value",      [&] { setNormalized(kVoltageTag, 0.25); },      {}},
        {"the first state, into program 3",
         [&] { ASSERT_EQ(instance->loadState(host.ledger(), first), V3_OK); },
         {}},
        {"a program, then the first state before the loop ran",
         [&] {
             setNormalized(kProgramTag, 5.0 / last);
             ASSERT_EQ(instance->loadState(host.ledger(), first), V3_OK);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler->clear();
        c.call();
        EXPECT_EQ(told(), c.calls);
    }
    EXPECT_EQ(text(kVoltageTag), voltageFirst);
    EXPECT_EQ(text(kProgramTag), source[0].name);
    EXPECT_EQ(instance->programLists()[0].programs[3], source[0].name);

    // The latency in samples follows the rate. Set up inactive, as hosts do, a new rate
    // is not announced: the host reads the latency when it activates the component (a
    // host that reactivates on the announcement, Ardour, would activate it from inside
    // its own setupProcessing). Set up while active, a new rate is announced.
    const CV3Ptr<v3_audio_processor>& processor = instance->processor();
    const CV3Ptr<v3_component>& component = instance->component();
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_64, 512, 44100.0};
    ASSERT_EQ(processor->setup_processing(processor.get(), &setup), V3_OK);
    const uint32_t latency44 = processor->get_latency_samples(processor.get());
    struct RateCase
    {
        double rate;
        bool active;
        bool moves;  // the latency, from the rate before
    };
    const RateCase rates[] = {{96000.0, false, true}, {44100.0, false, true}, {96000.0, true, true},
                              {96000.0, true, false}, {44100.0, true, true}};
    for (const RateCase& c : rates) {
        SCOPED_TRACE(testing::Message() << c.rate << (c.active ? " active" : " inactive"));
        if (c.active) {
            ASSERT_EQ(component->set_active(component.get(), true), V3_OK);
        }
        handler->clear();
        const uint32_t before = processor->get_latency_samples(processor.get());
        setup.sample_rate = c.rate;
        ASSERT_EQ(processor->setup_processing(processor.get(), &setup), V3_OK);
        const uint32_t after = processor->get_latency_samples(processor.get());
        EXPECT_EQ(after != before, c.moves) << "the rates chosen move the latency";
        EXPECT_EQ(told(), c.active && c.moves ? std::vector<std::string>{"restartComponent(8)"}
                                              : std::vector<std::string>{});
        if (c.active) {
            ASSERT_EQ(component->set_active(component.get(), false), V3_OK);
            // Reactivated, the component gives the latency of its rate.
            ASSERT_EQ(component->set_active(component.get(), true), V3_OK);
            EXPECT_EQ(processor->get_latency_samples(processor.get()), after);
            ASSERT_EQ(component->set_active(component.get(), false), V3_OK);
        }
    }
    EXPECT_EQ(processor->get_latency_samples(processor.get()), latency44);
    EXPECT_EQ(handler->editsOutsideGestures(), std::vector<std::string>{});
    ASSERT_EQ(controller()->set_component_handler(controller().get(), nullptr), V3_OK);
}

// A strict host, as Ardour 7 is: it holds a lock of its own around each of its calls
// into the plug-in, and its component handler offers the host's run loop. Nothing comes
// back while a call runs (the handler marks what would, and Ardour would wait for ever);
// what the call changed arrives afterwards from the run loop, once.
TEST_F(ProductBundleTest, NothingReachesAStrictHostInsideItsOwnCalls)
{
    auto loop = host.make<vst3host::CHostRunLoop>(vst3host::CHostRunLoop::COptions{false, false});
    auto handler = host.make<CRecordingComponentHandler>(true, loop.get());
    handler->hostCall([&] {
        ASSERT_EQ(controller()->set_component_handler(controller().get(), handler->handler()), V3_OK);
    });
    EXPECT_EQ(loop->timerCount(), 1u) << "the plug-in's timer on the handler's loop";
    const std::vector<SourceProgram> source = factoryPrograms();
    ASSERT_GE(source.size(), 4u);
    const double last = double(source.size() - 1);
    const std::vector<uint8_t> first = stateOf(host, *instance);
    const CV3Ptr<v3_audio_processor>& processor = instance->processor();
    const CV3Ptr<v3_component>& component = instance->component();
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_64, 512, 44100.0};
    auto setUp = [&](double rate) {
        setup.sample_rate = rate;
        EXPECT_EQ(processor->setup_processing(processor.get(), &setup), V3_OK);
    };
    auto setActive = [&](bool active) { EXPECT_EQ(component->set_active(component.get(), active), V3_OK); };
    auto setProcessing = [&](bool on) { EXPECT_EQ(processor->set_processing(processor.get(), on), V3_OK); };

    struct Case
    {
        const char* name;
        std::function<void()> call;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"set up inactive",                     [&] { setUp(44100.0); },                          {}},
        {"the host chooses program 3",          [&] { setNormalized(kProgramTag, 3.0 / last); }, {"restartComponent(4)"}},
        {"the host sets a value",               [&] { setNormalized(kVoltageTag, 0.25); },       {}},
        {"the host switches the bypass on",     [&] { setNormalized(kBypassTag, 1.0); },         {}},
        {"and off",                             [&] { setNormalized(kBypassTag, 0.0); },         {}},
        {"the host chooses 8x oversampling",    [&] { setNormalized(kOversamplingTag, 1.0); },   {}},
        {"the first state, into program 3",
         [&] { ASSERT_EQ(instance->loadState(host.ledger(), first), V3_OK); },
         {}},
        {"the same state as the controller's",
         [&] {
             auto stream = host.make<CMemoryStream>(first);
             controller()->set_component_state(controller().get(), stream->stream());
         },
         {}},
        {"activated",                           [&] { setActive(true); },                         {}},
        {"set up at a rate that moves the latency, active", [&] { setUp(96000.0); },              {"restartComponent(8)"}},
        {"processing on",                       [&] { setProcessing(true); },                     {}},
        {"processing off",                      [&] { setProcessing(false); },                    {}},
        {"deactivated",                         [&] { setActive(false); },                        {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler->clear();
        handler->hostCall(c.call);
        EXPECT_EQ(handler->calls(), std::vector<std::string>{}) << "nothing inside the call or before the loop runs";
        loop->fireTimers();
        EXPECT_EQ(handler->calls(), c.calls);
        loop->fireTimers();
        EXPECT_EQ(handler->calls(), c.calls) << "once";
    }
    EXPECT_EQ(handler->editsOutsideGestures(), std::vector<std::string>{});
    handler->hostCall([&] { ASSERT_EQ(controller()->set_component_handler(controller().get(), nullptr), V3_OK); });
    EXPECT_EQ(loop->timerCount(), 0u) << "the timer leaves with the handler";
}

// The host tool chooses a program as a host does: the program's name and values in its
// listing.
TEST_F(ProductBundleTest, TheHostToolChoosesEachProgram)
{
    const std::vector<SourceProgram> source = factoryPrograms();
    // The default, as the tool prints it, is the first program's value, whichever
    // program is then chosen.
    std::ostringstream voltageDefault;
    voltageDefault << fromText(kVoltageTag, sourceText(source.at(0).values.at("modBrevantis.voltage"), 0));
    CTempFolder folder;
    for (size_t k = 0; k < source.size(); ++k) {
        SCOPED_TRACE(source[k].name);
        const CProgramRun run = runProgram(ZEK_VST3HOST_PATH,
                                           {"--plugin", BREVANTIS_MODULE_PATH, "--program", std::to_string(k)},
                                           folder.file("stdout"), folder.file("stderr"));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("program: " + std::to_string(k) + " \"" + source[k].name + "\"\n"), std::string::npos)
            << run.out;
        const std::string voltage = sourceText(source[k].values.at("modBrevantis.voltage"), 0);
        const std::string shown = instance->parameterValueText(kVoltageTag, fromText(kVoltageTag, voltage));
        EXPECT_NE(run.out.find("\"Voltage\", units \"dB\", default " + voltageDefault.str() + ", value \"" + shown + "\""),
                  std::string::npos)
            << run.out;
    }
}

// Text no parameter takes is refused by name, not set to a fallback: the host and the
// host tool hear of it (exit 4); text a parameter takes is read.
TEST_F(ProductBundleTest, TextAParameterRefusesIsRefused)
{
    struct Case
    {
        const char* name;
        const char* setting;
        int status;
        std::string line;
    };
    const Case cases[] = {
        {"an unknown model",       "Model=FOO",   4, "zek_vst3host: parameter 'Model' refuses 'FOO'\n"},
        {"a gain without a number", "Output=abc", 4, "zek_vst3host: parameter 'Output' refuses 'abc'\n"},
        {"an unknown mode",        "Oversmp=16X", 4, "zek_vst3host: parameter 'Oversmp' refuses '16X'\n"},
        {"a model by name",        "Model=6550",  0, ""},
        {"a gain",                 "Output=-3",   0, ""},
        {"a mode by name",         "Oversmp=4x",  0, ""},
    };
    CTempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CProgramRun run = runProgram(ZEK_VST3HOST_PATH, {"--plugin", BREVANTIS_MODULE_PATH, "--set", c.setting},
                                           folder.file("stdout"), folder.file("stderr"));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, c.line);
    }
    double value = 0.25;
    EXPECT_FALSE(instance->parameterValueFromText(0, "FOO", value));
    EXPECT_EQ(value, 0.25) << "a refused text leaves the value alone";
}

// The output's silence flags: set for a block whose output is exactly silent (silence
// into a chain at rest, the latency's zeros before a signal arrives, silence bypassed),
// clear while the signal sounds.
TEST_F(ProductBundleTest, ExactlySilentOutputIsFlagged)
{
    constexpr int32_t kBlock = 512;
    const CV3Ptr<v3_audio_processor>& processor = instance->processor();
    v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, kBlock, 44100.0};
    ASSERT_EQ(processor->setup_processing(processor.get(), &setup), V3_OK);
    ASSERT_EQ(processor->set_processing(processor.get(), 1), V3_OK);
    const int32_t latency = int32_t(processor->get_latency_samples(processor.get()));
    ASSERT_GT(latency, kBlock);
    vst3host::CProcessDataBuilder block(V3_SAMPLE_32, kBlock);
    block.addInput(2);
    block.addOutput(2);
    auto run = [&](bool sound) {
        for (int32_t c = 0; c < 2; ++c) {
            float* samples = block.channel32(V3_INPUT, 0, c);
            for (int32_t n = 0; n < kBlock; ++n)
                samples[n] = sound ? 0.5f * float(std::sin(0.05 * n + c)) : 0.0f;
        }
        block.setSilenceFlags(V3_INPUT, 0, sound ? 0 : 3);
        EXPECT_EQ(processor->process(processor.get(), &block.data(kBlock)), V3_OK);
        return block.bus(V3_OUTPUT, 0).channel_silence_bitset;
    };
    EXPECT_EQ(run(false), 3u) << "silence into the chain at rest";
    EXPECT_EQ(run(true), 3u) << "the signal is still inside the latency";
    uint64_t sounding = 3;
    for (int32_t i = 0; i < latency / kBlock + 1; ++i)
        sounding &= run(true);
    EXPECT_EQ(sounding, 0u) << "the signal out";
    // Bypassed, silence passes as silence once the signal before it is out.
    setNormalized(kBypassTag, 1.0);
    uint64_t last = 0;
    for (int32_t i = 0; i < latency / kBlock + 2; ++i)
        last = run(false);
    EXPECT_EQ(last, 3u) << "bypassed silence";
    ASSERT_EQ(processor->set_processing(processor.get(), 0), V3_OK);
}

// ---- bypass ---------------------------------------------------------------------------------

// With "Bypass" on, the output is the input delayed by the reported latency, exactly: the
// product adds no denormal noise ("use-denorm" off), at both sample sizes and rates, in
// every block split; runSignal checks the host's floating-point mode after every call.
template <class Sample>
void expectDelayedInput(CPluginInstance& instance, int32_t sampleSize, double rate, const std::vector<int32_t>& lengths)
{
    CSignalRun<Sample> run;
    ASSERT_NO_FATAL_FAILURE(runSignal(instance.processor().get(), sampleSize, rate, lengths, run));
    EXPECT_EQ(run.latency, rate == 44100.0 ? 1816 : 1913);
    for (int c = 0; c < 2; ++c) {
        int32_t mismatches = 0;
        for (int32_t n = 0; n < CSignalRun<Sample>::kSignalLength; ++n) {
            const Sample actual = run.output[c][size_t(n)];
            ASSERT_TRUE(std::isfinite(actual)) << "channel " << c << ", sample " << n;
            const Sample expected = n >= run.latency ? run.input[c][size_t(n - run.latency)] : Sample(0);
            if (actual != expected && mismatches++ < 3)
                ADD_FAILURE() << "channel " << c << ", sample " << n << ": " << actual << " instead of " << expected;
        }
        EXPECT_EQ(mismatches, 0) << "channel " << c;
    }
}

TEST_F(ProductBundleTest, BypassPassesTheInputDelayedByTheLatencyExactly)
{
    EXPECT_EQ(projectAttributes(readFileBytes(BREVANTIS_SHARED_DATA_SOURCE)).count("use-denorm"), 1u);
    EXPECT_EQ(projectAttributes(readFileBytes(BREVANTIS_SHARED_DATA_SOURCE))["use-denorm"], "0");
    setNormalized(kBypassTag, 1.0);
    for (const CBlockSplit& split : blockSplits()) {
        for (double rate : {44100.0, 48000.0}) {
            SCOPED_TRACE(std::string(split.name) + " at " + std::to_string(rate));
            expectDelayedInput<float>(*instance, V3_SAMPLE_32, rate, split.lengths);
            expectDelayedInput<double>(*instance, V3_SAMPLE_64, rate, split.lengths);
        }
    }
}

// At every rate the plug-in accepts, the latency reported is the delay it really has,
// in every oversampling mode, also after the mode changed while it runs: with the bypass
// on the output is the input delayed by the whole chain's latency (the dry path is
// aligned to the wet one), so an impulse shows it. Above the uniformer's highest table
// rate (384 kHz) each mode would have a latency of its own, and a change while running
// would leave the host's wrong: those rates are refused.
TEST_F(ProductBundleTest, TheLatencyReportedIsTheDelayAtEveryRateInEveryMode)
{
    constexpr uint32_t kOversmpTag = 10;
    constexpr int32_t kBlock = 4096;
    setNormalized(kBypassTag, 1.0);
    auto* processor = instance->processor().get();
    auto* calls = v3_cpp_obj(processor);
    for (double rate : {400000.0, 768000.0}) {
        ASSERT_EQ(calls->set_processing(processor, 0), V3_OK);
        v3_process_setup setup{V3_REALTIME, V3_SAMPLE_64, kBlock, rate};
        EXPECT_EQ(calls->setup_processing(processor, &setup), V3_FALSE) << rate;
    }
    for (double rate : {48000.0, 352800.0, 384000.0}) {
        for (const char* mode : {"1X", "2X", "4X", "8X"}) {
            SCOPED_TRACE(std::to_string(int(rate)) + " Hz, " + mode);
            setNormalized(kOversmpTag, fromText(kOversmpTag, "1X"));
            ASSERT_EQ(calls->set_processing(processor, 0), V3_OK);
            v3_process_setup setup{V3_REALTIME, V3_SAMPLE_64, kBlock, rate};
            ASSERT_EQ(calls->setup_processing(processor, &setup), V3_OK);
            ASSERT_EQ(calls->set_processing(processor, 1), V3_OK);
            vst3host::CProcessDataBuilder builder(V3_SAMPLE_64, kBlock);
            builder.addInput(2);
            builder.addOutput(2);
            // The mode changes in the first block, as automation changes it.
            auto change = host.make<CParameterChanges>(
                std::vector<CParameterChanges::Queue>{{kOversmpTag, {{0, fromText(kOversmpTag, mode)}}}});
            builder.setInputParameterChanges(change->changes());
            ASSERT_EQ(calls->process(processor, &builder.data(kBlock)), V3_OK);
            builder.setInputParameterChanges(nullptr);
            const int64_t latency = calls->get_latency_samples(processor);
            int64_t found = -1;
            for (int64_t done = 0; done < 40000 && found < 0; done += kBlock) {
                builder.channel<double>(V3_INPUT, 0, 0)[0] = done == 0 ? 1.0 : 0.0;
                ASSERT_EQ(calls->process(processor, &builder.data(kBlock)), V3_OK);
                const double* out = builder.channel<double>(V3_OUTPUT, 0, 0);
                for (int64_t n = 0; n < kBlock && found < 0; ++n) {
                    if (out[n] == 1.0)
                        found = done + n;
                }
            }
            EXPECT_EQ(latency, found);
        }
    }
    ASSERT_EQ(calls->set_processing(processor, 0), V3_OK);
}

} // namespace zek::test
