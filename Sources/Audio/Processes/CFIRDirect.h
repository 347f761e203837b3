#pragma once
// CFIRDirect: a short FIR kernel run in direct form, sample by sample, with no latency:
// the head of the FIR module's zero-latency mode (its first taps, at most 64), which a
// partitioned convolution of the remaining taps completes.
//
// The delay line holds every sample twice, at p and at p + L, so the L newest samples
// always lie contiguous at d[p .. p + L - 1], newest first, and each output is one plain
// dot product with the taps.
//
// Priming: before its first output, and again after setPrimePending, the head takes its
// input as having been constant at the value of the next first sample for all time, as
// the convolution stages do: the output starts at that value times the tap sum.
//
// Threads: belongs to the one audio thread that runs and rebuilds its module; no lock.
// Allocation: the constructor takes two buffers from the CAudioBufferPool (the taps and
// the delay line); process allocates nothing; the destructor gives both back. The pool
// must outlive the head.

#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CAudioBufferPool;

class CFIRDirect : public CZekMemAllocator
{
public:
    // Copies taps[0 .. tapCount - 1] (read during the call only). Prime pending.
    CFIRDirect(CAudioBufferPool* pool, const double* taps, uint32_t tapCount) noexcept;
    CFIRDirect(const CFIRDirect&) = delete;
    CFIRDirect& operator=(const CFIRDirect&) = delete;
    ~CFIRDirect();

    // Filters count input samples and writes them to output, or adds them to it. Primes
    // first when prime is pending; a count of 0 does nothing. Without taps it writes
    // zeros (or adds nothing). Input and output do not overlap.
    // Audio thread; no lock, no allocation.
    void process(const double* input, double* output, uint32_t count) noexcept;
    void processAdding(const double* input, double* output, uint32_t count) noexcept;

    // Re-arms priming (the module's reset).
    void setPrimePending() noexcept { mPrimePending = 1; }
    // The steady state of silence now, whatever came before: where a signal starts.
    void primeAtRest() noexcept { prime(0.0); }

    uint32_t tapCount() const noexcept { return mTapCount; }

private:
    // The delay line as if the input had always been x0; prime no longer pending.
    void prime(double x0) noexcept;
    template <bool Adding>
    void run(const double* input, double* output, uint32_t count) noexcept;

    uint8_t mPrimePending = 1;
    double* mTaps = nullptr;       // L taps
    uint32_t mTapCount = 0;        // L
    double* mDelayLine = nullptr;  // 2L samples
    uint32_t mPosition = 0;        // p, 0 .. L - 1: where the next sample goes
};

} // namespace zek
