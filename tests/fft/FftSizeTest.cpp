/*
 * Checks the byte counts that getSizeReal reports for the spec, init and work buffers, and the
 * status codes for bad arguments. The expected values come from two sources: a second
 * implementation of the size rules, driven by a table with one row per family, and a list of
 * literal numbers that does not go through it. A mistake in the rules that matched one in the
 * library would still show against the literals. The last test fixes which error wins when several
 * arguments are wrong at once.
 */
#include "FftTestLevels.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace zek;
using namespace zek::test;

namespace {

struct Sizes
{
    int64_t spec, init, work;
};

// Rounds a non-negative byte count up to a multiple of 64, so 68 becomes 128 and 128 stays.
int64_t up64(int64_t x)
{
    return (x + 63) / 64 * 64;
}

// The size rules written out once more, straight from their description, by family:
// direct limit, half-size limit, middle limit, two-level order, row limit, tiling
// threshold, swap-table bytes at h, least work of the tiled path.
struct Rules
{
    int direct, half, middle, twoLevel, rowLimit, tileFrom;
    int64_t (*swapBytes)(int h);
    int64_t tiledWorkMin;
    // Indexed by half-order minus 15. The zeros in kRules belong to half-orders that the family's
    // middle range still covers, so depthSizes does not read them.
    int split[13], tile[13];  // half-orders 15 to 27
};

// Rows are in the order L01, L2, L3, L4 and are indexed by the level's family value. The lambdas
// capture nothing, which lets them convert to the plain function pointer.
const Rules kRules[4] = {
    {5, 6, 15, 18, 14, 19, [](int h) { return (int64_t(1) << (h - 10)) + 4160; }, 1 << 17,
     {4, 4, 4, 4, 6, 6, 8, 8, 8, 8, 8, 8, 8},
     {8, 10, 10, 10, 13, 13, 14, 14, 14, 14, 14, 14, 14}},
    {5, 6, 17, 17, 16, 18, [](int h) { return (int64_t(1) << (h - 8)) + 1088; }, 1 << 15,
     {0, 0, 6, 6, 6, 7, 8, 8, 8, 8, 8, 8, 8},
     {0, 0, 10, 10, 10, 11, 13, 13, 13, 13, 13, 13, 13}},
    {5, 6, 17, 19, 16, 18, [](int h) { return (int64_t(1) << (h - 8)) + 1088; }, 1 << 15,
     {0, 0, 6, 6, 8, 8, 8, 8, 8, 8, 8, 8, 8},
     {0, 0, 10, 10, 13, 13, 13, 13, 13, 13, 13, 13, 13}},
    {4, 7, 18, 17, 17, 18, [](int h) { return (int64_t(1) << (h - 8)) + 1088; }, 1 << 15,
     {0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 8, 8},
     {0, 0, 0, 9, 9, 9, 9, 13, 13, 13, 13, 13, 13}},
};

// Peels split bits off the half-order until the rest fits the row limit, then adds 8 * 2^m bytes
// for each depth on the way back. Scratch is shared between depths, so it takes the maximum and
// not the sum. For L01 at m = 27 the path is 27, 19, 13: the row part gives 131136 bytes, the
// depths add 2^22 and 2^30, and scratch ends at 262144 from the 2^14 tile.
void depthSizes(const Rules& r, int m, int64_t& rows, int64_t& scratch)
{
    const int inner = m - r.split[m - 15];
    if (inner <= r.rowLimit) {
        rows = 16 * (int64_t(1) << inner) + 64;
        scratch = 16 * (int64_t(1) << inner);
    } else {
        depthSizes(r, inner, rows, scratch);
    }
    rows += 8 * (int64_t(1) << m);
    scratch = std::max(scratch, 16 * (int64_t(1) << r.tile[m - 15]));
}

Sizes expectedSizes(const Rules& r, int order)
{
    if (order <= r.direct)
        return {200, 0, 0};
    const int64_t n = int64_t(1) << order;
    const int h = order - 1;
    // Size of one table; the post and pre tables each take this much. At order 17 the one-level
    // form needs 524288 bytes and the two-level form 16 * (512 + 64) = 9216.
    const int64_t post = order >= r.twoLevel ? 16 * (512 + n / 2048) : 4 * n;
    int64_t base = 0, work = 0;
    // Half-size orders add nothing to the base: only the two tables and the fixed 256 bytes
    // remain, which gives 2 * 256 + 256 = 768 at order 6.
    if (order <= r.half) {
    } else if (order <= r.middle) {
        base = 16 * (n / 2) + 64 + up64(4 * (n / 8 + 1));
        work = 16 * (n / 2);
    } else {
        int64_t rows = 0;
        depthSizes(r, h, rows, work);
        // From the tiling threshold on, a swap table takes the place of the bit-reversal table,
        // and the work buffer has a lower bound of its own.
        if (h >= r.tileFrom) {
            base = rows + r.swapBytes(h);
            work = std::max(work, r.tiledWorkMin);
        } else {
            base = rows + up64(4 * ((int64_t(1) << (h - 2)) + 1));
        }
    }
    // For L01 at order 16 the base is 294976 + 32832 = 327808, and two tables of 262144 plus 256
    // bring the spec to 852352. Up to order 10 no init buffer is needed, and a work size of 0 gets
    // no slack.
    return {base + 2 * post + 256, order > 10 ? up64(8 * (n / 4 + 1)) + 64 : 0, work > 0 ? work + 64 : 0};
}

} // namespace

using FftSize = FftLevelTest;

