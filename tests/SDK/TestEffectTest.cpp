// The test effect module through the loader and the fake host, as a host drives a
// plug-in: module entry, factory, instance, buses, set-up, blocks of parameter changes and
// audio, and unloading with the check that every reference to a host object came back.

#include "support/vst3/FakeHost.h"
#include "support/vst3/effect/TestGainEffect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace zek::test;
using namespace zek::vst3host;
namespace effect = zek::test::gaineffect;

namespace {

using Signal = std::vector<std::vector<double>>; // [channel][sample]

// Stereo noise whose samples are exact in float: multiples of 2^-23 in [-1, 1).
Signal noise(size_t length)
{
    // One generator state runs on from the left channel into the right, so the two differ and
    // swapped channels would show. The fixed seed gives the same samples on each call with the
    // same length.
    Signal signal(2, std::vector<double>(length));
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (auto& channel : signal) {
        for (double& sample : channel) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            // The top 24 bits of the state, less 2^23, over 2^23: 0xC00000 is 12582912, less
            // 8388608 leaves 4194304, which gives 0.5. A 24-bit integer fits a float's
            // significand, so the later cast to float loses nothing.
            sample = double(int32_t(state >> 40) - (1 << 23)) / double(1 << 23);
        }
    }
    return signal;
}

// Drives one initialised instance through set-up, activation and blocks.
class CEffectDriver
{
public:
    // Sets up first, then activates, then starts processing, the order VST 3 asks for; the
    // destructor undoes the last two in reverse. The instance is held by reference and must
    // outlive the driver. The checks are EXPECTs because gtest's ASSERT macros cannot be used in a
    // constructor.
    CEffectDriver(CPluginInstance& instance, int32_t sampleSize, int32_t block)
        : mInstance(instance), mBuffers(sampleSize, block)
    {
        mBuffers.addInput(2);
        mBuffers.addOutput(2);
        v3_process_setup setup{V3_REALTIME, sampleSize, block, 48000.0};
        const auto& processor = instance.processor();
        EXPECT_EQ(processor->setup_processing(processor.get(), &setup), V3_OK);
        const auto& component = instance.component();
        EXPECT_EQ(component->set_active(component.get(), true), V3_OK);
        EXPECT_EQ(processor->set_processing(processor.get(), true), V3_OK);
    }
    ~CEffectDriver()
    {
        const auto& processor = mInstance.processor();
        processor->set_processing(processor.get(), false);
        const auto& component = mInstance.component();
        component->set_active(component.get(), false);
    }

    CProcessDataBuilder& buffers() { return mBuffers; }

    // Runs the signal through in blocks of the builder's size; changes go with the block
    // whose index they name.
    Signal run(const Signal& input, const std::vector<std::pair<size_t, v3_param_changes**>>& changes = {})
    {
        return mBuffers.sampleSize() == V3_SAMPLE_64 ? runAs<double>(input, changes) : runAs<float>(input, changes);
    }

private:
    template <class Sample>
    Signal runAs(const Signal& input, const std::vector<std::pair<size_t, v3_param_changes**>>& changes)
    {
        const size_t length = input[0].size();
        const size_t block = size_t(mBuffers.maxSamples());
        Signal output(2, std::vector<double>(length));
        const auto& processor = mInstance.processor();
        for (size_t start = 0, index = 0; start < length; start += block, ++index) {
            const size_t count = std::min(block, length - start);
            for (int32_t c = 0; c < 2; ++c) {
                Sample* samples = mBuffers.channel<Sample>(V3_INPUT, 0, c);
                for (size_t i = 0; i < count; ++i)
                    samples[i] = Sample(input[size_t(c)][start + i]);
            }
            // Cleared before each block, or the changes of an earlier block would be applied again
            // in the later ones. When two entries name the same block, the later entry wins.
            mBuffers.setInputParameterChanges(nullptr);
            for (const auto& [blockIndex, blockChanges] : changes) {
                if (blockIndex == index)
                    mBuffers.setInputParameterChanges(blockChanges);
            }
            EXPECT_EQ(processor->process(processor.get(), &mBuffers.data(int32_t(count))), V3_OK);
            for (int32_t c = 0; c < 2; ++c) {
                const Sample* samples = mBuffers.channel<Sample>(V3_OUTPUT, 0, c);
                for (size_t i = 0; i < count; ++i)
                    output[size_t(c)][start + i] = samples[i];
            }
        }
        return output;
    }

