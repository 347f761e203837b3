/*
 * Fills the caller's memory with the lookup tables of a transform set-up: sines, bit-reversal and
 * swap indices, stage twiddles and the factors of the post and pre passes. The quarter-wave sine
 * table has to exist first, because the stage, post and pre builders read their values from it.
 * They index it with a stride of two to the difference of two orders, so its order must be at
 * least as large as theirs. The index tables need no sines and come from one bit-reversed counter.
 * Nothing is kept between calls.
 */
#include "fft/FftTables.h"

#include <math.h>

namespace zek {

namespace {

// Adding 63 before clearing the low six bits leaves an address on a boundary where it is: 128
// stays 128, while 129 becomes 192.
uint8_t* roundUp64(void* p)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<uint8_t*>((a + 63) & ~uintptr_t(63));
}

// Advances j from rev(i - 1) to rev(i) over the bits below half * 2.
uint32_t reversedIncrement(uint32_t j, uint32_t half)
{
    uint32_t bit = half;
    // The counter's lowest digit is half, so the carry runs towards the smaller bits. Higher bits
    // are already cleared, so bit <= j means that bit is set. With half = 4 and j = 6, the bits 4
    // and 2 are cleared and 1 is added, the step from rev(3) = 6 to rev(4) = 1. When all bits are
    // set the result wraps to 0.
    while (bit > 0 && bit <= j) {
        j -= bit;
        bit >>= 1;
    }
    return j + bit;
}

} // namespace

