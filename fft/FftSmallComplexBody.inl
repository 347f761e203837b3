// Complex transforms of 1, 2, 4, 8 and (outside level 4) 16 points of one family, and the
// family's four per-size tables of complex transforms. Scalar double arithmetic, the same
// operations at every level. Included by FftSmallComplex_<family>.cpp after it has defined
// ZEK_FFT_SUFFIX; the level-4 file also defines ZEK_FFT_WIDE_COMPLEX, for its own AVX 16-point
// members and its 64-point entries.
//
// Only the level-4 16-point members carry a driver road (real order 5 at level 4); the
// others fill the tables and compute the same transforms.

#include "fft/FftCodelets.h"
#include "fft/FftInline.h"
#include "fft/FftLevelName.h"

namespace zek {

namespace {

constexpr double kSmallSqrtHalf = 0.7071067811865476;
constexpr double kSmallCos1_8 = 0.9238795325112867;
constexpr double kSmallSin1_8 = 0.3826834323650898;

struct Pt
{
    double re;
    double im;
};

ZEK_INLINE Pt padd(Pt a, Pt b) { return {a.re + b.re, a.im + b.im}; }
ZEK_INLINE Pt psub(Pt a, Pt b) { return {a.re - b.re, a.im - b.im}; }
// sign * i * a for sign = -1 (forward) or +1 (inverse): an exchange and a sign change.
template <int Sign>
ZEK_INLINE Pt rot(Pt a)
{
    if constexpr (Sign < 0)
        return {a.im, -a.re};
    else
        return {-a.im, a.re};
}
// a * (wr + i wi) with four multiplications and two additions.
ZEK_INLINE Pt pmul(Pt a, double wr, double wi)
{
    return {a.re * wr - a.im * wi, a.im * wr + a.re * wi};
}

template <int M>
ZEK_INLINE void loadPoints(const double* src, Pt* z, double factor, bool scaled)
{
    for (int j = 0; j < M; ++j) {
        z[j] = {src[2 * j], src[2 * j + 1]};
        if (scaled)
            z[j] = {z[j].re * factor, z[j].im * factor};
    }
}

template <int M>
ZEK_INLINE void storePoints(const Pt* z, double* dst)
{
    for (int j = 0; j < M; ++j) {
        dst[2 * j] = z[j].re;
        dst[2 * j + 1] = z[j].im;
    }
}

// Radix-4 butterfly on (z0, z1, z2, z3) = (z[n], z[n + M/4], z[n + M/2], z[n + 3M/4]).
template <int Sign>
ZEK_INLINE void smallRadix4(Pt z0, Pt z1, Pt z2, Pt z3, Pt* y)
{
    const Pt a = padd(z0, z2), b = psub(z0, z2), c = padd(z1, z3), d = psub(z1, z3);
    y[0] = padd(a, c);
    y[2] = psub(a, c);
    y[1] = padd(b, rot<Sign>(d));
    y[3] = psub(b, rot<Sign>(d));
}

template <int Sign>
ZEK_INLINE void smallDft4(const Pt* z, Pt* out)
{
    smallRadix4<Sign>(z[0], z[1], z[2], z[3], out);
}

// Split radix: sums and differences of z[n] and z[n + 4], two rotations by e^(-+ i pi/4)
// and its odd multiple with two multiplications by sqrt(1/2) each.
template <int Sign>
ZEK_INLINE void smallDft8(const Pt* z, Pt* out)
{
    Pt s[4], t[4], even[4];
    for (int n = 0; n < 4; ++n) {
        s[n] = padd(z[n], z[n + 4]);
        t[n] = psub(z[n], z[n + 4]);
    }
    smallDft4<Sign>(s, even);
    const Pt p0 = padd(t[0], rot<Sign>(t[2]));
    const Pt q = padd(t[1], rot<Sign>(t[3]));
    const Pt r0 = psub(t[0], rot<Sign>(t[2]));
    const Pt w = psub(t[1], rot<Sign>(t[3]));
    Pt p1, r1;
    if constexpr (Sign < 0) {
        p1 = {kSmallSqrtHalf * (q.re + q.im), kSmallSqrtHalf * (q.im - q.re)};
        r1 = {kSmallSqrtHalf * (w.im - w.re), -(kSmallSqrtHalf * (w.re + w.im))};
    } else {
        p1 = {kSmallSqrtHalf * (q.re - q.im), kSmallSqrtHalf * (q.im + q.re)};
        r1 = {-(kSmallSqrtHalf * (w.re + w.im)), kSmallSqrtHalf * (w.re - w.im)};
    }
    for (int k = 0; k < 4; ++k)
        out[2 * k] = even[k];
    out[1] = padd(p0, p1);
    out[5] = psub(p0, p1);
    out[3] = padd(r0, r1);
    out[7] = psub(r0, r1);
}

// 4 x 4: radix-4 butterflies on (z[n], z[n+4], z[n+8], z[n+12]), ten twiddle products
// y(n,k) W^(nk), radix-4 butterflies on (y(0,k) .. y(3,k)) giving Z[k + 4j].
template <int Sign>
ZEK_INLINE void dft16(const Pt* z, Pt* out)
{
    constexpr double s = Sign < 0 ? -1.0 : 1.0;
    // W^e for e = 1, 2, 3, 4, 6, 9 (W = e^(-+2 pi i/16)).
    const double wr[6] = {kSmallCos1_8, kSmallSqrtHalf, kSmallSin1_8, 0.0, -kSmallSqrtHalf, -kSmallCos1_8};
    const double wi[6] = {s * kSmallSin1_8, s * kSmallSqrtHalf, s * kSmallCos1_8, s * 1.0, s * kSmallSqrtHalf,
                          -s * kSmallSin1_8};
    Pt y[4][4];
    for (int n = 0; n < 4; ++n)
        smallRadix4<Sign>(z[n], z[n + 4], z[n + 8], z[n + 12], y[n]);
    y[1][0] = pmul(y[1][0], 1.0, 0.0);
    y[1][1] = pmul(y[1][1], wr[0], wi[0]);
    y[1][2] = pmul(y[1][2], wr[1], wi[1]);
    y[1][3] = pmul(y[1][3], wr[2], wi[2]);
    y[2][1] = pmul(y[2][1], wr[1], wi[1]);
    y[2][2] = pmul(y[2][2], wr[3], wi[3]);
    y[2][3] = pmul(y[2][3], wr[4], wi[4]);
    y[3][1] = pmul(y[3][1], wr[2], wi[2]);
    y[3][2] = pmul(y[3][2], wr[4], wi[4]);
    y[3][3] = pmul(y[3][3], wr[5], wi[5]);
    for (int k = 0; k < 4; ++k) {
        Pt r[4];
        smallRadix4<Sign>(y[0][k], y[1][k], y[2][k], y[3][k], r);
        for (int j = 0; j < 4; ++j)
            out[k + 4 * j] = r[j];
    }
}

template <int M, int Sign>
ZEK_INLINE void smallDft(const Pt* z, Pt* out)
{
    if constexpr (M == 4)
        smallDft4<Sign>(z, out);
    else if constexpr (M == 8)
        smallDft8<Sign>(z, out);
    else
        dft16<Sign>(z, out);
}

template <int M, int Sign>
ZEK_INLINE void complexMember(const double* src, double* dst, double factor, bool scaled)
{
    Pt z[M], out[M];
    loadPoints<M>(src, z, factor, scaled);
    smallDft<M, Sign>(z, out);
    storePoints<M>(out, dst);
}

} // namespace

// Per level: fftComplex1_L01, fftComplex1_L2, fftComplex1_L3, fftComplex1_L4.
void FFT_L(fftComplex1)(const double* src, double* dst) noexcept
{
    __builtin_memcpy(dst, src, 16);
}

// Per level: fftComplex1Scaled_L01, fftComplex1Scaled_L2, fftComplex1Scaled_L3,
// fftComplex1Scaled_L4.
void FFT_L(fftComplex1Scaled)(const double* src, double* dst, double factor) noexcept
{
    const double re = src[0], im = src[1];
    dst[0] = re * factor;
    dst[1] = im * factor;
}

// Per level: fftComplex2_L01, fftComplex2_L2, fftComplex2_L3, fftComplex2_L4.
void FFT_L(fftComplex2)(const double* src, double* dst) noexcept
{
    const Pt a = {src[0], src[1]}, b = {src[2], src[3]};
    const Pt s = padd(a, b), d = psub(a, b);
    dst[0] = s.re;
    dst[1] = s.im;
    dst[2] = d.re;
    dst[3] = d.im;
}

// Per level: fftComplex2Scaled_L01, fftComplex2Scaled_L2, fftComplex2Scaled_L3,
// fftComplex2Scaled_L4.
void FFT_L(fftComplex2Scaled)(const double* src, double* dst, double factor) noexcept
{
    const Pt a = {src[0] * factor, src[1] * factor}, b = {src[2] * factor, src[3] * factor};
    const Pt s = padd(a, b), d = psub(a, b);
    dst[0] = s.re;
    dst[1] = s.im;
    dst[2] = d.re;
    dst[3] = d.im;
}

#define ZEK_FFT_SMALL_COMPLEX(n)                                                                       \
    void FFT_L(fftComplex##n##Forward)(const double* src, double* dst) noexcept                        \
    {                                                                                                  \
        complexMember<n, -1>(src, dst, 1.0, false);                                                    \
    }                                                                                                  \
    void FFT_L(fftComplex##n##ForwardScaled)(const double* src, double* dst, double factor) noexcept   \
    {                                                                                                  \
        complexMember<n, -1>(src, dst, factor, true);                                                  \
    }                                                                                                  \
    void FFT_L(fftComplex##n##Inverse)(const double* src, double* dst) noexcept                        \
    {                                                                                                  \
        complexMember<n, 1>(src, dst, 1.0, false);                                                     \
    }                                                                                                  \
    void FFT_L(fftComplex##n##InverseScaled)(const double* src, double* dst, double factor) noexcept   \
    {                                                                                                  \
        complexMember<n, 1>(src, dst, factor, true);                                                   \
    }
// Per level (_L01, _L2, _L3, _L4): fftComplex4Forward, fftComplex4ForwardScaled,
// fftComplex4Inverse, fftComplex4InverseScaled.
ZEK_FFT_SMALL_COMPLEX(4)
// Per level (_L01, _L2, _L3, _L4): fftComplex8Forward, fftComplex8ForwardScaled,
// fftComplex8Inverse, fftComplex8InverseScaled.
ZEK_FFT_SMALL_COMPLEX(8)
#ifndef ZEK_FFT_WIDE_COMPLEX
// Per level (_L01, _L2, _L3): fftComplex16Forward, fftComplex16ForwardScaled, fftComplex16Inverse,
// fftComplex16InverseScaled.
ZEK_FFT_SMALL_COMPLEX(16)
#endif
#undef ZEK_FFT_SMALL_COMPLEX

#ifdef ZEK_FFT_WIDE_COMPLEX
#define ZEK_FFT_COMPLEX_ENTRIES(kind) , FFT_L(fftComplex32##kind), FFT_L(fftComplex64##kind)
constexpr int kComplexEntries = 7;
#else
#define ZEK_FFT_COMPLEX_ENTRIES(kind) , FFT_L(fftComplex32##kind)
constexpr int kComplexEntries = 6;
#endif

// Per level: fftComplexForwardCodelets_L01, fftComplexForwardCodelets_L2,
// fftComplexForwardCodelets_L3, fftComplexForwardCodelets_L4.
const FftCodeletFn FFT_L(fftComplexForwardCodelets)[kComplexEntries] = {
    FFT_L(fftComplex1), FFT_L(fftComplex2), FFT_L(fftComplex4Forward), FFT_L(fftComplex8Forward),
    FFT_L(fftComplex16Forward) ZEK_FFT_COMPLEX_ENTRIES(Forward)};
// Per level: fftComplexForwardScaledCodelets_L01, fftComplexForwardScaledCodelets_L2,
// fftComplexForwardScaledCodelets_L3, fftComplexForwardScaledCodelets_L4.
const FftScaledCodeletFn FFT_L(fftComplexForwardScaledCodelets)[kComplexEntries] = {
    FFT_L(fftComplex1Scaled), FFT_L(fftComplex2Scaled), FFT_L(fftComplex4ForwardScaled),
    FFT_L(fftComplex8ForwardScaled), FFT_L(fftComplex16ForwardScaled) ZEK_FFT_COMPLEX_ENTRIES(ForwardScaled)};
// Per level: fftComplexInverseCodelets_L01, fftComplexInverseCodelets_L2,
// fftComplexInverseCodelets_L3, fftComplexInverseCodelets_L4.
const FftCodeletFn FFT_L(fftComplexInverseCodelets)[kComplexEntries] = {
    FFT_L(fftComplex1), FFT_L(fftComplex2), FFT_L(fftComplex4Inverse), FFT_L(fftComplex8Inverse),
    FFT_L(fftComplex16Inverse) ZEK_FFT_COMPLEX_ENTRIES(Inverse)};
// Per level: fftComplexInverseScaledCodelets_L01, fftComplexInverseScaledCodelets_L2,
// fftComplexInverseScaledCodelets_L3, fftComplexInverseScaledCodelets_L4.
const FftScaledCodeletFn FFT_L(fftComplexInverseScaledCodelets)[kComplexEntries] = {
    FFT_L(fftComplex1Scaled), FFT_L(fftComplex2Scaled), FFT_L(fftComplex4InverseScaled),
    FFT_L(fftComplex8InverseScaled), FFT_L(fftComplex16InverseScaled) ZEK_FFT_COMPLEX_ENTRIES(InverseScaled)};

#undef ZEK_FFT_COMPLEX_ENTRIES

} // namespace zek
