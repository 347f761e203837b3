/*
 * Checks the fixed-size FFT codelets, and the passes that convert between a half-size complex
 * transform and a real one, at each level the processor can run. The test parameter picks a
 * level's member table; run and runScaled then feed a codelet from buffers at a chosen byte offset
 * and return its output. Accuracy is measured against long double references, while scaling,
 * in-place use and alignment are compared bit for bit with the codelet's own plain result. Complex
 * data is interleaved, so point k occupies elements 2k and 2k + 1.
 */
#include "FftTransformTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// About four and a half times the double epsilon of 2.2e-16.
constexpr double kTolerance = 1e-15;  // relative to the largest output magnitude

const FftCodeletMembers& codelets(int param)
{
    // The parameter is an index, not a CPU level: entry i belongs to kFftLevels[i], and there are
    // four entries for five levels because levels 0 and 1 share one.
    return kFftCodelets[param];
}

// One table entry in its unscaled and scaled form.
struct Entry
{
    const char* kind;
    FftCodeletFn plain;
    FftScaledCodeletFn scaled;
    // The sign of the exponent, passed on to the reference transforms and to unitRoot. It must
    // agree with the codelets in the entry, or results are compared with the opposite direction.
    int sign;  // -1 forward, +1 inverse
};

// The index h is the base-2 logarithm of the point count, so h = 5 selects the 32-point codelets.
std::vector<Entry> complexEntries(const FftCodeletMembers& c, int h)
{
    return {{"forward", c.complexForward[h], c.complexForwardScaled[h], -1},
            {"inverse", c.complexInverse[h], c.complexInverseScaled[h], 1}};
}

std::vector<double> run(FftCodeletFn fn, const std::vector<double>& in, int64_t offset = 0)
{
    // The input is copied into its own buffer, so the caller's vector stays intact for the next
    // run. The output has as many doubles as the input, which fits both complex data (2m) and real
    // data (n). The offset is in bytes and applies to both buffers.
    DoubleBuffer src(in, offset), dst(int64_t(in.size()), offset);
    fn(src.data(), dst.data());
    return dst.values();
}

std::vector<double> runScaled(FftScaledCodeletFn fn, const std::vector<double>& in, double factor, int64_t offset = 0)
{
    DoubleBuffer src(in, offset), dst(int64_t(in.size()), offset);
    fn(src.data(), dst.data(), factor);
    return dst.values();
}

} // namespace

using FftComplexCodelets = FftLevelTest;

TEST_P(FftComplexCodelets, EveryEntryMatchesLongDoubleDft)
{
    const FftCodeletMembers& c = codelets(GetParam());
    // The number of complex sizes is read from the table, since it belongs to the level. h = 0 is
    // the one-point transform.
    for (int h = 0; h < c.complexCount; ++h) {
        const int64_t m = int64_t(1) << h;
        const std::vector<double> z = randomValues(2 * m, uint32_t(h + 3));
        for (const Entry& e : complexEntries(c, h)) {
            SCOPED_TRACE(testing::Message() << e.kind << ", " << m << " points");
            const std::vector<long double> want = referenceComplexDft(z.data(), m, e.sign);
            EXPECT_LE(relativeError(run(e.plain, z).data(), want), kTolerance);
            std::vector<long double> scaledWant = want;
            // Scales the reference by the same double 0.3 that the codelet receives. A long double
            // 0.3 would be a slightly different factor and add an error that is not the codelet's.
            for (long double& v : scaledWant)
                v *= 0.3;
            EXPECT_LE(relativeError(runScaled(e.scaled, z, 0.3).data(), scaledWant), kTolerance);
        }
    }
}

