// The VST3 class in process, configured from the tests' own shared trees: a failed and a
// repeated initialize, the buses it negotiates with sidechain and symmetric I/O, the
// calls it refuses, start and stop, and the channel context.

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "support/AudioWrapperRig.h"
#include "support/AudioWrapperVST3Instance.h"
#include "support/ClassTables.h"
#include "support/RecordingConsole.h"
#include "support/SystemAllocations.h"
#include "support/ThrowingTeardown.h"
#include "support/vst3/AttributeList.h"
#include "tools/vst3host/HostApplication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zek::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// A bus as "name channels type flags".
std::string busText(CAudioWrapperVST3& effect, MediaType type, BusDirection direction, int32 index)
{
    // Zeroed first, so no field is read unset. The text packs four fields: "Audio In 2 main 1" is
    // the name, two channels, a main bus, and the flag value 1, the SDK's bit for a bus that is
    // active by default.
    BusInfo info{};
    if (effect.getBusInfo(type, direction, index, info) != kResultTrue)
        return "none";
    return utf8(CSystem::fromUTF16(info.name, 128)) + " " + std::to_string(info.channelCount) + " " +
           (info.busType == kMain ? "main" : "aux") + " " + std::to_string(info.flags);
}

std::vector<std::string> busesOf(CAudioWrapperVST3& effect)
{
    // The order is fixed by the loops: audio inputs, audio outputs, event inputs, event outputs,
    // in bus index order. The expected lists below are compared whole, so they rely on it.
    std::vector<std::string> out;
    for (MediaType type : {kAudio, kEvent}) {
        for (BusDirection direction : {kInput, kOutput}) {
            for (int32 i = 0; i < effect.getBusCount(type, direction); ++i)
                out.push_back(busText(effect, type, direction, i));
        }
    }
    return out;
}

std::vector<std::string> texts(const CStringArray& array)
{
    std::vector<std::string> out;
    for (int i = 0; i < array.count(); ++i)
        out.push_back(utf8(array[i]));
    return out;
}

// A host's stream that fails by throwing, as a stream written in C++ may.
class CThrowingStream final : public FObject, public IBStream
{
public:
    OBJ_METHODS(CThrowingStream, FObject)
    REFCOUNT_METHODS(FObject)

    tresult read(void*, int32, int32*) override
    {
        // The exception and the heap copy of its text are made before the hook runs, because the
        // hook may make the heap refuse from then on.
        std::runtime_error error("the stream is gone");
        if (beforeThrowing)
            beforeThrowing();
        // Throws a copy of the prepared exception; copying a std::runtime_error cannot itself
        // throw, so the text arrives even while allocations are refused.
        throw error;
    }
    tresult write(void*, int32, int32*) override { throw std::runtime_error("the stream is gone"); }
    tresult seek(int64, int32, int64*) override { throw std::runtime_error("the stream is gone"); }
    tresult tell(int64*) override { throw std::runtime_error("the stream is gone"); }

    // Runs just before read throws (its exception made already).
    std::function<void()> beforeThrowing;

protected:
    void* findInterface(const TUID iid) override
    {
        // IBStream is answered here, and other interface ids fall through to FObject.
        if (void* found = findListedInterface<IBStream>(this, iid))
            return found;
        return FObject::findInterface(iid);
    }
};

// Host parameter changes whose reading throws, as a host object gone wrong.
class CThrowingParameterChanges final : public FObject, public IParameterChanges
{
public:
    OBJ_METHODS(CThrowingParameterChanges, FObject)
    REFCOUNT_METHODS(FObject)

    int32 getParameterCount() override { throw std::runtime_error("the queue is gone"); }
    IParamValueQueue* getParameterData(int32) override { throw std::runtime_error("the queue is gone"); }
    IParamValueQueue* addParameterData(const ParamID&, int32&) override
    {
        throw std::runtime_error("the queue is gone");
    }

protected:
    void* findInterface(const TUID iid) override
    {
        if (void* found = findListedInterface<IParameterChanges>(this, iid))
            return found;
        return FObject::findInterface(iid);
    }
};

