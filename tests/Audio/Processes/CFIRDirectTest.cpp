#include "Audio/Processes/CFIRDirect.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/Filters/ConvolutionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using zek::CAudioBufferPool;
using zek::CFIRDirect;
using namespace zek::test;

namespace {

// Runs x through the head in calls of random size (single samples among them), writing
// or adding into y.
void runHead(CFIRDirect& head, const std::vector<double>& x, std::vector<double>& y, bool adding, std::mt19937& rng)
{
    for (size_t t = 0; t < x.size();) {
        const uint32_t m = uint32_t(std::min<size_t>(randomCallSize(rng, 64), x.size() - t));
        if (adding)
            head.processAdding(x.data() + t, y.data() + t, m);
        else
            head.process(x.data() + t, y.data() + t, m);
        t += m;
    }
}

double deviationOverTolerance(const std::vector<double>& y, const std::vector<long double>& reference,
                              const std::vector<double>& h, const std::vector<double>& x)
{
    return maxDeviation(y, reference) / convolutionTolerance(h, x);
}

} // namespace

// Every output is the convolution with the taps, undelayed, the input taken as constant
// at its first sample before it; writing or adding, however the input is cut into calls.
TEST(FIRDirect, OutputIsTheUndelayedConvolutionFromAConstantPast)
{
    struct Case { const char* name; uint32_t taps; bool adding; };
    const Case cases[] = {
        {"one tap",               1,  false},
        {"two taps",              2,  false},
        {"three taps, adding",    3,  true},
        {"17 taps",               17, false},
        {"63 taps, adding",       63, true},
        {"64 taps",               64, false},
        {"64 taps, adding",       64, true},
    };
    std::mt19937 rng(31);
    CAudioBufferPool pool;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> h = randomSignal(c.taps, rng);
        CFIRDirect head(&pool, h.data(), c.taps);
        ASSERT_EQ(head.tapCount(), c.taps);
        const std::vector<double> x = randomSignal(1000, rng);
        const std::vector<double> before = randomSignal(x.size(), rng);
        std::vector<double> y = c.adding ? before : std::vector<double>(x.size(), std::nan(""));
        runHead(head, x, y, c.adding, rng);

        std::vector<long double> reference = directConvolution(h, x, 0, x[0]);
        if (c.adding) {
            for (size_t t = 0; t < y.size(); ++t)
                reference[t] += before[t];
        }
        EXPECT_LE(deviationOverTolerance(y, reference, h, x), 1.0);
    }
}

// Prime pending on a running head, after a block or inside one: the output is that of a
// head that only ever saw the new input, with a constant past at its first sample.
TEST(FIRDirect, PrimeOnARunningHeadForgetsEarlierInput)
{
    struct Case { const char* name; uint32_t taps; size_t ranBefore; };
    const Case cases[] = {
        {"one tap",                  1,  10},
        {"64 taps, a whole line",    64, 128},
        {"64 taps, inside the line", 64, 77},
        {"5 taps, inside the line",  5,  3},
    };
    std::mt19937 rng(8);
    CAudioBufferPool pool;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> h = randomSignal(c.taps, rng);
        CFIRDirect head(&pool, h.data(), c.taps);
        const std::vector<double> loud = loudSignal(c.ranBefore, rng);
        std::vector<double> ignored(loud.size());
        runHead(head, loud, ignored, false, rng);

        head.setPrimePending();
        const std::vector<double> x = randomSignal(500, rng);
        std::vector<double> y(x.size(), std::nan(""));
        runHead(head, x, y, false, rng);
        EXPECT_LE(deviationOverTolerance(y, directConvolution(h, x, 0, x[0]), h, x), 1.0);
    }
}

// A constant from the first sample gives that constant times the tap sum at once.
TEST(FIRDirect, ConstantInputGivesTheTapSumFromTheFirstSample)
{
    CAudioBufferPool pool;
    const std::vector<double> h = {0.5, -0.25, 0.125, 2.0};
    CFIRDirect head(&pool, h.data(), uint32_t(h.size()));
    const std::vector<double> x(9, -3.0);
    std::vector<double> y(x.size(), std::nan(""));
    head.process(x.data(), y.data(), uint32_t(x.size()));
    for (double v : y)
        EXPECT_DOUBLE_EQ(v, -3.0 * 2.375);
}

// A head without taps writes silence, or leaves an output it adds to alone.
TEST(FIRDirect, NoTapsWritesSilence)
{
    CAudioBufferPool pool;
    CFIRDirect head(&pool, nullptr, 0);
    const std::vector<double> x = {1.0, 2.0, 3.0};
    std::vector<double> y(3, 5.0);
    head.processAdding(x.data(), y.data(), 3);
    EXPECT_EQ(y, std::vector<double>(3, 5.0));
    head.process(x.data(), y.data(), 3);
    EXPECT_EQ(y, std::vector<double>(3, 0.0));
}
