/*
 * Holds a parameter's values as groups of elements in pool blocks of doubles, and turns them into
 * and back from streams and text. For string and raw data the doubles are ids into the store's own
 * item set, so code that drops or overwrites such elements also removes their items, and incoming
 * ids are copied in under new ones. Edits arrive as change records through applyChange, which
 * resetToDefaults reuses; load builds a second store and hands it to adoptGroups. The layout has
 * to be in place first, because it decides the element size and whether values are numbers or ids.
 */
#include "Audio/CAudioParamStorage.h"

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CZekMemAllocator.h"
#include "Core/Rounding.h"
#include "Core/StreamFields.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zek {

namespace {

// A group's values are indexed with 32-bit numbers.
constexpr int64_t kMaxGroupValues = INT32_MAX;
// Values read at once from a stream; a stream that cannot tell its size gets a group's
// block grown by at most this much beyond what it has delivered.
constexpr int64_t kValueChunk = 4096;

// Built and destroyed in its place in the start-up order (item 31).
alignas(CAudioParamStorage) unsigned char gSharedEmptyStorage[sizeof(CAudioParamStorage)];

// Counts are in values, not elements or bytes. A null block makes this a first allocation. The
// block may move, so pointers taken into it earlier must be fetched again.
double* reallocValues(double* block, int64_t count)
{
    return static_cast<double*>(CZekMemAllocator::realloc(block, size_t(count) * sizeof(double)));
}

// Reads count values of one group into block (null on entry; a pool block afterwards
// unless count is 0). Float values are doubles; item ids are int32, kept as doubles,
// and, when items is given, each must name one of its items.
[[nodiscard]] CErrorList* readGroupBlock(CInputStream& stream, int64_t count, bool ids, const CAudioParamData* items,
                           double*& block)
{
    // An error return leaves the partly filled block in the caller's reference, and the caller has
    // to free it: load does so through the destructor of its temporary store, loadValues
    // explicitly.
    uint64_t left = 0;
    const bool sized = stream.bytesLeft(left);
    int64_t capacity = 0;
    for (int64_t done = 0; done < count;) {
        const int64_t step = std::min(count - done, kValueChunk);
        // Without a known size the capacity doubles as data arrives, capped at count. For 20000
        // values it goes 4096, 8192, 16384, 20000, so a false count in a short stream does not
        // cause one huge allocation up front.
        if (done + step > capacity) {
            // A stream that told its size has been checked against the count already.
            capacity = sized ? count : std::min(count, std::max(done + step, capacity * 2));
            block = reallocValues(block, capacity);
        }
        if (!ids) {
            if (CErrorList* error = readDoubles(stream, block + done, int32_t(step)))
                return ZEK_PASS_ON(error);
        } else {
            for (int64_t i = 0; i < step; ++i) {
                int32_t id = 0;
                if (CErrorList* error = readInt32(stream, id))
                    return ZEK_PASS_ON(error);
                // loadValues passes null items because in a change record the items follow the
                // ids; it checks the ids itself once both are read.
                if (items && !items->findItem(id))
                    return ZEK_ERROR("@zekstr_CAudioParamStorage_load_ItemNotFound Data item %1 not found in the data set.",
                                     CString::fromInt(id));
                block[done + i] = double(id);
            }
        }
        done += step;
    }
    if (capacity != count && block)
        block = reallocValues(block, count);
    return nullptr;
}

// Values are written in runs; a run's byte count stays within 32 bits.
[[nodiscard]] CErrorList* writeValueRun(COutputStream& stream, const double* values, int64_t count)
{
    // A run is 1048576 doubles, or 8388608 bytes. A full group of 2^31 - 1 values would be nearly
    // 16 GiB, far beyond a 32-bit byte count.
    constexpr int64_t kRun = 1 << 20;
    for (int64_t done = 0; done < count; done += kRun) {
        if (CErrorList* error = writeDoubles(stream, values + done, int32_t(std::min(kRun, count - done))))
            return ZEK_PASS_ON(error);
    }
    return nullptr;
}

} // namespace

