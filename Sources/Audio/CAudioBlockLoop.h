#pragma once
// CAudioBlockLoop: one host block through a processing graph, in slices. The host
// wrapper runs every block through it (Audio/CAudioWrapperBlock.cpp), and so does the
// signal chain's test rig, so the product's chain is tested on the loop it ships with.
//
// run (environment, count):
//   1  flush-to-zero and denormals-are-zero for the whole call (Platform/FlushToZero.h;
//      the caller's mode is back afterwards, also when a step throws); the
//      environment's latency remembered
//   2  count <= 0: no slice. Otherwise, slice by slice until count samples are done:
//      length := min(remaining, kMaxSliceLength); dispatchEvents at the block position
//      (the samples done so far) runs the events due there and shortens length to the
//      next one; applyQueuedChanges (first, length) before the first slice and before
//      every slice that starts with dispatched events; processSlice (position, length); the
//      environment's processing time += length / its sample rate
//   3  a latency that changed during the block: onLatencyChanged.
// A derived class supplies the steps; dispatchEvents and onLatencyChanged do nothing
// unless overridden.
//
// Threads: the thread that processes (the host's audio thread); the environment's spin
// lock is taken once, to read the sample rate. Allocates nothing itself. Console lines
// printed during run are queued for the main thread (CConsole::CDeferLines).

#include <cstdint>

namespace zek {

class CAudioEnv;

class CAudioBlockLoop
{
public:
    // Bounds every slice, and so every block buffer (4096 bytes per channel).
    static constexpr int32_t kMaxSliceLength = 512;

    virtual ~CAudioBlockLoop() = default;

    void run(CAudioEnv& env, int32_t count);

protected:
    // Runs the events due at position; shortens length to end the slice at the next one.
    // The number of events run.
    virtual int32_t dispatchEvents(int32_t position, int32_t& length);
    virtual void applyQueuedChanges(bool first, int32_t length) = 0;
    // The host's samples [offset, offset + length) in, the graph run once, out.
    virtual void processSlice(int32_t offset, int32_t length) = 0;
    virtual void onLatencyChanged();
};

} // namespace zek
