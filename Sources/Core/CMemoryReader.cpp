/*
 * Serves bytes from a memory block through a single position, which skipping, reading and seeking
 * all move. The calls with a fixed count check the whole request first, so a failed call leaves
 * both position and buffer as they were. The read with a count pointer shortens the request
 * instead and reports the number of bytes copied.
 */
#include "Core/CMemoryReader.h"

#include "Core/CErrorList.h"
#include "Core/CString.h"

#include <cstring>

namespace zek {

const uint8_t* CMemoryReader::getStaticData()
{
    return nullptr;
}

CErrorList* CMemoryReader::skip(int32_t count)
{
    if (count < 0)
        return ZEK_ERROR("@zekstr_CMemoryReader_skip_NegativeCount Negative byte count %1 while skipping.",
                         CString::fromInt(count));
    // The sum is formed in 64 bits, since position 10 plus count 2147483647 would overflow an
    // int32_t.
    if (int64_t(mPosition) + count > mSize)
        return ZEK_ERROR("@zekstr_CMemoryReader_skip_EOF Premature end of memory resource while skipping (pos %1, count %2, size %3).",
                         CString::fromInt(mPosition), CString::fromInt(count), CString::fromInt(mSize));
    mPosition += count;
    return nullptr;
}

CErrorList* CMemoryReader::read(void* buffer, int32_t count)
{
    if (count < 0)
        return ZEK_ERROR("@zekstr_CMemoryReader_read_NegativeCount Negative byte count %1 while reading.",
                         CString::fromInt(count));
    if (int64_t(mPosition) + count > mSize)
        return ZEK_ERROR("@zekstr_CMemoryReader_read_EOF Premature end of memory resource while reading (pos %1, count %2, size %3).",
                         CString::fromInt(mPosition), CString::fromInt(count), CString::fromInt(mSize));
    // A count of 0 never reaches memcpy, which must not be given null pointers even for zero
    // bytes.
    if (count > 0)
        std::memcpy(buffer, mData + mPosition, size_t(count));
    mPosition += count;
    return nullptr;
}

CErrorList* CMemoryReader::read(void* buffer, uint32_t* count)
{
    const int64_t left = mPosition < mSize ? int64_t(mSize) - mPosition : 0;
    // With size 10 and position 8, a request for 5 becomes 2, and the next one becomes 0.
    if (int64_t(*count) > left)
        *count = uint32_t(left);
    if (*count > 0)
        std::memcpy(buffer, mData + mPosition, *count);
    mPosition += int32_t(*count);
    return nullptr;
}

CErrorList* CMemoryReader::getPosition(uint64_t& position)
{
    position = uint64_t(mPosition);
    return nullptr;
}

CErrorList* CMemoryReader::getSize(uint64_t& size)
{
    size = uint64_t(mSize);
    return nullptr;
}

CErrorList* CMemoryReader::setPosition(uint64_t position)
{
    // Compared at full width before narrowing: 4294967296 cast to int32_t first would become 0 and
    // be accepted.
    if (position > uint64_t(mSize))
        return ZEK_ERROR("@zekstr_CMemoryReader_setPosition_seek Positioning beyond memory resource end (newpos %1, size %2).",
                         CString::fromInt64(int64_t(position)), CString::fromInt(mSize));
    mPosition = int32_t(position);
    return nullptr;
}

const uint8_t* CMemoryReaderStatic::getStaticData()
{
    return mPosition < mSize ? mData + mPosition : nullptr;
}

} // namespace zek
