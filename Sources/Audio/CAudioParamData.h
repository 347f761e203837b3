#pragma once
// CAudioParamData: the data items of string and raw parameters. Their values do not hold
// text or bytes: each value is the id of an item (a double, rounded half away from zero
// to an int32 by roundToInt32, Core/Rounding.h), and the items live in a set beside the
// values. Stores, change records, undo records and interface messages each own such a
// set; an item moves between sets only by copying under a new id of the receiving set
// (copyItem), so every holder owns its items.
//
// Ids: a set hands out ids from a counter that starts at 0 (first id 1) and only grows
// until clear or a load; a load sets it to the largest id read (0 for an empty set), so
// new ids continue above every loaded one. Id 0 never names an item handed out here and
// is the answer "no item".
//
// Stored form (little-endian): item count (int32; 0 or below is an empty set), then per
// item in ascending id order: id (int32), type (int32: 1 string, 2 raw), contents (a
// stream string, or a u32 size and the bytes). The counter is not stored.
//
// Threads: no lock; a set is used under its holder's lock (the parameter lock).
// Allocation: items and map nodes are pool blocks; findItem and getRaw allocate nothing,
// getString copies the text.

#include "Audio/CAudioParamLayout.h"
#include "Core/CDataBuffer.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CErrorList;
class CInputStream;
class COutputStream;

// One item of a set. Items are pool objects, owned by exactly one set.
class CAudioParamDataItem : public CZekMemAllocator
{
public:
    CAudioParamDataItem() noexcept = default;
    CAudioParamDataItem(const CAudioParamDataItem&) = delete;
    CAudioParamDataItem& operator=(const CAudioParamDataItem&) = delete;
    virtual ~CAudioParamDataItem() = default;

    // A new item of the same class holding a copy of the contents.
    virtual CAudioParamDataItem* clone() const = 0;
    // Writes the contents (not the id or type).
    [[nodiscard]] virtual CErrorList* save(COutputStream& stream) const = 0;
    // Replaces the contents by what is read; on an error the contents are unspecified.
    [[nodiscard]] virtual CErrorList* load(CInputStream& stream) = 0;
    // kAudioParamDataString or kAudioParamDataRaw.
    virtual int32_t getType() const = 0;
};

class CAudioParamDataItemString : public CAudioParamDataItem
{
public:
    CAudioParamDataItemString() noexcept = default;
    explicit CAudioParamDataItemString(const CString& text) : mText(text) {}

    CAudioParamDataItem* clone() const override;
    // A stream string.
    [[nodiscard]] CErrorList* save(COutputStream& stream) const override;
    // A stream string; a text of exactly one blank reads as the empty text.
    [[nodiscard]] CErrorList* load(CInputStream& stream) override;
    int32_t getType() const override { return kAudioParamDataString; }

    const CString& text() const { return mText; }

private:
    CString mText;
};

class CAudioParamDataItemRaw : public CAudioParamDataItem
{
public:
    CAudioParamDataItemRaw() noexcept = default;

    CAudioParamDataItem* clone() const override;
    // A u32 size and the bytes.
    [[nodiscard]] CErrorList* save(COutputStream& stream) const override;
    [[nodiscard]] CErrorList* load(CInputStream& stream) override;
    int32_t getType() const override { return kAudioParamDataRaw; }

    const CDataBuffer& bytes() const { return mBytes; }
    CDataBuffer& bytes() { return mBytes; }

private:
    CDataBuffer mBytes;
};

class CAudioParamData
{
public:
    using ItemMap = CMap<int32_t, CAudioParamDataItem*>;

    // An empty set, counter 0. Allocates nothing.
    CAudioParamData() noexcept = default;
    CAudioParamData(const CAudioParamData&) = delete;
    CAudioParamData& operator=(const CAudioParamData&) = delete;
    // Deletes every item.
    ~CAudioParamData();

    // Deletes every item and sets the counter to 0.
    void clear();

    // Clones the item that id names in source and puts the clone under a new id of this
    // set; returns the new id. An id that names no item of source adds nothing and
    // returns 0. Source may be this set.
    int32_t copyItem(int32_t id, const CAudioParamData& source);
    // Deletes the item of that id; nothing when there is none.
    void removeItem(int32_t id);

    // New items under new ids; each returns the new id.
    int32_t addString(const CString& text);
    // Takes the buffer's bytes without copying a pool block (CDataBuffer::takeFrom);
    // the buffer is left empty.
    int32_t addRaw(CDataBuffer& bytes);
    int32_t addRawCopy(const CDataBuffer& bytes);
    int32_t addEmptyRaw();
    // A new empty item of the given type (string for kAudioParamDataString, raw for
    // any other): what a value gets when the item it should copy is missing.
    int32_t addEmptyItem(int32_t type);

    // The item's text when id names a string item, else the empty text.
    CString getString(int32_t id) const;
    // The item's bytes when id names a raw item, else the process-wide empty buffer
    // (Core/CStaticInit.h). The reference is valid while the item exists.
    const CDataBuffer& getRaw(int32_t id) const;
    // The item of that id, or null.
    const CAudioParamDataItem* findItem(int32_t id) const;

    // Deletes this set's items, takes the source's counter and clones every item of the
    // source under the same id. Assigning a set to itself changes nothing.
    void assign(const CAudioParamData& source);
    // Exchanges items and counters with another set; nothing is copied.
    void swap(CAudioParamData& other) noexcept;

    // The stored form. Errors of the stream come back with a frame.
    [[nodiscard]] CErrorList* save(COutputStream& stream) const;
    // Replaces this set by the stored form read from the stream. Fails, leaving the set
    // as it was, with the stream's error, with "Unknown data type %1 encountered" for an
    // item whose type is neither 1 nor 2, or with a count error (Core/StreamFields.h)
    // when the item count exceeds what the stream holds.
    [[nodiscard]] CErrorList* load(CInputStream& stream);

    int32_t itemCount() const { return mItems.count(); }
    // The last id handed out or loaded; the next new id is one more.
    uint32_t idCounter() const { return mIdCounter; }
    const ItemMap& items() const { return mItems; }

private:
    int32_t nextId();
    // Puts the item under the id, deleting an item already there.
    void putItem(int32_t id, CAudioParamDataItem* item);

    uint32_t mIdCounter = 0;
    ItemMap mItems;
};

} // namespace zek
