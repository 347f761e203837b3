#include "UI/CWindowRegistry.h"

#include <new>

namespace zek {

namespace {

// Built and destroyed in its place in the start-up order.
alignas(CWindowRegistry) unsigned char gRegistryStorage[sizeof(CWindowRegistry)];

} // namespace

CWindowRegistry& CWindowRegistry::global()
{
    return *std::launder(reinterpret_cast<CWindowRegistry*>(gRegistryStorage));
}

void CWindowRegistry::constructGlobal()
{
    new (gRegistryStorage) CWindowRegistry();
}

void CWindowRegistry::releaseGlobal()
{
    global().~CWindowRegistry();
}

} // namespace zek
