// The level-4 complex transforms of 16, 32 and 64 points, which carry the real transforms
// of orders 5, 6 and 7 at this level: AVX arithmetic on two complex values per 256-bit
// register, no fused multiply-add. Each has a path for src and dst both 32-byte aligned
// (whole-vector moves) and one that moves every vector as two 16-byte halves; both give
// the same bits. Every input is loaded before the first store, so src may equal dst.
//
// A twiddle product of a register D by the pairs (cos a, cos b) and (sin a, sin b) is
// P = D (ca, ca, cb, cb) and Q = swap(D) (sa, -sa, sb, -sb), forward P + Q (D times
// e^(-ia), e^(-ib)), inverse P - Q; each product is rounded before the addition.
#define ZEK_FFT_SUFFIX _L4
#define ZEK_FFT_FAMILY kFftFamilyL4

#include "fft/FftCodelets.h"
#include "fft/FftInline.h"

#include <immintrin.h>

namespace zek {

namespace {

// sin(k pi/16), k = 0 to 8 (sin(pi/16) as the library's sine returns it, one unit below
// the nearest double).
constexpr double kSin16th[9] = {0.0, 0.19509032201612825, 0.3826834323650898, 0.5555702330196022, 0.7071067811865476,
                                0.8314696123025452, 0.9238795325112867, 0.9807852804032304, 1.0};

// cos and sin of 2 pi e/32, e = 0 to 24.
constexpr double cos32(int e)
{
    return e <= 8 ? kSin16th[8 - e] : e <= 16 ? -kSin16th[e - 8] : -kSin16th[24 - e];
}

constexpr double sin32(int e)
{
    return e <= 8 ? kSin16th[e] : e <= 16 ? kSin16th[16 - e] : -kSin16th[e - 16];
}

// sin(k pi/32), k = 0 to 16: the nearest doubles, except sin(pi/16) and sin(3 pi/32), each one
// unit below.
constexpr double kSin32th[17] = {0.0,
                                 0.0980171403295606,
                                 0.19509032201612825,
                                 0.29028467725446233,
                                 0.3826834323650898,
                                 0.47139673682599764,
                                 0.5555702330196022,
                                 0.6343932841636455,
                                 0.7071067811865476,
                                 0.773010453362737,
                                 0.8314696123025452,
                                 0.881921264348355,
                                 0.9238795325112867,
                                 0.9569403357322088,
                                 0.9807852804032304,
                                 0.9951847266721969,
                                 1.0};

// cos and sin of 2 pi e/64, e = 0 to 64.
constexpr double cos64(int e)
{
    return e <= 16 ? kSin32th[16 - e] : e <= 32 ? -kSin32th[e - 16] : e <= 48 ? -kSin32th[48 - e] : kSin32th[e - 48];
}

constexpr double sin64(int e)
{
    return e <= 16 ? kSin32th[e] : e <= 32 ? kSin32th[32 - e] : e <= 48 ? -kSin32th[e - 32] : -kSin32th[64 - e];
}

ZEK_INLINE __m256d swapParts(__m256d v)
{
    return _mm256_permute_pd(v, 0x5);
}

// -i v (forward) or +i v (inverse) on both points of a register.
template <bool Inverse>
ZEK_INLINE __m256d rotI(__m256d v)
{
    const __m256d sign = Inverse ? _mm256_set_pd(0.0, -0.0, 0.0, -0.0) : _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
    return _mm256_xor_pd(swapParts(v), sign);
}

template <bool Inverse>
ZEK_INLINE __m256d twiddleWide(__m256d v, __m256d co, __m256d si)
{
    const __m256d p = _mm256_mul_pd(v, co);
    const __m256d q = _mm256_mul_pd(swapParts(v), si);
    return Inverse ? _mm256_sub_pd(p, q) : _mm256_add_pd(p, q);
}

ZEK_INLINE __m256d cosPair(double ca, double cb)
{
    return _mm256_set_pd(cb, cb, ca, ca);
}

ZEK_INLINE __m256d sinPair(double sa, double sb)
{
    return _mm256_set_pd(-sb, sb, -sa, sa);
}

// Twiddles e and f in units of 2 pi/32.
template <bool Inverse>
ZEK_INLINE __m256d twiddle32(__m256d v, int e, int f)
{
    return twiddleWide<Inverse>(v, cosPair(cos32(e), cos32(f)), sinPair(sin32(e), sin32(f)));
}

template <bool Aligned>
ZEK_INLINE __m256d loadWide(const double* p)
{
    if constexpr (Aligned)
        return _mm256_load_pd(p);
    else
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)), _mm_loadu_pd(p + 2), 1);
}

