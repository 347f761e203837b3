/*
 * Checks the precomputed tables of the transforms one by one: sine tables, twiddle lookup, bit
 * reversal, swap lists, codelet twiddles, and post and pre tables, plus the stage plan that fixes
 * the layout of the codelet twiddles. Expected entries are recomputed from their definition,
 * mostly in long double, or listed by hand. Destinations are often filled with a marker first, so
 * that the tests also see where a builder stops writing. Several builders return the end of their
 * region, padding included, and that address is checked too.
 */
#include "FftTestLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

constexpr long double kTwoPi = 6.283185307179586476925286766559L;

// Reverses the low bits of v and drops the higher ones: 1 becomes 8 with 4 bits and 128 with 8
// bits.
uint32_t reverseBits(uint32_t v, int bits)
{
    uint32_t r = 0;
    for (int i = 0; i < bits; ++i)
        r |= ((v >> i) & 1u) << (bits - 1 - i);
    return r;
}

// Units in the last place between a double and a long double reference.
double ulpsOff(double got, long double exact)
{
    const double nearest = double(exact);
    // The unit is the gap to the next larger double. For a reference of 0 that gap is the smallest
    // subnormal, so in practice only an exact 0 passes.
    const double ulp = std::nextafter(std::fabs(nearest), INFINITY) - std::fabs(nearest);
    // The difference is taken in long double, which keeps the part of the reference that rounding
    // to double would lose.
    return double(std::fabs((long double)got - exact) / (long double)ulp);
}

bool at64(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) % 64 == 0;
}

// Storage starting at a 64-byte boundary, filled with a marker pattern.
template <typename T>
struct AlignedArray
{
    // Alignment can use up to 63 of the 128 spare bytes, which leaves at least 65 behind the
    // requested elements.
    explicit AlignedArray(size_t count) : raw((count * sizeof(T)) + 128, 0xCD) {}
    T* data() { return reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(raw.data()) + 63) & ~uintptr_t(63)); }
    std::vector<uint8_t> raw;
};

} // namespace

TEST(FftTables, StaticSineTable)
{
    EXPECT_EQ(fftStaticSineTable[0], 0.0);
    // This literal is the double just below the one nearest to sqrt(1/2), about 0.56 units from
    // the true value. That is why the loop allows one unit and not half a unit.
    EXPECT_EQ(fftStaticSineTable[128], 0.7071067811865475);
    EXPECT_EQ(fftStaticSineTable[256], 1.0);
    for (int k = 0; k <= 256; ++k) {
        SCOPED_TRACE(k);
        EXPECT_LE(ulpsOff(fftStaticSineTable[k], std::sin(kTwoPi * k / 1024)), 1.0);
    }
}

TEST(FftTables, BuiltSineTables)
{
    // Order 11: 513 values; up to the eighth wave by sin, beyond it by cos.
    AlignedArray<double> t(520);
    double* s = t.data();
    // Deliberately a double: the exact comparisons below need the same rounded step as the
    // builder, not the long-double constant.
    const double step = 6.283185307179586 / 2048;
    // The 513 values are padded to a multiple of eight doubles, so the returned end is s + 520.
    EXPECT_EQ(fftBuildSineTable_L01(11, s), s + 520);
    EXPECT_EQ(s[0], 0.0);
    EXPECT_EQ(s[256], std::sin(256 * step));
    // Past the eighth wave an entry is the cosine of the complementary angle: index 257 uses 512 -
    // 257 = 255 steps.
    EXPECT_EQ(s[257], std::cos(255 * step));
    EXPECT_EQ(s[512], 1.0);
    // k * step carries the rounding of 2*pi and of the product: within two units.
    for (int k = 0; k <= 512; ++k)
        EXPECT_LE(ulpsOff(s[k], std::sin(kTwoPi * k / 2048)), 2.0) << k;

    // Orders up to 10 take the static table with a stride and end in an exact 1.
    AlignedArray<double> small(72);
    // Order 8 has 65 values, padded to 72. The stride through the static table is 1024 / 256 = 4.
    EXPECT_EQ(fftBuildSineTable_L4(8, small.data()), small.data() + 72);
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(small.data()[k], fftStaticSineTable[4 * k]);
    EXPECT_EQ(small.data()[64], 1.0);
}

