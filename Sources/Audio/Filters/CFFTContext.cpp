#include "Audio/Filters/CFFTContext.h"

#include "fft/Fft.h"

#include <atomic>
#include <cassert>

namespace zek {

namespace {

// The convolution scales its kernel instead of the transforms; the hint is stored in
// the record and read by nothing.
constexpr int32_t kHint = 1;

std::atomic<uint64_t> gSetUpCount{0};

} // namespace

static_assert(sizeof(CFFTContext) <= 64, "a context fits one 64-byte pool block");

CFFTContext::CFFTContext(uint32_t order) noexcept
    : mOrder(order), mPointCount(uint32_t(1) << order), mReciprocal(1.0 / double(uint32_t(1) << order))
{
}

CFFTContext::~CFFTContext()
{
    CZekMemAllocator::free(mSpecMemory);
    if (mWorkBuffer)
        CZekMemAllocator::free(mWorkBuffer);
    // Unlinked one by one, so the chain is not destroyed recursively.
    CFFTContext* next = mCacheNext;
    mCacheNext = nullptr;
    while (next) {
        CFFTContext* after = next->mCacheNext;
        next->mCacheNext = nullptr;
        delete next;
        next = after;
    }
}

CFFTContext* CFFTContext::setUp(uint32_t order) noexcept
{
    int32_t specSize = 0, initSize = 0, workSize = 0;
    [[maybe_unused]] int32_t status =
        fftGetSizeReal(int32_t(order), kFftScaleNone, kHint, &specSize, &initSize, &workSize);
    assert(status == kFftOk);

    auto* context = new CFFTContext(order);
    context->mSpecMemory = static_cast<uint8_t*>(CZekMemAllocator::alloc(size_t(specSize)));
    if (workSize > 0)
        context->mWorkBuffer = static_cast<uint8_t*>(CZekMemAllocator::alloc(size_t(workSize)));
    // The init buffer holds the sine table of orders above 10 while the set-up runs.
    void* initBuffer = initSize > 0 ? CZekMemAllocator::alloc(size_t(initSize)) : nullptr;
    status = fftInitReal(&context->mSpec, int32_t(order), kFftScaleNone, kHint, context->mSpecMemory,
                         static_cast<uint8_t*>(initBuffer));
    assert(status == kFftOk);
    if (initBuffer)
        CZekMemAllocator::free(initBuffer);
    gSetUpCount.fetch_add(1, std::memory_order_relaxed);
    return context;
}

CFFTContext* CFFTContext::acquire(uint32_t order) noexcept
{
    assert(order <= 28);
    platform::CRecursiveMutexGuard guard(CFftSetupTable::mutex());
    CFftSetup*& head = CFftSetupTable::global().entry(int(order));
    if (!head)
        return setUp(order);
    // Only contexts are ever cached in the table.
    auto* context = static_cast<CFFTContext*>(head);
    head = context->mCacheNext;
    context->mCacheNext = nullptr;
    return context;
}

void CFFTContext::release(CFFTContext* context) noexcept
{
    if (!context)
        return;
    platform::CRecursiveMutexGuard guard(CFftSetupTable::mutex());
    CFftSetup*& head = CFftSetupTable::global().entry(int(context->mOrder));
    context->mCacheNext = static_cast<CFFTContext*>(head);
    head = context;
}

uint64_t CFFTContext::setUpCount() noexcept
{
    return gSetUpCount.load(std::memory_order_relaxed);
}

} // namespace zek
