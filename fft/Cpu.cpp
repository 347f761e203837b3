/*
 * Turns cpuid answers into a feature mask, a dispatch level from 0 to 4 and a largest cache size.
 * Start-up goes from cpuInit through cpuGetFeatures and cpuLevelRule to setLevel, which publishes
 * the level and the enabled mask together. Detected and enabled features are separate state: the
 * first is cached in gFeatureCache, the second lives in gEnabledFeatures, and cpuSyncFeatureCache
 * copies the second over the first. Functions that take a CpuProbe can run on made-up register
 * values, while the others read the real processor.
 */
#include "fft/Cpu.h"

#include <cpuid.h>
#include <immintrin.h>

namespace zek {

int32_t cpuLevel = 0;

namespace {

// Starts at the x86-64 baseline, the same mask cpuInitLevel falls back to, so queries made before
// start-up get a usable answer.
std::atomic<uint64_t> gEnabledFeatures{kCpuMmx | kCpuSse | kCpuSse2};

struct FeatureCache
{
    // Meaningful only once valid is nonzero; writers store mask first and valid second.
    std::atomic<uint64_t> mask{0};
    std::atomic<int32_t> valid{0};
};
FeatureCache gFeatureCache;
CpuCacheSizeCache gCacheSize;

CpuRegisters realQuery(int32_t leaf, int32_t subleaf)
{
    CpuRegisters r;
    __cpuid_count(uint32_t(leaf), uint32_t(subleaf), r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

// The target attribute lets this one function use the xgetbv intrinsic without enabling xsave for
// the whole file. The instruction faults unless the system has set OSXSAVE, so callers test leaf 1
// ecx bit 27 first.
__attribute__((target("xsave"))) uint64_t realXcr0()
{
    return _xgetbv(0);
}

const CpuProbe kRealProbe{realQuery, realXcr0};

constexpr uint32_t bit(uint32_t word, int index)
{
    return (word >> index) & 1u;
}

// "GenuineIntel" as cpuid leaf 0 spells it in ebx, edx, ecx.
constexpr uint32_t kIntelEbx = 0x756E6547;  // "Genu"
constexpr uint32_t kIntelEdx = 0x49656E69;  // "ineI"
constexpr uint32_t kIntelEcx = 0x6C65746E;  // "ntel"

void setLevel(int32_t level, uint64_t enabled)
{
    cpuLevel = level;
    gEnabledFeatures.store(enabled, std::memory_order_relaxed);
}

} // namespace

const CpuProbe& cpuRealProbe() noexcept
{
    return kRealProbe;
}

// Moves each cpuid flag to its place in the mask by hand, since the two layouts differ: SSE3 is
// ecx bit 0 but mask bit 3. A flag that is clear adds nothing.
uint64_t cpuFeaturesFrom(const CpuProbe& probe) noexcept
{
    const CpuRegisters l1 = probe.query(1, 0);
    uint64_t m = 0;
    m |= uint64_t(bit(l1.edx, 23)) << 0;
    m |= uint64_t(bit(l1.edx, 25)) << 1;
    m |= uint64_t(bit(l1.edx, 26)) << 2;
    m |= uint64_t(bit(l1.ecx, 0)) << 3;
    m |= uint64_t(bit(l1.ecx, 9)) << 4;
    m |= uint64_t(bit(l1.ecx, 22)) << 5;
    m |= uint64_t(bit(l1.ecx, 19)) << 6;
    m |= uint64_t(bit(l1.ecx, 20)) << 7;
    m |= uint64_t(bit(l1.ecx, 28)) << 8;
    if (bit(l1.ecx, 27) && bit(l1.ecx, 28)) {
        const uint64_t xcr0 = probe.readXcr0();
        // Bits 1 and 2 of XCR0 stand for the XMM and YMM state. Both must be on, or the upper
        // register halves would not survive a context switch.
        if ((xcr0 & 6) == 6)
            m |= kCpuOsAvx;
    }
    m |= uint64_t(bit(l1.ecx, 25)) << 10;
    m |= uint64_t(bit(l1.ecx, 1)) << 11;
    // The extension leaf is queried only when the family field, eax bits 8 to 11, reads 0xB;
    // otherwise mask bit 12 stays clear.
    if (((l1.eax >> 8) & 0xF) == 0xB) {
        const CpuRegisters ext = probe.query(0x20000001, 0);
        m |= uint64_t(bit(ext.edx, 1)) << 12;
    }
    m |= uint64_t(bit(l1.ecx, 30)) << 13;
    m |= uint64_t(bit(l1.ecx, 29)) << 14;
    const CpuRegisters l7 = probe.query(7, 0);
    // One mask bit stands for four features, AVX2, BMI1, BMI2 and FMA, so a processor lacking just
    // one of them does not get it.
    if (bit(l7.ebx, 5) && bit(l7.ebx, 3) && bit(l7.ebx, 8) && bit(l1.ecx, 12))
        m |= kCpuAvx2Bmi;
    return m;
}

bool cpuVendorIsPreferred(const CpuRegisters& leaf0) noexcept
{
    return leaf0.ebx == kIntelEbx && leaf0.edx == kIntelEdx && leaf0.ecx == kIntelEcx;
}

// Tests from the highest level down and trims the mask to what that level may use. A detected
// 0x3FF gives level 4 and 0x3FF & 0x6FDF = 0x3DF, which drops MOVBE. With AVX but no system
// support for it, 0x1FF falls to level 3 and 0x1FF & 0xCDF = 0xDF.
CpuLevelChoice cpuLevelRule(uint64_t f, bool preferredVendor) noexcept
{
    CpuLevelChoice c;
    if ((f & kCpuAvx) && (f & kCpuOsAvx))
        c = {4, f & 0x6FDF, kFftOk};
    else if (f & kCpuSse41)
        c = {3, f & 0xCDF, kFftOk};
    else if (f & kCpuSsse3)
        c = {2, f & 0x1F, kFftOk};
    else if (f & kCpuSse3)
        c = {1, f & 0xF, kFftOk};
    else
        c = {0, f & 0x7, kCpuNotSupported};
    // Replaces the status only, even kCpuNotSupported; the level and mask chosen above still
    // stand.
    if (!preferredVendor)
        c.status = kCpuNotPreferredVendor;
    return c;
}

int32_t cpuDetectFeatures(uint64_t* mask) noexcept
{
    // The acquire load pairs with the release store of valid, so a thread that sees valid set also
    // sees the mask. Threads racing on the first call each detect and store the same value.
    if (gFeatureCache.valid.load(std::memory_order_acquire)) {
        *mask = gFeatureCache.mask.load(std::memory_order_relaxed);
        return 1;
    }
    const uint64_t m = cpuFeaturesFrom(kRealProbe);
    gFeatureCache.mask.store(m, std::memory_order_relaxed);
    gFeatureCache.valid.store(1, std::memory_order_release);
    *mask = m;
    return 1;
}

bool cpuRunsAvx2() noexcept
{
    // Decided on the first call and fixed from then on. It reads the feature cache, so a
    // cpuSyncFeatureCache that ran earlier shapes the answer and a later one does not.
    static const bool runs = [] {
        uint64_t features = 0;
        if (cpuDetectFeatures(&features) != 1)
            return false;
        const uint64_t needed = kCpuAvx | kCpuOsAvx | kCpuAvx2Bmi;
        return (features & needed) == needed;
    }();
    return runs;
}

int32_t cpuGetFeatures(uint64_t* mask, uint32_t* registers) noexcept
{
    uint64_t detected = 0;
    if (cpuDetectFeatures(&detected) != 1)
        return kCpuNotSupported;
    if (!mask)
        return kFftNullPointer;
    // Must be read before the next line overwrites *mask, which serves as both request and result.
    const bool custom = *mask == kCpuGetInfoMagic;
    *mask = detected;
    if (registers) {
        // Copied out first because cpuQuery overwrites all four registers.
        const int32_t leaf = custom ? int32_t(registers[0]) : 1;
        const int32_t subleaf = custom ? int32_t(registers[2]) : 0;
        cpuQuery(registers, leaf, subleaf);
    }
    return kFftOk;
}

void cpuQuery(uint32_t registers[4], int32_t leaf, int32_t subleaf) noexcept
{
    const CpuRegisters r = realQuery(leaf, subleaf);
    registers[0] = r.eax;
    registers[1] = r.ebx;
    registers[2] = r.ecx;
    registers[3] = r.edx;
}

int32_t cpuHasCpuid() noexcept
{
    return 1;  // always there on x86-64
}

int32_t cpuMaxLeaf() noexcept
{
    return int32_t(realQuery(0, 0).eax);
}

int32_t cpuOsSupportsAvx() noexcept
{
    const CpuRegisters l1 = realQuery(1, 0);
    if (!(bit(l1.ecx, 27) && bit(l1.ecx, 28)))
        return 0;
    return (realXcr0() & 6) == 6 ? 1 : 0;
}

int32_t cpuIsPreferredVendor() noexcept
{
    return cpuVendorIsPreferred(realQuery(0, 0)) ? 1 : 0;
}

int32_t cpuSetEnabledFeatures(uint64_t mask) noexcept
{
    gEnabledFeatures.store(mask, std::memory_order_relaxed);
    return 0;
}

int32_t cpuStoreEnabledFeatures(uint64_t mask) noexcept
{
    gEnabledFeatures.store(mask, std::memory_order_relaxed);
    return 1;
}

uint64_t cpuGetEnabledFeatures() noexcept
{
    return gEnabledFeatures.load(std::memory_order_relaxed);
}

// Needs all the bits of mask, not just one; a mask of 0 gives 1.
int32_t cpuIsFeatureEnabled(uint64_t mask) noexcept
{
    return (cpuGetEnabledFeatures() & mask) == mask ? 1 : 0;
}

void cpuSyncFeatureCache() noexcept
{
    gFeatureCache.mask.store(cpuGetEnabledFeatures(), std::memory_order_relaxed);
    gFeatureCache.valid.store(1, std::memory_order_release);
}

int32_t cpuInit() noexcept
{
    return cpuInitLevel();
}

int32_t cpuInitLevel() noexcept
{
    uint64_t mask = 0;
    uint32_t registers[4] = {};
    const int32_t status = cpuGetFeatures(&mask, registers);
    if (status != kFftOk) {
        setLevel(0, kCpuMmx | kCpuSse | kCpuSse2);
        return status;
    }
    const CpuLevelChoice c = cpuLevelRule(mask, cpuIsPreferredVendor() != 0);
    setLevel(c.level, c.enabledFeatures);
    return c.status;
}

int32_t cpuInitForType(int32_t code) noexcept
{
    return cpuInitLevelForType(code);
}

// Forces a level without asking the processor whether it can run it. The masks grow with the
// codes: 0x5F stops at SSE4.1, 0xDF adds SSE4.2, 0xCDF adds AES and PCLMULQDQ, 0xFDF adds AVX and
// its system support.
int32_t cpuInitLevelForType(int32_t code) noexcept
{
    int32_t status = kFftOk;
    switch (code) {
    case -1:
        return cpuInitLevel();
    case 0: case 32: case 66:
        setLevel(1, 0xF);
        break;
    case 33: case 34: case 67: case 36:
        setLevel(2, 0x1F);
        break;
    case 35: case 68:
        setLevel(3, 0x5F);
        break;
    case 37: case 69:
        setLevel(3, 0xDF);
        break;
    case 38: case 71:
        setLevel(3, 0xCDF);
        break;
    case 70: case 73: case 74:
        setLevel(4, 0xFDF);
        break;
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11:
    case 64: case 65: case 96:
        status = kCpuNotSupported;
        break;
    default:
        return kCpuUnknownType;
    }
    // Makes cpuDetectFeatures report the enabled mask from here on. Code -1 and unknown codes
    // return earlier and leave the cache alone.
    cpuSyncFeatureCache();
    return status;
}

// --- cache size ---------------------------------------------------------------------------

const CpuCacheDescriptor cpuCacheDescriptorTable[56] = {
    {0xEC, 25165824},
    {0xEB, 18874368},
    {0x4D, 16777216},
    {0xEA, 12582912}, {0x4C, 12582912},
    {0xE4, 8388608}, {0xDE, 8388608}, {0x4B, 8388608}, {0x47, 8388608},
    {0x4E, 6291456}, {0x4A, 6291456},
    {0xE3, 4194304}, {0xDD, 4194304}, {0xD8, 4194304}, {0x49, 4194304}, {0x29, 4194304}, {0x46, 4194304},
    {0x48, 3145728},
    {0xE2, 2097152}, {0xDC, 2097152}, {0xD7, 2097152}, {0xD2, 2097152},
    {0x25, 2097152}, {0x7D, 2097152}, {0x85, 2097152}, {0x45, 2097152},
    {0xD6, 1048576}, {0xD1, 1048576}, {0x23, 1048576}, {0x87, 1048576},
    {0x7C, 1048576}, {0x78, 1048576}, {0x84, 1048576}, {0x44, 1048576},
    {0xD0, 524288}, {0x22, 524288}, {0x7B, 524288}, {0x80, 524288}, {0x86, 524288},
    {0x3E, 524288}, {0x7F, 524288}, {0x83, 524288}, {0x43, 524288},
    {0x3D, 393216},
    {0x21, 262144}, {0x7A, 262144}, {0x82, 262144}, {0x3C, 262144}, {0x3F, 262144}, {0x42, 262144},
    {0x3A, 196608},
    {0x79, 131072}, {0x39, 131072}, {0x3B, 131072}, {0x41, 131072},
    {0, 0},
};

int32_t cpuLeaf2DescriptorBytes(const CpuRegisters& leaf2, uint8_t bytes[16]) noexcept
{
    if ((leaf2.eax & 0xFF) != 1)
        return -1;
    int32_t count = 0;
    const uint32_t words[4] = {leaf2.eax, leaf2.ebx, leaf2.ecx, leaf2.edx};
    for (int w = 0; w < 4; ++w) {
        const uint32_t v = words[w];
        if (v == 0 || (v & 0x80000000u))
            continue;
        // Skips the low byte of eax, which is the marker tested above. An eax of 0x76036301 yields
        // 0x63, 0x03, 0x76.
        for (int b = (w == 0 ? 1 : 0); b < 4; ++b)
            bytes[count++] = uint8_t(v >> (8 * b));
    }
    return count;
}

int32_t cpuCacheSizeFromLeaf2(const CpuRegisters& leaf2, const CpuCacheDescriptor* table) noexcept
{
    uint8_t bytes[16];
    const int32_t count = cpuLeaf2DescriptorBytes(leaf2, bytes);
    if (count < 0)
        return -1;
    // Rows are the outer loop, so table order decides and not register order: bytes 0x7A, 0x49
    // give 4194304, because the 0x49 row comes before the 0x7A row. Zero bytes match nothing, as
    // key 0 ends the table.
    for (const CpuCacheDescriptor* row = table; row->key != 0; ++row)
        for (int32_t i = 0; i < count; ++i)
            if (bytes[i] == uint8_t(row->key))
                return int32_t(row->size);
    return -1;
}

int32_t cpuCacheSizeFromDescriptors(const CpuCacheDescriptor* table) noexcept
{
    return cpuCacheSizeFromLeaf2(realQuery(2, 0), table);
}

int32_t cpuMaxCacheSizeFrom(const CpuProbe& probe, int32_t* bytes) noexcept
{
    *bytes = 0;
    const CpuRegisters leaf0 = probe.query(0, 0);
    const uint32_t maxLeaf = leaf0.eax;
    if (maxLeaf < 2 || !cpuVendorIsPreferred(leaf0))
        return kCpuNotSupported;
    if (maxLeaf >= 4) {
        int32_t largest = 0;
        // Type 0 marks the end of the list; the limit of 32 bounds the loop for a probe that never
        // reports it.
        for (int32_t sub = 0; sub < 32; ++sub) {
            const CpuRegisters r = probe.query(4, sub);
            const uint32_t type = r.eax & 0x1F;
            if (type == 0)
                break;
            // Type 2 is an instruction cache, which holds no data.
            if (type == 2)
                continue;
            // Ways x partitions x line size x sets, in 32-bit arithmetic as the
            // processor's own counts would wrap.
            const uint32_t ways = (r.ebx >> 22) + 1;
            const uint32_t partitions = ((r.ebx >> 12) & 0x3FF) + 1;
            const uint32_t line = (r.ebx & 0xFFF) + 1;
            // Each field is stored as its value minus one. With ebx 0x01C0003F and ecx 63 this is
            // 8 x 1 x 64 x 64 = 32768 bytes. A product of 2^31 to 2^32 - 1 turns negative and
            // never becomes the largest.
            const int32_t size = int32_t(ways * partitions * line * (r.ecx + 1));
            if (size > largest)
                largest = size;
        }
        if (largest > 0) {
            *bytes = largest;
            return kFftOk;
        }
        // Leaf 4 is final when present: finding nothing there does not fall back to leaf 2.
        return kCpuNoCacheSize;
    }
    const int32_t size = cpuCacheSizeFromLeaf2(probe.query(2, 0), cpuCacheDescriptorTable);
    if (size >= 0) {
        *bytes = size;
        return kFftOk;
    }
    return kCpuNoCacheSize;
}

int32_t cpuGetMaxCacheSizeCached(CpuCacheSizeCache& cache, const CpuProbe& probe, int32_t* bytes) noexcept
{
    if (!bytes)
        return kFftNullPointer;
    const int32_t cached = cache.status.load(std::memory_order_acquire);
    // Any status but 1 is a finished answer, so failures are cached too and the probe is not asked
    // again.
    if (cached != 1) {
        *bytes = cache.bytes.load(std::memory_order_relaxed);
        return cached;
    }
    int32_t size = 0;
    const int32_t status = cpuMaxCacheSizeFrom(probe, &size);
    cache.bytes.store(size, std::memory_order_relaxed);
    // Stored last, with release, so that a reader who sees a finished status also sees its size.
    cache.status.store(status, std::memory_order_release);
    *bytes = size;
    return status;
}

int32_t cpuGetMaxCacheSize(int32_t* bytes) noexcept
{
    return cpuGetMaxCacheSizeCached(gCacheSize, kRealProbe, bytes);
}

} // namespace zek
