// The process record the builder hands a plug-in: buses, channel pointers (null where
// asked), silence flags for inputs only, sample count, mode, and the context only once
// one is asked for.

#include "tools/vst3host/ProcessDataBuilder.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zek::vst3host;

TEST(ProcessDataBuilder, HandsOverBusesFlagsModeAndContext)
{
    struct Case
    {
        const char* name;
        int32_t sampleSize;
    };
    for (const Case& c : {Case{"32-bit", V3_SAMPLE_32}, Case{"64-bit", V3_SAMPLE_64}}) {
        SCOPED_TRACE(c.name);
        CProcessDataBuilder builder(c.sampleSize, 64);
        EXPECT_EQ(builder.addInput(2), 0);
        EXPECT_EQ(builder.addInput(1), 1);
        EXPECT_EQ(builder.addOutput(3), 0);
        builder.setNullBuffer(V3_OUTPUT, 0, 1);
        builder.setSilenceFlags(V3_INPUT, 1, 1);
        builder.setSilenceFlags(V3_OUTPUT, 0, 7); // the plug-in's to set: handed over as 0
        builder.setProcessMode(V3_OFFLINE);

        v3_process_data& data = builder.data(0);
        EXPECT_EQ(data.nframes, 0);
        EXPECT_EQ(data.symbolic_sample_size, c.sampleSize);
        EXPECT_EQ(data.process_mode, V3_OFFLINE);
        EXPECT_EQ(data.ctx, nullptr);
        ASSERT_EQ(data.num_input_buses, 2);
        ASSERT_EQ(data.num_output_buses, 1);
        EXPECT_EQ(data.inputs[0].num_channels, 2);
        EXPECT_EQ(data.inputs[1].channel_silence_bitset, 1u);
        EXPECT_EQ(data.outputs[0].num_channels, 3);
        EXPECT_EQ(data.outputs[0].channel_silence_bitset, 0u);
        const bool wide = c.sampleSize == V3_SAMPLE_64;
        void* const* outputs = wide ? reinterpret_cast<void* const*>(data.outputs[0].channel_buffers_64)
                                    : reinterpret_cast<void* const*>(data.outputs[0].channel_buffers_32);
        EXPECT_NE(outputs[0], nullptr);
        EXPECT_EQ(outputs[1], nullptr);
        EXPECT_EQ(outputs[2], wide ? static_cast<void*>(builder.channel64(V3_OUTPUT, 0, 2))
                                   : static_cast<void*>(builder.channel32(V3_OUTPUT, 0, 2)));
        // The other sample type has no buffers.
        EXPECT_EQ(wide ? static_cast<void*>(builder.channel32(V3_INPUT, 0, 0))
                       : static_cast<void*>(builder.channel64(V3_INPUT, 0, 0)),
                  nullptr);

        builder.setTempo(132.0);
        v3_process_data& withTempo = builder.data(64);
        EXPECT_EQ(withTempo.nframes, 64);
        ASSERT_NE(withTempo.ctx, nullptr);
        EXPECT_EQ(withTempo.ctx->bpm, 132.0);
        EXPECT_NE(withTempo.ctx->state & V3_PROCESS_CTX_TEMPO_VALID, 0u);

        EXPECT_THROW(builder.data(65), std::out_of_range);
        EXPECT_THROW(builder.channel32(V3_INPUT, 1, 1), std::out_of_range);
    }
}
