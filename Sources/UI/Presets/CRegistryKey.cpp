/*
 * Pairs one listen with one unlisten: the client gets mKey to fill in, and the same key goes back
 * to it before being reset.
 */
#include "UI/Presets/CRegistryKey.h"

#include "Audio/CAudioInterfaceClient.h"

namespace zek {

void CRegistryKey::listen(CAudioInterfaceClient* client, const CString& registry,
                          CParamInterfaceRegistryListener* listener)
{
    if (registry.isEmpty() || !client)
        return;
    client->listenRegistry(registry, listener, mKey);
    // A key of 0 counts as no id, so isListening stays false.
    if (mKey == 0)
        mKey = kNotListening;
}

void CRegistryKey::unlisten(CAudioInterfaceClient* client)
{
    if (isListening() && client)
        client->unlistenRegistry(mKey);
    mKey = kNotListening;
}

} // namespace zek
