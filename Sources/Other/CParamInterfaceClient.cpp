// CParamInterfaceClient: the UI-side end of the parameter interface: its ids, commands
// and notification handlers.

#include "Other/CParamInterfaceClient.h"

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioPreset.h"
#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "Other/CParamInterfaceConnector.h"
#include "Other/CParamInterfaceMessages.h"

#include <cstdint>

namespace zek {

namespace {

using End = CParamInterfaceClient;

// Turns calls from the UI into messages for the base, and messages from the base into listener
// calls. This table pairs the notification names with their handlers, and registerClass binds them
// to the class. init must attach to the connector first, because makeId hands out no ids before
// that. An id from makeId then ties a listener's map entry here to the commands sent under it and
// to the notifications that come back with it.
const CEndEvent kNotifications[] = {
    {CUpdateUndoHistoryMessage::kName, endHandler<End, &End::onUpdateUndoHistory>},
    {CUpdateParamInfoMessage::kName, endHandler<End, &End::onUpdateParamInfo>},
    {CUpdateParamMessage::kName, endHandler<End, &End::onUpdateParam>},
    {CUpdateRegistryMessage::kName, endHandler<End, &End::onUpdateRegistry>},
    {CRegistryDataMessage::kName, endHandler<End, &End::onRegistryData>},
};

// A listener's error from inside a notification, with this source line as a frame.
CErrorList* passOn(CErrorList* error, const CString& objectName)
{
    // A null error stays null, so a handler can return a listener's result through here whether or
    // not the call failed.
    return error ? ZEK_PASS_ON_OBJECT(error, objectName) : nullptr;
}

// Reads a notification's listener id (readListenerId) and finds the listener filed under
// it: listener is null when the id is not held (the notification is then ignored).
template <class Message, class Map, class Listener>
CErrorList* readAddressee(CInputStream& reader, Message& notification, Map& map, Listener*& listener)
{
    // Null after a successful return has two causes: the id is not in the map, or its entry was
    // filed with a null listener. Neither is an error, since a notification can still arrive after
    // its listener was removed.
    listener = nullptr;
    if (CErrorList* error = notification.readListenerId(reader))
        return error;
    if (auto* node = map.find(notification.listenerId))
        listener = node->value.listener;
    return nullptr;
}

} // namespace

// ---- the registry listener's defaults ------------------------------------------------------------

void CParamInterfaceRegistryListener::onUpdateRegistry(bool, const CString&, const CStringArray&, int32_t) {}

// The default drops the data and reports success, so a listener that never requests presets need
// not override it.
CErrorList* CParamInterfaceRegistryListener::onPresetData(int32_t, const CAudioPreset&)
{
    return nullptr;
}

CErrorList* CParamInterfaceRegistryListener::onBankData(int32_t, const CAudioPresetBank&)
{
    return nullptr;
}

// ---- the object ------------------------------------------------------------------------------------

CParamInterfaceClient::CParamInterfaceClient() noexcept : mMessageEnd(*this) {}

CParamInterfaceClient::~CParamInterfaceClient() = default;

void CParamInterfaceClient::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    registerEndEvents(classInfo, kNotifications);
}

