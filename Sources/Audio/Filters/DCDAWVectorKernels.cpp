// The DCDAW generic vector kernels: one loop shape for all of them.

#include "Audio/Filters/DCDAWVectorKernels.h"

#include <cmath>
#include <cstdint>

namespace zek::dcdaw {

namespace {

// What a kernel reads besides out: x1 .. x4 element by element, or only x1[0], or only
// x3[0] and x3[1].
enum Reads : unsigned
{
    // Each enumerator is a single bit, so a kernel can combine them with | in run's template
    // argument. kNone suits a kernel that reads no operand, or only out[i] itself, which needs no
    // overlap test.
    kNone = 0,
    kX1 = 1,
    kX2 = 2,
    kX3 = 4,
    kX4 = 8,
    kX1First = 16,
    kX3Pair = 32,
};

// The call's pointers under the names the formulas use. run copies all five, but a kernel
// dereferences only out and the operands its Reads mask names, so the others may be null.
struct Operands
{
    double* out;
    const double* x1;
    const double* x2;
    const double* x3;
    const double* x4;
    double k;
};

// Treats both ranges as half-open, so buffers that only touch do not overlap: four doubles at
// 0x1000 end at 0x1020, and a range starting at 0x1020 gives false.
bool rangesOverlap(const double* a, int32_t countA, const double* b, int32_t countB)
{
    // Compared as integers because C++ leaves the order of pointers into different arrays
    // unspecified.
    const uintptr_t a0 = reinterpret_cast<uintptr_t>(a);
    const uintptr_t b0 = reinterpret_cast<uintptr_t>(b);
    return a0 < b0 + uintptr_t(countB) * sizeof(double) && b0 < a0 + uintptr_t(countA) * sizeof(double);
}

// The mask must name every operand the element function reads apart from out[i]; an operand left
// out is not tested, and the blocked loop could then change the result.
template <unsigned R>
bool outOverlapsInputs(const Operands& o, int32_t n)
{
    bool overlap = false;
    if constexpr ((R & kX1) != 0)
        overlap |= rangesOverlap(o.out, n, o.x1, n);
    if constexpr ((R & kX2) != 0)
        overlap |= rangesOverlap(o.out, n, o.x2, n);
    if constexpr ((R & kX3) != 0)
        overlap |= rangesOverlap(o.out, n, o.x3, n);
    if constexpr ((R & kX4) != 0)
        overlap |= rangesOverlap(o.out, n, o.x4, n);
    // x1[0] is read again for each i, so storing over it changes the later results. With out and
    // x1 both at {1, 2, 3, 4}, vecAddFirstInPlace gives {2, 4, 5, 6}; a block of four would give
    // {2, 3, 4, 5}.
    if constexpr ((R & kX1First) != 0)
        overlap |= rangesOverlap(o.out, n, o.x1, 1);
    if constexpr ((R & kX3Pair) != 0)
        overlap |= rangesOverlap(o.out, n, o.x3, 2);
    return overlap;
}

// Runs element(o, i), the new value of out[i], for i = 0 .. n-1. Without overlap four
// results are formed before any is stored, which lets the compiler pair them into
// two-lane operations; with overlap each is stored before the next is formed, as the
// element-by-element definition reads.
template <unsigned R, class Element>
inline void run(CDCDAWOpCall* call, Element element) noexcept
{
    const int32_t n = call->count;
    // Leaves before any operand is touched, and keeps a negative count from turning into a huge
    // unsigned length in rangesOverlap.
    if (n <= 0)
        return;
    const Operands o{call->data[0], call->data[1], call->data[2], call->data[3], call->data[4], call->value};
    int32_t i = 0;
    // Below four elements no block fits, so the overlap test is skipped. An out equal to an input
    // counts as overlap too and takes the single-element loop.
    if (n >= 4 && !outOverlapsInputs<R>(o, n)) {
        // For n = 10 the blocks start at 0 and 4, and i = 8 is left for the loop below.
        for (; i + 4 <= n; i += 4) {
            // All four reads come before the first store. In-place kernels may run here as well,
            // since element i reads no element of out but out[i].
            const double r0 = element(o, i);
            const double r1 = element(o, i + 1);
            const double r2 = element(o, i + 2);
            const double r3 = element(o, i + 3);
            o.out[i] = r0;
            o.out[i + 1] = r1;
            o.out[i + 2] = r2;
            o.out[i + 3] = r3;
        }
    }
    // Finishes the last one to three elements after the blocks, or does the whole range when it is
    // short or overlaps an input.
    for (; i < n; ++i)
        o.out[i] = element(o, i);
}

// A comparison with NaN is false, so b is returned: maxOf(NaN, 1) is 1 but maxOf(1, NaN) is NaN.
// Swapping the arguments is therefore not neutral.
inline double maxOf(double a, double b) { return a > b ? a : b; }
// Returns b when either argument is NaN or both are equal, as maxOf does.
inline double minOf(double a, double b) { return a < b ? a : b; }

} // namespace

// Unlike memmove, an out one element past x1 spreads x1[0] over the whole of out, because each
// store is seen by the next read.
void vecCopy(CDCDAWOpCall* call) noexcept
{
    run<kX1>(call, [](const Operands& o, int32_t i) { return o.x1[i]; });
}

void vecAddConst(CDCDAWOpCall* call) noexcept
{
    run<kX1>(call, [](const Operands& o, int32_t i) { return o.x1[i] + o.k; });
}

void vecAddFirstInPlace(CDCDAWOpCall* call) noexcept
{
    run<kX1First>(call, [](const Operands& o, int32_t i) { return o.out[i] + o.x1[0]; });
}

void vecAdd(CDCDAWOpCall* call) noexcept
{
    run<kX1 | kX2>(call, [](const Operands& o, int32_t i) { return o.x1[i] + o.x2[i]; });
}

void vecAddInPlace(CDCDAWOpCall* call) noexcept
{
    run<kX1>(call, [](const Operands& o, int32_t i) { return o.out[i] + o.x1[i]; });
}

// Adds from left to right; another grouping could round differently.
void vecAdd3(CDCDAWOpCall* call) noexcept
{
    run<kX1 | kX2 | kX3>(call, [](const Operands& o, int32_t i) { return o.x1[i] + o.x2[i] + o.x3[i]; });
}

void vecAdd4(CDCDAWOpCall* call) noexcept
{
    run<kX1 | kX2 | kX3 | kX4>(call,
                               [](const Operands& o, int32_t i) { return o.x1[i] + o.x2[i] + o.x3[i] + o.x4[i]; });
}

void vecScaleAdd(CDCDAWOpCall* call) noexcept
{
    run<kX1 | kX2>(call, [](const Operands& o, int32_t i) { return o.x1[i] * o.k + o.x2[i]; });
}

void vecScaleAddInPlace(CDCDAWOpCall* call) noexcept
{
    run<kX1>(call, [](const Operands& o, int32_t i) { return o.out[i] + o.x1[i] * o.k; });
}

void vecSub(CDCDAWOpCall* call) noexcept
{
    run<kX1 | kX2>(call, [](const Operands& o, int32_t i) { return o.x1[i] - o.x2[i]; });
}

void vecMax(CDCDAWOpCall* call) noexcept
{
    run<kX1 | kX2>(call, [](const Operands& o, int32_t i) { return maxOf(o.x1[i], o.x2[i]); });
}

void vecMaxInPlace(CDCDAWOpCall* call) noexcept
{
    run<kX1>(call, [](const Operands& o, int32_t i) { return maxOf(o.out[i], o.x1[i]); });
}

// Because of maxOf's rule, a NaN in x1 or x2 is dropped once a number follows it, while a NaN in
// x3 reaches out.
void vecMax3(CDCDAWOpCall* call) noexcept
{
    run<kX1 | kX2 | kX3>(call, [](const Operands& o, int32_t i) { return maxOf(maxOf(o.x1[i], o.x2[i]), o.x3[i]); });
}

void vecMax4(CDCDAWOpCall* call) noexcept
{
    run<kX1 | kX2 | kX3 | kX4>(call, [](const Operands& o, int32_t i) {
        return maxOf(maxOf(maxOf(o.x1[i], o.x2[i]), o.x3[i]), o.x4[i]);
    });
}

void vecMin(CDCDAWOpCall* call) noexcept
{
    run<kX1 | kX2>(call, [](const Operands& o, int32_t i) { return minOf(o.x1[i], o.x2[i]); });
}

void vecMin3(CDCDAWOpCall* call) noexcept
{
    run<kX1 | kX2 | kX3>(call, [](const Operands& o, int32_t i) { return minOf(minOf(o.x1[i], o.x2[i]), o.x3[i]); });
}

void vecMin4(CDCDAWOpCall* call) noexcept
{
    run<kX1 | kX2 | kX3 | kX4>(call, [](const Operands& o, int32_t i) {
        return minOf(minOf(minOf(o.x1[i], o.x2[i]), o.x3[i]), o.x4[i]);
    });
}

// With x1 = 10, x2 = 2 and k = 0.25 the result is 8 * 0.25 + 2 = 4. For finite inputs k = 0 gives
// x2, and k = 1 gives x1 up to rounding.
void vecMixConst(CDCDAWOpCall* call) noexcept
{
    run<kX1 | kX2>(call, [](const Operands& o, int32_t i) { return (o.x1[i] - o.x2[i]) * o.k + o.x2[i]; });
}

// x3 needs only two elements whatever the count; kX3Pair limits the overlap test to those two.
void vecWeightedSum(CDCDAWOpCall* call) noexcept
{
    run<kX1 | kX2 | kX3Pair>(call, [](const Operands& o, int32_t i) { return o.x1[i] * o.x3[0] + o.x2[i] * o.x3[1]; });
}

void vecMix(CDCDAWOpCall* call) noexcept
{
    run<kX1 | kX2 | kX3>(call, [](const Operands& o, int32_t i) { return (o.x1[i] - o.x2[i]) * o.x3[i] + o.x2[i]; });
}

// k scales the finished mix, not just the difference: x1 = 4, x2 = 2, x3 = 0.5 and k = 2 give (1 +
// 2) * 2 = 6.
void vecMixScaled(CDCDAWOpCall* call) noexcept
{
    run<kX1 | kX2 | kX3>(call,
                         [](const Operands& o, int32_t i) { return ((o.x1[i] - o.x2[i]) * o.x3[i] + o.x2[i]) * o.k; });
}

void vecAddScaled(CDCDAWOpCall* call) noexcept
{
    run<kX1 | kX2>(call, [](const Operands& o, int32_t i) { return (o.x1[i] + o.x2[i]) * o.k; });
}

void vecAdd3Scaled(CDCDAWOpCall* call) noexcept
{
    run<kX1 | kX2 | kX3>(call, [](const Operands& o, int32_t i) { return (o.x1[i] + o.x2[i] + o.x3[i]) * o.k; });
}

void vecScale(CDCDAWOpCall* call) noexcept
{
    run<kX1>(call, [](const Operands& o, int32_t i) { return o.x1[i] * o.k; });
}

// kNone although out is read: each element depends only on its own old value.
void vecScaleInPlace(CDCDAWOpCall* call) noexcept
{
    run<kNone>(call, [](const Operands& o, int32_t i) { return o.out[i] * o.k; });
}

void vecMul(CDCDAWOpCall* call) noexcept
{
    run<kX1 | kX2>(call, [](const Operands& o, int32_t i) { return o.x1[i] * o.x2[i]; });
}

void vecMulInPlace(CDCDAWOpCall* call) noexcept
{
    run<kX1>(call, [](const Operands& o, int32_t i) { return o.out[i] * o.x1[i]; });
}

void vecMulAddInPlace(CDCDAWOpCall* call) noexcept
{
    run<kX1 | kX2>(call, [](const Operands& o, int32_t i) { return o.out[i] + o.x1[i] * o.x2[i]; });
}

// Divisors are not checked; in IEEE arithmetic a nonzero value over zero gives an infinity and 0 /
// 0 gives NaN.
void vecDiv(CDCDAWOpCall* call) noexcept
{
    run<kX1 | kX2>(call, [](const Operands& o, int32_t i) { return o.x1[i] / o.x2[i]; });
}

void vecAbs(CDCDAWOpCall* call) noexcept
{
    run<kX1>(call, [](const Operands& o, int32_t i) { return std::fabs(o.x1[i]); });
}

// A negative input gives NaN.
void vecSqrt(CDCDAWOpCall* call) noexcept
{
    run<kX1>(call, [](const Operands& o, int32_t i) { return std::sqrt(o.x1[i]); });
}

void vecZero(CDCDAWOpCall* call) noexcept
{
    run<kNone>(call, [](const Operands&, int32_t) { return 0.0; });
}

void vecFill(CDCDAWOpCall* call) noexcept
{
    run<kNone>(call, [](const Operands& o, int32_t) { return o.k; });
}

void vecFillFirst(CDCDAWOpCall* call) noexcept
{
    run<kX1First>(call, [](const Operands& o, int32_t) { return o.x1[0]; });
}

// k is expected to be zero or more. With a negative k the second comparison wins, and every x that
// is a number becomes -k.
void vecClip(CDCDAWOpCall* call) noexcept
{
    run<kX1>(call, [](const Operands& o, int32_t i) {
        const double x = o.x1[i];
        // The upper limit is applied first, then the lower: for k = 1, x = 3 becomes 1, and x = -3
        // passes here and becomes -1 below. A NaN fails both comparisons and comes out unchanged.
        const double upper = x > o.k ? o.k : x;
        return upper < -o.k ? -o.k : upper;
    });
}

} // namespace zek::dcdaw
