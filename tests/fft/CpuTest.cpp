/*
 * Exercises processor detection, the cache-size queries, the aligned allocator and the choice of
 * FFT routines by level. Detection and cache-size tests drive the library through a fake probe
 * whose two callbacks answer from registers filled in by the test, so their results do not depend
 * on the machine; a few others compare the library with the real probe instead. cpuLevel and the
 * allocator table are process-wide, and the tests that change them put the old values back. The
 * last test depends on that, since it expects cpuLevel still to be 0.
 */
#include "fft/Cpu.h"
#include "fft/Fft.h"
#include "fft/FftMemory.h"
#include "Platform/AlignedMemory.h"

#include "FftTestLevels.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

using namespace zek;

namespace {

// A processor made of register answers, for the detection and cache-size queries.
struct FakeCpu
{
    // Keyed by {leaf, subleaf}. A pair that is absent answers with four zero registers, so a case
    // lists only the leaves it cares about.
    std::map<std::pair<int32_t, int32_t>, CpuRegisters> leaves;
    uint64_t xcr0 = 0;
    int queries = 0;
    int xcr0Reads = 0;
};
// The probe's callbacks take no context argument, so they reach the current test's processor
// through this pointer. It is null outside a FakeCpuTest, and kFakeProbe must not be used there.
FakeCpu* gFake = nullptr;

CpuRegisters fakeQuery(int32_t leaf, int32_t subleaf)
{
    // Counted before the lookup, so a query for an absent leaf counts too. The caching test relies
    // on this to notice any further query.
    ++gFake->queries;
    auto it = gFake->leaves.find({leaf, subleaf});
    return it == gFake->leaves.end() ? CpuRegisters{} : it->second;
}

uint64_t fakeXcr0()
{
    // The count lets a case prove that the register was not read at all, which the returned value
    // alone could not show.
    ++gFake->xcr0Reads;
    return gFake->xcr0;
}

const CpuProbe kFakeProbe{fakeQuery, fakeXcr0};

constexpr CpuRegisters kIntelLeaf0(uint32_t maxLeaf)
{
    // The fields are eax, ebx, ecx, edx, but the vendor text runs through ebx, edx, ecx: "Genu",
    // "ineI", "ntel". That is why the last two words look swapped.
    return {maxLeaf, 0x756E6547, 0x6C65746E, 0x49656E69};
}
constexpr CpuRegisters kAmdLeaf0(uint32_t maxLeaf)
{
    return {maxLeaf, 0x68747541, 0x444D4163, 0x69746E65};  // "AuthenticAMD"
}

// Googletest builds a new fixture object for each test, so every test starts with no leaves and
// zero counters. Cases inside one test share the object and have to reset it themselves.
class FakeCpuTest : public ::testing::Test
{
protected:
    void SetUp() override { gFake = &fake; }
    void TearDown() override { gFake = nullptr; }
    FakeCpu fake;
};
using CpuDetection = FakeCpuTest;

// Leaf 1 ecx and edx bits.
constexpr uint32_t kEdxBase = (1u << 23) | (1u << 25) | (1u << 26);  // MMX, SSE, SSE2
constexpr uint32_t kEcxSse3 = 1u << 0, kEcxSsse3 = 1u << 9, kEcxFma = 1u << 12, kEcxSse41 = 1u << 19,
                   kEcxSse42 = 1u << 20, kEcxMovbe = 1u << 22, kEcxOsxsave = 1u << 27, kEcxAvx = 1u << 28;

} // namespace

