#pragma once
// CAudioParamOverrides: values a graph reads in place of some parameters' own, so that two
// copies of one graph, bound to the same parameters, can run with different values of
// those few (COversamplingHandover: the copy being primed in the new oversampling mode
// beside the one still heard in the old).
//
// A graph instantiated with a context whose overrides hold a record reads that record's
// values from here: every process user of the record in that graph is bound as usual (so
// its flags are cleared as usual) and its view then points at the override's values. Each
// override holds one value (group 0, element 0: the parameters it serves are single). A
// set that changes it raises the flags of its users, as a change of the record would.
//
// Life: add on the main thread before the graph is instantiated; bind and unbind where the
// graph's processes are made and destroyed (the main thread, the audio thread when a
// composite rebuilds); set and value on the audio thread, or on the main thread while no
// block runs. Allocation: add (users reserved); bind beyond the reserved users.

#include "Audio/CAudioParamStorage.h"
#include "Core/CArray.h"

#include <cstdint>
#include <memory>

namespace zek {

class CAudioParam;

class CAudioParamOverrides
{
public:
    static constexpr int32_t kMaxOverrides = 4;

    CAudioParamOverrides() = default;
    CAudioParamOverrides(const CAudioParamOverrides&) = delete;
    CAudioParamOverrides& operator=(const CAudioParamOverrides&) = delete;
    ~CAudioParamOverrides();

    // The record's values are read from here; the value starts as the record's process
    // value. A null record, one already held, or one beyond kMaxOverrides: nothing, -1;
    // else the override's index.
    int32_t add(CAudioParam* param);
    // Every override dropped (a graph built with this table must be gone).
    void clear() noexcept;
    int32_t count() const noexcept { return mCount; }
    CAudioParam* param(int32_t index) const noexcept { return mEntries[index]->param; }
    double value(int32_t index) const noexcept { return mEntries[index]->value; }
    const CAudioParamStorage& values(int32_t index) const noexcept { return mEntries[index]->values; }

    // A process user of param (its changed flag and group mask): the values to read in
    // place of the record's, or null when param has no override here.
    const CAudioParamStorage* bind(const CAudioParam* param, uint8_t* changed, uint32_t* mask);
    // Forgets every user with that changed flag (its process is going).
    void unbind(const uint8_t* changed) noexcept;

    // The override's value; its users' flags are raised when it differs.
    void set(int32_t index, double value) noexcept;

private:
    struct CUser
    {
        uint8_t* changed = nullptr;
        uint32_t* mask = nullptr;
    };
    struct CEntry
    {
        CAudioParam* param = nullptr;
        CAudioParamStorage values;
        double value = 0.0;
        CArray<CUser> users;
    };
    // Writes value into the entry's storage (one group of one element).
    static void store(CEntry& entry, double value) noexcept;

    std::unique_ptr<CEntry> mEntries[kMaxOverrides];
    int32_t mCount = 0;
};

} // namespace zek
