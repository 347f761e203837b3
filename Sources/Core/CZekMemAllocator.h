#pragma once
// The framework's pool allocator. Every allocation the framework makes for itself goes
// through it: blocks of up to 4080 bytes come from 255 size classes of 16-byte
// granularity with lock-free free lists; larger blocks come from the system allocator
// behind a small header. Safe from any thread; a block freed on one thread may be handed
// out on another. Allocation never fails (the result is never null).
//
// The class table is set up by the static initialiser (Core/CStaticInit.h) before
// anything allocates, and its chunks are released by that initialiser's exit handler.
// Pooled memory never goes back to the system before then.
//
// Block layout. Every block is 16-byte aligned and the byte just before it says where it
// came from: a class index 0..254 for a pooled block, 255 for a large block. A large
// block also keeps its requested size (u64 little-endian) in the 8 bytes before that
// byte, and the byte before those holds its own distance from the system allocation's
// start.

#include "Platform/AtomicLifo.h"
#include "Platform/SpinLock.h"

#include <cstddef>
#include <cstdint>

namespace zek {

class CZekMemAllocator
{
public:
    static constexpr unsigned kClassCount = 255;
    static constexpr size_t kMaxPooledSize = 4080;  // capacity of the last class
    static constexpr uint8_t kLargeBlockTag = 255;  // header byte of a large block

    // The class of an n-byte request (0 bytes is class 0); above 254 means a large block.
    // Usable at compile time for fixed sizes.
    static constexpr size_t sizeClassOf(size_t n) noexcept { return n ? (n - 1) >> 4 : 0; }
    static constexpr size_t capacityOfClass(size_t sizeClass) noexcept { return (sizeClass + 1) * 16; }

    // A block of at least n bytes, 16-byte aligned. n = 0 gives a 16-byte block.
    // Lock-free unless the class has to be refilled. Never null.
    static void* alloc(size_t n) noexcept;
    // Gives a block of this allocator back. Never null, each block once. Lock-free.
    static void free(void* block) noexcept;
    // Moves the block to one of n bytes, keeping min(old capacity, n) bytes; returns the
    // same block only when its capacity is exactly n. A null block behaves as alloc.
    static void* realloc(void* block, size_t n) noexcept;

    // The large-block path of alloc (n above 4080): a system allocation of n + 25 bytes.
    static void* allocLarge(size_t n) noexcept;

    // One size class: its free list and the chunks its blocks were carved from.
    class CSizeClass
    {
    public:
        constexpr CSizeClass() noexcept = default;
        // Gives every chunk of the class back to the system allocator. Blocks of the
        // class must no longer be in use.
        ~CSizeClass();
        CSizeClass(const CSizeClass&) = delete;
        CSizeClass& operator=(const CSizeClass&) = delete;

        // Sets the record up for blocks of size bytes (below 17 counts as 16, otherwise
        // rounded down to a multiple of 16) carrying the header byte index. The record
        // must be empty (freshly constructed). Loading thread only.
        void init(size_t size, uint8_t index) noexcept;

        // Block capacity in bytes.
        size_t capacity() const noexcept { return size_t(stride) - 16; }

        platform::CSpinLock lock;    // held only while the class is refilled
        uint64_t maxBatch = 0;       // batch growth stops once batch reaches this
        uint64_t stride = 0;         // distance between blocks in a chunk: capacity + 16
        uint64_t batch = 0;          // blocks the next refill carves
        void* chunks = nullptr;      // newest chunk first, linked through its first 8 bytes
        platform::CAtomicLifo freeList;  // free blocks, linked through their first 8 bytes
        uint8_t index = 0;           // header byte of every block of the class
    };

    // The slow path of alloc, when the class's free list was found empty: carves a new
    // chunk of batch blocks, keeps the lowest one for the caller and pushes the others
    // (the highest address comes out first). A thread that finds another refilling spins
    // and leaves with the first block that appears on the free list instead. Any thread;
    // allocates from the system while holding the class's lock.
    static void* refill(CSizeClass& sizeClass) noexcept;

    // Read-only view of the process-wide record of class index (0..254), for checks.
    static const CSizeClass& sizeClass(size_t index) noexcept;

    // Large-block layout inside a system allocation of n + 25 bytes: fills the header and
    // returns the block. allocationStart gives the allocation back from the block.
    static void* placeLarge(void* allocation, size_t n) noexcept;
    static void* allocationStart(void* largeBlock) noexcept;
    static uint64_t largeSize(const void* largeBlock) noexcept;

    // Called after every chunk allocation of every class (record, bytes allocated), under
    // the class's lock. For tests and diagnostics; null (the default) removes the hook.
    using ChunkHook = void (*)(const CSizeClass& sizeClass, size_t bytes);
    static void setChunkHook(ChunkHook hook) noexcept;
    // Called after every system allocation of a large block (block, bytes allocated), on
    // the allocating thread. For tests and diagnostics; null (the default) removes it.
    using LargeBlockHook = void (*)(const void* block, size_t bytes);
    static void setLargeBlockHook(LargeBlockHook hook) noexcept;

    // Process-wide table, driven by the static initialiser on the loading thread:
    // clearSizeClasses empties the 255 records, initSizeClasses sets up class 0..254 for
    // 16..4080 bytes, releaseSizeClasses frees every chunk, class 254 first.
    static void clearSizeClasses() noexcept;
    static void initSizeClasses() noexcept;
    static void releaseSizeClasses() noexcept;

    // Objects of derived classes live in the pool.
    static void* operator new(size_t n) { return alloc(n); }
    static void operator delete(void* block) noexcept
    {
        if (block)
            free(block);
    }
};

} // namespace zek
