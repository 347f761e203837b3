// The direct-form convolver against the long-double convolution (delay, priming, calls of
// any size), against the partitioned convolver it stands in for, and its two widths of
// dot products against each other.

#include "Audio/Filters/CDirectConvolver.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/Filters/CFFTConvolver.h"
#include "Audio/Filters/ConvolutionTestSupport.h"
#include "Audio/Filters/DirectConvolutionKernels.h"
#include "fft/Cpu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

class DirectConvolverTest : public testing::Test
{
protected:
    // Runs x through a fresh convolver in random calls (several beyond one pass) and
    // returns the largest deviation from the long-double convolution over the tolerance.
    double deviation(uint32_t delay, const std::vector<double>& h, const std::vector<double>& x, double past,
                     std::mt19937& rng)
    {
        CDirectConvolver convolver(&pool_, delay, h.data(), uint32_t(h.size()));
        std::vector<double> y(x.size(), std::nan(""));
        runInRandomCalls(convolver, x, y, 0, x.size(), rng, CDirectConvolver::kPass);
        std::vector<double> withPast = x;
        withPast.push_back(past);
        return maxDeviation(y, directConvolution(h, x, delay, past)) / convolutionTolerance(h, withPast);
    }

    CAudioBufferPool pool_;
};

} // namespace

// Delayed by its block, primed at its first sample: constant, step and random input.
TEST_F(DirectConvolverTest, OutputIsTheConvolutionDelayedByItsBlock)
{
    struct Case { const char* name; uint32_t delay; uint32_t taps; };
    const Case cases[] = {
        {"one tap, block 16", 16, 1},          {"7 taps, block 32", 32, 7},
        {"soft resampler, block 32", 32, 65},  {"longest, block 128", 128, CDirectConvolver::kMaxTaps},
        {"longest, block 16", 16, CDirectConvolver::kMaxTaps},
    };
    std::mt19937 rng(41);
    for (const Case& c : cases) {
        const std::vector<double> h = randomSignal(c.taps, rng);
        const double level = -0.6;
        std::vector<double> constant(3000, level);
        std::vector<double> step = constant;
        std::fill(step.begin() + 700, step.end(), level + 1.3);
        std::vector<double> random = randomSignal(3000, rng);
        random[0] = level;
        for (const auto& [kind, x] : {std::pair{"constant", constant}, std::pair{"step", step}, std::pair{"random", random}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + kind);
            EXPECT_LE(deviation(c.delay, h, x, level, rng), 1.0);
        }
    }
}

// Prime pending on a running convolver forgets what came before; primeAtRest starts from
// silence.
TEST_F(DirectConvolverTest, PrimingForgetsEarlierInput)
{
    std::mt19937 rng(43);
    const std::vector<double> h = randomSignal(65, rng);
    const std::vector<double> before = loudSignal(500, rng);
    std::vector<double> x = randomSignal(1500, rng);
    for (bool atRest : {false, true}) {
        SCOPED_TRACE(atRest ? "at rest" : "prime pending");
        CDirectConvolver convolver(&pool_, 32, h.data(), 65);
        std::vector<double> scratch(before.size());
        convolver.process(before.data(), scratch.data(), uint32_t(before.size()));
        if (atRest)
            convolver.primeAtRest();
        else
            convolver.setPrimePending();
        std::vector<double> y(x.size());
        runInRandomCalls(convolver, x, y, 0, x.size(), rng, CDirectConvolver::kPass);
        const double past = atRest ? 0.0 : x[0];
        std::vector<double> withPast = x;
        withPast.push_back(past);
        EXPECT_LE(maxDeviation(y, directConvolution(h, x, 32, past)), convolutionTolerance(h, withPast));
    }
}

// What the FIR module ran before for the resamplers' soft filter (65 taps at block 32)
// and other short kernels: the partitioned convolver, in impulse response and on noise,
// equal within 1e-13 of the output's peak.
TEST_F(DirectConvolverTest, MatchesThePartitionedConvolver)
{
    std::mt19937 rng(47);
    struct Case { const char* name; int32_t block; uint32_t taps; };
    const Case cases[] = {{"soft resampler", 32, 65}, {"short, block 64", 64, 17}, {"longest, block 128", 128, CDirectConvolver::kMaxTaps}};
    for (const Case& c : cases) {
        const std::vector<double> h = randomSignal(c.taps, rng);
        std::vector<double> impulse(2000, 0.0);
        impulse[100] = 1.0;
        const std::vector<double> noise = randomSignal(4000, rng);
        for (const auto& [kind, x] : {std::pair{"impulse", impulse}, std::pair{"noise", noise}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + kind);
            CDirectConvolver direct(&pool_, uint32_t(c.block), h.data(), c.taps);
            CFFTConvolver partitioned;
            partitioned.init(&pool_, c.block, h.data(), int32_t(c.taps));
            std::vector<double> a(x.size()), b(x.size());
            runInRandomCalls(direct, x, a, 0, x.size(), rng, 256);
            runInRandomCalls(partitioned, x, b, 0, x.size(), rng, 256);
            double peak = 0.0, worst = 0.0;
            for (size_t t = 0; t < x.size(); ++t) {
                peak = std::max(peak, std::fabs(b[t]));
                worst = std::max(worst, std::fabs(a[t] - b[t]));
            }
            EXPECT_LE(worst, 1e-13 * peak);
        }
    }
}

