// The large-order path: its permutations, passes, block transform, recursive step and
// set-up as units, and the real transforms of the large orders against independent
// references (long-double FFTW, bins summed directly in long double, Parseval, single
// tones, round trips).
//
// Orders 16 to 24 run in every build. Orders 25 to 28 run only with ZEK_FFT_HUGE=1 in the
// environment; they need up to about 8 GiB of memory (see FftLargeHugeTransform).

#include "fft/FftLarge.h"
#include "fft/FftMemory.h"

#include "FftTransformTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

struct LargeMembers
{
    void (*forwardBlock)(double*, int64_t, const double*, double*, int32_t) noexcept;
    void (*inverseBlock)(double*, int64_t, const double*, double*, int32_t) noexcept;
    void (*radix4Forward)(double*, int32_t, int32_t, const double*) noexcept;
    void (*radix4Inverse)(double*, int32_t, int32_t, const double*) noexcept;
    void (*radix8Forward)(double*, int32_t, int32_t, const double*) noexcept;
    void (*radix8Inverse)(double*, int32_t, int32_t, const double*) noexcept;
    void (*reverseInPlace)(double*, int64_t, const uint32_t*) noexcept;
    void (*reverseCopy)(const double*, double*, int64_t, const uint32_t*) noexcept;
    void (*reverseTile)(double*, int64_t, const uint32_t*) noexcept;
    void (*gather)(const double*, double*, int64_t, int32_t, int32_t) noexcept;
    void (*scatter)(double*, const double*, int64_t, int32_t, int32_t, int32_t) noexcept;
    void (*forwardLevel)(const FftRealSpec*, double*, int32_t, int32_t, uint8_t*) noexcept;
    void (*inverseLevel)(const FftRealSpec*, double*, int32_t, int32_t, uint8_t*) noexcept;
    uint8_t* (*initLevel)(FftRealSpec*, int32_t, const double*, int32_t, int32_t, uint8_t*) noexcept;
};

#define ZEK_FFT_LARGE(L)                                                                               \
    {fftComplexCodeletForwardBlock##L, fftComplexCodeletInverseBlock##L, fftRadix4PassForward##L,      \
     fftRadix4PassInverse##L, fftRadix8PassForward##L, fftRadix8PassInverse##L, fftBitReverseInPlace##L, \
     fftBitReverseCopy##L, fftBitReverseTile##L, fftTileGather##L, fftTileScatter##L,                  \
     fftForwardLargeLevel##L, fftInverseLargeLevel##L, fftInitLargeLevel##L}
// Indexed like kFftLevels.
const LargeMembers kLarge[4] = {ZEK_FFT_LARGE(_L01), ZEK_FFT_LARGE(_L2), ZEK_FFT_LARGE(_L3), ZEK_FFT_LARGE(_L4)};
#undef ZEK_FFT_LARGE

// Points per split unit of a family: 2, or 4 at L4.
int64_t lanesOf(FftFamily family)
{
    return fftLevelLimits[family].pointsPerEntry;
}

int32_t firstLargeOrder(FftFamily family)
{
    return fftLevelLimits[family].middleMax + 1;
}

uint64_t reverseBits(uint64_t x, int32_t bits)
{
    uint64_t r = 0;
    for (int32_t i = 0; i < bits; ++i)
        r |= ((x >> i) & 1) << (bits - 1 - i);
    return r;
}

// Complex points: point i of `from` becomes point rev(i) of the result.
std::vector<double> plainBitReversal(const double* from, int32_t bits)
{
    const int64_t n = int64_t(1) << bits;
    std::vector<double> out(size_t(2 * n));
    for (int64_t i = 0; i < n; ++i) {
        const uint64_t r = reverseBits(uint64_t(i), bits);
        out[2 * r] = from[2 * i];
        out[2 * r + 1] = from[2 * i + 1];
    }
    return out;
}

// n points in the split layout of `lanes` lanes as interleaved points.
std::vector<double> splitToInterleaved(const double* p, int64_t n, int64_t lanes)
{
    std::vector<double> out(size_t(2 * n));
    for (int64_t i = 0; i < n; ++i) {
        const int64_t unit = 2 * lanes * (i / lanes), lane = i % lanes;
        out[size_t(2 * i)] = p[unit + lane];
        out[size_t(2 * i + 1)] = p[unit + lanes + lane];
    }
    return out;
}

std::vector<double> interleavedToSplit(const double* p, int64_t n, int64_t lanes)
{
    std::vector<double> out(size_t(2 * n));
    for (int64_t i = 0; i < n; ++i) {
        const int64_t unit = 2 * lanes * (i / lanes), lane = i % lanes;
        out[size_t(unit + lane)] = p[2 * i];
        out[size_t(unit + lanes + lane)] = p[2 * i + 1];
    }
    return out;
}

constexpr uint8_t kMarker = 0xCD;

bool allMarker(const void* p, int64_t bytes)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (int64_t i = 0; i < bytes; ++i)
        if (b[i] != kMarker)
            return false;
    return true;
}

