// The body of the direct-form dot products (DirectConvolutionKernels.h), included once
// per width with DIRECT_CONVOLVE_NAME and DIRECT_CONVOLVE_PAIRS_NAME set to the functions
// it defines.
//
// Eight accumulators of four outputs each keep enough independent multiply-add chains in
// flight for the adders; every tap is broadcast once per 32 outputs. Every output is
// summed tap by tap in tap order, in whichever loop it falls, so the pairs' dot products
// are those the single one gives.

#include <cstddef>
#include <cstring>

namespace zek {

namespace {

typedef double Lanes __attribute__((vector_size(32)));

inline Lanes loadLanes(const double* p) noexcept
{
    Lanes v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline void storeLanes(double* p, Lanes v) noexcept
{
    std::memcpy(p, &v, sizeof(v));
}

// Keeps a loaded vector in its register: the compiler would otherwise fold the load into
// each multiply-add that reads it, loading shared samples twice.
inline void keepInRegister(Lanes& v) noexcept
{
#ifdef __AVX__
    __asm__("" : "+x"(v));
#else
    (void)v;
#endif
}

// Outputs i .. i + 3 of two dot products written as y[2i], y[2i + 1], ... y[2i + 7].
inline void storeInterleaved(double* y, Lanes a, Lanes b) noexcept
{
    storeLanes(y, __builtin_shufflevector(a, b, 0, 4, 1, 5));
    storeLanes(y + 4, __builtin_shufflevector(a, b, 2, 6, 3, 7));
}

// Where the second dot product reads: its own samples, the first's, or the first's from
// one sample on (the zero-stuffed line's two phases: one load serves both).
enum class PairLine
{
    kApart,
    kSame,
    kNext,
};

// Blocks of `lanes` x 4 outputs of both dot products, each summed in tap order: tap m of
// each while both have one (kNext: tap m of the first with tap m - 1 of the second, which
// read the same samples), then the longer one's last taps.
template <int lanes, PairLine line>
inline void pairBlock(const double* a, uint32_t tapsA, const double* xa, const double* b, uint32_t tapsB,
                      const double* xb, Lanes* sumA, Lanes* sumB) noexcept
{
    // (Indices of the pointer width: the loops then need no widening of their counters.)
    for (int l = 0; l < lanes; ++l)
        sumA[l] = sumB[l] = Lanes{};
    const size_t endA = tapsA;
    const size_t endB = tapsB;
    size_t m = 0;
    size_t mb = 0; // the second's next tap
    if (line == PairLine::kNext) {
        if (endA > 0) {
            const Lanes ta = {a[0], a[0], a[0], a[0]};
            for (int l = 0; l < lanes; ++l)
                sumA[l] += ta * loadLanes(xa + 4 * l);
            m = 1;
        }
        // Tap m of the first and tap m - 1 of the second read xa[m ...].
        const size_t both = endA < endB + 1 ? endA : endB + 1;
        for (; m < both; ++m) {
            const double h = b[m - 1];
            const Lanes ta = {a[m], a[m], a[m], a[m]};
            const Lanes tb = {h, h, h, h};
            const double* x = xa + m;
            Lanes v[lanes];
            for (int l = 0; l < lanes; ++l) {
                v[l] = loadLanes(x + 4 * l);
                keepInRegister(v[l]);
            }
            for (int l = 0; l < lanes; ++l) {
                sumA[l] += ta * v[l];
                sumB[l] += tb * v[l];
            }
        }
        mb = m > 0 ? m - 1 : 0;
    } else {
        const size_t both = endA < endB ? endA : endB;
        for (; m < both; ++m) {
            const Lanes ta = {a[m], a[m], a[m], a[m]};
            const Lanes tb = {b[m], b[m], b[m], b[m]};
            const double* x = xa + m;
            const double* y = xb + m;
            Lanes v[lanes];
            for (int l = 0; l < lanes; ++l) {
                v[l] = loadLanes(x + 4 * l);
                if (line == PairLine::kSame)
                    keepInRegister(v[l]);
            }
            for (int l = 0; l < lanes; ++l) {
                sumA[l] += ta * v[l];
                sumB[l] += tb * (line == PairLine::kSame ? v[l] : loadLanes(y + 4 * l));
            }
        }
        mb = m;
    }
    for (size_t k = m; k < endA; ++k) {
        const Lanes ta = {a[k], a[k], a[k], a[k]};
        for (int l = 0; l < lanes; ++l)
            sumA[l] += ta * loadLanes(xa + k + 4 * l);
    }
    for (size_t k = mb; k < endB; ++k) {
        const Lanes tb = {b[k], b[k], b[k], b[k]};
        for (int l = 0; l < lanes; ++l)
            sumB[l] += tb * loadLanes(xb + k + 4 * l);
    }
}

template <PairLine line>
void convolvePairs(const double* a, uint32_t tapsA, const double* xa, const double* b, uint32_t tapsB,
                   const double* xb, double* y, uint32_t pairs, bool summed) noexcept
{
    const Lanes zero = {};
    uint32_t i = 0;
    for (; i + 16 <= pairs; i += 16) {
        Lanes sumA[4], sumB[4];
        pairBlock<4, line>(a, tapsA, xa + i, b, tapsB, xb + i, sumA, sumB);
        for (int l = 0; l < 4; ++l) {
            if (summed)
                storeInterleaved(y + 2 * i + 8 * l, sumA[l] + sumB[l], zero);
            else
                storeInterleaved(y + 2 * i + 8 * l, sumA[l], sumB[l]);
        }
    }
    for (; i + 4 <= pairs; i += 4) {
        Lanes sumA[1], sumB[1];
        pairBlock<1, line>(a, tapsA, xa + i, b, tapsB, xb + i, sumA, sumB);
        if (summed)
            storeInterleaved(y + 2 * i, sumA[0] + sumB[0], zero);
        else
            storeInterleaved(y + 2 * i, sumA[0], sumB[0]);
    }
    for (; i < pairs; ++i) {
        double sa = 0.0, sb = 0.0;
        for (uint32_t m = 0; m < tapsA; ++m)
            sa += a[m] * xa[i + m];
        for (uint32_t m = 0; m < tapsB; ++m)
            sb += b[m] * xb[i + m];
        y[2 * i] = summed ? sa + sb : sa;
        y[2 * i + 1] = summed ? 0.0 : sb;
    }
}

} // namespace

void DIRECT_CONVOLVE_NAME(const double* reversedTaps, uint32_t taps, const double* x, double* y,
                          uint32_t count) noexcept
{
    constexpr uint32_t kWide = 32;
    uint32_t j = 0;
    for (; j + kWide <= count; j += kWide) {
        Lanes a0 = {}, a1 = {}, a2 = {}, a3 = {}, a4 = {}, a5 = {}, a6 = {}, a7 = {};
        const double* p = x + j;
        for (uint32_t m = 0; m < taps; ++m, ++p) {
            const double h = reversedTaps[m];
            const Lanes t = {h, h, h, h};
            a0 += t * loadLanes(p);
            a1 += t * loadLanes(p + 4);
            a2 += t * loadLanes(p + 8);
            a3 += t * loadLanes(p + 12);
            a4 += t * loadLanes(p + 16);
            a5 += t * loadLanes(p + 20);
            a6 += t * loadLanes(p + 24);
            a7 += t * loadLanes(p + 28);
        }
        storeLanes(y + j, a0);
        storeLanes(y + j + 4, a1);
        storeLanes(y + j + 8, a2);
        storeLanes(y + j + 12, a3);
        storeLanes(y + j + 16, a4);
        storeLanes(y + j + 20, a5);
        storeLanes(y + j + 24, a6);
        storeLanes(y + j + 28, a7);
    }
    for (; j + 4 <= count; j += 4) {
        Lanes a = {};
        const double* p = x + j;
        for (uint32_t m = 0; m < taps; ++m) {
            const double h = reversedTaps[m];
            const Lanes t = {h, h, h, h};
            a += t * loadLanes(p + m);
        }
        storeLanes(y + j, a);
    }
    for (; j < count; ++j) {
        double a = 0.0;
        for (uint32_t m = 0; m < taps; ++m)
            a += reversedTaps[m] * x[j + m];
        y[j] = a;
    }
}

void DIRECT_CONVOLVE_PAIRS_NAME(const double* a, uint32_t tapsA, const double* xa, const double* b, uint32_t tapsB,
                                const double* xb, double* y, uint32_t pairs, DirectPairOutput form) noexcept
{
    const bool summed = form == DirectPairOutput::kSumThenZero;
    if (xb == xa)
        convolvePairs<PairLine::kSame>(a, tapsA, xa, b, tapsB, xb, y, pairs, summed);
    else if (xb == xa + 1)
        convolvePairs<PairLine::kNext>(a, tapsA, xa, b, tapsB, xb, y, pairs, summed);
    else
        convolvePairs<PairLine::kApart>(a, tapsA, xa, b, tapsB, xb, y, pairs, summed);
}

} // namespace zek
