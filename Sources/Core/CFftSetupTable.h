#pragma once
// CFftSetupTable: the process-wide set-ups of the FFT convolution that the FIR filters
// share: per transform order (kOrderCount entries) the head of that order's list of idle
// set-ups, null while none is idle; and the mutex under which they are taken, built and
// given back.
//
// Start-up items (Core/CStaticInit.h): 39 the set-up mutex, 40 the table of null
// entries. At unload every set-up that exists is destroyed and freed, the last order
// first, then the mutex.
//
// This is the part the start-up order needs; the convolution's set-up
// (Audio/Filters/CFFTContext.h) derives from CFftSetup, and the head of a list destroys
// the rest of the list with itself.
//
// Threads and locks:
//   constructMutex, constructGlobal, releaseGlobal, releaseMutex
//       the loading thread, in the start-up and unload order; no lock (no other thread
//       runs the module then).
//   mutex()     any thread, between items 39 and the unload; the one lock of the table,
//               recursive, held only for a list operation or a set-up's construction.
//   global(), entry()
//       any thread, the audio thread included, and only while holding mutex(): the
//       entries are plain pointers. Holding it on the audio thread is brief (a list
//       push or pop) except on the first use of an order, when a new set-up is built
//       under it (pool allocations and the engine's set-up).
//   a set-up taken off a list belongs to its taker alone until it is given back; it is
//   used without the mutex.

#include "Platform/RecursiveMutex.h"

namespace zek {

// A set-up of one transform order; destroyed through its virtual destructor.
class CFftSetup
{
public:
    CFftSetup() noexcept = default;
    CFftSetup(const CFftSetup&) = delete;
    CFftSetup& operator=(const CFftSetup&) = delete;
    virtual ~CFftSetup();
};

class CFftSetupTable
{
public:
    static constexpr int kOrderCount = 31;

    // Every entry null.
    CFftSetupTable() noexcept = default;
    CFftSetupTable(const CFftSetupTable&) = delete;
    CFftSetupTable& operator=(const CFftSetupTable&) = delete;
    // Deletes every set-up that exists, the last order first.
    ~CFftSetupTable();

    // The entry of a transform order (0 to kOrderCount - 1). The table owns what is
    // stored there. Caller holds mutex().
    CFftSetup*& entry(int order) { return mSetups[order]; }

    // The process-wide table and its mutex; hold the mutex while using an entry. Any
    // thread; neither call takes a lock itself.
    static CFftSetupTable& global();
    static platform::CRecursiveMutex& mutex();

    // Start-up item 39: the set-up mutex; release destroys it. Loading thread.
    static void constructMutex();
    static void releaseMutex();
    // Start-up item 40: the table; release destroys the set-ups. Loading thread.
    static void constructGlobal();
    static void releaseGlobal();

private:
    CFftSetup* mSetups[kOrderCount] = {};
};

} // namespace zek