// Holds one fake host context and one plug-in instance per test. A test goes through
// initialized(), or calls load() and initialize() itself when the first initialize is what it
// examines; after the base's teardown the ledger must report no reference on the host objects.
class AudioWrapperVST3Test : public AudioWrapperTreeTest
{
protected:
    // The instance is owned here and not by the base, so this is how the base can drop it.
    void releaseInstance() override { effect.reset(); }
    void TearDown() override
    {
        AudioWrapperTreeTest::TearDown();
        EXPECT_EQ(ledger.checkReferences(), std::vector<std::string>{});
    }
    // A host context of the fake host's kind, as the instance keeps it while initialised.
    FUnknown* context() { return reinterpret_cast<FUnknown*>(application->context()); }
    // A new instance on the markup, initialised; the connector's records forgotten.
    void initialized(const CWrapperMarkup& markup = {})
    {
        // The markup has to be loaded before the instance initialises, since the instance takes
        // its configuration from the shared tree. Table tests call this once per row, so no row
        // sees the arrangement or rate set by the row before.
        load(markup);
        effect = std::make_unique<CEffect>();
        // ASSERT_EQ needs a function that returns void, and on failure it leaves this helper, not
        // the calling test.
        ASSERT_EQ((*effect)->initialize(context()), kResultOk);
        // Drops what initialize sent to the connector, so names() later lists what the test's own
        // calls caused.
        connector()->forget();
    }
    CRecordingBaseConnector* connector() const
    {
        // Looked up afresh on each call because the tree belongs to the current instance. The
        // result is null when the path is not found or the object is not the recording kind.
        return dynamic_cast<CRecordingBaseConnector*>(
            (*effect)->root()->findObject(CString("plugin.interface-base-connector")));
    }
    // Two steps: the unique_ptr gives the CEffect, and the CEffect gives the wrapper.
    CAudioWrapperVST3& instance() { return **effect; }

    vst3host::CHostObjectLedger ledger;  // before the host objects and the instance
    vst3host::CHostRef<vst3host::CHostApplication> application =
        vst3host::makeHostObject<vst3host::CHostApplication>(ledger, "in-process host");
    // Declared last, so it is destroyed first, while the host application and the ledger still
    // exist.
    std::unique_ptr<CEffect> effect;
};

// ---- initialize ---------------------------------------------------------------------------

TEST_F(AudioWrapperVST3Test, AFailedInitializeShowsTheErrorAndTheNextConfiguresAgain)
{
    CWrapperMarkup faulty;
    faulty.projectChanges = {{"plugin-intchannel-count", "0"}};
    load(faulty);
    effect = std::make_unique<CEffect>();
    {
        // Lives in its own block, so the recording ends before the second, sound initialize.
        CRecordingConsole console;
        EXPECT_EQ(instance().initialize(context()), kResultFalse);
        const std::vector<std::string> lines = console.lines();
        // Searched for among the lines, not compared with the whole list, so other lines logged by
        // the failing initialize do not matter.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Invalid 'plugin-intchannel-count' attribute value."),
                  lines.end());
    }
    // A failed attempt must not count as the one configuration, or the next initialize would skip
    // reading the tree and run unconfigured.
    EXPECT_FALSE(instance().isInitializedOnce());
    EXPECT_TRUE(busesOf(instance()).empty());

    // The same instance is initialised again, now with default markup in the shared tree, so
    // success here shows that nothing of the refused value stuck.
    auto soundTree = std::make_unique<CWrapperSharedTree>(CWrapperMarkup{}.xml());
    ASSERT_EQ(soundTree->error(), "");
    EXPECT_EQ(instance().initialize(context()), kResultOk);
    EXPECT_TRUE(instance().isInitializedOnce());
    EXPECT_EQ(instance().getInternalChannelCount(), 8);
    // Audio in, audio out and MIDI in: the failed attempt left no bus behind to be counted twice.
    EXPECT_EQ(busesOf(instance()).size(), 3u);
    // Released by hand, because soundTree is a local and would otherwise go before the fixture's
    // member. The instance has to go before the tree it was configured from.
    effect.reset();
    soundTree.reset();
}