TEST(FftTables, TwiddleLookupAllQuadrants)
{
    for (int log2M : {2, 6, 10}) {
        const int m = 1 << log2M;
        // The upper end is included, so a full turn must give the same twiddle as a = 0. With M =
        // 4 the loop visits only the quadrant borders, with M = 1024 each static table entry is
        // used directly.
        for (int a = 0; a <= m; ++a) {
            SCOPED_TRACE(testing::Message() << "M " << m << ", a " << a);
            const FftTwiddle w = fftTwiddleFromSine(fftStaticSineTable, 10, a, log2M);
            EXPECT_NEAR(w.cos, double(std::cos(kTwoPi * a / m)), 2e-16);
            EXPECT_NEAR(w.negSin, double(-std::sin(kTwoPi * a / m)), 2e-16);
        }
    }
    const FftTwiddle zero = fftTwiddleFromSine(fftStaticSineTable, 10, 0, 6);
    EXPECT_EQ(zero.cos, 1.0);
    // Negating the table value instead of subtracting it from 0.0 would give -0.0 and fail here,
    // although the two compare equal.
    EXPECT_FALSE(std::signbit(zero.negSin)) << "0.0 minus a zero table value is +0.0";
}

TEST(FftTables, BitReversalTable)
{
    uint32_t t[80];
    std::memset(t, 0xFF, sizeof t);
    // For 6 bits there are 2^4 entries, each twice the 4-bit reversal of its index, then a closing
    // zero. Index 1 reverses to 8 and is stored as 16, index 3 reverses to 12 and is stored as 24.
    const uint32_t six[17] = {0, 16, 8, 24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30, 0};
    uint32_t* end = static_cast<uint32_t*>(fftBuildBitRevTable_L2(6, t));
    EXPECT_EQ(std::memcmp(t, six, sizeof six), 0);
    EXPECT_TRUE(at64(end));
    EXPECT_GE(end, t + 17);
    // The array need not start on a 64-byte boundary, so the aligned end can lie up to 15 entries
    // past the 17 written.
    EXPECT_LT(end, t + 17 + 16);

    std::memset(t, 0xFF, sizeof t);
    fftBuildBitRevTable_L01(2, t);
    // With 2 bits there is a single entry, which is 0, followed by the closing zero; the third
    // word must keep the marker.
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(t[1], 0u);
    EXPECT_EQ(t[2], 0xFFFFFFFFu);
    std::memset(t, 0xFF, sizeof t);
    EXPECT_EQ(fftBuildBitRevTable_L4(1, t), t) << "fewer than 2 bits write nothing";
    EXPECT_EQ(t[0], 0xFFFFFFFFu);

    // Room for 4096 entries, the closing zero and the padding up to the aligned end.
    std::vector<uint32_t> big((1 << 12) + 32);
    fftBuildBitRevTable_L3(14, big.data());
    for (uint32_t i = 0; i < (1u << 12); ++i)
        ASSERT_EQ(big[i], 2 * reverseBits(i, 12)) << i;
    EXPECT_EQ(big[1 << 12], 0u);
}

TEST(FftTables, SwapPairLists)
{
    uint32_t t[300];
    std::memset(t, 0xFF, sizeof t);
    // With 4 bits the indices have two bits. Index 1 swaps with 2 and is stored as 4, 8; a zero
    // ends the pairs; index 3 is its own reversal and is stored as 12; a zero ends the list. Index
    // 0 is its own reversal too but is left out, since 0 is the separator.
    const uint32_t four[5] = {4, 8, 0, 12, 0};
    fftBuildSwapPairs_L01(4, t);
    EXPECT_EQ(std::memcmp(t, four, sizeof four), 0);

    std::memset(t, 0xFF, sizeof t);
    fftBuildSwapPairs_L2(2, t);
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(t[1], 0u);
    EXPECT_EQ(t[2], 0xFFFFFFFFu);

    // 10 bits: 120 pairs, a zero, 15 self-reversed entries descending, a final zero.
    std::memset(t, 0xFF, sizeof t);
    // Of the 256 eight-bit indices 16 are their own reversal, which leaves 240 values in 120
    // pairs. Without index 0 there remain 15 single entries.
    fftBuildSwapPairs_L4(10, t);
    int k = 0;
    for (uint32_t i = 1; i < 256; ++i) {
        const uint32_t j = reverseBits(i, 8);
        if (i < j) {
            EXPECT_EQ(t[k], 4 * i);
            EXPECT_EQ(t[k + 1], 4 * j);
            k += 2;
        }
    }
    EXPECT_EQ(k, 240);
    EXPECT_EQ(t[240], 0u);
    for (uint32_t i = 255; i >= 1; --i) {
        if (reverseBits(i, 8) == i) {
            // At the start k points at the separating zero in t[240], so it is advanced before
            // each read; after 15 entries it stands at 255.
            EXPECT_EQ(t[++k], 4 * i);
        }
    }
    EXPECT_EQ(k, 255);
    EXPECT_EQ(t[256], 0u);
    EXPECT_EQ(t[257], 0xFFFFFFFFu);
}