// Finds the connector, attaches to it and asks for the undo history. The order matters: the
// request carries the client id that attachClient returns, and sendToBase refuses messages until
// mAttached is set.
CErrorList* CParamInterfaceClient::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    CParamInterfaceClientConnector* connector = nullptr;
    if (CErrorList* error = findObjectByAttr(connector, "client-connector", true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mConnector = connector;
    mClientId = mConnector->attachClient(this);
    mAttached = true;
    requestUndoHistory();
    return nullptr;
}

// Sends the unlisten commands while the client is still attached, then detaches. Clearing
// mAttached before the loops would make sendToBase refuse messages. If init failed before
// attaching, makeId gave out no ids, so both maps are empty and nothing is sent.
void CParamInterfaceClient::uninit()
{
    // The entries stay until the client goes: notifications already queued for them
    // still find their listeners' entries, and nothing runs here after the detach.
    for (ParamListenerMap::Node* node = mParamListeners.first(); node; node = ParamListenerMap::next(node))
        sendCommand([&](CDataBuffer& out) { CUnlistenParamMessage::write(out, node->key); });
    for (RegistryListenerMap::Node* node = mRegistryListeners.first(); node; node = RegistryListenerMap::next(node))
        sendCommand([&](CDataBuffer& out) { CUnlistenRegistryMessage::write(out, node->key); });
    // Skipped when init never reached attachClient, so a detach is always paired with an attach.
    if (mConnector && mAttached)
        mConnector->detachClient();
    mAttached = false;
    CObject::uninit();
}

// Returns false without touching the connector before init has attached and after uninit has
// detached.
bool CParamInterfaceClient::sendToBase(const CDataBuffer& message)
{
    return mAttached && mConnector && mConnector->sendToBase(message);
}

// Makes an id from the client id in the upper bits and a running count in the lower 16, so clients
// do not share ids. For client 3 with a count of 0, the count becomes 1 and the id is 3 * 65536 +
// 1 = 196609. Returns 0 for failure, when detached, when the client id is negative or when the
// count has reached kIdsPerKind.
int32_t CParamInterfaceClient::makeId(uint32_t& count)
{
    if (!mAttached || mClientId < 0)
        return 0;
    if (count >= kIdsPerKind) {
        CErrorList::printAndRelease(
            ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CParamInterfaceClient_makeId_IdsUsedUp Parameter interface ids "
                                            "of client %1 used up.",
                             CString::fromInt(mClientId)));
        return 0;
    }
    // Counted up before use, so the first id of client 0 is 1 and cannot be mistaken for the
    // failure value 0. Unlistening does not lower the count, so a late notification for a removed
    // id cannot reach a newer listener.
    ++count;
    return int32_t((uint32_t(mClientId) << 16) + count);
}

// ---- listeners ------------------------------------------------------------------------------------

int32_t CParamInterfaceClient::listenParam(const CString& name, CParamInterfaceParamListener* listener)
{
    const int32_t id = makeId(mParamListenerCount);
    if (id == 0)
        return 0;
    // Filed before the command goes out, so an answer finds its listener however soon it comes.
    // The entry holds a bare pointer: the listener must outlive it or be removed with
    // unlistenParam first.
    auto& entry = mParamListeners.findOrInsert(id)->value;
    entry.name = name;
    entry.listener = listener;
    sendCommand([&](CDataBuffer& out) { CListenParamMessage::write(out, name, id); });
    return id;
}

// An id that is not held, such as the 0 of a failed listenParam, is ignored and sends nothing.
// Once the entry is gone, notifications still on their way for this id are dropped by
// readAddressee.
void CParamInterfaceClient::unlistenParam(int32_t id)
{
    if (!mParamListeners.find(id))
        return;
    sendCommand([&](CDataBuffer& out) { CUnlistenParamMessage::write(out, id); });
    mParamListeners.remove(id);
}

void CParamInterfaceClient::listenRegistry(const CString& name, CParamInterfaceRegistryListener* listener,
                                           int32_t& idOut)
{
    const int32_t id = makeId(mRegistryListenerCount);
    // Stored before onListenRegistry is called, so a listener that keeps its id in the variable
    // passed here can already use it in that callback. On failure the caller gets 0 and the
    // callback is not made.
    idOut = id;
    if (id == 0)
        return;
    auto& entry = mRegistryListeners.findOrInsert(id)->value;
    entry.name = name;
    entry.listener = listener;
    sendCommand([&](CDataBuffer& out) { CListenRegistryMessage::write(out, name, id); });
    // Called after the listen command is sent, so commands the listener issues from here follow it
    // and the base can already know the id.
    if (listener)
        listener->onListenRegistry();
}

void CParamInterfaceClient::unlistenRegistry(int32_t id)
{
    if (!mRegistryListeners.find(id))
        return;
    sendCommand([&](CDataBuffer& out) { CUnlistenRegistryMessage::write(out, id); });
    mRegistryListeners.remove(id);
}

// ---- commands -------------------------------------------------------------------------------------

void CParamInterfaceClient::requestUndoHistory()
{
    sendCommand([&](CDataBuffer& out) { CRequestUndoHistoryMessage::write(out, mClientId); });
}