// Impulses at points 0 and 1: ones, and the unit roots e^(-+2 pi i k/M) of every point.
TEST_P(FftComplexCodelets, ImpulsesAndConstants)
{
    const FftCodeletMembers& c = codelets(GetParam());
    // Starts at two points, because the second impulse sits at point 1, which a one-point
    // transform does not have.
    for (int h = 1; h < c.complexCount; ++h) {
        const int64_t m = int64_t(1) << h;
        for (const Entry& e : complexEntries(c, h)) {
            SCOPED_TRACE(testing::Message() << e.kind << ", " << m << " points");
            std::vector<double> at0(size_t(2 * m), 0.0), at1(size_t(2 * m), 0.0), constant(size_t(2 * m));
            // Element 0 is the real part of point 0 and element 2 that of point 1. The first
            // impulse turns into ones in all bins, the second into the unit roots themselves.
            at0[0] = 1.0;
            at1[2] = 1.0;
            for (int64_t j = 0; j < m; ++j) {
                constant[size_t(2 * j)] = 0.75;
                constant[size_t(2 * j + 1)] = -1.5;
            }
            const std::vector<double> ones = run(e.plain, at0);
            const std::vector<double> roots = run(e.plain, at1);
            const std::vector<double> dc = run(e.plain, constant);
            for (int64_t k = 0; k < m; ++k) {
                SCOPED_TRACE(k);
                EXPECT_EQ(ones[size_t(2 * k)], 1.0);
                EXPECT_EQ(ones[size_t(2 * k + 1)], 0.0);
                long double wr, wi;
                unitRoot(k, m, e.sign, wr, wi);
                EXPECT_NEAR(roots[size_t(2 * k)], double(wr), 2e-16);
                EXPECT_NEAR(roots[size_t(2 * k + 1)], double(wi), 2e-16);
                // A constant input gathers in bin 0 as m times its value: for 8 points, 6 and -12.
                // Sums of 0.75 and -1.5 are exact in double, so equality is demanded here and the
                // other bins must cancel to zero.
                EXPECT_EQ(dc[size_t(2 * k)], k == 0 ? 0.75 * double(m) : 0.0);
                EXPECT_EQ(dc[size_t(2 * k + 1)], k == 0 ? -1.5 * double(m) : 0.0);
            }
            // A quarter of the way round is exactly -i (forward) or +i (inverse).
            if (m >= 4) {
                // Bin m/4 starts at element m/2. With 8 points that is bin 2, in elements 4 and 5.
                EXPECT_EQ(roots[size_t(m / 2)], 0.0);
                EXPECT_EQ(roots[size_t(m / 2 + 1)], double(e.sign));
            }
        }
    }
}

// Factor 1 gives the unscaled bits, factor 0 zeros, and power-of-two factors the exact
// multiple; in place and 8 or 24 bytes off a 32-byte boundary give the same bits.
TEST_P(FftComplexCodelets, ScalingInPlaceAndAlignmentBits)
{
    const FftCodeletMembers& c = codelets(GetParam());
    for (int h = 0; h < c.complexCount; ++h) {
        const int64_t m = int64_t(1) << h;
        const std::vector<double> z = randomValues(2 * m, uint32_t(h + 40));
        for (const Entry& e : complexEntries(c, h)) {
            SCOPED_TRACE(testing::Message() << e.kind << ", " << m << " points");
            const std::vector<double> want = run(e.plain, z);
            EXPECT_TRUE(sameBits(runScaled(e.scaled, z, 1.0), want)) << "factor 1";
            // Compared by value and not by bits, because a negative result times 0 is -0.0, which
            // equals 0.0 but has another bit pattern.
            EXPECT_EQ(runScaled(e.scaled, z, 0.0), std::vector<double>(z.size(), 0.0)) << "factor 0";
            std::vector<double> eighth = want;
            for (double& v : eighth)
                v *= 0.125;
            // A factor of 1/8 only lowers the exponent, so it makes no difference at which step
            // the codelet applies it. With 0.3 that would matter, so the runs below are compared
            // with the scaled codelet's own aligned output.
            EXPECT_TRUE(sameBits(runScaled(e.scaled, z, 0.125), eighth)) << "factor 1/8";

            const std::vector<double> scaledWant = runScaled(e.scaled, z, 0.3);
            for (int64_t offset : {0, 8, 16, 24}) {
                SCOPED_TRACE(testing::Message() << "offset " << offset);
                EXPECT_TRUE(sameBits(run(e.plain, z, offset), want));
                EXPECT_TRUE(sameBits(runScaled(e.scaled, z, 0.3, offset), scaledWant));
                // Each in-place call overwrites its input, so the plain and the scaled codelet get
                // separate copies.
                DoubleBuffer same(z, offset), sameScaled(z, offset);
                e.plain(same.data(), same.data());
                e.scaled(sameScaled.data(), sameScaled.data(), 0.3);
                EXPECT_TRUE(sameBits(same.values(), want)) << "in place";
                EXPECT_TRUE(sameBits(sameScaled.values(), scaledWant)) << "in place, scaled";
            }
            // Source 32-byte aligned, destination not: the split path.
            DoubleBuffer src(z), dst(2 * m, 8);
            e.plain(src.data(), dst.data());
            EXPECT_TRUE(sameBits(dst.values(), want)) << "mixed alignment";
        }
    }
}