CAudioParamStorage::~CAudioParamStorage()
{
    // The group blocks are held as plain pointers and need freeing by hand; the items and defaults
    // are members that clean up after themselves.
    freeGroups();
}

// ---- layout and groups ---------------------------------------------------------------

void CAudioParamStorage::freeGroups()
{
    // Leaves the items alone, so callers have to deal with them: clear empties the whole set,
    // adoptGroups removes the ids one by one beforehand.
    for (double* block : mGroupValues) {
        if (block)
            CZekMemAllocator::free(block);
    }
    mGroupValues.clear();
    mGroupCounts.clear();
}

// The old layout is still in force while the groups are freed and is replaced last. Defaults go
// too, so callers that want some must set them after this call.
void CAudioParamStorage::clear(const CAudioParamLayout& layout)
{
    freeGroups();
    mData.clear();
    mDefaults.setSize(0);
    mLayout = layout;
    mLayoutValid = true;
}

int32_t CAudioParamStorage::elementCount(int32_t group) const noexcept
{
    // The range check lets callers pass a group that does not exist. save and addDefaultValue
    // depend on getting 0 for it.
    return group >= 0 && group < groupCount() ? mGroupCounts[group] : 0;
}

int32_t CAudioParamStorage::setGroupCount(int32_t count)
{
    count = std::max(count, 0);
    while (groupCount() > count) {
        const int32_t last = groupCount() - 1;
        // The ids are read from the block, so the items must go before the block is freed.
        if (mLayout.holdsItems())
            removeItems(last, 0, mGroupCounts[last]);
        if (mGroupValues[last])
            CZekMemAllocator::free(mGroupValues[last]);
        mGroupValues.removeAt(last);
        mGroupCounts.removeAt(last);
    }
    if (groupCount() < count) {
        // The two arrays run in parallel and always change length together. A new group has to
        // appear as a null block with count 0, the form the other methods expect for a group
        // without elements.
        mGroupValues.setCount(count);
        mGroupCounts.setCount(count);
    }
    return count;
}

// Changes only the capacity; the caller fills the new elements and then raises mGroupCounts. With
// element size 2, room for 3 elements is 6 doubles, or 48 bytes.
void CAudioParamStorage::reserveElements(int32_t group, int32_t count)
{
    mGroupValues[group] = reallocValues(mGroupValues[group], int64_t(count) * std::max(mLayout.elementSize, 0));
}

// The values in the block keep the removed ids, so the caller must overwrite them, cut them off or
// free the block afterwards. An empty range does nothing.
void CAudioParamStorage::removeItems(int32_t group, int32_t from, int32_t to)
{
    const int64_t size = std::max(mLayout.elementSize, 0);
    const double* block = mGroupValues[group];
    for (int64_t i = from * size; i < to * size; ++i)
        mData.removeItem(roundToInt32(block[i]));
}

// ---- defaults ------------------------------------------------------------------------

double CAudioParamStorage::copyItemValue(double idValue, const CAudioParamData* source)
{
    // Id 0 stands for no item. It arises from a null source or from a copy that found nothing, and
    // both cases end in a new empty item, so the result names an item of this store.
    int32_t id = source ? mData.copyItem(roundToInt32(idValue), *source) : 0;
    if (id == 0)
        id = mData.addEmptyItem(mLayout.dataType);
    return double(id);
}

