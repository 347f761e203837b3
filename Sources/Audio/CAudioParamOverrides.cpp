/*
 * Gives a graph its own values for a few single-value parameters while the parameters keep theirs.
 * An entry is seeded from the process value when added; binding hands a process the entry's
 * storage and remembers its flag and mask, and a later set writes that storage before raising
 * them. Entries fill the table from index 0 without gaps, so an index stays good until the table
 * is cleared.
 */
#include "Audio/CAudioParamOverrides.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"

namespace zek {

namespace {

// Users a graph's copy binds to one override: the resamplers and the composites' states.
constexpr int32_t kReservedUsers = 32;

} // namespace

CAudioParamOverrides::~CAudioParamOverrides() = default;

int32_t CAudioParamOverrides::add(CAudioParam* param)
{
    if (!param || mCount >= kMaxOverrides || param->processValues().layout().elementSize != 1)
        return -1;
    // One entry per parameter: bind stops at the first match, so a second entry would never be
    // read.
    for (int32_t i = 0; i < mCount; ++i) {
        if (mEntries[i]->param == param)
            return -1;
    }
    auto entry = std::make_unique<CEntry>();
    entry->param = param;
    entry->values.clear(param->processValues().layout());
    entry->users.growToHold(kReservedUsers);
    store(*entry, param->processValues().value(0, 0));
    mEntries[mCount] = std::move(entry);
    return mCount++;
}

void CAudioParamOverrides::clear() noexcept
{
    for (std::unique_ptr<CEntry>& entry : mEntries)
        entry.reset();
    mCount = 0;
}

const CAudioParamStorage* CAudioParamOverrides::bind(const CAudioParam* param, uint8_t* changed, uint32_t* mask)
{
    for (int32_t i = 0; i < mCount; ++i) {
        CEntry& entry = *mEntries[i];
        if (entry.param != param)
            continue;
        entry.users.add(CUser{changed, mask});
        return &entry.values;
    }
    return nullptr;
}

void CAudioParamOverrides::unbind(const uint8_t* changed) noexcept
{
    for (int32_t i = 0; i < mCount; ++i) {
        CArray<CUser>& users = mEntries[i]->users;
        // Runs backwards because removeAt closes the gap: removing user 1 of 3 moves user 2 into
        // slot 1, which has already been passed.
        for (int32_t k = users.count() - 1; k >= 0; --k) {
            if (users[k].changed == changed)
                users.removeAt(k);
        }
    }
}

void CAudioParamOverrides::set(int32_t index, double value) noexcept
{
    if (index < 0 || index >= mCount)
        return;
    CEntry& entry = *mEntries[index];
    // An equal value raises no flags, unless the storage still lacks a layout: then store gets
    // another chance to take it.
    if (entry.value == value && entry.values.isLayoutValid())
        return;
    store(entry, value);
    // Bit 0 stands for group 0, the one group written here; bits already set for other groups
    // stay.
    for (const CUser& user : entry.users) {
        *user.changed = 1;
        *user.mask |= 1u;
    }
}

void CAudioParamOverrides::store(CEntry& entry, double value) noexcept
{
    // An override added before its parameter was defined takes the layout once it is.
    const CAudioParamStorage& own = entry.param->processValues();
    if (own.isLayoutValid() && !entry.values.isLayoutValid())
        entry.values.clear(own.layout());
    CAudioParamChange change;
    change.group = 0;
    change.elementStart = 0;
    change.elementCount = 1;
    change.layout = entry.values.layout();
    change.values = &value;
    entry.values.applyChange(change);
    entry.value = value;
}

} // namespace zek
