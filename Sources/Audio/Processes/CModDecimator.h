#pragma once
// "audio:modDecimator" (CModDecimatorDef, CModDecimator): halves the sample rate of
// every channel by keeping the samples at even positions of each block; the low-pass
// stage before it in a resampler chain band-limits the signal.
//
// Block of n samples: h = n / 2 (rounded down) samples [x0, x2, ...]; the last sample of
// an odd block is not used. Latency: an input latency of L samples becomes
// (L + L mod 2) / 2 at half the rate. When L is odd, every channel first runs through a
// delay line of one sample (set while the line is fresh, so it never fades), so that
// the kept samples are those whose latency is a whole number of output samples: after
// silence, [x0, x1, x2, x3] becomes [0, x1].
// The lines are made afresh at each change of the input layout, rate or latency, and
// exist only while L is odd.
//
// Threads: update, process and reset on the audio thread that runs the graph; no lock.
// Allocation: update makes the delay lines (pool allocator; their ring blocks from the
// buffer pool); process takes one pool buffer per channel and nothing else once the
// lines' rings are touched.

#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CDSPModDelay.h"
#include "Audio/Processes/CModRateStage.h"
#include "Core/CArray.h"

#include <cstdint>

namespace zek {

class CModDecimator : public CModRateStage
{
public:
    // Ring blocks of the one-sample lines, and their cross-fade length in seconds of the
    // input rate.
    static constexpr int32_t kDelayBlockSize = 512;
    static constexpr double kDelayFadeSeconds = 0.015;

    CModDecimator() = default;
    // Destroys the delay lines, last first.
    ~CModDecimator() override;

    // The base's reset, then every delay line's.
    void reset() override;

    // Room for n delay lines without growing (never below the present count).
    void setDelayCapacity(int32_t n);

    // One per port channel while the input latency is odd, else none.
    const CArray<CDSPModDelay*>& delayLines() const noexcept { return mDelayLines; }

    // The parity of the positions of a block of n input samples that reach the output
    // (directly or through the one-sample lines): 0 (even positions) without lines, 1
    // with lines and n even; -1 when they are not of one parity (lines and n odd: the
    // last sample goes on to the next block).
    int32_t keptInputPhase(int32_t n) const noexcept
    {
        if (mDelayLines.isEmpty())
            return 0;
        return n % 2 == 0 ? 1 : -1;
    }

protected:
    double outputRate(double inputRate) const noexcept override { return 0.5 * inputRate; }
    int32_t outputLatency(int32_t inputLatency) const noexcept override
    {
        return (inputLatency + inputLatency % 2) / 2;
    }
    int32_t outputLength(int32_t n) const noexcept override { return n / 2; }
    // The delay lines made afresh for an odd input latency.
    void onSetupChanged() override;
    double* processChannel(int32_t channel, const double* in, int32_t n) noexcept override;

private:
    void destroyDelayLines() noexcept;

    CArray<CDSPModDelay*> mDelayLines;  // owned
};

class CModDecimatorDef : public CAudioProcessDefBase
{
public:
    // The create function of "audio:modDecimator".
    static CObject* create();
    CAudioProcessBase* createProcess() override;
};

} // namespace zek
