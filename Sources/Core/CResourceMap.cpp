/*
 * Looks up embedded byte blocks by name in one process-wide map. Its storage is static raw bytes,
 * so constructGlobal must run before global is used and releaseGlobal after the last use.
 */
#include "Core/CResourceMap.h"

#include "Core/ByteOrder.h"

#include <new>

namespace zek {

namespace {

// Built and destroyed in its place in the start-up order, not by the C++ runtime.
alignas(CResourceMap) unsigned char gMapStorage[sizeof(CResourceMap)];

CResourceMap* mapPointer() noexcept
{
    return std::launder(reinterpret_cast<CResourceMap*>(gMapStorage));
}

} // namespace

void CResourceMap::addTable(const CResourceTableEntry* table)
{
    for (const CResourceTableEntry* entry = table; entry->data; ++entry) {
        CResource& resource = mMap.findOrInsert(CString(entry->name))->value;
        // The bytes 03 00 00 00 41 42 43 give size 3 and a data pointer at 41.
        resource.data = entry->data + 4;
        resource.size = readU32LE(entry->data);
    }
}

const CResource* CResourceMap::find(const CString& name) const
{
    const auto* node = mMap.find(name);
    // Points into the map's own entry, so it must not be used after clear or releaseGlobal.
    return node ? &node->value : nullptr;
}

CResourceMap& CResourceMap::global()
{
    return *mapPointer();
}

void CResourceMap::constructGlobal()
{
    new (gMapStorage) CResourceMap();
}

void CResourceMap::releaseGlobal()
{
    mapPointer()->~CResourceMap();
}

} // namespace zek
