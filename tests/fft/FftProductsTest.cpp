/*
 * Tests the packed and complex spectrum multiplications of the four transform families bit for bit
 * against plain scalar loops. Seeded pseudo-random vectors go through a plain loop to give the
 * wanted values, and the same data are copied into canary-guarded arrays at a chosen alignment, on
 * which the routine under test runs. The test parameter selects a row in a table of function
 * pointers, and that row also says in which order the family adds its products. Further tests
 * cover aliased arrays, refused arguments and the fourth family's kernel called directly with
 * explicit prefetch distances.
 */
#include "fft/FftProducts.h"
#include "fft/FftStatus.h"
#include "Platform/AlignedMemory.h"

#include "FftTestLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// The product members of each family, in the order of kFftLevels.
struct ProductMembers
{
    // The length counts doubles, not complex numbers: a packed spectrum of 8 holds two real terms
    // and three complex pairs. The result is a status code.
    int32_t (*mulPacked)(const double*, const double*, double*, int32_t) noexcept;
    // The second pointer is both a factor and the destination, hence one pointer fewer.
    int32_t (*mulPackedInPlace)(const double*, double*, int32_t) noexcept;
    // The two complex kernels return nothing, so unlike the packed forms they cannot report a bad
    // argument.
    void (*mulComplex)(const double*, const double*, double*, uint32_t) noexcept;
    void (*mulComplexInPlace)(const double*, double*, uint32_t) noexcept;
    // The third array is read as well as written, since it holds the running sum on entry. The
    // count is in complex numbers, so 3 means arrays of 6 doubles.
    int32_t (*addProductComplex)(const double*, const double*, double*, int32_t) noexcept;
    bool productBeforeSum;  // L4 adds the whole product to the old value in one addition
};

// L is pasted onto each name, so _L2 yields fftMulPacked_L2 and its companions. The braces match
// ProductMembers by position, so a new field there needs its entry here in the same place.
#define ZEK_FFT_PRODUCTS(L, wholeFirst) \
    {fftMulPacked##L, fftMulPackedInPlace##L, fftMulComplex##L, fftMulComplexInPlace##L, fftAddProductComplex##L, wholeFirst}
// The test parameter is used directly as the row number, so moving a row would pair a parameter
// with another family's functions and summation order.
const ProductMembers kProducts[4] = {
    ZEK_FFT_PRODUCTS(_L01, false),
    ZEK_FFT_PRODUCTS(_L2, false),
    ZEK_FFT_PRODUCTS(_L3, false),
    ZEK_FFT_PRODUCTS(_L4, true),
};
#undef ZEK_FFT_PRODUCTS

// Both parameterised suites below are aliases of this one class, so anything added here reaches
// both.
class FftProductTest : public FftLevelTest
{
protected:
    // The index is not checked: GetParam() has to lie in 0 to 3.
    const ProductMembers& products() const { return kProducts[GetParam()]; }
};

// Comparing bits instead of values tells +0 from -0 and lets a NaN equal an identical NaN, neither
// of which == does.
uint64_t bitsOf(double v)
{
    // memcpy is the well-defined way to read the representation; a pointer cast would break the
    // aliasing rules.
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}

// Eight doubles are 64 bytes, one full alignment step, so the offset alone decides how the data
// are aligned. Another size has to stay a multiple of 8.
constexpr size_t kGuard = 8;  // doubles on each side: keeps the array's base 64-byte aligned
// randomValues stays below 24 in magnitude and one complex product of such values below 2 * 24 *
// 24 = 1152, so neither can be mistaken for this value.
const double kCanary = -1234.5678;

// An array of doubles that starts `offset` doubles past a 64-byte boundary, with canary
// doubles around it that no call may touch.
class Guarded
{
public:
    // Guarded(4, 1) allocates 2 * 8 + 1 + 4 = 21 doubles: 0 to 8 are canaries, 9 to 12 the data,
    // 13 to 20 canaries again. The offset thus lengthens the leading guard.
    Guarded(size_t count, size_t offset) : count_(count), offset_(offset), total_(2 * kGuard + offset + count)
    {
        block_ = static_cast<double*>(platform::alignedAllocate(total_ * sizeof(double), 64));
        // The data part is filled too, so an array that was not assigned still shows a stray write
        // inside it. The tests of refused arguments depend on this.
        for (size_t i = 0; i < total_; ++i)
            block_[i] = kCanary;
    }
    ~Guarded() { platform::alignedFree(block_); }
    // The destructor frees the block, so a copy would free it a second time.
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    double* data() { return block_ + kGuard + offset_; }
    std::vector<double> values() const
    {
        return std::vector<double>(block_ + kGuard + offset_, block_ + kGuard + offset_ + count_);
    }
    // Reads count_ doubles from v, which has to hold at least that many.
    void assign(const std::vector<double>& v) { std::memcpy(data(), v.data(), count_ * sizeof(double)); }

    bool guardsIntact() const
    {
        // Looks at each double outside the data part, the offset gap included. For Guarded(4, 1)
        // that is i < 9 or i >= 13.
        for (size_t i = 0; i < total_; ++i)
            if ((i < kGuard + offset_ || i >= kGuard + offset_ + count_) && bitsOf(block_[i]) != bitsOf(kCanary))
                return false;
        return true;
    }

private:
    size_t count_;
    size_t offset_;
    size_t total_;
    double* block_;
};

// Signed values over several binades, so that summation order shows in the last bits.
std::vector<double> randomValues(size_t count, uint32_t seed)
{
    std::vector<double> v(count);
    // The arithmetic is unsigned 64-bit and wraps, so one seed gives the same sequence on each
    // run. Tests use different seeds for their factors to keep the arrays unrelated.
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (double& d : v) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        // The shift leaves 53 bits, which a double holds exactly, and the divisor is 2^53, so unit
        // is exact and stays below 1.
        const double unit = double(x >> 11) * (1.0 / 9007199254740992.0);  // [0, 1)
        // Three bits give 0 to 7, shifted to the range -3 to 4.
        const int scale = int((x >> 3) & 7) - 3;
        // The magnitude is 0.5 to just under 1.5, times 2^scale: from 0.0625 at scale -3 to below
        // 24 at scale 4. It is not zero, and a negative scale divides because shifting by a
        // negative count is undefined.
        d = (x & 1 ? -1.0 : 1.0) * (0.5 + unit) * (scale < 0 ? 1.0 / double(1 << -scale) : double(1 << scale));
    }
    return v;
}

