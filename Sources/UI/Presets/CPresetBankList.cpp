/*
 * Holds banks by plain pointer and turns them into bytes and back. save writes a count and then
 * the banks, and load reads that same layout from an app-data item, so the two have to change
 * together. The array owns what it points to: removeBank and destroyBanks delete a bank before its
 * pointer goes, and load empties the array once it has an item to read. A pointer from findBank or
 * insertBank is therefore dead after such a load.
 */
#include "UI/Presets/CPresetBankList.h"

#include "Audio/CAudioPreset.h"
#include "Core/CAppData.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CStringArray.h"
#include "Core/StreamFields.h"

#include <algorithm>

namespace zek {

namespace {

// A stored bank holds at least its name's length and its preset count.
constexpr uint64_t kMinBankBytes = 8;

} // namespace

const uint32_t CPresetBankList::kItemType = CAppData::typeCode("alst");

CPresetBankList::~CPresetBankList()
{
    destroyBanks();
}

CAudioPresetBank* CPresetBankList::findBank(int32_t index) const
{
    return index >= 0 && index < mBanks.count() ? mBanks[index] : nullptr;
}

void CPresetBankList::destroyBanks()
{
    for (CAudioPresetBank* bank : mBanks)
        delete bank;
    mBanks.clear();
}

CAudioPresetBank* CPresetBankList::insertBank(int32_t index)
{
    auto* bank = new CAudioPresetBank();
    // An index outside the list is pulled to its nearer end: with three banks, -1 inserts at 0 and
    // 9 appends at 3.
    mBanks.insertAt(std::clamp(index, int32_t(0), mBanks.count()), bank);
    return bank;
}

void CPresetBankList::removeBank(int32_t index)
{
    if (index < 0 || index >= mBanks.count())
        return;
    delete mBanks[index];
    mBanks.removeAt(index);
}

CString CPresetBankList::freeName(const CString& name, const CStringArray& taken)
{
    const auto isTaken = [&taken](const CString& candidate) {
        for (int32_t i = 0; i < taken.count(); ++i)
            if (taken[i] == candidate)
                return true;
        return false;
    };
    CString candidate = name;
    // Each number gives a new candidate, so the loop ends after at most taken.count() + 1 tests.
    // With "Bank" and "Bank 3" taken, "Bank" becomes "Bank 2".
    for (int32_t number = 2; isTaken(candidate); ++number)
        candidate = name + " " + CString::fromInt(number);
    return candidate;
}

void CPresetBankList::bankNames(CStringArray& names) const
{
    for (const CAudioPresetBank* bank : mBanks)
        names.add(bank->name());
}

CErrorList* CPresetBankList::save(COutputStream& stream) const
{
    if (CErrorList* error = writeInt32(stream, mBanks.count()))
        return ZEK_PASS_ON(error);
    for (const CAudioPresetBank* bank : mBanks) {
        if (CErrorList* error = bank->save(stream))
            return ZEK_PASS_ON(error);
    }
    return nullptr;
}

CErrorList* CPresetBankList::load(CAppData& store, const CString& name, bool reload, bool& found)
{
    found = false;
    if (name.isEmpty())
        return nullptr;
    CDataBuffer item;
    store.readData(name, item, kItemType, reload);
    // An item of no bytes counts as absent and keeps the current banks, whereas a stored count of
    // 0 empties the list.
    if (item.size() == 0)
        return nullptr;
    found = true;
    destroyBanks();
    CMemoryReader reader(item.data(), int32_t(item.size()));
    int32_t bankCount = 0;
    if (CErrorList* error = readCount(reader, bankCount, kMinBankBytes))
        return ZEK_PASS_ON(error);
    for (int32_t i = 0; i < bankCount; ++i) {
        auto* bank = new CAudioPresetBank();
        if (CErrorList* error = bank->load(reader)) {
            // The bank is not in mBanks yet, so destroyBanks would never reach it.
            delete bank;
            return ZEK_PASS_ON(error);
        }
        mBanks.add(bank);
    }
    return nullptr;
}

} // namespace zek
