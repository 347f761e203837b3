/*
 * Looks up a cache size from cpuid leaf-2 register values passed in by the caller, using a table
 * that packs each size into one byte. The descriptor bytes come from cpuLeaf2DescriptorBytes, and
 * the first table row that matches one of them gives the result.
 */
#include "fft/Cpu.h"
#include "fft/FftVectorKernels.h"

namespace zek {

// Size bytes: high nibble m, low nibble e, m * 2^(e + 18) bytes.
const FftCacheSizeRow fftCacheSizeTable[44] = {
    {0xEC, 0x35},                                                                  // 24 MB
    {0xEB, 0x93},                                                                  // 18 MB
    {0x4D, 0x16},                                                                  // 16 MB
    {0xEA, 0x34}, {0x4C, 0x34},                                                    // 12 MB
    {0xE4, 0x15}, {0xDE, 0x15}, {0x4B, 0x15}, {0x47, 0x15},                        // 8 MB
    {0x4E, 0x33}, {0x4A, 0x33},                                                    // 6 MB
    {0xE3, 0x14}, {0xDD, 0x14}, {0xD8, 0x14}, {0x49, 0x14}, {0x29, 0x14}, {0x46, 0x14},  // 4 MB
    {0x48, 0x32},                                                                  // 3 MB
    {0xE2, 0x13}, {0xDC, 0x13}, {0xD7, 0x13}, {0xD2, 0x13},
    {0x25, 0x13}, {0x7D, 0x13}, {0x85, 0x13}, {0x45, 0x13},                        // 2 MB
    {0xD6, 0x12}, {0xD1, 0x12}, {0x23, 0x12}, {0x87, 0x12},
    {0x7C, 0x12}, {0x78, 0x12}, {0x84, 0x12}, {0x44, 0x12},                        // 1 MB
    {0xD0, 0x11}, {0x22, 0x11}, {0x7B, 0x11}, {0x80, 0x11}, {0x86, 0x11},
    {0x3E, 0x11}, {0x7F, 0x11}, {0x83, 0x11}, {0x43, 0x11},                        // 512 KB
    {0, 0},
};

int32_t fftCacheSizeFromLeaf2(uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx) noexcept
{
    uint8_t bytes[16];
    const int32_t count = cpuLeaf2DescriptorBytes(CpuRegisters{eax, ebx, ecx, edx}, bytes);
    if (count < 0)
        return -1;
    // Rows run from largest to smallest, so the biggest listed cache wins. The table ends at 512
    // KB; descriptors of smaller caches give -1.
    for (const FftCacheSizeRow* row = fftCacheSizeTable; row->descriptor != 0; ++row)
        for (int32_t i = 0; i < count; ++i)
            if (bytes[i] == row->descriptor)
                return int32_t(row->size >> 4) << ((row->size & 0xF) + 18);
    return -1;
}

} // namespace zek
