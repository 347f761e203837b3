#pragma once
// CParamInterfaceClient: a UI-side end of the parameter interface. Its commands run on
// the audio side's base at once through its client connector (sendToBase); the base's
// notifications wait in a queue for this client until the connector runs them here, on
// the UI thread: the connector points this end's message reader at each message and
// runs the event of its name, whose handler reads its fields from the reader
// (Other/CParamInterfaceMessages.h).
//
// This class is the binding to the connector; the notification handlers, listener
// tables and command operations build on it. Markup is made of derived classes only.
//
// Attributes: "client-connector" (required): the object path of the client connector.
//
// Threads: the UI thread (the host's main thread) for everything; the connector holds
// this end's message mutex while it runs a batch of notifications.

#include "Core/CObject.h"
#include "Other/CParamInterfaceEnd.h"

#include <cstdint>

namespace zek {

class CClassInfo;
class CDataBuffer;
class CErrorList;
class CParamInterfaceClientConnector;

class CParamInterfaceClient : public CObject
{
public:
    CParamInterfaceClient() noexcept;
    ~CParamInterfaceClient() override;

    // The object model's events ("release-child-bridged"); derived classes add their
    // notifications after it.
    static void registerClass(CClassInfo* classInfo);

    // CObject::init, then resolves "client-connector" and attaches to it, taking its
    // client id. On an error (an empty attribute, a path to no object or to an object of
    // another class, with the object model's messages) nothing is attached and the error
    // comes back with a frame.
    [[nodiscard]] CErrorList* init() override;
    // Detaches from the connector, which then runs no notification here, then
    // CObject::uninit.
    void uninit() override;

    // The connector's client id: bits 16 to 31 of every id this client makes; -1 before
    // init.
    int32_t clientId() const { return mClientId; }
    CParamInterfaceClientConnector* connector() const { return mConnector; }
    CParamInterfaceEnd& messageEnd() { return mMessageEnd; }
    CParamMessageReader& messageReader() { return mMessageEnd.messageReader(); }

    // Runs a command on the base; true when it ran without error, false when it failed
    // there or this client has no connector.
    bool sendToBase(const CDataBuffer& message);

protected:
    int32_t mClientId = -1;
    CParamInterfaceClientConnector* mConnector = nullptr;  // not owned; kept after uninit
    CParamInterfaceEnd mMessageEnd;
};

} // namespace zek
