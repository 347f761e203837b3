#pragma once
// CStringArray: an array of owned strings. The slots are a CArray of CString pointers
// (8 of them inline); each string is a pool object created by the array and destroyed
// by it (its character block first, then the string object). A slot may hold null;
// every operation that destroys strings skips null slots.
//
// Capacity grows by the arrays' rule c -> c + c * 10 / 16 + 1.
//
// Threads: no lock. Whoever shares an array between threads guards it.
// Allocation: from the pool allocator, for every string added and when the slots grow.
// Pointers to the strings stay valid until the string is removed or the array is
// cleared, shrunk, assigned or destroyed; the slots themselves move when they grow.

#include "Core/CArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace zek {

class CStringArray
{
public:
    static constexpr int kInlineSlots = CArray<CString*>::kInlineSlots;

    // Capacity 0, no slots, count 0. Allocates nothing.
    CStringArray() noexcept = default;
    // Capacity exactly the other's count (inline when at most 8), then copies of its
    // strings in order (a null slot stays null).
    CStringArray(const CStringArray& other);
    // assign(other).
    CStringArray& operator=(const CStringArray& other);
    // Destroys the strings from the last to the first, then gives the slots back.
    ~CStringArray();

    int count() const { return mSlots.count(); }
    int capacity() const { return mSlots.capacity(); }
    bool isEmpty() const { return mSlots.isEmpty(); }
    // True while the slots are the inline area (or the array has never been sized).
    bool usesInlineStorage() const { return mSlots.usesInlineStorage(); }

    // The string at an index below count (null for a null slot).
    CString* at(int index) { return mSlots[index]; }
    const CString* at(int index) const { return mSlots[index]; }
    // The string at an index below count; the slot must not be null.
    CString& operator[](int index) { return *mSlots[index]; }
    const CString& operator[](int index) const { return *mSlots[index]; }

    // Appends a new string copied from the text; grows once by the growth rule when
    // full. Returns the new string.
    CString* add(const CString& text);
    CString* add(const char* text);
    // Appends a new empty string and returns it.
    CString* addNew();
    // Destroys the strings from the last to the first; count 0; storage kept.
    void clear();
    // Growing: capacity grown by the growth rule until it holds n, new empty strings
    // appended up to n. Shrinking: the strings from index count - 1 down to n
    // destroyed. Storage kept either way.
    void setCount(int n);
    // Destroys the string at the index (below count; not checked in release builds)
    // and moves the later strings down by one.
    void removeAt(int index);
    // Destroys this array's strings (last to first), grows the capacity by the growth
    // rule until it holds the other's count, then appends copies of the other's
    // strings in order. Assigning an array to itself changes nothing.
    void assign(const CStringArray& other);

private:
    CString* append(CString* string);
    void destroyFrom(int first);

    CArray<CString*> mSlots;
};

} // namespace zek
