#include "Audio/Processes/CFIRChannelFilter.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/Filters/CDirectConvolver.h"
#include "Audio/Filters/CFFTConvolver.h"
#include "Audio/Filters/ConvolutionTestSupport.h"
#include "Audio/Processes/CFIRDirect.h"
#include "support/SystemAllocations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <climits>
#include <string>

using zek::CAudioBufferPool;
using zek::CDirectConvolver;
using zek::CFIRChannelFilter;
using namespace zek::test;

namespace {

// A buffer pool and a channel's filters, run block by block as the module runs them:
// each block's input in a pool buffer, the output handed back and released.
class FIRChannelFilterTest : public testing::Test
{
protected:
    // The largest block in which the filters gather input: the call sizes go beyond it.
    uint32_t longest() const
    {
        const zek::CFFTConvolver* convolver = filter_.convolver();
        return convolver ? longestBlock(*convolver) : 64;
    }

    void run(const std::vector<double>& x, std::vector<double>& y, size_t from, size_t to, std::mt19937& rng)
    {
        for (size_t t = from; t < to;) {
            const uint32_t m = uint32_t(std::min<size_t>(randomCallSize(rng, longest()), to - t));
            double* input = pool_.alloc(m * sizeof(double));
            std::copy(x.begin() + long(t), x.begin() + long(t + m), input);
            double* output = filter_.process(&pool_, input, m);
            std::copy(output, output + m, y.begin() + long(t));
            CAudioBufferPool::release(output);
            CAudioBufferPool::release(input);
            t += m;
        }
    }

    // Runs x and returns the largest deviation from the convolution with h delayed by
    // delay (the input constant at x[0] before it) over the tolerance: 1 or less passes.
    double deviationOverTolerance(const std::vector<double>& h, const std::vector<double>& x, int64_t delay,
                                  std::mt19937& rng)
    {
        std::vector<double> y(x.size(), std::nan(""));
        run(x, y, 0, x.size(), rng);
        return maxDeviation(y, directConvolution(h, x, delay, x[0])) / convolutionTolerance(h, x);
    }

    // A signal long enough for every tap to meet the input and every stage to cross two
    // more boundaries.
    size_t length(size_t taps) const { return taps + 2 * longest() + 200; }

    CAudioBufferPool pool_;
    CFIRChannelFilter filter_;
};

} // namespace

TEST(FIRChannelFilterBlock, NormalBlockSizeStaysWithinTheCostTables)
{
    struct Case { const char* name; int32_t exponent; int32_t block; };
    const Case cases[] = {
        {"default",            7,          128},
        {"lowest",             4,          16},
        {"below the lowest",   3,          16},
        {"negative",           -2,         16},
        {"smallest int",       INT32_MIN,  16},
        {"highest",            14,         16384},
        {"above the highest",  15,         16384},
        {"largest int",        INT32_MAX,  16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CFIRChannelFilter::normalBlockSize(c.exponent), c.block);
    }
}

