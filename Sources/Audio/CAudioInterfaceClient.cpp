// CAudioInterfaceClient: the editor's end of the audio interface.

#include "Audio/CAudioInterfaceClient.h"

#include "Audio/CAudioInterfaceMessages.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"

#include <cstdint>

namespace zek {

namespace {

using End = CAudioInterfaceClient;

// Each row ties a message name to the member function that handles it. registerClass adds just
// these rows to the base's events, so a new notification needs a row here to reach its handler.
const CEndEvent kNotifications[] = {
    {CClearClientMessage::kName, endHandler<End, &End::onClearClient>},
    {CStartVizMessage::kName, endHandler<End, &End::onStartViz>},
    {CStopVizMessage::kName, endHandler<End, &End::onStopViz>},
    {CUpdateInternalChannelCountMessage::kName, endHandler<End, &End::onUpdateInternalChannelCount>},
    {CUpdateGroupCountMessage::kName, endHandler<End, &End::onUpdateGroupCount>},
    {CUpdateIoChannelCountsMessage::kName, endHandler<End, &End::onUpdateIoChannelCounts>},
    {CUpdateSampleRateMessage::kName, endHandler<End, &End::onUpdateSampleRate>},
    {CVizDataMessage::kName, endHandler<End, &End::onVizData>},
    {CExportSlotNamesMessage::kName, endHandler<End, &End::onExportSlotNames>},
    {CImportChannelLabelsMessage::kName, endHandler<End, &End::onImportChannelLabels>},
};

} // namespace

// ---- the group names listener ----------------------------------------------------------------------

CErrorList* CAudioInterfaceClient::CGroupNamesParamListener::onUpdateParamInfo(CInputStream& stream)
{
    // hasInfo tells two successful outcomes apart: a record was received, or the parameter has
    // none. readInfo gets the owner's record pointer itself, and a read error returns before the
    // removal branch below.
    bool hasInfo = false;
    if (CErrorList* error = CUpdateParamInfoMessage::readInfo(stream, hasInfo, mOwner->mGroupNamesInfo))
        return ZEK_PASS_ON(error);
    if (!hasInfo) {
        // The client owns the record, so it is deleted here and the pointer cleared at once; the
        // destructor would otherwise delete it a second time. With the pointer null, getGroupName
        // falls back to numbers.
        delete mOwner->mGroupNamesInfo;
        mOwner->mGroupNamesInfo = nullptr;
        // The values go together with their record: an empty layout leaves nothing that was stored
        // under the old one.
        mOwner->mGroupNamesValues.clear(CAudioParamLayout());
    }
    return nullptr;
}

void CAudioInterfaceClient::CGroupNamesParamListener::onUpdateParam(const CAudioParamChange& change)
{
    const CAudioParamInfo* info = mOwner->mGroupNamesInfo;
    // Values are taken only while a record is held and the change was made for that record's
    // layout. A change laid out differently would put its values at the wrong elements, so it is
    // ignored.
    if (info && change.layout == info->layout())
        mOwner->mGroupNamesValues.applyChange(change);
}

// ---- the object --------------------------------------------------------------------------------------

CObject* CAudioInterfaceClient::create()
{
    return new CAudioInterfaceClient();
}

void CAudioInterfaceClient::registerClass(CClassInfo* classInfo)
{
    // The parameter interface's own events come first, then the audio notifications of the table
    // above.
    CParamInterfaceClient::registerClass(classInfo);
    registerEndEvents(classInfo, kNotifications);
}

CAudioInterfaceClient::CAudioInterfaceClient() : mGroupNamesListener(this) {}

CAudioInterfaceClient::~CAudioInterfaceClient()
{
    // The last record received is still owned here; deleting null is harmless when none came or it
    // was withdrawn.
    delete mGroupNamesInfo;
}

CErrorList* CAudioInterfaceClient::init()
{
    // A failure of the base ends init before any request is sent or listener added.
    if (CErrorList* error = CParamInterfaceClient::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // The starting values stand until the answers arrive. They are set before the requests, so
    // that an answer can't be overwritten by them. Each answer later replaces its fields through
    // the matching onUpdate handler, which also raises an event.
    mInternalChannelCount = kInitialChannels;
    mGroupCount = kInitialGroups;
    mInputChannelCount = kInitialChannels;
    mOutputChannelCount = kInitialChannels;
    mSidechainChannelCount = kInitialSidechains;
    mSampleRate = kInitialSampleRate;
    requestInternalChannelCount();
    requestGroupCount();
    requestIoChannelCounts();
    requestSampleRate();
    // The attribute is optional. Without it no group names are ever received, and getGroupName
    // gives plain numbers.
    const CString& groupNamesParam = getAttrString("group-names-param");
    if (!groupNamesParam.isEmpty())
        listenParam(groupNamesParam, &mGroupNamesListener);
    return nullptr;
}

void CAudioInterfaceClient::uninit()
{
    // Withdraws every listener still filed, and does so before the base's uninit, while commands
    // can still go out. The loop leaves the entries in the table, so stepping on from the current
    // node stays valid.
    for (VizListenerMap::Node* node = mVizListeners.first(); node; node = VizListenerMap::next(node))
        sendCommand([&](CDataBuffer& out) { CUnlistenVizMessage::write(out, node->key); });
    CParamInterfaceClient::uninit();
}

// ---- the visualisation exchange ------------------------------------------------------------------

int32_t CAudioInterfaceClient::listenViz(int32_t slotIndex, const CString& name)
{
    // An id of 0 means none could be made: nothing is filed or sent, and the caller gets 0 as the
    // sign of failure.
    const int32_t id = makeId(mVizListenerCount);
    if (id == 0)
        return 0;
    // Filed before the command goes out, under the same id the audio side receives. That id is all
    // unlistenViz and uninit need to withdraw the listener later.
    CVizListenerEntry& entry = mVizListeners.findOrInsert(id)->value;
    entry.slotIndex = slotIndex;
    entry.name = name;
    sendCommand([&](CDataBuffer& out) { CListenVizMessage::write(out, slotIndex, name, id); });
    return id;
}

void CAudioInterfaceClient::unlistenViz(int32_t id)
{
    // An id that isn't filed sends nothing, so a repeated call, or one with the 0 of a failed
    // listenViz, has no effect.
    if (!mVizListeners.find(id))
        return;
    sendCommand([&](CDataBuffer& out) { CUnlistenVizMessage::write(out, id); });
    mVizListeners.remove(id);
}

void CAudioInterfaceClient::requestVizData(double rate)
{
    // Carries the client's id, to which the answer is addressed, and not a listener's id: one
    // request serves all of this client's listeners. The answer comes back through onVizData.
    sendCommand([&](CDataBuffer& out) { CRequestVizDataMessage::write(out, mClientId, rate); });
}

void CAudioInterfaceClient::requestExportSlotNames()
{
    sendCommand([&](CDataBuffer& out) { CRequestExportSlotNamesMessage::write(out, mClientId); });
}

void CAudioInterfaceClient::requestInternalChannelCount()
{
    sendCommand([&](CDataBuffer& out) { CRequestInternalChannelCountMessage::write(out, mClientId); });
}

void CAudioInterfaceClient::requestGroupCount()
{
    sendCommand([&](CDataBuffer& out) { CRequestGroupCountMessage::write(out, mClientId); });
}

void CAudioInterfaceClient::requestIoChannelCounts()
{
    sendCommand([&](CDataBuffer& out) { CRequestIoChannelCountsMessage::write(out, mClientId); });
}

void CAudioInterfaceClient::requestSampleRate()
{
    sendCommand([&](CDataBuffer& out) { CRequestSampleRateMessage::write(out, mClientId); });
}

// ---- group names -------------------------------------------------------------------------------------

CString CAudioInterfaceClient::getGroupName(int32_t group) const
{
    // Names need both the record and its first converter. Without either, the group is shown by
    // its number counted from 1, so group 0 reads "1" and group 3 reads "4".
    const CAudioParamConverter* converter = mGroupNamesInfo ? mGroupNamesInfo->converter(0) : nullptr;
    if (!converter)
        return CString::fromInt(group + 1);
    // The storage's reading rule: the received element, else the default of that
    // element, else default element 0.
    const double value = mGroupNamesValues.value(0, group);
    return converter->toText(*mGroupNamesInfo, 0, &mGroupNamesValues.data(), CAudioParamConverter::kTextStandard,
                             value);
}

// ---- notifications --------------------------------------------------------------------------------

CErrorList* CAudioInterfaceClient::raise(const char* eventName)
{
    // Runs the event named after the notification. Callers store the new values first, so a
    // handler of the event already reads them from the client. A handler's error is passed back
    // with this object's name added.
    if (CErrorList* error = runEventBridged(eventName, false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CAudioInterfaceClient::onClearClient()
{
    // The visualisation processor is optional; without one the three notifications from here to
    // onStopViz succeed and do nothing.
    if (mVizProcessor)
        mVizProcessor->clearClient();
    return nullptr;
}

CErrorList* CAudioInterfaceClient::onStartViz()
{
    if (mVizProcessor)
        mVizProcessor->startViz();
    return nullptr;
}

CErrorList* CAudioInterfaceClient::onStopViz()
{
    if (mVizProcessor)
        mVizProcessor->stopViz();
    return nullptr;
}

template <class Message>
CErrorList* CAudioInterfaceClient::takeCount(int32_t& field)
{
    // Shared by the notifications that carry a single count. The message is read into a local
    // first, so a payload that fails to read leaves the field as it was and raises no event.
    Message update;
    if (CErrorList* error = update.read(messageReader()))
        return error;
    field = update.count;
    return raise(Message::kName);
}

CErrorList* CAudioInterfaceClient::onUpdateInternalChannelCount()
{
    return takeCount<CUpdateInternalChannelCountMessage>(mInternalChannelCount);
}

CErrorList* CAudioInterfaceClient::onUpdateGroupCount()
{
    return takeCount<CUpdateGroupCountMessage>(mGroupCount);
}

CErrorList* CAudioInterfaceClient::onUpdateIoChannelCounts()
{
    CUpdateIoChannelCountsMessage update;
    if (CErrorList* error = update.read(messageReader()))
        return error;
    // All three counts are stored before the one event is raised, so its handlers never see new
    // inputs beside old outputs.
    mInputChannelCount = update.inputs;
    mOutputChannelCount = update.outputs;
    mSidechainChannelCount = update.sidechains;
    return raise(CUpdateIoChannelCountsMessage::kName);
}

CErrorList* CAudioInterfaceClient::onUpdateSampleRate()
{
    CUpdateSampleRateMessage update;
    if (CErrorList* error = update.read(messageReader()))
        return error;
    // An older number is a stale message; an equal one is taken.
    if (update.sequence < mLastSampleRateSequence)
        return nullptr;
    // With 5 held, a message numbered 4 has been dropped above without an event, while 5 or 6 gets
    // here and becomes the new mark. The rate and its number change together.
    mLastSampleRateSequence = update.sequence;
    mSampleRate = update.rate;
    return raise(CUpdateSampleRateMessage::kName);
}

CErrorList* CAudioInterfaceClient::onVizData()
{
    // Without a processor the payload stays unread and the notification still counts as handled.
    if (!mVizProcessor)
        return nullptr;
    // The processor reads the payload itself, straight from the message reader; this class doesn't
    // look at its contents.
    if (CErrorList* error = mVizProcessor->processVizData(messageReader()))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CAudioInterfaceClient::onExportSlotNames()
{
    if (!mVizProcessor)
        return nullptr;
    // Handled like the visualisation data: the slot names go to the processor unread, and no copy
    // is kept here.
    if (CErrorList* error = mVizProcessor->processExportSlotNames(messageReader()))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CAudioInterfaceClient::onImportChannelLabels()
{
    // The notification is answered with the command of the same message type, which has no
    // arguments. The import itself is then done on the audio side; no label passes through this
    // client.
    sendCommand([](CDataBuffer& out) { CImportChannelLabelsMessage::write(out); });
    return nullptr;
}

} // namespace zek
