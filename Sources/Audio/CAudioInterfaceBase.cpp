/*
 * Sends the instance's notifications to the editor's clients and forwards their edit gestures to
 * the host wrapper. Each sender writes one message into a local buffer and hands it to
 * sendToClient, with -1 addressing every client. Values that depend on the running instance come
 * from the data provider at the moment of sending, with fixed answers when there is none. The
 * provider pointer is read once per call, so the null test and the calls after it see the same
 * object.
 */
#include "Audio/CAudioInterfaceBase.h"

#include "Audio/CAudioInterfaceDataProvider.h"
#include "Audio/CAudioInterfaceMessages.h"
#include "Core/CDataBuffer.h"
#include "Platform/RecursiveMutex.h"

namespace zek {

CObject* CAudioInterfaceBase::create()
{
    return new CAudioInterfaceBase();
}

void CAudioInterfaceBase::registerClass(CClassInfo* classInfo)
{
    CParamInterfaceBase::registerClass(classInfo);
}

void CAudioInterfaceBase::setDataProvider(CAudioInterfaceDataProvider* provider) noexcept
{
    mDataProvider.store(provider, std::memory_order_release);
}

void CAudioInterfaceBase::sendClearClient()
{
    CDataBuffer message;
    CClearClientMessage::write(message);
    sendToClient(-1, message);
}

void CAudioInterfaceBase::sendStartViz(int32_t clientId)
{
    CDataBuffer message;
    CStartVizMessage::write(message);
    sendToClient(clientId, message);
}

void CAudioInterfaceBase::sendStopViz(int32_t clientId)
{
    CDataBuffer message;
    CStopVizMessage::write(message);
    sendToClient(clientId, message);
}

void CAudioInterfaceBase::sendSampleRate(int32_t clientId)
{
    // Held until the message is queued: with two threads here, number 8 could otherwise enter the
    // queue before 7, and a client would drop 7 as stale.
    platform::CRecursiveMutexGuard guard(messageEnd().messageMutex());
    // Raised before use, so the first message carries 1.
    ++mSampleRateSequence;
    CAudioInterfaceDataProvider* provider = dataProvider();
    CDataBuffer message;
    CUpdateSampleRateMessage::write(message, mSampleRateSequence,
                                    provider ? provider->getSampleRate() : kDefaultSampleRate);
    sendToClient(clientId, message);
}

void CAudioInterfaceBase::sendIoChannelCounts(int32_t clientId)
{
    CAudioInterfaceDataProvider* provider = dataProvider();
    CDataBuffer message;
    CUpdateIoChannelCountsMessage::write(message, provider ? provider->getInputChannelCount() : 1,
                                         provider ? provider->getOutputChannelCount() : 1,
                                         provider ? provider->getSidechainChannelCount() : 0);
    sendToClient(clientId, message);
}

void CAudioInterfaceBase::beginParamEdit(CAudioParam* param, int32_t group, int32_t element)
{
    // Without a provider the gesture is dropped silently.
    if (CAudioInterfaceDataProvider* provider = dataProvider())
        provider->beginParamEdit(param, group, element);
}

void CAudioInterfaceBase::endParamEdit(CAudioParam* param, int32_t group, int32_t element)
{
    if (CAudioInterfaceDataProvider* provider = dataProvider())
        provider->endParamEdit(param, group, element);
}

} // namespace zek
