#pragma once
// CPluginFactory: the object a module's GetPluginFactory hands to the host
// (IPluginFactory, 2 and 3). It holds the factory information and the registered classes,
// answers their information in the 8-bit and the UTF-16 forms, and creates instances by
// class id and interface id.
//
// A class registered with PClassInfo or PClassInfo2 gets its UTF-16 texts one unit per
// byte; one registered with PClassInfoW gets its 8-bit texts back the same way ('?' for
// units above 0xFF). Fields a form lacks are empty (zero).
//
// gPluginFactory: the module's one factory, for GetPluginFactory to keep and hand out
// again with one more reference; a factory clears it when it is deleted, so a module can
// make a fresh one after the host released the last reference.
//
// Threads: registration on the main thread before the factory is handed out; the host
// calls the rest on its main thread. Nothing here outlives the last release.

#include "SDK/FObject.h"

#include <vector>

namespace Steinberg {

class CPluginFactory : public FObject, public IPluginFactory3
{
public:
    // Makes an instance of a class: a new object with one reference, or null.
    using CreateFunction = FUnknown* (*)(void* context);

    explicit CPluginFactory(const PFactoryInfo& info);
    ~CPluginFactory() override;

    OBJ_METHODS(CPluginFactory, FObject)
    REFCOUNT_METHODS(FObject)

    // Registers a class; false (nothing registered) for a null info or create function or
    // a class id already registered. context is handed to create unchanged.
    bool registerClass(const PClassInfo* info, CreateFunction create, void* context = nullptr);
    bool registerClass(const PClassInfo2* info, CreateFunction create, void* context = nullptr);
    bool registerClass(const PClassInfoW* info, CreateFunction create, void* context = nullptr);
    bool isClassRegistered(const TUID cid) const;
    void removeAllClasses() { mClasses.clear(); }

    // IPluginFactory. Null arguments and out-of-range indices give kInvalidArgument.
    // createInstance: an unknown class gives kNoInterface, a class without the interface
    // kNoInterface (the new object is released again), a failed creation kOutOfMemory;
    // *obj is null after every failure.
    tresult getFactoryInfo(PFactoryInfo* info) override;
    int32 countClasses() override;
    tresult getClassInfo(int32 index, PClassInfo* info) override;
    tresult createInstance(const TUID cid, const TUID iid, void** obj) override;

    // IPluginFactory2
    tresult getClassInfo2(int32 index, PClassInfo2* info) override;

    // IPluginFactory3. setHostContext does nothing (kNotImplemented).
    tresult getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult setHostContext(FUnknown* context) override;

protected:
    // Answers IPluginFactory, 2 and 3, then FObject's.
    void* findInterface(const TUID iid) override;

private:
    struct ClassEntry
    {
        PClassInfo2 info8;
        PClassInfoW info16;
        CreateFunction create;
        void* context;
    };

    // Registers a class from either information form.
    template <class Info>
    bool addClass(const Info& info, CreateFunction create, void* context);
    const ClassEntry* entryAt(int32 index) const;

    PFactoryInfo mFactoryInfo;
    std::vector<ClassEntry> mClasses;
};

extern CPluginFactory* gPluginFactory;

} // namespace Steinberg
