// The DCDAW vector kernels against their element-by-element definitions, evaluated in
// index order on separate buffers: every kernel at lengths around its four-element
// steps, the in-place forms with out as their input, and overlapping operands.

#include "Audio/Filters/DCDAWVectorKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::dcdaw;

namespace {

using Definition = double (*)(const double* out, const double* x1, const double* x2, const double* x3,
                              const double* x4, double k, int i);

// One table row: a kernel paired with the scalar formula that says what out[i] must become. Both
// get the same operands and constant through apply.
struct Kernel
{
    const char* name;
    CDCDAWOp::Func func;
    Definition definition;
    bool inPlace; // reads out[i] as well: also run with x1 being out
};

// The order of the comparison matters only for equal or NaN operands, where the second argument is
// returned.
double maxOf(double a, double b) { return a > b ? a : b; }
double minOf(double a, double b) { return a < b ? a : b; }

// Wraps an expression in a lambda with the full Definition signature. It captures nothing, so it
// converts to a plain function pointer, and the void casts quiet warnings for parameters the
// expression doesn't use.
#define DEF(expression)                                                                                          \
    [](const double* out, const double* x1, const double* x2, const double* x3, const double* x4, double k,   \
       int i) -> double {                                                                                        \
        (void)out, (void)x1, (void)x2, (void)x3, (void)x4, (void)k, (void)i;                                    \
        return expression;                                                                                       \
    }

// OverlappingOperandsFollowIndexOrder picks rows by position, counted from 0, so add new rows at
// the end or adjust its indices. The parentheses in each formula fix the order of the operations,
// and results are compared exactly: regrouping a sum can change the last bit and fail the test.
const Kernel kKernels[] = {
    {"copy", vecCopy, DEF(x1[i]), false},
    {"add constant", vecAddConst, DEF(x1[i] + k), false},
    {"add first in place", vecAddFirstInPlace, DEF(out[i] + x1[0]), true},
    {"add", vecAdd, DEF(x1[i] + x2[i]), false},
    {"add in place", vecAddInPlace, DEF(out[i] + x1[i]), true},
    {"add three", vecAdd3, DEF(x1[i] + x2[i] + x3[i]), false},
    {"add four", vecAdd4, DEF(x1[i] + x2[i] + x3[i] + x4[i]), false},
    {"scale and add", vecScaleAdd, DEF(x1[i] * k + x2[i]), false},
    {"scale and add in place", vecScaleAddInPlace, DEF(out[i] + x1[i] * k), true},
    {"subtract", vecSub, DEF(x1[i] - x2[i]), false},
    {"max", vecMax, DEF(maxOf(x1[i], x2[i])), false},
    {"max in place", vecMaxInPlace, DEF(maxOf(out[i], x1[i])), true},
    {"max of three", vecMax3, DEF(maxOf(maxOf(x1[i], x2[i]), x3[i])), false},
    {"max of four", vecMax4, DEF(maxOf(maxOf(maxOf(x1[i], x2[i]), x3[i]), x4[i])), false},
    {"min", vecMin, DEF(minOf(x1[i], x2[i])), false},
    {"min of three", vecMin3, DEF(minOf(minOf(x1[i], x2[i]), x3[i])), false},
    {"min of four", vecMin4, DEF(minOf(minOf(minOf(x1[i], x2[i]), x3[i]), x4[i])), false},
    {"mix by constant", vecMixConst, DEF((x1[i] - x2[i]) * k + x2[i]), false},
    {"weighted sum", vecWeightedSum, DEF(x1[i] * x3[0] + x2[i] * x3[1]), false},
    {"mix", vecMix, DEF((x1[i] - x2[i]) * x3[i] + x2[i]), false},
    {"mix and scale", vecMixScaled, DEF(((x1[i] - x2[i]) * x3[i] + x2[i]) * k), false},
    {"add and scale", vecAddScaled, DEF((x1[i] + x2[i]) * k), false},
    {"add three and scale", vecAdd3Scaled, DEF((x1[i] + x2[i] + x3[i]) * k), false},
    {"scale", vecScale, DEF(x1[i] * k), false},
    {"scale in place", vecScaleInPlace, DEF(out[i] * k), false},
    {"multiply", vecMul, DEF(x1[i] * x2[i]), false},
    {"multiply in place", vecMulInPlace, DEF(out[i] * x1[i]), true},
    {"multiply and add in place", vecMulAddInPlace, DEF(out[i] + x1[i] * x2[i]), true},
    {"divide", vecDiv, DEF(x1[i] / x2[i]), false},
    {"absolute value", vecAbs, DEF(std::fabs(x1[i])), false},
    {"square root", vecSqrt, DEF(std::sqrt(x1[i])), false},
    {"zero", vecZero, DEF(0.0), false},
    {"fill", vecFill, DEF(k), false},
    {"fill with first", vecFillFirst, DEF(x1[0]), false},
    {"clip", vecClip, DEF(x1[i] > k ? k : (x1[i] < -k ? -k : x1[i])), false},
};

#undef DEF

// Not exactly representable in binary, so products with it round, and a kernel that rounds
// differently from its definition can show up.
constexpr double kConstant = 0.37;

// Values in -1.5 .. 1.5, never 0; the square root gets magnitudes.
std::vector<double> values(size_t n, uint32_t seed, bool positive)
{
    // The unsigned seed wraps at 2^32, giving the same sequence on every run. Read as signed and
    // divided by 2^31 it lies in -1 to just under 1, then is scaled by 1.5. Avoiding 0 keeps the
    // divide kernel from producing a NaN, which would never compare equal to itself.
    std::vector<double> out(n);
    for (double& v : out) {
        seed = seed * 1664525u + 1013904223u;
        v = 1.5 * (double(int32_t(seed)) / 2147483648.0);
        if (v == 0.0)
            v = 0.25;
        if (positive)
            v = std::fabs(v);
    }
    return out;
}

// One layout of the operands: the buffers live in one block so that an operand can start
// inside another.
struct Operands
{
    std::vector<double> block;
    // Start of each operand in block, in elements: 0 is out and 1 to 4 are x1 to x4. Offsets
    // rather than pointers keep a copied Operands valid, since at() works from the copy's own
    // block.
    size_t offsets[5];
    double* at(int operand) { return block.data() + offsets[operand]; }
};

// Runs the kernel (or its definition, element by element in index order) on a copy.
std::vector<double> apply(const Kernel& kernel, Operands operands, int32_t n, bool useDefinition)
{
    // operands came by value, so the caller's block stays untouched and the kernel and the
    // definition start from identical data.
    double* out = operands.at(0);
    if (useDefinition) {
        // Each result is written before the next element is read, so with overlapping operands
        // later elements see earlier results. That is the behaviour the kernels are held to.
        for (int32_t i = 0; i < n; ++i)
            out[i] = kernel.definition(out, operands.at(1), operands.at(2), operands.at(3), operands.at(4), kConstant, i);
    } else {
        CDCDAWOpCall call;
        call.count = n;
        call.value = kConstant;
        for (int j = 0; j < 5; ++j)
            call.data[j] = operands.at(j);
        kernel.func(&call);
    }
    // The whole block is returned, not just out, so a write past n or into an input also shows up
    // as a difference.
    return operands.block;
}

// Separate operands of n elements (at least 2 each), with 3 spare elements after out.
Operands separate(int32_t n, bool positive)
{
    // The weighted sum reads x3[0] and x3[1] whatever n is, hence the minimum of 2. For n = 17 the
    // operands start at 0, 20, 40, 60 and 80 in a block of 100; for n = -1 the length is 2 and the
    // starts are 5 apart.
    const size_t length = size_t(std::max(n, 2));
    Operands operands;
    operands.block = values(5 * (length + 3), 99, positive);
    for (int j = 0; j < 5; ++j)
        operands.offsets[j] = size_t(j) * (length + 3);
    return operands;
}

} // namespace

