#pragma once
// CFFTConvolver: the convolution of one channel with a long FIR kernel, as a
// non-uniformly partitioned overlap-save convolution in the frequency domain.
//
// The kernel is cut into stages (CFFTConvolverStage). A stage of block N = 2^order
// gathers N input samples, transforms the last two blocks with a 2N-point real FFT,
// multiplies the spectrum with each of its partitions (N taps each, pre-scaled by 1/(2N)
// so the transforms run unscaled) into a frequency-domain delay line of accumulators,
// and outputs the next accumulator's inverse transform during the following block: each
// stage delays by its N. The first stage has the smallest block; stage s starts at
// kernel tap B(s) - B(0), so its larger delay is absorbed and the convolver as a whole
// delays by exactly the first block. A cost model with measured per-order costs
// (CFFTConvolver::plan) chooses the stages; their block orders strictly increase, and
// every stage but the last has 2^(k' - k) - 1 partitions (k, k' its and the next stage's
// order index).
//
// Priming: before its first output, and again after setPrimePending, a stage takes its
// input as having been constant at the value of the next first sample for all time: the
// output starts at that value times the kernel's tap sum, with no transient, and nothing
// earlier has any effect.
//
// Threads: a convolver and its stages belong to the one audio thread that runs and
// rebuilds them. Lock: init and the destructor take the FFT context cache's mutex
// (CFFTContext.h) once per stage; process takes none.
// Allocation: init allocates (stages and nodes from the pool allocator, sample buffers
// from the CAudioBufferPool, a new FFT set-up on an order's first use); process allocates
// nothing, at its first block or later. The destructor gives every buffer back to the
// buffer pool, every node and stage to the pool allocator and every context to the
// cache; the buffer pool must outlive the convolver.

#include "Core/CArray.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CAudioBufferPool;
class CFFTContext;

// One spectrum buffer of a stage: a partition, an accumulator, the current output or a
// spare.
class CFFTConvolverNode : public CZekMemAllocator
{
public:
    CFFTConvolverNode* next = nullptr;
    uint32_t inUse = 0;        // 0: holds nothing yet; 1: holds at least one product
    double* buffer = nullptr;  // 2N doubles from the buffer pool
};

// A singly linked list of nodes, appended at the tail and taken from the head.
struct CFFTConvolverNodeList
{
    CFFTConvolverNode* head = nullptr;
    CFFTConvolverNode* tail = nullptr;

    void append(CFFTConvolverNode* node) noexcept;
    void pushFront(CFFTConvolverNode* node) noexcept;
    // The head, unlinked; null when empty.
    CFFTConvolverNode* popFront() noexcept;
};

// One stage of a convolver: block N = 2^order, n partitions of N taps.
class CFFTConvolverStage : public CZekMemAllocator
{
public:
    // Writes (first stage) or adds (later stages) count samples to the output.
    using OutputFunction = void (*)(double* output, const double* samples, uint32_t count) noexcept;

    CFFTConvolverStage() noexcept = default;
    CFFTConvolverStage(const CFFTConvolverStage&) = delete;
    CFFTConvolverStage& operator=(const CFFTConvolverStage&) = delete;
    // Returns the buffers to the pool, the nodes to the pool allocator and the context
    // to the cache.
    ~CFFTConvolverStage();

    // Sets the stage up for block order 4..14 with partitionCount partitions of the taps
    // at kernel, of which tapsLeft remain; both advance past the taps it takes (a last
    // partition that runs out of taps is zero padded). The first stage writes its output,
    // later stages add theirs. Leaves prime pending. A stage set up before gives back
    // what does not fit: its nodes, buffers too small and a context of another order.
    // Allocates; takes the context cache's mutex.
    void init(CAudioBufferPool* pool, uint32_t order, uint32_t partitionCount, bool first,
              const double*& kernel, int64_t& tapsLeft) noexcept;

    // Consumes count input samples and writes or adds count output samples, handling
    // every block boundary inside the call. Primes first when prime is pending; a count
    // of 0 does nothing. Input and output do not overlap. Audio thread; no lock, no
    // allocation.
    void process(const double* input, double* output, uint32_t count) noexcept;

    // The steady state of silence now, whatever came before: where a signal starts.
    void primeAtRest() noexcept { prime(0.0); }
    // Re-arms priming: the next process restarts from the steady state of its first
    // sample (the module's reset).
    void setPrimePending() noexcept { mPrimePending = 1; }

    uint32_t order() const noexcept { return mOrder; }
    uint32_t blockSize() const noexcept { return mBlockSize; }
    uint32_t partitionCount() const noexcept { return mPartitionCount; }
    const CFFTContext* context() const noexcept { return mContext; }

