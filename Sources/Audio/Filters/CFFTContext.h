#pragma once
// CFFTContext: the set-up of one unscaled real FFT order for the partitioned convolution
// (CFFTConvolver.h): the engine's record, its memory and a work buffer for the
// transforms.
//
// Contexts are shared through a per-order cache of idle contexts: the process-wide
// table of start-up items 39 and 40 (Core/CFftSetupTable.h), whose entry for an order
// heads that order's list. acquire takes the head of the list, or sets up a new context
// when the list is empty; release puts a context back at the head. A context is never
// destroyed while the program runs: the table destroys the idle ones at unload, and a
// context still held then is its holder's fault.
//
// Threads: acquire and release may be called from any thread, the audio thread
// included; both hold the table's mutex, acquire also while a new context is set up
// (pool allocations and the engine's set-up, once per context). Between acquire and
// release a context belongs to its holder alone; its transforms use its own work
// buffer, so contexts of one order transform on several threads at once.

#include "Core/CFftSetupTable.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

struct FftRealSpec;

class CFFTContext final : public CFftSetup, public CZekMemAllocator
{
public:
    // Frees the record's memory and work buffer, then every context chained behind this
    // one in the cache (the table deletes only the head of each order's list).
    ~CFFTContext() override;

    // An idle context of the order (5 to 15 for the convolution's stages; at most 28),
    // set up on first use. Never null.
    static CFFTContext* acquire(uint32_t order) noexcept;
    // Gives the context back to the cache of its order; null does nothing.
    static void release(CFFTContext* context) noexcept;

    uint32_t order() const noexcept { return mOrder; }
    uint32_t pointCount() const noexcept { return mPointCount; }  // M = 2^order
    double reciprocal() const noexcept { return mReciprocal; }    // 1/M
    const FftRealSpec* spec() const noexcept { return mSpec; }
    // Null when the order's transforms need none.
    uint8_t* workBuffer() const noexcept { return mWorkBuffer; }

    // Contexts set up since load, all orders together. For diagnostics and tests.
    static uint64_t setUpCount() noexcept;

private:
    explicit CFFTContext(uint32_t order) noexcept;
    static CFFTContext* setUp(uint32_t order) noexcept;

    uint32_t mOrder;
    uint32_t mPointCount;
    double mReciprocal;
    CFFTContext* mCacheNext = nullptr;  // only while idle in the cache
    FftRealSpec* mSpec = nullptr;
    uint8_t* mSpecMemory = nullptr;
    uint8_t* mWorkBuffer = nullptr;
};

} // namespace zek
