/*
 * Copies presets and banks deeply and moves them to and from streams and resources. A bank owns
 * its presets through raw pointers and does its stored form by calling each preset's own save and
 * load in turn. Both loads read into a local object first and swap the result in at the end, so a
 * failed read is dropped with the local. Loading from a resource unpacks one block into memory and
 * then runs that same load on it, through a template shared by both classes.
 */
#include "Audio/CAudioPreset.h"

#include "Core/CAppData.h"
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CResourceReader.h"
#include "Core/StreamFields.h"

#include <cstdlib>

namespace zek {

namespace {

// The smallest stored entry (name, byte count) and preset (name, entry count).
constexpr uint64_t kMinStoredEntryBytes = 4 + 4;
// Eight bytes is a preset with an empty name and no entry. With 80 bytes left in a stream, a bank
// can therefore announce at most 10 presets.
constexpr uint64_t kMinStoredPresetBytes = 4 + 4;

// Reads the one compressed block of the record's id from the named resource and loads
// the record from its contents.
template <class Record>
[[nodiscard]] CErrorList* loadFromResource(Record& record, const CString& resourceName)
{
    // Declared first so that the unpacked bytes outlive the reader set over them below.
    CDataBuffer block;
    CResourceReader resource;
    if (CErrorList* error = resource.open(resourceName))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = resource.readCompressedData(block, Record::kBlockId))
        return ZEK_PASS_ON(error);
    CMemoryReader contents(block.data(), int32_t(block.size()));
    if (CErrorList* error = record.load(contents))
        return ZEK_PASS_ON(error);
    return nullptr;
}

} // namespace

// ---- preset --------------------------------------------------------------------------

const uint32_t CAudioPreset::kBlockId = CAppData::typeCode("aprs");

const CDataBuffer* CAudioPreset::findEntry(const CString& name) const
{
    // Looks up without inserting, unlike entry(), so it works on a const preset. The pointer leads
    // into the map and is good only while that entry exists.
    const EntryMap::Node* node = mEntries.find(name);
    return node ? &node->value : nullptr;
}

void CAudioPreset::copyEntries(const CAudioPreset& source)
{
    // Without this check the clear below would empty the source before the loop reads it.
    if (&source == this)
        return;
    mEntries.clear();
    for (const EntryMap::Node* node = source.mEntries.first(); node; node = EntryMap::next(node))
        mEntries.findOrInsert(node->key)->value.assign(node->value.data(), node->value.size());
}

void CAudioPreset::assign(const CAudioPreset& source)
{
    mName = source.mName;
    copyEntries(source);
}

void CAudioPreset::swap(CAudioPreset& other)
{
    const CString name = mName;
    mName = other.mName;
    other.mName = name;
    // The maps trade contents, so no parameter bytes are copied however large the preset is.
    mEntries.swap(other.mEntries);
}

CErrorList* CAudioPreset::save(COutputStream& stream) const
{
    if (CErrorList* error = stream.writeString(mName))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = writeInt32(stream, mEntries.count()))
        return ZEK_PASS_ON(error);
    for (const EntryMap::Node* node = mEntries.first(); node; node = EntryMap::next(node)) {
        if (CErrorList* error = stream.writeString(node->key))
            return ZEK_PASS_ON(error);
        if (CErrorList* error = stream.writeData(node->value))
            return ZEK_PASS_ON(error);
    }
    return nullptr;
}

CErrorList* CAudioPreset::load(CInputStream& stream)
{
    // Every early return below destroys this local with whatever was read so far, and the preset
    // itself is still untouched.
    CAudioPreset loaded;
    if (CErrorList* error = stream.readString(loaded.mName))
        return ZEK_PASS_ON(error);
    int32_t count = 0;
    if (CErrorList* error = readCount(stream, count, kMinStoredEntryBytes))
        return ZEK_PASS_ON(error);
    CString name;
    for (int32_t i = 0; i < count; ++i) {
        if (CErrorList* error = stream.readString(name))
            return ZEK_PASS_ON(error);
        if (CErrorList* error = stream.readData(loaded.entry(name)))
            return ZEK_PASS_ON(error);
    }
    // The old name and entries move into the local and are destroyed with it.
    swap(loaded);
    return nullptr;
}

