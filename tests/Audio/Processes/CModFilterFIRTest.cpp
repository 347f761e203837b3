// The FIR filter module: reported latencies and output against a direct long-double
// convolution with the designed kernel in both modes, the short zero-latency kernel on
// the head alone, the configurations that pass through with their console lines, the
// fixed design rate, parameter changes and resets starting primed, a latency change
// reaching the receivers, the design values and point lists handed to the generator,
// and blocks that allocate nothing and stay finite.

#include "Audio/Processes/CModFilterFIR.h"

#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CFFTConvolver.h"
#include "Audio/Processes/AudioModuleClassTable.h"
#include "Audio/Processes/CFIRDirect.h"

#include "Audio/AudioTerminalTestSupport.h"
#include "Audio/Filters/ConvolutionTestSupport.h"
#include "Audio/Filters/FilterTestSupport.h"
#include "support/RecordingConsole.h"
#include "support/SystemAllocations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// A generator that notes what it is handed and designs the kernel {0.25, 0.5, 0.25}. The
// point data stays valid until the module's next rebuild.
class CCaptureGen : public CAudioFilterGen
{
public:
    static CObject* create() { return new CCaptureGen(); }

    void generate(CAudioFilterDesign& design, const CAudioFilterGenParams& params, CDCDAWContext*,
                  double sampleRate) const noexcept override
    {
        ++calls;
        rate = sampleRate;
        names.clear();
        for (const auto* node = params.names->first(); node; node = CAudioFilterGenParams::NameMap::next(node))
            names[node->key.toNarrow().c_str()] = node->value;
        values.assign(params.values, params.values + params.valueCount);
        points = params.points;
        double* taps = appendFIRKernel(design, 1);
        taps[0] = 0.25;
        taps[1] = 0.5;
        taps[2] = 0.25;
    }

    mutable int calls = 0;
    mutable double rate = 0.0;
    mutable std::map<std::string, int32_t> names;
    mutable std::vector<double> values;
    mutable const double* points = nullptr;
};

// One parameter of a test definition: its name, the index it is declared under (-1:
// not declared), its element size and its default-values text (null: no parameter
// definition, so its storage is not set up).
struct Param
{
    const char* name;
    int32_t index;
    const char* defaults;
    int32_t elementSize = 1;
};

class ModFilterFIR : public AudioGraphProcessTest
{
protected:
    // Items of the generator array "gens": 0 the low-pass, 1 the Hilbert transformer, 2
    // the capturing generator.
    static constexpr int32_t kLowPass = 0;
    static constexpr int32_t kHilbert = 1;
    static constexpr int32_t kCapture = 2;

