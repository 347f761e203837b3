#pragma once
// CParamInterfaceBase: the audio-side end of the parameter interface of one plug-in
// instance, and the instance's undo history (a CAudioParamUndo).
//
// Clients' commands run on it through its base connector (Other/CParamInterfaceConnector.h):
// the connector points this end's message reader at the message and runs the event of
// the message's name; the handler reads every field of its command first
// (Other/CParamInterfaceMessages.h), so a command cut short fails and changes nothing.
// Notifications leave through sendToClient, to the client in bits 16 to 31 of the id
// they answer, or to every client (-1).
//
// Commands handled here:
//   "create-undo-data"      a pending undo step under the client's undo id; a step
//                           already pending under that id is dropped, its begun edits
//                           ended first
//   "remove-undo-data"      ends the step's begun edits and drops it; the values its
//                           changes set stay, the history is untouched
//   "submit-undo-data"      ends the begun edits, takes a non-empty title, submits the
//                           step (CAudioParamUndo::submit): a new step in the history
//                           sends "update-undo-history" to every client
//   "request-undo-history"  "update-undo-history" to the client in the command
//   "set-undo-history-pos"  undoes or redoes to the position, then tells every client
//   "listen-param"          files a listener under the client's id and answers at once:
//                           "update-param-info" (the record, and a layout change of the
//                           current defaults), then "update-param" for every group; one
//                           "update-param-info" without either for a parameter without
//                           definition; nothing for an id already held
//   "unlisten-param"        removes the listener
//   "change-param"          applies the client's change under the listener's parameter;
//                           under a pending undo id every element it touches for the
//                           first time in the step begins an edit (beginParamEdit)
//   "reset-param"           returns a range to the parameter's reset values; under a
//                           pending undo id every element it changes begins an edit, as a
//                           change does (a reset the user makes is a gesture to the host)
//   "listen-registry"       files a registry listener under the client's id with the
//                           registry the name finds (none: a listener without registry)
//                           and answers "update-registry": the session kind, then for a
//                           master registry the factory kind; nothing for a name that
//                           finds no registry or an id already held. The answers go out
//                           after the undo mutex is released: they read the registry under
//                           its mutex, which registries take before the undo mutex
//   "unlisten-registry"     removes the listener; an id not held: nothing
//   "set-current-program", "rename-preset", "activate-factory-preset",
//   "activate-preset", "set-default-preset", "activate-default-preset",
//   "exchange-shadow-preset", "update-shadow-preset"
//                           the registry operation of the same name (CAudioParamRegistry,
//                           with this base as the sender where it takes one); only
//                           "activate-preset" reports the registry's error
//   "request-preset", "request-bank"
//                           "registry-data" to the client with the request tag, the kind
//                           (1 preset, 0 bank) and the record the registry writes; when it
//                           writes none (an index outside the bank, a bank of a registry
//                           that is not a master) the reply ends after the kind
// Registry commands name a registry by a registry listener id: one the base does not
// hold fails with "No param registry object '%1' found.", one whose name found no
// registry with "Param registry object '%1' is NULL." (getRegistry). Every registry
// change the registry notifies ("update-registry" session kind) reaches each listener.
//
// Other ids the base does not hold make a command do nothing, without error. A change whose
// layout differs from the parameter's definition is ignored, and so are changes and
// resets beyond what the edit keys below address (groups 0 to 255, elements below 2^23;
// changes may also name the layout group).
//
// Every change of a listened parameter, from whatever source, reaches the listener
// while it is applied (CParamListener, inside CAudioParam::applyChange) and goes out at
// once: a layout change as "update-param-info" with the record, any other as
// "update-param". A client's own changes come back to it too.
//
// Edit keys: the touched keys of a step's entries (CAudioParamUndoEntry::touchedKeys)
// are element * 256 + group, so that ending the edits walks them per parameter in name
// order, then by element and group. A layout change begins no edit.
//
// Attributes: "base-connector" (required): the object path of the base connector;
// "param-collector" (required): the object path of the instance's parameter collector;
// "undo-count-max" (CAudioParamUndo).
//
// Threads and locks: init and uninit on the thread that owns the tree. Commands run on
// the sending client's thread, one at a time (the connector holds its mutex and this
// end's message mutex). Inside a command the locks nest: message mutex, undo mutex
// (mutex(): it guards the history, the pending steps and the listener table), the
// parameter lock, the collector notifier's mutex (while listeners run), the base
// connector's queue lock (each send). Registry commands hold the undo mutex only to look
// the listener up; the registry operations then take the registry's mutexes and, for
// undo steps, the undo mutex inside them. Registry listeners' updates run on the thread
// that changes the registry, inside its mutex and its notifier's, and take the
// registry's mutex (recursively) and the queue lock only. The edit hooks run with the
// undo mutex and the parameter lock held. Listeners' updates run on the thread that changes the parameter
// (host edits included), inside its parameter lock and the notifier's mutex, and take
// no lock of this object. The send operations may be called on any thread; they
// allocate from the pool allocator.