TEST_F(AudioWrapperVST3Test, RepeatedInitializeConfiguresOnceAndAddsTheBusesOnce)
{
    // Recording starts before the first initialize, so the line that marks a configuration is
    // among those counted at the end.
    CRecordingConsole console;
    initialized();
    const std::vector<std::string> buses = {"Audio In 2 main 1", "Audio Out 2 main 1", "MIDI In 1 main 1"};
    EXPECT_EQ(busesOf(instance()), buses);
    // Without terminate: refused, nothing added.
    EXPECT_EQ(instance().initialize(context()), kResultFalse);
    EXPECT_EQ(busesOf(instance()), buses);
    // terminate removes the buses, initialize adds them again, without configuring again.
    EXPECT_EQ(instance().terminate(), kResultOk);
    EXPECT_TRUE(busesOf(instance()).empty());
    EXPECT_EQ(instance().initialize(context()), kResultOk);
    EXPECT_EQ(busesOf(instance()), buses);
    // Counts the lines that start with the prefix (rfind from position 0 is a starts-with test).
    // There were three initialize calls, one of them refused and one after terminate, yet the sum
    // must be 1.
    int configurations = 0;
    for (const std::string& line : console.lines())
        configurations += line.rfind("CAudioWrapper init time:", 0) == 0 ? 1 : 0;
    EXPECT_EQ(configurations, 1);
    // The unit's program list and the program parameter share one id, and both must survive
    // terminate and the second initialize. The selected unit is the root unit, 0.
    EXPECT_EQ(instance().unit().programListId, 999);
    EXPECT_EQ(instance().programParameterTag(), 999);
    EXPECT_EQ(instance().getSelectedUnit(), 0);
}

TEST_F(AudioWrapperVST3Test, WithoutAContextASecondInitializeIsRefusedToo)
{
    load(CWrapperMarkup{});
    effect = std::make_unique<CEffect>();
    // With a null context there is no stored context by which a repeated call could be recognised,
    // so the refusal on the next line has to rest on something else.
    ASSERT_EQ(instance().initialize(nullptr), kResultOk);
    EXPECT_EQ(instance().initialize(nullptr), kResultFalse);
    // Still three, not six: the refused call added no buses.
    EXPECT_EQ(busesOf(instance()).size(), 3u);
}

TEST_F(AudioWrapperVST3Test, WithASidechainInitializeAddsItsBus)
{
    CWrapperMarkup markup;
    markup.projectChanges = {{"use-sidechain", "true"}};
    initialized(markup);
    // The sidechain follows the main input, at input index 1. It is an aux bus with flags 0, so it
    // is not active by default and the host has to switch it on.
    EXPECT_EQ(busesOf(instance()), (std::vector<std::string>{"Audio In 2 main 1", "Sidechain 2 aux 0",
                                                             "Audio Out 2 main 1", "MIDI In 1 main 1"}));
}

TEST_F(AudioWrapperVST3Test, AnswersToItsClassNames)
{
    initialized();
    EXPECT_STREQ(instance().isA(), "CAudioWrapperVST3");
    // Walks up the class chain to FObject; isTypeOf asks the base classes unless told otherwise.
    for (const char* name : {"CAudioWrapperVST3", "SingleComponentEffect", "EditController", "ComponentBase", "FObject"})
        EXPECT_TRUE(instance().isTypeOf(name)) << name;
    // With false the question is about the exact class, so the name of a direct or distant base no
    // longer matches.
    EXPECT_FALSE(instance().isTypeOf("SingleComponentEffect", false));
    EXPECT_FALSE(instance().isTypeOf("CPluginFactory"));
}

// ---- arrangements -------------------------------------------------------------------------

constexpr SpeakerArrangement kMono = 0x80000;
// An arrangement is a bit set with one bit per speaker. 0x3 is bits 0 and 1 (L R), 0x3F is bits 0
// to 5 (six speakers), 0x33 is bits 0, 1, 4 and 5, and mono above is bit 19 alone.
constexpr SpeakerArrangement kStereo = 0x3;
constexpr SpeakerArrangement k51 = 0x3F;
constexpr SpeakerArrangement kQuad = 0x33;  // L R Ls Rs