// Normal mode: one convolution of every tap, delaying by its block (partitioned, or in
// direct form for a short kernel). Zero-latency mode: a
// head of up to 64 taps, with a 64-sample convolution of the rest behind it, together
// the undelayed convolution.
TEST_F(FIRChannelFilterTest, OutputIsTheConvolutionDelayedByTheModesBlock)
{
    struct Case { const char* name; bool zeroLatency; int32_t block; uint32_t taps; int64_t delay; uint32_t headTaps; uint32_t convolverBlock; };
    std::vector<Case> cases = {
        {"normal, block 128, 1063 taps",     false, 128,   1063,  128,   0,  128},
        {"normal, block 32, 65 taps",        false, 32,    65,    32,    0,  32},
        {"normal, block 16, one tap",        false, 16,    1,     16,    0,  16},
        {"normal, block 16384, 301 taps",    false, 16384, 301,   16384, 0,  16384},
        {"zero latency, one tap",            true,  128,   1,     0,     1,  0},
        {"zero latency, 63 taps",            true,  128,   63,    0,     63, 0},
        {"zero latency, 64 taps",            true,  128,   64,    0,     64, 0},
        {"zero latency, 65 taps",            true,  128,   65,    0,     64, 64},
        {"zero latency, 661 taps",           true,  4096,  661,   0,     64, 64},
        {"zero latency, Hilbert 2207",       true,  128,   2207,  0,     64, 64},
        {"zero latency, Hilbert 19209",      true,  128,   19209, 0,     64, 64},
    };
    std::mt19937 rng(28);
    std::uniform_real_distribution<double> logTaps(0.0, std::log(20000.0));
    for (int i = 0; i < 6; ++i) {
        const uint32_t taps = uint32_t(std::exp(logTaps(rng))) + 1;
        const bool zeroLatency = i % 2;
        const uint32_t head = zeroLatency ? std::min(taps, 64u) : 0;
        cases.push_back({zeroLatency ? "random, zero latency" : "random, normal", zeroLatency, 64, taps,
                         zeroLatency ? 0 : 64, head, taps > head ? 64u : 0u});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + std::to_string(c.taps) + " taps");
        const std::vector<double> h = randomSignal(c.taps, rng);
        filter_.build(&pool_, h.data(), c.taps, c.zeroLatency, c.block);
        EXPECT_EQ(filter_.head() ? filter_.head()->tapCount() : 0u, c.headTaps);
        // A short kernel in normal mode runs in direct form with the same delay.
        const bool direct = !c.zeroLatency && c.taps <= CDirectConvolver::kMaxTaps;
        EXPECT_EQ(filter_.direct() != nullptr, direct);
        const uint32_t block = filter_.convolver() ? filter_.convolver()->stage(0)->blockSize()
                               : filter_.direct()  ? filter_.direct()->delay()
                                                   : 0u;
        EXPECT_EQ(block, c.convolverBlock);
        const std::vector<double> x = randomSignal(length(c.taps), rng);
        EXPECT_LE(deviationOverTolerance(h, x, c.delay, rng), 1.0);
    }
}

// Fresh filters, and filters primed again while running, take the input as constant at
// its next first sample for all past time: a constant gives c x sum h from the first
// output on, and nothing earlier shows through.
TEST_F(FIRChannelFilterTest, PrimingStartsFromTheFirstSampleInBothModes)
{
    struct Case { const char* name; bool zeroLatency; uint32_t taps; size_t ranBefore; };
    const Case cases[] = {
        {"normal, fresh",                    false, 1063,  0},
        {"normal, primed inside a block",    false, 2207,  1000 + 37},
        {"zero latency, head only, fresh",   true,  40,    0},
        {"zero latency, head only, primed",  true,  40,    333},
        {"zero latency, fresh",              true,  661,   0},
        {"zero latency, primed",             true,  19209, 30000 + 5},
    };
    std::mt19937 rng(12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> h = randomSignal(c.taps, rng);
        filter_.build(&pool_, h.data(), c.taps, c.zeroLatency, 128);
        const int64_t delay = c.zeroLatency ? 0 : 128;
        if (c.ranBefore) {
            const std::vector<double> loud = loudSignal(c.ranBefore, rng);
            std::vector<double> ignored(loud.size());
            run(loud, ignored, 0, loud.size(), rng);
            filter_.setPrimePending();
        }

        // A constant: its steady state from the first output on.
        const std::vector<double> constant(length(c.taps), -0.625);
        EXPECT_LE(deviationOverTolerance(h, constant, delay, rng), 1.0);
        // Primed again, a signal: the convolution from its own constant past.
        filter_.setPrimePending();
        const std::vector<double> x = randomSignal(length(c.taps), rng);
        EXPECT_LE(deviationOverTolerance(h, x, delay, rng), 1.0);
    }
}

