// What a user hears from the built bundle, through the fake host at 48 kHz: a bad input
// sample costs at most that sample, a start gives the steady response of the signal that
// starts there (in real time and offline alike), and switches of the bypass, the phase
// and the output gain click nowhere.

#include "Audio/COversamplingHandover.h"
#include "Audio/VST/ProductHostParameters.h"
#include "support/vst3/BundleFixture.h"
#include "support/ThreadCalls.h"
#include "support/vst3/ParameterChanges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace zek::test {
namespace {

using vst3host::CPluginInstance;
using vst3host::CProcessDataBuilder;
using vst3host::CV3Ptr;

constexpr double kRate = 48000.0;
constexpr int32_t kMaxBlock = 2048;

// The oversampling modes by their host parameter's normalised values.
struct Mode
{
    const char* name;
    double normalized;
};
const Mode kModes[] = {{"Auto", 0.0}, {"1X", 0.25}, {"2X", 0.5}, {"4X", 0.75}, {"8X", 1.0}};

// A host parameter point at a sample of the whole render.
struct Point
{
    int32_t sample;
    uint32_t id;
    double value;
};

// A host playing a mono signal on both channels of the instance, in blocks.
class CHostSession
{
public:
    CHostSession(CFakeHost& host, CPluginInstance& instance, bool offline, int32_t block = 512)
        : mHost(host), mProcessor(instance.processor().get()), mBlock(block), mBuilder(V3_SAMPLE_64, kMaxBlock)
    {
        mBuilder.addInput(2);
        mBuilder.addOutput(2);
        mBuilder.setProcessMode(offline ? V3_OFFLINE : V3_REALTIME);
        auto* calls = v3_cpp_obj(mProcessor);
        EXPECT_EQ(calls->set_processing(mProcessor, 0), V3_OK);
        v3_process_setup setup{offline ? V3_OFFLINE : V3_REALTIME, V3_SAMPLE_64, kMaxBlock, kRate};
        EXPECT_EQ(calls->setup_processing(mProcessor, &setup), V3_OK);
        EXPECT_EQ(calls->set_processing(mProcessor, 1), V3_OK);
    }
    ~CHostSession() { v3_cpp_obj(mProcessor)->set_processing(mProcessor, 0); }

    void restart()
    {
        auto* calls = v3_cpp_obj(mProcessor);
        EXPECT_EQ(calls->set_processing(mProcessor, 0), V3_OK);
        EXPECT_EQ(calls->set_processing(mProcessor, 1), V3_OK);
    }
    // The signal through, each point from the host's queue of the block it falls in; the
    // output of channel 0 (channel 1, the same signal, must match it).
    // beforeBlock (when given) runs on the host's main thread ahead of each block, with
    // the block's first sample: where a user's edits, program changes and state loads
    // land.
    std::vector<double> run(const std::vector<double>& input, const std::vector<Point>& points = {},
                            const std::function<void(int32_t)>& beforeBlock = {})
    {
        std::vector<double> output;
        const int32_t total = int32_t(input.size());
        for (int32_t done = 0; done < total;) {
            const int32_t n = std::min(mBlock, total - done);
            if (beforeBlock)
                beforeBlock(done);
            std::vector<CParameterChanges::Queue> queues;
            for (const Point& p : points) {
                if (p.sample >= done && p.sample < done + n)
                    queues.push_back({p.id, {{p.sample - done, p.value}}});
            }
            auto changes = mHost.make<CParameterChanges>(queues);
            mBuilder.setInputParameterChanges(queues.empty() ? nullptr : changes->changes());
            for (int32_t c = 0; c < 2; ++c)
                std::copy_n(input.begin() + done, n, mBuilder.channel<double>(V3_INPUT, 0, c));
            EXPECT_EQ(v3_cpp_obj(mProcessor)->process(mProcessor, &mBuilder.data(n)), V3_OK);
            mBuilder.setInputParameterChanges(nullptr);
            const double* left = mBuilder.channel<double>(V3_OUTPUT, 0, 0);
            const double* right = mBuilder.channel<double>(V3_OUTPUT, 0, 1);
            for (int32_t i = 0; i < n; ++i) {
                if (!(left[i] == right[i] || (std::isnan(left[i]) && std::isnan(right[i]))))
                    ADD_FAILURE() << "channels differ at sample " << done + i;
            }
            output.insert(output.end(), left, left + n);
            done += n;
        }
        return output;
    }

private:
    CFakeHost& mHost;
    v3_audio_processor** mProcessor;
    int32_t mBlock;
    CProcessDataBuilder mBuilder;
};

// A sine that starts at its peak.
std::vector<double> sine(int32_t length, double frequency, double amplitude)
{
    std::vector<double> signal(size_t(length), 0.0);
    for (int32_t i = 0; i < length; ++i)
        signal[size_t(i)] = amplitude * std::cos(2.0 * std::numbers::pi * frequency * i / kRate);
    return signal;
}

// A signal without a period: two tones whose frequencies have no common period (100 Hz
// times the square root of 2 at 0.3, 1 kHz times the golden ratio at 0.12) and pink noise
// of about 0.05 RMS (seeded white noise through Kellet's pink filter). A step back in
// time or a lost piece of the past shows on it as it would on music.
std::vector<double> mixture(int32_t length)
{
    std::vector<double> signal(size_t(length), 0.0);
    std::mt19937 random(97);
    std::normal_distribution<double> white(0.0, 1.0);
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, b4 = 0.0, b5 = 0.0, b6 = 0.0;
    const double f1 = 100.0 * std::numbers::sqrt2;
    const double f2 = 1000.0 * std::numbers::phi;
    for (int32_t i = 0; i < length; ++i) {
        const double w = white(random);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
        const double t = double(i) / kRate;
        signal[size_t(i)] = 0.3 * std::cos(2.0 * std::numbers::pi * f1 * t) +
                            0.12 * std::sin(2.0 * std::numbers::pi * f2 * t) + 0.016 * pink;
    }
    return signal;
}

double peak(const std::vector<double>& signal, size_t from, size_t to)
{
    double largest = 0.0;
    for (size_t i = from; i < std::min(to, signal.size()); ++i)
        largest = std::max(largest, std::fabs(signal[i]));
    return largest;
}

class AudioPathBundleTest : public BundleTest
{
protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        ASSERT_TRUE(loadInstance());
    }
    void setNormalized(uint32_t id, double value)
    {
        const auto& controller = instance->controller();
        ASSERT_EQ(controller->set_parameter_normalised(controller.get(), id, value), V3_OK);
    }
};

} // namespace

