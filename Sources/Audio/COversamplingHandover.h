#pragma once
// COversamplingHandover: an oversampling change while the graph plays, without a click
// and within every block's real-time budget.
//
// A change of the resamplers' stage count (the oversampling mode, or the host mode that
// outranks it, whatever made it: host automation, an edit, a program change, a state
// load) rebuilds the chain between the resamplers at another rate. Rebuilt in place, its
// new filters and the filters after it would start from a past that was not theirs and
// ring for the 7 Hz DC filter's decay; primed from the signal's history in one go, the
// block that holds the change would take that history's processing time. So the graph
// exists twice, both copies bound to the same parameters except those that choose the
// chain ("oversampling", "host-oversampling-mode" and the bypass state derived from
// them), which each copy reads from overrides of its own (Audio/CAudioParamOverrides.h):
//   1  the copy heard keeps the chain it has; the spare copy takes the new one and runs
//      beside it, slice by slice, on the same input (nothing of it reaches the host)
//      for kPrimingSeconds: long enough that what its start left (the new filters'
//      start, the old past of the spare's own filters) has died away;
//   2  at the start of the first slice after that the copies change places, and the
//      output process of the new one goes on from the sample last heard: the difference
//      between that sample and the primed copy's last one is added, fading out
//      (CModOutput::startOffsetFade), as short as it can be without its own slope
//      passing the primed output's largest step (so the output's step stays within
//      twice the steady one), from kShortestFadeSeconds to kLongestFadeSeconds.
// A block so costs at most the two copies' processing. The switch takes effect
// kPrimingSeconds (and at most one slice) after the slice that first saw it. Changes do
// not compound: one that arrives while a hand-over primes replaces its target (the
// priming starts again), one back to the chain heard ends it, and one that keeps the
// chain (the same stage count and bypass state) is followed at once. Before anything was
// heard after a start, the copy heard follows a change in place. Each copy follows the
// input link's channel layout as it is, so the hand-over follows the host's bus
// arrangement in force.
//
// Life: addModeParams on the main thread before the copies are instantiated (each with a
// context whose overrides are overrides(copy)); attach; setUp at the host's set-up;
// clear where a signal starts; on the audio thread, per slice: beforeSlice once the
// slice's changes are applied and before its inputs reach the heard copy's link
// (the copies may change places there, so callers read the graph through the CGraph
// they attached), primeSpare after. A handover without mode parameters hands nothing
// over (the chain is rebuilt in place). Allocation: addModeParams and setUp; the audio
// thread takes buffers from the graphs' pool only.

#include "Audio/CAudioParamOverrides.h"

#include <cstdint>

namespace zek {

class CAudioEnv;
class CAudioParam;
class CAudioProcessBase;
struct CAudioProcessLink;
class CModOutput;

class COversamplingHandover
{
public:
    static constexpr double kPrimingSeconds = 0.15;
    static constexpr double kShortestFadeSeconds = 0.001;
    static constexpr double kLongestFadeSeconds = 0.02;

    // One copy of the graph: its main process, its output process (and that as the
    // terminal that writes the host's buffers), the host's link into its main process,
    // and the overrides its processes read.
    struct CGraph
    {
        CAudioProcessBase* main = nullptr;
        CAudioProcessBase* output = nullptr;
        CModOutput* terminal = nullptr;
        CAudioProcessLink* input = nullptr;
        CAudioParamOverrides* overrides = nullptr;
    };

    COversamplingHandover() = default;
    COversamplingHandover(const COversamplingHandover&) = delete;
    COversamplingHandover& operator=(const COversamplingHandover&) = delete;

    // The parameters that choose the chain (any may be null): overridden in both copies.
    void addModeParams(CAudioParam* mode, CAudioParam* hostMode, CAudioParam* bypass);
    // The overrides of copy 0 (heard first) and copy 1 (the spare first).
    CAudioParamOverrides& overrides(int32_t copy) noexcept { return mOverrides[copy & 1]; }
    // The copies; the handover swaps what the two records hold when they change places.
    void attach(CGraph* heard, CGraph* spare, CAudioEnv* env) noexcept;
    // The priming length and the fade bounds at the rate; no hand-over in progress.
    void setUp(double sampleRate) noexcept;
    // The past is silence: no hand-over in progress, and the next slice's chain is taken
    // as it is, in place.
    void clear() noexcept;

    // The graph's values of the mode parameters := the parameters' (see the file
    // comment); where the chain changes while something was heard, a hand-over starts
    // or is steered, and when its priming is done the copies change places.
    void beforeSlice() noexcept;
    // While a hand-over primes: the spare copy runs the slice on the heard copy's input.
    void primeSpare() noexcept;
    // The copy's overrides := the mode parameters' values now.
    void follow(CGraph& graph) noexcept;
    // The copy's overrides := these values (the set-up's warm-up takes each copy through
    // every chain without changing a parameter).
    void force(CGraph& graph, double mode, double hostMode, double bypass) noexcept;

    // Parameters changed as a whole (a program, a state) before the next slice: the
    // heard copy's output goes on from the sample last heard, with the fade bounds of a
    // hand-over (CModOutput::continueFromLastWritten).
    void continueHeardOutput() noexcept;

    bool isHandingOver() const noexcept { return mHandingOver; }
    // Samples the spare copy has run for the hand-over in progress.
    int64_t primedSamples() const noexcept { return mPrimed; }
    int64_t primingLength() const noexcept { return mPrimingLength; }

private:
    // What the mode values make of the chain: its stage count and bypass state.
    struct CChain
    {
        int32_t stages = 0;
        bool bypassed = false;
        bool operator==(const CChain&) const = default;
    };
    // The chain the parameters ask for, and the one a copy's overrides give.
    CChain wantedChain() const noexcept;
    CChain chainOf(const CAudioParamOverrides& overrides) const noexcept;
    // The parameters' values into a copy's overrides.
    void copyModeValues(CAudioParamOverrides& overrides) noexcept;
    // The copies change places; the new heard one goes on from the sample last heard.
    void changePlaces() noexcept;

    CAudioParamOverrides mOverrides[2];
    CAudioParam* mModeParams[3] = {};  // mode, host mode, bypass
    CGraph* mHeard = nullptr;
    CGraph* mSpare = nullptr;
    CAudioEnv* mEnv = nullptr;

    bool mHandingOver = false;
    bool mHeardSomething = false;  // a slice was heard since the last clear
    int64_t mPrimed = 0;
    int64_t mPrimingLength = 0;
    int32_t mShortestFade = 0;
    int32_t mLongestFade = 0;
    // The spare copy's last primed slice: its last sample and largest step per channel.
    static constexpr int32_t kChannels = 32;  // CAudioProcessBase::kMaxOutputChannels
    double mSpareEnds[kChannels] = {};
    double mSpareSteps[kChannels] = {};
};

} // namespace zek
