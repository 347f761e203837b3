#pragma once
// CAudioVizCollector ("audio:viz-collector"): the audio-side hub of the visualisation
// data of one plug-in instance. The host wrapper binds it as "plugin.viz-collector", the
// audio interface base through its "viz-collector" attribute.
//
// - Listeners: the editors say by name what they want to see; each name has one
//   listener record, kept for the collector's lifetime, so the record pointers the
//   interface base holds stay valid. Listen and unlisten requests wait in a pending array
//   for the audio thread, which counts them and switches the source's parameter (the
//   listener name followed by "-enable", its definition "audio.param-enable-viz" bound
//   when it has none) to 1.0 with the first listener and to 0.0 after the last.
// - Records: sources submit records (Audio/CAudioVizData.h) on the audio thread; each
//   listener keeps the newest 1024 until the next reply takes them all. A listener
//   whose count falls to 0 loses its queued records at once.
// - Replies: "viz-data" (writeVizData): the environment's visualisation stamp, then one
//   group per listener with records (u32 count, name, the records as list items), then
//   u32 0. "export-slot-names" (writeExportSlotNames).
// - Export slots, with a non-empty attribute "export-slot-param": the instance takes part
//   in the process-wide slot table (Audio/CAudioVizSlotManager.h). Its export-slot
//   parameter (value n: slot n - 1 for the group; 0, or anything outside 1 to 48: none)
//   assigns each of its 8 channel groups a slot, which the audio thread acquires when it
//   is free and retries whenever the table's change count moves; it publishes a name
//   per slot ("<n>: <instance name> (<group name>)`opt1=<v>`opt2=<v>"); records for
//   remote listeners go into the slot; listeners of this instance's editors on any slot
//   read the unread records of that slot into this instance's replies.
//
// Markup attributes: "env" (CAudioEnv, required), "param-collector"
// (CAudioParamCollector, required), "export-slot-param", "export-opt-param1" and
// "export-opt-param2" (parameter names; the slot side only).
//
// Threads and locks:
// - editor thread (the host's main thread, under the interface base's mutex):
//   findOrAddLocalListener, queueAdd/RemoveListener, add/removeSlotListener,
//   writeVizData, writeExportSlotNames;
// - the audio thread: processRequests at the start of each block, submitVizData from
//   the sources; reset on the thread that stops processing, while no block runs;
// - the environment's spin lock guards the pending listener changes, the slots-dirty
//   flag and the environment's time fields; the listener lock the listener map; the
//   data lock the queued records; the slot-listener lock the editors' pending slot
//   listeners. Spin locks are held for look-ups, swaps and appends only, never two at
//   once. The reply mutex is held around the slot part of a reply.
// - The editor thread only appends to the pending array, and the audio thread takes the
//   whole array; the audio thread only appends to the queues, and a reply takes the
//   whole map. The audio thread takes a parameter lock only when a listener count
//   crosses zero or the slot assignment is due, and slot mutexes only for slot work.
// - The slot names follow the name parameters through deferred updates of the parameter
//   collector (Audio/CAudioParamLock.h): they are rebuilt after the change's outermost
//   lock is released, outside every parameter lock, since the rebuild locks the other
//   name parameters.
//
// Allocation: the pending array, the maps, the queues and the records come from the
// framework's pool.

#include "Audio/CAudioVizSlotManager.h"
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringMapOrder.h"
#include "Core/CUpdateNotifier.h"
#include "Core/CZekMemAllocator.h"
#include "Platform/RecursiveMutex.h"
#include "Platform/SpinLock.h"

#include <cstdint>

namespace zek {

class CAudioEnv;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamInfo;
class CAudioVizData;
class CErrorList;
class COutputStream;
class CWriteSeqBuffer;

class CAudioVizCollector : public CObject, public CUpdateNotifier
{
public:
    static constexpr int32_t kGroupCount = 8;
    // Records a listener keeps between two replies; the oldest gives way.
    static constexpr int32_t kQueueLimit = 1024;
    static constexpr int32_t kNoSlot = -1;
    // The "listen-viz" slot index of the instance's own visualisation.
    static constexpr int32_t kOwnSlot = -1;

    // One listener name of the instance (the value of the listener map; its address is
    // its identity). The counts belong to the audio thread.
    struct CListener
    {
        CAudioVizCollector* owner = nullptr;
        // Listeners of the name: local ones and those reading through export slots.
        int32_t totalCount = 0;
        // The part of the total that reads through export slots, and per channel group.
        int32_t exportedCount = 0;
        int32_t groupCounts[kGroupCount] = {};
        // The map's key: the listener name, the base of the "-enable" parameter's name.
        const CString* name = nullptr;
    };

