/*
 * Manages a byte buffer that stays inside the object up to kInlineBytes and moves to a pool block
 * above that.
 */
#include "Core/CDataBuffer.h"

#include "Core/CZekMemAllocator.h"

#include <cstring>

namespace zek {

CDataBuffer::~CDataBuffer()
{
    if (!isInline())
        CZekMemAllocator::free(mData);
}

// Old contents are not carried over, and the new bytes are not filled in.
void CDataBuffer::setSize(uint32_t n)
{
    if (!isInline())
        CZekMemAllocator::free(mData);
    mData = n <= kInlineBytes ? mInline : static_cast<uint8_t*>(CZekMemAllocator::alloc(n));
    mSize = n;
}

void CDataBuffer::assign(const void* bytes, uint32_t n)
{
    setSize(n);
    if (n > 0)
        std::memcpy(mData, bytes, n);
}

void CDataBuffer::takeFrom(CDataBuffer& other) noexcept
{
    if (&other == this)
        return;
    if (!isInline())
        CZekMemAllocator::free(mData);
    // Inline bytes must be copied, since they live inside other; a pool block just changes owner.
    if (other.isInline()) {
        mData = mInline;
        std::memcpy(mInline, other.mInline, other.mSize);
    } else {
        mData = other.mData;
    }
    mSize = other.mSize;
    // Stops other from freeing the block it gave away.
    other.mData = other.mInline;
    other.mSize = 0;
}

} // namespace zek
