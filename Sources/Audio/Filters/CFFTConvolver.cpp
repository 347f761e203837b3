/*
 * Splits a long FIR kernel over several stages and runs them all on the same input, summing their
 * results in one output. A depth-first search picks each stage's block size and partition count,
 * and init passes the kernel cursor from stage to stage. While running, a stage collects a block,
 * transforms it, adds its products to a queue of accumulators and turns the head of that queue
 * into the output of the next block. Nodes circulate between the accumulators, the current output
 * and the free list, so running takes no new memory. init has to come before process.
 */
#include "Audio/Filters/CFFTConvolver.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/Filters/CFFTContext.h"
#include "fft/Fft.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zek {

namespace {

// Measured cost of a stage of block 16 x 2^k (fixed, per block) and of each of its
// partitions, k = block order - 4. Only their ratios matter. The twelfth entries are
// never read by a valid search.
constexpr double fftConvStageCost[12] = {
    0.00024855,  0.000220029, 0.000214842, 0.000269852, 0.000291851, 0.000307456,
    0.000388251, 0.000484103, 0.000509724, 0.000617706, 0.000698987, 0.0,
};
constexpr double fftConvPartitionCost[12] = {
    7.8898e-05, 6.8457e-05, 6.4779e-05, 6.684e-05,  6.5163e-05, 6.3092e-05,
    4.6687e-05, 5.0455e-05, 5.2838e-05, 5.5967e-05, 7.1091e-05, 0.0,
};

constexpr uint32_t kLastOrderIndex = CFFTConvolver::kMaxBlockOrder - CFFTConvolver::kMinBlockOrder;

constexpr int64_t blockOfIndex(uint32_t k)
{
    return int64_t(1) << (k + CFFTConvolver::kMinBlockOrder);
}

// Rounds up: 100 taps in blocks of 16 give (100 + 15) / 16 = 7 partitions, the last one only
// partly filled.
constexpr int64_t partitionsFor(int64_t taps, int64_t block)
{
    return (taps + block - 1) / block;
}

// A complete path becomes the best one only when strictly cheaper: of equal costs the
// path found first stays.
void recordIfCheaper(CFFTConvolverPlan& plan, double total)
{
    if (total < plan.bestCost) {
        plan.bestCost = total;
        plan.bestPath = plan.currentPath;
    }
}

void removeLast(CArray<uint32_t>& path)
{
    path.setCount(path.count() - 1);
}

} // namespace

// ---- node lists --------------------------------------------------------------------

void CFFTConvolverNodeList::append(CFFTConvolverNode* node) noexcept
{
    node->next = nullptr;
    if (tail)
        tail->next = node;
    else
        head = node;
    tail = node;
}

void CFFTConvolverNodeList::pushFront(CFFTConvolverNode* node) noexcept
{
    node->next = head;
    head = node;
    if (!tail)
        tail = node;
}

CFFTConvolverNode* CFFTConvolverNodeList::popFront() noexcept
{
    CFFTConvolverNode* node = head;
    if (!node)
        return nullptr;
    head = node->next;
    // An emptied list must lose its tail too, or the next append would link behind a node that has
    // already left.
    if (!head)
        tail = nullptr;
    node->next = nullptr;
    return node;
}

// ---- stage -------------------------------------------------------------------------

CFFTConvolverStage::~CFFTConvolverStage()
{
    releaseNodes();
    if (mHistory)
        CAudioBufferPool::release(mHistory);
    if (mTransform)
        CAudioBufferPool::release(mTransform);
    CFFTContext::release(mContext);
}

void CFFTConvolverStage::releaseNodes() noexcept
{
    auto releaseNode = [](CFFTConvolverNode* node) {
        CAudioBufferPool::release(node->buffer);
        delete node;
    };
    for (CFFTConvolverNodeList* list : {&mAccumulators, &mPartitions, &mFreeNodes})
        while (CFFTConvolverNode* node = list->popFront())
            releaseNode(node);
    // The current output was taken off the accumulators and stands in no list, so the loop above
    // does not reach it.
    if (mCurrentOutput)
        releaseNode(mCurrentOutput);
    mCurrentOutput = nullptr;
}