void CAudioParamStorage::setDefaults(const double* values, int32_t count, const CAudioParamData* data)
{
    count = std::max(count, 0);
    // The store's current layout picks the branch, so it must be adopted before defaults are set.
    if (!mLayout.holdsItems()) {
        mDefaults.assign(values, uint32_t(count));
        return;
    }
    // The block is resized before the values are read, which is why they must not come from this
    // store's own defaults.
    mDefaults.setSize(uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
        mDefaults.data()[i] = copyItemValue(values[i], data);
}

void CAudioParamStorage::setDefaults(const CValueBuffer& values, const CAudioParamData* data)
{
    // The buffer's count is unsigned; capping it keeps the conversion from turning a huge count
    // negative, which would then be taken as 0.
    setDefaults(values.data(), int32_t(std::min<uint32_t>(values.count(), INT32_MAX)), data);
}

void CAudioParamStorage::allocDefaults()
{
    if (groupCount() == 0) {
        mDefaults.setSize(0);
        return;
    }
    // Only the ids are duplicated here. Removing group 0's items later would leave the defaults
    // naming items that are gone, so this suits a store that is filled once and then only read.
    mDefaults.assign(mGroupValues[0], uint32_t(mGroupCounts[0]) * uint32_t(std::max(mLayout.elementSize, 0)));
}

int32_t CAudioParamStorage::defaultElementCount() const noexcept
{
    // The division drops an incomplete last element: 7 values with element size 2 make 3 default
    // elements. The size test also prevents a division by zero.
    return mLayout.elementSize > 0 ? int32_t(mDefaults.count() / uint32_t(mLayout.elementSize)) : 0;
}

// The caller must have reserved room up to to, and raises the element count itself afterwards.
void CAudioParamStorage::fillFromDefaults(int32_t group, int32_t from, int32_t to)
{
    const int32_t size = mLayout.elementSize;
    const int32_t defaults = defaultElementCount();
    double* block = mGroupValues[group];
    for (int32_t element = from; element < to; ++element) {
        double* target = block + int64_t(element) * size;
        // Group -1 never exists, so elementValues goes straight to the defaults. With 2 default
        // elements, filling elements 1 to 3 uses default 1, then default 0 twice.
        const double* source = defaults > 0 ? elementValues(-1, element) : nullptr;
        for (int32_t k = 0; k < size; ++k) {
            // Numbers can be copied as they are, but an id must get its own copy of the item;
            // otherwise removing one element would take the item away from the default or from
            // another element.
            if (!mLayout.holdsItems())
                target[k] = source ? source[k] : 0.0;
            else
                target[k] = source ? copyItemValue(source[k], &mData) : double(mData.addEmptyItem(mLayout.dataType));
        }
    }
}

// ---- reading -------------------------------------------------------------------------

const double* CAudioParamStorage::elementValues(int32_t group, int32_t element) const noexcept
{
    // 64-bit arithmetic, since the offset is an element index times the element size.
    const int64_t size = std::max(mLayout.elementSize, 0);
    if (group >= 0 && group < groupCount() && element >= 0 && element < mGroupCounts[group])
        return mGroupValues[group] + element * size;
    const int32_t defaults = defaultElementCount();
    if (defaults == 0)
        return nullptr;
    // Beyond the defaults the first one repeats: with 3 default elements, element 2 reads default
    // 2 and element 7 reads default 0. A negative element also reads default 0.
    return mDefaults.data() + (element >= 0 && element < defaults ? element : 0) * size;
}

double CAudioParamStorage::value(int32_t group, int32_t element, int32_t component) const noexcept
{
    const double* values = elementValues(group, element);
    // The component test keeps the read inside one element; without it, component 2 of a two-value
    // element would return the next element's first value.
    if (!values || component < 0 || component >= mLayout.elementSize)
        return 0.0;
    return values[component];
}

int32_t CAudioParamStorage::itemId(int32_t group, int32_t element, int32_t component) const noexcept
{
    // A double holds each 32-bit integer exactly, so the id survives being stored as a value.
    return roundToInt32(value(group, element, component));
}

CString CAudioParamStorage::stringValue(int32_t group, int32_t element) const
{
    return mData.getString(itemId(group, element));
}

const CDataBuffer& CAudioParamStorage::rawValue(int32_t group, int32_t element) const noexcept
{
    return mData.getRaw(itemId(group, element));
}

const double* CAudioParamStorage::groupValues(int32_t group) const noexcept
{
    return group >= 0 && group < groupCount() ? mGroupValues[group] : nullptr;
}

// ---- changing ------------------------------------------------------------------------

bool CAudioParamStorage::acceptsChange(const CAudioParamChange& change) const noexcept
{
    const int32_t size = change.layout.elementSize;
    if (size < 1)
        return false;
    // A layout record skips this comparison because it brings its own layout, but it still has to
    // pass the tests that follow.
    if (change.group != CAudioParamChange::kLayoutGroup && (!mLayoutValid || !(change.layout == mLayout)))
        return false;
    if (change.group < 0 || change.elementStart < 0 || change.elementCount < 0)
        return false;
    // Widened before adding, as two large int32 values could overflow. The end is at most 2^32 - 2
    // and the size at most 2^31 - 1, so the product below stays within 64 bits. Once accepted, the
    // end also fits the int32 arithmetic of applyChange.
    const int64_t end = int64_t(change.elementStart) + change.elementCount;
    if (end * size > kMaxGroupValues)
        return false;
    return change.elementCount == 0 || change.values;
}

void CAudioParamStorage::applyChange(const CAudioParamChange& change)
{
    if (!acceptsChange(change))
        return;
    // Items to copy from this store's own set: copied aside first, since the elements
    // they belong to may be removed (or, for a layout record, the whole set cleared)
    // before they are copied.
    const CAudioParamData* source = change.data;
    CAudioParamData ownItems;
    if (source == &mData && change.layout.holdsItems()) {
        ownItems.assign(mData);
        source = &ownItems;
    }

    int32_t group = change.group;
    if (group == CAudioParamChange::kLayoutGroup) {
        // Clearing comes first because it empties the defaults and sets the layout that
        // setDefaults consults. The same values are then written into group 0 by the steps below.
        clear(change.layout);
        setDefaults(change.values, int32_t(change.valueCount()), source);
        group = 0;
    }
    if (group >= groupCount())
        setGroupCount(group + 1);

    const int32_t size = mLayout.elementSize;
    const int32_t start = change.elementStart;
    const int32_t end = start + change.elementCount;
    int32_t count = mGroupCounts[group];
    // With 2 elements stored and a change starting at 5, elements 2 to 4 are filled here and the
    // count becomes 5. The steps below can then rely on start not being beyond the end.
    if (start > count) {
        reserveElements(group, start);
        fillFromDefaults(group, count, start);
        mGroupCounts[group] = count = start;
    }
    // Must run while the block still holds the old ids. With 5 elements and a change covering 1
    // and 2, the items of elements 1 and 2 go; with resize those of 1 to 4 go.
    if (mLayout.holdsItems())
        removeItems(group, start, change.resize ? count : std::min(end, count));
    if (end > count) {
        reserveElements(group, end);
        // The count rises before the new elements are written. The gap filling and the copying
        // below together leave none of them unset.
        mGroupCounts[group] = end;
    } else if (change.resize) {
        // Shrinking only lowers the count. The block keeps its size, so cutting a group short does
        // not allocate.
        mGroupCounts[group] = end;
    }

    // Taken only now, because the calls above may have moved the block. It is null for a group
    // that never had elements; in that case there are no values to write and the next test
    // returns.
    double* target = mGroupValues[group] ? mGroupValues[group] + int64_t(start) * size : nullptr;
    const int64_t values = change.valueCount();
    if (values == 0)
        return;
    if (!mLayout.holdsItems()) {
        std::memcpy(target, change.values, size_t(values) * sizeof(double));
        return;
    }
    for (int64_t i = 0; i < values; ++i)
        target[i] = copyItemValue(change.values[i], source);
}

void CAudioParamStorage::resetToDefaults(const CAudioParamInfo& info, int32_t group, int32_t lastElement)
{
    const CAudioParamStorage& defaults = info.defaultValues();
    // The definition's default store must be a different object from this one, since clearing
    // would otherwise empty the values about to be copied.
    clear(info.layout());
    setDefaults(defaults.groupValues(0), int32_t(int64_t(defaults.elementCount(0)) * std::max(mLayout.elementSize, 0)),
                &defaults.data());
    auto resetGroup = [&](int32_t g) {
        CAudioParamChange change;
        change.group = g;
        change.elementCount = defaults.elementCount(g);
        // lastElement is an index, so 2 allows up to 3 elements. Other negative values than -1 are
        // held at 0 elements, because applyChange would ignore a negative count.
        if (lastElement != -1)
            change.elementCount = std::max(std::min(change.elementCount, lastElement + 1), 0);
        change.resize = true;
        change.layout = info.layout();
        change.values = defaults.groupValues(g);
        change.data = &defaults.data();
        applyChange(change);
    };
    if (group == -1) {
        // Starting with the highest group makes the first change append all the groups at once;
        // the later ones find theirs already there.
        for (int32_t g = defaults.groupCount() - 1; g >= 0; --g)
            resetGroup(g);
    } else {
        resetGroup(group);
    }
}

void CAudioParamStorage::clampValues(const CAudioParamInfo& info)
{
    const int32_t size = mLayout.elementSize;
    if (size < 1)
        return;
    for (int32_t g = 0; g < groupCount(); ++g) {
        double* block = mGroupValues[g];
        const int64_t values = int64_t(mGroupCounts[g]) * size;
        // The remainder gives the component: with element size 3, value 7 is component 1 of
        // element 2. The default block is not clamped.
        for (int64_t i = 0; i < values; ++i)
            block[i] = info.clampToRange(int32_t(i % size), block[i]);
    }
}

// ---- the data set --------------------------------------------------------------------

CErrorList* CAudioParamStorage::save(COutputStream& stream, int32_t group) const
{
    const int32_t size = std::max(mLayout.elementSize, 0);
    // A single group is written as if it were group 0 of a one-group data set, so its original
    // index is not stored.
    const int32_t first = group == -1 ? 0 : group;
    const int32_t written = group == -1 ? groupCount() : 1;
    if (CErrorList* error = writeInt32(stream, kDataSetVersion))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = writeInt32(stream, mLayout.elementSize))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = writeInt32(stream, mLayout.dataType))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = writeInt32(stream, written))
        return ZEK_PASS_ON(error);

    if (!mLayout.holdsItems()) {
        for (int32_t g = first; g < first + written; ++g) {
            // A group that does not exist gives 0 here, which keeps its block from being looked up
            // below.
            const int32_t count = elementCount(g);
            if (CErrorList* error = writeInt32(stream, count))
                return ZEK_PASS_ON(error);
            if (count > 0) {
                if (CErrorList* error = writeValueRun(stream, mGroupValues[g], int64_t(count) * size))
                    return ZEK_PASS_ON(error);
            }
        }
        return nullptr;
    }

    // Items go out renumbered 1, 2, 3 ... in element order; the ids are gathered first
    // because the items precede them.
    CAudioParamData renumbered;
    CWriteSeqBuffer ids;
    for (int32_t g = first; g < first + written; ++g) {
        const int32_t count = elementCount(g);
        CErrorList::release(writeInt32(ids, count)); // a write buffer cannot fail
        const int64_t values = int64_t(count) * size;
        for (int64_t i = 0; i < values; ++i) {
            // The set starts empty, so ids 7 and 3 in element order go out as 1 and 2. The store's
            // own ids stay unchanged.
            int32_t id = renumbered.copyItem(roundToInt32(mGroupValues[g][i]), mData);
            if (id == 0)
                id = renumbered.addEmptyItem(mLayout.dataType);
            CErrorList::release(writeInt32(ids, id));
        }
    }
    // load reads the items before the groups so it can check each id on arrival; this order must
    // match it.
    if (CErrorList* error = renumbered.save(stream))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = ids.writeTo(stream))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CAudioParamStorage::load(CInputStream& stream)
{
    int32_t version = 0;
    if (CErrorList* error = readInt32(stream, version))
        return ZEK_PASS_ON(error);
    if (version != kDataSetVersion)
        return ZEK_ERROR("@zekstr_CAudioParamStorage_load_VersionError Unsupported data set version %1.",
                         CString::fromInt(version));
    int32_t size = 0;
    int32_t type = 0;
    if (CErrorList* error = readInt32(stream, size))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = readInt32(stream, type))
        return ZEK_PASS_ON(error);
    // Both fields must match exactly, since they determine how many bytes follow per element and
    // whether those are doubles or ids.
    if (size != mLayout.elementSize || type != mLayout.dataType)
        return ZEK_ERROR("@zekstr_CAudioParamStorage_load_FormatError Unsupported storage format (esize=%1, dtype=%2; should be: esize=%3, dtype=%4).",
                         CString::fromInt(size), CString::fromInt(type), CString::fromInt(mLayout.elementSize),
                         CString::fromInt(mLayout.dataType));
    size = std::max(size, 0);
    const bool ids = mLayout.holdsItems();
    int32_t groups = 0;
    // Each group needs at least the 4 bytes of its element count, which bounds the group count by
    // the bytes left.
    if (CErrorList* error = readCount(stream, groups, 4))
        return ZEK_PASS_ON(error);

    // Everything is read aside and taken over only when complete: a damaged data set
    // leaves the store as it was.
    CAudioParamData items;
    if (ids) {
        if (CErrorList* error = items.load(stream))
            return ZEK_PASS_ON(error);
    }
    CAudioParamStorage loaded;
    loaded.mLayout = mLayout;
    for (int32_t g = 0; g < groups; ++g) {
        int32_t count = 0;
        // The least size of one element: with element size 2 it is 16 bytes for numbers and 8 for
        // ids.
        if (CErrorList* error = readCount(stream, count, uint64_t(size) * (ids ? 4 : 8)))
            return ZEK_PASS_ON(error);
        const int64_t values = int64_t(count) * size;
        if (values > kMaxGroupValues)
            return ZEK_ERROR("@zekstr_CAudioParamStorage_load_GroupTooLarge Group of %1 elements too large.",
                             CString::fromInt(count));
        // The slot is added as null before reading, so a block left by a failed read belongs to
        // the temporary store and is freed with it.
        loaded.mGroupValues.add(nullptr);
        loaded.mGroupCounts.add(0);
        if (CErrorList* error = readGroupBlock(stream, values, ids, &items, loaded.mGroupValues[g]))
            return ZEK_PASS_ON(error);
        loaded.mGroupCounts[g] = count;
    }
    // The ids in the temporary store refer to the separate item set, not to its own, so both are
    // passed on.
    adoptGroups(loaded, items);
    return nullptr;
}