TEST(DCDAWVectorKernels, EveryKernelIsItsDefinition)
{
    // Must be raised with each new row; it also notices a row dropped by accident.
    ASSERT_EQ(std::size(kKernels), 35u);
    for (const Kernel& kernel : kKernels) {
        // Covers no elements at all, fewer than one step of four, exactly one step, and one or
        // four steps with a single element left over (5 and 17).
        for (int32_t n : {-1, 0, 1, 3, 4, 5, 17}) {
            SCOPED_TRACE(std::string(kernel.name) + ", n = " + std::to_string(n));
            // The square root of a negative value is NaN, and NaN would make equal blocks compare
            // as different.
            const bool positive = kernel.func == vecSqrt;
            const Operands operands = separate(n, positive);
            const std::vector<double> expected = apply(kernel, operands, n, true);
            EXPECT_EQ(apply(kernel, operands, n, false), expected);
            if (n <= 0) {
                // The definition loop doesn't run for n <= 0, so expected is the starting block;
                // together with the comparison above this shows that the kernel left it alone.
                EXPECT_EQ(expected, operands.block) << "nothing written";
            }
            if (kernel.inPlace) {
                Operands aliased = operands;
                // Only x1 moves. A kernel such as add in place then computes out[i] + out[i],
                // doubling each element.
                aliased.offsets[1] = aliased.offsets[0];
                EXPECT_EQ(apply(kernel, aliased, n, false), apply(kernel, aliased, n, true)) << "out is x1";
            }
        }
    }
}

