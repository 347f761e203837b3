#pragma once
// "audio:modInterpolator" (CModInterpolatorDef, CModInterpolator): doubles the sample
// rate of every channel by inserting a zero after each sample, with a gain of 2 so that
// the band below the old Nyquist frequency keeps its level; the low-pass stage after it
// in a resampler chain removes the images.
//
// Block of n samples: [x0, x1, ...] becomes [2 x0, 0, 2 x1, 0, ...], 2n samples in a new
// pool buffer per channel, handed over as CModRateStage says. The latency word of every
// channel becomes 2 L for an input latency of L samples, at twice the input rate. No
// state between blocks.
//
// Threads: update and process on the audio thread that runs the graph; no lock. process
// takes one pool buffer per channel and nothing else.

#include "Audio/CAudioProcessDefBase.h"
#include "Audio/Processes/CModRateStage.h"

namespace zek {

class CModInterpolator : public CModRateStage
{
protected:
    double outputRate(double inputRate) const noexcept override { return 2.0 * inputRate; }
    int32_t outputLatency(int32_t inputLatency) const noexcept override { return 2 * inputLatency; }
    int32_t outputLength(int32_t n) const noexcept override { return 2 * n; }
    double* processChannel(int32_t channel, const double* in, int32_t n) noexcept override;
};

class CModInterpolatorDef : public CAudioProcessDefBase
{
public:
    // The create function of "audio:modInterpolator".
    static CObject* create();
    CAudioProcessBase* createProcess() override;
};

} // namespace zek