TEST_F(AudioWrapperVST3Test, SidechainAndSymmetricIONegotiate)
{
    struct Case
    {
        const char* name;
        Attributes switches;
        std::vector<SpeakerArrangement> inputs;
        SpeakerArrangement output;
        tresult answer;
        // What the host reads back after the call. These matter even when the answer is
        // kResultFalse: the wrapper then holds its own proposal, which the host is expected to
        // query.
        SpeakerArrangement input, outputSet, sidechain;  // sidechain 0: no such bus
    };
    // In "symmetric 2/6" the call is refused and both sides become six channels. In "sidechain of
    // 4" the main buses stand and the sidechain goes to stereo. Without a sidechain the second
    // input is ignored and the answer is still true. An output of 0 speakers is refused and
    // becomes 0x63F, eight speakers.
    const Case cases[] = {
        {"symmetric 2/6",            {{"is-symmetric-io", "true"}}, {kStereo},         k51,     kResultFalse, k51,    k51,     0},
        {"symmetric 2/2",            {{"is-symmetric-io", "true"}}, {kStereo},         kStereo, kResultTrue,  kStereo, kStereo, 0},
        {"sidechain of 4",           {{"use-sidechain", "true"}},   {kStereo, kQuad},  kStereo, kResultFalse, kStereo, kStereo, kStereo},
        {"sidechain mono",           {{"use-sidechain", "true"}},   {kStereo, kMono},  kStereo, kResultTrue,  kStereo, kStereo, kMono},
        {"sidechain of 0",           {{"use-sidechain", "true"}},   {kStereo, 0},      kStereo, kResultTrue,  kStereo, kStereo, 0},
        {"sidechain not used",       {},                            {kStereo, kQuad},  kStereo, kResultTrue,  kStereo, kStereo, 0},
        {"output of 0 speakers",     {},                            {kMono},           0,       kResultFalse, kMono,  0x63F,   0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWrapperMarkup markup;
        markup.projectChanges = c.switches;
        initialized(markup);
        // Copied because the call takes pointers to non-const values. A row with one input pads
        // the second slot with 0, but the count passed on is the row's real one, so the padding is
        // not offered as a bus.
        SpeakerArrangement inputs[2] = {c.inputs[0], c.inputs.size() > 1 ? c.inputs[1] : 0};
        SpeakerArrangement output = c.output;
        EXPECT_EQ(instance().setBusArrangements(inputs, int32(c.inputs.size()), &output, 1), c.answer);
        SpeakerArrangement seen = 0;
        EXPECT_EQ(instance().getBusArrangement(kInput, 0, seen), kResultTrue);
        EXPECT_EQ(seen, c.input);
        EXPECT_EQ(instance().getBusArrangement(kOutput, 0, seen), kResultTrue);
        EXPECT_EQ(seen, c.outputSet);
        // A 0 in this column means that the main input must be the one audio input left, as in
        // "sidechain of 0", where an empty arrangement takes the bus away.
        if (c.sidechain) {
            EXPECT_EQ(instance().getBusArrangement(kInput, 1, seen), kResultTrue);
            EXPECT_EQ(seen, c.sidechain);
            EXPECT_EQ(busText(instance(), kAudio, kInput, 1).rfind("Sidechain", 0), 0u);
        } else {
            EXPECT_EQ(instance().getBusCount(kAudio, kInput), 1);
        }
    }
}

TEST_F(AudioWrapperVST3Test, ArrangementsBecomeSpeakerLabels)
{
    CWrapperMarkup markup;
    markup.projectChanges = {{"use-sidechain", "true"}};
    initialized(markup);
    // 0x63F is binary 110 0011 1111: bits 0 to 5 give L R C Lfe Ls Rs, bits 9 and 10 give Sl Sr.
    // Bits 6 to 8 (Lc Rc S) are clear, so their labels are skipped and eight remain, in bit order.
    SpeakerArrangement inputs[2] = {0x63F, kMono};
    SpeakerArrangement output = 0x63F;
    EXPECT_EQ(instance().setBusArrangements(inputs, 2, &output, 1), kResultTrue);
    EXPECT_EQ(texts(instance().mainSpeakerLabels()),
              (std::vector<std::string>{"L", "R", "C", "Lfe", "Ls", "Rs", "Sl", "Sr"}));
    EXPECT_EQ(texts(instance().sidechainSpeakerLabels()), std::vector<std::string>{"M"});
    EXPECT_TRUE(instance().areSidechainLabelsSet());
    // Every labelled bit, and an unlabelled one.
    const std::vector<std::string> all = {"L",   "R",   "C",   "Lfe", "Ls",  "Rs",  "Lc",   "Rc", "S",   "Sl",
                                          "Sr",  "Tm",  "Tfl", "Tfc", "Tfr", "Trl", "Trc",  "Trr", "Lfe2", "M",
                                          "B-W", "B-X", "B-Y", "B-Z", "Tsl", "Tsr", "Lcs", "Rcs", ""};
    // The position in the list is the bit number: M stands at 19, which matches 0x80000. The last
    // entry, bit 28, has no label and must give an empty text.
    for (int32 bit = 0; bit < int32(all.size()); ++bit)
        EXPECT_EQ(CAudioWrapperVST3::speakerLabel(bit), all[size_t(bit)]) << bit;
    // Bit 63 is the highest of a 64-bit arrangement, far past the labels, and still gives an empty
    // text, not a null pointer.
    EXPECT_STREQ(CAudioWrapperVST3::speakerLabel(63), "");
}

TEST_F(AudioWrapperVST3Test, MalformedArrangementCallsAreRefusedAndChangeNothing)
{
    initialized();
    // Mono is agreed first because it differs both from the stereo the instance starts with and
    // from the stereo the refused calls offer, so a change in either direction would show.
    SpeakerArrangement mono = kMono;
    ASSERT_EQ(instance().setBusArrangements(&mono, 1, &mono, 1), kResultTrue);
    struct Case
    {
        const char* name;
        bool inputsGiven, outputsGiven;
        int32 numIns, numOuts;
        tresult answer;
    };
    // Two kinds of refusal: a null array with a count, or a negative count, is a malformed call
    // (kInvalidArgument). A count of 0 is well formed but leaves the wrapper without a main bus,
    // so it is kResultFalse.
    const Case cases[] = {
        {"null inputs with a count",  false, true,  1,  1,  kInvalidArgument},
        {"null outputs with a count", true,  false, 1,  1,  kInvalidArgument},
        {"negative input count",      true,  true,  -1, 1,  kInvalidArgument},
        {"negative output count",     true,  true,  1,  -2, kInvalidArgument},
        {"no input",                  true,  true,  0,  1,  kResultFalse},
        {"no output",                 true,  true,  1,  0,  kResultFalse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpeakerArrangement stereo[2] = {kStereo, kStereo};
        EXPECT_EQ(instance().setBusArrangements(c.inputsGiven ? stereo : nullptr, c.numIns,
                                                c.outputsGiven ? stereo : nullptr, c.numOuts),
                  c.answer);
        // Input and output are both read back, so a call that applied one side before refusing the
        // other would be caught.
        SpeakerArrangement seen = 0;
        EXPECT_EQ(instance().getBusArrangement(kInput, 0, seen), kResultTrue);
        EXPECT_EQ(seen, kMono);
        EXPECT_EQ(instance().getBusArrangement(kOutput, 0, seen), kResultTrue);
        EXPECT_EQ(seen, kMono);
    }
}

// ---- processing set-up ------------------------------------------------------------------------

TEST_F(AudioWrapperVST3Test, StartAndStopFollowTheHost)
{
    initialized();
    // Started twice on purpose: both calls succeed, but the list below holds the start sequence
    // once, so a repeated start does not reach the graph.
    EXPECT_EQ(instance().setProcessing(true), kResultOk);
    EXPECT_EQ(instance().setProcessing(true), kResultOk);
    // The first start primes the graph for the agreed stereo buses.
    EXPECT_EQ(connector()->names(), (std::vector<std::string>{"start-viz", "clear-client", "update-io-channel-counts"}));
    connector()->forget();

    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    // Called while processing runs. The wrapper stops, applies the new rate and starts again by
    // itself, and is active afterwards; the order of the names below shows the rate changing
    // between the stop and the start.
    EXPECT_EQ(instance().setupProcessing(setup), kResultOk);
    EXPECT_TRUE(instance().isActive());
    EXPECT_EQ(connector()->names(),
              (std::vector<std::string>{"stop-viz", "update-sample-rate", "start-viz", "clear-client",
                                        "update-io-channel-counts"}));
    connector()->forget();
    // The same setup again restarts the graph but sends neither the rate nor the channel counts,
    // as neither changed.
    EXPECT_EQ(instance().setupProcessing(setup), kResultOk);
    EXPECT_EQ(connector()->names(), (std::vector<std::string>{"stop-viz", "start-viz", "clear-client"}));
    EXPECT_EQ(instance().getSampleRate(), 48000.0);
    EXPECT_FALSE(instance().isOffline());
    connector()->forget();

    // Only the mode differs from the last setup, so isOffline() must follow the setup's process
    // mode.
    setup.processMode = kOffline;
    EXPECT_EQ(instance().setupProcessing(setup), kResultOk);
    EXPECT_TRUE(instance().isOffline());
    EXPECT_EQ(instance().setProcessing(false), kResultOk);
    EXPECT_FALSE(instance().isActive());
}

TEST_F(AudioWrapperVST3Test, ASampleRateThatIsNoPositiveNumberIsRefused)
{
    initialized();
    // A good rate is agreed first, so that there is a value the refused calls must leave in place.
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(instance().setupProcessing(setup), kResultOk);
    connector()->forget();
    // NaN compares false with everything, so a plain "rate <= 0" test would let it through, and
    // infinity is positive. Both need a check of their own beside zero and the negative rate.
    for (double rate : {0.0, -44100.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(rate);
        setup.sampleRate = rate;
        EXPECT_EQ(instance().setupProcessing(setup), kInvalidArgument);
        EXPECT_EQ(instance().getSampleRate(), 48000.0);
        EXPECT_TRUE(instance().isActive());
    }
    // The refusal comes before the graph is touched: a stop and restart around a bad rate would
    // have left names here.
    EXPECT_TRUE(connector()->names().empty());
}

// A graph with a latency table reports one latency per rate only up to the table's
// highest rate: a rate above it (rounded to whole hertz) is refused with one line and
// changes nothing; a graph without a table takes any rate.
TEST_F(AudioWrapperVST3Test, ARateAboveTheLatencyTableIsRefusedWithOneLine)
{
    struct Case
    {
        const char* name;
        std::string children;  // of the main definition
        double rate;
        tresult answer;
        std::vector<std::string> lines;
    };
    // Pairs of rate and latency, so the highest rate of this table is 96000.
    const std::string table = R"(<audio:modLatencyUniformer name="uniformer" latencies="44100=10;96000=20"/>)";
    // 96000.4 rounds to 96000 and is taken, while 96001.0 is above and refused. 8000 lies below
    // the lowest entry and is taken too, so the limit is at the top alone.
    const Case cases[] = {
        {"the table's highest rate", table, 96000.0, kResultOk, {}},
        {"a rate rounding to it", table, 96000.4, kResultOk, {}},
        {"a rate below the lowest", table, 8000.0, kResultOk, {}},
        {"above the table", table, 96001.0, kResultFalse,
         {"Sample rate 96001 Hz refused: above the highest of the latency table (96000 Hz)"}},
        {"no table", "", 768000.0, kResultOk, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWrapperMarkup markup;
        markup.mainTag = "audio:process-def";
        markup.extraParams = c.children;
        initialized(markup);
        ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
        ASSERT_EQ(instance().setupProcessing(setup), kResultOk);
        // Recording starts after the good setup, so the lines compared belong to the call under
        // test.
        CRecordingConsole console;
        setup.sampleRate = c.rate;
        EXPECT_EQ(instance().setupProcessing(setup), c.answer);
        EXPECT_EQ(console.lines(), c.lines);
        // An accepted rate is kept as given: after 96000.4 the instance reports 96000.4, since
        // rounding serves the comparison with the table and nothing else. A refused one leaves
        // 48000.
        EXPECT_EQ(instance().getSampleRate(), c.answer == kResultOk ? c.rate : 48000.0);
        EXPECT_TRUE(instance().isActive());
    }
}

// ---- exceptions ------------------------------------------------------------------------------

// What throws below a host's call stops there: the host gets an error and one line is
// logged, and the instance goes on answering.
TEST_F(AudioWrapperVST3Test, AnExceptionBelowAHostCallIsAnsweredAsAnError)
{
    initialized();
    // adopt takes over the reference the new object is born with, without adding one; a plain IPtr
    // would add a second and the stream would leak.
    IPtr<CThrowingStream> stream = IPtr<CThrowingStream>::adopt(new CThrowingStream());
    CRecordingConsole console;
    EXPECT_EQ(instance().setState(stream.get()), kInternalError);
    EXPECT_EQ(instance().getState(stream.get()), kInternalError);
    // One line per failed call, each naming the call the host made. The second line also shows
    // that the instance still answered after the first exception.
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{
                  "ERROR: exception escaping setState, answered as a failure: the stream is gone",
                  "ERROR: exception escaping getState, answered as a failure: the stream is gone"}));
}

// The host's audio thread (process, whichever thread calls it) writes nothing: the line
// of an exception in process waits for the main thread's next call of the wrapper (here
// the stop), which writes it to standard error and the framework's lines.
TEST_F(AudioWrapperVST3Test, AnExceptionInProcessIsReportedFromTheMainThread)
{
    initialized();
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(instance().setupProcessing(setup), kResultOk);
    ASSERT_EQ(instance().setProcessing(true), kResultOk);
    IPtr<CThrowingParameterChanges> changes = IPtr<CThrowingParameterChanges>::adopt(new CThrowingParameterChanges());
    // Zeroed, so there are no buses and no samples in the block, and the parameter changes are the
    // part that throws. The block holds a raw pointer to them, which is why the IPtr above must
    // outlive the call.
    ProcessData call{};
    call.processMode = kRealtime;
    call.symbolicSampleSize = kSample32;
    call.inputParameterChanges = changes.get();
    CRecordingConsole console;
    testing::internal::CaptureStderr();
    const tresult answer = instance().process(&call);
    // The capture is ended before the next one begins, because googletest allows one capture of
    // standard error at a time.
    const std::string fromTheAudioThread = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, kInternalError);
    EXPECT_EQ(fromTheAudioThread, "");
    EXPECT_EQ(console.lines(), std::vector<std::string>{});
    const std::string line = "ERROR: exception escaping process, answered as a failure: the queue is gone";
    testing::internal::CaptureStderr();
    // The stop succeeds although it carries the report of an earlier failure: the pending line
    // does not change the answer of the call that writes it.
    EXPECT_EQ(instance().setProcessing(false), kResultOk);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + "\n");
    EXPECT_EQ(console.lines(), std::vector<std::string>{line});
}

