#include "Core/CDataBuffer.h"

#include "Core/CZekMemAllocator.h"

namespace zek {

CDataBuffer::~CDataBuffer()
{
    if (!isInline())
        CZekMemAllocator::free(mData);
}

void CDataBuffer::setSize(uint32_t n)
{
    if (!isInline())
        CZekMemAllocator::free(mData);
    mData = n <= kInlineBytes ? mInline : static_cast<uint8_t*>(CZekMemAllocator::alloc(n));
    mSize = n;
}

} // namespace zek