void CAudioParamStorage::takeGroups(CAudioParamStorage& other)
{
    // Taking from itself would remove the items before copying them, so this case does nothing.
    if (&other != this)
        adoptGroups(other, other.mData);
}

void CAudioParamStorage::adoptGroups(CAudioParamStorage& other, const CAudioParamData& items)
{
    if (mLayout.holdsItems()) {
        // Items are removed one by one instead of clearing the set, because the default elements
        // that stay have their items in the same set.
        for (int32_t g = 0; g < groupCount(); ++g)
            removeItems(g, 0, mGroupCounts[g]);
        const int64_t size = std::max(mLayout.elementSize, 0);
        for (int32_t g = 0; g < other.groupCount(); ++g) {
            double* block = other.mGroupValues[g];
            // The other store's blocks are rewritten in place with this store's new ids, so no
            // second set of blocks is needed before they change hands.
            for (int64_t i = 0; i < other.mGroupCounts[g] * size; ++i)
                block[i] = copyItemValue(block[i], &items);
        }
    }
    freeGroups();
    mGroupValues = other.mGroupValues;
    mGroupCounts = other.mGroupCounts;
    // Both stores hold the same block pointers at this point. Emptying the other's arrays makes
    // this store the sole owner; otherwise the blocks would be freed twice.
    other.mGroupValues.clear();
    other.mGroupCounts.clear();
}