// The 32-point members of levels 0 to 3 are one operation sequence, and level 4 performs the
// same operations per value: equal results (zeros compared without their sign).
TEST(FftComplexCodeletLevels, ThirtyTwoPointsAgreeAcrossLevels)
{
    const std::vector<double> z = randomValues(64, 77);
    // Holds the forward and inverse output of the first level that runs here; later levels are
    // compared with it. An empty vector means none has run yet, so it does not matter which level
    // comes first.
    std::vector<double> first[2];
    for (int i = 0; i < 4; ++i) {
        if (!fftLevelRunsHere(kFftLevels[i]))
            continue;
        SCOPED_TRACE(kFftLevels[i].name);
        const std::vector<double> got[2] = {run(kFftCodelets[i].complexForward[5], z), run(kFftCodelets[i].complexInverse[5], z)};
        for (int d = 0; d < 2; ++d) {
            if (first[d].empty())
                first[d] = got[d];
            EXPECT_EQ(got[d], first[d]);
        }
    }
}

using FftRealCodelets = FftLevelTest;

// Every direct member: factor 1 is the unscaled bits, in place and unaligned the same bits.
TEST_P(FftRealCodelets, ScalingInPlaceAndAlignmentBits)
{
    const FftCodeletMembers& c = codelets(GetParam());
    // The order is the base-2 logarithm of the real length, so orders 0 to 5 cover 1 to 32 values.
    // Input and output both take n doubles, in either direction.
    for (int order = 0; order <= 5; ++order) {
        const int64_t n = int64_t(1) << order;
        const std::vector<double> x = randomValues(n, uint32_t(order + 90));
        const Entry entries[] = {{"forward", c.realForward[order], c.realForwardScaled[order], -1},
                                 {"inverse", c.realInverse[order], c.realInverseScaled[order], 1}};
        for (const Entry& e : entries) {
            SCOPED_TRACE(testing::Message() << e.kind << ", order " << order);
            const std::vector<double> want = run(e.plain, x);
            // The direction decides the reference: forward goes from real values to a spectrum,
            // inverse from a spectrum to real values.
            const std::vector<long double> exact =
                e.sign < 0 ? referenceForwardReal(x.data(), n) : referenceInverseReal(x.data(), n);
            EXPECT_LE(relativeError(want.data(), exact), kTolerance);
            EXPECT_TRUE(sameBits(runScaled(e.scaled, x, 1.0), want)) << "factor 1";
            const std::vector<double> scaledWant = runScaled(e.scaled, x, 0.3);
            for (int64_t offset : {0, 8}) {
                SCOPED_TRACE(testing::Message() << "offset " << offset);
                EXPECT_TRUE(sameBits(run(e.plain, x, offset), want));
                DoubleBuffer same(x, offset), sameScaled(x, offset);
                e.plain(same.data(), same.data());
                e.scaled(sameScaled.data(), sameScaled.data(), 0.3);
                EXPECT_TRUE(sameBits(same.values(), want)) << "in place";
                EXPECT_TRUE(sameBits(sameScaled.values(), scaledWant)) << "in place, scaled";
            }
        }
    }
}

// N = 1 copies every bit, a NaN's payload included.
TEST_P(FftRealCodelets, OnePointCopiesTheBitPattern)
{
    const FftCodeletMembers& c = codelets(GetParam());
    const uint64_t pattern = 0x7ff8dead0000beefull;
    double in;
    // The pattern is moved in as bytes and compared with memcmp, because a NaN is unequal even to
    // itself and an ordinary comparison would fail on a correct copy.
    std::memcpy(&in, &pattern, 8);
    double out = 0;
    c.realForward[0](&in, &out);
    EXPECT_EQ(std::memcmp(&in, &out, 8), 0);
    c.realInverse[0](&in, &out);
    EXPECT_EQ(std::memcmp(&in, &out, 8), 0);
    const double three = 3.0;
    // The scaled one-point codelet multiplies instead of copying: 3 * -0.5 is exactly -1.5.
    c.realForwardScaled[0](&three, &out, -0.5);
    EXPECT_EQ(out, -1.5);
}

