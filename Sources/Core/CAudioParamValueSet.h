#pragma once
// CAudioParamValueSet: a parameter value-set record of the parameter model, as far as
// the start-up order needs one: the process-wide empty record (start-up item 31) that
// the processing graph uses where a set is missing, and the destructor that releases a
// record. The parameter model fills in the record's contents and operations.
//
// A record holds its parameter-storage part (CAudioParamStorage), three out-of-line
// buffers and a map. Its destructor clears the storage part first, then frees the
// buffers and the map.
//
// Threads: the empty record is built and released on the loading thread and only read
// in between.

#include "Core/CArray.h"
#include "Core/CMap.h"

#include <cstdint>

namespace zek {

// An item a storage part owns; deleted through its virtual destructor.
class CAudioParamItem
{
public:
    CAudioParamItem() noexcept = default;
    CAudioParamItem(const CAudioParamItem&) = delete;
    CAudioParamItem& operator=(const CAudioParamItem&) = delete;
    virtual ~CAudioParamItem();
};

// The parameter-storage part of a record: the element array (one pool block per
// element), the owned items by id, the item count and the data array.
class CAudioParamStorage
{
public:
    CAudioParamStorage() noexcept = default;
    CAudioParamStorage(const CAudioParamStorage&) = delete;
    CAudioParamStorage& operator=(const CAudioParamStorage&) = delete;
    // Frees every element block (count 0), deletes every owned item and empties the map,
    // sets the item count to 0, frees the data array (size 0). Cannot fail.
    ~CAudioParamStorage();

    int elementCount() const { return mElements.count(); }
    int ownedItemCount() const { return mOwnedItems.count(); }
    int32_t itemCount() const { return mItemCount; }

private:
    CArray<void*> mElements;
    CMap<int32_t, CAudioParamItem*> mOwnedItems;
    int32_t mItemCount = 0;
    CArray<uint8_t> mData;
};

class CAudioParamValueSet
{
public:
    static constexpr int kBufferCount = 3;

    // An empty record. Never allocates.
    CAudioParamValueSet() noexcept = default;
    CAudioParamValueSet(const CAudioParamValueSet&) = delete;
    CAudioParamValueSet& operator=(const CAudioParamValueSet&) = delete;
    // The storage part is cleared first (it is the last member), then the buffers and
    // the map are freed.
    ~CAudioParamValueSet() = default;

    const CAudioParamStorage& storage() const { return mStorage; }

    // The process-wide empty record (start-up item 31).
    static const CAudioParamValueSet& globalEmpty();
    // Start-up item 31: builds the empty record; release runs its destructor.
    static void constructGlobalEmpty();
    static void releaseGlobalEmpty();

private:
    CArray<uint8_t> mBuffers[kBufferCount];
    CMap<int32_t, int32_t> mMap;
    CAudioParamStorage mStorage; // destroyed first
};

} // namespace zek
