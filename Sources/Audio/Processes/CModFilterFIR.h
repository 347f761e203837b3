#pragma once
// "audio:modFilterFIR": filters every channel of its process with one FIR kernel that a
// filter generator designs from parameter values.
//   CModFilterFIRDef     the definition (markup), making CModFilterFIR processes;
//   CModFilterFIR        the terminal process hosting the modules;
//   CModFilterFIRModule  one channel's (or, with "is-terminal-whole", every channel's)
//                        filters.
//
// Markup of the definition: "gen-array" (path of a CAudioFilterGenArray) and
// "is-zero-latency" (bool). Its allocation declarations with index 0 to 3 are the fixed
// slots, each read at the module's group:
//   0 "count"    filters to design, rounded; not set up: 1
//   1 "index"    at element + i: generator i's item in the array, rounded; not set up: 0
//   2 "latency"  at the element: exponent L of the normal mode's block 2^L, rounded and
//                kept within 4 .. 14 (the convolution's block orders); not set up: 7
//   3 "fixsr"    at element + i: on (0.5 or more) designs filter i at 44100 Hz, else at
//                the running rate
// Every further declaration is a design value handed to the generators under its own
// name, read at element + i for filter i. "points", "points2" and "points3" are design
// values that also carry point lists (elements of several doubles), concatenated for the
// generators, whose sizes go out as the design values "element-size", "element-count",
// "element-count2" and "element-count3". "points2" needs "points" and "points3" needs
// "points2": a definition without them prints one line and passes its input through.
//
// Filters. Every parameter change redesigns the kernel and rebuilds the filters between
// two blocks (CFIRChannelFilter): normal mode runs it through a partitioned FFT
// convolution delayed by its block; zero-latency mode through a direct head of up to 64
// taps with a 64-sample convolution of the rest, with no added delay. New filters start
// primed with the next input sample: a parameter change gives no transient for a
// constant signal, and reset re-arms that priming instead of clearing. A rebuild whose
// inputs are those of the filters in place (rate, channels, mode, block, group, element,
// every value the design reads; designs from point lists excepted) keeps them and only
// re-arms their priming, as new filters would start, their latency counted from the
// present input latency: a stage that leaves a resampler chain and comes back at the
// same rate designs nothing and takes no lock. Where the signal
// starts (the environment's signalStarts, the first slice after a start), and in the
// first block of a stage put into a running resampler chain (startAtRest), every filter
// starts at rest instead: the past of a signal that starts there is silence.
// Latency of every output channel: the input latency + the design's latency (the FIR
// generators add their half length) + the block in normal mode.
//
// Configuration problems are printed as one console line (the text, then " // " and the
// owning process's full name when it has one) and leave the module passing its input
// through: no generator array, a design value not set up, no FIR kernel in the design,
// more than one FIR kernel ("FIR filter combining was not implemented yet!").
//
// Threads: bindParams where the terminal builds its modules; init, updateParams (the
// redesign), process and reset on the audio thread that runs the graph. The only lock is
// the FFT context cache's, taken by a rebuild that builds new filters.
// Allocation: a rebuild that builds new filters allocates (the design's sections from
// the pool allocator, the filters' buffers from the buffer pool, FFT set-ups on an
// order's first use); one that keeps them allocates nothing (after the first, the record
// of the inputs keeps its memory); process takes one output buffer per filtered channel
// from the buffer pool and nothing else.

#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessTerminal.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Processes/CAudioModule.h"
#include "Audio/Processes/CFIRChannelFilter.h"
#include "Audio/Processes/CModDecimator.h"
#include "Core/CArray.h"

#include <cstdint>

namespace zek {

class CAudioFilterGenArray;
class CAudioParamStorage;

class CModFilterFIRModule : public CAudioModule
{
public:
    enum Slot : int32_t
    {
        kSlotCount = 0,
        kSlotIndex = 1,
        kSlotLatency = 2,
        kSlotFixedRate = 3,
    };
    static constexpr int32_t kParamSlotCount = 4;
    // The rate at which "fixsr" designs.
    static constexpr double kFixedDesignRate = 44100.0;
    // The extra design values the point lists report to, in their order.
    static constexpr const char* kExtraNames[4] = {"element-size", "element-count", "element-count2",
                                                   "element-count3"};
    static constexpr const char* kPointsNames[3] = {"points", "points2", "points3"};

    CModFilterFIRModule() noexcept = default;
    // Destroys the filters (buffers back to the pool) and the design.
    ~CModFilterFIRModule() override;

    // Once: the mode, the generator array and the design values (see the file comment).
    void init() noexcept override;
    // Re-arms priming of every filter; clears nothing.
    void reset() noexcept override;
    // After a layout change: one filter place per channel and a reset. Then the rebuild;
    // a latency that changed without a layout change raises the terminal's
    // latency-changed flag.
    void updateParams() noexcept override;
    void process() noexcept override;
    void bindParams() override;