TEST(FftTables, TileSwapTable)
{
    // h 18 with 5 tile bits: 256 tile entries rev8(m) * 32, then the 10-bit pair list.
    std::vector<uint32_t> t(256 + 257 + 32, 0xFFFFFFFF);
    // The 18 bits less two tile fields of 5 leave 8 bits for the tile number. The 256 entries and
    // the 257 words of the pair list take 2052 bytes, which round up to 2112, the swap-table size
    // FftSizeTest.cpp expects for L2 at h 18.
    uint32_t* end = static_cast<uint32_t*>(fftBuildSwapTable_L2(18, 5, t.data()));
    for (uint32_t m = 0; m < 256; ++m)
        ASSERT_EQ(t[m], reverseBits(m, 8) * 32) << m;
    EXPECT_EQ(t[256], 4 * 1u);
    EXPECT_EQ(t[257], 4 * reverseBits(1, 8));
    EXPECT_EQ(t[256 + 256], 0u);
    EXPECT_TRUE(at64(end));
}

TEST(FftStagePlan, EveryFamilyAndSize)
{
    // Radices of the middle-order transform, first stage first.
    struct Case
    {
        int h;
        std::vector<int> plan[4];  // L01, L2, L3, L4
    };
    const Case cases[] = {
        {4, {{4, 4}, {4, 4}, {4, 4}, {4, 4}}},
        {5, {{8, 4}, {4, 8}, {4, 8}, {8, 4}}},
        {6, {{4, 4, 4}, {8, 8}, {8, 8}, {8, 8}}},
        {7, {{8, 4, 4}, {4, 4, 8}, {4, 4, 8}, {8, 4, 4}}},
        {8, {{8, 8, 4}, {4, 8, 8}, {4, 8, 8}, {8, 8, 4}}},
        {9, {{8, 8, 8}, {8, 8, 8}, {8, 8, 8}, {8, 8, 8}}},
        {10, {{8, 8, 4, 4}, {4, 8, 4, 8}, {4, 8, 4, 8}, {8, 8, 4, 4}}},
        {11, {{8, 8, 8, 4}, {8, 8, 4, 8}, {8, 8, 4, 8}, {4, 8, 4, 4, 4}}},
        {12, {{8, 8, 8, 8}, {8, 8, 8, 8}, {8, 8, 8, 8}, {4, 4, 4, 4, 4, 4}}},
        {13, {{8, 8, 8, 4, 4}, {8, 8, 4, 4, 8}, {8, 8, 4, 4, 8}, {4, 8, 8, 8, 4}}},
        {14, {{8, 8, 8, 8, 4}, {8, 8, 8, 4, 8}, {8, 8, 8, 4, 8}, {4, 4, 4, 4, 4, 4, 4}}},
        {15, {{}, {8, 8, 8, 8, 8}, {8, 8, 8, 8, 8}, {4, 8, 8, 4, 8, 4}}},
        {16, {{}, {8, 8, 8, 4, 4, 8}, {8, 8, 8, 4, 4, 8}, {4, 4, 4, 4, 4, 4, 4, 4}}},
        {17, {{}, {}, {}, {4, 8, 8, 4, 8, 4, 4}}},
    };
    for (const Case& c : cases) {
        for (int f = 0; f < 4; ++f) {
            // An empty plan marks a half-order above the middle range of that family, for example
            // h 15 for L01, whose middle range ends at order 15 and so at h 14.
            if (c.plan[f].empty())
                continue;
            SCOPED_TRACE(testing::Message() << "h " << c.h << ", family " << f);
            std::vector<int> plan;
            // The first call returns bits (2 or 3) while the later ones return a radix (4 or 8),
            // so the two are converted differently. For L01 at h 10 s runs 3, 6, 8, 10, giving 8,
            // 8, 4, 4.
            int s = fftFirstStageBits(FftFamily(f), c.h);
            plan.push_back(s == 2 ? 4 : 8);
            while (s < c.h) {
                const int r = fftNextStageRadix(FftFamily(f), c.h, s);
                plan.push_back(r);
                s += r == 4 ? 2 : 3;
            }
            // The loop would also end if the last radix overshot, so the sum of the bits is
            // checked separately.
            EXPECT_EQ(s, c.h);
            EXPECT_EQ(plan, c.plan[f]);
        }
    }
}