// sin(2*pi*k/1024), each the nearest double except k = 128, which holds the value one unit
// below (the same one libm gives for sin(pi/4)).
const double fftStaticSineTable[257] = {
    0x0p+0, 0x1.921f0fe670071p-8, 0x1.921d1fcdec784p-7, 0x1.2d936bbe30efdp-6,
    0x1.92155f7a3667ep-6, 0x1.f693731d1cf01p-6, 0x1.2d865759455cdp-5, 0x1.5fc00d290cd43p-5,
    0x1.91f65f10dd814p-5, 0x1.c428d12c0d7e3p-5, 0x1.f656e79f820ep-5, 0x1.1440134d709b3p-4,
    0x1.2d52092ce19f6p-4, 0x1.4661179272096p-4, 0x1.5f6d00a9aa419p-4, 0x1.787586a5d5b21p-4,
    0x1.917a6bc29b42cp-4, 0x1.aa7b724495c03p-4, 0x1.c3785c79ec2d5p-4, 0x1.dc70ecbae9fc9p-4,
    0x1.f564e56a9730ep-4, 0x1.072a047ba831dp-3, 0x1.139f0cedaf577p-3, 0x1.20116d4ec7bcfp-3,
    0x1.2c8106e8e613ap-3, 0x1.38edbb0cd8d14p-3, 0x1.45576b1293e5ap-3, 0x1.51bdf8597c5f2p-3,
    0x1.5e214448b3fc6p-3, 0x1.6a81304f64ab2p-3, 0x1.76dd9de50bf31p-3, 0x1.83366e89c64c6p-3,
    0x1.8f8b83c69a60bp-3, 0x1.9bdcbf2dc4366p-3, 0x1.a82a025b00451p-3, 0x1.b4732ef3d6722p-3,
    0x1.c0b826a7e4f63p-3, 0x1.ccf8cb312b286p-3, 0x1.d934fe5454311p-3, 0x1.e56ca1e101a1bp-3,
    0x1.f19f97b215f1bp-3, 0x1.fdcdc1adfedf9p-3, 0x1.04fb80e37fdaep-2, 0x1.0b0d9cfdbdb9p-2,
    0x1.111d262b1f677p-2, 0x1.172a0d7765177p-2, 0x1.1d3443f4cdb3ep-2, 0x1.233bbabc3bb71p-2,
    0x1.294062ed59f06p-2, 0x1.2f422daec0387p-2, 0x1.35410c2e18152p-2, 0x1.3b3cefa0414b7p-2,
    0x1.4135c94176601p-2, 0x1.472b8a5571054p-2, 0x1.4d1e24278e76ap-2, 0x1.530d880af3c24p-2,
    0x1.58f9a75ab1fddp-2, 0x1.5ee27379ea693p-2, 0x1.64c7ddd3f27c6p-2, 0x1.6aa9d7dc77e17p-2,
    0x1.7088530fa459fp-2, 0x1.766340f2418f6p-2, 0x1.7c3a9311dcce7p-2, 0x1.820e3b04eaac4p-2,
    0x1.87de2a6aea963p-2, 0x1.8daa52ec8a4bp-2, 0x1.9372a63bc93d7p-2, 0x1.993716141bdffp-2,
    0x1.9ef7943a8ed8ap-2, 0x1.a4b4127dea1e5p-2, 0x1.aa6c82b6d3fcap-2, 0x1.b020d6c7f4009p-2,
    0x1.b5d1009e15ccp-2, 0x1.bb7cf2304bd01p-2, 0x1.c1249d8011ee7p-2, 0x1.c6c7f4997000bp-2,
    0x1.cc66e9931c45ep-2, 0x1.d2016e8e9db5bp-2, 0x1.d79775b86e389p-2, 0x1.dd28f1481cc58p-2,
    0x1.e2b5d3806f63bp-2, 0x1.e83e0eaf85114p-2, 0x1.edc1952ef78d6p-2, 0x1.f3405963fd067p-2,
    0x1.f8ba4dbf89abap-2, 0x1.fe2f64be7121p-2, 0x1.01cfc874c3eb7p-1, 0x1.0485626ae221ap-1,
    0x1.073879922ffeep-1, 0x1.09e907417c5e1p-1, 0x1.0c9704d5d898fp-1, 0x1.0f426bb2a8e7ep-1,
    0x1.11eb3541b4b23p-1, 0x1.14915af336cebp-1, 0x1.1734d63dedb49p-1, 0x1.19d5a09f2b9b8p-1,
    0x1.1c73b39ae68c8p-1, 0x1.1f0f08bbc861bp-1, 0x1.21a799933eb59p-1, 0x1.243d5fb98ac1fp-1,
    0x1.26d054cdd12dfp-1, 0x1.2960727629ca8p-1, 0x1.2bedb25faf3eap-1, 0x1.2e780e3e8ea17p-1,
    0x1.30ff7fce17035p-1, 0x1.338400d0c8e57p-1, 0x1.36058b10659f3p-1, 0x1.3884185dfeb22p-1,
    0x1.3affa292050b9p-1, 0x1.3d78238c58344p-1, 0x1.3fed9534556d4p-1, 0x1.425ff178e6bb1p-1,
    0x1.44cf325091dd6p-1, 0x1.473b51b987347p-1, 0x1.49a449b9b0939p-1, 0x1.4c0a145ec0004p-1,
    0x1.4e6cabbe3e5e9p-1, 0x1.50cc09f59a09bp-1, 0x1.5328292a35596p-1, 0x1.5581038975137p-1,
    0x1.57d69348cecap-1, 0x1.5a28d2a5d725p-1, 0x1.5c77bbe65018cp-1, 0x1.5ec3495837074p-1,
    0x1.610b7551d2cdfp-1, 0x1.63503a31c1be9p-1, 0x1.6591925f0783dp-1, 0x1.67cf78491af1p-1,
    0x1.6a09e667f3bccp-1, 0x1.6c40d73c18275p-1, 0x1.6e74454eaa8afp-1, 0x1.70a42b3176d7ap-1,
    0x1.72d0837efff96p-1, 0x1.74f948da8d28dp-1, 0x1.771e75f037261p-1, 0x1.79400574f55e5p-1,
    0x1.7b5df226aafafp-1, 0x1.7d7836cc33db2p-1, 0x1.7f8ece3571771p-1, 0x1.81a1b33b57accp-1,
    0x1.83b0e0bff976ep-1, 0x1.85bc51ae958ccp-1, 0x1.87c400fba2ebfp-1, 0x1.89c7e9a4dd4aap-1,
    0x1.8bc806b151741p-1, 0x1.8dc45331698ccp-1, 0x1.8fbcca3ef940dp-1, 0x1.91b166fd49da2p-1,
    0x1.93a22499263fbp-1, 0x1.958efe48e6dd7p-1, 0x1.9777ef4c7d742p-1, 0x1.995cf2ed80d22p-1,
    0x1.9b3e047f38741p-1, 0x1.9d1b1f5ea80d5p-1, 0x1.9ef43ef29af94p-1, 0x1.a0c95eabaf937p-1,
    0x1.a29a7a0462782p-1, 0x1.a4678c8119ac8p-1, 0x1.a63091b02fae2p-1, 0x1.a7f58529fe69dp-1,
    0x1.a9b66290ea1a3p-1, 0x1.ab7325916c0d4p-1, 0x1.ad2bc9e21d511p-1, 0x1.aee04b43c1474p-1,
    0x1.b090a581502p-1, 0x1.b23cd470013b4p-1, 0x1.b3e4d3ef55712p-1, 0x1.b5889fe921405p-1,
    0x1.b728345196e3ep-1, 0x1.b8c38d27504e9p-1, 0x1.ba5aa673590d2p-1, 0x1.bbed7c49380eap-1,
    0x1.bd7c0ac6f952ap-1, 0x1.bf064e15377ddp-1, 0x1.c08c426725549p-1, 0x1.c20de3fa971bp-1,
    0x1.c38b2f180bdb1p-1, 0x1.c5042012b6907p-1, 0x1.c678b3488739bp-1, 0x1.c7e8e52233cf3p-1,
    0x1.c954b213411f5p-1, 0x1.cabc169a0b9p-1, 0x1.cc1f0f3fcfc5cp-1, 0x1.cd7d9898b32f6p-1,
    0x1.ced7af43cc773p-1, 0x1.d02d4feb2bd92p-1, 0x1.d17e7743e35dcp-1, 0x1.d2cb220e0ef9fp-1,
    0x1.d4134d14dc93ap-1, 0x1.d556f52e93eb1p-1, 0x1.d696173c9e68bp-1, 0x1.d7d0b02b8ecf9p-1,
    0x1.d906bcf328d46p-1, 0x1.da383a9668988p-1, 0x1.db6526238a09bp-1, 0x1.dc8d7cb41026p-1,
    0x1.ddb13b6ccc23cp-1, 0x1.ded05f7de47dap-1, 0x1.dfeae622dbe2bp-1, 0x1.e100cca2980acp-1,
    0x1.e212104f686e5p-1, 0x1.e31eae870ce25p-1, 0x1.e426a4b2bc17ep-1, 0x1.e529f04729ffcp-1,
    0x1.e6288ec48e112p-1, 0x1.e7227db6a9744p-1, 0x1.e817bab4cd10dp-1, 0x1.e9084361df7f2p-1,
    0x1.e9f4156c62ddap-1, 0x1.eadb2e8e7a88ep-1, 0x1.ebbd8c8df0b74p-1, 0x1.ec9b2d3c3bf84p-1,
    0x1.ed740e7684963p-1, 0x1.ee482e25a9dbcp-1, 0x1.ef178a3e473c2p-1, 0x1.efe220c0b95ecp-1,
    0x1.f0a7efb9230d7p-1, 0x1.f168f53f7205dp-1, 0x1.f2252f7763adap-1, 0x1.f2dc9c9089a9dp-1,
    0x1.f38f3ac64e589p-1, 0x1.f43d085ff92ddp-1, 0x1.f4e603b0b2f2dp-1, 0x1.f58a2b1789e84p-1,
    0x1.f6297cff75cbp-1, 0x1.f6c3f7df5bbb7p-1, 0x1.f7599a3a12077p-1, 0x1.f7ea629e63d6ep-1,
    0x1.f8764fa714ba9p-1, 0x1.f8fd5ffae41dbp-1, 0x1.f97f924c9099bp-1, 0x1.f9fce55adb2c8p-1,
    0x1.fa7557f08a517p-1, 0x1.fae8e8e46cfbbp-1, 0x1.fb5797195d741p-1, 0x1.fbc1617e44186p-1,
    0x1.fc26470e19fd3p-1, 0x1.fc8646cfeb721p-1, 0x1.fce15fd6da67bp-1, 0x1.fd37914220b84p-1,
    0x1.fd88da3d12526p-1, 0x1.fdd539ff1f456p-1, 0x1.fe1cafcbd5b09p-1, 0x1.fe5f3af2e394p-1,
    0x1.fe9cdad01883ap-1, 0x1.fed58ecb673c4p-1, 0x1.ff095658e71adp-1, 0x1.ff3830f8d575cp-1,
    0x1.ff621e3796d7ep-1, 0x1.ff871dadb81dfp-1, 0x1.ffa72effef75dp-1, 0x1.ffc251df1d3f8p-1,
    0x1.ffd886084cd0dp-1, 0x1.ffe9cb44b51a1p-1, 0x1.fff62169b92dbp-1, 0x1.fffd8858e8a92p-1,
    0x1p+0,
};

