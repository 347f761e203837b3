#pragma once
// CProcessDataBuilder: the buffers and the ProcessData (travesty's v3_process_data) of
// one process call: 32- or 64-bit samples, any number of input and output buses of any
// channel count, channels passed as null buffers, input silence flags, the process mode,
// a process context (tempo and the rest) and parameter changes.
//
// Every channel holds maxSamples samples, zero at the start; data(n) gives the record for
// a call of n samples (0 allowed) pointing into the builder, valid until the builder is
// changed or destroyed. Host side, one thread.

#include <travesty/audio_processor.h>
#include <travesty/component.h>

#include <cstdint>
#include <vector>

namespace zek::vst3host {

class CProcessDataBuilder
{
public:
    // sampleSize: V3_SAMPLE_32 or V3_SAMPLE_64.
    CProcessDataBuilder(int32_t sampleSize, int32_t maxSamples);

    int32_t sampleSize() const { return mSampleSize; }
    int32_t maxSamples() const { return mMaxSamples; }

    // Adds a bus and returns its index. direction: V3_INPUT or V3_OUTPUT.
    int32_t addBus(int32_t direction, int32_t channels);
    int32_t addInput(int32_t channels) { return addBus(V3_INPUT, channels); }
    int32_t addOutput(int32_t channels) { return addBus(V3_OUTPUT, channels); }

    // A channel's samples; the type must match the sample size (null otherwise).
    float* channel32(int32_t direction, int32_t bus, int32_t channel);
    double* channel64(int32_t direction, int32_t bus, int32_t channel);
    template <class Sample>
    Sample* channel(int32_t direction, int32_t bus, int32_t channel);

    // The channel's buffer pointer is handed over as null (or again as its buffer).
    void setNullBuffer(int32_t direction, int32_t bus, int32_t channel, bool null = true);
    // The silence flags handed over for a bus (output flags are the plug-in's to set;
    // data() hands over 0 for them).
    void setSilenceFlags(int32_t direction, int32_t bus, uint64_t flags);

    void setProcessMode(int32_t mode) { mProcessMode = mode; }
    // The process context, handed over from the first call on; setTempo fills the tempo
    // and its valid flag.
    v3_process_context& context();
    void setTempo(double beatsPerMinute);
    void setInputParameterChanges(v3_param_changes** changes) { mInputChanges = changes; }
    void setOutputParameterChanges(v3_param_changes** changes) { mOutputChanges = changes; }

    // Zeroes every output channel.
    void clearOutputs();

    v3_process_data& data(int32_t numSamples);
    // The buses as the last data() handed them over (the plug-in may have set output
    // silence flags).
    const v3_audio_bus_buffers& bus(int32_t direction, int32_t index) const;

private:
    struct Bus
    {
        std::vector<std::vector<float>> samples32;
        std::vector<std::vector<double>> samples64;
        std::vector<float*> pointers32;
        std::vector<double*> pointers64;
        std::vector<bool> nullChannels;
        uint64_t silenceFlags = 0;
    };
    std::vector<Bus>& buses(int32_t direction) { return direction == V3_INPUT ? mInputs : mOutputs; }
    Bus* findBus(int32_t direction, int32_t bus, int32_t channel);
    void handOver(std::vector<Bus>& buses, std::vector<v3_audio_bus_buffers>& records, bool input);

    int32_t mSampleSize;
    int32_t mMaxSamples;
    int32_t mProcessMode = V3_REALTIME;
    std::vector<Bus> mInputs;
    std::vector<Bus> mOutputs;
    std::vector<v3_audio_bus_buffers> mInputRecords;
    std::vector<v3_audio_bus_buffers> mOutputRecords;
    v3_process_context mContext{};
    bool mUseContext = false;
    v3_param_changes** mInputChanges = nullptr;
    v3_param_changes** mOutputChanges = nullptr;
    v3_process_data mData{};
};

template <>
inline float* CProcessDataBuilder::channel<float>(int32_t direction, int32_t bus, int32_t channel)
{
    return channel32(direction, bus, channel);
}
template <>
inline double* CProcessDataBuilder::channel<double>(int32_t direction, int32_t bus, int32_t channel)
{
    return channel64(direction, bus, channel);
}

} // namespace zek::vst3host
