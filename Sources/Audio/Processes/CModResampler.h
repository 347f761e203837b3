#pragma once
// "audio:modResampler" (CModResamplerDef, CModResampler): a process sequence that keeps
// its chain of two-times stages matched to the oversampling parameters.
//
// Markup: "is-upsampler" (bool, false when absent); allocation declarations 0 "mode"
// (states "Auto;1X;2X;4X;8X": 0 to 4) and 1 "host-mode" (-3 to 3). The four stage
// definitions are found from the resampler's definition at init:
//   the rate stage   "shared::audio.modUpsamplerInterpolator" (upsampler) or
//                    "shared::audio.modDownsamplerDecimator" (downsampler)
//   the steep filters "shared::audio.modUpsamplerFilterSteep",
//                    "shared::audio.modDownsamplerFilterSteep"
//   the soft filter  "shared::audio.modResamplerFilterSoft"
//
// The wanted stage count, from the first value of each parameter rounded half away from
// zero (host-mode 0 and mode 1 while not set up): 2 x (mode - 1) when mode is not 0 and
// host-mode is not negative, else 2 x |host-mode|, kept within 0 .. 6 (at most the three
// doublings of 8X). The chain changes by whole pairs, at the near end of the oversampled
// rate: an upsampler appends (interpolator, filter) and removes from its end, a
// downsampler prepends (filter, decimator) and removes from its start; the first pair
// takes the steep filter, later pairs the soft one:
//   2X  up: interp, steep up                 down: steep down, decim
//   4X  up: ..., interp, soft                down: soft, decim, ...
//   8X  up: ..., interp, soft                down: soft, decim, ...
// The filter of a new pair starts at rest (CModFilterFIR::startAtRest): its past input
// was not this stage's, and priming it from a zero-stuffed first sample would give a DC
// step of up to twice the signal per doubling. The paths after the chain keep their
// history across the change (the graph's alignment lines, the latency uniformer).
// Stages are numbered in creation order ("modInterpInterp0", "modFilter1", ... for an
// upsampler; "modInterpDecim0", "modFilter1", ... for a downsampler).
// A stage that cannot be made (its error printed once) drops the unfinished pair, and the
// chain stops growing until the wanted count changes: the chain always holds whole pairs.
//
// A pair removed is parked (CModProcessSeq) and the same pair comes back when the chain
// grows again, its filters kept (CModFilterFIR keeps filters whose inputs stand).
//
// Threads: init and attachParams where the graph is instantiated; update (the chain's
// changes) and the block on the audio thread that runs the graph. A chain change
// instantiates stages there (allocation, the collector's locks for their parameters)
// only where the chain reaches a length it never had; otherwise it rewires parked
// stages, from the pool allocator's free lists, without a lock.

#include "Audio/CAudioProcessDefBase.h"
#include "Audio/Processes/CModProcessSeq.h"

#include <cstdint>

namespace zek {

class CAudioParamStorage;

class CModResampler : public CModProcessSeq
{
public:
    static constexpr int32_t kMaxStages = 6;

    // Numbering on, no stages, no definitions.
    CModResampler();

    // Reads "is-upsampler" and finds the four stage definitions; the first that is
    // missing or not a process definition fails with the finder's message and a frame
    // naming this file's place for it and the process.
    [[nodiscard]] CErrorList* init() override;
    // Binds "mode" (index 0) and "host-mode" (index 1).
    void attachParams() override;
    // The chain's change check (see the file comment).
    void update() override;
    // The sequence's reset; then every filter of the chain starts at rest, as a new
    // chain's would: a resampler taken back by its graph (parked while oversampling was
    // off) keeps its stages, whose past is not the signal's.
    void reset() override;

    // The stage count the parameters ask for now.
    int32_t wantedStageCount() const noexcept;
    // The stage count a mode and a host mode storage ask for (either may be null or not
    // set up): what every resampler bound to them builds.
    static int32_t stageCountFor(const CAudioParamStorage* mode, const CAudioParamStorage* hostMode) noexcept;
    bool isUpsampler() const noexcept { return mIsUpsampler; }

private:
    // Grows the chain by one pair; false (and the chain as before) when a stage could not
    // be made.
    bool addPair();

    const CAudioParamStorage* mModeValues = nullptr;
    uint32_t mModeMask = 0;
    const CAudioParamStorage* mHostModeValues = nullptr;
    uint32_t mHostModeMask = 0;
    bool mIsUpsampler = false;
    CAudioProcessDefBase* mStageDef = nullptr;
    CAudioProcessDefBase* mUpsamplerSteepDef = nullptr;
    CAudioProcessDefBase* mDownsamplerSteepDef = nullptr;
    CAudioProcessDefBase* mSoftDef = nullptr;
    bool mDefinitionsFound = false;
    // The wanted count at which a stage could not be made, or -1.
    int32_t mFailedWanted = -1;
};

class CModResamplerDef : public CAudioProcessDefBase
{
public:
    // The create function of "audio:modResampler".
    static CObject* create();
    CAudioProcessBase* createProcess() override;
};

} // namespace zek