using FftCodeletTwiddles = FftLevelTest;

TEST_P(FftCodeletTwiddles, EntriesFollowTheStagePlan)
{
    const int g = fftLevelLimits[level().family].pointsPerEntry;
    for (int h = 2; h <= 13; ++h) {
        SCOPED_TRACE(h);
        const int64_t n = int64_t(1) << h;
        // Up to order 10 (h 9) the static table; above, a table of the transform's order.
        const int32_t sineOrder = h + 1 > 10 ? h + 1 : 10;
        AlignedArray<double> sineStore((size_t(1) << sineOrder) / 4 + 8);
        const double* sine = fftStaticSineTable;
        if (sineOrder > 10) {
            fftBuildSineTable_L01(sineOrder, sineStore.data());
            sine = sineStore.data();
        }
        AlignedArray<double> region(size_t(2 * n));
        double* dst = region.data();
        // The fill pattern read as a double. It is compared by its bytes, which asks for identical
        // bits rather than numeric equality.
        const double marker = [&] { double m; std::memset(&m, 0xCD, 8); return m; }();
        void* end = level().buildCodeletTwiddles(h, sine, sineOrder, dst);
        // Transforms of 4 and 8 points get no twiddles, and the returned end is the start of the
        // region.
        if (n < 9) {
            EXPECT_EQ(end, dst);
            EXPECT_EQ(std::memcmp(&dst[0], &marker, 8), 0) << "nothing written";
            continue;
        }
        // The returned end covers the full region of 2n doubles, more than the stages fill, so
        // whatever follows must be placed by this address and not by the last twiddle.
        EXPECT_EQ(end, dst + 2 * n);
        int s = fftFirstStageBits(level().family, h);
        const int64_t firstRadix = s == 2 ? 4 : 8;
        const double* p = dst;
        while (s < h) {
            const int radix = fftNextStageRadix(level().family, h, s);
            const int64_t span = int64_t(1) << s;
            const int64_t m = span * radix;
            // The first stage has no portion here. Each later stage stores, for a group of g
            // neighbouring positions, the radix - 1 factors in turn, each as g cosines followed by
            // g negated sines. The factor for position q and branch b has the angle 2 pi b q / m.
            for (int64_t e = 0; e < span / g; ++e)
                for (int b = 1; b < radix; ++b, p += 2 * g)
                    for (int lane = 0; lane < g; ++lane) {
                        const int64_t q = g * e + lane;
                        ASSERT_NEAR(p[lane], double(std::cos(kTwoPi * b * q / m)), 2e-16) << "stage span " << span;
                        ASSERT_NEAR(p[g + lane], double(-std::sin(kTwoPi * b * q / m)), 2e-16) << "stage span " << span;
                    }
            s += radix == 4 ? 2 : 3;
        }
        // A stage fills 2 (m - span) doubles, and since each span is the previous m the sum
        // collapses to 2 (n - r1). For n = 16 with two radix-4 stages this is 2 * 4 * 3 = 24 = 2 *
        // (16 - 4).
        EXPECT_EQ(p - dst, 2 * (n - firstRadix)) << "all portions take 16 (n - r1) bytes";
        for (const double* rest = p; rest < dst + 2 * n; ++rest)
            ASSERT_EQ(std::memcmp(rest, &marker, 8), 0) << "the rest of the region is not written";
    }
}

ZEK_FFT_ALL_LEVELS(FftCodeletTwiddles);

using FftPostTable = FftLevelTest;