// Both widths of the dot products, every count up to past two wide passes and tap
// counts around the lane width, against long double.
TEST(DirectConvolutionKernels, BothWidthsAreTheDotProducts)
{
    std::mt19937 rng(53);
    std::vector<DirectConvolveFunction> widths = {directConvolveBaseline};
    if (cpuRunsAvx2())
        widths.push_back(directConvolveAvx2);
    for (uint32_t taps : {1u, 3u, 4u, 5u, 33u, 65u, 96u}) {
        const std::vector<double> h = randomSignal(taps, rng);
        for (uint32_t count : {0u, 1u, 3u, 4u, 31u, 32u, 33u, 67u, 70u}) {
            const std::vector<double> x = randomSignal(count + taps - 1, rng);
            for (DirectConvolveFunction convolve : widths) {
                SCOPED_TRACE(std::to_string(taps) + " taps, " + std::to_string(count) + " outputs" +
                             (convolve == directConvolveAvx2 ? ", AVX2" : ", baseline"));
                std::vector<double> y(count + 1, 7.0);
                convolve(h.data(), taps, x.data(), y.data(), count);
                for (uint32_t j = 0; j < count; ++j) {
                    long double expected = 0.0L, scale = 0.0L;
                    for (uint32_t m = 0; m < taps; ++m) {
                        expected += (long double)h[m] * x[j + m];
                        scale += std::fabs((long double)h[m] * x[j + m]);
                    }
                    ASSERT_NEAR(y[j], double(expected), double(4e-16L * scale) + 1e-300) << j;
                }
                EXPECT_EQ(y[count], 7.0) << "nothing past count";
            }
        }
    }
}

// The polyphase forms' pair kernel, both widths and both forms, tap counts equal, one
// apart and one side empty, pair counts around the wide and the narrow blocks, the second
// phase reading its own samples, the first's, or the first's from one on (the loads
// shared): each phase's value has the bits of the single dot product at the same width
// (the kept sum is those two added), within the dot product's bound of long double, and
// nothing is written past the last pair.
TEST(DirectConvolutionKernels, PairsAreTheTwoPhasesDotProducts)
{
    struct Width { const char* name; DirectConvolveFunction single; DirectConvolvePairsFunction pairs; };
    std::vector<Width> widths = {{"baseline", directConvolveBaseline, directConvolvePairsBaseline}};
    if (cpuRunsAvx2())
        widths.push_back({"AVX2", directConvolveAvx2, directConvolvePairsAvx2});
    struct Taps { uint32_t a; uint32_t b; };
    const Taps tapCases[] = {{1, 0}, {0, 3}, {4, 4}, {33, 32}, {32, 33}, {36, 36}, {32, 31}};
    enum Line { kApart, kSame, kNext };
    const char* const lineNames[] = {"apart", "same samples", "samples one on"};
    std::mt19937 rng(71);
    for (const Width& width : widths) {
        for (const Taps& taps : tapCases) {
            const std::vector<double> a = randomSignal(taps.a, rng);
            const std::vector<double> b = randomSignal(taps.b, rng);
            for (uint32_t pairs : {0u, 1u, 3u, 4u, 15u, 16u, 17u, 35u}) {
                for (Line line : {kApart, kSame, kNext}) {
                    const std::vector<double> samples = randomSignal(pairs + taps.a + taps.b + 1, rng);
                    const std::vector<double> own = randomSignal(pairs + taps.b, rng);
                    const double* xa = samples.data();
                    const double* xb = line == kApart ? own.data() : line == kSame ? xa : xa + 1;
                    std::vector<double> singleA(pairs + 1, 0.0), singleB(pairs + 1, 0.0);
                    if (taps.a > 0)
                        width.single(a.data(), taps.a, xa, singleA.data(), pairs);
                    if (taps.b > 0)
                        width.single(b.data(), taps.b, xb, singleB.data(), pairs);
                    for (DirectPairOutput form : {DirectPairOutput::kInterleaved, DirectPairOutput::kSumThenZero}) {
                        const bool summed = form == DirectPairOutput::kSumThenZero;
                        SCOPED_TRACE(std::string(width.name) + (summed ? ", summed, " : ", interleaved, ") +
                                     std::to_string(taps.a) + " and " + std::to_string(taps.b) + " taps, " +
                                     std::to_string(pairs) + " pairs, " + lineNames[line]);
                        std::vector<double> y(2 * pairs + 1, 7.0);
                        width.pairs(a.data(), taps.a, xa, b.data(), taps.b, xb, y.data(), pairs, form);
                        for (uint32_t i = 0; i < pairs; ++i) {
                            long double expectedA = 0.0L, expectedB = 0.0L, scale = 0.0L;
                            for (uint32_t m = 0; m < taps.a; ++m) {
                                expectedA += (long double)a[m] * xa[i + m];
                                scale += std::fabs((long double)a[m] * xa[i + m]);
                            }
                            for (uint32_t m = 0; m < taps.b; ++m) {
                                expectedB += (long double)b[m] * xb[i + m];
                                scale += std::fabs((long double)b[m] * xb[i + m]);
                            }
                            const double bound = double(4e-16L * scale) + 1e-300;
                            if (summed) {
                                ASSERT_EQ(y[2 * i], singleA[i] + singleB[i]) << i;
                                ASSERT_NEAR(y[2 * i], double(expectedA + expectedB), bound) << i;
                                ASSERT_EQ(y[2 * i + 1], 0.0) << i;
                            } else {
                                ASSERT_EQ(y[2 * i], singleA[i]) << i;
                                ASSERT_EQ(y[2 * i + 1], singleB[i]) << i;
                                ASSERT_NEAR(y[2 * i], double(expectedA), bound) << i;
                                ASSERT_NEAR(y[2 * i + 1], double(expectedB), bound) << i;
                            }
                        }
                        EXPECT_EQ(y[2 * pairs], 7.0) << "nothing past the last pair";
                    }
                }
            }
        }
    }
}

