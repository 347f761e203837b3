#pragma once
// The straight-line transforms behind the real-transform drivers, and the real-spectrum
// passes that join a half-size complex transform to the packed real spectrum.
//
// Direct real transforms of N = 2^order points (order 0 to 5): forward members read N real
// samples and write the packed spectrum [X0, X(N/2), re X1, im X1, ...]; inverse members
// read a packed spectrum and write N samples (unnormalised: forward then inverse gives N
// times the input). Complex transforms of M = 2^h points (h 0 to 5, level 4 also 6) read
// and write M interleaved complex values in natural order, forward with e^(-2 pi i jk/M),
// inverse with e^(+...), unnormalised. Scaled members take the record's factor and give
// the factor times the unscaled result.
//
// Every member reads all of its input before it writes, so src may equal dst; arrays need
// only a double's alignment, and an aligned and an unaligned call give the same bits.
// Members check nothing and report nothing; they touch only src, dst and their stack.

#include <cstdint>

namespace zek {

using FftCodeletFn = void (*)(const double* src, double* dst) noexcept;
using FftScaledCodeletFn = void (*)(const double* src, double* dst, double factor) noexcept;

#define ZEK_FFT_DECLARE_REAL_CODELETS(L)                                                               \
    void fftReal1##L(const double* src, double* dst) noexcept;                                         \
    void fftReal1Scaled##L(const double* src, double* dst, double factor) noexcept;                    \
    void fftReal2##L(const double* src, double* dst) noexcept;                                         \
    void fftReal2Scaled##L(const double* src, double* dst, double factor) noexcept;                    \
    ZEK_FFT_DECLARE_REAL_SIZE(L, 4)                                                                    \
    ZEK_FFT_DECLARE_REAL_SIZE(L, 8)                                                                    \
    ZEK_FFT_DECLARE_REAL_SIZE(L, 16)                                                                   \
    ZEK_FFT_DECLARE_REAL_SIZE(L, 32)                                                                   \
    extern const FftCodeletFn fftRealForwardCodelets##L[6];                                            \
    extern const FftScaledCodeletFn fftRealForwardScaledCodelets##L[6];                                \
    extern const FftCodeletFn fftRealInverseCodelets##L[6];                                            \
    extern const FftScaledCodeletFn fftRealInverseScaledCodelets##L[6];

#define ZEK_FFT_DECLARE_REAL_SIZE(L, n)                                                                \
    void fftReal##n##Forward##L(const double* src, double* dst) noexcept;                              \
    void fftReal##n##ForwardScaled##L(const double* src, double* dst, double factor) noexcept;         \
    void fftReal##n##Inverse##L(const double* src, double* dst) noexcept;                              \
    void fftReal##n##InverseScaled##L(const double* src, double* dst, double factor) noexcept;

#define ZEK_FFT_DECLARE_COMPLEX_SIZE(L, n)                                                             \
    void fftComplex##n##Forward##L(const double* src, double* dst) noexcept;                           \
    void fftComplex##n##ForwardScaled##L(const double* src, double* dst, double factor) noexcept;      \
    void fftComplex##n##Inverse##L(const double* src, double* dst) noexcept;                           \
    void fftComplex##n##InverseScaled##L(const double* src, double* dst, double factor) noexcept;

#define ZEK_FFT_DECLARE_COMPLEX_CODELETS(L, count)                                                     \
    void fftComplex1##L(const double* src, double* dst) noexcept;                                      \
    void fftComplex1Scaled##L(const double* src, double* dst, double factor) noexcept;                 \
    void fftComplex2##L(const double* src, double* dst) noexcept;                                      \
    void fftComplex2Scaled##L(const double* src, double* dst, double factor) noexcept;                 \
    ZEK_FFT_DECLARE_COMPLEX_SIZE(L, 4)                                                                 \
    ZEK_FFT_DECLARE_COMPLEX_SIZE(L, 8)                                                                 \
    ZEK_FFT_DECLARE_COMPLEX_SIZE(L, 16)                                                                \
    ZEK_FFT_DECLARE_COMPLEX_SIZE(L, 32)                                                                \
    extern const FftCodeletFn fftComplexForwardCodelets##L[count];                                     \
    extern const FftScaledCodeletFn fftComplexForwardScaledCodelets##L[count];                         \
    extern const FftCodeletFn fftComplexInverseCodelets##L[count];                                     \
    extern const FftScaledCodeletFn fftComplexInverseScaledCodelets##L[count];

// The real-spectrum passes of n = N/2 complex points (n a power of two, at least 16), with
// the post or pre table that the set-up built for the same order in the same family.
// Post: in place, turns the half-size transform Z[1..n-1] into the bins X[1..n-1]; elements
// 0 and 1 are neither read nor written. Pre: from the packed spectrum in src, writes the
// input of the inverse half-size transform (times two) into dst elements 2 to 2n-1; src may
// equal dst.
#define ZEK_FFT_DECLARE_REAL_PASSES(L)                                                                 \
    void fftRealPostForward##L(double* data, int32_t n, const double* postTable) noexcept;             \
    void fftRealPreInverse##L(const double* src, double* dst, int32_t n, const double* preTable) noexcept;

ZEK_FFT_DECLARE_REAL_CODELETS(_L01)
ZEK_FFT_DECLARE_REAL_CODELETS(_L2)
ZEK_FFT_DECLARE_REAL_CODELETS(_L3)
ZEK_FFT_DECLARE_REAL_CODELETS(_L4)
ZEK_FFT_DECLARE_COMPLEX_CODELETS(_L01, 6)
ZEK_FFT_DECLARE_COMPLEX_CODELETS(_L2, 6)
ZEK_FFT_DECLARE_COMPLEX_CODELETS(_L3, 6)
ZEK_FFT_DECLARE_COMPLEX_CODELETS(_L4, 7)
ZEK_FFT_DECLARE_COMPLEX_SIZE(_L4, 64)
ZEK_FFT_DECLARE_REAL_PASSES(_L01)
ZEK_FFT_DECLARE_REAL_PASSES(_L2)
ZEK_FFT_DECLARE_REAL_PASSES(_L3)
ZEK_FFT_DECLARE_REAL_PASSES(_L4)

#undef ZEK_FFT_DECLARE_REAL_CODELETS
#undef ZEK_FFT_DECLARE_REAL_SIZE
#undef ZEK_FFT_DECLARE_COMPLEX_SIZE
#undef ZEK_FFT_DECLARE_COMPLEX_CODELETS
#undef ZEK_FFT_DECLARE_REAL_PASSES

} // namespace zek