// The packed product evaluated plainly: the real terms as reals, every other pair as
// (ar br - ai bi, ai br + ar bi).
std::vector<double> plainMulPacked(const std::vector<double>& a, const std::vector<double>& b)
{
    // Needs at least one element, and b as long as a. With a = {1, 2, 3, 4} and b = {5, 6, 7, 8}
    // the result is {5, 12, 21 - 32 = -11, 28 + 24 = 52}.
    const size_t len = a.size();
    std::vector<double> r(len);
    r[0] = a[0] * b[0];
    // An odd length has no second real term, so its pairs begin at element 1: length 5 has pairs
    // (1, 2) and (3, 4), length 4 just (2, 3).
    size_t start = 1;
    if (len % 2 == 0) {
        r[1] = a[1] * b[1];
        start = 2;
    }
    for (size_t k = start; k + 1 < len; k += 2) {
        const double ar = a[k], ai = a[k + 1], br = b[k], bi = b[k + 1];
        // Both products are rounded before the subtraction. The bitwise comparison depends on
        // that: a fused multiply-add here or in a kernel could change the last bit.
        r[k] = ar * br - ai * bi;
        r[k + 1] = ai * br + ar * bi;
    }
    return r;
}

// srcDst += src1 * src2 evaluated plainly in the order of the family.
std::vector<double> plainAddProduct(const std::vector<double>& a, const std::vector<double>& b, std::vector<double> d,
                                    bool productBeforeSum)
{
    // d is a copy, so the caller keeps the old sums and can evaluate both orders from the same
    // start.
    for (size_t k = 0; k + 1 < d.size(); k += 2) {
        const double ar = a[k], ai = a[k + 1], br = b[k], bi = b[k + 1];
        if (productBeforeSum) {
            // The orders round differently. Take d = 2^53, ar * br = 1 and ai * bi = -1: here the
            // product is 2 and the sum 2^53 + 2, while the other branch rounds 2^53 + 1 back to
            // 2^53 twice.
            d[k] = d[k] + (ar * br - ai * bi);
            d[k + 1] = d[k + 1] + (ai * br + ar * bi);
        } else {
            d[k] = (d[k] + ar * br) - ai * bi;
            d[k + 1] = (d[k + 1] + ai * br) + ar * bi;
        }
    }
    return d;
}