template <bool Aligned>
ZEK_INLINE void storeWide(double* p, __m256d v)
{
    if constexpr (Aligned) {
        _mm256_store_pd(p, v);
    } else {
        _mm_storeu_pd(p, _mm256_castpd256_pd128(v));
        _mm_storeu_pd(p + 2, _mm256_extractf128_pd(v, 1));
    }
}

ZEK_INLINE __m256d lowHalves(__m256d a, __m256d b)
{
    return _mm256_permute2f128_pd(a, b, 0x20);
}

ZEK_INLINE __m256d highHalves(__m256d a, __m256d b)
{
    return _mm256_permute2f128_pd(a, b, 0x31);
}

ZEK_INLINE bool bothAligned32(const double* src, const double* dst)
{
    return ((reinterpret_cast<uintptr_t>(src) | reinterpret_cast<uintptr_t>(dst)) & 31) == 0;
}

// Radix-4 butterfly on (z0, z1, z2, z3): y0 = a + c, y1 = b -+ i d, y2 = a - c, y3 = b +- i d.
template <bool Inverse>
ZEK_INLINE void radix4Wide(__m256d z0, __m256d z1, __m256d z2, __m256d z3, __m256d* y)
{
    const __m256d a = _mm256_add_pd(z0, z2), b = _mm256_sub_pd(z0, z2);
    const __m256d c = _mm256_add_pd(z1, z3), d = rotI<Inverse>(_mm256_sub_pd(z1, z3));
    y[0] = _mm256_add_pd(a, c);
    y[2] = _mm256_sub_pd(a, c);
    y[1] = _mm256_add_pd(b, d);
    y[3] = _mm256_sub_pd(b, d);
}

// ---- 16 points: 4 x 4 ----------------------------------------------------------------

// Twiddles e and f in units of 2 pi/16.
template <bool Inverse>
ZEK_INLINE __m256d twiddle16(__m256d v, int e, int f)
{
    return twiddle32<Inverse>(v, 2 * e, 2 * f);
}

template <bool Inverse, bool Scaled, bool Aligned>
ZEK_INLINE void complex16(const double* src, double* dst, double factor)
{
    __m256d v[8];
    const __m256d scale = _mm256_set1_pd(factor);
    #pragma GCC unroll 16
    for (int j = 0; j < 8; ++j) {
        v[j] = loadWide<Aligned>(src + 4 * j);
        if constexpr (Scaled)
            v[j] = _mm256_mul_pd(v[j], scale);
    }
    // y[np][k] holds y(2np, k) and y(2np + 1, k).
    __m256d y[2][4];
    #pragma GCC unroll 16
    for (int np = 0; np < 2; ++np)
        radix4Wide<Inverse>(v[np], v[np + 2], v[np + 4], v[np + 6], y[np]);
    #pragma GCC unroll 16
    for (int k = 1; k < 4; ++k)
        y[1][k] = twiddle16<Inverse>(y[1][k], 2 * k, 3 * k);
    // t[n][kp] holds y(n, 2kp) and y(n, 2kp + 1).
    __m256d t[4][2];
    #pragma GCC unroll 16
    for (int np = 0; np < 2; ++np) {
        #pragma GCC unroll 16
        for (int kp = 0; kp < 2; ++kp) {
            t[2 * np][kp] = lowHalves(y[np][2 * kp], y[np][2 * kp + 1]);
            t[2 * np + 1][kp] = highHalves(y[np][2 * kp], y[np][2 * kp + 1]);
        }
    }
    t[1][0] = twiddle16<Inverse>(t[1][0], 0, 1);
    t[1][1] = twiddle16<Inverse>(t[1][1], 2, 3);
    #pragma GCC unroll 16
    for (int kp = 0; kp < 2; ++kp) {
        __m256d r[4];
        radix4Wide<Inverse>(t[0][kp], t[1][kp], t[2][kp], t[3][kp], r);
        #pragma GCC unroll 16
        for (int j = 0; j < 4; ++j)
            storeWide<Aligned>(dst + 2 * (2 * kp + 4 * j), r[j]);
    }
}

// ---- 32 points: 4 x 2 x 4 ------------------------------------------------------------

