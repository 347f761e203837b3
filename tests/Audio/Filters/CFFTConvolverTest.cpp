#include "Audio/Filters/CFFTConvolver.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/Filters/CFFTContext.h"
#include "ConvolutionTestSupport.h"
#include "support/SystemAllocations.h"
#include "fft/Cpu.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

using zek::CAudioBufferPool;
using zek::CFFTConvolver;
using zek::CFFTConvolverPlan;
using namespace zek::test;

namespace {

// The convolution runs on the engine's level for this processor, as in the plug-in.
class CCpuLevelEnvironment : public testing::Environment
{
public:
    void SetUp() override { (void)zek::cpuInit(); }
};
testing::Environment* const kCpuLevel = testing::AddGlobalTestEnvironment(new CCpuLevelEnvironment);

std::string describePlan(const CFFTConvolverPlan& plan)
{
    std::string text;
    for (int i = 0; i + 1 < plan.bestPath.count(); i += 2)
        text += "(" + std::to_string(16u << plan.bestPath[i]) + "," + std::to_string(plan.bestPath[i + 1]) + ")";
    return text;
}

std::string describeStages(const CFFTConvolver& convolver)
{
    std::string text;
    for (int s = 0; s < convolver.stageCount(); ++s)
        text += "(" + std::to_string(convolver.stage(s)->blockSize()) + "," +
                std::to_string(convolver.stage(s)->partitionCount()) + ")";
    return text;
}

// A buffer pool and the convolvers made from it, destroyed before the pool.
class FFTConvolverTest : public testing::Test
{
protected:
    CFFTConvolver& make(int32_t blockSize, const std::vector<double>& kernel)
    {
        convolvers_.push_back(std::make_unique<CFFTConvolver>());
        convolvers_.back()->init(&pool_, blockSize, kernel.data(), int32_t(kernel.size()));
        return *convolvers_.back();
    }

    CAudioBufferPool pool_;
    std::vector<std::unique_ptr<CFFTConvolver>> convolvers_;
};

} // namespace

// ---- planning ------------------------------------------------------------------------

// The planner's choice for each case, and the stages that init builds from it, each with
// the context of twice its block.
TEST_F(FFTConvolverTest, StagesForBlockAndKernel)
{
    struct Case { const char* name; int32_t block; int32_t taps; const char* stages; };
    const Case cases[] = {
        {"64 taps at 64",            64,  64,    "(64,1)"},
        {"65 taps at 64",            64,  65,    "(64,2)"},
        {"1000 taps at 64",          64,  1000,  "(64,3)(256,4)"},
        {"4096 taps at 64",          64,  4096,  "(64,3)(256,3)(1024,4)"},
        {"10000 taps at 64",         64,  10000, "(64,3)(256,3)(1024,9)"},
        {"129 taps at 128",          128, 129,   "(128,2)"},
        {"300 taps at 128",          128, 300,   "(128,3)"},
        {"2000 taps at 128",         128, 2000,  "(128,3)(512,4)"},
        {"4096 taps at 128",         128, 4096,  "(128,3)(512,8)"},
        {"16384 taps at 128",        128, 16384, "(128,3)(512,3)(2048,7)(16384,1)"},
        {"44100 taps at 128",        128, 44100, "(128,3)(512,3)(2048,7)(16384,2)"},
        {"oversampling 65 at 32",    32,  65,    "(32,3)"},
        {"oversampling 661 at 64",   64,  661,   "(64,3)(256,2)"},
        {"low-pass 1063 at 128",     128, 1063,  "(128,9)"},
        {"Hilbert 2207 at 128",      128, 2207,  "(128,3)(512,4)"},
        {"Hilbert 9605 at 128",      128, 9605,  "(128,7)(1024,9)"},
        {"Hilbert 19209 at 128",     128, 19209, "(128,3)(512,3)(2048,7)(16384,1)"},
        {"block 100 plans as 128",   100, 300,   "(128,3)"},
        {"block 1 plans as 16",      1,   40,    "(16,3)"},
        {"block 0 plans as 16",      0,   40,    "(16,3)"},
        {"block 20000 as 16384",     20000, 40000, "(16384,3)"},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFFTConvolverPlan plan;
        CFFTConvolver::plan(plan, c.block, c.taps);
        EXPECT_EQ(describePlan(plan), c.stages);

        CFFTConvolver& convolver = make(c.block, randomSignal(size_t(c.taps), rng));
        EXPECT_EQ(describeStages(convolver), c.stages);
        for (int s = 0; s < convolver.stageCount(); ++s)
            EXPECT_EQ(convolver.stage(s)->context()->order(), convolver.stage(s)->order() + 1);
    }
}