// Every other sample, counts around the two-at-a-time steps, into another buffer and in
// place: out[k] = in[2k], nothing written past count, and nothing read past in[2 (count -
// 1)] (the input holds exactly that much: the sanitizer build catches a read beyond).
TEST(DirectConvolutionKernels, TakeEveryOtherKeepsTheEvenSamples)
{
    for (uint32_t count = 0; count <= 9; ++count) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(std::to_string(count) + (inPlace ? " in place" : " apart"));
            const size_t length = count > 0 ? 2 * size_t(count) - 1 : 0;
            std::vector<double> in(length);
            for (size_t i = 0; i < length; ++i)
                in[i] = double(i) + 0.5;
            std::vector<double> apart(count + 1, -7.0);
            double* out = inPlace ? in.data() : apart.data();
            takeEveryOther(in.data(), count, out);
            for (uint32_t k = 0; k < count; ++k)
                ASSERT_EQ(out[k], double(2 * k) + 0.5) << k;
            if (!inPlace) {
                EXPECT_EQ(apart[count], -7.0) << "nothing past count";
            }
        }
    }
}

// The interpolator's zero-stuffed output, zeros on either parity, in calls of random size
// (odd ones included): once every sample an output meets follows the pattern the zeros
// are skipped, and the output stays the convolution, before, while and after the pattern
// holds (a stretch without zeros in the middle, and one with the zeros moved by one).
TEST_F(DirectConvolverTest, ZeroStuffedInputSkipsTheZeros)
{
    std::mt19937 rng(59);
    for (uint32_t taps : {1u, 2u, 64u, 65u}) {
        for (uint32_t zeroParity : {0u, 1u}) {
            SCOPED_TRACE(std::to_string(taps) + " taps, zeros at parity " + std::to_string(zeroParity));
            const std::vector<double> h = randomSignal(taps, rng);
            std::vector<double> x = randomSignal(6000, rng);
            for (size_t i = 0; i < x.size(); ++i) {
                const bool dense = i >= 2500 && i < 2600;
                const uint32_t parity = i >= 4000 ? 1u - zeroParity : zeroParity;
                if (!dense && i % 2 == parity)
                    x[i] = 0.0;
            }
            CDirectConvolver convolver(&pool_, 32, h.data(), taps);
            std::vector<double> y(x.size(), std::nan(""));
            bool skipped = false;
            for (size_t t = 0; t < x.size();) {
                const uint32_t m = uint32_t(std::min<size_t>(randomCallSize(rng, CDirectConvolver::kPass), x.size() - t));
                convolver.process(x.data() + t, y.data() + t, m);
                skipped |= convolver.lastPassSkippedZeros();
                t += m;
            }
            EXPECT_TRUE(skipped);
            std::vector<double> withPast = x;
            withPast.push_back(x[0]);
            EXPECT_LE(maxDeviation(y, directConvolution(h, x, 32, x[0])), convolutionTolerance(h, withPast));
        }
    }
}

