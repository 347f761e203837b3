#pragma once
// "audio:modOutput" (CModOutputDef, CModOutput): the graph's output process. What
// arrives at its input port is the instance's output; the host wrapper reads it there
// (preparing and releasing the block itself). The process publishes the latency of
// that signal in the instance's audio environment (CAudioEnv::latency) whenever the
// input layout, rate or latency changes, in the block that brings the change, so that
// the wrapper can report it to the host.
//
// The host wrapper gives it the host's output layout (channel count, 64-bit or 32-bit
// samples, interleaved or one buffer per channel); writeHostOutputs copies the block
// into the host's buffers.
//
// A graph primed anew while it plays (COversamplingHandover) goes on from what the host
// heard: startOffsetFade adds to each channel the difference between the sample last
// written and the primed graph's last one, fading out over a raised cosine, so that the
// output neither steps nor keeps an offset.
//
// Threads: update and writeHostOutputs run on the audio thread; no allocation, no lock
// (the environment's latency field belongs to the audio thread). setHostFormat on the
// audio thread between blocks.

#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessDefBase.h"

namespace zek {

class CModOutput : public CAudioProcessBase
{
public:
    void update() override;

    void setHostFormat(int32_t channels, bool is64, bool interleaved) noexcept
    {
        mHostChannels = channels;
        mHost64 = is64;
        mHostInterleaved = interleaved;
    }
    int32_t hostChannelCount() const noexcept { return mHostChannels; }
    // Prepares the block, copies each input link's channel c (c below the host channel
    // count) to host channel c from sample offset on (a second link of the same channel
    // continues after the first), releases the block, and sets what no link wrote up to
    // offset + length to zero. A null buffer array or channel buffer is skipped.
    void writeHostOutputs(void* const* host, int32_t length, int32_t offset) noexcept;
    // Prepares and releases a block without writing it; ends[c] := the block's last
    // sample of host channel c, steps[c] := its largest step between two samples (both 0
    // where no link brings one).
    void takeBlockEnds(double* ends, double* steps) noexcept;
    // The length of a raised-cosine fade of a difference whose slope stays within step
    // (a raised cosine of length F over a difference d is at its steepest pi d / (2 F)),
    // at least atLeast and at most longest (no step: longest; no difference: atLeast).
    static int32_t fadeLength(double difference, double step, int32_t atLeast, int32_t longest) noexcept;
    // From the next block written on, host channel c gets (heard[c] - primed[c]) added,
    // weighted by a raised cosine from 1 to 0 over length samples.
    void startOffsetFade(const double* heard, const double* primed, int32_t length) noexcept;
    // Parameters changed as a whole (a program, a state) make the graph's output jump:
    // the next block written goes on from the sample last heard. Each channel gets the
    // difference between that sample and the new output's first sample taken one step
    // back (its first two samples extrapolated) added, fading out as startOffsetFade
    // fades, as short as it can be without the fade's slope passing the block's largest
    // step, within shortest and longest samples.
    void continueFromLastWritten(int32_t shortest, int32_t longest) noexcept;
    // The sample last written to host channel c (the fade's added part included).
    double lastWritten(int32_t c) const noexcept { return mLastWritten[c]; }
    // The base reset; no fade, and silence last written.
    void reset() override;

private:
    // A pending continueFromLastWritten: the fade from the block's samples.
    void startContinuityFade(const CAudioProcessPort& port, int32_t channels) noexcept;
    // Writes samples [from, from + n) of host channel c.
    void writeHost(void* const* host, int32_t c, int32_t from, const double* source, int32_t n) noexcept;
    // writeHost with the fade's part added; position counts the fade's samples done.
    void writeHostFading(void* const* host, int32_t c, int32_t from, const double* source, int32_t n,
                         int32_t position) noexcept;

    double mLastWritten[kMaxOutputChannels] = {};
    double mFadeOffset[kMaxOutputChannels] = {};
    int32_t mFadeLength = 0;
    int32_t mFadePosition = 0;  // samples of the fade written; done at mFadeLength
    // continueFromLastWritten's bounds; shortest above 0 while one is pending.
    int32_t mContinueShortest = 0;
    int32_t mContinueLongest = 0;

    int32_t mHostChannels = 0;
    bool mHost64 = false;
    bool mHostInterleaved = false;
};

class CModOutputDef : public CAudioProcessDefBase
{
public:
    // The create function of "audio:modOutput" (common register function).
    static CObject* create();
    CAudioProcessBase* createProcess() override;
};

} // namespace zek