    CPluginInstance& mInstance;
    CProcessDataBuilder mBuffers;
};

// output(n) = input(n - latency) x gain(n - latency), rounded as the sample type rounds.
template <class Sample>
Signal expected(const Signal& input, const std::function<double(size_t)>& gainAt)
{
    // The first kLatencySamples outputs stay 0. Starting n at the latency also keeps the unsigned
    // k from wrapping below zero, and an input shorter than the latency gives silence throughout.
    Signal output(2, std::vector<double>(input[0].size(), 0.0));
    for (size_t c = 0; c < 2; ++c) {
        for (size_t n = effect::kLatencySamples; n < input[c].size(); ++n) {
            const size_t k = n - effect::kLatencySamples;
            // Both factors are cast before the product, so a float case rounds in float: a 24-bit
            // sample times 0.75 can need more bits than a float has.
            output[c][n] = double(Sample(input[c][k]) * Sample(gainAt(k)));
        }
    }
    return output;
}

void expectSignal(const Signal& actual, const Signal& wanted)
{
    for (size_t c = 0; c < wanted.size(); ++c) {
        size_t mismatches = 0;
        for (size_t n = 0; n < wanted[c].size(); ++n) {
            // Up to three mismatches per channel are printed and the rest just counted, so that a
            // signal that is wrong throughout doesn't flood the log. The count goes up on a
            // mismatch alone, as && skips it otherwise.
            if (actual[c][n] != wanted[c][n] && mismatches++ < 3)
                ADD_FAILURE() << "channel " << c << " sample " << n << ": " << actual[c][n] << " instead of "
                              << wanted[c][n];
        }
        EXPECT_EQ(mismatches, 0u) << "channel " << c;
    }
}

void setGain(CPluginInstance& instance, double normalized)
{
    // The gain is twice the normalized value in these tests: 0.375 stands for 0.75 and 1.0 for 2.
    // A failed ASSERT leaves this helper, not the calling test, which goes on.
    const auto& controller = instance.controller();
    ASSERT_EQ(controller->set_parameter_normalised(controller.get(), effect::kGainTag, normalized), V3_OK);
}

// The module loaded and one instance initialised; at the end the instance goes and the
// module unloads with every reference to a host object given back.
struct TestEffect : ::testing::Test
{
    void SetUp() override
    {
        // gtest makes a new fixture for each test, so module and instance start fresh. If an
        // ASSERT here fails, the test body is skipped but TearDown still runs.
        module = host.load(ZEK_TEST_EFFECT_PATH);
        ASSERT_TRUE(module);
        instance = host.createEffect(*module);
        ASSERT_TRUE(instance);
    }
    void TearDown() override
    {
        // The instance runs code of the module, so it has to go before the module is unloaded.
        // Comparing with an empty list makes a failure print the strings that unload returned.
        instance.reset();
        EXPECT_EQ(host.unload(module), std::vector<std::string>{});
    }

    CFakeHost host;
    std::unique_ptr<CVst3Module> module;
    CInitializedInstance instance;
};

} // namespace

