/*
 * Runs the zeroing, scaling and copying kernels of each FFT variant family on raw byte buffers and
 * checks both the result and the bytes around it. The parameterised tests call through the
 * function pointers that level() returns, so one body serves four families and the fixture skips
 * those the processor can't run. A round resets an arena to its canary, places any input, calls
 * the kernel, then checks the region and its surroundings. Reset must come before the input is
 * stored, because it overwrites the whole arena. The streaming copies have no entry in the level
 * table, so a plain test calls them directly.
 */
#include "fft/FftStatus.h"
#include "Platform/AlignedMemory.h"

#include "FftTestLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// Must be non-zero: a byte that a zeroing kernel skips then still reads 0x5A and fails allZero.
constexpr uint8_t kCanary = 0x5A;
// Equal to the allocation's alignment, so at(0) is itself 64-byte aligned and an offset passed to
// at() is also the address modulo 64.
constexpr size_t kGuard = 64;

// A 64-byte aligned buffer with guard bytes before and after the region a test uses.
class Arena
{
public:
    // bytes must cover the largest offset plus the longest length. For example, 300 + 32 holds
    // offset 31 with length 300, which ends at byte 331, and leaves both guards whole.
    explicit Arena(size_t bytes) : size_(bytes + 2 * kGuard)
    {
        base_ = static_cast<uint8_t*>(platform::alignedAllocate(size_, 64));
        std::memset(base_, kCanary, size_);
    }
    ~Arena() { platform::alignedFree(base_); }
    // The arena owns its block and frees it in the destructor, so a copy would free the same block
    // twice.
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    uint8_t* at(size_t offset) { return base_ + kGuard + offset; }
    void reset() { std::memset(base_, kCanary, size_); }

    // True when every byte outside [at(offset), at(offset) + length) still holds the canary.
    bool untouchedOutside(size_t offset, size_t length) const
    {
        // Indexes here count from base_, hence the added guard: offset 3 with length 5 exempts
        // bytes 67 to 71. A length of 0 exempts nothing, so the whole arena must still hold the
        // canary.
        const size_t begin = kGuard + offset;
        for (size_t i = 0; i < size_; ++i)
            if ((i < begin || i >= begin + length) && base_[i] != kCanary)
                return false;
        return true;
    }

private:
    // Counts both guards, so reset() and untouchedOutside() sweep them along with the usable
    // region.
    size_t size_;
    uint8_t* base_;
};

bool allZero(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

// The same seed gives the same bytes, which keeps failures repeatable. The unsigned arithmetic
// wraps modulo 2^32, and the top byte is taken because the low bits of such a generator repeat
// quickly; the lowest one merely alternates.
void fillPattern(uint8_t* p, size_t n, uint32_t seed)
{
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        p[i] = uint8_t(x >> 24);
    }
}

// Goes through memcpy because the tests place doubles at odd addresses, where dereferencing a
// double pointer would be undefined.
double loadAt(const uint8_t* p)
{
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

void storeAt(uint8_t* p, double v)
{
    std::memcpy(p, &v, 8);
}

// Comparing bits tells -0.0 from +0.0 and lets a NaN match itself; comparing doubles with == does
// neither.
uint64_t bitsOf(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}

} // namespace

using FftZeroKernel = FftLevelTest;

