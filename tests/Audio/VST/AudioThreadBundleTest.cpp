// What the built bundle's audio thread asks of the system, counted on the thread that
// calls process (support/ThreadCalls.h): host automation while another thread edits the
// same parameter through the edit controller, as an editor does, takes no lock that
// may wait; after the activation no case a host meets allocates from the system.

#include "support/ThreadCalls.h"
#include "support/vst3/BundleFixture.h"
#include "support/vst3/ParameterChanges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zek::test {
namespace {

class AudioThreadBundle : public BundleTest
{
protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        if (!threadCallsAvailable())
            GTEST_SKIP() << "the lock and file counts need the interposer (not under ThreadSanitizer)";
        ASSERT_TRUE(loadInstance());
    }

    v3_audio_processor** processor() const { return instance->processor().get(); }
    const vst3host::CV3Ptr<v3_edit_controller>& controller() const { return instance->controller(); }

    void start(int32_t mode, double rate = 48000.0)
    {
        auto* calls = v3_cpp_obj(processor());
        ASSERT_EQ(calls->set_processing(processor(), 0), V3_OK);
        v3_process_setup setup{mode, V3_SAMPLE_32, kBlock, rate};
        ASSERT_EQ(calls->setup_processing(processor(), &setup), V3_OK);
        ASSERT_EQ(calls->set_processing(processor(), 1), V3_OK);
    }

    // Both input channels of the next block: a sine at half scale from position on
    // (advanced by the block).
    static void fillSine(vst3host::CProcessDataBuilder& builder, int64_t& position, double frequency)
    {
        for (int32_t c = 0; c < 2; ++c) {
            float* in = builder.channel<float>(V3_INPUT, 0, c);
            for (int32_t k = 0; k < kBlock; ++k)
                in[k] = float(0.5 * std::sin(2.0 * M_PI * frequency * double(position + k) / 48000.0));
        }
        position += kBlock;
    }

    static constexpr int32_t kBlock = 64;
};

// Host parameters whose change takes different paths: one that selects a registry's
// preset, one a filter reads, a plain value, the bypass. (A change of the oversampling
// mode rebuilds the resampler chains, whose set-up takes the process-wide FFT cache
// mutex and binds parameters under the collector's mutex: that is the rebuild's, not
// the automation's.)
struct AutomatedParameter
{
    const char* title;
    uint32_t id;
};
const AutomatedParameter kAutomated[] = {
    {"Model", 0}, {"EQ Lo", 6}, {"Output", 8}, {"Bypass", 11},
};

TEST_F(AudioThreadBundle, AutomationWhileTheEditorEditsWaitsOnNoLock)
{
    ASSERT_NO_FATAL_FAILURE(start(V3_REALTIME));
    auto* calls = v3_cpp_obj(processor());
    vst3host::CProcessDataBuilder builder(V3_SAMPLE_32, kBlock);
    builder.addInput(2);
    builder.addOutput(2);
    constexpr int32_t kBlocks = 400;
    for (const AutomatedParameter& parameter : kAutomated) {
        SCOPED_TRACE(parameter.title);
        std::atomic<bool> done{false};
        std::thread editor([&] {
            for (int32_t i = 0; !done.load(); ++i)
                controller()->set_parameter_normalised(controller().get(), parameter.id, (i % 7) / 7.0);
        });
        int32_t blocksLocking = 0, blocksWaiting = 0;
        for (int32_t block = 0; block < kBlocks; ++block) {
            auto changes = host.make<CParameterChanges>(std::vector<CParameterChanges::Queue>{
                {parameter.id, {{0, (block % 5) / 5.0}, {kBlock / 2, (block % 3) / 3.0}}}});
            builder.setInputParameterChanges(changes->changes());
            CThreadCallCount count;
            const v3_result result = calls->process(processor(), &builder.data(kBlock));
            const CThreadCalls seen = count.count();
            if (result != V3_OK)
                ADD_FAILURE() << "process answered " << result;
            blocksLocking += seen.lockCalls > 0 ? 1 : 0;
            blocksWaiting += seen.lockWaits > 0 ? 1 : 0;
        }
        done = true;
        editor.join();
        builder.setInputParameterChanges(nullptr);
        EXPECT_EQ(blocksLocking, 0);
        EXPECT_EQ(blocksWaiting, 0);
    }
}

