#include "Audio/CDSPModDelay.h"

#include "Audio/CAudioBufferPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zek {

// ---- the ring ----------------------------------------------------------------------------

CDSPModDelayBase::~CDSPModDelayBase()
{
    releaseRing();
}

void CDSPModDelayBase::releaseRing() noexcept
{
    for (double* block : mRing) {
        if (block)
            CAudioBufferPool::release(block);
    }
    mRing.clear();
    mRingLength = 0;
}

// ---- mixing steps of two-tap processing -------------------------------------------------

void CDSPModDelay::addScaled(const double* a, const double* b, double* out, int32_t count, double gain) noexcept
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = a[i] + b[i] * gain;
}

void CDSPModDelay::accumulate(const double* in, double* sum, int32_t count) noexcept
{
    for (int32_t i = 0; i < count; ++i)
        sum[i] += in[i];
}

// ---- set-up and delay changes -----------------------------------------------------------

void CDSPModDelay::init(CAudioBufferPool* pool, int32_t blockSize, int32_t crossFadeLength, bool fillFromFirst,
                        int32_t minimumLength) noexcept
{
    mTwoTaps = false;
    mPool = pool;
    mBlockSize = blockSize;
    mCrossFadeLength = crossFadeLength;
    mFillValue = 0.0;
    mFillFromFirst = fillFromFirst;
    mMinimumLength = minimumLength;
    releaseRing();
    mTap = CDSPModDelayTap{};
    mTap.owner = this;
    mTap.level = 0.5;
    mSecondTap = CDSPModDelayTap{};
    selectKernel();
    reset();
    updateBufferSize();
}

void CDSPModDelay::setDelay(CDSPModDelayTap& tap, int32_t delay, double level) noexcept
{
    if (tap.fading) {
        // Taken when the running fade ends; a later call replaces it.
        tap.pendingDelay = delay != tap.delay ? delay : -1;
        tap.pendingLevel = level != tap.level ? level : -1.0;
        return;
    }
    if (delay == tap.delay && level == tap.level)
        return;
    if (mNotYetRun) {
        tap.delay = delay;
        tap.level = level;
    } else {
        tap.previousDelay = tap.delay;
        tap.delay = delay;
        tap.pendingDelay = -1;
        tap.previousLevel = tap.level;
        tap.level = level;
        tap.pendingLevel = -1.0;
        startFade(tap);
    }
    updateBufferSize();
}

void CDSPModDelay::startFade(CDSPModDelayTap& tap) noexcept
{
    tap.fading = true;
    tap.fadeRemaining = mCrossFadeLength;
    const double step = std::numbers::pi / double(mCrossFadeLength);
    tap.weight = 0.5;
    tap.previousWeight = 0.5 * std::cos(step);
    tap.coefficient = 2.0 * std::cos(step);
    selectKernel();
}

void CDSPModDelay::advanceFade(CDSPModDelayTap& tap, int32_t n) noexcept
{
    if (tap.fadeRemaining != n) {
        tap.fadeRemaining -= n;
        return;
    }
    if (tap.pendingDelay < 0 && tap.pendingLevel < 0.0) {
        tap.fading = false;
        selectKernel();
        resize(tap.delay);
        return;
    }
    // The waiting change fades in from where the ended fade arrived.
    tap.previousDelay = tap.delay;
    if (tap.pendingDelay >= 0) {
        tap.delay = tap.pendingDelay;
        tap.pendingDelay = -1;
    }
    tap.previousLevel = tap.level;
    if (tap.pendingLevel >= 0.0) {
        tap.level = tap.pendingLevel;
        tap.pendingLevel = -1.0;
    }
    startFade(tap);
    resize(std::max(tap.delay, tap.previousDelay));
}

void CDSPModDelay::reset() noexcept
{
    for (double*& block : mRing) {
        if (block)
            CAudioBufferPool::release(block);
        block = nullptr;
    }
    mWriteBlock = 0;
    mWriteOffset = 0;
    mWritePosition = mRingLength;
    mNotYetRun = true;
    if (!mTap.fading)
        return;
    mTap.fading = false;
    if (mTap.pendingDelay >= 0) {
        mTap.delay = mTap.pendingDelay;
        mTap.pendingDelay = -1;
        updateBufferSize();
    }
    if (mTap.pendingLevel >= 0.0) {
        mTap.level = mTap.pendingLevel;
        mTap.pendingLevel = -1.0;
    }
    selectKernel();
}

