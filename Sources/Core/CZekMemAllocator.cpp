#include "Core/CZekMemAllocator.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef ZEK_SANITIZE
#include <sanitizer/asan_interface.h>
#endif

namespace zek {

namespace {

using CSizeClass = CZekMemAllocator::CSizeClass;

// The table lives in a union so that no destructor of its own runs at process exit or
// dlclose: its chunks are released by the initialiser's exit handler, in its place in
// the unload order, and never a second time. Constant-initialised, so it is valid before
// any dynamic initialisation runs.
union CSizeClassTable
{
    constexpr CSizeClassTable() noexcept : classes{} {}
    ~CSizeClassTable() {}
    CSizeClass classes[CZekMemAllocator::kClassCount];
};
constinit CSizeClassTable gTable;

std::atomic<CZekMemAllocator::ChunkHook> gChunkHook{nullptr};
std::atomic<CZekMemAllocator::LargeBlockHook> gLargeBlockHook{nullptr};

constexpr size_t kChunkOverhead = 24;  // chunk link + room to align the first block
constexpr size_t kHeaderReach = 25;    // a block starts at most this far into its memory
constexpr size_t kLargeOverhead = 25;

// The system allocator. Nothing in the framework expects a null block, so running out of
// memory ends the process here rather than at a write through a null pointer.
void* systemAlloc(size_t bytes) noexcept
{
    void* memory = std::malloc(bytes);
    if (!memory)
        std::abort();
    return memory;
}

inline unsigned char* alignDown16(unsigned char* p) noexcept
{
    return reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(15));
}

// While a pooled block is free only its 8-byte link is valid; the sanitizer build makes
// every later byte unreadable so that a use after free is reported. The allocator itself
// touches only the link and the header byte before the block.
inline void poisonFree(void* block, size_t capacity) noexcept
{
#ifdef ZEK_SANITIZE
    ASAN_POISON_MEMORY_REGION(static_cast<unsigned char*>(block) + 8, capacity - 8);
#else
    (void)block;
    (void)capacity;
#endif
}

inline void* handOut(void* block, size_t capacity) noexcept
{
#ifdef ZEK_SANITIZE
    ASAN_UNPOISON_MEMORY_REGION(block, capacity);
#else
    (void)capacity;
#endif
    return block;
}

inline uint8_t headerByte(const void* block) noexcept
{
    return static_cast<const uint8_t*>(block)[-1];
}

} // namespace

// ---- size classes ----------------------------------------------------------------

CSizeClass::~CSizeClass()
{
    void* chunk = chunks;
    while (chunk) {
        void* older;
        std::memcpy(&older, chunk, sizeof older);
        std::free(chunk);
        chunk = older;
    }
    chunks = nullptr;
    // The free blocks lived in the chunks.
    freeList.clear();
}

void CSizeClass::init(size_t size, uint8_t classIndex) noexcept
{
    size_t capacity = size < 17 ? 16 : size & ~size_t(15);
    index = classIndex;
    batch = 4;
    stride = capacity + 16;
    if (stride < 256)
        maxBatch = 512;
    else if (stride < 512)
        maxBatch = 256;
    else if (stride < 1024)
        maxBatch = 64;
    else
        maxBatch = 48;
}

void* CZekMemAllocator::refill(CSizeClass& sizeClass) noexcept
{
    const size_t capacity = sizeClass.capacity();
    // Another thread is carving: take the first block it pushes instead of a new chunk.
    while (!sizeClass.lock.tryLock()) {
        if (void* block = sizeClass.freeList.pop())
            return handOut(block, capacity);
        platform::cpuPause();
    }

    const size_t stride = size_t(sizeClass.stride);
    const size_t count = size_t(sizeClass.batch);
    const size_t bytes = count * stride + kChunkOverhead;
    auto* chunk = static_cast<unsigned char*>(systemAlloc(bytes));
    std::memcpy(chunk, &sizeClass.chunks, sizeof(void*));
    sizeClass.chunks = chunk;
    if (ChunkHook hook = gChunkHook.load(std::memory_order_acquire))
        hook(sizeClass, bytes);

    unsigned char* first = alignDown16(chunk + kHeaderReach);
    first[-1] = sizeClass.index;
    for (size_t i = 1; i < count; ++i) {
        unsigned char* block = first + i * stride;
        block[-1] = sizeClass.index;
        poisonFree(block, capacity);
        sizeClass.freeList.push(block);
    }

    if (sizeClass.batch < sizeClass.maxBatch)
        sizeClass.batch += sizeClass.batch * 10 / 16;

    sizeClass.lock.unlock();
    return first;
}