template <bool Inverse, bool Scaled, bool Aligned>
ZEK_INLINE void complex32(const double* src, double* dst, double factor)
{
    __m256d x[16];
    const __m256d scale = _mm256_set1_pd(factor);
    #pragma GCC unroll 16
    for (int j = 0; j < 16; ++j) {
        x[j] = loadWide<Aligned>(src + 4 * j);
        if constexpr (Scaled)
            x[j] = _mm256_mul_pd(x[j], scale);
    }
    // Stage 1 on two butterflies at once: y[q][kp] holds yq[2kp] and yq[2kp + 1].
    __m256d y[4][4];
    #pragma GCC unroll 16
    for (int kp = 0; kp < 4; ++kp) {
        const __m256d a0 = _mm256_add_pd(x[kp], x[kp + 8]);
        const __m256d a1 = _mm256_sub_pd(x[kp], x[kp + 8]);
        const __m256d b0 = _mm256_add_pd(x[kp + 4], x[kp + 12]);
        const __m256d b1 = rotI<Inverse>(_mm256_sub_pd(x[kp + 4], x[kp + 12]));
        y[0][kp] = _mm256_add_pd(a0, b0);
        y[2][kp] = _mm256_sub_pd(a0, b0);
        y[1][kp] = _mm256_add_pd(a1, b1);
        y[3][kp] = _mm256_sub_pd(a1, b1);
    }
    #pragma GCC unroll 16
    for (int q = 1; q < 4; ++q)
        #pragma GCC unroll 16
        for (int kp = 1; kp < 4; ++kp)
            y[q][kp] = twiddle32<Inverse>(y[q][kp], 2 * kp * q, (2 * kp + 1) * q);
    // Regroup: g[gp][k] holds y(2gp)[k] and y(2gp + 1)[k].
    __m256d g[2][8];
    #pragma GCC unroll 16
    for (int gp = 0; gp < 2; ++gp) {
        #pragma GCC unroll 16
        for (int kp = 0; kp < 4; ++kp) {
            g[gp][2 * kp] = lowHalves(y[2 * gp][kp], y[2 * gp + 1][kp]);
            g[gp][2 * kp + 1] = highHalves(y[2 * gp][kp], y[2 * gp + 1][kp]);
        }
    }
    g[0][1] = twiddle32<Inverse>(g[0][1], 0, 1);
    g[1][1] = twiddle32<Inverse>(g[1][1], 2, 3);

    const __m256d half = _mm256_set1_pd(kSin16th[4]);
    #pragma GCC unroll 16
    for (int gp = 0; gp < 2; ++gp) {
        __m256d u[4], v[4];
        #pragma GCC unroll 16
        for (int k = 0; k < 4; ++k) {
            u[k] = _mm256_add_pd(g[gp][k], g[gp][k + 4]);
            v[k] = _mm256_sub_pd(g[gp][k], g[gp][k + 4]);
        }
        const __m256d t1 = _mm256_mul_pd(v[1], half);
        const __m256d t3 = _mm256_mul_pd(v[3], half);
        v[1] = _mm256_add_pd(t1, rotI<Inverse>(t1));
        v[2] = rotI<Inverse>(v[2]);
        v[3] = _mm256_sub_pd(rotI<Inverse>(t3), t3);
        #pragma GCC unroll 16
        for (int part = 0; part < 2; ++part) {
            const __m256d* p = part == 0 ? u : v;
            const __m256d e0 = _mm256_add_pd(p[0], p[2]);
            const __m256d e1 = _mm256_sub_pd(p[0], p[2]);
            const __m256d o0 = _mm256_add_pd(p[1], p[3]);
            const __m256d o1 = rotI<Inverse>(_mm256_sub_pd(p[1], p[3]));
            const __m256d r[4] = {_mm256_add_pd(e0, o0), _mm256_add_pd(e1, o1), _mm256_sub_pd(e0, o0),
                                  _mm256_sub_pd(e1, o1)};
            #pragma GCC unroll 16
            for (int m = 0; m < 4; ++m)
                storeWide<Aligned>(dst + 2 * (8 * m + 4 * part + 2 * gp), r[m]);
        }
    }
}

// ---- 64 points: 8 x 8 ----------------------------------------------------------------

// The constant table: sqrt(1/2) in four lanes, the real-part sign mask, then sixteen
// twiddle pairs (cos vector, sin vector) for these exponent pairs (units of 2 pi/64).
constexpr int kPairs64[16][2] = {{0, 1},   {2, 3},   {4, 5},   {6, 7},   {4, 6},   {6, 9},   {8, 10},  {12, 15},
                                 {12, 14}, {18, 21}, {16, 20}, {20, 25}, {24, 28}, {30, 35}, {36, 42}, {42, 49}};

struct Table64
{
    alignas(32) double v[34][4];
};