TEST_P(FftZeroKernel, ExactBytesAtEveryOffset)
{
    Arena arena(300 + 32);
    // 32 offsets cover each position within a 32-byte vector, and lengths from 1 up include
    // regions that end before the first aligned address.
    for (size_t offset = 0; offset < 32; ++offset) {
        for (int32_t len = 1; len <= 300; ++len) {
            arena.reset();
            ASSERT_EQ(level().zeroBytes(arena.at(offset), len), 0);
            ASSERT_TRUE(allZero(arena.at(offset), size_t(len))) << "offset " << offset << ", length " << len;
            ASSERT_TRUE(arena.untouchedOutside(offset, size_t(len))) << "offset " << offset << ", length " << len;
        }
    }
    // Starting from a fresh canary lets the final check, with its empty region, show that none of
    // the rejected calls wrote a byte.
    arena.reset();
    EXPECT_EQ(level().zeroBytes(nullptr, 0), -8) << "the pointer is checked before the length";
    EXPECT_EQ(level().zeroBytes(arena.at(0), 0), -6);
    EXPECT_EQ(level().zeroBytes(arena.at(0), -1), -6);
    EXPECT_EQ(level().zeroReal(nullptr, 4), -8);
    EXPECT_EQ(level().zeroReal(reinterpret_cast<double*>(arena.at(0)), 0), -6);
    EXPECT_TRUE(arena.untouchedOutside(0, 0));
}

TEST_P(FftZeroKernel, LargeBlocksAndStreaming)
{
    // Around every size switch: 32 KB (L4 blocks), 512 KB (L01-L3 probe), 2 MB (L4 large).
    const int32_t sizes[] = {255, 256, 257, 32767, 32768 + 5, 524288 + 17, 2097152 + 33};
    // The spare 64 bytes cover the largest offset, 40, at the largest size.
    Arena arena(2097152 + 33 + 64);
    for (int32_t n : sizes) {
        for (size_t offset : {0, 3, 40}) {
            SCOPED_TRACE(testing::Message() << "size " << n << ", offset " << offset);
            arena.reset();
            ASSERT_EQ(level().zeroBytes(arena.at(offset), n), 0);
            EXPECT_TRUE(allZero(arena.at(offset), size_t(n)));
            EXPECT_TRUE(arena.untouchedOutside(offset, size_t(n)));
        }
    }
    // The non-temporal path, whatever this processor's cache query says. L01-L3 reach it
    // 16-byte aligned; L4 aligns itself.
    const size_t offsets[] = {0, 16, level().family == kFftFamilyL4 ? size_t(7) : size_t(48)};
    for (size_t offset : offsets) {
        SCOPED_TRACE(offset);
        arena.reset();
        // This kernel returns no status, so memory is the only evidence. The odd 29 bytes leave a
        // tail that doesn't fill a 16-byte vector.
        level().zeroStream(arena.at(offset), 1048576 + 29);
        EXPECT_TRUE(allZero(arena.at(offset), 1048576 + 29));
        EXPECT_TRUE(arena.untouchedOutside(offset, 1048576 + 29));
    }
}

TEST_P(FftZeroKernel, ZeroRealDoubles)
{
    Arena arena(8 * 300 + 32);
    // Lengths count doubles, so a region is 8 * len bytes. From offset 8 one element reaches a
    // 16-byte boundary; from 4 or 12 no number of whole elements does.
    for (size_t offset : {0, 4, 8, 12}) {
        for (int32_t len = 1; len <= 300; ++len) {
            arena.reset();
            ASSERT_EQ(level().zeroReal(reinterpret_cast<double*>(arena.at(offset)), len), 0);
            ASSERT_TRUE(allZero(arena.at(offset), size_t(8 * len))) << offset << " " << len;
            ASSERT_TRUE(arena.untouchedOutside(offset, size_t(8 * len))) << offset << " " << len;
        }
    }
}

// Instantiates the suite for table indexes 0 to 3, named after the families; without this the
// TEST_P bodies above would not run.
ZEK_FFT_ALL_LEVELS(FftZeroKernel);

using FftScaleKernel = FftLevelTest;