void CParamInterfaceClient::changeParam(int32_t id, const CAudioParamChange& change, int32_t undoId)
{
    sendCommand([&](CDataBuffer& out) { CChangeParamMessage::write(out, id, undoId, change); });
}

void CParamInterfaceClient::resetParam(int32_t id, int32_t group, int32_t element, int32_t undoId, bool firstElement)
{
    sendCommand([&](CDataBuffer& out) { CResetParamMessage::write(out, id, group, element, undoId, firstElement); });
}

// The id is made on this side, so the caller can pass it to changeParam or resetParam at once
// without waiting for a reply. On 0 no command was sent.
int32_t CParamInterfaceClient::createUndoData(const CString& title, bool mergeable, int32_t mergeKey)
{
    const int32_t undoId = makeId(mUndoIdCount);
    if (undoId == 0)
        return 0;
    sendCommand([&](CDataBuffer& out) { CCreateUndoDataMessage::write(out, undoId, title, mergeable, mergeKey); });
    return undoId;
}

void CParamInterfaceClient::removeUndoData(int32_t undoId)
{
    sendCommand([&](CDataBuffer& out) { CRemoveUndoDataMessage::write(out, undoId); });
}

void CParamInterfaceClient::submitUndoData(int32_t undoId, const CString& title)
{
    sendCommand([&](CDataBuffer& out) { CSubmitUndoDataMessage::write(out, undoId, title); });
}

void CParamInterfaceClient::setUndoHistoryPos(int32_t position)
{
    sendCommand([&](CDataBuffer& out) { CSetUndoHistoryPosMessage::write(out, position); });
}

// Here and in the preset and bank commands below, id is the one listenRegistry gave out. The base
// finds the registry by it and reports an error for an id it does not hold.
void CParamInterfaceClient::setCurrentProgram(int32_t id, int32_t index)
{
    sendCommand([&](CDataBuffer& out) { CSetCurrentProgramMessage::write(out, id, index); });
}

void CParamInterfaceClient::renamePreset(int32_t id, int32_t index, const CString& name)
{
    sendCommand([&](CDataBuffer& out) { CRenamePresetMessage::write(out, id, index, name); });
}

void CParamInterfaceClient::activateFactoryPreset(int32_t id, int32_t index)
{
    sendCommand([&](CDataBuffer& out) { CActivateFactoryPresetMessage::write(out, id, index); });
}

bool CParamInterfaceClient::activatePreset(int32_t id, const CAudioPreset& preset, int32_t group)
{
    // The group is written ahead of the preset because the base reads it first and leaves the rest
    // of the message for the registry to read as the preset. The result tells whether the command
    // was sent, not whether the preset was applied.
    return sendCommand([&](CDataBuffer& out) { CActivatePresetMessage::write(out, id, group, preset); });
}

// The answer comes later through onRegistryData, which hands the listener the same tag, so a
// caller with several requests open can tell them apart.
void CParamInterfaceClient::requestPreset(int32_t id, int32_t tag, bool factory, int32_t index, int32_t group)
{
    sendCommand([&](CDataBuffer& out) { CRequestPresetMessage::write(out, id, tag, factory, index, group); });
}

void CParamInterfaceClient::requestBank(int32_t id, int32_t tag, bool factory)
{
    sendCommand([&](CDataBuffer& out) { CRequestBankMessage::write(out, id, tag, factory); });
}

void CParamInterfaceClient::setDefaultPreset(int32_t id, const CAudioPreset& preset)
{
    sendCommand([&](CDataBuffer& out) { CSetDefaultPresetMessage::write(out, id, preset); });
}

void CParamInterfaceClient::activateDefaultPreset(int32_t id)
{
    sendCommand([&](CDataBuffer& out) { CActivateDefaultPresetMessage::write(out, id); });
}

void CParamInterfaceClient::exchangeShadowPreset(int32_t id)
{
    sendCommand([&](CDataBuffer& out) { CExchangeShadowPresetMessage::write(out, id); });
}

