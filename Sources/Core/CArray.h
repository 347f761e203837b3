#pragma once
// CArray: the framework's growable array of plain values (numbers, pointers, small
// records). The first 64 bytes of slots live inside the array object itself (64 1-byte,
// 16 4-byte, 8 8-byte or 4 16-byte elements); beyond that the slots are one block of the
// pool allocator. An array that has left its inline area never returns to it.
//
// Capacity grows c -> c + c * 10 / 16 + 1, repeatedly until the slots needed fit; from
// empty the capacities run 1, 2, 4, 7, 12, 20, 33, 54, 88, ...
//
// Elements are copied as bytes: an array of pointers does not own what they point to
// (arrays of owned objects, such as the string array, build on this one and destroy
// their elements themselves).
//
// Threads: no lock. Whoever shares an array between threads guards it.
// Allocation: only through CZekMemAllocator, when the capacity passes the inline slots
// and on every capacity change after that. Any call that may change the capacity
// (setCapacity, growToHold, add, insertAt, setCount, assignment) may move the slots and
// invalidates pointers and references into them. Indexes are not checked in release
// builds: callers pass indexes within the count.

#include "Core/CZekMemAllocator.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zek {

namespace arrayStorage {

// The capacity that the growth rule makes of c.
constexpr int grownCapacity(int capacity) { return capacity + capacity * 10 / 16 + 1; }

// Changes the capacity of untyped slots; returns the new slots. Data null: the inline
// area when newCapacity fits it, else a new pool block. Data in the inline area: stays
// there when newCapacity fits, else moves to a new pool block (copying oldCapacity
// slots). Data in a pool block: the block is reallocated, whatever newCapacity is.
void* setCapacity(void* data, void* inlineArea, int inlineSlots, int oldCapacity, int newCapacity,
                  size_t elementSize);

} // namespace arrayStorage

template <class T>
class CArray
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "CArray holds plain values; arrays of owned objects destroy them themselves");

public:
    static constexpr int kInlineBytes = 64;
    static constexpr int kInlineSlots = kInlineBytes / int(sizeof(T));

    // Capacity 0, no slots, count 0. Allocates nothing.
    CArray() noexcept {}
    // A copy whose capacity is exactly the other's count (inline when that fits).
    CArray(const CArray& other);
    // Count 0, capacity grown by the growth rule until it holds the other's count, then the
    // other's elements copied in order.
    CArray& operator=(const CArray& other);
    // Gives a pool block back; the elements themselves need no destruction.
    ~CArray();

    int count() const { return mCount; }
    int capacity() const { return mCapacity; }
    bool isEmpty() const { return mCount == 0; }
    // True while the slots are the inline area (or the array has never been sized).
    bool usesInlineStorage() const { return mData == nullptr || mData == inlineArea(); }

    // The slots; null before the first sizing.
    T* data() { return mData; }
    const T* data() const { return mData; }
    T& operator[](int index)
    {
        assert(index >= 0 && index < mCount);
        return mData[index];
    }
    const T& operator[](int index) const
    {
        assert(index >= 0 && index < mCount);
        return mData[index];
    }
    T* begin() { return mData; }
    T* end() { return mData + mCount; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + mCount; }

    // Sets the capacity to exactly n slots (see arrayStorage::setCapacity). The count is
    // not touched; callers keep it within the capacity.
    void setCapacity(int n);
    // Grows the capacity by the growth rule until it is at least n; nothing when it is.
    void growToHold(int n);
    // Appends a copy of the value, growing once by the growth rule when full. The value
    // may be an element of this array. Returns the stored element.
    T& add(const T& value);
    // Inserts a copy of the value at the index (0..count), moving later elements up.
    void insertAt(int index, const T& value);
    // Removes the element at the index (0..count-1), moving later elements down.
    void removeAt(int index);
    // The index of the first element equal to the value, or -1.
    int find(const T& value) const;
    // Growing: capacity grown by the growth rule until it holds n, the new elements zero.
    // Shrinking: the count only. Storage is kept either way.
    void setCount(int n);
    // Count 0; storage kept.
    void clear() { mCount = 0; }

private:
    void* inlineArea() { return mInline; }
    const void* inlineArea() const { return mInline; }

    int32_t mCapacity = 0;
    T* mData = nullptr;
    alignas(T) unsigned char mInline[kInlineBytes];
    int32_t mCount = 0;
};

template <class T>
CArray<T>::CArray(const CArray& other)
{
    setCapacity(other.mCount);
    if (other.mCount > 0)
        std::memcpy(static_cast<void*>(mData), other.mData, size_t(other.mCount) * sizeof(T));
    mCount = other.mCount;
}

template <class T>
CArray<T>& CArray<T>::operator=(const CArray& other)
{
    if (this == &other)
        return *this;
    mCount = 0;
    growToHold(other.mCount);
    if (other.mCount > 0)
        std::memcpy(static_cast<void*>(mData), other.mData, size_t(other.mCount) * sizeof(T));
    mCount = other.mCount;
    return *this;
}

template <class T>
CArray<T>::~CArray()
{
    if (!usesInlineStorage())
        CZekMemAllocator::free(mData);
}

template <class T>
void CArray<T>::setCapacity(int n)
{
    assert(n >= 0);
    mData = static_cast<T*>(
        arrayStorage::setCapacity(mData, mInline, kInlineSlots, mCapacity, n, sizeof(T)));
    mCapacity = n;
}

template <class T>
void CArray<T>::growToHold(int n)
{
    if (mCapacity >= n)
        return;
    int capacity = mCapacity;
    while (capacity < n)
        capacity = arrayStorage::grownCapacity(capacity);
    setCapacity(capacity);
}

template <class T>
T& CArray<T>::add(const T& value)
{
    if (mCount == mCapacity) {
        const T copy = value; // the value may live in the slots about to move
        setCapacity(arrayStorage::grownCapacity(mCapacity));
        mData[mCount] = copy;
    } else {
        mData[mCount] = value;
    }
    return mData[mCount++];
}

template <class T>
void CArray<T>::insertAt(int index, const T& value)
{
    assert(index >= 0 && index <= mCount);
    const T copy = value;
    if (mCount == mCapacity)
        setCapacity(arrayStorage::grownCapacity(mCapacity));
    if (index < mCount)
        std::memmove(static_cast<void*>(mData + index + 1), mData + index,
                     size_t(mCount - index) * sizeof(T));
    mData[index] = copy;
    ++mCount;
}

template <class T>
void CArray<T>::removeAt(int index)
{
    assert(index >= 0 && index < mCount);
    if (index < mCount - 1)
        std::memmove(static_cast<void*>(mData + index), mData + index + 1,
                     size_t(mCount - index - 1) * sizeof(T));
    --mCount;
}

template <class T>
int CArray<T>::find(const T& value) const
{
    for (int i = 0; i < mCount; ++i)
        if (mData[i] == value)
            return i;
    return -1;
}

template <class T>
void CArray<T>::setCount(int n)
{
    assert(n >= 0);
    if (n > mCount) {
        growToHold(n);
        std::memset(static_cast<void*>(mData + mCount), 0, size_t(n - mCount) * sizeof(T));
    }
    mCount = n;
}

} // namespace zek