// Samples are not carried over to a new buffer. init can accept that because prime refills the
// history and each block rewrites both halves of the transform buffer before they are read.
double* CFFTConvolverStage::keepOrAlloc(double* held, uint32_t count) noexcept
{
    const size_t bytes = size_t(count) * sizeof(double);
    if (held) {
        if (CAudioBufferPool::capacity(held) >= bytes)
            return held;
        CAudioBufferPool::release(held);
    }
    return mPool->alloc(bytes);
}

// Needs mPool and mBlockSize set. A spare node keeps its old values; inUse = 0 makes accumulate
// overwrite them instead of adding.
CFFTConvolverNode* CFFTConvolverStage::allocNode() noexcept
{
    CFFTConvolverNode* node = mFreeNodes.popFront();
    if (!node) {
        node = new CFFTConvolverNode();
        node->buffer = mPool->alloc(size_t(2) * mBlockSize * sizeof(double));
    }
    node->inUse = 0;
    return node;
}

void CFFTConvolverStage::init(CAudioBufferPool* pool, uint32_t order, uint32_t partitionCount, bool first,
                              const double*& kernel, int64_t& tapsLeft) noexcept
{
    // Nodes are sized for the block and come from the pool; what an earlier set-up left
    // goes back before anything is taken.
    releaseNodes();
    // keepOrAlloc looks at capacity alone, so buffers of a different pool have to be gone before
    // it runs.
    if (mPool != pool) {
        if (mHistory)
            CAudioBufferPool::release(mHistory);
        if (mTransform)
            CAudioBufferPool::release(mTransform);
        mHistory = mTransform = nullptr;
    }
    mPool = pool;
    mOrder = order;
    mBlockSize = uint32_t(1) << order;
    const uint32_t n = mBlockSize;
    // A transform spans two blocks, hence order + 1: a stage of 16 samples (order 4) uses the
    // 32-point context of order 5.
    if (mContext && mContext->order() != order + 1) {
        CFFTContext::release(mContext);
        mContext = nullptr;
    }
    if (!mContext)
        mContext = CFFTContext::acquire(order + 1);

    mHistory = keepOrAlloc(mHistory, n);
    mTransform = keepOrAlloc(mTransform, 2 * n);
    mCurrentOutput = allocNode();
    mOutput = first ? copySamples : addSamples;
    mDcSum = 0.0;
    mPartitionCount = partitionCount;

    const double scale = mContext->reciprocal();
    for (uint32_t i = 0; i < partitionCount; ++i) {
        CFFTConvolverNode* partition = allocNode();
        double* p = partition->buffer;
        // With 100 taps in blocks of 16 the seventh partition takes the last 4 and the rest of its
        // buffer becomes zeros.
        const uint32_t taken = uint32_t(std::min<int64_t>(std::max<int64_t>(tapsLeft, 0), n));
        for (uint32_t j = 0; j < taken; ++j)
            p[j] = kernel[j] * scale;
        std::fill(p + taken, p + 2 * n, 0.0);
        kernel += taken;
        tapsLeft -= taken;
        (void)fftForwardReal(p, p, mContext->spec(), mContext->workBuffer());
        // Element 0 of a spectrum is the sum of its inputs, so mDcSum ends as the stage's tap sum
        // divided by 2N.
        mDcSum += p[0];
        mPartitions.append(partition);
        // One accumulator per partition keeps the two lists equally long, which accumulate relies
        // on when it pairs them.
        mAccumulators.append(allocNode());
    }
    mPrimePending = 1;
}

void CFFTConvolverStage::copySamples(double* output, const double* samples, uint32_t count) noexcept
{
    std::memcpy(output, samples, size_t(count) * sizeof(double));
}

void CFFTConvolverStage::addSamples(double* __restrict output, const double* __restrict samples,
                                    uint32_t count) noexcept
{
    // (Apart: the output is the caller's, the samples a stage's node.)
    for (uint32_t j = 0; j < count; ++j)
        output[j] += samples[j];
}

