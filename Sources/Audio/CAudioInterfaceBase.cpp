// CAudioInterfaceBase: the audio-side end of the audio interface.

#include "Audio/CAudioInterfaceBase.h"

#include "Audio/CAudioInterfaceMessages.h"
#include "Audio/CAudioVizCollector.h"
#include "Core/CClassInfo.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Other/CParamInterfaceConnector.h"
#include "Platform/RecursiveMutex.h"

#include <cstdint>

namespace zek {

namespace {

using End = CAudioInterfaceBase;

const CEndEvent kCommands[] = {
    {CListenVizMessage::kName, endHandler<End, &End::onListenViz>},
    {CUnlistenVizMessage::kName, endHandler<End, &End::onUnlistenViz>},
    {CRequestVizDataMessage::kName, endHandler<End, &End::onRequestVizData>},
    {CRequestExportSlotNamesMessage::kName, endHandler<End, &End::onRequestExportSlotNames>},
    {CRequestInternalChannelCountMessage::kName, endHandler<End, &End::onRequestInternalChannelCount>},
    {CRequestGroupCountMessage::kName, endHandler<End, &End::onRequestGroupCount>},
    {CRequestIoChannelCountsMessage::kName, endHandler<End, &End::onRequestIoChannelCounts>},
    {CRequestSampleRateMessage::kName, endHandler<End, &End::onRequestSampleRate>},
    {CImportChannelLabelsMessage::kName, endHandler<End, &End::onImportChannelLabels>},
};

// A body the collector writes after the message's name; its error is printed and the
// message goes out as far as it was written.
template <class WriteBody>
void writeCollectorMessage(CDataBuffer& out, const char* name, WriteBody writeBody)
{
    CParamMessageWriter writer(name);
    CErrorList::printAndRelease(writeBody(writer.stream()));
    writer.finish(out);
}

} // namespace

// ---- the export slot name listener -----------------------------------------------------------

void CAudioInterfaceBase::CExportSlotNameListener::update(const CUpdateRecord*)
{
    owner()->sendExportSlotNames(kEveryClient);
}

// ---- the object ------------------------------------------------------------------------------

CObject* CAudioInterfaceBase::create()
{
    return new CAudioInterfaceBase();
}

void CAudioInterfaceBase::registerClass(CClassInfo* classInfo)
{
    CParamInterfaceBase::registerClass(classInfo);
    registerEndEvents(classInfo, kCommands);
}

CAudioInterfaceBase::CAudioInterfaceBase() = default;

CAudioInterfaceBase::~CAudioInterfaceBase() = default;

CErrorList* CAudioInterfaceBase::init()
{
    if (CErrorList* error = CParamInterfaceBase::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    CAudioVizCollector* collector = nullptr;
    if (CErrorList* error = findObjectByAttr(collector, "viz-collector", true)) {
        if (connector())
            connector()->setBase(nullptr);
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    mVizCollector = collector;
    mExportSlotNameListener = std::make_unique<CExportSlotNameListener>(this);
    mExportSlotNameListener->setNotifier(mVizCollector, 0);
    return nullptr;
}

void CAudioInterfaceBase::uninit()
{
    if (mExportSlotNameListener)
        mExportSlotNameListener->setNotifier(nullptr);
    {
        // The collector counts every listener: withdrawn twice, one would be lost twice.
        platform::CRecursiveMutexGuard guard(mutex());
        if (!mVizWithdrawn) {
            for (VizListenerMap::Node* node = mVizListeners.first(); node; node = VizListenerMap::next(node))
                withdrawVizListener(node->value);
            mVizWithdrawn = true;
        }
    }
    CParamInterfaceBase::uninit();
}

void CAudioInterfaceBase::setDataProvider(CAudioInterfaceDataProvider* provider) noexcept
{
    mProvider.store(provider, std::memory_order_release);
}

// ---- senders ----------------------------------------------------------------------------------

void CAudioInterfaceBase::sendClearClient()
{
    CDataBuffer message;
    CClearClientMessage::write(message);
    sendToClient(kEveryClient, message);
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

void CAudioInterfaceBase::sendInternalChannelCount(int32_t clientId)
{
    CAudioInterfaceDataProvider* provider = dataProvider();
    CDataBuffer message;
    CUpdateInternalChannelCountMessage::write(
        message, provider ? provider->getInternalChannelCount() : kFallbackInternalChannels);
    sendToClient(clientId, message);
}

void CAudioInterfaceBase::sendGroupCount(int32_t clientId)
{
    CAudioInterfaceDataProvider* provider = dataProvider();
    CDataBuffer message;
    CUpdateGroupCountMessage::write(message, provider ? provider->getGroupCount() : kFallbackGroups);
    sendToClient(clientId, message);
}

void CAudioInterfaceBase::sendIoChannelCounts(int32_t clientId)
{
    CAudioInterfaceDataProvider* provider = dataProvider();
    CDataBuffer message;
    if (provider) {
        CUpdateIoChannelCountsMessage::write(message, provider->getInputChannelCount(),
                                             provider->getOutputChannelCount(), provider->getSidechainChannelCount());
    } else {
        CUpdateIoChannelCountsMessage::write(message, kFallbackInputs, kFallbackOutputs, kFallbackSidechains);
    }
    sendToClient(clientId, message);
}

void CAudioInterfaceBase::sendSampleRate(int32_t clientId)
{
    CAudioInterfaceDataProvider* provider = dataProvider();
    // Numbered and queued under one lock: the numbers reach every client in order.
    platform::CRecursiveMutexGuard guard(messageEnd().messageMutex());
    ++mSampleRateSequence;
    CDataBuffer message;
    CUpdateSampleRateMessage::write(message, mSampleRateSequence,
                                    provider ? provider->getSampleRate() : kFallbackSampleRate);
    sendToClient(clientId, message);
}

void CAudioInterfaceBase::sendExportSlotNames(int32_t clientId)
{
    if (!mVizCollector)
        return;
    CDataBuffer message;
    writeCollectorMessage(message, CExportSlotNamesMessage::kName,
                          [this](COutputStream& stream) { return mVizCollector->writeExportSlotNames(stream); });
    sendToClient(clientId, message);
}

int32_t CAudioInterfaceBase::sampleRateSequence()
{
    platform::CRecursiveMutexGuard guard(messageEnd().messageMutex());
    return mSampleRateSequence;
}

bool CAudioInterfaceBase::findVizListener(int32_t listenerId, CVizListener& out)
{
    platform::CRecursiveMutexGuard guard(mutex());
    VizListenerMap::Node* node = mVizListeners.find(listenerId);
    if (!node)
        return false;
    out = node->value;
    return true;
}

// ---- edit hooks -------------------------------------------------------------------------------

void CAudioInterfaceBase::beginParamEdit(CAudioParam* param, int32_t group, int32_t element)
{
    if (CAudioInterfaceDataProvider* provider = dataProvider())
        provider->beginParamEdit(param, group, element);
}

void CAudioInterfaceBase::endParamEdit(CAudioParam* param, int32_t group, int32_t element)
{
    if (CAudioInterfaceDataProvider* provider = dataProvider())
        provider->endParamEdit(param, group, element);
}

// ---- viz listeners ------------------------------------------------------------------------------

void CAudioInterfaceBase::withdrawVizListener(const CVizListener& listener)
{
    if (!mVizCollector)
        return;
    if (listener.slotIndex == kOwnVisualisation)
        mVizCollector->queueRemoveListener(listener.localListener);
    else
        mVizCollector->removeSlotListener(listener.slotIndex, listener.name);
}

CErrorList* CAudioInterfaceBase::onListenViz()
{
    CListenVizMessage command;
    if (CErrorList* error = command.read(messageReader()))
        return error;
    if (!mVizCollector)
        return nullptr;
    platform::CRecursiveMutexGuard guard(mutex());
    if (mVizListeners.find(command.listenerId))
        return nullptr;
    CVizListener& listener = mVizListeners.findOrInsert(command.listenerId)->value;
    listener.owner = this;
    listener.slotIndex = command.slotIndex;
    listener.listenerId = command.listenerId;
    if (command.slotIndex == kOwnVisualisation) {
        listener.localListener = mVizCollector->findOrAddLocalListener(command.name);
        mVizCollector->queueAddListener(listener.localListener);
    } else {
        listener.name = command.name;
        mVizCollector->addSlotListener(command.slotIndex, command.name);
    }
    return nullptr;
}

CErrorList* CAudioInterfaceBase::onUnlistenViz()
{
    CUnlistenVizMessage command;
    if (CErrorList* error = command.read(messageReader()))
        return error;
    platform::CRecursiveMutexGuard guard(mutex());
    if (VizListenerMap::Node* node = mVizListeners.find(command.listenerId)) {
        withdrawVizListener(node->value);
        mVizListeners.remove(command.listenerId);
    }
    return nullptr;
}

// ---- requests --------------------------------------------------------------------------------------

CErrorList* CAudioInterfaceBase::onRequestVizData()
{
    CRequestVizDataMessage command;
    if (CErrorList* error = command.read(messageReader()))
        return error;
    if (!mVizCollector)
        return nullptr;
    CDataBuffer message;
    writeCollectorMessage(message, CVizDataMessage::kName, [&](COutputStream& stream) {
        return mVizCollector->writeVizData(stream, command.rate);
    });
    sendToClient(command.clientId, message);
    return nullptr;
}

CErrorList* CAudioInterfaceBase::answerRequest(void (CAudioInterfaceBase::*send)(int32_t))
{
    int32_t clientId = 0;
    if (CErrorList* error = readParamFields(messageReader(), clientId))
        return error;
    (this->*send)(clientId);
    return nullptr;
}

CErrorList* CAudioInterfaceBase::onRequestExportSlotNames()
{
    return answerRequest(&CAudioInterfaceBase::sendExportSlotNames);
}

CErrorList* CAudioInterfaceBase::onRequestInternalChannelCount()
{
    return answerRequest(&CAudioInterfaceBase::sendInternalChannelCount);
}

CErrorList* CAudioInterfaceBase::onRequestGroupCount()
{
    return answerRequest(&CAudioInterfaceBase::sendGroupCount);
}

CErrorList* CAudioInterfaceBase::onRequestIoChannelCounts()
{
    return answerRequest(&CAudioInterfaceBase::sendIoChannelCounts);
}

CErrorList* CAudioInterfaceBase::onRequestSampleRate()
{
    return answerRequest(&CAudioInterfaceBase::sendSampleRate);
}

CErrorList* CAudioInterfaceBase::onImportChannelLabels()
{
    if (CAudioInterfaceDataProvider* provider = dataProvider())
        provider->importChannelLabels();
    return nullptr;
}

} // namespace zek
