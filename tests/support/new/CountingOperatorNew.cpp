// The global operator new and delete of a test executable that counts its system
// allocations (SystemAllocations.h): every form of new counts one allocation of the
// calling thread and takes its memory from malloc, or throws std::bad_alloc while the
// thread refuses its allocations (CSystemAllocationRefusal); every delete gives it back
// to free.

#include "support/SystemAllocations.h"

#include <cstdlib>
#include <new>

namespace {

void* allocate(std::size_t n)
{
    // Noted before the refusal is asked for, so a refused attempt counts as well.
    zek::test::noteSystemAllocation();
    if (zek::test::refuseSystemAllocation())
        throw std::bad_alloc();
    // malloc(0) may return null, which would look like exhausted memory here; asking for one byte
    // gives an empty request its own address.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t n, std::align_val_t alignment)
{
    zek::test::noteSystemAllocation();
    if (zek::test::refuseSystemAllocation())
        throw std::bad_alloc();
    const std::size_t a = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes at alignment 64
    // become 163 / 64 * 64 = 128, and 0 bytes become 64.
    const std::size_t rounded = ((n ? n : 1) + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded))
        return p;
    throw std::bad_alloc();
}

// Calls noteOperatorNewCounted while this file's globals are initialised; the comma expression
// drops its result and makes the constant true.
const bool kCounted = (zek::test::noteOperatorNewCounted(), true);

} // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }

void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    // allocate throws both when refused and when malloc fails; an exception leaving this noexcept
    // function would end the program, so it becomes null.
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
// Goes through the single-object form, which calls allocate once, so an array counts once too.
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try {
        return allocateAligned(n, a);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t& tag) noexcept
{
    return operator new(n, a, tag);
}

// Memory from malloc and from aligned_alloc both goes back through free, so the deletes need
// neither the size nor the alignment they are given.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
// The nothrow deletes run when a constructor throws inside a nothrow new expression.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