// e^(-2 pi i a/n) in long double for any a, as the product of two table values (a split
// into its high and low halves of bits), so that huge n need only two small tables.
class LongDoubleRoots
{
public:
    explicit LongDoubleRoots(int32_t order) : order_(order), lowBits_(order / 2)
    {
        const int64_t low = int64_t(1) << lowBits_, high = int64_t(1) << (order - lowBits_);
        const long double n = std::ldexp(1.0L, order);
        for (int64_t a = 0; a < low; ++a)
            low_.push_back({cosl(2 * kPiL * a / n), -sinl(2 * kPiL * a / n)});
        for (int64_t a = 0; a < high; ++a)
            high_.push_back({cosl(2 * kPiL * (a * low) / n), -sinl(2 * kPiL * (a * low) / n)});
    }

    // (re, im) of e^(-2 pi i a/n), 0 <= a < n.
    void root(int64_t a, long double& re, long double& im) const
    {
        const Root& l = low_[size_t(a & ((int64_t(1) << lowBits_) - 1))];
        const Root& h = high_[size_t(a >> lowBits_)];
        re = h.re * l.re - h.im * l.im;
        im = h.re * l.im + h.im * l.re;
    }

    // Bin k (0 <= k <= n/2) of the forward DFT of n real samples, summed directly.
    std::pair<long double, long double> realBin(const double* x, int64_t k) const
    {
        const int64_t n = int64_t(1) << order_;
        long double re = 0, im = 0;
        int64_t a = 0;
        for (int64_t j = 0; j < n; ++j) {
            long double c, s;
            root(a, c, s);
            re += x[j] * c;
            im += x[j] * s;
            a += k;
            if (a >= n)
                a -= n;
        }
        return {re, im};
    }

private:
    struct Root
    {
        long double re, im;
    };
    int32_t order_, lowBits_;
    std::vector<Root> low_, high_;
};

// The packed spectrum's bin k (k = 0 and n/2 are the two real terms).
std::pair<double, double> packedBin(const double* y, int64_t n, int64_t k)
{
    if (k == 0)
        return {y[0], 0.0};
    if (k == n / 2)
        return {y[1], 0.0};
    return {y[2 * k], y[2 * k + 1]};
}

// Sum of squares of the samples, and the same energy from the packed spectrum (Parseval).
long double sampleEnergy(const double* x, int64_t n)
{
    long double e = 0;
    for (int64_t j = 0; j < n; ++j)
        e += (long double)x[j] * x[j];
    return e;
}

long double spectrumEnergy(const double* y, int64_t n)
{
    long double e = (long double)y[0] * y[0] + (long double)y[1] * y[1];
    for (int64_t i = 2; i < n; ++i)
        e += 2.0L * y[i] * y[i];
    return e / n;
}

// Tolerance relative to the largest magnitude, as in the other transform tests.
double tolerance(int32_t order)
{
    return 1.25e-16 * order;
}

// A record of one order and flag in memory the test owns. The set-up memory starts out
// all NaN bytes, so a table part the set-up leaves unwritten and a transform reads shows.
class LargeRecord
{
public:
    LargeRecord(const FftLevelMembers& level, int32_t order, int32_t flag)
    {
        int32_t specSize = 0, initSize = 0;
        EXPECT_EQ(level.getSizeReal(order, flag, 1, &specSize, &initSize, &workSize_), 0);
        spec_.assign(size_t(specSize), 0xFF);
        std::vector<uint8_t> init(static_cast<size_t>(initSize));
        work_.resize(size_t(workSize_));
        EXPECT_EQ(level.initReal(&record_, order, flag, 1, spec_.data(), init.data()), 0);
    }
    const FftRealSpec* get() const { return record_; }
    uint8_t* work() { return work_.data(); }

private:
    std::vector<uint8_t> spec_, work_;
    int32_t workSize_ = 0;
    FftRealSpec* record_ = nullptr;
};

bool hugeOrdersWanted()
{
    const char* v = std::getenv("ZEK_FFT_HUGE");
    return v && std::strcmp(v, "1") == 0;
}

using FftLargePermutation = FftLevelTest;
using FftLargePass = FftLevelTest;
using FftLargeBlock = FftLevelTest;
using FftLargeLevel = FftLevelTest;
using FftLargeInit = FftLevelTest;

} // namespace

// ---------------------------------------------------------------------------------------
// Permutations and tiles.

TEST_P(FftLargePermutation, IndexTableReversalsAreThePlainBitReversal)
{
    const LargeMembers& large = kLarge[GetParam()];
    // 8: the special case; 16: one block onto itself; 2^16 and 2^17: both visiting orders of
    // the copy.
    for (int32_t bits : {3, 4, 5, 10, 16, 17}) {
        SCOPED_TRACE(testing::Message() << "n = 2^" << bits);
        const int64_t n = int64_t(1) << bits;
        std::vector<uint32_t> table(size_t(n / 4 + 1));
        fftBuildBitRevTable(bits, table.data());
        const std::vector<double> x = randomValues(2 * n, uint32_t(bits));
        const std::vector<double> want = plainBitReversal(x.data(), bits);

        DoubleBuffer src(x), dst(2 * n);
        large.reverseCopy(src.data(), dst.data(), n, table.data());
        EXPECT_TRUE(sameBits(dst.values(), want)) << "copy";
        EXPECT_TRUE(sameBits(src.values(), x)) << "the copy's source is only read";

        for (int64_t offset : {0, 8}) {
            DoubleBuffer data(x, offset);
            large.reverseInPlace(data.data(), n, table.data());
            EXPECT_TRUE(sameBits(data.values(), want)) << "in place, offset " << offset;
        }
    }
}

