#pragma once
// The framework's process-wide objects are constructed by one initialiser, in one fixed
// order, and released by exit handlers that run in the reverse order. The plug-in
// module runs the initialiser when it is loaded and the handlers when it is unloaded;
// test executables call both explicitly. Both run on the loading thread while no other
// code of the module runs, and take no locks.
//
// The order is one table (CStaticInit.cpp): each entry constructs one object and names
// the handler that releases it; the handler is registered right after the construction,
// so later objects, which may use earlier ones, are released first.

#include "Platform/RecursiveMutex.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace zek {

template <class T>
class CArray;
class CDataBuffer;

// Constructs every process-wide object and starts the application. Runs once; a second
// call before staticFinalise does nothing.
void staticInitialise();
// The same without the application's start-up (the last item): every process-wide
// object exists, but no class table is registered, the resource map is empty and there
// is no shared object or application instance. For test programs that register their
// own classes and build their own trees. Runs once like staticInitialise.
void staticInitialiseWithoutApplication();

// Runs the registered exit handlers, last registered first, then forgets them.
void staticFinalise();

// Registers a handler to run at unload (after every handler registered later).
// Only the initialiser registers handlers.
void registerExitHandler(void (*handler)());

// One process-wide object of the start-up sequence.
struct CStaticItem
{
    const char* name;
    void (*construct)();  // builds the object
    void (*release)();    // registered right after construct; null when nothing to release
};

// Exit handlers in registration order; runAll runs them last first. Holds at most
// kCapacity handlers (the start-up table needs fewer); a further one ends the process
// rather than being lost.
class CExitHandlerList
{
public:
    static constexpr int kCapacity = 64;

    constexpr CExitHandlerList() noexcept = default;
    CExitHandlerList(const CExitHandlerList&) = delete;
    CExitHandlerList& operator=(const CExitHandlerList&) = delete;

    void add(void (*handler)()) noexcept;
    // Each handler is taken off the list before it runs.
    void runAll() noexcept;
    int count() const noexcept { return mCount; }

private:
    void (*mHandlers[kCapacity])() = {};
    int mCount = 0;
};

// Process-wide objects whose classes belong to libraries above the core (the audio
// library, the graphics, the user interface) keep their places in the order through
// slots: the library fills its slots before the initialiser runs
// (Audio/CAudioStaticInit.h, UI/Resources/CGraphicsStaticInit.h, UI/CUIStaticInit.h).
// The item of a slot runs the slot's construct function and registers a handler that
// runs the release function the slot held at that moment; an empty slot builds and
// releases nothing.
enum class CStaticSlot : int
{
    vizProcessMutex,      // item 28 (audio)
    vizSlotTable,         // item 29 (audio)
    emptyParamStorage,    // item 31 (audio)
    focusHolder,          // item 32
    windowRegistry,       // item 33
    unavailableItemPrefix, // item 34
    separatorItem,        // item 35
    fileDialogState,      // item 36
    resamplingRecordList, // item 38
    count
};
// Fills a slot (null functions: empty). Loading thread, before the initialiser runs.
void setStaticSlot(CStaticSlot slot, void (*construct)(), void (*release)());

// Constructs the items in order, adding each item's release handler to exits right
// after its construction.
void constructStaticItems(std::span<const CStaticItem> items, CExitHandlerList& exits);

// The start-up table of this build in construction order (read-only, for checks).
std::span<const CStaticItem> staticItems() noexcept;

// Objects of the table kept by the initialiser itself. Valid between staticInitialise
// and staticFinalise; any thread.

// Raw monotonic nanoseconds read first thing at load (timing lines give time since load).
uint64_t processStartTime() noexcept;
// Seconds since load on the calling thread's run-loop clock (the raw clock on a thread
// without a loop): the time base of the editor's animations and timeouts.
double loopSecondsSinceStart() noexcept;
// The mutex of log and console output.
platform::CRecursiveMutex& logMutex() noexcept;
// Number of online processors at load.
int32_t cpuCount() noexcept;
// The process-wide empty array, the result of look-ups that find nothing. Only read.
const CArray<void*>& globalEmptyArray() noexcept;
// The process-wide empty data buffer, the raw data of parameters that are missing. Only
// read.
const CDataBuffer& globalEmptyDataBuffer() noexcept;

} // namespace zek
