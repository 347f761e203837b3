#pragma once
// The dot products of a direct-form convolution: y[j] = sum over m < taps of
// reversedTaps[m] x[j + m], for j < count (x holds count + taps - 1 samples; the taps
// are the kernel in reverse order, so each output reads its inputs in memory order).
// One source (DirectConvolutionKernelsBody.inl) built at two widths:
//  - baseline (DirectConvolutionKernels.cpp): every x86-64 processor;
//  - AVX2 with FMA (DirectConvolutionKernels_Avx2.cpp, -mavx2 -mfma): only where
//    cpuRunsAvx2() (fft/Cpu.h) says so.
// Both sum the taps in the same order; the AVX2 width fuses each multiply-add, so the two
// differ by rounding (each within a few ulps of the sum of |tap x sample|).
// Threads: any. Allocation: none.

#include <cstdint>

namespace zek {

using DirectConvolveFunction = void (*)(const double* reversedTaps, uint32_t taps, const double* x, double* y,
                                        uint32_t count) noexcept;

void directConvolveBaseline(const double* reversedTaps, uint32_t taps, const double* x, double* y,
                            uint32_t count) noexcept;
void directConvolveAvx2(const double* reversedTaps, uint32_t taps, const double* x, double* y,
                        uint32_t count) noexcept;

// The two phases of a two-times polyphase form, pairs output pairs at once: with
//   A(i) = sum over m < tapsA of a[m] xa[i + m],  B(i) = sum over m < tapsB of b[m] xb[i + m]
// (each summed as the single dot product sums it; a count of 0 taps gives 0),
//   kInterleaved:   y[2i] = A(i), y[2i + 1] = B(i)   (an interpolator's two phases);
//   kSumThenZero:   y[2i] = A(i) + B(i), y[2i + 1] = 0 (a decimator's kept outputs);
// for i < pairs. xb may be xa or xa + 1 (the two phases of one zero-stuffed line): the
// samples are then loaded once for both.
enum class DirectPairOutput
{
    kInterleaved,
    kSumThenZero,
};
using DirectConvolvePairsFunction = void (*)(const double* a, uint32_t tapsA, const double* xa, const double* b,
                                             uint32_t tapsB, const double* xb, double* y, uint32_t pairs,
                                             DirectPairOutput form) noexcept;

void directConvolvePairsBaseline(const double* a, uint32_t tapsA, const double* xa, const double* b, uint32_t tapsB,
                                 const double* xb, double* y, uint32_t pairs, DirectPairOutput form) noexcept;
void directConvolvePairsAvx2(const double* a, uint32_t tapsA, const double* xa, const double* b, uint32_t tapsB,
                             const double* xb, double* y, uint32_t pairs, DirectPairOutput form) noexcept;

// out[k] = in[2k] for k < count (a polyphase line's one phase, a decimator's kept samples),
// two at a time; reads nothing past in[2 (count - 1)]. out may be in itself (each pair is
// read before it is written). Baseline width.
void takeEveryOther(const double* in, uint32_t count, double* out) noexcept;

// The widest of the two this processor runs; chosen once.
DirectConvolveFunction directConvolveForThisProcessor() noexcept;
DirectConvolvePairsFunction directConvolvePairsForThisProcessor() noexcept;

} // namespace zek
