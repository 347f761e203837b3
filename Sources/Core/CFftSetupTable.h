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
    // stored there.
    CFftSetup*& entry(int order) { return mSetups[order]; }

    // The process-wide table and its mutex; hold the mutex while using an entry.
    static CFftSetupTable& global();
    static platform::CRecursiveMutex& mutex();

    // Start-up item 39: the set-up mutex; release destroys it.
    static void constructMutex();
    static void releaseMutex();
    // Start-up item 40: the table; release destroys the set-ups.
    static void constructGlobal();
    static void releaseGlobal();

private:
    CFftSetup* mSetups[kOrderCount] = {};
};

} // namespace zek
