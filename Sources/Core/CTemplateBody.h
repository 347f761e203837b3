#pragma once
// CTemplateBody: what a run-time template object keeps of its markup. The body is the
// template's root element as compiled (the class tag id as u32, then the element node
// with its attributes and children); objects made from the template read it in their
// init (attributes) and initRuntime (children) passes (Core/CObject.h).
//
// The bytes of a body from an embedded document are used in place; a body from a file
// document is copied (up to 64 bytes inside the record, else a pool block). The body
// holds a reference on its document's string table. Owned by its template object, which
// destroys it with itself or when it gets another body.

#include "Core/CDataBuffer.h"
#include "Core/CMarkupCursor.h"
#include "Core/CString.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CMarkupStringTable;

class CTemplateBody
{
public:
    static void* operator new(size_t n) { return CZekMemAllocator::alloc(n); }
    static void operator delete(void* block) noexcept
    {
        if (block)
            CZekMemAllocator::free(block);
    }

    // A body of the objects of classTag over length bytes: in place it points at them
    // (they must live as long as the program), otherwise it copies them. Takes a
    // reference on the table.
    CTemplateBody(const CString& classTag, const uint8_t* bytes, uint32_t length, bool inPlace,
                  CMarkupStringTable* table);
    // Releases the string table reference, then the tag and the copy.
    ~CTemplateBody();
    CTemplateBody(const CTemplateBody&) = delete;
    CTemplateBody& operator=(const CTemplateBody&) = delete;

    // The type tag of the objects made from the template.
    const CString& classTag() const { return mClassTag; }
    // A cursor over the body's bytes, from its first byte (the leading class tag word).
    CMarkupCursor cursor() const { return CMarkupCursor(mBytes, mLength); }
    CMarkupStringTable* stringTable() const { return mTable; }
    bool isInPlace() const { return mInPlace != 0; }
    uint32_t length() const { return mLength; }
    const uint8_t* bytes() const { return mBytes; }

private:
    CDataBuffer mCopy;
    uint8_t mInPlace;
    const uint8_t* mBytes;
    uint32_t mLength;
    CString mClassTag;
    CMarkupStringTable* mTable;
};

} // namespace zek
