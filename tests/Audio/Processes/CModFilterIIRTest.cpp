// The IIR filter module in its terminal, over a small generator array: the selected
// design against its difference equation, no redesign for the same values, value
// changes gliding on the running states, index changes and resets starting from rest,
// FIR kernels and missing designs passing the input buffer through, channel 0 only,
// designs that must not run, the init messages, the product's shelves and DC filter,
// finite output whatever the values, and blocks that allocate nothing.

#include "Audio/Filters/FilterTestSupport.h"
#include "Audio/Processes/IIRTestSupport.h"
#include "Audio/AudioTerminalTestSupport.h"
#include "support/RecordingConsole.h"
#include "support/SystemAllocations.h"

#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Filters/CDCDAWContext.h"
#include "Audio/Filters/DCDAWFilterKernels.h"
#include "Audio/Processes/AudioModuleClassTable.h"
#include "Audio/Processes/CModFilterIIR.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

constexpr double kRate = 44100.0;

// Items of the test array "arr".
enum Item
{
    kBypass = 0,
    kLowShelf = 1,
    kHighShelf = 2,
    kHighPass1 = 3,
    kFIRLowPass = 4,
    kFirstOrderThenShelf = 5, // a first-order high-pass at twice "freq", then a low shelf
    kEmpty = 6,               // no item
};

struct Values
{
    double index;
    double freq;
    double gain;
    double bw;
};

class ModFilterIIRTest : public AudioGraphProcessTest
{
protected:
    void SetUp() override
    {
        AudioGraphProcessTest::SetUp();
        registerFilterClasses();
        registerClassTableOnce(audioModuleClassTable());
        context.dcdawContext = &dcdaw;

        CObject* root = tree->root;
        generator("audio:fltgen-bypass", "bypass");
        generator("audio:fltgen-rbj", "ls", {{"type", "7"}});
        generator("audio:fltgen-rbj", "hs", {{"type", "8"}});
        generator("audio:fltgen-lphp1", "hp1", {{"type", "1"}});
        generator("audio:fltgen-firlp", "firlp");
        CObject* serial = tree->bare(root, "audio:fltgen-serial", "foThenShelf");
        item(serial, "audio:fltgen-serial-item", "a", {{"fltgen", "^^hp1"}, {"adjust", "2"}});
        item(serial, "audio:fltgen-serial-item", "b", {{"fltgen", "^^ls"}});
        EXPECT_EQ(tree->complete(serial), "");
        CObject* dcSerial = tree->bare(root, "audio:fltgen-serial", "hp1b");
        item(dcSerial, "audio:fltgen-serial-item", "a", {{"fltgen", "^^hp1"}, {"adjust", "0.6435815012"}});
        item(dcSerial, "audio:fltgen-serial-item", "b", {{"fltgen", "^^hp1"}, {"adjust", "0.6435815012"}});
        EXPECT_EQ(tree->complete(dcSerial), "");

        array("arr", {{kBypass, "bypass"},
                      {kLowShelf, "ls"},
                      {kHighShelf, "hs"},
                      {kHighPass1, "hp1"},
                      {kFIRLowPass, "firlp"},
                      {kFirstOrderThenShelf, "foThenShelf"}});
        // The product's DC filter array: "Off;HP-6dB;HP-12dB".
        array("hp1arr", {{0, "bypass"}, {1, "hp1"}, {2, "hp1b"}});
    }

    void generator(const char* tag, const char* name, const Attributes& attributes = {})
    {
        EXPECT_EQ(tree->complete(tree->bare(tree->root, tag, name, attributes)), "") << name;
    }
    void item(CObject* owner, const char* tag, const char* name, const Attributes& attributes)
    {
        EXPECT_EQ(tree->complete(tree->bare(owner, tag, name, attributes)), "") << name;
    }
    void array(const char* name, const std::vector<std::pair<int, const char*>>& items)
    {
        CObject* arr = tree->bare(tree->root, "audio:fltgen-array", name);
        for (const auto& [index, gen] : items) {
            item(arr, "audio:fltgen-array-item", ("item" + std::to_string(index)).c_str(),
                 {{"fltgen", std::string("^^") + gen}, {"index", std::to_string(index)}});
        }
        EXPECT_EQ(tree->complete(arr), "");
    }