// An exception while the line is logged (here the console's copy of it, which the heap
// refuses from the throw on) does not end the host either: the call answers its failure
// and standard error has the line.
TEST_F(AudioWrapperVST3Test, AnExceptionWhileTheLineIsLoggedLeavesItOnStandardError)
{
    // The test depends on this program's own operator new being in place. Without it the refusal
    // would have no effect and the checks below would prove nothing.
    ASSERT_TRUE(CSystemAllocationCount::countsOperatorNew());
    initialized();
    IPtr<CThrowingStream> stream = IPtr<CThrowingStream>::adopt(new CThrowingStream());
    // Empty until the hook fills it, so allocations work normally up to the moment of the throw,
    // and the refusal lasts beyond the read into the logging of the line.
    std::optional<CSystemAllocationRefusal> refusal;
    stream->beforeThrowing = [&refusal] { refusal.emplace(); };
    CRecordingConsole console;
    testing::internal::CaptureStderr();
    // The count runs on across refusals, so the difference is taken, and it is read before the
    // refusal ends.
    const uint64_t refusedBefore = CSystemAllocationRefusal::refusedCount();
    const tresult answer = instance().setState(stream.get());
    const uint64_t refused = CSystemAllocationRefusal::refusedCount() - refusedBefore;
    // The heap has to work again before the next line, which builds a string from the captured
    // text.
    refusal.reset();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, kInternalError);
    // Proof that an allocation really was refused on the way; with none, the test would pass
    // without reaching the case it is about.
    EXPECT_GT(refused, 0u);
    EXPECT_EQ(err, "ERROR: exception escaping setState, answered as a failure: the stream is gone\n");
    // The console's copy is lost while standard error has the whole line, so writing that line
    // must not depend on the heap.
    EXPECT_EQ(console.lines(), std::vector<std::string>{});
}