// Without taps there is no stage, and running the convolver writes nothing.
TEST_F(FFTConvolverTest, NoKernelNoStages)
{
    for (int32_t taps : {0, -1}) {
        SCOPED_TRACE(taps);
        CFFTConvolver& convolver = make(128, std::vector<double>(1, 1.0));
        convolver.init(&pool_, 128, nullptr, taps);
        EXPECT_EQ(convolver.stageCount(), 0);
        const std::vector<double> x(64, 1.0);
        std::vector<double> y(64, 7.0);
        convolver.process(x.data(), y.data(), 64);
        EXPECT_EQ(y, std::vector<double>(64, 7.0));
    }
}

TEST(FFTConvolverPlan, FirstBlockOrderRoundsUpWithinTheCostTables)
{
    struct Case { const char* name; int32_t block; uint32_t order; };
    const Case cases[] = {
        {"negative",        -5,        4},
        {"zero",            0,         4},
        {"one",             1,         4},
        {"eight",           8,         4},
        {"sixteen",         16,        4},
        {"seventeen",       17,        5},
        {"64",              64,        6},
        {"100",             100,       7},
        {"128",             128,       7},
        {"16384",           16384,     14},
        {"16385",           16385,     14},
        {"largest int",     INT_MAX,   14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CFFTConvolver::firstBlockOrder(c.block), c.order);
    }
}

// ---- convolution -----------------------------------------------------------------------

// The output is the linear convolution delayed by exactly the first block, whatever the
// kernel length and however the input is cut into calls.
TEST_F(FFTConvolverTest, OutputIsTheConvolutionDelayedByTheFirstBlock)
{
    struct Case { const char* name; int32_t block; int32_t taps; int64_t delay; };
    std::vector<Case> cases = {
        {"one tap",                            64,    1,     64},
        {"one full partition",                 64,    64,    64},
        {"ends inside the last partition",     64,    1000,  64},
        {"fills every partition",              64,    4096,  64},
        {"44100 taps, ends inside",            128,   44100, 128},
        {"block 100 delays by 128",            100,   300,   128},
        {"block 8 clamped to 16",              8,     500,   16},
        {"block 32768 clamped to 16384",       32768, 300,   16384},
    };
    // Random lengths from 1 to 20,000 taps, evenly spread over their logarithm.
    std::mt19937 rng(2024);
    const int32_t blocks[] = {16, 32, 64, 128, 256, 512};
    std::uniform_real_distribution<double> logTaps(0.0, std::log(20000.0));
    for (int i = 0; i < 10; ++i) {
        const int32_t block = blocks[rng() % 6];
        cases.push_back({"random", block, int32_t(std::exp(logTaps(rng))) + 1, block});
    }
    cases.push_back({"20000 taps", 64, 20000, 64});

    for (const Case& c : cases) {
        const std::string trace = std::string(c.name) + ": " + std::to_string(c.taps) + " taps at block " +
                                  std::to_string(c.block);
        SCOPED_TRACE(trace);
        const std::vector<double> h = randomSignal(size_t(c.taps), rng);
        CFFTConvolver& convolver = make(c.block, h);
        ASSERT_EQ(convolver.stage(0)->blockSize(), uint32_t(c.delay));
        std::vector<double> x = randomSignal(signalLength(convolver, h.size()) + rng() % 1000, rng);
        x[0] = 0.0;  // a silent past: the plain linear convolution
        EXPECT_LE(deviationOverTolerance(convolver, h, x, 0.0, rng), 1.0);
    }
}

// ---- priming ---------------------------------------------------------------------------

// Before its first output the convolver takes the input as constant at its first sample
// for all past time: a constant gives c x sum h from the first output on, a step adds the
// step response to that, and any signal continues its constant past.
TEST_F(FFTConvolverTest, PrimingStartsFromTheSteadyStateOfTheFirstSample)
{
    enum Kind { kConstant, kStep, kRandom };
    struct Case { const char* name; int32_t block; int32_t taps; Kind kind; };
    const Case cases[] = {
        {"constant, one stage",       32,  65,    kConstant},
        {"constant, two stages",      64,  661,   kConstant},
        {"constant, four stages",     128, 19209, kConstant},
        {"step, one stage",           128, 1063,  kStep},
        {"step, two stages",          128, 2207,  kStep},
        {"step, four stages",         128, 19209, kStep},
        {"random, three stages",      64,  4096,  kRandom},
    };
    std::mt19937 rng(99);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> h = randomSignal(size_t(c.taps), rng);
        CFFTConvolver& convolver = make(c.block, h);
        const size_t length = signalLength(convolver, h.size());
        const double level = 0.75;
        std::vector<double> x(length, level);
        if (c.kind == kStep)
            std::fill(x.begin() + 1000, x.end(), level - 1.5);
        if (c.kind == kRandom) {
            x = randomSignal(length, rng);
            x[0] = level;
        }
        EXPECT_LE(deviationOverTolerance(convolver, h, x, level, rng), 1.0);
    }
}