TEST_P(FftLargePermutation, TileReversalIsThePlainBitReversalOfTheSameSize)
{
    const LargeMembers& large = kLarge[GetParam()];
    // 32 by 32 and 64 by 64 tiles are the path's; the small lists have no pairs or no self
    // entries beyond 0.
    for (int32_t bits : {2, 3, 4, 6, 10, 12}) {
        SCOPED_TRACE(testing::Message() << "n = 2^" << bits);
        const int64_t n = int64_t(1) << bits;
        std::vector<uint32_t> pairs(size_t(n / 4 + 1));
        fftBuildSwapPairs(bits, pairs.data());
        const std::vector<double> x = randomValues(2 * n, uint32_t(40 + bits));
        DoubleBuffer data(x);
        large.reverseTile(data.data(), n, pairs.data());
        EXPECT_TRUE(sameBits(data.values(), plainBitReversal(x.data(), bits)));
    }
    const std::vector<uint32_t> pairs = {0, 0};
    for (int64_t n : {0, 1, 2}) {
        std::vector<double> x = {1, 2, 3, 4};
        large.reverseTile(x.data(), n, pairs.data());
        EXPECT_EQ(x, (std::vector<double>{1, 2, 3, 4})) << "n = " << n << " does nothing";
    }
}

TEST_P(FftLargePermutation, GatherThenScatterIsTheIdentity)
{
    const LargeMembers& large = kLarge[GetParam()];
    const int64_t lanes = lanesOf(level().family);
    const int32_t rows = 16, cols = 32;
    const int64_t stride = 96, first = 32;  // points
    const int64_t arrayPoints = stride * rows;
    const std::vector<double> x = randomValues(2 * arrayPoints, 77);
    for (int64_t offset : {0, 8}) {
        SCOPED_TRACE(testing::Message() << "array offset " << offset);
        DoubleBuffer array(x, offset), tile(2 * rows * cols);
        large.gather(array.data() + 2 * first, tile.data(), stride, rows, cols);
        for (int32_t r = 0; r < rows; ++r)
            EXPECT_EQ(0, std::memcmp(tile.data() + 2 * r * cols, x.data() + 2 * (r * stride + first), 16 * cols))
                << "tile row " << r;

        DoubleBuffer back(std::vector<double>(x.size(), 0.0), offset);
        large.scatter(back.data() + 2 * first, tile.data(), stride, rows, cols, 0);
        std::vector<double> want(x.size(), 0.0);
        for (int32_t r = 0; r < rows; ++r)
            std::copy_n(x.begin() + 2 * (r * stride + first), 2 * cols, want.begin() + 2 * (r * stride + first));
        EXPECT_TRUE(sameBits(back.values(), want)) << "interleave 0 puts the points back unchanged";

        // A tile in the split layout comes back as interleaved points with interleave 1.
        for (int32_t r = 0; r < rows; ++r) {
            const std::vector<double> split = interleavedToSplit(x.data() + 2 * (r * stride + first), cols, lanes);
            std::copy(split.begin(), split.end(), tile.data() + 2 * r * cols);
        }
        DoubleBuffer converted(std::vector<double>(x.size(), 0.0), offset);
        large.scatter(converted.data() + 2 * first, tile.data(), stride, rows, cols, 1);
        EXPECT_TRUE(sameBits(converted.values(), want)) << "interleave 1 turns the split layout into points";
    }
}

// ---------------------------------------------------------------------------------------
// Passes.

namespace {

// Records of one pass for `span` butterflies, laid out as the passes read them: per run of
// `lanes` butterflies the powers 1..powers, each as lanes cosines then lanes negated
// sines. Butterfly q has the base twiddle e^(-2 pi i j/M) with j from `base`.
template <class Base>
std::vector<double> passRecords(int64_t span, int64_t lanes, int64_t powers, int64_t m, Base base)
{
    std::vector<double> out;
    for (int64_t q = 0; q < span; q += lanes) {
        for (int64_t t = 1; t <= powers; ++t) {
            std::vector<double> re, im;
            for (int64_t i = 0; i < lanes; ++i) {
                long double c, s;
                unitRoot(t * base(q + i), m, -1, c, s);
                re.push_back(double(c));
                im.push_back(double(s));
            }
            out.insert(out.end(), re.begin(), re.end());
            out.insert(out.end(), im.begin(), im.end());
        }
    }
    return out;
}

} // namespace

TEST_P(FftLargePass, OneGroupRadix4EqualsTheGeneralForm)
{
    const LargeMembers& large = kLarge[GetParam()];
    const int64_t lanes = lanesOf(level().family);
    // The last stage of a tile of tileCols columns over rows of cols points, tile number
    // `tile`: butterfly q = g tileCols + c has j = tile tileCols + g cols + c, M = 4 span
    // cols / tileCols.
    struct Case
    {
        int32_t span, tileCols, cols, tile;
    };
    for (const Case& c : {Case{16, 16, 16, 0}, Case{64, 16, 64, 1}, Case{128, 32, 512, 3}}) {
        SCOPED_TRACE(testing::Message() << "span " << c.span);
        const int64_t m = 4 * int64_t(c.span) * c.cols / c.tileCols;
        auto base = [&](int64_t q) { return c.tile * c.tileCols + (q / c.tileCols) * c.cols + q % c.tileCols; };
        const std::vector<double> two = passRecords(c.span / 2, lanes, 2, m, base);
        const std::vector<double> three = passRecords(c.span, lanes, 3, m, base);
        ASSERT_EQ(int64_t(two.size()), 2 * c.span) << "16 span bytes of records";

        const std::vector<double> x = randomValues(8 * c.span, uint32_t(c.span));
        for (bool inverse : {false, true}) {
            SCOPED_TRACE(inverse ? "inverse" : "forward");
            auto pass = inverse ? large.radix4Inverse : large.radix4Forward;
            DoubleBuffer records2(two), records3(three);
            DoubleBuffer last(x);
            pass(last.data(), c.span, 1, records2.data());
            std::vector<double> twice = x;
            twice.insert(twice.end(), x.begin(), x.end());
            DoubleBuffer general(twice);
            pass(general.data(), c.span, 2, records3.data());
            const std::vector<double> g = general.values();
            const std::vector<double> groupZero(g.begin(), g.begin() + 8 * c.span);
            EXPECT_TRUE(sameBits(std::vector<double>(g.begin() + 8 * c.span, g.end()), groupZero))
                << "every group reads the same records";
            std::vector<long double> want(groupZero.begin(), groupZero.end());
            EXPECT_LE(relativeError(last.data(), want), 4e-16);
        }
    }
}