    // What tests look at.
    const CFIRChannelFilter& channelFilter(int32_t channel) const noexcept { return mFilters[channel]; }
    bool isZeroLatency() const noexcept { return mZeroLatency != 0; }
    const CAudioFilterGenArray* genArray() const noexcept { return mGenArray; }
    const CAudioFilterGenParams::NameMap& designValueNames() const noexcept { return mNames; }
    int32_t designValueCount() const noexcept { return mDesignValueSlots.count() + int32_t(mExtraCount); }

private:
    // Rebuilds every channel's filters from the present values.
    void rebuild() noexcept;
    // Designs filter after filter into mDesign; false when nothing can be designed.
    bool design() noexcept;
    // Adds one point list (by its position; -1 is skipped) to the design's point data.
    void addPoints(int32_t position, int32_t& counter, int32_t& total, int32_t& totalValues) noexcept;
    // The single FIR kernel of the design (its taps in a pooled copy), or null; kernels
    // counts them. Prints the combining message for more than one.
    const CAudioFilterSection* firKernel(int32_t& kernels) noexcept;
    // Gives back the pooled copies of the design's kernels and empties it.
    void clearDesign() noexcept;
    // One console line: the text, then " // " and the owner's full name.
    void printLine(const CString& text) const;
    void setLatencies(uint32_t latency) noexcept;
    // The inputs of a rebuild into mRebuildInputs; false when they cannot decide whether
    // the filters in place serve (point lists, values not set up).
    bool readRebuildInputs(int32_t normalBlock) noexcept;

    CAudioModuleParamSlot mSlots[kParamSlotCount];
    uint8_t mInitPending = 1;
    uint8_t mZeroLatency = 0;
    CAudioFilterGenParams::NameMap mNames;
    CAudioFilterGenArray* mGenArray = nullptr;  // not owned: a definition object
    // One per design value, in position order; their changed flags all point at one.
    CArray<const CAudioParamStorage*> mDesignValueSlots;
    uint8_t mDesignValuesChanged = 0;
    CFIRChannelFilter mFilters[kMaxInputs];
    int32_t mPointsPositions[3] = {-1, -1, -1};
    uint32_t mExtraCount = 0;
    int32_t mExtraPositions[4] = {-1, -1, -1, -1};

    // The rebuild's working records, kept so that a redesign reuses their memory.
    CAudioFilterDesign mDesign;
    CArray<double> mDesignValues;
    CArray<double> mMergedPoints;
    const double* mPointData = nullptr;
    // The inputs of the last rebuild that built filters, while they stand, and the
    // latency its filters add to their input's.
    CArray<double> mRebuildInputs;
    CArray<double> mBuiltInputs;
    bool mBuiltInputsValid = false;
    uint32_t mBuiltAddedLatency = 0;
};

// The terminal of the FIR modules. A module whose latency changes in a plain parameter
// update (no layout change, no cross-fade) raises the latency-changed flag; the next
// update then sends the modules' present latencies on to the output links, so that the
// graph aligns its paths anew.
class CModFilterFIR : public CAudioProcessTerminal<CModFilterFIRModule>
{
public:
    // The terminal's update, then the latencies sent on when a module raised the flag.
    // Audio thread; no allocation.
    void update() override;

    // Audio thread, from a module's updateParams.
    void raiseLatencyChanged() noexcept { mLatencyChanged = 1; }
    bool isLatencyChangeRaised() const noexcept { return mLatencyChanged != 0; }

    // The next block starts every filter at rest, as where a signal starts: for a stage
    // put into a running chain, whose past input was not this stage's (priming from a
    // zero-stuffed first sample would take a DC step of up to twice the signal).
    void startAtRest() noexcept { mStartAtRest = 1; }
    bool startsAtRest() const noexcept { return mStartAtRest != 0; }
    // The terminal's block, then the at-rest start is done.
    void process() override;

    // The decimator that takes this filter's output in a resampler chain (null: none):
    // its filters then need only the outputs it keeps (CModDecimator::keptInputPhase).
    // The decimator must stay beside this filter while it is set.
    void setDecimator(const CModDecimator* decimator) noexcept { mDecimator = decimator; }
    // The parity of the output positions of a block of n samples that are used, or -1 for
    // all.
    int32_t keptOutputPhase(uint32_t n) const noexcept { return mDecimator ? mDecimator->keptInputPhase(int32_t(n)) : -1; }

private:
    uint8_t mLatencyChanged = 0;
    uint8_t mStartAtRest = 0;
    const CModDecimator* mDecimator = nullptr;
};

class CModFilterFIRDef : public CAudioProcessDefBase
{
public:
    // The create function of "audio:modFilterFIR".
    static CObject* create();

    CAudioProcessBase* createProcess() override;
};

} // namespace zek