#include "Audio/CAudioParamUndo.h"
#include "Core/CMap.h"
#include "Core/CUpdateListener.h"
#include "Other/CParamInterfaceEnd.h"

#include <cstdint>
#include <memory>

namespace zek {

class CAudioParam;
class CAudioParamInfo;
class CAudioParamRegistry;
class CClassInfo;
class CDataBuffer;
class CErrorList;
class CParamInterfaceBaseConnector;
struct CAudioParamChange;

class CParamInterfaceBase : public CAudioParamUndo
{
public:
    // A client's listener on one parameter, filed on the parameter collector under the
    // parameter's record. Made by "listen-param" in the base's listener table; detaches
    // itself when destroyed.
    class CParamListener : public CUpdateListener
    {
    public:
        CParamListener() noexcept = default;
        ~CParamListener() override;

        // Under the owner's undo mutex and the parameter's lock: keeps the fields, then
        // files the listener on the parameter's collector.
        void listen(CParamInterfaceBase* owner, CAudioParam* param, int32_t listenerId);
        // The change as applied: "update-param-info" for a layout change, else
        // "update-param", to the listener's client.
        void update(const CUpdateRecord* record) override;

        CAudioParam* param() const noexcept { return mParam; }
        int32_t listenerId() const noexcept { return mListenerId; }

    private:
        CParamInterfaceBase* mOwner = nullptr;
        CAudioParam* mParam = nullptr;
        int32_t mListenerId = 0;
    };

    // A client's listener on one parameter registry, made by "listen-registry" in the
    // base's registry listener table and filed on the registry's notifier (key 0) when
    // the name found one. Its update sends the session kind of "update-registry" with
    // the registry it holds; it takes no lock of the base, so a registry notifying on
    // another thread (its mutex held) never waits for a command. Detaches itself when
    // destroyed.
    class CRegistryListener : public CUpdateListener
    {
    public:
        CRegistryListener() noexcept = default;
        ~CRegistryListener() override;

        // Under the owner's undo mutex: keeps the fields, then files the listener on the
        // registry (none for null).
        void listen(CParamInterfaceBase* owner, CAudioParamRegistry* registry, int32_t listenerId);
        void update(const CUpdateRecord* record) override;

        CAudioParamRegistry* registry() const noexcept { return mRegistry; }
        int32_t listenerId() const noexcept { return mListenerId; }

    private:
        CParamInterfaceBase* mOwner = nullptr;
        CAudioParamRegistry* mRegistry = nullptr;  // not owned; null: the name found none
        int32_t mListenerId = 0;
    };

    CParamInterfaceBase();
    // Destroys the listeners (each detaches) and the pending steps, without ending their
    // edits (the derived class's hooks are gone by then).
    ~CParamInterfaceBase() override;

    // The object model's events ("release-child-bridged"), then the commands above;
    // derived classes add theirs after it.
    static void registerClass(CClassInfo* classInfo);

    // CAudioParamUndo::init, then resolves "base-connector" and "param-collector" and
    // attaches to the connector. On an error (an empty attribute, a path to no object or
    // to an object of another class, with the object model's messages) nothing is
    // attached and the error comes back with a frame.
    [[nodiscard]] CErrorList* init() override;
    // Detaches every parameter and registry listener (they stay in their tables),
    // detaches from the connector, then CObject::uninit. No parameter or registry
    // notification leaves afterwards; commands fail in the connector ("No base object
    // defined."); new history steps still go out.
    void uninit() override;

    CParamInterfaceBaseConnector* connector() const { return mConnector; }
    CParamInterfaceEnd& messageEnd() { return mMessageEnd; }
    CParamMessageReader& messageReader() { return mMessageEnd.messageReader(); }

    // ---- sending (any thread) -----------------------------------------------------------

    // Queues a message for the client clientId, or for every client with -1; the
    // message is consumed. Without a connector (before init) it is dropped.
    void sendToClient(int32_t clientId, CDataBuffer& message);
    // "update-undo-history" with the history's labels and position (takes the undo
    // mutex), to the client or to every client (-1).
    void sendUndoHistory(int32_t clientId);
    // "update-param-info" to the listener's client; a null record or change is sent as
    // absent.
    void sendParamInfo(int32_t listenerId, const CAudioParamInfo* info, const CAudioParamChange* change);
    // "update-param" to the listener's client.
    void sendParamValues(int32_t listenerId, const CAudioParamChange& change);

    // The history changed (a new step, a move): every client gets it. Undo mutex held.
    void onHistoryChanged() override;

    // ---- edit hooks -----------------------------------------------------------------------

    // A client begins editing one element of a parameter (its first change of it under a
    // pending undo step), or ends it (the step is submitted, removed or replaced). Empty
    // here; the audio interface reports them to the host as edit gestures. Called on the
    // command's thread with the undo mutex and, for begin, the parameter lock held.
    virtual void beginParamEdit(CAudioParam* param, int32_t group, int32_t element);
    virtual void endParamEdit(CAudioParam* param, int32_t group, int32_t element);

    // ---- command handlers (the message reader holds the command) ------------------------------