    void SetUp() override
    {
        AudioGraphProcessTest::SetUp();
        registerFilterClasses();
        static const CClassTableEntry table[] = {
            {"test:fltgen-capture", CCaptureGen::create, CObject::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        registerClassTableOnce(audioModuleClassTable());

        gens[kLowPass] = generator("audio:fltgen-firlp", "lp");
        gens[kHilbert] = generator("audio:fltgen-firhilb", "hilb");
        gens[kCapture] = generator("test:fltgen-capture", "cap");
        CObject* array = tree->bare(tree->root, "audio:fltgen-array", "gens");
        const char* targets[] = {"^^lp", "^^hilb", "^^cap"};
        for (int32_t i = 0; i < 3; ++i) {
            CObject* item = tree->bare(array, "audio:fltgen-array-item", ("i" + std::to_string(i)).c_str(),
                                       {{"fltgen", targets[i]}, {"index", std::to_string(i)}});
            ASSERT_EQ(tree->complete(item), "");
        }
        ASSERT_EQ(tree->complete(array), "");
    }

    CAudioFilterGen* generator(const char* tag, const char* name)
    {
        CObject* gen = tree->bare(tree->root, tag, name);
        EXPECT_EQ(tree->complete(gen), "");
        return dynamic_cast<CAudioFilterGen*>(gen);
    }

    // The FIR definition with the attributes and parameters, instantiated into the slot.
    void make(const Attributes& attributes, const std::vector<Param>& params, uint32_t group = 0)
    {
        CAudioProcessDefBase* def = define("audio:modFilterFIR", "def", attributes);
        for (const Param& p : params) {
            if (p.defaults) {
                const std::string size = std::to_string(p.elementSize);
                std::string min = "0", max = "100000", converters;
                for (int32_t k = 1; k < p.elementSize; ++k) {
                    min += " 0";
                    max += " 100000";
                }
                Attributes a = {{"element-size", size}, {"min-values", min}, {"max-values", max},
                                {"def-values", p.defaults}, {"is-global", "true"}, {"converter", "cvt.linear"}};
                for (int32_t k = 1; k < p.elementSize; ++k)
                    a.push_back({"converter" + std::to_string(k + 1), "cvt.linear"});
                CObject* paramDef = tree->bare(def, "audio:param", p.name, a);
                EXPECT_EQ(tree->complete(paramDef), "");
            }
            if (p.index >= 0)
                alloc(def, p.name, p.index);
        }
        ASSERT_EQ(tree->finish(def), "");
        ASSERT_EQ(instantiate(def, group), "");
    }

    // The usual parameters: the fixed slots and the design values "length", "freq" and
    // "beta": at 44100 Hz a low-pass or a Hilbert transformer of 2M + 1 taps with
    // M = 22050 x length. A null latency declares "latency" without a parameter behind
    // it: not set up.
    static std::vector<Param> designParams(const char* index, const char* latency, const char* length,
                                           const char* count = "1")
    {
        return {{"count", 0, count},        {"index", 1, index},   {"latency", 2, latency},
                {"fixsr", 3, "0"},          {"length", 4, length}, {"freq", 5, "11025"},
                {"beta", 6, "8"}};
    }

    CModFilterFIR* terminal() const { return as<CModFilterFIR>(); }
    CModFilterFIRModule* module(int32_t entry = 0) const
    {
        return static_cast<CModFilterFIRModule*>(terminal()->entries()[entry]->current);
    }

    // One mono source of x (latency inputLatency, at the rate) into the slot, and a
    // receiver of the slot's output.
    CTestLeaf* feedSignal(const std::vector<double>* x, int32_t inputLatency, double rate)
    {
        feed({{0, 0, inputLatency}}, rate);
        sources.back()->signal = [x](int32_t, int64_t t) { return (*x)[size_t(t)]; };
        return receive();
    }

    // The kernel the generator designs for the design values of designParams with that
    // length at the rate, and its latency.
    std::vector<double> kernel(int32_t gen, double length, double rate, int32_t& latency)
    {
        const DesignValues values{{"length", length}, {"freq", 11025.0}, {"beta", 8.0}};
        CAudioFilterDesign design;
        gens[gen]->generate(design, values.params(), nullptr, rate);
        EXPECT_EQ(design.sections.count(), 1);
        latency = design.latency;
        if (design.sections.isEmpty())
            return {};
        const CArray<double>& b = design.sections[0]->b;
        return std::vector<double>(b.begin(), b.end());
    }

    void run(size_t blocks, int32_t length)
    {
        for (size_t b = 0; b < blocks; ++b)
            block(length);
    }

    CAudioFilterGen* gens[3] = {};
};

std::string withOwner(const char* text)
{
    return std::string(text) + " // plugin.modMain.x";
}

} // namespace

// ---- latency and output ----------------------------------------------------------------

// The reported latency is the input's + the kernel's half length M + the block in normal
// mode (128 while "latency" is not declared, else 2^latency kept within 16 .. 16384),
// the input's + M in zero-latency mode; the output is the convolution with the kernel,
// delayed by the block in normal mode and not at all in zero-latency mode. A kernel of
// 64 taps or fewer runs on the direct head alone.
TEST_F(ModFilterFIR, LatencyAndOutputFollowTheKernelAndTheMode)
{
    struct Case { const char* name; int32_t gen; bool zeroLatency; const char* latency; const char* length; int32_t block; int32_t inputLatency; double rate; };
    const Case cases[] = {
        {"low-pass, latency not set up",     kLowPass, false, nullptr, "0.01",  128,   0,  44100.0},
        {"low-pass, latency 9",              kLowPass, false, "9",     "0.05",  512,   7,  48000.0},
        {"low-pass, latency 20 kept at 14",  kLowPass, false, "20",    "0.01",  16384, 0,  44100.0},
        {"low-pass, latency 2 kept at 4",    kLowPass, false, "2",     "0.01",  16,    0,  44100.0},
        {"low-pass, zero latency",           kLowPass, true,  nullptr, "0.05",  0,     5,  44100.0},
        {"low-pass, zero latency, 45 taps",  kLowPass, true,  "7",     "0.001", 0,     0,  44100.0},
        {"Hilbert, normal",                  kHilbert, false, nullptr, "0.05",  128,   3,  44100.0},
        {"Hilbert, zero latency",            kHilbert, true,  nullptr, "0.05",  0,     3,  96000.0},
    };
    std::mt19937 rng(28);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropProcess();
        make({{"gen-array", "^gens"}, {"is-zero-latency", c.zeroLatency ? "true" : "false"}},
             designParams(c.gen == kLowPass ? "0" : "1", c.latency, c.length));
        int32_t halfLength = 0;
        const std::vector<double> h = kernel(c.gen, std::atof(c.length), c.rate, halfLength);
        ASSERT_FALSE(h.empty());
        const std::vector<double> x = randomSignal(h.size() + size_t(c.block) + 3000, rng);
        CTestLeaf* receiver = feedSignal(&x, c.inputLatency, c.rate);
        run(x.size() / 100, 100);

        const int32_t expectedLatency = c.inputLatency + halfLength + c.block;
        EXPECT_EQ(module()->outputs[0].latency, expectedLatency);
        EXPECT_EQ(receiver->inputLatency(), expectedLatency);

        const CFIRChannelFilter& filter = module()->channelFilter(0);
        const bool headOnly = c.zeroLatency && h.size() <= 64;
        EXPECT_EQ(filter.head() != nullptr, c.zeroLatency);
        EXPECT_EQ(filter.convolver() == nullptr, headOnly);

        const std::vector<double>& y = receiver->received[0];
        ASSERT_EQ(y.size(), x.size() / 100 * 100);
        std::vector<double> xs(x.begin(), x.begin() + long(y.size()));
        EXPECT_LE(maxDeviation(y, directConvolution(h, xs, c.block, xs[0])) / convolutionTolerance(h, xs), 1.0);
    }
}