void CDSPModDelay::updateBufferSize() noexcept
{
    resize(mTap.fading ? std::max(mTap.delay, mTap.previousDelay) : mTap.delay);
}

// The ring keeps the history in age order counted back from the write position: with w
// the write block and o the write offset, block w - k holds ages k x B + o - j at its
// offsets j (k >= 1), and block w holds the newest samples below o and the oldest of the
// ring from o on. The new ring is laid out the same way from entry 0, so entry -k takes
// old block w - k; only the part of the write block from o on changes place: it belongs
// m blocks back in a ring of m blocks, n blocks back in a ring of n.
void CDSPModDelay::resize(int32_t required) noexcept
{
    const int32_t needed = (std::max(required, mMinimumLength) + mBlockSize + kRunLength - 1) / mBlockSize;
    const int32_t oldCount = mRing.count();
    if (needed == oldCount)
        return;

    CArray<double*> ring;
    ring.setCount(needed);
    if (oldCount > 0) {
        const int32_t offset = mWriteOffset;
        const int32_t tailLength = mBlockSize - offset;
        auto oldBlock = [&](int32_t k) { return mRing[((mWriteBlock - k) % oldCount + oldCount) % oldCount]; };
        const int32_t kept = std::min(oldCount, needed);
        for (int32_t k = 1; k < kept; ++k)
            ring[needed - k] = oldBlock(k);

        double* head = oldBlock(0);
        if (needed < oldCount) {
            // From the offset on, entry 0 now stands for the block `needed` back.
            double* tail = oldBlock(needed);
            if (offset == 0 || !head) {
                ring[0] = tail;
                if (head)
                    CAudioBufferPool::release(head);
                else if (tail)
                    fill(tail, offset);
            } else {
                ring[0] = head;
                if (tail) {
                    std::memcpy(head + offset, tail + offset, size_t(tailLength) * sizeof(double));
                    CAudioBufferPool::release(tail);
                } else {
                    fill(head + offset, tailLength);
                }
            }
            for (int32_t k = needed + 1; k < oldCount; ++k) {
                if (double* oldest = oldBlock(k))
                    CAudioBufferPool::release(oldest);
            }
        } else if (offset == 0) {
            // The whole write block is the oldest history: it moves oldCount blocks back.
            ring[needed - oldCount] = head;
        } else if (head) {
            ring[0] = head;
            double* moved = newFilledBlock();
            std::memcpy(moved + offset, head + offset, size_t(tailLength) * sizeof(double));
            fill(head + offset, tailLength);
            ring[needed - oldCount] = moved;
        }
    }
    mRing = ring;
    mRingLength = needed * mBlockSize;
    mWriteBlock = 0;
    mWritePosition = mRingLength + mWriteOffset;
}

// ---- history hand-over -------------------------------------------------------------------

double CDSPModDelay::historySample(int32_t age) const noexcept
{
    if (mNotYetRun || age < 1 || age > mRingLength || mRing.count() == 0)
        return mFillValue;
    const int32_t position = mWritePosition - age;
    const double* block = mRing[(position / mBlockSize) % mRing.count()];
    return block ? block[position % mBlockSize] : mFillValue;
}

void CDSPModDelay::takeHistory(const CDSPModDelay& other, double ratio, int32_t count, double skip) noexcept
{
    if (count <= 0 || !mPool || !(ratio > 0.0))
        return;
    double* run = mPool->alloc(size_t(kRunLength) * sizeof(double));
    double* discard = mPool->alloc(size_t(kRunLength) * sizeof(double));
    for (int32_t done = 0; done < count;) {
        const int32_t n = std::min(kRunLength, count - done);
        for (int32_t k = 0; k < n; ++k) {
            // The age in this line's samples, then in the other's.
            // Younger than the other's newest (a negative skip: samples it never had):
            // its newest ones mirrored, which joins without a step.
            double age = double(count - done - k) / ratio + skip;
            if (age < 1.0)
                age = std::max(1.0, 2.0 - age);
            const int32_t older = int32_t(std::ceil(age));
            const double a = other.historySample(older);
            // Younger than the newest sample: the newest.
            const double b = older > 1 ? other.historySample(older - 1) : a;
            run[k] = a + (b - a) * (double(older) - age);
        }
        process(run, discard, n);
        done += n;
    }
    CAudioBufferPool::release(run);
    CAudioBufferPool::release(discard);
}

