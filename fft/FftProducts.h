#pragma once
// Spectrum products of every family, behind the fftMulPacked and fftAddProductComplex
// dispatchers (fft/Fft.h). Audio-path safe: no allocation, no lock, no state; calls on
// disjoint destinations may run on any threads at once.
//
// Packed spectrum of len doubles: for an even len, elements 0 and 1 are real (DC and
// Nyquist) and elements 2 .. len-1 are (len-2)/2 complex numbers (real part, then
// imaginary part); for an odd len, element 0 is the one real term and elements 1 .. len-1
// are (len-1)/2 complex numbers. No alignment beyond a double's is needed anywhere.
//
// Complex product of a = (ar, ai) and b = (br, bi), no fused multiply-add:
//     (ar*br - ai*bi, ai*br + ar*bi)
// each product rounded on its own, then one subtraction and one addition, so both
// argument orders give the same bits.

#include <cstdint>

namespace zek {

// Members of each family:
// - fftMulPacked: dst = src1 * src2 in the packed layout. When dst equals src2 or src1 the
//   in-place form runs (before any check); other overlaps are not supported. -8 for a null
//   pointer, then -6 for len < 1; nothing is written on failure, else all len elements.
// - fftMulPackedInPlace: srcDst = src * srcDst in the packed layout, the same statuses.
// - fftMulComplex: dst[k] = a[k] * b[k] over n complex numbers; no checks, n = 0 writes
//   nothing. fftMulComplexInPlace: srcDst[k] = a[k] * srcDst[k], the same routine.
// - fftAddProductComplex: srcDst[k] += src1[k] * src2[k] over len complex numbers; -8 for a
//   null pointer, then -6 for len < 1; nothing is written on failure.
#define ZEK_FFT_DECLARE_PRODUCTS(L)                                                                    \
    int32_t fftMulPacked##L(const double* src1, const double* src2, double* dst, int32_t len) noexcept; \
    int32_t fftMulPackedInPlace##L(const double* src, double* srcDst, int32_t len) noexcept;           \
    void fftMulComplex##L(const double* a, const double* b, double* dst, uint32_t n) noexcept;         \
    void fftMulComplexInPlace##L(const double* a, double* srcDst, uint32_t n) noexcept;                \
    int32_t fftAddProductComplex##L(const double* src1, const double* src2, double* srcDst, int32_t len) noexcept;
ZEK_FFT_DECLARE_PRODUCTS(_L01)
ZEK_FFT_DECLARE_PRODUCTS(_L2)
ZEK_FFT_DECLARE_PRODUCTS(_L3)
ZEK_FFT_DECLARE_PRODUCTS(_L4)
#undef ZEK_FFT_DECLARE_PRODUCTS

// The accumulating loops, n >= 1, no checks.
//
// L01, L2 and L3 add the partial products to the old value one after the other:
//     re = (dr + ar*br) - ai*bi,   im = (di + ai*br) + ar*bi
void fftAddProductComplexKernel_L01(const double* src1, const double* src2, double* srcDst, int32_t n) noexcept;
void fftAddProductComplexKernel_L2(const double* src1, const double* src2, double* srcDst, int32_t n) noexcept;
void fftAddProductComplexKernel_L3(const double* src1, const double* src2, double* srcDst, int32_t n) noexcept;

// L4 forms the whole product first and adds it in one addition, so its results may differ
// from the other families' in the last bit:
//     re = dr + (ar*br - ai*bi),   im = di + (ai*br + ar*bi)
// The select step prefetches 256 bytes ahead in all three arrays when they exceed 32 KB
// together (48*n > 32768), else not at all. The kernel's distances are byte offsets ahead
// in src1, src2 and srcDst; any nonzero distance selects the prefetching loop. Results do
// not depend on the distances or on alignment.
void fftAddProductComplexSelect_L4(const double* src1, const double* src2, double* srcDst, int32_t n) noexcept;
void fftAddProductComplexKernel_L4(const double* src1, const double* src2, double* srcDst, int32_t n,
                                   int32_t distance1, int32_t distance2, int32_t distance3) noexcept;

} // namespace zek