// ---- the change record ---------------------------------------------------------------

CErrorList* CAudioParamStorage::saveValues(const CAudioParamChange& change, COutputStream& stream)
{
    // loadValues picks these fields out by index, so the order here and there must change
    // together. A number change of 2 elements of size 2 takes 32 bytes of fields and 32 of values.
    const int32_t fields[] = {
        change.group,
        change.elementStart,
        change.elementCount,
        change.resize ? 1 : 0,
        change.layout.elementSize,
        change.layout.dataType,
        change.layout.singleGroup ? 1 : 0,
        change.layout.singleElement ? 1 : 0,
    };
    for (int32_t field : fields) {
        if (CErrorList* error = writeInt32(stream, field))
            return ZEK_PASS_ON(error);
    }
    const int64_t values = std::max<int64_t>(change.valueCount(), 0);
    if (!change.layout.holdsItems()) {
        if (change.values)
            return writeValueRun(stream, change.values, values);
        // Missing values are written as zeros, so the record still has as many values as its
        // fields announce.
        for (int64_t i = 0; i < values; ++i) {
            if (CErrorList* error = writeDouble(stream, 0.0))
                return ZEK_PASS_ON(error);
        }
        return nullptr;
    }
    CAudioParamData renumbered;
    for (int64_t i = 0; i < values; ++i) {
        // Unlike in a data set, the ids are written while the items are still being collected, and
        // the items follow.
        int32_t id = change.values && change.data ? renumbered.copyItem(roundToInt32(change.values[i]), *change.data) : 0;
        if (id == 0)
            id = renumbered.addEmptyItem(change.layout.dataType);
        if (CErrorList* error = writeInt32(stream, id))
            return ZEK_PASS_ON(error);
    }
    if (CErrorList* error = renumbered.save(stream))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CAudioParamStorage::loadValues(CAudioParamChangeBuffer& buffer, CInputStream& stream,
                                           CAudioParamChange& change, void* sender)
{
    int32_t fields[8];
    for (int32_t& field : fields) {
        if (CErrorList* error = readInt32(stream, field))
            return ZEK_PASS_ON(error);
    }
    // The result is built aside and assigned at the very end, so a failure leaves the caller's
    // change as it was.
    CAudioParamChange loaded;
    loaded.group = fields[0];
    loaded.elementStart = fields[1];
    loaded.elementCount = fields[2];
    loaded.resize = fields[3] != 0;
    loaded.layout.elementSize = fields[4];
    loaded.layout.dataType = fields[5];
    loaded.layout.singleGroup = fields[6] != 0;
    loaded.layout.singleElement = fields[7] != 0;
    loaded.sender = sender;

    const bool ids = loaded.layout.holdsItems();
    // The two factors are checked for negative values separately, since -2 times -3 would pass as
    // 6 values. Only then is their product compared with the bytes left.
    if (CErrorList* error = checkCount(stream, loaded.elementCount, 0))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = checkCount(stream, loaded.layout.elementSize, 0))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = checkCount(stream, loaded.valueCount(), ids ? 4 : 8))
        return ZEK_PASS_ON(error);
    const int64_t values = loaded.valueCount();
    if (values > kMaxGroupValues)
        return ZEK_ERROR("@zekstr_CAudioParamStorage_loadValues_TooManyValues Change record of %1 values too large.",
                         CString::fromInt64(values));

    double* block = nullptr;
    CErrorList* error = readGroupBlock(stream, values, ids, nullptr, block);
    CAudioParamData items;
    if (!error && ids)
        error = items.load(stream);
    // Runs only if both reads succeeded and stops at the first unknown id. An error here goes
    // through the same clean-up as the reading errors.
    for (int64_t i = 0; !error && ids && i < values; ++i) {
        if (!items.findItem(int32_t(block[i])))
            error = ZEK_ERROR("@zekstr_CAudioParamStorage_loadValues_ItemNotFound Data item %1 not found in the change record.",
                              CString::fromInt(int32_t(block[i])));
    }
    if (error) {
        if (block)
            CZekMemAllocator::free(block);
        return ZEK_PASS_ON(error);
    }

    // The buffer takes its own copy, so the block can be freed right after.
    buffer.values.assign(block, uint32_t(values));
    if (block)
        CZekMemAllocator::free(block);
    buffer.data.swap(items);
    // The change now points into the buffer, which must stay alive and unchanged for as long as
    // the change is used.
    loaded.values = values > 0 ? buffer.values.data() : change.values;
    loaded.data = &buffer.data;
    change = loaded;
    return nullptr;
}