// The passes against their formulas in long double, on both table forms.
class FftRealPasses : public FftLevelTest
{
protected:
    // The post or pre table of an order, built by the family's own builder.
    std::vector<double> table(int32_t order, bool post)
    {
        // Orders up to kFftStaticSineOrder read the static sine table, and larger ones need a
        // table built for them. The builder is told the order of the sine table as well as its
        // own, because the two can differ.
        const int32_t sineOrder = order > kFftStaticSineOrder ? order : kFftStaticSineOrder;
        std::vector<double> sine;
        const double* s = fftStaticSineTable;
        if (order > kFftStaticSineOrder) {
            sine.resize((size_t(1) << order) / 4 + 16);
            fftBuildSineTable(order, sine.data());
            // The builder reads through s, so the vector behind it is declared outside this block
            // and lives until the pass table is finished.
            s = sine.data();
        }
        // The size comes in bytes and is divided by 8 for doubles. Pre and post tables use the
        // same size.
        AlignedTable t(size_t(fftPostTableBytes(level().family, order) / 8));
        if (post)
            level().buildPostTable(order, s, sineOrder, t.data());
        else
            level().buildPreTable(order, s, sineOrder, t.data());
        // The result is a plain vector without any promise of 64-byte alignment, which is why post
        // and pre copy it into an AlignedTable again.
        return std::vector<double>(t.data(), t.data() + t.count);
    }

    // Room for n doubles at a 64-byte boundary, made by allocating 8 more and rounding the address
    // up: 0x1010 + 63 = 0x104F, cut to 0x1040. The start depends on where raw lies, so fill the
    // table through data() and do not copy a filled object, whose copy may begin at another
    // offset.
    struct AlignedTable
    {
        explicit AlignedTable(size_t n) : raw(n + 8), count(n) {}
        double* data() { return reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(raw.data()) + 63) & ~uintptr_t(63)); }
        std::vector<double> raw;
        size_t count;
    };

    // Runs a pass with its table copied to a 64-byte boundary.
    void post(double* data, int32_t n, const std::vector<double>& t)
    {
        AlignedTable copy(t.size());
        std::memcpy(copy.data(), t.data(), t.size() * 8);
        codelets(GetParam()).post(data, n, copy.data());
    }
    void pre(const double* src, double* dst, int32_t n, const std::vector<double>& t)
    {
        AlignedTable copy(t.size());
        std::memcpy(copy.data(), t.data(), t.size() * 8);
        codelets(GetParam()).pre(src, dst, n, copy.data());
    }
};

