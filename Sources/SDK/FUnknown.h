#pragma once
// The base interfaces of VST3 as C++ classes: FUnknown, IPluginBase, IBStream and the
// plug-in factory (IPluginFactory, 2 and 3), and IPtr, the reference-holding pointer.
//
// An interface is a class of pure virtual methods without data and without a virtual
// destructor, so that under the Itanium C++ ABI (g++, clang on Linux) a pointer to it
// points at one vtable pointer whose table holds exactly the methods in declaration
// order: the layout of travesty's C tables. Methods appear here in the published order;
// never reorder them. Each interface carries its id, copied from travesty's array.

#include "SDK/VstTypes.h"

#include <travesty/bstream.h>

#include <utility>

namespace Steinberg {

// Every interface derives from FUnknown. queryInterface gives the object's interface for
// an id with one more reference (kResultOk), or kNoInterface and null; addRef and release
// return the new count, and the last release deletes the object.
class FUnknown
{
public:
    virtual tresult queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 addRef() = 0;
    virtual uint32 release() = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_funknown_iid);
};

class IPluginBase : public FUnknown
{
public:
    // context: the host's context object (usually with IHostApplication); the plug-in
    // may keep it with a reference until terminate.
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_plugin_base_iid);
};

class IBStream : public FUnknown
{
public:
    enum IStreamSeekMode : int32 { kIBSeekSet = V3_SEEK_SET, kIBSeekCur = V3_SEEK_CUR, kIBSeekEnd = V3_SEEK_END };

    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead = nullptr) = 0;
    virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten = nullptr) = 0;
    virtual tresult seek(int64 pos, int32 mode, int64* result = nullptr) = 0;
    virtual tresult tell(int64* pos) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_bstream_iid);
};

class IPluginFactory : public FUnknown
{
public:
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
    // Creates an instance of class cid and gives its interface iid with one reference.
    virtual tresult createInstance(const TUID cid, const TUID iid, void** obj) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_plugin_factory_iid);
};

class IPluginFactory2 : public IPluginFactory
{
public:
    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_plugin_factory_2_iid);
};

class IPluginFactory3 : public IPluginFactory2
{
public:
    virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult setHostContext(FUnknown* context) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_plugin_factory_3_iid);
};

// Holds one reference to an interface. Constructing from a raw pointer adds a reference;
// adopt() takes over one the caller already holds. Not thread-safe itself; the object's
// count is.
template <class I>
class IPtr
{
public:
    IPtr() = default;
    IPtr(I* object) : mObject(object)
    {
        if (mObject)
            mObject->addRef();
    }
    IPtr(const IPtr& other) : IPtr(other.mObject) {}
    IPtr(IPtr&& other) noexcept : mObject(std::exchange(other.mObject, nullptr)) {}
    ~IPtr() { reset(); }

    IPtr& operator=(const IPtr& other)
    {
        IPtr(other).swap(*this);
        return *this;
    }
    IPtr& operator=(IPtr&& other) noexcept
    {
        IPtr(std::move(other)).swap(*this);
        return *this;
    }
    IPtr& operator=(I* object)
    {
        IPtr(object).swap(*this);
        return *this;
    }

    static IPtr adopt(I* object)
    {
        IPtr result;
        result.mObject = object;
        return result;
    }

    void reset()
    {
        if (I* object = std::exchange(mObject, nullptr))
            object->release();
    }
    void swap(IPtr& other) noexcept { std::swap(mObject, other.mObject); }

    I* get() const { return mObject; }
    I* operator->() const { return mObject; }
    explicit operator bool() const { return mObject != nullptr; }

private:
    I* mObject = nullptr;
};

// The interface I of an object, with a reference, or an empty pointer when the object is
// null or lacks I.
template <class I>
IPtr<I> queryInterfacePtr(FUnknown* object)
{
    void* found = nullptr;
    if (object && object->queryInterface(I::iid, &found) == kResultOk && found)
        return IPtr<I>::adopt(static_cast<I*>(found));
    return {};
}

} // namespace Steinberg