// Skipping the zeros gives the very samples of the full dot products: a convolver fed the
// zero-stuffed signal against one fed the same signal with one far-off sample made
// nonzero (which keeps its last pass on the full dot products); odd and even tap counts,
// zeros on either parity (the line's nonzero samples then start at either parity), whole
// passes and a call of odd length.
TEST_F(DirectConvolverTest, SkippingTheZerosKeepsTheBits)
{
    struct Case { uint32_t taps; uint32_t zeroParity; uint32_t lastCall; };
    const Case cases[] = {{65, 1, 256}, {65, 0, 256}, {64, 1, 256}, {64, 0, 255}, {65, 0, 255}, {2, 1, 255}};
    std::mt19937 rng(61);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.taps) + " taps, zeros at parity " + std::to_string(c.zeroParity) +
                     ", last call " + std::to_string(c.lastCall));
        const std::vector<double> h = randomSignal(c.taps, rng);
        std::vector<double> x = randomSignal(4096 - 256 + c.lastCall, rng);
        for (size_t i = c.zeroParity; i < x.size(); i += 2)
            x[i] = 0.0;
        x[0] = 0.0; // prime at rest: the pattern holds from the start
        std::vector<double> dense = x;
        // The last pass of the dense convolver never skips.
        dense[x.size() - 1 - (x.size() - 1 + c.zeroParity) % 2] = 1e-300;
        CDirectConvolver sparse(&pool_, 32, h.data(), c.taps);
        CDirectConvolver full(&pool_, 32, h.data(), c.taps);
        std::vector<double> a(x.size()), b(x.size());
        const size_t head = x.size() - c.lastCall;
        sparse.process(x.data(), a.data(), uint32_t(head));
        sparse.process(x.data() + head, a.data() + head, c.lastCall);
        EXPECT_TRUE(sparse.lastPassSkippedZeros());
        for (size_t t = 0; t < x.size(); t += 256)
            full.process(dense.data() + t, b.data() + t, uint32_t(std::min<size_t>(256, x.size() - t)));
        EXPECT_FALSE(full.lastPassSkippedZeros());
        // The last call's outputs of the dense one are full dot products; the sparse ones
        // equal them (the changed sample is newer than every input those outputs meet).
        for (size_t t = head; t < x.size(); ++t)
            ASSERT_EQ(a[t], b[t]) << t;
    }
}

// Kept outputs (a decimator behind the filter): in calls of random size, each asking for
// the outputs of one parity of its positions, those outputs are the convolution's and the
// others are zero.
TEST_F(DirectConvolverTest, KeptPhaseGivesTheKeptOutputsAndZerosElsewhere)
{
    std::mt19937 rng(67);
    for (uint32_t taps : {1u, 2u, 64u, 65u, CDirectConvolver::kMaxTaps}) {
        for (int32_t phase : {0, 1}) {
            SCOPED_TRACE(std::to_string(taps) + " taps, phase " + std::to_string(phase));
            const std::vector<double> h = randomSignal(taps, rng);
            const std::vector<double> x = randomSignal(3000, rng);
            CDirectConvolver convolver(&pool_, 32, h.data(), taps);
            std::vector<double> y(x.size(), std::nan(""));
            std::vector<bool> kept(x.size(), false);
            bool keptOnePhase = false;
            for (size_t t = 0; t < x.size();) {
                const uint32_t m = uint32_t(std::min<size_t>(randomCallSize(rng, CDirectConvolver::kPass), x.size() - t));
                convolver.process(x.data() + t, y.data() + t, m, phase);
                keptOnePhase |= convolver.lastPassKeptOnePhase();
                for (uint32_t j = uint32_t(phase); j < m; j += 2)
                    kept[t + j] = true;
                t += m;
            }
            EXPECT_TRUE(keptOnePhase);
            const std::vector<long double> reference = directConvolution(h, x, 32, x[0]);
            std::vector<double> keptOutput(x.size(), 0.0);
            std::vector<long double> keptReference(x.size(), 0.0L);
            for (size_t i = 0; i < x.size(); ++i) {
                if (kept[i]) {
                    keptOutput[i] = y[i];
                    keptReference[i] = reference[i];
                } else {
                    ASSERT_EQ(y[i], 0.0) << i;
                }
            }
            std::vector<double> withPast = x;
            withPast.push_back(x[0]);
            EXPECT_LE(maxDeviation(keptOutput, keptReference), convolutionTolerance(h, withPast));
        }
    }
}
