#pragma once
// CAudioInterfaceDataProvider: what the audio interface base (Audio/CAudioInterfaceBase.h)
// asks of the plug-in instance it serves: the channel counts and the sample rate that
// clients request, the host's edit gestures around a client's parameter change, and the
// import of the host's channel labels. The host wrapper (Audio/CAudioWrapper.h)
// implements it and hands itself to the base once it is configured
// (CAudioInterfaceBase::setDataProvider); until then the base answers with fixed values.
//
// Threads: the counts and the sample rate may be asked on any thread (the audio thread
// included) and take only the wrapper's short spin lock; the edit hooks run on the
// client's command thread with the base's undo mutex held (and, for begin, the
// parameter's lock); importChannelLabels on the client's command thread.

#include <cstdint>

namespace zek {

class CAudioParam;

class CAudioInterfaceDataProvider
{
public:
    virtual ~CAudioInterfaceDataProvider() = default;

    // The configured counts: internal channels (1 to 16) and channel groups (1 to 8).
    virtual int32_t getInternalChannelCount() = 0;
    virtual int32_t getGroupCount() = 0;
    // The host's current channels: main and sidechain inputs together, outputs, the
    // sidechain alone.
    virtual int32_t getInputChannelCount() = 0;
    virtual int32_t getOutputChannelCount() = 0;
    virtual int32_t getSidechainChannelCount() = 0;
    // The current sample rate in Hz.
    virtual double getSampleRate() = 0;
    // A client begins or ends changing one element of a parameter: the host's edit
    // gesture of the host parameter that exposes the element, when there is one.
    virtual void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) = 0;
    virtual void endParamEdit(CAudioParam* param, int32_t group, int32_t element) = 0;
    // A client asks for the host's channel labels as the input channel names.
    virtual void importChannelLabels() = 0;
};

} // namespace zek
