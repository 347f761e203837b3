#pragma once
// CAudioParamStorage: the values of one parameter. A parameter record keeps three of
// them (current, reset and process-side values) and a definition one (its defaults).
//
// Shape: a layout (Audio/CAudioParamLayout.h), groups, in each group elements, in each
// element layout.elementSize values (doubles), the data items that the values of string
// and raw data name (each element value owns its item), and a block of default elements.
// A store starts without layout; clear or parseDefValues gives it one, and a layout
// record (group CAudioParamChange::kLayoutGroup) replaces it at any time. A store without
// a valid layout ignores ordinary changes.
//
// Reading (the one rule every reader uses): element e of group g is the stored element
// when g is below the group count and e below that group's element count, else default
// element e when e is below the number of default elements, else default element 0;
// with no default element at all there is nothing and values read as 0.0 (and items as
// the empty text or bytes). elementValues and value below implement it; new elements
// that a change creates beyond a group's end are filled by the same rule.
//
// Changes (applyChange) are ignored, the store left as it was, when:
//  - the change is not a layout record and the store has no layout or another layout;
//  - the group, the element start or the element count is negative, the element size is
//    below 1, or the group would hold more than 2^31 - 1 values;
//  - element values are missing (count above 0 with a null values pointer).
// For string and raw data a change's ids are copied from its data items under new ids;
// an id that names no item there gives the element a new empty item of the store's
// type, so every element of such a store names an item it owns.
//
// Stored forms (little-endian int32 and IEEE-754 doubles):
//  - data set (save/load): version 1, element size, data type, group count; for string
//    and raw data the items (Audio/CAudioParamData.h, renumbered 1, 2, 3 ... in element
//    order); then per group its element count n and its values: n * element size
//    doubles, or n * element size item ids. One group saved alone is written as a data
//    set of one group.
//  - change record (saveValues/loadValues), the body of the interface's "change-param":
//    group, element start, element count, resize (0/1), element size, data type, single
//    group (0/1), single element (0/1), then the values (doubles), or for string and raw
//    data the ids (1, 2, 3 ...) followed by their items.
//
// Threads: no lock of its own. Every operation runs under the lock of the store's owner
// (the parameter lock); the process-side store is written only as the parameter
// lock's update delivery says. The const readers allocate nothing and may run on the
// audio thread (the string and raw readers return references or copies as noted).
// Allocation: group blocks, the group arrays beyond 8 groups (16 counts), defaults
// beyond 8 values and data items come from the pool allocator. A change of float data
// allocates only when it adds groups or makes a group longer.

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamLayout.h"
#include "Core/CArray.h"
#include "Core/CValueBuffer.h"

#include <cstdint>

namespace zek {

class CAudioParamInfo;
class CDataBuffer;
class CErrorList;
class CInputStream;
class COutputStream;
class CString;

class CAudioParamStorage
{
public:
    // The data set version written and accepted.
    static constexpr int32_t kDataSetVersion = 1;

    // No layout, no group, no item, no default. Allocates nothing.
    CAudioParamStorage() noexcept = default;
    CAudioParamStorage(const CAudioParamStorage&) = delete;
    CAudioParamStorage& operator=(const CAudioParamStorage&) = delete;
    // Frees the groups, the items and the defaults.
    ~CAudioParamStorage();

    // ---- layout and groups ----------------------------------------------------------

    // Frees every group, removes every item (id counter 0), empties the defaults and
    // adopts the layout, which becomes valid.
    void clear(const CAudioParamLayout& layout);
    const CAudioParamLayout& layout() const noexcept { return mLayout; }
    bool isLayoutValid() const noexcept { return mLayoutValid; }

    int32_t groupCount() const noexcept { return mGroupCounts.count(); }
    // The elements stored in the group; 0 for a group that does not exist.
    int32_t elementCount(int32_t group) const noexcept;
    // Grows to exactly count groups by appending groups without elements, or shrinks by
    // removing groups from the end (their items removed, their values freed). A count
    // below 0 counts as 0. Returns the new count.
    int32_t setGroupCount(int32_t count);

