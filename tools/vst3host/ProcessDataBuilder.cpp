#include "tools/vst3host/ProcessDataBuilder.h"

#include <algorithm>
#include <stdexcept>

namespace zek::vst3host {

CProcessDataBuilder::CProcessDataBuilder(int32_t sampleSize, int32_t maxSamples)
    : mSampleSize(sampleSize), mMaxSamples(std::max(maxSamples, 0))
{
}

int32_t CProcessDataBuilder::addBus(int32_t direction, int32_t channels)
{
    std::vector<Bus>& list = buses(direction);
    Bus& bus = list.emplace_back();
    const size_t count = size_t(std::max(channels, 0));
    if (mSampleSize == V3_SAMPLE_64)
        bus.samples64.assign(count, std::vector<double>(size_t(mMaxSamples)));
    else
        bus.samples32.assign(count, std::vector<float>(size_t(mMaxSamples)));
    bus.nullChannels.assign(count, false);
    return int32_t(list.size() - 1);
}

CProcessDataBuilder::Bus* CProcessDataBuilder::findBus(int32_t direction, int32_t bus, int32_t channel)
{
    std::vector<Bus>& list = buses(direction);
    if (bus < 0 || size_t(bus) >= list.size() || channel < 0 || size_t(channel) >= list[size_t(bus)].nullChannels.size())
        throw std::out_of_range("no such bus or channel");
    return &list[size_t(bus)];
}

float* CProcessDataBuilder::channel32(int32_t direction, int32_t bus, int32_t channel)
{
    Bus* found = findBus(direction, bus, channel);
    return mSampleSize == V3_SAMPLE_32 ? found->samples32[size_t(channel)].data() : nullptr;
}

double* CProcessDataBuilder::channel64(int32_t direction, int32_t bus, int32_t channel)
{
    Bus* found = findBus(direction, bus, channel);
    return mSampleSize == V3_SAMPLE_64 ? found->samples64[size_t(channel)].data() : nullptr;
}

void CProcessDataBuilder::setNullBuffer(int32_t direction, int32_t bus, int32_t channel, bool null)
{
    findBus(direction, bus, channel)->nullChannels[size_t(channel)] = null;
}

void CProcessDataBuilder::setSilenceFlags(int32_t direction, int32_t bus, uint64_t flags)
{
    std::vector<Bus>& list = buses(direction);
    if (bus < 0 || size_t(bus) >= list.size())
        throw std::out_of_range("no such bus");
    list[size_t(bus)].silenceFlags = flags;
}

v3_process_context& CProcessDataBuilder::context()
{
    mUseContext = true;
    return mContext;
}

void CProcessDataBuilder::setTempo(double beatsPerMinute)
{
    context().bpm = beatsPerMinute;
    mContext.state |= V3_PROCESS_CTX_TEMPO_VALID;
}

void CProcessDataBuilder::clearOutputs()
{
    for (Bus& bus : mOutputs) {
        for (auto& samples : bus.samples32)
            std::fill(samples.begin(), samples.end(), 0.0f);
        for (auto& samples : bus.samples64)
            std::fill(samples.begin(), samples.end(), 0.0);
    }
}

void CProcessDataBuilder::handOver(std::vector<Bus>& list, std::vector<v3_audio_bus_buffers>& records, bool input)
{
    records.assign(list.size(), v3_audio_bus_buffers{});
    for (size_t b = 0; b < list.size(); ++b) {
        Bus& bus = list[b];
        const size_t channels = bus.nullChannels.size();
        bus.pointers32.assign(channels, nullptr);
        bus.pointers64.assign(channels, nullptr);
        for (size_t c = 0; c < channels; ++c) {
            if (bus.nullChannels[c])
                continue;
            if (mSampleSize == V3_SAMPLE_64)
                bus.pointers64[c] = bus.samples64[c].data();
            else
                bus.pointers32[c] = bus.samples32[c].data();
        }
        records[b].num_channels = int32_t(channels);
        records[b].channel_silence_bitset = input ? bus.silenceFlags : 0;
        if (mSampleSize == V3_SAMPLE_64)
            records[b].channel_buffers_64 = bus.pointers64.data();
        else
            records[b].channel_buffers_32 = bus.pointers32.data();
    }
}

v3_process_data& CProcessDataBuilder::data(int32_t numSamples)
{
    if (numSamples < 0 || numSamples > mMaxSamples)
        throw std::out_of_range("more samples than the buffers hold");
    handOver(mInputs, mInputRecords, true);
    handOver(mOutputs, mOutputRecords, false);
    mData = {};
    mData.process_mode = mProcessMode;
    mData.symbolic_sample_size = mSampleSize;
    mData.nframes = numSamples;
    mData.num_input_buses = int32_t(mInputRecords.size());
    mData.num_output_buses = int32_t(mOutputRecords.size());
    mData.inputs = mInputRecords.empty() ? nullptr : mInputRecords.data();
    mData.outputs = mOutputRecords.empty() ? nullptr : mOutputRecords.data();
    mData.input_params = mInputChanges;
    mData.output_params = mOutputChanges;
    mData.ctx = mUseContext ? &mContext : nullptr;
    return mData;
}

const v3_audio_bus_buffers& CProcessDataBuilder::bus(int32_t direction, int32_t index) const
{
    const std::vector<v3_audio_bus_buffers>& records = direction == V3_INPUT ? mInputRecords : mOutputRecords;
    return records.at(size_t(index));
}

} // namespace zek::vst3host