// Bitwise equality, reporting the first element that differs.
::testing::AssertionResult sameBits(const std::vector<double>& got, const std::vector<double>& want)
{
    // The length comes from want, so got must have at least as many elements.
    for (size_t i = 0; i < want.size(); ++i)
        if (bitsOf(got[i]) != bitsOf(want[i]))
            return ::testing::AssertionFailure() << "element " << i << ": " << got[i] << " instead of " << want[i];
    return ::testing::AssertionSuccess();
}

// Packed lengths: 1 to 9 (real terms only, DC and Nyquist with none, one or more complex
// pairs, odd lengths without Nyquist), the convolution's powers of two and odd neighbours.
const int32_t kPackedLengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 32, 682, 683, 1024, 1025};

// Complex counts: 1 to 9 around every step and tail of the loops, 682/683 on either side
// of the level-4 prefetch switch, a long run of both.
const int32_t kComplexLengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 100, 682, 683, 1000};

} // namespace

using FftMulPacked = FftProductTest;

// Runs 16 lengths with 8 alignments each. The sources are compared afterwards as well, since a
// kernel that wrote to them could still produce the right product.
TEST_P(FftMulPacked, MatchesThePlainProductAtEveryLengthAndAlignment)
{
    for (int32_t len : kPackedLengths) {
        const std::vector<double> a = randomValues(size_t(len), 1), b = randomValues(size_t(len), 2);
        const std::vector<double> want = plainMulPacked(a, b);
        // Each array 16-byte aligned or 8 bytes past it.
        for (int form = 0; form < 8; ++form) {
            SCOPED_TRACE(testing::Message() << "len " << len << ", offsets " << (form & 1) << (form >> 1 & 1) << (form >> 2));
            // The three bits of form are the three offsets: form 5 puts src1 and dst 8 bytes off
            // and leaves src2 aligned.
            Guarded s1(size_t(len), size_t(form & 1)), s2(size_t(len), size_t(form >> 1 & 1)), dst(size_t(len), size_t(form >> 2));
            s1.assign(a);
            s2.assign(b);
            // ASSERT leaves the test at the first wrong status or product; the EXPECT checks after
            // it let the remaining forms run.
            ASSERT_EQ(products().mulPacked(s1.data(), s2.data(), dst.data(), len), kFftOk);
            ASSERT_TRUE(sameBits(dst.values(), want));
            EXPECT_TRUE(sameBits(s1.values(), a));
            EXPECT_TRUE(sameBits(s2.values(), b));
            EXPECT_TRUE(s1.guardsIntact() && s2.guardsIntact() && dst.guardsIntact());
        }
    }
}

