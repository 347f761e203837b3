#pragma once
// CRegistryKey: the listener key under which an editor object follows one parameter
// registry through the interface client; -1 while it does not listen. Every preset
// command carries it.
//
// Threads: the UI thread.

#include "Core/CString.h"

#include <cstdint>

namespace zek {

class CAudioInterfaceClient;
class CParamInterfaceRegistryListener;

class CRegistryKey
{
public:
    static constexpr int32_t kNotListening = -1;

    // Listens to the registry of that name (nothing for an empty name or without a
    // client). The key is set before the listener hears onListenRegistry; a client that
    // can make no id leaves it -1.
    void listen(CAudioInterfaceClient* client, const CString& registry, CParamInterfaceRegistryListener* listener);
    // Sends "unlisten-registry" when listening and a client is there; the key becomes -1.
    void unlisten(CAudioInterfaceClient* client);

    bool isListening() const { return mKey != kNotListening; }
    int32_t value() const { return mKey; }

private:
    int32_t mKey = kNotListening;
};

} // namespace zek
