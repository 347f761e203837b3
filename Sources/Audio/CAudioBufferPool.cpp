#include "Audio/CAudioBufferPool.h"

#include <cstring>

namespace zek {

namespace {

// A raw block has room for the 32-byte header, the samples and up to 16 bytes of
// alignment: the samples start 16 bytes after (raw block + 32) rounded down to 16.
constexpr size_t kRawOverhead = 48;

double* placeBuffer(void* rawBlock, CAudioBufferPool* pool, uint32_t sizeClass, uint32_t capacity) noexcept
{
    const uintptr_t raw = reinterpret_cast<uintptr_t>(rawBlock);
    auto* samples = reinterpret_cast<double*>(((raw + 32) & ~uintptr_t(15)) + 16);
    CAudioBufferPool::CHeader& header = CAudioBufferPool::header(samples);
    header.rawBlock = rawBlock;
    header.pool = pool;
    header.sizeClass = sizeClass;
    header.capacity = capacity;
    header.refCount = 1;
    header.unused = 0;
    return samples;
}

} // namespace

double* CAudioBufferPool::nextFree(double* samples) noexcept
{
    double* next;
    std::memcpy(&next, samples, sizeof next);
    return next;
}

CAudioBufferPool::~CAudioBufferPool()
{
    for (double*& head : mFree) {
        while (double* samples = head) {
            head = nextFree(samples);
            CZekMemAllocator::free(header(samples).rawBlock);
        }
    }
}

double* CAudioBufferPool::takeFree(uint32_t sizeClass) noexcept
{
    double* samples = mFree[sizeClass];
    if (samples)
        mFree[sizeClass] = nextFree(samples);
    return samples;
}

double* CAudioBufferPool::takeSmallestLarge(size_t bytes) noexcept
{
    // The whole list is searched: which large buffer a request finds must not depend on
    // the order the others came back in.
    double* best = nullptr;
    double* bestBefore = nullptr;
    double* before = nullptr;
    for (double* samples = mFree[kLargeClass]; samples; before = samples, samples = nextFree(samples)) {
        const uint32_t capacity = header(samples).capacity;
        if (capacity >= bytes && (!best || capacity < header(best).capacity)) {
            best = samples;
            bestBefore = before;
        }
    }
    if (!best)
        return nullptr;
    double* next = nextFree(best);
    if (bestBefore)
        std::memcpy(bestBefore, &next, sizeof next);
    else
        mFree[kLargeClass] = next;
    return best;
}

double* CAudioBufferPool::alloc(size_t bytes) noexcept
{
    const uint32_t sizeClass = sizeClassOf(bytes);
    if (sizeClass < kLargeClass) {
        // The smallest free buffer that holds the request: a graph warmed with its longest
        // slices runs a host's shorter blocks, and the slices cut at parameter points,
        // from the buffers it made then, without asking the system for more.
        for (uint32_t c = sizeClass; c <= kLargeClass; ++c) {
            if (double* samples = takeFree(c))
                return samples;
        }
        const uint32_t capacity = (sizeClass + 1) * kClassBytes;
        ++mBufferCount;
        return placeBuffer(CZekMemAllocator::alloc(capacity + kRawOverhead), this, sizeClass, capacity);
    }

    if (double* samples = takeSmallestLarge(bytes))
        return samples;
    ++mBufferCount;
    return placeBuffer(CZekMemAllocator::allocLarge(bytes + kRawOverhead), this, kLargeClass, uint32_t(bytes));
}

void CAudioBufferPool::release(double* samples) noexcept
{
    CHeader& h = header(samples);
    if (h.refCount > 1) {
        h.refCount -= 1;
        return;
    }
    double*& head = h.pool->mFree[h.sizeClass];
    std::memcpy(samples, &head, sizeof head);
    head = samples;
}

CAudioBufferPoolTable::~CAudioBufferPoolTable()
{
    for (CAudioBufferPool* pool : mPools)
        delete pool;
}

CAudioBufferPool& CAudioBufferPoolTable::pool(int32_t index)
{
    if (index >= mPools.count())
        mPools.setCount(index + 1);
    if (!mPools[index])
        mPools[index] = new CAudioBufferPool;
    return *mPools[index];
}

} // namespace zek
