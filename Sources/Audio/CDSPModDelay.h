#pragma once
// CDSPModDelay: a delay of a stream of doubles by a whole number of samples, whose delay
// changes without clicks. A change on a running line cross-fades from the old delay to
// the new one over the cross-fade length L with the raised-cosine weight
// 0.5 + 0.5 * cos(pi * k / L) on the old delay (k = 0 .. L - 1); a line that has not run
// yet takes a new delay at once.
//
// History lives in a ring of blocks of `block size` samples from a CAudioBufferPool, each
// taken when first touched, so an idle line costs nothing. The ring holds at least
// max(delay, minimum length) + 256 samples, rounded up to whole blocks, and grows or
// shrinks by whole blocks as the delay changes; a resize keeps every sample of the
// history the new ring can hold (what it cannot hold is released, what the old ring
// never held reads as the fill value). History that was never written reads as the fill
// value: 0.0, or with fill-from-first the first sample the line receives.
//
// Fades: a change asked for during a fade waits for the fade's end and then fades again
// from there; only the latest waiting change survives. reset ends a fade at once.
//
// Levels: every user sets 0.5. A level change fades like a delay change; the one-tap
// processing used here does not apply it.
//
// Threads: a line belongs to the one thread that runs its owner (the audio thread, or
// the thread that wires the graph before it runs); nothing locks.
// Allocation: ring blocks come from the buffer pool (the framework allocator only while
// the pool's list is empty); the ring's pointer array beyond 8 blocks from the pool
// allocator. process allocates only where it first touches a block; in the steady state
// nothing. The buffer pool must outlive the line.

#include "Core/CArray.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CAudioBufferPool;
class CDSPModDelay;

// One read tap of a line.
struct CDSPModDelayTap
{
    CDSPModDelay* owner = nullptr;
    int32_t delay = 0;
    int32_t previousDelay = 0;
    int32_t pendingDelay = -1;  // -1: none
    double level = 0.0;
    double previousLevel = 0.0;
    double pendingLevel = -1.0;  // below 0: none
    bool fading = false;
    // Raised-cosine oscillator: w = 0.5 * cos(pi * k / L) at fade sample k.
    double weight = 0.0;
    double previousWeight = 0.0;
    double coefficient = 0.0;
    int32_t fadeRemaining = 0;
};

// Owns the ring: releases every block to its pool and frees the pointer storage.
class CDSPModDelayBase : public CZekMemAllocator
{
public:
    CDSPModDelayBase() noexcept = default;
    CDSPModDelayBase(const CDSPModDelayBase&) = delete;
    CDSPModDelayBase& operator=(const CDSPModDelayBase&) = delete;
    virtual ~CDSPModDelayBase();

    // The ring, for checks: its block count and block i (null until first touched).
    int32_t blockCount() const noexcept { return mRing.count(); }
    double* ringBlock(int32_t index) const noexcept { return mRing[index]; }
    int32_t ringLength() const noexcept { return mRingLength; }

protected:
    // Releases every block and empties the ring (count 0).
    void releaseRing() noexcept;

    CAudioBufferPool* mPool = nullptr;
    int32_t mBlockSize = 0;
    CArray<double*> mRing;
    int32_t mRingLength = 0;
};

class CDSPModDelay : public CDSPModDelayBase
{
public:
    // Samples per copy run between block boundaries.
    static constexpr int32_t kRunLength = 256;

    // A line in its zero state: call init before anything else.
    CDSPModDelay() noexcept = default;
    ~CDSPModDelay() override = default;

    // The mixing steps of two-tap processing (which nothing here switches on):
    // out[i] = a[i] + b[i] * gain, and sum[i] += in[i].
    virtual void addScaled(const double* a, const double* b, double* out, int32_t count, double gain) noexcept;
    virtual void accumulate(const double* in, double* sum, int32_t count) noexcept;

    // Starts the line afresh: ring released, delay 0, level 0.5, fill value 0.0, not
    // fading, not yet run; then sized for the minimum length. blockSize above
    // kRunLength; crossFadeLength at least 1.
    void init(CAudioBufferPool* pool, int32_t blockSize, int32_t crossFadeLength, bool fillFromFirst,
              int32_t minimumLength) noexcept;

