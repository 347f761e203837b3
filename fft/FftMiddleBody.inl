// The stages, the stage plan and the entries of the middle-order complex transform of one
// family. Included (inside namespace zek, anonymous namespace open) by the family's lane
// file after fft/FftMiddleButterflies.inl and after it has defined ZEK_FFT_SUFFIX, ZEK_FFT_FAMILY,
// the interleaved point type Packed with its butterfly operations, loadPacked, storePacked,
// and:
//   storeInterleaved(double* p, Vd re, Vd im)   kLanes points to p, any alignment
//   vstoreu(double* p, Vd v)                     one vector to p, any alignment
//   firstStage<Inverse>(src, w, n, radix, bitReversal)
//   firstStageRuns<Inverse>(row, w, n, radix)   the block transform's first stage
// The body closes the anonymous namespace and defines the family's entries: the
// middle-order transform and the block transform of the large-order path, which share the
// stages after the first.

// Where a stage writes its outputs: in place in W, or (the last stage) to out at the same
// point positions, as interleaved points or in the split layout at any alignment.
enum StageOutput : int { kInPlace, kOutInterleaved, kOutSplit };

ZEK_INLINE void storeSplitUnaligned(double* p, Split z)
{
    vstoreu(p, z.re);
    vstoreu(p + kLanes, z.im);
}

// One twiddle stage over `points` points of W: groups of Radix sub-transforms of `span`
// points merge into sub-transforms of Radix span points. Every group reads the same
// portion, one entry of Radix - 1 blocks per kLanes points. out may be W itself: every
// butterfly reads all its points before it writes the same positions.
template <int Radix, bool Inverse, StageOutput Out>
void twiddleStage(double* w, double* out, int64_t points, int64_t span, const double* portion)
{
    constexpr int64_t kEntry = (Radix - 1) * 2 * kLanes;
    const int64_t leg = 2 * span;
    for (int64_t g = 0; g < points; g += Radix * span) {
        const double* t = portion;
        for (int64_t j = g; j < g + span; j += kLanes, t += kEntry) {
            double* const p = w + 2 * j;
            Split z[Radix];
            z[0] = loadSplit(p);
            #pragma GCC unroll 8
            for (int l = 1; l < Radix; ++l) {
                const int s = legExponent<Radix>(l);
                z[s] = twiddle<Inverse>(loadSplit(p + l * leg), t + (s - 1) * 2 * kLanes);
            }
            dft<Radix, Inverse>(z);
            #pragma GCC unroll 8
            for (int q = 0; q < Radix; ++q) {
                if constexpr (Out == kOutInterleaved)
                    storeInterleaved(out + 2 * j + q * leg, z[q].re, z[q].im);
                else if constexpr (Out == kOutSplit)
                    storeSplitUnaligned(out + 2 * j + q * leg, z[q]);
                else
                    storeSplit(p + q * leg, z[q]);
            }
        }
    }
}

template <int Radix, bool Inverse>
void runStageOf(StageOutput output, double* w, double* out, int64_t points, int64_t span, const double* portion)
{
    switch (output) {
    case kInPlace:
        twiddleStage<Radix, Inverse, kInPlace>(w, out, points, span, portion);
        break;
    case kOutInterleaved:
        twiddleStage<Radix, Inverse, kOutInterleaved>(w, out, points, span, portion);
        break;
    case kOutSplit:
        twiddleStage<Radix, Inverse, kOutSplit>(w, out, points, span, portion);
        break;
    }
}

template <bool Inverse>
void runStage(int32_t radix, StageOutput output, double* w, double* out, int64_t points, int64_t span,
              const double* portion)
{
    if (radix == 4)
        runStageOf<4, Inverse>(output, w, out, points, span, portion);
    else
        runStageOf<8, Inverse>(output, w, out, points, span, portion);
}