// ---- pass-through ----------------------------------------------------------------------

// What cannot be designed leaves the input as it is, shared by reference, at the input
// latency (or, for two kernels, the latency a single one would have), with the console
// line that says why.
TEST_F(ModFilterFIR, UndesignableConfigurationsPassTheInputThrough)
{
    auto params = [](const char* count, const char* index) { return designParams(index, "7", "0.01,0.05", count); };
    std::vector<Param> missingDesignValue = params("1", "0");
    missingDesignValue[5].defaults = nullptr;  // "freq" declared without a parameter
    std::vector<Param> pointsWithoutFirst = params("1", "2");
    pointsWithoutFirst.push_back({"points2", 7, "1,2"});
    std::vector<Param> thirdWithoutSecond = params("1", "2");
    thirdWithoutSecond.push_back({"points", 7, "1,2"});
    thirdWithoutSecond.push_back({"points3", 8, "1,2"});

    struct Case { const char* name; Attributes attributes; std::vector<Param> params; int32_t addedLatency; std::vector<std::string> lines; };
    const Case cases[] = {
        {"count 0",                 {{"gen-array", "^gens"}}, params("0", "0"),   0,   {}},
        {"index outside the array", {{"gen-array", "^gens"}}, params("1", "7"),   0,   {}},
        {"a design value not set up", {{"gen-array", "^gens"}}, missingDesignValue, 0, {}},
        {"two FIR kernels",         {{"gen-array", "^gens"}}, params("2", "0,1"), 220 + 1102 + 128,
         {withOwner("FIR filter combining was not implemented yet!")}},
        {"two FIR kernels, zero latency", {{"gen-array", "^gens"}, {"is-zero-latency", "true"}}, params("2", "0,1"),
         220 + 1102, {withOwner("FIR filter combining was not implemented yet!")}},
        {"no gen-array",            {},                        params("1", "0"),   0,
         {withOwner("The 'gen-array' '' not found.")}},
        {"gen-array naming nothing", {{"gen-array", "^nothing"}}, params("1", "0"), 0,
         {"Name attribute 'gen-array' refers to a non-existent object '^nothing'", "Sources/Core/CObjectPaths.cpp(",
          withOwner("The 'gen-array' '^nothing' not found.")}},
        {"points2 without points",  {{"gen-array", "^gens"}}, pointsWithoutFirst, 0,
         {withOwner("FIR filter point lists are incomplete: 'points2' needs 'points' and 'points3' needs 'points2'.")}},
        {"points3 without points2", {{"gen-array", "^gens"}}, thirdWithoutSecond, 0,
         {withOwner("FIR filter point lists are incomplete: 'points2' needs 'points' and 'points3' needs 'points2'.")}},
    };
    std::mt19937 rng(4);
    // Filter 0 is a low-pass of 441 taps, filter 1 a Hilbert transformer of 2205.
    const std::vector<double> x = randomSignal(1000, rng);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropProcess();
        make(c.attributes, c.params);
        CRecordingConsole console;
        CTestLeaf* receiver = feedSignal(&x, 9, 44100.0);
        run(10, 100);

        EXPECT_TRUE(module()->channelFilter(0).isPassThrough());
        EXPECT_EQ(module()->outputs[0].latency, 9 + c.addedLatency);
        EXPECT_EQ(receiver->received[0], std::vector<double>(x.begin(), x.begin() + 1000));
        std::vector<std::string> lines = console.lines();
        ASSERT_EQ(lines.size(), c.lines.size()) << testing::PrintToString(lines);
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].substr(0, c.lines[i].size()), c.lines[i]);
    }
}

