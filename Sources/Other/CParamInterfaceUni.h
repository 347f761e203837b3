#pragma once
// The in-process transport of the parameter interface: a base connector and client
// connectors in the same process, which share the base connector's queues.
//
//   "other:param-interface-base-connector-uni"    CParamInterfaceBaseConnectorUni
//   "other:param-interface-client-connector-uni"  CParamInterfaceClientConnectorUni
//
// The client connector finds its base connector by the object path in its attribute
// "base-connector", from the object that the attribute "BaseConnectorRootPtr" of its own
// tree's root points to (the editor sets it to the root of the plug-in instance's audio
// tree), else from its own root. It registers there and gets a client id: 0 for the
// first, then 1, 2, ...; an id is never handed out twice, and ids stop at 32,767 (higher
// ones would turn the ids a client makes negative, and 65,535 would address every
// client).
//
// Base messages are collected by a timer child: the first setting of the attribute
// "fps" creates a child "timer" whose type tag is the attribute "timer-tag" (in the
// product "ui:update-timer"), with "fps" set to the value; later settings pass the value
// on. Each "tick" polls the queue: the messages queued for this client when the poll
// begins run, in order; those queued while it runs (replies to commands that handlers
// send) wait for the next tick, so an end that answers a notification with a command
// cannot keep the UI thread in one poll.
//
// Lifetimes: a client connector unregisters when it is released (and, at the latest,
// when it is destroyed), which drops what is still queued for it. A base connector
// destroyed while client connectors are registered detaches them: their commands then
// fail and their polls find nothing.
//
// Threads: the client connector's init, release, "fps", polls and commands on its
// owner thread (the UI thread); the base connector's sendToClient on any thread, the
// audio thread included: it spins on the queue lock and takes pool blocks for the
// queued messages (and, for every client but the last, a copy of a broadcast message).
// The base connector is destroyed on the thread that owns the client connectors'
// trees (the host's main thread owns both).

#include "Core/CMap.h"
#include "Other/CParamInterfaceConnector.h"

#include <cstdint>

namespace zek {

class CClassInfo;
class CDataBuffer;
class CErrorList;
class CObject;
class CParamInterfaceClientConnectorUni;
class CVariant;

class CParamInterfaceBaseConnectorUni : public CParamInterfaceBaseConnector
{
public:
    // The largest client id handed out.
    static constexpr int32_t kMaxClientId = 32767;

    CParamInterfaceBaseConnectorUni() noexcept = default;
    // Detaches every client connector still registered.
    ~CParamInterfaceBaseConnectorUni() override;

    static CObject* create();

    // Any thread. Under the queue lock: a registered client gets the message; -1 gives a
    // copy to every registered client in ascending id order but the last, which gets the
    // message itself. An id not registered (never, or no more) and a broadcast with no
    // client drop the message. The message is empty afterwards.
    void sendToClient(int32_t clientId, CDataBuffer& message) override;

    // Under the queue lock: enters the connector under the next client id and returns
    // it; -1, and nothing entered, when the ids are used up (kMaxClientId).
    int32_t registerClient(CParamInterfaceClientConnectorUni* connector);
    // Under the queue lock: removes the client and its queue with every message in it.
    // An id not registered changes nothing.
    void unregisterClient(int32_t clientId);
    bool isRegistered(int32_t clientId);

private:
    int32_t mLastClientId = -1;
    CMap<int32_t, CParamInterfaceClientConnectorUni*> mClients;  // not owned
};

class CParamInterfaceClientConnectorUni : public CParamInterfaceClientConnector
{
public:
    CParamInterfaceClientConnectorUni() noexcept = default;
    // Unregisters when still registered.
    ~CParamInterfaceClientConnectorUni() override;

    static CObject* create();
    // The base class's events, the attribute "fps" (setFps) and the event "timer"
    // (onTimer).
    static void registerClass(CClassInfo* classInfo);

    // The base class's init, then finds the base connector (see the file comment) and
    // registers there. Errors, with a frame, leaving this connector unregistered and
    // without base connector: the object model's "Unable to find object '%1' ('%2') at
    // %3." and "Incompatible type of object '%1' ('%2') at %3."; "No client id left at
    // the base connector '%1'." when the ids are used up.
    [[nodiscard]] CErrorList* init() override;
    // Unregisters at the base connector, then CObject::notifyOwner.
    void notifyOwner() override;

    // Runs the command on the base through the base connector; false when it failed,
    // no base is attached there, or this connector has no base connector (its init
    // failed, or the base connector is gone).
    bool sendToBase(const CDataBuffer& message) override;
    // Runs the messages queued for this client when it begins, each handed to
    // queueBaseData in turn. Nothing without a base connector.
    [[nodiscard]] CErrorList* pollBaseData() override;

    // Handler of "fps" (the value as a double; 0.0 when it does not convert): creates the
    // timer child at the first setting, passes the value on afterwards. Errors of the
    // creation or of the timer's "fps" come back with a frame; a timer whose creation
    // failed is not kept.
    [[nodiscard]] virtual CErrorList* setFps(CVariant& value);
    // Handler of "timer" (the timer's "tick"): pollBaseData.
    [[nodiscard]] virtual CErrorList* onTimer();

    CParamInterfaceBaseConnectorUni* baseConnector() const { return mBaseConnector; }
    CObject* timer() const { return mTimer; }

private:
    friend class CParamInterfaceBaseConnectorUni;

    void unregister();

    CParamInterfaceBaseConnectorUni* mBaseConnector = nullptr;  // not owned
    CObject* mTimer = nullptr;                                 // a child
};

} // namespace zek
