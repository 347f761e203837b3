/*
 * Moves the buffer between its inline array and a pool block; mValues pointing at mInline is the
 * test for whether there is a block to free.
 */
#include "Core/CValueBuffer.h"

#include "Core/CZekMemAllocator.h"

#include <cstring>

namespace zek {

CValueBuffer::~CValueBuffer()
{
    if (!isInline())
        CZekMemAllocator::free(mValues);
}

void CValueBuffer::setSize(uint32_t count)
{
    if (!isInline())
        CZekMemAllocator::free(mValues);
    mValues = count <= kInlineValues ? mInline
                                     : static_cast<double*>(CZekMemAllocator::alloc(size_t(count) * sizeof(double)));
    mCount = count;
}

void CValueBuffer::assign(const double* values, uint32_t count)
{
    setSize(count);
    // With count 0 the values pointer is not read, so it may be null.
    if (count > 0)
        std::memcpy(mValues, values, size_t(count) * sizeof(double));
}

} // namespace zek