// ---- design rate -----------------------------------------------------------------------

// "fixsr" at 0.5 or more designs at 44100 Hz whatever the running rate; below, or not set
// up, at the running rate.
TEST_F(ModFilterFIR, FixedRateDesignsAt44100)
{
    struct Case { const char* name; const char* fixsr; double rate; double designRate; };
    const Case cases[] = {
        {"on at 96 kHz",        "1",     96000.0, 44100.0},
        {"on at 0.5",           "0.5",   48000.0, 44100.0},
        {"off at 0.4999",       "0.4999", 48000.0, 48000.0},
        {"not set up",          nullptr, 96000.0, 96000.0},
    };
    std::mt19937 rng(6);
    const std::vector<double> x = randomSignal(1000, rng);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropProcess();
        std::vector<Param> p = designParams("0", "7", "0.01");
        p[3].defaults = c.fixsr;
        make({{"gen-array", "^gens"}}, p);
        feedSignal(&x, 0, c.rate);
        run(2, 64);
        int32_t halfLength = 0;
        const std::vector<double> h = kernel(kLowPass, 0.01, c.designRate, halfLength);
        EXPECT_EQ(module()->outputs[0].latency, halfLength + 128);
        EXPECT_EQ(module()->channelFilter(0).convolver()->stage(0)->blockSize(), 128u);
    }
}

// ---- parameter changes and resets ------------------------------------------------------