void CParamInterfaceClient::updateShadowPreset(int32_t id)
{
    sendCommand([&](CDataBuffer& out) { CUpdateShadowPresetMessage::write(out, id); });
}

// ---- notifications --------------------------------------------------------------------------------

CErrorList* CParamInterfaceClient::onUpdateUndoHistory()
{
    // Stored as it is read: a history cut short keeps what came before the cut.
    mUndoLabels.clear();
    if (CErrorList* error = readParamFields(messageReader(), mUndoPosition, mUndoLabels))
        return error;
    // Reached only when both fields were read, so a history cut short raises no event although the
    // members have already changed.
    return passOn(runEventBridged(kUndoHistoryChanged, false), getFullName());
}

// The message holds the listener id, the parameter's info and then optional values, read in that
// order from one reader. The listener reads the info part itself and must consume exactly that
// part, or readValues would start at the wrong place.
CErrorList* CParamInterfaceClient::onUpdateParamInfo()
{
    CUpdateParamInfoMessage update;
    CParamMessageReader& reader = messageReader();
    CParamInterfaceParamListener* listener = nullptr;
    if (CErrorList* error = readAddressee(reader, update, mParamListeners, listener))
        return error;
    if (!listener)
        return nullptr;
    if (CErrorList* error = listener->onUpdateParamInfo(reader))
        return passOn(error, getFullName());
    if (CErrorList* error = update.readValues(reader, this))
        return error;
    // Values are optional here, so the listener gets a value update only when the message carried
    // one, and always after the info it belongs to.
    if (update.hasValues)
        listener->onUpdateParam(update.change);
    return nullptr;
}

CErrorList* CParamInterfaceClient::onUpdateParam()
{
    CUpdateParamMessage update;
    CParamMessageReader& reader = messageReader();
    CParamInterfaceParamListener* listener = nullptr;
    if (CErrorList* error = readAddressee(reader, update, mParamListeners, listener))
        return error;
    if (!listener)
        return nullptr;
    if (CErrorList* error = update.readValues(reader, this))
        return error;
    // Called only after the values were read without error, so a damaged message does not reach
    // the listener.
    listener->onUpdateParam(update.change);
    return nullptr;
}

CErrorList* CParamInterfaceClient::onUpdateRegistry()
{
    CUpdateRegistryMessage update;
    CParamMessageReader& reader = messageReader();
    CParamInterfaceRegistryListener* listener = nullptr;
    if (CErrorList* error = readAddressee(reader, update, mRegistryListeners, listener))
        return error;
    if (!listener)
        return nullptr;
    if (CErrorList* error = update.readBody(reader))
        return error;
    // The first argument is true for a factory list. Any kind other than the session kind counts
    // as factory, the same test the base makes when it chooses which names to send.
    listener->onUpdateRegistry(update.kind != CUpdateRegistryMessage::kSessionKind, update.registryId, update.names,
                               update.currentIndex);
    return nullptr;
}

// Takes the answer to requestPreset or requestBank. The head gives the listener id, tag and kind,
// and the kind decides how the rest is read. The base sends its answer even when fetching the data
// failed, so the body may be unreadable; that error is returned and the listener is not called.
CErrorList* CParamInterfaceClient::onRegistryData()
{
    CRegistryDataMessage data;
    CParamMessageReader& reader = messageReader();
    if (CErrorList* error = data.readHead(reader))
        return error;
    CParamInterfaceRegistryListener* listener = nullptr;
    if (auto* node = mRegistryListeners.find(data.listenerId))
        listener = node->value.listener;
    if (!listener)
        return nullptr;
    // Any kind that is not a bank is read as a preset. The preset is a local passed by reference,
    // so a listener that needs it after the call must keep its own copy.
    if (data.kind != CRegistryDataMessage::kBankKind) {
        CAudioPreset preset;
        if (CErrorList* error = readParamField(reader, preset))
            return error;
        return passOn(listener->onPresetData(data.tag, preset), getFullName());
    }
    // The bank is likewise gone when this handler returns.
    CAudioPresetBank bank;
    if (CErrorList* error = readParamField(reader, bank))
        return error;
    return passOn(listener->onBankData(data.tag, bank), getFullName());
}

} // namespace zek