TEST_P(FftScaleKernel, EveryLengthAndOffset)
{
    Arena arena(8 * 300 + 32);
    for (size_t offset = 0; offset < 32; ++offset) {
        for (int32_t len = 1; len <= 300; ++len) {
            arena.reset();
            uint8_t* p = arena.at(offset);
            for (int32_t i = 0; i < len; ++i)
                storeAt(p + 8 * i, 1.0 / (i + 3) - 0.25 * i);
            ASSERT_EQ(level().scaleInPlace(reinterpret_cast<double*>(p), len, 1.7), 0);
            for (int32_t i = 0; i < len; ++i) {
                // Must repeat the expression that filled the element, since the comparison is bit
                // for bit. The inputs mix signs: element 0 is about 0.333, element 1 is exactly 0
                // and element 2 is about -0.3.
                const double expected = (1.0 / (i + 3) - 0.25 * i) * 1.7;
                ASSERT_EQ(bitsOf(loadAt(p + 8 * i)), bitsOf(expected)) << "offset " << offset << ", length " << len << ", element " << i;
            }
            ASSERT_TRUE(arena.untouchedOutside(offset, size_t(8 * len))) << "offset " << offset << ", length " << len;
        }
    }
}

TEST_P(FftScaleKernel, SpecialFactors)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double input[] = {1.5, -2.0, inf, -inf, nan, -0.0, 3e-310, 7.0, 1e300, -1e-300, 2.5, 4.0, 8.0, 16.0, 32.0, 64.0, 128.0};
    constexpr int32_t kCount = int32_t(sizeof input / sizeof input[0]);
    struct Case
    {
        const char* name;
        double factor;
    };
    const Case cases[] = {{"factor 1", 1.0}, {"factor +0", 0.0}, {"factor -0", -0.0}, {"factor NaN", nan}};
    Arena arena(8 * kCount + 32);
    for (const Case& c : cases) {
        for (size_t offset : {0, 4, 8}) {
            // Lengths decide which special values take part: 4 reaches both infinities, 5 adds the
            // NaN, and kCount, 17, goes one past a multiple of 16.
            for (int32_t len : {1, 4, 5, 15, 16, kCount}) {
                SCOPED_TRACE(testing::Message() << c.name << ", offset " << offset << ", length " << len);
                arena.reset();
                uint8_t* p = arena.at(offset);
                std::memcpy(p, input, size_t(8 * len));
                ASSERT_EQ(level().scaleInPlace(reinterpret_cast<double*>(p), len, c.factor), 0);
                for (int32_t i = 0; i < len; ++i) {
                    const double v = loadAt(p + 8 * i);
                    // -0.0 == 0.0 holds, so both zero factors land in the second branch and must
                    // give +0.0. Plain multiplication would fail there: -2.0 * 0.0 is -0.0 and
                    // infinity * 0.0 is NaN. A NaN factor equals neither constant and falls
                    // through to the last branch.
                    if (c.factor == 1.0)
                        EXPECT_EQ(bitsOf(v), bitsOf(input[i])) << "untouched, NaN included";
                    else if (c.factor == 0.0)
                        EXPECT_EQ(bitsOf(v), 0u) << "+0.0 even over infinities and NaNs";
                    else
                        EXPECT_TRUE(std::isnan(v));
                }
                EXPECT_TRUE(arena.untouchedOutside(offset, size_t(8 * len)));
            }
        }
    }
    // Stays 2.0 only if the rejected calls leave it alone; one scaling would make it 4.0. The null
    // call also passes length 0, so its -8 shows that the pointer is checked first.
    double one = 2.0;
    EXPECT_EQ(level().scaleInPlace(nullptr, 0, 2.0), -8);
    EXPECT_EQ(level().scaleInPlace(&one, 0, 2.0), -6);
    EXPECT_EQ(level().scaleInPlace(&one, -3, 2.0), -6);
    EXPECT_EQ(one, 2.0);
}

