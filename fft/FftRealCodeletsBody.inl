// Direct real transforms of orders 0 to 5 (1 to 32 points) of one family: scalar double
// arithmetic, the same operations in the same order at every level (the level-4 build only
// encodes them in AVX form), so all levels give the same bits. Included by
// FftRealCodelets_<family>.cpp after it has defined ZEK_FFT_SUFFIX.
//
// Forward, orders 3 to 5: one real split-radix step (decimation in frequency) per order
// down to the 4-point kernel: s = x[n] + x[n + N/2] and d = x[n] - x[n + N/2]; the even bins
// are the half-size real transform of s; the odd bins come from the N/4-point complex DFT
// of z[n] = (d[n] - i d[n + N/4]) W^n. Inverse: the same step transposed. The scaled members
// multiply the N values of their first stage by the factor and nothing else.

#include "fft/FftCodelets.h"
#include "fft/FftInline.h"
#include "fft/FftLevelName.h"

namespace zek {

namespace {

constexpr double kCodeletSqrtHalf = 0.7071067811865476;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kCos1_16 = 0.9807852804032304;  // cos(pi/16)
constexpr double kSin1_16 = 0.19509032201612825; // sin(pi/16) as the library returns it
constexpr double kCos1_8 = 0.9238795325112867;
constexpr double kSin1_8 = 0.3826834323650898;
constexpr double kCos3_16 = 0.8314696123025452;
constexpr double kSin3_16 = 0.5555702330196022;

struct Cx
{
    double re;
    double im;
};

ZEK_INLINE Cx addCx(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
ZEK_INLINE Cx subCx(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }
ZEK_INLINE Cx conj(Cx a) { return {a.re, -a.im}; }
// -i z and +i z: part exchanges and a sign change, no arithmetic.
ZEK_INLINE Cx minusI(Cx a) { return {a.im, -a.re}; }
ZEK_INLINE Cx plusI(Cx a) { return {-a.im, a.re}; }

// cos and sin of 2 pi n / N for 0 < n < N/4, N = 16 or 32 (n = N/8 excluded).
ZEK_INLINE void codeletTwiddle(int n, int bigN, double& c, double& s)
{
    const int e = n * (32 / bigN); // in units of pi/16
    switch (e) {
    case 1: c = kCos1_16; s = kSin1_16; break;
    case 2: c = kCos1_8; s = kSin1_8; break;
    case 3: c = kCos3_16; s = kSin3_16; break;
    case 5: c = kSin3_16; s = kCos3_16; break;
    case 6: c = kSin1_8; s = kCos1_8; break;
    default: c = kSin1_16; s = kCos1_16; break; // e = 7
    }
}

// Complex DFT of P = 1, 2, 4 or 8 points, forward; the 8-point one is one split-radix step.
template <int P>
ZEK_INLINE void dftForward(const Cx* z, Cx* out)
{
    if constexpr (P == 1) {
        out[0] = z[0];
    } else if constexpr (P == 2) {
        out[0] = addCx(z[0], z[1]);
        out[1] = subCx(z[0], z[1]);
    } else if constexpr (P == 4) {
        const Cx a = addCx(z[0], z[2]), b = subCx(z[0], z[2]);
        const Cx c = addCx(z[1], z[3]), d = subCx(z[1], z[3]);
        out[0] = addCx(a, c);
        out[1] = addCx(b, minusI(d));
        out[2] = subCx(a, c);
        out[3] = subCx(b, minusI(d));
    } else {
        Cx s[4], t[4];
        for (int n = 0; n < 4; ++n) {
            s[n] = addCx(z[n], z[n + 4]);
            t[n] = subCx(z[n], z[n + 4]);
        }
        Cx even[4];
        dftForward<4>(s, even);
        // (t0 - i t2) and (t1 - i t3) W8, then (t0 + i t2) and (t1 + i t3) W8^3.
        const Cx p0 = addCx(t[0], minusI(t[2]));
        const Cx q1 = addCx(t[1], minusI(t[3]));
        const Cx p1 = {kCodeletSqrtHalf * (q1.re + q1.im), kCodeletSqrtHalf * (q1.im - q1.re)};
        const Cx r0 = subCx(t[0], minusI(t[2]));
        const Cx r1v = subCx(t[1], minusI(t[3]));
        const Cx r1 = {kCodeletSqrtHalf * (r1v.im - r1v.re), -(kCodeletSqrtHalf * (r1v.re + r1v.im))};
        for (int k = 0; k < 4; ++k)
            out[2 * k] = even[k];
        out[1] = addCx(p0, p1);
        out[5] = subCx(p0, p1);
        out[3] = addCx(r0, r1);
        out[7] = subCx(r0, r1);
    }
}

// The inverse complex DFT of P points, given the sums z[n] + z[n + P/2] and differences
// z[n] - z[n + P/2] of its first stage (P = 2, 4 or 8).
template <int P>
ZEK_INLINE void dftInverseAfterFirst(const Cx* sum, const Cx* dif, Cx* out)
{
    if constexpr (P == 2) {
        out[0] = sum[0];
        out[1] = dif[0];
    } else if constexpr (P == 4) {
        out[0] = addCx(sum[0], sum[1]);
        out[2] = subCx(sum[0], sum[1]);
        out[1] = addCx(dif[0], plusI(dif[1]));
        out[3] = subCx(dif[0], plusI(dif[1]));
    } else {
        const Cx s[2] = {addCx(sum[0], sum[2]), addCx(sum[1], sum[3])};
        const Cx d[2] = {subCx(sum[0], sum[2]), subCx(sum[1], sum[3])};
        Cx even[4];
        dftInverseAfterFirst<4>(s, d, even);
        // (t0 + i t2) and (t1 + i t3) W8^-1, then (t0 - i t2) and (t1 - i t3) W8^-3.
        const Cx p0 = addCx(dif[0], plusI(dif[2]));
        const Cx q1 = addCx(dif[1], plusI(dif[3]));
        const Cx p1 = {kCodeletSqrtHalf * (q1.re - q1.im), kCodeletSqrtHalf * (q1.im + q1.re)};
        const Cx r0 = subCx(dif[0], plusI(dif[2]));
        const Cx r1v = subCx(dif[1], plusI(dif[3]));
        const Cx r1 = {-(kCodeletSqrtHalf * (r1v.re + r1v.im)), kCodeletSqrtHalf * (r1v.re - r1v.im)};
        for (int k = 0; k < 4; ++k)
            out[2 * k] = even[k];
        out[1] = addCx(p0, p1);
        out[5] = subCx(p0, p1);
        out[3] = addCx(r0, r1);
        out[7] = subCx(r0, r1);
    }
}

template <int N>
ZEK_INLINE void forwardFromStage(const double* s, const double* d, double* out);

// Forward real transform of N points into out (a local array).
template <int N>
ZEK_INLINE void forwardReal(const double* x, double* out)
{
    if constexpr (N == 2) {
        out[0] = x[0] + x[1];
        out[1] = x[0] - x[1];
    } else if constexpr (N == 4) {
        const double a = x[0] + x[2], b = x[0] - x[2], c = x[1] + x[3], d = x[3] - x[1];
        out[0] = a + c;
        out[1] = a - c;
        out[2] = b;
        out[3] = d;
    } else {
        double s[N / 2], d[N / 2];
        for (int n = 0; n < N / 2; ++n) {
            s[n] = x[n] + x[n + N / 2];
            d[n] = x[n] - x[n + N / 2];
        }
        forwardFromStage<N>(s, d, out);
    }
}

// The rest of a forward step once the first stage has made s and d.
template <int N>
ZEK_INLINE void forwardFromStage(const double* s, const double* d, double* out)
{
    constexpr int Q = N / 4;
    double even[N / 2];
    forwardReal<N / 2>(s, even);
    Cx z[Q];
    z[0] = {d[0], -d[Q]};
    for (int n = 1; n < Q; ++n) {
        if (n == N / 8) {
            z[n] = {kCodeletSqrtHalf * (d[n] - d[n + Q]), -(kCodeletSqrtHalf * (d[n] + d[n + Q]))};
        } else {
            double c, sn;
            codeletTwiddle(n, N, c, sn);
            z[n] = {d[n] * c - d[n + Q] * sn, -(d[n + Q] * c + d[n] * sn)};
        }
    }
    Cx bins[Q];
    dftForward<Q>(z, bins);
    out[0] = even[0];
    out[1] = even[1];
    for (int k = 1; k < N / 4; ++k) {
        out[4 * k] = even[2 * k];
        out[4 * k + 1] = even[2 * k + 1];
    }
    for (int k = 0; 4 * k + 1 < N / 2; ++k) {
        out[2 * (4 * k + 1)] = bins[k].re;
        out[2 * (4 * k + 1) + 1] = bins[k].im;
    }
    for (int k = 0; 4 * k + 3 < N / 2; ++k) {
        const Cx b = conj(bins[Q - 1 - k]);
        out[2 * (4 * k + 3)] = b.re;
        out[2 * (4 * k + 3) + 1] = b.im;
    }
}

template <int N>
ZEK_INLINE void forwardScaled(const double* x, double* out, double f)
{
    if constexpr (N == 4) {
        const double a = (x[0] + x[2]) * f, b = (x[0] - x[2]) * f;
        const double c = (x[1] + x[3]) * f, d = (x[3] - x[1]) * f;
        out[0] = a + c;
        out[1] = a - c;
        out[2] = b;
        out[3] = d;
    } else {
        double s[N / 2], d[N / 2];
        for (int n = 0; n < N / 2; ++n) {
            s[n] = (x[n] + x[n + N / 2]) * f;
            d[n] = (x[n] - x[n + N / 2]) * f;
        }
        forwardFromStage<N>(s, d, out);
    }
}

// Inverse: the first stage gathers N values straight from the packed spectrum X (the
// even recursion's values first, then the odd part's sums and differences, real and
// imaginary parts interleaved); the finish turns them into the N samples.
template <int N>
ZEK_INLINE Cx bin(const double* X, int k)
{
    if (k < N / 2)
        return {X[2 * k], X[2 * k + 1]};
    return {X[2 * (N - k)], -X[2 * (N - k) + 1]};
}

template <int N>
ZEK_INLINE void inverseGather(const double* X, double* v)
{
    if constexpr (N == 4) {
        v[0] = X[0] + X[1];
        v[1] = X[0] - X[1];
        v[2] = X[2] + X[2];
        v[3] = X[3] + X[3];
    } else {
        double half[N / 2];
        half[0] = X[0];
        half[1] = X[1];
        for (int k = 1; k < N / 4; ++k) {
            half[2 * k] = X[4 * k];
            half[2 * k + 1] = X[4 * k + 1];
        }
        inverseGather<N / 2>(half, v);
        constexpr int P = N / 4;
        for (int n = 0; n < P / 2; ++n) {
            // Z[n] = X[4n + 1] and Z[n + P/2] = X[4n + 1 + N/2], the conjugate of a lower bin.
            const Cx a = bin<N>(X, 4 * n + 1);
            const Cx b = bin<N>(X, 4 * n + 1 + N / 2);
            v[N / 2 + 4 * n + 0] = a.re + b.re;
            v[N / 2 + 4 * n + 1] = a.im + b.im;
            v[N / 2 + 4 * n + 2] = a.re - b.re;
            v[N / 2 + 4 * n + 3] = a.im - b.im;
        }
    }
}

template <int N>
ZEK_INLINE void inverseFinish(const double* v, double* x)
{
    if constexpr (N == 4) {
        const double p = v[0], q = v[1], r = v[2], s = v[3];
        x[0] = p + r;
        x[1] = q - s;
        x[2] = p - r;
        x[3] = q + s;
    } else {
        constexpr int Q = N / 4;
        double e[N / 2];
        inverseFinish<N / 2>(v, e);
        Cx sum[Q / 2], dif[Q / 2];
        for (int n = 0; n < Q / 2; ++n) {
            sum[n] = {v[N / 2 + 4 * n], v[N / 2 + 4 * n + 1]};
            dif[n] = {v[N / 2 + 4 * n + 2], v[N / 2 + 4 * n + 3]};
        }
        Cx z[Q];
        dftInverseAfterFirst<Q>(sum, dif, z);
        // o[n] = 2 Re(z[n] W^-n), o[n + N/4] = -2 Im(z[n] W^-n); doubling by addition.
        double o[N / 2];
        o[0] = z[0].re + z[0].re;
        o[Q] = -(z[0].im + z[0].im);
        for (int n = 1; n < Q; ++n) {
            if (n == N / 8 && N == 8) {
                o[n] = kSqrt2 * (z[n].re - z[n].im);
                o[n + Q] = -(kSqrt2 * (z[n].re + z[n].im));
            } else if (n == N / 8) {
                const double re = kCodeletSqrtHalf * (z[n].re - z[n].im);
                const double im = kCodeletSqrtHalf * (z[n].re + z[n].im);
                o[n] = re + re;
                o[n + Q] = -(im + im);
            } else {
                double c, s;
                codeletTwiddle(n, N, c, s);
                const double re = z[n].re * c - z[n].im * s;
                const double im = z[n].im * c + z[n].re * s;
                o[n] = re + re;
                o[n + Q] = -(im + im);
            }
        }
        for (int n = 0; n < N / 2; ++n) {
            x[n] = e[n] + o[n];
            x[n + N / 2] = e[n] - o[n];
        }
    }
}

template <int N>
ZEK_INLINE void inverseReal(const double* X, double* x)
{
    double v[N];
    inverseGather<N>(X, v);
    inverseFinish<N>(v, x);
}

template <int N>
ZEK_INLINE void inverseScaled(const double* X, double* x, double f)
{
    double v[N];
    inverseGather<N>(X, v);
    for (int i = 0; i < N; ++i)
        v[i] *= f;
    inverseFinish<N>(v, x);
}

// Every input is read into locals before the first store, so src may equal dst.
template <int N>
ZEK_INLINE void storeOutput(const double* out, double* dst)
{
    for (int i = 0; i < N; ++i)
        dst[i] = out[i];
}

} // namespace

// Per level: fftReal1_L01, fftReal1_L2, fftReal1_L3, fftReal1_L4.
void FFT_L(fftReal1)(const double* src, double* dst) noexcept
{
    __builtin_memcpy(dst, src, 8);
}

// Per level: fftReal1Scaled_L01, fftReal1Scaled_L2, fftReal1Scaled_L3, fftReal1Scaled_L4.
void FFT_L(fftReal1Scaled)(const double* src, double* dst, double factor) noexcept
{
    dst[0] = src[0] * factor;
}

// Per level: fftReal2_L01, fftReal2_L2, fftReal2_L3, fftReal2_L4.
void FFT_L(fftReal2)(const double* src, double* dst) noexcept
{
    const double b = src[1];
    dst[1] = src[0] - b;
    dst[0] = src[0] + b;
}

// Per level: fftReal2Scaled_L01, fftReal2Scaled_L2, fftReal2Scaled_L3, fftReal2Scaled_L4.
void FFT_L(fftReal2Scaled)(const double* src, double* dst, double factor) noexcept
{
    const double b = src[1];
    dst[1] = (src[0] - b) * factor;
    dst[0] = (src[0] + b) * factor;
}

#define ZEK_FFT_REAL_MEMBERS(n)                                                                        \
    void FFT_L(fftReal##n##Forward)(const double* src, double* dst) noexcept                           \
    {                                                                                                  \
        double out[n];                                                                                 \
        forwardReal<n>(src, out);                                                                      \
        storeOutput<n>(out, dst);                                                                      \
    }                                                                                                  \
    void FFT_L(fftReal##n##ForwardScaled)(const double* src, double* dst, double factor) noexcept      \
    {                                                                                                  \
        double out[n];                                                                                 \
        forwardScaled<n>(src, out, factor);                                                            \
        storeOutput<n>(out, dst);                                                                      \
    }                                                                                                  \
    void FFT_L(fftReal##n##Inverse)(const double* src, double* dst) noexcept                           \
    {                                                                                                  \
        double out[n];                                                                                 \
        inverseReal<n>(src, out);                                                                      \
        storeOutput<n>(out, dst);                                                                      \
    }                                                                                                  \
    void FFT_L(fftReal##n##InverseScaled)(const double* src, double* dst, double factor) noexcept      \
    {                                                                                                  \
        double out[n];                                                                                 \
        inverseScaled<n>(src, out, factor);                                                            \
        storeOutput<n>(out, dst);                                                                      \
    }
ZEK_FFT_REAL_MEMBERS(4)
ZEK_FFT_REAL_MEMBERS(8)
ZEK_FFT_REAL_MEMBERS(16)
ZEK_FFT_REAL_MEMBERS(32)
#undef ZEK_FFT_REAL_MEMBERS

// Per level: fftRealForwardCodelets_L01, fftRealForwardCodelets_L2, fftRealForwardCodelets_L3,
// fftRealForwardCodelets_L4.
const FftCodeletFn FFT_L(fftRealForwardCodelets)[6] = {
    FFT_L(fftReal1), FFT_L(fftReal2), FFT_L(fftReal4Forward),
    FFT_L(fftReal8Forward), FFT_L(fftReal16Forward), FFT_L(fftReal32Forward)};
// Per level: fftRealForwardScaledCodelets_L01, fftRealForwardScaledCodelets_L2,
// fftRealForwardScaledCodelets_L3, fftRealForwardScaledCodelets_L4.
const FftScaledCodeletFn FFT_L(fftRealForwardScaledCodelets)[6] = {
    FFT_L(fftReal1Scaled), FFT_L(fftReal2Scaled), FFT_L(fftReal4ForwardScaled),
    FFT_L(fftReal8ForwardScaled), FFT_L(fftReal16ForwardScaled), FFT_L(fftReal32ForwardScaled)};
// Per level: fftRealInverseCodelets_L01, fftRealInverseCodelets_L2, fftRealInverseCodelets_L3,
// fftRealInverseCodelets_L4.
const FftCodeletFn FFT_L(fftRealInverseCodelets)[6] = {
    FFT_L(fftReal1), FFT_L(fftReal2), FFT_L(fftReal4Inverse),
    FFT_L(fftReal8Inverse), FFT_L(fftReal16Inverse), FFT_L(fftReal32Inverse)};
// Per level: fftRealInverseScaledCodelets_L01, fftRealInverseScaledCodelets_L2,
// fftRealInverseScaledCodelets_L3, fftRealInverseScaledCodelets_L4.
const FftScaledCodeletFn FFT_L(fftRealInverseScaledCodelets)[6] = {
    FFT_L(fftReal1Scaled), FFT_L(fftReal2Scaled), FFT_L(fftReal4InverseScaled),
    FFT_L(fftReal8InverseScaled), FFT_L(fftReal16InverseScaled), FFT_L(fftReal32InverseScaled)};


} // namespace zek