TEST_P(FftLargePass, UnitRecordsGiveDftsOfTheLegsInBitReversedOrder)
{
    const LargeMembers& large = kLarge[GetParam()];
    const int64_t lanes = lanesOf(level().family);
    struct Case
    {
        const char* name;
        int32_t radix;
        bool inverse;
        void (*pass)(double*, int32_t, int32_t, const double*) noexcept;
    };
    const Case cases[] = {
        {"radix 4 forward", 4, false, large.radix4Forward},
        {"radix 4 inverse", 4, true, large.radix4Inverse},
        {"radix 8 forward", 8, false, large.radix8Forward},
        {"radix 8 inverse", 8, true, large.radix8Inverse},
    };
    const int32_t span = 16, count = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t bits = c.radix == 4 ? 2 : 3;
        std::vector<double> ones;
        for (int64_t r = 0; r < span / lanes * (c.radix - 1); ++r) {
            ones.insert(ones.end(), size_t(lanes), 1.0);
            ones.insert(ones.end(), size_t(lanes), 0.0);
        }
        DoubleBuffer records(ones);
        const int64_t points = int64_t(count) * c.radix * span;
        const std::vector<double> x = randomValues(2 * points, uint32_t(c.radix + c.inverse));
        DoubleBuffer tile(interleavedToSplit(x.data(), points, lanes));
        c.pass(tile.data(), span, count, records.data());
        const std::vector<double> got = splitToInterleaved(tile.data(), points, lanes);

        std::vector<long double> want(size_t(2 * points));
        for (int64_t g = 0; g < count; ++g) {
            for (int64_t q = 0; q < span; ++q) {
                for (int64_t v = 0; v < c.radix; ++v) {
                    long double re = 0, im = 0;
                    for (int64_t l = 0; l < c.radix; ++l) {
                        long double wr, wi;
                        unitRoot(v * int64_t(reverseBits(uint64_t(l), int32_t(bits))), c.radix, c.inverse ? 1 : -1, wr,
                                 wi);
                        const int64_t i = g * c.radix * span + l * span + q;
                        re += x[size_t(2 * i)] * wr - x[size_t(2 * i + 1)] * wi;
                        im += x[size_t(2 * i)] * wi + x[size_t(2 * i + 1)] * wr;
                    }
                    const int64_t o = g * c.radix * span + v * span + q;
                    want[size_t(2 * o)] = re;
                    want[size_t(2 * o + 1)] = im;
                }
            }
        }
        EXPECT_LE(relativeError(got.data(), want), 4e-16);

        for (int32_t none : {0, -1}) {
            DoubleBuffer untouched(x);
            c.pass(untouched.data(), span, none, records.data());
            EXPECT_TRUE(sameBits(untouched.values(), x)) << "count " << none << " changes nothing";
        }
    }
}

