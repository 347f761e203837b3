/*
 * Keeps a singly linked, last-in-first-out chain of records, which the list owns while they are
 * linked. constructGlobal builds the shared list in static storage and must run before global is
 * used; releaseGlobal destroys it together with whatever is still linked.
 */
#include "Other/CResamplingRecordList.h"

#include <new>

namespace zek {

namespace {

// Built and destroyed in its place in the start-up order.
alignas(CResamplingRecordList) unsigned char gListStorage[sizeof(CResamplingRecordList)];

} // namespace

CResamplingRecord::~CResamplingRecord() = default;

CResamplingRecordList::~CResamplingRecordList()
{
    CResamplingRecord* record = mFirst;
    mFirst = nullptr;
    while (record) {
        // Read before the delete, which frees the link along with the record.
        CResamplingRecord* next = record->mNext;
        delete record;
        record = next;
    }
}

void CResamplingRecordList::add(CResamplingRecord* record)
{
    platform::CSpinLockGuard guard(mLock);
    push(record);
}

void CResamplingRecordList::push(CResamplingRecord* record)
{
    record->mNext = mFirst;
    mFirst = record;
}

CResamplingRecord* CResamplingRecordList::takeFirst()
{
    CResamplingRecord* record = mFirst;
    if (record) {
        mFirst = record->mNext;
        // A record that leaves the chain keeps no pointer into it.
        record->mNext = nullptr;
    }
    return record;
}

CResamplingRecordList& CResamplingRecordList::global()
{
    return *std::launder(reinterpret_cast<CResamplingRecordList*>(gListStorage));
}

void CResamplingRecordList::constructGlobal()
{
    new (gListStorage) CResamplingRecordList();
}

void CResamplingRecordList::releaseGlobal()
{
    // Runs the destructor alone, since the storage is static.
    global().~CResamplingRecordList();
}

} // namespace zek
