// The large-order path of one family: combining passes, permutations and tiles, the
// drivers with their recursive step, and the set-up of the path's tables. Included by the
// family's lane file after it has defined ZEK_FFT_SUFFIX, ZEK_FFT_FAMILY, ZEK_INLINE and, inside
// namespace zek's anonymous namespace, the vector type Vd of kLanes doubles with:
//   vadd, vsub, vmul, vset1          arithmetic, no fused multiply-add
//   vloadTile, vstoreTile            the passes' tile and record accesses
//   vloadu, vstoreu                  any alignment
//   interleaveUnit(dst, src)         one split unit of kLanes points as interleaved points

#include "fft/FftLarge.h"
#include "fft/FftLevelName.h"
#include "fft/FftLevels.h"
#include "fft/FftTables.h"
#include "fft/FftVectorKernels.h"

#include <emmintrin.h>

namespace zek {

namespace {

// Doubles in one record (kLanes cosines, then kLanes negated sines).
constexpr int64_t kRecord = 2 * kLanes;

// sqrt(1/2) as the nearest double, for the passes' eighth-turn rotations.
constexpr double kSqrtHalfNearest = 0.7071067811865476;

// ----------------------------------------------------------------------------------------
// Butterfly arithmetic on split units: the real parts of kLanes points, then their
// imaginary parts.

struct SplitUnit
{
    Vd re;
    Vd im;
};

ZEK_INLINE SplitUnit loadUnit(const double* p)
{
    return {vloadTile(p), vloadTile(p + kLanes)};
}

ZEK_INLINE void storeUnit(double* p, SplitUnit z)
{
    vstoreTile(p, z.re);
    vstoreTile(p + kLanes, z.im);
}

ZEK_INLINE SplitUnit addUnit(SplitUnit a, SplitUnit b)
{
    return {vadd(a.re, b.re), vadd(a.im, b.im)};
}

ZEK_INLINE SplitUnit subUnit(SplitUnit a, SplitUnit b)
{
    return {vsub(a.re, b.re), vsub(a.im, b.im)};
}

// z times the record value (c, d) = (cos, -sin): (re c - im d, im c + re d) forward, the
// conjugate factor (re c + im d, im c - re d) inverse.
template <bool Inverse>
ZEK_INLINE SplitUnit mul(SplitUnit z, SplitUnit w)
{
    if constexpr (Inverse)
        return {vadd(vmul(z.re, w.re), vmul(z.im, w.im)), vsub(vmul(z.im, w.re), vmul(z.re, w.im))};
    else
        return {vsub(vmul(z.re, w.re), vmul(z.im, w.im)), vadd(vmul(z.im, w.re), vmul(z.re, w.im))};
}

// a - i b forward, a + i b inverse (the rotation of the butterfly's odd legs).
template <bool Inverse>
ZEK_INLINE SplitUnit subI(SplitUnit a, SplitUnit b)
{
    if constexpr (Inverse)
        return {vsub(a.re, b.im), vadd(a.im, b.re)};
    else
        return {vadd(a.re, b.im), vsub(a.im, b.re)};
}

// a + i b forward, a - i b inverse.
template <bool Inverse>
ZEK_INLINE SplitUnit addI(SplitUnit a, SplitUnit b)
{
    return subI<!Inverse>(a, b);
}

// z e^(-i pi/4) forward, z e^(+i pi/4) inverse.
template <bool Inverse>
ZEK_INLINE SplitUnit eighthTurn(SplitUnit z)
{
    const Vd c = vset1(kSqrtHalfNearest);
    if constexpr (Inverse)
        return {vmul(vsub(z.re, z.im), c), vmul(vadd(z.im, z.re), c)};
    else
        return {vmul(vadd(z.re, z.im), c), vmul(vsub(z.im, z.re), c)};
}

// z e^(-3i pi/4) forward, z e^(+3i pi/4) inverse.
template <bool Inverse>
ZEK_INLINE SplitUnit threeEighthsTurn(SplitUnit z)
{
    const Vd c = vset1(-kSqrtHalfNearest);
    if constexpr (Inverse)
        return {vmul(vadd(z.re, z.im), c), vmul(vsub(z.im, z.re), c)};
    else
        return {vmul(vsub(z.re, z.im), c), vmul(vadd(z.re, z.im), c)};
}

// The radix-4 butterfly on legs x0..x3 (sub-transforms 0, 2, 1, 3) once they carry their
// twiddles: y1 = w^2 x1 and the pair S, D = w x2 +- w^3 x3.
template <bool Inverse>
ZEK_INLINE void radix4Legs(double* p, int64_t leg, SplitUnit x0, SplitUnit y1, SplitUnit s, SplitUnit d)
{
    const SplitUnit a = addUnit(x0, y1), b = subUnit(x0, y1);
    storeUnit(p, addUnit(a, s));
    storeUnit(p + 2 * leg, subUnit(a, s));
    storeUnit(p + leg, subI<Inverse>(b, d));
    storeUnit(p + 3 * leg, addI<Inverse>(b, d));
}

// ----------------------------------------------------------------------------------------
// Passes. Points are 16 bytes apart in the split layout too (a unit of kLanes points is
// 2 kLanes doubles), so point q of a tile starts unit q / kLanes at double 2q.

template <bool Inverse>
void radix4Pass(double* tile, int32_t span32, int32_t count, const double* twiddles)
{
    if (count < 1)
        return;
    const int64_t span = span32;
    const int64_t leg = 2 * span;
    if (count > 1) {
        for (int32_t group = 0; group < count; ++group) {
            double* const base = tile + 8 * span * group;
            const double* w = twiddles;
            for (int64_t q = 0; q < span; q += kLanes, w += 3 * kRecord) {
                double* const p = base + 2 * q;
                const SplitUnit x0 = loadUnit(p);
                const SplitUnit y1 = mul<Inverse>(loadUnit(p + leg), loadUnit(w + kRecord));
                const SplitUnit y2 = mul<Inverse>(loadUnit(p + 2 * leg), loadUnit(w));
                const SplitUnit y3 = mul<Inverse>(loadUnit(p + 3 * leg), loadUnit(w + 2 * kRecord));
                radix4Legs<Inverse>(p, leg, x0, y1, addUnit(y2, y3), subUnit(y2, y3));
            }
        }
        return;
    }
    // One group, the last stage of a tile: two records (w, w^2) for the butterflies below
    // span/2; the butterfly span/2 above takes w e^(-i pi/4) and -i w^2 from the same records.
    const int64_t half = span / 2;
    const double* w = twiddles;
    for (int64_t q = 0; q < half; q += kLanes, w += 2 * kRecord) {
        double* const p = tile + 2 * q;
        const SplitUnit u = loadUnit(w), v = loadUnit(w + kRecord);
        const SplitUnit x2 = loadUnit(p + 2 * leg), x3v = mul<Inverse>(loadUnit(p + 3 * leg), v);
        radix4Legs<Inverse>(p, leg, loadUnit(p), mul<Inverse>(loadUnit(p + leg), v), mul<Inverse>(addUnit(x2, x3v), u),
                            mul<Inverse>(subUnit(x2, x3v), u));
    }
    const Vd c = vset1(kSqrtHalfNearest);
    w = twiddles;
    for (int64_t q = half; q < span; q += kLanes, w += 2 * kRecord) {
        double* const p = tile + 2 * q;
        const SplitUnit u0 = loadUnit(w), v0 = loadUnit(w + kRecord);
        const SplitUnit u = {vmul(vadd(u0.re, u0.im), c), vmul(vsub(u0.im, u0.re), c)};
        const SplitUnit v = {v0.im, vsub(vset1(0.0), v0.re)};
        const SplitUnit x2 = loadUnit(p + 2 * leg), x3v = mul<Inverse>(loadUnit(p + 3 * leg), v);
        radix4Legs<Inverse>(p, leg, loadUnit(p), mul<Inverse>(loadUnit(p + leg), v), mul<Inverse>(addUnit(x2, x3v), u),
                            mul<Inverse>(subUnit(x2, x3v), u));
    }
}

template <bool Inverse>
void radix8Pass(double* tile, int32_t span32, int32_t count, const double* twiddles)
{
    const int64_t span = span32;
    const int64_t leg = 2 * span;
    for (int32_t group = 0; group < count; ++group) {
        double* const base = tile + 16 * span * group;
        const double* w = twiddles;
        for (int64_t q = 0; q < span; q += kLanes, w += 7 * kRecord) {
            double* const p = base + 2 * q;
            // Leg l carries sub-transform rev(l): it takes the record of power rev(l).
            const SplitUnit z0 = loadUnit(p);
            const SplitUnit z1 = mul<Inverse>(loadUnit(p + leg), loadUnit(w + 3 * kRecord));
            const SplitUnit z2 = mul<Inverse>(loadUnit(p + 2 * leg), loadUnit(w + 1 * kRecord));
            const SplitUnit z3 = mul<Inverse>(loadUnit(p + 3 * leg), loadUnit(w + 5 * kRecord));
            const SplitUnit z4 = mul<Inverse>(loadUnit(p + 4 * leg), loadUnit(w));
            const SplitUnit z5 = mul<Inverse>(loadUnit(p + 5 * leg), loadUnit(w + 4 * kRecord));
            const SplitUnit z6 = mul<Inverse>(loadUnit(p + 6 * leg), loadUnit(w + 2 * kRecord));
            const SplitUnit z7 = mul<Inverse>(loadUnit(p + 7 * leg), loadUnit(w + 6 * kRecord));
            const SplitUnit s01 = addUnit(z0, z1), d01 = subUnit(z0, z1);
            const SplitUnit s23 = addUnit(z2, z3), d23 = subUnit(z2, z3);
            const SplitUnit s45 = addUnit(z4, z5), d45 = subUnit(z4, z5);
            const SplitUnit s67 = addUnit(z6, z7), d67 = subUnit(z6, z7);
            const SplitUnit e0 = addUnit(s01, s23), e2 = subUnit(s01, s23);
            const SplitUnit e1 = subI<Inverse>(d01, d23), e3 = addI<Inverse>(d01, d23);
            const SplitUnit o0 = addUnit(s45, s67), o2 = subUnit(s45, s67);
            const SplitUnit k = eighthTurn<Inverse>(subI<Inverse>(d45, d67));
            const SplitUnit l = threeEighthsTurn<Inverse>(addI<Inverse>(d45, d67));
            storeUnit(p, addUnit(e0, o0));
            storeUnit(p + 4 * leg, subUnit(e0, o0));
            storeUnit(p + 2 * leg, subI<Inverse>(e2, o2));
            storeUnit(p + 6 * leg, addI<Inverse>(e2, o2));
            storeUnit(p + leg, addUnit(e1, k));
            storeUnit(p + 5 * leg, subUnit(e1, k));
            storeUnit(p + 3 * leg, addUnit(e3, l));
            storeUnit(p + 7 * leg, subUnit(e3, l));
        }
    }
}

// ----------------------------------------------------------------------------------------
// Permutations. Elements are complex doubles, moved 16 bytes at a time.

ZEK_INLINE __m128d loadPoint(const double* data, int64_t index)
{
    return _mm_loadu_pd(data + 2 * index);
}

ZEK_INLINE void storePoint(double* data, int64_t index, __m128d v)
{
    _mm_storeu_pd(data + 2 * index, v);
}

ZEK_INLINE void swapPoints(double* data, int64_t a, int64_t b)
{
    const __m128d x = loadPoint(data, a), y = loadPoint(data, b);
    storePoint(data, a, y);
    storePoint(data, b, x);
}

constexpr int64_t kRev2[4] = {0, 2, 1, 3};

// Block m of n points: the 16 points a (n/4) + 4m + b, a and b in 0..3. Bit reversal maps
// block m onto block rev(m), point (a, b) to (rev2(b), rev2(a)).
ZEK_INLINE void loadBlock(const double* data, int64_t quarter, int64_t m, __m128d* v)
{
    #pragma GCC unroll 4
    for (int64_t a = 0; a < 4; ++a) {
        #pragma GCC unroll 4
        for (int64_t b = 0; b < 4; ++b)
            v[4 * a + b] = loadPoint(data, a * quarter + 4 * m + b);
    }
}

ZEK_INLINE void storeBlockReversed(double* data, int64_t quarter, int64_t r, const __m128d* v)
{
    #pragma GCC unroll 4
    for (int64_t a = 0; a < 4; ++a) {
        #pragma GCC unroll 4
        for (int64_t b = 0; b < 4; ++b)
            storePoint(data, kRev2[b] * quarter + 4 * r + kRev2[a], v[4 * a + b]);
    }
}

void bitReverseInPlace(double* data, int64_t n, const uint32_t* table)
{
    if (n == 8) {
        swapPoints(data, 1, 4);
        swapPoints(data, 3, 6);
        return;
    }
    const int64_t quarter = n / 4;
    for (int64_t m = n / 16 - 1; m >= 0; --m) {
        const int64_t r = table[m] / 8;
        if (m > r)
            continue;
        __m128d mine[16], theirs[16];
        loadBlock(data, quarter, m, mine);
        if (m < r) {
            loadBlock(data, quarter, r, theirs);
            storeBlockReversed(data, quarter, m, theirs);
        }
        storeBlockReversed(data, quarter, r, mine);
    }
}

void bitReverseCopy(const double* src, double* dst, int64_t n, const uint32_t* table)
{
    if (n == 8) {
        constexpr int64_t kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        for (int64_t i = 0; i < 8; ++i)
            storePoint(dst, i, loadPoint(src, kOrder[i]));
        return;
    }
    const int64_t quarter = n / 4;
    __m128d v[16];
    if (n <= 65536) {
        // Source order: sequential reads, scattered writes.
        for (int64_t m = n / 16 - 1; m >= 0; --m) {
            loadBlock(src, quarter, m, v);
            storeBlockReversed(dst, quarter, table[m] / 8, v);
        }
    } else {
        // Destination order: scattered reads, sequential writes.
        for (int64_t d = n / 16 - 1; d >= 0; --d) {
            loadBlock(src, quarter, table[d] / 8, v);
            storeBlockReversed(dst, quarter, d, v);
        }
    }
}

// Index x = t (n/2) + 2i + u: a pair (4i, 4r) exchanges the four points of i with those of
// r, t and u exchanged; a self-reversed i exchanges only (t 0, u 1) with (t 1, u 0).
void bitReverseTile(double* data, int64_t n, const uint32_t* pairs)
{
    if (n < 4)
        return;
    const int64_t half = n / 2;
    const uint32_t* e = pairs;
    for (; *e != 0; e += 2) {
        const int64_t i = e[0] / 4, r = e[1] / 4;
        swapPoints(data, 2 * i, 2 * r);
        swapPoints(data, 2 * i + 1, half + 2 * r);
        swapPoints(data, half + 2 * i, 2 * r + 1);
        swapPoints(data, half + 2 * i + 1, half + 2 * r + 1);
    }
    // The 0 that ends the pairs stands for i = 0; the self entries follow up to a 0.
    do {
        const int64_t i = *e / 4;
        swapPoints(data, 2 * i + 1, half + 2 * i);
        ++e;
    } while (*e != 0);
}

void tileGather(const double* src, double* tile, int64_t stride, int32_t rows, int32_t cols)
{
    const int64_t width = 2 * int64_t(cols);  // doubles per tile row
    for (int32_t r = 0; r < rows; ++r) {
        const double* from = src + 2 * stride * r;
        double* to = tile + width * r;
        for (int64_t i = 0; i < width; i += 2 * kLanes) {
            vstoreTile(to + i, vloadu(from + i));
            vstoreTile(to + i + kLanes, vloadu(from + i + kLanes));
        }
    }
}

void tileScatter(double* dst, const double* tile, int64_t stride, int32_t rows, int32_t cols, int32_t interleave)
{
    const int64_t width = 2 * int64_t(cols);
    for (int32_t r = 0; r < rows; ++r) {
        const double* from = tile + width * r;
        double* to = dst + 2 * stride * r;
        if (interleave) {
            for (int64_t i = 0; i < width; i += 2 * kLanes)
                interleaveUnit(to + i, from + i);
        } else {
            for (int64_t i = 0; i < width; i += 2 * kLanes) {
                vstoreu(to + i, vloadu(from + i));
                vstoreu(to + i + kLanes, vloadu(from + i + kLanes));
            }
        }
    }
}

// ----------------------------------------------------------------------------------------
// The reversal step: dst gets src in bit-reversed order of h bits.

// From this half-order a copy of src into dst and the in-place reversal of dst replace the
// tiled copying reversal; the copy goes in chunks of this many bytes.
constexpr int32_t kCopyFromHalfOrder = kFamily == kFftFamilyL01 ? kLimits.tileThreshold
                                       : kFamily == kFftFamilyL2 ? 22
                                                                 : 23;
constexpr int64_t kCopyChunkBytes = kFamily == kFftFamilyL01 ? int64_t(1) << 23
                                    : kFamily == kFftFamilyL2 ? int64_t(1) << 26
                                                              : int64_t(1) << 27;

void copyInChunks(const double* src, double* dst, int64_t bytes, int64_t chunk)
{
    const uint8_t* from = reinterpret_cast<const uint8_t*>(src);
    uint8_t* to = reinterpret_cast<uint8_t*>(dst);
    for (int64_t done = 0; done < bytes; done += chunk)
        FFT_L(fftCopyBytes)(from + done, to + done, int32_t(chunk < bytes - done ? chunk : bytes - done));
}

// Square tiles of s = 2^b points a side: tile m is the s rows of s points from point s m,
// row stride n/s; its partner starts at point table[m]. Each pair of tiles goes through the
// two slots at the start of the work buffer, reversed there and written crosswise.
void tiledReverseInPlace(double* data, int32_t h, const uint32_t* table, double* work)
{
    const int32_t side = int32_t(1) << kLimits.tileBits;
    const int64_t tiles = int64_t(1) << (h - 2 * kLimits.tileBits);
    const int64_t tilePoints = int64_t(side) * side;
    const int64_t stride = (int64_t(1) << h) / side;
    const uint32_t* const pairs = table + tiles;
    double* const slot0 = work;
    double* const slot1 = work + 2 * tilePoints;
    for (int64_t m = 0; m < tiles; ++m) {
        const int64_t mine = side * m;
        const int64_t partner = table[m];
        if (partner < mine)
            continue;
        tileGather(data + 2 * mine, slot0, stride, side, side);
        bitReverseTile(slot0, tilePoints, pairs);
        if (partner == mine) {
            tileScatter(data + 2 * mine, slot0, stride, side, side, 0);
            continue;
        }
        tileGather(data + 2 * partner, slot1, stride, side, side);
        bitReverseTile(slot1, tilePoints, pairs);
        tileScatter(data + 2 * partner, slot0, stride, side, side, 0);
        tileScatter(data + 2 * mine, slot1, stride, side, side, 0);
    }
}

// The source tile named by entry m, reversed, becomes destination tile m.
void tiledReverseCopy(const double* src, double* dst, int32_t h, const uint32_t* table, double* work)
{
    const int32_t side = int32_t(1) << kLimits.tileBits;
    const int64_t tiles = int64_t(1) << (h - 2 * kLimits.tileBits);
    const int64_t tilePoints = int64_t(side) * side;
    const int64_t stride = (int64_t(1) << h) / side;
    const uint32_t* const pairs = table + tiles;
    for (int64_t m = 0; m < tiles; ++m) {
        tileGather(src + 2 * int64_t(table[m]), work, stride, side, side);
        bitReverseTile(work, tilePoints, pairs);
        tileScatter(dst + 2 * side * m, work, stride, side, side, 0);
    }
}

void reverseStep(const FftRealSpec* spec, const double* src, double* dst, int32_t h, double* work)
{
    const int64_t n = int64_t(1) << h;
    const uint32_t* const table = spec->bitReversal;
    if (h < kLimits.tileThreshold) {
        if (src == dst) {
            bitReverseInPlace(dst, n, table);
        } else if (kFamily == kFftFamilyL01 && h >= 17) {
            FFT_L(fftCopyBytes)(src, dst, int32_t(16 * n));
            bitReverseInPlace(dst, n, table);
        } else {
            bitReverseCopy(src, dst, n, table);
        }
    } else if (src == dst) {
        tiledReverseInPlace(dst, h, table, work);
    } else if (h >= kCopyFromHalfOrder) {
        copyInChunks(src, dst, 16 * n, kCopyChunkBytes);
        tiledReverseInPlace(dst, h, table, work);
    } else {
        tiledReverseCopy(src, dst, h, table, work);
    }
}

// ----------------------------------------------------------------------------------------
// The blocked transform of one depth.

// Row bits still to combine -> the next stage's bits: radix 4 for 2, 4 or 6, else radix 8.
constexpr int32_t stageBits(int32_t remaining)
{
    return (remaining == 2 || remaining == 4 || remaining == 6) ? 2 : 3;
}

// The 2^h points at data, every row in bit-reversed order of its own length: transforms
// the rows (scaling each once when the direction scales), then combines them tile by tile.
// Depth 0 leaves interleaved points, deeper depths the split layout.
template <bool Inverse>
void transformDepth(const FftRealSpec* spec, double* data, int32_t h, int32_t depth, uint8_t* work)
{
    const int32_t k = fftLargeSplitBits[kFamily][h];
    const int32_t inner = h - k;
    const int64_t cols = int64_t(1) << inner;
    const int32_t rows = int32_t(1) << k;
    const int32_t tileCols = int32_t(1) << (fftLargeTileBits[kFamily][h] - k);
    double* const scratch = reinterpret_cast<double*>(work);
    const bool scaled = Inverse ? spec->inverseScaled != 0 : spec->forwardScaled != 0;

    for (int32_t r = 0; r < rows; ++r) {
        double* const row = data + 2 * cols * r;
        if (inner > kLimits.rowLimit) {
            transformDepth<Inverse>(spec, row, inner, depth + 1, work);
        } else {
            if constexpr (Inverse)
                FFT_L(fftComplexCodeletInverseBlock)(row, cols, spec->codeletTwiddles, scratch, 0);
            else
                FFT_L(fftComplexCodeletForwardBlock)(row, cols, spec->codeletTwiddles, scratch, 0);
            if (scaled)
                FFT_L(fftScaleInPlace)(row, int32_t(2 * cols), spec->factor);
        }
    }

    const double* cursor = spec->outerTwiddles[depth];
    for (int64_t column = 0; column < cols; column += tileCols) {
        tileGather(data + 2 * column, scratch, cols, rows, tileCols);
        int32_t span = tileCols;
        int32_t count = rows;
        for (int32_t combined = 0; combined < k;) {
            if (stageBits(k - combined) == 2) {
                count /= 4;
                radix4Pass<Inverse>(scratch, span, count, cursor);
                cursor += (count == 1 ? 2 : 6) * int64_t(span);
                span *= 4;
                combined += 2;
            } else {
                count /= 8;
                radix8Pass<Inverse>(scratch, span, count, cursor);
                cursor += 14 * int64_t(span);
                span *= 8;
                combined += 3;
            }
        }
        tileScatter(data + 2 * column, scratch, cols, rows, tileCols, depth == 0 ? 1 : 0);
    }
}

// ----------------------------------------------------------------------------------------
// Set-up.

// The records of one depth of half-order h, in the order the passes read them: by column
// tile, by stage, by row offset g, by run of kLanes tile columns, by power t; lane i of
// record t holds w^(t j), w = e^(-2 pi i/M), for j = tile column + g cols + i and M the
// stage's combined length. The last stage keeps t = 1, 2 of the lower half of the offsets.
void writeOuterTwiddles(double* out, int32_t h, const double* sine, int32_t sineOrder)
{
    const int32_t k = fftLargeSplitBits[kFamily][h];
    const int32_t inner = h - k;
    const int64_t cols = int64_t(1) << inner;
    const int64_t tileCols = int64_t(1) << (fftLargeTileBits[kFamily][h] - k);
    for (int64_t first = 0; first < cols; first += tileCols) {
        for (int32_t combined = 0; combined < k;) {
            const int32_t bits = stageBits(k - combined);
            const bool last = combined + bits == k;
            const int64_t offsets = last ? (int64_t(1) << combined) / 2 : int64_t(1) << combined;
            const int64_t powers = last ? 2 : (int64_t(1) << bits) - 1;
            const int32_t log2M = inner + combined + bits;
            for (int64_t g = 0; g < offsets; ++g) {
                for (int64_t c = 0; c < tileCols; c += kLanes) {
                    for (int64_t t = 1; t <= powers; ++t) {
                        for (int64_t i = 0; i < kLanes; ++i) {
                            const int64_t j = first + g * cols + c + i;
                            const FftTwiddle w = fftTwiddleFromSine(sine, sineOrder, t * j, log2M);
                            out[i] = w.cos;
                            out[kLanes + i] = w.negSin;
                        }
                        out += kRecord;
                    }
                }
            }
            combined += bits;
        }
    }
}

} // namespace

// ----------------------------------------------------------------------------------------
// Entries.

// Per level: fftRadix4PassForward_L01, fftRadix4PassForward_L2, fftRadix4PassForward_L3,
// fftRadix4PassForward_L4.
void FFT_L(fftRadix4PassForward)(double* tile, int32_t span, int32_t count, const double* twiddles) noexcept
{
    radix4Pass<false>(tile, span, count, twiddles);
}

// Per level: fftRadix4PassInverse_L01, fftRadix4PassInverse_L2, fftRadix4PassInverse_L3,
// fftRadix4PassInverse_L4.
void FFT_L(fftRadix4PassInverse)(double* tile, int32_t span, int32_t count, const double* twiddles) noexcept
{
    radix4Pass<true>(tile, span, count, twiddles);
}

// Per level: fftRadix8PassForward_L01, fftRadix8PassForward_L2, fftRadix8PassForward_L3,
// fftRadix8PassForward_L4.
void FFT_L(fftRadix8PassForward)(double* tile, int32_t span, int32_t count, const double* twiddles) noexcept
{
    radix8Pass<false>(tile, span, count, twiddles);
}

// Per level: fftRadix8PassInverse_L01, fftRadix8PassInverse_L2, fftRadix8PassInverse_L3,
// fftRadix8PassInverse_L4.
void FFT_L(fftRadix8PassInverse)(double* tile, int32_t span, int32_t count, const double* twiddles) noexcept
{
    radix8Pass<true>(tile, span, count, twiddles);
}

// Per level: fftBitReverseInPlace_L01, fftBitReverseInPlace_L2, fftBitReverseInPlace_L3,
// fftBitReverseInPlace_L4.
void FFT_L(fftBitReverseInPlace)(double* data, int64_t n, const uint32_t* indexTable) noexcept
{
    bitReverseInPlace(data, n, indexTable);
}

// Per level: fftBitReverseCopy_L01, fftBitReverseCopy_L2, fftBitReverseCopy_L3,
// fftBitReverseCopy_L4.
void FFT_L(fftBitReverseCopy)(const double* src, double* dst, int64_t n, const uint32_t* indexTable) noexcept
{
    bitReverseCopy(src, dst, n, indexTable);
}

// Per level: fftBitReverseTile_L01, fftBitReverseTile_L2, fftBitReverseTile_L3,
// fftBitReverseTile_L4.
void FFT_L(fftBitReverseTile)(double* data, int64_t n, const uint32_t* swapPairs) noexcept
{
    bitReverseTile(data, n, swapPairs);
}

// Per level: fftTileGather_L01, fftTileGather_L2, fftTileGather_L3, fftTileGather_L4.
void FFT_L(fftTileGather)(const double* src, double* tile, int64_t stride, int32_t rows, int32_t cols) noexcept
{
    tileGather(src, tile, stride, rows, cols);
}

// Per level: fftTileScatter_L01, fftTileScatter_L2, fftTileScatter_L3, fftTileScatter_L4.
void FFT_L(fftTileScatter)(double* dst, const double* tile, int64_t stride, int32_t rows, int32_t cols,
                           int32_t interleave) noexcept
{
    tileScatter(dst, tile, stride, rows, cols, interleave);
}

// Per level: fftForwardLarge_L01, fftForwardLarge_L2, fftForwardLarge_L3, fftForwardLarge_L4.
void FFT_L(fftForwardLarge)(const FftRealSpec* spec, const double* src, double* dst, int32_t h, uint8_t* work) noexcept
{
    reverseStep(spec, src, dst, h, reinterpret_cast<double*>(work));
    transformDepth<false>(spec, dst, h, 0, work);
}

// Per level: fftInverseLarge_L01, fftInverseLarge_L2, fftInverseLarge_L3, fftInverseLarge_L4.
void FFT_L(fftInverseLarge)(const FftRealSpec* spec, const double* src, double* dst, int32_t h, uint8_t* work) noexcept
{
    reverseStep(spec, src, dst, h, reinterpret_cast<double*>(work));
    transformDepth<true>(spec, dst, h, 0, work);
}

// Per level: fftForwardLargeLevel_L01, fftForwardLargeLevel_L2, fftForwardLargeLevel_L3,
// fftForwardLargeLevel_L4.
void FFT_L(fftForwardLargeLevel)(const FftRealSpec* spec, double* row, int32_t h, int32_t depth, uint8_t* work) noexcept
{
    transformDepth<false>(spec, row, h, depth, work);
}

// Per level: fftInverseLargeLevel_L01, fftInverseLargeLevel_L2, fftInverseLargeLevel_L3,
// fftInverseLargeLevel_L4.
void FFT_L(fftInverseLargeLevel)(const FftRealSpec* spec, double* row, int32_t h, int32_t depth, uint8_t* work) noexcept
{
    transformDepth<true>(spec, row, h, depth, work);
}

// Per level: fftInitLargeLevel_L01, fftInitLargeLevel_L2, fftInitLargeLevel_L3,
// fftInitLargeLevel_L4.
uint8_t* FFT_L(fftInitLargeLevel)(FftRealSpec* spec, int32_t h, const double* sine, int32_t sineOrder, int32_t depth,
                                  uint8_t* memory) noexcept
{
    const int32_t inner = h - fftLargeSplitBits[kFamily][h];
    uint8_t* p = memory;
    if (inner <= kLimits.rowLimit) {
        // The deepest depth is set up first: its rows' need is where the work size starts.
        double* const twiddles = reinterpret_cast<double*>(p);
        spec->codeletTwiddles = twiddles;
        p = static_cast<uint8_t*>(FFT_L(fftBuildCodeletTwiddles)(inner, sine, sineOrder, twiddles));
        spec->workBufferSize = int32_t((16 * (int64_t(1) << inner) + 63) & ~int64_t(63));
    } else {
        p = FFT_L(fftInitLargeLevel)(spec, inner, sine, sineOrder, depth + 1, p);
    }
    double* const outer = reinterpret_cast<double*>(p);
    spec->outerTwiddles[depth] = outer;
    writeOuterTwiddles(outer, h, sine, sineOrder);
    const int32_t tileBytes = 16 << fftLargeTileBits[kFamily][h];
    if (spec->workBufferSize < tileBytes)
        spec->workBufferSize = tileBytes;
    return p + 16 * (int64_t(1) << (h - 1));
}

// Per level: fftInitLarge_L01, fftInitLarge_L2, fftInitLarge_L3, fftInitLarge_L4.
uint8_t* FFT_L(fftInitLarge)(FftRealSpec* spec, int32_t h, const double* sine, int32_t sineOrder,
                             uint8_t* memory) noexcept
{
    uint32_t* const table = reinterpret_cast<uint32_t*>(memory);
    void* next = h < kLimits.tileThreshold ? FFT_L(fftBuildBitRevTable)(h, table)
                                           : FFT_L(fftBuildSwapTable)(h, kLimits.tileBits, table);
    uint8_t* const end = FFT_L(fftInitLargeLevel)(spec, h, sine, sineOrder, 0, static_cast<uint8_t*>(next));
    if (h >= kLimits.tileThreshold && spec->workBufferSize < kLimits.largeWorkMin)
        spec->workBufferSize = kLimits.largeWorkMin;
    return end;
}

} // namespace zek
