#pragma once
// CParamInterfaceClient: a UI-side end of the parameter interface. Every editor object
// that shows or edits a parameter, a preset list or the undo history talks to the audio
// side through it.
//
//  - Commands: an operation writes one message (Other/CParamInterfaceMessages.h) and
//    hands it to the client connector (sendToBase), which runs it on the audio side's
//    base at once, in the calling thread: when the operation returns the command has
//    been executed. Only activatePreset reports the outcome.
//  - Notifications: the base's answers and change reports wait in a queue for this client
//    until the connector runs them here, on the UI thread, by their event names:
//      "update-undo-history"  kept here (labels, position); raises "undo-history-changed"
//      "update-param-info"    the parameter listener's onUpdateParamInfo, then, when the
//                             message carries values, its onUpdateParam
//      "update-param"         the parameter listener's onUpdateParam
//      "update-registry"      the registry listener's onUpdateRegistry (any kind but 0
//                             is the factory list)
//      "registry-data"        the registry listener's onPresetData (any kind but 0) or
//                             onBankData; the record lives for the call only
//    A notification for an id this client does not hold (never made, or unlistened) is
//    ignored. A read that fails returns the reader's error with a frame; what was stored
//    before it stays.
//
// Ids. The client makes every id that travels on the interface itself, so that no
// command waits for an answer: parameter listener, registry listener and undo ids, each
// (client id << 16) + that kind's running count + 1. The base addresses its answers to
// bits 16 to 31 of an id. After 65,535 ids of a kind (the next would carry into the
// next client's ids) the kind makes no more: the operation returns 0, sends nothing and
// prints "Parameter interface ids of client %1 used up.". Before init and after uninit
// no id is made and nothing is sent either (ids 0, activatePreset false).
//
// The client owns none of its listeners: they must unlisten before they go.
//
// Attributes: "client-connector" (required): the object path of the client connector.
// Markup is made of derived classes only (the audio interface client).
//
// Threads: the UI thread (the host's main thread) for everything; the maps, counters and
// the undo history have no lock of their own. The connector holds this end's message
// mutex while it runs a batch of notifications; the command operations take no lock of
// this object. Commands are built on the stack and in pool blocks.

#include "Core/CCheckedObject.h"
#include "Core/CDataBuffer.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Other/CParamInterfaceEnd.h"

#include <cstdint>

namespace zek {

class CAudioPreset;
class CAudioPresetBank;
class CClassInfo;
class CErrorList;
class CInputStream;
class CParamInterfaceClientConnector;
struct CAudioParamChange;

// An editor object that follows one parameter (a parameter bridge, the group-names
// mirror of the audio interface client). UI thread.
class CParamInterfaceParamListener : public CCheckedObject
{
public:
    virtual ~CParamInterfaceParamListener() = default;

    // The information part of "update-param-info": an i32 flag and, when it is not 0, a
    // parameter information record (CAudioParamInfo::createAndLoad). A zero flag: the
    // parameter has no description (any held one is dropped). It must read exactly this
    // part: the client goes on reading the message after it.
    [[nodiscard]] virtual CErrorList* onUpdateParamInfo(CInputStream& stream) = 0;
    // New values of the parameter; group 9999 is the whole parameter (layout and
    // defaults). The change and its values live for the call only.
    virtual void onUpdateParam(const CAudioParamChange& change) = 0;
};

// An editor object that follows one parameter registry: a preset list, the preset
// manager, the plug-in control. UI thread.
class CParamInterfaceRegistryListener : public CCheckedObject
{
public:
    virtual ~CParamInterfaceRegistryListener() = default;

    // Right after listenRegistry sent "listen-registry"; the caller's id variable holds
    // the new id already.
    virtual void onListenRegistry() = 0;
    // isFactory false: the session bank's preset names and the current preset's index;
    // true: the factory bank's names, currentIndex -1. A registry that is not a master
    // sends only the session kind, without names and with -1.
    virtual void onUpdateRegistry(bool isFactory, const CString& registryId, const CStringArray& names,
                                  int32_t currentIndex);
    // The answer to requestPreset / requestBank with the request's tag. An error comes
    // back from the notification with a frame.
    [[nodiscard]] virtual CErrorList* onPresetData(int32_t tag, const CAudioPreset& preset);
    [[nodiscard]] virtual CErrorList* onBankData(int32_t tag, const CAudioPresetBank& bank);
};

class CParamInterfaceClient : public CObject
{
public:
    // The event raised (no arguments, through the tree's listener registry) after an
    // "update-undo-history" was stored.
    static constexpr const char* kUndoHistoryChanged = "undo-history-changed";
    // The ids a client makes of each kind: the running count + 1 fills the low 16 bits.
    static constexpr uint32_t kIdsPerKind = 0xFFFF;

    // A listener as listenParam / listenRegistry filed it: the name sent and the listener.
    template <class Listener>
    struct CListenerEntry
    {
        CString name;
        Listener* listener = nullptr;  // not owned
    };
    using ParamListenerMap = CMap<int32_t, CListenerEntry<CParamInterfaceParamListener>>;
    using RegistryListenerMap = CMap<int32_t, CListenerEntry<CParamInterfaceRegistryListener>>;

    CParamInterfaceClient() noexcept;
    // Frees the listener tables (not the listeners); sends nothing.
    ~CParamInterfaceClient() override;

    // The object model's events ("release-child-bridged") and the five notifications
    // above; derived classes add theirs after it.
    static void registerClass(CClassInfo* classInfo);