TEST(CpuLevelRule, PicksLevelMaskAndStatus)
{
    constexpr uint64_t kBase = kCpuMmx | kCpuSse | kCpuSse2;
    constexpr uint64_t kL3 = kBase | kCpuSse3 | kCpuSsse3 | kCpuSse41 | kCpuSse42;
    struct Case
    {
        const char* name;
        uint64_t features;
        bool intel;
        int32_t level;
        uint64_t enabled;
        int32_t status;
    };
    // Status 20 marks another vendor at whatever level is chosen and takes the place of 36, which
    // the preferred vendor gets at level 0. The mask is cut to what the level may use: 0xFFFF at
    // level 4 loses 0x20, 0x1000 and 0x8000 and leaves 0x6FDF. With AVX present but no OS support
    // the level falls to 3 and the AVX bit goes as well.
    const Case cases[] = {
        {"avx with os support",           kL3 | kCpuAvx | kCpuOsAvx,   true,  4, kL3 | kCpuAvx | kCpuOsAvx, 0},
        {"avx without os support, sse4.1", kL3 | kCpuAvx,              true,  3, kL3,                       0},
        {"level 4 drops movbe, 0x1000, 0x8000", 0xFFFF,                true,  4, 0x6FDF,                    0},
        {"level 3 keeps its mask bits",   0xFFFF & ~kCpuAvx,           true,  3, 0xCDF,                     0},
        {"movbe without ssse3 and sse3",  kBase | kCpuMovbe,           true,  0, kBase,                     36},
        {"movbe with ssse3",              kBase | kCpuSsse3 | kCpuMovbe, true, 2, kBase | kCpuSsse3,        0},
        {"ssse3 without movbe",           kBase | kCpuSsse3,           true,  2, kBase | kCpuSsse3,         0},
        {"sse3 only",                     kBase | kCpuSse3 | kCpuAes,  true,  1, kBase | kCpuSse3,          0},
        {"nothing but sse2",              kBase,                       true,  0, kBase,                     36},
        {"other vendor, level 4",         kL3 | kCpuAvx | kCpuOsAvx,   false, 4, kL3 | kCpuAvx | kCpuOsAvx, 20},
        {"other vendor, level 0",         kBase,                       false, 0, kBase,                     20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CpuLevelChoice choice = cpuLevelRule(c.features, c.intel);
        EXPECT_EQ(choice.level, c.level);
        EXPECT_EQ(choice.enabledFeatures, c.enabled);
        EXPECT_EQ(choice.status, c.status);
    }
}

TEST_F(CpuDetection, FeatureBitsFromRegisters)
{
    struct Case
    {
        const char* name;
        uint32_t eax1, ecx1, edx1;
        uint64_t xcr0;
        uint32_t ebx7, edxExt;
        uint64_t expected;
        int xcr0Reads;
    };
    // Leaf 7 ebx bits for AVX2, BMI1 and BMI2. Feature 0x8000 needs all three plus FMA from leaf
    // 1; the cases that lack FMA or BMI2 expect 0.
    constexpr uint32_t kAvx2Bmi = (1u << 5) | (1u << 3) | (1u << 8);
    // In xcr0, bit 1 stands for xmm state and bit 2 for ymm state, so 6 adds the OS flag (0x7 +
    // 0x100 + 0x200 = 0x307) while 2 leaves only the AVX flag (0x107). The family is bits 8 to 11
    // of eax: 0xB00 gives family 0xB, the one for which edx bit 1 of leaf 0x20000001 yields
    // 0x1000.
    const Case cases[] = {
        {"sse2 base",                      0x600, 0,                             kEdxBase, 0, 0, 0, 0x7, 0},
        {"avx, os saves ymm state",        0x600, kEcxAvx | kEcxOsxsave,         kEdxBase, 6, 0, 0, 0x307, 1},
        {"avx, os saves xmm only",         0x600, kEcxAvx | kEcxOsxsave,         kEdxBase, 2, 0, 0, 0x107, 1},
        {"avx without osxsave: no xgetbv", 0x600, kEcxAvx,                       kEdxBase, 6, 0, 0, 0x107, 0},
        {"sse levels and movbe",           0x600, kEcxSse3 | kEcxSsse3 | kEcxSse41 | kEcxSse42 | kEcxMovbe, kEdxBase, 0, 0, 0, 0xFF, 0},
        {"aes pclmul rdrand f16c",         0x600, (1u << 25) | (1u << 1) | (1u << 30) | (1u << 29), 0, 0, 0, 0, 0x6C00, 0},
        {"avx2 with bmi1, bmi2 and fma",   0x600, kEcxFma,                       0, 0, kAvx2Bmi, 0, 0x8000, 0},
        {"avx2 without fma",               0x600, 0,                             0, 0, kAvx2Bmi, 0, 0, 0},
        {"avx2 without bmi2",              0x600, kEcxFma,                       0, 0, (1u << 5) | (1u << 3), 0, 0, 0},
        {"family 0xB extension flag",      0xB00, 0,                             0, 0, 0, 2, 0x1000, 0},
        {"other family ignores it",        0x600, 0,                             0, 0, 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the leaves and counters of the previous case. Assigning to the same object keeps
        // gFake pointing at it.
        fake = FakeCpu{};
        fake.leaves[{1, 0}] = {c.eax1, 0, c.ecx1, c.edx1};
        fake.leaves[{7, 0}] = {0, c.ebx7, 0, 0};
        fake.leaves[{0x20000001, 0}] = {0, 0, 0, c.edxExt};
        fake.xcr0 = c.xcr0;
        EXPECT_EQ(cpuFeaturesFrom(kFakeProbe), c.expected);
        EXPECT_EQ(fake.xcr0Reads, c.xcr0Reads);
    }
}

TEST(CpuInit, LevelAndStatusFollowTheRuleForThisProcessor)
{
    // cpuInit overwrites the global level, and the test for the state before cpuInit needs the old
    // value back.
    const int32_t savedLevel = cpuLevel;
    const uint64_t features = cpuFeaturesFrom(cpuRealProbe());
    const CpuRegisters leaf0 = cpuRealProbe().query(0, 0);
    // The expectation is computed from the real registers by the same rule that the table test
    // checks row by row, so this test holds on whatever processor runs it.
    const CpuLevelChoice expected = cpuLevelRule(features, cpuVendorIsPreferred(leaf0));

    const int32_t status = cpuInit();
    EXPECT_EQ(status, expected.status) << "a vendor other than GenuineIntel reports 20";
    EXPECT_EQ(cpuLevel, expected.level);
    EXPECT_EQ(cpuGetEnabledFeatures(), expected.enabledFeatures);
    EXPECT_EQ(cpuIsPreferredVendor(), cpuVendorIsPreferred(leaf0) ? 1 : 0);

    uint64_t mask = 0;
    uint32_t registers[4] = {};
    ASSERT_EQ(cpuGetFeatures(&mask, registers), 0);
    EXPECT_EQ(mask, features);
    const CpuRegisters leaf1 = cpuRealProbe().query(1, 0);
    // The array is ordered eax, ebx, ecx, edx, so elements 2 and 3 are the leaf 1 feature words.
    EXPECT_EQ(registers[2], leaf1.ecx);
    EXPECT_EQ(registers[3], leaf1.edx);
    EXPECT_EQ(cpuGetFeatures(nullptr, registers), -8);

    // The "getinfoa" word turns the register array into a query of any leaf.
    mask = kCpuGetInfoMagic;
    // CPUID takes its leaf in eax and its subleaf in ecx, which are elements 0 and 2. Zeroing both
    // asks for leaf 0, and the answer replaces the inputs. The mask is overwritten too: the magic
    // word goes in and the feature bits come out.
    registers[0] = 0;
    registers[2] = 0;
    ASSERT_EQ(cpuGetFeatures(&mask, registers), 0);
    EXPECT_EQ(mask, features);
    EXPECT_EQ(registers[0], leaf0.eax);
    EXPECT_EQ(registers[1], leaf0.ebx);
    cpuLevel = savedLevel;
}

namespace {

// Saves and restores the process-wide level state around tests that change it.
class CpuStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedLevel = cpuLevel;
        savedEnabled = cpuGetEnabledFeatures();
        // Reads the detected-feature cache, which is separate from the enabled mask and has to be
        // restored separately.
        cpuDetectFeatures(&savedDetected);
    }
    void TearDown() override
    {
        // The cache is refilled from the enabled mask, so the saved detected bits pass through
        // that mask first. The saved mask must be set after the sync; in the other order the cache
        // would end up with the enabled bits and the mask with the detected ones.
        cpuSetEnabledFeatures(savedDetected);
        cpuSyncFeatureCache();
        cpuSetEnabledFeatures(savedEnabled);
        cpuLevel = savedLevel;
    }
    int32_t savedLevel = 0;
    uint64_t savedEnabled = 0;
    uint64_t savedDetected = 0;
};
using CpuLevelState = CpuStateTest;

} // namespace