TEST(FftLargePassLevels, LevelFourGivesTheBitsOfLevelsZeroToThree)
{
    if (!fftLevelRunsHere(kFftLevels[3]))
        GTEST_SKIP() << "level 4 does not run on this processor";
    // Same values, each in its family's lane layout: the radix-8 pass, the radix-4 pass in
    // both forms, both directions.
    const int32_t span = 32;
    const int64_t points = 8 * span * 2;
    const std::vector<double> x = randomValues(2 * points, 5);
    auto base = [](int64_t q) { return q; };
    struct Case
    {
        const char* name;
        int32_t radix, count, powers, m;
        int32_t which;  // 0 radix-4 forward, 1 radix-4 inverse, 2 radix-8 forward, 3 radix-8 inverse
    };
    const Case cases[] = {
        {"radix 4, two groups", 4, 2, 3, 8 * span, 0},   {"radix 4, two groups, inverse", 4, 2, 3, 8 * span, 1},
        {"radix 4, last stage", 4, 1, 2, 4 * span, 0},   {"radix 4, last stage, inverse", 4, 1, 2, 4 * span, 1},
        {"radix 8, two groups", 8, 2, 7, 16 * span, 2},  {"radix 8, two groups, inverse", 8, 2, 7, 16 * span, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t records = c.count == 1 ? span / 2 : span;
        std::vector<std::vector<double>> results;
        for (int level : {0, 3}) {
            const int64_t lanes = lanesOf(kFftLevels[level].family);
            DoubleBuffer table(passRecords(records, lanes, c.powers, c.m, base));
            DoubleBuffer tile(interleavedToSplit(x.data(), points, lanes));
            const LargeMembers& large = kLarge[level];
            auto pass = std::vector{large.radix4Forward, large.radix4Inverse, large.radix8Forward,
                                    large.radix8Inverse}[size_t(c.which)];
            pass(tile.data(), span, c.count, table.data());
            results.push_back(splitToInterleaved(tile.data(), points, lanes));
        }
        EXPECT_TRUE(sameBits(results[0], results[1]));
    }
}

// ---------------------------------------------------------------------------------------
// Block transform.

TEST_P(FftLargeBlock, TurnsABitReversedRowIntoItsTransformAtEveryRowLength)
{
    const LargeMembers& large = kLarge[GetParam()];
    const int64_t lanes = lanesOf(level().family);
    const int32_t first = level().family == kFftFamilyL4 ? 14 : 11;
    const int32_t last = fftLevelLimits[level().family].rowLimit;
    for (int32_t m = first; m <= last; ++m) {
        SCOPED_TRACE(testing::Message() << "n = 2^" << m);
        const int64_t n = int64_t(1) << m;
        CodeletTables tables(level(), m);
        const std::vector<double> x = randomValues(2 * n, uint32_t(m));
        const std::vector<double> row = plainBitReversal(x.data(), m);
        for (bool inverse : {false, true}) {
            SCOPED_TRACE(inverse ? "inverse" : "forward");
            auto block = inverse ? large.inverseBlock : large.forwardBlock;
            DoubleBuffer scratch(2 * n);
            std::memset(static_cast<void*>(scratch.data()), kMarker, size_t(16 * n));

            DoubleBuffer points(row);
            block(points.data(), n, tables.twiddles(), scratch.data(), 1);
            EXPECT_LE(relativeError(points.data(), referenceComplex(x.data(), n, inverse ? 1 : -1)), tolerance(m + 1));
            EXPECT_TRUE(allMarker(scratch.data(), 16 * n)) << "an aligned row is its own working array";

            DoubleBuffer split(row);
            block(split.data(), n, tables.twiddles(), scratch.data(), 0);
            EXPECT_TRUE(sameBits(splitToInterleaved(split.data(), n, lanes), points.values()))
                << "flag 0 leaves the same values in the split layout";

            // A row half a vector off its alignment goes through the scratch buffer.
            DoubleBuffer offRow(row, 4 * lanes);
            block(offRow.data(), n, tables.twiddles(), scratch.data(), 0);
            EXPECT_TRUE(sameBits(offRow.values(), split.values())) << "unaligned row, split layout";
            EXPECT_FALSE(allMarker(scratch.data(), 16 * n));
            DoubleBuffer offPoints(row, 4 * lanes);
            block(offPoints.data(), n, tables.twiddles(), scratch.data(), 1);
            EXPECT_TRUE(sameBits(offPoints.values(), points.values())) << "unaligned row, interleaved";
        }
    }
}

// ---------------------------------------------------------------------------------------
// The recursive step, as the largest order runs it at depth 1.

TEST_P(FftLargeLevel, DepthOneStepTransformsABitReversedRowIntoTheSplitLayout)
{
    const LargeMembers& large = kLarge[GetParam()];
    const FftFamily family = level().family;
    const int64_t lanes = lanesOf(family);
    const int32_t h = 27 - fftLargeSplitBits[family][27];  // the rows of order 28
    ASSERT_LE(h - fftLargeSplitBits[family][h], fftLevelLimits[family].rowLimit);
    const int64_t n = int64_t(1) << h;

    DoubleBuffer sine(n / 2 + 16);
    fftBuildSineTable(h + 1, sine.data());
    FftRealSpec spec{};
    DoubleBuffer memory(2 * n + n);  // the block table (under 16 n bytes) and the region (8 n)
    uint8_t* const start = reinterpret_cast<uint8_t*>(memory.data());
    uint8_t* const end = large.initLevel(&spec, h, sine.data(), h + 1, 1, start);
    EXPECT_EQ(spec.outerTwiddles[0], nullptr);
    EXPECT_EQ(reinterpret_cast<const double*>(spec.codeletTwiddles), memory.data());
    ASSERT_NE(spec.outerTwiddles[1], nullptr);
    EXPECT_EQ(end, reinterpret_cast<const uint8_t*>(spec.outerTwiddles[1]) + 8 * n);
    ASSERT_LE(end, start + 24 * n);
    std::vector<uint8_t> work(size_t(spec.workBufferSize) + 64);
    uint8_t* const aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(work.data()) + 63) & ~uintptr_t(63));

    const std::vector<double> x = randomValues(2 * n, 1234);
    const std::vector<double> row = plainBitReversal(x.data(), h);
    for (bool inverse : {false, true}) {
        SCOPED_TRACE(inverse ? "inverse" : "forward");
        auto step = inverse ? large.inverseLevel : large.forwardLevel;
        spec.forwardScaled = spec.inverseScaled = 0;
        DoubleBuffer data(row);
        step(&spec, data.data(), h, 1, aligned);
        const std::vector<double> got = splitToInterleaved(data.data(), n, lanes);
        EXPECT_LE(relativeError(got.data(), referenceComplex(x.data(), n, inverse ? 1 : -1)), tolerance(h + 1));

        // Scaling by a power of two is exact, so scaling every row once gives the bits of
        // the unscaled result halved.
        (inverse ? spec.inverseScaled : spec.forwardScaled) = 1;
        spec.factor = 0.5;
        DoubleBuffer scaled(row);
        step(&spec, scaled.data(), h, 1, aligned);
        std::vector<double> half = data.values();
        for (double& v : half)
            v *= 0.5;
        EXPECT_TRUE(sameBits(scaled.values(), half));
    }
}