TEST_F(TestEffect, OutputIsInputTimesGainDelayedByTheLatency)
{
    struct Case
    {
        const char* name;
        int32_t sampleSize;
        int32_t block;
    };
    const Case cases[] = {
        {"32-bit, blocks of 1", V3_SAMPLE_32, 1},       {"32-bit, blocks of 37", V3_SAMPLE_32, 37},
        {"32-bit, blocks of 512", V3_SAMPLE_32, 512},   {"32-bit, blocks of 1300", V3_SAMPLE_32, 1300},
        {"64-bit, blocks of 1", V3_SAMPLE_64, 1},       {"64-bit, blocks of 37", V3_SAMPLE_64, 37},
        {"64-bit, blocks of 512", V3_SAMPLE_64, 512},   {"64-bit, blocks of 1300", V3_SAMPLE_64, 1300},
    };
    // 3001 is no multiple of 37, 512 or 1300, so those runs end in a short block of 4, 441 or 401
    // samples.
    const Signal input = noise(3001);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instance = host.createEffect(*module);
        ASSERT_TRUE(instance);
        // A handler the effect keeps until terminate, for the reference check.
        auto handler = host.make<CRecordingComponentHandler>(true);
        const auto& controller = instance->controller();
        controller->set_component_handler(controller.get(), handler->handler());
        // Set before the driver activates the component, as VST 3 has arrangements negotiated
        // while inactive. Two speakers each way match the two channels of the driver's buffers.
        EXPECT_EQ(instance->setBusArrangements({V3_SPEAKER_L | V3_SPEAKER_R}, {V3_SPEAKER_L | V3_SPEAKER_R}),
                  V3_TRUE);
        setGain(*instance, 0.375);

        Signal output;
        {
            CEffectDriver driver(*instance, c.sampleSize, c.block);
            EXPECT_EQ(instance->processor()->get_latency_samples(instance->processor().get()),
                      effect::kLatencySamples);
            output = driver.run(input);
        }
        const auto gain = [](size_t) { return 0.75; };
        expectSignal(output, c.sampleSize == V3_SAMPLE_64 ? expected<double>(input, gain) : expected<float>(input, gain));
    }
}

TEST_F(TestEffect, GainChangesTakeEffectAtTheirSampleOffsets)
{
    // Block 0: gain 0.5 from sample 100, 2 from sample 300; a queue for a parameter the
    // effect lacks is ignored. Block 2: gain 0.25 from sample 1024 + 11.
    auto first = host.make<CParameterChanges>(std::vector<CParameterChanges::Queue>{
        {77, {{0, 0.0}}},
        {effect::kGainTag, {{100, 0.25}, {300, 1.0}}},
    });
    auto third = host.make<CParameterChanges>(std::vector<CParameterChanges::Queue>{
        {effect::kGainTag, {{11, 0.125}}},
    });
    // In blocks of 512 these are 512, 512, 512 and 464 samples, and block 2 starts at sample 1024.
    // Blocks 1 and 3 carry no changes and keep the gain they find.
    const Signal input = noise(2000);
    Signal output;
    {
        CEffectDriver driver(*instance, V3_SAMPLE_32, 512);
        output = driver.run(input, {{0, first->changes()}, {2, third->changes()}});
    }
    // The gain goes by the input sample, before the delay, and steps without a ramp: sample 99
    // still has the initial gain 1, sample 100 already 0.5.
    expectSignal(output, expected<float>(input, [](size_t k) {
                     return k < 100 ? 1.0 : k < 300 ? 0.5 : k < 1024 + 11 ? 2.0 : 0.25;
                 }));
    // Points played through the processor show in the controller too, which reports the last one.
    const auto& controller = instance->controller();
    EXPECT_EQ(controller->get_parameter_normalised(controller.get(), effect::kGainTag), 0.125);
}