// The wanted values come from separate vectors, so a routine that overwrites a factor before
// reading it, for example the real part before the imaginary part is computed, shows up as a wrong
// element.
TEST_P(FftMulPacked, DestinationMayBeEitherSourceOrBoth)
{
    enum Alias { kDstIsSrc1, kDstIsSrc2, kAllThree };
    struct Case
    {
        const char* name;
        Alias alias;
        size_t offset;
    };
    const Case cases[] = {
        {"dst = src1, aligned",          kDstIsSrc1, 0},
        {"dst = src1, 8 bytes off",      kDstIsSrc1, 1},
        {"dst = src2, aligned",          kDstIsSrc2, 0},
        {"dst = src2, 8 bytes off",      kDstIsSrc2, 1},
        {"dst = src1 = src2, aligned",   kAllThree,  0},
        {"dst = src1 = src2, 8 off",     kAllThree,  1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t len : {1, 2, 3, 4, 5, 8, 682, 683}) {
            SCOPED_TRACE(testing::Message() << "len " << len);
            const std::vector<double> a = randomValues(size_t(len), 3);
            // With all three pointers equal the product is a square, so the reference has to use
            // the same values for both factors.
            const std::vector<double> b = c.alias == kAllThree ? a : randomValues(size_t(len), 4);
            const std::vector<double> want = plainMulPacked(a, b);

            // The other array gets the opposite offset, so the two differ in alignment by 8 bytes
            // in each case. In the all-three cases it stays unused and keeps its canaries.
            Guarded inOut(size_t(len), c.offset), other(size_t(len), 1 - c.offset);
            double* dst = inOut.data();
            // Both sources start out as the destination; the branches below redirect the one that
            // is not aliased.
            const double* src1 = dst;
            const double* src2 = dst;
            if (c.alias == kDstIsSrc1) {
                inOut.assign(a);
                other.assign(b);
                src2 = other.data();
            } else {
                // Serves two cases: dst = src2, where this is the second factor, and all three
                // equal, where b is a copy of a.
                inOut.assign(b);
                if (c.alias == kDstIsSrc2) {
                    other.assign(a);
                    src1 = other.data();
                }
            }
            ASSERT_EQ(products().mulPacked(src1, src2, dst, len), kFftOk);
            ASSERT_TRUE(sameBits(inOut.values(), want)) << "the same bits as out of place";
            EXPECT_TRUE(inOut.guardsIntact() && other.guardsIntact());
        }
    }
}