// Blocks in offline mode after real-time ones switch the oversampling mode as an
// offline set-up does (at 48 kHz "Auto" runs at 4X offline, at the base rate in real
// time: the steady output differs), reading the settings from the copies the main
// thread keeps: no block opens a file.
TEST_F(AudioThreadBundle, OfflineBlocksOpenNoFile)
{
    auto* calls = v3_cpp_obj(processor());
    ASSERT_NO_FATAL_FAILURE(start(V3_REALTIME));
    vst3host::CProcessDataBuilder builder(V3_SAMPLE_32, kBlock);
    builder.addInput(2);
    builder.addOutput(2);
    uint64_t opens = 0;
    int64_t position = 0;
    // A steady sine through blocks of one mode; the last block's first channel.
    auto run = [&](int32_t mode, int32_t blocks) {
        builder.setProcessMode(mode);
        std::vector<float> last;
        for (int32_t i = 0; i < blocks; ++i) {
            fillSine(builder, position, 1000.0);
            CThreadCallCount count;
            EXPECT_EQ(calls->process(processor(), &builder.data(kBlock)), V3_OK);
            opens += count.count().fileOpens;
            const float* out = builder.channel<float>(V3_OUTPUT, 0, 0);
            last.assign(out, out + kBlock);
        }
        return last;
    };
    // Whole periods of 48 samples apart, so that the sine's phase is the same.
    auto largestDifference = [](const std::vector<float>& a, const std::vector<float>& b) {
        float largest = 0.0f;
        for (size_t k = 0; k < a.size(); ++k)
            largest = std::max(largest, std::fabs(a[k] - b[k]));
        return largest;
    };
    const std::vector<float> realtime = run(V3_REALTIME, 150);
    const std::vector<float> offline = run(V3_OFFLINE, 150);
    // Long enough for what the two switches leave in the DC filter (7 Hz) to fade.
    const std::vector<float> realtimeAgain = run(V3_REALTIME, 300);
    EXPECT_EQ(opens, 0u);
    EXPECT_GT(largestDifference(realtime, offline), 1e-5f) << "offline blocks oversample";
    EXPECT_LT(largestDifference(realtime, realtimeAgain), 1e-5f);
}

// The oversampling mode and the bypass switched while a sine plays, from the host's queue
// in the middle of a block and from the edit controller (as the editor does) between
// blocks, in a sequence that reaches every mode from several others: from the set-up
// on, no block allocates from the system or takes a lock that may wait.
TEST_F(AudioThreadBundle, ModeAndBypassSwitchesAllocateNothingAndWaitOnNoLock)
{
    constexpr uint32_t kOversamplingTag = 10;
    constexpr uint32_t kBypassTag = 11;
    struct Switch
    {
        const char* name;
        uint32_t id;
        double value;
        bool fromTheQueue;
    };
    const Switch switches[] = {
        {"1X to 8X",       kOversamplingTag, 1.0,  true},
        {"8X to 2X",       kOversamplingTag, 0.5,  true},
        {"2X to 4X",       kOversamplingTag, 0.75, false},
        {"bypass on",      kBypassTag,       1.0,  true},
        {"4X to 1X",       kOversamplingTag, 0.25, true},
        {"bypass off",     kBypassTag,       0.0,  false},
        {"1X to Auto",     kOversamplingTag, 0.0,  true},
        {"Auto to 4X",     kOversamplingTag, 0.75, true},
        {"4X to 8X",       kOversamplingTag, 1.0,  false},
        {"bypass on, 8X",  kBypassTag,       1.0,  false},
        {"8X to 1X",       kOversamplingTag, 0.25, false},
        {"bypass off, 1X", kBypassTag,       0.0,  true},
        {"1X to 2X",       kOversamplingTag, 0.5,  false},
        {"2X to 8X",       kOversamplingTag, 1.0,  true},
        {"8X to 4X",       kOversamplingTag, 0.75, true},
        {"4X to 2X",       kOversamplingTag, 0.5,  true},
        {"2X to 1X",       kOversamplingTag, 0.25, true},
    };
    {
        // The count sees an allocation of this thread (the malloc family's or the
        // sanitizer's hook), so the zeros below mean what they say.
        CThreadCallCount count;
        auto owned = std::make_unique<std::vector<int>>(1000);
        EXPECT_GT(count.count().allocations, 0u);
    }
    ASSERT_EQ(controller()->set_parameter_normalised(controller().get(), kOversamplingTag, 0.25), V3_OK);
    ASSERT_NO_FATAL_FAILURE(start(V3_REALTIME));
    auto* calls = v3_cpp_obj(processor());
    vst3host::CProcessDataBuilder builder(V3_SAMPLE_32, kBlock);
    builder.addInput(2);
    builder.addOutput(2);
    int64_t position = 0;
    // Blocks of a sine; what they asked of the system.
    auto run = [&](int32_t blocks, v3_param_changes** changes) {
        CThreadCalls seen;
        for (int32_t i = 0; i < blocks; ++i) {
            fillSine(builder, position, 440.0);
            builder.setInputParameterChanges(i == 0 ? changes : nullptr);
            v3_process_data& data = builder.data(kBlock);
            CThreadCallCount count;
            const v3_result result = calls->process(processor(), &data);
            const CThreadCalls block = count.count();
            if (result != V3_OK)
                ADD_FAILURE() << "process answered " << result;
            seen.allocations += block.allocations;
            seen.lockCalls += block.lockCalls;
            seen.lockWaits += block.lockWaits;
            seen.fileOpens += block.fileOpens;
        }
        builder.setInputParameterChanges(nullptr);
        return seen;
    };
    {
        SCOPED_TRACE("the first blocks");
        const CThreadCalls seen = run(50, nullptr);
        EXPECT_EQ(seen.allocations, 0u);
        EXPECT_EQ(seen.lockCalls, 0u);
    }
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.name);
        auto changes = host.make<CParameterChanges>(std::vector<CParameterChanges::Queue>{{s.id, {{kBlock / 2, s.value}}}});
        if (!s.fromTheQueue) {
            ASSERT_EQ(controller()->set_parameter_normalised(controller().get(), s.id, s.value), V3_OK);
        }
        // The switch's block and enough after it for the cross-fades and the latency
        // uniformer's move to end.
        const CThreadCalls seen = run(40, s.fromTheQueue ? changes->changes() : nullptr);
        EXPECT_EQ(seen.allocations, 0u);
        EXPECT_EQ(seen.lockCalls, 0u);
        EXPECT_EQ(seen.lockWaits, 0u);
        EXPECT_EQ(seen.fileOpens, 0u);
    }
}

