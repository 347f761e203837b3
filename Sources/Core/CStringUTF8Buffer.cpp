/*
 * Keeps bytes inside the object until a size above 64 moves them to a pool block; the data pointer
 * alone tells which storage is in use.
 */
#include "Core/CStringUTF8Buffer.h"

#include "Core/CZekMemAllocator.h"

#include <cstring>

namespace zek {

CStringUTF8Buffer::CStringUTF8Buffer(CStringUTF8Buffer&& other) noexcept : mSize(other.mSize), mData(other.mData)
{
    // The copied pointer would still aim into other, so the inline bytes are copied and the
    // pointer is set to this object's own area.
    if (other.isInline()) {
        std::memcpy(mInline, other.mInline, sizeof mInline);
        mData = mInline;
    }
    other.mSize = 0;
    other.mData = nullptr;
}

CStringUTF8Buffer::~CStringUTF8Buffer()
{
    if (mData && !isInline())
        CZekMemAllocator::free(mData);
}

void CStringUTF8Buffer::setSize(int32_t n)
{
    if (n < 0)
        n = 0;
    if (!mData) {
        mData = n <= kInlineBytes ? mInline : static_cast<uint8_t*>(CZekMemAllocator::alloc(size_t(n)));
    } else if (isInline()) {
        if (n > kInlineBytes) {
            auto* block = static_cast<uint8_t*>(CZekMemAllocator::alloc(size_t(n)));
            std::memcpy(block, mInline, size_t(mSize));
            mData = block;
        }
    } else {
        mData = static_cast<uint8_t*>(CZekMemAllocator::realloc(mData, size_t(n)));
    }
    mSize = n;
}

} // namespace zek