// Folds the angle into the one stored quadrant and reads the cosine as the sine of the complement.
// M must be at least 4, or q is 0 and a = 0 would read sin 0 as the cosine. For M = 16, a = 5 and
// sineOrder = 10, t is 64 and q is 4, so the cosine is -s[64] and the negative sine -s[192].
FftTwiddle fftTwiddleFromSine(const double* s, int32_t sineOrder, int64_t a, int32_t log2M) noexcept
{
    const int64_t m = int64_t(1) << log2M;
    const int64_t t = int64_t(1) << (sineOrder - log2M);
    const int64_t q = m / 4;
    if (a <= q)
        return {s[(q - a) * t], 0.0 - s[a * t]};
    if (a <= 2 * q)
        return {0.0 - s[(a - q) * t], 0.0 - s[(2 * q - a) * t]};
    if (a <= 3 * q)
        return {0.0 - s[(3 * q - a) * t], s[(a - 2 * q) * t]};
    return {s[(a - 3 * q) * t], s[(m - a) * t]};
}

void* fftBuildSineTable(int32_t order, double* dst) noexcept
{
    const int64_t ns = int64_t(1) << order;
    const int64_t q = ns / 4;
    if (order > kFftStaticSineOrder) {
        const double step = 6.283185307179586 / double(ns);
        for (int64_t k = 0; k <= ns / 8; ++k)
            dst[k] = sin(double(k) * step);
        // Past 45 degrees the cosine of the complement is used, so neither function gets an
        // argument above pi/4 and the last entry is exactly 1.
        for (int64_t k = ns / 8 + 1; k <= q; ++k)
            dst[k] = cos(double(q - k) * step);
    } else {
        // Order 8, for example, takes every fourth entry, 64 values, and the closing 1 is written
        // separately.
        const int64_t stride = int64_t(1) << (kFftStaticSineOrder - order);
        for (int64_t k = 0; k < q; ++k)
            dst[k] = fftStaticSineTable[k * stride];
        dst[q] = 1.0;
    }
    return roundUp64(dst + q + 1);
}

