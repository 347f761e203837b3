#pragma once
// CFIRChannelFilter: what runs one FIR kernel of T taps on one channel of the FIR module.
//  - Normal mode: a partitioned FFT convolution (CFFTConvolver) of all T taps with a
//    first block of B = 2^L samples (L kept within 4 .. 14); the channel is delayed by B.
//    A kernel short enough (CDirectConvolver::isCheaper) runs the same convolution in
//    direct form instead, with the same delay and priming.
//  - Zero-latency mode: a direct-form head (CFIRDirect) of the first H = min(T, 64) taps
//    and, when taps remain, a convolution of taps H .. T - 1 with 64-sample blocks. The
//    convolution delays by 64 samples, exactly the delay those taps have in the kernel,
//    so head and convolution together are the whole convolution with no added delay.
// Both start primed: the first output is the first input times the tap sum.
//
// Threads: belongs to the one audio thread that runs and rebuilds its module. build and
// clear take the FFT context cache's mutex (once per stage); process takes no lock.
// Allocation: build allocates (head and convolution, their buffers from the buffer
// pool); process takes one output buffer from the pool and nothing else. The pool must
// outlive the filters.

#include <cstdint>

namespace zek {

class CAudioBufferPool;
class CDirectConvolver;
class CFFTConvolver;
class CFIRDirect;

class CFIRChannelFilter
{
public:
    // The head's most taps, and the block of the convolution behind it.
    static constexpr uint32_t kMaxHeadTaps = 64;
    static constexpr int32_t kZeroLatencyBlock = 64;
    // The normal mode's block exponent when none is set, and its limits: the block
    // orders the convolution's cost tables cover.
    static constexpr int32_t kDefaultBlockExponent = 7;
    static constexpr int32_t kMinBlockExponent = 4;
    static constexpr int32_t kMaxBlockExponent = 14;

    CFIRChannelFilter() noexcept = default;
    CFIRChannelFilter(const CFIRChannelFilter&) = delete;
    CFIRChannelFilter& operator=(const CFIRChannelFilter&) = delete;
    ~CFIRChannelFilter() { clear(); }

    // The normal mode's block for a rounded exponent: 2^exponent with the exponent kept
    // within kMinBlockExponent .. kMaxBlockExponent.
    static int32_t normalBlockSize(int32_t exponent) noexcept;

    // Replaces the filters by those of a kernel of tapCount taps (read during the call
    // only): zero-latency mode as the file comment says, else a convolution with first
    // block normalBlock (a power of two from normalBlockSize). No taps: no filter.
    // Allocates; takes the context cache's mutex.
    void build(CAudioBufferPool* pool, const double* kernel, uint32_t tapCount, bool zeroLatency,
               int32_t normalBlock) noexcept;
    // Destroys head and convolution: the channel passes through.
    void clear() noexcept;
    // Re-arms priming of the head and of every convolution stage (the module's reset).
    void setPrimePending() noexcept;
    // Head and convolution at the steady state of silence now, whatever came before: where
    // a signal starts, the filter starts at rest instead of from its first sample.
    void primeAtRest() noexcept;

    // The block's output for count samples of input: a new pool buffer holding the
    // filtered signal, or, without filters, the input buffer itself with one more
    // reference (input must then be a pool buffer). keptPhase 0 or 1: only the outputs at
    // positions of that parity are used (a decimator follows), and the direct form leaves
    // the others zero; -1: every output. Audio thread; no lock; allocates only the output
    // buffer from the pool.
    double* process(CAudioBufferPool* pool, double* input, uint32_t count, int32_t keptPhase = -1) noexcept;

    bool isPassThrough() const noexcept { return !mConvolver && !mHead && !mDirect; }
    const CFFTConvolver* convolver() const noexcept { return mConvolver; }
    const CDirectConvolver* direct() const noexcept { return mDirect; }
    const CFIRDirect* head() const noexcept { return mHead; }

private:
    CFFTConvolver* mConvolver = nullptr;  // owned
    CFIRDirect* mHead = nullptr;          // owned
    CDirectConvolver* mDirect = nullptr;  // owned; normal mode only
};

} // namespace zek
