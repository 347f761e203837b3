#pragma once
// CAudioPreset and CAudioPresetBank: a named set of parameter states, and a named,
// ordered list of presets. Registries capture and apply presets; banks hold the factory
// presets, the session's programs and enumerated choices. A preset's entry is keyed by
// the parameter's name below its registry's prefix and holds the bytes of the
// parameter's stored form, which this class treats as opaque.
//
// Stored forms (little-endian; strings are stream strings, byte blocks a u32 size and
// the bytes):
//   preset: name, entry count (int32), per entry (in the order of the entry map, which
//           is CString::compare of the names) its name and its bytes;
//   bank:   name, preset count (int32), the presets in bank order.
// Resources and files hold one compressed block (Core/CInputStream.h, zlib form) of id
// "aprs" around a preset, or "abnk" around a bank.
//
// Loads replace what they read only when the whole record was read: a damaged stream
// leaves the preset or bank as it was. Counts are checked before anything is allocated
// for them (Core/StreamFields.h): a negative entry or preset count, or one the stream's
// remaining bytes cannot hold, is an error.
//
// Threads: no lock; presets and banks are used under their owner's lock (the registry
// mutex) or by one thread. Everything allocates from the pool; nothing here is for the
// audio thread.

#include "Core/CArray.h"
#include "Core/CDataBuffer.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CStringMapOrder.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CErrorList;
class CInputStream;
class COutputStream;

class CAudioPreset : public CZekMemAllocator
{
public:
    using EntryMap = CMap<CString, CDataBuffer>;

    // The block id of a stored preset ("aprs").
    static const uint32_t kBlockId;

    // No name, no entry.
    CAudioPreset() noexcept = default;
    CAudioPreset(const CAudioPreset&) = delete;
    CAudioPreset& operator=(const CAudioPreset&) = delete;
    ~CAudioPreset() = default;

    const CString& name() const { return mName; }
    void setName(const CString& name) { mName = name; }
    EntryMap& entries() { return mEntries; }
    const EntryMap& entries() const { return mEntries; }
    // The entry of a parameter name, inserted empty when missing.
    CDataBuffer& entry(const CString& name) { return mEntries.findOrInsert(name)->value; }
    // The entry of a parameter name, or null.
    const CDataBuffer* findEntry(const CString& name) const;

    // Destroys every entry; the name stays.
    void clearEntries() { mEntries.clear(); }
    void destroyEntries() { mEntries.clear(); }
    // Replaces the entries by deep copies of the source's. Copying from itself changes
    // nothing.
    void copyEntries(const CAudioPreset& source);
    // Name and entries become deep copies of the source's.
    void assign(const CAudioPreset& source);
    // Exchanges names and entries; nothing is copied but the names.
    void swap(CAudioPreset& other);

    // Whether a routing preset's entries fit the present channel set-up. It reads group 0
    // of the stored form of three entries ("ms-pairs", "sidechain", "sidechain-mute"; an
    // entry absent, unreadable or without an element there counts as not set):
    //  - M/S pairs are used when a value of "ms-pairs", rounded, is not 0: then false
    //    unless they are allowed;
    //  - with a "sidechain-mute" value not 0 the answer is whether a sidechain is allowed;
    //  - else true when "sidechain" routes every position i to i (or is absent), and
    //    whether a sidechain is allowed otherwise.
    // (Defined with the registry's programs, which read the stored forms.)
    static bool matchesIoParams(const EntryMap& entries, bool msPairsAllowed, bool sidechainAllowed);

    [[nodiscard]] CErrorList* save(COutputStream& stream) const;
    // Replaces name and entries by the stored form. A name stored twice keeps the bytes
    // read last (and one entry fewer than the stored count).
    [[nodiscard]] CErrorList* load(CInputStream& stream);
    // Opens the resource of that name (CResourceReader: embedded, else a file), reads one
    // "aprs" block from it and loads the preset from its contents. Fails with the
    // reader's error (a block of another id: "Invalid ID encountered when reading
    // compressed data (expected %1, read %2).") or the load's.
    [[nodiscard]] CErrorList* loadResource(const CString& resourceName);

private:
    CString mName;
    EntryMap mEntries;
};

class CAudioPresetBank : public CZekMemAllocator
{
public:
    // The block id of a stored bank ("abnk").
    static const uint32_t kBlockId;

    // No name, no preset.
    CAudioPresetBank() noexcept = default;
    CAudioPresetBank(const CAudioPresetBank&) = delete;
    CAudioPresetBank& operator=(const CAudioPresetBank&) = delete;
    // Destroys the presets.
    ~CAudioPresetBank();

    const CString& name() const { return mName; }
    void setName(const CString& name) { mName = name; }
    int32_t presetCount() const { return mPresets.count(); }
    // The preset at an index below presetCount.
    CAudioPreset* preset(int32_t index) const { return mPresets[index]; }

    // Appends new empty presets up to count, or destroys presets from the end down to
    // it (a count below 0 counts as 0). The presets below count stay as they are.
    void setPresetCount(int32_t count);
    // Appends a new empty preset and returns it.
    CAudioPreset* addPreset();
    // Appends a deep copy (name and entries) and returns it.
    CAudioPreset* addPresetCopy(const CAudioPreset& preset);
    // The presets become deep copies of the source's, in order; the name stays. Copying
    // from itself changes nothing.
    void copyPresets(const CAudioPresetBank& source);
    // Name and presets become deep copies of the source's.
    void assign(const CAudioPresetBank& source);
    // The target takes the source's name and deep copies of its presets ordered by
    // comparePresetNames (qsort: presets whose names compare equal come out in no
    // defined order); the target's presets are destroyed. Source and target must differ.
    static void assignSorted(const CAudioPresetBank& source, CAudioPresetBank& target);
    // qsort comparison of two CAudioPreset pointers: the names lower-cased (CString::
    // toLower), then CString::compare.
    static int comparePresetNames(const void* a, const void* b);

    [[nodiscard]] CErrorList* save(COutputStream& stream) const;
    // Replaces name and presets by the stored form. The presets kept (those below the
    // stored count) stay the same objects and take the stored contents.
    [[nodiscard]] CErrorList* load(CInputStream& stream);
    // As CAudioPreset::loadResource, with an "abnk" block.
    [[nodiscard]] CErrorList* loadResource(const CString& resourceName);

private:
    CString mName;
    CArray<CAudioPreset*> mPresets;  // owned
};

} // namespace zek
