#pragma once
// FObject: the base of this layer's implementation classes. It holds the atomic reference
// count (1 after construction, the creator's reference; the last release deletes) and
// answers queryInterface from the interfaces each class lists. It also answers the SDK's
// class-name queries: isA() names the run-time class, isTypeOf(name) asks whether the
// object is of that class or, with askBaseClass, derives from it.
//
// A class lists its interfaces by overriding findInterface: it answers its own with
// findListedInterface<...> and passes every other id to its base; FObject answers
// FUnknown. A class that adds interface bases must also route FUnknown's three methods
// of every base to FObject's with REFCOUNT_METHODS, and declares its class name with
// OBJ_METHODS (a class without it answers with its base's name).
//
// Threads: reference counting and queryInterface from any thread; everything else as the
// derived classes say.

#include "SDK/FUnknown.h"

#include <atomic>
#include <cstring>

namespace Steinberg {

class FObject : public FUnknown
{
public:
    FObject() = default;
    virtual ~FObject() = default;
    FObject(const FObject&) = delete;
    FObject& operator=(const FObject&) = delete;

    // FUnknown. queryInterface with a null obj gives kInvalidArgument; an id nobody
    // lists gives kNoInterface and null, without touching the count.
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override;
    uint32 release() override;

    uint32 getRefCount() const { return mRefCount.load(std::memory_order_relaxed); }
    // A reference for a thread that found the object through a registry of its own: taken
    // only while another reference still lives (false once the last release has begun).
    bool tryAddRef();
    // Lets go of a reference unless it is the last (true when it let go): for a thread on
    // which the object must not end; on false the caller still holds that reference.
    bool releaseUnlessLast();

    static const char* getFClassID() { return "FObject"; }
    virtual const char* isA() const { return getFClassID(); }
    virtual bool isTypeOf(const char* className, bool askBaseClass = true) const;

protected:
    // The interface pointer for iid, without a reference, or null.
    virtual void* findInterface(const TUID iid);

    // The first of Interfaces whose id is iid, as a pointer to that base of self.
    template <class... Interfaces, class Self>
    static void* findListedInterface(Self* self, const TUID iid)
    {
        void* found = nullptr;
        ((found == nullptr && iidEqual(iid, Interfaces::iid) ? (found = static_cast<Interfaces*>(self)) : nullptr),
         ...);
        return found;
    }

private:
    std::atomic<uint32> mRefCount{1};
};

} // namespace Steinberg

// Inside a class deriving from Base (an FObject): its run-time class name and the
// class-name queries, asking Base for base-class names.
#define OBJ_METHODS(className, baseClass)                                                   \
    static const char* getFClassID() { return #className; }                               \
    const char* isA() const override { return className::getFClassID(); }                  \
    bool isTypeOf(const char* name, bool askBaseClass = true) const override              \
    {                                                                                       \
        return name && (std::strcmp(name, className::getFClassID()) == 0 ||                \
                        (askBaseClass && baseClass::isTypeOf(name, true)));                 \
    }

// Inside a class with more than one FUnknown base: every base's queryInterface, addRef
// and release go to Base's (an FObject).
#define REFCOUNT_METHODS(baseClass)                                                         \
    ::Steinberg::tresult queryInterface(const ::Steinberg::TUID iid, void** obj) override  \
    {                                                                                       \
        return baseClass::queryInterface(iid, obj);                                        \
    }                                                                                       \
    ::Steinberg::uint32 addRef() override { return baseClass::addRef(); }                   \
    ::Steinberg::uint32 release() override { return baseClass::release(); }
