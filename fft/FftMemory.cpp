/*
 * Forwards allocation and release through one shared table, after filtering out empty sizes and
 * null blocks.
 */
#include "fft/FftMemory.h"

#include "Platform/AlignedMemory.h"

namespace zek {

FftAllocatorTable fftAllocatorTable = {platform::alignedAllocate, platform::alignedFree};

void* fftAlignedAlloc(int32_t size) noexcept
{
    // Without this check a negative size would wrap to a huge std::size_t below.
    if (size < 1)
        return nullptr;
    return fftAllocatorTable.allocate(std::size_t(size), kFftAlignment);
}

void fftAlignedFree(void* block) noexcept
{
    if (block)
        fftAllocatorTable.release(block);
}

} // namespace zek