constexpr Table64 makeTable64()
{
    Table64 t{};
    for (int i = 0; i < 4; ++i)
        t.v[0][i] = kSin32th[8];
    t.v[1][0] = -0.0;
    t.v[1][1] = 0.0;
    t.v[1][2] = -0.0;
    t.v[1][3] = 0.0;
    for (int p = 0; p < 16; ++p) {
        const int e1 = kPairs64[p][0], e2 = kPairs64[p][1];
        double* co = t.v[2 + 2 * p];
        double* si = t.v[3 + 2 * p];
        co[0] = co[1] = cos64(e1);
        co[2] = co[3] = cos64(e2);
        si[0] = sin64(e1);
        si[1] = -sin64(e1);
        si[2] = sin64(e2);
        si[3] = -sin64(e2);
    }
    return t;
}

constexpr Table64 kTable64 = makeTable64();

ZEK_INLINE __m256d entry64(int i)
{
    return _mm256_load_pd(kTable64.v[i]);
}

// -i v: the real parts negated by the sign mask, then the parts exchanged.
ZEK_INLINE __m256d minusI64(__m256d v)
{
    return swapParts(_mm256_xor_pd(v, entry64(1)));
}

template <bool Inverse>
ZEK_INLINE __m256d twiddle64(__m256d v, int e1, int e2)
{
    #pragma GCC unroll 16
    for (int p = 0; p < 16; ++p)
        if (kPairs64[p][0] == e1 && kPairs64[p][1] == e2)
            return twiddleWide<Inverse>(v, entry64(2 + 2 * p), entry64(3 + 2 * p));
    __builtin_unreachable();
}

// a += or -= b: the sign that a rotation by -i takes in the forward direction.
template <bool Inverse>
ZEK_INLINE __m256d plusRot(__m256d a, __m256d r)
{
    return Inverse ? _mm256_sub_pd(a, r) : _mm256_add_pd(a, r);
}

template <bool Inverse>
ZEK_INLINE __m256d minusRot(__m256d a, __m256d r)
{
    return Inverse ? _mm256_add_pd(a, r) : _mm256_sub_pd(a, r);
}

// The 8-point DFT network, lane-wise on two points per register.
template <bool Inverse>
ZEK_INLINE void network8(const __m256d* a, __m256d* out)
{
    __m256d b[4], d[4];
    #pragma GCC unroll 16
    for (int m = 0; m < 4; ++m) {
        b[m] = _mm256_add_pd(a[m], a[m + 4]);
        d[m] = _mm256_sub_pd(a[m], a[m + 4]);
    }
    const __m256d t0 = _mm256_add_pd(b[0], b[2]), t1 = _mm256_sub_pd(b[0], b[2]);
    const __m256d t2 = _mm256_add_pd(b[1], b[3]), t3 = _mm256_sub_pd(b[1], b[3]);
    out[0] = _mm256_add_pd(t0, t2);
    out[4] = _mm256_sub_pd(t0, t2);
    const __m256d r3 = minusI64(t3);
    out[2] = plusRot<Inverse>(t1, r3);
    out[6] = minusRot<Inverse>(t1, r3);
    const __m256d h = entry64(0);
    const __m256d c1 = _mm256_mul_pd(h, d[1]), c3 = _mm256_mul_pd(h, d[3]);
    const __m256d u = _mm256_sub_pd(c1, c3), v = _mm256_add_pd(c1, c3);
    const __m256d e = _mm256_add_pd(d[0], u), e2 = _mm256_sub_pd(d[0], u);
    const __m256d g = _mm256_add_pd(d[2], v), g2 = _mm256_sub_pd(d[2], v);
    const __m256d rg = minusI64(g), rg2 = minusI64(g2);
    out[1] = plusRot<Inverse>(e, rg);
    out[7] = minusRot<Inverse>(e, rg);
    out[3] = minusRot<Inverse>(e2, rg2);
    out[5] = plusRot<Inverse>(e2, rg2);
}

