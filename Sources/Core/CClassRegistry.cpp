/*
 * Fills a map from tags to create functions and class records, and answers lookups from it.
 * registerClassTable takes a record from newClassInfo, lets the entry's register function fill it,
 * then hands it to CObject::registerCreator. Map entries only borrow the records; the list owns
 * them and deletes them at release. Both containers sit in raw storage, so their construct
 * functions must run before any other use.
 */
#include "Core/CClassRegistry.h"

#include "Core/CArray.h"
#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"

#include <new>

namespace zek {

namespace {

// Both built and destroyed in their places in the start-up order.
alignas(CClassRegistry::Map) unsigned char gRegistryStorage[sizeof(CClassRegistry::Map)];
alignas(CArray<CClassInfo*>) unsigned char gClassInfoListStorage[sizeof(CArray<CClassInfo*>)];

CClassRegistry::Map& registryMap()
{
    return *std::launder(reinterpret_cast<CClassRegistry::Map*>(gRegistryStorage));
}

CArray<CClassInfo*>& classInfoList()
{
    return *std::launder(reinterpret_cast<CArray<CClassInfo*>*>(gClassInfoListStorage));
}

} // namespace

const CClassRegistry::Entry* CClassRegistry::find(const CString& tag)
{
    const Map::Node* node = registryMap().find(tag);
    return node ? &node->value : nullptr;
}

CErrorList* CClassRegistry::registerCreator(const CString& tag, CObjectCreateProc create, CClassInfo* classInfo)
{
    Map& map = registryMap();
    // Checked first because findOrInsert would return the existing node, and the stores below
    // would overwrite the first registration.
    if (map.find(tag))
        return ZEK_ERROR("@zekstr_CObject_registerCreator Creator for '%1' has already been registered.", tag);
    Map::Node* node = map.findOrInsert(tag);
    node->value.create = create;
    node->value.classInfo = classInfo;
    return nullptr;
}

CErrorList* CClassRegistry::registerClassTable(const CClassTableEntry* table)
{
    // A null create ends the table; a null registerClass does not, it just leaves that entry's
    // record empty.
    for (const CClassTableEntry* entry = table; entry->create; ++entry) {
        CClassInfo* info = newClassInfo();
        if (entry->registerClass)
            entry->registerClass(info);
        if (CErrorList* error = CObject::registerCreator(entry->tag, entry->create, info))
            return ZEK_PASS_ON(error);
    }
    return nullptr;
}

CClassInfo* CClassRegistry::newClassInfo()
{
    CClassInfo* info = new CClassInfo();
    // The list takes ownership before the record is filled or registered, so a failed registration
    // does not leak it.
    classInfoList().add(info);
    return info;
}

const CClassRegistry::Map& CClassRegistry::registry()
{
    return registryMap();
}

int CClassRegistry::classInfoCount()
{
    return classInfoList().count();
}

void CClassRegistry::constructRegistry()
{
    new (gRegistryStorage) Map();
}

void CClassRegistry::releaseRegistry()
{
    registryMap().~Map();
}

void CClassRegistry::constructClassInfoList()
{
    new (gClassInfoListStorage) CArray<CClassInfo*>();
}

void CClassRegistry::releaseClassInfoList()
{
    // The shared tree's objects refer to these records; it goes first.
    CObject::releaseSharedObject();
    CArray<CClassInfo*>& list = classInfoList();
    // The list holds raw pointers, so the records are deleted here, before the array that names
    // them is destroyed.
    for (CClassInfo* info : list)
        delete info;
    list.~CArray();
}

} // namespace zek