// ---- a delay change without a fade -----------------------------------------------------------------

void CDSPModDelay::jumpToDelay(int32_t delay) noexcept
{
    mTap.fading = false;
    mTap.delay = delay;
    mTap.pendingDelay = -1;
    if (mTap.pendingLevel >= 0.0)
        mTap.level = mTap.pendingLevel;
    mTap.pendingLevel = -1.0;
    selectKernel();
    updateBufferSize();
}

// ---- processing ---------------------------------------------------------------------------

void CDSPModDelay::selectKernel() noexcept
{
    mKernel = mTap.fading ? &CDSPModDelay::crossFadeKernel : &CDSPModDelay::plainKernel;
}

void CDSPModDelay::process(const double* input, double* output, int32_t count) noexcept
{
    if (mNotYetRun) {
        if (mFillFromFirst && count != 0)
            mFillValue = input[0];
        if (!mFillFromFirst || count != 0)
            mNotYetRun = false;
    }
    (this->*mKernel)(input, output, count);
}

void CDSPModDelay::fill(double* samples, int32_t count) const noexcept
{
    std::fill(samples, samples + count, mFillValue);
}

double* CDSPModDelay::newFilledBlock() noexcept
{
    double* block = mPool->alloc(size_t(mBlockSize) * sizeof(double));
    fill(block, mBlockSize);
    return block;
}

double* CDSPModDelay::readBlock(int32_t position, int32_t& offset) noexcept
{
    offset = position % mBlockSize;
    double*& block = mRing[(position / mBlockSize) % mRing.count()];
    if (!block)
        block = newFilledBlock();
    return block;
}

// A new write block is filled too: a reader whose delay grows into the part not yet
// written this lap must find the fill value there, never a recycled buffer's samples.
double* CDSPModDelay::writeBlock() noexcept
{
    double*& block = mRing[mWriteBlock];
    if (!block)
        block = newFilledBlock();
    return block;
}

void CDSPModDelay::writeRun(const double* input, int32_t count) noexcept
{
    std::memcpy(writeBlock() + mWriteOffset, input, size_t(count) * sizeof(double));
}

void CDSPModDelay::advanceWrite(int32_t count) noexcept
{
    mWritePosition += count;
    mWriteOffset += count;
    if (mWriteOffset < mBlockSize)
        return;
    mWriteOffset = 0;
    if (++mWriteBlock == mRing.count()) {
        mWriteBlock = 0;
        mWritePosition = mRingLength;
    }
}

void CDSPModDelay::plainKernel(const double* input, double* output, int32_t count) noexcept
{
    while (count > 0) {
        int32_t readOffset;
        const double* read = readBlock(mWritePosition - mTap.delay, readOffset);
        const int32_t run = std::min({count, mBlockSize - mWriteOffset, mBlockSize - readOffset, kRunLength});
        // Writing first lets a delay shorter than the run read what was just written, and
        // the output be the input.
        writeRun(input, run);
        std::memcpy(output, read + readOffset, size_t(run) * sizeof(double));
        advanceWrite(run);
        input += run;
        output += run;
        count -= run;
    }
}

void CDSPModDelay::crossFadeKernel(const double* input, double* output, int32_t count) noexcept
{
    CDSPModDelayTap& tap = mTap;
    while (count > 0) {
        if (!tap.fading) {
            // The fade ended inside this call.
            plainKernel(input, output, count);
            return;
        }
        int32_t newOffset, oldOffset;
        const double* newer = readBlock(mWritePosition - tap.delay, newOffset);
        const double* older = readBlock(mWritePosition - tap.previousDelay, oldOffset);
        const int32_t run = std::min({count, mBlockSize - mWriteOffset, mBlockSize - newOffset,
                                      mBlockSize - oldOffset, kRunLength, tap.fadeRemaining});
        writeRun(input, run);
        newer += newOffset;
        older += oldOffset;
        double w = tap.weight;
        double previous = tap.previousWeight;
        const double c = tap.coefficient;
        for (int32_t k = 0; k < run; ++k) {
            output[k] = (w + 0.5) * older[k] + (0.5 - w) * newer[k];
            const double next = c * w - previous;
            previous = w;
            w = next;
        }
        tap.weight = w;
        tap.previousWeight = previous;
        advanceWrite(run);
        input += run;
        output += run;
        count -= run;
        advanceFade(tap, run);
    }
}

} // namespace zek