template <bool Inverse, bool Scaled, bool Aligned>
ZEK_INLINE void complex64(const double* src, double* dst, double factor)
{
    // First pass over m, one column pair jp at a time so that only its eight registers are
    // live: in[m] holds x[2jp + 8m] and x[2jp + 1 + 8m]. Its results Y[2jp][r] and
    // Y[2jp + 1][r] go to y[r][jp] in the scratch block.
    alignas(32) double y[8][4][4];
    const __m256d scale = _mm256_set1_pd(factor);
    #pragma GCC unroll 4
    for (int jp = 0; jp < 4; ++jp) {
        __m256d in[8], out[8];
        #pragma GCC unroll 8
        for (int m = 0; m < 8; ++m) {
            in[m] = loadWide<Aligned>(src + 4 * jp + 16 * m);
            if constexpr (Scaled)
                in[m] = _mm256_mul_pd(in[m], scale);
        }
        network8<Inverse>(in, out);
        // Twiddles taken before the transposition: columns 2 to 5 for r = 1 to 3, columns
        // 6 and 7 for every r.
        if (jp == 1 || jp == 2) {
            #pragma GCC unroll 4
            for (int r = 1; r < 4; ++r)
                out[r] = twiddle64<Inverse>(out[r], 2 * jp * r, (2 * jp + 1) * r);
        } else if (jp == 3) {
            #pragma GCC unroll 8
            for (int r = 1; r < 8; ++r)
                out[r] = twiddle64<Inverse>(out[r], 6 * r, 7 * r);
        }
        #pragma GCC unroll 8
        for (int r = 0; r < 8; ++r)
            _mm256_store_pd(y[r][jp], out[r]);
    }
    // Second pass over j, one row pair rp at a time, transposing in 2 x 2 blocks as it
    // loads: t[j] holds Y[j][2rp] and Y[j][2rp + 1].
    #pragma GCC unroll 4
    for (int rp = 0; rp < 4; ++rp) {
        __m256d t[8], out[8];
        #pragma GCC unroll 4
        for (int jp = 0; jp < 4; ++jp) {
            t[2 * jp] = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(y[2 * rp][jp])),
                                             _mm_load_pd(y[2 * rp + 1][jp]), 1);
            t[2 * jp + 1] = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(y[2 * rp][jp] + 2)),
                                                 _mm_load_pd(y[2 * rp + 1][jp] + 2), 1);
        }
        // Twiddles taken after it: column 1 for every r, columns 2 to 5 for r = 4 to 7.
        t[1] = twiddle64<Inverse>(t[1], 2 * rp, 2 * rp + 1);
        if (rp >= 2) {
            #pragma GCC unroll 4
            for (int j = 2; j < 6; ++j)
                t[j] = twiddle64<Inverse>(t[j], 2 * rp * j, (2 * rp + 1) * j);
        }
        // Output s of pair rp is X[2rp + 8s] and X[2rp + 1 + 8s].
        network8<Inverse>(t, out);
        #pragma GCC unroll 8
        for (int s = 0; s < 8; ++s)
            storeWide<Aligned>(dst + 4 * rp + 16 * s, out[s]);
    }
}


} // namespace

#define ZEK_FFT_WIDE_MEMBERS(n)                                                                        \
    void fftComplex##n##Forward_L4(const double* src, double* dst) noexcept                            \
    {                                                                                                  \
        if (bothAligned32(src, dst))                                                                   \
            complex##n<false, false, true>(src, dst, 1.0);                                             \
        else                                                                                           \
            complex##n<false, false, false>(src, dst, 1.0);                                            \
    }                                                                                                  \
    void fftComplex##n##ForwardScaled_L4(const double* src, double* dst, double factor) noexcept       \
    {                                                                                                  \
        if (bothAligned32(src, dst))                                                                   \
            complex##n<false, true, true>(src, dst, factor);                                           \
        else                                                                                           \
            complex##n<false, true, false>(src, dst, factor);                                          \
    }                                                                                                  \
    void fftComplex##n##Inverse_L4(const double* src, double* dst) noexcept                            \
    {                                                                                                  \
        if (bothAligned32(src, dst))                                                                   \
            complex##n<true, false, true>(src, dst, 1.0);                                              \
        else                                                                                           \
            complex##n<true, false, false>(src, dst, 1.0);                                             \
    }                                                                                                  \
    void fftComplex##n##InverseScaled_L4(const double* src, double* dst, double factor) noexcept       \
    {                                                                                                  \
        if (bothAligned32(src, dst))                                                                   \
            complex##n<true, true, true>(src, dst, factor);                                            \
        else                                                                                           \
            complex##n<true, true, false>(src, dst, factor);                                           \
    }
// fftComplex16Forward_L4, fftComplex16ForwardScaled_L4, fftComplex16Inverse_L4,
// fftComplex16InverseScaled_L4.
ZEK_FFT_WIDE_MEMBERS(16)
// fftComplex32Forward_L4, fftComplex32ForwardScaled_L4, fftComplex32Inverse_L4,
// fftComplex32InverseScaled_L4.
ZEK_FFT_WIDE_MEMBERS(32)
// fftComplex64Forward_L4, fftComplex64ForwardScaled_L4, fftComplex64Inverse_L4,
// fftComplex64InverseScaled_L4.
ZEK_FFT_WIDE_MEMBERS(64)
#undef ZEK_FFT_WIDE_MEMBERS

} // namespace zek