// Every case of a playing instance that changes what the chain runs, as a host meets
// them at one block size (the host's maximum): the first blocks after the activation,
// each switch of the oversampling mode from the host's queue inside a block and from the
// edit controller at a block start, automation ramps that cut the blocks into slices of
// every length, Bypass and Phase, program changes, state loads, and a last, shorter
// block. The system allocations of the thread that calls process are counted in each
// case (support/ThreadCalls.h): after setActive(true) has returned there are none.
class AudioThreadAllocations : public BundleTest, public testing::WithParamInterface<int32_t>
{
protected:
    static constexpr double kRate = 48000.0;
    static constexpr uint32_t kPhaseTag = 9;
    static constexpr uint32_t kOversamplingTag = 10;
    static constexpr uint32_t kBypassTag = 11;
    static constexpr uint32_t kProgramTag = 999;

    void SetUp() override
    {
        BundleTest::SetUp();
        if (!threadCallsAvailable())
            GTEST_SKIP() << "the allocation counts need the interposer (not under ThreadSanitizer)";
        ASSERT_TRUE(loadInstance());
        block = GetParam();
        builder = std::make_unique<vst3host::CProcessDataBuilder>(V3_SAMPLE_32, block);
        builder->addInput(2);
        builder->addOutput(2);
    }
    void TearDown() override
    {
        if (active) {
            auto* calls = v3_cpp_obj(processor());
            calls->set_processing(processor(), 0);
            const auto& component = instance->component();
            component->set_active(component.get(), false);
        }
        builder.reset();
        BundleTest::TearDown();
    }

    v3_audio_processor** processor() const { return instance->processor().get(); }
    const vst3host::CV3Ptr<v3_edit_controller>& controller() const { return instance->controller(); }

