// CParamInterfaceBase: the registry half: registry listeners, the preset and bank
// commands and their replies.

#include "Other/CParamInterfaceBase.h"

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRegistry.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CStringArray.h"
#include "Other/CParamInterfaceMessages.h"

#include <cstdint>
#include <type_traits>

namespace zek {

// ---- the listener ------------------------------------------------------------------------------

CParamInterfaceBase::CRegistryListener::~CRegistryListener()
{
    // Detach before this part is gone: a registry on another thread may be notifying.
    setNotifier(nullptr);
}

void CParamInterfaceBase::CRegistryListener::listen(CParamInterfaceBase* owner, CAudioParamRegistry* registry,
                                                    int32_t listenerId)
{
    mOwner = owner;
    mRegistry = registry;
    mListenerId = listenerId;
    if (registry)
        setNotifier(registry, 0);
}

void CParamInterfaceBase::CRegistryListener::update(const CUpdateRecord*)
{
    // The registry it was filed with, not a look-up in the owner's table: that would take
    // the undo mutex inside the registry's notification, which a command holding the undo
    // mutex while it files or removes a listener would wait for.
    if (mOwner && mRegistry)
        mOwner->sendRegistryNames(*mRegistry, mListenerId, CUpdateRegistryMessage::kSessionKind);
}

// ---- looking registries up -------------------------------------------------------------------

CErrorList* CParamInterfaceBase::getRegistry(int32_t listenerId, CAudioParamRegistry*& out)
{
    out = nullptr;
    platform::CRecursiveMutexGuard guard(mutex());
    RegistryListenerMap::Node* node = mRegistryListeners.find(listenerId);
    if (!node) {
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CParamInterfaceBase_getRegistry_NoParamRegistry No param registry object "
                                "'%1' found.",
                                CString::fromInt(listenerId));
    }
    if (!node->value.registry()) {
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CParamInterfaceBase_getRegistry_ParamRegistryNULL Param registry object '%1' "
                                "is NULL.",
                                CString::fromInt(listenerId));
    }
    out = node->value.registry();
    return nullptr;
}

CErrorList* CParamInterfaceBase::readRegistry(CAudioParamRegistry*& out)
{
    out = nullptr;
    int32_t listenerId = 0;
    if (CErrorList* error = readParamFields(messageReader(), listenerId))
        return error;
    return getRegistry(listenerId, out);
}

// ---- replies -----------------------------------------------------------------------------------

void CParamInterfaceBase::sendRegistryUpdate(int32_t listenerId, int32_t kind)
{
    CAudioParamRegistry* registry = nullptr;
    if (CErrorList* error = getRegistry(listenerId, registry)) {
        CErrorList::printAndRelease(error);
        return;
    }
    sendRegistryNames(*registry, listenerId, kind);
}

void CParamInterfaceBase::sendRegistryNames(CAudioParamRegistry& registry, int32_t listenerId, int32_t kind)
{
    const bool factory = kind != CUpdateRegistryMessage::kSessionKind;
    // A registry that is not a master has no factory list.
    if (factory && !registry.isMaster())
        return;
    CStringArray names;
    int32_t current = -1;
    registry.getPresetNames(factory, names, current);
    CDataBuffer message;
    CUpdateRegistryMessage::write(message, listenerId, kind, registry.id(), current, names);
    sendToClient(clientOfId(listenerId), message);
}

template <class WriteRecord>
void CParamInterfaceBase::sendRegistryData(int32_t listenerId, int32_t tag, int32_t kind, WriteRecord writeRecord)
{
    CParamMessageWriter writer(CRegistryDataMessage::kName);
    writer.put(listenerId);
    writer.put(tag);
    writer.put(kind);
    CErrorList::printAndRelease(writeRecord(writer.stream()));
    CDataBuffer message;
    writer.finish(message);
    sendToClient(clientOfId(listenerId), message);
}

// ---- listening -----------------------------------------------------------------------------------

CErrorList* CParamInterfaceBase::onListenRegistry()
{
    CListenRegistryMessage command;
    if (CErrorList* error = command.read(messageReader()))
        return error;
    CAudioParamCollector* paramCollector = collector();
    if (!paramCollector)
        return nullptr;
    // Found before the undo mutex is taken, as parameters are (the collector's mutex
    // comes before registries', which come before the undo mutex).
    CAudioParamRegistry* registry = paramCollector->findRegistry(command.registryName);
    {
        platform::CRecursiveMutexGuard guard(mutex());
        if (mRegistryListeners.find(command.listenerId))
            return nullptr;
        mRegistryListeners.findOrInsert(command.listenerId)->value.listen(this, registry, command.listenerId);
    }
    // The answers read the registry under its mutex: outside the undo mutex, which a
    // registry changing on another thread takes inside its own.
    if (registry) {
        sendRegistryUpdate(command.listenerId, CUpdateRegistryMessage::kSessionKind);
        sendRegistryUpdate(command.listenerId, CUpdateRegistryMessage::kFactoryKind);
    }
    return nullptr;
}

