// Temporary stand-in until the size classes land: the system allocator behind the same
// interface.
#include "Core/CZekMemAllocator.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace zek {

void* CZekMemAllocator::alloc(size_t n) noexcept { return std::aligned_alloc(16, n < 16 ? 16 : (n + 15) & ~size_t(15)); }

void CZekMemAllocator::free(void* block) noexcept { std::free(block); }

void* CZekMemAllocator::realloc(void* block, size_t n) noexcept
{
    void* moved = alloc(n);
    if (block) {
        size_t old = malloc_usable_size(block);
        std::memcpy(moved, block, old < n ? old : n);
        free(block);
    }
    return moved;
}

} // namespace zek