// What throws in an instance's teardown (here the uninit of an object of its tree) stops
// there: the release ends, the host goes on, and standard error has the line.
TEST_F(AudioWrapperVST3Test, AnExceptionInTheTeardownEndsTheReleaseNotTheHost)
{
    registerClassTableOnce(throwingTeardownClassTable());
    initialized();
    CObject* thrower = nullptr;
    ASSERT_EQ(takeMessage((*effect)->root()->createChild(thrower, CString("test:throwing-teardown"),
                                                         CString("thrower"), false)),
              "");
    // Taken now, because after the release the instance can no longer be asked for its tree, and
    // the test has to destroy what is left.
    CObject* root = (*effect)->root();
    CRecordingConsole console;
    testing::internal::CaptureStderr();
    // Armed just before the release, so that nothing earlier in the test can set the exception
    // off.
    CThrowingTeardown::armed = true;
    effect.reset();
    const std::string line = "ERROR: exception in the release of an instance, left unfinished: the tree is stuck";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + "\n");
    EXPECT_EQ(console.lines(), std::vector<std::string>{line});
    // What the release left undone (the tree, here whole) goes now, for the tests after.
    CThrowingTeardown::armed = false;
    // Disarmed first, or this destruction would throw as well, and here no wrapper would stop it.
    CObject::destroy(root);
}

