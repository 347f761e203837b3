#pragma once
// CAudioEnv ("audio:audio-env"): the small record of one plug-in instance's audio state,
// shared by the host wrapper, the parameter collector and the visualisation collector:
// their short shared sections' lock, whether processing runs, the sample rate, the
// graph's latency, the running processing time and the visualisation frame rates. The
// wrapper finds it at "plugin.audio-env"; the collectors through their "env" attribute.
//
// The fields are read and written directly by their users:
//
//   field              initial  written by                            read by
//   active             0        the wrapper's start (1) and stop (0),  the parameter collector:
//                               under the lock                         merge or append (under the lock)
//   sampleRate         44100    the wrapper, under the lock, when the  the wrapper's block processing
//                               host announces another rate
//   latency            0        the graph's output process (audio      the wrapper, around each host block,
//                               thread); an atomic                     and the host's latency query
//   processingTime     0        the wrapper after every slice (audio   the visualisation collector
//                               thread): + slice length / sample rate
//   vizStamp           0        the wrapper at the first slice of a    the visualisation collector's
//                               host block, under the lock             replies
//   vizRate            30       the wrapper at the first slice of a    the audio side's visualisation
//                               host block, under the lock: a copy     data
//                               of requestedVizRate
//   requestedVizRate   30       the visualisation collector, under     the wrapper
//                               the lock
//   signalStarts       0        the wrapper (audio thread): 1 for the  filter modules that prime
//                               first slice after a start              (CModFilterFIR): at rest
//                                                                      there, not from the slice's
//                                                                      first sample
//
// Threads: the lock is a spin lock for a few instructions: nobody waits on anything,
// calls out or allocates from the system while holding it. The audio thread takes it
// only to swap pointers and copy a few fields.

#include "Core/CObject.h"
#include "Platform/SpinLock.h"

#include <atomic>
#include <cstdint>

namespace zek {

class CAudioEnv : public CObject
{
public:
    static constexpr double kDefaultSampleRate = 44100.0;
    static constexpr double kDefaultVizRate = 30.0;

    // The create function of "audio:audio-env" (common register function).
    static CObject* create();

    platform::CSpinLock lock;
    uint8_t active = 0;
    double sampleRate = kDefaultSampleRate;
    std::atomic<int32_t> latency{0};  // read by the host's latency query on another thread
    double processingTime = 0.0;
    double vizStamp = 0.0;
    double vizRate = kDefaultVizRate;
    double requestedVizRate = kDefaultVizRate;
    uint8_t signalStarts = 0;
};

} // namespace zek
