#pragma once
// CAudioBufferPool: the reference-counted sample buffers of one processing graph,
// recycled through free lists so that a graph in its steady state allocates nothing.
//
// 129 free lists: list c (0 to 127) holds buffers of capacity (c + 1) x 512 bytes, for
// requests of 1 to 65,536 bytes; list 128 holds larger buffers, each of the size it was
// first asked for. A request of up to 65,536 bytes whose list is empty takes the first
// free buffer of a larger list (the head of list 128 last) before a new one is made, and
// that buffer goes back to its own list; a larger request takes the smallest free buffer
// of list 128 that holds it. So a request finds a buffer whenever one that holds it is
// free, in whatever order the others were taken and given back. A free buffer is chained
// through the first pointer-sized word of its samples. Buffers go back to the system only
// when the pool is destroyed.
//
// A buffer is a 16-byte aligned area of doubles directly preceded by its header (raw
// block, pool, size class, capacity, reference count). Holders keep the sample pointer
// and reach the header backwards from it. A reused buffer is not cleared.
//
// Threads: nothing here locks. A pool and every buffer it hands out belong to the one
// audio thread that runs its graph (which also builds and rebuilds the graph's modules).
// Allocation: alloc reaches the framework allocator (CZekMemAllocator) only when no list
// from the request's class up holds a buffer; release and addRef never allocate.

#include "Core/CArray.h"
#include "Core/CZekMemAllocator.h"

#include <cstddef>
#include <cstdint>

namespace zek {

class CAudioBufferPool : public CZekMemAllocator
{
public:
    static constexpr uint32_t kClassBytes = 512;
    static constexpr uint32_t kLargeClass = 128;  // also the count of size classes
    static constexpr uint32_t kMaxClassBytes = kLargeClass * kClassBytes;  // 65,536

    // The header ahead of every buffer's samples.
    struct CHeader
    {
        void* rawBlock;          // what the framework allocator returned
        CAudioBufferPool* pool;  // where release puts the buffer
        uint32_t sizeClass;      // 0 to 127, or kLargeClass
        uint32_t capacity;       // bytes of samples
        uint32_t refCount;       // 1 while free or held once
        uint32_t unused;
    };
    static_assert(sizeof(CHeader) == 32, "the header fills the 32 bytes before the samples");

    // Every list empty. Allocates nothing.
    CAudioBufferPool() noexcept = default;
    CAudioBufferPool(const CAudioBufferPool&) = delete;
    CAudioBufferPool& operator=(const CAudioBufferPool&) = delete;
    // Frees every buffer on every list, then the pool. Buffers still held are not on a
    // list: their holders release them before the pool dies.
    ~CAudioBufferPool();

    // A buffer of at least `bytes` bytes with reference count 1: the head of its class's
    // list, else of the first larger list that has one (up to 65,536 bytes), else the
    // smallest large one that holds it, else a new one. 0 bytes counts as 1. Never null.
    double* alloc(size_t bytes) noexcept;

    // Drops one reference: at 1 the buffer goes to the head of its class's list (its count
    // stays 1), otherwise the count drops by 1. Each holder releases only its own reference.
    static void release(double* samples) noexcept;
    // One more reference, for a holder that shares the buffer instead of copying it.
    static void addRef(double* samples) noexcept { header(samples).refCount += 1; }

    static CHeader& header(double* samples) noexcept { return reinterpret_cast<CHeader*>(samples)[-1]; }
    static uint32_t capacity(double* samples) noexcept { return header(samples).capacity; }

    // The size class of a request of `bytes` (0 counts as 1): 0 to 127, or kLargeClass.
    static constexpr uint32_t sizeClassOf(size_t bytes) noexcept
    {
        if (bytes > kMaxClassBytes)
            return kLargeClass;
        return bytes ? uint32_t((bytes - 1) / kClassBytes) : 0;
    }

    // The first free buffer of a list (0 to kLargeClass), or null. For checks.
    double* freeHead(uint32_t sizeClass) const noexcept { return mFree[sizeClass]; }
    // The buffer after a free one on its list, or null. For checks.
    static double* nextFree(double* samples) noexcept;
    // Buffers this pool has made and not given back to the system, free or held. For
    // checks: every one is on a list or held by somebody.
    uint32_t bufferCount() const noexcept { return mBufferCount; }

private:
    // The head of a list, taken off it; null when the list is empty.
    double* takeFree(uint32_t sizeClass) noexcept;
    // The smallest buffer of list 128 that holds bytes, taken off it; null when none.
    double* takeSmallestLarge(size_t bytes) noexcept;

    double* mFree[kLargeClass + 1] = {};
    uint32_t mBufferCount = 0;
};

// The buffer pools of one plug-in instance, by index from 0, each made empty on its first
// request and destroyed with the table. Pool 0 is the processing graph's (every process
// keeps a pointer to the table and hands the pools on to its modules).
//
// Threads: pool requests on the thread that builds or runs the graph; no lock.
// Allocation: a request for a pool not made yet allocates it (and may grow the table).
class CAudioBufferPoolTable
{
public:
    CAudioBufferPoolTable() noexcept = default;
    CAudioBufferPoolTable(const CAudioBufferPoolTable&) = delete;
    CAudioBufferPoolTable& operator=(const CAudioBufferPoolTable&) = delete;
    // Destroys every pool; their buffers must all be back on their lists.
    ~CAudioBufferPoolTable();

    // The pool of that index (0 or more), made on first request.
    CAudioBufferPool& pool(int32_t index);
    int32_t count() const noexcept { return mPools.count(); }

private:
    CArray<CAudioBufferPool*> mPools;  // owned; null where not requested yet
};

} // namespace zek