// Writes 2 * rev(i) over b - 2 bits and a closing 0. For b = 5 the table is 0, 8, 4, 12, 2, 10, 6,
// 14, 0. With b below 2 nothing is written and dst comes back unrounded.
void* fftBuildBitRevTable(int32_t b, uint32_t* dst) noexcept
{
    if (b < 2)
        return dst;
    const uint32_t p = uint32_t(1) << (b - 2);
    uint32_t j = 0;
    dst[0] = 0;
    for (uint32_t i = 1; i < p; ++i) {
        j = reversedIncrement(j, p / 2);
        dst[i] = 2 * j;
    }
    dst[p] = 0;
    return roundUp64(dst + p + 1);
}

// Index pairs to exchange fill the table from the front, and indices that reverse to themselves
// fill it from the back. A 0 divides the two lists and another closes the table. For bits = 5 it
// reads 4, 16, 12, 24, 0, 28, 20, 8, 0.
void* fftBuildSwapPairs(int32_t bits, uint32_t* dst) noexcept
{
    if (bits < 2)
        return dst;
    const uint32_t p = uint32_t(1) << (bits - 2);
    uint32_t front = 0;
    uint32_t back = p - 1;
    uint32_t j = 0;
    for (uint32_t i = 1; i < p; ++i) {
        j = reversedIncrement(j, p / 2);
        // The loop meets a pair twice, as (i, j) and as (j, i); storing it only for i < j keeps
        // the exchange from being undone.
        if (i < j) {
            dst[front] = 4 * i;
            dst[front + 1] = 4 * j;
            front += 2;
        } else if (i == j) {
            dst[back] = 4 * i;
            --back;
        }
    }
    // Index 0 reverses to itself but the loop skips it, which leaves exactly this slot free and
    // keeps 0 usable as a marker.
    dst[front] = 0;
    dst[p] = 0;
    return roundUp64(dst + p + 1);
}

