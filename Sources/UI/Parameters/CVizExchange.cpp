/*
 * A timer drives the data path: attrFps creates it, each tick runs onTimer, which ages the
 * registrations and asks the audio client for data, and the payload comes back through
 * processVizData. Records that are due go straight to deliver; the rest wait in mPending, with one
 * owned reference each, until a later payload's time reaches them. The idle count in each
 * registration joins the two halves: onTimer raises it and deliver sets it back to zero. Listener
 * callbacks may re-enter the object, so the loops that call listeners run over arrays collected
 * beforehand, not over the live maps.
 */
#include "UI/Parameters/CVizExchange.h"

#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/CVariant.h"
#include "Core/CVariantMap.h"
#include "Core/Rounding.h"
#include "Core/StreamFields.h"
#include "Platform/RunLoop.h"

#include <algorithm>
#include <cmath>

namespace zek {

namespace {

constexpr double kMinRate = 1.0;
constexpr double kMaxRate = 144.0;
constexpr double kDefaultTimeout = 0.5;
constexpr int32_t kTimerOrder = -1000;

// A rate of at least 1 (a value that is no number counts as 0).
double atLeastOne(double value)
{
    return value >= 1.0 ? value : 1.0;
}

uint64_t now()
{
    return platform::CRunLoop::currentNowNanoseconds();
}

} // namespace

CVizExchange::CVizExchange() : mLastTick(now()) {}

CVizExchange::~CVizExchange()
{
    dropPending();
}

CErrorList* CVizExchange::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mFps = atLeastOne(getAttrDouble("fps", 0.0));
    // The estimate and both period stages start in balance: at 60 fps the periods are 1/60 s and
    // the estimate is 60, so it need not climb from its default of 1.
    mRateEstimate = mFps;
    mPeriod1 = mPeriod2 = 1.0 / mFps;
    mInterfaceClient.init(this, CString(), CString(), nullptr, "interface-client");
    mActive = true;
    CAudioInterfaceClient* client = mInterfaceClient.resolve();
    if (!client)
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CVizExchange_init_NoClient Interface client '%1' not found.",
                                getAttrString("interface-client"));
    // Set before the request below, so that the answer finds this object as the client's
    // processor.
    client->setVizProcessor(this);
    client->requestExportSlotNames();
    return nullptr;
}

void CVizExchange::uninit()
{
    CAudioInterfaceClient* client = mInterfaceClient.resolve();
    // Another object may have become the processor since init; its binding must stay.
    if (client && client->vizProcessor() == this)
        client->setVizProcessor(nullptr);
    if (client) {
        for (auto* name = mListeners.first(); name; name = mListeners.next(name)) {
            for (auto* entry = name->value.first(); entry; entry = ListenerMap::next(entry))
                client->unlistenViz(entry->value.id);
        }
    }
    mListeners.clear();
    CObject::uninit();
}

