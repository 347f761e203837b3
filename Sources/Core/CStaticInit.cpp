#include "Core/CStaticInit.h"

#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CArray.h"
#include "Core/CDataBuffer.h"
#include "Core/CFftSetupTable.h"
#include "Core/CBenchCounter.h"
#include "Core/CBuildInfo.h"
#include "Core/CResourceMap.h"
#include "Core/CClassInfo.h"
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "Core/CObjectEventBridge.h"
#include "Core/CObjectListenerRegistry.h"
#include "Core/CSeedCounter.h"
#include "Core/CString.h"
#include "Core/CUpdateNotifier.h"
#include "Core/CSystem.h"
#include "Core/CThread.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/CZekMemAllocator.h"
#include "Platform/Clock.h"
#include "Platform/CpuCount.h"
#include "Platform/RunLoop.h"

#include <cstdlib>
#include <iterator>
#include <new>

namespace zek {

namespace {

constinit CExitHandlerList gExitHandlers;
bool gInitialised = false;

uint64_t gProcessStartTime = 0;
int32_t gCpuCount = 0;
// Built and destroyed in its place in the order, not by the C++ runtime.
alignas(platform::CRecursiveMutex) unsigned char gLogMutexStorage[sizeof(platform::CRecursiveMutex)];

alignas(CArray<void*>) unsigned char gEmptyArrayStorage[sizeof(CArray<void*>)];
alignas(CDataBuffer) unsigned char gEmptyDataBufferStorage[sizeof(CDataBuffer)];

// The slots of objects of libraries above the core: filled before the initialiser runs;
// the release function of each slot is taken when its item is built.
struct CSlotFunctions
{
    void (*construct)() = nullptr;
    void (*release)() = nullptr;
};
constinit CSlotFunctions gSlots[int(CStaticSlot::count)] = {};
using ReleaseFunction = void (*)();
constinit ReleaseFunction gSlotReleases[int(CStaticSlot::count)] = {};

platform::CRecursiveMutex* logMutexPointer() noexcept
{
    return std::launder(reinterpret_cast<platform::CRecursiveMutex*>(gLogMutexStorage));
}

CArray<void*>* emptyArrayPointer() noexcept
{
    return std::launder(reinterpret_cast<CArray<void*>*>(gEmptyArrayStorage));
}

CDataBuffer* emptyDataBufferPointer() noexcept
{
    return std::launder(reinterpret_cast<CDataBuffer*>(gEmptyDataBufferStorage));
}

// ---- construction and release of the objects kept here ----------------------------

void constructProcessStartTime() { gProcessStartTime = platform::rawMonotonicNanoseconds(); }

void constructSeedCounter() { CSeedCounter::global().init(); }
void releaseSeedCounter() { CSeedCounter::global().release(); }

void constructLogMutex() { new (gLogMutexStorage) platform::CRecursiveMutex(); }
void releaseLogMutex() { logMutexPointer()->~CRecursiveMutex(); }

// The pool's handler is registered before any class is set up, so it runs after the
// handler of every object that still holds pool blocks.
void clearPool() { CZekMemAllocator::clearSizeClasses(); }
void releasePool() { CZekMemAllocator::releaseSizeClasses(); }
void setUpPoolClasses() { CZekMemAllocator::initSizeClasses(); }

// The counters' handler prints the report of each counter that counted, the tenth first.
void zeroBenchCounters() { CBenchCounter::zeroAll(); }
void reportBenchCounters() { CBenchCounter::reportAll(); }

void constructCpuCount() { gCpuCount = int32_t(platform::onlineCpuCount()); }

void constructEmptyArray() { new (gEmptyArrayStorage) CArray<void*>(); }
void releaseEmptyArray() { emptyArrayPointer()->~CArray(); }

void constructEmptyDataBuffer() { new (gEmptyDataBufferStorage) CDataBuffer(); }
void releaseEmptyDataBuffer() { emptyDataBufferPointer()->~CDataBuffer(); }

template <CStaticSlot S>
void constructSlot()
{
    const CSlotFunctions& slot = gSlots[int(S)];
    if (slot.construct)
        slot.construct();
    gSlotReleases[int(S)] = slot.release;
}

template <CStaticSlot S>
void releaseSlot()
{
    ReleaseFunction release = gSlotReleases[int(S)];
    gSlotReleases[int(S)] = nullptr;
    if (release)
        release();
}

// ---- the start-up order --------------------------------------------------------------
// One entry per process-wide object, in construction order; at unload the release
// handlers run from the bottom up. A subsystem adds its objects at its numbered place
// below (the numbers are the framework's fixed order), with construct and release
// functions of its own.
constexpr CStaticItem kStaticItems[] = {
    // 1 process start time, read first thing
    {"process start time", constructProcessStartTime, nullptr},
    // 2 seed counter; its heap block is freed by the last handler of all
    {"seed counter", constructSeedCounter, releaseSeedCounter},
    // 3 log mutex
    {"log mutex", constructLogMutex, releaseLogMutex},
    // 4 pool size classes: cleared and released first, then set up for 16..4080 bytes
    {"pool size classes", clearPool, releasePool},
    {"pool size class set-up", setUpPoolClasses, nullptr},
    // 5 ten CBenchCounter timing counters, zeroed; release prints the report lines
    {"timing counters", zeroBenchCounters, reportBenchCounters},
    // 6 CPU count
    {"CPU count", constructCpuCount, nullptr},
    // 7 global empty string
    {"global empty string", initGlobalEmptyString, releaseGlobalEmptyString},
    // 8 global empty array
    {"global empty array", constructEmptyArray, releaseEmptyArray},
    // 9 build-information map, parsed from the build-information string
    {"build-information map", CBuildInfo::constructGlobal, CBuildInfo::releaseGlobal},
    // 10 bundle path, empty until start-up finds the bundle; from here on the
    //    platform's alerts print through the log
    {"bundle path", CSystem::constructBundlePath, CSystem::releaseBundlePath},
    // 11 bundle folder, empty until start-up finds the bundle
    {"bundle folder", CSystem::constructBundleFolder, CSystem::releaseBundleFolder},
    // 12 author credit
    {"author credit", CSystem::constructAuthorCredit, CSystem::releaseAuthorCredit},
    // 13 thread-name registry
    {"thread-name registry", CThread::initNameRegistry, CThread::releaseNameRegistry},
    // 14 idle-worker mutex (released after item 15)
    {"idle-worker mutex", CWorkerThreadPool::initIdleMutex, CWorkerThreadPool::releaseIdleMutex},
    // 15 idle-worker list; its release stops and joins every idle worker
    {"idle-worker list", CWorkerThreadPool::initIdleList, CWorkerThreadPool::releaseIdleList},
    // 16 striped lock table, 64 recursive mutexes
    {"striped lock table", CUpdateNotifier::constructStripeLocks, CUpdateNotifier::releaseStripeLocks},
    // 17 link tables, 64 maps
    {"link tables", CUpdateNotifier::constructLinkTables, CUpdateNotifier::releaseLinkTables},
    // 18 resource map, empty; filled by the application's start-up
    {"resource map", CResourceMap::constructGlobal, CResourceMap::releaseGlobal},
    // 19 CAppDataGlobal store (maker, category), 20 CAppDataGroup store (maker,
    //    category), 21 CAppDataLocal store (maker, category, product): the identity
    //    compiled into the build information
    {"CAppDataGlobal store",
     [] { CAppDataGlobal::constructGlobal(CBuildInfo::makerName(), CBuildInfo::categoryName()); },
     CAppDataGlobal::releaseGlobal},
    {"CAppDataGroup store",
     [] { CAppDataGroup::constructGlobal(CBuildInfo::makerName(), CBuildInfo::categoryName()); },
     CAppDataGroup::releaseGlobal},
    {"CAppDataLocal store",
     [] {
         CAppDataLocal::constructGlobal(CBuildInfo::makerName(), CBuildInfo::categoryName(),
                                        CBuildInfo::productName());
     },
     CAppDataLocal::releaseGlobal},
    // 22 shared object pointer; release destroys the shared tree if it still exists
    {"shared object pointer", CObject::constructSharedObjectPointer, CObject::releaseSharedObject},
    // 23 CObject class information
    {"CObject class information", CClassInfo::constructObjectClassInfo, CClassInfo::releaseObjectClassInfo},
    // 24 class registry
    {"class registry", CClassRegistry::constructRegistry, CClassRegistry::releaseRegistry},
    // 25 registry table (released after item 26)
    {"registry table", CObjectListenerRegistry::constructTable, CObjectListenerRegistry::releaseTable},
    // 26 registry-table mutex
    {"registry-table mutex", CObjectListenerRegistry::constructTableMutex, CObjectListenerRegistry::releaseTableMutex},
    // 27 class-information list; release destroys the shared tree first, whose objects
    //    use the records
    {"class-information list", CClassRegistry::constructClassInfoList, CClassRegistry::releaseClassInfoList},
    // 28 visualisation exchange mutex (released after item 29) (audio)
    {"visualisation exchange mutex", constructSlot<CStaticSlot::vizProcessMutex>,
     releaseSlot<CStaticSlot::vizProcessMutex>},
    // 29 visualisation exchange table: the export slots, null until the first
    //    visualisation collector with export slots makes it (audio)
    {"visualisation exchange table", constructSlot<CStaticSlot::vizSlotTable>, releaseSlot<CStaticSlot::vizSlotTable>},
    // 30 global empty data buffer
    {"global empty data buffer", constructEmptyDataBuffer, releaseEmptyDataBuffer},
    // 31 global empty value-set record: the audio library's empty parameter store, the
    //    view of parameters that do not exist (audio)
    {"global empty value-set record", constructSlot<CStaticSlot::emptyParamStorage>,
     releaseSlot<CStaticSlot::emptyParamStorage>},
    // 32 focus holder CAppFocus (user interface)
    {"focus holder", constructSlot<CStaticSlot::focusHolder>, releaseSlot<CStaticSlot::focusHolder>},
    // 33 window registry (user interface)
    {"window registry", constructSlot<CStaticSlot::windowRegistry>, releaseSlot<CStaticSlot::windowRegistry>},
    // 34 unavailable-item prefix "[N/A]" (user interface)
    {"unavailable-item prefix", constructSlot<CStaticSlot::unavailableItemPrefix>,
     releaseSlot<CStaticSlot::unavailableItemPrefix>},
    // 35 separator item "[IMG=is.button#HR:Action]" (user interface)
    {"separator item", constructSlot<CStaticSlot::separatorItem>, releaseSlot<CStaticSlot::separatorItem>},
    // 36 file-dialog state CFileDialogManager, built by its own constructor (user interface)
    {"file-dialog state", constructSlot<CStaticSlot::fileDialogState>, releaseSlot<CStaticSlot::fileDialogState>},
    // 37 UI event-bridge table: the bridges of the user interface and their posts
    {"UI event-bridge table", CEventBridgePostTable::construct, CEventBridgePostTable::release},
    // 38 resampling record list (graphics)
    {"resampling record list", constructSlot<CStaticSlot::resamplingRecordList>,
     releaseSlot<CStaticSlot::resamplingRecordList>},
    // 39 FFT set-up mutex (released after item 40)
    {"FFT set-up mutex", CFftSetupTable::constructMutex, CFftSetupTable::releaseMutex},
    // 40 FFT set-up table, 31 entries
    {"FFT set-up table", CFftSetupTable::constructGlobal, CFftSetupTable::releaseGlobal},
    // 41 application: CApplication::startUp, its error printed and absorbed; the
    //    handler (registered in either case) finalises it and then destroys the shared
    //    tree, the first handler to run. Always the last item.
    {"application", CApplication::runStartUp, CApplication::releaseAtUnload},
};

} // namespace

// ---- exit handler list ---------------------------------------------------------------

void CExitHandlerList::add(void (*handler)()) noexcept
{
    // A dropped handler would leave its object unreleased with nothing to tell.
    if (mCount >= kCapacity)
        std::abort();
    mHandlers[mCount++] = handler;
}

void CExitHandlerList::runAll() noexcept
{
    while (mCount > 0) {
        void (*handler)() = mHandlers[--mCount];
        mHandlers[mCount] = nullptr;
        handler();
    }
}

void constructStaticItems(std::span<const CStaticItem> items, CExitHandlerList& exits)
{
    for (const CStaticItem& item : items) {
        item.construct();
        if (item.release)
            exits.add(item.release);
    }
}

std::span<const CStaticItem> staticItems() noexcept
{
    return kStaticItems;
}

// ---- the process-wide sequence -------------------------------------------------------

void registerExitHandler(void (*handler)())
{
    gExitHandlers.add(handler);
}

void setStaticSlot(CStaticSlot slot, void (*construct)(), void (*release)())
{
    gSlots[int(slot)] = CSlotFunctions{construct, release};
}

void staticInitialise()
{
    if (gInitialised)
        return;
    gInitialised = true;
    constructStaticItems(kStaticItems, gExitHandlers);
}

void staticInitialiseWithoutApplication()
{
    if (gInitialised)
        return;
    gInitialised = true;
    // The application is the last item.
    constructStaticItems(std::span(kStaticItems).first(std::size(kStaticItems) - 1), gExitHandlers);
}

void staticFinalise()
{
    gExitHandlers.runAll();
    gInitialised = false;
}

uint64_t processStartTime() noexcept
{
    return gProcessStartTime;
}

double loopSecondsSinceStart() noexcept
{
    return double(int64_t(platform::CRunLoop::currentNowNanoseconds() - gProcessStartTime)) * 1e-9;
}

platform::CRecursiveMutex& logMutex() noexcept
{
    return *logMutexPointer();
}

int32_t cpuCount() noexcept
{
    return gCpuCount;
}

const CArray<void*>& globalEmptyArray() noexcept
{
    return *emptyArrayPointer();
}

const CDataBuffer& globalEmptyDataBuffer() noexcept
{
    return *emptyDataBufferPointer();
}

} // namespace zek