// ---------------------------------------------------------------------------------------
// Set-up.

TEST_P(FftLargeInit, RecordFieldsAndTablesFitTheQueriedSizes)
{
    const FftFamily family = level().family;
    const FftLevelLimits& limits = fftLevelLimits[family];
    for (int32_t order = firstLargeOrder(family); order <= 22; ++order) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        const int32_t h = order - 1;
        int32_t specSize = 0, initSize = 0, workSize = 0;
        ASSERT_EQ(level().getSizeReal(order, 1, 1, &specSize, &initSize, &workSize), 0);
        constexpr int64_t kGuard = 256, kOffset = 13;
        std::vector<uint8_t> spec(size_t(specSize + 2 * kGuard), kMarker), init(static_cast<size_t>(initSize));
        uint8_t* const window = spec.data() + kGuard + kOffset;
        FftRealSpec* record = nullptr;
        ASSERT_EQ(level().initReal(&record, order, 1, 1, window, init.data()), 0);
        EXPECT_TRUE(allMarker(spec.data(), kGuard + kOffset));
        EXPECT_TRUE(allMarker(window + specSize, kGuard - kOffset)) << "the tables stay inside the queried size";

        const uint8_t* const base = reinterpret_cast<const uint8_t*>(record);
        EXPECT_EQ(record->id, 9u);
        EXPECT_EQ(record->forwardScaled, 1u);
        EXPECT_EQ(record->workBufferSize, workSize - 64) << "the query adds 64 bytes of slack";
        EXPECT_GE(record->workBufferSize, h >= limits.tileThreshold ? limits.largeWorkMin : 0);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(record->bitReversal), base + 136);
        const int32_t inner = h - fftLargeSplitBits[family][h];
        const uint8_t* const block = reinterpret_cast<const uint8_t*>(record->codeletTwiddles);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
        ASSERT_LE(inner, limits.rowLimit) << "no depth 1 up to order 22";
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(record->outerTwiddles[0]), block + (int64_t(16) << inner));
        EXPECT_EQ(record->outerTwiddles[1], nullptr);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(record->postTable),
                  reinterpret_cast<const uint8_t*>(record->outerTwiddles[0]) + (int64_t(8) << h));
        // The bit-reversal table, or the tile table: entry m names the partner tile's column.
        const uint32_t* const table = record->bitReversal;
        if (h < limits.tileThreshold) {
            EXPECT_EQ(table[1], 2u << (h - 3));
        } else {
            EXPECT_EQ(table[1], uint32_t(1) << (h - limits.tileBits - 1));
        }
    }
}

// ---------------------------------------------------------------------------------------
// Real transforms of the large orders.

namespace {

struct OrderCase
{
    int level;
    int32_t order;
};

void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << kFftLevels[c.level].name << " order " << c.order;
}

std::vector<OrderCase> ordersUpTo(int32_t from, int32_t to)
{
    std::vector<OrderCase> cases;
    for (int level = 0; level < 4; ++level)
        for (int32_t order = std::max(from, firstLargeOrder(kFftLevels[level].family)); order <= to; ++order)
            cases.push_back({level, order});
    return cases;
}

// Where the scaling and the tone are checked: each level's first large order and order 22
// (the split into 2^8 rows). The rows scaled inside the recursive step are checked by
// FftLargeLevel.
std::vector<OrderCase> scalingOrders()
{
    std::vector<OrderCase> cases;
    for (int level = 0; level < 4; ++level) {
        cases.push_back({level, firstLargeOrder(kFftLevels[level].family)});
        cases.push_back({level, 22});
    }
    return cases;
}

std::string orderCaseName(const testing::TestParamInfo<OrderCase>& info)
{
    return std::string(kFftLevels[info.param.level].name) + "_order" + std::to_string(info.param.order);
}

// Up to this order the whole result is checked against long-double FFTW; above it (FFTW
// in long double takes seconds there) a sample of bins or samples summed directly.
constexpr int32_t kFullReferenceMax = 20;

// Long-double reference values of one input. Each level's case of an order transforms the
// same input (it depends only on the order and the seed), and the direct sums cost most of a
// large case's time: they are summed once per input and kind, and shared by the levels.
struct SampledReference
{
    long double scale;
    std::vector<std::pair<long double, long double>> values;
};

enum class ReferenceKind { bins, samples };

template <class Sum>
const SampledReference& sharedReference(ReferenceKind kind, const std::vector<double>& input, Sum sum)
{
    static std::map<std::tuple<ReferenceKind, size_t, size_t>, SampledReference> references;
    const std::string_view bytes(reinterpret_cast<const char*>(input.data()), input.size() * sizeof(double));
    const auto key = std::make_tuple(kind, input.size(), std::hash<std::string_view>{}(bytes));
    auto found = references.find(key);
    if (found == references.end())
        found = references.emplace(key, sum()).first;
    return found->second;
}

