/*
 * Counts the references on host objects and reports those a plug-in kept or released too often.
 * Each object enters its ledger on construction and leaves it on destruction. A plug-in reference
 * counts in both counters, a host reference only in the total, and the object deletes itself when
 * the total reaches zero. The ledger's mutex guards its lists, while the counters are atomic and
 * need no lock.
 */
#include "tools/vst3host/HostObject.h"

#include <algorithm>

namespace zek::vst3host {

// ---- CHostObjectLedger --------------------------------------------------------------

CHostObjectLedger::~CHostObjectLedger()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // An object that outlives the ledger must not call leave or recordFault on it; the null
    // pointer stops both.
    for (CHostObject* object : mObjects)
        object->mLedger = nullptr;
}

std::vector<std::string> CHostObjectLedger::checkReferences()
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::string> lines = std::move(mFaults);
    // A moved-from vector has no promised content, so it is emptied explicitly for the next check.
    mFaults.clear();
    for (const CHostObject* object : mObjects) {
        const int held = object->pluginReferences();
        if (held > 0)
            lines.push_back(object->description() + ": the plug-in still holds " + std::to_string(held) +
                            (held == 1 ? " reference" : " references"));
    }
    return lines;
}

size_t CHostObjectLedger::liveObjectCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mObjects.size();
}

bool CHostObjectLedger::pluginHoldsReferences() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const CHostObject* object : mObjects)
        if (object->pluginReferences() > 0)
            return true;
    return false;
}

void CHostObjectLedger::enter(CHostObject* object)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mObjects.push_back(object);
}

void CHostObjectLedger::leave(CHostObject* object)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mObjects.erase(std::remove(mObjects.begin(), mObjects.end(), object), mObjects.end());
}

void CHostObjectLedger::recordFault(std::string line)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFaults.push_back(std::move(line));
}

// ---- CHostObject --------------------------------------------------------------------

const v3_funknown CHostObject::kUnknownMethods = {&CHostObject::queryInterfaceEntry, &CHostObject::refEntry,
                                                  &CHostObject::unrefEntry};

CHostObject::CHostObject(CHostObjectLedger& ledger, std::string description)
    : mLedger(&ledger), mDescription(std::move(description))
{
    ledger.enter(this);
}

CHostObject::~CHostObject()
{
    if (mLedger)
        mLedger->leave(this);
}

void CHostObject::retain()
{
    mTotalReferences.fetch_add(1, std::memory_order_relaxed);
}

void CHostObject::releaseHostReference()
{
    dropOne();
}

uint32_t CHostObject::dropOne()
{
    // Release and acquire ordering lets the thread that deletes the object see what the others
    // wrote before dropping theirs.
    const int count = mTotalReferences.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0)
        delete this;
    // The object may be gone by now, so only the local count is used.
    return uint32_t(count);
}

v3_result V3_API CHostObject::queryInterfaceEntry(void* interface, const v3_tuid iid, void** obj)
{
    if (!obj)
        return V3_INVALID_ARG;
    *obj = nullptr;
    if (!iid)
        return V3_INVALID_ARG;
    CHostObject& object = self<CHostObject>(interface);
    CHostInterface* found = object.findInterface(iid);
    if (!found)
        return V3_NO_INTERFACE;
    // The reference is the found interface's object's (another object's interface that
    // this one answers for too counts its own).
    refEntry(found);
    *obj = found;
    return V3_OK;
}

uint32_t V3_API CHostObject::refEntry(void* interface)
{
    CHostObject& object = self<CHostObject>(interface);
    // A new object has total 1 and plug-in 0; after one addRef it has 2 and 1, and the call
    // returns 2.
    object.mPluginReferences.fetch_add(1, std::memory_order_relaxed);
    return uint32_t(object.mTotalReferences.fetch_add(1, std::memory_order_relaxed) + 1);
}

uint32_t V3_API CHostObject::unrefEntry(void* interface)
{
    CHostObject& object = self<CHostObject>(interface);
    int held = object.mPluginReferences.load(std::memory_order_relaxed);
    // The check and the decrement are one atomic step: if two threads release the last plug-in
    // reference, one exchange fails, reloads held as 0 and takes the fault path. The total is left
    // untouched there, so the host's reference survives.
    do {
        if (held <= 0) {
            if (object.mLedger)
                object.mLedger->recordFault(object.description() + ": the plug-in released a reference it did not hold");
            return uint32_t(object.mTotalReferences.load(std::memory_order_relaxed));
        }
    } while (!object.mPluginReferences.compare_exchange_weak(held, held - 1, std::memory_order_acq_rel));
    return object.dropOne();
}

} // namespace zek::vst3host
