/*
 * Serves every element type through untyped bytes; the caller must store the returned pointer,
 * because the slots may have moved.
 */
#include "Core/CArray.h"

namespace zek::arrayStorage {

void* setCapacity(void* data, void* inlineArea, int inlineSlots, int oldCapacity, int newCapacity,
                  size_t elementSize)
{
    const size_t bytes = size_t(newCapacity) * elementSize;
    if (data == nullptr)
        return newCapacity <= inlineSlots ? inlineArea : CZekMemAllocator::alloc(bytes);
    if (data == inlineArea) {
        if (newCapacity <= inlineSlots)
            return inlineArea;
        void* block = CZekMemAllocator::alloc(bytes);
        // The element count is unknown here, so the whole old capacity is copied: 4-byte elements
        // growing 12 to 20 copy 48 bytes into an 80-byte block.
        if (oldCapacity > 0)
            std::memcpy(block, inlineArea, size_t(oldCapacity) * elementSize);
        return block;
    }
    // Once in a pool block, always in a pool block.
    return CZekMemAllocator::realloc(data, bytes);
}

} // namespace zek::arrayStorage
