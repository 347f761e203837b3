#pragma once
// CClassRegistry: the process-wide map from markup type tags ("audio:modKoren",
// "ui:knob", ...) to the create function and the class information of each class, and
// the class-information list that owns every CClassInfo record.
//
// Classes are registered by class tables at start-up: each entry gets a new CClassInfo,
// its register function fills it, and the tag is entered with its create function. A
// tag registered twice is refused; the first registration stays. CObject::createChild
// (Core/CObject.h) looks tags up here.
//
// Start-up items (Core/CStaticInit.h): 24 the registry map, 27 the class-information
// list. The list's release handler first destroys the shared object tree, whose objects
// point into the records, then frees the records.
//
// Threads: written only while the module loads, on the loading thread; read without
// locks afterwards.

#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CStringMapOrder.h"

namespace zek {

class CClassInfo;
class CErrorList;
class CObject;

// A create function: a new object of its class, or null when it cannot be made.
using CObjectCreateProc = CObject* (*)();
// A register function: fills the class information it is given.
using CClassRegisterProc = void (*)(CClassInfo* classInfo);

// One entry of a class table. A table ends with an entry whose create function is null.
struct CClassTableEntry
{
    const char* tag;
    CObjectCreateProc create;
    CClassRegisterProc registerClass;
};

class CClassRegistry
{
public:
    struct Entry
    {
        CObjectCreateProc create = nullptr;
        CClassInfo* classInfo = nullptr;
    };
    using Map = CMap<CString, Entry>;

    // The registration of a tag, or null.
    static const Entry* find(const CString& tag);
    // Enters the tag; the error "Creator for '<tag>' has already been registered." when
    // it is present already (the registered entry stays as it was).
    [[nodiscard]]
    static CErrorList* registerCreator(const CString& tag, CObjectCreateProc create, CClassInfo* classInfo);
    // Registers the entries of one table in order, each with a new CClassInfo filled by
    // its register function (null: an empty record). The first error gets a frame and is
    // returned; the rest of the table is skipped (the failing entry's record stays in the
    // list).
    [[nodiscard]] static CErrorList* registerClassTable(const CClassTableEntry* table);
    // Appends a new record with empty maps to the class-information list.
    static CClassInfo* newClassInfo();

    // Read-only views, for checks.
    static const Map& registry();
    static int classInfoCount();

    // Start-up item 24: the registry map; release frees it.
    static void constructRegistry();
    static void releaseRegistry();
    // Start-up item 27: the class-information list; release destroys the shared object
    // tree, then frees every record.
    static void constructClassInfoList();
    static void releaseClassInfoList();
};

} // namespace zek
