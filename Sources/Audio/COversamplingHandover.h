#pragma once
// COversamplingHandover: an oversampling change while the graph plays, without a click.
//
// A change of the resamplers' stage count (the oversampling mode, or the host mode that
// outranks it, whatever made it: host automation, an edit, a program change, a state
// load) rebuilds the chain between the resamplers at another rate. Rebuilt in place, its
// new filters and the filters after it would start from a past that was not theirs and
// ring for the 7 Hz DC filter's decay. Instead, the slice in which the change is first
// seen primes the graph from the signal's recent history:
//   1  the last kHistorySeconds of the input (kept here, every input channel of the
//      host's link) run through the graph in the new mode, in slices of the host's
//      block length (within kShortestPrimingSlice and CAudioBlockLoop::kMaxSliceLength:
//      the buffers the graph takes are then those its blocks take, which the set-up's
//      warm-up and the blocks before have made ready): the chain changes in the first
//      of them as it would in place, and what that leaves (the new filters' start, the
//      step back in time to the history's first sample) dies away within the history;
//      nothing of this reaches the host, and the processing time does not move. The
//      graph is not reset: a reset would rebuild the chain's filters and lines afresh,
//      which takes memory the set-up's warm-up does not hold ready;
//   2  the output process adds the difference between the sample last heard and the
//      primed graph's last one, fading out (CModOutput::startOffsetFade): the output
//      goes on from where it was. The fade is as short as it can be without its own
//      slope passing the primed output's largest step (so the output's step stays within
//      twice the steady one), from kShortestFadeSeconds to kLongestFadeSeconds: a short
//      fade lets little of the difference ride on the new signal's next peak.
// The primed graph then renders what the new mode renders in the steady state, up to the
// part of its response older than the history (the DC filter's, by e^-8 at 0.2 s). A
// history shorter than kHistorySeconds (a change soon after a start) is the whole past:
// before a start there was silence.
//
// Why priming and not a second chain run silently beside the first: the graph has one
// chain and one set of parameters, so a second would have to be a second graph; priming
// reaches the new mode's steady render at once, costs nothing outside the change's slice
// and needs only the history. Its price is that slice's time: kHistorySeconds of the new
// mode's processing at once (the benchmark ProductChain/Switches measures it).
//
// Life: setUp on the main thread while no block is processed (it allocates the history
// for the channels and the rate); clear where a signal starts (the history is silence);
// on the audio thread, per slice: primeIfChanged before the slice's inputs reach the link,
// record after. A handover never set up primes nothing (the chain is rebuilt in place).
// Allocation: setUp only; the audio thread takes buffers from the graph's pool.

#include "Core/CArray.h"

#include <cstdint>

namespace zek {

class CAudioBufferPool;
class CAudioEnv;
class CAudioParam;
class CAudioProcessBase;
struct CAudioProcessLink;
class CModOutput;

class COversamplingHandover
{
public:
    static constexpr double kHistorySeconds = 0.2;
    static constexpr double kShortestFadeSeconds = 0.001;
    static constexpr double kLongestFadeSeconds = 0.02;
    static constexpr int32_t kShortestPrimingSlice = 32;

    COversamplingHandover() = default;
    COversamplingHandover(const COversamplingHandover&) = delete;
    COversamplingHandover& operator=(const COversamplingHandover&) = delete;
    ~COversamplingHandover();

    // The graph it primes and the parameters that set the stage count ("oversampling"
    // and "host-oversampling-mode"; either may be null).
    void attach(CAudioProcessLink* input, CAudioProcessBase* main, CModOutput* output, CAudioBufferPool* pool,
                CAudioEnv* env, const CAudioParam* mode, const CAudioParam* hostMode) noexcept;
    // Room for kHistorySeconds of channels input channels at the rate (kept when it is
    // already that size); cleared.
    void setUp(double sampleRate, int32_t channels);
    // The past is silence; the next slice takes the stage count as it finds it.
    void clear() noexcept;
    // The whole history a sine of 1 kHz at half scale on every channel: the set-up's
    // warm-up primes from it, so that priming finds ready the memory a signal takes
    // (silence passes filters untouched where a signal takes buffers).
    void fillForWarmUp(double sampleRate) noexcept;

    // When the stage count differs from the last slice's, primes the graph (see above)
    // in slices as long as the host's block of hostBlock samples cuts them; true when
    // it did.
    bool primeIfChanged(int32_t hostBlock) noexcept;
    // Keeps the input link's samples of the slice.
    void record() noexcept;

private:
    int32_t stageCount() const noexcept;
    void prime(int32_t slice) noexcept;

    CAudioProcessLink* mInput = nullptr;
    CAudioProcessBase* mMain = nullptr;
    CModOutput* mOutput = nullptr;
    CAudioBufferPool* mPool = nullptr;
    CAudioEnv* mEnv = nullptr;
    const CAudioParam* mMode = nullptr;
    const CAudioParam* mHostMode = nullptr;

    // Channel c's history: samples [c * mLength, (c + 1) * mLength), a ring whose next
    // write is at mWrite; mFilled samples of it hold the signal.
    CArray<double> mHistory;
    int32_t mChannels = 0;
    int32_t mLength = 0;
    int32_t mWrite = 0;
    int32_t mFilled = 0;
    int32_t mShortestFade = 0;
    int32_t mLongestFade = 0;
    int32_t mLastStageCount = -1;  // -1: take the next slice's as it is
};

} // namespace zek