// A parameter change rebuilds the filters between two blocks, a reset re-arms their
// priming: the first output after either is that input sample times the (new) tap sum,
// and the block that follows is the convolution with the (new) kernel from a constant
// past at that sample, in both modes.
TEST_F(ModFilterFIR, ChangesAndResetsStartFromTheSteadyStateOfTheNextSample)
{
    struct Case { const char* name; bool zeroLatency; bool reset; const char* newLength; };
    const Case cases[] = {
        {"normal, length changed",         false, false, "0.02"},
        {"zero latency, length changed",   true,  false, "0.02"},
        {"zero latency, to a short head",  true,  false, "0.001"},
        {"normal, reset",                  false, true,  nullptr},
        {"zero latency, reset",            true,  true,  nullptr},
    };
    std::mt19937 rng(77);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropProcess();
        make({{"gen-array", "^gens"}, {"is-zero-latency", c.zeroLatency ? "true" : "false"}},
             designParams("0", "7", "0.01"));
        std::vector<double> x = randomSignal(8000, rng);
        CTestLeaf* receiver = feedSignal(&x, 0, 44100.0);
        run(30, 100);  // 3000 samples with the first kernel

        const char* length = c.newLength ? c.newLength : "0.01";
        if (c.reset)
            slot->reset();
        else
            setParam("plugin.modMain.x.length", 0, std::atof(length));
        run(50, 100);

        int32_t halfLength = 0;
        const std::vector<double> h = kernel(kLowPass, std::atof(length), 44100.0, halfLength);
        const std::vector<double> after(x.begin() + 3000, x.end());
        const std::vector<double> y(receiver->received[0].begin() + 3000, receiver->received[0].end());
        ASSERT_EQ(y.size(), after.size());
        double tapSum = 0.0;
        for (double v : h)
            tapSum += v;
        EXPECT_NEAR(y[0], after[0] * tapSum, convolutionTolerance(h, after));
        EXPECT_LE(maxDeviation(y, directConvolution(h, after, c.zeroLatency ? 0 : 128, after[0])) /
                      convolutionTolerance(h, after),
                  1.0);
    }
}