    // ---- defaults ---------------------------------------------------------------------

    // Replaces the default block by count values (which must not lie in this store).
    // Float data: a copy. String and raw data: each value names an item of data (may be
    // null), copied into this store's items under a new id (a new empty item where the
    // id names none).
    void setDefaults(const double* values, int32_t count, const CAudioParamData* data);
    void setDefaults(const CValueBuffer& values, const CAudioParamData* data);
    // The default block becomes a copy of group 0's values (ids copied as they are, the
    // items shared with group 0's elements); empty without groups. For a definition's
    // store, which is not changed afterwards.
    void allocDefaults();
    const CValueBuffer& defaultValues() const noexcept { return mDefaults; }
    // Whole default elements in the default block.
    int32_t defaultElementCount() const noexcept;

    // ---- reading (the sparse rule of the file comment) ----------------------------------

    // The elementSize values of element e of group g, or null when there is nothing to
    // read (no such element and no default element). Valid until the store changes.
    const double* elementValues(int32_t group, int32_t element) const noexcept;
    // One value of that element; 0.0 when there is nothing, or the component is not
    // below the element size.
    double value(int32_t group, int32_t element, int32_t component = 0) const noexcept;
    // The item id that value names (roundToInt32); 0 when nothing.
    int32_t itemId(int32_t group, int32_t element, int32_t component = 0) const noexcept;
    // The text of the string item the element names, or the empty text. Allocates for
    // text beyond the string's inline buffer.
    CString stringValue(int32_t group, int32_t element) const;
    // The bytes of the raw item the element names, or the process-wide empty buffer.
    // Valid until the store changes.
    const CDataBuffer& rawValue(int32_t group, int32_t element) const noexcept;
    // The stored values of a group (elementCount(group) * elementSize), or null.
    const double* groupValues(int32_t group) const noexcept;
    const CAudioParamData& data() const noexcept { return mData; }

    // ---- changing ---------------------------------------------------------------------

    // Applies one change (see the file comment for what is ignored):
    //  1. a layout record clears the store with the change's layout, makes its values
    //     the default block (setDefaults) and continues with group 0;
    //  2. groups are appended up to the change's group;
    //  3. when the start lies beyond the group's end, the elements between are filled
    //     by the reading rule (items copied under new ids);
    //  4. for string and raw data the items of the elements overwritten, and with
    //     resize of those cut off, are removed;
    //  5. the group grows to start + count, or with resize ends there;
    //  6. the values are written (items copied under new ids).
    // The change's values must not point into this store; its data may be this store's.
    void applyChange(const CAudioParamChange& change);

    // Rebuilds the store from a definition's defaults: clear with its layout, its group 0
    // values as default block, then for the group (every group of the definition, last
    // first, for -1) a resizing change of that group's default values, at most
    // lastElement + 1 elements of it unless lastElement is -1.
    void resetToDefaults(const CAudioParamInfo& info, int32_t group, int32_t lastElement);
    // Clamps every stored value of component k into the definition's range of k (the
    // bounds in either order); NaN stays NaN.
    void clampValues(const CAudioParamInfo& info);

    // ---- stored forms -------------------------------------------------------------------

    // Writes the data set of every group (group -1) or of that one group (a group that
    // does not exist is written without elements). The first write error comes back with
    // a frame.
    [[nodiscard]] CErrorList* save(COutputStream& stream, int32_t group) const;
    // Replaces the groups (and their items) by the data set read from the stream; the
    // layout must be set and equal the data set's element size and data type. The
    // defaults stay. Fails, leaving the store as it was, with:
    //  - "Unsupported data set version %1." (%1 the version read);
    //  - "Unsupported storage format (esize=%1, dtype=%2; should be: esize=%3, dtype=%4)."
    //    (%1, %2 as read; %3, %4 the store's);
    //  - "Data item %1 not found in the data set." for an id that names no stored item;
    //  - a count error (Core/StreamFields.h) for a negative group or element count, or
    //    one the bytes left in the stream cannot hold;
    //  - the stream's or the items' errors, with a frame.
    [[nodiscard]] CErrorList* load(CInputStream& stream);
    // Replaces the groups (and their items) by those of other, which must have this
    // store's layout; for string and raw data the items are copied under new ids of this
    // store. The defaults stay; other is left without groups. For a data set read aside
    // (load into a store of the same layout) and taken over once it is complete.
    void takeGroups(CAudioParamStorage& other);