// ---- non-finite input ---------------------------------------------------------------------------

// NaN, +inf and -inf samples, alone and in bursts, at 1X and 8X: the output is finite
// everywhere and equals, sample for sample, the output of the same input with those
// samples at 0: nothing the chain keeps took them in. A finite sample far beyond full
// scale passes as it is.
TEST_F(AudioPathBundleTest, NonFiniteInputSamplesCountAsSilence)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        double value;
        int32_t first;
        int32_t count;
        bool countsAsSilence;
    };
    const Case cases[] = {
        {"one NaN",          kNaN,   3000, 1,   true},
        {"one +inf",         kInf,   3000, 1,   true},
        {"one -inf",         -kInf,  3000, 1,   true},
        {"NaN burst",        kNaN,   2990, 700, true},
        {"+inf burst",       kInf,   5000, 64,  true},
        {"-inf burst",       -kInf,  511,  3,   true},
        {"at the start",     kNaN,   0,    5,   true},
        {"finite, huge",     1000.0, 3000, 1,   false},
    };
    const std::vector<double> signal = sine(12000, 440.0, 0.5);
    for (const Mode& mode : {kModes[1], kModes[4]}) {
        setNormalized(kOversamplingTag, mode.normalized);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ", " + c.name);
            std::vector<double> bad = signal, zeroed = signal;
            for (int32_t i = c.first; i < c.first + c.count; ++i) {
                bad[size_t(i)] = c.value;
                zeroed[size_t(i)] = 0.0;
            }
            std::vector<double> expected, actual;
            {
                CHostSession session(host, *instance, false);
                expected = session.run(zeroed);
            }
            {
                CHostSession session(host, *instance, false);
                actual = session.run(bad);
            }
            int32_t nonFinite = 0, differing = 0, firstBad = -1;
            for (size_t i = 0; i < actual.size(); ++i) {
                if (!std::isfinite(actual[i]))
                    ++nonFinite;
                if (actual[i] != expected[i] && differing++ == 0)
                    firstBad = int32_t(i);
            }
            EXPECT_EQ(nonFinite, 0);
            if (c.countsAsSilence)
                EXPECT_EQ(differing, 0) << "from sample " << firstBad;
            else
                EXPECT_GT(differing, 0);
        }
    }
}

