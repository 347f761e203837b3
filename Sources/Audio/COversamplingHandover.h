#pragma once
// COversamplingHandover: an oversampling change while the graph plays, without a click
// and within every block's real-time budget.
//
// A change of the resamplers' stage count (the oversampling mode, or the host mode that
// outranks it, whatever made it: host automation, an edit, a program change, a state
// load) rebuilds the chain between the resamplers at another rate. Rebuilt in place, its
// new filters and the filters after it would start from a past that was not theirs and
// ring for the 7 Hz DC filter's decay; primed from the signal's history in one go, the
// block that holds the change would take that history's processing time; and a chain
// built anew in the block of the change (its stages, the designs of every filter at the
// new rate, the links' delay lines) takes more than the steady block of small lengths
// many times over. So the graph exists kCopies times, every copy bound to the same
// parameters except those that choose the chain ("oversampling",
// "host-oversampling-mode" and the bypass state derived from them), which each copy
// reads from overrides of its own (Audio/CAudioParamOverrides.h). One copy is heard; the
// set-up builds each spare copy in another chain (assignSpareChains), so that every
// chain the modes make stands built in one copy, and a change only selects it:
//   1  the copy heard keeps the chain it has; the spare copy built in the new chain
//      (where none is, the spare whose chain is least needed takes the new one, built
//      in its first slice) runs beside it, slice by slice, on the same input (nothing
//      of it reaches the host) for kPrimingSeconds: long enough that what it held from
//      when it last ran (its filters' past, a new chain's start at rest) has died away.
//      It starts in the slice after the one that chose it (that slice holds the change
//      itself: a program's or a state's values applied to the heard copy), and a copy
//      that stood idle finds its state out of the caches, which at small blocks makes its
//      first slice cost several steady ones: that slice runs in parts, one share of the
//      copy's processes per slice (CAudioProcessBase::processPart), over as many slices
//      as kSpreadSamples holds (a slice of that length or more runs it whole);
//   2  at the start of the first slice after that the copies change places, and the
//      output process of the new one goes on from the sample last heard: the difference
//      between that sample and the primed copy's last one is added, fading out
//      (CModOutput::startOffsetFade), as short as it can be without its own slope
//      passing the primed output's largest step (so the output's step stays within
//      twice the steady one), from kShortestFadeSeconds to kLongestFadeSeconds.
// A block so costs at most the two copies' processing (and, where no spare stood built in
// the new chain, that chain's building once). The switch takes effect kPrimingSeconds (and
// at most kSpreadSamples and two slices) after the slice that first saw it. Changes do not
// compound: one that arrives while a hand-over primes replaces its target (the priming
// starts again; a spare left halfway through its first slice runs the rest of it first, so
// that it holds no buffer), one back to the chain heard ends it, and one that keeps the
// chain (the same stage count and bypass state) is followed at once. Before anything was
// heard after a start, the copy heard follows a change in place (a spare then takes the
// chain the heard copy left at the next hand-over that needs it). Each copy follows the
// input link's channel layout as it is, so the hand-over follows the host's bus
// arrangement in force.
//
// Life: addModeParams on the main thread before the copies are instantiated (each with a
// context whose overrides are overrides(copy)); attach; setUp at the host's set-up, and
// assignSpareChains where the set-up builds the copies (each spare then runs a slice to
// build its chain); clear where a signal starts; on the audio thread, per slice:
// beforeSlice once the slice's changes are applied and before its inputs reach the heard
// copy's link (the copies may change places there, so callers read the graph through the
// CGraph they attached), primeSpare after; endSpareBlock before anything else runs the
// copies (a start, a stop, a warm-up). A handover without mode parameters hands nothing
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
    // A spare's first slice after it stood idle is spread over slices up to this many
    // samples in all.
    static constexpr int32_t kSpreadSamples = 256;
    // The copies: the one heard and a spare for each other chain of the four modes.
    static constexpr int32_t kCopies = 4;
    static constexpr int32_t kSpares = kCopies - 1;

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
    // The overrides of copy 0 (heard first) and copies 1 .. kSpares (the spares first).
    CAudioParamOverrides& overrides(int32_t copy) noexcept { return mOverrides[copy % kCopies]; }
    // The copies (spareCount of them spares, at most kSpares; spares may be null); the
    // handover swaps what two records hold when their copies change places.
    void attach(CGraph* heard, CGraph* const* spares, int32_t spareCount, CAudioEnv* env) noexcept;
    // The priming length and the fade bounds at the rate; no hand-over in progress.
    void setUp(double sampleRate) noexcept;
    // The past is silence: no hand-over in progress, and the next slice's chain is taken
    // as it is, in place.
    void clear() noexcept;

    // The graph's values of the mode parameters := the parameters' (see the file
    // comment); where the chain changes while something was heard, a hand-over starts
    // or is steered, and when its priming is done the copies change places.
    void beforeSlice() noexcept;
    // While a hand-over primes: the spare copy runs the slice on the heard copy's input
    // (its first slice in parts, see the file comment).
    void primeSpare() noexcept;
    // A first slice the spare began in parts is run to its end (its buffers given back).
    void endSpareBlock() noexcept;
    // The copy's overrides := the mode parameters' values now.
    void follow(CGraph& graph) noexcept;
    // The copy's overrides := these values (the set-up's warm-up takes each copy through
    // every chain without changing a parameter).
    void force(CGraph& graph, double mode, double hostMode, double bypass) noexcept;

    // The mode values of a chain as the overrides hold them.
    struct CModeValues
    {
        double mode = 1.0;
        double hostMode = 0.0;
        double bypass = 0.0;
    };
    // The chains the modes make: 1X (bypassed), 2X, 4X and 8X.
    static constexpr CModeValues kModeChains[kCopies] = {
        {1.0, 0.0, 1.0}, {2.0, 0.0, 0.0}, {3.0, 0.0, 0.0}, {4.0, 0.0, 0.0}};
    // The heard copy follows the parameters; each spare takes the first of kModeChains
    // that neither the heard copy nor an earlier spare has (the heard one's when none is
    // left). Nothing is built here: the copies build their chains in their next slice.
    void assignSpareChains() noexcept;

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
    // The next part of the spare's first slice; after the last, the slice counts as primed.
    void runSparePart() noexcept;
    // The spare to prime for a chain: the one built in it, else the one whose chain is
    // least needed (the heard copy's or another spare's, else the one priming, else the
    // first), which then takes the chain's values.
    CGraph* spareFor(const CChain& chain) noexcept;
    bool isUsable(const CGraph* graph) const noexcept { return graph && graph->main && graph->overrides; }

    CAudioParamOverrides mOverrides[kCopies];
    CAudioParam* mModeParams[3] = {};  // mode, host mode, bypass
    CGraph* mHeard = nullptr;
    CGraph* mSpares[kSpares] = {};
    int32_t mSpareCount = 0;
    CGraph* mSpare = nullptr;  // the spare priming while a hand-over is in progress
    CAudioEnv* mEnv = nullptr;

    bool mHandingOver = false;
    bool mHeardSomething = false;  // a slice was heard since the last clear
    int64_t mPrimed = 0;
    int64_t mPrimingLength = 0;
    // Where the spare stands in its first slice: waiting (the slice that chose it), the
    // next part to run, or running whole slices.
    static constexpr int32_t kSpareWaits = -1;
    static constexpr int32_t kSpareRunsWhole = -2;
    int32_t mSparePart = kSpareRunsWhole;
    int32_t mSpareParts = 1;
    int32_t mSpareFirstLength = 0;  // the length of the slice run in parts
    int32_t mShortestFade = 0;
    int32_t mLongestFade = 0;
    // The spare copy's last primed slice: its last sample and largest step per channel.
    static constexpr int32_t kChannels = 32;  // CAudioProcessBase::kMaxOutputChannels
    double mSpareEnds[kChannels] = {};
    double mSpareSteps[kChannels] = {};
};

} // namespace zek