// ---- default-values text -------------------------------------------------------------

CErrorList* CAudioParamStorage::parseDefValues(const CString& text, const CAudioParamInfo& info)
{
    // The old content goes before parsing starts, so an error does not bring it back.
    clear(info.layout());
    const int32_t size = mLayout.elementSize;
    const int32_t length = text.length();
    // Handled apart because the loop would see the end of an empty text as a separator and create
    // group 0 from an empty token.
    if (length == 0) {
        allocDefaults();
        return nullptr;
    }
    int32_t group = 0;
    int32_t element = 0;
    int32_t component = 0;
    int32_t tokenStart = 0;
    for (int32_t i = 0; i <= length; ++i) {
        // The end of the text ends a group.
        const int32_t c = i == length ? ';' : text.charAt(i);
        // For elements of one value a blank is no separator and stays part of the token.
        const bool valueSeparator = c == ' ' && size >= 2;
        if (c != ',' && c != ';' && !valueSeparator)
            continue;
        if (!addDefaultValue(text.mid(tokenStart, i - tokenStart), group, element, component, info))
            return ZEK_ERROR("@zekstr_CAudioParamStorage_parseDefValues_Error Default values parsing error.");
        // With element size 2, "0 1,2" stores 0, 1 and 2 and then fails at position 5, because the
        // last element ends at component 0. An element with too many values fails earlier, when
        // addDefaultValue refuses component 2.
        if (!valueSeparator && component != size - 1)
            return ZEK_ERROR("@zekstr_CAudioParamStorage_parseDefValues_NoElements Not enough default elements at pos %1.",
                             CString::fromInt(i));
        if (c == ',') {
            ++element;
            component = 0;
        } else if (valueSeparator) {
            ++component;
        } else {
            ++group;
            element = 0;
            component = 0;
        }
        tokenStart = i + 1;
    }
    allocDefaults();
    return nullptr;
}