// Primed at rest, fresh or while running (prime pending or not), the filters take the past
// as silence: the output is the convolution of the signal alone, whatever its first sample.
TEST_F(FIRChannelFilterTest, PrimedAtRestTheSignalStartsFromSilence)
{
    struct Case { const char* name; bool zeroLatency; uint32_t taps; size_t ranBefore; bool pending; };
    const Case cases[] = {
        {"normal, fresh",                    false, 1063,  0,         true},
        {"normal, while running",            false, 2207,  1000 + 37, false},
        {"normal, re-armed",                 false, 661,   700,       true},
        {"zero latency, head only, running", true,  40,    333,       false},
        {"zero latency, fresh",              true,  661,   0,         true},
        {"zero latency, while running",      true,  19209, 30000 + 5, false},
    };
    std::mt19937 rng(31);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> h = randomSignal(c.taps, rng);
        filter_.build(&pool_, h.data(), c.taps, c.zeroLatency, 128);
        if (c.ranBefore) {
            const std::vector<double> loud = loudSignal(c.ranBefore, rng);
            std::vector<double> ignored(loud.size());
            run(loud, ignored, 0, loud.size(), rng);
        }
        if (c.pending)
            filter_.setPrimePending();
        filter_.primeAtRest();
        std::vector<double> x = randomSignal(length(c.taps), rng);
        x[0] = 0.9;
        std::vector<double> y(x.size(), std::nan(""));
        run(x, y, 0, x.size(), rng);
        const std::vector<long double> fromSilence = directConvolution(h, x, c.zeroLatency ? 0 : 128, 0.0);
        EXPECT_LE(maxDeviation(y, fromSilence) / convolutionTolerance(h, x), 1.0);
    }
}

// Without filters the input buffer itself is the output, with one more reference; a
// build without taps and a clear leave no filter.
TEST_F(FIRChannelFilterTest, NoFilterPassesTheInputBufferOn)
{
    const std::vector<double> h(100, 0.01);
    struct Case { const char* name; bool build; uint32_t taps; bool clearAfter; };
    const Case cases[] = {
        {"never built",         false, 0,   false},
        {"built without taps",  true,  0,   false},
        {"cleared",             true,  100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.build)
            filter_.build(&pool_, h.data(), c.taps, true, 128);
        if (c.clearAfter)
            filter_.clear();
        EXPECT_TRUE(filter_.isPassThrough());
        double* input = pool_.alloc(32 * sizeof(double));
        std::fill(input, input + 32, 0.5);
        double* output = filter_.process(&pool_, input, 32);
        EXPECT_EQ(output, input);
        EXPECT_EQ(CAudioBufferPool::header(input).refCount, 2u);
        CAudioBufferPool::release(output);
        CAudioBufferPool::release(input);
    }
}

// After the first block only the output buffer is taken, from the pool: nothing from the
// system, in either mode, across the larger stages' boundaries and after a reset.
TEST_F(FIRChannelFilterTest, NoSystemAllocationAfterTheFirstBlock)
{
    ASSERT_TRUE(CSystemAllocationCount::countsOperatorNew());
    struct Case { const char* name; bool zeroLatency; uint32_t taps; uint32_t block; };
    const Case cases[] = {
        {"normal, Hilbert 19209 at 128",   false, 19209, 128},
        {"zero latency, head only",        true,  64,    100},
        {"zero latency, 19209 taps",       true,  19209, 128},
    };
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> h = randomSignal(c.taps, rng);
        filter_.build(&pool_, h.data(), c.taps, c.zeroLatency, 128);
        const size_t blocks = 2 + 2 * 16384 / c.block;
        const std::vector<double> x = randomSignal(blocks * c.block, rng);
        auto runBlock = [&](size_t b) {
            double* input = pool_.alloc(c.block * sizeof(double));
            std::copy(x.begin() + long(b * c.block), x.begin() + long((b + 1) * c.block), input);
            double* output = filter_.process(&pool_, input, c.block);
            CAudioBufferPool::release(output);
            CAudioBufferPool::release(input);
        };
        runBlock(0);  // warm-up: the pool's lists fill

        CSystemAllocationCount allocations;
        for (size_t b = 1; b < blocks; ++b) {
            if (b == blocks / 2)
                filter_.setPrimePending();
            runBlock(b);
        }
        const uint64_t counted = allocations.count();
        EXPECT_EQ(counted, 0u);
    }
}
