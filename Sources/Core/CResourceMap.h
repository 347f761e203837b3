#pragma once
// The embedded resources: named byte blocks the plug-in carries in its own image (the
// compiled markup documents, fonts, image sets, the factory bank, app-data defaults).
//
// Resource table: constant data of the program, an array of {data, name} entries ended
// by an entry whose data is null. A resource's data is a u32 little-endian byte count n
// followed by the n bytes; the name is a zero-terminated 8-bit string. Table and bytes
// never change and live as long as the program.
//
// Resource map: the process-wide map from the exact, case-sensitive name to the bytes
// (a pointer into the table's data after the count, and the count); it copies no bytes.
// It is built empty by the static initialiser (item 18), filled once by the
// application's start-up from the table, and only read afterwards, so look-ups from any
// thread need no lock.

#include "Core/CMap.h"
#include "Core/CStringMapOrder.h"
#include "Core/CString.h"

#include <cstdint>

namespace zek {

// One entry of a resource table.
struct CResourceTableEntry
{
    const uint8_t* data;  // u32 count, then the bytes; null ends the table
    const char* name;
};

// The bytes of one resource.
struct CResource
{
    const uint8_t* data = nullptr;  // the first byte after the count
    uint32_t size = 0;
};

class CResourceMap
{
public:
    CResourceMap() = default;
    CResourceMap(const CResourceMap&) = delete;
    CResourceMap& operator=(const CResourceMap&) = delete;

    // Enters every entry of the table in order: the name gets {data + 4, the count at
    // data}; a name already present is replaced. Loading thread only.
    void addTable(const CResourceTableEntry* table);
    // The resource of exactly this name, or null.
    const CResource* find(const CString& name) const;
    int count() const { return mMap.count(); }
    // Forgets every entry.
    void clear() { mMap.clear(); }

    // The process-wide map. Valid between constructGlobal and releaseGlobal.
    static CResourceMap& global();
    // Item 18 of the start-up order: builds the empty map, and frees it at unload.
    static void constructGlobal();
    static void releaseGlobal();

private:
    CMap<CString, CResource> mMap;
};

} // namespace zek
