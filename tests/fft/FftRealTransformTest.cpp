/*
 * Tests the forward and inverse real transforms of each family for accuracy, exact small answers,
 * bitwise repeatability, status codes and use of the work buffer. A record is set up for one
 * family, order and scaling flag, two small helpers run it on a vector with the record's own work
 * buffer, and the result is compared within a tolerance, by value or by bits. Spectra are packed:
 * DC, then Nyquist, then real and imaginary parts in pairs. The last suite replaces the engine's
 * global allocator table, so it must restore it and cannot share the process with transforms
 * running at the same time.
 */
#include "fft/FftMemory.h"
#include "fft/FftStatus.h"

#include "FftTransformTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// Largest error of a transform against the long-double reference, relative to the largest
// output magnitude: a few units of rounding (2^-52 is 2.2e-16), growing slowly with the
// number of stages at the middle orders.
double tolerance(int32_t order)
{
    // The two branches meet at order 8, where 1.25e-16 * 8 = 1e-15. Order 16 is allowed 2e-15.
    return order <= 8 ? 1e-15 : 1.25e-16 * order;
}

// The orders this step's roads serve at a family: direct, fixed-size complex and middle.
int32_t lastBuiltOrder(const FftLevelMembers& level)
{
    // The loops take their upper end from the limits table, so raising a family's middleMax
    // extends the tests with it.
    return fftLevelLimits[level.family].middleMax;
}

// Every scaling flag up to order 12; above, the two one-sided flags, which between them run
// the scaled and the unscaled form of both directions (keeps the large orders quick).
std::vector<int32_t> flagsFor(int32_t order)
{
    if (order <= 12)
        return {1, 2, 4, 8};
    return {1, 2};
}

// Flag 1 puts 1/N on the forward transform, flag 2 on the inverse, flag 4 splits it, and any other
// flag means no scaling. At order 4, N is 16: flag 4 gives 1/4 in each direction, which together
// make 1/16.
double scaleOf(int32_t flag, int32_t order, bool forward)
{
    const double n = std::ldexp(1.0, order);
    switch (flag) {
    case 1:
        return forward ? 1.0 / n : 1.0;
    case 2:
        return forward ? 1.0 : 1.0 / n;
    case 4:
        return 1.0 / std::sqrt(n);
    default:
        return 1.0;
    }
}

// Takes x by value, so the caller's vector stays as it was whatever the transform does with its
// source.
std::vector<double> forward(const FftLevelMembers& level, FftRecord& record, std::vector<double> x)
{
    std::vector<double> out(x.size());
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros work only in functions
    // returning void. After a failure the caller still gets a vector of the right size.
    EXPECT_EQ(level.forwardReal(x.data(), out.data(), record.get(), record.work()), 0);
    return out;
}

std::vector<double> inverse(const FftLevelMembers& level, FftRecord& record, std::vector<double> x)
{
    std::vector<double> out(x.size());
    EXPECT_EQ(level.inverseReal(x.data(), out.data(), record.get(), record.work()), 0);
    return out;
}

} // namespace

using FftRealTransform = FftLevelTest;

// The references do not depend on the flag, so they are computed once per order and scaled for
// each flag. The inverse gets its own random spectrum instead of the forward result, so an error
// in one direction cannot cancel in the other.
TEST_P(FftRealTransform, MatchesLongDoubleDftEveryOrderAndFlag)
{
    for (int32_t order = 0; order <= lastBuiltOrder(level()); ++order) {
        const int64_t n = int64_t(1) << order;
        const std::vector<double> x = randomValues(n, uint32_t(100 * order));
        const std::vector<double> spectrum = randomValues(n, uint32_t(100 * order + 50));
        const std::vector<long double> forwardWant = referenceRealForward(x.data(), n);
        const std::vector<long double> inverseWant = referenceRealInverse(spectrum.data(), n);
        for (int32_t flag : flagsFor(order)) {
            SCOPED_TRACE(testing::Message() << "flag " << flag << ", order " << order);
            FftRecord record(level(), order, flag);

            // Starts again from the unscaled reference for each flag; scaling in place would pile
            // up the factors.
            std::vector<long double> want = forwardWant;
            for (long double& v : want)
                v *= scaleOf(flag, order, true);
            // The scale itself can be rounded, as 1/sqrt(8) is for flag 4 at order 3. That error
            // counts against the same tolerance.
            EXPECT_LE(relativeError(forward(level(), record, x).data(), want), tolerance(order));

            want = inverseWant;
            for (long double& v : want)
                v *= scaleOf(flag, order, false);
            EXPECT_LE(relativeError(inverse(level(), record, spectrum).data(), want), tolerance(order));
        }
    }
}

