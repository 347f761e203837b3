/*
 * Releases what a parameter storage part owns and keeps one shared empty record in static raw
 * bytes. constructGlobalEmpty must run before globalEmpty is used, and no reference may be used
 * after releaseGlobalEmpty; nothing here checks that order.
 */
#include "Core/CAudioParamValueSet.h"

#include "Core/CZekMemAllocator.h"

#include <new>

namespace zek {

namespace {

// Built and destroyed in its place in the start-up order.
alignas(CAudioParamValueSet) unsigned char gEmptyValueSetStorage[sizeof(CAudioParamValueSet)];

} // namespace

CAudioParamItem::~CAudioParamItem() = default;

CAudioParamStorage::~CAudioParamStorage()
{
    for (void* block : mElements)
        CZekMemAllocator::free(block);
    mElements.clear();
    mElements.setCapacity(0);
    // The map is cleared only after the walk, since stepping on needs the current node.
    for (CMap<int32_t, CAudioParamItem*>::Node* node = mOwnedItems.first(); node;
         node = CMap<int32_t, CAudioParamItem*>::next(node))
        delete node->value;
    mOwnedItems.clear();
    mItemCount = 0;
    mData.clear();
    mData.setCapacity(0);
}

const CAudioParamValueSet& CAudioParamValueSet::globalEmpty()
{
    return *std::launder(reinterpret_cast<const CAudioParamValueSet*>(gEmptyValueSetStorage));
}

void CAudioParamValueSet::constructGlobalEmpty()
{
    new (gEmptyValueSetStorage) CAudioParamValueSet();
}

void CAudioParamValueSet::releaseGlobalEmpty()
{
    // Raw bytes have no destructor of their own, so it is called explicitly.
    std::launder(reinterpret_cast<CAudioParamValueSet*>(gEmptyValueSetStorage))->~CAudioParamValueSet();
}

} // namespace zek
