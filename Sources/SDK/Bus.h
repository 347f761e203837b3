#pragma once
// The buses of a component: Bus (name, type, flags, active), AudioBus (with its speaker
// arrangement) and EventBus (with its channel count), and BusList, the buses of one media
// type and direction in host order.
//
// Threads: main thread, outside processing (the host changes buses and arrangements only
// while the component is inactive). A list owns its buses.

#include "SDK/VstTypes.h"

#include <memory>
#include <vector>

namespace Steinberg::Vst {

class Bus
{
public:
    // Buses start inactive; flags with BusInfo::kDefaultActive ask the host to activate.
    Bus(const TChar* name, BusType busType, int32 flags);
    virtual ~Bus() = default;
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    const TChar* getName() const { return mName; }
    void setName(const TChar* name);
    BusType getBusType() const { return mBusType; }
    int32 getFlags() const { return mFlags; }
    bool isActive() const { return mActive; }
    void setActive(bool state) { mActive = state; }

    virtual int32 getChannelCount() const = 0;

    // Fills the bus's part of info: channel count, name, type and flags. Media type and
    // direction are the list's.
    void getInfo(BusInfo& info) const;

private:
    String128 mName{};
    BusType mBusType;
    int32 mFlags;
    bool mActive = false;
};

class AudioBus : public Bus
{
public:
    AudioBus(const TChar* name, BusType busType, int32 flags, SpeakerArrangement arrangement);

    SpeakerArrangement getArrangement() const { return mArrangement; }
    void setArrangement(SpeakerArrangement arrangement) { mArrangement = arrangement; }

    // The number of speakers of the arrangement.
    int32 getChannelCount() const override;

private:
    SpeakerArrangement mArrangement;
};

class EventBus : public Bus
{
public:
    EventBus(const TChar* name, BusType busType, int32 flags, int32 channelCount);

    int32 getChannelCount() const override { return mChannelCount; }

private:
    int32 mChannelCount;
};

class BusList
{
public:
    BusList(MediaType type, BusDirection direction) : mType(type), mDirection(direction) {}

    MediaType getType() const { return mType; }
    BusDirection getDirection() const { return mDirection; }

    int32 size() const { return int32(mBuses.size()); }
    // The bus at index, or null when index is out of range.
    Bus* at(int32 index) const;
    // Appends a bus of this list's media type and returns it.
    Bus* append(std::unique_ptr<Bus> bus);
    void clear() { mBuses.clear(); }

private:
    MediaType mType;
    BusDirection mDirection;
    std::vector<std::unique_ptr<Bus>> mBuses;
};

} // namespace Steinberg::Vst
