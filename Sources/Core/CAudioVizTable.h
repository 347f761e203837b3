#pragma once
// CAudioVizTable: the process-wide exchange table through which the plug-in wrapper
// hands visualisation data from the audio side to the editor: its own recursive mutex,
// then kSlotCount slots. The wrapper creates the table on first use (obtain) and reaches
// it through the process-wide pointer, guarded by the exchange mutex; the table lives
// until unload.
//
// Start-up items (Core/CStaticInit.h): 28 the exchange mutex, 29 the table pointer
// (null). At unload the table, when it was created, is destroyed: the slots from the
// last to the first, then the table's mutex; then the exchange mutex.
//
// This is the part the start-up order needs; the wrapper adds the slots' contents (their
// list and maps) and the exchange itself.
//
// Threads and locks, in the order they may be taken:
//   exchange mutex -> table mutex -> a slot's write mutex or read mutex
//   constructExchangeMutex, constructGlobal, releaseGlobal, releaseExchangeMutex
//       the loading thread, in the start-up and unload order; no lock.
//   obtain()    the host's main thread or the editor's (never the audio thread: the
//               first call allocates the table); takes the exchange mutex.
//   global()    any thread holding the exchange mutex; takes no lock itself.
//   mutex(), slot(), writeMutex(), readMutex()
//       any thread once it has the table; they take no lock themselves. All these
//       mutexes are recursive and held by the main and editor threads: the audio thread
//       takes none of them (it must not wait on a lock the editor may hold).

#include "Platform/RecursiveMutex.h"

namespace zek {

// One slot of the exchange table.
class CAudioVizSlot
{
public:
    CAudioVizSlot() noexcept = default;
    CAudioVizSlot(const CAudioVizSlot&) = delete;
    CAudioVizSlot& operator=(const CAudioVizSlot&) = delete;
    ~CAudioVizSlot() = default;

    platform::CRecursiveMutex& writeMutex() { return mWriteMutex; }
    platform::CRecursiveMutex& readMutex() { return mReadMutex; }

private:
    platform::CRecursiveMutex mWriteMutex;
    platform::CRecursiveMutex mReadMutex;
};

class CAudioVizTable
{
public:
    static constexpr int kSlotCount = 48;

    CAudioVizTable() noexcept = default;
    CAudioVizTable(const CAudioVizTable&) = delete;
    CAudioVizTable& operator=(const CAudioVizTable&) = delete;
    // The slots from the last to the first, then the table's mutex (member order).
    ~CAudioVizTable() = default;

    platform::CRecursiveMutex& mutex() { return mMutex; }
    CAudioVizSlot& slot(int index) { return mSlots[index]; }

    // The exchange mutex (item 28); it guards the process-wide table pointer. Any thread.
    static platform::CRecursiveMutex& exchangeMutex();
    // The process-wide table, or null before anybody asked for it. Hold the exchange
    // mutex while using the pointer.
    static CAudioVizTable* global();
    // The process-wide table, created on the first call (allocates). Takes the exchange
    // mutex; not on the audio thread.
    static CAudioVizTable& obtain();

    // Start-up item 28: the exchange mutex; release destroys it. Loading thread.
    static void constructExchangeMutex();
    static void releaseExchangeMutex();
    // Start-up item 29: the table pointer, null; release destroys the table if it
    // exists. Loading thread.
    static void constructGlobal();
    static void releaseGlobal();

private:
    // Destroyed after the slots.
    platform::CRecursiveMutex mMutex;
    CAudioVizSlot mSlots[kSlotCount];
};

} // namespace zek
