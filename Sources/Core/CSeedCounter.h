#pragma once
// The process-wide seed counter: every taker gets a distinct 64-bit seed for its noise
// generator. The start value is mixed from the time of day and a few addresses so that
// it differs between loads; takers then count up from it, so no two takers in one
// process receive the same seed.

#include "Platform/SpinLock.h"

#include <cstdint>

namespace zek {

class CSeedCounter
{
public:
    constexpr CSeedCounter() noexcept = default;
    CSeedCounter(const CSeedCounter&) = delete;
    CSeedCounter& operator=(const CSeedCounter&) = delete;

    // Allocates the one-byte heap block whose address joins the mix and computes the
    // start value. Loading thread only, before any taker.
    void init() noexcept;
    // Frees the heap block. Unloading thread only, after every taker.
    void release() noexcept;

    // The next seed: the value plus 1, kept as the new value. Any thread; spins briefly.
    uint64_t take() noexcept;

    // The current value (the last seed handed out, or the start value), for checks.
    uint64_t value() const noexcept { return mValue; }

    // Folds the time of day and three addresses into a 64-bit value through rounds of
    // 64 x 64 -> 128-bit multiplications whose halves are joined by exclusive-or.
    static uint64_t mix(int64_t seconds, int64_t microseconds, const void* heapBlock,
                        const void* stackA, const void* stackB) noexcept;

    // The process-wide counter, set up by the static initialiser.
    static CSeedCounter& global() noexcept;

private:
    platform::CSpinLock mLock;
    uint64_t mValue = 0;
    void* mBlock = nullptr;
};

} // namespace zek