    [[nodiscard]] virtual CErrorList* onCreateUndoData();
    [[nodiscard]] virtual CErrorList* onRemoveUndoData();
    [[nodiscard]] virtual CErrorList* onSubmitUndoData();
    [[nodiscard]] virtual CErrorList* onRequestUndoHistory();
    [[nodiscard]] virtual CErrorList* onSetUndoHistoryPos();
    [[nodiscard]] virtual CErrorList* onListenParam();
    [[nodiscard]] virtual CErrorList* onUnlistenParam();
    [[nodiscard]] virtual CErrorList* onChangeParam();
    [[nodiscard]] virtual CErrorList* onResetParam();
    // The registry and preset commands (Other/CParamInterfaceBaseRegistry.cpp).
    [[nodiscard]] virtual CErrorList* onListenRegistry();
    [[nodiscard]] virtual CErrorList* onUnlistenRegistry();
    [[nodiscard]] virtual CErrorList* onSetCurrentProgram();
    [[nodiscard]] virtual CErrorList* onRenamePreset();
    [[nodiscard]] virtual CErrorList* onActivateFactoryPreset();
    [[nodiscard]] virtual CErrorList* onActivatePreset();
    [[nodiscard]] virtual CErrorList* onRequestPreset();
    [[nodiscard]] virtual CErrorList* onRequestBank();
    [[nodiscard]] virtual CErrorList* onSetDefaultPreset();
    [[nodiscard]] virtual CErrorList* onActivateDefaultPreset();
    [[nodiscard]] virtual CErrorList* onExchangeShadowPreset();
    [[nodiscard]] virtual CErrorList* onUpdateShadowPreset();

    // ---- registries ---------------------------------------------------------------------

    // Under the undo mutex, released before it returns: the registry of a registry
    // listener id. Errors: "No param registry object '%1' found." for an id not held,
    // "Param registry object '%1' is NULL." for one whose name found no registry (%1
    // the id in decimal).
    [[nodiscard]] CErrorList* getRegistry(int32_t listenerId, CAudioParamRegistry*& out);
    // Reads a registry listener id from the message reader, then getRegistry.
    [[nodiscard]] CErrorList* readRegistry(CAudioParamRegistry*& out);
    // "update-registry" of a kind (0 the session bank's names and the current index, 1
    // the factory bank's names and -1) to the listener's client; a registry that is not
    // a master sends only kind 0, without names and with -1. A listener id getRegistry
    // refuses: its error is printed, nothing sent. Takes the undo mutex and, after it,
    // the registry's mutex.
    void sendRegistryUpdate(int32_t listenerId, int32_t kind);

protected:
    using UndoDataMap = CMap<int32_t, std::unique_ptr<CAudioParamUndoData>>;
    using ParamListenerMap = CMap<int32_t, CParamListener>;
    using RegistryListenerMap = CMap<int32_t, CRegistryListener>;

    // Under the undo mutex: the parameter of a listener id, or null.
    CAudioParam* findListenedParam(int32_t listenerId);
    // Takes the undo mutex and, when the listener id is held, the lock of its parameter;
    // runs body(param, lock) when the parameter has a definition.
    template <class Body>
    void withListenedParam(int32_t listenerId, Body body);
    // Under the undo mutex: the pending step of an undo id, or null.
    CAudioParamUndoData* findUndoData(int32_t undoId);
    // Under the undo mutex: takes the pending step of an undo id out of the table and ends
    // its edits; null when there is none.
    std::unique_ptr<CAudioParamUndoData> takeUndoData(int32_t undoId);
    // Under the undo mutex: calls endParamEdit for every begun edit of the step, per
    // parameter in name order, keys ascending, and forgets them.
    void endUndoEdits(CAudioParamUndoData& step);
    // Under the undo mutex and the parameter lock: begins an edit of every element of the
    // change that the step has not begun yet, in element order.
    void beginUndoEdits(CAudioParamUndoData& step, CAudioParam& param, const CAudioParamChange& change);
    // The same for a reset of (group, element) (negative: every one): an edit of each
    // element whose values the reset changes.
    void beginResetEdits(CAudioParamUndoData& step, CAudioParam& param, int32_t group, int32_t element,
                         bool fromFirst);
    // Under the undo mutex and the parameter lock: the answer to "listen-param".
    void sendListenAnswer(CAudioParam& param, int32_t listenerId);
    // "update-registry" of the registry's names; no lock of this object (the registry's
    // mutex while the names are read).
    void sendRegistryNames(CAudioParamRegistry& registry, int32_t listenerId, int32_t kind);
    // "registry-data" whose record writeRecord(stream) writes after the kind; its error
    // is printed and the reply goes out without the record.
    template <class WriteRecord>
    void sendRegistryData(int32_t listenerId, int32_t tag, int32_t kind, WriteRecord writeRecord);

    CParamInterfaceBaseConnector* mConnector = nullptr;  // not owned; kept after uninit
    CParamInterfaceEnd mMessageEnd;
    UndoDataMap mUndoData;            // under the undo mutex
    ParamListenerMap mParamListeners;  // under the undo mutex
    RegistryListenerMap mRegistryListeners;  // under the undo mutex
};

} // namespace zek
