#pragma once
// The processor frame of the FFT engine: feature detection, the CPU level fixed once per
// process, and the largest cache size that the memory kernels use for their streaming
// thresholds.
//
// Threads: cpuInit (and cpuInitForType) run once, at start-up, before any other thread
// exists; from then on cpuLevel never changes and is read without synchronisation. The
// detection and cache-size queries may be called from any thread; their caches fill on
// first use with values that do not depend on the caller.

#include "fft/FftStatus.h"

#include <atomic>
#include <cstdint>

namespace zek {

// Feature mask bits (bits 16 to 63 are always zero).
enum : uint64_t {
    kCpuMmx = 0x1,
    kCpuSse = 0x2,
    kCpuSse2 = 0x4,
    kCpuSse3 = 0x8,
    kCpuSsse3 = 0x10,
    kCpuMovbe = 0x20,
    kCpuSse41 = 0x40,
    kCpuSse42 = 0x80,
    kCpuAvx = 0x100,
    kCpuOsAvx = 0x200,        // the operating system saves the AVX register state
    kCpuAes = 0x400,
    kCpuPclmulqdq = 0x800,
    kCpuFamilyBExt = 0x1000,  // extension flag of family 0xB processors
    kCpuRdrand = 0x2000,
    kCpuF16c = 0x4000,
    kCpuAvx2Bmi = 0x8000,     // AVX2 with BMI1, BMI2 and FMA
};

// The level every dispatcher indexes its table with: 0 to 4, 0 until cpuInit runs.
extern int32_t cpuLevel;

// --- start-up -----------------------------------------------------------------------

// The start-up entry: runs cpuInitLevel. Status 0, 20 (vendor not "GenuineIntel") or 36.
int32_t cpuInit() noexcept;

// Detects the features and fixes cpuLevel and the enabled mask by the level rule.
int32_t cpuInitLevel() noexcept;

// Sets the level from a CPU-type code instead of detecting (the system never calls it):
// -1 detects; listed codes fix a level and mask; 1 to 11, 64, 65, 96 give 36 and leave
// the level; any other code gives 21.
int32_t cpuInitForType(int32_t code) noexcept;
int32_t cpuInitLevelForType(int32_t code) noexcept;

// --- the level rule, a pure function --------------------------------------------------

struct CpuLevelChoice
{
    int32_t level = 0;
    uint64_t enabledFeatures = 0;
    int32_t status = 0;
};

// The level, enabled mask and status for a detected feature mask and the vendor test.
CpuLevelChoice cpuLevelRule(uint64_t features, bool preferredVendor) noexcept;

// --- feature detection ------------------------------------------------------------------

// True when the processor and the operating system run AVX2 with FMA (kCpuAvx,
// kCpuOsAvx and kCpuAvx2Bmi all detected): where code built with -mavx2 -mfma may run.
// Detected once.
bool cpuRunsAvx2() noexcept;

struct CpuRegisters
{
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

// Where detection reads the processor from. The real probe runs cpuid and xgetbv; tests
// pass their own to drive every case.
struct CpuProbe
{
    CpuRegisters (*query)(int32_t leaf, int32_t subleaf) = nullptr;
    uint64_t (*readXcr0)() = nullptr;  // called only when OSXSAVE and AVX are both set
};
const CpuProbe& cpuRealProbe() noexcept;

// The feature mask that a probe reports (no caching).
uint64_t cpuFeaturesFrom(const CpuProbe& probe) noexcept;

// True when leaf 0's vendor string (ebx, edx, ecx) is "GenuineIntel".
bool cpuVendorIsPreferred(const CpuRegisters& leaf0) noexcept;

// 1 when a mask was stored, else 0. Cached: cpuid runs on the first call only.
int32_t cpuDetectFeatures(uint64_t* mask) noexcept;

// Stores the feature mask and, when registers is not null, cpuid leaf 1 (eax, ebx, ecx,
// edx). When *mask holds the eight bytes of "getinfoa" on entry, registers[0] and
// registers[2] are read first as the leaf and subleaf to query instead. 0, 36 or -8.
int32_t cpuGetFeatures(uint64_t* mask, uint32_t* registers) noexcept;
inline constexpr uint64_t kCpuGetInfoMagic = 0x616F666E69746567ull;

void cpuQuery(uint32_t registers[4], int32_t leaf, int32_t subleaf) noexcept;
int32_t cpuHasCpuid() noexcept;
int32_t cpuMaxLeaf() noexcept;
int32_t cpuOsSupportsAvx() noexcept;
int32_t cpuIsPreferredVendor() noexcept;

int32_t cpuSetEnabledFeatures(uint64_t mask) noexcept;    // returns 0
int32_t cpuStoreEnabledFeatures(uint64_t mask) noexcept;  // returns 1
uint64_t cpuGetEnabledFeatures() noexcept;
int32_t cpuIsFeatureEnabled(uint64_t mask) noexcept;
// Copies the enabled mask into the feature cache and marks the cache valid.
void cpuSyncFeatureCache() noexcept;

// --- cache size ---------------------------------------------------------------------------

// One row of the cpuid leaf-2 descriptor table; a row with key 0 ends a table.
struct CpuCacheDescriptor
{
    uint32_t key;   // only the low byte is compared
    uint32_t size;  // bytes
};
// The 55 rows, largest size first, then the end row.
extern const CpuCacheDescriptor cpuCacheDescriptorTable[56];

// The descriptor bytes of a leaf-2 answer: -1 when the low byte of eax is not 1, else the
// count written to bytes (at most 15). Registers with bit 31 set, or 0, give nothing; eax
// gives its three upper bytes, the others all four.
int32_t cpuLeaf2DescriptorBytes(const CpuRegisters& leaf2, uint8_t bytes[16]) noexcept;

// The first table row whose key matches any descriptor byte of leaf2; -1 for none.
int32_t cpuCacheSizeFromLeaf2(const CpuRegisters& leaf2, const CpuCacheDescriptor* table) noexcept;

// Queries leaf 2 and looks its descriptors up in table; -1 when nothing matches.
int32_t cpuCacheSizeFromDescriptors(const CpuCacheDescriptor* table) noexcept;

// The largest cache size reported by a probe, uncached: 0 (size above 0 found), 36 (no
// cpuid, highest basic leaf below 2, or vendor not "GenuineIntel"), 37 (none found).
int32_t cpuMaxCacheSizeFrom(const CpuProbe& probe, int32_t* bytes) noexcept;

// The cache of a cache-size query: status 1 until the first query.
struct CpuCacheSizeCache
{
    std::atomic<int32_t> status{1};
    std::atomic<int32_t> bytes{0};
};
int32_t cpuGetMaxCacheSizeCached(CpuCacheSizeCache& cache, const CpuProbe& probe, int32_t* bytes) noexcept;

// The process's cached query on the real processor: 0, 36, 37 or -8 (null argument).
int32_t cpuGetMaxCacheSize(int32_t* bytes) noexcept;

} // namespace zek