// Catches what the separate accuracy tests do not state directly: that the scalings of the two
// directions fit together.
TEST_P(FftRealTransform, RoundTripReturnsTheInput)
{
    for (int32_t order = 0; order <= lastBuiltOrder(level()); ++order) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        const int64_t n = int64_t(1) << order;
        const std::vector<double> x = randomValues(n, uint32_t(order + 7));
        struct Case
        {
            const char* name;
            int32_t flag;
            double gain;  // what forward then inverse multiplies by
        };
        // Without scaling, a forward and inverse pair multiplies by N, so order 4 returns 16 times
        // the input. The other three flags place a total factor of 1/N somewhere along the way,
        // which leaves a gain of 1.
        const Case cases[] = {
            {"unscaled", 8, double(n)},
            {"forward 1/N", 1, 1.0},
            {"inverse 1/N", 2, 1.0},
            {"both 1/sqrt(N)", 4, 1.0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            FftRecord record(level(), order, c.flag);
            const std::vector<double> back = inverse(level(), record, forward(level(), record, x));
            // The largest error and its index are gathered first, so a failure reports one sample
            // instead of thousands.
            int64_t worst = 0;
            double worstError = 0;
            for (int64_t j = 0; j < n; ++j) {
                const double error = std::fabs(back[size_t(j)] - c.gain * x[size_t(j)]);
                if (error > worstError) {
                    worstError = error;
                    worst = j;
                }
            }
            // The error grows with the gain, so the bound does too: unscaled at order 4 it is
            // 1e-15 * 16 = 1.6e-14.
            EXPECT_LE(worstError, tolerance(order) * c.gain) << "sample " << worst;
        }
    }
}

