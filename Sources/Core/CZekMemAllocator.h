#pragma once
// The framework's pool allocator. Every allocation the framework makes for itself goes
// through it: blocks of up to 4080 bytes come from 255 size classes of 16-byte
// granularity with lock-free free lists; larger blocks come from the system allocator
// behind a small header. Safe from any thread; a block freed on one thread may be handed
// out on another. Allocation never fails (the result is never null).

#include <cstddef>

namespace zek {

class CZekMemAllocator
{
public:
    // A block of at least n bytes, 16-byte aligned. n = 0 gives a 16-byte block.
    static void* alloc(size_t n) noexcept;
    // Gives a block of this allocator back. Never null, each block once.
    static void free(void* block) noexcept;
    // Moves the block to one of n bytes, keeping min(old capacity, n) bytes; returns the
    // same block only when its capacity is exactly n. A null block behaves as alloc.
    static void* realloc(void* block, size_t n) noexcept;

    // Objects of derived classes live in the pool.
    static void* operator new(size_t n) { return alloc(n); }
    static void operator delete(void* block) noexcept
    {
        if (block)
            free(block);
    }
};

} // namespace zek