    // As a host starts an instance: set-up for blocks of up to `block` samples, then
    // activation and processing.
    void activate()
    {
        auto* calls = v3_cpp_obj(processor());
        v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, block, kRate};
        ASSERT_EQ(calls->setup_processing(processor(), &setup), V3_OK);
        const auto& component = instance->component();
        ASSERT_EQ(component->set_active(component.get(), 1), V3_OK);
        active = true;
        ASSERT_EQ(calls->set_processing(processor(), 1), V3_OK);
    }

    void setNormalized(uint32_t id, double value)
    {
        ASSERT_EQ(controller()->set_parameter_normalised(controller().get(), id, value), V3_OK);
    }

    // Blocks of a 100 Hz sine at 0.5, of `length` samples, the first carrying the
    // changes; the allocations made inside process.
    uint64_t run(int32_t blocks, v3_param_changes** changes = nullptr, int32_t length = 0)
    {
        auto* calls = v3_cpp_obj(processor());
        const int32_t n = length > 0 ? length : block;
        uint64_t allocations = 0;
        for (int32_t i = 0; i < blocks; ++i) {
            for (int32_t c = 0; c < 2; ++c) {
                float* in = builder->channel<float>(V3_INPUT, 0, c);
                for (int32_t k = 0; k < n; ++k)
                    in[k] = float(0.5 * std::sin(2.0 * M_PI * 100.0 * double(position + k) / kRate));
            }
            position += n;
            builder->setInputParameterChanges(i == 0 ? changes : nullptr);
            v3_process_data& data = builder->data(n);
            CThreadCallCount count;
            const v3_result result = calls->process(processor(), &data);
            allocations += count.count().allocations;
            if (result != V3_OK)
                ADD_FAILURE() << "process answered " << result;
        }
        builder->setInputParameterChanges(nullptr);
        return allocations;
    }
    // Blocks enough for the cross-fades and the latency uniformer's move after a change
    // to end (some 100 ms), at least two.
    int32_t settleBlocks() const { return std::max<int32_t>(2, int32_t(0.1 * kRate) / block + 1); }

    // A queue of one point inside the first block.
    v3_param_changes** pointAt(uint32_t id, double value)
    {
        changes = host.make<CParameterChanges>(
            std::vector<CParameterChanges::Queue>{{id, {{block / 2, value}}}});
        return changes->changes();
    }

    int32_t block = 0;
    bool active = false;
    int64_t position = 0;
    std::unique_ptr<vst3host::CProcessDataBuilder> builder;
    vst3host::CHostRef<CParameterChanges> changes;
};

// The oversampling parameter's normalised values: Auto, 1X, 2X, 4X, 8X.
constexpr double kModeValue[] = {0.0, 0.25, 0.5, 0.75, 1.0};
constexpr const char* kModeName[] = {"Auto", "1X", "2X", "4X", "8X"};

