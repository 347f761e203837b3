#pragma once
// CAudioCCTable ("audio:cctable"): the MIDI controller table. Entry n is the parameter
// record that controller number n (0 to 127) is assigned to, or null. The assignments are
// a user setting kept in the local app-data store as the item "ccmap" of type "adat":
//   i32 assignment count (below 1: none), then per assignment the controller number
//   (u32) and the object path of the parameter (stream string), little-endian.
// The table reads the item when the object tree is initialised (initChilds). Later
// assignments of a number replace earlier ones; numbers of 128 or more are ignored. The
// host wrapper binds the table at "plugin.cctable" and reads the entries.
//
// A path is resolved with CObject::findObject from the table, and an entry is set only
// when the object found is a parameter record. Parameter records are not objects of the
// tree, so as things are no path finds one and every entry stays null: the table keeps
// its stored form and its loading for when parameters can be named by path.
//
// A change of the stored item while the plug-in runs is not taken over until the next
// initialisation: the table listens to the item and does nothing with the news.
//
// Threads: filled on the host's main thread during initialisation, under the table's
// mutex; the entries are then only read.

#include "Core/CAppDataListener.h"
#include "Core/CObject.h"
#include "Platform/RecursiveMutex.h"

#include <cstdint>

namespace zek {

class CAudioParam;

class CAudioCCTable : public CObject
{
public:
    // Controller numbers 0 .. kControllerCount - 1.
    static constexpr int32_t kControllerCount = 128;

    // The create function of "audio:cctable" (common register function).
    static CObject* create();
    CAudioCCTable();
    // Detaches from the store.
    ~CAudioCCTable() override;

    // CObject::initChilds (its failure comes back with a frame naming the table), then
    // listens to the "ccmap" item and loads it. A load error is printed, not returned:
    // the entries set before it stay.
    [[nodiscard]] CErrorList* initChilds() override;
    // Stops listening, then CObject::uninit.
    void uninit() override;

    // Empties the entries and fills them from the stored item: no item, an empty one or
    // a count below 1 is no assignment. A read error (a premature end, an over-long
    // string) ends the reading and comes back with a frame naming the table; the
    // entries set before it stay.
    [[nodiscard]] CErrorList* load();

    // The parameter of a controller number below kControllerCount, or null.
    CAudioParam* entry(int32_t controller) const noexcept { return mEntries[controller]; }

private:
    class CItemListener : public CAppDataListener<CAudioCCTable>
    {
    public:
        explicit CItemListener(CAudioCCTable* owner) noexcept : CAppDataListener<CAudioCCTable>(owner) {}
        ~CItemListener() override { setNotifier(nullptr); }
        // The stored item changed: taken over at the next initialisation only.
        void update(const CUpdateRecord*) override {}
    };

    CItemListener mItemListener;
    platform::CRecursiveMutex mMutex;
    // Last, so that nothing of the table lies beyond it.
    CAudioParam* mEntries[kControllerCount] = {};
};

} // namespace zek
