/*
 * Keeps one table behind a pointer, created on demand under a mutex that is itself built in raw
 * storage, so obtain works only between constructExchangeMutex and releaseExchangeMutex.
 */
#include "Core/CAudioVizTable.h"

#include <new>

namespace zek {

namespace {

// Built and destroyed in its place in the start-up order.
alignas(platform::CRecursiveMutex) unsigned char gExchangeMutexStorage[sizeof(platform::CRecursiveMutex)];
CAudioVizTable* gTable = nullptr;

} // namespace

platform::CRecursiveMutex& CAudioVizTable::exchangeMutex()
{
    return *std::launder(reinterpret_cast<platform::CRecursiveMutex*>(gExchangeMutexStorage));
}

CAudioVizTable* CAudioVizTable::global()
{
    return gTable;
}

CAudioVizTable& CAudioVizTable::obtain()
{
    platform::CRecursiveMutexGuard guard(exchangeMutex());
    // Tested under the lock, so two threads arriving together cannot both see null and create two
    // tables.
    if (!gTable)
        gTable = new CAudioVizTable();
    return *gTable;
}

void CAudioVizTable::constructExchangeMutex()
{
    new (gExchangeMutexStorage) platform::CRecursiveMutex();
}

void CAudioVizTable::releaseExchangeMutex()
{
    exchangeMutex().~CRecursiveMutex();
}

void CAudioVizTable::constructGlobal()
{
    gTable = nullptr;
}

void CAudioVizTable::releaseGlobal()
{
    // Deleting null does nothing, so this also holds when obtain never ran.
    delete gTable;
    gTable = nullptr;
}

} // namespace zek