TEST_P(AudioThreadAllocations, NoCaseAllocatesAfterActivation)
{
    ASSERT_NO_FATAL_FAILURE(activate());
    struct Seen
    {
        std::string name;
        uint64_t allocations;
    };
    std::vector<Seen> seen;
    seen.push_back({"first blocks", run(settleBlocks())});

    // Every switch between two of 1X, 2X, 4X and 8X each way, and to and from Auto, from
    // the queue inside a block and from the controller at a block start.
    for (bool fromQueue : {true, false}) {
        uint64_t total = 0;
        for (int to : {4, 1, 3, 2, 4, 3, 1, 2, 3, 4, 2, 1, 0, 4, 0}) {
            if (fromQueue) {
                total += run(settleBlocks(), pointAt(kOversamplingTag, kModeValue[to]));
            } else {
                setNormalized(kOversamplingTag, kModeValue[to]);
                total += run(settleBlocks());
            }
        }
        seen.push_back({fromQueue ? "mode switches by automation" : "mode switches from the controller", total});
    }

    // Ramps of Voltage, Emph Lo, EQ Lo and Output at once, 32 points a block each, at 1X
    // and at 8X.
    for (int mode : {1, 4}) {
        setNormalized(kOversamplingTag, kModeValue[mode]);
        run(settleBlocks());
        uint64_t total = 0;
        for (int32_t b = 0; b < 8; ++b) {
            std::vector<CParameterChanges::Queue> queues;
            for (uint32_t id : {2u, 4u, 6u, 8u}) {
                CParameterChanges::Queue queue{id, {}};
                for (int32_t k = 0; k < 32; ++k)
                    queue.points.push_back(
                        {(k * block) / 32 + int32_t(id) % 3, 0.5 + 0.3 * std::sin(0.37 * (b * 32 + k) + id)});
                queues.push_back(queue);
            }
            changes = host.make<CParameterChanges>(queues);
            total += run(1, changes->changes());
        }
        seen.push_back({std::string("automation ramps at ") + kModeName[mode], total});
    }

    // Bypass and Phase, on and off, from the queue and from the controller.
    for (uint32_t id : {kBypassTag, kPhaseTag}) {
        uint64_t total = run(settleBlocks(), pointAt(id, 1.0));
        total += run(settleBlocks(), pointAt(id, 0.0));
        setNormalized(id, 1.0);
        total += run(settleBlocks());
        setNormalized(id, 0.0);
        total += run(settleBlocks());
        seen.push_back({id == kBypassTag ? "Bypass" : "Phase", total});
    }

    // Every factory program in turn, chosen through the program parameter as a host
    // chooses one (the edit controller; the wrapper takes no program from the queues).
    {
        const int32_t last = 11;
        uint64_t total = 0;
        for (int32_t p = 0; p <= last; ++p) {
            setNormalized(kProgramTag, double(p) / last);
            total += run(settleBlocks());
        }
        seen.push_back({"program changes", total});
    }

    // State loads while playing, each with another mode.
    {
        std::vector<std::vector<uint8_t>> states;
        for (int mode : {4, 1, 3, 2}) {
            setNormalized(kOversamplingTag, kModeValue[mode]);
            states.push_back(stateOf(host, *instance));
        }
        run(settleBlocks());
        uint64_t total = 0;
        for (const std::vector<uint8_t>& state : states) {
            EXPECT_EQ(instance->loadState(host.ledger(), state), V3_OK);
            total += run(settleBlocks());
        }
        seen.push_back({"state loads", total});
    }

    // Shorter blocks, as a host's last one, at every mode.
    {
        uint64_t total = 0;
        for (int mode : {1, 2, 3, 4}) {
            setNormalized(kOversamplingTag, kModeValue[mode]);
            total += run(settleBlocks());
            for (int32_t length : {1, 37, block / 2 + 1, block - 1})
                total += run(1, nullptr, length);
        }
        seen.push_back({"last, shorter blocks", total});
    }

    for (const Seen& s : seen) {
        std::printf("[ allocs   ] block %4d  %-36s %llu\n", block, s.name.c_str(), (unsigned long long)s.allocations);
        EXPECT_EQ(s.allocations, 0u) << s.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, AudioThreadAllocations, testing::Values(64, 256, 4096),
                         [](const testing::TestParamInfo<int32_t>& info) { return std::to_string(info.param); });

// Oversampling switches by automation, each played for 0.3 s (the hand-over's priming
// and fade end within it), with every stretch between two switches processed by a new
// thread, as a host that restarts its engine or changes its device runs process from a
// thread the instance has never seen: 8X to 4X to 8X, 8X to 2X to 8X, then every ordered
// pair of 1X, 2X, 4X and 8X, all twice, at a block size and rate. The thread that calls
// process asks the system for nothing after setActive(true), the first call of each new
// thread included.
struct SwitchRun
{
    int32_t block;
    double rate;
};

class AudioThreadSwitchAllocations : public BundleTest, public testing::WithParamInterface<SwitchRun>
{
protected:
    static constexpr uint32_t kOversamplingTag = 10;

    void SetUp() override
    {
        BundleTest::SetUp();
        if (!threadCallsAvailable())
            GTEST_SKIP() << "the allocation counts need the interposer (not under ThreadSanitizer)";
        ASSERT_TRUE(loadInstance());
    }

    // Set up at the run's block and rate, at 8X, active and processing, stereo.
    void start(const SwitchRun& run)
    {
        mRun = run;
        auto* calls = v3_cpp_obj(instance->processor().get());
        const auto& controller = instance->controller();
        ASSERT_EQ(controller->set_parameter_normalised(controller.get(), kOversamplingTag, 1.0), V3_OK);
        v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, run.block, run.rate};
        ASSERT_EQ(calls->setup_processing(instance->processor().get(), &setup), V3_OK);
        const auto& component = instance->component();
        ASSERT_EQ(component->set_active(component.get(), 1), V3_OK);
        ASSERT_EQ(calls->set_processing(instance->processor().get(), 1), V3_OK);
        mBuilder = std::make_unique<vst3host::CProcessDataBuilder>(V3_SAMPLE_32, run.block);
        mBuilder->addInput(2);
        mBuilder->addOutput(2);
    }
    void stop()
    {
        v3_cpp_obj(instance->processor().get())->set_processing(instance->processor().get(), 0);
        instance->component()->set_active(instance->component().get(), false);
    }

    // Blocks of a 100 Hz tone on a new thread, the first carrying an automation point to
    // a mode (kModeValue's index; none at 0) in its middle: the system allocations of
    // that thread.
    uint64_t stretch(int32_t blocks, int toMode)
    {
        auto changes = host.make<CParameterChanges>(
            std::vector<CParameterChanges::Queue>{{kOversamplingTag, {{mRun.block / 2, kModeValue[toMode]}}}});
        auto* calls = v3_cpp_obj(instance->processor().get());
        v3_audio_processor** processor = instance->processor().get();
        uint64_t allocations = 0;
        std::thread thread([&] {
            for (int32_t b = 0; b < blocks; ++b) {
                for (int32_t c = 0; c < 2; ++c) {
                    float* in = mBuilder->channel<float>(V3_INPUT, 0, c);
                    for (int32_t k = 0; k < mRun.block; ++k)
                        in[k] = float(0.5 * std::sin(2.0 * M_PI * 100.0 * double(mPosition + k) / mRun.rate));
                }
                mPosition += mRun.block;
                mBuilder->setInputParameterChanges(b == 0 && toMode > 0 ? changes->changes() : nullptr);
                v3_process_data& data = mBuilder->data(mRun.block);
                CThreadCallCount count;
                if (calls->process(processor, &data) != V3_OK)
                    ADD_FAILURE() << "process refused a block";
                allocations += count.count().allocations;
            }
            mBuilder->setInputParameterChanges(nullptr);
        });
        thread.join();
        return allocations;
    }

    SwitchRun mRun{};
    std::unique_ptr<vst3host::CProcessDataBuilder> mBuilder;
    int64_t mPosition = 0;
};

