/*
 * Owns the text and byte items that parameter values refer to by id, and converts a set of them to
 * and from a stream. New items draw an id from nextId and go in through putItem, the one place
 * that stores an item pointer in the map; assign and load call putItem with ids that already exist
 * and then have to set the counter themselves. The map holds plain pointers, so each path that
 * drops a node deletes its item first. Item classes supply clone, save and load, which lets the
 * set copy and store items without knowing their kind.
 */
#include "Audio/CAudioParamData.h"

#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CStaticInit.h"
#include "Core/StreamFields.h"

namespace zek {

namespace {

// The smallest stored item: id, type and a 4-byte contents count.
constexpr uint64_t kMinStoredItemBytes = 12;

} // namespace

// ---- items ---------------------------------------------------------------------------

CAudioParamDataItem* CAudioParamDataItemString::clone() const
{
    return new CAudioParamDataItemString(mText);
}

CErrorList* CAudioParamDataItemString::save(COutputStream& stream) const
{
    if (CErrorList* error = stream.writeString(mText))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CAudioParamDataItemString::load(CInputStream& stream)
{
    if (CErrorList* error = stream.readString(mText))
        return ZEK_PASS_ON(error);
    // Only a text of exactly one blank is changed; longer texts keep their blanks.
    if (mText == " ")
        mText.assign("");
    return nullptr;
}

CAudioParamDataItem* CAudioParamDataItemRaw::clone() const
{
    CAudioParamDataItemRaw* copy = new CAudioParamDataItemRaw();
    copy->mBytes.assign(mBytes.data(), mBytes.size());
    return copy;
}

CErrorList* CAudioParamDataItemRaw::save(COutputStream& stream) const
{
    if (CErrorList* error = stream.writeData(mBytes))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CAudioParamDataItemRaw::load(CInputStream& stream)
{
    if (CErrorList* error = stream.readData(mBytes))
        return ZEK_PASS_ON(error);
    return nullptr;
}

// ---- the set -------------------------------------------------------------------------

CAudioParamData::~CAudioParamData()
{
    clear();
}

void CAudioParamData::clear()
{
    // The items are deleted before the nodes because the map only holds pointers to them. With the
    // counter back at 0 the next id is 1 again, so an id kept from before the call may later name
    // a different item.
    for (ItemMap::Node* node = mItems.first(); node; node = ItemMap::next(node))
        delete node->value;
    mItems.clear();
    mIdCounter = 0;
}

int32_t CAudioParamData::nextId()
{
    // Past 2^31 - 1 the counter wraps into negative ids; no store comes near it.
    return int32_t(++mIdCounter);
}

void CAudioParamData::putItem(int32_t id, CAudioParamDataItem* item)
{
    // Takes ownership of item. An id already in use loses its old item here; for a new id this
    // relies on the inserted node holding null, for which delete does nothing.
    ItemMap::Node* node = mItems.findOrInsert(id);
    delete node->value;
    node->value = item;
}

int32_t CAudioParamData::copyItem(int32_t id, const CAudioParamData& source)
{
    const CAudioParamDataItem* item = source.findItem(id);
    if (!item)
        return 0;
    // Cloned before the id is drawn: with source == this the item stays where it is.
    CAudioParamDataItem* copy = item->clone();
    // The id is drawn only after the item was found, so a failed lookup uses up no id. With the
    // counter at 4, a copy gets id 5 and the source's own id plays no part.
    const int32_t newId = nextId();
    putItem(newId, copy);
    return newId;
}

void CAudioParamData::removeItem(int32_t id)
{
    ItemMap::Node* node = mItems.find(id);
    if (!node)
        return;
    // The counter stays as it is, so the freed id is not handed out again until clear, assign,
    // swap or load changes the counter.
    delete node->value;
    mItems.remove(id);
}

int32_t CAudioParamData::addString(const CString& text)
{
    const int32_t id = nextId();
    putItem(id, new CAudioParamDataItemString(text));
    return id;
}

int32_t CAudioParamData::addRaw(CDataBuffer& bytes)
{
    CAudioParamDataItemRaw* item = new CAudioParamDataItemRaw();
    // The bytes move into the new item, so the caller must not expect them in its buffer
    // afterwards; addRawCopy is the variant that leaves the source intact.
    item->bytes().takeFrom(bytes);
    const int32_t id = nextId();
    putItem(id, item);
    return id;
}

int32_t CAudioParamData::addRawCopy(const CDataBuffer& bytes)
{
    CAudioParamDataItemRaw* item = new CAudioParamDataItemRaw();
    item->bytes().assign(bytes.data(), bytes.size());
    const int32_t id = nextId();
    putItem(id, item);
    return id;
}

int32_t CAudioParamData::addEmptyRaw()
{
    const int32_t id = nextId();
    putItem(id, new CAudioParamDataItemRaw());
    return id;
}

int32_t CAudioParamData::addEmptyItem(int32_t type)
{
    if (type == kAudioParamDataString)
        return addString(CString::emptyString());
    return addEmptyRaw();
}

const CAudioParamDataItem* CAudioParamData::findItem(int32_t id) const
{
    const ItemMap::Node* node = mItems.find(id);
    return node ? node->value : nullptr;
}

CString CAudioParamData::getString(int32_t id) const
{
    const CAudioParamDataItem* item = findItem(id);
    // The type check is what makes the static_cast below valid; an id of a raw item gives the
    // empty text just like an unknown id.
    if (!item || item->getType() != kAudioParamDataString)
        return CString();
    return static_cast<const CAudioParamDataItemString*>(item)->text();
}

const CDataBuffer& CAudioParamData::getRaw(int32_t id) const
{
    const CAudioParamDataItem* item = findItem(id);
    // A reference is returned, so the fallback has to be an object that outlives the call; a local
    // buffer would dangle.
    if (!item || item->getType() != kAudioParamDataRaw)
        return globalEmptyDataBuffer();
    return static_cast<const CAudioParamDataItemRaw*>(item)->bytes();
}

void CAudioParamData::assign(const CAudioParamData& source)
{
    // Without this test clear would delete the very items that are to be cloned.
    if (&source == this)
        return;
    clear();
    for (const ItemMap::Node* node = source.mItems.first(); node; node = ItemMap::next(node))
        putItem(node->key, node->value->clone());
    // Set last, since clear has put it to 0 and putItem does not touch it. Taking the source's
    // counter rather than the largest id keeps ids of removed items unused here too.
    mIdCounter = source.mIdCounter;
}

void CAudioParamData::swap(CAudioParamData& other) noexcept
{
    mItems.swap(other.mItems);
    const uint32_t counter = mIdCounter;
    mIdCounter = other.mIdCounter;
    other.mIdCounter = counter;
}

CErrorList* CAudioParamData::save(COutputStream& stream) const
{
    if (CErrorList* error = writeInt32(stream, mItems.count()))
        return ZEK_PASS_ON(error);
    for (const ItemMap::Node* node = mItems.first(); node; node = ItemMap::next(node)) {
        if (CErrorList* error = writeInt32(stream, node->key))
            return ZEK_PASS_ON(error);
        if (CErrorList* error = writeInt32(stream, node->value->getType()))
            return ZEK_PASS_ON(error);
        if (CErrorList* error = node->value->save(stream))
            return ZEK_PASS_ON(error);
    }
    return nullptr;
}

CErrorList* CAudioParamData::load(CInputStream& stream)
{
    // Read into a set of its own and taken over only when complete, so a damaged stream
    // leaves this set as it was.
    CAudioParamData loaded;
    int32_t count = 0;
    if (CErrorList* error = readInt32(stream, count))
        return ZEK_PASS_ON(error);
    if (count < 1)
        count = 0;
    // Bounds the loop before anything is allocated: a count of 10 needs at least 120 bytes left in
    // the stream.
    if (CErrorList* error = checkCount(stream, count, kMinStoredItemBytes))
        return ZEK_PASS_ON(error);
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        int32_t type = 0;
        if (CErrorList* error = readInt32(stream, id))
            return ZEK_PASS_ON(error);
        // Negative ids must be kept out before the cast, as -1 would become 4294967295. Ids 2, 7
        // and 5 leave the counter at 7, so the next new item gets 8.
        if (id > 0 && uint32_t(id) > loaded.mIdCounter)
            loaded.mIdCounter = uint32_t(id);
        if (CErrorList* error = readInt32(stream, type))
            return ZEK_PASS_ON(error);
        CAudioParamDataItem* item = nullptr;
        if (type == kAudioParamDataRaw)
            item = new CAudioParamDataItemRaw();
        else if (type == kAudioParamDataString)
            item = new CAudioParamDataItemString();
        else
            return ZEK_ERROR("@zekstr_CAudioParamData_load_TypeError Unknown data type %1 encountered",
                             CString::fromInt(type));
        // The set owns the item before its contents are read, so an error in load below frees it
        // together with the other items of the local set. An id that occurs twice keeps the later
        // item.
        loaded.putItem(id, item);
        if (CErrorList* error = item->load(stream))
            return ZEK_PASS_ON(error);
    }
    // The former items move into the local set and are deleted with it on return.
    swap(loaded);
    return nullptr;
}

} // namespace zek
