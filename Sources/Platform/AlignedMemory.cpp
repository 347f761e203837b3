/*
 * Wraps posix_memalign, whose blocks go back through plain free, so neither size nor alignment is
 * needed to release one.
 */
#include "Platform/AlignedMemory.h"

#include <stdlib.h>

namespace zek::platform {

void* alignedAllocate(std::size_t size, std::size_t alignment) noexcept
{
    if (size == 0)
        return nullptr;
    void* block = nullptr;
    if (posix_memalign(&block, alignment, size) != 0)
        return nullptr;
    return block;
}

void alignedFree(void* block) noexcept
{
    free(block);
}

} // namespace zek::platform
