// CAudioCCTable: MIDI controller numbers to parameter records, from the "ccmap" item.

#include "Audio/CAudioCCTable.h"

#include "Audio/CAudioParam.h"
#include "Core/CAppData.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/StreamFields.h"

#include <algorithm>

namespace zek {

namespace {

// The stored item.
const char* const kItemName = "ccmap";
constexpr uint32_t kItemType = CAppData::typeCode("adat");

} // namespace

CObject* CAudioCCTable::create()
{
    return new CAudioCCTable();
}

CAudioCCTable::CAudioCCTable() : mItemListener(this)
{
}

CAudioCCTable::~CAudioCCTable()
{
    mItemListener.setNotifier(nullptr);
}

CErrorList* CAudioCCTable::initChilds()
{
    if (CErrorList* error = CObject::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    const CString itemName(kItemName);
    mItemListener.setNotifier(&CAppDataLocal::global(), CAppData::nameKey(&itemName));
    if (CErrorList* error = load()) {
        CErrorList::print(error);
        CErrorList::release(error);
    }
    return nullptr;
}

void CAudioCCTable::uninit()
{
    mItemListener.setNotifier(nullptr);
    CObject::uninit();
}

CErrorList* CAudioCCTable::load()
{
    platform::CRecursiveMutexGuard guard(mMutex);
    std::fill(std::begin(mEntries), std::end(mEntries), nullptr);
    CDataBuffer bytes;
    CAppDataLocal::global().readData(CString(kItemName), bytes, kItemType, false);
    if (bytes.size() == 0)
        return nullptr;

    CMemoryReader reader(bytes.data(), int32_t(std::min<uint32_t>(bytes.size(), INT32_MAX)));
    int32_t count = 0;
    if (CErrorList* error = readInt32(reader, count))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    for (int32_t i = 0; i < count; ++i) {
        uint32_t controller = 0;
        CString path;
        if (CErrorList* error = readUInt32(reader, controller))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        if (CErrorList* error = reader.readString(path))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        // The stored form does not limit the number; the table has 128 entries.
        if (controller >= uint32_t(kControllerCount))
            continue;
        mEntries[controller] = dynamic_cast<CAudioParam*>(findObject(path));
    }
    return nullptr;
}

} // namespace zek
