/*
 * Turns the string block of a document into an array of decoded strings, so that a later lookup
 * only indexes that array. The block is taken over before anything in it is checked, and the count
 * is set last, so lookups by id find nothing until every string has been decoded. Releasing the
 * last reference runs the destructor, which gives back an owned block.
 */
#include "Core/CMarkupStringTable.h"

#include "Core/ByteOrder.h"
#include "Core/CErrorList.h"
#include "Core/CString.h"

#include <cstring>

namespace zek {

CMarkupStringTable* CMarkupStringTable::create()
{
    return new CMarkupStringTable();
}

CMarkupStringTable::~CMarkupStringTable()
{
    freeBlock();
}

void CMarkupStringTable::release(CMarkupStringTable** table)
{
    if (!table || !*table)
        return;
    CMarkupStringTable* record = *table;
    *table = nullptr;
    if (record->mRefCount > 1) {
        --record->mRefCount;
        return;
    }
    delete record;
}

void CMarkupStringTable::freeBlock()
{
    if (mBlock && !mInPlace)
        CZekMemAllocator::free(const_cast<uint8_t*>(mBlock));
    mBlock = nullptr;
}

CErrorList* CMarkupStringTable::setBlock(const uint8_t* block, uint32_t blockSize, uint32_t count, bool owned)
{
    freeBlock();
    mBlock = block;
    mInPlace = owned ? 0 : 1;
    mStrings.clear();
    mCount = 0;

    // The product is formed in 64 bits: a count of 1073741824 times 4 would wrap to 0 in 32 bits
    // and pass.
    if (uint64_t(count) * 4 > blockSize)
        return ZEK_ERROR("@zekstr_CMarkupStringTable_setBlock_TooManyStrings The offsets of %1 strings do not fit a string block of %2 bytes.",
                         CString::fromInt64(count), CString::fromInt64(blockSize));
    mStrings.setCount(int(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = block + 4 * size_t(i);
        const uint32_t offset = readU32LE(entry);
        // The search stops at the block's end. With 12 bytes and offset 8, a zero at 11 gives a
        // length of 3; offset 12 is refused before any byte is read.
        const void* zero = offset < blockSize ? std::memchr(block + offset, 0, blockSize - offset) : nullptr;
        if (!zero) {
            mStrings.clear();
            return ZEK_ERROR("@zekstr_CMarkupStringTable_setBlock_BadString String %1 at offset %2 does not end inside the string block of %3 bytes.",
                             CString::fromInt64(i), CString::fromInt64(offset), CString::fromInt64(blockSize));
        }
        const char* text = reinterpret_cast<const char*>(block + offset);
        mStrings[int(i)].setFromUTF8(text, int32_t(static_cast<const char*>(zero) - text));
    }
    mCount = count;
    return nullptr;
}

} // namespace zek