CErrorList* CParamInterfaceBase::onUnlistenRegistry()
{
    CUnlistenRegistryMessage command;
    if (CErrorList* error = command.read(messageReader()))
        return error;
    platform::CRecursiveMutexGuard guard(mutex());
    if (RegistryListenerMap::Node* node = mRegistryListeners.find(command.listenerId)) {
        node->value.setNotifier(nullptr);
        mRegistryListeners.remove(command.listenerId);
    }
    return nullptr;
}

// ---- programs and presets ---------------------------------------------------------------------

namespace {

// A registry command: the registry of its listener id, then its other fields, then the
// registry's operation (run(registry)); an operation that reports an error has it come
// back with a frame.
template <class Run, class... Fields>
CErrorList* runOnRegistry(CParamInterfaceBase& base, Run run, Fields&... fields)
{
    CAudioParamRegistry* registry = nullptr;
    if (CErrorList* error = base.readRegistry(registry))
        return error;
    if (CErrorList* error = readParamFields(base.messageReader(), fields...))
        return error;
    if constexpr (std::is_void_v<decltype(run(*registry))>) {
        run(*registry);
    } else if (CErrorList* error = run(*registry)) {
        return ZEK_PASS_ON_OBJECT(error, base.getFullName());
    }
    return nullptr;
}

} // namespace

CErrorList* CParamInterfaceBase::onSetCurrentProgram()
{
    int32_t index = 0;
    return runOnRegistry(*this, [&](CAudioParamRegistry& registry) { registry.setCurrentPreset(index, this); }, index);
}

CErrorList* CParamInterfaceBase::onRenamePreset()
{
    int32_t index = 0;
    CString name;
    return runOnRegistry(
        *this, [&](CAudioParamRegistry& registry) { registry.renamePreset(index, name, this); }, index, name);
}

CErrorList* CParamInterfaceBase::onActivateFactoryPreset()
{
    int32_t index = 0;
    return runOnRegistry(*this, [&](CAudioParamRegistry& registry) { registry.activateFactoryPreset(index); }, index);
}

CErrorList* CParamInterfaceBase::onActivatePreset()
{
    int32_t group = -1;
    // The registry reads the preset from the message and applies it only when it was read
    // whole.
    return runOnRegistry(
        *this, [&](CAudioParamRegistry& registry) { return registry.activatePreset(messageReader(), false, group); },
        group);
}

CErrorList* CParamInterfaceBase::onRequestPreset()
{
    CRequestPresetMessage command;
    if (CErrorList* error = command.read(messageReader()))
        return error;
    CAudioParamRegistry* registry = nullptr;
    if (CErrorList* error = getRegistry(command.listenerId, registry))
        return error;
    sendRegistryData(command.listenerId, command.tag, CRegistryDataMessage::kPresetKind, [&](COutputStream& stream) {
        return registry->acquirePreset(command.factory, command.index, command.group, stream);
    });
    return nullptr;
}

CErrorList* CParamInterfaceBase::onRequestBank()
{
    CRequestBankMessage command;
    if (CErrorList* error = command.read(messageReader()))
        return error;
    CAudioParamRegistry* registry = nullptr;
    if (CErrorList* error = getRegistry(command.listenerId, registry))
        return error;
    sendRegistryData(command.listenerId, command.tag, CRegistryDataMessage::kBankKind,
                     [&](COutputStream& stream) { return registry->acquireBank(command.factory, stream); });
    return nullptr;
}

CErrorList* CParamInterfaceBase::onSetDefaultPreset()
{
    // The registry reads the preset from the message; a preset it cannot read it reports
    // itself.
    return runOnRegistry(*this, [&](CAudioParamRegistry& registry) { registry.setDefaultPreset(messageReader()); });
}

CErrorList* CParamInterfaceBase::onActivateDefaultPreset()
{
    return runOnRegistry(*this, [](CAudioParamRegistry& registry) { registry.activateDefaultPreset(); });
}

CErrorList* CParamInterfaceBase::onExchangeShadowPreset()
{
    return runOnRegistry(*this, [](CAudioParamRegistry& registry) { registry.exchangeShadowPreset(); });
}

CErrorList* CParamInterfaceBase::onUpdateShadowPreset()
{
    return runOnRegistry(*this, [](CAudioParamRegistry& registry) { registry.updateShadowPreset(); });
}

} // namespace zek
