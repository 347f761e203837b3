#pragma once
// CProcessWide<T>: the one process-wide object of class T that the static initialiser
// builds and releases in its place in the start-up order (Core/CStaticInit.cpp), not the
// C++ runtime: its storage is raw bytes, constructed by constructGlobal and destroyed by
// releaseGlobal. A class joins by deriving from CProcessWide<itself>.
//
// Threads: constructGlobal and releaseGlobal on the loading thread only; global() from
// any thread in between (the object's own locks guard what it holds).

#include <new>
#include <utility>

namespace zek {

template <class T>
class CProcessWide
{
public:
    // The object; valid between constructGlobal and releaseGlobal.
    static T& global() noexcept { return *std::launder(reinterpret_cast<T*>(storage())); }

    // Start-up item: builds the object with the arguments given.
    template <class... Args>
    static void constructGlobal(Args&&... args)
    {
        new (storage()) T(std::forward<Args>(args)...);
    }
    // Its release: destroys the object.
    static void releaseGlobal() noexcept { global().~T(); }

private:
    // Constant-initialised, so it exists before any dynamic initialisation runs, and
    // nothing destroys it at exit.
    static unsigned char* storage() noexcept
    {
        alignas(T) static unsigned char bytes[sizeof(T)];
        return bytes;
    }
};

} // namespace zek