// The scales cancel: mPrimeInputDc is x0 times 2N and mDcSum is the tap sum over 2N, so their
// product is x0 times the tap sum. Reads the context and the current output, so init must have
// run.
void CFFTConvolverStage::prime(double x0) noexcept
{
    const uint32_t n = mBlockSize;
    mPrimeInputDc = x0 / mContext->reciprocal();
    mPrimeOutput = mPrimeInputDc * mDcSum;
    mDcPrimingPending = 1;
    mToBoundary = n;
    std::fill(mHistory, mHistory + n, x0);
    std::fill(mCurrentOutput->buffer, mCurrentOutput->buffer + n, mPrimeOutput);
    // Clearing the flag is enough to drop the products of earlier blocks.
    for (CFFTConvolverNode* acc = mAccumulators.head; acc; acc = acc->next)
        acc->inUse = 0;
    mPrimePending = 0;
}

void CFFTConvolverStage::accumulate() noexcept
{
    const double* x = mTransform;
    // A spectrum of 2N doubles is two real values, multiplied one by one, and then N - 1 complex
    // bins: for N = 16, 2 + 15 x 2 = 32.
    const int32_t complexBins = int32_t(mBlockSize) - 1;
    CFFTConvolverNode* acc = mAccumulators.head;
    for (CFFTConvolverNode* partition = mPartitions.head; partition && acc;
         partition = partition->next, acc = acc->next) {
        const double* p = partition->buffer;
        double* a = acc->buffer;
        if (acc->inUse) {
            a[0] += x[0] * p[0];
            a[1] += x[1] * p[1];
            (void)fftAddProductComplex(x + 2, p + 2, a + 2, complexBins);
        } else {
            acc->inUse = 1;
            (void)fftMulPacked(x, p, a, int32_t(2 * mBlockSize));
        }
    }

    if (!mDcPrimingPending)
        return;
    mDcPrimingPending = 0;
    // Accumulator j would have gathered the constant past blocks times every later
    // partition: their spectrum is the DC bin alone.
    CFFTConvolverNode* const second = mPartitions.head ? mPartitions.head->next : nullptr;
    // Runs only at the first boundary after prime. With three partitions of DC d0, d1 and d2,
    // accumulator 0 gets d1 + d2, accumulator 1 gets d2, and accumulator 2 gets nothing because no
    // later partition exists.
    double laterDc = 0.0;
    for (CFFTConvolverNode* partition = second; partition; partition = partition->next)
        laterDc += partition->buffer[0];
    CFFTConvolverNode* partition = second;
    for (acc = mAccumulators.head; acc && partition; acc = acc->next, partition = partition->next) {
        acc->buffer[0] += laterDc * mPrimeInputDc;
        laterDc -= partition->buffer[0];
    }
}

void CFFTConvolverStage::process(const double* input, double* output, uint32_t count) noexcept
{
    if (count == 0)
        return;
    if (mPrimePending)
        prime(input[0]);

    const uint32_t n = mBlockSize;
    while (count > 0) {
        // A pass ends at the block boundary at the latest. With N = 16, 6 samples missing and a
        // count of 10, the first pass takes 6 at offset 10 and the second takes 4 at offset 0.
        const uint32_t m = std::min(count, mToBoundary);
        const uint32_t off = n - mToBoundary;
        double* history = mHistory + off;
        // New samples fill the lower half and the previous block the upper one. Circular indexing
        // then lets result 0 with tap 1 read element 2N - 1, the previous block's last sample, so
        // the first N results are the wanted output. The transform overwrites this buffer, which
        // is why mHistory keeps the samples separately.
        double* newHalf = mTransform + off;
        double* previousHalf = mTransform + n + off;
        // (Three buffers apart from each other and from the input: plain copies, the
        // history moved on before it takes the input.)
        std::memcpy(previousHalf, history, size_t(m) * sizeof(double));
        std::memcpy(history, input, size_t(m) * sizeof(double));
        std::memcpy(newHalf, input, size_t(m) * sizeof(double));
        mOutput(output, mCurrentOutput->buffer + off, m);

        if (m == mToBoundary) {
            (void)fftForwardReal(mTransform, mTransform, mContext->spec(), mContext->workBuffer());
            accumulate();
            // Has to come before allocNode below, which takes this same node back as the new last
            // accumulator and therefore never allocates here.
            mFreeNodes.pushFront(mCurrentOutput);
            mCurrentOutput = mAccumulators.popFront();
            (void)fftInverseReal(mCurrentOutput->buffer, mCurrentOutput->buffer, mContext->spec(),
                                 mContext->workBuffer());
            mAccumulators.append(allocNode());
            mToBoundary = n;
        } else {
            mToBoundary -= m;
        }
        input += m;
        output += m;
        count -= m;
    }
}