class FftLargeTransformBase : public testing::TestWithParam<OrderCase>
{
protected:
    const FftLevelMembers& level() const { return kFftLevels[GetParam().level]; }
    int32_t order() const { return GetParam().order; }
    int64_t n() const { return int64_t(1) << order(); }

    void SetUp() override
    {
        if (!fftLevelRunsHere(level()))
            GTEST_SKIP() << level().name << ": this processor lacks its instructions";
    }

    // The transform of `in` out of place, then in place with the same bits; the source of
    // the first call unchanged.
    std::vector<double> bothWays(LargeRecord& record, const std::vector<double>& in, bool inverse)
    {
        auto transform = inverse ? level().inverseReal : level().forwardReal;
        std::vector<double> src = in, out(in.size());
        EXPECT_EQ(transform(src.data(), out.data(), record.get(), record.work()), 0);
        EXPECT_TRUE(sameBits(src, in)) << "the source is only read";
        EXPECT_EQ(transform(src.data(), src.data(), record.get(), record.work()), 0);
        EXPECT_TRUE(sameBits(src, out)) << "in place gives the bits of out of place";
        return out;
    }

    // A sample of bins of y (0, n/2 and four others) against sums over x in long double,
    // relative to sqrt(sum x^2), the size of a typical bin.
    void expectSampledBins(const std::vector<double>& x, const std::vector<double>& y)
    {
        const std::vector<int64_t> bins = {0, n() / 2, 1, n() / 4 + 1, n() / 3, n() / 2 - 1};
        const SampledReference& reference = sharedReference(ReferenceKind::bins, x, [&] {
            const LongDoubleRoots roots(order());
            SampledReference r{sqrtl(sampleEnergy(x.data(), n())), {}};
            for (int64_t k : bins)
                r.values.push_back(roots.realBin(x.data(), k));
            return r;
        });
        for (size_t i = 0; i < bins.size(); ++i) {
            const auto [re, im] = reference.values[i];
            const auto [gotRe, gotIm] = packedBin(y.data(), n(), bins[i]);
            EXPECT_LE(fabsl(gotRe - re) / reference.scale, tolerance(order())) << "bin " << bins[i] << " real part";
            EXPECT_LE(fabsl(gotIm - im) / reference.scale, tolerance(order())) << "bin " << bins[i] << " imaginary part";
        }
    }

    // A sample of the unnormalised inverse of the packed spectrum y, summed directly,
    // relative to sqrt(n sum |Y|^2), the size of a typical sample.
    void expectSampledSamples(const std::vector<double>& y, const std::vector<double>& x)
    {
        const std::vector<int64_t> samples = {0, 1, n() / 2 + 1, n() / 3, n() - 1};
        const SampledReference& reference = sharedReference(ReferenceKind::samples, y, [&] {
            const LongDoubleRoots roots(order());
            SampledReference r{sqrtl(spectrumEnergy(y.data(), n())) * n(), {}};
            for (int64_t j : samples) {
                long double sum = (long double)y[0] + ((j % 2) ? -1.0L : 1.0L) * y[1];
                int64_t a = j;
                for (int64_t k = 1; k < n() / 2; ++k) {
                    long double c, s;
                    roots.root(a, c, s);  // (cos, -sin): Re(Y e^(+i angle)) = re c + im s
                    sum += 2 * (y[size_t(2 * k)] * c + y[size_t(2 * k + 1)] * s);
                    a = (a + j) & (n() - 1);
                }
                r.values.push_back({sum, 0.0L});
            }
            return r;
        });
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_LE(fabsl(x[size_t(samples[i])] - reference.values[i].first) / reference.scale, tolerance(order()))
                << "sample " << samples[i];
    }

    // x = cos(2 pi k0 j/n) has n/2 at bin k0 and nothing elsewhere.
    void expectSingleTone(LargeRecord& record, int64_t k0)
    {
        const LongDoubleRoots roots(order());
        std::vector<double> x(static_cast<size_t>(n()));
        int64_t a = 0;
        for (int64_t j = 0; j < n(); ++j) {
            long double c, s;
            roots.root(a, c, s);
            x[size_t(j)] = double(c);
            a = (a + k0) & (n() - 1);
        }
        std::vector<double> y(x.size());
        ASSERT_EQ(level().forwardReal(x.data(), y.data(), record.get(), record.work()), 0);
        double worst = 0;
        int64_t worstAt = 0;
        for (int64_t k = 0; k <= n() / 2; ++k) {
            const auto [re, im] = packedBin(y.data(), n(), k);
            const double error = std::max(std::fabs(re - (k == k0 ? double(n() / 2) : 0.0)), std::fabs(im));
            if (error > worst) {
                worst = error;
                worstAt = k;
            }
        }
        EXPECT_LE(worst / double(n() / 2), tolerance(order())) << "bin " << worstAt;
    }

    void expectRoundTrip(const std::vector<double>& back, const std::vector<double>& x, double gain)
    {
        double worst = 0;
        size_t worstAt = 0;
        for (size_t j = 0; j < x.size(); ++j) {
            const double error = std::fabs(back[j] - gain * x[j]);
            if (error > worst) {
                worst = error;
                worstAt = j;
            }
        }
        EXPECT_LE(worst, tolerance(order()) * gain) << "sample " << worstAt;
    }
};

using FftLargeTransform = FftLargeTransformBase;
using FftLargeScaling = FftLargeTransformBase;
using FftLargeHugeTransform = FftLargeTransformBase;

} // namespace

