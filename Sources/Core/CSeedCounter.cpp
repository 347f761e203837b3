#include "Core/CSeedCounter.h"

#include "Platform/Clock.h"

#include <cstdlib>

namespace zek {

namespace {

constinit CSeedCounter gSeedCounter;

// One round: the 128-bit product of the two words, its halves folded together.
inline uint64_t mulFold(uint64_t a, uint64_t b) noexcept
{
    unsigned __int128 product = (unsigned __int128)a * b;
    return uint64_t(product) ^ uint64_t(product >> 64);
}

inline uint64_t addressBits(const void* p) noexcept
{
    return uint64_t(reinterpret_cast<uintptr_t>(p));
}

} // namespace

uint64_t CSeedCounter::mix(int64_t seconds, int64_t microseconds, const void* heapBlock,
                           const void* stackA, const void* stackB) noexcept
{
    // Each input is joined before its own round, so every one of them reaches the
    // result through at least one multiplication by a large odd constant.
    uint64_t x = mulFold(uint64_t(seconds) ^ 0x9e3779b97f4a7c15ull, 0xbf58476d1ce4e5b9ull);
    x = mulFold(x ^ uint64_t(microseconds), 0x94d049bb133111ebull);
    x = mulFold(x ^ addressBits(heapBlock), 0x243f6a8885a308d3ull);
    x = mulFold(x ^ addressBits(stackA), 0x13198a2e03707345ull);
    x = mulFold(x ^ addressBits(stackB), 0xa4093822299f31d1ull);
    return x;
}

void CSeedCounter::init() noexcept
{
    mLock.unlock();
    mBlock = std::malloc(1);
    platform::CTimeOfDay now = platform::timeOfDay();
    int stackA = 0;
    int stackB = 0;
    mValue = mix(now.seconds, now.microseconds, mBlock, &stackA, &stackB);
}

void CSeedCounter::release() noexcept
{
    std::free(mBlock);
    mBlock = nullptr;
}

uint64_t CSeedCounter::take() noexcept
{
    platform::CSpinLockGuard guard(mLock);
    return ++mValue;
}

CSeedCounter& CSeedCounter::global() noexcept
{
    return gSeedCounter;
}

} // namespace zek
