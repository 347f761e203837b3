#pragma once
// CMarkupStringTable: the strings of one loaded compiled markup document, decoded once
// and looked up by the 16-bit ids of the document's records.
//
// The string block is the document's bytes after the two header words: N offsets (u32,
// counted from the block's start), then the UTF-8 strings, each ended by one zero byte.
// An embedded document's block is used in place (it lives as long as the program); a
// block read from a file is a pool block the table owns.
//
// Reference-counted: the loader holds one reference while it reads, and every template
// body made from the document holds one more (Core/CTemplateBody.h), so the table lives
// as long as the last of them. Not shared between threads.

#include "Core/CStringArray.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CErrorList;
class CString;

class CMarkupStringTable
{
public:
    static void* operator new(size_t n) { return CZekMemAllocator::alloc(n); }
    static void operator delete(void* block) noexcept
    {
        if (block)
            CZekMemAllocator::free(block);
    }

    // A new empty table with a reference count of 1.
    static CMarkupStringTable* create();
    CMarkupStringTable(const CMarkupStringTable&) = delete;
    CMarkupStringTable& operator=(const CMarkupStringTable&) = delete;

    // One more reference.
    void retain() { ++mRefCount; }
    // Drops one reference; the last one frees an owned block, the strings and the table.
    // The pointer is cleared. Null (or a pointer to null) does nothing.
    static void release(CMarkupStringTable** table);

    // Takes a string block of blockSize bytes holding count strings (frees an owned
    // block held before) and decodes every string. With owned, the block is a pool block
    // (CZekMemAllocator::alloc) that the table frees; otherwise it lives as long as the
    // program. Refused, leaving the table without strings (an owned block is still
    // taken), when the offsets do not fit the block or a string is not ended by a zero
    // byte inside it.
    [[nodiscard]] CErrorList* setBlock(const uint8_t* block, uint32_t blockSize, uint32_t count, bool owned);

    uint32_t count() const { return mCount; }
    // The string of an id, or null when the id is not below count.
    const CString* string(uint32_t id) const { return id < mCount ? mStrings.at(int(id)) : nullptr; }
    // True when the block lies in a static resource.
    bool isInPlace() const { return mInPlace != 0; }
    int32_t refCount() const { return mRefCount; }

private:
    CMarkupStringTable() = default;
    ~CMarkupStringTable();
    void freeBlock();

    int32_t mRefCount = 1;
    uint32_t mCount = 0;
    const uint8_t* mBlock = nullptr;
    uint8_t mInPlace = 0;
    CStringArray mStrings;
};

} // namespace zek