    // Listen (+1) and unlisten (-1) requests for the audio thread, in arrival order; one
    // entry per listener record, its deltas summed.
    struct CListenerChange
    {
        CListener* listener;
        int32_t delta;
    };
    class CListenerChanges : public CZekMemAllocator
    {
    public:
        CArray<CListenerChange> entries;  // 4 inline
    };

    // The create function of "audio:viz-collector" (common register function).
    static CObject* create();
    CAudioVizCollector();
    // Deletes the parameter listeners and the pending changes, and releases every record
    // still queued.
    ~CAudioVizCollector() override;

    // CObject::init, then the definition "audio.param-enable-viz" of the shared tree,
    // "env" and "param-collector" (required). With "export-slot-param" it joins the slot
    // table (a new instance id), listens to the export-slot and name parameters and
    // publishes its names. Errors come back with a frame naming the collector, which is
    // then unusable.
    [[nodiscard]] CErrorList* init() override;
    // Detaches the parameter listeners, releases the slots its groups hold and withdraws
    // every name it published (for slots it never held too), then CObject::uninit.
    void uninit() override;

    // ---- the editor's thread ---------------------------------------------------------------

    // The listener record of the name, created with all counts 0. Under the listener lock.
    CListener* findOrAddLocalListener(const CString& name);
    // Queue +1 or -1 for the audio thread, under the environment's spin lock: an add and
    // a remove before the next block sum to 0 and switch nothing.
    void queueAddListener(CListener* listener);
    void queueRemoveListener(CListener* listener);
    // A listener of this instance's editors on export slot 0 to 47 (other indices are
    // ignored, as is everything without export slots): the slot's owner is told, and this
    // instance's replies read the slot's records of that name.
    void addSlotListener(int32_t slot, const CString& name);
    void removeSlotListener(int32_t slot, const CString& name);

    // The "viz-data" body (the message name is the caller's). Stores requestedRate as
    // the environment's requested visualisation rate. Takes every queued record and
    // releases it afterwards, also when a write fails (the error comes back with a frame
    // and the reply ends there: records are lost rather than sent twice). When the slot
    // names changed since the last reply, the update listeners hear of it (key 0) after
    // the reply is written. Allocates from the pool.
    [[nodiscard]] CErrorList* writeVizData(COutputStream& stream, double requestedRate);
    // The "export-slot-names" body: u32 0 without export slots, else the table's names
    // (Audio/CAudioVizSlotManager.h).
    [[nodiscard]] CErrorList* writeExportSlotNames(COutputStream& stream);

    // ---- the wrapper's audio thread ----------------------------------------------------------

    // Takes the pending listener changes (null when none) and, with export slots, the
    // slots-dirty flag (false without), leaving none and false. The caller holds the
    // environment's spin lock, calls processRequests outside it and deletes the changes.
    CListenerChanges* takeListenerChanges(bool& slotsDirty) noexcept;
    // At the start of each block: with export slots, re-assigns the groups' slots when
    // the export-slot parameter changed or a wanted slot may have come free, drops slot
    // entries older than 0.75 s of stream time and applies the remote listener changes
    // of the slots it holds; then applies the taken changes in order.
    void processRequests(const CListenerChanges* changes, bool slotsDirty);
    // When processing stops: releases every queued record and drops the entries of the
    // slots the groups hold.
    void reset();

    // ---- visualisation sources, on the audio thread ------------------------------------------

    // Hands over one record with its reference. It goes to the slot of its group when
    // remote listeners read it there (a copy when local listeners want it too), to the
    // listener's queue when local listeners want it, else it is released.
    void submitVizData(CListener* listener, CAudioVizData* record);

    // ---- state, for the wrapper and the tests -------------------------------------------------

    CAudioEnv* env() const noexcept { return mEnv; }
    // The table, or null without export slots.
    CAudioVizSlotManager* slotManager() const noexcept { return mSlotManager; }
    // This collector's number in the slot table (0 without export slots).
    int32_t instanceId() const noexcept { return mInstanceId; }
    // The slot index a group exports to (kNoSlot when none) and whether it holds that
    // slot. The audio thread's view.
    int32_t groupSlotNumber(int32_t group) const noexcept { return mGroupSlotNumbers[group]; }
    bool holdsGroupSlot(int32_t group) const noexcept { return mGroupSlots[group] != nullptr; }

private:
    class CExportSlotParamListener;
    class CNameParamListener;