TEST_P(FftScaleKernel, LongArraysWithPrefetch)
{
    // 131076 elements pass the prefetch threshold on a 16-byte aligned array; 8 bytes
    // off, the head element leaves 131072, just under it.
    constexpr int32_t kLen = 131076;
    Arena arena(8 * kLen + 32);
    // At offset 3 the elements straddle 8-byte boundaries, so stepping over a head element can't
    // align the array.
    for (size_t offset : {0, 8, 3}) {
        SCOPED_TRACE(offset);
        arena.reset();
        uint8_t* p = arena.at(offset);
        for (int32_t i = 0; i < kLen; ++i)
            storeAt(p + 8 * i, double(i) * 0.001 - 7.0);
        ASSERT_EQ(level().scaleInPlace(reinterpret_cast<double*>(p), kLen, -0.3), 0);
        for (int32_t i = 0; i < kLen; ++i)
            ASSERT_EQ(bitsOf(loadAt(p + 8 * i)), bitsOf((double(i) * 0.001 - 7.0) * -0.3)) << i;
        EXPECT_TRUE(arena.untouchedOutside(offset, size_t(8 * kLen)));
    }
}

ZEK_FFT_ALL_LEVELS(FftScaleKernel);

using FftCopyKernel = FftLevelTest;

TEST_P(FftCopyKernel, EveryLengthAndOffsetPair)
{
    Arena source(300 + 32);
    Arena target(300 + 32);
    fillPattern(source.at(0), 300 + 32, 1);
    // Snapshot of the source, compared once after the loops to catch a kernel that writes through
    // the wrong pointer.
    const std::vector<uint8_t> original(source.at(0), source.at(0) + 332);
    for (size_t from = 0; from < 32; ++from) {
        for (size_t to = 0; to < 32; ++to) {
            for (int32_t len = 1; len <= 300; ++len) {
                target.reset();
                ASSERT_EQ(level().copyBytes(source.at(from), target.at(to), len), 0);
                ASSERT_EQ(std::memcmp(target.at(to), source.at(from), size_t(len)), 0) << from << " " << to << " " << len;
                ASSERT_TRUE(target.untouchedOutside(to, size_t(len))) << from << " " << to << " " << len;
            }
        }
    }
    EXPECT_EQ(std::memcmp(source.at(0), original.data(), original.size()), 0) << "the source is never written";
    EXPECT_EQ(level().copyBytes(nullptr, target.at(0), 0), -8);
    EXPECT_EQ(level().copyBytes(source.at(0), nullptr, 5), -8);
    EXPECT_EQ(level().copyBytes(source.at(0), target.at(0), 0), -6);
}

TEST_P(FftCopyKernel, SourceEndsExactlyAtTheCopy)
{
    // Sources 4, 8 and 12 bytes past a 16-byte boundary in blocks that end with the copy:
    // the merging loads must not look past the last source byte.
    for (size_t shift : {4, 8, 12, 5}) {
        for (int32_t len = 64; len <= 200; ++len) {
            SCOPED_TRACE(testing::Message() << "shift " << shift << ", length " << len);
            // The block is requested with no room after the copy. A load past its end wouldn't
            // alter the copied bytes, so the comparison below can't reveal it, but it would leave
            // the requested memory.
            auto* block = static_cast<uint8_t*>(platform::alignedAllocate(shift + size_t(len), 64));
            fillPattern(block, shift + size_t(len), uint32_t(len));
            Arena target(size_t(len) + 16);
            for (size_t to : {0, 16, 1}) {
                target.reset();
                ASSERT_EQ(level().copyBytes(block + shift, target.at(to), len), 0);
                EXPECT_EQ(std::memcmp(target.at(to), block + shift, size_t(len)), 0);
                EXPECT_TRUE(target.untouchedOutside(to, size_t(len)));
            }
            platform::alignedFree(block);
        }
    }
}

