/*
 * Keeps the shared table and its mutex in raw static bytes, so that explicit construct and release
 * calls decide their lifetimes; global() and mutex() only reinterpret those bytes and are valid
 * solely between the two.
 */
#include "Core/CFftSetupTable.h"

#include <new>

namespace zek {

namespace {

// Both built and destroyed in their places in the start-up order.
alignas(platform::CRecursiveMutex) unsigned char gMutexStorage[sizeof(platform::CRecursiveMutex)];
alignas(CFftSetupTable) unsigned char gTableStorage[sizeof(CFftSetupTable)];

} // namespace

CFftSetup::~CFftSetup() = default;

CFftSetupTable::~CFftSetupTable()
{
    for (int order = kOrderCount - 1; order >= 0; --order) {
        // Deleting a null entry does nothing, so orders without an idle set-up need no test.
        delete mSetups[order];
        mSetups[order] = nullptr;
    }
}

CFftSetupTable& CFftSetupTable::global()
{
    return *std::launder(reinterpret_cast<CFftSetupTable*>(gTableStorage));
}

platform::CRecursiveMutex& CFftSetupTable::mutex()
{
    return *std::launder(reinterpret_cast<platform::CRecursiveMutex*>(gMutexStorage));
}

void CFftSetupTable::constructMutex()
{
    new (gMutexStorage) platform::CRecursiveMutex();
}

void CFftSetupTable::releaseMutex()
{
    mutex().~CRecursiveMutex();
}

void CFftSetupTable::constructGlobal()
{
    new (gTableStorage) CFftSetupTable();
}

void CFftSetupTable::releaseGlobal()
{
    global().~CFftSetupTable();
}

} // namespace zek
