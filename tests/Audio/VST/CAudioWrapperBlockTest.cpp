// The audio path of the VST3 class in process: the host's parameter queues become events
// that cut the block into slices, queued changes and the editors' requests are handed
// over with the first slice and after events, calls without audio keep their events for
// the next block, malformed calls are refused, the host's buffers in every layout, a
// delaying graph passes its input through exactly, and the host information parameters.

#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/COversamplingHandover.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Core/CAppData.h"
#include "Core/CClassRegistry.h"
#include "Core/CUpdateListener.h"
#include "Core/CWriteSeqBuffer.h"
#include "Platform/FlushToZero.h"
#include "Platform/SpinLock.h"
#include "support/AudioGraphRig.h"
#include "support/AudioHostBlock.h"
#include "support/AudioWrapperVST3Rig.h"
#include "support/PacedEditor.h"
#include "support/RecordingConsole.h"
#include "support/ThreadCalls.h"
#include "support/vst3/ParameterChanges.h"
#include "support/vst3/SignalRun.h"
#include "tools/vst3host/HostApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zek::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using SpeakerArr::kMono;
using SpeakerArr::kStereo;

// What the probe saw in one slice.
struct CSliceSeen
{
    int32_t length;
    double gain;      // the audio side's "plugin.modMain.gain"
    double mark;      // the audio side's "plugin.modMain.mark"
    uint32_t mxcsr;
    int32_t channels;  // the probe's input channels
};

// The main process of the tests: passes input channel c to output channel c (two
// outputs), delayed by `delay` samples, and records each slice. With postMarks, slice k
// of a block (from 1) ends by setting "plugin.modMain.mark" to k as the main thread
// would: the audio side sees it only once the queued changes are handed over again.
// With followGain the outputs are the inputs times "plugin.modMain.gain"; with
// throwInSlice k, the k-th slice recorded throws once.
class CBlockProbe : public CTestLeaf
{
public:
    CErrorList* init() override
    {
        setOutputs({{0, 0, delay}, {1, 0, delay}}, context()->env->sampleRate);
        setOwnDelay(delay);
        // Found here, so that the blocks take no lock of the collector's for the probe.
        CAudioParamCollector* found = context()->collector;
        const CAudioParam* gain = found->findParam(CString("plugin.modMain.gain"));
        const CAudioParam* mark = found->findParam(CString("plugin.modMain.mark"));
        onInputs = [gain, mark](CTestLeaf& leaf) {
            CAudioParamCollector* collector = leaf.context()->collector;
            seen.push_back({leaf.blockLength(), processValue(gain), processValue(mark),
                            platform::CFlushToZeroGuard::controlWord(), leaf.mainPort()->channelCount});
            if (postMarks)
                collector->getParam(CString("plugin.modMain.mark"))->setValue(0, nullptr, nullptr, double(seen.size()));
            if (followGain)
                leaf.gain = processValue(gain);
            if (throwInSlice > 0 && int32_t(seen.size()) == throwInSlice) {
                throwInSlice = 0;
                throw std::runtime_error("the probe failed");
            }
        };
        return nullptr;
    }
    static double processValue(const CAudioParam* param)
    {
        const CAudioParamStorage* values = param ? &param->processValues() : nullptr;
        return values && values->isLayoutValid() ? values->value(0, 0) : -1.0;
    }
    static inline std::vector<CSliceSeen> seen;
    static inline int32_t delay = 0;
    static inline bool postMarks = false;
    static inline bool followGain = false;
    static inline int32_t throwInSlice = 0;
};

class CBlockProbeDef : public CAudioProcessDefBase
{
public:
    static CObject* create() { return new CBlockProbeDef(); }
    CAudioProcessBase* createProcess() override { return new CBlockProbe(); }
};

class AudioWrapperBlockTest : public AudioWrapperVST3TreeTest
{
protected:
    void SetUp() override
    {
        static const CClassTableEntry table[] = {
            {"test:block-probe", CBlockProbeDef::create, CObject::registerClass},
            {nullptr, nullptr, nullptr},
        };
        if (!CClassRegistry::find(CString("test:block-probe"))) {
            ASSERT_EQ(takeMessage(CClassRegistry::registerClassTable(table)), "");
        }
        CBlockProbe::delay = 0;
        CBlockProbe::postMarks = false;
        CBlockProbe::followGain = false;
        CBlockProbe::throwInSlice = 0;
    }
    // An instance with the probe as its main process and one host parameter (id 0) on
    // "plugin.modMain.gain", processing at 48 kHz; the probe's records cleared.
    void processing(const std::string& extraParams = "", const Attributes& project = {})
    {
        CWrapperMarkup markup;
        markup.mainTag = "test:block-probe";
        markup.projectChanges = project;
        markup.extraParams = R"(<audio:param name="gain" element-size="1" converter="real" min-values="0"
                                    max-values="1" def-values="0" is-global="true"/>
                                <audio:param name="mark" element-size="1" converter="real" min-values="0"
                                    max-values="100" def-values="0" is-global="true"/>)" +
                             extraParams;
        markup.hostParams = R"(<audio:ext-param name="a" ext-name="A" param-collector="^^param-collector"
                                                param-name="plugin.modMain.gain"/>)";
        load(markup);
        startProcessing();
        CBlockProbe::seen.clear();
    }
    static std::vector<int32_t> lengths()
    {
        std::vector<int32_t> out;
        for (const CSliceSeen& s : CBlockProbe::seen)
            out.push_back(s.length);
        return out;
    }
    static std::vector<double> gains()
    {
        std::vector<double> out;
        for (const CSliceSeen& s : CBlockProbe::seen)
            out.push_back(s.gain);
        return out;
    }
    static std::vector<double> marks()
    {
        std::vector<double> out;
        for (const CSliceSeen& s : CBlockProbe::seen)
            out.push_back(s.mark);
        return out;
    }
};