// Finite input far beyond full scale, at 1X and 8X: a constant of +-3.4e38 (the float
// range's end) gives finite output throughout, and one sample of 1e30 in silence gives
// finite output that is back under 0 dBFS within the chain's tail (the project's
// "plugin-tail", 0.4 s) after the sample reaches the output, as a full-scale sample's
// response is.
TEST_F(AudioPathBundleTest, FiniteInputGivesFiniteOutput)
{
    constexpr int32_t kLatency = 1913;  // at 48 kHz
    constexpr int32_t kTail = 19200;    // 0.4 s
    constexpr int32_t kAt = 3000;
    constexpr int32_t kLength = kAt + kLatency + kTail + 2400;
    struct Case
    {
        const char* name;
        double value;
        int32_t first;
        int32_t count;
    };
    const Case cases[] = {
        {"constant +3.4e38",   3.4e38,  0,   kLength},
        {"constant -3.4e38",   -3.4e38, 0,   kLength},
        {"one sample of 1e30", 1e30,    kAt, 1},
        {"one sample of -1e30", -1e30,  kAt, 1},
        {"one full-scale sample", 1.0,  kAt, 1},
    };
    for (const Mode& mode : {kModes[1], kModes[4]}) {
        setNormalized(kOversamplingTag, mode.normalized);
        CHostSession session(host, *instance, false);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + ", " + c.name);
            std::vector<double> input(size_t(kLength), 0.0);
            std::fill_n(input.begin() + c.first, c.count, c.value);
            session.restart();
            const std::vector<double> output = session.run(input);
            EXPECT_EQ(std::count_if(output.begin(), output.end(), [](double v) { return !std::isfinite(v); }), 0);
            if (c.count == 1) {
                int32_t lastLoud = -1;
                for (int32_t i = 0; i < kLength; ++i) {
                    if (!(std::fabs(output[size_t(i)]) < 1.0))
                        lastLoud = i;
                }
                EXPECT_LT(lastLoud, kAt + kLatency + kTail);
            }
        }
    }
}

// ---- the start ----------------------------------------------------------------------------------

// A sine that starts at its peak, in every mode, in real time and offline, after a fresh
// start and after a stop and a start (the first sample not 0 both times): nothing in the
// first 300 ms is louder than the steady peak by more than 1 dB, and a mode renders in
// real time as it does offline ("Auto" follows the host's situation, so it is left out
// of that comparison). The mode is chosen before the set-up, between the set-up and the
// first block (as the host tool does), or from the first block's parameter queue.
TEST_F(AudioPathBundleTest, AStartGivesTheSteadyResponseOfTheSignalThatStartsThere)
{
    constexpr int32_t kLength = 38400;               // 0.8 s
    constexpr size_t kStartStretch = 14400;          // 300 ms
    constexpr size_t kSteadyFrom = size_t(kLength) - 9600;
    const double kOneDb = std::pow(10.0, 1.0 / 20.0);
    enum When { kBeforeSetUp, kAfterSetUp, kFromTheQueue };
    const char* const whenNames[] = {"before set-up", "after set-up", "from the queue"};
    const std::vector<double> signal = sine(kLength, 1000.0, 0.5);
    for (const Mode& mode : kModes) {
        for (When when : {kBeforeSetUp, kAfterSetUp, kFromTheQueue}) {
            std::vector<double> renders[2][2];  // [offline][restarted]
            for (int offline = 0; offline < 2; ++offline) {
                // From the other end of the range each time, so that the mode changes.
                setNormalized(kOversamplingTag, mode.normalized < 0.5 ? 1.0 : 0.0);
                if (when == kBeforeSetUp)
                    setNormalized(kOversamplingTag, mode.normalized);
                CHostSession session(host, *instance, offline == 1);
                if (when == kAfterSetUp)
                    setNormalized(kOversamplingTag, mode.normalized);
                std::vector<Point> points;
                if (when == kFromTheQueue)
                    points.push_back({0, kOversamplingTag, mode.normalized});
                renders[offline][0] = session.run(signal, points);
                session.restart();
                renders[offline][1] = session.run(signal);
                for (int restarted = 0; restarted < 2; ++restarted) {
                    const std::vector<double>& output = renders[offline][restarted];
                    SCOPED_TRACE(std::string(mode.name) + ", " + whenNames[when] + (offline ? ", offline" : ", real time") +
                                 (restarted ? ", after a restart" : ", after set-up"));
                    const double steady = peak(output, kSteadyFrom, output.size());
                    const double start = peak(output, 0, kStartStretch);
                    ASSERT_GT(steady, 0.05);
                    EXPECT_LE(start, steady * kOneDb) << 20.0 * std::log10(start / steady) << " dB over the steady peak";
                }
            }
            if (mode.normalized == 0.0)
                continue;
            for (int restarted = 0; restarted < 2; ++restarted) {
                SCOPED_TRACE(std::string(mode.name) + ", " + whenNames[when] +
                             (restarted ? ", after a restart" : ", after set-up"));
                double largest = 0.0;
                for (size_t i = 0; i < renders[0][restarted].size(); ++i)
                    largest = std::max(largest, std::fabs(renders[0][restarted][i] - renders[1][restarted][i]));
                EXPECT_EQ(largest, 0.0);
            }
        }
    }
}

// ---- switches -----------------------------------------------------------------------------------

// The largest step between two output samples from a sample on, to another.
double largestStep(const std::vector<double>& signal, size_t from, size_t to)
{
    double largest = 0.0;
    for (size_t i = std::max<size_t>(from, 1); i < std::min(to, signal.size()); ++i)
        largest = std::max(largest, std::fabs(signal[i] - signal[i - 1]));
    return largest;
}