    // The two output functions.
    static void copySamples(double* output, const double* samples, uint32_t count) noexcept;
    static void addSamples(double* output, const double* samples, uint32_t count) noexcept;

private:
    // Sets the steady state of a constant input x0: history, current output and the DC
    // products the accumulators would have gathered from the constant past blocks.
    void prime(double x0) noexcept;
    // Adds the spectrum in the transform buffer times each partition to its accumulator.
    void accumulate() noexcept;
    // A node with a 2N-double buffer and in-use 0: a spare one if there is one, else new.
    CFFTConvolverNode* allocNode() noexcept;
    // Gives every node and its buffer back.
    void releaseNodes() noexcept;
    // A pool buffer of at least count doubles: the one held when large enough, else a
    // new one (the old one released).
    double* keepOrAlloc(double* held, uint32_t count) noexcept;

    uint8_t mPrimePending = 0;
    CAudioBufferPool* mPool = nullptr;
    uint32_t mOrder = 0;
    uint32_t mBlockSize = 0;                // N
    CFFTContext* mContext = nullptr;       // order + 1: 2N points
    double mPrimeInputDc = 0.0;            // first input x 2N: the DC bin of a constant block
    double mPrimeOutput = 0.0;             // first input x the stage's tap sum
    double mDcSum = 0.0;                   // element 0 summed over the partition spectra
    double* mHistory = nullptr;            // N: the block being gathered, or the last one
    double* mTransform = nullptr;          // 2N: new block, then previous block
    CFFTConvolverNode* mCurrentOutput = nullptr;
    uint32_t mToBoundary = 0;              // samples still missing to complete the block
    uint8_t mDcPrimingPending = 0;
    uint32_t mPartitionCount = 0;
    CFFTConvolverNodeList mAccumulators;   // the head becomes the next block's output
    CFFTConvolverNodeList mPartitions;     // partition i: taps [iN, (i+1)N) of the stage
    CFFTConvolverNodeList mFreeNodes;
    OutputFunction mOutput = nullptr;
};

// The stage search's record: the best path found and the one being explored, each a
// sequence of pairs (order index k for block order k + 4, partition count).
struct CFFTConvolverPlan
{
    uint32_t orderCount = 11;
    double bestCost = 1e10;
    CArray<uint32_t> bestPath;
    CArray<uint32_t> currentPath;
};

class CFFTConvolver : public CZekMemAllocator
{
public:
    static constexpr uint32_t kMinBlockOrder = 4;   // 16 samples
    static constexpr uint32_t kMaxBlockOrder = 14;  // 16,384 samples

    CFFTConvolver() noexcept = default;
    CFFTConvolver(const CFFTConvolver&) = delete;
    CFFTConvolver& operator=(const CFFTConvolver&) = delete;
    // Destroys the stages, the last first.
    ~CFFTConvolver();

    // Builds the stages for kernelLength taps (read during the call only), after
    // destroying any stages of an earlier init. The first block is blockSize rounded up
    // to a power of two and kept within 16..16,384 samples; a kernel length of 0 or less
    // builds no stage (process then writes nothing). Allocates; takes the context
    // cache's mutex.
    void init(CAudioBufferPool* pool, int32_t blockSize, const double* kernel, int32_t kernelLength) noexcept;

    // The first stage's block order for a block size: its significant bits of
    // (blockSize - 1), kept within kMinBlockOrder..kMaxBlockOrder.
    static uint32_t firstBlockOrder(int32_t blockSize) noexcept;

    // Fills plan.bestPath with the cheapest stages for a kernel of kernelLength (>= 1)
    // taps after a block of blockSize samples: a depth-first search over the measured
    // stage and partition costs, the first of equal costs kept. Allocates only when a
    // path outgrows the plan's inline slots.
    static void plan(CFFTConvolverPlan& plan, int32_t blockSize, int32_t kernelLength) noexcept;

    // Runs every stage over the same input and output, the first writing and the later
    // ones adding: the input convolved with the kernel, delayed by the first block.
    // Input and output do not overlap.
    // Audio thread; no lock, no allocation.
    void process(const double* input, double* output, uint32_t count) noexcept;
    // Re-arms priming on every stage.
    void setPrimePending() noexcept;
    // Every stage at the steady state of silence now.
    void primeAtRest() noexcept;

    int stageCount() const noexcept { return mStages.count(); }
    CFFTConvolverStage* stage(int index) const noexcept { return mStages[index]; }

private:
    static void search(CFFTConvolverPlan& plan, int64_t tapsLeft, uint32_t k, double cost) noexcept;
    void destroyStages() noexcept;

    CArray<CFFTConvolverStage*> mStages;
};

} // namespace zek