// Small integers and scale factors that are powers of two leave nothing to round, so the results
// are compared with exact equality.
TEST_P(FftRealTransform, KnownAnswers)
{
    struct Case
    {
        const char* name;
        int32_t flag;
        bool forward;
        std::vector<double> in, out;
    };
    // For {1, 2, 3, 4}, DC is 10, Nyquist is 1 - 2 + 3 - 4 = -2, and bin 1 is (1 - 3) + i(4 - 2) =
    // -2 + 2i, which packs to {10, -2, -2, 2}. Going back, sample 0 is 10 - 2 + 2 * (-2) = 4, as
    // each complex bin also stands for its mirror image.
    const Case cases[] = {
        {"N=1 forward copies", 8, true, {-2.5}, {-2.5}},
        {"N=1 inverse copies", 8, false, {-2.5}, {-2.5}},
        {"N=1 scaled by 1", 1, true, {-2.5}, {-2.5}},
        {"N=2 forward", 8, true, {3, 5}, {8, -2}},
        {"N=2 inverse", 8, false, {8, -2}, {6, 10}},
        {"N=2 scaled inverse", 2, false, {8, -2}, {3, 5}},
        {"N=4 forward", 8, true, {1, 2, 3, 4}, {10, -2, -2, 2}},
        {"N=4 inverse", 8, false, {10, -2, -2, 2}, {4, 8, 12, 16}},
        {"N=4 inverse times 1/4", 2, false, {10, -2, -2, 2}, {1, 2, 3, 4}},
        {"N=4 forward times 1/2", 4, true, {1, 2, 3, 4}, {5, -1, -1, 1}},
        {"N=8 impulse", 8, true, {1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 1, 0, 1, 0}},
        {"N=8 alternating", 8, true, {1, -1, 1, -1, 1, -1, 1, -1}, {0, 8, 0, 0, 0, 0, 0, 0}},
        {"N=8 DC only", 8, false, {1, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"N=8 Nyquist only", 8, false, {0, 1, 0, 0, 0, 0, 0, 0}, {1, -1, 1, -1, 1, -1, 1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The input length fixes the order, 8 values giving 3, so a new case needs a power of two
        // as its length.
        const int32_t order = int32_t(std::log2(double(c.in.size())));
        FftRecord record(level(), order, c.flag);
        const std::vector<double> got = c.forward ? forward(level(), record, c.in) : inverse(level(), record, c.in);
        // Vector equality compares doubles by value, so a -0 where the table has 0 passes.
        EXPECT_EQ(got, c.out);
    }
}

TEST_P(FftRealTransform, ImpulsesDcAndNyquistAtEveryOrder)
{
    // Starts at order 1 because a single sample has no Nyquist element, and nyquist[1] below would
    // lie outside the vector.
    for (int32_t order = 1; order <= lastBuiltOrder(level()); ++order) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        const int64_t n = int64_t(1) << order;
        FftRecord record(level(), order, 8);
        std::vector<double> impulse(size_t(n), 0.0), spectrum(size_t(n), 0.0);
        impulse[0] = 1.0;
        // A unit impulse has the value 1 + 0i in each bin. Odd elements are imaginary parts and so
        // 0, except element 1, which is the real Nyquist term.
        for (int64_t k = 0; k < n; ++k)
            spectrum[size_t(k)] = (k % 2 == 1 && k > 1) ? 0.0 : 1.0;
        EXPECT_EQ(forward(level(), record, impulse), spectrum) << "[1, 1, 1, 0, 1, 0, ...]";

        const size_t count = static_cast<size_t>(n);
        std::vector<double> dc(count, 0.0), nyquist(count, 0.0), ones(count, 1.0), alternating(count);
        dc[0] = 1.0;
        nyquist[1] = 1.0;
        for (int64_t j = 0; j < n; ++j)
            alternating[size_t(j)] = j % 2 ? -1.0 : 1.0;
        // DC and Nyquist have no mirror image, so a 1 there gives samples of magnitude 1, not 2.
        EXPECT_EQ(inverse(level(), record, dc), ones);
        EXPECT_EQ(inverse(level(), record, nyquist), alternating);
        std::vector<double> nyquistN(size_t(n), 0.0);
        // The alternating signal adds up to n at Nyquist and cancels in the other bins, so this
        // also checks the unscaled gain at each order.
        nyquistN[1] = double(n);
        EXPECT_EQ(forward(level(), record, alternating), nyquistN);
    }
}

// Bit-for-bit claims: in place equals out of place, src is never written out of place,
// arrays 8 bytes off a 16- or 32-byte boundary give the bits of aligned ones.
TEST_P(FftRealTransform, InPlaceAndUnalignedGiveTheSameBits)
{
    for (int32_t order = 0; order <= lastBuiltOrder(level()); ++order) {
        const int64_t n = int64_t(1) << order;
        const size_t bytes = size_t(8 * n);
        // One source and one destination region per order, used at each offset.
        DoubleBuffer srcRegion(n + 4), dstRegion(n + 4);
        // Offsets are in bytes and divided by 8 to count doubles. The largest, 24, is 3 doubles,
        // so the last array ends at n + 3, inside the n + 4 of the region.
        auto at = [](DoubleBuffer& region, int64_t offset) { return region.data() + offset / 8; };
        for (int32_t flag : flagsFor(order)) {
            SCOPED_TRACE(testing::Message() << "flag " << flag << ", order " << order);
            FftRecord record(level(), order, flag);
            const std::vector<double> x = randomValues(n, uint32_t(order * 3 + flag));
            // Both directions get the same x. Any numbers can be read as a packed spectrum, and
            // only equal bits matter here, not the meaning of the result.
            for (auto transform : {level().forwardReal, level().inverseReal}) {
                double* const src = at(srcRegion, 0);
                std::memcpy(src, x.data(), bytes);
                ASSERT_EQ(transform(src, at(dstRegion, 0), record.get(), record.work()), 0);
                // The out-of-place result at offset 0 is the reference for all the runs below, and
                // it is copied because dstRegion is written again.
                const std::vector<double> want(at(dstRegion, 0), at(dstRegion, 0) + n);
                EXPECT_EQ(std::memcmp(src, x.data(), bytes), 0) << "out of place leaves src alone";

                for (int64_t offset : {0, 8, 24}) {
                    SCOPED_TRACE(testing::Message() << "offset " << offset);
                    double* const oddSrc = at(srcRegion, offset);
                    double* const oddDst = at(dstRegion, offset);
                    // At offset 0 the out-of-place run is the reference itself, so just the
                    // in-place run remains.
                    if (offset != 0) {
                        // The shifted arrays overlap the earlier ones in the same region, so the
                        // input has to be copied in again for each offset.
                        std::memcpy(oddSrc, x.data(), bytes);
                        ASSERT_EQ(transform(oddSrc, oddDst, record.get(), record.work()), 0);
                        EXPECT_EQ(std::memcmp(oddDst, want.data(), bytes), 0);
                    }
                    // The destination now holds a result; it is refilled with the input and then
                    // serves as both source and destination.
                    std::memcpy(oddDst, x.data(), bytes);
                    ASSERT_EQ(transform(oddDst, oddDst, record.get(), record.work()), 0);
                    EXPECT_EQ(std::memcmp(oddDst, want.data(), bytes), 0) << "in place";
                }
            }
        }
    }
}

// The middle orders: out of place into a destination on the working array's alignment the
// forward transform works in the destination and never touches the caller's work buffer.
TEST_P(FftRealTransform, ForwardIntoAnAlignedDestinationLeavesTheWorkBufferAlone)
{
    const FftLevelLimits& limits = fftLevelLimits[level().family];
    // Covers the orders above halfSizeMax up to middleMax, which are the ones that need a work
    // size at all.
    for (int32_t order = limits.halfSizeMax + 1; order <= limits.middleMax; ++order) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        const int64_t n = int64_t(1) << order;
        FftRecord record(level(), order, 1);
        const std::vector<double> x = randomValues(n, uint32_t(order + 500));
        DoubleBuffer src(x), dst(n), dst32(n, 32);
        // A recognisable byte pattern is laid over the whole work buffer and compared after both
        // calls, so a write during either one shows up.
        std::vector<uint8_t> marked(size_t(record.workSize), 0xCD);
        std::memcpy(record.work(), marked.data(), marked.size());
        ASSERT_EQ(level().forwardReal(src.data(), dst.data(), record.get(), record.work()), 0);
        ASSERT_EQ(level().forwardReal(src.data(), dst32.data(), record.get(), record.work()), 0);
        EXPECT_EQ(std::memcmp(record.work(), marked.data(), marked.size()), 0);
        // The two destinations are placed differently but must receive the same bits.
        EXPECT_TRUE(sameBits(dst32.values(), dst.values()));
    }
}

// The direct transforms are one operation sequence at every level; at order 6 every level
// runs a 32-point complex transform with the same operations per value, which agree up to
// the sign of zero results (compared as doubles here).
TEST(FftRealTransformLevels, LevelsAgreeWhereTheyShareTheirRoad)
{
    // Holds indexes into kFftLevels of the families this processor can run; at least two are
    // needed for a comparison.
    std::vector<int> levels;
    for (int i = 0; i < 4; ++i)
        if (fftLevelRunsHere(kFftLevels[i]))
            levels.push_back(i);
    if (levels.size() < 2)
        GTEST_SKIP() << "fewer than two families run on this processor";
    for (int32_t flag : {1, 2, 4, 8}) {
        for (int32_t order = 0; order <= 6; ++order) {
            SCOPED_TRACE(testing::Message() << "flag " << flag << ", order " << order);
            const int64_t n = int64_t(1) << order;
            // The same values are used as samples for the forward and as a packed spectrum for the
            // inverse transform.
            const std::vector<double> x = randomValues(n, uint32_t(order + 11 * flag));
            std::vector<double> firstForward, firstInverse;
            for (int i : levels) {
                // Order 5 is a half-size road at level 4.
                if (order == 5 && kFftLevels[i].family == kFftFamilyL4)
                    continue;
                SCOPED_TRACE(kFftLevels[i].name);
                FftRecord record(kFftLevels[i], order, flag);
                const std::vector<double> f = forward(kFftLevels[i], record, x);
                const std::vector<double> b = inverse(kFftLevels[i], record, x);
                // The first family that is not skipped becomes the reference. Even order 0 yields
                // one element, so an empty vector can only mean that no reference exists yet.
                if (firstForward.empty()) {
                    firstForward = f;
                    firstInverse = b;
                    continue;
                }
                // Bits must match up to order 5. At order 6 plain equality is used, which accepts
                // +0 against -0 but still no other difference.
                if (order < 6) {
                    EXPECT_TRUE(sameBits(f, firstForward));
                    EXPECT_TRUE(sameBits(b, firstInverse));
                } else {
                    EXPECT_EQ(f, firstForward);
                    EXPECT_EQ(b, firstInverse);
                }
            }
        }
    }
}

// Levels 2 and 3 run one complex transform and one pass code; their real transforms agree
// bit for bit wherever their post and pre tables have the same form (below order 17, where
// level 2 turns to the two-level tables).
TEST(FftRealTransformLevels, LevelsTwoAndThreeGiveTheSameBits)
{
    // Index 2 is level 3 and index 1 is level 2. Only level 3 is queried, so the test takes it
    // that a processor running it runs level 2 as well.
    if (!fftLevelRunsHere(kFftLevels[2]))
        GTEST_SKIP() << "level 3 does not run on this processor";
    // Flag 1 gives the scaled forward transform and flag 8 the unscaled one, so both forms are
    // compared.
    for (int32_t flag : {1, 8}) {
        // Begins at 7 because the test above already compares the orders up to 6.
        for (int32_t order = 7; order <= 16; ++order) {
            SCOPED_TRACE(testing::Message() << "flag " << flag << ", order " << order);
            const int64_t n = int64_t(1) << order;
            const std::vector<double> x = randomValues(n, uint32_t(order + 77 * flag));
            // Each family gets a record from its own set-up; records are not exchanged between
            // families here.
            FftRecord two(kFftLevels[1], order, flag), three(kFftLevels[2], order, flag);
            EXPECT_TRUE(sameBits(forward(kFftLevels[1], two, x), forward(kFftLevels[2], three, x)));
            EXPECT_TRUE(sameBits(inverse(kFftLevels[1], two, x), inverse(kFftLevels[2], three, x)));
        }
    }
}

// The cases combine several bad arguments, so the returned status tells which check ran first: the
// spec pointer, then its id, then the arrays.
TEST_P(FftRealTransform, StatusesInCheckOrder)
{
    const int32_t order = 6;
    FftRecord record(level(), order, 8);
    double data[64] = {};
    struct Case
    {
        const char* name;
        const double* src;
        double* dst;
        const FftRealSpec* spec;
        int32_t status;
    };
    // A copy of a working record with only the id cleared, so nothing else can be the reason for
    // the refusal.
    FftRealSpec notSetUp = *record.get();
    notSetUp.id = 0;
    // In the second row the null arrays alone would give -8, so a result of -17 proves that the id
    // is examined before them.
    const Case cases[] = {
        {"null spec before null arrays", nullptr, nullptr, nullptr, -8},
        {"record id before null arrays", nullptr, nullptr, &notSetUp, -17},
        {"null src", nullptr, data, record.get(), -8},
        {"null dst", data, nullptr, record.get(), -8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(level().forwardReal(c.src, c.dst, c.spec, nullptr), c.status);
        EXPECT_EQ(level().inverseReal(c.src, c.dst, c.spec, nullptr), c.status);
    }

    // A record whose set-up failed on its flag is refused, and nothing is written.
    std::vector<uint8_t> memory(size_t(4096));
    FftRealSpec* spec = nullptr;
    // Flag 3 is not one of the valid flags 1, 2, 4 and 8, so the set-up has to return -16.
    EXPECT_EQ(level().initReal(&spec, order, 3, 1, memory.data(), nullptr), -16);
    // Rounds the address up to the next multiple of 64 to find the record inside the memory, as
    // the failed call may leave spec null. For example 0x1010 becomes 0x1040, and an address
    // already on a boundary stays.
    const auto* failed = reinterpret_cast<const FftRealSpec*>((reinterpret_cast<uintptr_t>(memory.data()) + 63) & ~uintptr_t(63));
    // The destination is filled with 7.0, so any store by the refused transforms would show in the
    // final comparison.
    std::vector<double> src(64, 1.0), dst(64, 7.0);
    EXPECT_EQ(level().forwardReal(src.data(), dst.data(), failed, nullptr), -17);
    EXPECT_EQ(level().inverseReal(src.data(), dst.data(), failed, nullptr), -17);
    EXPECT_EQ(dst, std::vector<double>(64, 7.0));
}

namespace {

// Globals, because the allocator table holds plain function pointers, which cannot carry state of
// their own. SetUp clears them for each test.
int gAllocations = 0;
int gReleases = 0;
std::size_t gLastSize = 0;

// Counts the attempt and then reports that there is no memory.
void* failingAllocate(std::size_t, std::size_t) noexcept
{
    ++gAllocations;
    return nullptr;
}

void* countingAllocate(std::size_t size, std::size_t alignment) noexcept
{
    ++gAllocations;
    // Records the size as requested, before rounding, so the test can compare it with the exact
    // figure.
    gLastSize = size;
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100
    // bytes at alignment 64 become 128.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void countingRelease(void* block) noexcept
{
    ++gReleases;
    // Memory from aligned_alloc is returned with free, so this function must stay paired with
    // countingAllocate.
    std::free(block);
}

// Swaps the engine's allocator for the test and puts the platform's back afterwards.
class FftRealWorkBuffer : public FftLevelTest
{
protected:
    void SetUp() override
    {
        FftLevelTest::SetUp();
        // The table has to be saved before the test body replaces it, since TearDown writes back
        // whatever is held here.
        saved_ = fftAllocatorTable;
        gAllocations = gReleases = 0;
        gLastSize = 0;
    }
    // GoogleTest calls this after a failed assertion too, so later tests do not inherit the
    // counting or failing allocator.
    void TearDown() override { fftAllocatorTable = saved_; }

private:
    FftAllocatorTable saved_{};
};

} // namespace

TEST_P(FftRealWorkBuffer, OnlyOrdersWithAWorkSizeAllocate)
{
    // Installed before any record is built, so the zero expected below covers the set-up as well
    // as the transforms.
    fftAllocatorTable = {countingAllocate, countingRelease};
    const int32_t lastFixedSize = fftLevelLimits[level().family].halfSizeMax;
    for (int32_t order = 0; order <= lastFixedSize; ++order) {
        SCOPED_TRACE(order);
        FftRecord record(level(), order, 8);
        std::vector<double> x(size_t(1) << order, 1.0);
        // A null work buffer is what would make the transform allocate for itself. The data run in
        // place, and their values do not matter here.
        EXPECT_EQ(level().forwardReal(x.data(), x.data(), record.get(), nullptr), 0);
        EXPECT_EQ(level().inverseReal(x.data(), x.data(), record.get(), nullptr), 0);
    }
    EXPECT_EQ(gAllocations, 0) << "direct and fixed-size orders need no work buffer";

    // The first middle order: exactly the record's size, released before the call returns.
    const int32_t middle = lastFixedSize + 1;
    FftRecord record(level(), middle, 8);
    std::vector<double> x(size_t(1) << middle, 1.0);
    EXPECT_EQ(level().forwardReal(x.data(), x.data(), record.get(), nullptr), 0);
    EXPECT_EQ(gAllocations, 1);
    // This is 8 bytes for each sample: at order 7, for example, 16 << 6 = 1024 bytes for 128
    // doubles.
    EXPECT_EQ(gLastSize, std::size_t(16) << (middle - 1));
    EXPECT_EQ(gReleases, 1);
    std::vector<uint8_t> work(size_t(record.workSize));
    EXPECT_EQ(level().forwardReal(x.data(), x.data(), record.get(), work.data() + 1), 0);
    EXPECT_EQ(gAllocations, 1) << "a caller's buffer at any address is used as it is";
    EXPECT_EQ(level().inverseReal(x.data(), x.data(), record.get(), nullptr), 0);
    // The inverse makes its own allocation and releases it; nothing is kept from the forward call.
    EXPECT_EQ(gAllocations, 2);
    EXPECT_EQ(gReleases, 2);
    // The calls above ran in place and changed x, so it is set back to ones for the comparison at
    // the end.
    x.assign(x.size(), 1.0);

    // No work buffer and no memory: -9, after the checks of the record and the arrays.
    fftAllocatorTable = {failingAllocate, countingRelease};
    // The allocator would fail here as well, so -8 rather than -9 shows that the arrays are
    // checked before memory is requested.
    EXPECT_EQ(level().forwardReal(nullptr, x.data(), record.get(), nullptr), -8);
    EXPECT_EQ(level().forwardReal(x.data(), x.data(), record.get(), nullptr), -9);
    EXPECT_EQ(level().inverseReal(x.data(), x.data(), record.get(), nullptr), -9);
    // Source and destination are the same vector, so any store made before the failed allocation
    // would show here.
    EXPECT_EQ(x, std::vector<double>(x.size(), 1.0)) << "nothing written";
}

// The two plain TESTs above choose their families themselves and so need no entry here.
ZEK_FFT_ALL_LEVELS(FftRealTransform);
ZEK_FFT_ALL_LEVELS(FftRealWorkBuffer);
