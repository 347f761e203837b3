#pragma once
// The DCDAW generic vector kernels: element-wise arithmetic on sample buffers, called
// like the filter ops with one CDCDAWOpCall (CDCDAWOp.h). No op record names them.
//
// Each reads count n, the constant k (value) and the operands data[0] .. data[4],
// written out, x1, x2, x3, x4 below, and applies its formula for i = 0 .. n-1; n <= 0
// does nothing. x1[0] and x3[0], x3[1] are single values used for every i. The result
// is that of the element-by-element definition in index order, also when out is one of
// the inputs or overlaps one; where out overlaps no input the work goes four elements at
// a time, which the compiler turns into two-lane vector arithmetic.
//
// max(a, b) is a > b ? a : b and min(a, b) a < b ? a : b, folded left to right.
//
// Threads: any. Allocation: none.

#include "Audio/Filters/CDCDAWOp.h"

namespace zek::dcdaw {

void vecCopy(CDCDAWOpCall* call) noexcept;            // out = x1
void vecAddConst(CDCDAWOpCall* call) noexcept;        // out = x1 + k
void vecAddFirstInPlace(CDCDAWOpCall* call) noexcept; // out = out + x1[0]
void vecAdd(CDCDAWOpCall* call) noexcept;             // out = x1 + x2
void vecAddInPlace(CDCDAWOpCall* call) noexcept;      // out = out + x1
void vecAdd3(CDCDAWOpCall* call) noexcept;            // out = x1 + x2 + x3
void vecAdd4(CDCDAWOpCall* call) noexcept;            // out = x1 + x2 + x3 + x4
void vecScaleAdd(CDCDAWOpCall* call) noexcept;        // out = x1 k + x2
void vecScaleAddInPlace(CDCDAWOpCall* call) noexcept; // out = out + x1 k
void vecSub(CDCDAWOpCall* call) noexcept;             // out = x1 - x2
void vecMax(CDCDAWOpCall* call) noexcept;             // out = max(x1, x2)
void vecMaxInPlace(CDCDAWOpCall* call) noexcept;      // out = max(out, x1)
void vecMax3(CDCDAWOpCall* call) noexcept;            // out = max(x1, x2, x3)
void vecMax4(CDCDAWOpCall* call) noexcept;            // out = max(x1, x2, x3, x4)
void vecMin(CDCDAWOpCall* call) noexcept;             // out = min(x1, x2)
void vecMin3(CDCDAWOpCall* call) noexcept;            // out = min(x1, x2, x3)
void vecMin4(CDCDAWOpCall* call) noexcept;            // out = min(x1, x2, x3, x4)
void vecMixConst(CDCDAWOpCall* call) noexcept;        // out = (x1 - x2) k + x2
void vecWeightedSum(CDCDAWOpCall* call) noexcept;     // out = x1 x3[0] + x2 x3[1]
void vecMix(CDCDAWOpCall* call) noexcept;             // out = (x1 - x2) x3 + x2
void vecMixScaled(CDCDAWOpCall* call) noexcept;       // out = ((x1 - x2) x3 + x2) k
void vecAddScaled(CDCDAWOpCall* call) noexcept;       // out = (x1 + x2) k
void vecAdd3Scaled(CDCDAWOpCall* call) noexcept;      // out = (x1 + x2 + x3) k
void vecScale(CDCDAWOpCall* call) noexcept;           // out = x1 k
void vecScaleInPlace(CDCDAWOpCall* call) noexcept;    // out = out k
void vecMul(CDCDAWOpCall* call) noexcept;             // out = x1 x2
void vecMulInPlace(CDCDAWOpCall* call) noexcept;      // out = out x1
void vecMulAddInPlace(CDCDAWOpCall* call) noexcept;   // out = out + x1 x2
void vecDiv(CDCDAWOpCall* call) noexcept;             // out = x1 / x2
void vecAbs(CDCDAWOpCall* call) noexcept;             // out = |x1| (sign bit cleared)
void vecSqrt(CDCDAWOpCall* call) noexcept;            // out = sqrt(x1)
void vecZero(CDCDAWOpCall* call) noexcept;            // out = 0
void vecFill(CDCDAWOpCall* call) noexcept;            // out = k
void vecFillFirst(CDCDAWOpCall* call) noexcept;       // out = x1[0]
void vecClip(CDCDAWOpCall* call) noexcept;            // out = x1 limited to -k .. k

} // namespace zek::dcdaw