    // An IIR definition with "index" (id 0) and the design values "freq", "gain", "bw",
    // "length" and "beta" (ids 1 to 5) at the given defaults (without a parameter for
    // "freq" unless declareFreq), instantiated as plugin.modMain.x in place of an earlier
    // one and fed `channels` channels of group 0 (noise, a stream per channel), its
    // output recorded.
    void make(const Values& v, const Attributes& attributes = {{"gen-array", "^arr"}}, int channels = 1,
              bool declareFreq = true)
    {
        dropProcess();
        input.clear();
        CAudioProcessDefBase* def = define("audio:modFilterIIR", "iir", attributes);
        const char* names[] = {"index", "freq", "gain", "bw", "length", "beta"};
        const double defaults[] = {v.index, v.freq, v.gain, v.bw, 0.001, 8.0};
        for (int id = 0; id < 6; ++id) {
            if (id == 1 && !declareFreq) {
                alloc(def, names[id], id);
                continue;
            }
            paramDef(def, names[id], std::to_string(defaults[id]).c_str());
            alloc(def, names[id], id);
        }
        ASSERT_EQ(tree->finish(def), "");
        ASSERT_EQ(instantiate(def), "");
        std::vector<CTestLeaf::Output> outputs;
        for (int c = 0; c < channels; ++c)
            outputs.push_back({c, 0, 0});
        feed(outputs, kRate);
        for (int c = 0; c < channels; ++c)
            input.push_back(testNoise(kSignalLength, uint32_t(101 + c)));
        sources[0]->signal = [this](int32_t j, int64_t t) { return input[size_t(j)][size_t(t) % kSignalLength]; };
        receiver = receive();
    }

    // The module of an entry (modules exist from the first block on), or null.
    CModFilterIIRModule* module(int entry = 0) const
    {
        const auto& entries = as<CAudioProcessTerminalBase>()->entries();
        return entry < entries.count() ? static_cast<CModFilterIIRModule*>(entries[entry]->current) : nullptr;
    }

    // Runs count samples in blocks of at most `length`; returns what channel c gave for
    // them, and the input it was given.
    std::vector<double> run(size_t count, int32_t length = 512, int c = 0)
    {
        const size_t from = receiver->received[c].size();
        for (size_t done = 0; done < count;) {
            const int32_t n = int32_t(std::min<size_t>(size_t(length), count - done));
            block(n);
            done += size_t(n);
        }
        return std::vector<double>(receiver->received[c].begin() + long(from), receiver->received[c].end());
    }
    std::vector<double> inputAt(size_t from, size_t count, int c = 0) const
    {
        std::vector<double> out(count);
        for (size_t i = 0; i < count; ++i)
            out[i] = input[size_t(c)][(from + i) % kSignalLength];
        return out;
    }
    size_t time(int c = 0) const { return receiver->received[c].size(); }

    void setValue(const char* name, double value)
    {
        setParam((std::string("plugin.modMain.x.") + name).c_str(), 0, value);
    }

    static constexpr size_t kSignalLength = 1 << 17;
    CDCDAWContext dcdaw;
    std::vector<std::vector<double>> input;
    CTestLeaf* receiver = nullptr;
};