TEST_P(FftPostTable, OneLevelGroups)
{
    // Order 6: 8 groups (256 bytes) of 0.5 cos and 0.5 - 0.5 sin for bins 2g+1, 2g+2.
    AlignedArray<double> post(32), pre(32);
    EXPECT_EQ(level().buildPostTable(6, fftStaticSineTable, 10, post.data()), post.data() + 32);
    EXPECT_EQ(level().buildPreTable(6, fftStaticSineTable, 10, pre.data()), pre.data() + 32);
    for (int g = 0; g < 8; ++g) {
        SCOPED_TRACE(g);
        // Each group holds four doubles, two cosine terms and then two sine terms. Group 0 covers
        // bins 1 and 2, group 7 bins 15 and 16. The pre table has the same layout but keeps plain
        // cos and -sin, without the halving.
        for (int i = 0; i < 2; ++i) {
            const long double theta = kTwoPi * (2 * g + 1 + i) / 64;
            EXPECT_NEAR(post.data()[4 * g + i], double(0.5L * std::cos(theta)), 1e-16);
            EXPECT_NEAR(post.data()[4 * g + 2 + i], double(0.5L - 0.5L * std::sin(theta)), 1e-16);
            EXPECT_NEAR(pre.data()[4 * g + i], double(std::cos(theta)), 2e-16);
            EXPECT_NEAR(pre.data()[4 * g + 2 + i], double(-std::sin(theta)), 2e-16);
        }
    }
    // The last group ends with bin N/4, where cos is 0 and sin is 1.
    EXPECT_EQ(post.data()[29], 0.0);
    // These are exact comparisons: 0.5 - 0.5 * 1 must come out as a true zero, not as a rounding
    // remainder.
    EXPECT_EQ(post.data()[31], 0.0);
    EXPECT_EQ(pre.data()[29], 0.0);
    EXPECT_EQ(pre.data()[31], -1.0);
}

TEST_P(FftPostTable, FormByOrder)
{
    // Order 17: two-level (9216 bytes) at L2 and L4, one-level (524288 bytes) at L01 and L3.
    const bool twoLevel17 = level().family == kFftFamilyL2 || level().family == kFftFamilyL4;
    // The one-level form takes 4 bytes per sample, 4 * 131072 = 524288. The two-level form takes
    // 512 fine and 131072 / 2048 = 64 coarse entries of 16 bytes, which is 9216.
    EXPECT_EQ(fftPostTableBytes(level().family, 17), twoLevel17 ? 9216 : 524288);
    EXPECT_EQ(fftPostTableBytes(kFftFamilyL3, 18), 1048576);
    EXPECT_EQ(fftPostTableBytes(kFftFamilyL3, 19), 12288);

    AlignedArray<double> sine((1 << 17) / 4 + 8);
    fftBuildSineTable_L01(17, sine.data());
    const int64_t bytes = fftPostTableBytes(level().family, 17);
    AlignedArray<double> post(size_t(bytes / 8));
    EXPECT_EQ(level().buildPostTable(17, sine.data(), 17, post.data()), post.data() + bytes / 8);
    // The one-level families end here; the order 6 test covers their entry values.
    if (!twoLevel17)
        return;
    const double* t = post.data();
    // The fine part covers bins 1 to 512 in the same groups of four doubles, but holds full
    // cosines and negated sines, unlike the halved one-level post table. It fills the first 1024
    // doubles.
    for (int r = 1; r <= 512; ++r) {
        const int g = (r - 1) / 2, i = (r - 1) % 2;
        ASSERT_NEAR(t[4 * g + i], double(std::cos(kTwoPi * r / 131072)), 2e-16) << r;
        ASSERT_NEAR(t[4 * g + 2 + i], double(-std::sin(kTwoPi * r / 131072)), 2e-16) << r;
    }
    EXPECT_EQ(t[1024], 1.0) << "coarse entry 0 is (1, 0)";
    EXPECT_EQ(t[1025], 0.0);
    EXPECT_FALSE(std::signbit(t[1025]));
    // Coarse entries are plain (cos, -sin) pairs for multiples of 512. Bins 1 to 32768, a quarter
    // of the order 17 size, can each be written as 512 m + r with r from 1 to 512; bin 1000 is m =
    // 1 and r = 488.
    for (int m = 1; m < 64; ++m) {
        ASSERT_NEAR(t[1024 + 2 * m], double(std::cos(kTwoPi * 512 * m / 131072)), 2e-16) << m;
        ASSERT_NEAR(t[1025 + 2 * m], double(-std::sin(kTwoPi * 512 * m / 131072)), 2e-16) << m;
    }
}

ZEK_FFT_ALL_LEVELS(FftPostTable);
