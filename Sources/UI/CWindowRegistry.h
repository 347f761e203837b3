#pragma once
// CWindowRegistry: the process-wide registry of the window layer's windows: the last
// window id handed out (0 at first) and the windows by id, under a spin lock. Built and
// released in its place in the start-up order (Core/CStaticInit.h, item 33, installed by
// UI/CUIStaticInit.h); the window layer enters and removes its windows.
//
// Threads: any thread, under the spin lock (hold it only for a few instructions).

#include "Core/CMap.h"
#include "Platform/SpinLock.h"

#include <cstdint>

namespace zek {

class CWindow;

class CWindowRegistry
{
public:
    using WindowMap = CMap<int32_t, CWindow*>;

    CWindowRegistry() noexcept = default;
    CWindowRegistry(const CWindowRegistry&) = delete;
    CWindowRegistry& operator=(const CWindowRegistry&) = delete;
    // Frees the map.
    ~CWindowRegistry() = default;

    platform::CSpinLock& lock() { return mLock; }
    // Hold the lock for both.
    int32_t& lastWindowId() { return mLastWindowId; }
    WindowMap& windows() { return mWindows; }

    // The process-wide registry; valid between start-up and unload.
    static CWindowRegistry& global();
    // Start-up item 33: lock free, last id 0, empty map; release frees the map.
    static void constructGlobal();
    static void releaseGlobal();

private:
    platform::CSpinLock mLock;
    int32_t mLastWindowId = 0;
    WindowMap mWindows;
};

} // namespace zek