CErrorList* CAudioPreset::loadResource(const CString& resourceName)
{
    return loadFromResource(*this, resourceName);
}

// ---- bank ----------------------------------------------------------------------------

const uint32_t CAudioPresetBank::kBlockId = CAppData::typeCode("abnk");

CAudioPresetBank::~CAudioPresetBank()
{
    setPresetCount(0);
}

void CAudioPresetBank::setPresetCount(int32_t count)
{
    if (count < 0)
        count = 0;
    // Shrinks from the end, so the indices and addresses of the presets that stay do not change.
    while (mPresets.count() > count) {
        delete mPresets[mPresets.count() - 1];
        mPresets.removeAt(mPresets.count() - 1);
    }
    while (mPresets.count() < count)
        mPresets.add(new CAudioPreset());
}

CAudioPreset* CAudioPresetBank::addPreset()
{
    return mPresets.add(new CAudioPreset());
}

CAudioPreset* CAudioPresetBank::addPresetCopy(const CAudioPreset& preset)
{
    CAudioPreset* copy = addPreset();
    copy->assign(preset);
    return copy;
}

void CAudioPresetBank::copyPresets(const CAudioPresetBank& source)
{
    if (&source == this)
        return;
    // Must follow the self check: it destroys the presets that the loop would otherwise copy from.
    setPresetCount(0);
    for (const CAudioPreset* preset : source.mPresets)
        addPresetCopy(*preset);
}

void CAudioPresetBank::assign(const CAudioPresetBank& source)
{
    mName = source.mName;
    copyPresets(source);
}

int CAudioPresetBank::comparePresetNames(const void* a, const void* b)
{
    // qsort passes the address of each array element, and the elements are themselves pointers,
    // hence the double indirection.
    const CAudioPreset* first = *static_cast<const CAudioPreset* const*>(a);
    const CAudioPreset* second = *static_cast<const CAudioPreset* const*>(b);
    return CString::compare(first->name().toLower(), second->name().toLower());
}

void CAudioPresetBank::assignSorted(const CAudioPresetBank& source, CAudioPresetBank& target)
{
    CArray<const CAudioPreset*> sorted;
    for (const CAudioPreset* preset : source.mPresets)
        sorted.add(preset);
    // Fewer than two presets are already in order, and an empty array's data pointer is kept away
    // from qsort.
    if (sorted.count() > 1)
        std::qsort(sorted.data(), size_t(sorted.count()), sizeof(const CAudioPreset*), &comparePresetNames);
    target.mName = source.mName;
    target.setPresetCount(0);
    for (const CAudioPreset* preset : sorted)
        target.addPresetCopy(*preset);
}

CErrorList* CAudioPresetBank::save(COutputStream& stream) const
{
    if (CErrorList* error = stream.writeString(mName))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = writeInt32(stream, mPresets.count()))
        return ZEK_PASS_ON(error);
    for (const CAudioPreset* preset : mPresets) {
        if (CErrorList* error = preset->save(stream))
            return ZEK_PASS_ON(error);
    }
    return nullptr;
}

CErrorList* CAudioPresetBank::load(CInputStream& stream)
{
    // Read into presets of their own, appended as they arrive, and taken over only when
    // the whole bank was read.
    CAudioPresetBank loaded;
    if (CErrorList* error = stream.readString(loaded.mName))
        return ZEK_PASS_ON(error);
    int32_t count = 0;
    if (CErrorList* error = readCount(stream, count, kMinStoredPresetBytes))
        return ZEK_PASS_ON(error);
    for (int32_t i = 0; i < count; ++i) {
        // The preset belongs to the local bank before it is read, so one that fails halfway is
        // freed by that bank's destructor.
        if (CErrorList* error = loaded.addPreset()->load(stream))
            return ZEK_PASS_ON(error);
    }
    mName = loaded.mName;
    // No stream is read from here on. A bank of 5 that loads 3 destroys the presets at 3 and 4,
    // while those at 0 to 2 keep their addresses and swap contents with the loaded ones.
    setPresetCount(count);
    for (int32_t i = 0; i < count; ++i)
        mPresets[i]->swap(*loaded.mPresets[i]);
    return nullptr;
}

CErrorList* CAudioPresetBank::loadResource(const CString& resourceName)
{
    return loadFromResource(*this, resourceName);
}

} // namespace zek
