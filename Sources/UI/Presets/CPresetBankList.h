#pragma once
// CPresetBankList: the user preset banks kept in one app-data item of type "alst" (an
// int32 bank count, then the banks in CAudioPresetBank's stored form), as the preset
// lists of the editor read them. The list owns its banks.
//
// A load reads the item from a store (CAppData::readData); without such an item nothing
// changes. Otherwise the banks are destroyed and read anew, each appended once it has
// been read whole: a damaged item leaves the banks read before the damage and returns
// the reader's error. The count is checked against the item's size before any bank is
// read.
//
// Threads: the owner's (the UI thread); no lock.

#include "Core/CArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace zek {

class CAppData;
class CAudioPresetBank;
class CErrorList;
class COutputStream;
class CStringArray;

class CPresetBankList
{
public:
    // The item type of a stored bank list.
    static const uint32_t kItemType;

    CPresetBankList() noexcept = default;
    CPresetBankList(const CPresetBankList&) = delete;
    CPresetBankList& operator=(const CPresetBankList&) = delete;
    // Destroys the banks.
    ~CPresetBankList();

    int32_t count() const { return mBanks.count(); }
    bool isEmpty() const { return mBanks.isEmpty(); }
    // The bank at an index below count.
    CAudioPresetBank* bank(int32_t index) const { return mBanks[index]; }
    // The bank at an index, or null when there is none.
    CAudioPresetBank* findBank(int32_t index) const;

    void destroyBanks();
    // A new empty bank at index (clamped to 0 .. count), owned by the list.
    CAudioPresetBank* insertBank(int32_t index);
    // Destroys the bank at index (nothing out of range).
    void removeBank(int32_t index);

    // A name for a new entry that tells it apart from the taken ones: name itself when
    // no taken name equals it, else name followed by a blank and the lowest number from
    // 2 on that makes it free ("Bank", "Bank 2", "Bank 3").
    static CString freeName(const CString& name, const CStringArray& taken);
    // The names of the banks.
    void bankNames(CStringArray& names) const;

    // The item's bytes: the count, then each bank's stored form.
    [[nodiscard]] CErrorList* save(COutputStream& stream) const;

    // Reads the item of that name from the store (reload: from the settings files, not
    // the cache). found tells whether an item was there (the banks changed then, also on
    // an error). An empty name reads nothing.
    [[nodiscard]] CErrorList* load(CAppData& store, const CString& name, bool reload, bool& found);

private:
    CArray<CAudioPresetBank*> mBanks;
};

} // namespace zek