// Shifts x1 so that it overlaps out, where loading four elements before storing any can differ
// from going one by one. Copying from one behind makes out[i] = out[i-1], so the element before
// out spreads through all 17; a kernel that loaded a group first would merely shift the values.
TEST(DCDAWVectorKernels, OverlappingOperandsFollowIndexOrder)
{
    struct Case
    {
        const char* name;
        int kernel;       // index into the kernel table
        ptrdiff_t shift;  // where x1 starts, relative to out
    };
    // With x1 five into out, add first in place adds the old out[5] to elements 0 to 4, doubles
    // out[5] itself, and adds the doubled value from element 6 on, so x1[0] can't be read just
    // once up front.
    const Case cases[] = {
        {"copy from one element behind", 0, -1},
        {"copy from one element ahead", 0, 1},
        {"add in place with x1 one behind", 4, -1},
        {"add first in place, x1 inside out", 2, 5},
        {"multiply in place with x1 two ahead", 26, 2},
        {"fill with first from inside out", 33, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Operands operands = separate(17, false);
        // out now covers 4 to 20 and touches the first element of x2, which starts at 20. None of
        // the definitions chosen here reads x2, so x1 is the only overlap that counts; a new case
        // using x2 would overlap there too.
        operands.offsets[0] = 4; // room for x1 behind out
        operands.offsets[1] = size_t(4 + c.shift);
        const Kernel& kernel = kKernels[c.kernel];
        EXPECT_EQ(apply(kernel, operands, 17, false), apply(kernel, operands, 17, true));
    }
}

TEST(DCDAWVectorKernels, ClipLimitsToPlusMinusK)
{
    // One value beyond each limit, one inside, and one exactly on each limit, which must come
    // through unchanged. Five elements also make a step of four plus one left over, so -0.5 falls
    // in the remainder.
    double in[] = {0.7, -0.7, 0.1, 0.5, -0.5};
    double out[5] = {};
    CDCDAWOpCall call;
    call.count = 5;
    call.value = 0.5;
    call.data[0] = out;
    call.data[1] = in;
    vecClip(&call);
    const std::vector<double> expected = {0.5, -0.5, 0.1, 0.5, -0.5};
    EXPECT_EQ(std::vector<double>(out, out + 5), expected);
}
