#pragma once
// CAudioParamLockArray: a growable array of parameter locks (Audio/CAudioParamLock.h), for
// code that holds the locks of several parameters at once and releases them in reverse
// order: a parameter filter's attachment and detachment. The first kInlineLocks locks
// live inside the array; beyond, one pool block (a plain allocation beyond the pool's
// size classes) that grows n -> n + n*10/16 + 1.
//
// Growing moves the locks: a lock of the array must not be the outer lock of another
// lock while the array grows.
//
// Threads: one thread, the one that took the locks.

#include "Audio/CAudioParamLock.h"

#include <cstdint>

namespace zek {

class CAudioParam;

class CAudioParamLockArray
{
public:
    static constexpr int32_t kInlineLocks = 4;

    CAudioParamLockArray() noexcept;
    // Releases every held lock from the last to the first and frees the storage.
    ~CAudioParamLockArray();
    CAudioParamLockArray(const CAudioParamLockArray&) = delete;
    CAudioParamLockArray& operator=(const CAudioParamLockArray&) = delete;

    int32_t count() const noexcept { return mCount; }
    int32_t capacity() const noexcept { return mCapacity; }
    // A lock at an index below count.
    CAudioParamLock& operator[](int32_t index) noexcept { return mLocks[index]; }

    // Grows with empty locks, or shrinks releasing the dropped locks from the last to the
    // first. A count below 0 counts as 0.
    void setCount(int32_t count);
    // Appends a lock taken on param (or joining outer) and returns it.
    CAudioParamLock& add(CAudioParam* param, CAudioParamLock* outer = nullptr);
    // Releases every held lock from the last to the first; the count stays.
    void releaseAll();

private:
    void reserve(int32_t count);

    alignas(CAudioParamLock) unsigned char mInline[kInlineLocks * sizeof(CAudioParamLock)];
    CAudioParamLock* mLocks;
    int32_t mCount = 0;
    int32_t mCapacity = kInlineLocks;
};

} // namespace zek
