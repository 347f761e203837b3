#pragma once
// CV3Ptr: one reference to a plug-in's interface, typed by its travesty table (I is
// v3_component, v3_audio_processor, ...). Calls read as p->method(p.get(), ...): the arrow
// reaches the interface's own methods through travesty's v3_cpp_obj, unknown() reaches
// FUnknown's three.
//
// Threads: as the interface allows; the pointer itself is not shared between threads.

#include <travesty/base.h>

#include <utility>

namespace zek::vst3host {

template <class I>
class CV3Ptr
{
public:
    CV3Ptr() = default;
    CV3Ptr(const CV3Ptr& other) : mObject(other.mObject)
    {
        if (mObject)
            unknown()->ref(mObject);
    }
    CV3Ptr(CV3Ptr&& other) noexcept : mObject(std::exchange(other.mObject, nullptr)) {}
    ~CV3Ptr() { reset(); }
    CV3Ptr& operator=(CV3Ptr other) noexcept
    {
        std::swap(mObject, other.mObject);
        return *this;
    }

    // Takes over a reference the caller holds (from createInstance, queryInterface, ...).
    static CV3Ptr adopt(I** object)
    {
        CV3Ptr result;
        result.mObject = object;
        return result;
    }
    static CV3Ptr adopt(void* object) { return adopt(static_cast<I**>(object)); }

    // The object's interface J (id iid) with its own reference, or empty.
    template <class J>
    CV3Ptr<J> query(const v3_tuid iid) const
    {
        void* found = nullptr;
        if (!mObject || unknown()->query_interface(mObject, iid, &found) != V3_OK || !found)
            return {};
        return CV3Ptr<J>::adopt(found);
    }

    void reset()
    {
        if (I** object = std::exchange(mObject, nullptr))
            static_cast<v3_funknown*>(static_cast<void*>(*object))->unref(object);
    }

    I** get() const { return mObject; }
    explicit operator bool() const { return mObject != nullptr; }
    auto* operator->() const { return v3_cpp_obj(mObject); }
    v3_funknown* unknown() const { return static_cast<v3_funknown*>(static_cast<void*>(*mObject)); }

private:
    I** mObject = nullptr;
};

} // namespace zek::vst3host