TEST_F(CpuLevelState, InitForTypeCodes)
{
    struct Case
    {
        const char* name;
        int32_t code;
        int32_t status;
        int32_t level;  // -1: unchanged
        uint64_t enabled;
    };
    // Codes of the same level can differ in their mask: 35, 37 and 38 all select level 3, with
    // 0x5F, 0xDF and 0xCDF. In rows with level -1 the enabled column is not used, because the mask
    // must stay at its starting value.
    const Case cases[] = {
        {"code 0",   0,  0, 1, 0xF},   {"code 32",  32, 0, 1, 0xF},   {"code 66",  66, 0, 1, 0xF},
        {"code 33",  33, 0, 2, 0x1F},  {"code 34",  34, 0, 2, 0x1F},  {"code 67",  67, 0, 2, 0x1F},
        {"code 36",  36, 0, 2, 0x1F},  {"code 35",  35, 0, 3, 0x5F},  {"code 68",  68, 0, 3, 0x5F},
        {"code 37",  37, 0, 3, 0xDF},  {"code 69",  69, 0, 3, 0xDF},  {"code 38",  38, 0, 3, 0xCDF},
        {"code 71",  71, 0, 3, 0xCDF}, {"code 70",  70, 0, 4, 0xFDF}, {"code 73",  73, 0, 4, 0xFDF},
        {"code 74",  74, 0, 4, 0xFDF}, {"code 1",   1,  36, -1, 0},   {"code 11",  11, 36, -1, 0},
        {"code 64",  64, 36, -1, 0},   {"code 65",  65, 36, -1, 0},   {"code 96",  96, 36, -1, 0},
        {"code 12",  12, 21, -1, 0},   {"code 72",  72, 21, -1, 0},   {"code -2",  -2, 21, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No successful row ends at level 0 or mask 0x7, so a call that changes nothing cannot
        // pass for a success, and a failing call that changes something shows up.
        cpuLevel = 0;
        cpuSetEnabledFeatures(0x7);
        EXPECT_EQ(cpuInitForType(c.code), c.status);
        EXPECT_EQ(cpuLevel, c.level < 0 ? 0 : c.level);
        const uint64_t enabled = c.level < 0 ? 0x7 : c.enabled;
        EXPECT_EQ(cpuGetEnabledFeatures(), enabled);
        // Status 36 leaves level and mask alone, yet the cache must then equal the unchanged 0x7.
        // For status 21 the test says nothing about the cache.
        if (c.status != 21) {
            uint64_t cached = 0;
            cpuDetectFeatures(&cached);
            EXPECT_EQ(cached, enabled) << "the feature cache follows the enabled mask";
        }
    }
}

TEST_F(CpuLevelState, EnabledFeatureAccessors)
{
    EXPECT_EQ(cpuSetEnabledFeatures(0x1F), 0);
    // A query with several bits asks for all of them. With 0x1F enabled, 0x18 is fully covered and
    // gives 1, while 0x48 fails because 0x40 is missing even though 0x08 is set.
    EXPECT_EQ(cpuIsFeatureEnabled(0x18), 1);
    EXPECT_EQ(cpuIsFeatureEnabled(0x48), 0);
    EXPECT_EQ(cpuStoreEnabledFeatures(0xF), 1);
    EXPECT_EQ(cpuGetEnabledFeatures(), 0xFu);
}

TEST_F(CpuDetection, MaxCacheSizeFromLeaf4)
{
    // Builds a leaf 4 answer from plain numbers. The register fields hold each count minus one,
    // and the size is ways * partitions * line * sets: 8 * 1 * 64 * 64 = 32768 bytes for the first
    // entry.
    auto leaf4 = [](uint32_t type, uint32_t ways, uint32_t partitions, uint32_t line, uint32_t sets) {
        return CpuRegisters{type, ((ways - 1) << 22) | ((partitions - 1) << 12) | (line - 1), sets - 1, 0};
    };
    fake.leaves[{0, 0}] = kIntelLeaf0(0x16);
    fake.leaves[{4, 0}] = leaf4(1, 8, 1, 64, 64);        // 32 KB data
    fake.leaves[{4, 1}] = leaf4(2, 8, 1, 64, 16384);     // instruction cache, skipped even if large
    fake.leaves[{4, 2}] = leaf4(3, 16, 1, 64, 8192);     // 8 MB unified
    fake.leaves[{4, 3}] = leaf4(3, 4, 1, 64, 1024);      // 256 KB
    int32_t bytes = -1;
    EXPECT_EQ(cpuMaxCacheSizeFrom(kFakeProbe, &bytes), 0);
    EXPECT_EQ(bytes, 8 << 20);

    // Without subleaf 2 the walk stops before the 256 KB entry at subleaf 3, so 32 KB is the
    // largest left. This also proves that the instruction cache is skipped: it works out to 8 MB,
    // the same as the unified cache, and could not be told apart in the check above.
    fake.leaves.erase({4, 2});  // the walk ends at the first type 0
    EXPECT_EQ(cpuMaxCacheSizeFrom(kFakeProbe, &bytes), 0);
    EXPECT_EQ(bytes, 32 << 10);

    fake.leaves.erase({4, 0});
    // Now subleaf 0 already has type 0 and nothing is found. The size is still written, as 0,
    // instead of keeping the 32 KB of the previous call.
    EXPECT_EQ(cpuMaxCacheSizeFrom(kFakeProbe, &bytes), 37);
    EXPECT_EQ(bytes, 0);
}

TEST_F(CpuDetection, MaxCacheSizeFromDescriptorsAndFailures)
{
    struct Case
    {
        const char* name;
        CpuRegisters leaf0;
        CpuRegisters leaf2;
        int32_t status;
        int32_t bytes;
    };
    // The low byte of leaf 2 eax is a count that must be 1; the other bytes are descriptors. In
    // 0x00492C01 these are 0x2C, 0x49 and 0, and only 0x49 counts, giving 4 MB. Status 36 means
    // leaf 2 does not apply because of the vendor or highest leaf, and 37 means it gave no usable
    // size.
    const Case cases[] = {
        {"0x49 and the unlisted 0x2C", kIntelLeaf0(2), {0x00492C01, 0, 0, 0},          0,  4194304},
        {"largest listed size wins",   kIntelLeaf0(3), {0x00004301, 0x0000EC00, 0, 0}, 0,  25165824},
        {"bytes in every register",    kIntelLeaf0(2), {0x00000001, 0, 0, 0x3A000000}, 0,  196608},
        {"bit 31 voids a register",    kIntelLeaf0(2), {0x00000001, 0x80000049, 0, 0}, 37, 0},
        {"no listed descriptor",       kIntelLeaf0(2), {0x002C0001, 0, 0, 0},          37, 0},
        {"leaf 2 count not 1",         kIntelLeaf0(2), {0x00004902, 0, 0, 0},          37, 0},
        {"highest leaf below 2",       kIntelLeaf0(1), {0x00004901, 0, 0, 0},          36, 0},
        {"vendor not GenuineIntel",    kAmdLeaf0(2),   {0x00004901, 0, 0, 0},          36, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake = FakeCpu{};
        fake.leaves[{0, 0}] = c.leaf0;
        fake.leaves[{2, 0}] = c.leaf2;
        // Starts at a value that no row expects, so the rows with 0 bytes prove that a failure
        // writes the size.
        int32_t bytes = -1;
        EXPECT_EQ(cpuMaxCacheSizeFrom(kFakeProbe, &bytes), c.status);
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST_F(CpuDetection, CachedCacheSizeRunsCpuidOnce)
{
    fake.leaves[{0, 0}] = kIntelLeaf0(2);
    fake.leaves[{2, 0}] = {0x00004901, 0, 0, 0};
    CpuCacheSizeCache cache;
    int32_t bytes = 0;
    // A null result pointer is refused before the processor is asked, hence no query yet.
    EXPECT_EQ(cpuGetMaxCacheSizeCached(cache, kFakeProbe, nullptr), -8);
    EXPECT_EQ(fake.queries, 0);
    EXPECT_EQ(cpuGetMaxCacheSizeCached(cache, kFakeProbe, &bytes), 0);
    const int queries = fake.queries;
    EXPECT_GT(queries, 0);
    // With the leaves gone a new detection would read only zeros, so the 4 MB below can come only
    // from the cache object.
    fake.leaves.clear();
    bytes = 0;
    EXPECT_EQ(cpuGetMaxCacheSizeCached(cache, kFakeProbe, &bytes), 0);
    EXPECT_EQ(bytes, 4194304);
    EXPECT_EQ(fake.queries, queries) << "the second call answers from the cache";

    // The real query: status and size repeat exactly.
    int32_t first = -1;
    // The two start values differ, so the sizes cannot compare equal merely because neither call
    // wrote one.
    int32_t second = -2;
    const int32_t status = cpuGetMaxCacheSize(&first);
    EXPECT_EQ(cpuGetMaxCacheSize(&second), status);
    EXPECT_EQ(first, second);
    EXPECT_EQ(cpuGetMaxCacheSize(nullptr), -8);
}

TEST(CpuCacheTables, KernelTableIsTheDescriptorTableFrom512K)
{
    // Key 0 ends the descriptor table. The kernel table must hold the rows of at least 512 KB in
    // the same order, so kernelRow moves on only when a row is kept.
    int rows = 0;
    while (cpuCacheDescriptorTable[rows].key != 0)
        ++rows;
    EXPECT_EQ(rows, 55);
    int kernelRow = 0;
    for (int i = 0; i < rows; ++i) {
        if (cpuCacheDescriptorTable[i].size < 524288)
            continue;
        SCOPED_TRACE(i);
        const FftCacheSizeRow& k = fftCacheSizeTable[kernelRow++];
        EXPECT_EQ(k.descriptor, cpuCacheDescriptorTable[i].key);
        // The kernel table packs a size as a multiplier above the low four bits and a shift, less
        // 18, within them. A packed 0x35 would mean 3 << (5 + 18) = 25165824, or 24 MB.
        EXPECT_EQ(uint32_t(k.size >> 4) << ((k.size & 0xF) + 18), cpuCacheDescriptorTable[i].size);
    }
    EXPECT_EQ(kernelRow, 43);
    EXPECT_EQ(fftCacheSizeTable[43].descriptor, 0);
    EXPECT_EQ(fftCacheSizeFromLeaf2(0x00492C01, 0, 0, 0), 4194304);
    EXPECT_EQ(fftCacheSizeFromLeaf2(0x00003D01, 0, 0, 0), -1) << "384 KB is below the kernels' table";
}

namespace {

int gAllocations = 0;
int gReleases = 0;

// Counts the call and passes it on to the real aligned allocator, so the blocks can be written to.
// The counters are globals because the allocator table takes plain functions.
void* countingAllocate(std::size_t size, std::size_t alignment) noexcept
{
    ++gAllocations;
    return zek::platform::alignedAllocate(size, alignment);
}

void countingRelease(void* block) noexcept
{
    ++gReleases;
    zek::platform::alignedFree(block);
}

} // namespace

TEST(FftAlignedAlloc, AlignsAndRefusesSizesBelowOne)
{
    const FftAllocatorTable saved = fftAllocatorTable;
    fftAllocatorTable = {countingAllocate, countingRelease};
    gAllocations = gReleases = 0;
    EXPECT_EQ(fftAlignedAlloc(0), nullptr);
    EXPECT_EQ(fftAlignedAlloc(-5), nullptr);
    EXPECT_EQ(gAllocations, 0) << "no allocator call for a size below 1";
    fftAlignedFree(nullptr);
    EXPECT_EQ(gReleases, 0);
    // Sizes below, at and above the 64-byte alignment. Writing the first and last byte touches
    // both ends of the requested size; for size 1 they are the same byte.
    for (int32_t size : {1, 63, 64, 1000}) {
        auto* block = static_cast<uint8_t*>(fftAlignedAlloc(size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
        block[0] = 1;
        block[size - 1] = 2;
        fftAlignedFree(block);
    }
    EXPECT_EQ(gAllocations, 4);
    EXPECT_EQ(gReleases, 4);
    EXPECT_EQ(fftAllocWorkBuffer_L01(0), nullptr);
    fftAllocatorTable = saved;
}

TEST_F(CpuLevelState, DispatchersFollowTheLevel)
{
    const struct
    {
        const void* table;
        const void* members[5];
    } tables[] = {
        {fftGetSizeRealTable, {(void*)fftGetSizeReal_L01, (void*)fftGetSizeReal_L01, (void*)fftGetSizeReal_L2, (void*)fftGetSizeReal_L3, (void*)fftGetSizeReal_L4}},
        {fftInitRealTable, {(void*)fftInitReal_L01, (void*)fftInitReal_L01, (void*)fftInitReal_L2, (void*)fftInitReal_L3, (void*)fftInitReal_L4}},
        {fftForwardRealTable, {(void*)fftForwardReal_L01, (void*)fftForwardReal_L01, (void*)fftForwardReal_L2, (void*)fftForwardReal_L3, (void*)fftForwardReal_L4}},
        {fftInverseRealTable, {(void*)fftInverseReal_L01, (void*)fftInverseReal_L01, (void*)fftInverseReal_L2, (void*)fftInverseReal_L3, (void*)fftInverseReal_L4}},
        {fftMulPackedTable, {(void*)fftMulPacked_L01, (void*)fftMulPacked_L01, (void*)fftMulPacked_L2, (void*)fftMulPacked_L3, (void*)fftMulPacked_L4}},
        {fftAddProductComplexTable, {(void*)fftAddProductComplex_L01, (void*)fftAddProductComplex_L01, (void*)fftAddProductComplex_L2, (void*)fftAddProductComplex_L3, (void*)fftAddProductComplex_L4}},
    };
    // The tables hold functions of different signatures, so their slots are compared as untyped
    // pointers. The slot number is the level, and slots 0 and 1 share the _L01 routine.
    for (const auto& t : tables)
        for (int slot = 0; slot < 5; ++slot)
            EXPECT_EQ(reinterpret_cast<void* const*>(t.table)[slot], t.members[slot]) << "slot " << slot;

    // Order 5 is a direct order below level 4 and a half-size order at level 4.
    for (int32_t level = 0; level <= 4; ++level) {
        SCOPED_TRACE(level);
        if (!test::fftLevelRunsHere(test::kFftLevels[fftFamilyOfLevel(level)]))
            continue;
        // Setting the level by hand redirects the next fftGetSizeReal call without running
        // cpuInit. Levels this processor cannot run are skipped above, and TearDown restores the
        // old level.
        cpuLevel = level;
        int32_t spec = 0, init = -1, work = -1;
        ASSERT_EQ(fftGetSizeReal(5, 8, 1, &spec, &init, &work), 0);
        EXPECT_EQ(spec, level == 4 ? 512 : 200);
    }
}

TEST(FftDispatch, BeforeCpuInitEveryOperationRunsLevel0)
{
    // Nothing in this test executable calls cpuInit before main.
    EXPECT_EQ(cpuLevel, 0);
}