    // Writes a change as a change record. Values of string and raw data are renumbered
    // into a fresh item set (an id naming no item is written with a new empty item).
    [[nodiscard]] static CErrorList* saveValues(const CAudioParamChange& change, COutputStream& stream);
    // Reads a change record: on success the change holds its fields, sender, values (in
    // buffer.values; the pointer is left alone when there are none) and data
    // (&buffer.data). Fails, leaving change and buffer as they were, with the stream's
    // error, a count error (negative element count or element size, or values the
    // stream cannot hold), or "Data item %1 not found in the change record." for an id
    // that names no item of the record.
    [[nodiscard]] static CErrorList* loadValues(CAudioParamChangeBuffer& buffer, CInputStream& stream, CAudioParamChange& change,
                                  void* sender);

    // ---- default-values text ------------------------------------------------------------
    //
    // The "def-values" text of a definition: groups separated by ";", elements by ",",
    // and, only when the element size is 2 or more, the values of an element by one
    // blank; no escaping, no trimming. Element size 2: "0 1,2 3;4 5" is group 0 with
    // (0, 1) and (2, 3), group 1 with (4, 5). Float tokens are read by the converter of
    // their component (CAudioParamConverter::fromText); string tokens become string
    // items; raw tokens are ignored and give empty raw items.

    // Clears the store with the layout of info and fills it from the text; then the
    // default block becomes group 0 (allocDefaults). An empty text gives no group. Fails
    // with "Default values parsing error." when a token is rejected, and with "Not enough
    // default elements at pos %1." when an element ends before its last component (%1 the
    // separator's position, the text length at the end); the groups parsed so far stay.
    [[nodiscard]] CErrorList* parseDefValues(const CString& text, const CAudioParamInfo& info);
    // Stores one token at (group, element, component): group may be the group count (a
    // new group) and element the group's element count (a new element). False when the
    // component is not below the element size, the position is not one of those, or the
    // converter rejects the token.
    bool addDefaultValue(const CString& token, int32_t group, int32_t element, int32_t component,
                         const CAudioParamInfo& info);

    // ---- the shared empty view ----------------------------------------------------------

    // The process-wide empty store: no layout, no group. Readers bound to a parameter
    // that does not exist read it and fall back to their built-in defaults. Only read;
    // valid between start-up item 31 and its release.
    static const CAudioParamStorage& sharedEmpty() noexcept;
    // Start-up item 31 (filled into its slot by Audio/CAudioStaticInit).
    static void constructSharedEmpty();
    static void releaseSharedEmpty();

private:
    bool acceptsChange(const CAudioParamChange& change) const noexcept;
    void freeGroups();
    // Reallocates the group's block to hold count elements, keeping its contents.
    void reserveElements(int32_t group, int32_t count);
    // Fills elements [from, to) of the group from the defaults (the reading rule).
    void fillFromDefaults(int32_t group, int32_t from, int32_t to);
    // Removes the items named by elements [from, to) of the group.
    void removeItems(int32_t group, int32_t from, int32_t to);
    // The item a value names, copied from source under a new id; a new empty item when
    // there is none.
    double copyItemValue(double idValue, const CAudioParamData* source);
    // Takes the groups of other (whose element values name items of items, for string
    // and raw data) in place of this store's groups.
    void adoptGroups(CAudioParamStorage& other, const CAudioParamData& items);

    CAudioParamLayout mLayout;
    CAudioParamData mData;
    CArray<double*> mGroupValues;   // per group: a pool block, or null before its first element
    CArray<int32_t> mGroupCounts;   // per group: elements stored
    bool mLayoutValid = false;
    CValueBuffer mDefaults;
};

} // namespace zek
