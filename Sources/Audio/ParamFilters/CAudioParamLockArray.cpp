// CAudioParamLockArray: parameter locks held together, released in reverse.

#include "Audio/ParamFilters/CAudioParamLockArray.h"

#include "Core/CZekMemAllocator.h"

#include <new>

namespace zek {

// The inline bytes are raw storage; a lock exists there only once setCount has constructed it.
CAudioParamLockArray::CAudioParamLockArray() noexcept : mLocks(reinterpret_cast<CAudioParamLock*>(mInline))
{
}

CAudioParamLockArray::~CAudioParamLockArray()
{
    setCount(0);
    if (reinterpret_cast<unsigned char*>(mLocks) != mInline)
        CZekMemAllocator::free(mLocks);
}

void CAudioParamLockArray::reserve(int32_t count)
{
    if (count <= mCapacity)
        return;
    int32_t capacity = mCapacity;
    // The division truncates, so 4 grows to 7 and then to 12; the added 1 guarantees progress even
    // where the fraction comes to 0.
    while (capacity < count)
        capacity = capacity + capacity * 10 / 16 + 1;
    auto* locks = static_cast<CAudioParamLock*>(CZekMemAllocator::alloc(size_t(capacity) * sizeof(CAudioParamLock)));
    // A lock moves by its fields: the new one takes over what the old one holds.
    for (int32_t i = 0; i < mCount; ++i) {
        CAudioParamLock* moved = new (&locks[i]) CAudioParamLock();
        CAudioParamLock& old = mLocks[i];
        moved->mParam = old.mParam;
        moved->mRoot = old.mRoot;
        moved->mMutex = old.mMutex;
        // Ownership of the mutex has passed to the new lock, so the old one must forget it before
        // its destructor runs, or the parameter would be unlocked during the move.
        old.mMutex = nullptr;
        old.~CAudioParamLock();
    }
    if (reinterpret_cast<unsigned char*>(mLocks) != mInline)
        CZekMemAllocator::free(mLocks);
    mLocks = locks;
    mCapacity = capacity;
}

void CAudioParamLockArray::setCount(int32_t count)
{
    if (count < 0)
        count = 0;
    while (mCount > count) {
        --mCount;
        mLocks[mCount].~CAudioParamLock();
    }
    reserve(count);
    for (; mCount < count; ++mCount)
        new (&mLocks[mCount]) CAudioParamLock();
}

CAudioParamLock& CAudioParamLockArray::add(CAudioParam* param, CAudioParamLock* outer)
{
    // This may move the whole array, as the fifth add does, so references returned by earlier
    // calls must not be kept.
    setCount(mCount + 1);
    CAudioParamLock& lock = mLocks[mCount - 1];
    lock.lock(param, outer);
    return lock;
}

void CAudioParamLockArray::releaseAll()
{
    // The locks stay constructed after release, so their destructors still run later in setCount.
    for (int32_t i = mCount; i-- > 0;)
        mLocks[i].release();
}

} // namespace zek
