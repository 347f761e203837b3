#pragma once
// CDirectConvolver: what CFFTConvolver computes (the input convolved with the kernel,
// delayed by the first block B, primed the same way), taken tap by tap in direct form:
// for kernels so short that the transforms cost more than the dot products (isCheaper).
//
// The delay line keeps the last B + T - 1 input samples (T taps) before the samples of
// the call, so every output is one dot product over contiguous memory
// (DirectConvolutionKernels.h, at the widest width the processor runs).
//
// Zero-stuffed input (the two-times interpolator's: every other sample exactly zero):
// while every sample an output meets follows that pattern, the zeros are skipped, each
// output taking only the taps of its phase (polyphase form; both phases in one pass over
// the line's nonzero samples, written in place); the outputs are those of the full dot
// products (a product with an exact zero adds nothing), signs of zero aside.
// The pattern is checked on the input as it arrives, at the cost of one comparison per
// other sample.
//
// Kept outputs (a two-times decimator's: it keeps every other output of its filter): a
// call may say that only the outputs of one parity of the call's positions are needed;
// each of those is then taken from the taps of each phase over every other line sample
// (polyphase form: two dot products of half the length), and the others are written as
// zero. The kept outputs are those of the full dot products up to rounding (the two
// halves are summed apart).
//
// Priming: before its first output, and again after setPrimePending, the convolver takes
// its input as having been constant at the value of the next first sample for all time:
// the output starts at that value times the tap sum (to rounding).
//
// Threads: belongs to the one audio thread that runs and rebuilds it; no lock.
// Allocation: the constructor takes three buffers from the CAudioBufferPool (the reversed
// taps, the line and the polyphase forms' taps and line scratch, sized for calls of any
// length); process allocates nothing; the destructor gives them back. The pool must
// outlive the convolver.

#include "Audio/Filters/DirectConvolutionKernels.h"
#include "Core/CZekMemAllocator.h"

#include <atomic>
#include <cstdint>

namespace zek {

class CAudioBufferPool;

class CDirectConvolver : public CZekMemAllocator
{
public:
    // The samples one dot-product pass handles; longer calls run in passes.
    static constexpr uint32_t kPass = 512;
    // The longest kernel for which direct form beats the partitioned convolution at the
    // first blocks the product uses (measured with bench ProductStage/FIR on dense input,
    // three runs: 65 taps at block 32 direct in 0.83-0.88 of the partitioned time, 96 taps
    // in 1.1-1.5 of it; zero-stuffed input halves the direct form's work).
    static constexpr uint32_t kMaxTaps = 72;

    // True when a kernel of taps taps runs faster in direct form than partitioned (and
    // direct form is enabled).
    static bool isCheaper(uint32_t taps) noexcept
    {
        return taps > 0 && taps <= kMaxTaps && sEnabled.load(std::memory_order_relaxed);
    }
    // On at start. Off, isCheaper says no to every kernel, so filters built afterwards are
    // all partitioned: for tests and the benchmark, to compare with that path.
    static void setEnabled(bool enabled) noexcept { sEnabled.store(enabled, std::memory_order_relaxed); }
    // On at start. Off, every call computes every output whatever it keeps: for tests and
    // the benchmark, to compare with that path.
    static void setKeptPhaseEnabled(bool enabled) noexcept
    {
        sKeptPhaseEnabled.store(enabled, std::memory_order_relaxed);
    }

    // Copies kernel[0 .. taps - 1] (read during the call only); taps >= 1. Prime pending.
    CDirectConvolver(CAudioBufferPool* pool, uint32_t delay, const double* kernel, uint32_t taps) noexcept;
    CDirectConvolver(const CDirectConvolver&) = delete;
    CDirectConvolver& operator=(const CDirectConvolver&) = delete;
    ~CDirectConvolver();

    // Writes count output samples for count input samples. Primes first when prime is
    // pending; a count of 0 does nothing. Input and output do not overlap. keptPhase 0 or
    // 1: only outputs j with j % 2 == keptPhase are needed, the others are zero (zero
    // skipping, where the input allows it, computes them all at the same cost); any other
    // value: every output. Audio thread; no lock, no allocation.
    void process(const double* input, double* output, uint32_t count, int32_t keptPhase = -1) noexcept;

    // Re-arms priming (the module's reset).
    void setPrimePending() noexcept { mPrimePending = 1; }
    // The steady state of silence now, whatever came before: where a signal starts.
    void primeAtRest() noexcept { prime(0.0); }

    uint32_t tapCount() const noexcept { return mTapCount; }
    // True when the last pass of the last process call skipped the zeros of its input.
    bool lastPassSkippedZeros() const noexcept { return mLastPassSkippedZeros; }
    // True when the last pass of the last process call computed only the kept outputs.
    bool lastPassKeptOnePhase() const noexcept { return mLastPassKeptOnePhase; }
    uint32_t delay() const noexcept { return mDelay; }

private:
    // The line as if the input had always been x0; prime no longer pending.
    void prime(double x0) noexcept;
    // Follows the zero pattern over n fresh samples.
    void noteZeros(const double* fresh, uint32_t n) noexcept;
    // The pass's n outputs from the line's nonzero samples and the taps of each phase.
    void convolveSkippingZeros(double* output, uint32_t n) noexcept;
    // The pass's outputs j = phase + 2k from each phase's taps over every other line
    // sample; the others zero.
    void convolveKeptPhase(double* output, uint32_t n, uint32_t phase) noexcept;
    // *y = the dot product of count taps (0: none) with x[0 .. count - 1].
    void convolveOne(const double* taps, uint32_t count, const double* x, double* y) const noexcept;

    uint8_t mPrimePending = 1;
    uint32_t mTapCount = 0;        // T
    uint32_t mDelay = 0;           // B
    uint32_t mHistory = 0;         // B + T - 1
    double* mReversedTaps = nullptr;
    double* mLine = nullptr;       // mHistory + kPass samples
    DirectConvolveFunction mConvolve = nullptr;
    DirectConvolvePairsFunction mConvolvePairs = nullptr;
    // Polyphase form: the even then the odd reversed taps, then the scratch of a pass
    // (the line's samples of each parity): one pool buffer.
    double* mPhaseTaps = nullptr;
    double* mSparseLine = nullptr;
    double* mOtherSparseLine = nullptr; // the kept outputs' second phase
    uint32_t mSparseLineCapacity = 0;
    uint32_t mParity = 0;      // stream parity of the next input sample
    uint32_t mZeroParity = 0;  // stream parity of the zeros of the pattern
    uint32_t mZeroRun = 0;     // newest samples that follow the pattern
    bool mLastPassSkippedZeros = false;
    bool mLastPassKeptOnePhase = false;

    static std::atomic<bool> sEnabled;
    static std::atomic<bool> sKeptPhaseEnabled;
};

} // namespace zek
