#pragma once
// CParamInterfaceBase: the audio-side end of the parameter interface of one plug-in
// instance. Clients' commands run on it through its base connector
// (Other/CParamInterfaceConnector.h): the connector points this end's message reader at
// the message and runs the event of the message's name, whose handler reads its fields
// from the reader (Other/CParamInterfaceMessages.h). Notifications and replies leave
// through sendToClient.
//
// This class is the binding to the connector; the command handlers, listeners and the
// undo history build on it. Markup is made of derived classes only.
//
// Attributes: "base-connector" (required): the object path of the base connector.
//
// Threads: init and uninit on the thread that owns the tree. Commands run on the sending
// client's thread while the connector holds its mutex and this end's message mutex, so
// one command runs at a time. sendToClient from any thread.

#include "Core/CObject.h"
#include "Other/CParamInterfaceEnd.h"

#include <cstdint>

namespace zek {

class CClassInfo;
class CDataBuffer;
class CErrorList;
class CParamInterfaceBaseConnector;

class CParamInterfaceBase : public CObject
{
public:
    CParamInterfaceBase() noexcept;
    ~CParamInterfaceBase() override;

    // The object model's events ("release-child-bridged"); derived classes add their
    // commands after it.
    static void registerClass(CClassInfo* classInfo);

    // CObject::init, then resolves "base-connector" and attaches to it. On an error
    // (an empty attribute, a path to no object or to an object of another class, with
    // the object model's messages) nothing is attached and the error comes back with a
    // frame.
    [[nodiscard]] CErrorList* init() override;
    // Detaches from the connector, then CObject::uninit. Commands sent afterwards fail
    // in the connector ("No base object defined.").
    void uninit() override;

    CParamInterfaceBaseConnector* connector() const { return mConnector; }
    CParamInterfaceEnd& messageEnd() { return mMessageEnd; }
    CParamMessageReader& messageReader() { return mMessageEnd.messageReader(); }

    // Any thread. Queues a message for the client clientId, or for every client with -1;
    // the message is consumed. Without a connector (before init) it is dropped.
    void sendToClient(int32_t clientId, CDataBuffer& message);

protected:
    CParamInterfaceBaseConnector* mConnector = nullptr;  // not owned; kept after uninit
    CParamInterfaceEnd mMessageEnd;
};

} // namespace zek
