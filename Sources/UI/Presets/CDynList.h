#pragma once
// Dynamic lists: sources of item lists that list views read on demand (popup lists,
// text views showing a list, buttons stepping through items).
//
// A source offers lists by a signed 32-bit list id; -1 is the root request, which asks
// which list to open first (list 0 by default). A list is an ordered array of titles
// (display text, possibly with the text views' inline markup); an item is its index.
// Each (list id, index) may carry a state record, a value (-1 when unset) and an
// unavailable flag (false when unset), written only by the source while it makes the
// list's titles (getListItems). getItemValue and isItemChecked make a list that was
// never read first (loadList).
//
//   CDynList             the interface and the item-state map
//   CDynListObject       a source that is a markup object: notifyListUpdated empties the
//                        map and raises "dynamic-list-updated", on which views read again
//   CDynListColorSwatch  the source of colour names (its list 0) that routing labels
//                        put before group names (UI/Parameters/CValueListAudio.h); its
//                        items are the concrete class's business
//
// Threads: the UI thread only; no lock.

#include "Core/CCheckedObject.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CStringMapOrder.h"

#include <cstdint>

namespace zek {

class CErrorList;

class CDynList : public CCheckedObject
{
public:
    // The list id of the root request.
    static constexpr int32_t kRootRequest = -1;

    // The state of one item.
    struct CItemState
    {
        int32_t value = -1;
        bool unavailable = false;
    };
    using ItemStates = CMap<int32_t, CItemState>;
    using ListStates = CMap<int32_t, ItemStates>;

    CDynList() noexcept = default;
    CDynList(const CDynList&) = delete;
    CDynList& operator=(const CDynList&) = delete;
    // Frees the item-state map.
    virtual ~CDynList();

    // The index to show as selected, or -1 (the default).
    virtual int32_t getSelectedIndex(int32_t listId);
    // Extra attributes a chooser passes on with its result for the item; the default
    // empties the map.
    [[nodiscard]] virtual CErrorList* getItemAttributes(int32_t listId, int32_t index,
                                                        CMap<CString, CString>& attributes);
    // The list the item opens, or -1 for a leaf; by default the root request opens list
    // 0 and nothing else opens a list.
    virtual int32_t getSubListId(int32_t listId, int32_t index);
    // Appends the titles of the list to titles (passed empty), recording item states.
    virtual void getListItems(int32_t listId, CStringArray& titles) = 0;
    // Makes the list for its item states and drops the titles.
    virtual void loadList(int32_t listId);

    // The title of an item; empty for an index out of range.
    CString getItemTitle(int32_t listId, int32_t index);
    // The item's recorded value, or -1; a list never read is made first.
    int32_t getItemValue(int32_t listId, int32_t index);
    // True when the item is recorded unavailable; a list never read is made first.
    bool isItemChecked(int32_t listId, int32_t index);

    // Forgets the item states of one list, so that the next query makes it again.
    void forgetList(int32_t listId);
    const ListStates& itemStates() const { return mItemStates; }

protected:
    // For getListItems: the state record of an item, created when missing.
    CItemState& itemState(int32_t listId, int32_t index);
    // Empties the whole item-state map.
    void clearItemStates();

private:
    ListStates mItemStates;
};

class CDynListObject : public CObject, public CDynList
{
public:
    static constexpr const char* kDynamicListUpdated = "dynamic-list-updated";

    CDynListObject() noexcept = default;
    ~CDynListObject() override;

    // Empties the item-state map, then raises "dynamic-list-updated" to the listeners;
    // their error comes back framed with UI/CDynListObject.
    [[nodiscard]] CErrorList* notifyListUpdated();
};

class CDynListColorSwatch : public CDynListObject
{
public:
    ~CDynListColorSwatch() override;
};

} // namespace zek
