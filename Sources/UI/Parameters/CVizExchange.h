#pragma once
// CVizExchange ("ui:viz-exchange"): the editor's end of the visualisation data path. On
// every tick of its update timer it asks the audio side for visualisation records
// ("request-viz-data" through the audio interface client) at a smoothed estimate of the
// rate the editor really ticks at; it hands each record that arrives to the listeners
// registered for its name, no earlier than the record's time stamp, and tells a listener
// once when its data has stopped coming. It also keeps the export slot names.
//
// Attributes: "fps" (the display rate, at least 1; creates or retunes the timer),
// "inactive-timeout" (seconds of silence after which a listener is told it is
// inactive; below 0.01: 0.5), "timer-tag" (type or template of the timer child "timer",
// made with "order-asc" -1000 so that it ticks first among timers of its interval),
// "interface-client" (the audio interface client, required at init). Events: "on-timer"
// handled; "export-slot-names-changed" raised after new names arrived.
//
// Rate estimate, per tick: dt = seconds since the last tick; k = 0.35 - 0.3 tanh(r/60)^2;
// two smoothing stages p1 += (dt - p1) k, p2 += (p1 - p2) k; target 1 / p2 within
// 1 .. 144; r += k d (0.02 + 0.98 tanh(|d| / 8)) with d = target - r; the request carries
// r rounded half away from zero, at least 1. Time is the UI thread's run-loop clock.
//
// Delivery: a record of a "viz-data" payload whose time stamp is not after the payload's
// time T goes out at once; a later one waits, by time stamp, until a payload's T reaches
// it. A listener gets a record of its name when its slot is the record's source slot, its
// filter B is -1 or the record's group (records from export slots pass any filter B),
// and its filter A is -1 or the record's element (a record for every element, -1, passes
// any). Listeners may add and remove registrations from inside their callbacks; one
// removed meanwhile is not called.
//
// Threads: the UI thread; messages from the audio side arrive there through the client.

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioVizData.h"
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CStringArray.h"
#include "Core/CStringMapOrder.h"
#include "Core/CTarget.h"

#include <cstdint>

namespace zek {

// What a view that shows visualisation data implements.
class CVizDataListener
{
public:
    virtual ~CVizDataListener() = default;
    // The listener's data stopped coming (once, until data comes again).
    virtual void onVizInactive() = 0;
    // A record of the name; the exchange holds it for the call only (addRef to keep it).
    virtual void onVizData(const CString& name, CAudioVizData& record) = 0;
};

class CVizExchange : public CObject, public CAudioInterfaceVizProcessor
{
public:
    // One registration of a listener under a name.
    struct CListenerEntry
    {
        int32_t id = 0;        // from CAudioInterfaceClient::listenViz
        int32_t slot = CAudioInterfaceClient::kOwnVisualisation;
        int32_t filterB = -1;  // the record's group, or -1 for any
        int32_t filterA = -1;  // the record's element, or -1 for any
        uint32_t idleTicks = 0;
        bool inactive = true;  // told that its data stopped (a new one counts as told)
    };
    using ListenerMap = CMap<CVizDataListener*, CListenerEntry>;

    CVizExchange();
    // Releases the records still waiting.
    ~CVizExchange() override;

    // Reads "fps", binds the client and becomes its visualisation processor, then asks
    // for the export slot names. Error: the client does not resolve.
    [[nodiscard]] CErrorList* init() override;
    // Stops being the client's processor and withdraws every registration (without
    // messages when the client is gone).
    void uninit() override;

    // "fps": see the file comment. Errors of the timer's creation, its "fps" or its
    // subscription come back with a frame.
    [[nodiscard]] virtual CErrorList* attrFps(CVariant& value);
    // "on-timer": inactivity counting (while active), rate estimate, one request.
    [[nodiscard]] virtual CErrorList* onTimer();

    // ---- from the audio side, through the client ----
    void startViz() override { mActive = true; }
    // Pauses the inactivity counting; the requests go on.
    void stopViz() override { mActive = false; }
    // Drops the waiting records and tells every listener it is inactive.
    void clearClient() override;
    [[nodiscard]] CErrorList* processVizData(CInputStream& reader) override;
    // Replaces the slot names, then raises "export-slot-names-changed". A read failure
    // after the count keeps the names read so far and raises nothing.
    [[nodiscard]] CErrorList* processExportSlotNames(CInputStream& reader) override;

    // ---- registrations ----
    // Nothing when the listener is registered under the name already; otherwise it is
    // registered with the client ("listen-viz" for slot and name), idle and inactive.
    void addVizListener(CVizDataListener* listener, const CString& name, int32_t slot, int32_t filterB,
                        int32_t filterA);
    // When registered: "unlisten-viz", and the registration goes.
    void removeVizListener(CVizDataListener* listener, const CString& name);

    // ---- state ----
    bool isActive() const { return mActive; }
    double fps() const { return mFps; }
    double rateEstimate() const { return mRateEstimate; }
    int32_t inactiveTicks() const { return mInactiveTicks; }
    CObject* timer() const { return mTimer; }
    const CMap<int32_t, CString>& slotNames() const { return mSlotNames; }
    const CListenerEntry* findListener(CVizDataListener* listener, const CString& name);
    // Records waiting for their time.
    int32_t pendingCount() const;

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

private:
    // The records of one time stamp in arrival order, each with its name; one reference
    // of each record owned.
    struct CPendingGroup
    {
        CStringArray names;
        CArray<CAudioVizData*> records;
    };
    using PendingMap = CMap<double, CPendingGroup>;

    // Hands a record to the listeners of the name that accept it.
    void deliver(const CString& name, CAudioVizData& record);
    // Delivers the waiting records of every time stamp up to time, in time order.
    void releaseDue(double time);
    void dropPending();
    static bool accepts(const CListenerEntry& entry, const CAudioVizData& record);

    bool mActive = false;
    CTarget<CAudioInterfaceClient*> mInterfaceClient;
    double mFps = 1.0;
    double mPeriod1 = 1.0;
    double mPeriod2 = 1.0;
    double mRateEstimate = 1.0;
    uint64_t mLastTick;
    CObject* mTimer = nullptr; // a child
    int32_t mInactiveTicks = 0;
    CMap<int32_t, CString> mSlotNames;
    CMap<CString, ListenerMap> mListeners;
    PendingMap mPending;
};

} // namespace zek