TEST_F(ModFilterIIRTest, RunsTheSelectedItemAsItsDifferenceEquation)
{
    make({kLowShelf, 143.0, 1.0, 3.1});
    run(2048);
    ASSERT_NE(module(), nullptr);
    EXPECT_EQ(module()->designValueCount(), 5);
    struct Case
    {
        const char* name;
        double index; // rounded half away from zero; each case changes it, so the
                      // chain starts from rest
        int sections; // -1: the input passes through
    };
    const Case cases[] = {
        {"low shelf", 1.0, 1},
        {"high shelf at 1.5", 1.5, 1},
        {"first-order high-pass at 2.5", 2.5, 1},
        {"first order then shelf", 5.0, 2},
        {"bypass", 0.0, -1},
        {"an index without an item", 6.0, -1},
        {"an index beyond the array", 99.0, -1},
        {"first-order high-pass at 3.49", 3.49, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setValue("index", c.index);
        const size_t from = time();
        const std::vector<double> out = run(3000, 300);
        const std::vector<double> in = inputAt(from, 3000);
        if (c.sections < 0) {
            EXPECT_EQ(module()->chain().stageCount(), 0);
            EXPECT_EQ(out, in);
            continue;
        }
        EXPECT_EQ(module()->chain().stageCount(), c.sections);
        EXPECT_EQ(module()->currentIndex(), int32_t(std::floor(c.index + 0.5)));
        EXPECT_LE(errorAgainstDesign(out, module()->chain().design(), in), 1e-12);
    }
}

// A biquad state's transition counter: above 0 while an update glides.
int32_t transitionRemaining(const CIIRStage& stage)
{
    return reinterpret_cast<const CDCDAWBiquadState*>(stage.state)->crossfade.remaining;
}

TEST_F(ModFilterIIRTest, ValuesDeliveredAgainCauseNoRedesign)
{
    make({kLowShelf, 143.0, 2.0, 3.1});
    run(1000);
    const CIIRStage stage = module()->chain().stage(0);
    const CAudioFilterSection* section = module()->chain().design().sections[0];
    CLoneState lone(stage.ops);
    lone.init(*section, kRate);
    lone.process(inputAt(0, 1000));

    setValue("freq", 143.0);
    setValue("gain", 2.0);
    const std::vector<double> out = run(1000);
    EXPECT_EQ(module()->chain().design().sections[0], section) << "the design is the one made before";
    EXPECT_EQ(module()->chain().stage(0).state, stage.state);
    EXPECT_EQ(transitionRemaining(module()->chain().stage(0)), 0) << "no update op ran";
    EXPECT_EQ(out, lone.process(inputAt(1000, 1000)));
}

TEST_F(ModFilterIIRTest, AChangedValueGlidesOnTheRunningState)
{
    struct Case
    {
        const char* name;
        const char* value;
        double after;
    };
    const Case cases[] = {
        {"gain", "gain", 3.98107},
        {"frequency", "freq", 400.0},
        {"width", "bw", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make({kLowShelf, 143.0, 0.5, 3.1});
        const std::vector<double> first = run(700, 256);
        const CIIRStage stage = module()->chain().stage(0);
        CLoneState lone(stage.ops);
        lone.init(*module()->chain().design().sections[0], kRate);
        EXPECT_EQ(first, lone.process(inputAt(0, 700)));

        setValue(c.value, c.after);
        const std::vector<double> second = run(2000, 300);
        EXPECT_EQ(module()->chain().stage(0).state, stage.state) << "the state is kept";
        lone.update(*module()->chain().design().sections[0]);
        EXPECT_EQ(second, lone.process(inputAt(700, 2000)));
    }
}

TEST_F(ModFilterIIRTest, AChangedIndexRebuildsFromRest)
{
    // Both shelves run on the same op set: only the index tells the module to start
    // afresh rather than glide.
    make({kLowShelf, 2000.0, 4.0, 1.0});
    run(3000);
    setValue("index", kHighShelf);
    const size_t from = time();
    const std::vector<double> out = run(3000, 200);
    ASSERT_EQ(module()->chain().stageCount(), 1);
    EXPECT_EQ(transitionRemaining(module()->chain().stage(0)), 0);
    EXPECT_LE(errorAgainstDesign(out, module()->chain().design(), inputAt(from, 3000)), 1e-12);
}

TEST_F(ModFilterIIRTest, ResetRerunsTheInitOps)
{
    make({kFirstOrderThenShelf, 500.0, 3.0, 1.0});
    run(2000);
    setValue("gain", 0.3); // leaves the shelf in the middle of its transition
    run(300);
    slot->reset();
    const size_t from = time();
    const std::vector<double> out = run(3000);
    EXPECT_LE(errorAgainstDesign(out, module()->chain().design(), inputAt(from, 3000)), 1e-12);
}

TEST_F(ModFilterIIRTest, WithoutStagesTheInputBufferItselfPassesThrough)
{
    struct Case
    {
        const char* name;
        double index;
        Values make;
        bool declareFreq;
    };
    const Case cases[] = {
        {"FIR kernel", kFIRLowPass, {kLowShelf, 143.0, 2.0, 3.1}, true},
        {"bypass", kBypass, {kLowShelf, 143.0, 2.0, 3.1}, true},
        {"index without a generator", kEmpty, {kLowShelf, 143.0, 2.0, 3.1}, true},
        {"a design value not set up", kLowShelf, {kLowShelf, 143.0, 2.0, 3.1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.make, {{"gen-array", "^arr"}}, 1, c.declareFreq);
        run(1000);
        setValue("index", c.index);
        double* sent = nullptr;
        double* arrived = nullptr;
        receiver->onInputs = [&](CTestLeaf& leaf) { arrived = leaf.mainPort()->channelPointers[0]->buffer; };
        const size_t from = time();
        for (int i = 0; i < 3; ++i) {
            sources[0]->sourceBlockLength = 256;
            sources[0]->process();
            sent = sources[0]->outputLink(0)->keyTable[0]->buffer;
            slot->process();
            receiver->process();
            EXPECT_EQ(arrived, sent);
        }
        EXPECT_EQ(module()->chain().stageCount(), 0);
        EXPECT_EQ(module()->chain().design().sections.count(), 0);
        EXPECT_EQ(std::vector<double>(receiver->received[0].begin() + long(from), receiver->received[0].end()),
                  inputAt(from, 768));
        receiver->onInputs = nullptr;
    }
}

TEST_F(ModFilterIIRTest, OnlyChannelZeroOfAModuleIsFiltered)
{
    struct Case
    {
        const char* name;
        bool whole;
    };
    const Case cases[] = {
        {"a module per channel", false},
        {"one module for both channels", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attributes attributes = {{"gen-array", "^arr"}};
        if (c.whole)
            attributes.push_back({"is-terminal-whole", "true"});
        make({kHighShelf, 1000.0, 4.0, 2.0}, attributes, 2);
        run(4000);
        EXPECT_EQ(as<CAudioProcessTerminalBase>()->entries().count(), c.whole ? 1 : 2);
        for (int channel = 0; channel < 2; ++channel) {
            SCOPED_TRACE(channel);
            const std::vector<double> in = inputAt(0, 4000, channel);
            const std::vector<double>& out = receiver->received[channel];
            if (c.whole && channel == 1) {
                EXPECT_EQ(out, in) << "passed on unfiltered";
                continue;
            }
            EXPECT_LE(errorAgainstDesign(out, module(c.whole ? 0 : channel)->chain().design(), in), 1e-12);
        }
    }
    dropProcess();
    expectPoolIntact(pool(), {});
}

TEST_F(ModFilterIIRTest, ZeroDecibelShelvesAreTheIdentity)
{
    // The product's defaults: a low shelf at 143 Hz and a high shelf at 2830 Hz, both
    // 3.1 octaves wide; and the top of the frequency range.
    struct Case
    {
        const char* name;
        double index, freq;
    };
    const Case cases[] = {
        {"low shelf 143 Hz", kLowShelf, 143.0},
        {"high shelf 2830 Hz", kHighShelf, 2830.0},
        {"low shelf 20 Hz", kLowShelf, 20.0},
        {"high shelf 21 kHz", kHighShelf, 21000.0},
    };
    make({kLowShelf, 143.0, 1.0, 3.1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setValue("index", c.index);
        setValue("freq", c.freq);
        run(3000); // the change glides in
        const size_t from = time();
        const std::vector<double> out = run(20000);
        EXPECT_LE(maxAbsDifference(out, inputAt(from, 20000)), 1e-11);
    }
}

TEST_F(ModFilterIIRTest, TheDCFilterAt20Hz)
{
    // The product's "modDCFilter": item 1 ("HP-6dB") of the first-order array at 7 Hz.
    make({1.0, 7.0, 1.0, 1.0}, {{"gen-array", "^hp1arr"}});
    input[0] = testSine(kSignalLength, 20.0, kRate);
    run(44100); // a second to settle (the time constant is 23 ms)
    const size_t from = time();
    const std::vector<double> out = run(22050); // ten periods
    const long double measured = decibels(amplitudeAt(out, 0, out.size(), 20.0, kRate) /
                                          amplitudeAt(inputAt(from, 22050), 0, 22050, 20.0, kRate));
    EXPECT_NEAR(double(measured), -0.506, 0.0005);
    const long double designed = decibels(magnitude(*module()->chain().design().sections[0], kRate, 20.0L));
    EXPECT_NEAR(double(measured), double(designed), 1e-6);
    RecordProperty("DC filter at 20 Hz (dB)", std::to_string(double(measured)));
}

TEST_F(ModFilterIIRTest, AShelfWithAPoleOnTheCirclePrintsOneLineAndPassesThrough)
{
    CRecordingConsole console;
    make({kLowShelf, 21000.0, 2.0, 3.1});
    run(2000);
    ASSERT_EQ(module()->chain().stageCount(), 1) << "3.1 octaves at 21 kHz runs";
    EXPECT_TRUE(console.lines().empty());

    setValue("bw", 7.0);
    const size_t from = time();
    const std::vector<double> out = run(2000);
    EXPECT_EQ(module()->chain().stageCount(), 0);
    EXPECT_EQ(out, inputAt(from, 2000));
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines()[0],
              "IIR filter section 0 has a coefficient that is not finite or a pole on or outside the unit circle: "
              "the filter passes its input through. // plugin.modMain.x");

    // Further blocks print nothing more; a sound design runs again, from rest.
    run(2000);
    setValue("bw", 3.0);
    const size_t again = time();
    const std::vector<double> back = run(2000);
    EXPECT_EQ(console.lines().size(), 1u);
    ASSERT_EQ(module()->chain().stageCount(), 1);
    EXPECT_LE(errorAgainstDesign(back, module()->chain().design(), inputAt(again, 2000)), 1e-9);
}

TEST_F(ModFilterIIRTest, AMissingGeneratorArrayIsReportedAndTheInputPassesThrough)
{
    struct Case
    {
        const char* name;
        Attributes attributes;
        // Prefixes of the printed lines: an error list's message and context frame, then
        // the module's own line.
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"no attribute", {}, {"The 'gen-array' '' not found. // plugin.modMain.x"}},
        {"a path to nothing",
         {{"gen-array", "^nothing"}},
         {"Name attribute 'gen-array' refers to a non-existent object '^nothing'", "Sources/Core/",
          "The 'gen-array' '^nothing' not found. // plugin.modMain.x"}},
        {"a generator, not an array",
         {{"gen-array", "^ls"}},
         {"Name attribute 'gen-array' refers to object '^ls'", "Sources/Core/",
          "The 'gen-array' '^ls' not found. // plugin.modMain.x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingConsole console;
        make({kLowShelf, 143.0, 2.0, 3.1}, c.attributes);
        const std::vector<double> out = run(1000);
        EXPECT_EQ(out, inputAt(0, 1000));
        const std::vector<std::string> lines = console.lines();
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].substr(0, c.lines[i].size()), c.lines[i]) << lines[i];
    }
}

TEST_F(ModFilterIIRTest, NoNaNOrInfinityWhateverTheValues)
{
    struct Case
    {
        const char* name;
        Values v;
    };
    const Case cases[] = {
        {"low shelf at 0 Hz", {kLowShelf, 0.0, 2.0, 3.1}},
        {"low shelf at half the rate", {kLowShelf, 22050.0, 2.0, 3.1}},
        {"high shelf above half the rate", {kHighShelf, 30000.0, 2.0, 3.1}},
        {"high shelf 21 kHz, 7 octaves", {kHighShelf, 21000.0, 63.0, 7.0}},
        {"low shelf 20 Hz, 7 octaves, +48 dB", {kLowShelf, 20.0, 251.19, 7.0}},
        {"low shelf 20 Hz, 0.01 octaves, -48 dB", {kLowShelf, 20.0, 0.00398, 0.01}},
        {"high shelf gain 0", {kHighShelf, 1000.0, 0.0, 1.0}},
        {"width 0", {kLowShelf, 1000.0, 2.0, 0.0}},
        {"width far beyond the range", {kLowShelf, 1000.0, 2.0, 90000.0}},
        {"first-order high-pass at 0 Hz", {kHighPass1, 0.0, 1.0, 1.0}},
        {"first-order high-pass at half the rate", {kHighPass1, 22050.0, 1.0, 1.0}},
        {"serial at 11025 Hz", {kFirstOrderThenShelf, 11025.0, 100.0, 7.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make({kLowShelf, 1000.0, 1.0, 1.0});
        run(1000);
        setValue("index", c.v.index);
        setValue("freq", c.v.freq);
        setValue("gain", c.v.gain);
        setValue("bw", c.v.bw);
        EXPECT_TRUE(allFinite(run(20000)));
        make(c.v); // the same values from the first block
        EXPECT_TRUE(allFinite(run(20000)));
    }
}

TEST_F(ModFilterIIRTest, SteadyBlocksAndValueChangesAllocateNothing)
{
    make({kFirstOrderThenShelf, 300.0, 2.0, 1.0});
    // Warm-up: the pools, the call records and the parameter paths in use once.
    for (int i = 0; i < 4; ++i) {
        setValue("freq", i % 2 ? 300.0 : 600.0);
        run(1024);
    }
    // The changes reach the process on this thread outside the counted stretch, as the
    // wrapper's parameter side would; the blocks that apply them are counted. The
    // recording receiver has its room already.
    receiver->received[0].reserve(receiver->received[0].size() + 8 * 1024);
    uint64_t allocations = 0;
    for (int i = 0; i < 8; ++i) {
        setValue("freq", i % 2 ? 300.0 : 600.0);
        CSystemAllocationCount counter;
        block(512);
        block(512);
        allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0u);
}

} // namespace
