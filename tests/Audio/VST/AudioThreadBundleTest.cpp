// What the built bundle's audio thread asks of the system, counted on the thread that
// calls process (support/ThreadCalls.h): host automation while another thread edits the
// same parameter through the edit controller, as an editor does, takes no lock that
// may wait.

#include "support/ThreadCalls.h"
#include "support/vst3/BundleFixture.h"
#include "support/vst3/ParameterChanges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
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

} // namespace
} // namespace zek::test