// Bypass, Phase and Output switched from the host's queue in the middle of a block while a
// sine plays: no step between two output samples from the switch on is larger than 1.1
// times the largest step of the steady output before or after it. The bypass switches
// with the output 12 dB down, so that the dry signal is not the processed one.
TEST_F(AudioPathBundleTest, BypassPhaseAndOutputSwitchWithoutAClick)
{
    constexpr int32_t kLength = 48000;
    constexpr int32_t kSwitchAt = 24000 + 300;  // inside a block
    constexpr size_t kSteadyBefore = 10000;
    constexpr size_t kSteadyAfter = size_t(kLength) - 9600;
    struct Case
    {
        const char* name;
        uint32_t id;
        double from;
        double to;
        double output;  // normalised
    };
    const Case cases[] = {
        {"Bypass on",           kBypassTag, 0.0,  1.0, 0.0},
        {"Bypass off",          kBypassTag, 1.0,  0.0, 0.0},
        {"Phase on",            kPhaseTag,  0.0,  1.0, 0.5},
        {"Phase off",           kPhaseTag,  1.0,  0.0, 0.5},
        {"Output -12 to +12",   kOutputTag, 0.0,  1.0, 0.0},
        {"Output +12 to -12",   kOutputTag, 1.0,  0.0, 1.0},
        {"Output 0 to -12",     kOutputTag, 0.5,  0.0, 0.5},
    };
    const std::vector<double> signal = sine(kLength, 1000.0, 0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setNormalized(kOutputTag, c.output);
        setNormalized(c.id, c.from);
        std::vector<double> output;
        {
            CHostSession session(host, *instance, false);
            output = session.run(signal, {{kSwitchAt, c.id, c.to}});
        }
        setNormalized(c.id, c.id == kOutputTag ? 0.5 : 0.0);
        setNormalized(kOutputTag, 0.5);
        const double steady = std::max(largestStep(output, kSteadyBefore, size_t(kSwitchAt)),
                                       largestStep(output, kSteadyAfter, output.size()));
        const double atSwitch = largestStep(output, size_t(kSwitchAt), kSteadyAfter);
        ASSERT_GT(steady, 0.0);
        EXPECT_LE(atSwitch, 1.1 * steady) << atSwitch / steady << " times the steady step";
    }
}