// Prime pending on a running convolver, at a boundary or inside a block: the following
// output is that of a convolver that only ever saw the new input, with its constant past.
TEST_F(FFTConvolverTest, PrimeOnARunningConvolverForgetsEarlierInput)
{
    struct Case { const char* name; int32_t block; int32_t taps; size_t ranBefore; };
    const Case cases[] = {
        {"one stage, at a boundary",     64,  200,   64 * 7},
        {"one stage, inside a block",    64,  200,   64 * 7 + 23},
        {"four stages, inside blocks",   128, 16384, 40000 + 77},
    };
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> h = randomSignal(size_t(c.taps), rng);
        CFFTConvolver& convolver = make(c.block, h);

        const std::vector<double> before = loudSignal(c.ranBefore, rng);
        std::vector<double> ignored(c.ranBefore);
        runInRandomCalls(convolver, before, ignored, 0, c.ranBefore, rng, longestBlock(convolver));

        convolver.setPrimePending();
        const std::vector<double> x = randomSignal(signalLength(convolver, h.size()), rng);
        EXPECT_LE(deviationOverTolerance(convolver, h, x, x[0], rng), 1.0);
    }
}

// ---- allocation ------------------------------------------------------------------------

// After the first block nothing is allocated from the system: not per block, not across
// boundaries of the larger stages, not when priming again.
TEST_F(FFTConvolverTest, NoSystemAllocationAfterTheFirstBlock)
{
    ASSERT_TRUE(CSystemAllocationCount::countsOperatorNew());
    struct Case { const char* name; int32_t block; int32_t taps; };
    const Case cases[] = {
        {"oversampling 65 at 32",   32,  65},
        {"Hilbert 19209 at 128",    128, 19209},
        {"44100 at 128",            128, 44100},
    };
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFFTConvolver& convolver = make(c.block, randomSignal(size_t(c.taps), rng));
        const uint32_t block = uint32_t(c.block);
        // Two of the longest blocks, so every stage crosses boundaries while counted.
        const size_t blocks = 2 * longestBlock(convolver) / block + 4;
        const std::vector<double> x = randomSignal(block * blocks, rng);
        std::vector<double> y(x.size());
        convolver.process(x.data(), y.data(), block);

        CSystemAllocationCount allocations;
        for (size_t b = 1; b < blocks; ++b) {
            if (b == blocks / 2)
                convolver.setPrimePending();
            convolver.process(x.data() + b * block, y.data() + b * block, block);
        }
        const uint64_t counted = allocations.count();
        EXPECT_EQ(counted, 0u);
    }
}

// ---- a stage set up again ----------------------------------------------------------------

// A stage set up a second time, for the same, a smaller or a larger block, gives back what
// it held and convolves with its new taps alone; it keeps a context of the right order.
TEST_F(FFTConvolverTest, StageSetUpAgainConvolvesWithItsNewTaps)
{
    struct Case { const char* name; uint32_t order; uint32_t partitions; int64_t taps; };
    const Case cases[] = {
        {"first set-up",      6, 2, 100},
        {"same block",        6, 3, 150},
        {"smaller block",     4, 5, 80},
        {"larger block",      8, 1, 256},
    };
    std::mt19937 rng(17);
    zek::CFFTConvolverStage stage;
    const zek::CFFTContext* sameOrderContext = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> h = randomSignal(size_t(c.taps), rng);
        const double* cursor = h.data();
        int64_t tapsLeft = c.taps;
        stage.init(&pool_, c.order, c.partitions, true, cursor, tapsLeft);
        EXPECT_EQ(tapsLeft, 0);
        EXPECT_EQ(stage.context()->order(), c.order + 1);
        if (c.order == 6 && sameOrderContext) {
            EXPECT_EQ(stage.context(), sameOrderContext);
        }
        sameOrderContext = c.order == 6 ? stage.context() : nullptr;

        const int64_t n = stage.blockSize();
        const std::vector<double> x = randomSignal(size_t(c.taps + 3 * n), rng);
        std::vector<double> y(x.size(), std::nan(""));
        for (size_t t = 0; t < x.size();) {
            const uint32_t m = uint32_t(std::min<size_t>(randomCallSize(rng, uint32_t(n)), x.size() - t));
            stage.process(x.data() + t, y.data() + t, m);
            t += m;
        }
        EXPECT_LE(maxDeviation(y, directConvolution(h, x, n, x[0])), convolutionTolerance(h, x));
    }
}
