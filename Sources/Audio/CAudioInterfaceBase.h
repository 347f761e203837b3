#pragma once
// CAudioInterfaceBase ("audio:interface-base"): the audio-side end of the audio
// interface, a parameter interface base (Other/CParamInterfaceBase.h) that also tells the
// editors about the running instance. The host wrapper finds it at
// "plugin.interface-base", hands itself over as the data provider once it is configured
// (setDataProvider) and sends through it the notices of Audio/CAudioInterfaceMessages.h
// when processing starts and stops and when the sample rate changes.
//
// So far it carries the wrapper's side: the data provider, the notices and the edit
// hooks. The clients' requests (channel counts, sample rate, visualisation listeners and
// data, export slot names, channel labels) join it with the editor's side of the
// interface.
//
// Markup attributes: those of the parameter interface base ("base-connector",
// "param-collector", "undo-count-max").
//
// Threads: setDataProvider on the host's main thread while no client runs commands; the
// senders on any thread (the audio thread included): they build the message from the
// pool and queue it with the connector, which spins on its queue lock only;
// sendSampleRate also takes the message mutex, so that sequence numbers reach every
// client in increasing order. The edit hooks run as the base class says.

#include "Other/CParamInterfaceBase.h"

#include <atomic>
#include <cstdint>

namespace zek {

class CAudioInterfaceDataProvider;
class CClassInfo;

class CAudioInterfaceBase : public CParamInterfaceBase
{
public:
    // The sample rate sent while no data provider is set.
    static constexpr double kDefaultSampleRate = 44100.0;

    // The create and register functions of "audio:interface-base": everything of the
    // parameter interface base.
    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

    // Stores the provider (not owned; null forgets it).
    void setDataProvider(CAudioInterfaceDataProvider* provider) noexcept;
    CAudioInterfaceDataProvider* dataProvider() const noexcept { return mDataProvider.load(std::memory_order_acquire); }

    // ---- notices (any thread; clientId -1: every client) --------------------------------

    // "clear-client" to every client.
    void sendClearClient();
    // "start-viz" and "stop-viz".
    void sendStartViz(int32_t clientId);
    void sendStopViz(int32_t clientId);
    // Under the message mutex: the sequence counter counts up (from 1 for the first
    // message), then "update-sample-rate" with it and the provider's sample rate
    // (kDefaultSampleRate without a provider).
    void sendSampleRate(int32_t clientId);
    // "update-io-channel-counts" with the provider's input, output and sidechain channel
    // counts (1, 1, 0 without a provider). Takes the message mutex; allocates.
    void sendIoChannelCounts(int32_t clientId);

    // ---- edit hooks -------------------------------------------------------------------------

    // Passed to the data provider; nothing without one.
    void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) override;
    void endParamEdit(CAudioParam* param, int32_t group, int32_t element) override;

private:
    std::atomic<CAudioInterfaceDataProvider*> mDataProvider{nullptr};
    int32_t mSampleRateSequence = 0;  // under the message mutex
};

} // namespace zek