const CSizeClass& CZekMemAllocator::sizeClass(size_t index) noexcept
{
    return gTable.classes[index];
}

void CZekMemAllocator::setChunkHook(ChunkHook hook) noexcept
{
    gChunkHook.store(hook, std::memory_order_release);
}

void CZekMemAllocator::setLargeBlockHook(LargeBlockHook hook) noexcept
{
    gLargeBlockHook.store(hook, std::memory_order_release);
}

void CZekMemAllocator::clearSizeClasses() noexcept
{
    for (CSizeClass& record : gTable.classes)
        new (&record) CSizeClass();
}

void CZekMemAllocator::initSizeClasses() noexcept
{
    for (unsigned c = 0; c < kClassCount; ++c)
        gTable.classes[c].init(capacityOfClass(c), uint8_t(c));
}

void CZekMemAllocator::releaseSizeClasses() noexcept
{
    for (unsigned c = kClassCount; c-- > 0;)
        gTable.classes[c].~CSizeClass();
}

// ---- blocks ----------------------------------------------------------------------

void* CZekMemAllocator::alloc(size_t n) noexcept
{
    size_t c = sizeClassOf(n);
    if (c >= kClassCount)
        return allocLarge(n);
    CSizeClass& sizeClass = gTable.classes[c];
    if (void* block = sizeClass.freeList.pop())
        return handOut(block, capacityOfClass(c));
    return refill(sizeClass);
}

void CZekMemAllocator::free(void* block) noexcept
{
    uint8_t tag = headerByte(block);
    if (tag == kLargeBlockTag) {
        std::free(allocationStart(block));
        return;
    }
    poisonFree(block, capacityOfClass(tag));
    gTable.classes[tag].freeList.push(block);
}

void* CZekMemAllocator::realloc(void* block, size_t n) noexcept
{
    if (!block)
        return alloc(n);
    uint8_t tag = headerByte(block);
    size_t old = tag == kLargeBlockTag ? size_t(largeSize(block)) : capacityOfClass(tag);
    if (old == n)
        return block;
    void* moved = alloc(n);
    std::memcpy(moved, block, old < n ? old : n);
    free(block);
    return moved;
}

void* CZekMemAllocator::allocLarge(size_t n) noexcept
{
    // A size that cannot carry its header cannot be allocated either.
    if (n > SIZE_MAX - kLargeOverhead)
        std::abort();
    void* block = placeLarge(systemAlloc(n + kLargeOverhead), n);
    if (LargeBlockHook hook = gLargeBlockHook.load(std::memory_order_acquire))
        hook(block, n + kLargeOverhead);
    return block;
}

void* CZekMemAllocator::placeLarge(void* allocation, size_t n) noexcept
{
    auto* start = static_cast<unsigned char*>(allocation);
    // The byte left at block - 10 by this fill is its own distance from the start.
    for (unsigned i = 0; i < 16; ++i)
        start[i] = uint8_t(i);
    unsigned char* block = alignDown16(start + kHeaderReach);
    uint64_t size = n;
    for (unsigned i = 0; i < 8; ++i)
        block[-9 + int(i)] = uint8_t(size >> (8 * i));
    block[-1] = kLargeBlockTag;
    return block;
}

void* CZekMemAllocator::allocationStart(void* largeBlock) noexcept
{
    auto* block = static_cast<unsigned char*>(largeBlock);
    return block - 10 - block[-10];
}

uint64_t CZekMemAllocator::largeSize(const void* largeBlock) noexcept
{
    auto* block = static_cast<const unsigned char*>(largeBlock);
    uint64_t size = 0;
    for (unsigned i = 0; i < 8; ++i)
        size |= uint64_t(block[-9 + int(i)]) << (8 * i);
    return size;
}

} // namespace zek