TEST_P(AudioThreadSwitchAllocations, NoThreadAllocatesInAnySwitch)
{
    const SwitchRun run = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(run));
    const int32_t blocksPerSwitch = std::max<int32_t>(2, int32_t(0.3 * run.rate) / run.block + 1);
    const int modes[] = {3, 4, 2, 4, 1, 2, 1, 3, 1, 4, 2, 3, 2, 4, 3, 4, 1};
    struct Seen
    {
        std::string name;
        uint64_t allocations;
    };
    std::vector<Seen> seen;
    int from = 4;
    for (int round = 0; round < 2; ++round) {
        for (int to : modes) {
            seen.push_back({std::string(kModeName[from]) + " to " + kModeName[to], stretch(blocksPerSwitch, to)});
            from = to;
        }
    }
    stop();
    for (const Seen& s : seen)
        EXPECT_EQ(s.allocations, 0u) << s.name;
}

// Changes one to three blocks apart, so that each arrives while the hand-over of the one
// before has just chosen its spare or runs the spare's first slice in parts (small
// blocks), and every tenth followed by a stop and a start of processing: the spare left
// halfway gives back what it holds, however often it happens.
TEST_P(AudioThreadSwitchAllocations, ChangesInsideAHandOversFirstSlicesAllocateNothing)
{
    const SwitchRun run = GetParam();
    if (run.block > 64)
        GTEST_SKIP() << "a first slice is spread over slices at small blocks only";
    ASSERT_NO_FATAL_FAILURE(start(run));
    const int modes[] = {3, 1, 4, 2, 4, 3, 2, 1};
    uint64_t allocations = 0;
    auto* calls = v3_cpp_obj(instance->processor().get());
    for (int change = 0; change < 300; ++change) {
        allocations += stretch(1 + change % 3, modes[change % 8]);
        if (change % 10 == 9) {
            ASSERT_EQ(calls->set_processing(instance->processor().get(), 0), V3_OK);
            ASSERT_EQ(calls->set_processing(instance->processor().get(), 1), V3_OK);
        }
    }
    allocations += stretch(std::max<int32_t>(2, int32_t(0.3 * run.rate) / run.block + 1), 4);
    stop();
    EXPECT_EQ(allocations, 0u);
}

INSTANTIATE_TEST_SUITE_P(Runs, AudioThreadSwitchAllocations,
                         testing::Values(SwitchRun{32, 48000.0}, SwitchRun{64, 48000.0}, SwitchRun{256, 48000.0},
                                         SwitchRun{1024, 48000.0}, SwitchRun{2048, 48000.0}, SwitchRun{32, 96000.0},
                                         SwitchRun{64, 96000.0}, SwitchRun{256, 96000.0}, SwitchRun{1024, 96000.0},
                                         SwitchRun{2048, 96000.0}, SwitchRun{32, 44100.0}, SwitchRun{4096, 44100.0}),
                         [](const testing::TestParamInfo<SwitchRun>& info) {
                             return std::to_string(info.param.block) + "_at_" +
                                    std::to_string(int(info.param.rate / 1000.0)) + "kHz";
                         });

} // namespace
} // namespace zek::test