TEST_P(FftLargeTransform, ForwardMatchesTheReferenceInPlaceAndOutOfPlace)
{
    LargeRecord record(level(), order(), 8);
    const std::vector<double> x = randomValues(n(), uint32_t(order()));
    const std::vector<double> y = bothWays(record, x, false);
    if (order() <= kFullReferenceMax)
        EXPECT_LE(relativeError(y.data(), referenceRealForward(x.data(), n())), tolerance(order()));
    else
        expectSampledBins(x, y);
    const long double energy = sampleEnergy(x.data(), n());
    EXPECT_LE(fabsl(spectrumEnergy(y.data(), n()) - energy) / energy, 1e-13) << "Parseval";
}

TEST_P(FftLargeTransform, InverseMatchesTheReferenceInPlaceAndOutOfPlace)
{
    LargeRecord record(level(), order(), 8);
    const std::vector<double> y = randomValues(n(), uint32_t(order() + 50));
    const std::vector<double> x = bothWays(record, y, true);
    if (order() <= kFullReferenceMax)
        EXPECT_LE(relativeError(x.data(), referenceRealInverse(y.data(), n())), tolerance(order()));
    else
        expectSampledSamples(y, x);
    const long double energy = spectrumEnergy(y.data(), n()) * n() * n();
    EXPECT_LE(fabsl(sampleEnergy(x.data(), n()) - energy) / energy, 1e-13) << "Parseval";
}

// Every level from its first large order to 24: the start of the large road, the tiled
// reversal and its copy-first form, each change of the split bits, the two-level real
// tables, and (L01, order 24) the recursive step.
INSTANTIATE_TEST_SUITE_P(Orders16To24, FftLargeTransform, testing::ValuesIn(ordersUpTo(16, 24)), orderCaseName);

// Forward then inverse returns the input with each flag, and n times the input with none.
// A forward scale of 1/n gives the bits of the unscaled spectrum times 1/n (scaling by a
// power of two is exact), so the factor is applied exactly once.
TEST_P(FftLargeScaling, ScaleFlagsApplyTheFactorOnce)
{
    const std::vector<double> x = randomValues(n(), uint32_t(order() + 9));
    std::vector<double> unscaled(x.size());
    {
        LargeRecord record(level(), order(), 8);
        ASSERT_EQ(level().forwardReal(x.data(), unscaled.data(), record.get(), record.work()), 0);
        std::vector<double> back(x.size());
        ASSERT_EQ(level().inverseReal(unscaled.data(), back.data(), record.get(), record.work()), 0);
        expectRoundTrip(back, x, double(n()));
    }
    for (int32_t flag : {1, 2, 4}) {
        SCOPED_TRACE(testing::Message() << "flag " << flag);
        LargeRecord record(level(), order(), flag);
        std::vector<double> y(x.size());
        ASSERT_EQ(level().forwardReal(x.data(), y.data(), record.get(), record.work()), 0);
        if (flag == 1) {
            std::vector<double> want = unscaled;
            for (double& v : want)
                v *= 1.0 / double(n());
            EXPECT_TRUE(sameBits(y, want));
        }
        ASSERT_EQ(level().inverseReal(y.data(), y.data(), record.get(), record.work()), 0);
        expectRoundTrip(y, x, 1.0);
    }
}

TEST_P(FftLargeScaling, SingleToneLandsInItsBin)
{
    LargeRecord record(level(), order(), 8);
    expectSingleTone(record, n() / 8 + 5);
}

INSTANTIATE_TEST_SUITE_P(Orders, FftLargeScaling, testing::ValuesIn(scalingOrders()), orderCaseName);

// Orders 25 to 28, only with ZEK_FFT_HUGE=1 in the environment. Memory at order m, with
// N = 2^m doubles: the record about 4 N bytes, the set-up's sine table 2 N bytes (released
// after the set-up), and up to four arrays of 8 N bytes: about 36 N bytes at the peak, that
// is 1.2 GiB at order 25, 2.3 GiB at 26, 4.5 GiB at 27 and 9 GiB at 28. The work buffer is
// under 1 MiB.
TEST_P(FftLargeHugeTransform, MatchesTheReferencesInPlaceAndOutOfPlace)
{
    if (!hugeOrdersWanted())
        GTEST_SKIP() << "orders 25 to 28 run with ZEK_FFT_HUGE=1";
    LargeRecord record(level(), order(), 8);
    {
        const std::vector<double> x = randomValues(n(), uint32_t(order()));
        const std::vector<double> y = bothWays(record, x, false);
        expectSampledBins(x, y);
        const long double energy = sampleEnergy(x.data(), n());
        EXPECT_LE(fabsl(spectrumEnergy(y.data(), n()) - energy) / energy, 1e-13) << "Parseval";
        expectRoundTrip(bothWays(record, y, true), x, double(n()));
    }
    expectSingleTone(record, n() / 8 + 5);
}

INSTANTIATE_TEST_SUITE_P(Orders25To28, FftLargeHugeTransform, testing::ValuesIn(ordersUpTo(25, 28)), orderCaseName);

ZEK_FFT_ALL_LEVELS(FftLargePermutation);
ZEK_FFT_ALL_LEVELS(FftLargePass);
ZEK_FFT_ALL_LEVELS(FftLargeBlock);
ZEK_FFT_ALL_LEVELS(FftLargeLevel);
ZEK_FFT_ALL_LEVELS(FftLargeInit);
