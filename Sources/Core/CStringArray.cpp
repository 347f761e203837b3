#include "Core/CStringArray.h"

#include <cassert>
#include <new>

namespace zek {

namespace {

// Strings are pool objects of their own, so their addresses survive the slots moving.
CString* newString(const CString& text)
{
    return new (CZekMemAllocator::alloc(sizeof(CString))) CString(text);
}

CString* newString(const char* text)
{
    return new (CZekMemAllocator::alloc(sizeof(CString))) CString(text);
}

CString* newEmptyString()
{
    return new (CZekMemAllocator::alloc(sizeof(CString))) CString();
}

// The string gives its character block back, then its own block goes.
void destroyString(CString* string)
{
    if (!string)
        return;
    string->~CString();
    CZekMemAllocator::free(string);
}

} // namespace

CStringArray::CStringArray(const CStringArray& other)
{
    mSlots.setCapacity(other.count());
    for (int i = 0; i < other.count(); ++i) {
        const CString* source = other.mSlots[i];
        mSlots.add(source ? newString(*source) : nullptr);
    }
}

CStringArray& CStringArray::operator=(const CStringArray& other)
{
    assign(other);
    return *this;
}

CStringArray::~CStringArray()
{
    destroyFrom(0);
}

CString* CStringArray::append(CString* string)
{
    // CArray::add grows once by the growth rule when count equals capacity.
    return mSlots.add(string);
}

CString* CStringArray::add(const CString& text)
{
    // The text may be one of this array's strings: the copy is made before the slots move.
    return append(newString(text));
}

CString* CStringArray::add(const char* text)
{
    return append(newString(text));
}

CString* CStringArray::addNew()
{
    return append(newEmptyString());
}

void CStringArray::destroyFrom(int first)
{
    for (int i = mSlots.count() - 1; i >= first; --i)
        destroyString(mSlots[i]);
    mSlots.setCount(first);
}

void CStringArray::clear()
{
    destroyFrom(0);
}

void CStringArray::setCount(int n)
{
    assert(n >= 0);
    if (n < mSlots.count()) {
        destroyFrom(n);
        return;
    }
    mSlots.growToHold(n);
    while (mSlots.count() < n)
        mSlots.add(newEmptyString());
}

void CStringArray::removeAt(int index)
{
    assert(index >= 0 && index < mSlots.count());
    destroyString(mSlots[index]);
    mSlots.removeAt(index);
}

void CStringArray::assign(const CStringArray& other)
{
    if (this == &other)
        return;
    destroyFrom(0);
    mSlots.growToHold(other.count());
    for (int i = 0; i < other.count(); ++i) {
        const CString* source = other.mSlots[i];
        mSlots.add(source ? newString(*source) : nullptr);
    }
}

} // namespace zek
