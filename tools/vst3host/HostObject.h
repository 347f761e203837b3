#pragma once
// Objects a host hands to a plug-in (streams, parameter queues, handlers, the host
// context), written against the travesty C tables, and the ledger that checks the
// plug-in gave back every reference it took of them.
//
// A host object's interfaces are CHostInterface members: a plug-in receives a pointer to
// one, whose first word points at a travesty method table beginning with kUnknownMethods.
// References come in two kinds, counted apart: the host's own (CHostRef, retain and
// releaseHostReference) and the plug-in's (addRef, release and queryInterface through
// the table). The object lives while either kind is held. A plug-in release without a
// matching reference is recorded as a fault and otherwise ignored, so the host's own
// reference stays valid.
//
// Threads: reference counting from any thread (a plug-in may hold host objects on its
// audio thread); the ledger locks a mutex of its own. Objects must be created and
// destroyed while their ledger exists; objects a plug-in never gave back are detached
// when the ledger dies (and then leak).

#include <travesty/base.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zek::vst3host {

class CHostObject;

struct CHostInterface
{
    const void* methods; // the travesty table, FUnknown's three first
    CHostObject* object;
};

class CHostObjectLedger
{
public:
    CHostObjectLedger() = default;
    ~CHostObjectLedger();
    CHostObjectLedger(const CHostObjectLedger&) = delete;
    CHostObjectLedger& operator=(const CHostObjectLedger&) = delete;

    // One line for each live host object the plug-in still holds references on, and one
    // for each release without a reference since the last check (which these lines then
    // forget). Empty when every reference came back.
    std::vector<std::string> checkReferences();

    size_t liveObjectCount() const;
    // Whether the plug-in holds a reference on any live host object (forgets nothing).
    bool pluginHoldsReferences() const;

private:
    friend class CHostObject;
    void enter(CHostObject* object);
    void leave(CHostObject* object);
    void recordFault(std::string line);

    mutable std::mutex mMutex;
    std::vector<CHostObject*> mObjects;
    std::vector<std::string> mFaults;
};

class CHostObject
{
public:
    CHostObject(const CHostObject&) = delete;
    CHostObject& operator=(const CHostObject&) = delete;

    // The host's own references.
    void retain();
    void releaseHostReference();

    // References the plug-in holds now.
    int pluginReferences() const { return mPluginReferences.load(std::memory_order_acquire); }
    const std::string& description() const { return mDescription; }

    // The interface for iid as a plug-in receives it, without a reference (the plug-in
    // adds one if it keeps it), or null. I is the travesty table type.
    template <class I>
    I** as(const v3_tuid iid)
    {
        return reinterpret_cast<I**>(findInterface(iid));
    }
    v3_funknown** unknown() { return as<v3_funknown>(v3_funknown_iid); }

protected:
    // description names the object in the ledger's lines ("IBStream 'state'").
    CHostObject(CHostObjectLedger& ledger, std::string description);
    virtual ~CHostObject();

    // The interface for iid, FUnknown included, or null.
    virtual CHostInterface* findInterface(const v3_tuid iid) = 0;

    CHostInterface makeInterface(const void* methods) { return {methods, this}; }

    // The object behind a table method's self argument.
    template <class T>
    static T& self(void* interface)
    {
        return *static_cast<T*>(static_cast<CHostInterface*>(interface)->object);
    }

    static bool idIs(const v3_tuid iid, const v3_tuid candidate) { return v3_tuid_match(iid, candidate); }

    // The first three entries of every table.
    static const v3_funknown kUnknownMethods;

private:
    static v3_result V3_API queryInterfaceEntry(void* self, const v3_tuid iid, void** obj);
    static uint32_t V3_API refEntry(void* self);
    static uint32_t V3_API unrefEntry(void* self);
    uint32_t dropOne();

    friend class CHostObjectLedger;
    CHostObjectLedger* mLedger;
    std::string mDescription;
    std::atomic<int> mTotalReferences{1}; // the creator's host reference
    std::atomic<int> mPluginReferences{0};
};

// Holds one host reference to a host object.
template <class T>
class CHostRef
{
public:
    CHostRef() = default;
    CHostRef(const CHostRef& other) : mObject(other.mObject)
    {
        if (mObject)
            mObject->retain();
    }
    CHostRef(CHostRef&& other) noexcept : mObject(std::exchange(other.mObject, nullptr)) {}
    ~CHostRef() { reset(); }
    CHostRef& operator=(CHostRef other) noexcept
    {
        std::swap(mObject, other.mObject);
        return *this;
    }

    // Takes over the reference a new object starts with.
    static CHostRef adopt(T* object)
    {
        CHostRef result;
        result.mObject = object;
        return result;
    }

    void reset()
    {
        if (T* object = std::exchange(mObject, nullptr))
            object->releaseHostReference();
    }

    T* get() const { return mObject; }
    T* operator->() const { return mObject; }
    T& operator*() const { return *mObject; }
    explicit operator bool() const { return mObject != nullptr; }

private:
    T* mObject = nullptr;
};

// A new host object of type T, constructed with (ledger, arguments...).
template <class T, class... Arguments>
CHostRef<T> makeHostObject(CHostObjectLedger& ledger, Arguments&&... arguments)
{
    return CHostRef<T>::adopt(new T(ledger, std::forward<Arguments>(arguments)...));
}

} // namespace zek::vst3host