    // CObject::init, then resolves "client-connector", attaches to it (taking its client
    // id) and sends "request-undo-history", whose answer arrives with a later tick. On an
    // error (an empty attribute, a path to no object or to an object of another class,
    // with the object model's messages) nothing is attached and the error comes back with
    // a frame.
    [[nodiscard]] CErrorList* init() override;
    // Sends "unlisten-param" for every parameter listener, then "unlisten-registry" for
    // every registry listener, each in ascending id order, keeping the entries; detaches
    // from the connector, which then runs no notification here; then CObject::uninit.
    void uninit() override;

    // The connector's client id: bits 16 to 31 of every id this client makes; -1 before
    // init.
    int32_t clientId() const { return mClientId; }
    CParamInterfaceClientConnector* connector() const { return mConnector; }
    // Between a successful init and uninit.
    bool isAttached() const { return mAttached; }
    CParamInterfaceEnd& messageEnd() { return mMessageEnd; }
    CParamMessageReader& messageReader() { return mMessageEnd.messageReader(); }

    // Runs a command on the base; true when it ran without error, false when it failed
    // there or this client is not attached (nothing sent).
    bool sendToBase(const CDataBuffer& message);

    // ---- listeners ---------------------------------------------------------------------------

    // A new parameter listener id, the entry filed under it, then "listen-param"; the
    // answer (the description, then the values) arrives with a later tick. 0 when no id
    // can be made (nothing filed or sent).
    int32_t listenParam(const CString& name, CParamInterfaceParamListener* listener);
    // For an id held: "unlisten-param", then the entry goes. Other ids: nothing.
    void unlistenParam(int32_t id);
    // A new registry listener id, the entry filed, the id written to idOut, then
    // "listen-registry", then listener->onListenRegistry. Without an id: idOut 0, nothing
    // filed, sent or called.
    void listenRegistry(const CString& name, CParamInterfaceRegistryListener* listener, int32_t& idOut);
    void unlistenRegistry(int32_t id);

    const ParamListenerMap& paramListeners() const { return mParamListeners; }
    const RegistryListenerMap& registryListeners() const { return mRegistryListeners; }

    // ---- commands (ids made by this client; undoId -1: no undo step) ---------------------

    void requestUndoHistory();
    void changeParam(int32_t id, const CAudioParamChange& change, int32_t undoId);
    void resetParam(int32_t id, int32_t group, int32_t element, int32_t undoId, bool firstElement);
    // A new undo id (0 when none can be made) and "create-undo-data" with it. The id is
    // returned whatever the base made of the command.
    int32_t createUndoData(const CString& title, bool mergeable, int32_t mergeKey);
    void removeUndoData(int32_t undoId);
    void submitUndoData(int32_t undoId, const CString& title);
    void setUndoHistoryPos(int32_t position);
    void setCurrentProgram(int32_t id, int32_t index);
    void renamePreset(int32_t id, int32_t index, const CString& name);
    void activateFactoryPreset(int32_t id, int32_t index);
    // True when the base applied the preset without an error.
    bool activatePreset(int32_t id, const CAudioPreset& preset, int32_t group);
    void requestPreset(int32_t id, int32_t tag, bool factory, int32_t index, int32_t group);
    void requestBank(int32_t id, int32_t tag, bool factory);
    void setDefaultPreset(int32_t id, const CAudioPreset& preset);
    void activateDefaultPreset(int32_t id);
    void exchangeShadowPreset(int32_t id);
    void updateShadowPreset(int32_t id);

    // ---- the undo history as last received -----------------------------------------------------

    // "Undo history start", then one label per step, oldest first; empty until the first
    // "update-undo-history".
    const CStringArray& undoHistoryLabels() const { return mUndoLabels; }
    // The history's position: 0 before the oldest step, n after step n.
    int32_t undoHistoryPosition() const { return mUndoPosition; }

    // ---- notification handlers (the message reader holds the notification) -----------------

    [[nodiscard]] virtual CErrorList* onUpdateUndoHistory();
    [[nodiscard]] virtual CErrorList* onUpdateParamInfo();
    [[nodiscard]] virtual CErrorList* onUpdateParam();
    [[nodiscard]] virtual CErrorList* onUpdateRegistry();
    [[nodiscard]] virtual CErrorList* onRegistryData();

protected:
    // The next id of a kind from its running count, which advances; 0 (count unchanged,
    // error printed when the count is used up) when no id can be made.
    int32_t makeId(uint32_t& count);
    // Sends a command written by write(CDataBuffer&) when attached; the base's verdict.
    template <class Write>
    bool sendCommand(Write write);

    int32_t mClientId = -1;
    CParamInterfaceClientConnector* mConnector = nullptr;  // not owned; kept after uninit
    bool mAttached = false;
    CParamInterfaceEnd mMessageEnd;
    CStringArray mUndoLabels;
    int32_t mUndoPosition = 0;
    // The number of the last accepted sample-rate update (the audio interface client's).
    int32_t mLastSampleRateSequence = 0;
    uint32_t mUndoIdCount = 0;
    uint32_t mParamListenerCount = 0;
    ParamListenerMap mParamListeners;
    uint32_t mRegistryListenerCount = 0;
    RegistryListenerMap mRegistryListeners;
};

template <class Write>
bool CParamInterfaceClient::sendCommand(Write write)
{
    if (!mAttached)
        return false;
    CDataBuffer message;
    write(message);
    return sendToBase(message);
}

} // namespace zek