bool CAudioParamStorage::addDefaultValue(const CString& token, int32_t group, int32_t element, int32_t component,
                                         const CAudioParamInfo& info)
{
    const int32_t size = mLayout.elementSize;
    if (component < 0 || component >= size || group < 0 || group > groupCount())
        return false;
    // For a group about to be created the count is 0, so only element 0 is accepted. Positions can
    // thus be appended but not skipped.
    if (element < 0 || element > elementCount(group))
        return false;
    double value = 0.0;
    if (mLayout.dataType == kAudioParamDataString) {
        value = mData.addString(token);
    } else if (mLayout.dataType == kAudioParamDataRaw) {
        value = mData.addEmptyRaw();
    } else {
        const CAudioParamConverter* converter = info.converter(component);
        bool ok = false;
        if (converter)
            value = converter->fromText(info, component, token, &ok);
        // A number token is converted before any group or element is created, so a rejected one
        // leaves the groups as they were. A component without a converter is rejected here too.
        if (!ok)
            return false;
    }
    if (group == groupCount())
        setGroupCount(group + 1);
    const int32_t count = mGroupCounts[group];
    if (element == count) {
        reserveElements(group, count + 1);
        // The new element counts as stored at once with all its components, so those whose tokens
        // have not come yet must hold a defined value.
        std::fill_n(mGroupValues[group] + int64_t(count) * size, size, 0.0);
        mGroupCounts[group] = count + 1;
    }
    mGroupValues[group][int64_t(element) * size + component] = value;
    return true;
}

// ---- the shared empty view -----------------------------------------------------------

const CAudioParamStorage& CAudioParamStorage::sharedEmpty() noexcept
{
    // The object lives in a plain byte array; launder is what makes a pointer to that array usable
    // as a pointer to the object built there.
    return *std::launder(reinterpret_cast<const CAudioParamStorage*>(gSharedEmptyStorage));
}

void CAudioParamStorage::constructSharedEmpty()
{
    // Builds the store in static memory, so no destructor runs by itself at exit and
    // releaseSharedEmpty has to end its life.
    new (gSharedEmptyStorage) CAudioParamStorage();
}

void CAudioParamStorage::releaseSharedEmpty()
{
    // Only the destructor is called; the memory is static and must not be given back.
    std::launder(reinterpret_cast<CAudioParamStorage*>(gSharedEmptyStorage))->~CAudioParamStorage();
}

} // namespace zek