TEST_P(FftRealPasses, PostAndPreFollowTheirFormulasInBothTableForms)
{
    // The order at which this level's family changes to the two-level table. The smaller orders in
    // the list cover the other form.
    const int32_t twoLevel = fftLevelLimits[level().family].twoLevelOrder;
    for (int32_t order : {5, 6, 7, 9, twoLevel}) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        // The passes work on n complex points, half the real length N. Order 5 means N = 32, n =
        // 16 and 32 doubles of data.
        const int32_t n = int32_t(1) << (order - 1);
        const int64_t bigN = 2 * int64_t(n);
        const std::vector<double> z = randomValues(2 * n, uint32_t(order));
        std::vector<long double> postWant(size_t(2 * n)), preWant(size_t(2 * n));
        using C = std::complex<long double>;
        // Bin k is combined with its mirror n - k, so both must be read from the untouched input
        // z. Bin 0 has no such partner in the array; its elements stay zero in both expected
        // vectors.
        for (int64_t k = 1; k < n; ++k) {
            const C zk(z[size_t(2 * k)], z[size_t(2 * k + 1)]);
            const C zm(z[size_t(2 * (n - k))], z[size_t(2 * (n - k) + 1)]);
            long double wr, wi;
            unitRoot(k, bigN, -1, wr, wi);
            const C w(wr, wi);
            const C x = (zk + std::conj(zm)) / 2.0L - C(0, 1) * w * (zk - std::conj(zm)) / 2.0L;
            // The inverse of the formula above, apart from the halving: applying x and then y
            // returns twice the original point.
            const C y = (zk + std::conj(zm)) + C(0, 1) * std::conj(w) * (zk - std::conj(zm));
            postWant[size_t(2 * k)] = x.real();
            postWant[size_t(2 * k + 1)] = x.imag();
            preWant[size_t(2 * k)] = y.real();
            preWant[size_t(2 * k + 1)] = y.imag();
        }
        DoubleBuffer data(z, 8);
        // Marker values in bin 0, which the pass must neither change nor mix into other bins. They
        // are set to 0 before the error is measured, to match the expected vector.
        data.data()[0] = 11.0;
        data.data()[1] = 12.0;
        post(data.data(), n, table(order, true));
        std::vector<double> got = data.values();
        EXPECT_EQ(got[0], 11.0) << "elements 0 and 1 are the driver's";
        EXPECT_EQ(got[1], 12.0);
        got[0] = got[1] = 0;
        EXPECT_LE(relativeError(got.data(), postWant), kTolerance);

        DoubleBuffer src(z), dst(2 * n, 8);
        dst.data()[0] = 11.0;
        dst.data()[1] = 12.0;
        // Built once and used for both pre runs, so a difference between them can come only from
        // working in place.
        const std::vector<double> preTable = table(order, false);
        pre(src.data(), dst.data(), n, preTable);
        EXPECT_TRUE(sameBits(src.values(), z)) << "src is only read";
        got = dst.values();
        EXPECT_EQ(got[0], 11.0);
        EXPECT_EQ(got[1], 12.0);
        DoubleBuffer same(z);
        pre(same.data(), same.data(), n, preTable);
        std::vector<double> inPlace = same.values();
        // In place, bin 0 still holds the values from z, while the separate destination held the
        // markers. Overwriting both elements limits the bit comparison to the bins the pass
        // computes.
        inPlace[0] = 11.0;
        inPlace[1] = 12.0;
        EXPECT_TRUE(sameBits(inPlace, got)) << "in place";
        got[0] = got[1] = 0;
        EXPECT_LE(relativeError(got.data(), preWant), kTolerance);
    }
}

// Z with Z[k] = conj Z[n - k] has no odd part: the post-pass leaves every bin as it was.
TEST_P(FftRealPasses, ConjugateSymmetricInputPassesThrough)
{
    for (int32_t order : {5, 6, 8}) {
        SCOPED_TRACE(order);
        const int32_t n = int32_t(1) << (order - 1);
        std::vector<double> z = randomValues(2 * n, uint32_t(order + 5));
        // Element n + 1 is the imaginary part of bin n/2. A number that equals its own conjugate
        // has no imaginary part, so it must be 0 for the input to be symmetric.
        z[size_t(n + 1)] = 0.0;  // bin n/2 is its own mirror
        // Fills the upper half from the lower: for n = 16, bins 9 to 15 become the conjugates of
        // bins 7 to 1. The difference term of the formula is then zero and x equals zk.
        for (int32_t k = n / 2 + 1; k < n; ++k) {
            z[size_t(2 * k)] = z[size_t(2 * (n - k))];
            z[size_t(2 * k + 1)] = -z[size_t(2 * (n - k) + 1)];
        }
        std::vector<double> out = z;
        post(out.data(), n, table(order, true));
        // Starts at element 2, since bin 0 is not part of the symmetry set up here.
        for (int32_t i = 2; i < 2 * n; ++i)
            EXPECT_NEAR(out[size_t(i)], z[size_t(i)], 1e-16) << i;
    }
}

// Googletest runs a TEST_P suite only once it is instantiated, so a new parameterised suite needs
// its own line here. The comparison across levels is a plain TEST that loops over the levels
// itself.
ZEK_FFT_ALL_LEVELS(FftComplexCodelets);
ZEK_FFT_ALL_LEVELS(FftRealCodelets);
ZEK_FFT_ALL_LEVELS(FftRealPasses);