// Puts 2^bits reversed indices ahead of the swap pairs for 2 * tileBits. h must be at least 2 *
// tileBits, or the shift count is negative. With h = 10 and tileBits = 3, p is 16, dst[1] is 8 <<
// 3 = 64 and the pairs start at dst + 16.
void* fftBuildSwapTable(int32_t h, int32_t tileBits, uint32_t* dst) noexcept
{
    const int32_t bits = h - 2 * tileBits;
    const uint32_t p = uint32_t(1) << bits;
    uint32_t j = 0;
    dst[0] = 0;
    for (uint32_t i = 1; i < p; ++i) {
        j = reversedIncrement(j, p / 2);
        dst[i] = j << tileBits;
    }
    return fftBuildSwapPairs(2 * tileBits, dst + p);
}

// Returns the log2 of the first stage's radix. The bits left over must be a sum of the 2-bit and
// 3-bit steps that fftNextStageRadix picks: h = 4 starts with 2, because 3 would leave a single
// bit.
int32_t fftFirstStageBits(FftFamily family, int32_t h) noexcept
{
    switch (family) {
    case kFftFamilyL01:
        return (h == 4 || h == 6) ? 2 : 3;
    case kFftFamilyL2:
    case kFftFamilyL3:
        return (h == 4 || h == 5 || h == 7 || h == 8 || h == 10) ? 2 : 3;
    case kFftFamilyL4:
        return (h == 4 || h >= 11) ? 2 : 3;
    }
    return 3;
}

// r is the number of bits still to do. The steps must land exactly on h, where the twiddle builder
// stops. In the L4 family h = 11 runs 2, 3, 2, 2, 2 bits and h = 15 runs 2, 3, 3, 2, 3, 2.
int32_t fftNextStageRadix(FftFamily family, int32_t h, int32_t s) noexcept
{
    const int32_t r = h - s;
    switch (family) {
    case kFftFamilyL01:
        return (r == 2 || r == 4) ? 4 : 8;
    case kFftFamilyL2:
    case kFftFamilyL3:
        return (r == 2 || r == 4 || r == 5 || r == 7) ? 4 : 8;
    case kFftFamilyL4:
        if (r == 2 || r == 4 || (h >= 11 && h % 2 == 0) || (h == 11 && s >= 5) || (h >= 15 && h % 2 == 1 && s == 8))
            return 4;
        return 8;
    }
    return 8;
}

void* fftBuildCodeletTwiddles(FftFamily family, int32_t h, const double* sine, int32_t sineOrder, double* dst) noexcept
{
    const int64_t n = int64_t(1) << h;
    if (n < 9)
        return dst;
    // The end depends on n, not on the last write. A stage that grows from span to radix * span
    // writes 2 * (radix - 1) * span doubles when g divides the span, so the stages add up to 2 *
    // (n - first span), which fits.
    void* const end = roundUp64(dst + 2 * n);
    const int64_t g = fftLevelLimits[family].pointsPerEntry;
    double* out = dst;
    int32_t s = fftFirstStageBits(family, h);
    while (s < h) {
        const int32_t radix = fftNextStageRadix(family, h, s);
        const int64_t span = int64_t(1) << s;
        // s moves on before the entries are written, so the angles are fractions of the stage's
        // output size, while span still holds its input size.
        s += radix == 4 ? 2 : 3;
        for (int64_t e = 0; e < span / g; ++e) {
            for (int64_t block = 1; block < radix; ++block) {
                for (int64_t lane = 0; lane < g; ++lane) {
                    const FftTwiddle w = fftTwiddleFromSine(sine, sineOrder, block * (g * e + lane), s);
                    out[lane] = w.cos;
                    out[g + lane] = w.negSin;
                }
                out += 2 * g;
            }
        }
    }
    return end;
}