TEST_P(FftSize, FormulaAllOrders)
{
    for (int order = -1; order <= 31; ++order) {
        SCOPED_TRACE(order);
        // The value -7 cannot be a real size, so it exposes any output written by a failing call.
        int32_t spec = -7, init = -7, work = -7;
        const int32_t status = level().getSizeReal(order, 8, 1, &spec, &init, &work);
        if (order < 0 || order > 28) {
            EXPECT_EQ(status, -15);
            EXPECT_EQ(spec, -7) << "nothing written on failure";
            continue;
        }
        ASSERT_EQ(status, 0);
        const Sizes e = expectedSizes(kRules[level().family], order);
        EXPECT_EQ(spec, e.spec);
        EXPECT_EQ(init, e.init);
        EXPECT_EQ(work, e.work);
        // The fourth argument changes from 1 to 0 here as well, so the sizes must not depend on
        // that either.
        for (int32_t flag : {1, 2, 4}) {
            int32_t s2 = 0, i2 = 0, w2 = 0;
            EXPECT_EQ(level().getSizeReal(order, flag, 0, &s2, &i2, &w2), 0);
            EXPECT_EQ(s2, spec) << "the sizes do not depend on the flag";
            EXPECT_EQ(w2, work);
        }
    }
}

TEST_P(FftSize, WorkedValues)
{
    // order, then spec, init, work at L01, L2, L3, L4.
    struct Case
    {
        int order;
        Sizes at[4];
    };
    // Sizes do not grow evenly with the order. For L2 the work size drops from 1048640 at order 17
    // to 32832 at order 18, where the middle range ends; for L01 the spec shrinks from order 17 to
    // 18 because the two-level tables begin there.
    const Case cases[] = {
        {0,  {{200, 0, 0}, {200, 0, 0}, {200, 0, 0}, {200, 0, 0}}},
        {4,  {{200, 0, 0}, {200, 0, 0}, {200, 0, 0}, {200, 0, 0}}},
        {5,  {{200, 0, 0}, {200, 0, 0}, {200, 0, 0}, {512, 0, 0}}},
        {6,  {{768, 0, 0}, {768, 0, 0}, {768, 0, 0}, {768, 0, 0}}},
        {7,  {{2496, 0, 1088}, {2496, 0, 1088}, {2496, 0, 1088}, {1280, 0, 0}}},
        {8,  {{4608, 0, 2112}, {4608, 0, 2112}, {4608, 0, 2112}, {4608, 0, 2112}}},
        {10, {{17280, 0, 8256}, {17280, 0, 8256}, {17280, 0, 8256}, {17280, 0, 8256}}},
        {11, {{34176, 4224, 16448}, {34176, 4224, 16448}, {34176, 4224, 16448}, {34176, 4224, 16448}}},
        {15, {{541056, 65664, 262208}, {541056, 65664, 262208}, {541056, 65664, 262208}, {541056, 65664, 262208}}},
        {16, {{852352, 131200, 32832}, {1081728, 131200, 524352}, {1081728, 131200, 524352}, {1081728, 131200, 524352}}},
        {17, {{1704320, 262272, 65600}, {1132928, 262272, 1048640}, {2163072, 262272, 1048640}, {1132928, 262272, 1048640}}},
        {18, {{1331584, 524416, 131136}, {1233280, 524416, 32832}, {3309952, 524416, 32832}, {2249088, 524416, 2097216}}},
        {19, {{2646400, 1048704, 262208}, {2189696, 1048704, 65600}, {2189696, 1048704, 65600}, {2386304, 1048704, 262208}}},
        {20, {{4363136, 2097280, 131136}, {4361600, 2097280, 131136}, {4263296, 2097280, 131136}, {4754816, 2097280, 524352}}},
        {28, {{1082413440, 536871040, 262208}, {1082803584, 536871040, 131136}, {1082705280, 536871040, 131136}, {1083196800, 536871040, 524352}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        int32_t spec = 0, init = 0, work = 0;
        ASSERT_EQ(level().getSizeReal(c.order, 8, 1, &spec, &init, &work), 0);
        const Sizes& e = c.at[level().family];
        EXPECT_EQ(spec, e.spec);
        EXPECT_EQ(init, e.init);
        EXPECT_EQ(work, e.work);
    }
}

// Taken together the cases fix this order: a negative order or 31 gives -15 first, then a null
// pointer gives -8, then a bad flag -16, and only then do orders 29 and 30 give -15.
TEST_P(FftSize, ChecksInOrder)
{
    int32_t a = 0, b = 0, c = 0;
    struct Case
    {
        const char* name;
        int32_t order, flag;
        bool nullInit;
        int32_t status;
    };
    const Case cases[] = {
        {"order -1 before null pointer",  -1, 8, true,  -15},
        {"order -1 before bad flag",      -1, 3, false, -15},
        {"order 31 before bad flag",      31, 3, false, -15},
        {"order 29, bad flag first",      29, 3, false, -16},
        {"order 30, bad flag first",      30, 3, false, -16},
        {"order 29, good flag",           29, 8, false, -15},
        {"order 30 with null pointer",    30, 3, true,  -8},
        {"null init size",                10, 8, true,  -8},
        {"flag 0",                        10, 0, false, -16},
        {"flag 16",                       10, 16, false, -16},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        a = b = c = -7;
        // The init output is not compared afterwards, because some cases pass null in its place.
        EXPECT_EQ(level().getSizeReal(k.order, k.flag, 1, &a, k.nullInit ? nullptr : &b, &c), k.status);
        EXPECT_EQ(a, -7);
        EXPECT_EQ(c, -7);
    }
    EXPECT_EQ(level().getSizeReal(10, 8, 1, nullptr, &b, &c), -8);
    EXPECT_EQ(level().getSizeReal(10, 8, 1, &a, &b, nullptr), -8);
}

ZEK_FFT_ALL_LEVELS(FftSize);