// The longest run of samples whose magnitude stays below a level, from a sample on, to
// another.
int32_t longestQuietRun(const std::vector<double>& signal, size_t from, size_t to, double level)
{
    int32_t longest = 0, run = 0;
    for (size_t i = from; i < std::min(to, signal.size()); ++i) {
        run = std::fabs(signal[i]) < level ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The oversampling switched from the host's queue in the middle of a block while a sine
// plays, from every fixed mode to every other: nothing from the switch on is louder than
// the steady peak by more than 1 dB, and no run of samples longer than 1 ms stays below
// a hundredth of it (a gap). A 200 Hz sine crosses zero slowly enough that its own
// crossings never make such a run.
TEST_F(AudioPathBundleTest, AnOversamplingSwitchGivesNeitherAGapNorABurst)
{
    constexpr int32_t kLength = 48000;
    constexpr int32_t kSwitchAt = 24000 + 300;
    constexpr size_t kSteadyAfter = size_t(kLength) - 9600;
    constexpr int32_t kOneMs = 48;
    const double kOneDb = std::pow(10.0, 1.0 / 20.0);
    const std::vector<double> signal = sine(kLength, 200.0, 0.5);
    for (const Mode& from : kModes) {
        for (const Mode& to : kModes) {
            if (&from == &to || from.normalized == 0.0 || to.normalized == 0.0)
                continue;
            SCOPED_TRACE(std::string(from.name) + " to " + to.name);
            setNormalized(kOversamplingTag, from.normalized);
            std::vector<double> output;
            {
                CHostSession session(host, *instance, false);
                output = session.run(signal, {{kSwitchAt, kOversamplingTag, to.normalized}});
            }
            const double steady = std::max(peak(output, 12000, size_t(kSwitchAt)), peak(output, kSteadyAfter, output.size()));
            ASSERT_GT(steady, 0.05);
            const double atSwitch = peak(output, size_t(kSwitchAt), kSteadyAfter);
            EXPECT_LE(atSwitch, steady * kOneDb) << 20.0 * std::log10(atSwitch / steady) << " dB over the steady peak";
            EXPECT_LE(longestQuietRun(output, size_t(kSwitchAt), kSteadyAfter, steady * 0.01), kOneMs);
        }
    }
}

// ---- the oversampling hand-over -----------------------------------------------------------------

// How an output went through a change at a sample, against the steady renders on either
// side of it (the render from the start before the change, and after it): the largest
// one-sample step from the change on over the larger steady one, the peak from the change
// on over the larger steady one in dB, and how far the output is from the steady render
// after the change once 50 ms have passed since the change took effect (settledFrom:
// the sample from which on it is measured).
struct CHandoverFigures
{
    double stepRatio = 0.0;
    double peakDb = 0.0;
    double settleError = 0.0;
};

constexpr size_t kSettled = 2400;  // 50 ms

CHandoverFigures handoverFigures(const std::vector<double>& output, const std::vector<double>& before,
                                 const std::vector<double>& after, size_t changeAt, size_t settledFrom)
{
    constexpr size_t kSteadyFrom = 4800;  // 100 ms: the start's latency and filters passed
    const size_t end = output.size();
    const double steadyStep = std::max(largestStep(before, kSteadyFrom, changeAt), largestStep(after, changeAt, end));
    const double steadyPeak = std::max(peak(before, kSteadyFrom, changeAt), peak(after, changeAt, end));
    CHandoverFigures figures;
    figures.stepRatio = largestStep(output, changeAt, end) / steadyStep;
    figures.peakDb = 20.0 * std::log10(peak(output, changeAt, end) / steadyPeak);
    for (size_t i = settledFrom; i < end; ++i)
        figures.settleError = std::max(figures.settleError, std::fabs(output[i] - after[i]));
    return figures;
}

void expectCleanHandover(const CHandoverFigures& figures)
{
    EXPECT_LE(figures.stepRatio, 2.0) << "times the steady step";
    EXPECT_LE(figures.peakDb, 0.5) << "dB over the steady peak";
    EXPECT_LE(figures.settleError, 0.01) << "from the steady render 50 ms after the change took effect";
}

// A mode change takes effect once the spare copy has been primed (and at most one slice
// of 512 samples later); other changes at once.
constexpr size_t kPriming = size_t(COversamplingHandover::kPrimingSeconds * kRate + 0.5);
constexpr size_t kTakesEffectWithin = kPriming + 512;

// The mixture, long enough for a change after 213 ms, its hand-over and 100 ms after.
constexpr int32_t kHandoverSwitch = 10240;  // a block start at blocks of 64 and 256
constexpr int32_t kHandoverLength = kHandoverSwitch + int32_t(kTakesEffectWithin + kSettled) + 4800;

// Every oversampling mode to every other while the mixture plays, blocks of 64 and 256:
// from the host's queue at a block's first sample and inside a block, and as a user's edit
// through the controller (which reaches the audio side at the next block's start). The
// new chain takes over without a click: no step over twice the steady one, no peak 0.5 dB
// over the steady one, and the new mode's steady render (within 0.01) from 50 ms after
// the switch took effect on.
TEST_F(AudioPathBundleTest, AnOversamplingSwitchHandsOverWithoutAClick)
{
    enum Way { kQueueAtBlockStart, kQueueInsideABlock, kController };
    const char* const wayNames[] = {"queue, block start", "queue, inside a block", "controller"};
    const std::vector<double> signal = mixture(kHandoverLength);
    for (int32_t block : {64, 256}) {
        CHostSession session(host, *instance, false, block);
        std::vector<double> steady[std::size(kModes)];
        for (size_t m = 0; m < std::size(kModes); ++m) {
            setNormalized(kOversamplingTag, kModes[m].normalized);
            session.restart();
            steady[m] = session.run(signal);
        }
        for (size_t from = 0; from < std::size(kModes); ++from) {
            for (size_t to = 0; to < std::size(kModes); ++to) {
                if (from == to)
                    continue;
                for (Way way : {kQueueAtBlockStart, kQueueInsideABlock, kController}) {
                    SCOPED_TRACE(std::string(kModes[from].name) + " to " + kModes[to].name + ", " + wayNames[way] +
                                 ", block " + std::to_string(block));
                    const int32_t at = way == kQueueInsideABlock ? kHandoverSwitch + block / 2 + 5 : kHandoverSwitch;
                    std::vector<Point> points;
                    if (way != kController)
                        points.push_back({at, kOversamplingTag, kModes[to].normalized});
                    setNormalized(kOversamplingTag, kModes[from].normalized);
                    session.restart();
                    const std::vector<double> output = session.run(signal, points, [&](int32_t done) {
                        if (way == kController && done == at)
                            setNormalized(kOversamplingTag, kModes[to].normalized);
                    });
                    expectCleanHandover(handoverFigures(output, steady[from], steady[to], size_t(at),
                                                        size_t(at) + kTakesEffectWithin + kSettled));
                }
            }
        }
    }
}

// Mode changes that come faster than a hand-over: four in one block of 256 (1X, 2X, 4X,
// then 8X), and a sweep of eight 5 ms apart, as a wheel turned over the selector makes
// them. Only the last counts: the same bounds as one switch, against the steady renders
// of the first mode and of the last, measured from the first change on and settled
// after the last one took effect.
TEST_F(AudioPathBundleTest, ModeChangesInQuickSuccessionHandOverOnlyTheLast)
{
    struct Case
    {
        const char* name;
        int32_t block;
        int32_t spacing;  // samples between changes
        std::vector<size_t> modes;  // indices into kModes, the first in force before
    };
    const Case cases[] = {
        {"four in one block", 256, 40, {1, 2, 3, 4, 2}},
        {"a sweep 5 ms apart", 64, 240, {4, 3, 2, 1, 2, 3, 4, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t last = kHandoverSwitch + c.spacing * int32_t(c.modes.size() - 2);
        const std::vector<double> signal = mixture(last + int32_t(kTakesEffectWithin + kSettled) + 4800);
        CHostSession session(host, *instance, false, c.block);
        std::vector<double> steady[2];
        for (int k = 0; k < 2; ++k) {
            setNormalized(kOversamplingTag, kModes[k == 0 ? c.modes.front() : c.modes.back()].normalized);
            session.restart();
            steady[k] = session.run(signal);
        }
        std::vector<Point> points;
        for (size_t i = 1; i < c.modes.size(); ++i)
            points.push_back({kHandoverSwitch + c.spacing * int32_t(i - 1), kOversamplingTag,
                              kModes[c.modes[i]].normalized});
        setNormalized(kOversamplingTag, kModes[c.modes.front()].normalized);
        session.restart();
        const std::vector<double> output = session.run(signal, points);
        expectCleanHandover(handoverFigures(output, steady[0], steady[1], size_t(kHandoverSwitch),
                                            size_t(last) + kTakesEffectWithin + kSettled));
    }
}

// Program changes and state loads while the mixture plays, at a block start (as a host
// makes both, between blocks), blocks of 64 and 256: those that change the oversampling
// hand it over, those that keep it go on from the sample last heard; both against the
// steady renders of the program or state on either side.
TEST_F(AudioPathBundleTest, AProgramChangeOrAStateLoadHandsOverWithoutAClick)
{
    constexpr uint32_t kProgramTag = 999;
    const std::vector<std::string> programs = instance->programLists().at(0).programs;
    auto programValue = [&](const char* name) {
        const auto at = std::find(programs.begin(), programs.end(), name);
        EXPECT_NE(at, programs.end()) << name;
        return double(at - programs.begin()) / double(programs.size() - 1);
    };
    // States that differ in the oversampling only, and one of another output gain.
    auto stateIn = [&](double oversampling, double output) {
        setNormalized(kOversamplingTag, oversampling);
        setNormalized(kOutputTag, output);
        return stateOf(host, *instance);
    };
    const std::vector<uint8_t> states[] = {stateIn(0.25, 0.5), stateIn(0.5, 0.5), stateIn(0.75, 0.5),
                                           stateIn(1.0, 0.5), stateIn(1.0, 0.7)};
    setNormalized(kOutputTag, 0.5);
    const CV3Ptr<v3_component>& component = instance->component();
    struct Case
    {
        const char* name;
        const char* fromProgram;  // null: a state load
        const char* toProgram;
        int fromState;  // 1X, 2X, 4X, 8X, 8X and +4.8 dB
        int toState;
        bool keepsTheMode;
    };
    const Case cases[] = {
        {"program Light Load (1X) to Heavy Drive (8X)",      "Light Load",      "Heavy Drive",  0, 0, false},
        {"program Heavy Drive (8X) to Silk Air (2X)",        "Heavy Drive",     "Silk Air",     0, 0, false},
        {"program Bright Presence (4X) to Light Load (1X)",  "Bright Presence", "Light Load",   0, 0, false},
        {"program Heavy Drive to Power Stage (both 8X)",     "Heavy Drive",     "Power Stage",  0, 0, true},
        {"program Silk Air to Tape Glue (both 2X)",          "Silk Air",        "Tape Glue",    0, 0, true},
        {"state 1X to 8X",                                   nullptr,           nullptr,        0, 3, false},
        {"state 8X to 2X",                                   nullptr,           nullptr,        3, 1, false},
        {"state 4X to 1X",                                   nullptr,           nullptr,        2, 0, false},
        {"state 8X to 8X, output +4.8 dB",                   nullptr,           nullptr,        3, 4, true},
    };
    auto apply = [&](const Case& c, bool to) {
        if (c.fromProgram) {
            setNormalized(kProgramTag, programValue(to ? c.toProgram : c.fromProgram));
        } else {
            auto stream = host.make<CMemoryStream>(states[to ? c.toState : c.fromState]);
            EXPECT_EQ(component->set_state(component.get(), stream->stream()), V3_OK);
        }
    };
    const std::vector<double> signal = mixture(kHandoverLength);
    for (int32_t block : {64, 256}) {
        CHostSession session(host, *instance, false, block);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
            std::vector<double> steady[2];
            for (int to = 0; to < 2; ++to) {
                apply(c, to == 1);
                session.restart();
                steady[to] = session.run(signal);
            }
            apply(c, false);
            session.restart();
            const std::vector<double> output = session.run(signal, {}, [&](int32_t done) {
                if (done == kHandoverSwitch)
                    apply(c, true);
            });
            const size_t takesEffect = size_t(kHandoverSwitch) + (c.keepsTheMode ? 0 : kTakesEffectWithin);
            expectCleanHandover(
                handoverFigures(output, steady[0], steady[1], size_t(kHandoverSwitch), takesEffect + kSettled));
        }
    }
}

// A mono set-up that the host makes stereo by a bus arrangement, then 1X to 8X while one
// signal plays on both channels: the added channel is handed over from its own past, as
// the first is, so the two stay equal sample for sample. The arrangement comes in each
// order a host may give it: while processing is off on the active component, on a
// deactivated component, and after a new set-up on the inactive component (the wrapper
// started by the set-up). The new channels are warmed up at the activation, or at once
// on the component the host holds active: the start of processing, which hosts may call
// on their audio thread, asks the system for no memory.
TEST_F(AudioPathBundleTest, ABusArrangementAgreedAfterTheSetUpHandsOverEveryChannel)
{
    constexpr v3_speaker_arrangement kMono = 0x80000;
    constexpr v3_speaker_arrangement kStereo = 0x3;
    enum class Order
    {
        processingOff,  // setProcessing(false), the arrangement, setProcessing(true)
        deactivated,    // and setActive(false) and (true) around the arrangement
        setUpAgain,     // deactivated, set up again, the arrangement, activated
    };
    struct Case
    {
        const char* name;
        Order order;
    };
    const Case cases[] = {
        {"processing off", Order::processingOff},
        {"deactivated", Order::deactivated},
        {"set up again", Order::setUpAgain},
    };
    const std::vector<double> signal = mixture(kHandoverLength);
    constexpr int32_t kBlock = 256;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instance.reset();
        instance = host.createEffect(*module);
        ASSERT_TRUE(instance);
        setNormalized(kOversamplingTag, 0.25);
        auto* calls = v3_cpp_obj(instance->processor().get());
        v3_audio_processor** processor = instance->processor().get();
        const auto& component = instance->component();
        ASSERT_EQ(instance->setBusArrangements({kMono}, {kMono}), V3_OK);
        v3_process_setup setup{V3_REALTIME, V3_SAMPLE_64, kMaxBlock, kRate};
        ASSERT_EQ(calls->setup_processing(processor, &setup), V3_OK);
        ASSERT_EQ(component->set_active(component.get(), 1), V3_OK);
        ASSERT_EQ(calls->set_processing(processor, 1), V3_OK);
        {
            CProcessDataBuilder mono(V3_SAMPLE_64, kBlock);
            mono.addInput(1);
            mono.addOutput(1);
            for (int32_t done = 0; done < 4800; done += kBlock) {
                std::copy_n(signal.begin() + done, kBlock, mono.channel<double>(V3_INPUT, 0, 0));
                ASSERT_EQ(calls->process(processor, &mono.data(kBlock)), V3_OK);
            }
        }
        ASSERT_EQ(calls->set_processing(processor, 0), V3_OK);
        if (c.order != Order::processingOff) {
            ASSERT_EQ(component->set_active(component.get(), 0), V3_OK);
        }
        if (c.order == Order::setUpAgain) {
            ASSERT_EQ(calls->setup_processing(processor, &setup), V3_OK);
        }
        ASSERT_EQ(instance->setBusArrangements({kStereo}, {kStereo}), V3_OK);
        if (c.order != Order::processingOff) {
            ASSERT_EQ(component->set_active(component.get(), 1), V3_OK);
        }
        {
            CThreadCallCount count;
            ASSERT_EQ(calls->set_processing(processor, 1), V3_OK);
            if (threadCallsAvailable()) {
                EXPECT_EQ(count.count().allocations, 0u) << "setProcessing(true) allocated";
            }
        }
        CProcessDataBuilder stereo(V3_SAMPLE_64, kBlock);
        stereo.addInput(2);
        stereo.addOutput(2);
        double largestDifference = 0.0;
        for (int32_t done = 0; done + kBlock <= kHandoverLength; done += kBlock) {
            auto changes =
                host.make<CParameterChanges>(std::vector<CParameterChanges::Queue>{{kOversamplingTag, {{5, 1.0}}}});
            stereo.setInputParameterChanges(done == kHandoverSwitch ? changes->changes() : nullptr);
            for (int32_t ch = 0; ch < 2; ++ch)
                std::copy_n(signal.begin() + done, kBlock, stereo.channel<double>(V3_INPUT, 0, ch));
            ASSERT_EQ(calls->process(processor, &stereo.data(kBlock)), V3_OK);
            const double* left = stereo.channel<double>(V3_OUTPUT, 0, 0);
            const double* right = stereo.channel<double>(V3_OUTPUT, 0, 1);
            for (int32_t i = 0; i < kBlock; ++i)
                largestDifference = std::max(largestDifference, std::fabs(left[i] - right[i]));
        }
        stereo.setInputParameterChanges(nullptr);
        calls->set_processing(processor, 0);
        component->set_active(component.get(), 0);
        EXPECT_EQ(largestDifference, 0.0);
    }
}

// A new bus arrangement is only agreed: its warm-up runs where the host prepares
// processing, and the first blocks after that render what they render after a plain
// stop and start at the same arrangement, sample for sample, on every channel. The
// arrangement comes in each order a host gives it: on a component deactivated after it
// played another arrangement, on one set up again after that, and on a new instance
// before its first set-up; and for several arrangements.
TEST_F(AudioPathBundleTest, TheFirstBlocksAfterANewArrangementAreThoseOfAStopAndAStart)
{
    constexpr v3_speaker_arrangement kMono = 0x80000;
    constexpr v3_speaker_arrangement kStereo = 0x3;
    constexpr v3_speaker_arrangement kSurround51 = 0x3F;
    enum class Order
    {
        deactivated,  // played stereo, deactivated, the arrangement, activated
        setUpAgain,   // played stereo, deactivated, set up again, the arrangement, activated
        beforeSetUp,  // a new instance: the arrangement, set up, activated
    };
    struct Case
    {
        const char* name;
        Order order;
        v3_speaker_arrangement input;
        v3_speaker_arrangement output;
    };
    const Case cases[] = {
        {"mono, deactivated",                  Order::deactivated, kMono,       kMono},
        {"mono in, stereo out, set up again",  Order::setUpAgain,  kMono,       kStereo},
        {"5.1, deactivated",                   Order::deactivated, kSurround51, kSurround51},
        {"mono, before the set-up",            Order::beforeSetUp, kMono,       kMono},
    };
    const std::vector<double> signal = mixture(24000);
    constexpr int32_t kBlock = 512;
    auto channels = [](v3_speaker_arrangement arrangement) {
        int32_t count = 0;
        for (; arrangement; arrangement &= arrangement - 1)
            ++count;
        return count;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instance.reset();
        instance = host.createEffect(*module);
        ASSERT_TRUE(instance);
        setNormalized(kOversamplingTag, 0.5);  // 2X: the resamplers keep a past too
        auto* calls = v3_cpp_obj(instance->processor().get());
        v3_audio_processor** processor = instance->processor().get();
        const auto& component = instance->component();
        v3_process_setup setup{V3_REALTIME, V3_SAMPLE_64, kMaxBlock, kRate};
        const int32_t inputs = channels(c.input);
        const int32_t outputs = channels(c.output);
        // The signal on every input channel; every output channel, one after the other.
        auto render = [&](int32_t in, int32_t out) {
            CProcessDataBuilder data(V3_SAMPLE_64, kBlock);
            data.addInput(in);
            data.addOutput(out);
            std::vector<double> rendered;
            for (int32_t done = 0; done + kBlock <= int32_t(signal.size()); done += kBlock) {
                for (int32_t ch = 0; ch < in; ++ch)
                    std::copy_n(signal.begin() + done, kBlock, data.channel<double>(V3_INPUT, 0, ch));
                EXPECT_EQ(calls->process(processor, &data.data(kBlock)), V3_OK);
                for (int32_t ch = 0; ch < out; ++ch) {
                    const double* samples = data.channel<double>(V3_OUTPUT, 0, ch);
                    rendered.insert(rendered.end(), samples, samples + kBlock);
                }
            }
            return rendered;
        };
        if (c.order != Order::beforeSetUp) {
            ASSERT_EQ(calls->setup_processing(processor, &setup), V3_OK);
            ASSERT_EQ(component->set_active(component.get(), 1), V3_OK);
            ASSERT_EQ(calls->set_processing(processor, 1), V3_OK);
            (void)render(2, 2);
            ASSERT_EQ(calls->set_processing(processor, 0), V3_OK);
            ASSERT_EQ(component->set_active(component.get(), 0), V3_OK);
        }
        if (c.order == Order::setUpAgain) {
            ASSERT_EQ(calls->setup_processing(processor, &setup), V3_OK);
        }
        ASSERT_EQ(instance->setBusArrangements({c.input}, {c.output}), V3_OK);
        if (c.order == Order::beforeSetUp) {
            ASSERT_EQ(calls->setup_processing(processor, &setup), V3_OK);
        }
        ASSERT_EQ(component->set_active(component.get(), 1), V3_OK);
        {
            CThreadCallCount count;
            ASSERT_EQ(calls->set_processing(processor, 1), V3_OK);
            if (threadCallsAvailable()) {
                EXPECT_EQ(count.count().allocations, 0u) << "setProcessing(true) allocated";
            }
        }
        const std::vector<double> first = render(inputs, outputs);
        ASSERT_EQ(calls->set_processing(processor, 0), V3_OK);
        ASSERT_EQ(calls->set_processing(processor, 1), V3_OK);
        const std::vector<double> again = render(inputs, outputs);
        ASSERT_EQ(first.size(), again.size());
        size_t differing = 0;
        for (size_t i = 0; i < first.size(); ++i)
            differing += first[i] != again[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u);
        calls->set_processing(processor, 0);
        component->set_active(component.get(), 0);
    }
}

} // namespace zek::test
