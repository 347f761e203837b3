#pragma once
// The engine's memory interface: 64-byte aligned blocks through a replaceable allocator
// table. Any thread; a heap call, so not for the audio path (the transforms allocate only
// when their caller passes no work buffer).

#include <cstddef>
#include <cstdint>

namespace zek {

// The functions the engine allocates with; bound to the platform's aligned heap.
struct FftAllocatorTable
{
    void* (*allocate)(std::size_t size, std::size_t alignment) noexcept;
    void (*release)(void* block) noexcept;
};
extern FftAllocatorTable fftAllocatorTable;

inline constexpr std::size_t kFftAlignment = 64;

// A block of size bytes at a 64-byte boundary; null when size < 1 (without asking the
// allocator) or when the allocation fails.
void* fftAlignedAlloc(int32_t size) noexcept;

// Releases a block of fftAlignedAlloc; null does nothing.
void fftAlignedFree(void* block) noexcept;

} // namespace zek