// ---- channel context -------------------------------------------------------------------------

TEST_F(AudioWrapperVST3Test, TheChannelNameBecomesTheTrackName)
{
    initialized();
    // Hides the fixture's ledger of the same name, so the attribute lists are recorded apart from
    // the host context.
    vst3host::CHostObjectLedger ledger;
    // Fetched once and read after each row, so the rows also show that the same parameter object
    // keeps receiving the names.
    CAudioParam* trackName = instance().paramCollector()->getParam("plugin.modMain.host-track-name");
    struct Case
    {
        const char* name;
        const char* channelName;  // null: the list has no "channel name"
        const char* trackName;
        int32_t characters;
    };
    // The rows share one instance and their order counts: the last has no name in its list and
    // expects the text the third row left. Lengths are in characters, not bytes or UTF-16 units:
    // "Gtr " is 4, and the four bytes F0 9F 8E B8 (two UTF-16 units) add 1, giving 5.
    const Case cases[] = {
        {"plain",                "Bass",               "Bass",               4},
        {"outside the BMP",      "Gtr \xF0\x9F\x8E\xB8", "Gtr \xF0\x9F\x8E\xB8", 5},  // U+1F3B8: one character
        {"accented",             "Ch\xC5\x93ur",       "Ch\xC5\x93ur",       5},
        {"no channel name",      nullptr,              "Ch\xC5\x93ur",       5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list per row, so the name of the previous row cannot linger in the one that is
        // meant to have none.
        auto list = vst3host::makeHostObject<CAttributeList>(ledger);
        if (c.channelName)
            list->setString("channel name", c.channelName);
        EXPECT_EQ(instance().setChannelContextInfos(reinterpret_cast<IAttributeList*>(list->list())), kResultOk);
        const CString value = trackName->getStringValue(0, 0);
        EXPECT_EQ(utf8(value), c.trackName);
        EXPECT_EQ(value.length(), c.characters);
    }
    // A null list is answered with kResultOk, not as an invalid argument.
    EXPECT_EQ(instance().setChannelContextInfos(nullptr), kResultOk);
}

} // namespace
} // namespace zek::test