CErrorList* CVizExchange::attrFps(CVariant& value)
{
    double fps = 0.0;
    if (!value.readDouble(fps))
        fps = 0.0;
    mFps = atLeastOne(fps);
    double timeout = getAttrDouble("inactive-timeout", 0.0);
    // Written as a negated comparison so that a value that is no number also takes the default.
    if (!(timeout >= 0.01))
        timeout = kDefaultTimeout;
    // Rounded up to whole ticks: 0.5 s at 60 fps gives 30, at 25 fps 12.5 becomes 13. The timeout
    // is read only here, so a new one counts from the next time "fps" is set.
    mInactiveTicks = roundToInt32(std::ceil(timeout * mFps));
    if (mTimer) {
        if (CErrorList* error = mTimer->setAttrChecked("fps", mFps, true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        return nullptr;
    }
    CVariantMap arguments;
    arguments.get("fps")->value.setDouble(mFps);
    arguments.get("order-asc")->value.setInt(kTimerOrder);
    CObject* timer = nullptr;
    if (CErrorList* error = createChild(timer, getAttrString("timer-tag"), "timer", false, &arguments, nullptr))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Stored only after createChild succeeded; after a failure the next "fps" tries to create the
    // timer again.
    mTimer = timer;
    // Restarts the clock, so that the first dt spans one timer interval and not the time since
    // construction.
    mLastTick = now();
    listenObject(timer->getFullName(), "tick", "on-timer");
    return nullptr;
}

CErrorList* CVizExchange::onTimer()
{
    if (mActive) {
        // Told after the counting: a listener may change the registrations.
        CArray<CVizDataListener*> silent;
        for (auto* name = mListeners.first(); name; name = mListeners.next(name)) {
            for (auto* entry = name->value.first(); entry; entry = ListenerMap::next(entry)) {
                CListenerEntry& e = entry->value;
                if (e.idleTicks != uint32_t(mInactiveTicks)) {
                    ++e.idleTicks;
                } else if (!e.inactive) {
                    // The flag limits the notice to one per silence, and deliver clears it. With a
                    // limit of 30, ticks 1 to 30 without a record only count and tick 31 tells the
                    // listener.
                    e.inactive = true;
                    silent.add(entry->key);
                }
            }
        }
        for (CVizDataListener* listener : silent)
            listener->onVizInactive();
    }
    const uint64_t tick = now();
    // The difference is taken as signed: a clock reading slightly behind the last one gives a
    // small negative dt instead of an enormous one.
    const double dt = double(int64_t(tick - mLastTick)) * 1e-9;
    mLastTick = tick;
    const double t = std::tanh(mRateEstimate / 60.0);
    // The smoothing weight falls as the rate rises, because faster ticks bring more samples per
    // second: near 0.35 at very low rates, about 0.18 at 60, and never below 0.05.
    const double k = 0.35 - 0.3 * t * t;
    mPeriod1 += (dt - mPeriod1) * k;
    mPeriod2 += (mPeriod1 - mPeriod2) * k;
    // The tiny addend keeps a zero period from dividing by zero; such a period ends at the upper
    // bound, a negative one at the lower.
    const double target = std::clamp(1.0 / (mPeriod2 + 1e-15), kMinRate, kMaxRate);
    const double d = target - mRateEstimate;
    // Large gaps are closed quickly and jitter is mostly ignored: the last factor is about 0.77
    // for a gap of 8 and about 0.03 for a gap of 0.1.
    mRateEstimate += k * d * (0.02 + 0.98 * std::tanh(std::fabs(d) * 0.125));
    int32_t request = roundToInt32(mRateEstimate);
    if (request < 2)
        request = 1;
    if (CAudioInterfaceClient* client = mInterfaceClient.resolve())
        client->requestVizData(double(request));
    return nullptr;
}

void CVizExchange::clearClient()
{
    dropPending();
    CArray<CVizDataListener*> told;
    for (auto* name = mListeners.first(); name; name = mListeners.next(name)) {
        for (auto* entry = name->value.first(); entry; entry = ListenerMap::next(entry)) {
            entry->value.inactive = true;
            // Unlike onTimer, this also collects listeners that were inactive already, and one
            // registered under two names is told twice.
            told.add(entry->key);
        }
    }
    for (CVizDataListener* listener : told)
        listener->onVizInactive();
}

CErrorList* CVizExchange::processVizData(CInputStream& reader)
{
    double time = 0.0;
    if (CErrorList* error = readDouble(reader, time))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Waiting records that have become due go out before the payload's own. They stay delivered
    // even if a read below fails.
    releaseDue(time);
    for (;;) {
        uint32_t count = 0;
        if (CErrorList* error = readUInt32(reader, count))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        // A payload is a run of blocks, each a count, a name and that many records; a count of
        // zero ends it and carries no name.
        if (count == 0)
            return nullptr;
        CString name;
        if (CErrorList* error = reader.readString(name))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        for (uint32_t i = 0; i < count; ++i) {
            CAudioVizDataPtr record;
            if (CErrorList* error = CAudioVizData::readList(reader, record))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
            if (!record)
                continue; // a type this side does not know
            // A stamp that is no number has no time to wait for: kept, it would be the
            // first pending key for good and hold back every later record.
            if (!(record->time() > time)) {
                // With a payload time of 10.0, a record stamped 9.98 goes out here, while one
                // stamped 10.02 waits for a payload whose time is at least 10.02.
                deliver(name, *record);
            } else {
                CPendingGroup& group = mPending.findOrInsert(record->time())->value;
                // The two arrays run in parallel, so both must grow together: releaseDue pairs
                // them by index. Records of different names share a group when their stamps are
                // equal.
                group.names.add(name);
                group.records.add(record.release());
            }
        }
    }
}

CErrorList* CVizExchange::processExportSlotNames(CInputStream& reader)
{
    uint32_t count = 0;
    if (CErrorList* error = readUInt32(reader, count))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mSlotNames.clear();
    for (uint32_t i = 0; i < count; ++i) {
        int32_t slot = 0;
        CString name;
        if (CErrorList* error = readInt32(reader, slot))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        if (CErrorList* error = reader.readString(name))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        // When a slot occurs twice, the later name wins.
        mSlotNames.findOrInsert(slot)->value = name;
    }
    if (CErrorList* error = runEventBridged("export-slot-names-changed", false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

void CVizExchange::addVizListener(CVizDataListener* listener, const CString& name, int32_t slot, int32_t filterB,
                                  int32_t filterA)
{
    ListenerMap& listeners = mListeners.findOrInsert(name)->value;
    // The existing registration keeps its slot and filters; to change them, remove the listener
    // and add it again.
    if (listeners.find(listener))
        return;
    CAudioInterfaceClient* client = mInterfaceClient.resolve();
    CListenerEntry& entry = listeners.findOrInsert(listener)->value;
    entry.id = client ? client->listenViz(slot, name) : 0;
    entry.slot = slot;
    entry.filterB = filterB;
    entry.filterA = filterA;
    entry.idleTicks = 0;
    entry.inactive = true;
}

void CVizExchange::removeVizListener(CVizDataListener* listener, const CString& name)
{
    auto* listeners = mListeners.find(name);
    if (!listeners)
        return;
    auto* entry = listeners->value.find(listener);
    if (!entry)
        return;
    // Must come before the removal, since the id lives in the entry.
    if (CAudioInterfaceClient* client = mInterfaceClient.resolve())
        client->unlistenViz(entry->value.id);
    listeners->value.remove(listener);
    // A name without listeners keeps no node, so deliver drops its records at the first lookup.
    if (listeners->value.isEmpty())
        mListeners.remove(name);
}

const CVizExchange::CListenerEntry* CVizExchange::findListener(CVizDataListener* listener, const CString& name)
{
    auto* listeners = mListeners.find(name);
    auto* entry = listeners ? listeners->value.find(listener) : nullptr;
    // The pointer leads into the map's entry and must not be used once the registration is
    // removed.
    return entry ? &entry->value : nullptr;
}

int32_t CVizExchange::pendingCount() const
{
    int32_t count = 0;
    for (const auto* group = mPending.first(); group; group = PendingMap::next(group))
        count += group->value.records.count();
    return count;
}

bool CVizExchange::accepts(const CListenerEntry& entry, const CAudioVizData& record)
{
    if (entry.slot != record.exportSlot())
        return false;
    // With filter B at 5, a record of group 2 is refused when its source slot is negative, but
    // passes when it comes from export slot 3.
    if (entry.filterB != -1 && entry.filterB != int32_t(record.group()) && record.exportSlot() < 0)
        return false;
    return entry.filterA == -1 || entry.filterA == int32_t(record.element()) ||
           record.element() == CAudioVizData::kNoElement;
}

void CVizExchange::deliver(const CString& name, CAudioVizData& record)
{
    auto* listeners = mListeners.find(name);
    if (!listeners)
        return;
    CArray<CVizDataListener*> takers;
    for (auto* entry = listeners->value.first(); entry; entry = ListenerMap::next(entry)) {
        if (accepts(entry->value, record))
            takers.add(entry->key);
    }
    // A listener may change the registrations from its callback: each is looked up again.
    record.addRef();
    for (CVizDataListener* listener : takers) {
        // The name is looked up again too, because removing its last listener removes the whole
        // inner map.
        listeners = mListeners.find(name);
        auto* entry = listeners ? listeners->value.find(listener) : nullptr;
        if (!entry)
            continue;
        // Both fields are reset before the callback, which may remove this very entry.
        entry->value.idleTicks = 0;
        entry->value.inactive = false;
        listener->onVizData(name, record);
    }
    record.release();
}

void CVizExchange::releaseDue(double time)
{
    // The first group is fetched afresh each round, as callbacks can change the map. With stamps
    // 1.0, 1.5 and 2.0 waiting, a time of 1.5 releases two groups.
    for (auto* group = mPending.first(); group && group->key <= time; group = mPending.first()) {
        // Taken out first: a listener's callback may run another payload.
        const CStringArray names = group->value.names;
        const CArray<CAudioVizData*> records = group->value.records;
        mPending.remove(group->key);
        for (int i = 0; i < records.count(); ++i) {
            deliver(names[i], *records[i]);
            records[i]->release();
        }
    }
}

void CVizExchange::dropPending()
{
    for (auto* group = mPending.first(); group; group = PendingMap::next(group)) {
        // The arrays hold bare pointers, so clearing the map alone would leak the reference each
        // waiting record carries.
        for (CAudioVizData* record : group->value.records)
            record->release();
    }
    mPending.clear();
}

CObject* CVizExchange::create()
{
    return new CVizExchange();
}

void CVizExchange::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    classInfo->setAttrHandler("fps", &attrHandler<CVizExchange, &CVizExchange::attrFps>);
    // The event name must match the one attrFps passes to listenObject, or ticks would not reach
    // onTimer.
    classInfo->setEventHandler("on-timer", &eventHandler<CVizExchange, &CVizExchange::onTimer>);
}

} // namespace zek