// For 2^20 points the two-level form takes 16 * (512 + 512) = 16384 bytes, against 4 MB for 16
// bytes per bin up to n / 4.
int64_t fftPostTableBytes(FftFamily family, int32_t order) noexcept
{
    const int64_t n = int64_t(1) << order;
    if (order >= fftLevelLimits[family].twoLevelOrder)
        return 16 * (512 + n / 2048);
    return 4 * n;
}

namespace {

// Writes the pairs (k, k + 1), k odd from 1, of cos and -sin for bins 1 to count.
void writeUnitPairs(const double* s, int64_t quarter, int64_t t, int64_t count, double* d)
{
    for (int64_t g = 0; g < count / 2; ++g) {
        const int64_t k = 2 * g + 1;
        d[4 * g + 0] = s[(quarter - k) * t];
        d[4 * g + 1] = s[(quarter - k - 1) * t];
        d[4 * g + 2] = 0.0 - s[k * t];
        d[4 * g + 3] = 0.0 - s[(k + 1) * t];
    }
}

// A bin k from 1 to n / 4 is 512 * m + r with r from 1 to 512, and its factor is the product of
// coarse factor m and fine factor r; bin 1000 has m = 1 and r = 488. n must be at least 2048, or
// the fine part would index below the sine table.
void writeTwoLevel(const double* s, int64_t n, int64_t t, double* d)
{
    const int64_t quarter = n / 4;
    writeUnitPairs(s, quarter, t, 512, d);
    for (int64_t m = 0; m < n / 2048; ++m) {
        d[1024 + 2 * m] = s[(quarter - 512 * m) * t];
        d[1024 + 2 * m + 1] = 0.0 - s[512 * m * t];
    }
}

} // namespace

// The direct form stores half the cosine and 0.5 minus half the sine. The two-level form keeps
// plain cosines and negative sines, because only plain factors can be multiplied together, so a
// reader must use the same order limit to know which form it has.
void* fftBuildPostTable(FftFamily family, int32_t order, const double* s, int32_t sineOrder, double* dst) noexcept
{
    const int64_t n = int64_t(1) << order;
    const int64_t t = int64_t(1) << (sineOrder - order);
    const int64_t quarter = n / 4;
    if (order >= fftLevelLimits[family].twoLevelOrder) {
        writeTwoLevel(s, n, t, dst);
    } else {
        for (int64_t g = 0; g < quarter / 2; ++g) {
            const int64_t k = 2 * g + 1;
            dst[4 * g + 0] = 0.5 * s[(quarter - k) * t];
            dst[4 * g + 1] = 0.5 * s[(quarter - k - 1) * t];
            dst[4 * g + 2] = 0.5 - s[k * t] * 0.5;
            dst[4 * g + 3] = 0.5 - s[(k + 1) * t] * 0.5;
        }
    }
    return roundUp64(reinterpret_cast<uint8_t*>(dst) + fftPostTableBytes(family, order));
}

// Both forms hold plain factors here, unlike in the post table; the sizes are equal, so the byte
// count is shared.
void* fftBuildPreTable(FftFamily family, int32_t order, const double* s, int32_t sineOrder, double* dst) noexcept
{
    const int64_t n = int64_t(1) << order;
    const int64_t t = int64_t(1) << (sineOrder - order);
    if (order >= fftLevelLimits[family].twoLevelOrder)
        writeTwoLevel(s, n, t, dst);
    else
        writeUnitPairs(s, n / 4, t, n / 4, dst);
    return roundUp64(reinterpret_cast<uint8_t*>(dst) + fftPostTableBytes(family, order));
}

} // namespace zek