    // A listener's queued records (up to kQueueLimit), oldest first. A pool block.
    struct CRecordQueue : CZekMemAllocator
    {
        CArray<CAudioVizData*> records;  // 8 inline
    };
    struct CDataMap : CZekMemAllocator
    {
        CMap<CListener*, CRecordQueue*> queues;  // the queues owned
    };
    // An editor listener on a slot: the change waiting (pending) or the listeners
    // counted (applied).
    struct CSlotCount
    {
        int32_t slot;
        int32_t delta;
    };
    using CSlotListenerMap = CMap<CString, CArray<CSlotCount>>;
    struct CPendingSlotListeners : CZekMemAllocator
    {
        CSlotListenerMap names;
    };

    // The six parameters of the slot side.
    enum ParamIndex : int32_t
    {
        kExportSlotParam,
        kGroupNamesParam,
        kInstanceNameParam,
        kHostTrackNameParam,
        kOption1Param,
        kOption2Param,
        kParamCount
    };

    void queueListenerDelta(CListener* listener, int32_t delta);
    // Counts a listener change (group: the channel group of a remote listener, or -1)
    // and switches the "-enable" parameter when the count leaves or reaches 0.
    void applyListenerDelta(CListener* listener, int32_t delta, int32_t group);
    void setEnableParam(CListener* listener, bool on);
    // Releases every record of a map taken out of the collector and deletes it.
    static void releaseData(CDataMap* taken);
    static void releaseQueue(CRecordQueue* queue);

    // ---- the slot side ----
    [[nodiscard]] CErrorList* initExportSlots(const CString& exportSlotParam);
    void processSlotRequests(bool slotsDirty);
    void reassignSlots();
    // The group's value of a parameter, rounded: the parameter's lock taken, 0 without
    // a definition, else element 0 of the group or the first default.
    static int32_t readGroupValue(CAudioParam* param, int32_t group);
    // A group's slot index from the export-slot parameter (kNoSlot outside 1 to 48).
    int32_t wantedSlot(int32_t group) const;
    // Rebuilds the names this instance publishes from the name parameters.
    void updateSlotNames();
    // Applies count remote listeners per name of the slot's applied listeners to a group.
    void applySlotListeners(CAudioVizSlot& slot, int32_t group, int32_t sign);
    void changeSlotListener(int32_t slot, const CString& name, int32_t delta);
    // The slot part of a reply: merges the editors' slot listener changes, then writes
    // one group per unread slot record. namesChanged: the table's names moved.
    [[nodiscard]] CErrorList* writeSlotData(COutputStream& stream, CWriteSeqBuffer& scratch, bool& namesChanged);

    // ---- fields ----
    CAudioVizSlotManager* mSlotManager = nullptr;
    platform::CRecursiveMutex mReplyMutex;
    uint32_t mReplyChangeCount = 0;  // under mReplyMutex
    uint32_t mAudioChangeCount = 0;  // audio thread
    // The definition every "-enable" parameter gets when it has none.
    const CAudioParamInfo* mEnableInfo = nullptr;
    int32_t mGroupSlotNumbers[kGroupCount];     // audio thread
    CAudioVizSlot* mGroupSlots[kGroupCount];    // audio thread
    int32_t mExportedGroupCount = 0;            // audio thread
    bool mSlotsDirty = true;                    // under the environment's lock
    int32_t mInstanceId = 0;
    bool mSlotRetry = false;                    // audio thread
    CAudioEnv* mEnv = nullptr;
    CAudioParamCollector* mParamCollector = nullptr;

    CListenerChanges* mPending = nullptr;  // under the environment's lock
    platform::CSpinLock mListenerLock;
    CMap<CString, CListener> mListeners;  // under mListenerLock
    platform::CSpinLock mDataLock;
    CDataMap* mData = nullptr;  // under mDataLock

    platform::CSpinLock mSlotListenerLock;
    CPendingSlotListeners* mPendingSlotListeners = nullptr;  // under mSlotListenerLock
    CSlotListenerMap mActiveSlotListeners;                   // under mReplyMutex

    CAudioParam* mParams[kParamCount] = {};
    CExportSlotParamListener* mExportSlotListener = nullptr;  // owned
    CNameParamListener* mNameListeners[kParamCount - 1] = {};  // owned
};

} // namespace zek