    // Asks for delay (samples, 0 or more) and level on a tap of this line: during a fade
    // it waits (replacing an earlier wait); before the first processing it applies at
    // once; otherwise a fade starts. Resizes the ring as needed.
    void setDelay(CDSPModDelayTap& tap, int32_t delay, double level) noexcept;

    // A line of a module's own (the decimator's, the latency uniformer's): init with
    // fill-from-first off and no minimum length, so the ring holds only what the delay
    // needs.
    void setup(CAudioBufferPool* pool, int32_t blockSize, int32_t crossFadeLength) noexcept
    {
        init(pool, blockSize, crossFadeLength, false, 0);
    }
    // setDelay on the line's one tap.
    void setDelay(int32_t delay, double level) noexcept { setDelay(mTap, delay, level); }

    // Empties the history (blocks back to the pool, not yet run) and ends a fade at once,
    // taking a waiting delay and level.
    void reset() noexcept;

    // Writes count samples of input and reads count delayed samples into output; output
    // may be input.
    void process(const double* input, double* output, int32_t count) noexcept;

    // Sizes the ring for the tap's delay (both delays while fading).
    void updateBufferSize() noexcept;
    // Sizes the ring for a required delay (see the file comment); keeps the history.
    void resize(int32_t required) noexcept;

    // The sample written age samples ago (age 1: the newest); history never written, or
    // older than the ring, reads as the fill value. No allocation.
    double historySample(int32_t age) const noexcept;
    // Fills this line's history with another line's, taken at a rate ratio times its
    // own (2: this line runs at twice the rate), as if this line had always run: count
    // samples, the oldest first, each interpolated linearly between the two nearest of
    // the other's, the newest being the other's sample `skip` samples (of its rate)
    // before its newest; with a negative skip the samples younger than its newest are
    // its newest mirrored in time. Takes two pool buffers while
    // it runs; the line has run afterwards.
    void takeHistory(const CDSPModDelay& other, double ratio, int32_t count, double skip = 0.0) noexcept;
    // Moves the tap to delay at once, without a fade (the caller knows the history at
    // both delays joins: the input's own latency changed by the difference).
    void jumpToDelay(int32_t delay) noexcept;

    CDSPModDelayTap& tap() noexcept { return mTap; }
    const CDSPModDelayTap& tap() const noexcept { return mTap; }
    bool hasRun() const noexcept { return !mNotYetRun; }
    double fillValue() const noexcept { return mFillValue; }
    int32_t crossFadeLength() const noexcept { return mCrossFadeLength; }

private:
    using Kernel = void (CDSPModDelay::*)(const double*, double*, int32_t) noexcept;

    void selectKernel() noexcept;
    void plainKernel(const double* input, double* output, int32_t count) noexcept;
    void crossFadeKernel(const double* input, double* output, int32_t count) noexcept;
    // Starts the raised-cosine fade from the previous delay to the delay (set by the caller).
    void startFade(CDSPModDelayTap& tap) noexcept;
    // Moves the fade on by n samples; ends it or starts the waiting one at its end.
    void advanceFade(CDSPModDelayTap& tap, int32_t n) noexcept;

    // The ring block of a read position, taken (filled with the fill value) when
    // untouched; the offset within it comes back in offset.
    double* readBlock(int32_t position, int32_t& offset) noexcept;
    // The block at the write index, taken (filled) when untouched.
    double* writeBlock() noexcept;
    double* newFilledBlock() noexcept;
    void fill(double* samples, int32_t count) const noexcept;
    // Writes a run of input at the write position.
    void writeRun(const double* input, int32_t count) noexcept;
    // Moves the write position on by a run written.
    void advanceWrite(int32_t count) noexcept;

    int32_t mCrossFadeLength = 0;
    double mFillValue = 0.0;
    bool mFillFromFirst = false;
    int32_t mMinimumLength = 0;
    bool mNotYetRun = true;
    int32_t mWriteBlock = 0;
    int32_t mWriteOffset = 0;
    int32_t mWritePosition = 0;  // ring length .. 2 x ring length
    bool mTwoTaps = false;
    Kernel mKernel = nullptr;
    CDSPModDelayTap mTap;
    CDSPModDelayTap mSecondTap;
};

} // namespace zek