TEST_F(TestEffect, EmptyBlocksAndMissingBuffers)
{
    CEffectDriver driver(*instance, V3_SAMPLE_64, 512);
    const auto& processor = instance->processor();
    const auto& controller = instance->controller();

    // A call of 0 samples still applies its parameter points.
    auto changes = host.make<CParameterChanges>(std::vector<CParameterChanges::Queue>{{effect::kGainTag, {{0, 1.0}}}});
    driver.buffers().setInputParameterChanges(changes->changes());
    // The point's offset 0 lies past the end of an empty block, yet the gain becomes 2 and holds
    // for the calls below.
    EXPECT_EQ(processor->process(processor.get(), &driver.buffers().data(0)), V3_OK);
    EXPECT_EQ(controller->get_parameter_normalised(controller.get(), effect::kGainTag), 1.0);
    driver.buffers().setInputParameterChanges(nullptr);

    // A null input channel reads as silence; a null output channel leaves the other one
    // written.
    for (int32_t c = 0; c < 2; ++c)
        std::fill_n(driver.buffers().channel64(V3_INPUT, 0, c), 512, 0.25);
    driver.buffers().setNullBuffer(V3_INPUT, 0, 1);
    driver.buffers().setNullBuffer(V3_OUTPUT, 0, 0);
    EXPECT_EQ(processor->process(processor.get(), &driver.buffers().data(512)), V3_OK);
    const double* right = driver.buffers().channel64(V3_OUTPUT, 0, 1);
    // Taken while the left output is null but read after it is restored, so channel64 has to give
    // the builder's own storage here, not the nulled entry.
    const double* left = driver.buffers().channel64(V3_OUTPUT, 0, 0);
    // The right input buffer still holds 0.25, so reading it in spite of the null would give 0.5
    // here.
    EXPECT_EQ(right[effect::kLatencySamples], 0.0);
    driver.buffers().setNullBuffer(V3_INPUT, 0, 1, false);
    driver.buffers().setNullBuffer(V3_OUTPUT, 0, 0, false);
    EXPECT_EQ(processor->process(processor.get(), &driver.buffers().data(512)), V3_OK);
    EXPECT_EQ(left[0], 0.5);  // the left input of the call before, times 2
    EXPECT_EQ(right[0], 0.0); // the silence read then
    EXPECT_EQ(right[effect::kLatencySamples], 0.5);
}

TEST_F(TestEffect, BusArrangementsOutsideMonoAndStereoAreRefused)
{
    struct Case
    {
        const char* name;
        std::vector<v3_speaker_arrangement> inputs;
        std::vector<v3_speaker_arrangement> outputs;
        v3_result result;
        v3_speaker_arrangement after;
    };
    const v3_speaker_arrangement stereo = V3_SPEAKER_L | V3_SPEAKER_R;
    // The cases share one instance and their order matters: the refused ones expect the stereo set
    // by the second case to stay. 0x3F has six speaker bits.
    const Case cases[] = {
        {"mono", {V3_SPEAKER_M}, {V3_SPEAKER_M}, V3_TRUE, V3_SPEAKER_M},
        {"stereo", {stereo}, {stereo}, V3_TRUE, stereo},
        {"5.1", {0x3F}, {0x3F}, V3_FALSE, stereo},
        {"mono in, stereo out", {V3_SPEAKER_M}, {stereo}, V3_FALSE, stereo},
        {"no outputs", {stereo}, {}, V3_FALSE, stereo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(instance->setBusArrangements(c.inputs, c.outputs), c.result);
        v3_speaker_arrangement arrangement = 0;
        const auto& processor = instance->processor();
        EXPECT_EQ(processor->get_bus_arrangement(processor.get(), V3_OUTPUT, 0, &arrangement), V3_OK);
        EXPECT_EQ(arrangement, c.after);
        v3_bus_info info{};
        const auto& component = instance->component();
        EXPECT_EQ(component->get_bus_info(component.get(), V3_AUDIO, V3_INPUT, 0, &info), V3_OK);
        // Each set bit is one speaker, so the channel count is the number of bits: 1 for mono, 2
        // for stereo. The arrangement was read from the output bus, this from the input.
        EXPECT_EQ(info.channel_count, __builtin_popcountll(c.after));
    }
}

TEST_F(TestEffect, UnloadsAndLoadsAgain)
{
    // The second round runs on the module loaded at the end of the first, and the last one loaded
    // is left for TearDown.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        setGain(*instance, 1.0);
        {
            CEffectDriver driver(*instance, V3_SAMPLE_32, 256);
            const Signal input = noise(300);
            expectSignal(driver.run(input), expected<float>(input, [](size_t) { return 2.0; }));
        }
        instance.reset();
        EXPECT_EQ(host.unload(module), std::vector<std::string>{});

        module = host.load(ZEK_TEST_EFFECT_PATH);
        ASSERT_TRUE(module);
        v3_class_info_2 info{};
        ASSERT_TRUE(module->classInfo(0, info));
        EXPECT_STREQ(info.name, effect::kClassName);
        EXPECT_EQ(std::memcmp(info.class_id, effect::kClassId, 16), 0);
        instance = host.createEffect(*module);
        ASSERT_TRUE(instance);
    }
}
