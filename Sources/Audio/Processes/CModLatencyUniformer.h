#pragma once
// "audio:modLatencyUniformer": delays every channel so that the plug-in's total latency
// at a sample rate is the fixed number of samples a table gives for that rate, whatever
// oversampling and filters before it contribute; the host sees one latency per rate.
//   CLatencyDef                   the table {sample rate (Hz), latency (samples)};
//   CModLatencyUniformerDef       the definition (markup), also a CLatencyDef;
//   CModLatencyUniformer          the terminal process hosting one module per channel;
//   CModLatencyUniformerModule    one channel's delay line.
//
// Markup: "latencies", parts separated by ";" of the form "<rate>=<latency>" (empty
// parts and parts without "=" skipped, rates of 0 or below and negative latencies
// dropped, all without a message), e.g.
// "44100=1816;48000=1913;88200=2919;96000=3114;176400=5125;192000=5515;352800=9537;384000=10317".
//
// At a change of the input layout or rate the module sets its line up afresh (the new
// delay applies at once); when only the input latency changed (the oversampling mode)
// the running line keeps its history, as long as the table's latency, and moves to the
// new delay once its reader reaches the first sample written at the new latency: the
// output goes on without a gap (see scheduleJump). Either way it looks up the
// first table entry, in table order, whose rate is at least the sample rate rounded half
// away from zero:
//   none (also an empty table)      "Unsupported sample rate %f in LatencyUniformer",
//                                   no delay, output latency = input latency;
//   input latency <= the entry's    delay = entry - input latency, output latency = entry;
//   input latency above it          "Too high latency %i at sample rate %f in
//                                   LatencyUniformer", no delay, output latency = entry.
// The lines are printed on the console with " // " and the terminal's full name after
// them when it has one, once per such change.
//
// Threads: the definition is read-only once initialised. The module's init, updateParams,
// process and reset run on the audio thread that runs the graph; the console lines are
// printed there too (rare: at a set-up change). No lock.
// Allocation: the line's ring blocks from the buffer pool (512 samples each) and its
// block array beyond 8 from the pool allocator, at a set-up change or when first
// touched; process takes one pool buffer per block and nothing else.

#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessTerminal.h"
#include "Audio/CDSPModDelay.h"
#include "Audio/Processes/CAudioModule.h"
#include "Core/CArray.h"
#include "Core/CCheckedObject.h"

#include <cstdint>

namespace zek {

class CString;

class CLatencyDef : public CCheckedObject
{
public:
    struct Entry
    {
        int32_t sampleRate;
        int32_t latency;
    };

    virtual ~CLatencyDef() = default;

    // Replaces the table by the entries of a "latencies" text (see the file comment).
    void parseLatencies(const CString& text);
    // The first entry whose rate is at least sampleRate, or null.
    const Entry* entryFor(int32_t sampleRate) const noexcept;
    const CArray<Entry>& latencies() const noexcept { return mLatencies; }

private:
    CArray<Entry> mLatencies;
};

class CModLatencyUniformerModule : public CAudioModule
{
public:
    static constexpr int32_t kDelayBlockSize = 512;
    // The line's cross-fade length in seconds of the sample rate (never used: a delay
    // changes at once, on a fresh line or where the input's latency changed by as much).
    static constexpr double kDelayFadeSeconds = 0.015;

    CModLatencyUniformerModule() noexcept = default;
    ~CModLatencyUniformerModule() override = default;

    // Finds the table: the terminal's definition.
    void init() noexcept override;
    // Empties the line's history.
    void reset() noexcept override;
    // After a set-up change: the delay and the output latency (see the file comment), on
    // the running line when only the input latency changed, else on a fresh one.
    // Otherwise nothing.
    void updateParams() noexcept override;
    void process() noexcept override;

    const CDSPModDelay& delayLine() const noexcept { return mLine; }

private:
    // The new delay once the reader reaches what the chain wrote at its new latency.
    void scheduleJump(int32_t delay) noexcept;

    CDSPModDelay mLine;
    int32_t mJumpDelay = -1;  // -1: none waiting
    int32_t mJumpIn = 0;      // samples until it applies
    const CLatencyDef* mLatencyDef = nullptr;  // the definition's table; not owned
    // The rate and table entry the line was set up for.
    double mLineRate = 0.0;
    const CLatencyDef::Entry* mLineEntry = nullptr;
};

class CModLatencyUniformer : public CAudioProcessTerminal<CModLatencyUniformerModule>
{
};

class CModLatencyUniformerDef : public CAudioProcessDefBase, public CLatencyDef
{
public:
    // The create function of "audio:modLatencyUniformer".
    static CObject* create();

    // The definition's flags, then the table from "latencies". An error of the flags
    // comes back with a frame naming the definition.
    [[nodiscard]] CErrorList* init() override;
    CAudioProcessBase* createProcess() override;
};

} // namespace zek