// Pairs null pointers with lengths that are themselves refused, so the status reveals which check
// comes first. Rows that pass dst as a source as well make sure aliasing does not change that
// order.
TEST_P(FftMulPacked, NullPointerIsReportedBeforeLengthAndNothingIsWritten)
{
    // The enumerators index the arrays list below, so both must keep the same order, with the null
    // entry last.
    enum Arg { kA, kB, kD, kNull };
    struct Case
    {
        const char* name;
        Arg src1, src2, dst;
        int32_t len;
        int32_t status;
    };
    const Case cases[] = {
        {"null src1",                         kNull, kB,    kD,    4,       kFftNullPointer},
        {"null src2",                         kA,    kNull, kD,    4,       kFftNullPointer},
        {"null dst",                          kA,    kB,    kNull, 4,       kFftNullPointer},
        {"null src1, len 0",                  kNull, kB,    kD,    0,       kFftNullPointer},
        {"null dst, len -1",                  kA,    kB,    kNull, -1,      kFftNullPointer},
        {"all null, len 0",                   kNull, kNull, kNull, 0,       kFftNullPointer},
        {"dst = src2 = null, len 0",          kA,    kNull, kNull, 0,       kFftNullPointer},
        {"dst = src1 = null, len 0",          kNull, kB,    kNull, 0,       kFftNullPointer},
        {"in place on src2, null src1, len 0", kNull, kD,   kD,    0,       kFftNullPointer},
        {"in place on src1, null src2, len -3", kD,  kNull, kD,    -3,      kFftNullPointer},
        {"len 0",                             kA,    kB,    kD,    0,       kFftBadLength},
        {"len -1",                            kA,    kB,    kD,    -1,      kFftBadLength},
        {"in place on src2, len 0",           kA,    kD,    kD,    0,       kFftBadLength},
        {"in place on src1, lowest len",      kD,    kB,    kD,    INT_MIN, kFftBadLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh and unassigned for each case, so a write in one row cannot hide in the next.
        Guarded a(4, 0), b(4, 0), d(4, 0);
        double* arrays[] = {a.data(), b.data(), d.data(), nullptr};
        EXPECT_EQ(products().mulPacked(arrays[c.src1], arrays[c.src2], arrays[c.dst], c.len), c.status);
        // Nothing written: every double, inside and around the arrays, still the canary.
        for (Guarded* g : {&a, &b, &d}) {
            EXPECT_TRUE(g->guardsIntact());
            EXPECT_TRUE(sameBits(g->values(), std::vector<double>(4, kCanary)));
        }
    }

    // The in-place form on its own, and the kernels with nothing to do.
    Guarded a(4, 0), d(4, 0);
    EXPECT_EQ(products().mulPackedInPlace(nullptr, d.data(), 0), kFftNullPointer);
    EXPECT_EQ(products().mulPackedInPlace(a.data(), nullptr, -1), kFftNullPointer);
    EXPECT_EQ(products().mulPackedInPlace(a.data(), d.data(), 0), kFftBadLength);
    // These kernels give no status, so the untouched canaries in d are what shows that a count of
    // zero does nothing.
    products().mulComplex(a.data(), a.data(), d.data(), 0);
    products().mulComplexInPlace(a.data(), d.data(), 0);
    EXPECT_TRUE(sameBits(d.values(), std::vector<double>(4, kCanary)));
    EXPECT_TRUE(a.guardsIntact() && d.guardsIntact());
}

using FftAddProductComplex = FftProductTest;

// Each length runs with 5 destination offsets and 4 source forms, all starting from the same old
// sums in d.
TEST_P(FftAddProductComplex, MatchesThePlainSumInTheLevelsOrder)
{
    // srcDst on a 64-byte line or 8, 16, 32 or 48 bytes past it (the level-4 head does 4,
    // 3, 2 or 1 numbers first); each source 16-byte aligned or not.
    const size_t dstOffsets[] = {0, 1, 2, 4, 6};
    bool ordersDiffer = false;
    for (int32_t len : kComplexLengths) {
        const size_t doubles = 2 * size_t(len);
        const std::vector<double> a = randomValues(doubles, 5), b = randomValues(doubles, 6), d = randomValues(doubles, 7);
        const std::vector<double> want = plainAddProduct(a, b, d, products().productBeforeSum);
        // Evaluates the other family order too. If both orders gave equal bits at all lengths, a
        // routine that summed in the wrong order would still pass.
        ordersDiffer = ordersDiffer || !sameBits(plainAddProduct(a, b, d, !products().productBeforeSum), want);
        for (size_t dstOffset : dstOffsets) {
            for (int form = 0; form < 4; ++form) {
                SCOPED_TRACE(testing::Message() << "len " << len << ", srcDst offset " << dstOffset << ", src offsets "
                                                << (form & 1) << (form >> 1));
                Guarded s1(doubles, size_t(form & 1)), s2(doubles, size_t(form >> 1)), acc(doubles, dstOffset);
                s1.assign(a);
                s2.assign(b);
                acc.assign(d);
                ASSERT_EQ(products().addProductComplex(s1.data(), s2.data(), acc.data(), len), kFftOk);
                ASSERT_TRUE(sameBits(acc.values(), want));
                EXPECT_TRUE(sameBits(s1.values(), a));
                EXPECT_TRUE(sameBits(s2.values(), b));
                EXPECT_TRUE(s1.guardsIntact() && s2.guardsIntact() && acc.guardsIntact());
            }
        }
    }
    EXPECT_TRUE(ordersDiffer) << "the data must tell the two summation orders apart";
}

// A length of 3 fits the 6-double arrays, so in the first three rows the null pointer is the sole
// reason for refusal.
TEST_P(FftAddProductComplex, NullPointerIsReportedBeforeLengthAndNothingIsWritten)
{
    struct Case
    {
        const char* name;
        bool null1, null2, nullDst;
        int32_t len;
        int32_t status;
    };
    const Case cases[] = {
        {"null src1",           true,  false, false, 3,       kFftNullPointer},
        {"null src2",           false, true,  false, 3,       kFftNullPointer},
        {"null srcDst",         false, false, true,  3,       kFftNullPointer},
        {"null src1, len 0",    true,  false, false, 0,       kFftNullPointer},
        {"null srcDst, len -1", false, false, true,  -1,      kFftNullPointer},
        {"all null, len 0",     true,  true,  true,  0,       kFftNullPointer},
        {"len 0",               false, false, false, 0,       kFftBadLength},
        {"len -1",              false, false, false, -1,      kFftBadLength},
        {"lowest len",          false, false, false, INT_MIN, kFftBadLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Guarded a(6, 0), b(6, 0), d(6, 0);
        EXPECT_EQ(products().addProductComplex(c.null1 ? nullptr : a.data(), c.null2 ? nullptr : b.data(),
                                               c.nullDst ? nullptr : d.data(), c.len),
                  c.status);
        EXPECT_TRUE(sameBits(d.values(), std::vector<double>(6, kCanary)));
        EXPECT_TRUE(a.guardsIntact() && b.guardsIntact() && d.guardsIntact());
    }
}

// The convolution's use: the first product into an accumulator by the packed multiply,
// later ones with DC and Nyquist added by the caller and the complex bins from element 2.
TEST_P(FftAddProductComplex, AccumulatesPackedSpectraAsTheConvolutionCallsIt)
{
    // 64 packed doubles are DC, Nyquist and 31 complex bins, hence the count kN / 2 - 1 below.
    constexpr int32_t kN = 64;
    const std::vector<double> x = randomValues(kN, 8), h1 = randomValues(kN, 9), h2 = randomValues(kN, 10);
    std::vector<double> want = plainMulPacked(x, h1);
    want[0] = want[0] + x[0] * h2[0];
    want[1] = want[1] + x[1] * h2[1];
    // The first two elements are cut off because plainAddProduct treats elements 0 and 1 as a
    // complex pair, which DC and Nyquist are not.
    const std::vector<double> bins = plainAddProduct(std::vector<double>(x.begin() + 2, x.end()),
                                                     std::vector<double>(h2.begin() + 2, h2.end()),
                                                     std::vector<double>(want.begin() + 2, want.end()),
                                                     products().productBeforeSum);
    std::copy(bins.begin(), bins.end(), want.begin() + 2);

    Guarded acc(kN, 0);
    ASSERT_EQ(products().mulPacked(x.data(), h1.data(), acc.data(), kN), kFftOk);
    double* p = acc.data();
    // A real term is one product and one addition, so the two summation orders do not differ here
    // and one expression fits all families.
    p[0] += x[0] * h2[0];
    p[1] += x[1] * h2[1];
    ASSERT_EQ(products().addProductComplex(x.data() + 2, h2.data() + 2, p + 2, kN / 2 - 1), kFftOk);
    EXPECT_TRUE(sameBits(acc.values(), want));
    EXPECT_TRUE(acc.guardsIntact());
}

ZEK_FFT_ALL_LEVELS(FftMulPacked);
ZEK_FFT_ALL_LEVELS(FftAddProductComplex);

// The level-4 kernel's prefetching loop and its plain loop give the same bits whatever the
// distances, lengths and alignment; the select step only chooses between them.
TEST(FftAddProductComplexL4, PrefetchingAndPlainLoopsGiveTheSameBits)
{
    // A plain TEST gets no level from a parameter, so the processor is asked here; running missing
    // instructions would end the whole test program.
    if (!fftLevelRunsHere(kFftLevels[kFftFamilyL4]))
        GTEST_SKIP() << "L4: this processor lacks its instructions";
    struct Case
    {
        const char* name;
        int32_t distance1, distance2, distance3;
    };
    // Zero and nonzero distances are mixed so that neither loop is reached just by all three being
    // set. The distances may change speed but not a single result bit.
    const Case cases[] = {
        {"no prefetch",          0,   0,   0},
        {"256 bytes ahead",      256, 256, 256},
        {"only src1's distance", 128, 0,   0},
        {"only srcDst's",        0,   0,   64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t n : {1, 2, 3, 4, 5, 7, 8, 11, 12, 13, 682, 683}) {
            for (size_t dstOffset : {0, 1, 2, 4, 6}) {
                SCOPED_TRACE(testing::Message() << "n " << n << ", srcDst offset " << dstOffset);
                const size_t doubles = 2 * size_t(n);
                const std::vector<double> a = randomValues(doubles, 11), b = randomValues(doubles, 12);
                const std::vector<double> d = randomValues(doubles, 13);
                // Only the destination moves and is guarded; the sources are ordinary vectors.
                Guarded acc(doubles, dstOffset);
                acc.assign(d);
                fftAddProductComplexKernel_L4(a.data(), b.data(), acc.data(), n, c.distance1, c.distance2, c.distance3);
                // The reference takes true because the kernel called here belongs to the family
                // that forms the product first.
                ASSERT_TRUE(sameBits(acc.values(), plainAddProduct(a, b, d, true)));
                EXPECT_TRUE(acc.guardsIntact());
            }
        }
    }
}