// ---- convolver ---------------------------------------------------------------------

CFFTConvolver::~CFFTConvolver()
{
    destroyStages();
}

void CFFTConvolver::destroyStages() noexcept
{
    for (int s = mStages.count(); s-- > 0;)
        delete mStages[s];
    mStages.clear();
}

// 480 gives 479, which has nine bits, so the block is 512 samples; 512 gives 511 and the same
// block.
uint32_t CFFTConvolver::firstBlockOrder(int32_t blockSize) noexcept
{
    const uint32_t bits = blockSize > 1 ? uint32_t(std::bit_width(uint32_t(blockSize - 1))) : 0;
    return std::clamp(bits, kMinBlockOrder, kMaxBlockOrder);
}

// Puts stage k on currentPath, tries each larger order as the next stage, and removes what it
// added before it returns, so the caller finds its path unchanged. tapsLeft is at least 1 on each
// call, which gives each stage at least one partition.
void CFFTConvolver::search(CFFTConvolverPlan& plan, int64_t tapsLeft, uint32_t k, double cost) noexcept
{
    plan.currentPath.add(k);
    const double stageCost = cost + fftConvStageCost[k];
    const int64_t block = blockOfIndex(k);

    // The largest block has no successor, so it takes all the taps that remain.
    if (k == kLastOrderIndex) {
        const int64_t n = partitionsFor(tapsLeft, block);
        plan.currentPath.add(uint32_t(n));
        recordIfCheaper(plan, stageCost + double(n) * fftConvPartitionCost[k]);
        removeLast(plan.currentPath);
        removeLast(plan.currentPath);
        return;
    }

    for (uint32_t j = k + 1; j <= kLastOrderIndex; ++j) {
        // The next stage may start only where its longer delay is made up for. Going from 16 to 64
        // samples, j - k = 2 gives 3 partitions or 48 taps, which is 64 - 16.
        int64_t n = (int64_t(1) << (j - k)) - 1;
        if (n * block < tapsLeft) {
            plan.currentPath.add(uint32_t(n));
            search(plan, tapsLeft - n * block, j, stageCost + double(n) * fftConvPartitionCost[k]);
        } else {
            // The kernel ends in this stage.
            n = partitionsFor(tapsLeft, block);
            plan.currentPath.add(uint32_t(n));
            recordIfCheaper(plan, stageCost + double(n) * fftConvPartitionCost[k]);
        }
        removeLast(plan.currentPath);
    }
    removeLast(plan.currentPath);
}

void CFFTConvolver::plan(CFFTConvolverPlan& plan, int32_t blockSize, int32_t kernelLength) noexcept
{
    plan.bestCost = 1e10;
    plan.bestPath.clear();
    plan.currentPath.clear();
    search(plan, kernelLength, firstBlockOrder(blockSize) - kMinBlockOrder, 0.0);
}

void CFFTConvolver::init(CAudioBufferPool* pool, int32_t blockSize, const double* kernel, int32_t kernelLength) noexcept
{
    destroyStages();
    if (kernelLength <= 0)
        return;
    CFFTConvolverPlan stages;
    plan(stages, blockSize, kernelLength);

    const double* cursor = kernel;
    int64_t tapsLeft = kernelLength;
    // The path holds pairs. Each stage's init advances cursor and tapsLeft, so the stages must be
    // set up in path order.
    for (int i = 0; i + 1 < stages.bestPath.count(); i += 2) {
        auto* stage = new CFFTConvolverStage();
        mStages.add(stage);
        stage->init(pool, stages.bestPath[i] + kMinBlockOrder, stages.bestPath[i + 1], i == 0, cursor, tapsLeft);
    }
}

void CFFTConvolver::process(const double* input, double* output, uint32_t count) noexcept
{
    // List order matters: the first stage overwrites the output, so a stage run before it would
    // lose its contribution.
    for (CFFTConvolverStage* stage : mStages)
        stage->process(input, output, count);
}

void CFFTConvolver::setPrimePending() noexcept
{
    for (CFFTConvolverStage* stage : mStages)
        stage->setPrimePending();
}

void CFFTConvolver::primeAtRest() noexcept
{
    for (CFFTConvolverStage* stage : mStages)
        stage->primeAtRest();
}

} // namespace zek
