#pragma once
// Aligned blocks from the system heap. Safe from any thread; not for the audio path
// unless the caller accepts a heap call there.

#include <cstddef>

namespace zek::platform {

// A block of at least size bytes whose address is a multiple of alignment (a power of
// two, at least the size of a pointer); null when size is 0 or the heap is exhausted.
void* alignedAllocate(std::size_t size, std::size_t alignment) noexcept;

// Releases a block of alignedAllocate; null is ignored.
void alignedFree(void* block) noexcept;

} // namespace zek::platform
