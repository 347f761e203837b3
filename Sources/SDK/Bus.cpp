/*
 * Buses share name, type and flags here, while getInfo asks the derived class for the channel
 * count.
 */
#include "SDK/Bus.h"

#include "SDK/TextFields.h"

namespace Steinberg::Vst {

Bus::Bus(const TChar* name, BusType busType, int32 flags) : mBusType(busType), mFlags(flags)
{
    setName(name);
}

void Bus::setName(const TChar* name)
{
    // The text lands in the bus's own String128 array, so name need not outlive the call.
    copyText(mName, name);
}

void Bus::getInfo(BusInfo& info) const
{
    info.channelCount = getChannelCount();
    copyText(info.name, mName);
    info.busType = mBusType;
    info.flags = uint32(mFlags);
}

AudioBus::AudioBus(const TChar* name, BusType busType, int32 flags, SpeakerArrangement arrangement)
    : Bus(name, busType, flags), mArrangement(arrangement)
{
}

int32 AudioBus::getChannelCount() const
{
    // Counted on each call, so a setArrangement shows in the next getInfo.
    return SpeakerArr::getChannelCount(mArrangement);
}

EventBus::EventBus(const TChar* name, BusType busType, int32 flags, int32 channelCount)
    : Bus(name, busType, flags), mChannelCount(channelCount)
{
}

Bus* BusList::at(int32 index) const
{
    if (index < 0 || index >= size())
        return nullptr;
    return mBuses[size_t(index)].get();
}

Bus* BusList::append(std::unique_ptr<Bus> bus)
{
    if (!bus)
        return nullptr;
    mBuses.push_back(std::move(bus));
    // A borrowed pointer: the list keeps ownership, and clear() destroys the bus.
    return mBuses.back().get();
}

} // namespace Steinberg::Vst