TEST_F(AudioWrapperBlockTest, SlicesAtEventsAndAtMostFiveHundredTwelveSamples)
{
    struct Case
    {
        const char* name;
        int32_t samples;
        std::vector<CParamPoint> points;  // of host parameter 0
        std::vector<int32_t> slices;
        std::vector<double> gains;        // seen in each slice
        // Slice k posts mark k: a slice sees the mark of the slice before it only when the
        // queued changes were handed over before it.
        std::vector<double> marks;
    };
    const Case cases[] = {
        {"no events", 1300, {}, {512, 512, 276}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
        {"events at 0, 100, 100, 700", 1000, {{0, 0.25}, {100, 0.5}, {100, 0.75}, {700, 1.0}},
         {100, 512, 88, 300}, {0.25, 0.75, 0.75, 1.0}, {0.0, 1.0, 1.0, 3.0}},
        {"an event after the block", 1000, {{1500, 0.5}}, {512, 488}, {0.0, 0.0}, {0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processing();
        CBlockProbe::postMarks = true;
        CHostBlock block(c.samples);
        if (!c.points.empty())
            block.data.inputParameterChanges = changes({{0, c.points}});
        ASSERT_EQ(instance().process(block.data), kResultOk);
        CBlockProbe::postMarks = false;
        EXPECT_EQ(lengths(), c.slices);
        EXPECT_EQ(gains(), c.gains);
        EXPECT_EQ(marks(), c.marks);
        // Whatever was not reached is gone: the next block sees the same values.
        const double last = CBlockProbe::seen.back().gain;
        CBlockProbe::seen.clear();
        CHostBlock next(10);
        ASSERT_EQ(instance().process(next.data), kResultOk);
        EXPECT_EQ(gains(), std::vector<double>{last});
    }
}

TEST_F(AudioWrapperBlockTest, TakesAtMostThirtyTwoPointsOfAQueueAndOnlyKnownIds)
{
    auto points = [](int32_t count) {
        std::vector<CParamPoint> out;
        for (int32_t i = 0; i < count; ++i)
            out.push_back({i, (i + 1) / 1024.0});
        return out;
    };
    struct Case
    {
        const char* name;
        std::vector<CParameterChanges::Queue> queues;
        std::vector<int32_t> sliceStarts;  // below 100
    };
    const Case cases[] = {
        {"100 points", {{0, points(100)}},
         {0, 3, 6, 9, 12, 15, 18, 21, 25, 28, 31, 34, 37, 40, 43, 46, 50, 53, 56, 59, 62, 65, 68, 71, 75, 78, 81,
          84, 87, 90, 93, 99}},
        {"33 points", {{0, points(33)}},
         {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
          16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32}},
        {"5 points", {{0, {{0, 0.1}, {10, 0.2}, {20, 0.3}, {30, 0.4}, {40, 0.5}}}}, {0, 10, 20, 30, 40}},
        {"unknown ids", {{1, {{50, 0.5}}}, {999, {{60, 0.5}}}, {0xFFFFFFFFu, {{70, 0.5}}}}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processing();
        CHostBlock block(100);
        block.data.inputParameterChanges = changes(c.queues);
        ASSERT_EQ(instance().process(block.data), kResultOk);
        std::vector<int32_t> starts;
        int32_t at = 0;
        for (int32_t length : lengths()) {
            starts.push_back(at);
            at += length;
        }
        EXPECT_EQ(at, 100);
        EXPECT_EQ(starts, c.sliceStarts);
    }
}

// Points that are not finite numbers are not taken: no event, no cut, no value.
TEST_F(AudioWrapperBlockTest, NonFinitePointsAreRefused)
{
    processing();
    const double inf = std::numeric_limits<double>::infinity();
    CHostBlock block(100);
    block.data.inputParameterChanges =
        changes({{0, {{0, 0.25}, {20, std::nan("")}, {40, inf}, {60, -inf}, {80, 0.5}}}});
    ASSERT_EQ(instance().process(block.data), kResultOk);
    EXPECT_EQ(lengths(), (std::vector<int32_t>{80, 20}));
    EXPECT_EQ(gains(), (std::vector<double>{0.25, 0.5}));
    EXPECT_EQ(instance().getParamNormalized(0), 0.5);
}

TEST_F(AudioWrapperBlockTest, CallsWithoutAudioKeepTheirEventsForTheNextBlock)
{
    struct Case
    {
        const char* name;
        int32_t samples;
        int32_t inputBuses;
    };
    const Case cases[] = {
        {"0 samples", 0, 1},
        {"no input bus", 64, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processing();
        CHostBlock flush(c.samples);
        flush.data.numInputs = c.inputBuses;
        flush.data.inputParameterChanges = changes({{0, {{100, 0.5}}}});
        ASSERT_EQ(instance().process(flush.data), kResultOk);
        EXPECT_TRUE(CBlockProbe::seen.empty());
        CHostBlock block(1000);
        ASSERT_EQ(instance().process(block.data), kResultOk);
        EXPECT_EQ(lengths(), (std::vector<int32_t>{100, 512, 388}));
        EXPECT_EQ(gains(), (std::vector<double>{0.0, 0.5, 0.5}));
    }
}

// A block whose processing throws ends there (the host's call answers the failure) and
// drops its events: the next block plays none of them again. Its output is what an
// independent instance renders that ran the failed block's part before the throw (its
// first slice, with the event at 0) and then the same block.
TEST_F(AudioWrapperBlockTest, ABlockThatThrowsPlaysNoneOfItsEventsAgain)
{
    processing();
    CEffect reference;
    ASSERT_NO_FATAL_FAILURE(startProcessing(*reference));

    CBlockProbe::seen.clear();
    CBlockProbe::followGain = true;
    CBlockProbe::throwInSlice = 2; // [512, 600) of the slices [0, 512), [512, 600), [600, 1000)
    CHostBlock failing(1000);
    failing.data.inputParameterChanges = changes({{0, {{0, 0.25}, {600, 0.75}}}});
    CRecordingConsole console;
    testing::internal::CaptureStderr();
    EXPECT_EQ(instance().process(failing.data), kInternalError);
    CHostBlock next(1000);
    ASSERT_EQ(instance().process(next.data), kResultOk);

    CHostBlock before(512);
    before.data.inputParameterChanges = changes({{0, {{0, 0.25}}}});
    ASSERT_EQ(reference->process(before.data), kResultOk);
    CHostBlock expected(1000);
    ASSERT_EQ(reference->process(expected.data), kResultOk);

    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE("channel " + std::to_string(c));
        EXPECT_EQ(std::vector<double>(next.out[c].begin(), next.out[c].begin() + 1000),
                  std::vector<double>(expected.out[c].begin(), expected.out[c].begin() + 1000));
        EXPECT_NEAR(next.out[c][999], 0.25 * (c + 1), 1e-9);
    }
    // The failure's one line, written by a later call on the main thread.
    EXPECT_EQ(instance().setProcessing(false), kResultOk);
    const std::string line = "ERROR: exception escaping process, answered as a failure: the probe failed";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + "\n");
    EXPECT_EQ(console.lines(), std::vector<std::string>{line});
}

TEST_F(AudioWrapperBlockTest, FlushCallsKeepOnlyTheNewestValueOfAParameter)
{
    processing();
    // The set-up made room for a block's events; the flush calls take no more.
    const int32_t capacity = instance().eventCapacity();
    for (int32_t i = 1; i <= 10000; ++i) {
        CHostBlock flush(0);
        flush.data.inputParameterChanges = changes({{0, {{0, i / 16384.0}}}});
        ASSERT_EQ(instance().process(flush.data), kResultOk);
        held.clear();
    }
    EXPECT_EQ(instance().queuedEventCount(), 1);
    EXPECT_EQ(instance().eventCapacity(), capacity);
    CHostBlock block(10);
    ASSERT_EQ(instance().process(block.data), kResultOk);
    EXPECT_EQ(gains(), std::vector<double>{10000 / 16384.0});
}

TEST_F(AudioWrapperBlockTest, RefusesMalformedCallsAndThenRunsNormally)
{
    struct Case
    {
        const char* name;
        void (*spoil)(CHostBlock&);
    };
    const Case cases[] = {
        {"negative sample count", [](CHostBlock& b) { b.data.numSamples = -1; }},
        {"sample size 2", [](CHostBlock& b) { b.data.symbolicSampleSize = 2; }},
        {"inputs null with a count", [](CHostBlock& b) { b.data.inputs = nullptr; }},
        {"outputs null with a count", [](CHostBlock& b) { b.data.outputs = nullptr; }},
        {"negative bus count", [](CHostBlock& b) { b.data.numOutputs = -1; }},
        {"channels without buffers", [](CHostBlock& b) { b.inputs.channelBuffers64 = nullptr; }},
        {"negative channel count", [](CHostBlock& b) { b.outputs.numChannels = -1; }},
        {"more channels than agreed", [](CHostBlock& b) { b.inputs.numChannels = 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processing();
        CHostBlock bad(100);
        bad.data.inputParameterChanges = changes({{0, {{0, 0.5}}}});
        c.spoil(bad);
        EXPECT_EQ(instance().process(bad.data), kInvalidArgument);
        EXPECT_EQ(instance().queuedEventCount(), 0);
        EXPECT_TRUE(CBlockProbe::seen.empty());
        EXPECT_EQ(bad.out[0][0], 7.0);
        CHostBlock good(100);
        ASSERT_EQ(instance().process(good.data), kResultOk);
        EXPECT_EQ(gains(), std::vector<double>{0.0});
        EXPECT_EQ(good.out[1][99], 2.0);
    }
    // No data at all, through the C interface as a host calls it.
    auto** abi = reinterpret_cast<v3_audio_processor_cpp**>(static_cast<IAudioProcessor*>(&instance()));
    EXPECT_EQ((*abi)->proc.process(abi, nullptr), kInvalidArgument);
}

TEST_F(AudioWrapperBlockTest, WritesTheHostsBuffersInBothSampleSizes)
{
    processing();
    // 32-bit: widened on the way in, narrowed on the way out; channel 1's output buffer
    // missing.
    std::vector<float> in0(300, 0.1f), in1(300, -0.3f), out0(300, 7.0f);
    float* inPointers[2] = {in0.data(), in1.data()};
    float* outPointers[2] = {out0.data(), nullptr};
    CHostBlock block(300);
    block.data.symbolicSampleSize = kSample32;
    block.inputs.channelBuffers32 = inPointers;
    block.outputs.channelBuffers32 = outPointers;
    const uint32_t hostWord = platform::CFlushToZeroGuard::controlWord();
    ASSERT_EQ(instance().process(block.data), kResultOk);
    EXPECT_EQ(platform::CFlushToZeroGuard::controlWord(), hostWord);
    for (float v : out0)
        ASSERT_EQ(v, 0.1f);
    for (const CSliceSeen& s : CBlockProbe::seen)
        EXPECT_EQ(s.mxcsr & platform::CFlushToZeroGuard::kMask, platform::CFlushToZeroGuard::kMask);
    // A mono input: the second output channel is reached by nothing and reads zero.
    CHostBlock mono(50);
    mono.inputs.numChannels = 1;
    ASSERT_EQ(instance().process(mono.data), kResultOk);
    for (int32_t i = 0; i < 50; ++i) {
        ASSERT_EQ(mono.out[0][size_t(i)], 1.0);
        ASSERT_EQ(mono.out[1][size_t(i)], 0.0);
    }
    EXPECT_EQ(mono.out[1][50], 7.0);
}

// The noise generator written out again: one step, then the four 16-bit parts of its
// output as values of k x 2^-57 - 2^-42.
struct CReferenceNoise
{
    uint64_t a, b, c;
    std::vector<double> values(int32_t count)
    {
        std::vector<double> out;
        while (int32_t(out.size()) < count) {
            const uint64_t t = (2 * b + 1) * a;
            const uint64_t r = (t << 32) | (t >> 32);
            c += 0xAAAAAAAAAAAAAAAAull + r;
            b += 0x5555555555555555ull + t;
            const uint64_t word = r ^ b;
            a = t ^ c;
            for (int part = 0; part < 4; ++part)
                out.push_back(std::ldexp(double((word >> (16 * part)) & 0xFFFF), -57) - std::ldexp(1.0, -42));
        }
        out.resize(size_t(count));
        return out;
    }
};

TEST_F(AudioWrapperBlockTest, DenormalNoiseIsAddedToTheInputAndStandsInForMissingChannels)
{
    processing("", {{"use-denorm", "true"}});
    const CDenormNoiseState state = instance().noiseState();
    CReferenceNoise reference{state.a, state.b, state.c};
    CHostBlock block(10);
    block.inPointers[1] = nullptr;  // channel 1 unconnected
    ASSERT_EQ(instance().process(block.data), kResultOk);
    const std::vector<double> first = reference.values(10);
    const std::vector<double> second = reference.values(10);
    for (int32_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(block.out[0][size_t(i)], 1.0 + first[size_t(i)]);
        EXPECT_EQ(block.out[1][size_t(i)], second[size_t(i)]);
        EXPECT_LE(std::fabs(block.out[1][size_t(i)]), std::ldexp(1.0, -42));
        EXPECT_NE(block.out[1][size_t(i)], 0.0);
    }
    // A second instance has a generator of its own.
    CEffect other;
    EXPECT_NE((*other).noiseState().a, instance().noiseState().a);
}

TEST_F(AudioWrapperBlockTest, AnAllSilentSidechainCountsAsAbsent)
{
    struct Case
    {
        const char* name;
        uint64 silenceFlags;
        int32_t inputs;
        int32_t sidechain;
    };
    const Case cases[] = {
        {"both channels silent", 0x3, 2, 0},
        {"silent above its channels too", ~uint64(0), 2, 0},
        {"one channel sounding", 0x1, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processing("", {{"use-sidechain", "true"}});
        CRecordingBaseConnector* connector =
            dynamic_cast<CRecordingBaseConnector*>(instance().root()->findObject(CString("plugin.interface-base-connector")));
        ASSERT_NE(connector, nullptr);
        // A first block with a sounding sidechain, then the case's.
        for (uint64 flags : {uint64(0), c.silenceFlags}) {
            connector->forget();
            CHostBlock block(16);
            AudioBusBuffers buses[2] = {block.inputs, block.inputs};
            buses[1].silenceFlags = flags;
            block.data.inputs = buses;
            block.data.numInputs = 2;
            ASSERT_EQ(instance().process(block.data), kResultOk);
        }
        EXPECT_EQ(instance().getInputChannelCount(), c.inputs);
        EXPECT_EQ(instance().getSidechainChannelCount(), c.sidechain);
        // The second block changes the layout only when the sidechain falls silent; only a
        // change tells the clients.
        const bool changed = c.sidechain == 0;
        EXPECT_EQ(connector->names(), changed ? std::vector<std::string>{"update-io-channel-counts"}
                                              : std::vector<std::string>{});
    }
}

// One sample through the graph and one through each of the oversampling hand-over's
// spare copies at each.
TEST_F(AudioWrapperBlockTest, StartAndStopEachPrimeOneSampleSlice)
{
    processing();
    ASSERT_EQ(instance().setProcessing(false), kResultOk);
    ASSERT_EQ(instance().setProcessing(true), kResultOk);
    EXPECT_EQ(lengths(), std::vector<int32_t>(2 * COversamplingHandover::kCopies, 1));
}

// A start primes the graph for the channels the host agreed on, so the first block,
// carrying them, changes no layout: a layout changed by a block rebuilds the graph
// while the signal runs, and filters rebuilt then start from that block's first sample
// rather than from the silence of the priming.
TEST_F(AudioWrapperBlockTest, AStartPrimesForTheAgreedChannels)
{
    struct Case
    {
        const char* name;
        SpeakerArrangement input;
        SpeakerArrangement output;
        bool throughSetup;  // started by setupProcessing, else by setProcessing
    };
    const Case cases[] = {
        {"mono in, stereo out, set-up", kMono, kStereo, true},
        {"mono in, stereo out, start", kMono, kStereo, false},
        {"mono, set-up", kMono, kMono, true},
        {"stereo, start", kStereo, kStereo, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processing();
        ASSERT_EQ(instance().setProcessing(false), kResultOk);
        SpeakerArrangement input = c.input;
        SpeakerArrangement output = c.output;
        ASSERT_EQ(instance().setBusArrangements(&input, 1, &output, 1), kResultTrue);
        CRecordingBaseConnector* connector =
            dynamic_cast<CRecordingBaseConnector*>(instance().root()->findObject(CString("plugin.interface-base-connector")));
        ASSERT_NE(connector, nullptr);
        CBlockProbe::seen.clear();
        if (c.throughSetup) {
            ProcessSetup setup{kRealtime, kSample64, 4096, 48000.0};
            ASSERT_EQ(instance().setupProcessing(setup), kResultOk);
        }
        ASSERT_EQ(instance().setProcessing(true), kResultOk);
        const int32_t inputs = c.input == kMono ? 1 : 2;
        // The start's priming (after the set-up's warm-up slices, or a start's own when the
        // channels differ from the set-up's, all of the same layout).
        ASSERT_GE(CBlockProbe::seen.size(), 1u);
        for (const auto& seen : CBlockProbe::seen)
            EXPECT_EQ(seen.channels, inputs);
        EXPECT_EQ(instance().getOutputChannelCount(), c.output == kMono ? 1 : 2);

        connector->forget();
        CHostBlock block(16);
        block.inputs.numChannels = inputs;
        block.outputs.numChannels = c.output == kMono ? 1 : 2;
        ASSERT_EQ(instance().process(block.data), kResultOk);
        EXPECT_EQ(CBlockProbe::seen.back().channels, inputs);
        EXPECT_EQ(connector->names(), std::vector<std::string>{});
    }
}

// A bus arrangement only agrees the channels, in whatever state the host proposes it:
// the graph runs no slice for it (the probe sees none) and its stream time stands still,
// as hosts probe many layouts on their UI thread. The warm-up the new channels need runs
// once, at the activation: the probe then sees slices of the agreed channels; activated
// again at the same channels, it sees none.
TEST_F(AudioWrapperBlockTest, ABusArrangementRunsNoSliceAndItsWarmUpRunsAtTheActivation)
{
    processing();
    struct Case
    {
        const char* name;
        std::function<void()> before;  // from the state the case before left
    };
    const Case cases[] = {
        {"set up and started, inactive", [] {}},
        {"processing stopped", [&] { ASSERT_EQ(instance().setProcessing(false), kResultOk); }},
        {"deactivated after an activation",
         [&] {
             ASSERT_EQ(instance().setActive(true), kResultOk);
             ASSERT_EQ(instance().setActive(false), kResultOk);
         }},
    };
    struct Arrangement
    {
        SpeakerArrangement input;
        SpeakerArrangement output;
    };
    const Arrangement arrangements[] = {{kMono, kMono}, {kStereo, kStereo}, {kMono, kStereo}, {kMono, kMono}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        CBlockProbe::seen.clear();
        const double streamTime = instance().env()->processingTime;
        for (const Arrangement& a : arrangements) {
            SpeakerArrangement input = a.input;
            SpeakerArrangement output = a.output;
            ASSERT_EQ(instance().setBusArrangements(&input, 1, &output, 1), kResultTrue);
            EXPECT_EQ(instance().getInputChannelCount(), a.input == kMono ? 1 : 2);
            EXPECT_EQ(instance().getOutputChannelCount(), a.output == kMono ? 1 : 2);
        }
        EXPECT_EQ(lengths(), std::vector<int32_t>{}) << "a slice ran";
        EXPECT_EQ(instance().env()->processingTime, streamTime);

        // The agreed channels (mono) differ from the last warm-up's (stereo, or mono
        // after the case before warmed it up, stereo again at its first arrangement).
        ASSERT_EQ(instance().setActive(true), kResultOk);
        ASSERT_FALSE(CBlockProbe::seen.empty()) << "no warm-up at the activation";
        for (const CSliceSeen& seen : CBlockProbe::seen)
            EXPECT_EQ(seen.channels, 1);
        ASSERT_EQ(instance().setActive(false), kResultOk);
        CBlockProbe::seen.clear();
        ASSERT_EQ(instance().setActive(true), kResultOk);
        EXPECT_EQ(lengths(), std::vector<int32_t>{}) << "the same channels warmed up again";
        ASSERT_EQ(instance().setActive(false), kResultOk);
        // Back to stereo for the next case, warmed up there.
        SpeakerArrangement stereo = kStereo;
        ASSERT_EQ(instance().setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
        ASSERT_EQ(instance().setActive(true), kResultOk);
        ASSERT_EQ(instance().setActive(false), kResultOk);
    }
}

// A start while processing runs leaves the channel state of the blocks alone.
TEST_F(AudioWrapperBlockTest, AStartWhileProcessingKeepsTheBlocksChannels)
{
    processing();
    CHostBlock block(16);
    block.inputs.numChannels = 1;
    ASSERT_EQ(instance().process(block.data), kResultOk);
    ASSERT_EQ(instance().getInputChannelCount(), 1);
    ASSERT_EQ(instance().setProcessing(true), kResultOk);
    EXPECT_EQ(instance().getInputChannelCount(), 1);
    ASSERT_EQ(instance().setProcessing(false), kResultOk);
    ASSERT_EQ(instance().setProcessing(true), kResultOk);
    EXPECT_EQ(instance().getInputChannelCount(), 2);
}

// Records the value of element 0 of group 0 at every change of one parameter.
class CWriteCounter : public CUpdateListener
{
public:
    CWriteCounter(CAudioParamCollector* collector, CAudioParam* param) : mParam(param)
    {
        setNotifier(collector, int64_t(reinterpret_cast<intptr_t>(param)));
    }
    ~CWriteCounter() override { setNotifier(nullptr); }
    void update(const CUpdateRecord*) override { writes.push_back(mParam->values().value(0, 0)); }
    void reset() { writes.clear(); }

    std::vector<double> writes;

private:
    CAudioParam* mParam;
};

TEST_F(AudioWrapperBlockTest, HostInformationIsWrittenOnlyWhenItChanges)
{
    const std::string records = R"(
        <audio:param name="host-oversampling-mode" element-size="1" converter="real" min-values="-3" max-values="3"
            def-values="0.5" is-global="true"/>
        <audio:param name="host-bpm" element-size="1" converter="real" min-values="0" max-values="1000"
            def-values="0" is-global="true"/>
        <audio:param name="host-latency-change" element-size="1" converter="real" min-values="0" max-values="1"
            def-values="0.5" is-global="true"/>)";
    struct Case
    {
        const char* name;
        double rate;
        const char* level;   // "oversampling-level", null: absent
        const char* forced;  // "force-auto-oversampling", null: absent
        double mode;  // 0.5: nothing written (mode 0 is the mode already sent)
    };
    const Case cases[] = {
        {"44.1 kHz level 1", 44100.0, "1", nullptr, 2.0},
        {"44.1 kHz level 1 forced", 44100.0, "1", "1", -2.0},
        {"96 kHz", 96000.0, nullptr, nullptr, 1.0},
        {"192 kHz", 192000.0, "1", nullptr, 0.5},
        {"level 3 at 44.1 kHz", 44100.0, "3", nullptr, 3.0},
        {"level not a number", 96000.0, "x", nullptr, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAppData::writeString(CAppDataGroup::global(), "oversampling-level", c.level ? c.level : "1", nullptr);
        CAppData::writeString(CAppDataLocal::global(), "force-auto-oversampling", c.forced ? c.forced : "0",
                              nullptr);
        processing(records, {{"auto-oversampling-rtmode", "1"}, {"use-host-bpm", "true"}});
        CAudioParam* mode = instance().paramCollector()->getParam("plugin.modMain.host-oversampling-mode");
        // Realtime with "auto-oversampling-rtmode" 1 is mode 0, the mode already sent.
        EXPECT_EQ(mode->values().value(0, 0), 0.5);
        ProcessSetup setup{kOffline, kSample64, 4096, c.rate};
        ASSERT_EQ(instance().setupProcessing(setup), kResultOk);
        EXPECT_EQ(mode->values().value(0, 0), c.mode);
    }
    // Written values, counted by a listener on each record.
    CAudioParamCollector* collector = instance().paramCollector();
    CWriteCounter bpm(collector, collector->getParam("plugin.modMain.host-bpm"));
    CWriteCounter offline(collector, collector->getParam("plugin.modMain.host-offline"));
    CWriteCounter latency(collector, collector->getParam("plugin.modMain.host-latency-change"));
    ProcessSetup realtime{kRealtime, kSample64, 4096, 48000.0};
    ASSERT_EQ(instance().setupProcessing(realtime), kResultOk);
    offline.reset();
    ProcessContext context{};
    context.tempo = 120.0;
    for (int32_t mode : {kRealtime, kOffline, kOffline}) {
        CHostBlock block(10);
        block.data.processContext = &context;
        block.data.processMode = mode;
        ASSERT_EQ(instance().process(block.data), kResultOk);
    }
    EXPECT_EQ(bpm.writes, (std::vector<double>{120.0}));
    EXPECT_EQ(offline.writes, (std::vector<double>{1.0}));

    latency.reset();
    instance().onLatencyChanged();
    instance().onLatencyChanged();
    instance().getLatencySamples();
    instance().getLatencySamples();
    EXPECT_EQ(latency.writes, (std::vector<double>{1.0, 1.0, 0.0}));
}

TEST_F(AudioWrapperBlockTest, TheFirstSliceStampsTheBlockForTheEditors)
{
    constexpr double kRate = 48000.0;
    struct Case
    {
        const char* name;
        int32_t samples;
        std::vector<CParamPoint> points;  // of host parameter 0
        int32_t firstSlice;
    };
    const Case cases[] = {
        {"no events", 1300, {}, 512},
        {"an event at 0", 1000, {{0, 0.5}}, 512},
        {"an event at 100", 1000, {{100, 0.5}}, 100},
        {"a short block", 37, {}, 37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processing();
        CAudioEnv* env = instance().env();
        {
            platform::CSpinLockGuard guard(env->lock);
            env->requestedVizRate = 24.0;
        }
        const double before = env->processingTime;
        CHostBlock block(c.samples);
        if (!c.points.empty())
            block.data.inputParameterChanges = changes({{0, c.points}});
        ASSERT_EQ(instance().process(block.data), kResultOk);
        // The stamp is the end of the first slice, whatever the later slices do.
        EXPECT_EQ(env->vizStamp, before + c.firstSlice / kRate);
        EXPECT_EQ(env->vizRate, 24.0);
        EXPECT_DOUBLE_EQ(env->processingTime, before + c.samples / kRate);

        // A call without samples hands nothing over.
        const double stamp = env->vizStamp;
        {
            platform::CSpinLockGuard guard(env->lock);
            env->requestedVizRate = 12.0;
        }
        CHostBlock flush(0);
        ASSERT_EQ(instance().process(flush.data), kResultOk);
        EXPECT_EQ(env->vizStamp, stamp);
        EXPECT_EQ(env->vizRate, 24.0);
    }
    // Starting primes one sample: the stamp is one sample on, the requested rate taken.
    ASSERT_EQ(instance().setProcessing(false), kResultOk);
    CAudioEnv* env = instance().env();
    const double before = env->processingTime;
    ASSERT_EQ(instance().setProcessing(true), kResultOk);
    EXPECT_EQ(env->vizStamp, before + 1.0 / kRate);
    EXPECT_EQ(env->vizRate, 12.0);
}

TEST_F(AudioWrapperBlockTest, ListenerRequestsReachTheAudioSideWithTheNextBlock)
{
    processing();
    CAudioVizCollector* collector = instance().vizCollector();
    CAudioVizCollector::CListener* listener = collector->findOrAddLocalListener(CString("meter"));
    collector->queueAddListener(listener);
    EXPECT_EQ(listener->totalCount, 0) << "nothing before a block";
    CHostBlock block(16);
    ASSERT_EQ(instance().process(block.data), kResultOk);
    EXPECT_EQ(listener->totalCount, 1);
    // A call without samples leaves the request waiting.
    collector->queueRemoveListener(listener);
    CHostBlock flush(0);
    ASSERT_EQ(instance().process(flush.data), kResultOk);
    EXPECT_EQ(listener->totalCount, 1);
    ASSERT_EQ(instance().process(block.data), kResultOk);
    EXPECT_EQ(listener->totalCount, 0);
}

// Interleaved host buffers (VST3 hands none over; the input step takes them for other
// bindings): sample i of channel c is element (offset + i) x count + c of buffer 0.
TEST_F(AudioWrapperBlockTest, ReadsInterleavedInputs)
{
    constexpr int32_t kLength = 7;
    constexpr int32_t kOffset = 3;
    std::vector<double> frames64;
    std::vector<float> frames32;
    for (int32_t i = 0; i < 2 * (kOffset + kLength); ++i) {
        frames64.push_back(0.5 + i / 64.0);
        frames32.push_back(float(-0.25 - i / 32.0));
    }
    void* buffers64[1] = {frames64.data()};
    void* buffers32[1] = {frames32.data()};
    struct Case
    {
        const char* name;
        bool noise;
        bool is64;
        int32_t first;
        int32_t count;
    };
    const Case cases[] = {
        {"64-bit, two channels",              false, true,  0, 2},
        {"32-bit, two channels",              false, false, 0, 2},
        {"one channel reads like a plain one", false, true,  1, 1},
        {"noise added after the copy",        true,  true,  0, 2},
        {"32-bit with noise",                 true,  false, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processing("", {{"use-denorm", c.noise ? "true" : "false"}});
        CHostBlock layout(8);  // two input channels on the link
        ASSERT_EQ(instance().process(layout.data), kResultOk);
        const CDenormNoiseState state = instance().noiseState();
        CReferenceNoise reference{state.a, state.b, state.c};
        instance().readInputs(c.is64 ? buffers64 : buffers32, kLength, kOffset, {c.is64, true}, c.first, c.count);
        CAudioProcessLink* link = instance().inputLink();
        EXPECT_EQ(link->blockLength, kLength);
        for (int32_t k = 0; k < c.count; ++k) {
            SCOPED_TRACE(k);
            const std::vector<double> noise = c.noise ? reference.values(kLength) : std::vector<double>(kLength, 0.0);
            CAudioProcessChannel* record = link->keyTable[c.first + k];
            ASSERT_NE(record, nullptr);
            ASSERT_NE(record->buffer, nullptr);
            for (int32_t i = 0; i < kLength; ++i) {
                const int32_t at = (kOffset + i) * c.count + k;
                const double sample = c.is64 ? frames64[size_t(at)] : double(frames32[size_t(at)]);
                EXPECT_EQ(record->buffer[i], sample + noise[size_t(i)]) << "sample " << i;
            }
            CAudioBufferPool::release(record->buffer);
            record->buffer = nullptr;
        }
    }
}

// The VST3 call as a host makes it, on a graph that passes its input delayed by its
// latency: the output is the input delayed by the reported latency, sample for sample
// without "use-denorm" and within the noise's 2^-42 with it, in any block split, at both
// sample sizes and two rates; never a non-finite sample; the host's floating-point mode
// the same after every call.
template <class Sample>
void expectDelayedInput(CAudioWrapperVST3& instance, int32_t sampleSize, double rate,
                        const std::vector<int32_t>& lengths, bool noise)
{
    CSignalRun<Sample> run;
    auto** processor = reinterpret_cast<v3_audio_processor**>(static_cast<IAudioProcessor*>(&instance));
    ASSERT_NO_FATAL_FAILURE(runSignal(processor, sampleSize, rate, lengths, run));
    const int32_t latency = run.latency;
    EXPECT_EQ(latency, CBlockProbe::delay);
    int32_t differing = 0;
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < CSignalRun<Sample>::kSignalLength; ++i) {
            const Sample seen = run.output[c][size_t(i)];
            const Sample expected = i < latency ? Sample(0) : run.input[c][size_t(i - latency)];
            ASSERT_TRUE(std::isfinite(seen)) << "channel " << c << ", sample " << i;
            if (!noise) {
                ASSERT_EQ(seen, expected) << "channel " << c << ", sample " << i;
                continue;
            }
            // Narrowed to 32 bits the noise may round away; at 64 bits it stays.
            ASSERT_LE(std::fabs(double(seen) - double(expected)),
                      std::ldexp(1.0, -42) + std::fabs(double(expected)) * std::numeric_limits<Sample>::epsilon())
                << "channel " << c << ", sample " << i;
            differing += seen != expected;
        }
    }
    if (noise && sizeof(Sample) == sizeof(double)) {
        EXPECT_GT(differing, CSignalRun<Sample>::kSignalLength);
    }
}

TEST_F(AudioWrapperBlockTest, PassesTheInputDelayedByTheLatencyInAnyBlockSplit)
{
    for (bool noise : {false, true}) {
        for (const CBlockSplit& c : blockSplits()) {
            for (double rate : {44100.0, 48000.0}) {
                SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(rate) + (noise ? " with noise" : ""));
                CBlockProbe::delay = 100;
                processing("", {{"use-denorm", noise ? "true" : "false"}});
                expectDelayedInput<float>(instance(), kSample32, rate, c.lengths, noise);
                processing("", {{"use-denorm", noise ? "true" : "false"}});
                expectDelayedInput<double>(instance(), kSample64, rate, c.lengths, noise);
            }
        }
    }
}

// The editor's thread asks for visualisation data, listens and unlistens, and changes a
// parameter while the audio thread processes blocks: every field the two share is
// handed over under the environment's spin lock (the ThreadSanitizer build checks it),
// and the rate requested last is the one in effect after the next block.
class AudioWrapperBlockThreads : public AudioWrapperBlockTest
{
};

TEST_F(AudioWrapperBlockThreads, EditorRequestsMeetTheBlocksUnderTheEnvironmentLock)
{
    processing();
    CAudioVizCollector* viz = instance().vizCollector();
    CAudioVizCollector::CListener* listener = viz->findOrAddLocalListener(CString("meter"));
    CAudioParam* gain = instance().paramCollector()->getParam(CString("plugin.modMain.gain"));
    constexpr int32_t kRounds = 300;
    std::atomic<bool> editorDone{false};
    std::thread editor([&] {
        for (int32_t i = 0; i < kRounds; ++i) {
            CWriteSeqBuffer reply;
            EXPECT_EQ(takeMessage(viz->writeVizData(reply, 10.0 + i % 20)), "");
            if (i % 2 == 0)
                viz->queueAddListener(listener);
            else
                viz->queueRemoveListener(listener);
            gain->setValue(0, nullptr, nullptr, (i % 100) / 100.0);
        }
        editorDone = true;
    });
    while (!editorDone) {
        CHostBlock block(64);
        ASSERT_EQ(instance().process(block.data), kResultOk);
    }
    editor.join();
    CHostBlock block(64);
    ASSERT_EQ(instance().process(block.data), kResultOk);
    EXPECT_EQ(instance().env()->vizRate, 10.0 + (kRounds - 1) % 20);
    EXPECT_EQ(listener->totalCount, 0) << "as many unlistens as listens";
    EXPECT_EQ(gains().back(), ((kRounds - 1) % 100) / 100.0);
}

// ---- automation never waits ---------------------------------------------------------------

// The values one parameter record takes on the changing side, in order.
class CValueRecorder : public CUpdateListener
{
public:
    explicit CValueRecorder(CAudioParam* param)
    {
        setNotifier(param->collector(), int64_t(reinterpret_cast<intptr_t>(param)));
    }
    ~CValueRecorder() override { setNotifier(nullptr); }
    void update(const CUpdateRecord* record) override
    {
        const auto* change = static_cast<const CAudioParamUpdate*>(record)->change;
        if (change->elementCount > 0 && change->values)
            values.push_back(change->values[0]);
    }
    std::vector<double> values;
};

// Another thread (an editor) holds one of the locks a host value's change takes: the
// blocks with automation neither wait for it nor lose a value. Each value is carried
// from block to block while the lock is held, and once it is free the next block applies
// them all, in the host's order, before its first slice.
class AudioWrapperAutomationThreads : public AudioWrapperBlockTest
{
};

TEST_F(AudioWrapperAutomationThreads, AHeldLockCarriesTheValuesInOrderToALaterBlock)
{
    struct Case
    {
        const char* name;
        // Takes and releases the lock on the editor's thread.
        std::function<void(CAudioParam*)> lock, unlock;
    };
    const Case cases[] = {
        {"the parameter's lock", [](CAudioParam* p) { p->acquireMutex(); },
         [](CAudioParam* p) { p->mutex().unlock(); }},
        {"the listeners' mutex", [](CAudioParam* p) { p->collector()->notifyMutex().lock(); },
         [](CAudioParam* p) { p->collector()->notifyMutex().unlock(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processing();
        CAudioParam* gain = instance().paramCollector()->getParam(CString("plugin.modMain.gain"));
        CValueRecorder recorder(gain);
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false, processed = false;
        std::thread editor([&] {
            c.lock(gain);
            std::unique_lock<std::mutex> lock(mutex);
            held = true;
            changed.notify_all();
            // A block that waits for the lock would never come back: give up after a
            // while so that the test fails instead of hanging.
            changed.wait_for(lock, std::chrono::seconds(20), [&] { return processed; });
            c.unlock(gain);
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return held; });
        }
        const std::vector<std::vector<CParamPoint>> blocks = {{{0, 0.125}, {32, 0.25}}, {{10, 0.375}}, {{0, 0.5}}};
        CThreadCalls seen;
        for (const auto& points : blocks) {
            CHostBlock block(64);
            block.data.inputParameterChanges = changes({{0, points}});
            CThreadCallCount calls;
            EXPECT_EQ(instance().process(block.data), kResultOk);
            seen.lockCalls += calls.count().lockCalls;
        }
        const std::vector<double> whileHeld = gains();
        EXPECT_TRUE(std::all_of(whileHeld.begin(), whileHeld.end(), [](double g) { return g == 0.0; }))
            << "nothing applied while the lock is held";
        {
            std::lock_guard<std::mutex> lock(mutex);
            processed = true;
            changed.notify_all();
        }
        editor.join();
        EXPECT_EQ(seen.lockCalls, 0u) << "the blocks took a lock that may wait";

        CBlockProbe::seen.clear();
        CHostBlock after(64);
        ASSERT_EQ(instance().process(after.data), kResultOk);
        EXPECT_EQ(recorder.values, (std::vector<double>{0.125, 0.25, 0.375, 0.5}));
        EXPECT_EQ(gains(), std::vector<double>{0.5});
    }
}

// Automation on the audio thread while the editor's thread changes the same parameter
// and others through the same locks: no block waits on a lock, and the
// value the host sent last is the one in effect once the editor stops.
TEST_F(AudioWrapperAutomationThreads, AutomationBesideAnEditingThreadWaitsOnNoLock)
{
    processing();
    CAudioParam* gain = instance().paramCollector()->getParam(CString("plugin.modMain.gain"));
    CAudioParam* mark = instance().paramCollector()->getParam(CString("plugin.modMain.mark"));
    CPacedEditor pace;
    std::thread editor([&] {
        for (int32_t i = 0; pace.nextRound(); ++i) {
            gain->setValue(0, nullptr, nullptr, (i % 10) / 10.0);
            mark->setValue(0, nullptr, nullptr, double(i % 100));
        }
    });
    // Blocks beside the editor still make a few blocking lock calls on mutexes the editor
    // does not hold (none of them has ever had to wait): what is asserted is that no block
    // waits; the calls are counted for the record.
    uint64_t lockWaits = 0;
    for (int32_t i = 0; i < 400; ++i) {
        CHostBlock block(64);
        block.data.inputParameterChanges = changes({{0, {{0, (i % 8) / 8.0}, {40, (i % 5) / 5.0}}}});
        CThreadCallCount calls;
        EXPECT_EQ(instance().process(block.data), kResultOk);
        lockWaits += calls.count().lockWaits;
        pace.blockDone();
    }
    pace.finish();
    editor.join();
    EXPECT_EQ(lockWaits, 0u);
    CHostBlock last(64);
    last.data.inputParameterChanges = changes({{0, {{0, 0.625}}}});
    ASSERT_EQ(instance().process(last.data), kResultOk);
    EXPECT_EQ(CBlockProbe::seen.back().gain, 0.625);
}

} // namespace
} // namespace zek::test