TEST_P(FftCopyKernel, PageDistanceDirections)
{
    // Aligned copies whose source and destination page offsets differ by 0, 16, 160, 176
    // and 4080 bytes in both directions (the forward and backward loops of L2 and L3).
    Arena source(3 * 4096);
    Arena target(3 * 4096);
    fillPattern(source.at(0), 3 * 4096, 9);
    for (size_t delta : {0, 16, 160, 176, 4080}) {
        for (bool sourceAhead : {true, false}) {
            for (int32_t len : {64, 100, 1000, 4095, 4096 + 63}) {
                SCOPED_TRACE(testing::Message() << "delta " << delta << (sourceAhead ? " ahead" : " behind") << ", length " << len);
                // Only one side moves: delta 160 copies from 160 to 0 when the source is ahead,
                // and from 0 to 160 when it is behind.
                const size_t from = sourceAhead ? delta : 0;
                const size_t to = sourceAhead ? 0 : delta;
                target.reset();
                ASSERT_EQ(level().copyBytes(source.at(from), target.at(to), len), 0);
                EXPECT_EQ(std::memcmp(target.at(to), source.at(from), size_t(len)), 0);
                EXPECT_TRUE(target.untouchedOutside(to, size_t(len)));
            }
        }
    }
}

TEST_P(FftCopyKernel, LargeCopiesAndUnitWidths)
{
    // 32767 and 32768 take the two L4 routines; offsets differing modulo 8, 4, 2 and 1
    // select the string move's unit widths; from 1 MB the L01-L3 probes run.
    constexpr int32_t kMax = 1048576 + 77;
    Arena source(kMax + 32);
    Arena target(kMax + 32);
    fillPattern(source.at(0), kMax + 32, 3);
    // Both arenas share the same alignment, so these differences hold for the real addresses. For
    // {21, 5} they are 16 apart: 11 bytes bring both sides to a 16-byte boundary, at 32 and 16.
    const struct
    {
        size_t from, to;
    } offsets[] = {{0, 0}, {8, 16}, {4, 0}, {2, 0}, {1, 0}, {3, 7}, {21, 5}};
    for (int32_t len : {16383, 16384 + 7, 32767, 32768, 32768 + 13, kMax}) {
        for (const auto& o : offsets) {
            SCOPED_TRACE(testing::Message() << "length " << len << ", from " << o.from << ", to " << o.to);
            target.reset();
            ASSERT_EQ(level().copyBytes(source.at(o.from), target.at(o.to), len), 0);
            EXPECT_EQ(std::memcmp(target.at(o.to), source.at(o.from), size_t(len)), 0);
            EXPECT_TRUE(target.untouchedOutside(o.to, size_t(len)));
        }
    }
}

ZEK_FFT_ALL_LEVELS(FftCopyKernel);

TEST(FftCopyStream, SameBytesAsOrdinaryCopies)
{
    // The non-temporal copies of L01 to L3, run directly whatever the cache query says;
    // they take a 16-byte aligned destination.
    void (*const streams[])(const void*, void*, int32_t) noexcept = {fftCopyBytesStream_L01, fftCopyBytesStream_L2,
                                                                     fftCopyBytesStream_L3};
    constexpr int32_t kLen = 3 * 0x40000 + 1234;
    Arena source(kLen + 32);
    Arena target(kLen + 32);
    fillPattern(source.at(0), kLen + 32, 5);
    for (int f = 0; f < 3; ++f) {
        // Moves on instead of skipping the test, so one unsupported family doesn't hide the
        // others.
        if (!fftLevelRunsHere(kFftLevels[f]))
            continue;
        for (size_t from : {0, 5, 16}) {
            // 15 bytes is less than one 16-byte vector, so that copy consists of a tail alone.
            for (int32_t len : {kLen, 100, 15}) {
                SCOPED_TRACE(testing::Message() << kFftLevels[f].name << ", from " << from << ", length " << len);
                target.reset();
                streams[f](source.at(from), target.at(16), len);
                EXPECT_EQ(std::memcmp(target.at(16), source.at(from), size_t(len)), 0);
                EXPECT_TRUE(target.untouchedOutside(16, size_t(len)));
            }
        }
    }
}
