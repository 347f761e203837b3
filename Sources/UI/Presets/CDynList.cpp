/*
 * Supplies the default behaviour of item lists and caches the states a source records while making
 * its titles. Queries for a state make the list first when the cache has no node for it, and
 * notifyListUpdated empties the cache for all lists.
 */
#include "UI/Presets/CDynList.h"

#include "Core/CErrorList.h"

namespace zek {

CDynList::~CDynList() = default;

int32_t CDynList::getSelectedIndex(int32_t)
{
    return -1;
}

CErrorList* CDynList::getItemAttributes(int32_t, int32_t, CMap<CString, CString>& attributes)
{
    attributes.clear();
    return nullptr;
}

int32_t CDynList::getSubListId(int32_t listId, int32_t)
{
    return listId == kRootRequest ? 0 : -1;
}

void CDynList::loadList(int32_t listId)
{
    CStringArray scratch;
    getListItems(listId, scratch);
}

CString CDynList::getItemTitle(int32_t listId, int32_t index)
{
    // The whole list is made anew for each title asked for, and the source may record item states
    // along the way.
    CStringArray titles;
    getListItems(listId, titles);
    if (index < 0 || index >= titles.count() || !titles.at(index))
        return CString();
    return titles[index];
}

int32_t CDynList::getItemValue(int32_t listId, int32_t index)
{
    // Only itemState creates the node, so a source that records no state for the list has it made
    // again at each query.
    if (!mItemStates.find(listId))
        loadList(listId);
    const ListStates::Node* list = mItemStates.find(listId);
    const ItemStates::Node* item = list ? list->value.find(index) : nullptr;
    return item ? item->value.value : -1;
}

bool CDynList::isItemChecked(int32_t listId, int32_t index)
{
    if (!mItemStates.find(listId))
        loadList(listId);
    const ListStates::Node* list = mItemStates.find(listId);
    const ItemStates::Node* item = list ? list->value.find(index) : nullptr;
    return item && item->value.unavailable;
}

void CDynList::forgetList(int32_t listId)
{
    mItemStates.remove(listId);
}

CDynList::CItemState& CDynList::itemState(int32_t listId, int32_t index)
{
    return mItemStates.findOrInsert(listId)->value.findOrInsert(index)->value;
}

void CDynList::clearItemStates()
{
    mItemStates.clear();
}

// ---- CDynListObject ---------------------------------------------------------------------------

CDynListObject::~CDynListObject() = default;

CErrorList* CDynListObject::notifyListUpdated()
{
    // Emptied before the event, so that a view reading from its handler gets freshly made states
    // and not the old ones.
    clearItemStates();
    if (CErrorList* error = runEventBridged(kDynamicListUpdated, false))
        return CErrorList::add(error, "UI/CDynListObject", __LINE__, getFullName(), CString::emptyString());
    return nullptr;
}

CDynListColorSwatch::~CDynListColorSwatch() = default;

} // namespace zek
