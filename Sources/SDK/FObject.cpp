/*
 * Counts an object's references atomically, deletes it when the last one goes, and answers
 * interface queries through the virtual findInterface chain. That chain returns bare pointers, and
 * queryInterface adds the caller's reference.
 */
#include "SDK/FObject.h"

#include "SDK/HostCallGuard.h"

namespace Steinberg {

tresult FObject::queryInterface(const TUID iid, void** obj)
try {
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!iid)
        return kInvalidArgument;
    void* found = findInterface(iid);
    if (!found)
        return kNoInterface;
    addRef();
    *obj = found;
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kNoInterface)

uint32 FObject::addRef()
{
    return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool FObject::tryAddRef()
{
    uint32 count = mRefCount.load(std::memory_order_relaxed);
    while (count > 0) {
        // A failed exchange reloads count: if it was 1 and another thread released meanwhile, it
        // becomes 0 and the loop ends with false.
        if (mRefCount.compare_exchange_weak(count, count + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
    return false;
}

bool FObject::releaseUnlessLast()
{
    uint32 count = mRefCount.load(std::memory_order_relaxed);
    while (count > 1) {
        // If two holders call this at count 2, one takes it to 1; the other reloads 1 and keeps
        // its reference.
        if (mRefCount.compare_exchange_weak(count, count - 1, std::memory_order_release, std::memory_order_relaxed))
            return true;
    }
    return false;
}

uint32 FObject::release()
{
    // The decrement that reaches zero must see every write other holders made before
    // their release.
    const uint32 count = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0)
        delete this;
    return count;
}

bool FObject::isTypeOf(const char* className, bool) const
{
    return className && std::strcmp(className, getFClassID()) == 0;
}

void* FObject::findInterface(const TUID iid)
{
    if (iidEqual(iid, FUnknown::iid))
        return static_cast<FUnknown*>(this);
    return nullptr;
}

} // namespace Steinberg
