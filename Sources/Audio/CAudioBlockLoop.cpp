// One host block in slices (CAudioBlockLoop.h).

#include "Audio/CAudioBlockLoop.h"

#include "Audio/CAudioEnv.h"
#include "Core/CConsole.h"
#include "Platform/FlushToZero.h"
#include "Platform/SpinLock.h"

#include <algorithm>

namespace zek {

void CAudioBlockLoop::run(CAudioEnv& env, int32_t count)
{
    platform::CFlushToZeroGuard denormals;
    // Rare lines of the graph's updates are printed later, by the main thread.
    CConsole::CDeferLines deferLines;
    const int32_t latencyBefore = env.latency;
    if (count > 0) {
        double rate = 0.0;
        {
            platform::CSpinLockGuard guard(env.lock);
            rate = env.sampleRate;
        }
        bool first = true;
        for (int32_t done = 0; done < count;) {
            int32_t length = std::min(count - done, kMaxSliceLength);
            const int32_t dispatched = dispatchEvents(done, length);
            if (first || dispatched > 0) {
                applyQueuedChanges(first, length);
                first = false;
            }
            processSlice(done, length);
            env.processingTime += double(length) / rate;
            done += length;
        }
    }
    if (env.latency != latencyBefore)
        onLatencyChanged();
}

int32_t CAudioBlockLoop::dispatchEvents(int32_t, int32_t&)
{
    return 0;
}

void CAudioBlockLoop::onLatencyChanged()
{
}

} // namespace zek