// A latency that changes in a plain parameter update reaches the receivers in the next
// block; a change that keeps the latency raises nothing.
TEST_F(ModFilterFIR, LatencyChangeReachesTheReceivers)
{
    make({{"gen-array", "^gens"}}, designParams("0", "7", "0.01"));
    std::mt19937 rng(9);
    const std::vector<double> x = randomSignal(2000, rng);
    CTestLeaf* receiver = feedSignal(&x, 4, 44100.0);
    run(2, 64);
    EXPECT_EQ(receiver->inputLatency(), 4 + 220 + 128);

    struct Case { const char* name; const char* param; double value; int32_t latency; };
    const Case cases[] = {
        {"block 512",            "plugin.modMain.x.latency", 9.0,   4 + 220 + 512},
        {"same latency, new beta", "plugin.modMain.x.beta",  5.0,   4 + 220 + 512},
        {"longer kernel",        "plugin.modMain.x.length",  0.02,  4 + 441 + 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setParam(c.param, 0, c.value);
        run(2, 64);
        EXPECT_FALSE(terminal()->isLatencyChangeRaised());
        EXPECT_EQ(module()->outputs[0].latency, c.latency);
        EXPECT_EQ(receiver->inputLatency(), c.latency);
    }
}

// ---- design values and point lists ------------------------------------------------------

// The generator gets every declared design value by name, in declaration order, with the
// extra values of the point lists after them, and the point lists concatenated.
TEST_F(ModFilterFIR, DesignValuesAndPointListsReachTheGenerator)
{
    using Names = std::map<std::string, int32_t>;
    struct Case { const char* name; std::vector<Param> lists; uint32_t group; Names names; std::vector<double> values; std::vector<double> points; };
    const Case cases[] = {
        {"no point lists", {}, 0,
         {{"alpha", 0}}, {3}, {}},
        {"points", {{"points", 8, "1 2,3 4", 2}}, 0,
         {{"alpha", 0}, {"points", 1}, {"element-size", 2}, {"element-count", 3}},
         {3, 1, 2, 2}, {1, 2, 3, 4}},
        {"points and points2", {{"points", 8, "1 2,3 4", 2}, {"points2", 9, "5 6", 2}}, 0,
         {{"alpha", 0}, {"points", 1}, {"points2", 2}, {"element-size", 3}, {"element-count", 4}, {"element-count2", 5}},
         {3, 1, 5, 2, 2, 1}, {1, 2, 3, 4, 5, 6}},
        {"three lists", {{"points", 8, "1 2,3 4", 2}, {"points2", 9, "5 6", 2}, {"points3", 10, "7 8,9 10,11 12", 2}}, 0,
         {{"alpha", 0}, {"points", 1}, {"points2", 2}, {"points3", 3}, {"element-size", 4}, {"element-count", 5},
          {"element-count2", 6}, {"element-count3", 7}},
         {3, 1, 5, 7, 2, 2, 1, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"lists of different element sizes", {{"points", 8, "1,2", 1}, {"points2", 9, "3 4 5", 3}}, 0,
         {{"alpha", 0}, {"points", 1}, {"points2", 2}, {"element-size", 3}, {"element-count", 4}, {"element-count2", 5}},
         {3, 1, 3, 1, 2, 1}, {1, 2, 3, 4, 5}},
        {"a group without points", {{"points", 8, "1 2,3 4", 2}, {"points2", 9, "5 6", 2}}, 1,
         {{"alpha", 0}, {"points", 1}, {"points2", 2}, {"element-size", 3}, {"element-count", 4}, {"element-count2", 5}},
         {3, 1, 5, 2, 0, 0}, {}},
        {"a declared element-count", {{"points", 8, "1 2,3 4", 2}, {"element-count", 9, "6"}}, 0,
         {{"alpha", 0}, {"points", 1}, {"element-count", 2}, {"element-size", 3}},
         {3, 1, 6, 2}, {1, 2, 3, 4}},
    };
    std::mt19937 rng(1);
    const std::vector<double> x = randomSignal(1000, rng);
    auto* capture = static_cast<CCaptureGen*>(gens[kCapture]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropProcess();
        std::vector<Param> p = {{"count", 0, "1"}, {"index", 1, "2"}, {"latency", 2, "7"}, {"fixsr", 3, "0"},
                                {"alpha", 4, "3"}};
        p.insert(p.end(), c.lists.begin(), c.lists.end());
        make({{"gen-array", "^gens"}}, p, c.group);
        capture->calls = 0;
        feed({{0, int32_t(c.group), 0}}, 44100.0);
        run(1, 64);

        EXPECT_EQ(capture->calls, 1);
        EXPECT_EQ(capture->names, c.names);
        EXPECT_EQ(capture->values, c.values);
        ASSERT_EQ(capture->points != nullptr, !c.points.empty());
        if (capture->points) {
            EXPECT_EQ(std::vector<double>(capture->points, capture->points + c.points.size()), c.points);
        }
        EXPECT_EQ(module()->designValueCount(), int32_t(c.values.size()));
    }
}

// ---- the audio thread ------------------------------------------------------------------

// After the first block the module takes only its output buffers, from the pool: nothing
// from the system, in either mode, also across a reset; every output is finite.
TEST_F(ModFilterFIR, BlocksAllocateNothingAndStayFinite)
{
    ASSERT_TRUE(CSystemAllocationCount::countsOperatorNew());
    struct Case { const char* name; bool zeroLatency; int32_t gen; const char* length; };
    const Case cases[] = {
        {"normal, Hilbert of 8821 taps",        false, kHilbert, "0.2"},
        {"zero latency, Hilbert of 8821 taps",  true,  kHilbert, "0.2"},
        {"zero latency, head only",             true,  kLowPass, "0.001"},
    };
    std::mt19937 rng(2);
    const std::vector<double> x = randomSignal(64 * 400, rng);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropProcess();
        make({{"gen-array", "^gens"}, {"is-zero-latency", c.zeroLatency ? "true" : "false"}},
             designParams(c.gen == kLowPass ? "0" : "1", "7", c.length));
        CTestLeaf* receiver = feedSignal(&x, 0, 44100.0);
        run(1, 64);  // warm-up: layout, design, the pool's lists

        receiver->record = false;
        CSystemAllocationCount allocations;
        for (int32_t b = 1; b < 400; ++b) {
            if (b == 200)
                slot->reset();
            block(64);
        }
        const uint64_t counted = allocations.count();
        EXPECT_EQ(counted, 0u);
        for (double v : receiver->received[0])
            ASSERT_TRUE(std::isfinite(v));
    }
}