// The radix of the first stage of 2^h points.
constexpr int32_t firstRadix(int32_t h)
{
    const int64_t n = int64_t(1) << h;
    if constexpr (kFamily == kFftFamilyL01)
        return (n == 16 || n == 64) ? 4 : 8;
    else if constexpr (kFamily == kFftFamilyL4)
        return (n < 32 || n > 1024) ? 4 : 8;
    else
        return (n == 16 || n == 32 || n == 128 || n == 256 || n == 1024) ? 4 : 8;
}

// The radix of a stage over the whole array with rem = n/span still to merge.
constexpr int32_t wholeArrayRadix(int32_t h, int64_t rem)
{
    if (rem == 4 || rem == 8)
        return int32_t(rem);
    if constexpr (kFamily == kFftFamilyL01)
        return rem == 16 ? 4 : 8;
    else if constexpr (kFamily == kFftFamilyL4)
        return (rem == 16 || (h > 10 && h % 2 == 0)) ? 4 : 8;
    else
        return (rem == 16 || rem == 32 || rem == 128) ? 4 : 8;
}

constexpr int64_t kBlockPoints = 1024;

constexpr FftStagePlan stagePlan(int32_t h)
{
    FftStagePlan plan{};
    const int64_t n = int64_t(1) << h;
    if (n < 16) {
        plan.count = 1;
        plan.radix[0] = int32_t(n);
        return plan;
    }
    plan.radix[plan.count++] = firstRadix(h);
    int64_t span = plan.radix[0];
    if (kFamily == kFftFamilyL4 && n > kBlockPoints) {
        // Inside each 1024-point block, while at least 4 remain to merge there.
        plan.blockBegin = plan.count;
        for (int64_t rest = kBlockPoints / span; rest >= 4;) {
            int32_t r;
            if (h % 2 == 0)
                r = 4;
            else if (span == 4)
                r = 8;
            else if (n == 2048)
                r = 4;
            else if (rest >= 8)
                r = 8;
            else if (n == 8192)
                break;
            else
                r = 4;
            plan.radix[plan.count++] = r;
            span *= r;
            rest /= r;
        }
        plan.blockEnd = plan.count;
    }
    while (span < n) {
        const int32_t r = wholeArrayRadix(h, n / span);
        plan.radix[plan.count++] = r;
        span *= r;
    }
    return plan;
}

// The plans of every size a family serves, worked out once at compile time.
struct PlanTable
{
    FftStagePlan plans[18];
    constexpr PlanTable() : plans{}
    {
        for (int32_t h = 0; h < 18; ++h)
            plans[h] = stagePlan(h);
    }
};
constexpr PlanTable kPlans;

ZEK_INLINE bool isAligned(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & (8 * kLanes - 1)) == 0;
}

// The stages after the first, in place in W, the last one writing out in the given form:
// at L4 from 2048 points the block phase over 1024-point blocks of W, every block reading
// the same twiddle portions, then the stages over the whole array.
template <bool Inverse>
void laterStages(double* w, double* out, int64_t n, const double* twiddles, const FftStagePlan& plan,
                 StageOutput lastOutput)
{
    int64_t span = plan.radix[0];
    const double* portion = twiddles;
    int32_t i = 1;
    if (plan.blockBegin < plan.blockEnd) {
        // Every stage of the block phase on one block while it sits in the first-level cache.
        int64_t blockSpan = span;
        for (int64_t block = 0; block < n; block += kBlockPoints) {
            portion = twiddles;
            blockSpan = span;
            for (int32_t k = plan.blockBegin; k < plan.blockEnd; ++k) {
                const int32_t r = plan.radix[k];
                runStage<Inverse>(r, kInPlace, w + 2 * block, nullptr, kBlockPoints, blockSpan, portion);
                portion += 2 * (r - 1) * blockSpan;
                blockSpan *= r;
            }
        }
        span = blockSpan;
        i = plan.blockEnd;
    }
    for (; i < plan.count; ++i) {
        const int32_t r = plan.radix[i];
        runStage<Inverse>(r, i == plan.count - 1 ? lastOutput : kInPlace, w, out, n, span, portion);
        portion += 2 * (r - 1) * span;
        span *= r;
    }
}

template <bool Inverse>
void middleTransform(const double* src, double* dst, int64_t n, const double* twiddles, const uint32_t* bitReversal,
                     double* work)
{
    if constexpr (kLanes == 2) {
        if (n == 8) {
            Packed x[8];
            #pragma GCC unroll 8
            for (int m = 0; m < 8; ++m)
                x[m] = loadPacked(src + 2 * m);
            dft8<Inverse>(x);
            #pragma GCC unroll 8
            for (int q = 0; q < 8; ++q)
                storePacked(dst + 2 * q, x[q]);
            return;
        }
    }
    const int32_t h = __builtin_ctzll(uint64_t(n));
    const FftStagePlan& plan = kPlans.plans[h];
    double* const w = (dst != src && isAligned(dst)) ? dst : work;

    firstStage<Inverse>(src, w, n, plan.radix[0], bitReversal);
    laterStages<Inverse>(w, dst, n, twiddles, plan, kOutInterleaved);
}

// The block transform of the large-order path: the row arrives in bit-reversed order, so
// the first stage takes runs of consecutive points; W is the row when it is aligned.
template <bool Inverse>
void blockTransform(double* row, int64_t n, const double* twiddles, double* scratch, int32_t flag)
{
    const int32_t h = __builtin_ctzll(uint64_t(n));
    const FftStagePlan& plan = kPlans.plans[h];
    const bool inRow = isAligned(row);
    double* const w = inRow ? row : scratch;
    firstStageRuns<Inverse>(row, w, n, plan.radix[0]);
    const StageOutput last = flag == 1 ? kOutInterleaved : inRow ? kInPlace : kOutSplit;
    laterStages<Inverse>(w, row, n, twiddles, plan, last);
}

} // namespace

// Per level: fftComplexCodeletForward_L01, fftComplexCodeletForward_L2,
// fftComplexCodeletForward_L3, fftComplexCodeletForward_L4.
void FFT_L(fftComplexCodeletForward)(const double* src, double* dst, int64_t n, const double* twiddles,
                                     const uint32_t* bitReversal, double* work) noexcept
{
    middleTransform<false>(src, dst, n, twiddles, bitReversal, work);
}

// Per level: fftComplexCodeletInverse_L01, fftComplexCodeletInverse_L2,
// fftComplexCodeletInverse_L3, fftComplexCodeletInverse_L4.
void FFT_L(fftComplexCodeletInverse)(const double* src, double* dst, int64_t n, const double* twiddles,
                                     const uint32_t* bitReversal, double* work) noexcept
{
    middleTransform<true>(src, dst, n, twiddles, bitReversal, work);
}

// Per level: fftComplexCodeletForwardBlock_L01, fftComplexCodeletForwardBlock_L2,
// fftComplexCodeletForwardBlock_L3, fftComplexCodeletForwardBlock_L4.
void FFT_L(fftComplexCodeletForwardBlock)(double* row, int64_t n, const double* twiddles, double* scratch,
                                          int32_t flag) noexcept
{
    blockTransform<false>(row, n, twiddles, scratch, flag);
}

// Per level: fftComplexCodeletInverseBlock_L01, fftComplexCodeletInverseBlock_L2,
// fftComplexCodeletInverseBlock_L3, fftComplexCodeletInverseBlock_L4.
void FFT_L(fftComplexCodeletInverseBlock)(double* row, int64_t n, const double* twiddles, double* scratch,
                                          int32_t flag) noexcept
{
    blockTransform<true>(row, n, twiddles, scratch, flag);
}

// Per level: fftComplexCodeletPlan_L01, fftComplexCodeletPlan_L2, fftComplexCodeletPlan_L3,
// fftComplexCodeletPlan_L4.
FftStagePlan FFT_L(fftComplexCodeletPlan)(int32_t h) noexcept
{
    return (h >= 0 && h < 18) ? kPlans.plans[h] : FftStagePlan{};
}

} // namespace zek
